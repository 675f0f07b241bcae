// The progress sink's cost on a query: every runner row of a one-season
// sample database read through the statement layer, once with cb_SCP_wnd
// called for each row while the progress window is open (offscreen) and once
// without it; the ratio of the two times is printed (target: at most 1.25).
//
//   progress_sink_bench [--world FOLDER]   (default: a world made by tfsample)
//   progress_sink_bench --smoke --world FOLDER
//
// --smoke reads the rows once each way and checks that both reads give the
// rows a plain count gives, with the progress window open for the sink's.
#include <stdlib.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "support.h"
#include "tflogic/scp.h"
#include "ui/app.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace {

const char* const query =
    "SELECT RACECD, UMACD, KBAMEI, UMABAN, KINRYO, BATAI, KISYU, NINKI, ODDS, KTIME FROM ZQSEI2 ORDER BY RACECD, UMABAN";
constexpr int columns = 10;
long long row_count = 0;
long long sink_rows = -1;  // what the sink's last read gave
bool sink_window = false;  // the progress window stood open for it

// Reads every row; with the sink, reports each row as the queries do.
long long read_rows(bool sink) {
    SQLHSTMT st = ZQB_sqldirect(query);
    if (!st) return 0;
    char buf[256];
    long long rows = 0;
    for (int rc = 0; rc == 0;) {
        for (int c = 1; c <= columns && rc == 0; ++c) rc = ZQB_sqlgetdata2(st, columns, c, buf, sizeof buf);
        if (rc < 0) break;
        ++rows;
        if (sink && cb_SCP_wnd("競走馬", static_cast<int>(rows), static_cast<int>(row_count))) break;
    }
    ZQB_freehstmt(st);
    return rows;
}

void BM_runner_rows_plain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_rows(false));
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, row_count);
}

void BM_runner_rows_sink(benchmark::State& state) {
    create_SCP_wnd(0, 0);
    sink_window = scp_window() != 0;
    for (auto _ : state) benchmark::DoNotOptimize(sink_rows = read_rows(true));
    destroy_SCP_wnd();
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, row_count);
}

// The runner rows by a plain count.
long long counted_rows(const std::filesystem::path& db) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(h, "select count(*) from ZQSEI2", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The smoke run works on a copy of the world.
    std::filesystem::path world = tfbench::smoke() ? tfbench::smoke_world() : tfbench::given_world();
    tfbench::timed(benchmark::RegisterBenchmark("BM_runner_rows_plain", BM_runner_rows_plain)
                       ->Unit(benchmark::kMillisecond),
                   3);
    tfbench::timed(
        benchmark::RegisterBenchmark("BM_runner_rows_sink", BM_runner_rows_sink)->Unit(benchmark::kMillisecond), 3);
    tfbench::Folder made;
    if (world.empty()) {
        world = made.path;
        std::string cmd = (win::program_dir() / "tfsample").string() + " --seed 1 --first-year 2008 --seasons 1 --out " + world.string() +
                          " > /dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "tfsample failed\n");
            return 1;
        }
    }
    static ui::Application app(argc, argv);
    if (ZQB_start_c(win::from_fs_path(world / "dbf" / "zq3db.mdb").c_str()) != 1) {
        std::fprintf(stderr, "cannot open %s\n", (world / "dbf" / "zq3db.mdb").c_str());
        return 1;
    }
    row_count = read_rows(false);
    std::printf("%lld runner rows\n", row_count);
    if (tfbench::smoke()) {
        const long long counted = counted_rows(world / "dbf" / "zq3db.mdb");
        tfbench::smoke_check(counted > 0 && row_count == counted, "the statement layer read %lld runner rows, a "
                             "count gives %lld", row_count, counted);
    }
    int rc = tfbench::run(argc, argv, "sink", "rows/s with the sink %.0f, without %.0f, ratio %.3f\n");
    ZQB_end();
    if (tfbench::smoke() && rc == 0) {
        tfbench::smoke_check(sink_window, "the progress window did not open");
        tfbench::smoke_check(sink_rows == row_count, "with the sink %lld rows were read of %lld", sink_rows,
                             row_count);
    }
    return tfbench::smoke_end(rc);
}
