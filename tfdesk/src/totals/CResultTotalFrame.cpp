// The result totals window (kind 12, 戦歴集計): the runs of a career search
// and their finishes grouped by category, each category tab keeping the
// order it showed.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "shell/options.h"
#include "tfbase/frame_messages.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KResultTotal.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/shell/grid_cells.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/CBusyWnd.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255);
constexpr std::uint16_t L = 0, C = 1, R = 2;

// The format must hold exactly one int conversion. Text past 47 characters would be cut off, which
// short numbers do not reach.
std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The category grid's cells. The first names the row (a link to what it
// names, when it names something); 1着's data orders by all five counts.
void label_cell(const TotalsRow& r, GridCellRequest& rq) {
    // A row with kind 0 names nothing that can be opened, so its link flag is 0. The code travels
    // as the cell's data, and clicked() forwards the data reported with a click to the window that
    // opens the item.
    set_celldata(rq, r.record->label, r.record->code, black, white, r.record->kind != 0 ? 1 : 0, 0, L);
}
void first_cell(const TotalsRow& r, GridCellRequest& rq) {
    const KResultTotalRec& x = *r.record;
    char key[64];
    // Padding each count to ten digits makes a character comparison agree with numeric order. Rows
    // with 3 wins are then split by their seconds, then thirds and so on. Five counts take 50
    // characters, which fits in key.
    std::snprintf(key, sizeof key, "%010d%010d%010d%010d%010d", x.first, x.second, x.third, x.other, x.total);
    set_celldata(rq, fmt("%d", x.first), key, black, white, 0, 0, R);
}
template <std::int32_t KResultTotalRec::*Field>
void count_cell(const TotalsRow& r, GridCellRequest& rq) {
    // The data is the plain number, without padding. These columns carry sort 2 in the table where
    // the padded ones carry 3, so a change of the data's form has to go together with the sort
    // value.
    std::string text = fmt("%d", r.record->*Field);
    set_celldata(rq, text, text, black, white, 0, 0, R);
}
template <std::int32_t KResultTotalRec::*Field>
void rate_cell(const TotalsRow& r, GridCellRequest& rq) {
    // Rates are whole tenths of a percent: 333 shows as "33.3%" and 50 as "5.0%". The padded
    // number is the sort data, because as text "5.0%" would come after "33.3%".
    const int x = r.record->*Field;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d%%", x / 10, x % 10);
    set_celldata(rq, text, fmt("%010d", x), black, white, 0, 0, R);
}

using Rec = KResultTotalRec;

// Column 0's header is the category's own name; a linking column 0 sorts
// as text (category_sort_kind).
constexpr TotalsColumn category_cols[] = {
    {"", 180, false, 3, false, label_cell},
    {"１着", 40, false, 3, false, first_cell},
    {"２着", 40, false, 2, false, count_cell<&Rec::second>},
    {"３着", 40, false, 2, false, count_cell<&Rec::third>},
    {"着外", 40, false, 2, false, count_cell<&Rec::other>},
    {"総数", 40, false, 2, false, count_cell<&Rec::total>},
    {"勝率", 54, false, 3, false, rate_cell<&Rec::winrate>},
    {"連対率", 54, false, 3, false, rate_cell<&Rec::renrate>},
    {"複勝率", 54, false, 3, false, rate_cell<&Rec::fukurate>},
    {"２着率", 54, false, 3, false, rate_cell<&Rec::secondrate>},
    {"３着率", 54, false, 3, false, rate_cell<&Rec::thirdrate>},
};

// Every run counts: no popularity, age, odds, class or surface limit.
void clear_filter(KResultTotal& t) { t.setfilter(0, 0, -1, 0, 0, 511, 7); }

// The template holds just the tab control. The two grids are created later, in on_initial_update,
// over the area the tab control leaves free.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CResultTotalView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CResultTotalView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0,
                          300, 200)};
    return t;
}
const DialogTemplate result_total_view_tpl = view_template();

