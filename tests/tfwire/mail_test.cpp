#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "net/socket.h"
#include "peer.h"
#include "tfwire.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string zw_text() {
    char buf[1024];
    ZW_GetLastError(buf);
    return buf;
}

class Pop3 : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = std::make_unique<peers::Peer>("pop3_peer.py", std::vector<std::string>{"taro", "s3cret", "4"});
        net::set_service_port("pop3", "tcp", peer_->port());
    }
    void TearDown() override {
        ZWPOP3_Logoff();
        net::set_service_port("pop3", "tcp", -1);
    }
    // The commands the server saw, up to and including the given one.
    std::string commands_until(const std::string& last) {
        std::string seen;
        for (std::string line; !(line = peer_->next_line()).empty();) {
            seen += line + "\n";
            if (line == last) break;
        }
        return seen;
    }
    std::unique_ptr<peers::Peer> peer_;
};

TEST_F(Pop3, LoginAndLogoffTwice) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), 4) << zw_text();
        ZWPOP3_Logoff();
        EXPECT_EQ(commands_until("CLOSED"),
                  "CMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
    }
}

TEST_F(Pop3, ASecondLoginWithoutLogoffWorks) {
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), 4);
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), 4) << zw_text();
    // The first connection was logged off before the second login.
    EXPECT_EQ(commands_until("CLOSED"), "CMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
}

TEST_F(Pop3, Refusals) {
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "wrong"), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3007);
    EXPECT_EQ(zw_text().rfind("POP3サーバがエラーを返しました\n【-ERR invalid login】\npop3(", 0), 0u) << zw_text();
    // The connection was closed: a new login is possible at once.
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), 4);

    struct Case {
        const char *server, *user, *password, *detail;
    } cases[] = {{"", "u", "p", "ServerName"}, {"h", nullptr, "p", "UserName"}, {"h", "u", "", "Passwd"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZWPOP3_Login(c.server, c.user, c.password), -1);
        EXPECT_EQ(ZW_GetLastError(nullptr), 11);
        EXPECT_NE(zw_text().find(std::string("【") + c.detail + "】"), std::string::npos);
    }
    EXPECT_EQ(ZWPOP3_Login("no-such-host.invalid", "u", "p"), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 100000 + net::kWsaHostNotFound);
    EXPECT_NE(zw_text().find("gethostbyname(no-such-host.invalid) failed."), std::string::npos);
}

class Smtp : public ::testing::Test {
protected:
    void start(std::vector<std::string> extra = {}) {
        dir_ = peers::scratch_dir("wire_smtp");
        extra.insert(extra.begin(), dir_.string());
        peer_ = std::make_unique<peers::Peer>("smtp_peer.py", extra);
        net::set_service_port("smtp", "tcp", peer_->port());
        ZW_ResetLastError();
    }
    void TearDown() override { net::set_service_port("smtp", "tcp", -1); }
    MailHeader header(const char* subject) {
        MailHeader h{};
        std::strcpy(h.From, "予想太郎 <taro@example.com>");
        std::strcpy(h.Subject, subject);
        std::strcpy(h.XMailer, "tfwire test");
        return h;
    }
    // The message's header lines with the ones that change (date, id) taken out.
    static std::string stable(const std::string& eml) {
        std::string out = std::regex_replace(eml, std::regex("Date: [^\r]*\r\n"), "Date: *\r\n");
        return std::regex_replace(out, std::regex("Message-Id: <[0-9]{14}\\.[0-9A-F]+\\.TARO@example\\.com>\r\n"),
                                  "Message-Id: *\r\n");
    }
    std::filesystem::path dir_;
    std::unique_ptr<peers::Peer> peer_;
};

