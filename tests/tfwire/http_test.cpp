#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/inet.h"
#include "peer.h"
#include "tfbase.h"
#include "tfwire.h"

namespace {

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new peers::Peer("http_peer.py", {peers::scratch_dir("wire_http").string()});
        net::set_ca_file(peer_->value("ca"));
    }
    static void TearDownTestSuite() {
        net::set_ca_file("");
        delete peer_;
    }
    void SetUp() override {
        ZWHTTP_SetTimeOutValue(10000);
        ZW_ResetLastError();
    }
    static std::string url(const std::string& path, const char* which = "http") {
        std::string scheme = std::string(which) == "http" ? "http" : "https";
        return scheme + "://127.0.0.1:" + peer_->value(which) + path;
    }
    static std::string error_text() {
        char buf[1024];
        ZW_GetLastError(buf);
        return buf;
    }
    static peers::Peer* peer_;
};
peers::Peer* Http::peer_ = nullptr;

TEST_F(Http, GetSizesTheBodyFromTheReply) {
    struct Case {
        std::string path;
        int received;
        int capacity;
    } cases[] = {
        {"/text?len=1000", 1000, 1001},        // text: one byte more, a NUL
        {"/bin?len=1000", 1000, 1000},
        {"/nolen?len=1000", 1000, 65536},      // no Content-Length
        {"/nolen-text?len=1000", 1000, 65537},
        {"/nolen?len=200000", 200000, 200000}, // longer: grows, never cut
        {"/nolen-text?len=70000", 70000, 70001},
        {"/text?len=0", 0, 65537},
    };
    for (auto& c : cases) {
        std::string u = url(c.path);
        char* body = static_cast<char*>(ZWHTTP_Get(u.data(), nullptr, 0, nullptr, nullptr));
        ASSERT_NE(body, nullptr) << c.path << error_text();
        EXPECT_EQ(get_rec_size(body), c.capacity) << c.path;
        for (int i = c.received; i < get_rec_size(body); ++i)
            ASSERT_EQ(body[i], 0) << c.path << " at " << i;
        if (c.path.find("bin") != std::string::npos || c.path.find("nolen?") != std::string::npos) {
            for (int i = 0; i < c.received; i += 101)
                ASSERT_EQ(static_cast<unsigned char>(body[i]), (i * 7 + 1) % 251) << c.path;
        }
        ZWHTTP_DataFree(body);
    }
    EXPECT_EQ(ZW_GetLastError(nullptr), 0);
}

