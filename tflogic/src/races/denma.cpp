// Race cards.
#include "tflogic/denma.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/calendar.h"
#include "tflogic/race.h"
#include "tflogic/scp.h"
#include "tflogic/spdenma.h"
#include "tflogic/year.h"
#include "win/clock.h"
#include "zq_query.h"

#define T(f) TEXT_COLUMN(_tagRACEDREC, f)
#define N(f) NUM_COLUMN(_tagRACEDREC, f)
// Columns are matched by position, so a column the record does not keep still needs its
// SKIP_COLUMN; dropping one would shift all the fields after it.
const ColumnLayout denma_layout[] = {
    T(RACECD), N(NE), SKIP_COLUMN /* GA */, SKIP_COLUMN /* HI */, N(KAI), SKIP_COLUMN /* BASYOCD */, T(KAISAI),
    SKIP_COLUMN /* RACE */, T(YOUBI), T(CYUTI), T(IPNTOK), T(HIRSYO), T(BEBAHNCD), T(BEBAHN), T(JYOHUK1),
    T(JYOHUK2), T(NSEIGEN), T(JYONS), T(JYOKEN1), T(MAEURIF), T(HASOU), T(STIMER), T(STIMEO), N(JUKAIS), T(TOKU15),
    T(TOKU7), T(CRECFLG), N(CRNEGAHI), T(CRTIME), T(CRKBAMEI), N(CRKINRYO), T(CRKISYU), N(KRNEGAHI), T(KRTIME),
    T(KRKBAMEI), N(KRKINRYO), T(KRKISYU), T(KRBASYOCD), N(RRNEGAHI), T(RRTIME), T(RRKBAMEI), N(RRKINRYO),
    T(RRKISYU), T(RRBASYOCD), T(GRADE), T(SHIBADA), T(USA), T(UTISOTO), T(COURSE), T(KYORI), N(TOSU), N(TRITOS),
    T(PACE), N(SHOKIN[0]), N(SHOKIN[1]), N(SHOKIN[2]), N(SHOKIN[3]), N(SHOKIN[4]), N(HUKASYO), T(JPNFLG),
};
const int denma_layout_columns = static_cast<int>(std::size(denma_layout));
#undef T
#undef N

#define T(f) TEXT_COLUMN(_tagRACEDHREC, f)
#define N(f) NUM_COLUMN(_tagRACEDHREC, f)
// The 17 columns of one training entry; the layout below uses them three times in a row, for TK[0]
// to TK[2].
#define TRAINING(k)                                                                                              \
    T(TK[k].TKKFLG), T(TK[k].TKKSKYCD), N(TK[k].TKNEGAHI), T(TK[k].TKBASYO), T(TK[k].TKCOURSE), T(TK[k].TKBABA), \
        T(TK[k].TK8F), T(TK[k].TK7F), T(TK[k].TK6F), T(TK[k].TK5F), T(TK[k].TK4F), T(TK[k].TK3F), T(TK[k].TK1F),  \
        T(TK[k].TKNANBU), T(TK[k].TKASIRO), T(TK[k].TKYAJIR), T(TK[k].TKZF)
const ColumnLayout denmah_layout[] = {
    T(RACECD), T(UMACD), N(WAKBAN), N(UMABAN), T(KBAMEI), T(UMAKICD), T(SEIBET), N(NENREI), T(BANUSI), T(BBANUSI),
    T(BLINK), N(KINRYO), T(BKISYCD), T(KISYU), T(BKISYU), T(TOUZAI), T(KISYOZOK), T(BKKYUSCD), T(MINARAI),
    T(KAWARIF), T(BKYUSCD), T(KYUSYA), T(BKYUSYA), T(KYSYOZOK), T(RTMKMM), T(BYOSO), TRAINING(0), TRAINING(1),
    TRAINING(2), T(TKAF), T(TKA), SKIP_COLUMN /* SYUBOCD */, T(RATING),
};
const int denmah_layout_columns = static_cast<int>(std::size(denmah_layout));
#undef TRAINING
#undef T
#undef N

// COUNT is four single bytes, lowest first, whatever the machine's byte order: 300 is stored as
// 44, 1, 0, 0 and read as 44 + 1 * 256. A null record counts as 0.
int denmasjs_count(const _tagDENMASJSREC* rec) {
    if (!rec) return 0;
    return static_cast<int>(rec->COUNT[0] | rec->COUNT[1] << 8 | rec->COUNT[2] << 16 |
                            static_cast<unsigned>(rec->COUNT[3]) << 24);
}

