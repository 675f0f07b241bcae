#pragma once
// Works the progress window of a window's server wait (tflogic's
// server_wait.h) while the wait runs: a timer on the window's thread looks
// every few milliseconds, and once the wait's window shows and ready()
// holds, fn gets it there; the waits watched, Esc typed into one.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "tflogic/server_wait.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace testsupport {

inline ui::Dialog* server_wait_dialog() {
    return dynamic_cast<ui::Dialog*>(ui::Window::from_handle(server_wait_window()));
}

inline void when_waiting(std::function<bool()> ready, std::function<void(ui::Dialog&)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, fn] {
        ui::Dialog* w = server_wait_dialog();
        if (!w || !w->visible() || (ready && !ready())) return;
        timer->stop();
        timer->deleteLater();
        fn(*w);
    });
    timer->start();
}

// The wait's 中止, or null for a wait that cannot be stopped.
inline QPushButton* stop_button(ui::Dialog& w) {
    ui::Window* b = w.item(ui::id::cancel);
    return b ? qobject_cast<QPushButton*>(b->widget()) : nullptr;
}

// Watches the waits of the window's thread while it lives: each wait's
// window seen, the turns of a timer of that thread while one shows (the
// thread answers) and while none does.
struct WaitWatch {
    WaitWatch() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ui::Dialog* w = server_wait_dialog();
            if (!w || !w->visible()) {
                // The next window seen is another wait's, though it may
                // have the address of the one that went.
                last = nullptr;
                ++free_turns;
                return;
            }
            if (w != last) ++waits;
            last = w;
            ++turns;
        });
        timer.start();
    }
    QTimer timer;
    ui::Dialog* last = nullptr;
    int waits = 0, turns = 0, free_turns = 0;
};

// A key pressed and released where the keyboard is (the wait's window).
inline void press_key(ui::Dialog& w, int key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w.widget();
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Esc typed into a wait's window once it shows and ready() holds; the
// watch ends with the object.
struct EscWhen {
    explicit EscWhen(std::function<bool()> ready) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, ready] {
            ui::Dialog* w = server_wait_dialog();
            if (!w || !w->visible() || !ready()) return;
            timer.stop();
            pressed = true;
            press_key(*w, Qt::Key_Escape);
        });
        timer.start();
    }
    QTimer timer;
    bool pressed = false;
};

}  // namespace testsupport
