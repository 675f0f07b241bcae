// The horse window against the calls it makes: the ten-season world's horse
// of the most runs (topped up to 60 runs by the record writer in a copy of
// the world when it has fewer) opened through the main frame's
// WM_OPEN_HORSE, every tab selected and painted once (the career grid's
// first paint among them), then closed; against the same object-model and
// query-library calls in the same order without any window (the horse and
// its pedigree, its runs and totals, its comments and memos, the
// five-generation pedigree with the code texts of its boxes); and against
// its plain-Qt twin: the same calls, then the same tabs, cells and texts in
// stock Qt widgets (qt_twin.h), built, shown, every tab selected and
// painted, closed; the texts read from the window once outside the clock. The world is copied and topped up
// outside the clock:
//
//   profile_open_bench [--cache FOLDER] [--rounds N] [--opens N]
//
// Prints the time per window of the three (the best of the rounds) and the
// ratios windows / calls (target 3 at most) and windows / twin (target 1.5
// at most). --smoke --world FOLDER: on a copy of a sample world, the horse
// topped up to 6 runs, opened once a round for one round; the window must
// open and close, its horse hold the runs a plain count gives, and its twin
// show the horse's name.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recwriter.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KBlood.h"
#include "tfcore/KHorse.h"
#include "tfcore/KRaceHorse.h"
#include "tflogic/code_table.h"
#include "tflogic/pedigree.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/profiles.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "desk_bench.h"
#include "qt_twin.h"
#include "world_cache.h"
#include "zq_register.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int wanted_runs = 60;
int g_opened = 0;  // windows opened and closed

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "profile_open_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> column(sqlite3* s, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(s));
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// The horse of the most runs and the races it may join (fewer than 18
// runners, without it), newest first.
struct Subject {
    std::string horse;
    int runs = 0;
    std::vector<std::string> more;  // RACECD|TOSU
};

Subject subject(const fs::path& db) {
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot read " + db.string());
    Subject out;
    std::vector<std::string> top = column(s, "select UMACD || '|' || count(*) from ZQSEI2 group by UMACD "
                                             "order by count(*) desc, UMACD limit 1");
    if (top.empty()) fail("the world has no runs");
    out.horse = top[0].substr(0, 7);
    out.runs = std::atoi(top[0].c_str() + 8);
    if (out.runs < wanted_runs)
        out.more = column(s, "select RACECD || '|' || count(*) from ZQSEI2 group by RACECD having count(*) < 18 and "
                             "sum(UMACD = '" + out.horse + "') = 0 order by RACECD desc limit " +
                                 std::to_string(wanted_runs - out.runs));
    sqlite3_close(s);
    return out;
}

// The horse's runs to 60: it joins races of the world as their last runner.
void top_up(const fs::path& world, const Subject& who) {
    if (who.more.empty()) return;
    std::string db = win::from_fs_path(world / "dbf" / "zq3db.mdb");
    if (ZQB_start(db.c_str()) != 1) fail("cannot open " + db);
    std::vector<recwriter::Record> runs;
    for (const std::string& m : who.more) {
        std::string code = m.substr(0, 12);
        int umaban = std::atoi(m.c_str() + 13) + 1;
        recwriter::Record r("results2");
        r.set("place", code.substr(0, 2)).set("year", code.substr(2, 4)).set("kai", "01").set("nichi", "01");
        r.set("race", code.substr(10, 2)).set("date", code.substr(2, 8)).set("UMACD", who.horse);
        r.set("UMABAN", umaban).set("WAKBAN", 8).set("GATE", umaban).set("CYAKJUN", umaban).set("NYUCYAK", umaban);
        r.set("KTIME", "1350").set("KINRYO", 560).set("BATAI", "480").set("ZOUGEN", "+02").set("NINKI", umaban);
        r.set("BKISYCD", "01001").set("BKYUSCD", "01001").set("MKDATE", std::stoll(code.substr(2, 8)));
        r.set("TKKFLG", "1").set("TKNEGAHI", std::stoll(code.substr(2, 8)) - 3).set("TKYAJIR", "2");
        runs.push_back(r);
    }
    fs::path file = world / "data" / "topup8.dat";
    recwriter::write_file(file, recwriter::join(runs));
    int rc = ZQB_register(8, win::from_fs_path(file).c_str(), nullptr, nullptr);
    fs::remove(file);
    ZQB_end();
    if (rc != 0) fail("the runs were not registered: " + std::to_string(rc));
}

