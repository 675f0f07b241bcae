// One-call HTTP client over the internet-session layer.
#include "tfwire/http.h"

#include <cstring>
#include <string>

#include "internal.h"
#include "net/inet.h"
#include "tfbase.h"
#include "tfwire/zwerror.h"

namespace tfwire {

// These texts go word for word into the error messages here and in the streaming client, so
// changing one changes what callers see. An unlisted status such as 414 gives an empty string,
// never null, which can be printed with %s.
const char* status_name(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "CreatedPUT";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choice";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Requird";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Required Entry Too Large";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP version Not Supported";
    default: return "";
    }
}

}  // namespace tfwire

namespace {

// Also sets how often the callback can run, as it is called after each piece read.
constexpr int kPiece = 1024;
// The first capacity of a body without Content-Length; it grows beyond.
constexpr int kUnknownLength = 65536;

// Applied to the session that each request creates for itself.
int g_timeout = 180000;
// This and the flag below hold results of the latest request for the getters at the end. They are
// shared by the whole process, so they must be read before another request starts.
SYSTEMTIME g_last_modified{};
bool g_request_left = false;

}  // namespace

// Runs one whole request and returns the body in a block that the caller frees with
// ZWHTTP_DataFree, or null with the error set. HTTP failures are recorded as 10000 plus the
// status, so 404 becomes 10404; network failures are 100000 plus the network code. The security
// argument is ignored.
void* ZWHTTP_RequestMethod(int method, char* url, ZWHTTP_Callback callback, int /*security*/,
                           const char* user, const char* password) {
    // Cleared before the first test, so a refused call does not leave the results of the one
    // before it.
    g_last_modified = SYSTEMTIME{};
    g_request_left = false;
    if (!url) {
        ZW_SetError(1140, __FILE__, __LINE__, "URI=");
        return nullptr;
    }
    std::string body;
    if (method == 1) {
        if (char* q = std::strrchr(url, '?')) {
            body = q + 1;
            q[1] = '\0';
        }
    }
    // Made after the split, so form data of a POST is not in it. The messages below print this
    // copy and not the address itself.
    const std::string shown = net::redact_url(url);

    auto u = net::crack_url(url);
    if (!u) {
        ZW_SetError(1110, __FILE__, __LINE__, "URI=%s", shown.c_str());
        return nullptr;
    }
    if (u->scheme != net::Scheme::http && u->scheme != net::Scheme::https) {
        ZW_SetError(1120, __FILE__, __LINE__, "URI=%s", shown.c_str());
        return nullptr;
    }
    static const char* const verbs[] = {"GET", "POST", "HEAD"};
    // This must come before verbs[method] is read, which has entries for 0 to 2.
    if (method < 0 || method > 2) {
        ZW_SetError(1130, __FILE__, __LINE__, "URI=%s [%d]", shown.c_str(), method);
        return nullptr;
    }

    // Declared before the request, which is built on it, so that it is destroyed after the
    // request.
    net::Session session("TFWIRE");
    session.set_timeouts(g_timeout);
    net::HttpRequest::Target target;
    target.secure = u->scheme == net::Scheme::https;
    target.host = u->host;
    target.port = u->port;
    if (user) target.user = user;
    if (password) target.password = password;
    net::HttpRequest request(session, target, verbs[method], u->path);
    request.add_headers("Accept: text/*\r\nUser-Agent: TFWIRE.dll\r\n");
    if (method == 1) request.add_headers("Content-Type: application/x-www-form-urlencoded\r\n");

    net::Error e = request.send(body);
    // Stays true for a failed send if the request may have reached the server. In that case,
    // repeating the call could make the server act twice.
    g_request_left = !e || request.request_may_have_left();
    if (e) {
        ZW_SetError(100000 + e.code, __FILE__, __LINE__, "URI=%s %s", shown.c_str(), e.text.c_str());
        return nullptr;
    }
    int status = request.status();
    // Other success codes count as failures too: 206 is recorded as 10206.
    if (status != 200) {
        ZW_SetError(10000 + status, __FILE__, __LINE__, "URI=%s %s", shown.c_str(),
                    tfwire::status_name(status));
        return nullptr;
    }
    if (auto t = request.last_modified()) g_last_modified = tfwire::to_systemtime(*t);

    // HEAD has no body, but success must differ from null, so the caller gets an empty block and
    // has to free it as well.
    if (method == 2) {
        void* empty = alloc_data(1, 0);
        if (!empty) ZW_SetError(1010, __FILE__, __LINE__, "0");
        return empty;
    }

    const long long announced = request.content_length();
    const bool text = request.header("Content-Type").find("text") != std::string::npos;
    // A text body gets one spare byte for its terminator. It is kept out of size, which counts
    // body bytes alone.
    const int extra = text ? 1 : 0;
    // Leaves room for the spare byte: the largest length let through is 2147483646, and one more
    // still fits an int.
    if (announced > 0x7FFFFFFF - 1) {
        ZW_SetError(1010, __FILE__, __LINE__, "%lld", announced + 1);
        return nullptr;
    }
    // A missing length and a length of 0 both start with 65536 bytes.
    int size = announced > 0 ? static_cast<int>(announced) : kUnknownLength;
    char* data = static_cast<char*>(alloc_data(1, size + extra));
    if (!data) {
        ZW_SetError(1010, __FILE__, __LINE__, "%d", size + extra + 1);
        return nullptr;
    }

    int received = 0;
    char piece[kPiece];
    while (true) {
        net::Error err;
        long n = request.read(piece, sizeof piece, err);
        if (n < 0) {
            release_data(data);
            ZW_SetError(100000 + err.code, __FILE__, __LINE__, "URI=%s %s", shown.c_str(), err.text.c_str());
            return nullptr;
        }
        if (n == 0) break;
        if (received + n > size) {
            // A body longer than announced grows; it is never cut short.
            if (received + n > 0x7FFFFFFF / 2) {
                release_data(data);
                ZW_SetError(1040, __FILE__, __LINE__, "URI=%s size=%d", shown.c_str(), received);
                return nullptr;
            }
            // Doubling keeps the number of copies small. The limit above also protects this line:
            // size is below received + n, which is at most 1073741823, so twice the size still
            // fits an int. A body of unknown length first grows when byte 65537 arrives, from
            // 65536 to 131072.
            int grown = std::max(size * 2, static_cast<int>(received + n));
            char* bigger = static_cast<char*>(realloc_data(data, 1, grown + extra));
            if (!bigger) {
                // The variable data still points to the old block, which has to be freed here.
                release_data(data);
                ZW_SetError(1010, __FILE__, __LINE__, "%d", grown + extra + 1);
                return nullptr;
            }
            // Clears just the bytes gained. Growing a text from 65536 to 131072 clears offsets
            // 65537 to 131072, the last being the spare byte.
            std::memset(bigger + size + extra, 0, grown - size);
            data = bigger;
            size = grown;
        }
        std::memcpy(data + received, piece, n);
        received += static_cast<int>(n);
        // Called once the piece is stored; a result other than 0 drops the whole body and records
        // code 10. The second argument is the present capacity, which equals the full length only
        // when the server announced one.
        if (callback && callback(received, size, "Get location.") != 0) {
            release_data(data);
            ZW_SetError(10, __FILE__, __LINE__, "URI=%s size=%d", shown.c_str(), received);
            return nullptr;
        }
    }
    // A grown body is fitted to what came (the first 65536 bytes stay).
    if (size > kUnknownLength && size > received && announced <= 0) {
        // If shrinking fails, the larger block is still valid and is returned as it is.
        if (char* fitted = static_cast<char*>(realloc_data(data, 1, received + extra))) data = fitted;
        if (extra) data[received] = '\0';
    }
    return data;
}

