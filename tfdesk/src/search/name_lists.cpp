// The name pickers (dialog 198) and the name searches (dialog 202).
#include "tfdesk/search/name_lists.h"

#include <cstdio>
#include <new>

#include "tfcore/KEtcNamesList.h"
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KSearchEtcNames.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr auto v = ws::child_visible;

// The list is owner_data: it keeps no rows of its own and asks for each text when it needs it.
// on_init_dialog must therefore give it both a text source and a row count.
const DialogTemplate& picker_template() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = CNameListDlg::IDD;
        d.caption = "検索";
        d.font_face = "ＭＳ Ｐゴシック";
        d.font_points = 9;
        d.style = ws::popup | ws::caption | ws::sys_menu | ws::dlg_frame;
        d.cx = 166;
        d.cy = 213;
        d.controls = {
            control(CNameListDlg::IDC_LIST, ControlKind::list_view, "",
                    v | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data |
                        ws::border | ws::tab_stop,
                    3, 5, 160, 171),
            control(CNameListDlg::IDC_COUNT, ControlKind::static_text, "",
                    v | ss::right | ss::center_image | ss::sunken, 3, 178, 160, 12),
            control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button | ws::tab_stop, 58, 194, 50, 14),
            control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", v | ws::tab_stop, 113, 194, 50, 14),
        };
        return d;
    }();
    return t;
}
const TemplateRegistration picker_registered(picker_template());

// Unlike the picker, the default button here is the search button and not OK, so Enter in the name
// field starts a search. The combo's height of 73 includes its dropped list.
const DialogTemplate& name_search_template() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = CNameSearchDlg::IDD;
        d.caption = "検索";
        d.font_face = "ＭＳ Ｐゴシック";
        d.font_points = 9;
        d.style = ws::popup | ws::caption | ws::sys_menu | ws::dlg_frame;
        d.cx = 166;
        d.cy = 227;
        d.controls = {
            control(CNameSearchDlg::IDC_NAME, ControlKind::edit, "", v | es::auto_hscroll | ws::border | ws::tab_stop,
                    3, 3, 106, 13),
            control(CNameSearchDlg::IDC_METHOD, ControlKind::combo_box, "", v | cbs::drop_down_list | ws::tab_stop, 113,
                    3, 50, 73),
            control(CNameSearchDlg::IDC_LIST, ControlKind::list_view, "",
                    v | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data |
                        ws::border | ws::tab_stop,
                    3, 20, 160, 167),
            control(CNameSearchDlg::IDC_COUNT, ControlKind::static_text, "",
                    v | ss::right | ss::center_image | ss::sunken, 3, 191, 160, 12),
            control(CNameSearchDlg::IDC_SEARCH, ControlKind::push_button, "検索",
                    v | bs::def_push_button | ws::tab_stop, 3, 210, 50, 14),
            control(id::ok, ControlKind::push_button, "OK", v | ws::tab_stop, 58, 210, 50, 14),
            control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", v | ws::tab_stop, 113, 210, 50, 14),
        };
        return d;
    }();
    return t;
}
const TemplateRegistration name_search_registered(name_search_template());

// Null when there is no program object. Each make_search then leaves its search empty and returns
// false, and the dialog ends with -1.
ZOrivuDI* context() {
    DeskProgram* p = desk();
    return p ? &p->m_db : nullptr;
}

// The format must hold exactly one %d. With "%d頭 " and 12 the result is "12頭 "; text past 31 bytes
// is cut.
std::string count_text(const char* format, int n) {
    char b[32];
    std::snprintf(b, sizeof b, format, n);
    return b;
}

// The list's width less a vertical scroll bar, in pixels.
int list_width(ListView& list) { return list.client_rect().width() - system_metric(sm::cx_vscroll); }

// A fixed column's pixels for the dialog's font.
int scaled(Dialog& d, int px96) { return scale_width(px96, d.dialog_font()); }

// An age of 0 is shown as an empty cell. The trainer and jockey lists use this, while the sire
// list prints its number directly.
std::string age_text(int age) { return age ? std::to_string(age) : std::string(); }

}  // namespace

