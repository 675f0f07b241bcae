#pragma once
// Files and folders held by their descriptors, so that what is checked is
// what gets changed: a link or another entry laid at a name meanwhile
// cannot send the change elsewhere.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace win {

// A descriptor owned: closed when the holder goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes it now: whether the system took the close (a write's last
    // failure may only show here).
    bool close();

private:
    int fd_ = -1;
};

// Whether two looks at files saw the same entry (device and inode).
bool same_entry(const struct stat& a, const struct stat& b);
// Whether the path names, itself and not a link's target, the file held.
bool same_entry(int fd, const std::filesystem::path& p);

// The folder at p held open; flags added to O_DIRECTORY | O_CLOEXEC
// (O_RDONLY when none: O_PATH, O_NOFOLLOW as the caller needs).
UniqueFd open_folder(const std::filesystem::path& p, int flags = 0);

// name opened in the folder held as dir, never through a link at name
// (O_NOFOLLOW | O_CLOEXEC are added); mode for a file it makes.
UniqueFd open_at(int dir, const char* name, int flags, mode_t mode = 0);

// Every name of the folder held as dir but "." and "..", with its type as
// the listing gives it (DT_UNKNOWN when it does not); read through a
// descriptor of its own, so that dir itself is left as it was. fn answers
// whether to go on. False when the folder could not be listed whole.
bool for_each_entry(int dir, const std::function<bool(const char* name, unsigned char type)>& fn);

}  // namespace win
