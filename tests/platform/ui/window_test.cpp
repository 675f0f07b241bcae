// Windows, handles and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QSemaphore>
#include <QWheelEvent>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ui/app.h"
#include "ui/dc.h"
#include "ui/handle.h"
#include "ui/window.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Records every message it sees and answers user messages with a value
// computed from them.
class Recorder : public Window {
public:
    std::vector<Message> seen;
    std::vector<std::pair<WParam, LParam>> params;
    int timer_ticks = 0;
    bool swallow_keys = false;
    int deleted_in_nc = 0;
    ~Recorder() override { destroy(); }

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        seen.push_back(m);
        params.emplace_back(w, l);
        if (m == msg::user + 1) return static_cast<LResult>(w * 10 + l);
        return Window::window_proc(m, w, l);
    }
    void on_timer(std::uintptr_t id) override {
        if (id == 7) ++timer_ticks;
    }
    bool pre_translate_message(const Msg& m) override { return swallow_keys && m.message == msg::key_down; }

public:
    int count(Message m) const { return static_cast<int>(std::count(seen.begin(), seen.end(), m)); }
    std::pair<WParam, LParam> last(Message m) const {
        for (std::size_t i = seen.size(); i-- > 0;)
            if (seen[i] == m) return params[i];
        return {~WParam{0}, -1};
    }
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(WindowTest, SendAnswersTheHandlersResultAndPostArrivesAfterTheSenderReturns) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 200, 100}, "test"));
    EXPECT_EQ(w.count(msg::create), 1);
    EXPECT_EQ(w.count(msg::size), 1);
    EXPECT_EQ(send_message(w.handle(), msg::user + 1, 4, 2), 42);

    ASSERT_TRUE(post_message(w.handle(), msg::user + 1, 5, 0));
    EXPECT_EQ(w.count(msg::user + 1), 1) << "a posted message must wait for the queue";
    ui_test::app().run_until([&] { return w.count(msg::user + 1) == 2; }, 5000);
    EXPECT_EQ(w.count(msg::user + 1), 2);
    EXPECT_EQ(w.last(msg::user + 1).first, 5u);

    // Unknown handles answer 0 and refuse posts.
    EXPECT_EQ(send_message(0x7FFFFFF0, msg::user + 1, 1, 1), 0);
    EXPECT_FALSE(post_message(0x7FFFFFF0, msg::user + 1, 1, 1));
}

TEST_F(WindowTest, AMessagePostedToAWindowDestroyedBeforeItArrivesIsDropped) {
    auto* w = new Recorder;
    ASSERT_TRUE(w->create(nullptr, ws::overlapped, {0, 0, 50, 50}));
    Handle h = w->handle();
    ASSERT_TRUE(post_message(h, msg::user + 1, 1, 0));
    w->destroy();
    EXPECT_EQ(Window::from_handle(h), nullptr);
    delete w;
    // A later message on the same queue proves the first was handled (dropped).
    Recorder probe;
    ASSERT_TRUE(probe.create(nullptr, ws::overlapped, {0, 0, 50, 50}));
    ASSERT_TRUE(probe.post(msg::user + 2));
    EXPECT_TRUE(ui_test::app().run_until([&] { return probe.count(msg::user + 2) == 1; }, 5000));
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheUiThreadAndWaits) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 50, 50}));
    LResult answer = 0;
    bool done = false;
    std::thread worker([&] {
        answer = send_message(w.handle(), msg::user + 1, 3, 1);
        post_message(w.handle(), msg::user + 3, 0, 0);
        done = true;
    });
    ui_test::app().run_until([&] { return w.count(msg::user + 3) == 1; }, 5000);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, 31);
}

TEST_F(WindowTest, RegisteredMessagesAreProcessWideNumbersForNames) {
    Message a = register_message("TFMATRIX_CLICKED");
    Message b = register_message("TFMATRIX_RCLICKED");
    EXPECT_GE(a, msg::registered_first);
    EXPECT_LE(a, msg::registered_last);
    EXPECT_NE(a, b);
    EXPECT_EQ(register_message("TFMATRIX_CLICKED"), a);
    EXPECT_EQ(register_message("出馬表"), register_message("出馬表"));
    EXPECT_EQ(register_message(""), 0u);
}

