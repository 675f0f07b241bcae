// The previous day's comments: the race index and the list dialog (266),
// and the window of one race's comments (kind 24).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/watch/pcom.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr const char* ellipsis = "…";
constexpr std::size_t cell_bytes = 100;
constexpr int cell_count = 4;

const Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), navy = rgb(20, 47, 126),
            page_blue = rgb(128, 186, 252), head_blue = rgb(224, 241, 251);

// A slot's text up to its NUL.
std::string slot(const char* p, std::size_t size) { return std::string(p, strnlen(p, size)); }

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

}  // namespace

// --- the race index ------------------------------------------------------------------

std::vector<PcomGroup> pcom_index(const _tagPREVCOMMENTREC* recs, int count) {
    // Groups the records by place in list order. first[race - 1] holds the record's index plus 1,
    // so that 0 can mean no record. If records 0 to 2 are race 11 and record 3 is race 12,
    // first[10] is 1, first[11] is 4 and highest is 12.
    std::vector<PcomGroup> groups;
    for (int i = 0; recs && i < count; ++i) {
        const char* code = recs[i].RACECD;
        // Only a code of exactly 12 digits with a place number up to 9 is used. The race number is
        // limited to 1 to 12 below because race - 1 indexes first.
        if (strnlen(code, sizeof recs[i].RACECD) != 12 || !digits(code, 12) || mui(code, 2) > 9) continue;
        int race = mui(code + 10, 2);
        if (race < 1 || race > 12) continue;
        std::string place(code, 2);
        // Only the last group is compared, so a place that returns after another one starts a
        // second group.
        if (groups.empty() || groups.back().place != place) {
            // At the limit a new place is skipped, but the loop goes on: further records of the
            // last group still count.
            if (static_cast<int>(groups.size()) == pcom_max_groups) continue;
            groups.push_back({place, 0, {}});
        }
        PcomGroup& g = groups.back();
        g.highest = std::max(g.highest, race);
        if (!g.first[race - 1]) g.first[race - 1] = i + 1;
    }
    return groups;
}

// Turns the groups into record indexes, one for each race that has a record. Without show_all only
// the four highest race numbers of a group are considered: highest 12 gives 9 to 12, and highest 3
// starts at 1. The stored values are index plus 1, hence the subtraction.
std::vector<int> pcom_listed(const std::vector<PcomGroup>& groups, bool show_all) {
    std::vector<int> out;
    for (const PcomGroup& g : groups) {
        int from = show_all ? 1 : std::max(1, g.highest - 3);
        for (int r = from; r <= g.highest; ++r)
            if (g.first[r - 1]) out.push_back(g.first[r - 1] - 1);
    }
    return out;
}

// Splits a comment into at most four cells without cutting a character. 250 single-byte characters
// give cells of 100, 100 and 50. With 450, the fourth cell has 150 left, so it takes what fits in
// 100 bytes less the length of "…" and then adds it. A rest of exactly 100 bytes goes in whole.
std::vector<std::string> pcom_comment_cells(std::string_view text) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < text.size() && static_cast<int>(cells.size()) < cell_count) {
        std::string_view rest = text.substr(at);
        if (static_cast<int>(cells.size()) == cell_count - 1 && rest.size() > cell_bytes) {
            // The fourth of a longer comment: as much as fits before "…".
            std::size_t n = win::whole_chars(rest, cell_bytes - std::strlen(ellipsis));
            cells.push_back(std::string(rest.substr(0, n)) + ellipsis);
            break;
        }
        std::size_t n = win::whole_chars(rest, cell_bytes);
        if (n == 0) break;
        cells.emplace_back(rest.substr(0, n));
        at += n;
    }
    return cells;
}

// The text continues from HEAD straight into BODY; either field may fill its whole width without a
// NUL.
std::string pcom_comment(const _tagPREVCOMMENTREC& r) {
    return slot(r.HEAD, sizeof r.HEAD) + slot(r.BODY, sizeof r.BODY);
}

// --- the list dialog -----------------------------------------------------------------

