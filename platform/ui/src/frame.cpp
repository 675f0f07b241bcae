#include "ui/frame.h"
#include "ui/command_log.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>

#include <algorithm>

#include "internal.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"

namespace ui {

using namespace detail;

// ---------------------------------------------------------------------------
// Command targets.

CmdTarget::~CmdTarget() = default;

void CmdTarget::map_command(int id, std::function<void()> fn) {
    entries_.push_back({id, id, [fn = std::move(fn)](int) { fn(); }, nullptr});
}
void CmdTarget::map_command_range(int first, int last, std::function<void(int)> fn) {
    entries_.push_back({first, last, std::move(fn), nullptr});
}
void CmdTarget::map_update(int id, std::function<void(CmdUI&)> fn) { entries_.push_back({id, id, nullptr, std::move(fn)}); }
void CmdTarget::map_update_range(int first, int last, std::function<void(CmdUI&)> fn) {
    entries_.push_back({first, last, nullptr, std::move(fn)});
}

bool CmdTarget::own_cmd_msg(int id, int code, CmdUI* ui) {
    // The last mapped handler wins, as a derived class's map comes after its base's.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (id < it->first || id > it->last) continue;
        if (code == cn::update && it->update && ui) {
            it->update(*ui);
            return true;
        }
        if (code == cn::probe && it->run) return true;
        if (code == cn::command && it->run) {
            auto run = it->run;  // the handler may change the map
            run(id);
            return true;
        }
    }
    return false;
}

bool CmdTarget::on_cmd_msg(int id, int code, CmdUI* ui) { return own_cmd_msg(id, code, ui); }

void route_update(CmdTarget& route, CmdUI& ui) {
    route.on_cmd_msg(ui.id(), cn::update, &ui);
    // Not decided by an update handler: enabled exactly when some handler
    // would take the command.
    if (!ui.enabled()) ui.enable(route.on_cmd_msg(ui.id(), cn::probe, nullptr));
}

// ---------------------------------------------------------------------------
// Documents and views.

Document::~Document() {
    for (ViewBase* v : views_) v->set_document(nullptr);
}

void Document::add_view(ViewBase* v) {
    if (v && std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}
void Document::remove_view(ViewBase* v) { views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end()); }

void Document::update_all_views(ViewBase* sender, LParam hint, void* object) {
    expect_ui_thread();
    auto copy = views_;
    for (ViewBase* v : copy)
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) v->on_update(sender, hint, object);
}

ViewBase::~ViewBase() {
    if (document_) document_->remove_view(this);
}

void ViewBase::set_document(Document* d) {
    if (document_ == d) return;
    Document* old = document_;
    document_ = nullptr;
    if (old) old->remove_view(this);
    document_ = d;
    if (d) d->add_view(this);
}

FrameWnd* ViewBase::parent_frame() {
    for (Window* w = view_window().parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<FrameWnd*>(w)) return f;
    return nullptr;
}

void ViewBase::on_update(ViewBase*, LParam, void*) { view_window().invalidate(); }
void ViewBase::on_initial_update() { on_update(nullptr, 0, nullptr); }
void ViewBase::on_activate_view(bool, ViewBase*, ViewBase*) {}
void ViewBase::on_draw(DC&) {}
bool ViewBase::on_prepare_printing(PrintInfo&) { return true; }
void ViewBase::on_begin_printing(DC&, PrintInfo&) {}
void ViewBase::on_prepare_dc(DC&, PrintInfo* info) {
    // Without a page count the view prints one page.
    if (info && info->max_page == 0xFFFF && info->current_page > 1) info->continue_printing = false;
}
void ViewBase::on_print(DC& dc, PrintInfo&) { on_draw(dc); }
void ViewBase::on_end_printing(DC&, PrintInfo&) {}

namespace {
bool takes_focus(const QWidget* w, const QWidget* root) {
    return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && (w == root || w->isVisibleTo(root));
}
// The widget itself when it takes the focus, else its first descendant in
// the order of Tab that does (outside skip).
QWidget* first_focusable(QWidget* root, const QWidget* skip = nullptr) {
    if (takes_focus(root, root)) return root;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (!root->isAncestorOf(w) || (skip && (w == skip || skip->isAncestorOf(w)))) continue;
        if (takes_focus(w, root)) return w;
    }
    return nullptr;
}
// The window of a widget or of the nearest widget above it that has one.
Window* window_above(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (Window* win = Window::from_widget(w)) return win;
    return nullptr;
}
}  // namespace

Window* ViewBase::main_control() {
    QWidget* root = view_window().widget();
    if (!root) return nullptr;
    // A tab control's page on show: the window over its display area.
    for (QObject* o : root->children()) {
        auto* tabs = o->isWidgetType() ? dynamic_cast<TabControl*>(Window::from_widget(static_cast<QWidget*>(o))) : nullptr;
        if (!tabs || !tabs->widget()->isVisibleTo(root)) continue;
        const QRect area = qr(tabs->display_rect());
        for (QObject* c : root->children()) {
            auto* page = qobject_cast<QWidget*>(c);
            if (!page || page == tabs->widget() || page->isWindow() || !page->isVisibleTo(root) ||
                !page->geometry().intersects(area) || !Window::from_widget(page))
                continue;
            if (QWidget* f = first_focusable(page)) return window_above(f);
        }
        break;
    }
    // Its first control that takes the focus; the view itself only when
    // none does (a drawn view takes it by a click, not by Tab).
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && takes_focus(w, root)) return window_above(w);
    return root->isEnabled() && root->focusPolicy() != Qt::NoFocus ? &view_window() : nullptr;
}

bool ViewBase::on_cmd_msg(int id, int code, CmdUI* ui) {
    if (own_cmd_msg(id, code, ui)) return true;
    return document_ && document_->on_cmd_msg(id, code, ui);
}

View::~View() { destroy(); }

bool View::create_view(Window* parent, int id, const Rect& r) {
    if (!create(parent, ws::child | ws::visible, r, "", id)) return false;
    // A drawn pane takes the keyboard by a click or F6, never by Tab: Tab
    // goes round the controls of the window's forms.
    widget()->setFocusPolicy(Qt::ClickFocus);
    return true;
}

void View::on_paint() {
    PaintDC dc(*this);
    on_prepare_dc(dc, nullptr);
    on_draw(dc);
}

