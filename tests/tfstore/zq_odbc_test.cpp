// Connections, transactions and the last error.
#include <sqlite3.h>

#include <cstring>
#include <fstream>

#include "win/system.h"
#include "zq_fixture.h"
#include "zq_userdb.h"
#include "zq_yosou.h"

// The box tells the user in Japanese that the file is no sound database,
// naming it, under the program's name; the driver's English goes to the
// log.
TEST_F(ZqDb, StartOnFileThatIsNoDatabaseSaysSoInTheUsersWordsAndFails) {
    std::string bad = (dir.path / "bad.mdb").string();
    std::ofstream(bad) << "this is no database file at all, just some text padding it out";
    win::set_program_name("tfdesk");
    EXPECT_EQ(ZQB_start(bad.c_str()), 0);
    win::set_program_name({});
    EXPECT_EQ(ZQB_GetLastError(), 1002);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "tfdesk|データベース " + bad +
                            " が壊れているため、読み書きできません。\n"
                            "ﾃﾞｰﾀ登録(tffetch)のﾘｽﾄｱでバックアップから戻してください。");
    ZQB_end();
    // A later successful start keeps the old code.
    EXPECT_EQ(ZQB_start(db.c_str()), 1);
    EXPECT_EQ(ZQB_GetLastError(), 1002);
}

TEST_F(ZqDb, StartOnMissingFileFailsWithoutCreatingIt) {
    std::string missing = (dir.path / "none.mdb").string();
    EXPECT_EQ(ZQB_start_c(missing.c_str()), 0);
    EXPECT_EQ(ZQB_GetLastError(), 1002);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ZqDb, EndCommitsPendingWritesOfAutoCommitOffConnection) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), B INTEGER)"});
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into T values ('x', 1)"), 0);
    ZQB_end();
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T"), 1);
}

TEST_F(ZqDb, TransactCommitsOnlyWithFlagOne) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4))"});
    SQLHDBC h = get_current_hdbc();
    for (int flag : {0, 2, -1}) {
        ASSERT_EQ(zqb_exec_once(h, "insert into T values ('x')"), 0);
        EXPECT_EQ(zqb_transact(h, flag), SQL_SUCCESS);
        EXPECT_EQ(zqb_count_table(h, "T"), 0) << flag;
    }
    ASSERT_EQ(zqb_exec_once(h, "insert into T values ('x')"), 0);
    EXPECT_EQ(ZQB_commit(1), 0);
    EXPECT_EQ(zqb_count_table(h, "T"), 1);
}

TEST_F(ZqDb, AutoCommitConnectionCommitsEachStatementAtOnce) {
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    exec({"create table T (A TEXT(4))"});
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into T values ('x')"), 0);
    ZQB_commit(0);  // nothing left to roll back
    EXPECT_EQ(zqb_count_table(get_current_hdbc(), "T"), 1);
    EXPECT_EQ(zqb_set_commit_mode(get_current_hdbc(), 2), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into T values ('y')"), 0);
    ZQB_commit(0);
    EXPECT_EQ(zqb_count_table(get_current_hdbc(), "T"), 2);  // mode 2 changed nothing
}

TEST_F(ZqDb, CountsAnswerZeroWithoutRowAndMinusOneForBadSql) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), N INTEGER)", "insert into T values ('a', 5)",
          "insert into T values ('b', 7)"});
    SQLHDBC h = get_current_hdbc();
    EXPECT_EQ(zqb_count_where(h, "T", "A='b'"), 1);
    EXPECT_EQ(zqb_count_where(h, "T", "A='zz'"), 0);
    EXPECT_EQ(zqb_count_where(h, "NOPE", "A='b'"), -1);
    EXPECT_EQ(zqb_count_sql(h, "select N from T where A='zz'"), 0);
    EXPECT_EQ(zqb_count_sql(h, "select N from T where A='b'"), 7);
}

TEST_F(ZqDb, ExecuteFetchLeavesBuffersUntouchedWithoutRow) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), N INTEGER)", "insert into T values ('a', 5)"});
    SQLHSTMT st = nullptr;
    ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(), "select N from T where A=?"), 0);
    char key[8] = "zz";
    SQLLEN kind = 0, nind = 0;
    int n = 42;
    ASSERT_EQ(zqb_bind_param_text(st, 1, key, &kind), 0);
    ASSERT_EQ(zqb_bind_col_int(st, 1, &n, &nind), 0);
    EXPECT_EQ(zqb_execute_fetch(st, get_current_hdbc()), 0);
    EXPECT_EQ(n, 42);
    std::strcpy(key, "a");
    EXPECT_EQ(zqb_execute_fetch(st, get_current_hdbc()), 1);
    EXPECT_EQ(n, 5);
    zqb_free_stmt(&st);
    EXPECT_EQ(st, nullptr);
    zqb_free_stmt(nullptr);
}

