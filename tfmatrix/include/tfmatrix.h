#pragma once
// The grid window: a header row over data rows of text cells, fixed columns
// at the left, sorting by a column, a current-cell marker that follows the
// mouse, column resizing, text export and printing in pages. Owners fill the
// cells or, in virtual mode, answer the grid's cell requests; clicks come
// back to the owner as registered messages. Every text is CP932.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/message.h"
#include "ui/window.h"

// One cell. A caption "##<hex handle>" is a picture, "#<n>" a bar of n
// percent; anything else is text, with line breaks when the grid shows more
// than one line per cell.
struct CTfmCellData {
    std::int16_t link = 0;        // 1: a link (hand cursor over it)
    std::uint16_t format = 0;     // text format flags; low two bits 0 left, 1 centre, 2 right
    std::uint32_t text_color = 0;  // also the colour of a bar
    std::uint32_t back_color = 0xFFFFFF;  // white: no background of its own
    std::int32_t bold = 0;
    std::string caption;
    std::string data;  // the owner's key, never shown
};

// lParam of the click messages; the texts live only during the call.
struct GridClickInfo {
    std::int32_t col = 0;
    std::int32_t row = 0;  // id of the row shown at the clicked position; 0 for the header
    const char* caption = "";
    const char* data = "";
};

// lParam of the cell request: the grid sets col and row (the row's id), the
// owner fills the rest. Fields the owner leaves alone keep a plain cell's
// defaults.
struct GridCellRequest {
    std::int32_t col = 0;
    std::int32_t row = 0;
    std::int16_t link = 0;
    std::uint16_t format = 0;
    std::int32_t bold = 0;  // only the low byte counts
    std::uint32_t text_color = 0;
    std::uint32_t back_color = 0xFFFFFF;
    std::string caption;
    std::string data;
};

class CTfmatrix : public ui::Window {
public:
    // Registered when the library loads: "TFMATRIX_CLICKED",
    // "TFMATRIX_RCLICKED", "TFMATRIX_GETCELLDATA". Sent to the owner with the
    // grid's handle in wParam.
    static const ui::Message WM_GRIDCLICKED;
    static const ui::Message WM_GRIDRCLICKED;
    static const ui::Message WM_GETCELLDATA;

    CTfmatrix();
    ~CTfmatrix() override;

    // An owner that does not delete the grid itself sets this to 1; the grid
    // then deletes itself after its window is destroyed.
    std::int32_t auto_delete = 0;

    // A grid whose rows open by one of their cells (a result list's race
    // name): Enter on a data cell without a link is a click on that
    // column's cell of the row, when that cell links. -1 (the default):
    // Enter is always the current cell's click.
    void set_row_link_column(int col) { m_rowLinkCol = col; }

    void Init(ui::Window* owner, int rows, int cols, int fixed_cols, int virtual_mode, int cell_lines,
              std::uint32_t def_format);

    int GetRowCount() const { return m_rowCount; }
    void SetRowCount(int count);
    int GetColCount() const { return m_colCount; }
    void SetColCount(int count);
    int GetFixColCount() const { return m_fixColCount; }
    void SetFixColCount(int count);
    int GetCellLine() const { return m_cellLines; }
    void SetCellLine(int lines);
    std::uint32_t GetDefCellFormat() const { return m_defFormat; }
    void SetDefCellFormat(std::uint32_t flags) { m_defFormat = flags; }

    int GetColWidth(int col) const;
    void SetColWidth(int col, int width, int repaint);
    int GetFitColWidth(int col);

    int GetRow() const { return m_curRow; }
    void SetRow(int view_row);
    int GetCol() const { return m_curCol; }
    void SetCol(int col);

    void SetRowID(int row, int id);
    int SetItem(int row, int col, const char* caption, const char* data, std::uint32_t text_color,
                std::uint32_t back_color, std::int16_t link, std::int32_t bold, std::uint16_t format);
    int SetItemViewPos(int view_row, int col, const char* caption, const char* data, std::uint32_t text_color,
                       std::uint32_t back_color, std::int16_t link, std::int32_t bold, std::uint16_t format);
    std::string GetCaption(int row, int col);
    std::string GetDate(int row, int col);
    std::string GetViewCaption(int view_row, int col);
    std::string GetViewDate(int view_row, int col);
    // The whole cell shown at a row position (colours and link included).
    CTfmCellData GetViewCell(int view_row, int col) {
        if (view_row < 0 || view_row >= m_rowCount || col < 0 || col >= m_colCount) return {};
        return ViewCell(view_row, col);
    }
    // The cell's rectangle in screen coordinates.
    int GetCellRect(int view_row, int col, ui::Rect& rect) const;
    void Refresh();

