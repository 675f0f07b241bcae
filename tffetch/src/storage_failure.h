#pragma once
// A registration that failed for its storage (a read-only database folder, a
// full disk, a database another program holds, a damaged database) is told
// in the user's words: a box naming the folder and what to do, captioned
// with the program's name, and the database's own text as a message line
// and in the log.
#include <functional>
#include <string>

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

}  // namespace tffetch
