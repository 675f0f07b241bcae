// Connecting to a database file through the SQLite ODBC driver.
#include "odbc/odbc.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "odbc/storage.h"
#include "win/path.h"

namespace odbc {
namespace {

// SQLite keeps memory statistics under one process-wide mutex, taken twice
// for every allocation it makes (a registration makes millions; this
// SQLite has no lookaside to spare them). Nothing here reads the
// statistics. The setting only takes before SQLite starts, hence at load.
[[maybe_unused]] const bool memory_statistics_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

std::string driver_library() {
    if (const char* env = std::getenv("TURFORA_ODBC_DRIVER"); env && *env) return env;
    return TURFORA_SQLITE_ODBC_DRIVER;
}

// A file named to the driver by an open descriptor of it. The driver's
// connection string has no quoting (it splits at ';' and keeps 511 bytes of
// a value), so no path of the user's enters it: the driver gets
// /proc/self/fd/N, which SQLite resolves to the file's real path (its log and
// journal lie beside the file, named as every other connection names them).
class FileAlias {
public:
    explicit FileAlias(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_PATH | O_CLOEXEC)) {
        if (fd_ < 0) error_ = errno;
    }
    ~FileAlias() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileAlias(const FileAlias&) = delete;
    FileAlias& operator=(const FileAlias&) = delete;
    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }
    // The path the descriptor's file has now, as SQLite will see it.
    std::string real_path() const {
        std::string buf(4096, '\0');
        const ssize_t n = ::readlink(name().c_str(), buf.data(), buf.size());
        return n > 0 && static_cast<size_t>(n) < buf.size() ? buf.substr(0, static_cast<size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    int error_ = 0;
};

std::string connection_text(const std::string& db, const std::string& ext, bool must_exist) {
    std::string s = "Driver=" + driver_library() + ";Database=" + db;
    s += ";Timeout=" + std::to_string(busy_timeout_ms);
    s += ";JournalMode=WAL;SyncPragma=NORMAL;StepAPI=1;NoWCHAR=1;LongNames=1";
    if (must_exist) s += ";NoCreat=1";
    if (!ext.empty()) s += ";LoadExt=" + ext;
    return s;
}

// The folder of the shared library this code is in.
std::filesystem::path library_dir() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&library_dir), &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path lib = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path() : lib.parent_path();
}

std::filesystem::path existing_file(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    std::filesystem::path f = dir / extension_file;
    std::error_code ec;
    return std::filesystem::is_regular_file(f, ec) ? f : std::filesystem::path();
}

// The system's texts need the extension's functions; SQLite answers them
// only when it was loaded (the driver passes over a file it cannot load).
bool has_extension(SQLHDBC hdbc) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return false;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select odbc_connection_handle(0)", SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

// The driver leaves extension loading on once it has loaded ours, so any
// SQL text could load a library with load_extension(). The extension
// switches the C entry off as it loads (whatever SQLite the driver runs);
// here both the entry and the SQL function go off, through our SQLite when
// the driver runs it.
bool stop_extension_loading(SQLHDBC hdbc) {
    auto* db = static_cast<sqlite3*>(sqlite_handle(hdbc));
    if (!db) return true;
    if (sqlite3_enable_load_extension(db, 0) != SQLITE_OK) return false;
    int on = 1;
    return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on) == SQLITE_OK && on == 0;
}

std::string missing_extension() {
    std::string where = win::from_fs_path(library_dir());
    std::string program = win::from_fs_path(win::program_dir());
    if (program != where) where += " or " + program;
    return std::string("The Access-function extension ") + extension_file + " was not found in " + where +
           "; no database can be opened without it.";
}

void disconnect(SQLHDBC hdbc, std::string* message, std::string text) {
    SQLDisconnect(hdbc);
    if (message) *message = std::move(text);
}

int g_checkpoint_pages = wal_checkpoint_pages;

}  // namespace

int checkpoint_pages() { return g_checkpoint_pages; }
void set_checkpoint_pages(int pages) { g_checkpoint_pages = pages; }

std::filesystem::path extension_path() {
    if (std::filesystem::path f = existing_file(library_dir()); !f.empty()) return f;
    return existing_file(win::program_dir());
}

std::string connection_string(std::string_view cp932_path, bool must_exist) {
    return connection_text(win::to_fs_path(cp932_path).string(), extension_path().string(), must_exist);
}

bool database_path_fits(const std::filesystem::path& fs_path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(fs_path, ec);
    if (ec) full = fs_path;
    // The folder as it really is (SQLite resolves links), the name as given.
    std::filesystem::path dir = std::filesystem::weakly_canonical(full.parent_path(), ec);
    if (!ec) full = dir / full.filename();
    return full.native().size() <= max_database_path;
}

void note_long_path(const std::filesystem::path& fs_path) {
    note_storage_failure(SQLITE_CANTOPEN, ENAMETOOLONG,
                         "the database's path is longer than " + std::to_string(max_database_path) + " bytes",
                         fs_path.string());
}

SQLRETURN connect_file(SQLHDBC hdbc, std::string_view cp932_path, std::string* message) {
    return connect_fs_file(hdbc, win::to_fs_path(cp932_path), message);
}

SQLRETURN connect_fs_file(SQLHDBC hdbc, const std::filesystem::path& fs_path, std::string* message) {
    // The window's thread and a worker take turns with a connection, and a
    // worker's connection runs beside the window's: a SQLite built without
    // mutexes allows neither.
    if (sqlite3_threadsafe() == 0) {
        if (message)
            *message = "This SQLite library was built without thread support (SQLITE_THREADSAFE=0); the programs "
                       "use their databases from two threads and cannot run on it.";
        return SQL_ERROR;
    }
    const std::filesystem::path ext = extension_path();
    if (ext.empty()) {
        if (message) *message = missing_extension();
        return SQL_ERROR;
    }
    const FileAlias db(fs_path);
    if (!db.ok()) {
        const std::string said = std::string("cannot open the file: ") + std::strerror(db.error());
        if (db.error() != ENOENT) note_storage_failure(SQLITE_CANTOPEN, db.error(), said, fs_path.string());
        if (message) *message = said;
        return SQL_ERROR;
    }
    if (db.real_path().size() > max_database_path) {
        note_long_path(fs_path);
        if (message) *message = fs_path.string() + ": the path is longer than " + std::to_string(max_database_path) + " bytes";
        return SQL_ERROR;
    }
    const FileAlias extension(ext);
    if (!extension.ok()) {
        if (message) *message = missing_extension();
        return SQL_ERROR;
    }
    std::string cs = connection_text(db.name(), extension.name(), true);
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
            pragma = "PRAGMA wal_autocheckpoint=" + std::to_string(checkpoint_pages());
            SQLExecDirect(st, (SQLCHAR*)pragma.c_str(), SQL_NTS);  // likewise
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    if (!SQL_SUCCEEDED(chk)) {
        SQLDisconnect(hdbc);
        return SQL_ERROR;
    }
    if (!has_extension(hdbc)) {
        disconnect(hdbc, message,
                   std::string("The Access-function extension could not be loaded: ") + win::from_fs_path(ext));
        return SQL_ERROR;
    }
    if (!stop_extension_loading(hdbc)) {
        disconnect(hdbc, message, "Extension loading could not be switched off on the connection.");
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
    const unsigned long long mark = storage_mark();
    if (exec_plain(hdbc, "BEGIN IMMEDIATE")) return true;
    // SQLite does not log a lock it waited for in vain; the caller tells
    // the user that another program holds the database.
    if (!storage_failure_since(mark).failed()) note_storage_failure(SQLITE_BUSY, 0, "database is locked");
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
