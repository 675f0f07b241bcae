#pragma once
// The betting service's files of a world's busiest race day, as its client
// keeps them in its cache folder: the vote menu page (tfwager<year>.html)
// and the refund table (tfwagerrf.pat), with day.txt holding the date; made
// once from the generated world and kept in the benchmarks' cache folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sqlite3.h>

#include "smoke.h"
#include "tfworld/wagercache.h"
#include "tfworld/world.h"
#include "world_cache.h"

namespace tfbench {

// <cache>/today-day-<seasons>: the files of the day with the most races.
inline std::filesystem::path service_day(const std::filesystem::path& cache, int seasons) {
    namespace fs = std::filesystem;
    return cached_folder(cache, "today-day-" + std::to_string(seasons), [&](const fs::path& dir) {
        tfworld::Options o;
        o.seasons = seasons;
        const tfworld::World world = tfworld::generate(o);
        std::map<int, int> races;
        for (const tfworld::Race& r : world.races) ++races[r.date];
        int date = 0, most = 0;
        for (const auto& [d, n] : races)
            if (n >= most) date = d, most = n;
        auto put = [&](const std::string& name, const std::string& bytes) {
            if (std::FILE* f = std::fopen((dir / name).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        };
        put("tfwager" + std::to_string(date / 10000) + ".html", tfworld::wager_menu_page(world, date));
        put("tfwagerrf.pat", tfworld::wager_refund_table(world, date));
        put("day.txt", std::to_string(date));
    });
}

// Smoke mode: the client's cache a sample world made by tfsample holds, of
// its last race day (patdata/), with day.txt added.
inline std::filesystem::path smoke_service_day(const std::filesystem::path& world) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string date;
    if (sqlite3_prepare_v2(db, "select max(substr(RACECD,3,8)) from ZQDEN1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        date = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    const std::filesystem::path folder = world / "patdata";
    if (date.empty() || !std::filesystem::is_directory(folder))
        smoke_fail("%s has no race day or no betting-service cache (patdata/)", world.c_str());
    if (std::FILE* f = std::fopen((folder / "day.txt").c_str(), "w")) {
        std::fputs(date.c_str(), f);
        std::fclose(f);
    }
    return folder;
}

// A count of a plain select with one bound text (smoke checks).
inline long long count_of(const std::filesystem::path& world, const char* sql, const std::string& bound) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The date of a service_day folder; 0 when it has none.
inline int service_day_date(const std::filesystem::path& folder) {
    char text[16] = "";
    if (std::FILE* f = std::fopen((folder / "day.txt").c_str(), "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
        std::fclose(f);
    }
    return std::atoi(text);
}

}  // namespace tfbench
