// A job on a worker beside the event loop (run_on_worker): while the job
// works the loop runs (a window's timer fires, a message posted to a window
// is handled, the loop waits between them), the action-done hook and the
// work for the loop at rest wait for the job's end, a box the job asks for
// is shown by the user-interface thread, jobs it posts run there in their
// order, and what the job throws comes out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ui/app.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "win/msgbox.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Counts its timer's ticks and one posted message.
class Ticker : public Window {
public:
    ~Ticker() override { destroy(); }
    std::atomic<int> ticks{0}, posted{0};

protected:
    void on_timer(std::uintptr_t) override { ++ticks; }
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::user + 7) ++posted;
        return Window::window_proc(m, w, l);
    }
};

// On the worker: waits for what only the running loop can bring about; a
// minute at most, so that a loop that does not run fails the case instead
// of hanging it.
bool worker_sees(const std::function<bool()>& seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!seen()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(UiWorker, TheLoopRunsWhileTheJobWorksAndTheActionEndsAfterIt) {
    Application& app = ui_test::app();
    Ticker t;
    ASSERT_TRUE(t.create(nullptr, ws::popup, {0, 0, 0, 0}));
    t.set_timer(1, 10);
    std::atomic<int> hook_runs{0}, waits{0};
    std::atomic<bool> rest_ran{false};
    set_action_done_hook([&] { ++hook_runs; });
    QMetaObject::Connection blocks =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++waits; });
    app.process_events();
    run_at_rest([&] { rest_ran = true; });
    const int hook_before = hook_runs;

    bool on_ui = true, loop_ran = false;
    int hook_during = -1;
    bool rest_during = true;
    run_on_worker([&] {
        on_ui = is_ui_thread();
        // Posting is for any thread; the window's thread handles it.
        t.post(msg::user + 7);
        loop_ran = worker_sees([&] { return t.ticks >= 3 && t.posted == 1 && waits >= 3; });
        hook_during = hook_runs - hook_before;
        rest_during = rest_ran;
    });
    EXPECT_FALSE(on_ui) << "the job ran on the window's thread";
    EXPECT_TRUE(loop_ran) << "ticks " << t.ticks << ", posted " << t.posted << ", waits " << waits;
    EXPECT_EQ(hook_during, 0) << "the action was done while its job ran";
    EXPECT_FALSE(rest_during) << "work for the loop at rest ran inside the job";
    // Once the job is over, the loop at rest does both.
    EXPECT_TRUE(app.run_until([&] { return rest_ran && hook_runs > hook_before; }, 10000));
    set_action_done_hook(nullptr);
    QObject::disconnect(blocks);
}

TEST(UiWorker, ABoxAskedOnTheWorkerIsShownByTheWindowsThread) {
    ui_test::app();
    // The layer's own box, its いいえ clicked by a timer of the window's
    // thread: the box is shown only once the worker asked for it.
    win::MessageBoxHook previous = win::set_message_box_hook(nullptr);
    install_message_box_hook();
    std::atomic<bool> box_on_ui{false};
    int answer = 0;
    QTimer click;
    click.setInterval(10);
    QObject::connect(&click, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            box_on_ui = box->thread() == QThread::currentThread() && is_ui_thread();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) b->click();
        }
    });
    click.start();
    run_on_worker([&] { answer = win::message_box("確かめますか？", "確認", win::mb_yesno | win::mb_iconquestion); });
    click.stop();
    win::set_message_box_hook(previous);
    EXPECT_TRUE(box_on_ui);
    EXPECT_EQ(answer, win::id_no);
}

TEST(UiWorker, JobsPostedFromTheWorkerRunOnTheWindowsThreadInTheirOrder) {
    ui_test::app();
    std::vector<int> ran;  // touched on the window's thread only
    std::atomic<int> count{0};
    std::atomic<bool> all_on_ui{true};
    bool seen = false;
    run_on_worker([&] {
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(post_job([&, i] {
                if (!is_ui_thread()) all_on_ui = false;
                ran.push_back(i);
                ++count;
            }));
        seen = worker_sees([&] { return count == 5; });
    });
    EXPECT_TRUE(seen) << "posted jobs ran " << count << " of 5 while the job waited";
    EXPECT_TRUE(all_on_ui);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(UiWorker, WhatTheJobThrowsComesOut) {
    ui_test::app();
    EXPECT_THROW(run_on_worker([] { throw std::runtime_error("job failed"); }), std::runtime_error);
    // Off the window's thread the job runs there and then.
    std::thread::id ran_on;
    std::thread other([&] { run_on_worker([&] { ran_on = std::this_thread::get_id(); }); });
    const std::thread::id other_id = other.get_id();
    other.join();
    EXPECT_EQ(ran_on, other_id);
}

}  // namespace
