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
// warm pass is 3 at most). --smoke --world FOLDER: on a copy of a sample
// world whose derived tables are emptied first (the generator works the
// index out on its own), each runner's index checked against the
// generator's, cold and warm.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tflogic/basetime.h"
#include "smoke.h"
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
                       sqlite3_column_int(st, 5)});
    }
    sqlite3_finalize(st);
    return out;
}

int quiet(const char*, int, int) { return 0; }

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// The sample world's own speed indexes (race and horse number -> ZQIDX),
// written by the generator; the derived tables are emptied after, so the
// layer works everything out anew.
std::map<std::pair<std::string, int>, int> generator_indexes(const fs::path& file) {
    std::map<std::pair<std::string, int>, int> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select RACECD, UMANO, ZQIDX from ZQNEWINDEX", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out[{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), std::atoi(reinterpret_cast<const char*>(
                                                                                sqlite3_column_text(st, 1)))}] =
                sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    char* err = nullptr;
    if (sqlite3_exec(db, "delete from ZQNEWINDEX; delete from ZQCVTIME; delete from ZQBASETIME1; delete from ZQBASETIME2",
                     nullptr, nullptr, &err) != SQLITE_OK)
        tfbench::smoke_fail("cannot empty the derived tables: %s", err ? err : "?");
    sqlite3_close(db);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-speed-index-bench";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    fs::path work;
    std::map<std::pair<std::string, int>, int> expected;
    if (tfbench::smoke()) {
        work = tfbench::smoke_world() / "dbf" / "zq3db.mdb";
        expected = generator_indexes(work);
        tfbench::smoke_check(!expected.empty(), "the sample world has no speed index");
    } else {
        fs::create_directories(cache);
        fs::path dir = tfbench::registered_world(cache, 1);
        work = cache / "work.mdb";
        fs::copy_file(dir / "dbf" / "zq3db.mdb", work, fs::copy_options::overwrite_existing);
    }

    sqlite3* db = nullptr;
    sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<Runner> all = runners(db);
    if (ZQB_start_c(win::from_fs_path(work).c_str()) != 1) {
        std::fprintf(stderr, "cannot open %s\n", work.c_str());
        return 1;
    }
    set_mkidxcallback(quiet);

    long long sum_cold = 0, sum_warm = 0, sum_sqlite = 0;
    // Smoke mode: each runner's index against the generator's.
    int compared = 0;
    auto check = [&](const Runner& r, int out, const char* pass) {
        if (!tfbench::smoke()) return;
        auto e = expected.find({r.race, r.horse});
        if (e == expected.end()) return;
        ++compared;
        tfbench::smoke_check(out == e->second - 10000, "%s: race %s horse %d has index %d, the generator's %d", pass,
                             r.race.c_str(), r.horse, out, e->second - 10000);
    };
    auto start = Clock::now();
    for (const Runner& r : all) {
        int out = 0;
        get_newzqidx(r.race.c_str(), r.horse, r.surface, 0, r.distance, r.time, r.weight, &out);
        sum_cold += out;
        check(r, out, "cold");
    }
    double cold = us_since(start);
    start = Clock::now();
    for (const Runner& r : all) {
        int out = 0;
        get_newzqidx(r.race.c_str(), r.horse, r.surface, 0, r.distance, r.time, r.weight, &out);
        sum_warm += out;
        check(r, out, "warm");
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
    if (!tfbench::smoke()) fs::remove(work);

    double n = static_cast<double>(all.empty() ? 1 : all.size());
    std::printf("%zu runners; index sums cold %lld, warm %lld, SQLite %lld\n", all.size(), sum_cold, sum_warm,
                sum_sqlite);
    std::printf("  cold %.1f us, warm %.1f us, SQLite %.1f us per runner\n", cold / n, warm / n, plain / n);
    std::printf("  ratio cold %.2f, warm %.2f (target <= 3)\n", cold / plain, warm / plain);
    if (tfbench::smoke()) {
        tfbench::smoke_check(compared == 2 * static_cast<int>(expected.size()),
                             "%d indexes compared of the generator's %zu, each twice", compared, expected.size());
        tfbench::smoke_check(sum_warm == sum_cold && sum_warm == sum_sqlite,
                             "index sums cold %lld, warm %lld, SQLite %lld", sum_cold, sum_warm, sum_sqlite);
    }
    return tfbench::smoke_end(sum_warm == sum_cold && sum_warm == sum_sqlite ? 0 : 1);
}
