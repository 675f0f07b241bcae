// The automatic-run settings, the item choice and the theory name.
#include "tfbuild/dialogs.h"

#include "box.h"
#include "templates.h"
#include "tfbuild/ids.h"
#include "tfbuild/rules.h"
#include "tfcore/KTheories.h"
#include "ui/controls.h"
#include "ui/ddx.h"

using namespace ui;
using namespace tfbuild;

// ---- 3014 "自動運転" ----------------------------------------------------------------------------

CAutoRunDlg::CAutoRunDlg(Window* parent) : Dialog(autorun_template()), parent_(parent) {}
// The window goes while this class's members and overrides still exist.
CAutoRunDlg::~CAutoRunDlg() { destroy(); }

void CAutoRunDlg::do_data_exchange(DataExchange& dx) {
    // Every edit is checked, enabled or not.
    ddx_text(dx, IDC_AUTO_LOOP, m_loop);
    // The range check names no control, so each one stays directly behind the exchange of the edit
    // it belongs to.
    ddv_min_max_int(dx, m_loop, loop_min, loop_max);
    ddx_text(dx, IDC_AUTO_STHC, m_sthc);
    ddv_min_max_int(dx, m_sthc, 0, sthc_max);
    ddx_text(dx, IDC_AUTO_THT, m_tht);
    ddv_min_max_int(dx, m_tht, 0, rate_max);
    ddx_text(dx, IDC_AUTO_THK, m_thk);
    ddv_min_max_int(dx, m_thk, 0, return_max);
    ddx_text(dx, IDC_AUTO_NAME, m_name);
    ddv_max_chars(dx, m_name, name_bytes);
    // Each radio exchange is given the first button of its group, and one integer member carries
    // the choice.
    ddx_radio(dx, IDC_END_RUNS, m_selend);
    ddx_radio(dx, IDC_PARAM_RANDOM, m_selparam);
    ddx_radio(dx, IDC_SAVE_ALWAYS, m_save);
    ddx_text(dx, IDC_AUTO_SLEEP, m_sleep);
    ddv_min_max_int(dx, m_sleep, 0, sleep_max);
    ddx_text(dx, IDC_AUTO_THT2, m_tht2);
    ddv_min_max_int(dx, m_tht2, 0, rate_max);
    ddx_text(dx, IDC_AUTO_THK2, m_thk2);
    ddv_min_max_int(dx, m_thk2, 0, return_max);
}

// The base call has to come first: the two enable methods look at the radio buttons, not at the
// members, so the buttons must already be set.
bool CAutoRunDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    enable_end_edits();
    enable_save_edits();
    return true;
}

// Only the edit belonging to the chosen end condition is open; with no button chosen both are
// disabled.
void CAutoRunDlg::enable_end_edits() {
    int choice = checked_radio_button(IDC_END_RUNS, IDC_END_SAVES);
    if (Window* w = item(IDC_AUTO_LOOP)) w->enable(choice == IDC_END_RUNS);
    if (Window* w = item(IDC_AUTO_STHC)) w->enable(choice == IDC_END_SAVES);
}

// Works on the button's offset from IDC_SAVE_ALWAYS: 3 and 4 open one edit each, 5 opens the
// second pair together, and the other choices open none. This needs the ids to be consecutive.
void CAutoRunDlg::enable_save_edits() {
    int rule = checked_radio_button(IDC_SAVE_ALWAYS, IDC_SAVE_RULE5);
    // Zero means no button is ticked; -1 then matches none of the rules.
    rule = rule ? rule - IDC_SAVE_ALWAYS : -1;
    if (Window* w = item(IDC_AUTO_THT)) w->enable(rule == 3);
    if (Window* w = item(IDC_AUTO_THK)) w->enable(rule == 4);
    if (Window* w = item(IDC_AUTO_THT2)) w->enable(rule == 5);
    if (Window* w = item(IDC_AUTO_THK2)) w->enable(rule == 5);
}

