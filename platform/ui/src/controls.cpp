/*
 * Makes the Qt widget for a control's kind, gives it the setup the kinds share, and carries the
 * control's events to its parent window. An event is first offered to the control itself through
 * reflect_command or reflect_notify. Only if that declines it, and the control still exists, is it
 * dispatched to the parent, whose answer notify returns.
 */
#include "ui/controls.h"

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {

QWidget* make_qwidget(ControlKind kind, const ControlTemplate& t, QWidget* parent) {
    std::uint32_t low = t.style & 0xFFFF;
    switch (kind) {
        case ControlKind::push_button:
        case ControlKind::check_box:
        case ControlKind::radio_button:
        case ControlKind::group_box: return button_widget(kind, low, parent);
        case ControlKind::static_text: return static_widget(low, parent);
        case ControlKind::edit: return edit_widget(low, parent);
        case ControlKind::combo_box: return combo_box_widget(low, parent);
        case ControlKind::list_box: return list_box_widget(low, parent);
        case ControlKind::list_view: return list_view_widget(parent);
        case ControlKind::tab: return tab_widget(parent);
        case ControlKind::date_time: return date_time_widget(parent);
        case ControlKind::progress: return progress_widget(parent);
        case ControlKind::spin: return spin_widget(low, parent);
        case ControlKind::track_bar: return track_bar_widget(low, parent);
    }
    return new QWidget(parent);
}

}  // namespace

Control::Control(ControlKind kind, Window* parent, const ControlTemplate& t, const Rect& px) : kind_(kind) {
    QWidget* w = make_qwidget(kind, t, parent->widget());
    attach(w, t.style | ws::child, t.id);
    // The font is set before the combo box height is taken, since sizeHint depends on it: top 20
    // with a hint of 24 gives bottom 44, whatever the template says.
    if (const Font* f = parent->font()) w->setFont(f->qfont());
    else if (auto* d = dynamic_cast<Dialog*>(parent)) w->setFont(d->dialog_font().qfont());
    Rect r = px;
    // A combo box's template height includes its drop-down list.
    if (kind == ControlKind::combo_box) r.bottom = r.top + w->sizeHint().height();
    w->setGeometry(qr(r));
    if (!t.text.empty()) set_text(t.text);
    w->setVisible((t.style & ws::visible) != 0);
    // Without tab_stop the widget keeps the focus policy it was made with.
    if (t.style & ws::tab_stop) w->setFocusPolicy(Qt::StrongFocus);
}

void Control::notify_command(int code) {
    // Taken first because the reflected handler may destroy this control; if the handle no longer
    // leads here, no member is touched again.
    Handle self = handle();
    if (reflect_command(code) || from_handle(self) != this) return;
    if (Window* p = parent()) p->dispatch(msg::command, make_wparam(id(), code), static_cast<LParam>(handle()));
}

LResult Control::notify(NotifyHeader& hdr) {
    hdr.from = handle();
    hdr.id = id();
    LResult result = 0;
    Handle self = handle();
    // A claimed event returns the result its handler set, and the parent does not hear of it.
    if (reflect_notify(hdr, result) || from_handle(self) != this) return result;
    Window* p = parent();
    return p ? p->dispatch(msg::notify, static_cast<WParam>(id()), reinterpret_cast<LParam>(&hdr)) : 0;
}

bool Control::reflect_command(int) { return false; }
bool Control::reflect_notify(NotifyHeader&, LResult&) { return false; }

}  // namespace ui
