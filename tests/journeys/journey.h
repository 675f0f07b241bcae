// What every journey shares: the main program started as scripts/run starts
// it (its application object, the main frame and its start-up) on a copy of
// the sample world with its user folder, offscreen, and a walk through it
// written as a coroutine. A walk acts only by key and mouse events, posted
// to the event loop as a person's input arrives, and waits (co_await until)
// for what a person would wait to see: a window, a title, a dialog gone.
// Posting matters: a key that opens a modal dialog returns only when the
// dialog closes, and the walk goes on inside the dialog's own loop.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desk_fixture.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfmatrix.h"
#include "ui/dialog.h"
#include "win/text.h"

namespace journey {

namespace fs = std::filesystem;
using desktest::DeskFolder;

inline QString qstr(const std::string& cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }
inline std::string cp(const QString& s) { return win::utf8_to_cp932(s.toStdString()); }

// --- the walk ---------------------------------------------------------------------

// Set once a walk has run out of time: every wait answers false at once, so
// the walk ends by its own checks.
inline bool abandoned = false;

class Walk {
public:
    struct promise_type {
        std::exception_ptr error;
        Walk get_return_object() { return Walk{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    explicit Walk(std::coroutine_handle<promise_type> h) : h_(h) {}
    Walk(Walk&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Walk(const Walk&) = delete;
    ~Walk() {
        if (h_) h_.destroy();
    }
    std::coroutine_handle<promise_type> handle() const { return h_; }

private:
    std::coroutine_handle<promise_type> h_;
};

// Waits, with the event loop running, until pred holds; false (and a
// failure naming what was awaited) after ms.
struct Until {
    std::function<bool()> pred;
    int ms;
    std::string what;
    bool ok = false;

    bool await_ready() {
        if (abandoned) return true;
        ok = pred();
        return ok;
    }
    void await_suspend(std::coroutine_handle<> h) {
        auto* timer = new QTimer;
        timer->setInterval(5);
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::timeout, [this, timer, clock, h] {
            bool now = !abandoned && pred();
            if (!now && !abandoned && clock->elapsed() < ms) return;
            ok = now;
            timer->stop();
            timer->deleteLater();
            delete clock;
            h.resume();
        });
        timer->start();
    }
    bool await_resume() {
        if (!ok) ADD_FAILURE() << "waited in vain for: " << what;
        return ok;
    }
};

// The bound only ends a walk that went wrong: a wait ends as soon as pred
// holds, and a loaded machine (sanitized, optimised tests beside others on
// two cores) can take many times a quiet run's seconds to print a sheet.
inline Until until(std::function<bool()> pred, std::string what, int ms = 120000) {
    return Until{std::move(pred), ms, std::move(what)};
}

// Inside a walk: stops it when a wait or a check failed (ASSERT_* cannot
// return from a coroutine).
#define JOURNEY_ASSERT(cond)                                  \
    do {                                                      \
        if (!(cond)) {                                        \
            ADD_FAILURE() << "journey stopped: " #cond;       \
            co_return;                                        \
        }                                                     \
    } while (0)
#define JOURNEY_WAIT(pred, what)                             \
    do {                                                     \
        if (!co_await ::journey::until([&] { return (pred); }, what)) co_return; \
    } while (0)

// Input the person gives, in order; each runs from the event loop. An input
// is running until what it started has returned: a key that opens a modal
// dialog runs until the dialog closes, a click on a tab until the tab is
// filled.
inline int pending_input = 0, running_input = 0;
// The modal windows open: each holds the input that opened it running; so
// does an open menu (a context menu's loop).
inline int modal_windows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && w->isModal();
    return n;
}
inline int loops_open() { return modal_windows() + (QApplication::activePopupWidget() ? 1 : 0); }
// The program answers input again: nothing runs but the inputs whose
// dialogs or menus are open, in whose loops the walk goes on.
inline bool program_answers() { return running_input <= loops_open(); }

// A person gives the next input once the program answers again. While an
// input still runs (a card being built under 処理実行中), the program's busy
// pumps let no input through but to their own window, and a walk resumed
// inside one of them (its waits are timers, which those pumps run) would
// give input that is lost, as a person's click there is. So an input waits
// in the queue until the program answers; `interrupt` gives a key to the
// busy program itself (Esc stopping a long run), in its turn.
struct Input {
    std::function<void()> fn;
    bool to_busy = false;
};
inline std::deque<Input> input_queue;
inline void give_input() {
    if (input_queue.empty()) return;
    if (!input_queue.front().to_busy && !program_answers()) {
        QTimer::singleShot(5, qApp, give_input);
        return;
    }
    Input in = std::move(input_queue.front());
    input_queue.pop_front();
    --pending_input;
    ++running_input;
    in.fn();
    --running_input;
}
inline void later(std::function<void()> fn, bool to_busy = false) {
    ++pending_input;
    input_queue.push_back({std::move(fn), to_busy});
    QTimer::singleShot(0, qApp, give_input);
}
// Forgets input not given yet (a walk that ended or ran out of time).
inline void forget_input() {
    input_queue.clear();
    pending_input = 0;
}

// The walk's input has all been given (a dialog's loop may still run it).
inline Until taken() {
    return until([] { return pending_input == 0; }, "the input to be taken");
}
// The walk's input has been given and everything it started has returned,
// but for the input whose dialogs are still open.
inline Until settled() {
    return until([] { return pending_input == 0 && program_answers(); }, "the input to be handled");
}

// The main window, which a window manager makes active again when a dialog
// over it closes (the offscreen platform has none to do it).
inline QWidget* main_window = nullptr;

// Where a key goes: an open menu, else the focus of the active modal
// dialog, else the focus, else the active window.
inline void reactivate_main() {
    if (!QApplication::activeWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
        main_window && main_window->isVisible()) {
        QApplication::setActiveWindow(main_window);
        main_window->activateWindow();
    }
}
inline QWidget* key_target() {
    reactivate_main();
    // A dropped list takes its keys in its view, which has the focus.
    if (QWidget* p = QApplication::activePopupWidget()) return p->focusWidget() ? p->focusWidget() : p;
    if (QWidget* m = QApplication::activeModalWidget()) {
        // A modal dialog greyed while a window of its own runs (a progress
        // dialog): the key goes to that window, which is active.
        if (QWidget* a = QApplication::activeWindow();
            a && a != m && !m->isEnabled() && a->isVisible() && a->isEnabled())
            m = a;
        if (QWidget* f = QApplication::focusWidget(); f && f->window() == m) return f;
        if (QWidget* f = m->focusWidget()) return f;
        return m;
    }
    if (QWidget* f = QApplication::focusWidget()) return f;
    if (QWidget* a = QApplication::activeWindow()) return a;
    return nullptr;
}

inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    later([key, mods] {
        if (QWidget* t = key_target()) QTest::keyClick(t, key, mods);
    });
}
// A key for the program while it works (Esc in its progress window).
inline void interrupt(Qt::Key key) {
    later([key] {
        if (QWidget* t = key_target()) QTest::keyClick(t, key);
    }, true);
}
// ASCII typed key by key.
inline void type(const std::string& ascii) {
    later([ascii] {
        if (QWidget* t = key_target()) QTest::keyClicks(t, QString::fromStdString(ascii));
    });
}
// Japanese text without an input method: put on the clipboard, then Ctrl+V.
inline void paste(const std::string& cp932) {
    later([cp932] { QApplication::clipboard()->setText(qstr(cp932)); });
    press(Qt::Key_V, Qt::ControlModifier);
}
// A click at a point of a widget (its own coordinates), found when the
// click comes (a list scrolls its current row into view once it is laid out).
inline void click_at(QWidget* w, std::function<QPoint()> at, Qt::MouseButton b = Qt::LeftButton, bool twice = false) {
    QPointer<QWidget> p(w);
    later([p, at, b, twice] {
        if (!p) return;
        reactivate_main();
        // A double click goes through the window, as the system's events
        // come: press, release, press, double click, release (the widget's
        // own form sends the double click alone).
        if (twice) {
            QWindow* w = p->window()->windowHandle();
            QTest::mouseDClick(w, b, {}, w->mapFromGlobal(p->mapToGlobal(at())));
        } else {
            QTest::mouseClick(p, b, {}, at());
        }
    });
}
inline void click(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton, bool twice = false) {
    click_at(w, [at] { return at; }, b, twice);
}
// A row of a list or tree, clicked (twice: double-clicked).
inline void click_row(QAbstractItemView* v, int row, bool twice = false) {
    click_at(v->viewport(), [v, row] { return v->visualRect(v->model()->index(row, 0)).center(); }, Qt::LeftButton, twice);
}

// A walk runs to its end or for at most ms; a dialog left open after that is
// closed so that the test ends.
inline void run(Walk walk, int ms = 90000) {
    abandoned = false;
    forget_input();
    auto h = walk.handle();
    QTimer::singleShot(0, qApp, [h] { h.resume(); });
    QTimer watchdog;
    watchdog.setInterval(50);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // A walk stopped by a failed check inside a dialog leaves it open.
        if (clock.elapsed() < ms && !h.done()) return;
        abandoned = true;
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<ui::Dialog*>(ui::Window::from_widget(w)); d && w->isVisible())
                d->end_dialog(ui::id::cancel);
            else if (auto* q = qobject_cast<QDialog*>(w); q && q->isVisible())
                q->reject();  // the toolkit's own (the print dialog)
    });
    watchdog.start();
    guitest::app().run_until([&] { return h.done(); }, ms + 20000);
    watchdog.stop();
    forget_input();
    if (!h.done()) ADD_FAILURE() << "the walk did not end";
    else if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the walk threw: " << e.what();
        }
    }
}