TEST_F(WindowTest, TimerDeliversTimerMessagesUntilKilled) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 50, 50}));
    ASSERT_TRUE(w.set_timer(7, 10));
    EXPECT_TRUE(ui_test::app().run_until([&] { return w.timer_ticks >= 3; }, 5000));
    EXPECT_TRUE(w.kill_timer(7));
    EXPECT_FALSE(w.kill_timer(7));
    int ticks = w.timer_ticks;
    // A timer killed by destroy or kill sends nothing more: another timer
    // running three times as long proves the queue moved on.
    Recorder other;
    ASSERT_TRUE(other.create(nullptr, ws::overlapped, {0, 0, 50, 50}));
    other.set_timer(7, 10);
    ui_test::app().run_until([&] { return other.timer_ticks >= 3; }, 5000);
    EXPECT_EQ(w.timer_ticks, ticks);
}

TEST_F(WindowTest, HandlesMapBackOnlyToLiveObjectsOfTheirKind) {
    Handle h;
    {
        Recorder w;
        ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 10, 10}));
        h = w.handle();
        EXPECT_EQ(Window::from_handle(h), &w);
        EXPECT_EQ(Bitmap::from_handle(h), nullptr);
        EXPECT_LE(h, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Window::from_handle(h), nullptr);
    Bitmap bmp(4, 4);
    char text[16];
    std::snprintf(text, sizeof text, "##%08X", bmp.handle());
    EXPECT_EQ(Bitmap::from_handle(static_cast<Handle>(std::strtoul(text + 2, nullptr, 16))), &bmp);
    auto font = Font::point("ＭＳ ゴシック", 90);
    EXPECT_EQ(Font::from_handle(static_cast<Handle>(std::strtoul(std::to_string(font->handle()).c_str(), nullptr, 10))),
              font.get());
    EXPECT_NE(bmp.handle(), font->handle());
}

TEST_F(WindowTest, ChildWindowsAreFoundByIdAndDestroyedWithTheirParent) {
    Recorder parent;
    ASSERT_TRUE(parent.create(nullptr, ws::overlapped, {0, 0, 300, 200}));
    auto* child = new Recorder;
    ASSERT_TRUE(child->create(&parent, ws::child | ws::visible, {10, 10, 110, 60}, "", 4992));
    EXPECT_EQ(parent.child(4992), child);
    EXPECT_EQ(child->parent(), &parent);
    Handle ch = child->handle();
    parent.destroy();
    EXPECT_EQ(Window::from_handle(ch), nullptr);
    EXPECT_EQ(child->count(msg::destroy), 1);
    EXPECT_EQ(child->count(msg::nc_destroy), 1);
    delete child;
}

// A child that deletes itself when its window goes, with a window of its own
// as a member (a frame's splitter and panes).
class SelfOwned : public Window {
public:
    explicit SelfOwned(int* deleted) : deleted_(deleted) {}
    ~SelfOwned() override {
        destroy();
        ++*deleted_;
    }
    Recorder inner;

protected:
    bool on_create() override { return inner.create(this, ws::child | ws::visible, {0, 0, 20, 20}, "", 7); }
    void post_nc_destroy() override { delete this; }

private:
    int* deleted_;
};

TEST_F(WindowTest, AChildDeletingItselfAndItsOwnWindowsGoesWithItsParent) {
    int deleted = 0;
    Recorder parent;
    ASSERT_TRUE(parent.create(nullptr, ws::overlapped, {0, 0, 300, 200}));
    auto* a = new SelfOwned(&deleted);
    ASSERT_TRUE(a->create(&parent, ws::child | ws::visible, {0, 0, 100, 100}));
    auto* b = new SelfOwned(&deleted);
    ASSERT_TRUE(b->create(&parent, ws::child | ws::visible, {100, 0, 200, 100}));
    Handle inner = b->inner.handle();
    parent.destroy();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(Window::from_handle(inner), nullptr);
}

