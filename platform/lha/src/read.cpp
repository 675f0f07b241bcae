// Listing and unpacking. liblhasa parses headers (reader.h); the names,
// the safety rules, every write and the decoding of -lh5-/-lh6-/-lh7- are
// ours.
#include <fcntl.h>
#include <lhasa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common.h"
#include "lh5.h"
#include "reader.h"
#include "win/file.h"
#include "win/path.h"
#include "win/text.h"

namespace lha {
namespace {

namespace fs = std::filesystem;
using detail::ArchiveReader;
using detail::Fd;
using detail::failure;
using detail::shown;

// The name as stored in the header's bytes. liblhasa's path and filename
// are already cleaned ("..", a separator inside the name) and split at 0x5C
// bytes that may be CP932 trail bytes; the refusals and the names on disk
// need the stored bytes.
std::optional<std::string> stored_name(const LHAFileHeader* h) {
    const uint8_t* r = h->raw_data;
    const size_t n = h->raw_data_len;
    if (!r || n < 24) return std::nullopt;
    auto get = [&](size_t at, size_t width) {
        size_t v = 0;
        for (size_t i = 0; i < width; ++i) v |= size_t{r[at + i]} << (8 * i);
        return v;
    };
    std::string dir, file;
    // Extended headers: a chain of {size, type, data} with the size of the
    // next one at the end of each.
    auto walk = [&](size_t at, size_t width) {
        if (at + width > n) return false;
        size_t size = get(at, width);
        at += width;
        while (size) {
            if (size < width + 1 || at + size > n) return false;
            std::string data(reinterpret_cast<const char*>(r + at + 1), size - 1 - width);
            if (r[at] == 0x01) file = data;
            if (r[at] == 0x02) dir = data;
            at += size;
            size = get(at - width, width);
        }
        return true;
    };
    switch (r[20]) {
    case 0:
    case 1: {
        size_t len = r[21];
        if (22 + len > n) return std::nullopt;
        file.assign(reinterpret_cast<const char*>(r + 22), len);
        if (r[20] == 1 && !walk(22 + len + 3, 2)) return std::nullopt;
        break;
    }
    case 2:
        if (!walk(24, 2)) return std::nullopt;
        break;
    case 3:
        if (!walk(24, 4)) return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    // 0xFF and '/' never occur inside a CP932 character.
    std::string name = dir;
    if (!name.empty() && name.back() != '\xFF' && name.back() != '/' && !file.empty()) name += '\\';
    name += file;
    for (char& c : name)
        if (c == '\xFF' || c == '/') c = '\\';
    return name;
}

Member to_member(const LHAFileHeader* h) {
    Member m;
    std::string raw;
    if (auto stored = stored_name(h)) {
        raw = *stored;
        if (h->symlink_target) raw = raw.substr(0, raw.find('|'));
    } else {
        if (h->path) raw += h->path;
        if (h->filename) raw += h->filename;
        for (char& c : raw)
            if (c == '/') c = '\\';
    }
    // Drop a trailing separator (a folder's name), never a trail byte 0x5C.
    size_t last = 0;
    for (size_t i = 0; i < raw.size();) {
        size_t len = static_cast<size_t>(win::char_len(raw.data() + i, raw.data() + raw.size()));
        if (!(len == 1 && raw[i] == '\\')) last = i + len;
        i += len;
    }
    if (last > 0) raw.resize(last);
    m.name = raw;
    m.original_size = h->length;
    m.packed_size = h->compressed_length;
    m.method.assign(h->compress_method, strnlen(h->compress_method, 5));
    m.time = static_cast<std::time_t>(h->timestamp);
    m.crc = h->crc;
    m.header_level = h->header_level;
    m.is_link = h->symlink_target != nullptr;
    m.is_folder = !m.is_link && m.method == LHA_COMPRESS_TYPE_DIR;
    return m;
}

// Why the member may not be written, or nothing.
std::optional<std::string> refusal(const LHAFileHeader* h, const Member& m) {
    if (m.is_link) return "is a link";
    const std::string& s = m.name;
    if ((!s.empty() && s[0] == '\\') || (h->path && h->path[0] == '/')) return "has an absolute name";
    if (s.size() >= 2 && s[1] == ':' && win::char_len(s.data(), s.data() + s.size()) == 1) return "names a drive";
    for (const auto& part : detail::split_name(m.name))
        if (part == "..") return "climbs out of the folder";
    return std::nullopt;
}

struct Staged {
    std::string tmp;     // staging file in the folder
    std::string target;  // UTF-8 file name in the folder
    Member member;
};

}  // namespace

Result list(std::string_view archive, std::string_view pattern) {
    fs::path path = win::to_fs_path(archive);
    ArchiveReader a;
    if (!a.open(path)) return failure(Status::cannot_open, "cannot open " + shown(path));
    Result r;
    while (LHAFileHeader* h = a.next(r)) {
        Member m = to_member(h);
        if (match(pattern, m.name)) r.members.push_back(std::move(m));
    }
    if (!r) r.members.clear();
    r.end_mark = r && a.ended_at_mark();
    return r;
}

Result unpack(std::string_view archive, std::string_view folder, std::string_view pattern) {
    std::string p(pattern);
    return unpack(archive, folder, std::span<const std::string>(&p, 1));
}

Result unpack(std::string_view archive, std::string_view folder, std::span<const std::string> patterns) {
    return unpack(archive, folder, patterns, UnpackOptions{});
}

Result unpack(std::string_view archive, std::string_view folder, std::span<const std::string> patterns,
              const UnpackOptions& options) {
    fs::path apath = win::to_fs_path(archive);
    fs::path dpath = win::to_fs_path(folder);
    ArchiveReader a;
    if (!a.open(apath)) return failure(Status::cannot_open, "cannot open " + shown(apath));
    std::error_code ec;
    fs::create_directories(dpath, ec);
    Fd dir(::open(dpath.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!dir) return failure(Status::cannot_open, "cannot open the folder " + shown(dpath));

    std::vector<Staged> staged;
    auto abandon = [&](Result r) {
        for (const auto& s : staged) ::unlinkat(dir.get(), s.tmp.c_str(), 0);
        return r;
    };

    std::vector<bool> used(patterns.size(), false);
    Result err;
    while (LHAFileHeader* h = a.next(err)) {
        Member m = to_member(h);
        bool selected = false;
        for (size_t i = 0; i < patterns.size(); ++i)
            if (match(patterns[i], m.name)) selected = used[i] = true;
        if (!selected || m.is_folder) continue;

        if (auto why = refusal(h, m))
            return abandon(failure(Status::unsafe_member, "member " + m.name + " " + *why + "; nothing unpacked"));
        auto parts = detail::split_name(m.name);
        std::string target = parts.empty() ? std::string() : win::cp932_to_utf8(parts.back());
        // A 0 byte (a damaged level-1 extended header can put one in a
        // name) would cut the name short at the rename.
        if (target.empty() || target == "." || target.size() > 255 || target.find('\0') != std::string::npos)
            return abandon(failure(Status::bad_name, "member name cannot be a file name: " + m.name));
        char method[6] = {};
        std::memcpy(method, h->compress_method, 5);
        if (!lha_decoder_for_name(method))
            return abandon(failure(Status::unsupported, "member " + m.name + " uses the unknown method " + m.method));

        Staged s{detail::staging_name("part"), target, m};
        Fd out(::openat(dir.get(), s.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out) return abandon(failure(Status::write_failed, "cannot write in " + shown(dpath)));
        staged.push_back(s);

        uint16_t crc = 0;
        const detail::OutputSink sink = [&](const uint8_t* data, size_t n) {
            crc = detail::crc16(crc, data, n);
            return detail::write_all(out.get(), data, n);
        };
        switch (a.read(h, sink)) {
        case detail::Decoded::ok:
            if (crc == h->crc) break;
            [[fallthrough]];
        case detail::Decoded::damaged:
            return abandon(failure(Status::bad_archive,
                                   shown(apath) + ": member " + m.name + " is damaged or cut short; nothing unpacked"));
        case detail::Decoded::sink_failed:
            return abandon(failure(Status::write_failed, "cannot write " + m.name + ": " + std::strerror(errno)));
        }
        const struct timespec times[2] = {{static_cast<time_t>(h->timestamp), 0},
                                          {static_cast<time_t>(h->timestamp), 0}};
        ::futimens(out.get(), times);
        if ((options.sync && ::fsync(out.get()) != 0) || ::close(out.release()) != 0)
            return abandon(failure(Status::write_failed, "cannot write " + m.name));
    }
    if (!err) return abandon(err);
    for (size_t i = 0; i < patterns.size(); ++i)
        if (!used[i]) return abandon(failure(Status::no_match, shown(apath) + " holds no member " + patterns[i]));

    // Every member read and checked: look at what the names would replace.
    // rename() replaces a directory entry and never writes through a link,
    // so these checks refuse rather than protect.
    for (const auto& s : staged) {
        struct stat st {};
        if (::fstatat(dir.get(), s.target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const char* why = nullptr;
        if (S_ISLNK(st.st_mode)) why = "would replace a link";
        else if (S_ISDIR(st.st_mode)) why = "would replace a folder";
        else if (st.st_dev == a.stat().st_dev && st.st_ino == a.stat().st_ino) why = "would replace the archive";
        if (why)
            return abandon(failure(Status::unsafe_member, "member " + s.member.name + " " + why + "; nothing unpacked"));
    }
    Result done;
    for (size_t i = 0; i < staged.size(); ++i) {
        if (::renameat(dir.get(), staged[i].tmp.c_str(), dir.get(), staged[i].target.c_str()) != 0) {
            staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
            return abandon(failure(Status::write_failed, "cannot put " + staged.front().member.name + " in place"));
        }
        done.members.push_back(staged[i].member);
    }
    // The names are on the disk only once the folder is: a folder the disk
    // will not sync fails the call (the members are in place, but a power
    // cut could still take their names).
    if (options.sync) {
        if (const int e = win::sync_folder(dir.get()); e != 0) {
            errno = e;
            return failure(Status::write_failed, "cannot sync " + shown(dpath) + ": " + std::strerror(e));
        }
    }
    done.end_mark = a.ended_at_mark();
    return done;
}

}  // namespace lha
