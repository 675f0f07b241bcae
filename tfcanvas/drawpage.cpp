// Page drawing on the screen and printing with magnification.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "page_impl.h"

using namespace tfcanvas;

namespace {

// Renders a page's lines of items twice over: DrawPage puts them on the screen through a clip and
// a scroll offset, and PrintPage puts them on paper at a magnification. Both dispatch on the item
// kind and call themselves for the pages inside the columns of a dynamic table. Printing depends
// on two pieces of shared state that must be set beforehand, the font pairs from set_cvfont and
// the magnification from set_mag. On paper, texts and rules keep their magnified screen places,
// while tables and pedigrees are measured again with the print fonts and follow a cursor kept in
// the page.
struct FontPair {
    ui::Handle screen = 0;
    ui::Handle print = 0;
};
// Shared by all pages. A slot with screen 0 is unused.
std::array<FontPair, 32> g_fonts;
// A value of 35 means 3.5 times. While it is 0, d2p turns every length into 0, so set_mag has to
// succeed before a page is printed.
int g_mag = 0;  // tenths; 0 until set_mag

constexpr ui::Color black = 0x000000, white = 0xFFFFFF;

// Four one-pixel lines: top and left in tl, right and bottom in br; the
// right and bottom lines lie on r.right and r.bottom.
void frame(ui::DC& dc, const ui::Rect& r, ui::Color tl, ui::Color br) {
    // fill_rect leaves out its right and bottom edge, hence the + 1: a rectangle 0,0,9,9 frames 10
    // by 10 pixels. The br lines come last and so own the top right and bottom left corners.
    dc.fill_rect({r.left, r.top, r.right + 1, r.top + 1}, tl);
    dc.fill_rect({r.left, r.top, r.left + 1, r.bottom + 1}, tl);
    dc.fill_rect({r.right, r.top, r.right + 1, r.bottom + 1}, br);
    dc.fill_rect({r.left, r.bottom, r.right + 1, r.bottom + 1}, br);
}

// A handle that leads to no font leaves the previous font selected.
void select(ui::DC& dc, ui::Handle font) {
    if (const ui::Font* f = ui::Font::from_handle(font)) dc.select_font(f);
}

// "##" and a whole number: the bar's share of the cell in percent, never
// more than the cell itself; -1 for any other text.
int bar_percent(const std::string& text) {
    // "##40" gives 40, "##150" gives 100, and "##" or "##x" gives -1 and is shown as ordinary
    // text. Characters after the number are ignored.
    if (text.size() < 2 || text[0] != '#' || text[1] != '#') return -1;
    const char* p = text.c_str() + 2;
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) return -1;
    return static_cast<int>(std::clamp(n, 0L, 100L));
}

// Align 1 centres and 2 sets right, but only text that fits; longer text starts at the left so
// that its beginning shows and the clip cuts its end. In a cell 100 wide, text of 40 is moved by
// 30 or by 60.
void aligned_text(ui::DC& dc, const ui::Rect& cell, int align, const std::string& text) {
    ui::Size s = dc.text_extent(text);
    int x = cell.left;
    if (align == 1 && s.cx <= cell.width()) x += (cell.width() - s.cx) / 2;
    else if (align == 2 && s.cx <= cell.width()) x = cell.right - s.cx;
    dc.ext_text_out(x, cell.top, ui::eto::clipped, &cell, text);
}

// Serves both screen and paper. A bar of 40 in a cell 200 wide fills 80 in the text colour. A bar
// of 0 takes neither branch and leaves the cell blank.
void cell_content(ui::DC& dc, const ui::Rect& r, const TableCell& cell, ui::Color text_color) {
    int bar = bar_percent(cell.text);
    if (bar > 0) dc.fill_rect({r.left, r.top, r.left + r.width() * bar / 100, r.bottom}, text_color);
    else if (bar < 0) aligned_text(dc, r, cell.align, cell.text);
}

// --- screen ------------------------------------------------------------------

