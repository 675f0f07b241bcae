#pragma once
// The main program's commands, one row each: where the command stands in the
// menus, its key, its prompt, what runs it and when it is enabled. The
// frame's menu, the menus of every child kind, both accelerator tables and
// the toolbar's tips are made from these tables, so they cannot disagree.
#include <span>
#include <string>

namespace tfdesk {

class CMainFrame;

// The popups of the frame's menu, in order; every child menu has the
// extension popup "拡張コマンド(&E)" at index 7 besides.
enum Popup : int {
    P_NONE = -1,
    P_FILE,
    P_VIEW,
    P_SEARCH,
    P_DENMA,
    P_TOTAL,
    P_YOSOU,
    P_WAGER,
    P_TOOLS,
    P_WINDOW,
    P_HELP,
};

// Where a row stands besides its popup.
namespace where {
constexpr unsigned frame_menu = 1;  // in the frame's menu (128)
constexpr unsigned child_menu = 2;  // in every child menu
constexpr unsigned child_key = 4;   // its key also in the children's table 129
constexpr unsigned both = frame_menu | child_menu | child_key;
constexpr unsigned keys_only = child_key;  // in no menu, keys in both tables
}  // namespace where

struct CommandRow {
    int id;                 // 0: a separator
    Popup popup;
    const char* sub;        // a submenu of the popup, or null
    const char* text;       // with its mnemonic, without the key
    unsigned mods, key;     // accelerator (ui::fvirt flags, virtual key; 0: none)
    const char* prompt;     // "status text\ntip", or null
    const char* name;       // the window or dialog it opens, by name (not read)
    void (*run)(CMainFrame&, int arg);
    bool (*can)(CMainFrame&);  // null: always enabled
    int arg;
    unsigned places;        // where:: bits
};

// An item of a child menu's extension popup.
struct ExtensionRow {
    int menu;
    const char* sub;   // a submenu of the extension popup, or null
    int id;            // 0: a separator
    const char* text;
    unsigned mods, key;
};

std::span<const CommandRow> frame_commands();
std::span<const ExtensionRow> extension_items();
// The child menus, each with the kind's extension popup.
std::span<const int> child_menus();
// The frame's toolbar buttons (0 a separator).
std::span<const int> toolbar_buttons();

// The key text of an accelerator ("Ctrl+H", "F5", "Shift+F5").
std::string key_text(unsigned mods, unsigned key);

// The program's menus, accelerator tables, toolbar, strings and images,
// registered once.
void register_resources();

// Maps the rows' handlers and enablers on the frame.
void install_commands(CMainFrame& frame);

}  // namespace tfdesk
