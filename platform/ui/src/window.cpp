#include "ui/window.h"

#include <QApplication>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QPainter>
#include <QPaintEvent>
#include <QDialog>
#include <QMdiSubWindow>
#include <QImage>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal.h"
#include "focus_return.h"
#include "tab_order.h"
#include "ui/dc.h"
#include "ui/app.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {
std::unordered_map<const QWidget*, Window*>& widget_map() {
    static auto* m = new std::unordered_map<const QWidget*, Window*>;
    return *m;
}
Window* captured = nullptr;
QWidget* cursor_target = nullptr;
constexpr unsigned dlgc_want_arrows = 0x1, dlgc_want_tab = 0x2, dlgc_want_all_keys = 0x4;

bool in_dialog(QWidget* w) { return qobject_cast<QDialog*>(w->window()) != nullptr && w->window() != w; }

// Tab and Shift+Tab move the focus from a drawn window as the dialog
// manager moves it: in a dialog, in a form (a dialog made as a child) and
// among the panes and controls of a document window. The window keeps them
// only when it asks (get_dlg_code).
bool tab_moves_focus(QWidget* w, Qt::KeyboardModifiers mods) {
    if (in_dialog(w)) return true;
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(p) || dynamic_cast<Dialog*>(window_of(p))) return true;
    return false;
}

// A window's scroll bar. The raster engine hands each fill of more than about
// 96 spans to its thread pool and waits: a few dozen hand-offs for each bar.
// A vertical bar is drawn in bands of 32 lines, each into a small image: the
// same pixels without them. A horizontal bar so banded comes out a shade apart
// at its corners; drawn whole into an image, it is kept by its look, which
// repeats from window to window. Either goes back to Qt's own painting where
// the style leaves a pixel not opaque (the image would blend differently), and
// a bar under the mouse or pressed paints as Qt's own, which knows the part
// hovered. Everything is drawn on the window's thread: the style reads the
// widget it is given.
class WindowScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    static constexpr int band = 32;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (pressed_ || underMouse() || devicePixelRatioF() != 1.0) {
            QScrollBar::paintEvent(e);
            return;
        }
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        if (orientation() == Qt::Horizontal) {
            const QImage* img = whole(opt);
            if (!img) {
                QScrollBar::paintEvent(e);
                return;
            }
            QPainter p(this);
            p.drawImage(e->rect().topLeft(), *img, e->rect());
            return;
        }
        const QRect area = e->rect();
        std::vector<std::pair<int, QImage>> parts;
        // Bands at whole multiples: a part repainted gets the pixels of the whole.
        for (int at = area.top() / band * band; at <= area.bottom(); at += band) {
            QImage img(width(), std::min(band, height() - at), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                QPainter ip(&img);
                ip.translate(0, -at);
                style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &ip, this);
            }
            if (!opaque(img)) {
                QScrollBar::paintEvent(e);
                return;
            }
            parts.emplace_back(at, std::move(img));
        }
        QPainter p(this);
        for (const auto& [at, img] : parts) p.drawImage(QPoint(0, at), img);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = true;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        pressed_ = false;
        QScrollBar::mouseReleaseEvent(e);
    }

private:
    static bool opaque(const QImage& img) {
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(line[x]) != 255) return false;
        }
        return true;
    }

    // The whole bar's pixels for this look, from the few last drawn.
    const QImage* whole(const QStyleOptionSlider& o) {
        struct Kept {
            std::vector<qint64> key;
            QImage img;
        };
        static std::vector<Kept> kept;
        std::vector<qint64> key{reinterpret_cast<qint64>(style()), o.rect.width(), o.rect.height(),
                                static_cast<qint64>(o.state), o.direction, o.palette.cacheKey(), o.minimum,
                                o.maximum, o.sliderPosition, o.sliderValue, o.pageStep, o.singleStep,
                                o.upsideDown, o.orientation};
        for (const Kept& k : kept)
            if (k.key == key) return &k.img;
        QImage img(size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &ip, this);
        }
        if (!opaque(img)) return nullptr;
        if (kept.size() >= 16) kept.erase(kept.begin());
        kept.push_back({std::move(key), std::move(img)});
        return &kept.back().img;
    }

    bool pressed_ = false;
};
}  // namespace

struct Window::ScrollState {
    int min = 0, max = 0, pos = 0;
    unsigned page = 0;
    bool shown = false;
    QScrollBar* bar = nullptr;
};

// ---------------------------------------------------------------------------
// The widget of a drawn window.

namespace detail {

namespace {

// Surfaces of windows that went or changed size, kept a while for windows of
// the same size: a window made again (one result opened after another) then
// draws on memory the program has, not on fresh pages, which the system
// hands out one at a time and zeroed. Held for the program's life.
std::vector<QImage>& spare_surfaces() {
    static auto* kept = new std::vector<QImage>;
    return *kept;
}
constexpr std::size_t max_spare_surfaces = 24;
constexpr qsizetype max_spare_bytes = qsizetype{32} << 20;

void keep_surface(QImage&& img) {
    // One still shared with a copy stays the copy's alone; one being drawn
    // on stays with its painter.
    if (img.isNull() || !img.isDetached() || img.paintingActive()) return;
    auto& kept = spare_surfaces();
    kept.push_back(std::move(img));
    qsizetype bytes = 0;
    for (const QImage& k : kept) bytes += k.sizeInBytes();
    while (!kept.empty() && (kept.size() > max_spare_surfaces || bytes > max_spare_bytes)) {
        bytes -= kept.front().sizeInBytes();
        kept.erase(kept.begin());
    }
}

QImage new_surface(QSize size) {
    auto& kept = spare_surfaces();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->size() == size) {
            QImage img = std::move(*it);
            kept.erase(std::next(it).base());
            return img;
        }
    return QImage(size, QImage::Format_RGB32);
}

}  // namespace

