// The race totals window (kind 11, レース集計): the payouts of the races a
// race search found, the races themselves, and the finishes by bracket,
// horse number and popularity.
#include <cstdio>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbets/kinds.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KRaceTotalEx.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/shell/grid_cells.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/race.h"
#include "tflogic/CBusyWnd.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

// Totals the races found by a race search and shows them as a payout table, a race list and
// finishes by bracket, horse number and popularity. run_race_total makes a frame, has it compute
// its totals from the search window, and only then creates the window, whose view borrows those
// totals. The race list is copied into its grid once, after which the race records are released.
// The three statistics grids instead ask for each cell through a message, answered from the
// totals, so these must live as long as the view uses them.
const char* const too_many_races_text = "レース数が多すぎます。\n検索条件を変更してレース数を減らしてください。";

namespace {

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), dark_blue = rgb(20, 47, 126);
// Cell formats for left, centre and right, passed as the last argument of set_celldata and
// SetItem.
constexpr std::uint16_t L = 0, C = 1, R = 2;

const char* const payout_labels[3] = {"最低配当", "最高配当", "平均配当"};

// Row 0 is the lowest and row 1 the highest payout. Any other row gives sum as it stands, shown
// under 平均配当: nothing here divides by the count.
int payout_value(const KRaceTotalExPayout& p, int row) {
    switch (row) {
        case 0: return p.low;
        case 1: return p.high;
        default: return static_cast<int>(p.sum);
    }
}

std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The race list's cells; the race's own cells carry its code.
void date_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, date_text(r.race->getdate()), r.race->getcode(), black, white, 0, 0, C);
}
void meeting_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, r.race->getskaisai(), r.race->getcode(), black, white, 0, 0, C);
}
void race_no_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, fmt("%d", r.race->getno()), r.race->getcode(), black, white, 0, 0, R);
}
void race_name_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, r.race->getlongracename(), r.race->getcode(), black, white, 0, 0, L);
}
void class_cell(const TotalsRow& r, GridCellRequest& rq) {
    std::string cls = r.race->getlongraceclass();
    // The class number is the cell's data, padded to five digits so that comparing it as text
    // gives the order of the numbers: 16 becomes 00016 and comes before 00701.
    set_celldata(rq, cls, fmt("%05d", r.race->getclassnum()), class_color(cls), white, 0, 0, C);
}
void distance_cell(const TotalsRow& r, GridCellRequest& rq) {
    std::string d = r.race->getdistance();
    set_celldata(rq, d, d, black, white, 0, 0, C);
}

// The sort values are one higher than the grid's own sort kinds, because 0 means that a column
// cannot be sorted; clicked() takes the one off again. The first four columns carry the link that
// opens a race's result.
constexpr TotalsColumn race_cols[] = {
    {"日付", 70, true, 1, true, date_cell},       {"開催", 52, true, 1, true, meeting_cell},
    {"Ｒ", 20, true, 2, true, race_no_cell},      {"レース名", 180, true, 1, true, race_name_cell},
    {"条件", 40, false, 1, false, class_cell},    {"距離", 48, false, 1, false, distance_cell},
};

// The statistics grids' cells: the row's number, a count, or a rate in
// tenths of a percent, each at its place in the tally row (counts, then
// 勝率, 連対率, 複勝率, ２着率, ３着率, as the race totals fill their rows).
void number_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, fmt("%2d", r.number), "", black, white, 0, 0, C);
}
template <int I>
void count_cell(const TotalsRow& r, GridCellRequest& rq) {
    set_celldata(rq, fmt("%d", (*r.tally)[I]), "", black, white, 0, 0, R);
}
template <int I>
void rate_cell(const TotalsRow& r, GridCellRequest& rq) {
    // Rates are whole tenths of a percent: 333 is shown as 33.3%. The data is the same number
    // padded to ten digits, 0000000333, so text order and numeric order agree.
    const int v = (*r.tally)[I];
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d%%", v / 10, v % 10);
    set_celldata(rq, text, fmt("%010d", v), black, white, 0, 0, R);
}

