// The race-result window against the calls it makes: 30 results of the
// ten-season world's last season (graded races, and races whose runners
// have comments) opened through the main frame's WM_OPEN_RESULT, every tab
// selected and painted once, the print text built, then closed; against the
// same object-model and query-library calls without any window (the result
// sheet, its odds, the day's race list, each runner's comment and memo, the
// odds page's lookups of 馬連 with 単勝 and 複勝); and against its plain-Qt
// twin: the same calls, then the same tabs, cells and texts in stock Qt
// widgets (qt_twin.h), built, shown, every tab selected and painted, closed;
// the texts read from each window once outside the clock. The world is made (or reused from the
// cache folder) outside the clock:
//
//   result_open_bench [--cache FOLDER] [--rounds N]
//
// Prints the time per window of the three (the best of the rounds), the
// share of painting in the first, and the ratios windows / calls (target 3
// at most) and windows / twin (target 1.5 at most). --smoke --world FOLDER:
// two results of a copy of a sample world, one round; each must open and
// close, and show every runner the results table holds for it.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/app.h"
#include "tfdesk/results/result.h"
#include "tflogic/join.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "desk_bench.h"
#include "qt_twin.h"
#include "world_cache.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> column(sqlite3* s, const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// Half graded races, half races with comments, of the last season.
std::vector<std::string> last_season_results(const fs::path& db, std::size_t want) {
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> graded = column(
        s, "select RACECD from ZQSEI1 where NE = (select max(NE) from ZQSEI1) and GRADE in ('0','1','2') order by "
           "RACECD");
    std::vector<std::string> talked = column(
        s, "select distinct RACECD from ZQKKCOM where substr(RACECD, 3, 4) = cast((select max(NE) from ZQSEI1) as text) and "
           "RACECD in (select RACECD from ZQSEI1) order by RACECD");
    sqlite3_close(s);
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto take = [&](const std::vector<std::string>& from, std::size_t n) {
        std::size_t step = std::max<std::size_t>(1, from.size() / std::max<std::size_t>(n, 1));
        for (std::size_t i = 0, got = 0; i < from.size() && got < n; i += step)
            if (seen.insert(from[i]).second) {
                out.push_back(from[i]);
                ++got;
            }
    };
    take(graded, want / 2);
    take(talked, want - out.size());
    return out;
}

long long g_sink = 0;  // what the calls answered, so nothing is left out
Clock::duration g_painting{};  // of the windows' time, the tabs' painting
int g_opened = 0;              // results opened and closed

// The calls the window makes for one result, without windows.
void calls(ZOrivuDI& db, const std::string& code) {
    KSeiseki sheet(&db, code);
    const int n = sheet.gethorsecount();
    void* days = get_racedatelist(code.substr(2, 8).c_str(), 1);
    g_sink += get_rec_size(days);
    release_data(days);
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = sheet.horse(i);
        if (!h) continue;
        g_sink += static_cast<long long>(h->get_rcomment().size() + h->get_rmemo().size());
    }
    if (KOdds* o = sheet.odds()) {
        std::string text;
        int v = INT_MAX, lo = INT_MAX, hi = INT_MAX;
        for (int a = 1; a <= n; ++a) {
            o->tansho(a, v);
            o->tansho(a, text);
            o->fukusho(a, lo, hi);
            o->fukusho(a, text);
            g_sink += static_cast<long long>(v) + lo + hi + static_cast<long long>(text.size());
            for (int b = a + 1; b <= n; ++b) {
                o->umaren(a, b, v);
                o->umaren(a, b, text);
                g_sink += static_cast<long long>(v) + static_cast<long long>(text.size());
            }
        }
    }
}

