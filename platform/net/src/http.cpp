/*
 * Sends an HTTP or HTTPS request through libcurl and lets the caller read the answer piece by
 * piece; get_body wraps this for a whole GET. send makes a new handle and pumps until the response
 * headers are in, after which status, header and read draw on that same transfer. Headers have to
 * be added before send. TLS connections are checked against a store of authorities shared by the
 * process. Redirects are not followed, so a 3xx status reaches the caller.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <mutex>

#include <openssl/ssl.h>

#include "net/inet.h"
#include "transfer.h"
#include "trust.h"

namespace net {
namespace {

// Header names ignore case. The sizes are compared first because std::equal takes b to be as long
// as a, and the casts keep negative chars away from tolower.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Without a colon the whole line is returned, so a status line does not match an ordinary header
// name.
std::string_view header_name(std::string_view line) {
    return line.substr(0, line.find(':'));
}

// libcurl's own bundle and folder of authorities, as a handle starts with.
struct DefaultTrust {
    std::string bundle, folder;
};
// Asks a fresh handle, once per process, and keeps the answer. If no handle can be made, both
// paths stay empty from then on.
const DefaultTrust& default_trust() {
    static DefaultTrust d;
    static std::once_flag once;
    std::call_once(once, [] {
        if (CURL* easy = curl_easy_init()) {
            char* bundle = nullptr;
            char* folder = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
            curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
            d.bundle = bundle ? bundle : "";
            d.folder = folder ? folder : "";
            curl_easy_cleanup(easy);
        }
    });
    return d;
}

// Every handshake checks against the authorities read once for the process
// (trust.cpp), not against a reading of its own.
CURLcode use_trusted_store(CURL*, void* ssl_ctx, void*) {
    const DefaultTrust& d = default_trust();
    // A file given by the program replaces libcurl's bundle, while the default folder is passed
    // along in either case.
    std::string file = ca_file();
    if (file.empty()) file = d.bundle;
    X509_STORE* store = trusted_store(file, d.folder);
    // An error returned from this callback makes libcurl fail the transfer with the same code, so
    // without a store there is no connection.
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // takes our reference
    return CURLE_OK;
}

}  // namespace

HttpRequest::HttpRequest(const Session& session, Target target, std::string verb, std::string object)
    : timeouts_(session), target_(std::move(target)), verb_(std::move(verb)), object_(std::move(object)) {
    global_init();
    // The object follows the port directly in the URL, so it needs its slash: "a.html" becomes
    // "/a.html" and an empty one "/".
    if (object_.empty() || object_.front() != '/') object_.insert(object_.begin(), '/');
}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::has_header(std::string_view name) const {
    return std::any_of(headers_.begin(), headers_.end(),
                       [&](const std::string& h) { return same_name(header_name(h), name); });
}

// Takes lines ending in LF or CRLF and drops those without a colon. The first header of a name
// wins: one already present, even from earlier in the same text, is not replaced or repeated.
void HttpRequest::add_headers(std::string_view lines) {
    while (!lines.empty()) {
        auto eol = lines.find('\n');
        std::string_view line = lines.substr(0, eol);
        lines = eol == std::string_view::npos ? std::string_view{} : lines.substr(eol + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line.find(':') == std::string_view::npos) continue;
        if (!has_header(header_name(line))) headers_.emplace_back(line);
    }
}

Error HttpRequest::send(std::string_view body) {
    // Drops the previous answer first, so a failed send does not leave old headers or status
    // behind.
    transfer_.reset();
    CURL* easy = curl_easy_init();
    if (!easy) return make_error(CURLE_OUT_OF_MEMORY);
    // Here the transfer takes over the easy handle, so no path below cleans it up.
    transfer_ = std::make_unique<Transfer>(easy, true, nullptr, Transfer::Kind::http,
                                           timeouts_.timeout(Timeout::receive));

    std::string host = target_.host;
    std::string url = std::string(target_.secure ? "https://" : "http://") + host + ":" +
                      std::to_string(target_.port) + object_;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy_list());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, timeouts_.agent().c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.timeout(Timeout::connect));
    // Certificates are always checked: chain, dates and host name.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Fills the cached paths now, so the callback need not create a handle in the middle of a
    // handshake.
    default_trust();
    // With the paths cleared libcurl does not load authorities itself; the callback's store
    // supplies them.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &use_trusted_store);
    if (!target_.user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, target_.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, target_.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }

    curl_slist* list = nullptr;
    for (const auto& h : headers_) list = curl_slist_append(list, h.c_str());
    if (verb_ == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (verb_ == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Other verbs are sent as a POST with only the method word changed.
        if (verb_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    if (verb_ != "GET" && verb_ != "HEAD") {
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once;
        // otherwise libcurl would look for a terminating NUL, which a string_view need not have.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
        list = curl_slist_append(list, "Expect:");  // no 100-continue round
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    transfer_->start();
    transfer_->pump([this] { return transfer_->headers_done(); });
    // Once the pump is over the request no longer needs the list; the handle's pointer to it is
    // cleared before it is freed.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    if (!transfer_->headers_done()) {
        Error e = transfer_->error();
        // A transfer that ended without an error but also without headers must not pass for a
        // success.
        if (!e) e = make_error(CURLE_GOT_NOTHING);
        return e;
    }
    return {};
}

bool HttpRequest::request_may_have_left() const {
    // A transfer that ended well sent its request; one never started sent
    // nothing.
    return transfer_ && (transfer_->request_started() || (transfer_->done() && transfer_->result() == CURLE_OK));
}

int HttpRequest::status() const {
    if (!transfer_) return 0;
    long code = 0;
    curl_easy_getinfo(transfer_->easy(), CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
}

// Returns the first match without the blanks around it: "Content-Type:  text/html " gives
// "text/html". A missing header and an empty one look the same.
std::string HttpRequest::header(std::string_view name) const {
    if (!transfer_) return {};
    for (const auto& line : transfer_->header_lines()) {
        if (!same_name(header_name(line), name)) continue;
        std::string_view v = std::string_view(line).substr(line.find(':') + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        return std::string(v);
    }
    return {};
}

// Gives -1 when the header is missing or holds anything but digits, such as "-5" or "12, 12". A
// number too large for the type comes out as its maximum.
long long HttpRequest::content_length() const {
    std::string v = header("Content-Length");
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::strtoll(v.c_str(), nullptr, 10);
}

std::optional<std::time_t> HttpRequest::last_modified() const {
    std::string v = header("Last-Modified");
    if (v.empty()) return std::nullopt;
    time_t t = curl_getdate(v.c_str(), nullptr);
    if (t == -1) return std::nullopt;
    return t;
}

long HttpRequest::read(char* buffer, std::size_t n, Error& err) {
    if (!transfer_) {
        err = make_error(CURLE_FAILED_INIT);
        return -1;
    }
    return transfer_->read(buffer, n, err);
}

// A malformed URL, another scheme or a body over the limit returns nothing and leaves error
// untouched; a failed transfer or a status other than 200 fills it, for example with "HTTP 404".
// content_type is set before the body is read, so it can be filled even when the result is empty.
std::optional<std::string> get_body(std::string_view url, long timeout_ms, std::size_t max_bytes,
                                    std::string* error, std::string* content_type) {
    auto u = crack_url(url);
    if (!u || (u->scheme != Scheme::http && u->scheme != Scheme::https)) return std::nullopt;
    auto failed = [error](const Error& e) {
        if (error) *error = e.text + " [CODE=" + std::to_string(e.code) + "]";
        return std::nullopt;
    };
    Session session("turfora");
    session.set_timeouts(timeout_ms);
    HttpRequest req(session, {u->scheme == Scheme::https, u->host, u->port, {}, {}}, "GET", u->path);
    if (Error e = req.send()) return failed(e);
    if (req.status() != 200) {
        if (error) *error = "HTTP " + std::to_string(req.status());
        return std::nullopt;
    }
    if (content_type) *content_type = req.header("Content-Type");
    std::string body;
    char piece[16384];
    for (;;) {
        Error err;
        const long n = req.read(piece, sizeof piece, err);
        if (n < 0) return failed(err);
        if (n == 0) break;
        body.append(piece, static_cast<std::size_t>(n));
        // Checked after each piece, so at most one piece beyond the limit is held. A body of
        // exactly max_bytes passes; a longer one is dropped whole, not cut.
        if (body.size() > max_bytes) return std::nullopt;
    }
    return body;
}

}  // namespace net
