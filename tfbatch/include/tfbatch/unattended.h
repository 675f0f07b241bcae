#pragma once
// The unattended run (ours):
//
//   tfbatch --run FILE [--date YYYYMMDD|today] [--out FOLDER] [--pdf FILE]
//
// runs a saved batch without any window, box or question (messages go to
// the error stream, in Japanese as UTF-8; the output folder is said on the
// standard output), writes yyyymmdd.txt (the result dialog's text) and
// yyyymmdd.kmi into FOLDER (default "batch" in the user's folder), the
// newspaper sheets to the PDF, and mails when the options and ENDOFSEND
// say so. No power action follows. docs/batch.md.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tfbatch {

// Exit statuses.
enum : int {
    exit_done = 0,
    exit_usage = 1,          // bad arguments, or a batch file that cannot be read
    exit_another_copy = 2,
    exit_data_folder = 3,    // the data context cannot be opened
    exit_nothing = 4,        // no line to run (a date without races, every theory gone)
    exit_line_failed = 5,
    exit_mail_failed = 6,    // the files were written
    exit_file_failed = 7,    // a file could not be written (none is half written)
};

struct UnattendedArgs {
    std::string file;    // the batch file (a path as given, UTF-8)
    int date = 0;        // yyyymmdd to re-target to; 0 for the lines' own races
    std::string out;     // the folder (UTF-8); empty for the default
    std::string pdf;     // the PDF (UTF-8); empty for none
    // Called once the lines are found, before the first is run (a caller
    // that logs, and the tests, which change the data meanwhile as another
    // program of the suite may).
    std::function<void()> before_run;
};

// Whether the arguments ask for an unattended run.
bool wants_unattended(const std::vector<std::string>& args);
// The arguments (without the program's name); nothing, with the reason in
// error (UTF-8), for anything else. today is yyyymmdd of "--date today".
std::optional<UnattendedArgs> parse_unattended(const std::vector<std::string>& args, int today,
                                               std::string& error);
// CP932, as the program's other texts.
inline constexpr const char* unattended_usage =
    "使い方: tfbatch --run ファイル [--date YYYYMMDD|today] [--out フォルダ] [--pdf ファイル]";

// Runs the batch as the program does, from its own start-up (one copy, the
// registry key, the data folder) on; answers the exit status. Messages go to
// err, the line "出力フォルダ: <folder>" to out (both UTF-8).
int run_unattended(const UnattendedArgs& args, std::ostream& out, std::ostream& err);
// The same from the program's arguments (usage errors give 1).
int run_unattended(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tfbatch
