// The keyboard given back after a window was disabled.
//
// On the system a window disabled while a job runs (a print's or a run's
// owner under its progress window) and enabled again takes the keyboard
// back to the control that had it: the window kept that control when it
// lost the activation and gives it the focus when it is active again. Qt
// instead clears the focus of a control that a disabled window holds, and
// a window without a focus control gives the keyboard, when next active,
// to its first control in the order of Tab: the main program's extension
// box, whose 馬場状態 the next Down would change. So the layer keeps the
// control as the window is disabled and makes it the window's focus again
// as it is enabled (the window's own, without activating it: the progress
// window may still be the active one).
#include "focus_return.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui::detail {

namespace {

// The control kept for a disabled window: a child object of that window,
// so it goes with it.
class KeptFocus : public QObject {
public:
    KeptFocus(QWidget* window, QWidget* control) : QObject(window), control(control) {
        setObjectName(QStringLiteral("turfora_kept_focus"));
    }
    QPointer<QWidget> control;
};

KeptFocus* kept_of(QWidget* w) {
    return w->findChild<KeptFocus*>(QStringLiteral("turfora_kept_focus"), Qt::FindDirectChildrenOnly);
}

// A control that can have the keyboard in its window now.
bool takes_keyboard_now(const QWidget* c) { return c && c->isEnabled() && c->isVisibleTo(c->window()); }

}  // namespace

void keep_focus_of(QWidget* disabled) {
    if (!disabled || !disabled->isEnabled()) return;
    QWidget* control = disabled->window()->focusWidget();
    if (!control || (control != disabled && !disabled->isAncestorOf(control))) return;
    if (KeptFocus* k = kept_of(disabled)) k->control = control;
    else new KeptFocus(disabled, control);
}

void give_focus_back(QWidget* enabled) {
    if (!enabled) return;
    KeptFocus* k = kept_of(enabled);
    // Still disabled through a window around it: kept for that one's turn.
    if (!k || !enabled->isEnabled()) return;
    QPointer<QWidget> control = k->control;
    delete k;
    if (!control || !takes_keyboard_now(control)) return;
    // Another control that took the keyboard meanwhile keeps it.
    QWidget* now = control->window()->focusWidget();
    if (now && now != control && takes_keyboard_now(now)) return;
    control->setFocus(Qt::OtherFocusReason);
}

}  // namespace ui::detail
