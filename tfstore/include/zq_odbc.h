#pragma once
// Connections, transactions and the last error of the database library.
//
// The library works on one current connection per process (the main
// database, or the prediction or user database while one of them is switched
// in). Every operation of the library runs on that connection; callers
// serialise their calls.
//
// Statement primitives for the other sources of the library follow the
// exports. SQL texts are in the Access dialect (CP932); they are rewritten
// for the SQLite driver on their way in (odbc::to_sqlite).
#include <sql.h>
#include <sqlext.h>

// Last-error codes.
enum : int {
    ZQB_ERR_NOT_CONNECTED = 1001,
    ZQB_ERR_CONNECT = 1002,
    ZQB_ERR_COMMIT_MODE = 1003,
    ZQB_ERR_CREATE_FILE = 1004,
    ZQB_ERR_CREATE_TABLE = 1005,
    ZQB_ERR_OPEN_DATA = 1006,
    ZQB_ERR_BAD_RECORD = 1007,
    ZQB_ERR_INSERT = 1008,
    ZQB_ERR_UPDATE = 1009,
    ZQB_ERR_LOOKUP = 1010,
    ZQB_ERR_SQL = 1011,
};

// --- exports -----------------------------------------------------------------

// Opens the main database file (CP932 path) as the current connection with
// auto-commit off and runs the start-up upgrades. 1 connected, 0 failed
// (last error 1002 or 1003; after a failure call ZQB_end).
int ZQB_start(const char* path);
// The same without the upgrades.
int ZQB_start_c(const char* path);
// The same with auto-commit on, without upgrades and debug texts.
int ZQB_start_cc(const char* path);
// Commits, disconnects and frees the current connection.
void ZQB_end();
int ZQB_GetLastError();

// --- library state -----------------------------------------------------------

SQLHDBC get_current_hdbc();
SQLHENV get_current_henv();
// Puts a connection pair into the current-connection variables (the switch
// to the prediction or user database and back).
void zqb_set_current(SQLHENV henv, SQLHDBC hdbc);
void zqb_set_last_error(int code);

// The main pair remembered while another database is switched in. ZQB_end
// forgets it, so a later switch back goes to the pair of the next start.
struct ZqbSavedPair {
    SQLHENV henv = nullptr;
    SQLHDBC hdbc = nullptr;
};
extern ZqbSavedPair zqb_saved_main;

// Start-up upgrades run by ZQB_start on the fresh connection. 1 go on,
// 0 the start fails (the connection stays open). Defined with the upgrades.
int zqb_start_upgrades(SQLHDBC hdbc);

// Diagnostic report: "%s:%d【%s】%s" (source, line, SQLSTATE, message) of the
// handle's first diagnostic record, to the debug print.
void zqb_report(SQLSMALLINT handle_type, SQLHANDLE handle, const char* source, int line);
#define ZQB_REPORT(type, handle) zqb_report((type), (handle), __FILE__, __LINE__)

// --- selects past the driver ------------------------------------------------

// A read of many rows pays the driver's cost for every row and column; a
// select can run instead on the SQLite connection the driver holds, when
// the driver runs this program's SQLite (odbc::sqlite_handle). The select
// (Access dialect, markers for bound texts) is compiled on the current
// connection once and kept like the kept selects; zqb_direct_release
// resets it, clears its bindings and keeps it for the next call. null: no
// such connection, direct reads switched off, or the text does not compile;
// the caller then reads through the driver.
struct sqlite3_stmt;
struct sqlite3;
sqlite3_stmt* zqb_direct_select(const char* access_sql);
void zqb_direct_release(sqlite3_stmt* st);
// On by default. Off, every read goes through the driver (tests hold the
// two roads against each other).
void zqb_set_direct_reads(bool on);
// A connection in manual-commit mode keeps the transaction of its reads,
// and with it their snapshot of the database, until it commits: a read
// after it misses what other programs committed since, and the log cannot
// be checkpointed past it. Ends that transaction on the main connection
// and on the prediction and user databases' when it has only read (a
// transaction that wrote is its writer's to end). true when none is left
// open; false without a main connection, and where the driver's SQLite is
// not this program's.
bool zqb_end_read();
// A statement of registration (any text, Access dialect) compiled on the
// SQLite connection the driver holds for hdbc, or a compiled one of the
// same text given back before; null where there is no such connection,
// while zqb_set_direct_statements(false) holds, or for a text SQLite does not
// compile (the caller then goes through the driver). Given back with
// zqb_direct_keep, which resets it and clears its bindings; it goes with
// its connection.
sqlite3_stmt* zqb_direct_statement(SQLHDBC hdbc, const char* access_sql);
void zqb_direct_keep(sqlite3_stmt* st);
// On by default. Off, registration's statements go through the driver
// (tests hold the two roads against each other); statements already
// prepared keep their road.
void zqb_set_direct_statements(bool on);
// The SQLite connection the driver holds for a connection of this library,
// looked up once per connection; null where the driver's SQLite is not this
// program's. Valid until the connection goes (zqb_disconnect).
sqlite3* zqb_sqlite_of(SQLHDBC hdbc);

