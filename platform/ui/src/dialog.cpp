#include "ui/dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "key_queue.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/ddx.h"

namespace ui {

using namespace detail;

ControlTemplate control(int id, ControlKind kind, std::string_view text, std::uint32_t style, int x, int y, int cx,
                        int cy) {
    return ControlTemplate{id, kind, std::string(text), style, Rect{x, y, x + cx, y + cy}, 0};
}

namespace {
std::vector<const DialogTemplate*>& template_list() {
    static auto* v = new std::vector<const DialogTemplate*>;
    return *v;
}
}  // namespace

void register_template(const DialogTemplate& t) { template_list().push_back(&t); }
std::vector<const DialogTemplate*> registered_templates() { return template_list(); }

std::vector<std::string> template_faults(const DialogTemplate& t) {
    std::vector<std::string> out;
    auto name = [&](const ControlTemplate& c) {
        return "dialog " + std::to_string(t.id) + " control " + std::to_string(c.id);
    };
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const auto& c = t.controls[i];
        // Texts and frames that nothing addresses share the unused ids.
        bool shared = c.id == -1 || c.id == 0 || c.id == 0xFFFF;
        if (!shared)
            for (std::size_t j = 0; j < i; ++j)
                if (t.controls[j].id == c.id) {
                    out.push_back(name(c) + ": id used twice");
                    break;
                }
        if (c.rect.width() <= 0 || c.rect.height() <= 0) out.push_back(name(c) + ": no size");
        // A combo box's height includes its drop-down list, which may hang
        // below the dialog.
        int bottom = c.kind == ControlKind::combo_box ? c.rect.top + 1 : c.rect.bottom;
        if (c.rect.left < 0 || c.rect.top < 0 || c.rect.right > t.cx || bottom > t.cy)
            out.push_back(name(c) + ": outside the dialog");
    }
    return out;
}

DialogUnits dialog_units(const Font& font) {
    ScreenDC dc;
    dc.select_font(&font);
    Size s = dc.text_extent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(s.cx / 26 + 1) / 2, dc.text_metrics().height};
}

namespace {
// a * b / c rounded half away from zero, as the system's MulDiv.
int mul_div(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c));
}
}  // namespace

Rect map_dialog_rect(const Rect& r, DialogUnits u) {
    return {mul_div(r.left, u.base_x, 4), mul_div(r.top, u.base_y, 8), mul_div(r.right, u.base_x, 4),
            mul_div(r.bottom, u.base_y, 8)};
}

// The Qt dialog behind a top-level dialog: its keys and close box become
// the system's commands.
class DialogWidget : public QDialog {
public:
    DialogWidget(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    void detach() { owner_ = nullptr; }
    void reject() override {
        if (owner_) owner_->dispatch(msg::command, make_wparam(id::cancel, bn::clicked), 0);
    }
    void accept() override {
        if (owner_) owner_->dispatch(msg::command, make_wparam(id::ok, bn::clicked), 0);
    }

protected:
    // The close box (the window manager's close, another program's) is the
    // dialog's close, which it may refuse or take its own way; only a
    // dialog that does not say otherwise turns it into its cancel.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (owner_) owner_->dispatch(msg::close, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Enter from a control that is no push button (a focused push
        // button takes it itself): the dialog's own default button.
        bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && owner_) {
            for (auto* b : findChildren<QPushButton*>())
                if (b->window() == this && b->property("turfora_default").toBool() && b->isVisible()) {
                    if (b->isEnabled()) b->click();
                    return;
                }
            accept();  // no default button: OK, as on the system
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    Dialog* owner_;
};

namespace {

// A group of radio buttons is one Tab stop, as the system's dialog manager
// keeps it: Tab and Shift+Tab enter the group on its checked button (on
// the button the template made its stop while none is checked), and the
// arrows move within it. Qt would stop on every button until one had the
// keyboard, and enter the group on its first: a Space there changed a
// saved choice. The stop follows the check, however it changes (a click,
// the arrows, the program's set_check); Qt itself gives it to a button
// that takes the keyboard.
class RadioStop : public QObject {
public:
    RadioStop(QWidget* dialog, const std::vector<QAbstractButton*>& buttons, QAbstractButton* stop, bool owner_checked)
        : QObject(dialog), stop_(stop) {
        for (QAbstractButton* b : buttons) {
            buttons_.emplace_back(b);
            QObject::connect(b, &QAbstractButton::toggled, this, [this] { settle(); });
            // Buttons their owner checks are in no group of Qt's, whose
            // arrows they would not follow.
            if (owner_checked) b->installEventFilter(this);
        }
        settle();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
        int step = 0;
        switch (k->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left: step = -1; break;
            case Qt::Key_Down:
            case Qt::Key_Right: step = 1; break;
            default: return false;
        }
        // The next or previous button of the group that can take the
        // keyboard, round the group; the owner hears it clicked, as the
        // system tells it, and checks it.
        const int n = static_cast<int>(buttons_.size());
        int at = 0;
        while (at < n && buttons_[static_cast<std::size_t>(at)].data() != o) ++at;
        for (int i = 1; at < n && i < n; ++i) {
            QAbstractButton* b = buttons_[static_cast<std::size_t>(((at + step * i) % n + n) % n)];
            if (!b || !b->isEnabled() || !b->isVisibleTo(b->window())) continue;
            b->setFocus(Qt::OtherFocusReason);
            if (!b->isChecked()) b->click();
            break;
        }
        return true;
    }

private:
    void settle() {
        QAbstractButton* on = nullptr;
        for (const QPointer<QAbstractButton>& b : buttons_)
            if (b && b->isChecked()) {
                on = b;
                break;
            }
        if (!on) on = stop_;
        for (const QPointer<QAbstractButton>& b : buttons_) {
            if (!b) continue;
            const Qt::FocusPolicy p = b->focusPolicy();
            b->setFocusPolicy(b == on ? Qt::FocusPolicy(p | Qt::TabFocus) : Qt::FocusPolicy(p & ~Qt::TabFocus));
        }
    }