bool CAutoRunDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && (id == IDC_END_RUNS || id == IDC_END_SAVES)) {
        enable_end_edits();
        return true;
    }
    // The whole id range is caught, so moving away from a rule also disables its edits.
    if (code == bn::clicked && id >= IDC_SAVE_ALWAYS && id <= IDC_SAVE_RULE5) {
        enable_save_edits();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// ---- 3015 "理論項目の選択" --------------------------------------------------------------------------

CItemSelectDlg::CItemSelectDlg(Window* parent) : Dialog(item_select_template()), parent_(parent) {}
CItemSelectDlg::~CItemSelectDlg() { destroy(); }

bool CItemSelectDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* list = list_view(IDC_ITEM_LIST);
    if (list) {
        list->set_extended_style(lvs_ex::check_boxes | lvs_ex::full_row_select);
        list->insert_column(0, "理論項目", 0, list->client_rect().width() - 25);
        // The catalogue is read through a store object on the context.
        KTheories catalogue(m_pDB);
        const int n = KTheories::getitemcount();
        for (int i = 0; i < n; ++i) {
            int row = list->insert_item(i, KTheories::getitemname(i));
            int no = KTheories::getitemno(i);
            // The row carries its item number, so on_ok can map rows back without relying on their
            // position.
            list->set_item_data(row, no);
            // A tick means the item is left out. Numbers start at 1, so item 7 is kept in
            // m_itemOff[6]; a number outside the array is shown unticked.
            list->set_check(row, no >= 1 && no <= item_bytes && m_itemOff[no - 1] != 0);
        }
    }
    if (Button* b = button(IDC_ONE_PER_ITEM)) b->set_check(m_sinu ? 1 : 0);
    return true;
}

// A right double-click on the list sets all rows to the same state, alternating between ticked and
// cleared. It follows m_checkAll, not the present ticks, and m_itemOff changes only on OK.
LResult CItemSelectDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_ITEM_LIST && hdr.code == nm::rdbl_clk) {
        if (ListView* list = list_view(IDC_ITEM_LIST))
            for (int i = 0; i < list->item_count(); ++i) list->set_check(i, m_checkAll != 0);
        m_checkAll = !m_checkAll;
        return 0;
    }
    return Dialog::on_notify(hdr);
}

void CItemSelectDlg::on_ok() {
    ListView* list = list_view(IDC_ITEM_LIST);
    int ticked = 0;
    const int rows = list ? list->item_count() : 0;
    unsigned char off[item_bytes];
    // Starting from the current flags preserves those of item numbers that have no row in the
    // list.
    std::copy(m_itemOff, m_itemOff + item_bytes, off);
    for (int i = 0; i < rows; ++i) {
        int no = static_cast<int>(list->item_data(i));
        bool on = list->check(i);
        ticked += on;
        if (no >= 1 && no <= item_bytes) off[no - 1] = on ? 1 : 0;
    }
    Button* b = button(IDC_ONE_PER_ITEM);
    int sinu = b && b->check() ? 1 : 0;
    // Ticked rows are the excluded ones, so the difference is what remains: 30 rows with 21 ticks
    // leave 9. The minimum applies only when the one-per-item box is ticked.
    if (sinu && rows - ticked < min_items) {
        box(this, "理論構築には最低１０個の理論項目が必要です。\n使わない理論項目を減らしてください。", "",
            win::mb_ok | win::mb_iconwarning);
        return;
    }
    // Reached only after the check, so a refused OK leaves both members as they were.
    std::copy(off, off + item_bytes, m_itemOff);
    m_sinu = sinu;
    end_dialog(id::ok);
}

// ---- 3013 "理論名の入力" ---------------------------------------------------------------------------

CTheoryNameDlg::CTheoryNameDlg(Window* parent) : Dialog(theory_name_template()), parent_(parent) {}
CTheoryNameDlg::~CTheoryNameDlg() { destroy(); }

void CTheoryNameDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_THEORY_NAME, m_name);
    ddv_max_chars(dx, m_name, name_bytes);
}

// Returns false on cancel or an empty name and then leaves name untouched. The same string may be
// passed for initial and name, because initial is copied before name is written.
bool ask_theory_name(Window* parent, const std::string& initial, std::string& name) {
    CTheoryNameDlg dlg(parent);
    dlg.m_name = initial;
    if (dlg.DoModal() != id::ok || dlg.m_name.empty()) return false;
    name = dlg.m_name;
    return true;
}
