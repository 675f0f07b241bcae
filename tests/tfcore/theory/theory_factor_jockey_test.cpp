// The jockey factors on a six-runner race of the hand-made world: every
// item's ranks, one runner's texts and the headings, each worked out by hand
// from the rides listed below; the loader's one query per runner and the
// period windows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tflogic/scp.h"
#include "theory_evaluation.h"

namespace {

using theoryrace::Run;

// Kyoto, 2008-05-04, race 11: turf 1600 m, 3rd meeting, going 1, class
// "1600万下" (level 5), a small field of six in spring. Runners A and B
// (inner gates) share trainer 04001; C (middle) is withdrawn; D (middle)
// has no jockey code, so no rides; E and F are outer.
constexpr const char* race_code = theoryrace::kyoto;
const char* const horse[6] = {"2900001", "2900002", "2900003", "2900004", "2900005", "2900006"};
const char* const jockey[6] = {"03001", "03002", "03003", "     ", "03005", "03006"};
const char* const trainer[6] = {"04001", "04001", "04003", "04004", "04005", "04006"};
enum { A, B, C, D, E, F };
// C alone on 2008-03-31: one month back starts on 2008-03-01.
constexpr const char* window_code = theoryrace::kyoto_window;

struct Ride {
    const char* code;
    int kai;
    char surface;
    int distance, tosu, gate, chaku;
    const char* jyoken1;
    char grade, baba, hirsyo;
    const char* stable;
    const char* cyakjun = "";
    const char* cyakfuk = "";
};

void add(theoryrace::Fixture& f, int h, const Ride& p) {
    Run x = theoryrace::run_of(p, horse[h]);
    x.jockey = jockey[h];
    f.past(theoryrace::race_of(p), x);
}

// The rides, latest first per jockey as the factors walk them. Windows of
// the race: 24 months from 2006-05-04, 12 from 2007-05-04, 6 from
// 2007-11-04, 3 from 2008-02-04, 1 from 2008-04-04.
void rides(theoryrace::Fixture& f) {
    // A: a scratched ride (34) that would pass every filter, a blank finish
    // (99) at 1400 m, a jump race on a turf course, a dirt ride in a field
    // of 8, a G1 second at 1800 m (the +-200 m edge) on the first day of the
    // 6-month window, and a win of 13 months ago.
    add(f, A, {"082008042011", 3, '1', 1600, 6, 1, 0, "16000", ' ', '1', ' ', "04001", "  ", "34"});
    add(f, A, {"082008040511", 2, '1', 1400, 16, 8, 0, "16000", ' ', '1', ' ', "04001", "  "});
    add(f, A, {"062008030111", 2, '1', 3000, 14, 2, 3, "00016", ' ', '1', '1', "04001"});
    add(f, A, {"082008010611", 1, '0', 1600, 8, 3, 5, "16000", ' ', '1', ' ', "04009"});
    add(f, A, {"052007110411", 5, '1', 1800, 12, 11, 2, "00016", '0', '2', ' ', "04001"});
    add(f, A, {"082007040811", 3, '1', 1600, 16, 1, 1, "16000", ' ', '1', ' ', "04001"});
    // B: a second at 2000 m in a race whose field size was not recorded
    // (0), an excluded ride (35), a win of October.
    add(f, B, {"092008032311", 2, '1', 2000, 0, 1, 2, "16000", ' ', '3', ' ', "04001"});
    add(f, B, {"082008041911", 3, '1', 1600, 6, 1, 0, "16000", ' ', '1', ' ', "04001", "  ", "35"});
    add(f, B, {"082007100711", 4, '1', 1600, 10, 9, 1, "16000", ' ', '1', ' ', "04002"});
    // C: around the windows, 2008-02-29, 03-01, 04-03 and 04-04.
    add(f, C, {"082008040411", 2, '1', 1600, 10, 5, 1, "16000", ' ', '1', ' ', "04003"});
    add(f, C, {"082008040311", 2, '1', 1600, 10, 5, 2, "16000", ' ', '1', ' ', "04003"});
    add(f, C, {"082008030112", 2, '1', 1600, 10, 5, 4, "16000", ' ', '1', ' ', "04003"});
    add(f, C, {"082008022911", 2, '1', 1600, 10, 5, 3, "16000", ' ', '1', ' ', "04003"});
    add(f, C, {"082007050611", 3, '1', 1600, 10, 5, 1, "16000", ' ', '1', ' ', "04003"});
    // E: a 2600 m second in August (just past +-999 m) and a win from an
    // outer gate two days into the 12-month window.
    add(f, E, {"082007080111", 2, '1', 2600, 10, 3, 2, "16000", ' ', '1', ' ', "04005"});
    add(f, E, {"082007050612", 3, '1', 1600, 16, 15, 1, "16000", ' ', '1', ' ', "04005"});
    // F: winter and autumn rides, two of class level 6, one for trainer
    // 04001.
    add(f, F, {"082008020211", 1, '1', 1600, 16, 16, 2, "16000", ' ', '1', ' ', "04006"});
    add(f, F, {"052007120111", 5, '1', 1600, 16, 4, 1, "10000", ' ', '1', ' ', "04001"});
    add(f, F, {"052007090111", 4, '0', 1600, 12, 12, 3, "10000", ' ', '1', ' ', "04006"});

    // The race itself: every jockey's ride of the race day never counts.
    std::vector<Run> field = theoryrace::kyoto_field(horse);
    for (int i = 0; i < 6; ++i) {
        field[i].jockey = jockey[i];
        field[i].stable = trainer[i];
    }
    theoryrace::kyoto_results(f, field, field[C]);
}

using World = theoryrace::Evaluation;

World& world() {
    guitest::app();
    static World w("theory-factor-jockey", [](theoryrace::Fixture& f) {
        for (int i = 0; i < 6; ++i) {
            if (i != D) f.jockey(jockey[i], "Jockey" + std::to_string(i + 1));
            f.stable(trainer[i], "Stable" + std::to_string(i + 1));
        }
        rides(f);
    });
    return w;
}

KTheory theory(const std::vector<std::array<int, 3>>& items) {
    KTheory t;
    char name[] = "t";
    t.settitle(name);
    for (const auto& i : items) t.additem(i[0], 100, i[1], i[2]);
    return t;
}

std::vector<std::string> texts_of(int pos, int runner, int cols) {
    KTheoryResult& r = *world().calc->getresult();
    std::vector<std::string> t;
    for (int k = 0; k < cols; ++k) t.push_back(r.itemtext[pos][runner][k]);
    return t;
}

using Case = theoryrace::ItemCase;  // none: D's columns

const std::vector<std::string> four = {"１着", "２着", "３着", "着外"};
const std::vector<std::string> zeros = {"   0", "   0", "   0", "   0"};

// Evaluates one item alone and checks its ranks, the columns of one runner,
// the headings, and what D (no rides) shows.
void check(const Case& c) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    theoryrace::check_item(*w.calc, race_code, c, D);
}

