// The race-card window against the calls it makes: 30 cards of 18 runners
// (graded races of the ten-season world) opened through the main frame's
// router with every tab selected, then closed; against the same cards'
// object-model and query-library calls without any window (the card, its
// odds and each runner's win odds, the day's race list, the betting cache's
// race, each runner's watch values, past runs and horse record); and
// against its plain-Qt twin: the same calls, then the same tabs, cells and
// texts in stock Qt widgets (qt_twin.h), built, shown, every tab selected
// and painted, closed; the texts read from each card once outside the
// clock. Each tab of the window is
// painted once when selected, as the twin's are. The world is made (or
// reused from the cache folder) outside the clock:
//
//   desk_card_bench [--cache FOLDER] [--rounds N] [--phases]
//
// Prints the time per card of the three (the best of the rounds) and the
// ratios windows / calls (target 3 at most) and windows / twin (target 1.5
// at most). Each later tab's window adds its calls to the second half.
// --phases adds one more round of each side timed by step (outside the
// figures). --smoke --world FOLDER: the graded card of the fullest field of
// a copy of a sample world, one round; the card must open and close, and
// show every runner the database puts on it.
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
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/requests.h"
#include "tflogic/aix.h"
#include "tflogic/checklist.h"
#include "tflogic/code_table.h"
#include "tflogic/horse_search.h"
#include "tflogic/join.h"
#include "tflogic/master.h"
#include "tflogic/race.h"
#include "tflogic/race_search.h"
#include "tflogic/uma.h"
#include "tflogic/userfile.h"
#include "tflogic/yfilter.h"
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

