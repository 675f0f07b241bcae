// A window that only shows (ws::ex_no_activate): a text over its owner that
// comes up above it and leaves the keyboard where it was, so that the next
// key still reaches the control the user was in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/no_activate.h"
#include "ui_env.h"

namespace {

using namespace ui;

DialogTemplate keyboard_owner_template() {
    DialogTemplate t;
    t.caption = "owner";
    t.cx = 200;
    t.cy = 100;
    t.controls = {control(10, ControlKind::edit, "", ws::child_visible | ws::tab_stop, 10, 10, 120, 14)};
    return t;
}

DialogTemplate only_shows_template(std::uint32_t ex_style) {
    DialogTemplate t;
    t.style = ws::popup | ws::thick_frame;
    t.ex_style = ex_style;
    t.cx = 120;
    t.cy = 50;
    t.controls = {control(20, ControlKind::edit, "",
                          ws::child_visible | ws::tab_stop | ws::vscroll | es::multiline | es::read_only, 0, 0, 120, 50)};
    return t;
}

// Events until the owner is the active window with the keyboard in its
// edit, at most a bounded number of rounds.
bool settle_keyboard_on(Dialog& owner) {
    QWidget* edit = owner.item(10)->widget();
    owner.widget()->activateWindow();
    edit->setFocus();
    for (int i = 0; i < 50 && (QApplication::activeWindow() != owner.widget() || QApplication::focusWidget() != edit);
         ++i)
        ui_test::app().process_events();
    return QApplication::activeWindow() == owner.widget() && QApplication::focusWidget() == edit;
}

class UiNoActivate : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(UiNoActivate, ShownItStaysAboveItsOwnerAndTheKeysStayInTheOwner) {
    Dialog owner(keyboard_owner_template());
    ASSERT_TRUE(owner.create_modeless(nullptr));
    owner.widget()->move(100, 100);
    owner.show(sw::show);
    ASSERT_TRUE(settle_keyboard_on(owner));
    QWidget* edit = owner.item(10)->widget();

    Dialog text(only_shows_template(ws::ex_no_activate));
    ASSERT_TRUE(text.create_modeless(owner.item(10)));
    text.set_item_text(20, "whole text");
    const Rect over = owner.window_rect();
    text.move({over.left + 20, over.top + 20, over.left + 200, over.top + 100});
    text.show(sw::show_na);
    for (int i = 0; i < 10; ++i) ui_test::app().process_events();

    EXPECT_TRUE(text.visible());
    EXPECT_EQ(QApplication::activeWindow(), owner.widget()) << "the owner keeps the activation";
    EXPECT_EQ(QApplication::focusWidget(), edit) << "and its control the keyboard";
    // A tip's kind of window: the window system keeps it above the others
    // and no window manager frames or activates it; the pointer goes through.
    QWindow* shown = text.widget()->windowHandle();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->type(), Qt::ToolTip);
    EXPECT_TRUE(shown->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(shown->flags() & Qt::WindowTransparentForInput);
    EXPECT_EQ(shown->transientParent(), owner.widget()->windowHandle()) << "it belongs to the owner's window";

    // The next key reaches the owner's control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    EXPECT_EQ(owner.item_text(10), "a");
    EXPECT_TRUE(text.visible());

    // Shown again after the owner came to the top: above it once more, the
    // keyboard still where it was.
    text.show(sw::hide);
    EXPECT_FALSE(text.visible());
    owner.bring_to_top();
    ASSERT_TRUE(settle_keyboard_on(owner));
    text.show(sw::show_na);
    for (int i = 0; i < 10; ++i) ui_test::app().process_events();
    EXPECT_TRUE(text.visible());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(QApplication::activeWindow(), owner.widget());
    text.destroy();
    owner.destroy();
}

// Without the style a popup dialog is an ordinary window: framed by the
// window manager and activated when shown with sw::show.
TEST_F(UiNoActivate, APopupWithoutTheStyleIsAnOrdinaryWindow) {
    Dialog owner(keyboard_owner_template());
    ASSERT_TRUE(owner.create_modeless(nullptr));
    owner.show(sw::show);
    ASSERT_TRUE(settle_keyboard_on(owner));
    Dialog plain(only_shows_template(0));
    ASSERT_TRUE(plain.create_modeless(&owner));
    plain.show(sw::show);
    for (int i = 0; i < 10; ++i) ui_test::app().process_events();
    ASSERT_NE(plain.widget()->windowHandle(), nullptr);
    EXPECT_NE(plain.widget()->windowHandle()->type(), Qt::ToolTip);
    EXPECT_FALSE(plain.widget()->windowHandle()->flags() & Qt::WindowTransparentForInput);
    plain.destroy();
    owner.destroy();
}

}  // namespace
