// The race-result view: the tabs the race has (one table made at the
// initial update), the result grid with its columns and options, the odds
// tab's page and printing.
#include "tfdesk/results/result.h"
#include "tfdesk/shell/tab_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/options.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_pages.h"
#include "tflogic/CBusyWnd.h"
#include "tfmatrix.h"
#include "tfvote/COddsPageWnd.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t black = rgb(0, 0, 0), white = rgb(255, 255, 255), red = rgb(255, 0, 0),
                        blue = rgb(0, 0, 255), green = rgb(0, 128, 0);

// Formats a single int, so keys made of two numbers join two calls; snprintf cuts the result at
// the 64-byte buffer.
std::string fmt(const char* f, int a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// The caption is the text shown; the data goes to the grid beside it and serves as the sort key
// or, in link columns, as the code behind the cell.
CareerCell plain(std::string caption, std::string data = {}, std::uint16_t format = align_centre) {
    CareerCell c;
    c.caption = std::move(caption);
    c.data = std::move(data);
    c.format = format;
    return c;
}

CareerCell mark_cell(int code) { return plain(mark_text(code), mark_key(code)); }

// The time's key: time, order and horse; a runner without a time after all
// the timed ones, by its finish text.
std::string time_key(const CareerRun& r) {
    // The zero padding makes text order match number order: time 1345, finish 2, horse 7 gives
    // "13450207". Without a time the key starts with "9999", and the horse number separates
    // runners with the same finish text.
    char b[64];
    if (r.time == 0) std::snprintf(b, sizeof b, "9999%s%02d", r.finish_text.c_str(), r.horse_no);
    else std::snprintf(b, sizeof b, "%04d%02d%02d", r.time, r.finish, r.horse_no);
    return b;
}

// --- the cells ------------------------------------------------------------------

CareerCell finish_cell(const ResultRun& rr, TrendBitmaps) {
    const CareerRun& r = rr.run;
    // A placed runner's key is finish then horse number, so finish 2 and horse 7 give "0207" and
    // dead heats fall in horse order. Finish 0 means no placing, and the finish text takes the
    // number's place.
    CareerCell c = plain(r.finish_text, r.finish ? fmt("%02d", r.finish) + fmt("%02d", r.horse_no)
                                                  : r.finish_text + fmt("%02d", r.horse_no));
    c.text = place_color(r.finish);
    return c;
}
CareerCell bracket_cell(const ResultRun& rr, TrendBitmaps) {
    // The bracket is shown but the horse number is the key, so runners sharing a bracket still
    // have distinct keys. The "%2d" padding puts " 9" before "10" in text order.
    return plain(fmt("%d", rr.run.bracket), fmt("%2d", rr.run.horse_no));
}
CareerCell horse_no_cell(const ResultRun& rr, TrendBitmaps) { return plain(fmt("%2d", rr.run.horse_no)); }
// The marks cross over here: the 本紙 column reads mark2 and the 出馬 column reads mark1, matching how
// result_run fills them.
CareerCell paper_mark_cell(const ResultRun& rr, TrendBitmaps) { return mark_cell(rr.mark2); }
CareerCell card_mark_cell(const ResultRun& rr, TrendBitmaps) { return mark_cell(rr.mark1); }
CareerCell user_mark_cell(const ResultRun& rr, TrendBitmaps) { return mark_cell(rr.user_mark); }
CareerCell sexage_cell(const ResultRun& rr, TrendBitmaps) { return plain(rr.sexage); }
CareerCell weight_cell(const ResultRun& rr, TrendBitmaps) {
    CareerCell c = career_cell(cf_weight, rr.run);
    c.format = align_right;
    return c;
}
CareerCell jockey_cell(const ResultRun& rr, TrendBitmaps) {
    // A blank stands where a changed jockey has the star, so the names stay lined up. The data is
    // the jockey code, since this is a link column and a click needs the code rather than the
    // name.
    return plain((rr.jockey_change == 1 ? "*" : " ") + rr.run.jockey_name, rr.run.jockey_code, align_left);
}
CareerCell time_cell(const ResultRun& rr, TrendBitmaps) {
    CareerCell c = career_cell(cf_time, rr.run);
    // The shared formatter's key is replaced by time_key, so this column and the margin column
    // order the runners alike.
    c.data = time_key(rr.run);
    return c;
}
CareerCell margin_cell(const ResultRun& rr, TrendBitmaps) {
    // A margin is relative text that has no useful order of its own, so it carries the time's key.
    return plain(rr.run.margin, time_key(rr.run), align_right);
}
// Corner indexes the run's corner array; columns ２, 向, ３ and ４ use 0 to 3. As a template, each
// index gets its own function that fits the table's cell pointer.
template <int Corner>
CareerCell corner_at(const ResultRun& rr, TrendBitmaps) {
    return corner_cell(rr.run.corner[Corner]);
}
CareerCell first3f_cell(const ResultRun& rr, TrendBitmaps) { return furlong_cell(rr.run.first3f); }
CareerCell last3f_cell(const ResultRun& rr, TrendBitmaps) { return furlong_cell(rr.run.last3f); }
CareerCell odds_cell(const ResultRun& rr, TrendBitmaps) {
    int o = rr.odds;
    // Zero means no odds: a dash is shown, and the key "99999" sorts it after the real prices.
    if (o == 0) return plain("-", "99999");
    char b[32];
    // Odds are held in tenths: 123 is shown as 12.3 with the key "00123".
    std::snprintf(b, sizeof b, "%4d.%d", o / 10, o % 10);
    CareerCell c = plain(b, fmt("%05d", o));
    // Up to 9.9 is red, 10.0 to 99.9 is blue, and 100.0 or more is green.
    c.text = o <= 99 ? red : o <= 999 ? blue : green;
    return c;
}
// Unlike the other cell functions this one uses the bitmaps; they all take the parameter because
// the column table holds one function type.
CareerCell trend_cell(const ResultRun& rr, TrendBitmaps trends) {
    return career_cell(cf_trend, rr.run, career_rules(), trends);
}
// The shared past-run formatter's field, as it stands.
template <CareerField F>
CareerCell run_field(const ResultRun& rr, TrendBitmaps) {
    return career_cell(F, rr.run);
}

// Sort is the grid's sort mode plus one, so that 0 can mean the column does not sort. Link is 0
// for none, or the offset from msg::user of the message a click sends. The initialiser is
// positional and must follow the member order of ResultColumn.
constexpr ResultColumn col(const char* caption, int width, tfprefs::ResultSlot option, int sort,
                           CareerCell (*cell)(const ResultRun&, TrendBitmaps), int link = 0, int bold = 0) {
    return {caption, "", black, white, bold, 1, width, sort, link, option, cell};
}

using S = tfprefs::ResultSlot;
// A column's position here is its index in the grid, and clicks and column options look it up by
// that index, so the order must be the same everywhere. The first ResultFixedColumns entries are
// the fixed ones. ４ and 位置 share one option slot and are shown or hidden together.
const ResultColumn columns[] = {
    col("着", 20, S::none, 3, finish_cell),
    col("枠", 20, S::none, 3, bracket_cell),
    col("馬", 20, S::none, 2, horse_no_cell),
    col("本紙", 33, S::none, 3, paper_mark_cell),
    col("出馬", 33, S::none, 3, card_mark_cell),
    col("ﾕｰｻﾞ", 33, S::none, 3, user_mark_cell),
    col("馬名", 150, S::none, 1, run_field<cf_horse>, 1, 1),
    col("性齢", 36, S::sexage, 1, sexage_cell),
    col("斤量", 36, S::weight, 3, weight_cell),
    col("Ｂ", 20, S::blinkers, 1, run_field<cf_blinkers>),
    col("騎手", 62, S::jockey, 1, jockey_cell, 3, 1),
    col("タイム", 48, S::time, 3, time_cell),
    col("着差", 40, S::margin, 3, margin_cell),
    col("指数", 33, S::index, 2, run_field<cf_index>),
    col("２", 20, S::corner2, 3, corner_at<0>),
    col("向", 20, S::corner_back, 3, corner_at<1>),
    col("３", 20, S::corner3, 3, corner_at<2>),
    col("４", 20, S::corner4, 3, corner_at<3>),
    col("位置", 36, S::corner4, 3, run_field<cf_position>),
    col("前3F", 38, S::first3f, 3, first3f_cell),
    col("上3F", 38, S::last3f, 3, last3f_cell),
    col("人", 20, S::popularity, 3, run_field<cf_popularity>),
    col("単勝", 42, S::win_odds, 3, odds_cell),
    col("調", 30, S::trend, 3, trend_cell),
    col("馬体重", 42, S::body_weight, 2, run_field<cf_body_weight>),
    col("増減", 36, S::weight_change, 3, run_field<cf_weight_change>),
    col("厩舎", 80, S::trainer, 1, run_field<cf_trainer>, 4, 1),
    col("備考", 80, S::remarks, 0, run_field<cf_remarks>),
};

// A width of the column table at the grid font's size.
int scaled(int px) {
    DeskProgram* p = desk();
    // Zero passes through unchanged, so a hidden column stays hidden; with no program or font yet,
    // the table's width is used as it is.
    if (px <= 0 || !p || !p->m_fontGothic9) return px;
    return scale_width(px, *p->m_fontGothic9);
}

// Template 101: the tab control alone; the view sizes it to its client.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = IDD_RESULT_VIEW;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(IDC_RESULT_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}

// The odds page of a result, printed as its text.
class CResultOddsPageWnd : public tfvote::COddsPageWnd, public PrintsAsText {
public:
    // The window goes while this class is still whole; from a base destructor, virtual calls would
    // no longer reach its overrides.
    ~CResultOddsPageWnd() override { destroy(); }
    // Meets the print interface with the odds page's own text. The qualified name is needed, as a
    // plain call would recurse into this override.
    int get_text(std::vector<std::string>& lines) override { return COddsPageWnd::get_text(lines); }
};

}  // namespace

