// Race video addresses, the paddock-photo index and the tipster lines.
#include "tflogic/media.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "odds/odds_text.h"
#include "tfbase/fields.h"
#include "tfwager.h"
#include "tfwire/httpex.h"
#include "web_server.h"
#include "win/clock.h"
#include "win/file.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/save_file.h"
#include "win/text.h"
#include "zq_query.h"

namespace tflogic_detail {

std::string web_server(WebServer which) {
    static const char* const names[] = {"MediaServer", "VideoServer", "CommentServer"};
    static const char* const defaults[] = {"https://media.tflogic.invalid", "https://video.tflogic.invalid",
                                           "https://comment.tflogic.invalid"};
    int i = static_cast<int>(which);
    std::string v;
    win::RegKey key;
    if (key.open("Software\\turfora\\TFLOGIC") != win::reg_ok || key.query_string(names[i], v) != win::reg_ok ||
        v.empty())
        v = defaults[i];
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
}

}  // namespace tflogic_detail

using namespace tflogic_detail;

namespace {

// Place numbers of the racing video service by place code 00-09.
constexpr int video_place[] = {8, 9, 7, 10, 5, 6, 3, 4, 1, 2};

constexpr std::size_t url_size = 256;

struct RaceParts {
    int year, place, month, date, race, kai, day;
};

// The parts of the race code and the first two characters of kai and day;
// false when a part is not a number or the place is not 00-09.
bool race_parts(const char* racecode, const char* kai, const char* day, RaceParts& p) {
    if (!racecode || !kai || !day || strnlen(racecode, 12) < 12 || strnlen(kai, 2) < 2 || strnlen(day, 2) < 2)
        return false;
    p.place = entry_number(racecode, 2);
    p.year = entry_number(racecode + 2, 4);
    p.month = entry_number(racecode + 6, 2);
    p.date = entry_number(racecode + 2, 8);
    p.race = entry_number(racecode + 10, 2);
    p.kai = entry_number(kai, 2);
    p.day = entry_number(day, 2);
    return p.place >= 0 && p.place <= 9 && p.year >= 0 && p.month >= 0 && p.date >= 0 && p.race >= 0 &&
           p.kai >= 0 && p.day >= 0;
}

// Days of the year up to the race day with more than one meeting, halved
// and rounded up; 0 when the calendar cannot be read.
int week_number(int date, int year) {
    char sql[128];
    std::snprintf(sql, sizeof sql, "select KCNT from ZQCALENDER where RDATE<=%d and RDATE>=%d0101", date, year);
    auto st = ZQB_sqldirect(sql);
    if (!st) return 0;
    int count = 0;
    for (;;) {
        char value[32] = "";
        int r = ZQB_sqlgetdata3(st, 1, 1, 1, value, sizeof value);
        if (r < 0) break;
        if (std::atoi(value) > 1) ++count;
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    return static_cast<int>(count / 2.0 + 0.9);
}

int put_url(char* buffer, const std::string& url) {
    if (!buffer || url.size() >= url_size) return 0;
    std::memcpy(buffer, url.c_str(), url.size() + 1);
    return 1;
}

}  // namespace

int make_jraviewer_url(const char* racecode, const char* kai, const char* day, char* buffer) {
    RaceParts p;
    if (!race_parts(racecode, kai, day, p) || p.year < 2002) return 0;
    int half = p.month / 7 + 1;
    int week = week_number(p.date, p.year);
    char path[128];
    std::snprintf(path, sizeof path, "/jraracingviewer/contents/%02d%d/%02d/meta/%02d%1x%1d%1d%1x.wvx", p.year % 100,
                  half, week, p.year % 100, video_place[p.place], p.kai, p.day, p.race);
    return put_url(buffer, web_server(WebServer::video) + path);
}

int make_jraviewer_url_g1(const char* racecode, const char* kai, const char* day, char* buffer) {
    RaceParts p;
    if (!race_parts(racecode, kai, day, p) || p.year < 1998) return 0;
    char path[128];
    std::snprintf(path, sizeof path, "/jraracingviewer/contents/g1/meta/s/%02d%1x%1d%1d%1x.wvx", p.year % 100,
                  video_place[p.place], p.kai, p.day, p.race);
    return put_url(buffer, web_server(WebServer::video) + path);
}

// ---------------------------------------------------------------------------
// The paddock-photo index.

namespace {

using PhotoIndex = std::vector<_tagPHOTOINDEXREC>;

// Held by a load from its start to its end; release takes it to wait for
// a running load.
std::mutex g_loader;
// Guards the two pointers below for the moment of a swap or a copy.
std::mutex g_index_lock;
std::shared_ptr<const PhotoIndex> g_index;
// Indexes replaced by a reload: a reader may still hold an entry of them,
// so they live until release_photoindex.
std::vector<std::shared_ptr<const PhotoIndex>> g_retired;

void publish(std::shared_ptr<const PhotoIndex> index) {
    std::lock_guard lock(g_index_lock);
    if (g_index) g_retired.push_back(std::move(g_index));
    g_index = std::move(index);
}

std::shared_ptr<const PhotoIndex> current_index() {
    std::lock_guard lock(g_index_lock);
    return g_index;
}

bool entry_less(const _tagPHOTOINDEXREC& a, const _tagPHOTOINDEXREC& b) {
    int c = std::strcmp(a.UMACD, b.UMACD);
    return c != 0 ? c < 0 : std::strcmp(a.DATE, b.DATE) < 0;
}

void copy_text(char* to, std::size_t size, const char* from, std::size_t n) {
    n = std::min(n, size - 1);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, size - n);
}

// Every byte but the unreserved characters of an address as %XX; both
// bytes of a double-byte character, whatever the second is.
std::string escape(const char* text) {
    std::string out;
    for (const char* p = text; p && *p;) {
        int n = win::char_len(p);
        auto c = static_cast<unsigned char>(*p);
        if (n == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~')) {
            out += *p++;
            continue;
        }
        for (int i = 0; i < n; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(*p++));
            out += hex;
        }
    }
    return out;
}

