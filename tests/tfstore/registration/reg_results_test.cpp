// Results 1 and 2, the record-holder refresh, graded-race codes, the race
// calendar and the year range, on a complete new database.
#include <cstring>

#include "reg_fixture.h"
#include "zq_race.h"

using namespace tfstore;

namespace {

recwriter::Record results1(const char* place, const char* date, const char* race, long long mkdate,
                           std::u8string_view name = u8"", const char* grade = " ",
                           const char* kai = "01", const char* nichi = "01") {
    recwriter::Record r("results1");
    r.set("BASYOCD", place).set("year", std::string(date, 4)).set("KAI", kai).set("KAISAI", nichi);
    r.set("RACE", race).set("date", date).set("TOKU15", name).set("GRADE", grade).set("MKDATE", mkdate);
    return r;
}

recwriter::Record results2(const char* place, const char* date, const char* race, const char* horse,
                           long long mkdate, std::u8string_view name = u8"ホース") {
    recwriter::Record r("results2");
    r.set("place", place).set("year", std::string(date, 4)).set("kai", "01").set("nichi", "01");
    r.set("race", race).set("date", date).set("UMACD", horse).set("KBAMEI", name).set("MKDATE", mkdate);
    return r;
}

struct Head {
    std::string date, place, kai, nichi, race;
};
std::vector<Head> heads;
void on_head(const char* date, const char* place, const char* kai, const char* nichi, const char* race) {
    heads.push_back({std::string(date, 8), std::string(place, 2), std::string(kai, 2),
                     std::string(nichi, 2), std::string(race, 2)});
}

class RegResults : public RegDb {
protected:
    int reg_heads(int kind, const std::string& path) {
        progress.clear();
        heads.clear();
        return ZQB_register(kind, path.c_str(), &on_progress, &on_head);
    }
    void exec(const std::string& sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql; }
    // Texts of the per-record progress reports (the elapsed time left out).
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Progress& p : progress)
            if (p.total > 0) out.push_back(p.text);
        return out;
    }
};

}  // namespace

TEST_F(RegResults, Results1WritesEachFieldByItsForm) {
    recwriter::Record r = results1("05", "20080105", "11", 20080106, u8"中山金杯", "2", "01", "01");
    r.set("YOUBI", "1 ").set("JUKAIS", 57).set("TOKU7", u8"").set("BEBAHN", u8"").set("JYOKEN1", "")
        .set("KYORI", 2000).set("SHOKIN1", 41000).set("TOSU", 16).set("STIMER", "1525");
    r.set("holders", 0, "CRECFLG", "1").set("holders", 0, "CRNEGAHI", 20051228)
        .set("holders", 0, "CRTIME", "").set("holders", 0, "KRKBAMEI", u8"レコードホルダー")
        .set("holders", 0, "KRKINRYO", 57).set("holders", 0, "RRBASYOCD", "05");
    r.set("AGA8", "").set("RTIME", "120 118").set("KEIKA1", "(*3,4)").set("HSOU1", u8"先行　 ");
    // A dead heat for first: two win payouts, and the trio list of both.
    r.set("THAI1", "01000450").set("THAI2", "07000380").set("HHAI1", "01000150")
        .set("WHAI1", "0107001200").set("TTR1", "010207000123450012 ").set("TTR2", "070102000234560034 ");
    std::string path = file("sei1.zq3", {r});
    ASSERT_EQ(reg_heads(4, path), 0);

    auto row = query("select RACECD, NE, GA, HI, NEGAHI, YOUBI, JUKAIS, TOKU15, TOKU7, BEBAHN, JYOKEN1, "
                     "KYORI, SHOKIN1, TOSU, CRECFLG, CRNEGAHI, CRTIME, KRKBAMEI, KRKINRYO, RRBASYOCD, "
                     "THAI1, THAI2, THAI3, HHAI1, WHAI1, TTR1, TTR2, MKDATE, GRADE from ZQSEI1");
    ASSERT_EQ(row.size(), 1u);
    std::vector<std::optional<std::string>> want = {
        "052008010511", "2008", "1", "5", "20080105", "1 ", "57", "中山金杯", std::nullopt, std::nullopt,
        "     ", "2000", "41000", "16", "1", "20051228", std::nullopt, "レコードホルダー", "57", "05",
        "01000450", "07000380", "        ", "01000150", "0107001200", "010207000123450012 ",
        "070102000234560034 ", "20080106", "2"};
    EXPECT_EQ(row[0], want);
    auto keika = query("select AGA8, RTIME, KEIKA1, HSOU1, HSOU2, MKDATE from ZQSEI1KEIKA");
    ASSERT_EQ(keika.size(), 1u);
    EXPECT_EQ(keika[0][0], "");
    EXPECT_EQ(keika[0][1], "120 118" + std::string(47, ' '));
    EXPECT_EQ(keika[0][2]->size(), 113u);
    EXPECT_EQ(keika[0][3], "先行　");
    EXPECT_EQ(keika[0][4], "");
    EXPECT_EQ(keika[0][5], "20080106");

    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "成績1情報処理..追加(2008年１回中山１日11Ｒ)");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].date, "20080105");
    EXPECT_EQ(heads[0].place + heads[0].kai + heads[0].nichi + heads[0].race, "05010111");
}