// --- what a person sees -------------------------------------------------------------

// The pointer moved over a point of a widget, then a click there: a title
// bar's buttons answer only a pointer that came over them.
inline void hover_click(QWidget* w, QPoint at) {
    QPointer<QWidget> p(w);
    later([p, at] {
        if (!p) return;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), p->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(p, &move);
        if (p) QTest::mouseClick(p, Qt::LeftButton, {}, at);
    });
}

// The visible top-level dialogs of the layer.
inline std::vector<ui::Dialog*> open_dialogs() {
    std::vector<ui::Dialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<ui::Dialog*>(ui::Window::from_widget(w)); d && w->isVisible()) out.push_back(d);
    return out;
}
// The one visible dialog of class D (null for none).
template <class D>
D* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<D*>(ui::Window::from_widget(w)); d && w->isVisible()) return d;
    return nullptr;
}
// The one visible top-level Qt widget of class W, such as Qt's own print
// dialog (null for none).
template <class W>
W* shown_qt() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) return d;
    return nullptr;
}
// The active modal window's title, "" for none.
inline std::string modal_title() {
    QWidget* m = QApplication::activeModalWidget();
    return m ? cp(m->windowTitle()) : std::string();
}

// Every grid inside a window, in creation order.
inline std::vector<CTfmatrix*> grids_in(ui::Window& w) {
    std::vector<CTfmatrix*> out;
    for (QWidget* c : w.widget()->findChildren<QWidget*>())
        if (auto* g = dynamic_cast<CTfmatrix*>(ui::Window::from_widget(c)); g && c->isVisible()) out.push_back(g);
    return out;
}
// The centre of a grid cell in the grid widget's coordinates.
inline QPoint cell_point(CTfmatrix& g, int view_row, int col) {
    ui::Rect r;
    g.GetCellRect(view_row, col, r);
    QPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return g.widget()->mapFromGlobal(c);
}