long long g_sink = 0;  // what the calls answered, so nothing is left out

// The calls the window makes for the horse, without windows.
void calls(ZOrivuDI& db, const std::string& code) {
    std::string c = code;
    KHorse h(&db, c);
    h.searchrace();
    h.loadcomments();
    g_sink += h.getracecount() + static_cast<long long>(h.total() != nullptr);
    for (int i = h.getracecount() - 1; i >= 0; --i)
        if (KRaceHorse* r = h.race(i)) g_sink += static_cast<long long>(r->get_rcomment().size() + r->get_rmemo().size());
    void* recs = get_ped5r2code(code.c_str());
    if (recs && get_rec_size(recs) > 0) {
        const auto* p = static_cast<const _tagPED5REC*>(recs);
        char text[64];
        for (const Ped5Box& b : p->BOX) {
            g_sink += get_ncode2val(code_breed, std::atoi(std::string(b.SANCHI, sizeof b.SANCHI).c_str()), text,
                                    sizeof text);
            g_sink += get_ncode2val(code_hcolor, std::atoi(std::string(b.KEIROCD, sizeof b.KEIROCD).c_str()), text,
                                    sizeof text);
        }
    }
    release_data(recs);
}

// The horse through the router, every tab selected and painted, then closed.
void windows(tfdesk::CMainFrame& frame, const std::string& code) {
    frame.send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* f = dynamic_cast<tfdesk::CHorseFrame*>(frame.child_of(1, code));
    if (!f) fail("the horse " + code + " did not open");
    tfdesk::CProfileView* v = f->view();
    for (int i = 0; i < v->tab_count(); ++i) {
        v->select_tab(i);
        if (ui::Window* w = v->tab_window(i)) {
            w->invalidate();
            w->update();
        }
    }
    g_sink += v->tab_count();
    ui::Handle h = f->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    if (ui::Window::from_handle(h)) fail("the horse " + code + " did not close");
    ++g_opened;
}

// The window's twin: each tab selected and read as it stands.
tfbench::TwinWindow twin(tfdesk::CMainFrame& frame, const std::string& code) {
    auto t = tfbench::twin_of_opened<tfdesk::CHorseFrame>(frame, WM_OPEN_HORSE, 1, code,
                                                          [](tfdesk::CProfileView& v, int i) { return v.tab_caption(i); });
    if (!t) fail("the horse " + code + " did not open");
    return *t;
}

