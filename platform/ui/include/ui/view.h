#pragma once
// Documents and views: a view shows its document in a frame, is told of its
// changes, draws, prints and names the control that takes the keyboard.
#include <string>
#include <string_view>
#include <vector>

#include "ui/command.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace ui {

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

}  // namespace ui
