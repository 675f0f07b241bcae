// The main dialog "ユーザ理論設定": the theory list and every theory
// operation, the builder window it opens, the placement, the first-run
// import and the clean-up of the store.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "templates.h"
#include "tfbase/CRegistryKey.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfbuild/CMthDlg.h"
#include "tfcore/KTheories.h"
#include "tflogic/coord.h"
#include "tflogic/theoryfile.h"
#include "tfprefs/COptionProperty.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/registry.h"
#include "win/text.h"

namespace tftheory {

using namespace ui;

namespace {

constexpr unsigned stop_icon = win::mb_ok | win::mb_iconerror;
constexpr unsigned warn_icon = win::mb_ok | win::mb_iconwarning;
constexpr const char* utv_filter = "予想理論ファイル(*.utv)|*.utv|すべてのファイル|*.*||";
constexpr const char* placement_name = "WindowPos";
constexpr const char* option_key = "Software\\turfora\\ZQB\\OPTION";

// Text without a leading number gives 0.
int code_of(const std::string& text) { return std::atoi(text.c_str()); }

// A proposed file name from a theory name: no folder separators.
std::string file_name_of(const std::string& name) {
    // A theory named "A/B" is proposed as "A_B.utv". Other characters are left as they are.
    return replace_text(replace_text(name, "/", "_"), "\\", "_") + ".utv";
}

}  // namespace

CTheoryListDlg::CTheoryListDlg(TheoryContext& context) : Dialog(theory_list_template()), ctx_(context) {
    use_control<CSortListCtrl>(IDC_LIST);
}

// Destroying the window here lets on_destroy of this class run, which writes the placement and
// closes the builder. From the base destructor that override would not be reached.
CTheoryListDlg::~CTheoryListDlg() { destroy(); }

// The cast holds because the constructor names CSortListCtrl as the class of this control.
CSortListCtrl& CTheoryListDlg::list() const { return *static_cast<CSortListCtrl*>(list_view(IDC_LIST)); }

bool CTheoryListDlg::focus_list() {
    if (ListView* l = list_view(IDC_LIST)) l->set_focus();
    return true;
}

void CTheoryListDlg::keep_list_focus() {
    if (ListView* l = list_view(IDC_LIST)) l->set_focus_in_own_window();
}

// ---- opening and closing ---------------------------------------------------------------

bool CTheoryListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ::set_prop(handle(), 2);
    if (std::string about = res::load_string(IDS_ABOUTBOX); !about.empty()) {
        system_menu().append(mf::separator, 0, {});
        system_menu().append(mf::string, IDM_ABOUTBOX, about);
    }
    if (auto image = res::image(IDR_MAINFRAME)) {
        icon_ = std::make_unique<Bitmap>(image->image());
        set_icon(icon_.get());
    }
    button(id::ok)->show(sw::hide);
    item(IDC_UNUSED_STATIC)->show(sw::hide);
    // The order matters from here on: the conversion can add theories and the columns must exist
    // before rows are inserted, so the list is filled last.
    restore_placement();
    first_run_conversion();
    add_columns();
    drag_accept_files(*this);
    FillTheoryList(-1);
    return false;
}

void CTheoryListDlg::restore_placement() {
    WindowPlacement p;
    // Without a saved placement the window stays where it was created.
    if (!read_window_placement(p, placement_name)) return;
    // Only the position: the size stays the template's, and a position
    // below or right of the work area is pulled back onto it.
    Rect now = get_window_placement(*this).normal;
    const int w = now.width(), h = now.height();
    const int max_w = system_metric(sm::cx_maximized), max_h = system_metric(sm::cy_maximized);
    // Only a position past the far edge is moved. With a maximised height of 1080, a window 600
    // high and a saved top of 1200, the top becomes 480. A window that merely sticks out over the
    // edge keeps its position.
    if (p.normal.top >= max_h) p.normal.top = max_h - h;
    if (p.normal.left >= max_w) p.normal.left = max_w - w;
    p.normal.right = p.normal.left + w;
    p.normal.bottom = p.normal.top + h;
    set_window_placement(*this, p);
}

