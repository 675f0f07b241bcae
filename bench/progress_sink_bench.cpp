// The progress sink's cost on a query: every runner row of a one-season
// sample database read through the statement layer, once with cb_SCP_wnd
// called for each row while the progress window is open (offscreen) and once
// without it; the ratio of the two times is printed (target: at most 1.25).
//
//   progress_sink_bench [--world FOLDER]   (default: a world made by tfsample)
#include <stdlib.h>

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
    for (auto _ : state) benchmark::DoNotOptimize(read_rows(true));
    destroy_SCP_wnd();
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, row_count);
}

BENCHMARK(BM_runner_rows_plain)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_runner_rows_sink)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::filesystem::path world;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--world") == 0) world = argv[i + 1];
    }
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
    // Leave the --world pair out of Google Benchmark's arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    int rc = tfbench::run(kept, argv, "sink", "rows/s with the sink %.0f, without %.0f, ratio %.3f\n");
    ZQB_end();
    return rc;
}
