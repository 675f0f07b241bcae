// Start-up upgrades of an older main database, the conversion steps and the
// repair of runner results.
#include <algorithm>

#include "schema.h"
#include "schema_fixture.h"
#include "upgrade.h"
#include "win/path.h"

namespace {

// A main database as an older release made it: the creation catalogue's
// tables without JPNFLG, no download register, special registrations without
// JPNFLG, and graded-race codes from before 2008.
class OldDb : public SchemaDb {
protected:
    void SetUp() override {
        SchemaDb::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_catalogue_db());
        exec({"create table ZQTOK1 (RACECD TEXT(12) CONSTRAINT KEYDATA PRIMARY KEY, NE INTEGER)",
              // master rows: one with the built-in old code, one whose code
              // the database had changed already
              "insert into ZQSEI1GCODE values ('000000000000','0','012245','有馬記念','1','00','00')",
              "insert into ZQSEI1GCODE values ('052007122308','0','012245','有馬記念','1','05','08')",
              "insert into ZQSEI1GCODE values ('000000000000','0','004310','天皇賞春','0','00','00')",
              "insert into ZQSEI1GCODE values ('002007042911','0','004310','天皇賞春','0','03','04')",
              "insert into ZQSEI1GCODE values ('002006043011','0','004300','天皇賞春','0','03','04')"});
        ZQB_end();
    }
    std::string gcode(const char* racecd) {
        return one(std::string("select GCODE from ZQSEI1GCODE where RACECD='") + racecd + "'");
    }
};

TEST_F(OldDb, StartBringsTheDatabaseUpToDateOnce) {
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_TRUE(runs("select NAME, TYPECD, MKDATE from ZQ3DLFILE"));
    for (const char* t : {"ZQSEI1", "ZQSEI2", "ZQTOK1", "ZQDEN1", "ZQYODDS", "ZQKODDS"})
        EXPECT_EQ(columns(t).back(), "JPNFLG") << t;
    EXPECT_EQ(gcode("052007122308"), "012285");
    EXPECT_EQ(one("select GCODE from ZQSEI1GCODE where RACECD='000000000000' and "
                  "TOKU15='有馬記念'"),
              "012285");
    // The code the database held is the one changed; a race row still on the
    // built-in old code is left alone.
    EXPECT_EQ(gcode("002007042911"), "005040");
    EXPECT_EQ(gcode("002006043011"), "004300");
    EXPECT_EQ(one("select GRADE, GCODE, TOUZAI, KAI, KAISAI from ZQSEI1GCODE where "
                  "TOKU15='カペラステークス'"),
              "2|212145|1|00|00");

    auto after = rows("select * from ZQSEI1GCODE order by RACECD, GCODE");
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(rows("select * from ZQSEI1GCODE order by RACECD, GCODE"), after);
}

TEST_F(OldDb, ANewRaceAlreadyNamedGetsABlankGrade) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"insert into ZQSEI1GCODE values ('062007120811','2','212100','カペラステークス','1',"
          "'05','03')"});
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(one("select GRADE from ZQSEI1GCODE where RACECD='000000000000' and "
                  "TOKU15='カペラステークス'"),
              " ");
}

// A table that has JPNFLG already must not keep the others from getting it.
TEST_F(OldDb, JpnflgIsAddedToEveryTableThatLacksIt) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"alter table ZQSEI1 add JPNFLG TEXT(1)", "alter table ZQTOK1 add JPNFLG TEXT(1)"});
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    for (const char* t : {"ZQSEI2", "ZQDEN1", "ZQYODDS", "ZQKODDS"})
        EXPECT_EQ(columns(t).back(), "JPNFLG") << t;
}

