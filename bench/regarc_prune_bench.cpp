// Stale proofs of the prediction database against the time of a run: one
// registration run of one archive into databases whose prediction database
// holds 100,000 proofs of archives no record names (ZQREGARC of
// khsdb3.mdb, as runs killed or refused before their records leave them),
// which the run prunes; against the baseline of the same run without them
// followed by a plain SQLite deletion of as many proofs (one statement on a
// connection of its own, in a prediction database of its own), and beside
// the run without them alone; in the same process. Each run's archive is a
// new file; the proofs are put in again before each run, outside the
// clock. Prints the runs per second of the run with the proofs and of the
// baseline, and their ratio (target: close to 1, the prune a pass over the
// proofs as one statement's deletion is; deleting each stale proof by a
// statement that read the whole table made it grow with the square of
// their number).
//
//   regarc_prune_bench [--proofs N]
//   regarc_prune_bench --smoke
//
// --smoke: 2,000 stale proofs, each run once; checks that every run
// registered its archive and left no proof behind in any prediction
// database (the run's own goes once its archive is settled; the baseline's
// by its deletion).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "recwriter.h"
#include "quiet_registration.h"
#include "support.h"
#include "tflogic/reghistory.h"
#include "win/path.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path root;
    std::string data, archive;  // the archive as the system names it
    int proofs = 0;             // stale proofs put in before each run into dbf_proofs
    int registered = 0;         // what the last run answered
    std::string error;          // the last failure outside the clock
} g;

// A copy of the archive under a name of its own (a new file, as a new
// week's archive is).
std::string fresh_archive() {
    static int copies = 0;
    const fs::path from = win::to_fs_path(g.archive);
    const fs::path to = from.parent_path() / "copies" / (std::to_string(++copies) + "_" + from.filename().string());
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return win::from_fs_path(to);
}