// Strips only the ' ' character, so a full-width blank stays. For "  ab " the first hit is 2 and
// the last 3, which gives substr(2, 2) = "ab". Text that is empty or all blanks gives an empty
// string.
std::string trimmed_blanks(const std::string& text) {
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// Returns the message to show, or an empty string when the name can be used.
std::string refused_name_text(const std::string& name, const char* field) {
    const char* end = name.data() + name.size();
    for (const char* p = name.data(); p < end;) {
        // The scan steps by whole characters because in a double-byte code page such as Shift_JIS
        // a second byte can equal '|'. A search byte by byte would refuse such a name. The loop
        // advances only if char_len gives at least 1.
        int len = win::char_len(p, end);
        if (len == 1 && (*p == '&' || *p == ':' || *p == '|')) {
            char b[256];
            std::snprintf(b, sizeof b, "%sには「&」「:」「|」を使えません。", field);
            return b;
        }
        p += len;
    }
    return {};
}

// ---------------------------------------------------------------------------
// The pickers.

CNameListDlg::CNameListDlg() : Dialog(picker_template()) {}
CNameListDlg::~CNameListDlg() { destroy(); }

// Runs the whole search once, as the dialog opens. The derived class supplies the search, the
// title and the columns, which is why this happens here and not in the constructor, where its
// overrides could not be reached yet.
bool CNameListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Clears the choice of an earlier showing, so that OK without a selection takes nothing.
    selected = -1;
    if (!make_search()) {
        end_dialog(-1);
        return false;
    }
    int n = 0;
    {
        // The inner block ends the busy window as soon as the search returns, before the list is
        // filled.
        CBusyWnd busy(this);
        n = run_search();
    }
    // A failed search is shown as an empty list with a count of 0; the dialog stays open.
    if (n < 0) n = 0;
    rows_ = n;
    set_text(title());
    set_item_text(IDC_COUNT, count_text(count_format(), n));
    ListView* list = list_view(IDC_LIST);
    add_columns(*list, list_width(*list));
    list->set_full_row_select(true);
    // The bounds test keeps cell from being asked for a row outside the result. It reads rows_, so
    // rows_ has to be set before the list learns its item count.
    list->set_text_source(
        [this](int row, int column) { return row >= 0 && row < rows_ ? cell(row, column) : std::string(); });
    list->set_item_count(n);
    return true;
}

// With no valid row chosen, the dialog still ends with OK, and name and code keep the values they
// had before it.
void CNameListDlg::on_ok() {
    if (selected >= 0 && selected < rows_) take(selected);
    end_dialog(id::ok);
}

LResult CNameListDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_LIST) return Dialog::on_notify(hdr);
    // The cast is good only for notifications that carry a list item, so n.item is read only after
    // the code has been compared.
    const auto& n = reinterpret_cast<const ListNotify&>(hdr);
    if (hdr.code == lvn::item_changed && n.item >= 0) {
        // The row now selected; a row only losing its selection says nothing
        // of the choice unless none is left.
        int now = list_view(IDC_LIST)->selected_item();
        // If row 3 loses the selection while row 5 has it, now is 5 and 5 is kept. If nothing is
        // selected any more, now is negative and the row named in the notification stays the
        // choice.
        selected = now >= 0 ? now : n.item;
    } else if (hdr.code == nm::dbl_clk && n.item >= 0) {
        // A double click is a choice and OK in one. One on the empty part of the list has a
        // negative item and is ignored.
        selected = n.item;
        on_ok();
    }
    return 0;
}

CSireListDlg::CSireListDlg() = default;
CSireListDlg::~CSireListDlg() { destroy(); }

bool CSireListDlg::make_search() {
    ZOrivuDI* db = context();
    // The search object is made once and kept, since the rows shown later are read out of it by
    // cell and take. A failed allocation leaves it null, which is reported as false.
    if (!search && db) search.reset(new (std::nothrow) KSearchSire(db));
    return search != nullptr;
}

int CSireListDlg::run_search() {
    // Every sire: no restriction in any field.
    return search->exec("", 1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, "", "", "");
}

void CSireListDlg::add_columns(ListView& list, int width) {
    // The age column has a fixed width and the name gets the rest. At a scale of 1 and a list
    // width of 280, that is 40 and 240 pixels.
    int age = scaled(*this, 40);
    list.insert_column(0, "馬名", 0, width - age);
    list.insert_column(1, "年齢", 1, age);
}

