// Race cards 1 and 2 on a complete new database.
#include "reg_fixture.h"

using namespace tfstore;

namespace {

using Vals = std::vector<std::optional<std::string>>;

// The year field is cut from the date, so the two cannot disagree. Place, date and race number
// make up the stored race code: "04", "20080210" and "11" give 042008021011. The meeting and day
// numbers are not part of it.
recwriter::Record card1(const char* place, const char* date, const char* race, long long mkdate,
                        const char* kai = "01", const char* nichi = "03") {
    recwriter::Record r("racecard1");
    r.set("BASYOCD", place).set("year", std::string(date, 4)).set("KAI", kai).set("KAISAI", nichi);
    r.set("RACE", race).set("date", date).set("MKDATE", mkdate);
    return r;
}

// Meeting and date are fixed, so two cards differ in race only by the race number. The field names
// are not those of card1.
recwriter::Record card2(const char* race, const char* horse, long long mkdate, std::u8string_view name) {
    recwriter::Record r("racecard2");
    r.set("place", "04").set("year", "2008").set("kai", "01").set("nichi", "03").set("race", race);
    r.set("date", "20080210").set("UMACD", horse).set("KBAMEI", name).set("MKDATE", mkdate);
    return r;
}

class RegRaceCards : public RegDb {
protected:
    // An ASSERT needs a function returning void, and a failure leaves this helper, not the test
    // that called it.
    void exec(const std::string& sql) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql; }
    // This family's progress texts (the line pass over the same file
    // reports its own).
    static std::vector<std::string> texts(const char* word = "出馬") {
        std::vector<std::string> out;
        // A search with rfind from position 0 matches at the start of the text only. The second
        // test drops the line pass, whose texts begin with 出馬表 and so also match the default word.
        for (const Progress& p : progress)
            if (p.total > 0 && p.text.rfind(word, 0) == 0 && p.text.rfind("出馬表", 0) != 0)
                out.push_back(p.text);
        return out;
    }
};

}  // namespace

