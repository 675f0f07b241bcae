#pragma once
// Frames, documents, views and command routing: the shell the programs'
// windows live in. A command (menu, accelerator, toolbar button) goes to the
// frame, which offers it to its active child frame, that child's active
// view, the view's document, the child itself, the frame and last the
// application; the first with a handler takes it. Update requests
// (enable, check, text) take the same way; a command nobody handles is
// disabled.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/command.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/window.h"

class QMenu;
class QMenuBar;
class QMdiArea;
class QMdiSubWindow;

namespace ui {

// Ids of the system the shell uses.
namespace cmd {
constexpr int file_print = 0xE107, file_print_preview = 0xE109, app_exit = 0xE141, window_arrange = 0xE130,
              window_cascade = 0xE132, window_tile_horz = 0xE133, window_tile_vert = 0xE134, next_pane = 0xE150,
              prev_pane = 0xE151, first_mdi_child = 0xFF00, last_mdi_child = 0xFFFF;
// The window popup lists nine children; this item opens the list of them all.
constexpr int mdi_more_windows = first_mdi_child + 9;
// Status bar indicators and the idle message string.
constexpr int separator = 0, indicator_caps = 0xE701, indicator_num = 0xE702, indicator_scrl = 0xE703,
              indicator_kana = 0xE706, idle_message = 0xE001;
// The first pane of a frame or splitter; pane (row, col) is pane_first + row * 16 + col.
constexpr int pane_first = 0xE900;
}  // namespace cmd
// System menu commands (msg::sys_command).
namespace sc {
constexpr int size = 0xF000, move = 0xF010, minimize = 0xF020, maximize = 0xF030, close = 0xF060,
              restore = 0xF120;
}
namespace msg {
constexpr Message mdi_create = 0x0220, mdi_destroy = 0x0221, mdi_next = 0x0224, mdi_get_active = 0x0229,
                  idle_update_cmd_ui = 0x0363;
}
// Window styles of frames.
namespace ws {
constexpr std::uint32_t minimize_box = 0x00020000, maximize_box = 0x00010000,
                        overlapped_window = caption | sys_menu | thick_frame | minimize_box | maximize_box;
}

class ViewBase;
class FrameWnd;

class Document : public CmdTarget {
public:
    ~Document() override;
    void add_view(ViewBase* v);
    void remove_view(ViewBase* v);
    const std::vector<ViewBase*>& views() const { return views_; }
    // Tells every view but sender (on_update with hint and object).
    void update_all_views(ViewBase* sender, LParam hint = 0, void* object = nullptr);
    const std::string& title() const { return title_; }
    void set_title(std::string_view cp932) { title_ = std::string(cp932); }

private:
    std::vector<ViewBase*> views_;
    std::string title_;
};

// What printing and preview tell a view.
struct PrintInfo {
    int min_page = 1, max_page = 0xFFFF;  // the document's pages (max set by the view)
    int from_page = 1, to_page = 0xFFFF;  // the pages asked for
    int current_page = 1;
    bool continue_printing = true;  // a view without a page count stops by clearing it
    bool preview = false;
    Rect draw_rect;  // the printable area in device pixels
    PrintSettings settings;  // the printer chosen (prepare_printing)
    void* user = nullptr;
};
// The view part of a window: its document, updates, activation, drawing
// and printing. View, ScrollView and FormView carry it.
class ViewBase : public CmdTarget {
public:
    ~ViewBase() override;
    Document* document() const { return document_; }
    void set_document(Document* d);
    // The window of the view.
    virtual Window& view_window() = 0;
    // Makes the view's window as a child of parent.
    virtual bool create_view(Window* parent, int id, const Rect& r) = 0;
    // The frame the view is in (the nearest frame above it).
    FrameWnd* parent_frame();

