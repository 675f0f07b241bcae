#pragma once
// A loopback listener whose queue is full: it drops further SYNs, so a
// connect to it waits until its time-out (or a stop).
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net/error.h"
#include "net/socket.h"

namespace nettest {

struct FullListener {
    int fd = -1;
    sockaddr_in addr{};
    std::vector<int> fillers;
    // The last filler's connect: net::kWsaTimedOut once the queue is full.
    int last = 0;

    FullListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 0) != 0) {
            last = -1;
            return;
        }
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        for (int i = 0; i < 8 && last == 0; ++i) {
            int f = -1;
            if (net::open_tcp(f) != 0) {
                last = -1;
                return;
            }
            last = net::connect_within(f, addr, 300);
            fillers.push_back(f);
        }
    }
    ~FullListener() {
        for (int f : fillers) net::close_socket(f);
        if (fd >= 0) close(fd);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
};

}  // namespace nettest