// n proofs of archives long settled in the prediction database of dbf, as
// runs that died before their records leave them: no record names them.
void put_stale_proofs(const fs::path& dbf, int n) {
    if (n == 0) return;
    sqlite3* db = nullptr;
    const std::string sql =
        "BEGIN; with recursive k(i) as (select 0 union all select i + 1 from k where i < " + std::to_string(n - 1) +
        ") insert or replace into ZQREGARC (PATH, FSIZE, MTIME, MOVE) select 'C:\\lzh\\old' || i || '.lzh', "
        "1000 + i, 1700000000000000000 + i, 1 from k; COMMIT;";
    char* err = nullptr;
    if (sqlite3_open_v2((dbf / "khsdb3.mdb").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        g.error = std::string("cannot put the proofs in: ") + (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
}

// The proofs the prediction database of dbf holds; -1 when it cannot be read.
long long proofs_in(const fs::path& dbf) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_open_v2((dbf / "khsdb3.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "select count(*) from ZQREGARC", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// One run of one archive into the databases of the folder dbf.
int run_once(const fs::path& dbf, const std::string& archive) {
    return tfbench::register_quietly(g.data, dbf, {archive});
}

// The proofs of the prediction database of dbf deleted by one plain
// statement on a connection of its own, as the driver's connections write
// (write-ahead log, synchronous NORMAL).
void plain_delete(const fs::path& dbf) {
    sqlite3* db = nullptr;
    char* err = nullptr;
    if (sqlite3_open_v2((dbf / "khsdb3.mdb").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL; DELETE FROM ZQREGARC WHERE MOVE = 1", nullptr, nullptr, &err) != SQLITE_OK)
        g.error = std::string("cannot delete the proofs: ") + (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
}

// A run after the proofs (none or g.proofs) were put into the folder
// proofs_in, outside the clock; with plain, the run into dbf_none and then
// the plain deletion of the proofs put in.
void run_with(benchmark::State& state, const fs::path& proofs_in, int proofs, bool plain) {
    for (auto _ : state) {
        state.PauseTiming();
        put_stale_proofs(proofs_in, proofs);
        const std::string archive = fresh_archive();
        state.ResumeTiming();
        g.registered = run_once(plain ? g.root / "dbf_none" : proofs_in, archive);
        if (plain) plain_delete(proofs_in);
    }
    if (!g.error.empty()) state.SkipWithError(g.error.c_str());
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, 1);
}

void BM_run_without_stale_proofs(benchmark::State& state) { run_with(state, g.root / "dbf_none", 0, false); }
void BM_run_with_stale_proofs(benchmark::State& state) {
    run_with(state, g.root / "dbf_proofs", g.proofs, false);
}
void BM_run_then_plain_delete(benchmark::State& state) { run_with(state, g.root / "dbf_plain", g.proofs, true); }

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    g.proofs = tfbench::smoke() ? 2000 : 100000;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--proofs") == 0 && i + 1 < argc) g.proofs = std::atoi(argv[++i]);
        else args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;
    tfbench::Folder own;
    g.root = tfbench::smoke() ? tfbench::smoke_folder("proofs") : own.path;
    for (const char* d : {"data", "lzh", "dbf_none", "dbf_proofs", "dbf_plain", "config", "run"})
        fs::create_directories(g.root / d);
    setenv("TURFORA_CONFIG_HOME", (g.root / "config").c_str(), 0);
    setenv("TURFORA_RUNTIME_DIR", (g.root / "run").c_str(), 0);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tffetch");
    g.data = win::from_fs_path(g.root / "data") + "/";
    if (init_history_data(g.data.c_str()) < 0) {
        std::fprintf(stderr, "cannot open the data folder %s\n", g.data.c_str());
        return 1;
    }
    std::vector<lha::Entry> e{
        {"zol_kis.zq3", recwriter::Record("jockey").set("BKISYCD", "J0001").set("KISYU", "A").set("MKDATE", 20240105).str(),
         1704067200}};
    g.archive = win::from_fs_path(g.root / "lzh" / "a.lzh");
    if (!lha::pack_entries(g.archive, e)) {
        std::fprintf(stderr, "cannot pack %s\n", g.archive.c_str());
        return 1;
    }
    // The databases made, outside the clock.
    for (const char* dbf : {"dbf_none", "dbf_proofs", "dbf_plain"})
        if (run_once(g.root / dbf, fresh_archive()) != 1) {
            std::fprintf(stderr, "the first run into %s did not register the archive\n", dbf);
            return 1;
        }
    std::printf("%d stale proofs before each run, one archive a run\n", g.proofs);
    tfbench::timed(benchmark::RegisterBenchmark("BM_run_without_stale_proofs", BM_run_without_stale_proofs)
                       ->Unit(benchmark::kMillisecond)
                       ->UseRealTime(),
                   5);
    tfbench::timed(benchmark::RegisterBenchmark("BM_run_with_stale_proofs", BM_run_with_stale_proofs)
                       ->Unit(benchmark::kMillisecond)
                       ->UseRealTime(),
                   5);
    // The baseline last: the rate the ratio is taken against.
    tfbench::timed(benchmark::RegisterBenchmark("BM_run_then_plain_delete", BM_run_then_plain_delete)
                       ->Unit(benchmark::kMillisecond)
                       ->UseRealTime(),
                   5);
    int rc = tfbench::run(n, args.data(), "with_stale",
                          "runs/s with the stale proofs %.2f, the run and a plain deletion %.2f, ratio %.3f\n");
    if (tfbench::smoke() && rc == 0) {
        tfbench::smoke_check(g.registered == 1, "the last run registered %d archives of 1", g.registered);
        for (const char* dbf : {"dbf_none", "dbf_proofs", "dbf_plain"}) {
            const long long left = proofs_in(g.root / dbf);
            tfbench::smoke_check(left == 0, "%s's prediction database holds %lld proofs after the run", dbf, left);
        }
    }
    term_history_data();
    return tfbench::smoke_end(rc);
}