    // Called by the document; the base repaints.
    virtual void on_update(ViewBase* sender, LParam hint, void* object);
    virtual void on_initial_update();
    virtual void on_activate_view(bool activate, ViewBase* activated, ViewBase* deactivated);
    virtual void on_draw(DC& dc);
    // Printing: prepare sets the page count (max_page) and answers false to
    // cancel; then begin, per page prepare-DC and print, then end.
    virtual bool on_prepare_printing(PrintInfo& info);
    virtual void on_begin_printing(DC& dc, PrintInfo& info);
    virtual void on_prepare_dc(DC& dc, PrintInfo* info);
    virtual void on_print(DC& dc, PrintInfo& info);
    virtual void on_end_printing(DC& dc, PrintInfo& info);

    // The control that takes the keyboard when the view's child window
    // opens or is activated, and when its tabs turn. By default: the page
    // on show of its tab control (the page, or its first control that
    // takes the focus), else its first control that takes the focus by
    // Tab, else the view itself when it does. A view names another by
    // overriding it (null: none).
    virtual Window* main_control();

    // The view, then its document.
    bool on_cmd_msg(int id, int code, CmdUI* ui) override;

private:
    Document* document_ = nullptr;
};

// A drawn view: on_draw paints it.
class View : public Window, public ViewBase {
public:
    ~View() override;
    Window& view_window() override { return *this; }
    bool create_view(Window* parent, int id, const Rect& r) override;

protected:
    void on_paint() override;
    void on_set_focus(Window* old) override;
};

// A view larger than its window: scroll bars over the total size, on_draw
// in document coordinates.
class ScrollView : public View {
public:
    ~ScrollView() override;
    void set_scroll_sizes(Size total, Size page = {}, Size line = {});
    Size total_size() const { return total_; }
    Point scroll_position() const;
    void scroll_to_position(Point p);

protected:
    void on_paint() override;
    void on_size(int type, int cx, int cy) override;
    void on_vscroll(int code, int pos, Window* bar) override;
    void on_hscroll(int code, int pos, Window* bar) override;
    bool on_mouse_wheel(unsigned flags, int delta, Point screen) override;

private:
    void update_bars();
    void scroll_by(int bar, int code, int pos);
    Size total_{}, page_{}, line_{};
    bool settling_bars_ = false;
};

// A view over a dialog template: its controls, data exchange and
// notifications as a dialog's.
class FormView : public Dialog, public ViewBase {
public:
    explicit FormView(DialogTemplate tpl);
    ~FormView() override;
    Window& view_window() override { return *this; }
    bool create_view(Window* parent, int id, const Rect& r) override;
    bool on_cmd_msg(int id, int code, CmdUI* ui) override { return ViewBase::on_cmd_msg(id, code, ui); }

    // Ctrl+Tab and Ctrl+Shift+Tab turn the form's tabs (its first tab
    // control), wherever the focus is in the form.
    bool pre_translate_message(const Msg& m) override;

protected:
    // A form never ends as a dialog does on Enter or Esc.
    void on_ok() override {}
    void on_cancel() override {}
    // A turn of its tabs (a click, a key) gives the keyboard to the new
    // page's control, unless the keys are on the tabs themselves.
    LResult window_proc(Message m, WParam w, LParam l) override;

private:
    bool turning_ = false;  // Ctrl+Tab turns the tabs and gives the keyboard itself
};

class Splitter;

// A frame: menu, accelerators, bars around a client (a view, a splitter or
// the client area of child frames), the active view and the title.
class FrameWnd : public Window, public CmdTarget {
public:
    FrameWnd();
    ~FrameWnd() override;

    // The menu shown and the accelerators in force (a copy of the table).
    void set_menu(std::shared_ptr<Menu> menu);
    std::shared_ptr<Menu> menu() const { return menu_; }
    void set_accelerators(const AcceleratorTable* table);
    const AcceleratorTable* accelerators() const { return accel_ ? &*accel_ : nullptr; }
    // The command the accelerators in force give a key, or 0.
    int accelerator_command(unsigned vk, unsigned modifiers) const;
    // The menu that is on screen (a child's in a multiple-document frame).
    virtual std::shared_ptr<Menu> shown_menu() const { return menu_; }
    QMenuBar* menu_bar() const { return menu_bar_; }

