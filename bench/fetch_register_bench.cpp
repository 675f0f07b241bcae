// One season of the data service's archives registered in one run by three
// roads doing the same work, each on fresh copies of the same new databases:
//  - the download program's window: the frame's import command lists the
//    archives, its registration command registers them (a message line per
//    record, the progress bar, the window layer's pump, private unpacking
//    folders, the prediction feeders, the move to the save folder), with
//    the message page in front; drawn offscreen in this process and, where
//    an X server can be started (Xvfb), on it in a process of its own;
//  - the sample tool's registration, tfworld::register_archives, with the
//    same two prediction feeders after the files they follow;
//  - the plain inserts: every row the registration left in the main and the
//    prediction database inserted through the SQLite C API into files with
//    the same tables and indexes, one transaction per table.
// Prints each time (wall clock and CPU of the process) on a line of its own
// with its ratio. The window's roads also say the longest gap between two
// turns of the program's event loop while its registration command ran
// (tfbench::LoopGaps: a time in which the window answered nothing), and on
// the X server, where the ping client xping (tools/xping) was built, how
// long the window took at most to answer the window manager's ping, sent
// every 20 ms as a desktop's window manager sends it, with openbox managing
// the display where it is installed.
//
//   fetch_register_bench [--cache FOLDER] [--seasons N] [--seed N] [--weekends N] [--rounds N]
//                        [--no-x] [--files] [--window-only]
//   fetch_register_bench --smoke
//
// --seasons and --seed make the world as the sample tool does (five
// seasons of seed 4 are the 260 archives of `tfsample --seed 4 --seasons 5
// --archives-only`, from 2008). The roads of a round run one after the
// other, the rounds after each other, so that a load that comes and goes
// weighs on every road; the better time of each road counts, and the worst
// gap and the worst ping of any round. --no-x leaves the X server out;
// --files keeps the file page in front (the page a start shows) instead of
// the message page; --window-only runs the window's roads alone (their
// time, gaps and pings, without the ratios).
// --smoke: the smallest world (one weekend at one racecourse), one round, in
// a scratch folder; checks that every road registered the same rows (and
// the plain inserts as many), that the loop's turns were measured and that
// every ping was answered, and exits 1 when not. No time is judged.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "loop_gaps.h"
#include "odbc/odbc.h"
#include "schema.h"
#include "support.h"
#include "tffetch/app.h"
#include "tffetch/frame.h"
#include "tffetch/register.h"
#include "tflogic/race.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "ui/app.h"
#include "ui/message.h"
#include "win/path.h"
#include "x_server.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_yosou.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "fetch_register_bench: %s\n", what.c_str());
    std::exit(1);
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU seconds of the whole process (every thread: register_archives unpacks
// on one of its own). On a shared machine the wall-clock ratios swing with
// the load; the CPU times show the work.
double process_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the ping client saw of the window during one registration: pings
// sent and answered, the longest wait (ms) and the stalls of a second or
// more. pings -1: not measured.
struct Pings {
    long pings = -1, answered = 0, stalls = 0;
    double longest = 0;
};

// A road's seconds, wall clock and CPU; for the window's roads the longest
// gap between two turns of its event loop (ms, and when it began in the
// run, s) and the pings.
struct Time {
    Time() = default;
    Time(double w, double c) : wall(w), cpu(c) {}
    double wall = 1e30, cpu = 1e30;
    double gap = -1, gap_at = 0;
    std::string long_gaps = "none";  // the gaps of a second or more, of the round of the worst gap
    Pings ping;
    // The better time; the worst gap and the worst ping.
    void keep_better(const Time& t) {
        if (t.wall < wall) wall = t.wall;
        if (t.cpu < cpu) cpu = t.cpu;
        if (t.gap > gap) {
            gap = t.gap;
            gap_at = t.gap_at;
            long_gaps = t.long_gaps;
        }
        if (t.ping.pings >= 0 && (ping.pings < 0 || t.ping.longest > ping.longest ||
                                  t.ping.pings - t.ping.answered > ping.pings - ping.answered))
            ping = t.ping;
    }
};

// The seasons' archives and a pair of new databases, made once per folder.
fs::path prepared(const fs::path& cache, int weekends, int places, int seasons, std::uint64_t seed) {
    std::string name = "fetch-season-" + std::to_string(weekends) + "-" + std::to_string(places);
    if (seasons != 1 || seed != 1) name += "-s" + std::to_string(seasons) + "-seed" + std::to_string(seed);
    fs::path dir = cache / name;
    if (fs::exists(dir / "done")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir / "dbf");
    std::printf("making the seasons' archives in %s ...\n", dir.c_str());
    std::fflush(stdout);
    tfworld::Options o;
    o.weekends = weekends;
    o.seasons = seasons;
    o.seed = seed;
    if (places > 0) o.places = places;
    tfworld::write_archives(tfworld::generate(o), dir / "lzh");
    // Only the archives: the program takes nothing else from the folder,
    // and the sample's road would register code files lying there.
    fs::remove(dir / "lzh" / "manifest.txt");
    fs::remove_all(dir / "lzh" / "codes");
    if (tffetch::make_new_databases(win::from_fs_path(dir / "dbf" / "zq3db.mdb"),
                                    win::from_fs_path(dir / "dbf" / "khsdb3.mdb"), nullptr) != 0)
        die("cannot make the databases");
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
    return dir;
}

// What was written before goes to the disk before a road starts, outside
// its time.
void settle_disk(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// A program folder bin/ beside data/, dbf/ (fresh databases) and lzh/.
void lay_out(const fs::path& from, const fs::path& root) {
    fs::remove_all(root);
    for (const char* d : {"bin", "data", "run", "config"}) fs::create_directories(root / d);
    fs::copy(from / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::copy(from / "lzh", root / "lzh", fs::copy_options::recursive);
    settle_disk(root);
}

int archives_in(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".lzh") ++n;
    return n;
}

// What a road does around its registration command: before it, with the
// frame shown (the ping client started on its window), and after it (the
// ping client's summary taken).
struct Around {
    std::function<void(tffetch::CMainFrame&)> before;
    std::function<void(Time&)> after;
};

// The download program, started once on its folder (a second start in one
// process is a second copy): for each round the folder gets fresh databases
// and the archives again, the frame's import command lists them, then the
// registration command runs. Seconds of the registration command, and the
// longest gap between two turns of the event loop meanwhile.
Time through_tffetch(ui::Application& app, tffetch::FetchProgram& program, const fs::path& season,
                     const fs::path& root, bool message_page, long long& lines, const Around& around = {}) {
    lay_out(season, root);
    if (!program.doc()) {
        win::set_program_dir(root / "bin");
        if (!program.start(app)) die("tffetch did not start");
        // The lines shown as they come, the list drawn and scrolled.
        if (message_page) program.frame()->view().select_tab(1);
        app.run_until([] { return false; }, 200);
    }
    tffetch::CTffetchDoc& doc = *program.doc();
    const int archives = archives_in(root / "lzh");
    ui::send_message(program.frame()->handle(), ui::msg::command, tffetch::ID_IMPORT, 0);
    if (!app.run_until([&] { return doc.m_arcCount == archives; }, 30000))
        die("the waiting archives were not listed (" + std::to_string(doc.m_arcCount) + " of " +
            std::to_string(archives) + ")");
    auto message = doc.sinks.message;
    lines = 0;
    bool failed = false;
    doc.sinks.message = [&](const std::string& s) {
        ++lines;
        if (s.find("失敗") != std::string::npos) failed = true;
        message(s);
    };
    if (around.before) around.before(*program.frame());
    tfbench::LoopGaps gaps;
    auto t0 = Clock::now();
    const double c0 = process_cpu();
    ui::send_message(program.frame()->handle(), ui::msg::command, tffetch::ID_REGISTER, 0);
    Time t{since(t0), process_cpu() - c0};
    gaps.stop();
    t.gap = gaps.longest_ms();
    t.gap_at = gaps.longest_at_s();
    t.long_gaps = gaps.long_gaps_text();
    if (around.after) around.after(t);
    doc.sinks.message = message;
    if (failed) die("tffetch reported a failure");
    if (doc.m_arcCount != 0 || doc.m_busy) die("not every archive was registered and moved");
    return t;
}

// --- the window on an X server --------------------------------------------

// The window's road on the X server, in a process of its own (this one
// draws offscreen): this program again with --x-road, with its own settings
// and runtime folder (it is another copy of tffetch), started once like the
// offscreen road's program and given a folder a round; it measures its
// registration command as through_tffetch does and says the time.
class XRoad {
public:
    XRoad(const std::string& display, const fs::path& season, const fs::path& scratch, bool message_page) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            bool ours = false;
            for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "TURFORA_CONFIG_HOME=", "TURFORA_RUNTIME_DIR=",
                                     "WAYLAND_DISPLAY="})
                ours = ours || v.rfind(name, 0) == 0;
            if (!ours) env.push_back(v);
        }
        fs::create_directories(scratch / "x-config");
        fs::create_directories(scratch / "x-run");
        fs::permissions(scratch / "x-run", fs::perms::owner_all);
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("TURFORA_CONFIG_HOME=" + (scratch / "x-config").string());
        env.push_back("TURFORA_RUNTIME_DIR=" + (scratch / "x-run").string());
        child_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{fs::canonical("/proc/self/exe").string(), "--x-road", season.string(),
                                     message_page ? "messages" : "files"},
            env, fs::path(), true);
    }
    ~XRoad() {
        child_->close_input();
        const std::string rest = child_->output();
        const std::optional<int> status = child_->wait(std::chrono::minutes(5));
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            std::fprintf(stderr, "fetch_register_bench: the road on the X server did not end well: %s\n", rest.c_str());
    }
    XRoad(const XRoad&) = delete;
    XRoad& operator=(const XRoad&) = delete;
    Time run(const fs::path& root, long long& lines) {
        if (!child_->write_line(root.string())) die("the road on the X server has ended");
        const std::string said = child_->read_line();
        Time t;
        int used = 0;
        if (std::sscanf(said.c_str(), "x-road %lf %lf %lld %lf %lf %ld %ld %lf %ld %n", &t.wall, &t.cpu, &lines, &t.gap,
                        &t.gap_at, &t.ping.pings, &t.ping.answered, &t.ping.longest, &t.ping.stalls, &used) != 9)
            die("the road on the X server said: " + said);
        t.long_gaps = said.substr(static_cast<std::size_t>(used));
        return t;
    }

