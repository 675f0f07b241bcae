// The race card's scratches and jockey changes, and the jockey choice.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card_dialogs/card_scratch.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/people.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
// on_notify posts this to the dialog itself and window_proc consumes it, so the number must not
// clash with another message this window receives.
constexpr Message show_message = 2025;
// Bytes per jockey record. The same figure steps through the buffer in on_init_dialog, cuts the
// record out in on_ok, and is the least length take_jockey accepts.
constexpr int jockey_record = 257;

// Fills a fixed-width record field: blanks first, then as much of v as fits, with no terminating
// zero. "123" in a field of 5 becomes "123" and two spaces; a longer text is cut at the width.
void put(char* field, std::size_t width, const std::string& v) {
    std::memset(field, ' ', width);
    std::memcpy(field, v.data(), std::min(width, v.size()));
}

// Turns the apprentice code into a weight reduction in the units of the weight field: '1' gives
// 10, '2' gives 20, '3' gives 30, anything else 0.
int allowance(char c) { return c >= '1' && c <= '3' ? 10 * (c - '0') : 0; }

DialogTemplate select_template() {
    DialogTemplate t;
    t.id = CJockeySelectDlg::IDD;
    t.caption = "騎手選択";
    t.cx = 220;
    t.cy = 220;
    t.controls = {control(CJockeySelectDlg::IDC_LIST, ControlKind::list_view, "",
                          visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always, 6, 6, 208, 186),
                  control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 110, 200, 50, 14),
                  control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 164, 200, 50, 14)};
    return t;
}
// The template has to be built before its registration and before a dialog is constructed from it.
// Within one source file statics initialise in order of definition, so keep these two lines in
// this order.
const DialogTemplate select_tpl = select_template();
const TemplateRegistration select_reg(select_tpl);

DialogTemplate scratch_template() {
    DialogTemplate t;
    t.id = CTorikeshiDlg::IDD;
    t.caption = "取消・乗替";
    t.cx = 220;
    t.cy = 230;
    t.controls = {
        control(CTorikeshiDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, 6, 6, 208,
                150),
        control(CTorikeshiDlg::IDC_SCRATCH, ControlKind::check_box, "取消", visible_tab | bs::auto_check_box, 6, 162,
                40, 10),
        control(CTorikeshiDlg::IDC_CHANGE, ControlKind::check_box, "乗替", visible_tab | bs::auto_check_box, 50, 162,
                40, 10),
        control(CTorikeshiDlg::IDC_JOCKEY, ControlKind::push_button, "騎手", visible_tab, 6, 178, 36, 14),
        control(CTorikeshiDlg::IDC_NAME, ControlKind::edit, "", visible_tab | es::read_only, 46, 178, 120, 14),
        control(CTorikeshiDlg::IDC_SET, ControlKind::push_button, "設定", visible_tab, 170, 178, 44, 14),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 110, 208, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 164, 208, 50, 14)};
    return t;
}
const DialogTemplate scratch_tpl = scratch_template();
const TemplateRegistration scratch_reg(scratch_tpl);

