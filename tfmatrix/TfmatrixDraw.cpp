// Layout, painting, scrolling, the current-cell marker, mouse and keyboard.
#include <algorithm>
#include <cstdlib>

#include "cells.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/menu.h"

namespace {
// The wheel delta of one notch as the system defines it.
constexpr int kWheelNotch = 120;

// Sets the bar to where a scroll code moves it (a line is pos steps, or
// one); false for the end of a scroll, which moves nothing.
bool ScrollBarTo(ui::Window& w, int bar, int code, int pos, int page) {
    // Callers read the new position back from the bar. The cases name the vertical codes, so the
    // horizontal ones must share their values, as they do in Win32.
    int cur = w.scroll_pos(bar);
    int min = 0, max = 0;
    w.scroll_range(bar, min, max);
    int next = cur;
    switch (code) {
        case ui::sb::line_up: next = cur - (pos ? pos : 1); break;
        case ui::sb::line_down: next = cur + (pos ? pos : 1); break;
        case ui::sb::page_up: next = cur - page; break;
        case ui::sb::page_down: next = cur + page; break;
        case ui::sb::thumb_position: next = pos; break;
        case ui::sb::top: next = min; break;
        case ui::sb::bottom: next = max; break;
        case ui::sb::end_scroll: return false;
        default: break;
    }
    w.set_scroll_pos(bar, next);
    return true;
}
}  // namespace

// --- slots and geometry ------------------------------------------------------

int CTfmatrix::FixCount() const { return std::min(m_fixColCount, m_colCount); }

// Slots number the columns on show from left to right: the fixed ones, then those from m_firstCol
// on. Ten columns with 2 fixed and m_firstCol 5 make 7 slots.
int CTfmatrix::SlotCount() const { return FixCount() + std::max(0, m_colCount - m_firstCol); }

int CTfmatrix::SlotColumn(int slot) const {
    int fix = FixCount();
    // With 2 fixed columns and m_firstCol 5, slot 1 is column 1 and slot 2 is column 5.
    return slot < fix ? slot : slot + m_firstCol - fix;
}

// Adds up the widths afresh, where m_colX holds the edges of the last paint; the scrolling code
// needs the edges for the m_firstCol it has just set. A column scrolled out at the left gives the
// end of the fixed ones.
int CTfmatrix::ColumnLeft(int col) const {
    int fix = FixCount();
    int x = 0;
    for (int c = 0; c < fix && c < col; ++c) x += m_colWidth[static_cast<std::size_t>(c)];
    if (col < fix) return x;
    for (int c = m_firstCol; c < col; ++c) x += m_colWidth[static_cast<std::size_t>(c)];
    return x;
}

// --- creation, size, relayout -------------------------------------------------

bool CTfmatrix::OnCreate() {
    ComputeHeights();
    show_scroll_bar(ui::sb::both, true);
    ui::Rect c = client_rect();
    m_clientW = c.width();
    m_clientH = c.height();
    return true;
}

void CTfmatrix::OnSize(int, int cx, int cy) {
    m_clientW = cx;
    m_clientH = cy;
    SetScrollVal(false);
}

void CTfmatrix::SetScrollVal(bool repaint) {
    // The setters may run before the window exists; what they stored is then laid out by the first
    // call after creation.
    if (!is_created()) return;
    // Showing or hiding a scroll bar changes the client size, which comes
    // back here as a size message; that pass runs after this one.
    if (m_inLayout) {
        // A nested call leaves its wish behind, repaint included, and the running loop takes it
        // up.
        m_layoutAgain = true;
        m_layoutRepaint = m_layoutRepaint || repaint;
        return;
    }
    m_inLayout = true;
    m_layoutRepaint = repaint;
    // The limit ends the case where one bar's appearance keeps changing the need for the other.
    for (int pass = 0; pass < 4; ++pass) {
        m_layoutAgain = false;
        LayoutOnce();
        if (!m_layoutAgain) break;
    }
    m_inLayout = false;
    if (m_layoutRepaint) invalidate(true);
}

