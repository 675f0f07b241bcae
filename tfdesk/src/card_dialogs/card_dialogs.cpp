// The race card's small dialogs: special registrations, user marks, the
// text popup, the dark-horse settings and the popularity range.
#include "tfdesk/card_dialogs/card_dialogs.h"

#include <cstdio>
#include <cstring>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tflogic/tok.h"
#include "tflogic/yfilter.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/no_activate.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
// Bytes per race record. The runner count read by tokubetu_row, three bytes at 358, ends exactly
// at this length.
constexpr int race_record = 361;

// Reads the first run of digits in a fixed-width field, skipping what comes before it and stopping
// at the first other character after it. " 12 3" gives 12. A field without digits gives 0, so a
// caller that must tell blank from zero has to test the bytes itself.
int field_int(const char* p, int n) {
    int v = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            v = v * 10 + (p[i] - '0');
            any = true;
        } else if (any) {
            break;
        }
    }
    return v;
}

// Stops at a zero byte or after n bytes, whichever comes first, then drops trailing blanks.
std::string trimmed(const char* p, std::size_t n) {
    std::string s(p, strnlen(p, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Null when there is no application object, so callers have to test the result.
Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// --- templates ---------------------------------------------------------------------

DialogTemplate tokubetu_template() {
    DialogTemplate t;
    t.id = IDD_TOKUBETU;
    t.caption = "特別登録馬";
    t.cx = 330;
    t.cy = 200;
    t.controls = {
        control(CTokubetuDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, 6, 6, 318,
                164),
        control(CTokubetuDlg::IDC_CLOSE_AFTER, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる",
                visible_tab | bs::auto_check_box, 6, 180, 120, 10),
        control(id::ok, ControlKind::push_button, "表示", visible_tab | bs::def_push_button, 218, 178, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 274, 178, 50, 14)};
    return t;
}
// Each template in this file is followed by its registration, and the dialog constructors use the
// same object. The order matters, as statics in one source file initialise from top to bottom.
const DialogTemplate tokubetu_tpl = tokubetu_template();
const TemplateRegistration tokubetu_reg(tokubetu_tpl);

DialogTemplate usermark_template() {
    DialogTemplate t;
    t.id = IDD_USERMARK;
    t.caption = "ユーザ予想印の設定";
    t.cx = 200;
    t.cy = 220;
    t.controls = {
        control(CUserMarkDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::show_sel_always | lvs::no_sort_header, 6, 6, 188, 170),
        control(CUserMarkDlg::IDC_MARK, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 6, 182, 40, 100),
        control(CUserMarkDlg::IDC_SET, ControlKind::push_button, "設定", visible_tab, 52, 181, 40, 14),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 98, 200, 45, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 149, 200, 45, 14)};
    return t;
}
const DialogTemplate usermark_tpl = usermark_template();
const TemplateRegistration usermark_reg(usermark_tpl);

DialogTemplate popup_template() {
    DialogTemplate t;
    t.id = IDD_TEXT_POPUP;
    t.caption = "";
    t.style = ws::popup | ws::thick_frame;
    // A text over its owner: it never takes the keyboard from the grid or
    // list it belongs to, and always comes up above it.
    t.ex_style = ws::ex_no_activate;
    t.cx = 220;
    t.cy = 90;
    t.controls = {control(CTextPopupDlg::IDC_TEXT, ControlKind::edit, "",
                          visible_tab | ws::vscroll | es::multiline | es::read_only | es::auto_vscroll, 0, 0, 220, 90)};
    return t;
}
const DialogTemplate popup_tpl = popup_template();
const TemplateRegistration popup_reg(popup_tpl);

// The dark-horse settings: seven checks, each a group of its combos with
// the words between them.
struct DarkLine {
    const char* group;  // the group box's title, or null to go on in the group
    const char* before;
    int combo;
    const char* after;
};
// The order here is the order on screen, and a null group continues the row above. Each combo
// number is also the key dark_horse_entries uses for its choices, so a number changed here must be
// changed there too.
const DarkLine dark_lines[] = {
    {"条件１ 穴馬の対象", "", 1514, "から"},
    {nullptr, "", 1515, "まで"},
    {"コース適性", "同コースの過去", 1516, "で"},
    {nullptr, "", 1517, "が高い"},
    {"騎手・厩舎", "過去", 1518, "の"},
    {nullptr, "", 1519, "が"},
    {nullptr, "", 1520, ""},
    {"騎手の相性", "騎乗した過去", 1521, "の"},
    {nullptr, "", 1522, "が"},
    {nullptr, "", 1523, ""},
    {"人気で凡走", "", 1524, "で"},
    {nullptr, "", 1525, "に"},
    {nullptr, "", 1526, "で凡走"},
    {"人気薄激走", "", 1527, "で"},
    {nullptr, "", 1528, "に激走"},
    {"タイム差無", "勝ち馬との差が", 1529, ""},
    {"不利で凡走", "不利を受けて", 1530, "に凡走"},
};

// Lays the rows out from the table, so adding a line there needs no coordinates. y starts at -20
// to put the first group at 4, and each further group is 24 lower. With the eight groups of the
// table the last sits at 172, the buttons at 200, and the dialog is 220 high.
DialogTemplate darkhorse_template() {
    DialogTemplate t;
    t.id = IDD_DARKHORSE;
    t.caption = "穴馬チェック項目の設定";
    t.cx = 330;
    std::vector<ControlTemplate> c;
    // One group box a row; its combos and words left to right.
    int y = -20, x = 0;
    for (const DarkLine& l : dark_lines) {
        if (l.group) {
            y += 24;
            x = 10;
            c.push_back(control(-1, ControlKind::group_box, l.group, ws::child_visible, 4, y, 322, 22));
        }
        // Combos sit 9 units below the top of the group box. The words sit 2 lower still, to line
        // up with the text inside the combos.
        int by = y + 9;
        if (*l.before) {
            // The width is estimated from bytes, not characters, at 4 units a byte plus 2. A word
            // of 6 bytes gets 26 units, and x then moves on by 28.
            int w = static_cast<int>(std::strlen(l.before)) * 4 + 2;
            c.push_back(control(-1, ControlKind::static_text, l.before, ws::child_visible, x, by + 2, w, 9));
            x += w + 2;
        }
        c.push_back(control(l.combo, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list | ws::vscroll, x, by,
                            66, 120));
        // The combo's width of 66 and a gap of 2.
        x += 68;
        if (*l.after) {
            int w = static_cast<int>(std::strlen(l.after)) * 4 + 2;
            c.push_back(control(-1, ControlKind::static_text, l.after, ws::child_visible, x, by + 2, w, 9));
            x += w + 4;
        }
    }
    y += 28;
    c.push_back(control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 214, y, 50, 14));
    c.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 270, y, 50, 14));
    t.cy = y + 20;
    t.controls = std::move(c);
    return t;
}
const DialogTemplate darkhorse_tpl = darkhorse_template();
const TemplateRegistration darkhorse_reg(darkhorse_tpl);

