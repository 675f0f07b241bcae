// Registration dispatch and the registration and download histories.
#include "tflogic/reghistory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "internal.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/db.h"
#include "tflogic/frame.h"
#include "win/clock.h"
#include "win/file.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_register.h"

namespace {

// Keeps two histories in memory: which data files were registered for each race day and course,
// and which files were downloaded. init_history_data loads both, and term_history_data writes them
// back if set_history_write was called. set_arcfilename supplies the stamp and family that
// register_zol uses, so it comes first; hooks collect records during ZQB_register, and they become
// stamps only when that succeeds. A batch holds a copy of the day history to restore if it does
// not commit. The days must stay sorted by date, because find_day searches by halving.
constexpr size_t kCalendarRecord = 164;
// "history.cal" starts with 34 bytes that are skipped. Each 164-byte record then holds 8 bytes of
// date, 1 of count and three courses of 51, together 162; the last two bytes are not read.
constexpr size_t kOldHead = 34;

struct State {
    std::vector<_tagHISTORYREC> hist;
    bool loaded = false;
    std::vector<_tagDLHISTREC> dl;
    bool dl_loaded = false;
    std::string folder;
    // `changed` notes that the days differ from what was loaded; `write` is the permission to
    // save, without which term_history_data writes neither file.
    bool changed = false, write = false;
    HistoryProgress progress = nullptr;
    // The first eight bytes of the archive name, filled up with zeros and without a terminator
    // when full.
    char stamp[8] = {};
    // -1 for an unknown prefix. The value matters for kind 13, which stamps just when it is 4.
    int family = 0;
};
State g;

struct Pending {
    // Fixed-width fields without terminators; the slot counts from 1.
    char date[8], place[2], kai[2], nichi[2];
    int slot;
};
std::vector<Pending> g_pending;

// The batch of register_zol's files (begin_zol_batch): the history as the
// last commit left it, given back when the batch does not commit, and the
// calendar's file, written when it does.
struct Batch {
    // While set, reg_history leaves its file to end_zol_batch.
    bool open = false;
    std::vector<_tagHISTORYREC> hist;
    bool changed = false;
    bool calendar = false;  // a calendar merged its days in the batch
    std::vector<_tagHISTORYREC> written;  // what its file gets
};
Batch g_batch;

int notify_history_progress(int position, int total, const char* text) {
    // Without a callback the answer is 1.
    return g.progress ? g.progress(position, total, text) : 1;
}

bool filled(const char* slot) { return slot[0] != ' '; }

int course_count(const _tagHISTORYREC& d) {
    // Held to 0 to 3 so that loops stay within the three courses; a blank count, ' ' - '0' = -16,
    // reads as 0.
    int c = d.COUNT[0] - '0';
    return c < 0 ? 0 : c > 3 ? 3 : c;
}

// The day of a date by halving; null when absent.
_tagHISTORYREC* find_day(std::vector<_tagHISTORYREC>& h, const char* date) {
    // Dates are eight digits with the year first, so byte order is date order.
    auto it = std::lower_bound(h.begin(), h.end(), date, [](const _tagHISTORYREC& r, const char* d) {
        return std::memcmp(r.DATE, d, 8) < 0;
    });
    return it != h.end() && std::memcmp(it->DATE, date, 8) == 0 ? &*it : nullptr;
}

void sort_days(std::vector<_tagHISTORYREC>& h) {
    std::stable_sort(h.begin(), h.end(), [](const _tagHISTORYREC& a, const _tagHISTORYREC& b) {
        return std::memcmp(a.DATE, b.DATE, 8) < 0;
    });
}

// The whole file; false when it cannot be read.
bool read_file(const std::string& path, std::string& out) { return win::read_file(win::to_fs_path(path), out); }

bool exists(const std::string& path) {
    // With the error code an unreadable path counts as absent instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(win::to_fs_path(path), ec);
}

template <class T>
bool write_records(const std::string& name, const std::vector<T>& recs) {
    // The records go out as raw bytes, so the struct layout is the file format, and a changed
    // field would make existing files unreadable.
    std::string bytes(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(T));
    std::error_code ec;
    return win::write_file_atomic(win::to_fs_path(g.folder + name), bytes, ec);
}

_tagHISTORYREC blank_day() {
    _tagHISTORYREC d;
    // A space marks an empty slot, so a blank day has no stamps and a course count of 0.
    std::memset(&d, ' ', sizeof d);
    std::memcpy(d.CRLF, "\r\n", 2);
    return d;
}

// "history.cal": stamps A to D into the slots of results, comments, race
// cards, predicted and final odds.
void convert_old(const std::string& bytes) {
    // The length is tested before the subtraction, which would wrap for a file shorter than the
    // head. A cut record at the end is ignored.
    size_t n = bytes.size() < kOldHead ? 0 : (bytes.size() - kOldHead) / kCalendarRecord;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t i = 0; i < n; ++i) {
        const char* r = bytes.data() + kOldHead + i * kCalendarRecord;
        _tagHISTORYREC d = blank_day();
        std::memcpy(d.DATE, r, 8);
        d.COUNT[0] = r[8];
        for (int e = 0; e < 3; ++e) {
            // The three courses begin at bytes 9, 60 and 111.
            const char* c = r + 9 + 51 * e;
            HistoryCourse& hc = d.COURSE[e];
            std::memcpy(hc.KEY, c, 3);
            if (letter(c[3])) {
                // One stamp fills two slots, the second with its prefix replaced: "ib010106" gives
                // "ib010106" in slot 0 and "lb010106" in slot 2. The stamps for slots 3 and 4 are
                // looked at only when this one is present.
                std::memcpy(hc.SLOT[0], c + 3, 8);
                std::memcpy(hc.SLOT[2], c + 3, 8);
                std::memcpy(hc.SLOT[2], "lb", 2);
                if (letter(c[15])) std::memcpy(hc.SLOT[3], c + 15, 8);
                if (letter(c[27])) std::memcpy(hc.SLOT[4], c + 27, 8);
            }
            // Independent of the first stamp, so a course can have this slot filled alone.
            if (letter(c[39])) std::memcpy(hc.SLOT[1], c + 39, 8);
        }
        g.hist.push_back(d);
    }
    sort_days(g.hist);
    // Marks the converted days for saving under the new file name at the end.
    g.changed = true;
}

