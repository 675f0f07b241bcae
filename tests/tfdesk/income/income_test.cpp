// The income book (IncomeBook, IncomeGraph) and the income input dialog
// (IncomeInput), offscreen on copies of the sample world whose ticket book
// is written by KBet: every kind on one race's paid combinations, a dead
// heat made by SQL, a race without odds. Pictures and the PDF in
// artefacts/bets/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <unistd.h>

#include <climits>
#include <cstdlib>

// The object model before Qt's headers.
#include "storage_fault.h"
#include "tfcore/KBet.h"
#include "tfcore/KDayRace.h"
#include "tfcore/KMoney.h"
#include "tfcore/KRaceList.h"
// clang-format off
#include "desk_fixture.h"
// clang-format on
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfbets/kinds.h"
#include "tfdesk/income/CSyuushiInputDlg.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/income/syuushi.h"
#include "tflogic/userfile.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;
using tfdesk::CSyuushiFrame;
using tfdesk::CSyuushiGrid;
using tfdesk::CSyuushiInputDlg;
using tfdesk::CSyuushiView;

// The world's races: all kinds hit on the first, a dead heat on the
// second, no odds on the third, sixteen runners on the fourth.
const std::string kHit = "002008010511", kHeat = "002008010512", kNoOdds = "002008010601", kBig = "002008010502";

std::string bets_dir() { return guitest::artefact_dir("bets").string(); }

// Pending events are handled first, so that layout and painting still queued are in the picture.
// The result is that of the save, which callers check.
bool shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString(bets_dir() + "/" + name));
}

// Reads n digits at a fixed place in a payout column: num("05000350", 2, 6) is 350. Blank or
// missing digits give 0, but a start beyond the end of the text throws std::out_of_range, so the
// columns read this way must be filled in.
int num(const std::string& s, std::size_t at, std::size_t n) { return std::atoi(s.substr(at, n).c_str()); }

// One ticket as the tests write it. The type runs from 1 to 8 as in KBetRec, numbers a kind does
// not use are 0, and the amount counts units of 100 yen.
struct Ticket {
    std::string race;
    int type, a, b, c, amount;
};

