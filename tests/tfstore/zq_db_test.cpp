// The generic statement layer, against a real database.
#include <cstring>

#include "zq_db.h"
#include "zq_fixture.h"

// Every test starts with its own connection and an empty table T. Column and condition arrays are
// handed over without a count, so the tests declare them zeroed and one entry longer than they
// fill; the entry left zeroed marks the end.
class DbLayer : public ZqDb {
protected:
    void SetUp() override {
        ZqDb::SetUp();
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        exec({"create table T (NAME TEXT(32), N INTEGER, M MEMO)"});
    }
    // M is not listed, so it stays Null. The number is passed as text and converted by to_number;
    // a text that is no number makes the insert answer -1.
    int insert(const char* name, const char* n) {
        DbColumn v[3] = {};
        DbMakeSetData(&v[0], "NAME", nullptr, nullptr, 0, name);
        DbMakeSetData(&v[1], "N", "to_number", nullptr, 0, n);
        return DbInsertData(DbGetHdbc(), v, "T");
    }
};

// A leading '!' is moved out of the value into the comparison: "!abc" becomes '!' and "abc". A '%'
// in the text takes precedence, and the value then keeps its '!'. A null value gives an empty text
// and no comparison.
TEST(DbMake, ConditionPrefixesChooseTheComparison) {
    DbColumn c = {};
    DbMakeWhereData(&c, "A", nullptr, nullptr, 0, "!abc");
    EXPECT_EQ(c.comparison, '!');
    EXPECT_STREQ(c.value, "abc");
    EXPECT_STREQ(c.type, "VARCHAR2");
    EXPECT_EQ(c.length, 256);
    DbMakeWhereData(&c, "A", nullptr, nullptr, 0, "!a%");
    EXPECT_EQ(c.comparison, '%');
    EXPECT_STREQ(c.value, "!a%");
    DbMakeWhereData(&c, "A", nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(c.comparison, 0);
    EXPECT_STREQ(c.value, "");
    // The format yields ">=5". Only the first character becomes the comparison, so the '=' stays
    // at the front of the value.
    DbMakeWhereForm(&c, "A", "to_number", 0, ">=%d", 5);
    EXPECT_EQ(c.comparison, '>');
    EXPECT_STREQ(c.value, "=5");
    // A value to store is taken whole.
    DbMakeSetData(&c, "A", nullptr, nullptr, 0, "!abc");
    EXPECT_EQ(c.comparison, 0);
    EXPECT_STREQ(c.value, "!abc");
}

TEST_F(DbLayer, ValuesAreStoredAndFoundAsTheyAre) {
    const char* names[] = {"10%", "it's", "!bang", "表示", "a'; drop table T; --"};
    for (const char* n : names) ASSERT_EQ(insert(n, "1"), 0) << n;
    DbCommit(DbGetHdbc());
    for (const char* n : names) {
        DbColumn w[2] = {};
        // DbMakeWhereData would read "10%" as a pattern and take the '!' off "!bang", so the set
        // form serves as the condition here.
        DbMakeSetData(&w[0], "NAME", nullptr, nullptr, 0, n);  // equality, whole value
        EXPECT_EQ(DbGetCount(DbGetHdbc(), w, "T"), 1) << n;
    }
    EXPECT_EQ(DbGetCount(DbGetHdbc(), nullptr, "T"), 5);
    DbColumn like[2] = {};
    DbMakeWhereData(&like[0], "NAME", nullptr, nullptr, 0, "it%");
    EXPECT_EQ(DbGetCount(DbGetHdbc(), like, "T"), 1);
    EXPECT_EQ(insert("x", "not a number"), -1);
    // Still the five names: the refused insert left no row behind.
    EXPECT_EQ(DbGetCount(DbGetHdbc(), nullptr, "T"), 5);
}

TEST_F(DbLayer, SelectFirstReadsRowsWithNumberAndOrConditions) {
    for (int i = 1; i <= 6; ++i) ASSERT_EQ(insert(("n" + std::to_string(i)).c_str(), std::to_string(i).c_str()), 0);
    // NAME holds up to 32 characters, and the 33rd byte is for the terminator.
    char name[33], n[16];
    DbColumn cols[3] = {}, conds[3] = {};
    DbMakeSelectData(&cols[0], "NAME", nullptr, name, sizeof name);
    DbMakeSelectData(&cols[1], "N", nullptr, n, sizeof n);
    DbMakeWhereData(&conds[0], "N", "to_number", nullptr, 0, ">=5");  // val(N)>=5
    // The '|' joins this condition to the one before it with "or". Rows 5 and 6 meet the first, n1
    // meets the second, and ordering by N puts n1 in front.
    DbMakeWhereData(&conds[1], "NAME", nullptr, nullptr, 0, "|n1");
    SQLHSTMT st = DbSelectFirst(DbGetHdbc(), "T", cols, conds, "N");
    ASSERT_NE(st, nullptr);
    std::vector<std::string> got;
    while (DbSelect(st, cols) == SQL_SUCCESS) got.push_back(std::string(name) + "=" + n);
    EXPECT_EQ(got, (std::vector<std::string>{"n1=1", "n5=5", "n6=6"}));
    DbFreeStmt(st);
    // A raw condition only as a comparison with a number.
    DbColumn raw[2] = {};
    DbMakeWhereData(&raw[0], "N", nullptr, nullptr, 0, "#<3");
    st = DbSelectFirst(DbGetHdbc(), "T", cols, raw, nullptr);
    ASSERT_NE(st, nullptr);
    int rows = 0;
    while (DbSelect(st, cols) == SQL_SUCCESS) ++rows;
    EXPECT_EQ(rows, 2);
    DbFreeStmt(st);
    // Text after the number makes the select answer null instead of a statement, so nothing has to
    // be freed here.
    DbMakeWhereData(&raw[0], "N", nullptr, nullptr, 0, "#<3 or 1=1");
    EXPECT_EQ(DbSelectFirst(DbGetHdbc(), "T", cols, raw, nullptr), nullptr);
}

TEST_F(DbLayer, BoundSelectRunsAgainForEachLookupAndEndsWithEmptyBuffers) {
    ASSERT_EQ(insert("a", "1"), 0);
    ASSERT_EQ(insert("b", "2"), 0);
    char name[33], key[33];
    DbColumn cols[2] = {}, conds[2] = {};
    DbMakeSelectData(&cols[0], "NAME", nullptr, name, sizeof name);
    // The condition is bound to the buffer key, not to the "x" given here. Each pass below writes
    // another name into key and executes the same statement again.
    DbMakeWhereData(&conds[0], "NAME", nullptr, key, sizeof key, "x");
    SQLHSTMT st = DbSelectFirstB(DbGetHdbc(), "T", cols, conds, nullptr);
    ASSERT_NE(st, nullptr);
    for (const char* k : {"b", "a", "zz"}) {
        std::strcpy(key, k);
        ASSERT_TRUE(SQL_SUCCEEDED(DbExec(st)));
        int r = DbSelectB(st, cols);
        if (std::strcmp(k, "zz") == 0) {
            EXPECT_EQ(r, 100);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_STREQ(name, k);
            EXPECT_EQ(DbSelectB(st, cols), 100);
        }
        // In both branches the latest fetch found no further row, and that fetch is what empties
        // the buffer. A caller must therefore use name before it fetches again.
        EXPECT_EQ(name[0], '\0');
        // An open cursor would keep the statement from being executed again, so it is closed after
        // each lookup; the statement itself is freed once, after the loop.
        DbCloseStmt(st);
    }
    DbFreeStmt(st);
}

TEST_F(DbLayer, UpdateAndDeleteBindConditionsAndPreparedMemoCompletes) {
    ASSERT_EQ(insert("a", "1"), 0);
    ASSERT_EQ(insert("b%", "2"), 0);
    DbColumn set[2] = {}, where[2] = {};
    DbMakeSetData(&set[0], "NAME", nullptr, nullptr, 0, "it's 10%");
    DbMakeWhereData(&where[0], "N", "to_number", nullptr, 0, "2");
    EXPECT_EQ(DbUpdateData(DbGetHdbc(), set, where, "T"), 0);
    DbColumn check[2] = {};
    DbMakeSetData(&check[0], "NAME", nullptr, nullptr, 0, "it's 10%");
    EXPECT_EQ(DbGetCount(DbGetHdbc(), check, "T"), 1);

    // Memo values through the prepared insert.
    char memo[4000];
    DbColumn v[2] = {};
    // As with key in the lookup test, the statement reads memo when it is executed, so the buffer
    // can be filled after DbInsertInit.
    DbMakeSetData(&v[0], "M", "memo", memo, sizeof memo, "");
    SQLHSTMT st = DbInsertInit(DbGetHdbc(), v, "T");
    ASSERT_NE(st, nullptr);
    std::string big(3000, 'z');
    // 4 + 3000 characters and the terminator take 3005 of the 4000 bytes. The leading zeros would
    // be lost if the value passed through a number.
    std::strcpy(memo, ("0012" + big).c_str());
    EXPECT_TRUE(SQL_SUCCEEDED(DbExec(st)));
    DbFreeStmt(st);
    EXPECT_EQ(ZQB_reccnt_direct(("select count(*) from T where M='0012" + big + "'").c_str()), 1);

    // Null conditions mean the whole table: "a", the renamed row and the memo row go.
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), nullptr, "T"), 0);
    EXPECT_EQ(DbGetCount(DbGetHdbc(), nullptr, "T"), 0);
    EXPECT_NE(DbInsertData(DbGetHdbc(), v, "NOTABLE"), 0);
    EXPECT_STRNE(DbLastMessage(), "");
}