private:
    std::unique_ptr<testsupport::ChildProcess> child_;
};

// The ping client beside this program (the build's bin/), or "".
std::string xping_program() {
    const fs::path p = fs::canonical("/proc/self/exe").parent_path() / "xping";
    return ::access(p.c_str(), X_OK) == 0 ? p.string() : std::string();
}

// Reads "<key> <number>" from the ping client's summary.
bool summary_value(const std::string& text, const std::string& key, double& out) {
    const std::size_t at = text.find("\n" + key);
    return at != std::string::npos && std::sscanf(text.c_str() + at + 1 + key.size(), "%lf", &out) == 1;
}

// The ping client on the frame's window during the registration command:
// a ping every 20 ms, the stalls of a second or more. After the command
// it is stopped, and the loop runs until it has its answers (or gave up on
// them) and has ended.
class PingDuring {
public:
    explicit PingDuring(ui::Application& app) : app_(app), program_(xping_program()) {}
    Around around() {
        if (program_.empty()) return {};
        return {[this](tffetch::CMainFrame& frame) { start(frame); }, [this](Time& t) { t.ping = stop(); }};
    }

private:
    void start(tffetch::CMainFrame& frame) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        const std::string window = std::to_string(frame.widget()->window()->winId());
        child_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{program_, "--every", "20", "--threshold", "1000", window}, env, fs::path(), true);
        // Its first line says that it pings.
        if (child_->read_line().rfind("xping:", 0) != 0) die("xping did not start on window " + window);
    }
    Pings stop() {
        Pings p;
        ::kill(child_->pid(), SIGINT);
        app_.run_until([&] { return !child_->running(); }, 120000);
        const std::string text = "\n" + child_->output();
        double pings = -1, answered = 0, stalls = 0;
        if (!summary_value(text, "pings ", pings) || !summary_value(text, "longest wait ", p.longest))
            die("xping said: " + text);
        const std::size_t at = text.find(" answered ");
        if (at != std::string::npos) answered = std::atof(text.c_str() + at + 10);
        const std::size_t st = text.find("ms or more: ");
        if (st != std::string::npos) stalls = std::atof(text.c_str() + st + 12);
        p.pings = static_cast<long>(pings);
        p.answered = static_cast<long>(answered);
        p.stalls = static_cast<long>(stalls);
        child_.reset();
        return p;
    }

    ui::Application& app_;
    std::string program_;
    std::unique_ptr<testsupport::ChildProcess> child_;
};

