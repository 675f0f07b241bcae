// Text export and printing: one character layout, each column as wide as its
// longest text, one blank between columns; pages cut down the rows and, when
// too wide, across the columns, with the header and fixed columns on each.
#include <algorithm>

#include "cells.h"
#include "tfmatrix.h"
#include "ui/app.h"

namespace {

// The initialisation in MetricsOf and the structured bindings in PrintInit and OnPrint go by
// position, so width must stay ahead of height.
struct Metrics {
    int W = 1;  // average character width
    int H = 1;  // character height
};

Metrics MetricsOf(const ui::DC& dc) {
    ui::TextMetrics tm = dc.text_metrics();
    // Both values are raised to at least 1 because PrintInit divides by a line height built from
    // H; a device reporting 0 would otherwise cause a division by zero.
    return {std::max(tm.ave_char_width, 1), std::max(tm.height, 1)};
}

// Prints in the cell's colours when asked to, and restores the device after.
class CellColors {
public:
    CellColors(ui::DC& dc, const CTfmCellData& cell, int color) : dc_(dc) {
        if (!color) return;
        // White counts as no background of its own. Any other background needs opaque mode as
        // well, so that the padding blanks are filled along with the letters.
        if (cell.back_color != 0xFFFFFF) {
            mode_ = dc.set_bk_mode(ui::bk::opaque);
            bk_ = dc.set_bk_color(tfm::ResolveColor(cell.back_color));
            text_ = dc.set_text_color(tfm::ResolveColor(cell.text_color));
            restore_mode_ = restore_bk_ = restore_text_ = true;
        } else if (cell.text_color != 0) {
            text_ = dc.set_text_color(tfm::ResolveColor(cell.text_color));
            restore_text_ = true;
        }
    }
    // Puts back just what the constructor changed, as recorded by the flags, so an uncoloured cell
    // leaves the device untouched.
    ~CellColors() {
        if (restore_mode_) dc_.set_bk_mode(mode_);
        if (restore_bk_) dc_.set_bk_color(bk_);
        if (restore_text_) dc_.set_text_color(text_);
    }
    CellColors(const CellColors&) = delete;
    CellColors& operator=(const CellColors&) = delete;

private:
    ui::DC& dc_;
    int mode_ = 0;
    ui::Color bk_ = 0, text_ = 0;
    bool restore_mode_ = false, restore_bk_ = false, restore_text_ = false;
};

}  // namespace

// Measures each column in characters and returns the width of a full line, gaps included. The
// widths stay in m_textWidth, which the export and print methods read, so this has to run before
// them.
long CTfmatrix::CalcRowText() {
    // Hidden columns keep this 0, and the later methods skip a column of width 0.
    m_textWidth.assign(static_cast<std::size_t>(m_colCount), 0);
    CTfmCellData scratch;
    for (int r = 0; r < m_rowCount; ++r) {
        // Thousands of rows asked of the owner: a print that runs keeps
        // answering meanwhile.
        ui::turn_if_due();
        for (int c = 0; c < m_colCount; ++c) {
            // A column hidden on the screen (width 0: an option's, a second
            // prediction without a name) is neither exported nor printed.
            if (m_colWidth[static_cast<std::size_t>(c)] == 0) continue;
            const CTfmCellData& cell = CellRef(r, c, scratch);
            auto& w = m_textWidth[static_cast<std::size_t>(c)];
            if (tfm::IsPicture(cell.caption)) w = std::max(w, 4);
            else if (tfm::IsBar(cell.caption)) w = 0;
            else w = std::max(w, static_cast<int>(tfm::LongestLine(cell.caption).size()));
        }
    }
    // One blank goes between neighbouring columns: three columns of 4, 10 and 6 characters give 2
    // + 20 = 22.
    long total = m_colCount > 0 ? m_colCount - 1 : 0;
    for (int w : m_textWidth) total += w;
    return total;
}

