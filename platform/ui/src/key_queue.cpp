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
// to block, or for the dialog that is closing, or that comes after a menu's
// item was chosen until its command has been carried out, waits here; once
// the loop is back the keys reach the window that has the keyboard then, one
// a turn, in their order, each as the window system hands a key over.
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
// public native interface gives (libxcb) and Qt's public filter of its
// events: a dialog being shown takes the keyboard from the server itself
// once on the screen, the wait ends once Qt has taken the server's FocusIn
// for it, and then the server is made to send an event, so that the keys
// typed meanwhile go on at once; a closing dialog's owner
// takes the keyboard in one go with the dialog's window leaving the screen,
// and the closing takes events until one the server is made to send after
// the dialog's keys; Qt's echo of an activation it asked for a window that
// has since been hidden is passed over; a key the server sent to a window
// of the program that is gone (a closed menu that had grabbed the keyboard)
// goes to the window with the keyboard.
#include "key_queue.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// An atom of the X server, interned once by the caller.
xcb_atom_t x_atom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (!r) return XCB_ATOM_NONE;
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
}

// The X server is made to send the window an event of its own: a property
// of the window appended nothing, which Qt passes over. Its cookie, whose
// sequence the event carries; a checked one says whether the server took
// the request.
xcb_void_cookie_t x_event_for(xcb_connection_t* c, xcb_window_t window, bool checked) {
    static const xcb_atom_t wake = x_atom(c, "_TURFORA_INPUT_WAKE");
    return (checked ? xcb_change_property_checked : xcb_change_property)(c, XCB_PROP_MODE_APPEND, window, wake,
                                                                        XCB_ATOM_CARDINAL, 32, 0, nullptr);
}

// An X event, once Qt has taken it: a filter of Qt's native events that
// notes the first one matching, and passes every event on.
class XEventSeen : public QAbstractNativeEventFilter {
public:
    explicit XEventSeen(std::function<bool(const xcb_generic_event_t&)> matches) : matches_(std::move(matches)) {
        qApp->installNativeEventFilter(this);
    }
    ~XEventSeen() override { qApp->removeNativeEventFilter(this); }
    XEventSeen(const XEventSeen&) = delete;
    XEventSeen& operator=(const XEventSeen&) = delete;
    bool seen() const { return seen_; }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!seen_ && type == "xcb_generic_event_t" && matches_(*static_cast<const xcb_generic_event_t*>(message)))
            seen_ = true;
        return false;
    }

private:
    std::function<bool(const xcb_generic_event_t&)> matches_;
    bool seen_ = false;
};

// The event x_event_for had the server send the window.
auto sent_event(xcb_window_t window, xcb_void_cookie_t sent) {
    const auto sequence = static_cast<std::uint16_t>(sent.sequence);
    return [window, sequence](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == window && p.sequence == sequence;
    };
}

// The server's FocusIn for a window: from then on Qt gives the keys the
// server sends to that window (Qt's own idea of the focus decides a key's
// window, not the window the server sent it to).
auto focus_in_of(xcb_window_t window) {
    return [window](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_FOCUS_IN) return false;
        const auto& f = reinterpret_cast<const xcb_focus_in_event_t&>(e);
        // Qt passes over the focus the pointer alone brings.
        return f.event == window && f.detail != XCB_NOTIFY_DETAIL_POINTER;
    };
}

// Qt takes the message by which it asks the window manager to activate one
// of its windows, which comes back to it from the root window, for that
// window's activation. One asked while a dialog showed (Qt asks for the
// modal dialog whenever its owner loses the keyboard) may come back after
// the dialog has closed: the hidden dialog would become the window with the
// keyboard, its focus moved on to its next control, and the keys typed
// then would go to it. Such a message is passed over.
class ActivationOfHidden : public QAbstractNativeEventFilter {
public:
    explicit ActivationOfHidden(xcb_connection_t* c) : active_window_(x_atom(c, "_NET_ACTIVE_WINDOW")) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || active_window_ == XCB_ATOM_NONE) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->type != active_window_) return false;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && static_cast<xcb_window_t>(w->winId()) == m->window) return !w->isVisible();
        return false;
    }

private:
    xcb_atom_t active_window_;
};