// Graded races of 18 runners, spread over the world's seasons.
std::vector<std::string> graded_cards(const fs::path& db, std::size_t want) {
    std::vector<std::string> all;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "select RACECD from ZQDEN1 where GRADE in ('0','1','2') and TOSU=18 order by RACECD", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(s);
    std::vector<std::string> out;
    if (tfbench::smoke()) {
        // The smoke run's small world: graded cards of the fullest fields.
        sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(s, "select RACECD from ZQDEN1 where GRADE in ('0','1','2') order by TOSU desc, RACECD",
                           -1, &st, nullptr);
        while (out.size() < want && sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(s);
        return out;
    }
    std::size_t step = std::max<std::size_t>(1, all.size() / want);
    for (std::size_t i = 0; i < all.size() && out.size() < want; i += step) out.push_back(all[i]);
    return out;
}

long long g_sink = 0;  // what the calls answered, so nothing is left out
int g_opened = 0;      // cards opened and closed

// Where the calls' time goes (--phases).
struct CallPhases {
    Clock::duration card{}, odds{}, days{}, bet{}, runners{}, subjects{};
};
CallPhases* g_call_phases = nullptr;

constexpr std::size_t kRunSize = 659;

const char* run_at(void* runs, int i) { return static_cast<const char*>(runs) + kRunSize * static_cast<std::size_t>(i); }

int two_digits(const char* p) {
    auto d = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    return d(p[0]) * 10 + d(p[1]);
}

// A past run as the past-run and past-result tabs read it: its own object.
void read_run(ZOrivuDI& db, void* runs, int i) {
    KRaceHorse h(&db, reinterpret_cast<_tagRACERHREC*>(const_cast<char*>(run_at(runs, i))));
    g_sink += h.time + h.chakujun + static_cast<long long>(h.racename.size());
}

// The subject tabs' own calls: pedigree texts, dark-horse flags, user
// indexes, past runs as objects (five tabs), meeting places, comments and
// memos, and the past results of the same special race.
void subject_calls(ZOrivuDI& db, KDenma& card) {
    const int n = card.gethorsecount();
    unsigned char flags[KDenma::kMaxRunners + 1] = {};
    if (card.mode != 0) check_dhcd_spdenma2code(card.racecode.c_str(), flags);
    else check_dhcd_denma2code(card.racecode.c_str(), flags);
    g_sink += flags[0];
    if (void* names = get_aixnames()) {
        const char* p = static_cast<const char*>(names);
        for (int k = 0; k < get_rec_size(names); ++k, p += aixname_size) {
            std::string number(p, strnlen(p, 4));
            void* data = get_aixdata(number.c_str(), card.racecode.c_str(), nullptr);
            g_sink += data ? get_rec_size(data) : 0;
            release_data(data);
        }
        release_data(names);
    }
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = card.horse(i);
        if (!h) continue;
        g_sink += static_cast<long long>(h->get_dim().size() + h->get_dimsire().size() + h->get_dimdim().size());
        void* runs = nullptr;
        int count = card.zen5(i, &runs);
        for (int k = 0; runs && k < count && k < 5; ++k) {
            read_run(db, runs, k);
            char place[64] = "";
            g_sink += get_ncode2val(5, two_digits(run_at(runs, k) + 1), place, 50);
        }
        g_sink += static_cast<long long>(card.get_danwa(i).size());
        if (runs && count > 0) {
            KRaceHorse last(&db, static_cast<_tagRACERHREC*>(runs));
            g_sink += static_cast<long long>(last.get_rcomment().size() + last.get_rmemo().size());
        }
        for (auto [code, kind] : {std::pair{h->code, '0'}, {h->jockeycode, '2'}, {h->stablecode, '3'}}) {
            void* m = get_memo2code(code.c_str(), kind);
            g_sink += m ? get_rec_size(m) : 0;
            release_data(m);
        }
        if (void* s = get_sirecode_uma2code(h->code.c_str())) {
            if (get_rec_size(s) >= 1) {
                void* m = get_memo2code(std::string(static_cast<const char*>(s) + 97, 7).c_str(), '1');
                g_sink += m ? get_rec_size(m) : 0;
                release_data(m);
            }
            release_data(s);
        }
    }
    // The 過去成績 tab: cards of a G1, G2 or G3 (grade '0' to '2').
    if (card.mode != 0 || (card.grade != '0' && card.grade != '1' && card.grade != '2')) return;
    void* list = get_racename_list(card.racename2.c_str(), card.grade);
    const int races = list ? get_rec_size(list) : 0;
    const std::string today = card.racecode.substr(2, 8);
    for (int r = races - 1; r >= 0; --r) {
        std::string code(static_cast<const char*>(list) + 12 * static_cast<std::size_t>(r), 12);
        if (code.substr(2, 8) >= today) continue;
        void* result = get_race2code_2(code.c_str(), 1);
        for (int i = 0; result && i < get_rec_size(result); ++i) {
            int place = two_digits(run_at(result, i) + 385);
            if (place < 1 || place > 3) continue;
            read_run(db, result, i);
            void* runs =
                get_uma_race2code(std::string(reinterpret_cast<const _tagRACERHREC*>(run_at(result, i))->UMACD, 7).c_str());
            int m = runs ? get_rec_size(runs) : 0;
            int last = -1;
            for (int j = 0; j < m; ++j)
                if (std::string(run_at(runs, j) + 3, 8) < code.substr(2, 8)) last = j;
            for (int j = last; j >= 0 && j > last - 3; --j) read_run(db, runs, j);
            release_data(runs);
        }
        release_data(result);
    }
    release_data(list);
}

// The calls the windows make for one card, without windows.
void calls(ZOrivuDI& db, const std::string& code) {
    auto t0 = Clock::now();
    KDenma card(&db, code, true);
    int n = card.gethorsecount();
    auto t1 = Clock::now();
    if (KOdds* odds = card.odds()) {
        for (int i = 0; i < n; ++i) {
            int v = INT_MAX;
            std::string text;
            odds->tansho(card.horse(i)->umaban, v);
            odds->tansho(card.horse(i)->umaban, text);
            g_sink += v + static_cast<long long>(text.size());
        }
    }
    auto t2 = Clock::now();
    void* days = get_racedatelist(card.datenum.c_str(), 1);
    g_sink += get_rec_size(days);
    release_data(days);
    auto t3 = Clock::now();
    g_sink += tfdesk::cached_bet_race(card.racecode, card.kai, card.nichi) ? 1 : 0;
    auto t4 = Clock::now();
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
    if (CallPhases* p = g_call_phases) {
        p->card += t1 - t0;
        p->odds += t2 - t1;
        p->days += t3 - t2;
        p->bet += t4 - t3;
        p->runners += Clock::now() - t4;
    }
    auto t5 = Clock::now();
    subject_calls(db, card);
    if (CallPhases* p = g_call_phases) p->subjects += Clock::now() - t5;
}

