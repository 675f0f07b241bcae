#pragma once
// The lock between programs on one of the user's files that several
// programs of the suite write (the ticket book, the kept votes, the check
// list): flock on a lock file of its own beside the file, since the file
// itself is replaced whole by every save. The system drops the lock when a
// holder dies.
#include <chrono>
#include <filesystem>

namespace win {

class FileLock {
public:
    enum class State {
        held,    // this object holds the lock
        busy,    // another holder kept it past the wait
        failed,  // the lock file cannot be opened or locked (error())
    };
    // Waits for another holder as long as it holds the lock.
    explicit FileLock(const std::filesystem::path& lock_file);
    // Waits at most `wait` (0: does not wait); busy after that.
    FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    explicit operator bool() const { return held(); }
    // errno of the open or the lock that failed; 0 otherwise.
    int error() const { return error_; }

private:
    void take(const std::filesystem::path& lock_file, const std::chrono::milliseconds* wait);

    int fd_ = -1;
    State state_ = State::failed;
    int error_ = 0;
};

}  // namespace win
