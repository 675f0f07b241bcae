// The item editor "ユーザ理論設定" (134): a theory's name, UID, keywords,
// categories and up to ten weighted items with their parameters, the
// weight graph and its legend. A save stores the whole theory at once.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "templates.h"
#include "tfbase/records.h"
#include "tfcore/KTheories.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "ui/controls.h"
#include "ui/dc.h"

namespace tftheory {

using namespace ui;

namespace {

constexpr unsigned stop_icon = win::mb_ok | win::mb_iconerror;
constexpr unsigned warn_icon = win::mb_ok | win::mb_iconwarning;

// The row of a control id and which control of the row it is.
struct RowControl {
    int row = -1;
    int which = -1;  // 0 check .. 6 second parameter
};
// The index in all[] becomes which, and on_command and on_hscroll switch on it, so the order of
// that array and those cases must change together. The slider of the third row gives {2, 3}. An id
// outside the rows gives {-1, -1}, which the callers recognise by row < 0.
RowControl row_of(int id) {
    for (int r = 0; r < editor_rows; ++r) {
        const EditorRowIds& ids = editor_row_ids[r];
        const int all[] = {ids.check, ids.category, ids.item, ids.slider, ids.weight, ids.param1, ids.param2};
        for (int k = 0; k < 7; ++k)
            if (all[k] == id) return {r, k};
    }
    return {};
}

// A record field may fill its whole array without a terminating null, so the length is bounded by
// the array's size.
std::string field(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

}  // namespace

// ---- the graph and its legend ---------------------------------------------------------

void CRironGraph::set_weights(const std::array<int, editor_category_count>& w) {
    weights_ = w;
    // Weights set before the window exists are kept and shown by its first paint.
    if (is_created()) invalidate();
}

// Paints one horizontal bar, split among the categories in table order. segment_widths turns the
// weights into pixel widths for the current client width, so a resized bar is divided afresh.
void CRironGraph::on_paint() {
    PaintDC dc(*this);
    Rect r = client_rect();
    auto widths = segment_widths(weights_, r.width());
    int total = 0;
    for (int w : widths) total += w;
    // With no width to show, as when no row is checked, the whole bar is painted black and not
    // left unpainted.
    if (total == 0) {
        dc.fill_rect(r, rgb(0, 0, 0));
        return;
    }
    int x = r.left;
    for (int k = 0; k < editor_category_count; ++k) {
        if (widths[k] <= 0) continue;
        dc.fill_rect({x, r.top, x + widths[k], r.bottom}, editor_categories[k].colour);
        x += widths[k];
    }
}

// The size of the character ■ in the legend's font is the unit of the layout: a column is six
// units wide, the first line takes four categories and the second the rest. With a unit of 12
// pixels, category 5 falls on the second line in the second column, at left 72 and top 12.
void CGraphLegend::on_paint() {
    PaintDC dc(*this);
    dc.select_font(font_);
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(sys_color(syscolor::btn_text));
    Size e = dc.text_extent("■");
    const int s = std::max(e.cx, e.cy);
    for (int k = 0; k < editor_category_count; ++k) {
        const int line = k < 4 ? 0 : 1, col = k < 4 ? k : k - 4;
        const int left = 6 * s * col, top = line * s;
        Rect square{left, top, left + s, top + s};
        dc.fill_rect(square, editor_categories[k].colour);
        dc.draw_edge(square, edge::sunken, edge::rect);
        dc.text_out(left + s, top, editor_categories[k].legend);
    }
}

// ---- the editor -----------------------------------------------------------------------------

CTheoryEditDlg::CTheoryEditDlg(KTheories* theories, int code, Window* parent)
    : Dialog(editor_template()), m_code(code), theories_(theories) {
    (void)parent;
}

// The window goes here, while the graph, the legend and this class's overrides still exist; in the
// base destructor virtual calls would no longer reach this class.
CTheoryEditDlg::~CTheoryEditDlg() { destroy(); }

// Gives the theory item's number, which fill_items put into the entry's item data, and not the
// index in the combo. 0 stands for no selection.
int CTheoryEditDlg::row_item(int row) const {
    ComboBox* c = combo(editor_row_ids[row].item);
    int sel = c->cur_sel();
    return sel < 0 ? 0 : static_cast<int>(c->item_data(sel));
}

// Looks up first whether the row's item has a parameter k at all; without one the value is 0,
// whatever the combo holds. SaveTheory can therefore ask for both parameters of any checked row.
int CTheoryEditDlg::row_param(int row, int k) const {
    int pos = KTheories::getitemofst(row_item(row));
    int k0 = 0, k1 = 0;
    KTheories::getparams(pos, k0, k1);
    if ((k == 0 ? k0 : k1) == 0) return 0;
    ComboBox* c = combo(k == 0 ? editor_row_ids[row].param1 : editor_row_ids[row].param2);
    int sel = c->cur_sel();
    return sel < 0 ? 0 : static_cast<int>(c->item_data(sel));
}

bool CTheoryEditDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Filling the controls can send the same notifications as the user's own changes. While
    // loading_ is set, on_command passes those of the rows to the base class, so that no default
    // overwrites a stored value.
    loading_ = true;
    // Saving as a new theory is offered only for one that is already stored; for a new one the
    // ordinary save does the same.
    button(IDC_EDIT_SAVENEW)->show(m_code != -1 ? sw::show : sw::hide);
    for (const EditorRowIds& r : editor_row_ids) {
        track_bar(r.slider)->set_range(1, 100);
        track_bar(r.slider)->set_pos(100);
        // Three characters allow typed weights above the slider's maximum of 100; on_command
        // treats those separately.
        edit(r.weight)->set_limit(3);
    }
    edit(IDC_EDIT_NAME)->set_limit(255);
    edit(IDC_EDIT_UID)->set_limit(8);
    std::string name, uid;
    if (m_code == -1) {
        char buf[64];
        // The proposed name counts on from the number of stored theories: with 12 stored it ends
        // in 13. It is only a proposal and is not checked against existing names.
        std::snprintf(buf, sizeof buf, "新規理論%d", get_theory_count() + 1);
        name = buf;
    } else {
        auto* m = static_cast<_tagTHEORYMREC*>(get_zqtheory_m(m_code, 0));
        if (get_rec_size(m) == 1) {
            name = field(m[0].NAME, sizeof m[0].NAME);
            uid = field(m[0].UID, sizeof m[0].UID);
        } else {
            name = "??";
        }
        release_data(m);
        auto* cats = static_cast<_tagTHNAMEREC*>(get_zqthcategory(m_code));
        // The records are copied into the member, since the dialog needs them until the save and
        // the buffer is released at once.
        m_categories.assign(cats, cats + get_rec_size(cats));
        release_data(cats);
        auto* tags = static_cast<_tagTHNAMEREC*>(get_zqthtag(m_code));
        std::string keywords;
        for (int i = 0, n = get_rec_size(tags); i < n; ++i) {
            if (i) keywords += ' ';
            // The keywords are joined with single spaces into one line of text, which SaveTheory
            // later hands to stored_tags.
            keywords += field(tags[i].TEXT, sizeof tags[i].TEXT);
        }
        release_data(tags);
        while (!keywords.empty() && keywords.back() == ' ') keywords.pop_back();
        set_item_text(IDC_EDIT_KEYWORD, keywords);
    }
    set_item_text(IDC_EDIT_NAME, name);
    set_item_text(IDC_EDIT_UID, uid);
    // Every row gets its category list and the items of category 0 before LoadTheory runs, because
    // LoadTheory only selects in the category combos and takes the category of an unused row from
    // them.
    for (int r = 0; r < editor_rows; ++r) {
        ComboBox* c = combo(editor_row_ids[r].category);
        for (const EditorCategory& cat : editor_categories) c->add_string(cat.combo);
        c->set_cur_sel(0);
        fill_items(r, 0);
    }
    LoadTheory(m_code);
    // The graph takes the placeholder's place, the legend the static's.
    auto place = [&](int id) {
        for (const ControlTemplate& t : dialog_template().controls)
            if (t.id == id) return map_dialog_rect(t.rect, units());
        return Rect{};
    };
    // The graph is created before the UpdateGraph below, and takes its rectangle from the dialog
    // template, converted from dialog units to pixels.
    graph_.create(this, ws::child | ws::visible, place(IDC_EDIT_GRAPH_PLACE), "RironGraph", IDC_EDIT_GRAPH,
                  ws::ex_client_edge);
    item(IDC_EDIT_GRAPH_PLACE)->show(sw::hide);
    legend_ = std::make_unique<CGraphLegend>(&dialog_font());
    legend_->set_background(sys_color(syscolor::btn_face));
    legend_->create(this, ws::child | ws::visible, place(IDC_EDIT_LEGEND), "", 0);
    item(IDC_EDIT_LEGEND)->show(sw::hide);
    loading_ = false;
    // LoadTheory does not touch the graph, and the row commands that would update it were held
    // back by loading_, so the first sums are set here.
    UpdateGraph();
    // dropped_ counts the items beyond the ten rows, so the total named in the message is the sum:
    // 13 stored items give dropped_ 3, and 3 + 10 is shown.
    if (dropped_ > 0)
        show_message(this, win::mb_ok | win::mb_iconinformation,
                     "この理論には%d個の理論項目があります。\n編集できるのは先頭の10個です。", dropped_ + editor_rows);
    return true;
}

// Selects nothing itself: the caller must pick an item before it uses row_item, which would
// otherwise give 0. The positions are counted from 1, while getitemname and getitemno take them
// from 0, hence the p - 1.
void CTheoryEditDlg::fill_items(int row, int category) {
    ComboBox* c = combo(editor_row_ids[row].item);
    c->reset_content();
    for (int p : category_positions(category)) {
        int at = c->add_string(KTheories::getitemname(p - 1));
        c->set_item_data(at, KTheories::getitemno(p - 1));
    }
}

void CTheoryEditDlg::show_description(int row) {
    const char* d = KTheories::getdescex(row_item(row));
    set_item_text(IDC_EDIT_DESC, d ? d : "");
}

// Rebuilds both parameter combos for the item now selected in the row, so the item must be chosen
// first. With defaults set, v1 and v2 are replaced by the item's own defaults; LoadTheory passes
// false to keep the stored values.
void CTheoryEditDlg::item_changed(int row, bool defaults, int v1, int v2) {
    const int no = row_item(row);
    const int pos = KTheories::getitemofst(no);
    int kinds[2] = {0, 0};
    KTheories::getparams(pos, kinds[0], kinds[1]);
    if (defaults) KTheories::getdefault(pos, v1, v2);
    show_description(row);
    const int values[2] = {v1, v2};
    for (int k = 0; k < 2; ++k) {
        ComboBox* c = combo(k == 0 ? editor_row_ids[row].param1 : editor_row_ids[row].param2);
        c->reset_content();
        // A kind of 0 means that the item has no such parameter. The combo is left empty and
        // disabled.
        if (kinds[k] == 0) {
            c->enable(false);
            continue;
        }
        c->enable(true);
        for (const ParamChoice& p : param_choices(kinds[k])) c->set_item_data(c->add_string(p.text), p.value);
        // The first choice stands when no choice has the wanted value, so a filled combo is not
        // left without a selection.
        if (c->count() > 0) c->set_cur_sel(0);
        for (int i = 0; i < c->count(); ++i)
            if (c->item_data(i) == values[k]) {
                c->set_cur_sel(i);
                break;
            }
    }
}

void CTheoryEditDlg::category_changed(int row) {
    int cat = combo(editor_row_ids[row].category)->cur_sel();
    // cur_sel is negative when nothing is selected; the first category then serves, as the value
    // indexes editor_categories below.
    if (cat < 0 || cat >= editor_category_count) cat = 0;
    fill_items(row, cat);
    ComboBox* items = combo(editor_row_ids[row].item);
    if (editor_categories[cat].default_index < items->count()) items->set_cur_sel(editor_categories[cat].default_index);
    item_changed(row, true);
}

// The check box is not among these controls, so a row that is off can be switched on again. A
// parameter combo needs both the row to be on and the item to have that parameter.
void CTheoryEditDlg::enable_row(int row, bool on) {
    const EditorRowIds& r = editor_row_ids[row];
    for (int id : {r.item, r.slider, r.weight, r.category}) item(id)->enable(on);
    int kinds[2] = {0, 0};
    KTheories::getparams(KTheories::getitemofst(row_item(row)), kinds[0], kinds[1]);
    item(r.param1)->enable(on && kinds[0] != 0);
    item(r.param2)->enable(on && kinds[1] != 0);
}

// Fills the ten rows from the stored items and puts the remaining rows on their category's default
// item, switched off. A code of -1 has no stored items. The category combos must be filled before
// the call.
void CTheoryEditDlg::LoadTheory(int code) {
    const bool was = loading_;
    loading_ = true;
    auto* items = code >= 0 ? static_cast<_tagTHITEMROWREC*>(get_zqitems(code)) : nullptr;
    const int stored = get_rec_size(items);
    // Ten rows: a theory of more items shows its first ten.
    const int n = std::min(stored, editor_rows);
    // Kept for the notice on opening and for the question in save: 13 stored items give 3, ten or
    // fewer give 0.
    dropped_ = std::max(stored - editor_rows, 0);
    for (int i = 0; i < n; ++i) {
        const EditorRowIds& r = editor_row_ids[i];
        const int no = items[i].ITEM;
        const int cat = item_category(no);
        combo(r.category)->set_cur_sel(cat);
        fill_items(i, cat);
        ComboBox* c = combo(r.item);
        int found = -1;
        for (int k = 0; k < c->count(); ++k)
            if (c->item_data(k) == no) {
                found = k;
                break;
            }
        // Only an item that its category's list offers is checked and enabled; otherwise the row
        // stays unchecked.
        if (found >= 0) {
            c->set_cur_sel(found);
            for (int id : {r.item, r.param1, r.param2, r.category, r.slider, r.weight}) item(id)->enable(true);
            button(r.check)->set_check(1);
            track_bar(r.slider)->set_pos(items[i].IVALUE);
        } else {
            button(r.check)->set_check(0);
        }
        // Parameters are found by the item's stored ITEMNO and not by the row. A missing one
        // counts as 0, and the values are copied before the buffer is released.
        auto* params = static_cast<_tagTHPARAMROWREC*>(get_zqitemparam(code, items[i].ITEMNO));
        const int np = get_rec_size(params);
        const int v1 = np > 0 ? params[0].PVALUE : 0, v2 = np > 1 ? params[1].PVALUE : 0;
        release_data(params);
        item_changed(i, false, v1, v2);
        // item_changed enables the parameter combos by the item's kinds alone, so switching the
        // row off has to come after it. The same order holds for the unused rows below.
        if (found < 0) enable_row(i, false);
    }
    release_data(items);
    for (int i = n; i < editor_rows; ++i) {
        const EditorRowIds& r = editor_row_ids[i];
        int cat = combo(r.category)->cur_sel();
        if (cat < 0 || cat >= editor_category_count) cat = 0;
        ComboBox* c = combo(r.item);
        if (editor_categories[cat].default_index < c->count()) c->set_cur_sel(editor_categories[cat].default_index);
        item_changed(i, true);
        enable_row(i, false);
        button(r.check)->set_check(0);
    }
    for (const EditorRowIds& r : editor_row_ids) set_item_int(r.weight, track_bar(r.slider)->pos());
    show_description(0);
    // Puts back the earlier value instead of clearing it: on_init_dialog calls this with loading_
    // already set and still has controls to create.
    loading_ = was;
}

// Adds up the typed weights of the checked rows by category. Two checked rows of one category with
// 30 and 50 give that category 80; unchecked rows add nothing.
void CTheoryEditDlg::UpdateGraph() {
    std::array<int, editor_category_count> sums{};
    for (const EditorRowIds& r : editor_row_ids) {
        if (!button(r.check)->check()) continue;
        int cat = combo(r.category)->cur_sel();
        if (cat < 0 || cat >= editor_category_count) continue;
        sums[static_cast<std::size_t>(cat)] += weight_value(item_text(r.weight));
    }
    graph_.set_weights(sums);
}

bool CTheoryEditDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_EDIT_SAVENEW && code == bn::clicked) {
        save(true);
        return true;
    }
    if (id == IDC_EDIT_CATEGORY && code == bn::clicked) {
        choose_categories();
        return true;
    }
    RowControl rc = row_of(id);
    // Everything that is not a row control, the OK button included, goes to the base class, and so
    // do the rows' own notifications while the dialog is loading.
    if (rc.row < 0 || loading_) return Dialog::on_command(id, code, control);
    const EditorRowIds& r = editor_row_ids[rc.row];
    // The cases are the positions in row_of. The slider, 3, reports through on_hscroll, and the
    // parameter combos, 5 and 6, need no action because SaveTheory reads them itself.
    switch (rc.which) {
        case 0:
            if (code != bn::clicked) break;
            enable_row(rc.row, button(r.check)->check() != 0);
            UpdateGraph();
            return true;
        case 1:
            if (code != cbn::sel_change) break;
            category_changed(rc.row);
            UpdateGraph();
            return true;
        case 2:
            if (code != cbn::sel_change) break;
            item_changed(rc.row, true);
            UpdateGraph();
            return true;
        case 4:
            if (code != en::change) break;
            // Up to 100 moves the slider (which keeps to 1..100); more only
            // counts in the graph.
            if (int v = weight_value(item_text(r.weight)); v <= 100) track_bar(r.slider)->set_pos(std::max(v, 1));
            UpdateGraph();
            return true;
        default: break;
    }
    return Dialog::on_command(id, code, control);
}

