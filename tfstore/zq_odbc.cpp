// Connections, transactions, the last error and the statement primitives.
#include "zq_odbc.h"
#include "zq_userdb.h"
#include "zq_yosou.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "odbc/odbc.h"
#include "odbc/storage.h"
#include "tfbase/system.h"
#include "win/path.h"
#include "zq_register.h"
#include "zq_storage.h"

namespace {

// The current connection, used where a call takes no handle. The handles are plain pointers:
// zqb_set_current swaps them and closes nothing.
SQLHENV g_henv = nullptr;
SQLHDBC g_hdbc = nullptr;
// start() writes this on failure only, so an earlier code stays after a later success until
// zqb_set_last_error replaces it.
int g_last_error = 0;

const char* base_name(const char* file) {
    const char* s = std::strrchr(file, '/');
    return s ? s + 1 : file;
}

void report_sql(const char* sql) { dbgprintf("%s", sql ? sql : ""); }

// Compiled selects kept per connection. The query layer prepares the same
// few selects over and over (a past-run look-up per runner, per race);
// compiling each again cost as much as running it. A freed select goes
// back closed, unbound and without parameters, and the next prepare of the
// same text on the same connection takes it. Writes are never kept: their
// callers prepare them once already.
struct Kept {
    SQLHDBC hdbc;
    std::string sql;
    SQLHSTMT st;
};
// Guards the idle and lent tables below, the idle write count and the two direct switches. It is
// not recursive: code that holds it must call sqlite_of_locked, not zqb_sqlite_of, which locks
// again.
std::mutex kept_mutex;
// Allocated with new and not deleted, like the tables below, so a statement given back while
// static objects are being destroyed still finds its table.
std::vector<Kept>& idle_selects() {  // the latest freed last
    static auto* v = new std::vector<Kept>;
    return *v;
}
std::unordered_map<SQLHSTMT, Kept>& lent_selects() {
    static auto* m = new std::unordered_map<SQLHSTMT, Kept>;
    return *m;
}
// The limit applies separately to the idle ODBC selects and the idle direct selects, each counted
// over the connections together.
constexpr std::size_t max_idle_selects = 64;

// Tells which texts may be kept. "  Select COUNT(*)" passes, whatever its case and leading blanks;
// "selected" and "select*" do not, since a blank or the end must follow the word. A text refused
// here is still prepared by zqb_prepare, only not kept.
bool is_select(const char* sql) {
    while (*sql && std::isspace(static_cast<unsigned char>(*sql))) ++sql;
    return strncasecmp(sql, "select", 6) == 0 && (!sql[6] || std::isspace(static_cast<unsigned char>(sql[6])));
}

// Takes the statement out of the idle list while it is in use, so two callers with the same text
// at once get two statements. The match is on the exact text: a different blank or letter case
// means a new compile.
SQLHSTMT take_kept(SQLHDBC hdbc, const char* sql) {
    std::lock_guard lock(kept_mutex);
    auto& idle = idle_selects();
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if (it->hdbc != hdbc || it->sql != sql) continue;
        Kept k = std::move(*it);
        // base() of a reverse iterator points one element past the one it stands for, so the
        // iterator is advanced first to erase the match itself.
        idle.erase(std::next(it).base());
        SQLHSTMT st = k.st;
        lent_selects().emplace(st, std::move(k));
        return st;
    }
    return nullptr;
}

void lend(SQLHDBC hdbc, const char* sql, SQLHSTMT st) {
    std::lock_guard lock(kept_mutex);
    lent_selects()[st] = Kept{hdbc, sql, st};
}

// True when the statement went back to the idle selects.
bool give_back(SQLHSTMT st) {
    std::lock_guard lock(kept_mutex);
    auto& lent = lent_selects();
    auto it = lent.find(st);
    // Writes, and selects whose compile failed, were not lent; false tells zqb_free_stmt to free
    // the handle itself.
    if (it == lent.end()) return false;
    Kept k = std::move(it->second);
    lent.erase(it);
    // The entry has already left the lent table, so when one of these steps fails the caller's
    // SQLFreeHandle is the only release of the handle.
    if (!SQL_SUCCEEDED(SQLFreeStmt(st, SQL_CLOSE)) || !SQL_SUCCEEDED(SQLFreeStmt(st, SQL_UNBIND)) ||
        !SQL_SUCCEEDED(SQLFreeStmt(st, SQL_RESET_PARAMS)))
        return false;
    auto& idle = idle_selects();
    idle.push_back(std::move(k));
    // One statement is added per call, so dropping the one at the front, idle for longest, is
    // enough to return to the limit.
    if (idle.size() > max_idle_selects) {
        SQLFreeHandle(SQL_HANDLE_STMT, idle.front().st);
        idle.erase(idle.begin());
    }
    return true;
}

