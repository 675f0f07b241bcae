#pragma once
// The start-up update check: the versions of the suite's files against the
// update list on the maker's web server. It only tells: nothing is
// downloaded, renamed or run. The list is untrusted: at most 64 KiB, line
// ends trimmed, versions compared number by number; a version that is not
// numbers is never newer, nor is a file that is not installed here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tfdesk {

// The update list's path on the server, and its most bytes.
inline constexpr const char* update_list_path = "/cd-rom/zb6/aupd/update.txt";
inline constexpr std::size_t update_list_max = 64 * 1024;
// What the user is told when a file is newer.
inline constexpr const char* update_text = "最新のファイルが存在します。バージョンアップしてください。";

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
    // nothing.
    int fetch_and_compare(const std::string& url);
    // The same over a list already read.
    int compare(std::string_view list);
    // The entry of the name (case ignored); its index when the offered
    // version is newer (the entry takes it), else -1.
    int mark_newer(std::string_view name, std::string_view version);

    std::vector<Entry> entries;
    int newer_count = 0;
};

// The update list's address: the help server's host and the list's path.
std::string update_list_url();

// The start-up check by the update option (0 and 1: check and tell, 2:
// nothing) unless the updater's window is up: true when the list was asked
// for. A newer file is told in a message box.
bool update_check_at_start(int update_option);

}  // namespace tfdesk