// The items without a ride filter, and the finish ratio.
TEST(TheoryFactorJockeyRecord, EachItemByHand) {
    const std::vector<Case> cases = {
        // 12 months: A's 99, 3rd, 5th and 2nd; B's 2nd and win; E's 2nd
        // and win; F's 2nd, win and 3rd. Every runner shows its counters.
        {22, 0, 12, {4, 1, 0, 0, 1, 1}, A, {"   0", "   1", "   1", "   2"}, four, zeros},
        // 3 months: E and F rode in none, yet have rides, so a value of 0.
        {22, 0, 3, {1, 1, 0, 0, 1, 1}, E, zeros, four, zeros},
        // Mean finish with 99: A (99 + 3 + 5 + 2) / 4.
        {113, 0, 12, {4, 1, 0, 0, 1, 3}, A, {"27.2"}, {"着順平均"}},
        {23, 0, 12, {4, 1, 0, 0, 1, 3}, F, {"0.666"}, {"連対率"}},
        // 24 months: A's win of 2007-04-08 too, 1 of 5.
        {24, 0, 24, {4, 1, 0, 0, 1, 3}, A, {"0.200"}, {"勝率"}},
        {24, 0, 3, {1, 1, 0, 0, 0, 0}, A, {"0.000"}, {"勝率"}},
        {41, 0, 24, {4, 1, 0, 0, 1, 1}, A, {"0.600"}, {"３着内率"}},
        // 6 months from 2007-11-04: A's ride of that day counts; B only the
        // 2nd of March, E none, F the 2nd and the win.
        {82, 0, 6, {3, 1, 0, 0, 0, 2}, A, {"0.250"}, {"２着率"}},
        {82, 0, 6, {3, 1, 0, 0, 0, 2}, B, {"1.000"}, {"２着率"}},
        {87, 0, 24, {2, 3, 0, 0, 3, 1}, F, {"0.333"}, {"３率"}},
        // Finish over the field: the 99 and B's field of 0 are not taken.
        // A (3/14 + 5/8 + 2/12) / 3, B 1/10, E (1/16 + 2/10) / 2, F
        // (2/16 + 1/16 + 3/12) / 3.
        {66, 0, 12, {4, 1, 0, 0, 2, 3}, A, {" 0.33"}, {"着順/頭数平均"}},
        {66, 0, 12, {4, 1, 0, 0, 2, 3}, F, {" 0.14"}, {"着順/頭数平均"}},
        // 3 months: A's one ride taken shows last; B has none taken.
        {66, 0, 3, {1, 0, 0, 0, 0, 0}, A, {" 0/ 0", " 0/ 0", " 3/14"}, {"3走前", "2走前", "1走前"}},
        {66, 0, 3, {1, 0, 0, 0, 0, 0}, B, {"", "", ""}, {"3走前", "2走前", "1走前"}},
    };
    for (const Case& c : cases) check(c);
}