namespace {

// The counterpart of denmasjs_count: byte i receives bits 8 * i and up.
void put_count(_tagDENMASJSREC* rec, int n) {
    auto u = static_cast<unsigned>(n);
    for (int i = 0; i < 4; ++i) rec->COUNT[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void finish_denma(char* rec) { std::memcpy(reinterpret_cast<_tagRACEDREC*>(rec)->FIXED, "00000000", 8); }
void finish_denmah(char* rec) { std::memcpy(reinterpret_cast<_tagRACEDHREC*>(rec)->FIXED, "00000000", 8); }

void* fetch_denma(const std::string& cmd) {
    FetchSpec spec{5, sizeof(_tagRACEDREC), denma_layout, denma_layout_columns,
                   "&ne+bo=a&ga+bb=a&hi+bb=a&race+bb=a", "出馬表検索中", ' ', finish_denma};
    return fetch_records(cmd.c_str(), spec);
}

void* fetch_denmah(const std::string& cmd) {
    FetchSpec spec{12, sizeof(_tagRACEDHREC), denmah_layout, denmah_layout_columns, "&umaban+bo=a&", "出走馬検索中",
                   ' ', finish_denmah};
    return fetch_records(cmd.c_str(), spec);
}

// The four digits after the place are the year on a published card; below 1000 they mark a special
// card. "2024" is published, "0012" is special. Callers check the code's length first.
bool is_special(const char* racecode) { return mui(racecode + 2, 4) < 1000; }

// The user's runner changes over the runners of a published card.
void merge_changes(_tagRACEDHREC* runners, int n) {
    for (int i = 0; i < n; ++i) {
        _tagRACEDHREC& r = runners[i];
        // Looked up by race and horse number. Null leaves the runner as published.
        auto* c = static_cast<_tagDENMATNREC*>(get_denmatn2code(r.RACECD, nullptr, r.UMABAN));
        if (!c) continue;
        const DenmatnValues& a = c->after;
        // A blank field in the change means the published value stands; the jockey code below
        // follows the same rule.
        if (std::memcmp(a.KINRYO, "   ", 3) != 0) std::memcpy(r.KINRYO, a.KINRYO, 3);
        // Only ever sets the mark; a change without it does not clear a scratch already on the
        // card.
        if (a.SCRATCHED[0] == '9') r.BYOSO[0] = '9';
        if (std::memcmp(a.BKISYCD, "     ", 5) != 0) {
            // A scratch carries the jockey the runner had: only another
            // jockey (or a record that says its jockey changed) marks it.
            const bool other = a.JCHANGED[0] == '1' || std::memcmp(r.BKISYCD, a.BKISYCD, 5) != 0;
            std::memcpy(r.BKISYCD, a.BKISYCD, 5);
            // The jockey's name, short name and other fields go with the code as one set, so that
            // they cannot describe two different jockeys.
            std::memcpy(r.KISYU, a.KISYU, 32);
            std::memcpy(r.BKISYU, a.BKISYU, 8);
            r.TOUZAI[0] = a.TOUZAI[0];
            std::memcpy(r.KISYOZOK, a.KISYOZOK, 2);
            std::memcpy(r.BKKYUSCD, a.BKKYUSCD, 5);
            r.MINARAI[0] = a.MINARAI[0];
            if (other) r.KAWARIF[0] = '1';
        }
        release_data(c);
    }
}

// The special card a race code names; null when it cannot be read or does
// not exist.
_tagSPDENMA* special_card(const char* racecode) {
    // The special card is looked up without the two place characters. Anything but exactly one
    // record counts as not found; on success the caller releases the card.
    auto* card = static_cast<_tagSPDENMA*>(get_spdenma(racecode + 2));
    if (card && get_rec_size(card) == 1) return card;
    release_data(card);
    return nullptr;
}

}  // namespace

// Goes straight to the published cards; get_denma2code is the entry that also handles special
// ones.
void* get_denma2kcode(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    return fetch_denma(race_code_command(racecode));
}

void* get_denma2code(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    if (!is_special(racecode)) return get_denma2kcode(racecode);
    _tagSPDENMA* card = special_card(racecode);
    if (!card) return nullptr;
    // The special card is converted into an ordinary one-record list, so callers handle both kinds
    // alike. The card is released whether or not the allocation worked.
    void* r = alloc_data(sizeof(_tagRACEDREC), 1);
    if (r) conv_tn2rd(r, card);
    release_data(card);
    return r;
}

// The runners for either kind of card. The user's changes are merged only into published cards;
// special ones are built from the card alone.
void* get_denmah2code(const char* racecode, const char*) {
    if (!is_full_code(racecode)) return nullptr;
    if (!is_special(racecode)) {
        auto* runners = static_cast<_tagRACEDHREC*>(fetch_denmah(race_code_command(racecode)));
        if (runners) merge_changes(runners, get_rec_size(runners));
        return runners;
    }
    _tagSPDENMA* card = special_card(racecode);
    if (!card) return nullptr;
    int n = spdenma_runners(card);
    auto* h = static_cast<_tagRACEDHREC*>(alloc_data(sizeof(_tagRACEDHREC), n));
    // The test of h skips the conversion after a failed allocation, and the card is still released
    // below.
    for (int i = 0; h && i < n; ++i) conv_tn2rdh(&h[i], card, i);
    release_data(card);
    return h;
}

// Same walk as the result list, but over the DENRCNT columns, so days whose counts there are all
// zero are left out. Both bounds are exclusive.
void* get_denmalist2date_exa(int from, int to) {
    char where[96], label[96];
    std::snprintf(where, sizeof where, "where RDATE > %8d and RDATE < %8d", from, to);
    std::snprintf(label, sizeof label, "出馬表リスト作成中[%d-%d]", from, to);
    return race_day_list(where, "DENRCNT", label);
}

void* get_denmalist2date_ex(const char* year, const char*) {
    // Four bytes of year are read, so a shorter text is refused.
    if (!year || std::memchr(year, 0, 4)) return nullptr;
    int y = mui(year, 4);
    return get_denmalist2date_exa(y * 10000 + 101, y * 10000 + 1231);
}

// A negative d names the first day: -20240315 starts at 20240315. Zero or a positive value starts
// at today. The first day is included and there is no upper bound.
void* get_denmalist2date_ov(int d) {
    int from = d;
    if (d < 0) {
        from = -d;
    } else {
        win::LocalTime now = win::local_time();
        // Packs the date into one number as the calendar stores it: 2024, 3, 15 becomes 20240315.
        from = now.year * 10000 + now.month * 100 + now.day;
    }
    char where[64];
    std::snprintf(where, sizeof where, "where RDATE >= %8d", from);
    return race_day_list(where, "DENRCNT", "出馬表リスト作成中");
}

// Lists the runners of three days grouped by jockey (kind 0) or by stable (kind 1). All three day
// codes are required. Null means failure; no runners gives an empty list.
void* get_denma2sjs(const char* day1, const char* day2, const char* day3, int kind) {
    if (kind != 0 && kind != 1) return nullptr;
    const char* days[3] = {day1, day2, day3};
    std::vector<std::string> params;
    for (const char* d : days) {
        if (!is_full_code(d, 10)) return nullptr;
        // A day code has 10 characters and a race code 12, so the endings "00" and "99" enclose
        // all the day's races. The six texts must stand in the order of the question marks in
        // cond.
        params.push_back(std::string(d, 10) + "00");
        params.push_back(std::string(d, 10) + "99");
    }
    const char* cond = "((ZQDEN2.RACECD >= ? and ZQDEN2.RACECD <= ?) OR (ZQDEN2.RACECD >= ? and ZQDEN2.RACECD <= ?) "
                       "OR (ZQDEN2.RACECD >= ? and ZQDEN2.RACECD <= ?))";
    char sql[1024];
    // Both selects return five columns in the same order, so the reading below serves either. The
    // order puts equal codes next to each other, which the grouping relies on.
    if (kind == 0)
        std::snprintf(sql, sizeof sql,
                      "select ZQDEN2.RACECD,ZQDEN2.BKISYCD,ZQDEN2.KISYU,ZQDEN2.UMABAN,ZQDEN2.KBAMEI from "
                      "ZQDEN2,ZQJOCKEY where ZQDEN2.BKISYCD=ZQJOCKEY.BKISYCD and %s order by "
                      "ZQJOCKEY.KANA,ZQDEN2.BKISYCD,ZQDEN2.RACECD",
                      cond);
    else
        std::snprintf(sql, sizeof sql,
                      "select ZQDEN2.RACECD,ZQDEN2.BKYUSCD,ZQDEN2.KYUSYA,ZQDEN2.UMABAN,ZQDEN2.KBAMEI from "
                      "ZQDEN2,ZQSTABLE where ZQDEN2.BKYUSCD=ZQSTABLE.BKYUSCD and %s order by "
                      "ZQSTABLE.KANA,ZQDEN2.BKYUSCD,ZQDEN2.RACECD",
                      cond);
    cb_SCP_wnd("出馬表検索中", 0, 0);
    bool none = false;
    auto st = static_cast<SQLHSTMT>(tflogic_detail::run_bound(sql, params, &none));
    // Null with none set is an empty result and goes on with no rows.
    if (!st && !none) return nullptr;
    struct Work {
        char racecd[13], code[6], name[33], umaban[3], kbamei[31];
    };
    std::vector<Work> rows;
    // At most 700 rows are taken; later ones in the sort order are left out.
    for (int r = 0; st && r < 700;) {
        // Each field is one byte longer than its width and starts as zeros, so it stays
        // terminated.
        Work w{};
        char buf[128];
        char* dest[5] = {w.racecd, w.code, w.name, w.umaban, w.kbamei};
        const int width[5] = {12, 5, 32, 2, 30};
        int rc = 0;
        for (int j = 0; j < 5; ++j) {
            // The copy below takes the full width, past the end of a short text; without clearing,
            // it would pick up the rest of the column before.
            std::memset(buf, 0, sizeof buf);
            rc = ZQB_sqlgetdata2(st, 5, j + 1, buf, sizeof buf);
            if (rc == -1) {
                ZQB_freehstmt(st);
                return nullptr;
            }
            std::memcpy(dest[j], buf, static_cast<size_t>(width[j]));
        }
        rows.push_back(w);
        ++r;
        if (rc == 1) break;
    }
    if (st) ZQB_freehstmt(st);
    // One record per code; a code with more entries than a record holds goes
    // on in a further record of the same code.
    auto* out = static_cast<_tagDENMASJSREC*>(alloc_data(sizeof(_tagDENMASJSREC), static_cast<int>(rows.size())));
    if (!out) return nullptr;
    // g is the record being filled and count its entries. Codes A, A, B give record 0 with two
    // entries and record 1 with one.
    int g = -1, count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Work& w = rows[i];
        // The test of g comes first, so rows[i - 1] is not touched for the first row.
        bool same = g >= 0 && std::memcmp(w.code, rows[i - 1].code, 5) == 0 && count < denmasjs_max_entries;
        if (!same) {
            ++g;
            count = 0;
            _tagDENMASJSREC& rec = out[g];
            rec.KIND = static_cast<std::uint8_t>(kind);
            std::memcpy(rec.CODE, w.code, 5);
            std::memcpy(rec.NAME, w.name, 32);
        }
        DenmaSjsEntry& e = out[g].ENTRY[count++];
        std::memcpy(e.RACECD, w.racecd, 12);
        std::memcpy(e.UMABAN, w.umaban, 2);
        std::memcpy(e.KBAMEI, w.kbamei, 30);
        // Stored after every entry, so a record is complete whenever the next one begins.
        put_count(&out[g], count);
    }
    // With no rows g is still -1, and the list is cut to zero records.
    void* cut = realloc_data(out, sizeof(_tagDENMASJSREC), g + 1);
    if (!cut) release_data(out);
    return cut;
}

int get_1st_year_den() { return zqyear_column(2, "出馬表検索中"); }
int get_last_year_den() { return zqyear_column(3, "出馬表検索中"); }

// Finds the day code for a place, meeting, day number and year. Writes 10 characters and a
// terminator, so out needs 11 bytes. Returns 1 when found; otherwise 0, with out untouched.
int get_denmacode(char* out, signed char place, signed char kai, signed char day, int year) {
    static const char* const places[11] = {"00", "08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    // Index 0 names no racecourse of the service; 8 is 京都, whose code is "00".
    if (!out || place <= 0 || place > 10) return 0;
    char prefix[32], k[8], d[8];
    std::snprintf(prefix, sizeof prefix, "%s%d", places[static_cast<int>(place)], year);
    std::snprintf(k, sizeof k, "%02d", kai);
    std::snprintf(d, sizeof d, "%02d", day);
    cb_SCP_wnd("出馬表検索中", 0, 0);
    bool none = false;
    // "~" sorts after the digits, so the range holds the codes that begin with the prefix: for
    // place 1 in 2024, from "082024" up to "082024~". With descending order the highest matching
    // code comes first, and only that row is read.
    auto st = static_cast<SQLHSTMT>(tflogic_detail::run_bound(
        "select GA,HI from ZQDEN1 where RACECD >= ? and RACECD < ? and KAI = ? and KAISAI = ? order by RACECD desc",
        {prefix, std::string(prefix) + "~", k, d}, &none));
    if (!st) return 0;
    char ga[32] = "", hi[32] = "";
    ZQB_sqlgetdata2(st, 2, 1, ga, sizeof ga);
    ZQB_sqlgetdata2(st, 2, 2, hi, sizeof hi);
    ZQB_freehstmt(st);
    // GA and HI are padded to two digits: place 1, 2024, 3 and 5 give "0820240305".
    std::snprintf(out, 11, "%s%d%02d%02d", places[static_cast<int>(place)], year, std::atoi(ga), std::atoi(hi));
    return 1;
}
