#pragma once
// The start-up update check: the versions of the suite's files against the
// update list on the maker's web server. It only tells: nothing is
// downloaded, renamed or run. The list is untrusted: at most 64 KiB, line
// ends trimmed, versions compared number by number; a version that is not
// numbers is never newer, nor is a file that is not installed here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QuietServerJob;

namespace tfdesk {

// The update list's path on the server, and its most bytes.
inline constexpr const char* update_list_path = "/cd-rom/zb6/aupd/update.txt";
inline constexpr std::size_t update_list_max = 64 * 1024;
// What the user is told when a file is newer; the first text of the
// version dialog's wait for the list; its words when the list could not be
// read (the client's follow on a line of their own).
inline constexpr const char* update_text = "最新のファイルが存在します。バージョンアップしてください。";
inline constexpr const char* update_waiting = "最新のファイルを確認しています";
inline constexpr const char* update_failed = "最新のファイルを確認できませんでした。";

// A version text "%d,%02d,%d,%04d" as numbers: one to eight groups of one
// to nine digits separated by commas (blanks around a group allowed);
// nullopt for anything else.
std::optional<std::vector<long>> parse_version(std::string_view text);
// Whether the offered version is newer than the installed one: both must
// parse; then number by number, a missing number counting as 0.
bool version_newer(std::string_view installed, std::string_view offered);

// The file of the program folder a listed name stands for: "x.exe" the
// program x, "x.dll" the library libx.so; empty for names that never count
// here (tfpress.exe, zqatup.exe, dirpick.dll, pixlib.dll) and any other.
std::string local_file_for(std::string_view listed);

class CUpdateCheck {
public:
    struct Entry {
        std::string name;     // as the list names it ("tfdesk.exe")
        std::string version;  // the installed version, or the error text
        bool newer = false;
    };

    // The 21 names of the suite in the system's order.
    static const std::vector<std::string>& suite_file_list();

    // The installed versions of the suite's files in the program folder.
    void read_local_versions();
    // Reads the list and marks what is newer; the newer count. A failed
    // fetch, another status than 200 or a body over the limit changes
    // nothing: listed stays false, failure holds why (the network's words
    // with their code, "... [CODE=12002]", or "HTTP 404"; "" for a list
    // over the limit). Touches no window and no client's shared state: it
    // runs off the window's thread, and its network waits end at the
    // thread's stop.
    int fetch_and_compare(const std::string& url);
    // The same over a list already read.
    int compare(std::string_view list);
    // The entry of the name (case ignored); its index when the offered
    // version is newer (the entry takes it), else -1.
    int mark_newer(std::string_view name, std::string_view version);

    std::vector<Entry> entries;
    int newer_count = 0;
    bool listed = false;  // the last fetch read the list
    std::string failure;
};

// The update list's address: the help server's host and the list's path.
std::string update_list_url();
// The time-outs of the list's request, in milliseconds (10000).
void set_update_list_timeout(int ms);
int update_list_timeout();

// The start-up check by the update option (0 and 1: check and tell, 2:
// nothing) unless the updater's window is up. The list is asked on a
// thread of its own while the windows take input (a QuietServerJob, in the
// program's turn of server conversations, no progress window); a newer
// file is told in a box once the loop is at rest; a list that could not be
// read says nothing. Null when nothing is asked; the job's end stops an
// ask still under way.
std::unique_ptr<QuietServerJob> update_check_at_start(int update_option);

}  // namespace tfdesk
