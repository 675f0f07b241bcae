// The speed index of every runner of a season through tflogic: once cold
// (computing the index and the day's correction and caching both), then
// warm (read back from the cache), against one direct SQLite select of the
// cached value per runner, prepared each time, in the same run:
//
//   speed_index_bench [--cache FOLDER]
//
// The registered season is kept in the cache folder; each run works on a
// fresh copy of its database, so the cold pass always computes. Prints the
// times per runner and both ratios (layer / SQLite; the target for the
// warm pass is 3 at most).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tflogic/basetime.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"

namespace fs = std::filesystem;

namespace {

struct Runner {
    std::string race;
    int horse, surface, distance, time, weight;
};

int tenths(const char* t) {
    if (!t || std::strlen(t) < 4) return 0;
    return (t[0] - '0') * 600 + ((t[1] - '0') * 10 + (t[2] - '0')) * 10 + (t[3] - '0');
}

std::vector<Runner> runners(sqlite3* db) {
    std::vector<Runner> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select RACECD, UMABAN, SHIBADA, KYORI, KTIME, KINRYO from ZQSEI2 order by RACECD, UMABAN",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            return t ? reinterpret_cast<const char*>(t) : "";
        };
        out.push_back({text(0), std::atoi(text(1)), std::atoi(text(2)), sqlite3_column_int(st, 3), tenths(text(4)),
                       sqlite3_column_int(st, 5) * 10});
    }
    sqlite3_finalize(st);
    return out;
}

int quiet(const char*, int, int) { return 0; }

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    fs::path cache = fs::temp_directory_path() / "turfora-speed-index-bench";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    fs::create_directories(cache);
    fs::path dir = tfbench::registered_world(cache, 1);
    fs::path work = cache / "work.mdb";
    fs::copy_file(dir / "dbf" / "zq3db.mdb", work, fs::copy_options::overwrite_existing);

    sqlite3* db = nullptr;
    sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<Runner> all = runners(db);
    if (ZQB_start_c(win::from_fs_path(work).c_str()) != 1) {
        std::fprintf(stderr, "cannot open %s\n", work.c_str());
        return 1;
    }
    set_mkidxcallback(quiet);

    long long sum_cold = 0, sum_warm = 0, sum_sqlite = 0;
    auto start = Clock::now();
    for (const Runner& r : all) {
        int out = 0;
        get_newzqidx(r.race.c_str(), r.horse, r.surface, 0, r.distance, r.time, r.weight, &out);
        sum_cold += out;
    }
    double cold = us_since(start);
    start = Clock::now();
    for (const Runner& r : all) {
        int out = 0;
        get_newzqidx(r.race.c_str(), r.horse, r.surface, 0, r.distance, r.time, r.weight, &out);
        sum_warm += out;
    }
    double warm = us_since(start);
    ZQB_end();

    // The cached values, read back by SQLite directly (the cache was
    // committed by the layer).
    sqlite3_close(db);
    sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    start = Clock::now();
    for (const Runner& r : all) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select ZQIDX from ZQNEWINDEX where RACECD=?1 and UMANO=?2", -1, &st, nullptr);
        char horse[8];
        std::snprintf(horse, sizeof horse, "%02d", r.horse);
        sqlite3_bind_text(st, 1, r.race.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, horse, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) sum_sqlite += sqlite3_column_int(st, 0) - 10000;
        sqlite3_finalize(st);
    }
    double plain = us_since(start);
    sqlite3_close(db);
    fs::remove(work);

    double n = static_cast<double>(all.empty() ? 1 : all.size());
    std::printf("%zu runners; index sums cold %lld, warm %lld, SQLite %lld\n", all.size(), sum_cold, sum_warm,
                sum_sqlite);
    std::printf("  cold %.1f us, warm %.1f us, SQLite %.1f us per runner\n", cold / n, warm / n, plain / n);
    std::printf("  ratio cold %.2f, warm %.2f (target <= 3)\n", cold / plain, warm / plain);
    return sum_warm == sum_cold && sum_warm == sum_sqlite ? 0 : 1;
}