WindowWidget::WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

WindowWidget::~WindowWidget() {
    if (cursor_target == this) cursor_target = nullptr;
    keep_surface(std::move(surface_));
}

void WindowWidget::resizeEvent(QResizeEvent*) {
    if (surface_.size() != size()) {
        QImage next = new_surface(size().expandedTo(QSize(1, 1)));
        next.fill(owner_ ? qc(owner_->background()) : QColor(Qt::white));
        if (!surface_.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, surface_);
        }
        std::swap(surface_, next);
        keep_surface(std::move(next));
    }
    if (!owner_) return;
    owner_->layout_scroll_bars();
    // The whole window repaints after a size change.
    owner_->invalidate(true);
}

void WindowWidget::paintEvent(QPaintEvent* e) {
    if (owner_) owner_->paint_now(e->region());
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(0, 0, surface_);
}

bool WindowWidget::event(QEvent* e) {
    if (!owner_) return QWidget::event(e);
    Window* w = owner_;
    switch (e->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            cursor_target = this;
            w->dispatch(msg::set_cursor, w->handle(), make_long(hit_client, static_cast<int>(msg::mouse_move)));
            if (owner_)
                owner_->dispatch(msg::mouse_move, key_flags(me->modifiers(), me->buttons()),
                                 make_long(static_cast<int>(me->position().x()), static_cast<int>(me->position().y())));
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            w->dispatch(message_of(e), key_flags(me->modifiers(), me->buttons()),
                        make_long(static_cast<int>(me->position().x()), static_cast<int>(me->position().y())));
            return true;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            int delta = we->angleDelta().y() ? we->angleDelta().y() : we->angleDelta().x();
            QPoint g = we->globalPosition().toPoint();
            w->dispatch(msg::mouse_wheel, make_wparam(static_cast<int>(key_flags(we->modifiers(), we->buttons())), delta),
                        make_long(g.x(), g.y()));
            return true;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            unsigned vk = vk_of(ke);
            const bool dialogs = vk == vk::tab ? tab_moves_focus(this, ke->modifiers())
                                               : (vk == vk::return_ || vk == vk::escape) && in_dialog(this);
            if (dialogs) {
                auto code = static_cast<unsigned>(w->dispatch(msg::get_dlg_code, vk, 0));
                bool wants = (code & dlgc_want_all_keys) || (vk == vk::tab && (code & dlgc_want_tab));
                if (!wants) return QWidget::event(e);  // the dialog's own keys
            }
            LParam l = 1 | (ke->isAutoRepeat() ? (1 << 30) : 0);
            w->dispatch(msg::key_down, vk, l);
            if (owner_) {
                // Characters as CP932 bytes, one message each.
                std::string text = cp(ke->text());
                for (unsigned char c : text)
                    if (owner_) owner_->dispatch(msg::char_, c, l);
            }
            return true;
        }
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(e);
            w->dispatch(msg::key_up, vk_of(ke), static_cast<LParam>(1 | (3u << 30)));
            return true;
        }
        case QEvent::FocusIn:
            w->dispatch(msg::set_focus, 0, 0);
            return QWidget::event(e);
        case QEvent::FocusOut:
            w->dispatch(msg::kill_focus, 0, 0);
            return QWidget::event(e);
        case QEvent::Leave:
            w->dispatch(msg::nc_mouse_move, 0, 0);
            return QWidget::event(e);
        case QEvent::Close:
            e->ignore();
            w->dispatch(msg::close, 0, 0);
            return true;
        default:
            return QWidget::event(e);
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------

Window::Window() : background_(rgb(255, 255, 255)), invalid_(std::make_unique<QRegion>()) {}

Window::~Window() { destroy_in_destructor(typeid(Window)); }

void Window::destroy_in_destructor(const std::type_info& level) {
    if (widget_ && created_type_ && *created_type_ != level) {
#ifndef NDEBUG
        std::fprintf(stderr, "ui::Window: a window made as %s was deleted without destroy(); its on_destroy "
                             "cannot run. Call destroy() in the derived destructor.\n",
                     created_type_->name());
        std::abort();
#endif
    }
    destroy();
}

namespace detail {

Window* window_of(const QWidget* w) {
    auto it = widget_map().find(w);
    return it == widget_map().end() ? nullptr : it->second;
}

void after_event(QWidget* qw, QEvent* e) {
    Window* w = window_of(qw);
    if (!w || !w->handle()) return;
    switch (e->type()) {
        case QEvent::Show: w->dispatch(msg::show_window, 1, 0); break;
        case QEvent::Hide: w->dispatch(msg::show_window, 0, 0); break;
        case QEvent::Move: {
            // The client origin: screen coordinates for top-level windows.
            QPoint at = qw->isWindow() ? qw->geometry().topLeft() : qw->pos();
            w->dispatch(msg::move, 0, make_long(at.x(), at.y()));
            break;
        }
        case QEvent::Resize:
            // Top-level windows the layer does not draw (dialogs) hear their
            // new size as drawn windows do; those report it themselves.
            if (qw->isWindow() && !w->surface()) {
                Rect c = w->client_rect();
                w->dispatch(msg::size, qw->isMaximized() ? size_type::maximized : size_type::restored,
                            make_long(c.width(), c.height()));
            }
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (qw->isWindow())
                w->dispatch(msg::activate, make_wparam(e->type() == QEvent::WindowActivate ? wa::active : wa::inactive,
                                                       qw->isMinimized() ? 1 : 0),
                            0);
            break;
        default: break;
    }
}

}  // namespace detail