    std::vector<QPointer<QAbstractButton>> buttons_;
    QPointer<QAbstractButton> stop_;
};

// Each group of radio buttons of a dialog's controls (from a control with
// ws::group to the next) that Tab reaches gets its one stop.
void keep_radio_stops(QWidget* dialog, const std::vector<std::unique_ptr<Control>>& controls) {
    std::vector<QAbstractButton*> group;
    QAbstractButton* stop = nullptr;
    bool tab = false, owner_checked = false;
    auto close = [&] {
        if (!group.empty() && tab) new RadioStop(dialog, group, stop ? stop : group.front(), owner_checked);
        group.clear();
        stop = nullptr;
        tab = owner_checked = false;
    };
    for (const auto& c : controls) {
        if (c->style() & ws::group) close();
        auto* button = dynamic_cast<Button*>(c.get());
        auto* b = button && button->is_radio() ? qobject_cast<QAbstractButton*>(c->widget()) : nullptr;
        if (!b) continue;
        group.push_back(b);
        tab |= (b->focusPolicy() & Qt::TabFocus) != 0;
        if (!stop && (c->style() & ws::tab_stop)) stop = b;
        owner_checked |= !button->is_auto();
    }
    close();
}

}  // namespace

Dialog::Dialog(DialogTemplate tpl) : tpl_(std::move(tpl)) {
    font_ = Font::point(tpl_.font_face, tpl_.font_points * 10);
    units_ = dialog_units(*font_);
    set_background(sys_color(syscolor::btn_face));
}

Dialog::~Dialog() { destroy_in_destructor(typeid(Dialog)); }

bool Dialog::on_erase_background(DC& dc) {
    CtlColor c;
    c.background = background();
    if (dispatch(msg::ctl_color_dlg, reinterpret_cast<WParam>(&c), static_cast<LParam>(handle())) != 0) {
        dc.fill_rect(client_rect(), c.background);
        return true;
    }
    return Window::on_erase_background(dc);
}

void Dialog::set_control_class(int id, ControlFactory make) {
    for (auto& [at, f] : factories_)
        if (at == id) {
            f = std::move(make);
            return;
        }
    factories_.emplace_back(id, std::move(make));
}

QWidget* Dialog::make_widget(QWidget* parent) {
    if (style() & ws::child) return Window::make_widget(parent);
    auto* w = new DialogWidget(this, parent ? parent->window() : nullptr);
    w->setModal(false);
    // The window style's minimise box (the bit a control's ws::group uses).
    constexpr std::uint32_t minimize_box = 0x00020000;
    if (style() & minimize_box) w->setWindowFlags(w->windowFlags() | Qt::WindowMinimizeButtonHint);
    // A popup without caption or sizing border is drawn without a frame.
    if ((style() & ws::popup) && !(style() & (ws::caption | ws::thick_frame)))
        w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint);
    // A tool window: the window type Tool, the other flags kept.
    if (ex_style() & ws::ex_tool_window) w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    if (ex_style() & ws::ex_no_activate) w->setWindowFlags(no_activate_flags);
    return w;
}

