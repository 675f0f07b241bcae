#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "net/inet.h"
#include "peer.h"
#include "tfbase.h"
#include "tfwire.h"

namespace {

class HttpEx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::filesystem::path(peers::scratch_dir("wire_httpex"));
        peer_ = new peers::Peer("http_peer.py", {(*dir_ / "certs").string()});
        net::set_ca_file(peer_->value("ca"));
    }
    static void TearDownTestSuite() {
        net::set_ca_file("");
        delete peer_;
        delete dir_;
    }
    void TearDown() override {
        HTTP_ClearReadData();
        HTTP_SetCallbackFunc(nullptr);
        HTTP_SetHttpsMode(0);
    }
    static std::string url(const std::string& path, const char* which = "http") {
        std::string scheme = std::string(which) == "http" ? "http" : "https";
        return scheme + "://127.0.0.1:" + peer_->value(which) + path;
    }
    static std::string error_text() {
        char buf[1024];
        HTTP_GetLastError(buf, sizeof buf);
        return buf;
    }
    static peers::Peer* peer_;
    static std::filesystem::path* dir_;
};
peers::Peer* HttpEx::peer_ = nullptr;
std::filesystem::path* HttpEx::dir_ = nullptr;

TEST_F(HttpEx, RequestIntoMemory) {
    for (const char* path : {"/text?len=5", "/nolen?len=3000"}) {
        std::string u = url(path);
        int status = 0, size = 0;
        void* body = nullptr;
        SYSTEMTIME lm{};
        ASSERT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, &status, &lm, &body,
                               &size),
                  1)
            << error_text();
        EXPECT_EQ(status, 200);
        int want = std::string(path).find("nolen") != std::string::npos ? 3000 : 5;
        EXPECT_EQ(size, want);
        EXPECT_EQ(get_rec_size(body), want + 1);
        EXPECT_EQ(static_cast<char*>(body)[want], 0);
        if (want == 5) {
            EXPECT_EQ(std::string(static_cast<char*>(body)), "xxxxx");
            EXPECT_EQ(lm.wYear, 1994);
        }
        HTTP_Free(body);
    }
}

TEST_F(HttpEx, RequestIntoFilesAndTheKeptBody) {
    std::string u = url("/bin?len=2500");
    auto file = *dir_ / "out.bin";
    ASSERT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, file.c_str(), HTTP_REQ_FILE, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    EXPECT_EQ(std::filesystem::file_size(file), 2500u);

    auto nowhere = (*dir_ / "no-such-folder" / "x.bin").string();
    EXPECT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nowhere.c_str(), HTTP_REQ_FILE, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 7);
    void* body = nullptr;
    int size = 0;
    EXPECT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nowhere.c_str(), HTTP_REQ_FILE | HTTP_REQ_MEMORY,
                           nullptr, nullptr, &body, &size),
              1);
    EXPECT_EQ(size, 2500);
    HTTP_Free(body);

    EXPECT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nullptr, HTTP_REQ_KEEP, nullptr, nullptr, nullptr,
                           &size),
              1);
    EXPECT_EQ(HTTP_GetReadSize(), 2500);
    char buf[10];
    EXPECT_EQ(HTTP_GetReadData(buf, 2495, 10), 5);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), (2495 * 7 + 1) % 251);
    EXPECT_EQ(HTTP_GetReadData(buf, 2500, 10), 0);
    EXPECT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nullptr, HTTP_REQ_KEEP, nullptr, nullptr, nullptr,
                           nullptr),
              0);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 9);
    HTTP_ClearReadData();
    EXPECT_EQ(HTTP_GetReadData(buf, 0, 10), -1);

    struct Missing {
        int flags;
        const char* path;
        const char* detail;
    } missing[] = {{HTTP_REQ_MEMORY, nullptr, "[data] is NULL"},
                   {HTTP_REQ_FILE, nullptr, "[fname] is NULL"},
                   {HTTP_REQ_FILE, "", "[fname] is empty str"}};
    for (const auto& m : missing) {
        EXPECT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, m.path, m.flags, nullptr, nullptr, nullptr,
                               nullptr),
                  0);
        EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 1);
        EXPECT_NE(error_text().find(m.detail), std::string::npos);
    }
}

