// The back-test as the user runs it against the back-test alone: the
// busiest racecourse-year of the ten-season world (as kaishu_bench picks it)
// listed in a race-search result window offscreen, 回収率計算 with a
// one-item theory (item 2) through CKaishuDlg (the progress dialog, its
// pump and repaint at every race, the result window opened and closed);
// against KKaishu::exec alone with the same theory, options, flags and
// codes. Rounds alternate the two sides. The world is made (or reused from
// the cache folder) outside the clock:
//
//   desk_kaishu_bench [--cache FOLDER] [--rounds N] [--bred-rounds N]
//                     [--bred-races N]
//
// Then the same for the sample user's bred theory 単勝最適化 (tfworld's
// breed_win_theory over the world's last day: many items, each race costs
// far more) over the first --bred-races N races of the racecourse-year
// (default 48), --bred-rounds N rounds (default 1, 0 leaves it out).
//
// Prints, per theory, the race count, both sides' best times and their
// ratio (window / alone; the target is 1.2 at most). Exits 1 when the
// totals differ. --smoke --world FOLDER: a copy of a sample world, one
// round of each theory, the bred one on 6 races; the window's totals must
// be the back-test's, over every race listed.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tfbase/records.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KTheories.h"
#include "tflogic/race_search.h"
#include "tfprefs/COptionProperty.h"
#include "tfworld/userdata.h"
// The window layer's headers after the object model (Qt's "slots").
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/backtest/kaishu_frame.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "desk_bench.h"
#include "world_cache.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> busiest_year_codes(const fs::path& db_file) {
    sqlite3* db = nullptr;
    std::vector<std::string> codes;
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return codes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select substr(RACECD,1,6) from ZQSEI1 group by 1 order by count(*) desc, 1 limit 1", -1,
                       &st, nullptr);
    std::string prefix = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "select RACECD from ZQSEI1 where RACECD between ? and ? order by RACECD", -1, &st, nullptr);
    const std::string lo = prefix + "000000", hi = prefix + "999999";
    sqlite3_bind_text(st, 1, lo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hi.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
}

// The first races of the world's last race day.
std::string last_day_codes(const fs::path& db_file, int n) {
    sqlite3* db = nullptr;
    std::string codes;
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return codes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select RACECD from ZQSEI1 where substr(RACECD,3,8)=(select max(substr(RACECD,3,8)) from ZQSEI1)"
                       " order by RACECD limit ?",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, n);
    while (sqlite3_step(st) == SQLITE_ROW) codes += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
}

