#pragma once
// Windows as objects with handles. A window receives the system's messages
// through window_proc, which hands the standard ones to the on_* handlers;
// a derived window overrides the handlers it needs and window_proc for its
// own messages (user, registered), calling the base for the rest.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "ui/gdi.h"
#include "ui/handle.h"
#include "ui/message.h"
#include "ui/thread_check.h"
#include "ui/types.h"

class QWidget;
class QImage;
class QRegion;

namespace ui {

class DC;
class PaintDC;
namespace detail {
class WindowWidget;
}

// A message as pre_translate_message sees it.
struct Msg {
    Handle window = 0;
    Message message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
};

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window: with ws::child a child of parent, else a top-level
    // window owned by parent (when given). rect is in the parent's client
    // coordinates (screen coordinates for top-level windows). Sends create
    // (false from on_create fails the creation) and size.
    bool create(Window* parent, std::uint32_t style, const Rect& rect, std::string_view text = {}, int id = 0,
                std::uint32_t ex_style = 0);
    // Sends destroy, destroys the child windows, releases the handle and ends
    // with post_nc_destroy. Safe to call twice.
    void destroy();
    bool is_created() const { return widget_ != nullptr; }
    // Between destroy's start and the release of its handle.
    bool destroying() const { return destroying_; }

    Handle handle() const { return handle_; }
    static Window* from_handle(Handle h);
    // The window's Qt widget. Every call that changes or reads a widget
    // comes through here, so here the layer checks that the window's thread
    // calls it (expect_ui_thread, naming the caller): a setter that reaches
    // its widget this way is checked.
    QWidget* widget(std::source_location where = std::source_location::current()) const {
        expect_ui_thread(where);
        return widget_;
    }
    static Window* from_widget(const QWidget* w);

    // Messages to this window: send runs the handler now and answers its
    // result; post queues the message and returns at once.
    LResult send(Message m, WParam w = 0, LParam l = 0);
    bool post(Message m, WParam w = 0, LParam l = 0);

    // Geometry, in client coordinates unless named otherwise.
    Rect client_rect() const;
    Rect window_rect() const;  // screen coordinates
    void move(const Rect& r, bool repaint = true);
    Point client_to_screen(Point p) const;
    Point screen_to_client(Point p) const;

    // State.
    void show(int cmd = sw::show);
    bool visible() const;
    void enable(bool on = true);
    bool enabled() const;
    void set_text(std::string_view cp932);
    std::string text() const;
    Window* parent() const;
    int id() const { return id_; }
    void set_id(int id) { id_ = id; }
    // The child window (or control) with this id, or null.
    Window* child(int id) const;
    // The direct child windows, first made first.
    std::vector<Window*> children() const;
    // Sends the message to every child window, and with deep to theirs too
    // (parents before their children).
    void send_message_to_descendants(Message m, WParam w = 0, LParam l = 0, bool deep = true);
    // Asks the window for its size limits again (msg::get_min_max_info) and
    // applies them; create asks once.
    void update_size_limits();
    std::uint32_t style() const { return style_; }
    std::uint32_t ex_style() const { return ex_style_; }
    void bring_to_top();
    // A top-level window above the others (ws::ex_topmost), and one drawn
    // with a constant opacity, 0 (clear) to 255 (solid; ws::ex_layered).
    void set_topmost(bool on);
    bool topmost() const { return (ex_style_ & ws::ex_topmost) != 0; }
    void set_opacity(int alpha);
    int opacity() const { return alpha_; }
    bool minimized() const;

    // Painting. invalidate marks an area for the next paint; update paints
    // what is marked now; scroll moves the client pixels and marks what they
    // uncover.
    void invalidate(bool erase = true);
    void invalidate(const Rect& r, bool erase = true);
    void validate();
    void update();
    void scroll(int dx, int dy, const Rect* scroll_rect = nullptr, const Rect* clip_rect = nullptr);
    Color background() const { return background_; }
    void set_background(Color c);

    // The font the window's text and controls use.
    void set_font(const Font* font, bool redraw = true);
    const Font* font() const;

    // The window's own scroll bars (sb::horz, sb::vert). A range with
    // min < max shows the bar and one with min == max hides it.
    void show_scroll_bar(int bar, bool show);
    void set_scroll_range(int bar, int min, int max, bool redraw = true);
    void scroll_range(int bar, int& min, int& max) const;
    int set_scroll_pos(int bar, int pos, bool redraw = true);  // clamped; answers the previous
    int scroll_pos(int bar) const;
    void set_scroll_page(int bar, unsigned page);
    bool scroll_bar_visible(int bar) const;

    // Input.
    void set_capture();
    static void release_capture();
    static Window* capture();
    Window* set_focus();  // answers the window that had the focus
    // This window becomes the focus of its own top-level window without
    // activating it: it has the keyboard at once when that window is the
    // active one, else once the window is next activated. For a window that
    // acts on another window's message (a list filled again when another
    // window saved): the keyboard stays in the window the user is in.
    void set_focus_in_own_window();
    static Window* focus();
    // The name of the class the window was made as ("" for a control the
    // layer made from a template without a class of the program's).
    std::string class_name() const;

