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

#include "net/inet.h"
#include "net/socket.h"
#include "net/stop.h"
#include "peer.h"
#include "tfwire.h"

namespace {

std::string read_bytes(const std::filesystem::path& p) {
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
        EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4) << zw_text();
        ZWPOP3_Logoff();
        EXPECT_EQ(commands_until("CLOSED"),
                  "CMD CAPA\nCMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
    }
}

TEST_F(Pop3, ASecondLoginWithoutLogoffWorks) {
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4);
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4) << zw_text();
    // The first connection was logged off before the second login.
    EXPECT_EQ(commands_until("CLOSED"), "CMD CAPA\nCMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
}

// USER and PASS are lines: a line break in the name or the password would
// send commands of its own. Refused before connecting, as SMTP refuses them.
TEST_F(Pop3, LineBreaksInUserOrPasswordAreRefused) {
    struct Case {
        const char *user, *password, *detail;
    } cases[] = {{"taro\r\nSTAT", "s3cret", "UserName"},
                 {"taro\n", "s3cret", "UserName"},
                 {"taro", "s3cret\r\nDELE 1", "Passwd"},
                 {"taro", "s3\rcret", "Passwd"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZWPOP3_Login("127.0.0.1", c.user, c.password, ZWPOP3_ALLOW_PLAIN), -1) << c.user;
        EXPECT_EQ(ZW_GetLastError(nullptr), 11) << zw_text();
        EXPECT_NE(zw_text().find(std::string("【") + c.detail + "】"), std::string::npos) << zw_text();
        EXPECT_EQ(zw_text().find("cret"), std::string::npos);  // the password stays out of the text
    }
    // The server saw none of them: the first commands it logs are these.
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4) << zw_text();
    ZWPOP3_Logoff();
    EXPECT_EQ(commands_until("CLOSED"), "CMD CAPA\nCMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
}

TEST_F(Pop3, Refusals) {
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "wrong", ZWPOP3_ALLOW_PLAIN), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3007);
    EXPECT_EQ(zw_text().rfind("POP3サーバがエラーを返しました\n【-ERR invalid login】\npop3(", 0), 0u) << zw_text();
    // The connection was closed: a new login is possible at once.
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4);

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

// The password never crosses in the clear: a server offering STLS gets it
// after the handshake, a server that does not never gets it unless the
// caller allows a plain login; a certificate that is not trusted or not the
// server's stops the login before USER.
class Pop3Tls : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& options) {
        std::vector<std::string> args{"taro", "s3cret", "4"};
        args.insert(args.end(), options.begin(), options.end());
        peer_ = std::make_unique<peers::Peer>("pop3_peer.py", args);
        net::set_service_port("pop3", "tcp", peer_->port());
        ZW_ResetLastError();
    }
    void TearDown() override {
        ZWPOP3_Logoff();
        net::set_service_port("pop3", "tcp", -1);
        net::set_ca_file("");
    }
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

TEST_F(Pop3Tls, StlsBeforeUserWhenOffered) {
    start({"tls=" + peers::scratch_dir("pop3_tls").string()});
    net::set_ca_file(peer_->value("ca"));
    ASSERT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), 4) << zw_text();
    EXPECT_TRUE(ZWPOP3_Secure());
    ZWPOP3_Logoff();
    EXPECT_EQ(commands_until("CLOSED"),
              "CMD CAPA\nCMD STLS\nTLS\nCMD USER taro\nCMD PASS s3cret\nCMD STAT\nCMD QUIT\nCLOSED\n");
}

TEST_F(Pop3Tls, NoTlsNoPasswordUnlessAllowed) {
    start({});
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3011) << zw_text();
    EXPECT_EQ(zw_text().find("s3cret"), std::string::npos);
    EXPECT_EQ(commands_until("CLOSED"), "CMD CAPA\nCMD QUIT\nCLOSED\n");
    // Allowed, the login goes on in the clear; a server without CAPA too.
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4) << zw_text();
    EXPECT_FALSE(ZWPOP3_Secure());
}

TEST_F(Pop3Tls, AServerWithoutCapaIsAPlainServer) {
    start({"no-capa"});
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret"), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3011);
    EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), 4) << zw_text();
}