TEST_F(Smtp, JapaneseMailArrivesAsSent) {
    start();
    MailHeader h = header("競馬予想");
    const char* text = "日本の競馬\n.dot line\n..two\nend";
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com, Hanako <b@example.com>", &h, text, 0,
                          nullptr),
              1)
        << zw_text();
    std::string eml = read_file(dir_ / "msg-1.eml");
    EXPECT_EQ(stable(eml),
              "Date: *\r\n"
              "From: =?ISO-2022-JP?B?GyRCTT1BW0JATzobKEI=?= <taro@example.com>\r\n"
              "To: a@example.com,\r\n Hanako <b@example.com>\r\n"
              "Subject: =?ISO-2022-JP?B?GyRCNiVHT009QVsbKEI=?=\r\n"
              "Message-Id: *\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "X-Mailer: tfwire test\r\n"
              "\r\n"
              "\x1b$BF|K\\$N6%GO\x1b(B\r\n.dot line\r\n..two\r\nend\r\n")
        << eml;
    EXPECT_TRUE(std::regex_search(eml, std::regex("Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [0-9]{2} [A-Z][a-z]{2} "
                                                  "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\r\n")));
    EXPECT_EQ(read_file(dir_ / "msg-1.cmd"), "HELO " + net::local_host_name() +
                                                 "\r\nMAIL FROM:<taro@example.com>\r\n"
                                                 "RCPT TO:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
                                                 "DATA\r\n");
    EXPECT_EQ(read_file(dir_ / "session-2.cmd"), "QUIT\r\n");
}

TEST_F(Smtp, SplitIntoParts) {
    start();
    MailHeader h = header("競馬予想");
    // Part size 3: "ab日本" goes as "ab", "日", "本"; a kanji is never cut.
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "ab日本", 3, nullptr), 1)
        << zw_text();
    const char* subjects[] = {"GyRCNiVHT009QVsbKEJbMV0=", "GyRCNiVHT009QVsbKEJbMl0=", nullptr};
    const char* bodies[] = {"ab\r\n", "\x1b$BF|\x1b(B\r\n", "\x1b$BK\\\x1b(B\r\n"};
    // Each mail ends with its QUIT: message files are 1, 3 and 5.
    for (int i = 0; i < 3; ++i) {
        std::string eml = read_file(dir_ / ("msg-" + std::to_string(2 * i + 1) + ".eml"));
        auto blank = eml.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos) << i;
        EXPECT_EQ(eml.substr(blank + 4), bodies[i]) << i;
        if (subjects[i]) {
            EXPECT_NE(eml.find(subjects[i]), std::string::npos) << eml;
        }
        EXPECT_NE(eml.find("Subject: =?ISO-2022-JP?B?"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "msg-7.eml"));

    // A part size that no character fits is an error, not a silent end.
    ZW_ResetLastError();
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "日本", 1, nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3004);
}

TEST_F(Smtp, AsciiMailIsUsAscii) {
    start();
    MailHeader h{};
    std::strcpy(h.Subject, "results");
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "Me <me@example.com>", "a@example.com", &h, "plain\n", 0, nullptr), 1);
    std::string eml = read_file(dir_ / "msg-1.eml");
    EXPECT_NE(eml.find("From: Me <me@example.com>\r\n"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Subject: results\r\n"), std::string::npos);
    EXPECT_NE(eml.find("Content-Type: text/plain; charset=US-ASCII\r\n"), std::string::npos);
    EXPECT_EQ(eml.find("=?"), std::string::npos);
    EXPECT_EQ(eml.substr(eml.size() - 9), "plain\r\n\r\n");
}

TEST_F(Smtp, RejectedRecipientEndsWithQuit) {
    start({"reject-rcpt"});
    MailHeader h = header("x");
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "text", 0, nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10550);
    EXPECT_EQ(zw_text().rfind("サーバエラー [CODE=550]\n【550 no such user】\nsmtp2(", 0), 0u) << zw_text();
    std::string cmds = read_file(dir_ / "session-1.cmd");
    EXPECT_EQ(cmds, "HELO " + net::local_host_name() +
                        "\r\nMAIL FROM:<taro@example.com>\r\nRCPT TO:<a@example.com>\r\nQUIT\r\n");
}

