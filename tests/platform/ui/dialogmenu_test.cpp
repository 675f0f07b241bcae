// What a dialog program needs of the layer: its system menu (Alt+Space,
// sys_command) and minimise box, a menu at a point whose choice comes back
// as a command, the modifier keys held when a command runs, placements kept
// in the profile, and a list view's column widths, focus row and scrolling.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QTest>
#include <QTreeView>
#include <QScrollBar>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/shell.h"
#include "ui_env.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace ui;

// Sorts what reaches the dialog into two lists, so that a test can tell a menu choice from a
// system menu choice: the first comes through on_command, the second as msg::sys_command to
// window_proc.
class MenuOwner : public Dialog {
public:
    using Dialog::Dialog;
    // Ends the window while the overrides and the two lists still exist.
    ~MenuOwner() override { destroy(); }
    std::vector<int> commands, sys_commands;

protected:
    bool on_command(int id, int code, Handle control) override {
        // A menu choice has no control behind it, so its handle is null. Button presses and list
        // notifications come with one and are left out of the list.
        if (!control) commands.push_back(id);
        return Dialog::on_command(id, code, control);
    }
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::sys_command) {
            sys_commands.push_back(static_cast<int>(w));
            // Stops here without going on to Dialog, so the command is recorded and has no further
            // effect.
            return 0;
        }
        return Dialog::window_proc(m, w, l);
    }
};

// extra is added to the style bits, so two dialogs can differ in a single bit.
DialogTemplate owner_template(std::uint32_t extra = 0) {
    DialogTemplate t;
    t.id = 532;
    t.caption = "メニュー";
    t.style = ws::popup | ws::caption | ws::sys_menu | extra;
    t.cx = 200;
    t.cy = 140;
    t.controls = {control(1006, ControlKind::list_view, "", ws::child_visible | lvs::report | ws::tab_stop, 4, 4, 190, 110),
                  control(1, ControlKind::push_button, "OK", ws::child_visible | ws::tab_stop, 4, 120, 50, 14)};
    return t;
}

