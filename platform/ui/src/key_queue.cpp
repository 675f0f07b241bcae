// Keys typed ahead, as the system's queue keeps them.
//
// On the system every key goes into one queue and is taken from it by
// whatever window has the keyboard when the program comes to it: keys typed
// while a job runs, before a dialog has opened or right after the key that
// closes it reach the window that is there to take them. Qt decides a key's
// window as the window system hands the key over, and drops the key when
// that window is blocked by a modal dialog, hidden or gone. So the layer
// keeps such keys itself: a key that comes while a job's pumps run, or that
// the window system has handed over for the window a modal dialog is about
// to block, or for the dialog that is closing, waits here; once the loop is
// back the keys reach the window that has the keyboard then, one a turn, in
// their order, each as the window system hands a key over.
//
// Two entries of Qt's private platform interface serve it, and nothing else
// of the layer uses that interface (Debian's qt6-base-private-dev, tied to
// the distribution's Qt):
// - QWindowSystemInterface::flushWindowSystemEvents hands over now the
//   events the window system has already given the program, so that the
//   keys among them are taken while their window still takes them (before
//   a dialog blocks it, before a closing dialog hides);
// - qt_handleKeyEvent, Qt's own entry for a key as the window system hands
//   it over (its test library drives keys through it; no header declares
//   it), gives a waiting key to its window with everything a typed key
//   gets: shortcuts, the window's focus object, mnemonics.
// On X the queue also speaks to the X server through the connection Qt's
// public native interface gives (libxcb): a closing dialog's owner takes
// the keyboard from the server itself, a round trip makes sure every key
// the server sent for the dialog has arrived before its window goes, and
// once a dialog being shown has the keyboard the server is made to send an
// event, so that the keys typed meanwhile go on at once.
#include "key_queue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "internal.h"
#include "ui/app.h"

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace ui::detail {

namespace {
KeyQueue* the_queue = nullptr;

// The X server's connection when the windows are X windows (the offscreen
// platform may answer for a display it keeps for other ends), else null.
xcb_connection_t* x_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
const QEvent::Type deliver_type = static_cast<QEvent::Type>(QEvent::registerEventType());

// The X server is made to send the window an event of its own: a property
// of the window appended nothing, which Qt passes over.
void x_event_for(WId window) {
    xcb_connection_t* c = x_connection();
    if (!c) return;
    static xcb_atom_t wake = XCB_ATOM_NONE;
    if (wake == XCB_ATOM_NONE) {
        static const char name[] = "_TURFORA_INPUT_WAKE";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (!r) return;
        wake = r->atom;
        std::free(r);
    }
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window), wake, XCB_ATOM_CARDINAL, 32, 0,
                        nullptr);
    xcb_flush(c);
}
}  // namespace

KeyQueue::KeyQueue() { the_queue = this; }

KeyQueue::~KeyQueue() {
    if (the_queue == this) the_queue = nullptr;
}

KeyQueue* KeyQueue::instance() { return the_queue; }

void KeyQueue::post_delivery() {
    if (delivery_posted_) return;
    delivery_posted_ = true;
    QCoreApplication::postEvent(this, new QEvent(deliver_type));
}

bool KeyQueue::event(QEvent* e) {
    if (e->type() == deliver_type) {
        delivery_posted_ = false;
        deliver();
        return true;
    }
    return QObject::event(e);
}

void KeyQueue::hold(const QKeyEvent* k) {
    held_.push_back({k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count()});
    if (!pump_running()) post_delivery();
}

// The window whose keyboard takes a waiting key: an open menu's, else the
// modal dialog's, else the active window's; none while no window is active,
// nor while a dialog being shown waits for the activation (which of its
// controls has the focus is not known before).
QWindow* KeyQueue::key_window() const {
    if (dialog_showing_ && dialog_showing_->isVisible() && !dialog_showing_->isActiveWindow()) return nullptr;
    QWidget* w = QApplication::activePopupWidget();
    if (!w) {
        QWidget* modal = QApplication::activeModalWidget();
        w = modal && modal->isVisible() ? modal : QApplication::activeWindow();
    }
    return w ? w->window()->windowHandle() : nullptr;
}

void KeyQueue::deliver() {
    if (pump_running() || held_.empty()) return;
    QWindow* to = key_window();
    if (!to) {
        // A release whose press closed its window (Esc on a dialog) has
        // nothing left to reach; presses wait for the next window that
        // takes the activation, which asks again.
        if (!(dialog_showing_ && dialog_showing_->isVisible()))
            while (!held_.empty() && held_.front().type == QEvent::KeyRelease) held_.pop_front();
        return;
    }
    const HeldKey k = held_.front();
    held_.pop_front();
    // The next one comes after what this one starts: inside a dialog it
    // opens, to that dialog.
    if (!held_.empty()) post_delivery();
    delivering_ = true;
    qt_handleKeyEvent(to, k.type, k.key, k.mods, k.text, k.repeat, static_cast<ushort>(k.count));
    delivering_ = false;
}