TEST_F(WindowTest, PropertiesAndTextsKeepCp932) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 10, 10}, "<出馬表>"));
    EXPECT_EQ(w.text(), "<出馬表>");
    w.set_prop("ZQB_MAIN", 1234);
    EXPECT_EQ(w.prop("ZQB_MAIN"), 1234);
    EXPECT_EQ(w.remove_prop("ZQB_MAIN"), 1234);
    EXPECT_EQ(w.prop("ZQB_MAIN"), 0);
}

TEST_F(WindowTest, QtInputArrivesAsTheSystemsMessages) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 200, 100}));
    QWidget* qw = w.widget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), qw->mapToGlobal(QPointF(30, 40)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(qw, &press);
    ASSERT_EQ(w.count(msg::lbutton_down), 1);
    auto [wp, lp] = w.last(msg::lbutton_down);
    EXPECT_EQ(wp, mk::lbutton | mk::shift);
    EXPECT_EQ(x_of(lp), 30);
    EXPECT_EQ(y_of(lp), 40);

    QMouseEvent move(QEvent::MouseMove, QPointF(5, 6), qw->mapToGlobal(QPointF(5, 6)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(qw, &move);
    ASSERT_EQ(w.count(msg::mouse_move), 1);
    // The cursor question comes first, as on the system.
    auto sc = std::find(w.seen.begin(), w.seen.end(), msg::set_cursor);
    auto mm = std::find(w.seen.begin(), w.seen.end(), msg::mouse_move);
    EXPECT_LT(sc, mm);

    QWheelEvent wheel(QPointF(5, 6), qw->mapToGlobal(QPointF(5, 6)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(qw, &wheel);
    ASSERT_EQ(w.count(msg::mouse_wheel), 1);
    EXPECT_EQ(static_cast<std::int16_t>(hi_word(w.last(msg::mouse_wheel).first)), -120);
    EXPECT_EQ(lo_word(w.last(msg::mouse_wheel).first), mk::shift);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(qw, &key);
    ASSERT_EQ(w.count(msg::key_down), 1);
    EXPECT_EQ(w.last(msg::key_down).first, vk::next);

    // pre_translate_message sees keys first and can swallow them.
    w.swallow_keys = true;
    QKeyEvent key2(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(qw, &key2);
    EXPECT_EQ(w.count(msg::key_down), 1);
}

TEST_F(WindowTest, AChildsUnhandledWheelGoesToItsParent) {
    Recorder parent;
    ASSERT_TRUE(parent.create(nullptr, ws::overlapped, {0, 0, 300, 200}));
    Window child;
    ASSERT_TRUE(child.create(&parent, ws::child | ws::visible, {0, 0, 100, 100}));
    child.send(msg::mouse_wheel, make_wparam(0, 120), 0);
    EXPECT_EQ(parent.count(msg::mouse_wheel), 1);
}

TEST_F(WindowTest, ScrollBarsTakeTheirRoomFromTheClientAndKeepTheWindowsPosition) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 200, 100}));
    EXPECT_EQ(w.client_rect(), (Rect{0, 0, 200, 100}));
    w.set_scroll_range(sb::vert, 1, 30);
    EXPECT_TRUE(w.scroll_bar_visible(sb::vert));
    EXPECT_EQ(w.client_rect().right, 200 - system_metric(sm::cx_vscroll));
    auto [sw, sl] = w.last(msg::size);
    EXPECT_EQ(lo_word(static_cast<std::uintptr_t>(sl)), 200 - system_metric(sm::cx_vscroll));
    EXPECT_EQ(w.set_scroll_pos(sb::vert, 99), 1);
    EXPECT_EQ(w.scroll_pos(sb::vert), 30) << "the position is clamped to the range";
    w.set_scroll_pos(sb::vert, 5);

    // A click on the bar's arrow asks the window; the bar shows what the
    // window then sets (nothing here), not what Qt would step to.
    auto* bar = w.widget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    auto [vw, vl] = w.last(msg::vscroll);
    (void)vl;
    EXPECT_EQ(w.count(msg::vscroll), 2);  // the request and end of scrolling
    EXPECT_EQ(lo_word(vw), sb::end_scroll);
    EXPECT_EQ(bar->value(), 5);
    EXPECT_EQ(w.scroll_pos(sb::vert), 5);

    w.set_scroll_range(sb::vert, 1, 1);
    EXPECT_FALSE(w.scroll_bar_visible(sb::vert));
    EXPECT_EQ(w.client_rect().right, 200);
}

TEST_F(WindowTest, MessagePumpLetsOnlyPaintingAndChosenMessagesThrough) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 100, 100}));
    Message progress = register_message("UI_TEST_PROGRESS");
    {
        MessagePump pump({msg::key_down, progress});
        w.post(msg::user + 9);
        w.post(progress);
        w.invalidate();
        QApplication::postEvent(w.widget(), new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QApplication::postEvent(w.widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        int paints = w.count(msg::paint);
        pump.pump();
        EXPECT_EQ(w.count(progress), 1);
        EXPECT_EQ(w.count(msg::key_down), 1);
        EXPECT_EQ(w.last(msg::key_down).first, vk::escape);
        EXPECT_EQ(w.count(msg::lbutton_down), 0) << "clicks during a long operation are dropped";
        EXPECT_EQ(w.count(msg::user + 9), 0) << "other posted messages wait";
        EXPECT_GT(w.count(msg::paint), paints);
    }
    // After the pump the held-back message arrives.
    EXPECT_TRUE(ui_test::app().run_until([&] { return w.count(msg::user + 9) == 1; }, 5000));
    EXPECT_EQ(w.count(msg::lbutton_down), 0);
}

// A control that takes the keyboard and keeps the keys it hears, pressed
// (+vk) and released (-vk).
class KeyTaker : public Window {
public:
    std::vector<int> keys;
    ~KeyTaker() override { destroy(); }

protected:
    void on_key_down(unsigned vk, unsigned, unsigned) override { keys.push_back(static_cast<int>(vk)); }
    void on_key_up(unsigned vk, unsigned, unsigned) override { keys.push_back(-static_cast<int>(vk)); }
};

// A key typed on the focused control, as the window system queues it.
void type_key(Window& on, Qt::Key k) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QApplication::postEvent(on.widget(), new QKeyEvent(t, k, Qt::NoModifier));
}

