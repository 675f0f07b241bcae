#pragma once
// A loopback server that accepts every connection and never answers: the
// server of a request that waits until its time-out or its stop. The
// connections stay open until the object goes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HeldServer {
public:
    HeldServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        addr_ = sa;
        thread_ = std::thread([this] { serve(); });
    }
    ~HeldServer() {
        ending_ = true;
        thread_.join();
        for (int c : clients_) ::close(c);
        ::close(fd_);
    }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    int port() const { return ntohs(addr_.sin_port); }
    const sockaddr_in& address() const { return addr_; }
    std::string url(const std::string& scheme = "http", const std::string& path = "/held") const {
        return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
    }
    // The connections accepted so far.
    int accepted() const { return accepted_; }
    // Waits until n connections were accepted.
    void await(int n) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return accepted_ >= n; });
    }

private:
    void serve() {
        while (!ending_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::lock_guard lock(m_);
            clients_.push_back(c);
            ++accepted_;
            cv_.notify_all();
        }
    }
    int fd_ = -1;
    sockaddr_in addr_{};
    std::thread thread_;
    std::atomic<bool> ending_{false};
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
};

}  // namespace testsupport
