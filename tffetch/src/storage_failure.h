#pragma once
// A registration that failed for its storage (a read-only database folder, a
// full disk, a database another program holds, a damaged database) is told
// in the user's words: a box naming the folder and what to do, captioned
// with the program's name, and the database's own text as a message line
// and in the log.
#include <functional>
#include <string>

#include "tffetch/maintenance.h"
#include "zq_storage.h"

namespace tffetch {

// The program's name, the caption of its boxes.
inline constexpr const char* program_caption = "tffetch";

// After a failure: tells a storage failure noted since mark through line
// and box (with the error icon, the warning icon when another program
// holds the database) and answers true; answers false (and tells nothing)
// for any other failure.
bool tell_storage_failure(
    unsigned long long mark, const std::function<void(const std::string&)>& line,
    const std::function<void(const std::string& text, const std::string& caption, unsigned icon)>& box);

// After a run, when a database's log could not be copied into the
// database (e): says that the registered records are kept in it and why,
// naming the folder, through line and box (the error icon), after the
// storage's own words (a line, and the log); false (and nothing said) when
// e is no failure.
bool tell_log_kept(
    const StorageError& e, const std::function<void(const std::string&)>& line,
    const std::function<void(const std::string& text, const std::string& caption, unsigned icon)>& box);

// The icon of a storage failure's box: the warning icon when another
// program holds the database, else the error icon.
unsigned storage_icon(StorageTrouble t);

// A database tool's failure for its storage (backup, restore, arrange, the
// repair, compaction): reason is its line, what the database or the system
// said (e.detail) an indented line after it and in the log, and the box is
// the storage text naming e.where. A failure that is none of the storage's
// (e.trouble none) is said as one the tool could not read or write.
ToolResult storage_result(const std::string& reason, StorageError e);

// A failure of a file the tool writes itself (a folder, a rename, a list):
// what the system's error number tells, naming where.
StorageError file_error(int sys_errno, const std::string& where, const std::string& what);

}  // namespace tffetch
