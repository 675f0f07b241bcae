// The income book's lower pane: nine grids on tabs, their sorting with the
// running total, the race links, and printing.
#include <cstdio>
#include <cstdlib>

#include "tfcore/KMoney.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/income/syuushi.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

// Shows the income records in one grid per tab and handles sorting, links and printing for them.
// on_initial_update makes the grids from book_tabs(), fill() loads them from the KMoney of the
// enclosing frame, and show_selected leaves one visible. A click in a grid arrives in window_proc,
// which finds the tab by its window handle and passes it to clicked(). Without a KMoney the grids
// keep just their heading row, so the frame has to set it up before this pane is filled.
constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), blue = rgb(0, 0, 255), red = rgb(255, 0, 0);

DialogTemplate grid_template() {
    DialogTemplate t;
    t.id = CSyuushiGrid::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {
        control(CSyuushiGrid::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate syuushi_grid_tpl = grid_template();
const TemplateRegistration syuushi_grid_reg(syuushi_grid_tpl);

}  // namespace

CSyuushiGrid::CSyuushiGrid() : PrintJobView(syuushi_grid_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CSyuushiGrid::~CSyuushiGrid() {
    // The grids are children: they go before the form.
    for (auto& g : grids_) g.reset();
    destroy();
}

// Walks up through the parents, since the pane may sit inside a splitter rather than directly in
// the frame. The result is null outside a CSyuushiFrame.
CSyuushiFrame* CSyuushiGrid::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CSyuushiFrame*>(w)) return f;
    return nullptr;
}

// Null for a tab out of range and for one whose grid is not made yet, so callers test the result.
CTfmatrix* CSyuushiGrid::grid(int tab) const {
    return tab >= 0 && tab < book_tab_count ? grids_[static_cast<std::size_t>(tab)].get() : nullptr;
}

void CSyuushiGrid::on_initial_update() {
    CSyuushiFrame* f = frame();
    filter_ = f ? f->m_filter : 0;
    TabControl* tc = tab(IDC_TAB);
    // Once the first grid exists the tabs are not built again; a further call just takes over the
    // frame's filter.
    if (!tc || grids_[0]) return;
    tc->place(client_rect());
    for (int i = 0; i < book_tab_count; ++i) tc->insert_item(i, book_tabs()[static_cast<std::size_t>(i)].caption);
    // Measured after the tabs are inserted, because the tab strip takes part of the control's
    // height.
    const Rect area = tc->display_rect();
    const Font& font = dialog_font();
    for (int i = 0; i < book_tab_count; ++i) {
        const BookTab& t = book_tabs()[static_cast<std::size_t>(i)];
        auto g = std::make_unique<CTfmatrix>();
        if (!g->create(this, ws::child | ws::vscroll | ws::hscroll | ws::tab_stop, area, "", IDC_GRID_FIRST + i,
                       ws::ex_client_edge))
            return;
        g->Init(this, 1, t.columns, t.fixed, 0, 1, 4);
        for (int c = 0; c < t.columns; ++c) {
            const BookColumn& col = t.column[c];
            // A column of width 0 gets no heading and no width of its own here.
            if (col.width == 0) continue;
            g->SetItem(0, c, col.caption, "", black, white, 0, col.bold ? 1 : 0, 1);
            g->SetColWidth(c, scale_width(col.width, font), 0);
        }
        grids_[static_cast<std::size_t>(i)] = std::move(g);
    }
    fill();
    tc->set_cur_sel(0);
    show_selected();
}

void CSyuushiGrid::fill() {
    for (int i = 0; i < book_tab_count; ++i) fill_tab(i);
}

// Replaces the rows of one tab. Row 0 is the heading, so n records need n + 1 rows, and a negative
// record count is taken as none. The old sort goes first, and a single running total is handed to
// book_row from the top row down.
void CSyuushiGrid::fill_tab(int tab) {
    CTfmatrix* g = grid(tab);
    CSyuushiFrame* f = frame();
    KMoney* money = f ? f->money() : nullptr;
    if (!g) return;
    const BookTab& t = book_tabs()[static_cast<std::size_t>(tab)];
    g->UnSort();
    int n = money ? std::max(money->getrecordcount(t.list, filter_), 0) : 0;
    g->SetRowCount(n + 1);
    long long running = 0;
    for (int row = 1; row <= n; ++row) {
        // With five records and newest first, row 1 takes index 4 and row 5 takes index 0;
        // otherwise row 1 takes index 0.
        int index = t.newest_first ? n - row : row - 1;
        const KMoneyRecord* r = money->getrecord(t.list, filter_, index);
        if (!r) continue;
        std::vector<BookCell> cells = book_row(tab, *r, running);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const BookCell& cell = cells[c];
            g->SetItem(row, static_cast<int>(c), cell.caption.c_str(), cell.data.c_str(), cell.text, white,
                       cell.link ? 1 : 0, 0, static_cast<std::uint16_t>(cell.align));
        }
    }
    g->Refresh();
}

