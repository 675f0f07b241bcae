#pragma once
// Menus, accelerators and the resources the programs hold as C++ tables:
// menus, accelerator tables, toolbars, strings and images by the system's
// ids. Texts are CP932; "&" marks the mnemonic and "\t" starts the key text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gdi.h"

class QMenu;
class QWidget;

namespace ui {

// Menu item flags (the system's values).
namespace mf {
constexpr unsigned string = 0x0, grayed = 0x1, disabled = 0x2, checked = 0x8, popup = 0x10, separator = 0x800,
                   by_command = 0x0, by_position = 0x400;
}

// One line of a menu table: a command (id), a separator (flags
// mf::separator) or a popup (its lines).
struct MenuLine {
    MenuLine(std::string_view t, int i = 0, unsigned f = 0) : text(t), id(i), flags(f) {}
    MenuLine(std::string_view t, std::vector<MenuLine> lines) : text(t), flags(mf::popup), popup(std::move(lines)) {}
    std::string text;
    int id = 0;
    unsigned flags = 0;
    std::vector<MenuLine> popup;
};
inline MenuLine menu_separator() { return MenuLine({}, 0, mf::separator); }

class Menu {
public:
    struct Item {
        std::string text;
        int id = 0;
        unsigned flags = 0;
        std::shared_ptr<Menu> popup;
    };

    Menu() = default;
    static std::shared_ptr<Menu> from_table(const std::vector<MenuLine>& lines);

    void append(unsigned flags, int id, std::string_view text);
    void append_popup(std::string_view text, std::shared_ptr<Menu> popup);
    // Before the item at pos (or at the end when pos is past it).
    void insert(int pos, unsigned flags, int id, std::string_view text, std::shared_ptr<Menu> popup = nullptr);
    // By command id (searching popups too) or by position; false when none.
    bool remove(int which, unsigned by = mf::by_command);
    void clear();

    int count() const { return static_cast<int>(items_.size()); }
    const Item& at(int pos) const { return items_[static_cast<std::size_t>(pos)]; }
    int item_id(int pos) const;  // -1 for a popup, 0 for a separator
    Menu* sub_menu(int pos) const;
    // The item of a command id here or in a popup, or null.
    Item* find(int id);
    const Item* find(int id) const;

    // Answers the previous state (mf::checked or 0, mf::grayed or 0); -1
    // when the id is not in the menu.
    int check_item(int id, bool on);
    int enable_item(int id, bool on);
    bool checked(int id) const;
    bool enabled(int id) const;
    bool set_item_text(int id, std::string_view text);
    std::string item_text(int id) const;

    // Called after every change (frames rebuild what they show).
    void set_changed(std::function<void()> fn) { changed_ = std::move(fn); }

private:
    void touch();
    std::vector<Item> items_;
    std::function<void()> changed_;
};

// Accelerators: virt holds fvirt:: flags, key is a virtual key (or a
// character without fvirt::virtkey).
namespace fvirt {
constexpr unsigned virtkey = 0x1, shift = 0x4, control = 0x8, alt = 0x10;
}
struct Accel {
    unsigned virt = fvirt::virtkey;
    unsigned key = 0;
    int cmd = 0;
};
class AcceleratorTable {
public:
    AcceleratorTable() = default;
    explicit AcceleratorTable(std::vector<Accel> entries) : entries_(std::move(entries)) {}
    // The command of a key with these modifiers (fvirt::shift|control|alt), or 0.
    int translate(unsigned vk, unsigned modifiers) const;
    const std::vector<Accel>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Accel> entries_;
};
// The modifier keys down during the key message being handled (fvirt flags).
unsigned current_key_modifiers();
// The modifier keys held as the latest key or mouse event found them (fvirt
// flags): what a command asks when it acts on Shift or Ctrl held, wherever
// it came from (a button, a menu, a key).
unsigned held_key_modifiers();

// A toolbar resource: button size, the command of each button (0 for a
// separator) and the image strip, one button image after the other for
// the non-separator buttons.
struct ToolbarResource {
    int button_cx = 16, button_cy = 15;
    std::vector<int> commands;
    std::shared_ptr<Bitmap> images;
};

// The programs' resources by id, registered once at start (or by a static
// registration in the file that defines them).
namespace res {
void add_menu(int id, std::vector<MenuLine> lines);
// A fresh copy each time, as loading a menu resource makes a new menu.
std::shared_ptr<Menu> load_menu(int id);
void add_accelerators(int id, std::vector<Accel> entries);
const AcceleratorTable* accelerators(int id);
void add_toolbar(int id, ToolbarResource t);
const ToolbarResource* toolbar(int id);
void add_string(int id, std::string text);
// Empty when missing.
std::string load_string(int id);
void add_image(int id, std::shared_ptr<Bitmap> image);
std::shared_ptr<Bitmap> image(int id);
}  // namespace res

// Builds the Qt menu of a menu (popups included); about_to_show runs before
// each popup opens, with the popup's menu, so that its owner can update it.
void fill_qmenu(QMenu* target, Menu& menu, const std::function<void(Menu&)>& about_to_show,
                const std::function<void(int)>& chosen);

}  // namespace ui
