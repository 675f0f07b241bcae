// The evaluator and the time factors (items 1 to 6) on the hand-made race
// world (tests/support/theory_race.h): finding the race, the runners and
// race values, the item order, the history switch, the filter bonuses, the
// bulk ranking, and each time item's values, texts and ranks worked out by
// hand from the runs the world gives.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/uma.h"
#include "tflogic/userfile.h"
#include "theory_race.h"
#include "win/path.h"

namespace {

using theoryrace::target;

KTheory theory(std::initializer_list<std::array<int, 4>> items) {
    KTheory t;
    char name[] = "t";
    t.settitle(name);
    for (const auto& i : items) t.additem(i[0], i[1], i[2], i[3]);
    return t;
}

// A card of 19 runners, for the bulk ranking's limit.
constexpr const char* nineteen = "052003060110";

class RaceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = std::make_unique<theoryrace::Fixture>(
            std::string("theory-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        theoryrace::hand_made(*world_);
        std::vector<theoryrace::Run> many;
        for (int i = 0; i < 19; ++i) {
            theoryrace::Run r;
            r.umacd = "19000" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
            r.umaban = i + 1;
            many.push_back(r);
        }
        theoryrace::Race big;
        big.code = nineteen;
        world_->card(big, many);
        world_->commit();
        win::set_program_dir(world_->bin());
        ASSERT_TRUE(di_.init(world_->data()));
        calc_ = std::make_unique<KCalcTheory>(&di_);
    }
    void TearDown() override {
        calc_.reset();
        di_.term();
    }
    KTheoryResult& result() { return *calc_->getresult(); }
    int exec(KTheory t, const std::string& code = target, bool central = false, int prefercard = 0,
             tagKCalcInfo* info = nullptr, bool rankonly = false) {
        theory_ = t;
        return calc_->exec(&theory_, code, central, false, prefercard, 0, info, rankonly);
    }
    std::vector<int> ranks(int pos) { return std::vector<int>(result().itemrank[pos], result().itemrank[pos] + 4); }
    std::vector<std::string> texts(int pos) {
        std::vector<std::string> t;
        for (int i = 0; i < 4; ++i) t.push_back(result().itemtext[pos][i][0]);
        return t;
    }
    // Writes the user's filter values (the rest 0) and jockey list.
    void filters(std::initializer_list<std::pair<int, int>> values, const std::string& jockeys) {
        std::int32_t block[128] = {};
        for (auto [i, v] : values) block[i] = v;
        std::string folder = get_user_folder();
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directories(win::to_fs_path(folder));
        std::ofstream(win::to_fs_path(folder + "yfilter.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(block), sizeof block);
        std::ofstream(win::to_fs_path(folder + "yfjcode.dat"), std::ios::binary) << jockeys;
    }

    std::unique_ptr<theoryrace::Fixture> world_;
    ZOrivuDI di_;
    std::unique_ptr<KCalcTheory> calc_;
    KTheory theory_;
};

using TheoryEval = RaceWorld;
using TheoryTime = RaceWorld;

TEST_F(TheoryEval, FindsTheRaceAsAResultOrACard) {
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}})), 0);
    EXPECT_FALSE(calc_->fromcard);
    EXPECT_EQ(std::string(calc_->racecode, 12), target);
    EXPECT_EQ(calc_->tosu, 4);
    EXPECT_EQ(calc_->date, 20030601);
    EXPECT_EQ(calc_->place, 5);
    EXPECT_EQ(calc_->surface, '1');
    EXPECT_EQ(calc_->distance, 1200);
    EXPECT_EQ(calc_->baba, 1);
    EXPECT_EQ(calc_->classlevel, 0);  // "00016" is no class of the list
    EXPECT_EQ(std::string(calc_->runners[2].umacd, 7), theoryrace::horses[2]);
    EXPECT_EQ(std::string(calc_->runners[2].kisyucd, 5), theoryrace::jockey3);
    EXPECT_EQ(calc_->runners[2].stablename, "S01003");
    EXPECT_EQ(calc_->runners[0].mark, 0);
    EXPECT_EQ(calc_->runners[3].mark, KCalcTheory::withdrawn_mark);

    ASSERT_EQ(exec(theory({{1, 100, 0, 3}}), target, false, 1), 0);
    EXPECT_TRUE(calc_->fromcard);
    EXPECT_EQ(calc_->baba, 0);  // a card has no going
    EXPECT_EQ(calc_->runners[0].rating, 80);
    EXPECT_EQ(calc_->runners[3].mark, KCalcTheory::withdrawn_mark);

    ASSERT_EQ(exec(theory({{1, 100, 0, 3}}), theoryrace::cardonly), 0);
    EXPECT_TRUE(calc_->fromcard);
    EXPECT_EQ(calc_->surface, '0');
    EXPECT_EQ(calc_->distance, 1400);
}

