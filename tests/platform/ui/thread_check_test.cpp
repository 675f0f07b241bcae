// Only the window's thread touches a window: an entry point of the layer
// called from another thread names itself and ends the process in the
// sanitized build (says it once in a user's), while the roads made for
// other threads (posting, sending, jobs handed over, the box route, drawing
// on an image of one's own) stay open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "stderr_capture.h"
#include "ui/app.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "win/msgbox.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Counts the messages it is given, on the thread that runs them.
class Counter : public Window {
public:
    ~Counter() override { destroy(); }
    std::atomic<int> seen{0};
    std::atomic<bool> all_on_ui{true};

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::user + 1) {
            ++seen;
            if (!is_ui_thread()) all_on_ui = false;
            return 41 + static_cast<LResult>(w);
        }
        return Window::window_proc(m, w, l);
    }
};

// Runs f on a thread of its own and waits for it (the window's thread does
// nothing meanwhile: what f touches, it touches alone).
void on_a_worker(const std::function<void()>& f) {
    std::thread t(f);
    t.join();
}

DialogTemplate controls_dialog() {
    DialogTemplate t;
    t.id = 930;
    t.caption = "進行";
    t.cx = 120;
    t.cy = 80;
    t.controls = {
        control(1001, ControlKind::progress, "", ws::child_visible, 10, 10, 100, 10),
        control(1002, ControlKind::track_bar, "", ws::child_visible, 10, 24, 100, 14),
        control(1003, ControlKind::combo_box, "", ws::child_visible | cbs::drop_down_list, 10, 42, 100, 60),
        control(1004, ControlKind::list_view, "", ws::child_visible | lvs::report, 10, 58, 100, 20),
    };
    return t;
}

// The windows a case touches, made on the window's thread; the controls
// found there too, so that the worker touches only what its case names.
struct Scene {
    Window& w;
    Dialog& d;
    ProgressBar& progress;
    TrackBar& track;
    ComboBox& combo;
    ListView& list;
    FrameWnd& frame;
    Splitter& split;
};

class Frame : public FrameWnd {
public:
    ~Frame() override { destroy(); }
};

// A caller outside the layer that reaches a widget: the report names this
// function and this file, at this line.
constexpr int reach_line = __LINE__ + 1;
void reach_the_widget_here(Window& w) { (void)w.widget(); }

// What a worker does to a window the window's thread made, by the function
// the report names and where it names it (a file and line, as a pattern).
// A user's build runs the touches that leave no window half changed.
struct Touch {
    const char* function;
    std::string where;
    bool in_users_build;
    std::function<void(Scene&)> touch;
};