TEST_F(Pop3Tls, CertificatesThatDoNotHoldStopBeforeUser) {
    struct Case {
        const char* option;
        bool trust;
        int code;
    } cases[] = {{"tls-wrong=", true, 12038}, {"tls=", false, 12045}};
    for (const auto& c : cases) {
        start({c.option + peers::scratch_dir("pop3_bad").string()});
        net::set_ca_file(c.trust ? peer_->value("ca") : "");
        EXPECT_EQ(ZWPOP3_Login("127.0.0.1", "taro", "s3cret", ZWPOP3_ALLOW_PLAIN), -1) << c.option;
        EXPECT_EQ(ZW_GetLastError(nullptr), 3010) << zw_text();
        EXPECT_NE(zw_text().find("[" + std::to_string(c.code) + "]"), std::string::npos) << zw_text();
        EXPECT_EQ(zw_text().find("s3cret"), std::string::npos);
        EXPECT_EQ(commands_until("TLS-FAILED"), "CMD CAPA\nCMD STLS\nTLS-FAILED\n") << c.option;
        peer_.reset();
    }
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
    std::string eml = read_bytes(dir_ / "msg-1.eml");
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
    EXPECT_EQ(read_bytes(dir_ / "msg-1.cmd"), "EHLO " + net::local_host_name() +
                                                 "\r\nMAIL FROM:<taro@example.com>\r\n"
                                                 "RCPT TO:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
                                                 "DATA\r\n");
    EXPECT_EQ(read_bytes(dir_ / "session-2.cmd"), "QUIT\r\n");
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
        std::string eml = read_bytes(dir_ / ("msg-" + std::to_string(2 * i + 1) + ".eml"));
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
    std::string eml = read_bytes(dir_ / "msg-1.eml");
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
    std::string cmds = read_bytes(dir_ / "session-1.cmd");
    EXPECT_EQ(cmds, "EHLO " + net::local_host_name() +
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

// An address goes inside the angle brackets of MAIL FROM and RCPT TO and of
// the headers: one that would close them, hold a space or not fit is refused
// whole, never cut or sent, and nothing reaches the server.
TEST_F(Smtp, AddressesThatDoNotFitAreRefused) {
    start();
    const std::string long_addr = std::string(128 - 12, 'a') + "@example.com";  // 128 bytes
    ASSERT_EQ(long_addr.size(), 128u);
    struct Case {
        const char* what;
        std::string sender, to;
        char (MailHeader::*field)[256];  // a header field to fill, or null
        std::string value;
        const char* detail;
    };
    const Case cases[] = {
        {"sender >", "a@b.c> NOTIFY=SUCCESS", "x@example.com", nullptr, "", "From:"},
        {"recipient >", "me@example.com", "x@example.com, a@b.c> NOTIFY=SUCCESS", nullptr, "", "To:"},
        {"recipient space", "me@example.com", "Name <a b@c.d>", nullptr, "", "To:"},
        {"recipient <", "me@example.com", "Name <a<b@c.d>", nullptr, "", "To:"},
        {"recipient tab", "me@example.com", "a\t@c.d", nullptr, "", "To:"},
        {"recipient 8-bit", "me@example.com", "\x82\xA0@c.d", nullptr, "", "To:"},
        {"long sender", long_addr, "x@example.com", nullptr, "", "From:"},
        {"long recipient", "me@example.com", "x@example.com, Long <" + long_addr + ">", nullptr, "", "To:"},
        {"header From", "me@example.com", "x@example.com", &MailHeader::From, "Me <me@x NOTIFY=SUCCESS>", "From:"},
        {"header To", "me@example.com", "x@example.com", &MailHeader::To, "a@x, " + long_addr, "To:"},
        {"header Cc", "me@example.com", "x@example.com", &MailHeader::Cc, "c@x>y", "Cc:"},
        {"header Reply-To", "me@example.com", "x@example.com", &MailHeader::ReplyTo, "r@x y", "Reply-To:"},
    };
    for (const auto& c : cases) {
        MailHeader h{};
        if (c.field) std::strcpy(h.*c.field, c.value.c_str());
        ZW_ResetLastError();
        EXPECT_EQ(ZWSMTP_Send("127.0.0.1", c.sender.c_str(), c.to.c_str(), &h, "text", 0, nullptr), 0) << c.what;
        EXPECT_EQ(ZW_GetLastError(nullptr), 11) << c.what << ": " << zw_text();
        EXPECT_NE(zw_text().find(std::string("【") + c.detail + "】"), std::string::npos) << c.what << ": " << zw_text();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));

    // 127 bytes fit and go whole.
    const std::string fits = long_addr.substr(1);
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "me@example.com", ("Fits <" + fits + ">").c_str(), nullptr, "text", 0,
                          nullptr),
              1)
        << zw_text();
    EXPECT_NE(read_bytes(dir_ / "msg-1.cmd").find("RCPT TO:<" + fits + ">\r\n"), std::string::npos);
    EXPECT_NE(read_bytes(dir_ / "msg-1.eml").find("To: Fits <" + fits + ">\r\n"), std::string::npos);
}