// Works out both scroll ranges from the client size, then moves the first column, the top row and
// the current cell into them. It sends no repaint; SetScrollVal does that.
void CTfmatrix::LayoutOnce() {
    ui::Rect client = client_rect();
    m_clientW = client.width();
    m_clientH = client.height();
    const int fix = FixCount();

    // Horizontal.
    int fixedWidth = 0;
    for (int c = 0; c < fix; ++c) fixedWidth += m_colWidth[static_cast<std::size_t>(c)];
    int trailing = 0, sum = 0;
    // Counts from the right how many columns fit whole beside the fixed ones. With 300 of client
    // width, 60 of it fixed, and scrolling columns of 100, two fit, since 200 is within 240 and
    // 300 is not.
    for (int c = m_colCount - 1; c >= fix; --c) {
        sum += m_colWidth[static_cast<std::size_t>(c)];
        if (sum > m_clientW - fixedWidth) break;
        ++trailing;
    }
    if (m_clientW < m_totalWidth) {
        // The last useful first column: of 10 columns with 2 fitting it is 8, which shows 8 and 9.
        // When not even one fits whole, the last column must still be reachable, hence the second
        // limit.
        int upper = std::min(m_colCount - trailing, m_colCount - 1);
        upper = std::max(upper, fix);
        m_hMax = upper;
        set_scroll_range(ui::sb::horz, fix, upper);
        if (scroll_pos(ui::sb::horz) > upper || m_firstCol > upper) {
            set_scroll_pos(ui::sb::horz, upper);
            m_firstCol = upper;
        }
        // The bar shows where the columns stand.
        set_scroll_pos(ui::sb::horz, m_firstCol);
    } else {
        m_hMax = fix;
        set_scroll_range(ui::sb::horz, fix, fix);
        set_scroll_pos(ui::sb::horz, fix);
        // Everything fits, so no column may stay scrolled out.
        if (m_firstCol > fix) m_firstCol = fix;
    }
    if (m_firstCol < fix) m_firstCol = fix;

    // Vertical.
    int visible = m_clientH < m_headerHeight ? 0 : (m_clientH - m_headerHeight) / m_rowHeight + 1;
    // The visible count includes the header, as m_rowCount does. A height of 200 with a header of
    // 17 and rows of 29 gives 183 / 29 + 1 = 7, that is six whole data rows.
    if (visible < m_rowCount) {
        // With 20 rows and 7 visible the last top row is 14, which shows rows 14 to 19.
        int upper = m_rowCount + 1 - visible;
        m_vMax = upper;
        set_scroll_range(ui::sb::vert, 1, upper);
        if (scroll_pos(ui::sb::vert) > upper || m_topRow > upper) {
            m_topRow = upper;
            if (m_curRow < m_topRow) m_curRow = m_topRow;
        }
        set_scroll_pos(ui::sb::vert, m_topRow);
    } else {
        m_vMax = 1;
        set_scroll_range(ui::sb::vert, 1, 1);
        set_scroll_pos(ui::sb::vert, 1);
        m_topRow = 1;
    }

    // The current cell stays on the screen.
    if (visible > 0 && m_curRow >= m_topRow + visible - 1) {
        // The last row that shows whole: top row 14 and 7 visible give 19. The marker is also kept
        // from rising above the top row.
        int v = m_topRow + visible - 2;
        m_curRow = std::max(v, 0);
        m_markRow = std::max(v, m_topRow);
    }
    // The marker belongs on a data row, so it does not go below 1 even when there is none.
    if (m_markRow >= m_rowCount) m_markRow = std::max(1, m_rowCount - 1);
    if (m_curCol >= 0 && m_curCol < m_colCount && m_colX[static_cast<std::size_t>(m_curCol)] >= m_clientW) {
        int c = m_curCol;
        // The current column began beyond the right edge; step back to one that ends inside, but
        // not past the first scrolled column.
        while (c > m_firstCol &&
               m_colX[static_cast<std::size_t>(c)] + m_colWidth[static_cast<std::size_t>(c)] > m_clientW)
            --c;
        m_curCol = c;
    }
}

// --- painting -------------------------------------------------------------------

bool CTfmatrix::OnEraseBkgnd(ui::DC&) { return false; }

void CTfmatrix::OnPaint() {
    ui::PaintDC dc(*this);
    Draw(dc);
}

