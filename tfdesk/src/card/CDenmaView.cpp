// The race card's view: the table of tabs, their windows, printing and the
// bet check.
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/shell/tab_pages.h"

#include <cstdlib>

#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/card/denma_tabs.h"
#include "tfdesk/card/vote.h"
#include "tflogic/CBusyWnd.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

// Template 101: the tab control alone; the view sizes it to its client.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = IDD_DENMA_VIEW;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CDenmaView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
// Objects at namespace scope in one file are initialised in the order they are defined, so the
// template must stand before the registration that takes it.
const DialogTemplate denma_view_tpl = view_template();
const TemplateRegistration denma_view_reg(denma_view_tpl);

// These tests pick the tabs of a card by its mode: 0 is a registered card, 2 a
// special-registration card, and any other value counts here as a hypothetical one.
// on_initial_update asks them once, so a later change in the card adds or removes no tab.
bool ordinary_or_made(KDenma& c) { return c.mode != 2; }
bool special(KDenma& c) { return c.mode == 2; }
bool with_training(KDenma& c) { return c.mode == 0 && c.chokyoexist; }
bool with_odds(KDenma& c) { return c.mode == 0 && c.odds() != nullptr; }
bool ordinary(KDenma& c) { return c.mode == 0; }
// The earlier runnings of a G1, G2 or G3 race (grade '0', '1', '2'): the
// grade is the graded-race list's key the tab reads with.
bool with_past_results(KDenma& c) { return c.mode == 0 && (c.grade == '0' || c.grade == '1' || c.grade == '2'); }

template <class G>
std::unique_ptr<Window> make_grid(CDenmaView&) {
    return std::make_unique<G>();
}
// Row 0 is the heading, so a filled grid needs more than one row to hold a runner. fill_tab does
// not look at the answer.
bool fill_grid(CDenmaView& v, Window& w) {
    auto* g = dynamic_cast<CDenmaGrid*>(&w);
    if (!g) return false;
    g->fill(v.card());
    return g->GetRowCount() > 1;
}

std::unique_ptr<Window> make_training(CDenmaView& v) { return std::make_unique<CChoukyouPageWnd>(v.card()); }
bool fill_training(CDenmaView&, Window& w) {
    auto* p = dynamic_cast<CChoukyouPageWnd*>(&w);
    return p && p->build();
}
std::unique_ptr<Window> make_detail(CDenmaView& v) {
    auto page = std::make_unique<CDenmaPageWnd>(v.card());
    // Its horse, sire, jockey, stable and race links open their windows as
    // the grids' names do.
    if (Application* app = Application::instance()) page->set_target(app->main_window());
    return page;
}
bool fill_detail(CDenmaView&, Window& w) {
    auto* p = dynamic_cast<CDenmaPageWnd*>(&w);
    return p && p->build();
}

using R = DenmaTabRow;
// Tabs 0 to 13 stand for registered and hypothetical cards; a registered
// card adds 調教, オッズ, 詳細 and 過去成績 when it has them; a
// special-registration card has 出走馬 alone.
const DenmaTabRow tab_rows[] = {
    {DenmaTab::basic, "基本", "  [基本]", 0, ordinary_or_made, R::at_start, make_grid<CDenmaBasicGrid>, fill_grid},
    {DenmaTab::pedigree, "血統", "  [血統]", 1, ordinary_or_made, R::on_selection, make_pedigree_tab, fill_subject_tab},
    {DenmaTab::style, "脚質", "  [脚質]", 2, ordinary_or_made, R::on_selection, make_style_tab, fill_subject_tab},
    {DenmaTab::darkhorse, "穴馬", "  [穴馬]", 3, ordinary_or_made, R::on_selection, make_darkhorse_tab, fill_subject_tab},
    {DenmaTab::index, "指数", "  [指数]", 4, ordinary_or_made, R::on_selection, make_index_tab, fill_subject_tab},
    {DenmaTab::finish, "着履歴", "  [着履歴]", 5, ordinary_or_made, R::on_selection, make_finish_tab, fill_subject_tab},
    {DenmaTab::past1, "前走", "  [前走]", 6, ordinary_or_made, R::on_selection, make_past1_tab, fill_subject_tab},
    {DenmaTab::past2, "前々走", "  [前々走]", 7, ordinary_or_made, R::on_selection, make_past2_tab, fill_subject_tab},
    {DenmaTab::past3, "３走前", "  [３走前]", 8, ordinary_or_made, R::on_selection, make_past3_tab, fill_subject_tab},
    {DenmaTab::past4, "４走前", "  [４走前]", 9, ordinary_or_made, R::on_selection, make_past4_tab, fill_subject_tab},
    {DenmaTab::past5, "５走前", "  [５走前]", 10, ordinary_or_made, R::on_selection, make_past5_tab, fill_subject_tab},
    {DenmaTab::versus, "対戦表", "  [対戦表]", 11, ordinary_or_made, R::on_selection, make_versus_tab, fill_subject_tab},
    {DenmaTab::comment, "コメント", "  [コメント]", 12, ordinary_or_made, R::on_selection, make_comment_tab, fill_subject_tab},
    {DenmaTab::memo, "ﾕｰｻﾞﾒﾓ", "  [ユーザメモ]", 13, ordinary_or_made, R::on_selection, make_memo_tab, fill_subject_tab},
    {DenmaTab::training, "調教", nullptr, -1, with_training, R::at_start, make_training, fill_training},
    {DenmaTab::odds, "オッズ", nullptr, -1, with_odds, R::at_start, make_card_odds_page, fill_card_odds_page},
    {DenmaTab::detail, "詳細", nullptr, -1, ordinary, R::on_selection, make_detail, fill_detail},
    {DenmaTab::past_results, "過去成績", "  [過去成績]", -1, with_past_results, R::made_on_selection, make_past_results_tab, fill_subject_tab},
    {DenmaTab::entry, "出走馬", "  [出馬表]", -1, special, R::at_start, make_grid<CDenmaEntryGrid>, fill_grid},
};

}  // namespace