    // Sorting: kind 0 caption as text, 1 caption as number, 2 data as text,
    // 3 data as number. Repeated calls on one column cycle ascending,
    // descending, unsorted.
    int Sort(int col, int kind);
    void UnSort();
    // The order shown: the column sorted last (-1 while unsorted) and its
    // direction (0 unsorted, 1 ascending, 2 descending).
    int GetSortCol() const { return m_sortDir ? m_sortCol : -1; }
    int GetSortDir() const { return m_sortDir; }

    // Text export.
    long CalcRowText();
    std::string GetRowText(int view_row);
    // The text a cell shows (its lines joined by CR LF), in view order.
    std::string GetCellText(int view_row, int col);
    int GetRowHeight() const { return m_rowHeight; }
    int GetHeaderHeight() const { return m_headerHeight; }

    // Printing with the font selected into the device.
    int PrintInit(ui::DC& dc, int header_offset, int left_x);
    void OnPrint(ui::DC& dc, int page, int color);
    int IsPrintOffset() const { return m_printOffset; }
    void RowPrint(ui::DC& dc, int x, int y, int view_row, int color);
    void PrintCell(ui::DC& dc, int x, int y, int width, const CTfmCellData& cell, int color);

    bool pre_translate_message(const ui::Msg& m) override;

protected:
    void FireClick(int view_row, int col, const std::string& caption, const std::string& data);
    void FireRClick(int view_row, int col, const std::string& caption, const std::string& data);
    std::string GetCellMaxString(std::string_view caption) const;

    // Sorting.
    void qSort(int col, int first, int last, int type);
    static int StrCmpI(std::string_view a, std::string_view b);
    void qSortCacheStart();
    const std::string& qSortGetCachedData(int type, int row, int col);
    void qSortCacheEnd();

    void PrintLineString(ui::DC& dc, int x, int y, std::string_view text);

    // Layout, drawing and input.
    void SetScrollVal(bool repaint);
    void SizeLine(int x);
    void Draw(ui::PaintDC& dc);
    void ColHeaderDraw(ui::DC& dc, const ui::Rect& rect, const CTfmCellData& cell);
    void CellDraw(ui::DC& dc, const ui::Rect& rect, const CTfmCellData& cell, bool last_fixed);
    void DrawCurCell(bool draw, ui::DC* dc = nullptr);

    bool OnCreate();
    void OnSize(int type, int cx, int cy);
    void OnSetFocus(ui::Window* old);
    void OnKillFocus(ui::Window* next);
    bool OnSetCursor(ui::Window* w, int hit, ui::Message m);
    void OnPaint();
    bool OnEraseBkgnd(ui::DC& dc);
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    void OnLButtonDown(unsigned flags, ui::Point p);
    void OnLButtonUp(unsigned flags, ui::Point p);
    void OnLButtonDblClk(unsigned flags, ui::Point p);
    void OnRButtonDown(unsigned flags, ui::Point p);
    void OnVScroll(int code, int pos);
    void OnHScroll(int code, int pos);
    bool OnMouseWheel(unsigned flags, int delta, ui::Point screen);
    void OnMouseMove(unsigned flags, ui::Point p);
    void OnNcMouseMove(int hit, ui::Point screen);

    // The layer's handlers, routed to the ones above.
    bool on_create() override { return OnCreate(); }
    void on_size(int type, int cx, int cy) override { OnSize(type, cx, cy); }
    void on_set_focus(ui::Window* old) override { OnSetFocus(old); }
    void on_kill_focus(ui::Window* next) override { OnKillFocus(next); }
    bool on_set_cursor(ui::Window* w, int hit, ui::Message m) override { return OnSetCursor(w, hit, m); }
    void on_paint() override { OnPaint(); }
    bool on_erase_background(ui::DC& dc) override { return OnEraseBkgnd(dc); }
    void on_key_down(unsigned vk, unsigned repeat, unsigned flags) override { OnKeyDown(vk, repeat, flags); }
    void on_lbutton_down(unsigned flags, ui::Point p) override { OnLButtonDown(flags, p); }
    void on_lbutton_up(unsigned flags, ui::Point p) override { OnLButtonUp(flags, p); }
    void on_lbutton_dblclk(unsigned flags, ui::Point p) override { OnLButtonDblClk(flags, p); }
    void on_rbutton_down(unsigned flags, ui::Point p) override { OnRButtonDown(flags, p); }
    void on_vscroll(int code, int pos, ui::Window*) override { OnVScroll(code, pos); }
    void on_hscroll(int code, int pos, ui::Window*) override { OnHScroll(code, pos); }
    bool on_mouse_wheel(unsigned flags, int delta, ui::Point screen) override {
        return OnMouseWheel(flags, delta, screen);
    }
    void on_mouse_move(unsigned flags, ui::Point p) override { OnMouseMove(flags, p); }
    void on_nc_mouse_move(int hit, ui::Point screen) override { OnNcMouseMove(hit, screen); }
    void on_destroy() override;
    void post_nc_destroy() override;

private:
    struct Row {
        std::int32_t id = 0;
        std::vector<CTfmCellData> cells;  // empty in virtual mode
    };

