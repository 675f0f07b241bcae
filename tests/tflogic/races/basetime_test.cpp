// Base times, daily corrections and the speed index on a copy of the
// sample world, with result rows of a year of their own (2031) added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "peer_process.h"
#include "sample_data.h"
#include "sql_rows.h"
#include "tflogic/basetime.h"
#include "tflogic/code_table.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// Runs the base time, daily correction and speed index functions against a temporary copy of the
// sample database and compares their return values, output arguments and stored rows with figures
// worked out by hand. The fixtures insert runner and race rows and commit them; the library then
// reads those rows and writes its own tables, which the tests read back by SQL. The progress
// messages the library reports land in the shared vector below, so a test can tell a value that
// was made from one that was fetched. That vector outlives a test and has to be cleared before
// messages are compared.
std::vector<std::string> texts;
int capture_index(const char* text, int, int) {
    texts.emplace_back(text);
    return 0;
}

// Turns tenths of a second into the four digit text of the result rows: minutes, two digits of
// seconds, tenths. 962 gives 1, 36 and 2, so "1362". The cut to four characters means values from
// 6000 up, ten minutes, do not survive the round trip.
std::string time_text(int tenths) {
    char b[16];
    std::snprintf(b, sizeof b, "%d%02d%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return std::string(b).substr(0, 4);
}

class LogicBaseTime : public ::testing::Test {
protected:
    // The database must be open before the code table is loaded, and the callback is set last, so
    // nothing from the preparation is captured. TearDown undoes these steps in reverse order.
    void SetUp() override {
        texts.clear();
        fs::path data = logictest::sample_data_copy("basetime-world");
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
        // The racecourse names come with the sample's code files.
        ASSERT_EQ(sqltest::rows(get_current_hdbc(), "select NAIYO from ZQBASYO where BASYOCD='05'"),
                  (sqltest::Rows{{std::string("中山")}}));
        ASSERT_EQ(init_code_table(), 0);
        set_mkidxcallback(capture_index);
    }
    void TearDown() override {
        set_mkidxcallback(nullptr);
        term_code_table();
        ZQB_end();
    }
    // Runs a changing statement without committing it. Callers add their rows first and then call
    // ZQB_commit(1) once for the whole batch. A null statement handle is the sign of failure.
    static void exec(const std::string& sql) {
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
        ASSERT_NE(st, nullptr) << sql;
        ZQB_freehstmt(st);
    }
    // One runner row of a 2031 race.
    void runner(const std::string& race, int place, const char* jyoken, char surface, int kyori, const std::string& ktime,
                bool counted = true) {
        // The year and the racecourse are cut out of the race code, characters 2 to 5 and 0 to 1,
        // so "052031030101" gives 2031 and '05'. The meeting number is fixed at '01'; a test that
        // needs another one updates KAI afterwards. The serial number gives each runner a horse
        // code of its own.
        char sql[512];
        std::snprintf(sql, sizeof sql,
                      "insert into ZQSEI2 (RACECD, UMACD, NE, KAI, BASYOCD, JYOKEN1, SHIBADA, KYORI, CYAKJUN, KTIME) "
                      "values ('%s', '%07d', %s, '01', '%s', '%s', '%c', %d, '%02d', '%s')",
                      race.c_str(), ++serial_, race.substr(2, 4).c_str(), race.substr(0, 2).c_str(), jyoken, surface,
                      kyori, place, ktime.c_str());
        exec(sql);
        // Remembers the time for expected(). The key holds no racecourse, so a runner of another
        // course must pass counted = false or it would spoil the average. Conditions compare as
        // text: "10000" is at or above "09000" and goes to class 1, "07010" to class 0. Places
        // after the fifth leave an empty text, which the average skips.
        if (counted) rows_[{surface, kyori, std::string(jyoken) >= "09000"}].push_back(place <= 5 ? ktime : "");
    }
    void race(const std::string& code, const char* stimer, char pace, char hirsyo, char surface) {
        exec("insert into ZQSEI1 (RACECD, STIMER, BABA, PACE, HIRSYO, SHIBADA) values ('" + code + "', '" + stimer +
             "', '1', '" + pace + "', '" + hirsyo + "', '" + surface + "')");
    }
    // The average of the first five's times per key, rounded half to even.
    int expected(char surface, int kyori, bool class1) {
        // Needs at least one counted time under the key, since the sum is divided by the count.
        // The times are added up in tenths, so "1362" counts as 600 + 360 + 2 = 962.
        long sum = 0, n = 0;
        for (const auto& t : rows_[{surface, kyori, class1}])
            if (!t.empty()) sum += std::stoi(t.substr(0, 1)) * 600 + std::stoi(t.substr(1, 2)) * 10 + std::stoi(t.substr(3, 1)), ++n;
        // nearbyint follows the current rounding mode, so the mode is set here instead of relying
        // on what earlier code left behind. To nearest means that 962.5 goes to the even 962, not
        // to 963.
        std::fesetround(FE_TONEAREST);
        return static_cast<int>(std::nearbyint(static_cast<double>(sum) / static_cast<double>(n)));
    }
    // Gives -1 when there is no row or the column is NULL, which keeps a missing row apart from a
    // stored 0.
    static int number(const std::string& sql) {
        auto r = sqltest::rows(get_current_hdbc(), sql);
        return r.empty() || !r[0][0] ? -1 : std::stoi(*r[0][0]);
    }

    // Incremented before use, so the first horse code is 9000001 and fills the seven digits.
    int serial_ = 9000000;
    std::map<std::tuple<char, int, bool>, std::vector<std::string>> rows_;
};

TEST_F(LogicBaseTime, BaseTimesAverageEveryClassOfAKey) {
    // Two races of different conditions share the key surface 1, 1600 m;
    // their first five average 962.5, which rounds to 962.
    int a[] = {960, 962, 965, 966, 970, 990}, b[] = {955, 960, 961, 963, 963};
    // The sixth place, 990, must not count. The first five sum to 4823 and the other race's five
    // to 4802, together 9625 over ten runners. Had the sixth been included, the average would be
    // 965 and the test would fail.
    for (int i = 0; i < 6; ++i) runner("052031030101", i + 1, "05010", '1', 1600, time_text(a[i]));
    for (int i = 0; i < 5; ++i) runner("052031030102", i + 1, "07010", '1', 1600, time_text(b[i]));
    // Three runners at 720, 721 and 723 show that a key with fewer than five times is averaged
    // over what it has: 2164 / 3 rounds to 721.
    for (int i = 0; i < 3; ++i) runner("052031030103", i + 1, "06000", '2', 1200, time_text(720 + i + (i == 2)));
    // Class 1 runners on the same surface and distance as the first two races. They average 952
    // and belong to the second table; mixed into class 0 they would pull 962 down.
    for (int i = 0; i < 5; ++i) runner("052031030104", i + 1, "10000", '1', 1600, time_text(950 + i));
    // Another racecourse stays out.
    runner("062031040101", 1, "05010", '1', 1600, "1000", false);
    ZQB_commit(1);
    ASSERT_EQ(expected('1', 1600, false), 962);

    // The return value is the number of keys stored: class 0 has two, surface 1 at 1600 and
    // surface 2 at 1200, and class 1 has one. Class 0 goes to ZQBASETIME1 and class 1 to
    // ZQBASETIME2.
    EXPECT_EQ(make_base_time("2031", "05", "01", 0), 2);
    EXPECT_EQ(make_base_time("2031", "05", "01", 1), 1);
    auto stored = [](int table) {
        return sqltest::rows(get_current_hdbc(), "select NE, BASYOCD, KAI, SHIBADA, KYORI, BTIME from ZQBASETIME" +
                                                      std::to_string(table) + " where NE=2031 order by SHIBADA, KYORI");
    };
    auto s = [](int v) { return std::optional<std::string>(std::to_string(v)); };
    auto t = [](const char* v) { return std::optional<std::string>(v); };
    EXPECT_EQ(stored(1), (sqltest::Rows{{s(2031), t("05"), t("01"), t("1"), s(1600), s(expected('1', 1600, false))},
                                        {s(2031), t("05"), t("01"), t("2"), s(1200), s(expected('2', 1200, false))}}));
    EXPECT_EQ(stored(2), (sqltest::Rows{{s(2031), t("05"), t("01"), t("1"), s(1600), s(expected('1', 1600, true))}}));
    // Again: the rows are replaced, not added.
    EXPECT_EQ(make_base_time("2031", "05", "01", 0), 2);
    EXPECT_EQ(stored(1).size(), 2u);

    // Filled with x so that a call which writes nothing is noticed. The function is checked on
    // four characters, without counting on a terminator.
    char out[5] = "xxxx";
    EXPECT_EQ(calc_base_time(out, "2031", "05", "01", "1", "1600", 0), 0);
    EXPECT_EQ(std::string(out, 4), time_text(962));
    EXPECT_EQ(calc_base_time(out, "2031", "05", "01", "2", "1200", 0), 0);
    EXPECT_EQ(std::string(out, 4), time_text(expected('2', 1200, false)));
    // No base time exists for 2400 m. The call reports -1 and still overwrites the buffer, with
    // "0000", so the earlier time does not linger.
    EXPECT_EQ(calc_base_time(out, "2031", "05", "01", "1", "2400", 0), -1);
    EXPECT_EQ(std::string(out, 4), "0000");
    // A well-formed meeting without results stores zero keys and returns 0, while a racecourse
    // code that is not numeric is refused with -1.
    EXPECT_EQ(make_base_time("2031", "05", "02", 0), 0);
    EXPECT_EQ(make_base_time("2031", "5x", "01", 0), -1);
}

// Over the result years: a meeting whose class 1 run stores nothing ends
// that racecourse's year, so its later meetings are not tried.
TEST_F(LogicBaseTime, AllMeetingsStopAtAMeetingWithoutClassOne) {
    runner("052030010102", 1, "05010", '1', 1600, "1400");   // Nakayama, meeting 02 only
    runner("092030010101", 1, "10000", '1', 1600, "1410");   // Hakodate 01, class 1
    runner("092030010201", 1, "05010", '1', 1600, "1420");   // Hakodate 01, class 0
    // runner() writes meeting '01' for every row, so the later meetings have to be set here,
    // before the commit.
    exec("update ZQSEI2 set KAI='02' where RACECD='052030010102'");
    exec("update ZQSEI2 set KAI='02' where RACECD='092030010201'");
    exec("update ZQYEAR set MINYEARSEI=2030, MAXYEARSEI=2030");
    ZQB_commit(1);
    EXPECT_EQ(make_base_time_all(), 0);
    // Only the 1020 of course 09 ("1420" is 600 + 420) is stored. Course 05 has no class 1 row in
    // meeting 01, so its meeting 02 with the time 1000 is not reached. Course 09 passes meeting 01
    // thanks to its class 1 row and goes on to meeting 02.
    EXPECT_EQ(sqltest::rows(get_current_hdbc(), "select BASYOCD, KAI, BTIME from ZQBASETIME1 where NE=2030"),
              (sqltest::Rows{{"09", "02", "1020"}}));
    EXPECT_EQ(sqltest::rows(get_current_hdbc(), "select BASYOCD, KAI, BTIME from ZQBASETIME2 where NE=2030"),
              (sqltest::Rows{{"09", "01", "1010"}}));

    // A year without results stores nothing.
    exec("update ZQYEAR set MINYEARSEI=2029, MAXYEARSEI=2029");
    // Both tables are emptied first, so the final count of 0 covers the sample's own rows and
    // those made above.
    exec("delete from ZQBASETIME1");
    exec("delete from ZQBASETIME2");
    ZQB_commit(1);
    EXPECT_EQ(make_base_time_all(), 0);
    EXPECT_EQ(number("select count(*) from ZQBASETIME1") + number("select count(*) from ZQBASETIME2"), 0);
}

// A day of Nakayama: on turf two counted races (corrections +2 and +4),
// one not flat-run ('1'), one of another day; on dirt one race (+1).
class LogicBaseTimeDay : public LogicBaseTime {
protected:
    void SetUp() override {
        LogicBaseTime::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be tested
        // here before more rows are written to a database that may not be open.
        if (HasFatalFailure()) return;
        // A race's correction is its STIMER less the winner's time: "1360" is 960, "1358" is 958,
        // so +2. The next race gives 1200 - 1196 = +4, and the day's turf average is 3.
        race("052031030111", "1360", '2', '0', '1');
        runner("052031030111", 1, "05010", '1', 1600, "1358");
        race("052031030112", "2000", '1', '0', '1');
        runner("052031030112", 1, "05010", '1', 1600, "1596");
        // This race and the one of the next day would each give 1100 - 1000 = 100, so counting
        // either by mistake moves the average far away from 3.
        race("052031030110", "1500", '1', '1', '1');
        runner("052031030110", 1, "05010", '1', 1600, "1400");
        race("052031030211", "1500", '1', '0', '1');
        runner("052031030211", 1, "05010", '1', 1600, "1400");
        // A winner whose time does not read is left out.
        race("052031030109", "1500", '1', '0', '1');
        // The blank and the letter make the time unreadable. The race row itself is in order, so
        // it is the winner's time that keeps this race out of the average.
        runner("052031030109", 1, "05010", '1', 1600, "1 4x");
        // "1060" is one minute and six seconds, 660 tenths, against 659 for the winner: a
        // correction of +1 for surface 0, kept apart from turf.
        race("052031030105", "1060", '0', '0', '0');
        runner("052031030105", 1, "05010", '0', 1600, "1059");
        ZQB_commit(1);
    }
};

TEST_F(LogicBaseTimeDay, DailyCorrections) {
    int cv = -1;
    EXPECT_EQ(get_cvtime("052031030111", 1, &cv), 1);
    // Corrections are handed out and stored with 10000 added, so 3 appears as 10003 and negative
    // ones stay positive numbers.
    EXPECT_EQ(cv, 10003);
    EXPECT_EQ(texts, (std::vector<std::string>{"2031年 3月 1日[中山]補正係数作成中"}));
    // Ten characters, the course and the day without a race number, are enough: the correction
    // belongs to the day, not to one race.
    EXPECT_EQ(get_cvtime("0520310301", 1, &cv), 1);
    EXPECT_EQ(cv, 10003);
    EXPECT_EQ(get_cvtime("052031030105", 0, &cv), 1);
    EXPECT_EQ(cv, 10001);
    // A day without winners: a correction of 0, stored.
    EXPECT_EQ(get_cvtime("052031030311", 1, &cv), 1);
    EXPECT_EQ(cv, 10000);
    EXPECT_EQ(get_cvtime("052031030311", 1, &cv), 1);
    // PLC joins the course and the surface: course 05 on surface 1 is 51. The stored 10000 stands
    // for a correction of 0, whereas number() would give -1 had no row been written.
    EXPECT_EQ(number("select CV from ZQCVTIME where YMD=20310303 and PLC=51"), 10000);
    // A quote in the code reaches no statement as SQL.
    EXPECT_EQ(get_cvtime("05203103'1", 1, &cv), 0);
    EXPECT_EQ(cv, 0);
}

// The index is the time difference D, scaled for distance, plus a pace term and a weight term. For
// the first race D is 960 - 950 - 3 = 7. The weight term is (w - 550) / 10 cut toward zero, so 570
// adds 2 and 545 adds nothing. Each case uses a race and horse pair of its own, because an index
// once stored would answer the next call.
TEST_F(LogicBaseTimeDay, SpeedIndexCases) {
    // The day's turf correction is 3: before distance, D = 960 - time - 3.
    struct Case {
        const char* race;
        int horse, surface, distance, time, w, want;
    } cases[] = {
        {"052031030111", 1, 1, 1200, 950, 550, 11 + 5},   // D 7 -> 11, pace '2' +5
        {"052031030111", 2, 1, 2400, 950, 550, 5 + 5},    // D 7 -> 5
        {"052031030111", 3, 1, 1600, 950, 550, 7 + 5},    // D stays 7
        {"052031030111", 4, 1, 1600, 950, 545, 7 + 5},    // weight -5 / 10 is 0
        {"052031030111", 5, 1, 1600, 950, 570, 7 + 5 + 2},
        {"052031030111", 6, 1, 1200, 964, 550, -10 + 5},  // D -7 -> trunc(-10.0)
        {"052031030112", 1, 1, 1600, 1200, 550, -3},      // pace '1' 0
        {"052031030105", 1, 0, 1600, 650, 550, 10 - 1 - 3},  // dirt, pace '0' -3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.race) + " " + std::to_string(c.horse));
        texts.clear();
        int out = -99;
        EXPECT_EQ(get_newzqidx(c.race, c.horse, c.surface, 0, c.distance, c.time, c.w, &out), 1);
        EXPECT_EQ(out, c.want);
        // Only the first message is compared: the first case of a surface also has to make the
        // day's correction, which reports a message of its own after this one.
        EXPECT_EQ(texts.at(0), "指数作成中");
        char sql[128];
        std::snprintf(sql, sizeof sql, "select ZQIDX from ZQNEWINDEX where RACECD='%s' and UMANO='%02d'", c.race, c.horse);
        // The stored index carries the same offset of 10000 as the corrections, while the value
        // handed out does not.
        EXPECT_EQ(number(sql), c.want + 10000);
    }
    // The cache answers, whatever the results say now.
    exec("update ZQSEI1 set STIMER='1400' where RACECD='052031030111'");
    texts.clear();
    int out = -99;
    // Made afresh, the time difference would be 1000 - 900 - 3 = 97 and the weight would add 5.
    // The answer stays at the stored 12, which is 7 + 5 from the third case, and the message is
    // the one for fetching.
    get_newzqidx("052031030111", 3, 1, 0, 1600, 900, 600, &out);
    EXPECT_EQ(out, 12);
    EXPECT_EQ(texts, (std::vector<std::string>{"指数取得中"}));
}

TEST_F(LogicBaseTimeDay, RacesOutsideTheTablesAndTheirRows) {
    // The sample has rows of its own in both tables, so the test compares counts before and after
    // instead of expecting zero.
    int before = number("select count(*) from ZQNEWINDEX") + number("select count(*) from ZQCVTIME");
    int out = -99;
    // Course 10 and a code too short to name a race both return 1 with an index of 0. They count
    // as handled, and neither writes a row.
    EXPECT_EQ(get_newzqidx("102031030111", 1, 1, 0, 1600, 950, 550, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(get_newzqidx("0520310301", 1, 1, 0, 1600, 950, 550, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(number("select count(*) from ZQNEWINDEX") + number("select count(*) from ZQCVTIME"), before);
    // A race without its results row: the runner's own time, no pace term,
    // nothing cached (the day's correction is).
    EXPECT_EQ(get_newzqidx("052031030199", 1, 1, 0, 1600, 950, 600, &out), 1);
    // With the runner's own 950 in place of the race's time, the difference is 950 - 950 - 3 = -3.
    // The weight adds (600 - 550) / 10 = 5, which makes 2.
    EXPECT_EQ(out, -3 + 5);
    EXPECT_EQ(number("select count(*) from ZQNEWINDEX where RACECD='052031030199'"), 0);
}

// The sample comes with its base times, daily corrections and speed
// indexes made: emptied, the library makes each of them again the same.
TEST(LogicBaseTimeWorld, TheSamplesTablesAreWhatTheLibraryMakes) {
    fs::path data = logictest::sample_data_copy("basetime-sample");
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
    ASSERT_EQ(init_code_table(), 0);
    set_mkidxcallback(capture_index);
    auto rows = [](const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); };
    const char* base = "select NE, BASYOCD, KAI, SHIBADA, KYORI, BTIME from ZQBASETIME%d order by NE, BASYOCD, KAI, SHIBADA, KYORI";
    char sql[256];
    sqltest::Rows bases[2];
    for (int t = 0; t < 2; ++t) {
        std::snprintf(sql, sizeof sql, base, t + 1);
        bases[t] = rows(sql);
        EXPECT_FALSE(bases[t].empty()) << t;
    }
    sqltest::Rows corrections = rows("select YMD, PLC, CV from ZQCVTIME order by YMD, PLC");
    // The join supplies the arguments each index was made from: surface, distance, time and
    // weight.
    sqltest::Rows indexes = rows("select i.RACECD, i.UMANO, i.ZQIDX, s.SHIBADA, s.KYORI, s.KTIME, s.KINRYO from ZQNEWINDEX i "
                                 "join ZQSEI2 s on s.RACECD=i.RACECD and s.UMABAN=i.UMANO order by i.RACECD, i.UMANO");
    ASSERT_GT(indexes.size(), 100u);
    // Equal counts show that the join neither lost an index without a runner row nor doubled one,
    // so the loop below covers the whole table.
    EXPECT_EQ(indexes.size(), static_cast<size_t>(std::stoi(*rows("select count(*) from ZQNEWINDEX")[0][0])));
    for (const char* t : {"ZQBASETIME1", "ZQBASETIME2", "ZQCVTIME", "ZQNEWINDEX"}) {
        SQLHSTMT st = ZQB_sqldirect_nofetch((std::string("delete from ") + t).c_str());
        ASSERT_NE(st, nullptr) << t;
        ZQB_freehstmt(st);
    }
    ZQB_commit(1);
    // Base times come first, from the results alone. The corrections get no call of their own:
    // they are made again as the indexes below ask for them, which is why they are compared after
    // the loop.
    EXPECT_EQ(make_base_time_all(), 0);
    for (int t = 0; t < 2; ++t) {
        std::snprintf(sql, sizeof sql, base, t + 1);
        EXPECT_EQ(rows(sql), bases[t]) << t;
    }
    texts.clear();
    for (const auto& r : indexes) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        std::string t = r[5].value_or("");
        int tenths = std::stoi(t.substr(0, 1)) * 600 + std::stoi(t.substr(1, 2)) * 10 + std::stoi(t.substr(3, 1));
        int out = -99999;
        ASSERT_EQ(get_newzqidx(r[0]->c_str(), std::stoi(*r[1]), std::stoi(*r[3]), 0, std::stoi(*r[4]), tenths,
                               std::stoi(*r[6]), &out),
                  1);
        EXPECT_EQ(out + 10000, std::stoi(*r[2]));
    }
    // Each index was made, none read from a cache.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("指数作成中")), static_cast<long>(indexes.size()));
    EXPECT_EQ(rows("select YMD, PLC, CV from ZQCVTIME order by YMD, PLC"), corrections);
    set_mkidxcallback(nullptr);
    term_code_table();
    ZQB_end();
}

// The code must begin with seven digits, and what follows them is ignored: "0012000x" reads like
// "0012000". A short code, a blank, a sign or a letter among the seven gives -1, as does a number
// without a row. 0 is a real value, that of 9120323, so callers have to test for -1.
TEST(LogicBaseTimeTable, TheSixRowsOfTheTable) {
    struct Case {
        const char* code;
        int want;
    } cases[] = {
        {"0012000", 1045}, {"0012001", 1046}, {"0012002", 336}, {"0012003", 1558}, {"9120323", 0},
        {"9120333", 74},   {"0012004", -1},   {"9999999", -1},  {"0000000", -1},   {"0012000x", 1045},
        {"001200", -1},    {"00120a0", -1},   {" 012000", -1},  {"-012000", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(get_tbindex_value(c.code), c.want) << c.code;
    EXPECT_EQ(get_tbindex_value(nullptr), -1);
}

}  // namespace
