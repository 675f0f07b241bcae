// Writing transactions that take the write lock at their start, on a real
// database file with two connections, as two programs of the suite use it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "odbc/odbc.h"
#include "win/path.h"

namespace {

class WriteLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "odbctxn.XXXXXX").string();
        dir_ = mkdtemp(t.data());
        db_ = win::from_fs_path(dir_ / "t.db");
        ASSERT_TRUE(odbc::create_database(db_));
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        for (SQLHDBC* c : {&a_, &b_}) {
            SQLAllocHandle(SQL_HANDLE_DBC, env_, c);
            ASSERT_TRUE(SQL_SUCCEEDED(odbc::connect_file(*c, db_)));
        }
        ASSERT_TRUE(exec(a_, "create table T (A INTEGER PRIMARY KEY, B TEXT(10))"));
        ASSERT_TRUE(exec(a_, "insert into T values (1000, 'kept')"));
        manual(a_);
        manual(b_);
    }
    void TearDown() override {
        for (SQLHDBC c : {a_, b_}) {
            if (!c) continue;
            SQLEndTran(SQL_HANDLE_DBC, c, SQL_ROLLBACK);
            SQLDisconnect(c);
            SQLFreeHandle(SQL_HANDLE_DBC, c);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        std::filesystem::remove_all(dir_);
    }
    static void manual(SQLHDBC c) {
        SQLSetConnectAttr(c, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
    static bool exec(SQLHDBC c, const char* sql) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c, &st);
        SQLRETURN rc = odbc::exec_direct(st, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    }
    static bool commit(SQLHDBC c) { return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c, SQL_COMMIT)); }
    static std::string rows(SQLHDBC c) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c, &st);
        std::string out;
        if (SQL_SUCCEEDED(odbc::exec_direct(st, "select A, B from T order by A"))) {
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                char a[16] = {}, b[16] = {};
                SQLLEN ind = 0;
                SQLGetData(st, 1, SQL_C_CHAR, a, sizeof a, &ind);
                SQLGetData(st, 2, SQL_C_CHAR, b, sizeof b, &ind);
                out += std::string(a) + "=" + b + ";";
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
    std::filesystem::path dir_;
    std::string db_;
    SQLHENV env_ = nullptr;
    SQLHDBC a_ = nullptr, b_ = nullptr;
};

TEST_F(WriteLock, AWriterThatReadBeforeAnotherCommittedStillWrites) {
    // b's open transaction has read; a commits a write meanwhile. A plain
    // write of b would find its snapshot stale and fail.
    EXPECT_EQ(rows(b_), "1000=kept;");
    ASSERT_TRUE(odbc::begin_write(a_));
    ASSERT_TRUE(exec(a_, "insert into T values (1001, 'a')"));
    ASSERT_TRUE(commit(a_));

    ASSERT_TRUE(odbc::begin_write(b_));
    ASSERT_TRUE(exec(b_, "insert into T select max(A) + 1, 'b' from T"));
    ASSERT_TRUE(commit(b_));
    EXPECT_EQ(rows(a_), "1000=kept;1001=a;1002=b;");
}

TEST_F(WriteLock, ASecondWriterWaitsForTheFirstAndSeesItsRows) {
    ASSERT_TRUE(odbc::begin_write(a_));
    bool b_began = false, b_wrote = false;
    // b asks while a holds the lock: it waits until a commits, then reads
    // what a wrote.
    std::thread b([&] {
        b_began = odbc::begin_write(b_);
        b_wrote = b_began && exec(b_, "insert into T select max(A) + 1, 'b' from T") && commit(b_);
    });
    EXPECT_TRUE(exec(a_, "insert into T values (1001, 'a')"));
    EXPECT_TRUE(commit(a_));
    b.join();
    EXPECT_TRUE(b_began);
    EXPECT_TRUE(b_wrote);
    EXPECT_EQ(rows(a_), "1000=kept;1001=a;1002=b;");
}

TEST_F(WriteLock, RollbackEndsItAndTheConnectionGoesOnAsBefore) {
    ASSERT_TRUE(exec(a_, "insert into T values (1, 'pending')"));  // the caller's open work
    ASSERT_TRUE(odbc::begin_write(a_));                              // is committed first
    ASSERT_TRUE(exec(a_, "insert into T values (2, 'dropped')"));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, a_, SQL_ROLLBACK)));
    EXPECT_EQ(rows(b_), "1=pending;1000=kept;");
    // Plain transactions and the next writing one work as before.
    ASSERT_TRUE(exec(a_, "insert into T values (3, 'plain')"));
    ASSERT_TRUE(commit(a_));
    ASSERT_TRUE(odbc::begin_write(a_));
    ASSERT_TRUE(exec(a_, "insert into T values (4, 'again')"));
    ASSERT_TRUE(commit(a_));
    SQLEndTran(SQL_HANDLE_DBC, b_, SQL_COMMIT);  // b's read ends; the next one sees the commits
    EXPECT_EQ(rows(b_), "1=pending;3=plain;4=again;1000=kept;");
}

TEST_F(WriteLock, AConnectionThatCommitsByItselfIsRefused) {
    SQLSetConnectAttr(a_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    EXPECT_FALSE(odbc::begin_write(a_));
    EXPECT_TRUE(exec(a_, "insert into T values (1, 'x')"));  // and still works
    EXPECT_EQ(rows(b_), "1=x;1000=kept;");
}

}  // namespace
