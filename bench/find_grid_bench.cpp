// A horse search's result window against the search and a plain sort: every
// horse of the ten-season world (10,000 or more) found by KSearchHorse,
// shown in a search-result window offscreen (summary, grid, first paint)
// and sorted by 馬名 and by 獲得賞金, each both ways, through header clicks;
// against the same search plus the two columns read into a vector and
// sorted both ways with the grid's comparisons (CP932 characters for the
// name, numbers for the prize). The world is made (or reused from the cache
// folder) outside the clock:
//
//   find_grid_bench [--cache FOLDER] [--rounds N]
//
// Prints the horse count, the time of both (the best of the rounds) and
// their ratio (window / search and sort; the target is 2 at most).
// --smoke --world FOLDER: a copy of a sample world, one round; the window
// must list every horse of the horse table once and sort as asked.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tfcore/KHorse.h"
#include "tfcore/KSearchHorse.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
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

long long g_sink = 0;  // what both sides computed, so nothing is left out

// Every horse: an empty name by prefix, every other condition open.
std::unique_ptr<KSearchHorse> search_all(ZOrivuDI& db, int& hits) {
    auto s = std::make_unique<KSearchHorse>(&db);
    hits = s->exec("", 1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", "",
                   "", "");
    return s;
}

// The grid's text order: character by character, a double-byte character
// one code with its lead byte high; a prefix first.
int cp932_compare(const std::string& a, const std::string& b) {
    const char *pa = a.data(), *ea = pa + a.size(), *pb = b.data(), *eb = pb + b.size();
    while (pa < ea && pb < eb) {
        int la = win::char_len(pa, ea), lb = win::char_len(pb, eb);
        unsigned ca = static_cast<unsigned char>(pa[0]), cb = static_cast<unsigned char>(pb[0]);
        if (la == 2) ca = (ca << 8) | static_cast<unsigned char>(pa[1]);
        if (lb == 2) cb = (cb << 8) | static_cast<unsigned char>(pb[1]);
        if (ca != cb) return ca < cb ? -1 : 1;
        pa += la;
        pb += lb;
    }
    return pa < ea ? 1 : pb < eb ? -1 : 0;
}

// The search, then its two columns sorted each way.
void search_and_sort(ZOrivuDI& db) {
    int hits = 0;
    auto s = search_all(db, hits);
    struct Row {
        std::string name;
        long long prize;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(std::max(hits, 0)));
    for (int i = 0; i < hits; ++i)
        if (KHorseList* h = s->result(i)) rows.push_back({h->getname(), h->getaplizenum()});
    std::vector<const Row*> order;
    for (const Row& r : rows) order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return cp932_compare(a->name, b->name) < 0; });
    g_sink += static_cast<long long>(order.front()->name.size());
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return cp932_compare(a->name, b->name) > 0; });
    g_sink += static_cast<long long>(order.front()->name.size());
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->prize < b->prize; });
    g_sink += order.front()->prize;
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->prize > b->prize; });
    g_sink += order.front()->prize;
}

// A header click as the grid sends it.
void click_header(tfdesk::CFindFrame& f, int col) {
    CTfmatrix* g = f.grid();
    GridClickInfo info;
    info.col = col;
    info.row = 0;
    info.caption = "";
    info.data = "";
    f.send(CTfmatrix::WM_GRIDCLICKED, static_cast<ui::WParam>(g->handle()), reinterpret_cast<ui::LParam>(&info));
}

// Smoke mode: the horse names of the horse table, for the grid's.
std::vector<std::string> g_names;

// Smoke mode: the grid lists each horse once, sorted by name ascending
// after one click on the name's header.
void check_names(CTfmatrix& g, int hits) {
    // Row 0 is the header.
    tfbench::smoke_check(g.GetRowCount() - 1 == hits && hits == static_cast<int>(g_names.size()),
                         "the grid has %d rows under its header, the search %d horses, the horse table %zu",
                         g.GetRowCount() - 1, hits, g_names.size());
    std::vector<std::string> shown;
    for (int r = 1; r < g.GetRowCount(); ++r) shown.push_back(g.GetViewCaption(r, 0));
    tfbench::smoke_check(g.GetSortCol() == 0 && g.GetSortDir() == 1, "the grid is sorted by column %d, direction %d",
                         g.GetSortCol(), g.GetSortDir());
    tfbench::smoke_check(std::is_sorted(shown.begin(), shown.end()), "the names are not in ascending order");
    std::vector<std::string> expected = g_names;
    std::sort(expected.begin(), expected.end());
    tfbench::smoke_check(shown == expected, "the grid lists other names than the horse table");
}

