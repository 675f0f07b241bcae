// The grid window: its data model, cells, owner requests and clicks.
#include <algorithm>
#include <cstdlib>

#include "cells.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "win/text.h"

// The two click messages carry the grid's handle and a GridClickInfo whose texts are valid only
// while the message is being handled.
const ui::Message CTfmatrix::WM_GRIDCLICKED = ui::register_message("TFMATRIX_CLICKED");
const ui::Message CTfmatrix::WM_GRIDRCLICKED = ui::register_message("TFMATRIX_RCLICKED");
// Sent in virtual mode for a cell's contents; the owner fills the GridCellRequest it points to
// before returning.
const ui::Message CTfmatrix::WM_GETCELLDATA = ui::register_message("TFMATRIX_GETCELLDATA");

namespace tfm {

// With the top bit set the low byte is the index of a system color, so 0x8000000F means system
// color 15; otherwise the low 24 bits are the color itself.
ui::Color ResolveColor(std::uint32_t value) {
    if (value & 0x80000000u) return ui::sys_color(static_cast<int>(value & 0xFF));
    return value & 0xFFFFFFu;
}

// The views point into the caller's text, which must outlive them. There is always at least one
// line, and a closing line feed adds an empty one: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        std::size_t end = nl;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
}

// Length is in bytes, not in drawn width, and the first of equally long lines wins.
std::string_view LongestLine(std::string_view text) {
    std::string_view best;
    bool first = true;
    for (auto line : SplitLines(text)) {
        if (first || line.size() > best.size()) best = line;
        first = false;
    }
    return best;
}

// A picture's caption is no readable text, so its data stands in: "1" to "5" select a word, and
// other data gives blanks.
std::string TextOf(const CTfmCellData& cell, bool printing) {
    if (!IsPicture(cell.caption)) return cell.caption;
    static const char* const words[] = {"一変", "良化", "平行", "下味", "下降"};
    const std::string& d = cell.data;
    if (d.size() == 1 && d[0] >= '1' && d[0] <= '5') return words[d[0] - '1'];
    return printing ? "　　" : "    ";
}

// Writes the text into a field of the given width, at the left, centre or right for format 0, 1 or
// 2; a higher format leaves the buffer alone. The buffer is widened when short but not cut when
// longer.
void PlaceText(std::string& buf, int width, std::string_view text, unsigned format) {
    if (width <= 0 || format > 2) return;
    if (static_cast<int>(buf.size()) < width) buf.resize(static_cast<std::size_t>(width), ' ');
    // Cut at the last whole character that fits.
    const std::size_t len = win::whole_chars(text, static_cast<std::size_t>(width));
    // In a field of 10, a text of 4 bytes starts at 0, 3 or 6 for the three formats.
    int start = 0;
    int l = static_cast<int>(len);
    if (format == 1) start = (width - l) / 2;
    else if (format == 2) start = width - l;
    for (std::size_t i = 0; i < len; ++i) {
        char c = text[i];
        // A line break inside the text would break the row it is placed in, so it becomes a blank.
        if (c == '\n' || c == '\r') c = ' ';
        buf[static_cast<std::size_t>(start) + i] = c;
    }
}

// The caption must not be empty, since the first character is skipped unseen. What follows is held
// to 0 to 100: 150 gives 100, and text without a number gives 0.
int BarPercent(std::string_view caption) {
    std::string rest(caption.substr(1));
    long n = std::strtol(rest.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp(n, 0L, 100L));
}

}  // namespace tfm

// ---------------------------------------------------------------------------

CTfmatrix::CTfmatrix() {
    m_font = ui::Font::point("ＭＳ ゴシック", 90);
    m_boldFont = ui::Font::point("ＭＳ ゴシック", 90, nullptr, ui::fw::bold);
}

CTfmatrix::~CTfmatrix() {
    // The window goes while the grid is whole; the destructor is already
    // deleting the object, so the post-destruction hook must not.
    auto_delete = 0;
    destroy();
}

// A window destroyed during a column drag must not keep the mouse.
void CTfmatrix::on_destroy() {
    if (ui::Window::capture() == this) ui::Window::release_capture();
    m_dragging = false;
    m_markerDrawn = false;
}

void CTfmatrix::post_nc_destroy() {
    // Nothing may touch the object after this.
    if (auto_delete) delete this;
}

