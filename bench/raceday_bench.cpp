// The main program's race-day window against the calls it makes, on the
// ten-season world (made, or reused from the cache folder, outside the
// clock): its three-meeting day of 36 races as the betting service's client
// keeps it (the vote menu and the refund table of that day), the clock after
// the last race, eight tickets of every kind on each race.
//
//   raceday_bench [--cache FOLDER] [--rounds N]
//
// The window's side: Ctrl+O through the main frame (the cached menu, the
// meetings resolved, the cards, the tickets settled, the summary page and
// the first tabs), every other tab shown once, the window closed. The plain
// side: the same tfwager, tflogic and tfcore calls in a loop: the cached
// menu, get_denmacode per meeting, get_denma2code and get_denmah2code per
// race, the tickets of the day, get_patweight2code per race and is_checkdh
// per runner and watch kind, both rankings, GetRefundData per race and a
// KOdds (with its lookup) per ticket. CPU time of the thread, the best of the
// rounds; the ratio is the window's over the plain loop's (target 3 at most).
// One more round of the window is timed by step (outside the figures). The
// program exits 1 when the sides read different numbers of races, cards,
// runners or tickets. --smoke --world FOLDER: a copy of a sample world and
// its own cache of its last race day, one round; besides, the window's cards
// and runners must be the day's a plain count gives.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The object model before the window layer (Qt's "slots").
#include "tfcore/KOdds.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfbets/settle.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/raceday/today.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/people.h"
#include "tflogic/ticket.h"
#include "tflogic/weight.h"
#include "tfvote/COddsRefDlg.h"
#include "tfwager.h"
#include "ui/app.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "race_day_files.h"
#include "desk_bench.h"
#include "world_cache.h"
#include "thread_clock.h"

namespace fs = std::filesystem;

using Clock = tfbench::ThreadClock;

