// The race loader: the race, its runners (at most 18, the race's count
// where given), the statistics per runner against the horse's runs as the
// database holds them, the running style, the comments, the empty odds
// record.
#include <array>
#include <map>

#include "record_array.h"
#include "sheet_world.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/odds.h"
#include "tflogic/race.h"

namespace {

using namespace sheettest;

class SheetLoader : public SheetWorld {
protected:
    std::function<void(const std::string&, const std::vector<PastRun>&)> maker() {
        return [this](const std::string& u, const std::vector<PastRun>& r) { horse(u, r); };
    }
};

// The race day of the cards made here.
constexpr const char* kRace = "052008011211";
constexpr const char* kDay = "20080112";

// One run of the horse: where and how it ran, and what it must add to the
// statistics.
struct RunRow {
    const char* race;  // 12 digits
    char surface, direction;
    int distance, runners, place;
    const char* corners;
    // What it counts in: course row (-1 none), surface group (-1 none),
    // same surface and distance, style (0 none, 1 to 4).
    int course, group;
    bool same;
    int style;
};

// The table of runs of horse 9100001, newest first as get_uma_race5 gives
// them (the race is turf at 1600 m).
const RunRow kRuns[] = {
    // On the race day itself: no statistic.
    {"052008011205", '1', '0', 1600, 12, 1, "01010101", -1, -1, false, 0},
    // Turf right at 中京, 1600 m, won from the front.
    {"022007120111", '1', '0', 1600, 12, 1, "01010101", 2, 0, true, 1},
    // Turf left, second; corner 45 is a marked 5: closing.
    {"042007111004", '1', '1', 2000, 16, 2, "08084505", 4, 1, false, 3},
    // A racecourse coded 10: nowhere, not even its surface group.
    {"102007102001", '1', '0', 1600, 10, 1, "02020202", -1, -1, false, 0},
    // Dirt right, third: no style (only the first two count).
    {"032007091501", '0', '0', 1600, 14, 3, "05050404", 3, 3, false, 0},
    // Turf straight, second; corner 29: no style.
    {"072007080507", '1', '2', 1000, 18, 2, "00002905", 7, 2, false, 0},
    // Dirt left, fifth.
    {"012007060101", '0', '1', 1800, 11, 5, "03030303", 1, 4, false, 0},
    // Dirt straight counts in no group; won, forward (n 8-12, all within 3).
    {"002007050101", '0', '2', 1600, 9, 1, "02020303", 0, -1, false, 2},
    // Withdrawn (place 0): nothing.
    {"002007040101", '1', '0', 1600, 12, 0, "00000000", -1, -1, false, 0},
    // Turf right 1600, second, from behind (c1 = 0 branch, n 13-16, c3 at n - 3).
    {"052007030301", '1', '0', 1600, 14, 2, "00001110", 5, 0, true, 4},
};

using HorseMaker = std::function<void(const std::string&, const std::vector<PastRun>&)>;

void add_runs(const HorseMaker& horse, const std::string& umacd, const RunRow* rows, int count) {
    // The horse's run block holds five runs: register them five at a time.
    for (int at = 0; at < count; at += 5) {
        std::vector<PastRun> runs;
        for (int i = at; i < std::min(count, at + 5); ++i) {
            PastRun p;
            p.race = rows[i].race;
            p.surface = rows[i].surface;
            p.direction = rows[i].direction;
            p.distance = rows[i].distance;
            p.runners = rows[i].runners;
            p.place = rows[i].place;
            p.corners = rows[i].corners;
            p.umaban = umacd.back() - '0';
            runs.push_back(p);
        }
        horse(umacd, runs);
    }
}

class SheetLoaderRuns : public SheetLoader {
protected:
    void SetUp() override {
        SheetLoader::SetUp();
        add_runs(maker(), "9100001", kRuns, static_cast<int>(std::size(kRuns)));
        horse("9100002");  // never ran
        card(kRace, {{"9100001", {}}, {"9100002", {}}});
    }
};

TEST_F(SheetLoaderRuns, EachStatisticFromTheHorsesRuns) {
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    ASSERT_EQ(tfsheet::get_runner_count(), 2);
    // What the table says each run adds.
    int course[10][4] = {}, surface[6][4] = {}, style[4] = {};
    for (const RunRow& r : kRuns) {
        int cls = r.place <= 3 ? r.place - 1 : 3;
        if (r.course >= 0) ++course[r.course][cls];
        if (r.group >= 0) ++surface[r.group][cls];
        if (r.same) ++surface[5][cls];
        if (r.style) ++style[r.style - 1];
    }
    // The course counts also straight from the database's rows.
    auto db = rows(std::string("select RACECD, CYAKJUN from ZQSEI2 where UMACD='9100001' and substr(RACECD,3,8) < '") +
                   kDay + "'");
    ASSERT_EQ(db.size(), std::size(kRuns) - 1) << "every run before the day is stored";
    int by_sql[10][4] = {};
    for (const auto& row : db) {
        int place = std::atoi(row[1].value_or("0").c_str()), code = std::atoi(row[0].value_or("99").substr(0, 2).c_str());
        if (place >= 1 && code <= 9) ++by_sql[code][place <= 3 ? place - 1 : 3];
    }
    for (int c = 0; c < 10; ++c)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(tfsheet::get_course_results(1, c, k), course[c][k]) << "course " << c << " class " << k;
            EXPECT_EQ(tfsheet::get_course_results(1, c, k), by_sql[c][k]) << "course " << c << " class " << k;
            EXPECT_EQ(tfsheet::get_course_results(2, c, k), 0);
        }
    for (int g = 0; g < 6; ++g)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(tfsheet::get_surface_results(1, g, k), surface[g][k]) << "group " << g;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(tfsheet::get_style_counts(1, s), style[s]) << "style " << s;
    // Out of range: none.
    EXPECT_EQ(tfsheet::get_course_results(3, 0, 0), 0);
    EXPECT_EQ(tfsheet::get_course_results(1, 10, 0), 0);
    EXPECT_EQ(tfsheet::get_surface_results(0, 0, 0), 0);
    EXPECT_EQ(tfsheet::get_style_counts(1, 4), 0);
    // The latest five runs before the day, newest first.
    ASSERT_EQ(tfsheet::get_past_run_count(1), 5);
    EXPECT_EQ(std::string(tfsheet::get_past_runs(1)->RACECD, 12), kRuns[1].race);
    EXPECT_EQ(std::string(tfsheet::get_past_runs(1)[4].RACECD, 12), kRuns[5].race);
    EXPECT_EQ(tfsheet::get_past_run_count(2), 0);
    EXPECT_EQ(tfsheet::get_past_runs(2), nullptr);
    EXPECT_NE(tfsheet::get_horse_record(2), nullptr);
    EXPECT_EQ(tfsheet::get_runner_record(3), nullptr);
    tfsheet::release_race_data();
    EXPECT_EQ(tfsheet::get_runner_count(), 0);
    EXPECT_EQ(tfsheet::get_race_record(), nullptr);
    tfsheet::release_race_data();  // harmless twice
}

