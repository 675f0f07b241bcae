#pragma once
// Helpers shared by the reading and the writing side.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lha/archive.h"

namespace lha::detail {

// A failed call's result; write_failed keeps the system's error number
// (errno as it stands), so it is made before anything is cleaned up.
Result failure(Status status, std::string message);

// A path as the system shows it (CP932), for messages.
std::string shown(const std::filesystem::path& p);

// A stored name split at its separators ('\' outside double-byte characters,
// '/'), empty components dropped.
std::vector<std::string> split_name(std::string_view cp932);

bool write_all(int fd, const void* data, size_t size);

// Closes the descriptor it holds.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A name for a staging file that no archive member or user file will have.
std::string staging_name(std::string_view hint);

}  // namespace lha::detail
