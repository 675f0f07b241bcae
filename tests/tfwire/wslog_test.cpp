#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "net/socket.h"
#include "tfwire.h"

namespace {

// A UDP receiver of the test's own on an ephemeral loopback port, which the
// channel is told through the services table.
class Receiver {
public:
    Receiver() {
        in_addr lo{htonl(INADDR_LOOPBACK)};
        net::open_udp(fd_, lo, 0);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        net::set_service_port("wslog", "udp", port_);
    }
    ~Receiver() {
        net::set_service_port("wslog", "udp", -1);
        close(fd_);
    }
    std::string next(int timeout_ms = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return {};
        char buf[20000];
        long n = recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, n) : std::string();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(WsLog, LevelFiveCollectsForTheNextMessage) {
    Receiver r;
    EXPECT_EQ(ZWWSL_printf("127.0.0.1", 5, "one %d,", 1), 6);
    EXPECT_EQ(ZWWSL_printf("127.0.0.1", 5, "two,"), 10);
    EXPECT_EQ(ZWWSL_printf("127.0.0.1", 2, "three"), 15);
    std::string d = r.next();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], 2);
    std::string program(d.c_str() + 1);
    EXPECT_EQ(program, "tfwire_tests");
    EXPECT_EQ(std::string(d.c_str() + 2 + program.size()), "one 1,two,three");
    EXPECT_EQ(d.size(), 1 + program.size() + 1 + 15 + 1);
}

// Polls the receiver until a line comes (the sender runs on its own thread).
int wait_for_line(char* buf, int size) {
    for (int i = 0; i < 500; ++i) {
        if (int n = ZWWSL_GetData(buf, size)) return n;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    return 0;
}

TEST(WsLog, ReceiverTurnsDatagramsIntoLines) {
    int port;
    {
        Receiver probe;  // finds a free port, then lets the channel take it
        port = probe.port();
    }
    net::set_service_port("wslog", "udp", port);
    ASSERT_EQ(ZWWSL_SetupServer(), 0);
    ZWWSL_SetLevel(3);

    char line[2048];
    // Sent from here, a loopback datagram is queued when sendto returns, so
    // the level 4 one is read (and dropped) before the kept one and cannot
    // come in late, once the level is raised. Each ZWWSL_printf sends on a
    // thread of its own, in no set order.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const char dropped[] = "\x04tfwire_tests\0dropped";
    ASSERT_GT(sendto(fd, dropped, sizeof dropped, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ZWWSL_printf("127.0.0.1", 3, "kept %s", "text");
    int n = wait_for_line(line, sizeof line);
    ASSERT_GT(n, 0);
    std::string s(line, n);
    EXPECT_TRUE(std::regex_match(
        s, std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [^ ]+:[0-9]+ tfwire_tests: kept text")))
        << s;
    EXPECT_EQ(ZWWSL_GetData(line, sizeof line), 0);  // the level 4 one is gone

    EXPECT_EQ(ZWWSL_SetLevel(4), 4);
    ZWWSL_printf("127.0.0.1", 4, "now shown");
    n = wait_for_line(line, sizeof line);
    EXPECT_NE(std::string(line, n).find("tfwire_tests: now shown"), std::string::npos);

    // A buffer too small for the line: 0 and the datagram is lost.
    const char datagram[] = "\x01prog\0a long enough message";
    ASSERT_GT(sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(ZWWSL_GetData(line, 10), 0);
    EXPECT_EQ(ZWWSL_GetData(line, sizeof line), 0);
    // Without a zero byte the whole rest is the text.
    const char bare[] = {3, 'n', 'o', ' ', 'n', 'a', 'm', 'e'};
    ASSERT_GT(sendto(fd, bare, sizeof bare, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    n = ZWWSL_GetData(line, sizeof line);
    EXPECT_NE(std::string(line, n).find(" : no name"), std::string::npos) << std::string(line, n);
    close(fd);
    ZWWSL_TerminateServer();
    net::set_service_port("wslog", "udp", -1);
}

}  // namespace
