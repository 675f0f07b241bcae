// The table catalogue and the translation of query commands.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schema.h"
#include "zq_catalog.h"
#include "zq_fixture.h"

namespace {

// Answers the statement ZQB_makesql builds, or "<refused>" when its result is negative. The result
// counts the closing NUL, which is why it must equal strlen plus one. The check is an EXPECT
// because a fatal assertion cannot stand in a function that returns a value.
std::string makesql(int no, const char* cmd) {
    char buf[10000];
    int n = ZQB_makesql(no, cmd, buf, sizeof buf);
    if (n < 0) return "<refused>";
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)) + 1);
    return buf;
}

// The clauses behind the fixed text.
std::string clauses(int no, const char* cmd) {
    // The number must have a select text, since a null pointer cannot become a std::string. When
    // the statement does not start with that text, the whole of it is returned, so a refusal or a
    // changed beginning shows up in the failure message instead of a cut-off remainder.
    std::string s = makesql(no, cmd);
    std::string fixed = zqb_select_text(no);
    if (s.compare(0, fixed.size(), fixed) != 0) return s;
    return s.substr(fixed.size());
}

}  // namespace

TEST(Catalogue, TranslatesConditionsOrderingAndFormsAsWritten) {
    // Each item of a command is a field, an optional "+" with form letters, "=" and the value;
    // items are joined by "&". Take "kbamei+R=ア&kbamei+C=表": the first accepted item gets WHERE,
    // the next AND, R puts the wildcard in front of the value and C on both sides. An item whose
    // field the numbered select does not know drops out, whether condition or ordering. The
    // expected texts are compared exactly, runs of blanks included.
    struct Case {
        int no;
        const char* cmd;
        const char* clauses;
    } cases[] = {
        {0, nullptr, ""},
        {0, "", ""},
        {0, "kbamei+F=サクラ", " WHERE KBAMEI Like 'サクラ%'"},
        {0, "kbamei+f=abc", " WHERE KBAMEI Like 'abc%'"},
        {0, "xxx=1&kbamei+F=A", " WHERE KBAMEI Like 'A%'"},
        {0, "kbamei+R=ア&kbamei+C=表", " WHERE KBAMEI Like '%ア'  AND KBAMEI Like '%表%'"},
        {4, "racecd=200801010101", " WHERE RACECD='200801010101' "},
        {4, "ne+I=2007", " WHERE NE= 2007 "},
        {4, "ne+I=2007&kbamei+bo=a", " WHERE NE= 2007 "},  // KBAMEI is no field of 4
        {0, "seinen+I=2000&kbamei+bo=a", " WHERE SEINEN= 2000  ORDER BY KBAMEI    "},
        {4, "ne+I=2007&negahi+bod=a", " WHERE NE= 2007  ORDER BY NEGAHI     DESC "},
        {4, "ne+I=2007&racecd+!=000000000000",
         " WHERE NE= 2007  AND  NOT (RACECD='000000000000'  )"},
        {4, "ne+I=2007&racecd+O=1", " WHERE NE= 2007  OR RACECD='1' "},
        {4, "ne+I=2007&racecd+O(=1&racecd+)=2", " WHERE NE= 2007  OR (RACECD='1'  AND RACECD='2' )"},
        {0, "kbamei=a(b')", " WHERE KBAMEI='a(b'')' "},  // parentheses of a value are text
        {4, "ne+<<I(=2007&ne+>I)=2000", " WHERE (NE <=  2007  AND NE >  2000 )"},
        {4, "kai+>>AK=0102", " WHERE KAI & KAISAI  >= '0102' "},
        {4, "racecd+MR=20080101", " WHERE  mid(RACECD,3,8) ='20080101' "},
        {8, "umacd+bo=a&racecd+bbd=a", " ORDER BY UMACD     , RACECD     DESC "},
        {6, "umacd=0000001", " WHERE ZQPHORSE.UMACD='0000001' "},
        {237, "racecd=1&mfcode=2", " WHERE ZQSEI2.RACECD='1'  AND MFCODE='2' "},
        {16, "basyocd=05&naiyo=x", " WHERE BASYOCD='05' "},
        {14, "racecd=1", ""},
        // Values reach SQL only as literals: quotes doubled, wildcards of the
        // prefix, suffix and contains forms made literal.
        {0, "kbamei=it's", " WHERE KBAMEI='it''s' "},
        {0, "kbamei+F=O' OR 1=1 --", " WHERE KBAMEI Like 'O'' OR 1=1 --%'"},
        {0, "kbamei+F=10%", " WHERE KBAMEI Like '10!%%' ESCAPE '!'"},
        {0, "kbamei+C=a_b!", " WHERE KBAMEI Like '%a!_b!!%' ESCAPE '!'"},
        {0, "kbamei+!F=10%", " WHERE  NOT (KBAMEI Like '10!%%' ESCAPE '!' )"},
        {0, "kbamei+W=ア_%", " WHERE KBAMEI Like 'ア_%' "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clauses(c.no, c.cmd), c.clauses) << c.no << " " << (c.cmd ? c.cmd : "null");
}

// The bound form: the same clauses with a marker for every quoted value;
// the values as typed (no quote doubled) with the wildcards the form adds
// and its escapes, in the order of their markers.
TEST(Catalogue, TheBoundFormPutsAMarkerForEveryQuotedValue) {
    struct Case {
        int no;
        const char* cmd;
        const char* clauses;
        std::vector<std::string> values;
    } cases[] = {
        {0, "kbamei+F=サクラ", " WHERE KBAMEI Like ? ", {"サクラ%"}},
        {0, "kbamei=it's", " WHERE KBAMEI=? ", {"it's"}},
        {0, "kbamei+F=O' OR 1=1 --", " WHERE KBAMEI Like ? ", {"O' OR 1=1 --%"}},
        {0, "kbamei+F=10%", " WHERE KBAMEI Like ? ESCAPE '!' ", {"10!%%"}},
        {0, "kbamei+C=a_b!", " WHERE KBAMEI Like ? ESCAPE '!' ", {"%a!_b!!%"}},
        {0, "kbamei+R=ア&kbamei+W=ア_%", " WHERE KBAMEI Like ?  AND KBAMEI Like ? ", {"%ア", "ア_%"}},
        {0, "kbamei=a(b')", " WHERE KBAMEI=? ", {"a(b')"}},
        {4, "ne+I=2007&racecd+O(=1&racecd+)=2", " WHERE NE= 2007  OR (RACECD=?  AND RACECD=? )", {"1", "2"}},
        {4, "kai+>>AK=0102&racecd+MR=20080101", " WHERE KAI & KAISAI  >= ?  AND  mid(RACECD,3,8) =? ",
         {"0102", "20080101"}},
        {4, "ne+I=2007&negahi+bod=a", " WHERE NE= 2007  ORDER BY NEGAHI     DESC ", {}},
    };
    for (const Case& c : cases) {
        std::string sql;
        std::vector<std::string> values;
        ASSERT_TRUE(zqb_makesql_bound(c.no, c.cmd, sql, values)) << c.cmd;
        const std::string fixed = zqb_select_text(c.no);
        // Must be fatal: substr below throws when the statement is shorter than the fixed text.
        ASSERT_EQ(sql.compare(0, fixed.size(), fixed), 0) << c.cmd;
        EXPECT_EQ(sql.substr(fixed.size()), c.clauses) << c.cmd;
        EXPECT_EQ(values, c.values) << c.cmd;
    }
    // Both outputs start filled, so finding them empty afterwards proves that the refused call
    // cleared them and left no half-built statement or values behind.
    std::string sql = "x";
    std::vector<std::string> values{"y"};
    EXPECT_FALSE(zqb_makesql_bound(0, "kbamei+(=a&seinen+I=2000", sql, values));
    EXPECT_TRUE(sql.empty() && values.empty());
    EXPECT_FALSE(zqb_makesql_bound(9, nullptr, sql, values));
}

TEST(Catalogue, RefusesCommandsThatCannotBeSoundSql) {
    // All of these run against select 0, where kbamei and seinen are known fields and xxx is not.
    // Parentheses have to balance in order and not just in number: "kbamei+)=a&seinen+I(=2000" has
    // one of each and is still refused.
    const char* refused[] = {
        "seinen+I=2000 OR 1=1",          // unquoted value that is no number
        "seinen+I=",                     //
        "kbamei+bo=a&seinen+I=2000",     // condition after ordering
        "kbamei+bo=a&kbamei+bg=a",       // grouping after ordering
        "kbamei+bb=a",                   // list continuation without a list
        "kbamei+O=a",                    // an OR item first: nothing to join
        "xxx=1&kbamei+O=a&seinen+I=2000",  // the first accepted one
        "kbamei+(=a&seinen+I=2000",      // a parenthesis never closed
        "kbamei+)=a",                    // closed without being opened
        "kbamei+)=a&seinen+I(=2000",     // closed before it is opened
        "kbamei=a&seinen+I!O=2000",      // the OR drops the NOT's opening
    };
    for (const char* cmd : refused) EXPECT_EQ(makesql(0, cmd), "<refused>") << cmd;
    std::string long_value = "kbamei=" + std::string(1000, 'a');
    EXPECT_EQ(makesql(0, long_value.c_str()), "<refused>");
    std::string many;
    // Each item is harmless alone, but 400 clauses of some 30 characters pass the 10000 bytes that
    // makesql offers. The answer must then be a refusal, not a statement cut short, which could
    // select other rows.
    for (int i = 0; i < 400; ++i) many += "kbamei=aaaaaaaaaaaaaaaaaa&";
    EXPECT_EQ(makesql(0, many.c_str()), "<refused>");
    // A null buffer of size 0 normally asks for the size needed, so the -1 here comes from the
    // numbers 9 and 11 themselves.
    EXPECT_EQ(ZQB_makesql(9, nullptr, nullptr, 0), -1);
    EXPECT_EQ(ZQB_makesql(11, nullptr, nullptr, 0), -1);
}

TEST(Catalogue, BufferThatCannotHoldTheTextGetsNothing) {
    // Asking with no buffer gives the size to allocate, closing NUL included.
    int need = ZQB_makesql(4, nullptr, nullptr, 0);
    ASSERT_EQ(need, static_cast<int>(std::strlen(zqb_select_text(4))) + 1);
    char buf[500];
    // Filled with x so that the NUL found in the first byte must have been written by the failing
    // call. A caller that ignores the -1 then holds an empty string, not part of a statement.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ZQB_makesql(4, nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], '\0');
    // Exactly the announced size has to be enough; a limit off by one would fail here.
    std::vector<char> exact(static_cast<size_t>(need));
    EXPECT_EQ(ZQB_makesql(4, nullptr, exact.data(), need), need);
}

// Ancestor k has its father at 2k+1 and its mother at 2k+2: ZQPED_1.FCODE leads to ZQPED_3, and
// ZQPED_6.MCODE to ZQPED_14. Each ZQPED join closes one of the opening parentheses, and the join
// to ZQHORSE comes last without one.
TEST(Catalogue, PedigreeJoinLinksFourteenAncestorsFatherFirst) {
    std::string s = zqb_select_text(6);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(s.rfind("SELECT ZQPHORSE.UMACD,ZQHORSE.KBAMEI,ZQPED_1.UMACD,ZQPED_1.KBAMEI,"
                      "ZQPED_1.EBAMEI,", 0), 0u);
    EXPECT_NE(s.find(" FROM ((((((((((((((ZQPHORSE INNER JOIN ZQPED AS ZQPED_1 ON "
                     "ZQPHORSE.FCODE = ZQPED_1.UMACD) INNER JOIN ZQPED AS ZQPED_2 ON "
                     "ZQPHORSE.MCODE = ZQPED_2.UMACD) INNER JOIN ZQPED AS ZQPED_3 ON "
                     "ZQPED_1.FCODE = ZQPED_3.UMACD)"),
              std::string::npos);
    EXPECT_NE(s.find("INNER JOIN ZQPED AS ZQPED_14 ON ZQPED_6.MCODE = ZQPED_14.UMACD) INNER "
                     "JOIN ZQHORSE ON ZQPHORSE.UMACD = ZQHORSE.UMACD "),
              std::string::npos);
    // The count keeps everything from FROM on, so it joins the same tables as the select and
    // counts the same rows.
    std::string c = zqb_count_text(6);
    EXPECT_EQ(c, "SELECT COUNT(*)" + s.substr(s.find(" FROM ")));
    // A select may have no count text; callers have to test for null before using it.
    EXPECT_EQ(zqb_count_text(14), nullptr);
    EXPECT_EQ(zqb_count_text(238), nullptr);
    std::string t237 = zqb_select_text(237);
    EXPECT_NE(t237.find(",KUMI2,MAEURIF,HASOU,STIMER,STIMEO,TENKI,"), std::string::npos);
    EXPECT_NE(t237.find(",ZQSEI2.SYUBOCD FROM ZQSEI2 INNER JOIN ZQHORSEFM ON ZQSEI2.UMACD = "
                        "ZQHORSEFM.UMACD "),
              std::string::npos);
}

// Against a real database of the catalogue's tables.
class CatalogueDb : public ZqDb {
protected:
    // Replaces the SetUp of ZqDb. The hook answers OK to any message box, so none waits for a
    // user. The database is made before the start because a start on a missing file fails. A fatal
    // failure here keeps the test body from running.
    void SetUp() override {
        win::set_message_box_hook([](void*, std::string_view, std::string_view, unsigned) {
            return win::id_ok;
        });
        db = (dir.path / "zq3db.mdb").string();
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1) << ZQB_GetLastError();
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    }
};