// Heights are measured with the bold font, the one a bold cell is drawn in. A text height of 12
// with two lines per cell gives a header of 17 and rows of 29.
void CTfmatrix::ComputeHeights() {
    ui::ScreenDC dc;
    dc.select_font(m_boldFont.get());
    int h = dc.text_metrics().height;
    m_headerHeight = h + 5;
    m_rowHeight = h * m_cellLines + 5;
}

void CTfmatrix::Init(ui::Window* owner, int rows, int cols, int fixed_cols, int virtual_mode, int cell_lines,
                     std::uint32_t def_format) {
    // The owner is kept as a handle, not a pointer; 0 means that nobody is told of clicks or asked
    // for cells.
    m_ownerHandle = owner ? owner->handle() : 0;
    m_virtual = virtual_mode;
    // A row shows at least one line: no line would leave no room to draw and
    // nothing to divide a page by.
    m_cellLines = std::max(cell_lines, 1);
    m_defFormat = def_format;
    ComputeHeights();
    // Columns come before rows, because SetRowCount gives each row as many cells as there are
    // columns.
    SetColCount(cols);
    SetFixColCount(fixed_cols);
    SetRowCount(rows);
    // A grid started over in the other mode keeps its rows; their cells must
    // match the mode (none in virtual mode, one per column otherwise).
    for (auto& r : m_rows) {
        if (m_virtual) r.cells.clear();
        else r.cells.resize(static_cast<std::size_t>(m_colCount));
    }
    UnSort();
}

// Row 0 is the header, so the count includes it and the first data row is 1. A changed count drops
// the sort order and the ids given by SetRowID, but the cells of rows that remain are kept. An
// unchanged count does nothing at all.
void CTfmatrix::SetRowCount(int count) {
    if (count < 0 || count == m_rowCount) return;
    m_sortIndex.resize(static_cast<std::size_t>(count));
    m_rows.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_sortIndex[static_cast<std::size_t>(i)] = i;
        Row& r = m_rows[static_cast<std::size_t>(i)];
        r.id = i;
        if (!m_virtual) r.cells.resize(static_cast<std::size_t>(m_colCount));
    }
    m_topRow = 1;
    m_curRow = 1;
    m_markRow = 1;
    m_rowCount = count;
    // The layout reads the row count and the positions set above, so it comes last.
    SetScrollVal(true);
}

// New columns are 60 wide and kept ones hold their width. The left edges written here last until
// the next paint, which records them anew.
void CTfmatrix::SetColCount(int count) {
    if (count < 0 || count == m_colCount) return;
    const auto n = static_cast<std::size_t>(count);
    const auto old = m_colWidth.size();
    m_colWidth.resize(n);
    m_colX.resize(n);
    if (n > old) {
        for (std::size_t c = old; c < n; ++c) {
            m_colWidth[c] = 60;
            // Three new columns in an empty grid start at 0, 60 and 120.
            m_colX[c] = c == 0 ? 0 : m_colX[c - 1] + 60;
            m_totalWidth += 60;
        }
    } else {
        // The widths that were cut off are no longer known here, so the total is summed again from
        // those left.
        m_totalWidth = 0;
        for (int w : m_colWidth) m_totalWidth += w;
    }
    if (!m_virtual)
        for (auto& r : m_rows) r.cells.resize(n);
    m_firstCol = m_fixColCount;
    m_curCol = 0;
    m_lastSlot = 0;
    m_colCount = count;
    SetScrollVal(true);
}

// The number may exceed the columns there are; FixCount takes the smaller of the two when it is
// used.
void CTfmatrix::SetFixColCount(int count) {
    if (count < 0 || count == m_fixColCount) return;
    m_fixColCount = count;
    m_firstCol = count;
    m_curCol = 0;
    SetScrollVal(true);
}

// Changes the heights but neither lays out nor repaints; the new height shows with the next paint.
void CTfmatrix::SetCellLine(int lines) {
    lines = std::max(lines, 1);
    if (lines == m_cellLines) return;
    m_cellLines = lines;
    ComputeHeights();
}

int CTfmatrix::GetColWidth(int col) const {
    if (col < 0 || col >= m_colCount) return 0;
    return m_colWidth[static_cast<std::size_t>(col)];
}

void CTfmatrix::SetColWidth(int col, int width, int repaint) {
    if (col < 0 || col >= m_colCount) return;
    width = std::max(width, 0);
    auto& w = m_colWidth[static_cast<std::size_t>(col)];
    // The total moves by the difference, so this must run before the old width is overwritten: 60
    // to 100 adds 40.
    m_totalWidth += width - w;
    w = width;
    SetScrollVal(repaint != 0);
}