// The day list of the race cards reads ZQDEN1 by date: a database without
// the index gets it at its next start, its rows as they were.
TEST_F(OldDb, StartIndexesTheRaceCardsByDay) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"insert into ZQDEN1 (RACECD, NE, GA, HI) values ('052008010501', 2008, 1, 5)",
          "insert into ZQDEN1 (RACECD, NE, GA, HI) values ('062008010502', 2008, 1, 5)"});
    ASSERT_EQ(rows("select name from pragma_index_list('ZQDEN1') where name='ZQDEN1_I1'").size(), 0u);
    auto before = rows("select RACECD, NE, GA, HI from ZQDEN1 order by RACECD");
    ZQB_end();

    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(rows("select name from pragma_index_info('ZQDEN1_I1') order by seqno"),
              (std::vector<std::string>{"NE", "GA", "HI"}));
    EXPECT_EQ(rows("select RACECD, NE, GA, HI from ZQDEN1 order by RACECD"), before);
    std::string plan;
    for (const auto& r : rows("explain query plan select RACECD from ZQDEN1 where ne=2008 and ga=1 and hi=5 "
                              "order by RACECD"))
        plan += r + "\n";
    EXPECT_NE(plan.find("ZQDEN1_I1"), std::string::npos) << plan;
    // Made once: a later start finds it and changes nothing.
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(rows("select name from pragma_index_list('ZQDEN1') where name like 'ZQDEN1%'"),
              (std::vector<std::string>{"ZQDEN1_I1"}));
}

// A complete database of the layout before the index (made new, then
// without it) gets it at start; a new one has it from the beginning.
using DayIndex = SchemaDb;

TEST_F(DayIndex, NewDatabaseHasItAndAnOlderOneGetsIt) {
    auto index_columns = [&] { return rows("select name from pragma_index_info('ZQDEN1_I1') order by seqno"); };
    const std::vector<std::string> day{"NE", "GA", "HI"};
    ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(index_columns(), day);
    exec({"drop index ZQDEN1_I1"});
    EXPECT_TRUE(index_columns().empty());
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(index_columns(), day);
}

TEST_F(OldDb, FailedUpgradeClosesTheConnection) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    // A view cannot take a column.
    exec({"drop table ZQDEN1", "create view ZQDEN1 as select RACECD from ZQSEI1"});
    ZQB_end();
    EXPECT_EQ(ZQB_start(db.c_str()), 0);
    EXPECT_EQ(get_current_hdbc(), nullptr);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQSEI1"), -1);
    // What was added before the failure stays.
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(columns("ZQSEI1").back(), "JPNFLG");
}

TEST_F(OldDb, ConversionStepsMakeTheThirdGeneration) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(ZQB_Zq2ToZq3(0), 0);
    EXPECT_EQ(ZQB_Zq2ToZq3(0), 1);
    for (int step = 1; step <= 7; ++step) EXPECT_EQ(ZQB_Zq2ToZq3(step), 1) << step;
    for (int step = 1; step <= 7; ++step) EXPECT_EQ(ZQB_Zq2ToZq3(step), 0) << step;
    EXPECT_EQ(ZQB_Zq2ToZq3(8), 1);
    EXPECT_EQ(ZQB_Zq2ToZq3(8), 0);
    EXPECT_EQ(ZQB_Zq2ToZq3(9), 1);
    EXPECT_EQ(ZQB_Zq2ToZq3(10), 1);
    EXPECT_EQ(ZQB_Zq2ToZq3(11), 0);
    EXPECT_EQ(columns("ZQPED").back(), "SANCHI");
    EXPECT_EQ(columns("ZQPHORSE").back(), "FAMILYNO");
    EXPECT_EQ(columns("ZQ3KODDS2"),
              (std::vector<std::string>{"RACECD", "TOSU", "MKDATE", "SHOW", "WIDE", "EXACTA",
                                        "TRIO"}));
}

TEST_F(OldDb, ConversionMarkerFillsAnEmptyMarkerTable) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table ZQ3MAKE ([CHECK] TEXT(1) CONSTRAINT KEYDATA PRIMARY KEY)"});
    EXPECT_EQ(ZQB_Zq2ToZq3(0), 0);
    EXPECT_EQ(ZQB_Zq2ToZq3(0), 1);
}

