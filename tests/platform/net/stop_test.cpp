// The stop of a thread's network waits: a loopback server that accepts and
// never answers holds a transfer, a socket read, a connect and a TLS
// handshake; the stop, requested from another thread once the server holds
// the connection, ends each with kOperationCancelled long before its
// time-out, and without the stop the time-out ends it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/error.h"
#include "net/inet.h"
#include "net/socket.h"
#include "net/stop.h"
#include "net/tls.h"
#include "full_listener.h"
#include "held_server.h"

namespace {

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

using SilentServer = testsupport::HeldServer;

// Runs the wait under a stop that another thread requests once the server
// holds the wait's connection; answers how long the wait took.
long long stopped_wait(SilentServer& server, int connections, const std::function<void()>& wait) {
    net::Stop stop;
    std::thread stopper([&] {
        server.await(connections);
        stop.request();
    });
    long long start = now_ms();
    {
        net::StopScope scope(stop);
        wait();
    }
    long long took = now_ms() - start;
    stopper.join();
    return took;
}

// Far beyond what any stopped wait takes, even on a loaded machine; the
// waits themselves are given twice as long.
constexpr long long kWellBefore = 15000;
constexpr int kTimeout = 2 * kWellBefore;

TEST(NetStop, EndsAHeldHttpRequestWithTheCancelledError) {
    SilentServer server;
    net::Session session("test");
    session.set_timeouts(kTimeout);
    net::Error err;
    long long took = stopped_wait(server, 1, [&] {
        net::HttpRequest r(session, {false, "127.0.0.1", server.port(), "", ""}, "GET", "/held");
        err = r.send();
    });
    EXPECT_EQ(err.code, net::kOperationCancelled);
    EXPECT_EQ(err.text, "操作は取り消されました。");
    EXPECT_LT(took, kWellBefore);
}

TEST(NetStop, WithoutAStopTheTimeOutEndsTheRequest) {
    SilentServer server;
    net::Session session("test");
    session.set_timeouts(300);
    net::HttpRequest r(session, {false, "127.0.0.1", server.port(), "", ""}, "GET", "/held");
    net::Error err = r.send();
    EXPECT_EQ(err.code, net::kTimeout);
    EXPECT_EQ(err.text, "操作がタイムアウトしました。");
}

// A stop asked for on another thread is not this thread's.
TEST(NetStop, OnlyTheThreadsOwnStopCounts) {
    net::Stop other;
    other.request();
    std::thread t([&] {
        net::StopScope scope(other);
        EXPECT_TRUE(net::stop_requested());
    });
    t.join();
    EXPECT_FALSE(net::stop_requested());
    net::Stop mine;
    {
        net::StopScope outer(mine);
        {
            net::StopScope inner(other);
            EXPECT_TRUE(net::stop_requested());
        }
        EXPECT_FALSE(net::stop_requested()) << "the outer scope's stop again";
    }
}

TEST(NetStop, EndsASocketWait) {
    SilentServer server;
    int fd = -1;
    ASSERT_EQ(net::open_tcp(fd), 0);
    ASSERT_EQ(net::connect_within(fd, server.address(), 5000), 0);
    int ready = 0;
    long long took = stopped_wait(server, 1, [&] { ready = net::wait_readable(fd, kTimeout); });
    EXPECT_EQ(ready, net::kWaitStopped);
    EXPECT_LT(took, kWellBefore);
    // Without the stop the wait's time-out ends it.
    EXPECT_EQ(net::wait_readable(fd, 200), 0);
    net::close_socket(fd);

}

// A listener whose queue is full drops further connects: the connect would
// wait, and the thread's stop ends it.
TEST(NetStop, EndsAConnectThatWaits) {
    nettest::FullListener full;
    const sockaddr_in sa = full.addr;
    int err = full.last;
    ASSERT_EQ(err, net::kWsaTimedOut) << "the queue is full";
    net::Stop stop;
    int fd = -1;
    ASSERT_EQ(net::open_tcp(fd), 0);
    // Asked for before: the connect goes out and its wait ends at its
    // first look at the stop.
    stop.request();
    long long start = now_ms();
    {
        net::StopScope scope(stop);
        err = net::connect_within(fd, sa, kTimeout);
    }
    long long took = now_ms() - start;
    EXPECT_EQ(err, net::kOperationCancelled);
    EXPECT_LT(took, kWellBefore);
    net::close_socket(fd);
}

TEST(NetStop, EndsATlsHandshakeTheServerNeverAnswers) {
    SilentServer server;
    int fd = -1;
    ASSERT_EQ(net::open_tcp(fd), 0);
    ASSERT_EQ(net::connect_within(fd, server.address(), 5000), 0);
    int code = 0;
    std::string detail;
    long long took = stopped_wait(server, 1, [&] { code = net::tls_start(fd, "127.0.0.1", kTimeout, detail); });
    EXPECT_EQ(code, net::kOperationCancelled);
    EXPECT_LT(took, kWellBefore);
    net::close_socket(fd);
}

}  // namespace