// The order matters: the ground first, then the header, which records the column edges, then the
// rows, which use them, and the marker last, over the finished cells.
void CTfmatrix::Draw(ui::PaintDC& dc) {
    const ui::Rect& paint = dc.paint_rect();
    const ui::Font* oldFont = dc.select_font(m_font.get());
    ui::Rect client = client_rect();
    m_clientW = client.width();
    m_clientH = client.height();
    // Painting redraws whatever marker was there.
    m_markerDrawn = false;

    if (m_rowCount == 0 || m_colCount == 0) {
        dc.fill_rect(paint, tfm::kSurround);
        dc.select_font(oldFont);
        return;
    }

    const int slots = SlotCount();
    int right = 0;
    for (int s = 0; s < slots && right < m_clientW; ++s) right += m_colWidth[static_cast<std::size_t>(SlotColumn(s))];
    // The end of the last row, or of the window if that comes first.
    int bottom = std::min(m_headerHeight + (m_rowCount - m_topRow) * m_rowHeight, m_clientH);
    // The ground of the cells is laid here in one piece, so CellDraw has no need to fill a white
    // cell.
    if (m_rowCount >= 2) dc.fill_rect({0, m_headerHeight, right, bottom}, tfm::kWhite);
    // The strips right of the columns and below the rows, cut to the part being painted.
    for (ui::Rect r : {ui::Rect{right, 0, m_clientW, m_clientH}, ui::Rect{0, bottom, right, m_clientH}}) {
        ui::Rect part{std::max(r.left, paint.left), std::max(r.top, paint.top), std::min(r.right, paint.right),
                      std::min(r.bottom, paint.bottom)};
        if (!part.empty()) dc.fill_rect(part, tfm::kSurround);
    }

    // Cells are drawn in place; only an owner's answers are held here.
    CTfmCellData scratch;

    // Header row; every slot's position is recorded for hit tests.
    int x = 0;
    for (int s = 0; s < slots; ++s) {
        int col = SlotColumn(s);
        int w = m_colWidth[static_cast<std::size_t>(col)];
        // Written for each slot, even one beyond the right edge. A column scrolled out at the left
        // is in no slot and keeps its old value.
        m_colX[static_cast<std::size_t>(col)] = x;
        if (x < m_clientW) {
            ui::Rect r{x, 0, x + w, m_headerHeight};
            if (r.intersects(paint)) ColHeaderDraw(dc, r, CellRef(0, col, scratch));
            // The last column that begins inside the window; the row loop and HitTest stop there.
            m_lastSlot = s;
        }
        x += w;
    }

    // Data rows.
    int drawn = 0;
    for (int v = m_topRow; v < m_rowCount; ++v) {
        int top = m_headerHeight + (v - m_topRow) * m_rowHeight;
        // A row cut off by the lower edge is still drawn.
        if (top >= m_clientH) break;
        int rowBottom = top + m_rowHeight;
        // The line under the marked row belongs to the marker, which DrawCurCell draws afterwards.
        if (v != m_markRow) {
            dc.select_pen({ui::ps::solid, 1, tfm::kSurround});
            dc.move_to(0, rowBottom - 1);
            dc.line_to(m_clientW, rowBottom - 1);
        }
        for (int s = 0; s <= m_lastSlot && s < slots; ++s) {
            int col = SlotColumn(s);
            int cx = m_colX[static_cast<std::size_t>(col)];
            if (cx >= m_clientW) continue;
            ui::Rect r{cx, top, cx + m_colWidth[static_cast<std::size_t>(col)], rowBottom};
            if (!r.intersects(paint)) continue;
            // The last flag asks for the dividing line at the right of the last fixed column.
            CellDraw(dc, r, ViewCellRef(v, col, scratch), s + 1 == FixCount());
        }
        ++drawn;
    }
    // The header counts too, so the rows on show run from m_topRow to m_topRow + m_rowsPainted -
    // 2. OnVScroll relies on this.
    m_rowsPainted = drawn + 1;

    dc.select_font(oldFont);
    DrawCurCell(true, &dc);
}

// The cell's own colors are not used; the header takes the system's button colors. Just the two
// alignment bits of the format pass through.
void CTfmatrix::ColHeaderDraw(ui::DC& dc, const ui::Rect& rect, const CTfmCellData& cell) {
    dc.fill_rect(rect, ui::sys_color(ui::syscolor::btn_face));
    ui::Rect edge = rect;
    dc.draw_edge(edge, ui::edge::raised, ui::edge::rect | ui::edge::soft);
    ui::Rect text = rect.inflated(-2, -2);
    const ui::Font* old = dc.select_font(cell.bold ? m_boldFont.get() : m_font.get());
    dc.set_bk_mode(ui::bk::transparent);
    dc.set_text_color(ui::sys_color(ui::syscolor::btn_text));
    dc.draw_text(cell.caption, text, ui::dt::single_line | ui::dt::vcenter | ui::dt::no_prefix | (cell.format & 3u));
    dc.select_font(old);
}

