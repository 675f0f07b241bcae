#pragma once
// The back-test result window (kind 8, 回収率集計): the run's summary above
// a tabbed view of three breakdown pages, the hit races, the daily and
// monthly recovery rates as lists and as graphs. See docs/desk.md.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/card/denma_grid.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/print_job.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "ui/frame.h"

class KKaishu;
class KRaceList;

namespace tfdesk {

// --- the pure parts -------------------------------------------------------------------

// The rank text of a hit: above 1000000 one horse "%2d", from 10000 three
// "%2d-%2d-%2d", else two "%2d-%2d" (decoded by value, as the bets are).
std::string kaishu_rank_text(int code);
// The hit grid's header of column c (2 × payouts + 6 columns).
std::string kaishu_hit_header(int col);

// What a cell of the hit grid is made from: the run, the hit's place in it,
// its RaceCode and the race.
struct KaishuHitRow {
    KKaishu* kaishu = nullptr;
    int index = 0;
    std::string code;
    KRaceList* race = nullptr;
};
// A column of the hit grid, or a band of columns, one per payout of the
// hit (band rows in a row repeat together, payout by payout): the header
// (a band's gets the payout's number), bold, width in pixels at 96 dpi,
// the CTfmatrix::Sort kind of a header click, whether it stays in place
// when the grid scrolls, whether a data click opens the race's result, and
// the function that makes its cell (of payout `index` in a band; none: the
// cell stays empty). A new column is one row of the table.
struct KaishuHitColumn {
    const char* caption;
    bool bold;
    int width;
    int sort;
    bool fixed;
    bool opens;
    bool band;
    std::optional<GridCell> (*cell)(const KaishuHitRow& row, int index);
};
std::span<const KaishuHitColumn> kaishu_hit_columns();
// The grid's columns for hits of at most `payouts` payouts: each one's row
// of the table and its payout in a band.
struct KaishuHitPlace {
    const KaishuHitColumn* column = nullptr;
    int index = 0;
};
std::vector<KaishuHitPlace> kaishu_hit_layout(std::span<const KaishuHitColumn> columns, int payouts);
// The breakdown print lines of tab 0, 1 or 2 (12, 7 and 13 lines).
void kaishu_breakdown_lines(const KKaishu& k, int tab, std::vector<std::string>& lines);

// The graph's layout for a client of cx × cy with the text height th.
struct KaishuGraphLayout {
    bool drawable = false;
    int axis_max = 0;  // percent
    std::uint32_t color = 0;
    int step = 0, left_margin = 0, label_width = 0, vmargin = 0;
    int plot_left = 0, plot_top = 0, plot_right = 0, plot_bottom = 0;
};
// The axis maximum and line colour of a series' largest value.
void kaishu_graph_scale(int maximum, int& axis_max, std::uint32_t& color);
// Lays out count points (largest value maximum) in the client; hscroll is the
// height of a horizontal scroll bar.
KaishuGraphLayout kaishu_graph_layout(int count, int maximum, int text_height, int client_cx, int client_cy,
                                      int hscroll);
// An x label: "%d/%2d" below 1000001, else "%d/%2d/%2d".
std::string kaishu_graph_label(int date);

// --- the windows --------------------------------------------------------------------

class CKaishuView;

class CKaishuFrame : public CFindPageFrame {
public:
    CKaishuFrame();
    ~CKaishuFrame() override;

    std::unique_ptr<KKaishu> m_pKaishu;

    // Kind 8, "回収率集計", the search window's result type, count and
    // summary lines; always 1.
    int init_from(CFindFrame& from);
    int build_summary_page(CPageView& view);
    int get_print_lines(std::vector<std::string>& lines);
    CKaishuView* view() const { return view_; }

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;

private:
    CKaishuView* view_ = nullptr;
};

// A rate list: the daily (monthly 0) or monthly series, sorted by rate from
// any header.
class CKaishuRateGrid : public CTfmatrix {
public:
    void fill(KKaishu* k, int monthly);
    void on_clicked(const GridClickInfo& info);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

// The graph of a rate series.
class CKaishuGraphWnd : public CPageWnd {
public:
    CKaishuGraphWnd();
    ~CKaishuGraphWnd() override;
    int set_series(void* series);
    void layout();
    const KaishuGraphLayout& graph_layout() const { return layout_; }
    int text_height() const { return text_height_; }
    // The points of the last paint (window coordinates).
    const std::vector<ui::Point>& painted_points() const { return painted_; }

protected:
    void on_size(int type, int cx, int cy) override;
    void on_paint() override;

private:
    void update_graph_scroll_bars();
    const ui::Font* font_ = nullptr;
    void* series_ = nullptr;
    int count_ = 0, maximum_ = 0;
    int text_height_ = 12;
    bool in_layout_ = false;
    KaishuGraphLayout layout_;
    std::vector<ui::Point> painted_;
};

class CKaishuView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_PANE_FIRST = 3357 };
    static constexpr int panes = 8;
    CKaishuView();
    ~CKaishuView() override;

    void on_initial_update() override;
    ui::Window* pane(int tab) const;
    CPageWnd* page_pane(int tab) const;
    CTfmatrix* hit_grid() const { return hits_.get(); }
    CKaishuRateGrid* rate_grid(int monthly) const { return (monthly ? months_ : days_).get(); }
    CKaishuGraphWnd* graph(int monthly) const { return (monthly ? month_graph_ : day_graph_).get(); }
    int selected_tab() const;
    void select_tab(int tab);
    void hit_clicked(const GridClickInfo& info);
    // The hit grid laid out again by the table given (for the tests).
    void fill_hits(std::span<const KaishuHitColumn> columns);

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CKaishuFrame* frame() const;
    void build_breakdown(CPageWnd& page, int tab);
    void fill_hits();
    void show_selected();
    KKaishu* kaishu_ = nullptr;
    std::array<std::unique_ptr<CPageWnd>, 3> pages_;
    std::unique_ptr<CTfmatrix> hits_;
    std::vector<KaishuHitPlace> hit_places_;
    std::unique_ptr<CKaishuRateGrid> days_, months_;
    std::unique_ptr<CKaishuGraphWnd> day_graph_, month_graph_;
};

}  // namespace tfdesk
