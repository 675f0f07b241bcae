// The factors of the race's own data (course horse numbers, prediction and
// training marks, odds, ratings, user marks) and the index factors, on a
// six-runner race of a hand-made world: every item's ranks, one runner's
// texts and the headings, each worked out by hand from the runs below.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/aix.h"
#include "theory_evaluation.h"
#include "theory_race.h"
#include "win/path.h"
#include "zq_query.h"

namespace {

using theoryrace::Race;
using theoryrace::Run;

// Sapporo, 2008-08-03, race 11: dirt 1200 m, no class; runners 1 to 6 are
// horses H1 to H6 with those horse numbers. H4 is withdrawn, H5 has no
// runs. N and P are two-runner races of the same day (user marks), S a
// special registration, Q a race at racecourse 10.
constexpr const char* race_m = "002008080311";
constexpr const char* race_n = "002008080312";
constexpr const char* race_p = "002008080310";
constexpr const char* race_s = "002008081611";
constexpr const char* race_q = "102008080311";
constexpr const char* race_c = "002008080309";  // class "1600万下"
const char* const horse[7] = {"3800001", "3800002", "3800003", "3800004", "3800005", "3800006", "3800007"};

struct PastRun {
    const char* code;
    int h;
    int umaban;
    char surface;
    int distance, chaku, ninki;
    int tuka4 = 0;
    int zqidx = -1000;  // the cached speed index; -1000 none
    const char* rating = nullptr;  // a race card with this rating
};

// Latest first per horse. All at Sapporo unless the code says otherwise.
const PastRun past_runs[] = {
    // H1: the direct-index example: two wins and three favourites beaten,
    // every one on dirt 1200 m (table value 375); the latest run, at 1800 m,
    // is neither good nor bad, its corner position past 40.
    {"002008072611", 0, 1, '0', 1800, 2, 1, 41, 30, "090"},
    {"002008071211", 0, 3, '0', 1200, 1, 2, 0, 10, "000"},
    {"002008070511", 0, 3, '0', 1200, 1, 1, 0, -1000, "080"},
    {"002008062911", 0, 3, '0', 1200, 3, 1, 0, -1000, "070"},
    {"002008062211", 0, 1, '0', 1200, 5, 1},
    {"002008061511", 0, 1, '0', 1200, 10, 1},
    // H2: a 1000 m run, a local win and a turf run: no good or bad run.
    {"002008071910", 1, 1, '0', 1000, 2, 2, 2, 20},
    {"102008071211", 1, 1, '0', 1200, 1, 1},
    {"002008060111", 1, 1, '1', 1200, 2, 2},
    // H3: three turf 1400 m wins (table value 97, counted as 100).
    {"002008072711", 2, 1, '1', 1400, 1, 1},
    {"002008072010", 2, 1, '1', 1400, 1, 1},
    {"002008071310", 2, 1, '1', 1400, 1, 1},
    // H4 (withdrawn) won.
    {"002008071911", 3, 1, '0', 1200, 1, 1, 0, 0},
    // H6: corner positions 1, 2 and 5.
    {"002008072011", 5, 2, '0', 1200, 2, 2, 1, 12},
    {"002008071311", 5, 1, '0', 1200, 4, 5, 2, 8},
    {"002008070611", 5, 1, '0', 1400, 6, 6, 5},
    // H7, in no race here, won as horse number 0.
    {"002008072811", 6, 0, '0', 1200, 1, 1},
};

void sql(const std::string& text) {
    SQLHSTMT st = ZQB_sqldirect_nofetch(text.c_str());
    ASSERT_NE(st, nullptr) << text;
    ZQB_freehstmt(st);
}

Run runner(int h, int umaban) {
    Run r;
    r.umacd = horse[h];
    r.umaban = umaban;
    r.jockey = "0300" + std::to_string(h + 1);
    r.stable = "0300" + std::to_string(h + 1);
    return r;
}

Race race(const std::string& code, char surface = '0', int distance = 1200) {
    Race r;
    r.code = code;
    r.surface = surface;
    r.distance = distance;
    return r;
}

void build(theoryrace::Fixture& f) {
    for (int h = 0; h < 7; ++h) {
        f.sire("390000" + std::to_string(h + 1), "Sire", ' ');
        f.horse(horse[h], "H" + std::to_string(h + 1), "390000" + std::to_string(h + 1));
    }
    for (const PastRun& p : past_runs) {
        Race r = race(p.code, p.surface, p.distance);
        r.tosu = 16;
        Run x = runner(p.h, p.umaban);
        x.chaku = p.chaku;
        x.ninki = p.ninki;
        f.past(r, x);
        if (p.rating) f.card(r, {x});
    }
    // Marks: H2 ○, H3 ◎, H4 withdrawn, H5 ×.
    const char marks[6] = {' ', '1', '0', '9', '4', ' '};
    std::vector<Run> field;
    for (int h = 0; h < 6; ++h) {
        Run r = runner(h, h + 1);
        r.chaku = h + 1;
        r.byoso = marks[h];
        field.push_back(r);
    }
    f.result(race(race_m), field);
    f.card(race(race_m), field);
    std::vector<Run> two = {field[0], field[1]};
    two[0].byoso = two[1].byoso = ' ';
    f.result(race(race_n), two);
    f.result(race(race_p), two);
    f.special(race(race_s), two);
    Run q = runner(5, 1);
    f.result(race(race_q), {q});
    Race c = race(race_c);
    c.jyoken1 = "16000";
    f.result(c, {runner(0, 1)});
}

// Rows written straight into the tables after registration: ratings,
// corner positions, training trends, the card's speed indexes, the speed
// index cache and the odds.
void tables() {
    for (const PastRun& p : past_runs) {
        std::string key = std::string("RACECD='") + p.code + "' and UMACD='" + horse[p.h] + "'";
        if (p.tuka4) sql("update ZQSEI2 set TUKA4='" + std::to_string(100 + p.tuka4).substr(1) + "' where " + key);
        if (p.rating) sql(std::string("update ZQDEN2 set RATING='") + p.rating + "' where " + key);
        if (p.zqidx != -1000) {
            char text[160];
            std::snprintf(text, sizeof text, "insert into ZQNEWINDEX (RACECD,UMANO,ZQIDX) values ('%s','%02d',%d)",
                          p.code, p.umaban, p.zqidx + 10000);
            sql(text);
        }
    }
    std::string m = std::string("RACECD='") + race_m + "'";
    sql("update ZQDEN2 set RATING='085' where " + m + " and UMACD='3800001'");
    sql("update ZQDEN2 set RATING='000' where " + m + " and UMACD='3800002'");
    // Trends 1, 4, 2, 5, 3 and one past the table.
    const char trends[6] = {'1', '4', '2', '5', '3', '7'};
    for (int h = 0; h < 6; ++h)
        sql("update ZQSEI2 set TKYAJIR='" + std::string(1, trends[h]) + "' where " + m + " and UMACD='" + horse[h] + "'");
    // The card's registration made the rows; the speed indexes go in.
    sql("update ZQ3DEN2 set SPINDEX='0065000700000000000000000' where " + m + " and UMABAN='01'");
    sql("update ZQ3DEN2 set SPINDEX='0050000000000000000000000' where " + m + " and UMABAN='03'");
    sql(std::string("insert into ZQYODDS (RACECD,TOSU,TAN) values ('") + race_m +
        "',6,'0003500120000350005000999     ')");
}

void user_marks() {
    auto mark = [](const char* race, int no, int h, char m) {
        _tagUEMARKREC r;
        char n[3];
        std::snprintf(n, sizeof n, "%02d", no);
        std::memcpy(r.RACECD, race, 12), std::memcpy(r.UMABAN, n, 2), std::memcpy(r.UMACD, horse[h], 7);
        std::memcpy(r.NEGAHI, "20080802", 8), r.MARK[0] = m;
        return set_userexmark(&r);
    };
    // Race M: no record for horse number 6, one for a number 9 instead.
    const struct {
        int no;
        char m;
    } m[] = {{9, '1'}, {5, '4'}, {1, '0'}, {2, ' '}, {3, '2'}, {4, '1'}};
    for (auto& x : m) ASSERT_EQ(mark(race_m, x.no, x.no <= 6 ? x.no - 1 : 6, x.m), 1);
    ASSERT_EQ(mark(race_n, 1, 0, '3'), 1);
    ASSERT_EQ(mark(race_n, 2, 1, '0'), 1);
    ASSERT_EQ(mark(race_p, 1, 0, '0'), 1);  // one record for two runners
}

// Two user indexes: the second holds race M's values, out of horse-number
// order, none for number 6, a blank for number 2 and a value for a number
// that does not run.
void user_indexes(const std::filesystem::path& dir) {
    auto reg = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return register_aixfile(win::from_fs_path(dir / name).c_str());
    };
    ASSERT_EQ(reg("one.txt", "idx one\r\n00,2008,080312,1,H,5\r\n"), 1);
    ASSERT_EQ(reg("two.txt", "idx two\r\n00,2008,080311,5,H,30\r\n00,2008,080311,1,H,12.5\r\n"
                             "00,2008,080311,2,H\r\n00,2008,080311,3,H,7\r\n00,2008,080311,9,H,99\r\n"),
              5);
}