// Selects run on the driver's own SQLite connection (zqb_direct_select),
// kept the same way. The handle of each connection is looked up once; a
// connection without one (another SQLite under the driver) keeps null.
struct DirectKept {
    SQLHDBC hdbc;
    std::string sql;
    sqlite3_stmt* st;
};
bool direct_on = true;
std::unordered_map<SQLHDBC, void*>& direct_handles() {
    static auto* m = new std::unordered_map<SQLHDBC, void*>;
    return *m;
}
std::vector<DirectKept>& idle_direct() {  // the latest given back last
    static auto* v = new std::vector<DirectKept>;
    return *v;
}
std::unordered_map<sqlite3_stmt*, DirectKept>& lent_direct() {
    static auto* m = new std::unordered_map<sqlite3_stmt*, DirectKept>;
    return *m;
}

// Registration's statements on the driver's SQLite connection, kept by
// their text between the files that prepare them (every file prepares the
// same few dozen). Idle ones wait by connection and text; the ones in use
// are counted so that they go with their connection too.
bool direct_statements_on = true;
// Holds no statement pointer because the lent map is keyed by it. The connection and text say
// where zqb_direct_keep has to put the statement back.
struct WriteKept {
    SQLHDBC hdbc;
    std::string sql;
};
using IdleWrites = std::unordered_map<std::string, std::vector<sqlite3_stmt*>>;
std::unordered_map<SQLHDBC, IdleWrites>& idle_writes_by_connection() {
    static auto* m = new std::unordered_map<SQLHDBC, IdleWrites>;
    return *m;
}
IdleWrites& idle_writes(SQLHDBC hdbc) { return idle_writes_by_connection()[hdbc]; }
std::unordered_map<sqlite3_stmt*, WriteKept>& lent_writes() {
    static auto* m = new std::unordered_map<sqlite3_stmt*, WriteKept>;
    return *m;
}
// Counts over the connections together. Each push to or pop from an idle list must change it too,
// or the limit check in zqb_direct_keep drifts.
std::size_t idle_write_count = 0;
constexpr std::size_t max_idle_writes = 512;

// The caller holds kept_mutex. Statements still in use are finalized as well, so their holders
// must not step them afterwards; handing one to zqb_direct_keep then finds no entry and leaves the
// dead pointer alone.
void drop_writes(SQLHDBC hdbc) {
    auto& all = idle_writes_by_connection();
    if (auto idle = all.find(hdbc); idle != all.end()) {
        for (auto& [sql, list] : idle->second)
            for (sqlite3_stmt* st : list) {
                sqlite3_finalize(st);
                --idle_write_count;
            }
        all.erase(idle);
    }
    // The && makes the finalize run only for entries of this connection; the comma then yields
    // true so that the entry is erased.
    std::erase_if(lent_writes(), [&](const auto& lent) {
        return lent.second.hdbc == hdbc && (sqlite3_finalize(lent.first), true);
    });
}

// Before a connection goes, its kept statements go (the driver frees them
// with the connection; SQLite would not close under a statement of ours).
void drop_kept(SQLHDBC hdbc) {
    std::lock_guard lock(kept_mutex);
    drop_writes(hdbc);
    // A later connection may get the same handle value, so the remembered SQLite pointer must go
    // with this one.
    direct_handles().erase(hdbc);
    std::erase_if(idle_direct(), [&](const DirectKept& k) {
        return k.hdbc == hdbc && (sqlite3_finalize(k.st), true);
    });
    std::erase_if(lent_direct(), [&](const auto& lent) {
        return lent.second.hdbc == hdbc && (sqlite3_finalize(lent.first), true);
    });
    std::erase_if(idle_selects(), [&](const Kept& k) {
        return k.hdbc == hdbc && (SQLFreeHandle(SQL_HANDLE_STMT, k.st), true);
    });
    // These are only forgotten, not freed, unlike the direct statements above: they are driver
    // handles and end with the connection.
    std::erase_if(lent_selects(), [&](const auto& lent) { return lent.second.hdbc == hdbc; });
}

}  // namespace

