// The download program's database tools on a registered world, each run as
// the user runs it through the program's window (the menu's command, its
// question answered Yes, its dialog's choice made), beside the same step's
// own work called alone on a fresh copy of the same files: the time of
// each, and the longest gap between two turns of the window's event loop
// while the command ran (tfbench::LoopGaps), a time in which the window
// answered nothing.
//
//   fetch_tools_bench [--cache FOLDER] [--seasons N] [--world FOLDER] [--rounds N]
//   fetch_tools_bench --smoke --world FOLDER
//
// The world: a folder made by tfsample (dbf/zq3db.mdb registered), or the
// benchmarks' registered world of N seasons (2 by default) in the cache
// folder. A prediction and a user database are made beside its main
// database once, so that every tool meets the three files a user has.
// The tools: backup (every database packed into a dated archive), restore
// (that archive put back), arrange (the results' runners, 成績出走馬, of the
// years before the world's second year), the repair of the results-2 table
// (Ctrl+Shift+M), and the compaction chain (three passes through dbpack;
// alone: the purge of deleted theories that the program runs itself before
// the third). Each measure starts on fresh copies of the databases; the
// better time of the rounds counts, and the worst gap.
// --smoke: one round on a copy of the world, the results checked (the
// lines each command ends with, the rows the arrange removed, the gaps
// measured); no time is judged.
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loop_gaps.h"
#include "smoke.h"
#include "support.h"
#include "tffetch/app.h"
#include "tffetch/frame.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "tflogic/theory.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "upgrade.h"
#include "when_open.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"
#include "zq_userdb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "fetch_tools_bench: %s\n", what.c_str());
    std::exit(1);
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One tool's figures over the rounds: the better times, the worst gap.
struct Figures {
    double window = 1e30, alone = 1e30, gap = -1, gap_at = 0;
    void keep(double w, double a, double g, double g_at) {
        window = std::min(window, w);
        alone = std::min(alone, a);
        if (g > gap) {
            gap = g;
            gap_at = g_at;
        }
    }
};