// --- the grid's columns and cells --------------------------------------------------

std::span<const ResultColumn> result_columns() { return columns; }

ResultRun result_run(KRaceHorse& h) {
    ResultRun r;
    r.run = career_run(h);
    r.mark1 = h.yosoumark;
    r.mark2 = h.yosoumark2;
    r.user_mark = h.get_userexmark();
    r.jockey_change = h.kawari;
    r.odds = h.odds;
    r.sexage = h.sexage;
    return r;
}

CareerCell result_cell(std::span<const ResultColumn> cols, int column, const ResultRun& r, TrendBitmaps trends) {
    // The negative test comes before the casts to size_t, where -1 would become a huge index. A
    // column without a cell function also gives an empty cell.
    if (column < 0 || column >= static_cast<int>(cols.size()) || !cols[static_cast<std::size_t>(column)].cell)
        return plain({}, {}, align_left);
    return cols[static_cast<std::size_t>(column)].cell(r, trends);
}

CareerCell result_cell(int column, const ResultRun& r, TrendBitmaps trends) {
    return result_cell(columns, column, r, trends);
}

// A hidden column has width 0 rather than being left out, so column indexes do not depend on the
// options.
int result_column_width(const ResultColumn& c, const std::string& rvoption) {
    return tfprefs::option_shows(rvoption, c.option) ? c.width : 0;
}

