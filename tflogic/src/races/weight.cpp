// Announced horse weights from the weight files other programs leave.
#include "tflogic/weight.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "tflogic/patodds.h"
#include "tflogic/scp.h"
#include "tfwager.h"
#include "win/file.h"
#include "win/path.h"

namespace {

constexpr int kFileBytes = 270;
constexpr int kMaxRunners = 18;  // entries that fit before the line end

// The file names' one character of place codes 00 to 10.
constexpr char kPlaceLetter[] = "897a5634120";

char hex_digit(int n) { return "0123456789abcdef"[n]; }

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// The first kFileBytes of a file whose line end and date fit the race.
bool read_candidate(const std::string& path, const char* racecode, char* img) {
    // The betting client's folder or one the options name: a link may lead
    // there; a FIFO or a device is never read.
    win::ReadRules rules;
    rules.max_bytes = kFileBytes;
    rules.prefix = true;
    rules.link_allowed = true;
    std::string bytes;
    if (!win::read_guarded(win::to_fs_path(path), bytes, rules) || bytes.size() < kFileBytes) return false;
    std::memcpy(img, bytes.data(), kFileBytes);
    if (img[269] != '\r' && img[269] != '\n') return false;
    return std::memcmp(img, racecode + 2, 8) == 0;
}

void fill_change(char* out, char sign, const char* size) {
    char t[8];
    if (sign == '1' || sign == '2') {
        std::snprintf(t, sizeof t, "%c%02d", sign == '1' ? '+' : '-', mui(size, 2) % 100);
        std::memcpy(out, t, 3);
    } else if (sign == '3') {
        std::memcpy(out, "000", 3);
    } else {
        std::memcpy(out, "   ", 3);
    }
}

}  // namespace

void* get_patweight2code(const char* racecode, const char* kai, const char* nichi) {
    if (!is_full_code(racecode) || !is_full_code(kai, 2) || !is_full_code(nichi, 2))
        return alloc_data(sizeof(_tagPATWEIGHTREC), 0);
    char wager[1024] = "";
    TFWAGER_GetDataSavePath(wager);
    std::string outside = get_patpath();
    if (!wager[0] && outside.empty()) return alloc_data(sizeof(_tagPATWEIGHTREC), 0);

    int place = mui(racecode, 2), race = mui(racecode + 10, 2), k = mui(kai, 2), d = mui(nichi, 2);
    // The names hold one letter of the place and one hex digit per number.
    if (!digits(racecode, 2) || !digits(racecode + 10, 2) || !digits(kai, 2) || !digits(nichi, 2) || place > 10 ||
        race > 15 || k > 15 || d > 15)
        return alloc_data(sizeof(_tagPATWEIGHTREC), 0);
    char label[64];
    std::snprintf(label, sizeof label, "馬体重取得中(%02d%02d)", place, race);
    cb_SCP_wnd(label, 0, 0);

    std::vector<std::string> candidates;
    char name[64];
    if (wager[0]) {
        std::snprintf(name, sizeof name, "w%c%02d%c%c%c.pat", kPlaceLetter[place], mui(racecode + 4, 2),
                      hex_digit(k), hex_digit(d), hex_digit(race));
        candidates.push_back(std::string(wager) + "\\" + name);
    }
    if (!outside.empty()) {
        std::snprintf(name, sizeof name, "UT-%c%d%c.JRA", kPlaceLetter[place], d, hex_digit(race));
        candidates.push_back(outside + name);
    }
    char img[kFileBytes];
    bool taken = false;
    for (const std::string& path : candidates)
        if ((taken = read_candidate(path, racecode, img))) break;
    if (!taken) return alloc_data(sizeof(_tagPATWEIGHTREC), 0);

    // A runner count that does not fit the 270 bytes refuses the file.
    if (!digits(img + 86, 2)) return alloc_data(sizeof(_tagPATWEIGHTREC), 0);
    int n = mui(img + 86, 2);
    if (n > kMaxRunners) return alloc_data(sizeof(_tagPATWEIGHTREC), 0);
    auto* recs = static_cast<_tagPATWEIGHTREC*>(alloc_data(sizeof(_tagPATWEIGHTREC), n));
    if (!recs) return nullptr;
    std::memset(recs, 0, sizeof(_tagPATWEIGHTREC) * static_cast<size_t>(n));
    for (int e = 0; e < n; ++e) {
        const char* entry = img + 88 + 10 * e;
        if (!digits(entry, 2)) continue;
        int h = mui(entry, 2);
        if (h < 1 || h > n) continue;  // a number outside the announced runners
        _tagPATWEIGHTREC& r = recs[h - 1];
        std::memcpy(r.RACECD, racecode, 12);
        std::memcpy(r.DATE, img, 8);
        std::memcpy(r.UMABAN, entry, 2);
        std::memcpy(r.WEIGHT, entry + 3, 3);
        fill_change(r.CHANGE, entry[8], entry + 6);
    }
    return recs;
}
