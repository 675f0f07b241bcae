// Registering a horse file of 10,000 records (the master, its lines and the
// name lists, one transaction) against the plain SQLite C API inserting the
// same horse rows into the same table. Prints rows per second of each and
// their ratio. --smoke: 200 records once each way, the rows read back and
// checked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recwriter.h"
#include "schema.h"
#include "support.h"
#include "tfbase.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

// Times two ways of loading the same generated horse records and reports each as rows per second.
// The records are written to one file on first use; one side hands that file to the registration
// call, the other cuts it by the record layout and binds the pieces to a prepared insert. Each
// iteration creates its database in a new folder, so no rows carry over. The row count is shared
// by the generator, both loops and the check, so it must be settled before the file is first made.
int g_rows = 10000;

using tfbench::Folder;

// Smoke mode: ZQHORSE holds one row a record, and a record's name, dam and
// prize as written (the name is CP932 in the record and the table).
void check_horses(const std::string& db, const char* side) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Starting at -1 makes a failed open or query fail the check, since no record count is
    // negative.
    long long rows = -1;
    if (sqlite3_prepare_v2(h, "select count(distinct UMACD) from ZQHORSE", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // The last record is probed, so a load that stopped early is caught. With 200 records the code
    // is "0000199", and both dam and prize must read 199.
    const int probe = g_rows - 1;
    char code[16];
    std::snprintf(code, sizeof code, "%07d", probe);
    std::string name, dam;
    long long prize = -1;
    if (sqlite3_prepare_v2(h, "select KBAMEI, MCODE, SYOKIN from ZQHORSE where UMACD = ?", -1, &st, nullptr) ==
        SQLITE_OK) {
        // SQLITE_STATIC makes no copy, which is sound here because code outlives the statement.
        sqlite3_bind_text(st, 1, code, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) {
            name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            dam = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            while (!dam.empty() && dam.back() == ' ') dam.pop_back();  // a code keeps its field's width
            prize = sqlite3_column_int64(st, 2);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    tfbench::smoke_check(rows == g_rows, "%s: %lld horses in ZQHORSE, %d records", side, rows, g_rows);
    tfbench::smoke_check(name == "ベンチホース" && dam == std::to_string(probe % 500) && prize == probe,
                         "%s: horse %s reads name %zu bytes, dam %s, prize %lld", side, code, name.size(), dam.c_str(),
                         prize);
}

// The horse file, made once.
const std::string& horse_file() {
    // Static, so the folder lasts as long as the path handed out to both benchmarks.
    static Folder folder;
    static std::string path;
    if (path.empty()) {
        std::string data;
        for (int i = 0; i < g_rows; ++i) {
            recwriter::Record r("horse");
            char code[16];
            std::snprintf(code, sizeof code, "%07d", i);
            // The remainders make dams, owners and farms repeat: record 1234 gets dam 234, owner
            // 34 and farm 34. The check works out the dam with the same 500, so change both
            // together.
            r.set("UMACD", code).set("KBAMEI", u8"ベンチホース").set("MKDATE", 20240101)
                .set("MCODE", std::to_string(i % 500)).set("MNAME", u8"母馬")
                .set("BANUSI", "owner " + std::to_string(i % 300)).set("SEISAN", "farm " + std::to_string(i % 200))
                .set("SYOKIN", i).set("SRYO", "1 2 3 4");
            data += r.str();
        }
        path = (folder.path / "zol_uma.zq3").string();
        recwriter::write_file(path, data);
    }
    return path;
}


// Database creation, session start and ZQB_end are kept off the clock, leaving the registration
// call as the measured work. The session ends before the check opens the database on its own
// connection.
void BM_HorseRegister(benchmark::State& state) {
    const std::string& file = horse_file();
    for (auto _ : state) {
        state.PauseTiming();
        Folder f;
        std::string db = (f.path / "zq3db.mdb").string();
        ZQB_mk_newDB(db.c_str());
        ZQB_start_c(db.c_str());
        state.ResumeTiming();
        if (ZQB_register(0, file.c_str(), nullptr, nullptr) != 0) state.SkipWithError("registration failed");
        state.PauseTiming();
        ZQB_end();
        if (tfbench::smoke()) check_horses(db, "registration");
        state.ResumeTiming();
    }
    // Counts horse records only, so both benchmarks' rates share one unit.
    state.SetItemsProcessed(state.iterations() * g_rows);
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, g_rows);
}

// The same horse rows, cut from the same records by the same layout, bound
// as texts and numbers and inserted in one transaction.
void BM_SqliteHorseInsert(benchmark::State& state) {
    const std::string& file = horse_file();
    std::string data;
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        // Records lie back to back at a stride of 5166 bytes, so record 2 starts at byte 10332. A
        // shorter file is reported as a failed read.
        data.resize(static_cast<size_t>(g_rows) * 5166);
        if (!f || std::fread(data.data(), 1, data.size(), f) != data.size()) state.SkipWithError("read failed");
        if (f) std::fclose(f);
    }
    const tfstore::RecordLayout* layout = tfstore::find_layout("horse");
    std::vector<const tfstore::Field*> fields;
    std::string sql = "insert into ZQHORSE (", marks;
    for (const tfstore::SchemaColumn& c : tfstore::schema_find("ZQHORSE")->columns) {
        // Fields are gathered in the column order of the statement, so fields[c] always belongs to
        // parameter c + 1.
        fields.push_back(tfstore::find_field(*layout, c.name));
        // An empty marks means the first column, so it decides the comma for both lists and must
        // be extended last. Two columns A and B give "(A, B) values (?, ?)".
        sql += (marks.empty() ? "" : ", ") + std::string(c.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    sql += ") values (" + marks + ")";
    for (auto _ : state) {
        state.PauseTiming();
        Folder f;
        std::string db = (f.path / "zq3db.mdb").string();
        ZQB_mk_newDB(db.c_str());
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        state.ResumeTiming();
        // One transaction spans all the rows; without it each insert would commit by itself. The
        // commit is timed too.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        char buf[128];
        for (int r = 0; r < g_rows; ++r) {
            const char* rec = data.data() + static_cast<size_t>(r) * 5166;
            for (size_t c = 0; c < fields.size(); ++c) {
                const tfstore::Field* fd = fields[c];
                if (fd->form == tfstore::Form::kNumber) {
                    sqlite3_bind_int(st, static_cast<int>(c) + 1, mui(rec + fd->offset, fd->width));
                } else {
                    buf2str(buf, rec + fd->offset, fd->width);
                    if (fd->form != tfstore::Form::kAsIs) del_tspace(buf);
                    // buf is reused for the next field, so SQLite must take its own copy before
                    // the step.
                    sqlite3_bind_text(st, static_cast<int>(c) + 1, buf, -1, SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(st);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // Finalized first, because sqlite3_close refuses a connection that still has statements.
        sqlite3_finalize(st);
        sqlite3_close(h);
        if (tfbench::smoke()) check_horses(db, "SQLite");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * g_rows);
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, g_rows);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    // Must come before the benchmarks run, as the horse file keeps the size it was first made
    // with.
    if (tfbench::smoke()) g_rows = 200;
    tfbench::timed(
        benchmark::RegisterBenchmark("BM_SqliteHorseInsert", BM_SqliteHorseInsert)->Unit(benchmark::kMillisecond), 1.0);
    tfbench::timed(benchmark::RegisterBenchmark("BM_HorseRegister", BM_HorseRegister)->Unit(benchmark::kMillisecond),
                   1.0);
    return tfbench::smoke_end(tfbench::run(argc, argv, "Register",
                                           "horse rows/s: registration %.0f, SQLite C API insert %.0f, ratio %.2f\n"));
}