    // The base title; a multiple-document frame adds " - " and the active
    // child's title.
    void set_title(std::string_view cp932);
    const std::string& title() const { return title_; }

    // The client: the window between the bars.
    void set_client(Window* w);
    Window* client() const { return client_; }
    // Bars take their room from the edges in the order added (0 top,
    // 1 bottom, 2 left, 3 right).
    enum class Side { top, bottom, left, right };
    void add_bar(Window* bar, Side side);
    void remove_bar(Window* bar);
    void recalc_layout();
    // Shows or hides a bar and lays out again.
    void show_bar(Window* bar, bool show);

    ViewBase* active_view() const;
    void set_active_view(ViewBase* v, bool focus = true);
    // Where the keyboard goes back to when the control that had it is gone
    // (Esc from a menu): the active view's main control; a
    // multiple-document frame's active child's (null for none).
    virtual Window* keyboard_target();

    // The frame and its bars bring their update state up to date (idle).
    virtual void on_idle_update();
    // Before a popup opens: change it here (run-time items); then the update
    // handlers of its items run.
    virtual void on_init_menu_popup(Menu& popup);
    // Runs the update handlers of a menu's items and applies them.
    void update_menu(Menu& popup);
    // Sends a command as a menu would.
    void run_command(int id);
    // Text for the message pane while a command is highlighted: the part of
    // its string resource before "\n".
    virtual std::string message_string(int id) const;

    // The system menu: items added here arrive as msg::sys_command. The
    // window system keeps its own menu out of reach of Qt programs, so the
    // layer shows this one (Alt+Space, or show_system_menu).
    Menu& system_menu() { return system_menu_; }
    // Shows it at a screen point; answers the Qt menu while it is open.
    QMenu* show_system_menu(Point screen);
    // A refused close is a close handler that does not call the base.

    // The route: active view (and its document), the frame, the application.
    bool on_cmd_msg(int id, int code, CmdUI* ui) override;

    // The minimum size of the window (0 for none).
    void set_min_track_size(Size s);
    // The icon of the window (a child frame's in its frame's title bar).
    virtual void set_icon(const Bitmap* image);

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool on_create() override;
    void on_size(int type, int cx, int cy) override;
    bool on_command(int id, int code, Handle control) override;
    bool pre_translate_message(const Msg& m) override;
    void on_get_min_max_info(MinMaxInfo& info) override;
    LResult window_proc(Message m, WParam w, LParam l) override;
    // Make the client here (views, a splitter); false fails the creation.
    virtual bool on_create_client();
    // The accelerators to try for a key, in order.
    virtual std::vector<const AcceleratorTable*> accelerator_chain() const;
    void rebuild_menu_bar();
    virtual void update_title();
    // Next and previous pane within a splitter around the active view.
    bool pane_command(int id, int code, CmdUI* ui);
    // The application route after the frame (child frames skip it).
    virtual bool route_to_app() const { return true; }