std::string CTfmatrix::GetRowText(int view_row) {
    // A width list that doesn't match the column count means the measuring hasn't been done for
    // the present columns; the result is then an empty text.
    if (m_colCount < 1 || static_cast<int>(m_textWidth.size()) != m_colCount) return {};
    if (view_row < 0 || view_row >= m_rowCount) return {};
    std::string line;
    CTfmCellData scratch;
    for (int c = 0; c < m_colCount; ++c) {
        int w = m_textWidth[static_cast<std::size_t>(c)];
        if (w <= 0) continue;
        const CTfmCellData& cell = ViewCellRef(view_row, c, scratch);
        // The extra character stays blank because the text is placed within w; it separates the
        // columns and also ends the line.
        std::string buf(static_cast<std::size_t>(w) + 1, ' ');
        tfm::PlaceText(buf, w, tfm::TextOf(cell, false), cell.format);
        line += buf;
    }
    return line;
}

std::string CTfmatrix::GetCellText(int view_row, int col) {
    if (view_row < 0 || view_row >= m_rowCount || col < 0 || col >= m_colCount) return {};
    CTfmCellData scratch;
    return tfm::TextOf(ViewCellRef(view_row, col, scratch), false);
}

void CTfmatrix::PrintLineString(ui::DC& dc, int x, int y, std::string_view text) {
    const int H = MetricsOf(dc).H;
    auto lines = tfm::SplitLines(text);
    // Lines beyond m_cellLines are dropped, since the row height leaves no room for them.
    for (int i = 0; i < static_cast<int>(lines.size()) && i < m_cellLines; ++i)
        dc.text_out(x, y + i * H, lines[static_cast<std::size_t>(i)]);
}

void CTfmatrix::PrintCell(ui::DC& dc, int x, int y, int width, const CTfmCellData& cell, int color) {
    std::string text = tfm::TextOf(cell, true);
    CellColors colors(dc, cell, color);
    // Text with line breaks is drawn line by line from the left edge, without the column width or
    // the cell's format.
    if (m_cellLines > 1 && text.find('\n') != std::string::npos) {
        PrintLineString(dc, x, y, text);
        return;
    }
    // A negative width would turn into a huge size when cast, so it is cut to 0 first.
    std::string buf(static_cast<std::size_t>(std::max(width, 0)), ' ');
    tfm::PlaceText(buf, width, text, cell.format);
    dc.text_out(x, y, buf);
}

void CTfmatrix::RowPrint(ui::DC& dc, int x, int y, int view_row, int color) {
    if (view_row < 0 || view_row >= m_rowCount || static_cast<int>(m_textWidth.size()) != m_colCount) return;
    const int W = MetricsOf(dc).W;
    unsigned align = dc.set_text_align(ui::ta::left | ui::ta::top);
    CTfmCellData scratch;
    for (int c = 0; c < m_colCount; ++c) {
        int w = m_textWidth[static_cast<std::size_t>(c)];
        if (w <= 0) continue;
        const CTfmCellData& cell = ViewCellRef(view_row, c, scratch);
        std::string buf(static_cast<std::size_t>(w), ' ');
        tfm::PlaceText(buf, w, tfm::TextOf(cell, true), cell.format);
        {
            // The inner block ends the colours before the next column, so one cell's colours can't
            // reach another.
            CellColors colors(dc, cell, color);
            dc.text_out(x, y, buf);
        }
        x += (w + 1) * W;
    }
    dc.set_text_align(align);
}