// One table serves all three statistics grids. Its first caption is never shown as a header by
// race_stats_cell, which takes that one from stats_first. The rates are picked by KTotalRow index,
// so their order here is free.
constexpr TotalsColumn stats_cols[] = {
    {"人気", 44, false, 1, false, number_cell},
    {"１着", 44, false, 2, false, count_cell<0>},
    {"２着", 44, false, 2, false, count_cell<1>},
    {"３着", 44, false, 2, false, count_cell<2>},
    {"着外", 44, false, 2, false, count_cell<3>},
    {"勝率", 44, false, 3, false, rate_cell<KTotalRow::ex_win>},
    {"連対率", 44, false, 3, false, rate_cell<KTotalRow::ex_ren>},
    {"複勝率", 44, false, 3, false, rate_cell<KTotalRow::ex_sanchak>},
    {"２着率", 44, false, 3, false, rate_cell<KTotalRow::ex_nichakt>},
    {"３着率", 44, false, 3, false, rate_cell<KTotalRow::ex_sanchakt>},
};
// Indexed by statistics grid, which is the tab number less one, as is stats_rows; tab_captions
// goes by the tab itself.
const char* const stats_first[3] = {"枠", "馬", "人気"};
const char* const tab_captions[4] = {"対象レース一覧", "枠番別成績", "馬番別成績", "人気別成績"};
// Rows without the header. They also limit the index into the tallies in race_stats_cell, so they
// must not exceed the sizes of wakuban, umaban and ninki.
const int stats_rows[3] = {8, 18, 18};

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CRaceTotalView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CRaceTotalView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300,
                          200)};
    return t;
}
const DialogTemplate race_total_view_tpl = view_template();

int scaled(int px, const Font& font) { return scale_width(px, font); }

}  // namespace

// A kind with no payouts counted gives a single space, so that no amount is shown for it.
std::string payout_cell(const KRaceTotalExPayout& p, int row) {
    if (p.count == 0) return " ";
    return fmt("%d円", payout_value(p, row));
}

// Appends five lines for printing: a heading, the lowest, highest and average payouts, and a line
// holding one space. The columns line up only in a font where a full-width character takes two
// places.
void race_total_payout_lines(const KRaceTotalEx& t, std::vector<std::string>& lines) {
    lines.push_back("              単勝      複勝      枠連      馬連     ワイド    馬単      ３連複      ３連単  ");
    static const char* const heads[3] = {"  最低配当:%8d円%8d円%8d円", "  最高配当:%8d円%8d円%8d円",
                                         "  平均配当:%8d円%8d円%8d円"};
    for (int row = 0; row < 3; ++row) {
        char b[256];
        std::snprintf(b, sizeof b, heads[row], payout_value(t.payout[0], row), payout_value(t.payout[1], row),
                      payout_value(t.payout[2], row));
        std::string line = b;
        // An amount takes eight places and 円 two more, so a kind without payouts gets ten spaces
        // to keep the later columns in line. The first three kinds are printed whatever their
        // count.
        for (int k = 3; k < KRaceTotalEx::kinds; ++k) {
            if (t.payout[k].count != 0) line += fmt("%8d円", payout_value(t.payout[k], row));
            else line += "          ";
        }
        lines.push_back(line);
    }
    lines.push_back(" ");
}

// Both spans point to constant tables that last as long as the program, so callers may keep them.
std::span<const TotalsColumn> race_list_columns() { return race_cols; }
std::span<const TotalsColumn> race_stats_columns() { return stats_cols; }

// Fills the request for one column of one race. A column out of range, or one without a cell
// function, leaves the request untouched.
void race_list_cell(std::span<const TotalsColumn> cols, int col, KRaceList& race, GridCellRequest& rq) {
    if (col < 0 || col >= static_cast<int>(cols.size())) return;
    const TotalsColumn& c = cols[static_cast<std::size_t>(col)];
    if (!c.cell) return;
    TotalsRow row;
    row.race = &race;
    c.cell(row, rq);
    // Set after the cell function, which passes 0 for the link and would otherwise undo it.
    if (c.link) rq.link = 1;
}

void race_list_cell(int col, KRaceList& race, GridCellRequest& rq) { race_list_cell(race_cols, col, race, rq); }

// Answers one cell of a statistics grid, where grid 0 is brackets, 1 horse numbers and 2
// popularity. A position outside the table leaves the request as it came.
void race_stats_cell(std::span<const TotalsColumn> cols, int grid, const KRaceTotalEx* totals, GridCellRequest& rq) {
    if (grid < 0 || grid > 2 || rq.col < 0 || rq.col >= static_cast<int>(cols.size()) || rq.row < 0) return;
    const TotalsColumn& c = cols[static_cast<std::size_t>(rq.col)];
    if (rq.row == 0) {
        set_celldata(rq, rq.col == 0 ? stats_first[grid] : c.caption, "", black, white, 0, c.bold, C);
        return;
    }
    // Checked after the header row, so the headers appear even without totals.
    if (!totals || rq.row > stats_rows[grid] || !c.cell) return;
    TotalsRow row;
    // Row 0 is the header and the tallies count from 0, so row 1 reads entry 0 and row 18 entry
    // 17.
    row.tally = grid == 0   ? &totals->wakuban[rq.row - 1]
                : grid == 1 ? &totals->umaban[rq.row - 1]
                            : &totals->ninki[rq.row - 1];
    row.number = rq.row;
    c.cell(row, rq);
}