// The reverse of the coding in get_dl_histitem: '9' is 9, 'A' is 10, and anything else is -1.
int kind_index(char k) { return k >= '0' && k <= '9' ? k - '0' : k >= 'A' && k <= 'Z' ? k - 'A' + 10 : -1; }

const char* const kPrice[2][12] = {
    {"00350", "00300", "00100", "00300", "00060", "00050", "00050", "00200", "02000", "00200", "00300", "00060"},
    {"00280", "00240", "00080", "00240", "00050", "00040", "00040", "00160", "01600", "00160", "00240", "00050"},
};

void fix_prices() {
    // A single "hb" or "ib" entry priced 00240 switches the whole list to the second row of
    // prices.
    int row = 0;
    for (const auto& it : g.dl)
        if ((std::memcmp(it.NAME, "hb", 2) == 0 || std::memcmp(it.NAME, "ib", 2) == 0) &&
            std::memcmp(it.PRICE, "00240", 5) == 0)
            row = 1;
    for (auto& it : g.dl) {
        // Stops at the first entry after 2001 instead of skipping it, which relies on the list
        // being in date order.
        if (mui(it.DATE, 4) > 2001) break;
        int k = kind_index(it.KIND[0]);
        // Kinds past the table keep the price they were stored with.
        if (k >= 0 && k < 12) std::memcpy(it.PRICE, kPrice[row][k], 5);
    }
}

