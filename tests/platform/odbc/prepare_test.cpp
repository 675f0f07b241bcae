// Statements prepared once and executed many times: the text that keeps the
// driver's compiled statement, and its meaning on a real database file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "odbc/odbc.h"
#include "win/path.h"

namespace {

// The tests compare whole strings, so this must match the text keep_compiled() puts in front, down
// to the trailing space. The WITH clause names a table that the statement behind it does not read,
// so the statement means the same with it.
const std::string kPrefix = "WITH \"odbc kept statement\" AS (SELECT 1) ";

// The keyword counts in upper, lower or mixed case, and the statement follows the prefix
// unchanged, with its closing ';' if it has one.
TEST(KeepCompiled, PrefixesOneWritingStatement) {
    EXPECT_EQ(odbc::keep_compiled("INSERT INTO T (A) VALUES (?)"), kPrefix + "INSERT INTO T (A) VALUES (?)");
    EXPECT_EQ(odbc::keep_compiled("Update T set A=? where B=?;"), kPrefix + "Update T set A=? where B=?;");
    EXPECT_EQ(odbc::keep_compiled("delete from T where A=?"), kPrefix + "delete from T where A=?");
    // A ';' inside a text ends nothing.
    EXPECT_EQ(odbc::keep_compiled("insert into T values ('a;b')"), kPrefix + "insert into T values ('a;b')");
}

// Each text must come back as it went in: a read, a definition, two statements, a comment after or
// before the statement, a statement with its own WITH (a second WITH in front would be a syntax
// error) and an empty text.
TEST(KeepCompiled, LeavesEverythingElseAlone) {
    for (const char* s : {"select A from T where B=?", "create table T (A TEXT)",
                          "insert into T values (1); insert into T values (2)",
                          "insert into T values (1) -- ;", "/* x */ insert into T values (1)",
                          "WITH C AS (SELECT 1) INSERT INTO T SELECT * FROM C", ""})
        EXPECT_EQ(odbc::keep_compiled(s), s) << s;
}

// One connection to a fresh database file, in manual commit, with a table T whose row 1000 is
// already committed. A rollback in a test therefore returns to that one row.
class Prepared : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "odbcprep.XXXXXX").string();
        // mkdtemp() writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        dir_ = mkdtemp(t.data());
        db_ = win::from_fs_path(dir_ / "t.db");
        ASSERT_TRUE(odbc::create_database(db_));
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        // ODBC wants the version set before a connection handle is allocated from the environment.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        ASSERT_TRUE(SQL_SUCCEEDED(odbc::connect_file(dbc_, db_)));
        connected_ = true;
        exec("create table T (A INTEGER PRIMARY KEY, B TEXT(10))");
        exec("insert into T values (1000, 'kept')");
        // Switched off after the table and row 1000 are written, so those two were committed on
        // their own and no rollback takes them away.
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
    // Runs even when an ASSERT ended SetUp early, hence the checks. The open transaction is rolled
    // back first because ODBC refuses to disconnect inside one, and the folder goes last, after
    // the file is closed.
    void TearDown() override {
        if (connected_) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
        }
        if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        std::filesystem::remove_all(dir_);
    }
    // A statement that reports SQL_NO_DATA fails here too, so use it for statements that change
    // something or define a table.
    void exec(const char* sql) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        EXPECT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, sql))) << sql;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    // Reads on the test's own connection, so it counts uncommitted rows too. -1 means the query
    // failed, as against 0 for an empty table.
    int count() {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        int n = -1;
        if (SQL_SUCCEEDED(odbc::exec_direct(st, "select count(*) from T")) && SQL_SUCCEEDED(SQLFetch(st)))
            SQLGetData(st, 1, SQL_C_SLONG, &n, 0, nullptr);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return n;
    }
    std::filesystem::path dir_;
    std::string db_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
};