// Imports theories once per user into an empty store. The THCONV value under the current user's
// key records that this was settled, and it is written even if nothing was imported because
// theories were already there. If the key cannot be opened, nothing is done.
void CTheoryListDlg::first_run_conversion() {
    CRegistryKey key;
    if (key.create(RegRoot::current_user, option_key) != 0) return;
    int done = 0;
    key.read_dword("THCONV", done);
    if (done != 0) return;
    WaitCursor wait;
    if (get_theory_count() == 0) theoryfile2zqtheory(nullptr);
    key.write_dword("THCONV", 1);
}

void CTheoryListDlg::add_columns() {
    CSortListCtrl& l = list();
    for (const ListColumn& c : theory_columns) {
        // A width the user left is kept as it is; the defaults are pixels
        // of the system's font, widened for the one on screen.
        int def = c.width > 0 ? scale_width(c.width, dialog_font()) : 0;
        int w = win::get_profile_int("LTCLM", c.key, def);
        // A negative width from the profile is raised to 0, which hides the column.
        l.insert_column(l.column_count(), c.header, c.align == 1 ? 2 : 0, std::max(w, 0));
    }
    win::get_profile_int("LTCLM", "W8", theory_spare_width);
    l.set_extended_style(lvs_ex::full_row_select);
}

void CTheoryListDlg::on_cancel() {
    // While the builder is open the program stays: it hosts the builder.
    if (m_pBuilder) return;
    CSortListCtrl& l = list();
    // Column 0 is written as W1, column 1 as W2 and so on, into the section from which add_columns
    // reads. The widths are saved on this way out only, before the dialog ends and while the list
    // still has its columns.
    for (int c = 0; c < l.column_count(); ++c) {
        char key[16];
        std::snprintf(key, sizeof key, "W%d", c + 1);
        win::write_profile_int("LTCLM", key, l.column_width(c));
    }
    end_dialog(id::cancel);
}

void CTheoryListDlg::on_destroy() {
    // The placement has to be read before the base class finishes the destruction, while the
    // window still has one.
    write_window_placement(get_window_placement(*this), placement_name);
    ::remove_prop(handle(), 2);
    if (CMthDlg* b = m_pBuilder) {
        // The pointer is cleared before destroy(), so that anything run by the builder's closing
        // finds no builder here.
        m_pBuilder = nullptr;
        b->destroy();
    }
    Dialog::on_destroy();
}

// ---- the list --------------------------------------------------------------------------

void CTheoryListDlg::FillTheoryList(int code) {
    CSortListCtrl& l = list();
    l.delete_all_items();
    auto* m = static_cast<_tagTHEORYMREC*>(get_theory_master(0));
    const int n = get_rec_size(m);
    int select = -1;
    for (int i = 0; i < n; ++i) {
        char* categories = get_zqthcategories_str(m[i].CODE);
        int at = l.InsertRowOf(-1, theory_row_texts(m[i], categories));
        // The row texts are made from this string first; it is released once per theory, apart
        // from the master records.
        release_data(categories);
        if (m[i].CODE == code && select < 0) select = at;
    }
    release_data(m);
    if (n > 0) {
        l.SelectRow(select >= 0 ? select : 0);
        // Sorting moves the rows, so the index in select no longer holds afterwards. The row is
        // found again by its selection and selected at its new place.
        l.Resort();
        if (int first = l.NextSelected(-1); first >= 0) l.SelectRow(first);
    }
    update_selection_text();
    // Filled on the builder's message too, while the user is in the builder.
    keep_list_focus();
}

// Brings one theory's row up to date without reading the others. It does not sort, so a row keeps
// its place until the next sort or fill. Unless the code gives exactly one record, the list is
// left as it is.
void CTheoryListDlg::UpdateTheoryRow(bool added, int code) {
    auto* m = static_cast<_tagTHEORYMREC*>(get_zqtheory_m(code, 0));
    if (get_rec_size(m) != 1) {
        release_data(m);
        return;
    }
    char* categories = get_zqthcategories_str(code);
    auto texts = theory_row_texts(m[0], categories);
    release_data(categories);
    release_data(m);
    CSortListCtrl& l = list();
    l.ClearSelection();
    if (added) {
        l.SelectRow(l.InsertRowOf(-1, texts));
    } else {
        // The row is found by the text of its code column, the one value that identifies a theory
        // here; names and UIDs may repeat.
        const std::string key = std::to_string(code);
        for (int i = 0; i < l.item_count(); ++i)
            if (l.Text(i, COL_CODE) == key) {
                l.SetRowOf(i, texts);
                l.SelectRow(i);
                break;
            }
    }
    update_selection_text();
    keep_list_focus();
}