void CTheoryEditDlg::on_hscroll(int code, int pos, Window* bar) {
    (void)code;
    (void)pos;
    if (!bar) return;
    RowControl rc = row_of(bar->id());
    if (rc.row < 0 || rc.which != 3) return;
    const EditorRowIds& r = editor_row_ids[rc.row];
    // The position is read from the track bar and not from the message. Should the new text come
    // back as en::change, it sets the slider to where it already is.
    set_item_int(r.weight, track_bar(r.slider)->pos());
    UpdateGraph();
}

void CTheoryEditDlg::on_ok() { save(false); }

void CTheoryEditDlg::save(bool as_new) {
    // Both values are kept because saving as new changes them before the store is tried. A failure
    // puts them back, and the dialog goes on editing the theory it was opened for.
    const int old_code = m_code, old_new = m_new;
    WaitCursor wait;
    bool any = false;
    for (const EditorRowIds& r : editor_row_ids) any = any || button(r.check)->check();
    if (!any) {
        show_message(this, warn_icon, "１つ以上の理論項目を指定してください。");
        item(editor_row_ids[0].check)->set_focus();
        return;
    }
    if (item_text(IDC_EDIT_NAME).empty()) {
        show_message(this, warn_icon, "理論名を設定してください。");
        item(IDC_EDIT_NAME)->set_focus();
        return;
    }
    // Saved in place, a theory of more than ten items loses the rest.
    if (!as_new && m_code != -1 && dropped_ > 0 &&
        show_message(this, win::mb_yesno | win::mb_iconquestion,
                     "11番目以降の理論項目（%d個）は保存されずに削除されます。\nよろしいですか？", dropped_) != win::id_yes)
        return;
    // With the code at -1 SaveTheory takes the fresh path, and the theory that was opened keeps
    // its record.
    if (as_new) {
        m_code = -1;
        m_new = 1;
    }
    if (!SaveTheory()) {
        m_code = old_code;
        m_new = old_new;
        return;
    }
    if (m_code != -1) end_dialog(id::ok);
}

