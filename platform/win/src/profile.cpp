#include "win/profile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil.h"
#include "win/lock.h"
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

// One write of a file, as write_private_profile_string asks it (a null
// key or value kept as none).
struct Edit {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

Edit edit_of(const char* section, const char* key, const char* value) {
    Edit e{section, std::nullopt, std::nullopt};
    if (key) e.key = key;
    // A value is one line: a line break in it would make new keys or sections.
    if (value) e.value = std::string(value).substr(0, std::string_view(value).find_first_of("\r\n"));
    return e;
}

// The text with the edit made: comments and the order of the other lines
// kept, every line ended CR LF.
std::string edited(std::string_view text, const Edit& e) {
    auto lines = split_lines(text);
    std::vector<std::string> out(lines.begin(), lines.end());
    size_t b = 0, end = 0;
    bool have = find_section(lines, e.section, b, end);
    if (!e.key) {
        if (have) out.erase(out.begin() + static_cast<long>(b), out.begin() + static_cast<long>(end));
    } else {
        size_t found = 0;
        size_t last_key = b;
        for (size_t i = b + 1; have && i < end; ++i) {
            std::string_view k, v;
            if (!key_line(lines[i], k, v)) continue;
            last_key = i;
            if (!found && equal_nocase(k, *e.key)) found = i;
        }
        std::string line = *e.key + "=" + e.value.value_or("");
        if (found) {
            if (e.value) out[found] = line;
            else out.erase(out.begin() + static_cast<long>(found));
        } else if (e.value) {
            if (have) {
                out.insert(out.begin() + static_cast<long>(last_key + 1), line);
            } else {
                out.push_back("[" + e.section + "]");
                out.push_back(line);
            }
        }
    }
    std::string result;
    for (auto& l : out) result += l + "\r\n";
    return result;
}

// The writes this program keeps because another program held their file
// past the wait, by file, in order.
struct Kept {
    std::vector<Edit> edits;
    bool said = false;  // stderr has said so since the file was last written
};
std::mutex g_kept_mu;
std::map<std::filesystem::path, Kept> g_kept;

std::vector<Edit> kept_edits(const std::filesystem::path& path) {
    std::lock_guard hold(g_kept_mu);
    auto it = g_kept.find(path);
    return it == g_kept.end() ? std::vector<Edit>{} : it->second.edits;
}

// The file's text, once: a file the user names (a theory file) may be a
// link. Empty for a file that is missing or cannot be read.
FileRead read_text(const std::filesystem::path& path, std::string& text) {
    ReadRules rules;
    rules.link_allowed = true;
    return read_guarded(path, text, rules);
}

// Under the file's lock: the file read afresh, the kept writes and then
// `more` made on it and the whole written at once. errno-style answer: 0
// written, EWOULDBLOCK another program held the lock past the wait, else
// the failure (the kept writes stay kept).
int write_locked(const std::filesystem::path& path, const std::optional<Edit>& more, std::chrono::milliseconds wait) {
    FileLock lock(lock_file_of(path), wait);
    if (!lock) return lock.error() ? lock.error() : EIO;
    std::string text;
    FileRead got = read_text(path, text);
    if (!got && got.failure != FileRead::Failure::missing) return got.error ? got.error : EINVAL;
    std::string result = text;
    const std::vector<Edit> kept = kept_edits(path);
    for (const Edit& e : kept) result = edited(result, e);
    if (more) result = edited(result, *more);
    // A missing file is made, even by a deletion.
    if (result != text || got.failure == FileRead::Failure::missing) {
        std::error_code ec;
        if (!detail::write_file_atomic(path, result, ec)) return ec.value() ? ec.value() : EIO;
    }
    std::lock_guard hold(g_kept_mu);
    auto it = g_kept.find(path);
    // Writes kept meanwhile by another thread stay for the next write.
    if (it != g_kept.end()) {
        std::vector<Edit>& edits = it->second.edits;
        edits.erase(edits.begin(), edits.begin() + static_cast<long>(std::min(kept.size(), edits.size())));
        if (edits.empty()) g_kept.erase(it);
    }
    return 0;
}

void keep(const std::filesystem::path& path, Edit e) {
    std::lock_guard hold(g_kept_mu);
    Kept& k = g_kept[path];
    k.edits.push_back(std::move(e));
    if (!k.said)
        std::fprintf(stderr, "profile: %s is held by another program: its settings are kept and written later\n",
                     path.c_str());
    k.said = true;
}

}  // namespace

ProfileText::ProfileText(std::string text) : text_(std::move(text)) {}

ProfileText ProfileText::of_file(const char* file) {
    ProfileText t;
    if (!file) return t;
    const auto path = to_fs_path(file);
    read_text(path, t.text_);
    for (const Edit& e : kept_edits(path)) t.text_ = edited(t.text_, e);
    return t;
}

std::size_t ProfileText::get_string(const char* section, const char* key, const char* def, char* buf,
                                    std::size_t size) const {
    auto lines = split_lines(text_);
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

int ProfileText::get_int(const char* section, const char* key, int def) const {
    if (!section || !key) return def;
    char buf[256];
    // A missing key gives the default; detect it by an impossible default.
    static const char missing[] = "\x01";
    get_string(section, key, missing, buf, sizeof buf);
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

bool ProfileText::write_string(const char* section, const char* key, const char* value) {
    if (!section || !names_ok(section, key)) return false;
    text_ = edited(text_, edit_of(section, key, value));
    return true;
}

std::size_t get_private_profile_string(const char* section, const char* key, const char* def, char* buf,
                                       std::size_t size, const char* file) {
    return ProfileText::of_file(file).get_string(section, key, def, buf, size);
}

int get_private_profile_int(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) return def;
    return ProfileText::of_file(file).get_int(section, key, def);
}

ProfileWrite write_private_profile(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !names_ok(section, key)) return ProfileWrite::refused;
    const auto path = to_fs_path(file);
    Edit e = edit_of(section, key, value);
    // While writes of the file are kept, another program has held it past a
    // whole wait: this write asks once, not waiting again.
    const bool holding_on = !kept_edits(path).empty();
    const int r = write_locked(path, e, holding_on ? std::chrono::milliseconds(0) : lock_wait(LockUse::save));
    if (r == 0) return ProfileWrite::written;
    if (r != EWOULDBLOCK) return ProfileWrite::failed;
    keep(path, std::move(e));
    return ProfileWrite::kept;
}

bool write_private_profile_string(const char* section, const char* key, const char* value, const char* file) {
    return write_private_profile(section, key, value, file) == ProfileWrite::written;
}

namespace detail {

std::vector<UnsavedSettings> write_kept_profiles() {
    std::vector<std::filesystem::path> files;
    {
        std::lock_guard hold(g_kept_mu);
        for (const auto& [path, kept] : g_kept) files.push_back(path);
    }
    std::vector<UnsavedSettings> left;
    for (const auto& path : files)
        if (const int r = write_locked(path, std::nullopt, lock_wait(LockUse::save))) left.push_back({path, r});
    return left;
}

}  // namespace detail

}  // namespace win
