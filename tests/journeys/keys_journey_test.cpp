// The keyboard as a person uses it in the main program: Enter on the
// focused 追加 of 収支入力 adds the ticket (the dialog stays), and Tab goes
// round that dialog in the order the form is filled; Enter on the focused
// 設定 of ユーザ予想印の設定 sets the mark; Ctrl+F6, Ctrl+Shift+F6 and
// Ctrl+F4 go round and close the cards, while Ctrl+W stays the frame's
// 開催日; Enter on a runner's row of a card opens the horse's profile.
// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KDenma.h"
// clang-format off
#include <QAbstractItemView>
#include <QPushButton>
// clang-format on

#include "journey.h"
#include "sqlite_rows.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/income/CSyuushiInputDlg.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfvote/vote_grid.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;
using tfdesk::CSyuushiInputDlg;
using tfdesk::CUserMarkDlg;

class JourneyKeys : public Journey {
protected:
    static QAbstractItemView* list_of(ui::Dialog& d, int id) {
        return qobject_cast<QAbstractItemView*>(d.item(id)->widget());
    }
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    // The whole numbers in a text, in order.
    static std::vector<long> numbers(const std::string& t) {
        std::vector<long> out;
        for (std::size_t i = 0; i < t.size();) {
            if (t[i] < '0' || t[i] > '9') {
                // A double-byte character is passed whole: its trail byte may be a digit.
                const auto c = static_cast<unsigned char>(t[i]);
                i += ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
                continue;
            }
            long v = 0;
            for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
            out.push_back(v);
        }
        return out;
    }
    // The id of the control with the focus, 0 for none.
    static int focused() {
        ui::Window* w = ui::Window::focus();
        return w ? w->id() : 0;
    }
    // Whether a push button of a dialog is drawn as its default.
    static bool drawn_default(ui::Dialog& d, int id) {
        auto* b = qobject_cast<QPushButton*>(d.item(id)->widget());
        return b && b->isDefault();
    }
    // Cards of the newest day by 出馬表検索: the first n races of its first
    // list, each clicked and shown by Enter; the dialog closed by Esc (run
    // before the walk that uses them).
    Walk open_cards(int n);

    Walk income_enter();
    Walk income_tabs();
    Walk user_mark_enter();
    Walk mdi_keys();
    Walk card_enter();
    Walk menus_then_ctrl_d(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys);
    Walk show_then_esc_then_ctrl_i();

    // What the walks saw.
    int list_before = -1, list_after = -1, list_reopened = -1;
    int focus_after_tab = 0;
    bool add_drawn_default = false, ok_drawn_default = true;
    bool open_after_enter = false;
    std::vector<std::string> added;
    int tabs_to_add = -1;
    std::vector<int> cycle;
    std::string year, day, place, race;
    bool day_has_tickets = false;
    std::string mark_before, mark_in_dialog, mark_on_card;
    std::vector<std::string> titles, active_after;
    std::string dialog_on_ctrl_w;
    std::size_t cards_after_ctrl_w = 0, cards_after_ctrl_f4 = 0;
    std::string closed_by_ctrl_f4;
    std::vector<std::string> left_after_ctrl_f4;
    std::string race_key, horse_key, jockey_key;
    bool grid_focused = false, opened_by_click = false;
    int row_before_enter = -1, col_before_enter = -1;
    bool menu_dropped = false, focus_after_menus = false, search_opened = false;
    bool dialog_kept_keys = false, card_focus_waiting = false;
};

Walk JourneyKeys::open_cards(int n) {
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    CDenmaSearchDlg* d = shown<CDenmaSearchDlg>();
    QAbstractItemView* races = list_of(*d, CDenmaSearchDlg::IDC_LIST1);
    JOURNEY_ASSERT(races && races->model()->rowCount() >= n);
    for (int r = 0; r < n; ++r) {
        click_row(races, r);
        press(Qt::Key_Return);
        JOURNEY_WAIT(static_cast<int>(cards().size()) == r + 1, "card " + std::to_string(r + 1));
    }
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    co_await settled();
}

// --- 収支入力 ---------------------------------------------------------------------------

