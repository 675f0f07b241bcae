// Special registrations: each file replaces its table whole, in one
// transaction.
#include <algorithm>

#include "reg_fixture.h"

using namespace tfstore;

namespace {

recwriter::Record race(const char* layout, const char* place, const char* date, int kai, int nichi,
                       int race_no) {
    recwriter::Record r(layout);
    r.set("place", place).set("date", date).set("kai", kai).set("nichi", nichi).set("race", race_no);
    return r;
}

recwriter::Record special1(const char* date, int race_no) {
    recwriter::Record r = race("special1", "04", date, 2, 3, race_no);
    r.set("TOKU15", u8"フェブラリーＳ").set("KYORI", 1600).set("SHOKIN1", 94000).set("MKDATE", 20080210);
    return r;
}

recwriter::Record special2(const char* umacd, int wakuma, const char* name) {
    recwriter::Record r = race("special2", "04", "20080216", 2, 3, 5);
    r.set("wakuma", wakuma).set("UMACD", umacd).set("KBAMEI", std::string_view(name));
    r.set("TKZF1", u8"良").set("MKDATE", 20080210);
    return r;
}

}  // namespace

TEST_F(RegDb, SpecialRegistrationsAreReplacedWholeByTheNextFile) {
    ASSERT_EQ(reg(14, file("tok1a.dat", {special1("20080216", 5), special1("20080216", 11)})), 0);
    EXPECT_EQ(count("ZQTOK1"), 2);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0].text, "特別登録１追加(2008年２回東京３日５Ｒ)");
    EXPECT_EQ(progress[1].text, "特別登録１追加(2008年２回東京３日11Ｒ)");
    EXPECT_EQ(progress[1].position, 2);
    EXPECT_EQ(progress[1].total, 2);

    auto row = query("select RACECD, NE, GA, HI, KAI, TOKU15, TOKU7, KYORI, SHOKIN1, MKDATE from ZQTOK1 "
                     "where RACECD='042008021605'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][1], "2008");
    EXPECT_EQ(row[0][2], "2");
    EXPECT_EQ(row[0][3], "16");
    EXPECT_EQ(row[0][4], "02");
    EXPECT_EQ(*row[0][5], "フェブラリーＳ");
    EXPECT_FALSE(row[0][6].has_value());  // a blank name is NULL
    EXPECT_EQ(row[0][7], "1600");
    EXPECT_EQ(row[0][8], "94000");
    EXPECT_EQ(row[0][9], "20080210");

    // The second file holds another race only: nothing of the first stays.
    ASSERT_EQ(reg(14, file("tok1b.dat", {special1("20080223", 9)})), 0);
    auto all = query("select RACECD from ZQTOK1");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0][0], "042008022309");

    // An empty file empties the table and reports only the elapsed time.
    ASSERT_EQ(reg(14, file("tok1c.dat", "")), 0);
    EXPECT_EQ(count("ZQTOK1"), 0);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].position, 0);
}

