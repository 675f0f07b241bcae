#include "ui/view.h"

#include <QGuiApplication>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>

#include "frame_parts.h"
#include "internal.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/frame_window.h"
#include "ui/mdi.h"

namespace ui {

using namespace detail;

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
}  // namespace

Window* detail::window_above(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (Window* win = Window::from_widget(w)) return win;
    return nullptr;
}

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

}  // namespace ui