// Horse 1 ticked, 3 typed in the amount, Tab to 追加 and Enter: the ticket
// is in the day's list and the dialog stays; OK keeps it.
Walk JourneyKeys::income_enter() {
    press(Qt::Key_I, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CSyuushiInputDlg>(), "収支入力 after Ctrl+I");
    co_await settled();
    auto* d = shown<CSyuushiInputDlg>();
    ui::ListView* list = d->list_view(CSyuushiInputDlg::IDC_LIST);
    JOURNEY_ASSERT(list);
    list_before = list->item_count();
    QWidget* box = d->item(tfvote::horse_box_id(0, 1))->widget();
    JOURNEY_ASSERT(box && box->isEnabled());
    click(box, box->rect().center());
    QWidget* amount = d->item(CSyuushiInputDlg::IDC_AMOUNT)->widget();
    click(amount, amount->rect().center());
    press(Qt::Key_A, Qt::ControlModifier);
    type("3");
    press(Qt::Key_Tab);
    co_await settled();
    focus_after_tab = focused();
    add_drawn_default = drawn_default(*d, CSyuushiInputDlg::IDC_ADD);
    ok_drawn_default = drawn_default(*d, ui::id::ok);
    shot(d->widget(), "keys_income_add_focused.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<CSyuushiInputDlg>() || list->item_count() == list_before + 1,
                 "the ticket in the day's list, or the dialog gone, after Enter on 追加");
    co_await settled();
    open_after_enter = shown<CSyuushiInputDlg>() == d;
    JOURNEY_ASSERT(open_after_enter);
    list_after = list->item_count();
    JOURNEY_ASSERT(list->selected_item() >= 0);
    for (int c = 0; c < 6; ++c) added.push_back(list->item_text(list->selected_item(), c));
    shot(d->widget(), "keys_income_added.png");
    QWidget* ok = d->item(ui::id::ok)->widget();
    click(ok, ok->rect().center());
    JOURNEY_WAIT(!shown<CSyuushiInputDlg>(), "収支入力 closed by OK");
    co_await settled();
    // Open again: the day's list holds the ticket.
    press(Qt::Key_I, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CSyuushiInputDlg>(), "収支入力 again");
    co_await settled();
    list_reopened = shown<CSyuushiInputDlg>()->list_view(CSyuushiInputDlg::IDC_LIST)->item_count();
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CSyuushiInputDlg>(), "収支入力 closed by Esc");
}

TEST_F(JourneyKeys, EnterOnTheFocusedAddOfIncomeInputAddsTheTicketAndTheDialogStays) {
    start_program("journey-keys-income");
    run(income_enter());
    EXPECT_EQ(focus_after_tab, CSyuushiInputDlg::IDC_ADD) << "Tab from the amount";
    EXPECT_TRUE(add_drawn_default) << "追加 with the focus is drawn as the default";
    EXPECT_FALSE(ok_drawn_default) << "OK is not drawn as the default while 追加 has the focus";
    EXPECT_TRUE(open_after_enter) << "Enter on 追加 closed the dialog";
    EXPECT_EQ(list_after, list_before + 1);
    ASSERT_EQ(added.size(), 6u);
    // 買い目 horse 1, 金額 300 yen.
    EXPECT_EQ(win::cp932_to_utf8(added[3]), " 1");
    EXPECT_EQ(win::cp932_to_utf8(added[4]), "300");
    EXPECT_EQ(list_reopened, list_before + 1) << "OK kept the ticket";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// From the amount to 追加 and once round the whole dialog by Tab.
Walk JourneyKeys::income_tabs() {
    press(Qt::Key_I, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CSyuushiInputDlg>(), "収支入力 after Ctrl+I");
    co_await settled();
    auto* d = shown<CSyuushiInputDlg>();
    ui::ComboBox* days = d->combo(CSyuushiInputDlg::IDC_DAY);
    ui::ComboBox* places = d->combo(CSyuushiInputDlg::IDC_PLACE);
    ui::ComboBox* races = d->combo(CSyuushiInputDlg::IDC_RACE);
    JOURNEY_ASSERT(days && places && races && races->cur_sel() >= 0);
    day = days->text_at(days->cur_sel());
    place = places->text_at(places->cur_sel());
    race = races->text_at(races->cur_sel());
    ui::ComboBox* years = d->combo(CSyuushiInputDlg::IDC_YEAR);
    JOURNEY_ASSERT(years && years->cur_sel() >= 0);
    year = years->text_at(years->cur_sel());
    day_has_tickets = d->list_view(CSyuushiInputDlg::IDC_LIST)->item_count() > 0;
    QWidget* amount = d->item(CSyuushiInputDlg::IDC_AMOUNT)->widget();
    click(amount, amount->rect().center());
    co_await settled();
    JOURNEY_ASSERT(focused() == CSyuushiInputDlg::IDC_AMOUNT);
    for (tabs_to_add = 0; tabs_to_add < 80 && focused() != CSyuushiInputDlg::IDC_ADD; ++tabs_to_add) {
        press(Qt::Key_Tab);
        co_await settled();
    }
    // On from 追加 until the focus is back there.
    do {
        cycle.push_back(focused());
        press(Qt::Key_Tab);
        co_await settled();
    } while (focused() != CSyuushiInputDlg::IDC_ADD && cycle.size() < 120);
    shot(d->widget(), "keys_income_tabs.png");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CSyuushiInputDlg>(), "収支入力 closed by Esc");
}

