#pragma once
// The prediction window (kind 7, <予想>): one theory's rating of one race's
// runners. The summary page above (theory, race, going, the bets the theory
// generated), below it the 総合 grid and one grid per theory item. See
// docs/desk.md.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfmatrix.h"
#include "ui/dialog.h"
#include "ui/frame.h"

class KCalcTheory;
class KTheoryResult;
class KSeiseki;
class KRaceList;
class KSearchDenma;
class KDayDenma;
class KTheories;

namespace tfdesk {

// The prediction window's commands (menu 136, 拡張コマンド).
enum : int {
    ID_YOSOU_REPREDICT = 32799,
    ID_YOSOU_GOING_FIRST = 32828,  // 32828..32831: 良, 稍重, 重, 不良
    ID_YOSOU_TRACK_FIRST = 32845,  // 32845..32847: 芝, ダート, 障害
    ID_YOSOU_FILTER = 33052,
    ID_YOSOU_BET_OUTPUT = 33054,
};

// --- the pure parts -------------------------------------------------------------------

// The theory result's bet block of a bet kind 0-7 (kaimeall index).
int yosou_block_of_kind(int kind);
// A bet value as shown: "%2d", "%2d-%2d", "%2d>%2d" (exacta), "%2d-%2d-%2d"
// (trio) or "%2d>%2d>%2d".
std::string yosou_bet_text(int value, int kind);
// The three numbers of a bet value (0 where none).
std::array<int, 3> yosou_bet_numbers(int value);
// The BetCode of a bet value: the RaceCode, the kind digit and
// "%02d%02d%02d"; empty when the code names no bet.
std::string yosou_betcode(const std::string& racecode, int kind, int value);
// The bets of every kind of a result (the bet lists), in kind order.
std::array<std::vector<std::string>, 8> yosou_bet_lists(const KTheoryResult& r, const std::string& racecode);

// The rows of the summary's bets table: per kind 0-7 ceil(count / 15) rows
// of 16 texts, the kind's label first on its first row (empty on later
// ones), then up to 15 bets (empty past the last).
std::vector<std::vector<std::string>> yosou_bet_rows(const KTheoryResult& r);

// The kinds whose lists go to the vote dialog: chosen (bit k of kinds) and
// holding at least one bet.
std::vector<int> yosou_vote_kinds(const std::array<std::vector<std::string>, 8>& bets, unsigned kinds);

// The cells of the theory grids (virtual; every paint asks).

// What a data cell of a theory grid is made from: the result, the runner
// (0 first), the item grid's item, the column's place within its band (the
// item of an item column, the detail of a detail column), and what the
// 総合 grid adds (the race's result, the user's 128 marks) or the item grid
// (the trend arrows' bitmaps by number 1-5, 0 when missing).
struct TheoryCellArgs {
    const KTheoryResult* result = nullptr;
    int runner = 0;
    int item = -1;
    int index = 0;
    KSeiseki* race_result = nullptr;
    const std::string* marks = nullptr;
    const std::function<std::uintptr_t(int)>* bitmap = nullptr;
};
using TheoryCell = void (*)(const TheoryCellArgs& a, GridCellRequest& rq);

// A row of a theory grid's table: one column, or a band of columns, one
// per theory item (総合 grid) or per detail column of the item (item grid).
// The header (null: the band's own, the item's name or the detail's
// title), bold or not; the width in pixels at 96 dpi and how it fits the
// texts; the CTfmatrix::Sort kind of a header click (sorts_next: the click
// sorts the next column by its kind); the open message of a data click (0
// none); whether the column needs the race's result; the function that
// makes its data cell. The single columns before the first band stay in
// place when the grid scrolls. A new column is one row of its grid's table.
struct TheoryColumn {
    enum class Band { one, items, details };
    enum class Fit { none, at_least, text };  // text: the widest text + 8
    const char* header;
    bool bold;
    int width;
    Fit fit;
    int sort;
    bool sorts_next;
    unsigned link;
    Band band;
    bool needs_result;
    TheoryCell cell;
};
std::span<const TheoryColumn> theory_total_columns();
std::span<const TheoryColumn> theory_item_columns();

// A column of a grid laid out from a table for a result: its row of the
// table and its place within the row's band.
struct TheoryGridColumn {
    const TheoryColumn* column = nullptr;
    int index = 0;
};
// The number of grid columns a table gives for a result (item: the item
// grid's item, -1 for the 総合 grid), the columns that stay in place, and
// one column (false past the last).
int theory_column_count(std::span<const TheoryColumn> table, const KTheoryResult& r, int item, bool has_result);
int theory_fixed_count(std::span<const TheoryColumn> table);
bool theory_column_at(std::span<const TheoryColumn> table, const KTheoryResult& r, int item, bool has_result,
                      int col, TheoryGridColumn& out);
// The header or data cell of a grid column laid out from a table; nothing
// past the columns or the runners.
void theory_cell(std::span<const TheoryColumn> table, const TheoryCellArgs& args, bool has_result,
                 GridCellRequest& rq);

// Frame colours of frame 1-8 (text, background).
std::uint32_t frame_text_color(int frame);
std::uint32_t frame_back_color(int frame);
// The score bar's colour of a rank (ranks 1-3 their own, the rest one).
std::uint32_t yosou_bar_color(int rank);
// The 総合 grid (has_result: a 着順 column from the race result), by the
// table given or the grid's own.
void theory_total_cell(std::span<const TheoryColumn> table, const KTheoryResult& r, KSeiseki* result,
                       bool has_result, const std::string& marks, GridCellRequest& rq);
void theory_total_cell(const KTheoryResult& r, KSeiseki* result, bool has_result, const std::string& marks,
                       GridCellRequest& rq);
// An item grid (item -1: nothing). bitmap answers the trend arrow's handle
// (1-5), 0 when missing.
void theory_item_cell(std::span<const TheoryColumn> table, const KTheoryResult& r, int item,
                      const std::function<std::uintptr_t(int)>& bitmap, GridCellRequest& rq);
void theory_item_cell(const KTheoryResult& r, int item, const std::function<std::uintptr_t(int)>& bitmap,
                      GridCellRequest& rq);
// The weight carried: "57" or "57.5".
std::string yosou_weight_text(int tenths);

// --- the windows --------------------------------------------------------------------

class CTheoryTotalGrid : public CTfmatrix {
public:
    ~CTheoryTotalGrid() override;
    void set_result(KTheoryResult* r);
    bool has_result() const { return has_result_; }
    KTheoryResult* result() const { return result_; }
    // The columns' table (theory_total_columns() until set); set_result
    // lays the grid out by it.
    void set_columns(std::span<const TheoryColumn> table) { columns_ = table; }

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    std::span<const TheoryColumn> columns_ = theory_total_columns();
    KTheoryResult* result_ = nullptr;
    std::unique_ptr<KSeiseki> seiseki_;
    bool loaded_ = false;
    bool has_result_ = false;
    std::string marks_;
};

class CTheoryItemGrid : public CTfmatrix {
public:
    void set_item(KTheoryResult* r, int item);
    int item() const { return item_; }
    // The columns' table (theory_item_columns() until set); set_item lays
    // the grid out by it.
    void set_columns(std::span<const TheoryColumn> table) { columns_ = table; }

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    std::span<const TheoryColumn> columns_ = theory_item_columns();
    KTheoryResult* result_ = nullptr;
    int item_ = -1;
};

class CYosouView;

class CYosouFrame : public CZqFrame, public YosouPanelLink {
public:
    CYosouFrame();
    ~CYosouFrame() override;

