// The race search of a SearchCondition and its in-memory filters.
#include "tflogic/race_search.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "condition.h"
#include "scmd_build.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/scp.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

// Turns the five-character JYOKEN1 into a class from 1 to 9, with 0 for "no class". Races and
// runners share the codes but not the bands: with runner false 6000 falls in 4000 to 7000 and
// gives 3, with runner true it lies between two bands and gives 0. Both filters drop a record of
// class 0 when classes are asked for.
int class_of(const char* jyoken1, char grade, bool runner) {
    if (jyoken1[0] == ' ') return 0;
    int v = mui(jyoken1, 5);
    if (v == 1 || v == 2) return 1;
    if (v == 3) return 2;
    if (runner ? (v >= 4000 && v <= 5000) : (v >= 4000 && v <= 7000)) return 3;
    if (runner ? (v >= 9000 && v <= 10000) : (v >= 8000 && v <= 14000)) return 4;
    if (runner ? (v >= 15000 && v <= 16000) : (v >= 15000 && v <= 19000)) return 5;
    if (v == 4) {
        // Only value 4 looks at the grade, which splits it into 9, 8, 7 and, for any other grade
        // character, 6.
        if (grade == '0' || grade == '3') return 9;
        if (grade == '1' || grade == '4') return 8;
        if (grade == '2' || grade == '5') return 7;
        return 6;
    }
    return 0;
}

// Every character not named here, a blank included, ends in group 4, so unlike class_of there is
// no "unknown" result.
int age_of(char nseigen) {
    if (nseigen == '1' || nseigen == '5') return 1;
    if (nseigen == '2' || nseigen == '6') return 2;
    if (nseigen == '3' || nseigen == '7' || nseigen == '8') return 3;
    return 4;
}

// The numbers of a value list: single items and ranges lo-hi.
bool in_list(const std::string& value, int n) {
    for (const std::string& item : value_items(value)) {
        // The first dash splits the item, so 3-5 matches 4. A reversed range such as 5-3 matches
        // nothing, and an item whose numbers do not parse is passed over without failing the list.
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            auto v = int32_value(item);
            if (v && *v == n) return true;
        } else {
            auto a = int32_value(item.substr(0, dash)), b = int32_value(item.substr(dash + 1));
            if (a && b && *a <= n && n <= *b) return true;
        }
    }
    return false;
}

// A payout kind: its slots in the race record.
struct PayoutKind {
    // from and to are the condition keys of the lower and upper bound. offset is where the first
    // slot starts in the record, width the step to the next slot, combination the bytes to skip
    // inside a slot and amount the digits read after them.
    const char* from;
    const char* to;
    int offset, slots, width, combination, amount;
};
// For WF the second slot starts at THAI + 8 and its amount is the 6 digits at THAI + 10. Where
// combination plus amount is less than width, as in BF with 2 + 6 of 10, the rest of the slot is
// not read. A change to the record's fields must be followed here.
const PayoutKind kPayouts[] = {
    {"WF", "WT", offsetof(_tagRACERMREC, THAI), 3, 8, 2, 6},
    {"BF", "BT", offsetof(_tagRACERMREC, WHAI), 3, 10, 2, 6},
    {"QF", "QT", offsetof(_tagRACERMREC, UHAI), 3, 14, 4, 7},
    {"PF", "PT", offsetof(_tagRACERMREC, HHAI), 5, 8, 2, 6},
    {"IF", "IT", offsetof(_tagRACERMREC, WDUHAI), 7, 14, 4, 7},
    {"UF", "UT", offsetof(_tagRACERMREC, UTANHAI), 6, 14, 4, 7},
    {"SF", "ST", offsetof(_tagRACERMREC, TRENHAI), 3, 16, 6, 7},
};

bool payout_between(const char* rec, const PayoutKind& k, int lo, int hi) {
    for (int s = 0; s < k.slots; ++s) {
        const char* slot = rec + k.offset + s * k.width;
        int amount = mui(slot + k.combination, k.amount);
        // A slot with amount 0 holds no payout and must not match, even when the lower bound is 0.
        // One slot inside the bounds is enough, and both bounds are inclusive.
        if (amount != 0 && amount >= lo && amount <= hi) return true;
    }
    return false;
}

