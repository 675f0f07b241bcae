// The race-card totals window (kind 23): the frame with the card and the
// conditions of each tab, its condition menus, the summary and the header
// text; the view with the four tabs, their searches, fills and return
// rates, the bet check and printing.
#include <algorithm>
#include <cstdio>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/income/CKaimeCheckDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/totals/denma_total.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/textline.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/spdenma.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

// Shows how the runners of one race card, and their sires, jockeys and stables, have done under
// chosen conditions. The frame owns the card and the conditions; the view borrows the card and
// keeps one grid per tab, laid out and filled from tables of column descriptions. A menu command
// changes the current tab's conditions, then asks the view for a new search, a recount of the
// records already gathered, or the return rates alone. Opening searches and fills all four tabs,
// so changing tabs only shows another grid.
constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255);
constexpr const char* locked_text = "データの登録中です。\nデータ登録を終了してから再度実行してください。";

// Indexed by tab number, as are print_labels, denma_total_columns and the condition arrays in c,
// so a change of tab order has to be made in all of them.
const char* const tab_captions[dt_tabs] = {"競走馬", "種牡馬", "騎手", "厩舎"};
const char* const print_labels[dt_tabs] = {"  [競走馬]", "  [種牡馬]", "  [騎手]", "  [厩舎]"};

// The 300 by 200 size is only a start: on_initial_update and on_size fit the tab control to the
// client area.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CDenmaTotalView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CDenmaTotalView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0,
                          300, 200)};
    return t;
}
const DialogTemplate denma_total_view_tpl = view_template();

// Formats one int; snprintf cuts the text at 47 characters rather than overrun the buffer.
std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The runner's own cells.
GridCell bracket_cell(const DenmaTotalRow& x) {
    const Colors bc = bracket_colors(x.horse->waku);
    return {fmt("%d", x.horse->waku), "", bc.text, bc.back, 0, 0, 1};
}
GridCell number_cell(const DenmaTotalRow& x) { return {fmt("%2d", x.horse->umaban), "", black, white, 0, 0, 1}; }
// The second value is the cell's data, not shown. It holds the horse's code, which clicked() sends
// to the main window when the cell is clicked.
GridCell horse_name_cell(const DenmaTotalRow& x) { return {x.horse->name, x.horse->code, black, white, 1, 0, 0}; }
GridCell sire_cell(const DenmaTotalRow& x) { return {x.horse->sirename, x.horse->sirecode, black, white, 1, 0, 0}; }
GridCell jockey_cell(const DenmaTotalRow& x) {
    // A runner whose kawari is 1 gets an asterisk, the others a space in its place, so every name
    // starts at the second character.
    return {std::string(x.horse->kawari == 1 ? "*" : " ") + x.horse->jockeyname, x.horse->jockeycode, black, white, 1,
            0, 0};
}
GridCell stable_cell(const DenmaTotalRow& x) {
    return {x.horse->stableplace + x.horse->stablename, x.horse->stablecode, black, white, 1, 0, 0};
}

// The totals: the record of the kind shown, its rates and return rate; on
// the horse tab each category's record (the shown one first) and the
// weights the runner placed at.
GridCell record_cell(const DenmaTotalRow& x) {
    // denma_total takes a slot but no runner: it reads the totals of the runner the card last
    // calculated. This cell is therefore right only straight after that runner's calctotal call in
    // fill_grid.
    return {record_text(denma_total(*x.card, x.slot), false), "", black, white, 0, 0, 2};
}
std::string record_title(const DenmaTotalRow& x) { return std::string(dt_kind_names[x.kind]) + "着度数"; }
// r picks one of the rates record_rates returns. The columns are made with r from 0 to 4, in the
// order 勝率, ２着率, ３着率, 連対率, 複勝率.
template <int r>
GridCell rate_cell(const DenmaTotalRow& x) {
    const int rate = record_rates(denma_total(*x.card, x.slot))[r];
    return {rate_text(rate), fmt("%d", rate), black, white, 0, 0, 2};
}
GridCell return_cell(const DenmaTotalRow& x) {
    // The flag passed to return_text is true only for a fill of the horse tab. update_return_rates
    // clears x.fill, so there it is false on every tab.
    return {return_text(x.back, x.fill && x.tab == 0), fmt("%d", x.back), black, white, 0, 0, 2};
}
// j is a place on the screen, not a category. With order 3,0,1,2,4,5,6,7, place 0 shows category 3
// and place 1 shows category 0.
template <int j>
GridCell category_cell(const DenmaTotalRow& x) {
    const int category = x.order[static_cast<std::size_t>(j)];
    const KTotalRow& row = denma_total(*x.card, x.category_slots[static_cast<std::size_t>(category)]);
    return {record_text(row, true), "", black, white, 0, 0, 2};
}
// Goes through the same order as category_cell, so header and record stay together when another
// category moves to the front.
template <int j>
std::string category_title(const DenmaTotalRow& x) {
    return horse_category_headers[x.order[static_cast<std::size_t>(j)]];
}
GridCell weights_cell(const DenmaTotalRow& x) {
    char w[32];
    std::snprintf(w, sizeof w, "%3d-%3d", x.card->bataijumin, x.card->bataijumax);
    return {w, "", black, white, 0, 0, 2};
}