TEST_F(HttpEx, StreamingAndHandles) {
    std::string u = url("/bin?len=5000");
    void* h = HTTP_OpenResource("get", u.data(), nullptr, nullptr, 0);
    ASSERT_NE(h, nullptr) << error_text();
    EXPECT_EQ(HTTP_GetRequestCode(h), 200);
    EXPECT_EQ(HTTP_GetContentLength(h), 5000);
    std::string all;
    char buf[1500];
    int n;
    while ((n = HTTP_Read(h, buf, sizeof buf)) > 0) all.append(buf, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(all.size(), 5000u);
    // The handle's marker guards every call.
    std::memcpy(h, "XXXX", 4);
    EXPECT_EQ(HTTP_Read(h, buf, 10), -1);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 11);
    EXPECT_EQ(HTTP_CloseResource(h), h);
    std::memcpy(h, "HTTP", 4);
    EXPECT_EQ(HTTP_CloseResource(h), nullptr);
    EXPECT_EQ(HTTP_Read(nullptr, buf, 10), -1);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 11);

    std::string missing = url("/missing");
    EXPECT_EQ(HTTP_OpenResource("GET", missing.data(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 6);
    EXPECT_NE(error_text().find("【[404] Not Found】\nhttpex("), std::string::npos) << error_text();

    EXPECT_EQ(HTTP_CreateConnection("put", u.c_str(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 10);
    EXPECT_NE(error_text().find("【method = put】"), std::string::npos);
    std::string ftp = "ftp://127.0.0.1/x";
    EXPECT_EQ(HTTP_CreateConnection("GET", ftp.c_str(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 5);

    char name[64];
    HTTP_GetServerError(404, name);
    EXPECT_STREQ(name, "Not Found");
    HTTP_GetServerError(299, name);
    EXPECT_STREQ(name, "");
}

TEST_F(HttpEx, AddressIsSentAsWritten) {
    // %26 stays %26: the server, not the client, decodes it.
    std::string u = url("/echo?x=%26y&pin=1");
    void* body = nullptr;
    ASSERT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, nullptr, nullptr, &body,
                           nullptr),
              1);
    std::string reply = static_cast<char*>(body);
    HTTP_Free(body);
    EXPECT_EQ(reply.rfind("GET /echo?x=%26y&pin=1\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("User-Agent: Mozilla/4.0 (compatible; MSIE HTTPEX)\n"), std::string::npos);
    EXPECT_NE(reply.find("Pragma: no-cache\n"), std::string::npos);

    // A POST takes the query as its body and drops the "?".
    std::string p = url("/echo?a=%26");
    ASSERT_EQ(HTTP_Request("POST", p.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, nullptr, nullptr, &body,
                           nullptr),
              1);
    reply = static_cast<char*>(body);
    HTTP_Free(body);
    EXPECT_EQ(std::string(p.c_str()), url("/echo"));
    EXPECT_EQ(reply.rfind("POST /echo\n", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 5), "a=%26");
}

int g_pieces = 0;
int stop_second(int received, int length, const char* text, int piece_length, const char* piece) {
    EXPECT_STREQ(text, "データを取得しています....");
    EXPECT_EQ(length, 5000);
    EXPECT_EQ(received, g_pieces * 1024);
    EXPECT_EQ(static_cast<unsigned char>(piece[0]), (received * 7 + 1) % 251);
    EXPECT_GT(piece_length, 0);
    return ++g_pieces == 2;
}

TEST_F(HttpEx, CallbackStopsReading) {
    HTTP_SetCallbackFunc(stop_second);
    std::string u = url("/bin?len=5000");
    void* body = nullptr;
    int size = 0;
    ASSERT_EQ(HTTP_Request("GET", u.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, nullptr, nullptr, &body,
                           &size),
              1);
    EXPECT_EQ(size, 1024);  // the piece that stopped it is not taken
    HTTP_Free(body);
}

TEST_F(HttpEx, ErrorTextCopies) {
    std::string u = url("/missing");
    EXPECT_EQ(HTTP_OpenResource("GET", u.data(), nullptr, nullptr, 0), nullptr);
    char buf[10];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(HTTP_GetLastError(buf, 10), 6);
    EXPECT_EQ(std::strlen(buf), 8u);  // 9 bytes would split a two-byte character
    EXPECT_EQ(std::string(buf), error_text().substr(0, 8));
}

TEST_F(HttpEx, HttpsModesAllVerify) {
    for (int mode : {0, 1, 2}) {
        HTTP_SetHttpsMode(mode);
        std::string ok = url("/text?len=2", "https");
        void* body = nullptr;
        ASSERT_EQ(HTTP_Request("GET", ok.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, nullptr, nullptr,
                               &body, nullptr),
                  1)
            << error_text();
        HTTP_Free(body);
        std::string wrong = url("/text?len=2", "wrong");
        EXPECT_EQ(HTTP_OpenResource("GET", wrong.data(), nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 4);
        EXPECT_NE(error_text().find("HttpSendRequest() = 12038 ["), std::string::npos) << error_text();
    }
    EXPECT_EQ(HTTP_SetTimeoutTime(1234), 10000);
    EXPECT_EQ(HTTP_SetTimeoutTime(10000), 1234);
}

// Each thread reads the error of its own last call: a call of the family
// made meanwhile on another thread (the main program's photo loader asks
// for its index so) neither changes nor clears it.
TEST_F(HttpEx, EachThreadReadsItsOwnLastError) {
    std::string missing = url("/missing");
    EXPECT_EQ(HTTP_OpenResource("GET", missing.data(), nullptr, nullptr, 0), nullptr);
    const std::string said = error_text();
    ASSERT_NE(said.find("[404]"), std::string::npos) << said;
    int other = -1, after_ok = -1;
    std::thread loader([&] {
        char scheme[] = "gopher://127.0.0.1/x";
        EXPECT_EQ(HTTP_OpenResource("GET", scheme, nullptr, nullptr, 0), nullptr);
        other = HTTP_GetLastError(nullptr, 0);
        std::string ok = url("/text?len=5");
        void* body = nullptr;
        EXPECT_EQ(HTTP_Request("GET", ok.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, nullptr, nullptr, &body,
                               nullptr),
                  1);
        HTTP_Free(body);
        after_ok = HTTP_GetLastError(nullptr, 0);
    });
    loader.join();
    EXPECT_EQ(other, 5);
    EXPECT_EQ(after_ok, 0);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 6);
    EXPECT_EQ(error_text(), said);
}

}  // namespace
