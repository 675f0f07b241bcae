// TLS upgrades of the mail clients' sockets over OpenSSL. The sessions of
// upgraded sockets are kept by socket number; socket.cpp's receive, send,
// wait and close ask here first (tls_internal.h).
#include "net/tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "monotonic.h"
#include "net/error.h"
#include "net/socket.h"
#include "net/stop.h"
#include "tls_internal.h"
#include "transfer.h"

namespace net {
namespace {

// An upgraded socket: its session and the longest a read or write waits.
struct Tls {
    SSL* ssl = nullptr;
    int timeout_ms = 30000;
};

std::mutex g_mutex;
std::map<int, Tls> g_sessions;

// Writing to a socket the server closed raises SIGPIPE, which OpenSSL's
// socket writes do not suppress: the signal is held back on this thread
// while TLS writes, and one it raised is taken off again.
class NoSigpipe {
public:
    NoSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~NoSigpipe() {
        if (!was_pending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{0, 0};
                while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

Tls session_of(int fd) {
    std::lock_guard lock(g_mutex);
    auto it = g_sessions.find(fd);
    return it == g_sessions.end() ? Tls{} : it->second;
}

// Waits for the socket to be ready for what OpenSSL wants, in slices that
// look at the thread's stop: 1 ready, 0 past the deadline, kWaitStopped.
int wait_io(int fd, int ssl_error, long long deadline) {
    const short events = ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    while (true) {
        if (stop_requested()) return kWaitStopped;
        long long left = deadline - monotonic_ms();
        if (left <= 0) return 0;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopSliceMs)));
        if (n > 0) return 1;
        if (n < 0 && errno != EINTR) return 1;  // the next call reports the failure
    }
}

bool is_ip_address(const std::string& host) {
    in_addr a4{};
    in6_addr a6{};
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

void set_blocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(fd, F_SETFL, on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

std::string openssl_errors() {
    std::string out;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out;
}

// The certificate's failure as the HTTPS client reports it.
int verify_error(long result) {
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kCertNameInvalid;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return kCertDateInvalid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return kInvalidCa;
    default:
        return kInvalidCertificate;
    }
}

}  // namespace

int tls_start(int fd, const std::string& host, int timeout_ms, std::string& detail) {
    detail.clear();
    if (fd < 0 || session_of(fd).ssl) {
        detail = "no plain connection";
        return kInternalError;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        detail = openssl_errors();
        return kSecureChannelError;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const std::string ca = ca_file();
    int loaded = ca.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                            : SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr);
    SSL* ssl = loaded == 1 ? SSL_new(ctx) : nullptr;
    SSL_CTX_free(ctx);  // the session keeps its own reference
    if (!ssl) {
        detail = "cannot load the trusted authorities: " + openssl_errors();
        return kSecureChannelError;
    }
    // The name the user gave is the name the certificate must carry.
    bool named = false;
    if (is_ip_address(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else {
        named = SSL_set1_host(ssl, host.c_str()) == 1;
        SSL_set_tlsext_host_name(ssl, host.c_str());
    }
    if (!named || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        detail = "cannot check the host name " + host;
        return kSecureChannelError;
    }
    set_blocking(fd, false);
    const long long deadline = monotonic_ms() + (timeout_ms > 0 ? timeout_ms : 30000);
    int code = 0;
    while (true) {
        int r;
        {
            NoSigpipe guard;
            r = SSL_connect(ssl);
        }
        if (r == 1) break;
        int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            int ready = wait_io(fd, e, deadline);
            if (ready == kWaitStopped) {
                code = kOperationCancelled;
                detail = "TLS handshake stopped";
                break;
            }
            if (ready == 0) {
                code = kTimeout;
                detail = "TLS handshake timed out";
                break;
            }
            continue;
        }
        long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            code = verify_error(verify);
            detail = std::string("certificate: ") + X509_verify_cert_error_string(verify);
        } else {
            code = kSecureChannelError;
            detail = "TLS handshake failed";
            if (std::string more = openssl_errors(); !more.empty()) detail += ": " + more;
        }
        break;
    }
    ERR_clear_error();
    set_blocking(fd, true);
    if (code != 0) {
        SSL_free(ssl);
        return code;
    }
    // Later reads and writes are bounded too: a server that stops inside a
    // record cannot hold the caller for ever.
    std::lock_guard lock(g_mutex);
    g_sessions[fd] = Tls{ssl, timeout_ms > 0 ? timeout_ms : 30000};
    return 0;
}

bool tls_active(int fd) { return session_of(fd).ssl != nullptr; }

namespace tls_internal {

bool pending(int fd) {
    SSL* ssl = session_of(fd).ssl;
    return ssl && SSL_pending(ssl) > 0;
}

namespace {

// One read or write of an upgraded socket: the socket does not block, so
// that a record that stops halfway is waited for in slices that look at
// the thread's stop, until the session's bound.
template <class Op>
void io(const Tls& t, int fd, long& result, int& err, Op op) {
    err = 0;
    set_blocking(fd, false);
    const long long deadline = monotonic_ms() + t.timeout_ms;
    while (true) {
        int r = op();
        if (r > 0) {
            result = r;
            break;
        }
        int e = SSL_get_error(t.ssl, r);
        int saved = errno;
        ERR_clear_error();
        if (e == SSL_ERROR_ZERO_RETURN) {
            result = 0;  // the server closed the TLS session
            break;
        }
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            int ready = wait_io(fd, e, deadline);
            if (ready == 1) continue;
            result = -1;
            err = ready == kWaitStopped ? ECANCELED : ETIMEDOUT;
            break;
        }
        result = -1;
        err = e == SSL_ERROR_SYSCALL && saved != 0 ? saved : ECONNRESET;
        break;
    }
    set_blocking(fd, true);
}

}  // namespace

bool recv(int fd, void* buffer, std::size_t n, long& result, int& err) {
    Tls t = session_of(fd);
    if (!t.ssl) return false;
    err = 0;
    if (n == 0) {
        result = 0;
        return true;
    }
    const int want = static_cast<int>(std::min<std::size_t>(n, 1 << 30));
    io(t, fd, result, err, [&] { return SSL_read(t.ssl, buffer, want); });
    return true;
}

bool send(int fd, const void* data, std::size_t n, long& result, int& err) {
    Tls t = session_of(fd);
    if (!t.ssl) return false;
    err = 0;
    if (n == 0) {
        result = 0;
        return true;
    }
    NoSigpipe guard;
    const int want = static_cast<int>(std::min<std::size_t>(n, 1 << 30));
    io(t, fd, result, err, [&] { return SSL_write(t.ssl, data, want); });
    return true;
}

void end(int fd) {
    SSL* ssl = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_sessions.find(fd);
        if (it == g_sessions.end()) return;
        ssl = it->second.ssl;
        g_sessions.erase(it);
    }
    {
        // One close notify, not waiting for the server's.
        NoSigpipe guard;
        set_blocking(fd, false);
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
}

}  // namespace tls_internal

}  // namespace net