std::string CSireListDlg::cell(int row, int column) {
    KSireList* r = search->result(row);
    if (!r) return {};
    return column == 0 ? r->getname() : std::to_string(r->getage());
}

void CSireListDlg::take(int row) {
    // Name and code are set together or, when the row has no record, not at all.
    if (KSireList* r = search->result(row)) {
        name = r->getname();
        code = r->getcode();
    }
}

CStableListDlg::CStableListDlg() = default;
CStableListDlg::~CStableListDlg() { destroy(); }

bool CStableListDlg::make_search() {
    ZOrivuDI* db = context();
    if (!search && db) search.reset(new (std::nothrow) KSearchStable(db));
    return search != nullptr;
}

int CStableListDlg::run_search() {
    // Every trainer: 1, -1, -1 and nineteen zeros.
    return search->exec("", 1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void CStableListDlg::add_columns(ListView& list, int width) {
    // Both fixed columns come off the width before the name gets its share: 300 pixels at a scale
    // of 1 leave 300 - 48 - 36 = 216 for it.
    int place = scaled(*this, 48), age = scaled(*this, 36);
    list.insert_column(0, "調教師名", 0, width - place - age);
    list.insert_column(1, "所属", 1, place);
    list.insert_column(2, "年齢", 1, age);
}

std::string CStableListDlg::cell(int row, int column) {
    KStableList* r = search->result(row);
    if (!r) return {};
    return column == 0 ? r->getname() : column == 1 ? r->getshozokustring() : age_text(r->getage());
}

void CStableListDlg::take(int row) {
    if (KStableList* r = search->result(row)) {
        name = r->getname();
        code = r->getcode();
    }
}

// The pickers built on this class differ only in these arguments. The kind is what exec uses to
// choose the list, and count_format goes to count_text, so it needs its single %d.
CEtcNameListDlg::CEtcNameListDlg(int kind, const char* title, const char* count_format, const char* header)
    : kind_(kind), title_(title), count_format_(count_format), header_(header) {}
CEtcNameListDlg::~CEtcNameListDlg() { destroy(); }

bool CEtcNameListDlg::make_search() {
    ZOrivuDI* db = context();
    if (!search && db) search.reset(new (std::nothrow) KSearchEtcNames(db));
    return search != nullptr;
}

int CEtcNameListDlg::run_search() { return search->exec(kind_, nullptr); }

void CEtcNameListDlg::add_columns(ListView& list, int width) { list.insert_column(0, header_, 0, width); }

std::string CEtcNameListDlg::cell(int row, int column) {
    KEtcNamesList* r = search->result(row);
    return r && column == 0 ? r->getname() : std::string();
}

void CEtcNameListDlg::take(int row) {
    if (KEtcNamesList* r = search->result(row)) {
        name = r->getname();
        // Owners and breeders have no codes.
        if (r->iscode()) code = r->getcode();
    }
}

CHorseDamListDlg::CHorseDamListDlg() : CEtcNameListDlg(2, "母馬一覧", "%d頭 ", "馬名") {}
CSireSireListDlg::CSireSireListDlg() : CEtcNameListDlg(3, "父馬一覧", "%d頭 ", "馬名") {}
CSireDamListDlg::CSireDamListDlg() : CEtcNameListDlg(4, "母馬一覧", "%d頭 ", "馬名") {}
COwnerListDlg::COwnerListDlg() : CEtcNameListDlg(5, "馬主一覧", "%d件 ", "馬主名") {}
CBreederListDlg::CBreederListDlg() : CEtcNameListDlg(6, "生産者一覧", "%d件 ", "生産者名") {}
CAreaListDlg::CAreaListDlg() : CEtcNameListDlg(7, "生産地一覧", "%d件 ", "生産地名") {}

// ---------------------------------------------------------------------------
// The name searches.

CNameSearchDlg::CNameSearchDlg(const char* section) : Dialog(name_search_template()), section_(section) {
    // Loads the name and method that run_search stored at the last search, so the dialog opens
    // with them.
    m_name = win::get_profile_string(section_, "name", "");
    m_method = win::get_profile_int(section_, "method", 0);
    // A stored method past the list is the first.
    if (m_method < 0 || m_method > 3) m_method = 0;
}

CNameSearchDlg::~CNameSearchDlg() { destroy(); }

// The length check has to follow the transfer of the same field, as it tests the value just moved.
// The method travels as the zero-based index of the combo.
void CNameSearchDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddv_max_chars(dx, m_name, 34);
    ddx_cb_index(dx, IDC_METHOD, m_method);
}

bool CNameSearchDlg::on_init_dialog() {
    ComboBox* method = combo(IDC_METHOD);
    // The order of these items is the search mode: run_search sends the index plus 1, so they
    // stand for modes 1 to 4. They are added before the base call because an index can be selected
    // only once its item exists.
    for (const char* t : {"前方一致", "後方一致", "完全一致", "ﾜｲﾙﾄﾞｶｰﾄﾞ"}) method->add_string(t);
    edit(IDC_NAME)->set_limit(34);
    Dialog::on_init_dialog();
    if (!make_search()) {
        end_dialog(-1);
        return false;
    }
    set_text(title());
    set_item_text(IDC_COUNT, count_text(count_format(), 0));
    ListView* list = list_view(IDC_LIST);
    add_columns(*list, list_width(*list));
    list->set_full_row_select(true);
    list->set_text_source(
        [this](int row, int column) { return row >= 0 && row < rows_ ? cell(row, column) : std::string(); });
    // OK stays disabled until a search has found at least one row.
    button(id::ok)->enable(false);
    return true;
}

bool CNameSearchDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_SEARCH && code == bn::clicked) {
        run_search();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Reads the fields, cleans and checks the name, stores it, searches, then replaces the rows. A
// return before the search leaves the previous rows, the choice and the stored profile untouched.
void CNameSearchDlg::run_search() {
    if (!update_data(true)) return;
    m_name = trimmed_blanks(m_name);
    // The trimmed name goes back into the field, so the user sees exactly what is searched and
    // stored.
    set_item_text(IDC_NAME, m_name);
    ListView* list = list_view(IDC_LIST);
    // A name the search cannot take is told, not searched as none.
    if (std::string refused = refused_name_text(m_name, field()); !refused.empty()) {
        desk_message(this, refused, "", win::mb_ok | win::mb_iconwarning);
        item(IDC_NAME)->set_focus();
        return;
    }
    int n = 0;
    {
        CBusyWnd busy(this);
        win::write_profile_string(section_, "name", m_name.c_str());
        win::write_profile_int(section_, "method", m_method);
        // The list index 0 to 3 becomes a mode of 1 to 4.
        n = exec_search(m_name, m_method + 1);
    }
    if (n < 0) n = 0;
    set_item_text(IDC_COUNT, count_text(count_format(), n));
    list->delete_all_items();
    // Cleared after the old items are deleted, so a notification sent during the deletion can't
    // leave an old row chosen. rows_ follows before the new count, since the text source tests
    // against it.
    m_chosen = -1;
    rows_ = n;
    list->set_item_count(n);
    if (n > 0) {
        // Selecting the first row comes back through on_notify as item_changed and sets m_chosen
        // to 0, so OK can be pressed at once. With no hits, the focus stays where it was.
        list->select_item(0);
        list->set_focus();
    }
    button(id::ok)->enable(n > 0);
}

void CNameSearchDlg::on_ok() {
    // The choice is checked against the rows of the latest search; take then copies the record
    // into the result members.
    if (m_chosen >= 0 && m_chosen < rows_) take(m_chosen);
    end_dialog(id::ok);
}

LResult CNameSearchDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_LIST) return Dialog::on_notify(hdr);
    const auto& n = reinterpret_cast<const ListNotify&>(hdr);
    if (hdr.code == lvn::item_changed && n.item >= 0) {
        int now = list_view(IDC_LIST)->selected_item();
        // Same rule as in the pickers: the row now selected wins, and the row in the notification
        // counts only when none is selected.
        m_chosen = now >= 0 ? now : n.item;
    } else if (hdr.code == nm::dbl_clk && n.item >= 0) {
        m_chosen = n.item;
        on_ok();
    }
    return 0;
}