std::span<const DenmaTabRow> denma_tabs() { return tab_rows; }

CDenmaView::CDenmaView() : PrintJobView(denma_view_tpl) {
    use_control<CPaintTabCtrl>(IDC_TAB);
    // 印刷 reaches the view through the frame's route.
    map_command(cmd::file_print, [this] { print_view(*this, "出馬表"); });
}

CDenmaView::~CDenmaView() {
    // The tab windows are children: they go before the form.
    for (Tab& t : tabs_) t.window.reset();
    destroy();
}

CDenmaFrame* CDenmaView::frame() const {
    // The frame need not be the direct parent, so the search climbs until a parent is a
    // CDenmaFrame. It gives null when there is none, and callers must test for that.
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CDenmaFrame*>(w)) return f;
    return nullptr;
}

Rect CDenmaView::display_rect() const { return tab_page_rect(*this, IDC_TAB); }

// Each attempt takes a fresh id, even one that fails, so two panes of this view never get the same
// id from here.
bool CDenmaView::create_pane(Window& w, bool visible) { return create_tab_page(*this, IDC_TAB, w, next_pane_id_++, visible); }

// The tab takes the window only once it has been created. After a failure the half-made object
// goes with the local pointer, tab.window stays null, and on_selection_change tries again when the
// tab is next chosen.
bool CDenmaView::make_window(Tab& tab, bool visible) {
    std::unique_ptr<Window> w = tab.row->make(*this);
    if (!w || !create_pane(*w, visible)) return false;
    tab.window = std::move(w);
    return true;
}

Window* CDenmaView::window_of(const Tab& tab) const { return tab.window.get(); }

// A tab without a window stays unfilled, so that a later selection can make the window and fill it
// then.
bool CDenmaView::fill_tab(Tab& tab) {
    if (!tab.window) return false;
    if (!tab.filled && tab.row->fill) tab.row->fill(*this, *tab.window);
    // A fill that found nothing still counts: the tab is not filled again.
    tab.filled = true;
    return true;
}

void CDenmaView::on_initial_update() {
    CDenmaFrame* f = frame();
    card_ = f ? f->m_denma : nullptr;
    tabs_.clear();
    auto* tc = tab(IDC_TAB);
    if (!card_ || !tc) return;
    // The tab control gets its size before any page is made, since the pages are placed inside its
    // display area.
    tc->place(client_rect());
    // The index counts the tabs that are present, not the rows of the table, so it equals the
    // position in tabs_. A registered card with training but no odds has 調教 at 14 and 詳細 at 15.
    int index = 0;
    for (const DenmaTabRow& row : tab_rows) {
        if (!row.present(*card_)) continue;
        tc->insert_item(index, row.text);
        Tab t{&row, nullptr, false};
        // The row decides how much is done now: at_start makes and fills the window, on_selection
        // makes it but leaves it empty, and made_on_selection leaves both to on_selection_change.
        if (row.when != DenmaTabRow::made_on_selection) {
            make_window(t, index == 0);
            if (row.when == DenmaTabRow::at_start) fill_tab(t);
        }
        // The tab joins tabs_ after its first fill, so a fill run from this loop cannot find its
        // own tab through tab_index.
        tabs_.push_back(std::move(t));
        ++index;
    }
    tc->set_cur_sel(0);
    // The first tab is 基本 or 出走馬, and both are filled at the start. It can therefore be shown
    // directly, without the busy window and without telling the frame of a change.
    if (!tabs_.empty()) show_tab(tabs_[0]);
}

