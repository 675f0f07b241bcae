#pragma once
// Small helpers other windows share: a text placed in a fixed-width print
// line, and the period submenu of the entity and totals windows.
#include <optional>

namespace ui {
class Menu;
}

namespace tfdesk {

// Copies text into the print line at column, left (0), centred (1) or right
// (2) in a field of width bytes; any other alignment copies nothing. A text
// longer than the width is cut to it (before a double-byte character that
// would not fit whole), so nothing is written past column + width. The
// line is not terminated. Answers the bytes copied.
int put_text_aligned(char* line, int column, int width, int align, const char* text);

// A period as the entity windows keep it: type 1 the last n months, type 2
// a calendar year.
struct Period {
    int type = 0;
    int value = 0;
    friend bool operator==(const Period&, const Period&) = default;
};
// The period of a command of the period submenu; nullopt for any other.
std::optional<Period> period_of_command(int id);
// The command of a period (0 for none the submenu offers).
int period_command(const Period& p);

// Appends the period items to submenu 0 of popup 7 (the extension popup's
// first submenu): the months after the first item, then one item "%d年"
// per data year from the last down to the first (none when either is
// unknown, -1 or 0). What an earlier call appended is replaced.
void add_period_menu(ui::Menu& menu, int first_year, int last_year);

}  // namespace tfdesk
