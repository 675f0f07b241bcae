// Scratch folders locked by their run, and the removal of those whose run died.
#include "run_folder.h"

#include "tffetch/maintenance.h"
#include "win/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tffetch {

namespace {

std::function<void(const char*)> step_hook;

bool same_file(int fd, const fs::path& p) {
    struct stat a = {};
    struct stat b = {};
    return ::fstat(fd, &a) == 0 && ::lstat(p.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mark a run writes in each folder it makes, the proof a later start
// needs before it removes one: the line below, then the folder's own device
// and inode, so a mark copied or linked into another folder proves nothing.
// A hidden name no archiver pattern of ours ("*.mdb") and no restore's
// leftover ("*.old") matches.
constexpr char mark_name[] = ".tffetch-run";
constexpr std::string_view mark_head = "turfora: a scratch folder of a run of tffetch\n";

std::string mark_text(const struct stat& folder) {
    return std::string(mark_head) + std::to_string(static_cast<unsigned long long>(folder.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(folder.st_ino)) + "\n";
}

// Writes the mark in the folder open as dir; the system's error number, 0
// when it is written.
int write_mark(int dir) {
    struct stat st {};
    if (::fstat(dir, &st) != 0) return errno;
    const std::string text = mark_text(st);
    const int fd = ::openat(dir, mark_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const int error = win::write_all(fd, text) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// Whether the folder open as dir holds the mark a run wrote in it: a regular
// file of ours (not a link, never followed), with the text written for this
// very folder.
bool holds_mark(int dir) {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) return false;
    const std::string want = mark_text(folder);
    struct stat entry {};
    if (::fstatat(dir, mark_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)) return false;
    // O_NONBLOCK: should the entry change into a FIFO meanwhile, it is
    // refused below, not waited on.
    const int fd = ::openat(dir, mark_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                st.st_size == static_cast<off_t>(want.size());
    std::string got(want.size() + 1, '\0');
    std::size_t done = 0;
    while (ours && done < got.size()) {
        const ssize_t n = ::read(fd, got.data() + done, got.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0) break;
        else if (errno != EINTR) ours = false;
    }
    ::close(fd);
    return ours && done == want.size() && got.compare(0, done, want) == 0;
}

// Empties the folder open as dir through its descriptor, never following a
// link (a link inside goes as a link), leaving the entry named keep; whether
// nothing else is left.
bool empty_folder(int dir, const char* keep) {
    const int list_fd = ::dup(dir);
    if (list_fd < 0) return false;
    DIR* list = ::fdopendir(list_fd);
    if (!list) {
        ::close(list_fd);
        return false;
    }
    bool whole = true;
    while (const dirent* e = ::readdir(list)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (keep && std::strcmp(name, keep) == 0) continue;
        if (::unlinkat(dir, name, 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            whole = false;
            continue;
        }
        const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            whole = false;
            continue;
        }
        const bool emptied = empty_folder(sub, nullptr);
        ::close(sub);
        if (!emptied || ::unlinkat(dir, name, AT_REMOVEDIR) != 0) whole = false;
    }
    ::closedir(list);
    return whole;
}

// Removes a folder of a run, held open as dir (the folder checked, whatever
// its name leads to meanwhile): what it holds, then its mark, then the
// folder, so that a removal cut short leaves the proof for the next start.
// Whether the folder is gone.
bool remove_run_folder(int dir, const fs::path& p) {
    if (!empty_folder(dir, mark_name) || ::unlinkat(dir, mark_name, 0) != 0) return false;
    // rmdir takes no link, and only an empty folder: the name still leads
    // to a folder emptied here, or nothing goes.
    return ::rmdir(p.c_str()) == 0;
}

}  // namespace

RunFolder::RunFolder(const fs::path& parent, std::string_view prefix) {
    // A start sweeping the parent may hold a new folder's lock for a moment
    // before its run takes it (it finds no mark and leaves the folder);
    // should the name lead elsewhere once the lock is ours, another is made.
    for (int tries = 0; tries < 8; ++tries) {
        std::string t = (parent / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(t.data())) {
            error_ = errno;
            return;
        }
        int fd = ::open(t.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            continue;
        }
        if (::flock(fd, LOCK_EX) == 0 && same_file(fd, t)) {
            // The folder is ours and locked: the mark makes it known as a
            // run's. Without it the folder would never be removed by a
            // later start, so none is made.
            if (const int e = write_mark(fd); e != 0) {
                error_ = e;
                ::unlinkat(fd, mark_name, 0);
                ::rmdir(t.c_str());
                ::close(fd);
                return;
            }
            path_ = t;
            lock_ = fd;
            return;
        }
        ::close(fd);
    }
}

RunFolder::~RunFolder() {
    if (!path_.empty() && lock_ >= 0) remove_run_folder(lock_, path_);
    if (lock_ >= 0) ::close(lock_);
}

int sweep_run_folders(const fs::path& parent, std::string_view prefix, const std::function<bool(const fs::path&)>& fn) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        // Only names mkdtemp gives: the prefix and six characters.
        const std::string name = p.filename().string();
        if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
        struct stat st {};
        // Only our own folders, never through a link.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock we cannot take is a run that lives; a folder without the
        // mark of a run is the user's (or one a run was killed in before
        // it wrote the mark: it is left, empty, rather than risk one of
        // the user's).
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, p) && holds_mark(fd) && (!fn || fn(p)) &&
            remove_run_folder(fd, p))
            ++removed;
        ::close(fd);
    }
    return removed;
}

FolderLock::FolderLock(const fs::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::take() {
    if (held_ || fd_ < 0) return true;
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

void stop_point(std::string_view step) {
    const char* at = ::getenv("TFFETCH_STOP_AT");
    if (!at) return;
    for (std::string_view steps = at; !steps.empty();) {
        const std::size_t comma = steps.find(',');
        if (steps.substr(0, comma) == step) {
            ::raise(SIGSTOP);
            return;
        }
        if (comma == std::string_view::npos) break;
        steps.remove_prefix(comma + 1);
    }
}

void set_tool_step_hook(std::function<void(const char* step)> hook) { step_hook = std::move(hook); }

void tool_step(const char* step) {
    if (step_hook) step_hook(step);
    stop_point(step);
}

}  // namespace tffetch
