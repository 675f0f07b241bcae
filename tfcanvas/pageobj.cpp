// Page objects: lines of texts, rules, tables, bitmaps, pedigrees and tables
// of nested pages, with their links.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "page_impl.h"
#include "win/text.h"

using namespace tfcanvas;

namespace {

// Applies to all pages at once and is read when NewLine runs, so a change moves only the lines
// begun after it.
int g_line_space = 0;

// The one link iteration of the library.
struct LinkIteration {
    // Null while no iteration runs. The page's destructor clears it, so GetNextLink never reads a
    // deleted page.
    PageObject* page = nullptr;
    // Index of the link GetNextLink hands out next; drop_link corrects it when an earlier link
    // goes away.
    std::size_t next = 0;
} g_iter;

// Copies at most max bytes of src, never cutting a double-byte character.
std::string clip_cp932(const char* src, std::size_t max) {
    if (!src) return {};
    std::size_t n = std::strlen(src);
    return std::string(src, win::whole_chars(std::string_view(src, n), max));
}

// A null source gives an empty field. At most 19 bytes are copied, so the NUL always fits; a
// double-byte character that would straddle byte 19 is left out whole, and the field then holds 18
// bytes.
void copy_field(char (&dst)[link_field], const char* src) {
    std::string s = clip_cp932(src, link_field - 1);
    std::memcpy(dst, s.data(), s.size());
    dst[s.size()] = '\0';
}

// Room for n more elements, so that the insertions after it cannot throw:
// an item that fails to fit fails here, before the page changes. Growth is
// geometric, so building a page stays linear in its items.
template <class T>
void make_room(std::vector<T>& v, std::size_t n = 1) {
    if (v.capacity() - v.size() >= n) return;
    // With 8 elements in a capacity of 8 and n = 1 this reserves max(9, 16) = 16. Reserving
    // exactly size + n each time would copy the whole vector at nearly every insertion.
    v.reserve(std::max(v.size() + n, v.capacity() * 2));
}

// A link is made only for a nonzero kind and a text that is not empty.
std::unique_ptr<PageLink> new_link(std::int32_t kind, std::string_view text, const char* data, const char* extra,
                                   const ui::Rect& rect) {
    // Null means "no link" and is no failure: add_link passes it on, and the item or cell keeps a
    // null link.
    if (kind == 0 || text.empty()) return nullptr;
    auto link = std::make_unique<PageLink>();
    link->rect = rect;
    link->kind = kind;
    copy_field(link->data, data);
    copy_field(link->extra, extra);
    link->text = std::string(text);
    return link;
}

// Gives the page a link made beforehand; with room made, it cannot fail.
PageLink* add_link(PageObject* page, std::unique_ptr<PageLink> link) {
    if (!link) return nullptr;
    // The page owns the link and items hold plain pointers to it. Each link has its own
    // allocation, so those pointers survive growth of the vector.
    page->links.push_back(std::move(link));
    return page->links.back().get();
}

// For callers that have not made room in the links beforehand: the insertion may throw here, and
// the page's links are then unchanged.
PageLink* make_link(PageObject* page, std::int32_t kind, std::string_view text, const char* data, const char* extra,
                    const ui::Rect& rect) {
    return add_link(page, new_link(kind, text, data, extra, rect));
}

// A cell set again or covered by a span gives up its link, so that a click
// there never follows what the cell showed before.
void drop_link(PageObject* page, PageLink*& link) {
    if (!link) return;
    auto it = std::find_if(page->links.begin(), page->links.end(), [&](const auto& l) { return l.get() == link; });
    if (it != page->links.end()) {
        auto index = static_cast<std::size_t>(it - page->links.begin());
        // Keeps a running iteration in step. With next = 3 and the link at index 1 removed, the
        // link that was at 3 is now at 2; without the step back GetNextLink would skip it.
        // Removing a link not yet handed out needs no change.
        if (g_iter.page == page && g_iter.next > index) --g_iter.next;
        page->links.erase(it);
    }
    // The pointer is passed by reference so that the owning cell loses it too and never points at
    // the freed link.
    link = nullptr;
}

// Null before the first NewLine, which is how the functions that add items refuse a page without a
// line. The pointer goes into the lines vector and may dangle after the next NewLine.
PageLine* newest_line(PageObject* page) { return page && !page->lines.empty() ? &page->lines.back() : nullptr; }

// Puts an item of size s at the end of the line, with its link; the line
// grows to hold it.
template <class Item>
void place_in_line(PageObject* page, PageLine* line, std::unique_ptr<Item> item, ui::Size s, std::int32_t link_kind,
                   std::string_view link_text, const char* link_data, const char* link_extra) {
    // The item starts where the line ends so far: with a line width of 50, current_y of 100 and a
    // size of 30 by 16 it gets {50, 100, 80, 116}.
    item->rect = {line->width, page->current_y, line->width + s.cx, page->current_y + s.cy};
    // Must come before the link is made: if this failed afterwards, the page would keep a link
    // whose item was never added.
    make_room(line->items);
    item->link = make_link(page, link_kind, link_text, link_data, link_extra, item->rect);
    line->width += s.cx;
    line->height = std::max(line->height, s.cy);
    line->items.push_back(std::move(item));
}

ui::Handle font_or(ui::Handle font, ui::Handle fallback) { return font ? font : fallback; }

// Generation g is a column of 2^g cells, each as wide as the sample text. Cells are numbered
// generation by generation and from top to bottom, so generation g starts at index 2^g - 2; there
// are 14 cells for three generations and 62 for five.
PageTable* make_pedigree(PageObject* page, ui::Handle font, PageItemKind kind) {
    PageLine* line = newest_line(page);
    if (!line) return nullptr;
    try {
        ui::Size s = text_size(nullptr, font, "漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢");
        const int cx = s.cx, cy = s.cy;
        const bool five = kind == PAGE_ITEM_PEDIGREE5;
        const int generations = five ? 5 : 3;
        auto t = std::make_unique<PageTable>(kind);
        t->font = font;
        const int top = page->current_y;
        make_room(line->items);
        // The last column ends at 5 * cx + 28 or 3 * cx + 16, which leaves 8 or 4 pixels at the
        // right.
        const int width = five ? 5 * cx + 36 : 3 * cx + 20;
        // The last generation sets the height. For five it is 4 pixels on top, 32 cells and 31
        // gaps of 6, so 32 * cy + 190; for three the cells end at 8 * cy + 46 and 4 pixels remain
        // below.
        const int height = five ? 32 * cy + 190 : 8 * cy + 50;
        t->rect = {0, top, width, top + height};
        // Generation g (from 1) of a table of G generations: cells of
        // 2^(G-g) * cy + 6 * (2^(G-g) - 1) pixels, one more 6 apart.
        int x = 4;
        for (int g = 1; g <= generations; ++g) {
            const int k = 1 << (generations - g);
            // A cell is as tall as the cells descending from it in the last generation, gaps
            // included. With cy = 16 and three generations, the first cell has k = 4 and 64 + 18 =
            // 82 pixels; four last cells at a pitch of 22 also span 3 * 22 + 16 = 82.
            const int cell_h = k * cy + 6 * (k - 1);
            const int pitch = cell_h + 6;
            for (int i = 0; i < (1 << g); ++i) {
                PedigreeCell c;
                c.font = font;
                c.back_color = page->background;
                c.rect = {x, top + 4 + i * pitch, x + cx, top + 4 + i * pitch + cell_h};
                t->pedigree.push_back(std::move(c));
            }
            x += cx + 6;
        }
        // The table starts at x = 0 and not at the end of the line, so the width is a maximum here
        // and not a sum as in MakeTable.
        line->width = std::max(line->width, width);
        line->height = std::max(line->height, height);
        line->items.push_back(std::move(t));
        return static_cast<PageTable*>(line->items.back().get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int set_pedigree_item(PageObject* page, PageTable* table, PageItemKind kind, ui::Handle font, ui::Color text_color,
                      ui::Color back_color, int index, const char* text, std::int32_t link_kind,
                      const char* link_data) {
    // The kind must match exactly: the two pedigree sizes number their cells differently, and a
    // plain table has no pedigree cells.
    if (!page || !table || table->kind != kind) return 0;
    if (index < 0 || index >= static_cast<int>(table->pedigree.size())) return 0;
    try {
        PedigreeCell& c = table->pedigree[static_cast<std::size_t>(index)];
        std::string copy = clip_cp932(text, pedigree_text);
        // The copy, the new link and the room for it are all obtained before the old link is
        // dropped. Running out of memory thus leaves the cell as it was. The link carries the
        // clipped text, the same as the cell.
        auto link = new_link(link_kind, copy, link_data, nullptr, c.rect);
        make_room(page->links);
        drop_link(page, c.link);
        c.font = font_or(font, table->font);
        c.text_color = text_color;
        c.back_color = back_color;
        c.text = std::move(copy);
        c.link = add_link(page, std::move(link));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Shifts only the link rectangles; the items of the page keep their own coordinates.
void move_links(PageObject* page, int dx, int dy) {
    for (auto& l : page->links) l->rect = l->rect.offset(dx, dy);
}

}  // namespace

PageObject::~PageObject() {
    if (g_iter.page == this) g_iter = {};
}

namespace tfcanvas {

ui::Size text_size(ui::DC* device, ui::Handle font, std::string_view text) {
    if (!device) {
        // A temporary screen device serves the one nested call and is released on return.
        ui::ScreenDC screen;
        return text_size(&screen, font, text);
    }
    const ui::Font* f = ui::Font::from_handle(font);
    // Only a handle that yields a font is selected; otherwise the device measures with the font it
    // already has. What was selected before is put back below, so a caller's device comes back
    // unchanged.
    const ui::Font* old = f ? device->select_font(f) : nullptr;
    ui::Size s = device->text_extent(text);
    if (f) device->select_font(old);
    return s;
}

ui::Handle bitmap_from_text(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    // Rejects text without leading digits, zero, and values above 32 bits, which can arise only
    // where unsigned long is wider. Characters after the digits are ignored, so "123abc" reads as
    // 123.
    if (end == text || v == 0 || v > 0xFFFFFFFFul) return 0;
    auto h = static_cast<ui::Handle>(v);
    return ui::Bitmap::from_handle(h) ? h : 0;
}

}  // namespace tfcanvas

// --- pages -----------------------------------------------------------------

PageObject* NewPageObject(const char* bitmap, ui::Color background, ui::Color light, ui::Color dark) {
    // The caller owns the page and frees it with DeletePageObject, except for column pages, which
    // belong to their DTColumn. Links and lines are freed along with the page.
    auto* page = new (std::nothrow) PageObject;
    if (!page) return nullptr;
    page->bitmap = bitmap_from_text(bitmap);
    page->background = background;
    page->light = light;
    page->dark = dark;
    return page;
}

void DeletePageObject(PageObject* page) { delete page; }

void ResetPageBkColor(PageObject* page, ui::Color color) {
    if (page) page->background = color;
}

int NewLine(PageObject* page) {
    if (!page) return 0;
    try {
        // Room comes first, so a failure returns before the totals have moved.
        make_room(page->lines);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!page->lines.empty()) {
        page->width = std::max(page->width, page->lines.back().width);
        page->current_y += page->lines.back().height;
    }
    page->current_y += g_line_space;
    page->height = page->current_y;
    page->lines.emplace_back();
    return 1;
}

int SetString(PageObject* page, const char* text, ui::Color color, ui::Handle font, std::int32_t link_kind,
              const char* link_data) {
    return SetStringEx(page, text, color, font, link_kind, link_data, nullptr);
}

int SetStringEx(PageObject* page, const char* text, ui::Color color, ui::Handle font, std::int32_t link_kind,
                const char* link_data, const char* link_extra) {
    PageLine* line = newest_line(page);
    if (!line) return 0;
    try {
        auto item = std::make_unique<TextItem>();
        // A space stands in for missing text: the line still gets the height of the font, and a
        // nonzero link kind still yields a link, since new_link refuses only empty text.
        item->text = text && *text ? text : " ";
        item->font = font;
        item->color = color;
        ui::Size s = text_size(nullptr, font, item->text);
        // The string lives in the item on the heap, so this reference stays valid while ownership
        // moves into place_in_line. It must be taken before the move, which leaves the local
        // pointer null.
        const std::string& shown = item->text;
        place_in_line(page, line, std::move(item), s, link_kind, shown, link_data, link_extra);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int SetLineHorzLine(PageObject* page) {
    PageLine* line = newest_line(page);
    if (!line) return 0;
    try {
        auto item = std::make_unique<RuleItem>();
        make_room(line->items);
        item->y = page->current_y;
        line->items.push_back(std::move(item));
        // A rule takes no width, so the next item starts at the same x. It only ensures a height
        // of 2 for a line that holds nothing taller.
        line->height = std::max(line->height, 2);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// --- tables ----------------------------------------------------------------

PageTable* MakeTable(PageObject* page, ui::Handle font, int rows, int columns, const int* widths) {
    PageLine* line = newest_line(page);
    // Zero rows or columns are allowed and give a table without cells; widths may be null only
    // when there are no columns.
    if (!line || rows < 0 || columns < 0 || (columns > 0 && !widths)) return nullptr;
    try {
        ui::Size sample = text_size(nullptr, font, "漢字漢字漢字");
        // The sample is six double-byte characters, so a twelfth of it is about one single-byte
        // width; the extra pixel makes up for the rounding down. A sample 96 pixels wide gives a
        // unit of 9, and a column of width 10 gets 90 pixels.
        const int unit = sample.cx / 12 + 1;
        const int h = sample.cy;
        auto t = std::make_unique<PageTable>(PAGE_ITEM_TABLE);
        t->font = font;
        t->rows = rows;
        t->columns = columns;
        t->widths.assign(widths, widths + columns);
        int total = 0;
        for (int w : t->widths) total += w * unit;
        const int left = line->width, top = page->current_y;
        // Margins of 4 at both sides and gaps of 6 between columns. Columns of 90 and 45 pixels
        // give 135 + 12 + 2 = 149, with cells at 4 to 94 and 100 to 145. The height follows the
        // same pattern by rows.
        const int width = total + 6 * columns + 2;
        const int height = rows * (h + 6) + 2;
        t->rect = {left, top, left + width, top + height};
        make_room(line->items);
        t->cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        for (int r = 0; r < rows; ++r) {
            int x = left + 4;
            const int y = top + 4 + r * (h + 6);
            for (int c = 0; c < columns; ++c) {
                const int w = t->widths[static_cast<std::size_t>(c)] * unit;
                TableCell& cell = t->cell(c, r);
                // Both start equal. A span widens rect only, and own keeps the unspanned cell to
                // return to.
                cell.rect = cell.own = {x, y, x + w, y + h};
                cell.last_column = c;
                x += w + 6;
            }
        }
        line->width += width;
        line->height = std::max(line->height, height);
        line->items.push_back(std::move(t));
        return static_cast<PageTable*>(line->items.back().get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int SetTableItemEx(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, ui::Color back_color,
                   int first_column, int last_column, int row, int align, int frame, const char* text,
                   std::int32_t link_kind, const char* link_data) {
    if (!page || !table || table->kind != PAGE_ITEM_TABLE) return 0;
    // The two ends of a span may come in either order; the cell that holds the text is always the
    // leftmost.
    if (last_column < first_column) std::swap(first_column, last_column);
    if (first_column < 0 || last_column >= table->columns || row < 0 || row >= table->rows) return 0;
    try {
        std::string copy = text ? text : "";
        TableCell& cell = table->cell(first_column, row);
        auto link = new_link(link_kind, copy, link_data, nullptr, cell.own);
        // Last step that can throw. From here on the cell changes, and it must change completely.
        make_room(page->links);
        drop_link(page, cell.link);
        cell.used = true;
        cell.font = font_or(font, table->font);
        cell.text_color = text_color;
        cell.back_color = back_color;
        cell.align = align;
        cell.frame = frame;
        cell.text = std::move(copy);
        // A cell set again starts from its own rectangle, whatever it spanned.
        cell.rect = cell.own;
        cell.last_column = first_column;
        cell.link = add_link(page, std::move(link));
        if (last_column > first_column) {
            for (int c = first_column + 1; c <= last_column; ++c) {
                TableCell& covered = table->cell(c, row);
                // Covered cells are switched off and lose their links. A later, narrower setting
                // of the first cell does not switch them on again; each must be set anew.
                covered.used = false;
                drop_link(page, covered.link);
            }
            // The right edge comes from the last cell's own rectangle, as its rect may still be
            // widened by an earlier span.
            cell.rect.right = table->cell(last_column, row).own.right;
            cell.last_column = last_column;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int SetTableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, ui::Color back_color,
                 int column, int row, int align, int frame, const char* text, std::int32_t link_kind,
                 const char* link_data) {
    return SetTableItemEx(page, table, font, text_color, back_color, column, column, row, align, frame, text,
                          link_kind, link_data);
}

// --- bitmaps and pedigrees ----------------------------------------------------

int SetImage(PageObject* page, const char* bitmap, const char* link_text, int reserved, std::int32_t link_kind,
             const char* link_data) {
    PageLine* line = newest_line(page);
    // Any value of reserved other than 0 is refused.
    if (!line || reserved != 0) return 0;
    // A text that names no bitmap adds nothing: there is no size to lay out.
    ui::Handle h = bitmap_from_text(bitmap);
    if (!h) return 0;
    try {
        // The handle was checked by bitmap_from_text just before, so the lookup is not tested
        // again.
        ui::Size s = ui::Bitmap::from_handle(h)->size();
        auto item = std::make_unique<ImageItem>();
        item->bitmap = h;
        // Without link text there is no link, whatever the kind. The image itself is still placed.
        place_in_line(page, line, std::move(item), s, link_kind, link_text ? link_text : "", link_data, nullptr);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

PageTable* MakePedigreeTable(PageObject* page, ui::Handle font) { return make_pedigree(page, font, PAGE_ITEM_PEDIGREE); }

PageTable* MakePedigree5Table(PageObject* page, ui::Handle font) {
    return make_pedigree(page, font, PAGE_ITEM_PEDIGREE5);
}

int SetPedigreeTableItemEx(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color,
                           ui::Color back_color, int index, const char* text, std::int32_t link_kind,
                           const char* link_data) {
    return set_pedigree_item(page, table, PAGE_ITEM_PEDIGREE, font, text_color, back_color, index, text, link_kind,
                             link_data);
}

int SetPedigreeTableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, int index,
                         const char* text, std::int32_t link_kind, const char* link_data) {
    // Checked here because the page's background is read before the called function makes its own
    // check.
    if (!page) return 0;
    return SetPedigreeTableItemEx(page, table, font, text_color, page->background, index, text, link_kind,
                                  link_data);
}

int SetPedigree5TableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color,
                          ui::Color back_color, int index, const char* text, std::int32_t link_kind,
                          const char* link_data) {
    return set_pedigree_item(page, table, PAGE_ITEM_PEDIGREE5, font, text_color, back_color, index, text, link_kind,
                             link_data);
}

// --- tables of nested pages -----------------------------------------------------

DTTable* BeginDTable(PageObject* page) {
    PageLine* line = newest_line(page);
    if (!line) return nullptr;
    try {
        auto t = std::make_unique<DTTable>();
        t->owner = page;
        // An empty rectangle that holds the top only; EndDTable reads that top and fills in the
        // rest once the lines are known.
        t->rect = {0, page->current_y, 0, page->current_y};
        line->items.push_back(std::move(t));
        return static_cast<DTTable*>(line->items.back().get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Lines are built one at a time. A new line takes the slot at lines_used, and only EndDTLine moves
// that count on, so the line must be ended before the next is begun.
DTLine* BeginNewDTLine(DTTable* table) {
    // Beyond 30 lines there is no room: refused rather than written past.
    if (!table || table->lines_used >= dt_max_lines) return nullptr;
    // A line begun and not ended keeps its slot: taking it again would free
    // the line, its columns and their pages while the caller still holds them.
    if (table->lines[static_cast<std::size_t>(table->lines_used)]) return nullptr;
    auto* line = new (std::nothrow) DTLine;
    if (!line) return nullptr;
    line->table = table;
    // The table owns the line from here on, and the returned pointer lives as long as the table.
    table->lines[static_cast<std::size_t>(table->lines_used)].reset(line);
    return line;
}

DTColumn* BeginDTColumn(DTLine* line, const char* bitmap, ui::Color background, ui::Color light, ui::Color dark) {
    if (!line || line->columns >= dt_max_columns) return nullptr;
    // The same for a column begun and not ended: its page is being filled.
    if (line->cols[static_cast<std::size_t>(line->columns)]) return nullptr;
    auto* column = new (std::nothrow) DTColumn;
    if (!column) return nullptr;
    column->line = line;
    column->page.reset(NewPageObject(bitmap, background, light, dark));
    if (!column->page) {
        // The column is not yet in its slot, so nothing else would free it.
        delete column;
        return nullptr;
    }
    line->cols[static_cast<std::size_t>(line->columns)].reset(column);
    return column;
}

PageObject* GetDTColumnPageHandle(DTColumn* column) { return column ? column->page.get() : nullptr; }

void EndDTColumn(DTColumn* column) {
    if (!column || !column->line) return;
    DTLine* line = column->line;
    // Accepts only the column now open. Ending it moves the count on, so a second call with the
    // same column fails this test and does nothing.
    if (line->columns >= dt_max_columns || line->cols[static_cast<std::size_t>(line->columns)].get() != column) return;
    // Takes the size of the page as it stands now. What is on its last line counts only if NewLine
    // was called once more before this.
    line->widths[static_cast<std::size_t>(line->columns)] = column->page->width;
    line->height = std::max(line->height, column->page->height);
    ++line->columns;
}

void EndDTLine(DTLine* line) {
    if (!line || !line->table) return;
    DTTable* t = line->table;
    if (t->lines_used >= dt_max_lines || t->lines[static_cast<std::size_t>(t->lines_used)].get() != line) return;
    t->columns = std::max(t->columns, line->columns);
    // Columns line up across the table, so each takes its widest line: lines of {50, 80} and {70,
    // 40} give {70, 80}.
    for (int c = 0; c < line->columns; ++c)
        t->widths[static_cast<std::size_t>(c)] =
            std::max(t->widths[static_cast<std::size_t>(c)], line->widths[static_cast<std::size_t>(c)]);
    // Only from here on does the line count for EndDTable; a line begun and never ended is left
    // out of the layout.
    ++t->lines_used;
}

void EndDTable(DTTable* table) {
    // Laid out once: a second call would copy the links again.
    if (!table || !table->owner || table->laid_out) return;
    PageObject* page = table->owner;
    try {
        // Room for the copies of the column pages' links first: a table that
        // cannot be laid out is left as it was.
        std::size_t copies = 0;
        // Only links already on the column pages are copied. A table nested in a column page must
        // therefore be ended before this one for its links to reach the outer page.
        for (int l = 0; l < table->lines_used; ++l) {
            const DTLine& line = *table->lines[static_cast<std::size_t>(l)];
            for (int c = 0; c < line.columns; ++c) copies += line.cols[static_cast<std::size_t>(c)]->page->links.size();
        }
        make_room(page->links, copies);
        std::vector<std::unique_ptr<PageLink>> made;
        // The copies are made while the column pages' links still have their old positions, and
        // all allocation ends with them. Nothing after the flag below needs memory, so the layout
        // cannot stop halfway.
        made.reserve(copies);
        for (int l = 0; l < table->lines_used; ++l) {
            const DTLine& line = *table->lines[static_cast<std::size_t>(l)];
            for (int c = 0; c < line.columns; ++c)
                for (const auto& l2 : line.cols[static_cast<std::size_t>(c)]->page->links)
                    made.push_back(std::make_unique<PageLink>(*l2));
        }
        table->laid_out = true;
        int total_w = 0, total_h = 0;
        for (int c = 0; c < table->columns; ++c) total_w += table->widths[static_cast<std::size_t>(c)];
        for (int l = 0; l < table->lines_used; ++l) total_h += table->lines[static_cast<std::size_t>(l)]->height;
        const int top = table->rect.top;
        table->rect = {8, top, total_w + 2 * table->columns + 10, top + total_h + 2 * table->lines_used + 2};
        // The size goes to the page's newest line, so the table must be ended before the next
        // NewLine on its page. The width is replaced, not added to.
        if (PageLine* line = newest_line(page)) {
            line->width = total_w + 2 * table->columns + 18;
            line->height = table->rect.height();
        }
        int y = top + 2;
        std::size_t next = 0;
        for (int l = 0; l < table->lines_used; ++l) {
            DTLine& line = *table->lines[static_cast<std::size_t>(l)];
            int x = 10;
            for (int c = 0; c < line.columns; ++c) {
                const int w = table->widths[static_cast<std::size_t>(c)];
                DTColumn& col = *line.cols[static_cast<std::size_t>(c)];
                // The cell takes the table's column width and the height of its line, so a smaller
                // nested page still gets a full cell.
                col.rect = {x, y, x + w, y + line.height};
                PageObject* sub = col.page.get();
                // Brings the nested page's own links from its coordinates into those of the owner.
                // This shift is not repeatable either, which is another reason for the laid_out
                // flag.
                move_links(sub, x, y);
                for (std::size_t k = 0; k < sub->links.size(); ++k) {
                    // The copies are used up in the order they were made: these loops must run
                    // over lines, columns and links just as the copying loops did.
                    PageLink* copy = add_link(page, std::move(made[next++]));
                    copy->rect = copy->rect.offset(x, y);
                }
                x += w + 2;
            }
            y += line.height + 2;
        }
    } catch (const std::bad_alloc&) {
    }
}

// --- queries -----------------------------------------------------------------

int GetPageWidth(PageObject* page) { return page ? page->width : 0; }
int GetPageHeight(PageObject* page) { return page ? page->height : 0; }

// Returns the link's position counted from 1, so that 0 can mean none. Where links overlap, the
// one added first wins. The number holds only until a link is dropped.
int IsLinkPoint(PageObject* page, int x, int y) {
    if (!page) return 0;
    for (std::size_t i = 0; i < page->links.size(); ++i)
        if (page->links[i]->rect.contains({x, y})) return static_cast<int>(i + 1);
    return 0;
}

int GetLinkData(PageObject* page, int x, int y, PageLinkInfo* info) {
    int n = IsLinkPoint(page, x, y);
    // On a miss the caller's record is left untouched.
    if (n && info) {
        const PageLink& l = *page->links[static_cast<std::size_t>(n - 1)];
        info->kind = l.kind;
        // Points into the link's own string and is valid only until that link is dropped or the
        // page is deleted; data and extra are copied out.
        info->text = l.text.c_str();
        std::memcpy(info->data, l.data, sizeof info->data);
        std::memcpy(info->extra, l.extra, sizeof info->extra);
    }
    return n;
}

const PageLink* GetFirstLink(PageObject* page) {
    // Starting an iteration ends the one before, on whatever page it ran; a null or empty page
    // leaves none running.
    g_iter = {};
    if (!page || page->links.empty()) return nullptr;
    g_iter.page = page;
    g_iter.next = 1;
    return page->links.front().get();
}

const PageLink* GetNextLink() {
    // Compares with the current number of links at each call, so links added during the iteration
    // are still reached.
    if (!g_iter.page || g_iter.next >= g_iter.page->links.size()) return nullptr;
    return g_iter.page->links[g_iter.next++].get();
}

std::int32_t GetPageObjectUserArea(PageObject* page, int slot) {
    // A slot out of range reads as 0, just like a slot never set.
    if (!page || slot < 0 || slot >= static_cast<int>(page->user.size())) return 0;
    return page->user[static_cast<std::size_t>(slot)];
}

void SetPageObjectUserArea(PageObject* page, int slot, std::int32_t value) {
    if (!page || slot < 0 || slot >= static_cast<int>(page->user.size())) return;
    page->user[static_cast<std::size_t>(slot)] = value;
}

int SetLineSpace(int spacing) {
    g_line_space = spacing;
    return spacing;
}

std::int64_t GetStringSize(ui::DC* device, ui::Handle font, const char* text) {
    ui::Size s = text_size(device, font, text ? text : "");
    // Height in the upper 32 bits, width in the lower: 120 by 16 gives 16 * 2^32 + 120 =
    // 68719476856. Going through the unsigned 32-bit type keeps a negative width from spilling its
    // sign into the height.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.cy)) << 32) |
                                     static_cast<std::uint32_t>(s.cx));
}