namespace {
// Whether the frame is a child whose multiple-document frame is switching
// children: the focus moves meanwhile are Qt's.
bool switching_child(FrameWnd* f) {
    auto* c = dynamic_cast<MdiChild*>(f);
    return c && c->mdi_frame() && c->mdi_frame()->switching();
}

}  // namespace

void View::on_set_focus(Window*) {
    FrameWnd* f = parent_frame();
    // Not for a focus Qt passes on while it switches children.
    if (f && f->active_view() != this && !switching_child(f)) f->set_active_view(this, false);
}

ScrollView::~ScrollView() { destroy(); }

void ScrollView::set_scroll_sizes(Size total, Size page, Size line) {
    expect_ui_thread();
    total_ = total;
    page_ = page;
    line_ = line;
    update_bars();
}

void ScrollView::update_bars() {
    // A bar shown or hidden changes the client, which brings on_size (and so
    // this) again from the middle of these steps, where the other bar would
    // be judged by the client before the change: both holding states (no
    // bar and both bars) could then take turns for ever. The bars are
    // settled here instead, each against the client as it is at that step.
    if (settling_bars_) return;
    settling_bars_ = true;
    for (int round = 0; round < 4; ++round) {
        const Rect before = client_rect();
        set_scroll_range(sb::horz, 0, total_.cx > before.width() ? total_.cx - 1 : 0);
        const Rect c = client_rect();
        set_scroll_range(sb::vert, 0, total_.cy > c.height() ? total_.cy - 1 : 0);
        const Rect now = client_rect();
        if (now.width() == before.width() && now.height() == before.height()) break;
    }
    const Rect c = client_rect();
    set_scroll_page(sb::horz, static_cast<unsigned>(std::max(c.width(), 1)));
    set_scroll_page(sb::vert, static_cast<unsigned>(std::max(c.height(), 1)));
    set_scroll_pos(sb::horz, scroll_pos(sb::horz));
    set_scroll_pos(sb::vert, scroll_pos(sb::vert));
    settling_bars_ = false;
}

Point ScrollView::scroll_position() const { return {scroll_pos(sb::horz), scroll_pos(sb::vert)}; }

void ScrollView::scroll_to_position(Point p) {
    expect_ui_thread();
    set_scroll_pos(sb::horz, p.x);
    set_scroll_pos(sb::vert, p.y);
    invalidate();
}

void ScrollView::on_paint() {
    PaintDC dc(*this);
    Point at = scroll_position();
    dc.set_viewport_org({-at.x, -at.y});
    on_prepare_dc(dc, nullptr);
    on_draw(dc);
}

void ScrollView::on_size(int, int, int) { update_bars(); }

void ScrollView::scroll_by(int bar, int code, int pos) {
    Rect c = client_rect();
    int page = bar == sb::vert ? (page_.cy > 0 ? page_.cy : c.height()) : (page_.cx > 0 ? page_.cx : c.width());
    int line = bar == sb::vert ? (line_.cy > 0 ? line_.cy : std::max(page / 10, 1))
                               : (line_.cx > 0 ? line_.cx : std::max(page / 10, 1));
    int now = scroll_pos(bar), next = now;
    switch (code) {
        case sb::line_up: next -= line; break;
        case sb::line_down: next += line; break;
        case sb::page_up: next -= page; break;
        case sb::page_down: next += page; break;
        case sb::top: next = 0; break;
        case sb::bottom: next = bar == sb::vert ? total_.cy : total_.cx; break;
        case sb::thumb_track:
        case sb::thumb_position: next = pos; break;
        default: return;
    }
    set_scroll_pos(bar, next);
    int moved = scroll_pos(bar) - now;
    if (moved) scroll(bar == sb::horz ? -moved : 0, bar == sb::vert ? -moved : 0);
}

void ScrollView::on_vscroll(int code, int pos, Window*) { scroll_by(sb::vert, code, pos); }
void ScrollView::on_hscroll(int code, int pos, Window*) { scroll_by(sb::horz, code, pos); }

bool ScrollView::on_mouse_wheel(unsigned, int delta, Point) {
    int lines = -delta / 40;
    for (int i = 0; i < std::abs(lines); ++i) scroll_by(sb::vert, lines > 0 ? sb::line_down : sb::line_up, 0);
    return true;
}

FormView::FormView(DialogTemplate tpl) : Dialog(std::move(tpl)) {}
FormView::~FormView() { destroy_in_destructor(typeid(FormView)); }

bool FormView::create_view(Window* parent, int id, const Rect& r) {
    expect_ui_thread();
    DialogTemplate& t = const_cast<DialogTemplate&>(dialog_template());
    t.style = ws::child | ws::visible;
    t.id = id;
    if (!create_modeless(parent)) return false;
    move(r);
    return true;
}

bool FormView::pre_translate_message(const Msg& m) {
    const auto key = static_cast<unsigned>(m.wparam);
    if (m.message == msg::key_down && (key == vk::tab || key == vk::next || key == vk::prior)) {
        const unsigned mods = current_key_modifiers();
        // A frame above that binds the tab keys itself (the download
        // program's 次のﾀﾌﾞ on Ctrl+Tab) keeps them, the Page keys too.
        bool bound = false;
        for (Window* w = view_window().parent(); w && !bound; w = w->parent())
            if (auto* f = dynamic_cast<FrameWnd*>(w))
                bound = f->accelerator_command(key, mods) != 0 || f->accelerator_command(vk::tab, fvirt::control) != 0;
        // Ctrl+Tab and Ctrl+Page Down turn to the next tab, Ctrl+Shift+Tab
        // and Ctrl+Page Up to the one before.
        const bool turn = key == vk::tab ? mods == fvirt::control || mods == (fvirt::control | fvirt::shift)
                                         : mods == fvirt::control;
        if (!bound && turn) {
            for (const auto& t : dialog_template().controls) {
                auto* tabs = t.kind == ControlKind::tab ? dynamic_cast<TabControl*>(item(t.id)) : nullptr;
                if (!tabs || !tabs->visible() || tabs->count() < 2) continue;
                const int n = tabs->count();
                const int step = (key == vk::tab ? mods & fvirt::shift : key == vk::prior) ? n - 1 : 1;
                // As a click on the tab: the selection notice goes out, and
                // the keyboard goes to the new page's control.
                turning_ = true;
                static_cast<QTabBar*>(tabs->widget())->setCurrentIndex((std::max(tabs->cur_sel(), 0) + step) % n);
                turning_ = false;
                Window* to = main_control();
                (to ? to : static_cast<Window*>(tabs))->set_focus();
                return true;
            }
        }
    }
    return Dialog::pre_translate_message(m);
}