DialogTemplate ninki_template() {
    DialogTemplate t;
    t.id = IDD_NINKI_RANGE;
    t.caption = "回収率集計範囲の設定";
    t.cx = 200;
    t.cy = 62;
    t.controls = {control(-1, ControlKind::static_text, "単勝回収率", ws::child_visible, 8, 10, 44, 9),
                  control(CNinkiRangeDlg::IDC_FROM, ControlKind::combo_box, "",
                          visible_tab | cbs::drop_down_list | ws::vscroll, 54, 8, 44, 120),
                  control(-1, ControlKind::static_text, "から", ws::child_visible, 100, 10, 18, 9),
                  control(CNinkiRangeDlg::IDC_TO, ControlKind::combo_box, "",
                          visible_tab | cbs::drop_down_list | ws::vscroll, 120, 8, 44, 120),
                  control(-1, ControlKind::static_text, "まで", ws::child_visible, 166, 10, 18, 9),
                  control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 90, 40, 50, 14),
                  control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 144, 40, 50, 14)};
    return t;
}
const DialogTemplate ninki_tpl = ninki_template();
const TemplateRegistration ninki_reg(ninki_tpl);

// Where the "close after showing" choice is kept between runs. CTokubetuDlg reads it when it opens
// and writes it in on_ok.
constexpr const char* closedlg_section = "OPTION";
constexpr const char* closedlg_entry = "CLOSEDLG";

}  // namespace

// --- 特別登録馬 -------------------------------------------------------------------

