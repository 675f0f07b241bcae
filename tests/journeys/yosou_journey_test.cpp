// A prediction as a person makes it: Ctrl+Y, a race of the card double-
// clicked; in the extension box's panel the track and the distance changed
// by keys and 再予想 clicked, the theory answered by Enter; then the box
// hidden through 表示 and the going changed and 再予想 run through the
// 拡張コマンド menu. Each time the window's summary shows the new conditions.
#include <QMenu>

#include "journey.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/prediction/yosou.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CYosouFrame;

class JourneyYosou : public Journey {
protected:
    std::vector<CYosouFrame*> windows() {
        std::vector<CYosouFrame*> out;
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* y = dynamic_cast<CYosouFrame*>(z)) out.push_back(y);
        return out;
    }
    // The summary's text as the window gives it (copy and print read it).
    static std::string summary(CYosouFrame& y) {
        std::vector<std::string> lines;
        y.get_text(lines);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }

    Walk predict_and_change();

    std::string dialog_title, first_title, first_summary, panel_summary, menu_summary;
    std::string new_distance;
    int panel_track_before = -1, panel_track_after = -1;
    bool box_hidden = false, theory_asked_by_panel = false, theory_asked_by_menu = false;
    std::vector<std::string> going_items;
    std::string chosen_going;
};

Walk JourneyYosou::predict_and_change() {
    press(Qt::Key_Y, Qt::ControlModifier);
    JOURNEY_WAIT(shown<tfdesk::CYosouDlg>(), "予想 after Ctrl+Y");
    auto* d = shown<tfdesk::CYosouDlg>();
    dialog_title = modal_title();
    auto* races = qobject_cast<QAbstractItemView*>(d->item(tfdesk::CYosouDlg::IDC_RACES)->widget());
    JOURNEY_ASSERT(races && races->model()->rowCount() > 0);
    shot(d->widget(), "yosou_dialog.png");
    click_row(races, 0, true);
    JOURNEY_WAIT(windows().size() == 1 && !shown<tfdesk::CYosouDlg>(), "the prediction window");
    co_await settled();
    CYosouFrame* y = windows().front();
    JOURNEY_ASSERT(y->result());
    first_title = y->m_title;
    first_summary = summary(*y);
    shot(top(), "yosou_window.png");

    // The extension box's panel: the track one down, the distance typed.
    auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
    JOURNEY_ASSERT(box);
    tfdesk::CExtPanel* p = box->visible_panel();
    JOURNEY_ASSERT(p && p->panel_id() == 188);
    panel_track_before = p->combo(1514)->cur_sel();
    new_distance = p->item_text(2331) == "1200" ? "1400" : "1200";
    QWidget* edit = p->item(2331)->widget();
    click(edit, edit->rect().center());
    press(Qt::Key_End);
    for (int i = 0; i < 4; ++i) press(Qt::Key_Backspace);
    type(new_distance);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Down);
    co_await settled();
    panel_track_after = p->combo(1514)->cur_sel();
    shot(top(), "yosou_panel_changed.png");
    QWidget* again = p->button(1200)->widget();
    click(again, again->rect().center());
    JOURNEY_WAIT(shown<tfdesk::CTheorySelDlg>(), "the theory asked by 再予想");
    theory_asked_by_panel = true;
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<tfdesk::CTheorySelDlg>(), "the theory dialog closed by Enter");
    // The window shows the new prediction once the command has run.
    JOURNEY_WAIT(summary(*y).find(" " + new_distance + "m ") != std::string::npos, "the prediction at the new distance");
    co_await settled();
    panel_summary = summary(*y);
    shot(top(), "yosou_repredicted.png");

    // The box hidden by 表示 > 拡張 ﾎﾞｯｸｽ; the going through 拡張コマンド.
    click_menu("表示(&V)");
    JOURNEY_WAIT(popup_open(), "the 表示 menu");
    click_item("拡張 ﾎﾞｯｸｽ(&E)");
    JOURNEY_WAIT(!popup_open() && !frame().m_wndExtBar.visible(), "the extension box hidden");
    co_await settled();
    box_hidden = true;
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu");
    click_item("馬場状態(&G)");
    JOURNEY_WAIT(qobject_cast<QMenu*>(QApplication::activePopupWidget()) &&
                     cp(QApplication::activePopupWidget()->windowTitle()) != "拡張コマンド(&E)" &&
                     qobject_cast<QMenu*>(QApplication::activePopupWidget())->actions().size() == 4,
                 "the 馬場状態 submenu");
    auto* going = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    int checked = -1;
    for (int i = 0; i < going->actions().size(); ++i) {
        going_items.push_back(cp(going->actions()[i]->text()));
        if (going->actions()[i]->isChecked()) checked = i;
    }
    JOURNEY_ASSERT(checked >= 0);
    chosen_going = going_items[checked == 2 ? 3 : 2];
    JOURNEY_ASSERT(chosen_going.size() >= 2);
    click_item(chosen_going);
    JOURNEY_WAIT(!popup_open(), "the going chosen");
    co_await settled();
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu again");
    click_item("再予想(&R)...");
    JOURNEY_WAIT(shown<tfdesk::CTheorySelDlg>(), "the theory asked by the menu's 再予想");
    theory_asked_by_menu = true;
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<tfdesk::CTheorySelDlg>(), "the theory dialog closed by Enter");
    JOURNEY_WAIT(summary(*y).find("馬場    : " + chosen_going.substr(0, 2)) != std::string::npos,
                 "the prediction on the going chosen");
    co_await settled();
    menu_summary = summary(*y);
    shot(top(), "yosou_by_menu.png");
}

TEST_F(JourneyYosou, APredictionTakesTheConditionsOfThePanelAndOfTheMenu) {
    start_program("journey-yosou");
    run(predict_and_change());
    EXPECT_EQ(dialog_title, "予想");
    EXPECT_NE(first_title.find("予想"), std::string::npos) << win::cp932_to_utf8(first_title);
    ASSERT_FALSE(first_summary.empty());
    EXPECT_TRUE(theory_asked_by_panel);
    EXPECT_EQ(panel_track_after, panel_track_before + 1);
    EXPECT_EQ(first_summary.find(" " + new_distance + "m "), std::string::npos);
    EXPECT_NE(panel_summary.find(" " + new_distance + "m "), std::string::npos);
    EXPECT_TRUE(box_hidden);
    EXPECT_TRUE(theory_asked_by_menu);
    EXPECT_NE(menu_summary, panel_summary);
    EXPECT_NE(menu_summary.find(" " + new_distance + "m "), std::string::npos);
    // The going as the summary abbreviates it: its first character.
    ASSERT_GE(chosen_going.size(), 2u);
    EXPECT_NE(menu_summary.find("馬場    : " + chosen_going.substr(0, 2)), std::string::npos)
        << win::cp932_to_utf8(menu_summary);
    EXPECT_EQ(panel_summary.find("馬場    : " + chosen_going.substr(0, 2)), std::string::npos);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
