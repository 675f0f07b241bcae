#pragma once
// The archives a registration run committed and has not yet settled (moved
// to the save folder, or noted where they lie), one row each in the main
// database (table ZQREGARC), written in the same transaction as their data:
// a run killed between its commit and its moves leaves them for the next
// run, which settles them without registering them again. Paths are CP932.
#include <sqlite3.h>

#include <string>
#include <vector>

// The table's name.
inline constexpr const char* zqb_regarc_table = "ZQREGARC";

// One archive as it was registered: the same file only at the same path,
// of the same size and last changed at the same time.
struct RegisteredArchive {
    std::string path;
    long long size = 0;
    long long mtime_ns = 0;
    int move = 0;  // 1 taken from the download folder (to the save folder), 0 left where it lies
    bool operator==(const RegisteredArchive&) const = default;
};

// Makes the table on a database file's own SQLite connection when it is
// missing (a new database, before it takes its name). true when it is there.
bool zqb_make_regarc_table(sqlite3* db);
// The same on the current connection, in a transaction of its own; 1 there.
int zqb_ensure_regarc_table();
// Records an archive on the current connection: inside the open batch
// (ZQB_BeginBatch) as part of its transaction, else committed at once. One
// row a path: an archive recorded again replaces its row. 1 written, 0 not.
int zqb_note_regarc(const RegisteredArchive& a);
// Every archive recorded, in the order they were written; none when the
// table is missing. 1 read, 0 the read failed.
int zqb_read_regarc(std::vector<RegisteredArchive>& out);
// Deletes the rows of these paths, byte for byte as zqb_read_regarc read
// them, in a transaction of its own (no path, or no table: nothing is
// written). 1 done, 0 failed (the rows stay).
int zqb_forget_regarc(const std::vector<std::string>& paths);