Window* Window::from_handle(Handle h) { return static_cast<Window*>(handles::find(HandleKind::window, h)); }

Window* Window::from_widget(const QWidget* w) {
    auto& m = widget_map();
    for (; w; w = w->parentWidget()) {
        if (auto it = m.find(w); it != m.end()) return it->second;
    }
    return nullptr;
}

QWidget* Window::make_widget(QWidget* parent) {
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style_ & ws::child)) {
        flags = Qt::Window;
        if (ex_style_ & ws::ex_tool_window) flags = Qt::Tool;
        if ((style_ & ws::popup) && !(style_ & ws::caption)) flags |= Qt::FramelessWindowHint;
        if (ex_style_ & ws::ex_topmost) flags |= Qt::WindowStaysOnTopHint;
        if (ex_style_ & ws::ex_no_activate) flags = no_activate_flags;
    }
    auto* w = new WindowWidget(this, (style_ & ws::child) ? parent : parent ? parent->window() : nullptr, flags);
    // A window with a caption (a document window) has the bit for its
    // maximise box: no Tab stop, though the toolkit may still give it the
    // keyboard as it activates it (before the window hands it on).
    const bool captioned = (style_ & ws::caption) == ws::caption;
    w->setFocusPolicy(!(style_ & ws::tab_stop) ? Qt::NoFocus : captioned ? Qt::ClickFocus : Qt::TabFocus);
    own_widget_ = w;
    return w;
}

void Window::attach(QWidget* widget, std::uint32_t style, int id) {
    widget_ = widget;
    style_ = style;
    id_ = id;
    handle_ = handles::add(HandleKind::window, this);
    widget_map()[widget] = this;
    if (style & ws::disabled) widget->setEnabled(false);
}

bool Window::create(Window* parent, std::uint32_t style, const Rect& rect, std::string_view text, int id,
                    std::uint32_t ex_style) {
    expect_ui_thread();
    if (widget_) return false;
    if ((style & ws::child) && (!parent || !parent->widget_)) return false;
    style_ = style;
    ex_style_ = ex_style;
    QWidget* w = make_widget(parent ? parent->widget_ : nullptr);
    attach(w, style, id);
    ex_style_ = ex_style;
    place_new(rect);
    if (!text.empty()) set_text(text);
    if (style & (ws::vscroll)) show_scroll_bar(sb::vert, true);
    if (style & (ws::hscroll)) show_scroll_bar(sb::horz, true);
    invalidate(true);
    if (dispatch(msg::create, 0, 0) == -1) {
        destroy();
        return false;
    }
    if (!widget_) return false;
    created_type_ = &typeid(*this);
    if (!(style & ws::child)) update_size_limits();
    if (!widget_) return false;
    Rect c = client_rect();
    last_client_ = {c.width(), c.height()};
    dispatch(msg::size, size_type::restored, make_long(c.width(), c.height()));
    if (widget_ && (style & ws::visible)) widget_->show();
    // A page made over a tab control takes its place after the control.
    if (widget_ && (style & ws::child)) settle_tab_order_above(widget_);
    return widget_ != nullptr;
}

void Window::place_new(const Rect& rect) { widget_->setGeometry(qr(rect)); }

void Window::release_widget() {
    QWidget* w = widget_;
    widget_map().erase(w);
    if (own_widget_) own_widget_->detach();
    for (auto& s : scroll_) {
        if (s && s->bar) {
            QObject::disconnect(s->bar, nullptr, nullptr, nullptr);
            s->bar = nullptr;
        }
    }
    QObject::disconnect(w, nullptr, nullptr, nullptr);
    widget_ = nullptr;
    own_widget_ = nullptr;
    if (cursor_target == w) cursor_target = nullptr;
    w->hide();
    // The widget may be the one whose event or signal is running now.
    w->deleteLater();
}

void Window::destroy() {
    if (!widget_ || destroying_) return;
    expect_ui_thread();
    destroying_ = true;
    dispatch(msg::destroy, 0, 0);
    // Child and owned windows go first, as on the system.
    if (widget_) {
        // By handle: a child that deletes itself when destroyed may take
        // windows of its own (its members) with it.
        std::vector<Handle> kids;
        for (QObject* o : widget_->findChildren<QWidget*>()) {
            auto it = widget_map().find(static_cast<QWidget*>(o));
            if (it != widget_map().end() && it->second != this) kids.push_back(it->second->handle_);
        }
        for (Handle kh : kids)
            if (Window* k = from_handle(kh)) k->destroy();
    }
    stop_timers(handle_);
    if (captured == this) release_capture();
    if (widget_) release_widget();
    handles::remove(handle_);
    handle_ = 0;
    destroying_ = false;
    // Last: the window may delete itself here.
    dispatch(msg::nc_destroy, 0, 0);
}

