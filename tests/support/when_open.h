// Works a modal dialog (or any window) of class D once it shows: fn gets it
// while the dialog's own loop runs. A timer on the user-interface thread
// polls every interval_ms (0: at every turn of the loop, a run's pump
// included) until a visible top-level window of that class exists. A case
// that expects no such window deletes the returned timer before it ends,
// lest its watch act in the next case.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "ui/window.h"

namespace guitest {

template <class D>
QPointer<QTimer> when_open(std::function<void(D&)> fn, int interval_ms = 5) {
    auto* timer = new QTimer;
    timer->setInterval(interval_ms);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<D*>(ui::Window::from_widget(w));
            if (!d || !w->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            fn(*d);
            return;
        }
    });
    timer->start();
    return timer;
}

}  // namespace guitest
