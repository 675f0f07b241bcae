// The item factors over the runner's own past runs, on a six-runner race of
// the hand-made world: every item's ranks, one runner's texts and the
// headings, each worked out by hand from the runs listed below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "theory_evaluation.h"

namespace {

using theoryrace::Run;

// Kyoto, 2008-05-04, race 11: turf 1600 m, 3rd meeting, going 1, class
// "1600万下" (level 5), six runners A to F in this order: A and B inner
// gates, C and D middle, E and F outer; a small field; spring.
constexpr const char* race_code = theoryrace::kyoto;
const char* const horse[6] = {"2800001", "2800002", "2800003", "2800004", "2800005", "2800006"};
enum { A, B, C, D, E, F };
constexpr const char* window_code = theoryrace::kyoto_window;

struct PastRun {
    const char* code;
    int kai;
    char surface;
    int distance, tosu, gate, chaku, ninki, odds, spindex;
    const char* jyoken1;
    char grade, baba, hirsyo;
    const char* jockey;
    const char* cyakjun = "";
    const char* cyakfuk = "";
};

void add(theoryrace::Fixture& f, int h, const PastRun& p) {
    f.past(theoryrace::race_of(p), theoryrace::run_of(p, horse[h]));
}

// The runs, latest first per horse as the factors walk them (runs of
// 2008-05-04 and the scratched run never count).
void runs(theoryrace::Fixture& f) {
    // A: a blank finish (99), a jump run on a turf course, a dirt run, a
    // G1 second at 1800 m (the +-200 m edge) and a win from 10th favourite.
    add(f, A, {"052008050401", 3, '1', 1600, 10, 1, 1, 1, 15, 99, "16000", ' ', '1', ' ', "02001"});  // race day
    add(f, A, {"082008042011", 3, '1', 1600, 16, 5, 0, 2, 30, 99, "16000", ' ', '1', ' ', "02001", "00", "34"});
    add(f, A, {"082008040511", 2, '1', 1400, 16, 8, 0, 8, 150, 60, "16000", ' ', '1', ' ', "02001", "  "});
    add(f, A, {"062008030111", 2, '1', 3000, 14, 2, 3, 4, 80, 0, "00016", ' ', '1', '1', "02001"});
    add(f, A, {"082008010611", 1, '0', 1600, 8, 3, 5, 1, 20, 70, "16000", ' ', '1', ' ', "02009"});
    add(f, A, {"052007110411", 5, '1', 1800, 12, 11, 2, 3, 60, 85, "00016", '0', '2', ' ', "02001"});
    add(f, A, {"082007040811", 3, '1', 1600, 16, 1, 1, 10, 200, 90, "16000", ' ', '1', ' ', "02001"});
    // B: an excluded run (35) and a run in a race whose field size was not
    // recorded (0), at 2000 m.
    add(f, B, {"092008032311", 2, '1', 2000, 0, 1, 2, 1, 25, 0, "16000", ' ', '3', ' ', "02002"});
    add(f, B, {"082008041911", 2, '1', 1600, 16, 3, 0, 4, 50, 80, "16000", ' ', '1', ' ', "02002", "00", "35"});
    add(f, B, {"082007100711", 4, '1', 1600, 10, 9, 1, 5, 120, 88, "16000", ' ', '1', ' ', "02002"});
    // C is withdrawn; D has no runs; E won once from 10th favourite of 16.
    // Around the period windows: 2008-02-29, 03-01, 04-03 and 04-04.
    add(f, C, {"082008040411", 2, '1', 1600, 10, 5, 1, 1, 15, 95, "16000", ' ', '1', ' ', "02003"});
    add(f, C, {"082008040311", 2, '1', 1600, 10, 5, 2, 1, 15, 95, "16000", ' ', '1', ' ', "02003"});
    add(f, C, {"082008030112", 2, '1', 1600, 10, 5, 4, 1, 15, 95, "16000", ' ', '1', ' ', "02003"});
    add(f, C, {"082008022911", 2, '1', 1600, 10, 5, 3, 1, 15, 95, "16000", ' ', '1', ' ', "02003"});
    add(f, C, {"082007050611", 3, '1', 1600, 10, 5, 1, 1, 15, 95, "16000", ' ', '1', ' ', "02003"});
    add(f, E, {"082007050612", 3, '1', 1600, 16, 15, 1, 10, 300, 0, "16000", ' ', '1', ' ', "02005"});
    // F: the popularity example, 2 of 16, 8 of 16 and 1 of 12.
    add(f, F, {"082008020211", 1, '1', 1600, 16, 16, 2, 2, 40, 86, "16000", ' ', '1', ' ', "02006"});
    add(f, F, {"052007120111", 5, '1', 1600, 16, 4, 1, 8, 90, 86, "10000", ' ', '1', ' ', "02001"});
    add(f, F, {"052007090111", 4, '0', 1600, 12, 12, 3, 1, 30, 85, "10000", ' ', '1', ' ', "02006"});

    std::vector<Run> field = theoryrace::kyoto_field(horse);
    for (int i = 0; i < 6; ++i) {
        field[i].jockey = "0200" + std::to_string(i + 1);
        field[i].stable = i < 2 ? "02001" : "0200" + std::to_string(i + 1);
    }
    // C alone on 2008-03-31, for the window of one month back.
    theoryrace::kyoto_results(f, field, field[C]);
}

using World = theoryrace::Evaluation;

World& world() {
    static World w("theory-factor-horse", [](theoryrace::Fixture& f) {
        theoryrace::hand_made(f);
        runs(f);
    });
    return w;
}

using Case = theoryrace::ItemCase;

const std::vector<std::string> four = {"１着", "２着", "３着", "着外"};

// Evaluates one item alone and checks its ranks, the columns of one runner,
// the headings, and that D (no runs) shows nothing.
void check(const Case& c) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    theoryrace::check_item(*w.calc, race_code, c, D);
}

