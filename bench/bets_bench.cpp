// Bets, against plain loops doing the same work in the same run:
//
//   bets_bench [--rounds N] [--cache FOLDER] [--book-rounds N]
//
// Three ratios, each the bets' time over the plain time, the target 2 at
// most:
//   1. the income book opening a year of 20,000 tickets (its computation,
//      grids and graph painted) against KMoney::exec and reading every row
//      alone, on the ten-season world (made, or reused from the cache
//      folder, outside the clock);
//   2. adding 4896 tickets from the income input (a ３連単 box of 18)
//      against check_record and add_record alone;
//   3. the ３連単 マルチ expansion over 18 horses in every row against a
//      plain nested loop into a sorted vector.
// Beside the second, the book alone: the same 4896 tickets added to the
// book of 20,000 with add_buy_ticket and the race read back once, against
// a plain vector of the book's tickets taking them and sorted once (adding
// must not grow with the book times the tickets added).
// The first two are wall time on the user-interface thread; the third is
// each side's CPU time over the rounds. The program exits 1 when a side
// does less than the other (fewer rows, tickets or bets). --smoke --world
// FOLDER: a copy of a sample world, 200 tickets, its fullest race of the
// year in place of one of 18, one round each; besides, every trifecta of
// that field must be added and the マルチ give all 4896 of 18.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The object model before the window layer (Qt's "slots").
#include "tfcore/KBet.h"
#include "tfcore/KDayRace.h"
#include "tfcore/KMoney.h"
#include "tfcore/KRaceList.h"
#include "tfbase/records.h"
#include "tfbets/expand.h"
#include "tfbets/kinds.h"
#include "tfdesk/income/CSyuushiInputDlg.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/income/syuushi.h"
#include "tflogic/ticket.h"
#include "tflogic/userfile.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "desk_bench.h"
#include "world_cache.h"

