// Opening a race card with every runner's latest past runs (KDenma and zen5
// of each runner) against the same rows read with plain SQLite statements
// prepared per card: the race row and its addition, the runner rows and
// theirs, each runner's sire, its horse row (which the sire's watch check
// reads) and its six latest runs before the date. The
// ten-season world is made (or reused from the cache folder) outside the
// clock:
//
//   race_card_open_bench [--cache FOLDER] [--rounds N]
//
// Prints the time per card of both and the ratio (KDenma / SQLite; the
// target is 3 at most). --smoke --world FOLDER: six cards of a copy of a
// sample world, one round; each card's runners and past runs must be the
// rows SQLite reads.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfcore/KDenma.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "win/system.h"
#include "smoke.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

// Cards of the last season spread over its dates, so most runners have runs.
std::vector<std::string> sample_codes(sqlite3* db, size_t want) {
    std::vector<std::string> all;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select RACECD from ZQDEN1 where substr(RACECD,3,4)=(select max(substr(RACECD,3,4)) from "
                       "ZQDEN1) order by RACECD",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::vector<std::string> out;
    size_t step = std::max<size_t>(1, all.size() / want);
    for (size_t i = 0; i < all.size() && out.size() < want; i += step) out.push_back(all[i]);
    return out;
}

long long g_bytes = 0;  // what SQLite handed out, so nothing is left unread

// Reads every column of every row of the bound statement; the rows read.
long long drain(sqlite3_stmt* st) {
    long long n = 0, bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0, k = sqlite3_column_count(st); c < k; ++c) bytes += sqlite3_column_bytes(st, c);
        ++n;
    }
    g_bytes += bytes;
    sqlite3_reset(st);
    return n;
}

struct Plain {
    sqlite3* db = nullptr;
    sqlite3_stmt *race = nullptr, *race_add = nullptr, *runners = nullptr, *runner_add = nullptr, *sire = nullptr,
                 *horse = nullptr, *past = nullptr;

    void prepare() {
        auto p = [&](const char* sql, sqlite3_stmt** st) { sqlite3_prepare_v2(db, sql, -1, st, nullptr); };
        p("select * from ZQDEN1 where RACECD=?1", &race);
        p("select * from ZQ3DEN1 where RACECD=?1", &race_add);
        p("select * from ZQDEN2 where RACECD=?1 order by UMABAN", &runners);
        p("select * from ZQ3DEN2 where RACECD=?1 order by UMABAN", &runner_add);
        p("select SYUBOCD, FNAME from ZQHORSE where UMACD=?1", &sire);
        p("select * from ZQHORSE where UMACD=?1", &horse);
        p("select * from ZQSEI2 where UMACD=?1 and NEGAHI<?2 order by NEGAHI desc limit 6", &past);
    }
    void finish() {
        for (sqlite3_stmt* st : {race, race_add, runners, runner_add, sire, horse, past}) sqlite3_finalize(st);
    }
    // One card; the rows of the race, its runners and their past runs.
    long long card(const std::string& code) {
        prepare();
        long long n = 0;
        for (sqlite3_stmt* st : {race, race_add, runner_add}) {
            sqlite3_bind_text(st, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            n += st == race ? drain(st) : (drain(st), 0);
        }
        sqlite3_bind_text(runners, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> horses;
        while (sqlite3_step(runners) == SQLITE_ROW) {
            horses.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(runners, 1)));
            ++n;
        }
        std::string date = code.substr(2, 8);
        for (const std::string& h : horses) {
            sqlite3_bind_text(sire, 1, h.c_str(), -1, SQLITE_TRANSIENT);
            drain(sire);
            sqlite3_bind_text(horse, 1, h.c_str(), -1, SQLITE_TRANSIENT);
            drain(horse);
            sqlite3_bind_text(past, 1, h.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(past, 2, date.c_str(), -1, SQLITE_TRANSIENT);
            n += drain(past);
        }
        finish();
        return n;
    }
};

// One card through the object model; the same count of rows.
long long layer_card(ZOrivuDI& di, const std::string& code) {
    KDenma card(&di, code, false);
    long long n = card.gethorsecount() > 0 ? 1 : 0;
    for (int i = 0; i < card.gethorsecount(); ++i) {
        void* rows = nullptr;
        int k = card.zen5(i, &rows);
        n += 1 + (k > 0 ? k : 0);
    }
    return n;
}

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, 10);
    }();
    fs::create_directories(world / "bin");
    win::set_program_dir(world / "bin");

    Plain plain;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &plain.db, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<std::string> codes = sample_codes(plain.db, tfbench::smoke() ? 6 : 60);
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(world / "data"))) {
        std::fprintf(stderr, "the data context does not open\n");
        return 1;
    }
    // Card by card, the layer and then SQLite, so a change of the machine's
    // load weighs on both alike.
    double layer_us = 0, sqlite_us = 0;
    long long layer_rows = 0, sqlite_rows = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& code : codes) {
            auto start = Clock::now();
            const long long layer = layer_card(di, code);
            layer_rows += layer;
            layer_us += us_since(start);
            start = Clock::now();
            const long long rows = plain.card(code);
            sqlite_rows += rows;
            sqlite_us += us_since(start);
            if (tfbench::smoke())
                tfbench::smoke_check(rows > 1 && layer == rows, "card %s: KDenma read %lld rows, SQLite %lld",
                                     code.c_str(), layer, rows);
        }
    }
    sqlite3_close(plain.db);
    di.term();
    if (layer_rows != sqlite_rows) std::printf("the layer read %lld rows, SQLite %lld\n", layer_rows, sqlite_rows);
    double cards = static_cast<double>(codes.size()) * rounds;
    std::printf("%zu cards of the last of ten seasons x %d rounds, %lld rows each, %lld bytes by SQLite\n",
                codes.size(), rounds, layer_rows, g_bytes);
    std::printf("KDenma %.0f us per card, SQLite %.0f us per card, ratio %.2f (target <= 3)\n", layer_us / cards,
                sqlite_us / cards, layer_us / sqlite_us);
    if (tfbench::smoke()) tfbench::smoke_check(!codes.empty(), "the world has no race card");
    return tfbench::smoke_end(0);
}