TEST_F(ZqDb, FailedPrepareDropsStatementAndColumnKindRefusesReals) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), N INTEGER, R DOUBLE)", "insert into T values ('a', 5, 1.5)"});
    SQLHSTMT st = nullptr;
    EXPECT_EQ(zqb_prepare(&st, get_current_hdbc(), "select from where"), -1);
    EXPECT_EQ(st, nullptr);
    ASSERT_EQ(zqb_prepare_execute(get_current_hdbc(), &st, "select A, N, R from T"), 1);
    ASSERT_EQ(zqb_fetch(st), 1);
    EXPECT_EQ(zqb_column_kind(st, 1), 0);
    EXPECT_EQ(zqb_column_kind(st, 2), 1);
    EXPECT_EQ(zqb_column_kind(st, 3), -1);
    zqb_free_stmt(&st);
}

TEST_F(ZqDb, LongTextParameterIsStoredWhole) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (M MEMO)"});
    SQLHSTMT st = nullptr;
    ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(), "insert into T values (?)"), 0);
    std::string memo(3000, 'x');
    memo.replace(0, 4, "0012");
    std::vector<char> buf(memo.begin(), memo.end());
    buf.push_back('\0');
    SQLLEN ind = 0;
    ASSERT_EQ(zqb_bind_param_longtext(st, 1, buf.data(), static_cast<int>(buf.size()), &ind), 0);
    ASSERT_EQ(zqb_execute(st), 0);
    zqb_free_stmt(&st);
    ZQB_commit(1);
    auto r = rows("select M from T");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], memo.substr(0, 511));  // the reader's buffer holds 511 bytes
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T where M like '0012x%'"), 1);
}

// A select prepared again on the same connection is the one kept from
// before, closed, with no parameters or columns of its last use; when the
// connection ends the kept ones go with it.
// A select run on the driver's own SQLite connection reads what the
// connection sees (its own uncommitted writes too), is kept for the next
// call clean of its bindings, and goes with its connection: the file then
// closes whole, and the next connection compiles its own.
TEST_F(ZqDb, DirectSelectReadsTheConnectionsRowsAndGoesWithIt) {
    EXPECT_EQ(zqb_direct_select("select 1"), nullptr) << "no connection";
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), N INTEGER)", "insert into T values ('a', 1)", "insert into T values ('b', 2)"});
    const char* sql = "select N from T where A=?";
    auto read = [&](const char* key) -> long long {
        sqlite3_stmt* st = zqb_direct_select(sql);
        if (!st) return -100;
        long long n = -1;
        if (key) sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        zqb_direct_release(st);
        return n;
    };
    sqlite3_stmt* first = zqb_direct_select(sql);
    ASSERT_NE(first, nullptr);
    zqb_direct_release(first);
    EXPECT_EQ(read("b"), 2);
    sqlite3_stmt* again = zqb_direct_select(sql);
    EXPECT_EQ(again, first) << "kept, not compiled again";
    zqb_direct_release(again);
    EXPECT_EQ(read(nullptr), -1) << "the last call's binding is cleared";
    // An Access text compiles as the driver's road would run it.
    sqlite3_stmt* access = zqb_direct_select("select Mid(A, 1, 1) & 'x' from T where N = 2");
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(sqlite3_step(access), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(access, 0)), "bx");
    zqb_direct_release(access);
    EXPECT_EQ(zqb_direct_select("select nothing from nowhere"), nullptr);
    EXPECT_EQ(zqb_direct_select("delete from T"), nullptr) << "selects only";
    exec({"insert into T values ('c', 3)"});
    EXPECT_EQ(read("c"), 3);
    zqb_set_direct_reads(false);
    EXPECT_EQ(zqb_direct_select(sql), nullptr);
    zqb_set_direct_reads(true);
    // Lent when the connection ends: finalized with it, its release after
    // does nothing.
    sqlite3_stmt* lent = zqb_direct_select(sql);
    ASSERT_NE(lent, nullptr);
    ZQB_end();
    zqb_direct_release(lent);
    // Closed whole: the file can be taken exclusively.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    EXPECT_EQ(read("c"), 3);
    ZQB_end();
}