// Keys typed while a job's pumps run are neither dropped nor given to the
// window they were typed on: once the pumps are gone they reach the window
// that has the keyboard then, in their order; a key typed after them comes
// after them; with no window active they wait for one; a key given to a
// window goes there at once.
TEST_F(WindowTest, KeysTypedDuringAPumpWaitAndThenReachTheWindowWithTheKeyboardInOrder) {
    Window main;
    ASSERT_TRUE(main.create(nullptr, ws::overlapped | ws::visible, {0, 0, 300, 200}, "main"));
    KeyTaker list, card;
    ASSERT_TRUE(list.create(&main, ws::child | ws::visible | ws::tab_stop, {0, 0, 100, 100}, "", 1));
    ASSERT_TRUE(card.create(&main, ws::child | ws::visible | ws::tab_stop, {100, 0, 200, 100}, "", 2));
    Recorder progress;
    ASSERT_TRUE(progress.create(nullptr, ws::popup, {0, 0, 50, 50}));
    QApplication::setActiveWindow(main.widget());
    list.set_focus();
    ui_test::app().process_events();
    const int down = static_cast<int>(vk::down), enter = static_cast<int>(vk::return_),
              esc = static_cast<int>(vk::escape), up = static_cast<int>(vk::up);
    {
        MessagePump pump({});
        type_key(list, Qt::Key_Down);
        type_key(list, Qt::Key_Return);
        pump.pump();
        // The job opened a window that took the keyboard.
        card.set_focus();
        pump.pump();
    }
    {
        MessagePump pump({});
        pump.give_key(vk::escape, &progress);
        type_key(list, Qt::Key_Escape);
        type_key(list, Qt::Key_Up);
        pump.pump();
        EXPECT_EQ(progress.count(msg::key_down), 1) << "Esc went to the progress window at once";
        EXPECT_EQ(progress.last(msg::key_down).first, vk::escape);
    }
    EXPECT_TRUE(list.keys.empty());
    EXPECT_TRUE(card.keys.empty()) << "nothing while the job runs";
    // Typed once the job is done, while the others still wait.
    type_key(card, Qt::Key_Escape);
    ASSERT_TRUE(ui_test::app().run_until([&] { return card.keys.size() >= 8; }, 5000));
    EXPECT_EQ(card.keys, (std::vector<int>{down, -down, enter, -enter, up, -up, esc, -esc}));
    EXPECT_TRUE(list.keys.empty());

    // No window active: the keys wait until one is.
    card.keys.clear();
    {
        MessagePump pump({});
        type_key(card, Qt::Key_Down);
        pump.pump();
    }
    QApplication::setActiveWindow(nullptr);
    ui_test::app().process_events();
    ui_test::app().process_events();
    EXPECT_TRUE(card.keys.empty()) << "no window has the keyboard";
    QApplication::setActiveWindow(main.widget());
    ASSERT_TRUE(ui_test::app().run_until([&] { return card.keys.size() >= 2; }, 5000));
    EXPECT_EQ(card.keys, (std::vector<int>{down, -down}));
}