class DialogMenus : public ::testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// Runs events until the active popup is a QMenu or the limit of 5000 is reached. On running out it
// returns null, which callers must test before using the menu.
QMenu* open_popup() {
    QMenu* m = nullptr;
    ui_test::app().run_until([&] { return (m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000);
    return m;
}

// The action of a CP932 text.
QAction* action(QMenu* m, const char* cp932) {
    // The menu's texts are Unicode and the tests' literals CP932, so the text is converted before
    // comparing. The match is exact, ampersand included, and covers this menu's own items, not
    // those of its submenus; null when none matches.
    QString text = QString::fromStdString(win::cp932_to_utf8(cp932));
    for (QAction* a : m->actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(DialogMenus, SystemMenuItemsArriveAsSysCommandAfterAltSpace) {
    MenuOwner d(owner_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    d.system_menu().append(mf::separator, 0, {});
    d.system_menu().append(mf::string, 16, "バージョン情報(&A)...");
    // The key goes to the list view, not to the dialog, since Alt+Space has to work while a
    // control has the focus.
    QTest::keyClick(d.list_view(1006)->widget(), Qt::Key_Space, Qt::AltModifier);
    QMenu* m = open_popup();
    ASSERT_NE(m, nullptr);
    QAction* about = action(m, "バージョン情報(&A)...");
    ASSERT_NE(about, nullptr);
    about->trigger();
    // Waits because the choice may arrive through the message queue after trigger() has returned.
    ui_test::app().run_until([&] { return !d.sys_commands.empty(); }, 5000);
    EXPECT_EQ(d.sys_commands, std::vector<int>{16});
    EXPECT_TRUE(d.commands.empty());
    m->close();
}

// Counterpart of the test above: with nothing appended to the system menu, the same key must open
// no popup.
TEST_F(DialogMenus, AnEmptySystemMenuLeavesAltSpaceToTheControls) {
    MenuOwner d(owner_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QTest::keyClick(d.list_view(1006)->widget(), Qt::Key_Space, Qt::AltModifier);
    ui_test::app().process_events();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(DialogMenus, MinimizeBoxFromTheTemplateStyle) {
    MenuOwner plain(owner_template());
    // The extra bit is all that differs from the first dialog, so the minimise button must come
    // from it.
    MenuOwner boxed(owner_template(0x00020000));
    ASSERT_TRUE(plain.create_modeless(nullptr));
    ASSERT_TRUE(boxed.create_modeless(nullptr));
    EXPECT_FALSE(plain.widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(boxed.widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(DialogMenus, APopupAtAPointPostsItsChoiceAndChecksItemsBeforeShowing) {
    MenuOwner d(owner_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    auto menu = Menu::from_table({MenuLine("新規作成(&N)...", 32776),
                                  MenuLine("項目の整列(&I)", {MenuLine("理論コードで整列(&C)", 32801),
                                                          MenuLine("UIDで整列((&U)", 32802)})});
    std::vector<int> shown;
    // Called with each menu that is about to open, and notes its number of lines: 2 for the top
    // menu and 2 for the popup inside it. It sets one item's check mark and clears the other's,
    // which is read back from the actions below.
    track_popup_menu(menu, d.client_to_screen({10, 10}), d, [&](Menu& m) {
        shown.push_back(m.count());
        m.check_item(32802, true);
        m.check_item(32801, false);
    });
    QMenu* top = open_popup();
    ASSERT_NE(top, nullptr);
    // Before the top menu opened; the popup's turn comes as it opens.
    EXPECT_EQ(shown, std::vector<int>{2});
    QAction* sort = action(top, "項目の整列(&I)");
    ASSERT_NE(sort, nullptr);
    ASSERT_NE(sort->menu(), nullptr);
    // Emitted by hand in place of opening the submenu, which makes the callback run for it.
    emit sort->menu()->aboutToShow();
    EXPECT_EQ(shown, (std::vector<int>{2, 2}));
    QAction* by_uid = action(sort->menu(), "UIDで整列((&U)");
    ASSERT_NE(by_uid, nullptr);
    EXPECT_TRUE(by_uid->isChecked());
    EXPECT_FALSE(action(sort->menu(), "理論コードで整列(&C)")->isChecked());
    by_uid->trigger();
    // Posted: nothing runs inside the menu's own click.
    EXPECT_TRUE(d.commands.empty());
    ui_test::app().run_until([&] { return !d.commands.empty(); }, 5000);
    EXPECT_EQ(d.commands, std::vector<int>{32802});
    top->close();
}

TEST_F(DialogMenus, HeldModifiersFollowKeysAndMouseButtons) {
    MenuOwner d(owner_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QWidget* list = d.list_view(1006)->widget();
    // Each event alone (QTest would press and release the modifiers too).
    auto key = [list](QEvent::Type t, int k, Qt::KeyboardModifiers m) {
        QKeyEvent e(t, k, m);
        QCoreApplication::sendEvent(list, &e);
    };
    // The modifiers in these key events are those held before the key itself, so a Shift press
    // carries none. The layer has to add the pressed key on its own.
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(held_key_modifiers(), fvirt::shift);
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_EQ(held_key_modifiers(), fvirt::shift | fvirt::control);
    // The release of Control still carries both modifiers; taking the released key away leaves
    // Shift.
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(held_key_modifiers(), fvirt::shift);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(held_key_modifiers(), 0u);
    // A click carries the keys it was made with, whatever came before.
    QTest::mouseClick(d.button(1)->widget(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(held_key_modifiers(), fvirt::control);
    QTest::mouseClick(d.button(1)->widget(), Qt::LeftButton);
    EXPECT_EQ(held_key_modifiers(), 0u);
}

TEST_F(DialogMenus, PlacementsInTheProfileSettingsSection) {
    // The key and the profile name decide where the settings are stored, so both are set before
    // anything is written or read.
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("layertest");
    WindowPlacement p;
    p.flags = 0;
    p.show_cmd = sw::show_normal;
    p.normal = {30, 40, 330, 240};
    ASSERT_TRUE(write_window_placement(p, "WindowPos"));
    // Ten numbers: the flags, the show command, four of -1, then the left, top, right and bottom
    // edges of the normal position.
    EXPECT_EQ(win::get_profile_string("Settings", "WindowPos", ""), "0:1:-1:-1:-1:-1:30:40:330:240");
    WindowPlacement back;
    ASSERT_TRUE(read_window_placement(back, "WindowPos"));
    EXPECT_EQ(back.normal, p.normal);
    EXPECT_EQ(back.show_cmd, sw::show_normal);
    // Fewer than ten numbers, or none: false and the placement untouched.
    for (const char* bad : {"0:1:-1:-1:-1:-1:30:40:330", "", "a:b"}) {
        win::write_profile_string("Settings", "WindowPos", bad);
        WindowPlacement keep;
        // Recognisable values, so that a read that fails halfway and has already written an edge
        // would be noticed.
        keep.normal = {1, 2, 3, 4};
        EXPECT_FALSE(read_window_placement(keep, "WindowPos")) << bad;
        EXPECT_EQ(keep.normal, (Rect{1, 2, 3, 4})) << bad;
    }
    WindowPlacement none;
    EXPECT_FALSE(read_window_placement(none, "NoSuchValue"));
}

TEST_F(DialogMenus, TheWorkAreaIsWithinTheScreen) {
    ui_test::app();
    int cx = system_metric(sm::cx_maximized), cy = system_metric(sm::cy_maximized);
    EXPECT_GT(cx, 0);
    EXPECT_GT(cy, 0);
    // May be equal: without a taskbar or panel the work area is the whole screen.
    EXPECT_LE(cx, system_metric(sm::cx_screen));
    EXPECT_LE(cy, system_metric(sm::cy_screen));
}

TEST_F(DialogMenus, ListColumnWidthsFocusRowAndScrolling) {
    MenuOwner d(owner_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    ListView* l = d.list_view(1006);
    l->insert_column(0, "CODE", 0, 0);
    l->insert_column(1, "名前", 0, 120);
    EXPECT_EQ(l->column_width(0), 0);
    EXPECT_EQ(l->column_width(1), 120);
    // Columns that do not exist, past the end or negative, give 0, the same as the real column 0
    // with its width of 0.
    EXPECT_EQ(l->column_width(2), 0);
    EXPECT_EQ(l->column_width(-1), 0);
    // insert_item returns the row it made, which set_item_text then fills in column 1.
    for (int i = 0; i < 200; ++i) l->set_item_text(l->insert_item(-1, std::to_string(i)), 1, "行");
    EXPECT_EQ(l->focused_item(), -1);
    l->set_focused_item(150);
    EXPECT_EQ(l->focused_item(), 150);
    // Focus is not selection.
    EXPECT_TRUE(l->selected_items().empty());
    auto* view = static_cast<QTreeView*>(l->widget());
    l->ensure_visible(0);
    ui_test::app().process_events();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    l->ensure_visible(150);
    ui_test::app().process_events();
    // Column 1 is measured because column 0 is 0 wide: its rectangle would be empty and could
    // never intersect the viewport.
    QRect row = view->visualRect(view->model()->index(150, 1));
    EXPECT_TRUE(view->viewport()->rect().intersects(row));
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    l->set_focused_item(500);  // past the rows: unchanged
    EXPECT_EQ(l->focused_item(), 150);
}

}  // namespace