TEST_F(TheoryEval, CodesThatNameNoOneRaceFindNothing) {
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}})), 0);
    result().itemrank[0][0] = 77;
    // "00" is every race of the day: two results.
    for (const char* code : {"052003060100", "052003060109", "05200306011", "0520030601111", "05200306011x",
                             "05200306 111"}) {
        EXPECT_EQ(exec(theory({{1, 100, 0, 3}}), code), -1) << code;
        EXPECT_EQ(exec(theory({{1, 100, 0, 3}}), code, false, 1), -1) << code;
    }
    EXPECT_EQ(result().itemrank[0][0], 77);  // the result is left as it was
    // Rank-only evaluation records finishing data, which a card has not.
    EXPECT_EQ(exec(theory({{1, 100, 0, 3}}), theoryrace::cardonly, false, 0, nullptr, true), -1);
    EXPECT_EQ(exec(theory({{1, 100, 0, 3}}), target, false, 0, nullptr, true), 0);
}

TEST_F(TheoryEval, TheRunnersAreTheRecordsRead) {
    // The card says six runners; four records came.
    ASSERT_EQ(exec(theory({{2, 100, 0, 0}}), theoryrace::cardonly), 0);
    EXPECT_EQ(calc_->tosu, 4);
    ASSERT_EQ(exec(theory({{2, 100, 0, 0}}), nineteen), 0);
    EXPECT_EQ(calc_->tosu, 19);
}

TEST_F(TheoryEval, ASpecialRegistrationHasAllItsNominations) {
    theory_ = theory({{2, 100, 0, 0}});
    ASSERT_EQ(calc_->exec(&theory_, theoryrace::special, false, false, 0, 1, nullptr, false), 0);
    EXPECT_TRUE(calc_->fromcard);
    EXPECT_EQ(calc_->sourcekind, 1);
    EXPECT_EQ(calc_->tosu, 100);
    EXPECT_EQ(calc_->distance, 2400);
    std::set<std::string> horses;
    for (int i = 0; i < calc_->tosu; ++i) horses.insert(std::string(calc_->runners[i].umacd, 7));
    EXPECT_EQ(horses.size(), 100u);
    EXPECT_EQ(horses.count("1800096"), 1u);
    // As a race card it is not there.
    EXPECT_EQ(calc_->exec(&theory_, theoryrace::special, false, false, 0, 0, nullptr, false), -1);
}

TEST_F(TheoryEval, TheRaceConditionOverridesTheRecord) {
    tagKCalcInfo info{2, 1000, 3, 2};
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}}), target, false, 0, &info), 0);
    EXPECT_EQ(calc_->surface, '2');
    EXPECT_EQ(calc_->distance, 1000);
    EXPECT_EQ(calc_->baba, 3);
    EXPECT_EQ(calc_->racepace, 2);
    // Nobody has jumped: no runner has a value.
    EXPECT_EQ(ranks(0), (std::vector<int>{0, 0, 0, 0}));
    info = {-1, -1, 0, 0};
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}}), target, false, 0, &info), 0);
    EXPECT_EQ(calc_->surface, '1');
    EXPECT_EQ(calc_->distance, 1200);
    EXPECT_EQ(calc_->baba, 0);
}

