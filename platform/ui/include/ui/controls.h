#pragma once
// Controls: windows over Qt's widgets, made by dialogs from their templates.
// Every text is CP932.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"
#include "ui/window.h"

namespace ui {

class Control : public Window {
public:
    Control(ControlKind kind, Window* parent, const ControlTemplate& t, const Rect& pixels);
    ControlKind kind() const { return kind_; }

protected:
    // Sends the parent command (code, id) or notify, after the control
    // itself has seen it: a derived control that handles its own
    // notification (true) keeps it from the parent.
    void notify_command(int code);
    LResult notify(NotifyHeader& hdr);
    virtual bool reflect_command(int code);
    virtual bool reflect_notify(NotifyHeader& hdr, LResult& result);

private:
    ControlKind kind_;
};

// Colours a parent gives a static, or a read-only edit, before it draws
// (msg::ctl_color_static, wParam points at this, lParam is the control's
// handle; answer non-zero after setting them).
struct CtlColor {
    Color text = 0;
    Color background = 0;
    bool transparent = false;  // the parent's background shows through
};

// Static texts, images (ss::icon) and links (set_link: a hand cursor and
// underlined text; a click reports stn::clicked).
namespace stn { constexpr int clicked = 0; }
class Static : public Control {
public:
    Static(Window* parent, const ControlTemplate& t, const Rect& pixels);
    void set_icon(const Bitmap* image);
    const Bitmap* icon() const { return icon_; }
    void set_link(bool on);
    bool is_link() const { return link_; }
    // Asks the parent for colours again and repaints.
    void refresh_colors();

private:
    const Bitmap* icon_ = nullptr;
    bool link_ = false;
};

class Edit : public Control {
public:
    Edit(Window* parent, const ControlTemplate& t, const Rect& pixels);
    // The most bytes (CP932) the user can type; 0 for no limit.
    void set_limit(int bytes);
    int limit() const { return limit_; }
    void set_read_only(bool on);
    bool read_only() const;
    void set_sel(int start, int end);
    // A multi-line edit of a dialog (or a form) types a tab on Ctrl+Tab;
    // Tab and Shift+Tab leave it, as the dialog manager moves the focus.
    bool pre_translate_message(const Msg& m) override;

private:
    void enforce_limit();
    int limit_ = 0;
    bool adjusting_ = false;
};

class Button : public Control {
public:
    Button(Window* parent, const ControlTemplate& t, const Rect& pixels);
    // Check state of check boxes and radio buttons: 0 off, 1 on.
    int check() const;
    void set_check(int state);
    void click();
    bool is_radio() const;
    // Auto check boxes and radio buttons change their state when clicked;
    // the others (bs::check_box, bs::radio_button) only report the click.
    bool is_auto() const;
};

class ComboBox : public Control {
public:
    ComboBox(Window* parent, const ControlTemplate& t, const Rect& pixels);
    int add_string(std::string_view text);  // answers the index
    int insert_string(int index, std::string_view text);
    void delete_string(int index);
    void reset_content();
    int count() const;
    int cur_sel() const;  // -1 for none
    void set_cur_sel(int index);
    std::string text_at(int index) const;
    void set_item_data(int index, std::intptr_t data);
    std::intptr_t item_data(int index) const;
    int find_exact(std::string_view text) const;
};

class ListBox : public Control {
public:
    ListBox(Window* parent, const ControlTemplate& t, const Rect& pixels);
    int add_string(std::string_view text);
    void reset_content();
    int count() const;
    int cur_sel() const;
    void set_cur_sel(int index);
    // Multiple selection.
    void set_sel(int index, bool on);
    bool selected(int index) const;
    std::vector<int> selected_items() const;
    std::string text_at(int index) const;
    void set_item_data(int index, std::intptr_t data);
    std::intptr_t item_data(int index) const;

