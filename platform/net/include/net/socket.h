#pragma once
// A thin layer over POSIX sockets (IPv4) for the mail and log clients.
// Failures are Winsock error numbers (WSAE*), which the clients report.
#include <netinet/in.h>

#include <cstddef>
#include <string>

namespace net {

enum : int {
    kWsaInterrupted = 10004,
    kWsaAccess = 10013,
    kWsaInvalid = 10022,
    kWsaTooManySockets = 10024,
    kWsaMessageSize = 10040,
    kWsaAddressInUse = 10048,
    kWsaAddressNotAvailable = 10049,
    kWsaNetworkDown = 10050,
    kWsaNetworkUnreachable = 10051,
    kWsaConnectionAborted = 10053,
    kWsaConnectionReset = 10054,
    kWsaNoBuffers = 10055,
    kWsaNotConnected = 10057,
    kWsaTimedOut = 10060,
    kWsaConnectionRefused = 10061,
    kWsaHostUnreachable = 10065,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
};

// errno (or a getaddrinfo EAI_* result) as a Winsock number.
int wsa_error_from_errno(int err);
int wsa_error_from_gai(int eai);

// The port of a service from the services database (host order), or the
// default. set_service_port overrides the database for this process (a
// port below 0 removes the override).
int service_port(const char* service, const char* protocol, int default_port);
void set_service_port(const std::string& service, const std::string& protocol, int port);

// The first IPv4 address of a host name or dotted address; 0 or an error.
int resolve_ipv4(const char* host, in_addr& out);

// The local host's name.
std::string local_host_name();

// The host name of an IPv4 address, or "" when it has none.
std::string reverse_name(const in_addr& addr);

// A TCP socket; 0 or an error (fd -1 then).
int open_tcp(int& fd);
// Connects within timeout_ms (<= 0: the system's own limit); 0 or an error
// (kOperationCancelled of net/error.h when the thread's stop ends it,
// net/stop.h).
int connect_within(int fd, const sockaddr_in& to, int timeout_ms);

// What a wait answers when the thread's stop (net/stop.h) ended it.
constexpr int kWaitStopped = -2;

// Waits until fd is readable: 1 readable, 0 timed out (timeout_ms <= 0
// waits without limit), -1 failed, kWaitStopped.
int wait_readable(int fd, int timeout_ms);

// One receive / send; -1 and the error on failure. Sends never raise SIGPIPE.
// Over TLS a receive or send that waits is ended by the thread's stop too
// (-1, the error kOperationCancelled).
long recv_some(int fd, void* buffer, std::size_t n, int& err);
long send_some(int fd, const void* data, std::size_t n, int& err);

// Closes with SO_LINGER set to the given seconds (0 resets the connection).
void close_socket(int fd, int linger_seconds);
void close_socket(int fd);

// UDP: a socket bound to addr:port (port 0 = any), 0 or an error.
int open_udp(int& fd, const in_addr& addr, int port);
long send_to(int fd, const void* data, std::size_t n, const sockaddr_in& to, int& err);
// One datagram, without waiting: bytes, 0 when none is waiting, -1 on failure.
long recv_from_now(int fd, void* buffer, std::size_t n, sockaddr_in& from);

}  // namespace net
