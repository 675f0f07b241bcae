// The lock between programs on a user's file (win/lock.h).
#include "win/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace win {
namespace {

std::atomic<long long> g_log_wait{log_lock_wait.count()};
std::atomic<long long> g_save_wait{save_lock_wait.count()};

std::atomic<long long>& wait_of(LockUse use) { return use == LockUse::log ? g_log_wait : g_save_wait; }

}  // namespace

std::chrono::milliseconds lock_wait(LockUse use) { return std::chrono::milliseconds(wait_of(use).load()); }

void set_lock_wait(LockUse use, std::chrono::milliseconds wait) { wait_of(use) = std::max<long long>(wait.count(), 0); }

std::filesystem::path lock_file_of(const std::filesystem::path& file) {
    std::filesystem::path p = file;
    p += ".lock";
    return p;
}

FileLock::FileLock(const std::filesystem::path& lock_file, LockUse use) : FileLock(lock_file, lock_wait(use)) {}

FileLock::FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) : path_(lock_file) {
    // The lock file is the suite's own: never through a link, never a FIFO
    // or a device put in its place.
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        error_ = known ? EINVAL : errno;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // flock has no time-out: ask without blocking, in short steps that
    // grow, until the wait is over.
    const auto until = std::chrono::steady_clock::now() + wait;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::held;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            state_ = State::busy;
            error_ = EWOULDBLOCK;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, until - now));
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace win