TEST_F(JourneyKeys, TabGoesRoundIncomeInputInTheOrderATicketIsFilledIn) {
    start_program("journey-keys-tabs");
    run(income_tabs());
    EXPECT_EQ(tabs_to_add, 1) << "Tabs from the amount to 追加";
    // The race the dialog opens on (its year, day, place and race shown),
    // its runners counted in the race card's runner table: 単勝 通常 opens
    // the first row's box of each of them.
    const std::vector<long> date = numbers(year + day), number = numbers(race);
    ASSERT_GE(date.size(), 3u) << win::cp932_to_utf8(year + day);
    ASSERT_EQ(number.size(), 1u) << win::cp932_to_utf8(race);
    const fs::path db = folder->root / "dbf" / "zq3db.mdb";
    std::string code;
    for (const std::string& row : testsupport::file_rows(db, "SELECT BASYOCD || '|' || NAIYO FROM ZQBASYO"))
        if (row.substr(3) == place) code = row.substr(0, 2);
    ASSERT_FALSE(code.empty()) << win::cp932_to_utf8(place);
    const auto runners = testsupport::file_rows(
        db,
        "SELECT COUNT(*) FROM ZQDEN2 WHERE RACECD = (SELECT RACECD FROM ZQDEN1 WHERE NE = " + std::to_string(date[0]) +
            " AND GA = " + std::to_string(date[1]) + " AND HI = " + std::to_string(date[2]) + " AND BASYOCD = '" +
            code + "' AND CAST(RACE AS INTEGER) = " + std::to_string(number[0]) + ")");
    ASSERT_EQ(runners.size(), 1u);
    const int n = std::stoi(runners[0]);
    ASSERT_GT(n, 0);
    // 追加, then the corrections (C, 削除 and 全削除 when the day has
    // tickets, the list), OK, 閉じる; then the form from its top.
    std::vector<int> expected = {CSyuushiInputDlg::IDC_ADD, CSyuushiInputDlg::IDC_CLEAR};
    if (day_has_tickets)
        expected.insert(expected.end(), {CSyuushiInputDlg::IDC_DELETE, CSyuushiInputDlg::IDC_DELETE_ALL});
    expected.insert(expected.end(), {CSyuushiInputDlg::IDC_LIST, ui::id::ok, ui::id::cancel, CSyuushiInputDlg::IDC_YEAR,
                                     CSyuushiInputDlg::IDC_DAY, CSyuushiInputDlg::IDC_PLACE, CSyuushiInputDlg::IDC_RACE,
                                     CSyuushiInputDlg::IDC_KIND, CSyuushiInputDlg::IDC_METHOD});
    for (int h = 1; h <= n; ++h) expected.push_back(tfvote::horse_box_id(0, h));
    expected.push_back(CSyuushiInputDlg::IDC_AMOUNT);
    EXPECT_EQ(cycle, expected);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// --- ユーザ予想印の設定 -----------------------------------------------------------------

// The second runner chosen in the list, ◎ in the mark box, Tab to 設定 and
// Enter: the row shows ◎ and the dialog stays; Enter from the list is OK,
// and the card's ﾕｰｻﾞ column shows the mark.
Walk JourneyKeys::user_mark_enter() {
    JOURNEY_ASSERT(cards().size() == 1);
    CDenmaFrame* card = cards().front();
    CTfmatrix* grid = card->view() ? card->view()->get_tab_grid(0) : nullptr;
    JOURNEY_ASSERT(grid && grid->GetRowCount() > 2);
    mark_before = grid->GetCaption(2, 14);
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the card's 拡張コマンド menu");
    click_item("ユーザ予想印の設定(&U)...");
    JOURNEY_WAIT(shown<CUserMarkDlg>(), "ユーザ予想印の設定");
    co_await settled();
    auto* d = shown<CUserMarkDlg>();
    ui::ListView* list = d->list_view(CUserMarkDlg::IDC_LIST);
    JOURNEY_ASSERT(list && list->item_count() >= 2);
    // The list has the focus and its first row; Down to the second, Tab to
    // the marks, Down to ◎, Tab to 設定.
    QAbstractItemView* rows = list_of(*d, CUserMarkDlg::IDC_LIST);
    click_row(rows, 0);
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    co_await settled();
    focus_after_tab = focused();
    add_drawn_default = drawn_default(*d, CUserMarkDlg::IDC_SET);
    ok_drawn_default = drawn_default(*d, ui::id::ok);
    press(Qt::Key_Return);
    co_await settled();
    open_after_enter = shown<CUserMarkDlg>() == d;
    JOURNEY_ASSERT(open_after_enter);
    mark_in_dialog = list->item_text(1, 0);
    shot(d->widget(), "keys_user_mark.png");
    // 設定 gave the focus back to the list: Enter there is OK.
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<CUserMarkDlg>(), "ユーザ予想印の設定 closed by Enter from the list");
    co_await settled();
    // The card shows the marks again once the dialog has returned.
    co_await until([&] { return card->view()->get_tab_grid(0)->GetCaption(2, 14) != mark_before; },
                   "the card's ﾕｰｻﾞ column changed");
    mark_on_card = card->view()->get_tab_grid(0)->GetCaption(2, 14);
    shot(top(), "keys_user_mark_card.png");
}