using Fill = DenmaTotalColumn::Fill;
// The values are header, bold, width, sort kind, sorts_next, link, fill, title function and cell
// function. Here sorts_next is true, so a click on this header sorts by the column to its right;
// number_column must stay next to it.
constexpr DenmaTotalColumn bracket_column{"枠", false, 20, 1, true, 0, Fill::runner, nullptr, bracket_cell};
constexpr DenmaTotalColumn number_column{"馬", false, 20, 1, false, 0, Fill::runner, nullptr, number_cell};
constexpr DenmaTotalColumn name_column{"馬名", true, 150, 0, false, 1, Fill::runner, nullptr, horse_name_cell};
template <int r>
constexpr DenmaTotalColumn rate_column(const char* header) {
    return {header, false, 50, 3, false, 0, Fill::totals, nullptr, rate_cell<r>};
}
// Has a fill kind of its own so that update_return_rates can rewrite this column and leave the
// other totals as they are.
constexpr DenmaTotalColumn return_column{"回収率", false, 50, 3, false, 0, Fill::return_rate, nullptr, return_cell};
// The header is empty because the category at place j changes with the chosen kind; fill_grid
// writes it through category_title.
template <int j>
constexpr DenmaTotalColumn category_column() {
    return {"", false, 130, 0, false, 0, Fill::totals, category_title<j>, category_cell<j>};
}

// Place 0, the category shown, stands before the rates because the rates and the return rate are
// worked out from its slot. The seven other categories follow the return rate.
const DenmaTotalColumn horse_columns[] = {
    bracket_column,
    number_column,
    name_column,
    category_column<0>(),
    rate_column<0>("勝率"),
    rate_column<1>("２着率"),
    rate_column<2>("３着率"),
    rate_column<3>("連対率"),
    rate_column<4>("複勝率"),
    return_column,
    category_column<1>(),
    category_column<2>(),
    category_column<3>(),
    category_column<4>(),
    category_column<5>(),
    category_column<6>(),
    category_column<7>(),
    {"連対体重[最小・最大]", false, 130, 0, false, 0, Fill::totals, nullptr, weights_cell},
};
// The sire's, jockey's and stable's tabs: the runner, the one the tab is
// of, and the record of the kind shown.
constexpr std::array<DenmaTotalColumn, 11> entity_columns(DenmaTotalColumn entity) {
    // Runner columns have to come first and without a gap: lay_out counts the leading ones to find
    // how many stay in place, three on the horse tab and four here.
    return {bracket_column,
            number_column,
            name_column,
            entity,
            {"", false, 150, 0, false, 0, Fill::totals, record_title, record_cell},
            rate_column<0>("勝率"),
            rate_column<1>("２着率"),
            rate_column<2>("３着率"),
            rate_column<3>("連対率"),
            rate_column<4>("複勝率"),
            return_column};
}
constexpr auto sire_columns =
    entity_columns({"種牡馬", true, 180, 0, false, 2, Fill::runner, nullptr, sire_cell});
constexpr auto jockey_columns = entity_columns({"騎手", true, 62, 0, false, 3, Fill::runner, nullptr, jockey_cell});
constexpr auto stable_columns =
    entity_columns({"厩舎", true, 100, 0, false, 4, Fill::runner, nullptr, stable_cell});

}  // namespace

// The spans point to tables that last as long as the program, so the view may keep them. A tab
// outside 0 to 3 gets an empty span, and loops over its columns then do nothing.
std::span<const DenmaTotalColumn> denma_total_columns(int tab) {
    switch (tab) {
        case 0: return horse_columns;
        case 1: return sire_columns;
        case 2: return jockey_columns;
        case 3: return stable_columns;
        default: return {};
    }
}

