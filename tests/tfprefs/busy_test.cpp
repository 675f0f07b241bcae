// The busy window: the progress window while it lives, Esc heard through
// progress, nested busy windows sharing one window that the outermost
// closes, keys typed while it shows, and nothing without a window layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <vector>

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

// A control that takes the keyboard and keeps the keys it hears.
class KeyTaker : public ui::Window {
public:
    std::vector<unsigned> keys;
    ~KeyTaker() override { destroy(); }

protected:
    void on_key_down(unsigned vk, unsigned, unsigned) override { keys.push_back(vk); }
};

// A window with a control that has the keyboard, as a dialog over which a
// job runs.
struct Typed {
    Owner main;
    KeyTaker list;
    Typed() {
        EXPECT_TRUE(main.create(nullptr, ui::ws::overlapped | ui::ws::visible, {100, 80, 700, 500}, "出馬表検索", 0));
        EXPECT_TRUE(list.create(&main, ui::ws::child | ui::ws::visible | ui::ws::tab_stop, {0, 0, 200, 200}, "", 2951));
        QApplication::setActiveWindow(main.widget());
        list.set_focus();
        guitest::app().process_events();
    }
    // Keys typed as the window system queues them for the window with the
    // keyboard.
    void type(std::initializer_list<Qt::Key> keys) {
        for (Qt::Key k : keys)
            for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QApplication::postEvent(main.widget()->windowHandle(), new QKeyEvent(t, k, Qt::NoModifier));
    }
};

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

// Keys typed while the busy window shows are not lost: the job's progress
// never hears them, and once the window has closed they reach the control
// with the keyboard, in their order. Esc among them stops nothing.
TEST(PrefsBusy, KeysTypedWhileItShowsReachTheControlWithTheKeyboardOnceItCloses) {
    guitest::app();
    Typed t;
    int answer = -1;
    {
        CBusyWnd busy(&t.main);
        t.type({Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape});
        answer = CBusyWnd::progress("出馬表検索中", 0, 0);
        EXPECT_TRUE(t.list.keys.empty()) << "nothing while the job runs";
    }
    EXPECT_EQ(answer, 0) << "Esc stops only a job that stops on it";
    ASSERT_TRUE(guitest::app().run_until([&] { return t.list.keys.size() >= 3; }, 5000));
    EXPECT_EQ(t.list.keys, (std::vector<unsigned>{ui::vk::down, ui::vk::return_, ui::vk::escape}));
}

// A job that stops on Esc hears it through progress, and that Esc reaches
// nothing afterwards; the other keys typed meanwhile still do.
TEST(PrefsBusy, AJobThatStopsOnEscHearsItAndTheOtherKeysStillCome) {
    guitest::app();
    Typed t;
    int answer = -1;
    {
        CBusyWnd busy(&t.main, CBusyWnd::Esc::stops);
        t.type({Qt::Key_Down, Qt::Key_Escape, Qt::Key_Up});
        answer = CBusyWnd::progress("データ取得中", 0, 0);
    }
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(guitest::app().run_until([&] { return t.list.keys.size() >= 2; }, 5000));
    guitest::app().process_events();
    EXPECT_EQ(t.list.keys, (std::vector<unsigned>{ui::vk::down, ui::vk::up}));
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