TEST_F(TheoryEval, ItemsRunByCategoryThenParameterByExchangeSort) {
    struct Case {
        std::vector<std::array<int, 2>> items;  // number, parameter 1
        std::vector<int> order;
    };
    const Case cases[] = {
        // Category 1 (22) after category 0; 134 (category 5) last; an
        // unknown number (140) reads the sentinel's -1 and comes first.
        {{{1, 3}, {22, 12}, {5, 999}, {140, 0}, {134, 0}}, {3, 2, 0, 1, 4}},
        // Equal keys keep what the exchanges leave: not a stable order.
        {{{1, 3}, {4, 3}, {6, 5}}, {2, 1, 0}},
        {{{22, 3}, {23, 24}, {24, 12}, {1, 1}}, {3, 1, 2, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<_tagTHITEM> items;
        for (auto [no, p1] : c.items) items.push_back(_tagTHITEM{no, 10, {0, p1, 0}});
        EXPECT_EQ(KCalcTheory::order_items(items.data(), static_cast<int>(items.size())), c.order);
    }
}

TEST_F(TheoryEval, PastRunsAreDroppedWhenTheCategoryChanges) {
    ASSERT_EQ(exec(theory({{1, 50, 0, 3}, {6, 50, 0, 3}})), 0);
    EXPECT_TRUE(calc_->horseloaded);
    EXPECT_EQ(calc_->runners[1].runs.size(), 28u);  // 27 past runs and the race itself
    ASSERT_EQ(exec(theory({{1, 50, 0, 3}, {22, 50, 0, 12}})), 0);
    EXPECT_FALSE(calc_->horseloaded);
    EXPECT_TRUE(calc_->runners[1].runs.empty());
    EXPECT_EQ(ranks(0), (std::vector<int>{1, 2, 0, 0}));
}

TEST_F(TheoryEval, ItemsWithoutAFactorRankNobody) {
    ASSERT_EQ(exec(theory({{1, 50, 0, 3}, {2, 50, 0, 0}})), 0);
    EXPECT_EQ(ranks(1), (std::vector<int>{1, 2, 0, 0}));
    // Item 140 is no registered index; item 0 is no item at all.
    ASSERT_EQ(exec(theory({{1, 50, 0, 3}, {140, 50, 0, 0}})), 0);
    EXPECT_EQ(ranks(1), (std::vector<int>{0, 0, 0, 0}));
    for (int& r : result().itemrank[1]) r = 9;
    ASSERT_EQ(exec(theory({{1, 50, 0, 3}, {0, 50, 0, 0}})), 0);
    EXPECT_EQ(ranks(1), (std::vector<int>{9, 9, 9, 9}));
}

TEST_F(TheoryEval, TheHistorySwitchIsRestoredAfterwards) {
    auto runs_of_third = [] {
        void* h = get_uma_racey2code(theoryrace::horses[2]);
        int n = get_rec_size(h);
        release_data(h);
        return n;
    };
    // Three past runs, one at a local racecourse, and the race itself.
    ASSERT_EQ(runs_of_third(), 4);
    ASSERT_EQ(exec(theory({{3, 100, 200, 3}}), target, true), 0);
    EXPECT_EQ(calc_->runners[2].runs.size(), 3u);  // central racecourses only
    EXPECT_EQ(runs_of_third(), 4);
    // Also when the race is not found.
    EXPECT_EQ(exec(theory({{3, 100, 200, 3}}), "052003060109", true), -1);
    EXPECT_EQ(runs_of_third(), 4);
    unsigned char rows[1][18] = {};
    _tagTHITEM item{3, 100, {200, 3, 0}};
    std::string code = target;
    ASSERT_EQ(calc_->allrank(&item, 1, code, rows, true, false), 0);
    EXPECT_EQ(runs_of_third(), 4);
}

TEST_F(TheoryEval, FilterBonusesFromTheUsersFilterFiles) {
    // 60 days since the last run: 5; the third runner's jockey listed: 7;
    // the surface, distance and class steps kept out of reach.
    filters({{0, 60}, {1, 5}, {7, 99}, {9, 7}, {15, 99}}, std::string(theoryrace::jockey3) + " \n");
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}})), 0);
    EXPECT_EQ(std::vector<double>(result().bonus, result().bonus + 4), (std::vector<double>{5, 5, 7, 5}));
    EXPECT_EQ(calc_->runners[2].bonus, 7);
    // A theory that loads no past runs leaves no bonus of the race before.
    ASSERT_EQ(exec(theory({{134, 100, 0, 0}})), 0);
    EXPECT_EQ(std::vector<double>(result().bonus, result().bonus + 4), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(TheoryEval, FilterBonusOfClassAndSurfaceChanges) {
    // Every run of the first runner is on turf: on a race condition of dirt
    // it has not run the surface (f[8]); the class step sees a last run of
    // "00016" (8) against a race of class 0 read as 8: nothing.
    filters({{0, 999}, {7, 1}, {8, -4}, {15, 99}, {19, 1}, {20, 2}, {22, 3}}, "");
    tagKCalcInfo dirt{0, -1, 1, 0};
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}}), target, false, 0, &dirt), 0);
    EXPECT_EQ(result().bonus[0], -4);
    EXPECT_EQ(result().bonus[1], 0);  // the second runner has run on dirt
}

