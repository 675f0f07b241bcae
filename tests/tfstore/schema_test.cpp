// Making main database files: the complete new database, the creation
// catalogue, file creation and compaction.
#include <fstream>

#include "schema.h"
#include "schema_fixture.h"
#include "upgrade.h"

namespace {

// Makes real database files in a temporary folder and checks them by querying them back through
// the library's current connection. The cases on NewDb begin with a complete database that
// ZQB_mk_newDB has made and ZQB_start_c has opened, as making a file does not connect to it. The
// cases on SchemaDb prepare their own file, either complete or empty and then filled by
// ZQB_mk_table. The query helpers read whatever connection is current, so a case must connect
// before it asks, and those that restart or compact call ZQB_end first.
class NewDb : public SchemaDb {
protected:
    // The base part goes first because it creates the folder and sets db. A failed ASSERT here
    // makes GoogleTest skip the case's body, so no case runs against a half-made database.
    void SetUp() override {
        SchemaDb::SetUp();
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    }
};

TEST_F(NewDb, HoldsEveryTableWithEveryColumnOfTheSchema) {
    for (const auto& t : tfstore::schema_tables()) {
        std::vector<std::string> want;
        for (const auto& c : t.columns) want.push_back(c.name);
        // Compares whole lists, so order counts as well as names. A table that does not exist
        // gives an empty list and fails under its own name.
        EXPECT_EQ(columns(t.name), want) << t.name;
    }
}

// Statements of the suite that use the tables and columns the creation
// catalogue lacks; each must run on a new database as it stands.
TEST_F(NewDb, StatementsOnTablesAndColumnsBeyondTheCatalogueRun) {
    // Only success is checked, not what comes back. The insert into ZQBASETIME2 names no columns,
    // so it also needs the table to have exactly six.
    const char* statements[] = {
        // the dam-sire race query reads four race columns from the runners
        "SELECT DATAFLG,RACECD,ZQSEI2.UMACD,KUMI2,MAEURIF,HASOU,STIMER,STIMEO,TENKI,"
        "ZQSEI2.SYUBOCD FROM ZQSEI2 INNER JOIN ZQHORSEFM ON ZQSEI2.UMACD = ZQHORSEFM.UMACD "
        "WHERE MFCODE='0000001' ",
        "SELECT RACECD,NE,MAEURIF,HASOU,STIMER,STIMEO,TOSU,JPNFLG FROM ZQTOK1 ",
        "SELECT RACECD,UMACD,WAKBAN,UMABAN,TKA,SYUBOCD,RATING FROM ZQTOK2 ",
        "SELECT RACECD,YMFLG,MTIME,TOSU,TAN,UMA17 FROM ZQKODDS ",
        "SELECT UTANHAI6,TRENHAI3,TTR6,JPNFLG FROM ZQSEI1 ",
        "insert into ZQBASETIME2 values(2008,'05','01','1',1600,960)",
        "insert into ZQCVTIME (YMD,PLC,CV) values (20080216,51,10003)",
        "insert into ZQNEWINDEX (RACECD,UMANO,ZQIDX) values ('052008021605','03',10045)",
        "select TANPYO,TENKAI4,YOSOU2 from ZQ3DEN1 where RACECD='052008021605'",
        "select YOSOU2,TANPYO,HONSU,SPINDEX,ROTE,KYUYO,BBSEI from ZQ3DEN2 order by UMABAN",
        "select EXACTA,TRIO,SHOW,WIDE from ZQ3KODDS2",
        "select TRIFECTA from ZQ3KODDS3",
        "select SEISAI from ZQ3SEI3",
        "select DANWA from ZQ3DANWA",
        "select NAME,TYPECD,MKDATE from ZQ3DLFILE",
        "select FAMILYNO,SANCHI from ZQPED",
        "select FAMILYNO from ZQPHORSE",
        "select RDATE, KCNT, RACEKCODE1, KAIHI1, DENRCNT1, YOBI35 from ZQCALENDER ",
    };
    for (const char* s : statements) EXPECT_TRUE(runs(s)) << s;
}

TEST_F(NewDb, IntegerColumnsCompareAsNumbersAndMemoAndTextKeepDigitTexts) {
    // Values as a registration binds them: all as text.
    SQLHSTMT st = SQL_NULL_HSTMT;
    ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(),
                          "insert into ZQKKCOM (RACECD, UMACD, KKCOM, MKDATE) values (?, ?, ?, ?)"),
              0);
    char racecd[] = "052008021605", umacd[] = "0012345", kkcom[] = "0012", mkdate[] = "20080210";
    // ODBC takes parameter values at execution, not at binding, so the texts and their indicators
    // are locals that outlive zqb_execute.
    SQLLEN ind[4];
    zqb_bind_param_text(st, 1, racecd, &ind[0]);
    zqb_bind_param_text(st, 2, umacd, &ind[1]);
    zqb_bind_param_text(st, 3, kkcom, &ind[2]);
    zqb_bind_param_text(st, 4, mkdate, &ind[3]);
    ASSERT_EQ(zqb_execute(st), 0);
    zqb_free_stmt(&st);
    exec({"insert into ZQ3DANWA (RACECD, UMACD, MKDATE, DANWA) values "
          "('052008021605', '0012345', '20080210', '000123')",
          "insert into ZQSEI1GCODE (RACECD, GRADE, GCODE, TOKU15, TOUZAI, KAI, KAISAI) values "
          "('052008021605', '0', '002244', 'x', '1', '01', '02')"});
    // typeof shows how SQLite stored each value. Both were bound as text: a column with number
    // affinity would have turned "0012" into 12, while MKDATE has to become an integer.
    EXPECT_EQ(one("select KKCOM, typeof(KKCOM), MKDATE, typeof(MKDATE) from ZQKKCOM"),
              "0012|text|20080210|integer");
    // 20080210 < 30000000 holds only as numbers (a text sorts above every number).
    EXPECT_EQ(count("select count(*) from ZQKKCOM where MKDATE < 30000000"), 1);
    EXPECT_EQ(one("select DANWA, MKDATE from ZQ3DANWA"), "000123|20080210");
    EXPECT_EQ(one("select GCODE from ZQSEI1GCODE where RACECD='052008021605'"), "002244");
}