// The helpers go through the current database connection and the user's folder, so start or
// start_book has to run before any of them. A test then opens the window or dialog it needs.
class Income : public DeskTest {
protected:
    // A failed statement ends this helper only, as ASSERT returns from the function it stands in;
    // the test that called it goes on with the failure recorded.
    void sql(const std::string& s) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), s.c_str()), 0) << s; }
    static std::string column(const std::string& race, const char* name) {
        // Takes the value in the first row found. No row and a null column both come back as an
        // empty string.
        auto rows = sqltest::rows(get_current_hdbc(),
                                  std::string("select ") + name + " from ZQSEI1 where RACECD='" + race + "'");
        return rows.empty() || !rows[0][0] ? std::string() : *rows[0][0];
    }
    static fs::path user_folder() { return win::to_fs_path(get_user_folder()); }
    static std::string book_bytes() {
        // A file that is not there reads as an empty string, so a test comparing before and after
        // should first see that the bytes are not empty.
        std::ifstream in(user_folder() / "kbet.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The tickets on kHit: every kind on its first paid combination, and a
    // losing win ticket; with their returns in yen.
    std::vector<Ticket> hit_tickets(long long& returns) {
        // Each column begins with its winning numbers, followed by the payout for 100 yen. The
        // numbers have two digits each, except those of WHAI1, which have one digit and so begin
        // at 0 and 1. The payout is six digits wide in the first three, seven in the next four and
        // nine in TTR1.
        std::string t = column(kHit, "THAI1"), f = column(kHit, "HHAI1"), w = column(kHit, "WHAI1"),
                    u = column(kHit, "UHAI1"), wd = column(kHit, "WDUHAI1"), ut = column(kHit, "UTANHAI1"),
                    tr = column(kHit, "TRENHAI1"), tt = column(kHit, "TTR1");
        std::vector<Ticket> out = {
            {kHit, 1, num(t, 0, 2), 0, 0, 1},
            {kHit, 2, num(f, 0, 2), 0, 0, 2},
            {kHit, 3, num(w, 0, 1), num(w, 1, 1), 0, 3},
            {kHit, 4, num(u, 0, 2), num(u, 2, 2), 0, 4},
            {kHit, 5, num(wd, 0, 2), num(wd, 2, 2), 0, 5},
            {kHit, 6, num(ut, 0, 2), num(ut, 2, 2), 0, 6},
            {kHit, 7, num(tr, 0, 2), num(tr, 2, 2), num(tr, 4, 2), 7},
            {kHit, 8, num(tt, 0, 2), num(tt, 2, 2), num(tt, 4, 2), 8},
        };
        // Payout times amount, since both count per 100 yen: a payout of 350 on an amount of 2
        // returns 700 yen. The long long factor stands first in each product, so none is worked
        // out in int. The losing ticket is added after this sum and so raises the stake but not
        // the returns.
        returns = 1LL * num(t, 2, 6) * 1 + 2LL * num(f, 2, 6) + 3LL * num(w, 2, 6) + 4LL * num(u, 4, 7) +
                  5LL * num(wd, 4, 7) + 6LL * num(ut, 4, 7) + 7LL * num(tr, 6, 7) + 8LL * num(tt, 6, 9);
        // A losing win ticket: the third finisher.
        out.push_back({kHit, 1, num(tt, 4, 2), 0, 0, 9});
        return out;
    }

    // Adds the tickets through KBet, a day at a time, and commits.
    void add(const std::vector<Ticket>& tickets) {
        // KBet hands out races by day, place and number, so the whole year is walked and each race
        // is matched against the tickets by its code. Tickets are therefore added in the order of
        // that walk, and in the order of the vector only within one race. A ticket whose race is
        // not met is left out without a failure.
        KBet bet(&program->m_db);
        int days = bet.searchrace_year(2008);
        ASSERT_GT(days, 0);
        for (int d = 0; d < days; ++d) {
            KDayRace* day = bet.getdayrace(d);
            ASSERT_NE(day, nullptr);
            for (int p = 0; p < day->getplacecount(); ++p)
                for (int r = 0; r < day->getracecount(p); ++r) {
                    KRaceList* race = day->list(p, r);
                    for (const Ticket& t : tickets) {
                        // The list can have a place without a race, so the pointer is tested
                        // before its code is read.
                        if (!race || race->getcode() != t.race) continue;
                        KBetRec rec;
                        rec.type = t.type;
                        rec.first = t.a;
                        rec.second = t.b;
                        rec.third = t.c;
                        rec.amount = t.amount;
                        ASSERT_EQ(bet.add_record(race, &rec), 0) << t.race << " type " << t.type;
                    }
                }
        }
        ASSERT_EQ(bet.commit(), 0);
    }

    // The world with its book: kHit's kinds, a dead heat on kHeat (its
    // second finisher paid 300 yen too), kNoOdds without odds.
    void start_book(const std::string& name) {
        // The world must be running before any column is read or changed. The payouts of kHeat are
        // read from the results first, then the second winner is added, and the tickets come last
        // because they are built from those columns.
        start(name);
        std::string ut = column(kHeat, "UTANHAI1");
        heat_first = num(ut, 0, 2);
        heat_second = num(ut, 2, 2);
        heat_pay = num(column(kHeat, "THAI1"), 2, 6);
        char second[16];
        // Two digits of horse number and six of payout, the layout of THAI1: horse 5 gives
        // "05000300".
        std::snprintf(second, sizeof second, "%02d000300", heat_second);
        sql("update ZQSEI1 set THAI2='" + std::string(second) + "' where RACECD='" + kHeat + "'");
        // With its rows gone from these odds tables, the race has no expected payout to show, and
        // the input dialog's list writes "------" for its ticket.
        for (const char* t : {"ZQ3KODDS2", "ZQ3KODDS3", "ZQ3YODDS2", "ZQYODDS", "ZQKODDS"})
            sql(std::string("delete from ") + t + " where RACECD='" + kNoOdds + "'");
        tickets = hit_tickets(hit_returns);
        tickets.push_back({kHeat, 1, heat_first, 0, 0, 1});
        tickets.push_back({kHeat, 1, heat_second, 0, 0, 1});
        // A quinella that loses.
        std::string won = column(kNoOdds, "UHAI1");
        lose_a = 1;
        // The pair is 1-2 unless that is the winning quinella; then it is 1-3. Either way the
        // ticket loses.
        lose_b = num(won, 0, 2) == 1 && num(won, 2, 2) == 2 ? 3 : 2;
        tickets.push_back({kNoOdds, 4, lose_a, lose_b, 0, 1});
        add(tickets);
    }

    CSyuushiFrame* open_book() {
        // Null when the command opened no window of kind 9, as a dynamic_cast of null is null.
        // Callers assert on the result before using it.
        frame().run_command(tfdesk::ID_MONEY_VIEW);
        guitest::app().process_events();
        return dynamic_cast<CSyuushiFrame*>(frame().child_of(9, ""));
    }

    // Twelve tickets after start_book: nine on kHit, two on kHeat and one on kNoOdds. The first
    // eleven fall on 5 January and the last on 6 January, which is where the counts of 11 rows and
    // two days in the tests come from.
    std::vector<Ticket> tickets;
    // Yen returned by kHit's tickets alone; the dead heat's two payouts are added where the total
    // is checked.
    long long hit_returns = 0;
    // heat_pay is what the first winner pays for 100 yen. The second winner's 300 is written into
    // the results by start_book.
    int heat_first = 0, heat_second = 0, heat_pay = 0;
    int lose_a = 1, lose_b = 2;
};

// The captions of a grid's row as it is shown.
std::vector<std::string> shown_row(CTfmatrix& g, int row) {
    std::vector<std::string> out;
    // The view captions follow the order on show, so after a sort by a header click they differ
    // from what GetCaption gives for the same row number.
    for (int c = 0; c < g.GetColCount(); ++c) out.push_back(g.GetViewCaption(row, c));
    return out;
}

// --- the book ----------------------------------------------------------------------

class IncomeBook : public Income {};

// The window is checked in two ways: against a second KMoney run over the same year, and against
// stakes and returns counted straight from the tickets. The second check would catch an error in
// KMoney itself, which the first would see on both sides.
TEST_F(IncomeBook, TotalsAndRowsAreTheTicketsInYen) {
    start_book("book-rows");
    ASSERT_TRUE(enabled(frame(), tfdesk::ID_MONEY_VIEW));
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->m_title, "収支");
    EXPECT_EQ(book->m_year, 2008);
    CSyuushiView& view = *book->view();
    KMoney m(&program->m_db);
    ASSERT_EQ(m.exec(2008), 0);
    // The totals are shown with a blank after them, so each expected text ends with one.
    EXPECT_EQ(view.item_text(CSyuushiView::IDC_SPENT), m.totalstake + " ");
    EXPECT_EQ(view.item_text(CSyuushiView::IDC_PAYOUT), m.totalreturn + " ");
    EXPECT_EQ(view.item_text(CSyuushiView::IDC_HITS), std::to_string(m.hitcount) + " ");
    EXPECT_EQ(view.item_text(CSyuushiView::IDC_MISSES), std::to_string(m.losscount) + " ");
    char rate[32];
    // The rate is held in tenths of a percent: 1234 is shown as 123.4.
    std::snprintf(rate, sizeof rate, "%d.%d％ ", m.returnrate / 10, m.returnrate % 10);
    EXPECT_EQ(view.item_text(CSyuushiView::IDC_RETURN_RATE), rate);
    // Hits and misses are counted by race, not by ticket. kHit is one hit although one of its nine
    // tickets loses, and kNoOdds is the one miss.
    EXPECT_EQ(m.hitcount, 2) << "kHit and the dead heat";
    EXPECT_EQ(m.losscount, 1);

    CSyuushiGrid& grids = *book->grid();
    // Every tab: a row per record, newest first where the book says so.
    for (int t = 0; t < tfdesk::book_tab_count; ++t) {
        const tfdesk::BookTab& tab = tfdesk::book_tabs()[static_cast<std::size_t>(t)];
        CTfmatrix& g = *grids.grid(t);
        int n = m.getrecordcount(tab.list, 0);
        ASSERT_EQ(g.GetRowCount(), n + 1) << tab.caption;
        EXPECT_EQ(g.GetCaption(0, 0), tab.column[0].caption);
        // book_row adds each row's balance to this sum and shows it in tabs with a running total.
        // It starts from 0 for each tab, and the rows must be built in the order shown.
        long long running = 0;
        for (int row = 1; row <= n; ++row) {
            // Row 0 is the header, so records shift by one. With three records, a newest-first tab
            // shows records 2, 1, 0 in rows 1, 2, 3, and another tab shows 0, 1, 2.
            const KMoneyRecord* r = m.getrecord(tab.list, 0, tab.newest_first ? n - row : row - 1);
            std::vector<std::string> want;
            for (const tfdesk::BookCell& c : tfdesk::book_row(t, *r, running)) want.push_back(c.caption);
            EXPECT_EQ(shown_row(g, row), want) << tab.caption << " row " << row;
        }
    }
    // By race: the money, counted from the tickets and the payouts.
    CTfmatrix& races = *grids.grid(0);
    long long stake = 0, ret = 0;
    for (int row = 1; row < races.GetRowCount(); ++row) {
        stake += std::atoll(races.GetCaption(row, 5).c_str());
        ret += std::atoll(races.GetCaption(row, 6).c_str());
    }
    long long want_stake = 0;
    // The amounts 1 to 9 on kHit make 45, and the three single tickets bring them to 48, so the
    // stake is 4800 yen.
    for (const Ticket& t : tickets) want_stake += t.amount * 100LL;
    EXPECT_EQ(stake, want_stake);
    EXPECT_EQ(ret, hit_returns + heat_pay + 300) << "the dead heat pays both win tickets";
    // The race cells link to the race: their data is its code.
    EXPECT_EQ(races.GetDate(1, 0).size(), 12u);
    // The hit races: kHit's eight kinds and the dead heat's 単勝.
    EXPECT_EQ(grids.grid(8)->GetRowCount(), 1 + 9);
    // The 投票券 column in its colours, with the type as its data.
    for (int row = 1; row < grids.grid(4)->GetRowCount(); ++row) {
        // The name and the type are read from the same cell, caption and data, so a row whose
        // colour and name come from another type would not pass unseen.
        std::string name = grids.grid(4)->GetCaption(row, 0);
        int type = std::atoi(grids.grid(4)->GetDate(row, 0).c_str());
        EXPECT_EQ(name, tfdesk::book_type_name(type));
    }
    // Each tab is chosen once and its own grid must then be visible.
    for (int t = 0; t < tfdesk::book_tab_count; ++t) {
        grids.select_tab(t);
        EXPECT_TRUE(grids.grid(t)->visible());
    }
    grids.select_tab(0);
    EXPECT_TRUE(shot(frame(), "income_book.png"));
    grids.select_tab(6);
    EXPECT_TRUE(shot(frame(), "income_book_courses.png"));
}

// Calls book_row on a record made by hand, with no world or window. The values sit on the limits
// where the colour changes.
TEST(IncomeBookCells, SignsAndRatesTakeTheirColoursAndMoneyIsShownInYen) {
    constexpr ui::Color blue = ui::rgb(0, 0, 255), red = ui::rgb(255, 0, 0);
    KMoneyRecord r;
    r.date = 20080105;
    r.kaisai = "1京1";
    r.raceno = 11;
    r.racename = "テスト特別";
    r.racecode = kHit;
    r.type = 4;
    r.stakeyen = 1000;
    // Stake and return are equal, so the balance is exactly 0 and the rate exactly 100.0 %: both
    // are limits, and they fall on different colours.
    r.returnyen = 1000;
    r.returnrate = 1000;
    // Tenths of a percent again. The caption drops the last digit and does not round, so 29.9 %
    // reads "29%".
    r.hitrate = 299;
    long long running = 0;
    auto cells = tfdesk::book_row(0, r, running);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0].caption, "2008/01/05");
    EXPECT_TRUE(cells[0].link);
    EXPECT_EQ(cells[0].data, kHit);
    EXPECT_EQ(cells[2].caption, "11");
    EXPECT_EQ(cells[4].caption, "馬連");
    EXPECT_EQ(cells[4].data, "4");
    EXPECT_EQ(cells[4].text, blue);
    EXPECT_EQ(cells[7].caption, "+0");
    EXPECT_EQ(cells[7].text, red) << "a balance of 0 is red";
    EXPECT_EQ(cells[8].caption, "100%");
    EXPECT_EQ(cells[8].text, blue) << "100.0 % is blue";
    EXPECT_EQ(cells[9].caption, "29%");
    EXPECT_EQ(cells[9].text, red) << "29.9 % is red";
    // A year past the int range of ten-yen units: the exact sums.
    r.stake = INT_MAX;
    // 30,000,000,000 yen is 3,000,000,000 units of ten yen, more than an int holds, so the stake
    // field stands at INT_MAX. The captions have to come from the yen fields to be right.
    r.stakeyen = 30000000000LL;
    r.returnyen = 1230;
    r.ret = 123;
    cells = tfdesk::book_row(1, r, running);
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[1].caption, "30000000000");
    EXPECT_EQ(cells[2].caption, "1230");
    // 1230 - 30000000000. The running sum was still 0 here, as the first record's balance was 0,
    // so the running total in the last cell is the same number.
    EXPECT_EQ(cells[3].caption, "-29999998770");
    EXPECT_EQ(cells[6].caption, "-29999998770") << "the running total";
    cells = tfdesk::book_row(1, r, running);
    // The same record once more adds the same loss again, which shows that the sum is carried from
    // call to call by the caller's variable.
    EXPECT_EQ(cells[6].caption, "-59999997540");
}