std::vector<Touch> touches() {
    const std::string line = ":[0-9]+";
    return {
        {"Window::create", R"(window\.cpp)" + line, false, [](Scene&) { Counter c; c.create(nullptr, ws::popup, {0, 0, 10, 10}); }},
        {"Window::set_text", R"(window\.cpp)" + line, false, [](Scene& s) { s.w.set_text("別の題"); }},
        {"Window::text", R"(window\.cpp)" + line, true, [](Scene& s) { (void)s.w.text(); }},
        {"Window::set_timer", R"(window\.cpp)" + line, false, [](Scene& s) { s.w.set_timer(1, 1000); }},
        {"Window::dispatch", R"(window\.cpp)" + line, false, [](Scene& s) { s.w.dispatch(msg::user + 1, 0, 0); }},
        {"Window::destroy", R"(window\.cpp)" + line, false, [](Scene& s) { s.w.destroy(); }},
        {"ProgressBar::set_pos", R"(progress_bar\.cpp)" + line, false, [](Scene& s) { s.progress.set_pos(50); }},
        // Setters that once had no check of their own.
        {"TrackBar::set_page_size", R"(track_bar\.cpp)" + line, true, [](Scene& s) { s.track.set_page_size(5); }},
        {"TrackBar::set_tic_freq", R"(track_bar\.cpp)" + line, true, [](Scene& s) { s.track.set_tic_freq(2); }},
        {"ComboBox::set_item_data", R"(combo_box\.cpp)" + line, true, [](Scene& s) { s.combo.set_item_data(0, 7); }},
        {"ListView::set_item_data", R"(list_view\.cpp)" + line, true, [](Scene& s) { s.list.set_item_data(0, 7); }},
        {"Window::set_prop", R"(window\.cpp)" + line, true, [](Scene& s) { s.w.set_prop("印", 7); }},
        {"Window::remove_prop", R"(window\.cpp)" + line, true, [](Scene& s) { (void)s.w.remove_prop("印"); }},
        {"Window::set_background", R"(window\.cpp)" + line, true, [](Scene& s) { s.w.set_background(rgb(0, 0, 255)); }},
        {"Splitter::set_row_info", R"(splitter\.cpp)" + line, true, [](Scene& s) { s.split.set_row_info(0, 20, 5); }},
        {"FrameWnd::set_accelerators", R"(frame\.cpp)" + line, true,
         [](Scene& s) {
             AcceleratorTable keys({{fvirt::virtkey | fvirt::control, 'D', 104}});
             s.frame.set_accelerators(&keys);
         }},
        {"set_cursor", R"(gdi\.cpp)" + line, false, [](Scene&) { (void)set_cursor(Cursor::standard(StdCursor::wait)); }},
        {"WaitCursor::WaitCursor", R"(gdi\.cpp)" + line, false, [](Scene&) { WaitCursor busy; }},
        {"run_at_rest", R"(app\.cpp)" + line, false, [](Scene&) { run_at_rest([] {}); }},
        {"Dialog::end_dialog", R"(dialog\.cpp)" + line, false, [](Scene& s) { s.d.end_dialog(id::ok); }},
        {"PaintDC::PaintDC", R"(dc\.cpp)" + line, false, [](Scene& s) { PaintDC dc(s.w); }},
        {"message_box", R"(msgbox\.cpp)" + line, false, [](Scene& s) { message_box(&s.w, "箱", "題", win::mb_ok); }},
        {"reach_the_widget_here", R"(tests/platform/ui/thread_check_test\.cpp:)" + std::to_string(reach_line), true,
         [](Scene& s) { reach_the_widget_here(s.w); }},
    };
}

// The report's line for a case: the function (with its return type and
// parameters around it), then where it is.
std::string report_of(const Touch& t) {
    return std::string("ui: [^[:cntrl:]]*") + t.function + R"([^[:cntrl:]]* called off the window's thread \([^[:cntrl:]]*)" +
           t.where + R"(\))";
}

// The case on a worker, the windows made on the window's thread.
void touch_from_a_worker(const Touch& t) {
    ui_test::app();
    Counter w;
    ASSERT_TRUE(w.create(nullptr, ws::popup, {0, 0, 40, 40}));
    Dialog d(controls_dialog());
    ASSERT_TRUE(d.create_modeless(nullptr));
    ProgressBar* progress = d.progress(1001);
    TrackBar* track = d.track_bar(1002);
    ComboBox* combo = d.combo(1003);
    auto* list = dynamic_cast<ListView*>(d.item(1004));
    ASSERT_TRUE(progress && track && combo && list);
    ASSERT_EQ(combo->add_string("一"), 0);
    list->insert_column(0, "名", 0, 60);
    ASSERT_EQ(list->insert_item(0, "一"), 0);
    Frame frame;
    ASSERT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 200, 120}, "枠"));
    Splitter split;
    ASSERT_TRUE(split.create_static(&w, 2, 1));
    Scene scene{w, d, *progress, *track, *combo, *list, frame, split};
    on_a_worker([&] { t.touch(scene); });
}

TEST(UiThreadCheck, AWorkerThatTouchesAWindowIsStoppedNamingTheFunctionAndFile) {
    if (!ui_thread_faults_end_process()) GTEST_SKIP() << "a user's build says it once: the next cases";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Touch& t : touches()) EXPECT_DEATH(touch_from_a_worker(t), report_of(t)) << t.function;
}

// A user's build goes on, having named the function and where it is.
TEST(UiThreadCheck, AUsersBuildNamesTheFunctionAndFile) {
    if (ui_thread_faults_end_process()) GTEST_SKIP() << "this build ends the process: the case before";
    for (const Touch& t : touches()) {
        if (!t.in_users_build) continue;
        testsupport::StderrCapture err;
        touch_from_a_worker(t);
        const std::string said = err.text();
        EXPECT_TRUE(std::regex_search(said, std::regex(report_of(t), std::regex::extended))) << t.function << ": " << said;
    }
}