// With one line per cell the caption is measured whole; with more, its longest line decides.
std::string CTfmatrix::GetCellMaxString(std::string_view caption) const {
    if (m_cellLines < 2) return std::string(caption);
    return std::string(tfm::LongestLine(caption));
}

// Measures the column over all rows, the header included, and adds 6 for the margins. In virtual
// mode this asks the owner for each row's cell, which takes time in a long grid.
int CTfmatrix::GetFitColWidth(int col) {
    if (col < 0 || col >= m_colCount) return 0;
    int best = 6;
    ui::ScreenDC dc;
    CTfmCellData scratch;
    for (int r = 0; r < m_rowCount; ++r) {
        const CTfmCellData& cell = CellRef(r, col, scratch);
        // A caption that starts with '#' is not drawn as text of that width, so it does not widen
        // the column.
        if (!cell.caption.empty() && cell.caption[0] == '#') continue;
        dc.select_font(cell.bold ? m_boldFont.get() : m_font.get());
        best = std::max(best, dc.text_extent(GetCellMaxString(cell.caption)).cx + 6);
    }
    return best;
}

// Out of range is ignored like every other setter: the keys index the
// columns and rows from the current cell.
void CTfmatrix::SetRow(int view_row) {
    if (view_row < 0 || view_row >= m_rowCount) return;
    m_curRow = view_row;
    SetScrollVal(false);
}

void CTfmatrix::SetCol(int col) {
    if (col < 0 || col >= m_colCount) return;
    m_curCol = col;
    SetScrollVal(false);
}

// The id is what the owner gets in clicks and cell requests instead of the row's index. The row is
// the stored one, not the place it has on the screen after sorting.
void CTfmatrix::SetRowID(int row, int id) {
    if (row < 0 || row >= m_rowCount) return;
    m_rows[static_cast<std::size_t>(row)].id = id;
}

// Stores copies of the texts and does not repaint, so many cells can be set before one Refresh.
// Null texts become empty. Gives 0 in virtual mode, where no cells are stored, and for a cell out
// of range.
int CTfmatrix::SetItem(int row, int col, const char* caption, const char* data, std::uint32_t text_color,
                       std::uint32_t back_color, std::int16_t link, std::int32_t bold, std::uint16_t format) {
    if (m_virtual || row < 0 || row >= m_rowCount || col < 0 || col >= m_colCount) return 0;
    CTfmCellData& c = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
    c.caption = caption ? caption : "";
    c.data = data ? data : "";
    c.text_color = text_color;
    c.back_color = back_color;
    c.link = link;
    c.bold = bold;
    c.format = format;
    return 1;
}

int CTfmatrix::SetItemViewPos(int view_row, int col, const char* caption, const char* data,
                              std::uint32_t text_color, std::uint32_t back_color, std::int16_t link,
                              std::int32_t bold, std::uint16_t format) {
    if (view_row < 0 || view_row >= m_rowCount) return 0;
    // The sort order turns the place on the screen into the stored row; the range is tested first
    // because it indexes that table.
    return SetItem(m_sortIndex[static_cast<std::size_t>(view_row)], col, caption, data, text_color, back_color,
                   link, bold, format);
}

// The row must be in range, which Cell sees to. The owner may destroy the grid while it answers,
// so after the send just rq and out are used and no member.
void CTfmatrix::RequestCell(int row, int col, CTfmCellData& out) {
    // Preset to a plain cell, so that an owner that leaves fields alone (or
    // no owner at all) gives an empty cell rather than stray values.
    GridCellRequest rq;
    rq.col = col;
    rq.row = m_rows[static_cast<std::size_t>(row)].id;
    if (m_ownerHandle)
        ui::send_message(m_ownerHandle, WM_GETCELLDATA, handle(), reinterpret_cast<ui::LParam>(&rq));
    out.link = rq.link;
    out.format = rq.format;
    out.bold = rq.bold & 0xFF;
    out.text_color = rq.text_color;
    out.back_color = rq.back_color;
    out.caption = std::move(rq.caption);
    out.data = std::move(rq.data);
}

CTfmCellData CTfmatrix::Cell(int row, int col) {
    CTfmCellData cell;
    if (row < 0 || row >= m_rowCount || col < 0 || col >= m_colCount) return cell;
    if (m_virtual) RequestCell(row, col, cell);
    else cell = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
    return cell;
}

