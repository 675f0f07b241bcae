// Inserting the rows of a wide runner-result table: through the database
// library's prepared-statement road (ODBC, the SQLite driver, bound text
// parameters, a commit every 2500 rows) against the SQLite C API doing the
// same directly. Prints rows per second of each and their ratio. --smoke:
// 300 rows once each way, the table read back and checked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "support.h"
#include "zq_odbc.h"

namespace {

// Counts the two key columns plus C2 to C59. The table, the insert's placeholders, the row buffers
// and the bindings all take their width from it, so they stay in step.
constexpr int kColumns = 60;
int g_rows = 5000;
int g_commit_every = 2500;

// Numbering starts at 2 so that a column's name is its index in the row: C7 is filled from row[7],
// which check_table relies on.
std::string create_text() {
    std::string s = "create table R (RACECD TEXT(12), UMACD TEXT(7)";
    for (int c = 2; c < kColumns; ++c) s += ", C" + std::to_string(c) + " TEXT(12)";
    return s + ", CONSTRAINT KEYDATA PRIMARY KEY(RACECD, UMACD))";
}

std::string insert_text() {
    std::string s = "insert into R values (?";
    for (int c = 1; c < kColumns; ++c) s += ",?";
    return s + ")";
}

// Row r, column c, as an importer would have cut it from a record.
void fill(std::vector<std::vector<char>>& row, int r) {
    // Sixteen successive rows share a race code: rows 0 to 15 give 052008000011, row 299 gives
    // 052008001811 (299 / 16 = 18). The modulo holds the middle part to eight digits, so the code
    // is 12 characters plus the terminator.
    std::snprintf(row[0].data(), 13, "05%08u11", static_cast<unsigned>(20080000 + r / 16) % 100000000u);
    // The row number makes UMACD distinct, so no two rows of a run clash on the primary key.
    std::snprintf(row[1].data(), row[1].size(), "%07d", r);
    for (int c = 2; c < kColumns; ++c) std::snprintf(row[static_cast<size_t>(c)].data(), 13, "%d", r * c);
}

using tfbench::Folder;

// Smoke mode: the table holds every row once, as filled (the last row's
// key and a column read back).
void check_table(const std::string& db, const char* side) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // A failed query leaves -1 in both, which can't equal g_rows, so the check below reports it.
    long long rows = -1, keys = -1;
    if (sqlite3_prepare_v2(h, "select count(*), count(distinct UMACD) from R", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int64(st, 0), keys = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    const int last = g_rows - 1;
    char key[16];
    std::snprintf(key, sizeof key, "%07d", last);
    // Both stay empty if the select fails or finds no row, and then the comparison at the end
    // fails.
    std::string c7, race;
    if (sqlite3_prepare_v2(h, "select C7, RACECD from R where UMACD = ?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) {
            c7 = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            race = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    tfbench::smoke_check(rows == g_rows && keys == g_rows, "%s: %lld rows (%lld keys) in the table, %d inserted", side,
                         rows, keys, g_rows);
    char want_race[16];
    std::snprintf(want_race, sizeof want_race, "05%08d11", 20080000 + last / 16);
    tfbench::smoke_check(c7 == std::to_string(last * 7) && race == want_race,
                         "%s: row %s holds C7 %s, RACECD %s; %d and %s were inserted", side, key, c7.c_str(),
                         race.c_str(), last * 7, want_race);
}


void BM_StoreInsert(benchmark::State& state) {
    // The buffers are bound once by address and refilled for each row, so they must not be resized
    // or moved while the statement is in use.
    std::vector<std::vector<char>> row(kColumns, std::vector<char>(16));
    for (auto _ : state) {
        state.PauseTiming();
        Folder f;
        std::string db = (f.path / "zq3db.mdb").string();
        odbc::create_database(db);
        ZQB_start_c(db.c_str());
        zqb_exec_once(get_current_hdbc(), create_text().c_str());
        zqb_transact(get_current_hdbc(), 1);
        SQLHSTMT st = nullptr;
        zqb_prepare(&st, get_current_hdbc(), insert_text().c_str());
        std::vector<SQLLEN> ind(kColumns);
        for (int c = 0; c < kColumns; ++c) zqb_bind_param_text(st, c + 1, row[static_cast<size_t>(c)].data(), &ind[static_cast<size_t>(c)]);
        state.ResumeTiming();
        for (int r = 0; r < g_rows; ++r) {
            fill(row, r);
            if (zqb_execute(st) != 0) state.SkipWithError("insert failed");
            if ((r + 1) % g_commit_every == 0) zqb_transact(get_current_hdbc(), 1);
        }
        // Commits the rows after the last full batch: with 300 rows and a commit every 120, the
        // final 60.
        zqb_transact(get_current_hdbc(), 1);
        state.PauseTiming();
        zqb_free_stmt(&st);
        ZQB_end();
        // Runs after ZQB_end, so the check reads through its own connection what was committed to
        // the file.
        if (tfbench::smoke()) check_table(db, "tfstore");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * g_rows);
    // The reporter in tfbench::run looks the counter up by this exact name; without it the rate
    // counts as 0 and no ratio is printed.
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, g_rows);
}

void BM_SqliteInsert(benchmark::State& state) {
    std::vector<std::vector<char>> row(kColumns, std::vector<char>(16));
    for (auto _ : state) {
        state.PauseTiming();
        Folder f;
        std::string db = (f.path / "zq3db.mdb").string();
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        // In WAL mode with synchronous NORMAL, a commit appends to the log without syncing it each
        // time.
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(h, create_text().c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, insert_text().c_str(), -1, &st, nullptr);
        state.ResumeTiming();
        // Without an open transaction SQLite would commit each insert on its own.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (int r = 0; r < g_rows; ++r) {
            fill(row, r);
            // SQLITE_STATIC makes SQLite read the buffers in place, which holds because fill
            // touches them again only after the step and reset.
            for (int c = 0; c < kColumns; ++c)
                sqlite3_bind_text(st, c + 1, row[static_cast<size_t>(c)].data(), -1, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(st);
            if ((r + 1) % g_commit_every == 0) {
                sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            }
        }
        // Closes the transaction left open by the loop: empty when the row count is a multiple of
        // the batch (5000 and 2500), else holding the remainder.
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(h);
        if (tfbench::smoke()) check_table(db, "SQLite");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * g_rows);
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, g_rows);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    // Not a multiple on purpose of the check: 300 rows commit at 120 and 240, so the final partial
    // batch is exercised too.
    if (tfbench::smoke()) g_rows = 300, g_commit_every = 120;
    // Registered after take_smoke because timed() chooses between one iteration and a minimum time
    // by the smoke flag.
    tfbench::timed(benchmark::RegisterBenchmark("BM_SqliteInsert", BM_SqliteInsert)->Unit(benchmark::kMillisecond), 1.0);
    tfbench::timed(benchmark::RegisterBenchmark("BM_StoreInsert", BM_StoreInsert)->Unit(benchmark::kMillisecond), 1.0);
    // "Store" picks out the layer's run by name, so the other benchmark's name must not contain
    // it.
    return tfbench::smoke_end(tfbench::run(argc, argv, "Store", "rows/s: tfstore %.0f, SQLite C API %.0f, ratio %.2f\n"));
}