TEST_F(RegResults, Results1FollowsTheMakeDateAndCountsOnlyNewRaces) {
    ASSERT_EQ(reg(4, file("a.zq3", {results1("05", "20080105", "01", 20080106, u8"一")})), 0);
    exec("update ZQCALENDER set DENRCNT1 = 7");
    // Older: kept; newer: replaced, and neither counts the race again.
    ASSERT_EQ(reg(4, file("b.zq3", {results1("05", "20080105", "01", 20080101, u8"旧"),
                                      results1("05", "20080105", "01", 20080110, u8"新")})), 0);
    auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "成績1情報処理..SKIP(2008年１回中山１日１Ｒ)");
    EXPECT_EQ(t[1], "成績1情報処理..置換(2008年１回中山１日１Ｒ)");
    EXPECT_EQ(*one("select TOKU15 from ZQSEI1"), "新");
    EXPECT_EQ(*one("select MKDATE from ZQSEI1KEIKA"), "20080110");
    EXPECT_EQ(query("select KCNT, SEIRCNT1, DENRCNT1 from ZQCALENDER")[0],
              (std::vector<std::optional<std::string>>{"1", "1", "7"}));
}

TEST_F(RegResults, Results1WritesEachTableOnItsOwn) {
    ASSERT_EQ(reg(4, file("a.zq3", {results1("05", "20080105", "01", 20080106),
                                      results1("05", "20080105", "02", 20080106)})), 0);
    // Race 01 lost its times row, race 02 its race row.
    exec("delete from ZQSEI1KEIKA where RACECD='052008010501'");
    exec("delete from ZQSEI1 where RACECD='052008010502'");
    zqb_transact(get_current_hdbc(), 1);
    ASSERT_EQ(reg(4, file("b.zq3", {results1("05", "20080105", "01", 20080107),
                                      results1("05", "20080105", "02", 20080107)})), 0);
    EXPECT_EQ(*one("select count(*) from ZQSEI1 where MKDATE=20080107"), "2");
    EXPECT_EQ(*one("select count(*) from ZQSEI1KEIKA where MKDATE=20080107"), "2");
}

TEST_F(RegResults, AFailedResults1FileLeavesTheDatabaseAsBefore) {
    // Past the size of the data service's old commit batches: a bad record
    // near the end still takes every earlier record back with it.
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < 502; ++i) {
        char date[9];
        std::snprintf(date, sizeof date, "2008%02d%02d", 1 + i / 28, 1 + i % 28);
        recs.push_back(results1("05", date, "01", 20080106, u8"新重賞", i % 2 ? "2" : " "));
    }
    std::string data = recwriter::join(recs);
    data[502 * 3200 - 1] = 'X';  // the last record has no CR LF
    const int gcodes = count("ZQSEI1GCODE");
    EXPECT_EQ(reg(4, file("big.zq3", data)), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1007);
    EXPECT_EQ(texts().size(), 501u);  // progress as before: every good record
    EXPECT_EQ(count("ZQSEI1"), 0);
    EXPECT_EQ(count("ZQSEI1KEIKA"), 0);
    EXPECT_EQ(count("ZQCALENDER"), 0);
    EXPECT_EQ(count("ZQYEAR"), 0);
    EXPECT_EQ(count("ZQSEI1GCODE"), gcodes);

    // The same file mended registers whole.
    data[502 * 3200 - 1] = '\n';
    EXPECT_EQ(reg(4, file("big.zq3", data)), 0);
    EXPECT_EQ(count("ZQSEI1"), 502);
}

