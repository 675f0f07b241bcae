#pragma once
// The list of a restore that has begun to replace files, in its work
// folder (restore.lst): the archive's path, then the file names, a line
// each. Written whole (under another name, then renamed) before the first
// file steps aside; removed once every file is in place. A start after a
// run that died finishes what the list names (recover_database_folder).
#include <filesystem>
#include <string>
#include <vector>

namespace tffetch::dbtools {

inline constexpr const char* journal_name = "restore.lst";

// Writes the list, flushed: 0 when it is whole in place, else the system's
// error number of what failed.
int write_journal(const std::filesystem::path& work, const std::string& archive,
                   const std::vector<std::filesystem::path>& files);

}  // namespace tffetch::dbtools
