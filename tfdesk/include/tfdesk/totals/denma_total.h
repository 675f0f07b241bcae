#pragma once
// The race-card totals window (kind 23, 出馬表集計): for each runner of a card
// the records of its horse, sire, jockey or stable under the conditions of
// the tab (a period, a kind of condition and its list selection, a
// popularity range for the return rate). CDenmaTotalFrame keeps the
// conditions per tab and stores them in the profile; CDenmaTotalView holds
// the four tabs and their grids. The card's statistics are KDenmaTotal's
// named members; denma_slot() is the one place that numbers them.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfcore/Kaisyu.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"

class CTfmatrix;
class KDenma;
class KRaceHorse;
struct _tagSPDENMA;
struct GridClickInfo;

namespace tfdesk {

// --- conditions ----------------------------------------------------------------------

enum : int { dt_tabs = 4, dt_kinds = 10, dt_lists = 5, dt_slots = 38 };
// The commands of menu 228: condition kinds 32887 + kind, the five lists
// from their first ids, the popularity range.
enum : int {
    ID_DT_KIND_FIRST = 32887,
    ID_DT_KIND_LAST = 32896,
    ID_DT_LIST_FIRST = 32897,  // 距離 32897, 競馬場 32900, 馬場 32910, 重馬場巧拙 32916, クラス 32920
    ID_DT_LIST_LAST = 32929,
    ID_DT_NINKI = 32954,
};
// "全", "距離", ... "同斤量".
extern const char* const dt_kind_names[dt_kinds];
// The lists: their first command, their length, their menu texts, their
// panel texts, their print label.
struct DenmaTotalList {
    int first_id;
    int count;
    const char* const* menu_texts;
    const char* const* panel_texts;
    const char* print_label;
};
const DenmaTotalList& dt_list(int list);
// The list of a command (and the selection), or -1.
int dt_list_of_command(int id, int& selection);

// Whether a tab offers a condition kind (the masks "1111110101",
// "1111110000", "1111111010", "1111110100").
bool dt_kind_offered(int tab, int kind);
// The kind a tab counts by: its stored kind, or 0 when the tab does not
// offer it.
int dt_effective_kind(int tab, int kind);

// The 38 accumulators of the card's totals in their fixed order: 0 all
// races, 1-10 the racecourse selections, 11-16 the going (馬場), 17-19 the
// distance, 20-23 heavy going, 24-33 class, 34 same horse, 35 same jockey,
// 36 same stable, 37 same weight.
const Kaisyu& denma_kaisyu(const KDenmaTotal& t, int slot);
const KTotalRow& denma_total(const KDenmaTotal& t, int slot);
// The slot of a condition kind with the tab's five selections; a kind the
// tab does not offer counts as 0.
int denma_slot(int tab, int kind, const int selections[dt_lists]);

struct DenmaTotalConditions {
    int periodKind[dt_tabs] = {1, 1, 1, 1};
    int periodValue[dt_tabs] = {1, 1, 1, 1};
    int condKind[dt_tabs] = {};
    int cond[dt_tabs][dt_lists] = {};
    int ninkiBegin[dt_tabs] = {};
    int ninkiEnd[dt_tabs] = {17, 17, 17, 17};
};
// The profile (OPTION\DenmaTotal): a value out of range gets its default.
DenmaTotalConditions read_denma_total_profile();
void write_denma_total_conditions(const DenmaTotalConditions& c);
void write_denma_total_ninki(const DenmaTotalConditions& c, int tab);

// The condition lines of a tab for printing (the period only on tabs 1-3),
// then an empty line.
void denma_total_condition_lines(const DenmaTotalConditions& c, int tab, std::vector<std::string>& lines);
// "  期間      :過去１年" and its kin.
std::string denma_period_line(int kind, int value);

// --- the cells -----------------------------------------------------------------------

// The categories of the horse tab in their order, as slots for the
// selections; the one shown in column 3 by the kind.
std::array<int, 8> horse_category_slots(const int selections[dt_lists]);
int horse_category_of_kind(int kind);
extern const char* const horse_category_headers[8];
// "%3d-%3d-%3d-%3d/%3d" (horse tab) or "%4d-%4d-%4d-%4d/%4d".
std::string record_text(const KTotalRow& row, bool horse_tab);
// The five rates of a row in tenths of a percent: win, second, third,
// top two, top three.
std::array<int, 5> record_rates(const KTotalRow& row);
// "%3d.%01d%%" of a rate.
std::string rate_text(int tenths);
// A return rate in a fill ("%d.%d" on the horse tab, "%d.%01d%%" on the
// others) and after a popularity change ("%d.%01d%%").
std::string return_text(int tenths, bool horse_fill);

// --- the grids -----------------------------------------------------------------------

// What a cell of a tab's grid is made from: the tab, the runner, and for
// the totals the card with the runner's totals counted, the slot of the
// kind shown, the categories of the horse tab (shown first, then the
// others in their order) with their slots, the kind and the return rate
// and whether it is a fill's.
struct DenmaTotalRow {
    int tab = 0;
    const KRaceHorse* horse = nullptr;
    const KDenma* card = nullptr;
    int slot = 0;
    std::array<int, 8> order{}, category_slots{};
    int kind = 0;
    int back = 0;
    bool fill = true;
};
// A column of a tab's grid: the header (null title: fixed; else made at each
// fill), bold, width in pixels at 96 dpi, the CTfmatrix::Sort kind of a
// header click (sorts_next: the click sorts the next column by its kind),
// the main window's message of a data click (user + 1..6, 0 none), what
// fills it (the runner's own columns once, stay in place when the grid
// scrolls; the totals at each fill; the return rate also when the
// popularity range changes) and the function that makes its cell. A new
// column is one row of its tab's table.
struct DenmaTotalColumn {
    enum class Fill { runner, totals, return_rate };
    const char* header;
    bool bold;
    int width;
    int sort;
    bool sorts_next;
    int link;
    Fill fill;
    std::string (*title)(const DenmaTotalRow& row);
    GridCell (*cell)(const DenmaTotalRow& row);
};
std::span<const DenmaTotalColumn> denma_total_columns(int tab);

// --- the window ----------------------------------------------------------------------

class CDenmaTotalView;

class CDenmaTotalFrame : public CZqFrame {
public:
    CDenmaTotalFrame();
    ~CDenmaTotalFrame() override;