// The receiver gets a pointer into the caller's string, guaranteed only for the length of this
// call, so it has to copy text it wants to keep. A message of 0, which category_link_message
// returns when nothing links, sends nothing.
void send_open(Window* from, unsigned message, const std::string& data) {
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main || !message) return;
    (void)from;
    WaitCursor wait;
    send_message(main->handle(), message, reinterpret_cast<WParam>(data.c_str()), 0);
}

}  // namespace

std::span<const TotalsColumn> category_columns() { return category_cols; }

// Fills one grid cell on request. Row 0 is the header, and row n shows result n - 1, the same
// numbering fill_grid hands to SetRowID.
void category_cell(std::span<const TotalsColumn> cols, KResultTotal& t, int category, bool linked,
                   GridCellRequest& rq) {
    // A request outside the columns or with a negative row leaves rq as it came.
    if (rq.col < 0 || rq.col >= static_cast<int>(cols.size()) || rq.row < 0) return;
    const TotalsColumn& c = cols[static_cast<std::size_t>(rq.col)];
    if (rq.row == 0) {
        if (rq.col == 0) {
            std::string tab, column;
            t.getcategoryname(category, tab, column);
            set_celldata(rq, column, "", black, white, 0, linked ? 1 : 0, C);
        } else {
            set_celldata(rq, c.caption, "", black, white, 0, 0, C);
        }
        return;
    }
    // A row without a result, or a column without a cell function, is answered with an empty cell.
    KResultTotalRec* r = t.getresult(rq.row - 1);
    if (!r || !c.cell) {
        set_celldata(rq, "", "", black, white, 0, 0, R);
        return;
    }
    TotalsRow row;
    row.record = r;
    row.number = rq.row;
    c.cell(row, rq);
}

void category_cell(KResultTotal& t, int category, bool linked, GridCellRequest& rq) {
    category_cell(category_cols, t, category, linked, rq);
}

// Picks one open message for the whole category: the first row with a linking kind decides. Rows
// of kinds 0, 0, 2 give WM_OPEN_JOCKEY. With no such row the result is 0, which also means "not
// linked" to the sort and click code. It reads the results of the last exec, so exec has to run
// first.
unsigned category_link_message(KResultTotal& t) {
    for (int i = 0; i < t.getresultcount(); ++i) {
        KResultTotalRec* r = t.getresult(i);
        if (!r) break;
        switch (r->kind) {
            case 1: return WM_OPEN_HORSE;
            case 2: return WM_OPEN_JOCKEY;
            case 3: return WM_OPEN_SIRE;
            case 10: return WM_OPEN_STABLE;
            default: break;
        }
    }
    return 0;
}

// Returns zero-based result positions in their original order, not the records. If the category
// takes the count filter, totals 5, 2, 3 with min_count 3 give {0, 2}; otherwise all three
// positions are kept.
std::vector<int> kept_category_rows(KResultTotal& t, int category, int min_count) {
    const bool filtered = t.iscountfilter(category);
    std::vector<int> kept;
    for (int i = 0; i < t.getresultcount(); ++i) {
        KResultTotalRec* r = t.getresult(i);
        if (!r) break;
        if (!filtered || r->total >= min_count) kept.push_back(i);
    }
    return kept;
}

// The table stores the grid's sort kind plus one, so 3 becomes kind 2. Column 0 is the exception:
// once the category links, it gets kind 0 whatever the table says.
int category_sort_kind(int col, bool linked) {
    if (col == 0 && linked) return 0;
    if (col < 0 || col >= static_cast<int>(std::size(category_cols))) return 2;
    return category_cols[static_cast<std::size_t>(col)].sort - 1;
}