// The result through the router, every tab selected and painted, the
// print text of each tab built, then closed.
void windows(tfdesk::CMainFrame& frame, const std::string& code) {
    frame.send(WM_OPEN_RESULT, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* f = dynamic_cast<tfdesk::CRaceFrame*>(frame.child_of(6, code));
    if (!f) {
        std::fprintf(stderr, "the result %s did not open\n", code.c_str());
        std::exit(1);
    }
    tfdesk::CRaceView* v = f->view();
    for (int i = 0; i < v->tab_count(); ++i) {
        v->select_tab(i);
        if (ui::Window* w = v->tab_window(i)) {
            auto p0 = Clock::now();
            w->invalidate();
            w->update();
            g_painting += Clock::now() - p0;
        }
        g_sink += static_cast<long long>(v->print_lines().size());
    }
    ui::Handle h = f->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    if (ui::Window::from_handle(h)) {
        std::fprintf(stderr, "the result %s did not close\n", code.c_str());
        std::exit(1);
    }
    ++g_opened;
}

// The window's twin: each tab selected and read as it stands.
tfbench::TwinWindow twin(tfdesk::CMainFrame& frame, const std::string& code) {
    auto t = tfbench::twin_of_opened<tfdesk::CRaceFrame>(frame, WM_OPEN_RESULT, 6, code,
                                                         [](tfdesk::CRaceView& v, int i) { return v.tab_caption(i); });
    if (!t) {
        std::fprintf(stderr, "the result %s did not open\n", code.c_str());
        std::exit(1);
    }
    return *t;
}

double ms_per(Clock::duration d, std::size_t n) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    tfbench::DeskOptions options{.rounds = 5};
    for (int i = 1; i < argc; ++i) options.take(argc, argv, i);
    if (tfbench::smoke()) options.rounds = 1;
    const int rounds = options.rounds;
    const fs::path world = tfbench::desk_world(options.cache);
    std::vector<std::string> codes = last_season_results(world / "dbf" / "zq3db.mdb", tfbench::smoke() ? 2 : 30);
    if (codes.empty()) {
        std::fprintf(stderr, "the world's last season has no result\n");
        return 1;
    }

    // A program folder, configuration and runtime folder of the bench's own.
    tfbench::DeskRun run(argc, argv, "result-open-bench", world);
    if (!run.started()) return 1;
    tfdesk::DeskProgram& program = run.program;
    tfdesk::CMainFrame& frame = *program.frame();

    // The twins, read outside the clock.
    auto [twins, cells, labels] = tfbench::read_twins(codes, [&](const std::string& c) { return twin(frame, c); });
    if (tfbench::smoke())
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const auto names = tfbench::column_of(world / "dbf" / "zq3db.mdb",
                                                  "select KBAMEI from ZQSEI2 where RACECD=?1 order by UMABAN", codes[i]);
            tfbench::smoke_check(!names.empty() && twins[i].tabs.size() > 1, "result %s: %zu runners, %zu tabs",
                                 codes[i].c_str(), names.size(), twins[i].tabs.size());
            for (const std::string& n : names)
                tfbench::smoke_check(tfbench::holds(twins[i], n), "result %s does not show a runner (%s)",
                                     codes[i].c_str(), win::cp932_to_utf8(n).c_str());
        }
    ui::Rect fr = frame.window_rect();
    tfbench::TwinStage stage(QSize(fr.right - fr.left, fr.bottom - fr.top));

    // One result each way first: every side starts with warm caches.
    windows(frame, codes[0]);
    calls(program.m_db, codes[0]);
    calls(program.m_db, codes[0]);
    g_sink += tfbench::show_twin(stage, twins[0]);
    // The painting of the fastest windows' round, counted anew each round.
    Clock::duration painting{};
    g_painting = {};
    const tfbench::ThreeSides best = tfbench::best_of_three(
        rounds, codes.size(), [&](std::size_t i) { windows(frame, codes[i]); },
        [&](std::size_t i) { calls(program.m_db, codes[i]); },
        [&](std::size_t i) { g_sink += tfbench::show_twin(stage, twins[i]); },
        [&](bool fastest) {
            if (fastest) painting = g_painting;
            g_painting = {};
        });
    double a = ms_per(best.windows, codes.size()), b = ms_per(best.calls, codes.size()),
           q = ms_per(best.twin, codes.size());
    std::printf("results: %zu of the last season, best of %d rounds (sink %lld)\n", codes.size(), rounds, g_sink);
    std::printf("race-result window, every tab: %.2f ms per window\n", a);
    std::printf("  of which painting the tabs: %.2f ms per window\n", ms_per(painting, codes.size()));
    std::printf("its calls without windows:     %.2f ms per window\n", b);
    std::printf("its plain-Qt twin (the calls, then stock widgets): %.2f ms per window (%.1f cells, %.1f texts a window)\n", q,
                static_cast<double>(cells) / static_cast<double>(codes.size()),
                static_cast<double>(labels) / static_cast<double>(codes.size()));
    std::printf("ratio to the calls: %.2f (target 3 at most)\n", a / b);
    std::printf("ratio to the twin:  %.2f (target 1.5 at most)\n", a / q);
    if (tfbench::smoke())
        tfbench::smoke_check(g_opened == 1 + static_cast<int>(codes.size()) * rounds, "%d results opened and closed "
                             "of %zu", g_opened, 1 + codes.size() * static_cast<std::size_t>(rounds));
    return tfbench::smoke_end(0);
}