TEST_F(NewDb, HoldsTheBuiltInCodeRows) {
    int total = 0;
    for (const char* t : {"ZQSEIBET", "ZQYOUBI1", "ZQYOUBI2", "ZQCYUTI", "ZQIPNTOK", "ZQHIRSYO",
                          "ZQGRADE", "ZQBEBAHN", "ZQJYOHUKA2", "ZQNSEIGEN", "ZQJYONS", "ZQIJYOIKA",
                          "ZQDASHIBA", "ZQUSA", "ZQUTISOTO", "ZQCOURSE", "ZQPACE", "ZQTENKI",
                          "ZQBABA", "ZQKMID1", "ZQKMID2", "ZQBYOSO", "ZQCYAKFUK", "ZQTKESIF",
                          "ZQCYAKUS2", "ZQITID4", "ZQTKYAJIR", "ZQTOUZAI", "ZQRTMKMM", "ZQTKYO",
                          "ZQKOUSETU", "ZQSHIKAKU", "ZQDELFLG", "ZQYUNYUF"})
        total += count(std::string("select count(*) from ") + t);
    // The sum over all 34 tables named above, so a built-in row added to or dropped from one of
    // them changes this number.
    EXPECT_EQ(total, 179);
    EXPECT_EQ(one("select NAIYO from ZQSEIBET where SEIBET='2'"), "セン");
    EXPECT_EQ(one("select NAIYO from ZQIJYOIKA where IJYOIKA='5'"), "以上");
    EXPECT_EQ(one("select NAIYO from ZQKMID2 where KMID2='13'"), "大いけ垣");
    EXPECT_EQ(one("select NAIYO from ZQGRADE where GRADE='3'"), "JG1");
    EXPECT_EQ(count("select count(*) from ZQCYAKUS2 where CYAKUS2='6'"), 0);
    EXPECT_EQ(one("select RTMKMM, NAIYO from ZQRTMKMM where RTMKMM='3'"), "3|美浦北");
    // The code-file tables are the shipped files' (below), not built in.
    EXPECT_EQ(count("select count(*) from ZQBASYO"), 10);
}