// --- primitives --------------------------------------------------------------

void zqb_alloc_handles(SQLHENV* henv, SQLHDBC* hdbc);
void zqb_free_handles(SQLHENV henv, SQLHDBC hdbc);
// 0 connected, -1 failed (error box with the driver's message).
int zqb_connect_file(SQLHDBC hdbc, const char* path);
int zqb_connect_file_quiet(SQLHDBC hdbc, const char* path);
// Data sources do not exist here: always -1.
int zqb_connect_dsn(SQLHDBC hdbc, const char* dsn);
// Commits, then disconnects.
void zqb_disconnect(SQLHDBC hdbc);
// mode 1: auto-commit off, 0: on; 1 set, 0 otherwise.
int zqb_set_commit_mode(SQLHDBC hdbc, int mode);
// flag 1 commits, anything else rolls back; the ODBC result.
SQLRETURN zqb_transact(SQLHDBC hdbc, int flag);
// Executes a text once; 0 / -1, nothing reported.
int zqb_exec_once(SQLHDBC hdbc, const char* sql);
// 0 prepared; -1 reported, statement dropped (*hstmt null).
int zqb_prepare(SQLHSTMT* hstmt, SQLHDBC hdbc, const char* sql);
// 1 executed (statement open); 0 reported, statement dropped.
int zqb_prepare_execute(SQLHDBC hdbc, SQLHSTMT* hstmt, const char* sql);
// 0 executed (also with warnings); -1 reported.
int zqb_execute(SQLHSTMT hstmt);
// Executes a prepared lookup, fetches one row into the bound columns and
// closes the cursor: 1 a row, 0 none, -1 failure.
int zqb_execute_fetch(SQLHSTMT hstmt, SQLHDBC hdbc);
// Drops the statement at *hstmt and nulls it; a null address is ignored.
void zqb_free_stmt(SQLHSTMT* hstmt);
// Parameter and column bindings (numbers from 1). Indicators are SQLLEN, the
// width the driver writes.
int zqb_bind_param_text(SQLHSTMT hstmt, int no, char* buf, SQLLEN* ind);
int zqb_bind_param_int(SQLHSTMT hstmt, int no, int* value, SQLLEN* ind);
// A long text bound as ordinary text (the buffer holds a NUL-terminated text
// of at most size bytes).
int zqb_bind_param_longtext(SQLHSTMT hstmt, int no, char* buf, int size, SQLLEN* ind);
int zqb_bind_col_text(SQLHSTMT hstmt, int col, char* buf, int size, SQLLEN* ind);
int zqb_bind_col_int(SQLHSTMT hstmt, int col, int* value, SQLLEN* ind);
// Number of result columns; -1 reported.
int zqb_column_count(SQLHSTMT hstmt);
// 0 text, 1 integer, -1 other type or failure.
int zqb_column_kind(SQLHSTMT hstmt, int col);
// Column of the current row as text (at most size bytes with the NUL) or as
// an integer; 0 / -1 reported. A NULL leaves the target unchanged.
int zqb_get_text(SQLHSTMT hstmt, int col, char* buf, int size);
int zqb_get_int(SQLHSTMT hstmt, int col, int* out);
// Next row: 1 a row, 0 no more rows or the fetch failed.
int zqb_fetch(SQLHSTMT hstmt);
// Next row, telling a failure apart: 1 a row, 0 no more rows, -1 the fetch
// failed (reported).
int zqb_fetch_checked(SQLHSTMT hstmt);
// First column of the first row as an integer; 0 when there is no row; -1
// reported.
int zqb_count_sql(SQLHDBC hdbc, const char* sql);
int zqb_count_where(SQLHDBC hdbc, const char* table, const char* where);
int zqb_count_table(SQLHDBC hdbc, const char* table);
int zqb_count_prepared(SQLHDBC hdbc, SQLHSTMT hstmt);
// The installer's compaction of src into dst; TRUE on success.
int zqb_compact_twin(const char* driver, const char* src, const char* dst);
