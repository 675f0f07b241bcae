#pragma once
// Frames and command routing. A command (menu, accelerator, toolbar
// button) goes to the frame, which offers it to its active child frame,
// that child's active view, the view's document, the child itself, the
// frame and last the application; the first with a handler takes it.
// Update requests (enable, check, text) take the same way; a command
// nobody handles is disabled.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/command.h"
#include "ui/menu.h"
#include "ui/window.h"

class QMenu;
class QMenuBar;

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

}  // namespace ui
