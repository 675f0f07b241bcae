// The horse window by the keyboard alone, from a race card (its race picked
// in 出馬表検索 by a click, the rest by keys): Tab goes round its tab row and
// the page on show (the career grid keeps no Tab), Shift+Tab back, and from
// the summary (F6) into the form; 拡張コマンド > チェック(C) puts the horse on the watch
// list and the extension box ticks チェック馬 at once; チェックの編集's メモ,
// reached by Ctrl+Page Down, lets Tab go on to OK and types a tab on
// Ctrl+Tab; チェックデータ goes round by Tab without a stop on its one tab,
// and its 削除 and OK take the horse off the list, which the panel shows.
// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KEntity.h"
// clang-format off
#include <QAbstractItemView>
// clang-format on

#include <fstream>
#include <iterator>

#include "journey.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/profiles/seiseki_page.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/checklist.h"
#include "tflogic/userfile.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "win/path.h"

namespace {

using namespace journey;
using tfdesk::CCheckDataDlg;
using tfdesk::CCheckJoken;
using tfdesk::CCheckMemoPg;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;
using tfdesk::CHorseFrame;
using Road = std::vector<std::string>;

class JourneyTabs : public Journey {
protected:
    CHorseFrame* horse() { return dynamic_cast<CHorseFrame*>(frame().active_zq()); }
    CDenmaFrame* card() {
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* c = dynamic_cast<CDenmaFrame*>(z)) return c;
        return nullptr;
    }
    // What has the keyboard in the horse window, by what a person sees.
    std::string in_horse() {
        CHorseFrame* h = horse();
        ui::Window* w = ui::Window::focus();
        if (!h || !w) return "nothing";
        tfdesk::CProfileView* v = h->view();
        if (w == v->career()) return "career";
        if (w == h->summary_view()) return "summary";
        if (w == v->tab(tfdesk::IDC_PROFILE_TAB)) return "tabs";
        for (int i = 0; i < 4; ++i)
            if (w == v->stats_page(i)) return "stats" + std::to_string(i + 1);
        return "other " + std::to_string(w->id());
    }
    // The horse's panel: its box and チェックの編集.
    std::string panel() {
        auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
        tfdesk::CExtPanel* p = box ? box->panel(183) : nullptr;
        if (!p || !p->visible()) return "hidden";
        return std::string(p->button(1314)->check() ? "ticked" : "clear") + (p->item(1201)->enabled() ? "+edit" : "");
    }
    static std::string in_dialog(ui::Dialog& d) {
        ui::Window* w = ui::Window::focus();
        if (!w) return "nothing";
        switch (w->id()) {
            case CCheckDataDlg::IDC_LIST: return "list";
            case CCheckDataDlg::IDC_SHOW: return "表示";
            case CCheckDataDlg::IDC_EDIT: return "編集";
            case CCheckDataDlg::IDC_DELETE: return "削除";
            case CCheckDataDlg::IDC_TAB: return "一覧";
            case ui::id::ok: return "OK";
            case ui::id::cancel: return "ｷｬﾝｾﾙ";
            default: return (w->parent() == &d ? "control " : "page control ") + std::to_string(w->id());
        }
    }
    Walk to_horse();
    Walk horse_keys();
    Walk memo_keys();
    Walk list_keys();

    // What the walks saw.
    std::string horse_code;
    std::string opened_on;
    Road forward, back, after_turn;
    bool grid_kept_its_row = false;
    std::string panel_before, panel_after_check, panel_after_sheet, panel_after_list;
    Road memo_road;
    std::string body_before, body_after_tab, body_after_ctrl_tab;
    int memo_page = -1;
    Road list_road;
    bool removed = false;
};

// 出馬表検索 by Ctrl+D, the first race clicked and shown by Enter, Esc; on
// the card's runner grid Down and Enter: the horse's window.
Walk JourneyTabs::to_horse() {
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    co_await settled();
    auto* races = qobject_cast<QAbstractItemView*>(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)->widget());
    JOURNEY_ASSERT(races && races->model()->rowCount() > 0);
    click_row(races, 0);
    press(Qt::Key_Return);
    JOURNEY_WAIT(card() != nullptr, "the card after Enter");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    co_await settled();
    reactivate_main();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    JOURNEY_WAIT(horse() != nullptr, "the horse's window after Enter on the card");
    co_await settled();
    horse_code = horse()->m_key;
    opened_on = in_horse();
}

