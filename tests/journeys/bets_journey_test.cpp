// Bets as a person makes them: a race card by Ctrl+D; its ３連単ｳｨｻﾞｰﾄﾞ
// from the 拡張コマンド menu walked by keys (Space ticks a runner in the
// candidate list, Down goes to the next, Enter goes on and finishes) to the
// trifecta window; its 買い目の出力 to a .kmi file named in the output
// dialog, the file's lines checked against the combinations ticked; the
// card's odds simulator. Then a ticket entered in 収支入力 (Ctrl+I) and the
// income book (Ctrl+V) showing it.
#include <QAbstractItemView>

#include <fstream>
#include <set>

#include "journey.h"
#include "journey_pages.h"
#include "sqlite_rows.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/income/CSyuushiInputDlg.h"
#include "tfdesk/income/syuushi.h"
#include "tfdesk/odds/oddssim.h"
#include "tfdesk/prediction/triyosou.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "tfvote/vote_grid.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;
using tfdesk::CTriWizard;
using tfdesk::CTriWizPages;
using tfdesk::CTriYosouFrame;

class JourneyBets : public Journey {
protected:
    template <class F>
    std::vector<F*> windows() {
        std::vector<F*> out;
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* c = dynamic_cast<F*>(z)) out.push_back(c);
        return out;
    }
    static QAbstractItemView* view_of(ui::Window* w) { return w ? qobject_cast<QAbstractItemView*>(w->widget()) : nullptr; }

    Walk trifecta();

    // What the walk saw.
    std::string race_key, wizard_title, tri_title, out_title;
    std::vector<std::vector<std::string>> ticked;  // per page, the horse numbers ticked (as the list shows them)
    std::vector<int> pages_seen;
    std::vector<std::string> summary;
    fs::path kmi;
    std::string oddssim_title;
    std::vector<std::string> oddssim_names;
};

