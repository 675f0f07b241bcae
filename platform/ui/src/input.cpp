// Qt input in the system's terms.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "internal.h"

namespace ui::detail {

// Combines the held buttons with Shift and Control into one bit set: a left drag with Shift held
// gives lbutton and shift together. Other modifiers, such as Alt, are left out.
unsigned key_flags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    unsigned f = 0;
    if (buttons & Qt::LeftButton) f |= mk::lbutton;
    if (buttons & Qt::RightButton) f |= mk::rbutton;
    if (buttons & Qt::MiddleButton) f |= mk::mbutton;
    if (mods & Qt::ShiftModifier) f |= mk::shift;
    if (mods & Qt::ControlModifier) f |= mk::control;
    return f;
}

namespace {
// The X key symbol of Break (Ctrl with the Pause key on a PC keyboard),
// for which Qt has no key of its own: it arrives as key 0.
constexpr quint32 xk_break = 0xFF6B;

// Gives 0 for a key without a counterpart in the list.
unsigned vk_of_key(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>(key);  // same codes
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>(key);
    // Both ranges run without gaps, so the offset carries over: F5 is four past F1 in each.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::f1 + static_cast<unsigned>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return vk::back;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; here it is Tab again, and Shift has to be read
        // from the modifiers.
        case Qt::Key_Backtab: return vk::tab;
        case Qt::Key_Return:
        // The main Return key and the keypad's Enter are separate keys in Qt but share one code
        // here.
        case Qt::Key_Enter: return vk::return_;
        case Qt::Key_Shift: return vk::shift;
        case Qt::Key_Control: return vk::control;
        case Qt::Key_Alt: return vk::menu;
        case Qt::Key_Escape: return vk::escape;
        case Qt::Key_Space: return vk::space;
        case Qt::Key_PageUp: return vk::prior;
        case Qt::Key_PageDown: return vk::next;
        case Qt::Key_End: return vk::end;
        case Qt::Key_Home: return vk::home;
        case Qt::Key_Left: return vk::left;
        case Qt::Key_Up: return vk::up;
        case Qt::Key_Right: return vk::right;
        case Qt::Key_Down: return vk::down;
        case Qt::Key_Insert: return vk::insert;
        case Qt::Key_Delete: return vk::del;
        case Qt::Key_Pause: return vk::pause;
        default: return 0;
    }
}
}  // namespace

unsigned vk_of(const QKeyEvent* k) {
    // Ctrl+Break is the system's cancel key, however the keyboard map
    // delivers it: as Break (X), or as Pause with Ctrl held.
    if (k->key() == 0 && k->nativeVirtualKey() == xk_break) return vk::cancel;
    // Has to come before the general lookup, which ignores modifiers and would answer with the
    // plain pause code.
    if (k->key() == Qt::Key_Pause && (k->modifiers() & Qt::ControlModifier)) return vk::cancel;
    return vk_of_key(k->key());
}

// The event type decides the message, and the casts to QMouseEvent are valid because they happen
// only under mouse event types.
Message message_of(const QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: return msg::key_down;
        case QEvent::KeyRelease: return msg::key_up;
        case QEvent::MouseMove: return msg::mouse_move;
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so a double click arrives as down,
        // up, dblclk, up.
        case QEvent::MouseButtonDblClick: {
            auto b = static_cast<const QMouseEvent*>(e)->button();
            bool dbl = e->type() == QEvent::MouseButtonDblClick;
            if (b == Qt::LeftButton) return dbl ? msg::lbutton_dblclk : msg::lbutton_down;
            if (b == Qt::RightButton) return dbl ? msg::rbutton_dblclk : msg::rbutton_down;
            // Reached for a button that is neither left nor right; a double click here is reported
            // as a plain press.
            return msg::mbutton_down;
        }
        case QEvent::MouseButtonRelease: {
            auto b = static_cast<const QMouseEvent*>(e)->button();
            if (b == Qt::LeftButton) return msg::lbutton_up;
            if (b == Qt::RightButton) return msg::rbutton_up;
            return msg::mbutton_up;
        }
        case QEvent::Wheel: return msg::mouse_wheel;
        // Zero tells the caller that the event stands for no input message.
        default: return 0;
    }
}

}  // namespace ui::detail
