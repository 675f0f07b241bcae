#pragma once
// What the database tools share (backup.cpp, restore.cpp, and
// restore_journal.cpp, the start's finishing of a restore that died): their
// message line, the database folder's own separator, a private work folder
// inside that folder, a plain SQLite connection to a database file, a
// database held for ourselves, and the storage failures of the archiver.
// How a tool tells its failure is storage_failure.h's (tell_tool_failure).
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lha/archive.h"
#include "run_folder.h"
#include "tffetch/maintenance.h"
#include "win/file.h"
#include "win/path.h"
#include "zq_storage.h"

namespace tffetch {

class CTffetchDoc;

namespace dbtools {

namespace fs = std::filesystem;

// A line of the message window.
void say(CTffetchDoc& doc, const std::string& text);
// The document's message line, for tell_tool_failure.
std::function<void(const std::string&)> line_of(CTffetchDoc& doc);

// With the separator the folder already uses: a file-system folder ("/…")
// gets a slash, so the paths it makes read as one in messages. ('/' is
// never a trail byte.)
std::string with_separator(std::string folder);
// The folder (CP932, with or without a separator at its end) as the user
// reads it in a box: the file system's path, without the separator.
std::string shown_folder(const std::string& folder);

// A private folder for the work of one command inside the database folder
// (same file system, so its files can be renamed into place); removed with
// everything in it when the object goes. A start after a run that died
// finds it by its prefix (recover_database_folder).
inline constexpr std::string_view work_prefix = ".zqwork-";

class WorkDir {
public:
    explicit WorkDir(const std::string& folder) : dir_(win::to_fs_path(folder), work_prefix) {}
    bool ok() const { return dir_.ok(); }
    // Why it could not be made (the system's error number).
    int error() const { return dir_.error(); }
    const fs::path& path() const { return dir_.path(); }
    std::string cp932() const { return win::from_fs_path(dir_.path()) + "/"; }

private:
    RunFolder dir_;
};

struct Sqlite {
    sqlite3* db = nullptr;
    Sqlite() = default;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    ~Sqlite() { close(); }
    void close() {
        sqlite3_close(db);
        db = nullptr;
    }
    bool open(const fs::path& p, int flags) {
        if (sqlite3_open_v2(p.c_str(), &db, flags, nullptr) != SQLITE_OK) return false;
        sqlite3_busy_timeout(db, 2000);
        return true;
    }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The storage failure the connection met last (its extended code and
    // the system's error number, SQLite's text as the detail), naming
    // where; trouble none when it was none of the storage's.
    StorageError error(const std::string& where) const {
        if (!db) return {StorageTrouble::other, where, "out of memory"};
        return {storage_trouble_at(sqlite3_extended_errcode(db), sqlite3_system_errno(db), where), where,
                std::string(sqlite3_errmsg(db)) + " (" + std::to_string(sqlite3_extended_errcode(db)) + ")"};
    }
    // The first column of the first row as text ("" for none or a failure).
    std::string text(const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            if (t) out = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(st);
        return out;
    }
};

// A database taken for ourselves as compaction takes it: refused while any
// other connection has the file open; then out of write-ahead mode, so no
// log of the old file is left, and with no journal, so closing us later
// touches no file by name (a restore closes its holds once other files
// have taken the names). The journal file the change of mode left (empty)
// goes with the logs a restore removes before the file steps aside.
// A file that is no database (damaged, or overwritten) cannot be taken
// through SQLite: it is taken as SQLite locks a file, by its lock bytes, so
// that a program that still has it open (and holds its shared lock) makes
// it "in use" all the same, and none can begin to read it while we hold it.
enum class Taken { held, in_use, failed };

class Hold {
public:
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

    Taken take(const fs::path& p);
    // Back in write-ahead mode when take left it (a restore that replaced
    // nothing leaves the database as it found it); still held. Only while
    // the file is at its name: SQLite then acts on its logs by name.
    void put_back();
    // Why the file could not be taken (Taken::failed), in the user's words,
    // and the failure itself.
    const std::string& why() const { return why_; }
    const StorageError& error() const { return error_; }

private:
    Taken take_lock_bytes(const fs::path& p);
    Taken failed(const fs::path& p, int code, int sys, const std::string& detail);

    Sqlite s_;
    int fd_ = -1;
    bool was_wal_ = false;
    std::string why_;
    StorageError error_;
};

// The line of a database that could not be taken.
std::string not_taken(const Hold& h, Taken t, const char* in_use);

// The storage failure of an archiver's call that failed (its write_failed
// with the system's error number), naming where; the archiver's words as
// the detail. Any other failure is one the tool could not read or write.
StorageError archive_error(const lha::Result& r, const std::string& where);

// Removes the log files SQLite keeps beside a database.
void remove_logs(const fs::path& db);

using win::sync_folder;

// One of our databases: a sound database file holding tables of the
// suite (the main, prediction and user databases all name theirs ZQ...).
bool is_our_database(const fs::path& p);

// A member name we can keep in the journal and on disk: no control byte
// (a NUL would cut it short where the system takes it).
bool plain_name(const std::string& n);

}  // namespace dbtools
}  // namespace tffetch