LResult Window::send(Message m, WParam w, LParam l) {
    if (!handle_) return 0;
    return send_message(handle_, m, w, l);
}

bool Window::post(Message m, WParam w, LParam l) { return post_message(handle_, m, w, l); }

LResult Window::dispatch(Message m, WParam w, LParam l) {
    expect_ui_thread();
    detail::HandlerRunning running;
    return window_proc(m, w, l);
}

LResult Window::window_proc(Message m, WParam w, LParam l) {
    switch (m) {
        case msg::create: return on_create() ? 0 : -1;
        case msg::destroy: on_destroy(); return 0;
        case msg::nc_destroy: post_nc_destroy(); return 0;
        case msg::size: on_size(static_cast<int>(w), lo_word(static_cast<std::uintptr_t>(l)), hi_word(static_cast<std::uintptr_t>(l))); return 0;
        case msg::paint: on_paint(); return 0;
        case msg::erase_background: return on_erase_background(*reinterpret_cast<DC*>(w)) ? 1 : 0;
        case msg::mouse_move: on_mouse_move(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::lbutton_down: on_lbutton_down(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::lbutton_up: on_lbutton_up(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::lbutton_dblclk: on_lbutton_dblclk(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::rbutton_down: on_rbutton_down(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::rbutton_up: on_rbutton_up(static_cast<unsigned>(w), {x_of(l), y_of(l)}); return 0;
        case msg::mouse_wheel:
            return on_mouse_wheel(lo_word(w), static_cast<std::int16_t>(hi_word(w)), {x_of(l), y_of(l)}) ? 1 : 0;
        case msg::nc_mouse_move: on_nc_mouse_move(static_cast<int>(w), {x_of(l), y_of(l)}); return 0;
        case msg::key_down: on_key_down(static_cast<unsigned>(w), lo_word(static_cast<std::uintptr_t>(l)), hi_word(static_cast<std::uintptr_t>(l))); return 0;
        case msg::key_up: on_key_up(static_cast<unsigned>(w), lo_word(static_cast<std::uintptr_t>(l)), hi_word(static_cast<std::uintptr_t>(l))); return 0;
        case msg::char_: on_char(static_cast<unsigned>(w), lo_word(static_cast<std::uintptr_t>(l)), hi_word(static_cast<std::uintptr_t>(l))); return 0;
        case msg::set_focus: on_set_focus(from_handle(static_cast<Handle>(w))); return 0;
        case msg::kill_focus: on_kill_focus(from_handle(static_cast<Handle>(w))); return 0;
        case msg::set_cursor:
            return on_set_cursor(from_handle(static_cast<Handle>(w)), static_cast<std::int16_t>(lo_word(static_cast<std::uintptr_t>(l))),
                                 hi_word(static_cast<std::uintptr_t>(l))) ? 1 : 0;
        case msg::timer: on_timer(w); return 0;
        case msg::vscroll: on_vscroll(lo_word(w), hi_word(w), from_handle(static_cast<Handle>(l))); return 0;
        case msg::hscroll: on_hscroll(lo_word(w), hi_word(w), from_handle(static_cast<Handle>(l))); return 0;
        case msg::command:
            if (on_command(lo_word(w), hi_word(w), static_cast<Handle>(l))) return 0;
            return default_proc(m, w, l);
        case msg::close: on_close(); return 0;
        case msg::move: on_move(x_of(l), y_of(l)); return 0;
        case msg::activate:
            on_activate(lo_word(w), from_handle(static_cast<Handle>(l)), hi_word(w) != 0);
            return 0;
        case msg::show_window: on_show_window(w != 0, static_cast<int>(l)); return 0;
        case msg::get_min_max_info: on_get_min_max_info(*reinterpret_cast<MinMaxInfo*>(l)); return 0;
        default: return default_proc(m, w, l);
    }
}

LResult Window::default_proc(Message m, WParam w, LParam l) {
    switch (m) {
        case msg::mouse_wheel:
            // An unhandled wheel goes to the parent, as on the system.
            if (Window* p = parent(); p && (style_ & ws::child)) return p->send(m, w, l);
            return 0;
        case msg::get_text_length: return static_cast<LResult>(text().size());
        default: return 0;
    }
}

bool Window::on_create() { return true; }
void Window::on_destroy() {}
void Window::post_nc_destroy() {}
void Window::on_size(int, int, int) {}
void Window::on_paint() { PaintDC dc(*this); }
bool Window::on_erase_background(DC& dc) {
    dc.fill_rect(client_rect(), background_);
    return true;
}
void Window::on_mouse_move(unsigned, Point) {}
void Window::on_lbutton_down(unsigned, Point) {}
void Window::on_lbutton_up(unsigned, Point) {}
void Window::on_lbutton_dblclk(unsigned, Point) {}
void Window::on_rbutton_down(unsigned, Point) {}
void Window::on_rbutton_up(unsigned, Point) {}
bool Window::on_mouse_wheel(unsigned flags, int delta, Point screen) {
    return default_proc(msg::mouse_wheel, make_wparam(static_cast<int>(flags), delta), make_long(screen.x, screen.y)) != 0;
}
void Window::on_nc_mouse_move(int, Point) {}
void Window::on_key_down(unsigned, unsigned, unsigned) {}
void Window::on_key_up(unsigned, unsigned, unsigned) {}
void Window::on_char(unsigned, unsigned, unsigned) {}
void Window::on_set_focus(Window*) {}
void Window::on_kill_focus(Window*) {}
bool Window::on_set_cursor(Window*, int, Message) {
    if (widget_) widget_->unsetCursor();
    return false;
}
void Window::on_timer(std::uintptr_t) {}
void Window::on_vscroll(int, int, Window*) {}
void Window::on_hscroll(int, int, Window*) {}
bool Window::on_command(int, int, Handle) { return false; }
void Window::on_close() { destroy(); }
void Window::on_move(int, int) {}
void Window::on_activate(int, Window*, bool) {}
void Window::on_show_window(bool, int) {}
void Window::on_get_min_max_info(MinMaxInfo&) {}

void Window::update_size_limits() {
    if (!widget()) return;
    MinMaxInfo info;
    dispatch(msg::get_min_max_info, 0, reinterpret_cast<LParam>(&info));
    if (!widget_) return;
    // The limits are of the whole window; Qt's are of the client area, the
    // frame being the window system's.
    widget_->setMinimumSize(std::max(info.min_track_size.x, 0), std::max(info.min_track_size.y, 0));
    widget_->setMaximumSize(info.max_track_size.x > 0 ? info.max_track_size.x : QWIDGETSIZE_MAX,
                            info.max_track_size.y > 0 ? info.max_track_size.y : QWIDGETSIZE_MAX);
}

bool Window::pre_translate_message(const Msg& m) {
    // Tab goes from a tab row into the page on show, whenever that page was
    // made.
    if (m.message == msg::key_down && m.wparam == vk::tab && widget_) settle_tab_order(widget_);
    return false;
}

// ---------------------------------------------------------------------------
// Geometry and state.

Rect Window::client_rect() const {
    QWidget* const q = widget();
    if (!q) return {};
    int w = q->width(), h = q->height();
    if (scroll_bar_visible(sb::vert)) w -= system_metric(sm::cx_vscroll);
    if (scroll_bar_visible(sb::horz)) h -= system_metric(sm::cy_hscroll);
    return {0, 0, std::max(w, 0), std::max(h, 0)};
}

Rect Window::window_rect() const {
    QWidget* const q = widget();
    if (!q) return {};
    if (q->isWindow()) return rr(q->frameGeometry());
    QPoint g = q->mapToGlobal(QPoint(0, 0));
    return {g.x(), g.y(), g.x() + q->width(), g.y() + q->height()};
}

void Window::move(const Rect& r, bool repaint) {
    QWidget* const q = widget();
    if (!q) return;
    q->setGeometry(qr(r));
    if (repaint) invalidate(true);
}

Point Window::client_to_screen(Point p) const {
    QWidget* const q = widget();
    if (!q) return p;
    QPoint g = q->mapToGlobal(QPoint(p.x, p.y));
    return {g.x(), g.y()};
}

Point Window::screen_to_client(Point p) const {
    QWidget* const q = widget();
    if (!q) return p;
    QPoint c = q->mapFromGlobal(QPoint(p.x, p.y));
    return {c.x(), c.y()};
}

void Window::show(int cmd) {
    QWidget* const q = widget();
    if (!q) return;
    switch (cmd) {
        case sw::hide: q->hide(); break;
        case sw::show_maximized: q->showMaximized(); break;
        case sw::show_minimized:
        case sw::minimize: q->showMinimized(); break;
        case sw::restore: q->showNormal(); break;
        case sw::show_na:
            if (q->isWindow() && !q->isVisible()) {
                // Read as the window is mapped: the window manager is told
                // not to focus it, and the attribute is dropped again so that
                // a later show activates as usual.
                q->setAttribute(Qt::WA_ShowWithoutActivating);
                q->show();
                q->setAttribute(Qt::WA_ShowWithoutActivating, false);
            } else {
                q->show();
            }
            break;
        default: q->show(); break;
    }
    // A window that only shows comes up above the program's windows each
    // time, the one it belongs to too, however they were stacked meanwhile.
    if (cmd != sw::hide && q->isWindow() && (ex_style_ & ws::ex_no_activate)) q->raise();
}

bool Window::visible() const {
    QWidget* const q = widget();
    return q && q->isVisible();
}
void Window::enable(bool on) {
    QWidget* const q = widget();
    if (!q) return;
    if (!on) keep_focus_of(q);
    q->setEnabled(on);
    if (on) give_focus_back(q);
    // As on the system, a disabled window's own top-level windows (a job's
    // progress dialog with its cancel button) stay usable; one disabled by
    // itself stays so.
    if (!on)
        for (QWidget* c : q->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isWindow() && !c->testAttribute(Qt::WA_ForceDisabled)) c->setEnabled(true);
}
bool Window::enabled() const {
    QWidget* const q = widget();
    return q && q->isEnabled();
}

namespace {
// The text a window was given and what it showed of it: read back unchanged
// it is that text again, byte for byte (a path holding a name CP932 cannot
// hold, shown as itself, is the same path when the dialog reads it).
constexpr const char* given_text = "turfora_given_text";
constexpr const char* shown_text = "turfora_shown_text";
}  // namespace

void Window::set_text(std::string_view t) {
    QWidget* const q = widget();
    if (!q) return;
    QString s = qs(t);
    q->setProperty(given_text, QByteArray(t.data(), static_cast<qsizetype>(t.size())));
    q->setProperty(shown_text, s);
    if (auto* b = qobject_cast<QAbstractButton*>(q)) b->setText(s);
    else if (auto* l = qobject_cast<QLabel*>(q)) {
        if (!detail::set_static_text(l, s)) l->setText(s);
    } else if (auto* e = qobject_cast<QLineEdit*>(q)) e->setText(s);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(q)) pe->setPlainText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(q)) g->setTitle(s);
    else q->setWindowTitle(s);
}

std::string Window::text() const {
    QWidget* const q = widget();
    if (!q) return {};
    QString now;
    if (auto* b = qobject_cast<QAbstractButton*>(q)) now = b->text();
    else if (auto* l = qobject_cast<QLabel*>(q)) now = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(q)) now = e->text();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(q)) now = pe->toPlainText();
    else if (auto* g = qobject_cast<QGroupBox*>(q)) now = g->title();
    else now = q->windowTitle();
    const QVariant shown = q->property(shown_text);
    if (shown.isValid() && shown.toString() == now) return q->property(given_text).toByteArray().toStdString();
    return cp(now);
}

Window* Window::parent() const {
    QWidget* const q = widget();
    if (!q) return nullptr;
    return from_widget(q->parentWidget());
}

Window* Window::child(int id) const {
    QWidget* const q = widget();
    if (!q) return nullptr;
    for (QWidget* w : q->findChildren<QWidget*>()) {
        auto it = widget_map().find(w);
        if (it != widget_map().end() && it->second != this && it->second->id_ == id && it->second->parent() == this)
            return it->second;
    }
    return nullptr;
}

std::vector<Window*> Window::children() const {
    QWidget* const q = widget();
    std::vector<Window*> out;
    if (!q) return out;
    // Through the widgets Qt puts between (scroll areas, splitters); owned
    // top-level windows are no children.
    std::function<void(QWidget*)> walk = [&](QWidget* at) {
        for (QObject* o : at->children()) {
            if (!o->isWidgetType()) continue;
            auto* qw = static_cast<QWidget*>(o);
            if (qw->isWindow()) continue;
            if (Window* w = window_of(qw)) out.push_back(w);
            else walk(qw);
        }
    };
    walk(q);
    return out;
}

void Window::send_message_to_descendants(Message m, WParam w, LParam l, bool deep) {
    // Handles, not pointers: a handler may destroy windows on the way.
    std::vector<Handle> kids;
    for (Window* k : children()) kids.push_back(k->handle());
    for (Handle h : kids) {
        Window* k = from_handle(h);
        if (!k) continue;
        k->dispatch(m, w, l);
        if (deep && (k = from_handle(h))) k->send_message_to_descendants(m, w, l, true);
    }
}

void Window::set_topmost(bool on) {
    QWidget* const q = widget();
    ex_style_ = on ? (ex_style_ | ws::ex_topmost) : (ex_style_ & ~ws::ex_topmost);
    if (!q || !q->isWindow()) return;
    bool shown = q->isVisible();
    // Changing a window flag hides the window; show it again as it was.
    q->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) q->show();
}