// A main database whose code-file tables are empty, as every database the
// suite made before it shipped its code files: complete, registered into,
// but without a racecourse's name.
class EmptyCodeTables : public SchemaDb {
protected:
    void SetUp() override {
        SchemaDb::SetUp();
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        for (const ShippedCodeFile& f : kShippedCodeFiles) exec({std::string("delete from ") + f.table});
        exec({"insert into ZQDEN1 (RACECD, NE, GA, HI, BASYOCD) values ('042008060101', 2008, 6, 1, '04')"});
        ZQB_end();
    }
    void TearDown() override {
        win::set_program_dir({});
        SchemaDb::TearDown();
    }
    // Every row of the seven tables, in their keys' order.
    std::vector<std::string> code_rows() {
        std::vector<std::string> out;
        for (const ShippedCodeFile& f : kShippedCodeFiles)
            for (const std::string& r : rows(std::string("select * from ") + f.table + " order by 1"))
                out.push_back(std::string(f.table) + " " + r);
        return out;
    }
};

// The next start gives each empty table the shipped file's rows, once; a
// table that holds a row of the user's is left as it is.
TEST_F(EmptyCodeTables, TheNextStartFillsEachEmptyTableOnce) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"insert into ZQKEIRO (KEIROCD, NAIYO) values ('01', 'X')"});
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    for (const ShippedCodeFile& f : kShippedCodeFiles)
        if (std::string(f.table) != "ZQKEIRO") {
            EXPECT_EQ(count(std::string("select count(*) from ") + f.table), shipped_lines(f.file)) << f.table;
        }
    EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"), kShippedRacecourses);
    EXPECT_EQ(rows("select KEIROCD, NAIYO from ZQKEIRO"), std::vector<std::string>{"01|X"});
    // The race's racecourse has its name now.
    EXPECT_EQ(one("select NAIYO from ZQDEN1 inner join ZQBASYO on ZQDEN1.BASYOCD = ZQBASYO.BASYOCD"), "東京");

    const std::vector<std::string> after = code_rows();
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(code_rows(), after);
}

// A shipped file that is missing leaves its table empty and the start goes
// on; once the file is back, the next start fills the table.
TEST_F(EmptyCodeTables, AMissingShippedFileLeavesItsTableForALaterStart) {
    const std::filesystem::path shipped = win::program_dir() / "codes";
    ASSERT_TRUE(std::filesystem::exists(shipped / "santi.txt"));
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin / "codes");
    for (const ShippedCodeFile& f : kShippedCodeFiles)
        if (std::string(f.file) != "santi.txt") std::filesystem::copy_file(shipped / f.file, bin / "codes" / f.file);
    win::set_program_dir(bin);

    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQSANTI"), 0);
    EXPECT_EQ(count("select count(*) from ZQBASYO"), 10);
    EXPECT_EQ(count("select count(*) from ZQKESSYU"), shipped_lines("kessyu.txt"));
    ZQB_end();

    std::filesystem::copy_file(shipped / "santi.txt", bin / "codes" / "santi.txt");
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQSANTI"), shipped_lines("santi.txt"));
    EXPECT_EQ(one("select NAIYO from ZQSANTI where SANTICD='001'"), "北星");
}

TEST(CutCp932, NeverEndsInsideADoubleByteCharacter) {
    struct Case {
        std::string text;
        size_t max;
        std::string want;
    } cases[] = {
        {std::string(29, 'A') + "表示", 30, std::string(29, 'A')},
        {std::string(28, 'A') + "表示", 30, std::string(28, 'A') + "表"},
        {std::string(30, 'A'), 30, std::string(30, 'A')},
        {"ABC   DEF", 6, "ABC"},
        {"", 8, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tfstore::cut_cp932(c.text, c.max), c.want) << c.text;
}

class Repair : public SchemaDb {
protected:
    static std::vector<std::string>* reports;
    static int record(int pos, int total, const char* text) {
        reports->push_back(std::to_string(pos) + "/" + std::to_string(total) + " " + text);
        return 0;
    }
    std::vector<std::string> seen;

    void SetUp() override {
        SchemaDb::SetUp();
        reports = &seen;
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    }
    void runner(const std::string& racecd, const std::string& umacd, int negahi,
                const std::string& kbamei, const std::string& syubocd, const std::string& banusi) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(),
                              "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, NEGAHI, KBAMEI, SYUBOCD, "
                              "BANUSI) values ('1', ?, ?, ?, ?, ?, ?)"),
                  0);
        std::string v[] = {racecd, umacd, kbamei, syubocd, banusi};
        SQLLEN ind[6];
        int n = negahi;
        zqb_bind_param_text(st, 1, v[0].data(), &ind[0]);
        zqb_bind_param_text(st, 2, v[1].data(), &ind[1]);
        zqb_bind_param_int(st, 3, &n, &ind[2]);
        zqb_bind_param_text(st, 4, v[2].data(), &ind[3]);
        zqb_bind_param_text(st, 5, v[3].data(), &ind[4]);
        zqb_bind_param_text(st, 6, v[4].data(), &ind[5]);
        ASSERT_EQ(zqb_execute(st), 0);
        zqb_free_stmt(&st);
        ZQB_commit(1);
    }
};
std::vector<std::string>* Repair::reports = nullptr;