// A calendar row.
struct CalendarRow {
    char RDATE[8], KCNT[1];
    struct Slot {
        char RACEKCODE[10], SEIRCNT[2], DENRCNT[2];
    } slot[3];
};
// 8 + 1 for the date and KCNT, then three slots of 10 + 2 + 2. The rows are filled by offset and
// stepped over by this size, so padding would be an error.
static_assert(sizeof(CalendarRow) == 51);

void* fetch_calendar_rows(const char* command) {
    static const ColumnLayout layout[] = {
        NUM_COLUMN(CalendarRow, RDATE),
        NUM_COLUMN(CalendarRow, KCNT),
        RTEXT_COLUMN(CalendarRow, slot[0].RACEKCODE),
        NUM_COLUMN(CalendarRow, slot[0].SEIRCNT),
        NUM_COLUMN(CalendarRow, slot[0].DENRCNT),
        RTEXT_COLUMN(CalendarRow, slot[1].RACEKCODE),
        NUM_COLUMN(CalendarRow, slot[1].SEIRCNT),
        NUM_COLUMN(CalendarRow, slot[1].DENRCNT),
        RTEXT_COLUMN(CalendarRow, slot[2].RACEKCODE),
        NUM_COLUMN(CalendarRow, slot[2].SEIRCNT),
        NUM_COLUMN(CalendarRow, slot[2].DENRCNT),
    };
    // The 11 is the number of layout entries: two for the row and three for each of the three
    // slots. It has to change together with the table above.
    FetchSpec spec{244, sizeof(CalendarRow), layout, 11, nullptr, "成績", 0, nullptr};
    return fetch_records(command, spec);
}

// The number of races with results of the race's racecourse that day; -1
// when the day has no calendar row.
int races_of_day(const CalendarRow* cal, int n, const char* racecd) {
    for (int i = 0; i < n; ++i) {
        // Bytes 2 to 9 of a race code are its date, in the same eight digits as RDATE. A row whose
        // KCNT is a zero byte counts as no row at all.
        if (cal[i].KCNT[0] == 0 || std::memcmp(cal[i].RDATE, racecd + 2, 8) != 0) continue;
        // The first ten bytes of the code, racecourse and date, pick the slot. If the day has a
        // row but no such slot the answer is 0, which filter_races treats differently from -1: 0
        // drops the race, -1 leaves it in.
        for (const auto& s : cal[i].slot)
            if (std::memcmp(s.RACEKCODE, racecd, 10) == 0) return mui(s.SEIRCNT, 2);
        return 0;
    }
    return -1;
}

// Orders by date, then by the first two bytes of the code, then by race number. A plain comparison
// of the whole code would put the racecourse before the date.
bool race_less(const char* a, const char* b) {
    int c = std::memcmp(a + 2, b + 2, 8);
    if (c == 0) c = std::memcmp(a, b, 2);
    if (c == 0) c = std::memcmp(a + 10, b + 10, 2);
    return c < 0;
}

// The filters the query cannot express; false refuses the condition.
void* filter_races(void* races, const std::vector<ConditionEntry>& entries, bool* refused) {
    // Takes over races: on every path that returns null the array has already been released, so
    // the caller must not release it again. An empty array or an empty condition comes back
    // unchanged.
    auto* r = static_cast<_tagRACERMREC*>(races);
    int n = get_rec_size(r);
    if (n == 0 || entries.empty()) return r;
    std::vector<CalendarRow> calendar;
    int day = 0;
    if (const std::string* rv = condition_value(entries, "R")) {
        int v = std::atoi(rv->c_str());
        // 13 and 14 are no race numbers but stand for the last race but one and the last race of
        // the day. race_search leaves them out of the query, because the answer depends on the
        // calendar.
        if (v == 13 || v == 14) {
            auto* cal = static_cast<CalendarRow*>(fetch_calendar_rows(""));
            if (!cal) {
                release_data(r);
                return nullptr;
            }
            // The rows are copied so that the fetched array can be released here, and the later
            // returns have only r to look after.
            calendar.assign(cal, cal + get_rec_size(cal));
            release_data(cal);
            day = v;
        }
    }
    struct Range {
        const PayoutKind* kind;
        int lo, hi;
    };
    std::vector<Range> ranges;
    for (const PayoutKind& k : kPayouts) {
        const std::string* f = condition_value(entries, k.from);
        const std::string* t = condition_value(entries, k.to);
        // A payout filter needs both of its bounds; with one missing the kind is not filtered.
        if (!f || !t) continue;
        auto lo = int32_value(first_item(*f)), hi = int32_value(first_item(*t));
        // A bound that is no number fails the whole search instead of quietly widening it.
        if (!lo || !hi) {
            *refused = true;
            release_data(r);
            return nullptr;
        }
        ranges.push_back({&k, *lo, *hi});
    }
    const std::string* classes = condition_value(entries, "L");
    const std::string* ages = condition_value(entries, "A");
    // A race must pass every test below. The payout kinds are joined by AND, while inside one kind
    // any single slot may match.
    return keep_records(
        r, sizeof(_tagRACERMREC),
        [&](const char* rec) {
            const auto& race = *reinterpret_cast<const _tagRACERMREC*>(rec);
            if (day) {
                int count = races_of_day(calendar.data(), static_cast<int>(calendar.size()), race.RACECD);
                int no = mui(race.RACECD + 10, 2);
                // With 12 races that day, 13 keeps race 11 and 14 keeps race 12. A day without a
                // calendar row gives -1 and skips the test.
                if (count >= 0 && no != (day == 13 ? count - 1 : count)) return false;
            }
            for (const Range& g : ranges)
                if (!payout_between(rec, *g.kind, g.lo, g.hi)) return false;
            if (classes) {
                int c = race_class(race);
                if (c == 0 || !in_list(*classes, c)) return false;
            }
            if (ages && !in_list(*ages, race_age_class(race))) return false;
            return true;
        },
        race_less);
}