void CTfmatrix::CellDraw(ui::DC& dc, const ui::Rect& rect, const CTfmCellData& cell, bool last_fixed) {
    // One pixel all round stays free for the grid line and the marker's frame, which can therefore
    // be erased without drawing the cell again.
    if (cell.back_color != tfm::kWhite) dc.fill_rect(rect.inflated(-1, -1), tfm::ResolveColor(cell.back_color));
    const std::string& cap = cell.caption;
    if (tfm::IsPicture(cap)) {
        // The owner's bitmap, by its handle in the handle table: a stale or
        // foreign number finds nothing and draws nothing.
        auto h = static_cast<ui::Handle>(std::strtoul(cap.c_str() + 2, nullptr, 16));
        if (ui::Bitmap* bmp = ui::Bitmap::from_handle(h)) {
            ui::Size sz = bmp->size();
            int bx = rect.left + (rect.width() - sz.cx) / 2;
            int by = rect.top + (rect.height() - sz.cy) / 2;
            dc.save();
            // A bitmap larger than the cell is centred too and would spill over its neighbours.
            // The save and restore around this lift the clipping again.
            dc.intersect_clip_rect(rect);
            dc.bit_blt(bx, by, sz.cx, sz.cy, *bmp, 0, 0);
            dc.restore();
        }
    } else if (tfm::IsBar(cap)) {
        int n = tfm::BarPercent(cap);
        if (n != 0) {
            // In a cell 102 wide, 30 percent gives a bar of 30.
            int width = (rect.width() - 2) * n / 100;
            // Leaves a bar about half the header's height in the middle of the row: a row of 29
            // and a header of 17 give an inset of 14 - 4 = 10 and a bar of 9. A low row gets no
            // inset.
            int inset = std::max(0, rect.height() / 2 - m_headerHeight / 4);
            dc.fill_rect({rect.left + 1, rect.top + inset, rect.left + 1 + width, rect.bottom - inset},
                         tfm::ResolveColor(cell.text_color));
        }
    } else {
        ui::Rect text = rect.inflated(-2, -2);
        const ui::Font* old = dc.select_font(cell.bold ? m_boldFont.get() : m_font.get());
        dc.set_bk_mode(ui::bk::transparent);
        dc.set_text_color(tfm::ResolveColor(cell.text_color));
        unsigned format;
        // One line takes the grid's default format as well. Text with line breaks keeps just its
        // alignment, since the single-line flag would run the lines together.
        if (m_cellLines == 1 || cap.find('\n') == std::string::npos)
            format = cell.format | m_defFormat | ui::dt::single_line | ui::dt::no_prefix;
        else
            format = (cell.format & 3u) | ui::dt::no_prefix;
        dc.draw_text(cap, text, format);
        dc.select_font(old);
    }
    // Drawn after the contents, so that they cannot cover it.
    if (last_fixed) {
        dc.select_pen({ui::ps::solid, 1, tfm::kSurround});
        dc.move_to(rect.right - 1, rect.top);
        dc.line_to(rect.right - 1, rect.bottom);
    }
}

// Draws or erases the marker at the current column and marked row. An erase must come before
// m_curCol, m_markRow, m_topRow or a width changes, or it would wipe the wrong place. Without a
// device it opens one of its own.
void CTfmatrix::DrawCurCell(bool draw, ui::DC* device) {
    if (!is_created() || m_rowCount < 2) return;
    // Nothing to erase unless a marker is on the screen; this makes repeated erasing harmless.
    if (!draw && !m_markerDrawn) return;
    if (m_curCol < 0 || m_curCol >= m_colCount) return;
    std::unique_ptr<ui::ClientDC> own;
    ui::DC* dc = device;
    if (!dc) {
        own = std::make_unique<ui::ClientDC>(*this);
        dc = own.get();
    }
    int top = m_headerHeight + (m_markRow - m_topRow) * m_rowHeight;
    int left = m_colX[static_cast<std::size_t>(m_curCol)];
    ui::Rect r{left, top, left + m_colWidth[static_cast<std::size_t>(m_curCol)], top + m_rowHeight};
    dc->save();
    // Never over the header, whatever row the marker is on.
    dc->intersect_clip_rect({0, m_headerHeight, m_clientW, m_clientH});
    // Erasing paints the frame white and gives the line below the row its usual color back.
    ui::Color frame = draw ? (m_focused ? tfm::kMarkerFocused : tfm::kMarkerUnfocused) : tfm::kWhite;
    ui::Color line = draw ? frame : tfm::kSurround;
    dc->frame_rect(r, frame);
    dc->select_pen({ui::ps::solid, 1, line});
    dc->move_to(0, r.bottom - 1);
    dc->line_to(m_clientW, r.bottom - 1);
    // The frame ran over the dividing line of the last fixed column, so erasing has to put that
    // line back.
    if (!draw && m_curCol == FixCount() - 1) {
        dc->select_pen({ui::ps::solid, 1, tfm::kSurround});
        dc->move_to(r.right - 1, r.top);
        dc->line_to(r.right - 1, r.bottom);
    }
    dc->restore();
    m_markerDrawn = draw;
}