// Column 3 holds the balance and column 6 the running total. The running total must be worked out
// afresh for each order, since it sums the rows from the top as they are shown.
TEST_F(IncomeBook, HeaderClicksSortAscendingDescendingAndBackWithTheRunningTotal) {
    start_book("book-sort");
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    CSyuushiGrid& grids = *book->grid();
    const int tab = 6;  // コース別
    CTfmatrix& g = *grids.grid(tab);
    // The header and at least two rows: with one row, each order would look the same.
    ASSERT_GE(g.GetRowCount(), 3);
    // Row 0 is the header. The click data lives on this function's stack and is passed by address,
    // so it must go by send, which has handled the message before it returns.
    auto click = [&](int col) {
        GridClickInfo info{col, 0, "", ""};
        grids.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&info));
    };
    auto profits = [&] {
        std::vector<long long> out;
        for (int row = 1; row < g.GetRowCount(); ++row) out.push_back(std::atoll(g.GetViewCaption(row, 3).c_str()));
        return out;
    };
    // Adds the balances down the rows on show and compares each sum with column 6. Balances of
    // +100 and -300 must show "+100" and "-200"; the sign is written for 0 too, as "+0".
    auto running_follows = [&] {
        long long sum = 0;
        for (int row = 1; row < g.GetRowCount(); ++row) {
            sum += std::atoll(g.GetViewCaption(row, 3).c_str());
            char want[32];
            std::snprintf(want, sizeof want, "%+lld", sum);
            if (g.GetViewCaption(row, 6) != want) return false;
        }
        return true;
    };
    const std::vector<long long> unsorted = profits();
    // The expected orders are made from the values read before the first click. Sorting through
    // the reverse iterators leaves the vector descending.
    std::vector<long long> up = unsorted, down = unsorted;
    std::sort(up.begin(), up.end());
    std::sort(down.rbegin(), down.rend());
    click(3);
    EXPECT_EQ(profits(), up);
    EXPECT_TRUE(running_follows());
    click(3);
    EXPECT_EQ(profits(), down);
    EXPECT_TRUE(running_follows());
    // The third click on the same header brings back the order the grid had at the start, not a
    // further sort.
    click(3);
    EXPECT_EQ(profits(), unsorted);
    EXPECT_TRUE(running_follows());
    // 累計 does not sort.
    click(6);
    EXPECT_EQ(profits(), unsorted);
}

struct Opened {
    int kind;
    std::string code;
};
// record_open is a free function and has no other place to put what it sees. The vector outlives a
// test, so a test that reads it clears it first.
std::vector<Opened> opened;
// Returning null means that no window is made; the request is noted and nothing else happens.
tfdesk::FramePtr record_open(const tfdesk::OpenRequest& r) {
    opened.push_back({r.kind, r.code});
    return nullptr;
}

TEST_F(IncomeBook, ARaceCellOpensItsResultAndOtherCellsNothing) {
    start_book("book-link");
    // The change is made in a copy, where only the row of kind 6 gets the recorder. The book's own
    // kind 9 keeps its opener, so open_book still makes a real window.
    std::vector<tfdesk::WindowKindRow> kinds(tfdesk::window_kinds().begin(), tfdesk::window_kinds().end());
    for (auto& k : kinds)
        if (k.kind == 6) k.by_code = record_open;
    frame().set_kind_table(kinds);
    opened.clear();
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    CSyuushiGrid& grids = *book->grid();
    CTfmatrix& g = *grids.grid(0);
    auto click = [&](int tab, int col, int row) {
        CTfmatrix& grid = *grids.grid(tab);
        // The click data holds a bare pointer into this string, so the string needs a name and has
        // to live until send returns.
        std::string data = grid.GetDate(row, col);
        GridClickInfo info{col, row, "", data.c_str()};
        grids.send(CTfmatrix::WM_GRIDCLICKED, grid.handle(), reinterpret_cast<ui::LParam>(&info));
    };
    // Column 3 is a race cell as column 0 is, and must open the race whose code column 0 carries.
    click(0, 3, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, 6);
    EXPECT_EQ(opened[0].code, g.GetDate(1, 0));
    // A money cell, a cell of the second tab and a ticket kind. The last one has data too, its
    // type number, so having data must not be enough to make a cell a link.
    click(0, 5, 1);
    click(1, 0, 1);
    click(4, 0, 1);
    EXPECT_EQ(opened.size(), 1u) << "only the race cells link";
    // The tab of hit races links like the first tab.
    click(8, 0, 1);
    EXPECT_EQ(opened.size(), 2u);
    frame().set_kind_table(tfdesk::window_kinds());
}

TEST_F(IncomeBook, PrintsSixHeaderLinesThenTheSelectedTabsGrid) {
    start_book("book-print");
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    fs::path pdf = fs::path(bets_dir()) / "income_book.pdf";
    // A PDF left by an earlier run would satisfy the check that the file exists, so it is removed
    // first.
    fs::remove(pdf);
    // The variable sends the print to a file. It is set for this one command and taken away again,
    // as it would apply to later prints in the process.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    frame().run_command(ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(pdf));
    // pdftotext writes UTF-8, while the texts looked for are in code page 932, so its output is
    // converted before the search.
    std::string text = win::utf8_to_cp932(guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"));
    EXPECT_NE(text.find("収支管理"), std::string::npos);
    EXPECT_NE(text.find("2008年 総購入額"), std::string::npos);
    EXPECT_NE(text.find("払戻金合計"), std::string::npos);
    EXPECT_NE(text.find("[レース別]"), std::string::npos);
    EXPECT_NE(text.find("レース名"), std::string::npos);
    // Text taken out of a PDF does not keep its blanks exactly, so the column layout is checked on
    // the lines of the print job.
    const auto& job = book->grid()->print_job();
    ASSERT_EQ(job.lines.size(), 6u);
    EXPECT_EQ(job.lines[5], "  [レース別]");
    KMoney m(&program->m_db);
    m.exec(2008);
    EXPECT_EQ(job.lines, tfdesk::book_print_header(2008, m, 0));
    // The header's lines as the book writes them.
    char line[200];
    // The width of 12 counts bytes, not characters, and 円 takes two bytes in code page 932. The
    // stake is therefore padded by its length in that encoding.
    std::snprintf(line, sizeof line, "  %4d年 総購入額  : %12s 的中レース  : %6d 回収率: %3d.%d％", 2008,
                  m.totalstake.c_str(), m.hitcount, m.returnrate / 10, m.returnrate % 10);
    EXPECT_EQ(job.lines[2], line);
    guitest::run("pdftoppm -png -r 60 -f 1 -l 1 '" + pdf.string() + "' '" + bets_dir() + "/income_book_print'");
}

// A book window with nothing to show: zeros, header rows, an empty graph.
void expect_empty_book(CSyuushiFrame* book) {
    // A null book is reported here and ends this helper only, so the test must look at the pointer
    // itself before it goes on to use the window.
    ASSERT_NE(book, nullptr);
    CSyuushiView& v = *book->view();
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_SPENT), "0円 ");
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_PAYOUT), "0円 ");
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_RETURN_RATE), "0.0％ ");
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_HIT_RATE), "0.0％ ");
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_HITS), "0 ");
    // The one row is the header.
    for (int t = 0; t < tfdesk::book_tab_count; ++t) EXPECT_EQ(book->grid()->grid(t)->GetRowCount(), 1) << t;
    EXPECT_EQ(v.graph_state().points, 0);
    // Without points there is no value to fit, and the scale falls back to a unit of 1000 yen, the
    // same as the first case of the label test.
    EXPECT_EQ(v.graph_state().scale.labels[0], "2千");
    EXPECT_EQ(v.graph_state().scale.labels[4], "-2千");
    EXPECT_FALSE(v.item(CSyuushiView::IDC_PREV)->enabled());
    EXPECT_FALSE(v.item(CSyuushiView::IDC_NEXT)->enabled());
}