void draw_table(ui::DC& dc, PageObject& page, PageTable& t) {
    const ui::Rect& clip = page.clip;
    bool drawn = false;
    // The test on columns protects the access to cell 0 of the row below.
    for (int r = 0; r < t.rows && t.columns > 0; ++r) {
        const ui::Rect& first = t.cell(0, r).rect;
        // The 2 pixels allow for the frame drawn outside the cell. Rows run down the page, so the
        // first row out of view after a drawn one ends the loop.
        if (first.bottom + 2 < clip.top || first.top - 2 > clip.bottom) {
            if (drawn) break;
            continue;
        }
        drawn = true;
        for (int c = 0; c < t.columns; ++c) {
            const TableCell& cell = t.cell(c, r);
            if (!cell.used) continue;
            ui::Rect grown = cell.rect.inflated(2, 2);
            if (!grown.intersects(clip) && !cell.rect.intersects(clip)) continue;
            // The fill covers the frame's area too, so the frame must be drawn after it.
            dc.fill_rect(grown, cell.back_color);
            // Light at the top left makes a raised cell and the reverse a sunken one. Any other
            // value draws the frame in the cell's own colour, where it does not show.
            if (cell.frame == 0) frame(dc, grown, page.light, page.dark);
            else if (cell.frame == 1) frame(dc, grown, page.dark, page.light);
            else frame(dc, grown, cell.back_color, cell.back_color);
            select(dc, cell.font);
            dc.set_text_color(cell.text_color);
            cell_content(dc, cell.rect, cell, cell.text_color);
        }
    }
}

void draw_pedigree(ui::DC& dc, PageObject& page, PageTable& t) {
    frame(dc, t.rect, page.background, page.background);
    for (const PedigreeCell& c : t.pedigree) {
        // This frame lies 2 pixels outside the cell, and the fill after it stays within the cell,
        // so the two do not overlap.
        frame(dc, c.rect.inflated(2, 2), page.dark, page.dark);
        dc.fill_rect(c.rect, c.back_color);
        select(dc, c.font);
        dc.set_text_color(c.text_color);
        ui::Rect r = c.rect;
        // Without no_prefix an "&" in a name would be taken as an underline mark.
        if (!c.text.empty()) dc.draw_text(c.text, r, ui::dt::no_prefix);
    }
}

void draw_items(ui::DC& dc, PageObject& page, ui::Point base);

void draw_dtable(ui::DC& dc, PageObject& page, DTTable& t, ui::Point base) {
    frame(dc, t.rect, page.light, page.dark);
    const int sx = page.scroll_x, sy = page.scroll_y;
    for (int l = 0; l < t.lines_used; ++l) {
        DTLine& line = *t.lines[static_cast<std::size_t>(l)];
        for (int c = 0; c < line.columns; ++c) {
            DTColumn& col = *line.cols[static_cast<std::size_t>(c)];
            if (!col.rect.intersects(page.clip)) continue;
            // DrawPage expects window coordinates and shifts the origin itself, so the scrolled
            // origin is set aside. With a column at 100 and a scroll of 30 the subpage is drawn at
            // x = 70 with scroll -70: its clip then starts at its own 0 and its origin falls on
            // the column's corner.
            ui::Point shifted = dc.set_viewport_org(base);
            DrawPage(&dc, col.rect.left - sx, col.rect.top - sy, col.rect.width(), col.rect.height(),
                     sx - col.rect.left, sy - col.rect.top, col.page.get());
            // The frame is given in page coordinates and needs the scrolled origin back. Drawn
            // after the subpage, it is not covered by that page's background.
            dc.set_viewport_org(shifted);
            frame(dc, col.rect, page.dark, page.light);
        }
    }
}

// Gives the area used for the visibility test. A rule stores only its y, so its rectangle is made
// up across the page width; the default branch covers the table and both pedigree kinds.
ui::Rect item_rect(const PageObject& page, const PageItem& item) {
    switch (item.kind) {
        case PAGE_ITEM_TEXT: return static_cast<const TextItem&>(item).rect;
        case PAGE_ITEM_RULE: {
            int y = static_cast<const RuleItem&>(item).y;
            return {0, y, page.width, y + 1};
        }
        case PAGE_ITEM_BITMAP: return static_cast<const ImageItem&>(item).rect;
        case PAGE_ITEM_DTABLE: return static_cast<const DTTable&>(item).rect;
        default: return static_cast<const PageTable&>(item).rect;
    }
}