void Window::set_opacity(int alpha) {
    QWidget* const q = widget();
    alpha_ = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    ex_style_ |= ws::ex_layered;
    if (q && q->isWindow()) q->setWindowOpacity(alpha_ / 255.0);
}

bool Window::minimized() const {
    QWidget* const q = widget();
    return q && q->isMinimized();
}

void Window::bring_to_top() {
    QWidget* const q = widget();
    if (!q) return;
    q->raise();
    if (q->isWindow()) q->activateWindow();
}

// ---------------------------------------------------------------------------
// Painting.

QImage* Window::surface() { return own_widget_ ? &own_widget_->surface() : nullptr; }

void Window::invalidate(bool erase) {
    QWidget* const q = widget();
    if (!q) return;
    invalidate(rr(q->rect()), erase);
}

void Window::invalidate(const Rect& r, bool erase) {
    QWidget* const q = widget();
    if (!q) return;
    *invalid_ += qr(r).intersected(q->rect());
    erase_pending_ = erase_pending_ || erase;
    q->update(qr(r));
}

void Window::validate() {
    expect_ui_thread();
    *invalid_ = QRegion();
    erase_pending_ = false;
}

void Window::update() {
    QWidget* const q = widget();
    if (!q || invalid_->isEmpty()) return;
    if (q->isVisible()) {
        q->repaint(*invalid_);
        // A widget the layer does not draw (a dialog, a control) has no
        // paint of ours to clear the mark: painted is painted.
        if (!own_widget_) validate();
    }
    // A hidden window still brings its pixels up to date.
    if (!invalid_->isEmpty()) paint_now(*invalid_);
}

