// The totals windows against the object-model calls they stand on, on the
// ten-season world, each side timed alone in the same run (best of the
// rounds):
//  1. the result totals window over a runner search spanning all ten
//     seasons, just under 10000 runs: opening it (its career grid) and each
//     of its 21 category tabs filled with every cell asked once; against
//     KResultTotal alone (setcondition, race of every run, exec and
//     getresult of every row of the 21 categories);
//  2. the race-card totals window of 30 cards, its four tabs each with one
//     condition change; against set_codes, search_shdrec, calctotal* and
//     Kaisyu::calc of the same tabs;
//  3. the race totals window over a race search near 4000 races; against
//     KRaceTotalEx::exec and the race rows it lists.
//
//   desk_totals_bench [--cache FOLDER] [--rounds N]
//
// Prints the time of each side and the three ratios (window / calls; the
// target is 2 at most). --smoke --world FOLDER: a copy of a sample world,
// 120 runs, two cards and the world's races, one round; each window must
// open and close, the result totals list each horse of the runs once, the
// card totals change each tab's condition, and the race totals count the
// races a plain count gives.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KRaceTotalEx.h"
#include "tfcore/KResultTotal.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchRaceHorse.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/app.h"
#include "tfdesk/totals/denma_total.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/join.h"
#include "tflogic/race.h"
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

long long g_sink = 0;
int g_opened = 0;  // windows opened and closed

std::vector<std::vector<std::string>> sql(const fs::path& db, const std::string& q) {
    std::vector<std::vector<std::string>> out;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s, q.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(std::move(row));
        }
    sqlite3_finalize(st);
    sqlite3_close(s);
    return out;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The runs of every step-th race of the world, cut to n: a runner search
// that spans every season.
void* spanning_runs(const fs::path& db, int n, int& step_out) {
    auto all = sql(db, "select RACECD from ZQSEI1 order by RACECD");
    // About twelve runs a race: enough races for n runs, spread evenly.
    int step = std::max<int>(1, static_cast<int>(all.size()) * 12 / (n + n / 5));
    step_out = step;
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(step)) codes.push_back(all[i][0]);
    void* list = alloc_data(12, static_cast<int>(codes.size()));
    for (std::size_t i = 0; i < codes.size(); ++i) std::memcpy(static_cast<char*>(list) + i * 12, codes[i].data(), 12);
    void* joins = get_race2dt(list);
    release_data(list);
    auto* runs = static_cast<unsigned char*>(get_otherdata(joins, 5));
    release_data(joins);
    if (!runs || get_rec_size(runs) < n) {
        release_data(runs);
        return nullptr;
    }
    void* mine = alloc_data(659, n);
    std::memcpy(mine, runs, static_cast<std::size_t>(n) * 659);
    release_data(runs);
    return mine;
}

void* copy_runs(const void* runs) {
    int n = get_rec_size(runs);
    void* c = alloc_data(659, n);
    std::memcpy(c, runs, static_cast<std::size_t>(n) * 659);
    return c;
}

// --- 1. result totals ---------------------------------------------------------------

void result_calls(ZOrivuDI& db, const void* runs) {
    KSearchRaceHorse search(&db);
    search.setzoldata(static_cast<_tagRACERHREC*>(copy_runs(runs)));
    KResultTotal t(&db);
    t.setfilter(0, 0, -1, 0, 0, 511, 7);
    t.setcondition(&search);
    KRaceHorse h(&db);
    for (int i = 0; i < t.getracecount(); ++i) {
        t.race(i, h);
        g_sink += h.umaban;
    }
    for (int k = 0; k < t.getcategorycount(); ++k) {
        t.setfilter(0, 0, -1, 0, 0, 511, 7);
        t.exec(k);
        for (int i = 0; i < t.getresultcount(); ++i) g_sink += t.getresult(i)->total;
    }
}

