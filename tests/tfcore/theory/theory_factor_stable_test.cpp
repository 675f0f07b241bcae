// The trainer and sire factors on a six-runner race of a hand-made world:
// every item's ranks, one runner's texts and the headings, each worked out
// by hand from the runs listed below; the loaders' one query per trainer
// and per sire, counted through the texts the progress sink relays.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KTheorySireRaceHorse.h"
#include "tfcore/KTheoryStableRaceHorse.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/scp.h"
#include "tflogic/uma.h"
#include "theory_evaluation.h"

namespace {

using theoryrace::Run;

// Kyoto, 2008-05-04, race 11: turf 1600 m, 3rd meeting, going 1, class
// "1600万下" (level 5), spring. Runners A to F: A and B share trainer
// 03001, B and E share sire 3000002, C is withdrawn, D's trainer and sire
// have no run but this race's, F's sire has no offspring run at all (its
// horse joined the master after the race was recorded).
constexpr const char* race_code = theoryrace::kyoto;
// A alone, on 2008-03-31, for the window of one month back.
constexpr const char* window_code = theoryrace::kyoto_window;
const char* const horse[6] = {"3800001", "3800002", "3800003", "3800004", "3800005", "3800006"};
const char* const trainer[6] = {"03001", "03001", "03003", "03004", "03005", "03006"};
const char* const sire[6] = {"3000001", "3000002", "3000003", "3000004", "3000002", "3000005"};
enum { A, B, C, D, E, F };

struct PastRun {
    const char* code;
    int kai;
    char surface;
    int distance;
    const char* jyoken1;
    char grade, baba, hirsyo;
    int chaku;
    const char* cyakjun = "";
    const char* cyakfuk = "";
};

void add(theoryrace::Fixture& f, const std::string& umacd, const std::string& stable, const PastRun& p) {
    Run x = theoryrace::run_of(p, umacd);
    x.stable = stable;
    f.past(theoryrace::race_of(p), x);
}

// Trainer runs (horses of no runner's sire), latest first per trainer.
void trainer_runs(theoryrace::Fixture& f) {
    auto t1 = [&](const PastRun& p) { add(f, "3990001", "03001", p); };
    t1({"082008050401", 3, '1', 1600, "16000", ' ', '1', ' ', 1});               // race day
    t1({"082008042011", 3, '1', 1600, "16000", ' ', '1', ' ', 0, "00", "34"});  // scratched
    t1({"082008041211", 2, '1', 1620, "16000", ' ', '1', ' ', 2});               // +20 m edge
    t1({"082008040511", 2, '1', 1400, "16000", ' ', '1', ' ', 0, "  "});         // blank: 99
    t1({"052008031511", 2, '1', 3000, "00016", ' ', '1', '1', 1});               // jump, class 0
    t1({"082008030111", 2, '0', 1600, "16000", ' ', '1', ' ', 3});               // dirt
    t1({"082008022911", 1, '1', 1600, "16000", ' ', '1', ' ', 1});
    t1({"082008020311", 1, '1', 1600, "16000", ' ', '1', ' ', 2});  // a day before 3 months
    t1({"082007050611", 3, '1', 1600, "16000", ' ', '1', ' ', 3});
    t1({"082007050311", 3, '1', 1800, "16000", ' ', '1', ' ', 1});  // a day before 12 months
    t1({"082006050311", 3, '1', 1600, "16000", ' ', '1', ' ', 1});  // a day before 24 months
    add(f, "3990005", "03005", {"082008041901", 2, '1', 1600, "16000", ' ', '1', ' ', 1});
    add(f, "3990005", "03005", {"082007100701", 4, '1', 1600, "10000", ' ', '1', ' ', 4});
    add(f, "3990006", "03006", {"082008042701", 3, '1', 1700, "16000", ' ', '1', ' ', 1});
    add(f, "3990006", "03006", {"092008032301", 3, '1', 1600, "16000", ' ', '1', ' ', 2});  // meeting 3 elsewhere
    add(f, "3990003", "03003", {"082008041902", 2, '1', 1600, "16000", ' ', '1', ' ', 1});
}

// Offspring runs (of a stable no runner has).
void offspring_runs(theoryrace::Fixture& f) {
    f.horse("3910001", "Off1", sire[A], "Sire1");
    f.horse("3910002", "Off2", sire[B], "Sire2");
    f.horse("3910003", "Off3", sire[C], "Sire3");
    auto s1 = [&](const PastRun& p) { add(f, "3910001", "09999", p); };
    s1({"082008042712", 3, '1', 1600, "16000", ' ', '1', ' ', 1});
    s1({"082008042013", 3, '1', 1600, "16000", ' ', '1', ' ', 0, "00", "35"});  // excluded
    s1({"082008041212", 2, '1', 1800, "16000", ' ', '2', ' ', 3});               // +200 m, going 2
    s1({"052008030112", 2, '1', 1600, "00016", '0', '1', ' ', 2});               // class 1
    s1({"082007050612", 3, '0', 1600, "16000", ' ', '1', ' ', 0, "  "});         // dirt, 99
    s1({"082007040812", 3, '1', 1600, "00016", '1', '1', ' ', 1});               // class 2
    auto s2 = [&](const PastRun& p) { add(f, "3910002", "09999", p); };
    s2({"082008050402", 3, '1', 1600, "16000", ' ', '1', ' ', 1});  // race day
    s2({"082008041913", 2, '1', 1600, "16000", ' ', '1', ' ', 2});
    s2({"092007120113", 5, '1', 1400, "16000", ' ', '1', ' ', 1});  // -200 m, winter
    add(f, "3910003", "09999", {"082008041914", 2, '1', 1600, "16000", ' ', '1', ' ', 1});
}

void build(theoryrace::Fixture& f) {
    for (int i = 0; i < 6; ++i)
        if (i != B) f.stable(trainer[i], std::string("S") + trainer[i]);
    for (int i = 0; i < 5; ++i) {
        std::string s = sire[i];
        if (i != E) f.sire(s, "Sire" + s.substr(6));
        f.horse(horse[i], "H" + std::to_string(i + 1), s, "Sire" + s.substr(6));
    }
    trainer_runs(f);
    offspring_runs(f);
    std::vector<Run> field = theoryrace::kyoto_field(horse);
    for (int i = 0; i < 6; ++i) field[i].stable = trainer[i];
    // A excluded from the race of 2008-03-31, so no count sees that run.
    Run alone = field[A];
    alone.cyakjun = "00";
    alone.cyakfuk = "35";
    theoryrace::kyoto_results(f, field, alone);
    f.commit();
    // F's sire becomes known only now (registered by the last commit): its
    // runs carry no sire code.
    f.sire(sire[F], "Sire5");
    f.horse(horse[F], "H6", sire[F], "Sire5");
}

theoryrace::Evaluation& world() {
    static theoryrace::Evaluation w("theory-factor-stable", build);
    return w;
}

struct Case {
    int item, a, b;
    std::array<int, 6> ranks;
    std::vector<std::string> texts;  // A's columns after the name
    std::vector<std::string> heads;
};

using theoryrace::one_item;

std::vector<int> ranks_of(const KTheoryResult& r, int pos) {
    return std::vector<int>(r.itemrank[pos], r.itemrank[pos] + 6);
}

// Evaluates one item alone and checks its ranks, A's columns, the headings,
// and that D (no counted run) shows its name and nothing else.
void check(const Case& c, const char* name_a, const char* name_d) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " (" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    int cols = static_cast<int>(c.heads.size());
    theoryrace::Shown s;
    ASSERT_NO_FATAL_FAILURE(theoryrace::show_one(*w.calc, c.item, c.a, c.b, race_code, 6, cols, s));
    EXPECT_EQ(s.ranks, std::vector<int>(c.ranks.begin(), c.ranks.end()));
    EXPECT_EQ(s.colcount, cols);
    std::vector<std::string> want = {name_a};
    want.insert(want.end(), c.texts.begin(), c.texts.end());
    EXPECT_EQ(s.texts[A], want);
    EXPECT_EQ(s.heads, c.heads);
    std::vector<std::string> blank(static_cast<std::size_t>(cols));
    blank[0] = name_d;
    EXPECT_EQ(s.texts[D], blank);
}

