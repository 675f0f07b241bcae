// The supplementary files read as lines: long texts, the make-date rule,
// short lines, and the register of downloaded files.
#include <cstdio>

#include "reg_fixture.h"
#include "tfbase.h"
#include "zq_zq3.h"

using namespace tfstore;

namespace {

recwriter::Record line(const char* layout, int race_no, long long mkdate) {
    recwriter::Record r(layout);
    r.set("place", "06").set("date", "20240114").set("kai", 1).set("nichi", 4).set("race", race_no);
    r.set("MKDATE", mkdate);
    return r;
}

}  // namespace

class Zq3Lines : public RegDb {
protected:
    // The second pass over a file of kinds 5, 12 and 13 on its own (the
    // first pass belongs to another family), reporting to this fixture.
    int second_pass(int kind, const std::string& path) {
        reg(23, file("none.dat", ""));  // installs the progress callback
        progress.clear();
        return find_kind(kind)->second(get_current_hdbc(), path.c_str(), kind);
    }

    // A whole text column, however long.
    std::string long_text(const std::string& sql) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st);
        std::string out;
        if (SQL_SUCCEEDED(odbc::exec_direct(st, sql)) && SQL_SUCCEEDED(SQLFetch(st))) {
            std::vector<char> buf(70000);
            SQLLEN ind = 0;
            if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind)) &&
                ind >= 0)
                out.assign(buf.data(), static_cast<size_t>(ind));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
};

TEST_F(Zq3Lines, TrifectaListIsStoredWholeByteForByte) {
    // Every byte value a CP932 text can hold in such a list, and no blank
    // end, so any cut or padding shows.
    std::string list(48960, ' ');
    for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<char>('0' + (i * 7 + i / 13) % 10);
    list.replace(100, 4, "\x95\x5C\x8E\xA6");  // a trail byte 0x5C inside
    recwriter::Record r = line("final_odds3", 11, 20240114);
    r.set("TOSU", 18).bytes(161, list);
    ASSERT_EQ(reg(26, file("k3.dat", {r})), 0) << ZQB_GetLastError();
    EXPECT_EQ(long_text("select TRIFECTA from ZQ3KODDS3 where RACECD='062024011411'"), list);
    auto head = query("select TOSU, MKDATE from ZQ3KODDS3");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0][0], "18");
    EXPECT_EQ(head[0][1], "20240114");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "確定オッズ3処理..追加(2024年１回福島４日11Ｒ)");
}