// Saves the copy when cells are stored. In virtual mode the result lies in scratch, so a second
// call with the same scratch overwrites the first cell; otherwise it points into the rows and
// holds until they change.
const CTfmCellData& CTfmatrix::CellRef(int row, int col, CTfmCellData& scratch) {
    if (!m_virtual && row >= 0 && row < m_rowCount && col >= 0 && col < m_colCount)
        return m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
    scratch = Cell(row, col);
    return scratch;
}

std::string CTfmatrix::GetCaption(int row, int col) { return Cell(row, col).caption; }
std::string CTfmatrix::GetDate(int row, int col) { return Cell(row, col).data; }

std::string CTfmatrix::GetViewCaption(int view_row, int col) {
    if (view_row < 0 || view_row >= m_rowCount) return {};
    return ViewCell(view_row, col).caption;
}

std::string CTfmatrix::GetViewDate(int view_row, int col) {
    if (view_row < 0 || view_row >= m_rowCount) return {};
    return ViewCell(view_row, col).data;
}

// The rectangle is in screen coordinates and uses the column edges of the last paint. A row above
// the first one shown, the header among them, gets the top of the window. There must be at least
// one data row.
int CTfmatrix::GetCellRect(int view_row, int col, ui::Rect& rect) const {
    if (!is_created() || m_rowCount < 2 || col < 0 || col >= m_colCount) return 0;
    int top = view_row < m_topRow ? 0 : m_headerHeight + (view_row - m_topRow) * m_rowHeight;
    int left = m_colX[static_cast<std::size_t>(col)];
    ui::Point tl = client_to_screen({left, top});
    rect = {tl.x, tl.y, tl.x + m_colWidth[static_cast<std::size_t>(col)], tl.y + m_rowHeight};
    return 1;
}

void CTfmatrix::Refresh() { invalidate(true); }

// The row goes out as its id, found through the sort order. The info points at the caller's
// strings, which must live until the send returns.
void CTfmatrix::Fire(ui::Message m, int view_row, int col, const std::string& caption, const std::string& data) {
    if (!m_ownerHandle || view_row < 0 || view_row >= m_rowCount) return;
    GridClickInfo info;
    info.col = col;
    info.row = m_rows[static_cast<std::size_t>(m_sortIndex[static_cast<std::size_t>(view_row)])].id;
    info.caption = caption.c_str();
    info.data = data.c_str();
    ui::send_message(m_ownerHandle, m, handle(), reinterpret_cast<ui::LParam>(&info));
}

bool CTfmatrix::NotifyCurrent(ui::Message m) { return NotifyCell(m, m_curRow, m_curCol); }

// The column that Enter reports: the current one if its cell is a link, else the row's link column
// if that cell is one. A negative m_rowLinkCol turns this off.
int CTfmatrix::EnterColumn() {
    if (m_rowLinkCol < 0 || m_rowLinkCol >= m_colCount || m_curRow < 1 || m_curRow >= m_rowCount) return m_curCol;
    CTfmCellData scratch;
    if (ViewCellRef(m_curRow, m_curCol, scratch).link) return m_curCol;
    return ViewCellRef(m_curRow, m_rowLinkCol, scratch).link ? m_rowLinkCol : m_curCol;
}

// False means that the grid is gone, and the caller must return without touching a member.
bool CTfmatrix::NotifyCell(ui::Message m, int view_row, int col) {
    // Numbers are never reused, so a handle that finds nothing means the
    // owner destroyed the grid (an auto-delete grid is freed by then).
    const ui::Handle self = handle();
    // In virtual mode this already sends a message to the owner, hence the test before Fire as
    // well as after it. The cell is a copy, so its texts outlive the grid.
    CTfmCellData cell = ViewCell(view_row, col);
    if (!ui::Window::from_handle(self)) return false;
    Fire(m, view_row, col, cell.caption, cell.data);
    return ui::Window::from_handle(self) != nullptr;
}

void CTfmatrix::FireClick(int view_row, int col, const std::string& caption, const std::string& data) {
    Fire(WM_GRIDCLICKED, view_row, col, caption, data);
}

void CTfmatrix::FireRClick(int view_row, int col, const std::string& caption, const std::string& data) {
    Fire(WM_GRIDRCLICKED, view_row, col, caption, data);
}