void result_window(tfdesk::CMainFrame& frame, ZOrivuDI& db, const void* runs) {
    auto search = std::make_unique<KSearchRaceHorse>(&db);
    search->setzoldata(static_cast<_tagRACERHREC*>(copy_runs(runs)));
    auto find = std::make_unique<tfdesk::CFindFrame>();
    find->m_kind = 18;
    find->m_title = "戦歴検索結果";
    find->hit_count = search->get_list_cnt();
    find->career_result = std::move(search);
    if (!find->create_child(frame, frame.child_style(), frame.default_child_rect())) std::exit(1);
    tfdesk::CFindFrame* f = find.release();
    frame.mdi_activate(f);
    frame.run_command(tfdesk::ID_RESULT_TOTAL);
    tfdesk::CResultTotalFrame* t = nullptr;
    for (tfdesk::CZqFrame* c : frame.zq_children())
        if (auto* r = dynamic_cast<tfdesk::CResultTotalFrame*>(c)) t = r;
    if (!t || !t->view()) {
        std::fprintf(stderr, "the result totals did not open\n");
        std::exit(1);
    }
    tfdesk::CResultTotalView* v = t->view();
    if (tfbench::smoke()) {
        // The horses of the runs, by their codes in the run records; a run
        // that did not start (result note 34 or 35) is counted nowhere.
        std::vector<std::string> horses;
        for (int i = 0; i < get_rec_size(runs); ++i) {
            const auto* run = reinterpret_cast<const _tagRACERHREC*>(get_recat(const_cast<void*>(runs), i));
            const std::string note(run->CYAKFUK, 2);
            if (note != "34" && note != "35") horses.emplace_back(run->UMACD, 7);
        }
        std::sort(horses.begin(), horses.end());
        horses.erase(std::unique(horses.begin(), horses.end()), horses.end());
        KResultTotal& totals = *t->totals();
        tfbench::smoke_check(totals.getracecount() == get_rec_size(runs), "the result totals hold %d runs of %d",
                             totals.getracecount(), get_rec_size(runs));
        v->select_tab(1);
        tfbench::smoke_check(totals.getresultcount() == static_cast<int>(horses.size()),
                             "the result totals' first category has %d rows, the runs %zu horses",
                             totals.getresultcount(), horses.size());
    }
    for (int k = 1; k <= t->totals()->getcategorycount(); ++k) {
        v->select_tab(k);
        CTfmatrix* g = v->category_grid();
        // Every cell asked once, as a paint of the whole grid would.
        for (int r = 0; r < g->GetRowCount(); ++r)
            for (int c = 0; c < g->GetColCount(); ++c) g_sink += static_cast<long long>(g->GetViewCaption(r, c).size());
    }
    for (ui::Handle h : {t->handle(), f->handle()}) ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    ++g_opened;
}

// --- 2. race-card totals -------------------------------------------------------------

void card_calls(ZOrivuDI& db, const std::string& code) {
    KDenma card(&db, code, true);
    card.set_codes();
    const int n = card.gethorsecount();
    const int sel[tfdesk::dt_lists] = {};
    for (int tab = 0; tab < tfdesk::dt_tabs; ++tab) {
        if (tab == 0) card.search_shdrec(0, 0, 0);
        else card.search_shdrec(tab, 1, 1);
        // The fill and one condition change.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < n; ++i) {
                switch (tab) {
                    case 0: card.calctotalhorse(i); break;
                    case 1: card.calctotalsire(i); break;
                    case 2: card.calctotaljockey(i); break;
                    default: card.calctotalstable(i); break;
                }
                g_sink += tfdesk::denma_kaisyu(card, tfdesk::denma_slot(tab, pass, sel)).calc(1, 18);
            }
    }
}