void draw_items(ui::DC& dc, PageObject& page, ui::Point base) {
    for (PageLine& line : page.lines) {
        for (auto& p : line.items) {
            PageItem& item = *p;
            // The extra pixel takes in what lies just past the rectangle, such as the second line
            // of a rule at y + 1.
            if (!item_rect(page, item).inflated(1, 1).intersects(page.clip)) continue;
            switch (item.kind) {
                case PAGE_ITEM_TEXT: {
                    auto& t = static_cast<TextItem&>(item);
                    select(dc, t.font);
                    dc.set_text_color(t.color);
                    dc.ext_text_out(t.rect.left, t.rect.top, ui::eto::clipped, &t.rect, t.text);
                    break;
                }
                case PAGE_ITEM_RULE: {
                    int y = static_cast<RuleItem&>(item).y;
                    dc.fill_rect({0, y, page.width, y + 1}, page.dark);
                    dc.fill_rect({0, y + 1, page.width, y + 2}, page.light);
                    break;
                }
                case PAGE_ITEM_TABLE: draw_table(dc, page, static_cast<PageTable&>(item)); break;
                case PAGE_ITEM_BITMAP: {
                    auto& b = static_cast<ImageItem&>(item);
                    // A handle without a bitmap draws nothing. Otherwise the whole picture is
                    // stretched to the item's rectangle, whatever its proportions.
                    if (const ui::Bitmap* bmp = ui::Bitmap::from_handle(b.bitmap)) {
                        ui::Size s = bmp->size();
                        dc.stretch_blt(b.rect.left, b.rect.top, b.rect.width(), b.rect.height(), *bmp, 0, 0, s.cx,
                                       s.cy);
                    }
                    break;
                }
                case PAGE_ITEM_PEDIGREE:
                case PAGE_ITEM_PEDIGREE5: draw_pedigree(dc, page, static_cast<PageTable&>(item)); break;
                case PAGE_ITEM_DTABLE: draw_dtable(dc, page, static_cast<DTTable&>(item), base); break;
            }
        }
    }
}

// --- printer -----------------------------------------------------------------

ui::Handle print_font(ui::Handle screen) {
    // 0 also marks an unused slot, so it must not enter the search. If a font stands in several
    // slots, the first one decides.
    if (!screen) return 0;
    for (const FontPair& f : g_fonts)
        if (f.screen == screen) return f.print;
    return 0;
}

// Selects the print font paired with a screen font; without a pair the
// device keeps the font it holds.
void select_print(ui::DC& dc, ui::Handle screen) { select(dc, print_font(screen)); }

// Holds what the printing of one page needs. Positions travel through page.print: items advance
// cursor_x and raise line_height, and PrintPage moves down between lines.
struct Printer {
    ui::DC& dc;
    PageObject& page;
    int p;  // one screen pixel on paper
    bool colour;
    ui::Color frame_light, frame_dark;

    // Measuring leaves the measured font selected in the device.
    ui::Size print_size(ui::Handle screen_font, std::string_view text) {
        select_print(dc, screen_font);
        return dc.text_extent(text);
    }

    // The text stands at its magnified screen place, not at the cursor. The cursor still advances
    // by the printed width, so that a table later on the line starts beyond it. No clip is passed,
    // so text wider than its magnified rectangle prints in full.
    void text(TextItem& t) {
        select_print(dc, t.font);
        ui::Size s = dc.text_extent(t.text);
        const ui::Rect r = magnified(t.rect);
        dc.set_text_color(colour ? t.color : black);
        dc.ext_text_out(r.left, r.top, 0, nullptr, t.text);
        page.print.cursor_x += s.cx;
        page.print.line_height = std::max(page.print.line_height, s.cy);
    }

    void rule(RuleItem& rule) {
        const PrintState& ps = page.print;
        const int y = ps.origin_y + d2p(&dc, rule.y);
        const int w = d2p(&dc, page.width);
        // Below a magnification of 1, d2p(1) is 0; the minimum of 1 keeps the second line from
        // covering the first.
        const int gap = std::max(d2p(&dc, 1), 1);
        dc.fill_rect({ps.origin_x, y, ps.origin_x + w, y + 1}, frame_dark);
        dc.fill_rect({ps.origin_x, y + gap, ps.origin_x + w, y + gap + 1}, frame_light);
    }

