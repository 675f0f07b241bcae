// The keyboard back where it was after a window was disabled for a job: a
// print's or a run's owner disabled under its progress window, a child
// window disabled while its run goes on, a dialog that disables itself.
// Once enabled again and active (as the window manager makes it after the
// progress window goes), the window's control that had the keyboard has it
// again, not the window's first control in the order of Tab (the main
// program's extension box, whose combo the next Down would change).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "key_windows.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui_env.h"

// Named: the unity build puts the suite's files in one unit.
namespace focus_return {

using namespace ui;

enum : int { IDC_GOING = 1514, IDC_STOP = 1 };

// The frame with a bar at its left whose combo comes first in the order of
// Tab, as the main program's extension box with its 馬場状態.
class Frame : public MdiFrame {
public:
    DialogBar bar{bar_template()};
    ~Frame() override { destroy(); }

protected:
    bool on_create_client() override { return MdiFrame::on_create_client() && bar.create_bar(*this); }

private:
    static DialogTemplate bar_template() {
        DialogTemplate t;
        t.id = 128;
        t.cx = 80;
        t.cy = 120;
        t.controls = {control(IDC_GOING, ControlKind::combo_box, "",
                              ws::child_visible | ws::tab_stop | cbs::drop_down_list, 4, 4, 60, 80)};
        return t;
    }
};

DialogTemplate progress_template() {
    DialogTemplate t;
    t.caption = "新聞印刷";
    t.cx = 151;
    t.cy = 51;
    t.style = ws::popup | ws::caption;
    t.controls = {control(IDC_STOP, ControlKind::push_button, "中止",
                          ws::child_visible | ws::tab_stop | bs::def_push_button, 50, 30, 50, 14)};
    return t;
}

struct Desk {
    Frame frame;
    ui_test::KeyChild card;  // made after the frame, gone before it
    Desk() {
        EXPECT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 800, 600}, "ターフォラ"));
        frame.show();
        activate(frame.widget());
        ComboBox* going = frame.bar.combo(IDC_GOING);
        for (const char* g : {"良", "稍重", "重", "不良"}) going->add_string(g);
        going->set_cur_sel(0);
        EXPECT_TRUE(
            card.create_child(frame, ws::child | ws::visible | ws::overlapped_window, {0, 0, 400, 300}, "<出馬表>甲"));
        ui_test::app().process_events();
    }
    int going() { return frame.bar.combo(IDC_GOING)->cur_sel(); }
    static void activate(QWidget* w) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ui_test::app().process_events();
    }
    // A key as the window system delivers it to the active window.
    static void key(Qt::Key k) {
        QTest::keyClick(QApplication::activeWindow()->windowHandle(), k);
        ui_test::app().process_events();
    }
};

std::string name_of(Window* w) { return w ? w->class_name() + " " + std::to_string(w->id()) : "nothing"; }

class UiFocusReturn : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// What a job disables, and whether the owner is enabled before or after
// its progress window goes (the sheet printer enables it first, the batch
// predictor's window after).
struct JobCase {
    const char* name;
    bool child_disabled;
    bool enable_first;
};

TEST_F(UiFocusReturn, AWindowDisabledUnderAProgressWindowGivesTheKeyboardBackToItsControl) {
    const JobCase cases[] = {
        {"the owner, enabled before its progress window goes", false, true},
        {"the owner, enabled after its progress window went", false, false},
        {"the child window, enabled before", true, true},
        {"the child window, enabled after", true, false},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        ASSERT_EQ(Window::focus(), &d.card.view) << name_of(Window::focus());
        Window& disabled = c.child_disabled ? static_cast<Window&>(d.card) : d.frame;
        Dialog progress(progress_template());
        ASSERT_TRUE(progress.create_modeless(&d.frame));
        progress.show();
        Desk::activate(progress.widget());
        disabled.enable(false);
        ui_test::app().process_events();
        EXPECT_FALSE(d.card.view.widget()->hasFocus());
        if (c.enable_first) {
            disabled.enable(true);
            ui_test::app().process_events();
            EXPECT_EQ(QApplication::activeWindow(), progress.widget())
                << "enabled, the window does not take the activation from the progress window";
            progress.destroy();
        } else {
            progress.destroy();
            disabled.enable(true);
        }
        ui_test::app().process_events();
        // Active again, as the window manager makes it.
        Desk::activate(d.frame.widget());
        EXPECT_EQ(Window::focus(), &d.card.view) << "the keyboard went to " << name_of(Window::focus());
        Desk::key(Qt::Key_Down);
        EXPECT_EQ(d.card.view.keys, std::vector<unsigned>{vk::down});
        EXPECT_EQ(d.going(), 0) << "良 stays";
    }
}

TEST_F(UiFocusReturn, AControlThatTookTheKeyboardMeanwhileKeepsIt) {
    Desk d;
    d.card.enable(false);
    // The bar's combo clicked while the child waits.
    d.frame.bar.combo(IDC_GOING)->set_focus();
    ui_test::app().process_events();
    d.card.enable(true);
    ui_test::app().process_events();
    EXPECT_EQ(Window::focus(), d.frame.bar.combo(IDC_GOING)) << name_of(Window::focus());
}

// A dialog that disables itself while its run's progress window shows:
// its list had the keyboard, the edit before it comes first by Tab.
TEST_F(UiFocusReturn, ADialogThatDisabledItselfGivesTheKeyboardBackToItsList) {
    DialogTemplate t;
    t.caption = "回収率計算";
    t.cx = 200;
    t.cy = 120;
    auto v = ws::child_visible | ws::tab_stop;
    t.controls = {control(1000, ControlKind::edit, "", v | ws::border, 4, 4, 100, 12),
                  control(1001, ControlKind::list_box, "", v | ws::border, 4, 20, 150, 60),
                  control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button, 40, 100, 50, 14)};
    Dialog dlg(t);
    ASSERT_TRUE(dlg.create_modeless(nullptr));
    dlg.show();
    Desk::activate(dlg.widget());
    for (const char* s : {"理論A", "理論B"}) dlg.list_box(1001)->add_string(s);
    dlg.list_box(1001)->set_cur_sel(0);
    dlg.list_box(1001)->set_focus();
    ui_test::app().process_events();
    ASSERT_EQ(Window::focus(), dlg.list_box(1001));
    Dialog progress(progress_template());
    ASSERT_TRUE(progress.create_modeless(&dlg));
    progress.show();
    Desk::activate(progress.widget());
    dlg.enable(false);
    ui_test::app().process_events();
    dlg.enable(true);
    progress.destroy();
    Desk::activate(dlg.widget());
    EXPECT_EQ(Window::focus(), dlg.list_box(1001)) << name_of(Window::focus());
    Desk::key(Qt::Key_Down);
    EXPECT_EQ(dlg.list_box(1001)->cur_sel(), 1);
    EXPECT_EQ(dlg.item_text(1000), "");
}

}  // namespace focus_return