// One history row: race code, surface, distance, grade, class, finish,
// sire; the rest blank.
_tagRACERHYREC history(const char* code, char surface = '1', int distance = 1200, char grade = ' ',
                       const char* jyoken = "00016", int chaku = 5, const char* sire = "       ") {
    _tagRACERHYREC h;
    std::memset(&h, ' ', sizeof h);
    std::memcpy(h.RACECD, code, 12);
    h.SHIBADA[0] = surface;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", distance);
    std::memcpy(h.KYORI, buf, 4);
    h.GRADE[0] = grade;
    std::memcpy(h.JYOKEN1, jyoken, 5);
    std::snprintf(buf, sizeof buf, "%-2d", chaku);
    std::memcpy(h.CYAKJUN, buf, 2);
    std::memcpy(h.SYUBOCD, sire, 7);
    return h;
}

TEST_F(TheoryEval, FilterBonusStepByStep) {
    ASSERT_EQ(exec(theory({{1, 100, 0, 3}})), 0);  // the race: 2003-06-01, turf 1200 m, class 0, age '3'
    filters({}, "09999 \n");
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> f;
        std::vector<_tagRACERHYREC> runs;
        int symbol = 1;
        char surface = '1';
        int classlevel = 0;
        char age = '3';
        double bonus;
    };
    // Out of reach unless a case sets them: days, surface, distance.
    const std::vector<std::pair<int, int>> off = {{0, 9999}, {7, 99}, {15, 99}};
    auto with = [&](std::vector<std::pair<int, int>> f) {
        f.insert(f.begin(), off.begin(), off.end());
        return f;
    };
    const Case cases[] = {
        {"200 days", with({{0, 180}, {1, 5}}), {history("052002111301")}, 1, '1', 0, '3', 5},
        {"199 days", with({{0, 200}, {1, 5}}), {history("052002111401")}, 1, '1', 0, '3', 0},
        {"only runs from the race day", with({{0, 1}, {1, 5}}), {history("052003060101")}, 1, '1', 0, '3', 0},
        {"foreign, a graded win two runs back", with({{2, 3}, {5, 2}, {6, 4}}),
         {history("052003010101", '1', 1200, '2', "00016", 1), history("052003020101")}, 21, '1', 0, '3', 7},
        {"foreign, the graded win out of view", with({{2, 3}, {5, 1}, {6, 4}}),
         {history("052003010101", '1', 1200, '2', "00016", 1), history("052003020101")}, 41, '1', 0, '3', 3},
        {"local, one central run", with({{3, 1}, {4, 6}}),
         {history("302003010101"), history("052003020101"), history("352003030101")}, 10, '1', 0, '3', 6},
        {"local, two central runs", with({{3, 1}, {4, 6}}),
         {history("052003010101"), history("052003020101")}, 40, '1', 0, '3', 0},
        {"new surface, dirt sire", with({{7, 1}, {8, -4}, {24, 9}}),
         {history("052003010101", '1', 1200, ' ', "00016", 5, "2000001")}, 1, '0', 0, '3', 9},
        {"new surface, other sire", with({{7, 1}, {8, -4}, {24, 9}}),
         {history("052003010101", '1', 1200, ' ', "00016", 5, "2000002")}, 1, '0', 0, '3', -4},
        {"new surface, turf", with({{7, 1}, {8, -4}, {24, 9}}), {history("052003010101", '0')}, 1, '1', 0, '3', -4},
        {"no run near the distance", with({{15, 1}, {16, 200}, {17, -3}}), {history("052003010101", '1', 1600)},
         1, '1', 0, '3', -3},
        {"a run near the distance", with({{15, 1}, {16, 200}, {17, -3}}),
         {history("052003010101", '1', 1600), history("052003020101", '1', 1400)}, 1, '1', 0, '3', 0},
        // The window as the file holds it, to the ends of int32.
        {"every distance within the widest window", with({{15, 1}, {16, INT_MAX}, {17, -3}}),
         {history("052003010101", '1', 3600)}, 1, '1', 0, '3', 0},
        {"no distance within a window below nothing", with({{15, 1}, {16, INT_MIN}, {17, -3}}),
         {history("052003010101", '1', 1200)}, 1, '1', 0, '3', -3},
        {"young, first graded race", with({{18, -2}, {22, 10}}), {history("052003010101")}, 1, '1', 2, '2', -2},
        {"two classes down", with({{19, -1}, {20, -2}, {22, 10}}), {history("052003010101")}, 1, '1', 6, '3', -2},
        {"one class down", with({{19, -1}, {20, -2}, {22, 10}}), {history("052003010101")}, 1, '1', 7, '3', -1},
        {"class up", with({{19, -1}, {20, -2}, {22, 2}}),
         {history("052003010101", '1', 1200, ' ', "00004")}, 1, '1', 5, '3', 2},
        {"young, class up", with({{18, -9}, {19, -1}, {20, -2}, {22, 2}}),
         {history("052003010101", '1', 1200, ' ', "00004")}, 1, '1', 5, '1', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t f[128] = {};
        for (auto [i, v] : c.f) f[i] = v;
        calc_->runners[0].umakicd = c.symbol;
        calc_->surface = c.surface;
        calc_->classlevel = c.classlevel;
        calc_->nseigen = c.age;
        std::vector<_tagRACERHYREC> runs = c.runs;
        EXPECT_EQ(calc_->_calc_subrank(0, runs.data(), static_cast<int>(runs.size()), f), c.bonus);
    }
}