TEST_F(CatalogueDb, EverySelectAndCountTextRunsOnNewCompleteDatabase) {
    int texts = 0;
    for (int no = 0; no < 300; ++no) {
        if (!zqb_select_text(no)) continue;
        ++texts;
        char sql[10000];
        ASSERT_GT(ZQB_makesql(no, nullptr, sql, sizeof sql), 0);
        auto r = rows(sql);
        // An empty result would not tell a failing statement from an empty table, so the last
        // error is checked too.
        EXPECT_EQ(ZQB_GetLastError(), 0) << no << ": " << sql;
        if (zqb_count_text(no)) {
            EXPECT_EQ(ZQB_reccnt(nullptr, no), static_cast<int>(r.size())) << no;
        }
    }
    // Keeps the loop from passing on too few texts. A select added or removed below number 300
    // changes this figure.
    EXPECT_EQ(texts, 68);
}

TEST_F(CatalogueDb, ValuesWithQuotesAndWildcardsFindOnlyTheirOwnRows) {
    exec({"insert into ZQHMLIST (UMACD, BAMEI) values ('0000001', 'it''s')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000002', 'its')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000003', '10%off')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000004', '100off')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000005', 'アイ')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000006', 'A_B')",
          "insert into ZQHMLIST (UMACD, BAMEI) values ('0000007', 'AxB')"});
    // The first field of a row is its UMACD, so the smallest row is the one with the lowest code.
    // For "bamei+!F=1&bamei+!R=B", rows 3 and 4 begin with 1 and rows 6 and 7 end in B, which
    // leaves 1, 2 and 5; with the descending order 5 comes first.
    struct Case {
        const char* cmd;
        int count;
        const char* first;
    } cases[] = {
        {"bamei=it's", 1, "0000001|it's"},
        {"bamei+F=10%", 1, "0000003|10%off"},
        {"bamei+F=10", 2, "0000003|10%off"},
        {"bamei+C=_", 1, "0000006|A_B"},
        {"bamei+W=A_B", 2, "0000006|A_B"},
        {"bamei+F=a", 2, "0000006|A_B"},  // a letter of either case, never ア's trail byte
        {"bamei+R=イ", 1, "0000005|アイ"},
        {"umacd+I=1", 1, "0000001|it's"},  // a text column compared with a number
        {"bamei+F=ア&umacd+bod=a", 1, "0000005|アイ"},
        {"bamei+!F=1&bamei+!R=B&umacd+bod=a", 3, "0000005|アイ"},
    };
    for (const Case& c : cases) {
        // The count and the select are built from the same command and must agree on the number of
        // rows.
        EXPECT_EQ(ZQB_reccnt(c.cmd, 239), c.count) << c.cmd;
        char sql[2000];
        ASSERT_GT(ZQB_makesql(239, c.cmd, sql, sizeof sql), 0) << c.cmd;
        auto r = rows(sql);
        ASSERT_EQ(static_cast<int>(r.size()), c.count) << sql;
        // Without ORDER BY, SQL promises no order of rows, so they are sorted before the first is
        // compared.
        std::sort(r.begin(), r.end());
        if (std::string(c.cmd).find("bod") != std::string::npos) {
            std::reverse(r.begin(), r.end());
        }
        EXPECT_EQ(r[0], c.first) << sql;
    }
}