// --- the frame -----------------------------------------------------------------------

CDenmaTotalFrame::CDenmaTotalFrame() {
    // Starts from the stored conditions, the ones fill_tab and update_return_rates write back
    // after a change.
    c = read_denma_total_profile();
    install();
}

// Destroys the window while the frame's own members still exist; by the time a base destructor
// ran, they would be gone.
CDenmaTotalFrame::~CDenmaTotalFrame() { destroy(); }

// Takes ownership of the card whatever the result: a card without a race code is deleted here, so
// after false the caller has nothing to free. Kind and key are set only for a card that is kept.
bool CDenmaTotalFrame::take(KDenma* card) {
    if (!card) return false;
    if (card->racecode.empty()) {
        delete card;
        return false;
    }
    m_denma = card;
    m_kind = 23;
    m_key = card->racecode;
    return true;
}

// Returns 1 when the card was read and taken, otherwise 0. The title is the meeting text, followed
// by a space and the race name if there is one.
int CDenmaTotalFrame::open_code(const char* racecode) {
    DeskProgram* p = desk();
    if (!p || !racecode) return 0;
    // The card is read as the first part of the window's gathering.
    ResultTotalHold hold(&p->m_db);
    KDenma* card = nullptr;
    // An exception from the constructor is turned into a plain failure. The new expression frees
    // the memory itself in that case, so card needs no delete.
    try {
        card = new KDenma(&p->m_db, std::string(racecode), true);
    } catch (...) {
        return 0;
    }
    if (!take(card)) return 0;
    std::string text = m_denma->skaisai;
    if (!m_denma->racename.empty()) text += " " + m_denma->racename;
    m_title = "<出馬表集計>" + text;
    return 1;
}

int CDenmaTotalFrame::open_sp(const _tagSPDENMA* record) {
    DeskProgram* p = desk();
    if (!p || !record) return 0;
    ResultTotalHold hold(&p->m_db);
    // The card is built on the frame's own copy of the record, so the caller's record need not
    // outlive this call. Both failure paths drop the copy, and release_object frees it after the
    // card.
    m_spDenma = std::make_unique<_tagSPDENMA>(*record);
    KDenma* card = nullptr;
    try {
        card = new KDenma(&p->m_db, m_spDenma.get(), true);
    } catch (...) {
        m_spDenma.reset();
        return 0;
    }
    if (!take(card)) {
        m_spDenma.reset();
        return 0;
    }
    m_title = "<出馬(特)集計>" + m_denma->racename;
    return 1;
}

// The caller gets ownership of the view; view_ is only a plain pointer for passing commands on to
// it.
std::unique_ptr<ViewBase> CDenmaTotalFrame::make_form_view() {
    auto v = std::make_unique<CDenmaTotalView>();
    view_ = v.get();
    return v;
}

void CDenmaTotalFrame::fill_summary(CPageView& view) {
    if (m_denma) CDenmaFrame::fill_summary_page(view, *m_denma, CDenmaFrame::SummaryStyle{true});
}

// The card goes before the record it was built on. The view's card_ is the same pointer and is not
// cleared here, so the view must not use it after this call.
void CDenmaTotalFrame::release_object() {
    delete m_denma;
    m_denma = nullptr;
    m_spDenma.reset();
}

// Appends to lines and returns the full length, counting lines that were there before. Without a
// card nothing is added. The condition lines are those of the current tab.
int CDenmaTotalFrame::get_header_text(std::vector<std::string>& lines) const {
    if (!m_denma) return static_cast<int>(lines.size());
    CDenmaFrame::HeaderStyle style;
    style.title = "出馬表集計";
    style.going_line = false;
    CDenmaFrame::header_lines(*m_denma, 0, style, lines);
    denma_total_condition_lines(c, m_tab, lines);
    return static_cast<int>(lines.size());
}

// Stores the period and searches again at once. On tab 0 the stored period has no effect on the
// search, since search() passes zeros for the horse tab.
void CDenmaTotalFrame::set_period(int kind, int value) {
    if (m_tab < 0 || m_tab >= dt_tabs) return;
    c.periodKind[m_tab] = kind;
    c.periodValue[m_tab] = value;
    refill(1);
}