LResult FormView::window_proc(Message m, WParam w, LParam l) {
    if (m != msg::notify || turning_) return Dialog::window_proc(m, w, l);
    const auto& h = *reinterpret_cast<const NotifyHeader*>(l);
    auto* tabs = h.code == tcn::sel_change ? dynamic_cast<TabControl*>(from_handle(h.from)) : nullptr;
    // Keys on the tabs themselves (arrows) leave the focus there; a click
    // that focused them does not.
    const bool on_tabs = tabs && tabs->widget() && tabs->widget()->hasFocus() &&
                         QGuiApplication::mouseButtons() == Qt::NoButton;
    const Handle self = handle();
    LResult r = Dialog::window_proc(m, w, l);
    if (!tabs || on_tabs || from_handle(self) != this) return r;
    // Only in the child that is active: another's turn takes nothing.
    FrameWnd* f = parent_frame();
    auto* child = dynamic_cast<MdiChild*>(f);
    if (child && (!child->mdi_frame() || child->mdi_frame()->active_child() != child)) return r;
    if (!widget() || !widget()->window()->isVisible()) return r;
    if (Window* to = main_control()) to->set_focus();
    return r;
}

// ---------------------------------------------------------------------------
// Frames.

namespace {
// The view that holds the focus widget becomes its frame's active one.
void follow_focus(QWidget* now) {
    for (Window* w = Window::from_widget(now); w; w = w->parent()) {
        if (auto* v = dynamic_cast<ViewBase*>(w)) {
            if (FrameWnd* f = v->parent_frame(); f && f->active_view() != v && !switching_child(f))
                f->set_active_view(v, false);
            return;
        }
    }
}

void track_focus() {
    static bool connected = false;
    if (connected) return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { follow_focus(now); });
}

// A captioned frame's flags: title, system menu, close button and the boxes
// its style asks for.
Qt::WindowFlags frame_flags(Qt::WindowFlags kind, std::uint32_t style) {
    Qt::WindowFlags f = kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint;
    if (style & ws::minimize_box) f |= Qt::WindowMinimizeButtonHint;
    if (style & ws::maximize_box) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

QIcon icon_of(const Bitmap* image) { return image ? QIcon(QPixmap::fromImage(image->image())) : QIcon(); }

}  // namespace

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
            if (now && now != this && now->window() == window() && !qobject_cast<QMenu*>(now)) kept_ = now;
        });
    }
    QWidget* give_back() {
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
        Handle self = handle();
        menu_->set_changed([self] {
            if (auto* f = dynamic_cast<FrameWnd*>(Window::from_handle(self))) f->rebuild_menu_bar();
        });
    }
    rebuild_menu_bar();
}

void FrameWnd::set_accelerators(const AcceleratorTable* table) {
    expect_ui_thread();
    if (table) accel_ = *table;
    else accel_.reset();
}