namespace {

double cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The plain form: every order of the three rows, every three different
// horses, the codes sorted and each kept once.
std::vector<int> plain_trifecta_multi(const tfbets::HorseSet rows[3]) {
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
    std::vector<int> codes;
    for (const auto& o : kOrders)
        for (int x = 1; x <= 18; ++x) {
            if (!(rows[o[0]] >> x & 1)) continue;
            for (int y = 1; y <= 18; ++y) {
                if (y == x || !(rows[o[1]] >> y & 1)) continue;
                for (int z = 1; z <= 18; ++z)
                    if (z != x && z != y && (rows[o[2]] >> z & 1)) codes.push_back(10000 * x + 100 * y + z);
            }
        }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The field of the race the income input and the book take (18 but in a
// smoke run), and the tickets of the book (20,000 but in a smoke run).
int g_field = 18;
int g_tickets = 20000;

int trifecta_multi(int rounds) {
    const tfbets::HorseSet all = tfbets::all_horses(18);
    const tfbets::HorseSet rows[3] = {all, all, all};
    long long layer_bets = 0, plain_bets = 0;
    std::vector<int> layer_codes, plain_codes;

    double t = cpu_us();
    for (int i = 0; i < rounds; ++i) {
        auto e = tfbets::expand_bets(7, tfbets::method::limited1, {all, all, all}, true, all, 18);
        layer_bets += static_cast<long long>(e.bets.size());
        if (i == 0)
            for (const auto& b : e.bets) layer_codes.push_back(10000 * b.first + 100 * b.second + b.third);
    }
    double layer = cpu_us() - t;

    t = cpu_us();
    for (int i = 0; i < rounds; ++i) {
        auto codes = plain_trifecta_multi(rows);
        plain_bets += static_cast<long long>(codes.size());
        if (i == 0) plain_codes = codes;
    }
    double plain = cpu_us() - t;

    // The terminal reads UTF-8.
    std::printf("%s over 18 per row: %zu bets, %d rounds\n", win::cp932_to_utf8("３連単 マルチ").c_str(),
                layer_codes.size(), rounds);
    std::printf("  expansion   %10.1f us a round\n", layer / rounds);
    std::printf("  plain loop  %10.1f us a round\n", plain / rounds);
    std::printf("  ratio (expansion / plain): %.2f (target 2 at most)\n", layer / plain);
    if (layer_codes != plain_codes || layer_bets != plain_bets) {
        std::fprintf(stderr, "the expansion and the plain loop give different bets\n");
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(layer_codes.size() == 18 * 17 * 16, "the trifecta multi of 18 gives %zu bets", layer_codes.size());
    return 0;
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long long g_sink = 0;

// A race of the world's last year: its code, runners and first payouts.
struct Race {
    std::string code;
    int runners = 0;
    int winner = 0;
};

std::vector<Race> races_of_year(const fs::path& db, int year) {
    std::vector<Race> out;
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string q = "select RACECD, TOSU, THAI1 from ZQSEI1 where substr(RACECD, 3, 4)='" + std::to_string(year) +
                    "' and TOSU>=8 order by RACECD";
    sqlite3_prepare_v2(s, q.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Race r;
        r.code = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        r.runners = sqlite3_column_int(st, 1);
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        r.winner = t ? std::atoi(std::string(t, 2).c_str()) : 1;
        out.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(s);
    return out;
}

// 20,000 tickets of every kind over the year's races, one in five on the
// winner, as the book's lines.
std::string book_of(const std::vector<Race>& races, int tickets) {
    std::string out;
    for (int i = 0; i < tickets; ++i) {
        const Race& r = races[static_cast<std::size_t>(i) % races.size()];
        int kind = i % 8, n = std::min(r.runners, 18);
        int a = 1 + i / 8 % n, b = 1 + (a % n), c = 1 + (b % n);
        if (i % 5 == 0) kind = 0, a = r.winner;
        if (kind == 2) a = std::min(a, 8), b = std::min(a + 1, 8);
        int x[3] = {a, b, c};
        // Two or three places in order; spelled out, as std::sort over a
        // length the compiler cannot bound warns in a release build.
        if (kind == 2 || kind == 3 || kind == 4 || kind == 6) {
            if (x[1] < x[0]) std::swap(x[0], x[1]);
            if (kind == 6) {
                if (x[2] < x[1]) std::swap(x[1], x[2]);
                if (x[1] < x[0]) std::swap(x[0], x[1]);
            }
        }
        if (kind == 2 && x[0] == x[1]) x[0] = 1, x[1] = 2;
        char line[40];
        std::snprintf(line, sizeof line, "%s%s%d%02d%02d%02d%04d\r\n", r.code.substr(2, 8).c_str(), r.code.c_str(),
                      kind, x[0], kind >= 2 ? x[1] : 0, kind >= 6 ? x[2] : 0, 1 + i % 20);
        out += line;
    }
    return out;
}

// 1. The book: the window against the object's computation and rows.
int income_book(tfdesk::CMainFrame& frame, ZOrivuDI& db, int year, int rounds) {
    Clock::duration with{}, without{};
    long long rows_with = 0, rows_without = 0;
    for (int r = 0; r < rounds + 1; ++r) {
        auto t0 = Clock::now();
        frame.run_command(tfdesk::ID_MONEY_VIEW);
        auto* book = dynamic_cast<tfdesk::CSyuushiFrame*>(frame.child_of(9, ""));
        if (!book) {
            std::fprintf(stderr, "the book did not open\n");
            return 1;
        }
        book->view()->graph().update();
        long long shown = 0;
        for (int t = 0; t < tfdesk::book_tab_count; ++t) shown += book->grid()->grid(t)->GetRowCount() - 1;
        auto t1 = Clock::now();
        book->destroy();
        ui::Application::instance()->process_events();
        auto t2 = Clock::now();
        KMoney m(&db);
        m.exec(year);
        long long read = 0;
        for (const tfdesk::BookTab& tab : tfdesk::book_tabs())
            for (int i = 0, n = m.getrecordcount(tab.list, 0); i < n; ++i) {
                const KMoneyRecord* rec = m.getrecord(tab.list, 0, i);
                g_sink += rec->stakeyen + rec->returnyen + static_cast<long long>(rec->racename.size());
                ++read;
            }
        for (int i = 0, n = m.getgraphcount(0, 0); i < n; ++i) g_sink += static_cast<long long>(m.getgraphdata(0, 0, i)->cumulative);
        auto t3 = Clock::now();
        if (r == 0) continue;  // both warm
        with += t1 - t0;
        without += t3 - t2;
        rows_with += shown;
        rows_without += read;
    }
    double a = ms(with) / rounds, b = ms(without) / rounds;
    std::printf("income book, a year of %d tickets: %lld rows, %d rounds\n", g_tickets, rows_with / rounds, rounds);
    std::printf("  book window (exec, grids, graph)  %10.1f ms\n", a);
    std::printf("  KMoney::exec and every row        %10.1f ms\n", b);
    std::printf("  ratio (window / object): %.2f (target 2 at most)\n", a / b);
    if (rows_with != rows_without) {
        std::fprintf(stderr, "the book shows %lld rows, the object has %lld\n", rows_with, rows_without);
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(rows_with > 0 && rows_with == rows_without, "the book shows %lld rows, the object %lld",
                             rows_with, rows_without);
    return 0;
}

// The race of an 18-runner race in the book's day lists.
KRaceList* race_in(KBet& bet, const std::string& code, int year) {
    int days = bet.searchrace_year(year);
    int date = std::atoi(code.substr(2, 8).c_str());
    for (int d = 0; d < days; ++d) {
        if (bet.getdaten(d) != date) continue;
        KDayRace* day = bet.getdayrace(d);
        for (int p = 0; day && p < day->getplacecount(); ++p)
            for (int j = 0; j < day->getracecount(p); ++j)
                if (KRaceList* r = day->list(p, j); r && r->getcode() == code) return r;
    }
    return nullptr;
}

// 2. 追加 of a ３連単 box of 18: the dialog against the book's calls.
int income_add(ZOrivuDI& db, const std::string& code, int year, int rounds) {
    Clock::duration with{}, without{};
    std::size_t added_with = 0, added_without = 0;
    const tfbets::HorseSet all = tfbets::all_horses(g_field);
    const std::vector<tfbets::Combo> combos =
        tfbets::expand_bets(7, tfbets::method::box, {all, all, all}, false, all, g_field).bets;
    for (int r = 0; r < rounds + 1; ++r) {
        // The dialog at the race, the ticks made outside the clock.
        tfdesk::CSyuushiInputDlg dlg;
        dlg.create_modeless(nullptr);
        ui::ComboBox* days = dlg.combo(tfdesk::CSyuushiInputDlg::IDC_DAY);
        char text[32];
        std::snprintf(text, sizeof text, "%2d月%2d日", std::atoi(code.substr(6, 2).c_str()), std::atoi(code.substr(8, 2).c_str()));
        for (int i = 0; i < days->count(); ++i)
            if (days->text_at(i) == text) days->set_cur_sel(i);
        dlg.send(ui::msg::command, ui::make_wparam(tfdesk::CSyuushiInputDlg::IDC_DAY, ui::cbn::sel_change), 0);
        ui::ComboBox* places = dlg.combo(tfdesk::CSyuushiInputDlg::IDC_PLACE);
        for (int p = 0; p < places->count(); ++p) {
            places->set_cur_sel(p);
            dlg.send(ui::msg::command, ui::make_wparam(tfdesk::CSyuushiInputDlg::IDC_PLACE, ui::cbn::sel_change), 0);
            ui::ComboBox* races = dlg.combo(tfdesk::CSyuushiInputDlg::IDC_RACE);
            std::snprintf(text, sizeof text, "%2dＲ", std::atoi(code.substr(10, 2).c_str()));
            int at = races->find_exact(text);
            if (at < 0 || races->item_data(at) != g_field) continue;
            races->set_cur_sel(at);
            dlg.send(ui::msg::command, ui::make_wparam(tfdesk::CSyuushiInputDlg::IDC_RACE, ui::cbn::sel_change), 0);
            break;
        }
        ui::ListBox* kinds = dlg.list_box(tfdesk::CSyuushiInputDlg::IDC_KIND);
        for (int i = 0; i < kinds->count(); ++i)
            if (kinds->item_data(i) == 7) kinds->set_cur_sel(i);
        dlg.send(ui::msg::command, ui::make_wparam(tfdesk::CSyuushiInputDlg::IDC_KIND, ui::lbn::sel_change), 0);
        ui::ListBox* methods = dlg.list_box(tfdesk::CSyuushiInputDlg::IDC_METHOD);
        methods->set_cur_sel(1);
        dlg.send(ui::msg::command, ui::make_wparam(tfdesk::CSyuushiInputDlg::IDC_METHOD, ui::lbn::sel_change), 0);
        for (int h = 1; h <= g_field; ++h) dlg.button(tfvote::horse_box_id(0, h))->click();
        std::size_t before = dlg.rows().size();
        auto t0 = Clock::now();
        dlg.add();
        auto t1 = Clock::now();
        std::size_t got = dlg.rows().size() - before;
        dlg.bet()->rollback();
        dlg.destroy();
        // The same tickets through the book's object alone.
        KBet bet(&db);
        KRaceList* race = race_in(bet, code, year);
        if (!race) {
            std::fprintf(stderr, "no race %s in the book's days\n", code.c_str());
            return 1;
        }
        auto t2 = Clock::now();
        std::size_t n = 0;
        for (const tfbets::Combo& c : combos) {
            KBetRec t;
            t.type = 8;
            t.first = c.first;
            t.second = c.second;
            t.third = c.third;
            t.amount = 1;
            if (bet.check_record(race, &t) != 0 || bet.add_record(race, &t) != 0) break;
            ++n;
        }
        auto t3 = Clock::now();
        bet.rollback();
        if (r == 0) continue;
        with += t1 - t0;
        without += t3 - t2;
        added_with += got;
        added_without += n;
    }
    double a = ms(with) / rounds, b = ms(without) / rounds;
    std::printf("income input, a trifecta box of %d: %zu tickets, %d rounds\n", g_field,
                added_with / static_cast<std::size_t>(rounds), rounds);
    // The terminal reads UTF-8.
    std::printf("  %s in the dialog                  %10.1f ms\n", win::cp932_to_utf8("追加").c_str(), a);
    std::printf("  check_record and add_record alone  %10.1f ms\n", b);
    std::printf("  ratio (dialog / calls): %.2f (target 2 at most)\n", a / b);
    if (added_with != added_without || added_with == 0) {
        std::fprintf(stderr, "the dialog added %zu tickets, the calls %zu\n", added_with, added_without);
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(added_with == static_cast<std::size_t>(g_field * (g_field - 1) * (g_field - 2)),
                             "the dialog added %zu tickets of a trifecta box of %d", added_with, g_field);
    return 0;
}

// 2b. The 4896 tickets into the book of 20,000 through add_buy_ticket (the
// race read back once, which puts the book in order), against a plain
// vector of the book's tickets taking them and sorted once.
int book_add(const std::string& code, int year, int rounds) {
    using Rec = _tagBUYTICKETREC;
    const tfbets::HorseSet all = tfbets::all_horses(g_field);
    const std::vector<tfbets::Combo> combos =
        tfbets::expand_bets(7, tfbets::method::box, {all, all, all}, false, all, g_field).bets;
    std::vector<Rec> adds;
    for (const tfbets::Combo& c : combos) {
        char line[40];
        std::snprintf(line, sizeof line, "%.8s%.12s7%02d%02d%02d0001", code.c_str() + 2, code.c_str(), c.first,
                      c.second, c.third);
        Rec r{};
        std::memcpy(r.NEGAHI, line, 31);
        adds.push_back(r);
    }
    std::vector<Rec> book;
    {
        void* y = get_buy_ticket2year(std::to_string(year).c_str());
        const int n = get_rec_size(y);
        if (n > 0) book.assign(static_cast<const Rec*>(y), static_cast<const Rec*>(y) + n);
        release_data(y);
    }
    auto by_race = [](const Rec& a, const Rec& b) { return std::memcmp(a.RACECD, b.RACECD, 23) < 0; };
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    long long got_with = 0, got_without = 0;
    for (int r = 0; r < rounds + 1; ++r) {
        if (reinit_buy_ticket() != 0) return 1;  // the book as the file holds it
        std::vector<Rec> plain = book;
        auto t0 = Clock::now();
        for (Rec t : adds)
            if (add_buy_ticket(&t) != 0) return 1;
        void* race = get_buy_ticket2code(code.c_str());
        auto t1 = Clock::now();
        const long long n_with = get_rec_size(race);
        release_data(race);
        auto t2 = Clock::now();
        plain.insert(plain.end(), adds.begin(), adds.end());
        std::stable_sort(plain.begin(), plain.end(), by_race);
        auto range = std::equal_range(plain.begin(), plain.end(), adds.front(), [](const Rec& a, const Rec& b) {
            return std::memcmp(a.RACECD, b.RACECD, 12) < 0;
        });
        auto t3 = Clock::now();
        if (r == 0) continue;
        with = std::min(with, t1 - t0);
        without = std::min(without, t3 - t2);
        got_with = n_with;
        got_without = range.second - range.first;
    }
    reinit_buy_ticket();
    std::printf("the book alone: %zu tickets added to %zu, best of %d rounds\n", adds.size(), book.size(), rounds);
    std::printf("  add_buy_ticket and one read   %10.2f ms\n", ms(with));
    std::printf("  plain vector, sorted once     %10.2f ms\n", ms(without));
    std::printf("  ratio (book / plain): %.2f\n", ms(with) / ms(without));
    if (got_with != got_without || got_with < static_cast<long long>(adds.size())) {
        std::fprintf(stderr, "the book holds %lld tickets of the race, the plain vector %lld\n", got_with, got_without);
        return 1;
    }
    return 0;
}

// The income ratios on the ten-season world in a program of the bench's own.
int income(int argc, char** argv, const fs::path& cache, int rounds) {
    const fs::path world = tfbench::desk_world(cache);
    const fs::path db = world / "dbf" / "zq3db.mdb";
    const fs::path root = tfbench::bench_root("bets-bench");
    if (root.empty()) return 1;
    // The world's databases beside a data folder of the bench's own, so its
    // ticket book is written there.
    fs::create_directories(root / "data");
    fs::create_symlink(world / "dbf", root / "dbf");
    tfbench::use_desk_folders(root, root);
    ui::Application app(argc, argv);
    tfdesk::DeskProgram program;
    if (!tfbench::start_desk(app, program)) return 1;
    int first = 0, last = 0;
    program.m_db.getyear(first, last);
    std::vector<Race> races = races_of_year(db, last);
    if (races.empty()) {
        std::fprintf(stderr, "the world has no race in %d\n", last);
        return 1;
    }
    {
        fs::path user = win::to_fs_path(get_user_folder());
        fs::create_directories(user);
        std::ofstream(user / "kbet.dat", std::ios::binary) << book_of(races, g_tickets);
        if (reinit_buy_ticket() != 0) {
            std::fprintf(stderr, "the book did not load\n");
            return 1;
        }
    }
    int failed = income_book(*program.frame(), program.m_db, last, rounds);
    std::string big;
    for (const Race& r : races)
        if (r.runners == 18) big = r.code;
    if (tfbench::smoke()) {
        // The smoke run's small world: its fullest race of the year.
        g_field = 0;
        for (const Race& r : races)
            if (r.runners > g_field) g_field = r.runners, big = r.code;
        g_field = std::min(g_field, 18);
    }
    if (big.empty()) {
        std::fprintf(stderr, "the world has no race of 18 runners in %d\n", last);
        failed = 1;
    } else {
        failed |= income_add(program.m_db, big, last, rounds);
        failed |= book_add(big, last, rounds);
    }
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int rounds = 2000, book_rounds = 3;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--book-rounds") == 0 && i + 1 < argc) book_rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) rounds = 1, book_rounds = 1, g_tickets = 200;
    // 1. and 2.: the income book and the income input.
    int failed = income(argc, argv, cache, book_rounds);
    // 3. The expansion.
    failed |= trifecta_multi(rounds);
    std::printf("(sink %lld)\n", g_sink);
    return tfbench::smoke_end(failed);
}