// Holds the main pair while another connection is switched in. A null hdbc here means that the
// current connection is the main one, which is how zqb_end_read picks it.
ZqbSavedPair zqb_saved_main;

SQLHDBC get_current_hdbc() { return g_hdbc; }
SQLHENV get_current_henv() { return g_henv; }
void zqb_set_current(SQLHENV henv, SQLHDBC hdbc) {
    g_henv = henv;
    g_hdbc = hdbc;
}
void zqb_set_last_error(int code) { g_last_error = code; }
int ZQB_GetLastError() { return g_last_error; }

namespace {

// The driver's number of a failure is SQLite's code: a failure of the
// storage that SQLite did not log itself (a commit that could not be
// written) is noted for the caller's message in the user's words.
void note_driver_failure(SQLINTEGER native, const SQLCHAR* msg) {
    if (odbc::is_storage_code(static_cast<int>(native)))
        odbc::note_storage_failure(static_cast<int>(native), 0, reinterpret_cast<const char*>(msg));
}

}  // namespace

// Reads the first diagnostic record only. Besides logging, it notes a storage failure for the
// message shown later, so it should run before another call on the handle replaces the record.
// With a null handle the line is logged with empty state and text.
void zqb_report(SQLSMALLINT type, SQLHANDLE handle, const char* source, int line) {
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, msg, sizeof msg, &len)))
        note_driver_failure(native, msg);
    dbgprintf("%s:%d【%s】%s", base_name(source), line, reinterpret_cast<char*>(state),
              reinterpret_cast<char*>(msg));
}

// Leaves both null, or only hdbc null, when a step fails; connect_file answers -1 for a null hdbc,
// so start() needs no check of its own here.
void zqb_alloc_handles(SQLHENV* henv, SQLHDBC* hdbc) {
    *henv = nullptr;
    *hdbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, henv);
    if (!*henv) return;
    // ODBC wants the version set on the environment before a connection is allocated from it.
    SQLSetEnvAttr(*henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *henv, hdbc);
}

void zqb_free_handles(SQLHENV henv, SQLHDBC hdbc) {
    // The connection goes before its environment, which ODBC will not free while a connection
    // handle remains. It must already be disconnected, as ZQB_end does through zqb_disconnect.
    if (hdbc && !SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_DBC, hdbc))) {
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, &native, msg, sizeof msg, &len);
        dbgprintf("%s:%d【%s】\n%s", "zq_odbc", __LINE__, reinterpret_cast<char*>(state),
                  reinterpret_cast<char*>(msg));
    }
    if (henv && !SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_ENV, henv)))
        dbgprintf("%s:%d【%s】\n%s", "zq_odbc", __LINE__, "", "SQLFreeHandle(ENV) failed");
}

namespace {

int connect_file(SQLHDBC hdbc, const char* path, bool quiet) {
    if (!hdbc || !path) return -1;
    // Taken before the attempt, so that only storage failures noted during this connect are looked
    // at below, not older ones.
    const unsigned long long mark = zqb_storage_mark();
    std::string message;
    SQLRETURN rc = odbc::connect_file(hdbc, path, &message);
    if (SQL_SUCCEEDED(rc)) return 0;
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // A message from odbc::connect_file itself is preferred; the diagnostic record is read only
    // without one, so otherwise the state in the log line stays empty.
    if (message.empty()) {
        SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, &native, msg, sizeof msg, &len);
        message = reinterpret_cast<char*>(msg);
        // The driver's number is SQLite's code: a failure SQLite did not log.
        if (odbc::is_storage_code(static_cast<int>(native)) && !odbc::storage_failure_since(mark).failed())
            odbc::note_storage_failure(static_cast<int>(native), 0, message);
    }
    if (!quiet) {
        // In the user's words, captioned with the program's name; the
        // driver's text goes to the log. A failure that is not the
        // storage's (no extension, a path the driver cannot take) gets the
        // general text, its detail in the log likewise.
        const std::string file = win::from_fs_path(win::to_fs_path(path));
        StorageError e = zqb_storage_error_since(mark, file);
        if (!e.failed()) {
            e.trouble = StorageTrouble::other;
            e.where = file;
            e.detail = message;
        }
        show_storage_error(nullptr, e);
    }
    // The log line is written for quiet connects too; quiet holds back only the message to the
    // user.
    dbgprintf("%s:%d【%s】%s", "zq_odbc", __LINE__, reinterpret_cast<char*>(state),
              message.c_str());
    return -1;
}