// Inserts, lookups between them, NULLs, a failing row, rollback and commit
// keep their meaning when the driver keeps the compiled statement.
TEST_F(Prepared, RepeatedInsertsKeepTheirMeaning) {
    SQLHSTMT ins = nullptr, sel = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &ins);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &sel);
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(ins, "insert into T (A, B) values (?, ?)")));
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(sel, "select B, A from T where A=?")));
    // The driver reads and writes these variables by address at each execute and fetch, so they
    // must outlive the statements' use; the loop changes their values and binds nothing again.
    int a = 0, key = 0, got = 0;
    char b[16] = "", out[16] = "";
    SQLLEN a_ind = 0, b_ind = SQL_NTS, key_ind = 0, out_ind = 0, got_ind = 0;
    SQLBindParameter(ins, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind);
    SQLBindParameter(ins, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, b, 0, &b_ind);
    SQLBindParameter(sel, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &key_ind);
    SQLBindCol(sel, 1, SQL_C_CHAR, out, sizeof out, &out_ind);
    SQLBindCol(sel, 2, SQL_C_SLONG, &got, 0, &got_ind);
    for (int i = 0; i < 40; ++i) {
        // Key 5 went in at i = 5, so i = 20 breaks the primary key. The insert must fail alone:
        // the rows before it stay, and i = 21 runs on the same statement.
        a = i == 20 ? 5 : i;  // row 20 repeats a key
        std::snprintf(b, sizeof b, "v%d", i);
        b_ind = i % 7 == 0 ? SQL_NULL_DATA : SQL_NTS;
        SQLRETURN rc = SQLExecute(ins);
        if (i == 20) {
            EXPECT_EQ(rc, SQL_ERROR);
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << i;
        key = a;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(sel)));
        ASSERT_EQ(SQLFetch(sel), SQL_SUCCESS) << i;
        EXPECT_EQ(got, a);
        // A NULL is told by the indicator; the text buffer says nothing about it. Rows 0, 7, 14,
        // 21, 28 and 35 take this branch.
        if (i % 7 == 0) EXPECT_EQ(out_ind, SQL_NULL_DATA) << i;
        else EXPECT_STREQ(out, b);
        // Closes the cursor but keeps the prepared text and the bindings; with the cursor open the
        // next SQLExecute would fail.
        SQLFreeStmt(sel, SQL_CLOSE);
    }
    // Row 1000 plus 40 inserts less the failed one: 1 + 40 - 1 = 40.
    EXPECT_EQ(count(), 40);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)));
    EXPECT_EQ(count(), 1);
    // The statement outlives the rollback, and keys 0 to 2 are free again. The loop variable is
    // the bound parameter itself; b still holds "v39" from the last pass. With row 1000 that makes
    // 4 rows.
    for (a = 0; a < 3; ++a) ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(ins)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)));
    EXPECT_EQ(count(), 4);
    SQLFreeHandle(SQL_HANDLE_STMT, sel);
    SQLFreeHandle(SQL_HANDLE_STMT, ins);
}

TEST_F(Prepared, RepeatedUpdatesAndDeletes) {
    exec("insert into T values (1, 'a')");
    exec("insert into T values (2, 'b')");
    SQLHSTMT up = nullptr, del = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &up);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &del);
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(up, "update T set B=? where A=?;")));
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(del, "delete from T where A=?")));
    int a = 0;
    char b[16] = "new";
    SQLLEN a_ind = 0, b_ind = SQL_NTS;
    SQLBindParameter(up, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, b, 0, &b_ind);
    SQLBindParameter(up, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind);
    SQLBindParameter(del, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind);
    for (a = 1; a <= 3; ++a) {  // 3 matches no row
        SQLRETURN rc = SQLExecute(up);
        EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << a;
    }
    // The loop left a at 4, and the delete is bound to the same variable as the update.
    a = 2;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(del)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)));
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    // The inner ORDER BY sets the order in which the rows are joined: row 2 is gone, 1 has the new
    // text, 1000 is untouched.
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, "select group_concat(A || B, ',') from (select A, B from T order by A)")));
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    char all[64] = "";
    SQLGetData(st, 1, SQL_C_CHAR, all, sizeof all, nullptr);
    EXPECT_STREQ(all, "1new,1000kept");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, del);
    SQLFreeHandle(SQL_HANDLE_STMT, up);
}

