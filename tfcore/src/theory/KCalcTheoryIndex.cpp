// The index factors: the direct-link index of the courses a runner ran on,
// the pace index of its last two runs, the speed index and fourth-corner
// averages, the card's speed index and the user's own indexes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "tflogic/aix.h"
#include "tflogic/basetime.h"
#include "tflogic/reghistory.h"

namespace {

using Run = KTheoryHorseRaceHorse;
// The per-runner arrays below have this size and are indexed up to tosu without a further check,
// so tosu must not exceed it.
constexpr int maxr = KCalcTheory::max_runners;

// The texts of a column of rounded values: `f` of each value / scale.
std::vector<std::string> formatted(int n, const bool* has, const double* value, const char* f, double scale = 1) {
    return theoryfactor::shown(n, has, value, [&](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, f, v / scale);
        return std::string(buf);
    });
}

// A jump run, whether the race marked it as such or by its surface digit.
bool jump(const Run& r) { return r.surface == '2' || r.shibada == 2; }

// The 7-character course code of the direct-link table.
std::string course_code(int place, int surface, int distance, int inner) {
    // Place 5, surface 1, 1600 metres, inner 0 gives "0051160". The distance is cut to whole
    // hundreds, so 1150 becomes 11. The code keeps its 7 characters only while each number fits
    // its width, and direct_entry relies on that width.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03d%1d%02d%1d", place, surface, distance / 100, inner);
    return buf;
}

// The entry whose two codes, written as 14 digits, are the key's first 14
// characters; null when none.
const DirIdxRow* direct_entry(const DirIdxRow* rows, int n, const std::string& key) {
    // Binary search, so the rows must be sorted ascending by first code, then second. Zero padding
    // makes the byte comparison agree with numeric order. The key must hold at least 14
    // characters, because memcmp reads that many.
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        char text[32];
        std::snprintf(text, sizeof text, "%07d%07d", rows[mid].first, rows[mid].second);
        int c = std::memcmp(text, key.data(), 14);
        if (c == 0) return &rows[mid];
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

// The distance class of the pace-index table.
int key_distance(int place, int surface, int distance) {
    // On surface 1 at place 4, 1300 and 1400 metres share class 14. Elsewhere the class is the
    // whole hundreds, so 1150 gives 11.
    return surface == 1 && place == 4 && (distance == 1300 || distance == 1400) ? 14 : distance / 100;
}
// Long distances are capped for comparison: on surface 0, 2400 and 3000 metres both become 21 and
// count as the same distance. The table key itself uses the uncapped class.
int compare_distance(int place, int surface, int distance) {
    return std::min(key_distance(place, surface, distance), surface == 0 ? 21 : 22);
}

// Positions above 40 are first brought down by 40, so 43 is treated as 3 and falls in group 1.
// Zero and negative values land in group 0.
int corner_group(int p) {
    if (p > 40) p -= 40;
    return p <= 2 ? 0 : p <= 4 ? 1 : p <= 8 ? 2 : 3;
}

}  // namespace

