#pragma once
// A registered sample world of some seasons, made once and kept in a cache
// folder, so a benchmark's second run starts at once.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "schema.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"

namespace tfbench {

// <cache>/seasons-<n> holding dbf/zq3db.mdb and data/; made when missing.
inline std::filesystem::path registered_world(const std::filesystem::path& cache, int seasons) {
    namespace fs = std::filesystem;
    fs::path dir = cache / ("seasons-" + std::to_string(seasons));
    fs::path db = dir / "dbf" / "zq3db.mdb";
    if (fs::exists(dir / "done")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir / "dbf");
    fs::create_directories(dir / "data");
    std::printf("making a world of %d season(s) in %s ...\n", seasons, dir.c_str());
    std::fflush(stdout);
    tfworld::Options o;
    o.seasons = seasons;
    tfworld::write_archives(tfworld::generate(o), dir / "lzh");
    std::string path = win::from_fs_path(db);
    if (ZQB_mk_newDB(path.c_str()) != 1 || ZQB_start(path.c_str()) != 1) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        std::exit(1);
    }
    std::string err = tfworld::register_archives(dir / "lzh", dir / "work");
    ZQB_end();
    if (!err.empty()) {
        std::fprintf(stderr, "registration failed: %s\n", err.c_str());
        std::exit(1);
    }
    fs::remove_all(dir / "work");
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
    return dir;
}

}  // namespace tfbench