void Dialog::show_system_menu(Point screen) {
    if (!widget() || (style() & ws::child)) return;
    auto* menu = new QMenu(widget());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Handle self = handle();
    fill_qmenu(menu, system_menu_, nullptr, [self](int id) {
        if (Window* d = Window::from_handle(self)) d->post(msg::sys_command, static_cast<WParam>(id), 0);
    });
    menu->popup(QPoint(screen.x, screen.y));
}

bool Dialog::pre_translate_message(const Msg& m) {
    if (m.message == msg::key_down && m.wparam == vk::space && current_key_modifiers() == fvirt::alt &&
        system_menu_.count() > 0 && !(style() & ws::child)) {
        show_system_menu(client_to_screen({0, 0}));
        return true;
    }
    return Window::pre_translate_message(m);
}

void Dialog::build_controls() {
    // A dialog made again (a page shown again) starts from its template: the
    // controls of its earlier window are gone with that window.
    controls_.clear();
    // The exclusive group of the automatic radio buttons since the last
    // control that starts a group (made with its first such button).
    QButtonGroup* group = nullptr;
    for (const auto& t : tpl_.controls) {
        Rect px = map_dialog_rect(t.rect, units_);
        std::unique_ptr<Control> c;
        for (auto& [at, make] : factories_)
            if (at == t.id && make) c = make(this, t, px);
        if (!c) switch (t.kind) {
            case ControlKind::push_button:
            case ControlKind::check_box:
            case ControlKind::radio_button:
            case ControlKind::group_box: c = std::make_unique<Button>(this, t, px); break;
            case ControlKind::static_text: c = std::make_unique<Static>(this, t, px); break;
            case ControlKind::edit: c = std::make_unique<Edit>(this, t, px); break;
            case ControlKind::combo_box: c = std::make_unique<ComboBox>(this, t, px); break;
            case ControlKind::list_box: c = std::make_unique<ListBox>(this, t, px); break;
            case ControlKind::list_view: c = std::make_unique<ListView>(this, t, px); break;
            case ControlKind::tab: c = std::make_unique<TabControl>(this, t, px); break;
            case ControlKind::date_time: c = std::make_unique<DateTimePicker>(this, t, px); break;
            case ControlKind::progress: c = std::make_unique<ProgressBar>(this, t, px); break;
            case ControlKind::track_bar: c = std::make_unique<TrackBar>(this, t, px); break;
            case ControlKind::spin: {
                c = std::make_unique<SpinButton>(this, t, px);
                break;
            }
        }
        // A spin's buddy is the control before it.
        if (auto* spin = dynamic_cast<SpinButton*>(c.get());
            spin && (t.style & uds::auto_buddy) && !controls_.empty())
            spin->set_buddy(controls_.back().get());
        // A group runs from a control with ws::group (whatever its kind) to
        // the next one, as on the system: the automatic radio buttons in it
        // are exclusive, however many other controls stand between them.
        if (t.style & ws::group) group = nullptr;
        auto* button = dynamic_cast<Button*>(c.get());
        if (button && button->is_radio()) {
            auto* b = qobject_cast<QAbstractButton*>(c->widget());
            if (b) b->setAutoExclusive(false);
            // Non-auto radio buttons stay out of it: their owner checks them.
            if (b && button->is_auto()) {
                if (!group) {
                    group = new QButtonGroup(widget());
                    group->setExclusive(true);
                }
                group->addButton(b);
            }
        }
        controls_.push_back(std::move(c));
    }
    keep_radio_stops(widget(), controls_);
    // A static's mnemonic names the control after it.
    for (std::size_t i = 0; i + 1 < controls_.size(); ++i) {
        const Control& c = *controls_[i];
        auto* label = qobject_cast<QLabel*>(c.widget());
        if (c.kind() != ControlKind::static_text || !label || (c.style() & ss::no_prefix) ||
            (c.style() & 0x1F) == ss::icon || !label->text().contains(QLatin1Char('&')))
            continue;
        for (std::size_t j = i + 1; j < controls_.size(); ++j) {
            ControlKind k = controls_[j]->kind();
            if (k == ControlKind::static_text || k == ControlKind::group_box) continue;
            label->setBuddy(controls_[j]->widget());
            break;
        }
    }
}

