#pragma once
// The multiple-document frame and its child frames.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/frame_window.h"

class QMdiArea;
class QMdiSubWindow;

namespace ui {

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

}  // namespace ui