CHorseNameDlg::CHorseNameDlg() : CNameSearchDlg("Search\\Name\\Horse") {}
CHorseNameDlg::~CHorseNameDlg() { destroy(); }

bool CHorseNameDlg::make_search() {
    ZOrivuDI* db = context();
    if (!search && db) search.reset(new (std::nothrow) KSearchHorse(db));
    return search != nullptr;
}

// The name and mode from the dialog are the only conditions that restrict this search.
int CHorseNameDlg::exec_search(const std::string& name, int mode) {
    // The next five integers -1, the eighteen others 0, six empty names.
    return search->exec(name, mode, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "",
                        "", "", "", "");
}

void CHorseNameDlg::add_columns(ListView& list, int width) {
    int sex = scale_width(40, dialog_font());
    list.insert_column(0, "馬名", 0, width - sex);
    list.insert_column(1, "性齢", 1, sex);
}

std::string CHorseNameDlg::cell(int row, int column) {
    KHorseList* r = search->result(row);
    if (!r) return {};
    if (column == 0) return r->getname();
    static const char* const sexes[] = {"牡%d", "牝%d", "ｾﾝ%d"};
    int s = r->getseibetu();
    // The value indexes the three formats, so anything outside 0 to 2 gives an empty cell. With 1
    // and an age of 3 the cell reads "牝3".
    if (s < 0 || s > 2) return {};
    char b[32];
    std::snprintf(b, sizeof b, sexes[s], r->getage());
    return b;
}