// One selector picks the races: TF with TT, else KF with KT, else N with G. Without one, or with
// its partner missing, the result is null. The other keys add terms to the command, and what it
// cannot express is left to filter_races. Each term ends in "&", so pieces can be appended in any
// order.
void* race_search(const char* condition, bool laps) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    auto get = [&](const char* k) { return condition_value(entries, k); };
    std::string cmd;
    if (const std::string* tf = get("TF")) {
        const std::string* tt = get("TT");
        if (!tt) return nullptr;
        // Only the first eight characters of each bound are used. P counts in this branch alone;
        // with KF the racecourse comes from the first two characters of KF.
        cmd += "negahi+>>I=" + tf->substr(0, 8) + "&negahi+<<I=" + tt->substr(0, 8) + "&";
        if (const std::string* p = get("P")) cmd += list_terms(*p, "basyocd", 0);
    } else if (const std::string* kf = get("KF")) {
        const std::string* kt = get("KT");
        // The length test must come before the cuts, since substr throws when the start lies past
        // the end. Characters 0-1 give basyocd, 2-5 ne and 6-9 kai; of KT only characters 6-9 are
        // used, so a range stays within KF's racecourse and year.
        if (!kt || kf->size() < 10 || kt->size() < 10) return nullptr;
        cmd += list_terms(kf->substr(0, 2), "basyocd", 0);
        cmd += list_terms(kf->substr(2, 4), "ne", 1);
        cmd += "kai+>>AK=" + kf->substr(6, 4) + "&kai+<<AK=" + kt->substr(6, 4) + "&";
    } else if (const std::string* name = get("N")) {
        const std::string* g = get("G");
        if (!g) return nullptr;
        auto* codes = static_cast<_tagRACECODEREC*>(get_racename_list(name->c_str(), g->empty() ? ' ' : (*g)[0]));
        if (!codes) return nullptr;
        int n = get_rec_size(codes);
        // A name that matches no race is an empty result, not a failure, so an empty array is
        // returned and not null. Going on would send a command without any selector.
        if (n == 0) {
            release_data(codes);
            return alloc_data(sizeof(_tagRACERMREC), 0);
        }
        for (int i = 0; i < n; ++i) {
            // One code gives a plain "=". With three, the first opens the bracket and the last
            // closes it: racecd+(=a&racecd+O=b&racecd+O)=c. With two there is no middle form.
            const char* form = n == 1 ? "=" : i == 0 ? "+(=" : i + 1 == n ? "+O)=" : "+O=";
            cmd += std::string("racecd") + form + std::string(codes[i].RACECD, 12) + "&";
        }
        release_data(codes);
    } else {
        return nullptr;
    }
    // Keys without a branch are passed over, among them L, A and the payout bounds, which
    // filter_races reads from the same entries. DF works only with DT: 1200 and 1600 become the
    // range 1200-1600.
    for (const ConditionEntry& e : entries) {
        const std::string& k = e.key;
        if (k == "DF") {
            if (const std::string* dt = get("DT")) cmd += list_terms(e.value + "-" + *dt, "kyori", 1);
        } else if (k == "C") cmd += list_terms(e.value, "course", 0);
        else if (k == "B") {
            cmd += course_terms(e.value);
        } else if (k == "H") cmd += list_terms(e.value, "pace", 0);
        else if (k == "Z") cmd += list_terms(e.value, "tenki", 0);
        else if (k == "J") cmd += list_terms(e.value, "baba", 0);
        else if (k == "TS") cmd += list_terms(e.value, "tosu", 1);
        else if (k == "MW") cmd += list_terms(e.value, "usa", 0);
        else if (k == "US") cmd += list_terms(e.value, "utisoto", 0);
        else if (k == "R" && std::atoi(e.value.c_str()) < 13) cmd += list_terms(e.value, "race", 0);
        else if (k == "RNM" && !e.value.empty()) {
            // The race name as the condition block reads it: names starting
            // with it, or the name itself when it ends in "/". A bound value
            // (fetch_records binds every value), its % and _ literal.
            if (e.value.back() == '/') cmd += "toku15=" + e.value.substr(0, e.value.size() - 1) + "&";
            else cmd += "toku15+F=" + e.value + "&";
        }
    }
    if (!cmd.empty() && cmd.back() == '&') cmd.pop_back();
    void* races = race_results_by_cmd(cmd.c_str());
    if (!races) return nullptr;
    bool refused = false;
    races = filter_races(races, entries, &refused);
    if (!races) return nullptr;
    return laps ? add_race_laps(races) : races;
}

