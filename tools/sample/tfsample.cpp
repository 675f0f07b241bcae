// tfsample: makes a sample data folder from a seed: the archives waiting in
// lzh/, the main database dbf/zq3db.mdb registered from them, an empty
// data/ folder, and manifest.txt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "schema.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tfsample --out FOLDER [--seed N] [--seasons N] [--first-year Y]\n"
                 "                [--weekends N] [--places N] [--archives-only]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tfworld::Options o;
    std::filesystem::path out;
    bool register_db = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long lo, long hi) -> long {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (*end || v < lo || v > hi) throw std::invalid_argument("bad value for " + a);
            return v;
        };
        try {
            if (a == "--seed") o.seed = static_cast<std::uint64_t>(value(0, 2147483647));
            else if (a == "--seasons") o.seasons = static_cast<int>(value(1, 30));
            else if (a == "--first-year") o.first_year = static_cast<int>(value(1990, 2090));
            else if (a == "--weekends") o.weekends = static_cast<int>(value(0, 53));
            else if (a == "--places") o.places = static_cast<int>(value(1, 3));
            else if (a == "--archives-only") register_db = false;
            else if (a == "--out" && i + 1 < argc) out = argv[++i];
            else return usage();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tfsample: %s\n", e.what());
            return usage();
        }
    }
    if (out.empty()) return usage();
    try {
        out = std::filesystem::absolute(out);
        tfworld::World world = tfworld::generate(o);
        tfworld::Manifest m = tfworld::write_archives(world, out / "lzh");
        std::filesystem::rename(out / "lzh" / "manifest.txt", out / "manifest.txt");
        std::printf("%zu races, %zu runners, %zu horses in %zu archives (%s)\n", world.races.size(),
                    world.runners.size(), static_cast<size_t>(m.tables["ZQHORSE"]), m.archives.size(),
                    (out / "lzh").c_str());
        for (const std::string& l : m.left_out) std::printf("left out: %s\n", l.c_str());
        std::filesystem::create_directories(out / "data");
        if (!register_db) return 0;
        std::filesystem::create_directories(out / "dbf");
        std::filesystem::path db = out / "dbf" / "zq3db.mdb";
        std::filesystem::remove(db);
        std::string dbp = win::from_fs_path(db);
        if (ZQB_mk_newDB(dbp.c_str()) != 1 || ZQB_start(dbp.c_str()) != 1) {
            std::fprintf(stderr, "tfsample: cannot make the database %s (code %d)\n", db.c_str(), ZQB_GetLastError());
            return 1;
        }
        std::string err = tfworld::register_archives(out / "lzh", out / "work");
        ZQB_end();
        std::filesystem::remove_all(out / "work");
        if (!err.empty()) {
            std::fprintf(stderr, "tfsample: %s\n", err.c_str());
            return 1;
        }
        std::printf("registered into %s\n", db.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tfsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
