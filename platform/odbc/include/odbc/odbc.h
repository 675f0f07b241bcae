#pragma once
// The database driver stand-in. The system talks ODBC (unixODBC's real API);
// behind it the SQLite ODBC driver holds each database in one SQLite file.
// This layer knows what the Access driver did that SQLite does not:
//  - connecting to a database file by path (WAL, busy time-out, our
//    extension of Access functions loaded on every connection);
//  - the Access SQL dialect (to_sqlite), applied to every SQL text before
//    it reaches the driver;
//  - creating and compacting database files (the installer calls).
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace odbc {

// The file of our extension of Access functions.
inline constexpr const char* extension_file = "accessext.so";

// Where a connection loads the extension from: beside this library first
// (the folder of the shared library holding this layer, where the build and
// an installation put it), else beside the program. Empty when neither has
// the file.
std::filesystem::path extension_path();

// Milliseconds a connection waits for another program's write lock.
inline constexpr int busy_timeout_ms = 30000;

// Page cache of a connection in KiB. A database holds many seasons (hundreds
// of MB each); SQLite's 2 MB default makes every index insert of a large
// registration a read from disk.
inline constexpr int cache_kib = 262144;

// Pages the write-ahead log may hold before a commit copies it into the
// database (SQLite's default is 1,000). A registration commits once per
// file; with a small log nearly every commit copied and flushed the same
// index pages again. Over many seasons a registration rewrites rows all over
// the results table, and a log of a quarter of this size checkpointed every
// few dozen files. A checkpoint never decides what is committed, so the
// size changes nothing a crash could lose.
inline constexpr int wal_checkpoint_pages = 65536;
// What connections made from now on (and the put-off checkpoint of a
// registration's batch, zq_register.h) take for it: wal_checkpoint_pages
// unless set. Tests set a few pages, to meet a checkpoint without writing
// hundreds of MB first.
int checkpoint_pages();
void set_checkpoint_pages(int pages);

// The connection string for a database file (CP932 Windows-style or POSIX
// path) named as it stands, for a path the driver can take (no ';', at most
// 511 bytes). must_exist: refuse a missing file instead of creating it.
// connect_file names no path in its string.
std::string connection_string(std::string_view cp932_path, bool must_exist = true);

// The longest real path (bytes) of a database file: SQLite names the
// file's journal beside it within 512 bytes. Any byte but NUL may be in it.
inline constexpr std::size_t max_database_path = 504;
// Whether a database file at the path (a file-system path; its folder's
// links resolved as SQLite resolves them) is within max_database_path.
bool database_path_fits(const std::filesystem::path& fs_path);
// Notes a path past max_database_path as the storage's failure
// (ENAMETOOLONG), for the caller's message in the user's words.
void note_long_path(const std::filesystem::path& fs_path);

// Connects hdbc to the database file without prompting, and checks that the
// file really is a database and that the extension was loaded; extension
// loading is then switched off on the connection, so no SQL text can load
// code. Without the extension no connection is made: the system's texts
// would run without Mid, & and the CP932 LIKE. Returns the ODBC result; on
// failure the diagnostic is on hdbc (SQLGetDiagRec), or, when the check
// failed after the driver had connected or no connection was tried, the
// connection is closed again and the message is in *message (when given).
// The file is named to the driver through an open descriptor, so any
// file-system path within max_database_path is taken (';', '"', '\',
// quotes, braces and blanks included); a longer one is refused and noted
// (note_long_path).
SQLRETURN connect_file(SQLHDBC hdbc, std::string_view cp932_path, std::string* message = nullptr);
// The same for a file-system path as it stands (no Windows-style reading:
// a '\' is a byte of a name).
SQLRETURN connect_fs_file(SQLHDBC hdbc, const std::filesystem::path& fs_path, std::string* message = nullptr);

// An Access SQL text rewritten for SQLite with the same meaning (see
// docs/database.md). Texts are CP932; nothing inside a quoted literal
// changes.
std::string to_sqlite(std::string_view access_sql);

// A SQLite text to prepare for repeated execution: a single INSERT, UPDATE,
// DELETE or REPLACE gets a WITH prefix that makes the driver keep its
// compiled statement (the same meaning; SQLRowCount then answers 0, as
// after a SELECT). Any other text comes back unchanged.
std::string keep_compiled(std::string sqlite_sql);

// The prepare and execute calls with the dialect applied; prepare also
// keeps a statement compiled (keep_compiled).
SQLRETURN exec_direct(SQLHSTMT hstmt, std::string_view access_sql);
SQLRETURN prepare(SQLHSTMT hstmt, std::string_view access_sql);

// Ends the transaction open on a connection in manual-commit mode (its work
// is committed) and begins one that holds the database's write lock, waiting
// for another program's write up to the busy time-out. Every transaction
// that writes begins so: one that read first could not take the lock once
// another program had committed since its read. The connection's commit or
// rollback (SQLEndTran) ends it as any other. false: the lock was not had
// (or the connection commits by itself); the connection then holds an
// ordinary transaction, to be rolled back.
bool begin_write(SQLHDBC hdbc);

// The SQLite connection (a sqlite3*) the driver holds for a connection,
// found through our extension only when the driver runs this program's
// SQLite; null otherwise. Valid while the connection stays connected.
void* sqlite_handle(SQLHDBC hdbc);

// SQLite's count of the rows that the last INSERT, UPDATE or DELETE run on
// a connection changed, which a statement kept compiled does not give
// (SQLRowCount answers 0 for it). Read from the SQLite connection the driver
// holds, found through our extension only when the driver runs this
// program's SQLite; otherwise valid() is false and the caller asks the
// database instead. Made per connection and used while it stays connected.
class ChangeCount {
public:
    ChangeCount() = default;
    explicit ChangeCount(SQLHDBC hdbc);
    bool valid() const { return db_ != nullptr; }
    // Rows changed by the last write statement; -1 when not valid.
    int last() const;

private:
    void* db_ = nullptr;
};

// Makes a new, empty database file (WAL mode). Fails when the file exists,
// or when its path is past max_database_path (noted, note_long_path).
bool create_database(std::string_view cp932_path, std::string* message = nullptr);
bool create_fs_database(const std::filesystem::path& fs_path, std::string* message = nullptr);

// Compacts src into dst (dst may equal src). The compacted copy is written
// to a temporary file beside dst, synced and renamed over dst, so a failure
// at any point leaves dst as it was. Fails while another program writes.
bool compact_database(std::string_view cp932_src, std::string_view cp932_dst,
                      std::string* message = nullptr);

// The installer's data-source configuration call as the system used it with
// the Access driver: attributes "CREATE_DB=<path> General",
// "CREATE_DBV4=<path> General" or "COMPACT_DB=<src> <dst> General" (paths
// may be quoted with "). Returns 1 on success, 0 on failure.
int config_data_source(const char* driver, const char* attributes);

// Test hook: called after the compacted copy is complete and synced, just
// before it replaces the target. A false answer abandons the compaction.
using CompactHook = bool (*)();
void set_compact_hook(CompactHook hook);

}  // namespace odbc