// Replays the remembered sort as header clicks would have made it: one Sort for direction 1, and a
// second on the same column to turn it round for direction 2. This counts on the grid being
// unsorted at the start, which fill_grid ensures with UnSort. A direction of 0 or less means there
// was no sort to restore.
void restore_sort(CTfmatrix& g, const SortMemory& m, bool linked) {
    if (m.dir <= 0 || m.col < 0) return;
    int kind = category_sort_kind(m.col, linked);
    g.Sort(m.col, kind);
    if (m.dir == 2) g.Sort(m.col, kind);
}

// Accepts one whole decimal number from 1 to 1000000000 with spaces around it: " 12 " gives 12.
// For "", "12a" or "0" it returns false and leaves value untouched.
bool read_min_count(const std::string& text, int& value) {
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // No digits were consumed, so an empty or purely non-numeric text ends here.
    if (end == s) return false;
    while (*end == ' ') ++end;
    // Numbers too large for long are refused here too, since strtol then returns the largest long,
    // which is above the limit even where long has 32 bits.
    if (*end != '\0' || v < 1 || v > 1000000000L) return false;
    value = static_cast<int>(v);
    return true;
}

// --- the frame -----------------------------------------------------------------------

CResultTotalFrame::CResultTotalFrame() {
    // The command stays enabled at all times, so the handler itself checks that the view exists
    // and has its window.
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "戦歴集計");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
}

// Destroying the window here, while the object is still a complete CResultTotalFrame, keeps its
// members alive and its overrides reachable for whatever destroy() calls. In the base destructor
// neither would hold.
CResultTotalFrame::~CResultTotalFrame() { destroy(); }

// Prepares the frame from a finished search and returns 1, or 0 if it can't be opened. It has to
// succeed before create_child, because the view takes its totals and minimum count from the frame
// when it first updates.
int CResultTotalFrame::init_from(CFindFrame& from) {
    KSearchRaceHorse* search = from.career_result.get();
    int runs = search ? search->get_list_cnt() : 0;
    // Checked before any member changes. A search with no runs passes, and its career grid shows
    // just the header row.
    if (runs > result_total_limit) {
        desk_message(&from, too_many_races_text, "戦歴集計", win::mb_ok | win::mb_iconwarning);
        return 0;
    }
    m_kind = 12;
    m_key.clear();
    m_title = "戦歴集計";
    hit_count = from.hit_count;
    condition_kind = from.condition_kind;
    conditions = from.conditions;
    // With a minimum of 1, each category row that has at least one run is kept.
    m_minCount = 1;
    DeskProgram* program = desk();
    if (!search || !program) return 0;
    // Counted from here to the window's end: the categories are gathered
    // from the databases as their tabs are chosen.
    hold_.take(&program->m_db);
    if (!totals_) {
        // The nothrow form turns a failed allocation into a null pointer, so the window is refused
        // with 0 instead of an exception leaving this method.
        totals_.reset(new (std::nothrow) KResultTotal(&program->m_db));
        if (!totals_) return 0;
    }
    clear_filter(*totals_);
    totals_->setcondition(search);
    return 1;
}

// The caller receives ownership of the view; view_ is just a borrowed pointer for printing and
// column changes.
std::unique_ptr<ViewBase> CResultTotalFrame::make_form_view() {
    auto v = std::make_unique<CResultTotalView>();
    view_ = v.get();
    return v;
}

void CResultTotalFrame::fill_summary(CPageView& view) { make_summary_page(view, 1); }

// Appends to what the caller already has in lines and returns the new size of the whole list, not
// the number added.
int CResultTotalFrame::get_print_lines(std::vector<std::string>& lines) {
    std::vector<std::string> summary;
    get_summary_lines(summary, 1);
    lines.insert(lines.end(), summary.begin(), summary.end());
    return static_cast<int>(lines.size());
}

// Reacts to the career bit alone. The 0 asks the view to adjust the option columns and redraw,
// rather than to set every width afresh.
void CResultTotalFrame::apply_column_options(unsigned which) {
    if ((which & broadcast::career) && view_ && view_->is_created()) view_->apply_column_options(0);
}