// Sets the grid up anew with one row more than the runners: row 0 is the header and runner i is in
// row i + 1, so 16 runners make 17 rows. A null sheet leaves the header alone, and a null scale
// uses the table's widths unscaled.
void fill_result_grid(CTfmatrix& g, ui::Window* owner, std::span<const ResultColumn> cols, KSeiseki* sheet, const std::string& options,
                      TrendBitmaps trends, int (*scale)(int)) {
    const int count = static_cast<int>(cols.size());
    const int n = sheet ? sheet->gethorsecount() : 0;
    g.Init(owner, n + 1, count, ResultFixedColumns, 0, 1, 4);
    for (int c = 0; c < count; ++c) {
        const ResultColumn& k = cols[static_cast<std::size_t>(c)];
        g.SetItem(0, c, k.caption, k.key, k.text, k.back, 0, k.bold, k.align);
        const int w = result_column_width(k, options);
        g.SetColWidth(c, scale ? scale(w) : w, 0);
    }
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = sheet->horse(i);
        // A runner that is not there ends the rows.
        if (!h) break;
        // The runner is gathered once per row, and all its columns are then formatted from that
        // one record.
        ResultRun r = result_run(*h);
        for (int c = 0; c < count; ++c) {
            CareerCell cell = result_cell(cols, c, r, trends);
            g.SetItem(i + 1, c, cell.caption.c_str(), cell.data.c_str(), cell.text, cell.back,
                      cols[static_cast<std::size_t>(c)].link ? 1 : 0, 0, cell.format);
        }
    }
    g.Refresh();
}

