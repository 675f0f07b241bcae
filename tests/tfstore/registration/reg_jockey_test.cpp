// Jockey and stable masters, and the common road seen through them: the
// MKDATE rule across files, bad and partial records, failed writes.
#include "reg_fixture.h"

namespace {

recwriter::Record jockey(const char* code, std::u8string_view name, int mkdate) {
    recwriter::Record r("jockey");
    r.set("BKISYCD", code).set("KISYU", name).set("MKDATE", mkdate);
    return r;
}

// Runs raw SQLite text (no dialect) on the current connection.
void raw(const char* sql) {
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st);
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    SQLCHAR state[8] = {}, msg[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // The message belongs to the statement handle, so it is read before the handle is freed. ODBC
    // returns SQL_NO_DATA for a delete that matches no row, which counts as success here.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof msg, &len);
    EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << msg;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    ZQB_commit(1);
}

}  // namespace

TEST_F(RegDb, JockeyRowTakesEveryFieldForm) {
    // KISYU loses only the blank at its end, while SKISYU and SKANA lose the full-width space
    // inside as well. An empty or blank stable name comes back as NULL.
    recwriter::Record r = jockey("01234", u8"森　誠 ", 20240105);
    r.set("BKISYU", u8"森誠").set("KANA", u8"モリ　マコト").set("SENEGAHI", 19760823)
        .set("BKKYUSCD", "12 ").set("KYUSYA", u8"").set("BKYUSYA", u8"  ")
        .set("RTOTAL", "00012000340005600078").set("HRTOTAL", "00003000000000000001")
        .set("SK10", "1 2 3").set("HONSHOU", 1234567);
    r.bytes(167, "garbage that is not read");
    ASSERT_EQ(reg(2, file("ks.dat", {r})), 0);
    auto row = query("select BKISYCD, KISYU, SKISYU, BKISYU, SKANA, SENEGAHI, BKKYUSCD, KYUSYA, BKYUSYA, "
                     "STOTAL, SK10, HONSHOU, MKDATE, RTOTAL from ZQJOCKEY");
    ASSERT_EQ(row.size(), 1u);
    // STOTAL adds the first five digits of RTOTAL and HRTOTAL: 12 + 3 = 15.
    std::vector<std::optional<std::string>> want = {
        "01234", "森　誠", "森誠", "森誠", "モリマコト", "19760823", "12   ", std::nullopt, std::nullopt,
        "15", "1 2 3       ", "1234567", "20240105", "00012000340005600078"};
    EXPECT_EQ(row[0], want);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(u(progress[0].text), u("騎手情報処理..追加(森　誠)"));
    EXPECT_EQ(progress[0].position, 1);
    EXPECT_EQ(progress[0].total, 1);
    EXPECT_EQ(progress[1].text.rfind("所要時間", 0), 0u) << u(progress[1].text);
    EXPECT_EQ(progress[1].position, 0);
}

TEST_F(RegDb, StableRowKeepsEmptyNamesAsTexts) {
    recwriter::Record r("stable");
    r.set("BKYUSCD", "00777").set("KYUSYA", u8"").set("BKYUSYA", u8"").set("MKDATE", 20240101)
        .set("RTOTAL", "00100").set("HRTOTAL", "00020").set("BSHAK", "999");
    ASSERT_EQ(reg(3, file("ky.dat", {r})), 0);
    auto row = query("select KYUSYA, BKYUSYA, SKYUSYA, STOTAL, BSHAK from ZQSTABLE where BKYUSCD='00777'");
    ASSERT_EQ(row.size(), 1u);
    // Empty names stay empty texts here, where the jockey table has NULL; STOTAL is 100 + 20.
    std::vector<std::optional<std::string>> want = {"", "", "", "120", "999         "};
    EXPECT_EQ(row[0], want);
    EXPECT_EQ(u(progress[0].text), u("厩舎情報処理..追加()"));
}

TEST_F(RegDb, MakeDateRuleAcrossTwoFiles) {
    static int asked;
    static int answer;
    const int base = 20240110;
    // cb: -1 none, else the answer given.
    for (int cb : {-1, 0, 1, 2, 3}) {
        for (int relation : {-1, 1, 0}) {  // older, newer, equal
            SCOPED_TRACE("answer " + std::to_string(cb) + " relation " + std::to_string(relation));
            raw("delete from ZQJOCKEY");
            // Answers 1 and 3 outlast a file, so the callback is set anew for each combination and
            // no earlier answer may carry over.
            ZQB_SetUpdateAnswer(nullptr);
            ASSERT_EQ(reg(2, file("base.dat", {jockey("00001", u8"甲", base), jockey("00002", u8"乙", base)})), 0);
            asked = 0;
            answer = cb;
            ZQB_SetUpdateAnswer(cb < 0 ? nullptr : +[](int) { ++asked; return answer; });
            std::vector<std::string> actions;
            for (int f = 1; f <= 2; ++f) {
                // Newer gives 20240111, then 20240112, so the second file also beats the row the
                // first one wrote. Equal stays at 20240110 in both.
                int d = base + relation * f;
                ASSERT_EQ(reg(2, file("f.dat", {jockey("00001", u8"丙", d), jockey("00002", u8"丁", d)})), 0);
                // Six two-byte characters and two dots come before the action, 14 bytes; 置換 and
                // SKIP both take four.
                for (int i = 0; i < 2; ++i) actions.push_back(progress[i].text.substr(14, 4));
            }
            bool replace = relation > 0 || (relation == 0 && (cb == 0 || cb == 1));
            std::string act = replace ? "置換" : "SKIP";
            EXPECT_EQ(actions, std::vector<std::string>(4, act));
            // Four equal records give only two questions under answers 0 and 2, one per file,
            // because such an answer holds to the end of its file. Answers 1 and 3 hold for the
            // later file too.
            int want_asked = relation != 0 || cb < 0 ? 0 : (cb == 0 || cb == 2) ? 2 : 1;
            EXPECT_EQ(asked, want_asked);
            EXPECT_EQ(*one("select KISYU from ZQJOCKEY where BKISYCD='00002'"), replace ? "丁" : "乙");
        }
    }
}