// A nonzero new_search gathers records again, which takes time and so shows the busy window; zero
// only recounts what the last search gathered. Before the view exists neither is done, and
// on_initial_update later fills from the conditions as they then stand.
void CDenmaTotalFrame::refill(int new_search) {
    if (!view_ || !view_->is_created()) return;
    if (new_search) {
        CBusyWnd busy(this);
        view_->fill_tab(1);
    } else {
        view_->fill_tab(0);
    }
}

void CDenmaTotalFrame::update_return_rates() {
    if (view_ && view_->is_created()) view_->update_return_rates();
}

// The panel belongs to the main window and is refreshed only while this frame is the active one,
// so a frame in the background cannot disturb it.
void CDenmaTotalFrame::refresh_panel() {
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    ExtBoxLink* box = main ? main->get_extbox() : nullptr;
    if (box && main->active_zq() == this) box->refresh_panel();
}

void CDenmaTotalFrame::on_period_command(int id) {
    auto p = period_of_command(id);
    // The horse tab is left out because its search covers every season and takes no period.
    if (!p || !m_denma || m_tab < 1 || m_tab >= dt_tabs) return;
    // Choosing the period already set stops here and saves a search.
    if (p->type == c.periodKind[m_tab] && p->value == c.periodValue[m_tab]) return;
    // A search reads the databases: not while data is being registered.
    DeskProgram* program = desk();
    if (program && program->m_db.islocked()) {
        desk_message(this, locked_text, "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // Stored before refresh_panel, so that anything the panel reads from the frame is already the
    // new period. set_period then stores the same values again and starts the search.
    c.periodKind[m_tab] = p->type;
    c.periodValue[m_tab] = p->value;
    refresh_panel();
    set_period(p->type, p->value);
}

// The item's distance from ID_DT_KIND_FIRST is the kind. Only kinds offered on the current tab are
// accepted. The gathered records serve every kind, so a recount is enough and no lock check is
// needed.
void CDenmaTotalFrame::on_kind_command(int id) {
    int kind = id - ID_DT_KIND_FIRST;
    if (!m_denma || !dt_kind_offered(m_tab, kind) || c.condKind[m_tab] == kind) return;
    c.condKind[m_tab] = kind;
    refresh_panel();
    refill(0);
}

// dt_list_of_command splits the command into a list, which it returns, and the choice in that
// list, which it puts in sel. A negative list means the command belongs to none, and it must be
// tested before it is used as an index.
void CDenmaTotalFrame::on_list_command(int id) {
    int sel = 0;
    int list = dt_list_of_command(id, sel);
    if (!m_denma || list < 0 || c.cond[m_tab][list] == sel) return;
    c.cond[m_tab][list] = sel;
    refresh_panel();
    refill(0);
}

void CDenmaTotalFrame::on_ninki() {
    CNinkiRangeDlg dlg(this);
    dlg.m_from = c.ninkiBegin[m_tab];
    dlg.m_to = c.ninkiEnd[m_tab];
    if (dlg.do_modal(this) != id::ok) return;
    // The range is held as 0 to 17, for favourites 1 to 18. Values outside are clamped and a
    // reversed pair is swapped: 20 and 3 become 17 and 3, then 3 and 17, which is rated as
    // favourites 4 to 18.
    int b = std::clamp(dlg.m_from, 0, 17), e = std::clamp(dlg.m_to, 0, 17);
    if (b > e) std::swap(b, e);
    c.ninkiBegin[m_tab] = b;
    c.ninkiEnd[m_tab] = e;
    refresh_panel();
    // The range affects only the return rate, which can be worked out from the figures kept by the
    // last fill, so there is neither a search nor a recount.
    update_return_rates();
}

// The handlers read m_tab and c when they run, not when they are mapped, so one set of commands
// serves all four tabs.
void CDenmaTotalFrame::install() {
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "出馬表集計");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
    // Shared by the month and year ranges. Items are disabled on the horse tab, and the check mark
    // needs type and value both to match, so a year and a month count with equal values are not
    // confused.
    auto period_update = [this](CmdUI& ui) {
        auto p = period_of_command(ui.id());
        bool on = m_denma && m_tab >= 1 && m_tab < dt_tabs;
        ui.enable(on);
        ui.set_check(on && p && p->type == c.periodKind[m_tab] && p->value == c.periodValue[m_tab] ? 1 : 0);
    };
    // Every period item the submenu can hold, years included.
    map_command_range(ID_PERIOD_1M, ID_PERIOD_36M, [this](int id) { on_period_command(id); });
    map_update_range(ID_PERIOD_1M, ID_PERIOD_36M, period_update);
    map_command_range(ID_PERIOD_YEAR_BASE, ID_PERIOD_YEAR_LAST, [this](int id) { on_period_command(id); });
    map_update_range(ID_PERIOD_YEAR_BASE, ID_PERIOD_YEAR_LAST, period_update);
    map_command_range(ID_DT_KIND_FIRST, ID_DT_KIND_LAST, [this](int id) { on_kind_command(id); });
    map_update_range(ID_DT_KIND_FIRST, ID_DT_KIND_LAST, [this](CmdUI& ui) {
        int kind = ui.id() - ID_DT_KIND_FIRST;
        ui.enable(m_denma && dt_kind_offered(m_tab, kind));
        ui.set_check(c.condKind[m_tab] == kind ? 1 : 0);
    });
    map_command_range(ID_DT_LIST_FIRST, ID_DT_LIST_LAST, [this](int id) { on_list_command(id); });
    map_update_range(ID_DT_LIST_FIRST, ID_DT_LIST_LAST, [this](CmdUI& ui) {
        int sel = 0;
        int list = dt_list_of_command(ui.id(), sel);
        // On the horse tab every list can be used, as all categories are shown together. On the
        // others only the list of the kind shown is enabled; lists count from 0 and their kinds
        // from 1, so kind 3 enables list 2.
        bool on = m_denma && list >= 0 && (m_tab == 0 || dt_effective_kind(m_tab, c.condKind[m_tab]) == list + 1);
        ui.enable(on);
        ui.set_check(list >= 0 && c.cond[m_tab][list] == sel ? 1 : 0);
    });
    map_command(ID_DT_NINKI, [this] { on_ninki(); });
    map_update(ID_DT_NINKI, [this](CmdUI& ui) { ui.enable(m_denma != nullptr); });
    map_command(33078, [this] {
        if (view_ && view_->is_created()) view_->check_bets();
    });
    map_update(33078, [this](CmdUI& ui) { ui.enable(m_denma != nullptr); });
}

FramePtr open_denma_total_by_code(const OpenRequest& r) {
    auto f = std::make_unique<CDenmaTotalFrame>();
    if (!f->open_code(r.code.c_str())) return nullptr;
    return f;
}

// r.entry carries no type that is checked at run time: a sender that fills it must point it at a
// _tagSPDENMA. It has to stay valid only until open_sp has copied it. On failure the unique_ptr
// destroys the half-opened frame.
FramePtr open_denma_total_sp(const OpenRequest& r) {
    auto f = std::make_unique<CDenmaTotalFrame>();
    // The race card sends its hypothetical card's record, if it has one.
    int ok = r.entry ? f->open_sp(static_cast<const _tagSPDENMA*>(r.entry)) : f->open_code(r.code.c_str());
    if (!ok) return nullptr;
    return f;
}

// --- the view ------------------------------------------------------------------------

CDenmaTotalView::CDenmaTotalView() : PrintJobView(denma_total_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

// The grids are children of this window and go first, while it still exists; destroy() then takes
// down the view itself.
CDenmaTotalView::~CDenmaTotalView() {
    for (auto& g : grids_) g.reset();
    destroy();
}

// Searches upwards because the frame need not be the direct parent. Gives null when no such frame
// is above, which callers have to check.
CDenmaTotalFrame* CDenmaTotalView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CDenmaTotalFrame*>(w)) return f;
    return nullptr;
}

