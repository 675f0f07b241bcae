/*
 * Runs a frame window: its menu bar, docked bars, client, active view and the route of commands.
 * Accelerator keys and menu choices become commands, which on_command offers through on_cmd_msg to
 * the active view, the splitter panes, the frame itself and, where route_to_app allows it, the
 * application; the first taker ends the search. The same view, pane and frame state answers
 * whether a command is enabled before a key is used or a menu opens. Changes to the menu, bars,
 * client or size end in recalc_layout, which shares out the frame's area.
 */
#include "ui/frame_window.h"
#include "ui/command_log.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

#include "frame_parts.h"
#include "internal.h"
#include "ui/app.h"
#include "ui/splitter.h"
#include "ui/view.h"

namespace ui {

using namespace detail;

// Climbs from the focused widget to the nearest view and makes it its frame's active view. The
// focus argument is false because the keyboard is already where the user put it; setting it again
// would move it to the view's main control.
void detail::follow_focus(QWidget* now) {
    for (Window* w = Window::from_widget(now); w; w = w->parent()) {
        if (auto* v = dynamic_cast<ViewBase*>(w)) {
            if (FrameWnd* f = v->parent_frame(); f && f->active_view() != v && !switching_child(f))
                f->set_active_view(v, false);
            return;
        }
    }
}

namespace {
void track_focus() {
    // One connection serves all frames. Without the flag each new frame would add another, and
    // every focus change would be handled once per frame.
    static bool connected = false;
    if (connected) return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { follow_focus(now); });
}
}  // namespace

Qt::WindowFlags detail::frame_flags(Qt::WindowFlags kind, std::uint32_t style) {
    // CustomizeWindowHint turns off Qt's default decorations, so a minimize or maximize button
    // appears only when the style asks for it.
    Qt::WindowFlags f = kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint;
    if (style & ws::minimize_box) f |= Qt::WindowMinimizeButtonHint;
    if (style & ws::maximize_box) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

QIcon detail::icon_of(const Bitmap* image) { return image ? QIcon(QPixmap::fromImage(image->image())) : QIcon(); }

namespace {
// A frame's menu bar. Qt's bar takes the keyboard focus while its menus are
// used and hands it back to the widget it found focused at the start, which
// is the bar itself when a menu is used again before the focus went back
// (Alt+F, Esc, Alt+F): the focus then stays on the bar. This one keeps the
// control that had the focus before the bar took it and gives it back once
// no menu is open, as Esc from a menu does on the system.
class MenuBar : public QMenuBar {
public:
    explicit MenuBar(QWidget* parent) : QMenuBar(parent) {
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // Menus and the bar itself are left out, so kept_ stays on the last real control of
            // this window. As a QPointer it becomes null if that control is deleted.
            if (now && now != this && now->window() == window() && !qobject_cast<QMenu*>(now)) kept_ = now;
        });
    }
    QWidget* give_back() {
        // Does nothing while an entry is active or a popup is open, since the user is still in the
        // menu. A kept control that is gone, hidden, disabled or now in another window is replaced
        // by the frame's keyboard target; without one the bar just drops the focus.
        if (!hasFocus() || activeAction() || QApplication::activePopupWidget()) return nullptr;
        QWidget* to = kept_;
        if (!to || !to->isVisible() || !to->isEnabled() || to->window() != window()) {
            to = nullptr;
            if (auto* f = dynamic_cast<FrameWnd*>(Window::from_widget(window())))
                if (Window* t = f->keyboard_target()) to = t->widget();
        }
        if (to) to->setFocus(Qt::MenuBarFocusReason);
        else clearFocus();
        return QApplication::focusWidget();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The base class goes first: it may close the menu on this key, and give_back has to see
        // the state after that.
        QMenuBar::keyPressEvent(e);
        give_back();
    }

private:
    QPointer<QWidget> kept_;
};
}  // namespace

QWidget* detail::menu_bar_gives_back(QMenuBar* bar) {
    auto* own = dynamic_cast<MenuBar*>(bar);
    return own ? own->give_back() : nullptr;
}

FrameWnd::FrameWnd() { track_focus(); }
FrameWnd::~FrameWnd() { destroy_in_destructor(typeid(FrameWnd)); }