TEST_F(Http, PostSendsTheQueryAsBody) {
    std::string u = url("/echo?a=1&b=%26");
    char* body = static_cast<char*>(ZWHTTP_Post(u.data(), nullptr, 0, nullptr, nullptr));
    ASSERT_NE(body, nullptr) << error_text();
    std::string reply = body;
    ZWHTTP_DataFree(body);
    EXPECT_EQ(std::string(u.c_str()), url("/echo?"));  // the caller's URL is cut after the "?"
    EXPECT_EQ(reply.rfind("POST /echo?\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos);
    EXPECT_NE(reply.find("Accept: text/*\n"), std::string::npos);
    EXPECT_NE(reply.find("User-Agent: TFWIRE.dll\n"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.size() - 9), "a=1&b=%26");

    std::string plain = url("/echo");
    body = static_cast<char*>(ZWHTTP_Post(plain.data(), nullptr, 0, nullptr, nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_NE(std::string(body).find("Content-Length: 0\n"), std::string::npos);
    ZWHTTP_DataFree(body);
}

TEST_F(Http, HeadAndLastModified) {
    std::string u = url("/text?len=10");
    void* body = ZWHTTP_Head(u.data(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(get_rec_size(body), 0);
    ZWHTTP_DataFree(body);
    SYSTEMTIME t{};
    ZWHTTP_GetLastModified(&t);  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(t.wYear, 1994);
    EXPECT_EQ(t.wMonth, 11);
    EXPECT_EQ(t.wDay, 6);
    EXPECT_EQ(t.wDayOfWeek, 0);
    EXPECT_EQ(t.wHour, 8);
    EXPECT_EQ(t.wMinute, 49);
    EXPECT_EQ(t.wSecond, 37);

    std::string missing = url("/missing");
    EXPECT_EQ(ZWHTTP_Head(missing.data(), nullptr, 0, nullptr, nullptr), nullptr);
    ZWHTTP_GetLastModified(&t);
    EXPECT_EQ(t.wYear, 0);
}

TEST_F(Http, FailuresAndTheirCodes) {
    struct Case {
        int method;
        std::string url;
        int code;
        std::string text;
    } cases[] = {
        {0, url("/redirect"), 10302, "サーバエラー [CODE=302]\n【URI=" + url("/redirect") + " Moved Temporarily】"},
        {0, url("/missing"), 10404, "サーバエラー [CODE=404]\n【URI=" + url("/missing") + " Not Found】"},
        {3, url("/text"), 1130, "不正なHTTPメソッドが指定されています\n【URI=" + url("/text") + " [3]】"},
        {0, "ftp://127.0.0.1/x", 1120, "不正なプロトコルが指定されています\n【URI=ftp://127.0.0.1/x】"},
        {0, "not a url", 1110, "不正なURI文字列が指定されています\n【URI=not a url】"},
        // The password in a URL never reaches the error text.
        {0, "http://me:secret@127.0.0.1:" + peer_->value("http") + "/missing?pin=1234", 10404,
         "サーバエラー [CODE=404]\n【URI=http://127.0.0.1:" + peer_->value("http") + "/missing?pin=*** Not Found】"},
    };
    for (auto& c : cases) {
        ZW_ResetLastError();
        std::string u = c.url;
        EXPECT_EQ(ZWHTTP_RequestMethod(c.method, u.data(), nullptr, 0, nullptr, nullptr), nullptr);
        EXPECT_EQ(ZW_GetLastError(nullptr), c.code) << c.url;
        std::string text = error_text();
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(text.substr(c.text.size(), 6), "\nhttp(") << text;
    }
}

int stop_http_at_once(int, int, const char*) { return 1; }

int g_calls = 0;
int count_calls(int received, int size, const char* text) {
    ++g_calls;
    EXPECT_STREQ(text, "Get location.");
    EXPECT_LE(received, size);
    return 0;
}

TEST_F(Http, ProgressCallback) {
    std::string u = url("/bin?len=5000");
    g_calls = 0;
    void* body = ZWHTTP_Get(u.data(), count_calls, 0, nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_GE(g_calls, 5);
    ZWHTTP_DataFree(body);

    EXPECT_EQ(ZWHTTP_Get(u.data(), stop_http_at_once, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10);
    EXPECT_NE(error_text().find("size="), std::string::npos);
}

TEST_F(Http, CredentialsGoToTheServer) {
    std::string u = url("/auth");
    char* body = static_cast<char*>(ZWHTTP_Get(u.data(), nullptr, 0, "user", "secret"));
    ASSERT_NE(body, nullptr) << error_text();
    EXPECT_STREQ(body, "welcome");
    ZWHTTP_DataFree(body);
    EXPECT_EQ(ZWHTTP_Get(u.data(), nullptr, 0, "user", "wrong"), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10401);
    EXPECT_EQ(error_text().find("wrong"), std::string::npos);
}

TEST_F(Http, ATimeoutIsWinInetTimeout) {
    ZWHTTP_SetTimeOutValue(500);
    std::string u = url("/slow");
    EXPECT_EQ(ZWHTTP_Get(u.data(), nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 112002);
    EXPECT_EQ(error_text().rfind("サーバとの通信でエラーが発生しました [CODE=12002]", 0), 0u);
}

TEST_F(Http, HttpsIsVerifiedInEveryMode) {
    for (int security : {0, 1, 2}) {
        std::string ok = url("/text?len=3", "https");
        char* body = static_cast<char*>(ZWHTTP_Get(ok.data(), nullptr, security, nullptr, nullptr));
        ASSERT_NE(body, nullptr) << error_text();
        EXPECT_STREQ(body, "xxx");
        ZWHTTP_DataFree(body);

        // A certificate for another host name is refused, whatever the mode.
        std::string wrong = url("/text?len=3", "wrong");
        EXPECT_EQ(ZWHTTP_Get(wrong.data(), nullptr, security, nullptr, nullptr), nullptr);
        EXPECT_EQ(ZW_GetLastError(nullptr), 112038) << security;
    }
}

}  // namespace