void CHorseNameDlg::take(int row) {
    if (KHorseList* r = search->result(row)) {
        // The result has its own members, apart from m_name, which holds the text searched for and
        // is what the profile keeps.
        m_resultName = r->getname();
        m_resultCode = r->getcode();
    }
}

CJockeyNameDlg::CJockeyNameDlg() : CNameSearchDlg("Search\\Name\\Jockey") {}
CJockeyNameDlg::~CJockeyNameDlg() { destroy(); }

bool CJockeyNameDlg::make_search() {
    ZOrivuDI* db = context();
    // A second search in the same dialog reuses this object, and the rows of the first are then no
    // longer the ones shown.
    if (!search && db) search.reset(new (std::nothrow) KSearchJockey(db));
    return search != nullptr;
}

int CJockeyNameDlg::exec_search(const std::string& name, int mode) {
    // Two integers -1, twenty-one 0, one empty name.
    return search->exec(name, mode, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
}

void CJockeyNameDlg::add_columns(ListView& list, int width) {
    int place = scale_width(48, dialog_font()), age = scale_width(36, dialog_font());
    list.insert_column(0, "騎手名", 0, width - place - age);
    list.insert_column(1, "所属", 1, place);
    list.insert_column(2, "年齢", 1, age);
}

std::string CJockeyNameDlg::cell(int row, int column) {
    KJockeyList* r = search->result(row);
    if (!r) return {};
    // Column 0 is the name, 1 the place and any other the age, matching the order in add_columns.
    return column == 0 ? r->getname() : column == 1 ? r->getshozokustring() : age_text(r->getage());
}

void CJockeyNameDlg::take(int row) {
    if (KJockeyList* r = search->result(row)) {
        m_resultName = r->getname();
        m_resultCode = r->getcode();
    }
}

// The section differs for each kind of name, so each dialog remembers its own last name and
// method.
CStableNameDlg::CStableNameDlg() : CNameSearchDlg("Search\\Name\\Stable") {}
CStableNameDlg::~CStableNameDlg() { destroy(); }

bool CStableNameDlg::make_search() {
    ZOrivuDI* db = context();
    if (!search && db) search.reset(new (std::nothrow) KSearchStable(db));
    return search != nullptr;
}

int CStableNameDlg::exec_search(const std::string& name, int mode) {
    // Two integers -1, nineteen 0.
    return search->exec(name, mode, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void CStableNameDlg::add_columns(ListView& list, int width) {
    int place = scale_width(48, dialog_font()), age = scale_width(36, dialog_font());
    list.insert_column(0, "調教師名", 0, width - place - age);
    list.insert_column(1, "所属", 1, place);
    list.insert_column(2, "年齢", 1, age);
}

std::string CStableNameDlg::cell(int row, int column) {
    // The row is an index into the latest result of exec_search; a missing record gives an empty
    // cell.
    KStableList* r = search->result(row);
    if (!r) return {};
    return column == 0 ? r->getname() : column == 1 ? r->getshozokustring() : age_text(r->getage());
}

void CStableNameDlg::take(int row) {
    if (KStableList* r = search->result(row)) {
        m_resultName = r->getname();
        m_resultCode = r->getcode();
    }
}

}  // namespace tfdesk