    void table(PageTable& t) {
        // Units and text heights per font, as the printer measures them.
        std::map<ui::Handle, std::pair<int, int>> metrics;
        // Caches per font. The font is selected only when it is first measured, so cells must
        // select theirs again before drawing.
        auto measure = [&](ui::Handle font) {
            auto it = metrics.find(font);
            if (it != metrics.end()) return it->second;
            ui::Size s = print_size(font, "1997/ 8/24　3新潟 6 11R");
            // The sample is 23 half-width columns long, with full-width characters counted as two.
            // The unit is the average column width plus 1.5 screen pixels: 460 wide with p = 4
            // gives 20 + 6 = 26.
            int unit = static_cast<int>(s.cx / 23 + 1.5 * p);
            return metrics[font] = {unit, s.cy};
        };
        auto [unit, h] = measure(t.font);
        std::vector<int> xs(static_cast<std::size_t>(t.columns) + 1);
        const int left = page.print.cursor_x, top = page.print.cursor_y;
        xs[0] = left + 2 * p;
        // xs holds each column's left edge: its text, 4p of padding, then a 2p gap. A column of
        // width 10 with unit 26 and p = 4 takes 260 + 16 + 8 = 284.
        for (int c = 0; c < t.columns; ++c)
            xs[static_cast<std::size_t>(c) + 1] =
                xs[static_cast<std::size_t>(c)] + t.widths[static_cast<std::size_t>(c)] * unit + 4 * p + 2 * p;
        const int row_h = h + 4 * p;
        const int width = xs.back() - left;  // every column and gap, and the gap before the first
        // There is one more gap than there are rows: three rows of 56 with p = 4 give 168 + 32 =
        // 200.
        const int height = t.rows * row_h + (t.rows + 1) * 2 * p;
        frame(dc, {left, top, left + width - 1, top + height - 1}, frame_light, frame_dark);
        for (int r = 0; r < t.rows; ++r) {
            const int y = top + 2 * p + r * (row_h + 2 * p);
            for (int c = 0; c < t.columns; ++c) {
                const TableCell& cell = t.cell(c, r);
                if (!cell.used) continue;
                auto [cu, ch] = measure(cell.font);
                // Cells keep their column's place even when cells before
                // them in the row were never set.
                int w = 0;
                // A cell may span columns c to last_column. It adds up their widths in its own
                // font's unit and then the gaps that lie between them.
                for (int k = c; k <= cell.last_column; ++k) w += t.widths[static_cast<std::size_t>(k)] * cu + 4 * p;
                w += 2 * p * (cell.last_column - c);
                ui::Rect box{xs[static_cast<std::size_t>(c)], y, xs[static_cast<std::size_t>(c)] + w, y + ch + 4 * p};
                if (cell.frame == 0) frame(dc, {box.left, box.top, box.right - 1, box.bottom - 1}, page.light, page.dark);
                else frame(dc, {box.left, box.top, box.right - 1, box.bottom - 1}, page.dark, page.light);
                ui::Rect inset = box.inflated(-2 * p, -2 * p);
                // In monochrome the paper shows through and the text is black, whatever the cell's
                // colours are.
                if (colour) dc.fill_rect(inset, cell.back_color);
                select_print(dc, cell.font);
                ui::Color tc = colour ? cell.text_color : black;
                dc.set_text_color(tc);
                cell_content(dc, inset, cell, tc);
            }
        }
        page.print.cursor_x += width;
        page.print.line_height = std::max(page.print.line_height, height);
    }

    // Prints three generations as columns of 2, 4 and 8 boxes, sized by the print font rather than
    // by the screen rectangles.
    void pedigree(PageTable& t) {
        ui::Size s = print_size(t.font, "漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢");
        const int cw = s.cx + 2 * p, ch = s.cy + 2 * p;
        const int left = page.print.cursor_x, top = page.print.cursor_y;
        // Across: margins of 4p on both sides and two gaps of 6p make 20p. Down: the same margins
        // and the seven gaps between eight boxes make 50p.
        const int width = 3 * cw + 20 * p, height = 8 * ch + 50 * p;
        frame(dc, {left, top, left + width - 1, top + height - 1}, frame_light, frame_dark);
        std::size_t index = 0;
        int x = left + 4 * p;
        for (int g = 1; g <= 3; ++g) {
            // k is how many boxes of the last generation one box here spans: 4, 2, then 1. Adding
            // the k - 1 gaps in between makes every column equally high; with k = 4 a box is 4 *
            // ch + 18p.
            const int k = 1 << (3 - g);
            const int cell_h = k * ch + 6 * p * (k - 1);
            // index runs on through all three columns, so the cells must be stored generation by
            // generation. A shorter list ends the drawing early.
            for (int i = 0; i < (1 << g) && index < t.pedigree.size(); ++i, ++index) {
                const PedigreeCell& c = t.pedigree[index];
                const int y = top + 4 * p + i * (cell_h + 6 * p);
                ui::Rect box{x, y, x + cw, y + cell_h};
                frame(dc, {box.left, box.top, box.right - 1, box.bottom - 1}, frame_dark, frame_light);
                if (colour && c.back_color != page.background) dc.fill_rect(box.inflated(-1, -1), c.back_color);
                select_print(dc, c.font);
                dc.set_text_color(colour ? c.text_color : black);
                ui::Rect in = box.inflated(-p, -p);
                if (!c.text.empty()) dc.draw_text(c.text, in, ui::dt::no_prefix);
            }
            x += cw + 6 * p;
        }
        page.print.line_height = height;
    }

