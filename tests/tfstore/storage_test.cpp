// Storage failures in the user's words: what a failure's SQLite code and
// system error tell, and the failures SQLite itself meets on real database
// files (a full database, a lock held by another connection, a read-only
// folder under SQLite, a file that is no database), found since a mark and
// told with the file they concern.
#include <errno.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "database_fault.h"
#include "odbc/storage.h"
#include "storage_fault.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_fixture.h"
#include "zq_storage.h"

namespace {

struct TroubleCase {
    int code, sys_errno;
    StorageTrouble want;
};

// Worked out from SQLite's result codes (sqlite3.h) and the system's error
// numbers, not from the classifier.
TEST(StorageTroubleOf, CodesAndSystemErrors) {
    const TroubleCase cases[] = {
        {0, 0, StorageTrouble::none},
        {SQLITE_CONSTRAINT, 0, StorageTrouble::none},  // a rule of the data, not the storage
        {SQLITE_ERROR, 0, StorageTrouble::none},
        {SQLITE_FULL, 0, StorageTrouble::disk_full},
        {SQLITE_IOERR | (3 << 8), ENOSPC, StorageTrouble::disk_full},  // IOERR_WRITE
        {SQLITE_IOERR | (3 << 8), EFBIG, StorageTrouble::disk_full},
        {SQLITE_IOERR | (19 << 8), ENOSPC, StorageTrouble::disk_full},  // IOERR_SHMSIZE
        {0, EDQUOT, StorageTrouble::disk_full},
        {SQLITE_READONLY, 0, StorageTrouble::cannot_write},
        {SQLITE_READONLY | (5 << 8), 0, StorageTrouble::cannot_write},  // READONLY_CANTINIT
        {SQLITE_PERM, 0, StorageTrouble::cannot_write},
        {SQLITE_CANTOPEN, EACCES, StorageTrouble::cannot_write},
        {SQLITE_CANTOPEN, EROFS, StorageTrouble::cannot_write},
        {0, EPERM, StorageTrouble::cannot_write},
        {SQLITE_BUSY, 0, StorageTrouble::busy},
        {SQLITE_BUSY | (2 << 8), 0, StorageTrouble::busy},  // BUSY_SNAPSHOT
        {SQLITE_LOCKED, 0, StorageTrouble::busy},
        {SQLITE_CORRUPT, 0, StorageTrouble::damaged},
        {SQLITE_NOTADB, 0, StorageTrouble::damaged},
        {SQLITE_CANTOPEN, ENOENT, StorageTrouble::other},
        {SQLITE_IOERR | (1 << 8), EIO, StorageTrouble::other},  // IOERR_READ
        {0, EIO, StorageTrouble::other},
    };
    for (const TroubleCase& c : cases)
        EXPECT_EQ(storage_trouble(c.code, c.sys_errno), c.want) << c.code << " " << c.sys_errno;
}

TEST(StorageText, EachTroubleNamesWhereAndWhatToDo) {
    StorageError e;
    e.where = "/home/u/dbf";
    EXPECT_EQ(storage_error_text(e), "");
    e.trouble = StorageTrouble::busy;
    EXPECT_EQ(storage_error_text(e), "/home/u/dbf は他のプログラムが使用中のため、書き込めません。\n"
                                     "他のプログラムの処理が終わってから、もう一度実行してください。");
    e.trouble = StorageTrouble::other;
    EXPECT_EQ(storage_error_text(e), "/home/u/dbf の読み書きでエラーが発生しました。\n"
                                     "ディスクの状態と空き容量を確かめてから、もう一度実行してください。");
}

class StorageFailures : public ZqDb {};

// An older failure is never taken for the action's; a file's failure noted
// by its writer is found with the file.
TEST_F(StorageFailures, OnlyWhatFailedSinceTheMarkIsTold) {
    zqb_note_file_failure(ENOSPC, "/x/kbet.dat", "write");
    const unsigned long long mark = zqb_storage_mark();
    EXPECT_FALSE(zqb_storage_error_since(mark).failed());
    zqb_note_file_failure(EROFS, "/x/memox/1234567.0", "write");
    StorageError e = zqb_storage_error_since(mark);
    EXPECT_EQ(e.trouble, StorageTrouble::cannot_write);
    EXPECT_EQ(e.where, "/x/memox/1234567.0");
    EXPECT_NE(e.detail.find("write"), std::string::npos) << e.detail;
    EXPECT_TRUE(odbc::storage_log_on()) << "SQLite's log does not reach the store";
}

// A database that may grow no further fails as a full disk does (SQLite's
// own SQLITE_FULL), on the driver's connection; the file is named.
TEST_F(StorageFailures, AFullDatabaseIsADiskFullOfItsFile) {
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    exec({"create table T (A LONGVARCHAR)"});
    sqlite3* h = zqb_sqlite_of(get_current_hdbc());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(sqlite3_exec(h, "PRAGMA max_page_count = 8", nullptr, nullptr, nullptr), SQLITE_OK);
    const unsigned long long mark = zqb_storage_mark();
    int rc = SQLITE_OK;
    for (int i = 0; i < 64 && rc == SQLITE_OK; ++i)
        rc = sqlite3_exec(h, "insert into T values (zeroblob(2000))", nullptr, nullptr, nullptr);
    ASSERT_EQ(rc, SQLITE_FULL);
    StorageError e = zqb_storage_error_since(mark);
    EXPECT_EQ(e.trouble, StorageTrouble::disk_full);
    EXPECT_EQ(e.where, db);
    EXPECT_NE(e.detail.find("(13)"), std::string::npos) << e.detail;
}

// Another program holds the write lock: a write that cannot take it is
// told as a database in use (SQLite logs no such wait itself). The
// connection waits 1 ms for the lock instead of the suite's 30 s.
TEST_F(StorageFailures, AWriteLockHeldElsewhereIsBusy) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    zqb_alloc_handles(&env, &dbc);
    std::string cs = odbc::connection_string(db);
    const std::string wait = "Timeout=" + std::to_string(odbc::busy_timeout_ms);
    ASSERT_NE(cs.find(wait), std::string::npos) << cs;
    cs.replace(cs.find(wait), wait.size(), "Timeout=1");
    SQLCHAR out[512];
    SQLSMALLINT len = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, out, sizeof out, &len,
                                               SQL_DRIVER_NOPROMPT)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
    const unsigned long long mark = zqb_storage_mark();
    EXPECT_FALSE(odbc::begin_write(dbc));
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    zqb_free_handles(env, dbc);
    StorageError e = zqb_storage_error_since(mark, db);
    EXPECT_EQ(e.trouble, StorageTrouble::busy);
    EXPECT_EQ(e.where, db);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// The folder read-only under SQLite (EACCES to every opening for writing,