// The search shown in a result window, painted, sorted by 馬名 and 獲得賞金
// each way, then closed. The horse count.
int window(tfdesk::CMainFrame& frame, ZOrivuDI& db) {
    int hits = 0;
    auto s = search_all(db, hits);
    auto f = std::make_unique<tfdesk::CFindFrame>();
    f->open_horse_search(s.release(), hits, std::vector<std::string>(19));
    if (!f->create_child(frame, frame.child_style(), frame.default_child_rect())) {
        std::fprintf(stderr, "the result window did not open\n");
        std::exit(1);
    }
    tfdesk::CFindFrame* w = f.release();  // the window owns its frame
    ui::Application::instance()->process_events();
    // The first paint of both panes, now.
    w->page_view()->update();
    w->grid()->invalidate();
    w->grid()->update();
    for (int col : {0, 15}) {
        click_header(*w, col);
        if (tfbench::smoke() && col == 0) check_names(*w->grid(), hits);
        click_header(*w, col);
        g_sink += w->grid()->GetSortDir();
    }
    if (tfbench::smoke()) {
        // 獲得賞金 descending after its second click.
        CTfmatrix& g = *w->grid();
        bool descending = g.GetSortCol() == 15 && g.GetSortDir() == 2;
        for (int r = 2; descending && r < g.GetRowCount(); ++r)
            descending = std::atoll(g.GetViewDate(r - 1, 15).c_str()) >= std::atoll(g.GetViewDate(r, 15).c_str());
        tfbench::smoke_check(descending, "the grid is not sorted by the prize descending (column %d, direction %d)",
                             g.GetSortCol(), g.GetSortDir());
    }
    w->grid()->update();
    ui::Handle h = w->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    if (ui::Window::from_handle(h)) {
        std::fprintf(stderr, "the result window did not close\n");
        std::exit(1);
    }
    return hits;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::desk_world(cache);
    if (tfbench::smoke())
        g_names = tfbench::column_of(world / "dbf" / "zq3db.mdb", "select KBAMEI from ZQHORSE", "");

    // A program folder, configuration and runtime folder of the bench's own.
    const fs::path root = tfbench::bench_root("find-grid-bench");
    if (root.empty()) return 1;
    tfbench::use_desk_folders(root, world);
    ui::Application app(argc, argv);
    tfdesk::DeskProgram program;
    if (!tfbench::start_desk(app, program)) return 1;
    tfdesk::CMainFrame& frame = *program.frame();

    // Once each way first: both sides start with warm caches.
    const int horses = window(frame, program.m_db);
    search_and_sort(program.m_db);
    if (horses < 10000 && !tfbench::smoke())
        std::fprintf(stderr, "only %d horses: the world is smaller than asked\n", horses);
    // The best round of each side: other work on the machine only ever adds
    // time.
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        window(frame, program.m_db);
        auto t1 = Clock::now();
        search_and_sort(program.m_db);
        auto t2 = Clock::now();
        with = std::min(with, t1 - t0);
        without = std::min(without, t2 - t1);
    }
    const double a = std::chrono::duration<double, std::milli>(with).count(),
                 b = std::chrono::duration<double, std::milli>(without).count();
    std::printf("horses found: %d, best of %d rounds (sink %lld)\n", horses, rounds, g_sink);
    std::printf("result window (summary, grid, first paint, four header sorts): %.1f ms\n", a);
    std::printf("the search and a plain sort of its two columns each way:     %.1f ms\n", b);
    std::printf("ratio: %.2f (target 2 at most)\n", a / b);
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    if (tfbench::smoke()) return tfbench::smoke_end(0);
    return horses >= 10000 ? 0 : 1;
}