namespace {

DialogTemplate list_template() {
    // Laid out as the special-registration list (224).
    DialogTemplate t;
    t.id = CPcomListDlg::IDD;
    t.caption = "前日コメント";
    t.cx = 330;
    t.cy = 200;
    t.controls = {
        control(CPcomListDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, 6, 6, 318,
                164),
        control(CPcomListDlg::IDC_CLOSE_AFTER, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる",
                visible_tab | bs::auto_check_box, 6, 180, 120, 10),
        control(id::ok, ControlKind::push_button, "表　示", visible_tab | bs::def_push_button, 218, 178, 50, 14),
        control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 274, 178, 50, 14)};
    return t;
}
const DialogTemplate pcom_list_tpl = list_template();
const TemplateRegistration pcom_list_reg(pcom_list_tpl);

}  // namespace

CPcomListDlg::CPcomListDlg(Window*) : Dialog(pcom_list_tpl) {}
CPcomListDlg::~CPcomListDlg() { destroy(); }

bool CPcomListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    if (!l) return true;
    const Font& f = dialog_font();
    l->set_full_row_select(true);
    int width = l->client_rect().width();
    l->insert_column(0, "日付", 0, scale_width(70, f));
    l->insert_column(1, "場所", 0, scale_width(42, f));
    l->insert_column(2, "Ｒ", 1, scale_width(30, f));
    // The first three columns take 142 units together. The last gets what remains after 162, but
    // at least 1 when the list is narrow.
    l->insert_column(3, "レース名", 0, std::max(width - scale_width(162, f), 1));
    int n = get_prevcomment_count();
    const _tagPREVCOMMENTREC* recs = get_prevcommentdata(0);
    bool all = win::get_profile_int("OPTION", "PCOMSHOWALL", 0) == pcom_show_all;
    int row = 0;
    for (int i : pcom_listed(pcom_index(recs, n), all)) {
        const _tagPREVCOMMENTREC& r = recs[i];
        const char* code = r.RACECD;
        char date[32], race[8];
        std::snprintf(date, sizeof date, "%d/%2d/%2d", mui(code + 2, 4), mui(code + 6, 2), mui(code + 8, 2));
        std::snprintf(race, sizeof race, "%d", mui(code + 10, 2));
        int item = l->insert_item(row++, date);
        // The list shows only a selection of the records, so a row number does not tell the
        // record. Its index is kept with the item for on_ok() to read back.
        l->set_item_data(item, i);
        l->set_item_text(item, 1, slot(r.BASYO, sizeof r.BASYO));
        l->set_item_text(item, 2, race);
        l->set_item_text(item, 3, slot(r.RACENAME, sizeof r.RACENAME));
    }
    if (l->item_count() > 0) {
        l->select_item(0);
        l->set_focused_item(0);
    }
    if (Button* b = button(IDC_CLOSE_AFTER)) b->set_check(win::get_profile_int("OPTION", "CLOSEDLG", 0) ? 1 : 0);
    return true;
}