TEST_F(Zq3Lines, MakeDateDecidesBetweenAddReplaceAndSkip) {
    recwriter::Record first = line("odds2", 1, 20240110);
    first.bytes(1799, "EXACTA-1").bytes(3329, "TRIO-1");
    recwriter::Record newer = line("odds2", 1, 20240112);
    newer.bytes(1799, "EXACTA-2").bytes(3329, "TRIO-2");
    recwriter::Record older = line("odds2", 1, 20240111);
    older.bytes(1799, "EXACTA-3");
    ASSERT_EQ(reg(24, file("y2.dat", {first, newer, older})), 0);
    ASSERT_EQ(progress.size(), 4u);  // three lines and the elapsed time
    EXPECT_EQ(progress[0].text, "予想オッズ2処理..追加(2024年１回福島４日１Ｒ)");
    EXPECT_EQ(progress[1].text, "予想オッズ2処理..置換(2024年１回福島４日１Ｒ)");
    EXPECT_EQ(progress[2].text, "予想オッズ2処理..SKIP(2024年１回福島４日１Ｒ)");
    EXPECT_EQ(progress[2].total, 3);
    auto rows = query("select MKDATE, substr(EXACTA, 1, 8), substr(TRIO, 1, 6) from ZQ3YODDS2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "20240112");
    EXPECT_EQ(rows[0][1], "EXACTA-2");
    EXPECT_EQ(rows[0][2], "TRIO-2");

    // The final odds of the same layout keep the show and wide lists too.
    recwriter::Record fin = line("final_odds2", 1, 20240114);
    fin.bytes(161, "SHOW").bytes(269, "WIDE");
    ASSERT_EQ(reg(25, file("k2.dat", {fin})), 0);
    EXPECT_EQ(*one("select substr(SHOW, 1, 4) from ZQ3KODDS2"), "SHOW");
    EXPECT_EQ(*one("select substr(WIDE, 1, 4) from ZQ3KODDS2"), "WIDE");
}

TEST_F(Zq3Lines, AShortLineIsRefusedAndTheFileRolledBack) {
    recwriter::Record good = line("results3", 1, 20240114);
    good.set("SEISAI", u8"逃げ切り");
    recwriter::Record second = line("results3", 2, 20240114);
    // A line feed inside the record: the line ends after 600 bytes. Read
    // as a line, the rest of it must not be taken from the line before.
    std::string cut = second.str().substr(0, 598) + "\r\n" + second.str().substr(600);
    std::string data = good.str() + cut + line("results3", 3, 20240114).str();
    zqb_set_last_error(0);
    EXPECT_EQ(reg(23, file("s3.dat", data)), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
    EXPECT_EQ(count("ZQ3SEI3"), 0);

    // A trailing piece shorter than a record is not a record.
    ASSERT_EQ(reg(23, file("s3b.dat", good.str() + "0620")), 0);
    EXPECT_EQ(*one("select SEISAI from ZQ3SEI3"), "逃げ切り");
}

TEST_F(Zq3Lines, RaceCardAndCommentPassesKeyTheirRunners) {
    recwriter::Record a = line("racecard2_zq3", 7, 20240113);
    a.set("UMABAN", "03").set("UMACD", "2019101").set("kbamei", "Runner A").set("KYUYO", u8"放牧明け");
    recwriter::Record b = line("racecard2_zq3", 7, 20240113);
    b.set("UMABAN", "04").set("UMACD", "2019102").set("kbamei", "Runner B");
    std::string path = file("den2.dat", {a, b});
    ASSERT_EQ(second_pass(12, path), 1);
    auto rows = query("select UMABAN, UMACD, KYUYO, MKDATE from ZQ3DEN2 order by UMABAN");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "2019101");
    EXPECT_EQ(*rows[0][2], "放牧明け");
    EXPECT_EQ(rows[1][2], "");
    EXPECT_EQ(progress[1].text, "出馬表2追加処理..追加(2024年１回福島４日７Ｒ - Runner B)");

    // Comments: a runner without a comment is passed over unreported.
    progress.clear();
    recwriter::Record said = line("comments_zq3", 7, 20240113);
    said.set("UMACD", "2019101").set("DANWA", u8"状態は良い");
    recwriter::Record silent = line("comments_zq3", 7, 20240113);
    silent.set("UMACD", "2019102");
    ASSERT_EQ(second_pass(13, file("com.dat", {silent, said})), 1);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].position, 2);
    EXPECT_EQ(progress[0].text, "談話処理..追加(2024年１回福島４日７Ｒ)");
    EXPECT_EQ(*one("select DANWA from ZQ3DANWA where UMACD='2019101'"), "状態は良い");
    EXPECT_EQ(count("ZQ3DANWA"), 1);

    recwriter::Record card = line("racecard1_zq3", 7, 20240113);
    card.set("TANPYO", "ABCDEFGH").set("YOSOU2", "12");
    ASSERT_EQ(second_pass(5, file("den1.dat", {card})), 1);
    EXPECT_EQ(*one("select TANPYO from ZQ3DEN1 where RACECD='062024011407'"), "ABCDEFGH");
    EXPECT_EQ(*one("select YOSOU2 from ZQ3DEN1"), "12");
}

TEST_F(Zq3Lines, DownloadRegisterKeepsOneRowPerNameWithTheLatestDate) {
    // Stored with an old date first, as if registered days ago.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(),
                            "insert into ZQ3DLFILE (NAME, TYPECD, MKDATE) values ('O''Neil.lzh', 'X', '20000101')"),
              0);
    ZQB_commit(1);
    EXPECT_EQ(ZQB_IsDownloadedZq3("O'Neil.lzh", "20000102"), 0);
    ASSERT_EQ(ZQB_SetDownloadfileZq3("O'Neil.lzh", "ODDS"), 1);
    auto rows = query("select TYPECD, MKDATE from ZQ3DLFILE");
    ASSERT_EQ(rows.size(), 1u);
    char today[16];
    std::snprintf(today, sizeof today, "%d%02d%02d", get_year(), get_month(), get_day());
    EXPECT_EQ(rows[0][0], "ODDS");
    EXPECT_EQ(rows[0][1], today);

    int yesterday = jd2ut(ut2jd(std::atoi(today)) - 1), tomorrow = jd2ut(ut2jd(std::atoi(today)) + 1);
    EXPECT_EQ(ZQB_IsDownloadedZq3("O'Neil.lzh", std::to_string(yesterday).c_str()), 1);
    EXPECT_EQ(ZQB_IsDownloadedZq3("O'Neil.lzh", today), 1);
    EXPECT_EQ(ZQB_IsDownloadedZq3("O'Neil.lzh", std::to_string(tomorrow).c_str()), 0);
    EXPECT_EQ(ZQB_IsDownloadedZq3("other.lzh", "19000101"), 0);
}