void FrameWnd::rebuild_menu_bar() {
    expect_ui_thread();
    if (!menu_bar_) return;
    std::shared_ptr<Menu> m = shown_menu();
    Handle self = handle();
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
    std::size_t head = 0, tail = 0;
    while (head < nh && head < nw && same(have[head], want[head])) ++head;
    while (tail < nh - head && tail < nw - head && same(have[nh - 1 - tail], want[nw - 1 - tail])) ++tail;
    QAction* at = tail ? have[nh - tail] : nullptr;
    for (std::size_t i = head; i < nh - tail; ++i) {
        QAction* a = have[i];
        menu_bar_->removeAction(a);
        // The popups and items are the bar's: they go with their entries.
        if (QMenu* sub = a->menu(); sub && sub->parent() == menu_bar_) sub->deleteLater();
        else if (a->parent() == menu_bar_) a->deleteLater();
    }
    for (std::size_t i = 0; i < nw; ++i) {
        const Menu::Item& it = *want[i].item;
        QAction* a = i < head ? have[i] : i >= nw - tail ? have[nh - (nw - i)] : nullptr;
        if (it.popup) {
            QMenu* sub = a ? a->menu() : nullptr;
            if (sub) {
                QObject::disconnect(sub, &QMenu::aboutToShow, sub, nullptr);
            } else {
                sub = new QMenu(want[i].text, menu_bar_);
                menu_bar_->insertAction(at, sub->menuAction());
            }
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
    for (auto& [bar, side] : bars_) {
        if (!bar->widget() || bar->widget()->isHidden()) continue;
        QSize hint = bar->widget()->sizeHint();
        Rect now = bar->window_rect();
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
    if (command_listener && on_cmd_msg(id, cn::probe, nullptr)) command_listener(*this, id);
    if (on_cmd_msg(id, cn::command, nullptr)) return true;
    return Window::on_command(id, code, control);
}

void FrameWnd::run_command(int id) { dispatch(msg::command, make_wparam(id, 0), 0); }

int FrameWnd::accelerator_command(unsigned vk, unsigned modifiers) const {
    for (const AcceleratorTable* t : accelerator_chain())
        if (int c = t ? t->translate(vk, modifiers) : 0) return c;
    return 0;
}

std::vector<const AcceleratorTable*> FrameWnd::accelerator_chain() const {
    if (accel_) return {&*accel_};
    return {};
}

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

// ---------------------------------------------------------------------------
// Multiple-document frames.

MdiClient::~MdiClient() { destroy(); }

QWidget* MdiClient::make_widget(QWidget* parent) {
    auto* a = new QMdiArea(parent);
    a->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    return a;
}

QMdiArea* MdiClient::area() const { return static_cast<QMdiArea*>(widget()); }

MdiFrame::MdiFrame() = default;
MdiFrame::~MdiFrame() { destroy_in_destructor(typeid(MdiFrame)); }

bool MdiFrame::on_create_client() {
    if (!mdi_client_.create(this, ws::child | ws::visible | ws::clip_children, {0, 0, 10, 10}, "", 0xE900)) return false;
    set_client(&mdi_client_);
    Handle self = handle();
    QObject::connect(mdi_client_.area(), &QMdiArea::subWindowActivated, mdi_client_.area(), [self](QMdiSubWindow* sub) {
        auto* f = dynamic_cast<MdiFrame*>(Window::from_handle(self));
        if (!f) return;
        MdiChild* now = nullptr;
        if (sub && sub->widget()) now = dynamic_cast<MdiChild*>(Window::from_widget(sub->widget()));
        f->child_activated(now);
    });
    return true;
}

MdiChild* MdiFrame::active_child(bool* maximized) const {
    auto* c = dynamic_cast<MdiChild*>(Window::from_handle(active_));
    if (maximized) *maximized = c && c->maximized();
    return c;
}

MdiFrame::Switch::Switch(MdiFrame& f) : frame_(f.handle()), outer_(f.switching_) { f.switching_ = true; }

MdiFrame::Switch::~Switch() {
    auto* f = dynamic_cast<MdiFrame*>(Window::from_handle(frame_));
    if (!f) return;
    f->switching_ = outer_;
    if (outer_ || end_ == End::none) return;
    if (end_ == End::back) {
        f->settle_keyboard();
    } else if (MdiChild* c = f->active_child()) {
        // Where the click put it is the child's control now, and its view
        // the active one.
        QWidget* now = QApplication::focusWidget();
        if (QWidget* base = c->widget(); base && now && base->isAncestorOf(now)) {
            c->keep_focus(now);
            follow_focus(now);
        } else {
            c->take_keyboard(MdiChild::Take::back);
        }
    }
}

void MdiFrame::settle_keyboard() {
    if (destroying() || !is_created()) return;
    MdiChild* c = active_child();
    QMdiSubWindow* s = c ? c->sub_window() : nullptr;
    // Only for the child Qt's area holds active too: within an activation
    // the area may have gone on to another.
    if (!s || mdi_client_.area()->activeSubWindow() != s || c->destroying()) return;
    c->take_keyboard(MdiChild::Take::back);
}

void MdiFrame::child_activated(MdiChild* now) {
    MdiChild* old = active_child();
    if (old == now) return;
    Switch in_switch(*this);
    // Activated by a click (on a control, or the child's frame): the click
    // says where the keyboard goes. Otherwise (a child closed, the
    // toolkit's Ctrl+Tab) it goes back to the control the child had.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) in_switch.clicked();
    // The maximised mode of a closed maximised child goes on with the next.
    if (maximize_next_ && now) {
        maximize_next_ = false;
        if (now->sub_window() && !now->minimized_child()) now->sub_window()->showMaximized();
    }
    active_ = now ? now->handle() : 0;
    Handle oh = old ? old->handle() : 0, nh = now ? now->handle() : 0;
    // Both hear it: wParam the child losing, lParam the child gaining.
    if (old) old->dispatch(msg::mdi_activate, static_cast<WParam>(oh), static_cast<LParam>(nh));
    if (now && Window::from_handle(nh)) now->dispatch(msg::mdi_activate, static_cast<WParam>(oh), static_cast<LParam>(nh));
    rebuild_menu_bar();
    update_title();
}

void MdiFrame::child_gone(MdiChild* child) {
    if (child && child->handle() == active_) {
        active_ = 0;
        Handle oh = child->handle();
        child->dispatch(msg::mdi_activate, static_cast<WParam>(oh), 0);
        // The next child in the area becomes active, as on the system.
        rebuild_menu_bar();
        update_title();
    }
}

void MdiFrame::mdi_activate(MdiChild* child) {
    expect_ui_thread();
    if (!child || !child->sub_window()) return;
    if (active_child() == child) {
        mdi_client_.area()->setActiveSubWindow(child->sub_window());
        child->take_keyboard();
        return;
    }
    // The keyboard goes with the activation (Ctrl+F6, the window popup):
    // to the control the child had, not where Qt's switch passed it.
    Switch in_switch(*this);
    Handle h = child->handle();
    mdi_client_.area()->setActiveSubWindow(child->sub_window());
    if (Window::from_handle(h) && active_child() != child) child_activated(child);
}

Window* MdiFrame::keyboard_target() {
    MdiChild* c = active_child();
    return c ? c->keyboard_control() : FrameWnd::keyboard_target();
}

void MdiFrame::mdi_next(bool previous) {
    expect_ui_thread();
    QMdiArea* area = mdi_client_.area();
    MdiChild* active = active_child();
    QMdiSubWindow* now = active ? active->sub_window() : nullptr;
    if (!now) return;
    // Back to front; the active child is in front.
    QList<QMdiSubWindow*> order;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::StackingOrder))
        if (s == now || (s->isVisible() && s->isEnabled() && !s->isMinimized())) order.push_back(s);
    if (order.size() < 2) return;
    const qsizetype at = order.indexOf(now);
    QMdiSubWindow* next = previous ? order.front() : order[at > 0 ? at - 1 : order.size() - 1];
    if (next == now) next = previous ? order[1] : order.back();
    auto* child = dynamic_cast<MdiChild*>(Window::from_widget(next->widget()));
    if (!child) return;
    mdi_activate(child);
    if (!previous && now != next) now->lower();
}

bool MdiFrame::pre_translate_message(const Msg& m) {
    if (FrameWnd::pre_translate_message(m)) return true;
    if (m.message != msg::key_down) return false;
    const unsigned mods = current_key_modifiers();
    MdiChild* active = active_child();
    if (!active) return false;
    if (m.wparam == vk::f1 + 3 && mods == fvirt::control) {
        active->send(msg::sys_command, sc::close, 0);
        return true;
    }
    if (m.wparam == vk::f1 + 5 && (mods == fvirt::control || mods == (fvirt::control | fvirt::shift))) {
        mdi_next((mods & fvirt::shift) != 0);
        return true;
    }
    return false;
}
void MdiFrame::cascade() {
    expect_ui_thread();
    // Putting maximised children back moves the focus on: the active child
    // keeps its control.
    Switch in_switch(*this);
    QMdiArea* area = mdi_client_.area();
    // Back to front, so that the active child, in front, ends last.
    QList<QMdiSubWindow*> order;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::StackingOrder))
        if (!s->isHidden() && !s->isMinimized()) order.push_back(s);
    if (order.isEmpty()) return;
    QMdiSubWindow* front = area->activeSubWindow();
    for (QMdiSubWindow* s : order)
        if (s->isMaximized()) s->showNormal();
    // The step: the caption with the border above it, so that each title
    // shows below the one before.
    int step = 0;
    if (QWidget* inner = order.front()->widget()) step = inner->mapTo(order.front(), QPoint(0, 0)).y();
    if (step <= 0) step = area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, order.front());
    const QSize room = area->viewport()->size();
    int k = 0;
    for (QMdiSubWindow* s : order) {
        QPoint at(k * step, k * step);
        // A title that would leave the area, or reach past its right edge
        // (where the close box is), starts again at the top left; a child
        // wider than the area stands at the left.
        const int right = std::max(room.width(), s->width());
        if (k > 0 && (at.y() + step > room.height() || at.x() + s->width() > right)) {
            k = 0;
            at = {0, 0};
        }
        s->move(at);
        s->raise();
        ++k;
    }
    if (front) area->setActiveSubWindow(front);
}

