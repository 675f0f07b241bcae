// The odds simulator's bet grid against the calls it stands on: the ＢＯＸ of
// all 18 runners of a race (18 単勝, 153 馬連 and ワイド, 306 馬単, 816 ３連複,
// 4,896 ３連単) built and listed in its tab's grid offscreen, against the same
// KOdds lookups and the same cells set into a plain grid. The world is made
// (or reused from the cache folder) outside the clock:
//
//   oddssim_bench [--cache FOLDER] [--rounds N]
//
// Prints the time per listing of both (the best of the rounds) and their
// ratio (window / plain; the target is 2 at most). --smoke --world FOLDER:
// the fullest race with odds of a copy of a sample world, one round; the
// grid must hold every bet of the box of its field, kind by kind.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfbase/frame_messages.h"
#include "tfbets/betcode.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/odds/oddssim.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "desk_bench.h"
#include "world_cache.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The runners of the race (18 but in a smoke run).
int g_field = 18;

// A race of 18 runners of the world's last season with odds of every kind
// (in a smoke run the fullest).
std::string race_of_eighteen(const fs::path& db) {
    std::string out;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s,
                       tfbench::smoke() ? "select d.RACECD from ZQDEN1 d join ZQ3YODDS2 o on substr(o.RACECD,1,12)=d.RACECD "
                                          "order by d.TOSU desc, d.RACECD desc limit 1"
                                        : "select d.RACECD from ZQDEN1 d join ZQ3YODDS2 o on substr(o.RACECD,1,12)=d.RACECD "
                                          "where d.TOSU=18 order by d.RACECD desc limit 1",
                       -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(s);
    return out;
}

long long g_sink = 0;

