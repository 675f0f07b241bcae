// Works a modal dialog (or any window) of class D once it shows: fn gets it
// while the dialog's own loop runs. A timer on the user-interface thread
// polls every 5 ms until a visible top-level window of that class exists.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "ui/window.h"

namespace guitest {

template <class D>
void when_open(std::function<void(D&)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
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
}

}  // namespace guitest