Walk JourneyBets::trifecta() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    click_row(view_of(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)), 0);
    press(Qt::Key_Return);
    JOURNEY_WAIT(windows<CDenmaFrame>().size() == 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    CDenmaFrame* card = windows<CDenmaFrame>().front();
    race_key = card->m_key;

    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu");
    click_item("３連単ｳｨｻﾞｰﾄﾞ(&I)...");
    JOURNEY_WAIT(shown<CTriWizard>(), "the trifecta wizard");
    CTriWizard* w = shown<CTriWizard>();
    wizard_title = modal_title();
    // Page 1: runners 1 and 2 for first; page 2 adds 3 to what it carries;
    // page 3 goes on with what it carries. Space and Down in the list.
    const std::vector<std::vector<int>> ticks = {{0, 1}, {2}, {}};
    for (int page = 0; page < 3; ++page) {
        JOURNEY_WAIT(w->active_index() == page, "page " + std::to_string(page + 1));
        co_await settled();
        pages_seen.push_back(w->active_index());
        CTriWizPages& p = w->page_of(page + 1);
        QAbstractItemView* list = view_of(p.item(CTriWizPages::IDC_CANDIDATES));
        JOURNEY_ASSERT(list && list->model()->rowCount() >= 3);
        // Tab until the list has the focus.
        auto in_list = [list] {
            return QApplication::focusWidget() == list || QApplication::focusWidget() == list->viewport();
        };
        for (int tabs = 0; tabs < 12 && !in_list(); ++tabs) {
            press(Qt::Key_Tab);
            co_await settled();
        }
        JOURNEY_ASSERT(in_list());
        int at = list->currentIndex().isValid() ? list->currentIndex().row() : 0;
        if (!list->currentIndex().isValid()) press(Qt::Key_Home);
        for (int row : ticks[static_cast<std::size_t>(page)]) {
            for (; at < row; ++at) press(Qt::Key_Down);
            press(Qt::Key_Space);
        }
        co_await settled();
        std::vector<std::string> on;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                on.push_back(cp(list->model()->index(r, 0).data().toString()));
        ticked.push_back(on);
        shot(w->widget(), "bets_wizard_page" + std::to_string(page + 1) + ".png");
        press(Qt::Key_Return);
    }
    JOURNEY_WAIT(!shown<CTriWizard>() && windows<CTriYosouFrame>().size() == 1, "the trifecta window");
    co_await settled();
    CTriYosouFrame* tri = windows<CTriYosouFrame>().front();
    tri_title = tri->m_title;
    if (CPageView* s = summary_of(*tri)) summary = page_cells(s->page(0), false);
    shot(top(), "bets_trifecta.png");

    // 買い目の出力: the file's name typed in place of the one offered, Enter.
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the trifecta window's 拡張コマンド menu");
    click_item("買い目の出力(&O)...");
    JOURNEY_WAIT(shown<tfdesk::CKaimeOutDlg>(), "the output dialog");
    auto* out = shown<tfdesk::CKaimeOutDlg>();
    out_title = modal_title();
    JOURNEY_ASSERT(out->button(tfdesk::CKaimeOutDlg::IDC_FILE)->check() == 1);
    QWidget* name = out->item(tfdesk::CKaimeOutDlg::IDC_NAME)->widget();
    click(name, name->rect().center());
    press(Qt::Key_A, Qt::ControlModifier);
    type(kmi.string());
    co_await taken();
    shot(out->widget(), "bets_output.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<tfdesk::CKaimeOutDlg>() && fs::exists(kmi), "the bet file written");
    co_await settled();

    // The card again by the window menu's list, its odds simulator.
    click(card->sub_window(), QPoint(card->sub_window()->width() / 2, 10));
    JOURNEY_WAIT(frame().active_zq() == card, "the card active again");
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the card's 拡張コマンド menu");
    click_item("ｵｯｽﾞｼﾐｭﾚｰﾀ(&0)");
    JOURNEY_WAIT(windows<tfdesk::COddssimFrame>().size() == 1, "the odds simulator");
    co_await settled();
    auto* sim = windows<tfdesk::COddssimFrame>().front();
    oddssim_title = sim->m_title;
    for (CTfmatrix* g : grids_in(*sim))
        for (int r = 1; r < g->GetRowCount(); ++r)
            for (int c = 0; c < g->GetColCount(); ++c) oddssim_names.push_back(g->GetViewCaption(r, c));
    shot(top(), "bets_oddssim.png");
}

TEST_F(JourneyBets, TheTrifectaWizardByKeysItsBetFileAndTheOddsSimulator) {
    start_program("journey-bets");
    kmi = folder->root / "journey.kmi";
    run(trifecta(), 120000);
    EXPECT_EQ(wizard_title, "３連単予想ウィザード");
    EXPECT_EQ(pages_seen, (std::vector<int>{0, 1, 2}));
    // Ticked: first 1, 2; second 1, 2, 3 (page 1's carried and 3); third the same.
    ASSERT_EQ(ticked.size(), 3u);
    for (const auto& t : ticked) ASSERT_FALSE(t.empty());
    EXPECT_EQ(ticked[0].size(), 2u);
    EXPECT_EQ(ticked[1].size(), 3u);
    EXPECT_EQ(ticked[2], ticked[1]);
    EXPECT_NE(tri_title.find("３連単予想"), std::string::npos) << win::cp932_to_utf8(tri_title);
    // The combinations by hand: first of {1,2}, second and third of {1,2,3},
    // all three different.
    const std::vector<std::array<int, 3>> bets = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}};
    for (const auto& b : bets) {
        char t[16];
        std::snprintf(t, sizeof t, "%2d>%2d>%2d", b[0], b[1], b[2]);
        EXPECT_NE(std::find(summary.begin(), summary.end(), std::string(t)), summary.end()) << t << " in the summary";
    }
    // The file: the race, kind 7 and the three numbers, a line each, CR LF.
    std::ifstream in(kmi, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want;
    for (const auto& b : bets) {
        char t[16];
        std::snprintf(t, sizeof t, "7%02d%02d%02d\r\n", b[0], b[1], b[2]);
        want += race_key.substr(0, 12) + t;
    }
    EXPECT_EQ(bytes, want);
    // The simulator lists the race's runners as the database holds them.
    EXPECT_NE(oddssim_title.find("オッズ"), std::string::npos) << win::cp932_to_utf8(oddssim_title);
    auto horses = testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb",
                                         "select KBAMEI from ZQDEN2 where RACECD = '" + race_key.substr(0, 12) + "'");
    ASSERT_GE(horses.size(), 3u);
    for (const std::string& h : horses)
        EXPECT_TRUE(std::any_of(oddssim_names.begin(), oddssim_names.end(),
                                [&](const std::string& c) { return c.find(h) != std::string::npos; }))
            << win::cp932_to_utf8(h) << " in the simulator";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// The income book open, a ticket entered by 収支入力 and OK: the book shows
// the amount added to what it showed.
class JourneyIncome : public JourneyBets {
protected:
    Walk ticket_into_book();
    static long long digits(const std::string& t) {
        long long v = 0;
        for (char c : t)
            if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        return v;
    }
    std::string book_title, input_title;
    long long spent_before = -1, spent_after = -1;
    int list_before = -1, list_after = -1;
    std::vector<std::string> added;  // the new line of the day's list, selected
    std::vector<std::string> book_rows, input_race;  // race|kind|stake of the book's race list
};

