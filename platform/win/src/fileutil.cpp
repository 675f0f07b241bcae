/*
 * Reads whole files or prefixes within a size limit, syncs folders, removes temporaries left by
 * ended processes, and compares double-byte text without regard to ASCII case. A guarded read
 * opens the file, checks the open descriptor and only then reads it, with the outcome kept in a
 * FileRead that can word it for the user. Failures travel through errno between the low-level
 * steps, so it has to be picked up before another system call. Raw descriptors are closed by the
 * function that opened them, except the one open_guarded hands to its caller.
 */
#include "fileutil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "win/descriptor.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"

namespace win::detail {

// Only characters of length 1 are folded: the bytes 83 41 41 become 83 41 61, the first 41 being a
// trail byte. The loop needs char_len to answer at least 1 to move on.
std::string fold_case(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        int n = char_len(out.data() + i, out.data() + out.size());
        if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += n;
    }
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so differing sizes settle the answer before two copies are made.
    return a.size() == b.size() && fold_case(a) == fold_case(b);
}

size_t find_char(std::string_view s, char c) {
    for (size_t i = 0; i < s.size();) {
        int n = char_len(s.data() + i, s.data() + s.size());
        if (n == 1 && s[i] == c) return i;
        i += n;
    }
    return std::string_view::npos;
}

// Reads from the descriptor's current position. On failure out is empty and errno holds the
// reason, so a caller never sees half a file.
bool read_fd(int fd, std::string& out, std::size_t max_bytes, bool cut) {
    out.clear();
    char buf[65536];
    for (;;) {
        // One byte past the bound tells a file that is longer.
        const std::size_t room = max_bytes - out.size() + (cut ? 0 : 1);
        if (room == 0) return true;
        ssize_t r = ::read(fd, buf, std::min(sizeof buf, room));
        if (r < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        if (r == 0) return true;
        out.append(buf, static_cast<size_t>(r));
        if (out.size() > max_bytes) {
            out.clear();
            errno = EFBIG;
            return false;
        }
    }
}

}  // namespace win::detail

namespace win {

std::string FileRead::said(const std::filesystem::path& p) const {
    const std::string name = from_fs_path(p);
    switch (failure) {
        case Failure::none: return {};
        case Failure::missing: return name + " がありません。";
        case Failure::link: return name + " はリンクなので読みません。";
        case Failure::not_a_file: return name + " は通常のファイルではないので読みません。";
        case Failure::too_large:
            return name + " は大きすぎるので読みません（" + std::to_string(max_bytes) + " バイトまで）。";
        case Failure::unreadable: break;
    }
    // Reached only for unreadable, the one failure whose text needs the system's error.
    return name + " を読めません（" + std::strerror(error) + "）。";
}

// Answers a descriptor the caller must close, or -1 with the reason in got, whose earlier content
// is discarded.
int open_guarded(const std::filesystem::path& p, const ReadRules& rules, FileRead& got) {
    got = FileRead{};
    got.max_bytes = rules.max_bytes;
    // O_NONBLOCK: the open of a FIFO waits for a writer, that of some devices
    // for the device. O_NOCTTY: a terminal never becomes ours.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // This refuses a link only as the last part of the path; links among the folders above are
    // still followed.
    if (!rules.link_allowed) flags |= O_NOFOLLOW;
    const int fd = ::open(p.c_str(), flags);
    if (fd < 0) {
        got.error = errno;
        // ENOTDIR means a part above is no folder, so nothing can exist at p. ELOOP with links
        // allowed comes from a chain that cannot be resolved, hence unreadable rather than link.
        got.failure = errno == ENOENT || errno == ENOTDIR ? FileRead::Failure::missing
                      : errno == ELOOP && !rules.link_allowed ? FileRead::Failure::link
                      : errno == ENXIO || errno == ENODEV ? FileRead::Failure::not_a_file
                                                            : FileRead::Failure::unreadable;
        return -1;
    }
    struct stat st {};
    // The descriptor is examined, not the path, so the file checked is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        got.error = errno;
        got.failure = FileRead::Failure::unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        got.failure = FileRead::Failure::not_a_file;
    } else if (!rules.prefix && static_cast<unsigned long long>(st.st_size) > rules.max_bytes) {
        got.failure = FileRead::Failure::too_large;
    }
    if (got) return fd;
    ::close(fd);
    return -1;
}