// The message says "7bit": no byte of it may have the eighth bit. Japanese
// goes as ISO-2022-JP (half-width katakana as full-width), headers as encoded
// words; a byte that is no character at all is refused.
TEST_F(Smtp, NothingGoesOutAsEightBit) {
    start();
    MailHeader h = header("ｹｲﾊﾞ");
    std::strcpy(h.XMailer, "予想 mailer");
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "ｱｲｳ abc", 0, nullptr), 1)
        << zw_text();
    std::string eml = read_bytes(dir_ / "msg-1.eml");
    for (unsigned char b : eml) EXPECT_LT(b, 0x80) << eml;
    EXPECT_NE(eml.find("X-Mailer: =?ISO-2022-JP?B?GyRCTT1BWxsoQiBtYWlsZXI=?=\r\n"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Subject: =?ISO-2022-JP?B?GyRCJTElJCVQGyhC?=\r\n"), std::string::npos) << eml;
    EXPECT_EQ(eml.substr(eml.find("\r\n\r\n") + 4), "\x1b$B%\"%$%&\x1b(B abc\r\n");

    struct Case {
        const char* what;
        const char* text;
        char (MailHeader::*field)[256];
        const char* value;
        const char* detail;
    } cases[] = {
        {"text 0x80", "abc\x80 def", nullptr, "", "Mail Text"},
        {"text 0xFF", "\xFF", nullptr, "", "Mail Text"},
        {"subject 0xFD", "text", &MailHeader::Subject, "a\xFD", "Subject:"},
        {"from name 0xA0", "text", &MailHeader::From, "N\xA0 <n@x>", "From:"},
        {"x-mailer 0xFE", "text", &MailHeader::XMailer, "m\xFE", "X-Mailer:"},
    };
    for (const auto& c : cases) {
        MailHeader hh = header("x");
        if (c.field) std::strcpy(hh.*c.field, c.value);
        ZW_ResetLastError();
        EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &hh, c.text, 0, nullptr), 0)
            << c.what;
        EXPECT_EQ(ZW_GetLastError(nullptr), 11) << c.what << ": " << zw_text();
        EXPECT_NE(zw_text().find(std::string("【") + c.detail + "】"), std::string::npos) << c.what << ": " << zw_text();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "msg-3.eml"));  // one mail and its QUIT only
}

// Splitting is decided before the first mail: a text that cannot be cut as
// asked sends no part at all.
TEST_F(Smtp, UnsplittableTextSendsNoPart) {
    start();
    MailHeader h = header("x");
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "ab日", 1, nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3004);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    // A bad byte late in the text stops the first part too.
    EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "abcdef\x80", 2, nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 11);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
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