// Opens the current connection; steps shared by the three starts.
int start(const char* path, int commit_mode, bool verbose) {
    // Overwrites the current pair without closing it, so an open connection has to go through
    // ZQB_end first. On failure the new handles stay in the globals, and the answer is 0 with the
    // reason in g_last_error.
    zqb_alloc_handles(&g_henv, &g_hdbc);
    if (verbose) dbgprintf("ODBC Filename : %s\n", path ? path : "");
    if (connect_file(g_hdbc, path, false) != 0) {
        g_last_error = ZQB_ERR_CONNECT;
        if (verbose) dbgprintf("File connect failed.\n");
        return 0;
    }
    if (!zqb_set_commit_mode(g_hdbc, commit_mode)) {
        g_last_error = ZQB_ERR_COMMIT_MODE;
        if (verbose) dbgprintf("Commit switch change failed.\n");
        return 0;
    }
    return 1;
}

}  // namespace

int zqb_connect_file(SQLHDBC hdbc, const char* path) { return connect_file(hdbc, path, false); }
int zqb_connect_file_quiet(SQLHDBC hdbc, const char* path) { return connect_file(hdbc, path, true); }

// Connects by data source name with an empty user and password. Returns 0 or -1 like
// zqb_connect_file, but a failure is only logged, with no message to the user.
int zqb_connect_dsn(SQLHDBC hdbc, const char* dsn) {
    SQLRETURN rc = SQLConnect(hdbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)"", SQL_NTS,
                              (SQLCHAR*)"", SQL_NTS);
    if (SQL_SUCCEEDED(rc)) return 0;
    dbgprintf("SQLConnect(%s) failed.", dsn ? dsn : "");
    return -1;
}

namespace {

// The SQLite handle beneath a connection, asked of the driver once; the
// caller holds kept_mutex.
sqlite3* sqlite_of_locked(SQLHDBC hdbc) {
    auto& handles = direct_handles();
    auto h = handles.find(hdbc);
    if (h == handles.end()) h = handles.emplace(hdbc, odbc::sqlite_handle(hdbc)).first;
    return static_cast<sqlite3*>(h->second);
}

}  // namespace

// Lends a select on the current connection, to be returned with zqb_direct_release. Null means
// that the direct way is not open (switched off, not a select, no SQLite handle, or a text SQLite
// will not compile); nothing is logged, so the caller needs another way to run it.
sqlite3_stmt* zqb_direct_select(const char* access_sql) {
    SQLHDBC hdbc = g_hdbc;
    if (!hdbc || !access_sql || !is_select(access_sql)) return nullptr;
    // Compared as a string, whose length tells most kept texts apart: many
    // share a long start and differ in their number of markers.
    const std::string text(access_sql);
    std::lock_guard lock(kept_mutex);
    if (!direct_on) return nullptr;
    auto& idle = idle_direct();
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if (it->hdbc != hdbc || it->sql != text) continue;
        DirectKept k = std::move(*it);
        idle.erase(std::next(it).base());
        sqlite3_stmt* st = k.st;
        lent_direct().emplace(st, std::move(k));
        return st;
    }
    sqlite3* db = sqlite_of_locked(hdbc);
    if (!db) return nullptr;
    // Kept statements are matched by the text before translation, so a hit above saves both the
    // translation and the compile.
    const std::string sql = odbc::to_sqlite(text);
    sqlite3_stmt* st = nullptr;
    // SQLite answers OK with a null statement for a text that holds only blanks or comments, hence
    // the second test. Finalizing null does nothing.
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK ||
        !st) {
        sqlite3_finalize(st);
        return nullptr;
    }
    lent_direct().emplace(st, DirectKept{hdbc, text, st});
    return st;
}