FileRead read_guarded(const std::filesystem::path& p, std::string& out, const ReadRules& rules) {
    out.clear();
    FileRead got;
    const int fd = open_guarded(p, rules, got);
    if (fd < 0) return got;
    // With the size checked at the open, the bound still stops a file that
    // grew past it meanwhile.
    const bool ok = detail::read_fd(fd, out, rules.max_bytes, rules.prefix);
    if (!ok) {
        // errno is taken before the close below, which could overwrite it.
        got.error = errno;
        got.failure = errno == EFBIG ? FileRead::Failure::too_large : FileRead::Failure::unreadable;
    }
    ::close(fd);
    return got;
}

int sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = detail::sync_folder_at(fd);
    ::close(fd);
    return e;
}

int sync_folder(int folder) {
    // A descriptor of its own that can be synced (the caller's may be
    // O_PATH).
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = detail::sync_folder_at(fd);
    ::close(fd);
    return e;
}

}  // namespace win

namespace win::detail {

// A write may take fewer bytes than asked, so the rest is offered again. False can leave a part
// already written; empty input succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

namespace {

bool all_digits(std::string_view s) {
    // Ten digits at most keep the sum in process_gone far from overflow; whether the number fits a
    // pid is checked there.
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// True only when no process of that id runs: one we may not signal still
// runs.
bool process_gone(std::string_view digits) {
    unsigned long long v = 0;
    for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
    // kill with 0 would address our own process group, and a value too large for pid_t could turn
    // negative in the cast. Both answer false, which keeps the file.
    if (v == 0 || v > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(v), 0) != 0 && errno == ESRCH;
}

}  // namespace

int sync_folder_at(int folder) {
    if (::fsync(folder) == 0) return 0;
    // A file system that keeps nothing of its folders to sync: its entries
    // are as lasting as it makes them, and nothing more can be done there.
    return errno == EINVAL ? 0 : errno;
}

// For the name a.ini, .a.ini.tmp.1234.5 is removed once process 1234 is gone, while
// .a.ini.tmp.1234.x stays. Answers how many were removed.
int remove_stale_temporaries_at(int dir, const std::string& name) {
    const std::string prefix = "." + name + ".tmp.";
    int removed = 0;
    // Each path of the callback returns true, so one entry that is skipped or cannot be removed
    // does not end the listing.
    for_each_entry(dir, [&](const char* entry, unsigned char) {
        const std::string_view n(entry);
        if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) return true;
        // <pid>.<n>, both decimal, as the writer names them.
        const std::string_view rest = n.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !all_digits(rest.substr(0, dot)) || !all_digits(rest.substr(dot + 1)))
            return true;
        struct stat st {};
        // A link bearing such a name is seen as a link and left alone.
        if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return true;
        if (process_gone(rest.substr(0, dot)) && ::unlinkat(dir, entry, 0) == 0) ++removed;
        return true;
    });
    return removed;
}

int remove_stale_temporaries(const std::filesystem::path& p) {
    auto dir = p.parent_path();
    // A bare file name has no parent path; its folder is the current one.
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int removed = remove_stale_temporaries_at(fd, p.filename().string());
    ::close(fd);
    return removed;
}

bool write_file_atomic(const std::filesystem::path& p, std::string_view bytes, std::error_code& ec,
                       unsigned new_mode, bool keep_mode) {
    SaveFile::Options o;
    o.mode = new_mode;
    o.keep_mode = keep_mode;
    return save_file(p, bytes, ec, o);
}

// Follows links, so the stamp is that of the target. Any failure of stat gives the default stamp,
// and two such stamps compare equal.
FileStamp stamp_of(const std::filesystem::path& p) {
    FileStamp s;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    // The seconds are widened before multiplying: 5 s and 20 ns give 5000000020, beyond 32 bits.
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

}  // namespace win::detail