void stamp_history(const char* date, const char* place, const char* kai, const char* nichi, int s) {
    // Silently ignores slots outside 1 to 9, years before 2001 and places above 9, as the key has
    // one digit for the place.
    if (!g.loaded || s < 1 || s > 9 || mui(date, 4) < 2001 || mui(place, 2) > 9) return;
    _tagHISTORYREC* d = find_day(g.hist, date);
    // Stamps never create a day; new days come from reg_history.
    if (!d) return;
    // The second digit of each field makes the key: place "05", kai "03", nichi "08" give "538".
    const char key[3] = {place[1], kai[1], nichi[1]};
    char value[12];
    std::memcpy(value, g.stamp, 8);
    // The slot is 12 bytes wide: the eight of the stamp and four spaces.
    std::memset(value + 8, ' ', 4);
    int n = course_count(*d);
    for (int e = 0; e < n; ++e) {
        if (std::memcmp(d->COURSE[e].KEY, key, 3) == 0) {
            std::memcpy(d->COURSE[e].SLOT[s - 1], value, 12);
            g.changed = true;
            return;
        }
    }
    if (n >= 3) return;  // a fourth course is not recorded
    // An unknown course takes the next free position. With one course held it goes to index 1 and
    // the count becomes '2'.
    std::memcpy(d->COURSE[n].KEY, key, 3);
    std::memcpy(d->COURSE[n].SLOT[s - 1], value, 12);
    d->COUNT[0] = static_cast<char>('0' + n + 1);
    g.changed = true;
}

// The hooks note the records; the stamps apply when the file registered.
template <int Slot>
void hook(const char* date, const char* place, const char* kai, const char* nichi, const char*) {
    // The callback's arguments do not name a slot, so each slot gets its own instance of the
    // template.
    Pending p;
    std::memcpy(p.date, date, 8);
    std::memcpy(p.place, place, 2);
    std::memcpy(p.kai, kai, 2);
    std::memcpy(p.nichi, nichi, 2);
    p.slot = Slot;
    g_pending.push_back(p);
}

std::string lower_ascii(std::string s) {
    // Steps by whole characters, so a later byte of a multi-byte character is not mistaken for a
    // capital letter.
    for (size_t i = 0; i < s.size(); i += static_cast<size_t>(win::char_len(s.data() + i, s.data() + s.size())))
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
    return s;
}

// The lower-cased name without folder and extension, "ab" read as "ib".
std::string archive_name(const char* path) {
    std::string p = path ? path : "";
    size_t cut = 0;
    // The same stepping keeps a later byte of a multi-byte character from being read as a path
    // separator.
    for (size_t i = 0; i < p.size(); i += static_cast<size_t>(win::char_len(p.data() + i, p.data() + p.size())))
        if (p[i] == '\\' || p[i] == '/') cut = i + 1;
    std::string name = lower_ascii(p.substr(cut));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    // With this, "AB010106.LZH" in any folder comes out as "ib010106".
    if (name.compare(0, 2, "ab") == 0) name.replace(0, 2, "ib");
    return name;
}

}  // namespace

void set_arcfilename(const char* path) {
    std::string name = archive_name(path);
    // Cleared first, so a short name leaves no bytes of the previous stamp behind.
    std::memset(g.stamp, 0, 8);
    std::memcpy(g.stamp, name.data(), std::min<size_t>(8, name.size()));
    size_t n = 0;
    while (n < name.size() && ((name[n] >= 'a' && name[n] <= 'z') || (name[n] >= 'A' && name[n] <= 'Z'))) ++n;
    // The leading letters must equal a prefix as a whole: "hb010106" matches "hb", while "hbx01"
    // matches none and leaves -1.
    std::string letters = name.substr(0, n);
    static const struct {
        const char* prefix;
        int family;
    } kFamilies[] = {{"ib", 0}, {"hb", 1}, {"hz", 1}, {"j", 2}, {"zq", 3}, {"lb", 4}, {"mb", 5}};
    g.family = -1;
    for (const auto& f : kFamilies)
        if (letters == f.prefix) {
            g.family = f.family;
            break;
        }
}

