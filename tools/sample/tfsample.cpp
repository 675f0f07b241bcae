// tfsample: makes a sample data folder from a seed, by default of the last
// complete seasons before today: the archives waiting in lzh/, the main
// database dbf/zq3db.mdb registered from them (with the tables derived from
// the results; with --waiting N the last N weekends' archives wait in lzh/
// unregistered), an empty data/ folder, the media service's files in media/
// (the tipster file also in patdata/), and manifest.txt.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "schema.h"
#include "tfworld/archives.h"
#include "tfworld/media.h"
#ifdef TFSAMPLE_USER
#include "tfworld/userdata.h"
#include "tfworld/wagercache.h"
#endif
#include "tfworld/world.h"
#include "win/clock.h"
#include "win/path.h"
#include "zq_odbc.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tfsample --out FOLDER [--seed N] [--seasons N] [--first-year Y]\n"
                 "                [--weekends N] [--places N] [--archives-only] [--user] [--waiting N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tfworld::Options o;
    std::filesystem::path out;
    bool register_db = true;
    bool user = false;  // a user folder of the last season's use
    bool first_year_given = false;
    long waiting = 0;   // the last weekends whose archives are not registered
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long lo, long hi) -> long {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (*end || end == argv[i] || v < lo || v > hi) throw std::invalid_argument("bad value for " + a);
            return v;
        };
        try {
            if (a == "--seed") o.seed = static_cast<std::uint64_t>(value(0, 2147483647));
            // Ranges are checked below, with a message that says them.
            else if (a == "--seasons") o.seasons = static_cast<int>(value(-99999, 99999));
            else if (a == "--first-year") o.first_year = static_cast<int>(value(-99999, 99999)), first_year_given = true;
            else if (a == "--weekends") o.weekends = static_cast<int>(value(-99999, 99999));
            else if (a == "--places") o.places = static_cast<int>(value(-99999, 99999));
            else if (a == "--archives-only") register_db = false;
            else if (a == "--user") user = true;
            else if (a == "--waiting") waiting = value(0, 99999);
            else if (a == "--out" && i + 1 < argc) out = argv[++i];
            else return usage();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tfsample: %s\n", e.what());
            return usage();
        }
    }
    if (out.empty()) return usage();
    // Without a first year, the last complete seasons before today: a world
    // that ends last year, so that a new user's periods and ages look current.
    if (!first_year_given) o.first_year = win::local_time().year - o.seasons;
    if (user && !register_db) {
        std::fprintf(stderr, "tfsample: --user needs the registered database, not --archives-only\n");
        return 2;
    }
#ifdef TFSAMPLE_USER
    if (std::string bad = user ? tfworld::user_folder_in_the_way(out) : ""; !bad.empty()) {
        std::fprintf(stderr, "tfsample: %s\n", bad.c_str());
        return 2;
    }
#else
    if (user) {
        std::fprintf(stderr, "tfsample: this tfsample was built without the user folder (--user)\n");
        return 2;
    }
#endif
    // Refused before anything is written.
    std::string bad = tfworld::check_options(o);
    if (bad.empty()) bad = tfworld::check_output(out.string());
    if (!bad.empty()) {
        std::fprintf(stderr, "tfsample: %s\n", bad.c_str());
        return 2;
    }
    try {
        out = std::filesystem::absolute(out);
        tfworld::World world = tfworld::generate(o);
        // At least one weekend is registered.
        if (waiting >= static_cast<long>(world.weeks.size())) {
            std::fprintf(stderr, "tfsample: --waiting must leave a weekend registered (%zu weekends)\n",
                         world.weeks.size());
            return 2;
        }
        tfworld::Manifest m = tfworld::write_archives(world, out / "lzh");
        std::filesystem::rename(out / "lzh" / "manifest.txt", out / "manifest.txt");
        std::printf("%zu races, %zu runners, %zu horses in %zu archives (%s)\n", world.races.size(),
                    world.runners.size(), static_cast<size_t>(m.tables["ZQHORSE"]), m.archives.size(),
                    (out / "lzh").c_str());
        for (const std::string& l : m.left_out) std::printf("left out: %s\n", l.c_str());
        // The media service's files of the last weekend.
        tfworld::MediaFiles media = tfworld::write_media(world, out / "media");
        {
            std::FILE* mf = std::fopen((out / "manifest.txt").c_str(), "ab");
            bool written = mf && std::fputs(media.text().c_str(), mf) >= 0;
            if (mf && std::fclose(mf) != 0) written = false;
            if (!written) throw std::runtime_error("cannot complete " + (out / "manifest.txt").string());
        }
        std::filesystem::create_directories(out / "data");
        if (!register_db) return 0;
        // The tipster file also where the main program reads it, the betting
        // client's folder.
        std::filesystem::create_directories(out / "patdata");
        std::filesystem::copy_file(out / "media" / "tipster.txt", out / "patdata" / "tipster.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(out / "dbf");
        std::filesystem::path db = out / "dbf" / "zq3db.mdb";
        std::filesystem::remove(db);
        std::string dbp = win::from_fs_path(db);
        if (ZQB_mk_newDB(dbp.c_str()) != 1 || ZQB_start(dbp.c_str()) != 1) {
            std::fprintf(stderr, "tfsample: cannot make the database %s (code %d)\n", db.c_str(), ZQB_GetLastError());
            return 1;
        }
        // The waiting weekends' archives step aside while the others register.
        std::vector<std::filesystem::path> aside;
        int registered_before = 99999999;
        for (long k = 0; k < waiting; ++k) {
            const tfworld::Week& w = world.weeks[world.weeks.size() - 1 - static_cast<size_t>(k)];
            registered_before = std::min(registered_before, w.saturday);
            aside.push_back(out / "lzh" / ("zq_" + std::to_string(w.saturday) + ".lzh"));
        }
        std::filesystem::create_directories(out / "work");
        for (const auto& a : aside) std::filesystem::rename(a, out / "work" / a.filename());
        std::string err = tfworld::register_archives(out / "lzh", out / "work" / "unpacked");
        for (const auto& a : aside) std::filesystem::rename(out / "work" / a.filename(), a);
        if (err.empty()) err = tfworld::write_derived_tables(world, registered_before);
        ZQB_end();
        std::filesystem::remove_all(out / "work");
        if (!err.empty()) {
            std::fprintf(stderr, "tfsample: %s\n", err.c_str());
            return 1;
        }
        std::printf("registered into %s\n", db.c_str());
#ifdef TFSAMPLE_USER
        // The betting service's cache of the last race day, beside data/ as
        // the client's default folder (..\patdata of the program folder bin/).
        std::string extra = tfworld::write_wager_cache(world, out / "patdata").text();
        if (user) {
            tfworld::UserFolder folder = tfworld::write_user_folder(world, out);
            extra += folder.text();
            std::printf("user folder %s\n", (out / "data" / folder.user).c_str());
        }
        std::FILE* mf = std::fopen((out / "manifest.txt").c_str(), "ab");
        bool written = mf && std::fputs(extra.c_str(), mf) >= 0;
        if (mf && std::fclose(mf) != 0) written = false;
        if (!written) throw std::runtime_error("cannot complete " + (out / "manifest.txt").string());
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tfsample: %s\n", e.what());
        return 1;
    }
    return 0;
}
