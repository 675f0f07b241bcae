// The prediction database: its connection pair and switch, its table and
// indexes, and the feeders that copy past runs into it. Every value from a
// file reaches SQL as a bound parameter.
#include "zq_yosou.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "odbc/odbc.h"
#include "tfbase.h"
#include "zq_held_rows.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

SQLHENV g_hs_env = nullptr;
SQLHDBC g_hs_dbc = nullptr;
int g_hs_open = 0;
ZqbRaceFieldsCb g_race_fields = nullptr;

// The race fields the callback gave for the last race, while a results-2
// file is fed: its runners follow one another race by race, and the feeder
// writes nothing the callback reads, so the next runner of the same race
// takes the same answer.
struct RaceFieldsKept {
    bool on = false;
    std::string race;
    int found = 0;
    std::string record;
};
RaceFieldsKept g_race_kept;

constexpr const char* kCreateTable =
    "create table ZQSEIY (RACECD TEXT(12),UMACD TEXT(7),SYUBOCD TEXT(7),BKISYCD TEXT(5),BKYUSCD "
    "TEXT(5),SHIBADA TEXT(1),KYORI INTEGER,UMABAN INTEGER,NEGAHI INTEGER,DATA TEXT(128),CONSTRAINT "
    "KEYDATA PRIMARY KEY(RACECD, UMACD))";

constexpr const char* kIndexes[] = {
    "create index ZQSEIY_I1 on ZQSEIY(UMACD)",
    "create index ZQSEIY_I2 on ZQSEIY(SYUBOCD,NEGAHI)",
    "create index ZQSEIY_I3 on ZQSEIY(BKISYCD,NEGAHI)",
    "create index ZQSEIY_I4 on ZQSEIY(BKYUSCD,NEGAHI)",
};

// The race-history record after its race code (0-11), in record order.
// The race fields of a results-2 record come from the race's result record
// (the "?" at 20 until then); the sire of a results-2 record from the
// horse master.
constexpr tfstore::HistoryField kHistory[] = {
    {"NE", 12, 4, 12, 12, false, -1, nullptr},
    {"KAI", 16, 2, 6, 6, false, -1, nullptr},
    {"KAISAI", 18, 2, 8, 8, false, -1, nullptr},
    {"HIRSYO", 20, 1, -1, 25, false, 29, nullptr},
    {"GRADE", 21, 1, -1, 73, false, 77, nullptr},
    {"JYOKEN1", 22, 5, -1, 100, false, 105, nullptr},
    {"SHIBADA", 27, 1, -1, 115, false, 120, nullptr},
    {"USA", 28, 1, -1, 116, false, 121, nullptr},
    {"UTISOTO", 29, 1, -1, 117, false, 122, nullptr},
    {"COURSE", 30, 1, -1, 118, false, 123, nullptr},
    {"KYORI", 31, 4, -1, 119, false, 124, nullptr},
    {"TOSU", 35, 2, -1, 123, false, 370, nullptr},
    {"BABA", 37, 1, -1, 129, false, 384, nullptr},
    {"WAKBAN", 38, 1, 22, 151, false, -1, nullptr},
    {"UMABAN", 39, 2, 23, 152, false, -1, nullptr},
    {"GATE", 41, 2, 25, 154, false, -1, nullptr},
    {"UMACD", 43, 7, 27, 0, true, -1, nullptr},
    {"KINRYO", 50, 3, 150, 242, false, -1, nullptr},
    {"BATAI", 53, 3, 153, 245, false, -1, nullptr},
    {"SPSISU", 56, 3, 159, 251, false, -1, nullptr},
    {"BKISYCD", 59, 5, 162, 254, false, -1, nullptr},
    {"BKYUSCD", 64, 5, 217, 309, false, -1, nullptr},
    {"YOSO", 69, 1, 265, 357, false, -1, "BYOSO"},
    {"NINKI", 70, 2, 267, 359, false, -1, nullptr},
    {"ODDS", 72, 5, 269, 361, false, -1, nullptr},
    {"CYAKJUN", 77, 2, 274, 366, false, -1, nullptr},
    {"CYAKFUK", 79, 2, 276, 368, false, -1, nullptr},
    {"NYUCYAK", 81, 2, 278, 370, false, -1, nullptr},
    {"KTIME", 83, 4, 282, 374, false, -1, nullptr},
    {"TIMESA", 87, 3, 289, 381, false, -1, nullptr},
    {"UZENH3", 90, 3, 292, 384, false, -1, nullptr},
    {"UKOUH3", 93, 3, 295, 387, false, -1, nullptr},
    {"TKYAJIR", 96, 1, 383, 475, false, -1, nullptr},
    {"SYUBOCD", 97, 7, -1, 97, true, -1, nullptr},
    {"TUKA1", 104, 2, 298, 390, false, -1, nullptr},
    {"TUKA2", 106, 2, 300, 392, false, -1, nullptr},
    {"TUKA3", 108, 2, 302, 394, false, -1, nullptr},
    {"TUKA4", 110, 2, 304, 396, false, -1, nullptr},
    {"ITID4", 112, 1, 306, 398, false, -1, nullptr},
};