// as a user's read-only folder answers): the connection cannot be made,
// and the one box says so in the user's words with the file, under the
// program's name.
TEST_F(StorageFailures, AReadOnlyFolderCannotBeWrittenAndTheBoxSaysSo) {
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    exec({"create table T (A INTEGER)"});
    ZQB_end();
    testsupport::DatabaseFault fault(dir.path, testsupport::DatabaseFault::read_only);
    ASSERT_TRUE(fault.ok());
    fault.arm();
    win::set_program_name("tffetch");
    EXPECT_EQ(ZQB_start(db.c_str()), 0);
    win::set_program_name({});
    EXPECT_GT(fault.refused(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "tffetch|" + db +
                            " に書き込めません。\n"
                            "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                            "書き込めるようにしてから、もう一度実行してください。");
}

// A folder that is read-only for real (a read-only mount, which root too
// must obey): SQLite names the failed opening of the index file beside a
// database by its last try's error, ENOENT, which alone tells no more than
// a failure to read or write. The folder is asked then, and the box says
// it cannot be written, with the file, where it said "読み書きでエラー".
// What SQLite's answer tells is kept, and a folder that can be written
// leaves the failure as it was.
TEST_F(StorageFailures, WhatSQLiteDoesNotTellIsAskedOfTheFolder) {
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    exec({"create table T (A INTEGER)"});
    ZQB_end();
    // No connection is left, and no index file: the next opening makes it.
    std::filesystem::remove(db + "-shm");
    const std::string folder = win::from_fs_path(dir.path);
    EXPECT_EQ(storage_trouble_at(SQLITE_CANTOPEN, ENOENT, db), StorageTrouble::other);
    testsupport::ReadOnlyFolder read_only(dir.path);
    ASSERT_TRUE(read_only.ok()) << read_only.why();
    const struct {
        int code, sys_errno;
        std::string where;
        StorageTrouble want;
    } cases[] = {
        {SQLITE_CANTOPEN, ENOENT, db, StorageTrouble::cannot_write},
        {SQLITE_IOERR | (1 << 8), EIO, folder, StorageTrouble::cannot_write},  // the folder itself named
        {SQLITE_BUSY, 0, db, StorageTrouble::busy},
        {SQLITE_CONSTRAINT, 0, db, StorageTrouble::none},
        {SQLITE_CANTOPEN, ENOENT, "/nowhere/zq3db.mdb", StorageTrouble::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage_trouble_at(c.code, c.sys_errno, c.where), c.want) << c.code << " " << c.where;

    // The connection cannot be made: its box names the file.
    const unsigned long long mark = zqb_storage_mark();
    win::set_program_name("tffetch");
    EXPECT_EQ(ZQB_start(db.c_str()), 0);
    win::set_program_name({});
    const StorageError e = zqb_storage_error_since(mark, db);
    EXPECT_EQ(e.trouble, StorageTrouble::cannot_write) << e.where << ": " << e.detail;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "tffetch|" + db +
                            " に書き込めません。\n"
                            "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                            "書き込めるようにしてから、もう一度実行してください。");
}

}  // namespace