TEST_F(SheetLoader, TheRunningStyle) {
    struct Case {
        int runners;
        const char* corners;
        int style;
    };
    const Case cases[] = {
        {12, "01010101", 1}, {12, "00000101", 1},  {7, "00000202", 2},  {7, "00000303", 3},  {7, "00000707", 4},
        {12, "00000303", 2}, {12, "00000404", 3},  {12, "00000606", 3}, {12, "00000907", 3}, {12, "00001007", 4},
        {16, "00001309", 4}, {16, "00001209", 3},  {18, "00001310", 3}, {18, "00001410", 4}, {13, "00000404", 2},
        {12, "45414141", 1}, {12, "29010101", 0},  {12, "01016901", 0}, {12, "00000000", 0}, {8, "05050505", 3},
        {8, "02030303", 2},  {14, "02111111", 4},  {14, "02101111", 3}, {6, "04050606", 3},  {6, "06060606", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tfsheet::classify_running_style(c.runners, c.corners), c.style) << c.runners << " " << c.corners;
}

// Eighteen runner records under a count of 20: the sheet holds 18 rows.
TEST_F(SheetLoader, ACountAboveTheRecordsTakesTheRecords) {
    std::vector<CardRunner> field;
    for (int i = 0; i < 18; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "92%05d", i + 1);
        horse(code);
        field.push_back({code, {}});
    }
    card(kRace, field, [](recwriter::Record& r) { r.set("TOSU", 20); });
    ASSERT_EQ(rows(std::string("select TOSU from ZQDEN1 where RACECD='") + kRace + "'")[0][0].value_or(""), "20");
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    EXPECT_EQ(tfsheet::get_runner_count(), 18);
    EXPECT_NE(tfsheet::get_runner_record(18), nullptr);
    EXPECT_EQ(tfsheet::get_runner_record(19), nullptr);
    EXPECT_NE(tfsheet::get_horse_record(18), nullptr);
    // A blank count takes the records' too, and a smaller count wins.
    tfsheet::release_race_data();
    exec(std::string("update ZQDEN1 set TOSU=NULL where RACECD='") + kRace + "'");
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    EXPECT_EQ(tfsheet::get_runner_count(), 18);
    tfsheet::release_race_data();
    exec(std::string("update ZQDEN1 set TOSU=12 where RACECD='") + kRace + "'");
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    EXPECT_EQ(tfsheet::get_runner_count(), 12);
    EXPECT_EQ(tfsheet::get_runner_record(13), nullptr);
}

