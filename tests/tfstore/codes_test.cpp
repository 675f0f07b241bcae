// The code tables: built-in rows and code files.
#include <fstream>

#include "codes.h"
#include "schema.h"
#include "schema_fixture.h"

namespace {

// Checks the writers of the code tables by running them on a freshly made catalogue database and
// reading the tables back with SQL. A case writes a small code file into the fixture's folder and
// passes it to import_code_file with a number that picks the target table: 16 fills ZQBASYO, 17
// ZQJYOKEN, 22 ZQSANTI. SetUp empties the code-file tables first, so an expected list is the
// table's whole content.
class Codes : public SchemaDb {
protected:
    void SetUp() override {
        SchemaDb::SetUp();
        // A fatal failure inside a helper only leaves that helper; the macro ends SetUp too,
        // before the deletes run.
        ASSERT_NO_FATAL_FAILURE(make_catalogue_db());
        // The code-file tables hold the cases' own codes alone, not the
        // shipped files' the catalogue came with.
        for (const ShippedCodeFile& f : kShippedCodeFiles) exec({std::string("delete from ") + f.table});
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::string p = (dir / name).string();
        // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
        // statement, so the bytes are on disk before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    bool autocommit() {
        // 0 equals SQL_AUTOCOMMIT_OFF, so a call that writes nothing reads as manual commit.
        SQLULEN mode = 0;
        SQLGetConnectAttr(get_current_hdbc(), SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
        return mode == SQL_AUTOCOMMIT_ON;
    }
};

TEST_F(Codes, BuiltInRowsAreWrittenCommittedAndTheCommitModeKept) {
    ASSERT_FALSE(autocommit());
    EXPECT_EQ(ZQB_set_DBcode(), 1);
    EXPECT_FALSE(autocommit());
    ZQB_commit(0);  // the rows are committed already
    EXPECT_EQ(count("select count(*) from ZQYUNYUF"), 5);
    EXPECT_EQ(one("select NAIYO from ZQCYAKFUK where CYAKFUK='37'"), "繰上げ");

    // Mode 0 turns autocommit on, so the second run covers the other starting mode.
    ASSERT_EQ(zqb_set_commit_mode(get_current_hdbc(), 0), 1);
    EXPECT_EQ(ZQB_set_DBcode(), 1);
    EXPECT_TRUE(autocommit());
}

TEST_F(Codes, BuiltInRowsOverwriteChangedTextsWithoutDuplicates) {
    // Key '0' starts with a wrong text: the first call must replace it, the second meets a full
    // table.
    exec({"insert into ZQTENKI (TENKI, NAIYO) values ('0', 'x')"});
    EXPECT_EQ(ZQB_set_DBcode(), 1);
    EXPECT_EQ(ZQB_set_DBcode(), 1);
    EXPECT_EQ(rows("select TENKI, NAIYO from ZQTENKI order by TENKI"),
              (std::vector<std::string>{"0|晴", "1|曇", "2|雨", "3|小雨", "4|雪", "5|風"}));
}

TEST_F(Codes, CodeFileIsRegisteredAndRegisteredAgainAsUpdates) {
    std::string p = file("basyo.txt", "00京都    \r\n05東京\r\n04新潟  \r\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), p.c_str(), 16), 1);
    ZQB_commit(0);  // the file's own transaction is committed
    EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"),
              (std::vector<std::string>{"00|京都", "04|新潟", "05|東京"}));
    // Only 05 is in this file, so 00 and 04 must survive and the count stays 3.
    std::string q = file("basyo2.txt", "05東京競馬場\r\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), q.c_str(), 16), 1);
    EXPECT_EQ(count("select count(*) from ZQBASYO"), 3);
    EXPECT_EQ(one("select NAIYO from ZQBASYO where BASYOCD='05'"), "東京競馬場");
}

TEST_F(Codes, CodeFileTextsAreValuesNeverSql) {
    // The code is the first five bytes: "00501O'Brien賞" splits into 00501 and O'Brien賞. Pasted
    // into a statement, the quotes would end the literal early.
    std::string p = file("jyoken.txt",
                         "00501O'Brien賞\r\n"
                         "00502x'); delete from ZQJYOKEN; --\r\n"
                         "00503表示\r\n");  // 95 5C: a backslash as trail byte
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), p.c_str(), 17), 1);
    EXPECT_EQ(rows("select JYOKEN, NAIYO from ZQJYOKEN order by JYOKEN"),
              (std::vector<std::string>{"00501|O'Brien賞", "00502|x'); delete from ZQJYOKEN; --",
                                        "00503|表示"}));
}

TEST_F(Codes, ShortLinesMakeNoRowsAndAnOverlongLineRefusesTheFile) {
    // Codes here take three bytes, so the empty line and "12" are skipped without failing the
    // file; the last line ends in a bare "\n".
    std::string p = file("santi.txt", "\r\n12\r\n102北海道\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), p.c_str(), 22), 1);
    EXPECT_EQ(rows("select SANTICD, NAIYO from ZQSANTI order by SANTICD"), (std::vector<std::string>{"102|北海道"}));
    // A line past 99 bytes is no code row: the file is not taken at all.
    std::string longtext(120, 'A');
    // 103 is a good line ahead of the bad one, so its absence below shows that nothing of the file
    // was kept.
    std::string q = file("santi2.txt", "103青森\r\n101" + longtext + "\r\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), q.c_str(), 22), -1);
    EXPECT_EQ(rows("select SANTICD, NAIYO from ZQSANTI order by SANTICD"), (std::vector<std::string>{"102|北海道"}));
}

TEST_F(Codes, ALineOf99BytesIsTakenWholeAndOneOf100IsNot) {
    std::string a;
    // Each あ is two bytes in CP932, giving 98; cutting at 96 leaves 48 whole characters.
    for (int i = 0; i < 49; ++i) a += "あ";
    // 2 + 96 + 1 bytes; then 2 + 98.
    std::string p = file("basyo.txt", "05" + a.substr(0, 96) + "A\r\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), p.c_str(), 16), 1);
    std::string q = file("basyo2.txt", "06" + a + "\r\n");
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), q.c_str(), 16), -1);
    EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"),
              (std::vector<std::string>{"05|" + a.substr(0, 96) + "A"}));
}

TEST_F(Codes, EmptyOrMissingCodeFileFailsAndChangesNothing) {
    exec({"insert into ZQKEIRO (KEIROCD, NAIYO) values ('01', '栗毛')"});
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), file("e.txt", "").c_str(), 20), -1);
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(),
                                        (dir / "none.txt").string().c_str(), 20),
              -1);
    // The line itself is well formed for a two-byte code, so the kind is what gets refused.
    EXPECT_EQ(tfstore::import_code_file(get_current_hdbc(), file("k.txt", "01x\r\n").c_str(), 23),
              -1);  // not a code-file kind
    EXPECT_EQ(rows("select KEIROCD, NAIYO from ZQKEIRO"), std::vector<std::string>{"01|栗毛"});
}

}  // namespace