void race_stats_cell(int grid, const KRaceTotalEx* totals, GridCellRequest& rq) {
    race_stats_cell(stats_cols, grid, totals, rq);
}

// --- the count of running totals -------------------------------------------------------

void ResultTotalHold::take(ZOrivuDI* db) {
    // Does nothing when a database is already held or none is given. Each begin_resulttotal made
    // here is thus matched by a single end_resulttotal in release().
    if (db_ || !db) return;
    db_ = db;
    db_->begin_resulttotal();
}

// Clearing db_ makes a second call harmless and lets the object take a database again.
void ResultTotalHold::release() {
    if (!db_) return;
    db_->end_resulttotal();
    db_ = nullptr;
}

// --- the frame -----------------------------------------------------------------------

CRaceTotalFrame::CRaceTotalFrame() {
    // The view is looked up when the command runs; the handler does nothing until its window
    // exists.
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "レース集計");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
}

CRaceTotalFrame::~CRaceTotalFrame() { destroy(); }

// Gathers the totals from the search window's result and copies its conditions. Returns 1 on
// success and 0 when there is no search, no program, too many races or a failed count. It has to
// succeed before the window is created, as the view reads the totals while setting itself up.
int CRaceTotalFrame::init_from(CFindFrame& from) {
    KSearchDetailRace* search = from.race_result.get();
    // Without a search the count is 0, which passes the limit check; the missing search is then
    // caught further down.
    int races = search ? search->getracecount() : 0;
    // The count first: a list over the limit is refused before anything is read.
    if (races > race_total_limit) {
        desk_message(&from, too_many_races_text, "レース集計", win::mb_ok | win::mb_iconwarning);
        return 0;
    }
    m_kind = 11;
    m_key.clear();
    m_title = "レース集計";
    // Copied, so that the summary does not depend on the search window staying open or keeping the
    // same conditions.
    hit_count = from.hit_count;
    condition_kind = from.condition_kind;
    conditions = from.conditions;
    DeskProgram* program = desk();
    if (!search || !program) return 0;
    if (!totals_) {
        // The nothrow form gives null when memory runs out, which is why the pointer is tested and
        // no exception is caught.
        totals_.reset(new (std::nothrow) KRaceTotalEx(&program->m_db));
        if (!totals_) return 0;
    }
    _tagRACERMREC* races_data = search->getorgdata(1);
    _tagSCMD* cond = search->getparam();
    // A negative result from exec is a failure. The totals are then dropped, so a frame never
    // keeps half-counted ones.
    if (!races_data || !cond || totals_->exec(races_data, cond) < 0) {
        totals_.reset();
        return 0;
    }
    return 1;
}

// Ownership passes to the caller; view_ is kept only to reach the view for printing.
std::unique_ptr<ViewBase> CRaceTotalFrame::make_form_view() {
    auto v = std::make_unique<CRaceTotalView>();
    view_ = v.get();
    return v;
}

void CRaceTotalFrame::fill_summary(CPageView& view) {
    make_summary_page(view, 1);
    build_payout_table(view);
}

// Four rows by nine columns: a header row with eight bet kinds and a label column with three
// payout rows. Payout k in row r therefore goes to column k + 1, row r + 1. If the table cannot be
// made, nothing is written.
void CRaceTotalFrame::build_payout_table(CPageView& view) {
    DeskProgram* p = desk();
    const Font* f = p ? p->m_fontPGothic9.get() : nullptr;
    static const int widths[9] = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    if (!view.make_table(f, 4, 9, widths)) return;
    for (int k = 0; k < 8; ++k) view.set_table_item(f, white, dark_blue, k + 1, 0, 1, 2, tfbets::bet_kind_name(k));
    for (int r = 0; r < 3; ++r) view.set_table_item(f, white, dark_blue, 0, r + 1, 0, 2, payout_labels[r]);
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < 3; ++r) {
            // Without totals the cells are still written, as blanks, so the table keeps its form.
            std::string t = totals_ ? payout_cell(totals_->payout[k], r) : " ";
            view.set_table_item(f, black, white, k + 1, r + 1, 2, 2, t.c_str());
        }
    view.new_line();
}

