// What the hand-over of a connection between the window's thread and a
// worker relies on: a SQLite with its mutexes, whose connections the
// driver opens in the library's serialized mode, and a connection that
// goes on where the other thread left it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "odbc/odbc.h"
#include "win/path.h"

namespace {

bool run(SQLHDBC c, const char* sql) {
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c, &st);
    const SQLRETURN rc = odbc::exec_direct(st, sql);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

long count_of(SQLHDBC c, const char* sql) {
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c, &st);
    long n = -1;
    if (SQL_SUCCEEDED(odbc::exec_direct(st, sql)) && SQL_SUCCEEDED(SQLFetch(st))) {
        SQLINTEGER v = 0;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SLONG, &v, 0, &ind))) n = v;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return n;
}

TEST(OdbcThreading, AConnectionTakesTurnsBetweenThreadsOnASerializedSqlite) {
    ASSERT_NE(sqlite3_threadsafe(), 0) << "this SQLite has no mutexes: the programs refuse to open a database";
    std::string t = (std::filesystem::temp_directory_path() / "odbcthr.XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(t.data());
    const std::string db = win::from_fs_path(dir / "t.db");
    ASSERT_TRUE(odbc::create_database(db));
    SQLHENV env = nullptr;
    SQLHDBC c = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &c);
    ASSERT_TRUE(SQL_SUCCEEDED(odbc::connect_file(c, db)));

    // The driver runs this program's SQLite and opened the connection with
    // the library's default mode: serialized, a mutex of its own.
    auto* handle = static_cast<sqlite3*>(odbc::sqlite_handle(c));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(sqlite3_db_mutex(handle), nullptr) << "the connection is not in serialized mode";

    // Made here, written on a worker in a transaction of the connection,
    // committed and read here again once the worker has ended.
    ASSERT_TRUE(run(c, "create table T (A INTEGER PRIMARY KEY)"));
    SQLSetConnectAttr(c, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    bool wrote = false;
    std::thread worker([&] {
        ASSERT_TRUE(odbc::begin_write(c));
        wrote = run(c, "insert into T values (1)") && run(c, "insert into T values (2)");
    });
    worker.join();
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c, SQL_COMMIT)));
    EXPECT_EQ(count_of(c, "select count(*) from T"), 2);

    SQLDisconnect(c);
    SQLFreeHandle(SQL_HANDLE_DBC, c);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::filesystem::remove_all(dir);
}

}  // namespace