// Null both for a tab out of range and for a grid not yet created, so a single check by the caller
// covers both.
CTfmatrix* CDenmaTotalView::grid(int tab) const {
    return tab >= 0 && tab < dt_tabs ? grids_[static_cast<std::size_t>(tab)].get() : nullptr;
}

void CDenmaTotalView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    CDenmaTotalFrame* f = frame();
    // An existing first grid means the view is already set up; a second call must not insert the
    // tabs again or repeat the searches.
    if (!tc || !f || grids_[0]) return;
    // Borrowed from the frame, which deletes it. set_codes runs before the first search and before
    // any cell is written.
    card_ = f->m_denma;
    if (card_) card_->set_codes();
    for (int i = 0; i < dt_tabs; ++i) tc->insert_item(i, tab_captions[i]);
    // The control is sized after its captions are inserted and before display_rect is read,
    // because the room left for the grids depends on both.
    tc->place(client_rect());
    const Rect area = tc->display_rect();
    for (int t = 0; t < dt_tabs; ++t) {
        auto g = std::make_unique<CTfmatrix>();
        std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop | (t == 0 ? ws::visible : 0);
        if (!g->create(this, style, area, "", IDC_GRID_FIRST + t, ws::ex_client_edge)) return;
        grids_[static_cast<std::size_t>(t)] = std::move(g);
        columns_[static_cast<std::size_t>(t)] = denma_total_columns(t);
        // The order matters: lay_out gives the grid its rows and columns, search gathers the
        // records, and fill_grid counts them. Doing this for each tab now lets show_selected
        // switch tabs without any reading.
        lay_out(t);
        search(t);
        runner_columns(t);
        fill_grid(t);
    }
    tc->set_cur_sel(0);
    f->m_tab = 0;
    show_selected();
}

