// The return-rate back-test (KKaishu::exec of a one-item theory, win bets on
// the first two of the score order) over the races of one racecourse-year of
// a ten-season world, against a plain loop doing the same work in the same
// run:
//
//   kaishu_bench [--seasons N] [--rounds N] [--cache FOLDER]
//
// The theory is item 2 (each runner's best time at the race's distance and
// surface before the race). The loop reads the same race, runner, past-run,
// forecast-odds and payout rows once with plain SQLite prepared selects,
// works out the item, the score order with the engine's tie rules (item
// rank, forecast win odds, prediction mark, then the exchange sort of the
// bet lists), picks the first two and settles them against the stored win
// payouts. Both sides are timed whole; the loop's reading and computing are
// also printed apart. Each side prints the races, hit races, stake and
// returned yen; the program exits 1 when they differ. Every round prints
// both sides' wall and CPU time (the first round reads the file cold, so the
// later ones are the warm figures), and the summary adds the CPU-time ratio.
//
// --smoke --world FOLDER: one round on a copy of a sample world, each
// settling once; the three accounts must agree and count every race.
//
// Beside it, the settling alone: the engine's (the result building the win
// bets and checking them against its payouts) timed race by race on the
// evaluated results, against the loop's settling of the same picks.
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "odbc/odbc.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// The process's CPU time in microseconds: on a machine shared with other
// work it moves less than the wall clock.
double cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A race as the loop sees it: what the item and the order need, the picked
// runner numbers and the win payout slots (horse, yen).
struct Race {
    std::string code;
    int date = 0;
    char surface = 0;
    int distance = 0;
    int first = 0, count = 0;  // its runners in the runner array
    int odds[18] = {};
    bool hasodds = false;
    int picks[18] = {};
    int npicks = 0;
    int horse[3] = {};
    int yen[3] = {};
};

struct Runner {
    int horse = -1;  // index into the past-run lists
    int mark = 0;    // prediction mark digit + 1, 0 none
};

struct PastRun {
    int date;
    char surface;
    int distance;
    int time;  // tenths of a second, 0 none
};

int digits(const unsigned char* v, int width) {
    if (!v) return 0;
    int n = 0, i = 0;
    while (i < width && v[i] == ' ') ++i;
    for (; i < width && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
    return n;
}

const char* text(sqlite3_stmt* st, int c) {
    const unsigned char* v = sqlite3_column_text(st, c);
    return v ? reinterpret_cast<const char*>(v) : "";
}

// The rows, read once.
struct Rows {
    std::vector<Race> races;
    std::vector<Runner> runners;
    std::vector<std::vector<PastRun>> runs;  // per horse, in code order
};

sqlite3_stmt* prepare(sqlite3* db, const char* sql, const std::string& lo, const std::string& hi) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_text(st, 1, lo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hi.c_str(), -1, SQLITE_TRANSIENT);
    return st;
}

// The racecourse-year (the code's first six characters) with the most races.
std::string busiest_year(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select substr(RACECD,1,6) from ZQSEI1 group by 1 order by count(*) desc, 1 limit 1", -1,
                       &st, nullptr);
    std::string p = sqlite3_step(st) == SQLITE_ROW ? text(st, 0) : "";
    sqlite3_finalize(st);
    return p;
}

