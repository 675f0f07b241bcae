// The busy window: the progress window while it lives, Esc heard through
// progress, nested busy windows sharing one window that the outermost
// closes, and nothing without a window layer.
#include <gtest/gtest.h>

#include "fresh_process.h"
#include "gui_support.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/scp.h"
#include "ui/app.h"
#include "ui/message.h"
#include "ui/window.h"

namespace {

class Owner : public ui::Window {
public:
    ~Owner() override { destroy(); }
};

void press_esc() { ui::send_message(scp_window(), ui::msg::key_down, ui::vk::escape, 1); }

}  // namespace

TEST(PrefsBusy, NestedBusyWindowsShareOneThatTheOutermostCloses) {
    guitest::app();
    {
        CBusyWnd outer;
        ui::Handle shown = scp_window();
        ASSERT_NE(shown, 0u);
        EXPECT_EQ(CBusyWnd::depth(), 1);
        {
            CBusyWnd inner;
            EXPECT_EQ(scp_window(), shown);
            EXPECT_EQ(CBusyWnd::depth(), 2);
            EXPECT_EQ(inner.progress("内側", 1, 10), 0);
        }
        // The operation around the inner one keeps its window and its Esc.
        EXPECT_EQ(scp_window(), shown);
        EXPECT_EQ(outer.progress("外側", 2, 10), 0);
        press_esc();
        EXPECT_EQ(outer.progress("外側", 3, 10), 1);
    }
    EXPECT_EQ(scp_window(), 0u);
    EXPECT_EQ(CBusyWnd::depth(), 0);
}

TEST(PrefsBusy, EscDuringAnInnerOneStopsTheOuterOneToo) {
    guitest::app();
    CBusyWnd outer;
    {
        CBusyWnd inner;
        press_esc();
        EXPECT_EQ(CBusyWnd::progress("内側", 1, 2), 1);
    }
    EXPECT_EQ(CBusyWnd::progress("外側", 1, 2), 1);
}

// Without an owner the window is centred over the program's main window.
TEST(PrefsBusy, WithoutAnOwnerItCentresOverTheMainWindow) {
    ui::Application& app = guitest::app();
    Owner main;
    ASSERT_TRUE(main.create(nullptr, ui::ws::overlapped | ui::ws::visible, {100, 80, 900, 680}, "main", 0));
    app.set_main_window(&main);
    {
        CBusyWnd busy;
        ui::Window* w = ui::Window::from_handle(scp_window());
        ASSERT_NE(w, nullptr);
        ui::Rect r = w->window_rect(), m = main.window_rect();
        EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 2);
        EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 2);
    }
    app.set_main_window(nullptr);
}

// No window layer: nothing shows and progress never reports a cancel. The
// case's own process, as the application object of an earlier case lasts.
TEST(PrefsBusy, WithoutAnApplicationProgressAnswersZero) {
    if (!testsupport::in_fresh_process()) return;
    ASSERT_EQ(ui::Application::instance(), nullptr);
    CBusyWnd busy;
    EXPECT_EQ(scp_window(), 0u);
    EXPECT_EQ(busy.progress("text", 1, 2), 0);
    EXPECT_EQ(CBusyWnd::depth(), 1);
}
