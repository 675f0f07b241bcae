// Driving modal windows from the option tests: work a window once it is
// open (its own loop is running then), and record message boxes in place of
// showing them.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"
#include "ui/window.h"
#include "win/msgbox.h"

namespace prefstest {

// Works the first visible top-level window of class D that pred accepts,
// once it is open: fn gets it while its modal loop runs. A timer polls until
// it exists; deleting the timer answered (while it is still there) stops the
// watch.
template <class D>
QPointer<QTimer> when_open(std::function<bool(D&)> pred, std::function<void(D&)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, pred, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<D*>(ui::Window::from_widget(w));
            if (!d || !w->isVisible() || !pred(*d)) continue;
            timer->stop();
            timer->deleteLater();
            fn(*d);
            return;
        }
    });
    timer->start();
    return timer;
}

template <class D>
QPointer<QTimer> when_open(std::function<void(D&)> fn) {
    return when_open<D>([](D&) { return true; }, std::move(fn));
}

// A dialog made from the template of this id.
inline QPointer<QTimer> when_dialog(int template_id, std::function<void(ui::Dialog&)> fn) {
    return when_open<ui::Dialog>([template_id](ui::Dialog& d) { return d.dialog_template().id == template_id; },
                                 std::move(fn));
}

// Message boxes recorded while the object lives; each answers its default
// button.
class BoxRecorder {
public:
    struct Box {
        std::string text, caption;
        unsigned flags;
    };
    BoxRecorder() {
        previous_ = win::set_message_box_hook(
            [this](void*, std::string_view text, std::string_view caption, unsigned flags) {
                boxes.push_back({std::string(text), std::string(caption), flags});
                return win::default_answer(flags);
            });
    }
    ~BoxRecorder() { win::set_message_box_hook(previous_); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<Box> boxes;

private:
    win::MessageBoxHook previous_;
};

}  // namespace prefstest