const std::vector<std::string> record = {"厩舎名", "１着", "２着", "３着", "着外"};
std::vector<std::string> stable_head(const char* h) { return {"厩舎名", h}; }

// Trainer 03001 (A, B) in the 12 months before the race counts 7 runs:
// 1620 m turf 2nd, 1400 m turf unplaced (99), a jump win at Tokyo (class
// 0), a dirt 3rd, 1600 m turf 1st, 2nd and 3rd (the 3rd at the 3rd
// meeting); 24 months add a 1800 m turf win at the 3rd meeting. Trainer
// 03005 (E): a 1600 m win and a class-6 4th; 03006 (F): a 1700 m win and
// a 2nd at Hanshin.
TEST(TheoryFactorStable, RecordAndRates) {
    const std::vector<Case> cases = {
        // 3 months: 3 of A's 5 (not the run a day before); E 1/1; F 2/2.
        {28, 0, 3, {3, 3, 0, 0, 1, 1}, {" 0.600"}, stable_head("連対率")},
        // 24 months: 3 wins in 8; E and F 1 in 2.
        {44, 0, 24, {3, 3, 0, 0, 1, 1}, {" 0.375"}, stable_head("勝率")},
        {43, 0, 12, {2, 2, 0, 0, 4, 1}, {" 0.857"}, stable_head("３着内率")},
        {84, 0, 12, {2, 2, 0, 0, 4, 1}, {" 0.285"}, stable_head("２着率")},
        {89, 0, 12, {1, 1, 0, 0, 3, 3}, {" 0.285"}, stable_head("３着率")},
        // Wins alone rank: 2 against E's and F's 1.
        {29, 0, 12, {1, 1, 0, 0, 3, 3}, {"  2", "  2", "  2", "  1"}, record},
    };
    for (const Case& c : cases) check(c, "S03001", "S03004");
}