double ms_per(Clock::duration d, int n) { return std::chrono::duration<double, std::milli>(d).count() / n; }

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5, opens = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--opens") == 0 && i + 1 < argc) opens = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1, opens = 1, wanted_runs = 6;
    const fs::path source = tfbench::desk_world(cache);

    // A program folder, configuration, runtime folder and world of the
    // bench's own (the cached world stays as it is).
    const fs::path root = tfbench::bench_root("profile-open-bench");
    if (root.empty()) return 1;
    fs::create_directories(root / "world");
    fs::copy(source / "dbf", root / "world" / "dbf", fs::copy_options::recursive);
    fs::copy(source / "data", root / "world" / "data", fs::copy_options::recursive);
    const fs::path world = root / "world";
    Subject who = subject(world / "dbf" / "zq3db.mdb");
    top_up(world, who);
    tfbench::use_desk_folders(root, world);
    int status = 0;
    {
        ui::Application app(argc, argv);
        tfdesk::DeskProgram program;
        if (!tfbench::start_desk(app, program)) {
            std::error_code ec;
            fs::remove_all(root, ec);
            return 1;
        }
        tfdesk::CMainFrame& frame = *program.frame();
        {
            std::string c = who.horse;
            KHorse check(&program.m_db, c);
            if (check.searchrace() < wanted_runs) {
                std::fprintf(stderr, "the horse has %d runs\n", check.getracecount());
                status = 1;
            }
            if (tfbench::smoke()) {
                const auto counted = tfbench::column_of(world / "dbf" / "zq3db.mdb",
                                                        "select count(*) from ZQSEI2 where UMACD=?1", who.horse);
                tfbench::smoke_check(!counted.empty() && check.getracecount() == std::atoi(counted[0].c_str()),
                                     "horse %s has %d runs, a count gives %s", who.horse.c_str(),
                                     check.getracecount(), counted.empty() ? "none" : counted[0].c_str());
            }
        }
        // The twin, read outside the clock.
        const tfbench::TwinWindow plain_twin = twin(frame, who.horse);
        if (tfbench::smoke()) {
            const auto name = tfbench::column_of(world / "dbf" / "zq3db.mdb",
                                                 "select KBAMEI from ZQHORSE where UMACD=?1", who.horse);
            tfbench::smoke_check(name.size() == 1 && tfbench::holds(plain_twin, name[0]),
                                 "the window of horse %s does not show its name", who.horse.c_str());
            tfbench::smoke_check(plain_twin.tabs.size() > 1, "the horse window has %zu tabs", plain_twin.tabs.size());
        }
        ui::Rect fr = frame.window_rect();
        tfbench::TwinStage stage(QSize(fr.right - fr.left, fr.bottom - fr.top));
        // Once each way first: every side starts with warm caches.
        windows(frame, who.horse);
        calls(program.m_db, who.horse);
        calls(program.m_db, who.horse);
        g_sink += tfbench::show_twin(stage, plain_twin);
        Clock::duration with = Clock::duration::max(), without = Clock::duration::max(),
                        plain = Clock::duration::max();
        for (int r = 0; r < rounds && status == 0; ++r) {
            auto t0 = Clock::now();
            for (int i = 0; i < opens; ++i) windows(frame, who.horse);
            auto t1 = Clock::now();
            for (int i = 0; i < opens; ++i) calls(program.m_db, who.horse);
            auto t2 = Clock::now();
            for (int i = 0; i < opens; ++i) {
                calls(program.m_db, who.horse);
                g_sink += tfbench::show_twin(stage, plain_twin);
            }
            auto t3 = Clock::now();
            with = std::min(with, t1 - t0);
            without = std::min(without, t2 - t1);
            plain = std::min(plain, t3 - t2);
        }
        if (status == 0) {
            double a = ms_per(with, opens), b = ms_per(without, opens), q = ms_per(plain, opens);
            std::printf("horse %s, %d runs (%zu added), %d opens a round, best of %d rounds (sink %lld)\n",
                        who.horse.c_str(), who.runs + static_cast<int>(who.more.size()), who.more.size(), opens,
                        rounds, g_sink);
            std::printf("horse window, every tab:   %.2f ms per window\n", a);
            std::printf("its calls without windows: %.2f ms per window\n", b);
            std::printf("its plain-Qt twin (the calls, then stock widgets): %.2f ms per window (%zu cells, %zu texts)\n", q,
                        plain_twin.cells(), plain_twin.labels());
            std::printf("ratio to the calls: %.2f (target 3 at most)\n", a / b);
            std::printf("ratio to the twin:  %.2f (target 1.5 at most)\n", a / q);
        }
        program.stop();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    if (tfbench::smoke() && status == 0)
        tfbench::smoke_check(g_opened == opens * rounds + 1, "%d windows opened and closed of %d", g_opened,
                             opens * rounds + 1);
    return tfbench::smoke_end(status);
}