TokubetuRow tokubetu_row(const char* r) {
    // Cuts one fixed-width race record into the texts of a list row. It touches no dialog state,
    // and the caller must supply at least race_record bytes.
    TokubetuRow row;
    char b[64];
    // Year, month and day stand at offsets 2, 6 and 8. "20240105" becomes "24/01/05".
    std::snprintf(b, sizeof b, "%02d/%02d/%02d", field_int(r + 2, 4) % 100, field_int(r + 6, 2), field_int(r + 8, 2));
    row.date = b;
    static const char* const initials[10] = {"京", "阪", "名", "小", "東", "中", "福", "新", "札", "函"};
    // Both bytes are tested for digits first, because field_int would turn a blank place into 0
    // and show it as the first racecourse.
    int place = r[0] >= '0' && r[0] <= '9' && r[1] >= '0' && r[1] <= '9' ? field_int(r, 2) : -1;
    int kai = field_int(r + 16, 2), day = field_int(r + 18, 2);
    if (place >= 0 && place <= 9) std::snprintf(b, sizeof b, "%d%s%d", kai, initials[place], day);
    else std::snprintf(b, sizeof b, "%d??%d", kai, day);
    row.meeting = b;
    row.race = std::to_string(field_int(r + 10, 2));
    row.name = trimmed(r + 28, 30);
    row.runners = std::to_string(field_int(r + 358, 3));
    return row;
}

CTokubetuDlg::CTokubetuDlg(Window*) : Dialog(tokubetu_tpl) {}

// The window goes first and the records after it, so the list is gone before the buffer its items
// index is released.
CTokubetuDlg::~CTokubetuDlg() {
    destroy();
    release_data(records_);
}

int CTokubetuDlg::record_count() const { return records_ ? get_rec_size(records_) : 0; }

// Loads the registered races once and keeps their buffer for the dialog's lifetime, because on_ok
// passes on a pointer into it.
bool CTokubetuDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    if (!l) return true;
    const Font& f = dialog_font();
    l->set_full_row_select(true);
    int width = l->client_rect().width();
    l->insert_column(0, "年月日", 0, scale_width(60, f));
    l->insert_column(1, "開催", 0, scale_width(40, f));
    l->insert_column(2, "R", 2, scale_width(30, f));
    // The race name takes the width left by the other columns and the scroll bar, and never less
    // than 1.
    l->insert_column(3, "レース名", 0, std::max(width - system_metric(sm::cx_vscroll) - scale_width(175, f), 1));
    l->insert_column(4, "頭数", 2, scale_width(46, f));
    {
        // The inner block limits the wait cursor to the load itself.
        WaitCursor wait;
        records_ = get_tok2all();
    }
    // No buffer and an empty one are treated alike. The pointer is set to null after the release,
    // so that the destructor and record_count do not use it again.
    if (!records_ || get_rec_size(records_) == 0) {
        release_data(records_);
        records_ = nullptr;
        if (Button* ok = button(id::ok)) ok->enable(false);
    } else {
        const char* recs = static_cast<const char*>(records_);
        for (int i = 0; i < get_rec_size(records_); ++i) {
            TokubetuRow row = tokubetu_row(recs + static_cast<std::size_t>(i) * race_record);
            int item = l->insert_item(i, row.date);
            l->set_item_text(item, 1, row.meeting);
            l->set_item_text(item, 2, row.race);
            l->set_item_text(item, 3, row.name);
            l->set_item_text(item, 4, row.runners);
            // on_ok finds the record through this index and not through the row position.
            l->set_item_data(item, i);
        }
        l->select_item(0);
    }
    // The box starts unchecked if the setting was never stored.
    if (Button* b = button(IDC_CLOSE_AFTER)) b->set_check(win::get_profile_int(closedlg_section, closedlg_entry, 0));
    return true;
}