// Sorts a runner's past runs into good and bad by finish against popularity, looks up the value
// linking each such run's course to today's, and scores the good average against the bad one. A
// runner with past runs but no usable one gets exactly 100.00.
int KCalcTheory::calc_horsedirindex(KTheory*, int pos, int, int* ranks, bool rankonly) {
    if (!horseloaded) horsesearch();
    // The table is kept after the first load. The separate flag also remembers a null result, so a
    // failed load is not tried again for the next race.
    if (!dirindexloaded) {
        dirindex = get_diridx();
        dirindexloaded = true;
    }
    int entries = dirindex ? get_rec_size(dirindex) : 0;
    const auto* table = entries > 0 ? static_cast<const DirIdxRow*>(get_recat(dirindex, 0)) : nullptr;
    // When the race itself is outside the table no runner gets a value, yet ranking and column
    // output below still run with empty entries.
    bool raceok = table && surface != '2' && !(place == 7 && date <= 20010101);
    std::string racekey = course_code(place, surface - '0', distance, utisoto == '1' ? 1 : 0);
    bool has[maxr] = {};
    double value[maxr] = {};
    int hundredths[maxr] = {};
    for (int i = 0; i < tosu; ++i) {
        const std::vector<Run>& runs = runners[i].runs;
        // A result's own row is in the history too: a debut is a runner
        // without past runs, on the card as in the result.
        if (!raceok || runs.empty() || runs.front().date >= date) continue;
        int sum[2] = {}, count[2] = {};  // good, bad
        theoryfactor::own_runs(runs, date, [&](const Run& r) {
            // In a race of class 1 to 6, past runs of class 0 are left out; in other races they
            // count.
            if (classlevel >= 1 && classlevel <= 6 && r.classlevel == 0) return true;
            if (r.nyucyak < 1 || r.place < 0 || r.place > 9 || (r.place == 7 && date < 20010101) || jump(r))
                return true;
            int a = r.nyucyak, p = r.ninki;
            // A win is good at any popularity, a second needs popularity 4 or beyond, a third 6 or
            // beyond. A third at popularity 7 is good, a third by the favourite is bad, and a
            // second by the favourite is neither and is skipped. No run can be both, so g below is
            // unambiguous.
            bool good = a == 1 || (a == 2 && p >= 4) || (a == 3 && p >= 6);
            bool bad = (p == 1 && a >= 3) || (p == 2 && a >= 4) || (p == 3 && a >= 6);
            if (!good && !bad) return true;
            const DirIdxRow* e =
                direct_entry(table, entries, racekey + course_code(r.place, r.shibada, r.distance, r.utisoto));
            // A run on a course with a nonzero inner flag falls back to the entry with flag 0.
            // Today's half of the key stays as it is.
            if (!e && r.utisoto != 0) e = direct_entry(table, entries, racekey + course_code(r.place, r.shibada, r.distance, 0));
            if (!e) return true;
            int g = good ? 0 : 1;
            // The clamp keeps one extreme entry from dominating an average that may rest on three
            // values.
            sum[g] += std::clamp(e->value, 100, 400);
            ++count[g];
            return true;
        });
        int avg[2];
        for (int g = 0; g < 2; ++g) {
            // Fewer than three runs are made up with the middle value.
            for (; count[g] < 3; ++count[g]) sum[g] += 200;
            // Rounds to the nearest whole number. Good values 300 and 250 plus one filler of 200
            // give 750 / 3 = 250. The filling also guarantees a divisor of at least 3.
            avg[g] = static_cast<int>(std::floor(static_cast<double>(sum[g]) / count[g] + 0.5));
        }
        // The cap limits how far bad runs can pull the index down. With averages from 100 to 400
        // and this limit, the result stays between 85.00 and 130.00, so the division and remainder
        // used for the text work on positive numbers. Averages 250 and 200 give 10500, shown as
        // 105.00.
        avg[1] = std::min(avg[1], 250);
        // (good - bad) x 0.1 + 100, kept in hundredths so the text is exact.
        hundredths[i] = (avg[0] - avg[1]) * 10 + 10000;
        has[i] = true;
        value[i] = hundredths[i] / 100.0;
    }
    // Ranks are set before the output test, so a caller asking for ranks alone still gets them.
    setrank(tosu, true, has, value, ranks);
    if (!theoryfactor::writes(pos, rankonly)) return 0;
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    for (int i = 0; i < tosu; ++i)
        if (has[i]) texts[static_cast<std::size_t>(i)] = theoryfactor::text(" %3d.%02d", hundredths[i] / 100, hundredths[i] % 100);
    one_column(pos, "指数", has, texts);
    return 0;
}

