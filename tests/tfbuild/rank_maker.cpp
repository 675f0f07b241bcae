// Makes the builder data file the builder's tests load: the first eight
// races of the world's last season with results, ranked by every candidate.
//   tfbuild_rank_maker <world folder> <out folder>
// writes <out>/ranks.dat and <out>/races.txt (one race code a line), and
// keeps them while they are newer than the world and this program.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "schema.h"
#include "tfcore/KTheoryMaker.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace {

int quiet(int, int, const char*, int, double, double) { return 1; }

bool newer(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::last_write_time(a, ec) > fs::last_write_time(b, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tfbuild_rank_maker <world> <out>\n");
        return 2;
    }
    fs::path world = argv[1], out = argv[2];
    fs::path done = out / "done";
    fs::path self = fs::read_symlink("/proc/self/exe");
    if (newer(done, world / "done") && newer(done, self)) return 0;
    fs::remove_all(out);
    fs::path work = out / "work";
    fs::create_directories(work / "data");
    fs::copy(world / "dbf", work / "dbf", fs::copy_options::recursive);
    if (ZQB_mk_DBfile(win::from_fs_path(work / "dbf" / "khsdb3.mdb").c_str()) != 1) return 1;

    // The first eight races of the last season, by date and code.
    sqlite3* db = nullptr;
    sqlite3_open_v2((work / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select RACECD from ZQSEI1 where substr(RACECD,3,4) = (select max(substr(RACECD,3,4)) from "
                       "ZQSEI1) order by substr(RACECD,3,8), RACECD limit 8",
                       -1, &st, nullptr);
    std::string codes;
    while (sqlite3_step(st) == SQLITE_ROW) codes.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 12);
    sqlite3_finalize(st);
    sqlite3_close(db);
    const int n = static_cast<int>(codes.size() / 12);
    if (n < 8) {
        std::fprintf(stderr, "the world has %d races in its last season\n", n);
        return 1;
    }
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(work / "data"))) {
        std::fprintf(stderr, "cannot open the world: %s\n", di.geterrmessage().c_str());
        return 1;
    }
    {
        KTheoryMaker m(&di);
        m.setrace(n, codes.data());
        m.setcallback(quiet);
        m.calc();
        std::string file = win::from_fs_path(out / "ranks.dat");
        if (!m.calculated || !m.save(file.data())) {
            std::fprintf(stderr, "cannot rank or save the races\n");
            return 1;
        }
    }
    di.term();
    std::ofstream list(out / "races.txt");
    for (int i = 0; i < n; ++i) list << codes.substr(static_cast<std::size_t>(i) * 12, 12) << "\n";
    list.close();
    fs::remove_all(work);
    std::ofstream(done).put('\n');
    return 0;
}