// A race code is twelve digits. A results record with anything else in the
// place, date or race number fails its file before anything of it is
// written: the codes stored from these files are read back into the race
// searches' SQL.
TEST_F(RegResults, ResultsRefuseARaceCodeThatIsNotTwelveDigits) {
    struct Bad {
        const char* what;
        std::string place, date, race;
    } bad[] = {
        {"quotes and SQL", "')", "OR(1)OR(", "' "},
        {"a blank race number", "05", "20080105", "1 "},
        {"a letter in the date", "05", "2008O105", "11"},
        {"a double-byte digit", "\x82\x54", "20080105", "11"},
        {"a NUL byte", std::string("0\0", 2), "20080105", "11"},
    };
    const int gcodes = count("ZQSEI1GCODE");
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        recwriter::Record r1 = results1("05", "20080105", "11", 20080106, u8"中山金杯", "2");
        r1.bytes(0, b.place).bytes(12, b.date).bytes(10, b.race);
        // A good graded race first: the file goes back whole.
        recwriter::Record good = results1("05", "20080106", "11", 20080107, u8"新設記念", "1");
        EXPECT_EQ(reg(4, file("sei1.zq3", {good, r1})), -1);
        EXPECT_EQ(ZQB_GetLastError(), 1007);
        EXPECT_EQ(texts().size(), 1u);  // the good record's report only
        EXPECT_EQ(count("ZQSEI1"), 0);
        EXPECT_EQ(count("ZQSEI1KEIKA"), 0);
        EXPECT_EQ(count("ZQSEI1GCODE"), gcodes);
        EXPECT_EQ(count("ZQCALENDER"), 0);
        EXPECT_EQ(count("ZQYEAR"), 0);

        recwriter::Record r2 = results2("05", "20080105", "11", "2004101", 20080106);
        r2.bytes(0, b.place).bytes(12, b.date).bytes(10, b.race);
        EXPECT_EQ(reg(8, file("sei2.zq3", {results2("05", "20080105", "11", "2004102", 20080106), r2})), -1);
        EXPECT_EQ(ZQB_GetLastError(), 1007);
        EXPECT_EQ(texts().size(), 1u);
        EXPECT_EQ(count("ZQSEI2"), 0);
    }
    // The codes the files carry register.
    EXPECT_EQ(reg(4, file("sei1.zq3", {results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})), 0);
    EXPECT_EQ(reg(8, file("sei2.zq3", {results2("05", "20080105", "11", "2004101", 20080106)})), 0);
    EXPECT_EQ(*one("select RACECD from ZQSEI2"), "052008010511");
}