    std::string title_;

private:
    friend class MdiFrame;
    std::shared_ptr<Menu> menu_;
    std::optional<AcceleratorTable> accel_;
    QMenuBar* menu_bar_ = nullptr;
    Window* client_ = nullptr;
    std::vector<std::pair<Window*, Side>> bars_;
    Handle active_view_ = 0;
    ViewBase* active_view_ptr_ = nullptr;
    Menu system_menu_;
    Size min_track_{};
};

class MdiChild;

// The area of child frames inside a multiple-document frame.
class MdiClient : public Window {
public:
    ~MdiClient() override;
    QMdiArea* area() const;

protected:
    QWidget* make_widget(QWidget* parent) override;
};

// The multiple-document frame: child frames in its client area, each with
// the menu and accelerators of its kind.
class MdiFrame : public FrameWnd {
public:
    MdiFrame();
    ~MdiFrame() override;
    MdiClient& mdi_client() { return mdi_client_; }
    // The active child (null for none); maximized tells whether it is.
    MdiChild* active_child(bool* maximized = nullptr) const;
    void mdi_activate(MdiChild* child);
    // The next child behind the active one becomes active and the active
    // one goes to the back (Ctrl+F6); with previous, the child at the back
    // comes to the front (Ctrl+Shift+F6). Minimised children are passed.
    void mdi_next(bool previous = false);
    // Each child at its normal size (a maximised one restored), stepped
    // down and right by the caption's height from the area's top left, the
    // active child last and in front; minimised children stay. A child
    // whose caption would leave the area, or reach past its right edge,
    // starts again at the top left.
    void cascade();
    void tile(bool horizontal = true);
    std::vector<MdiChild*> child_frames() const;
    // Whether the frame is switching, arranging, opening, closing,
    // maximising or restoring children: the focus moves Qt makes meanwhile
    // are its own, not the user's (see MdiChild::take_keyboard).
    bool switching() const { return switching_; }
    // The children the window popup lists, in its order: the first nine,
    // the active child in the ninth place when it comes later.
    std::vector<MdiChild*> listed_children() const;
    // "ウィンドウの選択": every child in a list; the one chosen is activated.
    void choose_window();

    std::shared_ptr<Menu> shown_menu() const override;
    bool on_cmd_msg(int id, int code, CmdUI* ui) override;
    void on_init_menu_popup(Menu& popup) override;
    Window* keyboard_target() override;

protected:
    bool on_create_client() override;
    std::vector<const AcceleratorTable*> accelerator_chain() const override;
    // After the accelerators: the children's keys, Ctrl+F4 (close the
    // active child), Ctrl+F6 and Ctrl+Shift+F6 (next and previous child).
    bool pre_translate_message(const Msg& m) override;
    void update_title() override;

private:
    friend class MdiChild;
    friend class ChildSubWindow;
    // Qt moves the focus on its own while it changes children: putting a
    // maximised child back hides its contents, which passes the focus on
    // to the next control (a tab row), the child it activates gets the
    // focus Qt last saw there or its first control by Tab (a year box), a
    // closed child hands it to whatever comes next. For the life of one,
    // the frame is switching: those moves are neither kept nor followed by
    // the active view, and when the outermost ends the active child's
    // keyboard goes back to its control (unless left, below).
    class Switch {
    public:
        explicit Switch(MdiFrame& f);
        ~Switch();
        Switch(const Switch&) = delete;
        Switch& operator=(const Switch&) = delete;
        // At the end: the focus stays where a click put it (and is the
        // child's control), or is left to the caller (a child that opens).
        void clicked() { end_ = End::clicked; }
        void leave_keyboard() { end_ = End::none; }