void CTheoryListDlg::update_selection_text() {
    CSortListCtrl& l = list();
    std::vector<int> sel = l.selected_items();
    // A code is passed on only when exactly one row is selected; for none or several it is 0.
    int code = sel.size() == 1 ? code_of(l.Text(sel[0], COL_CODE)) : 0;
    set_item_text(IDC_SELTEXT, selection_text(static_cast<int>(sel.size()), code));
}

void CTheoryListDlg::ShowContextMenu(Point screen) {
    if (!ctx_.context_menu) return;
    const int sorted = list().SortColumn();
    track_popup_menu(ctx_.context_menu, screen, *this, [sorted](Menu& m) {
        // The sort commands must have consecutive ids in column order, as the id for column k is
        // ID_SORT_FIRST + k. The tick goes to the column the list is sorted by now.
        for (int k = 0; k < theory_column_count; ++k) m.check_item(ID_SORT_FIRST + k, k == sorted);
    });
}

LResult CTheoryListDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_LIST) return Dialog::on_notify(hdr);
    CSortListCtrl& l = list();
    const auto& n = reinterpret_cast<const ListNotify&>(hdr);
    switch (hdr.code) {
        case lvn::item_changed: update_selection_text(); return 0;
        case lvn::column_click:
            // The column number indexes theory_columns, so one outside the table is ignored.
            if (n.column >= 0 && n.column < theory_column_count) l.HeaderClick(n.column, theory_columns[n.column].compare);
            return 0;
        case nm::dbl_clk: OnEditTheory(); return 0;
        case nm::rclick:
            // Ctrl and Shift held start the hidden gestures, not the menu.
            if ((n.keys & (lvkf::control | lvkf::shift)) != (lvkf::control | lvkf::shift))
                ShowContextMenu(l.client_to_screen(n.point));
            return 0;
        case nm::rdbl_clk:
            // The keys are compared for equality: Ctrl and Shift alone open the deleted theories,
            // and with Alt added the clean-up starts, but only when no row is selected.
            if (n.keys == (lvkf::control | lvkf::shift)) OnDeletedList();
            else if (n.keys == (lvkf::control | lvkf::shift | lvkf::alt) && l.selected_items().empty()) OnCleanup();
            return 0;
        case lvn::key_down: {
            const auto& k = reinterpret_cast<const ListKeyDown&>(hdr);
            unsigned mods = current_key_modifiers();
            // Ctrl+A comes before the test below, which drops every other key pressed with a
            // modifier. A plain key runs the first command in the table that has it as its
            // list_key.
            if (k.vk == 'A' && mods == fvirt::control) {
                OnSelectAll();
                return 0;
            }
            if (mods != 0) return 0;
            for (const CommandRow& r : main_commands())
                if (r.list_key && r.list_key == k.vk) {
                    r.run(*this);
                    break;
                }
            return 0;
        }
        default: return 0;
    }
}

bool CTheoryListDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked || code == 0) {
        for (const CommandRow& r : main_commands()) {
            // A message from a control is matched by the row's button, and one without a control,
            // such as a menu choice, by its id. The test for 0 keeps table rows with no button or
            // no id from matching.
            bool hit = control ? (r.button == id && id != 0) : (r.id == id && id != 0);
            if (hit && r.run) {
                r.run(*this);
                return true;
            }
        }
    }
    return Dialog::on_command(id, code, control);
}

