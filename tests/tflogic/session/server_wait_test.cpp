// A window's wait on a server offscreen: the progress window modal over its
// owner, the texts the job reports relayed to it from the worker, 中止 and
// Esc stopping a request a loopback server holds (the sink answering the
// stop), the time-out's words without a stop, one conversation at a time,
// and a screenshot of the waiting window; on a real X server with openbox,
// every ping of the window manager answered within a second while a
// request is held, and Esc typed on the keyboard stopping one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "scp_band.h"
#include "held_server.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/pixlib.h"
#include "tflogic/scp.h"
#include "tflogic/server_wait.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "win/path.h"
#include "wm_close.h"
#include "x_pinger.h"
#include "x_server.h"

namespace fs = std::filesystem;

namespace {


long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

using SilentServer = testsupport::HeldServer;

// Steps on the window's thread while a wait runs there: step is called
// every few milliseconds at a turn of whatever loop runs until it answers
// true.
void on_ui_until(std::function<bool()> step) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (!step()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

class Owner : public ui::Window {
public:
    ~Owner() override { destroy(); }
};

ui::Dialog* wait_window() { return dynamic_cast<ui::Dialog*>(ui::Window::from_handle(server_wait_window())); }

class LogicServerWait : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        win::set_program_dir(fs::path(TURFORA_BINARY_DIR) / "bin");
        ASSERT_TRUE(owner_.create(nullptr, ui::ws::popup | ui::ws::visible, {100, 100, 700, 500}));
    }
    void TearDown() override { ZWHTTP_SetTimeOutValue(180000); }

    static QImage expected_band(const std::string& text) { return scptest::expected_band(text); }
    // The band of the wait's window (its picture pane, 1000).
    static QImage shown_band(ui::Dialog* w) {
        return scptest::band_of(*w->item(1000)->surface());
    }
    static void press(QWidget* to, int key) {
        QApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }

    Owner owner_;
};

// The window opens modal over the owner's chain, centred over it, with the
// wait's text in its band and 中止 holding the keyboard; a text the job
// reports shows; 中止 clicked makes the sink answer 1 on the worker, and
// the wait answers false. The owner takes no input meanwhile.
TEST_F(LogicServerWait, RelaysTheJobsTextsAndTheStopButton) {
    std::atomic<bool> reported{false};
    std::atomic<int> answers_before{-1};
    std::atomic<bool> sink_stopped{false};
    bool checked = false;
    on_ui_until([&] {
        ui::Dialog* w = wait_window();
        if (!w || !w->visible()) return false;
        QWidget* q = w->widget();
        EXPECT_EQ(QApplication::activeModalWidget(), q);
        EXPECT_EQ(q->windowModality(), Qt::WindowModal);
        EXPECT_EQ(q->parentWidget()->window(), owner_.widget());
        ui::Rect r = w->window_rect();
        EXPECT_EQ(r.width(), 320);
        EXPECT_EQ(r.height(), 80);
        EXPECT_EQ(r.left, 100 + (600 - 320) / 2);
        EXPECT_EQ(r.top, 100 + (400 - 80) / 2);
        if (!reported) {
            if (shown_band(w) != expected_band("オッズを取得しています")) return false;
            reported = true;  // the job goes on to its report
            return false;
        }
        if (shown_band(w) != expected_band("馬体重取得中")) return false;
        auto* stop = qobject_cast<QPushButton*>(w->item(ui::id::cancel)->widget());
        EXPECT_EQ(w->item(ui::id::cancel)->text(), "中止");
        EXPECT_TRUE(stop->hasFocus());
        QImage shot = q->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString((guitest::artefact_dir("logic") / "server_wait.png").string())));
        stop->click();
        checked = true;
        return true;
    });
    bool ended = wait_for_server(
        &owner_, "オッズを取得しています",
        [&] {
            while (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            answers_before = cb_SCP_wnd("馬体重取得中", 0, 0);
            // The sink answers the stop once 中止 was clicked.
            while (cb_SCP_wnd("馬体重取得中", 0, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sink_stopped = true;
        },
        ServerStop::allowed);
    EXPECT_TRUE(checked);
    EXPECT_EQ(answers_before, 0);
    EXPECT_TRUE(sink_stopped);
    EXPECT_FALSE(ended);
    EXPECT_EQ(server_wait_window(), 0u);
}

// Esc stops a request the server holds: the HTTP client ends at once with
// the cancelled error, well before its time-out.
TEST_F(LogicServerWait, EscStopsARequestTheServerHolds) {
    SilentServer server;
    ZWHTTP_SetTimeOutValue(60000);
    on_ui_until([&] {
        ui::Dialog* w = wait_window();
        if (!w || !w->visible() || server.accepted() < 1) return false;
        press(QApplication::focusWidget() ? QApplication::focusWidget() : w->widget(), Qt::Key_Escape);
        return true;
    });
    void* body = reinterpret_cast<void*>(1);
    int code = 0;
    char text[1024] = "";
    long long start = now_ms();
    bool ended = wait_for_server(
        &owner_, "データを取得しています",
        [&] {
            std::string url = server.url();
            body = ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr);
            code = ZW_GetLastError(text);
        },
        ServerStop::allowed);
    long long took = now_ms() - start;
    EXPECT_FALSE(ended);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(code, 112017);
    EXPECT_NE(std::string(text).find("操作は取り消されました。"), std::string::npos) << text;
    EXPECT_LT(took, 30000);
}

// A wait that may not be stopped has no 中止 and Esc does nothing; a server
// that never answers ends with the time-out's words, and the wait answers
// true: the job ran to its end.
TEST_F(LogicServerWait, WithoutAStopTheTimeOutsWordsComeOut) {
    SilentServer server;
    ZWHTTP_SetTimeOutValue(400);
    bool looked = false;
    on_ui_until([&] {
        ui::Dialog* w = wait_window();
        if (!w || !w->visible()) return false;
        EXPECT_EQ(w->item(ui::id::cancel), nullptr);
        press(w->widget(), Qt::Key_Escape);
        looked = true;
        return true;
    });
    void* body = reinterpret_cast<void*>(1);
    int code = 0;
    char text[1024] = "";
    bool ended = wait_for_server(
        &owner_, "投票しています",
        [&] {
            std::string url = server.url();
            body = ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr);
            code = ZW_GetLastError(text);
        },
        ServerStop::never);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(ended);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(code, 112002);
    EXPECT_NE(std::string(text).find("操作がタイムアウトしました。"), std::string::npos) << text;
}