void CTfmatrix::OnSetFocus(ui::Window*) {
    // The focus changes the marker's color but not its place, so it is drawn over without erasing.
    m_focused = 1;
    DrawMarker();
}

void CTfmatrix::OnKillFocus(ui::Window*) {
    m_focused = 0;
    DrawMarker();
}

// --- scrolling ----------------------------------------------------------------

void CTfmatrix::OnVScroll(int code, int pos) {
    // One row less than fits, so a row of the old page stays in sight: 200 / 29 is 6, which gives
    // 5. A low window still moves by one.
    int page = m_rowHeight > 0 ? std::max(m_clientH / m_rowHeight - 1, 1) : 1;
    if (!ScrollBarTo(*this, ui::sb::vert, code, pos, page)) return;
    int np = scroll_pos(ui::sb::vert);
    // Row 0 is the header and cannot be the top row.
    if (np == 0) np = 1;
    int shift = (m_topRow - np) * m_rowHeight;
    if (shift == 0) return;
    // Must happen while m_topRow still has the old value, which places the marker.
    EraseMarker();
    bool up = np < m_topRow;
    m_topRow = np;
    if (up) {
        // Scrolling up can push the marked row out below, and it then moves to the last row on
        // show: a top row of 5 with 8 painted shows 5 to 11, so a marker on 13 goes to 11.
        if (m_markRow >= np + m_rowsPainted - 1) m_markRow = std::max(np + m_rowsPainted - 2, np);
    } else if (m_markRow < np) {
        m_markRow = np;
    }
    m_markRow = std::clamp(m_markRow, 1, std::max(1, m_rowCount - 1));
    m_curRow = m_markRow;
    ui::Rect area{0, m_headerHeight, m_clientW, m_clientH};
    scroll(0, shift, &area, &area);
    // Paints the uncovered strip at once, with the new top row, so the marker drawn next is not
    // painted over later.
    update();
    DrawMarker();
}

void CTfmatrix::OnHScroll(int code, int pos) {
    // A page across is five columns.
    if (!ScrollBarTo(*this, ui::sb::horz, code, pos, 5)) return;
    // The first scrolling column stays between the end of the fixed ones and the last column.
    int nf = std::min(scroll_pos(ui::sb::horz), m_colCount - 1);
    nf = std::max(nf, FixCount());
    if (nf == m_firstCol || m_colCount == 0) return;
    EraseMarker();
    int old = m_firstCol;
    // Only the part from the old first column on is moved; the fixed columns stand still.
    int areaLeft = old < m_colCount ? m_colX[static_cast<std::size_t>(old)] : ColumnLeft(old);
    ui::Rect area{areaLeft, 0, m_clientW, m_clientH};
    int shift = 0;
    if (nf < old) {
        // Going from column 5 to 3 with widths of 60 moves the picture 120 to the right.
        for (int c = nf; c < old; ++c) shift += m_colWidth[static_cast<std::size_t>(c)];
        // Set before the update, because the paint takes its columns from it.
        m_firstCol = nf;
        scroll(shift, 0, &area, &area);
        update();
        // The current column may now end beyond the right edge and then steps back to one that
        // fits. A fixed column is left alone.
        if (m_curCol >= nf) {
            int c = m_curCol;
            while (c > nf && ColumnLeft(c) + m_colWidth[static_cast<std::size_t>(c)] > m_clientW) --c;
            m_curCol = c;
        }
    } else {
        // A current column that scrolls out at the left is replaced by the new first one; a fixed
        // one stays.
        if (m_curCol >= FixCount() && m_curCol < nf) m_curCol = nf;
        for (int c = old; c < nf; ++c) shift += m_colWidth[static_cast<std::size_t>(c)];
        m_firstCol = nf;
        scroll(-shift, 0, &area, &area);
        update();
        if (m_curCol >= FixCount() && ColumnLeft(m_curCol) >= m_clientW) m_curCol = nf;
    }
    DrawMarker();
}

