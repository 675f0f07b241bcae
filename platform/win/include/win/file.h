#pragma once
// The whole-file replace of the suite's writers of bytes in memory (a thin
// use of win::SaveFile, win/save_file.h, the one road of a user's file to
// the disk), the folder sync every other step that changes a folder's
// entries takes, and the one guarded reader of the files the suite reads
// from the user's folders.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

namespace detail {
// The bytes saved whole through a SaveFile (win/save_file.h): a temporary
// in the same folder, fsync, rename over the old file, fsync of the folder;
// a crash leaves the old file or the new one, never a mix. The old file's
// permissions are kept, unless keep_mode is false; a new file gets
// new_mode. True only once the file and its folder are synced. False with
// ec set when any step failed: the old file is then untouched, unless only
// the folder's sync failed (the new file is in place, but not known to be
// on the disk).
bool write_file_atomic(const std::filesystem::path& p, std::string_view bytes, std::error_code& ec,
                       unsigned new_mode = 0644, bool keep_mode = true);
// A writer killed mid-write leaves its temporary ".<name>.tmp.<pid>.<n>"
// beside p. Removes those of processes that no longer run (a running one
// may still be writing) and answers how many went. Every SaveFile does
// this before it writes; a reader may do it when it opens p.
int remove_stale_temporaries(const std::filesystem::path& p);
// Writes every byte to fd, again after a signal; false on the first error.
bool write_all(int fd, std::string_view bytes);
}  // namespace detail

// Puts a folder's entries (names renamed in or out, created, removed) on
// the disk: 0, or the system's error number. The suite's one rule for a
// file system that keeps nothing of its folders to sync (its fsync of a
// folder answers EINVAL): the sync counts as done (0), its entries being
// as lasting as that file system makes them.
int sync_folder(const std::filesystem::path& folder);
// The same for a folder held open (any descriptor of it, O_PATH too).
int sync_folder(int folder);

// Renames the file from in the folder from_dir to to in to_dir (either a
// descriptor of its folder, or AT_FDCWD) only when nothing is there: 0, or
// the system's error number (EEXIST when something took the name). On a
// file system without RENAME_NOREPLACE a hard link stands in, which
// refuses a taken name as surely; so it is for files, not folders.
int rename_noreplace(int from_dir, const char* from, int to_dir, const char* to);

using detail::remove_stale_temporaries;
using detail::write_all;
using detail::write_file_atomic;

// The one reader of the files the suite takes from the user's folders (the
// data folder, the databases' folder, the settings, the archives' folders,
// files the user names). Only a regular file is read; it is opened without
// waiting (a FIFO or a device in its place would hold the program for
// ever, or read for ever) and read up to a bound; where the file is the
// suite's own a link in its place is refused too. The failure is told.
struct ReadRules {
    // A longer file is refused (too_large), or with prefix its first
    // max_bytes bytes are read.
    std::size_t max_bytes = std::size_t{64} << 20;
    bool prefix = false;
    // A file the user names may be a link; one the suite made never is.
    bool link_allowed = false;
};

struct FileRead {
    enum class Failure { none, missing, link, not_a_file, too_large, unreadable };
    Failure failure = Failure::none;
    int error = 0;               // the system's error of a failed open or read
    std::size_t max_bytes = 0;   // the bound a too large file passed
    explicit operator bool() const { return failure == Failure::none; }
    // Why the file was not read, in the user's words (CP932), naming it;
    // empty when it was.
    std::string said(const std::filesystem::path& p) const;
};

// Opens p for reading by the rules (the size is checked here, the reader
// keeps to it); the descriptor reads without waiting (a regular file's
// reads never wait), or -1 with why in got.
int open_guarded(const std::filesystem::path& p, const ReadRules& rules, FileRead& got);

// The whole file (or its first max_bytes with prefix) into out; out is
// empty when the file was not read.
FileRead read_guarded(const std::filesystem::path& p, std::string& out, const ReadRules& rules = {});

// read_guarded with the rules of the suite's own files, answering whether
// it was read.
inline bool read_file(const std::filesystem::path& p, std::string& out) { return bool(read_guarded(p, out)); }

}  // namespace win