// The numbers passed by these three wrappers are the indexes of the verbs table above.
void* ZWHTTP_Get(char* url, ZWHTTP_Callback cb, int security, const char* user, const char* password) {
    return ZWHTTP_RequestMethod(0, url, cb, security, user, password);
}
// Cuts the query out of the caller's address, as described at the method it calls.
void* ZWHTTP_Post(char* url, ZWHTTP_Callback cb, int security, const char* user, const char* password) {
    return ZWHTTP_RequestMethod(1, url, cb, security, user, password);
}
void* ZWHTTP_Head(char* url, ZWHTTP_Callback cb, int security, const char* user, const char* password) {
    return ZWHTTP_RequestMethod(2, url, cb, security, user, password);
}

void ZWHTTP_DataFree(void* body) { release_data(body); }

// Affects requests started later. The value is passed on as given; 0 does not select a default
// here.
void ZWHTTP_SetTimeOutValue(int milliseconds) { g_timeout = milliseconds; }

// Also meaningful after a failed request, where it helps to decide whether a repeat is harmless.
int ZWHTTP_RequestLeft() { return g_request_left ? 1 : 0; }

// Gives zeros in all fields when the last request failed before a 200 answer or the answer had no
// such date.
void ZWHTTP_GetLastModified(SYSTEMTIME* time) {
    if (time) *time = g_last_modified;
}
