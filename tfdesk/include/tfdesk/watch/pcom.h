#pragma once
// The previous day's comments (前日コメント): the list dialog of the races
// that have comments (266), and the window of one race's comments (kind
// 24, key the RaceCode): the race above as links to its race card, the
// grid of its runners' comments below. The comments are the query
// library's list (tflogic/prevcomment.h), fetched by command 33056.
//
// A window copies its race's records when it opens: the list it came from
// may be fetched again and freed while the window lives.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/shell/kinds.h"
#include "tflogic/prevcomment.h"
#include "tfmatrix.h"
#include "ui/dialog.h"
#include "ui/frame.h"

namespace tfdesk {

class CMainFrame;
class CTextPopupDlg;

// --- the race index ------------------------------------------------------------

// One racecourse group of the list: its code, its highest race number and,
// for races 1 to 12, the list position + 1 of the race's first record (0:
// no comment).
struct PcomGroup {
    std::string place;
    int highest = 0;
    int first[12] = {};
};
inline constexpr int pcom_max_groups = 10;
// The groups of the list in order: a group starts where the racecourse code
// changes from the last record indexed. A record whose RaceCode is not 12
// digits of a racecourse 00-09, or whose race is outside 1-12, or that
// would start an eleventh group, is not indexed.
std::vector<PcomGroup> pcom_index(const _tagPREVCOMMENTREC* records, int count);
// The list positions of the races listed, group by group: races
// max(1, highest - 3) to highest, or from 1 with show_all; a race without
// a comment is passed over.
std::vector<int> pcom_listed(const std::vector<PcomGroup>& groups, bool show_all);
// OPTION\PCOMSHOWALL's value that lists every race.
inline constexpr int pcom_show_all = 1;

// The comment cells of a comment (headline and body): pieces of at most 100
// bytes, each ending on a character (99 bytes where byte 100 would start a
// double-byte one); at most four, the fourth of a longer comment ending
// with "…" within its 100 bytes.
std::vector<std::string> pcom_comment_cells(std::string_view comment);
// The headline followed by the body.
std::string pcom_comment(const _tagPREVCOMMENTREC& rec);

class CPcomListDlg : public ui::Dialog {
public:
    enum : int { IDD = 266, IDC_LIST = 2950, IDC_CLOSE_AFTER = 1315 };
    explicit CPcomListDlg(ui::Window* parent = nullptr);
    ~CPcomListDlg() override;

protected:
    bool on_init_dialog() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;
};

// The command 33056's dialog, after the comments are held.
void run_pcom_list(CMainFrame& frame);

// --- the window ------------------------------------------------------------------

class CPcomView;

// What a cell of the comment grid is made from: the record, its place in
// the window's list and its comment cut into cells.
struct PcomRow {
    const _tagPREVCOMMENTREC* record = nullptr;
    int index = 0;
    std::vector<std::string> cells;
};
// A column of the comment grid: the header (caption, width in pixels at 96
// dpi, bold), the CTfmatrix::Sort kind of a header click, the function that
// makes its cell and what a click on a data cell does. A new column is one
// row of the table.
struct PcomColumn {
    enum class Click { none, horse, comment };
    const char* caption;
    int width;
    bool bold;
    int sort;
    GridCell (*cell)(const PcomRow& row);
    Click click;
};
std::span<const PcomColumn> pcom_grid_columns();

// The comment grid (3357): 馬, 馬名 (a link to the horse where the record
// has a code) and four comment columns; a click on a comment cell shows
// the whole comment.
class CPcomGrid : public CTfmatrix {
public:
    CPcomGrid();
    ~CPcomGrid() override;
    void fill(const _tagPREVCOMMENTREC* first, int count);
    // Laid out by the table given (for the tests).
    void fill(const _tagPREVCOMMENTREC* first, int count, std::span<const PcomColumn> columns);
    // The popup of the last comment clicked (null before one).
    CTextPopupDlg* popup() const { return popup_.get(); }
    // A click as the grid reports it.
    void clicked(int col, int row, const std::string& data);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    void on_kill_focus(ui::Window* next) override;

private:
    const _tagPREVCOMMENTREC* first_ = nullptr;
    int count_ = 0;
    std::span<const PcomColumn> columns_;
    std::unique_ptr<CTextPopupDlg> popup_;
};

class CPcomFrame : public CZqFrame {
public:
    CPcomFrame();
    ~CPcomFrame() override;
    // Copies the record and the records after it in the held list of the
    // same race; false for a record without a RaceCode.
    bool open(const _tagPREVCOMMENTREC& record);
    const std::vector<_tagPREVCOMMENTREC>& records() const { return records_; }
    CPcomView* view() const { return view_; }

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    std::vector<_tagPREVCOMMENTREC> records_;
    CPcomView* view_ = nullptr;
};

class CPcomView : public ui::FormView {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_GRID = 3357 };
    CPcomView();
    ~CPcomView() override;
    void on_initial_update() override;
    CPcomGrid& grid() { return grid_; }

protected:
    void on_size(int type, int cx, int cy) override;

private:
    CPcomGrid grid_;
};

// The router's open function of kind 24 (WM_OPEN_PCOM's record).
FramePtr open_pcom(const OpenRequest& request);

}  // namespace tfdesk
