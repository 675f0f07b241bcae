// Keys typed ahead around modal dialogs under a real X server with openbox,
// typed by xdotool into a program slowed as on a loaded machine: the case's
// process shares one processor with a busy process, so the keys pile up in
// the window system's queue while the program comes to them late.
// - Ctrl+I, Esc, Ctrl+I, Esc typed at once (the income input's): the
//   dialog opens on its first control, Esc closes it, the Ctrl+I typed
//   right after the Esc opens it again, again on its first control, and the
//   last Esc closes it, modal to the owner and to the whole program; the
//   keyboard never goes to a dialog that has closed.
// - A dialog's keys typed at once with the key that opens it (検索's Ctrl+N,
//   Enter, Esc, Ctrl+F4): Enter runs its job under a pump and opens a child
//   window behind the dialog, Esc closes the dialog, Ctrl+F4 the child.
#include <gtest/gtest.h>

#include <sched.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "key_windows.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui_env.h"
#include "wm_close.h"
#include "x_server.h"
#include "x_steps.h"

extern char** environ;

namespace {

using namespace ui;
using testsupport::ChildProcess;
using testsupport::Steps;

enum : int { CMD_TA_INCOME = 401, CMD_TA_SEARCH = 402 };

// The case's process on one processor with a busy process beside it: the
// threads made from now on (Qt's reader of the window system's events) and
// the children started share it too.
class SharedProcessor {
public:
    SharedProcessor() {
        const int cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        busy_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"}, env);
    }
    bool ready() const { return pinned_ && busy_->started(); }

private:
    bool pinned_ = false;
    std::unique_ptr<ChildProcess> busy_;
};

// A dialog as the income input and the search dialog are: an edit, OK (the
// default) and キャンセル. It counts its openings; Enter may run a job.
class TypedAheadDlg : public Dialog {
public:
    TypedAheadDlg(const char* caption, bool whole_program) : Dialog(tpl(caption)) {
        set_modal_to_program(whole_program);
    }
    ~TypedAheadDlg() override {
        if (fresh == this) {
            ++never_had_keyboard;
            fresh = nullptr;
        }
        destroy();
    }
    static inline int opened = 0;
    // The dialog opened last, until the keyboard first comes to it; the
    // dialogs that closed without ever having it.
    static inline TypedAheadDlg* fresh = nullptr;
    static inline int never_had_keyboard = 0;
    std::function<void()> on_enter;

protected:
    bool on_init_dialog() override {
        ++opened;
        fresh = this;
        return Dialog::on_init_dialog();
    }
    void on_ok() override {
        if (on_enter) on_enter();
        else Dialog::on_ok();
    }

private:
    static DialogTemplate tpl(const char* caption) {
        DialogTemplate t;
        t.caption = caption;
        t.cx = 200;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(1000, ControlKind::edit, "", v | ws::border, 4, 4, 120, 12),
                      control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button, 40, 40, 50, 14),
                      control(id::cancel, ControlKind::push_button, "キャンセル", v, 100, 40, 50, 14)};
        return t;
    }
};

// The main program's kind of frame: Ctrl+I the income input, Ctrl+N the
// search, whose Enter builds a result window under a pump and opens it
// behind the dialog.
class TypedAheadFrame : public MdiFrame {
public:
    bool whole_program = false;
    int closed = 0;
    TypedAheadDlg* open_dialog = nullptr;
    std::vector<std::unique_ptr<ui_test::KeyChild>> kids;

    TypedAheadFrame() {
        map_command(CMD_TA_INCOME, [this] { run_dialog("収支入力", nullptr); });
        map_command(CMD_TA_SEARCH, [this] {
            run_dialog("検索", [this] {
                {
                    MessagePump pump({});
                    for (int i = 0; i < 20; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        pump.pump();
                    }
                }
                open_child("成績検索結果");
            });
        });
    }
    ~TypedAheadFrame() override { destroy(); }

    ui_test::KeyChild& open_child(const std::string& title) {
        kids.push_back(std::make_unique<ui_test::KeyChild>());
        auto& c = *kids.back();
        EXPECT_TRUE(c.create_child(*this, ws::child | ws::visible | ws::overlapped_window, {0, 0, 300, 200}, title));
        return c;
    }

private:
    void run_dialog(const char* caption, std::function<void()> enter) {
        TypedAheadDlg d(caption, whole_program);
        d.on_enter = std::move(enter);
        open_dialog = &d;
        d.do_modal(this);
        open_dialog = nullptr;
        ++closed;
    }
};

const unsigned ta_ctrl = fvirt::virtkey | fvirt::control;

struct TypedAheadShell {
    TypedAheadFrame frame;
    AcceleratorTable keys{{{ta_ctrl, 'I', CMD_TA_INCOME}, {ta_ctrl, 'N', CMD_TA_SEARCH}}};
    TypedAheadShell() {
        EXPECT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 800, 600}, "ターフォラ"));
        frame.set_accelerators(&keys);
        frame.show();
    }
};

// The window with the keyboard is the top-level window of this widget.
bool has_keyboard(QWidget* w) {
    return w && w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle() && w->isActiveWindow();
}

class UiTypedAheadX11 : public testing::Test {
protected:
    // On the display with openbox, slowed; false when the case runs in the
    // test's own process (skipped says why when it could not run).
    bool on_display() {
        if (!testsupport::on_openbox_display(skipped)) return false;
        slowed = std::make_unique<SharedProcessor>();
        EXPECT_TRUE(slowed->ready());
        ui_test::app();
        EXPECT_EQ(QGuiApplication::platformName(), "xcb");
        return true;
    }
    std::unique_ptr<SharedProcessor> slowed;
    std::string skipped;
};

