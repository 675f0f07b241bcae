// The category dialogs (131): the item editor's choice with check boxes,
// where categories are made and deleted, and the main dialog's list with
// the number of theories in each, whose "検索" filters the main list.
#include <cstring>

#include "templates.h"
#include "tfbase/records.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"

namespace tftheory {

using namespace ui;

namespace {

constexpr unsigned stop_icon = win::mb_ok | win::mb_iconerror;

// TEXT may fill its whole array without a terminating zero; strnlen stops at the array's size.
std::string name_of(const _tagTHNAMEREC& r) { return std::string(r.TEXT, strnlen(r.TEXT, sizeof r.TEXT)); }

// The list's client width for its columns, less the scroll bar.
int list_width(const ListView& l) { return l.client_rect().width() - system_metric(sm::cx_vscroll); }

}  // namespace

// ---- the choice ---------------------------------------------------------------------------

CCategorySelectDlg::CCategorySelectDlg(std::vector<_tagTHNAMEREC> chosen, int code, Window* parent)
    : Dialog(category_template()), m_chosen(std::move(chosen)), m_code(code) {
    (void)parent;
    // Makes the control a CSortListCtrl, which the unchecked static_cast in list() relies on.
    use_control<CSortListCtrl>(IDC_CAT_LIST);
}

CCategorySelectDlg::~CCategorySelectDlg() { destroy(); }

CSortListCtrl& CCategorySelectDlg::list() const { return *static_cast<CSortListCtrl*>(list_view(IDC_CAT_LIST)); }

bool CCategorySelectDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    CSortListCtrl& l = list();
    // The number column has width 0: it is out of sight but keeps each category's NO with its row,
    // where on_ok reads it back. With a list_width of 400 the name column gets 397.
    l.SetColumns({{"ｶﾃｺﾞﾘ名", 0, list_width(l) - 3}, {"No.", 0, 0}});
    l.set_extended_style(lvs_ex::check_boxes | lvs_ex::full_row_select);
    auto* all = static_cast<_tagTHNAMEREC*>(get_category_all());
    for (int i = 0, n = get_rec_size(all); i < n; ++i)
        l.InsertRow(-1, {name_of(all[i]), std::to_string(all[i].NO)});
    release_data(all);
    edit(IDC_CAT_NAME)->set_limit(255);
    // The chosen categories are ticked, also those of a theory not stored
    // yet (chosen earlier in the same editor).
    for (const _tagTHNAMEREC& c : m_chosen)
        if (int row = l.FindText(name_of(c)); row >= 0) l.set_check(row, true);
    return true;
}

