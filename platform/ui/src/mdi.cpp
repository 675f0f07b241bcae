#include "ui/mdi.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <optional>

#include "frame_parts.h"
#include "internal.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/view.h"

namespace ui {

using namespace detail;

bool detail::switching_child(FrameWnd* f) {
    auto* c = dynamic_cast<MdiChild*>(f);
    return c && c->mdi_frame() && c->mdi_frame()->switching();
}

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

}  // namespace ui
