#pragma once
// What the theory builder's benchmarks share: the races of a cached world in
// the order the results table holds them, and the builder data file of the
// first 1000 of them ranked, made on the first run and kept in the cache
// folder (theory-maker-<seasons>.dat), and the quinella payouts of races by
// a plain select, which their smoke runs check the builder's against.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tfcore/KTheoryMaker.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"

namespace tfbench {

// The race codes of the first `limit` races by date, 12 bytes each, one after
// another.
inline std::string result_races(const std::filesystem::path& world, int limit) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       ("select RACECD from ZQSEI1 order by substr(RACECD,3,8), RACECD limit " + std::to_string(limit))
                           .c_str(),
                       -1, &st, nullptr);
    std::string codes;
    while (sqlite3_step(st) == SQLITE_ROW) codes.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 12);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
}

// The builder data file of the races of codes (the first 1000 of the
// world), ranked with the callback when the cache does not hold it yet. Its
// CP932 name; empty (said on stderr) when it cannot be saved.
inline std::string ranked_races_file(ZOrivuDI& di, const std::filesystem::path& cache, int seasons,
                                     std::string codes, MakerCallback callback) {
    std::filesystem::path file = cache / ("theory-maker-" + std::to_string(seasons) + ".dat");
    std::string cpfile = win::from_fs_path(file);
    KTheoryMaker probe(&di);
    if (probe.load(cpfile.data())) return cpfile;
    const int races = static_cast<int>(codes.size() / 12);
    std::printf("ranking %d races into %s ...\n", races, file.c_str());
    std::fflush(stdout);
    probe.setrace(races, codes.data());
    probe.setcallback(callback);
    probe.calc();
    if (!probe.save(cpfile.data())) {
        std::fprintf(stderr, "cannot save %s\n", file.c_str());
        return {};
    }
    return cpfile;
}

// How many of the races of codes (12 bytes each) have a quinella payout,
// by a plain select of the results table.
inline int races_with_quinella(const std::filesystem::path& world, const std::string& codes) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db, "select count(*) from ZQSEI1 where RACECD=?1 and trim(ifnull(UHAI1,'')) <> ''", -1, &st,
                           nullptr) == SQLITE_OK)
        for (std::size_t i = 0; i + 12 <= codes.size(); i += 12) {
            sqlite3_bind_text(st, 1, codes.data() + i, 12, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) n += sqlite3_column_int(st, 0);
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}  // namespace tfbench
