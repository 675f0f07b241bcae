// The deleted-theory list (137) with its restoration, the UID dialog (135)
// and the About box (100).
#include <algorithm>
#include <cstdlib>

#include "templates.h"
#include "tfbase/records.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/registry.h"

namespace tftheory {

using namespace ui;

// ---- deleted theories -----------------------------------------------------------------------

CDeletedTheoryDlg::CDeletedTheoryDlg(Window* parent) : Dialog(deleted_template()) {
    (void)parent;
    // The control has to be created as a CSortListCtrl, because list() casts the list view to that
    // type without a check.
    use_control<CSortListCtrl>(IDC_DEL_LIST);
}

// Closes the window while this class's part of the object still exists. In the base destructor,
// virtual calls made during the closing would no longer reach the overrides here.
CDeletedTheoryDlg::~CDeletedTheoryDlg() { destroy(); }

CSortListCtrl& CDeletedTheoryDlg::list() const { return *static_cast<CSortListCtrl*>(list_view(IDC_DEL_LIST)); }

bool CDeletedTheoryDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    CSortListCtrl& l = list();
    // The main list's widths, never written from here.
    for (const ListColumn& c : theory_columns) {
        // A table width of 0, as CODE has, stays 0, so the column takes no space but its text can
        // still be read for the theory's code. The width kept in the profile wins over this
        // default, and a negative one is raised to 0.
        int def = c.width > 0 ? scale_width(c.width, dialog_font()) : 0;
        l.insert_column(l.column_count(), c.header, c.align == 1 ? 2 : 0,
                        std::max(win::get_profile_int("LTCLM", c.key, def), 0));
    }
    l.set_extended_style(lvs_ex::full_row_select);
    Fill();
    return false;
}

// Reads the rows anew from get_theory_master(1), both when the dialog opens and on F5, and leaves
// one row selected when there are any. The record array and each category text are released here;
// theory_row_texts copies what it needs, so the rows don't depend on them.
void CDeletedTheoryDlg::Fill() {
    CSortListCtrl& l = list();
    l.delete_all_items();
    auto* m = static_cast<_tagTHEORYMREC*>(get_theory_master(1));
    const int n = get_rec_size(m);
    for (int i = 0; i < n; ++i) {
        char* categories = get_zqthcategories_str(m[i].CODE);
        l.InsertRowOf(-1, theory_row_texts(m[i], categories));
        release_data(categories);
    }
    release_data(m);
    if (n == 0) {
        button(id::ok)->enable(false);
        update_selection();
        return;
    }
    l.SelectRow(0);
    l.Resort();
    // Row 0 was selected before the sort, which may have moved it, so the selected row is looked
    // up again by its present place.
    if (int first = l.NextSelected(-1); first >= 0) l.SelectRow(first);
    l.set_focus();
    update_selection();
}

void CDeletedTheoryDlg::update_selection() {
    CSortListCtrl& l = list();
    std::vector<int> sel = l.selected_items();
    // A code is passed on just for a single selected row. With none or several it is 0, and
    // selection_text doesn't read it then.
    int code = sel.size() == 1 ? std::atoi(l.Text(sel[0], COL_CODE).c_str()) : 0;
    set_item_text(IDC_DEL_SELTEXT, selection_text(static_cast<int>(sel.size()), code));
    button(id::ok)->enable(!sel.empty());
}

LResult CDeletedTheoryDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_DEL_LIST) return Dialog::on_notify(hdr);
    CSortListCtrl& l = list();
    switch (hdr.code) {
        case lvn::item_changed: update_selection(); return 0;
        case lvn::column_click: {
            int c = reinterpret_cast<const ListNotify&>(hdr).column;
            // The column number indexes theory_columns, so it is checked first. The table also
            // gives the comparison: CODE and the use count sort as numbers, the other columns as
            // text.
            if (c >= 0 && c < theory_column_count) l.HeaderClick(c, theory_columns[c].compare);
            return 0;
        }
        case lvn::key_down: {
            unsigned vk = reinterpret_cast<const ListKeyDown&>(hdr).vk;
            unsigned mods = current_key_modifiers();
            // The modifiers must be exactly Ctrl, so Ctrl+Shift+A does nothing here.
            if (vk == 'A' && mods == fvirt::control)
                for (int i = 0; i < l.item_count(); ++i) l.select_item(i, true);
            else if (vk == 0x74 && mods == 0)  // F5
                Fill();
            return 0;
        }
        default: return 0;
    }
}

// Restores the selected theories one by one and takes each out of the list once it has succeeded.
// The base on_ok isn't called, so the dialog stays open for further restorations. The first
// failure stops the run with a message naming the UID.
void CDeletedTheoryDlg::on_ok() {
    CSortListCtrl& l = list();
    l.set_focus();
    std::vector<int> rows = l.selected_items();
    int last = -1;
    // Goes from the bottom up, because deleting a row shifts the ones below it. With rows 2 and 5
    // selected, removing 5 first leaves row 2 at its index.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        last = *it;
        l.ReadRow(*it);
        const std::string uid = l.RowTexts()[COL_UID];
        if (!rebirth_theory(std::atoi(l.RowTexts()[COL_CODE].c_str()))) {
            show_message(this, win::mb_ok | win::mb_iconerror, "%sの復活に失敗しました。", uid.c_str());
            return;
        }
        l.delete_item(*it);
    }
    // last is now the index of the topmost restored row. The row that followed it has moved up to
    // that index and takes the selection.
    if (last >= 0) l.SelectRow(last);
    update_selection();
    if (Window* main = Application::instance() ? Application::instance()->main_window() : nullptr)
        main->send(WM_THEORY_CHANGED, 0, 0);
}

// ---- UIDs --------------------------------------------------------------------------------

CUidDlg::CUidDlg(Window* parent) : Dialog(uid_template()) { (void)parent; }

bool CUidDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    enable_edits();
    return true;
}

void CUidDlg::do_data_exchange(DataExchange& dx) {
    ddx_radio(dx, IDC_UID_SERIAL, m_mode);
    ddx_text(dx, IDC_UID_PREFIX, m_prefix);
    // UIDs have 8 bytes, so a prefix of at most 7 leaves at least one digit for the number that
    // serial_uids appends.
    ddv_max_chars(dx, m_prefix, 7);
    ddx_text(dx, IDC_UID_NEW, m_newUid);
    ddv_max_chars(dx, m_newUid, 8);
    // With neither radio button checked the mode is -1; saving turns that into 0, the serial
    // numbering.
    if (dx.saving() && m_mode < 0) m_mode = 0;
}

// The two radio buttons don't check themselves, so a click is carried out here. The order matters:
// the check is set first, update_data then reads it into m_mode, and enable_edits works from
// m_mode.
bool CUidDlg::on_command(int id, int code, Handle control) {
    if ((id == IDC_UID_SERIAL || id == IDC_UID_REPLACE) && code == bn::clicked) {
        check_radio_button(IDC_UID_SERIAL, IDC_UID_REPLACE, id);
        update_data(true);
        enable_edits();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Leaves just the edit of the chosen mode open for input; a mode of -1 disables both.
void CUidDlg::enable_edits() {
    item(IDC_UID_PREFIX)->enable(m_mode == 0);
    item(IDC_UID_NEW)->enable(m_mode == 1);
}

// ---- About ------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(const Bitmap* icon) : Dialog(about_template()), icon_(icon) {}

bool CAboutDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (auto* s = dynamic_cast<Static*>(item(1000))) s->set_icon(icon_);
    set_item_text(1001, "tftheory Version " TFTHEORY_VERSION);
    return true;
}

}  // namespace tftheory