QWidget* FrameWnd::make_widget(QWidget* parent) {
    QWidget* w = Window::make_widget(parent);
    if (!(style() & ws::child)) {
        w->setWindowFlags(frame_flags(Qt::Window, style()));
    }
    return w;
}

bool FrameWnd::on_create() {
    if (!(style() & ws::child)) {
        // Made before on_create_client, so the menu bar exists when the client is created and is
        // counted in the layout below. A child frame gets no bar, and rebuild_menu_bar then
        // returns early.
        menu_bar_ = new MenuBar(widget());
        menu_bar_->setNativeMenuBar(false);
        rebuild_menu_bar();
    }
    if (!on_create_client()) return false;
    recalc_layout();
    return true;
}

bool FrameWnd::on_create_client() { return true; }

void FrameWnd::set_menu(std::shared_ptr<Menu> menu) {
    expect_ui_thread();
    menu_ = std::move(menu);
    if (menu_) {
        // The menu is shared and can outlive the frame, so the callback holds the handle and looks
        // the frame up at each change instead of keeping a pointer.
        Handle self = handle();
        menu_->set_changed([self] {
            if (auto* f = dynamic_cast<FrameWnd*>(Window::from_handle(self))) f->rebuild_menu_bar();
        });
    }
    rebuild_menu_bar();
}

void FrameWnd::set_accelerators(const AcceleratorTable* table) {
    expect_ui_thread();
    // The table is copied, so the caller's need not live on. The pointer from accelerator_chain
    // leads into this copy and must not be kept across another call here.
    if (table) accel_ = *table;
    else accel_.reset();
}

void FrameWnd::rebuild_menu_bar() {
    expect_ui_thread();
    if (!menu_bar_) return;
    std::shared_ptr<Menu> m = shown_menu();
    Handle self = handle();
    // on_init_menu_popup can run code that destroys the frame, so the handle is looked up again
    // before update_menu uses it.
    auto before = [self](Menu& popup) {
        if (auto* f = dynamic_cast<FrameWnd*>(Window::from_handle(self))) {
            f->on_init_menu_popup(popup);
            if (Window::from_handle(self)) f->update_menu(popup);
        }
    };
    auto chosen = [self](int id) { detail::post_chosen_command(self, id); };
    struct Entry {
        QString text;
        const Menu::Item* item;
    };
    std::vector<Entry> want;
    if (m)
        for (int i = 0; i < m->count(); ++i)
            if (!(m->at(i).flags & mf::separator)) want.push_back({qs(m->at(i).text), &m->at(i)});
    // Every entry taken off or put on lays the whole bar out again: the
    // entries that keep their title and kind at the start and the end stay
    // (bound to the new menu), and only those between change.
    const QList<QAction*> have = menu_bar_->actions();
    const std::size_t nh = static_cast<std::size_t>(have.size()), nw = want.size();
    auto same = [](QAction* a, const Entry& e) {
        return a->text() == e.text && (a->menu() != nullptr) == (e.item->popup != nullptr);
    };
    // With File, Edit, View, Help shown and File, Edit, Tools, Help wanted, head is 2 and tail is
    // 1: View is removed and Tools is inserted before Help. The tail stops short of the head, so
    // no entry is counted in both.
    std::size_t head = 0, tail = 0;
    while (head < nh && head < nw && same(have[head], want[head])) ++head;
    while (tail < nh - head && tail < nw - head && same(have[nh - 1 - tail], want[nw - 1 - tail])) ++tail;
    QAction* at = tail ? have[nh - tail] : nullptr;
    // A rebuild can start from a signal of one of these very menus, through the menu's changed
    // callback, so they are deleted later and not on the spot.
    for (std::size_t i = head; i < nh - tail; ++i) {
        QAction* a = have[i];
        menu_bar_->removeAction(a);
        // The popups and items are the bar's: they go with their entries.
        if (QMenu* sub = a->menu(); sub && sub->parent() == menu_bar_) sub->deleteLater();
        else if (a->parent() == menu_bar_) a->deleteLater();
    }
    for (std::size_t i = 0; i < nw; ++i) {
        const Menu::Item& it = *want[i].item;
        // Kept entries at the end are counted from the back, as the two lists may differ in
        // length: with nh 5, nw 4 and tail 1, i = 3 takes have[4]. Entries between get null and
        // are created.
        QAction* a = i < head ? have[i] : i >= nw - tail ? have[nh - (nw - i)] : nullptr;
        if (it.popup) {
            QMenu* sub = a ? a->menu() : nullptr;
            if (sub) {
                // A reused popup is still connected to the menu it showed before. Without this it
                // would be filled from the old one as well. Naming sub as the receiver leaves
                // connections to other objects alone.
                QObject::disconnect(sub, &QMenu::aboutToShow, sub, nullptr);
            } else {
                sub = new QMenu(want[i].text, menu_bar_);
                menu_bar_->insertAction(at, sub->menuAction());
            }
            // The lambda holds the shared pointer, so the popup's items live as long as the
            // connection that fills from them.
            std::shared_ptr<Menu> keep = it.popup;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, keep, before, chosen] {
                before(*keep);
                fill_qmenu(sub, *keep, before, chosen);
            });
            // Filled now too, so that its items exist before it first opens.
            fill_qmenu(sub, *keep, before, chosen);
        } else {
            if (a) {
                QObject::disconnect(a, &QAction::triggered, a, nullptr);
            } else {
                a = new QAction(want[i].text, menu_bar_);
                menu_bar_->insertAction(at, a);
            }
            int id = it.id;
            QObject::connect(a, &QAction::triggered, a, [chosen, id] { chosen(id); });
        }
    }
    // Set before the layout, because recalc_layout leaves no room for a hidden bar.
    menu_bar_->setVisible(m && m->count() > 0);
    recalc_layout();
}