LResult CTheoryListDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_THEORY_CHANGED) {
        // The message carries the code of the theory to select; 0 means none and becomes the -1
        // that FillTheoryList expects.
        FillTheoryList(w ? static_cast<int>(w) : -1);
        return 0;
    }
    if (m == WM_BUILDER_CLOSED) {
        builder_closed(w);
        return 0;
    }
    if (m == msg::drop_files && w) {
        drop_files(*reinterpret_cast<const DroppedFiles*>(w));
        return 0;
    }
    // Windows uses the low four bits of a system command itself, so they are masked off before the
    // comparison. IDM_ABOUTBOX must therefore have those bits clear.
    if (m == msg::sys_command && (w & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg(icon_.get()).do_modal(this);
        return 0;
    }
    if (m == msg::query_drag_icon) return icon_ ? static_cast<LResult>(icon_->handle()) : 0;
    return Dialog::window_proc(m, w, l);
}

// ---- commands ----------------------------------------------------------------------------

void CTheoryListDlg::OnSelectAll() {
    CSortListCtrl& l = list();
    for (int i = 0; i < l.item_count(); ++i) l.select_item(i, true);
}

void CTheoryListDlg::OnNewTheory() {
    CTheoryEditDlg d(ctx_.theories, -1, this);
    // The editor leaves the stored code in m_code and sets m_new when the theory was added, which
    // decides between a new row and a changed one.
    if (d.do_modal(this) == id::ok) UpdateTheoryRow(d.m_new != 0, d.m_code);
    focus_list();
}

void CTheoryListDlg::OnEditTheory() {
    CSortListCtrl& l = list();
    int row = l.NextSelected(-1);
    if (row < 0) {
        focus_list();
        return;
    }
    // With several rows selected only the first is edited. If the user saves it as a new theory,
    // m_new makes the row an added one and the original row stays.
    CTheoryEditDlg d(ctx_.theories, code_of(l.Text(row, COL_CODE)), this);
    if (d.do_modal(this) == id::ok) UpdateTheoryRow(d.m_new != 0, d.m_code);
    focus_list();
}

void CTheoryListDlg::OnDeleteTheory() {
    focus_list();
    CSortListCtrl& l = list();
    std::vector<int> rows = l.selected_items();
    if (rows.empty()) return;
    // Shift held when the command starts skips both questions below.
    const bool shift = (held_key_modifiers() & fvirt::shift) != 0;
    if (rows.size() > 1 && !shift &&
        show_message(this, win::mb_yesno | win::mb_iconquestion, "%d個の理論が選択されています。削除してもよろしいですか？",
                     static_cast<int>(rows.size())) != win::id_yes)
        return;
    // One theory is the user's work too: asked by its name, No first.
    if (rows.size() == 1 && !shift &&
        show_message(this, win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2, "理論「%s」を削除しますか？",
                     l.Text(rows[0], COL_NAME).c_str()) != win::id_yes)
        return;
    int last = -1;
    // Rows are removed from the bottom up, so the indices still to come stay right: of rows 2, 5
    // and 7, row 7 goes first and 2 and 5 do not move. This relies on selected_items giving rising
    // indices.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        last = *it;
        l.ReadRow(*it);
        // The UID is copied before the deletion because the message about a failure needs it. A
        // failure ends the loop; the rows already deleted stay deleted.
        const std::string uid = l.RowTexts()[COL_UID];
        if (!delete_theory(code_of(l.RowTexts()[COL_CODE]))) {
            show_message(this, stop_icon, "%sの削除に失敗しました。", uid.c_str());
            break;
        }
        l.delete_item(*it);
    }
    // last is the topmost row handled. Its index now belongs to the row that moved up, if one did,
    // or to the row whose deletion failed.
    if (last >= 0) l.SelectRow(last);
    update_selection_text();
}

