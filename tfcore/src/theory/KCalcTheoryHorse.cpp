// The horse factors that do not fit the tally table: popularity and finish
// against the field (with a column per recent run), mean odds, mean speed
// index and the dark-horse expectation.
#include <cmath>
#include <string>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"

namespace theoryfactor {

namespace {

using Run = KTheoryHorseRaceHorse;
constexpr int maxr = KCalcTheory::max_runners;

void load(KCalcTheory& c) {
    if (!c.horseloaded) c.horsesearch();
}

// One text column, empty for runners without a value.
template <class Show>
void column(KCalcTheory& c, int pos, const char* heading, const bool* has, const double* value, Show show) {
    clear_columns(c, pos, 1);
    c.result->itemhead[pos][0] = heading;
    for (int i = 0; i < c.tosu; ++i)
        if (has[i]) c.result->itemtext[pos][i][0] = show(value[i]);
}

}  // namespace

// The pairs of the five latest runs taken are kept for the per-run columns.
// A run without a field size adds nothing.
int ratio_item(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly, const char* heading,
               const RatioWalk& walk) {
    bool has[maxr] = {};
    double value[maxr] = {};
    int pairs[maxr][5][2] = {};
    int taken[maxr] = {};
    for (int i = 0; i < c.tosu; ++i) {
        if (count <= 0) continue;
        double sum = 0;
        int& n = taken[i];
        walk(i, [&](int q, int s) {
            if (q < 1 || q > 27 || s <= 0) return true;
            sum += static_cast<double>(q) / s;
            if (n < 5) pairs[i][n][0] = q, pairs[i][n][1] = s;
            return ++n < count;
        });
        if (n > 0) has[i] = true, value[i] = sum / n;
    }
    c.setrank(c.tosu, false, has, value, ranks);
    if (!writes(pos, rankonly)) return 0;
    if (count > 5 || count < 1) {
        column(c, pos, heading, has, value, [](double v) {
            return text("%2d.%02d", static_cast<int>(v), static_cast<int>(v * 100) % 100);
        });
        return 0;
    }
    KTheoryResult& res = *c.result;
    clear_columns(c, pos, count);
    for (int j = 0; j < count; ++j) res.itemhead[pos][j] = text("%d走前", count - j);
    for (int i = 0; i < c.tosu; ++i) {
        if (!has[i]) continue;
        for (int j = 0; j < count; ++j) {
            const int* p = pairs[i][count - 1 - j];
            res.itemtext[pos][i][j] = text("%2d/%2d", p[0], p[1]);
        }
    }
    return 0;
}

namespace {

// Popularity (or finish) and field size of each own run.
RatioWalk own_ratio(KCalcTheory& c, bool finish) {
    load(c);
    return [&c, finish](int i, const RatioTake& take) {
        own_runs(c.runners[i].runs, c.date, [&](const Run& r) { return take(finish ? r.chaku : r.ninki, r.tosu); });
    };
}

// The mean of a quantity over the first `count` runs passing `take`, runs
// whose quantity is 0 passed over uncounted.
template <class Take, class Quantity>
void mean_of(KCalcTheory& c, int count, Take take, Quantity quantity, bool* has, double* value) {
    load(c);
    for (int i = 0; i < c.tosu; ++i) {
        if (count <= 0) continue;
        double sum = 0;
        int n = 0;
        own_runs(c.runners[i].runs, c.date, [&](const Run& r) {
            if (!take(r)) return true;
            int q = quantity(r);
            if (q == 0) return true;
            sum += q;
            return ++n < count;
        });
        if (n > 0) has[i] = true, value[i] = sum / n;
    }
}

}  // namespace

int calc_horseninki(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly) {
    return ratio_item(c, pos, count, ranks, rankonly, "人気/頭数平均", own_ratio(c, false));
}

int calc_horsechaku(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly) {
    return ratio_item(c, pos, count, ranks, rankonly, "着順/頭数平均", own_ratio(c, true));
}

int calc_horseodds(KCalcTheory& c, int pos, int range, int count, int* ranks, bool rankonly) {
    bool has[maxr] = {};
    double value[maxr] = {};
    mean_of(
        c, count,
        [&](const Run& r) {
            return r.surface == static_cast<char>(c.surface) && kyoricheck(r.distance, c.distance, range) == 0;
        },
        [](const Run& r) { return static_cast<int>(r.odds); }, has, value);
    c.setrank(c.tosu, false, has, value, ranks);
    if (writes(pos, rankonly))
        column(c, pos, "平均ｵｯｽﾞ", has, value, [](double v) {
            return text("%3d.%02d", static_cast<int>(v) / 10, static_cast<int>(v * 10) % 100);
        });
    return 0;
}

int calc_horsespindex(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly) {
    bool has[maxr] = {};
    double value[maxr] = {};
    mean_of(c, count, [](const Run&) { return true; }, [](const Run& r) { return static_cast<int>(r.spindex); }, has,
            value);
    c.setrank(c.tosu, true, has, value, ranks);
    if (writes(pos, rankonly))
        column(c, pos, "指数平均", has, value, [](double v) {
            // Rounded to two decimals, unlike the other horse texts.
            long h = std::lround(v * 100);
            return text("%3d.%02d", static_cast<int>(h / 100), static_cast<int>(h % 100));
        });
    return 0;
}

int calc_horseana(KCalcTheory& c, int pos, int* ranks, bool rankonly) {
    load(c);
    bool has[maxr] = {};
    double value[maxr] = {};
    for (int i = 0; i < c.tosu; ++i) {
        double sum = 0;
        int n = 0;
        own_runs(c.runners[i].runs, c.date, [&](const Run& r) {
            ++n;
            int f = r.chaku, s = r.tosu, p = r.ninki;
            // A field size of 0 or a popularity beyond the field would
            // divide by zero or turn the term negative: such a run adds
            // nothing, as an unplaced one.
            if (f < 1 || f > 27 || s <= 0 || p > s) return true;
            double g = f == 1 ? 1.0 : f == 2 ? 0.5 : 0.0;
            sum += g / (s - p + 1) + static_cast<double>(p) / (s * f);
            return true;
        });
        if (n > 0) has[i] = true, value[i] = 100 * sum / n;
    }
    c.setrank(c.tosu, true, has, value, ranks);
    if (writes(pos, rankonly))
        column(c, pos, "穴馬期待度", has, value, [](double v) {
            return text("%2d.%02d", static_cast<int>(v), static_cast<int>(v * 100) % 100);
        });
    return 0;
}

}  // namespace theoryfactor