void MdiFrame::tile(bool) {
    expect_ui_thread();
    Switch in_switch(*this);
    mdi_client_.area()->tileSubWindows();
}

std::vector<MdiChild*> MdiFrame::listed_children() const {
    constexpr std::size_t shown = 9;
    std::vector<MdiChild*> kids = child_frames();
    if (kids.size() <= shown) return kids;
    std::vector<MdiChild*> out(kids.begin(), kids.begin() + shown);
    MdiChild* active = active_child();
    if (active && std::find(out.begin(), out.end(), active) == out.end()) out.back() = active;
    return out;
}

namespace {
// The list of every child window; the choice is the row.
class WindowChoiceDlg : public Dialog {
public:
    enum : int { IDC_LIST = 100 };
    WindowChoiceDlg(std::vector<std::string> titles, int current)
        : Dialog(choice_template()), titles_(std::move(titles)), choice_(current) {}
    ~WindowChoiceDlg() override { destroy(); }
    int choice() const { return choice_; }

protected:
    bool on_init_dialog() override {
        ListBox* list = list_box(IDC_LIST);
        for (const std::string& t : titles_) list->add_string(t);
        list->set_cur_sel(choice_);
        list->set_focus();
        return false;
    }
    void on_ok() override {
        choice_ = list_box(IDC_LIST)->cur_sel();
        if (choice_ >= 0) end_dialog(id::ok);
    }
    bool on_command(int id, int code, Handle control) override {
        if (id == IDC_LIST && code == lbn::dbl_clk) {
            on_ok();
            return true;
        }
        return Dialog::on_command(id, code, control);
    }

private:
    static DialogTemplate choice_template() {
        DialogTemplate t;
        t.caption = "ウィンドウの選択";
        t.style = ws::popup | ws::caption | ws::sys_menu;
        t.cx = 186;
        t.cy = 110;
        t.controls = {control(IDC_LIST, ControlKind::list_box, "",
                              ws::child_visible | ws::tab_stop | ws::vscroll | ws::border | lbs::notify |
                                  lbs::no_integral_height,
                              7, 7, 172, 76),
                      control(id::ok, ControlKind::push_button, "OK",
                              ws::child_visible | ws::tab_stop | bs::def_push_button, 75, 89, 50, 14),
                      control(id::cancel, ControlKind::push_button, "キャンセル",
                              ws::child_visible | ws::tab_stop | bs::push_button, 129, 89, 50, 14)};
        return t;
    }
    std::vector<std::string> titles_;
    int choice_;
};
}  // namespace

void MdiFrame::choose_window() {
    expect_ui_thread();
    std::vector<MdiChild*> kids = child_frames();
    if (kids.empty()) return;
    std::vector<std::string> titles;
    std::vector<Handle> handles;
    int current = 0;
    for (MdiChild* c : kids) {
        if (c == active_child()) current = static_cast<int>(titles.size());
        titles.push_back(c->title());
        handles.push_back(c->handle());
    }
    WindowChoiceDlg dlg(std::move(titles), current);
    if (dlg.do_modal(this) != id::ok) return;
    std::size_t n = static_cast<std::size_t>(dlg.choice());
    // A child may have gone while the list was open.
    if (n >= handles.size()) return;
    auto* chosen = dynamic_cast<MdiChild*>(Window::from_handle(handles[n]));
    if (!chosen) return;
    if (QMdiSubWindow* s = chosen->sub_window(); s && s->isMinimized()) s->showNormal();
    mdi_activate(chosen);
}

std::vector<MdiChild*> MdiFrame::child_frames() const {
    std::vector<MdiChild*> out;
    if (!mdi_client_.widget()) return out;
    for (QMdiSubWindow* s : mdi_client_.area()->subWindowList(QMdiArea::CreationOrder))
        if (s->widget())
            if (auto* c = dynamic_cast<MdiChild*>(Window::from_widget(s->widget())); c && c->handle()) out.push_back(c);
    return out;
}

std::shared_ptr<Menu> MdiFrame::shown_menu() const {
    if (MdiChild* c = active_child(); c && c->menu()) return c->menu();
    return menu();
}

std::vector<const AcceleratorTable*> MdiFrame::accelerator_chain() const {
    std::vector<const AcceleratorTable*> out;
    if (MdiChild* c = active_child(); c && c->accelerators()) out.push_back(c->accelerators());
    if (accelerators()) out.push_back(accelerators());
    return out;
}

bool MdiFrame::on_cmd_msg(int id, int code, CmdUI* ui) {
    if (id == cmd::mdi_more_windows) {
        bool more = child_frames().size() > listed_children().size();
        if (code == cn::update && ui) {
            ui->enable(more);
            return true;
        }
        if (code == cn::command && more) choose_window();
        return more;
    }
    if (id >= cmd::first_mdi_child && id <= cmd::last_mdi_child) {
        auto kids = listed_children();
        std::size_t n = static_cast<std::size_t>(id - cmd::first_mdi_child);
        if (code == cn::probe) return n < kids.size();
        if (code == cn::update && ui) {
            ui->enable(n < kids.size());
            ui->set_check(n < kids.size() && kids[n] == active_child());
            return true;
        }
        if (code == cn::command && n < kids.size()) mdi_activate(kids[n]);
        return n < kids.size();
    }
    if (MdiChild* c = active_child(); c && c->on_cmd_msg(id, code, ui)) return true;
    if (own_cmd_msg(id, code, ui)) return true;
    switch (id) {
        case cmd::window_cascade:
        case cmd::window_tile_horz:
        case cmd::window_tile_vert:
        case cmd::window_arrange:
            if (code == cn::update && ui) ui->enable(active_child() != nullptr);
            if (code == cn::command) {
                if (id == cmd::window_cascade) cascade();
                else tile(id == cmd::window_tile_horz);
            }
            return true;
        default: break;
    }
    if (Application* app = Application::instance(); app && app->on_cmd_msg(id, code, ui)) return true;
    return false;
}