// A key the server sent to a window of the program that is gone: the menu
// that grabbed the keyboard, whose window Qt destroys as it closes, gets
// the keys typed before the server has heard of the closing (those after
// an item chosen by its key, typed ahead of the dialog the item opens). Qt
// drops a key for a window it no longer knows; it is addressed to the
// window with the keyboard instead, which Qt gives it to as to any key.
class KeysOfGoneWindows : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        const int t = e->response_type & 0x7F;
        if (t != XCB_KEY_PRESS && t != XCB_KEY_RELEASE) return false;
        // Presses and releases share their layout.
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        QWindow* to = nullptr;
        for (QWindow* w : QGuiApplication::allWindows()) {
            if (!w->handle()) continue;
            if (static_cast<xcb_window_t>(w->winId()) == k->event) return false;
            if (!to && w == QGuiApplication::focusWindow()) to = w;
        }
        if (!to) {
            QWidget* top = QApplication::activeModalWidget();
            if (!top || !top->isVisible()) top = QApplication::activeWindow();
            to = top ? top->windowHandle() : nullptr;
        }
        if (to && to->handle()) k->event = static_cast<xcb_window_t>(to->winId());
        return false;
    }
};

// A window of the program that a modal dialog blocks.
bool in_blocked_window(xcb_window_t w) {
    QWidget* at = w > 1 ? QWidget::find(static_cast<WId>(w)) : nullptr;  // not None nor PointerRoot
    return at && blocked_by_modal(at->window());
}

// Runs a function each time a window has come on the screen.
class WhenExposed : public QObject {
public:
    WhenExposed(QWindow* w, std::function<void()> run) : run_(std::move(run)) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed()) run_();
        return false;
    }

private:
    std::function<void()> run_;
};

// The window with the X server's keyboard focus.
xcb_window_t x_focus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!r) return XCB_WINDOW_NONE;
    const xcb_window_t w = r->focus;
    std::free(r);
    return w;
}
}  // namespace

KeyQueue::KeyQueue() {
    the_queue = this;
    if (xcb_connection_t* c = x_connection()) {
        activation_filter_ = std::make_unique<ActivationOfHidden>(c);
        qApp->installNativeEventFilter(activation_filter_.get());
        gone_filter_ = std::make_unique<KeysOfGoneWindows>();
        qApp->installNativeEventFilter(gone_filter_.get());
    }
}