// Where the window side's time goes (--phases): the open, each tab's
// selection by its index, the close.
struct Phases {
    Clock::duration open{}, close{};
    std::vector<Clock::duration> tabs;
    std::vector<std::string> names;
};
Phases* g_phases = nullptr;

// The card through the router, every tab selected, then closed.
void windows(tfdesk::CMainFrame& frame, const std::string& code) {
    auto t0 = Clock::now();
    frame.send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* f = dynamic_cast<tfdesk::CDenmaFrame*>(frame.child_of(5, code));
    if (!f) {
        std::fprintf(stderr, "the card %s did not open\n", code.c_str());
        std::exit(1);
    }
    tfdesk::CDenmaView* v = f->view();
    auto t1 = Clock::now();
    if (g_phases) {
        g_phases->open += t1 - t0;
        g_phases->tabs.resize(std::max<std::size_t>(g_phases->tabs.size(), static_cast<std::size_t>(v->tab_count())));
        g_phases->names.resize(g_phases->tabs.size());
    }
    for (int i = 0; i < v->tab_count(); ++i) {
        auto s = Clock::now();
        v->select_tab(i);
        if (ui::Window* w = v->tab_window(i)) {
            w->invalidate();
            w->update();
        }
        if (g_phases) {
            g_phases->tabs[static_cast<std::size_t>(i)] += Clock::now() - s;
            g_phases->names[static_cast<std::size_t>(i)] = v->tab_row(i).text;
        }
    }
    g_sink += v->tab_count();
    auto t2 = Clock::now();
    ui::Handle h = f->handle();
    ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    if (g_phases) g_phases->close += Clock::now() - t2;
    if (ui::Window::from_handle(h)) {
        std::fprintf(stderr, "the card %s did not close\n", code.c_str());
        std::exit(1);
    }
    ++g_opened;
}

// The card's twin: each tab selected and read as it stands.
tfbench::TwinWindow twin(tfdesk::CMainFrame& frame, const std::string& code) {
    auto t = tfbench::twin_of_opened<tfdesk::CDenmaFrame>(frame, WM_OPEN_DENMA, 5, code,
                                                          [](tfdesk::CDenmaView& v, int i) { return v.tab_row(i).text; });
    if (!t) {
        std::fprintf(stderr, "the card %s did not open\n", code.c_str());
        std::exit(1);
    }
    return *t;
}