constexpr int kResults2Length = 600;
constexpr int kHorseLength = 5166;
constexpr int kPastRunAt = 1064, kPastRunStride = 590, kPastRuns = 5;

bool is_current(SQLHDBC hdbc) { return hdbc && get_current_hdbc() == hdbc; }

// The prediction database's part of a batch of the main connection
// (ZQB_BeginBatch): the feeders' rows are one transaction on this
// connection, committed or rolled back with the batch, and each feeder's
// file a savepoint of it, so a file that fails leaves nothing and the files
// before it stay, as in the main database.
struct HsBatch {
    SQLHDBC main = nullptr;  // the main connection whose batch this is part of
    sqlite3* db = nullptr;   // the driver's SQLite connection of this database
    int temp_store = -1;     // its own, given back at the end
    bool feeding = false;    // a feeder's savepoint is open
};
HsBatch g_hs_batch;

bool exec_hs(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(g_hs_batch.db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        dbgprintf("%s:%d【prediction batch】%s: %s\n", "zq_yosou", __LINE__, sql, message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

void restore_hs_temp_store() {
    if (g_hs_batch.temp_store < 0 || !g_hs_batch.db) return;
    const std::string back = "PRAGMA temp_store=" + std::to_string(g_hs_batch.temp_store);
    exec_hs(back.c_str());
}

// Inside a feeder of a batch, back to where the feeder's file began;
// otherwise the work since the last commit.
void rollback_hs() {
    if (g_hs_batch.feeding) {
        exec_hs("ROLLBACK TO zqb_feed");
    } else if (g_hs_dbc) {
        zqb_transact(g_hs_dbc, 0);
    }
}
void commit_hs() {
    if (g_hs_dbc) zqb_transact(g_hs_dbc, 1);
}
// Commits what the feeder added so far and begins its next batch with the
// write lock, so that a second program feeding the file waits for this one.
bool next_batch_hs() {
    if (g_hs_dbc && odbc::begin_write(g_hs_dbc)) return true;
    zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
    rollback_hs();
    return false;
}

// The prediction database's transaction of the open batch, begun with the
// write lock when the batch's first feeder runs. Temporary pages in memory,
// set before the transaction begins, as for the main connection's batch.
bool hs_batch_writing(SQLHDBC main, sqlite3* db) {
    if (g_hs_batch.main == main && g_hs_batch.db == db) {
        return sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE || odbc::begin_write(g_hs_dbc);
    }
    g_hs_batch = {main, db, -1, false};
    sqlite3_stmt* st = nullptr;
    int temp_store = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        temp_store = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (temp_store >= 0 && temp_store != 2 && exec_hs("PRAGMA temp_store=MEMORY")) g_hs_batch.temp_store = temp_store;
    // Its commit with the batch's puts the checkpoint off too.
    tfstore::hold_checkpoint(g_hs_dbc, db);
    return odbc::begin_write(g_hs_dbc);
}

// One feeder's file: inside a batch of the main connection a savepoint of
// the prediction database's batch transaction; otherwise transactions of
// its own, committed every so many records.
class Feed {
public:
    // false: the write lock was not had (1003 set, nothing left open).
    bool begin() {
        SQLHDBC main = get_current_hdbc();
        sqlite3* db = tfstore::batch_open(main) ? zqb_sqlite_of(g_hs_dbc) : nullptr;
        if (!db) return next_batch_hs();
        if (!hs_batch_writing(main, db)) {
            // Not a write transaction: nothing of the batch is in it.
            zqb_transact(g_hs_dbc, 0);
            zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
            return false;
        }
        if (!exec_hs("SAVEPOINT zqb_feed")) {
            zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
            return false;
        }
        g_hs_batch.feeding = in_batch_ = true;
        return true;
    }
    // Between records: outside a batch the work so far is committed.
    bool next() { return in_batch_ || next_batch_hs(); }
    // The file failed: what it added goes. -1.
    int fail() {
        rollback_hs();
        end();
        return -1;
    }
    // The file is done: committed, or kept in the batch. n.
    int done(int n) {
        if (in_batch_) {
            if (!exec_hs("RELEASE zqb_feed")) {
                zqb_set_last_error(ZQB_ERR_SQL);
                return fail();
            }
            end();
        } else {
            commit_hs();
        }
        return n;
    }

private:
    void end() {
        if (!in_batch_) return;
        exec_hs("RELEASE zqb_feed");  // after a rollback to it: nothing left to keep
        g_hs_batch.feeding = in_batch_ = false;
    }
    bool in_batch_ = false;
};

// Race code, spaces-filled history record with its race code and the
// fields one source gives; base is the record or block, horse the horse
// record (past runs only).
void make_history(char* data, const char* base, const char* horse, bool pastrun) {
    std::memset(data, ' ', ZQB_HISTORY_SIZE);
    data[ZQB_HISTORY_SIZE] = '\0';
    std::memcpy(data, base, 2);
    std::memcpy(data + 2, base + 12, 8);
    std::memcpy(data + 10, base + 10, 2);
    for (const tfstore::HistoryField& f : kHistory) {
        int from = pastrun ? f.pastrun : f.results2;
        if (from < 0) continue;
        const char* src = pastrun && f.from_horse ? horse : base;
        std::memcpy(data + f.at, src + from, static_cast<size_t>(f.width));
    }
    if (!pastrun) data[20] = '?';
}

std::string race_code_of(const char* head) {
    return std::string(head, 2) + std::string(head + 12, 8) + std::string(head + 10, 2);
}

// "2008年02月16日東京05R-name": the feeders' label of one run.
std::string run_label(const char* head, const char* name30) {
    char name[31];
    buf2str(name, name30, 30);
    del_tspace(name);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d年%02d月%02d日%s%02dR-%s", mui(head + 12, 4), mui(head + 16, 2),
                  mui(head + 18, 2), zqb_place_name(head, 2), mui(head + 10, 2), name);
    return buf;
}

// Reports one run; false when it failed (the caller stops).
bool add_run(const std::string& race, const std::string& horse, char* sire, const std::string& jockey,
             const std::string& stable, const std::string& surface, int distance, int number, int date,
             char* data, const std::string& label, int position, int total) {
    int r = ZQB_AddHSData(race.c_str(), horse.c_str(), sire, jockey.c_str(), stable.c_str(),
                          surface.c_str(), distance, number, date, data);
    char text[256];
    if (r < 0) {
        std::snprintf(text, sizeof text, "%sの処理に失敗しました(%d)", label.c_str(), ZQB_GetLastError());
        zqb_report_progress(position, total, text);
        return false;
    }
    std::snprintf(text, sizeof text, "予想用成績処理..%s(%s)", r == 1 ? "SKIP" : "追加", label.c_str());
    zqb_report_progress(position, total, text);
    return true;
}

bool crlf_at_end(const char* rec, int length) { return rec[length - 2] == '\r' && rec[length - 1] == '\n'; }

}  // namespace

namespace tfstore {

const HistoryField* history_fields(int* count) {
    *count = static_cast<int>(std::size(kHistory));
    return kHistory;
}

bool settle_prediction_batch(SQLHDBC main, bool commit) {
    if (!main || g_hs_batch.main != main) return true;
    bool ok = true;
    if (g_hs_dbc && g_hs_open) {
        ok = !commit || SQL_SUCCEEDED(zqb_transact(g_hs_dbc, 1));
        if (!ok || !commit) zqb_transact(g_hs_dbc, 0);
        // On the disk before the main database commits its part.
        if (ok && commit) ok = sync_log(g_hs_batch.db);
    }
    restore_hs_temp_store();
    g_hs_batch = {};
    if (!ok) zqb_set_last_error(ZQB_ERR_SQL);
    return ok;
}

sqlite3* prediction_sqlite() { return g_hs_open ? zqb_sqlite_of(g_hs_dbc) : nullptr; }

bool write_prediction(const std::function<bool(sqlite3*)>& step) {
    sqlite3* db = prediction_sqlite();
    if (!db) return false;
    SQLHDBC main = get_current_hdbc();
    if (batch_open(main) && main != g_hs_dbc) {
        if (!hs_batch_writing(main, db) || !exec_hs("SAVEPOINT zqb_note")) return false;
        const bool ok = step(db);
        if (!ok) exec_hs("ROLLBACK TO zqb_note");
        exec_hs("RELEASE zqb_note");
        return ok;
    }
    if (!odbc::begin_write(g_hs_dbc)) {
        zqb_transact(g_hs_dbc, 0);
        return false;
    }
    const bool ok = step(db) && SQL_SUCCEEDED(zqb_transact(g_hs_dbc, 1));
    if (!ok) zqb_transact(g_hs_dbc, 0);
    return ok;
}

}  // namespace tfstore

void zqb_change_pair(int flag, SQLHENV henv, SQLHDBC hdbc) {
    if (flag == 1) {
        // The pair switched in is never the one to come back to: saved, it
        // would outlive its connection's close.
        if (!zqb_saved_main.hdbc && get_current_hdbc() != hdbc)
            zqb_saved_main = {get_current_henv(), get_current_hdbc()};
        zqb_set_current(henv, hdbc);
    } else if (flag == 0) {
        if (zqb_saved_main.hdbc) zqb_set_current(zqb_saved_main.henv, zqb_saved_main.hdbc);
    }
}

int ZQB_OpenHSDB(const char* path) {
    if (g_hs_env || g_hs_dbc) ZQB_CloseHSDB();
    g_hs_open = 0;
    zqb_alloc_handles(&g_hs_env, &g_hs_dbc);
    if (!g_hs_env || !g_hs_dbc) {
        ZQB_CloseHSDB();
        zqb_set_last_error(ZQB_ERR_CONNECT);
        return 0;
    }
    if (zqb_connect_file_quiet(g_hs_dbc, path) != 0) {
        zqb_free_handles(g_hs_env, g_hs_dbc);
        g_hs_env = nullptr;
        g_hs_dbc = nullptr;
        zqb_set_last_error(ZQB_ERR_CONNECT);
        return 0;
    }
    if (!zqb_set_commit_mode(g_hs_dbc, 1)) {
        zqb_disconnect(g_hs_dbc);
        ZQB_CloseHSDB();
        zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
        return 0;
    }
    g_hs_open = 1;
    return 1;
}

void ZQB_CloseHSDB() {
    // Closing commits what a batch fed (the connection commits as it goes).
    g_hs_batch = {};
    // Never leave the library on a connection that is about to go.
    if (is_current(g_hs_dbc)) zqb_change_pair(0, nullptr, nullptr);
    if (is_current(g_hs_dbc)) zqb_set_current(nullptr, nullptr);
    if (g_hs_dbc && zqb_saved_main.hdbc == g_hs_dbc) zqb_saved_main = {};
    if (g_hs_dbc && g_hs_open) zqb_disconnect(g_hs_dbc);
    if (g_hs_env || g_hs_dbc) zqb_free_handles(g_hs_env, g_hs_dbc);
    g_hs_env = nullptr;
    g_hs_dbc = nullptr;
    g_hs_open = 0;
}

int ZQB_IsHSDB() { return g_hs_open; }

SQLHDBC zqb_hs_connection() { return g_hs_open ? g_hs_dbc : nullptr; }

void ZQB_ChangeDB(int flag) { zqb_change_pair(flag, g_hs_env, g_hs_dbc); }

int ZQB_CreateHSDBTable() {
    zqb_set_last_error(0);
    if (!g_hs_dbc || zqb_exec_once(g_hs_dbc, kCreateTable) != 0) {
        zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
        return 0;
    }
    // A table stays made, as the Access files keep their definitions
    // outside transactions: a later rollback of rows must not take it.
    commit_hs();
    return 1;
}

int ZQB_CreateHSDBIndex() {
    for (const char* sql : kIndexes) {
        if (!g_hs_dbc || zqb_exec_once(g_hs_dbc, sql) != 0) {
            zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
            return 0;
        }
        commit_hs();
    }
    return 1;
}

int ZQB_AddHSData(const char* race, const char* horse, char* sire, const char* jockey,
                  const char* stable, const char* surface, int distance, int number, int date,
                  char* data) {
    if (!g_hs_open) {
        zqb_set_last_error(ZQB_ERR_NOT_CONNECTED);
        rollback_hs();
        return -1;
    }
    // The insert runs on SQLite itself, where no transaction opens by
    // itself as the driver's do: with none open, one is begun with the
    // write lock, so the check below holds until the insert and the
    // caller's rollback takes the row back.
    if (sqlite3* db = zqb_sqlite_of(g_hs_dbc); db && sqlite3_get_autocommit(db) && !odbc::begin_write(g_hs_dbc)) {
        zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
        rollback_hs();
        return -1;
    }
    char race_buf[16], horse_buf[16];
    std::snprintf(race_buf, sizeof race_buf, "%s", race ? race : "");
    std::snprintf(horse_buf, sizeof horse_buf, "%s", horse ? horse : "");

    // Present already: skipped. A check that fails is a failure, never a
    // silent skip.
    {
        tfstore::Lookup present;
        if (!present.prepare(g_hs_dbc, "select count(*) from ZQSEIY where RACECD=? and UMACD=?;",
                             {race_buf, horse_buf})) {
            zqb_set_last_error(ZQB_ERR_LOOKUP);
            rollback_hs();
            return -1;
        }
        int r = present.run();
        if (r < 0) {
            zqb_set_last_error(ZQB_ERR_LOOKUP);
            rollback_hs();
            return -1;
        }
        zqb_set_last_error(0);
        if (r == 1 && present.number > 0) return 1;
    }

    // A blank sire comes from the horse master of the current connection
    // (the main database): seven spaces when the horse is not there, empty
    // when it cannot be read.
    if (data[97] == ' ') {
        std::memcpy(sire, "       ", 8);
        tfstore::Lookup lookup;
        int r = -1;
        SQLHDBC main = get_current_hdbc();
        // A horse the open batch holds is read as the batch will write it
        // (a NULL code reads as an empty one, as from the table).
        char held[8];
        if (main && tfstore::held_horse_sire(tfstore::batch_horse_rows(main), horse_buf, false, held, sizeof held) >= 0) {
            std::memcpy(sire, held, sizeof held);
        } else {
            if (main && lookup.prepare(main, "select SYUBOCD,0 from ZQHORSE where UMACD=?;", {horse_buf}, true))
                r = lookup.run();
            if (r < 0) sire[0] = '\0';
            else if (r == 1) buf2str(sire, lookup.text, static_cast<int>(strnlen(lookup.text, 7)));
        }
        size_t n = std::strlen(sire);
        if (n > 0) {
            std::memset(data + 97, ' ', 7);
            std::memcpy(data + 97, sire, n);
        }
    }

    // Race fields that a results-2 record lacks, from the race's record.
    std::string surface_text = surface ? surface : "";
    if (data[20] == '?' && g_race_fields) {
        std::string fresh;
        const std::string* fields = &fresh;
        if (g_race_kept.on && g_race_kept.race == race_buf) {
            fields = g_race_kept.found ? &g_race_kept.record : nullptr;
        } else {
            fresh.assign(ZQB_RACE_RECORD_SIZE + 1, ' ');
            const int found = g_race_fields(race_buf, fresh.data());
            if (g_race_kept.on) {
                g_race_kept.race = race_buf;
                g_race_kept.found = found;
                g_race_kept.record = fresh;
            }
            if (!found) fields = nullptr;
        }
        if (fields) {
            const std::string& work = *fields;
            for (const tfstore::HistoryField& f : kHistory)
                if (f.race >= 0) std::memcpy(data + f.at, work.data() + f.race, static_cast<size_t>(f.width));
            surface_text.assign(work.data() + 120, 1);
            distance = mui(work.data() + 124, 4);
        }
    }

    // On SQLite itself where the driver runs this program's SQLite (kept
    // compiled for the next run), as registration's own statements.
    tfstore::Stmt insert;
    char sire_buf[16], jockey_buf[16], stable_buf[16], surface_buf[8];
    std::snprintf(sire_buf, sizeof sire_buf, "%s", sire);
    std::snprintf(jockey_buf, sizeof jockey_buf, "%s", jockey ? jockey : "");
    std::snprintf(stable_buf, sizeof stable_buf, "%s", stable ? stable : "");
    std::snprintf(surface_buf, sizeof surface_buf, "%s", surface_text.c_str());
    char* texts[] = {race_buf, horse_buf, sire_buf, jockey_buf, stable_buf, surface_buf};
    int numbers[] = {distance, number, date};
    SQLLEN ind[10];
    bool ok = insert.prepare(g_hs_dbc, "insert into ZQSEIY values(?,?,?,?,?,?,?,?,?,?);");
    for (int i = 0; ok && i < 6; ++i) ok = insert.bind_text(i + 1, texts[i], &ind[i]);
    for (int i = 0; ok && i < 3; ++i) ok = insert.bind_int(i + 7, &numbers[i], &ind[6 + i]);
    ok = ok && insert.bind_text(10, data, &ind[9]) && insert.execute();
    if (!ok) {
        zqb_set_last_error(ZQB_ERR_INSERT);
        rollback_hs();
        return -1;
    }
    return 0;
}

int ZQB_RegisterSei2ToYosou(const char* path, ZqbRaceFieldsCb race_fields) {
    if (!race_fields) return -1;
    g_race_fields = race_fields;
    zqb_set_last_error(0);
    if (!g_hs_open) return 0;
    const int n = static_cast<int>(get_filename_size(path) / kResults2Length);
    if (n <= 0) return 0;
    tfstore::RecordFile file(path);
    std::FILE* f = file.get();
    if (!f) {
        zqb_set_last_error(ZQB_ERR_OPEN_DATA);
        return -1;
    }
    Feed feed;
    if (!feed.begin()) return -1;
    struct Kept {
        Kept() { g_race_kept.on = true; }
        ~Kept() { g_race_kept = {}; }
    } kept;
    char rec[kResults2Length];
    for (int i = 1; i <= n; ++i) {
        if (std::fread(rec, 1, sizeof rec, f) != sizeof rec || !crlf_at_end(rec, kResults2Length)) {
            zqb_set_last_error(ZQB_ERR_BAD_RECORD);
            return feed.fail();
        }
        char sire[8] = "       ";
        char data[ZQB_HISTORY_SIZE + 1];
        make_history(data, rec, nullptr, false);
        if (!add_run(race_code_of(rec), std::string(rec + 27, 7), sire, std::string(rec + 162, 5),
                     std::string(rec + 217, 5), " ", 0, mui(rec + 23, 2), mui(rec + 12, 8), data,
                     run_label(rec, rec + 34), i, n))
            return feed.fail();
        if (i % 500 == 0 && i < n && !feed.next()) return -1;
    }
    return feed.done(n);
}

int ZQB_RegisterUmaToYosou(const char* path) {
    zqb_set_last_error(0);
    if (!g_hs_open) return 0;
    const int n = static_cast<int>(get_filename_size(path) / kHorseLength);
    if (n <= 0) return 0;
    tfstore::RecordFile file(path);
    std::FILE* f = file.get();
    if (!f) {
        zqb_set_last_error(ZQB_ERR_OPEN_DATA);
        return -1;
    }
    Feed feed;
    if (!feed.begin()) return -1;
    std::string rec(kHorseLength, '\0');
    for (int h = 1; h <= n; ++h) {
        // A bad record takes back what the file added since the last
        // commit (in a batch: the whole file), as a failed run does.
        if (std::fread(rec.data(), 1, rec.size(), f) != rec.size() || !crlf_at_end(rec.data(), kHorseLength)) {
            zqb_set_last_error(ZQB_ERR_BAD_RECORD);
            return feed.fail();
        }
        for (int b = 0; b < kPastRuns; ++b) {
            const char* run = rec.data() + kPastRunAt + kPastRunStride * b;
            if (run[0] == ' ') break;
            char sire[8];
            buf2str(sire, rec.data() + 97, 7);
            char data[ZQB_HISTORY_SIZE + 1];
            make_history(data, run, rec.data(), true);
            int position = 5 * (h - 1) + b + 1;
            if (!add_run(race_code_of(run), rec.substr(0, 7), sire, std::string(run + 254, 5),
                         std::string(run + 309, 5), std::string(run + 115, 1), mui(run + 119, 4),
                         mui(run + 152, 2), mui(run + 12, 8), data, run_label(run, rec.data() + 7),
                         position, 5 * n))
                return feed.fail();
        }
        if (h % 100 == 0 && h < n && !feed.next()) return -1;
    }
    return feed.done(n);
}
