// The watch list dialog (チェックデータ, 210): the watched entities with their
// condition and memo marks; open, edit, and remove on OK in one write.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "tfbase/records.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/checklist.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_storage.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

// The template comes in by value, so the style is added to a copy and the caller gets that copy
// back.
ControlTemplate sunken(ControlTemplate t) {
    t.ex_style |= ws::ex_client_edge;
    return t;
}

// The list's rectangle lies inside the tab control's: x 13 to 209 within 7 to 216, y 26 to 162
// within 7 to 187. The three row buttons end at y 178, also inside it, while OK and ｷｬﾝｾﾙ start at
// y 200, below it. Move the tab and these must move with it.
DialogTemplate list_template() {
    DialogTemplate t;
    t.id = CCheckDataDlg::IDD;
    t.caption = "チェックデータ";
    t.cx = 223;
    t.cy = 221;
    t.controls = {
        control(CCheckDataDlg::IDC_TAB, ControlKind::tab, "", ws::child_visible, 7, 7, 209, 180),
        sunken(control(CCheckDataDlg::IDC_LIST, ControlKind::list_view, "",
                       visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always, 13, 26, 196, 136)),
        control(CCheckDataDlg::IDC_SHOW, ControlKind::push_button, "表示(&V)", visible_tab, 55, 164, 50, 14),
        control(CCheckDataDlg::IDC_EDIT, ControlKind::push_button, "編集(&E)", visible_tab, 106, 164, 50, 14),
        control(CCheckDataDlg::IDC_DELETE, ControlKind::push_button, "削除(&D)", visible_tab, 158, 164, 50, 14),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 112, 200, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 166, 200, 50, 14)};
    return t;
}
// Statics in one file are built in the order they are defined, so the template has to stand before
// the registration that takes it.
const DialogTemplate list_tpl = list_template();
const TemplateRegistration list_reg(list_tpl);

// Gives null when there is no application object, so callers test the result before using it.
Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// The name a row shows: the master's, or the code where the master has no
// name for it.
const char* shown_name(const WatchEntry& e) { return e.name; }

}  // namespace

// Works on the raw KIND characters: '1' against '3' gives -2, and 2 when order is 1, which turns
// the sort round.
int compare_watch_kind(const WatchEntry& a, const WatchEntry& b, int order) {
    int d = static_cast<unsigned char>(a.rec.KIND) - static_cast<unsigned char>(b.rec.KIND);
    return order == 1 ? -d : d;
}

// Compares byte by byte as unsigned values, so bytes from 0x80 up sort after ASCII instead of
// before it. Both names must end in NUL; on_init_dialog sees to that by clearing the field and
// filling at most its size less one.
int compare_watch_name(const WatchEntry& a, const WatchEntry& b, int order) {
    const auto* p = reinterpret_cast<const unsigned char*>(a.name);
    const auto* q = reinterpret_cast<const unsigned char*>(b.name);
    while (*p && *p == *q) ++p, ++q;
    int d = *p - *q;
    return order == 1 ? -d : d;
}

CCheckDataDlg::CCheckDataDlg(Window*) : Dialog(list_tpl) {}

// destroy() is called here while the object is still a CCheckDataDlg; from the base destructor,
// virtual calls would no longer reach the handlers of this class.
CCheckDataDlg::~CCheckDataDlg() { destroy(); }

// Goes from a row to its entry through the item data, which holds the index into entries_. Row
// number and index part as soon as a row is skipped, sorted or deleted, so a row must never index
// entries_ directly. Null means no list, no such row or an index out of range.
const WatchEntry* CCheckDataDlg::row_entry(int row) const {
    ListView* l = list_view(IDC_LIST);
    if (!l || row < 0 || row >= l->item_count()) return nullptr;
    auto i = static_cast<std::size_t>(l->item_data(row));
    return i < entries_.size() ? &entries_[i] : nullptr;
}

int CCheckDataDlg::selected_row() const {
    ListView* l = list_view(IDC_LIST);
    return l ? l->selected_item() : -1;
}

