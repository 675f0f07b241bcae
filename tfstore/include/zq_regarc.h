#pragma once
// The archives a registration run committed and has not yet settled (moved
// to the save folder, or noted where they lie), one row each in the main
// database (table ZQREGARC), written in the same transaction as their data:
// a run killed between its commit and its moves leaves them for the next
// run, which settles them without registering them again. Paths are CP932.
//
// The prediction database holds a table of the same name and layout, the
// proof of its own part of each archive: the same row, written in its share
// of the batch, so it commits with the archive's prediction rows. A record
// of the main database without its proof is an archive whose prediction
// rows are missing (a batch that reached the main database only: a
// prediction database put back or damaged, a batch of an older program
// whose prediction log a power cut took); the next run puts them in again.
// A proof without its record (a batch that reached the prediction database
// only, whose archives register again, or an archive settled) goes.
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
// Records an archive on the current connection, and its proof in the
// prediction database when that is open (the table made there when
// missing): inside the open batch (ZQB_BeginBatch) as part of its
// transaction, else committed at once, the proof first, once both
// databases' logs are on the disk. One row a path: an archive recorded
// again replaces its row. 1 written, 0 not (the record; a proof not written
// only costs the next run the archive's prediction rows put in again).
// Outside a batch, a log the disk will not take writes no record.
int zqb_note_regarc(const RegisteredArchive& a);
// Every archive recorded, in the order they were written; none when the
// table is missing. 1 read, 0 the read failed.
int zqb_read_regarc(std::vector<RegisteredArchive>& out);
// The prediction database's proofs, as zqb_read_regarc; 0 also when that
// database is not open.
int zqb_read_regarc_proofs(std::vector<RegisteredArchive>& out);
// Whether the proofs hold the archive's: its path, size and last change.
bool zqb_regarc_proved(const std::vector<RegisteredArchive>& proofs, const RegisteredArchive& a);
// Deletes the rows of these paths, byte for byte as zqb_read_regarc read
// them, in a transaction of its own (no path, or no table: nothing is
// written). 1 done, 0 failed (the rows stay).
int zqb_forget_regarc(const std::vector<std::string>& paths);
// Deletes the prediction database's proofs of archives the main database
// does not record (so recorded), once the main database's log is on the
// disk: a record never outlives its proof there. A pass over the tables,
// whatever the number of proofs; nothing written when none is stale. 1
// done (or nothing to do), 0 failed (the proofs stay, for a later run).
int zqb_prune_regarc_proofs();