std::string photo_url(const char* cmd, const char* umacd, const char* date, const char* name) {
    return web_server(WebServer::media) + "/cgi-bin/zb5/pp.cgi?cmd=" + cmd + "&h=" + escape(umacd) +
           "&d=" + escape(date) + "&n=" + escape(name);
}

}  // namespace

void read_photoindex() {
    std::lock_guard loading(g_loader);
    std::string url = photo_url("list", "", "", "");
    int status = 0, size = 0;
    void* body = nullptr;
    auto index = std::make_shared<PhotoIndex>();
    if (HTTP_Request("GET", url.data(), nullptr, nullptr, nullptr, HTTP_REQ_MEMORY, &status, nullptr, &body,
                     &size) &&
        status == 200 && body) {
        const char* reply = static_cast<const char*>(body);
        // A remainder shorter than an entry is passed over.
        for (int i = 0; i + 15 <= size; i += 15) {
            _tagPHOTOINDEXREC e;
            copy_text(e.UMACD, sizeof e.UMACD, reply + i, 7);
            copy_text(e.DATE, sizeof e.DATE, reply + i + 7, 8);
            index->push_back(e);
        }
        std::sort(index->begin(), index->end(), entry_less);
    }
    if (body) HTTP_Free(body);
    publish(index->empty() ? nullptr : std::shared_ptr<const PhotoIndex>(std::move(index)));
}

const _tagPHOTOINDEXREC* get_photoindex(const char* umacd, const char* date) {
    if (!umacd || !date) return nullptr;
    auto index = current_index();
    if (!index) return nullptr;
    _tagPHOTOINDEXREC key;
    copy_text(key.UMACD, sizeof key.UMACD, umacd, strnlen(umacd, 7));
    copy_text(key.DATE, sizeof key.DATE, date, strnlen(date, 8));
    auto it = std::lower_bound(index->begin(), index->end(), key, entry_less);
    if (it == index->end() || entry_less(key, *it)) return nullptr;
    // The index stays alive until release_photoindex (retired, not freed).
    return &*it;
}

int get_photopadock_url(char* buffer, const char* umacd, const char* date, const char* name) {
    if (!buffer) return 0;
    std::string url = photo_url("show", umacd ? umacd : "", date ? date : "", name ? name : "");
    if (url.size() > 1023) url.resize(1023);
    std::memcpy(buffer, url.c_str(), url.size() + 1);
    return static_cast<int>(url.size());
}