HistoryProgress set_callback(HistoryProgress callback) {
    g.progress = callback;
    // Returns the callback just set, not the one it replaced.
    return callback;
}

// Kinds without a hook are registered but leave the history as it is. Kind 11 is the calendar and
// goes to reg_history, whose progress callback then stays set; unknown kinds give -1.
int register_zol(int kind, const char* path, HistoryProgress progress) {
    ZqbRecordCb cb = nullptr;
    switch (kind) {
        case 0: case 1: case 2: case 3: case 6: case 8: case 9: case 12: case 14: case 15:
        case 23: case 24: case 25: case 26: case 27: case 99:
            break;
        // The code files an archive may carry (the download program's own
        // members, beside the data service's): no day of the history.
        case 16: case 17: case 18: case 19: case 20: case 21: case 22:
            break;
        case 4: cb = hook<1>; break;
        case 10: cb = hook<2>; break;
        case 5: cb = hook<4>; break;
        case 7: cb = hook<5>; break;
        case 13:
            // Records of this kind fill slot 3 only when the archive's prefix was "lb"; from other
            // archives they are registered without a stamp.
            if (g.family == 4) cb = hook<3>;
            break;
        case 11:
            set_callback(progress);
            return reg_history(path);
        default:
            return -1;
    }
    g_pending.clear();
    int r = ZQB_register(kind, path, progress, cb);
    // A failed registration leaves the history unstamped, because the collected records are
    // dropped below.
    if (r == 0)
        for (const Pending& p : g_pending) stamp_history(p.date, p.place, p.kai, p.nichi, p.slot);
    g_pending.clear();
    return r;
}

int begin_zol_batch() {
    // A second begin joins the open batch, and the first end closes it for both.
    if (g_batch.open) return 1;
    if (ZQB_BeginBatch() != 1) return 0;
    g_batch.open = true;
    // Copied only once the data side has opened its batch; this is the state a failed commit
    // returns to.
    g_batch.hist = g.hist;
    g_batch.changed = g.changed;
    g_batch.calendar = false;
    g_batch.written.clear();
    return 1;
}

int zol_batch_due() { return g_batch.open && ZQB_BatchDue() ? 1 : 0; }

int end_zol_batch(int commit) {
    // Without an open batch there is nothing to undo, and that counts as success.
    if (!g_batch.open) return 1;
    g_batch.open = false;
    const int done = ZQB_EndBatch(commit);
    // Committed, on the disk or not yet (2): the rows are there.
    if (done == 1 || done == 2) {
        // A file that cannot be written now is written at the end (the
        // history held is the committed one).
        if (g_batch.calendar && !write_records("dtrghist.cal", g_batch.written))
            dbgprintf("%s:%d【history】dtrghist.cal not written at the commit\n", "reghistory", __LINE__);
    } else {
        // Any other result takes back the days and stamps added since the batch began, together
        // with the changed mark.
        g.hist = std::move(g_batch.hist);
        g.changed = g_batch.changed;
    }
    g_batch.hist.clear();
    g_batch.written.clear();
    g_batch.calendar = false;
    return done;
}

double zol_batch_seconds() { return zqb_batch_seconds(); }
void set_zol_batch_seconds(double seconds) { zqb_set_batch_seconds(seconds); }