Rows read_rows(sqlite3* db, const std::string& prefix) {
    Rows rows;
    const std::string lo = prefix + "000000", hi = prefix + "999999";
    sqlite3_stmt* st = prepare(db,
                               "select RACECD, NSEIGEN, SHIBADA, KYORI, THAI1, THAI2, THAI3 from ZQSEI1 "
                               "where RACECD between ? and ? order by RACECD",
                               lo, hi);
    std::unordered_map<std::string, std::size_t> race_of;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Race r;
        r.code = text(st, 0);
        r.date = std::atoi(r.code.substr(2, 8).c_str());
        r.surface = text(st, 1)[0] == '0' ? '2' : text(st, 2)[0];
        r.distance = sqlite3_column_int(st, 3);
        for (int c = 0; c < 3; ++c) {
            const std::string v = text(st, c + 4);
            if (v.size() < 8) continue;
            r.horse[c] = std::atoi(v.substr(0, 2).c_str());
            r.yen[c] = std::atoi(v.substr(2, 6).c_str());
        }
        race_of[r.code] = rows.races.size();
        rows.races.push_back(std::move(r));
    }
    sqlite3_finalize(st);

    st = prepare(db,
                 "select RACECD, UMACD, BYOSO from ZQSEI2 where RACECD between ? and ? order by RACECD, UMABAN", lo,
                 hi);
    std::unordered_map<std::string, int> horse_of;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = race_of.find(text(st, 0));
        if (it == race_of.end()) continue;
        Race& r = rows.races[it->second];
        if (r.count == 0) r.first = static_cast<int>(rows.runners.size());
        ++r.count;
        Runner h;
        auto [pos, added] = horse_of.emplace(text(st, 1), static_cast<int>(horse_of.size()));
        h.horse = pos->second;
        const char b = text(st, 2)[0];
        h.mark = b >= '0' && b <= '9' ? b - '0' + 1 : 0;
        rows.runners.push_back(h);
    }
    sqlite3_finalize(st);

    // Every run of the horses that ran, through the horse index.
    rows.runs.resize(horse_of.size());
    st = prepare(db,
                 "select UMACD, RACECD, HIRSYO, SHIBADA, KYORI, KTIME from ZQSEI2 where UMACD in "
                 "(select UMACD from ZQSEI2 where RACECD between ? and ?)",
                 lo, hi);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = horse_of.find(text(st, 0));
        if (it == horse_of.end()) continue;
        const char* code = text(st, 1);
        int t = digits(reinterpret_cast<const unsigned char*>(text(st, 5)), 4);
        rows.runs[static_cast<std::size_t>(it->second)].push_back(
            {digits(reinterpret_cast<const unsigned char*>(code) + 2, 8), text(st, 2)[0] == '1' ? '2' : text(st, 3)[0],
             sqlite3_column_int(st, 4), t % 1000 + t / 1000 * 600});
    }
    sqlite3_finalize(st);

    st = prepare(db, "select RACECD, TAN from ZQYODDS where RACECD between ? and ?", lo, hi);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = race_of.find(text(st, 0));
        if (it == race_of.end()) continue;
        Race& r = rows.races[it->second];
        std::string tan = text(st, 1);
        tan.resize(std::max<std::size_t>(tan.size(), 90), ' ');
        for (int h = 0; h < 18; ++h) {
            const char* v = tan.data() + 5 * h;
            r.odds[h] = v[0] == '*' ? 500 : v[0] == '-' || v[0] == '/' ? 100000
                                                                     : digits(reinterpret_cast<const unsigned char*>(v), 5);
        }
        r.hasodds = r.date >= 19991009;
    }
    sqlite3_finalize(st);
    return rows;
}

// Within each group tied at a rank counted twice or more, a smaller key
// pushes each larger key of the group one rank down.
template <class Key>
void split(int* rank, int n, const int* counts, Key key) {
    int group[128];
    for (int t = 1; t <= n; ++t) {
        if (counts[t] <= 1) continue;
        int g = 0;
        for (int j = 0; j < n; ++j)
            if (rank[j] == t) group[g++] = j;
        for (int a = 0; a < g; ++a)
            for (int b = 0; b < g; ++b)
                if (a != b && key(group[a]) < key(group[b])) ++rank[group[b]];
    }
}

bool ties(const int* rank, int n, int* counts) {
    bool tie = false;
    for (int t = 1; t <= n; ++t) counts[t] = 0;
    for (int j = 0; j < n; ++j)
        if (rank[j] >= 1 && rank[j] <= n && ++counts[rank[j]] > 1) tie = true;
    return tie;
}

