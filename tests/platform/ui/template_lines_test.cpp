// Dialog templates written line by line (ui/template_lines.h): each line's
// control, and a dialog made of them working as its template says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/template_lines.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Checks the template lines in two steps. The first test compares the plain data each builder
// returns with a table of expected values, then does the same for the dialog template that holds
// them. The second builds a real dialog from such lines and clicks its controls, so that styles
// which only look right as bits are also seen to act.
TEST(TemplateLines, EachLineIsItsKindWithTheUsualStylePlusTheOneGiven) {
    struct Case {
        const char* name;
        ControlTemplate line;
        int id;
        ControlKind kind;
        std::string text;
        // The whole style, compared for equality: a bit too many fails as surely as one missing.
        std::uint32_t style;
        // Edges, not sizes: the builders take x, y, width and height. The first row's x 1 and
        // width 30 give right 31; with no height given, its bottom is 2 + 9 = 11. A button left at
        // its usual height gets 14, a check box or radio button 10.
        Rect rect;
    };
    const std::uint32_t v = ws::child_visible;
    const Case cases[] = {
        {"text", tpl::text(5, "馬名", 1, 2, 30), 5, ControlKind::static_text, "馬名", v, {1, 2, 31, 11}},
        {"text styled", tpl::text(-1, "", 1, 2, 30, 20, ss::icon), -1, ControlKind::static_text, "", v | ss::icon,
         {1, 2, 31, 22}},
        {"button", tpl::button(1, "OK", 4, 5, 50), 1, ControlKind::push_button, "OK", v | ws::tab_stop, {4, 5, 54, 19}},
        {"button styled", tpl::button(7, "実行(&X)", 4, 5, 50, 12, ws::disabled), 7, ControlKind::push_button,
         "実行(&X)", v | ws::tab_stop | ws::disabled, {4, 5, 54, 17}},
        {"check", tpl::check(8, "表示", 0, 0, 40), 8, ControlKind::check_box, "表示",
         v | ws::tab_stop | bs::auto_check_box, {0, 0, 40, 10}},
        {"radio", tpl::radio(9, "単勝", 0, 12, 40, ws::group), 9, ControlKind::radio_button, "単勝",
         v | ws::tab_stop | bs::auto_radio_button | ws::group, {0, 12, 40, 22}},
        {"frame", tpl::frame("期間", 2, 3, 100, 50), -1, ControlKind::group_box, "期間", v | bs::group_box,
         {2, 3, 102, 53}},
        {"report", tpl::report(10, 7, 7, 200, 100, lvs::single_sel), 10, ControlKind::list_view, "",
         v | ws::tab_stop | ws::border | lvs::report | lvs::show_sel_always | lvs::single_sel, {7, 7, 207, 107}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line.id, c.id) << c.name;
        EXPECT_EQ(c.line.kind, c.kind) << c.name;
        EXPECT_EQ(c.line.text, c.text) << c.name;
        EXPECT_EQ(c.line.style, c.style) << c.name;
        EXPECT_EQ(c.line.rect, c.rect) << c.name;
        EXPECT_EQ(c.line.ex_style, 0u) << c.name;
    }

    DialogTemplate d = tpl::make(300, "理論構築", 120, 80, {tpl::button(1, "OK", 4, 60, 40)});
    EXPECT_EQ(d.id, 300);
    EXPECT_EQ(d.caption, "理論構築");
    EXPECT_EQ(d.style, ws::popup | ws::caption | ws::sys_menu);
    EXPECT_EQ(d.cx, 120);
    EXPECT_EQ(d.cy, 80);
    ASSERT_EQ(d.controls.size(), 1u);
    EXPECT_EQ(d.controls[0].text, "OK");
    // A style given here replaces the usual one, where a control's is added to it: no popup or
    // caption bit may remain.
    EXPECT_EQ(tpl::make(301, "", 10, 10, {}, ws::child).style, ws::child);
}

TEST(TemplateLines, ADialogOfLinesWorksAsWritten) {
    ui_test::app();
    // Only radio 21 carries ws::group, so 22, which follows it without one, belongs to the same
    // group.
    const DialogTemplate t = tpl::make(
        302, "線の試験", 200, 150,
        {tpl::check(20, "表示", 4, 4, 60), tpl::frame("種別", 4, 18, 90, 40),
         tpl::radio(21, "単勝", 8, 28, 40, ws::group), tpl::radio(22, "複勝", 8, 40, 40),
         tpl::report(23, 100, 4, 96, 100), tpl::button(ui::id::ok, "OK", 146, 130, 50)});
    EXPECT_TRUE(template_faults(t).empty());
    Dialog d(t);
    // Modeless, so the call returns and the test itself can drive the controls.
    ASSERT_TRUE(d.create_modeless(nullptr));
    Button* check = d.button(20);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->is_auto());
    EXPECT_EQ(check->check(), 0);
    check->click();
    EXPECT_EQ(check->check(), 1) << "an automatic check box";
    Button* win = d.button(21);
    Button* place = d.button(22);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(win->is_radio());
    // 21 is clicked first so that 22's click has a mark to clear; otherwise the 0 expected of 21
    // would prove nothing.
    win->click();
    place->click();
    EXPECT_EQ(win->check(), 0) << "radio buttons of one group";
    EXPECT_EQ(place->check(), 1);
    ListView* list = d.list_view(23);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->style() & lvs::report);
    // Written visible, it shows with its dialog, as a child window does.
    EXPECT_TRUE(list->style() & ws::visible);
    // The style bit is the control's own, while visible() also depends on the dialog around it.
    EXPECT_FALSE(list->visible()) << "the dialog is not shown yet";
    d.show();
    EXPECT_TRUE(list->visible());
    d.destroy();
}

}  // namespace