// --- the odds tab ------------------------------------------------------------------

std::unique_ptr<CPageWnd> make_result_odds_page() { return std::make_unique<CResultOddsPageWnd>(); }

// Serves both the first build and later refreshes: the frame's current kind, order and axis are
// copied in first, because build works from them, then the scroll bars and the repaint follow the
// new content. A page of another type is left alone.
void build_result_odds_page(CPageWnd& w, CRaceFrame& f) {
    auto* page = dynamic_cast<tfvote::COddsPageWnd*>(&w);
    if (!page) return;
    DeskProgram* p = desk();
    page->m_result = f.m_seiseki;
    page->m_kind = f.m_oddsKind;
    page->m_order = f.m_oddsOrder;
    page->m_axis = f.m_axis;
    page->m_axisFinish = f.m_axisFinish;
    // The fonts stay owned by the program; the page only borrows the pointers.
    page->m_fontP = p ? p->m_fontPGothic9.get() : nullptr;
    page->m_fontG = p ? p->m_fontGothic9.get() : nullptr;
    if (Application* app = Application::instance()) page->set_target(app->main_window());
    page->build();
    page->update_scroll_bars();
    page->invalidate();
}

// --- the view ----------------------------------------------------------------------

namespace {
const DialogTemplate result_view_tpl = view_template();
}

CRaceView::CRaceView() : PrintJobView(result_view_tpl) {
    use_control<CPaintTabCtrl>(IDC_RESULT_TAB);
    map_command(cmd::file_print, [this] { print_view(*this, "成績"); });
}

CRaceView::~CRaceView() {
    // The tabs' windows are children: they go before the form.
    tabs_.clear();
    // The tab list holds bare pointers to these windows, which is why it is emptied before they
    // are freed.
    grid_.reset();
    seisai_.reset();
    odds_.reset();
    training_.reset();
    comments_.reset();
    memos_.reset();
    destroy();
}

// Climbs the parent chain, since the frame need not be the direct parent. The result is null
// outside a race frame, and callers must test for it.
CRaceFrame* CRaceView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CRaceFrame*>(w)) return f;
    return nullptr;
}

Rect CRaceView::display_rect() const { return tab_page_rect(*this, IDC_RESULT_TAB); }

bool CRaceView::create_pane(Window& w, int id, bool visible) {
    return create_tab_page(*this, IDC_RESULT_TAB, w, id, visible);
}

// The control's item is inserted at the list's size before the push, so item i and tabs_[i] are
// the same tab; selection, showing and printing all rely on that. A tab prints either its fixed
// label or the text its page supplies.
void CRaceView::add_tab(ResultTab kind, const char* caption, Window* w, const char* label, PrintsAsText* text) {
    auto* tc = tab(IDC_RESULT_TAB);
    if (tc) tc->insert_item(static_cast<int>(tabs_.size()), caption);
    tabs_.push_back({kind, caption, w, label, text});
}