void release_photoindex() {
    std::lock_guard loading(g_loader);
    std::lock_guard lock(g_index_lock);
    g_index.reset();
    g_retired.clear();
}

// ---------------------------------------------------------------------------
// Tipster lines.

namespace {

std::string tipster_folder() {
    char folder[1024] = "";
    TFWAGER_GetDataSavePath(folder);
    std::error_code ec;
    if (folder[0] && std::filesystem::is_directory(win::to_fs_path(folder), ec)) return folder;
    return win::from_fs_path(win::program_data_file("tipster.txt").parent_path());
}

// Fetches the file beside itself and moves it into place only after a
// whole reply of status 200: 0, or the negative code of the failure.
int download_tipster(const std::string& path) {
    std::string url = web_server(WebServer::media) + "/cd-rom/zb5/yosou/tipster.txt";
    void* h = HTTP_CreateConnection("GET", url.c_str(), nullptr, nullptr, 0);
    if (!h) return -1;
    if (!HTTP_OpenFile(h, "")) {
        // A reply other than 200 gives its status; no reply gives -1.
        int status = HTTP_GetRequestCode(h);
        HTTP_CloseConnection(h);
        return status > 0 ? -status : -1;
    }
    int length = HTTP_GetContentLength(h);
    // Saved through the save-file object: the file takes its name only
    // whole and on the disk; anything less leaves the one before.
    win::SaveFile f(win::to_fs_path(path));
    if (!f.ok()) {
        HTTP_CloseResource(h);
        return -10;
    }
    int rc = 0;
    long long received = 0;
    char piece[4096];
    for (;;) {
        int n = HTTP_Read(h, piece, sizeof piece);
        if (n < 0) {
            rc = -1;
            break;
        }
        if (n == 0) break;
        if (!f.write(std::string_view(piece, static_cast<std::size_t>(n)))) {
            rc = -10;
            break;
        }
        received += n;
    }
    HTTP_CloseConnection(h);
    if (rc == 0 && length > 0 && received != length) rc = -1;
    if (rc == 0 && !f.commit()) rc = -10;
    return rc;
}

enum class Scan { found, missing, expired, absent };

// Reads the file: the race's line, or whether it must be fetched again.
Scan scan_tipster(const std::string& path, const char* racecode, char* line, int today, int hhmm) {
    // The suite's own download: never through a link, never waiting, and no
    // list of a day's races comes near the bound.
    win::ReadRules rules;
    rules.max_bytes = std::size_t{4} << 20;
    std::string bytes;
    if (!win::read_guarded(win::to_fs_path(path), bytes, rules)) return Scan::missing;
    std::istringstream in(bytes);
    bool have_expiry = false;
    std::string text;
    while (std::getline(in, text)) {
        if (text.size() > 1023) text.resize(1023);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty() && text[0] == '#') continue;
        if (!have_expiry) {
            have_expiry = true;
            int date = text.size() >= 8 ? entry_number(text.data(), 8) : -1;
            int until = 1800;
            if (text.size() != 8) until = text.size() >= 12 ? entry_number(text.data() + 8, 4) : -1;
            if (date < 0 || until < 0 || date < today || (date == today && until < hhmm)) return Scan::expired;
            continue;
        }
        // A race line holds the race code and 18 fields of two digits.
        if (text.size() >= 48 && text.compare(0, 12, racecode, 12) == 0) {
            std::memcpy(line, text.data(), 48);
            line[48] = 0;
            return Scan::found;
        }
    }
    return Scan::absent;
}

}  // namespace

int get_ysenddat2code(int download, const char* racecode, char* line) {
    if (!racecode || !line || strnlen(racecode, 12) < 12) return 0;
    win::LocalTime now = win::local_time();
    int today = now.year * 10000 + now.month * 100 + now.day, hhmm = now.hour * 100 + now.minute;
    std::string path = tipster_folder() + "\\tipster.txt";
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (!download) return 0;
            if (int rc = download_tipster(path); rc != 0) return rc;
        }
        switch (scan_tipster(path, racecode, line, today, hhmm)) {
        case Scan::found: return 1;
        case Scan::absent: return 0;
        case Scan::missing:
        case Scan::expired: break;
        }
    }
    return 0;
}