TEST(TheoryFactorStable, DistanceCourseAndClass) {
    const std::vector<Case> cases = {
        // +-20 m on turf: 1620, 1600 x3 -> 1 win in 4; F's 1700 m win is
        // out (read as "up to 200 m longer" it would count).
        {56, 20, 12, {2, 2, 0, 0, 1, 4}, {" 0.250"}, stable_head("勝率")},
        // +-200 m: (2 + 99 + 1 + 2 + 3) / 5; E 2.5; F 1.5.
        {122, 200, 12, {3, 3, 0, 0, 2, 1}, {"21.4"}, stable_head("着順平均")},
        {64, 200, 12, {3, 3, 0, 0, 2, 1}, {"21.4"}, stable_head("着順平均")},
        // Kyoto turf +-200 m in 24 months: 2 wins in 6; F's Hanshin run out.
        {70, 200, 24, {3, 3, 0, 0, 2, 1}, {" 0.333"}, stable_head("勝率")},
        {126, 200, 24, {3, 3, 0, 0, 2, 1}, {"18.0"}, stable_head("着順平均")},
        {120, 200, 24, {3, 3, 0, 0, 2, 1}, {"18.0"}, stable_head("着順平均")},
        // Kyoto turf 1600 m exactly: F has none.
        {54, 0, 12, {1, 1, 0, 0, 1, 0}, {"  1", "  1", "  1", "  0"}, record},
        // Kyoto, any surface: (2 + 99 + 3 + 1 + 2 + 3) / 6.
        {60, 0, 12, {3, 3, 0, 0, 2, 1}, {"18.3"}, stable_head("着順平均")},
        // Class 5: the jump run (class 0) out; E's class-6 run out.
        {96, 0, 12, {1, 1, 0, 0, 1, 1}, {"  1", "  2", "  2", "  1"}, record},
        {128, 0, 12, {3, 3, 0, 0, 1, 2}, {"18.3"}, stable_head("着順平均")},
        {97, 0, 12, {3, 3, 0, 0, 1, 1}, {" 0.500"}, stable_head("連対率")},
        {98, 0, 12, {3, 3, 0, 0, 1, 2}, {" 0.166"}, stable_head("勝率")},
        {99, 0, 12, {3, 3, 0, 0, 1, 1}, {" 0.833"}, stable_head("３着内率")},
        {100, 0, 12, {2, 2, 0, 0, 4, 1}, {" 0.333"}, stable_head("２着率")},
        {101, 0, 12, {1, 1, 0, 0, 3, 3}, {" 0.333"}, stable_head("３着率")},
    };
    for (const Case& c : cases) check(c, "S03001", "S03004");
}

