#pragma once
// What the theory builder's benchmarks share: the races of a cached world in
// the order the results table holds them, and the builder data file of the
// first 1000 of them ranked, made on the first run and kept in the cache
// folder (theory-maker-<seasons>.dat).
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

// The builder data file of the first 1000 races of codes, ranked with the
// callback when the cache does not hold it yet. Its CP932 name; empty (said
// on stderr) when it cannot be saved.
inline std::string ranked_races_file(ZOrivuDI& di, const std::filesystem::path& cache, int seasons,
                                     std::string codes, MakerCallback callback) {
    std::filesystem::path file = cache / ("theory-maker-" + std::to_string(seasons) + ".dat");
    std::string cpfile = win::from_fs_path(file);
    KTheoryMaker probe(&di);
    if (probe.load(cpfile.data())) return cpfile;
    std::printf("ranking 1000 races into %s ...\n", file.c_str());
    std::fflush(stdout);
    probe.setrace(1000, codes.data());
    probe.setcallback(callback);
    probe.calc();
    if (!probe.save(cpfile.data())) {
        std::fprintf(stderr, "cannot save %s\n", file.c_str());
        return {};
    }
    return cpfile;
}

}  // namespace tfbench