TEST_F(RegResults, GradedRacesAreNumberedByNameGradeAndSide) {
    // A fresh database holds the master rows: a G1 of a known name takes its
    // code; a G2 of a new name gets the grade's highest code plus 10 and a
    // master row; "金杯" is grouped by side; grade 3 gets none.
    std::string top1 = *one("select max(GCODE) from ZQSEI1GCODE where GRADE='1'");
    char next[16];
    std::snprintf(next, sizeof next, "%06d", std::atoi(top1.c_str()) + 10);
    ASSERT_EQ(reg(4, file("g.zq3", {results1("05", "20081228", "10", 20081229, u8"有馬記念", "0"),
                                      results1("04", "20081025", "11", 20081026, u8"新設ステークス", "1"),
                                      results1("00", "20080105", "11", 20080106, u8"金杯", "2"),
                                      results1("05", "20080105", "11", 20080106, u8"金杯", "2"),
                                      results1("05", "20080106", "09", 20080107, u8"条件戦", "3")})),
              0);
    auto code = [&](const char* race) {
        return *one(std::string("select GCODE from ZQSEI1GCODE where RACECD='") + race + "'");
    };
    EXPECT_EQ(code("052008122810"), "012285");
    EXPECT_EQ(code("042008102511"), next);
    EXPECT_EQ(code("002008010511"), "201050");
    EXPECT_EQ(code("052008010511"), "201055");
    EXPECT_EQ(code("052008010609"), "<none>");
    EXPECT_EQ(*one("select TOKU15 from ZQSEI1GCODE where RACECD='002008010511'"), "金杯");
    EXPECT_EQ(query(std::string("select RACECD, TOUZAI, KAI, KAISAI from ZQSEI1GCODE where GCODE='") + next + "'"),
              (std::vector<std::vector<std::optional<std::string>>>{{"042008102511", "1", "01", "01"},
                                                                   {"000000000000", "1", "00", "00"}}));

    // The next running of the new name shares its code, without a new master;
    // an updated race keeps its code even under a changed name.
    ASSERT_EQ(reg(4, file("h.zq3", {results1("04", "20091024", "11", 20091025, u8"新設ステークス", "1"),
                                      results1("05", "20081228", "10", 20090101, u8"改名記念", "0")})),
              0);
    EXPECT_EQ(code("042009102411"), next);
    EXPECT_EQ(*one(std::string("select count(*) from ZQSEI1GCODE where GCODE='") + next + "'"), "3");
    EXPECT_EQ(code("052008122810"), "012285");
}

TEST_F(RegResults, AFailedResults2FileLeavesTheDatabaseAsBefore) {
    // Past the size of the data service's old commit batches of runners.
    const int n = 2502;
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < n; ++i) {
        char horse[8];
        std::snprintf(horse, sizeof horse, "%07d", i);
        recs.push_back(results2("05", "20080105", "11", horse, 20080106));
    }
    std::string data = recwriter::join(recs);
    data[static_cast<size_t>(n) * 600 - 2] = ' ';  // the last record has no CR LF
    EXPECT_EQ(reg(8, file("sei2.zq3", data)), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1007);
    EXPECT_EQ(texts().size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(count("ZQSEI2"), 0);
}

TEST_F(RegResults, AFormerNameRegisteredFirstNamesItsMasterRowByTheCurrentName) {
    // A database without the current name's rows: the first running, under
    // the former name, makes the code that every later running shares.
    exec("delete from ZQSEI1GCODE where TOKU15='中山金杯' or TOKU15='金杯'");
    ASSERT_EQ(reg(4, file("k.zq3", {results1("05", "19950105", "11", 19950106, u8"金杯", "2"),
                                      results1("06", "19960105", "11", 19960106, u8"金杯", "2"),
                                      results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})),
              0);
    auto rows = query("select RACECD, GCODE, TOKU15 from ZQSEI1GCODE where GCODE in (select GCODE "
                      "from ZQSEI1GCODE where RACECD='051995010511') order by RACECD");
    ASSERT_EQ(rows.size(), 4u);
    const auto gcode = rows[0][1];
    EXPECT_EQ(rows[0], (std::vector<std::optional<std::string>>{"000000000000", gcode, "中山金杯"}));
    EXPECT_EQ(rows[1], (std::vector<std::optional<std::string>>{"051995010511", gcode, "金杯"}));
    EXPECT_EQ(rows[2], (std::vector<std::optional<std::string>>{"052008010511", gcode, "中山金杯"}));
    EXPECT_EQ(rows[3], (std::vector<std::optional<std::string>>{"061996010511", gcode, "金杯"}));
    EXPECT_EQ(*one("select count(*) from ZQSEI1GCODE where TOKU15='金杯' and RACECD='000000000000'"), "0");
}

TEST_F(RegResults, AGradeWithoutCodesStartsItsOwnNumbering) {
    exec("delete from ZQSEI1GCODE where GRADE='2'");
    ASSERT_EQ(reg(4, file("g.zq3", {results1("05", "20080105", "11", 20080106, u8"新重賞", "2")})), 0);
    EXPECT_EQ(*one("select GCODE from ZQSEI1GCODE where RACECD='052008010511'"), "200010");
}

