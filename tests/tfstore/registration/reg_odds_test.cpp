// Comments and odds on a complete new database.
#include "reg_fixture.h"

using namespace tfstore;

namespace {

using Vals = std::vector<std::optional<std::string>>;

// The callback is passed as a plain function pointer, so it counts in a global, which reg_cb
// resets for each file.
int records_seen = 0;
void on_record(const char* date, const char*, const char*, const char*, const char* race) {
    // The fields are read by length, with no terminator assumed. Only race 11 of 20080210 passes,
    // so files with other races go through reg instead of reg_cb.
    EXPECT_EQ(std::string(date, 8) + std::string(race, 2), "2008021011");
    ++records_seen;
}

recwriter::Record comment(const char* horse, long long mkdate, std::u8string_view first,
                          std::u8string_view second, std::u8string_view name = u8"アルファ") {
    recwriter::Record r("comments");
    r.set("place", "04").set("year", "2008").set("kai", "01").set("nichi", "03").set("race", "11");
    r.set("date", "20080210").set("UMACD", horse).set("name", name).set("MKDATE", mkdate);
    r.set("KKCOM", first).set("JCOM", second).set("danwa", u8"談話");
    return r;
}

// Odds of a race of n runners: win odds of each horse, the quinella odds of
// horse 1 with each other and of the last pair.
recwriter::Record odds(const char* race, int n, long long mkdate) {
    recwriter::Record r("odds");
    r.set("place", "04").set("year", "2008").set("kai", "01").set("nichi", "03").set("race", race);
    r.set("date", "20080210").set("JPNFLG", "1").set("YMFLG", "1").set("MTIME", "1530").set("TOSU", n);
    r.set("MKDATE", mkdate);
    std::string tan, uma01;
    // Each win cell is 5 bytes (101 and two blanks), each quinella cell 7 (1002 and three blanks),
    // so 18 runners fill the 90 bytes of TAN and their 17 pairs the 119 of UMA01.
    for (int h = 1; h <= n; ++h) tan += std::to_string(100 + h) + "  ";
    for (int h = 2; h <= n; ++h) uma01 += std::to_string(1000 + h) + "   ";
    r.set("TAN", tan).set("UMA01", uma01);
    if (n >= 2) {
        char pair[12];
        // The last pair is the first cell of block n - 1: pair 7-8 opens UMA07 when n is 8, and
        // with 18 runners it is the only cell of UMA17.
        std::snprintf(pair, sizeof pair, "%02d", n - 1);
        r.set(std::string("UMA") + pair, "12345  ");
    }
    return r;
}

class RegOdds : public RegDb {
protected:
    int reg_cb(int kind, const std::string& path) {
        progress.clear();
        records_seen = 0;
        return ZQB_register(kind, path.c_str(), &on_progress, &on_record);
    }
    static std::vector<std::string> texts(const char* word) {
        std::vector<std::string> out;
        for (const Progress& p : progress)
            if (p.total > 0 && p.text.rfind(word, 0) == 0) out.push_back(p.text);
        return out;
    }
};

}  // namespace

TEST_F(RegOdds, CommentsWriteEachTextOnItsOwnAndReportTheRecordsOutcome) {
    std::string long_text;  // 960 bytes of CP932 without a space
    for (int i = 0; i < 480; ++i) long_text += "\x82\xA0";
    // One record of each kind: only the second comment, neither, only the first. A blank comment
    // writes no row, so each table ends with one.
    recwriter::Record a = comment("2005001", 20080208, u8"", u8"  二つ目　");
    recwriter::Record b = comment("2005002", 20080208, u8"", u8"", u8"ベータ");
    recwriter::Record c = comment("2005003", 20080208, u8"", u8"");
    c.bytes(91, long_text);
    std::string data = a.str() + b.str() + c.str();
    data[3 * 3010 - 1] = 'X';  // the line end is not checked
    ASSERT_EQ(reg_cb(13, file("com.zq3", data)), 0);
    EXPECT_EQ(records_seen, 3);
    EXPECT_EQ(query("select RACECD, UMACD, JCOM, MKDATE from ZQJCOM"),
              (std::vector<Vals>{{"042008021011", "2005001", "  二つ目　", "20080208"}}));
    EXPECT_EQ(query("select UMACD, KKCOM from ZQKKCOM"), (std::vector<Vals>{{"2005003", long_text}}));
    auto t = texts("コメント");
    ASSERT_EQ(t.size(), 3u);
    // With a blank first comment the record reports what became of the second; with both blank it
    // is SKIP.
    EXPECT_EQ(t[0], "コメント情報処理中..追加(2008年１回東京３日11Ｒ - アルファ)");
    EXPECT_EQ(t[1], "コメント情報処理中..SKIP(2008年１回東京３日11Ｒ - ベータ)");
    EXPECT_EQ(t[2], "コメント情報処理中..追加(2008年１回東京３日11Ｒ - アルファ)");

    // Newer, first comment new and second blank: the stored second stays
    // with its stamp. The record reports its first comment's outcome.
    ASSERT_EQ(reg_cb(13, file("com2.zq3", {comment("2005001", 20080301, u8"一つ目", u8"")})), 0);
    EXPECT_EQ(query("select KKCOM, MKDATE from ZQKKCOM where UMACD='2005001'")[0], (Vals{"一つ目", "20080301"}));
    EXPECT_EQ(query("select JCOM, MKDATE from ZQJCOM where UMACD='2005001'")[0], (Vals{"  二つ目　", "20080208"}));
    EXPECT_EQ(texts("コメント")[0], "コメント情報処理中..追加(2008年１回東京３日11Ｒ - アルファ)");

    // In between: the first is replaced, the second kept (its stamp is newer).
    ASSERT_EQ(reg_cb(13, file("com3.zq3", {comment("2005001", 20080220, u8"旧一", u8"旧二")})), 0);
    // Each table goes by its own stamp: 20080220 is older than the 20080301 stored here, so the
    // first comment stays, but newer than the 20080208 in ZQJCOM, so the second is replaced. The
    // report is still SKIP, following the first comment.
    EXPECT_EQ(*one("select KKCOM from ZQKKCOM where UMACD='2005001'"), "一つ目");
    EXPECT_EQ(*one("select JCOM from ZQJCOM where UMACD='2005001'"), "旧二");
    EXPECT_EQ(texts("コメント")[0], "コメント情報処理中..SKIP(2008年１回東京３日11Ｒ - アルファ)");
}

