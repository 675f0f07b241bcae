#include "win/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil.h"
#include "win/path.h"

namespace win {
namespace {

using detail::equal_nocase;
using detail::find_char;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        auto line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

// The name of a section header line, or false.
bool section_name(std::string_view line, std::string_view& name) {
    auto t = trim(line);
    if (t.empty() || t[0] != '[') return false;
    t.remove_prefix(1);
    size_t close = find_char(t, ']');
    name = trim(t.substr(0, close));
    return true;
}

// The key and the raw value of a key line, or false.
bool key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    auto t = trim(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = find_char(t, '=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Lines [begin, end) of the first section of that name: begin is the header.
bool find_section(const std::vector<std::string_view>& lines, std::string_view section,
                  size_t& begin, size_t& end) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!section_name(lines[i], name) || !equal_nocase(name, section)) continue;
        begin = i;
        end = i + 1;
        std::string_view dummy;
        while (end < lines.size() && !section_name(lines[end], dummy)) ++end;
        return true;
    }
    return false;
}

size_t copy_out(std::string_view s, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return n;
}

// A list of NUL-terminated names ending in a second NUL.
size_t copy_list(const std::vector<std::string_view>& names, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (auto n : names) {
        if (pos + n.size() + 1 > size - 1) {
            // Cut as the platform does: the room left, then two NULs.
            size_t room = size - 2 - pos;
            std::memcpy(buf + pos, n.data(), room);
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), n.size());
        pos += n.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    return pos;
}

// A section or key name must read back as itself: a line break would add
// sections or keys of its own, "]" would end the section name early, and a
// key with "=" or starting with "[" or ";" would read as another key, a
// section or a comment.
bool names_ok(const char* section, const char* key) {
    std::string_view sec = section;
    if (sec.find_first_of("\r\n]") != std::string_view::npos) return false;
    if (!key) return true;
    std::string_view k = key;
    if (k.find_first_of("\r\n=") != std::string_view::npos) return false;
    k = trim(k);
    return k.empty() || (k.front() != '[' && k.front() != ';');
}

}  // namespace

std::size_t get_private_profile_string(const char* section, const char* key, const char* def,
                                       char* buf, std::size_t size, const char* file) {
    std::string text;
    // A file the user names (a theory file) may be a link.
    ReadRules rules;
    rules.link_allowed = true;
    if (file) read_guarded(to_fs_path(file), text, rules);
    auto lines = split_lines(text);

    if (!section) {
        std::vector<std::string_view> names;
        for (auto l : lines) {
            std::string_view n;
            if (section_name(l, n)) names.push_back(n);
        }
        return copy_list(names, buf, size);
    }
    size_t b = 0, e = 0;
    bool have = find_section(lines, section, b, e);
    if (!key) {
        std::vector<std::string_view> names;
        for (size_t i = b + 1; have && i < e; ++i) {
            std::string_view k, v;
            if (key_line(lines[i], k, v)) names.push_back(k);
        }
        return copy_list(names, buf, size);
    }
    for (size_t i = b + 1; have && i < e; ++i) {
        std::string_view k, v;
        if (key_line(lines[i], k, v) && equal_nocase(k, key)) return copy_out(unquote(v), buf, size);
    }
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    return copy_out(d, buf, size);
}

int get_private_profile_int(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) return def;
    char buf[256];
    // A missing key gives the default; detect it by an impossible default.
    static const char missing[] = "\x01";
    get_private_profile_string(section, key, missing, buf, sizeof buf, file);
    if (std::strcmp(buf, missing) == 0) return def;
    const char* p = buf;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    unsigned long long n = 0;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else break;
        n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (n > 0xFFFFFFFFull) n &= 0xFFFFFFFFull;  // wraps as a 32-bit number
    }
    auto u = static_cast<std::uint32_t>(n);
    if (neg) u = 0u - u;
    return static_cast<int>(u);
}

bool write_private_profile_string(const char* section, const char* key, const char* value,
                                  const char* file) {
    if (!section || !file || !names_ok(section, key)) return false;
    auto path = to_fs_path(file);

    // Lock the file itself; a writer that replaced it meanwhile made our
    // descriptor stale, so lock again until it is the current file.
    int fd = -1;
    for (;;) {
        // Never waiting on a FIFO or a device in the file's place.
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat a {}, b {};
        if (::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
            a.st_dev == b.st_dev)
            break;
        ::close(fd);
    }
    std::string text;
    if (!detail::read_fd(fd, text, ReadRules{}.max_bytes)) {
        ::close(fd);
        return false;
    }
    auto lines = split_lines(text);
    std::vector<std::string> out(lines.begin(), lines.end());

    // A value is one line: a line break in it would make new keys or sections.
    std::string val;
    if (value) {
        val = value;
        val = val.substr(0, val.find_first_of("\r\n"));
    }
    size_t b = 0, e = 0;
    bool have = find_section(lines, section, b, e);
    if (!key) {
        if (have) out.erase(out.begin() + static_cast<long>(b), out.begin() + static_cast<long>(e));
    } else {
        size_t found = 0;
        size_t last_key = b;
        for (size_t i = b + 1; have && i < e; ++i) {
            std::string_view k, v;
            if (!key_line(lines[i], k, v)) continue;
            last_key = i;
            if (!found && equal_nocase(k, key)) found = i;
        }
        std::string line = std::string(key) + "=" + val;
        if (found) {
            if (value) out[found] = line;
            else out.erase(out.begin() + static_cast<long>(found));
        } else if (value) {
            if (have) {
                out.insert(out.begin() + static_cast<long>(last_key + 1), line);
            } else {
                out.push_back("[" + std::string(section) + "]");
                out.push_back(line);
            }
        }
    }
    std::string result;
    for (auto& l : out) result += l + "\r\n";
    bool ok = true;
    if (result != text) {
        std::error_code ec;
        ok = detail::write_file_atomic(path, result, ec);
    }
    ::close(fd);
    return ok;
}

}  // namespace win
