// One season of the data service's archives registered twice in one run:
// through the download program (its window, the registration command, a
// message line per record, the progress bar and the window layer's pump,
// private unpacking folders, the move to the save folder), and through
// platform/lha and register_zol alone (with the same two prediction feeders),
// on fresh copies of the same new databases. Prints both times and the
// ratio (download program / baseline).
//
//   fetch_register_bench [--cache FOLDER] [--weekends N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "schema.h"
#include "support.h"
#include "tffetch/app.h"
#include "tffetch/register.h"
#include "tflogic/race.h"
#include "tflogic/reghistory.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "ui/app.h"
#include "ui/message.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "fetch_register_bench: %s\n", what.c_str());
    std::exit(1);
}

// The season's archives and a pair of new databases, made once per cache.
fs::path prepared(const fs::path& cache, int weekends) {
    fs::path dir = cache / ("fetch-season-" + std::to_string(weekends));
    if (fs::exists(dir / "done")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir / "dbf");
    std::printf("making the season's archives in %s ...\n", dir.c_str());
    std::fflush(stdout);
    tfworld::Options o;
    o.weekends = weekends;
    tfworld::write_archives(tfworld::generate(o), dir / "lzh");
    fs::remove(dir / "lzh" / "manifest.txt");
    if (tffetch::make_new_databases(win::from_fs_path(dir / "dbf" / "zq3db.mdb"),
                                    win::from_fs_path(dir / "dbf" / "khsdb3.mdb"), nullptr) != 0)
        die("cannot make the databases");
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
    return dir;
}

// A program folder bin/ beside data/, dbf/ (fresh databases) and lzh/.
void lay_out(const fs::path& from, const fs::path& root) {
    for (const char* d : {"bin", "data", "run", "config"}) fs::create_directories(root / d);
    fs::copy(from / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::copy(from / "lzh", root / "lzh", fs::copy_options::recursive);
}

// The download program, started once on its folder (a second start in one
// process is a second copy): for each round the folder gets fresh databases
// and the archives again, the frame's import command lists them, then the
// registration command runs. Seconds of the registration command.
double through_tffetch(ui::Application& app, tffetch::FetchProgram& program, const fs::path& season,
                       const fs::path& root, std::vector<std::string>& order, long long& lines) {
    fs::remove_all(root);
    lay_out(season, root);
    if (!program.doc()) {
        win::set_program_dir(root / "bin");
        if (!program.start(app)) die("tffetch did not start");
    }
    tffetch::CTffetchDoc& doc = *program.doc();
    const int archives = static_cast<int>(std::distance(fs::directory_iterator(root / "lzh"), {}));
    ui::send_message(program.frame()->handle(), ui::msg::command, tffetch::ID_IMPORT, 0);
    if (!app.run_until([&] { return doc.m_arcCount == archives; }, 30000)) die("the waiting archives were not listed");
    order.assign(doc.m_arcPaths.begin(), doc.m_arcPaths.end());
    auto message = doc.sinks.message;
    lines = 0;
    doc.sinks.message = [&](const std::string& s) {
        ++lines;
        message(s);
    };
    auto t0 = Clock::now();
    ui::send_message(program.frame()->handle(), ui::msg::command, tffetch::ID_REGISTER, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    doc.sinks.message = message;
    if (doc.m_arcCount != 0 || doc.m_busy) die("not every archive was registered and moved");
    return seconds;
}

// platform/lha and register_zol (and the feeders) in the same order.
double through_lha_and_register_zol(const fs::path& root, const std::vector<std::string>& order) {
    const std::string data = win::from_fs_path(root / "data") + "/";
    init_history_data(data.c_str());
    auto t0 = Clock::now();
    if (ZQB_start(win::from_fs_path(root / "dbf" / "zq3db.mdb").c_str()) != 1) die("cannot open the database");
    ZQB_OpenHSDB(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str());
    ZQB_SetUpdateAnswer(nullptr);
    for (const std::string& archive : order) {
        fs::path work = root / "work";
        fs::remove_all(work);
        set_arcfilename(archive.c_str());
        const std::string folder = win::from_fs_path(work);
        lha::Result r = lha::unpack(archive, folder, std::vector<std::string>{"*.*"}, lha::UnpackOptions{false});
        if (!r) die("cannot unpack " + archive);
        std::vector<std::pair<int, std::string>> members;
        for (const lha::Member& m : r.members) members.push_back({tffetch::zol_member_kind(m.name), m.name});
        std::stable_sort(members.begin(), members.end());
        for (const auto& [kind, name] : members) {
            const std::string path = folder + "/" + name;
            if (kind == 5) {
                if (register_zol(0, path.c_str(), nullptr) < 0 || register_zol(9, path.c_str(), nullptr) < 0 ||
                    ZQB_RegisterUmaToYosou(path.c_str()) < 0)
                    die("cannot register " + path);
                continue;
            }
            if (register_zol(tffetch::zol_register_kind(kind), path.c_str(), nullptr) < 0 ||
                (kind == 10 && ZQB_RegisterSei2ToYosou(path.c_str(), get_race2code_ph) < 0))
                die("cannot register " + path);
        }
    }
    ZQB_end();
    ZQB_CloseHSDB();
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    term_history_data();
    fs::remove_all(root / "work");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path cache = fs::temp_directory_path() / "tfbench-cache";
    int weekends = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0) cache = argv[++i];
        else if (std::strcmp(argv[i], "--weekends") == 0) weekends = std::atoi(argv[++i]);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tfbench::Folder scratch;
    setenv("TURFORA_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (scratch.path / "run").c_str(), 1);
    fs::create_directories(scratch.path / "config");
    fs::create_directories(scratch.path / "run");
    ui::Application app(argc, argv);
    fs::path season = prepared(cache, weekends);

    // Each way twice, alternating, on fresh copies; the better time of each
    // counts (the machine may be shared).
    std::vector<std::string> order;
    long long lines = 0;
    double fetch = 1e30, base = 1e30;
    tffetch::FetchProgram program;
    for (int round = 0; round < 2; ++round) {
        fetch = std::min(fetch, through_tffetch(app, program, season, scratch.path / "fetch", order, lines));
        fs::path b = scratch.path / ("base" + std::to_string(round));
        lay_out(season, b);
        std::vector<std::string> here;
        for (const std::string& a : order)
            here.push_back(win::from_fs_path(b / "lzh" / win::to_fs_path(a).filename()));
        base = std::min(base, through_lha_and_register_zol(b, here));
        fs::remove_all(b);
    }
    program.stop();

    std::printf("archives                              %zu\n", order.size());
    std::printf("message lines                         %lld\n", lines);
    std::printf("tffetch registration                  %.2f s\n", fetch);
    std::printf("platform/lha and register_zol alone   %.2f s\n", base);
    std::printf("ratio (tffetch / baseline)            %.3f (target at most 1.3)\n", fetch / base);
    return 0;
}
