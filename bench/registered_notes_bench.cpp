// The notes of archives registered where they lay (registered.lst in the
// database folder) against the time of a run: one registration run of four
// archives left in place, each its own batch (so each commit notes one),
// with a list of 200,000 earlier entries whose files still lie there,
// against the same run with an empty list, in the same process; each run's
// archives are new files. Prints the runs per second of both and their
// ratio (target: close to 1).
//
//   registered_notes_bench [--lines N]
//   registered_notes_bench --smoke
//
// --smoke: 2,000 earlier entries, each run once; checks that every run
// registered its four archives and that each list then names every file
// once (the earlier ones and the runs' archives).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr int archives = 4;

struct Setup {
    fs::path root;
    std::string data;
    std::vector<std::string> paths;  // the archives, as the system names them
    int registered = 0;              // what the last run answered
} g;

// Copies of the archives under names of their own (new files, as a new
// week's archives are), outside the clock.
std::vector<std::string> fresh_archives(benchmark::State* state) {
    if (state) state->PauseTiming();
    static int copies = 0;
    ++copies;
    std::vector<std::string> out;
    for (const std::string& p : g.paths) {
        const fs::path from = win::to_fs_path(p);
        const fs::path to = from.parent_path() / "copies" / (std::to_string(copies) + "_" + from.filename().string());
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        out.push_back(win::from_fs_path(to));
    }
    if (state) state->ResumeTiming();
    return out;
}

// One run of the archives into the databases of the folder dbf.
int run_once(const fs::path& dbf, std::vector<std::string> paths) {
    return tfbench::register_quietly(g.data, dbf, std::move(paths));
}

void BM_run_empty_list(benchmark::State& state) {
    for (auto _ : state) g.registered = run_once(g.root / "dbf_empty", fresh_archives(&state));
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, 1);
}

void BM_run_long_list(benchmark::State& state) {
    for (auto _ : state) g.registered = run_once(g.root / "dbf_lines", fresh_archives(&state));
    state.counters["rows_per_s"] = tfbench::rows_per_s(state, 1);
}

// n files of their own, noted in the list of dbf as registered now.
void lay_earlier_entries(const fs::path& dbf, int n) {
    const fs::path noted = g.root / "noted";
    fs::create_directories(noted);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string text;
    for (int i = 0; i < n; ++i) {
        const fs::path p = noted / (std::to_string(i) + ".lzh");
        std::ofstream(p, std::ios::binary) << i;
        // As a run notes a file: its birth time, size, change time (ns),
        // when.
        struct statx st {};
        ::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st);
        char line[160];
        std::snprintf(line, sizeof line, "b%lld.%09u %lld %lld %lld ", static_cast<long long>(st.stx_btime.tv_sec),
                      static_cast<unsigned>(st.stx_btime.tv_nsec), static_cast<long long>(st.stx_size),
                      static_cast<long long>(st.stx_mtime.tv_sec) * 1000000000LL + st.stx_mtime.tv_nsec, now);
        text += line + win::from_fs_path(p) + "\n";
    }
    std::ofstream(dbf / "registered.lst", std::ios::binary) << text;
}

// The files the list of dbf names, each with how often.
std::map<std::string, int> listed(const fs::path& dbf) {
    std::map<std::string, int> out;
    std::ifstream in(dbf / "registered.lst", std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        int used = 0;
        long long c, d, e;
        if (std::sscanf(l.c_str(), "%*s %lld %lld %lld %n", &c, &d, &e, &used) == 3 && used > 0)
            ++out[l.substr(static_cast<size_t>(used))];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int lines = tfbench::smoke() ? 2000 : 200000;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) lines = std::atoi(argv[++i]);
        else args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;
    tfbench::Folder own;
    g.root = tfbench::smoke() ? tfbench::smoke_folder("notes") : own.path;
    for (const char* d : {"data", "lzh", "dbf_empty", "dbf_lines", "config", "run"}) fs::create_directories(g.root / d);
    setenv("TURFORA_CONFIG_HOME", (g.root / "config").c_str(), 0);
    setenv("TURFORA_RUNTIME_DIR", (g.root / "run").c_str(), 0);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tffetch");
    g.data = win::from_fs_path(g.root / "data") + "/";
    if (init_history_data(g.data.c_str()) < 0) {
        std::fprintf(stderr, "cannot open the data folder %s\n", g.data.c_str());
        return 1;
    }
    // Each archive its own batch, as a season's archives of a few seconds each
    // are in a slow run.
    set_zol_batch_seconds(0);
    for (int i = 0; i < archives; ++i) {
        const std::string code = "J000" + std::to_string(i);
        std::vector<lha::Entry> e{{"zol_kis.zq3",
                                   recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", "A").set("MKDATE", 20240105).str(),
                                   1704067200}};
        const std::string p = win::from_fs_path(g.root / "lzh" / (std::to_string(i) + ".lzh"));
        if (!lha::pack_entries(p, e)) {
            std::fprintf(stderr, "cannot pack %s\n", p.c_str());
            return 1;
        }
        g.paths.push_back(p);
    }
    // The databases made, outside the clock.
    for (const char* dbf : {"dbf_empty", "dbf_lines"}) {
        if (run_once(g.root / dbf, g.paths) != archives) {
            std::fprintf(stderr, "the first run into %s did not register the archives\n", dbf);
            return 1;
        }
        fs::remove(g.root / dbf / "registered.lst");
    }
    lay_earlier_entries(g.root / "dbf_lines", lines);
    std::printf("%d earlier entries in the long list, %d archives a run\n", lines, archives);
    tfbench::timed(benchmark::RegisterBenchmark("BM_run_empty_list", BM_run_empty_list)
                       ->Unit(benchmark::kMillisecond)
                       ->UseRealTime(),
                   5);
    tfbench::timed(benchmark::RegisterBenchmark("BM_run_long_list", BM_run_long_list)
                       ->Unit(benchmark::kMillisecond)
                       ->UseRealTime(),
                   5);
    int rc = tfbench::run(n, args.data(), "long", "runs/s with the long list %.2f, with an empty one %.2f, ratio %.3f\n");
    if (tfbench::smoke() && rc == 0) {
        tfbench::smoke_check(g.registered == archives, "the last run registered %d archives of %d", g.registered,
                             archives);
        const std::map<std::string, int> empty = listed(g.root / "dbf_empty"), full = listed(g.root / "dbf_lines");
        // One timed run into each (the runs outside the clock made the
        // databases; their notes went).
        tfbench::smoke_check(empty.size() == archives, "the empty list names %zu files, %d expected", empty.size(),
                             archives);
        tfbench::smoke_check(full.size() == static_cast<size_t>(lines + archives),
                             "the long list names %zu files, %d expected", full.size(), lines + archives);
        for (const auto& list : {empty, full})
            for (const auto& [file, times] : list)
                tfbench::smoke_check(times == 1, "%s is listed %d times", file.c_str(), times);
    }
    term_history_data();
    return tfbench::smoke_end(rc);
}
