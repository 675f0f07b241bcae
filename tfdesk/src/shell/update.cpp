// The start-up update check: installed versions against the update list.
#include "tfdesk/shell/update.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "tfdesk/shell/outside.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/server_wait.h"
#include "net/inet.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"

namespace tfdesk {

namespace {

// A line longer than this is no entry of the list.
constexpr std::size_t max_line = 1024;

// Works byte by byte and returns a copy. It serves for plain ASCII file names, which is all that
// the lookups here compare.
std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower on a negative char is undefined, and a byte above
    // 0x7F is negative where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the caller's text, so it lives no longer than that text does.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Only the back loses line ends: compare cuts lines at the newline, so a list with CR LF ends
    // leaves a CR behind the last piece.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Reads groups of digits parted by commas: "1, 2,30" gives {1, 2, 30}. An empty text, an empty
// group (as in "1,,2" or after a closing comma), any other character or a ninth group gives
// nullopt, never a partial result.
std::optional<std::vector<long>> parse_version(std::string_view text) {
    std::vector<long> out;
    std::size_t at = 0;
    while (true) {
        std::size_t comma = text.find(',', at);
        std::string_view group = trim(text.substr(at, comma == std::string_view::npos ? text.npos : comma - at));
        // Nine digits at most keep the value at 999999999 or less, which fits a 32-bit long.
        if (group.empty() || group.size() > 9) return std::nullopt;
        long v = 0;
        for (char c : group) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        out.push_back(v);
        if (out.size() > 8) return std::nullopt;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return out;
}

// Compares group by group as numbers, so "1,10" is newer than "1,9". If either text is no version
// the answer is false, which is how the "-" of a file that is not installed keeps it from being
// marked.
bool version_newer(std::string_view installed, std::string_view offered) {
    auto have = parse_version(installed), offer = parse_version(offered);
    if (!have || !offer) return false;
    std::size_t n = std::max(have->size(), offer->size());
    // The shorter version is filled with zeros, since a vector that is a prefix of another
    // compares as less: without this "1,2,0" would count as newer than "1,2".
    have->resize(n, 0);
    offer->resize(n, 0);
    return *offer > *have;
}

// Turns a listed name into the file name used here: "tfdesk.exe" becomes "tfdesk" and "tfcore.dll"
// becomes "libtfcore.so". An empty result means the name takes no part in the check, and both
// read_local_versions and mark_newer rely on that.
std::string local_file_for(std::string_view listed) {
    static const char* const never[] = {"tfpress.exe", "zqatup.exe", "dirpick.dll", "pixlib.dll"};
    std::string name = lower(listed);
    for (const char* n : never)
        if (name == n) return {};
    // Only plain names: a listed name never reaches outside the folder.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name[0] == '.') return {};
    auto ends = [&](const char* ext) {
        std::size_t k = std::strlen(ext);
        return name.size() > k && name.compare(name.size() - k, k, ext) == 0;
    };
    if (ends(".exe")) return name.substr(0, name.size() - 4);
    if (ends(".dll")) return "lib" + name.substr(0, name.size() - 4) + ".so";
    return {};
}

const std::vector<std::string>& CUpdateCheck::suite_file_list() {
    static const std::vector<std::string> names = {
        "tfdesk.exe",  "tffetch.exe",  "tftheory.exe", "tfpress.exe",  "tfbatch.exe",  "today.exe",
        "zqatup.exe",  "dbpack.exe",   "tflogic.dll",  "tfcore.dll",   "tfstore.dll",  "tfsheet.dll",
        "tfbuild.dll", "tfprefs.dll",  "tfmatrix.dll", "tfcanvas.dll", "dirpick.dll",  "pixlib.dll",
        "tfwager.dll", "tfwire.dll",   "tfbase.dll"};
    return names;
}

// Must run before compare, which can only match names found in entries. Every name of the suite
// gets an entry, in list order, even one that takes no part.
void CUpdateCheck::read_local_versions() {
    entries.clear();
    newer_count = 0;
    for (const std::string& name : suite_file_list()) {
        Entry e;
        e.name = name;
        std::string file = local_file_for(name);
        // Starts empty, so if nothing is written to it the version stays an empty text, which does
        // not parse and is never outdone.
        char version[256] = "";
        // Names that never count, and files not installed, keep a version
        // that is no number, so nothing offered is newer.
        if (!file.empty() && std::filesystem::exists(win::program_dir() / file))
            get_file_version(win::from_fs_path(win::program_dir() / file).c_str(), version);
        else
            std::strcpy(version, "-");
        e.version = version;
        entries.push_back(std::move(e));
    }
}

// Returns the index of the entry it marked, or -1 when the name is unknown, takes no part or is
// offered nothing newer.
int CUpdateCheck::mark_newer(std::string_view name, std::string_view version) {
    std::string want = lower(trim(name));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (lower(e.name) != want) continue;
        if (local_file_for(e.name).empty() || !version_newer(e.version, version)) return -1;
        // The offered version replaces the installed one, so a second line with the same name and
        // version is no longer newer and is not counted twice. For a fresh count, call
        // read_local_versions again first.
        e.version = std::string(trim(version));
        e.newer = true;
        return static_cast<int>(i);
    }
    return -1;
}

int CUpdateCheck::compare(std::string_view list) {
    newer_count = 0;
    if (list.size() > update_list_max) return 0;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t nl = list.find('\n', at);
        std::string_view line = list.substr(at, nl == std::string_view::npos ? list.npos : nl - at);
        // Moves on before any continue below, so a skipped line cannot stall the loop. A last line
        // without a newline is still read.
        at = nl == std::string_view::npos ? list.size() : nl + 1;
        if (line.size() > max_line) continue;
        // Name and version are the first two pieces between "&"s (runs of
        // "&" count as one, leading ones are skipped); the rest is ignored.
        std::vector<std::string_view> pieces;
        std::size_t p = 0;
        // For example "&&tfcore.dll&1,2&x" gives "tfcore.dll" and "1,2". The loop stops at two
        // pieces and never looks at the "x".
        while (p < line.size() && pieces.size() < 2) {
            while (p < line.size() && line[p] == '&') ++p;
            if (p >= line.size()) break;
            std::size_t end = line.find('&', p);
            pieces.push_back(line.substr(p, end == std::string_view::npos ? line.npos : end - p));
            p = end == std::string_view::npos ? line.size() : end;
        }
        if (pieces.size() < 2) continue;
        if (mark_newer(pieces[0], pieces[1]) >= 0) ++newer_count;
    }
    return newer_count;
}

// Returns 0 both when the fetch fails and when nothing is newer; listed tells the two apart, and
// failure is handed to the request to fill.
int CUpdateCheck::fetch_and_compare(const std::string& url) {
    newer_count = 0;
    listed = false;
    failure.clear();
    // A request of its own (no client's shared state): it runs beside the
    // program's other threads, the photo index's loader among them. A list
    // larger than the limit is no list: no more of it is read.
    const std::optional<std::string> body =
        net::get_body(win::cp932_to_utf8(url), update_list_timeout(), update_list_max, &failure);
    if (!body) return 0;
    listed = true;
    return compare(*body);
}

namespace {
// Atomic, because the setter and a running check may be on different threads.
std::atomic<int> list_timeout{10000};
}  // namespace

void set_update_list_timeout(int ms) { list_timeout = ms; }
int update_list_timeout() { return list_timeout; }

std::string update_list_url() { return server_page(update_list_path); }

// Returns null when no check is to be made. Otherwise both callbacks share ownership of the check,
// so it lives as long as either of them.
std::unique_ptr<QuietServerJob> update_check_at_start(int update_option) {
    if (update_option == 2 || find_wnd(6)) return nullptr;
    auto check = std::make_shared<CUpdateCheck>();
    check->read_local_versions();
    // The URL is worked out here and copied into the job, so the job's own work does not have to
    // call update_list_url.
    return std::make_unique<QuietServerJob>([check, url = update_list_url()] { check->fetch_and_compare(url); },
                                            [check](bool ran) {
                                                // A failed fetch leaves newer_count at 0, so it
                                                // passes without a message.
                                                if (ran && check->newer_count > 0)
                                                    desk_message(nullptr, update_text, "",
                                                                 win::mb_ok | win::mb_iconinformation);
                                            });
}

}  // namespace tfdesk