LResult Dialog::window_proc(Message m, WParam w, LParam l) {
    switch (m) {
        case msg::create: {
            LResult r = Window::window_proc(m, w, l);
            if (r != -1) build_controls();
            return r;
        }
        case msg::init_dialog: return on_init_dialog() ? 1 : 0;
        case msg::destroy:
            if (auto* d = dynamic_cast<DialogWidget*>(widget())) d->detach();
            return Window::window_proc(m, w, l);
        case msg::command:
            if (hi_word(w) == bn::clicked && lo_word(w) == id::ok) {
                on_ok();
                return 0;
            }
            if (hi_word(w) == bn::clicked && lo_word(w) == id::cancel) {
                on_cancel();
                return 0;
            }
            return Window::window_proc(m, w, l);
        case msg::notify: return on_notify(*reinterpret_cast<const NotifyHeader*>(l));
        case msg::close:
            on_close();
            return 0;
        default: return Window::window_proc(m, w, l);
    }
}

bool Dialog::on_init_dialog() {
    update_data(false);
    return true;
}
void Dialog::on_ok() {
    if (!update_data(true)) return;
    end_dialog(id::ok);
}
void Dialog::do_data_exchange(DataExchange&) {}

bool Dialog::update_data(bool save) {
    expect_ui_thread();
    DataExchange dx(*this, save);
    do_data_exchange(dx);
    return !dx.failed();
}
void Dialog::on_cancel() { end_dialog(id::cancel); }
// As on the system, a dialog's close is its cancel unless it says otherwise.
void Dialog::on_close() { on_cancel(); }
LResult Dialog::on_notify(const NotifyHeader&) { return 0; }

namespace {
Rect placement(const DialogTemplate& t, DialogUnits u, Window* parent) {
    Rect size = map_dialog_rect({0, 0, t.cx, t.cy}, u);
    const Rect screen{0, 0, system_metric(sm::cx_screen), system_metric(sm::cy_screen)};
    if (t.style & ds::center_mouse) {
        // On the pointer, kept on the screen (its top left first when it is
        // larger than the screen).
        Point p = cursor_pos();
        int x = std::max(std::min(p.x - size.width() / 2, screen.right - size.width()), screen.left);
        int y = std::max(std::min(p.y - size.height() / 2, screen.bottom - size.height()), screen.top);
        return {x, y, x + size.width(), y + size.height()};
    }
    // Centred over the parent, or on the screen.
    Rect over = screen;
    if (parent && parent->is_created()) over = parent->window_rect();
    int x = over.left + (over.width() - size.width()) / 2, y = over.top + (over.height() - size.height()) / 2;
    return {x, y, x + size.width(), y + size.height()};
}
}  // namespace

int Dialog::do_modal(Window* parent) {
    expect_ui_thread();
    std::uint32_t style = tpl_.style & ~(ws::visible | ws::child);
    if (!create(parent, style, placement(tpl_, units_, parent), tpl_.caption, tpl_.id, tpl_.ex_style)) return -1;
    widget()->setFont(font_->qfont());
    modal_ = true;
    result_ = id::cancel;
    Handle self = handle();
    dispatch(msg::init_dialog, 0, 0);
    if (from_handle(self) == this && widget()) {
        auto* d = qobject_cast<QDialog*>(widget());
        if (d && modal_) {
            // Modal to its owner chain only, as on the system: a modeless
            // window of the desktop (voting, web pages) stays usable beside
            // it; or, when asked, to every window of the program.
            d->setWindowModality(program_modal_ ? Qt::ApplicationModal : Qt::WindowModal);
            QPointer<QDialog> alive(d);
            KeyQueue* keys = KeyQueue::instance();
            if (keys) keys->take_typed_ahead(d);
            if (alive && modal_) {
                d->show();
                if (keys) keys->await_keyboard(d);
            }
            if (keys) keys->dialog_shown();
            // Ended meanwhile (a timer's doing): its loop would show it again.
            if (alive && modal_ && d->isVisible()) d->exec();
            if (keys) keys->dialog_closed();
        }
    }
    modal_ = false;
    int r = result_;
    destroy();
    return r;
}

