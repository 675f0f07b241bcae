#pragma once
// The income book (kind 9, empty key, title "収支"): one year of the user's
// bought tickets through one KMoney. Above, the form (208) with the year's
// totals, the graph of the balance by day or month and its settings; below,
// nine grids (per race, day, month, meeting, ticket kind, class, course,
// racecourse, and the races hit) on tabs, printed as six header lines and
// the selected tab's grid. The book never changes the tickets: the income
// input dialog does (CSyuushiInputDlg.h).
//
// Amounts are shown in yen from the rows' exact sums (stakeyen, returnyen),
// so a sum past the int range of KMoney's ten-yen fields reads right.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "ui/frame.h"
#include "ui/gdi.h"

class KMoney;
class KMoneyRecord;
class CTfmatrix;

namespace tfdesk {

// --- the grids' table ------------------------------------------------------------

struct BookColumn {
    const char* caption;
    int width;  // pixels at 96 dpi
    int sort;   // the grid's sort kind + 1; 0: a header click does nothing
    int link;   // main-window message offset (6: WM_OPEN_RESULT); 0 none
    bool bold;  // header in the bold font
};
struct BookTab {
    const char* caption;
    const char* heading;  // the print heading ("  [レース別]")
    int list;             // KMoney's record kind
    bool newest_first;    // the last record in row 1
    int fixed;            // fixed columns
    int columns;
    BookColumn column[10];
};
inline constexpr int book_tab_count = 9;
std::span<const BookTab> book_tabs();
// The column of 収支 and of 累計 in tabs 1-7; -1 where a tab has none.
int book_profit_column(int tab);
int book_running_column(int tab);

// Ticket types 1-8: name and colour of the 投票券 cells.
const char* book_type_name(int type);
ui::Color book_type_color(int type);

// One cell of a row.
struct BookCell {
    std::string caption, data;
    ui::Color text = 0;
    int align = 0;  // 0 left, 1 centred, 2 right
    bool link = false;
};
// The cells of a record in a tab; running is the tab's running total in
// yen before the row, updated (tabs 1-7).
std::vector<BookCell> book_row(int tab, const KMoneyRecord& r, long long& running);
// 収支 and 累計: "%+lld", blue above 0, red otherwise.
BookCell book_signed_cell(long long yen);

// --- the graph ---------------------------------------------------------------

// The unit combo's items and their units in thousands of yen (0: automatic).
inline constexpr int graph_unit_count = 16;
const char* graph_unit_name(int index);
int graph_unit_value(int index);

// The scale of a series: the unit in thousands of yen, three units in tens
// of yen, and the five axis labels (+2, +1, 0, -1, -2 units).
struct GraphScale {
    int unit = 1;
    double scale = 300;
    std::array<std::string, 5> labels{"", "", "0", "", ""};
};
// largest: the larger of the series' |max| and |min| (tens of yen); an
// automatic unit (index 0) of floor((largest + 299) / 300), at least 1.
GraphScale graph_scale(double largest, int points, int unit_index);
// The date under a point: "%2d/%d" of month and day, "%2d月" of a month.
std::string graph_date_label(int date);

// Pixels of the graph at 96 dpi.
inline constexpr int graph_axis_width = 64, graph_step = 40, graph_zero = 60, graph_height = 121,
                     graph_label_height = 16;
// The bar of a period value at visible position r (blue above the line,
// red below); none for 0. At least one pixel, at most 60 each way.
struct GraphBar {
    ui::Rect rect;
    bool positive = true;
};
std::optional<GraphBar> graph_bar(double value, double scale, int r);
// The y of a running balance.
double graph_y(double cumulative, double scale);
// The line from the point before r to point r (r >= 1), clipped to the
// graph; none when both ends are above it or both below.
std::optional<std::pair<ui::Point, ui::Point>> graph_line(int r, double y_before, double y_now);
// The points that fit a form of width: ((width - 2 left - 64) / 40) x 40
// wide, that less one step.
int graph_visible_points(int form_width, int graph_left, int& graph_width);

// What the graph window draws: the view keeps it.
struct GraphState {
    KMoney* money = nullptr;
    int span = 0, filter = 0;
    int first = 0, visible = 0, points = 0;
    GraphScale scale;
};

// --- the print header ------------------------------------------------------------

// "収支管理", a blank, the year's two lines of totals, a blank, the tab's
// heading.
std::vector<std::string> book_print_header(int year, const KMoney& money, int tab);

// --- windows -----------------------------------------------------------------------

class CSyuushiView;
class CSyuushiGrid;

// The graph (5098) and its date strip below it, one window drawing the
// book's pixel rules (scaled to the device).
class CSyuushiGraph : public ui::Window {
public:
    explicit CSyuushiGraph(const GraphState& state) : state_(state) {}
    ~CSyuushiGraph() override;
    // Draws on any DC at its dpi (the window, an image for tests).
    void draw(ui::DC& dc, int width, int dpi = 96) const;

protected:
    void on_paint() override;
    bool on_erase_background(ui::DC& dc) override;

private:
    const GraphState& state_;
};

class CSyuushiFrame : public CZqFrame {
public:
    CSyuushiFrame();
    ~CSyuushiFrame() override;