LResult CTokubetuDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST && hdr.code == nm::dbl_clk) {
        // A double click below the last row reports a negative item and is ignored. One on a row
        // does the same as the show button.
        if (reinterpret_cast<const ListNotify&>(hdr).item >= 0) on_ok();
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// Opens the selected race in the main window. The dialog stays up for another choice unless the
// box is checked. The box's state is stored first, so it is kept even when no race is selected.
void CTokubetuDlg::on_ok() {
    Button* close = button(IDC_CLOSE_AFTER);
    int close_after = close && close->check() ? 1 : 0;
    win::write_profile_int(closedlg_section, closedlg_entry, close_after);
    ListView* l = list_view(IDC_LIST);
    int item = l ? l->selected_item() : -1;
    if (item >= 0 && records_) {
        // The item data is an index into the records and is checked against their count before it
        // is used as an offset.
        int i = static_cast<int>(l->item_data(item));
        if (i >= 0 && i < get_rec_size(records_)) {
            CBusyWnd busy(this);
            // The record inside the dialog's array, valid through the send.
            const char* rec = static_cast<const char*>(records_) + static_cast<std::size_t>(i) * race_record;
            if (Window* main = main_window())
                send_message(main->handle(), WM_OPEN_DENMA_REC, reinterpret_cast<WParam>(rec), 0);
        }
    }
    if (close_after) end_dialog(id::ok);
}

void run_special_list(Window& parent) {
    CTokubetuDlg dlg(&parent);
    dlg.do_modal(&parent);
}

// --- ユーザ予想印の設定 -------------------------------------------------------------

const char* user_mark_text(int index) {
    // Index 0 is "no mark", and an index out of range falls back to it. The order has to match
    // user_mark_index and user_mark_char.
    static const char* const texts[6] = {"  ", "◎", "○", "▲", "△", "×"};
    return index >= 0 && index < 6 ? texts[index] : texts[0];
}

// Stored marks run from '0' to '4' and the list positions from 1 to 5, so '0' gives 1 and '4'
// gives 5. Blank and unknown characters give 0.
int user_mark_index(char mark) { return mark >= '0' && mark <= '4' ? mark - '0' + 1 : 0; }

// The inverse of user_mark_index: 1 gives '0', 5 gives '4', and anything outside 1 to 5 gives a
// blank.
char user_mark_char(int index) { return index >= 1 && index <= 5 ? static_cast<char>('0' + index - 1) : ' '; }

CUserMarkDlg::CUserMarkDlg(Window*, KDenma* card) : Dialog(usermark_tpl), card_(card) {}

CUserMarkDlg::~CUserMarkDlg() { destroy(); }

// Copies the card's marks into marks_, where they are edited. Row, marks_ index and horse number
// minus one stay in step, and the card is not changed until on_ok.
bool CUserMarkDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    ComboBox* c = combo(IDC_MARK);
    if (!l || !c) return true;
    for (int i = 0; i < 6; ++i) {
        int k = c->add_string(user_mark_text(i));
        // The combo entry carries the character to store, so set_mark needs no conversion. The
        // cast keeps the value from being negative.
        c->set_item_data(k, static_cast<unsigned char>(user_mark_char(i)));
    }
    c->set_cur_sel(0);
    const Font& f = dialog_font();
    l->set_full_row_select(true);
    int width = l->client_rect().width();
    l->insert_column(0, "印", 0, scale_width(24, f));
    l->insert_column(1, "No", 2, scale_width(30, f));
    // Room for the vertical scroll bar of a large field.
    l->insert_column(2, "馬名", 0, std::max(width - scale_width(54, f) - system_metric(sm::cx_vscroll), 1));
    marks_.clear();
    // uemark is indexed by runner, so the count is held to kMaxRunners. A dialog without a card
    // shows an empty list.
    int n = card_ ? std::min(card_->gethorsecount(), KDenma::kMaxRunners) : 0;
    for (int i = 0; i < n; ++i) {
        char mark = card_->uemark[i].MARK[0];
        // The raw character is kept, not the list position. A mark the combo does not know shows
        // as blank but is written back unchanged unless the user sets another.
        marks_.push_back(mark);
        int item = l->insert_item(i, user_mark_text(user_mark_index(mark)));
        l->set_item_text(item, 1, std::to_string(i + 1));
        KRaceHorse* h = card_->horse(i);
        l->set_item_text(item, 2, h ? h->name : std::string());
    }
    if (n > 0) l->select_item(0);
    return true;
}

