#pragma once
// Control bars of frames: the flat toolbar (tips and fly-by texts from the
// string of each command: "fly-by text\ntip"), the status bar with panes by
// id and width, and the dialog bar made from a template. Bars bring their
// buttons and panes up to date through the frame's command route at idle.
#include <string>
#include <string_view>
#include <vector>

#include "ui/frame.h"

namespace ui {

// Ids of the standard bars.
namespace bar_id {
constexpr int toolbar = 0xE800, status_bar = 0xE801, dialog_bar = 0xE805;
}

class ToolBar : public Window {
public:
    ~ToolBar() override;
    // Made in the frame, docked at its top.
    bool create_bar(FrameWnd& frame, int id = bar_id::toolbar);
    // The buttons of a toolbar resource (false when there is none).
    bool load(int resource_id);
    void set_buttons(const ToolbarResource& t);
    int button_count() const;
    int command_at(int index) const;  // 0 for a separator
    bool button_enabled(int id) const;
    bool button_checked(int id) const;
    std::string tip(int id) const;
    // A button as the user presses it.
    void press(int id);
    // Runs the update handlers of the buttons through the frame.
    void update_cmd_ui(FrameWnd& target);

protected:
    QWidget* make_widget(QWidget* parent) override;
    LResult window_proc(Message m, WParam w, LParam l) override;

private:
    FrameWnd* frame_ = nullptr;
    bool flyby_ = false;
};

// Pane styles.
namespace sbps {
constexpr unsigned normal = 0x0, no_borders = 0x100, popout = 0x200, disabled = 0x4000, stretch = 0x8000;
}

class StatusBar : public Window {
public:
    ~StatusBar() override;
    bool create_bar(FrameWnd& frame, int id = bar_id::status_bar);
    // One pane per id (cmd::separator for the message pane); indicator
    // widths come from their texts.
    bool set_indicators(const std::vector<int>& ids);
    void set_pane_info(int index, int id, unsigned style, int width);
    int pane_count() const { return static_cast<int>(panes_.size()); }
    int pane_id(int index) const;
    int command_to_index(int id) const;  // -1 when none
    void set_pane_text(int index, std::string_view cp932);
    std::string pane_text(int index) const;
    // The pane's rectangle in the bar's client coordinates.
    Rect pane_rect(int index) const;
    // Keeps a control over a pane (a progress bar) when the bar changes size.
    void keep_over_pane(int index, Window* control);
    // The message pane: a text, or the idle text ("ﾚﾃﾞｨ").
    void set_message(std::string_view cp932);
    void set_idle();
    void update_cmd_ui(FrameWnd& target);

protected:
    void on_paint() override;
    void on_size(int type, int cx, int cy) override;
    LResult window_proc(Message m, WParam w, LParam l) override;

private:
    struct Pane {
        int id = 0;
        unsigned style = 0;
        int width = 0;
        std::string text;
        Handle kept = 0;
    };
    void place_kept();
    std::vector<Pane> panes_;
    FrameWnd* frame_ = nullptr;
};

// A bar made from a dialog template, docked at a side of the frame.
class DialogBar : public Dialog {
public:
    explicit DialogBar(DialogTemplate tpl);
    ~DialogBar() override;
    bool create_bar(FrameWnd& frame, FrameWnd::Side side = FrameWnd::Side::left, int id = bar_id::dialog_bar);

protected:
    void on_ok() override {}
    void on_cancel() override {}
    // A button the bar does not handle itself is a command of the frame.
    bool on_command(int id, int code, Handle control) override;

private:
    FrameWnd* frame_ = nullptr;
};

// The bars' layout (shown or hidden) under a profile section
// ("ControlBars\State"); a damaged or missing entry leaves the bar as it is.
void save_bar_state(const std::vector<Window*>& bars, std::string_view section);
void load_bar_state(FrameWnd& frame, const std::vector<Window*>& bars, std::string_view section);

}  // namespace ui