std::string fmt(const char* f, long long v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The plain side: every bet of every kind of the box, its odds looked up in
// KOdds, its four cells formatted and set, and the block's summary.
void plain(CTfmatrix& grid, KDenma& card, int rows) {
    KOdds* o = card.odds();
    grid.Init(&grid, rows, 26, 2, 0, 1, 4);
    const int kinds[6] = {0, 3, 4, 5, 6, 7};
    for (int b = 0; b < 6; ++b) {
        const int kind = kinds[b], c = 2 + 4 * b;
        int row = 1;
        long long total = 0, low = LLONG_MAX, high = 0;
        auto put = [&](int x, int y, int z, const char* text) {
            int v = INT_MAX, upper = 0;
            switch (kind) {
            case 0: o->tansho(x, v); break;
            case 3: o->umaren(x, y, v); break;
            case 4: o->wide(x, y, v, upper); break;
            case 5: o->umatan(x, y, v); break;
            case 6: o->sanren(x, y, z, v); break;
            default: o->sanrentan(x, y, z, v); break;
            }
            if (v == INT_MAX) v = 0;
            const std::string code = tfbets::make_betcode(card.racecode, kind, x, y, z);
            char odds[32] = "";
            if (v > 0) std::snprintf(odds, sizeof odds, "%.1f", v / 10.0);
            const long long pay = static_cast<long long>(v) * 10;
            grid.SetItem(row, c, text, code.c_str(), 0, 0xFFDFDE, 0, 0, 1);
            grid.SetItem(row, c + 1, odds, fmt("%lld", v).c_str(), 0, 0xFFDFDE, 0, 0, 2);
            grid.SetItem(row, c + 2, "100", "\\1", 0, 0xFFDFDE, 0, 0, 2);
            grid.SetItem(row, c + 3, v > 0 ? fmt("%lld", pay).c_str() : "", "", 0, 0xFFDFDE, 0, 0, 2);
            total += 100;
            low = std::min(low, pay);
            high = std::max(high, pay);
            ++row;
        };
        char t[48];
        for (int x = 1; x <= g_field; ++x)
            for (int y = 1; y <= g_field; ++y) {
                if (kind == 0) {
                    if (y > 1) break;
                    std::snprintf(t, sizeof t, "%d", x);
                    put(x, 0, 0, t);
                    continue;
                }
                if (x == y) continue;
                if (kind == 3 || kind == 4 || kind == 5) {
                    if (kind != 5 && x > y) continue;
                    std::snprintf(t, sizeof t, "%2d－%2d", x, y);
                    put(x, y, 0, t);
                    continue;
                }
                for (int z = 1; z <= g_field; ++z) {
                    if (z == x || z == y || (kind == 6 && !(x < y && y < z))) continue;
                    std::snprintf(t, sizeof t, "%2d→%2d→%2d", x, y, z);
                    put(x, y, z, t);
                }
            }
        grid.SetItem(row + 1, c + 1, fmt("計%lld件", row - 1).c_str(), "", 0, 0xFFDFDE, 0, 0, 2);
        grid.SetItem(row + 1, c + 2, fmt("%lld", total).c_str(), "", 0, 0xFFDFDE, 0, 0, 2);
        grid.SetItem(row + 2, c + 3, fmt("%lld", low).c_str(), "", 0, 0xFFDFDE, 0, 0, 2);
        grid.SetItem(row + 3, c + 3, fmt("%lld", high).c_str(), "", 0, 0xFFDFDE, 0, 0, 2);
    }
    grid.Refresh();
    g_sink += grid.GetRowCount();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::desk_world(cache);
    const std::string code = race_of_eighteen(world / "dbf" / "zq3db.mdb");
    if (code.empty()) {
        std::fprintf(stderr, "the world has no race of 18 runners with odds\n");
        return 1;
    }

    // A program folder, configuration and runtime folder of the bench's own.
    const fs::path root = tfbench::bench_root("oddssim-bench");
    if (root.empty()) return 1;
    tfbench::use_desk_folders(root, world);
    int status = 0;
    {
        ui::Application app(argc, argv);
        tfdesk::DeskProgram program;
        if (!tfbench::start_desk(app, program)) return 1;
        tfdesk::CMainFrame& frame = program.frame()[0];
        frame.send(WM_OPEN_ODDSSIM, reinterpret_cast<ui::WParam>(code.c_str()), 0);
        auto* sim = dynamic_cast<tfdesk::COddssimFrame*>(frame.child_of(27, code));
        if (!sim || !sim->view() || !sim->card()) {
            std::fprintf(stderr, "the simulator did not open on %s\n", code.c_str());
            return 1;
        }
        if (tfbench::smoke()) g_field = sim->card()->gethorsecount();
        tfdesk::PickFlags all{};
        all.fill(1);
        sim->view()->set_picks(all, 0);
        sim->m_method = 0;  // ＢＯＸ
        CTfmatrix grid;
        grid.create(sim->view(), ui::ws::child, {0, 0, 800, 600}, "", 4000, 0);
        auto window_side = [&] {
            sim->rebuild_tabs();
            tfdesk::CKaimeGrid* g = sim->view()->bet_grid(1);
            g_sink += g ? g->get_count(7) : -1000000;
        };
        // The rows the window's grid has, for the plain grid.
        window_side();
        const int rows = sim->view()->bet_grid(1) ? sim->view()->bet_grid(1)->GetRowCount() : 0;
        plain(grid, *sim->card(), rows);
        Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
        for (int r = 0; r < rounds; ++r) {
            auto t0 = Clock::now();
            window_side();
            auto t1 = Clock::now();
            plain(grid, *sim->card(), rows);
            auto t2 = Clock::now();
            with = std::min(with, t1 - t0);
            without = std::min(without, t2 - t1);
        }
        tfdesk::CKaimeGrid* g = sim->view()->bet_grid(1);
        std::printf("race %s, box of %d: %d trifectas, %d rows; best of %d rounds (sink %lld)\n", code.c_str(),
                    g_field, g ? g->get_count(7) : 0, rows, rounds, g_sink);
        std::printf("bet grid of the simulator: %.2f ms\n", ms(with));
        std::printf("lookups and cells alone:   %.2f ms\n", ms(without));
        std::printf("ratio: %.2f (target 2 at most)\n", ms(with) / ms(without));
        if (!g || g->get_count(7) != g_field * (g_field - 1) * (g_field - 2)) status = 1;
        if (tfbench::smoke()) {
            // Each kind's bets of a box of n: n, n(n-1)/2 twice, n(n-1),
            // n(n-1)(n-2)/6 and n(n-1)(n-2).
            const int n = g_field;
            const int want[][2] = {{0, n},
                                   {3, n * (n - 1) / 2},
                                   {4, n * (n - 1) / 2},
                                   {5, n * (n - 1)},
                                   {6, n * (n - 1) * (n - 2) / 6},
                                   {7, n * (n - 1) * (n - 2)}};
            tfbench::smoke_check(g != nullptr && n >= 3, "no bet grid, or a field of %d", n);
            for (const auto& [kind, count] : want)
                tfbench::smoke_check(g->get_count(kind) == count, "kind %d: %d bets in the grid of a box of %d, %d "
                                     "expected", kind, g->get_count(kind), n, count);
        }
        grid.destroy();
        program.stop();
    }
    fs::remove_all(root);
    return tfbench::smoke_end(status);
}