// Builds the tabs in a fixed order, adding one only when its window was created and, for some,
// when the race has the data. A tab's index therefore varies from race to race, and code should
// find it by kind through tab_index.
void CRaceView::on_initial_update() {
    FormView::on_initial_update();
    CRaceFrame* f = frame();
    sheet_ = f ? f->m_seiseki : nullptr;
    tabs_.clear();
    auto* tc = tab(IDC_RESULT_TAB);
    if (!sheet_ || !tc) return;
    const int n = sheet_->gethorsecount();
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = sheet_->horse(i);
        if (!h) continue;
        // One runner with text is enough for the whole race to get the comment or memo tab; once
        // set, the flag saves further lookups.
        if (!has_comment_ && !h->get_rcomment().empty()) has_comment_ = true;
        if (!has_memo_ && !h->get_rmemo().empty()) has_memo_ = true;
    }
    if (DeskProgram* p = desk())
        for (std::size_t i = 0; i < 5 && i < p->m_bmpTrend.size(); ++i)
            trend_[i] = p->m_bmpTrend[i] ? p->m_bmpTrend[i]->handle() : 0;
    // The control gets its size before the panes are made, because the pages' area is taken from
    // it.
    tc->place(client_rect());

    grid_ = std::make_unique<CTfmatrix>();
    if (create_pane(*grid_, IDC_RESULT_GRID, true)) {
        add_tab(ResultTab::grid, "成績", grid_.get(), "  [成績]", nullptr);
        fill_result_grid();
    }
    seisai_ = std::make_unique<CSeisaiPageWnd>();
    if (create_pane(*seisai_, IDC_RESULT_SEISAI, false)) {
        add_tab(ResultTab::seisai, "展開・制裁等", seisai_.get(), nullptr, seisai_.get());
        // The sheet must be set before build, which lays out the page, and the scroll bars are
        // updated only once the content exists.
        seisai_->m_seiseki = sheet_;
        seisai_->set_target(Application::instance() ? Application::instance()->main_window() : nullptr);
        seisai_->build();
        seisai_->update_scroll_bars();
    }
    if (sheet_->odds()) {
        odds_ = make_result_odds_page();
        if (odds_ && create_pane(*odds_, IDC_RESULT_ODDS, false)) {
            // The page is held by its plain page type, so the cast finds its print interface.
            add_tab(ResultTab::odds, "オッズ", odds_.get(), nullptr, dynamic_cast<PrintsAsText*>(odds_.get()));
            if (f) build_result_odds_page(*odds_, *f);
        }
    }
    training_ = std::make_unique<CResChoukyouPageWnd>();
    if (create_pane(*training_, IDC_RESULT_TRAINING, false)) {
        add_tab(ResultTab::training, "調教情報", training_.get(), nullptr, training_.get());
        training_->m_seiseki = sheet_;
        training_->build();
        training_->update_scroll_bars();
    }
    if (has_comment_) {
        comments_ = std::make_unique<CRaceCommentPageWnd>();
        if (create_pane(*comments_, IDC_RESULT_COMMENTS, false)) {
            add_tab(ResultTab::comments, "騎手コメント", comments_.get(), nullptr, comments_.get());
            // One page class serves both tabs: 1 selects the jockeys' comments here and 0 the
            // memos below.
            comments_->set_race(sheet_, 1);
        }
    }
    if (has_memo_) {
        memos_ = std::make_unique<CRaceCommentPageWnd>();
        if (create_pane(*memos_, IDC_RESULT_MEMOS, false)) {
            add_tab(ResultTab::memos, "次走へのメモ", memos_.get(), nullptr, memos_.get());
            memos_->set_race(sheet_, 0);
        }
    }
    // No pane switch is needed: the grid's pane, the first tab, was created visible and the others
    // hidden.
    tc->set_cur_sel(0);
}

void CRaceView::fill_result_grid() {
    // The namespace is spelled out because the member of the same name hides the free function.
    tfdesk::fill_result_grid(*grid_, this, columns, sheet_, read_result_columns(), trend_, scaled);
}

// Changes widths only, without refilling the cells. Columns without an option slot are skipped,
// and a width of 0 is what marks a column as hidden.
void CRaceView::apply_column_options() {
    if (!grid_) return;
    const std::string options = read_result_columns();
    for (int c = 0; c < static_cast<int>(std::size(columns)); ++c) {
        const ResultColumn& k = columns[c];
        if (k.option == tfprefs::ResultSlot::none) continue;
        if (!tfprefs::option_shows(options, k.option)) grid_->SetColWidth(c, 0, 0);
        // A shown column keeps a width the user gave it.
        else if (grid_->GetColWidth(c) == 0) grid_->SetColWidth(c, scaled(k.width), 0);
    }
    grid_->Refresh();
}

// Rebuilds the existing page from the frame's present odds settings; does nothing when the race
// has no odds or the page was not made.
void CRaceView::refresh_odds_page() {
    CRaceFrame* f = frame();
    if (!sheet_ || !sheet_->odds() || !odds_ || !f) return;
    build_result_odds_page(*odds_, *f);
}

// Gives -1 when the race lacks that tab, which select_tab and tab_window both accept and ignore.
int CRaceView::tab_index(ResultTab kind) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].kind == kind) return static_cast<int>(i);
    return -1;
}