// The header row by the tab's table; the runner's own columns stay in place.
void CDenmaTotalView::lay_out(int t) {
    CTfmatrix* g = grid(t);
    if (!g) return;
    const std::span<const DenmaTotalColumn> cols = columns(t);
    const int runners = card_ ? card_->gethorsecount() : 0;
    // Counts the unbroken run of runner columns at the left, which are the ones held in place when
    // the grid scrolls sideways.
    int fixed = 0;
    while (fixed < static_cast<int>(cols.size()) && cols[static_cast<std::size_t>(fixed)].fill == Fill::runner) ++fixed;
    // Row 0 is the header, so runner i is always written to row i + 1. Without a card only the
    // header row remains.
    g->Init(this, runners + 1, static_cast<int>(cols.size()), fixed, 0, 1, 4);
    const Font& font = dialog_font();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        g->SetItem(0, static_cast<int>(c), cols[c].header, "", black, white, 0, cols[c].bold ? 1 : 0, 1);
        g->SetColWidth(static_cast<int>(c), scale_width(cols[c].width, font), 0);
    }
}

// Replaces a tab's columns without searching again. Only the span is kept, so the table behind it
// must outlive the view or the next change. The layout is redone first, since the number of
// columns may differ.
void CDenmaTotalView::use_columns(int t, std::span<const DenmaTotalColumn> cols) {
    if (!grid(t)) return;
    columns_[static_cast<std::size_t>(t)] = cols;
    lay_out(t);
    runner_columns(t);
    fill_grid(t);
    grid(t)->Refresh();
}

// Only gathers the records; nothing on the screen changes until fill_grid counts them. Other tabs
// use the period stored for them in the frame.
void CDenmaTotalView::search(int t) {
    CDenmaTotalFrame* f = frame();
    if (!card_ || !f) return;
    // Counted while the records are gathered from the databases.
    DeskProgram* program = desk();
    ResultTotalHold hold(program ? &program->m_db : nullptr);
    // The horse's own races cover every season up to the race.
    if (t == 0) card_->search_shdrec(0, 0, 0);
    else card_->search_shdrec(t, f->c.periodKind[t], f->c.periodValue[t]);
    // Counts the searches done; recounts and return rate updates leave it alone.
    ++searches_;
}

// Writes the cells that depend on the card alone. They are the same under any conditions, so only
// a new layout calls for them.
void CDenmaTotalView::runner_columns(int t) {
    CTfmatrix* g = grid(t);
    if (!g || !card_) return;
    const std::span<const DenmaTotalColumn> cols = columns(t);
    for (int i = 0; i < card_->gethorsecount(); ++i) {
        KRaceHorse* h = card_->horse(i);
        if (!h) continue;
        // Only tab and horse are set here, so the cell function of a Fill::runner column must not
        // use the card, kind or slot.
        DenmaTotalRow x;
        x.tab = t;
        x.horse = h;
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (cols[c].fill == Fill::runner && cols[c].cell) put_cell(*g, i + 1, static_cast<int>(c), cols[c].cell(x));
    }
}