int CRaceTotalFrame::get_print_lines(std::vector<std::string>& lines) {
    // The summary is gathered in a vector of its own and then appended, so lines the caller
    // already has are kept whatever get_summary_lines does with its argument.
    std::vector<std::string> summary;
    get_summary_lines(summary, 1);
    lines.insert(lines.end(), summary.begin(), summary.end());
    if (totals_) race_total_payout_lines(*totals_, lines);
    return static_cast<int>(lines.size());
}

// The view's totals_ is the same pointer and is not cleared here, so the view must not use it
// afterwards.
void CRaceTotalFrame::release_object() { totals_.reset(); }

void run_race_total(CFindFrame& from) {
    auto* main = dynamic_cast<CMainFrame*>(from.mdi_frame());
    // Without a main window there is no place for the child window, so nothing is counted.
    if (!main) return;
    CBusyWnd busy(&from);
    // Counted while the totals are gathered and the window fills its lists
    // from them; afterwards it reads only what it holds.
    DeskProgram* program = desk();
    // Declared before the frame, so it lasts through both the count and the creation of the
    // window, and ends only after a frame that failed has been destroyed.
    ResultTotalHold hold(program ? &program->m_db : nullptr);
    auto frame = std::make_unique<CRaceTotalFrame>();
    if (!frame->init_from(from)) return;
    const std::uint32_t style = main->child_style();
    // If the window cannot be created, the unique_ptr still owns the frame and deletes it together
    // with its totals.
    if (!frame->create_child(*main, style, main->default_child_rect())) return;
    // The window owns the frame from here.
    frame.release();
}

// --- the view ------------------------------------------------------------------------

CRaceTotalView::CRaceTotalView() : PrintJobView(race_total_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

// The grids are child windows, so they are released while their parent still exists.
CRaceTotalView::~CRaceTotalView() {
    for (auto& g : grids_) g.reset();
    destroy();
}

CRaceTotalFrame* CRaceTotalView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CRaceTotalFrame*>(w)) return f;
    return nullptr;
}

// Null for a tab outside 0 to 3 and for a grid not created yet.
CTfmatrix* CRaceTotalView::grid(int tab) const {
    return tab >= 0 && tab < 4 ? grids_[static_cast<std::size_t>(tab)].get() : nullptr;
}

void CRaceTotalView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // The first grid marks a finished setup, so a second call does not insert the tabs twice.
    if (!tc || grids_[0]) return;
    // Borrowed from the frame. It stays null if the frame has no totals; the race list is then
    // empty and the statistics show only their headers.
    if (CRaceTotalFrame* f = frame()) totals_ = f->totals();
    for (int i = 0; i < 4; ++i) tc->insert_item(i, tab_captions[i]);
    tc->place(client_rect());
    // Read after the captions are in and the control has its size, since both decide the area left
    // for the grids.
    const Rect area = tc->display_rect();
    for (int i = 0; i < 4; ++i) {
        auto g = std::make_unique<CTfmatrix>();
        std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop | (i == 0 ? ws::visible : 0);
        // On failure the setup stops here. The code below may therefore use grids 1 to 3 without
        // testing them for null.
        if (!g->create(this, style, area, "", IDC_GRID_FIRST + i, ws::ex_client_edge)) return;
        grids_[static_cast<std::size_t>(i)] = std::move(g);
    }
    fill_race_grid();
    const Font& font = dialog_font();
    for (int i = 1; i < 4; ++i) {
        CTfmatrix* g = grid(i);
        const int cols = static_cast<int>(std::size(stats_cols));
        // Only the size is set, for example 9 rows for the 8 brackets and their header. The
        // contents are fetched cell by cell through WM_GETCELLDATA in window_proc.
        g->Init(this, stats_rows[i - 1] + 1, cols, 1, 1, 1, 4);
        for (int c = 0; c < cols; ++c) g->SetColWidth(c, scaled(stats_cols[c].width, font), 0);
    }
    tc->set_cur_sel(0);
    show_selected();
}