// STARTTLS whenever the server offers it; a certificate that does not hold
// ends the session before anything of the mail is sent.
TEST_F(Smtp, StartTlsWhenOffered) {
    start({"tls=" + peers::scratch_dir("smtp_tls").string()});
    net::set_ca_file(peer_->value("ca"));
    MailHeader h = header("競馬予想");
    ASSERT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "日本", 0, nullptr), 1) << zw_text();
    net::set_ca_file("");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "msg-1.tls"));
    const std::string host = net::local_host_name();
    EXPECT_EQ(read_bytes(dir_ / "msg-1.cmd"), "EHLO " + host + "\r\nSTARTTLS\r\nEHLO " + host +
                                                 "\r\nMAIL FROM:<taro@example.com>\r\n"
                                                 "RCPT TO:<a@example.com>\r\nDATA\r\n");
    std::string eml = read_bytes(dir_ / "msg-1.eml");
    EXPECT_EQ(eml.substr(eml.find("\r\n\r\n") + 4), "\x1b$BF|K\\\x1b(B\r\n");
}

TEST_F(Smtp, UntrustedOrWrongCertificateSendsNothing) {
    struct Case {
        const char* option;
        bool trust;
        int code;
    } cases[] = {{"tls-wrong=", true, 12038}, {"tls=", false, 12045}};
    for (const auto& c : cases) {
        start({c.option + peers::scratch_dir("smtp_bad").string()});
        net::set_ca_file(c.trust ? peer_->value("ca") : "");
        MailHeader h = header("x");
        EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "text", 0, nullptr), 0);
        net::set_ca_file("");
        EXPECT_EQ(ZW_GetLastError(nullptr), 3010) << zw_text();
        EXPECT_NE(zw_text().find("[" + std::to_string(c.code) + "]"), std::string::npos) << zw_text();
        EXPECT_EQ(peer_->next_line(), "TLS-FAILED");  // written before it says so
        EXPECT_EQ(read_bytes(dir_ / "tls-failed"), "EHLO " + net::local_host_name() + "\r\nSTARTTLS\r\n");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "msg-1.eml"));
        peer_.reset();
    }
}

// A stopped wait (a window's server wait stopped by the user) is the
// cancelled error: a connect and a socket read say so themselves, the SMTP
// sender under its own code for a missing reply, with the stop's words.
TEST(Socket, AStoppedWaitIsTheCancelledError) {
    Listener l;
    net::Stop stop;
    stop.request();
    {
        net::StopScope scope(stop);
        EXPECT_EQ(ZW_ConnectServer("127.0.0.1", "no-such-service", "tcp", l.port()), -1);
        EXPECT_EQ(ZW_GetLastError(nullptr), 112017) << zw_text();
    }
    close(l.accept_one());

    // Connected before the stop: the read's wait ends at once.
    int s = ZW_ConnectServer("127.0.0.1", "no-such-service", "tcp", l.port());
    ASSERT_NE(s, -1) << zw_text();
    int peer = l.accept_one();
    {
        net::StopScope scope(stop);
        char buf[64] = "";
        EXPECT_EQ(ZW_RecvLine(s, buf, sizeof buf, 60), -1);
        EXPECT_EQ(ZW_GetLastError(nullptr), 112017);
        EXPECT_NE(zw_text().find("【操作は取り消されました。】"), std::string::npos) << zw_text();
    }
    ZW_DisconnectServer(s, 0);
    close(peer);

    // A server that greets and then holds its answer to the greeting: the
    // stop comes once the client has sent it, so the client waits for the
    // reply.
    net::Stop later;
    net::set_service_port("smtp", "tcp", l.port());
    std::thread server([&] {
        int c = l.accept_one();
        send(c, "220 held\r\n", 10, 0);
        std::string seen;
        char ch;
        while (seen.find("\r\n") == std::string::npos && recv(c, &ch, 1, 0) == 1) seen += ch;
        later.request();
        // The connection stays until the client has gone.
        while (recv(c, &ch, 1, 0) == 1) {
        }
        close(c);
    });
    MailHeader h{};
    {
        net::StopScope scope(later);
        EXPECT_EQ(ZWSMTP_Send("127.0.0.1", "taro@example.com", "a@example.com", &h, "text", 0, nullptr), 0);
    }
    server.join();
    net::set_service_port("smtp", "tcp", -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 3009) << zw_text();
    EXPECT_NE(zw_text().find("【操作は取り消されました。】"), std::string::npos) << zw_text();
}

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
