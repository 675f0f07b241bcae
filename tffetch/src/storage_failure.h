#pragma once
// Failures of the storage (a read-only database folder, a full disk, a
// database another program holds, a damaged database) told in the user's
// words: a box naming the file or folder and what to do, captioned with the
// program's name, and what the database or the system said as a message
// line and in the log. Used by the registration run (register_archive.cpp
// and registration_run.cpp: tell_storage_failure; registration_run.cpp
// also tell_log_kept and, at its end, tell_setting_unwritten) and by every
// database tool (backup.cpp, restore.cpp, arrange.cpp, and maintenance.cpp's
// repair and compaction), which build their failure with storage_result and
// tell it with tell_tool_failure, the one way a tool's box is shown.
#include <functional>
#include <string>

#include "tffetch/maintenance.h"
#include "zq_storage.h"

namespace ui {
class Window;
}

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

// After a setting of the program (section\entry) could not be written
// with its value (win::write_profile_string answered false): unless the
// program keeps it to write later (another program held the settings, and
// its reads see the value), a line through line naming the setting, the
// settings file and why (the system's words), as the run's other lines.
void tell_setting_unwritten(const char* section, const char* entry, const std::string& value,
                            const std::function<void(const std::string&)>& line);

// The icon of a storage failure's box: the warning icon when another
// program holds the database, else the error icon.
unsigned storage_icon(StorageTrouble t);

// A database tool's failure for its storage (backup, restore, arrange, the
// repair, compaction): reason is its line (none when empty), what the
// database or the system said (e.detail) an indented line after it and in
// the log, and the box is the storage text naming e.where, after box_first
// and a line break when the tool puts its own words first, with the
// storage's icon. A failure that is none of the storage's (e.trouble none)
// is said as one the tool could not read or write.
ToolResult storage_result(const std::string& reason, StorageError e, const std::string& box_first = {});

// How every database tool tells how it failed: the result's lines, a
// message line each through line (a row of the message window holds one
// line), then the tool's own last line (none when null), then the result's
// box, when it has one, over owner with its icon, captioned with the
// program's name.
void tell_tool_failure(const ToolResult& r, const char* last, const std::function<void(const std::string&)>& line,
                       ui::Window* owner);

// A failure of a file the tool writes itself (a folder, a rename, a list):
// what the system's error number tells, naming where.
StorageError file_error(int sys_errno, const std::string& where, const std::string& what);

}  // namespace tffetch
