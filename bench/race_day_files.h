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