    KMoney* money() const { return money_.get(); }
    int m_year = 0;
    int m_filter = 0;
    CSyuushiView* view() const { return view_.get(); }
    CSyuushiGrid* grid() const { return grid_.get(); }

protected:
    bool on_create_client() override;
    void release_object() override;

private:
    std::unique_ptr<KMoney> money_;
    std::unique_ptr<ui::Splitter> splitter_;
    std::unique_ptr<CSyuushiView> view_;
    std::unique_ptr<CSyuushiGrid> grid_;
};

// The upper pane: form 208.
class CSyuushiView : public ui::FormView {
public:
    enum : int {
        IDD = 208,
        IDC_YEAR = 1514,
        IDC_SPAN = 1515,
        IDC_UNIT = 1516,
        IDC_FILTER = 1517,
        IDC_SPENT = 5092,
        IDC_PAYOUT = 5093,
        IDC_HITS = 5094,
        IDC_MISSES = 5095,
        IDC_RETURN_RATE = 5096,
        IDC_HIT_RATE = 5097,
        IDC_GRAPH = 5098,
        IDC_PREV = 1200,
        IDC_NEXT = 1201,
        IDC_LABEL_FIRST = 5102,  // 5102-5109 the labels
        IDC_LABEL_LAST = 5109,
    };
    CSyuushiView();
    ~CSyuushiView() override;

    void on_initial_update() override;
    // After tickets were entered: the year again, the totals, the graph and
    // the grids; the combos keep their choices.
    void reload();

    const GraphState& graph_state() const { return graph_state_; }
    CSyuushiGraph& graph() { return graph_; }
    // The form's size as its template gives it.
    ui::Size form_size() const { return form_size_; }
    int year() const { return year_; }

protected:
    bool on_command(int id, int code, ui::Handle control) override;
    void on_size(int type, int cx, int cy) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CSyuushiFrame* frame() const;
    void show_totals();
    void compute_scale(bool keep_first = false);
    void redraw_graph();
    void layout();
    void enable_scroll();
    void year_changed();
    void filter_changed();

    GraphState graph_state_;
    CSyuushiGraph graph_;
    ui::Size form_size_{};
    int year_ = 0;
    int unit_index_ = 0;
};

// The lower pane: the tabs and their nine grids.
class CSyuushiGrid : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_GRID_FIRST = 3357 };
    CSyuushiGrid();
    ~CSyuushiGrid() override;

    void on_initial_update() override;
    // The nine grids for the current filter.
    void fill();
    void set_filter(int filter) { filter_ = filter; }
    CTfmatrix* grid(int tab) const;
    int selected_tab() const;
    void select_tab(int tab);
    // A click as the grid reports it: a header sorts, a link cell opens.
    void clicked(int tab, int col, int row, const std::string& data);

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CSyuushiFrame* frame() const;
    void fill_tab(int tab);
    void rebuild_running(int tab);
    void show_selected();
    std::array<std::unique_ptr<CTfmatrix>, book_tab_count> grids_;
    int filter_ = 0;
};

// The router's open function of kind 9 (32790).
FramePtr open_syuushi(const OpenRequest& request);
// The window's icon (169): a ledger page with a bar up, a bar down and the
// running line.
inline constexpr int IDI_SYUUSHI = 169;
std::shared_ptr<ui::Bitmap> syuushi_icon();

}  // namespace tfdesk