// Copies the stored list into entries_ and hands the original back at once; from then on the
// dialog works on its own copies, and nothing it marks reaches storage before on_ok.
bool CCheckDataDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    void* list = get_checkhj_all();
    int n = get_rec_size(list);
    // This path leaves before the tab, the columns and fill(), and with the OK button off.
    if (!list || n == 0) {
        release_data(list);
        // Nothing to show: only ｷｬﾝｾﾙ closes.
        for (int id : {int(IDC_SHOW), int(IDC_EDIT), int(IDC_DELETE), int(id::ok)})
            if (Window* b = item(id)) b->enable(false);
        return true;
    }
    const auto* recs = static_cast<const _tagCHECKHJREC*>(list);
    entries_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        WatchEntry e;
        std::memcpy(&e.rec, &recs[i], sizeof e.rec);
        std::memset(e.name, 0, sizeof e.name);
        // For an unknown KIND this is null and the code is empty; the name then falls back to the
        // raw CODE field, read with a length limit because it need not hold a NUL.
        const WatchKind* kind = watch_kind(e.rec.KIND);
        std::string code = watch_code(e.rec), name;
        if (kind) e.known = master_name(*kind, code, name);
        // An entity whose master record is gone is listed by its code.
        if (name.empty()) name = code.empty() ? std::string(e.rec.CODE, strnlen(e.rec.CODE, sizeof e.rec.CODE)) : code;
        // The cut falls between characters and leaves at least one byte of the cleared field,
        // which ends the name.
        std::size_t len = win::whole_chars(name, sizeof e.name - 1);
        std::memcpy(e.name, name.data(), len);
        entries_.push_back(e);
    }
    release_data(list);

    if (TabControl* tab = this->tab(IDC_TAB)) tab->insert_item(0, "一覧");
    ListView* l = list_view(IDC_LIST);
    if (l) {
        l->set_full_row_select(true);
        const Font& f = dialog_font();
        int w = l->client_rect().width();
        l->insert_column(0, "種別", 0, scale_width(36, f));
        // The name column takes what is left after a scroll bar and the three fixed columns (3 ×
        // 36 = 108), and at least 1 if the list is very narrow.
        l->insert_column(1, "名前", 0, std::max(w - system_metric(sm::cx_vscroll) - scale_width(108, f), 1));
        l->insert_column(2, "条件", 1, scale_width(36, f));
        l->insert_column(3, "メモ", 1, scale_width(36, f));
    }
    fill();
    update_buttons();
    // The keyboard starts on the list (its first row current and selected),
    // so that Down and the buttons' letters work at once, not on the one
    // tab "一覧", where Down moves nothing.
    if (l) {
        l->set_focus();
        // By the usual dialog convention, false says that the focus has already been placed and
        // must not be moved to the first control.
        return false;
    }
    return true;
}

// Rebuilds the rows from entries_. Rows are numbered apart from entries: with entries 0, 1, 2 and
// entry 1 marked removed, rows 0 and 1 carry the item data 0 and 2.
void CCheckDataDlg::fill() {
    ListView* l = list_view(IDC_LIST);
    if (!l) return;
    l->delete_all_items();
    int row = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const WatchEntry& e = entries_[i];
        const WatchKind* kind = watch_kind(e.rec.KIND);
        // STATE '1' marks an entry as removed. An entry without a name gets no row but stays in
        // entries_, so on_ok does not count it as removed.
        if (!e.name[0] || e.rec.STATE == '1') continue;
        int item = l->insert_item(row, "");
        l->set_item_data(item, static_cast<std::intptr_t>(i));
        if (kind) {
            if (auto icon = res::image(kind->icon)) l->set_item_image(item, icon.get());
        }
        l->set_item_text(item, 1, shown_name(e));
        std::string code = watch_code(e.rec);
        // Both marks are looked up in storage for the row's entity, and stay blank for an unknown
        // kind.
        l->set_item_text(item, 2, kind && has_conditions(*kind, code) ? "○" : "");
        l->set_item_text(item, 3, kind && has_memo(*kind, code) ? "○" : "");
        if (row == 0) {
            l->select_item(item);
            l->set_focused_item(item);
        }
        ++row;
    }
}

// Opening needs an entity the master knows; editing and deleting work from the list record alone,
// so they need only a row.
void CCheckDataDlg::update_buttons() {
    ListView* l = list_view(IDC_LIST);
    bool rows = l && l->item_count() > 0;
    const WatchEntry* e = row_entry(selected_row());
    if (Window* b = item(IDC_SHOW)) b->enable(rows && e && e->known);
    if (Window* b = item(IDC_DELETE)) b->enable(rows);
    if (Window* b = item(IDC_EDIT)) b->enable(rows);
}

bool CCheckDataDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        switch (id) {
            case IDC_SHOW: show_entity(); return true;
            case IDC_DELETE: delete_row(); return true;
            case IDC_EDIT: edit_entry(); return true;
            default: break;
        }
    }
    return Dialog::on_command(id, code, control);
}

