/*
 * Wraps the IPv4 socket calls of POSIX and turns their failures, except in the poll waits and
 * recv_from_now, into the kWsa codes of the net library. A TCP client resolves a host, opens a
 * socket, connects within a time limit, then waits, receives and sends until it closes the socket.
 * Receiving, sending, waiting and closing ask the TLS sessions first, so an upgraded socket takes
 * the same calls as a plain one. Waits go through poll_within, which sleeps in slices so that a
 * stop request is noticed.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "monotonic.h"
#include "net/error.h"
#include "net/stop.h"
#include "tls_internal.h"

namespace net {
namespace {

std::mutex g_ports_mutex;
// Ports set by the program, keyed by service and protocol; service_port looks here before the
// system's list. Guarded by g_ports_mutex.
std::map<std::pair<std::string, std::string>, int> g_ports;

// Polls fd for events within timeout_ms (no limit when timeout_ms <= 0):
// 1 ready, 0 timed out, -1 failed (errno set), kWaitStopped when the
// thread's stop was requested (looked at every kStopSliceMs).
int poll_within(int fd, short events, int timeout_ms) {
    long long deadline = monotonic_ms() + timeout_ms;
    while (true) {
        if (stop_requested()) return kWaitStopped;
        int wait = kStopSliceMs;
        if (timeout_ms > 0) {
            long long left = deadline - monotonic_ms();
            if (left <= 0) return 0;
            // The last slice shrinks to the time left: with 5 ms to go and a longer slice, poll
            // sleeps 5 ms and the next round returns 0.
            if (left < wait) wait = static_cast<int>(left);
        }
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) continue;  // the checks above end it
        // poll also reports errors and hang-ups nobody asked for, so ready can mean that the next
        // socket call will fail.
        return 1;
    }
}

}  // namespace

// Zero stays zero, so connect_within can pass SO_ERROR straight through. An errno without a case
// of its own becomes kWsaInvalid.
int wsa_error_from_errno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return kWsaInterrupted;
    case EACCES: case EPERM: return kWsaAccess;
    case EMFILE: case ENFILE: return kWsaTooManySockets;
    case EMSGSIZE: return kWsaMessageSize;
    case EADDRINUSE: return kWsaAddressInUse;
    case EADDRNOTAVAIL: return kWsaAddressNotAvailable;
    case ENETDOWN: return kWsaNetworkDown;
    case ENETUNREACH: return kWsaNetworkUnreachable;
    case ECONNABORTED: return kWsaConnectionAborted;
    case ECONNRESET: case EPIPE: return kWsaConnectionReset;
    case ENOBUFS: case ENOMEM: return kWsaNoBuffers;
    case ENOTCONN: return kWsaNotConnected;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return kWsaConnectionRefused;
    case EHOSTUNREACH: return kWsaHostUnreachable;
    default: return kWsaInvalid;
    }
}

int wsa_error_from_gai(int eai) {
    switch (eai) {
    case 0: return 0;
    case EAI_NONAME: return kWsaHostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA: return kWsaNoData;
#endif
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_MEMORY: return kWsaNoBuffers;
    // EAI_SYSTEM leaves the cause in errno, so this must run before another call can overwrite it.
    case EAI_SYSTEM: return wsa_error_from_errno(errno);
    default: return kWsaHostNotFound;
    }
}

int service_port(const char* service, const char* protocol, int default_port) {
    if (service && protocol) {
        {
            // The lock covers just the map and is released before the system lookup, which may
            // read files.
            std::lock_guard lock(g_ports_mutex);
            auto it = g_ports.find({service, protocol});
            if (it != g_ports.end()) return it->second;
        }
        servent entry{};
        servent* found = nullptr;
        char buf[1024];
        // A return of 0 with found still null means there is no such service. s_port is in network
        // byte order, hence ntohs.
        if (getservbyname_r(service, protocol, &entry, buf, sizeof buf, &found) == 0 && found)
            return ntohs(static_cast<uint16_t>(found->s_port));
    }
    return default_port;
}

void set_service_port(const std::string& service, const std::string& protocol, int port) {
    std::lock_guard lock(g_ports_mutex);
    // A negative port removes the entry, so the system's list applies again; 0 is stored like
    // other ports.
    if (port < 0) g_ports.erase({service, protocol});
    else g_ports[{service, protocol}] = port;
}

int resolve_ipv4(const char* host, in_addr& out) {
    if (!host || !*host) return kWsaHostNotFound;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type. The first
    // address is taken, and out stays untouched on failure.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &res);
    if (rc != 0) return wsa_error_from_gai(rc);
    out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return 0;
}

std::string local_host_name() {
    char name[256] = {};
    // One byte less than the array is offered, so a name cut short still ends in a zero byte.
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

std::string reverse_name(const in_addr& addr) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail rather than give the address back as digits, so an empty
    // result means no name was found.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return host;
}

int open_tcp(int& fd) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? wsa_error_from_errno(errno) : 0;
}

// The socket is made non-blocking so that poll, not the kernel, bounds the connect. On failure fd
// stays open and remains the caller's to close.
int connect_within(int fd, const sockaddr_in& to, int timeout_ms) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return wsa_error_from_errno(errno);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int err = 0;
    if (rc != 0) {
        if (errno != EINPROGRESS) {
            err = wsa_error_from_errno(errno);
        } else {
            int ready = poll_within(fd, POLLOUT, timeout_ms);
            if (ready == kWaitStopped) {
                err = kOperationCancelled;
            } else if (ready == 0) {
                err = kWsaTimedOut;
            } else if (ready < 0) {
                err = wsa_error_from_errno(errno);
            } else {
                int so = 0;
                socklen_t len = sizeof so;
                // Writable only says that the attempt has ended; SO_ERROR tells how. A refused
                // connect is writable too, and gives ECONNREFUSED here.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len);
                err = wsa_error_from_errno(so);
            }
        }
    }
    // The error is already in err, so this call cannot disturb it through errno. Later reads and
    // writes rely on the mode the socket had before.
    fcntl(fd, F_SETFL, flags);
    return err;
}

int wait_readable(int fd, int timeout_ms) {
    // Bytes a TLS record brought in may be waiting already, decrypted.
    if (tls_internal::pending(fd)) return 1;
    return poll_within(fd, POLLIN, timeout_ms);
}

long recv_some(int fd, void* buffer, std::size_t n, int& err) {
    if (long r; tls_internal::recv(fd, buffer, n, r, err)) {
        // ECANCELED marks a stopped wait and has to be picked out first, as the errno table would
        // make it kWsaInvalid.
        if (r < 0) err = err == ECANCELED ? kOperationCancelled : wsa_error_from_errno(err);
        return r;
    }
    while (true) {
        ssize_t r = ::recv(fd, buffer, n, 0);
        if (r < 0 && errno == EINTR) continue;
        err = r < 0 ? wsa_error_from_errno(errno) : 0;
        return static_cast<long>(r);
    }
}

long send_some(int fd, const void* data, std::size_t n, int& err) {
    if (long r; tls_internal::send(fd, data, n, r, err)) {
        if (r < 0) err = err == ECANCELED ? kOperationCancelled : wsa_error_from_errno(err);
        return r;
    }
    while (true) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a process-wide
        // SIGPIPE. Fewer than n bytes may be taken, so the caller sends the rest.
        ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        err = r < 0 ? wsa_error_from_errno(errno) : 0;
        return static_cast<long>(r);
    }
}

void close_socket(int fd, int linger_seconds) {
    if (fd < 0) return;
    // The session must end while fd is open, since its close notify goes out over it. It also must
    // be forgotten before the kernel hands the number to a new socket.
    tls_internal::end(fd);
    // With 0 seconds close drops unsent data and resets the connection; with more it may block
    // that long to deliver it.
    linger l{1, linger_seconds};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void close_socket(int fd) {
    if (fd < 0) return;
    tls_internal::end(fd);
    ::close(fd);
}

int open_udp(int& fd, const in_addr& addr, int port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return wsa_error_from_errno(errno);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    // Port 0 lets the kernel choose a free port.
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // errno is read before close, which may change it.
        int err = wsa_error_from_errno(errno);
        ::close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

long send_to(int fd, const void* data, std::size_t n, const sockaddr_in& to, int& err) {
    while (true) {
        ssize_t r = ::sendto(fd, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (r < 0 && errno == EINTR) continue;
        err = r < 0 ? wsa_error_from_errno(errno) : 0;
        return static_cast<long>(r);
    }
}

long recv_from_now(int fd, void* buffer, std::size_t n, sockaddr_in& from) {
    socklen_t len = sizeof from;
    while (true) {
        ssize_t r = ::recvfrom(fd, buffer, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (r < 0 && errno == EINTR) continue;
        // Nothing waiting gives 0, the same as an empty datagram; other failures give -1 with
        // errno left for the caller.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return static_cast<long>(r);
    }
}

}  // namespace net