void Window::paint_now(const QRegion&) {
    if (!own_widget_ || invalid_->isEmpty() || painting_) return;
    QRegion region = *invalid_;
    bool erase = erase_pending_;
    validate();
    painting_ = &region;
    painting_erase_ = erase;
    Handle self = handle_;
    if (erase) {
        PaintDC dc(*this);
        dispatch(msg::erase_background, reinterpret_cast<WParam>(static_cast<DC*>(&dc)), 0);
    }
    if (from_handle(self) == this) dispatch(msg::paint, 0, 0);
    if (from_handle(self) == this) painting_ = nullptr;
}

void Window::scroll(int dx, int dy, const Rect* scroll_rect, const Rect* clip_rect) {
    QWidget* const q = widget();
    QImage* img = surface();
    if (!img || (dx == 0 && dy == 0)) return;
    QRect client = qr(client_rect());
    QRect src = scroll_rect ? qr(*scroll_rect).intersected(client) : client;
    QRect area = clip_rect ? qr(*clip_rect).intersected(client) : client;
    QImage part = img->copy(src);
    {
        auto p = shared_painter(img);
        p->save();
        p->resetTransform();
        p->setClipRect(area);
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(src.topLeft() + QPoint(dx, dy), part);
        p->restore();
    }
    // Pending repaints move with the pixels; what the move uncovers repaints.
    QRegion moved = (*invalid_ & QRegion(src)).translated(dx, dy) & QRegion(area);
    *invalid_ = (*invalid_ - QRegion(src)) + moved;
    QRegion uncovered = (QRegion(src) & QRegion(area)) - QRegion(src.translated(dx, dy));
    *invalid_ += uncovered;
    if (!uncovered.isEmpty()) erase_pending_ = true;
    q->update(area);
}