    // Timers: msg::timer with the id in wParam every ms milliseconds; setting
    // an id again restarts it.
    bool set_timer(std::uintptr_t id, unsigned ms);
    bool kill_timer(std::uintptr_t id);

    // Window properties: named values that other code can read by name.
    void set_prop(std::string_view name, std::intptr_t value);
    std::intptr_t prop(std::string_view name) const;
    std::intptr_t remove_prop(std::string_view name);

    // Called for key and mouse messages before they reach their target,
    // for the target and each window above it, innermost first; true
    // swallows the message.
    virtual bool pre_translate_message(const Msg& m);

    // The layer's message dispatch (public so that the layer can call it).
    LResult dispatch(Message m, WParam w, LParam l);
    // The pixels of a window the layer draws (null for controls).
    QImage* surface();

protected:
    virtual LResult window_proc(Message m, WParam w, LParam l);
    // What the system does with a message nobody handled.
    LResult default_proc(Message m, WParam w, LParam l);

    // Makes the Qt widget of the window; controls make their own kind.
    virtual QWidget* make_widget(QWidget* parent);
    // Puts a window being made at the rectangle create was given, before
    // its contents are made (so that they are laid out at the final size).
    virtual void place_new(const Rect& rect);
    // Adopts a widget made elsewhere (controls of dialogs).
    void attach(QWidget* widget, std::uint32_t style, int id);

    virtual bool on_create();
    virtual void on_destroy();
    // The last call on a window; a window that owns itself deletes itself here.
    virtual void post_nc_destroy();
    virtual void on_size(int type, int cx, int cy);
    virtual void on_paint();
    virtual bool on_erase_background(DC& dc);
    virtual void on_mouse_move(unsigned flags, Point p);
    virtual void on_lbutton_down(unsigned flags, Point p);
    virtual void on_lbutton_up(unsigned flags, Point p);
    virtual void on_lbutton_dblclk(unsigned flags, Point p);
    virtual void on_rbutton_down(unsigned flags, Point p);
    virtual void on_rbutton_up(unsigned flags, Point p);
    // delta in 120ths of a notch, forward positive; screen position.
    virtual bool on_mouse_wheel(unsigned flags, int delta, Point screen);
    virtual void on_nc_mouse_move(int hit, Point screen);
    virtual void on_key_down(unsigned vk, unsigned repeat, unsigned flags);
    virtual void on_key_up(unsigned vk, unsigned repeat, unsigned flags);
    virtual void on_char(unsigned ch, unsigned repeat, unsigned flags);
    virtual void on_set_focus(Window* old);
    virtual void on_kill_focus(Window* next);
    virtual bool on_set_cursor(Window* w, int hit, Message m);
    virtual void on_timer(std::uintptr_t id);
    virtual void on_vscroll(int code, int pos, Window* bar);
    virtual void on_hscroll(int code, int pos, Window* bar);
    virtual bool on_command(int id, int code, Handle control);
    virtual void on_close();
    // The client area's new origin (parent client or screen coordinates).
    virtual void on_move(int x, int y);
    // state: wa::active, wa::inactive.
    virtual void on_activate(int state, Window* other, bool minimized);
    virtual void on_show_window(bool show, int status);
    // Fill in the limits the window needs (minimum tracking size ...).
    virtual void on_get_min_max_info(MinMaxInfo& info);

    // For the destructor of a class that destroys its window: a window made
    // as a class derived further would miss its on_destroy, which is a fault
    // (debug builds stop with a message; release builds destroy it here).
    void destroy_in_destructor(const std::type_info& level);

private:
    friend class detail::WindowWidget;
    friend class PaintDC;
    friend class ClientDC;
    friend class ScrollBarLink;
    struct ScrollState;
    void layout_scroll_bars();
    void release_widget();
    void paint_now(const QRegion& region);

    QWidget* widget_ = nullptr;
    detail::WindowWidget* own_widget_ = nullptr;  // null for adopted widgets (controls)
    Handle handle_ = 0;
    int id_ = 0;
    std::uint32_t style_ = 0;
    std::uint32_t ex_style_ = 0;
    Color background_;
    const Font* font_ = nullptr;
    std::unique_ptr<ScrollState> scroll_[2];
    std::map<std::string, std::intptr_t, std::less<>> props_;
    std::unique_ptr<QRegion> invalid_;
    bool erase_pending_ = false;
    // The area and device of the paint in progress, for PaintDC.
    const QRegion* painting_ = nullptr;
    bool painting_erase_ = false;
    bool destroying_ = false;
    int alpha_ = 255;
    Size last_client_{};
    // The class the window was made as (null for adopted controls).
    const std::type_info* created_type_ = nullptr;
};

}  // namespace ui
