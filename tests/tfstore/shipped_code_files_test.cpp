// The shipped code files a new database takes its seven tables from, in a
// program folder of the case's own: one that others than its owner may
// write, or whose rows do not parse, fills nothing and is named.
#include <sys/stat.h>

#include <fstream>

#include "code_file.h"
#include "codes.h"
#include "schema_fixture.h"
#include "win/path.h"
#include "win/text.h"

namespace {

class ShippedCodeFiles : public SchemaDb {
protected:
    std::filesystem::path bin;
    void SetUp() override {
        SchemaDb::SetUp();
        const std::filesystem::path shipped = win::program_dir() / "codes";
        bin = dir / "bin";
        std::filesystem::create_directories(bin / "codes");
        for (const ShippedCodeFile& f : kShippedCodeFiles) {
            std::filesystem::copy_file(shipped / f.file, bin / "codes" / f.file);
            ASSERT_EQ(chmod((bin / "codes" / f.file).c_str(), 0644), 0);
        }
        win::set_program_dir(bin);
    }
    void TearDown() override {
        win::set_program_dir({});
        SchemaDb::TearDown();
    }
    std::string named(const std::filesystem::path& p) { return "コードファイル " + win::from_fs_path(p); }
};

// A shipped file that others than its owner may write could have been
// changed by anyone: its table stays empty, as for a missing file; the
// others fill as ever. Put right, the next start fills the table.
TEST_F(ShippedCodeFiles, AFileOthersMayWriteFillsNothing) {
    const auto santi = bin / "codes" / "santi.txt";
    for (mode_t mode : {0666, 0646, 0664}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove(db);
        ASSERT_EQ(chmod(santi.c_str(), mode), 0);
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        EXPECT_EQ(count("select count(*) from ZQSANTI"), 0);
        EXPECT_EQ(rows("select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"), kShippedRacecourses);
        ZQB_end();
    }
    ASSERT_EQ(chmod(santi.c_str(), 0644), 0);
    ASSERT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQSANTI"), shipped_lines("santi.txt"));
}

// ... and is named with why.
TEST_F(ShippedCodeFiles, AFileOthersMayWriteIsNamed) {
    const auto santi = bin / "codes" / "santi.txt";
    EXPECT_TRUE(tfstore::check_shipped_code_file(santi, 3).ok());
    for (mode_t mode : {0666, 0646, 0664}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(santi.c_str(), mode), 0);
        const tfstore::CodeFileCheck c = tfstore::check_shipped_code_file(santi, 3);
        EXPECT_EQ(c.trouble, tfstore::CodeFileTrouble::open_to_others);
        EXPECT_EQ(tfstore::code_file_trouble_text(santi, c),
                  named(santi) + " は所有者以外も書き換えられるため、読み込みません。");
    }
}

// A shipped file holding bytes that are no code rows fills nothing (no
// row of garbage).
TEST_F(ShippedCodeFiles, AFileWhoseRowsDoNotParseFillsNothing) {
    const auto kessyu = bin / "codes" / "kessyu.txt";
    {
        std::ofstream out(kessyu, std::ios::binary | std::ios::trunc);
        out << "01Thoroughbred\r\n02\x01\x02\x03\xff\xfe\r\n";
    }
    ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQKESSYU"), 0);
    EXPECT_EQ(count("select count(*) from ZQKEIRO"), shipped_lines("keiro.txt"));
}

// ... and the line that does not read is named.
TEST_F(ShippedCodeFiles, AFileWhoseRowsDoNotParseIsNamed) {
    const auto kessyu = bin / "codes" / "kessyu.txt";
    {
        std::ofstream out(kessyu, std::ios::binary | std::ios::trunc);
        out << "01Thoroughbred\r\n02\x01\x02\x03\xff\xfe\r\n";
    }
    const tfstore::CodeFileCheck c = tfstore::check_shipped_code_file(kessyu, 2);
    EXPECT_EQ(c.trouble, tfstore::CodeFileTrouble::bad_row);
    EXPECT_EQ(c.line, 2);
    EXPECT_EQ(tfstore::code_file_trouble_text(kessyu, c),
              named(kessyu) + " の2行目はコードと名称の行として読めないため、読み込みません。");
}

// The build's own shipped files are taken: none is open to others, every
// row reads.
TEST(ShippedCodeFilesOfTheBuild, EveryOneIsTaken) {
    for (int kind = 16; kind <= 22; ++kind) {
        const auto f = tfstore::shipped_code_file(kind);
        const tfstore::CodeFileCheck c = tfstore::check_shipped_code_file(f, tfstore::code_file_table(kind)->key_width);
        EXPECT_TRUE(c.ok()) << win::cp932_to_utf8(tfstore::code_file_trouble_text(f, c));
        struct stat st {};
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
}

}  // namespace