CSyuushiFrame* open_without_command(tfdesk::CMainFrame& f) {
    // The menu command is off when there are no tickets, so the window is asked for directly from
    // the frame. The member pointer names which opener of the kind's row is used.
    tfdesk::OpenRequest req;
    req.kind = 9;
    if (f.open_new(req, &tfdesk::WindowKindRow::by_code) != 1) return nullptr;
    return dynamic_cast<CSyuushiFrame*>(f.child_of(9, ""));
}

TEST_F(IncomeBook, AYearWithoutTicketsShowsZerosHeaderRowsAndAnEmptyGraph) {
    start("book-empty");
    EXPECT_FALSE(enabled(frame(), tfdesk::ID_MONEY_VIEW)) << "no tickets: the command is off";
    CSyuushiFrame* book = open_without_command(frame());
    expect_empty_book(book);
    if (book) {
        EXPECT_TRUE(shot(*book, "income_book_empty.png"));
    }
}

TEST_F(IncomeBook, ABrokenBookIsKeptAsideAndTheYearShowsEmpty) {
    start("book-broken");
    // A line of a wrong length: the book does not load and is kept aside.
    fs::create_directories(user_folder());
    std::ofstream(user_folder() / "kbet.dat", std::ios::binary) << "2008010500200801051130102000000001\r\nxx\r\n";
    KBet b(&program->m_db);
    // rollback reads the book from the disk again, which fails on the short line. The window
    // opened afterwards must cope with a book that did not load and show the same as one without
    // tickets.
    EXPECT_EQ(b.rollback(), -1);
    EXPECT_TRUE(fs::exists(user_folder() / "kbet.bad"));
    expect_empty_book(open_without_command(frame()));
}

// --- the graph ---------------------------------------------------------------------

TEST(IncomeGraph, TheLabelsOfEachUnit) {
    // The unit counts thousands of yen, while the largest value counts tens of yen. Index 0 lets
    // the graph choose its unit; the other indices are fixed units from the combo box.
    struct Case {
        const char* name;
        double largest;  // tens of yen
        int points, unit_index;
        int unit;
        const char* two;
        const char* one;
    };
    const Case cases[] = {
        {"no points", 0, 0, 0, 1, "2千", "1千"},
        {"no points but a value", 50000, 0, 0, 1, "2千", "1千"},
        {"5千円", 0, 5, 3, 5, "1万", "5千"},
        {"50万円", 0, 5, 9, 500, "100万", "50万"},
        {"5000万円", 0, 5, 15, 50000, "1億", "5000万"},
        {"automatic, 123,450 yen", 12345, 5, 0, 42, "8.4万", "4.2万"},
        {"automatic, a round ten", 2701, 5, 0, 10, "2万", "1万"},
        {"automatic, 5.5万 and 11万", 16500, 5, 0, 55, "11万", "5.5万"},
        {"1万円", 0, 1, 4, 10, "2万", "1万"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An automatic unit is the value divided by three, rounded up to whole thousands. 123,450
        // yen gives 41.15 and so 42; 27,010 yen gives 9.003 and so 10; 165,000 yen gives exactly
        // 55 and stays there. A largest value without points is ignored.
        tfdesk::GraphScale s = tfdesk::graph_scale(c.largest, c.points, c.unit_index);
        EXPECT_EQ(s.unit, c.unit);
        // Three units fill one half of the graph, and a unit of 1000 yen is 100 tens of yen, hence
        // 300. The labels stand at one and two units on either side of zero.
        EXPECT_EQ(s.scale, c.unit * 300.0);
        EXPECT_EQ(s.labels[0], c.two);
        EXPECT_EQ(s.labels[1], c.one);
        EXPECT_EQ(s.labels[2], "0");
        EXPECT_EQ(s.labels[3], std::string("-") + c.one);
        EXPECT_EQ(s.labels[4], std::string("-") + c.two);
    }
    // A full date gives month and day with the month padded to two places. A monthly point carries
    // its month times 100, so 1200 is December.
    EXPECT_EQ(tfdesk::graph_date_label(20080105), " 1/5");
    EXPECT_EQ(tfdesk::graph_date_label(1200), "12月");
}

TEST(IncomeGraph, BarsAreAtLeastOnePixelAndHeldToSixtyAndTheLineIsClipped) {
    // The zero line lies at y 60, and 300 fills the 60 pixels above or below it. A value of 100 is
    // therefore 100 / 300 * 60 = 20 pixels.
    const double scale = 300;  // one unit of 1000 yen
    struct Case {
        const char* name;
        double value;
        int r;
        ui::Rect rect;
        bool positive;
    };
    // Bars are 20 wide and 40 apart, beginning at 94, so place 2 begins at 94 + 2 * 40 = 174.
    // Gains end at 61 and losses begin at 60, so both cover the zero line's own row.
    const Case cases[] = {
        {"a tiny gain: 1 pixel", 0.01, 0, {94, 60, 114, 61}, true},
        {"a tiny loss: 1 pixel", -0.01, 1, {134, 60, 154, 61}, false},
        {"a gain of one unit: 20 pixels", 100, 0, {94, 40, 114, 61}, true},
        {"a loss of one unit", -100, 0, {94, 60, 114, 81}, false},
        {"a huge gain: held at 60", 1e9, 2, {174, 0, 194, 61}, true},
        {"a huge loss: held at 60", -1e9, 2, {174, 60, 194, 121}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = tfdesk::graph_bar(c.value, scale, c.r);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->rect, c.rect);
        EXPECT_EQ(bar->positive, c.positive);
    }
    // A balance of exactly 0 has no bar, although the smallest gain or loss has one pixel.
    EXPECT_FALSE(tfdesk::graph_bar(0, scale, 0));
    // The running line: inside, clipped at the top and the bottom, outside.
    using P = std::pair<ui::Point, ui::Point>;
    // The line to place 1 runs from the middle of bar 0, x 104, to the middle of bar 1, x 144.
    EXPECT_EQ(tfdesk::graph_line(1, 60, 40), (P{{104, 60}, {144, 40}}));
    // A rise of 80 pixels over a step of 40 reaches the top edge halfway, at 104 + 20 = 124.
    EXPECT_EQ(tfdesk::graph_line(1, 40, -40), (P{{104, 40}, {124, 0}}));
    // The line comes back inside at y 120 after 80 of its 100 pixels, so it begins at 104 + 32 =
    // 136. The next case leaves after 20 of 100, at 104 + 8 = 112, and its end is put one pixel
    // further, at 121.
    EXPECT_EQ(tfdesk::graph_line(1, 200, 100), (P{{136, 120}, {144, 100}}));
    EXPECT_EQ(tfdesk::graph_line(1, 100, 200), (P{{104, 100}, {112, 121}}));
    // Both ends lie beyond the same edge, so no part of the line is to be drawn.
    EXPECT_FALSE(tfdesk::graph_line(2, -5, -1));
    EXPECT_FALSE(tfdesk::graph_line(2, 130, 122));
    int width = 0;
    // Of 555 pixels 65 go to the left part, and the remaining 490 hold twelve whole steps of 40,
    // which is the 480 in the width. Eleven points are counted as shown.
    EXPECT_EQ(tfdesk::graph_visible_points(555, 3, width), 11);
    EXPECT_EQ(width, 480 + 65);
}

TEST_F(IncomeBook, TheGraphDrawsBarsAndTheLineOfTheShownPoints) {
    start_book("book-graph");
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    CSyuushiView& v = *book->view();
    // This is a reference to the view's live state, so the later checks see what each change of
    // the combo boxes did without asking again.
    const tfdesk::GraphState& g = v.graph_state();
    EXPECT_EQ(g.points, 2) << "two race days";
    EXPECT_GT(g.visible, 2);
    // Monthly: twelve points.
    v.combo(CSyuushiView::IDC_SPAN)->set_cur_sel(1);
    // Setting the selection from code is followed by the notice that a user's choice would send;
    // the view acts on that notice.
    v.send(ui::msg::command, ui::make_wparam(CSyuushiView::IDC_SPAN, ui::cbn::sel_change),
           static_cast<ui::LParam>(v.item(CSyuushiView::IDC_SPAN)->handle()));
    EXPECT_EQ(g.points, 12);
    v.combo(CSyuushiView::IDC_SPAN)->set_cur_sel(0);
    v.send(ui::msg::command, ui::make_wparam(CSyuushiView::IDC_SPAN, ui::cbn::sel_change),
           static_cast<ui::LParam>(v.item(CSyuushiView::IDC_SPAN)->handle()));
    // The pixels: the first point's bar in its colour at its place.
    KMoney m(&program->m_db);
    m.exec(2008);
    const KMoneyGraph* p = m.getgraphdata(0, 0, 0);
    ASSERT_NE(p, nullptr);
    // The bitmap starts in a colour the graph does not use in the checked places, so a pixel left
    // undrawn cannot pass for a drawn one.
    ui::Bitmap image(600, tfdesk::graph_height + tfdesk::graph_label_height, ui::rgb(1, 2, 3));
    {
        // The inner scope ends the drawing context before the next one is opened on the same
        // bitmap to read the pixels.
        ui::ImageDC dc(image);
        v.graph().draw(dc, 600);
    }
    // A first day whose balance is 0 has no bar, and then there is no bar pixel to check.
    if (auto bar = tfdesk::graph_bar(p->value, g.scale.scale, 0)) {
        ui::ImageDC dc(image);
        // Two pixels in from the left edge, well away from the middle of the bar, where the
        // running line passes and would cover the colour.
        ui::Color c = dc.pixel(bar->rect.left + 2, bar->rect.top);
        EXPECT_EQ(c, bar->positive ? ui::rgb(0, 0, 255) : ui::rgb(255, 0, 0));
    }
    {
        ui::ImageDC dc(image);
        // This point lies left of the first vertical line at x 64, where neither bars nor the
        // running line reach.
        EXPECT_EQ(dc.pixel(10, 10), ui::sys_color(ui::syscolor::btn_face));
        EXPECT_EQ(dc.pixel(64, 30), ui::rgb(100, 100, 100)) << "the first vertical line";
    }
    image.image().save(QString::fromStdString(bets_dir() + "/income_graph.png"));
}

TEST_F(IncomeBook, FilterSpanUnitAndTheScrollButtons) {
    start_book("book-settings");
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    CSyuushiView& v = *book->view();
    const tfdesk::GraphState& g = v.graph_state();
    // Selects an entry and sends the notice the view waits for, so that each step below runs the
    // same path as a choice by hand.
    auto pick = [&](int id, int index) {
        v.combo(id)->set_cur_sel(index);
        v.send(ui::msg::command, ui::make_wparam(id, ui::cbn::sel_change),
               static_cast<ui::LParam>(v.item(id)->handle()));
    };
    // 単勝 only: the grids and the graph follow, the totals stay the year's.
    std::string spent = v.item_text(CSyuushiView::IDC_SPENT);
    pick(CSyuushiView::IDC_FILTER, 1);
    EXPECT_EQ(book->m_filter, 1);
    // The fifth tab has one row per ticket kind, so the filter leaves the header and a single row.
    EXPECT_EQ(book->grid()->grid(4)->GetRowCount(), 2) << "one ticket kind";
    EXPECT_EQ(book->grid()->grid(4)->GetCaption(1, 0), "単勝");
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_SPENT), spent);
    KMoney m(&program->m_db);
    m.exec(2008);
    EXPECT_EQ(book->grid()->grid(0)->GetRowCount(), m.getrecordcount(0, 1) + 1);
    pick(CSyuushiView::IDC_FILTER, 0);
    EXPECT_EQ(book->grid()->grid(0)->GetRowCount(), m.getrecordcount(0, 0) + 1);
    // A fixed unit of 5千円.
    pick(CSyuushiView::IDC_UNIT, 3);
    EXPECT_EQ(g.scale.unit, 5);
    EXPECT_EQ(g.scale.labels[1], "5千");
    // Monthly in a narrow window: twelve points, more than the graph
    // shows, so it scrolls.
    book->set_frame_rect({0, 0, 300, 500});
    guitest::app().process_events();
    pick(CSyuushiView::IDC_SPAN, 1);
    ASSERT_EQ(g.points, 12);
    ASSERT_LT(g.visible, 12);
    EXPECT_TRUE(v.item(CSyuushiView::IDC_NEXT)->enabled());
    v.button(CSyuushiView::IDC_PREV)->click();
    EXPECT_EQ(g.first, 0) << "nothing before the first";
    // Twenty clicks are more than the twelve points, so the scrolling must stop by itself. With
    // five points visible, it would stop at 7, showing places 7 to 11.
    for (int i = 0; i < 20; ++i) v.button(CSyuushiView::IDC_NEXT)->click();
    EXPECT_EQ(g.first, 12 - g.visible) << "the last point shown at the right";
    // Another unit keeps the point shown first; another span starts again.
    pick(CSyuushiView::IDC_UNIT, 4);
    EXPECT_EQ(g.first, 12 - g.visible);
    pick(CSyuushiView::IDC_SPAN, 0);
    // The old place would mean nothing among the two daily points, so the graph goes back to the
    // start, and the button to the right is off because both points fit.
    EXPECT_EQ(g.first, 0);
    EXPECT_FALSE(v.item(CSyuushiView::IDC_NEXT)->enabled());
}