    // Measured from the page origin, not from the cursor, so the result does not depend on what
    // was printed before.
    ui::Rect magnified(const ui::Rect& r) {
        const PrintState& ps = page.print;
        return {d2p(&dc, r.left) + ps.origin_x, d2p(&dc, r.top) + ps.origin_y, d2p(&dc, r.right) + ps.origin_x,
                d2p(&dc, r.bottom) + ps.origin_y};
    }

    void dtable(DTTable& t) {
        ui::Rect outer = magnified(t.rect);
        frame(dc, outer, frame_light, frame_dark);
        for (int l = 0; l < t.lines_used; ++l) {
            DTLine& line = *t.lines[static_cast<std::size_t>(l)];
            for (int c = 0; c < line.columns; ++c) {
                DTColumn& col = *line.cols[static_cast<std::size_t>(c)];
                ui::Rect r = magnified(col.rect);
                PageObject& sub = *col.page;
                const int w = sub.width, h = sub.height;
                // PrintPage takes its background area and the length of its rules from the page
                // size, so the subpage borrows the column's size for the call. The old size is put
                // back because it belongs to the page itself.
                sub.width = col.rect.width();
                sub.height = col.rect.height();
                // The subpage has its own print state, so this call does not disturb the cursor of
                // the outer page.
                PrintPage(&dc, r.left, r.top, colour ? 1 : 0, &sub);
                sub.width = w;
                sub.height = h;
                frame(dc, r, frame_dark, frame_light);
            }
        }
        // What follows on later lines goes below the table.
        page.print.line_height = std::max(page.print.line_height, outer.bottom + 1 - page.print.cursor_y);
    }
};

}  // namespace

namespace tfcanvas {

// Works in tenths and moves the last digit to 0, 5 or 8, or up to the next ten: 31 becomes 30, 34
// becomes 35, 37 becomes 38 and 39 becomes 40. A ratio that is not finite, not positive or above a
// million gives 0, which also keeps the cast within an int.
int magnification_for(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 1e6) return 0;
    const int m = static_cast<int>(ratio * 10);
    const int d = m % 10;
    if (d < 2) return m - d;
    if (d <= 5) return m - d + 5;
    if (d <= 8) return m - d + 8;
    return m - d + 10;
}

int magnification() { return g_mag; }

}  // namespace tfcanvas

void DrawPage(ui::DC* device, int x, int y, int cx, int cy, int scroll_x, int scroll_y, PageObject* page) {
    if (!page || !device) return;
    ui::DC& dc = *device;
    page->device = device;
    page->scroll_x = scroll_x;
    page->scroll_y = scroll_y;
    // The clip is kept in page coordinates, the ones items are stored in, so they can be compared
    // directly.
    page->clip = {x + scroll_x, y + scroll_y, x + scroll_x + cx, y + scroll_y + cy};
    const int saved = dc.save();
    const ui::Point base = dc.viewport_org();
    // This must come before the origin is moved, since the rectangle is in window coordinates. It
    // is what confines a subpage to its column.
    dc.intersect_clip_rect({x, y, x + cx, y + cy});

    const ui::Bitmap* bmp = ui::Bitmap::from_handle(page->bitmap);
    // An empty bitmap cannot be tiled and falls back to the plain background.
    if (bmp && bmp->size().cx > 0 && bmp->size().cy > 0) {
        // Tiles aligned to the page origin, wherever the page is scrolled.
        dc.tile_bitmap({x, y, x + cx, y + cy}, *bmp, {-scroll_x, -scroll_y});
    } else {
        dc.fill_rect({x, y, x + cx, y + cy}, page->background);
    }

    // From here on items draw at their page coordinates: with a scroll of 100, an item at 130
    // appears at 30.
    dc.set_viewport_org({base.x - scroll_x, base.y - scroll_y});
    dc.set_bk_mode(ui::bk::transparent);
    dc.set_text_align(ui::ta::left | ui::ta::top);
    draw_items(dc, *page, base);
    // Brings back the clip, origin, font and colours, which an enclosing page still needs when
    // this one is nested.
    dc.restore(saved);
}