bool Dialog::create_modeless(Window* parent) {
    expect_ui_thread();
    Rect r = (tpl_.style & ws::child) ? map_dialog_rect({0, 0, tpl_.cx, tpl_.cy}, units_) : placement(tpl_, units_, parent);
    if (!create(parent, tpl_.style & ~ws::visible, r, tpl_.caption, tpl_.id, tpl_.ex_style)) return false;
    widget()->setFont(font_->qfont());
    dispatch(msg::init_dialog, 0, 0);
    if (widget() && (tpl_.style & ws::visible)) widget()->show();
    return widget() != nullptr;
}

void Dialog::set_icon(const Bitmap* image) {
    if (widget()) widget()->setWindowIcon(image ? QIcon(QPixmap::fromImage(image->image())) : QIcon());
}

void Dialog::end_dialog(int result) {
    result_ = result;
    if (!widget()) return;
    if (auto* d = qobject_cast<QDialog*>(widget()); d && modal_) {
        modal_ = false;
        d->setResult(result);
        // Hidden, which ends its loop, rather than closed, which would
        // destroy its window at once: the window stays until the dialog is
        // destroyed, so the keys the window system still has for it reach
        // the program (and wait for the window with the keyboard).
        if (KeyQueue* keys = KeyQueue::instance()) keys->close_dialog(d);
        else d->hide();
    } else {
        widget()->hide();
    }
}

Edit* Dialog::edit(int id) const { return dynamic_cast<Edit*>(child(id)); }
Button* Dialog::button(int id) const { return dynamic_cast<Button*>(child(id)); }
ComboBox* Dialog::combo(int id) const { return dynamic_cast<ComboBox*>(child(id)); }
ListBox* Dialog::list_box(int id) const { return dynamic_cast<ListBox*>(child(id)); }
ListView* Dialog::list_view(int id) const { return dynamic_cast<ListView*>(child(id)); }
TabControl* Dialog::tab(int id) const { return dynamic_cast<TabControl*>(child(id)); }
DateTimePicker* Dialog::date_time(int id) const { return dynamic_cast<DateTimePicker*>(child(id)); }
ProgressBar* Dialog::progress(int id) const { return dynamic_cast<ProgressBar*>(child(id)); }
SpinButton* Dialog::spin(int id) const { return dynamic_cast<SpinButton*>(child(id)); }
TrackBar* Dialog::track_bar(int id) const { return dynamic_cast<TrackBar*>(child(id)); }

void Dialog::check_radio_button(int first, int last, int id) {
    expect_ui_thread();
    for (int i = first; i <= last; ++i)
        if (Button* b = button(i)) b->set_check(i == id ? 1 : 0);
}

int Dialog::checked_radio_button(int first, int last) const {
    for (int i = first; i <= last; ++i)
        if (Button* b = button(i); b && b->is_radio() && b->check()) return i;
    return 0;
}

std::vector<Button*> Dialog::radio_group(int first) const {
    std::vector<Button*> out;
    auto it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c->id() == first; });
    for (auto at = it; at != controls_.end(); ++at) {
        if (at != it && ((*at)->style() & ws::group)) break;
        if (auto* b = dynamic_cast<Button*>(at->get()); b && b->is_radio()) out.push_back(b);
    }
    return out;
}

void Dialog::set_item_text(int id, std::string_view text) {
    if (Window* w = child(id)) w->set_text(text);
}
std::string Dialog::item_text(int id) const {
    Window* w = child(id);
    return w ? w->text() : std::string();
}
void Dialog::set_item_int(int id, int value) { set_item_text(id, std::to_string(value)); }
int Dialog::item_int(int id, bool* ok) const {
    std::string t = item_text(id);
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    bool good = !t.empty() && end && *end == '\0';
    if (ok) *ok = good;
    return good ? static_cast<int>(v) : 0;
}

}  // namespace ui
