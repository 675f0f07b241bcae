/*
 * Matches stored names against wildcard patterns and gives the reading and writing sides their
 * small helpers. Patterns and names are first cut into CP932 characters, because the second byte
 * of a double-byte character can equal a backslash or a letter; matching and name splitting both
 * rely on that cut. The helpers around them report failures through errno, so a failed write must
 * be turned into a Result before another call changes it.
 */
#include "common.h"

#include <atomic>
#include <cerrno>
#include <random>

#include "win/path.h"
#include "win/text.h"

namespace lha {
namespace {

// One character of CP932 text: one or two bytes.
struct Char {
    unsigned char b0 = 0, b1 = 0;
    int len = 1;
};

std::vector<Char> chars(std::string_view s) {
    std::vector<Char> out;
    for (size_t i = 0; i < s.size();) {
        Char c;
        c.len = win::char_len(s.data() + i, s.data() + s.size());
        c.b0 = static_cast<unsigned char>(s[i]);
        if (c.len == 2) c.b1 = static_cast<unsigned char>(s[i + 1]);
        out.push_back(c);
        i += c.len;
    }
    return out;
}

// Only ASCII letters are folded; double-byte characters must agree in both bytes, so a full-width
// letter differs from its other case.
bool same_char(const Char& a, const Char& b) {
    if (a.len != b.len) return false;
    if (a.len == 2) return a.b0 == b.b0 && a.b1 == b.b1;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    return lower(a.b0) == lower(b.b0);
}

bool is_sep(const Char& c) { return c.len == 1 && (c.b0 == '\\' || c.b0 == '/'); }

bool match_chars(const std::vector<Char>& p, const std::vector<Char>& n) {
    // Iterative match with one backtrack point for the last '*'.
    size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi].len == 1 && p[pi].b0 == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && ((p[pi].len == 1 && p[pi].b0 == '?') || same_char(p[pi], n[ni]))) {
            ++pi;
            ++ni;
        } else if (star != std::string::npos) {
            // Let the last '*' take one more character and try again. "*ab" on "aab" matches the
            // first 'a', fails on the second, restarts with mark 1 and then succeeds.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].len == 1 && p[pi].b0 == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool match(std::string_view pattern, std::string_view name) {
    auto p = chars(pattern);
    auto n = chars(name);
    bool pattern_has_sep = false;
    for (const auto& c : p) pattern_has_sep |= is_sep(c);
    if (!pattern_has_sep) {
        size_t last = 0;
        for (size_t i = 0; i < n.size(); ++i)
            if (is_sep(n[i])) last = i + 1;
        // A pattern without a separator sees only what follows the last one; a name that ends in a
        // separator is left empty.
        n.erase(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(last));
    }
    if (match_chars(p, n)) return true;
    // As on Windows, "x*.*" also takes names without an extension.
    bool has_dot = false;
    for (const auto& c : n) has_dot |= (c.len == 1 && c.b0 == '.');
    if (!has_dot && p.size() >= 2 && p[p.size() - 2].len == 1 && p[p.size() - 2].b0 == '.' &&
        p.back().len == 1 && p.back().b0 == '*') {
        // "READ*.*" fails on "README" for want of a dot, so ".*" is taken off and "READ*" is
        // tried.
        p.pop_back();
        p.pop_back();
        return match_chars(p, n);
    }
    return false;
}

namespace detail {

Result failure(Status status, std::string message) {
    Result r;
    // Made right after the call that failed, before anything is cleaned up.
    if (status == Status::write_failed) r.sys_errno = errno;
    r.status = status;
    r.message = std::move(message);
    return r;
}

std::string shown(const std::filesystem::path& p) { return win::from_fs_path(p); }

// There is always a last part to append to, and a separator opens a new one only when that part
// has text: "\a\\b\" gives "a" and "b", and an empty name gives no parts. A leading separator
// therefore leaves no trace in the result.
std::vector<std::string> split_name(std::string_view s) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size();) {
        int n = win::char_len(s.data() + i, s.data() + s.size());
        if (n == 1 && (s[i] == '\\' || s[i] == '/')) {
            if (!parts.back().empty()) parts.emplace_back();
        } else {
            parts.back().append(s.data() + i, static_cast<size_t>(n));
        }
        i += static_cast<size_t>(n);
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

// A write may take only part of the data, so the loop goes on from where it stopped. On false,
// errno still holds the cause for failure().
bool write_all(int fd, const void* data, size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The process id and random seed tell processes apart, the atomic counter tells calls and threads
// within one process apart.
std::string staging_name(std::string_view hint) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return ".lha-" + std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
           std::to_string(counter++) + "-" + std::string(hint) + ".tmp";
}

}  // namespace detail
}  // namespace lha