// A second wait started while the first runs (from another window's
// command) waits for the first's conversation to end; the windows answer
// meanwhile (the timer that starts it runs).
TEST_F(LogicServerWait, OneConversationAtATime) {
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard lock(m);
        order.emplace_back(what);
    };
    std::atomic<bool> second_asked{false}, first_started{false};
    Owner other;
    ASSERT_TRUE(other.create(nullptr, ui::ws::popup | ui::ws::visible, {800, 100, 1000, 300}));
    bool second_ended = false;
    on_ui_until([&] {
        if (!wait_window() || !first_started) return false;
        second_asked = true;
        second_ended = wait_for_server(&other, "二つ目", [&] { note("second"); }, ServerStop::allowed);
        return true;
    });
    bool first_ended = wait_for_server(
        &owner_, "一つ目",
        [&] {
            note("first starts");
            first_started = true;
            while (!second_asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The second's worker is waiting for its turn by now or soon;
            // nothing of it runs before this job's end.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            note("first ends");
        },
        ServerStop::allowed);
    EXPECT_TRUE(first_ended);
    EXPECT_TRUE(second_ended);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "first starts");
    EXPECT_EQ(order[1], "first ends");
    EXPECT_EQ(order[2], "second");
}

// A busy window open around the wait steps aside while it shows and is
// there again afterwards; off the window's thread the job runs at once.
TEST_F(LogicServerWait, ABusyWindowAroundStepsAsideAndWorkersRunAtOnce) {
    {
        CBusyWnd busy(&owner_);
        ui::Window* scp = ui::Window::from_handle(scp_window());
        ASSERT_NE(scp, nullptr);
        std::atomic<bool> looked{false};
        bool hidden_meanwhile = false;
        on_ui_until([&] {
            if (!wait_window() || !wait_window()->visible()) return false;
            hidden_meanwhile = !scp->visible();
            looked = true;
            return true;
        });
        wait_for_server(
            &owner_, "待機",
            [&] {
                while (!looked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            ServerStop::never);
        EXPECT_TRUE(hidden_meanwhile);
        EXPECT_TRUE(scp->visible());
    }
    std::thread::id ran_on;
    bool answer = false;
    std::thread t([&] { answer = wait_for_server(&owner_, "x", [&] { ran_on = std::this_thread::get_id(); }, ServerStop::allowed); });
    std::thread::id t_id = t.get_id();
    t.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(ran_on, t_id);
}

// A conversation nobody waits for: the job runs on a thread of its own
// with no window while the loop turns; done comes at rest, inside no
// modal dialog; it takes its turn after a wait's job; its end stops a held
// request at once and done never comes.
TEST_F(LogicServerWait, AQuietJobRunsBesideTheWindowsAndEndsWithItsObject) {
    std::atomic<bool> job_ran{false};
    std::thread::id job_thread;
    int done_calls = 0;
    bool done_ran = false, done_in_dialog = true;
    {
        QuietServerJob job(
            [&] {
                job_thread = std::this_thread::get_id();
                job_ran = true;
            },
            [&](bool ran) {
                ++done_calls;
                done_ran = ran;
                done_in_dialog = QApplication::activeModalWidget() != nullptr;
            });
        EXPECT_TRUE(job.running());
        // A wait's modal window open meanwhile: done waits for its end.
        bool done_inside = false;
        wait_for_server(
            &owner_, "データを取得しています",
            [&] {
                while (!job_ran) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            },
            ServerStop::allowed);
        done_inside = done_calls > 0;
        EXPECT_FALSE(done_inside) << "done came inside the wait's loop";
        ASSERT_TRUE(guitest::app().run_until([&] { return !job.running(); }, 10000));
        EXPECT_EQ(server_wait_window(), 0) << "no window of its own";
    }
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(done_ran);
    EXPECT_FALSE(done_in_dialog);
    EXPECT_NE(job_thread, std::this_thread::get_id());

    // Held by a server that never answers, ended with its object.
    SilentServer server;
    ZWHTTP_SetTimeOutValue(60000);
    int code = 0;
    bool done_came = false;
    auto held = std::make_unique<QuietServerJob>(
        [&] {
            std::string url = server.url();
            if (!ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr)) code = ZW_GetLastError(nullptr);
        },
        [&](bool) { done_came = true; });
    server.await(1);
    const long long start = now_ms();
    held.reset();
    EXPECT_LT(now_ms() - start, 5000);
    EXPECT_EQ(code, 112017) << "the request was stopped";
    guitest::app().run_until([] { return false; }, 200);
    EXPECT_FALSE(done_came);
}

// On a real X server with openbox: the owner answers every ping within a
// second while a request the server holds runs to its time-out, and while
// another is held until Esc, typed on the keyboard, stops it.
TEST(LogicServerWaitX11, EveryPingIsAnsweredWhileARequestIsHeld) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (!fs::exists(testsupport::xping_program())) GTEST_SKIP() << "xping was not built";
    ui::Application& app = guitest::app();
    win::set_program_dir(fs::path(TURFORA_BINARY_DIR) / "bin");
    Owner owner;
    ASSERT_TRUE(owner.create(nullptr, ui::ws::overlapped | ui::ws::caption | ui::ws::visible, {40, 40, 640, 440},
                             "server-wait-owner"));
    ASSERT_TRUE(app.run_until(
        [&] { return owner.widget()->windowHandle() && owner.widget()->windowHandle()->isExposed(); }, 30000));
    SilentServer server;
    testsupport::Pinger pinger({"--threshold", "1000", "--each", std::to_string(owner.widget()->winId())});
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= 5; }, 30000));

    // Held until the client's time-out.
    ZWHTTP_SetTimeOutValue(3000);
    const int before_first = pinger.answers();
    int code = 0;
    bool ended = wait_for_server(
        &owner, "データを取得しています",
        [&] {
            std::string url = server.url();
            if (!ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr)) code = ZW_GetLastError(nullptr);
        },
        ServerStop::allowed);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 112002);
    EXPECT_GE(pinger.answers() - before_first, 10) << "the pings of three seconds were answered meanwhile";

    // Held until Esc, typed once the wait's window shows and the server
    // holds the request.
    ZWHTTP_SetTimeOutValue(60000);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::unique_ptr<testsupport::ChildProcess> typing;
    on_ui_until([&] {
        ui::Dialog* w = wait_window();
        if (!w || !w->widget()->windowHandle() || !w->widget()->windowHandle()->isExposed() || server.accepted() < 2)
            return false;
        typing = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{testsupport::on_path("xdotool"), "key", "Escape"}, env);
        return true;
    });
    code = 0;
    ended = wait_for_server(
        &owner, "データを取得しています",
        [&] {
            std::string url = server.url();
            if (!ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr)) code = ZW_GetLastError(nullptr);
        },
        ServerStop::allowed);
    EXPECT_FALSE(ended);
    EXPECT_EQ(code, 112017);
    ZWHTTP_SetTimeOutValue(180000);

    const int after = pinger.answers();
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= after + 5; }, 30000));
    pinger.expect_answered_within_a_second();
}

}  // namespace
