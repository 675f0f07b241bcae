/*
 * Splits a URL text into its parts and makes copies of URLs with their secrets taken out.
 * crack_url cuts from the outside in: scheme, then authority and tail, then credentials, host and
 * port within the authority, refusing the whole text at the first part that breaks a rule.
 * redact_url works on the raw text and does not need a URL that crack_url accepts.
 */
#include <algorithm>
#include <cctype>

#include "net/inet.h"

namespace net {
namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// 0 stands for a scheme without a known port; crack_url then answers port 0 unless the URL names
// one.
int default_port(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    return 0;
}

// Looks for the pieces anywhere in the name and in either case, so UserPwd matches, and so does
// shipping, through pin.
bool secret_name(std::string_view name) {
    std::string n = lower(name);
    for (const char* s : {"pass", "pwd", "pin", "secret"})
        if (n.find(s) != std::string::npos) return true;
    return false;
}

}  // namespace

std::optional<Url> crack_url(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Url u;
    u.scheme_text = lower(url.substr(0, colon));
    for (char c : u.scheme_text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    // Another well-formed scheme is not refused: it is known by scheme_text alone, and scheme
    // keeps its initial value.
    if (u.scheme_text == "http") u.scheme = Scheme::http;
    else if (u.scheme_text == "https") u.scheme = Scheme::https;
    else if (u.scheme_text == "ftp") u.scheme = Scheme::ftp;

    std::string_view rest = url.substr(colon + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

    // The last @ divides, so a password may hold an unescaped @; one in the path or query is
    // already cut off with the tail.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        auto c = info.find(':');
        u.user = std::string(info.substr(0, c));
        if (c != std::string_view::npos) u.password = std::string(info.substr(c + 1));
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets stay part of the host: [::1]:8080 gives host [::1] and port 8080.
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) return std::nullopt;
    u.host = std::string(host);
    u.port = default_port(u.scheme_text);
    // An empty port, as in h:, keeps the default. Five digits at most keep stoi within int; 99999
    // gets that far and fails the range check.
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return std::nullopt;
        u.port = std::stoi(std::string(port));
        if (u.port <= 0 || u.port > 65535) return std::nullopt;
    }
    for (char c : u.host)
        if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
    u.path = tail.empty() ? "/" : (tail.front() == '?' ? "/" + std::string(tail) : std::string(tail));
    return u;
}

std::string redact_url(std::string_view url) {
    std::string out(url);
    if (auto colon = out.find("://"); colon != std::string::npos) {
        auto start = colon + 3;
        auto end = out.find_first_of("/?#", start);
        auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
        if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
    }
    auto q = out.find('?');
    if (q == std::string::npos) return out;
    std::string res = out.substr(0, q + 1);
    std::string_view query = std::string_view(out).substr(q + 1);
    while (true) {
        auto amp = query.find('&');
        std::string_view term = query.substr(0, amp);
        auto eq = term.find('=');
        // A term without = is copied whole. A fragment counts as part of the last term, so it is
        // masked along with a secret value.
        if (eq != std::string_view::npos && secret_name(term.substr(0, eq))) {
            res += term.substr(0, eq + 1);
            res += "***";
        } else {
            res += term;
        }
        if (amp == std::string_view::npos) break;
        res += '&';
        query = query.substr(amp + 1);
    }
    return res;
}

}  // namespace net