bool CTfmatrix::OnMouseWheel(unsigned flags, int delta, ui::Point) {
    // Fine-grained wheels add up to whole notches.
    m_wheelRest += delta;
    // Deltas of 50, 50 and 50 give nothing, then one notch at 100 + 50, with 30 left over. The
    // division cuts towards zero, so the rest keeps its sign when turning back.
    int notches = m_wheelRest / kWheelNotch;
    m_wheelRest -= notches * kWheelNotch;
    ui::Message m = (flags & ui::mk::shift) ? ui::msg::hscroll : ui::msg::vscroll;
    for (int i = 0; i < std::abs(notches); ++i) {
        int code = notches > 0 ? ui::sb::line_up : ui::sb::line_down;
        // Each notch goes out as a scroll message of three lines, or three columns with Shift, and
        // so takes the same path as the bars.
        send(m, ui::make_wparam(code, 3), 0);
    }
    return true;
}

// --- mouse ----------------------------------------------------------------------

bool CTfmatrix::HitTest(ui::Point p, int& view_row, int& col, int& slot) const {
    // Outside the window, or in an empty grid, the three results are left unset and must not be
    // used.
    if (p.x < 0 || p.y < 0 || p.x >= m_clientW || p.y >= m_clientH || m_colCount == 0 || m_rowCount == 0)
        return false;
    if (p.y < m_headerHeight) {
        view_row = 0;
    } else {
        // With top row 14, a header of 17 and rows of 29, a y of 80 gives 14 + 63 / 29 = 16.
        int v = m_topRow + (p.y - m_headerHeight) / m_rowHeight;
        if (v >= m_rowCount) return false;
        view_row = v;
    }
    const int slots = SlotCount();
    for (int s = 0; s <= m_lastSlot && s < slots; ++s) {
        int c = SlotColumn(s);
        // Slots run from left to right, so the first one that ends beyond the point contains it.
        // The edges are those of the last paint.
        if (m_colX[static_cast<std::size_t>(c)] + m_colWidth[static_cast<std::size_t>(c)] > p.x) {
            col = c;
            slot = s;
            return true;
        }
    }
    return false;
}

// Makes the cell under the mouse the current one and sets m_mouseMode: 0 for nothing special, 1
// for a column edge that can be dragged, 2 for a link. The cursor, the buttons and the double
// click go by that mode.
bool CTfmatrix::Track(ui::Point p) {
    int row = 0, col = 0, slot = 0;
    if (!HitTest(p, row, col, slot)) {
        m_mouseMode = 0;
        return false;
    }
    EraseMarker();
    m_curCol = col;
    // Over the header the marker stays on its data row, while m_curRow becomes 0 so that a click
    // there reports the header.
    if (row > 0) m_markRow = row;
    DrawMarker();
    m_curRow = row;
    if (row > 0) {
        CTfmCellData scratch;
        m_mouseMode = ViewCellRef(row, col, scratch).link == 1 ? 2 : 0;
    } else {
        int left = m_colX[static_cast<std::size_t>(col)];
        int right = left + m_colWidth[static_cast<std::size_t>(col)];
        // In a column from 0 to 60 the pixels 56 to 59 take hold of its own right edge.
        if (p.x >= right - 4) {
            m_mouseMode = 1;
            m_resizeCol = col;
        } else if (slot != 0 && p.x < left + 3) {
            m_mouseMode = 1;
            // The first three pixels of a column belong to the edge of the one shown to its left,
            // which need not be the column numbered one less.
            m_resizeCol = SlotColumn(slot - 1);
        } else {
            m_mouseMode = 0;
        }
    }
    return true;
}

void CTfmatrix::OnMouseMove(unsigned flags, ui::Point p) {
    if (m_dragging && (flags & ui::mk::lbutton) && m_mouseMode == 1) {
        // The same line drawn a second time removes it, so the old place comes first and then the
        // new one.
        SizeLine(m_dragX);
        m_dragX = p.x;
        SizeLine(m_dragX);
        return;
    }
    Track(p);
}

// Off the client area no link or edge is under the mouse any more.
void CTfmatrix::OnNcMouseMove(int, ui::Point) { m_mouseMode = 0; }