TEST(TheoryFactorStable, MeetingAndSeason) {
    const std::vector<Case> cases = {
        // Kyoto's 3rd meetings: a 3rd and a win (3 + 1); F's Kyoto win 3;
        // E none, and F's Hanshin 3rd-meeting run does not count.
        {51, 0, 24, {1, 1, 0, 0, 0, 3}, {"  1", "  0", "  1", "  0"}, record},
        {117, 0, 24, {2, 2, 0, 0, 0, 1}, {" 2.0"}, stable_head("平均着順")},
        // Spring runs of any year: 2 wins, a 2nd, two 3rds, one unplaced.
        {47, 0, 24, {1, 1, 0, 0, 4, 3}, {"  2", "  1", "  2", "  1"}, record},
    };
    for (const Case& c : cases) check(c, "S03001", "S03004");
}

// The progress texts relayed while an evaluation runs.
std::vector<std::string> relayed;
int relay(int, int, const char* text, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    relayed.emplace_back(text);
    return 0;
}
int queries(const char* kind) {
    int n = 0;
    for (const std::string& t : relayed) n += t.rfind(std::string("戦歴(") + kind + ")検索中 (", 0) == 0;
    return n;
}

class Relayed : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        relayed.clear();
        set_SCP_callback(relay);
    }
    void TearDown() override { set_SCP_callback(nullptr); }
};

// Items 44 (24 months) and 28 (3 months) in one theory: one load of 24
// months, one query for each of the five trainers (A and B share one), and
// item 28 counts its three months only.
class TheoryFactorStableLoader : public Relayed {};
class TheoryFactorSireLoader : public Relayed {};

TEST_F(TheoryFactorStableLoader, OneQueryPerTrainerAndOneLoad) {
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(28, 0, 3);
    t.additem(44, 100, 0, 24);
    relayed.clear();
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(queries("厩舎"), 5);
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(ranks_of(r, 0), (std::vector<int>{3, 3, 0, 0, 1, 1}));
    EXPECT_EQ(r.itemtext[0][A][1], " 0.600");
    EXPECT_EQ(ranks_of(r, 1), (std::vector<int>{3, 3, 0, 0, 1, 1}));
    EXPECT_EQ(r.itemtext[1][A][1], " 0.375");
    // The rows of 24 months are held: the run a day before 24 months is not.
    int rows = 0;
    for (int k = 0; k < w.calc->stablecount; ++k)
        if (std::memcmp(w.calc->stablecds[k], "03001", 5) == 0) rows = static_cast<int>(w.calc->stablerows[k].size());
    // 9 runs of 24 months (the scratched one dropped) and this race's two.
    EXPECT_EQ(rows, 11);
}

// 2008-03-31 with one month: the window opens on 2008-03-01, so of A's
// trainer's runs the dirt 3rd of 03-01 and the win of 03-15 count and the
// win of 02-29 does not.
TEST(TheoryFactorStable, OneMonthBeforeTheLastOfMarch) {
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(44, 0, 1);
    ASSERT_EQ(w.calc->exec(&t, window_code, false, false, 0, 0, nullptr, false), 0);
    ASSERT_EQ(w.calc->tosu, 1);
    EXPECT_EQ(w.calc->getresult()->itemrank[0][0], 1);
    EXPECT_EQ(w.calc->getresult()->itemtext[0][0][1], " 0.500");
}

// The mean finish over every run of the period, which no item reaches.
TEST(TheoryFactorStable, MeanFinishOfEveryRun) {
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(29, 0, 12);
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    int ranks[KCalcTheory::max_runners] = {};
    theoryfactor::calc_stablejisseki2(*w.calc, 0, 12, ranks, false);
    EXPECT_EQ(std::vector<int>(ranks, ranks + 6), (std::vector<int>{3, 3, 0, 0, 2, 1}));
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(r.colcount[0], 2);
    EXPECT_EQ(r.itemtext[0][A][0], "S03001");
    EXPECT_EQ(r.itemtext[0][A][1], "15.8");  // 111 / 7
    EXPECT_EQ(r.itemtext[0][F][1], " 1.5");
    EXPECT_EQ(r.itemtext[0][D][1], "");
    EXPECT_EQ(r.itemhead[0][1], "着順平均");
}