double ms_per_card(Clock::duration d, std::size_t cards) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(cards);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    tfbench::DeskOptions options{.rounds = 5};
    bool phases = false;
    for (int i = 1; i < argc; ++i) {
        if (options.take(argc, argv, i)) continue;
        if (std::strcmp(argv[i], "--phases") == 0) phases = true;
    }
    if (tfbench::smoke()) options.rounds = 1;
    const int rounds = options.rounds;
    const fs::path world = tfbench::desk_world(options.cache);
    std::vector<std::string> codes = graded_cards(world / "dbf" / "zq3db.mdb", tfbench::smoke() ? 1 : 30);
    if (codes.empty()) {
        std::fprintf(stderr, "the world has no graded race of 18 runners\n");
        return 1;
    }

    // A program folder, configuration and runtime folder of the bench's own.
    tfbench::DeskRun run(argc, argv, "desk-card-bench", world);
    if (!run.started()) return 1;
    tfdesk::DeskProgram& program = run.program;
    tfdesk::CMainFrame& frame = *program.frame();

    // The twins, read outside the clock.
    auto [twins, cells, labels] = tfbench::read_twins(codes, [&](const std::string& c) { return twin(frame, c); });
    if (tfbench::smoke())
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const auto names = tfbench::column_of(world / "dbf" / "zq3db.mdb",
                                                  "select KBAMEI from ZQDEN2 where RACECD=?1 order by UMABAN", codes[i]);
            tfbench::smoke_check(!names.empty() && twins[i].tabs.size() > 1, "card %s: %zu runners, %zu tabs",
                                 codes[i].c_str(), names.size(), twins[i].tabs.size());
            for (const std::string& n : names)
                tfbench::smoke_check(tfbench::holds(twins[i], n), "card %s does not show a runner of its field (%s)",
                                     codes[i].c_str(), win::cp932_to_utf8(n).c_str());
        }
    ui::Rect fr = frame.window_rect();
    tfbench::TwinStage stage(QSize(fr.right - fr.left, fr.bottom - fr.top));

    // One card each way first: every side starts with warm caches.
    windows(frame, codes[0]);
    calls(program.m_db, codes[0]);
    calls(program.m_db, codes[0]);
    g_sink += tfbench::show_twin(stage, twins[0]);
    const tfbench::ThreeSides best = tfbench::best_of_three(
        rounds, codes.size(), [&](std::size_t i) { windows(frame, codes[i]); },
        [&](std::size_t i) { calls(program.m_db, codes[i]); },
        [&](std::size_t i) { g_sink += tfbench::show_twin(stage, twins[i]); }, [](bool) {});
    double a = ms_per_card(best.windows, codes.size()), b = ms_per_card(best.calls, codes.size()),
           q = ms_per_card(best.twin, codes.size());
    std::printf("cards: %zu of 18 runners, best of %d rounds (sink %lld)\n", codes.size(), rounds, g_sink);
    std::printf("race-card window, every tab: %.2f ms per card\n", a);
    std::printf("its calls without windows:   %.2f ms per card\n", b);
    std::printf("its plain-Qt twin (the calls, then stock widgets): %.2f ms per card (%.1f cells, %.1f texts a card)\n", q,
                static_cast<double>(cells) / static_cast<double>(codes.size()),
                static_cast<double>(labels) / static_cast<double>(codes.size()));
    std::printf("ratio to the calls: %.2f (target 3 at most)\n", a / b);
    std::printf("ratio to the twin:  %.2f (target 1.5 at most)\n", a / q);
    if (phases) {
        // One more round of the windows, timed by step (outside the figures).
        Phases p;
        g_phases = &p;
        for (const std::string& c : codes) windows(frame, c);
        g_phases = nullptr;
        std::printf("window side by step, ms per card:\n  open   %7.2f\n", ms_per_card(p.open, codes.size()));
        for (std::size_t i = 0; i < p.tabs.size(); ++i)
            std::printf("  tab %2zu %7.2f  %s\n", i, ms_per_card(p.tabs[i], codes.size()),
                        win::cp932_to_utf8(p.names[i]).c_str());
        std::printf("  close  %7.2f\n", ms_per_card(p.close, codes.size()));
        CallPhases q;
        g_call_phases = &q;
        for (const std::string& c : codes) calls(program.m_db, c);
        g_call_phases = nullptr;
        std::printf("calls by step, ms per card:\n  card %7.2f\n  odds %7.2f\n  days %7.2f\n  bet race %7.2f\n"
                    "  runners %7.2f\n  subject tabs %7.2f\n",
                    ms_per_card(q.card, codes.size()), ms_per_card(q.odds, codes.size()),
                    ms_per_card(q.days, codes.size()), ms_per_card(q.bet, codes.size()),
                    ms_per_card(q.runners, codes.size()), ms_per_card(q.subjects, codes.size()));
    }
    if (tfbench::smoke())
        tfbench::smoke_check(g_opened == 1 + static_cast<int>(codes.size()) * rounds, "%d cards opened and closed of "
                             "%zu", g_opened, 1 + codes.size() * static_cast<std::size_t>(rounds));
    return tfbench::smoke_end(0);
}