// Measures the columns, then records the first row and first column of each page for OnPrint, and
// returns the number of pages. It must run again when the device, font or contents change.
int CTfmatrix::PrintInit(ui::DC& dc, int header_offset, int left_x) {
    const long total = CalcRowText();
    const auto [W, H] = MetricsOf(dc);
    m_leftX = left_x;
    const int printable = dc.device_caps(ui::caps::horz_res) - left_x;
    const int vres = dc.device_caps(ui::caps::vert_res);
    const int lineH = m_cellLines * H;
    int R = vres / lineH;
    int F = (vres - header_offset) / lineH;
    // A page holds its header line and at least one data row, however large
    // the font: a page without a data row would never end the printout.
    const int perPage = std::max(R - 1, 1);

    m_rowPageStart.clear();
    // Row 0 is the header, repeated by OnPrint, so data starts at row 1.
    m_rowPageStart.push_back(1);
    int next;
    // With no room for header and one data row below the offset, the offset is dropped and the
    // first page is filled like the others.
    if (F < 2) {
        m_printOffset = 0;
        next = 1 + perPage;
    } else {
        m_printOffset = header_offset;
        next = 1 + (F - 1);
    }
    // With a height of 1000, lines of 20 and an offset of 100, R is 50 and F is 45: the first page
    // takes rows 1 to 44, and later pages start at 45, 94, 143.
    for (; next < m_rowCount; next += perPage) m_rowPageStart.push_back(next);

    m_colPageStart.clear();
    m_colPageStart.push_back(0);
    const int fix = FixCount();
    if (printable < static_cast<long>(W) * total) {
        int fixedWidth = 0;
        for (int c = 0; c < fix; ++c) fixedWidth += W * m_textWidth[static_cast<std::size_t>(c)] + (c > 0 ? W : 0);
        int running = fixedWidth;
        bool pageHasColumn = false;
        // Example: W 10, printable 300, one fixed column of 5 characters, then columns of 12, 10
        // and 8. The running width goes 50, 180, 290, 380, so column 3 opens a new page at 50 + 90
        // = 140.
        for (int c = fix; c < m_colCount; ++c) {
            int share = W * m_textWidth[static_cast<std::size_t>(c)] + (c > 0 ? W : 0);
            running += share;
            // A column too wide for any page still goes on a page of its own,
            // never leaving a page with the fixed columns alone.
            if (running > printable && pageHasColumn) {
                m_colPageStart.push_back(c);
                // Without fixed columns the new page begins with this column, so the gap in front
                // of it is taken off.
                running = fixedWidth + (fix == 0 && c > 0 ? share - W : share);
            }
            pageHasColumn = true;
        }
    }
    return RowPages() * ColPages();
}

void CTfmatrix::OnPrint(ui::DC& dc, int page, int color) {
    const int rowPages = RowPages(), colPages = ColPages();
    // Pages count from 0. If either page count is 0, this returns before the division by colPages
    // below.
    if (page < 0 || page >= rowPages * colPages || static_cast<int>(m_textWidth.size()) != m_colCount) return;
    const auto [W, H] = MetricsOf(dc);
    // Pages run across the columns first, then down the rows: with two column pages, page 3 is the
    // second row page and second column page.
    const int rowPage = page / colPages;
    const int colPage = page % colPages;
    const int fix = FixCount();

    std::vector<int> cols;
    for (int c = 0; c < fix; ++c) cols.push_back(c);
    // The first column page starts at 0, so the fixed columns already listed are skipped here to
    // avoid printing them twice.
    int from = std::max(m_colPageStart[static_cast<std::size_t>(colPage)], fix);
    int to = colPage + 1 < colPages ? m_colPageStart[static_cast<std::size_t>(colPage + 1)] : m_colCount;
    for (int c = from; c < to; ++c) cols.push_back(c);

    unsigned align = dc.set_text_align(ui::ta::left | ui::ta::top);
    CTfmCellData scratch;
    auto printRow = [&](int view_row, int y) {
        int x = m_leftX;
        for (int c : cols) {
            int w = m_textWidth[static_cast<std::size_t>(c)];
            if (w <= 0) continue;
            PrintCell(dc, x, y, w, ViewCellRef(view_row, c, scratch), color);
            x += (w + 1) * W;
        }
    };
    int y = rowPage == 0 ? m_printOffset : 0;
    if (m_rowCount > 0) printRow(0, y);
    // The header takes a single text line, while each data row takes m_cellLines of them.
    y += H;
    int first = m_rowPageStart[static_cast<std::size_t>(rowPage)];
    int end = rowPage + 1 < rowPages ? m_rowPageStart[static_cast<std::size_t>(rowPage + 1)] : m_rowCount;
    for (int v = first; v < end; ++v) {
        printRow(v, y);
        y += m_cellLines * H;
    }
    dc.set_text_align(align);
}
