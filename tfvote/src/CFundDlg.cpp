// The fund dialog.
#include "tfvote/CFundDlg.h"

#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfvote {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

// Positions and sizes are dialog units. The budget is typed in hundreds of yen: the fixed "00円"
// behind the edit completes it, so 35 reads as 3500円.
DialogTemplate fund_template() {
    DialogTemplate t;
    t.id = CFundDlg::IDD;
    t.caption = "資金の分配";
    t.style = ws::popup | ws::caption | ws::sys_menu;
    t.cx = 316;
    t.cy = 226;
    // The order of the controls matters. An auto_buddy spin takes the control before it as its
    // buddy, so it must directly follow the budget edit. The three radio buttons must stay
    // together, with ws::group on the first and again on the rate edit, which ends their group.
    t.controls = {
        control(-1, ControlKind::static_text, "資金", ws::child_visible, 7, 9, 20, 8),
        control(CFundDlg::IDC_BUDGET, ControlKind::edit, "", visible_tab | es::number | es::right, 30, 7, 44, 12),
        control(CFundDlg::IDC_BUDGET_SPIN, ControlKind::spin, "",
                ws::child_visible | uds::auto_buddy | uds::align_right | uds::set_buddy_int | uds::arrow_keys |
                    uds::no_thousands,
                74, 7, 10, 12),
        control(-1, ControlKind::static_text, "00円", ws::child_visible, 76, 9, 20, 8),
        control(-1, ControlKind::group_box, "オプション", ws::child_visible, 7, 24, 190, 52),
        control(CFundDlg::IDC_EQUAL, ControlKind::radio_button, "均等に配分",
                visible_tab | ws::group | bs::auto_radio_button, 14, 35, 80, 10),
        control(CFundDlg::IDC_NO_LOSS, ControlKind::radio_button, "損をしないように",
                visible_tab | bs::auto_radio_button, 14, 47, 80, 10),
        control(CFundDlg::IDC_TARGET, ControlKind::radio_button, "目指せ回収率", visible_tab | bs::auto_radio_button,
                14, 59, 70, 10),
        control(CFundDlg::IDC_RATE, ControlKind::edit, "", visible_tab | ws::group | es::number | es::right, 88, 58, 40,
                12),
        control(-1, ControlKind::static_text, "％", ws::child_visible, 131, 60, 12, 8),
        control(CFundDlg::IDC_CALC, ControlKind::push_button, "計算", visible_tab, 210, 30, 50, 14),
        control(CFundDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::show_sel_always | lvs::no_sort_header, 7, 82, 302, 118),
        control(CFundDlg::IDC_TOTAL, ControlKind::static_text, "0円", ws::child_visible | ss::right, 189, 204, 120, 8),
        control(id::ok, ControlKind::push_button, "反映", visible_tab | bs::def_push_button, 200, 212, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 259, 212, 50, 14),
    };
    return t;
}

// The list's columns: heading, alignment, width at 96 dpi.
struct FundColumn {
    const char* head;
    int align;
    int width;
};
// Message boxes are owned by the dialog.
void* box_owner(const Window& w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w.handle())); }

// The order is that of the column numbers 0 to 5 that show_row writes; a column added or moved
// here has to be changed there too.
constexpr FundColumn fund_columns[] = {{"種別", 1, 54}, {"買い目", 0, 70}, {"オッズ", 2, 48},
                                       {"金額", 2, 70}, {"払戻", 2, 82},   {"回収率", 2, 70}};

// Built on the first call and kept, so the registration below can use it during static
// initialisation whatever order that runs in, and the dialogs share the same object.
const DialogTemplate& fund_dialog_template() {
    static const DialogTemplate t = fund_template();
    return t;
}
const TemplateRegistration fund_reg(fund_dialog_template());

}  // namespace

CFundDlg::CFundDlg() : Dialog(fund_dialog_template()) {}