namespace {

long long g_sink = 0;  // what the calls answered, so nothing is left out

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr std::size_t kRunnerSize = 835;

struct Counts {
    int races = 0, cards = 0, runners = 0, tickets = 0;
    bool operator==(const Counts&) const = default;
};

// Where the plain loop's time goes.
struct CallSteps {
    Clock::duration menu{}, cards{}, tickets{}, checks{}, rankings{}, refunds{}, odds{};
};

// The window's calls in a plain loop.
Counts plain_calls(ZOrivuDI& db, int year, int date, CallSteps* steps) {
    Counts c;
    auto t0 = Clock::now();
    std::vector<WagerBetRace> races(tfdesk::today_capacity);
    int n = TFWAGER_GetBetRaces(0, year, "", "", "", "", races.data(), tfdesk::today_capacity);
    if (n < 1) return c;
    n = std::min(n, tfdesk::today_capacity);
    std::span<WagerBetRace> list(races.data(), static_cast<std::size_t>(n));
    tfbets::complete_bet_races(list, year);  // get_denmacode per meeting
    c.races = n;
    auto t1 = Clock::now();
    std::vector<void*> cards(list.size(), nullptr), runners(list.size(), nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const WagerBetRace& r = list[i];
        if (r.date <= 0) continue;
        const std::string code(r.racecode, 12);
        void* got = get_denma2code(code.c_str());
        if (got && get_rec_size(got) == 1) {
            cards[i] = got;
            ++c.cards;
            runners[i] = get_denmah2code(code.c_str(), "");
        } else {
            release_data(got);
        }
    }
    auto t2 = Clock::now();
    char text[16];
    std::snprintf(text, sizeof text, "%d", date);
    std::vector<_tagBUYTICKETREC> tickets;
    if (void* got = get_buy_ticket2date(text)) {
        const auto* recs = static_cast<const _tagBUYTICKETREC*>(got);
        tickets.assign(recs, recs + get_rec_size(got));
        release_data(got);
    }
    c.tickets = static_cast<int>(tickets.size());
    auto t3 = Clock::now();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!cards[i] || !runners[i]) continue;
        const char* rec = static_cast<const char*>(cards[i]);
        const std::string code(rec, 12), kai(rec + 16, 2), nichi(rec + 18, 2);
        void* weights = get_patweight2code(code.c_str(), kai.c_str(), nichi.c_str());
        const int m = get_rec_size(runners[i]);
        for (int j = 0; j < m; ++j, ++c.runners) {
            const char* runner = static_cast<const char*>(runners[i]) + kRunnerSize * static_cast<std::size_t>(j);
            for (int k = 1; k <= 4; ++k) g_sink += is_checkdh(k, rec, runner, weights);
        }
        release_data(weights);
    }
    auto t4 = Clock::now();
    for (int kind = 0; kind < 2; ++kind) {
        void* block = kind == 0 ? conv_jockeycmd("NK=&T=1&WNH=1+") : conv_stablecmd("NK=&T=1&WNH=1+");
        void* recs = block ? (kind == 0 ? get_jockey2cmd_sp(block) : get_stable2cmd_sp(block)) : nullptr;
        g_sink += recs ? get_rec_size(recs) : 0;
        release_data(recs);
        release_data(block);
    }
    auto t5 = Clock::now();
    for (const WagerBetRace& r : list) {
        const tfbets::RefundRecord rf(TFWAGER_GetRefundData(&r));
        g_sink += rf.present() ? rf.placed(1, 0) : 0;
    }
    auto t6 = Clock::now();
    for (const _tagBUYTICKETREC& t : tickets) {
        const tfbets::TicketFields tf = tfbets::ticket_fields(t);
        const std::string code(t.RACECD, 12);
        char kai[4] = "00", nichi[4] = "00";
        for (const WagerBetRace& r : list)
            if (std::strncmp(r.racecode, code.c_str(), 12) == 0) {
                std::snprintf(kai, sizeof kai, "%02d", r.kai);
                std::snprintf(nichi, sizeof nichi, "%02d", r.nichi);
                break;
            }
        KOdds odds(&db, code.c_str(), kai, nichi);
        tfvote::KOddsSource source(odds);
        int upper = 0;
        g_sink += source.odds(std::clamp(tf.kind, 0, 7), std::max(tf.horses[0], 0), std::max(tf.horses[1], 0),
                              std::max(tf.horses[2], 0), upper);
    }
    auto t7 = Clock::now();
    for (void* p : cards) release_data(p);
    for (void* p : runners) release_data(p);
    if (steps) {
        steps->menu += t1 - t0, steps->cards += t2 - t1, steps->tickets += t3 - t2, steps->checks += t4 - t3;
        steps->rankings += t5 - t4, steps->refunds += t6 - t5, steps->odds += t7 - t6;
    }
    return c;
}

// Where the window's time goes.
struct WindowSteps {
    Clock::duration open{};
    std::array<Clock::duration, tfdesk::CTodayView::tab_count> tabs{};
    Clock::duration close{};
};