TEST_F(RegDb, BadLineEndInTheMiddleRollsBackTheWholeFile) {
    ASSERT_EQ(reg(2, file("base.dat", {jockey("00009", u8"旧", 20240101)})), 0);
    recwriter::Record bad = jockey("00002", u8"乙", 20240101);
    bad.bytes(1727, "\n\r");
    // Another code is set first, so a 1007 afterwards must come from this run.
    zqb_set_last_error(1010);
    EXPECT_EQ(reg(2, file("bad.dat", {jockey("00001", u8"甲", 20240101), bad, jockey("00003", u8"丙", 20240101),
                                      jockey("00009", u8"新", 20240202)})),
              -1);
    EXPECT_EQ(ZQB_GetLastError(), 1007);
    // 00001 was added before the bad record was met and is taken back; the newer 00009 after it is
    // never applied.
    EXPECT_EQ(count("ZQJOCKEY"), 1);
    EXPECT_EQ(*one("select KISYU from ZQJOCKEY"), "旧");
    // The record before it was reported, nothing after, no elapsed time.
    ASSERT_EQ(progress.size(), 1u);
}

TEST_F(RegDb, PartialLastRecordAndRepeatedKeyInOneFile) {
    // 甲 is added, 乙 is a day newer and replaces it, 丙 is older than the row now stored and is
    // skipped: each record is compared with what the file itself has written so far.
    std::string data = recwriter::join({jockey("00001", u8"甲", 20240101), jockey("00001", u8"乙", 20240102),
                                        jockey("00001", u8"丙", 20240101)});
    // The record cut at 1000 bytes is neither counted in the total nor an error.
    data += jockey("00002", u8"丁", 20240101).str().substr(0, 1000);
    ASSERT_EQ(reg(2, file("p.dat", data)), 0);
    EXPECT_EQ(count("ZQJOCKEY"), 1);
    EXPECT_EQ(*one("select KISYU from ZQJOCKEY"), "乙");
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[2].total, 3);
    EXPECT_EQ(u(progress[1].text), u("騎手情報処理..置換(乙)"));
    EXPECT_EQ(u(progress[2].text), u("騎手情報処理..SKIP(丙)"));
}

TEST_F(RegDb, FailedWritesReportTheirOwnCode) {
    raw("create trigger no_ins before insert on ZQJOCKEY when new.BKISYCD='66666' "
        "begin select raise(abort, 'refused'); end");
    raw("create trigger no_upd before update on ZQJOCKEY when new.KISYU='X' "
        "begin select raise(abort, 'refused'); end");
    ASSERT_EQ(reg(2, file("a.dat", {jockey("00001", u8"甲", 20240101)})), 0);
    struct {
        const char* code;
        const char8_t* name;
        int error;
    } cases[] = {{"66666", u8"甲", 1008}, {"00001", u8"X", 1009}};
    // 66666 is new, so its insert is refused with 1008. 00001 is stored with 20240101, so 20240301
    // gets past the make date rule and its update is refused with 1009.
    for (auto& c : cases) {
        zqb_set_last_error(1010);
        EXPECT_EQ(reg(2, file("b.dat", {jockey("00005", u8"乙", 20240101), jockey(c.code, c.name, 20240301)})), -1);
        EXPECT_EQ(ZQB_GetLastError(), c.error);
        // 00005 is inserted ahead of the refused record and goes with the file.
        EXPECT_EQ(count("ZQJOCKEY"), 1);
    }
}

TEST_F(RegDb, AutoCommitConnectionKeepsNothingOfAFailedFile) {
    ZQB_end();
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    recwriter::Record bad = jockey("00002", u8"乙", 20240101);
    bad.bytes(1727, "  ");
    // An insert committed on its own would leave 00001 behind and make the count 1.
    EXPECT_EQ(reg(2, file("bad.dat", {jockey("00001", u8"甲", 20240101), bad})), -1);
    EXPECT_EQ(count("ZQJOCKEY"), 0);
}