// A count from a database file through SQLite itself (-1 on a failure).
long long count_of(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

class Bench {
public:
    Bench(ui::Application& app, const fs::path& world, const fs::path& scratch) : app_(app), scratch_(scratch) {
        // A program folder of links to the build's programs (dbpack, the
        // database driver's extension) beside data/ and dbf/.
        root_ = scratch / "program";
        for (const char* d : {"bin", "data", "dbf", "lzh"}) fs::create_directories(root_ / d);
        const fs::path built = fs::canonical("/proc/self/exe").parent_path();
        for (const auto& e : fs::directory_iterator(built)) fs::create_symlink(e.path(), root_ / "bin" / e.path().filename());
        setenv("TURFORA_PROGRAM_DIR", (root_ / "bin").c_str(), 1);
        win::set_program_dir(root_ / "bin");
        // Every question answered with its default (Yes), every box noted.
        win::set_message_box_hook([this](void*, std::string_view text, std::string_view, unsigned flags) {
            boxes_.emplace_back(text);
            return win::default_answer(flags);
        });
        if (!program_.start(app_)) die("tffetch did not start");
        main_db_ = get_mdb_path();
        pred_db_ = get_newmdb_path();
        user_db_ = get_usermdb_path();
        tffetch::CTffetchDoc& doc = *program_.doc();
        auto message = doc.sinks.message;
        doc.sinks.message = [this, message](const std::string& s) {
            lines_.push_back(s);
            message(s);
        };
        // The three databases a user has, made once: the world's main
        // database with a prediction database and a user database beside it.
        base_ = scratch / "base";
        fs::create_directories(base_);
        fs::copy_file(world / "dbf" / "zq3db.mdb", base_ / fs::path(win::to_fs_path(main_db_)).filename());
        const std::string base_main = win::from_fs_path(base_ / win::to_fs_path(main_db_).filename());
        const std::string base_pred = win::from_fs_path(base_ / win::to_fs_path(pred_db_).filename());
        const std::string base_user = win::from_fs_path(base_ / win::to_fs_path(user_db_).filename());
        if (tffetch::make_new_databases(base_main, base_pred, {}) != 0) die("cannot make the prediction database");
        if (ZQB_OpenUserDB(base_user.c_str()) != 1) die("cannot make the user database");
        ZQB_CloseUserDB();
        first_year_ = static_cast<int>(count_of(base_ / win::to_fs_path(main_db_).filename(),
                                                "select min(NEGAHI) / 10000 from ZQSEI2"));
        if (first_year_ <= 0) die("the world holds no results");
    }
    ~Bench() {
        program_.stop();
        win::set_message_box_hook(nullptr);
    }

    int first_year() const { return first_year_; }
    fs::path dbf() const { return win::to_fs_path(main_db_).parent_path(); }
    std::string db_folder() const { return win::from_fs_path(dbf()) + "/"; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::string>& boxes() const { return boxes_; }
    const std::string& main_db() const { return main_db_; }
    const std::string& user_db() const { return user_db_; }

    // Fresh copies of the three databases, and nothing else, in the
    // database folder; written to the disk before the measure starts.
    void fresh_databases() {
        for (const auto& e : fs::directory_iterator(dbf())) fs::remove_all(e.path());
        for (const auto& e : fs::directory_iterator(base_)) fs::copy_file(e.path(), dbf() / e.path().filename());
        ::sync();
        lines_.clear();
        boxes_.clear();
    }

    // The command through the window; until idle() holds when given (the
    // compaction chain runs on after its command returns). Seconds, and
    // the longest gap (ms) in gap.
    double through_window(int command, double& gap, const std::function<bool()>& idle = {}) {
        tfbench::LoopGaps gaps;
        const auto t0 = Clock::now();
        program_.frame()->run_command(command);
        if (idle && !app_.run_until(idle, 30 * 60 * 1000)) die("the command did not end");
        const double s = since(t0);
        gaps.stop();
        gap = gaps.longest_ms();
        gap_at_ = gaps.longest_at_s();
        return s;
    }
    // When the last command's longest gap began, seconds into it.
    double gap_at() const { return gap_at_; }
    tffetch::CTffetchDoc& doc() { return *program_.doc(); }

private:
    ui::Application& app_;
    fs::path scratch_, root_, base_;
    tffetch::FetchProgram program_;
    std::string main_db_, pred_db_, user_db_;
    std::vector<std::string> lines_, boxes_;
    int first_year_ = 0;
    double gap_at_ = 0;
};

bool has(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

struct Tool {
    const char* name;
    // Each on fresh databases: the window's road (seconds, gap) and the
    // step alone (seconds); both check what they did in smoke mode.
    std::function<double(Bench&, double& gap)> window;
    std::function<double(Bench&)> alone;
};

std::vector<Tool> tools(const fs::path& scratch) {
    const fs::path alone_archive = scratch / "alone.lzh";
    auto check = [](bool ok, const std::string& what) {
        if (tfbench::smoke()) tfbench::smoke_check(ok, "%s", what.c_str());
    };
    auto arranged_year = [](Bench& b) { return b.first_year() + 1; };
    auto runners_before = [](Bench& b, int year) {
        return count_of(win::to_fs_path(b.main_db()),
                        "select count(*) from ZQSEI2 where NEGAHI<" + std::to_string(year) + "0101");
    };
    return {
        {"backup",
         [check](Bench& b, double& gap) {
             const double s = b.through_window(tffetch::ID_BACKUP, gap);
             check(!b.lines().empty() && b.lines().back() == "バックアップファイルが作成されました。",
                   "the backup through the window did not end well");
             return s;
         },
         [=](Bench& b) {
             fs::remove(alone_archive);
             const auto t0 = Clock::now();
             const std::string why =
                 tffetch::pack_backup(win::from_fs_path(alone_archive), b.db_folder(), "zq3db.mdb").lines;
             const double s = since(t0);
             check(why.empty(), "the backup alone failed: " + why);
             return s;
         }},
        {"restore",
         [check](Bench& b, double& gap) {
             double unused = 0;
             b.through_window(tffetch::ID_BACKUP, unused);
             guitest::when_open<tffetch::CRestoreSelectDialog>([](tffetch::CRestoreSelectDialog& d) {
                 d.list_box(1011)->set_cur_sel(0);
                 d.button(ui::id::ok)->click();
             });
             const double s = b.through_window(tffetch::ID_RESTORE, gap);
             check(!b.lines().empty() && b.lines().back() == "リストアが成功しました。",
                   "the restore through the window did not end well");
             return s;
         },
         [=](Bench& b) {
             fs::remove(alone_archive);
             if (!tffetch::pack_backup(win::from_fs_path(alone_archive), b.db_folder(), "zq3db.mdb").ok())
                 die("cannot make the backup to restore");
             const auto t0 = Clock::now();
             const std::string why =
                 tffetch::restore_backup(win::from_fs_path(alone_archive), b.db_folder(), "zq3db.mdb").lines;
             const double s = since(t0);
             check(why.empty(), "the restore alone failed: " + why);
             return s;
         }},
        {"arrange",
         [=](Bench& b, double& gap) {
             const int year = arranged_year(b);
             const long long before = runners_before(b, year);
             guitest::when_open<tffetch::CArrangeDialog>([year](tffetch::CArrangeDialog& d) {
                 ui::ComboBox* c = d.combo(1094);
                 c->set_cur_sel(c->find_exact(std::to_string(year)));
                 d.button(1039)->click();
                 d.button(ui::id::cancel)->click();
             });
             const double s = b.through_window(tffetch::ID_ARRANGE, gap);
             check(before > 0 && runners_before(b, year) == 0 && has(b.boxes(), "削除しました。"),
                   "the arrange through the window left runners before " + std::to_string(year));
             return s;
         },
         [=](Bench& b) {
             const int year = arranged_year(b);
             const tffetch::ArrangeGroup* g = nullptr;
             for (const tffetch::ArrangeGroup& a : tffetch::arrange_groups())
                 if (a.button == 1039) g = &a;
             const auto t0 = Clock::now();
             if (ZQB_start_c(b.main_db().c_str()) != 1) die("cannot open the main database");
             const int n = tffetch::arrange_count(*g, year);
             const bool ok = tffetch::arrange_run(*g, year);
             ZQB_end();
             const double s = since(t0);
             check(n > 0 && ok && runners_before(b, year) == 0, "the arrange alone did not delete its rows");
             return s;
         }},
        {"repair",
         [check](Bench& b, double& gap) {
             const double s = b.through_window(tffetch::ID_REPAIR_RESULTS2, gap);
             check(!b.lines().empty() && b.lines().back().rfind("処理が終了しました。", 0) == 0,
                   "the repair through the window did not end well");
             return s;
         },
         [check](Bench& b) {
             const auto t0 = Clock::now();
             if (ZQB_start(b.main_db().c_str()) != 1) die("cannot open the main database");
             const int r = ZQ_MentnanceSEI2(nullptr);
             ZQB_end();
             const double s = since(t0);
             check(r >= 0, "the repair alone failed");
             return s;
         }},
        {"compaction",
         [check](Bench& b, double& gap) {
             const double s =
                 b.through_window(tffetch::ID_COMPACT, gap, [&b] { return b.doc().m_compacting == 0; });
             long done = 0;
             for (const std::string& l : b.lines())
                 if (l.rfind("最適化が終了しました。", 0) == 0) ++done;
             check(done == 3, "the compaction through the window ended " + std::to_string(done) + " passes of 3");
             return s;
         },
         [check](Bench& b) {
             // What the program does itself in the chain: the purge before
             // pass 3 (dbpack does the rest in processes of its own).
             const auto t0 = Clock::now();
             bool purged = false;
             if (ZQB_start(get_mdb_path())) {
                 if (ZQB_OpenUserDB(b.user_db().c_str())) {
                     erase_deleted_data();
                     ZQB_CloseUserDB();
                     purged = true;
                 }
             }
             ZQB_end();
             const double s = since(t0);
             check(purged, "the purge alone could not open the databases");
             return s;
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    fs::path cache = fs::temp_directory_path() / "tfbench-cache";
    int seasons = 2, rounds = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = fs::absolute(argv[++i]);
        else if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else die(std::string("unknown argument ") + argv[i]);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tfbench::Folder scratch_folder;
    const fs::path scratch = tfbench::smoke() ? tfbench::smoke_folder("tools") : scratch_folder.path;
    if (!tfbench::smoke()) {
        for (const char* d : {"config", "run"}) fs::create_directories(scratch / d);
        fs::permissions(scratch / "run", fs::perms::owner_all);
        setenv("TURFORA_CONFIG_HOME", (scratch / "config").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    }
    setenv("TMPDIR", scratch.c_str(), 1);
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::smoke()               ? tfbench::smoke_world()
                           : !tfbench::given_world().empty() ? tfbench::given_world()
                                                             : tfbench::registered_world(cache, seasons);
    ui::Application app(argc, argv);
    std::vector<Figures> figures;
    {
        Bench b(app, world, scratch);
        const std::vector<Tool> all = tools(scratch);
        figures.resize(all.size());
        for (int round = 0; round < rounds; ++round)
            for (std::size_t i = 0; i < all.size(); ++i) {
                double gap = 0, gap_at = 0, window = 0, alone = 0;
                // Each round starts with the other road.
                for (int side = 0; side < 2; ++side) {
                    b.fresh_databases();
                    if ((side + round) % 2 == 0) {
                        window = all[i].window(b, gap);
                        gap_at = b.gap_at();
                    } else {
                        alone = all[i].alone(b);
                    }
                }
                figures[i].keep(window, alone, gap, gap_at);
                if (tfbench::smoke()) tfbench::smoke_check(gap >= 0, "no turn of the loop measured");
            }
        std::printf("world                        %s, results from %d\n", world.c_str(), b.first_year());
        std::printf("rounds                       %d, the better time of each road, the worst gap\n", rounds);
        std::printf("%-14s %10s %26s %10s\n", "tool", "window s", "longest gap ms (at s)", "alone s");
        for (std::size_t i = 0; i < all.size(); ++i)
            std::printf("%-14s %10.2f %17.0f (%6.2f) %10.2f\n", all[i].name, figures[i].window, figures[i].gap,
                        figures[i].gap_at, figures[i].alone);
        std::printf("(arrange: the results' runners before %d; compaction: the chain of three passes through "
                    "dbpack, alone the program's own purge of deleted theories)\n",
                    b.first_year() + 1);
    }
    return tfbench::smoke_end(0);
}
