#pragma once
// Storage failures in the user's words. A write that fails because the
// folder cannot be written, the disk is full, another program holds the
// database or the database is damaged is told as such, in Japanese, with
// the file or folder it concerns and what the user can do; the database's
// own text goes to the log (and to the download program's message lines),
// never into the box. Every program of the suite uses these.
//
//     const auto mark = zqb_storage_mark();
//     if (!write_something()) {
//         StorageError e = zqb_storage_error_since(mark, file);
//         if (e.failed()) show_storage_error(owner, e);
//         else ... the action's own message ...
//     }
#include <string>

enum class StorageTrouble {
    none,
    cannot_write,  // read-only folder or file, no permission
    disk_full,     // no space left (or past the size a process may write)
    busy,          // another program holds the database, or a lock of the suite's own files
    damaged,       // the database file is damaged or no database
    path_too_long, // the database's path is past what the database can name
    other,         // any other failure to read or write
};

// What SQLite's extended result code (0 for a file's own failure) and the
// system's error number (0 when unknown) tell of a failure.
StorageTrouble storage_trouble(int sqlite_code, int sys_errno);
// The same for a failure of where (a file or folder, CP932), where what
// SQLite and the system said tells no more than a failure to read or write
// (SQLite names a failed opening of the index file beside a database by its
// last try's error, ENOENT, when its folder is read-only): when the folder
// (where itself, a folder; else the folder holding it) cannot be written, a
// read-only mount or no permission, the failure is taken as cannot_write.
StorageTrouble storage_trouble_at(int sqlite_code, int sys_errno, const std::string& where);

struct StorageError {
    StorageTrouble trouble = StorageTrouble::none;
    std::string where;   // the file or folder it concerns (CP932)
    std::string detail;  // what the database or the system said (CP932)
    bool failed() const { return trouble != StorageTrouble::none; }
};

// A mark to take before an action, for zqb_storage_error_since.
unsigned long long zqb_storage_mark();
// The storage failure noted since mark (failed() false when none). where
// names the file or folder for the user (CP932); empty: the file the
// failure names, else the current connection's database file. Its kind is
// what storage_trouble_at tells of that file or folder.
StorageError zqb_storage_error_since(unsigned long long mark, const std::string& where = {});
// Notes a failed write of one of the suite's own files (the system's error
// number and the file or folder, CP932), for the caller's message.
void zqb_note_file_failure(int sys_errno, const std::string& where, const std::string& what = {});

// A failure's kind as a number another program is told, and back: the
// compaction program's completion message carries it (0 success, 1 a
// failure whose cause is not known, 2 and up the kinds above but none).
int storage_failure_code(StorageTrouble t);
StorageTrouble storage_trouble_of_code(int code);

// The user's text (CP932): what failed, naming where, and what to do.
std::string storage_error_text(const StorageError& e);
// The text of a save of the settings another program held past the wait,
// which the program keeps and writes later (win::reg_busy): the busy text's
// first line, naming where (CP932), and what becomes of them.
std::string kept_settings_text(const std::string& where);
// Writes the detail to the log (tfxmsg.log, when there is one) and the
// error stream.
void log_storage_error(const StorageError& e);
// Shows the text in a box over owner (null: none), captioned with the
// program's name, and logs the detail. Answers the box's answer.
int show_storage_error(void* owner, const StorageError& e);