bool CCategorySelectDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id == IDC_CAT_ADD) {
        add();
        return true;
    }
    if (code == bn::clicked && id == IDC_CAT_DELETE) {
        remove();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// The edit box is emptied at once, whatever the outcome. A name already in the list only has its
// row selected, so no second row appears; otherwise get_categoryno supplies the number, and a
// negative result means failure and adds no row.
void CCategorySelectDlg::add() {
    std::string name = category_name(item_text(IDC_CAT_NAME));
    set_item_text(IDC_CAT_NAME, "");
    if (name.empty()) return;
    CSortListCtrl& l = list();
    for (int i = 0; i < l.item_count(); ++i)
        if (l.Text(i, 0) == name) {
            l.ClearSelection();
            l.SelectRow(i);
            return;
        }
    int no = get_categoryno(name.c_str());
    if (no < 0) {
        show_message(this, stop_icon, "%sの登録に失敗しました。\n", name.c_str());
        return;
    }
    l.InsertRow(-1, {name, std::to_string(no)});
}

// The category is deleted from the store first and its row only afterwards, so after a failure the
// list still shows it. With no row selected nothing happens.
void CCategorySelectDlg::remove() {
    CSortListCtrl& l = list();
    int row = l.ReadSelected(-1);
    if (row < 0) return;
    const std::string name = l.RowTexts()[0];
    if (delete_category(name.c_str()) < 0) {
        show_message(this, stop_icon, "%sの削除に失敗しました。", name.c_str());
        return;
    }
    l.delete_item(row);
}

// Builds the new choice from the ticked rows, not from the selected one. m_chosen is replaced only
// here, so leaving the dialog another way keeps the earlier choice.
void CCategorySelectDlg::on_ok() {
    CSortListCtrl& l = list();
    std::vector<_tagTHNAMEREC> ticked;
    for (int i = 0; i < l.item_count(); ++i) {
        if (!l.check(i)) continue;
        // The record starts zeroed and the name is cut to one byte less than TEXT, so the copied
        // text is followed by at least one zero.
        _tagTHNAMEREC r{};
        r.NO = std::atoi(l.Text(i, 1).c_str());
        std::string name = cut_text(l.Text(i, 0), sizeof r.TEXT - 1);
        std::memcpy(r.TEXT, name.data(), name.size());
        ticked.push_back(r);
    }
    m_chosen = std::move(ticked);
    end_dialog(id::ok);
}

// ---- the list with counts ------------------------------------------------------------------

CCategoryListDlg::CCategoryListDlg(Window* parent) : Dialog(category_template()), parent_(parent) {
    use_control<CSortListCtrl>(IDC_CAT_LIST);
}

CCategoryListDlg::~CCategoryListDlg() { destroy(); }

CSortListCtrl& CCategoryListDlg::list() const { return *static_cast<CSortListCtrl*>(list_view(IDC_CAT_LIST)); }

bool CCategoryListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Both dialogs share one template; this one only lists, so the controls for making and
    // deleting categories are hidden.
    for (int id : {IDC_CAT_NAME, IDC_CAT_ADD, IDC_CAT_DELETE}) item(id)->show(sw::hide);
    CSortListCtrl& l = list();
    // Here the hidden number is column 0 and the name column 1, the reverse of the choice dialog.
    // The 63 taken off is the 60 of the count column plus 3: a list_width of 400 gives 337 for the
    // name and 60 for the count.
    l.SetColumns({{"No.", 0, 0}, {"ｶﾃｺﾞﾘ名", 0, list_width(l) - 63}, {"理論数", 1, 60}});
    l.set_extended_style(lvs_ex::full_row_select);
    auto* all = static_cast<_tagTHNAMEREC*>(get_category_all());
    for (int i = 0, n = get_rec_size(all); i < n; ++i)
        l.InsertRow(-1, {std::to_string(all[i].NO), name_of(all[i]),
                         std::to_string(get_zqthcategory2theory_count(all[i].NO))});
    release_data(all);
    // Sorting by name comes before selecting row 0, so the selection lands on the row that ends up
    // first.
    l.Sort(1, false, Compare::text);
    l.SelectRow(0);
    set_item_text(id::ok, "検索");
    set_item_text(id::cancel, "閉じる");
    set_text("ｶﾃｺﾞﾘ一覧");
    return true;
}

LResult CCategoryListDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_CAT_LIST && hdr.code == lvn::column_click) {
        int c = reinterpret_cast<const ListNotify&>(hdr).column;
        // Counts are compared as numbers, so 9 and 10 keep their numeric order; as text, "10"
        // would come before "9".
        list().HeaderClick(c, c == 2 ? Compare::integer : Compare::text);
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// Filters by the selected category and leaves this dialog open for another choice. The codes of an
// earlier filter are dropped before the new subquery is applied. The parent is told only if the
// subquery was made and its result is not negative.
void CCategoryListDlg::on_ok() {
    CSortListCtrl& l = list();
    int row = l.ReadSelected(-1);
    if (row < 0) return;
    delete_usedcodes();
    // Column 1 is the name, which is what the subquery is made from; the hidden number in column 0
    // is not used here.
    const char* sub = make_usecode_subquery_category(l.RowTexts()[1].c_str());
    if (sub && set_usedcode_subquery_res(sub, 1) >= 0 && parent_) parent_->send(WM_THEORY_CHANGED, 0, 0);
    l.set_focus();
}

}  // namespace tftheory