// After a sort the totals no longer follow the rows, so they are summed again from the top in view
// order. Profits of 500, -300 and 100 give +500, +200 and +300. Tabs without a running column
// return at once.
void CSyuushiGrid::rebuild_running(int tab) {
    CTfmatrix* g = grid(tab);
    int profit = book_profit_column(tab), running = book_running_column(tab);
    if (!g || running < 0) return;
    // In the order shown; the 収支 captions are in yen already.
    double sum = 0;
    for (int row = 1; row < g->GetRowCount(); ++row) {
        // The profit caption has to stay a plain number: atof stops at the first character that
        // does not belong to one.
        sum += std::atof(g->GetViewCaption(row, profit).c_str());
        char text[48];
        std::snprintf(text, sizeof text, "%+.f", sum);
        // A total of exactly 0 is drawn in red, since blue needs a sum above 0.
        g->SetItemViewPos(row, running, text, "", sum > 0 ? blue : red, white, 0, 0, 2);
    }
    g->Refresh();
}

// Row 0 sorts by the column, if its sort code is not 0, and the totals are then rebuilt. On other
// rows a link code from 1 to 6 becomes the message msg::user + code to the main window, with the
// cell's data as its text. The call waits for the answer, so the pointer into data stays valid
// throughout.
void CSyuushiGrid::clicked(int tab, int col, int row, const std::string& data) {
    CTfmatrix* g = grid(tab);
    if (!g || row < 0 || col < 0 || col >= book_tabs()[static_cast<std::size_t>(tab)].columns) return;
    const BookColumn& c = book_tabs()[static_cast<std::size_t>(tab)].column[col];
    if (row == 0) {
        if (c.sort == 0) return;
        g->Sort(col, c.sort - 1);
        rebuild_running(tab);
        return;
    }
    if (c.link >= 1 && c.link <= 6) {
        WaitCursor wait;
        Application* app = Application::instance();
        if (app && app->main_window())
            send_message(app->main_window()->handle(), static_cast<Message>(msg::user + c.link),
                         reinterpret_cast<WParam>(data.c_str()), 0);
    }
}

int CSyuushiGrid::selected_tab() const {
    auto* tc = const_cast<CSyuushiGrid*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

// Switches the page itself, just as on_notify does when the user changes the tab.
void CSyuushiGrid::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= book_tab_count) return;
    tc->set_cur_sel(index);
    show_selected();
}

void CSyuushiGrid::show_selected() {
    int sel = selected_tab();
    for (int i = 0; i < book_tab_count; ++i)
        if (CTfmatrix* g = grid(i)) g->show(i == sel ? sw::show : sw::hide);
}

void CSyuushiGrid::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    // Hidden grids are moved too, so each has the right size when its tab is chosen.
    for (auto& g : grids_)
        if (g) g->move(*r);
}

LResult CSyuushiGrid::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

LResult CSyuushiGrid::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        const auto* info = reinterpret_cast<const GridClickInfo*>(l);
        for (int i = 0; i < book_tab_count; ++i) {
            CTfmatrix* g = grid(i);
            // The message carries the grid's handle, not its tab, so the grids are searched for
            // it. A handle that matches none is answered with 0 and ignored.
            if (!g || g->handle() != static_cast<Handle>(w)) continue;
            if (info && info->row >= 0) clicked(i, info->col, info->row, info->data ? info->data : "");
            return 0;
        }
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

bool CSyuushiGrid::on_prepare_printing(PrintInfo& info) {
    CSyuushiFrame* f = frame();
    // Without a selected tab the first one is printed. The heading lines stay empty when there is
    // no KMoney.
    int sel = std::max(selected_tab(), 0);
    job_.lines = f && f->money() ? book_print_header(f->m_year, *f->money(), sel) : std::vector<std::string>{};
    job_.grid = grid(sel);
    return prepare_printing(info, this);
}

}  // namespace tfdesk