int reg_history(const char* path) {
    // The history must be loaded first, since the file is merged into it.
    if (!g.loaded || !path) return -1;
    notify_history_progress(0, 0, "データ登録の準備をしています");
    std::string file;
    // A length that is not a whole number of 164-byte records refuses the file before anything is
    // merged.
    if (!read_file(path, file) || file.size() % kCalendarRecord != 0) return -1;
    // The merge works on a copy, so a failed write leaves the held days untouched.
    std::vector<_tagHISTORYREC> copy = g.hist;
    const int total = static_cast<int>(file.size() / kCalendarRecord);
    // Holds pointers into `file`, which must stay unchanged until the second loop is done. Adding
    // these days at once would break the date order find_day needs.
    std::vector<const char*> fresh;
    int done = 0;
    char text[64];
    auto report = [&](const char* r) {
        std::snprintf(text, sizeof text, "履歴データ登録中です(%d)", mui(r, 8));
        // Counts the records taken, so the position can end below the total when some are skipped.
        notify_history_progress(++done, total, text);
    };
    auto set_courses = [](_tagHISTORYREC& d, const char* r) {
        // Replaces the course keys and blanks all their slots, which is why it is used just on
        // days without stamps.
        d.COUNT[0] = r[8];
        for (int e = 0; e < 3; ++e) {
            std::memcpy(d.COURSE[e].KEY, r + 9 + 51 * e, 3);
            std::memset(d.COURSE[e].SLOT, ' ', sizeof d.COURSE[e].SLOT);
        }
    };
    for (int i = 0; i < total; ++i) {
        const char* r = file.data() + static_cast<size_t>(i) * kCalendarRecord;
        // With no day held every record is taken.
        if (!copy.empty() && std::memcmp(r, copy.front().DATE, 8) < 0) continue;
        // Reached for dates from the first held day onward; records before that day were passed
        // over.
        _tagHISTORYREC* d = find_day(copy, r);
        if (!d) {
            fresh.push_back(r);
            continue;
        }
        bool any = false;
        for (const HistoryCourse& c : d->COURSE)
            for (const auto& slot : c.SLOT) any = any || filled(slot);
        // A day with any stamp keeps its courses, because new keys would detach the stamps from
        // the courses they belong to.
        if (any) continue;
        set_courses(*d, r);
        report(r);
    }
    for (const char* r : fresh) {
        // A date twice in the file makes one day.
        auto same = [r](const _tagHISTORYREC& d) { return std::memcmp(d.DATE, r, 8) == 0; };
        // The copy began as g.hist, so days added by this loop start at that size and only those
        // are searched. The first record of a date wins.
        if (std::any_of(copy.begin() + static_cast<std::ptrdiff_t>(g.hist.size()), copy.end(), same)) continue;
        _tagHISTORYREC d = blank_day();
        std::memcpy(d.DATE, r, 8);
        set_courses(d, r);
        copy.push_back(d);
        report(r);
    }
    // The new days were appended at the end, and find_day needs them in date order.
    sort_days(copy);
    notify_history_progress(0, 0, "データファイル書き込み中です");
    for (size_t i = 0; i < copy.size(); ++i)
        notify_history_progress(-static_cast<int>(i + 1), static_cast<int>(copy.size()), "");
    if (g_batch.open) {
        // Written when the batch commits: the file never names days of
        // files a failed batch took back.
        g_batch.calendar = true;
        // The days as this calendar leaves them; stamps from later files in the batch go to g.hist
        // alone.
        g_batch.written = copy;
    } else if (!write_records("dtrghist.cal", copy)) {
        return -1;
    }
    g.hist = std::move(copy);
    g.changed = true;
    return 0;
}