// The totals go before the hold, since they were built on the database that the hold was taken
// for.
void CResultTotalFrame::release_object() {
    totals_.reset();
    hold_.release();
}

// Opens the totals window for a search window. On each early return the unique_ptr deletes the
// unfinished frame.
void run_result_total(CFindFrame& from) {
    auto* main = dynamic_cast<CMainFrame*>(from.mdi_frame());
    if (!main) return;
    CBusyWnd busy(&from);
    auto frame = std::make_unique<CResultTotalFrame>();
    if (!frame->init_from(from)) return;
    if (!frame->create_child(*main, main->child_style(), main->default_child_rect())) return;
    // The created window has to outlive this function, so the pointer gives up ownership only
    // after create_child succeeded.
    frame.release();
}

// --- the view ------------------------------------------------------------------------

CResultTotalView::CResultTotalView() : PrintJobView(result_total_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

// The grids were created as children of this view, so they are destroyed first, while their parent
// window still exists.
CResultTotalView::~CResultTotalView() {
    career_.reset();
    category_.reset();
    destroy();
}

// Walks up the parent chain because the view need not be a direct child of the frame. The result
// is null outside such a frame, and callers check for that.
CResultTotalFrame* CResultTotalView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CResultTotalFrame*>(w)) return f;
    return nullptr;
}

void CResultTotalView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // An existing career_ marks the view as set up, so a second call does nothing.
    if (!tc || career_) return;
    CResultTotalFrame* f = frame();
    totals_ = f ? f->totals() : nullptr;
    if (f) m_minCount = f->m_minCount;
    tc->insert_item(0, "戦歴");
    // Tab 0 is the career list and category k sits on tab k + 1, which leaves max_tabs - 1 places
    // for categories. Without totals, tab 0 is the only one.
    int categories = totals_ ? std::min(totals_->getcategorycount(), static_cast<int>(max_tabs) - 1) : 0;
    for (int k = 0; k < categories; ++k) {
        std::string name, column;
        totals_->getcategoryname(k, name, column);
        tc->insert_item(k + 1, name);
    }
    // The grids fill what the tab labels leave free, so the tabs are inserted and placed before
    // the area is read.
    tc->place(client_rect());
    const Rect area = tc->display_rect();
    career_ = std::make_unique<CTfmatrix>();
    category_ = std::make_unique<CTfmatrix>();
    const std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;
    if (!career_->create(this, style | ws::visible, area, "", IDC_CAREER, ws::ex_client_edge) ||
        !category_->create(this, style, area, "", IDC_CATEGORY, ws::ex_client_edge))
        return;
    std::span<const FindColumn> cols = find_columns(18);
    // One row more than there are runs, for the header: 20 runs make 21 rows.
    career_->Init(this, (totals_ ? totals_->getracecount() : 0) + 1, static_cast<int>(cols.size()), 4, 0, 1, 4);
    apply_column_options(1);
    fill_career_grid();
    const int ncols = static_cast<int>(std::size(category_cols));
    // The category grid starts with its header alone. fill_grid sets the row count for each
    // category, and the cell contents are supplied through WM_GETCELLDATA.
    category_->Init(this, 1, ncols, 1, 1, 1, 4);
    const Font& font = dialog_font();
    for (int c = 0; c < ncols; ++c) category_->SetColWidth(c, scale_width(category_cols[c].width, font), 0);
    tc->set_cur_sel(0);
    tab_changed();
}