// January 1993 holds no runner; the months after it are repaired all the same.
TEST_F(Repair, RepairsEveryMonthPastAnEmptyOne) {
    exec({"insert into ZQHORSE (UMACD, SYUBOCD) values ('1990001', '0000777')"});
    std::string name31 = std::string(29, 'A') + "表";  // 31 bytes; byte 30 is a lead byte
    runner("051993020601", "1990001", 19930206, name31, "       ", "O'Brien");
    runner("052003120601", "1990002", 20031206, "ｻｸﾗ", "0000123", std::string(41, 'B'));
    runner("051993020602", "1990003", 19930206, "ﾐﾎﾉ", "0000456", "X");

    EXPECT_EQ(ZQ_MentnanceSEI2(&Repair::record), 0);  // January 2004 has no runner

    EXPECT_EQ(one("select KBAMEI, SYUBOCD, BANUSI from ZQSEI2 where UMACD='1990001'"),
              std::string(29, 'A') + "|0000777|O'Brien");
    EXPECT_EQ(one("select BANUSI from ZQSEI2 where UMACD='1990002'"), std::string(40, 'B'));
    EXPECT_EQ(one("select KBAMEI, SYUBOCD from ZQSEI2 where UMACD='1990003'"), "ﾐﾎﾉ|0000456");

    auto has = [&](const std::string& r) {
        return std::find(seen.begin(), seen.end(), r) != seen.end();
    };
    EXPECT_TRUE(has("0/0 1993年 1月のデータ処理を行います。[全0件]"));
    EXPECT_TRUE(has("0/0 1993年 2月のデータ処理を行います。[全2件]"));
    EXPECT_TRUE(has("1/2 [000001] <051993020601>馬名<" + std::string(29, 'A') + ">を修正。"));
    EXPECT_TRUE(has("1/2 [000001] <051993020601>種牡馬コード<0000777>を追加"));
    EXPECT_TRUE(has("2/2 [000002] <051993020602>正常レコード!!"));
    EXPECT_TRUE(has("1/1 [000001] <052003120601>馬主名<" + std::string(40, 'B') + ">を修正。"));
    EXPECT_TRUE(has("0/0 2004年 1月のデータ処理を行います。[全0件]"));
}

TEST_F(Repair, FailedUpdateRollsBackItsMonthOnly) {
    runner("051995050601", "1995001", 19950506, std::string(31, 'C'), "0000001", "X");
    runner("051995060601", "1995002", 19950606, std::string(31, 'D'), "0000001", "X");
    exec({"create trigger ZQSEI2_NO before update on ZQSEI2 when old.UMACD='1995002' "
          "begin select raise(abort, 'refused'); end"});
    zqb_set_last_error(0);
    EXPECT_EQ(ZQ_MentnanceSEI2(&Repair::record), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1009) << "an UPDATE failed";
    EXPECT_EQ(one("select KBAMEI from ZQSEI2 where UMACD='1995001'"), std::string(30, 'C'));
    EXPECT_EQ(one("select KBAMEI from ZQSEI2 where UMACD='1995002'"), std::string(31, 'D'));
    EXPECT_EQ(seen.back(), "1/1 [000001] <051995060601><" + std::string(30, 'D') +
                               "> 処理に失敗しました。");
}

}  // namespace
