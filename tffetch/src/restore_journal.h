#pragma once
// The list of a restore that has begun to replace files, in its work
// folder (restore.lst). Written whole (under another name, then renamed)
// before the first file steps aside; removed once every file is in place.
// A start after a run that died finishes what the list names
// (recover_database_folder), but only in the folder it was written for:
//   the archive's path
//   <the work folder's identity> <the database folder's identity>
//   <the restored file's identity> <its old file's identity, or -> <file name>
//   ... a line a file
// An identity is the one a run folder's mark names (entry_identity,
// run_folder.h): the birth time and the kernel's handle of the folder or
// file, such as "b1797554385.551131868-h1.0c000000e3a1f05b", what a power
// cut and a remount keep, and what a copy (cp -a, a home backup put back)
// or another file or folder given the same inode cannot have, even one born
// in the same tick of the clock; "-" where the file system tells none,
// which proves nothing.
#include <filesystem>
#include <string>
#include <vector>

namespace tffetch::dbtools {

inline constexpr const char* journal_name = "restore.lst";

// Writes the list of the files (in the work folder) that replace their
// names in the database folder into, flushed: 0 when it is whole in place,
// else the system's error number of what failed.
int write_journal(const std::filesystem::path& work, const std::filesystem::path& into, const std::string& archive,
                  const std::vector<std::filesystem::path>& files);

}  // namespace tffetch::dbtools