    // The cell at a row index (asked from the owner in virtual mode).
    CTfmCellData Cell(int row, int col);
    CTfmCellData ViewCell(int view_row, int col) { return Cell(m_sortIndex[view_row], col); }
    // The same without a copy of a stored cell; an owner's answer lands in
    // scratch.
    const CTfmCellData& CellRef(int row, int col, CTfmCellData& scratch);
    const CTfmCellData& ViewCellRef(int view_row, int col, CTfmCellData& scratch) {
        return CellRef(m_sortIndex[static_cast<std::size_t>(view_row)], col, scratch);
    }
    void RequestCell(int row, int col, CTfmCellData& out);
    void ComputeHeights();
    void Fire(ui::Message m, int view_row, int col, const std::string& caption, const std::string& data);
    // Sends a click message for the current cell (or a cell of the view);
    // false when the owner destroyed the grid while handling it, and the
    // caller must stop.
    bool NotifyCurrent(ui::Message m);
    bool NotifyCell(ui::Message m, int view_row, int col);
    // The column Enter clicks on the current row: the current one, or the
    // row's link column for a cell without a link (set_row_link_column).
    int EnterColumn();
    // The current cell follows the pointer (hover).
    bool Track(ui::Point p);
    bool HitTest(ui::Point p, int& view_row, int& col, int& slot) const;
    int FixCount() const;
    int SlotCount() const;
    int SlotColumn(int slot) const;
    int ColumnLeft(int col) const;
    void EraseMarker() { DrawCurCell(false); }
    void DrawMarker() { DrawCurCell(true); }
    void LayoutOnce();
    bool KeyIsOurs(unsigned vk) const;
    // Pages of the printout laid out by PrintInit (none before it).
    int RowPages() const { return static_cast<int>(m_rowPageStart.size()); }
    int ColPages() const { return static_cast<int>(m_colPageStart.size()); }

    ui::Handle m_ownerHandle = 0;
    std::vector<Row> m_rows;
    std::vector<std::int32_t> m_sortIndex;
    std::vector<std::int32_t> m_colWidth;
    std::vector<std::int32_t> m_colX;
    std::vector<std::int32_t> m_textWidth;
    std::vector<std::string> m_cacheText;
    std::vector<std::uint8_t> m_cacheFlag;
    int m_virtual = 0;
    int m_focused = 0;
    int m_curRow = 0;
    int m_curCol = 0;
    int m_markRow = 1;
    int m_rowCount = 0;
    int m_colCount = 0;
    int m_fixColCount = 0;
    int m_rowHeight = 17;
    int m_totalWidth = 0;
    int m_clientW = 0;
    int m_clientH = 0;
    int m_rowsPainted = 0;
    int m_lastSlot = 0;
    int m_topRow = 1;
    int m_firstCol = 0;
    int m_mouseMode = 0;
    int m_resizeCol = 0;
    int m_dragStart = 0;
    int m_dragX = 0;
    int m_sortCol = -1;
    int m_hMax = 0;
    int m_vMax = 1;
    int m_sortDir = 0;  // 0 unsorted, 1 ascending, 2 descending
    int m_headerHeight = 17;
    int m_cellLines = 2;
    std::uint32_t m_defFormat = 4;
    std::unique_ptr<ui::Font> m_font;
    std::unique_ptr<ui::Font> m_boldFont;
    // Printing.
    int m_printOffset = 0;
    int m_leftX = 0;
    // First view row of each page down and first column of each page across.
    std::vector<int> m_rowPageStart;
    std::vector<int> m_colPageStart;
    // Each grid keeps its own marker state.
    bool m_markerDrawn = false;
    bool m_dragging = false;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_layoutRepaint = false;
    int m_wheelRest = 0;
    int m_rowLinkCol = -1;
};
