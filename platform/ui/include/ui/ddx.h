#pragma once
// Data exchange between a dialog's controls and its variables, with range
// checks. A dialog lists its exchanges in do_data_exchange; update_data(false)
// fills the controls, update_data(true) reads them back and checks them.
// A failed read or check shows the system's message (a warning box through
// win::message_box), puts the focus on the control (an edit's text
// selected) and skips the rest of the exchange; update_data answers false.
//
//     void do_data_exchange(ui::DataExchange& dx) override {
//         ui::ddx_text(dx, 2331, value_);
//         ui::ddv_min_max_int(dx, value_, 0, 9999);
//     }
#include <string>

namespace ui {

class Dialog;
class Window;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save);
    Dialog& dialog() const { return dialog_; }
    // true: controls to variables (with checks); false: variables to controls.
    bool saving() const { return save_; }
    bool failed() const { return failed_; }
    // The control of the next exchange; the checks that follow name it.
    // Null when the dialog has no such control.
    Window* prepare(int id);
    Window* last_control() const;
    // Shows text (CP932) as the system's warning, then fails on the last control.
    void fail_with(const std::string& text);
    // Marks the exchange failed and focuses the last control.
    void fail();

private:
    Dialog& dialog_;
    bool save_;
    bool failed_ = false;
    int last_id_ = 0;
};

// Texts of edits and other controls.
void ddx_text(DataExchange& dx, int id, std::string& value);
// Whole numbers in edits: "%d" out; in, blanks around an optional sign and
// digits, else "not a whole number".
void ddx_text(DataExchange& dx, int id, int& value);
// Check boxes: 0 off, 1 on.
void ddx_check(DataExchange& dx, int id, int& value);
// The radio group starting at first_id (Dialog::radio_group): the index of
// the checked button, -1 for none.
void ddx_radio(DataExchange& dx, int first_id, int& value);
// Combo and list boxes by selected index (-1 for none) ...
void ddx_cb_index(DataExchange& dx, int id, int& value);
void ddx_lb_index(DataExchange& dx, int id, int& value);
// ... and by text: out, the first item that begins with the text (an
// editable combo shows the text itself when none does); in, the edit's text
// or the selected item's.
void ddx_cb_string(DataExchange& dx, int id, std::string& value);
void ddx_lb_string(DataExchange& dx, int id, std::string& value);
// Date pickers, yyyymmdd.
void ddx_date(DataExchange& dx, int id, int& yyyymmdd);

// Checks, on reading only, of the value the exchange before them read.
void ddv_min_max_int(DataExchange& dx, int value, int min, int max);
// Length in CP932 bytes; on filling it limits the edit to that many bytes.
void ddv_max_chars(DataExchange& dx, const std::string& value, int count);

}  // namespace ui