class World {
public:
    World() : fixture_("theory-factor-mark") {
        build(fixture_);
        fixture_.commit();
        win::set_program_dir(fixture_.bin());
        ok = di_.init(fixture_.data());
        if (!ok) return;
        tables();
        user_marks();
        user_indexes(fixture_.root);
        calc = std::make_unique<KCalcTheory>(&di_);
    }
    ~World() {
        calc.reset();
        di_.term();
    }
    bool ok = false;
    std::unique_ptr<KCalcTheory> calc;

private:
    theoryrace::Fixture fixture_;
    ZOrivuDI di_;
};

World& world() {
    static World w;
    return w;
}

using theoryrace::one_item;

struct Case {
    int item, a, b;
    std::vector<int> ranks;
    int runner;                      // whose texts are checked
    std::vector<std::string> texts;  // its columns
    std::vector<std::string> heads;
    const char* race = race_m;
};

// Evaluates one item alone on its race and checks its ranks, the columns of
// one runner and the headings.
void check(const Case& c) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " (" + std::to_string(c.a) + ", " + std::to_string(c.b) + ") on " +
                 c.race);
    World& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(c.item, c.a, c.b);
    ASSERT_EQ(w.calc->exec(&t, c.race, false, false, 0, 0, nullptr, false), 0);
    int n = static_cast<int>(c.ranks.size());
    ASSERT_EQ(w.calc->tosu, n);
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(std::vector<int>(r.itemrank[0], r.itemrank[0] + n), c.ranks);
    int cols = static_cast<int>(c.heads.size());
    EXPECT_EQ(r.colcount[0], cols);
    std::vector<std::string> texts, heads;
    for (int k = 0; k < cols; ++k) {
        texts.push_back(r.itemtext[0][c.runner][k]);
        heads.push_back(r.itemhead[0][k]);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(heads, c.heads);
}

