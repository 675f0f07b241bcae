#pragma once
// Works the progress window of a window's server wait (tflogic's
// server_wait.h) while the wait runs: a timer on the window's thread looks
// every few milliseconds, and once the wait's window shows and ready()
// holds, fn gets it there.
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

// A key pressed and released where the keyboard is (the wait's window).
inline void press_key(ui::Dialog& w, int key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w.widget();
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

}  // namespace testsupport