void CTheoryListDlg::OnSaveTheory() {
    focus_list();
    CSortListCtrl& l = list();
    if (l.NextSelected(-1) < 0) {
        show_message(this, warn_icon, "保存する理論を選択してください。");
        return;
    }
    // Both keys alone are not enough: the profile must also hold make_list_value. Otherwise the
    // ordinary save follows.
    const unsigned both = fvirt::control | fvirt::shift;
    if ((held_key_modifiers() & both) == both &&
        win::get_profile_int("SUPPORT", "MakeTheoryList", 0) == make_list_value) {
        ExportTheoryList();
        return;
    }
    // ReadSelected both finds the next selected row and loads its texts for RowTexts; a negative
    // result ends the loop.
    for (int row = l.ReadSelected(-1); row >= 0; row = l.ReadSelected(row)) {
        const int code = code_of(l.RowTexts()[COL_CODE]);
        FileDialog fd(false, "utv", file_name_of(l.RowTexts()[COL_NAME]), ofn::overwrite_prompt | ofn::hide_read_only,
                      utv_filter, this);
        // Cancelling one file dialog skips that theory only and goes on to the next. A write
        // error, in contrast, ends the whole command.
        if (fd.do_modal() != id::ok || fd.path().empty()) continue;
        if (!write_theory(fd.path().c_str(), code)) {
            show_message(this, warn_icon, "%sの保存でエラーが発生しました。", fd.path().c_str());
            return;
        }
    }
}

void CTheoryListDlg::OnLoadTheory() {
    FileDialog fd(true, "utv", {}, ofn::file_must_exist | ofn::path_must_exist | ofn::hide_read_only, utv_filter, this);
    if (fd.do_modal() != id::ok) return;
    for (const std::string& r : fd.refused())
        show_message(this, warn_icon, "%s は名前に扱えない文字があるため読み込みません。", win::keep_as_cp932(r).c_str());
    if (fd.path().empty()) return;
    int code = -1;
    {
        // The inner block ends the wait cursor before a message can appear.
        WaitCursor wait;
        code = read_theory(fd.path().c_str());
    }
    // Named: a file may be refused for a value outside its item's range.
    if (code < 0) show_message(this, warn_icon, "%sの読み込みでエラーが発生しました。", fd.path().c_str());
    else FillTheoryList(code);
}

void CTheoryListDlg::drop_files(const DroppedFiles& files) {
    for (const std::string& r : files.refused)
        show_message(this, warn_icon, "%s は名前に扱えない文字があるため読み込みません。", win::keep_as_cp932(r).c_str());
    int last = -1;
    std::string refused;
    {
        WaitCursor wait;
        for (const std::string& path : files.files) {
            // Files with another extension are passed over without a message.
            if (!has_utv_extension(path)) continue;
            int code = read_theory(path.c_str());
            if (code < 0) {
                refused += "\n" + path;
                continue;
            }
            last = code;
            // Each theory is shown as soon as it is read, and pumping messages lets the list
            // repaint between files. The fill after the loop then sorts everything and selects the
            // last theory imported, or the first row if there was none.
            UpdateTheoryRow(true, code);
            pump_messages();
        }
        FillTheoryList(last);
    }
    // The others are stored; the files refused are named once.
    if (!refused.empty()) show_message(this, warn_icon, "次の理論ファイルは読み込めませんでした。%s", refused.c_str());
}

void CTheoryListDlg::OnImportOld() {
    FileDialog fd(true, "dat", "utheoryg.dat", ofn::file_must_exist | ofn::hide_read_only,
                  "ユーザ理論ファイル(*.dat)|*.dat|すべてのファイル|*.*||", this);
    if (fd.do_modal() != id::ok || fd.path().empty()) return;
    {
        WaitCursor wait;
        // This is the import that the first run uses, here with a file the user picked. It gives
        // no single code to select, so the list is filled with -1.
        theoryfile2zqtheory(fd.path().c_str());
    }
    FillTheoryList(-1);
}

void CTheoryListDlg::OnShowAll() {
    delete_usedcodes();
    FillTheoryList(-1);
}

void CTheoryListDlg::OnRefresh() { FillTheoryList(-1); }

void CTheoryListDlg::OnSortBy(int column) {
    if (column < 0 || column >= theory_column_count) return;
    list().Sort(column, false, theory_columns[column].compare);
}

void CTheoryListDlg::OnSearch() {
    CTheorySearchDlg(this).do_modal(this);
    focus_list();
}

void CTheoryListDlg::OnCategory() {
    CCategoryListDlg(this).do_modal(this);
    focus_list();
}