// Surface and distance (a plain tolerance), racecourse and going.
TEST(TheoryFactorJockeyCourse, EachItemByHand) {
    const std::vector<Case> cases = {
        // Turf within 200 m: A's 99 (1400), 2nd (1800) and win; B's win;
        // E's win; F's 2nd and win.
        {26, 200, 24, {4, 1, 0, 0, 1, 3}, A, {"0.333"}, {"勝率"}},
        // 20 m either side is today's distance only.
        {26, 20, 24, {1, 1, 0, 0, 1, 4}, A, {"1.000"}, {"勝率"}},
        // 999 m either side: B's 2000 m counts, E's 2600 m does not.
        {26, 999, 24, {4, 2, 0, 0, 1, 2}, B, {"0.500"}, {"勝率"}},
        {26, 999, 24, {4, 2, 0, 0, 1, 2}, E, {"1.000"}, {"勝率"}},
        {25, 200, 24, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"連対率"}},
        // 400 m either side takes B's 2000 m on the edge.
        {42, 400, 24, {4, 1, 0, 0, 1, 1}, B, {"1.000"}, {"３着内率"}},
        // 12 months: A's 99 and 2nd, B's win, E's win, F's 2nd and win.
        {83, 200, 12, {1, 3, 0, 0, 3, 1}, A, {"0.500"}, {"２着率"}},
        {88, 0, 24, {1, 1, 0, 0, 1, 1}, F, {"0.000"}, {"３着率"}},
        {63, 200, 24, {4, 1, 0, 0, 1, 3}, A, {"34.0"}, {"着順平均"}},
        // Also at Kyoto: A's 99 and win, B's win, E's win, F's 2nd.
        {27, 200, 24, {1, 1, 0, 0, 1, 4}, F, {"   0", "   1", "   0", "   0"}, four, zeros},
        {129, 200, 24, {4, 1, 0, 0, 1, 3}, A, {"50.0"}, {"着順平均"}},
        {125, 200, 24, {4, 1, 0, 0, 1, 3}, A, {"50.0"}, {"着順平均"}},
        {69, 200, 24, {3, 1, 0, 0, 1, 4}, A, {" 0.500"}, {"勝率"}},
        {73, 200, 24, {4, 1, 0, 0, 1, 3}, A, {"0.333"}, {"勝率"}},
        {75, 200, 24, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"連対率"}},
        {77, 600, 24, {4, 1, 0, 0, 1, 1}, A, {"0.666"}, {"３着内率"}},
        // Turf, 3 months: A's 99 (the jump race is not turf), B's 2nd; E
        // and F rode on turf only earlier, so no value.
        {71, 0, 3, {1, 1, 0, 0, 0, 0}, A, {"  0", "  0", "  0", "  1"}, four},
        // Kyoto: A (99 + 5 + 1) / 3, B 1, E (2 + 1) / 2, F 2.
        {59, 0, 24, {4, 1, 0, 0, 2, 3}, E, {" 1.5"}, {"着順平均"}},
        // Going 1: A win, 3rd, 5th, 99 (2); B win (3); E (5); F (6).
        {62, 0, 24, {4, 3, 0, 0, 2, 1}, A, {"  1", "  0", "  1", "  2"}, four},
    };
    for (const Case& c : cases) check(c);
}