// Item 2 for every race, the score order and the first two picks.
void pick(Rows& rows) {
    for (Race& r : rows.races) {
        r.npicks = 0;
        const int n = std::min(r.count, 128);
        if (n <= 0) continue;
        bool has[128] = {};
        double best[128] = {};
        int item[128], score_rank[128], counts[129];
        const Runner* run = rows.runners.data() + r.first;
        for (int j = 0; j < n; ++j) {
            for (const PastRun& p : rows.runs[static_cast<std::size_t>(run[j].horse)]) {
                if (p.date >= r.date || p.surface != r.surface || p.distance != r.distance || p.time == 0) continue;
                if (!has[j] || p.time < best[j]) best[j] = p.time;
                has[j] = true;
            }
        }
        auto counted = [&](int j) { return has[j] && run[j].mark != 10; };
        double score[128];
        for (int j = 0; j < n; ++j) {
            item[j] = 0;
            if (counted(j)) {
                int better = 0;
                for (int k = 0; k < n; ++k)
                    if (k != j && counted(k) && best[k] < best[j]) ++better;
                item[j] = better + 1;
            }
            score[j] = item[j] == 0 ? 0 : item[j] <= 8 ? 9 - item[j] : 0.5;
        }
        for (int j = 0; j < n; ++j) {
            int k = 1;
            for (int m = 0; m < n; ++m)
                if (score[m] > score[j]) ++k;
            score_rank[j] = k;
        }
        if (ties(score_rank, n, counts)) {
            split(score_rank, n, counts, [&](int j) { return item[j]; });
            if (ties(score_rank, n, counts)) {
                if (r.hasodds) split(score_rank, n, counts, [&](int j) { return j < 18 ? r.odds[j] : INT_MAX; });
                split(score_rank, n, counts, [&](int j) { return run[j].mark == 0 ? 9 : run[j].mark; });
            }
        }
        // The bet list: an exchange sort by rank, withdrawn runners last.
        int list[128];
        auto key = [&](int x) { return run[x].mark == 10 ? 999 : score_rank[x]; };
        for (int j = 0; j < n; ++j) list[j] = j;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (key(list[j]) < key(list[i])) std::swap(list[i], list[j]);
        for (int i = 0; i < std::min(n, 2); ++i)
            if (run[list[i]].mark != 10) r.picks[r.npicks++] = list[i] + 1;
    }
}

struct Check {
    long long races = 0, hitraces = 0, stake = 0, paid = 0;
    bool operator==(const Check&) const = default;
};