TEST_F(RegResults, CalendarCountsResultsAndRaceCardsEachInTheirColumns) {
    // Two results files of one day: the second meeting of the day gets slot
    // 2, a second race of a meeting adds to its slot.
    ASSERT_EQ(reg(4, file("a.zq3", {results1("05", "20080105", "01", 1, u8"", " ", "01", "01"),
                                      results1("05", "20080105", "02", 1, u8"", " ", "01", "01")})),
              0);
    ASSERT_EQ(reg(4, file("b.zq3", {results1("05", "20080105", "03", 1, u8"", " ", "01", "01"),
                                      results1("08", "20080105", "01", 1, u8"", " ", "01", "02")})),
              0);
    // The race cards of the same day count apart from the results.
    recwriter::Record card("racecard1");
    card.set("BASYOCD", "08").set("year", "2008").set("KAI", "01").set("KAISAI", "02").set("RACE", "05");
    card.set("date", "20080105").set("MKDATE", 1);
    ASSERT_EQ(reg(5, file("d.zq3", {card})), 0);
    auto row = query("select KCNT, RACEKCODE1, KAIHI1, SEIRCNT1, DENRCNT1, RACEKCODE2, KAIHI2, SEIRCNT2, "
                     "DENRCNT2, RACEKCODE3, SEIRCNT3 from ZQCALENDER where RDATE=20080105");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (std::vector<std::optional<std::string>>{"2", "0520080105", "0101", "3", "0",
                                                                "0820080105", "0102", "1", "1", "", "0"}));
    // Years: each importer widens its own pair; 0 left by the other is none.
    EXPECT_EQ(query("select MINYEARSEI, MAXYEARSEI, MINYEARDEN, MAXYEARDEN from ZQYEAR")[0],
              (std::vector<std::optional<std::string>>{"2008", "2008", "2008", "2008"}));
    ASSERT_EQ(reg(4, file("c.zq3", {results1("05", "20061230", "01", 1)})), 0);
    EXPECT_EQ(query("select MINYEARSEI, MAXYEARSEI, MINYEARDEN, MAXYEARDEN from ZQYEAR")[0],
              (std::vector<std::optional<std::string>>{"2006", "2008", "2008", "2008"}));
}

TEST_F(RegResults, CalendarUpdatesAnExistingDateRowAndStopsAtThreeMeetings) {
    // A date row with no slot in use is updated, not inserted again.
    exec("insert into ZQCALENDER (RDATE, KCNT, DENRCNT1) values (20080105, 0, 0)");
    ASSERT_EQ(reg(4, file("a.zq3", {results1("05", "20080105", "01", 1), results1("08", "20080105", "01", 1),
                                      results1("03", "20080105", "01", 1), results1("01", "20080105", "01", 1)})),
              0);
    EXPECT_EQ(count("ZQSEI1"), 4);
    EXPECT_EQ(query("select KCNT, RACEKCODE1, RACEKCODE2, RACEKCODE3, SEIRCNT3 from ZQCALENDER")[0],
              (std::vector<std::optional<std::string>>{"3", "0520080105", "0820080105", "0320080105", "1"}));
}

TEST_F(RegResults, Results2CopiesTheRaceAndTheSire) {
    ASSERT_EQ(reg(4, file("sei1.zq3", {results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})), 0);
    exec("insert into ZQHORSEFM (UMACD, SYUBOCD, MKDATE) values ('2004101', 'S000001', 1)");
    recwriter::Record a = results2("05", "20080105", "11", "2004101", 20080106, u8"アルファ");
    a.set("WAKBAN", 1).set("UMABAN", 2).set("KISYU", u8"").set("KTIME", "2003").set("CYAKJUN", "01")
        .set("TUKA1", 3).set("TKZF", u8"");
    recwriter::Record b = results2("05", "20080105", "11", "2004102", 20080106, u8"");
    ASSERT_EQ(reg(8, file("sei2.zq3", {a, b})), 0);
    auto rows = query("select DATAFLG, UMACD, TOKU15, KYORI, GRADE, NE, KBAMEI, WAKBAN, UMABAN, KISYU, "
                      "KTIME, CYAKJUN, TUKA1, TKZF, SYUBOCD, KBASYO, JPNFLG, MKDATE, NEGAHI "
                      "from ZQSEI2 order by UMACD");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::optional<std::string>>{
                           "1", "2004101", "中山金杯", "0", "2", "2008", "アルファ", "1", "2", std::nullopt,
                           "2003", "01", "3", std::nullopt, "S000001", std::nullopt, "", "20080106",
                           "20080105"}));
    EXPECT_EQ(rows[1][6], std::nullopt);   // a blank name
    EXPECT_EQ(rows[1][14], std::nullopt);  // a horse without its sire row
    auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "成績2情報処理..追加(2008年１回中山１日11Ｒ - アルファ)");
}

