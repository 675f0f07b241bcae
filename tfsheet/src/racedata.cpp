// The race loader: race, runners, odds, latest runs, horses and comments of
// one race, with three statistics per runner from each horse's whole
// record.
#include "tfsheet/racedata.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/odds.h"
#include "tflogic/patodds.h"
#include "tflogic/race.h"
#include "tflogic/uma.h"

namespace tfsheet {

namespace {

// Fetches one race, named by a 12-digit code, into a single file-wide instance and lends it out
// through getters that take runner numbers from 1. A load empties that instance first, then
// fetches the race, whose date and year drive the fetches after it. A missing race, runner list,
// run list or horse empties the instance again, so callers see the required parts together or
// nothing. Pointers from the getters belong to this instance and die with the next load or
// release.
struct Loaded {
    void* race = nullptr;
    void* runners = nullptr;
    int count = 0;
    void* odds = nullptr;
    void* pat = nullptr;
    void* trio = nullptr;
    void* trifecta = nullptr;
    void* runs[kMaxRunners] = {};
    void* horses[kMaxRunners] = {};
    void* comments[kMaxRunners][2] = {};
    // Runner, racecourse code 0 to 9, then finish class: 0 first, 1 second, 2 third, 3 lower.
    int course[kMaxRunners][10][4] = {};
    // Groups 0 to 4 come from surface_group. Group 5 takes runs on the race's own surface at its
    // exact distance, so one run can count twice.
    int surface[kMaxRunners][6][4] = {};
    int style[kMaxRunners][4] = {};
};

Loaded g;

// Clears the slot along with the release, so a later release_race_data does not release the same
// block again.
void drop(void*& p) {
    release_data(p);
    p = nullptr;
}

// Stops at the first byte that is no digit, a terminator included, so a short C string fails
// without being read past its end.
bool digits(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A fetched array that holds at least one record.
bool filled(const void* a) { return a && get_rec_size(a) > 0; }

// A kind flag of the all-odds record: '1' (or any mark but '0' and blank).
bool flag_set(char c) { return c != 0 && c != '0' && c != ' '; }

bool in_range(int n) { return n >= 1 && n <= g.count; }

// The surface group of a run: turf right, left, straight; dirt right, left.
int surface_group(char surface, char direction) {
    if (surface == '1') {
        if (direction == '0') return 0;
        if (direction == '1') return 1;
        if (direction == '2') return 2;
    } else if (surface == '0') {
        if (direction == '0') return 3;
        if (direction == '1') return 4;
    }
    return -1;
}

// Rebuilds the three tallies of runner i from the horse's whole record. g.runners must be loaded,
// and a horse without records keeps zeros.
void count_runs(int i, const _tagRACEDREC* race, const std::string& date) {
    std::memset(g.course[i], 0, sizeof g.course[i]);
    std::memset(g.surface[i], 0, sizeof g.surface[i]);
    std::memset(g.style[i], 0, sizeof g.style[i]);
    const auto* runner = static_cast<const _tagRACEDHREC*>(get_recat(g.runners, i));
    std::string code(runner->UMACD, 7);
    void* all = get_uma_race2code(code.c_str());
    if (!filled(all)) {
        release_data(all);
        return;
    }
    const int distance = mui(race->KYORI, 4);
    const int runs = get_rec_size(all);
    for (int r = 0; r < runs; ++r) {
        const auto* run = static_cast<const _tagRACERHREC*>(get_recat(all, r));
        // Bytes 2 to 9 of RACECD are the date, year first, so text order is date order. Runs on
        // the race day itself or later are left out, which keeps the result out of a sheet for a
        // past race.
        if (std::string(run->RACECD + 2, 8) >= date) continue;
        if (!digits(run->RACECD, 2)) continue;
        int course = (run->RACECD[0] - '0') * 10 + (run->RACECD[1] - '0');
        // The table has ten courses. A run at a higher code is skipped whole, so it is missing
        // from the surface and style tallies too.
        if (course > 9) continue;
        int place = mui(run->CYAKJUN, 2);
        // A place of 0 would give class -1 below and write outside the row.
        if (place < 1) continue;
        int cls = place <= 3 ? place - 1 : 3;
        ++g.course[i][course][cls];
        int group = surface_group(run->SHIBADA[0], run->USA[0]);
        if (group >= 0) ++g.surface[i][group][cls];
        // Direction is not compared: a left-handed turf run of 1600 counts for a right-handed turf
        // race of 1600.
        if (run->SHIBADA[0] == race->SHIBADA[0] && mui(run->KYORI, 4) == distance) ++g.surface[i][5][cls];
        if (place <= 2) {
            int style = classify_running_style(mui(run->TOSU, 2), run->TUKA[0]);
            if (style >= 1 && style <= 4) ++g.style[i][style - 1];
        }
    }
    release_data(all);
}

}  // namespace

// Returns 1 to 4 from the front of the field to the rear, or 0 when the corners cannot be judged.
// n is the field size and corners holds four two-digit positions, eight bytes. The tests go from
// strict to loose and their order matters, because a horse that led throughout would also pass the
// test for 2.
int classify_running_style(int n, const char* corners) {
    int c[4];
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        int v = mui(corners + 2 * k, 2);
        // Positions may carry an added 40: 43 reads as 3. A plain 40 is not reduced and fails the
        // next check.
        if (v > 40) v -= 40;
        if (v > 28) return 0;
        c[k] = v;
        any = any || v != 0;
    }
    // No call recorded at all tells no style.
    if (!any) return 0;
    const int c2 = c[1], c3 = c[2], c4 = c[3];
    // Without a first corner, the third and fourth alone decide.
    if (c[0] == 0) {
        if (c3 == 1 && c4 == 1) return 1;
        if ((n <= 7 && c3 <= 2 && c4 <= 2) || (n >= 8 && n <= 12 && c3 <= 3 && c4 <= 3) ||
            (n >= 13 && c3 <= 4 && c4 <= 4))
            return 2;
        if (n <= 7) return c3 < n || c4 < n ? 3 : 4;
        // With n = 15, a last corner of 7 gives 3. A last corner of 8 goes on to the cut of 12,
        // where a third corner of 11 gives 3 and 12 gives 4.
        if (c4 <= n / 2) return 3;
        int cut = n <= 12 ? n - 2 : n <= 16 ? n - 3 : n - 4;
        return c3 < cut ? 3 : 4;
    }
    if (c2 == 1 && c3 == 1 && c4 == 1) return 1;
    auto all_within = [&](int v) { return c2 <= v && c3 <= v && c4 <= v; };
    if ((n <= 7 && all_within(2)) || (n >= 8 && n <= 12 && all_within(3)) || (n >= 13 && all_within(4))) return 2;
    if (n <= 7) return c2 < n || c3 < n || c4 < n ? 3 : 4;
    if (c4 <= n / 2) return 3;
    int cut = n <= 12 ? n - 2 : n <= 16 ? n - 3 : n - 4;
    return c2 < cut || c3 < cut ? 3 : 4;
}

// Stands in for a missing odds row so that the load can go on. The caller owns the block, which is
// null if the allocation fails. Without a race it comes back with no header or dashes.
_tagODDSREC* make_empty_odds_record(const _tagRACEDREC* race) {
    auto* rec = static_cast<_tagODDSREC*>(alloc_data(sizeof(_tagODDSREC), 1));
    if (!rec || !race) return rec;
    char* o = reinterpret_cast<char*>(rec);
    const char* r = reinterpret_cast<const char*>(race);
    struct Copy {
        int to, from, width;
    };
    // The odds row's header from the race row's fields.
    const Copy copies[] = {{0, 0, 12},   {12, 12, 8},  {20, 20, 2},  {22, 22, 1},  {23, 23, 1}, {24, 24, 1},
                           {25, 25, 3},  {28, 28, 30}, {58, 58, 14}, {72, 72, 1},  {73, 74, 2}, {75, 76, 18},
                           {93, 94, 2},  {95, 96, 2},  {97, 98, 1},  {98, 99, 1},  {99, 100, 5}, {109, 337, 2},
                           {111, 339, 2}};
    // The copies go by raw offset, so a change to either record's layout must be carried into the
    // table. Race byte 73 has no counterpart, which shifts the offsets after it by one.
    for (const Copy& c : copies) std::memcpy(o + c.to, r + c.from, static_cast<size_t>(c.width));
    std::memcpy(rec->YMFLG, "0", 1);
    std::memcpy(rec->MTIME, "0000", 4);
    // Dashes fail the digit test in forecast_odds_text, so these odds print as empty cells.
    std::memset(rec->TAN, '-', sizeof rec->TAN);
    std::memset(rec->WAKU, '-', sizeof rec->WAKU);
    std::memset(rec->UMA, '-', sizeof rec->UMA);
    std::memcpy(rec->FIXED, "00000000", 8);
    return rec;
}

void release_race_data() {
    drop(g.race);
    drop(g.runners);
    drop(g.odds);
    drop(g.pat);
    drop(g.trio);
    drop(g.trifecta);
    for (int i = 0; i < kMaxRunners; ++i) {
        drop(g.runs[i]);
        drop(g.horses[i]);
        drop(g.comments[i][0]);
        drop(g.comments[i][1]);
    }
    g.count = 0;
    std::memset(g.course, 0, sizeof g.course);
    std::memset(g.surface, 0, sizeof g.surface);
    std::memset(g.style, 0, sizeof g.style);
}

// Returns 0, or -1 for a bad code or a failed required fetch. The previous race is gone even when
// the code is refused.
int load_race_data(const char* racecode) {
    release_race_data();
    if (!racecode || std::strlen(racecode) != 12 || !digits(racecode, 12)) return -1;
    auto fail = [] {
        release_race_data();
        return -1;
    };
    g.race = get_denma2code(racecode);
    if (!filled(g.race)) return fail();
    const auto* race = static_cast<const _tagRACEDREC*>(g.race);
    const std::string date(race->RACECD + 2, 8);
    const std::string year(race->NE, 4);
    g.runners = get_denmah2code(racecode, year.c_str());
    if (!filled(g.runners)) return fail();

    g.odds = get_odds2code_ex(racecode, 0);
    if (!filled(g.odds)) {
        drop(g.odds);
        g.odds = make_empty_odds_record(race);
        if (!g.odds) return fail();
    }
    g.pat = get_patodds2code(racecode);
    // Combination odds are optional: without them, or without their flags, the sorted lists stay
    // null and the load still succeeds.
    if (g.pat && !filled(g.pat)) drop(g.pat);
    if (g.pat) {
        const auto* pat = static_cast<const _tagPATODDS*>(g.pat);
        if (flag_set(pat->FLAGS[6])) g.trio = make_sorted_patodds(pat, 4);
        if (flag_set(pat->FLAGS[7])) g.trifecta = make_sorted_patodds(pat, 5);
    }

    // The race's own count where it is given, never more than the runner
    // records or the sheet's 18 rows.
    const int records = get_rec_size(g.runners);
    const int tosu = mui(race->TOSU, 2);
    // A TOSU of 16 with 18 records gives 16, and a TOSU of 0 gives 18. The cap also keeps the
    // loops below inside the per-runner arrays.
    g.count = std::min(tosu > 0 ? std::min(tosu, records) : records, kMaxRunners);

    for (int i = 0; i < g.count; ++i) {
        const auto* runner = static_cast<const _tagRACEDHREC*>(get_recat(g.runners, i));
        std::string code(runner->UMACD, 7);
        g.runs[i] = get_uma_race5(code.c_str(), date.c_str(), 5);
        // Null fails the load, but an array without records passes, as for a horse with no earlier
        // run.
        if (!g.runs[i]) return fail();
    }
    for (int i = 0; i < g.count; ++i) {
        const auto* runner = static_cast<const _tagRACEDHREC*>(get_recat(g.runners, i));
        std::string code(runner->UMACD, 7);
        g.horses[i] = get_uma2code(code.c_str());
        if (!g.horses[i]) return fail();
        count_runs(i, race, date);
    }
    for (int i = 0; i < g.count; ++i) {
        if (get_rec_size(g.runs[i]) < 1) continue;
        // The comments belong to the horse's first listed run, taken as its newest, and not to the
        // race being loaded.
        const auto* newest = static_cast<const _tagRACERHREC*>(g.runs[i]);
        const auto* runner = static_cast<const _tagRACEDHREC*>(get_recat(g.runners, i));
        std::string run_code(newest->RACECD, 12), horse(runner->UMACD, 7);
        for (int kind = 0; kind < 2; ++kind) {
            void* c = get_comment2code(run_code.c_str(), horse.c_str(), kind);
            // Exactly one record is kept; an empty or longer result is released and the slot stays
            // null.
            if (c && get_rec_size(c) == 1) g.comments[i][kind] = c;
            else release_data(c);
        }
    }
    return 0;
}

int get_runner_count() { return g.count; }
const _tagRACEDREC* get_race_record() { return static_cast<const _tagRACEDREC*>(g.race); }
const _tagRACEDHREC* get_runner_record(int n) {
    return in_range(n) ? static_cast<const _tagRACEDHREC*>(get_recat(g.runners, n - 1)) : nullptr;
}
// Points to the first of get_past_run_count(n) adjacent records, which callers step through by
// pointer.
const _tagRACERHREC* get_past_runs(int n) {
    return in_range(n) && get_rec_size(g.runs[n - 1]) > 0 ? static_cast<const _tagRACERHREC*>(g.runs[n - 1])
                                                          : nullptr;
}
int get_past_run_count(int n) { return in_range(n) ? get_rec_size(g.runs[n - 1]) : 0; }
const _tagZQBUMAREC* get_horse_record(int n) {
    return in_range(n) && get_rec_size(g.horses[n - 1]) > 0 ? static_cast<const _tagZQBUMAREC*>(g.horses[n - 1])
                                                            : nullptr;
}
const _tagCOMMENTREC* get_runner_comments(int n, int kind) {
    if (!in_range(n) || kind < 0 || kind > 1) return nullptr;
    return static_cast<const _tagCOMMENTREC*>(g.comments[n - 1][kind]);
}
int count_runner_comments() {
    int c = 0;
    for (int i = 0; i < g.count; ++i) c += (g.comments[i][0] != nullptr) + (g.comments[i][1] != nullptr);
    return c;
}
const _tagODDSREC* get_odds_record() { return static_cast<const _tagODDSREC*>(g.odds); }
const _tagPATODDS* get_pat_odds() { return static_cast<const _tagPATODDS*>(g.pat); }
const _tagSORTODDSREC* get_sorted_trio_odds() {
    return get_rec_size(g.trio) > 0 ? static_cast<const _tagSORTODDSREC*>(g.trio) : nullptr;
}
const _tagSORTODDSREC* get_sorted_trifecta_odds() {
    return get_rec_size(g.trifecta) > 0 ? static_cast<const _tagSORTODDSREC*>(g.trifecta) : nullptr;
}
int get_sorted_trio_count() { return get_rec_size(g.trio); }
int get_sorted_trifecta_count() { return get_rec_size(g.trifecta); }
int get_course_results(int n, int course, int cls) {
    if (!in_range(n) || course < 0 || course > 9 || cls < 0 || cls > 3) return 0;
    return g.course[n - 1][course][cls];
}
int get_surface_results(int n, int group, int cls) {
    if (!in_range(n) || group < 0 || group > 5 || cls < 0 || cls > 3) return 0;
    return g.surface[n - 1][group][cls];
}
// The index is 0 to 3, one less than the value classify_running_style returns.
int get_style_counts(int n, int style) {
    if (!in_range(n) || style < 0 || style > 3) return 0;
    return g.style[n - 1][style];
}

}  // namespace tfsheet