// Thirty tries each way. A try is right when both dialogs opened and
// closed, each first gave the keyboard to its first control (the edit), no
// control of a hidden window ever had it, and the frame has it again.
TEST_F(UiTypedAheadX11, CtrlIEscCtrlIEscTypedAtOnceOpenAndCloseTheDialogTwice) {
    if (!on_display()) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    constexpr int tries = 30;
    for (bool whole_program : {false, true}) {
        SCOPED_TRACE(whole_program ? "modal to the program" : "modal to its owner");
        TypedAheadShell s;
        s.frame.whole_program = whole_program;
        s.frame.open_child("<出馬表>甲");
        ASSERT_TRUE(ui_test::app().run_until([&] { return has_keyboard(s.frame.widget()); }, 30000))
            << "the frame never had the keyboard";
        // Where the keyboard went: each dialog's first control, and any
        // control of a window that was hidden then.
        int first_elsewhere = 0, to_hidden = 0;
        QMetaObject::Connection road =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
                if (!now) return;
                if (!now->window()->isVisible()) ++to_hidden;
                TypedAheadDlg* d = TypedAheadDlg::fresh;
                if (d && d->widget() && now->window() == d->widget()) {
                    Window* first = d->item(1000);
                    if (!first || now != first->widget()) ++first_elsewhere;
                    TypedAheadDlg::fresh = nullptr;
                }
            });
        int opened = 0, closed = 0, elsewhere = 0, hidden = 0, never_had = 0, right = 0;
        const int never_had_before = TypedAheadDlg::never_had_keyboard;
        auto seen = [&] {
            return "closed " + std::to_string(s.frame.closed - closed) + ", opened " +
                   std::to_string(TypedAheadDlg::opened - opened) + ", a dialog " +
                   (s.frame.open_dialog ? "open" : "not open") + ", the frame " +
                   (has_keyboard(s.frame.widget()) ? "with" : "without") + " the keyboard";
        };
        Steps steps;
        steps.give_up = [&] {
            if (s.frame.open_dialog) s.frame.open_dialog->end_dialog(id::cancel);
        };
        for (int i = 0; i < tries; ++i) {
            steps.add(
                [&] {
                    opened = TypedAheadDlg::opened;
                    closed = s.frame.closed;
                    elsewhere = first_elsewhere;
                    hidden = to_hidden;
                    never_had = TypedAheadDlg::never_had_keyboard;
                    steps.type({"ctrl+i", "Escape", "ctrl+i", "Escape"});
                },
                [&] {
                    const bool done = steps.typed() && s.frame.closed == closed + 2 &&
                                      TypedAheadDlg::opened == opened + 2 && !s.frame.open_dialog &&
                                      has_keyboard(s.frame.widget());
                    if (done && first_elsewhere == elsewhere && to_hidden == hidden &&
                        TypedAheadDlg::never_had_keyboard == never_had)
                        ++right;
                    return done;
                },
                [&, i] { return "try " + std::to_string(i + 1) + ": " + seen(); });
        }
        const std::string failed = steps.run();
        QObject::disconnect(road);
        EXPECT_EQ(failed, "");
        EXPECT_EQ(first_elsewhere, 0) << "dialogs whose keyboard went first to another control";
        EXPECT_EQ(to_hidden, 0) << "times the keyboard went to a hidden window";
        EXPECT_EQ(TypedAheadDlg::never_had_keyboard, never_had_before) << "dialogs that never had the keyboard";
        EXPECT_EQ(right, tries);
        RecordProperty(whole_program ? "right_program_modal" : "right_owner_modal", right);
        std::printf("%s: right %d of %d, first focus elsewhere %d, to a hidden window %d\n",
                    whole_program ? "modal to the program" : "modal to its owner", right, tries, first_elsewhere,
                    to_hidden);
        if (s.frame.open_dialog) s.frame.open_dialog->end_dialog(id::cancel);
        ASSERT_TRUE(ui_test::app().run_until([&] { return !s.frame.open_dialog; }, 30000));
    }
}

TEST_F(UiTypedAheadX11, ADialogsKeysTypedAtOnceWithTheKeyThatOpensItAllArrive) {
    if (!on_display()) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    constexpr int tries = 10;
    for (int i = 0; i < tries; ++i) {
        SCOPED_TRACE("try " + std::to_string(i + 1));
        TypedAheadShell s;
        ASSERT_TRUE(ui_test::app().run_until([&] { return has_keyboard(s.frame.widget()); }, 30000))
            << "the frame never had the keyboard";
        const int opened = TypedAheadDlg::opened;
        Steps steps;
        steps.give_up = [&] {
            if (s.frame.open_dialog) s.frame.open_dialog->end_dialog(id::cancel);
        };
        steps.add([&] { steps.type({"ctrl+n", "Return", "Escape", "ctrl+F4"}); },
                  [&] {
                      return steps.typed() && TypedAheadDlg::opened == opened + 1 && s.frame.closed == 1 &&
                             s.frame.kids.size() == 1 && !s.frame.kids[0]->is_created();
                  },
                  [&] {
                      return "after Ctrl+N, Enter, Esc, Ctrl+F4: opened " +
                             std::to_string(TypedAheadDlg::opened - opened) + ", closed " +
                             std::to_string(s.frame.closed) + ", result windows " +
                             std::to_string(s.frame.kids.size()) +
                             (s.frame.kids.empty() || s.frame.kids[0]->is_created() ? " (open)" : " (closed)");
                  },
                  10000);
        EXPECT_EQ(steps.run(), "");
        if (s.frame.open_dialog) s.frame.open_dialog->end_dialog(id::cancel);
        ASSERT_TRUE(ui_test::app().run_until([&] { return !s.frame.open_dialog; }, 30000));
    }
}

}  // namespace
