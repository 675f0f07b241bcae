#pragma once
// The totals of a search result (kinds 11 and 12), opened from the
// search-result windows with 32786 and 32787:
//  - CRaceTotalFrame / CRaceTotalView (レース集計): the payouts of every bet
//    kind over the races found, the races, and the finishes by bracket,
//    horse number and popularity (KRaceTotalEx);
//  - CResultTotalFrame / CResultTotalView (戦歴集計): the runs of a career
//    search and their finishes grouped by 21 categories (KResultTotal).
// The cells and lines are plain functions, so the tests need no window.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/print_job.h"
#include "ui/frame.h"

class CTfmatrix;
class ZOrivuDI;
class KRaceList;
class KRaceTotalEx;
class KResultTotal;
class KResultTotalRec;
struct KTotalRow;
struct KRaceTotalExPayout;
struct GridCellRequest;
struct GridClickInfo;

namespace tfdesk {

// One result total of this program counted while it lives (the data
// context's begin_resulttotal and end_resulttotal): every registration of
// the suite asks for the count before it starts and refuses while a program
// has one, so no registration releases the data under a total gathering.
class ResultTotalHold {
public:
    ResultTotalHold() = default;
    explicit ResultTotalHold(ZOrivuDI* db) { take(db); }
    ~ResultTotalHold() { release(); }
    ResultTotalHold(const ResultTotalHold&) = delete;
    ResultTotalHold& operator=(const ResultTotalHold&) = delete;
    // Counts one (once; a second take keeps the first).
    void take(ZOrivuDI* db);
    void release();
    bool held() const { return db_ != nullptr; }

private:
    ZOrivuDI* db_ = nullptr;
};

// The most races and runs a window totals.
constexpr int race_total_limit = 4000, result_total_limit = 10000;
// The warning over the limit, captioned "レース集計" or "戦歴集計".
extern const char* const too_many_races_text;

// --- race totals -------------------------------------------------------------------

// A payout cell of the summary table: row 0 lowest, 1 highest, 2 average;
// "%d円", or one blank for a kind no race paid.
std::string payout_cell(const KRaceTotalExPayout& p, int row);
// The printed lines after the search's: the header of the kinds, the
// lowest, highest and average lines, and a line of one blank.
void race_total_payout_lines(const KRaceTotalEx& t, std::vector<std::string>& lines);

// What a data cell of a totals grid is made from: the race of a race-list
// row, the tally row of a statistics grid, or the record of a category
// grid; `number` is the row's number (1 first).
struct TotalsRow {
    KRaceList* race = nullptr;
    const KTotalRow* tally = nullptr;
    const KResultTotalRec* record = nullptr;
    int number = 0;
};
using TotalsCell = void (*)(const TotalsRow& row, GridCellRequest& rq);

// A column of the race list, the statistics grids or the category grid:
// the header, the width in pixels at 96 dpi, a bold header, the sort kind
// (CTfmatrix::Sort kind + 1, 0 none), whether a click on a data cell of the
// race list opens the row's race, and the function that makes its data
// cell. A new column is one row of its grid's table.
struct TotalsColumn {
    const char* caption;
    int width;
    bool bold;
    int sort;
    bool link;
    TotalsCell cell;
};
std::span<const TotalsColumn> race_list_columns();
std::span<const TotalsColumn> race_stats_columns();
// A cell of the race list (row of the race given), by the table given or
// the list's own; the cells of the columns that link carry the race code.
void race_list_cell(std::span<const TotalsColumn> cols, int col, KRaceList& race, GridCellRequest& rq);
void race_list_cell(int col, KRaceList& race, GridCellRequest& rq);
// Statistics grids: 0 bracket (8 rows), 1 horse number (18), 2 popularity
// (18). The header row (the first column's names the grid), or a data row
// of the totals; nothing past the table or the rows.
void race_stats_cell(std::span<const TotalsColumn> cols, int grid, const KRaceTotalEx* totals, GridCellRequest& rq);
void race_stats_cell(int grid, const KRaceTotalEx* totals, GridCellRequest& rq);

class CRaceTotalView;

class CRaceTotalFrame : public CFindPageFrame {
public:
    CRaceTotalFrame();
    ~CRaceTotalFrame() override;
    // From a race-search result window: 1 with the totals ready, 0 (the
    // warning over the limit; nothing for a failed totals).
    int init_from(CFindFrame& from);
    KRaceTotalEx* totals() const { return totals_.get(); }
    CRaceTotalView* view() const { return view_; }
    int get_print_lines(std::vector<std::string>& lines);

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    void build_payout_table(CPageView& view);
    std::unique_ptr<KRaceTotalEx> totals_;
    CRaceTotalView* view_ = nullptr;
};

class CRaceTotalView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_GRID_FIRST = 3357 };
    CRaceTotalView();
    ~CRaceTotalView() override;

    void on_initial_update() override;
    CTfmatrix* grid(int tab) const;
    int selected_tab() const;
    void select_tab(int tab);
    void clicked(int tab, const GridClickInfo& info);

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CRaceTotalFrame* frame() const;
    void fill_race_grid();
    void show_selected();
    std::array<std::unique_ptr<CTfmatrix>, 4> grids_;
    KRaceTotalEx* totals_ = nullptr;
};