// --x-road SEASON PAGE: this process is the window's road on the X server
// of DISPLAY; for each folder read from its input, a line "x-road <wall>
// <cpu> <lines> <gap ms> <gap at s> <pings> <answered> <longest ms>
// <stalls> <the gaps of a second or more>" (pings -1 without the ping
// client); it ends at the end of its input.
int x_road(int argc, char** argv) {
    if (argc != 4) die("--x-road SEASON PAGE");
    ui::Application app(argc, argv);
    tffetch::FetchProgram program;
    PingDuring ping(app);
    char folder[4096];
    while (std::fgets(folder, sizeof folder, stdin)) {
        folder[std::strcspn(folder, "\n")] = 0;
        long long lines = 0;
        const Time t =
            through_tffetch(app, program, argv[2], folder, std::strcmp(argv[3], "messages") == 0, lines, ping.around());
        std::printf("x-road %.6f %.6f %lld %.3f %.3f %ld %ld %.1f %ld %s\n", t.wall, t.cpu, lines, t.gap, t.gap_at,
                    t.ping.pings, t.ping.answered, t.ping.longest, t.ping.stalls, t.long_gaps.c_str());
        std::fflush(stdout);
    }
    program.stop();
    return 0;
}

// The download program's feeders after the files they follow.
int feed(int kind, const char* path) {
    if (kind == 9) return ZQB_RegisterUmaToYosou(path);
    if (kind == 8) return ZQB_RegisterSei2ToYosou(path, get_race2code_ph);
    return 0;
}