LResult CCheckDataDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST && hdr.code == lvn::column_click) {
        // The header may be read as a ListNotify only because the id and code were checked first.
        header_clicked(reinterpret_cast<const ListNotify&>(hdr).column);
        return 0;
    }
    if (hdr.id == IDC_LIST && hdr.code == lvn::item_changed) {
        update_buttons();
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// Each of the two sortable columns keeps its own direction, flipped before the sort: from 0 a
// click gives 1, descending, and the next click gives ascending again. Clicks on 条件 and メモ do
// nothing.
void CCheckDataDlg::header_clicked(int column) {
    ListView* l = list_view(IDC_LIST);
    if (!l || (column != 0 && column != 1)) return;
    int& order = column == 0 ? m_kindOrder : m_nameOrder;
    order = order == 0 ? 1 : 0;
    const int o = order;
    const auto& entries = entries_;
    // The two numbers passed in are item data, so they index entries_. Only the rows move;
    // entries_ keeps its order and the stored indices stay right.
    l->sort_items([&entries, column, o](std::intptr_t a, std::intptr_t b) {
        const WatchEntry& x = entries[static_cast<std::size_t>(a)];
        const WatchEntry& y = entries[static_cast<std::size_t>(b)];
        return column == 0 ? compare_watch_kind(x, y, o) : compare_watch_name(x, y, o);
    });
    update_buttons();
}

void CCheckDataDlg::show_entity() {
    const WatchEntry* e = row_entry(selected_row());
    const WatchKind* kind = e ? watch_kind(e->rec.KIND) : nullptr;
    if (!kind || !e->known) return;
    std::string code = watch_code(e->rec);
    // The message carries a bare pointer into the local string, good only until this function
    // returns; a receiver that wants to keep the code must copy it.
    if (Window* main = main_window()) send_message(main->handle(), kind->open, reinterpret_cast<WParam>(code.c_str()), 0);
}

// Only marks the entry and drops its row. The entry itself must stay in entries_, since erasing it
// would shift the indices held by the other rows.
void CCheckDataDlg::delete_row() {
    ListView* l = list_view(IDC_LIST);
    int row = selected_row();
    if (!l || row < 0) return;
    entries_[static_cast<std::size_t>(l->item_data(row))].rec.STATE = '1';
    l->delete_item(row);
    int n = l->item_count();
    if (n > 0) {
        // The row that moved up is selected, or the new last one: of five rows, deleting row 4
        // selects min(4, 3) = 3, deleting row 1 selects row 1 again.
        int next = std::min(row, n - 1);
        l->select_item(next);
        l->set_focused_item(next);
    }
    update_buttons();
}

// The sheet gets a pointer to the entry's record, which holds because entries_ does not change
// size while the sheet is open. Its OK saves straight away, so cancelling this dialog later does
// not undo an edit.
void CCheckDataDlg::edit_entry() {
    ListView* l = list_view(IDC_LIST);
    int row = selected_row();
    if (!l || row < 0) return;
    WatchEntry& e = entries_[static_cast<std::size_t>(l->item_data(row))];
    CCheckJoken sheet("チェック", this);
    sheet.m_record = &e.rec;
    sheet.m_name = e.name;
    if (sheet.do_modal(this) != id::ok) return;
    l->set_item_text(row, 2, sheet.m_conditionFlag ? "○" : "");
    l->set_item_text(row, 3, sheet.m_memoFlag ? "○" : "");
}

// The list is written first and the condition files are deleted only once that has succeeded. If
// the write fails, the dialog stays open with the marks still set, so OK can be tried again.
void CCheckDataDlg::on_ok() {
    std::vector<_tagCHECKHJREC> removed;
    for (const WatchEntry& e : entries_)
        if (e.rec.STATE == '1') removed.push_back(e.rec);
    if (!removed.empty()) {
        // One write of the list: all of them or none.
        const unsigned long long mark = zqb_storage_mark();
        if (del_checkhj_all(removed.data(), static_cast<int>(removed.size())) != 0) {
            // Another program holding the list is named; it may let go.
            if (StorageError e = zqb_storage_error_since(mark); e.trouble == StorageTrouble::busy)
                show_storage_error(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), e);
            else
                desk_message(this, "チェックデータの削除に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
            return;
        }
        std::string kept;
        for (const _tagCHECKHJREC& r : removed) {
            std::string code = watch_code(r);
            // Zero is success here. A failed delete is reported only if the file still exists, so
            // an entity that never had a condition file causes no message, and one failure does
            // not stop the rest.
            if (del_checkjk2code(code.c_str(), r.KIND) == 0) continue;
            std::string path = get_checkjk_path(code.c_str(), r.KIND);
            std::error_code ec;
            if (!path.empty() && std::filesystem::exists(win::to_fs_path(path), ec)) kept += "\n" + path;
        }
        if (!kept.empty())
            desk_message(this, "次の条件ファイルを削除できませんでした。" + kept, "", win::mb_ok | win::mb_iconwarning);
    }
    end_dialog(id::ok);
}

void run_check_data(CMainFrame& frame, int) {
    CCheckDataDlg dlg(&frame);
    if (dlg.do_modal(&frame) != id::ok) return;
    // Removals reach the open windows' marks and the extension box.
    frame.watch_list_changed();
    if (ExtBoxLink* box = frame.get_extbox()) box->refresh_panel();
}

}  // namespace tfdesk