void MdiFrame::on_init_menu_popup(Menu& popup) {
    // The window list follows the arranging commands of the window popup.
    bool window_popup = popup.find(cmd::window_cascade) || popup.find(cmd::window_tile_horz);
    if (!window_popup) return;
    for (int i = popup.count() - 1; i >= 0; --i) {
        int id = popup.item_id(i);
        if (id >= cmd::first_mdi_child && id <= cmd::last_mdi_child) popup.remove(i, mf::by_position);
    }
    // The separator before the list stays out when there is none.
    auto kids = listed_children();
    int n = 0;
    for (MdiChild* c : kids) {
        // "&n title", put together in place.
        std::string item = "&";
        item += std::to_string(n + 1);
        item += ' ';
        item += c->title();
        popup.append(0, cmd::first_mdi_child + n, item);
        ++n;
    }
    if (child_frames().size() > kids.size()) popup.append(0, cmd::mdi_more_windows, "その他のウィンドウ(&M)...");
}

void MdiFrame::update_title() {
    std::string t = title_;
    if (MdiChild* c = active_child(); c && !c->title().empty()) t += " - " + c->title();
    set_text(t);
}

namespace {
// Watches a sub-window: where it is while it is neither maximised nor
// minimised (the place it goes back to), and, as the system's child
// windows do, an active child that is minimised hands the activation to
// the last other child that is not (Qt keeps a minimised child active).
class NormalPlace : public QObject {
public:
    explicit NormalPlace(QMdiSubWindow* s) : QObject(s) { s->installEventFilter(this); }
    QRect rect;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Show && t != QEvent::WindowStateChange)
            return false;
        // Not while the sub-window is being destroyed.
        auto* s = qobject_cast<QMdiSubWindow*>(o);
        if (!s) return false;
        if (t != QEvent::WindowStateChange) {
            if (!s->isMaximized() && !s->isMinimized()) rect = s->geometry();
        } else if (s->isMinimized()) {
            // After Qt has done with the minimising.
            QMetaObject::invokeMethod(s, [s] { activate_another(s); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void activate_another(QMdiSubWindow* s) {
        QMdiArea* area = s->mdiArea();
        if (!area || area->activeSubWindow() != s || !s->isMinimized()) return;
        const QList<QMdiSubWindow*> recent = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            if (*it != s && (*it)->isVisible() && !(*it)->isMinimized()) {
                area->setActiveSubWindow(*it);
                return;
            }
    }
};

// Keeps the control of a child that had the focus last: a control that
// shows and takes it while the child is settled (keep says so). The moves Qt
// makes while it lays children out or switches them are not kept.
class FocusKeeper : public QObject {
public:
    FocusKeeper(QWidget* base, std::function<bool()> keep) : QObject(base), base_(base) {
        QObject::connect(qApp, &QApplication::focusChanged, this, [this, keep](QWidget*, QWidget* now) {
            if (now && keep()) take(now);
        });
    }
    // A control of the child that shows and takes the focus at all (a drawn
    // pane takes it by a click or F6, not by Tab); not the child's own
    // window, which Qt focuses as it activates it.
    void take(QWidget* now) {
        if (now != base_ && base_->isAncestorOf(now) && now->isVisible() && now->focusPolicy() != Qt::NoFocus)
            last = now;
    }
    QPointer<QWidget> last;

private:
    QWidget* base_;
};
}  // namespace

// The sub-window of a child: a change of its state (maximised, restored,
// minimised: by a command, by its title bar's buttons, by the area as it
// arranges or activates) is a switch of the frame's (Qt hides and shows its
// contents meanwhile, passing the focus on).
class ChildSubWindow : public QMdiSubWindow {
protected:
    void changeEvent(QEvent* e) override {
        auto* c =
            e->type() == QEvent::WindowStateChange ? dynamic_cast<MdiChild*>(Window::from_widget(widget())) : nullptr;
        MdiFrame* f = c ? c->mdi_frame() : nullptr;
        if (!f || !f->is_created() || f->destroying()) {
            QMdiSubWindow::changeEvent(e);
            return;
        }
        MdiFrame::Switch in_switch(*f);
        QMdiSubWindow::changeEvent(e);
    }
};

struct MdiChild::Sub {
    QPointer<QMdiSubWindow> window;
    QPointer<NormalPlace> normal;
    QPointer<FocusKeeper> keeper;
};

MdiChild::MdiChild() = default;
MdiChild::~MdiChild() { destroy_in_destructor(typeid(MdiChild)); }

bool MdiChild::create_child(MdiFrame& frame, std::uint32_t style, const Rect& rect, std::string_view title) {
    expect_ui_thread();
    frame_ = &frame;
    title_ = std::string(title);
    // Qt activates the new child and moves its state on as it shows: the
    // focus it passes around meanwhile (to the first control by Tab) makes
    // no view active; the child takes the keyboard below, once opened.
    std::optional<MdiFrame::Switch> opening(std::in_place, frame);
    opening->leave_keyboard();
    if (!create(&frame.mdi_client(), style | ws::child, rect, title)) return false;
    if (!sub_ || !sub_->window) return false;
    QMdiSubWindow* s = sub_->window;
    // Showing the contents has shown the sub-window, and over a maximised
    // active child the area has maximised it already: the rectangle is then
    // only where it goes back to. A geometry set now would leave it marked
    // maximised at its normal size, which a later showMaximized keeps.
    if (!s->isMaximized() && !s->isMinimized()) s->setGeometry(qr(rect));
    if (sub_->normal) sub_->normal->rect = qr(rect);
    if (style & ws::maximize) {
        s->showMaximized();
    } else if (style & ws::minimize) {
        s->showMinimized();
    } else if (style & ws::visible) {
        // Asked for at its place: back from what the area made of it.
        if (s->isMaximized() || s->isMinimized()) s->showNormal();
        s->setGeometry(qr(rect));
        s->show();
    }
    frame.mdi_activate(this);
    opening.reset();
    // A child that opens gives the keyboard to its view's main control.
    if (frame.active_child() == this) take_keyboard(Take::fresh);
    return is_created();
}

QWidget* MdiChild::make_widget(QWidget* parent) {
    QWidget* w = Window::make_widget(nullptr);
    auto* area = qobject_cast<QMdiArea*>(parent);
    if (!area) {
        w->setParent(parent);
        return w;
    }
    sub_ = std::make_unique<Sub>();
    auto* sub = new ChildSubWindow;
    sub->setWidget(w);
    sub_->window = area->addSubWindow(sub, frame_flags(Qt::SubWindow, style()));
    sub_->window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The toolkit binds its own keys to a child's system menu (its close
    // to Ctrl+W as well as Ctrl+F4), ahead of every accelerator: the
    // frame's Ctrl+W would close the child. The frame gives the system's
    // keys itself, after the accelerators.
    for (QAction* a : sub_->window->actions()) a->setShortcuts({});
    sub_->normal = new NormalPlace(sub_->window);
    sub_->keeper = new FocusKeeper(w, [w] {
        auto* c = dynamic_cast<MdiChild*>(Window::from_widget(w));
        return c && c->keeps_focus_moves();
    });
    return w;
}

void MdiChild::place_new(const Rect& rect) {
    QMdiSubWindow* s = sub_window();
    if (!s) {
        Window::place_new(rect);
        return;
    }
    // The rectangle is the frame's: the window gets what is inside the
    // title bar and borders now, not first the whole and then less on showing.
    s->setGeometry(qr(rect));
    if (QLayout* l = s->layout()) l->activate();
}

QMdiSubWindow* MdiChild::sub_window() const { return sub_ ? sub_->window.data() : nullptr; }

void MdiChild::set_icon(const Bitmap* image) {
    expect_ui_thread();
    FrameWnd::set_icon(image);
    if (QMdiSubWindow* s = sub_window()) s->setWindowIcon(icon_of(image));
}

bool MdiChild::maximized() const { return sub_window() && sub_window()->isMaximized(); }

bool MdiChild::minimized_child() const { return sub_window() && sub_window()->isMinimized(); }

Rect MdiChild::normal_rect() const {
    QMdiSubWindow* s = sub_window();
    if (!s) return {};
    QRect g = s->isMaximized() || s->isMinimized() ? (sub_->normal ? sub_->normal->rect : QRect()) : s->geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

Rect MdiChild::frame_rect() const {
    QMdiSubWindow* s = sub_window();
    if (!s) return {};
    QRect g = s->geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void MdiChild::set_frame_rect(const Rect& r) {
    expect_ui_thread();
    if (QMdiSubWindow* s = sub_window(); s && !s->isMaximized()) s->setGeometry(qr(r));
}

void MdiChild::mdi_activate() {
    expect_ui_thread();
    if (frame_) frame_->mdi_activate(this);
}

Window* MdiChild::keyboard_control(bool fresh) const {
    QWidget* base = widget();
    if (!base) return nullptr;
    // The control kept, while it shows and takes the focus (a summary page
    // left by F6 takes it by a click, not by Tab).
    if (!fresh && sub_ && sub_->keeper)
        if (QWidget* last = sub_->keeper->last; last && last != base && base->isAncestorOf(last) &&
                                                last->isVisibleTo(base) && last->isEnabled() &&
                                                last->focusPolicy() != Qt::NoFocus)
            if (Window* w = window_above(last)) return w;
    ViewBase* v = active_view();
    return v ? v->main_control() : nullptr;
}

void MdiChild::keep_focus(QWidget* w) {
    if (sub_ && sub_->keeper && w) sub_->keeper->take(w);
}

bool MdiChild::keeps_focus_moves() const {
    QMdiSubWindow* s = sub_window();
    return frame_ && !frame_->switching_ && frame_->active_child() == this && s && s->mdiArea() &&
           s->mdiArea()->activeSubWindow() == s;
}

void MdiChild::take_keyboard(Take how) {
    QWidget* base = widget();
    if (!base) return;
    QWidget* now = QApplication::focusWidget();
    if (how == Take::unless_in && now && base->isAncestorOf(now) && !(frame_ && frame_->switching_)) return;
    Window* to = keyboard_control(how == Take::fresh);
    if (!to || !to->widget()) return;
    give_focus(to->widget());
    // Its view is the active one, though the control had the focus already
    // (the moves of a switch are not followed).
    follow_focus(to->widget());
}

void MdiChild::set_shared_menu(std::shared_ptr<Menu> menu, const AcceleratorTable* accelerators) {
    expect_ui_thread();
    set_menu(std::move(menu));
    set_accelerators(accelerators);
    if (frame_ && frame_->active_child() == this) frame_->rebuild_menu_bar();
}

bool MdiChild::on_cmd_msg(int id, int code, CmdUI* ui) {
    if (ViewBase* v = active_view(); v && v->on_cmd_msg(id, code, ui)) return true;
    if (pane_command(id, code, ui)) return true;
    return own_cmd_msg(id, code, ui);
}

void MdiChild::on_mdi_activate(bool, Window*, Window*) {}

void MdiChild::update_title() {
    set_text(title_);
    if (sub_window()) sub_window()->setWindowTitle(qs(title_));
    if (frame_ && frame_->active_child() == this) frame_->update_title();
}

LResult MdiChild::window_proc(Message m, WParam w, LParam l) {
    switch (m) {
        case msg::mdi_activate: {
            Handle self = handle();
            on_mdi_activate(static_cast<Handle>(l) == self, from_handle(static_cast<Handle>(l)),
                            from_handle(static_cast<Handle>(w)));
            return 0;
        }
        case msg::destroy: {
            // The child active next has the control it had, not where the
            // focus passes as this one goes.
            std::optional<MdiFrame::Switch> closing;
            if (frame_ && frame_->is_created() && !frame_->destroying() && frame_->active_child() == this)
                closing.emplace(*frame_);
            // As on the system, closing the maximised active child leaves
            // the frame maximised: the child active next is maximised (Qt
            // restored it when this one was maximised over it).
            const bool maximized_mode = frame_ && frame_->active_child() == this && maximized();
            LResult r = FrameWnd::window_proc(m, w, l);
            if (frame_) frame_->child_gone(this);
            // The sub-window frame goes with the child.
            if (QMdiSubWindow* s = sub_window()) {
                s->hide();
                s->deleteLater();
            }
            if (maximized_mode && frame_) {
                MdiChild* next = frame_->active_child();
                if (next && next != this && next->sub_window() && !next->minimized_child())
                    next->sub_window()->showMaximized();
                else if (!next)
                    frame_->maximize_next_ = true;
            }
            return r;
        }
        case msg::sys_command:
            if (static_cast<int>(w & 0xFFF0) == sc::maximize && sub_window()) {
                sub_window()->showMaximized();
                return 0;
            }
            if (static_cast<int>(w & 0xFFF0) == sc::restore && sub_window()) {
                sub_window()->showNormal();
                return 0;
            }
            if (static_cast<int>(w & 0xFFF0) == sc::minimize && sub_window()) {
                sub_window()->showMinimized();
                return 0;
            }
            return FrameWnd::window_proc(m, w, l);
        default: return FrameWnd::window_proc(m, w, l);
    }
}

// ---------------------------------------------------------------------------
// Splitter.

Splitter::~Splitter() { destroy(); }

namespace {
// Keeps the rows the program sized when the splitter changes size; the last
// row takes the rest, as on the system.
class SplitterWidget : public QSplitter {
public:
    SplitterWidget(Splitter* owner, Qt::Orientation o, QWidget* parent) : QSplitter(o, parent), owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QSplitter::resizeEvent(e);
        if (Window::from_widget(this) == owner_) owner_->recalc_layout();
    }

private:
    Splitter* owner_;
};
}  // namespace

QWidget* Splitter::make_widget(QWidget* parent) {
    auto* s = new SplitterWidget(this, rows_ > 1 ? Qt::Vertical : Qt::Horizontal, parent);
    s->setChildrenCollapsible(false);
    // A row the user drags keeps its new size.
    QObject::connect(s, &QSplitter::splitterMoved, s, [this, s] {
        QList<int> now = s->sizes();
        for (int i = 0; i < now.size() && static_cast<std::size_t>(i) < sizes_.size(); ++i)
            sizes_[static_cast<std::size_t>(i)].first = now[i];
    });
    return s;
}

bool Splitter::create_static(Window* parent, int rows, int cols, int id) {
    expect_ui_thread();
    if (rows < 1 || cols < 1 || (rows > 1 && cols > 1)) return false;
    rows_ = rows;
    cols_ = cols;
    sizes_.assign(static_cast<std::size_t>(std::max(rows, cols)), {0, 0});
    Rect r = parent ? parent->client_rect() : Rect{0, 0, 100, 100};
    if (!create(parent, ws::child | ws::visible, r, "", id)) return false;
    if (auto* f = dynamic_cast<FrameWnd*>(parent)) f->set_client(this);
    return true;
}

bool Splitter::create_pane(int row, int col, ViewBase& view, Size initial) {
    expect_ui_thread();
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
    if (!view.create_view(this, pane_id(row, col), {0, 0, initial.cx, initial.cy})) return false;
    auto* s = static_cast<QSplitter*>(widget());
    // In pane order whatever order they were made in.
    auto ordinal = [&](const Window* w) {
        int n = w->id() - cmd::pane_first;
        return rows_ > 1 ? n / 16 : n % 16;
    };
    QWidget* w = view.view_window().widget();
    int index = 0;
    for (int i = 0; i < s->count(); ++i) {
        Window* other = Window::from_widget(s->widget(i));
        if (other && other != &view.view_window() && ordinal(other) < ordinal(&view.view_window())) ++index;
    }
    s->insertWidget(index, w);
    w->show();
    return true;
}

Window* Splitter::pane(int row, int col) const { return child(pane_id(row, col)); }

void Splitter::set_row_info(int row, int ideal, int min) {
    expect_ui_thread();
    if (row < 0 || static_cast<std::size_t>(row) >= sizes_.size()) return;
    sizes_[static_cast<std::size_t>(row)] = {ideal, min};
}

void Splitter::recalc_layout() {
    auto* s = static_cast<QSplitter*>(widget());
    if (!s) return;
    int n = static_cast<int>(sizes_.size());
    int total = (rows_ > 1 ? s->height() : s->width()) - s->handleWidth() * std::max(n - 1, 0);
    QList<int> sizes;
    int used = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        int want = std::max(sizes_[i].first, sizes_[i].second);
        if (i + 1 == sizes_.size()) want = std::max(total - used, sizes_[i].second);
        sizes.push_back(want);
        used += want;
        if (QWidget* w = s->widget(static_cast<int>(i))) {
            if (rows_ > 1) w->setMinimumHeight(sizes_[i].second);
            else w->setMinimumWidth(sizes_[i].second);
        }
    }
    s->setSizes(sizes);
}

void Splitter::activate_next(bool previous) {
    int n = std::max(rows_, cols_);
    FrameWnd* frame = nullptr;
    for (Window* w = parent(); w && !frame; w = w->parent()) frame = dynamic_cast<FrameWnd*>(w);
    if (!frame) return;
    int now = 0;
    if (ViewBase* v = frame->active_view()) now = (v->view_window().id() - cmd::pane_first) / (rows_ > 1 ? 16 : 1);
    for (int step = 1; step <= n; ++step) {
        int next = ((now + (previous ? -step : step)) % n + n) % n;
        Window* p = rows_ > 1 ? pane(next, 0) : pane(0, next);
        if (auto* v = dynamic_cast<ViewBase*>(p)) {
            frame->set_active_view(v, true);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Tab pages.

TabPages::~TabPages() = default;

void TabPages::attach(TabControl* tab) { tab_ = tab; }

bool TabPages::add_page(Dialog& page, std::string_view title) {
    expect_ui_thread();
    if (!tab_ || !tab_->parent()) return false;
    auto& t = const_cast<DialogTemplate&>(page.dialog_template());
    t.style = ws::child;
    if (!page.create_modeless(tab_->parent())) return false;
    page.move(tab_->display_rect());
    tab_->insert_item(tab_->count(), title);
    pages_.push_back(&page);
    if (tab_->cur_sel() < 0) tab_->set_cur_sel(0);
    show_selected();
    return true;
}

void TabPages::show_selected() {
    expect_ui_thread();
    if (!tab_) return;
    int sel = tab_->cur_sel();
    for (int i = 0; i < count(); ++i) {
        Dialog* p = pages_[static_cast<std::size_t>(i)];
        if (!p->is_created()) continue;
        p->move(tab_->display_rect());
        p->show(i == sel ? sw::show : sw::hide);
    }
}

Dialog* TabPages::page(int index) const {
    return index >= 0 && index < count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace ui