// The registration command's run without a window: the archives of the
// folder listed (from the download folder, so they move), the run's lines
// counted and nothing drawn or pumped. What the window adds is the window
// road's time beyond this one. Seconds of the run.
Time through_run(const fs::path& season, const fs::path& root, long long& lines) {
    lay_out(season, root);
    std::vector<std::string> paths;
    for (const auto& e : fs::directory_iterator(root / "lzh"))
        if (e.is_regular_file() && e.path().extension() == ".lzh") paths.push_back(win::from_fs_path(e.path()));
    std::sort(paths.begin(), paths.end());
    const int archives = static_cast<int>(paths.size());
    std::vector<unsigned> states(paths.size(), tffetch::arc_waiting), moves(paths.size(), 1);
    int added = static_cast<int>(paths.size()), count = added, index = 0, busy = 0, marker = 0;
    std::string last;
    tffetch::RegisterSinks sinks;
    lines = 0;
    bool failed = false;
    sinks.message = [&](const std::string& s) {
        ++lines;
        if (s.find("失敗") != std::string::npos) failed = true;
    };
    sinks.pump = [] {};
    const std::string dbf = win::from_fs_path(root / "dbf") + "/";
    // Only the program's own download folder moves: this folder's, for the
    // run, then the window's again.
    const fs::path window_program = win::program_dir();
    win::set_program_dir(root / "bin");
    auto t0 = Clock::now();
    const double c0 = process_cpu();
    const int n = tffetch::run_registration({paths, states, moves, added, count, index, busy, marker, last},
                                            {win::from_fs_path(root / "data") + "/", dbf + "zq3db.mdb",
                                             dbf + "khsdb3.mdb"},
                                            sinks);
    const Time t{since(t0), process_cpu() - c0};
    win::set_program_dir(window_program);
    // Every archive registered, moved and so gone from the list.
    if (failed || n != archives || count != 0)
        die("the run without a window registered " + std::to_string(n) + " of " + std::to_string(archives) +
            " archives" + (failed ? ", with a failure" : ""));
    return t;
}