// A missing file is no error and leaves its list empty, but a file that exists and cannot be read
// gives -1.
int init_history_data(const char* folder) {
    g.folder = tflogic_detail::full_path(folder, true);
    std::memset(g.stamp, 0, 8);
    g.family = 0;
    g.hist.clear();
    g.dl.clear();
    g.loaded = g.dl_loaded = g.changed = g.write = false;
    notify_init_progress("Loading ...  History.");
    std::string bytes;
    const std::string cal = g.folder + "dtrghist.cal";
    if (exists(cal)) {
        if (!read_file(cal, bytes)) return -1;
        // A cut record at the end is not read.
        size_t n = bytes.size() / sizeof(_tagHISTORYREC);
        g.hist.resize(n);
        if (n) std::memcpy(g.hist.data(), bytes.data(), n * sizeof(_tagHISTORYREC));
        // Sorted here so that the lookups do not depend on the order in the file.
        sort_days(g.hist);
    } else {
        notify_init_progress("None ... History.");
        // No history yet (a new user) starts an empty one.
        if (exists(g.folder + "history.cal")) {
            if (!read_file(g.folder + "history.cal", bytes)) return -1;
            convert_old(bytes);
        }
    }
    // Set for an empty history too, since the other functions refuse to work without it.
    g.loaded = true;

    const std::string hst = g.folder + "ddinfo.hst";
    if (!exists(hst)) return 0;
    notify_init_progress("Loading ...  DL History.");
    if (!read_file(hst, bytes)) return -1;
    size_t n = bytes.size() / sizeof(_tagDLHISTREC);
    // Here, as with no file at all, dl_loaded stays false and term_history_data will not write the
    // list.
    if (n == 0) return 0;
    g.dl.resize(n);
    std::memcpy(g.dl.data(), bytes.data(), n * sizeof(_tagDLHISTREC));
    g.dl_loaded = true;
    fix_prices();
    return 0;
}

void term_history_data() {
    // Each file is replaced whole or kept as it was.
    if (g.write && g.loaded && g.changed) write_records("dtrghist.cal", g.hist);
    // The download list has no changed mark and is written whenever one was loaded or added to.
    if (g.write && g.dl_loaded) write_records("ddinfo.hst", g.dl);
    g.hist.clear();
    g.dl.clear();
    g.loaded = g.dl_loaded = g.changed = g.write = false;
}

void set_history_write() { g.write = true; }

void* get_history() {
    if (!g.loaded) return nullptr;
    // The days are copied into a block from alloc_data, so changes made there do not reach the
    // history.
    void* r = alloc_data(sizeof(_tagHISTORYREC), static_cast<int>(g.hist.size()));
    if (r && !g.hist.empty()) std::memcpy(r, g.hist.data(), g.hist.size() * sizeof(_tagHISTORYREC));
    return r;
}

// Lists, newest first, the days up to the date on which no course has any of the asked slots
// filled. Flag k stands for slot k, from 0 to 9. With nothing asked, each such day that has
// courses is listed.
void* check_no_updatefile(const char* date, const char* flags, int count) {
    if (!g.loaded || !is_full_code(date, 8)) return nullptr;
    std::vector<int> asked;
    for (int k = 0; flags && k < count && k < 10; ++k)
        if (flags[k]) asked.push_back(k);
    const int year = mui(date, 4);
    std::vector<_tagNOUPDATEREC> out;
    const auto& h = g.hist;
    for (size_t i = h.size(); i-- > 0;) {
        const _tagHISTORYREC& d = h[i];
        int n = course_count(d);
        if (std::memcmp(d.DATE, date, 8) > 0 || n == 0) continue;
        bool any = false;
        for (int e = 0; e < n; ++e)
            for (int k : asked) any = any || filled(d.COURSE[e].SLOT[k]);
        if (any) continue;
        bool dropped = false;
        // Drops a day when a later one has a course with the same key and the highest asked slot
        // filled. The scan begins at the next day and ends at the first day outside the asked
        // year, so a day followed by another day of an earlier year is kept.
        for (size_t j = i + 1; !asked.empty() && !dropped && j < h.size() && mui(h[j].DATE, 4) == year; ++j)
            for (int f = 0; f < course_count(h[j]) && !dropped; ++f)
                for (int e = 0; e < n && !dropped; ++e)
                    dropped = std::memcmp(h[j].COURSE[f].KEY, d.COURSE[e].KEY, 3) == 0 &&
                              filled(h[j].COURSE[f].SLOT[asked.back()]);
        if (dropped) continue;
        _tagNOUPDATEREC r{};
        std::memcpy(r.DATE, d.DATE, 8);
        // Each listed day carries the same flags, namely the slots that were asked for.
        for (int k : asked) r.FLAG[k] = 1;
        out.push_back(r);
    }
    void* recs = alloc_data(sizeof(_tagNOUPDATEREC), static_cast<int>(out.size()));
    if (recs && !out.empty()) std::memcpy(recs, out.data(), out.size() * sizeof(_tagNOUPDATEREC));
    return recs;
}