// A user's first database names its racecourses, conditions, coats and the
// like without any archive: the seven code-file tables hold the lines of the
// files the suite ships.
TEST_F(NewDb, HoldsTheShippedCodeFilesRows) {
    for (const ShippedCodeFile& f : kShippedCodeFiles) {
        // shipped_lines gives 0 for a file it cannot open, and an empty table would then match it
        // in the next check. This line rules out that false pass.
        EXPECT_GT(shipped_lines(f.file), 0) << f.file;
        EXPECT_EQ(count(std::string("select count(*) from ") + f.table), shipped_lines(f.file)) << f.table;
    }
    EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"), kShippedRacecourses);
    EXPECT_EQ(one("select NAIYO from ZQJYOKEN where JYOKEN='00004'"), "オープン");
    EXPECT_EQ(one("select NAIYO from ZQJYOHUKA where JYOHUK='02'"), "(特指)");
    EXPECT_EQ(one("select NAIYO from ZQKEIRO where KEIROCD='07'"), "芦毛");
    EXPECT_EQ(one("select NAIYO from ZQKESSYU where BKESYCD='02'"), "サラ系");
    EXPECT_EQ(one("select NAIYO from ZQSANTI where SANTICD='506'"), "加国");
    EXPECT_EQ(one("select NAIYO from ZQUMAKI where UMAKICD='05'"), "(地)");
}

// The results registration numbers a new graded race from the highest code
// of its grade; a new database must have one for each graded grade.
TEST_F(NewDb, HoldsGradedRaceMastersSoEveryGradeCanNumberItsFirstRace) {
    // Race masters carry twelve zeros as their race code, which sets them apart from the rows of
    // actual races in the same table.
    EXPECT_EQ(count("select count(*) from ZQSEI1GCODE where RACECD='000000000000'"), 122);
    // GCODE is text, so max() compares character by character. That agrees with number order only
    // while codes keep one width, hence the leading zero in "012285".
    EXPECT_EQ(one("select max(GCODE) from ZQSEI1GCODE where GRADE='0'"), "012285");
    EXPECT_EQ(one("select max(GCODE) from ZQSEI1GCODE where GRADE='1'"), "112211");
    EXPECT_EQ(one("select max(GCODE) from ZQSEI1GCODE where GRADE='2'"), "290190");
    EXPECT_EQ(one("select GRADE, GCODE, TOUZAI, KAI, KAISAI from ZQSEI1GCODE "
                  "where TOKU15='有馬記念'"),
              "0|012285|1|00|00");
    EXPECT_EQ(one("select TOUZAI from ZQSEI1GCODE where TOKU15='京都金杯'"), "0");
    EXPECT_EQ(one("select TOUZAI from ZQSEI1GCODE where TOKU15='中山金杯'"), "1");
    EXPECT_EQ(count("select count(*) from ZQ3MAKE"), 1);
}

TEST_F(NewDb, StartFindsNothingDue) {
    // Taken before the restart. ZQB_start can alter a file, as the catalogue case below shows when
    // it gains a table and columns, but here the race masters must come back the same.
    std::vector<std::string> before = rows("select RACECD, GRADE, GCODE, TOKU15 from ZQSEI1GCODE");
    ZQB_end();
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(rows("select RACECD, GRADE, GCODE, TOKU15 from ZQSEI1GCODE"), before);
    EXPECT_EQ(ZQB_Zq2ToZq3(0), 1);  // marked as third generation
}

