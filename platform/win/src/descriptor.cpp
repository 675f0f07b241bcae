// Files and folders held by their descriptors.
#include "win/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {

// Handing in the descriptor already held keeps it open; any other value closes the old one first,
// and a negative one leaves nothing held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

// False also when nothing was held, so true means a descriptor was really closed and the system
// reported no error.
bool UniqueFd::close() {
    const int fd = release();
    return fd >= 0 && ::close(fd) == 0;
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// lstat looks at the entry itself: a link at p that leads to the held file does not match. A
// failure of either call counts as different.
bool same_entry(int fd, const std::filesystem::path& p) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::lstat(p.c_str(), &b) == 0 && same_entry(a, b);
}

UniqueFd open_folder(const std::filesystem::path& p, int flags) {
    return UniqueFd(::open(p.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd open_at(int dir, const char* name, int flags, mode_t mode) {
    return UniqueFd(::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

// True only when the listing reached its end; fn stopping early answers false, as a failed open or
// read does.
bool for_each_entry(int dir, const std::function<bool(const char* name, unsigned char type)>& fn) {
    // "." reopened: a listing of its own (a held O_PATH folder cannot be
    // read, and readdir moves the offset a dup shares).
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* list = ::fdopendir(fd);
    // On success list owns fd and closedir closes it, so only this branch may close it directly.
    if (!list) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    for (;;) {
        // readdir gives null both at the end and on an error, and fn may have left errno set;
        // clearing it each round lets zero mean the end.
        errno = 0;
        const dirent* e = ::readdir(list);
        if (!e) {
            whole = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!fn(e->d_name, e->d_type)) break;
    }
    ::closedir(list);
    return whole;
}

}  // namespace win