// Gathers the controls into one TheoryWhole, which holds plain pointers into the local vectors;
// these must live until store_theory_whole returns. Changes m_code and m_new only after a
// successful store of a new theory.
bool CTheoryEditDlg::SaveTheory() {
    const std::string name = stored_name(item_text(IDC_EDIT_NAME));
    const std::string uid = stored_uid(item_text(IDC_EDIT_UID));
    const bool fresh = m_code == -1;
    TheoryWhole w;
    w.master.CODE = m_code;
    // At most the array's size less one is copied, which keeps the last byte free for the
    // terminating null.
    std::memcpy(w.master.UID, uid.data(), std::min(uid.size(), sizeof w.master.UID - 1));
    std::memcpy(w.master.NAME, name.data(), std::min(name.size(), sizeof w.master.NAME - 1));
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    for (int row = 0; row < editor_rows; ++row) {
        const EditorRowIds& r = editor_row_ids[row];
        if (!button(r.check)->check()) continue;
        // Counts the checked rows only, so the stored numbers have no gaps: with the first and
        // fourth rows checked the items become 0 and 1. The two parameter records of an item carry
        // the same number.
        const int n = static_cast<int>(items.size());
        // The weight stored is the slider's position, from 1 to 100, and not the typed text.
        items.push_back({m_code, n, row_item(row), track_bar(r.slider)->pos()});
        params.push_back({m_code, n, 0, row_param(row, 0)});
        params.push_back({m_code, n, 1, row_param(row, 1)});
    }
    const std::vector<std::string> tags = stored_tags(item_text(IDC_EDIT_KEYWORD));
    std::vector<const char*> tag_ptrs;
    for (const std::string& t : tags) tag_ptrs.push_back(t.c_str());
    // The pointers are taken only now that the vectors have stopped growing; a later push_back
    // could move their contents.
    w.items = items.data();
    w.item_count = static_cast<int>(items.size());
    w.params = params.data();
    w.param_count = static_cast<int>(params.size());
    w.categories = m_categories.data();
    w.category_count = static_cast<int>(m_categories.size());
    w.tags = tag_ptrs.data();
    w.tag_count = static_cast<int>(tag_ptrs.size());
    w.keep_links = 0;
    // One transaction: a failure leaves the stored theory as it was and the
    // dialog open.
    const int code = store_theory_whole(&w);
    if (code < 0) {
        show_message(this, stop_icon, fresh ? "%sの登録に失敗しました。" : "%sの更新に失敗しました。", name.c_str());
        return false;
    }
    if (fresh) {
        m_new = 1;
        // The new code is how the caller finds the theory: the list dialog reads m_code and m_new
        // once the editor has closed.
        m_code = code;
    }
    return true;
}

void CTheoryEditDlg::choose_categories() {
    CCategorySelectDlg d(m_categories, m_code, this);
    // The choice changes only the copy held by this dialog and reaches the store with the next
    // save. A cancelled selection leaves the copy as it was.
    if (d.do_modal(this) == id::ok) m_categories = std::move(d.m_chosen);
}

}  // namespace tftheory