// The race's row is read once for the runners that follow one another; a
// runner of another race (here one without its ZQSEI1 row) reads its own,
// and a runner of the first race after it gets the first race's columns again.
TEST_F(RegResults, Results2RunnersTakeTheirOwnRaceAcrossRaceChanges) {
    ASSERT_EQ(reg(4, file("sei1.zq3", {results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})), 0);
    std::vector<recwriter::Record> runners = {
        results2("05", "20080105", "11", "2004101", 20080106), results2("05", "20080105", "11", "2004102", 20080106),
        results2("05", "20080105", "10", "2004103", 20080106), results2("05", "20080105", "11", "2004104", 20080106)};
    ASSERT_EQ(reg(8, file("sei2.zq3", runners)), 0);
    using Row = std::vector<std::optional<std::string>>;
    EXPECT_EQ(query("select UMACD, TOKU15, GRADE, NE from ZQSEI2 order by UMACD"),
              (std::vector<Row>{{"2004101", "中山金杯", "2", "2008"},
                                {"2004102", "中山金杯", "2", "2008"},
                                {"2004103", "", "", "0"},
                                {"2004104", "中山金杯", "2", "2008"}}));
}

TEST_F(RegResults, Results2BeforeItsResults1KeepsEmptyRaceColumns) {
    ASSERT_EQ(reg(8, file("sei2.zq3", {results2("05", "20080105", "11", "2004101", 20080106)})), 0);
    ASSERT_EQ(reg(4, file("sei1.zq3", {results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})), 0);
    // The runner row was written without the race and is not revisited.
    EXPECT_EQ(query("select TOKU15, KAI, NE, KYORI, TOSU from ZQSEI2")[0],
              (std::vector<std::optional<std::string>>{"", "", "0", "0", "0"}));
    // Registering the runner again with a newer date brings the race in.
    ASSERT_EQ(reg(8, file("sei2b.zq3", {results2("05", "20080105", "11", "2004101", 20080107)})), 0);
    EXPECT_EQ(texts()[0], "成績2情報処理..置換(2008年１回中山１日11Ｒ - ホース)");
    EXPECT_EQ(query("select TOKU15, KAI, NE from ZQSEI2")[0],
              (std::vector<std::optional<std::string>>{"中山金杯", "01", "2008"}));
}

TEST_F(RegResults, Results2NeverReplacesAPastRun) {
    exec("insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KBAMEI, MKDATE) "
         "values ('0', '052008010511', '2004101', 'past', 20080101)");
    ASSERT_EQ(reg(8, file("sei2.zq3", {results2("05", "20080105", "11", "2004101", 20090101)})), 0);
    EXPECT_EQ(texts()[0], "成績2情報処理..SKIP(2008年１回中山１日11Ｒ - ホース)");
    EXPECT_EQ(*one("select KBAMEI from ZQSEI2"), "past");
}