// Returns 1 when the file is registered, 0 when it is not, and -1 when the name has no known
// prefix and date or the day is not held.
int is_history_exist_file(const char* name) {
    if (!g.loaded || !name) return -1;
    std::string n = archive_name(name);
    int slot = -1;
    size_t skip = 2;
    if (n.compare(0, 2, "ib") == 0) slot = 0;
    else if (n.compare(0, 2, "zq") == 0) slot = 1;
    else if (n.compare(0, 2, "lb") == 0) slot = 2;
    else if (n.compare(0, 2, "hz") == 0 || n.compare(0, 2, "hb") == 0) slot = 3;
    else if (n.compare(0, 1, "j") == 0) slot = 4, skip = 1;
    // Six digits must follow the prefix, which is one letter long for "j" and two for the others.
    if (slot < 0 || n.size() < skip + 6) return -1;
    for (size_t i = skip; i < skip + 6; ++i)
        if (n[i] < '0' || n[i] > '9') return -1;
    // YY below 80 is 20YY.
    std::string date = (n[skip] < '8' ? "20" : "19") + n.substr(skip, 6);
    // The century is added for the lookup: "ib010106" searches for "20010106", and "ib991231" for
    // "19991231".
    _tagHISTORYREC* d = find_day(g.hist, date.c_str());
    if (!d) return -1;
    int c = course_count(*d);
    // A day without courses has no slot to look in and is answered with 1.
    if (c == 0) return 1;
    for (int e = 0; e < c; ++e) {
        const char* s = d->COURSE[e].SLOT[slot];
        if (!filled(s)) continue;
        // In slots 0 to 2 any stamp will do. Slots 3 and 4 must match the name itself, so that
        // "hb" is not taken for "hz"; the length test keeps the comparison within the 12-byte
        // slot.
        if (slot < 3 || (n.size() <= 12 && std::memcmp(s, n.data(), n.size()) == 0)) return 1;
    }
    return 0;
}

// The buffer must hold 16 bytes. A bad index or a null record leaves it as an empty string.
char* make_zol_filename(char* out, const void* record, int index) {
    static const char* const kPrefix[13] = {"hz", "hb", "j", "ib", "zq", "d", "e", "g", "f", "mb", "lb", "ab", "nd"};
    if (!out) return out;
    out[0] = 0;
    if (index < 0 || index > 12 || !record) return out;
    // Skips the century: a record starting "20010106" with index 0 gives "hz010106.lzh".
    std::string day(static_cast<const char*>(record) + 2, 6);
    while (!day.empty() && day.back() == ' ') day.pop_back();
    std::snprintf(out, 16, "%s%.6s.lzh", kPrefix[index], day.c_str());
    return out;
}

void get_dl_histitem(char* out, const char* name, const char* text, int digit, int kind, int price) {
    if (!out) return;
    auto* r = reinterpret_cast<_tagDLHISTREC*>(out);
    // Fields not set below stay blank, among them COUNT, which set_dl_hist fills in.
    std::memset(r, ' ', sizeof *r);
    win::LocalTime t = win::local_time();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
    std::memcpy(r->DATE, buf, 8);
    std::string n = name ? name : "";
    // The name decides between kinds 0 and 1: "hb" turns 0 into 1, and "hz" turns 1 into 0.
    if (kind == 0 && n.compare(0, 2, "hb") == 0) kind = 1;
    else if (kind == 1 && n.compare(0, 2, "hz") == 0) kind = 0;
    // One character per kind: 9 is '9', 10 is 'A'. kind_index reads it back.
    r->KIND[0] = static_cast<char>(kind < 10 ? '0' + kind : 'A' + kind - 10);
    r->DIGIT[0] = static_cast<char>('0' + digit);
    // Held to five digits, the width of the field; 240 is stored as "00240".
    std::snprintf(buf, sizeof buf, "%05d", std::clamp(price, 0, 99999));
    std::memcpy(r->PRICE, buf, 5);
    // Texts longer than their fields are cut there.
    if (text) std::memcpy(r->TEXT, text, strnlen(text, sizeof r->TEXT));
    std::memcpy(r->NAME, n.data(), std::min(n.size(), sizeof r->NAME));
    std::memcpy(r->CRLF, "\r\n", 2);
}