TEST_F(JourneyKeys, EnterOnTheFocusedSetOfUserMarksSetsTheMarkAndTheDialogStays) {
    start_program("journey-keys-marks");
    run(open_cards(1));
    run(user_mark_enter());
    EXPECT_EQ(mark_before, "") << "the sample's second runner has no user mark";
    EXPECT_EQ(focus_after_tab, CUserMarkDlg::IDC_SET);
    EXPECT_TRUE(add_drawn_default) << "設定 with the focus is drawn as the default";
    EXPECT_FALSE(ok_drawn_default) << "OK is not drawn as the default while 設定 has the focus";
    EXPECT_TRUE(open_after_enter) << "Enter on 設定 closed the dialog";
    EXPECT_EQ(mark_in_dialog, "◎");
    EXPECT_EQ(mark_on_card, "◎");
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// --- the children's keys ----------------------------------------------------------------

// Three cards; Ctrl+F6 three times and Ctrl+Shift+F6 three times, each
// time the active card's title; Ctrl+W opens 開催日 over the card;
// Ctrl+F4 closes the active card.
Walk JourneyKeys::mdi_keys() {
    JOURNEY_ASSERT(cards().size() == 3);
    for (CDenmaFrame* c : cards()) titles.push_back(c->m_title);
    const std::pair<Qt::KeyboardModifiers, int> keys[] = {{Qt::ControlModifier, 3},
                                                          {Qt::ControlModifier | Qt::ShiftModifier, 3}};
    for (auto [mods, times] : keys)
        for (int i = 0; i < times; ++i) {
            press(Qt::Key_F6, mods);
            co_await settled();
            active_after.push_back(active_child_title());
        }
    shot(top(), "keys_mdi.png");
    const std::size_t before = cards().size();
    press(Qt::Key_W, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>() || cards().size() != before, "開催日 after Ctrl+W, or a card gone");
    dialog_on_ctrl_w = modal_title();
    cards_after_ctrl_w = cards().size();
    if (shown<CDenmaSearchDlg>()) {
        press(Qt::Key_Escape);
        JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "開催日 gone after Esc");
    }
    co_await settled();
    closed_by_ctrl_f4 = active_child_title();
    press(Qt::Key_F4, Qt::ControlModifier);
    JOURNEY_WAIT(cards().size() == cards_after_ctrl_w - 1, "a card closed by Ctrl+F4");
    co_await settled();
    cards_after_ctrl_f4 = cards().size();
    for (CDenmaFrame* c : cards()) left_after_ctrl_f4.push_back(c->m_title);
}

