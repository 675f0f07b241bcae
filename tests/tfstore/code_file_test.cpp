// Code files read by bounded lines, on the registration road of an
// archive's code file: a line past 99 bytes, a file far beyond any real
// code file, bytes that are no code rows, a FIFO. Each is refused with a
// line naming the file (and the line), and the table stays as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "codes.h"
#include "fresh_process.h"
#include "schema_fixture.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_register.h"

namespace {

std::vector<std::string>& progress_lines() {
    static std::vector<std::string> lines;
    return lines;
}
int keep_progress(int, int, const char* text) {
    progress_lines().push_back(text ? text : "");
    return 1;
}

class CodeFileBounds : public SchemaDb {
protected:
    void SetUp() override {
        SchemaDb::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_catalogue_db());
        for (const ShippedCodeFile& f : kShippedCodeFiles) exec({std::string("delete from ") + f.table});
        exec({"insert into ZQKEIRO (KEIROCD, NAIYO) values ('01', '栗毛')"});
        progress_lines().clear();
    }
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The registration road of a code file of kind 20 (coat colours, codes of
    // two bytes): its answer, the lines it said.
    int register_keiro(const std::filesystem::path& p) {
        progress_lines().clear();
        return ZQB_register(20, win::from_fs_path(p).c_str(), keep_progress, nullptr);
    }
    std::vector<std::string> keiro() { return rows("select KEIROCD, NAIYO from ZQKEIRO order by KEIROCD"); }
};

std::string named(const std::filesystem::path& p) { return "コードファイル " + win::from_fs_path(p); }

// Files whose rows are refused: the file is not taken at all (the rows
// before the bad one are not written either) and the run says which file
// and which line. The texts are written out here as the user reads them.
TEST_F(CodeFileBounds, ARowThatIsNoCodeRowRefusesTheFileNamingTheLine) {
    const std::string a97(97, 'A');
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;  // after the file's name
    };
    const Case cases[] = {
        {"a line of 100 bytes", "02鹿毛\r\n03" + a97 + "B\r\n", " の2行目が長すぎるため（99バイトまで）、読み込みません。"},
        {"a line of 100 bytes, the last without its end", "02鹿毛\r\n03" + a97 + "B",
         " の2行目が長すぎるため（99バイトまで）、読み込みません。"},
        {"a long line without CR", "02鹿毛\n03鹿毛\n04" + std::string(5000, 'x') + "\n",
         " の3行目が長すぎるため（99バイトまで）、読み込みません。"},
        {"a NUL byte", "02鹿毛\r\n03青" + std::string(1, '\0') + "毛\r\n",
         " の2行目はコードと名称の行として読めないため、読み込みません。"},
        {"a control byte", "02\x07鹿毛\r\n", " の1行目はコードと名称の行として読めないため、読み込みません。"},
        {"a CR inside the line", "02鹿\r毛\r\n", " の1行目はコードと名称の行として読めないため、読み込みません。"},
        {"a lead byte without its second byte", "02鹿毛\r\n03\x81 x\r\n",
         " の2行目はコードと名称の行として読めないため、読み込みません。"},
        {"a byte CP932 does not have", "02\xFF\xFF\r\n", " の1行目はコードと名称の行として読めないため、読み込みません。"},
        {"a double-byte character in the code", "鹿毛\r\n", " の1行目はコードと名称の行として読めないため、読み込みません。"},
        {"a blank in the code", "0 鹿毛\r\n", " の1行目はコードと名称の行として読めないため、読み込みません。"},
    };
    for (const Case& c : cases) {
        const auto p = file("keiro.txt", c.bytes);
        EXPECT_EQ(register_keiro(p), -1) << c.what;
        EXPECT_EQ(progress_lines(), std::vector<std::string>{named(p) + c.said}) << c.what;
        EXPECT_EQ(keiro(), std::vector<std::string>{"01|栗毛"}) << c.what;
    }
}

// The bounds themselves: 99 bytes of a line are taken, with or without CR;
// a blank line, a line of blanks and one shorter than its code make no row.
TEST_F(CodeFileBounds, RowsUpToTheBoundsAreTaken) {
    const std::string a97(97, 'A');
    const auto p = file("keiro.txt", "02" + a97 + "\r\n\r\n   \r\n5\r\n03" + a97 + "\n04芦毛");
    EXPECT_EQ(register_keiro(p), 0);
    EXPECT_EQ(keiro(), (std::vector<std::string>{"01|栗毛", "02|" + a97, "03|" + a97, "04|芦毛"}));
}

// A file of random bytes (a damaged download, a file put in the place of a
// code file) fills nothing and is named.
TEST_F(CodeFileBounds, RandomBytesAreRefusedAndNamed) {
    std::string bytes;
    unsigned x = 20240601;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(x >> 16));
    }
    const auto p = file("keiro.txt", bytes);
    EXPECT_EQ(register_keiro(p), -1);
    ASSERT_EQ(progress_lines().size(), 1u);
    EXPECT_EQ(progress_lines()[0].rfind(named(p) + " の", 0), 0u) << win::cp932_to_utf8(progress_lines()[0]);
    EXPECT_EQ(keiro(), std::vector<std::string>{"01|栗毛"});
}

// A FIFO in the place of a code file is no code file: refused at once, no
// wait for a writer.
TEST_F(CodeFileBounds, AFifoIsRefusedWithoutWaiting) {
    const auto p = dir / "keiro.txt";
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(register_keiro(p), -1);
    EXPECT_EQ(progress_lines(),
              std::vector<std::string>{named(p) + " は通常のファイルではないため、読み込みません。"});
    EXPECT_EQ(keiro(), std::vector<std::string>{"01|栗毛"});
}

// A 300 MB code file of one line (the archive carrying it packs to a few
// hundred KB) is refused without being read into memory: the process's
// peak resident size grows by far less than the file. Measured in a
// process of its own, whose peak nothing else has raised.
TEST_F(CodeFileBounds, AHugeOneLineFileIsRefusedWithoutBeingRead) {
    if (!testsupport::in_fresh_process()) return;
    const auto p = dir / "keiro.txt";
    {
        std::ofstream(p, std::ios::binary) << "02";
    }
    ASSERT_EQ(truncate(p.c_str(), 300L << 20), 0);  // the rest reads as zeros, no line end
    rusage before{}, after{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    EXPECT_EQ(register_keiro(p), -1);
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grown_kib, 32L << 10) << "the peak grew by " << grown_kib << " KiB";
    EXPECT_EQ(progress_lines(), std::vector<std::string>{named(p) + " は大きすぎるため（4MBまで）、読み込みません。"});
    EXPECT_EQ(keiro(), std::vector<std::string>{"01|栗毛"});
}

}  // namespace