// Takes exactly n bytes, since record fields carry no terminator, and drops the trailing blanks. A
// wholly blank field gives an empty string.
std::string trimmed(const char* p, std::size_t n) {
    std::string s(p, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// The previous weight already has the old jockey's allowance taken off, so that is added back
// before the new one is subtracted. With flag '0', 540 and a change from '1' to '3' give 540 + 10
// - 30 = 520. Under another flag the weight stays as it was. The clamp keeps the result within the
// three digits of the record field.
int changed_weight(int previous, char old_apprentice, char new_apprentice, char flag) {
    int w = previous;
    if (flag == '0') w += allowance(old_apprentice) - allowance(new_apprentice);
    return std::clamp(w, 0, 999);
}

// --- 騎手選択 ------------------------------------------------------------------------

CJockeySelectDlg::CJockeySelectDlg(Window*) : Dialog(select_tpl) {}

// The dialog owns the jockey buffer from on_init_dialog until here. m_result is a separate copy of
// one record and does not point into it.
CJockeySelectDlg::~CJockeySelectDlg() {
    release_data(records_);
    destroy();
}

bool CJockeySelectDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    if (!l) return true;
    l->set_full_row_select(true);
    const Font& f = dialog_font();
    // The two name columns share what the scroll bar and the last column leave. With a client
    // width of 400, a scroll bar of 17 and a last column of 54, each gets (400 - 17 - 54) / 2 =
    // 164. The lower bound of 1 covers a very narrow list.
    int half = std::max((l->client_rect().width() - system_metric(sm::cx_vscroll) - scale_width(36, f)) / 2, 1);
    l->insert_column(0, "騎手名", 0, half);
    l->insert_column(1, "読み", 0, half);
    l->insert_column(2, "所属", 0, scale_width(36, f));
    records_ = get_jockey2cmd("N=&T=1");
    int n = records_ ? get_rec_size(records_) : 0;
    const char* p = static_cast<const char*>(records_);
    // Row i has to stay record i, because on_ok uses the selected row directly as the record
    // index. Sorting the rows would need an index stored with each item.
    for (int i = 0; i < n; ++i, p += jockey_record) {
        int item = l->insert_item(i, trimmed(p + 5, 32));
        l->set_item_text(item, 1, trimmed(p + 45, 48));
        l->set_item_text(item, 2, p[105] == '1' ? "関西" : p[105] == '2' ? "関東" : "招待");
    }
    // With no records there is nothing to choose, and OK is disabled.
    if (Window* ok = item(id::ok)) ok->enable(n > 0);
    return true;
}

// Without a valid selection the dialog simply stays open. Otherwise the raw record is copied out,
// so the caller can still read it after the buffer is released.
void CJockeySelectDlg::on_ok() {
    ListView* l = list_view(IDC_LIST);
    int row = l ? l->selected_item() : -1;
    if (row < 0 || !records_ || row >= get_rec_size(records_)) return;
    m_result.assign(static_cast<const char*>(records_) + static_cast<std::size_t>(row) * jockey_record, jockey_record);
    end_dialog(id::ok);
}

// --- 取消・乗替 ----------------------------------------------------------------------

CTorikeshiDlg::CTorikeshiDlg(Window*, KDenma* card) : Dialog(scratch_tpl), card_(card) {}

CTorikeshiDlg::~CTorikeshiDlg() { destroy(); }

// Builds the working copy the dialog edits: one record per runner, where index, list row and horse
// number minus one always agree. Nothing reaches the store until on_ok.
bool CTorikeshiDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    records_.clear();
    // The horse number is written with two digits, which sets the limit of 99.
    int n = card_ ? std::min(card_->gethorsecount(), 99) : 0;
    if (l) {
        l->set_full_row_select(true);
        const Font& f = dialog_font();
        l->insert_column(0, "", 0, 0);
        l->insert_column(1, "番", 2, scale_width(24, f));
        l->insert_column(2, "馬名", 0,
                         std::max(l->client_rect().width() - scale_width(24, f) - system_metric(sm::cx_vscroll), 1));
    }
    for (int i = 0; i < n; ++i) {
        _tagDENMATNREC r;
        // Fields that nothing below fills must read as blanks, not as stray memory. If neither a
        // stored record nor a horse is found, this blank record is still appended, so later rows
        // keep their index.
        std::memset(&r, ' ', sizeof r);
        std::memcpy(r.SPACES, "\r\n", 2);
        KRaceHorse* h = card_->horse(i);
        char num[16];
        std::snprintf(num, sizeof num, "%02d", i + 1);
        // A record stored earlier takes precedence, as it may hold a change already made. The
        // card's own data is used only when there is none.
        void* found = get_denmatn2code(card_->racecode.c_str(), nullptr, num);
        if (found && get_rec_size(found) >= 1) {
            std::memcpy(&r, found, sizeof r);
        } else if (h) {
            // The "before" half is filled from the card, and "after" stays blank until a scratch
            // or a jockey change is set.
            put(r.RACECD, 12, card_->racecode);
            std::memcpy(r.UMABAN, num, 2);
            r.WAKBAN[0] = static_cast<char>('0' + h->waku % 10);
            r.CHANGED[0] = '0';
            char w[8];
            // Capping at 999 keeps the text at three characters, which is what the copy into the
            // field takes. A weight of 55 would be written as "055".
            std::snprintf(w, sizeof w, "%03d", std::min<int>(h->kinryo, 999));
            std::memcpy(r.before.KINRYO, w, 3);
            put(r.before.BKISYCD, 5, h->jockeycode);
            put(r.before.KISYU, 32, h->jockeyfullname);
            put(r.before.BKISYU, 8, h->jockeyname);
            r.before.TOUZAI[0] = h->touzai ? h->touzai : ' ';
            put(r.before.KISYOZOK, 2, h->jockeyplace);
            put(r.before.BKKYUSCD, 5, h->jockeystable);
            r.before.MINARAI[0] = h->minarai ? h->minarai : ' ';
            r.before.JCHANGED[0] = static_cast<char>('0' + h->kawari % 10);
            // The count may run to 99, so the index is checked against kMaxRunners before the
            // marks array is read. Only '0' to '4' is carried over; any other mark becomes a
            // blank.
            char mark = i < KDenma::kMaxRunners ? card_->uemark[i].MARK[0] : ' ';
            r.before.SCRATCHED[0] = mark >= '0' && mark <= '4' ? mark : ' ';
        }
        release_data(found);
        records_.push_back(r);
        if (l) {
            int item = l->insert_item(i, "");
            l->set_item_text(item, 1, std::to_string(i + 1));
            l->set_item_text(item, 2, h ? h->name : std::string());
        }
    }
    // Selecting the row may itself cause a posted show_message. By the time it arrives show_record
    // has set row_ to 0, and window_proc ignores it.
    if (l && n > 0) l->select_item(0);
    show_record(n > 0 ? 0 : -1);
    return true;
}

