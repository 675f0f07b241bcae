// The race-card window against the calls it makes: 20 cards of 18 runners
// (graded races of the ten-season world) opened through the main frame's
// router with every tab selected, then closed; against the same cards'
// object-model and query-library calls without any window (the card, its
// odds and each runner's win odds, the day's race list, the betting cache's
// race, each runner's watch values, past runs and horse record). The world
// is made (or reused from the cache folder) outside the clock:
//
//   desk_card_bench [--cache FOLDER] [--rounds N]
//
// Prints the time per card of both (the best of the rounds) and their ratio
// (windows / calls; the target is 3 at most). Each later tab's window adds its calls to the second
// half.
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
#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/CDenmaFrame.h"
#include "tfdesk/CDenmaView.h"
#include "tfdesk/app.h"
#include "tfdesk/requests.h"
#include "tflogic/checklist.h"
#include "tflogic/join.h"
#include "tflogic/master.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "world_cache.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Graded races of 18 runners, spread over the world's seasons.
std::vector<std::string> graded_cards(const fs::path& db, std::size_t want) {
    std::vector<std::string> all;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "select RACECD from ZQDEN1 where GRADE in ('0','1','2') and TOSU=18 order by RACECD", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(s);
    std::vector<std::string> out;
    std::size_t step = std::max<std::size_t>(1, all.size() / want);
    for (std::size_t i = 0; i < all.size() && out.size() < want; i += step) out.push_back(all[i]);
    return out;
}

long long g_sink = 0;  // what the calls answered, so nothing is left out

// The calls the windows make for one card, without windows.
void calls(ZOrivuDI& db, const std::string& code) {
    KDenma card(&db, code, true);
    int n = card.gethorsecount();
    if (KOdds* odds = card.odds()) {
        for (int i = 0; i < n; ++i) {
            int v = INT_MAX;
            std::string text;
            odds->tansho(card.horse(i)->umaban, v);
            odds->tansho(card.horse(i)->umaban, text);
            g_sink += v + static_cast<long long>(text.size());
        }
    }
    void* days = get_racedatelist(card.datenum.c_str(), 1);
    g_sink += get_rec_size(days);
    release_data(days);
    g_sink += tfdesk::cached_bet_race(card.racecode, card.kai, card.nichi) ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = card.horse(i);
        if (!h) continue;
        for (int kind = 1; kind <= 4; ++kind) g_sink += card.getcheck(i + 1, kind);
        void* runs = nullptr;
        g_sink += card.zen5(i, &runs);
        void* master = get_uma2code(h->code.c_str());
        g_sink += get_rec_size(master);
        release_data(master);
    }
}

// The card through the router, every tab selected, then closed.
void windows(tfdesk::CMainFrame& frame, const std::string& code) {
    frame.send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* f = dynamic_cast<tfdesk::CDenmaFrame*>(frame.child_of(5, code));
    if (!f) {
        std::fprintf(stderr, "the card %s did not open\n", code.c_str());
        std::exit(1);
    }
    tfdesk::CDenmaView* v = f->view();
    for (int i = 0; i < v->tab_count(); ++i) v->select_tab(i);
    g_sink += v->tab_count();
    ui::Handle h = f->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    if (ui::Window::from_handle(h)) {
        std::fprintf(stderr, "the card %s did not close\n", code.c_str());
        std::exit(1);
    }
}

double ms_per_card(Clock::duration d, std::size_t cards) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(cards);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    fs::create_directories(cache);
    const fs::path world = tfbench::registered_world(cache, 10);
    std::vector<std::string> codes = graded_cards(world / "dbf" / "zq3db.mdb", 20);
    if (codes.empty()) {
        std::fprintf(stderr, "the world has no graded race of 18 runners\n");
        return 1;
    }

    // A program folder, configuration and runtime folder of the bench's own.
    char pattern[] = "/tmp/desk-card-bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    for (const char* d : {"bin", "config", "run"}) fs::create_directories(root / d);
    setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    win::set_config_dir(root / "config");
    win::set_program_dir(root / "bin");
    {
        win::RegKey k;
        k.create("Software\\turfora\\ZQB\\OPTION");
        k.set_string("PATH", win::from_fs_path(world / "data") + "\\");
        win::RegKey o;
        o.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        o.set_dword("UPDATE", 2);
    }
    // No box stops the run.
    win::set_message_box_hook([](void*, std::string_view text, std::string_view, unsigned flags) {
        std::fprintf(stderr, "box: %s\n", win::cp932_to_utf8(text).c_str());
        return win::default_answer(flags);
    });
    ui::Application app(argc, argv);
    tfdesk::DeskProgram program;
    program.photo_loader = nullptr;
    if (!program.start(app)) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    tfdesk::CMainFrame& frame = *program.frame();

    // One card each way first: both sides start with warm caches.
    windows(frame, codes[0]);
    calls(program.m_db, codes[0]);
    // The best round of each side: other work on the machine only ever adds
    // time.
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (const std::string& c : codes) windows(frame, c);
        auto t1 = Clock::now();
        for (const std::string& c : codes) calls(program.m_db, c);
        auto t2 = Clock::now();
        with = std::min(with, t1 - t0);
        without = std::min(without, t2 - t1);
    }
    double a = ms_per_card(with, codes.size()), b = ms_per_card(without, codes.size());
    std::printf("cards: %zu of 18 runners, best of %d rounds (sink %lld)\n", codes.size(), rounds, g_sink);
    std::printf("race-card window, every tab: %.2f ms per card\n", a);
    std::printf("its calls without windows:   %.2f ms per card\n", b);
    std::printf("ratio: %.2f (target 3 at most)\n", a / b);
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
