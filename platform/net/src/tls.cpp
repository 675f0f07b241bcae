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
#include "tls_internal.h"
#include "transfer.h"

namespace net {
namespace {

std::mutex g_mutex;
std::map<int, SSL*> g_sessions;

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

SSL* session_of(int fd) {
    std::lock_guard lock(g_mutex);
    auto it = g_sessions.find(fd);
    return it == g_sessions.end() ? nullptr : it->second;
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

// A later read or write on the blocking socket is bounded too: a server
// that stops inside a record cannot hold the caller for ever.
void bound_waits(int fd, int timeout_ms) {
    if (timeout_ms <= 0) return;
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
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
    if (fd < 0 || session_of(fd)) {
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
            long long left = deadline - monotonic_ms();
            if (left <= 0) {
                code = kTimeout;
                detail = "TLS handshake timed out";
                break;
            }
            pollfd p{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            int n = poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno != EINTR) {
                code = kSecureChannelError;
                detail = "poll failed";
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
    bound_waits(fd, timeout_ms > 0 ? timeout_ms : 30000);
    std::lock_guard lock(g_mutex);
    g_sessions[fd] = ssl;
    return 0;
}

bool tls_active(int fd) { return session_of(fd) != nullptr; }

namespace tls_internal {

bool pending(int fd) {
    SSL* ssl = session_of(fd);
    return ssl && SSL_pending(ssl) > 0;
}

bool recv(int fd, void* buffer, std::size_t n, long& result, int& err) {
    SSL* ssl = session_of(fd);
    if (!ssl) return false;
    err = 0;
    if (n == 0) {
        result = 0;
        return true;
    }
    int r = SSL_read(ssl, buffer, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
    if (r > 0) {
        result = r;
        return true;
    }
    int e = SSL_get_error(ssl, r);
    ERR_clear_error();
    if (e == SSL_ERROR_ZERO_RETURN) {
        result = 0;  // the server closed the TLS session
        return true;
    }
    result = -1;
    err = e == SSL_ERROR_SYSCALL && errno != 0 ? errno : ECONNRESET;
    return true;
}

bool send(int fd, const void* data, std::size_t n, long& result, int& err) {
    SSL* ssl = session_of(fd);
    if (!ssl) return false;
    err = 0;
    if (n == 0) {
        result = 0;
        return true;
    }
    NoSigpipe guard;
    int r = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
    if (r > 0) {
        result = r;
        return true;
    }
    int e = SSL_get_error(ssl, r);
    ERR_clear_error();
    result = -1;
    err = e == SSL_ERROR_SYSCALL && errno != 0 ? errno : ECONNRESET;
    return true;
}

void end(int fd) {
    SSL* ssl = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_sessions.find(fd);
        if (it == g_sessions.end()) return;
        ssl = it->second;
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