TEST_F(TheoryEval, PastRunRows) {
    auto put = [](char* field, const char* text) { std::memcpy(field, text, std::strlen(text)); };
    _tagRACERHYREC h = history("102002123107", '0', 1800, '1', "00016", 99);
    put(h.KTIME, "1234");
    put(h.TIMESA, "012");
    put(h.NYUCYAK, "02");
    put(h.SPSISU, "200");
    put(h.KAI, "05");
    put(h.UMABAN, "13");
    put(h.TUKA[3], "41");
    put(h.UTISOTO, "1");
    KTheoryHorseRaceHorse run(&h);
    EXPECT_EQ(std::string(run.racecode, 12), "102002123107");
    EXPECT_EQ(run.place, 10);
    EXPECT_EQ(run.date, 20021231);
    EXPECT_EQ(run.kai, 5);
    EXPECT_EQ(run.time, 834);
    EXPECT_EQ(run.margin, 12);
    EXPECT_EQ(run.spindex, 200);  // kept whole
    EXPECT_EQ(run.surface, '0');
    EXPECT_EQ(run.shibada, 0);
    EXPECT_EQ(run.distance, 1800);
    EXPECT_EQ(run.chaku, 99);
    EXPECT_EQ(run.classlevel, 2);
    EXPECT_EQ(run.umaban, 13);
    EXPECT_EQ(run.tuka[3], 41);
    EXPECT_EQ(run.utisoto, 1);
    EXPECT_EQ(std::string(run.jockey, 5), std::string(5, '\0'));  // blank code
    EXPECT_EQ(run.rating, 0);

    // A winner's margin, a margin of 998, a jump race, a class by prize money.
    put(h.NYUCYAK, "01");
    put(h.HIRSYO, "1");
    put(h.BKISYCD, "01234");
    h.GRADE[0] = ' ';
    put(h.JYOKEN1, "10000");
    KTheoryHorseRaceHorse won(&h);
    EXPECT_EQ(won.margin, 0);
    EXPECT_EQ(won.surface, '2');
    EXPECT_EQ(won.classlevel, 6);
    EXPECT_EQ(std::string(won.jockey, 5), "01234");
    put(h.NYUCYAK, "03");
    put(h.TIMESA, "998");
    EXPECT_EQ(KTheoryHorseRaceHorse(&h).margin, 0);
    KTheoryHorseRaceHorse copy;
    copy = won;
    EXPECT_EQ(copy.classlevel, 6);
    EXPECT_EQ(std::string(copy.racecode, 12), "102002123107");
}

