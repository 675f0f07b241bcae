#pragma once
// The one whole-file replace of the suite: every writer of a user or data
// file goes through it, so a crash or a full disk leaves the old file whole.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

namespace detail {
// A temporary file in the same folder, fsync, rename over the old one, fsync
// of the folder; a crash leaves the old file or the new one, never a mix. The
// old file's permissions are kept; a new file gets new_mode. False with ec
// set when any step failed (the old file is then untouched).
bool write_file_atomic(const std::filesystem::path& p, std::string_view bytes, std::error_code& ec,
                       unsigned new_mode = 0644);
// The whole file into out; false (out empty) when it cannot be opened or
// read, a folder in its place included.
bool read_file(const std::filesystem::path& p, std::string& out);
}  // namespace detail

using detail::read_file;
using detail::write_file_atomic;

}  // namespace win
