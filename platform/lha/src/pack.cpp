// Writing archives: level-2 headers (the name is stored whole and as given,
// so a CP932 trail byte 0x5C is never taken for a separator; exact UTC time;
// a header CRC that readers check) and -lh5- data, or -lh0- where packing
// would not gain.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common.h"
#include "lh5.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"

namespace lha {
namespace {

namespace fs = std::filesystem;
using detail::Fd;
using detail::failure;
using detail::shown;

constexpr char kOsId = 'M';  // names and times as a Windows archiver writes them

struct Source {
    std::string name;             // stored name, CP932
    fs::path path;                // file to read, or
    const std::string* data = nullptr;  // bytes in memory
    std::time_t time = 0;
};

void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void add16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void add32(std::string& s, uint32_t v) {
    add16(s, v & 0xFFFF);
    add16(s, v >> 16);
}

struct HeaderFields {
    const char* method = "-lh5-";
    uint32_t packed = 0;
    uint32_t original = 0;
    uint32_t time = 0;
    uint16_t crc = 0;
};

std::optional<std::string> level2_header(const std::string& name, const HeaderFields& f) {
    auto parts = detail::split_name(name);
    if (parts.empty()) return std::nullopt;
    std::string file = parts.back();
    std::string dir;
    for (size_t i = 0; i + 1 < parts.size(); ++i) dir += parts[i] + '\xFF';
    // Keep a leading separator (an absolute name) as the reader would see it.
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) dir.insert(dir.begin(), '\xFF');