// Each race's picks against its payout slots. Win bets count every race,
// one without payouts as a miss.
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
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 3;
    const int item = 2;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    const fs::path file = dir / "dbf" / "zq3db.mdb";
    std::string prefix;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        prefix = busiest_year(db);
        sqlite3_close(db);
    }
    if (prefix.empty()) {
        std::fprintf(stderr, "no races in %s\n", dir.c_str());
        return 1;
    }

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

    std::vector<Race> races;
    std::string codes;
    double kaishu_us = 0, read_us = 0, compute_us = 0, kaishu_cpu = 0, loop_cpu = 0;
    // Rounds after the first, whose reads find the pages in the caches.
    double warm_kaishu = 0, warm_loop = 0, warm_kaishu_cpu = 0, warm_loop_cpu = 0;
    Check engine, plain;
    // The loop's own connection, kept over the rounds as the engine keeps its
    // own, with the same page cache.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(odbc::cache_kib)).c_str(), nullptr, nullptr, nullptr);
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        double cpu = cpu_us();
        Rows rows = read_rows(db, prefix);
        const double round_read = us_since(start);
        start = Clock::now();
        pick(rows);
        plain = settle(rows.races);
        const double round_compute = us_since(start);
        const double round_loop_cpu = cpu_us() - cpu;
        read_us += round_read;
        compute_us += round_compute;
        loop_cpu += round_loop_cpu;
        races = std::move(rows.races);

        codes.clear();
        for (const Race& r : races) codes += r.code;
        KKaishu k(&di);
        start = Clock::now();
        cpu = cpu_us();
        if (k.exec(&theory, KTheoryResult::tansho, options, static_cast<int>(races.size()), codes.data(), false,
                   false) != 0) {
            std::fprintf(stderr, "the back-test failed\n");
            return 1;
        }
        const double round_kaishu = us_since(start), round_kaishu_cpu = cpu_us() - cpu;
        kaishu_us += round_kaishu;
        kaishu_cpu += round_kaishu_cpu;
        if (round > 0) {
            warm_kaishu += round_kaishu;
            warm_loop += round_read + round_compute;
            warm_kaishu_cpu += round_kaishu_cpu;
            warm_loop_cpu += round_loop_cpu;
        }
        std::printf("round %d   back-test %.3f ms (CPU %.3f), loop %.3f ms (CPU %.3f)\n", round + 1,
                    round_kaishu / 1000, round_kaishu_cpu / 1000, (round_read + round_compute) / 1000,
                    round_loop_cpu / 1000);
        engine = {number(k.total[0]), number(k.total[1]), number(k.total[2]), number(k.total[3])};
    }
    sqlite3_close(db);
    const int count = static_cast<int>(races.size());

    // The settling alone: the engine's on each evaluated race, `repeats`
    // times a race, against the loop's settling of the same picks.
    const int repeats = tfbench::smoke() ? 1 : 50, loops = tfbench::smoke() ? 1 : 1000;
    double engine_settle_us = 0;
    Check settled;
    int differ = 0;
    for (const Race& r : races) {
        KCalcTheory calc(&di);
        if (calc.exec(&theory, r.code, false, false, 0, 0, nullptr, false) < 0) continue;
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
        bool same = res->kaime.count == r.npicks;
        for (int k = 0; same && k < r.npicks; ++k) same = res->kaime.code[k] - 1000000 == r.picks[k];
        if (!same && ++differ <= 5) {
            std::fprintf(stderr, "%s: engine", r.code.c_str());
            for (int k = 0; k < res->kaime.count; ++k) std::fprintf(stderr, " %d", res->kaime.code[k] - 1000000);
            std::fprintf(stderr, ", loop");
            for (int k = 0; k < r.npicks; ++k) std::fprintf(stderr, " %d", r.picks[k]);
            std::fprintf(stderr, "\n");
        }
    }
    di.term();
    auto start = Clock::now();
    Check again;
    for (int l = 0; l < loops; ++l) {
        again = settle(races);
        asm volatile("" : : "r"(&again) : "memory");
    }
    const double loop_settle_us = us_since(start) / loops;

    const double k_ms = kaishu_us / rounds / 1000, r_ms = read_us / rounds / 1000, c_ms = compute_us / rounds / 1000;
    const double l_ms = r_ms + c_ms;
    std::printf("racecourse-year %s: %d races, item %d, win bets on the first two, %d rounds\n", prefix.c_str(), count,
                item, rounds);
    std::printf("back-test %10.3f ms per pass (KKaishu::exec: the theory evaluated per race, then settled)\n", k_ms);
    std::printf("loop      %10.3f ms per pass (reading %.3f ms, computing and settling %.3f ms)\n", l_ms, r_ms,
                c_ms);
    std::printf("ratio     %10.2f (every round; the first reads the file cold)\n", l_ms > 0 ? k_ms / l_ms : 0.0);
    std::printf("CPU time  back-test %.3f ms, loop %.3f ms per pass, ratio %.2f\n", kaishu_cpu / rounds / 1000,
                loop_cpu / rounds / 1000, loop_cpu > 0 ? kaishu_cpu / loop_cpu : 0.0);
    // The figure held against the target: a user's back-tests run on a
    // database that is already open and read.
    if (rounds > 1) {
        const int warm = rounds - 1;
        std::printf("warm      back-test %.3f ms, loop %.3f ms per pass (rounds 2 to %d), ratio %.2f (target 2 at "
                    "most), CPU ratio %.2f\n",
                    warm_kaishu / warm / 1000, warm_loop / warm / 1000, rounds,
                    warm_loop > 0 ? warm_kaishu / warm_loop : 0.0,
                    warm_loop_cpu > 0 ? warm_kaishu_cpu / warm_loop_cpu : 0.0);
    }
    const double s_ms = engine_settle_us / 1000, ls_ms = loop_settle_us / 1000;
    std::printf("settling alone: the engine's on its evaluated results (%d times a race) against the loop's\n",
                repeats);
    std::printf("engine    %10.3f ms per pass, loop %.3f ms, ratio %.1f\n", s_ms, ls_ms, ls_ms > 0 ? s_ms / ls_ms : 0.0);
    std::printf("picks     %d races differ\n", differ);
    std::printf("check     back-test races %lld hits %lld stake %lld returned %lld\n", engine.races, engine.hitraces,
                engine.stake, engine.paid);
    std::printf("          loop      races %lld hits %lld stake %lld returned %lld  %s\n", plain.races, plain.hitraces,
                plain.stake, plain.paid, engine == plain ? "agree" : "DIFFER");
    std::printf("          settling  races %lld hits %lld stake %lld returned %lld  %s\n", settled.races,
                settled.hitraces, settled.stake, settled.paid, settled == plain ? "agree" : "DIFFER");
    if (tfbench::smoke()) {
        tfbench::smoke_check(count > 0 && engine.races == count && plain.races == count,
                             "%d races of %s; the back-test counted %lld, the loop %lld", count, prefix.c_str(),
                             engine.races, plain.races);
        tfbench::smoke_check(engine == plain && settled == plain && differ == 0,
                             "the back-test, the loop and the settling disagree (%d races' picks differ)", differ);
        tfbench::smoke_check(engine.stake == 200LL * count, "a stake of %lld yen for %d races of two win bets",
                             engine.stake, count);
    }
    return tfbench::smoke_end(engine == plain && settled == plain && differ == 0 ? 0 : 1);
}