TEST_F(RegOdds, CommentEqualStampsAreSettledForEachTable) {
    ASSERT_EQ(reg(13, file("a.zq3", {comment("2005001", 20080208, u8"一", u8"二")})), 0);
    static int asked;
    asked = 0;
    ZQB_SetUpdateAnswer([](int) {
        ++asked;
        return 1;  // replace, in every file (the line pass over the file included)
    });
    ASSERT_EQ(reg(13, file("b.zq3", {comment("2005001", 20080208, u8"新一", u8"新二")})), 0);
    // The record meets an equal stamp in both tables, yet one question settles the two.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(*one("select KKCOM from ZQKKCOM"), "新一");
    EXPECT_EQ(*one("select JCOM from ZQJCOM"), "新二");
}

TEST_F(RegOdds, OddsOfEightSixteenAndEighteenRunners) {
    for (int n : {8, 16, 18}) {
        SCOPED_TRACE(n);
        recwriter::Record r = odds("11", n, 20080210);
        std::string path = file("odds.zq3", {r});
        // The same record goes in as kind 7 to ZQYODDS and as kind 10 to ZQKODDS, and both rows
        // must be alike.
        ASSERT_EQ(reg_cb(7, path), 0);
        ASSERT_EQ(reg_cb(10, path), 0);
        EXPECT_EQ(records_seen, 1);
        EXPECT_EQ(texts("確定")[0], "確定オッズ情報処理..追加(2008年１回東京３日11Ｒ)");
        const std::string cols = "RACECD, YMFLG, MTIME, TOSU, TAN, WAKU, UMA01, UMA02, UMA16, UMA17, MKDATE, JPNFLG";
        auto y = query("select " + cols + " from ZQYODDS");
        ASSERT_EQ(y.size(), 1u);
        EXPECT_EQ(query("select " + cols + " from ZQKODDS"), y);
        const std::string& rec = r.str();
        // The blocks are compared with the record's own bytes. TAN starts at 161, the 180 blanks
        // of WAKU at 251 and UMA01 at 431; each next UMA block is one 7-byte cell shorter, down to
        // the single cell of UMA17 at 1495.
        EXPECT_EQ(y[0], (Vals{"042008021011", "1", "1530", std::to_string(n), rec.substr(161, 90),
                              std::string(180, ' '), rec.substr(431, 119), rec.substr(550, 112),
                              rec.substr(1481, 14), rec.substr(1495, 7), "20080210", "1"}));
        EXPECT_EQ(y[0][4]->substr(5 * (n - 1), 5), std::to_string(100 + n) + "  ");
        EXPECT_EQ(y[0][9] != std::string(7, ' '), n == 18);
        // The next pass has the same race and make date, so with the rows still there its report
        // would not be 追加.
        zqb_exec_once(get_current_hdbc(), "delete from ZQYODDS");
        zqb_exec_once(get_current_hdbc(), "delete from ZQKODDS");
    }
}

TEST_F(RegOdds, OddsFilesReadWholeRecordsAndFailAsAWhole) {
    std::string two = odds("01", 8, 20080209).str() + odds("02", 8, 20080209).str();
    ASSERT_EQ(reg(7, file("a.zq3", two + "tail")), 0);  // 3012 bytes: two races, the tail unread
    EXPECT_EQ(count("ZQYODDS"), 2);
    // Older kept, newer replaced.
    ASSERT_EQ(reg(7, file("b.zq3", {odds("01", 8, 20080201), odds("02", 12, 20080210)})), 0);
    auto t = texts("予想");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "予想オッズ情報処理..SKIP(2008年１回東京３日１Ｒ)");
    EXPECT_EQ(t[1], "予想オッズ情報処理..置換(2008年１回東京３日２Ｒ)");
    EXPECT_EQ(query("select TOSU from ZQYODDS order by RACECD"), (std::vector<Vals>{{"8"}, {"12"}}));
    // A record without its line end fails the file and leaves the table.
    std::string bad = odds("03", 8, 1).str() + odds("04", 8, 1).str();
    // This is the last byte of the second record, at 3007. Race 03 before it is whole, yet it is
    // not kept either. Unlike here, a comments file with its last byte overwritten still
    // registers.
    bad[1504 * 2 - 1] = ' ';
    EXPECT_EQ(reg(10, file("c.zq3", bad)), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1007);
    EXPECT_EQ(count("ZQKODDS"), 0);
}
