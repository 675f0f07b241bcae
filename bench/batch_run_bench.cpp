// The batch predictor's run through its dialog, offscreen, against the same
// engine calls alone:
//
//   batch_run_bench [--seasons N] [--cache FOLDER] [--rounds N]
//
// On the cached world (ten seasons by default), the last race day with
// three racecourses of twelve races: 36 races times three theories of
// items over the runners' own runs, jockeys and trainers, as 馬連 lines
// (108). The dialog's run (its progress window pumping, the options read,
// each line evaluated and counted as used, then the reports, summary, bet
// lines, batch-result records and rank list) is timed around its run
// button; the baseline makes the same 108 KCalcTheory::exec and setkaime
// calls, nothing else. Best of the rounds; the ratio's target is 1.25 at
// most. The products' share is their own time (made again from the same
// results) over the dialog's. --smoke --world FOLDER: a copy of a sample
// world, its fullest card day, one round; the dialog must run a line for
// every race and theory, each with the engine's bets.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbatch/dialogs.h"
#include "tfbatch/ids.h"
#include "tfbatch/kinds.h"
#include "tfbatch/lines.h"
#include "tfbatch/run.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/path.h"
#include "win/registry.h"
#include "smoke.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double s_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The bench's three theories, made once in the cached world's user database.
std::vector<int> bench_theories(ZOrivuDI& di) {
    const std::vector<std::pair<const char*, std::vector<std::pair<int, int>>>> wanted = {
        {"batch bench 1", {{13, 40}, {114, 30}, {23, 30}}},
        {"batch bench 2", {{133, 50}, {28, 25}, {1, 25}}},
        {"batch bench 3", {{2, 40}, {13, 20}, {114, 20}, {28, 20}}},
    };
    KTheories store(&di);
    store.search();
    std::vector<int> codes;
    for (const auto& [name, items] : wanted) {
        int code = -1;
        for (int i = 0; i < store.gettheorycount(); ++i)
            if (store.gettheory(i)->getname() == name) code = store.gettheory(i)->getcode();
        if (code < 0) {
            KTheory t;
            t.setcode(-1);
            std::string title = name;
            t.settitle(title.data());
            for (auto [no, value] : items) {
                int d0 = 0, d1 = 0;
                KTheories::getdefault(KTheories::getitemofst(no), d0, d1);
                t.additem(no, value, d0, d1);
            }
            code = store.store(&t);
        }
        codes.push_back(code);
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 3;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Options and settings of this run's own: the defaults.
    fs::path config = fs::temp_directory_path() / ("turfora-batch-run-bench-" + std::to_string(getpid()));
    fs::create_directories(config / "run");
    setenv("TURFORA_CONFIG_HOME", config.c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (config / "run").c_str(), 1);
    ui::Application app(argc, argv);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tfbatch");
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    const std::vector<int> codes = bench_theories(di);
    if (std::count(codes.begin(), codes.end(), -1) > 0) {
        std::fprintf(stderr, "cannot store the theories\n");
        return 1;
    }

    // The last day of three racecourses of twelve race cards.
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The smoke run's small world: its fullest day.
    sqlite3_prepare_v2(db,
                       tfbench::smoke() ? "select substr(RACECD,3,8) from ZQDEN1 group by 1 order by count(*) desc, 1 desc "
                                          "limit 1"
                                        : "select substr(RACECD,3,8) from ZQDEN1 group by 1 having count(*) = 36 and "
                                          "count(distinct substr(RACECD,1,2)) = 3 order by 1 desc limit 1",
                       -1, &st, nullptr);
    std::string day;
    if (sqlite3_step(st) == SQLITE_ROW) day = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    std::vector<std::string> races;
    sqlite3_prepare_v2(db, ("select RACECD from ZQDEN1 where substr(RACECD,3,8) = '" + day + "' order by RACECD").c_str(),
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) races.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    int places = 3;
    if (tfbench::smoke()) {
        sqlite3_prepare_v2(db, ("select count(distinct substr(RACECD,1,2)) from ZQDEN1 where substr(RACECD,3,8) = '" +
                                day + "'").c_str(),
                           -1, &st, nullptr);
        places = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (races.size() != 36 && !(tfbench::smoke() && !races.empty())) {
        std::fprintf(stderr, "no day of 36 races in the world\n");
        return 1;
    }

    double best_dialog = 1e300, best_bare = 1e300, best_products = 1e300;
    std::size_t lines = 0;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        // The dialog: every race of the day's three racecourses with the
        // three theories as 馬連, then its run button.
        tfbatch::CBatchDlg d(di);
        d.create_modeless(nullptr);
        d.show();
        ui::ComboBox* years = d.combo(tfbatch::IDC_YEAR);
        for (int i = 0; i < years->count(); ++i)
            if (years->item_data(i) == std::stoi(day.substr(0, 4))) years->set_cur_sel(i);
        d.send(ui::msg::command, ui::make_wparam(tfbatch::IDC_YEAR, ui::cbn::sel_change),
               static_cast<ui::LParam>(years->handle()));
        ui::ListBox* days = d.list_box(tfbatch::IDC_DAYS);
        for (int i = 0; i < days->count(); ++i)
            if (days->text_at(i) == tfbatch::day_text(std::stoi(day))) days->set_cur_sel(i);
        d.send(ui::msg::command, ui::make_wparam(tfbatch::IDC_DAYS, ui::lbn::sel_change),
               static_cast<ui::LParam>(days->handle()));
        ui::ListView* theories = d.list_view(tfbatch::IDC_THEORIES);
        for (int i = 0; i < theories->item_count(); ++i) {
            int code = d.theories()->gettheory(i)->getcode();
            theories->set_check(i, std::find(codes.begin(), codes.end(), code) != codes.end());
        }
        for (int place = 0; place < places; ++place) {
            d.list_box(tfbatch::IDC_PLACES)->set_cur_sel(place);
            d.send(ui::msg::command, ui::make_wparam(tfbatch::IDC_PLACES, ui::lbn::sel_change),
                   static_cast<ui::LParam>(d.item(tfbatch::IDC_PLACES)->handle()));
            ui::ListView* r = d.list_view(tfbatch::IDC_RACES);
            for (int i = 0; i < r->item_count(); ++i) r->select_item(i, true);
            d.list_box(tfbatch::IDC_KINDS)->set_cur_sel(tfbatch::umaren);
            d.button(tfbatch::IDC_APPLY)->click();
        }
        lines = static_cast<std::size_t>(d.line_count());
        auto t = Clock::now();
        d.button(ui::id::ok)->click();
        best_dialog = std::min(best_dialog, s_since(t));
        if (!d.has_results()) {
            std::fprintf(stderr, "the dialog's run failed\n");
            return 1;
        }
        // The products alone, made again from the same results.
        {
            tfbatch::Products p;
            p.results = tfbatch::RecordBlock<tfbatch::PredictionResult>(d.products().results.size());
            std::memcpy(p.results.data(), d.products().results.data(),
                        sizeof(tfbatch::PredictionResult) * static_cast<std::size_t>(p.results.size()));
            COptionProperty o;
            tfbatch::RunOptions options = tfbatch::run_options(o);
            auto tp = Clock::now();
            tfbatch::make_products(p, options, &di);
            best_products = std::min(best_products, s_since(tp));
        }

        // The baseline: the same exec and setkaime calls.
        KTheories store(&di);
        store.search();
        COptionProperty o;
        std::vector<std::vector<int>> bare_bets;
        auto tb = Clock::now();
        for (const std::string& race : races)
            for (int code : codes) {
                KCalcTheory calc(&di);
                calc.exec(store.gettheorybycode(code), race, o.m_noUseChiho != 0, o.m_applyFilter != 0, 1, 0, nullptr,
                          false);
                calc.setkaime(tfbatch::kind_row(tfbatch::umaren).engine, o.m_kaimeNewt);
                KTheoryResult* r = calc.getresult();
                bare_bets.emplace_back(r->kaime.code, r->kaime.code + std::min(r->kaime.count, 128));
            }
        best_bare = std::min(best_bare, s_since(tb));
        // The dialog's results, in its key order, hold the same bets.
        std::size_t same_bets = 0;
        for (const tfbatch::PredictionResult& r : d.products().results.span())
            for (const auto& b : bare_bets)
                if (std::vector<int>(r.bets, r.bets + r.count) == b) {
                    ++same_bets;
                    break;
                }
        same = same && same_bets == lines;
        d.destroy();
        app.process_events();
    }
    std::printf("day %s: %zu races x %zu theories = %zu lines\n", day.c_str(), races.size(), codes.size(), lines);
    std::printf("dialog (run button to products): %.3f s, %.2f ms a line\n", best_dialog, best_dialog * 1000 / lines);
    std::printf("  of which the products (reports, summary, bets, records, rank list): %.3f s (%.1f%%)\n",
                best_products, best_products * 100 / best_dialog);
    std::printf("exec + setkaime alone: %.3f s, %.2f ms a line\n", best_bare, best_bare * 1000 / lines);
    std::printf("every line's bets as the engine's alone: %s\n", same ? "yes" : "NO");
    std::printf("ratio dialog / engine alone: %.3f (target 1.25)\n", best_dialog / best_bare);
    di.term();
    std::error_code ec;
    fs::remove_all(config, ec);
    if (tfbench::smoke()) {
        tfbench::smoke_check(lines == races.size() * codes.size(), "the dialog ran %zu lines, %zu races x %zu theories",
                             lines, races.size(), codes.size());
        tfbench::smoke_check(same, "a line's bets are not the engine's");
    }
    return tfbench::smoke_end(same ? 0 : 1);
}
