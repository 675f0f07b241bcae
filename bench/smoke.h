#pragma once
// The small mode every benchmark takes, `--smoke`: one round on the smallest
// world the benchmark can use, its whole path run once and its own results
// checked, no time asserted. CTest runs each so (label bench-smoke,
// turfora_bench_smoke in bench/CMakeLists.txt), so a benchmark that stops,
// crashes or finds a wrong result fails there.
//
//   <bench> --smoke [--world FOLDER]
//
// --world names a sample world made by tfsample (the tests' fixtures under
// <build>/fixtures); a benchmark that reads a registered world works on a
// copy of it in a scratch folder of the run's own, which also holds the
// run's configuration and runtime folders. The folder goes at a normal end
// and stays, named on stderr, when a check fails.
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tfbench {

namespace smoke_detail {

struct State {
    bool on = false;
    std::string program = "benchmark";
    std::filesystem::path given;    // --world
    std::filesystem::path scratch;  // the run's own folder
    std::filesystem::path world;    // the copy of the given world
    long checks = 0;
    bool failed = false;
};

inline State& state() {
    static State s;
    return s;
}

inline void remove_scratch() {
    State& s = state();
    if (s.failed || s.scratch.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(s.scratch, ec);
}

}  // namespace smoke_detail

// True in smoke mode.
inline bool smoke() { return smoke_detail::state().on; }

// Prints what went wrong and ends the run with 1 at once (no destructor
// runs: the windows and connections of a broken run stay as they are). The
// scratch folder stays for a look.
[[noreturn]] inline void smoke_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void smoke_fail(const char* format, ...) {
    smoke_detail::State& s = smoke_detail::state();
    s.failed = true;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: smoke run FAILED: ", s.program.c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    if (!s.scratch.empty()) std::fprintf(stderr, "scratch folder kept: %s\n", s.scratch.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// One check of the run's own results: counted, and a failure when not `ok`.
inline void smoke_check(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void smoke_check(bool ok, const char* format, ...) {
    ++smoke_detail::state().checks;
    if (ok) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    smoke_fail("%s", text);
}

// Takes --smoke and --world FOLDER out of argv (argc shortened, argv[argc]
// left null), so that what follows (Qt, Google Benchmark, the benchmark's
// own options) never sees them; given_world() keeps the folder. In smoke mode makes the run's scratch folder
// and points the configuration and runtime folders into it.
inline void take_smoke(int& argc, char** argv) {
    smoke_detail::State& s = smoke_detail::state();
    if (argc > 0 && argv[0]) s.program = std::filesystem::path(argv[0]).filename().string();
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            s.on = true;
        } else if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
            s.given = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    for (int i = kept; i < argc; ++i) argv[i] = nullptr;
    argc = kept;
    if (!s.on) return;
    std::string pattern = (std::filesystem::temp_directory_path() / (s.program + "-smoke.XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) smoke_fail("cannot make a scratch folder from %s", pattern.c_str());
    s.scratch = pattern;
    std::error_code ec;
    for (const char* d : {"config", "run"}) std::filesystem::create_directories(s.scratch / d, ec);
    ::chmod((s.scratch / "run").c_str(), 0700);
    setenv("TURFORA_CONFIG_HOME", (s.scratch / "config").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (s.scratch / "run").c_str(), 1);
    std::atexit(smoke_detail::remove_scratch);
    std::printf("%s: smoke run (one round on a small world, results checked, no time asserted)\n", s.program.c_str());
    std::fflush(stdout);
}

// The folder --world named, in any mode; empty when none.
inline std::filesystem::path given_world() { return smoke_detail::state().given; }

// A folder of the smoke run's own, made when missing: <scratch>/<name>.
inline std::filesystem::path smoke_folder(const std::string& name) {
    const std::filesystem::path p = smoke_detail::state().scratch / name;
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) smoke_fail("cannot make %s: %s", p.c_str(), ec.message().c_str());
    return p;
}

// The world the smoke run reads: a copy of --world (a tfsample folder with
// dbf/zq3db.mdb) in the scratch folder, made on the first call.
inline std::filesystem::path smoke_world() {
    namespace fs = std::filesystem;
    smoke_detail::State& s = smoke_detail::state();
    if (!s.world.empty()) return s.world;
    if (s.given.empty())
        smoke_fail("--smoke needs --world FOLDER, a sample world made by tfsample (ctest -L bench-smoke gives "
                   "each benchmark its own)");
    if (!fs::exists(s.given / "dbf" / "zq3db.mdb"))
        smoke_fail("%s holds no dbf/zq3db.mdb: not a sample world", s.given.c_str());
    const fs::path copy = s.scratch / "world";
    std::error_code ec;
    fs::copy(s.given, copy, fs::copy_options::recursive, ec);
    if (ec) smoke_fail("cannot copy %s: %s", s.given.c_str(), ec.message().c_str());
    s.world = copy;
    return copy;
}

// Ends a smoke run that checked its results: says so and gives 0. A run
// that checked nothing fails, since it would pass whatever the path did.
inline int smoke_passed() {
    smoke_detail::State& s = smoke_detail::state();
    if (s.checks == 0) smoke_fail("no result was checked");
    std::printf("%s: smoke run passed, %ld checks\n", s.program.c_str(), s.checks);
    std::fflush(stdout);
    return 0;
}

// A benchmark's exit status: in smoke mode a run that ended well (0) and
// checked its results passes, as smoke_passed says.
inline int smoke_end(int status) { return status == 0 && smoke() ? smoke_passed() : status; }

}  // namespace tfbench
