// The library's own pumps: while a long operation runs on the user-interface
// thread, only painting, the requests of the other programs and the clicks
// of one chosen window get through; keys wait for the end of the operation.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "internal.h"
#include "ui/app.h"
#include "ui/message.h"
#include "ui/window.h"

namespace tflogic_detail {
namespace {

int pump_depth = 0;
int op_depth = 0;

bool is_input(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

// Drops input meant for any window but one.
class OnlyWindow : public QObject {
public:
    explicit OnlyWindow(QWidget* only) : only_(only) {}
    bool eventFilter(QObject* target, QEvent* e) override {
        if (!is_input(e->type())) return false;
        auto* w = qobject_cast<QWidget*>(target);
        return !w || w->window() != only_;
    }

private:
    QWidget* only_;
};

}  // namespace

void drain_queue(ui::Window* only, ui::Window* escape_to) {
    ++pump_depth;
    coord_serve();
    if (ui::Application::instance() && ui::is_ui_thread()) {
        QWidget* target = only ? only->widget() : nullptr;
        if (target) {
            OnlyWindow filter(target);
            qApp->installEventFilter(&filter);
            {
                ui::MessagePump pump({ui::msg::lbutton_down, ui::msg::lbutton_up, ui::msg::lbutton_dblclk,
                                      ui::msg::rbutton_down, ui::msg::rbutton_up, ui::msg::mouse_move,
                                      ui::msg::mouse_wheel});
                if (escape_to) pump.give_key(ui::vk::escape, escape_to);
                pump.pump();
            }
            qApp->removeEventFilter(&filter);
        } else {
            ui::MessagePump pump({});
            if (escape_to) pump.give_key(ui::vk::escape, escape_to);
            pump.pump();
        }
    }
    --pump_depth;
}

bool in_operation() { return pump_depth > 0 || op_depth > 0; }

Operation::Operation() { ++op_depth; }

Operation::~Operation() {
    // Without an event loop to return to, the end of the outermost
    // operation is where a release that arrived meanwhile takes effect.
    if (--op_depth == 0 && pump_depth == 0 && !ui::Application::instance()) {
        coord_run_pending();
        coord_run_registered();
    }
}

}  // namespace tflogic_detail
