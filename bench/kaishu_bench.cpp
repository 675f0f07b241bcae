// The return-rate back-test (KKaishu::exec of a one-item theory, win bets on
// the first two of the score order) over the races of one racecourse-year of
// a ten-season world, against a tight loop that settles the same picks
// against the stored win payouts in the same run:
//
//   kaishu_bench [--seasons N] [--rounds N] [--cache FOLDER] [--item N]
//
// The loop does not work out the item itself: the engine's picks are taken
// once, race by race, before any clock starts, and the payouts are read once
// by plain SQLite. So the back-test's time holds the theory's evaluation
// and the settling, the loop's only the settling. Prints both times per
// pass, the ratio (back-test / loop) and a check value (hit races, stake and
// returned yen) each side computes.
//
// Beside it, the settling alone on both sides: the engine's (the result
// building the win bets and checking them against its payouts, as the
// back-test does per race) timed race by race on the evaluated results,
// repeated per race, against the same loop.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// A race as the loop sees it: the picked horse numbers and the win payout
// slots (horse, yen).
struct Race {
    std::string code;
    int picks[18] = {};
    int npicks = 0;
    int horse[3] = {};
    int yen[3] = {};
};

// The races of the racecourse-year (the code's first six characters) that
// has the most, with their win payout slots, in code order.
std::vector<Race> read_races(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select RACECD, THAI1, THAI2, THAI3 from ZQSEI1 where substr(RACECD,1,6) = "
                       "(select substr(RACECD,1,6) from ZQSEI1 group by 1 order by count(*) desc, 1 limit 1) "
                       "order by RACECD",
                       -1, &st, nullptr);
    std::vector<Race> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Race r;
        r.code.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 12);
        for (int c = 0; c < 3; ++c) {
            const unsigned char* v = sqlite3_column_text(st, c + 1);
            std::string s = v ? reinterpret_cast<const char*>(v) : "";
            if (s.size() < 8) continue;
            r.horse[c] = std::atoi(s.substr(0, 2).c_str());
            r.yen[c] = std::atoi(s.substr(2, 6).c_str());
        }
        out.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return out;
}

struct Check {
    long long races = 0, hitraces = 0, stake = 0, paid = 0;
    bool operator==(const Check&) const = default;
};

// The baseline: each race's picks against its payout slots. Win bets count
// every race, one without payouts as a miss.
Check settle(const std::vector<Race>& races) {
    Check c;
    for (const Race& r : races) {
        ++c.races;
        c.stake += r.npicks * 100LL;
        bool hit = false;
        for (int k = 0; k < r.npicks; ++k)
            for (int s = 0; s < 3; ++s)
                if (r.horse[s] && r.horse[s] == r.picks[k]) c.paid += r.yen[s], hit = true;
        c.hitraces += hit;
    }
    return c;
}

