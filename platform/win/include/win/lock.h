#pragma once
// The lock between programs on one of the user's files that several
// programs of the suite write (the settings store, ini files, the ticket
// book, the kept votes, the check list, the message log): flock on a lock
// file of its own beside the file, since the file itself is replaced whole
// by every save (and a lock file of the user's alone cannot be held by
// anyone else). The system drops the lock when a holder dies. Every lock
// waits a bounded time: a program that hangs holding one never stops
// another for good. The programs' single-copy locks in the runtime folder
// (win/ipc.h) are the same lock taken without a wait and held as long as
// the copy runs: busy is the answer "another copy runs".
#include <chrono>
#include <filesystem>

namespace win {

// What a lock is taken for, and so how long it waits for another holder:
// a log entry (then dropped), a save (then given up and said, what it was
// to write kept where the caller can keep it). A holder holds a lock for a
// read and a write of a small file, so a longer hold is a program that
// hangs.
enum class LockUse { log, save };
inline constexpr std::chrono::milliseconds log_lock_wait{2000};
inline constexpr std::chrono::milliseconds save_lock_wait{5000};
// The wait in force for the use. Tests shorten it; the constants put it
// back.
std::chrono::milliseconds lock_wait(LockUse use);
void set_lock_wait(LockUse use, std::chrono::milliseconds wait);

// The lock file of a file: its name with ".lock" added, beside it.
std::filesystem::path lock_file_of(const std::filesystem::path& file);

class FileLock {
public:
    enum class State {
        held,    // this object holds the lock
        busy,    // another holder kept it past the wait
        failed,  // the lock file cannot be opened or locked (error())
    };
    // Waits at most `wait` (0: does not wait); busy after that.
    FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);
    // Waits as long as the use's wait in force.
    FileLock(const std::filesystem::path& lock_file, LockUse use);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock file, as given.
    const std::filesystem::path& path() const { return path_; }
    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    bool busy() const { return state_ == State::busy; }
    explicit operator bool() const { return held(); }
    // errno of the open or the lock that failed (EWOULDBLOCK when busy); 0
    // when held.
    int error() const { return error_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    State state_ = State::failed;
    int error_ = 0;
};

}  // namespace win