bool CUserMarkDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_SET && code == bn::clicked) {
        set_mark();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Changes marks_ and the text in the row, nothing else. Without a selected row or combo entry it
// does nothing.
void CUserMarkDlg::set_mark() {
    ListView* l = list_view(IDC_LIST);
    ComboBox* c = combo(IDC_MARK);
    if (!l || !c) return;
    int row = l->selected_item();
    int sel = c->cur_sel();
    if (row < 0 || sel < 0 || row >= static_cast<int>(marks_.size())) return;
    marks_[static_cast<std::size_t>(row)] = static_cast<char>(c->item_data(sel));
    l->set_item_text(row, 0, c->text_at(sel));
    // Focus goes back to the list, so the arrow keys can move on to another horse.
    l->set_focus();
}

// Puts the marks into the card and saves them. The dialog closes only after a successful save, or
// at once when there is no card.
void CUserMarkDlg::on_ok() {
    if (!card_) {
        end_dialog(id::ok);
        return;
    }
    WaitCursor wait;
    DeskProgram* p = desk();
    // Marks are not saved while the database is locked. This test comes before the card is
    // touched, so there is nothing to undo.
    if (p && p->m_db.islocked()) {
        desk_message(this, "データの登録中です。\nデータ登録を終了してから再度実行してください。", "",
                     win::mb_ok | win::mb_iconwarning);
        return;
    }
    // save_userexmark takes no marks as an argument, so they must be in the card before the call.
    // The old ones are kept here to be put back if it fails.
    std::vector<char> before;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        before.push_back(card_->uemark[i].MARK[0]);
        card_->uemark[i].MARK[0] = marks_[i];
    }
    if (card_->save_userexmark() < 0) {
        // The card keeps what is stored; the dialog keeps the user's marks
        // for another try.
        for (std::size_t i = 0; i < before.size(); ++i) card_->uemark[i].MARK[0] = before[i];
        desk_message(this, "ユーザ予想印の保存に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    end_dialog(id::ok);
}

// --- the text popup ----------------------------------------------------------------

CTextPopupDlg::CTextPopupDlg(Window*) : Dialog(popup_tpl) {}

CTextPopupDlg::~CTextPopupDlg() { destroy(); }

bool CTextPopupDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    DeskProgram* p = desk();
    // Without the program's own font the edit keeps the one the dialog gave it.
    if (Edit* e = edit(IDC_TEXT); e && p && p->m_fontGothic9) e->set_font(p->m_fontGothic9.get());
    return true;
}

// A null text empties the popup.
void CTextPopupDlg::set_text(const char* text) {
    Edit* e = edit(IDC_TEXT);
    if (!e) return;
    std::string t = text ? text : "";
    e->set_text(t);
    // The caret at the end, scrolled into view.
    e->set_sel(static_cast<int>(t.size()), static_cast<int>(t.size()));
}

void CTextPopupDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    // The edit fills the whole client area, so it has to follow each change of size.
    if (Edit* e = edit(IDC_TEXT)) e->move({0, 0, cx, cy});
}

// --- 穴馬チェック項目の設定 ---------------------------------------------------------

