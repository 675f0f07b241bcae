// The builder dialog's runs against the genetic builder alone, offscreen:
//
//   build_dialog_bench [--seasons N] [--cache FOLDER] [--generations N] [--rounds N] [--calc N]
//
// - exec: the dialog runs --generations generations (default 5) on the
//   cached world's 1000 ranked races (theory_maker_bench's builder data
//   file, made here when missing), with its callback drawing the bar and
//   the line and pumping the window's messages; the baseline is
//   KTheoryMaker::exec on the same file with the same seed, options and
//   weights and a bare callback, which judges the same individuals. Both
//   are timed around exec alone and printed per generation with their
//   ratio (target 1.1);
// - calc: the dialog computing the ranks of the first --calc races (default
//   5) of a race group, beside calc alone on the same races.
//
// --smoke --world FOLDER: on a copy of a sample world, its first 24 races
// ranked, one generation once and the calc of 3 races; the dialog and the
// bare builder must judge the same individuals and find the same best, and
// the dialog's calc must give calc's ranks.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfbuild/CMthDlg.h"
#include "tfbuild/ids.h"
#include "tfcore/KTheoryMaker.h"
#include "tfcore/ZOrivuDI.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/path.h"
#include "win/registry.h"
#include "maker_races.h"
#include "smoke.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double s_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr std::uint32_t seed = 2024;
int stop_after = 5;

// The bare callback: on until the generation limit.
int bare(int, int, const char*, int generation, double, double) { return generation == 0 || generation < stop_after; }

// A builder timing its own calc and exec, seeded, counting the individuals
// it judges.
class TimedMaker : public KTheoryMaker {
public:
    explicit TimedMaker(ZOrivuDI* db) : KTheoryMaker(db) { setseed(seed); }
    double calc_s = 0, exec_s = 0, callback_s = 0;
    long long judged = 0;
    void calc() override {
        auto t = Clock::now();
        KTheoryMaker::calc();
        calc_s = s_since(t);
    }
    void exec() override {
        judged = 0;
        callback_s = 0;
        inner_ = callback;
        current_ = this;
        if (callback) callback = relay;
        auto t = Clock::now();
        KTheoryMaker::exec();
        exec_s = s_since(t);
        callback = inner_;
    }

private:
    // The time the callback takes (drawing and pumping, in the dialog).
    static int relay(int pos, int total, const char* text, int g, double h, double r) {
        auto t = Clock::now();
        int a = current_->inner_(pos, total, text, g, h, r);
        current_->callback_s += s_since(t);
        return a;
    }
    static inline TimedMaker* current_ = nullptr;
    MakerCallback inner_ = nullptr;

protected:
    void eval(GAPARAMS* individual, EVALVALUE* value) override {
        ++judged;
        KTheoryMaker::eval(individual, value);
    }
};