void CDenmaView::show_tab(Tab& t) {
    Window* w = window_of(t);
    if (!w) return;
    // Hidden windows keep their size until shown: one resize, not one per
    // layout of the view.
    Rect r = display_rect();
    // window_rect is in screen coordinates while move takes the view's own, so the corner is
    // converted for the comparison and r is passed on unconverted.
    Point at = client_to_screen({r.left, r.top});
    Rect now = w->window_rect();
    if (now.left != at.x || now.top != at.y || now.width() != r.width() || now.height() != r.height()) w->move(r);
    w->show(sw::show);
}

void CDenmaView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    if (!place_tab(*this, IDC_TAB, cx, cy)) return;
    // The tab on show follows; the others when they are shown.
    int sel = selected_tab();
    if (sel >= 0 && sel < tab_count())
        if (Window* w = window_of(tabs_[static_cast<std::size_t>(sel)])) w->move(display_rect());
}

// The position of a tab depends on which tabs the card has, so callers look it up by its name
// here. The answer is -1 when the card lacks the tab.
int CDenmaView::tab_index(DenmaTab which) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].row->tab == which) return static_cast<int>(i);
    return -1;
}

int CDenmaView::selected_tab() const {
    // The control lookup is not const; the cast serves just to read the selection, and nothing is
    // changed through it.
    auto* tc = const_cast<CDenmaView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

// Choosing a tab from code does the same work as a click on it. The handler is called outright
// here, whereas a click reaches it through on_notify. An index out of range changes nothing.
void CDenmaView::select_tab(int index) {
    auto* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= tab_count()) return;
    tc->set_cur_sel(index);
    on_selection_change();
}

// Null stands both for an index out of range, -1 included, and for a tab whose window has not been
// made, so callers can pass selected_tab() unchecked.
Window* CDenmaView::tab_window(int index) const {
    return index >= 0 && index < tab_count() ? window_of(tabs_[static_cast<std::size_t>(index)]) : nullptr;
}

bool CDenmaView::tab_filled(int index) const {
    return index >= 0 && index < tab_count() && tabs_[static_cast<std::size_t>(index)].filled;
}

LResult CDenmaView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        on_selection_change();
        return 0;
    }
    return FormView::on_notify(hdr);
}

// The old page is hidden first, then the new one is made and filled while still hidden, and shown
// last, so the user does not see a page being built.
void CDenmaView::on_selection_change() {
    int sel = selected_tab();
    Window* shown = sel >= 0 && sel < tab_count() ? window_of(tabs_[static_cast<std::size_t>(sel)]) : nullptr;
    for (int i = 0; i < tab_count(); ++i) {
        Window* w = window_of(tabs_[static_cast<std::size_t>(i)]);
        if (i != sel && w && w != shown) w->show(sw::hide);
    }
    if (sel >= 0 && sel < tab_count()) {
        Tab& t = tabs_[static_cast<std::size_t>(sel)];
        if (!window_of(t)) make_window(t, false);
        if (!t.filled) {
            // The busy window lives for this block alone and is gone before the tab is shown.
            CBusyWnd busy(this);
            fill_tab(t);
        }
        show_tab(t);
    }
    // The frame is told even when nothing is selected, in which case it gets -1.
    if (CDenmaFrame* f = frame()) f->tab_changed(sel);
}

Window* CDenmaView::main_control() {
    // Without a created page for the selected tab, the form's own choice is used.
    if (Window* w = tab_window(selected_tab()); w && w->is_created()) return w;
    return FormView::main_control();
}

CTfmatrix* CDenmaView::get_tab_grid(int index) const {
    // Slots 0 to 13 are the runner grids, and the row's grid_slot must equal the position asked
    // for. On a special-registration card position 0 is 出走馬 with slot -1, so the answer is null
    // and check_bets does nothing there.
    if (index < 0 || index > 13 || index >= tab_count()) return nullptr;
    const Tab& t = tabs_[static_cast<std::size_t>(index)];
    if (t.row->grid_slot != index) return nullptr;
    return dynamic_cast<CTfmatrix*>(window_of(t));
}