// Tab twice from the career grid (the tab row, the grid), Shift+Tab twice;
// F6 to the summary and Tab into the form (its tab row); Right on the row
// turns to 戦績１, whose page the next Tab reaches; Ctrl+Page Up turns back
// to 戦歴. Then 拡張コマンド > チェック(C) by its keys.
Walk JourneyTabs::horse_keys() {
    CTfmatrix* career = horse()->view()->career();
    JOURNEY_ASSERT(career);
    const int row = career->GetRow();
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Tab);
        co_await settled();
        forward.push_back(in_horse());
        if (forward.back() == "tabs") shot(top(), "tabs_horse_tab_row.png");
    }
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Tab, Qt::ShiftModifier);
        co_await settled();
        back.push_back(in_horse());
    }
    grid_kept_its_row = career->GetRow() == row;
    press(Qt::Key_F6);
    co_await settled();
    after_turn.push_back(in_horse());
    press(Qt::Key_Tab);
    co_await settled();
    after_turn.push_back(in_horse());
    press(Qt::Key_Right);
    press(Qt::Key_Tab);
    co_await settled();
    after_turn.push_back(in_horse());
    shot(top(), "tabs_horse_stats_page.png");
    press(Qt::Key_PageUp, Qt::ControlModifier);
    co_await settled();
    after_turn.push_back(in_horse());

    panel_before = panel();
    press(Qt::Key_E, Qt::AltModifier);
    JOURNEY_WAIT(popup_open(), "拡張コマンド after Alt+E");
    press(Qt::Key_C);
    co_await settled();
    panel_after_check = panel();
    shot(top(), "tabs_horse_checked.png");
}

// 拡張コマンド > チェックの編集(E); Ctrl+Page Down three times to メモ, Tab into
// the page: the title, then the body; "abc" typed, Tab (to OK), Shift+Tab
// back, Ctrl+Tab (a tab typed), Tab to OK and Enter.
Walk JourneyTabs::memo_keys() {
    press(Qt::Key_E, Qt::AltModifier);
    JOURNEY_WAIT(popup_open(), "拡張コマンド after Alt+E");
    press(Qt::Key_E);
    JOURNEY_WAIT(shown<CCheckJoken>(), "チェック after チェックの編集");
    co_await settled();
    CCheckJoken* s = shown<CCheckJoken>();
    for (int i = 0; i < 3; ++i) press(Qt::Key_PageDown, Qt::ControlModifier);
    co_await settled();
    memo_page = s->active_index();
    auto where = [s]() -> std::string {
        ui::Window* w = ui::Window::focus();
        if (!w) return "nothing";
        if (w == s->item(ui::id::ok)) return "OK";
        if (w == s->item(ui::id::sheet_tab)) return "tabs";
        if (w->id() == CCheckMemoPg::IDC_TITLE) return "title";
        if (w->id() == CCheckMemoPg::IDC_BODY) return "body";
        return "other " + std::to_string(w->id());
    };
    memo_road.push_back(where());
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Tab);
        co_await settled();
        memo_road.push_back(where());
    }
    ui::Window* body = s->memo_page()->item(CCheckMemoPg::IDC_BODY);
    JOURNEY_ASSERT(body);
    body_before = body->text();
    press(Qt::Key_End, Qt::ControlModifier);
    type("abc");
    press(Qt::Key_Tab);
    co_await settled();
    memo_road.push_back(where());
    body_after_tab = body->text();
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    co_await settled();
    memo_road.push_back(where());
    body_after_ctrl_tab = body->text();
    shot(s->widget(), "tabs_check_memo.png");
    press(Qt::Key_Tab);
    co_await settled();
    memo_road.push_back(where());
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<CCheckJoken>(), "チェック closed by Enter on OK");
    co_await settled();
    reactivate_main();
    co_await settled();
    panel_after_sheet = panel();
}