// A kept statement's SQLRowCount answers 0 whatever it wrote; the change
// count reads what the last write of its own connection changed.
TEST_F(Prepared, ChangeCountGivesWhatAKeptWriteChanged) {
    exec("insert into T values (1, 'a')");
    exec("insert into T values (2, 'b')");
    exec("insert into T values (3, 'c')");
    odbc::ChangeCount changes(dbc_);
    ASSERT_TRUE(changes.valid());
    SQLHSTMT up = nullptr, del = nullptr, sel = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &up);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &del);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &sel);
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(up, "update T set B='x' where A>=? AND A<=3")));
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(del, "delete from T where A=?")));
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::prepare(sel, "select count(*) from T where A>=?")));
    int a = 0;
    SQLLEN a_ind = 0;
    for (SQLHSTMT st : {up, del, sel})
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind);
    struct Case {
        SQLHSTMT st;
        int a, changed;
    } cases[] = {{up, 1, 3}, {up, 3, 1}, {up, 4, 0}, {del, 2, 1}, {del, 2, 0}, {up, 1, 2}};
    for (const Case& c : cases) {
        a = c.a;
        SQLRETURN rc = SQLExecute(c.st);
        ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA);
        // Starts at -1 so that the expected 0 must come from the driver.
        SQLLEN rows = -1;
        SQLRowCount(c.st, &rows);
        EXPECT_EQ(rows, 0) << "the driver's count of a kept statement";
        EXPECT_EQ(changes.last(), c.changed) << (c.st == up ? "update from " : "delete of ") << c.a;
    }
    // A read leaves the count of the last write.
    a = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(sel)));
    SQLFreeStmt(sel, SQL_CLOSE);
    EXPECT_EQ(changes.last(), 2);
    // Ends this connection's write transaction, whose lock would block the other connection's
    // delete and whose changes it could not yet see.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)));

    // Another connection's count is its own.
    SQLHDBC other = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &other);
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::connect_file(other, db_)));
    odbc::ChangeCount theirs(other);
    ASSERT_TRUE(theirs.valid());
    // 0 here, while the first connection's count stands at 2, shows that the two are separate.
    EXPECT_EQ(theirs.last(), 0);
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, other, &st);
    // Rows 1 and 3 are left besides 1000, so this deletes 2. The new connection is in autocommit,
    // ODBC's default, and needs no commit.
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, "delete from T where A<>1000")));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    EXPECT_EQ(theirs.last(), 2);
    EXPECT_EQ(changes.last(), 2);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
    for (SQLHSTMT h : {up, del, sel}) SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The handle goes only to a caller that names this program's SQLite, and
// only in a statement of its own (not from inside a view).
TEST_F(Prepared, TheConnectionHandleIsRefusedToOtherCallers) {
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    // A wrong argument, number or text, gives NULL and no error, so the statement itself succeeds.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select odbc_connection_handle(1), odbc_connection_handle('x')", SQL_NTS)));
    ASSERT_EQ(SQLFetch(st), SQL_SUCCESS);
    SQLLEN ind1 = 0, ind2 = 0;
    SQLBIGINT v = 0;
    SQLGetData(st, 1, SQL_C_SBIGINT, &v, 0, &ind1);
    SQLGetData(st, 2, SQL_C_SBIGINT, &v, 0, &ind2);
    EXPECT_EQ(ind1, SQL_NULL_DATA);
    EXPECT_EQ(ind2, SQL_NULL_DATA);
    SQLFreeStmt(st, SQL_CLOSE);
    // Creating the view is allowed; it is reading from it that must fail, even with an argument
    // other than the two refused above.
    exec("create view V as select odbc_connection_handle(0) as H");
    EXPECT_FALSE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select H from V", SQL_NTS)));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

}  // namespace