TEST_F(JourneyKeys, CtrlF6AndCtrlShiftF6GoRoundTheCardsCtrlF4ClosesTheActiveOneCtrlWIsTheFrames) {
    start_program("journey-keys-mdi");
    run(open_cards(3));
    run(mdi_keys());
    ASSERT_EQ(titles.size(), 3u);
    // Opened first, second, third: the third in front, the second behind it.
    // Ctrl+F6 brings the card behind forward and sends the active one to the
    // back; Ctrl+Shift+F6 brings the card at the back forward.
    const std::vector<std::string> expected = {titles[1], titles[0], titles[2], titles[0], titles[1], titles[2]};
    EXPECT_EQ(active_after, expected);
    EXPECT_EQ(dialog_on_ctrl_w, "成績開催日検索") << "Ctrl+W is the frame's 開催日";
    EXPECT_EQ(cards_after_ctrl_w, 3u) << "Ctrl+W closed a card";
    EXPECT_EQ(closed_by_ctrl_f4, titles[2]);
    EXPECT_EQ(cards_after_ctrl_f4, 2u);
    EXPECT_EQ(left_after_ctrl_f4, (std::vector<std::string>{titles[0], titles[1]}));
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// --- a card's grid -----------------------------------------------------------------------

// A card's 基本 grid: a click on the first runner's 馬番 (a cell that opens
// nothing), Down to the second runner, Enter: that horse's profile opens.
// Ctrl+F4 closes it; a click on the second runner's 馬番, Right to its
// 騎手 and Enter: the jockey's profile, as a click there.
Walk JourneyKeys::card_enter() {
    JOURNEY_ASSERT(cards().size() == 1);
    CDenmaFrame* card = cards().front();
    race_key = card->m_key;
    CTfmatrix* grid = card->view() ? card->view()->get_tab_grid(0) : nullptr;
    JOURNEY_ASSERT(grid && grid->GetRowCount() > 2);
    click(grid->widget(), cell_point(*grid, 1, 1));
    co_await settled();
    grid_focused = ui::Window::focus() == grid;
    opened_by_click = frame().active_zq() != card;
    press(Qt::Key_Down);
    co_await settled();
    row_before_enter = grid->GetRow();
    shot(top(), "keys_card_row.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 1, "the horse's profile after Enter");
    co_await settled();
    horse_key = frame().active_zq()->m_key;
    shot(top(), "keys_card_enter.png");
    press(Qt::Key_F4, Qt::ControlModifier);
    JOURNEY_WAIT(frame().active_zq() == card, "the card again after Ctrl+F4");
    co_await settled();
    grid = card->view()->get_tab_grid(0);
    click(grid->widget(), cell_point(*grid, 2, 1));
    for (int i = 0; i < 7; ++i) press(Qt::Key_Right);
    co_await settled();
    col_before_enter = grid->GetCol();
    press(Qt::Key_Return);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 3, "the jockey's profile after Enter");
    jockey_key = frame().active_zq()->m_key;
}

TEST_F(JourneyKeys, EnterOnARunnersRowOfACardOpensTheHorsesProfileAndOnALinkWhatTheLinkOpens) {
    start_program("journey-keys-card");
    run(open_cards(1));
    run(card_enter());
    EXPECT_TRUE(grid_focused) << "a click on the grid gives it the focus";
    EXPECT_FALSE(opened_by_click) << "a click on 馬番 opens nothing";
    EXPECT_EQ(row_before_enter, 2);
    EXPECT_EQ(col_before_enter, 8) << "the 騎手 column";
    // The second runner (馬番 2) of the card's race, read from its runner table.
    const auto rows = testsupport::file_rows(
        folder->root / "dbf" / "zq3db.mdb",
        "SELECT UMACD || '|' || BKISYCD FROM ZQDEN2 WHERE RACECD = '" + race_key + "' AND UMABAN = 2");
    ASSERT_EQ(rows.size(), 1u) << race_key;
    EXPECT_EQ(horse_key + "|" + jockey_key, rows[0]);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// --- the keyboard alone -------------------------------------------------------------------

// A card open, its grid with the keyboard; a menu dropped and closed twice
// by its keys (the second time the bar had kept the focus); then the frame's
// keys: Ctrl+D opens 出馬表検索, Esc closes it.
Walk JourneyKeys::menus_then_ctrl_d(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    JOURNEY_ASSERT(cards().size() == 1);
    CTfmatrix* grid = cards().front()->view()->get_tab_grid(0);
    JOURNEY_ASSERT(grid);
    // The frame active again after the dialog, as a window manager makes it.
    reactivate_main();
    grid_focused = ui::Window::focus() == grid;
    for (auto [k, mods] : keys) {
        press(k, mods);
        co_await settled();
        menu_dropped = menu_dropped || popup_open();
    }
    focus_after_menus = ui::Window::focus() == grid;
    press(Qt::Key_D, Qt::ControlModifier);
    co_await until([] { return shown<CDenmaSearchDlg>() != nullptr; }, "出馬表検索 after Ctrl+D", 20000);
    search_opened = shown<CDenmaSearchDlg>() != nullptr;
    if (search_opened) {
        press(Qt::Key_Escape);
        JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    }
    co_await settled();
    // A person's last look: no menu left open.
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
}

TEST_F(JourneyKeys, AfterAMenuIsDroppedAndClosedTwiceByItsKeysTheShortcutsStillWork) {
    start_program("journey-keys-menus");
    run(open_cards(1));
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const std::pair<const char*, std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>> cases[] = {
        {"Alt+F, Esc, Alt+F, Esc, Esc",
         {{Qt::Key_F, Qt::AltModifier}, {Qt::Key_Escape, none}, {Qt::Key_F, Qt::AltModifier}, {Qt::Key_Escape, none},
          {Qt::Key_Escape, none}}},
        {"Alt+O, Esc, Alt+B, Esc, Esc",
         {{Qt::Key_O, Qt::AltModifier}, {Qt::Key_Escape, none}, {Qt::Key_B, Qt::AltModifier}, {Qt::Key_Escape, none},
          {Qt::Key_Escape, none}}},
    };
    for (const auto& [name, keys] : cases) {
        menu_dropped = focus_after_menus = search_opened = grid_focused = false;
        run(menus_then_ctrl_d(keys));
        EXPECT_TRUE(grid_focused) << name << ": the card's grid had the keyboard before";
        EXPECT_TRUE(menu_dropped) << name;
        EXPECT_TRUE(focus_after_menus) << name << ": Esc from the menu gave the grid the keyboard back";
        EXPECT_TRUE(search_opened) << name << ": Ctrl+D after the menus";
    }
    shot(top(), "keys_after_menus.png");
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// 出馬表検索's 表示 by Enter: the card opens behind the dialog, which keeps
// the keyboard (Esc closes it); the card's grid has the keyboard then, and
// Ctrl+I opens 収支入力.
Walk JourneyKeys::show_then_esc_then_ctrl_i() {
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    CDenmaSearchDlg* d = shown<CDenmaSearchDlg>();
    QAbstractItemView* races = list_of(*d, CDenmaSearchDlg::IDC_LIST1);
    JOURNEY_ASSERT(races && races->model()->rowCount() > 0);
    click_row(races, 0);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == 1, "the card after 表示");
    co_await settled();
    CTfmatrix* grid = cards().front()->view()->get_tab_grid(0);
    JOURNEY_ASSERT(grid);
    dialog_kept_keys = QApplication::activeWindow() == d->widget() && QApplication::focusWidget() &&
                       QApplication::focusWidget()->window() == d->widget();
    card_focus_waiting = top()->focusWidget() == grid->widget();
    shot(top(), "keys_card_behind_dialog.png");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    co_await settled();
    reactivate_main();
    grid_focused = ui::Window::focus() == grid;
    shot(top(), "keys_card_focused.png");
    press(Qt::Key_I, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CSyuushiInputDlg>(), "収支入力 after Ctrl+I");
    co_await settled();
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CSyuushiInputDlg>(), "収支入力 closed by Esc");
}

TEST_F(JourneyKeys, ShowFromTheRaceCardSearchKeepsItsKeyboardThenTheCardsGridHasIt) {
    start_program("journey-keys-show");
    run(show_then_esc_then_ctrl_i());
    EXPECT_TRUE(dialog_kept_keys) << "出馬表検索 kept the keyboard while the card opened";
    EXPECT_TRUE(card_focus_waiting) << "the card's grid is the frame's focus for when it is active";
    EXPECT_TRUE(grid_focused) << "the card's grid has the keyboard after Esc";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