// Class, meeting, season, gate, field size and trainer.
TEST(TheoryFactorJockeyCircumstance, EachItemByHand) {
    const std::vector<Case> cases = {
        // Class level 5, 12 months: A's 99 and 5th; F's 2nd.
        {90, 0, 12, {3, 1, 0, 0, 1, 3}, A, {"   0", "   0", "   0", "   2"}, four, zeros},
        {127, 0, 24, {4, 1, 0, 0, 1, 3}, A, {"35.0"}, {"着順平均"}},
        {92, 0, 24, {3, 1, 0, 0, 1, 4}, A, {"0.333"}, {"勝率"}},
        {91, 0, 24, {4, 1, 0, 0, 1, 1}, A, {"0.333"}, {"連対率"}},
        {93, 0, 24, {4, 1, 0, 0, 1, 1}, A, {"0.333"}, {"３着内率"}},
        {94, 0, 24, {4, 2, 0, 0, 2, 1}, F, {"1.000"}, {"２着率"}},
        {95, 0, 24, {1, 1, 0, 0, 1, 1}, A, {"0.000"}, {"３率"}},
        // Kyoto's 3rd meeting of any year: A's and E's wins.
        {50, 0, 24, {1, 0, 0, 0, 1, 0}, A, {"  1", "  0", "  0", "  0"}, four},
        {116, 0, 24, {1, 0, 0, 0, 1, 0}, E, {" 1.0"}, {"着順平均"}},
        // Spring: A's 99, 3rd (1 March) and win, 3 + 1 - 1; B's 2nd; E's
        // win of May; F none (February, December, September).
        {46, 0, 24, {1, 3, 0, 0, 1, 0}, A, {"  1", "  0", "  1", "  1"}, four},
        // Inner for A and B, outer for E and F: A gate 2 of 14 and 1 of 16;
        // B gate 1 of 0; E 15 of 16; F 16 of 16 and 12 of 12.
        {57, 0, 24, {1, 4, 0, 0, 2, 2}, A, {"  1", "  0", "  1", "  0"}, four},
        {57, 0, 24, {1, 4, 0, 0, 2, 2}, F, {"  0", "  1", "  1", "  0"}, four},
        // Small fields: A's 5th of 8 (a negative score ranks), B's field
        // of 0.
        {58, 0, 24, {2, 1, 0, 0, 0, 0}, A, {"  0", "  0", "  0", "  1"}, four},
        // Today's trainer: A's rides for 04001 (99, 3rd, 2nd, win), B's 2nd
        // for 04001, E's two, F's 2nd and 3rd for 04006.
        {67, 0, 24, {1, 4, 0, 0, 1, 3}, A, {"S04001", "  1", "  1", "  1", "  1"},
         {"厩舎名", "１着", "２着", "３着", "着外"}, {"S04004", "", "", "", ""}},
        {123, 0, 24, {4, 2, 0, 0, 1, 3}, A, {"S04001", "26.2"}, {"厩舎名", "着順平均"}, {"S04004", ""}},
    };
    for (const Case& c : cases) check(c);
}

