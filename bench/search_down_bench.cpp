// The runner search and the drill-down against the query layer's own calls
// on the same input, in the same run:
//
//   - KSearchRaceHorse::search(1) over a year's runs at the busiest
//     racecourse, beside get_race2cmd_sp2 of the same block;
//   - KSearchDown::exec of a horse search (the fillies and mares) by a jockey
//     search (栗東), beside sc_uma_jockey of the same two record sets.
//
//   search_down_bench [--seasons N] [--rounds N] [--cache FOLDER]
//
// The searches are set up and one untimed round is run before the clock
// starts; in each round the object and the plain call take turns at going
// first, so neither side is the one that warms the caches. Prints rows per second of each side and the ratio of the times
// (object / plain; the target is 1.2 at most). --smoke --world FOLDER: one
// round on a copy of a sample world; both sides of each search must agree,
// and the runner search must give the place-year's runs a plain count gives.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tfbase/records.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchDown.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/cross.h"
#include "tflogic/race_scmd.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// The racecourse and year (the race code's first six characters) with the
// most runners.
std::string busiest(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string prefix;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select substr(RACECD,1,6) from ZQSEI2 group by 1 order by count(*) desc, 1 limit 1",
                           -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) prefix = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return prefix;
}

// The runs of a racecourse-year by a plain count.
long long runs_of(const fs::path& file, const std::string& prefix) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from ZQSEI2 where substr(RACECD,1,6)=?1", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The bit of a racecourse code in the detail search's places.
int place_bit(KSearchDetailRace& races, const std::string& code) {
    for (int bit = 0; bit < 10; ++bit)
        if (races.getplacenum(1 << bit) == code) return 1 << bit;
    return 0;
}

struct Side {
    double us = 0;
    long long rows = 0;
};

void report(const char* what, const Side& object, const Side& plain, int rounds) {
    auto rate = [](const Side& s) { return s.us > 0 ? static_cast<double>(s.rows) * 1e6 / s.us : 0.0; };
    std::printf("  %s\n    object %.0f us per call, %.0f rows/s; query layer %.0f us, %.0f rows/s; ratio %.2f "
                "(target <= 1.2)\n",
                what, object.us / rounds, rate(object), plain.us / rounds, rate(plain), object.us / plain.us);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 6;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    const std::string prefix = busiest(dir / "dbf" / "zq3db.mdb");
    if (prefix.size() != 6) {
        std::fprintf(stderr, "no runs in %s\n", dir.c_str());
        return 1;
    }
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    const int place = std::atoi(prefix.substr(0, 2).c_str()), year = std::atoi(prefix.substr(2, 4).c_str());

    // The year's races at the racecourse, their block handed to the runner
    // search as the search dialog does.
    KSearchDetailRace races(&di);
    tagKDetailRaceInfo info{};
    info.dates = {year * 10000 + 101, year * 10000 + 1231, place_bit(races, prefix.substr(0, 2)), 0, 0, 0, nullptr, 0};
    if (races.setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0 || !races.getparam()) {
        std::fprintf(stderr, "no race block\n");
        return 1;
    }
    KSearchRaceHorse runs(&di);
    runs.addparam(races.getparam(), 1);
    const _tagSCMD* block = runs.getparam();

    // The two sets of the drill-down.
    KSearchHorse horses(&di);
    KSearchJockey jockeys(&di);
    const int nh = horses.exec("", 1, 2, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "",
                               "", "", "", "");
    const int nj = jockeys.exec("", 1, 4, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    if (nh <= 0 || nj <= 0) {
        std::fprintf(stderr, "no horses (%d) or jockeys (%d)\n", nh, nj);
        return 1;
    }
    KSearchDown down(&di);

    Side search_obj, search_plain, down_obj, down_plain;
    bool same = true;
    auto object_search = [&](Side& side) {
        auto start = Clock::now();
        int n = runs.search(1);
        side.us += us_since(start);
        side.rows += n;
        return n;
    };
    auto plain_search = [&](Side& side) {
        auto start = Clock::now();
        void* plain = get_race2cmd_sp2(block, 1);
        int n = get_rec_size(plain);
        release_data(plain);
        side.us += us_since(start);
        side.rows += n;
        return n;
    };
    auto object_down = [&](Side& side) {
        auto start = Clock::now();
        std::unique_ptr<KSearchHorse> kept(down.exec(&horses, &jockeys));
        int n = kept ? kept->get_list_cnt() : -1;
        kept.reset();
        side.us += us_since(start);
        side.rows += n;
        return n;
    };
    auto plain_down = [&](Side& side) {
        auto start = Clock::now();
        void* plain = sc_uma_jockey(horses.getorgdata(), jockeys.getorgdata());
        int n = get_rec_size(plain);
        release_data(plain);
        side.us += us_since(start);
        side.rows += n;
        return n;
    };
    // One untimed round brings the database's pages in for both sides.
    {
        Side warm;
        object_search(warm);
        object_down(warm);
    }
    // The two sides take turns at going first; both must find the same rows.
    auto turn = [](int round, auto& object, Side& os, auto& plain, Side& ps) {
        int n, m;
        if (round % 2 == 0) {
            n = object(os);
            m = plain(ps);
        } else {
            m = plain(ps);
            n = object(os);
        }
        return n == m && n > 0;
    };
    for (int round = 0; round < rounds; ++round) {
        same = turn(round, object_search, search_obj, plain_search, search_plain) && same;
        same = turn(round, object_down, down_obj, plain_down, down_plain) && same;
    }
    // What the runner search adds to the query: its rows made from the
    // records (a copy of them, taken over as a drill-down hands them in).
    double rows_us = 0;
    {
        KSearchRaceHorse made(&di);
        for (int round = 0; round < rounds; ++round) {
            void* copy = dup_data(runs.getorgdata());
            auto start = Clock::now();
            made.setzoldata(static_cast<_tagRACERHREC*>(copy));
            rows_us += us_since(start);
        }
    }
    di.term();
    std::printf("%s: racecourse %02d, %d, %d rounds (%lld runs; %d horses by %d jockeys keep %lld)%s\n",
                dir.filename().c_str(), place, year, rounds, search_obj.rows / rounds, nh, nj, down_obj.rows / rounds,
                same ? "" : ", DIFFERENT COUNTS");
    report("KSearchRaceHorse::search(1) / get_race2cmd_sp2", search_obj, search_plain, rounds);
    std::printf("    of which making the %lld rows (and dropping the last call's) %.0f us\n", search_obj.rows / rounds,
                rows_us / rounds);
    report("KSearchDown::exec(KSearchHorse*, KSearchJockey*) / sc_uma_jockey", down_obj, down_plain, rounds);
    if (tfbench::smoke()) {
        tfbench::smoke_check(same, "the object and the query layer found other counts");
        const long long counted = runs_of(dir / "dbf" / "zq3db.mdb", prefix);
        tfbench::smoke_check(search_obj.rows == counted, "the runner search found %lld runs of %s, a count gives %lld",
                             search_obj.rows, prefix.c_str(), counted);
    }
    return tfbench::smoke_end(same ? 0 : 1);
}