// Mean finish (99 counted) and the items written apart.
TEST(TheoryFactorHorseAverage, EachItemByHand) {
    const std::vector<Case> cases = {
        // Racecourse 08, any surface: A (99 + 5 + 1) / 3.
        {10, 0, 0, {4, 1, 0, 0, 1, 3}, A, {"35.0"}, {"着順平均"}},
        // Turf within +-200 m, the latest two: A (99 + 2) / 2.
        {11, 200, 2, {4, 1, 0, 0, 1, 3}, A, {"50.5"}, {"着順平均"}},
        {114, 0, 0, {4, 2, 0, 0, 1, 3}, A, {"22.0"}, {"着順平均"}},
        // Racecourse 08 in a 3rd meeting: only A's win of 2007.
        {115, 0, 0, {1, 0, 0, 0, 1, 0}, A, {" 1.0"}, {"着順平均"}},
        {119, 200, 10, {4, 1, 0, 0, 1, 3}, F, {" 2.0"}, {"着順平均"}},
        {124, 200, 10, {4, 1, 0, 0, 1, 3}, F, {" 2.0"}, {"着順平均"}},
        // Popularity over the field: F (2/16 + 8/16 + 1/12) / 3 = 0.236.
        {7, 0, 3, {2, 3, 0, 0, 4, 1}, F, {" 1/12", " 8/16", " 2/16"}, {"3走前", "2走前", "1走前"}},
        // B's run in a field of 0 adds nothing: one pair, the rest 0/0.
        {7, 0, 3, {2, 3, 0, 0, 4, 1}, B, {" 0/ 0", " 0/ 0", " 5/10"}, {"3走前", "2走前", "1走前"}},
        {7, 0, 6, {2, 3, 0, 0, 4, 1}, F, {" 0.23"}, {"人気/頭数平均"}},
        {7, 0, 999, {2, 3, 0, 0, 4, 1}, A, {" 0.35"}, {"人気/頭数平均"}},
        // Finish over the field, unplaced and unsized runs passed over:
        // A (3/14 + 5/8 + 2/12 + 1/16) / 4.
        {8, 0, 999, {4, 2, 0, 0, 1, 3}, A, {" 0.26"}, {"着順/頭数平均"}},
        {8, 0, 1, {4, 2, 0, 0, 1, 3}, A, {" 3/14"}, {"1走前"}},
        // Odds on turf within +-200 m: A (150 + 60 + 200) / 3 tenths.
        {9, 200, 999, {3, 2, 0, 0, 4, 1}, A, {" 13.66"}, {"平均ｵｯｽﾞ"}},
        {9, 200, 999, {3, 2, 0, 0, 4, 1}, F, {"  6.50"}, {"平均ｵｯｽﾞ"}},
        // Speed index, 0 passed over; rounded: F (86 + 86 + 85) / 3.
        {16, 0, 2, {3, 1, 0, 0, 0, 2}, F, {" 86.00"}, {"指数平均"}},
        {16, 0, 3, {3, 1, 0, 0, 0, 2}, F, {" 85.67"}, {"指数平均"}},
        {16, 0, 3, {3, 1, 0, 0, 0, 2}, A, {" 71.67"}, {"指数平均"}},
        // Dark-horse expectation: E 100 (1/7 + 10/16) = 76.79, truncated.
        {78, 0, 0, {4, 2, 0, 0, 1, 3}, E, {"76.78"}, {"穴馬期待度"}},
        // B: the unsized run counts in the divisor only: 100 (1/6 + 5/10) / 2.
        {78, 0, 0, {4, 2, 0, 0, 1, 3}, B, {"33.33"}, {"穴馬期待度"}},
        {78, 0, 0, {4, 2, 0, 0, 1, 3}, F, {"24.49"}, {"穴馬期待度"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(TheoryFactorHorseRate, EachItemByHand) {
    const std::vector<Case> cases = {
        {12, 0, 0, {4, 1, 0, 0, 1, 3}, A, {"0.400"}, {"連対率"}},
        // The blank finish is a run without a hit: A 1 of 5.
        {13, 0, 0, {4, 2, 0, 0, 1, 3}, A, {"0.200"}, {"勝率"}},
        {39, 0, 0, {4, 1, 0, 0, 1, 1}, A, {"0.600"}, {"３着内率"}},
        {80, 0, 0, {3, 1, 0, 0, 4, 2}, F, {"0.333"}, {"２着率"}},
        {85, 0, 0, {2, 3, 0, 0, 3, 1}, A, {"0.200"}, {"３着率"}},
        // Turf 1400 to 1800 m: A's 99, 2nd and win; the jump run is out.
        {14, 200, 0, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"連対率"}},
        {74, 200, 0, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"連対率"}},
        {15, 200, 0, {4, 1, 0, 0, 1, 3}, A, {"0.333"}, {"勝率"}},
        {72, 200, 0, {4, 1, 0, 0, 1, 3}, A, {"0.333"}, {"勝率"}},
        {15, 0, 0, {1, 1, 0, 0, 1, 4}, A, {"1.000"}, {"勝率"}},
        // Up to 200 m longer: A's 1800 m run is on the edge.
        {15, 20, 0, {3, 1, 0, 0, 1, 3}, A, {"0.500"}, {"勝率"}},
        {15, 999, 0, {4, 2, 0, 0, 1, 2}, A, {"0.333"}, {"勝率"}},
        {40, 200, 0, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"３着内率"}},
        {76, 200, 0, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"３着内率"}},
        {81, 200, 0, {2, 3, 0, 0, 3, 1}, F, {"0.500"}, {"２着率"}},
        // Nobody was third: rates of 0 still rank.
        {86, 200, 0, {1, 1, 0, 0, 1, 1}, A, {"0.000"}, {"３着率"}},
        {68, 200, 10, {3, 1, 0, 0, 1, 4}, A, {" 0.500"}, {"勝率"}},
        // Class level 5 runs: A's 99, 5th and win.
        {103, 0, 0, {3, 2, 0, 0, 1, 4}, A, {"0.333"}, {"勝率"}},
        {104, 0, 0, {4, 1, 0, 0, 1, 1}, B, {"1.000"}, {"連対率"}},
        {105, 0, 0, {4, 1, 0, 0, 1, 1}, A, {"0.333"}, {"３着内率"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(TheoryFactorHorsePlacing, EachItemByHand) {
    const std::vector<Case> cases = {
        // Going 1: A won, was third, 5th and unplaced: 3 + 1 - 2.
        {17, 0, 0, {4, 2, 0, 0, 2, 1}, A, {"  1", "  0", "  1", "  2"}, four},
        {18, 0, 0, {1, 1, 0, 0, 1, 1}, A, {"  1", "  1", "  0", "  1"}, four},
        // Inner gates 1 and 2 for A; outer 15 of 16, 16 of 16, 12 of 12.
        {32, 0, 0, {1, 4, 0, 0, 2, 2}, A, {"  1", "  0", "  1", "  0"}, four},
        {32, 0, 0, {1, 4, 0, 0, 2, 2}, F, {"  0", "  1", "  1", "  0"}, four},
        // Fields of 8 or fewer: A's only one was a 5th, -1.
        {33, 0, 0, {2, 1, 0, 0, 0, 0}, A, {"  0", "  0", "  0", "  1"}, four},
        // G1 second 8 and "1600万下" win 4.
        {34, 0, 0, {1, 2, 0, 0, 3, 3}, A, {"  1", "  1", "  1", "  2"}, four},
        // Spring: A's runs of April, March and April.
        {35, 0, 0, {1, 3, 0, 0, 1, 0}, A, {"  1", "  0", "  1", "  1"}, four},
        {36, 0, 0, {1, 1, 0, 0, 3, 3}, A, {"  1", "  1", "  1", "  1"}, four},
        {45, 0, 0, {1, 1, 0, 0, 1, 1}, A, {"   1", "   1", "   1", "   2"}, four},
        {49, 0, 0, {1, 0, 0, 0, 1, 0}, A, {"   1", "   0", "   0", "   0"}, four},
        {53, 200, 10, {1, 1, 0, 0, 1, 4}, F, {"   0", "   1", "   0", "   0"}, four},
    };
    for (const Case& c : cases) check(c);
}

// The walker's period window: from the same day so many months back
// (2008-03-31 less one month is 2008-03-01) to the day before the race.
TEST(TheoryFactorHorseWindow, RunsOfThePeriodOnly) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    using namespace theoryfactor;
    const Row wins{Source::own, 0, Form::wins, 0, false, 1, -1, true, HasRule::counted, false, "%3d",
                   {"１着", "２着", "３着", "着外"}, Lead::none, nullptr};
    auto counters = [&](int runner) {
        std::vector<std::string> t;
        for (int k = 0; k < 4; ++k) t.push_back(w.calc->getresult()->itemtext[0][runner][k]);
        return t;
    };
    KTheory t;
    char name[] = "t";
    t.settitle(name);
    t.additem(13, 100, 0, 0);
    int ranks[KCalcTheory::max_runners] = {};
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    // From 2008-04-04: the win of that day, not the second of the day before.
    run_row(*w.calc, wins, 0, 0, 1, ranks, false);
    EXPECT_EQ(counters(C), (std::vector<std::string>{"  1", "  0", "  0", "  0"}));
    // From 2008-03-04: also the second of 04-03 and the third of 03-31.
    run_row(*w.calc, wins, 0, 0, 2, ranks, false);
    EXPECT_EQ(counters(C), (std::vector<std::string>{"  1", "  1", "  1", "  0"}));
    // No period parameter (0 months): every run before the race.
    run_row(*w.calc, wins, 0, 0, 0, ranks, false);
    EXPECT_EQ(counters(C), (std::vector<std::string>{"  2", "  1", "  2", "  1"}));

    ASSERT_EQ(w.calc->exec(&t, window_code, false, false, 0, 0, nullptr, false), 0);
    ASSERT_EQ(w.calc->tosu, 1);
    run_row(*w.calc, wins, 0, 0, 1, ranks, false);
    EXPECT_EQ(counters(0), (std::vector<std::string>{"  0", "  0", "  0", "  1"}));
    EXPECT_EQ(ranks[0], 1);

    // The has-value rules: a jockey's win count has a value (0) as soon as
    // any row is loaded, shown for every runner; the others need a counted
    // run. C's runs were all in fields of ten, this race has one runner.
    Row anyrow = wins;
    anyrow.filters = fieldsize;
    anyrow.has = HasRule::anyrow;
    anyrow.showall = true;
    anyrow.format = "%4d";
    run_row(*w.calc, anyrow, 0, 0, 0, ranks, false);
    EXPECT_EQ(ranks[0], 1);
    EXPECT_EQ(counters(0), (std::vector<std::string>{"   0", "   0", "   0", "   0"}));
    Row counted = wins;
    counted.filters = fieldsize;
    run_row(*w.calc, counted, 0, 0, 0, ranks, false);
    EXPECT_EQ(ranks[0], 0);
    EXPECT_EQ(counters(0), std::vector<std::string>(4));
    // Own runs hold no trainer, so a trainer filter passes none of them.
    Row bytrainer = wins;
    bytrainer.filters = trainer;
    run_row(*w.calc, bytrainer, 0, 0, 0, ranks, false);
    EXPECT_EQ(ranks[0], 0);

    // A name column in front of a rate.
    const Row named{Source::own, surface, Form::rate, 1u << 1, false, -1, -1, true, HasRule::counted, false,
                    "%1d.%03d", {"勝率"}, Lead::trainer, "ﾄﾚｰﾅｰ"};
    run_row(*w.calc, named, 0, 0, 0, ranks, false);
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(r.colcount[0], 2);
    EXPECT_EQ(r.itemhead[0][0], "ﾄﾚｰﾅｰ");
    EXPECT_EQ(r.itemhead[0][1], "勝率");
    EXPECT_EQ(r.itemtext[0][0][0], "S02003");
    EXPECT_EQ(r.itemtext[0][0][1], "0.333");  // 2007-05-06's win of the three
}

// The bulk ranking of the builder reaches the same factors with no texts.
TEST(TheoryFactorHorseAverage, BulkRankingGivesTheSameRanks) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    theoryrace::expect_bulk_ranks(
        *w.calc, {{7, 100, {0, 3, 0}}, {15, 100, {200, 0, 0}}, {32, 100, {0, 0, 0}}, {78, 100, {0, 0, 0}}}, race_code,
        {{2, 3, 0, 0, 4, 1}, {4, 1, 0, 0, 1, 3}, {1, 4, 0, 0, 2, 2}, {4, 2, 0, 0, 1, 3}});
}

}  // namespace
