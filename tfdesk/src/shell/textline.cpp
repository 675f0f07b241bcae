// A text in a print line, and the period submenu.
#include "tfdesk/shell/textline.h"

#include <cstdio>
#include <cstring>

#include "tfdesk/shell/ids.h"
#include "ui/menu.h"
#include "win/text.h"

namespace tfdesk {

// Copies bytes only: no padding and no terminator are written, so the caller's line must already
// hold column + width bytes. Returns the number of bytes placed, 0 for bad arguments.
int put_text_aligned(char* line, int column, int width, int align, const char* text) {
    if (!line || !text || width <= 0 || column < 0 || align < 0 || align > 2) return 0;
    int n = 0;
    // The longest whole-character prefix that fits the field.
    for (const char* p = text; *p;) {
        int k = win::char_len(p);
        if (k < 1) k = 1;
        // Stops before a character that would be split: three 2-byte characters in a field of 5
        // give 4 bytes.
        if (n + k > width) break;
        n += k;
        p += k;
    }
    int at = column;
    // With width 10 and 4 bytes of text, centring shifts by 3 and right alignment by 6.
    if (align == 1) at += (width - n) / 2;
    else if (align == 2) at += width - n;
    std::memcpy(line + at, text, static_cast<std::size_t>(n));
    return n;
}

namespace {
// The index ties this array, the texts below and the command ids from ID_PERIOD_1M together, so a
// change in order must be made in all three.
constexpr int month_items[] = {1, 3, 6, 12, 24, 36};
constexpr const char* month_texts[] = {"過去１ヶ月", "過去３ヶ月", "過去６ヶ月", "過去１年", "過去２年", "過去３年"};
constexpr int first_menu_year = 1900;
}  // namespace

// A period of type 1 holds a number of months, type 2 a calendar year. ID_PERIOD_1M + 2 gives 6
// months, ID_PERIOD_YEAR_BASE + 100 the year 2000.
std::optional<Period> period_of_command(int id) {
    if (id >= ID_PERIOD_1M && id <= ID_PERIOD_36M) return Period{1, month_items[id - ID_PERIOD_1M]};
    if (id >= ID_PERIOD_YEAR_BASE && id <= ID_PERIOD_YEAR_LAST) return Period{2, first_menu_year + id - ID_PERIOD_YEAR_BASE};
    return std::nullopt;
}

// The inverse of period_of_command. 0 means that no menu item stands for the period.
int period_command(const Period& p) {
    if (p.type == 1) {
        for (int i = 0; i < 6; ++i)
            if (month_items[i] == p.value) return ID_PERIOD_1M + i;
        return 0;
    }
    if (p.type == 2 && p.value >= first_menu_year && p.value <= first_menu_year + (ID_PERIOD_YEAR_LAST - ID_PERIOD_YEAR_BASE))
        return ID_PERIOD_YEAR_BASE + p.value - first_menu_year;
    return 0;
}

void add_period_menu(ui::Menu& menu, int first_year, int last_year) {
    ui::Menu* ext = menu.sub_menu(7);
    ui::Menu* periods = ext ? ext->sub_menu(0) : nullptr;
    if (!periods) return;
    // The first item comes with the menu; the other months follow it (and
    // replace what an earlier call added).
    while (periods->count() > 1) periods->remove(periods->count() - 1, ui::mf::by_position);
    for (int i = 1; i < 6; ++i) periods->append(0, ID_PERIOD_1M + i, month_texts[i]);
    // Without a known range of years the menu keeps just its month items.
    if (first_year <= 0 || last_year <= 0) return;
    // Newest year first. A year without a command id is skipped, and a first year after the last
    // adds nothing.
    for (int y = last_year; y >= first_year; --y) {
        int id = period_command({2, y});
        if (!id) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%d年", y);
        periods->append(0, id, text);
    }
}

}  // namespace tfdesk
