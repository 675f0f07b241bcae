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

#include "ui/menu.h"
#include "ui/window.h"

namespace ui {

enum class ControlKind {
    push_button, check_box, radio_button, group_box, static_text, edit, combo_box, list_box, list_view, tab,
    date_time, progress, spin, track_bar
};

// Control styles (low word; meaning by kind).
namespace ws {
// What a control of a template normally carries.
constexpr std::uint32_t child_visible = child | visible;
}  // namespace ws

// Dialog styles (a template's style, low word): center_mouse opens the
// dialog centred on the mouse pointer, moved as little as keeps it on the
// screen, in place of centred over its parent.
namespace ds {
constexpr std::uint32_t center_mouse = 0x1000;
}

namespace bs {
// push_like: a check box or radio button drawn as a button that stays down.
constexpr std::uint32_t push_button = 0x0, def_push_button = 0x1, check_box = 0x2, auto_check_box = 0x3,
                        radio_button = 0x4, auto_radio_button = 0x9, group_box = 0x7, push_like = 0x1000;
}
namespace tbs {
constexpr std::uint32_t horz = 0x0, vert = 0x2, no_ticks = 0x10;
}
namespace es {
constexpr std::uint32_t left = 0x0, center = 0x1, right = 0x2, multiline = 0x4, password = 0x20,
                        auto_vscroll = 0x40, auto_hscroll = 0x80, read_only = 0x800, want_return = 0x1000,
                        number = 0x2000;
}
namespace ss {
// icon shows an image (set_icon) in place of the text; notify reports clicks.
// A "&" in a static's text underlines the next character, and Alt with it
// moves the focus to the next control of the template (the edit it names),
// unless no_prefix.
constexpr std::uint32_t left = 0x0, center = 0x1, right = 0x2, icon = 0x3, no_prefix = 0x80, notify = 0x100,
                        center_image = 0x200, sunken = 0x1000;
}
namespace cbs {
constexpr std::uint32_t simple = 0x1, drop_down = 0x2, drop_down_list = 0x3, sort = 0x100;
}
namespace lbs {
// no_data: the box keeps no texts; its owner does (ListBox::set_text_source).
constexpr std::uint32_t notify = 0x1, sort = 0x2, multiple_sel = 0x8, no_integral_height = 0x100,
                        extended_sel = 0x800, no_data = 0x2000;
}
namespace uds {
// Spin (up-down) buttons: wrap past the ends, write the position into the
// buddy, sit on the buddy's right or left edge, take the previous control
// as buddy, step with the arrow keys in the buddy, lie horizontally, no
// thousands separators.
constexpr std::uint32_t wrap = 0x1, set_buddy_int = 0x2, align_right = 0x4, align_left = 0x8, auto_buddy = 0x10,
                        arrow_keys = 0x20, horz = 0x40, no_thousands = 0x80;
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
// ... and in NotifyHeader::code of notify. The right button's click and
// double click come apart from the left's (a right double click is never
// reported as dbl_clk). A list view reports set_focus when it gains the
// keyboard focus.
namespace nm { constexpr int click = -2, dbl_clk = -3, rclick = -5, rdbl_clk = -6, set_focus = -7; }
namespace lvn { constexpr int item_changed = -101, column_click = -108, get_disp_info = -150, key_down = -155; }
// Track bar requests in the low word of hscroll/vscroll.
namespace tb { constexpr int line_up = 0, line_down = 1, page_up = 2, page_down = 3, thumb_position = 4, thumb_track = 5, end_track = 8; }
namespace tcn { constexpr int sel_change = -551; }
namespace dtn { constexpr int date_time_change = -759; }
namespace udn { constexpr int delta_pos = -722; }
// Property sheet notifications to its pages.
namespace psn {
constexpr int set_active = -200, kill_active = -201, apply = -202, reset = -203, wiz_back = -206, wiz_next = -207,
              wiz_finish = -208, query_cancel = -209;
}

struct NotifyHeader {
    Handle from = 0;
    int id = 0;
    int code = 0;
};
// Key state of a list view's mouse notification (ListNotify::keys).
namespace lvkf { constexpr unsigned alt = 0x1, control = 0x2, shift = 0x4; }
// Notifications of list views carry the item and column; the mouse ones
// (nm::click, dbl_clk, rclick, rdbl_clk) also the keys held (lvkf::) and
// the point in the list's client coordinates. A click beside every row has
// item -1.
struct ListNotify {
    NotifyHeader hdr;
    int item = -1;
    int column = -1;
    unsigned keys = 0;
    Point point{};
};

// A key pressed in a list view (lvn::key_down).
struct ListKeyDown {
    NotifyHeader hdr;
    unsigned vk = 0;
    unsigned flags = 0;
};

// A spin button's request to move (udn::delta_pos): a non-zero answer
// refuses the move.
struct UpDownNotify {
    NotifyHeader hdr;
    int pos = 0;
    int delta = 0;
};

// An owner-data list view asks its parent for what it shows
// (lvn::get_disp_info): the parent copies the text of (item, sub_item) into
// text (at most text_max bytes with the terminating NUL) or points text at
// its own NUL-terminated CP932 string.
namespace lvif { constexpr unsigned text = 0x1; }
struct ListDispInfo {
    NotifyHeader hdr;
    unsigned mask = lvif::text;
    int item = 0;
    int sub_item = 0;
    char* text = nullptr;
    int text_max = 0;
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
    // The window's extended style; ws::ex_tool_window makes a top-level
    // dialog a tool window (a small caption, no taskbar entry).
    std::uint32_t ex_style = 0;
};

// Helper for templates written as the system's resource lines:
// control(id, kind, text, style, x, y, width, height).
ControlTemplate control(int id, ControlKind kind, std::string_view text, std::uint32_t style, int x, int y, int cx,
                        int cy);

// The dialog templates the programs hold, each registered where it is
// defined (a namespace-scope TemplateRegistration), so that one check can
// walk them all.
void register_template(const DialogTemplate& t);
std::vector<const DialogTemplate*> registered_templates();
struct TemplateRegistration {
    explicit TemplateRegistration(const DialogTemplate& t) { register_template(t); }
};
// What is wrong with a template (empty when nothing): an id used twice
// (static texts and group boxes may share -1 and 0), a control outside the
// dialog or of no size.
std::vector<std::string> template_faults(const DialogTemplate& t);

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
class SpinButton;
class TrackBar;
class DataExchange;

// Makes the control of a template line, in place of the layer's own class.
using ControlFactory = std::function<std::unique_ptr<Control>(Window* parent, const ControlTemplate& t,
                                                              const Rect& pixels)>;

class Dialog : public Window {
public:
    explicit Dialog(DialogTemplate tpl);
    ~Dialog() override;