    private:
        enum class End { back, clicked, none };
        Handle frame_;
        bool outer_;
        End end_ = End::back;
    };
    void child_activated(MdiChild* now);
    void child_gone(MdiChild* child);
    // The active child's keyboard back on its control, after a switch.
    void settle_keyboard();
    MdiClient mdi_client_;
    Handle active_ = 0;
    bool maximize_next_ = false;  // a maximised child closed: the next active one is maximised
    bool switching_ = false;
};

// A child frame of a multiple-document frame.
class MdiChild : public FrameWnd {
public:
    MdiChild();
    ~MdiChild() override;
    // Makes the child in the frame's client area; style ws::maximize
    // opens it maximised, ws::minimize minimised (rect is then its normal
    // place).
    bool create_child(MdiFrame& frame, std::uint32_t style, const Rect& rect, std::string_view title);
    MdiFrame* mdi_frame() const { return frame_; }
    bool maximized() const;
    // Minimised in the client area.
    bool minimized_child() const;
    // Where the child is when neither maximised nor minimised (the frame
    // rectangle it goes back to).
    Rect normal_rect() const;
    // The child's frame, title bar included, in the client area's
    // coordinates (the rectangle create_child takes), and moving it there
    // (a maximised child stays as it is).
    Rect frame_rect() const;
    void set_frame_rect(const Rect& r);
    void mdi_activate();
    // How take_keyboard chooses.
    enum class Take {
        unless_in,  // nothing when the focus is in the child already (a click on one of its controls)
        back,       // the control kept, wherever Qt has put the focus meanwhile
        fresh,      // the main control, whatever had it (a child that opens)
    };
    // Puts the keyboard in the child: on the control of the child that had
    // it last, while that still shows and takes it (a drawn pane that takes
    // no Tab too), else on the active view's main control.
    void take_keyboard(Take how = Take::unless_in);
    // The focus widget kept as the child's control, when it qualifies.
    void keep_focus(QWidget* w);
    // The control take_keyboard gives the keyboard to (null for none).
    Window* keyboard_control(bool fresh = false) const;
    // The menu and accelerators the frame shows while this child is active.
    void set_shared_menu(std::shared_ptr<Menu> menu, const AcceleratorTable* accelerators);
    QMdiSubWindow* sub_window() const;
    void set_icon(const Bitmap* image) override;
    // The view, then the child itself (the frame and the application come
    // after, by the frame).
    bool on_cmd_msg(int id, int code, CmdUI* ui) override;

protected:
    QWidget* make_widget(QWidget* parent) override;
    void place_new(const Rect& rect) override;
    LResult window_proc(Message m, WParam w, LParam l) override;
    // msg::mdi_activate: activated or deactivated, with the other child.
    virtual void on_mdi_activate(bool activate, Window* activated, Window* deactivated);
    bool pre_translate_message(const Msg&) override { return false; }
    bool route_to_app() const override { return false; }
    void update_title() override;

private:
    // Whether a focus move in the child is the user's to keep: the child is
    // the active one, settled, and no switch is under way.
    bool keeps_focus_moves() const;
    MdiFrame* frame_ = nullptr;
    struct Sub;
    std::unique_ptr<Sub> sub_;
};

// A static splitter of rows (or columns): panes made by the program, the
// rows sized by it; F6 and Shift+F6 move between panes.
class Splitter : public Window {
public:
    ~Splitter() override;
    bool create_static(Window* parent, int rows, int cols, int id = cmd::pane_first);
    static int pane_id(int row, int col) { return cmd::pane_first + row * 16 + col; }
    bool create_pane(int row, int col, ViewBase& view, Size initial);
    Window* pane(int row, int col) const;
    // The size of a row (a column for a splitter of columns) and its minimum.
    void set_row_info(int row, int ideal, int min);
    void set_column_info(int col, int ideal, int min) { set_row_info(col, ideal, min); }
    void recalc_layout();
    // The next (or previous) pane's view becomes active.
    void activate_next(bool previous = false);
    int rows() const { return rows_; }
    int cols() const { return cols_; }

protected:
    QWidget* make_widget(QWidget* parent) override;

private:
    int rows_ = 1, cols_ = 1;
    std::vector<std::pair<int, int>> sizes_;  // ideal, min per row
};

// Dialogs as the pages of a tab control: each page is a child dialog over
// the tab's display area, shown when its tab is chosen.
class TabPages {
public:
    TabPages() = default;
    ~TabPages();
    // The tab control and the window the pages are made in (its parent).
    void attach(TabControl* tab);
    bool add_page(Dialog& page, std::string_view title);
    // Shows the page of the selected tab (call on tcn::sel_change).
    void show_selected();
    Dialog* page(int index) const;
    int count() const { return static_cast<int>(pages_.size()); }

private:
    TabControl* tab_ = nullptr;
    std::vector<Dialog*> pages_;
};

}  // namespace ui