// Counts the gathered records under the tab's conditions and writes everything but the runner
// columns. It also refreshes the stored return figures that update_return_rates works from.
void CDenmaTotalView::fill_grid(int t) {
    CTfmatrix* g = grid(t);
    CDenmaTotalFrame* f = frame();
    if (!g || !card_ || !f) return;
    const int runners = card_->gethorsecount();
    auto& acc = acc_[static_cast<std::size_t>(t)];
    // Clears the figures of the previous fill and makes one entry per runner; a negative count is
    // treated as none.
    acc.assign(static_cast<std::size_t>(std::max(runners, 0)), {});
    const int* sel = f->c.cond[t];
    DenmaTotalRow x;
    x.tab = t;
    x.card = card_;
    x.kind = dt_effective_kind(t, f->c.condKind[t]);
    x.category_slots = horse_category_slots(sel);
    // The horse tab: the chosen category first, the others in their order.
    const int shown = horse_category_of_kind(x.kind);
    // Puts the shown category first and keeps the rest in order: with shown 2 the result is
    // 2,0,1,3,4,5,6,7.
    x.order[0] = shown;
    int k = 1;
    for (int i = 0; i < 8; ++i)
        if (i != shown) x.order[static_cast<std::size_t>(k++)] = i;
    // The slot the record, rates and return rate are read from. The horse tab has one slot per
    // category and picks the shown one; the other tabs derive it from kind and selections.
    x.slot = t == 0 ? x.category_slots[static_cast<std::size_t>(shown)] : denma_slot(t, x.kind, sel);
    // Headers that depend on the kind are written on every fill, because a kind command comes here
    // without passing through lay_out.
    const std::span<const DenmaTotalColumn> cols = columns(t);
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (cols[c].title)
            g->SetItem(0, static_cast<int>(c), cols[c].title(x).c_str(), "", black, white, 0, cols[c].bold ? 1 : 0, 1);
    for (int i = 0; i < runners; ++i) {
        // The card holds the totals of one runner at a time. Each pass must calculate, copy and
        // write its row before the next runner replaces them; splitting this into separate loops
        // would give every row the last runner's totals.
        switch (t) {
            case 0: card_->calctotalhorse(i); break;
            case 1: card_->calctotalsire(i); break;
            case 2: card_->calctotaljockey(i); break;
            default: card_->calctotalstable(i); break;
        }
        auto& a = acc[static_cast<std::size_t>(i)];
        // Keeps the return figures of all slots, not just the shown one, as the card's own are
        // overwritten by the next runner.
        for (int s = 0; s < dt_slots; ++s) a[static_cast<std::size_t>(s)] = denma_kaisyu(*card_, s);
        x.horse = card_->horse(i);
        // A fill rates favourites 1 to 18 whatever range is stored.
        x.back = a[static_cast<std::size_t>(x.slot)].calc(1, 18);
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (cols[c].fill != Fill::runner && cols[c].cell) put_cell(*g, i + 1, static_cast<int>(c), cols[c].cell(x));
    }
}

// Works on the frame's current tab. The search has to come before the fill, which would otherwise
// count the old records. The conditions are stored at the end, so the next window opens with them.
void CDenmaTotalView::fill_tab(int new_search) {
    CDenmaTotalFrame* f = frame();
    if (!f) return;
    const int t = f->m_tab;
    if (new_search) search(t);
    fill_grid(t);
    if (CTfmatrix* g = grid(t)) g->Refresh();
    write_denma_total_conditions(f->c);
}

// Rewrites only the return rate column for the stored range of favourites, from the figures
// fill_grid kept. The card is not recalculated.
void CDenmaTotalView::update_return_rates() {
    CDenmaTotalFrame* f = frame();
    if (!f) return;
    const int t = f->m_tab;
    CTfmatrix* g = grid(t);
    if (!g) return;
    const int kind = dt_effective_kind(t, f->c.condKind[t]);
    const int* sel = f->c.cond[t];
    // Must choose the same slot as fill_grid, or the return rate would belong to another record
    // than the one beside it.
    const int slot = t == 0 ? horse_category_slots(sel)[static_cast<std::size_t>(horse_category_of_kind(kind))]
                            : denma_slot(t, kind, sel);
    const std::span<const DenmaTotalColumn> cols = columns(t);
    const auto& acc = acc_[static_cast<std::size_t>(t)];
    DenmaTotalRow x;
    x.tab = t;
    x.card = card_;
    x.kind = kind;
    x.slot = slot;
    x.fill = false;
    for (std::size_t i = 0; i < acc.size(); ++i) {
        // The stored range counts from 0 and calc from 1: 0 and 17 become 1 and 18, the same range
        // a fill uses.
        x.back = acc[i][static_cast<std::size_t>(slot)].calc(f->c.ninkiBegin[t] + 1, f->c.ninkiEnd[t] + 1);
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (cols[c].fill == Fill::return_rate && cols[c].cell)
                put_cell(*g, static_cast<int>(i) + 1, static_cast<int>(c), cols[c].cell(x));
    }
    g->Refresh();
    write_denma_total_ninki(f->c, t);
}