// The sample tool's registration with the feeders. Seconds.
Time through_register_archives(const fs::path& season, const fs::path& root) {
    lay_out(season, root);
    auto t0 = Clock::now();
    const double c0 = process_cpu();
    if (ZQB_start(win::from_fs_path(root / "dbf" / "zq3db.mdb").c_str()) != 1) die("cannot open the database");
    if (ZQB_OpenHSDB(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str()) != 1)
        die("cannot open the prediction database");
    ZQB_SetUpdateAnswer(nullptr);
    tfworld::set_after_file(feed);
    const std::string err = tfworld::register_archives(root / "lzh", root / "work");
    tfworld::set_after_file(nullptr);
    ZQB_end();
    ZQB_CloseHSDB();
    const Time t{since(t0), process_cpu() - c0};
    if (!err.empty()) die("register_archives: " + err);
    return t;
}

// --- the plain inserts -----------------------------------------------------

// Rows per table of a database file.
std::map<std::string, long long> table_rows(const fs::path& db) {
    std::map<std::string, long long> rows;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) die("cannot read " + db.string());
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& t : names) {
        sqlite3_prepare_v2(h, ("select count(*) from \"" + t + "\"").c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) rows[t] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return rows;
}

// Copies every row of every table of from into a new file to with the same
// tables and indexes, made before the rows go in, through prepared inserts,
// one transaction per table, on a connection set as registration's is. The
// rows are read into memory outside the clock. Seconds of the inserts.
Time plain_copy(const fs::path& from, const fs::path& to) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
    fs::remove(to);
    if (sqlite3_open(to.c_str(), &dst) != SQLITE_OK) die("cannot make " + to.string());
    const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-" +
                                std::to_string(odbc::cache_kib) +
                                "; PRAGMA wal_autocheckpoint=" + std::to_string(odbc::wal_checkpoint_pages);
    sqlite3_exec(dst, pragmas.c_str(), nullptr, nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> tables;
    std::multimap<std::string, std::string> indexes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(src,
                       "select type, name, sql, tbl_name from sqlite_master where type in ('table','index') and "
                       "sql is not null",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
        if (col(0) == "table") tables.push_back({col(1), col(2)});
        else indexes.insert({col(3), col(2)});
    }
    sqlite3_finalize(st);
    Time t{0, 0};
    for (const auto& [name, sql] : tables) {
        sqlite3_exec(dst, sql.c_str(), nullptr, nullptr, nullptr);
        auto [first, last] = indexes.equal_range(name);
        for (auto i = first; i != last; ++i) sqlite3_exec(dst, i->second.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(src, ("select * from \"" + name + "\"").c_str(), -1, &read, nullptr);
        const int columns = sqlite3_column_count(read);
        std::vector<std::vector<std::pair<int, std::string>>> rows;
        while (sqlite3_step(read) == SQLITE_ROW) {
            std::vector<std::pair<int, std::string>> row;
            for (int c = 0; c < columns; ++c) {
                const void* b = sqlite3_column_blob(read, c);
                row.push_back({sqlite3_column_type(read, c),
                               std::string(static_cast<const char*>(b ? b : ""),
                                           static_cast<size_t>(sqlite3_column_bytes(read, c)))});
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(read);
        if (rows.empty()) continue;
        std::string insert = "insert into \"" + name + "\" values (";
        for (int c = 0; c < columns; ++c) insert += c ? ",?" : "?";
        insert += ")";
        auto t0 = Clock::now();
        const double c0 = process_cpu();
        sqlite3_stmt* ins = nullptr;
        sqlite3_exec(dst, "begin", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(dst, insert.c_str(), -1, &ins, nullptr);
        for (const auto& row : rows) {
            for (int c = 0; c < columns; ++c) {
                const auto& [type, value] = row[static_cast<size_t>(c)];
                if (type == SQLITE_NULL) sqlite3_bind_null(ins, c + 1);
                else if (type == SQLITE_INTEGER) sqlite3_bind_int64(ins, c + 1, std::stoll(value));
                else sqlite3_bind_text(ins, c + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(ins) != SQLITE_DONE) die("a plain insert into " + name + " failed");
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(dst, "commit", nullptr, nullptr, nullptr);
        t.wall += since(t0);
        t.cpu += process_cpu() - c0;
    }
    sqlite3_close(src);
    sqlite3_close(dst);
    return t;
}

// The rows of both databases of a folder, per table ("hs:" for the
// prediction database's).
std::map<std::string, long long> rows_of(const fs::path& dbf) {
    std::map<std::string, long long> all = table_rows(dbf / "zq3db.mdb");
    for (const auto& [t, n] : table_rows(dbf / "khsdb3.mdb")) all["hs:" + t] = n;
    return all;
}

long long total(const std::map<std::string, long long>& rows) {
    long long n = 0;
    for (const auto& [t, r] : rows) n += r;
    return n;
}

// The smoke run's check: every road left the same rows. An empty text, or
// what differs.
std::string compare_rows(const char* a_name, const std::map<std::string, long long>& a, const char* b_name,
                         const std::map<std::string, long long>& b) {
    if (a == b) return {};
    std::string diff;
    std::map<std::string, long long> all = a;
    all.insert(b.begin(), b.end());
    for (const auto& [t, unused] : all) {
        auto x = a.find(t), y = b.find(t);
        long long na = x == a.end() ? -1 : x->second, nb = y == b.end() ? -1 : y->second;
        if (na != nb)
            diff += "  " + t + ": " + a_name + " " + std::to_string(na) + ", " + b_name + " " + std::to_string(nb) + "\n";
    }
    return diff;
}

// openbox on the display, once it manages it (it has set the root's
// _NET_SUPPORTING_WM_CHECK, read with xprop); null where openbox is not
// installed.
std::unique_ptr<testsupport::ChildProcess> start_window_manager(const std::string& display, const fs::path& scratch) {
    const std::string openbox = testsupport::on_path("openbox"), xprop = testsupport::on_path("xprop");
    if (openbox.empty() || xprop.empty()) return nullptr;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<std::string> wm_env = env;
    // Its log in a cache folder of its own.
    wm_env.push_back("XDG_CACHE_HOME=" + (scratch / "openbox-cache").string());
    auto wm = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{openbox}, wm_env,
                                                          scratch / "openbox.err");
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        testsupport::ChildProcess ask({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, env, fs::path("/dev/null"), true);
        ask.close_input();
        if (ask.output().find("window id") != std::string::npos) return wm;
        ask.wait(std::chrono::seconds(5));
        ::usleep(50000);
    }
    die("openbox did not come up on " + display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--x-road") == 0) return x_road(argc, argv);
    // A road on the X server that ended is told as such, not by a signal.
    ::signal(SIGPIPE, SIG_IGN);
    fs::path cache = fs::temp_directory_path() / "tfbench-cache";
    int weekends = 0, places = 0, rounds = 2, seasons = 1;
    std::uint64_t seed = 1;
    bool smoke = false, use_x = true, message_page = true, window_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else if (std::strcmp(argv[i], "--no-x") == 0) use_x = false;
        else if (std::strcmp(argv[i], "--files") == 0) message_page = false;
        else if (std::strcmp(argv[i], "--window-only") == 0) window_only = true;
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = fs::absolute(argv[++i]);
        else if (std::strcmp(argv[i], "--weekends") == 0 && i + 1 < argc) weekends = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else die(std::string("unknown argument ") + argv[i]);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tfbench::Folder scratch;
    setenv("TURFORA_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (scratch.path / "run").c_str(), 1);
    setenv("TMPDIR", scratch.path.c_str(), 1);
    fs::create_directories(scratch.path / "config");
    fs::create_directories(scratch.path / "run");
    if (smoke) {
        cache = scratch.path / "cache";
        weekends = 1;
        places = 1;
        rounds = 1;
        seasons = 1;
        seed = 1;
    }
    ui::Application app(argc, argv);
    const fs::path season = prepared(cache, weekends, places, seasons, seed);
    const int archives = archives_in(season / "lzh");
    if (archives == 0) die("the season has no archive");

    // An X server for the window's road on it, where one can start.
    std::unique_ptr<testsupport::Xvfb> x;
    if (use_x) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        x = std::make_unique<testsupport::Xvfb>(env);
    }
    const std::string display = x ? x->display() : std::string();
    // A window manager on it, as on a desktop, where openbox is installed.
    std::unique_ptr<testsupport::ChildProcess> wm;
    if (!display.empty()) wm = start_window_manager(display, scratch.path);
    const bool managed = wm != nullptr;
    std::unique_ptr<XRoad> on_x;
    if (!display.empty()) on_x = std::make_unique<XRoad>(display, season, scratch.path, message_page);

    // The roads one after the other in each round, each on fresh copies;
    // the better time of each counts (the machine may be shared).
    long long lines = 0, x_lines = 0;
    Time fetch, fetch_x, bare, sample, plain;
    long long bare_lines = 0;
    std::map<std::string, long long> fetch_rows, x_rows, bare_rows, sample_rows, plain_rows;
    tffetch::FetchProgram program;
    // The roads of a round; the plain inserts copy what the sample's road
    // left, so they follow it.
    std::vector<std::function<void()>> roads;
    roads.push_back([&] {
        const fs::path f = scratch.path / "fetch";
        fetch.keep_better(through_tffetch(app, program, season, f, message_page, lines));
        fetch_rows = rows_of(f / "dbf");
    });
    if (on_x)
        roads.push_back([&] {
            const fs::path xf = scratch.path / "fetch-x";
            fetch_x.keep_better(on_x->run(xf, x_lines));
            x_rows = rows_of(xf / "dbf");
            fs::remove_all(xf);
        });
    if (!window_only) roads.push_back([&] {
        const fs::path r = scratch.path / "run";
        bare.keep_better(through_run(season, r, bare_lines));
        bare_rows = rows_of(r / "dbf");
        fs::remove_all(r);
    });
    if (!window_only) roads.push_back([&] {
        const fs::path s = scratch.path / "sample";
        sample.keep_better(through_register_archives(season, s));
        sample_rows = rows_of(s / "dbf");
        const fs::path p = scratch.path / "plain";
        fs::create_directories(p);
        settle_disk(scratch.path);
        const Time a = plain_copy(s / "dbf" / "zq3db.mdb", p / "zq3db.mdb");
        const Time b = plain_copy(s / "dbf" / "khsdb3.mdb", p / "khsdb3.mdb");
        plain.keep_better({a.wall + b.wall, a.cpu + b.cpu});
        plain_rows = rows_of(p);
        fs::remove_all(p);
        fs::remove_all(s);
    });
    // Each round starts at another road, so that no road always follows
    // the same one (the first of a process's registrations is its slowest:
    // the heap grows); each starts after the writes before it are on disk.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < roads.size(); ++i) {
            settle_disk(scratch.path);
            roads[(static_cast<std::size_t>(round) + i) % roads.size()]();
        }
    program.stop();
    on_x.reset();
    wm.reset();

    const std::string world =
        smoke ? std::string("smoke: one weekend at one racecourse")
              : (seasons > 1 ? std::to_string(seasons) + " seasons" : std::string("one season")) +
                    (weekends > 0 ? " of " + std::to_string(weekends) + " weekends" : std::string()) + ", seed " +
                    std::to_string(seed);
    std::printf("archives                     %d (%s)\n", archives, world.c_str());
    std::printf("rows                         %lld in the main and the prediction database\n",
                total(window_only ? fetch_rows : sample_rows));
    std::printf("message lines of tffetch     %lld (the %s page in front)\n", lines,
                message_page ? "message" : "file");
    std::printf("rounds                       %d, the better time of each road\n", rounds);
    if (display.empty())
        std::printf("X server                     %s\n", use_x ? "none could start (Xvfb): not measured" : "left out");
    else
        std::printf("X server                     Xvfb on %s, %s\n", display.c_str(),
                    managed ? "openbox managing it" : "no window manager (openbox or xprop is not installed)");
    std::printf("%-28s %9s %7s   %-30s %6s %6s\n", "", "wall s", "CPU s", "ratio", "wall", "CPU");
    auto window_lines = [&](const char* name, const Time& t) {
        if (window_only) {
            std::printf("%-28s %9.2f %7.2f\n", name, t.wall, t.cpu);
        } else {
            std::printf("%-28s %9.2f %7.2f   %-30s %6.2f %6.2f (goal at most 1.3)\n", name, t.wall, t.cpu,
                        "  / register_archives", t.wall / sample.wall, t.cpu / sample.cpu);
            std::printf("%-28s %9s %7s   %-30s %6.2f %6.2f (goal at most 2)\n", "", "", "", "  / plain inserts",
                        t.wall / plain.wall, t.cpu / plain.cpu);
        }
        std::printf("%-28s %9s %7s   longest gap between two turns of the event loop %.0f ms (%.1f s into the run)\n",
                    "", "", "", t.gap, t.gap_at);
        std::printf("%-28s %9s %7s   gaps of 1 s or more: %s\n", "", "", "", t.long_gaps.c_str());
        if (t.ping.pings >= 0)
            std::printf("%-28s %9s %7s   pings %ld, answered %ld, longest wait %.0f ms, stalls of 1 s or more %ld "
                        "(goal: every ping answered within 1 s)\n",
                        "", "", "", t.ping.pings, t.ping.answered, t.ping.longest, t.ping.stalls);
        else if (&t == &fetch_x)
            std::printf("%-28s %9s %7s   pings not measured (xping not built beside the benchmark)\n", "", "", "");
    };
    window_lines("tffetch's window, offscreen", fetch);
    if (!display.empty()) window_lines("tffetch's window, X server", fetch_x);
    if (!window_only) {
        std::printf("%-28s %9.2f %7.2f   %-30s %6.2f %6.2f\n", "tffetch's run, no window", bare.wall, bare.cpu,
                    "  / register_archives", bare.wall / sample.wall, bare.cpu / sample.cpu);
        std::printf("%-28s %9.2f %7.2f\n", "tfworld::register_archives", sample.wall, sample.cpu);
        std::printf("%-28s %9.2f %7.2f   %-30s %6.2f %6.2f (goal at most 2)\n", "plain inserts", plain.wall,
                    plain.cpu, "register_archives / plain", sample.wall / plain.wall, sample.cpu / plain.cpu);
    }

    // Every road did the same work.
    std::string wrong;
    if (!window_only) {
        wrong += compare_rows("tffetch", fetch_rows, "register_archives", sample_rows) +
                 compare_rows("register_archives", sample_rows, "plain inserts", plain_rows);
        wrong += compare_rows("tffetch without a window", bare_rows, "register_archives", sample_rows);
        if (bare_lines != lines) wrong += "  tffetch wrote other message lines without a window\n";
    }
    if (!display.empty()) {
        wrong += compare_rows("tffetch on X", x_rows, "tffetch", fetch_rows);
        if (x_lines != lines) wrong += "  tffetch wrote other message lines on the X server\n";
        if (fetch_x.ping.pings >= 0 && fetch_x.ping.answered != fetch_x.ping.pings)
            wrong += "  the window on the X server left pings unanswered\n";
        if (fetch_x.gap < 0) wrong += "  no turn of the event loop measured on the X server\n";
    }
    if (fetch.gap < 0) wrong += "  no turn of the event loop measured\n";
    if (fetch_rows["ZQSEI2"] == 0 || fetch_rows["hs:ZQSEIY"] == 0) wrong += "  no runner rows or no fed rows\n";
    if (lines == 0) wrong += "  tffetch wrote no message line\n";
    if (!wrong.empty()) {
        std::fprintf(stderr, "fetch_register_bench: the roads registered different rows:\n%s", wrong.c_str());
        return 1;
    }
    return 0;
}