    // A box without texts of its own (lbs::no_data), for long lists: the
    // owner keeps the lines and says how many there are; the box asks the
    // source for a row's text when it draws the row (only the rows in
    // view), when it copies it (Ctrl+C) and for text_at. add_string and
    // the item data do nothing there.
    using TextSource = std::function<std::string(int index)>;
    void set_text_source(TextSource source);
    // The owner's lines changed: the first `dropped` rows went, then the
    // box has `count` rows, the new ones at the end (the rows between stay
    // what they were, selected or not).
    void set_rows(int count, int dropped = 0);
};

class ListView : public Control {
public:
    ListView(Window* parent, const ControlTemplate& t, const Rect& pixels);
    ~ListView() override;
    // Alignment 0 left, 1 centre, 2 right; width in pixels.
    int insert_column(int index, std::string_view header, int alignment, int width);
    int column_count() const;
    // A column's width in pixels (as the user left it); 0 past the columns.
    int column_width(int column) const;
    int insert_item(int index, std::string_view text);
    bool set_item_text(int item, int column, std::string_view text);
    std::string item_text(int item, int column) const;
    void set_item_data(int item, std::intptr_t data);
    std::intptr_t item_data(int item) const;
    void delete_all_items();
    // Removes one row (with its data, image and check); false past the rows.
    bool delete_item(int item);
    int item_count() const;
    // Owner data: the rows' texts come from the owner on demand, from the
    // text source when one is set, else from the parent's answers to
    // lvn::get_disp_info (ListDispInfo), asked for the rows it shows.
    void set_item_count(int count);
    using TextSource = std::function<std::string(int item, int column)>;
    void set_text_source(TextSource source);
    int selected_item() const;  // the first selected, -1 for none
    void select_item(int item, bool on = true);
    std::vector<int> selected_items() const;
    // The row with the focus (the keyboard's current row), -1 for none.
    void set_focused_item(int item);
    int focused_item() const;
    // Scrolls the row into view.
    void ensure_visible(int item);
    // Images shown before the first column's texts.
    void set_item_image(int item, const Bitmap* image);
    void set_full_row_select(bool on);
    // Check boxes before the rows (lvs_ex::check_boxes).
    void set_extended_style(unsigned ex);
    unsigned extended_style() const;
    bool check(int item) const;
    void set_check(int item, bool on);
    // Sorts the rows by the owner's comparison of their item data
    // (negative: a before b), keeping texts, data, images and checks
    // together; the sort is stable.
    void sort_items(const std::function<int(std::intptr_t a, std::intptr_t b)>& compare);
    // The first row from start + 1 on (from 0 with -1) whose first column
    // is the text, or starts with it when partial; -1 when none. Case is
    // ignored as the system does.
    int find_item(std::string_view text, int start = -1, bool partial = false) const;

private:
    struct Model;
    std::unique_ptr<Model> model_;
};

namespace lvs_ex {
constexpr unsigned grid_lines = 0x1, check_boxes = 0x4, full_row_select = 0x20;
}

class TabControl : public Control {
public:
    TabControl(Window* parent, const ControlTemplate& t, const Rect& pixels);
    int insert_item(int index, std::string_view text);
    // A tab's caption; out of range: "" and nothing changed.
    std::string item_text(int index) const;
    void set_item_text(int index, std::string_view text);
    // Removes every tab (no selection-change notice).
    void delete_all_items();
    int count() const;
    int cur_sel() const;
    void set_cur_sel(int index);
    // The area below the tabs, in the parent's client coordinates.
    Rect display_rect() const;
    // Moves the control: r is the whole of it (the tabs and their pages'
    // area), in the parent's client coordinates.
    void place(const Rect& r);
    // Turns step tabs on, round the row (-1: the tab before), as a click on
    // that tab does: the selection notice goes out.
    void turn(int step);
};

// The keys that turn the tabs of a dialog or a property sheet wherever the
// focus is in it: Ctrl+Tab and Ctrl+Page Down the next tab (1),
// Ctrl+Shift+Tab and Ctrl+Page Up the one before (-1); else 0.
int tab_turn_of(const Msg& m);

class DateTimePicker : public Control {
public:
    DateTimePicker(Window* parent, const ControlTemplate& t, const Rect& pixels);
    // yyyymmdd.
    int date() const;
    void set_date(int yyyymmdd);
    void set_range(int min_yyyymmdd, int max_yyyymmdd);
    // The shown format in the system's form ("yyyy'年'MM'月'dd'日'" and
    // with HH, mm for times); empty goes back to the short date.
    void set_format(std::string_view cp932);
    // Date and time as time_t (local time), and a range of them.
    std::time_t time() const;
    void set_time(std::time_t t);
    void set_range_time(std::time_t lo, std::time_t hi);
};

class ProgressBar : public Control {
public:
    ProgressBar(Window* parent, const ControlTemplate& t, const Rect& pixels);
    void set_range(int min, int max);
    // Sets the position and paints the bar at once.
    void set_pos(int pos);
    // Sets the position and only marks the bar: it is painted with its
    // parent's next paint (one paint for the bar and its neighbours).
    void set_pos_unpainted(int pos);
    int pos() const;
};

// A track bar: a thumb over a range; moves reach the parent as hscroll
// (vscroll when tbs::vert) with tb:: codes and the bar's handle.
class TrackBar : public Control {
public:
    TrackBar(Window* parent, const ControlTemplate& t, const Rect& pixels);
    void set_range(int min, int max);
    int range_min() const;
    int range_max() const;
    void set_pos(int pos);
    int pos() const;
    void set_tic_freq(int freq);
    void set_page_size(int size);
};

// The spin (up-down) button: arrows that step a position within a range,
// with an optional buddy control (normally an edit) that shows it.
class SpinButton : public Control {
public:
    SpinButton(Window* parent, const ControlTemplate& t, const Rect& pixels);
    ~SpinButton() override;
    // The up (right) arrow moves toward upper, which may be below lower.
    void set_range(int lower, int upper);
    void range(int& lower, int& upper) const;
    // Clamped to the range; answers the previous position. With
    // uds::set_buddy_int the buddy shows the new one.
    int set_pos(int pos);
    // The position. With uds::set_buddy_int it is first taken from the
    // buddy's text; error is set when that text is no number in the range
    // (the last position is answered then).
    int pos(bool* error = nullptr) const;
    // Answers the previous buddy. With uds::align_right or align_left the
    // spin moves onto that edge of the buddy, which gives up the room.
    Window* set_buddy(Window* buddy);
    Window* buddy() const;
    // One arrow step as the user makes it: positive up (right), negative
    // down (left). The parent is asked first (udn::delta_pos, non-zero
    // refuses), then told (vscroll or hscroll: sb::thumb_position with the
    // new position, then sb::end_scroll). Answers whether it moved.
    bool step(int arrows);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    void show_in_buddy();
};

}  // namespace ui