// Ctrl+O, every tab once, the window closed.
Counts window(tfdesk::CMainFrame& frame, WindowSteps* steps) {
    Counts c;
    ui::Application& app = *ui::Application::instance();
    auto t0 = Clock::now();
    frame.run_command(tfdesk::ID_TODAY);
    app.process_events();
    auto* f = dynamic_cast<tfdesk::CTodayFrame*>(frame.child_of(tfdesk::today_kind, tfdesk::today_key));
    if (!f || !f->view()) {
        std::fprintf(stderr, "the race-day window did not open\n");
        std::exit(1);
    }
    if (steps) steps->open += Clock::now() - t0;
    tfdesk::CTodayView& v = *f->view();
    for (int t = 0; t < tfdesk::CTodayView::tab_count; ++t) {
        auto s0 = Clock::now();
        v.show_tab(t);
        app.process_events();
        if (steps) steps->tabs[static_cast<std::size_t>(t)] += Clock::now() - s0;
    }
    c.races = f->race_count();
    for (int i = 0; i < f->race_count(); ++i) {
        if (!f->card(i)) continue;
        ++c.cards;
        int n = 0;
        f->runners(i, n);
        c.runners += n;
    }
    c.tickets = static_cast<int>(f->tickets().size());
    g_sink += f->check_hits();
    auto t1 = Clock::now();
    ui::Handle h = f->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    app.process_events();
    if (steps) steps->close += Clock::now() - t1;
    if (ui::Window::from_handle(h)) {
        std::fprintf(stderr, "the race-day window did not close\n");
        std::exit(1);
    }
    return c;
}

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
    if (!tfbench::smoke()) fs::create_directories(cache);
    const fs::path world = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, 10);
    const fs::path day = tfbench::smoke() ? tfbench::smoke_service_day(world) : tfbench::service_day(cache, 10);
    const int date = tfbench::service_day_date(day);
    if (date <= 0) {
        std::fprintf(stderr, "the world has no race day\n");
        return 1;
    }

    // A program folder, a data folder (its user folder takes the tickets)
    // beside the world's databases, the client's cache, configuration and
    // runtime folders of the bench's own.
    const fs::path root = tfbench::bench_root("raceday-bench");
    if (root.empty()) return 1;
    for (const char* d : {"data", "patdata"}) fs::create_directories(root / d);
    fs::create_directory_symlink(world / "dbf", root / "dbf");
    for (const auto& e : fs::directory_iterator(day))
        if (e.path().filename() != "day.txt" && e.path().filename() != "done")
            fs::copy_file(e.path(), root / "patdata" / e.path().filename());
    tfbench::use_desk_folders(root, root);
    {
        // The account: its secrets stay references to keyring entries, which
        // a load from the client's cache never reads.
        win::RegKey a;
        a.create("Software\\turfora\\Q19a\\VORUV\\option");
        a.set_string("INETID1", "QXWZ3141");
        a.set_string("PATUSER1", "40718253");
        a.set_string("PATPASS1", "keyring:PATPASS1-0123456789abcdef");
        a.set_string("PARS1", "keyring:PARS1-0123456789abcdef");
    }
    // After the day's last race: every race closed, its results in.
    win::FixedClock clock(date / 10000, date / 100 % 100, date % 100, 17, 0, 0);
    ui::Application app(argc, argv);
    tfdesk::DeskProgram program;
    if (!tfbench::start_desk(app, program)) return 1;
    tfdesk::CMainFrame& frame = *program.frame();

    // Eight tickets on each race of the day: every kind once.
    std::vector<WagerBetRace> races(tfdesk::today_capacity);
    const int n = TFWAGER_GetBetRaces(0, date / 10000, "", "", "", "", races.data(), tfdesk::today_capacity);
    tfbets::complete_bet_races(std::span<WagerBetRace>(races.data(), static_cast<std::size_t>(std::max(n, 0))),
                               date / 10000);
    int listed = 0;
    for (int i = 0; i < n; ++i) {
        const WagerBetRace& r = races[static_cast<std::size_t>(i)];
        if (r.date != date) continue;
        ++listed;
        for (int kind = 0; kind < 8; ++kind) {
            const int a = kind == 2 ? 1 : 1 + i % 3, b = kind == 2 ? 2 : 4 + i % 3, c = kind >= 6 ? 7 + i % 2 : 0;
            char line[40];
            std::snprintf(line, sizeof line, "%d%.12s%d%02d%02d%02d%04d", date, r.racecode, kind, a, kind >= 2 ? b : 0,
                          c, 1 + (i + kind) % 5);
            _tagBUYTICKETREC rec{};
            std::memcpy(rec.NEGAHI, line, 31);
            add_buy_ticket(&rec);
        }
    }
    wf_buy_ticket();
    if (listed == 0) {
        std::fprintf(stderr, "the cached menu lists no race of %d\n", date);
        return 1;
    }
    // The first runner's horse of every third race watched, so the check tab
    // has rows.
    for (int i = 0; i < n; i += 3) {
        const WagerBetRace& r = races[static_cast<std::size_t>(i)];
        if (r.date != date) continue;
        void* runners = get_denmah2code(std::string(r.racecode, 12).c_str(), "");
        if (runners && get_rec_size(runners) > 0)
            set_checkhj(std::string(static_cast<const char*>(runners) + 25, 7).c_str(), 1);
        release_data(runners);
    }

    // One round each way first: both sides start with warm caches.
    Counts w = window(frame, nullptr);
    Counts p = plain_calls(program.m_db, date / 10000, date, nullptr);
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        w = window(frame, nullptr);
        auto t1 = Clock::now();
        p = plain_calls(program.m_db, date / 10000, date, nullptr);
        auto t2 = Clock::now();
        with = std::min(with, t1 - t0);
        without = std::min(without, t2 - t1);
    }
    const double a = ms(with), b = ms(without);
    std::printf("race day %d: %d races, %d cards, %d runners, %d tickets, best of %d rounds (sink %lld)\n", date,
                w.races, w.cards, w.runners, w.tickets, rounds, g_sink);
    std::printf("  race-day window, every tab (CTodayFrame, CTodayView)  %9.2f ms\n", a);
    std::printf("  its calls in a plain loop                             %9.2f ms\n", b);
    std::printf("  ratio (window / calls): %.2f (target 3 at most)\n", a / b);

    // One more round of each side by step (not in a smoke run).
    if (!tfbench::smoke()) {
        WindowSteps ws;
        window(frame, &ws);
        static const char* const tab_names[] = {"races",   "checks",        "placed",  "jockeys", "stables",
                                                "jockey ranking", "stable ranking", "tickets", "refunds"};
        std::printf("window by step, ms:\n  open %8.2f\n", ms(ws.open));
        for (std::size_t t = 0; t < ws.tabs.size(); ++t)
            std::printf("  tab %zu %8.2f  %s\n", t, ms(ws.tabs[t]), tab_names[t]);
        std::printf("  close %7.2f\n", ms(ws.close));
        CallSteps cs;
        plain_calls(program.m_db, date / 10000, date, &cs);
        std::printf("calls by step, ms:\n  menu and meetings %8.2f\n  cards and runners %8.2f\n  tickets %8.2f\n"
                    "  watch checks %8.2f\n  rankings %8.2f\n  refunds %8.2f\n  odds per ticket %8.2f\n",
                    ms(cs.menu), ms(cs.cards), ms(cs.tickets), ms(cs.checks), ms(cs.rankings), ms(cs.refunds),
                    ms(cs.odds));
    }

    const int failed = !(w == p) || w.tickets != 8 * listed;
    if (tfbench::smoke()) {
        tfbench::smoke_check(!failed, "the sides differ: races %d/%d cards %d/%d runners %d/%d tickets %d/%d of %d",
                             w.races, p.races, w.cards, p.cards, w.runners, p.runners, w.tickets, p.tickets,
                             8 * listed);
        const std::string d = std::to_string(date);
        const long long cards = tfbench::count_of(world, "select count(*) from ZQDEN1 where substr(RACECD,3,8)=?1", d);
        const long long runners =
            tfbench::count_of(world, "select count(*) from ZQDEN2 where substr(RACECD,3,8)=?1", d);
        tfbench::smoke_check(w.cards > 0 && w.cards == cards && w.runners == runners,
                             "the window holds %d cards and %d runners of %d, a count gives %lld and %lld", w.cards,
                             w.runners, date, cards, runners);
    }
    if (failed)
        std::fprintf(stderr, "the sides differ: races %d/%d cards %d/%d runners %d/%d tickets %d/%d\n", w.races,
                     p.races, w.cards, p.cards, w.runners, p.runners, w.tickets, p.tickets);
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return tfbench::smoke_end(failed);
}
