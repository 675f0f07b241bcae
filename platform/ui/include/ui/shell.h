#pragma once
// Shell services the programs call: window placement, dropped files, file
// and folder dialogs, opening addresses and files, printing and previewing
// a view, waiting for a worker thread that sends to the user interface, and
// column widths for the font on screen.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dc.h"
#include "ui/frame.h"

class QPrintPreviewWidget;

namespace ui {

// --- placement -------------------------------------------------------------------

namespace wpf {
constexpr unsigned set_min_position = 0x1, restore_to_maximized = 0x2;
}
struct WindowPlacement {
    unsigned flags = 0;
    int show_cmd = sw::show_normal;
    Point min_position{-1, -1};
    Point max_position{-1, -1};
    Rect normal;
};
WindowPlacement get_window_placement(const Window& w);
// Shows the window with the placement's show command at its normal
// rectangle; restore_to_maximized with a minimised window restores it
// maximised.
bool set_window_placement(Window& w, const WindowPlacement& p);
// Ten numbers "%i:%i:..." in the order flags, show command, minimised x, y,
// maximised x, y, normal left, top, right, bottom; nullopt unless all ten
// read, every position is within 100000 of the origin and the rectangle is
// sane.
std::string format_placement(const WindowPlacement& p);
std::optional<WindowPlacement> parse_placement(std::string_view text);
// The placement kept under name in section "Settings" of the program's
// profile: true only when the value parses as above (p is left alone
// otherwise); the writer stores format_placement's text.
bool read_window_placement(WindowPlacement& p, std::string_view name);
bool write_window_placement(const WindowPlacement& p, std::string_view name);

// --- menus at a point --------------------------------------------------------------

// Shows the menu at a screen point, owned by owner, and returns at once. A
// chosen item reaches the owner as msg::command (its id, code 0), posted as
// the window system posts it;
// about_to_show runs before the menu and each of its popups opens, with that
// menu, so that the owner can check or enable its items.
void track_popup_menu(std::shared_ptr<Menu> menu, Point screen, Window& owner,
                      std::function<void(Menu&)> about_to_show = {});

// --- dropped files -----------------------------------------------------------------

// What msg::drop_files carries (wParam points at it): the names (CP932
// Windows-style paths), where they were dropped and whether Ctrl was down.
// Names CP932 cannot hold are carried whole (win::from_fs_path); a name the
// window system could not read (bytes that are no UTF-8, which it shows as
// U+FFFD) names no file, and is in refused (UTF-8) instead.
struct DroppedFiles {
    std::vector<std::string> files;
    std::vector<std::string> refused;
    Point point;
    bool control = false;
};
void drag_accept_files(Window& w, bool accept = true);
// Delivers a drop as the window system does (for tests and for programs
// that receive names another way): UTF-8 file-system paths.
void drop_files(Window& w, const std::vector<std::string>& utf8_paths, Point at, bool control);

// --- file dialogs ------------------------------------------------------------------

namespace ofn {
constexpr unsigned read_only = 0x1, overwrite_prompt = 0x2, hide_read_only = 0x4, no_change_dir = 0x8,
                   allow_multi_select = 0x200, path_must_exist = 0x800, file_must_exist = 0x1000,
                   explorer = 0x80000;
}
class FileDialog {
public:
    // filter: "説明|*.txt;*.csv|すべて|*.*||" as the system's class library
    // writes it; default_ext without the dot.
    FileDialog(bool open, std::string_view default_ext = {}, std::string_view file_name = {}, unsigned flags = 0,
               std::string_view filter = {}, Window* parent = nullptr);
    ~FileDialog();
    void set_title(std::string_view cp932) { title_ = std::string(cp932); }
    void set_initial_dir(std::string_view cp932) { dir_ = std::string(cp932); }
    // id::ok or id::cancel.
    int do_modal();
    // The chosen names, whole (CP932 Windows-style paths, carrying what CP932
    // cannot hold); a name the dialog could not read (shown with U+FFFD) is
    // refused and listed in refused() (UTF-8).
    const std::vector<std::string>& paths() const { return paths_; }
    std::string path() const { return paths_.empty() ? std::string() : paths_.front(); }
    const std::vector<std::string>& refused() const { return refused_; }
    // Called with the Qt dialog once it is shown (tests drive it).
    static void set_driver(std::function<void(QWidget* dialog)> fn);

private:
    bool open_;
    std::string ext_, name_, filter_, title_, dir_;
    unsigned flags_;
    Window* parent_;
    std::vector<std::string> paths_, refused_;
};
// A folder chosen by the user into folder (CP932); false when cancelled.
bool browse_for_folder(Window* parent, std::string_view title, std::string& folder);

// --- opening addresses, files and programs -----------------------------------------

// http, https and file addresses open in the user's programs through
// xdg-open, the address as one argument; other schemes are refused.
bool open_url(std::string_view url_cp932);
// A document file opens in the program the desktop chooses for it.
bool open_document(std::string_view path_cp932);

// --- printing a view ---------------------------------------------------------------

// Asks for the printer (the print dialog; its page range from info) and
// keeps the choice in info.settings; false when cancelled.
bool prepare_printing(PrintInfo& info, Window* parent);
// Prints the view: prepare (the view sets its pages and usually calls
// prepare_printing), begin, prepare-DC and print per page, end.
bool print_view(ViewBase& view, std::string_view doc_name);
// The same pages in Qt's preview; the widget is shown in a dialog over
// parent and answered (null when the view refused).
QPrintPreviewWidget* preview_view(ViewBase& view, Window* parent);

// --- workers -----------------------------------------------------------------------

// Waits on the user-interface thread until done() holds, answering the
// messages other threads send meanwhile (their send_message calls return);
// nothing else runs. False after timeout_ms.
bool wait_answering_sends(const std::function<bool()>& done, int timeout_ms);

// --- column widths -----------------------------------------------------------------

// A width in pixels given for 96 dpi and half-width characters of half an
// em, for a device of dpi and this font: px * dpi / 96 * (digit advance /
// half the em), never below 1.
int scale_width(int px96, const Font& font, int dpi = 96);

}  // namespace ui