// Lends a statement of whatever kind on the given connection, to be returned with zqb_direct_keep.
// The lock is released before zqb_sqlite_of, which takes it itself, and the compile runs without
// it; only the entry in the lent table needs it again.
sqlite3_stmt* zqb_direct_statement(SQLHDBC hdbc, const char* access_sql) {
    if (!hdbc || !access_sql) return nullptr;
    sqlite3* db = nullptr;
    {
        std::lock_guard lock(kept_mutex);
        if (!direct_statements_on) return nullptr;
        auto& idle = idle_writes(hdbc);
        auto it = idle.find(access_sql);
        // A text's list stays in the map after its last statement is lent, so finding the text
        // does not mean that one is waiting.
        if (it != idle.end() && !it->second.empty()) {
            sqlite3_stmt* st = it->second.back();
            it->second.pop_back();
            --idle_write_count;
            lent_writes().emplace(st, WriteKept{hdbc, it->first});
            return st;
        }
    }
    db = zqb_sqlite_of(hdbc);
    if (!db) return nullptr;
    const std::string sql = odbc::to_sqlite(access_sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK ||
        !st) {
        sqlite3_finalize(st);
        return nullptr;
    }
    std::lock_guard lock(kept_mutex);
    lent_writes().emplace(st, WriteKept{hdbc, access_sql});
    return st;
}

// Ends a loan from zqb_direct_statement only. A statement from zqb_direct_select is in the other
// lent table: here it would find no entry and stay lent until its connection goes.
void zqb_direct_keep(sqlite3_stmt* st) {
    if (!st) return;
    std::lock_guard lock(kept_mutex);
    auto& lent = lent_writes();
    auto it = lent.find(st);
    if (it == lent.end()) return;  // its connection went meanwhile
    WriteKept k = std::move(it->second);
    lent.erase(it);
    // The reset ends the run and lets go of its locks but keeps the bound values, so these are
    // cleared separately; otherwise the next user of the text could run with old ones.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // At the limit the returning statement is finalized and the waiting ones stay, the reverse of
    // the selects, where the oldest goes.
    if (idle_write_count >= max_idle_writes) {
        sqlite3_finalize(st);
        return;
    }
    idle_writes(k.hdbc)[std::move(k.sql)].push_back(st);
    ++idle_write_count;
}

// Affects new loans only: statements already lent can still be given back, and the idle ones stay
// until their connection goes.
void zqb_set_direct_statements(bool on) {
    std::lock_guard lock(kept_mutex);
    direct_statements_on = on;
}

// The locking form of sqlite_of_locked, for callers that do not hold kept_mutex. Null for a null
// connection or one without a SQLite handle.
sqlite3* zqb_sqlite_of(SQLHDBC hdbc) {
    if (!hdbc) return nullptr;
    std::lock_guard lock(kept_mutex);
    return sqlite_of_locked(hdbc);
}

namespace {

// Ends one connection's read transaction: true when none is left open.
bool end_read_of(SQLHDBC hdbc) {
    sqlite3* db = zqb_sqlite_of(hdbc);
    if (!db) return false;
    // Without a schema name SQLite answers with the highest state among the databases of the
    // connection, so a write in an attached one counts too.
    const int state = sqlite3_txn_state(db, nullptr);
    if (state == SQLITE_TXN_NONE) return true;
    // An open write transaction is left alone: committing here would make a half-done piece of
    // work permanent. The caller learns of it by false.
    if (state != SQLITE_TXN_READ) return false;
    // Ended through zqb_transact and not on the SQLite handle, so that the driver takes part in
    // the end of the transaction.
    return SQL_SUCCEEDED(zqb_transact(hdbc, 1));
}

}  // namespace

bool zqb_end_read() {
    // The main connection (also while another one is switched in), then the
    // prediction and user databases, which registration and the theory
    // editor write.
    SQLHDBC main = zqb_saved_main.hdbc ? zqb_saved_main.hdbc : g_hdbc;
    if (!main) return false;
    bool ended = end_read_of(main);
    // A connection that cannot be ended turns the answer to false but does not stop the loop, so
    // the remaining one still gets its turn. The comparison with main skips a database that shares
    // the main connection.
    for (SQLHDBC other : {zqb_hs_connection(), zqb_user_connection()})
        if (other && other != main && !end_read_of(other)) ended = false;
    return ended;
}

// The counterpart of zqb_direct_select. After this call the statement may be lent to another
// caller or finalized, so column pointers read from it are no longer valid.
void zqb_direct_release(sqlite3_stmt* st) {
    if (!st) return;
    std::lock_guard lock(kept_mutex);
    auto& lent = lent_direct();
    auto it = lent.find(st);
    if (it == lent.end()) return;  // its connection went meanwhile
    DirectKept k = std::move(it->second);
    lent.erase(it);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto& idle = idle_direct();
    idle.push_back(std::move(k));
    if (idle.size() > max_idle_selects) {
        sqlite3_finalize(idle.front().st);
        idle.erase(idle.begin());
    }
}