// Builds a table key from today's course, the fourth-corner groups of two past runs and the change
// of distance or surface since the first of them. A runner without two usable runs has no value.
int KCalcTheory::calc_horsetbindex(KTheory*, int pos, int, int* ranks, bool rankonly) {
    if (!horseloaded) horsesearch();
    bool has[maxr] = {};
    double value[maxr] = {};
    int sd = surface - '0';
    // Racecourses past 9 do not fit the key's one digit.
    bool raceok = place >= 0 && place <= 9 && place != 7 && surface != '2';
    // The uncapped class goes into the key; the capped one is used just to tell longer from
    // shorter.
    int keyd = key_distance(place, sd, distance), cmpd = compare_distance(place, sd, distance);
    for (int i = 0; i < tosu && raceok; ++i) {
        struct Taken {
            int cmp, surface, group;
        } taken[2];
        int n = 0;
        theoryfactor::own_runs(runners[i].runs, date, [&](const Run& r) {
            if (r.place > 9 || r.nyucyak < 1) return true;
            // A jump run ends the walk instead of being skipped, so a runner that meets one before
            // two runs are taken gets no value. The test above comes first: a jump run at a place
            // beyond 9 is passed over.
            if (jump(r)) return false;
            taken[n++] = {compare_distance(r.place, r.shibada, r.distance), r.shibada, corner_group(r.tuka[3])};
            return n < 2;
        });
        if (n < 2) continue;
        // A surface change gives 3 whatever the distances are. Otherwise 0 is the same class, 1 a
        // shorter race today and 2 a longer one: 1800 metres today after 1600 gives 2.
        int change = sd != taken[0].surface ? 3 : cmpd == taken[0].cmp ? 0 : cmpd > taken[0].cmp ? 2 : 1;
        char key[32];
        // Place 5, surface 0, 1600 metres, groups 1 and 0 and an unchanged distance give
        // "5016100". A distance class below 10 is padded with a space, not a zero.
        std::snprintf(key, sizeof key, "%1d%1d%2d%1d%1d%1d", place, sd, keyd, taken[0].group, taken[1].group, change);
        int v = get_tbindex_value(key);
        // A negative result means the table has no value for this key.
        if (v < 0) continue;
        has[i] = true;
        value[i] = v;
    }
    setrank(tosu, true, has, value, ranks);
    // Whole numbers: "%4.0f" prints them as "%4d" would.
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "指数", has, formatted(tosu, has, value, "%4.0f"));
    return 0;
}

// Averages the speed index over the runs on today's surface among the first pastruns visited. Runs
// on the other surfaces use up the count but not the divisor: with pastruns 5 and three matching
// runs, the sum is divided by 3.
int KCalcTheory::calc_horsezqidx(KTheory*, int pos, int pastruns, int* ranks, bool rankonly) {
    if (!horseloaded) horsesearch();
    bool has[maxr] = {};
    double value[maxr] = {};
    for (int i = 0; i < tosu && pastruns > 0; ++i) {
        int seen = 0, n = 0;
        double sum = 0;
        theoryfactor::own_runs(runners[i].runs, date, [&](const Run& r) {
            if (r.surface == static_cast<char>(surface)) {
                int index = 0;
                get_newzqidx(std::string(r.racecode, sizeof r.racecode).c_str(), r.umaban, r.shibada, r.baba,
                             r.distance, r.time, r.kinryo, &index);
                // Shifts the index to a base of 100, so -12 enters the mean as 88.
                sum += index + 100;
                ++n;
            }
            return ++seen < pastruns;
        });
        if (n > 0) has[i] = true, value[i] = sum / n;
    }
    setrank(tosu, true, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "ターフォラ指数", has, formatted(tosu, has, value, "%6.2f"));
    return 0;
}

// Averages points for the fourth-corner position: 100, 66 and 33 for the first three, nothing
// behind them. Positions 1, 3 and 7 give 133 / 3 = 44.33.
int KCalcTheory::calc_horsetsuukajun(KTheory*, int pos, int runs, int* ranks, bool rankonly) {
    if (!horseloaded) horsesearch();
    bool has[maxr] = {};
    double value[maxr] = {};
    for (int i = 0; i < tosu && runs > 0; ++i) {
        int n = 0, points = 0;
        theoryfactor::own_runs(runners[i].runs, date, [&](const Run& r) {
            int p = r.tuka[3];
            // A position outside 1 to that run's own field size is skipped before the counter
            // moves, so the walk goes further back to fill the count.
            if (p < 1 || p > r.tosu) return true;
            points += p == 1 ? 100 : p == 2 ? 66 : p == 3 ? 33 : 0;
            return ++n < runs;
        });
        if (n > 0) has[i] = true, value[i] = static_cast<double>(points) / n;
    }
    setrank(tosu, true, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "４角通過順", has, formatted(tosu, has, value, "%6.2f"));
    return 0;
}

