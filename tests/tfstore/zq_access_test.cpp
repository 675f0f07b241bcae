// Access meanings of the system's SQL texts on the real driver: functions of
// the extension over CP932 text, and operators rewritten by the dialect.
#include "zq_fixture.h"

class AccessSql : public ZqDb {
protected:
    void SetUp() override {
        ZqDb::SetUp();
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        exec({"create table T (ID INTEGER, S TEXT(20), KAI TEXT(2), KAISAI TEXT(2), N INTEGER)",
              "insert into T values (1, 'アイウ表示x', '01', '05', 7)",
              "insert into T values (2, 'A_B', '12', '31', NULL)",
              "insert into T values (3, 'AxB', NULL, '01', 3)",
              "create table P (ID INTEGER, NAME TEXT(10))", "insert into P values (1, 'p1')",
              "insert into P values (9, 'p9')",
              "create table Q (ID INTEGER, PID INTEGER)", "insert into Q values (1, 1)",
              "insert into Q values (2, 9)", "insert into Q values (3, 5)"});
    }
    // The one value of a one-row, one-column query ("<none>" without row).
    std::string value(const std::string& sql) {
        auto r = rows(sql.c_str());
        EXPECT_EQ(ZQB_GetLastError(), 0) << sql;
        if (r.empty()) return "<none>";
        EXPECT_EQ(r.size(), 1u) << sql;
        return r[0];
    }
};

TEST_F(AccessSql, FunctionsAndOperatorsKeepTheirAccessMeaning) {
    struct Case {
        const char* expr;
        const char* result;
    } cases[] = {
        // characters, not bytes, of CP932 text
        {"Mid(S,2,3) from T where ID=1", "イウ表"},
        {"Mid(S,5) from T where ID=1", "示x"},
        {"Len(S) from T where ID=1", "6"},
        {"Left(S,1) & Right(S,2) from T where ID=1", "ア示x"},
        {"InStr(S,'表') from T where ID=1", "4"},
        // banker's rounding, texts read as numbers
        {"CLng(2.5) from T where ID=1", "2"},
        {"CLng(3.5) from T where ID=1", "4"},
        {"CLng(-2.5) from T where ID=1", "-2"},
        {"CLng('0012') from T where ID=1", "12"},
        {"CLng(Mid('x0012',2,4))*10 from T where ID=1", "120"},
        {"CInt(1.5) + CInt(0.5) from T where ID=1", "2"},
        {"Val('12abc') + Val(' 3 4') from T where ID=1", "46"},
        {"Int(-2.5) & '/' & Fix(-2.5) from T where ID=1", "-3/-2"},
        {"7/2 from T where ID=1", "3.5"},
        {"7 \\ 2 & '/' & (7 Mod 4) from T where ID=1", "3/3"},
        // + joins two texts, adds numbers; & joins anything, Null as empty
        {"KAI + KAISAI from T where ID=1", "0105"},
        {"N + 1 from T where ID=1", "8"},
        {"KAI & N & KAISAI from T where ID=3", "301"},
        {"Nz(KAI,'-') from T where ID=3", "-"},
        // a text compared with a number compares as a number
        {"ID from T where KAI + KAISAI = 105", "1"},
        {"ID from T where KAI + KAISAI >= 1231", "2"},
        {"ID from T where Mid(S,1,1) & KAI = 'A12'", "2"},
        {"count(*) from T where KAI = 1", "1"},
        // like over CP932: ア is 83 41, its trail byte is no A
        {"count(*) from T where S like 'A%'", "2"},
        {"count(*) from T where S like '%A%'", "2"},
        {"count(*) from T where S like 'ア%'", "1"},
        {"count(*) from T where S like '_イ%'", "1"},
        {"count(*) from T where S like '%表_x'", "1"},
        {"count(*) from T where S like 'a!_b' escape '!'", "1"},
        {"count(*) from T where S like 'a_b'", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(std::string("select ") + c.expr), c.result) << c.expr;
}

TEST_F(AccessSql, RightAndParenthesisedJoinsKeepUnmatchedRows) {
    auto r = rows("select Q.ID, P.NAME from (P RIGHT JOIN Q ON P.ID = Q.PID) order by Q.ID");
    EXPECT_EQ(r, (std::vector<std::string>{"1|p1", "2|p9", "3|"}));
    r = rows("select T.ID, Q.ID from (T RIGHT JOIN (P RIGHT JOIN Q ON P.ID = Q.PID) ON T.ID = "
             "Q.ID) LEFT JOIN P AS P2 ON P2.ID = T.ID where T.ID is not null order by T.ID");
    EXPECT_EQ(r, (std::vector<std::string>{"1|1", "2|2", "3|3"}));
}

TEST_F(AccessSql, AccessColumnTypesKeepDigitTextsAsTexts) {
    exec({"create table M (A MEMO, B LONG)", "insert into M values ('0012', '0012')"});
    EXPECT_EQ(value("select A & '/' & B from M"), "0012/12");
}
