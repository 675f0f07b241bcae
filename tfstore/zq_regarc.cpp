// The record of archives a registration run committed and has not settled,
// and the prediction database's proof of its part of each.
#include "zq_regarc.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "tfbase.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_yosou.h"

namespace {

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS ZQREGARC (PATH TEXT NOT NULL PRIMARY KEY, FSIZE INTEGER NOT NULL, "
    "MTIME INTEGER NOT NULL, MOVE INTEGER NOT NULL)";

sqlite3* current_db() {
    SQLHDBC hdbc = get_current_hdbc();
    return hdbc ? zqb_sqlite_of(hdbc) : nullptr;
}

bool has_table(sqlite3* db) {
    if (!db) return false;
    sqlite3_stmt* st = nullptr;
    bool there = false;
    if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and name='ZQREGARC'", -1, &st,
                           nullptr) == SQLITE_OK)
        there = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return there;
}

bool exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        dbgprintf("%s:%d【regarc】%s: %s\n", "zq_regarc", __LINE__, sql, message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// One writing step on the current connection: a savepoint of the open
// batch, or a transaction of its own with the write lock.
template <typename Fn>
int write(Fn&& fn) {
    SQLHDBC hdbc = get_current_hdbc();
    sqlite3* db = current_db();
    if (!hdbc || !db) return 0;
    tfstore::WriteTxn txn;
    const bool ok = txn.begin(hdbc) && fn(db);
    return txn.end(ok) ? 1 : 0;
}

bool insert(sqlite3* db, const RegisteredArchive& a) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO ZQREGARC (PATH, FSIZE, MTIME, MOVE) VALUES (?, ?, ?, ?)", -1,
                           &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, a.path.data(), static_cast<int>(a.path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, a.size);
    sqlite3_bind_int64(st, 3, a.mtime_ns);
    sqlite3_bind_int(st, 4, a.move);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return done;
}

// A path as a row holds it, read as bytes whatever its type (a number as
// its text, no path as none).
std::string path_bytes(sqlite3_stmt* st, int column) {
    const void* p = sqlite3_column_blob(st, column);
    return std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(st, column)));
}