// A nonzero flag sets the width of every career column from the options. With 0, just the columns
// tied to an option change, taking their current width into account, and the grid is redrawn; the
// others keep the width they have.
void CResultTotalView::apply_column_options(int flag) {
    if (!career_) return;
    std::string options = read_career_columns();
    std::span<const FindColumn> cols = find_columns(18);
    const Font& font = dialog_font();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        int c = static_cast<int>(i);
        int width = scale_width(cols[i].width, font);
        if (flag) career_->SetColWidth(c, career_column_width(cols[i], options, width), 0);
        else if (cols[i].option != tfprefs::CareerSlot::none)
            career_->SetColWidth(c, career_column_rewidth(cols[i], options, width, career_->GetColWidth(c)), 0);
    }
    if (!flag) career_->Refresh();
}

void CResultTotalView::fill_career_grid() {
    std::span<const FindColumn> cols = find_columns(18);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const FindColumn& c = cols[i];
        career_->SetItem(0, static_cast<int>(i), c.header, c.header_data, black, white, 0, c.bold,
                         static_cast<std::uint16_t>(c.format));
    }
    if (!totals_) return;
    // A trend picture that isn't loaded, or a missing program, leaves its handle at 0.
    std::uint32_t trend[5] = {};
    if (DeskProgram* p = desk())
        for (std::size_t i = 0; i < 5 && i < p->m_bmpTrend.size(); ++i)
            trend[i] = p->m_bmpTrend[i] ? p->m_bmpTrend[i]->handle() : 0;
    const int n = totals_->getracecount();
    DeskProgram* program = desk();
    // One record object is reused for all runs. race() loads run i into it, and the cells of that
    // row are built before the next load.
    KRaceHorse h(program ? &program->m_db : nullptr);
    for (int i = 0; i < n; ++i) {
        totals_->race(i, h);
        const CareerRun run = career_run(h);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            // The column's index is used directly as the CareerField, so the order of
            // find_columns(18) and of that enum have to agree.
            CareerCell k = career_cell(static_cast<CareerField>(c), run, career_rules(), trend);
            career_->SetItem(i + 1, static_cast<int>(c), k.caption.c_str(), k.data.c_str(), k.text, k.back,
                             cols[c].link ? 1 : 0, 0, k.format);
        }
    }
}

// Rebuilds the category grid for tab filled_, which the caller sets first. Tabs count from 1 here
// and categories from 0.
void CResultTotalView::fill_grid() {
    if (!totals_ || !category_ || filled_ < 1) return;
    const int k = filled_ - 1;
    // Whatever an earlier category left set, every run counts again.
    clear_filter(*totals_);
    // exec produces the rows that the link message, the kept rows and later cell requests all
    // read, so it comes before them.
    totals_->exec(k);
    link_ = category_link_message(*totals_);
    std::vector<int> kept = kept_category_rows(*totals_, k, m_minCount);
    // The previous category's sort is dropped before the rows get new IDs, and the sort remembered
    // for this tab is applied after them.
    category_->UnSort();
    category_->SetRowCount(static_cast<int>(kept.size()) + 1);
    // The ID carries the result's own position past filtered rows. Kept positions {0, 2} give grid
    // rows 1 and 2 the IDs 1 and 3, and category_cell turns ID 3 back into result 2.
    for (std::size_t j = 0; j < kept.size(); ++j) category_->SetRowID(static_cast<int>(j) + 1, kept[j] + 1);
    // link_ must already be set for this category, because it decides how column 0 sorts.
    restore_sort(*category_, memory_[static_cast<std::size_t>(filled_)], link_ != 0);
    category_->Refresh();
}

int CResultTotalView::selected_tab() const {
    auto* tc = const_cast<CResultTotalView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

// An index without a tab is ignored. The switch is carried out here directly instead of relying on
// a notification for a selection made by code.
void CResultTotalView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= tc->count()) return;
    tc->set_cur_sel(index);
    tab_changed();
}

void CResultTotalView::tab_changed() {
    WaitCursor wait;
    int sel = selected_tab();
    // The grid is refilled only for a category other than the one it holds. Going from tab 2 to
    // tab 0 and back leaves filled_ at 2 and costs no new count.
    if (sel > 0 && sel != filled_) {
        filled_ = sel;
        fill_grid();
    }
    if (career_) career_->show(sel == 0 ? sw::show : sw::hide);
    if (category_) category_->show(sel > 0 ? sw::show : sw::hide);
}