TEST_F(Smtp, UnsafeOrMissingArguments) {
    start();
    MailHeader h = header("x");
    std::strcpy(h.Subject, "x\r\nBcc: evil@example.com");
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "text", 0, nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 11);
    EXPECT_NE(zw_text().find("【Subject:】"), std::string::npos);
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com\nRCPT TO:<b@x>", nullptr, "t", 0,
                          nullptr),
              0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 11);

    struct Case {
        const char *server, *to, *text, *detail;
    } cases[] = {{"", "a@x", "t", "ServerName"}, {"127.0.0.1", "", "t", "To:"}, {"127.0.0.1", "a@x", "", "Mail Text"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZWSMTP_Send(c.server, "me@x", c.to, nullptr, c.text, 0, nullptr), 0);
        EXPECT_EQ(ZW_GetLastError(nullptr), 11);
        EXPECT_NE(zw_text().find(std::string("【") + c.detail + "】"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "msg-1.eml"));
}

int stop_first(int code, int, int, const char* text) {
    EXPECT_EQ(code, 200001);
    EXPECT_STREQ(text, "Init SMTP Protocol");
    return 1;
}

TEST_F(Smtp, CallbackCanStop) {
    start();
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "me@x", "a@x", nullptr, "t", 0, stop_first), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10);
}

// A loopback listener of the test's own for the socket layer's edge cases.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(fd_, 4);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    int accept_one() { return ::accept(fd_, nullptr, nullptr); }

private:
    int fd_;
    int port_;
};

TEST(Socket, LinesAndEdgeCases) {
    Listener l;
    int s = ZW_ConnectServer("127.0.0.1", "no-such-service", "tcp", l.port());
    ASSERT_NE(s, -1) << zw_text();
    int peer = l.accept_one();
    // An 11-byte line in two sends, only the second ending the line.
    std::thread writer([peer] {
        send(peer, "+OK 1", 5, 0);
        usleep(20000);  // lets the client see the first half alone
        send(peer, " 2345\r\n", 7, 0);
    });
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ZW_RecvLine(s, buf, sizeof buf, 5), 12);
    EXPECT_STREQ(buf, "+OK 1 2345\r\n");
    writer.join();

    EXPECT_EQ(ZW_SendData(s, "", -1), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 11);
    EXPECT_NE(zw_text().find("【No send data.】"), std::string::npos);
    EXPECT_EQ(ZW_SendData(s, "hello", -1), 5);
    EXPECT_EQ(ZW_RecvBuffer(peer, buf, 5, 5), 5);  // a plain socket works too
    EXPECT_EQ(std::string(buf, 5), "hello");

    // Nothing comes: the wait ends with 3006.
    EXPECT_EQ(ZW_RecvLine(s, buf, sizeof buf, 1), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3006);
    EXPECT_NE(zw_text().find("【Timeout Time = 1 sec.】"), std::string::npos);
    EXPECT_EQ(ZW_RecvLine(-1, buf, sizeof buf, 1), -1);
    EXPECT_NE(zw_text().find("【INVALID_SOCKET.】"), std::string::npos);
    EXPECT_EQ(ZW_RecvBuffer(s, buf, 0, 1), -1);
    EXPECT_NE(zw_text().find("【INVALID Buffer size.】"), std::string::npos);
    ZW_DisconnectServer(s, 0);
    close(peer);

    // A bound port without a listener: 100000 + connection refused.
    int quiet = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    getsockname(quiet, reinterpret_cast<sockaddr*>(&sa), &len);
    EXPECT_EQ(ZW_ConnectServer("127.0.0.1", "no-such-service", "tcp", ntohs(sa.sin_port)), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 100000 + net::kWsaConnectionRefused);
    EXPECT_NE(zw_text().find("connect(0x"), std::string::npos);
    close(quiet);
}

}  // namespace