Walk JourneyIncome::ticket_into_book() {
    press(Qt::Key_V, Qt::ControlModifier);
    JOURNEY_WAIT(windows<tfdesk::CSyuushiFrame>().size() == 1, "the income book after Ctrl+V");
    co_await settled();
    tfdesk::CSyuushiFrame* book = windows<tfdesk::CSyuushiFrame>().front();
    book_title = book->m_title;
    JOURNEY_ASSERT(book->view());
    spent_before = digits(book->view()->item_text(tfdesk::CSyuushiView::IDC_SPENT));
    shot(top(), "income_book_before.png");

    press(Qt::Key_I, Qt::ControlModifier);
    JOURNEY_WAIT(shown<tfdesk::CSyuushiInputDlg>(), "収支入力 after Ctrl+I");
    co_await settled();
    auto* d = shown<tfdesk::CSyuushiInputDlg>();
    input_title = modal_title();
    ui::ListView* list = d->list_view(tfdesk::CSyuushiInputDlg::IDC_LIST);
    JOURNEY_ASSERT(list);
    list_before = list->item_count();
    // The race and kind on show: the race's box and the kind list's choice.
    ui::ComboBox* races = d->combo(tfdesk::CSyuushiInputDlg::IDC_RACE);
    ui::ListBox* kinds = d->list_box(tfdesk::CSyuushiInputDlg::IDC_KIND);
    JOURNEY_ASSERT(races && kinds);
    input_race = {races->text_at(races->cur_sel()), kinds->text_at(kinds->cur_sel())};
    // Horse 1 ticked in the first row of boxes, 3 (hundred yen) typed, 追加.
    QWidget* box = d->item(tfvote::horse_box_id(0, 1))->widget();
    JOURNEY_ASSERT(box && box->isEnabled());
    click(box, box->rect().center());
    QWidget* amount = d->item(tfdesk::CSyuushiInputDlg::IDC_AMOUNT)->widget();
    click(amount, amount->rect().center());
    press(Qt::Key_A, Qt::ControlModifier);
    type("3");
    QWidget* add = d->item(tfdesk::CSyuushiInputDlg::IDC_ADD)->widget();
    click(add, add->rect().center());
    JOURNEY_WAIT(list->item_count() == list_before + 1, "the ticket in the day's list");
    co_await settled();
    list_after = list->item_count();
    // The new line is the one selected.
    JOURNEY_ASSERT(list->selected_item() >= 0);
    for (int c = 0; c < 6; ++c) added.push_back(list->item_text(list->selected_item(), c));
    shot(d->widget(), "income_input.png");
    QWidget* ok = d->item(ui::id::ok)->widget();
    click(ok, ok->rect().center());
    JOURNEY_WAIT(!shown<tfdesk::CSyuushiInputDlg>(), "収支入力 closed by OK");
    co_await settled();
    spent_after = digits(book->view()->item_text(tfdesk::CSyuushiView::IDC_SPENT));
    // The per-race list's rows: race number, kind and stake.
    if (CTfmatrix* g = book->grid() ? book->grid()->grid(0) : nullptr) {
        int race = -1, kind = -1, stake = -1;
        for (int c = 0; c < g->GetColCount(); ++c) {
            const std::string h = g->GetViewCaption(0, c);
            if (h == "Ｒ") race = c;
            else if (h == "投票券") kind = c;
            else if (h == "投資額") stake = c;
        }
        JOURNEY_ASSERT(race >= 0 && kind >= 0 && stake >= 0);
        auto bare = [g](int r, int c) {
            std::string t = g->GetViewCaption(r, c);
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            return t;
        };
        for (int r = 1; r < g->GetRowCount(); ++r)
            book_rows.push_back(bare(r, race) + "|" + bare(r, kind) + "|" + bare(r, stake));
    }
    shot(top(), "income_book_after.png");
}

TEST_F(JourneyIncome, ATicketEnteredByIncomeInputShowsInTheOpenIncomeBook) {
    start_program("journey-income");
    run(ticket_into_book());
    EXPECT_EQ(book_title, "収支");
    EXPECT_EQ(input_title, "収支入力");
    EXPECT_EQ(list_after, list_before + 1);
    ASSERT_EQ(added.size(), 6u);
    // 買い目 horse 1, 金額 300 yen.
    EXPECT_EQ(digits(added[3]), 1) << win::cp932_to_utf8(added[3]);
    EXPECT_EQ(digits(added[4]), 300) << win::cp932_to_utf8(added[4]);
    EXPECT_GE(spent_before, 0);
    EXPECT_EQ(spent_after, spent_before + 300) << "the book's 総購入額 with the ticket";
    // The race and kind the dialog showed, with 300 in the book's race list.
    ASSERT_EQ(input_race.size(), 2u);
    const std::string row = std::to_string(digits(input_race[0])) + "|" + input_race[1] + "|300";
    EXPECT_NE(std::find(book_rows.begin(), book_rows.end(), row), book_rows.end()) << win::cp932_to_utf8(row);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