    std::string h;
    add16(h, 0);  // total size, filled below
    h.append(f.method, 5);
    add32(h, f.packed);
    add32(h, f.original);
    add32(h, f.time);
    h.push_back(0x20);
    h.push_back(2);  // header level
    add16(h, f.crc);
    h.push_back(kOsId);
    add16(h, 5);  // first extended header: the common one
    h.push_back(0x00);
    size_t crc_at = h.size();
    add16(h, 0);
    add16(h, static_cast<uint32_t>(3 + file.size()));
    h.push_back(0x01);
    h += file;
    add16(h, dir.empty() ? 0 : static_cast<uint32_t>(3 + dir.size()));
    if (!dir.empty()) {
        h.push_back(0x02);
        h += dir;
        add16(h, 0);
    }
    // A size whose low byte is 0 would read as the end mark: pad.
    if ((h.size() & 0xFF) == 0) h.push_back(0);
    if (h.size() > 0xFFFF) return std::nullopt;
    put16(h, 0, static_cast<uint32_t>(h.size()));
    put16(h, crc_at, detail::crc16(0, h.data(), h.size()));
    return h;
}

// Reads a source in pieces.
class Reader {
public:
    explicit Reader(const Source& s) : s_(s) {
        // Read in pieces, as long as it is; never a FIFO or a device.
        win::ReadRules rules;
        rules.prefix = true;
        rules.link_allowed = true;
        win::FileRead opened;
        if (!s.data) fd_.reset(win::open_guarded(s.path, rules, opened));
    }
    bool ok() const { return s_.data || fd_; }
    // Bytes read, 0 at the end, -1 on error.
    ssize_t read(char* buf, size_t size) {
        if (s_.data) {
            size_t n = std::min(size, s_.data->size() - off_);
            std::memcpy(buf, s_.data->data() + off_, n);
            off_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            ssize_t n = ::read(fd_.get(), buf, size);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

private:
    const Source& s_;
    Fd fd_;
    size_t off_ = 0;
};

struct Writer {
    int fd;
    uint64_t written = 0;
    bool failed = false;
    void put(const void* p, size_t n) {
        if (failed) return;
        if (!detail::write_all(fd, p, n)) failed = true;
        written += n;
    }
};

Result write_member(int fd, const Source& src, const PackOptions& opt, Member& out) {
    off_t header_at = ::lseek(fd, 0, SEEK_CUR);
    HeaderFields f;
    f.time = static_cast<uint32_t>(src.time);
    auto header = level2_header(src.name, f);
    if (!header) return failure(Status::bad_name, "member name cannot be stored: " + src.name);
    Writer w{fd};
    w.put(header->data(), header->size());
    off_t data_at = static_cast<off_t>(header_at + static_cast<off_t>(header->size()));

    std::vector<char> buf(1 << 16);
    auto copy = [&](auto&& consume) -> std::optional<Result> {
        Reader r(src);
        if (!r.ok()) return failure(Status::cannot_open, "cannot read " + shown(src.path));
        uint64_t total = 0;
        uint16_t crc = 0;
        for (;;) {
            ssize_t n = r.read(buf.data(), buf.size());
            if (n < 0) return failure(Status::cannot_open, "cannot read " + shown(src.path));
            if (n == 0) break;
            crc = detail::crc16(crc, buf.data(), static_cast<size_t>(n));
            consume(buf.data(), static_cast<size_t>(n));
            total += static_cast<uint64_t>(n);
            if (total > 0xFFFFFFFFu)
                return failure(Status::bad_name, "file too large for an archive member: " + src.name);
        }
        f.original = static_cast<uint32_t>(total);
        f.crc = crc;
        return std::nullopt;
    };

    {
        detail::Lh5Encoder enc([&](const uint8_t* p, size_t n) { w.put(p, n); });
        if (auto err = copy([&](const char* p, size_t n) { enc.write(p, n); })) return *err;
        enc.finish();
    }
    uint64_t packed = w.written - header->size();
    f.method = "-lh5-";
    if (opt.store_when_larger && packed >= f.original) {
        if (::lseek(fd, data_at, SEEK_SET) < 0 || ::ftruncate(fd, data_at) != 0)
            return failure(Status::write_failed, "cannot rewrite the archive");
        w.written = header->size();
        if (auto err = copy([&](const char* p, size_t n) { w.put(p, n); })) return *err;
        packed = w.written - header->size();
        f.method = "-lh0-";
    }
    if (packed > 0xFFFFFFFFu) return failure(Status::bad_name, "member too large: " + src.name);
    f.packed = static_cast<uint32_t>(packed);
    auto final_header = level2_header(src.name, f);
    if (::pwrite(fd, final_header->data(), final_header->size(), header_at) !=
            static_cast<ssize_t>(final_header->size()) ||
        w.failed || ::lseek(fd, 0, SEEK_END) < 0)
        return failure(Status::write_failed, "cannot write the archive: " + std::string(std::strerror(errno)));

    out = Member{};
    out.name = src.name;
    out.original_size = f.original;
    out.packed_size = f.packed;
    out.method = f.method;
    out.time = src.time;
    out.crc = f.crc;
    out.header_level = 2;
    return {};
}

// Writes the archive through the save-file object (a temporary beside its
// final place, renamed there once whole and on the disk, its folder synced
// after), so that a failure leaves any earlier archive of that name as it
// was.
Result write_archive(const fs::path& archive, const std::vector<Source>& sources, const PackOptions& opt) {
    if (sources.empty()) return failure(Status::no_match, "no file to pack into " + shown(archive));
    win::SaveOptions o;
    o.mode = 0666;
    o.umask = true;  // as any new file of the user's
    win::SaveFile out(archive, o);
    if (!out.ok()) {
        errno = out.error().value();
        return failure(Status::write_failed, "cannot create an archive in " + shown(archive.parent_path()));
    }
    Result done;
    for (const auto& src : sources) {
        Member m;
        Result r = write_member(out.fd(), src, opt, m);
        if (!r) return r;  // the temporary goes with out
        done.members.push_back(std::move(m));
    }
    const char end_mark = 0;
    if (!detail::write_all(out.fd(), &end_mark, 1)) out.fail(win::SaveFile::Step::write, errno);
    if (!out.commit()) {
        errno = out.error().value();
        return failure(Status::write_failed, "cannot write " + shown(archive) + ": " + win::cp932_to_utf8(out.said()));
    }
    return done;
}

std::optional<Source> file_source(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Source s;
    s.path = p;
    s.time = st.st_mtim.tv_sec;
    return s;
}

// The stored form of a file name on disk; empty when it has none.
std::string stored_name(const fs::path& p) {
    std::string utf8 = p.filename().string();
    std::string cp932 = win::utf8_to_cp932(utf8);
    return win::cp932_to_utf8(cp932) == utf8 ? cp932 : std::string();
}

}  // namespace

Result pack(std::string_view archive, std::string_view folder, std::string_view pattern,
            const PackOptions& options) {
    fs::path target = win::to_fs_path(archive);
    fs::path dir = win::to_fs_path(folder);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return failure(Status::cannot_open, "cannot read the folder " + shown(dir));

    std::vector<Source> sources;
    for (const auto& e : it) {
        std::string name = stored_name(e.path());
        // A name without a CP932 form is no file of the system's.
        if (name.empty() || !match(pattern, name) || name.rfind(".lha-", 0) == 0) continue;
        if (fs::equivalent(e.path(), target, ec)) continue;  // the archive being replaced
        auto s = file_source(e.path());
        if (!s) continue;
        s->name = name;
        sources.push_back(std::move(*s));
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
    if (sources.empty())
        return failure(Status::no_match, "no file matching " + std::string(pattern) + " in " + shown(dir));
    return write_archive(target, sources, options);
}

Result pack_files(std::string_view archive, std::span<const std::string> files, const PackOptions& options) {
    std::vector<Source> sources;
    for (const auto& f : files) {
        fs::path p = win::to_fs_path(f);
        auto s = file_source(p);
        if (!s) return failure(Status::cannot_open, "not a file: " + f);
        s->name = stored_name(p);
        if (s->name.empty()) return failure(Status::bad_name, "file name without a CP932 form: " + f);
        sources.push_back(std::move(*s));
    }
    return write_archive(win::to_fs_path(archive), sources, options);
}

Result pack_entries(std::string_view archive, std::span<const Entry> entries, const PackOptions& options) {
    std::vector<Source> sources;
    for (const auto& e : entries) {
        Source s;
        s.name = e.name;
        s.data = &e.data;
        s.time = e.time;
        sources.push_back(std::move(s));
    }
    return write_archive(win::to_fs_path(archive), sources, options);
}

}  // namespace lha