void zqb_set_direct_reads(bool on) {
    std::lock_guard lock(kept_mutex);
    direct_on = on;
}

// Commits what is pending; a caller that wants it undone must roll back first. The kept statements
// go before SQLDisconnect, and the transaction is ended before it because ODBC refuses to
// disconnect while one is open.
void zqb_disconnect(SQLHDBC hdbc) {
    tfstore::forget_batch(hdbc);
    drop_kept(hdbc);
    zqb_transact(hdbc, 1);
    if (!SQL_SUCCEEDED(SQLDisconnect(hdbc))) ZQB_REPORT(SQL_HANDLE_DBC, hdbc);
}

// Mode 1 turns autocommit off, so changes wait for zqb_transact; mode 0 commits each statement by
// itself; other values are refused. Success is 1 here, while the connect functions answer 0.
int zqb_set_commit_mode(SQLHDBC hdbc, int mode) {
    SQLULEN value;
    if (mode == 1) value = SQL_AUTOCOMMIT_OFF;
    else if (mode == 0) value = SQL_AUTOCOMMIT_ON;
    else return 0;
    SQLRETURN rc = SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0);
    if (SQL_SUCCEEDED(rc)) return 1;
    ZQB_REPORT(SQL_HANDLE_DBC, hdbc);
    return 0;
}

// Flag 1 commits, other values roll back. Rows held back in memory are settled first, so that they
// belong to the same transaction.
SQLRETURN zqb_transact(SQLHDBC hdbc, int flag) {
    // When the held rows cannot be settled, the whole transaction is rolled back even if a commit
    // was asked for, so a part of the work is not stored without the rest.
    if (!tfstore::settle_held_rows(hdbc, flag == 1)) {
        SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK);
        return SQL_ERROR;
    }
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, hdbc, flag == 1 ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc) && hdbc) {
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, &native, msg, sizeof msg, &len)))
            note_driver_failure(native, msg);
    }
    return rc;
}

// Opens with autocommit off and then runs the upgrades. If these fail, 0 is returned with the
// connection still open, and ZQB_end has to close it.
int ZQB_start(const char* path) {
    if (!start(path, 1, true)) return 0;
    if (!zqb_start_upgrades(g_hdbc)) return 0;
    dbgprintf("Connect success.\n");
    return 1;
}

int ZQB_start_c(const char* path) { return start(path, 1, true); }
// Here autocommit is on and the progress lines are not logged; a failed connect still shows its
// message.
int ZQB_start_cc(const char* path) { return start(path, 0, false); }

void ZQB_end() {
    if (g_henv && g_hdbc) {
        zqb_disconnect(g_hdbc);
        zqb_free_handles(g_henv, g_hdbc);
        g_henv = nullptr;
        g_hdbc = nullptr;
        // Without this, zqb_end_read could go on using a main handle saved before the end.
        zqb_saved_main = {};
    }
}

// Uses a statement of its own outside the kept ones and logs nothing on failure. SQL_NO_DATA
// counts as success because an update or delete that touches no row answers with it.
int zqb_exec_once(SQLHDBC hdbc, const char* sql) {
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return -1;
    SQLRETURN rc = odbc::exec_direct(st, sql ? sql : "");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? 0 : -1;
}

int zqb_prepare(SQLHSTMT* hstmt, SQLHDBC hdbc, const char* sql) {
    *hstmt = nullptr;
    bool select = sql && is_select(sql);
    // A kept select comes back without parameters or column bindings, so callers bind again after
    // each prepare, hit or not.
    if (select && (*hstmt = take_kept(hdbc, sql))) return 0;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, hstmt))) {
        ZQB_REPORT(SQL_HANDLE_DBC, hdbc);
        *hstmt = nullptr;
        return -1;
    }
    if (!SQL_SUCCEEDED(odbc::prepare(*hstmt, sql ? sql : ""))) {
        ZQB_REPORT(SQL_HANDLE_STMT, *hstmt);
        report_sql(sql);
        // The statement is not lent yet, so this frees the handle and a text that failed to
        // compile does not reach the idle selects.
        zqb_free_stmt(hstmt);
        return -1;
    }
    if (select) lend(hdbc, sql, *hstmt);
    return 0;
}

