#pragma once
// What the benchmarks of the main program's windows share: the options of
// the cached world and the rounds, a scratch folder of their own with the
// program, configuration and runtime folders, the world's data folder in the
// profile, no update check and no box stopping a run, the program started
// offscreen, and the best rounds of a window against its calls.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tfdesk/shell/app.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include <sqlite3.h>

#include <vector>

#include "smoke.h"
#include "world_cache.h"

namespace tfbench {

// The options every desk benchmark takes: --cache FOLDER (where the worlds
// are kept between runs) and --rounds N.
struct DeskOptions {
    std::filesystem::path cache = std::filesystem::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 3;

    // Takes argv[i] when it is one of the two (i then stands on its value).
    bool take(int argc, char** argv, int& i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
            cache = argv[++i];
            return true;
        }
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
            return true;
        }
        return false;
    }
};

// The ten-season world of the cache folder, made there when missing; in
// smoke mode the copy of the sample world given.
inline std::filesystem::path desk_world(const std::filesystem::path& cache) {
    if (smoke()) return smoke_world();
    std::filesystem::create_directories(cache);
    return registered_world(cache, 10);
}

// The first column of each row of a plain select with one bound text, if
// it has a parameter (the smoke runs' expectations: what the database says
// a window shows).
inline std::vector<std::string> column_of(const std::filesystem::path& db, const char* sql, const std::string& bound) {
    std::vector<std::string> out;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(s);
    return out;
}

// A fresh folder /tmp/<name>.XXXXXX (in smoke mode inside the run's scratch
// folder, which a failed run keeps), or an empty path when none can be made.
inline std::filesystem::path bench_root(const std::string& name) {
    std::string pattern = (smoke() ? smoke_folder("program") : std::filesystem::path("/tmp")).string() + "/" + name +
                          ".XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The program's folders under root, offscreen, the data folder of `world`
// in the profile and no update check; a box is told on stderr and answered
// by its default.
inline void use_desk_folders(const std::filesystem::path& root, const std::filesystem::path& world) {
    for (const char* d : {"bin", "config", "run"}) std::filesystem::create_directories(root / d);
    setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    win::set_config_dir(root / "config");
    win::set_program_dir(root / "bin");
    win::RegKey k;
    k.create("Software\\turfora\\ZQB\\OPTION");
    k.set_string("PATH", win::from_fs_path(world / "data") + "\\");
    win::RegKey o;
    o.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
    o.set_dword("UPDATE", 2);
    win::set_message_box_hook([](void*, std::string_view text, std::string_view, unsigned flags) {
        std::fprintf(stderr, "box: %s\n", win::cp932_to_utf8(text).c_str());
        return win::default_answer(flags);
    });
}

// Starts the program without its photo loader; false, told, when it does not
// start.
inline bool start_desk(ui::Application& app, tfdesk::DeskProgram& program) {
    program.photo_loader = nullptr;
    if (program.start(app)) return true;
    std::fprintf(stderr, "the program did not start\n");
    return false;
}

// The program on `world` in a scratch folder bench_root(name) of its own;
// `setup`, when given, adds to the profile before the start. The program is
// stopped and the folder removed at the end of the run.
class DeskRun {
public:
    DeskRun(int& argc, char** argv, const std::string& name, const std::filesystem::path& world,
            void (*setup)() = nullptr)
        : root_(prepare(name, world, setup)), app(argc, argv) {
        started_ = !root_.empty() && start_desk(app, program);
    }
    ~DeskRun() {
        if (started_) program.stop();
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    DeskRun(const DeskRun&) = delete;
    DeskRun& operator=(const DeskRun&) = delete;

    // False, told, when the folder could not be made or the program did not
    // start.
    bool started() const { return started_; }

private:
    static std::filesystem::path prepare(const std::string& name, const std::filesystem::path& world,
                                         void (*setup)()) {
        std::filesystem::path root = bench_root(name);
        if (root.empty()) return root;
        use_desk_folders(root, world);
        if (setup) setup();
        return root;
    }

    std::filesystem::path root_;

public:
    ui::Application app;
    tfdesk::DeskProgram program;

private:
    bool started_ = false;
};

// The best round of each of a window benchmark's three sides over n items:
// the windows (window(i)), their calls without windows (call(i)), and the
// same calls each followed by the plain-Qt twin (call(i), twin(i)). Other
// work on the machine only ever adds time. `after_round(best)` runs outside
// the clock after each round, best when its windows were the fastest yet.
struct ThreeSides {
    std::chrono::steady_clock::duration windows = std::chrono::steady_clock::duration::max();
    std::chrono::steady_clock::duration calls = std::chrono::steady_clock::duration::max();
    std::chrono::steady_clock::duration twin = std::chrono::steady_clock::duration::max();
};

template <class Window, class Call, class Twin, class AfterRound>
ThreeSides best_of_three(int rounds, std::size_t n, Window window, Call call, Twin twin, AfterRound after_round) {
    using Clock = std::chrono::steady_clock;
    ThreeSides best;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (std::size_t i = 0; i < n; ++i) window(i);
        auto t1 = Clock::now();
        for (std::size_t i = 0; i < n; ++i) call(i);
        auto t2 = Clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            call(i);
            twin(i);
        }
        auto t3 = Clock::now();
        const bool fastest = t1 - t0 < best.windows;
        best.windows = std::min(best.windows, t1 - t0);
        best.calls = std::min(best.calls, t2 - t1);
        best.twin = std::min(best.twin, t3 - t2);
        after_round(fastest);
    }
    return best;
}

}  // namespace tfbench