TEST_F(RegRaceCards, RaceCard1WritesEachFieldAndCountsNewRaces) {
    recwriter::Record r = card1("04", "20080210", "11", 20080208);
    // Empty fields are stored in more than one way: the empty TOKU15 becomes NULL, while the empty
    // JYOKEN1 keeps its width as five blanks.
    r.set("TOKU15", u8"").set("TOKU7", u8"共同通信杯").set("JYOKEN1", "").set("GRADE", "2").set("KYORI", 1800)
        .set("SHOKIN1", 38000).set("TOSU", 14).set("CRECFLG", "1");
    // An entry of a block goes to the column named by block and field together, so NEGAHI of CR is
    // read back as CRNEGAHI.
    r.set("CR", 0, "NEGAHI", 20051120).set("CR", 0, "TIME", "1446").set("CR", 0, "KISYU", u8"");
    r.set("KR", 0, "KBAMEI", u8"キロクホルダー").set("KR", 0, "BASYOCD", "04");
    r.set("RR", 0, "KINRYO", 56).set("RR", 0, "BASYOCD", "05");
    r.set("tanpyo", "XXXXXXXX");  // read by the third-generation lines only
    ASSERT_EQ(reg(5, file("den1.zq3", {r})), 0);
    auto rows = query("select RACECD, NE, GA, HI, KAI, KAISAI, TOKU15, TOKU7, JYOKEN1, GRADE, KYORI, SHOKIN1, "
                      "TOSU, CRECFLG, CRNEGAHI, CRTIME, CRKISYU, KRKBAMEI, KRBASYOCD, RRKINRYO, RRBASYOCD, "
                      "PACE, MKDATE from ZQDEN1");
    ASSERT_EQ(rows.size(), 1u);
    // The date is also split into numbers, so February is "2", while KAI and KAISAI stay texts
    // with their leading zero. PACE was not set and comes back as a blank.
    EXPECT_EQ(rows[0], (Vals{"042008021011", "2008", "2", "10", "01", "03", std::nullopt, "共同通信杯", "     ",
                            "2", "1800", "38000", "14", "1", "20051120", "1446", std::nullopt,
                            "キロクホルダー", "04", "56", "05", " ", "20080208"}));
    ASSERT_EQ(texts().size(), 1u);
    // One-digit numbers are shown full-width and without their zero, two-digit ones as plain
    // digits: "01" becomes １ and "11" stays.
    EXPECT_EQ(texts()[0], "出馬1情報処理..追加(2008年１回東京３日11Ｒ)");
    // The slot's key is place and date, and KAIHI1 joins meeting and day number, "01" and "03".
    // The race counts in DENRCNT1; the results' count beside it stays 0.
    EXPECT_EQ(query("select KCNT, RACEKCODE1, KAIHI1, SEIRCNT1, DENRCNT1 from ZQCALENDER")[0],
              (Vals{"1", "0420080210", "0103", "0", "1"}));
    // The card widens its own pair of years and leaves the results' pair at 0.
    EXPECT_EQ(query("select * from ZQYEAR")[0], (Vals{"0", "0", "2008", "2008"}));

    // Older is skipped, newer replaced; neither counts the race again, and a
    // second race of the meeting adds to the same slot.
    ASSERT_EQ(reg(5, file("den1b.zq3", {card1("04", "20080210", "11", 20080201),
                                          card1("04", "20080210", "11", 20080209),
                                          card1("04", "20080210", "12", 20080209)})),
              0);
    auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "出馬1情報処理..SKIP(2008年１回東京３日11Ｒ)");
    EXPECT_EQ(t[1], "出馬1情報処理..置換(2008年１回東京３日11Ｒ)");
    EXPECT_EQ(t[2], "出馬1情報処理..追加(2008年１回東京３日12Ｒ)");
    // A replacement writes the whole row: the newer card has no TOKU7, so the name stored before
    // is gone and not kept.
    EXPECT_EQ(one("select TOKU7 from ZQDEN1 where RACECD='042008021011'"), std::nullopt);
    // Of the four cards registered by now only two brought a new race, 11 and 12, so the count is
    // 2.
    EXPECT_EQ(query("select KCNT, DENRCNT1 from ZQCALENDER")[0], (Vals{"1", "2"}));
}

TEST_F(RegRaceCards, RaceCard1FailuresRollBackTheFile) {
    std::string data = card1("04", "20080210", "01", 1).str() + card1("04", "20080210", "02", 1).str();
    // A record is 848 bytes long, its CR LF included, so this overwrites the CR of the second
    // record. The first record stays good and is handled before the error is met.
    data[848 * 2 - 2] = ' ';
    EXPECT_EQ(reg(5, file("bad.zq3", data)), -1);
    EXPECT_EQ(ZQB_GetLastError(), 1007);
    // The first race, its calendar entry and its year must go back too: a file is registered whole
    // or not at all.
    EXPECT_EQ(count("ZQDEN1"), 0);
    EXPECT_EQ(count("ZQCALENDER"), 0);
    EXPECT_EQ(count("ZQYEAR"), 0);
}