void PrintPage(ui::DC* device, int x, int y, int colour, PageObject* page) {
    if (!page || !device) return;
    ui::DC& dc = *device;
    page->device = device;
    // Origin and cursor both start at the given point, with no line height yet, so nothing remains
    // from an earlier print.
    page->print = {colour, x, y, x, y, 0};
    const int W = d2p(device, page->width), H = d2p(device, page->height);
    // White paper needs no fill.
    if (colour && page->background != white) dc.fill_rect({x, y, x + W, y + H}, page->background);

    const int saved = dc.save();
    dc.set_bk_mode(ui::bk::transparent);
    dc.set_text_align(ui::ta::left | ui::ta::top);
    // The paper pixel is truncated, so a magnification of 3.5 gives p = 3 while positions still
    // scale by 3.5. Monochrome turns both frame colours black.
    Printer pr{dc, *page, d2p(device, 1), colour != 0, colour ? page->light : black, colour ? page->dark : black};
    for (PageLine& line : page->lines) {
        for (auto& p : line.items) {
            switch (p->kind) {
                case PAGE_ITEM_TEXT: pr.text(static_cast<TextItem&>(*p)); break;
                case PAGE_ITEM_RULE: pr.rule(static_cast<RuleItem&>(*p)); break;
                case PAGE_ITEM_TABLE: pr.table(static_cast<PageTable&>(*p)); break;
                case PAGE_ITEM_PEDIGREE: pr.pedigree(static_cast<PageTable&>(*p)); break;
                case PAGE_ITEM_DTABLE: pr.dtable(static_cast<DTTable&>(*p)); break;
                case PAGE_ITEM_BITMAP:
                case PAGE_ITEM_PEDIGREE5: break;  // not printed
            }
        }
        // The line's tallest reported height moves the cursor down before the height is cleared
        // for the next line. Rules report none, so a line holding only a rule does not move it.
        page->print.cursor_y += page->print.line_height;
        page->print.line_height = 0;
        page->print.cursor_x = page->print.origin_x;
    }
    dc.restore(saved);
}

// A slot out of range is ignored, and setting a slot again replaces its pair. Only the handles are
// kept.
void set_cvfont(int slot, ui::Handle screen_font, ui::Handle print_font) {
    if (slot < 0 || slot >= static_cast<int>(g_fonts.size())) return;
    g_fonts[static_cast<std::size_t>(slot)] = {screen_font, print_font};
}

void set_mag(ui::DC* printer, ui::Handle screen_font, ui::Handle print_font) {
    if (!printer) return;
    static constexpr const char* sample = "0128456789ABCDEFGHIJKLMNOPQRSTUVWXYZ:-= ";
    // The null device stands for the screen, so both measurements use the same sample text.
    ui::Size screen = text_size(nullptr, screen_font, sample);
    ui::Size paper = text_size(printer, print_font, sample);
    // Nothing measured on the screen: no ratio to take.
    if (screen.cx <= 0 || screen.cy <= 0) return;
    // The larger ratio decides: 240 by 12 on the screen against 1000 by 48 on paper gives 4.17 and
    // 4, so 4.17, which is then rounded to 40 tenths.
    double r = std::max(static_cast<double>(paper.cx) / screen.cx, static_cast<double>(paper.cy) / screen.cy);
    g_mag = magnification_for(r);
}

// The product is formed in 64 bits, and the clamp keeps the cast within an int. The result is
// truncated towards zero: 3 at 35 tenths is 10.5 and becomes 10.
int d2p(ui::DC* /*device*/, int value) {
    const double v = static_cast<double>(static_cast<long long>(value) * g_mag) * 0.1;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}
