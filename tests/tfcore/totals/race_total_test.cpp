// The tally row's rates and finish rule; the race totals over hand-made runs
// (every category's band edges, the name tables, layoffs, the horse table);
// the race card's statistics over hand-made history rows (one row per
// category condition) and over one race card of the sample world, against
// what SQL counts in its results.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_world.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceTotal.h"
#include "tfcore/KTotalRow.h"
#include "tfcore/Kaisyu.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tflogic/uma.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"
#include "zq_yosou.h"

namespace {

// Reads columns 4 to 8, the per-mille figures that calc() or calc_ex() writes. They are meaningful
// only after one of those has run; which of win and top two comes first depends on which one.
std::vector<int> rates(const KTotalRow& r) { return {r[4], r[5], r[6], r[7], r[8]}; }
// Columns 0 to 3 hold the raw tallies for first, second, third and other, and the rates are
// derived from them.
std::vector<int> counts(const KTotalRow& r) { return {r[0], r[1], r[2], r[3]}; }

// ---------------------------------------------------------------- KTotalRow

TEST(KTotalRow, RatesRoundHalfUpInTheirOrder) {
    // The array c is in column order, so it can be copied straight into columns 0 to 3.
    struct Case {
        int c[4];
        std::vector<int> want;  // top two, win, top three, second, third
    };
    // Traced for {1, 1, 0, 1}: three runs, top two 2/3 = 666.7, rounded to 667, and win 1/3 = 333.
    // The row without runs must give zeros instead of dividing by zero. In the last case the
    // thousand runs make each rate equal to its own count: 1 + 2 = 3, 1, 1 + 2 + 3 = 6, 2 and 3.
    const Case cases[] = {
        {{1, 1, 0, 1}, {667, 333, 667, 333, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {{1, 0, 0, 7}, {125, 125, 125, 0, 0}},
        {{1, 0, 0, 15}, {63, 63, 63, 0, 0}},  // 62.5 goes up
        {{2, 1, 0, 0}, {1000, 667, 1000, 333, 0}},
        {{0, 0, 3, 0}, {0, 0, 1000, 0, 1000}},
        {{1, 2, 3, 994}, {3, 1, 6, 2, 3}},
    };
    for (const Case& c : cases) {
        KTotalRow r;
        for (int i = 0; i < 4; ++i) r[i] = c.c[i];
        r.calc();
        EXPECT_EQ(rates(r), c.want) << c.c[0] << c.c[1] << c.c[2] << c.c[3];
        // calc() may fill in the rates but must leave the four tallies as they were.
        EXPECT_EQ(counts(r), std::vector<int>(c.c, c.c + 4));
        // The other order keeps win first, top two second.
        KTotalRow ex = r;
        // The copy already holds the rates from calc(), so calc_ex() has to work on a row that was
        // calculated before, not just on a fresh one.
        ex.calc_ex();
        EXPECT_EQ(rates(ex), (std::vector<int>{c.want[1], c.want[0], c.want[2], c.want[3], c.want[4]}));
    }
    // Counts large enough that x * 1000 leaves an int.
    KTotalRow big;
    big[KTotalRow::first] = 3000000;
    big[KTotalRow::other] = 3000000;
    big.calc();
    // 3,000,000 * 1000 is 3,000,000,000, above the int limit of 2,147,483,647, so the product
    // needs a wider type. The rate itself is 3 of 6 million, or 500.
    EXPECT_EQ(big[KTotalRow::win], 500);
}

TEST(KTotalRow, FinishColumnsAndRunsThatDidNotStart) {
    // The same finish is described twice: text is what column() reads and fuk is the numeric code
    // that column_code() reads. want is the tally column, with -1 for a run that did not start.
    struct Case {
        int pos;
        const char* text;
        int fuk;
        int want;
    };
    // A place of 4 or lower down the field shares column 3. With place 0 the mark decides: codes
    // 34 and 35 are no start, while 31, 32, 33 and 10 still count as a run in column 3.
    const Case cases[] = {
        {1, "１", 0, 0}, {2, "２", 0, 1}, {3, "３", 0, 2}, {4, "４", 0, 3}, {18, "18", 0, 3},
        {0, "消", 34, -1}, {0, "外", 35, -1}, {0, "落", 31, 3}, {0, "失", 32, 3}, {0, "止", 33, 3}, {0, "", 10, 3},
        // A demoted runner has its place and counts where it was placed.
        {2, "②", 36, 1},
    };
    // Both lookups must agree on each case, because runs are classified by finish text in one
    // place and by the record's code in another.
    for (const Case& c : cases) {
        EXPECT_EQ(KTotalRow::column(c.pos, c.text), c.want) << c.pos << " " << c.fuk;
        EXPECT_EQ(KTotalRow::column_code(c.pos, c.fuk), c.want) << c.pos << " " << c.fuk;
    }
    KTotalRow r;
    // Columns outside 0 to 3 are ignored by add(): of these six calls, -1 and 4 leave no trace,
    // which gives four runs.
    for (int c : {0, 3, 3, -1, 4, 2}) r.add(c);
    EXPECT_EQ(counts(r), (std::vector<int>{1, 0, 1, 2}));
    EXPECT_EQ(r.runs(), 4);
}

// ---------------------------------------------------------------- Kaisyu

TEST(Kaisyu, ReturnRateOverPopularityRanges) {
    // The arguments of add() are finish place, popularity and amount. A run is counted under
    // popularity - 1, and the amount is added just for a first place, so count and amount may grow
    // at different rates.
    Kaisyu k;
    k.add(1, 1, 35);
    k.add(2, 1, 80);   // counted, not won
    k.add(1, 3, 120);
    k.add(5, 3, 999);
    k.add(1, 0, 50);   // no popularity: nothing
    k.add(1, 19, 50);  // beyond the table: nothing
    k.add(1, 2, -1);   // a negative amount: nothing
    EXPECT_EQ(k.count[0], 2);
    EXPECT_EQ(k.amount[0], 35);
    // Popularity 2 was offered only with the negative amount, so the whole call was refused and
    // not merely its amount.
    EXPECT_EQ(k.count[1], 0);
    EXPECT_EQ(k.count[2], 2);
    EXPECT_EQ(k.amount[2], 120);
    // The rate is amount * 100 / count over the range: 35 * 100 / 2 = 1750. The next range adds
    // the two runs at popularity 3: 155 * 100 / 4 = 3875.
    EXPECT_EQ(k.calc(1, 1), 1750);
    EXPECT_EQ(k.calc(1, 3), (35 + 120) * 100 / 4);
    EXPECT_EQ(k.calc(2, 2), 0);
    // A range given backwards is treated as empty and yields 0, as does a range without runs.
    EXPECT_EQ(k.calc(3, 1), 0);
    EXPECT_EQ(Kaisyu().calc(1, 18), 0);

    Kaisyu copy;
    // Assignment has to copy the figures by value, so that clearing the source leaves the copy's
    // 1750 intact.
    copy = k;
    k.clear();
    EXPECT_EQ(k.calc(1, 18), 0);
    EXPECT_EQ(copy.calc(1, 1), 1750);
}

TEST(Kaisyu, SumsThatLeaveAnIntStillGiveTheRate) {
    Kaisyu k;
    // Two popularities whose summed amounts pass INT_MAX together.
    k.amount[0] = 2000000000;
    k.amount[1] = 2000000000;
    k.count[0] = 400000;
    k.count[1] = 400000;
    // 4,000,000,000 * 100 / 800,000 = 500,000. The sum alone is past the int limit and the
    // multiplication by 100 goes further, so both steps need 64 bits although the result fits an
    // int.
    EXPECT_EQ(k.calc(1, 2), 500000);
    EXPECT_EQ(k.calc(1, 18), 500000);
}

// ---------------------------------------------------------------- KRaceTotal

using Runs = std::vector<std::unique_ptr<KRaceHorse>>;

// A turf run of 1600 m, right-handed, placed first, whose every value falls
// in a row of its category.
std::unique_ptr<KRaceHorse> run(const std::function<void(KRaceHorse&)>& change = {}) {
    // Built without a data context, so the fields the totals depend on are set by hand here. Tests
    // rely on these defaults when they name expected rows, so changing one moves rows in several
    // tests.
    auto h = std::make_unique<KRaceHorse>(nullptr);
    h->code = "1000001";
    h->name = "テストホース";
    // The first two characters are the racecourse and the next eight the date. The date field
    // below is set separately, and a test that changes one does not change the other.
    h->racecode = "052008010501";
    h->date = 20080105;
    h->tosu = 16;
    h->chakujun = 1;
    h->chakutext = "１";
    h->jockeycode = "00001";
    h->jockeyname = "騎手一";
    h->stablecode = "01001";
    h->stablename = "厩舎一";
    h->ninki = 1;
    h->batai = 480;
    h->sibada = "芝";
    h->lr = "右";
    h->distance = 1600;
    h->kinryo = 550;
    h->classrank = 1;
    h->babacode = 0;
    h->zougen = 0;
    h->waku = 1;
    h->umaban = 1;
    // Odds are whole tenths: 35 stands for 3.5.
    h->odds = 35;
    h->pace = "Ｍ";
    // First at all four corners, which puts the run in row 0 of the running-style table.
    h->corner[0] = h->corner[1] = h->corner[2] = h->corner[3] = 1;
    // The change runs last so that it overrides the defaults. An empty std::function throws when
    // called, hence the test for the default argument.
    if (change) change(*h);
    return h;
}

// The pointers are borrowed: runs must outlive the returned vector, and the vector has to be
// rebuilt after a run is added to the list.
std::vector<KRaceHorse*> ptrs(const Runs& runs) {
    std::vector<KRaceHorse*> v;
    for (auto& r : runs) v.push_back(r.get());
    return v;
}

// Indexes of the rows that counted something.
std::vector<int> used(const KTotalRow* rows, int n) {
    // Comparing this list with the expected one checks two things at once: the right row counted
    // the run, and no other row of the table did.
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        if (rows[i].runs() > 0) v.push_back(i);
    return v;
}

// The run is destroyed on return, so callers look only at the figures left in the returned total.
KRaceTotal total_of(const std::function<void(KRaceHorse&)>& change) {
    Runs runs;
    runs.push_back(run(change));
    auto v = ptrs(runs);
    KRaceTotal t;
    // The flag asks for the previous-jockey table, which stays empty without it.
    t.calctotal(v, false);
    return t;
}

TEST(KRaceTotal, DistanceBandsByTurnAndSurface) {
    struct Case {
        int d;
        int band;  // -1: in no distance row
    };
    // The edges belong to the lower band: 1200 is still in row 0 and 1201 opens row 1, just as
    // 2400 is in row 6 and 2401 in row 7. Row 7 has no upper end among these cases, while 999
    // falls short of row 0.
    const Case cases[] = {{999, -1}, {1000, 0}, {1001, 0}, {1200, 0}, {1201, 1}, {1600, 2}, {2000, 4},
                          {2400, 6}, {2401, 7}, {3200, 7}};
    for (const Case& c : cases) {
        for (const char* surface : {"芝", "ダ"}) {
            KRaceTotal t = total_of([&](KRaceHorse& h) {
                h.distance = static_cast<std::int16_t>(c.d);
                h.sibada = surface;
                h.lr = "左";
            });
            const bool turf = std::string(surface) == "芝";
            auto& mine = turf ? t.turf : t.dirt;
            auto& other = turf ? t.dirt : t.turf;
            // Row 8 collects the runs of the group that fell in some band, so a counted run
            // appears twice, for example {2, 8} for 1600 m. A distance outside the bands is
            // missing from row 8 too.
            std::vector<int> want = c.band < 0 ? std::vector<int>{} : std::vector<int>{c.band, 8};
            // Group 1 is left-handed and group 3 takes any turn, so a left-handed run has to show
            // up in exactly these two, and only on its own surface.
            EXPECT_EQ(used(mine[1], 9), want) << c.d << surface;
            EXPECT_EQ(used(mine[3], 9), want) << c.d << surface;
            EXPECT_EQ(used(mine[0], 9), std::vector<int>{}) << c.d;
            EXPECT_EQ(used(mine[2], 9), std::vector<int>{}) << c.d;
            for (int g = 0; g < 4; ++g) EXPECT_EQ(used(other[g], 9), std::vector<int>{}) << c.d;
            EXPECT_EQ(t.jump[0].runs(), 0);
        }
    }
    // The turn picks the group; without a turn only the all-turf group.
    struct Turn {
        // Groups 0, 1 and 2 are the right, left and straight courses. A group of -1 equals none of
        // the indexes looped over below, so all three are then expected to be empty.
        const char* lr;
        int group;
    };
    for (const Turn& c : {Turn{"右", 0}, Turn{"左", 1}, Turn{"直", 2}, Turn{"", -1}}) {
        KRaceTotal t = total_of([&](KRaceHorse& h) { h.lr = c.lr; });
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(used(t.turf[g], 9), (g == c.group ? std::vector<int>{2, 8} : std::vector<int>{})) << c.lr;
        // The base run is 1600 m, hence band 2 and the total row 8, whatever the turn says.
        EXPECT_EQ(used(t.turf[3], 9), (std::vector<int>{2, 8}));
    }
    // A jump run is in the jump row and in no distance table.
    KRaceTotal j = total_of([](KRaceHorse& h) {
        h.sibada = "障";
        h.distance = 3200;
    });
    EXPECT_EQ(j.jump[0].runs(), 1);
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(used(j.turf[g], 9), std::vector<int>{});
        EXPECT_EQ(used(j.dirt[g], 9), std::vector<int>{});
    }
    // The going table is read as one flat run of 3 surfaces by 4 goings. Index 8 is 2 * 4 + 0:
    // jump surface, going code 0.
    EXPECT_EQ(used(&j.baba[0][0], 12), std::vector<int>{8});
}

TEST(KRaceTotal, BandEdgesOfEveryNumericCategory) {
    // change turns the base run into the edge case, table picks the category to look at, and rows
    // is that category's length, which bounds the scan in used().
    struct Case {
        const char* what;
        std::function<void(KRaceHorse&)> change;
        std::function<const KTotalRow*(KRaceTotal&)> table;
        int rows;
        int want;  // -1: counted in no row
    };
    // Each of these helpers returns a change that captured its value. The casts narrow to the type
    // of the field, so a case value must fit it: 255 is the largest for the byte fields.
    auto kinryo = [](int v) { return [v](KRaceHorse& h) { h.kinryo = static_cast<std::uint16_t>(v); }; };
    auto odds = [](int v) { return [v](KRaceHorse& h) { h.odds = v; }; };
    auto batai = [](int v) { return [v](KRaceHorse& h) { h.batai = static_cast<std::int16_t>(v); }; };
    auto zougen = [](int v) { return [v](KRaceHorse& h) { h.zougen = static_cast<std::int16_t>(v); }; };
    auto ninki = [](int v) { return [v](KRaceHorse& h) { h.ninki = static_cast<std::uint8_t>(v); }; };
    auto umaban = [](int v) { return [v](KRaceHorse& h) { h.umaban = static_cast<std::uint8_t>(v); }; };
    auto waku = [](int v) { return [v](KRaceHorse& h) { h.waku = static_cast<std::uint8_t>(v); }; };
    // Replaces the whole race code but leaves the date field alone, so the month category is
    // unaffected. The month helper does the reverse.
    auto place = [](const char* v) { return [v](KRaceHorse& h) { h.racecode = v; }; };
    auto month = [](int v) { return [v](KRaceHorse& h) { h.date = v; }; };
    auto pace = [](const char* v) { return [v](KRaceHorse& h) { h.pace = v; }; };
    auto cls = [](int v) { return [v](KRaceHorse& h) { h.classrank = static_cast<std::uint8_t>(v); }; };
    // The selectors return a pointer into the total that is passed in, so that total must stay
    // alive while the rows are read.
    auto K = [](KRaceTotal& t) { return t.kinryo; };
    auto O = [](KRaceTotal& t) { return t.odds; };
    auto B = [](KRaceTotal& t) { return t.bataiju; };
    auto Z = [](KRaceTotal& t) { return t.zougen; };
    auto N = [](KRaceTotal& t) { return t.ninki; };
    auto U = [](KRaceTotal& t) { return t.umaban; };
    auto W = [](KRaceTotal& t) { return t.wakuban; };
    auto P = [](KRaceTotal& t) { return t.place; };
    auto M = [](KRaceTotal& t) { return t.month; };
    auto S = [](KRaceTotal& t) { return t.pace; };
    auto C = [](KRaceTotal& t) { return t.raceclass; };
    // Bands close at different ends. Carried weight opens on the round number: 599 gives (599 -
    // 500) / 10 + 1 = 10. Body weight closes on it: 410 is still row 1 and 411 is row 2. A value
    // of 999 is in no body weight row, but has row 7 of its own in the weight change table. Place
    // rows follow their own order, 08 first, and a missing race code shares row 10 with racecourse
    // 10.
    const Case cases[] = {
        {"kinryo 0", kinryo(0), K, 12, 0},        {"kinryo 499", kinryo(499), K, 12, 0},
        {"kinryo 500", kinryo(500), K, 12, 1},    {"kinryo 599", kinryo(599), K, 12, 10},
        {"kinryo 600", kinryo(600), K, 12, 11},   {"kinryo 650", kinryo(650), K, 12, 11},
        {"odds 9", odds(9), O, 11, -1},           {"odds 10", odds(10), O, 11, 0},
        {"odds 14", odds(14), O, 11, 0},          {"odds 15", odds(15), O, 11, 1},
        {"odds 99", odds(99), O, 11, 5},          {"odds 100", odds(100), O, 11, 6},
        {"odds 999", odds(999), O, 11, 9},        {"odds 1000", odds(1000), O, 11, 10},
        {"batai 0", batai(0), B, 22, -1},         {"batai 400", batai(400), B, 22, 0},
        {"batai 401", batai(401), B, 22, 1},      {"batai 410", batai(410), B, 22, 1},
        {"batai 411", batai(411), B, 22, 2},      {"batai 600", batai(600), B, 22, 20},
        {"batai 601", batai(601), B, 22, 21},     {"batai 999", batai(999), B, 22, -1},
        {"zougen +10", zougen(10), Z, 8, 0},      {"zougen +9", zougen(9), Z, 8, 1},
        {"zougen +5", zougen(5), Z, 8, 1},        {"zougen +4", zougen(4), Z, 8, 2},
        {"zougen +1", zougen(1), Z, 8, 2},        {"zougen 0", zougen(0), Z, 8, 3},
        {"zougen -1", zougen(-1), Z, 8, 4},       {"zougen -4", zougen(-4), Z, 8, 4},
        {"zougen -5", zougen(-5), Z, 8, 5},       {"zougen -9", zougen(-9), Z, 8, 5},
        {"zougen -10", zougen(-10), Z, 8, 6},     {"zougen 999", zougen(999), Z, 8, 7},
        {"ninki 0", ninki(0), N, 11, -1},         {"ninki 1", ninki(1), N, 11, 0},
        {"ninki 10", ninki(10), N, 11, 9},        {"ninki 11", ninki(11), N, 11, 10},
        {"ninki 18", ninki(18), N, 11, 10},       {"umaban 0", umaban(0), U, 28, -1},
        {"umaban 28", umaban(28), U, 28, 27},     {"umaban 29", umaban(29), U, 28, -1},
        {"waku 0", waku(0), W, 8, -1},            {"waku 8", waku(8), W, 8, 7},
        {"waku 9", waku(9), W, 8, -1},            {"place 08", place("082008010501"), P, 11, 0},
        {"place 09", place("092008010501"), P, 11, 1}, {"place 06", place("062008010501"), P, 11, 2},
        {"place 07", place("072008010501"), P, 11, 3}, {"place 04", place("042008010501"), P, 11, 4},
        {"place 05", place("052008010501"), P, 11, 5}, {"place 02", place("022008010501"), P, 11, 6},
        {"place 00", place("002008010501"), P, 11, 7}, {"place 01", place("012008010501"), P, 11, 8},
        {"place 03", place("032008010501"), P, 11, 9}, {"place 10", place("102008010501"), P, 11, 10},
        {"place empty", place(""), P, 11, 10},    {"month 1", month(20080105), M, 12, 0},
        {"month 12", month(20081228), M, 12, 11}, {"month 0", month(20080005), M, 12, -1},
        {"pace H", pace("Ｈ"), S, 4, 0},          {"pace S", pace("Ｓ"), S, 4, 2},
        {"pace none", pace(""), S, 4, 3},         {"class 0", cls(0), C, 8, 0},
        {"class 7", cls(7), C, 8, 7},             {"class 255", cls(255), C, 8, -1},
    };
    for (const Case& c : cases) {
        // Kept in a named variable because the selector takes a reference and hands back a pointer
        // into it.
        KRaceTotal t = total_of(c.change);
        const KTotalRow* rows = c.table(t);
        EXPECT_EQ(used(rows, c.rows), c.want < 0 ? std::vector<int>{} : std::vector<int>{c.want}) << c.what;
        if (c.want >= 0) {
            EXPECT_EQ(counts(rows[c.want]), (std::vector<int>{1, 0, 0, 0})) << c.what;
            // The rates are already there without a call to calc(), so calctotal() finishes its
            // rows itself.
            EXPECT_EQ(rates(rows[c.want]), (std::vector<int>{1000, 1000, 1000, 0, 0})) << c.what;
        }
    }
}

TEST(KRaceTotal, GoingStyleAndFinishColumns) {
    KRaceTotal t = total_of([](KRaceHorse& h) {
        h.sibada = "ダ";
        h.babacode = 3;
        h.chakujun = 5;
        h.chakutext = "５";
    });
    // Flat index 7 is 1 * 4 + 3: dirt, going code 3. The next line reads the same row by its two
    // indexes.
    EXPECT_EQ(used(&t.baba[0][0], 12), std::vector<int>{7});
    EXPECT_EQ(counts(t.baba[1][3]), (std::vector<int>{0, 0, 0, 1}));
    // A going code beyond the four rows must be dropped and not used as an index. The temporary
    // total lives until used() has returned its vector.
    EXPECT_EQ(used(total_of([](KRaceHorse& h) { h.babacode = 255; }).baba[0], 4), std::vector<int>{});
    // Led at every corner: the front-runner row.
    EXPECT_EQ(used(t.kyaku, 4), std::vector<int>{0});

    // Scratched and excluded runs are in no table; a fall is an "other".
    for (const char* mark : {"消", "外"}) {
        Runs runs;
        runs.push_back(run([&](KRaceHorse& h) {
            h.chakujun = 0;
            h.chakutext = mark;
        }));
        auto v = ptrs(runs);
        KRaceTotal s;
        s.calctotal(v, false);
        EXPECT_EQ(used(s.place, 11), std::vector<int>{}) << mark;
        EXPECT_EQ(used(s.month, 12), std::vector<int>{}) << mark;
        EXPECT_EQ(s.jockeycnt, 0) << mark;
        // The horse table reports zero records too, so a run that did not start leaves no horse
        // entry behind.
        EXPECT_EQ(get_rec_size(s.horses), 0) << mark;
    }
    KRaceTotal fell = total_of([](KRaceHorse& h) {
        h.chakujun = 0;
        h.chakutext = "落";
    });
    // The race code of the base run begins with 05, which is row 5 of the place table. The fall
    // counts there and for the jockey, in the last tally column.
    EXPECT_EQ(counts(fell.place[5]), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(counts(fell.jockey[0].row), (std::vector<int>{0, 0, 0, 1}));
}

TEST(KRaceTotal, EmptyListLeavesEveryRowZero) {
    // Starts from a total that has counted a run, so that the zeros below prove calctotal() clears
    // what it held. The base run had been counted in row 0 of the style, month and popularity
    // tables, for example.
    KRaceTotal t = total_of([](KRaceHorse&) {});
    std::vector<KRaceHorse*> none;
    t.calctotal(none, true);
    const KTotalRow* all[] = {t.kyaku, t.place, t.month, t.ninki, t.bataiju, t.kinryo, t.odds, t.umaban};
    for (const KTotalRow* rows : all)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].runs(), 0);
    EXPECT_EQ(t.jockeycnt, 0);
    EXPECT_EQ(t.jockey[0].code, "");
    EXPECT_EQ(t.jockey[0].row.runs(), 0);
    EXPECT_EQ(get_rec_size(t.horses), 0);
}

TEST(KRaceTotal, TwentyOneJockeysFillTheNamedRowsFromTheEnd) {
    // Zero padding gives the five-character width of jockey codes: 5 becomes "00005".
    auto code = [](int n) {
        char c[8];
        std::snprintf(c, sizeof c, "%05d", n);
        return std::string(c);
    };
    // J5 first, then J1..J21: from the end J21..J2 take the twenty named
    // rows, J1 overflows, and J5's first run still finds its named row.
    Runs runs;
    // Being first in the list, this run is read last, after the named rows are full. It checks
    // that a full table is still searched for a known code before a run is sent to the overflow
    // row.
    runs.push_back(run([&](KRaceHorse& h) {
        h.jockeycode = code(5);
        h.jockeyname = "J5";
        h.chakujun = 2;
        h.chakutext = "２";
    }));
    for (int j = 1; j <= 21; ++j)
        runs.push_back(run([&](KRaceHorse& h) {
            h.jockeycode = code(j);
            h.jockeyname = "J" + std::to_string(j);
            h.stablecode = "";  // not counted in the stable table
        }));
    auto v = ptrs(runs);
    KRaceTotal t;
    t.calctotal(v, false);
    // The count includes the overflow row: 20 named rows plus one.
    ASSERT_EQ(t.jockeycnt, 21);
    for (int i = 0; i < 20; ++i) {
        // Row i holds jockey 21 - i because the list is read backwards: J21 in row 0, J2 in row
        // 19.
        EXPECT_EQ(t.jockey[i].code, code(21 - i));
        EXPECT_EQ(t.jockey[i].name, "J" + std::to_string(21 - i));
    }
    EXPECT_EQ(t.jockey[20].name, "その他");
    EXPECT_EQ(t.jockey[20].code, "");
    EXPECT_EQ(counts(t.jockey[20].row), (std::vector<int>{1, 0, 0, 0}));
    // J5 sits in row 21 - 5 = 16, with the win from the loop and the second place from the front
    // of the list.
    EXPECT_EQ(counts(t.jockey[16].row), (std::vector<int>{1, 1, 0, 0}));  // J5
    EXPECT_EQ(rates(t.jockey[16].row), (std::vector<int>{1000, 500, 1000, 500, 0}));
    // Only the first run had a stable.
    EXPECT_EQ(t.stablecnt, 1);
    EXPECT_EQ(t.stable[0].row.runs(), 1);

    // A further distinct jockey goes to the overflow row as well.
    runs.insert(runs.begin(), run([&](KRaceHorse& h) { h.jockeycode = code(99); }));
    v = ptrs(runs);
    // The same total is refilled. The overflow row shows 2, for J1 and the new jockey; without a
    // restart it would have kept the 1 from the previous call and shown 3.
    t.calctotal(v, false);
    EXPECT_EQ(t.jockeycnt, 21);
    EXPECT_EQ(t.jockey[20].row.runs(), 2);
}

// A run of a horse on a date with its place and finish text.
std::unique_ptr<KRaceHorse> placed(const char* code, int date, int pos, const char* text,
                                   const char* name = "テストホース") {
    // Sets the date field but not the race code, which keeps the place and date of the base run.
    // Place and text are passed separately and must agree for the case to make sense.
    return run([=](KRaceHorse& h) {
        h.code = code;
        h.name = name;
        h.date = date;
        h.chakujun = static_cast<std::uint8_t>(pos);
        h.chakutext = text;
    });
}

TEST(KRaceTotal, LayoffRunsCountedFromTheRest) {
    auto at = [](const char* code, int date, int pos, const char* text = "１") { return placed(code, date, pos, text); };
    // Horse A: a first run, 30 days off, then 10 days; horse B in between
    // in the list, 28 days off exactly.
    Runs runs;
    // The list is deliberately out of date order and mixes the horses, so calctotalrote() has to
    // work out each horse's own sequence. In 2008 February has 29 days, which makes 2 February to
    // 1 March exactly 28.
    runs.push_back(at("1000002", 20080301, 4, "４"));
    runs.push_back(at("1000001", 20080101, 1));
    runs.push_back(at("1000001", 20080210, 3, "３"));
    runs.push_back(at("1000002", 20080202, 2, "２"));
    runs.push_back(at("1000001", 20080131, 2, "２"));
    auto v = ptrs(runs);
    KRaceTotal t;
    t.calctotalrote(v, 28);
    // rote[0] is the first run after a rest of at least the given days, rote[1] the second. The
    // earliest run of each horse has nothing before it and is in neither: five runs give three
    // counted ones.
    EXPECT_EQ(counts(t.rote[0]), (std::vector<int>{0, 1, 0, 1}));  // A on 31 Jan, B on 1 Mar
    EXPECT_EQ(counts(t.rote[1]), (std::vector<int>{0, 0, 1, 0}));  // A on 10 Feb
    EXPECT_EQ(rates(t.rote[0]), (std::vector<int>{500, 0, 500, 500, 0}));
    // Added to, not replaced.
    t.calctotalrote(v, 28);
    // Unlike calctotal(), a second call doubles the tallies: 2 + 2 = 4.
    EXPECT_EQ(t.rote[0].runs(), 4);
    // A layoff of 0 days: every run after a horse's first is a first run back.
    KRaceTotal zero;
    zero.calctotalrote(v, 0);
    // With 0 as the threshold each gap qualifies as a rest, so the two later runs of A and the one
    // of B are first runs back and none gets as far as the second row.
    EXPECT_EQ(zero.rote[0].runs(), 3);
    EXPECT_EQ(zero.rote[1].runs(), 0);

    // A scratched run after the rest is not counted but moves the count on.
    Runs s;
    s.push_back(at("1000003", 20080101, 1));
    // This is 31 days after the previous run and would be the first run back. The run of 10
    // February is then treated as the second one, although the horse did not start in between.
    s.push_back(at("1000003", 20080201, 0, "消"));
    s.push_back(at("1000003", 20080210, 1));
    v = ptrs(s);
    KRaceTotal sc;
    sc.calctotalrote(v, 28);
    EXPECT_EQ(sc.rote[0].runs(), 0);
    EXPECT_EQ(counts(sc.rote[1]), (std::vector<int>{1, 0, 0, 0}));
    // calctotal clears the layoff rows.
    sc.calctotal(v, false);
    EXPECT_EQ(sc.rote[1].runs(), 0);
}

// Makes the code search callable from the test; it adds no state or behaviour.
class HorseTable : public KRaceTotal {
public:
    using KRaceTotal::search_horsecode;
};

TEST(KRaceTotal, HorseTableInFirstAppearanceOrderAndOwnedByEachCopy) {
    auto horse = [](const char* code, const char* name, int pos, const char* text) {
        return placed(code, 20080105, pos, text, name);
    };
    Runs runs;
    runs.push_back(horse("2000002", "ビー", 2, "２"));
    runs.push_back(horse("2000001", "エー", 0, "消"));  // not a run: does not place A first
    runs.push_back(horse("2000003", "シー", 5, "５"));
    runs.push_back(horse("2000001", "エー", 1, "１"));
    runs.push_back(horse("2000002", "ビー", 1, "１"));
    auto v = ptrs(runs);
    HorseTable t;
    t.calctotal(v, false);
    // Five entries leave three horses. This table is filled in list order, front to back, unlike
    // the jockey table, so B comes first. A follows C, because its scratched entry opened no row.
    ASSERT_EQ(get_rec_size(t.horses), 3);
    EXPECT_STREQ(t.horses[0].code, "2000002");
    EXPECT_STREQ(t.horses[0].name, "ビー");
    EXPECT_EQ(counts(t.horses[0].row), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(rates(t.horses[0].row), (std::vector<int>{1000, 500, 1000, 500, 0}));
    EXPECT_STREQ(t.horses[1].code, "2000003");
    EXPECT_STREQ(t.horses[2].code, "2000001");
    EXPECT_EQ(counts(t.horses[2].row), (std::vector<int>{1, 0, 0, 0}));
    // found is an output that is written on failure as well: the failed search below must turn the
    // true from the first search back to false.
    bool found = false;
    EXPECT_EQ(t.search_horsecode("2000003", found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.search_horsecode("2999999", found), -1);  // full table, no room
    EXPECT_FALSE(found);

    // Copies own their tables: each is released once (the sanitizers watch)
    // and a refill of one leaves the other alone.
    KRaceTotal copy(t);
    // Different pointers are required since each total releases its own table; sharing one would
    // release it twice.
    ASSERT_NE(copy.horses, t.horses);
    KRaceTotal assigned;
    assigned = t;
    // Self-assignment must not release the table before copying from it; the size check further
    // down reads the table afterwards.
    assigned = assigned;
    Runs one;
    one.push_back(horse("2000009", "ジェイ", 1, "１"));
    auto w = ptrs(one);
    t.calctotal(w, false);
    ASSERT_EQ(get_rec_size(t.horses), 1);
    ASSERT_EQ(get_rec_size(copy.horses), 3);
    EXPECT_STREQ(copy.horses[2].code, "2000001");
    ASSERT_EQ(get_rec_size(assigned.horses), 3);
    // Four of the five entries started, all in place row 5. The figures survive the refill of the
    // source.
    EXPECT_EQ(copy.place[5].runs(), 4);
    EXPECT_EQ(assigned.jockey[0].row.runs(), 4);
}

// ---------------------------------------------------------------- race card statistics

struct Hy {
    // Raw fixed-width record as the database code fills it: character fields side by side, with no
    // terminators.
    _tagRACERHYREC r;
    Hy() {
        // Fields that are not set below stay blank, the grade among them. The values that follow
        // are chosen to match none of the categories of card() and card_runner(), so that a case
        // can switch on one condition at a time.
        std::memset(&r, ' ', sizeof r);
        set(r.RACECD, "992008010501");  // a racecourse not the card's
        set(r.HIRSYO, "0");
        set(r.JYOKEN1, "99999");         // no class
        set(r.SHIBADA, "9");
        set(r.USA, "9");
        set(r.KYORI, "3600");
        set(r.BABA, "0");
        set(r.UMACD, "7777777");
        set(r.KINRYO, "540");
        set(r.BATAI, "470");
        set(r.BKISYCD, "77777");
        set(r.BKYUSCD, "77777");
        set(r.NINKI, "02");
        set(r.ODDS, "00045");
        set(r.CYAKJUN, "01");
        set(r.CYAKFUK, "00");
    }
    template <size_t N>
    static void set(char (&field)[N], const std::string& v) {
        // Copies at most the field's width and writes no terminator. A shorter value leaves the
        // rest of the field as it was, so pass full-width text to replace a value completely.
        std::memcpy(field, v.data(), std::min(N, v.size()));
    }
};

// The 37 category rows of the card's statistics in table order, then total.
struct Category {
    const char* name;
    KTotalRow KDenmaTotal::*row;
    Kaisyu KDenmaTotal::*acc;
    int index;  // -1 for a single row
};

// Lists the rows that counted something in a fixed order: place, course, distance, going, class,
// then the runner's own rows. Expected lists must follow that order, since they are compared as
// vectors.
std::vector<std::string> counted(KDenmaTotal& t) {
    std::vector<std::string> names;
    auto check = [&](const std::string& name, const KTotalRow& r, const Kaisyu& k) {
        int runs = 0;
        for (int c : k.count) runs += c;
        // Holds for rows with a popularity from 1 to 18 and odds that are not negative; otherwise
        // the accumulator refuses a run that the tally row takes. The default record has
        // popularity 02 and odds 00045.
        EXPECT_EQ(runs, r.runs()) << name << ": the accumulator counts the row's runs";
        if (r.runs() > 0) names.push_back(name);
    };
    for (int i = 0; i < 10; ++i) check("place" + std::to_string(i), t.placetotal[i], t.placekaisyu[i]);
    for (int i = 0; i < 6; ++i) check("course" + std::to_string(i), t.coursetotal[i], t.coursekaisyu[i]);
    for (int i = 0; i < 3; ++i) check("kyori" + std::to_string(i), t.kyoritotal[i], t.kyorikaisyu[i]);
    for (int i = 0; i < 4; ++i) check("baba" + std::to_string(i), t.babatotal[i], t.babakaisyu[i]);
    for (int i = 0; i < 10; ++i) check("class" + std::to_string(i), t.classtotal[i], t.classkaisyu[i]);
    check("horse", t.horsetotal, t.horsekaisyu);
    check("jockey", t.jockeytotal, t.jockeykaisyu);
    check("stable", t.stabletotal, t.stablekaisyu);
    check("kinryo", t.kinryototal, t.kinryokaisyu);
    return names;
}

// A dirt card of 2000 m at Nakayama (05), class code 2, and its runner.
KDenmaTotal::Card card() {
    KDenmaTotal::Card c;
    c.racecode = "052008020601";
    c.kyori = 2000;
    // Surface codes are 0 for turf, 1 for dirt and 2 for jump.
    c.surface = 1;
    c.classcode = 2;
    c.ymd = 20080206;
    c.tosu = 1;
    return c;
}

// Only the fields that the card statistics compare with a history row. None of them equals a
// default in Hy.
std::unique_ptr<KRaceHorse> card_runner() {
    auto h = std::make_unique<KRaceHorse>(nullptr);
    h->code = "1234567";
    h->sirecode = "7654321";
    h->jockeycode = "01234";
    h->stablecode = "05678";
    h->kinryo = 550;
    return h;
}

// Uses alloc_data() so that get_rec_size() can tell the number of rows; a plain array would not
// carry it. Whoever receives the result must see that release_data() is called on it.
void* rows_of(const std::vector<Hy>& rows) {
    void* a = alloc_data(sizeof(_tagRACERHYREC), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) std::memcpy(static_cast<char*>(a) + i * sizeof(_tagRACERHYREC), &rows[i].r, sizeof(_tagRACERHYREC));
    return a;
}

std::vector<std::string> categories_of(const std::function<void(Hy&)>& change, KDenmaTotal* keep = nullptr) {
    Hy h;
    change(h);
    void* rows = rows_of({h});
    auto runner = card_runner();
    KDenmaTotal t;
    // Rows are added to by calctotal(), so they have to start from zero here.
    t.clear();
    t.calctotal(runner.get(), static_cast<_tagRACERHYREC*>(rows), card());
    release_data(rows);
    // The default record is a win, so it counts in the overall total even when it shares no
    // category with the card.
    EXPECT_EQ(t.total.runs(), 1);
    // Lets the caller look at figures beyond the category names; the rows are already released, so
    // the copy holds results alone.
    if (keep) *keep = t;
    return counted(t);
}

TEST(Kaisyu, CardCategoriesOneHistoryRowPerCondition) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(Hy&)> change;
        V want;
    };
    // A null argument leaves the neutral default in place. The racecourse overwrites just two
    // characters, which keeps the date part of the race code.
    auto at = [](const char* place, const char* usa, const char* shiba, const char* kyori) {
        return [=](Hy& h) {
            if (place) std::memcpy(h.r.RACECD, place, 2);
            if (usa) Hy::set(h.r.USA, usa);
            if (shiba) Hy::set(h.r.SHIBADA, shiba);
            if (kyori) Hy::set(h.r.KYORI, kyori);
        };
    };
    auto jyoken = [](char grade, const char* j) {
        return [=](Hy& h) {
            h.r.GRADE[0] = grade;
            Hy::set(h.r.JYOKEN1, j);
        };
    };
    // The distance rows are nested around the card's 2000 m: the exact distance counts in all
    // three, 1800 and 2200 in the last two, and 1600 in the last one alone.
    const V K3 = {"kyori0", "kyori1", "kyori2"};
    auto plus = [](V a, const V& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // One row may meet several conditions. A dirt run at 2000 m on the card's racecourse is in
    // place0 and place5, in course0, course2 and course5, and in the three distance rows. Class
    // rows are shifted against the class codes: code 2 is class3, and class0 as well since it is
    // the card's class. Graded runs count in class6 and again under their own grade.
    const Case cases[] = {
        {"nothing in common", [](Hy&) {}, {}},
        {"same racecourse", at("05", nullptr, nullptr, nullptr), {"place0"}},
        {"right-handed", at(nullptr, "0", nullptr, nullptr), {"place1"}},
        {"left-handed", at(nullptr, "1", nullptr, nullptr), {"place2"}},
        {"straight", at(nullptr, "2", nullptr, nullptr), {"place3"}},
        {"same course turf", at("05", nullptr, "1", "2000"), plus({"place0", "place4", "course1", "course4"}, K3)},
        {"same course dirt", at("05", nullptr, "0", "2000"),
         plus({"place0", "place5", "course0", "course2", "course5"}, K3)},
        {"right turf", at(nullptr, "0", "1", "2000"), plus({"place1", "place6", "course1", "course4"}, K3)},
        {"right dirt", at(nullptr, "0", "0", "2000"), plus({"place1", "place7", "course0", "course2", "course5"}, K3)},
        {"left turf", at(nullptr, "1", "1", "2000"), plus({"place2", "place8", "course1", "course4"}, K3)},
        {"left dirt", at(nullptr, "1", "0", "2000"), plus({"place2", "place9", "course0", "course2", "course5"}, K3)},
        {"dirt elsewhere", at(nullptr, nullptr, "0", nullptr), {"course0", "course2"}},
        {"jump", [](Hy& h) { Hy::set(h.r.HIRSYO, "1"); }, {"course3"}},
        {"1800 m", at(nullptr, nullptr, nullptr, "1800"), {"kyori1", "kyori2"}},
        {"2200 m", at(nullptr, nullptr, nullptr, "2200"), {"kyori1", "kyori2"}},
        {"1600 m", at(nullptr, nullptr, nullptr, "1600"), {"kyori2"}},
        {"2401 m", at(nullptr, nullptr, nullptr, "2401"), {}},
        {"1500 m", at(nullptr, nullptr, nullptr, "1500"), {}},
        {"good to soft", [](Hy& h) { Hy::set(h.r.BABA, "1"); }, {"baba0", "baba1"}},
        {"soft", [](Hy& h) { Hy::set(h.r.BABA, "2"); }, {"baba0", "baba2"}},
        {"heavy", [](Hy& h) { Hy::set(h.r.BABA, "3"); }, {"baba0", "baba3"}},
        {"maiden", jyoken(' ', "00002"), {"class1"}},
        {"500万下", jyoken(' ', "05000"), {"class2"}},
        {"1000万下, the card's class", jyoken(' ', "10000"), {"class0", "class3"}},
        {"1600万下", jyoken(' ', "16000"), {"class4"}},
        {"open", jyoken(' ', "00004"), {"class5"}},
        {"no class", jyoken(' ', "17000"), {}},
        {"G3", jyoken('2', "00000"), {"class6", "class7"}},
        {"JG2", jyoken('4', "00004"), {"class6", "class8"}},
        {"G1", jyoken('0', "16000"), {"class6", "class9"}},
        {"the runner's horse", [](Hy& h) { Hy::set(h.r.UMACD, "1234567"); }, {"horse"}},
        {"the runner's jockey", [](Hy& h) { Hy::set(h.r.BKISYCD, "01234"); }, {"jockey"}},
        {"the runner's stable", [](Hy& h) { Hy::set(h.r.BKYUSCD, "05678"); }, {"stable"}},
        {"the runner's weight", [](Hy& h) { Hy::set(h.r.KINRYO, "550"); }, {"kinryo"}},
    };
    for (const Case& c : cases) EXPECT_EQ(categories_of(c.change), c.want) << c.what;
}

TEST(Kaisyu, CardFinishRuleBodyWeightsAndAccumulators) {
    auto runner = card_runner();
    // Six finishes, of which the first two are no start, leave one run in each of the four tally
    // columns.
    std::vector<Hy> rows(6);
    Hy::set(rows[0].r.CYAKJUN, "00");  // scratched: nowhere
    Hy::set(rows[0].r.CYAKFUK, "34");
    Hy::set(rows[1].r.CYAKJUN, "00");  // excluded: nowhere
    Hy::set(rows[1].r.CYAKFUK, "35");
    Hy::set(rows[2].r.CYAKJUN, "00");  // no placing otherwise: an "other"
    Hy::set(rows[2].r.CYAKFUK, "10");
    Hy::set(rows[3].r.CYAKJUN, "01");  // won as favourite at 3.5
    Hy::set(rows[3].r.NINKI, "01");
    // A field with a decimal point is read in tenths, so this is 35, the same as "00035".
    Hy::set(rows[3].r.ODDS, "  3.5");
    Hy::set(rows[3].r.BATAI, "480");
    Hy::set(rows[4].r.CYAKJUN, "02");
    Hy::set(rows[4].r.NINKI, "01");
    Hy::set(rows[4].r.BATAI, "456");
    Hy::set(rows[5].r.CYAKJUN, "03");
    Hy::set(rows[5].r.BATAI, "510");  // third: not in the weight range
    // Puts every row on the card's racecourse, so that placetotal[0] must equal the overall total.
    for (auto& h : rows) std::memcpy(h.r.RACECD, "05", 2);
    void* a = rows_of(rows);
    KDenmaTotal t;
    t.calctotal(runner.get(), static_cast<_tagRACERHYREC*>(a), card());
    EXPECT_EQ(counts(t.total), (std::vector<int>{1, 1, 1, 1}));
    // Out of four runs: top two 2/4, win 1/4, top three 3/4, second 1/4 and third 1/4.
    EXPECT_EQ(rates(t.total), (std::vector<int>{500, 250, 750, 250, 250}));
    EXPECT_EQ(counts(t.placetotal[0]), (std::vector<int>{1, 1, 1, 1}));
    // The range spans the first and second places: 480 and 456. The 510 of the third and the
    // default 470 of the unplaced run stay out of it.
    EXPECT_EQ(t.bataijumin, 456);
    EXPECT_EQ(t.bataijumax, 480);
    // Rows 3 and 4 were both favourites and just one of them won: 35 * 100 / 2 = 1750.
    EXPECT_EQ(t.kaisyu.count[0], 2);
    EXPECT_EQ(t.kaisyu.amount[0], 35);
    EXPECT_EQ(t.kaisyu.calc(1, 1), 1750);
    EXPECT_EQ(t.placekaisyu[0].calc(1, 1), 1750);
    // The accumulators restart with each call, the rows only with clear().
    t.calctotal(runner.get(), static_cast<_tagRACERHYREC*>(a), card());
    // The tally rows double from 4 to 8 while the favourites stay at 2. A caller that goes on to
    // another runner therefore has to clear the rows first.
    EXPECT_EQ(t.total.runs(), 8);
    EXPECT_EQ(t.kaisyu.count[0], 2);
    release_data(a);

    // No row placed 1st or 2nd: both ends of the weight range are 0.
    std::vector<Hy> none(1);
    Hy::set(none[0].r.CYAKJUN, "04");
    a = rows_of(none);
    t.clear();
    t.calctotal(runner.get(), static_cast<_tagRACERHYREC*>(a), card());
    // The 456 and 480 of the earlier calls must not survive, nor may a starting value of the
    // search show through.
    EXPECT_EQ(t.bataijumin, 0);
    EXPECT_EQ(t.bataijumax, 0);
    release_data(a);
    // One winner at 480 kg gives 480 at both ends.
    KDenmaTotal one;
    categories_of([](Hy& h) { Hy::set(h.r.BATAI, "480"); }, &one);
    EXPECT_EQ(one.bataijumin, 480);
    EXPECT_EQ(one.bataijumax, 480);
}

TEST(Kaisyu, ClassCodes) {
    struct Case {
        char grade;
        const char* jyoken;
        int want;
    };
    // A known grade wins over the condition: '5' with 17000 is 5, although 17000 alone gives -1.
    // An unknown grade such as '9' falls back to the condition. The condition bands close on their
    // upper value: 05000 is 1 and 05001 is 2, while 00999 is below the first band.
    const Case cases[] = {{' ', "00000", -1}, {' ', "00001", 0}, {' ', "00003", 0}, {' ', "00004", 4},
                          {' ', "00005", -1}, {' ', "00999", -1}, {' ', "01000", 1}, {' ', "05000", 1},
                          {' ', "05001", 2},  {' ', "10000", 2},  {' ', "10001", 3}, {' ', "16000", 3},
                          {' ', "16001", -1}, {' ', "17000", -1}, {'2', "00000", 5}, {'5', "17000", 5},
                          {'1', "00004", 6},  {'4', "00001", 6},  {'0', "16000", 7}, {'3', "     ", 7},
                          {'9', "00004", 4},  {' ', "     ", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(KDenmaTotal::make_classcode(c.grade, c.jyoken), c.want) << c.grade << c.jyoken;
        Hy h;
        h.r.GRADE[0] = c.grade;
        Hy::set(h.r.JYOKEN1, c.jyoken);
        // The overload that takes a record has to read the same two fields and reach the same
        // code.
        EXPECT_EQ(KDenmaTotal::make_classcode(&h.r), c.want);
    }
}

TEST(Kaisyu, NullAndMissingRunnersAreNeverRead) {
    auto runner = card_runner();
    // One real runner, one null slot and, through the 3 passed below, one position past the end of
    // the vector.
    std::vector<KRaceHorse*> horses{runner.get(), nullptr};
    KDenmaTotal t;
    // A filler other than zero shows which slots set_codes() wrote. Slots 1 and 2 must become
    // empty strings and slot 3 must keep its x.
    std::memset(t.codes, 'x', sizeof t.codes);
    t.set_codes(horses, 3);  // more slots than runners
    EXPECT_STREQ(t.codes[0][0], "1234567");
    EXPECT_STREQ(t.codes[1][0], "7654321");
    EXPECT_STREQ(t.codes[2][0], "01234");
    EXPECT_STREQ(t.codes[3][0], "05678");
    for (int k = 0; k < 4; ++k) {
        EXPECT_STREQ(t.codes[k][1], "");
        EXPECT_STREQ(t.codes[k][2], "");
        EXPECT_EQ(t.codes[k][3][0], 'x') << "beyond tosu nothing is written";
    }

    // Leave figures behind, then total a null slot and positions outside.
    Hy h;
    // The history array is handed over to t, and the test does not release it itself.
    t.shdrec[0] = static_cast<_tagRACERHYREC*>(rows_of({h}));
    Hy::set(t.shdrec[0]->UMACD, "1234567");
    t.calctotalhorse(horses, 0, card());
    EXPECT_EQ(t.total.runs(), 1);
    EXPECT_EQ(t.horsetotal.runs(), 1);
    // The record has popularity 02, which is index 1.
    EXPECT_EQ(t.kaisyu.count[1], 1);
    for (int i : {1, 2, -1, 200}) {
        // Totals the real runner again before each bad position. Without that the zeros could be
        // left over from the previous turn of the loop and would not show that the figures are
        // reset.
        t.calctotalhorse(horses, 0, card());
        t.calctotalhorse(horses, i, card());
        EXPECT_EQ(t.total.runs(), 0) << i;
        EXPECT_EQ(t.horsetotal.runs(), 0) << i;
        EXPECT_EQ(t.kaisyu.calc(1, 18), 0) << i;
        EXPECT_EQ(t.kaisyu.count[1], 0) << i;
    }
    // No history fetched for a kind: computed over no rows.
    t.calctotaljockey(horses, 0, card());
    EXPECT_EQ(t.total.runs(), 0);
    // A kind outside 0..3 is refused without touching the error.
    ZOrivuDI di;
    EXPECT_EQ(t.search_shdrec(&di, 4, 0, 12, card()), -1);
    EXPECT_EQ(t.search_shdrec(&di, -1, 0, 12, card()), -1);
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(t.get_shdrec(4), nullptr);
    EXPECT_NE(t.get_shdrec(0), nullptr);

    // A copy owns its own history arrays.
    KDenmaTotal copy(t);
    // Both the pointer and the record count matter: a separate array with the same one row.
    EXPECT_NE(copy.shdrec[0], t.shdrec[0]);
    EXPECT_EQ(get_rec_size(copy.shdrec[0]), 1);
}

// ---------------------------------------------------------------- the world

class KaisyuWorld : public ::testing::Test {
protected:
    // The tests change tables, so each one works on its own copy. The prediction database is
    // closed after init(), and the check that follows stops the test if it is still in use.
    void SetUp() override {
        root_ = coretest::world_copy("core-total");
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        // The copy's prediction database holds no runs: read the results.
        ZQB_CloseHSDB();
        ASSERT_EQ(ZQB_IsHSDB(), 0);
    }
    void TearDown() override {
        // The list may contain a null slot, which delete accepts. The horses were built with a
        // pointer to di_, which is still there at this point.
        for (KRaceHorse* h : horses_) delete h;
    }
    // First column of the first row, with an empty string standing for both no row and an SQL
    // null.
    static std::string value(const std::string& sql) {
        auto rows = sqltest::rows(get_current_hdbc(), sql);
        return rows.empty() || !rows[0][0] ? std::string() : *rows[0][0];
    }
    // std::stoi throws on empty text, so the query must return a value; count(*) does even when
    // nothing matches.
    static int number(const std::string& sql) { return std::stoi(value(sql)); }
    // Runs on the same connection that value() reads from, so temporary tables and changes are
    // visible to later queries.
    static void exec(const std::string& sql) { sqltest::rows(get_current_hdbc(), sql); }

    std::filesystem::path root_;
    ZOrivuDI di_;
    std::vector<KRaceHorse*> horses_;
};

// Two codes a and b become ('a','b').
std::string in_list(const std::vector<std::string>& codes) {
    std::string s;
    for (auto& c : codes) s += (s.empty() ? "'" : ",'") + c + "'";
    return "(" + s + ")";
}

TEST_F(KaisyuWorld, OneCardsFourHistoryKindsAgainstSql) {
    // The last race card of the world with the most runners.
    std::string race = value(
        "select RACECD from ZQDEN2 group by RACECD order by substr(RACECD, 3, 8) desc, count(*) desc, RACECD limit 1");
    ASSERT_EQ(race.size(), 12u);
    // The smart pointer calls release_data() on every way out, including a failed ASSERT, which
    // returns from the middle of the test.
    std::unique_ptr<void, void (*)(void*)> card_rec(get_denma2code(race.c_str()), release_data);
    auto* r = static_cast<_tagRACEDREC*>(card_rec.get());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(get_rec_size(r), 1);
    std::unique_ptr<void, void (*)(void*)> runner_recs(get_denmah2code(race.c_str()), release_data);
    auto* h = static_cast<_tagRACEDHREC*>(runner_recs.get());
    ASSERT_NE(h, nullptr);
    const int n = get_rec_size(h);
    ASSERT_GT(n, 4);
    for (int i = 0; i < n; ++i) {
        auto* k = new KRaceHorse(&di_, r, &h[i], nullptr);
        // The sire is looked up separately because the sire history is searched by this code.
        k->sirecode = value("select SYUBOCD from ZQHORSE where UMACD='" + k->code + "'");
        horses_.push_back(k);
    }
    // A runner slot the card could not fill.
    horses_.push_back(nullptr);

    KDenmaTotal::Card c;
    c.racecode = r->RACECD;
    // The field has no terminator, so its width is passed along.
    c.kyori = KUtil::getnum(reinterpret_cast<unsigned char*>(r->KYORI), 4);
    // The jump flag is tested first: a jump race has surface 2 whatever its turf or dirt digit
    // says.
    c.surface = r->HIRSYO[0] == '1' ? 2 : r->SHIBADA[0] == '0' ? 1 : 0;
    c.classcode = KDenmaTotal::make_classcode(r->GRADE[0], r->JYOKEN1);
    c.ymd = std::stoi(race.substr(2, 8));
    // One more than the runners on the card, so that the null slot is included in the search.
    c.tosu = n + 1;

    KDenmaTotal t;
    t.set_codes(horses_, c.tosu);
    const char* column[4] = {"UMACD", "SYUBOCD", "BKISYCD", "BKYUSCD"};
    // Codes are cut to the width of their database field before they are compared.
    const size_t width[4] = {7, 7, 5, 5};
    const int year = c.ymd / 10000;
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<std::string> codes;
        for (KRaceHorse* k : horses_) {
            if (!k) continue;
            const std::string& code = kind == 0 ? k->code : kind == 1 ? k->sirecode : kind == 2 ? k->jockeycode : k->stablecode;
            // codes.size() is the slot of the current runner. That holds because the null is last
            // in the list and nothing before it is skipped.
            EXPECT_EQ(std::string(t.codes[kind][codes.size()]), code.substr(0, width[kind]));
            codes.push_back(code);
        }
        EXPECT_STREQ(t.codes[kind][n], "");
        // Horses from 1993, the sire's and jockey's last 12 months, the
        // stable's calendar year.
        if (kind == 3) {
            // A run on the last day of the year, which the calendar year includes.
            exec("create temp table x as select * from ZQSEI2 where BKYUSCD='" + horses_[0]->stablecode + "' limit 1");
            // Racecourse, year, 1231 and race number 12 make up the usual twelve characters. The
            // race code and NEGAHI are changed together so that the row agrees with itself on its
            // date.
            std::string dec31 = race.substr(0, 2) + std::to_string(year) + "123112";
            exec("update x set RACECD='" + dec31 + "', NEGAHI=" + std::to_string(year) + "1231");
            exec("insert into ZQSEI2 select * from x");
        }
        // The stable is searched with a year and the other kinds with a number of months. For
        // horses the expected period still starts in 1993, whatever the 12 says.
        int mode = kind == 3 ? 2 : 0;
        int arg = kind == 3 ? year : 12;
        ASSERT_EQ(t.search_shdrec(&di_, kind, mode, arg, c), 0) << kind;
        int from = kind == 0 ? 19930101 : kind == 3 ? year * 10000 + 101 : KUtil::beforemonth(c.ymd, 12);
        // The stable's year includes both ends, even days after the card. The other kinds stop
        // before the card's own day, so the race itself is not part of its history.
        std::string period = kind == 3 ? " and NEGAHI between " + std::to_string(from) + " and " + std::to_string(year * 10000 + 1231)
                                       : " and NEGAHI >= " + std::to_string(from) + " and NEGAHI < " + std::to_string(c.ymd);
        std::string where = std::string(" from ZQSEI2 where ") + column[kind] + " in " + in_list(codes) + period;
        const int all = number("select count(*)" + where);
        // Guards against an empty comparison, where 0 would equal 0 and prove nothing.
        EXPECT_GT(all, 0) << kind;
        EXPECT_EQ(get_rec_size(t.get_shdrec(kind)), all) << kind;
        if (kind == 3) {
            // The inserted row is the one run on that day, so the count above really depends on
            // the last day being included.
            EXPECT_EQ(number("select count(*)" + where + " and NEGAHI=" + std::to_string(year) + "1231"), 1);
        }

        // Each runner's totals against the entity's own rows.
        int seen = 0;
        for (int i = 0; i < n; ++i) {
            const std::string& code = codes[i];
            switch (kind) {
            case 0: t.calctotalhorse(horses_, i, c); break;
            case 1: t.calctotalsire(horses_, i, c); break;
            case 2: t.calctotaljockey(horses_, i, c); break;
            default: t.calctotalstable(horses_, i, c); break;
            }
            std::string mine = std::string(" from ZQSEI2 where ") + column[kind] + "='" + code + "'" + period;
            // The same rule as for the tally rows: no placing together with code 34 or 35 is no
            // start, and other runs without a placing count.
            std::string started = " and not (CYAKJUN='00' and CYAKFUK in ('34','35'))";
            EXPECT_EQ(t.total.runs(), number("select count(*)" + mine + started)) << kind << " " << code;
            EXPECT_EQ(t.total[0], number("select count(*)" + mine + " and CYAKJUN='01'")) << kind << " " << code;
            EXPECT_EQ(t.total[1], number("select count(*)" + mine + " and CYAKJUN='02'")) << kind << " " << code;
            EXPECT_EQ(t.placetotal[0].runs(),
                      number("select count(*)" + mine + started + " and BASYOCD='" + race.substr(0, 2) + "'"));
            EXPECT_EQ(t.kyoritotal[0].runs(),
                      number("select count(*)" + mine + started + " and KYORI=" + std::to_string(c.kyori)));
            // Rows were selected by the runner's own code, so that code's category must repeat the
            // overall total. The sire has no such row.
            const KTotalRow* own = kind == 0 ? &t.horsetotal : kind == 2 ? &t.jockeytotal : kind == 3 ? &t.stabletotal : nullptr;
            if (own) {
                EXPECT_EQ(counts(*own), counts(t.total));
            }
            int favoured = 0;
            for (int p = 0; p < 18; ++p) favoured += t.kaisyu.count[p];
            // The accumulator leaves out runs without a popularity, so its sum may be smaller than
            // the number of runs.
            EXPECT_EQ(favoured, number("select count(*)" + mine + started + " and NINKI between 1 and 18"))
                << kind << " " << code;
            EXPECT_EQ(t.kaisyu.count[0], number("select count(*)" + mine + started + " and NINKI=1"));
            // The return: the winners' odds in tenths ("  3.5" is 35) over the runs counted.
            const int won = number("select coalesce(sum(cast(replace(trim(ODDS), '.', '') as integer)), 0)" + mine +
                                   " and CYAKJUN='01' and NINKI between 1 and 18");
            // Multiplied in 64 bits before dividing, and cut down rather than rounded, as calc()
            // does it. No counted run means 0.
            EXPECT_EQ(t.kaisyu.calc(1, 18), favoured ? static_cast<int>(won * 100LL / favoured) : 0)
                << kind << " " << code;
            seen += t.total.runs();
        }
        if (kind != 0) {
            EXPECT_GT(seen, 0) << kind;
        }
    }
    // A failed fetch reports 1002 and leaves the kind without rows.
    di_.term();
    // The jockey rows fetched earlier must be gone after the failure; keeping them would pass old
    // history off as the result.
    EXPECT_EQ(t.search_shdrec(&di_, 2, 0, 12, c), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(t.get_shdrec(2), nullptr);
}

}  // namespace

namespace {

TEST_F(KaisyuWorld, RaceTotalOfAJockeysRunsAgainstSql) {
    // Ties are broken by code, so the same jockey is chosen each time.
    const std::string jockey = value("select BKISYCD from ZQSEI2 group by BKISYCD order by count(*) desc, BKISYCD limit 1");
    ASSERT_EQ(jockey.size(), 5u);
    // The world has no jockey changes: make every run of this jockey one.
    exec("update ZQSEI2 set KAWARIF='1' where BKISYCD='" + jockey + "'");
    // Fetched after the update above, so that the records carry the changed flag. The count check
    // below shows that the two null arguments leave the period open.
    std::unique_ptr<void, void (*)(void*)> recs(get_jockey_race2code(jockey.c_str(), nullptr, nullptr), release_data);
    ASSERT_NE(recs.get(), nullptr);
    auto* s = static_cast<_tagRACERHREC*>(recs.get());
    const int n = get_rec_size(s);
    const std::string mine = " from ZQSEI2 where BKISYCD='" + jockey + "'";
    const std::string started = " and not (CYAKJUN='00' and CYAKFUK in ('34','35'))";
    ASSERT_EQ(n, number("select count(*)" + mine));
    // The horses go into the fixture's list, whose TearDown deletes them even when an ASSERT ends
    // the test early.
    for (int i = 0; i < n; ++i) horses_.push_back(new KRaceHorse(&di_, &s[i]));

    KRaceTotal t;
    t.calctotal(horses_, true);
    const int runs = number("select count(*)" + mine + started);
    ASSERT_GT(runs, 0);
    // All runs belong to one jockey, so a second row would mean that a code was misread.
    ASSERT_EQ(t.jockeycnt, 1);
    EXPECT_EQ(t.jockey[0].code, jockey);
    EXPECT_EQ(counts(t.jockey[0].row),
              (std::vector<int>{number("select count(*)" + mine + " and CYAKJUN='01'"),
                                number("select count(*)" + mine + " and CYAKJUN='02'"),
                                number("select count(*)" + mine + " and CYAKJUN='03'"),
                                runs - number("select count(*)" + mine + " and CYAKJUN in ('01','02','03')")}));
    int placed = 0, stables = 0;
    for (auto& r : t.place) placed += r.runs();
    for (int i = 0; i < t.stablecnt; ++i) stables += t.stable[i].row.runs();
    // Each run that started belongs to exactly one place row, so the rows add up to the runs with
    // none lost or counted twice. The same goes for the stables, overflow row included.
    EXPECT_EQ(placed, runs);
    EXPECT_EQ(stables, runs);
    const int distinct_stables = number("select count(distinct BKYUSCD)" + mine + started);
    // Beyond twenty stables the rest share one overflow row, so the count stops at 21.
    EXPECT_EQ(t.stablecnt, distinct_stables > 20 ? 21 : distinct_stables);
    // The horse table has no overflow row: it holds one record for each horse that started.
    EXPECT_EQ(get_rec_size(t.horses), number("select count(distinct UMACD)" + mine + started));
    // The month is cut out of the date by arithmetic: 20080105 / 100 = 200801, and % 100 leaves 1.
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(t.month[m].runs(), number("select count(*)" + mine + started + " and NEGAHI / 100 % 100 = " +
                                            std::to_string(m + 1)));

    // The previous jockey: the latest earlier run of the horse with another one.
    const std::string earlier = "exists (select 1 from ZQSEI2 p where p.UMACD=ZQSEI2.UMACD and p.NEGAHI<ZQSEI2.NEGAHI"
                                " and p.BKISYCD<>'" + jockey + "')";
    const int changed = number("select count(*)" + mine + started + " and " + earlier);
    // Without at least one such run the sums below would compare 0 with 0.
    ASSERT_GT(changed, 0);
    int prev = 0;
    for (int i = 0; i < t.prevjockeycnt; ++i) {
        prev += t.prevjockey[i].row.runs();
        // The first forty rows name a jockey, and a row after them has no single code to look up.
        // It still counts in the sum.
        if (i < 40) {
            EXPECT_NE(t.prevjockey[i].code, jockey);
            EXPECT_EQ(t.prevjockey[i].name,
                      value("select max(rtrim(BKISYU)) from ZQSEI2 where BKISYCD='" + t.prevjockey[i].code + "'"));
        }
    }
    EXPECT_EQ(prev, changed);
    // Without the flag the table stays empty.
    t.calctotal(horses_, false);
    EXPECT_EQ(t.prevjockeycnt, 0);
    EXPECT_EQ(t.prevjockey[0].row.runs(), 0);
}

}  // namespace

namespace {

TEST(Kaisyu, OddsFieldsReadInTenths) {
    struct Case {
        const char* field;
        int want;
    };
    // Leading blanks and the decimal point are skipped, so " 12.3" gives 123. Any other character
    // ends the number: "12*45" stops at 12, and the trailing blank in "0012 " does not add a
    // digit. A field without digits is 0.
    const Case cases[] = {{"00035", 35}, {"  3.5", 35}, {" 12.3", 123}, {"999.9", 9999}, {"     ", 0},
                          {"12*45", 12},  {"-----", 0},  {"0012 ", 12}};
    for (const Case& c : cases) {
        unsigned char f[6];
        std::memcpy(f, c.field, 5);
        f[5] = '9';  // never read: the field is five characters
        EXPECT_EQ(KUtil::getodds(f, 5), c.want) << c.field;
    }
    // A null field is read as no odds.
    EXPECT_EQ(KUtil::getodds(nullptr, 5), 0);
}

}  // namespace