TEST(UiThreadCheck, AUsersBuildSaysItOnceForEachEntryPointAndGoesOn) {
    if (ui_thread_faults_end_process()) GTEST_SKIP() << "this build ends the process: the case before";
    ui_test::app();
    Counter w;
    ASSERT_TRUE(w.create(nullptr, ws::popup, {0, 0, 40, 40}));
    testsupport::StderrCapture err;
    on_a_worker([&] {
        w.set_text("一");
        w.set_text("二");
        w.invalidate();
    });
    const std::string said = err.text();
    const std::string line = "Window::set_text(std::string_view) called off the window's thread";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said twice: " << said;
    EXPECT_NE(said.find("Window::invalidate(bool) called off the window's thread"), std::string::npos) << said;
}

// A dialog destroyed on the window's thread may be deleted on another, its
// controls with it: none reaches a widget it no longer has.
TEST(UiThreadCheck, AWindowAlreadyDestroyedIsDeletedOnAnyThread) {
    ui_test::app();
    DialogTemplate t = controls_dialog();
    t.controls.push_back(control(1004, ControlKind::list_view, "", ws::child_visible, 10, 50, 100, 20));
    t.controls.push_back(control(1005, ControlKind::spin, "", ws::child_visible, 110, 10, 8, 10));
    auto d = std::make_unique<Dialog>(t);
    ASSERT_TRUE(d->create_modeless(nullptr));
    ASSERT_NE(dynamic_cast<ListView*>(d->item(1004)), nullptr);
    ASSERT_NE(dynamic_cast<SpinButton*>(d->item(1005)), nullptr);
    d->destroy();
    on_a_worker([&] { d.reset(); });
    EXPECT_EQ(d, nullptr);
}

// The roads another thread may take stay open, and each ends on the
// window's thread.
TEST(UiThreadCheck, TheRoadsMadeForOtherThreadsPass) {
    Application& app = ui_test::app();
    Counter w;
    ASSERT_TRUE(w.create(nullptr, ws::popup, {0, 0, 40, 40}));
    std::atomic<int> jobs_on_ui{0};
    LResult sent = 0, sent_by_window = 0;
    bool posted = false, posted_by_handle = false, on_ui = true;
    int answer = 0;
    std::atomic<bool> box_on_ui{false};
    QImage image(32, 16, QImage::Format_RGB32);
    // いいえ of the layer's box, clicked by the window's thread.
    win::MessageBoxHook previous = win::set_message_box_hook(nullptr);
    install_message_box_hook();
    QTimer click;
    click.setInterval(10);
    QObject::connect(&click, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            box_on_ui = is_ui_thread();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) b->click();
        }
    });
    click.start();
    run_on_worker([&] {
        on_ui = is_ui_thread();
        posted = w.post(msg::user + 1);
        posted_by_handle = post_message(w.handle(), msg::user + 1);
        // A send waits for the window's thread, which runs its loop.
        sent = send_message(w.handle(), msg::user + 1, 1);
        sent_by_window = w.send(msg::user + 1, 2);
        post_job([&] {
            if (is_ui_thread()) ++jobs_on_ui;
        });
        answer = win::message_box("続けますか？", "確認", win::mb_yesno | win::mb_iconquestion);
        // A picture of the worker's own.
        ImageDC dc(image);
        Rect r{0, 0, 32, 16};
        dc.fill_rect(r, rgb(0, 128, 0));
        dc.draw_text("馬", r, dt::single_line);
        // A window object never made may go anywhere.
        Counter never;
        // And a worker of its own runs its job where it is.
        run_on_worker([] {});
    });
    click.stop();
    win::set_message_box_hook(previous);
    EXPECT_FALSE(on_ui);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(posted_by_handle);
    EXPECT_EQ(sent, 42);
    EXPECT_EQ(sent_by_window, 43);
    EXPECT_EQ(answer, win::id_no);
    EXPECT_TRUE(box_on_ui);
    EXPECT_TRUE(app.run_until([&] { return w.seen == 4 && jobs_on_ui == 1; }, 10000))
        << "seen " << w.seen << ", jobs " << jobs_on_ui;
    EXPECT_TRUE(w.all_on_ui);
    EXPECT_EQ(image.pixel(31, 15), qRgb(0, 128, 0));
}

}  // namespace
