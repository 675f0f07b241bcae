#pragma once
// Dialogs built from the system's templates: control ids, kinds, texts,
// styles and geometry in dialog units, converted to pixels with the dialog
// font as the system does. Controls are windows reached by id; their
// notifications reach the dialog as command and notify messages with the
// system's codes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ui {

enum class ControlKind {
    push_button, check_box, radio_button, group_box, static_text, edit, combo_box, list_box, list_view, tab,
    date_time, progress
};

// Control styles (low word; meaning by kind).
namespace ws {
// What a control of a template normally carries.
constexpr std::uint32_t child_visible = child | visible;
}  // namespace ws

namespace bs {
constexpr std::uint32_t push_button = 0x0, def_push_button = 0x1, check_box = 0x2, auto_check_box = 0x3,
                        radio_button = 0x4, auto_radio_button = 0x9, group_box = 0x7;
}
namespace es {
constexpr std::uint32_t left = 0x0, center = 0x1, right = 0x2, multiline = 0x4, password = 0x20,
                        auto_vscroll = 0x40, auto_hscroll = 0x80, read_only = 0x800, want_return = 0x1000,
                        number = 0x2000;
}
namespace ss {
constexpr std::uint32_t left = 0x0, center = 0x1, right = 0x2, center_image = 0x200, sunken = 0x1000;
}
namespace cbs {
constexpr std::uint32_t simple = 0x1, drop_down = 0x2, drop_down_list = 0x3, sort = 0x100;
}
namespace lbs {
constexpr std::uint32_t notify = 0x1, sort = 0x2, multiple_sel = 0x8, no_integral_height = 0x100,
                        extended_sel = 0x800;
}
namespace lvs {
constexpr std::uint32_t report = 0x1, single_sel = 0x4, show_sel_always = 0x8, owner_data = 0x1000,
                        no_column_header = 0x4000, no_sort_header = 0x8000;
}

// Notification codes: in the high word of command's wParam ...
namespace bn { constexpr int clicked = 0; }
namespace en { constexpr int set_focus = 0x100, kill_focus = 0x200, change = 0x300; }
namespace cbn { constexpr int sel_change = 1, dbl_clk = 2; }
namespace lbn { constexpr int sel_change = 1, dbl_clk = 2; }
// ... and in NotifyHeader::code of notify.
namespace nm { constexpr int click = -2, dbl_clk = -3; }
namespace lvn { constexpr int item_changed = -101, column_click = -108, get_disp_info = -150; }
namespace tcn { constexpr int sel_change = -551; }
namespace dtn { constexpr int date_time_change = -759; }

struct NotifyHeader {
    Handle from = 0;
    int id = 0;
    int code = 0;
};
// Notifications of list views carry the item and column.
struct ListNotify {
    NotifyHeader hdr;
    int item = -1;
    int column = -1;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::static_text;
    std::string text;  // CP932
    std::uint32_t style = 0;
    Rect rect;  // dialog units: left, top, right = left + width, bottom = top + height
    std::uint32_t ex_style = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;  // CP932
    std::string font_face = "ＭＳ Ｐゴシック";
    int font_points = 9;
    std::uint32_t style = ws::popup | ws::caption | ws::sys_menu;
    int cx = 0, cy = 0;  // dialog units
    std::vector<ControlTemplate> controls;
};

// Helper for templates written as the system's resource lines:
// control(id, kind, text, style, x, y, width, height).
ControlTemplate control(int id, ControlKind kind, std::string_view text, std::uint32_t style, int x, int y, int cx,
                        int cy);

// The dialog base units of a font: the average width of the letters and the
// character height.
struct DialogUnits {
    int base_x = 0, base_y = 0;
};
DialogUnits dialog_units(const Font& font);
// Dialog units to pixels: x * base_x / 4 and y * base_y / 8, rounded.
Rect map_dialog_rect(const Rect& r, DialogUnits units);

class Control;
class Edit;
class Button;
class ComboBox;
class ListBox;
class ListView;
class TabControl;
class DateTimePicker;
class ProgressBar;

class Dialog : public Window {
public:
    explicit Dialog(DialogTemplate tpl);
    ~Dialog() override;

    // Modal: creates the dialog, runs it until end_dialog and destroys it;
    // answers the end code (-1 when it could not be created).
    int do_modal(Window* parent = nullptr);
    // Modeless: creates and shows it; the caller destroys it.
    bool create_modeless(Window* parent);
    void end_dialog(int result);

    // Controls by id; the typed forms answer null for another kind.
    Window* item(int id) const { return child(id); }
    Edit* edit(int id) const;
    Button* button(int id) const;
    ComboBox* combo(int id) const;
    ListBox* list_box(int id) const;
    ListView* list_view(int id) const;
    TabControl* tab(int id) const;
    DateTimePicker* date_time(int id) const;
    ProgressBar* progress(int id) const;
    // Item texts and numbers (CP932).
    void set_item_text(int id, std::string_view text);
    std::string item_text(int id) const;
    void set_item_int(int id, int value);
    int item_int(int id, bool* ok = nullptr) const;

    const DialogTemplate& dialog_template() const { return tpl_; }
    DialogUnits units() const { return units_; }
    const Font& dialog_font() const { return *font_; }

protected:
    // After the controls exist; true lets the system set the focus.
    virtual bool on_init_dialog();
    virtual void on_ok();
    virtual void on_cancel();
    // Notifications of controls (notify): answer the result.
    virtual LResult on_notify(const NotifyHeader& hdr);
    LResult window_proc(Message m, WParam w, LParam l) override;
    QWidget* make_widget(QWidget* parent) override;

private:
    friend class DialogWidget;
    void build_controls();
    DialogTemplate tpl_;
    std::unique_ptr<Font> font_;
    DialogUnits units_;
    std::vector<std::unique_ptr<Control>> controls_;
    int result_ = 0;
    bool modal_ = false;
};

}  // namespace ui