// Handles a click in either grid: the header row sorts, and a linking cell sends an open message
// with the cell's data. A null data pointer becomes an empty string.
void CResultTotalView::clicked(bool career, const GridClickInfo& info) {
    if (info.row < 0 || info.col < 0) return;
    std::string data = info.data ? info.data : "";
    if (career) {
        std::span<const FindColumn> cols = find_columns(18);
        if (info.col >= static_cast<int>(cols.size())) return;
        const FindColumn& c = cols[static_cast<std::size_t>(info.col)];
        if (info.row == 0) {
            // The column table stores the sort kind plus one, and 0 marks a column that can't be
            // sorted.
            if (c.sort > 0) career_->Sort(info.col, c.sort - 1);
            return;
        }
        // Links 1 to 6 map straight onto messages: link 2 sends msg::user + 2.
        if (c.link >= 1 && c.link <= 6) send_open(this, msg::user + static_cast<unsigned>(c.link), data);
        return;
    }
    // The last of the eleven category columns is 10, and no category is shown while filled_ is
    // below 1.
    if (info.col > 10 || filled_ < 1) return;
    if (info.row == 0) {
        category_->Sort(info.col, category_sort_kind(info.col, link_ != 0));
        // What the grid shows now is what the tab shows again.
        SortMemory& m = memory_[static_cast<std::size_t>(filled_)];
        m.col = category_->GetSortCol();
        m.dir = category_->GetSortDir();
        return;
    }
    if (info.col == 0 && link_) send_open(this, link_, data);
}

void CResultTotalView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    // The hidden grid is moved as well, so it already fits when its tab is chosen. Sizing can
    // happen before the grids exist, hence the checks.
    if (career_ && career_->is_created()) career_->move(*r);
    if (category_ && category_->is_created()) category_->move(*r);
}

LResult CResultTotalView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        tab_changed();
        return 0;
    }
    return FormView::on_notify(hdr);
}

// Grid messages carry the sender's window handle in w and a pointer in l, to click details or to a
// cell request depending on the message. Clicks count from both grids, but cell requests are
// answered for the category grid alone, as the career cells are stored with SetItem.
LResult CResultTotalView::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED || m == CTfmatrix::WM_GETCELLDATA) {
        if (!l) return 0;
        const bool is_career = career_ && career_->handle() == static_cast<Handle>(w);
        const bool is_category = category_ && category_->handle() == static_cast<Handle>(w);
        if (m == CTfmatrix::WM_GRIDCLICKED) {
            if (is_career || is_category) clicked(is_career, *reinterpret_cast<const GridClickInfo*>(l));
        } else if (is_category && totals_ && filled_ > 0) {
            category_cell(*totals_, filled_ - 1, link_ != 0, *reinterpret_cast<GridCellRequest*>(l));
        }
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

// Collects the print job anew: the frame's summary lines, the name of the current tab in brackets,
// and the grid on that tab. job_.grid is borrowed, since the view keeps owning both grids.
bool CResultTotalView::on_prepare_printing(PrintInfo& info) {
    job_.lines.clear();
    if (CResultTotalFrame* f = frame()) f->get_print_lines(job_.lines);
    // Without a tab control selected_tab() gives -1, which is treated as the career tab.
    int sel = std::max(selected_tab(), 0);
    if (sel == 0 || !totals_) {
        job_.lines.push_back("  [戦歴]");
        job_.grid = career_.get();
    } else {
        std::string name, column;
        totals_->getcategoryname(sel - 1, name, column);
        job_.lines.push_back("  [" + name + "]");
        job_.grid = category_.get();
    }
    return prepare_printing(info, this);
}

}  // namespace tfdesk