// The rows read a history record as it stands: a field that begins with a
// blank reads 0, the racecourse is its two bytes with no digit test, a jump
// race has surface '2' whatever its course, and a blank condition is no
// class.
TEST(TheoryFactorStable, RowsFromAHistoryRecord) {
    _tagRACERHYREC h;
    std::memset(&h, ' ', sizeof h);
    auto put = [](char* field, const char* text) { std::memcpy(field, text, std::strlen(text)); };
    put(h.RACECD, "0A2008050411");
    put(h.KAI, "03");
    put(h.SHIBADA, "1");
    put(h.HIRSYO, "1");
    put(h.KYORI, "3000");
    put(h.CYAKJUN, " 5");
    put(h.BABA, "2");
    put(h.JYOKEN1, " 4000");
    KTheoryStableRaceHorse st(&h);
    KTheorySireRaceHorse si(&h);
    EXPECT_EQ(st.place, 10 * 0 + ('A' - '0'));
    EXPECT_EQ(st.date, 20080504);
    EXPECT_EQ(st.kai, 3);
    EXPECT_EQ(st.surface, '2');
    EXPECT_EQ(st.distance, 3000);
    EXPECT_EQ(st.chaku, 0);
    EXPECT_EQ(st.classlevel, 0);
    EXPECT_EQ(si.baba, 2);
    EXPECT_EQ(si.classlevel, 0);
    put(h.HIRSYO, " ");
    put(h.GRADE, "2");
    put(h.CYAKJUN, "12");
    KTheorySireRaceHorse graded(&h);
    EXPECT_EQ(graded.surface, '1');
    EXPECT_EQ(graded.classlevel, 3);
    EXPECT_EQ(graded.chaku, 12);
    put(h.GRADE, " ");
    put(h.JYOKEN1, "04000");
    KTheoryStableRaceHorse copy;
    copy = KTheoryStableRaceHorse(&h);
    EXPECT_EQ(copy.classlevel, 7);
    EXPECT_EQ(copy.place, st.place);
}

const std::vector<std::string> sirerecord = {"父馬", "１着", "２着", "３着", "着外"};
std::vector<std::string> sire_head(const char* h, const char* lead = "父馬") { return {lead, h}; }