void CDenmaTotalView::check_bets() {
    CDenmaTotalFrame* f = frame();
    CTfmatrix* g = grid(f ? f->m_tab : 0);
    Rect cell;
    // Needs at least one runner below the header. Column 2 is the horse name on all four tabs; its
    // cell in the first runner's row gives the position the dialog is placed by.
    if (!f || !g || g->GetRowCount() < 2 || !g->GetCellRect(1, 2, cell)) return;
    BetCheckRequest request;
    request.horses = bet_check_horses(*g, card_);
    request.top = cell.top;
    request.right = cell.right;
    request.runners = card_ ? card_->gethorsecount() : 0;
    request.racecode = card_ ? card_->racecode : std::string();
    request.grid = g;
    // request is a local and is passed by address, so it must not be kept beyond this call.
    run_kaime_check_over(*f, &request);
}

// tab() cannot be called on a const object, hence the cast; nothing is changed. Gives -1 when
// there is no tab control.
int CDenmaTotalView::selected_tab() const {
    auto* tc = const_cast<CDenmaTotalView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

void CDenmaTotalView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= dt_tabs) return;
    tc->set_cur_sel(index);
    show_selected();
}

// Every change of tab, by mouse or by select_tab, ends here. This keeps m_tab, which commands,
// fills and printing go by, equal to the tab on screen. With no selection all grids are hidden and
// m_tab keeps its value.
void CDenmaTotalView::show_selected() {
    int sel = selected_tab();
    for (int i = 0; i < dt_tabs; ++i)
        if (CTfmatrix* g = grid(i)) g->show(i == sel ? sw::show : sw::hide);
    CDenmaTotalFrame* f = frame();
    if (!f || sel < 0) return;
    f->m_tab = sel;
    f->refresh_panel();
}

void CDenmaTotalView::clicked(int t, const GridClickInfo& info) {
    CTfmatrix* g = grid(t);
    const std::span<const DenmaTotalColumn> cols = columns(t);
    if (!g || info.row < 0 || info.col < 0 || info.col >= static_cast<int>(cols.size())) return;
    if (info.row == 0) {
        // The bracket sorts by the horse number.
        int col = info.col;
        // Moves from the bracket to the number column and uses that column's sort kind too.
        if (cols[static_cast<std::size_t>(col)].sorts_next && col + 1 < static_cast<int>(cols.size())) ++col;
        g->Sort(col, cols[static_cast<std::size_t>(col)].sort);
        return;
    }
    // The link is also the offset of the message sent: a jockey cell has link 3 and sends
    // msg::user + 3. Columns with link 0 do nothing when clicked.
    int link = cols[static_cast<std::size_t>(info.col)].link;
    if (link < 1 || link > 6) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // Copied so that the text stays valid even if handling the message changes the grid.
    // send_message returns only after the message is handled; the receiver must copy the code if
    // it needs it longer.
    std::string data = info.data ? info.data : "";
    CBusyWnd busy(this);
    send_message(main->handle(), msg::user + static_cast<Message>(link), reinterpret_cast<WParam>(data.c_str()), 0);
}

// Hidden grids are moved as well, so a tab shown later already has the right size.
void CDenmaTotalView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    for (auto& g : grids_)
        if (g) g->move(*r);
}

LResult CDenmaTotalView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

// A grid reports a click with its handle in w and a GridClickInfo pointer in l. The handle tells
// which tab it came from; a null l or an unknown handle is dropped, and the message counts as
// handled either way.
LResult CDenmaTotalView::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        for (int i = 0; i < dt_tabs; ++i) {
            CTfmatrix* g = grid(i);
            if (g && l && g->handle() == static_cast<Handle>(w)) {
                clicked(i, *reinterpret_cast<const GridClickInfo*>(l));
                break;
            }
        }
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

// Rebuilds the job from nothing on each print, so lines of an earlier one are not repeated. The
// header, the tab's label and the grid all go by the frame's m_tab.
bool CDenmaTotalView::on_prepare_printing(PrintInfo& info) {
    job_.lines.clear();
    CDenmaTotalFrame* f = frame();
    int t = f ? f->m_tab : 0;
    if (f) f->get_header_text(job_.lines);
    job_.lines.push_back(print_labels[t]);
    job_.grid = grid(t);
    return prepare_printing(info, this);
}

}  // namespace tfdesk