class TimedBuilder : public CMthDlg {
public:
    TimedMaker* maker = nullptr;

protected:
    KTheoryMaker* NewMaker() override { return maker = new TimedMaker(m_pDB); }
};

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 1, generations = 5, rounds = 2, calcraces = 5;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--generations") == 0 && i + 1 < argc)
            generations = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--calc") == 0 && i + 1 < argc) calcraces = std::max(1, std::atoi(argv[++i]));
    }
    const int sample = tfbench::smoke() ? 24 : 1000;
    if (tfbench::smoke()) cache = tfbench::smoke_folder("cache"), generations = 1, rounds = 1, calcraces = 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Options and settings of this run's own: the defaults.
    fs::path config = fs::temp_directory_path() / ("turfora-build-dialog-bench-" + std::to_string(getpid()));
    fs::create_directories(config);
    setenv("TURFORA_CONFIG_HOME", config.c_str(), 1);
    ui::Application app(argc, argv);

    fs::create_directories(cache);
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, seasons);
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    std::string codes = tfbench::result_races(dir, sample);
    if (codes.size() / 12 < static_cast<std::size_t>(sample)) {
        std::fprintf(stderr, "the world has %zu races, fewer than %d\n", codes.size() / 12, sample);
        return 1;
    }
    // theory_maker_bench's builder data file of the 1000 races.
    std::string cpfile = tfbench::ranked_races_file(di, cache, seasons, codes, bare);
    if (cpfile.empty()) return 1;
    ui::Window host;
    host.create(nullptr, ui::ws::overlapped, {0, 0, 200, 100}, "host");

    // exec: the dialog's generations against the bare builder's.
    stop_after = generations;
    double best_dialog = 1e300, best_bare = 1e300, callback_dialog = 0;
    long long judged_dialog = 0, judged_bare = 0;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        auto* d = new TimedBuilder();
        d->m_pDB = &di;
        d->CreateDlg(&host);
        if (!d->maker || !d->maker->load(cpfile.data())) {
            std::fprintf(stderr, "cannot load %s\n", cpfile.c_str());
            return 1;
        }
        d->m_racesPending = 0;
        d->m_infoLoaded = 1;
        d->set_item_text(tfbuild::IDC_LOOPCNT, std::to_string(generations));
        d->OnExec();
        TimedMaker& dm = *d->maker;
        if (dm.exec_s < best_dialog) callback_dialog = dm.callback_s;
        best_dialog = std::min(best_dialog, dm.exec_s);
        judged_dialog = dm.judged;

        TimedMaker m(&di);
        m.load(cpfile.data());
        m.setnoitem(reinterpret_cast<const char*>(dm.noitem));
        m.setmakeparam(dm.oneperitem);
        m.setparam(dm.betkind, dm.options, dm.hitweight, dm.returnweight);
        m.setcallback(bare);
        m.exec();
        best_bare = std::min(best_bare, m.exec_s);
        judged_bare = m.judged;
        same = same && m.hasbest == dm.hasbest && std::memcmp(&m.best, &dm.best, sizeof m.best) == 0 &&
               m.judged == dm.judged;
        d->m_unsaved = 0;
        d->destroy();
        app.process_events();
    }
    std::printf("dialog on %d races: %d generations (%lld individuals judged) in %.3f s, %.4f s/generation\n",
                sample, generations, judged_dialog, best_dialog, best_dialog / generations);
    std::printf("       of which the dialog's callback (bar, line, pump): %.4f s/generation\n",
                callback_dialog / generations);
    std::printf("bare   on %d races: %d generations (%lld individuals judged) in %.3f s, %.4f s/generation\n",
                sample, generations, judged_bare, best_bare, best_bare / generations);
    if (tfbench::smoke()) {
        tfbench::smoke_check(judged_dialog > 0, "the dialog's builder judged no individual");
        tfbench::smoke_check(same, "the dialog and the bare builder judged other individuals or found another best");
    }
    std::printf("the same individuals and best: %s\n", same ? "yes" : "NO");
    std::printf("ratio dialog / bare per generation: %.3f (target 1.1)\n", best_dialog / best_bare);

    // calc: a race group computed through the dialog, beside calc alone.
    {
        auto* d = new TimedBuilder();
        d->m_pDB = &di;
        d->CreateDlg(&host);
        d->m_raceCodes = new char[static_cast<std::size_t>(calcraces) * 12];
        std::memcpy(d->m_raceCodes, codes.data(), static_cast<std::size_t>(calcraces) * 12);
        d->m_raceCount = calcraces;
        d->m_racesPending = 1;
        d->set_item_text(tfbuild::IDC_LOOPCNT, "1");
        stop_after = 1;
        d->OnExec();
        double through = d->maker->calc_s;
        const std::vector<unsigned char> dialog_ranks = d->maker->ranks;
        const std::vector<std::string> dialog_races = d->maker->racelist;
        d->m_unsaved = 0;
        d->destroy();
        TimedMaker m(&di);
        m.setrace(calcraces, codes.data());
        m.setcallback(bare);
        m.calc();
        if (tfbench::smoke()) {
            tfbench::smoke_check(static_cast<int>(dialog_races.size()) == calcraces && dialog_races == m.racelist,
                                 "the dialog ranked %zu races, calc %zu, of %d", dialog_races.size(), m.racelist.size(),
                                 calcraces);
            tfbench::smoke_check(!m.ranks.empty() && dialog_ranks == m.ranks,
                                 "the dialog's ranks (%zu bytes) are not calc's (%zu bytes)", dialog_ranks.size(),
                                 m.ranks.size());
        }
        std::printf("calc of %d races: through the dialog %.2f s, alone %.2f s (ratio %.3f)\n", calcraces, through,
                    m.calc_s, through / m.calc_s);
    }
    host.destroy();
    di.term();
    std::error_code ec;
    fs::remove_all(config, ec);
    return tfbench::smoke_end(same ? 0 : 1);
}