int set_dl_hist(const char* item) {
    if (!item) return -1;
    // A record that does not start with eight digits of date is refused, as the list is sorted by
    // date.
    for (int i = 0; i < 8; ++i)
        if (item[i] < '0' || item[i] > '9') return -1;
    _tagDLHISTREC r;
    std::memcpy(&r, item, sizeof r);
    std::memcpy(r.CRLF, "\r\n", 2);
    // Makes term_history_data write the list even when no file existed at the start.
    g.dl_loaded = true;
    for (auto& it : g.dl) {
        // The same date, name and text is a repeated download: its count goes up and no second
        // entry is made.
        if (std::memcmp(it.DATE, r.DATE, 8) == 0 && std::memcmp(it.NAME, r.NAME, 13) == 0 &&
            std::memcmp(it.TEXT, r.TEXT, 10) == 0) {
            char buf[16];
            // The count has two digits: "09" becomes "10", and 99 stays 99.
            std::snprintf(buf, sizeof buf, "%02d", std::min(mui(it.COUNT, 2) + 1, 99));
            std::memcpy(it.COUNT, buf, 2);
            return 0;
        }
    }
    std::memcpy(r.COUNT, "01", 2);
    g.dl.push_back(r);
    // Sorted by date and then name; fix_prices relies on the date order when the list is next
    // loaded.
    std::stable_sort(g.dl.begin(), g.dl.end(), [](const _tagDLHISTREC& a, const _tagDLHISTREC& b) {
        int c = std::memcmp(a.DATE, b.DATE, 8);
        return c != 0 ? c < 0 : std::memcmp(a.NAME, b.NAME, 13) < 0;
    });
    return 0;
}

void* get_dl_hist(const char* text) {
    // The text is compared with the raw start of each record, which is the date, so "200101" picks
    // January 2001. No text picks all entries.
    size_t n = text ? std::min(std::strlen(text), sizeof(_tagDLHISTREC)) : 0;
    std::vector<_tagDLHISTREC> out;
    for (const auto& it : g.dl)
        if (n == 0 || std::memcmp(&it, text, n) == 0) out.push_back(it);
    void* r = alloc_data(sizeof(_tagDLHISTREC), static_cast<int>(out.size()));
    if (r && !out.empty()) std::memcpy(r, out.data(), out.size() * sizeof(_tagDLHISTREC));
    return r;
}

int is_dl_hist(const char* name) {
    if (!name || !*name) return 0;
    // The name may be just the beginning of a stored one: "ib0101" also finds "ib010106.lzh". More
    // than 13 characters cannot match the field.
    size_t n = std::strlen(name);
    if (n > 13) return 0;
    for (const auto& it : g.dl)
        if (std::memcmp(it.NAME, name, n) == 0) return 1;
    return 0;
}

void* get_diridx() {
    // The rows known; the rest of the table is still to be supplied.
    static const DirIdxRow kRows[] = {
        {120, 120, 375}, {120, 140, 213}, {120, 180, 150}, {120, 1120, 164}, {120, 1140, 97}, {91260, 91260, 601},
    };
    constexpr int n = static_cast<int>(std::size(kRows));
    void* r = alloc_data(sizeof(DirIdxRow), n);
    if (r) std::memcpy(r, kRows, sizeof kRows);
    return r;
}