    int open_code(const char* racecode);
    int open_sp(const _tagSPDENMA* record);

    // The extension box's and the view's operations.
    void set_period(int kind, int value);
    void refill(int new_search);
    void update_return_rates();
    int get_header_text(std::vector<std::string>& lines) const;
    // Attaches the frame to the extension box's totals panel again.
    void refresh_panel();

    KDenma* m_denma = nullptr;
    std::unique_ptr<_tagSPDENMA> m_spDenma;
    int m_tab = 0;
    DenmaTotalConditions c;
    CDenmaTotalView* view() const { return view_; }

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    void install();
    bool take(KDenma* card);
    void on_period_command(int id);
    void on_kind_command(int id);
    void on_list_command(int id);
    void on_ninki();
    CDenmaTotalView* view_ = nullptr;
};

class CDenmaTotalView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_GRID_FIRST = 3357 };
    CDenmaTotalView();
    ~CDenmaTotalView() override;

    void on_initial_update() override;
    void fill_tab(int new_search);
    void update_return_rates();
    void check_bets();
    CTfmatrix* grid(int tab) const;
    int selected_tab() const;
    void select_tab(int tab);
    void clicked(int tab, const GridClickInfo& info);
    // The accumulators of a tab's last fill, runner by runner.
    const std::vector<std::array<Kaisyu, dt_slots>>& accumulators(int tab) const {
        return acc_[static_cast<std::size_t>(tab)];
    }
    // A tab's grid laid out again by the table given and filled (for the
    // tests).
    void use_columns(int tab, std::span<const DenmaTotalColumn> columns);
    // Searches made (new histories fetched), for the tests and the bench.
    int searches() const { return searches_; }

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CDenmaTotalFrame* frame() const;
    void search(int tab);
    void fill_grid(int tab);
    void runner_columns(int tab);
    void lay_out(int tab);
    std::span<const DenmaTotalColumn> columns(int tab) const { return columns_[static_cast<std::size_t>(tab)]; }
    std::array<std::span<const DenmaTotalColumn>, dt_tabs> columns_;
    void show_selected();
    std::array<std::unique_ptr<CTfmatrix>, dt_tabs> grids_;
    std::array<std::vector<std::array<Kaisyu, dt_slots>>, dt_tabs> acc_;
    KDenma* card_ = nullptr;
    int searches_ = 0;
};

FramePtr open_denma_total_by_code(const OpenRequest& r);
FramePtr open_denma_total_sp(const OpenRequest& r);

}  // namespace tfdesk