TEST_F(RegRaceCards, RaceCard2WritesRunnersWithTrainingAndSire) {
    // The card carries no sire code; it is looked up here by the horse's code when the runner is
    // written. 2005002 gets no such row on purpose.
    exec("insert into ZQHORSEFM (UMACD, SYUBOCD, MKDATE) values ('2005001', 'S123456', 1)");
    recwriter::Record a = card2("11", "2005001", 20080208, u8"アルファ");
    a.set("WAKBAN", 3).set("UMABAN", 5).set("BANUSI", u8"").set("KINRYO", 56).set("RATING", " 9 ")
        .set("TKAF", " ").set("TKA", u8"");
    // Entries 0 to 2 of the training block go to the columns ending in 1 to 3, so TK3F of entry 1
    // is read back as TK3F2.
    a.set("training", 0, "TKNEGAHI", 20080206).set("training", 0, "TKZF", u8"軽快")
        .set("training", 1, "TK3F", "38.5 ").set("training", 1, "TKZF", u8"")
        .set("training", 2, "TKKFLG", "1");
    recwriter::Record b = card2("11", "2005002", 20080208, u8"");
    b.set("TKAF", "A");
    // The same horse in another race, and its first race again (older).
    recwriter::Record c = card2("12", "2005001", 20080208, u8"アルファ");
    recwriter::Record d = card2("11", "2005001", 20080101, u8"古い");
    ASSERT_EQ(reg(12, file("den2.zq3", {a, b, c, d})), 0);

    // In this order the rows are a, b and c. Record d has the race and horse of a, so it adds no
    // row.
    auto rows = query("select RACECD, UMACD, WAKBAN, UMABAN, KBAMEI, BANUSI, KINRYO, TKNEGAHI1, TKZF1, TK3F2, "
                      "TKZF2, TKKFLG3, TKZF3, TKAF, TKA, SYUBOCD, RATING, MKDATE from ZQDEN2 "
                      "order by RACECD, UMACD");
    ASSERT_EQ(rows.size(), 3u);
    // Blank texts differ by column: the owner field BANUSI is stored as an empty text, but TKZF2,
    // TKAF and TKA as NULL. TK3F2 is padded by one more blank, and RATING keeps its blanks on both
    // sides.
    EXPECT_EQ(rows[0], (Vals{"042008021011", "2005001", "3", "5", "アルファ", "", "56", "20080206", "軽快",
                            "38.5  ", std::nullopt, "1", std::nullopt, std::nullopt, std::nullopt, "S123456",
                            " 9 ", "20080208"}));
    EXPECT_EQ(rows[1][4], "");             // a blank horse name is an empty text
    EXPECT_EQ(rows[1][13], "A");
    EXPECT_EQ(rows[1][15], std::nullopt);  // no sire row for this horse
    EXPECT_EQ(rows[2][0], "042008021012");
    auto t = texts();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], "出馬2情報処理..追加(2008年１回東京３日11Ｒ - アルファ)");
    // With a blank name the text ends right after the dash, without the space that would come
    // before a name.
    EXPECT_EQ(t[1], "出馬2情報処理..追加(2008年１回東京３日11Ｒ -)");
    EXPECT_EQ(t[3], "出馬2情報処理..SKIP(2008年１回東京３日11Ｒ - 古い)");
    // Race cards of runners do not touch the calendar.
    EXPECT_EQ(count("ZQCALENDER"), 0);
}

TEST_F(RegRaceCards, RaceCard2KeepsASkippedRowWhole) {
    ASSERT_EQ(reg(12, file("a.zq3", {card2("11", "2005001", 20080208, u8"アルファ")})), 0);
    // The sire becomes known after the runner was stored. The stored row does not follow; it takes
    // the code when the runner is next written.
    exec("insert into ZQHORSEFM (UMACD, SYUBOCD, MKDATE) values ('2005001', 'S000009', 1)");
    ASSERT_EQ(reg(12, file("b.zq3", {card2("11", "2005001", 20080208, u8"ベータ")})), 0);  // equal: kept
    EXPECT_EQ(query("select KBAMEI, SYUBOCD from ZQDEN2")[0], (Vals{"アルファ", std::nullopt}));
    // One day newer is enough to replace the row, and the sire is looked up afresh, so name and
    // sire code change together.
    ASSERT_EQ(reg(12, file("c.zq3", {card2("11", "2005001", 20080209, u8"ベータ")})), 0);
    EXPECT_EQ(query("select KBAMEI, SYUBOCD from ZQDEN2")[0], (Vals{"ベータ", "S000009"}));
}