// 32786 of a race-search result window.
void run_race_total(CFindFrame& from);

// --- result totals -----------------------------------------------------------------

// The category grid's columns (0 from the category).
std::span<const TotalsColumn> category_columns();
// A cell of the category grid of category k: the header (column 0 the
// category's second name, bold with a link message) or result row
// rq.row - 1; a row the object does not give is an empty right-aligned
// cell.
void category_cell(std::span<const TotalsColumn> cols, KResultTotal& totals, int category, bool linked,
                   GridCellRequest& rq);
void category_cell(KResultTotal& totals, int category, bool linked, GridCellRequest& rq);
// The open message of the first row of a linking type (1 horse, 2 jockey,
// 3 sire, 10 stable), 0 for none.
unsigned category_link_message(KResultTotal& totals);
// The rows kept: every row, or with the minimum count those whose runs
// reach it; result indexes.
std::vector<int> kept_category_rows(KResultTotal& totals, int category, int min_count);
// The sort kind of a category column (CTfmatrix::Sort): 0 as text with a
// link message else 2 for column 0; 1 for 2-5; 2 for 1 and 6-10.
int category_sort_kind(int col, bool linked);

// What a category tab showed: the column and direction of its grid
// (CTfmatrix::GetSortCol/GetSortDir), put back when it is shown again.
struct SortMemory {
    int col = -1;
    int dir = 0;  // 0 unsorted, 1 ascending, 2 descending
};
void restore_sort(CTfmatrix& grid, const SortMemory& memory, bool linked);

// A minimum count typed in the panel into value; false for 0, less or not
// a number.
bool read_min_count(const std::string& text, int& value);

class CResultTotalView;

class CResultTotalFrame : public CFindPageFrame {
public:
    CResultTotalFrame();
    ~CResultTotalFrame() override;
    int init_from(CFindFrame& from);
    KResultTotal* totals() const { return totals_.get(); }
    CResultTotalView* view() const { return view_; }
    int get_print_lines(std::vector<std::string>& lines);
    void apply_column_options(unsigned which) override;

    int m_minCount = 1;

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    // For the window's life: every category it shows is gathered anew.
    ResultTotalHold hold_;
    std::unique_ptr<KResultTotal> totals_;
    CResultTotalView* view_ = nullptr;
};

class CResultTotalView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_CAREER = 3357, IDC_CATEGORY = 3358, max_tabs = 32 };
    CResultTotalView();
    ~CResultTotalView() override;

    void on_initial_update() override;
    // Career display items: flag 1 at creation, 0 after an option change.
    void apply_column_options(int flag);
    // Refills the category grid of the filled tab (a minimum count change).
    void fill_grid();
    bool has_data() const { return filled_ > 0; }
    int m_minCount = 1;

    CTfmatrix* career_grid() const { return career_.get(); }
    CTfmatrix* category_grid() const { return category_.get(); }
    int selected_tab() const;
    void select_tab(int tab);
    int filled_tab() const { return filled_; }
    unsigned link_message() const { return link_; }
    const SortMemory& sort_memory(int tab) const { return memory_[static_cast<std::size_t>(tab)]; }
    void clicked(bool career, const GridClickInfo& info);

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CResultTotalFrame* frame() const;
    void fill_career_grid();
    void tab_changed();
    std::unique_ptr<CTfmatrix> career_, category_;
    KResultTotal* totals_ = nullptr;
    int filled_ = 0;
    unsigned link_ = 0;
    std::array<SortMemory, max_tabs> memory_{};
};

// 32787 of a career-search result window.
void run_result_total(CFindFrame& from);

}  // namespace tfdesk