KeyQueue::~KeyQueue() {
    if (activation_filter_) qApp->removeNativeEventFilter(activation_filter_.get());
    if (gone_filter_) qApp->removeNativeEventFilter(gone_filter_.get());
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

// A menu's command being carried out has the keys typed after the choice
// only once a modal dialog or a menu of its shows (which takes them);
// before, they would reach the window the menu belonged to.
bool KeyQueue::awaiting_command() const {
    if (chosen_ == 0) return false;
    QWidget* modal = QApplication::activeModalWidget();
    return !(modal && modal->isVisible()) && !QApplication::activePopupWidget();
}

void KeyQueue::deliver() {
    if (pump_running() || held_.empty() || awaiting_command()) return;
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
    if (held_.empty() && !for_closed && !awaiting_command()) return false;
    if (t == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    hold(static_cast<QKeyEvent*>(e));
    return true;
}

void KeyQueue::command_chosen() { ++chosen_; }

void KeyQueue::chosen_command_done() {
    if (chosen_ > 0) --chosen_;
    if (!held_.empty() && !pump_running()) post_delivery();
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
// that had the keyboard, which the dialog now blocks (and Qt drops the keys
// of a blocked window). Until the dialog has it the input stays in the
// queue; what comes in between is painted and answered. On X the wait has
// an end that depends on no time: while the server's keyboard is in a
// window the dialog blocks, the dialog takes it itself once its window is
// on the screen, as the system activates a modal dialog; with the keyboard
// elsewhere (another program's) no key comes for the dialog and nothing
// waits. Once it has, the keys typed meanwhile go on without waiting for
// another event.
void KeyQueue::await_keyboard(QDialog* d) {
    QWindow* w = d->windowHandle();
    if (!w || QGuiApplication::focusWindow() == w || !d->isVisible()) return;
    xcb_connection_t* c = x_connection();
    const auto window = static_cast<xcb_window_t>(d->winId());
    if (c) {
        const xcb_window_t focus = x_focus(c);
        if (focus != window && !in_blocked_window(focus)) return;
    }
    bool done = false;
    QObject ended;  // the connections below end with it
    // On X the wait ends with the server's FocusIn rather than Qt's focus
    // window: Qt makes the dialog its focus window already at the echo of
    // its own request to activate it, and the owner's FocusOut, taken after
    // it, leaves Qt with no focus window until the FocusIn; the keys set
    // aside, taken up before any later event, would then go to the owner,
    // whose keys Qt drops while the dialog blocks it.
    std::optional<XEventSeen> focus_in;
    if (c) focus_in.emplace(focus_in_of(window));
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &ended, [&done, w, c](QWindow* now) {
        if (now == w && !c) done = true;
    });
    QObject::connect(w, &QWindow::visibleChanged, &ended, [&done](bool shown) {
        if (!shown) done = true;
    });
    QObject::connect(d, &QObject::destroyed, &ended, [&done] { done = true; });
    auto on_screen = [&done, &focus_in, w, c, window] {
        if (!c) {
            done = true;
            return;
        }
        if (focus_in->seen()) return;
        // The server's focus is on the dialog: its FocusIn comes next.
        const xcb_window_t focus = x_focus(c);
        if (focus == window) return;
        if (!in_blocked_window(focus)) {
            done = true;
            return;
        }
        xcb_generic_error_t* failed =
            xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
        if (failed) done = true;
        std::free(failed);
    };
    WhenExposed exposed(w, on_screen);
    QPointer<QDialog> alive(d);
    if (w->isExposed()) on_screen();
    // Qt hands over what the window system has said (the focus among it)
    // only at a later turn of its loop, which with the input set aside may
    // come long after: it is handed over at each turn.
    for (;;) {
        QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::ExcludeUserInputEvents);
        if (done || (focus_in && focus_in->seen())) break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    // The input the wait set aside (the keys typed meanwhile) is taken up
    // again only when the event source has something new; on X that is the
    // server's next event, which may be the user's next key, so the keys
    // would wait for it. The server is given one to send now.
    if (c && alive && alive->windowHandle()) {
        x_event_for(c, window, false);
        xcb_flush(c);
    }
}

void KeyQueue::close_dialog(QWidget* dialog) {
    if (!is_ui_thread() || !dialog->windowHandle()) {
        dialog->hide();
        return;
    }
    closing_ = dialog->windowHandle();
    xcb_connection_t* c = x_connection();
    const auto window = static_cast<xcb_window_t>(dialog->winId());
    // The server's focus may be on the dialog before Qt has heard of it.
    const bool had_keyboard = QGuiApplication::focusWindow() == closing_ || (c && x_focus(c) == window);
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    closing_owner_ = had_keyboard ? owner : nullptr;
    QPointer<QWidget> alive(dialog);
    MessagePump closing({});
    // The keys already handed over for the dialog, while it shows.
    inside_pump(closing, [] { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); });
    if (!alive) return;
    std::optional<XEventSeen> marked;
    if (c) {
        // The owner takes the keyboard and the dialog's window goes from the
        // screen in one go, before Qt hides it: the keys typed before reach
        // the dialog's window, those after the owner's, none falls between
        // (an unmapped dialog that had the keyboard would leave it to no
        // window until the window manager hands it on). A window manager
        // still to carry out a request to activate the dialog, made while
        // it showed, finds it gone and cannot take the keyboard back to it.
        // A window the server cannot focus now leaves the keyboard where it
        // is (the window manager hands it on).
        if (closing_owner_ && owner->isVisible() && !owner->isMinimized())
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(owner->winId()), XCB_CURRENT_TIME);
        xcb_unmap_window(c, window);
        // Then an event of the dialog's own: every key the server sent for
        // the dialog comes before it.
        const xcb_void_cookie_t mark = x_event_for(c, window, true);
        marked.emplace(sent_event(window, mark));
        if (xcb_generic_error_t* failed = xcb_request_check(c, mark)) {
            marked.reset();
            std::free(failed);
        }
    }
    dialog->hide();
    // Now that the owner takes keys again, those typed for the dialog and
    // after it wait in the queue. The server's answer to the check above
    // says the event was sent, not that Qt has taken it: Qt reads the
    // server's events on a thread of its own and hands them over when that
    // thread has run, which on a loaded machine can be long after. So the
    // events are taken until it comes.
    inside_pump(closing, [&] {
        if (marked)
            while (!marked->seen() && !xcb_connection_has_error(c))
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