namespace {

std::string n_text(int n) {
    // Single digits are written full width and larger numbers in plain digits: 9 gives "９", 10
    // gives "10".
    static const char* const zen[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return n >= 0 && n < 10 ? zen[n] : std::to_string(n);
}

// Both ends are included, and the number itself becomes the stored value. numbered(1, 9, "過去",
// "走") runs from "過去１走" with 1 to "過去９走" with 9.
std::vector<DarkHorseEntry> numbered(int from, int to, const char* prefix, const char* suffix) {
    std::vector<DarkHorseEntry> out;
    for (int n = from; n <= to; ++n) out.push_back({std::string(prefix) + n_text(n) + suffix, n});
    return out;
}

}  // namespace

// Gives the choices for one combo of the dark-horse dialog. The value is what goes into the
// settings record and the text is only its label, so changing a value alters how stored settings
// are read. An unknown combo gets an empty list.
std::vector<DarkHorseEntry> dark_horse_entries(int combo) {
    std::vector<DarkHorseEntry> e;
    switch (combo) {
    case 1514:
    case 1515: return numbered(1, 18, "", "番人気");
    case 1516:
    case 1521: return numbered(1, 9, "", "走");
    case 1517:
    case 1519:
    case 1522: return {{"勝率", 1}, {"連対率", 2}, {"３着内率", 3}};
    case 1518: return numbered(1, 12, "", "ヶ月");
    case 1520:
    case 1523:
        // Nine steps, from "10％以上" with 10 to "90％以上" with 90.
        for (int v = 10; v <= 90; v += 10) e.push_back({std::to_string(v) + "％以上", v});
        return e;
    case 1524:
        // Nothing ranks above the first favourite, so this entry has no "or better" and the
        // numbered ones begin at 2.
        e.push_back({"１番人気", 1});
        for (auto& x : numbered(2, 18, "", "番人気以上")) e.push_back(x);
        return e;
    case 1525:
    case 1530:
        e = numbered(1, 17, "", "着以下");
        // Eighteenth is the last place offered, so it stands without "or worse".
        e.push_back({"18着", 18});
        return e;
    case 1526: return numbered(1, 9, "過去", "走");
    case 1527: return numbered(1, 18, "", "番人気以下");
    case 1528:
        e.push_back({"１着", 1});
        for (auto& x : numbered(2, 18, "", "着以上")) e.push_back(x);
        return e;
    case 1529:
        // The stored value is in tenths of a second: 3 shows "0.3秒以内" and 10 shows "1.0秒以内".
        for (int v = 1; v <= 10; ++v) {
            char t[32];
            std::snprintf(t, sizeof t, "%d.%d秒以内", v / 10, v % 10);
            e.push_back({t, v});
        }
        return e;
    default: return e;
    }
}

// The dialog loads and stores through these two functions instead of calling them directly. They
// can be replaced before the dialog is shown, and each is tested for null before use.
CDarkHorseDlg::CDarkHorseDlg(Window*) : Dialog(darkhorse_tpl), source(get_ydhcd), save(write_ydhcd) {}

CDarkHorseDlg::~CDarkHorseDlg() { destroy(); }

bool CDarkHorseDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // record_ points at the settings themselves, not at a copy. Only on_ok writes to it, so
    // cancelling leaves them as they were. Without a record the dialog ends at once with -1.
    record_ = source ? source() : nullptr;
    if (!record_) {
        end_dialog(-1);
        return true;
    }
    for (int id = IDC_FIRST; id <= IDC_LAST; ++id) {
        ComboBox* c = combo(id);
        if (!c) continue;
        // The record is a row of 32-bit values in the order of the control ids, so a combo's place
        // in it is its id less IDC_FIRST.
        std::int32_t stored = record_[id - IDC_FIRST];
        // With 30 stored, combo 1520 selects its third entry. A value such as 35 matches none, so
        // the combo shows no selection and on_ok leaves the number alone.
        int chosen = -1;
        for (const DarkHorseEntry& e : dark_horse_entries(id)) {
            int i = c->add_string(e.text);
            c->set_item_data(i, e.value);
            if (e.value == stored) chosen = i;
        }
        // Zero counts as "not set" and shows the first entry. Pressing OK then stores that entry's
        // value, for example 10 for combo 1520.
        if (stored == 0) chosen = 0;
        c->set_cur_sel(chosen);
    }
    return true;
}

// Writes the selections into the settings in place and saves after the loop, so one save covers
// the whole set.
void CDarkHorseDlg::on_ok() {
    if (record_) {
        for (int id = IDC_FIRST; id <= IDC_LAST; ++id) {
            ComboBox* c = combo(id);
            int sel = c ? c->cur_sel() : -1;
            // A value no entry carries stays as it was stored.
            if (sel >= 0) record_[id - IDC_FIRST] = static_cast<std::int32_t>(c->item_data(sel));
        }
        if (save) save();
    }
    end_dialog(id::ok);
}

void run_dark_horse(Window& parent) {
    CDarkHorseDlg dlg(&parent);
    dlg.do_modal(&parent);
}

// Adapters with the signature of a frame command; the number passed in is not used.
void dark_horse_command(CMainFrame& frame, int) { run_dark_horse(frame); }
void special_list_command(CMainFrame& frame, int) { run_special_list(frame); }

// --- 回収率集計範囲の設定 -----------------------------------------------------------

CNinkiRangeDlg::CNinkiRangeDlg(Window*) : Dialog(ninki_tpl) {}

CNinkiRangeDlg::~CNinkiRangeDlg() { destroy(); }

bool CNinkiRangeDlg::on_init_dialog() {
    // The entries go in before the base class's on_init_dialog, because an index can only be
    // selected once its entry exists. Moving the base call to the top, as in the other dialogs,
    // would leave the combos empty at that point.
    for (int id : {IDC_FROM, IDC_TO}) {
        ComboBox* c = combo(id);
        if (!c) continue;
        // Entry n stands at index n - 1, so "1人気" is 0 and "18人気" is 17.
        for (int n = 1; n <= 18; ++n) c->add_string(std::to_string(n) + "人気");
    }
    return Dialog::on_init_dialog();
}

// The members hold list indexes, not popularity ranks: an m_from of 2 means "3人気". Code using them
// has to add 1 to get the rank.
void CNinkiRangeDlg::do_data_exchange(DataExchange& dx) {
    ddx_cb_index(dx, IDC_FROM, m_from);
    ddx_cb_index(dx, IDC_TO, m_to);
}

}  // namespace tfdesk
