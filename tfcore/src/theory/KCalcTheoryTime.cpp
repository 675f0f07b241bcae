// The horse time factors (items 1 to 6) and the distance range they share
// with the other horse factors.
#include <string>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"

// Tells whether a past distance fits the race's, with 0 for yes and 1 for no. The size of range
// selects the rule. For a 1600-metre race, 200 accepts 1400 to 1800, 20 accepts 1600 to 1800, 2
// accepts 1400 to 1600, 0 accepts 1600 alone and 999 any distance. Other values accept nothing.
int kyoricheck(int past, int race, int range) {
    bool in;
    if (range == 999) in = true;
    else if (range == 0) in = past == race;
    else if (range >= 100 && range <= 998) in = race - range <= past && past <= race + range;
    else if (range >= 10 && range <= 99) in = race <= past && past <= race + 10 * range;
    else if (range >= 1 && range <= 9) in = race - 100 * range <= past && past <= race;
    else in = false;
    return in ? 0 : 1;
}

namespace {

using Run = KTheoryHorseRaceHorse;
using theoryfactor::text;

// Seconds with two decimals: 352.5 tenths is "35.25".
std::string seconds2(double v) {
    // Digits past the second decimal are cut off, not rounded: 352.57 still shows as 35.25.
    return text("%2d.%02d", static_cast<int>(v) / 10, static_cast<int>(v * 10) % 100);
}

// The 1000-metre races of the central racecourses from 2003-05-24 on have
// no first-half 3F of their own.
bool no_first3f(const Run& r) { return r.place >= 0 && r.place <= 9 && r.distance == 1000 && r.date >= 20030524; }

}  // namespace

// Common body of the mean factors: take picks the runs, quantity reads the number to average, and
// zeros says whether a 0 counts as a value or as missing. Callers pass true where 0 is a real
// result.
template <class Take, class Quantity, class Show>
int KCalcTheory::mean_item(int pos, int count, bool zeros, Take take, Quantity quantity, const char* heading,
                           Show show, int* ranks, bool rankonly) {
    bool has[max_runners] = {};
    double value[max_runners] = {};
    mean_runs(count, zeros, take, quantity, has, value);
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly)) one_column(pos, heading, has, theoryfactor::shown(tosu, has, value, show));
    return 0;
}

// Mean time over runs at exactly today's distance. The whole tenths go through sectotime, and the
// digit after the point is the next decimal of the mean: 952.5 ends in ".5".
int KCalcTheory::calc_horseaveragetime(KTheory*, int pos, int count, int* ranks, bool rankonly) {
    return mean_item(
        pos, count, false, [&](const Run& r) { return r.distance == distance; }, [](const Run& r) { return r.time; },
        "平均ﾀｲﾑ",
        [&](double v) { return text("%4d.%1d", sectotime(static_cast<int>(v)), static_cast<int>(v * 10) % 10); },
        ranks, rankonly);
}

// Takes the fastest timed run at today's distance from the whole history; the walk has no count
// limit.
int KCalcTheory::calc_horsebesttime(KTheory*, int pos, int* ranks, bool rankonly) {
    bool has[max_runners] = {};
    double value[max_runners] = {};
    if (!horseloaded) horsesearch();
    for (int i = 0; i < tosu; ++i) {
        walk_runs(i, [&](const Run& r) { return r.distance == distance && r.time != 0; }, [&](const Run& r) {
            // has marks whether value holds a time yet; without that test the initial 0 would beat
            // every real time.
            if (!has[i] || r.time < value[i]) value[i] = r.time;
            has[i] = true;
            return true;
        });
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly))
        one_column(pos, "最高ﾀｲﾑ", has,
                   theoryfactor::shown(tosu, has, value, [&](double v) { return text("%4d", sectotime(static_cast<int>(v))); }));
    return 0;
}

// Runs without a first-half time of their own are refused by the picker, so they do not enter the
// mean.
int KCalcTheory::calc_horsebefore3f(KTheory*, int pos, int range, int count, int* ranks, bool rankonly) {
    return mean_item(
        pos, count, false,
        [&](const Run& r) { return kyoricheck(r.distance, distance, range) == 0 && !no_first3f(r); },
        [](const Run& r) { return r.first3f; }, "前3F", seconds2, ranks, rankonly);
}

int KCalcTheory::calc_horselast3f(KTheory*, int pos, int range, int count, int* ranks, bool rankonly) {
    return mean_item(
        pos, count, false, [&](const Run& r) { return kyoricheck(r.distance, distance, range) == 0; },
        [](const Run& r) { return r.last3f; }, "後3F", seconds2, ranks, rankonly);
}

// A margin of 998 is averaged as 0, which keeps that large number from swamping the mean.
int KCalcTheory::calc_horsechakusa(KTheory*, int pos, int range, int count, int* ranks, bool rankonly) {
    // Every run counts, a won race's margin of 0 too.
    return mean_item(
        pos, count, true, [&](const Run& r) { return kyoricheck(r.distance, distance, range) == 0; },
        [](const Run& r) { return r.margin == 998 ? 0 : static_cast<int>(r.margin); }, "着差ﾀｲﾑ", seconds2, ranks,
        rankonly);
}

// Picks the fastest of the first count timed runs at today's distance and corrects its time for
// the difference in carried weight.
int KCalcTheory::calc_horsekinryo(KTheory*, int pos, int count, int* ranks, bool rankonly) {
    bool has[max_runners] = {};
    double value[max_runners] = {};
    if (!horseloaded) horsesearch();
    for (int i = 0; i < tosu; ++i) {
        if (count <= 0) continue;
        int n = 0;
        // The address is kept after the walk, so walk_runs must pass the stored run and not a
        // temporary copy.
        const Run* best = nullptr;
        walk_runs(i, [&](const Run& r) { return r.distance == distance && r.time != 0; }, [&](const Run& r) {
            // Walking from the latest run, an equal time keeps the later run.
            if (!best || r.time < best->time) best = &r;
            return ++n < count;
        });
        // A heavier load today raises the figure: time 950 with 550 carried then and 570 now gives
        // 950 + 0.2 * 20 = 954. The ranking uses the fraction that the text drops, so runners
        // showing the same time can rank apart.
        if (best) has[i] = true, value[i] = best->time - 0.2 * (best->kinryo - runners[i].kinryo);
    }
    setrank(tosu, false, has, value, ranks);
    if (theoryfactor::writes(pos, rankonly))
        one_column(pos, "斤量指数", has,
                   theoryfactor::shown(tosu, has, value, [&](double v) { return text("%4d", sectotime(static_cast<int>(v))); }));
    return 0;
}