TEST_F(TheoryEval, BulkRankingForTheBuilder) {
    _tagTHITEM items[3] = {{22, 100, {0, 12, 0}}, {6, 100, {0, 3, 0}}, {1, 100, {0, 3, 0}}};
    unsigned char rows[3][18];
    std::memset(rows, 0xEE, sizeof rows);
    std::string code = target;
    ASSERT_EQ(calc_->allrank(items, 3, code, rows, false, false), 0);
    EXPECT_EQ(std::vector<int>(rows[1], rows[1] + 5), (std::vector<int>{1, 2, 0, 0, 0xEE}));
    EXPECT_EQ(std::vector<int>(rows[2], rows[2] + 5), (std::vector<int>{1, 2, 0, 0, 0xEE}));
    // The jockeys' wins of 12 months: 1, 1 and 3; the fourth is withdrawn.
    EXPECT_EQ(std::vector<int>(rows[0], rows[0] + 5), (std::vector<int>{2, 2, 1, 0, 0xEE}));
    EXPECT_EQ(result().itemtext[0][0][0], "");  // rank-only: no texts
    // Rows hold 18 runners.
    code = nineteen;
    EXPECT_EQ(calc_->allrank(items, 3, code, rows, false, false), -1);
    code = "05200306011";
    EXPECT_EQ(calc_->allrank(items, 3, code, rows, false, false), -1);
}

// The time items on the hand-made race: values worked out from the runs.
struct TimeCase {
    int item, p0, p1;
    const char* heading;
    std::vector<std::string> texts;
    std::vector<int> ranks;
};

TEST_F(TheoryTime, ItemsOneToSixByHand) {
    const TimeCase cases[] = {
        // (700 + 704) / 2; the latest three of the second runner (835);
        // the third ran no 1200 m; the fourth is withdrawn.
        {1, 0, 3, "平均ﾀｲﾑ", {"1102.0", "1235.0", "", "1050.0"}, {1, 2, 0, 0}},
        // All 25 of the second runner: 834.56 tenths, truncated.
        {1, 0, 999, "平均ﾀｲﾑ", {"1102.0", "1234.5", "", "1050.0"}, {1, 2, 0, 0}},
        {2, 0, 0, "最高ﾀｲﾑ", {"1100", "1234", "", "1050"}, {1, 2, 0, 0}},
        // The third runner's 1000 m run of 2003-05-24 has no first 3F of
        // its own; that of 05-23 and the local one count: (340 + 320) / 2.
        {3, 200, 3, "前3F", {"34.75", "", "33.00", "30.00"}, {2, 0, 1, 0}},
        {3, 0, 3, "前3F", {"34.75", "", "", "30.00"}, {1, 0, 0, 0}},
        {4, 200, 3, "後3F", {"35.35", "", "34.00", "30.00"}, {2, 0, 1, 0}},
        {4, 200, 1, "後3F", {"35.20", "", "34.00", "30.00"}, {2, 0, 1, 0}},
        // Margins 0 and 4 give 2 tenths; the winner's 0 counts.
        {5, 200, 3, "着差ﾀｲﾑ", {" 0.20", " 0.50", " 0.00", " 0.00"}, {2, 3, 1, 0}},
        {5, 0, 1, "着差ﾀｲﾑ", {" 0.40", " 0.50", "", " 0.00"}, {1, 2, 0, 0}},
        // 700 carrying 57.0 kg, now 55.0 kg: 696.
        {6, 0, 3, "斤量指数", {"1096", "1235", "", "1050"}, {1, 2, 0, 0}},
        // The latest: 704 carrying 56.0 kg.
        {6, 0, 1, "斤量指数", {"1102", "1235", "", "1050"}, {1, 2, 0, 0}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "item " << c.item << " " << c.p0 << "/" << c.p1);
        ASSERT_EQ(exec(theory({{45, 10, 0, 0}, {c.item, 100, c.p0, c.p1}})), 0);
        EXPECT_EQ(texts(1), c.texts);
        EXPECT_EQ(ranks(1), c.ranks);
        EXPECT_EQ(result().colcount[1], 1);
        EXPECT_EQ(result().itemhead[1][0], c.heading);
        EXPECT_EQ(result().itemhead[1][1], "");
        EXPECT_EQ(result().itemtext[1][4][0], "");
    }
}