// The hook of the end of an action: after what a message started is done
// and the loop waits again; never inside the handler, a progress pump or a
// job's pump_waiting.
TEST_F(WindowTest, TheActionDoneHookRunsWhenTheLoopWaitsAgainAndNeverInsideAJob) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 100, 100}));
    int runs = 0;
    std::vector<int> seen_inside;
    set_action_done_hook([&] { ++runs; });
    class Job : public Window {
    public:
        std::function<void()> work;
        ~Job() override { destroy(); }

    protected:
        LResult window_proc(Message m, WParam w, LParam l) override {
            if (m == msg::user + 3 && work) work();
            return Window::window_proc(m, w, l);
        }
    } job;
    ASSERT_TRUE(job.create(nullptr, ws::popup, {0, 0, 0, 0}));
    job.work = [&] {
        const int before = runs;
        {
            MessagePump pump({});
            w.post(msg::user + 5);
            pump.pump();
        }
        ui_test::app().pump_waiting();
        ui_test::app().process_events();
        seen_inside.push_back(runs - before);
    };
    job.post(msg::user + 3);
    ASSERT_TRUE(ui_test::app().run_until([&] { return !seen_inside.empty(); }, 5000));
    EXPECT_EQ(seen_inside, std::vector<int>{0}) << "not while the job runs";
    const int after_job = runs;
    ui_test::app().run_until([] { return false; }, 50);
    EXPECT_GT(runs, after_job) << "the loop waited again";
    set_action_done_hook(nullptr);
    const int unhooked = runs;
    w.post(msg::user + 6);
    ui_test::app().run_until([&] { return w.count(msg::user + 6) == 1; }, 5000);
    ui_test::app().run_until([] { return false; }, 50);
    EXPECT_EQ(runs, unhooked);
}

// A window that draws a diagonal of known pixels; the test scrolls it.
class Painter : public Window {
public:
    ~Painter() override { destroy(); }
    int paints = 0;
    Rect last_paint;

protected:
    void on_paint() override {
        PaintDC dc(*this);
        ++paints;
        last_paint = dc.paint_rect();
        for (int y = 0; y < client_rect().bottom; y += 10) dc.fill_rect({0, y, client_rect().right, y + 10}, rgb(0, 0, y));
    }
};

