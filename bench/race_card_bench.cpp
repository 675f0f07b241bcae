// Opening a race card (its race row and runners, with the runner changes
// laid over) and reading a race's runner results through tflogic, against
// one indexed SQLite select per table, prepared each time, reading the same
// rows in the same run. The world is generated and registered outside the
// clock and kept in a cache folder, so a second run starts at once:
//
//   race_card_bench [--long] [--cache FOLDER]
//
// One season always; --long adds ten seasons (several minutes to make the
// first time). Prints each world's times per race and the ratio (layer /
// SQLite; the target is 3 at most), and, with --long, ten seasons against one.
// --smoke --world FOLDER: one round on a copy of a sample world, the records
// of each read checked against the rows SQLite's selects give.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tflogic/db.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tflogic/spdenma.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"

namespace fs = std::filesystem;

namespace {

// Every race code of the cards, spread over the seasons.
std::vector<std::string> race_codes(sqlite3* db) {
    std::vector<std::string> codes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select RACECD from ZQDEN1 where RACECD in (select RACECD from ZQSEI1) order by RACECD",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return codes;
}

// Reads every column of every row of one select, prepared now; the rows go
// into *rows.
long long sqlite_rows(sqlite3* db, const char* sql, const std::string& lo, const std::string& hi, int* rows) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, lo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hi.c_str(), -1, SQLITE_TRANSIENT);
    long long bytes = 0;
    *rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++*rows;
        int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            bytes += t ? sqlite3_column_bytes(st, c) : 0;
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

struct Times {
    double layer_us = 0, sqlite_us = 0;
};

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// One card and one race's runners per code; race-day cards (race 00) for
// every fourth code.
Times measure(const fs::path& dir, int rounds) {
    std::string db_path = win::from_fs_path(dir / "dbf" / "zq3db.mdb");
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> all = race_codes(db);
    // A fixed sample across the whole range of dates.
    std::vector<std::string> codes;
    size_t step = std::max<size_t>(1, all.size() / 400);
    for (size_t i = 0; i < all.size(); i += step) codes.push_back(all[i]);

    if (ZQB_start_c(db_path.c_str()) != 1 || init_db_ex(win::from_fs_path(dir / "data").c_str(), 0) != 0) {
        std::fprintf(stderr, "cannot open %s\n", db_path.c_str());
        std::exit(1);
    }
    init_denmatn(win::from_fs_path(dir / "data").c_str());
    Times t;
    long long layer_records = 0, sqlite_bytes = 0;
    // Race by race, the layer and then SQLite, so a change of the machine's
    // load weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < codes.size(); ++i) {
            std::string code = codes[i], lo = codes[i], hi = codes[i];
            if (i % 4 == 3) code.replace(10, 2, "00"), lo.replace(10, 2, "00"), hi.replace(10, 2, "99");
            auto start = Clock::now();
            void* race = get_denma2code(code.c_str());
            void* runners = get_denmah2code(code.c_str());
            void* results = get_race2code_2(codes[i].c_str(), 0);
            t.layer_us += us_since(start);
            layer_records += get_rec_size(race) + get_rec_size(runners) + get_rec_size(results);
            const int got[3] = {get_rec_size(race), get_rec_size(runners), get_rec_size(results)};
            release_data(race);
            release_data(runners);
            release_data(results);

            int rows[3] = {};
            start = Clock::now();
            sqlite_bytes += sqlite_rows(db, "select * from ZQDEN1 where RACECD >= ?1 and RACECD <= ?2 order by RACECD",
                                        lo, hi, &rows[0]);
            sqlite_bytes += sqlite_rows(db, "select * from ZQDEN2 where RACECD >= ?1 and RACECD <= ?2 order by UMABAN",
                                        lo, hi, &rows[1]);
            sqlite_bytes += sqlite_rows(db, "select * from ZQSEI2 where RACECD >= ?1 and RACECD <= ?1 order by UMABAN",
                                        codes[i], codes[i], &rows[2]);
            t.sqlite_us += us_since(start);
            if (tfbench::smoke())
                tfbench::smoke_check(rows[0] > 0 && rows[1] > 0 && rows[2] > 0 && got[0] == rows[0] &&
                                         got[1] == rows[1] && got[2] == rows[2],
                                     "%s: card %d, runners %d, results %d records; SQLite %d, %d, %d rows",
                                     code.c_str(), got[0], got[1], got[2], rows[0], rows[1], rows[2]);
        }
    }
    term_denmatn();
    ZQB_end();
    sqlite3_close(db);
    double per = static_cast<double>(codes.size()) * rounds;
    t.layer_us /= per;
    t.sqlite_us /= per;
    std::printf("%s: %zu races x %d rounds, %lld records, %lld bytes by SQLite\n", dir.filename().c_str(),
                codes.size(), rounds, layer_records, sqlite_bytes);
    std::printf("  tflogic %.1f us per race, SQLite %.1f us per race, ratio %.2f (target <= 3)\n", t.layer_us,
                t.sqlite_us, t.layer_us / t.sqlite_us);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    bool longer = false;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) longer = true;
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) {
        measure(tfbench::smoke_world(), 1);
        return tfbench::smoke_passed();
    }
    fs::create_directories(cache);
    Times one = measure(tfbench::registered_world(cache, 1), 5);
    if (longer) {
        Times ten = measure(tfbench::registered_world(cache, 10), 5);
        std::printf("ten seasons against one: tflogic %.2f, SQLite %.2f\n", ten.layer_us / one.layer_us,
                    ten.sqlite_us / one.sqlite_us);
    }
    return 0;
}