// By the keys alone, in the frame as a person has it: the grid has the
// keyboard when the book opens; F6 gives it to the year, whose Down shows
// the year before (no tickets: zeros and empty grids); Tab goes on to the
// graph's unit (the scroll buttons are off without points), whose Down
// takes 1千円; F6 gives the grid back. The focus shows on each box.
TEST_F(IncomeBook, F6ReachesTheYearAndTheGraphsUnitAndTheirKeysChangeThem) {
    start_book("book-keys");
    // A database whose results begin the year before: two years to choose.
    sql("update ZQYEAR set MINYEARSEI=2007");
    // Key events reach the widget with the focus only in a shown and active window, so this comes
    // before the book is opened and takes the focus.
    frame().show();
    QApplication::setActiveWindow(frame().widget());
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    CSyuushiView& v = *book->view();
    ASSERT_EQ(v.combo(CSyuushiView::IDC_YEAR)->count(), 2);
    // The key goes to the frame's native window and not to a chosen widget. Qt then finds the
    // receiver by the focus, so shortcuts and tab order are tested as well.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(frame().widget()->windowHandle(), k, mods);
        guitest::app().process_events();
    };
    auto focused = [] { return ui::Window::focus(); };
    ASSERT_EQ(focused(), book->grid()->grid(0)) << "opened: the grid of the tab on show";

    key(Qt::Key_F6);
    ASSERT_EQ(focused(), v.item(CSyuushiView::IDC_YEAR))
        << "F6: the year, not " << (focused() ? focused()->class_name() : "nothing");
    EXPECT_TRUE(frame().widget()->testAttribute(Qt::WA_KeyboardFocusChange)) << "its focus is drawn";
    // The years are listed newest first, so Down leads from 2008 to 2007.
    key(Qt::Key_Down);
    EXPECT_EQ(book->m_year, 2007);
    EXPECT_EQ(v.item_text(CSyuushiView::IDC_SPENT), "0円 ");
    EXPECT_EQ(book->grid()->grid(0)->GetRowCount(), 1) << "the header row alone";

    std::vector<int> reached;
    // The loop is held to eight steps, so that a focus that never arrives ends in a failed
    // comparison and not in an endless loop. The ids met on the way are kept, which shows that the
    // disabled scroll buttons were passed over.
    for (int i = 0; i < 8 && focused() != v.item(CSyuushiView::IDC_UNIT); ++i) {
        key(Qt::Key_Tab);
        reached.push_back(focused() ? focused()->id() : 0);
    }
    EXPECT_EQ(reached, (std::vector<int>{CSyuushiView::IDC_SPAN, CSyuushiView::IDC_UNIT}));
    key(Qt::Key_Down);
    // The combo box stood on the automatic unit, and one step down is the fixed unit of 1000 yen.
    EXPECT_EQ(v.graph_state().scale.unit, 1);
    EXPECT_EQ(v.graph_state().scale.labels[1], "1千");
    EXPECT_TRUE(shot(frame(), "income_book_keys.png"));

    key(Qt::Key_F6);
    EXPECT_EQ(focused(), book->grid()->grid(0)) << "F6 back: the grid, not its form";
    key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), v.item(CSyuushiView::IDC_YEAR)) << "Shift+F6";
}

// --- the input dialog ---------------------------------------------------------------

