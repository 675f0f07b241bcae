// The race histories of a race card's horses at once (get_racey2codes, at
// most 18 codes) and the cut of each horse's runs out of them, against one
// direct SQLite select of the same rows and columns in the same run. The
// world is generated and registered outside the clock and cached:
//
//   racey_codes_bench [--seasons N] [--cache FOLDER]
//
// Ten seasons by default. Prints the times per race card and the ratio
// (layer / SQLite; the target is 3 at most). --smoke --world FOLDER: one
// round on a copy of a sample world, each horse's cut checked against a
// plain count of its runs.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tflogic/db.h"
#include "tflogic/raceinfo.h"
#include "tflogic/uma.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// The horse codes of a sample of race cards, 18 at most each.
std::vector<std::vector<std::string>> cards(sqlite3* db) {
    std::vector<std::string> races;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select distinct RACECD from ZQDEN2 order by RACECD", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) races.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::vector<std::vector<std::string>> out;
    size_t step = std::max<size_t>(1, races.size() / 100);
    for (size_t i = 0; i < races.size(); i += step) {
        sqlite3_prepare_v2(db, "select UMACD from ZQDEN2 where RACECD=?1 order by UMABAN limit 18", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, races[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> horses;
        while (sqlite3_step(st) == SQLITE_ROW)
            horses.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        out.push_back(horses);
    }
    return out;
}

// The same rows in one select with every history column, read whole.
long long sqlite_rows(sqlite3* db, const std::vector<std::string>& horses) {
    std::string sql =
        "select RACECD,NE,KAI,KAISAI,HIRSYO,GRADE,JYOKEN1,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,BABA,WAKBAN,UMABAN,"
        "GATE,UMACD,KINRYO,BATAI,SPSISU,BKISYCD,BKYUSCD,YOSO,NINKI,ODDS,CYAKJUN,CYAKFUK,NYUCYAK,KTIME,TIMESA,UZENH3,"
        "UKOUH3,TKYAJIR,SYUBOCD,TUKA1,TUKA2,TUKA3,TUKA4,ITID4 from ZQSEI2 where UMACD in (";
    for (size_t i = 0; i < horses.size(); ++i) sql += i ? ",?" : "?";
    sql += ") order by UMACD";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (size_t i = 0; i < horses.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), horses[i].c_str(), -1, SQLITE_TRANSIENT);
    long long bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            bytes += t ? sqlite3_column_bytes(st, c) : 0;
        }
    sqlite3_finalize(st);
    return bytes;
}

// A horse's runs by a plain count.
long long runs_of(sqlite3* db, const std::string& horse) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, "select count(*) from ZQSEI2 where UMACD=?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, horse.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    auto sample = cards(db);
    std::string db_path = win::from_fs_path(dir / "dbf" / "zq3db.mdb");
    if (ZQB_start_c(db_path.c_str()) != 1 || init_db_ex(win::from_fs_path(dir / "data").c_str(), 0) != 0) {
        std::fprintf(stderr, "cannot open %s\n", db_path.c_str());
        return 1;
    }
    double layer_us = 0, sqlite_us = 0;
    long long records = 0, bytes = 0;
    const int rounds = tfbench::smoke() ? 1 : 3;
    long long horses_cut = 0;
    if (tfbench::smoke()) tfbench::smoke_check(!sample.empty(), "the world has no race card");
    // Card by card, the layer and then SQLite, so a change of the machine's
    // load weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        for (const auto& horses : sample) {
            std::string list;
            for (const auto& h : horses) list += h + std::string(13 - h.size(), ' ');
            auto start = Clock::now();
            void* all = get_racey2codes(0, static_cast<int>(horses.size()), 0, 0, list.data());
            for (const auto& h : horses) {
                void* cut = get_uma_racey2codes(all, h.c_str());
                records += get_rec_size(cut);
                if (tfbench::smoke()) {
                    const long long runs = runs_of(db, h);
                    tfbench::smoke_check(get_rec_size(cut) == runs, "horse %s: %d runs cut, a count gives %lld",
                                         h.c_str(), get_rec_size(cut), runs);
                    horses_cut += runs > 0;
                }
                release_data(cut);
            }
            layer_us += us_since(start);
            release_data(all);

            start = Clock::now();
            bytes += sqlite_rows(db, horses);
            sqlite_us += us_since(start);
        }
    }
    ZQB_end();
    sqlite3_close(db);
    double per = static_cast<double>(sample.size()) * rounds;
    std::printf("%d season(s): %zu race cards x %d rounds, %lld records cut, %lld bytes by SQLite\n", seasons,
                sample.size(), rounds, records, bytes);
    std::printf("  tflogic %.1f us per card, SQLite %.1f us per card, ratio %.2f (target <= 3)\n", layer_us / per,
                sqlite_us / per, layer_us / sqlite_us);
    if (tfbench::smoke()) tfbench::smoke_check(horses_cut > 0, "no horse of the cards has a run");
    return tfbench::smoke_end(0);
}