// 検索 > チェックデータ表示(C): Tab round the dialog from the list; Home,
// Down to the horse's row, Tab to 削除, Enter, Tab to OK, Enter.
Walk JourneyTabs::list_keys() {
    press(Qt::Key_S, Qt::AltModifier);
    JOURNEY_WAIT(popup_open(), "検索 after Alt+S");
    press(Qt::Key_C);
    JOURNEY_WAIT(shown<CCheckDataDlg>(), "チェックデータ");
    co_await settled();
    CCheckDataDlg* d = shown<CCheckDataDlg>();
    // As a person waits for the dialog to have the keyboard.
    co_await until([d] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == d->widget(); },
                   "チェックデータ with the keyboard", 20000);
    list_road.push_back(in_dialog(*d));
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        co_await settled();
        list_road.push_back(in_dialog(*d));
    }
    shot(d->widget(), "tabs_check_data.png");
    ui::ListView* l = d->list_view(CCheckDataDlg::IDC_LIST);
    int at = -1;
    const tfdesk::WatchEntry* entry = nullptr;
    for (int row = 0; row < l->item_count(); ++row)
        if (const tfdesk::WatchEntry* e = d->row_entry(row);
            e && e->rec.KIND == '1' && std::string(e->rec.CODE, 7) == horse_code) {
            at = row;
            entry = e;
        }
    JOURNEY_ASSERT(entry);
    press(Qt::Key_Home);
    for (int i = 0; i < at; ++i) press(Qt::Key_Down);
    for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
    co_await settled();
    JOURNEY_ASSERT(in_dialog(*d) == "削除");
    press(Qt::Key_Return);
    co_await settled();
    removed = entry->rec.STATE == '1';
    press(Qt::Key_Tab);
    co_await settled();
    JOURNEY_ASSERT(in_dialog(*d) == "OK");
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<CCheckDataDlg>(), "チェックデータ closed by OK");
    co_await settled();
    reactivate_main();
    co_await settled();
    panel_after_list = panel();
    shot(top(), "tabs_after_check_data.png");
}

TEST_F(JourneyTabs, TheHorseWindowItsWatchMarkAndTheWatchDialogsByTheKeyboardAlone) {
    start_program("journey-tabs");
    run(to_horse());
    ASSERT_FALSE(horse_code.empty());
    EXPECT_EQ(opened_on, "career");
    run(horse_keys());
    EXPECT_EQ(forward, (Road{"tabs", "career"})) << "Tab from the career grid";
    EXPECT_EQ(back, (Road{"tabs", "career"})) << "Shift+Tab";
    EXPECT_TRUE(grid_kept_its_row) << "Tab moved the grid's row";
    EXPECT_EQ(after_turn, (Road{"summary", "tabs", "stats1", "career"})) << "F6, Tab; Right on the row, Tab; Ctrl+Page Up";
    EXPECT_EQ(panel_before, "clear");
    EXPECT_EQ(panel_after_check, "ticked+edit") << "チェック(C) from the menu";
    EXPECT_NE(is_code2checkhj(horse_code.c_str(), 1), 0);

    run(memo_keys());
    EXPECT_EQ(memo_page, 3) << "Ctrl+Page Down three times: メモ";
    EXPECT_EQ(memo_road, (Road{"tabs", "title", "body", "OK", "body", "OK"}));
    EXPECT_EQ(body_after_tab, body_before + "abc") << "Tab typed nothing";
    EXPECT_EQ(body_after_ctrl_tab, body_before + "abc\t");
    EXPECT_EQ(panel_after_sheet, "ticked+edit");
    // The memo as saved: the body with its tab.
    std::ifstream memo(win::to_fs_path(get_user_folder()) / "memox" / (horse_code + ".0"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(memo)), {});
    EXPECT_NE(bytes.find("abc\t"), std::string::npos);

    run(list_keys());
    EXPECT_EQ(list_road, (Road{"list", "表示", "編集", "削除", "OK", "ｷｬﾝｾﾙ", "list"})) << "no stop on 一覧";
    EXPECT_TRUE(removed);
    EXPECT_EQ(is_code2checkhj(horse_code.c_str(), 1), 0) << "off the list after OK";
    EXPECT_EQ(panel_after_list, "clear");
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
