#pragma once
// The prediction database (khsdb3.mdb): one table ZQSEIY of past runs with
// search keys and a 113-character race-history record, filled from the
// runner results of the main database, from results-2 files and from the
// past runs of horse files. It has a connection pair of its own; the switch
// ZQB_ChangeDB makes it the library's current connection for a while.
#include <sql.h>

#include <functional>

struct sqlite3;

// Race-fields callback: fills a buffer of at least ZQB_RACE_RECORD_SIZE
// bytes with the race-result record of a 12-character race code; non-zero
// when exactly one race was found.
using ZqbRaceFieldsCb = int (*)(const char* racecode, void* record);
inline constexpr int ZQB_RACE_RECORD_SIZE = 2505;
// Characters of the race-history record in DATA.
inline constexpr int ZQB_HISTORY_SIZE = 113;

// 1 open; 0 with last error 1002 (connect) or 1003 (commit mode).
int ZQB_OpenHSDB(const char* path);
void ZQB_CloseHSDB();
int ZQB_IsHSDB();
// The prediction database's connection, null while it is closed.
SQLHDBC zqb_hs_connection();
// 1 makes the prediction pair current, 0 the main pair again.
void ZQB_ChangeDB(int flag);
// 1 created; 0 with last error 1005.
int ZQB_CreateHSDBTable();
// 1 all four indexes created; 0 with last error 1005 at the first failure.
int ZQB_CreateHSDBIndex();
// One past run. sire (8 bytes) and data (113 characters and a NUL) may be
// changed: a blank sire is looked up in the main database, race fields
// marked "?" are asked of the race-fields callback. Nothing is committed.
// 0 inserted; 1 already present; -1 failed (rolled back).
int ZQB_AddHSData(const char* race, const char* horse, char* sire, const char* jockey,
                  const char* stable, const char* surface, int distance, int number, int date,
                  char* data);
// Feeds a results-2 file. The number of records; 0 when the database is not
// open or the file holds none; -1 failed (work since the last commit rolled
// back). While a batch is open on the current connection (ZQB_BeginBatch)
// the file is a savepoint of the prediction database's transaction of the
// batch, which commits or rolls back with it: a failed file leaves nothing,
// the files before it stay, and nothing shows to other programs before the
// batch ends.
int ZQB_RegisterSei2ToYosou(const char* path, ZqbRaceFieldsCb race_fields);
// Feeds the past runs of a horse file. The number of horse records; 0 when
// the database is not open or the file holds none; -1 failed (work since
// the last commit rolled back). Inside a batch as above.
int ZQB_RegisterUmaToYosou(const char* path);

// The switch shared with the user database: flag 1 remembers the current
// pair as the main pair (unless one is remembered) and makes the given pair
// current; flag 0 makes the remembered main pair current again.
void zqb_change_pair(int flag, SQLHENV henv, SQLHDBC hdbc);

namespace tfstore {

// One field of the race-history record and where each feeder takes it: a
// results-2 record, a past-run block of a horse record (or the horse
// record itself), the race-result record of the callback. -1 where a
// source does not give the field.
struct HistoryField {
    const char* name;  // the runner-result column (and source field) it carries
    int at;
    int width;
    int results2;
    int pastrun;
    bool from_horse;  // pastrun counts from the horse record, not the block
    int race;
    const char* source_name;  // the source layouts' field name when it differs
};
// The fields in record order.
const HistoryField* history_fields(int* count);

// Ends the prediction database's part of the batch of the main connection
// main (ZQB_EndBatch): what the feeders added in the batch is committed
// (commit), and put on the disk, or rolled back. false (1011) when the
// commit failed, which rolls it back, or when its log could not be put on
// the disk. true when the batch fed nothing.
bool settle_prediction_batch(SQLHDBC main, bool commit);

// The prediction database's SQLite connection; null when it is not open.
sqlite3* prediction_sqlite();
// A writing step on the prediction database: while a batch is open on the
// current connection, part of the prediction database's share of it (a
// savepoint of its transaction, committed with the batch); otherwise a
// transaction of its own with the write lock, committed at once. false when
// the database is not open or the step failed (nothing of it kept).
bool write_prediction(const std::function<bool(sqlite3*)>& step);

}  // namespace tfstore