// Loads a row into edit_, a scratch copy, and forgets a jockey chosen for the row before. Choices
// not yet confirmed with the set button are therefore lost when the selection moves.
void CTorikeshiDlg::show_record(int row) {
    row_ = row;
    jockey_chosen_ = false;
    Button* s = button(IDC_SCRATCH);
    Button* c = button(IDC_CHANGE);
    if (row < 0 || row >= static_cast<int>(records_.size())) {
        update_enabling();
        return;
    }
    edit_ = records_[static_cast<std::size_t>(row)];
    // CHANGED '1' covers both cases, and '9' in after.SCRATCHED tells a scratch from a jockey
    // change. At most one of the two boxes is checked here, and a scratched horse shows its
    // original jockey.
    bool changed = edit_.CHANGED[0] == '1';
    bool scratched = changed && edit_.after.SCRATCHED[0] == '9';
    if (s) s->set_check(scratched ? 1 : 0);
    if (c) c->set_check(changed && !scratched ? 1 : 0);
    const char* name = changed && !scratched ? edit_.after.KISYU : edit_.before.KISYU;
    set_item_text(IDC_NAME, trimmed(name, 32));
    update_enabling();
}

// The jockey controls are enabled only while the change box is checked and the scratch box is not.
void CTorikeshiDlg::update_enabling() {
    Button* s = button(IDC_SCRATCH);
    Button* c = button(IDC_CHANGE);
    bool on = c && c->check() == 1 && !(s && s->check() == 1);
    if (Window* w = item(IDC_JOCKEY)) w->enable(on);
    if (Window* w = item(IDC_NAME)) w->enable(on);
}

// Moves a chosen jockey record into edit_.after and works out the new weight. The list's own
// record is untouched until set_current copies it over.
void CTorikeshiDlg::take_jockey(const std::string& j) {
    if (j.size() < static_cast<std::size_t>(jockey_record)) return;
    DenmatnValues& a = edit_.after;
    // Fixed offsets in the jockey record: code at 0, full name at 5, short name at 37, then the
    // single fields from 105 on. The length check above covers them.
    std::memcpy(a.BKISYCD, j.data(), 5);
    std::memcpy(a.KISYU, j.data() + 5, 32);
    std::memcpy(a.BKISYU, j.data() + 37, 8);
    a.TOUZAI[0] = j[105];
    std::memcpy(a.KISYOZOK, j.data() + 106, 2);
    a.MINARAI[0] = j[109];
    std::memcpy(a.BKKYUSCD, j.data() + 110, 5);
    edit_.CHANGED[0] = '1';
    // The weight is worked out from the "before" half each time, so choosing one jockey after
    // another does not add up the allowances. Blanks are skipped: " 55" reads as 55 and an empty
    // field as 0.
    int previous = 0;
    for (char ch : std::string(edit_.before.KINRYO, 3))
        if (ch >= '0' && ch <= '9') previous = previous * 10 + (ch - '0');
    char w[8];
    std::snprintf(w, sizeof w, "%03d",
                  changed_weight(previous, edit_.before.MINARAI[0], a.MINARAI[0], card_ ? card_->genryo : ' '));
    std::memcpy(a.KINRYO, w, 3);
    jockey_chosen_ = true;
    set_item_text(IDC_NAME, trimmed(a.KISYU, 32));
}

