#pragma once
// The library's own records behind the handles of tfcanvas.h. Tests read
// them to check layouts; callers never do.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tfcanvas.h"
#include "ui/dc.h"
#include "ui/gdi.h"

namespace tfcanvas {

constexpr int dt_max_lines = 30;
constexpr int dt_max_columns = 20;
constexpr int link_field = 20;     // link data and extra: 19 bytes and a NUL
constexpr int pedigree_text = 95;  // bytes of a pedigree cell's text

struct TableCell {
    bool used = false;
    ui::Handle font = 0;
    ui::Color text_color = 0;
    ui::Color back_color = 0;
    int align = 0;
    int frame = 0;
    ui::Rect rect;
    ui::Rect own;  // before spanning
    PageLink* link = nullptr;
    std::string text;
    int last_column = 0;  // the column a spanning cell reaches
};

struct PedigreeCell {
    ui::Handle font = 0;
    ui::Color text_color = 0;
    ui::Color back_color = 0;
    ui::Rect rect;
    PageLink* link = nullptr;
    std::string text;
};

struct PrintState {
    int colour = 0;
    int origin_x = 0, origin_y = 0;
    int cursor_x = 0, cursor_y = 0;
    int line_height = 0;
};

}  // namespace tfcanvas

struct PageItem {
    explicit PageItem(PageItemKind k) : kind(k) {}
    virtual ~PageItem() = default;
    PageItemKind kind;
};

struct TextItem : PageItem {
    TextItem() : PageItem(PAGE_ITEM_TEXT) {}
    ui::Handle font = 0;
    ui::Color color = 0;
    ui::Rect rect;
    PageLink* link = nullptr;
    std::string text;
};

struct RuleItem : PageItem {
    RuleItem() : PageItem(PAGE_ITEM_RULE) {}
    int y = 0;
};

struct ImageItem : PageItem {
    ImageItem() : PageItem(PAGE_ITEM_BITMAP) {}
    ui::Rect rect;
    PageLink* link = nullptr;
    ui::Handle bitmap = 0;
};

// Tables (kind 2) and pedigree tables (kinds 4 and 6).
struct PageTable : PageItem {
    explicit PageTable(PageItemKind k) : PageItem(k) {}
    ui::Handle font = 0;
    int columns = 0, rows = 0;
    ui::Rect rect;
    std::vector<int> widths;  // in units
    std::vector<tfcanvas::TableCell> cells;  // row by row
    std::vector<tfcanvas::PedigreeCell> pedigree;

    tfcanvas::TableCell& cell(int column, int row) { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

struct DTColumn {
    DTLine* line = nullptr;
    std::unique_ptr<PageObject> page;
    ui::Rect rect;
};

struct DTLine {
    DTTable* table = nullptr;
    int columns = 0;
    int height = 0;
    std::array<int, tfcanvas::dt_max_columns> widths{};
    std::array<std::unique_ptr<DTColumn>, tfcanvas::dt_max_columns> cols;
};

struct DTTable : PageItem {
    DTTable() : PageItem(PAGE_ITEM_DTABLE) {}
    PageObject* owner = nullptr;
    int columns = 0;
    int lines_used = 0;
    bool laid_out = false;
    ui::Rect rect;
    std::array<int, tfcanvas::dt_max_columns> widths{};
    std::array<std::unique_ptr<DTLine>, tfcanvas::dt_max_lines> lines;
};

struct PageLine {
    int width = 0;
    int height = 0;
    std::vector<std::unique_ptr<PageItem>> items;
};

struct PageObject {
    PageObject() = default;
    ~PageObject();
    PageObject(const PageObject&) = delete;
    PageObject& operator=(const PageObject&) = delete;

    ui::DC* device = nullptr;
    ui::Handle bitmap = 0;
    ui::Color background = 0, light = 0, dark = 0;
    int current_y = 0;
    int scroll_x = 0, scroll_y = 0;
    ui::Rect clip;
    int width = 0, height = 0;
    tfcanvas::PrintState print;
    std::array<std::int32_t, 8> user{};
    std::vector<std::unique_ptr<PageLink>> links;
    std::vector<PageLine> lines;
};

namespace tfcanvas {

// Text size on a device (the screen when null) in a font (0: the device's).
ui::Size text_size(ui::DC* device, ui::Handle font, std::string_view text);
// A bitmap handle from its decimal text; 0 when the text names no bitmap.
ui::Handle bitmap_from_text(const char* text);
// The bracket of runner h in a field of n (0 beyond 18 runners).
int bracket_of(int runners, int h);
// Magnification in tenths for a measured printer-to-screen ratio.
int magnification_for(double ratio);
// The library-wide magnification (tenths).
int magnification();

}  // namespace tfcanvas
