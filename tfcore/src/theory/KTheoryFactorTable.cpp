// The descriptor table of the tally-shaped items and the routine that
// evaluates a row: walk the source's runs in the period window, keep those
// passing the row's filters, tally them in the row's form, rank, write.
#include "tfcore/KTheoryFactorTable.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "family_rows.h"

namespace theoryfactor {

namespace {

using Run = KTheoryHorseRaceHorse;

// Bit n stands for finishing place n, so run_row can test a finish f with 1 << f. For win |
// second, which is 6, a second place (4) is a hit and a third place (8) is not.
constexpr unsigned win = 1u << 1, second = 1u << 2, third = 1u << 3;

// Rows for a rate, a mean finish and the four-counter forms of own runs.
constexpr Row rate(unsigned filters, unsigned hits, const char* head, const char* format = "%1d.%03d") {
    // The two -1 values mean no period and no limit on the number of runs: the whole loaded
    // history counts. The hits mask decides which finishes form the numerator.
    return {Source::own, filters, Form::rate, hits, false, -1, -1, true, HasRule::counted, false, format,
            {head, nullptr, nullptr, nullptr}, Lead::none, nullptr};
}
constexpr Row meanfinish(unsigned filters, int limit = -1) {
    // A limit of 0 or 1 names the parameter, a or b, that holds the number of runs to take; -1
    // takes all. The row ranks lower values first, as a small mean finish is the better one.
    return {Source::own, filters, Form::meanfinish, 0, false, -1, limit, false, HasRule::counted, false, "%2d.%1d",
            {"着順平均", nullptr, nullptr, nullptr}, Lead::none, nullptr};
}
constexpr Row counters(unsigned filters, Form form, const char* format = "%3d") {
    // Shared by the three forms that show four counts. The form changes only the value used for
    // ranking, not the columns.
    return {Source::own, filters, form, 0, false, -1, -1, true, HasRule::counted, false, format,
            {"１着", "２着", "３着", "着外"}, Lead::none, nullptr};
}

// range leaves the distance test to kyoricheck, while the tolerance used by the rows of rides,
// trainers and offspring is a plain band in metres.
constexpr unsigned course = surface | range;

// Items computing the same thing share a row.
constexpr Row r10 = meanfinish(racecourse);
// The 1 makes parameter b the number of runs: with b = 3, the mean is taken over the latest three
// runs that pass the surface and distance filters.
constexpr Row r11 = meanfinish(course, 1);
constexpr Row r114 = meanfinish(0);
constexpr Row r115 = meanfinish(racecourse | meeting);
constexpr Row r119 = meanfinish(course | racecourse);  // also 124
constexpr Row r12 = rate(0, win | second, "連対率");
constexpr Row r13 = rate(0, win, "勝率");
constexpr Row r39 = rate(0, win | second | third, "３着内率");
constexpr Row r80 = rate(0, second, "２着率");
constexpr Row r85 = rate(0, third, "３着率");
constexpr Row r14 = rate(course, win | second, "連対率");         // also 74
constexpr Row r15 = rate(course, win, "勝率");                    // also 72
constexpr Row r40 = rate(course, win | second | third, "３着内率");  // also 76
constexpr Row r81 = rate(course, second, "２着率");
constexpr Row r86 = rate(course, third, "３着率");
constexpr Row r68 = rate(course | racecourse, win, "勝率", "%2d.%03d");
constexpr Row r103 = rate(racesclass, win, "勝率");
constexpr Row r104 = rate(racesclass, win | second, "連対率");
constexpr Row r105 = rate(racesclass, win | second | third, "３着内率");
constexpr Row r17 = counters(going, Form::placing);
constexpr Row r18 = counters(surface, Form::wins);
constexpr Row r32 = counters(gate, Form::placing);
constexpr Row r33 = counters(fieldsize, Form::placing);
constexpr Row r34 = counters(0, Form::points);
constexpr Row r35 = counters(season, Form::placing);
constexpr Row r36 = counters(jockey, Form::placing);
constexpr Row r45 = counters(0, Form::wins, "%4d");
constexpr Row r49 = counters(racecourse | meeting, Form::placing, "%4d");
constexpr Row r53 = counters(course | racecourse, Form::wins, "%4d");

// Rides.
// A jockey row: the rides of the period in parameter 1; a distance is a
// plain tolerance in metres, as stored theories were always read.
constexpr Row rides(Row r) {
    r.source = Source::rides;
    r.period = 1;
    return r;
}
// The win count that ranks every runner whose jockey has any ride loaded.
constexpr Row anyride(Row r) {
    r = rides(r);
    // A runner now counts as ranked once any ride is loaded, even if none passes the filters and
    // the count stays 0. This suits the counting forms only; a rate or mean finish would divide by
    // that 0.
    r.has = HasRule::anyrow;
    // Prints the four counts as zeros for runners that have nothing to show, instead of leaving
    // the cells empty.
    r.showall = true;
    return r;
}
constexpr Row withtrainer(Row r) {
    // Puts a name column in front, so the values start one column further right in run_row.
    r.lead = Lead::trainer;
    r.leadhead = "厩舎名";
    return r;
}
constexpr unsigned near = surface | tolerance;
constexpr unsigned track = near | racecourse;

constexpr Row j22 = anyride(counters(0, Form::wins, "%4d"));
constexpr Row j113 = rides(meanfinish(0));
constexpr Row j23 = rides(rate(0, win | second, "連対率"));
constexpr Row j24 = rides(rate(0, win, "勝率"));
constexpr Row j41 = rides(rate(0, win | second | third, "３着内率"));
constexpr Row j82 = rides(rate(0, second, "２着率"));
constexpr Row j87 = rides(rate(0, third, "３率"));
constexpr Row j26 = rides(rate(near, win, "勝率"));
constexpr Row j25 = rides(rate(near, win | second, "連対率"));
constexpr Row j42 = rides(rate(near, win | second | third, "３着内率"));
constexpr Row j83 = rides(rate(near, second, "２着率"));
constexpr Row j88 = rides(rate(near, third, "３着率"));
constexpr Row j63 = rides(meanfinish(near));
constexpr Row j27 = anyride(counters(track, Form::wins, "%4d"));
constexpr Row j129 = rides(meanfinish(track));  // also 125
constexpr Row j69 = rides(rate(track, win, "勝率", "%2d.%03d"));
constexpr Row finishers(Row r) {
    // Leaves runs with finish 0 out of the rate altogether: one win in five rides, one of them
    // with finish 0, gives 0.250 instead of 0.200.
    r.finishersonly = true;
    return r;
}
constexpr Row j73 = finishers(rides(rate(near, win, "勝率")));
constexpr Row j75 = finishers(rides(rate(near, win | second, "連対率")));
constexpr Row j77 = finishers(rides(rate(near, win | second | third, "３着内率")));
constexpr Row j71 = rides(counters(surface, Form::wins));
constexpr Row j59 = rides(meanfinish(racecourse));
constexpr Row j62 = rides(counters(going, Form::placing));
constexpr Row j90 = anyride(counters(racesclass, Form::wins, "%4d"));
constexpr Row j127 = rides(meanfinish(racesclass));
constexpr Row j92 = rides(rate(racesclass, win, "勝率"));
constexpr Row j91 = rides(rate(racesclass, win | second, "連対率"));
constexpr Row j93 = rides(rate(racesclass, win | second | third, "３着内率"));
constexpr Row j94 = rides(rate(racesclass, second, "２着率"));
constexpr Row j95 = rides(rate(racesclass, third, "３率"));
constexpr Row j50 = rides(counters(racecourse | meeting, Form::placing));
constexpr Row j116 = rides(meanfinish(racecourse | meeting));
constexpr Row j46 = rides(counters(season, Form::placing));
constexpr Row j57 = rides(counters(gate, Form::placing));
constexpr Row j58 = rides(counters(fieldsize, Form::placing));
constexpr Row j67 = withtrainer(rides(counters(trainer, Form::placing)));
constexpr Row j123 = withtrainer(rides(meanfinish(trainer)));

// Trainer runs.
// A trainer row: the runs of the trainer's horses in the period of
// parameter 1, the trainer's name in front; a distance is a plain
// tolerance in metres, as stored theories were always read.
constexpr Row stable(Row r) {
    r.source = Source::trainer;
    r.period = 1;
    r.lead = Lead::trainer;
    r.leadhead = "厩舎名";
    return r;
}
constexpr const char* rate3 = "%2d.%03d";
constexpr unsigned band = surface | tolerance;
constexpr unsigned bandcourse = band | racecourse;

constexpr Row s28 = stable(rate(0, win | second, "連対率", rate3));
constexpr Row s43 = stable(rate(0, win | second | third, "３着内率", rate3));
constexpr Row s44 = stable(rate(0, win, "勝率", rate3));
constexpr Row s84 = stable(rate(0, second, "２着率", rate3));
constexpr Row s89 = stable(rate(0, third, "３着率", rate3));
constexpr Row s29 = stable(counters(0, Form::wins));
constexpr Row s56 = stable(rate(band, win, "勝率", rate3));
constexpr Row s122 = stable(meanfinish(band));  // also 64
constexpr Row s70 = stable(rate(bandcourse, win, "勝率", rate3));
constexpr Row s126 = stable(meanfinish(bandcourse));  // also 120
constexpr Row s54 = stable(counters(bandcourse, Form::wins));
constexpr Row s60 = stable(meanfinish(racecourse));
constexpr Row s96 = stable(counters(racesclass, Form::wins));
constexpr Row s128 = stable(meanfinish(racesclass));
constexpr Row s97 = stable(rate(racesclass, win | second, "連対率", rate3));
constexpr Row s98 = stable(rate(racesclass, win, "勝率", rate3));
constexpr Row s99 = stable(rate(racesclass, win | second | third, "３着内率", rate3));
constexpr Row s100 = stable(rate(racesclass, second, "２着率", rate3));
constexpr Row s101 = stable(rate(racesclass, third, "３着率", rate3));
constexpr Row s51 = stable(counters(racecourse | meeting, Form::placing));
constexpr Row s47 = stable(counters(season, Form::placing));
constexpr Row headed(Row r, const char* head) {
    // Replaces the first heading, the only one that a mean finish row shows.
    r.heads[0] = head;
    return r;
}
constexpr Row s117 = headed(stable(meanfinish(racecourse | meeting)), "平均着順");

// Offspring runs.
// A sire row: the runs of the sire's offspring in the period of parameter
// 1, the sire's name in front; the distance tolerance as the trainer's.
constexpr Row sire(Row r, const char* leadhead = "父馬") {
    r.source = Source::offspring;
    r.period = 1;
    r.lead = Lead::sire;
    r.leadhead = leadhead;
    return r;
}

constexpr Row o19 = sire(rate(band, win, "勝率", rate3));  // also 20
constexpr Row o108 = sire(rate(racesclass, win, "勝率", rate3), "父名");
constexpr Row o109 = sire(rate(racesclass, win | second, "連対率", rate3), "父名");
constexpr Row o110 = sire(rate(racesclass, win | second | third, "３着内率", rate3), "父名");
constexpr Row o111 = sire(meanfinish(band));  // also 121, 65
constexpr Row o112 = sire(meanfinish(bandcourse));
constexpr Row o61 = sire(meanfinish(racecourse));
constexpr Row o118 = sire(meanfinish(racecourse | meeting));
constexpr Row o52 = sire(counters(racecourse | meeting, Form::placing));
constexpr Row o48 = sire(counters(season, Form::placing));
constexpr Row o106 = sire(counters(going, Form::placing, "%4d"));
constexpr Row o55 = sire(counters(band, Form::wins));
constexpr Row o107 = sire(counters(surface, Form::wins, "%4d"));

// Built once on first use and indexed by item number, 0 to 134. An item without a row stays null,
// which row_of hands on to its caller. Several numbers may point at the same row, such as 119 and
// 124, so a change to a shared row affects all of them.
const std::array<const Row*, 135>& rows() {
    static const auto t = [] {
        std::array<const Row*, 135> t{};
        t[10] = &r10, t[11] = &r11, t[114] = &r114, t[115] = &r115, t[119] = &r119, t[124] = &r119;
        t[12] = &r12, t[13] = &r13, t[39] = &r39, t[80] = &r80, t[85] = &r85;
        t[14] = &r14, t[74] = &r14, t[15] = &r15, t[72] = &r15, t[40] = &r40, t[76] = &r40;
        t[81] = &r81, t[86] = &r86, t[68] = &r68, t[103] = &r103, t[104] = &r104, t[105] = &r105;
        t[17] = &r17, t[18] = &r18, t[32] = &r32, t[33] = &r33, t[34] = &r34, t[35] = &r35, t[36] = &r36;
        t[45] = &r45, t[49] = &r49, t[53] = &r53;
        // Rides.
        t[22] = &j22, t[113] = &j113, t[23] = &j23, t[24] = &j24, t[41] = &j41, t[82] = &j82, t[87] = &j87;
        t[26] = &j26, t[25] = &j25, t[42] = &j42, t[83] = &j83, t[88] = &j88, t[63] = &j63, t[27] = &j27;
        t[129] = &j129, t[125] = &j129, t[69] = &j69, t[73] = &j73, t[75] = &j75, t[77] = &j77, t[71] = &j71;
        t[59] = &j59, t[62] = &j62, t[90] = &j90, t[127] = &j127, t[92] = &j92, t[91] = &j91, t[93] = &j93;
        t[94] = &j94, t[95] = &j95, t[50] = &j50, t[116] = &j116, t[46] = &j46, t[57] = &j57, t[58] = &j58;
        t[67] = &j67, t[123] = &j123;
        // Trainer runs.
        t[28] = &s28, t[43] = &s43, t[44] = &s44, t[84] = &s84, t[89] = &s89, t[29] = &s29, t[56] = &s56;
        t[122] = &s122, t[64] = &s122, t[70] = &s70, t[126] = &s126, t[120] = &s126, t[54] = &s54, t[60] = &s60;
        t[96] = &s96, t[128] = &s128, t[97] = &s97, t[98] = &s98, t[99] = &s99, t[100] = &s100, t[101] = &s101;
        t[51] = &s51, t[47] = &s47, t[117] = &s117;
        // Offspring runs.
        t[19] = &o19, t[20] = &o19, t[108] = &o108, t[109] = &o109, t[110] = &o110, t[111] = &o111;
        t[121] = &o111, t[65] = &o111, t[112] = &o112, t[61] = &o61, t[118] = &o118, t[52] = &o52, t[48] = &o48;
        t[106] = &o106, t[55] = &o55, t[107] = &o107;
        return t;
    }();
    return t;
}

// Class points of a first, second and third place by class level.
constexpr int points_of[8][3] = {{0, 0, 0}, {24, 8, 6}, {14, 7, 5}, {10, 6, 4},
                                 {6, 4, 2},  {4, 2, 1},  {2, 1, 0},  {1, 0, 0}};

int season_of(int date) {
    // Takes the month out of a yyyymmdd number: 20240315 / 100 % 100 is 3. March to May give 0,
    // June to August 1, September to November 2, and December to February 3.
    int m = date / 100 % 100;
    return m >= 3 && m <= 5 ? 0 : m >= 6 && m <= 8 ? 1 : m >= 9 && m <= 11 ? 2 : 3;
}

// Up to 8 runners is a small field, 9 to 13 a medium one, 14 and more a large one.
int field_class(int n) { return n <= 8 ? 0 : n <= 13 ? 1 : 2; }

// Inner 0, middle 1, outer 2.
int runner_gate(int i, int n) { return i <= 1 ? 0 : i >= n - 2 ? 2 : 1; }
// The same split as runner_gate, but for a gate counted from 1 where that one takes an index from
// 0. In a field of 14, gates 13 and 14 are outer here and indexes 12 and 13 there. The inner test
// comes first, so gate 2 of 3 is inner.
int run_gate(int g, int s) { return g <= 2 ? 0 : g > s - 2 ? 2 : 1; }

// The jockey and the trainer of a row, where its source holds them (own
// runs hold no trainer, rides no jockey).
template <class R>
const char* jockey_of(const R& r) {
    // Decided while compiling for each row type. A source without the field gives null, and
    // same_code never matches null.
    if constexpr (requires { r.jockey; }) return r.jockey;
    else return nullptr;
}
template <class R>
const char* trainer_of(const R& r) {
    if constexpr (requires { r.kyusyacd; }) return r.kyusyacd;
    else return nullptr;
}

bool same_code(const char* code, const char* wanted) {
    static const char none[5] = {};
    // Codes are compared over their full five bytes without a terminator. An unset code matches
    // nothing, not even another unset one, so unknown persons are not taken for the same.
    return code && std::memcmp(code, none, 5) != 0 && std::memcmp(code, wanted, 5) == 0;
}

// Rows of every source are read through the same field names.
template <class R>
bool passes(const KCalcTheory& c, const Row& row, int runner, int a, const R& r) {
    // Each filter bit that is set must hold, and a row without filters accepts any run. Parameter
    // a is the distance setting for both distance filters.
    unsigned f = row.filters;
    if ((f & surface) && r.surface != static_cast<char>(c.surface)) return false;
    if ((f & range) && kyoricheck(r.distance, c.distance, a) != 0) return false;
    // Both ends are included: for a race of 1600 metres and a = 200, runs from 1400 to 1800 pass.
    if ((f & tolerance) && (r.distance < c.distance - a || r.distance > c.distance + a)) return false;
    if ((f & racecourse) && r.place != c.place) return false;
    // Compares only the meeting number, so the rows that use it set the racecourse filter as well.
    if ((f & meeting) && r.kai != c.kai) return false;
    if ((f & season) && season_of(r.date) != season_of(c.date)) return false;
    // The trainer's runs hold no going, nor they and the offspring runs a
    // gate or field size; no row of theirs filters on them.
    if constexpr (requires { r.baba; })
        if ((f & going) && r.baba != c.baba) return false;
    if ((f & racesclass) && r.classlevel != c.classlevel) return false;
    if constexpr (requires { r.gate; r.tosu; }) {
        // A run with a gate below 1 cannot be classed and fails. The field size of the past run
        // and that of the current race each decide their own outer gates.
        if ((f & gate) && (r.gate < 1 || run_gate(r.gate, r.tosu) != runner_gate(runner, c.tosu))) return false;
        if ((f & fieldsize) && field_class(r.tosu) != field_class(c.tosu)) return false;
    }
    if ((f & jockey) && !same_code(jockey_of(r), c.runners[runner].kisyucd)) return false;
    if ((f & trainer) && !same_code(trainer_of(r), c.runners[runner].kyusyacd)) return false;
    return true;
}

// Hands `use` the rows a source holds for a runner, loading them first
// with the row's period; a runner whose trainer or sire is unknown has none.
template <class Use>
void with_rows(KCalcTheory& c, Source s, int months, int runner, Use use) {
    switch (s) {
    case Source::own:
        // The loaded flag keeps the search from being repeated for each runner and each further
        // row of the same source.
        if (!c.horseloaded) c.horsesearch();
        use(c.runners[runner].runs);
        return;
    case Source::rides:
        if (!c.jockeyloaded) c.jockeysearch(months);
        use(c.runners[runner].rides);
        return;
    case Source::trainer: {
        if (!c.stableloaded) c.stablesearch(months);
        // The codes and the row lists are parallel arrays, so the place of the trainer's code is
        // also the place of the runs. Runners of one trainer share a list.
        int k = familyrows::index_of(c.stablecds, c.stablecount, c.runners[runner].kyusyacd);
        if (k >= 0) return use(c.stablerows[k]);
        break;
    }
    case Source::offspring: {
        // The names come with the codes in one look-up, so they are always
        // taken.
        if (!c.sireloaded) c.siresearch(months, false);
        // Works as for the trainer: runners with the same sire read one shared list.
        int k = familyrows::index_of(c.sirecds, c.sirecount, c.runners[runner].syubocd);
        if (k >= 0) return use(c.sirerows[k]);
        break;
    }
    }
    // `use` is still called for an unknown trainer or sire, with an empty list, so the caller can
    // handle both cases alike.
    use(std::vector<Run>{});
}

// What run_row gathers for one runner before turning it into the ranking value.
struct Tally {
    // The denominator of rates and means, and what is compared with the run limit.
    int count = 0;   // runs counted
    int hits = 0;    // rate numerator
    long sum = 0;    // mean finish
    // First, second and third place in order; the last counter takes anything else, finish 0
    // included.
    int placed[4] = {};
    int points = 0;
};

}  // namespace

std::string text(const char* format, int a, int b) {
    char buf[48];
    // A format with a single number ignores the second argument, so both kinds of format go
    // through this call. The result is cut at 47 characters.
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

bool writes(int pos, bool rankonly) { return !rankonly && pos >= 0 && pos < KTheoryResult::maxitem; }

// Sets the number of columns of an item and empties its headings and cells, so nothing stays from
// an earlier evaluation. pos must be a valid item index, which the caller has to test first.
void clear_columns(KCalcTheory& c, int pos, int cols) {
    KTheoryResult& res = *c.result;
    res.colcount[pos] = cols;
    for (std::string& h : res.itemhead[pos]) h.clear();
    for (auto& lines : res.itemtext[pos])
        for (std::string& line : lines) line.clear();
}

const Row* row_of(int item) { return item >= 0 && item < 135 ? rows()[static_cast<std::size_t>(item)] : nullptr; }

// Evaluates one item for all runners: gathers the matching runs, derives a value for each runner,
// ranks the values into ranks, and writes the columns unless only ranks are wanted. a and b are
// the item's two parameters, whose meaning the row decides. The return value is 0 in each case.
int run_row(KCalcTheory& c, const Row& row, int pos, int a, int b, int* ranks, bool rankonly) {
    bool has[KCalcTheory::max_runners] = {};
    double value[KCalcTheory::max_runners] = {};
    Tally tally[KCalcTheory::max_runners];
    // period names the parameter that holds the months. Any other setting gives 0, which makes
    // from 0 and so leaves the window open towards the past.
    int months = row.period == 0 ? a : row.period == 1 ? b : 0;
    int from = months > 0 ? KUtil::beforemonth(c.date, months) : 0;
    // With no limit parameter the limit is -1, a number the rising count never equals, so the loop
    // runs on to the end.
    int limit = row.limit == 0 ? a : row.limit == 1 ? b : -1;
    for (int i = 0; i < c.tosu; ++i) {
        Tally& t = tally[i];
        bool any = false;
        with_rows(c, row.source, months, i, [&](const auto& held) {
            // Taken before any filter, so it only tells whether the source holds runs at all;
            // HasRule::anyrow relies on that.
            any = !held.empty();
            // A limit of 0 must take no runs. Without this test the count would go straight to 1,
            // miss the comparison below and take them all.
            if (limit == 0) return;
            // The latest first; the rows are in date order.
            for (auto it = held.rbegin(); it != held.rend(); ++it) {
                const auto& r = *it;
                // Runs on the day of the race or later are skipped, so a result that is already
                // loaded cannot influence its own forecast.
                if (r.date >= c.date) continue;
                // The rows are walked from the latest back, so once one is older than the window,
                // so are the rest.
                if (r.date < from) break;
                if (!passes(c, row, i, a, r)) continue;
                int f = r.chaku;
                if (row.form == Form::rate) {
                    // Without finishersonly, a run with finish 0 stays in the denominator of the
                    // rate but cannot be a hit.
                    if (row.finishersonly && f == 0) continue;
                    t.hits += f >= 1 && f <= 3 && (row.hits & (1u << f)) != 0;
                } else if (row.form == Form::meanfinish) {
                    // A finish of 0 would pull the mean down, so such a run is left out and does
                    // not use up the run limit either.
                    if (f == 0) continue;
                    t.sum += f;
                } else {
                    int k = f >= 1 && f <= 3 ? f - 1 : 3;
                    ++t.placed[k];
                    // The class level is tested before it indexes the table. A win at level 1 is
                    // worth 24 points, a third place at level 3 is worth 4.
                    if (k < 3 && r.classlevel >= 0 && r.classlevel <= 7) t.points += points_of[r.classlevel][k];
                }
                // Only runs that passed the filters reach this line, so the limit means matching
                // runs, not runs looked at.
                if (++t.count == limit) break;
            }
        });
        has[i] = row.has == HasRule::anyrow ? any : t.count > 0;
        // Leaving here keeps the divisions below from meeting a count of 0 under HasRule::counted.
        if (!has[i]) continue;
        switch (row.form) {
        case Form::rate: value[i] = static_cast<double>(t.hits) / t.count; break;
        case Form::meanfinish: value[i] = static_cast<double>(t.sum) / t.count; break;
        // Weighs places 3, 2 and 1 and takes one off for each other run. Two wins, one second and
        // four unplaced runs give 6 + 2 - 4 = 4; the value can be negative.
        case Form::placing: value[i] = 3 * t.placed[0] + 2 * t.placed[1] + t.placed[2] - t.placed[3]; break;
        case Form::wins: value[i] = t.placed[0]; break;
        case Form::points: value[i] = t.points; break;
        }
    }
    // Ranks are filled in any case; has marks the runners that have a value, as a value of 0 alone
    // could also be a real result.
    c.setrank(c.tosu, row.higher, has, value, ranks);
    // Past this line pos is used as an index into the result arrays.
    if (rankonly || pos < 0 || pos >= KTheoryResult::maxitem) return 0;

    KTheoryResult& res = *c.result;
    bool four = row.form == Form::placing || row.form == Form::wins || row.form == Form::points;
    int lead = row.lead == Lead::none ? 0 : 1;
    // Has to come before the writes below, because runners without a value get no text and would
    // otherwise keep an old one.
    clear_columns(c, pos, lead + (four ? 4 : 1));
    if (lead) res.itemhead[pos][0] = row.leadhead ? row.leadhead : "";
    for (int k = 0; k < (four ? 4 : 1); ++k) res.itemhead[pos][lead + k] = row.heads[k] ? row.heads[k] : "";
    for (int i = 0; i < c.tosu; ++i) {
        // The name is written for each runner, even where no run was counted and the value cells
        // stay empty.
        if (lead) res.itemtext[pos][i][0] = row.lead == Lead::trainer ? c.runners[i].stablename : c.runners[i].sirename;
        if (four) {
            if (has[i] || row.showall)
                for (int k = 0; k < 4; ++k) res.itemtext[pos][i][lead + k] = text(row.format, tally[i].placed[k]);
        } else if (has[i]) {
            // The fraction is cut off, not rounded: a rate of 2/3 gives 0 and 666, a mean finish
            // of 3.5 gives 3 and 5. A full rate of 1 gives 1 and 1000 % 1000 = 0, printed as
            // 1.000.
            int scale = row.form == Form::rate ? 1000 : 10;
            double v = value[i];
            res.itemtext[pos][i][lead] =
                text(row.format, static_cast<int>(v), static_cast<int>(v * scale) % scale);
        }
    }
    return 0;
}

}  // namespace theoryfactor