// A key that comes while others wait goes behind them (its shortcut check
// accepted, so that it comes as a key). The key being handed over passes:
// once it reaches its widget (or a shortcut takes it), what its handler
// does is the user's next turn.
bool KeyQueue::waits_in_line(QObject* receiver, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride && t != QEvent::Shortcut)
        return false;
    if (delivering_) {
        if (t == QEvent::Shortcut || (t != QEvent::ShortcutOverride && receiver->isWidgetType())) delivering_ = false;
        return false;
    }
    if (t == QEvent::Shortcut) return false;
    // A key the window system hands the dialog that has closed (but for its
    // window) was typed for it: it waits for the window that has the
    // keyboard now.
    const bool for_closed = closing_ && receiver == closing_ && !closing_->isVisible();
    if (held_.empty() && !for_closed) return false;
    if (t == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    hold(static_cast<QKeyEvent*>(e));
    return true;
}

void KeyQueue::window_activated() {
    // Keys waiting for a window with the keyboard: one has it now.
    if (!held_.empty() && !pump_running()) post_delivery();
}

void KeyQueue::pumps_ended() {
    if (!held_.empty()) post_delivery();
}

void KeyQueue::take_typed_ahead(QWidget* dialog) {
    if (!is_ui_thread()) return;
    dialog_showing_ = dialog;
    MessagePump typed_ahead({});
    // The window system's events alone: posted messages and timers keep
    // their turn after the dialog shows.
    inside_pump(typed_ahead, [] { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); });
}

// Keys typed ahead of a dialog, before the window system has given it the
// keyboard, are the dialog's: the window system sent them to the window
// that had the keyboard, which the dialog now blocks. Until the dialog has
// it (or a moment has passed: a window manager may refuse it) the input
// stays in the queue; what comes in between is painted and answered.
// Once it has, the keys typed meanwhile go on without waiting for
// another event.
void KeyQueue::await_keyboard(QDialog* d) {
    QWindow* w = d->windowHandle();
    if (!w || QGuiApplication::focusWindow() == w || !d->isVisible()) return;
    QEventLoop wait;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &wait, [&wait, w](QWindow* now) {
        if (now == w) wait.quit();
    });
    QObject::connect(w, &QWindow::visibleChanged, &wait, [&wait](bool shown) {
        if (!shown) wait.quit();
    });
    QObject::connect(d, &QObject::destroyed, &wait, &QEventLoop::quit);
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    QPointer<QDialog> alive(d);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // The input the wait set aside (the keys typed meanwhile) is taken up
    // again only when the event source has something new; on X that is the
    // server's next event, which may be the user's next key, so the keys
    // would wait for it. The server is given one to send now.
    if (alive && alive->windowHandle()) x_event_for(alive->winId());
}

void KeyQueue::close_dialog(QWidget* dialog) {
    if (!is_ui_thread() || !dialog->windowHandle()) {
        dialog->hide();
        return;
    }
    closing_ = dialog->windowHandle();
    const bool had_keyboard = QGuiApplication::focusWindow() == closing_;
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    closing_owner_ = had_keyboard ? owner : nullptr;
    QPointer<QWidget> alive(dialog);
    MessagePump closing({});
    // The keys already handed over for the dialog, while it shows.
    inside_pump(closing, [] { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); });
    if (!alive) return;
    xcb_connection_t* c = had_keyboard ? x_connection() : nullptr;
    if (c) {
        // The owner takes the keyboard first; the answer comes after every
        // event the server sent before, so the keys typed for the dialog
        // are all here. A window the server cannot focus now leaves the
        // keyboard where it is (the window manager hands it on).
        const xcb_void_cookie_t asked =
            closing_owner_ && owner->isVisible() && !owner->isMinimized()
                ? xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(owner->winId()),
                                              XCB_CURRENT_TIME)
                : xcb_no_operation_checked(c);
        std::free(xcb_request_check(c, asked));
    }
    dialog->hide();
    // Now that the owner takes keys again, those typed for the dialog and
    // after it wait in the queue.
    inside_pump(closing, [c] {
        if (c) QCoreApplication::processEvents();
        QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
    });
}

void KeyQueue::dialog_closed() {
    // Without the window system's own hand-over the owner is made the
    // active window now.
    if (closing_owner_ && !x_connection() && closing_owner_->isVisible() && !QApplication::activeWindow())
        closing_owner_->activateWindow();
    closing_ = nullptr;
    closing_owner_ = nullptr;
}

void KeyQueue::dialog_shown() {
    dialog_showing_ = nullptr;
    if (!held_.empty() && !pump_running()) post_delivery();
}

}  // namespace ui::detail