// Clicks the theory dialog's OK once it shows.
void answer_dialog() {
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<tfdesk::CKaishuDlg*>(ui::Window::from_widget(w));
            if (!d || !w->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            d->list_box(tfdesk::CTheorySelDlg::IDC_LIST)->set_cur_sel(0);
            d->button(ui::id::ok)->click();
            return;
        }
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    tfbench::DeskOptions options;
    int bred_rounds = 1, bred_races = 48;
    for (int i = 1; i < argc; ++i) {
        if (options.take(argc, argv, i)) continue;
        if (std::strcmp(argv[i], "--bred-rounds") == 0 && i + 1 < argc)
            bred_rounds = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--bred-races") == 0 && i + 1 < argc)
            bred_races = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) options.rounds = 1, bred_rounds = 1, bred_races = 6;
    const int rounds = options.rounds;
    const fs::path world = tfbench::desk_world(options.cache);
    const fs::path db_file = world / "dbf" / "zq3db.mdb";
    tfbench::DeskRun run(argc, argv, "desk-kaishu-bench", world, [] {
        win::RegKey k;
        k.create("Software\\turfora\\ZQB\\OPTION");
        k.set_dword("THCONV", 1);
    });
    if (!run.started()) return 1;
    ui::Application& app = run.app;
    tfdesk::DeskProgram& program = run.program;
    tfdesk::CMainFrame& frame = *program.frame();
    const std::vector<std::string> codes = busiest_year_codes(db_file);
    if (codes.empty()) {
        std::fprintf(stderr, "no races\n");
        return 1;
    }
    // A search window of the given races, as the racecourse-year search
    // leaves it; the codes as the run reads them.
    struct Search {
        tfdesk::CFindFrame* frame = nullptr;
        int races = 0;
        std::string codes;
    };
    auto open_search = [&](std::size_t count) {
        Search out;
        count = std::min(count, codes.size());
        auto f = std::make_unique<tfdesk::CFindFrame>();
        f->m_kind = 17;
        f->m_title = "成績検索結果";
        f->race_result = std::make_unique<KSearchDetailRace>(&program.m_db);
        void* array = alloc_data(12, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) std::memcpy(get_recat(array, static_cast<int>(i)), codes[i].data(), 12);
        out.races = f->race_result->setzoldata(static_cast<_tagRACECODEREC*>(array));
        f->hit_count = out.races;
        if (!f->create_child(frame, frame.child_style(), frame.default_child_rect())) return out;
        out.frame = f.release();
        app.process_events();
        out.codes = tfdesk::race_codes_of(*out.frame->race_result, out.races);
        return out;
    };

    KTheories store(&program.m_db);
    // Stores the theory as the user's only one (the dialog's first).
    auto only = [&](KTheory& t) {
        store.search();
        for (int i = store.gettheorycount() - 1; i >= 0; --i) store.deletetheory(store.gettheory(i)->getcode());
        return store.store(&t);
    };
    // Window against alone for one theory: best of the rounds of each side.
    auto compare = [&](const char* label, Search& search, int code, int n) {
        const int races = search.races;
        auto alone = [&]() {
            COptionProperty o;
            KTheoryOption bets[6];
            std::memcpy(bets, o.m_kaimeNewt, sizeof bets);
            store.search();
            auto k = std::make_unique<KKaishu>(&program.m_db);
            k->exec(store.gettheorybycode(code), o.m_buyB, bets, races, search.codes.data(), o.m_noUseChiho != 0,
                    o.m_applyFilter != 0);
            return k;
        };
        auto windowed = [&]() -> std::string {
            frame.mdi_activate(search.frame);
            answer_dialog();
            frame.run_command(tfdesk::ID_KAISHU);
            std::string total;
            for (tfdesk::CZqFrame* c : frame.zq_children())
                if (auto* r = dynamic_cast<tfdesk::CKaishuFrame*>(c)) {
                    total = r->m_pKaishu->total[3];
                    ui::send_message(r->handle(), ui::msg::close, 0, 0);
                }
            app.process_events();
            return total;
        };
        // Once each first (warm caches), then alternating rounds, best of each.
        const std::string shown = windowed();
        const std::unique_ptr<KKaishu> once = alone();
        const std::string computed = once->total[3];
        if (tfbench::smoke()) {
            tfbench::smoke_check(!shown.empty() && shown == computed, "%s: the window shows %s yen, the back-test %s",
                                 win::cp932_to_utf8(label).c_str(), win::cp932_to_utf8(shown).c_str(),
                                 win::cp932_to_utf8(computed).c_str());
            // Win bets count every race, a race without a payout as a miss.
            std::string digits;
            for (char ch : once->total[0])
                if (ch >= '0' && ch <= '9') digits += ch;
            tfbench::smoke_check(races > 0 && std::atoi(digits.c_str()) == races,
                                 "%s: the back-test counted %s races of %d listed", win::cp932_to_utf8(label).c_str(),
                                 win::cp932_to_utf8(once->total[0]).c_str(), races);
        }
        Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
        for (int r = 0; r < n; ++r) {
            auto t0 = Clock::now();
            windowed();
            auto t1 = Clock::now();
            alone();
            auto t2 = Clock::now();
            with = std::min(with, t1 - t0);
            without = std::min(without, t2 - t1);
        }
        const double a = std::chrono::duration<double, std::milli>(with).count(),
                     b = std::chrono::duration<double, std::milli>(without).count();
        std::printf("%s: races: %d, payout %s (window) / %s (alone), best of %d rounds\n",
                    win::cp932_to_utf8(label).c_str(), races, win::cp932_to_utf8(shown).c_str(),
                    win::cp932_to_utf8(computed).c_str(), n);
        std::printf("  back-test through CKaishuDlg (progress, pump, result window): %.1f ms\n", a);
        std::printf("  KKaishu::exec alone:                                         %.1f ms\n", b);
        std::printf("  ratio: %.2f (target 1.2 at most)\n", a / b);
        std::fflush(stdout);
        return shown == computed && !shown.empty();
    };

    // The theory of kaishu_bench: one item (2).
    KTheory one;
    char name[] = "bench";
    one.settitle(name);
    one.additem(2, 100, 0, 0);
    Search year = open_search(codes.size());
    if (!year.frame) return 1;
    if (tfbench::smoke())
        tfbench::smoke_check(year.races == static_cast<int>(codes.size()), "the search window lists %d races of the "
                             "%zu the results table holds", year.races, codes.size());
    bool same = compare("one item (2)", year, only(one), rounds);
    if (bred_rounds > 0) {
        // The sample user's 単勝最適化 (tfworld's bred theory: the builder
        // over the first two races of the world's last day), many items.
        KTheory bred;
        tfworld::breed_win_theory(program.m_db, last_day_codes(db_file, 2), 1, bred);
        char title[] = "単勝最適化（自動作成）";
        bred.settitle(title);
        std::printf("bred theory: %d items\n", bred.getitemcount());
        // Its races cost a hundred times more: the first of the year only.
        ui::send_message(year.frame->handle(), ui::msg::close, 0, 0);
        app.process_events();
        Search first = open_search(static_cast<std::size_t>(bred_races));
        if (!first.frame) return 1;
        same = compare("単勝最適化", first, only(bred), bred_rounds) && same;
    }
    return tfbench::smoke_end(same ? 0 : 1);
}