// Commits the boxes and the chosen jockey to the row's record in memory. A checked scratch box
// wins over the change box. With the change box checked but no jockey chosen since the row was
// shown, the record keeps its state.
void CTorikeshiDlg::set_current() {
    if (row_ < 0 || row_ >= static_cast<int>(records_.size())) return;
    Button* s = button(IDC_SCRATCH);
    Button* c = button(IDC_CHANGE);
    _tagDENMATNREC& r = records_[static_cast<std::size_t>(row_)];
    if (s && s->check() == 1) {
        r.CHANGED[0] = '1';
        // A scratch keeps the runner's original values in "after", apart from the last byte, and
        // is marked by the '9' that show_record looks for.
        std::memcpy(&r.after, &r.before, sizeof r.after - 1);
        r.after.SCRATCHED[0] = '9';
    } else if (!(c && c->check() == 1)) {
        // Clearing the flag is enough to undo a change, since show_record reads "after" only when
        // CHANGED is '1'.
        r.CHANGED[0] = '0';
    } else if (jockey_chosen_) {
        r.CHANGED[0] = '1';
        r.after = edit_.after;
        r.after.JCHANGED[0] = '1';
        // The mark carried in "before" is kept through a jockey change. It also replaces a '9'
        // left by an earlier scratch.
        r.after.SCRATCHED[0] = r.before.SCRATCHED[0];
    }
}

bool CTorikeshiDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        if (id == IDC_SCRATCH) {
            // Checking the scratch box clears the change box, so the two do not stay checked
            // together after this click.
            if (Button* s = button(IDC_SCRATCH); s && s->check() == 1)
                if (Button* c = button(IDC_CHANGE)) c->set_check(0);
            update_enabling();
            return true;
        }
        if (id == IDC_CHANGE) {
            update_enabling();
            return true;
        }
        if (id == IDC_JOCKEY) {
            CJockeySelectDlg dlg(this);
            // m_result is read while dlg still exists. Cancelling leaves edit_ as it was.
            if (dlg.do_modal(this) == ui::id::ok) take_jockey(dlg.m_result);
            return true;
        }
        if (id == IDC_SET) {
            set_current();
            return true;
        }
    }
    return Dialog::on_command(id, code, control);
}

LResult CTorikeshiDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST && hdr.code == lvn::item_changed) {
        // Shown once the list has settled on its new selection.
        post_message(handle(), show_message, 0, 0);
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// One click can bring several change notices, one of them for the row losing the selection.
// Comparing with row_ reduces them to a single reload and keeps a pending choice when the row has
// not really changed.
LResult CTorikeshiDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == show_message) {
        ListView* lv = list_view(IDC_LIST);
        int row = lv ? lv->selected_item() : -1;
        if (row >= 0 && row != row_) show_record(row);
        return 0;
    }
    return Dialog::window_proc(m, w, l);
}

// Hands over each record, going on after a failure, and then writes once. The write stands first
// in the condition, so it runs even if a record was refused. Only changes confirmed through
// set_current are in records_.
void CTorikeshiDlg::on_ok() {
    WaitCursor wait;
    bool ok = true;
    for (const _tagDENMATNREC& r : records_)
        if (set_denmatn_ex(&r, r.CHANGED[0] != '1') < 0) ok = false;
    // A failed write is told, and the dialog stays for another try.
    if (write_denmatn2disk() < 0 || !ok) {
        desk_message(this, scratch_save_failed, "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    end_dialog(ui::id::ok);
}

// Returns what the modal loop returned, which is the OK id only after a successful save.
int run_torikeshi(CDenmaFrame& frame, void*) {
    CTorikeshiDlg dlg(&frame, frame.m_denma);
    return dlg.do_modal(&frame);
}

}  // namespace tfdesk