bool CTfmatrix::OnSetCursor(ui::Window* w, int hit, ui::Message m) {
    if (m_mouseMode == 2) {
        ui::set_cursor(ui::Cursor::standard(ui::StdCursor::hand));
        return true;
    }
    if (m_mouseMode == 1) {
        ui::set_cursor(ui::Cursor::standard(ui::StdCursor::size_we));
        return true;
    }
    return ui::Window::on_set_cursor(w, hit, m);
}

// Inverts the pixels, so a second call at the same x restores them. Each line drawn in a drag must
// be paired with one that removes it.
void CTfmatrix::SizeLine(int x) {
    ui::ClientDC dc(*this);
    dc.set_rop2(ui::r2::xor_pen);
    dc.select_pen({ui::ps::solid, 1, tfm::kWhite});
    dc.move_to(x, 0);
    dc.line_to(x, m_clientH);
}

void CTfmatrix::OnLButtonDown(unsigned, ui::Point p) {
    set_focus();
    if (m_mouseMode == 1) {
        // The capture brings the button's release here even when the mouse has left the window.
        set_capture();
        m_dragging = true;
        m_dragStart = p.x;
        m_dragX = p.x;
        SizeLine(m_dragX);
        return;
    }
    // A press without a move before it still reports the cell under it.
    if (Track(p) && m_mouseMode != 1) NotifyCurrent(WM_GRIDCLICKED);
}

void CTfmatrix::OnLButtonUp(unsigned, ui::Point p) {
    if (!m_dragging || m_mouseMode != 1) return;
    // Removes the last line of the drag before anything else is drawn.
    SizeLine(m_dragX);
    ui::Window::release_capture();
    m_mouseMode = 0;
    m_dragging = false;
    int oldWidth = GetColWidth(m_resizeCol);
    // A column of 60 dragged from x 100 to 130 becomes 90. A result of 5 or less is refused and
    // the old width stays, so a column cannot be dragged out of reach.
    int width = oldWidth + p.x - m_dragStart;
    if (p.x != m_dragStart && width > 5) {
        m_mouseMode = 1;
        // The marker has to go while the old width still says where its frame is.
        EraseMarker();
        SetColWidth(m_resizeCol, width, 1);
    }
    m_dragStart = 0;
    // Releasing the mouse is a move for the hover state, as on the system:
    // a double click on the same edge still finds it.
    if (m_mouseMode == 0) Track(p);
}

void CTfmatrix::OnLButtonDblClk(unsigned, ui::Point) {
    if (m_mouseMode != 1) return;
    // Fits the column to its longest text; the mode is then cleared because the edge has moved
    // away from the mouse.
    SetColWidth(m_resizeCol, GetFitColWidth(m_resizeCol), 1);
    m_mouseMode = 0;
}

void CTfmatrix::OnRButtonDown(unsigned, ui::Point p) {
    if (Track(p) && m_mouseMode != 1) NotifyCurrent(WM_GRIDRCLICKED);
}

// --- keyboard ---------------------------------------------------------------------

bool CTfmatrix::KeyIsOurs(unsigned vk) const {
    switch (vk) {
        case ui::vk::return_:
        case ui::vk::prior:
        case ui::vk::next:
        case ui::vk::end:
        case ui::vk::home:
        case ui::vk::left:
        case ui::vk::right:
        case ui::vk::up:
        case ui::vk::down: return true;
        default: return false;
    }
}

bool CTfmatrix::pre_translate_message(const ui::Msg& m) {
    // Dialogs would take these keys for their own buttons and focus moves.
    // Ctrl+Page Up and Down go on to a form, which turns its tabs by them
    // (elsewhere they come back as the grid's key). Tab is the dialog's.
    const auto vk = static_cast<unsigned>(m.wparam);
    const bool turn = (vk == ui::vk::prior || vk == ui::vk::next) && ui::current_key_modifiers() == ui::fvirt::control;
    if (m.message == ui::msg::key_down && m.window == handle() && KeyIsOurs(vk) && !turn) {
        // Nothing of the grid may be used after this call, since Enter can lead the owner to
        // destroy it.
        OnKeyDown(static_cast<unsigned>(m.wparam), 1, 0);
        return true;
    }
    return ui::Window::pre_translate_message(m);
}