// Every row of the table of db, in the order written; none without the
// table. false when the read failed.
bool read_rows(sqlite3* db, std::vector<RegisteredArchive>& out) {
    out.clear();
    if (!has_table(db)) return true;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT PATH, FSIZE, MTIME, MOVE FROM ZQREGARC ORDER BY rowid", -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RegisteredArchive a;
        a.path = path_bytes(st, 0);
        a.size = sqlite3_column_int64(st, 1);
        a.mtime_ns = sqlite3_column_int64(st, 2);
        a.move = sqlite3_column_int(st, 3);
        out.push_back(std::move(a));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Deletes the rows of these paths, by the bytes they were read as, whatever
// their type: a row written by another hand (a BLOB, a number, no path)
// goes too. One pass over the table, then each row by its rowid: compared
// by its bytes a path cannot use the table's key, and a statement a path
// read the whole table once a path (100,000 stale proofs took minutes).
bool delete_rows(sqlite3* db, const std::unordered_set<std::string>& paths) {
    if (paths.empty()) return true;
    std::vector<sqlite3_int64> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, PATH FROM ZQREGARC", -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (paths.count(path_bytes(st, 1))) rows.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return false;
    if (sqlite3_prepare_v2(db, "DELETE FROM ZQREGARC WHERE rowid = ?", -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (sqlite3_int64 row : rows) {
        sqlite3_bind_int64(st, 1, row);
        ok = sqlite3_step(st) == SQLITE_DONE && ok;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

// What a proof is matched by: the size and last change, then the path's
// bytes (a path may hold any byte).
std::string archive_key(const RegisteredArchive& a) {
    std::string key(16, '\0');
    std::memcpy(key.data(), &a.size, 8);
    std::memcpy(key.data() + 8, &a.mtime_ns, 8);
    return key + a.path;
}

// The function zqb_stale_proof(PATH, FSIZE, MTIME) on a connection while
// the object lives: 1 for a proof no record of the set names (its path's
// bytes, read as read_rows reads them, its size and last change).
class StaleProof {
public:
    explicit StaleProof(sqlite3* db) : db_(db) {
        ok_ = sqlite3_create_function_v2(db, kName, 3, SQLITE_UTF8, this, &StaleProof::call, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
    }
    ~StaleProof() {
        if (ok_) sqlite3_create_function_v2(db_, kName, 3, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    StaleProof(const StaleProof&) = delete;
    StaleProof& operator=(const StaleProof&) = delete;

    bool ok() const { return ok_; }
    // Whether a proof is stale: 1, 0, or -1 when the read failed.
    int any() const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT 1 FROM ZQREGARC WHERE zqb_stale_proof(PATH, FSIZE, MTIME) LIMIT 1", -1,
                               &st, nullptr) != SQLITE_OK)
            return -1;
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
    }

    std::unordered_set<std::string> recorded;  // archive_key of each record

private:
    static constexpr const char* kName = "zqb_stale_proof";
    static void call(sqlite3_context* c, int, sqlite3_value** v) {
        auto* self = static_cast<StaleProof*>(sqlite3_user_data(c));
        RegisteredArchive a;
        const void* p = sqlite3_value_blob(v[0]);
        a.path.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_value_bytes(v[0])));
        a.size = sqlite3_value_int64(v[1]);
        a.mtime_ns = sqlite3_value_int64(v[2]);
        sqlite3_result_int(c, self->recorded.count(archive_key(a)) ? 0 : 1);
    }

    sqlite3* db_;
    bool ok_ = false;
};

// Every proof whose path's bytes are those of a stale proof goes (a row of
// another hand of the same bytes too, as a record's deletion by its path
// takes it): one statement, a pass over the table for the stale paths and
// one for the deletion.
constexpr const char* kDeleteStale =
    "DELETE FROM ZQREGARC WHERE coalesce(CAST(PATH AS BLOB), X'') IN (SELECT coalesce(CAST(PATH AS BLOB), X'') "
    "FROM ZQREGARC WHERE zqb_stale_proof(PATH, FSIZE, MTIME))";

bool same_archive(const RegisteredArchive& a, const RegisteredArchive& b) {
    return a.path == b.path && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

}  // namespace

bool zqb_make_regarc_table(sqlite3* db) { return db && exec(db, kCreate); }

int zqb_ensure_regarc_table() {
    sqlite3* db = current_db();
    if (!db) return 0;
    if (has_table(db)) return 1;
    return write([](sqlite3* h) { return exec(h, kCreate); });
}

int zqb_note_regarc(const RegisteredArchive& a) {
    SQLHDBC main = get_current_hdbc();
    if (!main || !current_db()) return 0;
    // The prediction database's proof first: a record without it has its
    // prediction rows put in again by the next run.
    if (tfstore::prediction_sqlite() &&
        !tfstore::write_prediction([&](sqlite3* db) { return exec(db, kCreate) && insert(db, a); }))
        dbgprintf("%s:%d【regarc】the prediction database's proof not written\n", "zq_regarc", __LINE__);
    // Each file of the archive and the proof committed by themselves: on
    // the disk, in both databases, before the record says the archive is
    // registered (in a batch, ZQB_EndBatch keeps that order). Where the disk
    // refuses, no record: the next run registers the archive again.
    if (!tfstore::batch_open(main) &&
        (!tfstore::sync_log(tfstore::prediction_sqlite()) || !tfstore::sync_log(current_db())))
        return 0;
    return write([&](sqlite3* db) { return insert(db, a); });
}

int zqb_read_regarc(std::vector<RegisteredArchive>& out) {
    out.clear();
    sqlite3* db = current_db();
    if (!db) return 0;
    return read_rows(db, out) ? 1 : 0;
}

int zqb_read_regarc_proofs(std::vector<RegisteredArchive>& out) {
    out.clear();
    sqlite3* db = tfstore::prediction_sqlite();
    if (!db) return 0;
    return read_rows(db, out) ? 1 : 0;
}

bool zqb_regarc_proved(const std::vector<RegisteredArchive>& proofs, const RegisteredArchive& a) {
    return std::any_of(proofs.begin(), proofs.end(), [&](const RegisteredArchive& p) { return same_archive(p, a); });
}

int zqb_forget_regarc(const std::vector<std::string>& paths) {
    sqlite3* db = current_db();
    if (paths.empty() || (db && !has_table(db))) return 1;
    const std::unordered_set<std::string> gone(paths.begin(), paths.end());
    return write([&](sqlite3* db) { return delete_rows(db, gone); });
}

int zqb_prune_regarc_proofs() {
    sqlite3* pred = tfstore::prediction_sqlite();
    sqlite3* db = current_db();
    if (!pred || !db || !has_table(pred)) return 1;
    std::vector<RegisteredArchive> recorded;
    if (!read_rows(db, recorded)) return 0;
    StaleProof stale(pred);
    for (const RegisteredArchive& r : recorded) stale.recorded.insert(archive_key(r));
    if (!stale.ok()) return 0;
    // Nothing written, nor the write lock taken, when no proof is stale.
    const int any = stale.any();
    if (any <= 0) return any == 0 ? 1 : 0;
    // The main database's records are gone on the disk before their proofs
    // go: never a record left there without its proof.
    if (!tfstore::sync_log(db)) return 0;
    return tfstore::write_prediction([](sqlite3* h) { return exec(h, kDeleteStale); }) ? 1 : 0;
}
