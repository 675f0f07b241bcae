#pragma once
// Helpers shared by the registry store and the private-profile files.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "win/file.h"
#include "win/registry.h"

namespace win::detail {

// ASCII letters folded to lower case, stepping over CP932 double-byte
// characters whole: their trail bytes include 'A'..'Z' and must not change.
std::string fold_case(std::string_view cp932);
bool equal_nocase(std::string_view a, std::string_view b);

// Position of the first single-byte c in a CP932 text (never a trail byte),
// or npos.
size_t find_char(std::string_view cp932, char c);

// write_file_atomic is declared in win/file.h.

// Reads fd to its end, at most max_bytes: false with EFBIG past them, or
// with cut the first max_bytes.
bool read_fd(int fd, std::string& out, std::size_t max_bytes, bool cut = false);

// Identity of a file's current contents: a replacement by rename changes the
// inode, an in-place change the times or size.
struct FileStamp {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtime_ns = 0, ctime_ns = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const std::filesystem::path& p);

// Writes the ini writes kept because another program held their file
// (profile.cpp); answers the files still unwritten.
std::vector<UnsavedSettings> write_kept_profiles();

}  // namespace win::detail