void Window::set_background(Color c) {
    expect_ui_thread();
    background_ = c;
}

void Window::set_font(const Font* f, bool redraw) {
    QWidget* const q = widget();
    font_ = f;
    if (q && f) q->setFont(f->qfont());
    if (redraw) invalidate(true);
}

const Font* Window::font() const { return font_; }

// ---------------------------------------------------------------------------
// Scroll bars.

bool Window::scroll_bar_visible(int bar) const {
    if (bar != sb::horz && bar != sb::vert) return false;
    return scroll_[bar] && scroll_[bar]->shown;
}

void Window::show_scroll_bar(int bar, bool show) {
    expect_ui_thread();
    if (bar == sb::both) {
        show_scroll_bar(sb::horz, show);
        show_scroll_bar(sb::vert, show);
        return;
    }
    if (bar != sb::horz && bar != sb::vert) return;
    if (!scroll_[bar]) scroll_[bar] = std::make_unique<ScrollState>();
    if (scroll_[bar]->shown == show) return;
    scroll_[bar]->shown = show;
    layout_scroll_bars();
}

void Window::set_scroll_range(int bar, int min, int max, bool) {
    expect_ui_thread();
    if (bar != sb::horz && bar != sb::vert) return;
    if (!scroll_[bar]) scroll_[bar] = std::make_unique<ScrollState>();
    auto& s = *scroll_[bar];
    s.min = min;
    s.max = max;
    s.pos = std::clamp(s.pos, min, std::max(min, max));
    show_scroll_bar(bar, min < max);
    layout_scroll_bars();
}

void Window::scroll_range(int bar, int& min, int& max) const {
    min = max = 0;
    if ((bar == sb::horz || bar == sb::vert) && scroll_[bar]) {
        min = scroll_[bar]->min;
        max = scroll_[bar]->max;
    }
}

int Window::set_scroll_pos(int bar, int pos, bool) {
    expect_ui_thread();
    if (bar != sb::horz && bar != sb::vert) return 0;
    if (!scroll_[bar]) scroll_[bar] = std::make_unique<ScrollState>();
    auto& s = *scroll_[bar];
    int old = s.pos;
    int top = s.page > 0 ? s.max - static_cast<int>(s.page) + 1 : s.max;
    s.pos = std::clamp(pos, s.min, std::max(s.min, top));
    if (s.bar) {
        QSignalBlocker block(s.bar);
        s.bar->setValue(s.pos);
    }
    return old;
}

int Window::scroll_pos(int bar) const {
    if ((bar == sb::horz || bar == sb::vert) && scroll_[bar]) return scroll_[bar]->pos;
    return 0;
}

void Window::set_scroll_page(int bar, unsigned page) {
    expect_ui_thread();
    if (bar != sb::horz && bar != sb::vert) return;
    if (!scroll_[bar]) scroll_[bar] = std::make_unique<ScrollState>();
    scroll_[bar]->page = page;
    layout_scroll_bars();
}