    // 1 with the result ready, 0 when the theory is not stored, the
    // evaluation fails or the RaceCode is empty.
    int predict(const std::string& racecode, int fromcard, int theory, int pace, int going, int special);
    void load_race_state();
    int build_summary(CPageView& view);
    int get_text(std::vector<std::string>& lines);

    // 再予想, ﾌｨﾙﾀの適用 and 買い目の出力.
    void repredict();
    void toggle_filter();
    void output_bets();

    KCalcTheory* evaluator() const { return calc_.get(); }
    KTheoryResult* result() const;
    CYosouView* view() const { return view_; }
    const std::array<std::vector<std::string>, 8>& bet_lists() const { return bets_; }

    int m_fromCard = 0, m_hypothetical = 0, m_special = 0;
    int m_track = 0, m_distance = 0, m_going = 0, m_pace = 0;
    int m_filter = 0;
    int m_onSale = 0, m_saleFlags = 0;

    // The extension box's prediction panel: shows the frame's fields
    // (attach) and copies the user's into it (apply: 1 done, 0 refused, -1
    // no panel shows this frame). Set by the extension box when it is
    // made; without a panel, 再予想 checks the frame's distance itself.
    static std::function<void(CYosouFrame*)> panel_attach;
    static std::function<int(CYosouFrame*)> panel_apply;
    static const char* const distance_text;

