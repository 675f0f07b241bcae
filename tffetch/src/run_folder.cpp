// Scratch folders locked by their run, and the removal of those whose run died.
#include "run_folder.h"

#include "tffetch/maintenance.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

RunFolder::RunFolder(const fs::path& parent, std::string_view prefix) {
    // A start sweeping the parent may take a new folder's lock before its
    // run does and remove it: the run then waits for that lock, finds the
    // name gone and makes another.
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
            path_ = t;
            lock_ = fd;
            return;
        }
        ::close(fd);
    }
}

RunFolder::~RunFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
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
        // A lock we cannot take is a run that lives.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, p) && (!fn || fn(p))) {
            std::error_code rec;
            fs::remove_all(p, rec);
            if (!rec) ++removed;
        }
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