void FrameWnd::set_title(std::string_view t) {
    expect_ui_thread();
    title_ = std::string(t);
    update_title();
}

void FrameWnd::update_title() { set_text(title_); }

void FrameWnd::set_client(Window* w) {
    expect_ui_thread();
    client_ = w;
    recalc_layout();
}

void FrameWnd::add_bar(Window* bar, Side side) {
    expect_ui_thread();
    bars_.emplace_back(bar, side);
    recalc_layout();
}

void FrameWnd::remove_bar(Window* bar) {
    expect_ui_thread();
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [&](auto& b) { return b.first == bar; }), bars_.end());
    recalc_layout();
}

void FrameWnd::show_bar(Window* bar, bool show) {
    expect_ui_thread();
    if (!bar || !bar->widget()) return;
    bar->widget()->setVisible(show);
    recalc_layout();
}

void FrameWnd::recalc_layout() {
    if (!widget()) return;
    Rect r{0, 0, widget()->width(), widget()->height()};
    // Whether the bar is meant to show, not whether it shows now: before the
    // frame is shown nothing is visible, and the bars would be laid over it.
    if (menu_bar_ && !menu_bar_->isHidden()) {
        int h = menu_bar_->sizeHint().height();
        menu_bar_->setGeometry(0, 0, r.width(), h);
        r.top += h;
    }
    // Bars take their strips in the order they were added, each from what the earlier ones left.
    // In an 800 by 600 frame with a menu bar 24 high, a top bar of 30 gets 24 to 54 over the full
    // width, a left bar of 200 then starts at 54, and the client gets {200, 54, 800, 600}.
    for (auto& [bar, side] : bars_) {
        if (!bar->widget() || bar->widget()->isHidden()) continue;
        QSize hint = bar->widget()->sizeHint();
        Rect now = bar->window_rect();
        // Height follows the size hint first, but width follows the present width first, so a side
        // bar keeps the width it was given.
        int h = hint.height() > 0 ? hint.height() : now.height();
        int w = now.width() > 0 ? now.width() : hint.width();
        Rect at;
        switch (side) {
            case Side::top: at = {r.left, r.top, r.right, r.top + h}; r.top += h; break;
            case Side::bottom: at = {r.left, r.bottom - h, r.right, r.bottom}; r.bottom -= h; break;
            case Side::left: at = {r.left, r.top, r.left + w, r.bottom}; r.left += w; break;
            case Side::right: at = {r.right - w, r.top, r.right, r.bottom}; r.right -= w; break;
        }
        bar->move(at);
    }
    // When the bars need more than the frame has, the client shrinks to nothing instead of getting
    // a negative size.
    if (client_ && client_->widget()) client_->move({r.left, r.top, std::max(r.right, r.left), std::max(r.bottom, r.top)});
}

