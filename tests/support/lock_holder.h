#pragma once
// Another process holding a lock file (flock, as the suite's programs lock
// the files they share) until the test lets it go: a real second holder,
// and no timing in the test.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>

#include "win/lock.h"

namespace testsupport {

// The suite's lock waits shortened while the object lives (a case waits
// for a holder that never lets go; what it checks is that the call
// returns, not how long it took).
class ShortLockWaits {
public:
    explicit ShortLockWaits(std::chrono::milliseconds wait = std::chrono::milliseconds(100)) {
        win::set_lock_wait(win::LockUse::log, wait);
        win::set_lock_wait(win::LockUse::save, wait);
    }
    ~ShortLockWaits() {
        win::set_lock_wait(win::LockUse::log, win::log_lock_wait);
        win::set_lock_wait(win::LockUse::save, win::save_lock_wait);
    }
    ShortLockWaits(const ShortLockWaits&) = delete;
    ShortLockWaits& operator=(const ShortLockWaits&) = delete;
};

class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& lock_file) {
        const std::string name = lock_file.string();
        int up[2], down[2];
        if (::pipe2(up, O_CLOEXEC) != 0) return;
        if (::pipe2(down, O_CLOEXEC) != 0) {
            ::close(up[0]);
            ::close(up[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls a forked child of a threaded process may make.
            ::close(up[0]);
            ::close(down[1]);
            // Nothing else of the parent's stays open here: another holder's
            // pipe would keep that holder from hearing its release, and a
            // locked descriptor would keep the parent's lock after it let go.
            const unsigned lo = static_cast<unsigned>(std::min(up[1], down[0]));
            const unsigned hi = static_cast<unsigned>(std::max(up[1], down[0]));
            if (lo > 3) ::close_range(3, lo - 1, 0);
            if (hi > lo + 1) ::close_range(lo + 1, hi - 1, 0);
            ::close_range(hi + 1, ~0U, 0);
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char word = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'h' : 'x';
            if (::write(up[1], &word, 1) != 1) ::_exit(1);
            char c;
            while (::read(down[0], &c, 1) > 0) {
            }
            ::_exit(0);  // the lock goes with the process
        }
        ::close(up[1]);
        ::close(down[0]);
        if (pid_ < 0) {
            ::close(up[0]);
            ::close(down[1]);
            return;
        }
        char word = 0;
        held_ = ::read(up[0], &word, 1) == 1 && word == 'h';
        ::close(up[0]);
        release_ = down[1];
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // The other process holds the lock (answered once it does).
    bool held() const { return held_; }
    // Lets it go: the process ends, and the lock with it.
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// What f answered while the holders held their locks, or nothing when it
// still waited for them after a minute: they then let go, so that f ends
// and the test can fail instead of hanging.
template <class T>
std::optional<T> while_held(const std::function<T()>& f, std::initializer_list<LockHolder*> holders) {
    auto answer = std::async(std::launch::async, f);
    if (answer.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return answer.get();
    for (LockHolder* h : holders) h->release();
    answer.wait();
    return std::nullopt;
}

}  // namespace testsupport