TEST_F(WindowTest, ScrollMovesPixelsAndRepaintsOnlyWhatItUncovers) {
    Painter w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 100, 100}));
    w.update();
    ASSERT_GE(w.paints, 1);
    const QImage& s = *w.surface();
    EXPECT_EQ(qBlue(s.pixel(5, 35)), 30);
    int before = w.paints;
    Rect area{0, 20, 100, 100};
    w.scroll(0, -10, &area, &area);
    // Before repainting: row 35 now shows what row 45 showed.
    EXPECT_EQ(qBlue(s.pixel(5, 35)), 40);
    w.update();
    EXPECT_EQ(w.paints, before + 1);
    EXPECT_EQ(w.last_paint, (Rect{0, 90, 100, 100}));
    EXPECT_EQ(qBlue(s.pixel(5, 15)), 10) << "outside the scrolled area nothing moved";
}

// Destroys itself in its handler of msg::user + 2, pumps, and notes whether
// its widget lived through the pump.
class SelfCloser : public Window {
public:
    ~SelfCloser() override { destroy(); }
    bool widget_lived = false;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m != msg::user + 2) return Window::window_proc(m, w, l);
        QPointer<QWidget> mine(widget());
        destroy();
        ui_test::app().process_events();
        widget_lived = !mine.isNull();
        return 0;
    }
};

// A window destroyed at the top level (no handler and no event loop below,
// as in a tool or a test) frees its widget at the next pump; one destroyed
// in its own handler keeps it until that handler has returned.
TEST_F(WindowTest, ADestroyedWindowsWidgetGoesAtTheFirstPumpWithNoHandlerBelow) {
    Recorder a;
    ASSERT_TRUE(a.create(nullptr, ws::overlapped | ws::visible, {0, 0, 50, 50}));
    QPointer<QWidget> gone(a.widget());
    a.destroy();
    ui_test::app().process_events();
    EXPECT_TRUE(gone.isNull());

    SelfCloser b;
    ASSERT_TRUE(b.create(nullptr, ws::overlapped | ws::visible, {0, 0, 50, 50}));
    QPointer<QWidget> later(b.widget());
    EXPECT_EQ(send_message(b.handle(), msg::user + 2, 0, 0), 0);
    EXPECT_TRUE(b.widget_lived) << "its handler was still running";
    ui_test::app().process_events();
    EXPECT_TRUE(later.isNull());
}

// Paints nothing and erases nothing: its surface shows what the layer put there.
class Bare : public Window {
public:
    ~Bare() override { destroy(); }

protected:
    void on_paint() override { PaintDC dc(*this); }
    bool on_erase_background(DC&) override { return true; }
};

// The surface a window leaves serves the next window of its size, showing
// that window's background and nothing of the last; a surface still shared
// with a copy is left to the copy.
TEST_F(WindowTest, AWindowMadeAfterOneOfItsSizeWentDrawsOnItsSurfaceWithNoneOfItsPixels) {
    auto gone = [](Window& w) {
        w.destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto all_of = [](const QImage& img, QRgb c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != (c & 0xFFFFFF)) return false;
        return true;
    };
    const Rect r{0, 0, 123, 87};
    Painter a;
    ASSERT_TRUE(a.create(nullptr, ws::overlapped | ws::visible, r));
    a.update();
    ASSERT_EQ(qBlue(a.surface()->pixel(5, 35)), 30);
    const uchar* bits = a.surface()->constBits();
    gone(a);

    Bare b;
    b.set_background(rgb(1, 2, 3));
    ASSERT_TRUE(b.create(nullptr, ws::overlapped | ws::visible, r));
    b.update();
    EXPECT_EQ(b.surface()->constBits(), bits) << "no fresh memory for the same size";
    EXPECT_TRUE(all_of(*b.surface(), qRgb(1, 2, 3))) << "nothing of the window before shows";

    // A copy of b's pixels outlives b: the next window gets its own.
    QImage copy = *b.surface();
    gone(b);
    Bare c;
    c.set_background(rgb(9, 9, 9));
    ASSERT_TRUE(c.create(nullptr, ws::overlapped | ws::visible, r));
    c.update();
    EXPECT_NE(c.surface()->constBits(), copy.constBits());
    EXPECT_TRUE(all_of(copy, qRgb(1, 2, 3)));
    EXPECT_TRUE(all_of(*c.surface(), qRgb(9, 9, 9)));
}