// A picture of a window in artefacts/journeys/.
inline bool shot(QWidget* w, const std::string& name) {
    guitest::app().process_events();
    return w->grab().save(QString::fromStdString((guitest::artefact_dir("journeys") / name).string()));
}

// --- the program --------------------------------------------------------------------

class Journey : public desktest::DeskTest {
protected:
    // scripts/run's start on a copy of the world with its user folder and
    // the betting service's cache of its last day, as scripts/run has them
    // (a race of that day is on sale, a card of it reads the cached races).
    void start_program(const std::string& name) {
        start(name, [](const fs::path& root) {
            for (const char* d : {"data", "patdata"})
                fs::copy(fs::path(TFDESK_WORLD) / d, root / d,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        });
        if (HasFatalFailure()) return;
        frame().show();
        main_window = frame().widget();
        QApplication::setActiveWindow(frame().widget());
        frame().widget()->activateWindow();
        guitest::app().process_events();
    }
    void TearDown() override {
        main_window = nullptr;
        desktest::DeskTest::TearDown();
    }
    QWidget* top() { return frame().widget(); }
    // The program's child windows of class C, in the frame's order.
    template <class C>
    std::vector<C*> children_of() {
        std::vector<C*> out;
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* c = dynamic_cast<C*>(z)) out.push_back(c);
        return out;
    }
    std::string active_child_title() {
        tfdesk::CZqFrame* z = frame().active_zq();
        return z ? z->m_title : std::string();
    }
    // A popup of the menu bar opened by a click on its title.
    void click_menu(const std::string& title) {
        QMenuBar* bar = frame().menu_bar();
        for (QAction* a : bar->actions())
            if (a->text() == qstr(title)) click(bar, bar->actionGeometry(a).center());
    }
    // An item of the open popup, clicked.
    static void click_item(const std::string& text) {
        later([text] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!m) return;
            for (QAction* a : m->actions())
                if (a->text() == qstr(text)) {
                    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
                    return;
                }
        });
    }
    static bool popup_open() { return QApplication::activePopupWidget() != nullptr; }
};

}  // namespace journey