// A runner already stored is looked up, whether a unique key stops the
// insert or (in a table whose key is not unique) nothing does.
TEST_F(RegResults, Results2FindsAStoredRunnerWithOrWithoutAUniqueKey) {
    for (bool unique : {true, false}) {
        SCOPED_TRACE(unique ? "unique key" : "no unique key");
        exec("delete from ZQSEI2");
        if (!unique) {
            exec("create table ZQSEI2_COPY as select * from ZQSEI2");
            exec("drop table ZQSEI2");
            exec("alter table ZQSEI2_COPY rename to ZQSEI2");
        }
        exec("insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KBAMEI, MKDATE) "
             "values ('1', '052008010511', '2004101', 'old', 20080101), "
             "('1', '052008010511', '2004102', 'kept', 20090105)");
        zqb_transact(get_current_hdbc(), 1);
        ASSERT_EQ(reg(8, file("sei2.zq3", {results2("05", "20080105", "11", "2004101", 20090101),
                                           results2("05", "20080105", "11", "2004102", 20090101),
                                           results2("05", "20080105", "11", "2004103", 20090101)})),
                  0);
        auto t = texts();
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[0], "成績2情報処理..置換(2008年１回中山１日11Ｒ - ホース)");
        EXPECT_EQ(t[1], "成績2情報処理..SKIP(2008年１回中山１日11Ｒ - ホース)");
        EXPECT_EQ(t[2], "成績2情報処理..追加(2008年１回中山１日11Ｒ - ホース)");
        EXPECT_EQ(query("select UMACD, KBAMEI, MKDATE from ZQSEI2 order by UMACD"),
                  (std::vector<std::vector<std::optional<std::string>>>{{"2004101", "ホース", "20090101"},
                                                                        {"2004102", "kept", "20090105"},
                                                                        {"2004103", "ホース", "20090101"}}));
    }
}

TEST_F(RegResults, RefreshRewritesOnlyTheRecordHolders) {
    ASSERT_EQ(reg(4, file("sei1.zq3", {results1("05", "20080105", "11", 20080106, u8"中山金杯", "2")})), 0);
    auto refresh = [](const char* race, const char* horse) {
        recwriter::Record r("results1_refresh");
        r.set("RACECD", race).set("mkdate", "20000101");  // older than the row: still written
        r.set("holders", 0, "CRECFLG", "2").set("holders", 0, "RRKBAMEI", horse)
            .set("holders", 0, "RRKINRYO", 55).set("holders", 0, "KRTIME", "");
        return r;
    };
    recwriter::Record missing = refresh("052008010512", "x");
    std::string data = refresh("052008010511", "Newrecord").str() + missing.str();
    data[data.size() - 1] = 'Z';  // the line end is not checked
    ASSERT_EQ(reg(99, file("ref.zq3", data)), 0);
    EXPECT_EQ(query("select CRECFLG, RRKBAMEI, RRKINRYO, KRTIME, MKDATE, TOKU15 from ZQSEI1")[0],
              (std::vector<std::optional<std::string>>{"2", "Newrecord", "55", std::nullopt, "20080106",
                                                      "中山金杯"}));
    EXPECT_EQ(count("ZQSEI1"), 1);
    auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "成績1情報登録中です(2008年１月５日中山11Ｒ)");
    EXPECT_EQ(t[1], "成績1情報登録中です(2008年１月５日中山12Ｒ)");

    // A failure at the last record undoes every update of the file.
    ASSERT_EQ(reg(4, file("sei1b.zq3", {results1("05", "20080105", "12", 20080106)})), 0);
    exec("create trigger refuse before update on ZQSEI1 when new.RRKBAMEI = 'Refused' "
         "begin select raise(abort, 'refused'); end");
    zqb_transact(get_current_hdbc(), 1);
    std::string bad = refresh("052008010511", "Other").str() + refresh("052008010512", "Refused").str();
    EXPECT_EQ(reg(99, file("bad.zq3", bad)), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1011);
    EXPECT_EQ(*one("select RRKBAMEI from ZQSEI1 where RACECD='052008010511'"), "Newrecord");
}

TEST_F(RegResults, FormerNamesAreGroupedUnderTheCurrentName) {
    struct {
        const char* name;
        const char* grade;
        const char* touzai;
        const char* want;
    } cases[] = {
        {"金杯", "2", "0", "京都金杯"},
        {"金杯", "2", "1", "中山金杯"},
        {"金杯", "1", "1", "金杯"},
        {"４歳牝馬特別", "1", "0", "フィリーズレビュー"},
        {"４歳牝馬特別", "1", "1", "フローラステークス"},
        {"ラジオたんぱ杯２歳ステークス", "2", "0", "ラジオＮＩＫＫＥＩ杯２歳Ｓ"},
        {"金杯記念", "2", "0", "金杯記念"},
    };
    for (auto& c : cases) EXPECT_STREQ(graded_lookup_name(c.name, c.grade, c.touzai), c.want) << u(c.name);
}
