#pragma once
// What the user-data sources share: whole-file reads that notice a short
// read, the one whole-file replace, code checks for file names and the
// seeding of the user's subfolders from the data folder.
#include <string>
#include <string_view>
#include <vector>

namespace tflogic_detail {

enum class ReadResult { ok, missing, failed };
// The whole file (at most `limit` bytes when limit >= 0) into out; a read
// that stops before the size the file had when opened is a failure. Read as
// the suite reads the user's files (win::open_guarded): a regular file, no
// link in the place of the suite's own (named_by_user: a file the user
// chose, which may be one), never waiting, a whole file at most
// win::ReadRules' bound.
ReadResult read_user_file(const std::string& path, std::string& out, long limit = -1, bool named_by_user = false);
// Replaces the file whole (its folder made first); false when any step
// failed, the old file then left as it was.
bool replace_user_file(const std::string& path, std::string_view bytes);
// True when the first len bytes of code are all digits.
bool is_digit_code(const char* code, int len);
// The user's folder made, and its subfolder `sub` seeded from the data
// folder's on first use: the shared files (and `extra`, a file of the data
// folder copied into the user's folder first) are copied into a folder
// beside it which is renamed into place only when complete. 0, or -1.
int prepare_user_subfolder(const char* sub, const char* extra = nullptr);
// The lines of a text file without their line ends (LF or CR LF); a last
// line without a line end counts, an empty rest after the last one not.
std::vector<std::string> text_lines(const std::string& bytes);

// The user database is the current connection for the guard's life, on
// every way out.
struct UserDb {
    UserDb();
    ~UserDb();
    UserDb(const UserDb&) = delete;
    UserDb& operator=(const UserDb&) = delete;
};
// Runs a changing statement with its texts bound; false when it failed.
bool exec_bound(const std::string& sql, const std::vector<std::string>& texts = {});

// The user's folder inside a data folder (see get_user_folder).
std::string user_folder_of(const char* data);
// The user's folder + name; the data folder given, or the context's.
std::string user_file(const std::string& name, const char* data = nullptr);

}  // namespace tflogic_detail