// The selected tab's page stands in for the form's control; with no selection or no created
// window, the form's own answer is used.
Window* CRaceView::main_control() {
    if (Window* w = tab_window(selected_tab()); w && w->is_created()) return w;
    return FormView::main_control();
}

Window* CRaceView::tab_window(int index) const {
    return index >= 0 && index < tab_count() ? tabs_[static_cast<std::size_t>(index)].window : nullptr;
}

int CRaceView::selected_tab() const {
    // The lookup is not const, hence the cast; nothing is changed through it.
    auto* tc = const_cast<CRaceView*>(this)->tab(IDC_RESULT_TAB);
    return tc ? tc->cur_sel() : -1;
}

void CRaceView::select_tab(int index) {
    auto* tc = tab(IDC_RESULT_TAB);
    if (!tc || index < 0 || index >= tab_count()) return;
    // Setting the selection moves only the control, so the pane switch is run explicitly
    // afterwards.
    tc->set_cur_sel(index);
    on_tab_change();
}

// Hides the other panes first, then places the chosen one in the tab's current page area before
// showing it. The frame is told last, when the panes already match the selection, and gets -1 if
// nothing is selected.
void CRaceView::on_tab_change() {
    int sel = selected_tab();
    for (int i = 0; i < tab_count(); ++i) {
        Window* w = tabs_[static_cast<std::size_t>(i)].window;
        if (!w || i == sel) continue;
        w->show(sw::hide);
    }
    if (Window* w = tab_window(sel)) {
        w->move(display_rect());
        w->show(sw::show);
    }
    if (CRaceFrame* f = frame()) f->tab_changed(sel);
}

void CRaceView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    if (const auto r = place_tab(*this, IDC_RESULT_TAB, cx, cy))
        for (const Tab& t : tabs_)
            if (t.window) t.window->move(*r);
}

LResult CRaceView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_RESULT_TAB && hdr.code == tcn::sel_change) {
        on_tab_change();
        return 0;
    }
    return FormView::on_notify(hdr);
}

LResult CRaceView::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        // The message carries a pointer to the click's details, which is used only during this
        // call.
        if (l) on_grid_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

void CRaceView::on_grid_click(const GridClickInfo& info) {
    if (!grid_ || info.col < 0 || info.col >= static_cast<int>(std::size(columns)) || info.row < 0) return;
    const ResultColumn& c = columns[info.col];
    if (info.row == 0) {
        // Takes the table's offset off again: a sort value of 3 asks the grid for mode 2.
        if (c.sort != 0) grid_->Sort(info.col, c.sort - 1);
        return;
    }
    // The horse, jockey and trainer columns carry links 1, 3 and 4; 0 means a click on a runner's
    // row does nothing.
    if (c.link < 1 || c.link > 6) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // The key lives on the grid's stack: copied before the send.
    std::string key = info.data ? info.data : "";
    WaitCursor wait;
    // The main window receives a pointer to this local string, so the message must be sent, not
    // posted: the key is gone once this method returns.
    send_message(main->handle(), msg::user + static_cast<Message>(c.link), reinterpret_cast<WParam>(key.c_str()), 0);
}

// --- printing ------------------------------------------------------------------------

std::vector<std::string> CRaceView::print_lines() {
    std::vector<std::string> lines;
    CRaceFrame* f = frame();
    if (!f) return lines;
    // The race's own heading lines come first, whichever tab is selected.
    f->get_result_text(lines);
    int sel = selected_tab();
    if (sel < 0 || sel >= tab_count()) return lines;
    const Tab& t = tabs_[static_cast<std::size_t>(sel)];
    // The grid tab adds only its label here, as its rows are printed from the grid itself through
    // the job.
    if (t.label) lines.push_back(t.label);
    else if (t.text) t.text->get_text(lines);
    return lines;
}

bool CRaceView::on_prepare_printing(PrintInfo& info) {
    // Only a result's frame prints.
    if (!frame()) return false;
    job_.lines = print_lines();
    int sel = selected_tab();
    // The job borrows the grid only when the grid tab is selected; for other tabs it is null and
    // the lines are the whole printout.
    job_.grid = sel >= 0 && sel < tab_count() && tabs_[static_cast<std::size_t>(sel)].kind == ResultTab::grid
                    ? grid_.get()
                    : nullptr;
    return prepare_printing(info, this);
}

}  // namespace tfdesk