class IncomeInput : public Income {
protected:
    // Runs the dialog through 32789; work sees it open.
    void run_input(const std::function<void(CSyuushiInputDlg&)>& work) {
        // The dialog is modal, so run_command returns only after it has closed. The work must be
        // registered before the command, and it then runs from inside the dialog's own loop.
        when_open<CSyuushiInputDlg>([&](CSyuushiInputDlg& d) {
            work(d);
            // Closes what the work left open, also when an assertion ended the work early; the
            // modal loop would otherwise wait without end. Work that pressed OK or Cancel itself
            // has already closed the dialog, hence the tests before the click.
            if (d.is_created() && d.visible()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(tfdesk::ID_MONEY_INPUT);
    }
    static void pick(CSyuushiInputDlg& d, int id, const std::string& text) {
        ui::ComboBox* c = d.combo(id);
        // Looks the entry up by its whole text, so the caller has to pad numbers as the list does.
        int at = c->find_exact(text);
        ASSERT_GE(at, 0) << win::cp932_to_utf8(text);
        c->set_cur_sel(at);
        d.send(ui::msg::command, ui::make_wparam(id, ui::cbn::sel_change), static_cast<ui::LParam>(c->handle()));
    }
    static void choose(CSyuushiInputDlg& d, int id, int kind_or_method) {
        // Finds the entry by its data and not by its position, because the positions shift when a
        // kind is not offered: in a race of eight runners 馬連 stands at position 2 but is still
        // kind 3. Kinds count from 0, one less than the type in the ticket.
        ui::ListBox* l = d.list_box(id);
        for (int i = 0; i < l->count(); ++i)
            if (l->item_data(i) == kind_or_method) l->set_cur_sel(i);
        d.send(ui::msg::command, ui::make_wparam(id, ui::lbn::sel_change), static_cast<ui::LParam>(l->handle()));
    }
    static void race(CSyuushiInputDlg& d, const std::string& code) {
        // The race code has the month at 6, the day at 8 and the race number at 10. "002008010511"
        // gives " 1月 5日" and "11Ｒ".
        int month = std::atoi(code.substr(6, 2).c_str()), day = std::atoi(code.substr(8, 2).c_str());
        char text[32];
        std::snprintf(text, sizeof text, "%2d月%2d日", month, day);
        // The day comes first, because choosing it fills the list from which the race is picked.
        // The place is left alone, as a day in this world has a single one.
        pick(d, CSyuushiInputDlg::IDC_DAY, text);
        std::snprintf(text, sizeof text, "%2dＲ", std::atoi(code.substr(10, 2).c_str()));
        pick(d, CSyuushiInputDlg::IDC_RACE, text);
    }
    // A click toggles the box, so ticking the same horse twice takes it away again.
    static void tick(CSyuushiInputDlg& d, int row, int horse) { d.button(tfvote::horse_box_id(row, horse))->click(); }
    static std::vector<std::string> list_texts(CSyuushiInputDlg& d, int column) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CSyuushiInputDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) out.push_back(l->item_text(i, column));
        return out;
    }
};

TEST(IncomeInputKinds, KindsByEraAndRunners) {
    struct Case {
        int runners, year;
        const char* offered;  // kinds 0-7
    };
    const Case cases[] = {{8, 2005, "11011111"}, {8, 2004, "11100111"}, {9, 2004, "11111111"},
                          {2, 2005, "11000111"}, {3, 2005, "11010111"}, {16, 2008, "11111111"}};
    // Character k of the answer stands for kind k. With eight runners, 2005 leaves out kind 2,
    // while 2004 keeps it and leaves out kinds 3 and 4; a ninth runner brings all eight back in
    // 2004. Two runners in 2005 have neither kind 3 nor kind 4, and a third runner brings kind 3
    // only.
    for (const Case& c : cases) {
        std::string got;
        for (int k = 0; k < 8; ++k) got += tfdesk::income_kind_offered(k, c.runners, c.year) ? '1' : '0';
        EXPECT_EQ(got, c.offered) << c.runners << " runners in " << c.year;
    }
}

TEST(IncomeInputList, EachTicketsLineAsTheListShowsIt) {
    // The odds are in tens of yen for a stake of 100 yen, so 35 is shown as 350, and the amount of
    // the ticket does not change it. INT_MAX and -1 both stand for no payout. The value one below
    // INT_MAX is a payout still and must not overflow when multiplied by ten.
    struct Case {
        int type, a, b, c, amount;
        double expected, low, high;
        const char* combination;
        const char* payout;
    };
    const Case cases[] = {
        {1, 7, 0, 0, 1, 35, 0, 0, " 7", "350"},
        {2, 7, 0, 0, 2, 30, 30, 52, " 7", "300-   520"},
        {3, 3, 3, 0, 1, INT_MAX, 0, 0, " 3- 3", "------"},
        {5, 3, 12, 0, 1, 90, 90, 123456, " 3-12", "900-1234560"},
        {6, 5, 1, 0, 1, -1, 0, 0, " 5> 1", "------"},
        {7, 1, 2, 3, 1, 2147483646, 0, 0, " 1- 2- 3", "21474836460"},
        {8, 5, 1, 9, 9999, 1234, 0, 0, " 5> 1> 9", "12340"},
    };
    for (const Case& c : cases) {
        tfdesk::TicketRow row;
        row.rec.type = c.type;
        row.rec.first = c.a;
        row.rec.second = c.b;
        row.rec.third = c.c;
        row.rec.amount = c.amount;
        row.expected = c.expected;
        row.low = c.low;
        row.high = c.high;
        row.race_no = 11;
        row.place_name = "京都";
        auto texts = tfdesk::ticket_texts(row);
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_EQ(texts[0], "京都");
        EXPECT_EQ(texts[1], "11Ｒ");
        EXPECT_EQ(texts[2], tfbets::vote_kinds[c.type - 1].name);
        // Numbers are padded to two places, joined by ">" where the order of finish counts and by
        // "-" where it does not.
        EXPECT_EQ(texts[3], c.combination) << c.type;
        EXPECT_EQ(texts[4], std::to_string(c.amount * 100));
        // Types 2 and 5 show a range whose upper end is padded to six places and simply grows when
        // it needs a seventh.
        EXPECT_EQ(texts[5], c.payout) << c.type;
    }
}

TEST_F(IncomeInput, TheCascadeFillsDaysPlacesRacesKindsAndMethods) {
    start_book("input-cascade");
    // The checks stand inside the callback and would not run at all if the dialog did not open, so
    // the test also asks whether the callback was reached.
    bool seen = false;
    run_input([&](CSyuushiInputDlg& d) {
        seen = true;
        EXPECT_EQ(d.text(), "収支入力");
        EXPECT_EQ(d.combo(CSyuushiInputDlg::IDC_YEAR)->text_at(0), "2008年");
        ui::ComboBox* days = d.combo(CSyuushiInputDlg::IDC_DAY);
        ASSERT_EQ(days->count(), 2);
        EXPECT_EQ(days->text_at(0), " 1月 6日") << "newest first";
        EXPECT_EQ(days->cur_sel(), 0);
        EXPECT_EQ(d.combo(CSyuushiInputDlg::IDC_PLACE)->count(), 1);
        ui::ComboBox* races = d.combo(CSyuushiInputDlg::IDC_RACE);
        ASSERT_EQ(races->count(), 12);
        EXPECT_EQ(races->text_at(0), " 1Ｒ");
        EXPECT_EQ(races->item_data(0), 8) << "runners";
        // 8 runners in 2008: no 枠連.
        ui::ListBox* kinds = d.list_box(CSyuushiInputDlg::IDC_KIND);
        ASSERT_EQ(kinds->count(), 7);
        EXPECT_EQ(kinds->text_at(2), "馬連");
        EXPECT_EQ(d.list_box(CSyuushiInputDlg::IDC_METHOD)->text_at(0), "通常");
        EXPECT_EQ(d.item_text(tfvote::IDC_FRAME_FIRST + 7), "8");
        EXPECT_EQ(d.item_text(tfvote::IDC_FRAME_FIRST + 8), "");
        EXPECT_TRUE(d.button(tfvote::horse_box_id(0, 8))->enabled());
        EXPECT_FALSE(d.button(tfvote::horse_box_id(0, 9))->enabled());
        // The day's tickets: kNoOdds' 馬連 on day 1/6, no odds.
        char pair[16];
        std::snprintf(pair, sizeof pair, "%2d-%2d", lose_a, lose_b);
        EXPECT_EQ(list_texts(d, 3), std::vector<std::string>{pair});
        EXPECT_EQ(list_texts(d, 5), std::vector<std::string>{"------"});
        EXPECT_EQ(d.item_text(CSyuushiInputDlg::IDC_TOTAL), "100円 ");
        EXPECT_TRUE(d.item(CSyuushiInputDlg::IDC_DELETE)->enabled());
        // The other day: kHit's and the dead heat's tickets, newest first.
        race(d, kHit);
        // The list shows the tickets of the whole day, not of the chosen race: nine on kHit and
        // two on kHeat.
        EXPECT_EQ(d.list_view(CSyuushiInputDlg::IDC_LIST)->item_count(), 11);
        std::vector<std::string> kinds_col = list_texts(d, 2);
        EXPECT_EQ(kinds_col.front(), "単勝") << "the dead heat's tickets came last";
        // The oldest ticket is at the bottom: the first one added for kHit, with an amount of 1
        // and so 100 yen.
        EXPECT_EQ(list_texts(d, 4).back(), "100");
        // A 単勝 with odds shows its expected payout.
        EXPECT_EQ(list_texts(d, 5).back().find_first_not_of("0123456789"), std::string::npos);
        EXPECT_TRUE(shot(d, "income_input.png"));
        // The horse numbers stand apart: between two neighbours' texts,
        // each centred in its label, at least a blank of the dialog's font
        // ("10" to "18" ran together).
        ui::Bitmap scratch(8, 8);
        // Nothing is drawn here; the context serves to measure texts in the dialog's own font.
        ui::ImageDC dc(scratch);
        dc.select_font(&d.dialog_font());
        const int blank = dc.text_extent(" ").cx;
        // The numbers' ids follow one another, except that IDC_TOTAL falls within the run. From
        // there on each label's id is one higher.
        auto label = [&](int h) {
            int id = CSyuushiInputDlg::IDC_HORSE_NUMBER_FIRST + h - 1;
            if (id >= CSyuushiInputDlg::IDC_TOTAL) ++id;
            return d.item(id);
        };
        for (int h = 1; h < 18; ++h) {
            SCOPED_TRACE(h);
            ui::Window* a = label(h);
            ui::Window* b = label(h + 1);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(a->text(), std::to_string(h));
            const ui::Rect ra = a->window_rect(), rb = b->window_rect();
            // The edges of centred text: a label from 100 to 120 with a text 12 wide has that text
            // from 104 to 116.
            const int right = (ra.left + ra.right + dc.text_extent(a->text()).cx) / 2;
            const int left = (rb.left + rb.right - dc.text_extent(b->text()).cx) / 2;
            EXPECT_GE(left - right, blank);
        }
    });
    EXPECT_TRUE(seen);
}

TEST_F(IncomeInput, ATrifectaBoxOfEighteenAdds4896TicketsAndOkWritesThem) {
    start_book("input-4896");
    // The race has sixteen runners. Raising the stored number lets the dialog enable all eighteen
    // boxes and so make the largest box there is.
    sql("update ZQSEI1 set TOSU=18 where RACECD='" + kBig + "'");
    const std::size_t before = book_bytes().size();
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kBig);
        EXPECT_EQ(d.combo(CSyuushiInputDlg::IDC_RACE)->item_data(d.combo(CSyuushiInputDlg::IDC_RACE)->cur_sel()), 18);
        choose(d, CSyuushiInputDlg::IDC_KIND, 7);
        choose(d, CSyuushiInputDlg::IDC_METHOD, tfbets::method::box);
        for (int h = 1; h <= 18; ++h) tick(d, 0, h);
        d.set_item_text(CSyuushiInputDlg::IDC_AMOUNT, "2");
        d.button(CSyuushiInputDlg::IDC_ADD)->click();
        EXPECT_TRUE(folder->boxes.empty());
        int added = 0;
        // Type and amount together single out the new tickets, as the book's own ticket of type 8
        // has an amount of 8.
        for (const auto& r : d.rows()) added += r.rec.type == 8 && r.rec.amount == 2;
        // First, second and third from eighteen horses in order: 18 * 17 * 16 = 4896.
        EXPECT_EQ(added, 4896);
        EXPECT_EQ(d.grid().rows()[0], 0u) << "the ticks are cleared";
        d.button(ui::id::ok)->click();
    });
    // A ticket takes 33 bytes in the file, so its growth tells how many were written, with none
    // lost or doubled.
    EXPECT_EQ(book_bytes().size(), before + 4896 * 33);
    // 馬連 and ３連複 boxes of 18: 153 and 816.
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kBig);
        // Pairs from eighteen are 18 * 17 / 2 = 153, and threes 18 * 17 * 16 / 6 = 816. These are
        // not saved, since run_input closes this dialog by Cancel.
        for (auto [kind, want] : {std::pair{3, 153}, std::pair{6, 816}}) {
            choose(d, CSyuushiInputDlg::IDC_KIND, kind);
            choose(d, CSyuushiInputDlg::IDC_METHOD, tfbets::method::box);
            for (int h = 1; h <= 18; ++h) tick(d, 0, h);
            std::size_t n = d.rows().size();
            d.add();
            EXPECT_EQ(d.rows().size() - n, static_cast<std::size_t>(want)) << kind;
        }
    });
}