TEST_F(CatalogueDb, PedigreeJoinFindsHorseWithAllFourteenAncestors) {
    exec({"insert into ZQHORSE (UMACD, KBAMEI) values ('0000001', 'サクラ')",
          "insert into ZQPHORSE (UMACD, FCODE, MCODE) values ('0000001', 'A01', 'A02')"});
    // Ancestor k has father 2k+1 and mother 2k+2 (as numbered by the join).
    for (int k = 1; k <= 14; ++k) {
        // Ancestor 6 gets the parents A13 and A14. From ancestor 7 on, the parents A15 to A30 have
        // no rows of their own, which the join does not need because it stops at the fourteenth.
        char sql[200];
        std::snprintf(sql, sizeof sql,
                      "insert into ZQPED (UMACD, KBAMEI, FCODE, MCODE) values ('A%02d', '祖%d', "
                      "'A%02d', 'A%02d')",
                      k, k, 2 * k + 1, 2 * k + 2);
        exec({sql});
    }
    char sql[10000];
    ASSERT_GT(ZQB_makesql(6, "umacd=0000001", sql, sizeof sql), 0);
    SQLHSTMT st = ZQB_sqldirect(sql);
    ASSERT_NE(st, nullptr);
    // Here the answer is the number of columns, not of rows: one horse matches, yet it is 52. Two
    // belong to the horse, seven each to ancestors 1 and 2, and 36 to the other twelve.
    EXPECT_EQ(ZQB_rowcount(st), 52);
    char buf[64];
    // Column 3 is ancestor 1's code, 17 ancestor 3's (after two of seven).
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ZQB_sqlgetdata(st, 3, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "A01");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ZQB_sqlgetdata(st, 17, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "A03");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ZQB_sqlgetdata(st, 51, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "祖14");
    // Needed for the next check: a NULL does not touch the buffer, so without clearing it the name
    // read before would still be there.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ZQB_sqlgetdata(st, 52, buf, sizeof buf), 1);  // last column of the only row
    EXPECT_STREQ(buf, "");                                   // a NULL leaves the buffer
    ZQB_freehstmt(st);
    EXPECT_EQ(ZQB_reccnt("umacd=0000001", 6), 1);
    // All joins are inner, so a single missing ancestor takes the horse out of the result
    // altogether.
    exec({"delete from ZQPED where UMACD='A14'"});
    EXPECT_EQ(ZQB_reccnt("umacd=0000001", 6), 0);
}

