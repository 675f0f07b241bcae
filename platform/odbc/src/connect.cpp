// Connecting to a database file through the SQLite ODBC driver.
#include "odbc/odbc.h"

#include <sqlite3.h>

#include <cstdint>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win/path.h"

namespace odbc {
namespace {

std::string driver_library() {
    if (const char* env = std::getenv("TURFORA_ODBC_DRIVER"); env && *env) return env;
    return TURFORA_SQLITE_ODBC_DRIVER;
}

// The driver splits its attributes at ';' and takes everything else as it
// stands, so a path with ';' cannot be named; such a path is refused.
bool attribute_safe(const std::string& s) {
    return s.find(';') == std::string::npos && s.find('\0') == std::string::npos;
}

}  // namespace

std::string connection_string(std::string_view cp932_path, bool must_exist) {
    std::string db = win::to_fs_path(cp932_path).string();
    std::string s = "Driver=" + driver_library() + ";Database=" + db;
    s += ";Timeout=" + std::to_string(busy_timeout_ms);
    s += ";JournalMode=WAL;SyncPragma=NORMAL;StepAPI=1;NoWCHAR=1;LongNames=1";
    if (must_exist) s += ";NoCreat=1";
    std::filesystem::path ext = win::program_dir() / "accessext.so";
    std::error_code ec;
    if (std::filesystem::exists(ext, ec)) s += ";LoadExt=" + ext.string();
    return s;
}

SQLRETURN connect_file(SQLHDBC hdbc, std::string_view cp932_path, std::string* message) {
    std::string cs = connection_string(cp932_path, true);
    std::string db = win::to_fs_path(cp932_path).string();
    if (!attribute_safe(db)) {
        if (message) *message = "database path contains ';'";
        return SQL_ERROR;
    }
    SQLCHAR out[256];
    SQLSMALLINT outlen = 0;
    SQLRETURN rc = SQLDriverConnect(hdbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, out, sizeof out,
                                    &outlen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) return rc;

    // SQLite opens any file lazily; read the schema once so that a file that
    // is no database fails here, as the Access driver failed at connect.
    SQLHSTMT st = nullptr;
    SQLRETURN chk = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st);
    if (SQL_SUCCEEDED(chk)) {
        chk = SQLExecDirect(st, (SQLCHAR*)"SELECT count(*) FROM sqlite_master", SQL_NTS);
        if (!SQL_SUCCEEDED(chk) && message) {
            SQLCHAR state[6] = {0}, msg[512] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof msg, &len);
            *message = reinterpret_cast<char*>(msg);
        }
        if (SQL_SUCCEEDED(chk)) {
            SQLFreeStmt(st, SQL_CLOSE);
            std::string pragma = "PRAGMA cache_size=-" + std::to_string(cache_kib);
            SQLExecDirect(st, (SQLCHAR*)pragma.c_str(), SQL_NTS);  // a smaller cache only costs speed
            SQLFreeStmt(st, SQL_CLOSE);
            pragma = "PRAGMA wal_autocheckpoint=" + std::to_string(wal_checkpoint_pages);
            SQLExecDirect(st, (SQLCHAR*)pragma.c_str(), SQL_NTS);  // likewise
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    if (!SQL_SUCCEEDED(chk)) {
        SQLDisconnect(hdbc);
        return SQL_ERROR;
    }
    return rc;
}

namespace {

bool exec_plain(SQLHDBC hdbc, const char* sql) {
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return false;
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

}  // namespace

bool begin_write(SQLHDBC hdbc) {
    // In manual-commit mode the driver opens a deferred transaction before
    // the first statement after a commit, and it refuses a BEGIN inside it;
    // it has no option for immediate transactions. So: end what is open, let
    // the driver open its transaction and COMMIT it while it is still empty,
    // then BEGIN IMMEDIATE. The driver still counts its transaction as open,
    // so its commit or rollback ends ours.
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_COMMIT))) return false;
    if (!exec_plain(hdbc, "COMMIT")) return false;  // auto-commit on: nothing was open
    if (exec_plain(hdbc, "BEGIN IMMEDIATE")) return true;
    // Busy past the time-out: open the transaction the driver believes in,
    // so that the caller's rollback ends it and the driver stays in step.
    exec_plain(hdbc, "BEGIN");
    return false;
}

void* sqlite_handle(SQLHDBC hdbc) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return nullptr;
    const std::string sql = "select odbc_connection_handle(" +
                            std::to_string(reinterpret_cast<std::intptr_t>(&sqlite3_changes)) + ")";
    SQLBIGINT handle = 0;
    SQLLEN ind = 0;
    void* db = nullptr;
    if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)) &&
        SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &handle, 0, &ind)) && ind != SQL_NULL_DATA)
        db = reinterpret_cast<void*>(static_cast<std::intptr_t>(handle));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return db;
}

ChangeCount::ChangeCount(SQLHDBC hdbc) : db_(sqlite_handle(hdbc)) {}

int ChangeCount::last() const { return db_ ? sqlite3_changes(static_cast<sqlite3*>(db_)) : -1; }

SQLRETURN exec_direct(SQLHSTMT hstmt, std::string_view access_sql) {
    std::string sql = to_sqlite(access_sql);
    return SQLExecDirect(hstmt, (SQLCHAR*)sql.c_str(), (SQLINTEGER)sql.size());
}

SQLRETURN prepare(SQLHSTMT hstmt, std::string_view access_sql) {
    std::string sql = keep_compiled(to_sqlite(access_sql));
    return SQLPrepare(hstmt, (SQLCHAR*)sql.c_str(), (SQLINTEGER)sql.size());
}

}  // namespace odbc