void FrameWnd::on_size(int, int, int) { recalc_layout(); }

ViewBase* FrameWnd::active_view() const {
    // Only while the view's window lives.
    return active_view_ptr_ && Window::from_handle(active_view_) ? active_view_ptr_ : nullptr;
}

void FrameWnd::set_active_view(ViewBase* v, bool focus) {
    expect_ui_thread();
    ViewBase* old = active_view();
    // Pointer and handle change together and before the callbacks, so active_view() already gives
    // the new view inside on_activate_view. The handle is what shows later whether the pointer may
    // still be used.
    active_view_ptr_ = v;
    active_view_ = v ? v->view_window().handle() : 0;
    if (old != v) {
        if (old) old->on_activate_view(false, v, old);
        if (v) v->on_activate_view(true, v, old);
    }
    // The keyboard goes to the view's main control: a form itself answers
    // no key and shows no focus.
    if (v && focus) {
        Window* to = v->main_control();
        (to ? to : &v->view_window())->set_focus();
    }
}

Window* FrameWnd::keyboard_target() {
    ViewBase* v = active_view();
    return v ? v->main_control() : nullptr;
}

// Looks for the nearest splitter between the active view and this frame. Without one it returns
// false and the command goes on along the route. A probe gets true but moves nothing.
bool FrameWnd::pane_command(int id, int code, CmdUI* ui) {
    if (id != cmd::next_pane && id != cmd::prev_pane) return false;
    Splitter* split = nullptr;
    if (ViewBase* v = active_view())
        for (Window* w = v->view_window().parent(); w && !split && w != this; w = w->parent())
            split = dynamic_cast<Splitter*>(w);
    if (!split) return false;
    if (code == cn::update && ui) ui->enable(true);
    if (code == cn::command) split->activate_next(id == cmd::prev_pane);
    return true;
}

bool FrameWnd::on_cmd_msg(int id, int code, CmdUI* ui) {
    if (ViewBase* v = active_view(); v && v->on_cmd_msg(id, code, ui)) return true;
    if (pane_command(id, code, ui)) return true;
    if (own_cmd_msg(id, code, ui)) return true;
    if (route_to_app())
        if (Application* app = Application::instance(); app && app->on_cmd_msg(id, code, ui)) return true;
    return false;
}

namespace {
std::function<void(FrameWnd&, int)> command_listener;
}

void set_command_listener(std::function<void(FrameWnd& frame, int id)> listener) {
    command_listener = std::move(listener);
}

bool FrameWnd::on_command(int id, int code, Handle control) {
    // Notifications of controls other than bars' buttons stay with their parent.
    if (control && code != 0 && code != 1) return Window::on_command(id, code, control);
    // The probe asks whether anyone would take the command without running it, so the listener
    // hears only of commands with a taker, and before they act.
    if (command_listener && on_cmd_msg(id, cn::probe, nullptr)) command_listener(*this, id);
    if (on_cmd_msg(id, cn::command, nullptr)) return true;
    return Window::on_command(id, code, control);
}

void FrameWnd::run_command(int id) { dispatch(msg::command, make_wparam(id, 0), 0); }

// Only looks the key up: unlike pre_translate_message, it gives the command even when it is
// disabled now.
int FrameWnd::accelerator_command(unsigned vk, unsigned modifiers) const {
    for (const AcceleratorTable* t : accelerator_chain())
        if (int c = t ? t->translate(vk, modifiers) : 0) return c;
    return 0;
}

std::vector<const AcceleratorTable*> FrameWnd::accelerator_chain() const {
    if (accel_) return {&*accel_};
    return {};
}