// The row's fill is called directly because fill_tab passes over a tab already filled. A tab not
// yet filled is left alone: its first selection will read the card as it is then.
void CDenmaView::reload(DenmaTab which) {
    int i = tab_index(which);
    if (i < 0) return;
    Tab& t = tabs_[static_cast<std::size_t>(i)];
    if (!t.window || !t.filled || !t.row->fill) return;
    t.row->fill(*this, *t.window);
    t.window->invalidate();
}

void CDenmaView::recolour_watch() {
    for (const Tab& t : tabs_)
        if (auto* grid = dynamic_cast<CDenmaGrid*>(window_of(t)); grid && t.filled) grid->recolour_watch();
}

void CDenmaView::refresh_odds_page() {
    // The odds are tested again because the card may have none now, although the tab was made when
    // it had.
    if (!card_ || !card_->odds()) return;
    reload(DenmaTab::odds);
    int i = tab_index(DenmaTab::odds);
    // tab_window gives null for -1 and the cast passes null on, so a card without the tab needs no
    // test of its own.
    if (auto* page = dynamic_cast<CPageWnd*>(tab_window(i))) page->update_scroll_bars();
}

std::vector<int> CDenmaView::bet_check_list(CTfmatrix& grid) const { return bet_check_horses(grid, card_); }

// Takes the horse numbers from column 1 in the order of the grid's rows and makes a scratched
// horse's number negative: if horse 7 has ﾄﾘｹｼ in place of win odds, its entry becomes -7. Without
// odds all numbers keep their sign.
std::vector<int> bet_check_horses(CTfmatrix& grid, KDenma* card) {
    std::vector<int> horses;
    for (int r = 1; r < grid.GetRowCount(); ++r) horses.push_back(std::atoi(grid.GetViewCaption(r, 1).c_str()));
    if (KOdds* odds = card ? card->odds() : nullptr) {
        // The grid and the card may differ in length, so the smaller count bounds the odds lookup;
        // rows beyond it keep their number as read.
        int n = std::min(static_cast<int>(horses.size()), card->gethorsecount());
        for (int i = 0; i < n; ++i) {
            std::string text;
            odds->tansho(horses[static_cast<std::size_t>(i)], text);
            if (text == "ﾄﾘｹｼ") horses[static_cast<std::size_t>(i)] = -horses[static_cast<std::size_t>(i)];
        }
    }
    return horses;
}

void CDenmaView::check_bets() {
    CTfmatrix* grid = get_tab_grid(selected_tab());
    Rect cell;
    // The request is placed by the cell in row 1, column 5, and its top and right are screen
    // coordinates. If the grid gives no rectangle for that cell, no check is run.
    if (!grid || !grid->GetCellRect(1, 5, cell)) return;
    BetCheckRequest request;
    request.horses = bet_check_list(*grid);
    request.top = cell.top;
    request.right = cell.right;
    request.runners = card_ ? card_->gethorsecount() : 0;
    request.racecode = card_ ? card_->racecode : std::string();
    request.grid = grid;
    if (CDenmaFrame* f = frame()) f->run_bet_check(request);
}

std::vector<std::string> CDenmaView::print_lines() {
    std::vector<std::string> lines;
    if (CDenmaFrame* f = frame()) f->get_header_text(lines);
    int sel = selected_tab();
    if (sel < 0 || sel >= tab_count()) return lines;
    Tab& t = tabs_[static_cast<std::size_t>(sel)];
    // A tab with a print label prints as a grid, so its label closes the heading lines. 調教, オッズ
    // and 詳細 have no label and add their own text instead.
    if (t.row->print_label) lines.push_back(t.row->print_label);
    else if (auto* text = dynamic_cast<PrintsAsText*>(window_of(t))) text->get_text(lines);
    return lines;
}

bool CDenmaView::on_prepare_printing(PrintInfo& info) {
    job_.lines = print_lines();
    int sel = selected_tab();
    Window* w = tab_window(sel);
    // The job borrows the grid, which stays the tab's. A tab not yet filled, or one that is not a
    // grid, leaves null here and prints by its lines alone.
    job_.grid = tab_filled(sel) ? dynamic_cast<CTfmatrix*>(w) : nullptr;
    return prepare_printing(info, this);
}

}  // namespace tfdesk