TEST(TheoryFactorMark, EachItemByHand) {
    const std::vector<Case> cases = {
        // Sapporo dirt 1200 m up to the day before: number 3 won twice and
        // was third once (7), number 1 won once (3), number 2 was second;
        // the win of number 0 is nobody's.
        {30, 0, 24, {2, 3, 1, 0, 4, 4}, 2, {"  2", "  0", "  1"}, {"１着", "２着", "３着"}},
        // One month back (from 07-03): the third of 06-29 is out.
        {30, 0, 1, {2, 3, 1, 0, 4, 4}, 2, {"  2", "  0", "  0"}, {"１着", "２着", "３着"}},
        {30, 0, 1, {2, 3, 1, 0, 4, 4}, 4, {"  0", "  0", "  0"}, {"１着", "２着", "３着"}},
        // Marks 9 (none), ○, ◎, withdrawn, ×, none.
        {31, 0, 0, {4, 2, 1, 0, 3, 4}, 1, {"○"}, {"予想印"}},
        {31, 0, 0, {4, 2, 1, 0, 3, 4}, 3, {"消"}, {"予想印"}},
        {31, 0, 0, {4, 2, 1, 0, 3, 4}, 0, {""}, {"予想印"}},
        // Win odds 3.5, 12.0, 3.5, 5.0, 99.9 and none (last, shown as a star).
        {37, 0, 0, {1, 3, 1, 0, 4, 5}, 1, {"12.0"}, {"予想オッズ"}},
        {37, 0, 0, {1, 3, 1, 0, 4, 5}, 5, {"☆"}, {"予想オッズ"}},
        // Trends 1, 4, 2, 5 (withdrawn), 3 and 7, past the table.
        {38, 0, 0, {1, 2, 3, 0, 4, 0}, 4, {"$5"}, {"調教印"}},
        {38, 0, 0, {1, 2, 3, 0, 4, 0}, 5, {""}, {"調教印"}},
        // Ratings: this race's alone; H2 has none.
        {79, 0, 0, {1, 0, 2, 0, 2, 2}, 0, {" 8.5"}, {"レイティング"}},
        {79, 0, 0, {1, 0, 2, 0, 2, 2}, 2, {" 8.0"}, {"レイティング"}},
        // (85 + 90) / 2, rounded to 8.8; then the example (85 + 90 + 80) / 3.
        {79, 0, 1, {1, 0, 2, 0, 2, 2}, 0, {" 8.8"}, {"レイティング"}},
        {79, 0, 2, {1, 0, 2, 0, 2, 2}, 0, {" 8.5"}, {"レイティング"}},
        // User marks by horse number: ◎, blank (9), ▲, withdrawn, ×, none.
        {131, 0, 0, {1, 4, 2, 0, 3, 0}, 0, {"◎"}, {"ユーザ印"}},
        {131, 0, 0, {1, 4, 2, 0, 3, 0}, 4, {"×"}, {"ユーザ印"}},
        {131, 0, 0, {1, 4, 2, 0, 3, 0}, 5, {""}, {"ユーザ印"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(TheoryFactorIndex, EachItemByHand) {
    const std::vector<Case> cases = {
        // Good runs 375, 375 and a made-up 200: 317; bad runs 375 thrice,
        // capped at 250: (317 - 250) x 0.1 + 100.
        {102, 0, 0, {1, 2, 4, 0, 0, 2}, 0, {" 106.70"}, {"指数"}},
        // No good or bad run: 100.
        {102, 0, 0, {1, 2, 4, 0, 0, 2}, 1, {" 100.00"}, {"指数"}},
        // Three turf 1400 m wins at 97, counted as 100: (100 - 200) x 0.1 + 100.
        {102, 0, 0, {1, 2, 4, 0, 0, 2}, 2, {"  90.00"}, {"指数"}},
        {102, 0, 0, {1, 2, 4, 0, 0, 2}, 4, {""}, {"指数"}},
        // Keys 0012001 (latest 1800 m), 0012002 (1000 m), 0012003 (turf),
        // 0012000 (two 1200 m runs, corners 1 and 2).
        {130, 0, 0, {2, 4, 1, 0, 0, 3}, 5, {"1045"}, {"指数"}},
        {130, 0, 0, {2, 4, 1, 0, 0, 3}, 0, {"1046"}, {"指数"}},
        {130, 0, 0, {2, 4, 1, 0, 0, 3}, 1, {" 336"}, {"指数"}},
        {130, 0, 0, {2, 4, 1, 0, 0, 3}, 2, {"1558"}, {"指数"}},
        // The cached indexes of the last two runs on dirt, plus 100:
        // H1 130 and 110; H2 120 and 100 (a local run has 0); H6 112 and 108.
        {132, 0, 2, {1, 2, 0, 0, 0, 2}, 0, {"120.00"}, {"ターフォラ指数"}},
        {132, 0, 2, {1, 2, 0, 0, 0, 2}, 5, {"110.00"}, {"ターフォラ指数"}},
        {132, 0, 1, {1, 2, 0, 0, 0, 3}, 1, {"120.00"}, {"ターフォラ指数"}},
        // Corners 1, 2 and 5: (100 + 66 + 0) / 3; H2's 2 alone; H1's 41 is
        // beyond its field of 16.
        {133, 0, 3, {0, 1, 0, 0, 0, 2}, 5, {" 55.33"}, {"４角通過順"}},
        {133, 0, 3, {0, 1, 0, 0, 0, 2}, 1, {" 66.00"}, {"４角通過順"}},
        {133, 0, 1, {0, 2, 0, 0, 0, 1}, 5, {"100.00"}, {"４角通過順"}},
        // The card's speed index: (650 + 700) / 2, 500, 0 for the others.
        {134, 0, 0, {1, 3, 2, 0, 3, 3}, 0, {"67.5"}, {"ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数"}},
        {134, 0, 0, {1, 3, 2, 0, 3, 3}, 1, {"0.0"}, {"ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数"}},
        // The second user index: 12.5, blank, 7, withdrawn, 30, none.
        {136, 0, 0, {2, 0, 3, 0, 1, 0}, 0, {"12.5"}, {"idx two"}},
        {136, 0, 0, {2, 0, 3, 0, 1, 0}, 1, {""}, {"idx two"}},
        // The first index has no values for this race.
        {135, 0, 0, {0, 0, 0, 0, 0, 0}, 0, {""}, {"idx one"}},
        {135, 0, 0, {1, 0}, 0, {"5"}, {"idx one"}, race_n},
    };
    for (const Case& c : cases) check(c);
}

// A racecourse code past 9 would make an eight-character pace key.
TEST(TheoryFactorIndex, PaceIndexOnlyForTheCentralRacecourses) {
    check({130, 0, 0, {0}, 0, {""}, {"指数"}, race_q});
    check({102, 0, 0, {1}, 0, {" 100.00"}, {"指数"}, race_q});
}

// In a race of a class, H1's runs of no class do not count for the direct
// index: 100, where race M gave 106.70.
TEST(TheoryFactorIndex, DirectIndexOfAClassRaceLeavesRunsOfNoClass) {
    check({102, 0, 0, {1}, 0, {" 100.00"}, {"指数"}, race_c});
}

TEST(TheoryFactorIndex, AuxiliaryIndexesRegisteredFromFiles) {
    ASSERT_TRUE(world().ok);
    EXPECT_EQ(KTheories::getitemcountall(), 136);
    EXPECT_EQ(KTheories::getitemname(135), "idx two");
    EXPECT_EQ(KTheories::get_defparamval(135, 0), 2);
}

// One evaluator scores race after race: each race's item 131 reads the
// marks of that race, and a race with fewer marks than runners has none.
TEST(TheoryFactorMark, UserMarksFollowTheRace) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(131);
    KTheoryResult& r = *w.calc->getresult();
    auto ranks = [&](const char* code) {
        EXPECT_EQ(w.calc->exec(&t, code, false, false, 0, 0, nullptr, false), 0);
        return std::vector<int>(r.itemrank[0], r.itemrank[0] + w.calc->tosu);
    };
    EXPECT_EQ(ranks(race_m), (std::vector<int>{1, 4, 2, 0, 3, 0}));
    // △ and ◎: with race M's marks it would be 1, 2.
    EXPECT_EQ(ranks(race_n), (std::vector<int>{2, 1}));
    EXPECT_EQ(r.itemtext[0][0][0], "△");
    EXPECT_EQ(ranks(race_p), (std::vector<int>{0, 0}));
    EXPECT_EQ(ranks(race_m), (std::vector<int>{1, 4, 2, 0, 3, 0}));
}

// A special registration has no odds to rank by.
TEST(TheoryFactorMark, NoOddsForASpecialRegistration) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    KTheory t = one_item(37);
    ASSERT_EQ(w.calc->exec(&t, race_s, false, false, 1, 1, nullptr, false), 0);
    ASSERT_EQ(w.calc->tosu, 2);
    KTheoryResult& r = *w.calc->getresult();
    EXPECT_EQ(r.itemrank[0][0], 0);
    EXPECT_EQ(r.itemrank[0][1], 0);
    // A race without odds: nobody ranks either.
    ASSERT_EQ(w.calc->exec(&t, race_n, false, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(r.itemrank[0][0], 0);
    EXPECT_EQ(r.itemrank[0][1], 0);
}

// The builder's bulk ranking reaches the same factors, an auxiliary index
// first.
TEST(TheoryFactorIndex, BulkRankingGivesTheSameRanks) {
    World& w = world();
    ASSERT_TRUE(w.ok);
    _tagTHITEM items[4] = {{102, 100, {0, 0, 0}}, {133, 100, {0, 3, 0}}, {31, 100, {0, 0, 0}}, {136, 100, {0, 0, 0}}};
    unsigned char ranks[4][18] = {};
    std::string code = race_m;
    ASSERT_EQ(w.calc->allrank(items, 4, code, ranks, false, false), 0);
    const int want[4][6] = {{1, 2, 4, 0, 0, 2}, {0, 1, 0, 0, 0, 2}, {4, 2, 1, 0, 3, 4}, {2, 0, 3, 0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_EQ(ranks[i][j], want[i][j]) << "item " << items[i].ITEM << " runner " << j;
}

}  // namespace