TEST_F(SchemaDb, NewDatabaseRefusesAnExistingFile) {
    { std::ofstream(db) << "keep me"; }
    EXPECT_EQ(ZQB_mk_newDB(db.c_str()), 0);
    EXPECT_EQ(ZQB_GetLastError(), 1004);
    // The return value alone would not show whether the file had been emptied before the refusal,
    // so its text is read back.
    std::ifstream in(db);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(SchemaDb, NewDatabaseLeavesTheCurrentConnectionAlone) {
    ASSERT_EQ(ZQB_mk_DBfile(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    SQLHDBC before = get_current_hdbc();
    std::string other = (dir / "new.mdb").string();
    ASSERT_EQ(ZQB_mk_newDB(other.c_str()), 1);
    // An equal handle does not prove an equal file, since a handle can be reconnected. The query
    // that follows settles it: the first file was made without tables, so ZQHORSE can be found
    // only in the new one.
    EXPECT_EQ(get_current_hdbc(), before);
    EXPECT_FALSE(runs("select count(*) from ZQHORSE"));  // still the first file
}

TEST_F(SchemaDb, CatalogueMakesItsTablesOnceWithTheirCreationColumns) {
    ASSERT_EQ(ZQB_mk_DBfile(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table ZQHORSE (UMACD TEXT(7))"});  // an existing table stays
    EXPECT_EQ(ZQB_mk_table(), 1);
    // The second run finds every table in place and must still report success.
    EXPECT_EQ(ZQB_mk_table(), 1);
    EXPECT_EQ(count("select count(*) from sqlite_master where type='table' and name like 'ZQ%'"),
              65);
    // The table made by hand keeps its single column: the catalogue skips a table that exists and
    // does not fill in its columns. It still counts among the 65.
    EXPECT_EQ(columns("ZQHORSE"), std::vector<std::string>{"UMACD"});
    auto sei1 = columns("ZQSEI1");
    EXPECT_EQ(sei1.size(), 92u);
    EXPECT_EQ(sei1.back(), "NEGAHI");
    EXPECT_EQ(columns("ZQPHORSE"), (std::vector<std::string>{"UMACD", "FCODE", "MCODE", "MKDATE"}));
    EXPECT_EQ(columns("ZQSEIBET"), (std::vector<std::string>{"SEIBET", "NAIYO"}));
    // The first start adds the download register and JPNFLG.
    ZQB_end();
    // Added columns go to the end of a table, so looking at the last one is enough: ZQSEI1 ended
    // in NEGAHI before this start and ends in JPNFLG after it.
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_TRUE(runs("select NAME from ZQ3DLFILE"));
    for (const char* t : {"ZQSEI1", "ZQSEI2", "ZQDEN1", "ZQYODDS", "ZQKODDS"})
        EXPECT_EQ(columns(t).back(), "JPNFLG") << t;
}

// The catalogue made on a connection of the programs' comes with the shipped
// code rows too; a code-file table that holds rows already keeps them.
TEST_F(SchemaDb, CatalogueComesWithTheShippedCodeRows) {
    ASSERT_EQ(ZQB_mk_DBfile(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table ZQKEIRO (KEIROCD TEXT(2) CONSTRAINT KEYDATA PRIMARY KEY, NAIYO TEXT(4))",
          "insert into ZQKEIRO values ('01', 'X')"});
    EXPECT_EQ(ZQB_mk_table(), 1);
    for (const ShippedCodeFile& f : kShippedCodeFiles)
        if (std::string(f.table) != "ZQKEIRO") {
            EXPECT_EQ(count(std::string("select count(*) from ") + f.table), shipped_lines(f.file)) << f.table;
        }
    EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"), kShippedRacecourses);
    // Comparing every row shows that the shipped lines were not merged in beside the existing one.
    EXPECT_EQ(rows("select KEIROCD, NAIYO from ZQKEIRO"), std::vector<std::string>{"01|X"});
}

TEST_F(SchemaDb, CompactKeepsTheDataUnderTheDatabaseName) {
    ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    // Each pair of race code and number is distinct, and both parts keep their width: i = 170
    // gives '052008021620' and '12', from 10 + 170 % 80 and 10 + 170 / 80.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(runs("insert into ZQNEWINDEX values ('0520080216" +
                         std::to_string(10 + i % 80) + "','" + std::to_string(10 + i / 80) +
                         "'," + std::to_string(i) + ")"));
    // Leaves the ten rows with ZQIDX 0 to 9 and frees the space of 190. The commit at the end of
    // exec() also covers the inserts above, which runs() does not commit itself.
    exec({"delete from ZQNEWINDEX where ZQIDX >= 10"});
    ZQB_end();
    EXPECT_NE(ZQB_compact(db.c_str()), 0);
    // Compacting must leave no data.mdb behind in the database's folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "data.mdb"));
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQNEWINDEX"), 10);
    // Rows that the case never touched have to survive compaction as well.
    EXPECT_EQ(count("select count(*) from ZQSEIBET"), 3);
}

TEST_F(SchemaDb, CompactOfAMissingFileFails) {
    EXPECT_EQ(ZQB_compact((dir / "none.mdb").string().c_str()), 0);
    // SQLite by default creates a file that it is asked to open, so a failed compaction must also
    // be shown to leave no empty database under that name.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.mdb"));
}

}  // namespace