// Copies the race list into the grid as finished text, unlike the statistics grids. This lets the
// race records go at the end, while the tallies stay in use.
void CRaceTotalView::fill_race_grid() {
    CTfmatrix* g = grid(0);
    if (!g) return;
    _tagRACERMREC* data = totals_ ? totals_->getdata() : nullptr;
    // Without records n is 0 and the grid gets its header row alone.
    int n = data ? get_rec_size(data) : 0;
    const int cols = static_cast<int>(std::size(race_cols));
    g->Init(this, n + 1, cols, 4, 0, 1, 4);
    const Font& font = dialog_font();
    for (int c = 0; c < cols; ++c) {
        g->SetItem(0, c, race_cols[c].caption, "", black, white, 0, race_cols[c].bold ? 1 : 0, C);
        g->SetColWidth(c, scaled(race_cols[c].width, font), 0);
    }
    DeskProgram* program = desk();
    for (int i = 0; i < n && program; ++i) {
        // Built for one record at a time and gone at the end of the pass; what the grid needs is
        // handed over as text, so no cell refers to the record later.
        KRaceList race(&program->m_db, data + i, true);
        for (int c = 0; c < cols; ++c) {
            // A fresh request for every cell, so that link, bold or colours of the previous column
            // cannot carry over.
            GridCellRequest rq;
            rq.col = c;
            rq.row = i + 1;
            race_list_cell(c, race, rq);
            g->SetItem(i + 1, c, rq.caption.c_str(), rq.data.c_str(), rq.text_color, rq.back_color, rq.link, rq.bold,
                       rq.format);
        }
    }
    // The races are listed; the copy is not needed again.
    if (totals_) totals_->release();
    g->Refresh();
}

// The cast is needed because tab() is not const. The control is the only place the current tab is
// kept; without it the result is -1.
int CRaceTotalView::selected_tab() const {
    auto* tc = const_cast<CRaceTotalView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

// Switches the grids itself and does not wait for the notification that on_notify handles.
void CRaceTotalView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index > 3) return;
    tc->set_cur_sel(index);
    show_selected();
}

void CRaceTotalView::show_selected() {
    int sel = selected_tab();
    for (int i = 0; i < 4; ++i)
        if (CTfmatrix* g = grid(i)) g->show(i == sel ? sw::show : sw::hide);
}

void CRaceTotalView::clicked(int tab, const GridClickInfo& info) {
    CTfmatrix* g = grid(tab);
    if (!g || info.row < 0 || info.col < 0) return;
    // The race list and the statistics have different tables, so the table must be chosen before
    // the column is checked against its size.
    std::span<const TotalsColumn> cols = tab == 0 ? race_list_columns() : race_stats_columns();
    if (info.col >= static_cast<int>(cols.size())) return;
    if (info.row == 0) {
        // A sort of 0 means the column is not sortable. Otherwise one is taken off: 1 asks the
        // grid for sort kind 0 and 3 for kind 2.
        if (cols[static_cast<std::size_t>(info.col)].sort > 0)
            g->Sort(info.col, cols[static_cast<std::size_t>(info.col)].sort - 1);
        return;
    }
    // Only the race's own cells open something: its result.
    if (tab != 0 || !cols[static_cast<std::size_t>(info.col)].link) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // The race code is copied, so it stays valid while the message is handled even if the grid
    // changes. The message is sent synchronously, so the receiver may use the pointer only until
    // it returns.
    std::string code = info.data ? info.data : "";
    CBusyWnd busy(this);
    send_message(main->handle(), WM_OPEN_RESULT, reinterpret_cast<WParam>(code.c_str()), 0);
}

// All four grids get the new area, the hidden ones too, so switching tabs needs no new layout.
void CRaceTotalView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    for (auto& g : grids_)
        if (g) g->move(*r);
}

LResult CRaceTotalView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

LResult CRaceTotalView::window_proc(Message m, WParam w, LParam l) {
    // Both messages carry the grid's handle in w and a pointer in l. For WM_GETCELLDATA the answer
    // is written into the request that l points to. Tab i is statistics grid i - 1; tab 0 gets no
    // answer, since its cells are stored in the grid.
    if (m == CTfmatrix::WM_GRIDCLICKED || m == CTfmatrix::WM_GETCELLDATA) {
        for (int i = 0; i < 4; ++i) {
            CTfmatrix* g = grid(i);
            // Passes over grids that do not match; with a null l none does, and the message ends
            // as handled without being read.
            if (!g || g->handle() != static_cast<Handle>(w) || !l) continue;
            if (m == CTfmatrix::WM_GRIDCLICKED) clicked(i, *reinterpret_cast<const GridClickInfo*>(l));
            else if (i > 0) race_stats_cell(i - 1, totals_, *reinterpret_cast<GridCellRequest*>(l));
            return 0;
        }
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

bool CRaceTotalView::on_prepare_printing(PrintInfo& info) {
    // Emptied first, so that printing again does not repeat the lines of the last job.
    job_.lines.clear();
    if (CRaceTotalFrame* f = frame()) f->get_print_lines(job_.lines);
    // With no tab control the selection is -1; raising it to 0 keeps the index into tab_captions
    // valid and prints the race list.
    int sel = std::max(selected_tab(), 0);
    job_.lines.push_back(std::string("  [") + tab_captions[sel] + "]");
    job_.grid = grid(sel);
    return prepare_printing(info, this);
}

}  // namespace tfdesk
