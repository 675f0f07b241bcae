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
// temporary is a new file of the writer's own (never one a link placed at
// its name leads to). The old file's permissions are kept, unless
// keep_mode is false; a new file gets new_mode. False with ec set when any
// step failed (the old file is then untouched).
bool write_file_atomic(const std::filesystem::path& p, std::string_view bytes, std::error_code& ec,
                       unsigned new_mode = 0644, bool keep_mode = true);
// A writer killed mid-write leaves its temporary ".<name>.tmp.<pid>.<n>"
// beside p. Removes those of processes that no longer run (a running one
// may still be writing) and answers how many went. write_file_atomic does
// this before every write; a reader may do it when it opens p.
int remove_stale_temporaries(const std::filesystem::path& p);
// The whole file into out; false (out empty) when it cannot be opened or
// read, a folder in its place included.
bool read_file(const std::filesystem::path& p, std::string& out);
}  // namespace detail

using detail::read_file;
using detail::remove_stale_temporaries;
using detail::write_file_atomic;

}  // namespace win