// The window goes while this class still exists; in the base destructor its overrides could no
// longer be reached.
CFundDlg::~CFundDlg() { destroy(); }

// The rate is checked against its range whichever method is chosen. The radio index goes into
// m_method, which calculate casts to tfbets::FundMethod, so the buttons must stand in that enum's
// order.
void CFundDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_BUDGET, m_budget);
    ddv_min_max_int(dx, m_budget, 1, budget_max);
    ddx_text(dx, IDC_RATE, m_rate);
    ddv_min_max_int(dx, m_rate, 0, rate_max);
    ddx_radio(dx, IDC_EQUAL, m_method);
}

// Adds the row when the list is still shorter than index, else rewrites it. Opening the dialog
// therefore fills the list, and each calculation updates the same rows. New rows must come in
// ascending order.
void CFundDlg::show_row(int index, const tfbets::FundRow& row) {
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    if (index >= list->item_count()) list->insert_item(index, row.kind);
    list->set_item_text(index, 0, row.kind);
    list->set_item_text(index, 1, row.combination);
    list->set_item_text(index, 2, row.odds);
    list->set_item_text(index, 3, row.stake);
    list->set_item_text(index, 4, row.payout);
    list->set_item_text(index, 5, row.rate);
}

bool CFundDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (ListView* list = list_view(IDC_LIST)) {
        if (list_font) list->set_font(list_font);
        list->set_full_row_select(true);
        const Font& font = list_font ? *list_font : dialog_font();
        int i = 0;
        for (const FundColumn& c : fund_columns) list->insert_column(i++, c.head, c.align, scale_width(c.width, font));
    }
    // With set_buddy_int the position is also written into the budget edit, so the dialog opens
    // with 1, that is 100円.
    if (SpinButton* s = spin(IDC_BUDGET_SPIN)) {
        s->set_range(1, budget_max);
        s->set_pos(1);
    }
    // Sorts before any row is shown: from here on row i of the list is items_[i], and calculate
    // relies on that when it rewrites the rows.
    tfbets::sort_by_odds(items_);
    for (std::size_t i = 0; i < items_.size(); ++i) show_row(static_cast<int>(i), tfbets::fund_row_initial(items_[i]));
    if (!tfbets::all_have_odds(items_)) {
        win::message_box(box_owner(*this), "オッズのない買い目情報があるため、計算は出来ません。", "オッズ計算",
                         win::mb_ok | win::mb_iconerror);
        // One bet without odds is enough to end the dialog, with result 0, as the stakes are
        // worked out from the odds.
        end_dialog(0);
        return false;
    }
    return true;
}

// Reads the fields into the members, lets tfbets spread the budget over items_, then shows the new
// stakes. When a field is refused it returns before items_ or the list is touched.
bool CFundDlg::calculate() {
    if (!update_data(true)) return false;
    const auto method = static_cast<tfbets::FundMethod>(m_method);
    std::int64_t rest = tfbets::spread(method, m_budget, m_rate, items_);
    // A negative rest means the budget did not suffice. The user is told, but the rows and the
    // total are still updated below.
    if (rest < 0)
        win::message_box(box_owner(*this), "資金が足りません。", "確認", win::mb_ok | win::mb_iconinformation);
    // Needed before the first row is written, since each row is made from its own item and the
    // spend of the whole list.
    const std::int64_t spent = tfbets::spent_units(m_budget, rest);
    for (std::size_t i = 0; i < items_.size(); ++i) show_row(static_cast<int>(i), tfbets::fund_row(items_[i], spent));
    set_item_text(IDC_TOTAL, tfbets::yen_text(tfbets::total_yen(items_)));
    return true;
}

// Stakes are worked out on 計算 alone: a budget or method changed afterwards leaves items_ as it was
// until the button is pressed again. Other commands go to the base class.
bool CFundDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_CALC && code == bn::clicked) {
        calculate();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

}  // namespace tfvote