TEST_F(IncomeInput, CloseLeavesTheBookByteForByteAndTheBookAsItWas) {
    start_book("input-close");
    const std::string before = book_bytes();
    ASSERT_FALSE(before.empty());
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        choose(d, CSyuushiInputDlg::IDC_KIND, 3);
        tick(d, 0, 1);
        tick(d, 0, 2);
        tick(d, 0, 3);
        // Bit h stands for horse h, so horses 1 and 2 give the bits 2 and 4. The third tick is not
        // taken up, because the plain method holds just the two horses a pair needs.
        EXPECT_EQ(d.grid().rows()[0], (tfbets::HorseSet{1} << 1 | tfbets::HorseSet{1} << 2)) << "通常 keeps two";
        d.add();
        EXPECT_EQ(d.rows().size(), 12u) << "the day's eleven and the new one";
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(book_bytes(), before);
    // Equal bytes on the disk would not show a ticket still held in memory, so the year is also
    // counted again through KBet and KMoney.
    KBet bet(&program->m_db);
    bet.searchrace_year(2008);
    KMoney m(&program->m_db);
    m.exec(2008);
    EXPECT_EQ(m.getrecordcount(0, 4), 2) << "kHit's and kNoOdds' 馬連 only";
}

// The user's folder read-only (a read-only bind as root, its write bits off
// otherwise): OK says in the user's words which file cannot be written and
// what to do, under the program's name; the dialog stays, and once the
// folder can be written again OK writes.
TEST_F(IncomeInput, AFailedWriteKeepsTheDialogSaysWhyAndOkTriesAgain) {
    start_book("input-readonly");
    const fs::path user = user_folder();
    const std::string before = book_bytes();
    bool open_after_ok = false;
    int result = 0;
    // Hooked up directly and not through run_input, because the test needs the value that do_modal
    // returns.
    when_open<CSyuushiInputDlg>([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        tick(d, 0, 3);
        d.add();
        // Messages from the steps before are dropped, so that the count below covers OK alone.
        folder->boxes.clear();
        {
            // The folder is read-only within this block alone; the guard's end gives it back
            // before the second OK.
            testsupport::ReadOnlyFolder read_only(user);
            ASSERT_TRUE(read_only.ok()) << read_only.why();
            d.button(ui::id::ok)->click();
        }
        open_after_ok = d.visible();
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, win::from_fs_path(user / "kbet.dat") +
                                             " に書き込めません。\n"
                                             "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                                             "書き込めるようにしてから、もう一度実行してください。")
            << win::cp932_to_utf8(folder->boxes[0].text);
        EXPECT_EQ(folder->boxes[0].caption, "tfdesk");
        EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
        // Writable again: OK writes.
        d.button(ui::id::ok)->click();
    });
    result = CSyuushiInputDlg().do_modal(&frame());
    EXPECT_TRUE(open_after_ok) << "the dialog stays after a failed write";
    EXPECT_EQ(result, ui::id::ok);
    // One record more, although OK was pressed twice: the failed attempt neither lost the ticket
    // nor left a part of it behind.
    EXPECT_EQ(book_bytes().size(), before.size() + 33);
}

