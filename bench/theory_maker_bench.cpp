// The genetic theory builder on a cached sample world:
//
//   theory_maker_bench [--seasons N] [--cache FOLDER] [--calc N] [--generations N] [--rounds N]
//
// - calc: KTheoryMaker::calc on the first N races (default 20) of the
//   world's first race days, printed as races per second;
// - exec: five generations (or --generations) of the search on 200 and on
//   1000 races, quinella box of the first two, printed as generations per
//   second. The 1000 ranked races are kept in a builder data file in the
//   cache folder, so only the first run ranks them;
// - the loop, in the same run: the individuals each search judged, scored
//   again on the same rank bytes by a plain weighted sum of rank points,
//   the top two taken and checked against the stored quinella payouts,
//   timed for the same number of individuals and races.
// It prints both rates and the ratio (search time / loop time).
//
// --smoke --world FOLDER: on a copy of a sample world, the first 24 races
// ranked, one generation once; the search must judge individuals, and the
// loop must find the quinella payouts of the races a plain select finds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfcore/KTheoryMaker.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "maker_races.h"
#include "smoke.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double s_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int stop_after = 5;
int on_progress(int, int, const char*, int generation, double, double) {
    return generation == 0 || generation < stop_after;
}

// The builder keeping every individual it judges.
class Recorder : public KTheoryMaker {
public:
    using KTheoryMaker::KTheoryMaker;
    using KTheoryMaker::gatoth;
    std::vector<GAPARAMS> judged;

protected:
    void eval(GAPARAMS* individual, EVALVALUE* value) override {
        judged.push_back(*individual);
        KTheoryMaker::eval(individual, value);
    }
};

// The loop: weighted rank points, the top two, the quinella payouts.
struct LoopResult {
    long long races = 0, hits = 0, paid = 0;
};
LoopResult loop(Recorder& m, int races) {
    LoopResult out;
    const std::size_t mm = static_cast<std::size_t>(m.fullcount);
    for (GAPARAMS& g : m.judged) {
        int idx[KTheoryMaker::genes];
        _tagTHITEM items[KTheoryMaker::genes];
        m.gatoth(&g, idx, items);
        for (int r = 0; r < races; ++r) {
            const unsigned char* base = m.ranks.data() + static_cast<std::size_t>(r) * mm * 18;
            int n = 0;
            while (n < 18 && base[static_cast<std::size_t>(idx[0]) * 18 + static_cast<std::size_t>(n)] != 255) ++n;
            int score[18] = {};
            for (int k = 0; k < KTheoryMaker::genes; ++k) {
                const unsigned char* row = base + static_cast<std::size_t>(idx[k]) * 18;
                for (int j = 0; j < n; ++j)
                    if (row[j]) score[j] += items[k].VALUE * (n + 1 - row[j]);
            }
            int a = -1, b = -1;
            for (int j = 0; j < n; ++j) {
                if (a < 0 || score[j] > score[a]) b = a, a = j;
                else if (b < 0 || score[j] > score[b]) b = j;
            }
            const KHaitoInfo& h = m.haitolist[static_cast<std::size_t>(r)];
            if (h.umaren[0] == 0) continue;
            ++out.races;
            if (b < 0) continue;
            int code = std::min(a, b) * 100 + std::max(a, b) + 101;
            for (int k = 0; k < 3 && h.umaren[k]; ++k)
                if (h.umaren[k] == code) ++out.hits, out.paid += h.umaren_pay[k];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 1, calcraces = 20, generations = 5, rounds = 2;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--calc") == 0 && i + 1 < argc) calcraces = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--generations") == 0 && i + 1 < argc)
            generations = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    // The smoke run ranks a sample of its own, kept in its scratch folder.
    const int sample = tfbench::smoke() ? 24 : 1000;
    if (tfbench::smoke()) cache = tfbench::smoke_folder("cache"), calcraces = 4, generations = 1, rounds = 1;
    fs::create_directories(cache);
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, seasons);
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    // The sample: races in code order as the results table holds them.
    std::string codes = tfbench::result_races(dir, sample);
    const int total = static_cast<int>(codes.size() / 12);
    if (total < sample) {
        std::fprintf(stderr, "the world has %d races, fewer than %d\n", total, sample);
        return 1;
    }

    // calc
    {
        KTheoryMaker m(&di);
        m.setrace(calcraces, codes.data());
        m.setcallback(on_progress);
        auto t = Clock::now();
        m.calc();
        double s = s_since(t);
        std::printf("calc: %d races in %.2f s, %.2f races/s\n", calcraces, s, calcraces / s);
    }

    // The ranked 1000 races, made once.
    std::string cpfile = tfbench::ranked_races_file(di, cache, seasons, codes, on_progress);
    if (cpfile.empty()) return 1;

    KTheoryOption options[6];
    std::memset(options, 0, sizeof options);
    for (KTheoryOption& o : options) o.size = sizeof o;
    options[0].method = 0, options[0].boxfirst = 1, options[0].boxsize = 2;
    stop_after = generations;
    const std::vector<int> sizes = tfbench::smoke() ? std::vector<int>{sample} : std::vector<int>{200, 1000};
    for (int races : sizes) {
        double best_exec = 1e300, best_loop = 1e300;
        long long judged = 0;
        LoopResult check;
        for (int round = 0; round < rounds; ++round) {
            Recorder m(&di);
            if (!m.load(cpfile.data())) return 1;
            // The first `races` of the loaded sample.
            m.racelist.resize(static_cast<std::size_t>(races));
            m.haitolist.resize(static_cast<std::size_t>(races));
            m.ranks.resize(static_cast<std::size_t>(races) * static_cast<std::size_t>(m.fullcount) * 18);
            m.setparam(KTheoryResult::umaren, options, 1.0, 0.0);
            m.setcallback(on_progress);
            m.setseed(2024);
            auto t = Clock::now();
            m.exec();
            best_exec = std::min(best_exec, s_since(t));
            judged = static_cast<long long>(m.judged.size());
            t = Clock::now();
            check = loop(m, races);
            best_loop = std::min(best_loop, s_since(t));
        }
        std::printf("exec on %d races: %d generations (%lld individuals judged) in %.3f s, %.3f generations/s\n",
                    races, generations, judged, best_exec, generations / best_exec);
        std::printf("loop on %d races: the same individuals in %.4f s, %.1f generations/s (%lld race checks, "
                    "%lld hits, %lld yen)\n",
                    races, best_loop, generations / best_loop, check.races, check.hits, check.paid);
        std::printf("ratio exec / loop on %d races: %.1f (target 4)\n", races, best_exec / best_loop);
        if (tfbench::smoke()) {
            const int paid = tfbench::races_with_quinella(dir, codes.substr(0, static_cast<std::size_t>(races) * 12));
            tfbench::smoke_check(judged > 0, "the search judged no individual");
            tfbench::smoke_check(paid > 0 && check.races == judged * paid,
                                 "the loop saw %lld races with quinella payouts over %lld individuals; a plain select "
                                 "finds %d of the %d races",
                                 check.races, judged, paid, races);
            tfbench::smoke_check(check.hits <= check.races && (check.hits == 0) == (check.paid == 0),
                                 "%lld hits paying %lld yen in %lld race checks", check.hits, check.paid, check.races);
        }
    }
    return tfbench::smoke_end(0);
}
