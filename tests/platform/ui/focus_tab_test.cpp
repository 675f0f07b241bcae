// A list view tells its owner when it gains the keyboard focus; a tab
// control moved as a whole keeps its tabs on top and its pages' area below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Keeps the id of each list that reports nm::set_focus, in order of arrival, so that a test can
// compare the whole sequence and not just the last state.
class FocusOwner : public Dialog {
public:
    using Dialog::Dialog;
    // The window goes here, while the on_notify override and the vector it fills still exist; in
    // the base's destructor both would be gone already.
    ~FocusOwner() override { destroy(); }
    std::vector<int> focused;  // ids of the lists that reported set_focus

protected:
    LResult on_notify(const NotifyHeader& h) override {
        // Other codes are passed over, so whatever else the lists report does not disturb the
        // sequence. The answer is 0 for all of them.
        if (h.code == nm::set_focus) focused.push_back(h.id);
        return 0;
    }
};

// Two report lists side by side: the first ends at 4 + 90 = 94 and the second starts at 100, so
// they do not overlap.
DialogTemplate two_lists() {
    DialogTemplate t;
    t.id = 532;
    t.cx = 200;
    t.cy = 140;
    t.controls = {
        control(1006, ControlKind::list_view, "", ws::child_visible | lvs::report | ws::tab_stop, 4, 4, 90, 130),
        control(1007, ControlKind::list_view, "", ws::child_visible | lvs::report | ws::tab_stop, 100, 4, 90, 130)};
    return t;
}

TEST(UiListFocus, AListReportsSetFocusEachTimeItGainsTheFocus) {
    ui_test::app();
    FocusOwner d(two_lists());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::setActiveWindow(d.widget());
    QApplication::processEvents();
    d.focused.clear();  // the first list may take the focus as the dialog shows
    d.list_view(1007)->set_focus();
    d.list_view(1006)->set_focus();
    d.list_view(1007)->set_focus();
    QApplication::processEvents();
    // 1007 is there twice because 1006 had the focus in between: a report is due for each gain,
    // not once for each list.
    EXPECT_EQ(d.focused, (std::vector<int>{1007, 1006, 1007}));
    d.destroy();
}

TEST(UiTabPlace, APlacedTabControlKeepsItsTabsOnTopAndItsAreaBelow) {
    ui_test::app();
    DialogTemplate t;
    t.cx = 200;
    t.cy = 160;
    t.style = ws::popup | ws::visible;
    t.controls = {control(4992, ControlKind::tab, "", ws::child_visible, 0, 0, 50, 40)};
    Dialog form(t);
    ASSERT_TRUE(form.create_modeless(nullptr));
    TabControl* tabs = form.tab(4992);
    ASSERT_NE(tabs, nullptr);
    tabs->insert_item(0, "基本");
    // The four numbers are left, top, right and bottom, so the control is 300 wide and 200 high.
    tabs->place({10, 20, 310, 220});
    Rect area = tabs->display_rect();
    // The control's widget is the tab bar alone. Its height is therefore that of the tabs, and the
    // pages' area comes from display_rect().
    auto* bar = static_cast<QTabBar*>(tabs->widget());
    EXPECT_EQ(bar->geometry().top(), 20) << "the tabs at the top of the new place";
    EXPECT_LT(bar->height(), 100) << "the bar is the tabs' height, not the whole control's";
    // The area lies 2 inside the place on each side: 10 + 2, 310 - 2 and 220 - 2. Its top is
    // worked out from the bar's real height, which depends on font and style.
    EXPECT_EQ(area.left, 12);
    EXPECT_EQ(area.right, 308);
    EXPECT_EQ(area.bottom, 218);
    EXPECT_EQ(area.top, 20 + bar->height() + 2);
    // A tab added later keeps the place.
    tabs->insert_item(1, "調教");
    EXPECT_EQ(tabs->display_rect().right, 308);
    form.destroy();
}

TEST(UiTabPlace, ACaptionChangesInPlace) {
    ui_test::app();
    DialogTemplate t;
    t.cx = 200;
    t.cy = 160;
    t.style = ws::popup | ws::visible;
    t.controls = {control(4992, ControlKind::tab, "", ws::child_visible, 0, 0, 50, 40)};
    Dialog form(t);
    ASSERT_TRUE(form.create_modeless(nullptr));
    TabControl* tabs = form.tab(4992);
    ASSERT_NE(tabs, nullptr);
    tabs->insert_item(0, "騎手ﾗﾝｷﾝｸﾞ(2008年)");
    tabs->insert_item(1, "投票");
    tabs->place({10, 20, 310, 220});
    const Rect area = tabs->display_rect();
    // The tab that is not renamed gets selected, so a renaming that disturbed the selection would
    // show below.
    tabs->set_cur_sel(1);
    tabs->set_item_text(0, "騎手ﾗﾝｷﾝｸﾞ(2009年)");
    EXPECT_EQ(tabs->item_text(0), "騎手ﾗﾝｷﾝｸﾞ(2009年)");
    EXPECT_EQ(tabs->item_text(1), "投票");
    // The u8 literal is UTF-8 whatever encoding the plain literals have, and the cast is needed
    // where char8_t is a type of its own.
    EXPECT_TRUE(static_cast<QTabBar*>(tabs->widget())->tabText(0) ==
                QString::fromUtf8(reinterpret_cast<const char*>(u8"騎手ﾗﾝｷﾝｸﾞ(2009年)")))
        << "shown in Unicode";
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->cur_sel(), 1) << "the selection stays";
    EXPECT_EQ(tabs->display_rect().top, area.top);
    EXPECT_EQ(tabs->display_rect().right, area.right);
    // Out of range: nothing changes.
    tabs->set_item_text(2, "x");
    // With two tabs the valid indices are 0 and 1, so 2 and -1 are the nearest wrong ones on
    // either side.
    tabs->set_item_text(-1, "x");
    EXPECT_EQ(tabs->item_text(2), "");
    EXPECT_EQ(tabs->item_text(-1), "");
    EXPECT_EQ(tabs->count(), 2);
    form.destroy();
}

}  // namespace