// Graded-race rows.
struct GradeRow {
    char RACECD[12], GRADE[1], GCODE[6], TOKU15[30], TOUZAI[1], KAI[2], KAISAI[2];
};
// 12 + 1 + 6 + 30 + 1 + 2 + 2; the layout below fills the fields by offset, one entry for each.
static_assert(sizeof(GradeRow) == 54);

const ColumnLayout kGradeLayout[] = {
    TEXT_COLUMN(GradeRow, RACECD), TEXT_COLUMN(GradeRow, GRADE), TEXT_COLUMN(GradeRow, GCODE),
    TEXT_COLUMN(GradeRow, TOKU15), TEXT_COLUMN(GradeRow, TOUZAI), TEXT_COLUMN(GradeRow, KAI),
    TEXT_COLUMN(GradeRow, KAISAI),
};

void* fetch_grade_rows(const char* command) {
    cb_SCP_wnd("重賞名", 0, 0);
    std::string cmd = command;
    FetchSpec spec{236, sizeof(GradeRow), kGradeLayout, 7, "&gcode+bo=a", nullptr, 0, nullptr};
    void* rows = fetch_records(cmd.c_str(), spec);
    cb_SCP_wnd("重賞名", 1, 0);
    return rows;
}

}  // namespace

int race_class(const _tagRACERMREC& r) { return class_of(r.JYOKEN1, r.GRADE[0], false); }

// JYONS decides when it is a digit from 0 to 8: 0 gives 1, 1 gives 2, then odd digits give 3 and
// even ones 4, so 5 gives 3 and 6 gives 4. Anything else, 9 included, falls back to NSEIGEN.
int race_age_class(const _tagRACERMREC& r) {
    char d = r.JYONS[0];
    if (d >= '0' && d <= '8') {
        int v = d - '0';
        if (v == 0) return 1;
        if (v == 1) return 2;
        return v % 2 ? 3 : 4;
    }
    return age_of(r.NSEIGEN[0]);
}

void* get_race2cmd(const char* condition) { return race_search(condition, true); }
void* get_race2cmd_nk(const char* condition) { return race_search(condition, false); }

void* get_racename() {
    auto* rows = static_cast<GradeRow*>(fetch_grade_rows("racecd=000000000000"));
    if (!rows) return nullptr;
    int n = get_rec_size(rows);
    auto* out = static_cast<_tagRACENAMEREC*>(alloc_data(sizeof(_tagRACENAMEREC), n));
    if (out) {
        for (int i = 0; i < n; ++i) {
            // TOKU15 is a fixed field of 30 bytes without a terminator, so the length is passed
            // and the padding blanks are cut. The record is zeroed first, which leaves zero bytes
            // after a shorter name.
            std::string name(rows[i].TOKU15, 30);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            std::memset(&out[i], 0, sizeof out[i]);
            std::memcpy(out[i].NAME, name.data(), name.size());
            out[i].GRADE[0] = rows[i].GRADE[0];
            out[i].TOUZAI[0] = rows[i].TOUZAI[0];
        }
    }
    release_data(rows);
    return out;
}