void Window::layout_scroll_bars() {
    if (!own_widget_) return;
    int ext_v = system_metric(sm::cx_vscroll), ext_h = system_metric(sm::cy_hscroll);
    for (int b : {sb::horz, sb::vert}) {
        if (!scroll_[b]) continue;
        auto& s = *scroll_[b];
        if (s.shown && !s.bar) {
            s.bar = new WindowScrollBar(b == sb::vert ? Qt::Vertical : Qt::Horizontal, widget_);
            s.bar->setFocusPolicy(Qt::NoFocus);
            QScrollBar* qb = s.bar;
            Message m = b == sb::vert ? msg::vscroll : msg::hscroll;
            // The window decides the position: after each request the bar
            // shows what the window set, as the system's bars do.
            QObject::connect(qb, &QAbstractSlider::actionTriggered, qb, [this, b, m, qb](int action) {
                int code = -1;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd: code = sb::line_down; break;
                    case QAbstractSlider::SliderSingleStepSub: code = sb::line_up; break;
                    case QAbstractSlider::SliderPageStepAdd: code = sb::page_down; break;
                    case QAbstractSlider::SliderPageStepSub: code = sb::page_up; break;
                    case QAbstractSlider::SliderToMinimum: code = sb::top; break;
                    case QAbstractSlider::SliderToMaximum: code = sb::bottom; break;
                    case QAbstractSlider::SliderMove:
                        if (qb->isSliderDown()) {
                            dispatch(m, make_wparam(sb::thumb_track, qb->sliderPosition()), 0);
                            return;
                        }
                        break;
                    default: break;
                }
                Handle self = handle_;
                if (code >= 0) {
                    dispatch(m, make_wparam(code, 0), 0);
                    if (from_handle(self) == this) dispatch(m, make_wparam(sb::end_scroll, 0), 0);
                }
                if (from_handle(self) == this && scroll_[b]) qb->setSliderPosition(scroll_[b]->pos);
            });
            QObject::connect(qb, &QAbstractSlider::sliderReleased, qb, [this, b, m, qb] {
                Handle self = handle_;
                dispatch(m, make_wparam(sb::thumb_position, qb->sliderPosition()), 0);
                if (from_handle(self) == this) dispatch(m, make_wparam(sb::end_scroll, 0), 0);
                if (from_handle(self) == this && scroll_[b]) qb->setSliderPosition(scroll_[b]->pos);
            });
        }
        if (s.bar) {
            QSignalBlocker block(s.bar);
            int top = s.page > 0 ? s.max - static_cast<int>(s.page) + 1 : s.max;
            s.bar->setRange(s.min, std::max(s.min, top));
            s.bar->setPageStep(s.page > 0 ? static_cast<int>(s.page) : 1);
            s.bar->setValue(s.pos);
            s.bar->setVisible(s.shown);
        }
    }
    bool v = scroll_bar_visible(sb::vert), h = scroll_bar_visible(sb::horz);
    int W = widget_->width(), H = widget_->height();
    if (v) scroll_[sb::vert]->bar->setGeometry(W - ext_v, 0, ext_v, H - (h ? ext_h : 0));
    if (h) scroll_[sb::horz]->bar->setGeometry(0, H - ext_h, W - (v ? ext_v : 0), ext_h);
    Rect c = client_rect();
    Size now{c.width(), c.height()};
    if (now != last_client_ && handle_ && !destroying_) {
        last_client_ = now;
        dispatch(msg::size, size_type::restored, make_long(now.cx, now.cy));
    }
}

// ---------------------------------------------------------------------------
// Input, timers, properties.

void Window::set_capture() {
    QWidget* const q = widget();
    if (!q) return;
    if (captured && captured != this && captured->widget_) captured->widget_->releaseMouse();
    captured = this;
    if (q->isVisible()) q->grabMouse();
}

void Window::release_capture() {
    expect_ui_thread();
    if (captured && captured->widget_ && captured->widget_->isVisible()) captured->widget_->releaseMouse();
    captured = nullptr;
}

Window* Window::capture() { return captured; }

Window* Window::set_focus() {
    QWidget* const q = widget();
    Window* old = focus();
    if (!q) return old;
    give_focus(q);
    return old;
}

bool detail::blocked_by_modal(const QWidget* top) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !top || modal == top || !modal->isVisible()) return false;
    // A window the dialog owns (its progress window) is not blocked.
    for (const QWidget* o = top->parentWidget(); o; o = o->parentWidget())
        if (o == modal) return false;
    if (modal->windowModality() == Qt::ApplicationModal) return true;
    // Modal to its owner chain: blocked when the window is one of its owners.
    for (QWidget* o = modal->parentWidget(); o; o = o->parentWidget())
        if (o->window() == top) return true;
    return false;
}

void Window::set_focus_in_own_window() {
    QWidget* const q = widget();
    if (!q) return;
    // Qt gives an inactive window's control the focus for when the window
    // is active again, and moves the keyboard only in the active window.
    q->setFocus(Qt::OtherFocusReason);
}

void detail::give_focus(QWidget* w) {
    QWidget* top = w->window();
    // Activating a window that a modal dialog blocks would take the keyboard
    // from the dialog (a window manager obeys and the keys reach nothing):
    // the window keeps the focus for when it is active again.
    if (top->isVisible() && !top->isActiveWindow() && !blocked_by_modal(top)) {
        top->activateWindow();
        QApplication::setActiveWindow(top);
    }
    w->setFocus(Qt::OtherFocusReason);
}

Window* Window::focus() { return from_widget(QApplication::focusWidget()); }

std::string Window::class_name() const {
    if (!created_type_) return {};
    int status = 0;
    char* name = abi::__cxa_demangle(created_type_->name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : created_type_->name();
    std::free(name);
    return out;
}

bool Window::set_timer(std::uintptr_t id, unsigned ms) {
    expect_ui_thread();
    return handle_ && start_timer(handle_, id, ms);
}
bool Window::kill_timer(std::uintptr_t id) {
    expect_ui_thread();
    return handle_ && stop_timer(handle_, id);
}

void Window::set_prop(std::string_view name, std::intptr_t value) {
    expect_ui_thread();
    props_[std::string(name)] = value;
}
std::intptr_t Window::prop(std::string_view name) const {
    expect_ui_thread();
    auto it = props_.find(name);
    return it == props_.end() ? 0 : it->second;
}
std::intptr_t Window::remove_prop(std::string_view name) {
    expect_ui_thread();
    auto it = props_.find(name);
    if (it == props_.end()) return 0;
    auto v = it->second;
    props_.erase(it);
    return v;
}

// Used by set_cursor.
QWidget* cursor_widget() { return cursor_target; }

}  // namespace ui