TEST_F(RegDb, AFailedSpecialFileLeavesTheRegisteredOneIntact) {
    ASSERT_EQ(reg(14, file("tok1.dat", {special1("20080216", 5), special1("20080216", 11)})), 0);
    ASSERT_EQ(reg(15, file("tok2.dat", {special2("A000001", 112, "Horse A")})), 0);

    struct Case {
        const char* what;
        int kind;
        std::string data;  // empty: no file at all
        int code;
    } cases[] = {
        {"two records of one race", 14,
         recwriter::join({special1("20080301", 1), special1("20080301", 1)}), ZQB_ERR_INSERT},
        {"two horses with one number", 15,
         recwriter::join({special2("B000001", 101, "B"), special2("B000002", 101, "C")}), ZQB_ERR_INSERT},
        {"no file", 14, "", ZQB_ERR_OPEN_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.data.empty() ? (dir.path / "missing.dat").string() : file("bad.dat", c.data);
        EXPECT_EQ(reg(c.kind, path), -1);
        EXPECT_EQ(ZQB_GetLastError(), c.code);
        EXPECT_EQ(count("ZQTOK1"), 2);
        EXPECT_EQ(*one("select UMACD from ZQTOK2"), "A000001");
    }

    // Without the horse master the sire cannot be looked up: the file fails
    // as a whole instead of storing rows with a made-up sire.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "drop table ZQHORSE"), 0);
    ZQB_commit(1);
    EXPECT_EQ(reg(15, file("tok2b.dat", {special2("C000001", 101, "C")})), -1);
    EXPECT_EQ(*one("select UMACD from ZQTOK2"), "A000001");
}

TEST_F(RegDb, NominatedHorsesTakeNumbersSireAndTexts) {
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(),
                            "insert into ZQHORSE (UMACD, SYUBOCD) values ('A000001', 'S000009')"),
              0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into ZQHORSE (UMACD, SYUBOCD) values ('A000002', '')"), 0);
    ZQB_commit(1);
    recwriter::Record first = special2("A000001", 112, "Horse A");
    first.set("TKAF", "A");
    ASSERT_EQ(reg(15, file("tok2.dat", {first, special2("A000002", 203, "Horse B"),
                                        special2("A000003", 304, "Horse C")})),
              0);
    auto rows = query("select UMACD, WAKBAN, UMABAN, SYUBOCD, BANUSI, TKAF, TKZF1, TKZF2, KBAMEI from ZQTOK2 "
                      "order by UMACD");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "1");
    EXPECT_EQ(rows[0][2], "12");
    EXPECT_EQ(rows[0][3], "S000009");
    EXPECT_FALSE(rows[1][3].has_value());  // known horse, no sire code
    EXPECT_FALSE(rows[2][3].has_value());  // horse not in the master
    EXPECT_EQ(rows[0][4], "");             // a blank owner is an empty text, not NULL
    EXPECT_EQ(rows[0][5], "A");
    EXPECT_FALSE(rows[1][5].has_value());
    EXPECT_EQ(*rows[0][6], "良");
    EXPECT_FALSE(rows[0][7].has_value());
    EXPECT_EQ(rows[0][8], "Horse A");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].text, "特別登録２追加(2008年２回東京３日５Ｒ - Horse A)");
}

// An older archive registered after a newer one: its file replaces the
// newer special registrations whole, as every file does, and the run says
// so with both make dates; a newer or equally old file says nothing.
TEST_F(RegDb, AnOlderSpecialFileAfterANewerOneSaysItReplacedThem) {
    auto dated = [](recwriter::Record r, int mkdate) {
        r.set("MKDATE", mkdate);
        return r;
    };
    struct Case {
        int kind;
        const char* table;
        recwriter::Record newer, older;
        const char* line;
    };
    const Case cases[] = {
        {14, "ZQTOK1", dated(special1("20080223", 11), 20080217), dated(special1("20080216", 11), 20080210),
         "特別登録１を、登録済みのもの（作成日20080217）より古いファイル（作成日20080210）の内容で置き換えました。"
         "新しい特別登録１に戻すには、そのアーカイブを登録し直してください。"},
        {15, "ZQTOK2", dated(special2("A000001", 112, "Horse A"), 20080217),
         dated(special2("A000002", 203, "Horse B"), 20080210),
         "特別登録２を、登録済みのもの（作成日20080217）より古いファイル（作成日20080210）の内容で置き換えました。"
         "新しい特別登録２に戻すには、そのアーカイブを登録し直してください。"},
    };
    auto said = [&](const char* line) {
        return std::count_if(progress.begin(), progress.end(), [&](const auto& p) {
            return p.text == line && p.position == 0 && p.total == 0;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(reg(c.kind, file("newer.dat", {c.newer})), 0);
        EXPECT_EQ(said(c.line), 0);
        ASSERT_EQ(reg(c.kind, file("older.dat", {c.older})), 0);
        EXPECT_EQ(said(c.line), 1);
        // The file's rows, as the registration of a file always leaves them.
        EXPECT_EQ(*one(std::string("select MKDATE from ") + c.table), "20080210");
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().text.rfind("所要時間", 0), 0u) << "the line comes before the elapsed time";
        // The same file again, or a newer one: nothing to say.
        ASSERT_EQ(reg(c.kind, file("older.dat", {c.older})), 0);
        EXPECT_EQ(said(c.line), 0);
        ASSERT_EQ(reg(c.kind, file("newer.dat", {c.newer})), 0);
        EXPECT_EQ(said(c.line), 0);
    }
}