// Answers 1 for success and 0 for failure, the reverse of zqb_prepare. On success the cursor is
// left open for fetching and the caller ends it with zqb_free_stmt.
int zqb_prepare_execute(SQLHDBC hdbc, SQLHSTMT* hstmt, const char* sql) {
    if (zqb_prepare(hstmt, hdbc, sql) != 0) return 0;
    SQLRETURN rc = SQLExecute(*hstmt);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        ZQB_REPORT(SQL_HANDLE_STMT, *hstmt);
        report_sql(sql);
        zqb_free_stmt(hstmt);
        return 0;
    }
    return 1;
}

int zqb_execute(SQLHSTMT hstmt) {
    SQLRETURN rc = SQLExecute(hstmt);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return 0;
    ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
    return -1;
}

// Answers 1 for a row, 0 for none and -1 for a failure. The cursor is closed before returning, so
// columns must be bound beforehand: SQLGetData has no row to read afterwards.
int zqb_execute_fetch(SQLHSTMT hstmt, SQLHDBC) {
    SQLRETURN rc = SQLExecute(hstmt);
    if (!SQL_SUCCEEDED(rc)) {
        ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
        SQLFreeStmt(hstmt, SQL_CLOSE);
        return -1;
    }
    rc = SQLFetch(hstmt);
    int result;
    if (SQL_SUCCEEDED(rc)) result = 1;
    else if (rc == SQL_NO_DATA) result = 0;
    else {
        ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
        result = -1;
    }
    // Closing keeps the compiled text and the bindings, so the next run needs only new values in
    // the bound buffers.
    SQLFreeStmt(hstmt, SQL_CLOSE);
    return result;
}

// The one way to end a statement from zqb_prepare: a lent select returns to the idle ones, others
// are freed. The pointer is nulled, so a second call does nothing.
void zqb_free_stmt(SQLHSTMT* hstmt) {
    if (!hstmt || !*hstmt) return;
    if (!give_back(*hstmt)) SQLFreeHandle(SQL_HANDLE_STMT, *hstmt);
    *hstmt = nullptr;
}

// ODBC keeps the addresses, not the text: buf and ind must live until the last execution, and a
// new string written to buf is what the next execution sends.
int zqb_bind_param_text(SQLHSTMT hstmt, int no, char* buf, SQLLEN* ind) {
    *ind = SQL_NTS;
    SQLRETURN rc = SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(no), SQL_PARAM_INPUT, SQL_C_CHAR,
                                    SQL_VARCHAR, 0, 0, buf, 0, ind);
    return SQL_SUCCEEDED(rc) ? 0 : -1;
}

int zqb_bind_param_int(SQLHSTMT hstmt, int no, int* value, SQLLEN* ind) {
    if (ind) *ind = 0;
    SQLRETURN rc = SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(no), SQL_PARAM_INPUT, SQL_C_SLONG,
                                    SQL_INTEGER, 0, 0, value, 0, ind);
    return SQL_SUCCEEDED(rc) ? 0 : -1;
}

// Bound as an ordinary text: a value announced for sending at execution
// could never be sent, since nothing here supplies it.
int zqb_bind_param_longtext(SQLHSTMT hstmt, int no, char* buf, int size, SQLLEN* ind) {
    *ind = SQL_NTS;
    SQLRETURN rc = SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(no), SQL_PARAM_INPUT, SQL_C_CHAR,
                                    SQL_LONGVARCHAR, static_cast<SQLULEN>(size > 0 ? size : 0), 0,
                                    buf, size, ind);
    if (SQL_SUCCEEDED(rc)) return 0;
    ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
    return -1;
}

// The addresses are filled by each later fetch and must outlive it. ind receives the length, or
// SQL_NULL_DATA for a NULL.
int zqb_bind_col_text(SQLHSTMT hstmt, int col, char* buf, int size, SQLLEN* ind) {
    SQLRETURN rc = SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, buf, size, ind);
    return SQL_SUCCEEDED(rc) ? 0 : -1;
}

int zqb_bind_col_int(SQLHSTMT hstmt, int col, int* value, SQLLEN* ind) {
    SQLRETURN rc = SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(col), SQL_C_SLONG, value, 0, ind);
    return SQL_SUCCEEDED(rc) ? 0 : -1;
}

int zqb_column_count(SQLHSTMT hstmt) {
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(hstmt, &n))) {
        ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
        return -1;
    }
    return n;
}