long long number(const std::string& text) {
    std::string digits;
    for (char ch : text)
        if (ch >= '0' && ch <= '9') digits += ch;
    return std::atoll(digits.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int seasons = 10, rounds = 3, item = 2;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--item") == 0 && i + 1 < argc) item = std::atoi(argv[++i]);
    }
    fs::create_directories(cache);
    fs::path dir = tfbench::registered_world(cache, seasons);
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<Race> races = read_races(db);
    sqlite3_close(db);
    if (races.empty()) {
        std::fprintf(stderr, "no races in %s\n", dir.c_str());
        return 1;
    }
    const std::string prefix = races.front().code.substr(0, 6);
    std::string codes;
    for (const Race& r : races) codes += r.code;
    const int count = static_cast<int>(races.size());

    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    KTheory theory;
    char name[] = "bench";
    theory.settitle(name);
    theory.additem(item, 100, 0, 0);
    KTheoryOption options[6];
    std::memset(options, 0, sizeof options);
    for (KTheoryOption& o : options) o.size = sizeof o;
    options[2].winflags[0] = options[2].winflags[1] = 1;

    // The engine's picks, once, outside the back-test's clock; the engine's
    // settling of each evaluated race is timed here, `repeats` times a race.
    const int repeats = 50;
    double engine_settle_us = 0;
    Check settled;
    for (Race& r : races) {
        KCalcTheory calc(&di);
        if (calc.exec(&theory, r.code, false, false, 0, 0, nullptr, false) < 0) {
            std::fprintf(stderr, "the theory failed on %s\n", r.code.c_str());
            return 1;
        }
        KTheoryResult* res = calc.getresult();
        long long paid = 0;
        bool counted = false;
        auto start = Clock::now();
        for (int n = 0; n < repeats; ++n) {
            res->setkaime(KTheoryResult::tansho, options);
            counted = res->settekichu(KTheoryResult::tansho);
            paid = 0;
            for (int h = 0; h < res->hitcount && h < KTheoryResult::maxhit; ++h) paid += res->hitpay[h];
            asm volatile("" : : "r"(&paid) : "memory");
        }
        engine_settle_us += us_since(start) / repeats;
        if (counted) {
            ++settled.races;
            settled.hitraces += res->hitcount > 0;
            settled.stake += res->kaime.count * 100LL;
            settled.paid += paid;
        }
        for (int k = 0; k < res->kaime.count && r.npicks < 18; ++k) r.picks[r.npicks++] = res->kaime.code[k] - 1000000;
    }

    double kaishu_us = 0, loop_us = 0;
    Check engine, plain;
    const int loops = 1000;  // the loop is short: many passes per round
    for (int round = 0; round < rounds; ++round) {
        KKaishu k(&di);
        auto start = Clock::now();
        if (k.exec(&theory, KTheoryResult::tansho, options, count, codes.data(), false, false) != 0) {
            std::fprintf(stderr, "the back-test failed\n");
            return 1;
        }
        kaishu_us += us_since(start);
        engine = {number(k.total[0]), number(k.total[1]), number(k.total[2]), number(k.total[3])};

        start = Clock::now();
        for (int l = 0; l < loops; ++l) {
            plain = settle(races);
            asm volatile("" : : "r"(&plain) : "memory");
        }
        loop_us += us_since(start) / loops;
    }
    di.term();

    const double k_ms = kaishu_us / rounds / 1000, l_ms = loop_us / rounds / 1000;
    std::printf("racecourse-year %s: %d races, item %d, win bets on the first two, %d rounds\n", prefix.c_str(), count,
                item, rounds);
    std::printf("timed: KKaishu::exec (theory evaluated per race, then settled) against the loop settling\n"
                "       the engine's picks, taken once outside the clock, against payouts read once by SQLite\n");
    std::printf("back-test %10.3f ms per pass\n", k_ms);
    std::printf("loop      %10.3f ms per pass\n", l_ms);
    std::printf("ratio     %10.1f (target 2 at most)\n", l_ms > 0 ? k_ms / l_ms : 0.0);
    const double s_ms = engine_settle_us / 1000;
    std::printf("settling alone: the engine's per race on its evaluated results (%d times a race) against the loop\n",
                repeats);
    std::printf("engine    %10.3f ms per pass\n", s_ms);
    std::printf("ratio     %10.1f (target 2 at most)\n", l_ms > 0 ? s_ms / l_ms : 0.0);
    std::printf("check     settling  races %lld hits %lld stake %lld returned %lld  %s\n", settled.races,
                settled.hitraces, settled.stake, settled.paid, settled == plain ? "agree" : "DIFFER");
    std::printf("check     back-test races %lld hits %lld stake %lld returned %lld\n", engine.races, engine.hitraces,
                engine.stake, engine.paid);
    std::printf("          loop      races %lld hits %lld stake %lld returned %lld  %s\n", plain.races, plain.hitraces,
                plain.stake, plain.paid, engine == plain ? "agree" : "DIFFER");
    return engine == plain && settled == plain ? 0 : 1;
}
