// The number entry dialog (NumberDlg): the range and the whole-number
// checks keep it open with their messages, Cancel keeps the caller's value,
// the spin stops at 9999 and shows no separators, and it opens on the
// mouse pointer; and the templates of the watch list and comment windows.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfdesk/odds/CNumberDlg.h"
#include "ui/controls.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/kinds.h"
#include "ui/gdi.h"
#include "when_open.h"
#include "win/msgbox.h"

namespace {

using tfdesk::CNumberDlg;

class NumberDlg : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        previous_ = win::set_message_box_hook([this](void*, std::string_view text, std::string_view, unsigned flags) {
            boxes.emplace_back(text);
            return win::default_answer(flags);
        });
    }
    void TearDown() override { win::set_message_box_hook(previous_); }
    // Runs the dialog with value, fn while it is open.
    int run(int& value, const std::function<void(CNumberDlg&)>& fn) {
        CNumberDlg dlg;
        dlg.m_value = value;
        guitest::when_open<CNumberDlg>(fn);
        int r = dlg.do_modal();
        value = dlg.m_value;
        return r;
    }
    std::vector<std::string> boxes;

private:
    win::MessageBoxHook previous_;
};

TEST_F(NumberDlg, OutOfRangeAndEmptyKeepItOpenWithTheStandardMessages) {
    struct Case {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {{"10000", "0 から 9999 までの整数を入力してください。"}, {"", "整数を入力してください。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        int value = 12;
        bool stayed = false;
        int r = run(value, [&](CNumberDlg& d) {
            d.set_item_text(CNumberDlg::IDC_VALUE, c.typed);
            d.button(ui::id::ok)->click();
            stayed = d.is_created();
            d.set_item_text(CNumberDlg::IDC_VALUE, "9999");
            d.button(ui::id::ok)->click();
        });
        EXPECT_TRUE(stayed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
        EXPECT_EQ(r, ui::id::ok);
        EXPECT_EQ(value, 9999);
    }
}

TEST_F(NumberDlg, CancelLeavesTheValueTheCallerSet) {
    int value = 35;
    int r = run(value, [](CNumberDlg& d) {
        EXPECT_EQ(d.item_text(CNumberDlg::IDC_VALUE), "35");
        d.set_item_text(CNumberDlg::IDC_VALUE, "77");
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(r, ui::id::cancel);
    EXPECT_EQ(value, 35);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NumberDlg, TheSpinStopsAt9999WithoutSeparators) {
    int value = 9998;
    int r = run(value, [](CNumberDlg& d) {
        ui::SpinButton* s = d.spin(CNumberDlg::IDC_SPIN);
        ASSERT_NE(s, nullptr);
        int lo = -1, hi = -1;
        s->range(lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 9999);
        EXPECT_EQ(s->pos(), 9998);
        EXPECT_TRUE(s->step(1));
        EXPECT_EQ(d.item_text(CNumberDlg::IDC_VALUE), "9999");
        EXPECT_FALSE(s->step(1)) << "no further than 9999";
        EXPECT_EQ(d.item_text(CNumberDlg::IDC_VALUE), "9999");
        EXPECT_TRUE(s->step(-1));
        EXPECT_EQ(d.item_text(CNumberDlg::IDC_VALUE), "9998");
        EXPECT_TRUE(s->step(1));
        guitest::app().process_events();
        d.widget()->grab().save(
            QString::fromStdString((guitest::artefact_dir("watch-comments") / "number_dlg.png").string()));
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(r, ui::id::ok);
    EXPECT_EQ(value, 9999);
}

TEST_F(NumberDlg, OpensOnTheMousePointer) {
    ui::set_cursor_pos({400, 300});
    int value = 1;
    ui::Rect at;
    bool tool = false;
    run(value, [&](CNumberDlg& d) {
        at = d.window_rect();
        // A tool window, as the template asks.
        tool = (d.ex_style() & ui::ws::ex_tool_window) && (d.widget()->windowType() == Qt::Tool);
        d.button(ui::id::cancel)->click();
    });
    EXPECT_EQ(at.left + at.width() / 2, 400);
    EXPECT_EQ(at.top + at.height() / 2, 300);
    EXPECT_TRUE(tool);
}

}  // namespace

namespace {

// The templates of the watch list, the comment windows and the number entry.
TEST(WatchCommentTemplates, HaveNoFaults) {
    guitest::app();
    // The rows that reach every one of these windows (and link them in).
    ASSERT_FALSE(tfdesk::frame_commands().empty());
    ASSERT_FALSE(tfdesk::window_kinds().empty());
    const std::vector<int> ids = {210, 230, 231, 232, 234, 235, 236, 219, 266, 288};
    std::vector<int> seen;
    for (const ui::DialogTemplate* t : ui::registered_templates()) {
        if (std::find(ids.begin(), ids.end(), t->id) == ids.end()) continue;
        seen.push_back(t->id);
        EXPECT_EQ(ui::template_faults(*t), std::vector<std::string>{}) << t->id;
    }
    std::sort(seen.begin(), seen.end());
    std::vector<int> want = ids;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
}

}  // namespace