// The marker is erased once at the start, each case then moves the position, and it is drawn again
// at the end. An early return is for a grid that no longer exists.
void CTfmatrix::OnKeyDown(unsigned vk, unsigned, unsigned) {
    if (!KeyIsOurs(vk)) return;
    EraseMarker();
    const int last = m_rowCount - 1;
    auto vscroll = [&](int code, int pos) {
        OnVScroll(code, pos);
        // The scroll handler may have drawn the marker again at a place that the case is about to
        // change.
        EraseMarker();
    };
    auto hscroll = [&](int code, int pos) {
        OnHScroll(code, pos);
        EraseMarker();
    };
    switch (vk) {
        case ui::vk::return_:
            // An owner may close itself, and the grid with it, on Enter:
            // then there is no marker left to draw. Ctrl+Enter is a click
            // on the current column's header, so that what the header
            // offers the mouse (its sort) is the keys' too.
            if (ui::current_key_modifiers() == ui::fvirt::control) {
                if (m_rowCount >= 2 && m_curCol >= 0 && m_curCol < m_colCount &&
                    !NotifyCell(WM_GRIDCLICKED, 0, m_curCol))
                    return;
            } else if (m_rowCount >= 2 && m_curRow >= 0 && m_curRow < m_rowCount &&
                       !NotifyCell(WM_GRIDCLICKED, m_curRow, EnterColumn())) {
                return;
            }
            break;
        case ui::vk::prior:
            vscroll(ui::sb::page_up, 0);
            m_curRow = m_markRow = m_topRow;
            break;
        case ui::vk::next:
            // On the last page there is nothing left to scroll, so the marker goes to the last row
            // instead of the top one.
            if (scroll_pos(ui::sb::vert) >= m_vMax) {
                m_curRow = m_markRow = std::max(last, 1);
            } else {
                vscroll(ui::sb::page_down, 0);
                m_curRow = m_markRow = m_topRow;
            }
            break;
        case ui::vk::end:
            vscroll(ui::sb::bottom, 0);
            hscroll(ui::sb::right, 0);
            // Set after the scrolling, which moves the current cell by its own rules.
            m_curRow = m_markRow = std::max(last, 1);
            m_curCol = std::max(m_colCount - 1, 0);
            break;
        case ui::vk::home:
            vscroll(ui::sb::top, 0);
            hscroll(ui::sb::left, 0);
            m_curRow = m_markRow = 1;
            m_curCol = 0;
            break;
        case ui::vk::left:
            if (m_curCol > 0) {
                --m_curCol;
                // Leaving the first scrolled column to the left brings the next hidden one in.
                if (m_curCol >= FixCount() && m_curCol < m_firstCol) hscroll(ui::sb::line_left, 1);
            }
            break;
        case ui::vk::right:
            if (m_curCol < m_colCount - 1) {
                ++m_curCol;
                // The columns between the fixed ones and the first on show are hidden, so the step
                // skips them: with 2 fixed and m_firstCol 5, column 1 leads to 5.
                if (m_curCol == FixCount() && m_firstCol > m_curCol) m_curCol = m_firstCol;
                int right = ColumnLeft(m_curCol) + m_colWidth[static_cast<std::size_t>(m_curCol)];
                if (m_curCol >= FixCount() && right > m_clientW) {
                    int overflow = right - m_clientW, cover = 0, k = 0;
                    // Counts how many columns must leave at the left for the current one to fit: a
                    // right edge of 330 in a width of 300 needs 30, and one column of 60 covers
                    // it. The current column itself is not pushed out.
                    while (cover < overflow && m_firstCol + k < m_curCol) {
                        cover += m_colWidth[static_cast<std::size_t>(m_firstCol + k)];
                        ++k;
                    }
                    // Not beyond the end of the bar's range set by the layout.
                    k = std::min(k, m_hMax - m_firstCol);
                    if (k > 0) hscroll(ui::sb::line_right, k);
                }
            }
            break;
        case ui::vk::up:
            // Row 1 is the highest place; the header is not entered by this key.
            if (m_markRow >= 2) {
                m_curRow = --m_markRow;
                if (m_markRow < m_topRow) vscroll(ui::sb::line_up, 1);
            }
            break;
        case ui::vk::down:
            if (m_markRow < last) {
                m_curRow = ++m_markRow;
                // Scrolls when the row's lower edge lies outside: with top row 1, a header of 17
                // and rows of 29, row 7 ends at 220 and needs it in a height of 200, while row 6
                // ends at 191.
                if (m_headerHeight + (m_markRow - m_topRow + 1) * m_rowHeight > m_clientH)
                    vscroll(ui::sb::line_down, 1);
            }
            break;
        default: break;
    }
    DrawMarker();
}