void card_window(tfdesk::CMainFrame& frame, const std::string& code) {
    frame.send(WM_OPEN_DENMATOTAL, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* t = dynamic_cast<tfdesk::CDenmaTotalFrame*>(frame.child_of(23, code));
    if (!t || !t->view()) {
        std::fprintf(stderr, "the card totals %s did not open\n", code.c_str());
        std::exit(1);
    }
    frame.mdi_activate(t);
    for (int tab = 0; tab < tfdesk::dt_tabs; ++tab) {
        t->view()->select_tab(tab);
        // 距離 in place of 全 (or back).
        const int asked = t->c.condKind[tab] == 1 ? 0 : 1;
        frame.run_command(tfdesk::ID_DT_KIND_FIRST + asked);
        if (tfbench::smoke())
            tfbench::smoke_check(t->c.condKind[tab] == asked, "card totals %s, tab %d: condition %d, %d asked",
                                 code.c_str(), tab, t->c.condKind[tab], asked);
    }
    g_sink += t->view()->searches();
    ui::send_message(t->handle(), ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    ++g_opened;
}

// --- 3. race totals ------------------------------------------------------------------

std::unique_ptr<KSearchDetailRace> race_search(ZOrivuDI& db, int from, int to) {
    auto s = std::make_unique<KSearchDetailRace>(&db);
    tagKDetailRaceInfo info{};
    info.dates.datefrom = from;
    info.dates.dateto = to;
    if (s->setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0) < 0 || s->search() < 0) return nullptr;
    return s;
}

int g_race_rows = 0;  // the race rows the last race_calls listed

void race_calls(ZOrivuDI& db, int from, int to) {
    auto s = race_search(db, from, to);
    KRaceTotalEx t(&db);
    t.exec(s->getorgdata(1), s->getparam());
    _tagRACERMREC* races = t.getdata();
    g_race_rows = get_rec_size(races);
    for (int i = 0; i < get_rec_size(races); ++i) {
        KRaceList r(&db, races + i, true);
        g_sink += static_cast<long long>(r.getlongracename().size() + r.getlongraceclass().size()) + r.getdate();
    }
    t.release();
}

void race_window(tfdesk::CMainFrame& frame, ZOrivuDI& db, int from, int to) {
    auto s = race_search(db, from, to);
    auto find = std::make_unique<tfdesk::CFindFrame>();
    find->m_kind = 17;
    find->m_title = "成績検索結果";
    find->condition_kind = 4;
    find->hit_count = s->getracecount();
    find->race_result = std::move(s);
    if (!find->create_child(frame, frame.child_style(), frame.default_child_rect())) std::exit(1);
    tfdesk::CFindFrame* f = find.release();
    frame.mdi_activate(f);
    frame.run_command(tfdesk::ID_RACE_TOTAL);
    tfdesk::CRaceTotalFrame* t = nullptr;
    for (tfdesk::CZqFrame* c : frame.zq_children())
        if (auto* r = dynamic_cast<tfdesk::CRaceTotalFrame*>(c)) t = r;
    if (!t) {
        std::fprintf(stderr, "the race totals did not open\n");
        std::exit(1);
    }
    g_sink += t->view()->grid(0)->GetRowCount();
    for (ui::Handle h : {t->handle(), f->handle()}) ui::send_message(h, ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    ++g_opened;
}

template <class A, class B>
void measure(const char* what, int rounds, A window, B calls, const char* unit, double per) {
    window();
    calls();
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        window();
        auto t1 = Clock::now();
        calls();
        auto t2 = Clock::now();
        with = std::min(with, t1 - t0);
        without = std::min(without, t2 - t1);
    }
    double a = ms(with) / per, b = ms(without) / per;
    std::printf("%s\n  window: %.2f ms %s\n  calls:  %.2f ms %s\n  ratio: %.2f (target 2 at most)\n", what, a, unit, b,
                unit, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    tfbench::DeskOptions options;
    for (int i = 1; i < argc; ++i) options.take(argc, argv, i);
    if (tfbench::smoke()) options.rounds = 1;
    const int rounds = options.rounds;
    const fs::path world = tfbench::desk_world(options.cache);
    const fs::path db = world / "dbf" / "zq3db.mdb";

    tfbench::DeskRun run(argc, argv, "desk-totals-bench", world);
    if (!run.started()) return 1;
    tfdesk::DeskProgram& program = run.program;
    tfdesk::CMainFrame& frame = *program.frame();
    ZOrivuDI& zdb = program.m_db;

    // 1. Just under 10000 runs from every season.
    int step = 1;
    const int wanted_runs = tfbench::smoke() ? 120 : tfdesk::result_total_limit - 1;
    void* runs = spanning_runs(db, wanted_runs, step);
    if (!runs) {
        std::fprintf(stderr, "the world has too few runs\n");
        return 1;
    }
    std::printf("result totals: the first %d runs of every %d-th race of the ten seasons\n", wanted_runs, step);
    measure(
        "result totals window (open, 21 tabs, every cell once)", rounds,
        [&] { result_window(frame, zdb, runs); }, [&] { result_calls(zdb, runs); }, "per window", 1.0);
    release_data(runs);

    // 2. 30 race cards of full fields spread over the seasons.
    auto cards = sql(db, "select RACECD from ZQDEN1 where TOSU >= 14 order by RACECD");
    std::vector<std::string> codes;
    const std::size_t want_cards = tfbench::smoke() ? 2 : 30;
    std::size_t cstep = std::max<std::size_t>(1, cards.size() / want_cards);
    for (std::size_t i = 0; i < cards.size() && codes.size() < want_cards; i += cstep) codes.push_back(cards[i][0]);
    std::printf("race-card totals: %zu cards\n", codes.size());
    measure(
        "race-card totals window (four tabs, one condition change each)", rounds,
        [&] {
            for (const std::string& c : codes) card_window(frame, c);
        },
        [&] {
            for (const std::string& c : codes) card_calls(zdb, c);
        },
        "per card", static_cast<double>(codes.size()));

    // 3. The first days of the world up to just under 4000 races.
    auto days = sql(db, "select substr(RACECD,3,8) d, count(*) from ZQSEI1 group by d order by d");
    int total = 0, from = std::atoi(days.front()[0].c_str()), to = from;
    for (auto& d : days) {
        int n = std::atoi(d[1].c_str());
        if (total + n > tfdesk::race_total_limit) break;
        total += n;
        to = std::atoi(d[0].c_str());
    }
    std::printf("race totals: %d races from %d to %d\n", total, from, to);
    measure(
        "race totals window", rounds, [&] { race_window(frame, zdb, from, to); }, [&] { race_calls(zdb, from, to); },
        "per window", 1.0);
    std::printf("(sink %lld)\n", g_sink);
    if (tfbench::smoke()) {
        tfbench::smoke_check(!codes.empty(), "the world has no card of 14 runners or more");
        tfbench::smoke_check(g_race_rows > 0 && g_race_rows == total, "the race totals list %d races, a count gives %d",
                             g_race_rows, total);
        // Each window once more to warm, then once a round; the card totals
        // once a card.
        const int windows = (rounds + 1) * (2 + static_cast<int>(codes.size()));
        tfbench::smoke_check(g_opened == windows, "%d windows opened and closed of %d", g_opened, windows);
    }
    return tfbench::smoke_end(0);
}