TEST_F(ZqDb, KeptSelectComesBackCleanAndGoesWithItsConnection) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4), N INTEGER)", "insert into T values ('a', 1)", "insert into T values ('b', 2)"});
    const char* sql = "select N from T where A=?";
    auto run = [&](SQLHSTMT* st, const char* key, char* out) {
        ASSERT_EQ(zqb_prepare(st, get_current_hdbc(), sql), 0);
        char value[8];
        std::strcpy(value, key);
        SQLLEN pind = 0, cind = 0;
        ASSERT_EQ(zqb_bind_param_text(*st, 1, value, &pind), 0);
        ASSERT_EQ(zqb_bind_col_text(*st, 1, out, 8, &cind), 0);
        ASSERT_EQ(zqb_execute(*st), 0);
        ASSERT_EQ(zqb_fetch(*st), 1);
    };
    char first[8] = {}, second[8] = {};
    SQLHSTMT st = nullptr;
    run(&st, "a", first);
    SQLHSTMT kept = st;
    zqb_free_stmt(&st);  // freed with its cursor open
    EXPECT_EQ(st, nullptr);
    run(&st, "b", second);
    EXPECT_EQ(st, kept);
    EXPECT_STREQ(second, "2");
    EXPECT_STREQ(first, "1") << "the first use's column buffer is no longer written";
    zqb_free_stmt(&st);
    // Without parameters the kept select does not run on the old ones.
    ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(), sql), 0);
    EXPECT_NE(zqb_execute(st), 0);
    zqb_free_stmt(&st);
    // Writes go on while selects are kept.
    exec({"insert into T values ('c', 3)"});
    ZQB_end();
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    char third[8] = {};
    run(&st, "c", third);
    EXPECT_STREQ(third, "3");
    zqb_free_stmt(&st);
}

TEST_F(ZqDb, EndReadAlsoEndsThePredictionAndUserDatabasesReads) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    const std::string hs = (dir.path / "khsdb3.mdb").string(), user = (dir.path / "zqb_u.mdb").string();
    ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 0) << "no file yet";
    ASSERT_TRUE(odbc::create_database(hs));
    ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    // Each of the two gets a table of one row, read once on its connection.
    auto count = [](void (*change)(int)) {
        change(1);
        int n = ZQB_reccnt_direct("select count(*) from T");
        change(0);
        return n;
    };
    for (void (*change)(int) : {ZQB_ChangeDB, ZQB_ChangeUserDB}) {
        change(1);
        exec({"create table T (A TEXT(4))", "insert into T values ('a')"});
        change(0);
        EXPECT_EQ(count(change), 1);
    }
    // Another program adds a row to each while their reads stand.
    for (const std::string& file : {hs, user}) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "insert into T values ('b')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    EXPECT_EQ(count(ZQB_ChangeDB), 1) << "the read transaction's snapshot";
    EXPECT_EQ(count(ZQB_ChangeUserDB), 1);
    EXPECT_TRUE(zqb_end_read());
    EXPECT_EQ(count(ZQB_ChangeDB), 2);
    EXPECT_EQ(count(ZQB_ChangeUserDB), 2);
    ZQB_CloseUserDB();
    ZQB_CloseHSDB();
}

TEST_F(ZqDb, EndReadLetsTheNextReadSeeAnotherProgramsCommitAndLeavesWritesAlone) {
    EXPECT_FALSE(zqb_end_read()) << "no connection";
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(4))", "insert into T values ('a')"});
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T"), 1);
    // Another program commits a row while this connection's read stands.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "insert into T values ('b')", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T"), 1) << "the read transaction's snapshot";
    int log = -1, done = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done), SQLITE_BUSY);
    EXPECT_TRUE(zqb_end_read());
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done), SQLITE_OK);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T"), 2);
    EXPECT_TRUE(zqb_end_read());
    EXPECT_TRUE(zqb_end_read()) << "nothing open";
    // A transaction that wrote is its writer's: not committed here.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into T values ('c')"), 0);
    EXPECT_FALSE(zqb_end_read());
    EXPECT_EQ(zqb_transact(get_current_hdbc(), 0), SQL_SUCCESS);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from T"), 2);
    sqlite3_close(other);
}