// Works in two steps: name and grade give a GCODE, and that GCODE gives the race codes. An empty
// array means nothing was found and null means a failure; race_search relies on the difference.
void* get_racename_list(const char* name, char grade, char) {
    if (!name) return nullptr;
    // The name is bound: it is the user's text.
    std::string g(1, grade);
    bool none = false;
    auto st = static_cast<SQLHSTMT>(
        run_bound("select GCODE from ZQSEI1GCODE where TOKU15=? and GRADE=? order by GCODE", {name, g}, &none));
    if (!st) return none ? alloc_data(sizeof(_tagRACECODEREC), 0) : nullptr;
    char gcode[32] = "";
    // Only the first row is read, so when a name and grade have several GCODEs the lowest in the
    // query's order is used.
    int r = ZQB_sqlgetdata2(st, 1, 1, gcode, sizeof gcode);
    ZQB_freehstmt(st);
    if (r < 0) return nullptr;
    // The count sizes the array before the codes are read. read_rows stops at n, so rows added
    // between the two queries cannot run past the end.
    int n = count_bound("select count(*) from ZQSEI1GCODE where GCODE=? and RACECD<>'000000000000'", {gcode});
    if (n < 0) return nullptr;
    auto* codes = static_cast<_tagRACECODEREC*>(alloc_data(sizeof(_tagRACECODEREC), n));
    if (!codes || n == 0) return codes;
    st = static_cast<SQLHSTMT>(
        run_bound("select RACECD from ZQSEI1GCODE where GCODE=? and RACECD<>'000000000000'", {gcode}, &none));
    if (!st) {
        release_data(codes);
        return none ? alloc_data(sizeof(_tagRACECODEREC), 0) : nullptr;
    }
    static const ColumnLayout layout[] = {TEXT_COLUMN(_tagRACECODEREC, RACECD)};
    int rows = read_rows(st, reinterpret_cast<char*>(codes), n, sizeof(_tagRACECODEREC), layout, 1);
    ZQB_freehstmt(st);
    if (rows < 0) {
        release_data(codes);
        return nullptr;
    }
    // A stored code that is no RaceCode names no race; its bytes never go on
    // into a search.
    return keep_records(codes, sizeof(_tagRACECODEREC), 2, 4, [](const char* c) { return is_race_code(c); });
}

// The text is a runner command, then optionally "&&" and a condition. It is cut at the first "&&";
// without one the whole text is the command and no filter applies. Null is taken as an empty text.
void* get_race22cmd(const char* text) {
    std::string t = text ? text : "";
    size_t split = t.find("&&");
    std::string cmd = t.substr(0, split), filter = split == std::string::npos ? "" : t.substr(split + 2);
    if (!cmd.empty() && cmd.back() == '&') cmd.pop_back();
    void* runners = runner_results_by_cmd(cmd.c_str(), 8, 0);
    // A null or empty result goes back as it is, so callers can still tell failure from no
    // runners.
    if (!runners || get_rec_size(runners) == 0) return runners;
    std::vector<ConditionEntry> entries = parse_condition(filter.c_str());
    const std::string* classes = condition_value(entries, "L");
    const std::string* ages = condition_value(entries, "A");
    if (!classes && !ages) return runners;
    auto keep = [&](const char* rec) {
        const auto& h = *reinterpret_cast<const _tagRACERHREC*>(rec);
        if (classes) {
            // Uses the narrower runner bands, so the same L value can keep a race in filter_races
            // and drop its runner here. The age likewise comes from NSEIGEN alone, without the
            // JYONS step of race_age_class.
            int c = class_of(h.JYOKEN1, h.GRADE[0], true);
            if (c == 0 || !in_list(*classes, c)) return false;
        }
        return !ages || in_list(*ages, age_of(h.NSEIGEN[0]));
    };
    // The comparison puts no runner before another, so no order is asked for, unlike the race
    // filter with race_less.
    return keep_records(runners, sizeof(_tagRACERHREC), keep, [](const char*, const char*) { return false; });
}