// The ride window: from the same day so many months back to the day
// before the race.
TEST(TheoryFactorJockeyWindow, RidesOfThePeriodOnly) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    // One month back from 2008-05-04: C's win of 04-04 counts, not the 2nd
    // of the day before; C is withdrawn, so shown but not ranked.
    KTheory t = theory({{22, 0, 1}});
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(texts_of(0, C, 4), (std::vector<std::string>{"   1", "   0", "   0", "   0"}));
    EXPECT_EQ(w.calc->getresult()->itemrank[0][C], 0);
    // From 2008-03-31 one month is from 2008-03-01: the 4th of that day,
    // not the 3rd of 02-29; three months take both.
    ASSERT_EQ(w.calc->exec(&t, window_code, false, false, 0, 0, nullptr, false), 0);
    ASSERT_EQ(w.calc->tosu, 1);
    EXPECT_EQ(texts_of(0, 0, 4), (std::vector<std::string>{"   0", "   0", "   0", "   1"}));
    t = theory({{22, 0, 3}});
    ASSERT_EQ(w.calc->exec(&t, window_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(texts_of(0, 0, 4), (std::vector<std::string>{"   0", "   0", "   1", "   1"}));
    // A race on 31 March is in spring: C's 4th of 03-01 and win of 2007-05,
    // not the 3rd of 02-29.
    t = theory({{46, 0, 24}});
    ASSERT_EQ(w.calc->exec(&t, window_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(texts_of(0, 0, 4), (std::vector<std::string>{"  1", "  0", "  0", "  1"}));
}

std::vector<std::string> relayed;

int relay(int, int, const char* text, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    relayed.emplace_back(text);
    return 0;
}

// The rides queries among the texts relayed, each with its record count.
std::vector<std::string> ride_queries() {
    std::vector<std::string> q;
    for (const std::string& s : relayed)
        if (s.find("(騎手)検索中") != std::string::npos) q.push_back(s.substr(s.find(" (")));
    return q;
}

// Items of 24 and 3 months in one theory: one query per runner with a
// jockey, for 24 months; the 3-month item counts the last 3 months only.
TEST(TheoryFactorJockeyLoader, OneQueryPerRunnerForTheLongestPeriod) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    set_SCP_callback(relay);
    relayed.clear();
    KTheory t = theory({{24, 0, 3}, {22, 0, 24}, {113, 0, 12}});
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    // A: the race day, the scratched ride and five more; B: the race day
    // and three; C: the race day, 2008-03-31 and five; E: the race day and
    // two; F: the race day and three. D has no jockey to ask for.
    EXPECT_EQ(ride_queries(), (std::vector<std::string>{" (7)", " (4)", " (7)", " (3)", " (4)"}));
    // The race's jockeys in runner order, without the blank one.
    std::vector<std::string> listed;
    for (int k = 0; k < w.calc->jockeycount; ++k) listed.emplace_back(w.calc->jockeycds[k], 5);
    EXPECT_EQ(listed, (std::vector<std::string>{"03001", "03002", "03003", "03005", "03006"}));
    EXPECT_EQ(texts_of(0, A, 1), std::vector<std::string>{"0.000"});
    EXPECT_EQ(texts_of(1, A, 4), (std::vector<std::string>{"   1", "   1", "   1", "   2"}));
    EXPECT_EQ(texts_of(2, A, 1), std::vector<std::string>{"27.2"});
    // The next evaluation loads again.
    relayed.clear();
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(ride_queries().size(), 5u);
    set_SCP_callback(nullptr);
}

// The bulk ranking of the builder reaches the same factors with no texts.
TEST(TheoryFactorJockeyRecord, BulkRankingGivesTheSameRanks) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = theory({{66, 0, 12}, {26, 999, 24}, {57, 0, 24}, {22, 0, 3}});
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    theoryrace::expect_bulk_agrees(*w.calc, t, race_code, 6);
}

}  // namespace