void CTheoryListDlg::OnDownload() {
    // The download dialog ends with OK even when some files failed, so whatever was imported
    // appears here.
    if (CTheoryDownloadDlg(this).do_modal(this) == id::ok) FillTheoryList(-1);
    focus_list();
}

// ---- the builder ---------------------------------------------------------------------------

void CTheoryListDlg::OnOptimum() {
    if (m_pBuilder) return;
    auto* b = new CMthDlg();
    // The pointer is set before the window is created, so that messages during the creation
    // already see a builder. If the creation fails, it is cleared first and the object deleted; a
    // builder that opened is not deleted by this class.
    m_pBuilder = b;
    b->m_pDB = ctx_.db;
    if (!b->CreateDlg(this)) {
        m_pBuilder = nullptr;
        delete b;
        return;
    }
    b->show();
}

void CTheoryListDlg::OnRemake() {
    CSortListCtrl& l = list();
    // ReadSelected also loads the texts of the first selected row, from which the code and name
    // are taken below.
    if (m_pBuilder || l.ReadSelected(-1) < 0) return;
    auto* b = new CMthDlg();
    m_pBuilder = b;
    const int code = code_of(l.RowTexts()[COL_CODE]);
    b->m_remakeCode = code;
    b->m_remakeName = l.RowTexts()[COL_NAME];
    b->m_remake = 1;
    // All items start switched off with 1, and those the theory uses are set to 0. Item numbers
    // count from 1, so item 5 clears m_itemOff[4]; the range test keeps a number outside the array
    // from being written.
    std::memset(b->m_itemOff, 1, sizeof b->m_itemOff);
    auto* items = static_cast<_tagTHITEMROWREC*>(get_zqitems(code));
    const int n = get_rec_size(items);
    for (int i = 0; i < n; ++i)
        if (items[i].ITEM >= 1 && items[i].ITEM <= static_cast<int>(sizeof b->m_itemOff)) b->m_itemOff[items[i].ITEM - 1] = 0;
    release_data(items);
    b->m_remakeItemCount = n;
    b->m_pDB = ctx_.db;
    // Everything about the theory to be remade is set before this call, so that the builder has it
    // while its window is being set up.
    if (!b->CreateDlg(this)) {
        m_pBuilder = nullptr;
        delete b;
        return;
    }
    b->show();
}

void CTheoryListDlg::builder_closed(WParam last_run_auto) {
    // Cleared before the close is posted, because on_cancel refuses to end the dialog while a
    // builder is set.
    m_pBuilder = nullptr;
    // Only a last run reported as automatic goes on to the options for what follows; after any
    // other the program simply stays open.
    if (last_run_auto != 1) return;
    COptionProperty options(this);
    if (options.m_append) post(msg::close);
    if (options.m_winEnd != 0 && !win_shutdown(options.m_winEnd))
        show_message(this, warn_icon, "処理終了後のWindowsの状態を実行できませんでした。");
}

// ---- export ------------------------------------------------------------------------------

void CTheoryListDlg::ExportTheoryList() {
    const std::string folder = CTheoryDownloadDlg::local_folder();
    if (folder.empty()) return;
    CSortListCtrl& l = list();
    std::string lines;
    for (int row = l.ReadSelected(-1); row >= 0; row = l.ReadSelected(row)) {
        const std::vector<std::string>& t = l.RowTexts();
        const std::string file = t[COL_CODE] + ".utv";
        // A theory that cannot be written ends the loop before its line is added, so the list
        // names only files that were written.
        if (!write_theory((folder + file).c_str(), code_of(t[COL_CODE]))) break;
        lines += theory_list_line(t[COL_NAME], file, t[COL_MDATE]);
    }
    replace_file_whole(folder + list_file_name, lines);
}

// ---- UIDs, deleted theories and the clean-up -----------------------------------------------

void CTheoryListDlg::OnSetUid() {
    CUidDlg d(this);
    if (d.do_modal(this) != id::ok) return;
    apply_uids(d.m_mode, d.m_prefix, d.m_newUid);
}