// A race without forecast odds gets the empty odds record, byte for byte.
TEST_F(SheetLoader, TheEmptyOddsRecord) {
    horse("9300001");
    card(kRace, {{"9300001", {}}}, [](recwriter::Record& r) {
        r.set("TOKU15", u8("テスト記念")).set("JUKAIS", 7).set("GRADE", "2").set("TRITOS", 9);
        r.set("BEBAHNCD", "02").set("BEBAHN", u8("ハンデ")).set("JYOHUK1", "03").set("JYOHUK2", " 1");
    });
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    const _tagRACEDREC* race = tfsheet::get_race_record();
    const char* r = reinterpret_cast<const char*>(race);
    const char* o = reinterpret_cast<const char*>(tfsheet::get_odds_record());
    ASSERT_NE(o, nullptr);
    std::string want(sizeof(_tagODDSREC), '\0');
    auto put = [&](int at, const char* from, int width) { want.replace(static_cast<size_t>(at), static_cast<size_t>(width), from, static_cast<size_t>(width)); };
    put(0, r, 12);
    put(12, r + 12, 8);
    put(20, r + 20, 2);
    put(22, r + 22, 3);
    put(25, r + 25, 3);
    put(28, r + 28, 30);
    put(58, r + 58, 14);
    put(72, r + 72, 1);
    put(73, r + 74, 2);
    put(75, r + 76, 18);
    put(93, r + 94, 2);
    put(95, r + 96, 2);
    put(97, r + 98, 1);
    put(98, r + 99, 1);
    put(99, r + 100, 5);
    put(104, "0", 1);
    put(105, "0000", 4);
    put(109, r + 337, 2);
    put(111, r + 339, 2);
    want.replace(113, 90 + 180 + 1071, 90 + 180 + 1071, '-');
    put(1454, "00000000", 8);
    EXPECT_EQ(std::string(o, sizeof(_tagODDSREC)), want);
    EXPECT_EQ(std::string(o + 28, 10), std::string(r + 28, 10));
    EXPECT_EQ(tfsheet::get_pat_odds(), nullptr);
}

// The comments of the newest run: kept only when one row comes back.
TEST_F(SheetLoader, CommentsOfTheNewestRun) {
    const RunRow runs[] = {kRuns[1], kRuns[2]};
    add_runs(maker(), "9400001", runs, 2);
    add_runs(maker(), "9400002", runs, 2);
    horse("9400003");
    card(kRace, {{"9400001", {}}, {"9400002", {}}, {"9400003", {}}});
    // Two rows of one kind for the first horse: the table is made without
    // its key so that it can hold them.
    for (const char* t : {"ZQKKCOM", "ZQJCOM"}) {
        exec(std::string("create table ") + t + "_COPY as select * from " + t);
        exec(std::string("drop table ") + t);
        exec(std::string("alter table ") + t + "_COPY rename to " + t);
    }
    const std::string newest = kRuns[1].race;
    auto add = [&](const char* table, const char* column, const char* horse, const char* text) {
        exec(std::string("insert into ") + table + " (RACECD, UMACD, " + column + ", MKDATE) values ('" + newest +
             "', '" + horse + "', '" + text + "', 20071202)");
    };
    add("ZQKKCOM", "KKCOM", "9400001", "one");
    add("ZQKKCOM", "KKCOM", "9400001", "two");
    add("ZQJCOM", "JCOM", "9400001", "jockey");
    add("ZQKKCOM", "KKCOM", "9400002", "next");
    add("ZQJCOM", "JCOM", "9400002", "says");
    // Which kind each table is, as the query library reads them.
    testsupport::Records<_tagCOMMENTREC> kind0(get_comment2code(newest.c_str(), "9400002", 0));
    ASSERT_EQ(kind0.size(), 1);
    const bool kk_is_0 = std::string(kind0[0].COMMENT, 4) == "next";

    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    const int two = kk_is_0 ? 0 : 1, one = 1 - two;
    EXPECT_EQ(tfsheet::get_runner_comments(1, two), nullptr) << "two rows: no comment of that kind";
    ASSERT_NE(tfsheet::get_runner_comments(1, one), nullptr);
    EXPECT_EQ(std::string(tfsheet::get_runner_comments(1, one)->COMMENT, 6), "jockey");
    EXPECT_NE(tfsheet::get_runner_comments(2, 0), nullptr);
    EXPECT_NE(tfsheet::get_runner_comments(2, 1), nullptr);
    EXPECT_EQ(tfsheet::get_runner_comments(3, 0), nullptr) << "no runs, no comments";
    EXPECT_EQ(tfsheet::get_runner_comments(2, 2), nullptr);
    EXPECT_EQ(tfsheet::get_runner_comments(4, 0), nullptr);
    EXPECT_EQ(tfsheet::count_runner_comments(), 3);
}

TEST_F(SheetLoader, BadRaceCodesFailTheLoad) {
    for (const char* code : {"", "00200801051", "0020080105111", "00200801051X", "0020 8010511", "052099010101"})
        EXPECT_EQ(tfsheet::load_race_data(code), -1) << code;
    EXPECT_EQ(tfsheet::load_race_data(nullptr), -1);
    EXPECT_EQ(tfsheet::get_runner_count(), 0);
    EXPECT_EQ(tfsheet::load_race_data(graded_race().c_str()), 0);
    EXPECT_GT(tfsheet::get_runner_count(), 0);
    // A failed load after a good one leaves nothing loaded.
    EXPECT_EQ(tfsheet::load_race_data("052099010101"), -1);
    EXPECT_EQ(tfsheet::get_runner_count(), 0);
    EXPECT_EQ(tfsheet::get_race_record(), nullptr);
}

}  // namespace