TEST_F(DbLayer, UpdateAndDeleteThatMatchNoRowAnswer100) {
    ASSERT_EQ(insert("a", "1"), 0);
    ASSERT_EQ(insert("b", "2"), 0);
    DbColumn set[2] = {}, none[2] = {}, one[2] = {};
    DbMakeSetData(&set[0], "NAME", nullptr, nullptr, 0, "c");
    DbMakeWhereData(&none[0], "N", "to_number", nullptr, 0, "9");
    DbMakeWhereData(&one[0], "N", "to_number", nullptr, 0, "1");
    EXPECT_EQ(DbUpdateData(DbGetHdbc(), set, none, "T"), SQL_NO_DATA);
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), none, "T"), SQL_NO_DATA);
    EXPECT_EQ(DbGetCount(DbGetHdbc(), nullptr, "T"), 2);
    // A match, also of a row the update left as it was, is success.
    EXPECT_EQ(DbUpdateData(DbGetHdbc(), set, one, "T"), 0);
    EXPECT_EQ(DbUpdateData(DbGetHdbc(), set, one, "T"), 0);
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), one, "T"), 0);
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), one, "T"), SQL_NO_DATA);
    // Only "b" is left by now, and deleting it without conditions is still a match.
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), nullptr, "T"), 0);
    EXPECT_EQ(DbDeleteData(DbGetHdbc(), nullptr, "T"), SQL_NO_DATA);  // an empty table
}