TEST_F(CatalogueDb, MidAndMeetingFormsCompareTheRightCharacters) {
    exec({"insert into ZQSEI1 (RACECD, NE, KAI, KAISAI) values ('052008010511', 2008, '01', '05')",
          "insert into ZQSEI1 (RACECD, NE, KAI, KAISAI) values ('062007122801', 2007, '05', '08')"});
    // Characters 3 to 10 of 052008010511 are 20080105. M7 matches 0080105, which is characters 4
    // to 10. The 2007 at characters 3 to 6 of the second row is not found by M6.
    EXPECT_EQ(ZQB_reccnt("racecd+MR=20080105", 4), 1);
    EXPECT_EQ(ZQB_reccnt("racecd+M6=2007", 4), 0);
    EXPECT_EQ(ZQB_reccnt("racecd+M7=0080105", 4), 1);
    // AK compares KAI and KAISAI joined: the rows give 0105 and 0508. Both are at least 0105, but
    // only the second is greater.
    EXPECT_EQ(ZQB_reccnt("kai+>>AK=0105", 4), 2);
    EXPECT_EQ(ZQB_reccnt("kai+>AK=0105", 4), 1);
    EXPECT_EQ(ZQB_reccnt("ne+I=2008", 4), 1);
    EXPECT_EQ(ZQB_reccnt("ne+<<I(=2008&ne+>I)=2007", 4), 1);
    EXPECT_EQ(ZQB_reccnt("ne+I=2008&racecd+O=062007122801", 4), 2);
}
