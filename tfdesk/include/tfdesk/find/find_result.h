#pragma once
// The search-result windows (kinds 13 to 18): what a search found, listed
// under the summary of its conditions, sortable, opening what a row names,
// printed with its conditions.
//
//  - CFindPageFrame, the base of every window that shows a result with the
//    conditions that made it (the result windows here; the totals and
//    back-test windows later): the condition kind, the condition texts and
//    the hit count, the summary page and the summary lines.
//  - CFindFrame, the result window: it adopts the search objects of the
//    search dialog's result block (or of a dam's-offspring search), keeps
//    them as long as it lives, answers its grid's cell requests from them
//    and gives them to a narrowing search (NarrowingSource).
//  - CFindView, the summary pane, which prints the summary lines and the
//    grid.
//  - The six column tables and the cells of each list, as plain functions.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfdesk/search/search.h"
#include "tfprefs/column_options.h"

class CTfmatrix;
struct GridCellRequest;
struct GridClickInfo;
struct KKaishuRakuRakuInfo;

namespace ui {
class Splitter;
}

namespace tfdesk {

// --- the summary -------------------------------------------------------------------

// The condition fields of a ConditionKind (19, 12, 13, 13, 25, 25, 23), 0
// for any other kind.
int condition_field_count(int condition_kind);

// The summary's lines of a kind, after the title lines: its conditions,
// then (with the title) the count line, then a line of one blank. Values
// are inserted as they stand (a "%" prints as typed); widths count CP932
// bytes.
void append_kind_lines(std::vector<std::string>& list, int condition_kind, const std::vector<std::string>& conditions,
                       int hit_count, bool with_count);

class CFindPageFrame : public CZqFrame {
public:
    CFindPageFrame();
    ~CFindPageFrame() override;

    int condition_kind = 0;
    std::vector<std::string> conditions;
    int hit_count = 0;

    // Draws the summary into the view: new_page 1 replaces the view's page
    // by a new one and ends with the count box; 0 appends the tables to the
    // current line. 1 when done (also for a kind that draws nothing), 0
    // when a page or table cannot be made.
    int make_summary_page(CPageView& view, int new_page);
    // Appends the summary lines (title 1: the list must be empty; the
    // frame's title, a blank line and the count line are written); answers
    // the number of lines the list holds.
    int get_summary_lines(std::vector<std::string>& list, int title);

    // The condition text of a field ("" past the list).
    const std::string& condition(int field) const;
};

// --- the lists ---------------------------------------------------------------------

struct FindRows;

// A column's data cell: row i of the list's result put into the request;
// false when the object does not give the row.
using FindCell = bool (*)(const FindRows& rows, int i, GridCellRequest& rq);

// One column of a list: the header cell, the width in pixels at 96 dpi, the
// sort kind (0 none; k sorts with CTfmatrix::Sort kind k - 1), the link
// kind (a data click sends WM_USER + link with the cell's data), in the
// career list the career display item (HVOPTION) that hides it, and the
// cell. A new column is one row of its list's table.
struct FindColumn {
    const char* header;
    const char* header_data;
    std::uint32_t text_color;
    std::uint32_t back_color;
    int bold;
    int format;
    std::int16_t width;
    std::int16_t sort;
    int link;
    tfprefs::CareerSlot option;
    FindCell cell;
};

// The table of a window kind (13 to 18); empty for any other.
std::span<const FindColumn> find_columns(int window_kind);
// Fixed columns of a window kind's list (1, or 4 for races and careers).
int find_fixed_columns(int window_kind);
// The column whose link Enter opens from a cell of the row that links
// nothing: the table's first column with a link (a race list's race name,
// the other lists' first column); -1 for a kind without a table.
int find_row_column(int window_kind);

// Where a list's rows come from.
struct FindRows {
    KSearchHorse* horse = nullptr;
    KSearchSire* sire = nullptr;
    KSearchJockey* jockey = nullptr;
    KSearchStable* stable = nullptr;
    KSearchDetailRace* race = nullptr;
    KSearchRaceHorse* career = nullptr;
    int hit_count = 0;
    TrendBitmaps trend_bitmaps = nullptr;
};

// Answers a cell request of a window kind's list: the header from the
// table, a data cell from the row the row id names (row n shows result row
// n - 1; the career list shows row hit_count - n). A row the object does not
// give, or a column past the table, stays an empty plain cell.
void answer_find_cell(int window_kind, const FindRows& rows, GridCellRequest& rq);

// The career display items (m_hvOption): the width of a career column at
// set-up, and after a change (a width the user dragged stays).
int career_column_width(const FindColumn& c, const std::string& options, int table_width);
int career_column_rewidth(const FindColumn& c, const std::string& options, int table_width, int current);

// --- the stored trifecta condition (回収率計算２) ----------------------------------

// The record of profile section RKRK (SIZE, WRITE, DATA) when one is
// stored: exactly 1692 bytes, WRITE set, and three theories that each hold
// at least one item (at most twenty). Anything else counts as none.
bool read_stored_trifecta(KKaishuRakuRakuInfo& out);

// The window kinds a command of the result windows belongs to: 32786 and
// 32788 (and 33076) to the race list (17), 32787 to the career list (18).
bool find_command_kind(int command, int window_kind);

// --- the windows -------------------------------------------------------------------

class CFindFrame;

// The summary pane: the frame's summary page on screen; printed, the
// summary lines with the title and then the grid.
class CFindView : public PrintJobView<CPageView> {
public:
    CFindView();
    ~CFindView() override;

    bool on_prepare_printing(ui::PrintInfo& info) override;

private:
    CFindFrame* frame() const;
};

class CFindGridPane;

class CFindFrame : public CFindPageFrame, public NarrowingSource {
public:
    CFindFrame();
    ~CFindFrame() override;

    // What the list holds: the search of the condition kind and the rows of
    // the result kind (one object when they are the same kind).
    std::unique_ptr<KSearchHorse> horse_result;
    std::unique_ptr<KSearchSire> sire_result;
    std::unique_ptr<KSearchJockey> jockey_result;
    std::unique_ptr<KSearchStable> stable_result;
    std::unique_ptr<KSearchDetailRace> race_result;
    std::unique_ptr<KSearchRaceHorse> career_result;

    // Fills the frame from the search dialog's result block, adopting its
    // objects (the block's pointers are left empty); always 1.
    int open(CSearchDlg& block);
    // A horse search that ran (adopted), its hits and its 19 condition
    // texts; always 1.
    int open_horse_search(KSearchHorse* search, int hits, const std::vector<std::string>& lines);

    // The career display items changed (kind 18; the career broadcast).
    void apply_column_options(unsigned which) override;

    int narrowing_condition_kind() const override { return condition_kind; }
    SearchInputs narrowing_inputs() const override;

    CFindView* page_view() const { return view_.get(); }
    CTfmatrix* grid() const;
    FindRows rows() const;

protected:
    bool on_create_client() override;
    void release_object() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void init_grid();
    void on_grid_click(const GridClickInfo& info);
    void on_later_command(int id);
    std::unique_ptr<ui::Splitter> splitter_;
    std::unique_ptr<CFindView> view_;
    std::unique_ptr<CFindGridPane> pane_;
    // Handles of the trend pictures (bitmaps 143 to 147).
    std::array<std::uint32_t, 5> trend_{};
};

// The result windows' open function (kinds 13 to 18): the search dialog's
// block or a dam's offspring.
FramePtr open_find_result(const OpenRequest& request);

}  // namespace tfdesk