    // Modal: creates the dialog, runs it until end_dialog and destroys it;
    // answers the end code (-1 when it could not be created). The dialog
    // blocks its owner chain only, unless set_modal_to_program.
    int do_modal(Window* parent = nullptr);
    // The next do_modal blocks every window of the program, the modeless
    // ones owned by the desktop too (a dialog whose work another window
    // must not touch meanwhile).
    void set_modal_to_program(bool on) { program_modal_ = on; }
    bool modal_to_program() const { return program_modal_; }
    // A template style of ws::popup without caption or sizing border makes
    // a dialog without a frame (a popup beside a grid).
    // Modeless: creates and shows it; the caller destroys it.
    bool create_modeless(Window* parent);
    void end_dialog(int result);
    // The icon of the dialog's title bar (a top-level dialog's own).
    void set_icon(const Bitmap* image);
    // The system menu of a top-level dialog: items added here arrive as
    // msg::sys_command (posted). The layer shows it on Alt+Space or at
    // show_system_menu, as the window system keeps its own out of reach. A
    // template style with ws::minimize_box (0x20000) gives the dialog a
    // minimise button.
    Menu& system_menu() { return system_menu_; }
    void show_system_menu(Point screen);
    bool pre_translate_message(const Msg& m) override;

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
    SpinButton* spin(int id) const;
    TrackBar* track_bar(int id) const;
    // Item texts and numbers (CP932).
    void set_item_text(int id, std::string_view text);
    std::string item_text(int id) const;
    void set_item_int(int id, int value);
    int item_int(int id, bool* ok = nullptr) const;

    // Radio buttons: checks id and unchecks the others of first..last;
    // answers the checked one of first..last (0 for none).
    void check_radio_button(int first, int last, int id);
    int checked_radio_button(int first, int last) const;
    // The radio buttons of the group that starts at first: the radio
    // buttons after it in template order up to the next control with
    // ws::group.
    std::vector<Button*> radio_group(int first) const;

    // Data exchange: save moves the controls' values into the variables
    // (with their range checks), else the variables into the controls.
    // A failed check has shown its message and focused its control; the
    // answer is then false.
    bool update_data(bool save = true);

    // The control of this id is made by the factory (a class derived from
    // the layer's control of its kind); set before the dialog is created.
    void set_control_class(int id, ControlFactory make);
    template <class C>
    void use_control(int id) {
        set_control_class(id, [](Window* p, const ControlTemplate& t, const Rect& px) -> std::unique_ptr<Control> {
            return std::make_unique<C>(p, t, px);
        });
    }

    const DialogTemplate& dialog_template() const { return tpl_; }
    DialogUnits units() const { return units_; }
    const Font& dialog_font() const { return *font_; }

protected:
    // After the controls exist; true lets the system set the focus. The
    // base fills the controls (update_data(false)).
    virtual bool on_init_dialog();
    // The base takes the controls' values (update_data()) and ends with
    // id::ok; a failed check keeps the dialog open.
    virtual void on_ok();
    virtual void on_cancel();
    // The close box, msg::close: the base cancels (on_cancel). A dialog
    // whose close means something else (destroys it, hides it, ends it
    // with its own code) overrides this.
    void on_close() override;
    // The exchanges and checks of the dialog (ddx_*, ddv_* of ui/ddx.h).
    virtual void do_data_exchange(DataExchange& dx);
    // Notifications of controls (notify): answer the result.
    virtual LResult on_notify(const NotifyHeader& hdr);
    LResult window_proc(Message m, WParam w, LParam l) override;
    QWidget* make_widget(QWidget* parent) override;
    // The background asks the dialog itself with msg::ctl_color_dlg (wParam
    // a CtlColor holding the default colours, lParam the dialog's handle);
    // a non-zero answer paints the CtlColor's background.
    bool on_erase_background(DC& dc) override;

private:
    friend class DialogWidget;
    void build_controls();
    DialogTemplate tpl_;
    std::unique_ptr<Font> font_;
    DialogUnits units_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<std::pair<int, ControlFactory>> factories_;
    Menu system_menu_;
    int result_ = 0;
    bool modal_ = false;
    bool program_modal_ = false;
};

}  // namespace ui