// Sire 3000001 (A): 1600 m turf win (3rd meeting, Kyoto), 1800 m turf 3rd
// (going 2), a Tokyo 1600 m turf 2nd (class 1), a dirt run unplaced (99,
// 3rd meeting), and 13 months back a Kyoto 1600 m turf win (class 2, 3rd
// meeting). Sire 3000002 (B, E): a 1600 m turf 2nd and a Hanshin 1400 m
// turf win in December.
TEST(TheoryFactorSire, EachItemByHand) {
    const std::vector<Case> cases = {
        // 1600 m turf exactly: 2 wins in 3; B and E 0 in 1.
        {19, 0, 24, {1, 2, 0, 0, 2, 0}, {" 0.666"}, sire_head("勝率")},
        {20, 0, 24, {1, 2, 0, 0, 2, 0}, {" 0.666"}, sire_head("勝率")},
        // Class 5 in 12 months: A 1 win of 3; B and E 1 of 2.
        {108, 0, 12, {3, 1, 0, 0, 1, 0}, {" 0.333"}, sire_head("勝率", "父名")},
        {109, 0, 12, {3, 1, 0, 0, 1, 0}, {" 0.333"}, sire_head("連対率", "父名")},
        {110, 0, 12, {3, 1, 0, 0, 1, 0}, {" 0.666"}, sire_head("３着内率", "父名")},
        // Turf +-200 m, both edges: (1 + 3 + 2) / 3; (2 + 1) / 2.
        {111, 200, 12, {3, 1, 0, 0, 1, 0}, {" 2.0"}, sire_head("着順平均")},
        {121, 200, 12, {3, 1, 0, 0, 1, 0}, {" 2.0"}, sire_head("着順平均")},
        {65, 200, 12, {3, 1, 0, 0, 1, 0}, {" 2.0"}, sire_head("着順平均")},
        // +-2 m: the 1600 m runs alone, (1 + 2) / 2; B and E 2 (read as "up
        // to 200 m shorter" the 1400 m win would count too).
        {111, 2, 12, {1, 2, 0, 0, 2, 0}, {" 1.5"}, sire_head("着順平均")},
        // Kyoto turf +-200 m in 24 months: (1 + 3 + 1) / 3; B and E 2.
        {112, 200, 24, {1, 2, 0, 0, 2, 0}, {" 1.6"}, sire_head("着順平均")},
        // Kyoto, any surface: (1 + 3 + 99) / 3.
        {61, 0, 12, {3, 1, 0, 0, 1, 0}, {"34.3"}, sire_head("着順平均")},
        // Kyoto's 3rd meetings: (1 + 99 + 1) / 3; B and E none.
        {118, 0, 24, {1, 0, 0, 0, 0, 0}, {"33.6"}, sire_head("着順平均")},
        {52, 0, 24, {1, 0, 0, 0, 0, 0}, {"  2", "  0", "  0", "  1"}, sirerecord},
        // Spring: 6 + 2 + 1 - 1 = 8; B and E 2.
        {48, 0, 24, {1, 2, 0, 0, 2, 0}, {"  2", "  1", "  1", "  1"}, sirerecord},
        // Going 1 in 12 months: 3 + 2 - 1 = 4; B and E 2 + 3 = 5.
        {106, 0, 12, {3, 1, 0, 0, 1, 0}, {"   1", "   1", "   0", "   1"}, sirerecord},
        // Wins at 1600 m turf; wins on turf.
        {55, 0, 24, {1, 2, 0, 0, 2, 0}, {"  2", "  1", "  0", "  0"}, sirerecord},
        {107, 0, 24, {1, 2, 0, 0, 2, 0}, {"   2", "   1", "   1", "   0"}, sirerecord},
    };
    for (const Case& c : cases) check(c, "Sire1", "Sire4");
}

// Pedigree points: A's sire 4 (class 1, 2nd) + 6 (class 2, win); B's and
// E's sire and D's (whose only run is this race) 0 points; F's sire has no
// row at all and no value.
TEST(TheoryFactorSire, PedigreePoints) {
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(21, 0, 24);
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(ranks_of(r, 0), (std::vector<int>{1, 2, 0, 2, 2, 0}));
    EXPECT_EQ(r.colcount[0], 1);
    EXPECT_EQ(r.itemhead[0][0], "父馬");
    EXPECT_EQ(r.itemtext[0][A][0], "Sire1");
    EXPECT_EQ(r.itemtext[0][D][0], "Sire4");
    EXPECT_EQ(r.itemtext[0][F][0], "Sire5");
}

// Items 19 (24 months) and 108 (12 months): one load, one history query
// per sire of the runners (B and E share one; F's sire query answers no
// row, so it relays no count), and F, whose sire has no offspring run, has
// no value while the others keep theirs.
TEST_F(TheoryFactorSireLoader, OneQueryPerSireAndAnEmptyHistory) {
    theoryrace::Evaluation& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(108, 0, 12);
    t.additem(19, 100, 0, 24);
    relayed.clear();
    ASSERT_EQ(w.calc->exec(&t, race_code, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(queries("種牡馬"), 4);
    EXPECT_EQ(w.calc->sirecount, 5);
    EXPECT_EQ(std::string(w.calc->runners[F].syubocd, 7), sire[F]);
    EXPECT_TRUE(w.calc->sirerows[4].empty());
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(ranks_of(r, 0), (std::vector<int>{3, 1, 0, 0, 1, 0}));
    EXPECT_EQ(ranks_of(r, 1), (std::vector<int>{1, 2, 0, 0, 2, 0}));
    EXPECT_EQ(r.itemtext[1][F][0], "Sire5");
    EXPECT_EQ(r.itemtext[1][F][1], "");
}

}  // namespace