    // What the panel reads and writes.
    int& panel_track() override { return m_track; }
    int& panel_distance() override { return m_distance; }
    int& panel_going() override { return m_going; }
    bool panel_filter() const override { return m_filter != 0; }
    // No bets to output for a special registration's prediction.
    bool panel_busy() const override { return m_special != 0; }

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    int summary_height(CPageView& view) override;
    void release_object() override;

private:
    void rebuild();
    std::unique_ptr<KCalcTheory> calc_;
    std::array<std::vector<std::string>, 8> bets_;
    CYosouView* view_ = nullptr;
};

class CYosouView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_TOTAL = 3357, IDC_ITEM_FIRST = 3358 };
    // Grids for every item a theory holds.
    static constexpr int item_grids = 20;
    CYosouView();
    ~CYosouView() override;

    void on_initial_update() override;
    void refresh();
    CTheoryTotalGrid* total_grid() const { return total_.get(); }
    CTheoryItemGrid* item_grid(int i) const;
    int selected_tab() const;
    void select_tab(int tab);
    int tab_count() const;

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    CYosouFrame* frame() const;
    void show_selected();
    void attach();
    std::unique_ptr<CTheoryTotalGrid> total_;
    std::array<std::unique_ptr<CTheoryItemGrid>, item_grids> items_;
};

// The open function of kind 7 (WM_OPEN_YOSOU).
FramePtr open_yosou_by_code(const OpenRequest& r);

class RaceDayLists;

// The prediction dialog (206): a theory and a race of a race-card day; on
// OK m_result is "%12s0%04d" (RaceCode, from the card, theory number).
class CYosouDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 206,
        IDC_THEORY = 1514,
        IDC_YEAR = 1515,
        IDC_DAYS = 2950,
        IDC_PLACES = 2951,
        IDC_MEETING = 5092,
        IDC_RACES = 2952,
        IDC_CHECK = 1314,
    };
    explicit CYosouDlg(ui::Window* parent = nullptr);
    ~CYosouDlg() override;
    std::string m_result;
    KRaceList* chosen() const { return chosen_; }
    void choose_race(int item);

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    void year_changed();
    void day_changed();
    void place_changed();
    void fill_races(int place);
    KRaceList* race_at(int item) const;
    std::unique_ptr<RaceDayLists> lists_;
    std::unique_ptr<KSearchDenma> search_;
    std::unique_ptr<KDayDenma> day_;
    std::unique_ptr<KTheories> theories_;
    KRaceList* chosen_ = nullptr;
    bool show_check_ = false;
};

// 32783 (予想, Ctrl+Y): the dialog, then the request.
void run_yosou_dialog(CMainFrame& f, int arg);

}  // namespace tfdesk