// Answers 0 for text and 1 for SQL_INTEGER. Other types and a failed call both give -1; only the
// failure is logged.
int zqb_column_kind(SQLHSTMT hstmt, int col) {
    SQLCHAR name[256];
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(hstmt, static_cast<SQLUSMALLINT>(col), name, sizeof name,
                                      &name_len, &type, &size, &digits, &nullable))) {
        ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
        return -1;
    }
    switch (type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return 0;
    case SQL_INTEGER: return 1;
    default: return -1;
    }
}

// A text longer than size - 1 bytes is cut and still counts as success. A NULL shows only in ind,
// which is not passed on, so the caller cannot tell it from a value.
int zqb_get_text(SQLHSTMT hstmt, int col, char* buf, int size) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, buf, size, &ind);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return 0;
    ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
    return -1;
}

int zqb_get_int(SQLHSTMT hstmt, int col, int* out) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(col), SQL_C_SLONG, out, 0, &ind);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return 0;
    ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
    return -1;
}

// End of rows and failure both give 0 here; zqb_fetch_checked tells them apart with 0 and -1.
int zqb_fetch(SQLHSTMT hstmt) { return SQL_SUCCEEDED(SQLFetch(hstmt)) ? 1 : 0; }

int zqb_fetch_checked(SQLHSTMT hstmt) {
    SQLRETURN rc = SQLFetch(hstmt);
    if (SQL_SUCCEEDED(rc)) return 1;
    if (rc == SQL_NO_DATA) return 0;
    ZQB_REPORT(SQL_HANDLE_STMT, hstmt);
    return -1;
}

namespace {

// Runs a counting text: the first column of the first row, 0 without a row.
// failed_fetch: the answer when the text ran but its row cannot be fetched.
int count_sql(SQLHDBC hdbc, const char* sql, int failed_fetch = -1) {
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) {
        ZQB_REPORT(SQL_HANDLE_DBC, hdbc);
        return -1;
    }
    int result = -1;
    SQLRETURN rc = odbc::exec_direct(st, sql);
    if (SQL_SUCCEEDED(rc)) {
        int f = zqb_fetch_checked(st);
        if (f == 0) result = 0;
        else if (f < 0) result = failed_fetch;
        else {
            int v = 0;
            // result stays -1 when the row is there but its value cannot be read.
            if (zqb_get_int(st, 1, &v) == 0) result = v;
        }
    } else {
        ZQB_REPORT(SQL_HANDLE_STMT, st);
    }
    if (result < 0 || !SQL_SUCCEEDED(rc)) report_sql(sql);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return result;
}

}  // namespace

int zqb_count_sql(SQLHDBC hdbc, const char* sql) { return count_sql(hdbc, sql ? sql : ""); }

// Pass the condition without the word "where". A row that cannot be fetched counts as 0 here,
// through failed_fetch, while a text that does not run still gives -1.
int zqb_count_where(SQLHDBC hdbc, const char* table, const char* where) {
    std::string sql = std::string("Select COUNT(*) from ") + (table ? table : "") + " where " +
                      (where ? where : "");
    return count_sql(hdbc, sql.c_str(), 0);
}

int zqb_count_table(SQLHDBC hdbc, const char* table) {
    std::string sql = std::string("Select COUNT(*) from ") + (table ? table : "");
    return count_sql(hdbc, sql.c_str());
}

// Parameters must be bound before the call. The cursor is closed after the count, so the same
// statement can be run again with new values.
int zqb_count_prepared(SQLHDBC, SQLHSTMT hstmt) {
    if (zqb_execute(hstmt) != 0) return -1;
    int result = -1;
    int f = zqb_fetch_checked(hstmt);
    if (f == 0) result = 0;
    else if (f == 1) {
        int v = 0;
        if (zqb_get_int(hstmt, 1, &v) == 0) result = v;
    }
    SQLFreeStmt(hstmt, SQL_CLOSE);
    return result;
}

int zqb_compact_twin(const char* driver, const char* src, const char* dst) {
    std::string attr = std::string("COMPACT_DB=") + (src ? src : "") + " " + (dst ? dst : "");
    // The attribute list ends with two null characters: this one and the one c_str() adds. For
    // a.db and b.db it reads "COMPACT_DB=a.db b.db" followed by both; the blank is what separates
    // the two paths.
    attr.push_back('\0');
    return odbc::config_data_source(driver, attr.c_str());
}