// Painting a bar must not wait for the raster engine's thread pool (each tall
// fill it hands over costs a wait): the pool is held busy, and a bar painting
// through it could not finish before the holder gave up.
bool paints_with_the_pool_busy(const std::function<void()>& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started, done;
    std::atomic<bool> gave_up{false};
    pool->start([&] {
        started.release();
        if (!done.tryAcquire(1, 20000)) gave_up = true;
    });
    started.acquire();
    paint();
    done.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    return !gave_up;
}

// A window's bars show what Qt's own bar shows; a tall one, and a wide one
// drawn before with the same look, paint without the pool.
TEST_F(WindowTest, ScrollBarsPaintTheirPixelsWithoutWaitingForThePaintersThreads) {
    Recorder w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 600, 500}));
    w.set_scroll_page(sb::vert, 100);
    w.set_scroll_range(sb::vert, 0, 900);
    w.set_scroll_pos(sb::vert, 300);
    w.set_scroll_page(sb::horz, 200);
    w.set_scroll_range(sb::horz, 0, 1000);
    QList<QScrollBar*> bars = w.widget()->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    QScrollBar* tall = bars[0]->orientation() == Qt::Vertical ? bars[0] : bars[1];
    QScrollBar* wide = tall == bars[0] ? bars[1] : bars[0];
    ASSERT_GT(tall->height(), 400);

    QImage tall_painted, wide_first = wide->grab().toImage(), wide_again;
    EXPECT_TRUE(paints_with_the_pool_busy([&] { tall_painted = tall->grab().toImage(); }));
    EXPECT_TRUE(paints_with_the_pool_busy([&] { wide_again = wide->grab().toImage(); }));

    for (QScrollBar* bar : {tall, wide}) {
        QScrollBar plain(bar->orientation(), w.widget());
        plain.hide();
        plain.setGeometry(bar->geometry());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        plain.setFocusPolicy(Qt::NoFocus);
        const QImage want = plain.grab().toImage();
        if (bar == tall) {
            EXPECT_EQ(tall_painted, want) << "vertical";
        } else {
            EXPECT_EQ(wide_first, want) << "horizontal";
            EXPECT_EQ(wide_again, want) << "horizontal, again";
        }
    }
}

// A wide bar of a look not drawn before is drawn away from this thread (a
// page whose width changes brings one with each window): the same pixels as
// Qt's own bar, arrows and all, disabled or not.
TEST_F(WindowTest, WideBarsOfNewLooksShowQtsOwnPixels) {
    struct Look {
        int width, page, max, pos;
        bool enabled;
    };
    const Look looks[] = {{612, 612, 1013, 0, true}, {595, 595, 1187, 401, true}, {300, 120, 777, 657, true},
                          {612, 612, 1291, 0, false}};
    for (const Look& k : looks) {
        Recorder w;
        ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, k.width, 120}));
        w.set_scroll_page(sb::horz, static_cast<unsigned>(k.page));
        w.set_scroll_range(sb::horz, 0, k.max);
        w.set_scroll_pos(sb::horz, k.pos);
        w.enable(k.enabled);
        auto* bar = w.widget()->findChild<QScrollBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->orientation(), Qt::Horizontal);
        const QImage got = bar->grab().toImage();

        QScrollBar plain(Qt::Horizontal, w.widget());
        plain.hide();
        plain.setGeometry(bar->geometry());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        plain.setEnabled(bar->isEnabled());
        plain.setFocusPolicy(Qt::NoFocus);
        EXPECT_EQ(got, plain.grab().toImage()) << k.width << " wide, range to " << k.max << " at " << k.pos;
    }
}

}  // namespace