// popup returns at once, so the returned menu is still open and deletes itself on closing. A
// choice is posted to the frame's handle, which may be gone by then.
QMenu* FrameWnd::show_system_menu(Point screen) {
    if (!widget()) return nullptr;
    auto* menu = new QMenu(widget());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Handle self = handle();
    fill_qmenu(menu, system_menu_, nullptr, [self](int id) {
        if (Window* f = Window::from_handle(self)) f->post(msg::sys_command, static_cast<WParam>(id), 0);
    });
    menu->popup(QPoint(screen.x, screen.y));
    return menu;
}

bool FrameWnd::pre_translate_message(const Msg& m) {
    if (m.message != msg::key_down) return false;
    unsigned mods = current_key_modifiers();
    if (m.wparam == vk::space && mods == fvirt::alt && system_menu_.count() > 0 && !(style() & ws::child)) {
        show_system_menu(client_to_screen({0, 0}));
        return true;
    }
    for (const AcceleratorTable* t : accelerator_chain()) {
        if (!t) continue;
        int c = t->translate(static_cast<unsigned>(m.wparam), mods);
        if (!c) continue;
        // A command that nobody takes now, or that is disabled, is not
        // sent, and its key goes on to the window it was meant for: the
        // race-day window's Esc is nothing to another child's list.
        CmdUI ui(c);
        route_update(*this, ui);
        // No answer counts as disabled here, whereas update_menu leaves an item as it was when
        // nobody answers. The next table in the chain may still use the key.
        if (!ui.enabled().value_or(false)) continue;
        dispatch(msg::command, make_wparam(c, 1), 0);
        return true;
    }
    return false;
}

void FrameWnd::on_init_menu_popup(Menu&) {}

void FrameWnd::update_menu(Menu& popup) {
    for (int i = 0; i < popup.count(); ++i) {
        int id = popup.item_id(i);
        if (id <= 0) continue;
        CmdUI ui(id);
        route_update(*this, ui);
        // Looked up only after the route has run, since a handler may have changed the popup and
        // an item pointer taken earlier could be stale.
        Menu::Item* it = popup.find(id);
        if (!it) continue;
        // Quietly: a change here is shown as the popup is filled next.
        if (ui.enabled()) it->flags = *ui.enabled() ? (it->flags & ~(mf::grayed | mf::disabled)) : (it->flags | mf::grayed);
        if (ui.check()) it->flags = *ui.check() ? (it->flags | mf::checked) : (it->flags & ~mf::checked);
        if (ui.text()) it->text = *ui.text();
    }
}

void FrameWnd::on_idle_update() {}

std::string FrameWnd::message_string(int id) const {
    std::string s = res::load_string(id);
    // Only the part before the first line break is the message: "Open a file\nOpen" gives "Open a
    // file".
    auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

void FrameWnd::set_icon(const Bitmap* image) {
    if (widget()) widget()->setWindowIcon(icon_of(image));
}

void FrameWnd::set_min_track_size(Size s) {
    expect_ui_thread();
    min_track_ = s;
    update_size_limits();
}

void FrameWnd::on_get_min_max_info(MinMaxInfo& info) {
    // A width or height of 0 or less leaves that limit as it came in, so one can be set without
    // the other.
    if (min_track_.cx > 0) info.min_track_size.x = min_track_.cx;
    if (min_track_.cy > 0) info.min_track_size.y = min_track_.cy;
}

LResult FrameWnd::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::idle_update_cmd_ui) {
        on_idle_update();
        return 0;
    }
    if (m == msg::show_window && w) {
        // Shown: the bars' heights are now those of the window's style.
        LResult r = Window::window_proc(m, w, l);
        recalc_layout();
        return r;
    }
    if (m == msg::sys_command) {
        // The low four bits are not part of the command and are masked off: 0xF063 is treated as
        // 0xF060. Close goes through msg::close, so its handler can still decide, and commands not
        // listed end here without reaching Window.
        switch (static_cast<int>(w & 0xFFF0)) {
            case sc::close: dispatch(msg::close, 0, 0); return 0;
            case sc::maximize: show(sw::show_maximized); return 0;
            case sc::minimize: show(sw::minimize); return 0;
            case sc::restore: show(sw::restore); return 0;
            default: return 0;
        }
    }
    return Window::window_proc(m, w, l);
}

}  // namespace ui