// Gives each selected theory a UID: numbered ones from the prefix in mode 0, otherwise the same
// one for all. uids has one entry per selected row, in the same order.
void CTheoryListDlg::apply_uids(int mode, const std::string& prefix, const std::string& uid) {
    CSortListCtrl& l = list();
    std::vector<int> rows = l.selected_items();
    if (rows.empty()) return;
    std::vector<std::string> uids;
    if (mode == 0) {
        auto serial = serial_uids(prefix, static_cast<int>(rows.size()));
        // The numbers must fit for every selected theory, which is settled before the first
        // update, so this refusal changes nothing.
        if (!serial) {
            show_message(this, warn_icon,
                         "Prefix「%s」では%d個の理論に連番を付けられません。\nUIDは8文字までです。Prefixを短くしてください。",
                         prefix.c_str(), static_cast<int>(rows.size()));
            return;
        }
        uids = std::move(*serial);
    } else {
        uids.assign(rows.size(), uid);
    }
    // The first failed update stops the loop. UIDs already written stay, and the list is filled
    // again in either case to show what is stored.
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (update_theory_master_uid(code_of(l.Text(rows[k], COL_CODE)), uids[k].c_str()) < 0) break;
    FillTheoryList(-1);
}

void CTheoryListDlg::OnDeletedList() {
    CDeletedTheoryDlg(this).do_modal(this);
    focus_list();
}

// True means that the clean-up must not run and that the user has already been told why, so the
// caller just returns.
bool CTheoryListDlg::cleanup_refused() {
    if (m_pBuilder) {
        show_message(this, warn_icon, "理論構築の画面を閉じてから予想理論ＤＢの整理を行ってください。");
        return true;
    }
    // Renumbering changes the codes that the main program and the batch
    // predictor hold.
    if (find_wnd(0) || find_wnd(4)) {
        show_message(this, warn_icon,
                     "ターフォラ本体または一括予想が起動しているため、予想理論ＤＢの整理はできません。\n終了してから行ってください。");
        return true;
    }
    return false;
}

// Removes deleted data and renumbers the remaining theories without gaps from 1. The codes are
// taken in rising order: 2, 5 and 9 become 1, 2 and 3, one after the other.
void CTheoryListDlg::OnCleanup() {
    if (cleanup_refused()) return;
    if (show_message(this, win::mb_yesno | win::mb_iconquestion, "予想理論ＤＢの整理を行います。") != win::id_yes) return;
    WaitCursor wait;
    delete_usedcodes();
    if (erase_deleted_data() < 0) {
        show_message(this, stop_icon, "削除済みデータの消去に失敗しました。");
        return;
    }
    const std::string title = text();
    // The loop below pumps messages, so the window is disabled to keep the user from starting
    // another command while codes are changing. Every way out from here on must enable it again
    // and restore the title, which shows the progress.
    enable(false);
    auto* all = static_cast<_tagTHEORYLISTREC*>(get_theory_all());
    std::vector<int> codes;
    for (int i = 0, n = get_rec_size(all); i < n; ++i) codes.push_back(all[i].CODE);
    release_data(all);
    // With distinct codes from 1 up in rising order, a code is never below its target, and the
    // target is already free: 5 moves to 2 only after 2 has moved to 1. Unsorted, a theory could
    // be given a code still in use.
    std::sort(codes.begin(), codes.end());
    const int n = static_cast<int>(codes.size());
    for (int i = 1; i <= n; ++i) {
        const int c = codes[static_cast<std::size_t>(i - 1)];
        if (c != i) {
            char progress[64];
            std::snprintf(progress, sizeof progress, "%d / %d 変換中...", i, n);
            set_text(progress);
            // Theories renumbered before a failure keep their new codes, and set_nextcode is not
            // reached.
            if (renum_theorycode(i, c) < 0) {
                show_message(this, stop_icon, "コード変更に失敗しました。[%d->%d]", c, i);
                enable(true);
                set_text(title);
                return;
            }
        }
        pump_messages();
    }
    // After the loop n is both the number of theories and the highest code in use.
    set_nextcode(n);
    enable(true);
    set_text(title);
    // The rows still hold the old codes, by which the commands find their theory, so the list has
    // to be read again.
    FillTheoryList(-1);
}

}  // namespace tftheory