LResult CPcomListDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST && hdr.code == nm::dbl_clk) {
        if (reinterpret_cast<const ListNotify&>(hdr).item >= 0) on_ok();
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// Sends the selected record to the main window and closes the dialog only when the box is ticked;
// otherwise another race can be opened. The pointer into the held list is sent, not a copy,
// because CPcomFrame::open() finds the record's place in the list by its address.
void CPcomListDlg::on_ok() {
    ListView* l = list_view(IDC_LIST);
    int item = l ? l->selected_item() : -1;
    if (item < 0) return;
    const _tagPREVCOMMENTREC* rec = get_prevcommentdata(static_cast<int>(l->item_data(item)));
    if (!rec) return;
    {
        CBusyWnd busy(this);
        if (Window* main = main_window()) send_message(main->handle(), WM_OPEN_PCOM, reinterpret_cast<WParam>(rec), 0);
    }
    // Stored only when a race was sent.
    Button* close = button(IDC_CLOSE_AFTER);
    int close_after = close && close->check() ? 1 : 0;
    win::write_profile_int("OPTION", "CLOSEDLG", close_after);
    if (close_after) end_dialog(id::ok);
}

void run_pcom_list(CMainFrame& frame) {
    CPcomListDlg dlg(&frame);
    dlg.do_modal(&frame);
}

// --- the grid ------------------------------------------------------------------------

namespace {

// The comment grid's cells: the number, the name (a link to the horse
// where the record has a code) and the comment's cells.
GridCell number_cell(const PcomRow& x) {
    char number[16];
    // The number is held as text: "07" is shown as 7, and a field without a number as 0.
    std::snprintf(number, sizeof number, "%d", std::atoi(slot(x.record->UMABAN, sizeof x.record->UMABAN).c_str()));
    return {number, "", black, white, 0, 0, 1};
}
// A horse the horse table does not know has no code and no link.
GridCell name_cell(const PcomRow& x) {
    const _tagPREVCOMMENTREC& r = *x.record;
    std::string code = slot(r.UMACD, sizeof r.UMACD);
    // Only a code of exactly 7 characters with no blank makes a link. Otherwise the cell's data is
    // empty, and clicked() ignores a horse cell without data.
    const bool linked = code.size() == 7 && code.find(' ') == std::string::npos;
    return {slot(r.KBAMEI, sizeof r.KBAMEI), linked ? code : "", black, white, static_cast<std::int16_t>(linked ? 1 : 0), 0, 0};
}
// Cell c of the comment, keyed by the record's place.
template <int c>
GridCell comment_cell(const PcomRow& x) {
    // A short comment leaves its later cells without data, so a click on them opens nothing.
    if (c >= static_cast<int>(x.cells.size())) return {"", "", black, white, 0, 0, 0};
    // The record's index is stored as text in the cell's data because, after a sort, the row
    // number no longer leads to the record.
    return {x.cells[static_cast<std::size_t>(c)], std::to_string(x.index), black, white, 0, 0, 0};
}
static_assert(cell_count == 4, "one column per comment cell");

using Click = PcomColumn::Click;
// CPcomGrid keeps only a span over the columns, so this table needs static lifetime. The click
// kind decides what clicked() does with the cell's data.
const PcomColumn grid_columns[] = {
    {"馬", 20, false, 1, number_cell, Click::none},
    {"馬名", 150, true, 0, name_cell, Click::horse},
    {"コメント", 610, true, 0, comment_cell<0>, Click::comment},
    {"コメント", 610, true, 0, comment_cell<1>, Click::comment},
    {"コメント", 610, true, 0, comment_cell<2>, Click::comment},
    {"コメント", 610, true, 0, comment_cell<3>, Click::comment},
};

}  // namespace

CPcomGrid::CPcomGrid() = default;

CPcomGrid::~CPcomGrid() {
    // The popup was created with this grid as its parent, so it goes before the grid's own window.
    popup_.reset();
    destroy();
}

std::span<const PcomColumn> pcom_grid_columns() { return grid_columns; }

void CPcomGrid::fill(const _tagPREVCOMMENTREC* first, int count) { fill(first, count, grid_columns); }

// Builds a header row and one row per record. The grid keeps the record pointer and the column
// span without copying either, so both must outlive it or be replaced by another fill(). clicked()
// reads them later. A null first leaves only the header row.
void CPcomGrid::fill(const _tagPREVCOMMENTREC* first, int count, std::span<const PcomColumn> columns) {
    first_ = first;
    count_ = first ? count : 0;
    columns_ = columns;
    const int cols = static_cast<int>(columns.size());
    Init(this, count_ + 1, cols, 2, 0, 1, 4);
    const Font* font = nullptr;
    // Inside a dialog the column widths are scaled to the dialog's font; under any other parent
    // they are used as they stand.
    if (Window* p = parent(); p && dynamic_cast<Dialog*>(p)) font = &static_cast<Dialog*>(p)->dialog_font();
    for (int c = 0; c < cols; ++c) {
        const PcomColumn& col = columns[static_cast<std::size_t>(c)];
        SetItem(0, c, col.caption, "", black, white, 0, col.bold ? 1 : 0, 1);
        SetColWidth(c, font ? scale_width(col.width, *font) : col.width, 0);
    }
    for (int j = 0; j < count_; ++j) {
        PcomRow x;
        x.record = &first_[j];
        x.index = j;
        x.cells = pcom_comment_cells(pcom_comment(first_[j]));
        for (int c = 0; c < cols; ++c) {
            const PcomColumn& col = columns[static_cast<std::size_t>(c)];
            if (!col.cell) continue;
            put_cell(*this, j + 1, c, col.cell(x));
        }
    }
    Refresh();
}

// A click on the header row sorts by that column, one on a horse opens it by its code, and one on
// a comment shows the full text. Any click with a row of 0 or more first hides the popup, so an
// old comment does not stay beside a new selection.
void CPcomGrid::clicked(int col, int row, const std::string& data) {
    if (row < 0) return;
    if (popup_ && popup_->is_created()) popup_->show(sw::hide);
    if (col < 0 || static_cast<std::size_t>(col) >= columns_.size()) return;
    const PcomColumn& column = columns_[static_cast<std::size_t>(col)];
    if (row == 0) {
        Sort(col, column.sort);
        return;
    }
    if (column.click == Click::horse) {
        if (data.empty()) return;
        CBusyWnd busy(this);
        if (Window* main = main_window())
            send_message(main->handle(), WM_OPEN_HORSE, reinterpret_cast<WParam>(data.c_str()), 0);
        return;
    }
    if (column.click != Click::comment || data.empty()) return;
    // The data is the index that comment_cell() wrote; it is checked against the current count
    // before it is used on first_.
    int j = std::atoi(data.c_str());
    if (j < 0 || j >= count_) return;
    // The whole comment, which the cells may show only the start of.
    if (!popup_) popup_ = std::make_unique<CTextPopupDlg>(this);
    if (!popup_->is_created() && !popup_->create_modeless(this)) return;
    popup_->set_text(pcom_comment(first_[j]).c_str());
    Rect cell;
    if (GetCellRect(GetRow(), col, cell)) {
        // The popup keeps its size and takes the cell's lower left corner as its upper left. With
        // a cell at left 10 and bottom 60, a popup of 300 by 120 gets 10, 60, 310, 180.
        Rect r = popup_->window_rect();
        popup_->move({cell.left, cell.bottom, cell.left + r.width(), cell.bottom + r.height()});
    }
    popup_->show(sw::show);
}

LResult CPcomGrid::window_proc(Message m, WParam w, LParam l) {
    // The grid handles its own click message here. The handle test leaves clicks that come from
    // another grid to the base class.
    if (m == WM_GRIDCLICKED && static_cast<Handle>(w) == handle()) {
        const auto* info = reinterpret_cast<const GridClickInfo*>(l);
        if (info) clicked(info->col, info->row, info->data ? info->data : "");
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

void CPcomGrid::on_kill_focus(Window* next) {
    CTfmatrix::on_kill_focus(next);
    // The popup stays when it is the window that takes the focus; otherwise clicking into it would
    // hide it.
    if (popup_ && popup_->is_created() && next != popup_.get()) popup_->show(sw::hide);
}

// --- the frame and the view ------------------------------------------------------------

CPcomFrame::CPcomFrame() = default;
CPcomFrame::~CPcomFrame() { destroy(); }

// Copies the records into records_, so the window does not depend on the held list afterwards. The
// run starts at the given record, not at the race's first one; pcom_index() hands out the first,
// so the list dialog gets the whole run. An empty race code is refused.
bool CPcomFrame::open(const _tagPREVCOMMENTREC& rec) {
    std::string code = slot(rec.RACECD, sizeof rec.RACECD);
    if (code.empty()) return false;
    records_.clear();
    // The run of the race in the held list from this record on, or the
    // record alone when it is not one of the list.
    int n = get_prevcomment_count(), at = -1;
    for (int i = 0; i < n; ++i)
        if (get_prevcommentdata(i) == &rec) {
            at = i;
            break;
        }
    if (at < 0) {
        records_.push_back(rec);
    } else {
        for (int i = at; i < n; ++i) {
            const _tagPREVCOMMENTREC* r = get_prevcommentdata(i);
            // The first record with another race code ends the run, even if the race appears again
            // further on.
            if (slot(r->RACECD, sizeof r->RACECD) != code) break;
            records_.push_back(*r);
        }
    }
    m_kind = 24;
    m_key = code;
    m_title = "<前日コメント>" + slot(rec.BASYO, sizeof rec.BASYO) + slot(rec.RACE, sizeof rec.RACE) +
              slot(rec.RACENAME, sizeof rec.RACENAME);
    return true;
}

std::unique_ptr<ViewBase> CPcomFrame::make_form_view() {
    auto v = std::make_unique<CPcomView>();
    view_ = v.get();
    return v;
}

void CPcomFrame::fill_summary(CPageView& view) {
    if (records_.empty()) return;
    DeskProgram* p = desk();
    const Font* font = p ? p->m_fontPGothic9.get() : nullptr;
    const _tagPREVCOMMENTREC& r = records_.front();
    std::string code = slot(r.RACECD, sizeof r.RACECD);
    view.select_page(0);
    if (!view.new_page(page_blue, white, navy)) return;
    view.new_line();
    static const int widths[] = {40};
    if (view.make_table(font, 2, 1, widths)) {
        const char* c = code.c_str();
        char day[96];
        // A code shorter than 12 characters prints zeros for the date instead of reading past its
        // end. "052024052611" gives "2024/ 5/26".
        std::snprintf(day, sizeof day, "%d/%2d/%2d %s %s", code.size() >= 12 ? mui(c + 2, 4) : 0,
                      code.size() >= 12 ? mui(c + 6, 2) : 0, code.size() >= 12 ? mui(c + 8, 2) : 0,
                      slot(r.BASYO, sizeof r.BASYO).c_str(), slot(r.RACE, sizeof r.RACE).c_str());
        view.set_table_item(font, black, head_blue, 0, 0, 0, 2, day, PLK_DENMA, c);
        view.set_table_item(font, black, head_blue, 0, 1, 0, 2, slot(r.RACENAME, sizeof r.RACENAME).c_str(),
                            PLK_DENMA, c);
    }
    view.new_line();
}

void CPcomFrame::release_object() {
    records_.clear();
    view_ = nullptr;
}

// Returns null when there is no record or its race code is empty. The record is an untyped
// pointer, so the sender must pass a _tagPREVCOMMENTREC.
FramePtr open_pcom(const OpenRequest& request) {
    if (!request.record) return nullptr;
    register_comment_images();
    auto frame = std::make_unique<CPcomFrame>();
    if (!frame->open(*static_cast<const _tagPREVCOMMENTREC*>(request.record))) return nullptr;
    return frame;
}

namespace {

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CPcomView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CPcomView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate pcom_view_tpl = view_template();
const TemplateRegistration pcom_view_reg(pcom_view_tpl);

}  // namespace

CPcomView::CPcomView() : FormView(pcom_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CPcomView::~CPcomView() {
    grid_.destroy();
    destroy();
}

// Creates the grid once, after the tab has its size and item, because display_rect() depends on
// both. If the grid cannot be created, the form stays with the tab alone.
void CPcomView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || grid_.is_created()) return;
    tc->place(client_rect());
    tc->insert_item(0, "前日コメント");
    if (!grid_.create(this, ws::child | ws::visible | ws::vscroll | ws::hscroll | ws::tab_stop, tc->display_rect(), "",
                      IDC_GRID, ws::ex_client_edge))
        return;
    // The frame may be further up than the direct parent, so the chain is walked until one is
    // found.
    CPcomFrame* f = nullptr;
    for (Window* w = parent(); w && !f; w = w->parent()) f = dynamic_cast<CPcomFrame*>(w);
    // The grid points into the frame's records_, so that vector must not change while the grid
    // uses it. An empty vector is passed as null and leaves only the header.
    grid_.fill(f && !f->records().empty() ? f->records().data() : nullptr,
               f ? static_cast<int>(f->records().size()) : 0);
}

void CPcomView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    TabControl* tc = tab(IDC_TAB);
    if (!tc) return;
    tc->place({0, 0, cx, cy});
    if (grid_.is_created()) grid_.move(tc->display_rect());
}

}  // namespace tfdesk