TEST_F(TheoryTime, CentralRacecoursesOnly) {
    ASSERT_EQ(exec(theory({{3, 100, 200, 3}}), target, true), 0);
    EXPECT_EQ(texts(0)[2], "34.00");
}

TEST_F(TheoryTime, DistanceRange) {
    struct Case {
        int past, race, range, result;
    };
    const Case cases[] = {
        {1800, 2000, 2, 0},  {2200, 2000, 2, 1},  {1799, 2000, 2, 1},  {2000, 2000, 2, 0},
        {2200, 2000, 20, 0}, {1999, 2000, 20, 1}, {2201, 2000, 20, 1}, {1600, 2000, 400, 0},
        {2400, 2000, 400, 0}, {1599, 2000, 400, 1}, {3000, 2000, 999, 0}, {1000, 2000, 999, 0},
        {2000, 2000, 0, 0},  {2001, 2000, 0, 1},  {2000, 2000, -1, 1}, {2000, 2000, 1000, 1},
        {1400, 2000, 6, 0},  {2600, 2000, 60, 0}, {1399, 2000, 6, 1},  {2000, 2000, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kyoricheck(c.past, c.race, c.range), c.result) << c.past << " " << c.race << " " << c.range;
}

TEST_F(TheoryTime, RankingAndTimeForms) {
    struct Case {
        bool higher;
        std::vector<bool> has;
        std::vector<double> values;
        std::vector<int> marks;
        std::vector<int> ranks;
    };
    const Case cases[] = {
        {true, {1, 1, 1}, {9, 9, 7}, {0, 0, 0}, {1, 1, 3}},
        {false, {1, 1, 1}, {5, 5, 3}, {0, 0, 0}, {2, 2, 1}},
        {false, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
        // A withdrawn runner neither ranks nor counts against the others.
        {false, {1, 1, 1}, {1, 2, 3}, {10, 0, 1}, {0, 1, 2}},
        {true, {1, 0, 1, 1}, {1, 99, 3, 3}, {0, 0, 0, 2}, {3, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(c.has.size());
        bool has[128] = {};
        double values[128] = {};
        int ranks[128];
        for (int i = 0; i < n; ++i) {
            has[i] = c.has[static_cast<size_t>(i)];
            values[i] = c.values[static_cast<size_t>(i)];
            calc_->runners[i].mark = static_cast<std::uint8_t>(c.marks[static_cast<size_t>(i)]);
        }
        calc_->setrank(n, c.higher, has, values, ranks);
        EXPECT_EQ(std::vector<int>(ranks, ranks + n), c.ranks);
    }
    const std::pair<int, int> times[] = {{834, 1234}, {600, 1000}, {59, 59}, {0, 0}, {1199, 1599}, {3600, 6000}};
    for (auto [tenths, shown] : times) EXPECT_EQ(calc_->sectotime(tenths), shown) << tenths;
}

}  // namespace