// Takes the index straight from the card, so every runner has a value, 0 included. It is ranked in
// tenths and divided by 10 just for the text: 653 shows as 65.3.
int KCalcTheory::calc_nordaspindex(KTheory*, int pos, int* ranks, bool rankonly) {
    bool has[maxr] = {};
    double value[maxr] = {};
    for (int i = 0; i < tosu; ++i) {
        has[i] = true;
        value[i] = runners[i].spindex;
    }
    setrank(tosu, true, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, "ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数", has, formatted(tosu, has, value, "%.1f", 10));
    return 0;
}

// Finds which user index stands at this position, then matches its records to the runners by horse
// number. For an item outside the user range the column is written with an empty heading and no
// values.
int KCalcTheory::calc_horseauxindex(KTheory* theory, int pos, int* ranks, bool rankonly) {
    struct Value {
        char RACECD[13], UMABAN[3], AIXNO[4], AIXDATA[11];
    };
    struct Name {
        char AIXNO[4], AIXNAME[66];
    };
    // The structs are laid directly over the raw records, so their sizes must equal the record
    // sizes, 31 and 70 bytes. A changed field width must change both sides.
    static_assert(sizeof(Value) == aixdata_size && sizeof(Name) == aixname_size);
    bool has[maxr] = {};
    double value[maxr] = {};
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(tosu, 0)));
    std::string heading;
    int entry = theory->getitemno(pos) - 1;
    // Entries below theorynomax are the built-in items; the user's indexes follow them.
    if (entry >= KTheories::theorynomax && entry < KTheories::getitemcountall()) {
        int number = KTheories::get_defparamval(entry, 0);
        char no[16];
        std::snprintf(no, sizeof no, "%03d", number);
        void* names = get_aixnames();
        void* data = get_aixdata(no, std::string(racecode, sizeof racecode).c_str(), nullptr);
        // The heading is the name registered under the index's number.
        for (int k = 0, n = get_rec_size(names); names && k < n; ++k) {
            const auto* x = static_cast<const Name*>(get_recat(names, k));
            if (std::atoi(std::string(x->AIXNO, strnlen(x->AIXNO, sizeof x->AIXNO)).c_str()) == number) {
                heading.assign(x->AIXNAME, strnlen(x->AIXNAME, sizeof x->AIXNAME));
                break;
            }
        }
        int n = data ? get_rec_size(data) : 0;
        for (int i = 0; i < tosu; ++i) {
            // The runner's own horse number, wherever its record stands.
            for (int k = 0; k < n; ++k) {
                const auto* v = static_cast<const Value*>(get_recat(data, k));
                // The fields may fill their arrays without a terminating zero, hence the bounded
                // length before the number is read.
                if (std::atoi(std::string(v->UMABAN, strnlen(v->UMABAN, sizeof v->UMABAN)).c_str()) != runners[i].umaban)
                    continue;
                std::string field(v->AIXDATA, strnlen(v->AIXDATA, sizeof v->AIXDATA));
                // A field that is empty or starts with a space is no value. The search still ends
                // at this record, so a later one with the same number is not consulted.
                if (!field.empty() && field[0] != ' ') {
                    has[i] = true;
                    value[i] = std::strtod(field.c_str(), nullptr);
                    texts[static_cast<std::size_t>(i)] = field;
                }
                break;
            }
        }
        // The heading and texts are copies by now, so both record sets can go before the output is
        // written.
        release_data(names);
        release_data(data);
    }
    setrank(tosu, true, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, heading.c_str(), has, texts);
    return 0;
}