// The disk full as OK writes the book (the kernel's file-size limit, which
// refuses the write as a full disk does): the box says so, naming the file.
TEST_F(IncomeInput, AFullDiskKeepsTheDialogAndSaysTheDiskIsFull) {
    start_book("input-full");
    const std::string before = book_bytes();
    bool open_after_ok = false;
    when_open<CSyuushiInputDlg>([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        tick(d, 0, 3);
        d.add();
        folder->boxes.clear();
        {
            // The limit holds for the whole process, so it lasts just for the click and ends with
            // the block.
            testsupport::FileSizeLimit full(0);
            ASSERT_TRUE(full.ok());
            d.button(ui::id::ok)->click();
        }
        open_after_ok = d.visible();
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "ディスクの空き容量が不足しているため、" +
                                             win::from_fs_path(user_folder() / "kbet.dat") +
                                             " に書き込めません。\n"
                                             "不要なファイルを削除するなどして空き容量を増やしてから、"
                                             "もう一度実行してください。")
            << win::cp932_to_utf8(folder->boxes[0].text);
        EXPECT_EQ(folder->boxes[0].caption, "tfdesk");
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(CSyuushiInputDlg().do_modal(&frame()), ui::id::cancel);
    EXPECT_TRUE(open_after_ok);
    // The old contents must still be there in full, so the failed write may not have cut the file
    // short first.
    EXPECT_EQ(book_bytes(), before) << "the book as it was";
}

TEST_F(IncomeInput, ABrokenBookIsNeverWrittenOver) {
    start("input-broken");
    fs::create_directories(user_folder());
    const std::string broken = "20080105002008010511301020000001\r\nxx\r\n";
    std::ofstream(user_folder() / "kbet.dat", std::ios::binary) << broken;
    // Loads the book once before the dialog opens, so that the failure to read it is already known
    // when OK is pressed.
    KBet(&program->m_db).rollback();
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        tick(d, 0, 3);
        d.add();
        // Just the new ticket, as nothing could be loaded from the file.
        EXPECT_EQ(d.rows().size(), 1u);
        folder->boxes.clear();
        d.button(ui::id::ok)->click();
        // The refusal leaves the dialog open with its ticket, and the file keeps its bytes, the
        // unreadable line included.
        EXPECT_TRUE(d.visible());
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "登録に失敗しました。");
    });
    EXPECT_EQ(book_bytes(), broken);
}

TEST_F(IncomeInput, AmountsOutOfRangeAndEmptyTicksAddNothing) {
    start_book("input-bad");
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        std::size_t n = d.rows().size();
        tick(d, 0, 3);
        // The values next to either end of the allowed range of 1 to 9999.
        for (const char* amount : {"0", "10000"}) {
            folder->boxes.clear();
            d.set_item_text(CSyuushiInputDlg::IDC_AMOUNT, amount);
            d.add();
            ASSERT_EQ(folder->boxes.size(), 1u) << amount;
            EXPECT_EQ(folder->boxes[0].text, "1 から 9999 までの整数を入力してください。");
        }
        EXPECT_EQ(d.rows().size(), n);
        d.set_item_text(CSyuushiInputDlg::IDC_AMOUNT, "1");
        choose(d, CSyuushiInputDlg::IDC_KIND, 3);
        folder->boxes.clear();
        d.add();
        // Two messages in this order: the horses are missing, and so there is no combination to
        // add.
        ASSERT_EQ(folder->boxes.size(), 2u);
        EXPECT_EQ(folder->boxes[0].text, "馬番を選択してください。");
        EXPECT_EQ(folder->boxes[1].text, "有効な買い目がありません。");
        EXPECT_EQ(d.rows().size(), n);
    });
}

TEST_F(IncomeInput, DeleteRemovesTheSelectedTicketAndDeleteAllTheDays) {
    start_book("input-delete");
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kHit);
        ASSERT_EQ(d.rows().size(), 11u);
        d.list_view(CSyuushiInputDlg::IDC_LIST)->select_item(0);
        // The number is copied before the click, since row 0 is a different ticket afterwards.
        int no = d.rows()[0].no;
        d.button(CSyuushiInputDlg::IDC_DELETE)->click();
        ASSERT_EQ(d.rows().size(), 10u);
        for (const auto& r : d.rows()) EXPECT_NE(r.no, no);
        d.button(CSyuushiInputDlg::IDC_DELETE_ALL)->click();
        // The day's other race is emptied too: the ten tickets left were those of kHit and kHeat
        // together.
        EXPECT_TRUE(d.rows().empty());
        EXPECT_FALSE(d.item(CSyuushiInputDlg::IDC_DELETE)->enabled());
        EXPECT_EQ(d.item_text(CSyuushiInputDlg::IDC_TOTAL), "0円 ");
    });
}

// A vote dialog of the desktop, as the real one lives beside the frame.
class DesktopVote : public ui::Dialog, public tfdesk::VoteDialogLink {
public:
    DesktopVote() : Dialog(make()) {}
    // The window is destroyed here, while this class's overrides are still in place; in the base
    // class's destructor they would no longer be called.
    ~DesktopVote() override { destroy(); }
    static ui::DialogTemplate make() {
        ui::DialogTemplate t;
        t.id = 9300;
        t.caption = "vote";
        t.cx = 100;
        t.cy = 40;
        t.controls = {ui::control(300, ui::ControlKind::push_button, "押す", ui::ws::child_visible, 10, 10, 40, 14)};
        return t;
    }
    int clicks = 0;
    bool running = false;
    void select_race(const WagerBetRace&) override {}
    void add_betcodes(const char*, int) override {}
    void show_normal() override {}
    void destroy_dialog() override {}
    // This is the answer that decides whether the frame accepts the input command, and a test sets
    // it through the member.
    bool voting() const override { return running; }
    void click_through_window_system() {
        // The click is given to the window and not to the button's widget. Only that way does it
        // pass through Qt's handling of modal windows, which is what the test is about. The
        // position therefore has to be in the window's coordinates.
        QWidget* b = item(300)->widget();
        QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
    }

protected:
    bool on_command(int id, int code, ui::Handle h) override {
        if (id == 300 && code == ui::bn::clicked) {
            ++clicks;
            return true;
        }
        return Dialog::on_command(id, code, h);
    }
};

TEST_F(IncomeInput, TheVoteDialogIsBlockedMeanwhileAndAVoteRefusesTheCommand) {
    start_book("input-vote");
    DesktopVote vote;
    ASSERT_TRUE(vote.create_modeless(nullptr));
    vote.show();
    // The window must be on the screen before it can take a click, or a count of 0 would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vote.widget()));
    frame().set_vote_dialog(&vote);
    bool modal_to_program = false;
    run_input([&](CSyuushiInputDlg& d) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.widget()));
        modal_to_program = d.modal_to_program();
        vote.click_through_window_system();
    });
    EXPECT_TRUE(modal_to_program);
    EXPECT_EQ(vote.clicks, 0) << "the vote dialog takes no input while the tickets are entered";
    // The same click after the dialog has closed must count. This shows that it does hit the
    // button and that the 0 above came from the blocking.
    vote.click_through_window_system();
    EXPECT_EQ(vote.clicks, 1);
    // While a vote runs the command is refused.
    vote.running = true;
    folder->boxes.clear();
    bool opened_dialog = false;
    // Should the dialog open after all, it is noted and closed at once, so the test fails and does
    // not hang in the modal loop.
    when_open<CSyuushiInputDlg>([&](CSyuushiInputDlg& d) {
        opened_dialog = true;
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_MONEY_INPUT);
    EXPECT_FALSE(opened_dialog);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, tfdesk::vote_running_text);
    // The vote dialog is a local object and the frame holds its address, so the link is cut before
    // the object goes.
    frame().set_vote_dialog(nullptr);
    // A pending timer must not outlive the test.
    guitest::app().process_events();
}

TEST_F(IncomeInput, OkReloadsAnOpenBook) {
    start_book("input-reload");
    CSyuushiFrame* book = open_book();
    ASSERT_NE(book, nullptr);
    int before = book->grid()->grid(0)->GetRowCount();
    run_input([&](CSyuushiInputDlg& d) {
        race(d, kHeat);
        choose(d, CSyuushiInputDlg::IDC_KIND, 3);
        tick(d, 0, 1);
        tick(d, 0, 2);
        d.add();
        d.button(ui::id::ok)->click();
    });
    // Rows of the first tab stand for a race and a kind. kHeat had only win tickets, so its first
    // 馬連 makes a new row and does not add to an old one.
    EXPECT_EQ(book->grid()->grid(0)->GetRowCount(), before + 1) << "a 馬連 row of kHeat";
}

TEST(IncomeTemplates, TheBookAndInputDialogsHaveNoFaults) {
    // These tests have no fixture to start a world, so the application object is created here.
    guitest::app();
    int seen = 0;
    for (const ui::DialogTemplate* t : ui::registered_templates()) {
        // The grid's id alone does not settle which template it is, so its first control must be
        // the tab as well. The list of controls is tested for being empty before the first one is
        // read.
        if (t->id != CSyuushiInputDlg::IDD && t->id != CSyuushiView::IDD &&
            !(t->id == CSyuushiGrid::IDD && !t->controls.empty() && t->controls[0].id == CSyuushiGrid::IDC_TAB))
            continue;
        ++seen;
        EXPECT_EQ(ui::template_faults(*t), std::vector<std::string>{}) << t->id;
    }
    // If no template matched, the loop would check nothing and still pass; the count prevents
    // that.
    EXPECT_GE(seen, 3);
}

}  // namespace
