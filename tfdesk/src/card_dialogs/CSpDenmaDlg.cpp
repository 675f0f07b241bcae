// Hypothetical race cards: the list of the user's cards and the editor.
#include "tfdesk/card_dialogs/spdenma_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/search/name_lists.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/tok.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t tab_stop = ws::child_visible | ws::tab_stop;
// The step from one record to the next in the array of registered horses.
constexpr int runner_record = 835;
constexpr const char* unset_text = "未設定";

// The order is part of the stored data: the combo index is written to BASYOCD as it stands, so
// "東京" at index 4 is stored as "04".
const char* const place_names[] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
// Here the stored number is the index plus 1, for both the meeting and the day.
const char* const numbers[] = {"１", "２", "３", "４", "５", "６", "７", "８"};
// The code is the three characters of SHIBADA. A blank third character counts: "10 " and "100" are
// different courses.
struct Course {
    const char* text;
    const char* code;
};
// The combo is filled in this order, so its index is an index into this table. The jump entry must
// stay last, because the searches by code stop before it.
const Course courses[] = {
    {"平地・芝・右", "10 "},     {"平地・芝・右・外", "101"}, {"平地・芝・右・内", "100"}, {"平地・芝・左", "11 "},
    {"平地・芝・左・外", "111"}, {"平地・芝・左・内", "110"}, {"平地・芝・直線", "12 "},   {"平地・ダ・右", "00 "},
    {"平地・ダ・右・外", "001"}, {"平地・ダ・右・内", "000"}, {"平地・ダ・左", "01 "},     {"平地・ダ・左・外", "011"},
    {"平地・ダ・左・内", "010"}, {"障害", "   "}};
// The index of the last of the 14 entries. It is chosen by HIRSYO and not by its code, which is
// blank.
constexpr int jump_course = 13;

// Record fields have a fixed width and need no terminator; only the spaces and zero bytes at the
// end are dropped.
std::string trimmed(const char* p, std::size_t n) {
    std::string s(p, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Spaces are skipped wherever they stand: " 5" gives 5. A field that is all blank or holds any
// other character gives the fallback, so callers choose their own default.
int digits(const char* p, int n, int fallback) {
    int v = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] == ' ') continue;
        if (p[i] < '0' || p[i] > '9') return fallback;
        v = v * 10 + (p[i] - '0');
        any = true;
    }
    return any ? v : fallback;
}

// Writes exactly width bytes without a terminator, so a neighbouring field is not touched.
void put(char* field, int width, const std::string& v) { std::memcpy(field, spdenma_field(v, width).data(), width); }
// The value must fit the width, as only the first width characters are copied: 8 in two places is
// "08", but 100 would become "10".
void put_num(char* field, int width, int v) {
    char t[16];
    std::snprintf(t, sizeof t, "%0*d", width, v);
    std::memcpy(field, t, static_cast<std::size_t>(width));
}


// A slot filled from a registered horse's runner record.
void fill_from_runner(SpdenmaRunner& s, const _tagRACEDHREC& r) {
    // Blanking the slot first leaves the fields not copied below as spaces, so a scratch mark from
    // the slot's earlier use does not stay.
    std::memset(&s, ' ', sizeof s);
    std::memcpy(s.UMACD, r.UMACD, 7);
    std::memcpy(s.KBAMEI, r.KBAMEI, 30);
    std::memcpy(s.UMAKICD, r.UMAKICD, 2);
    std::memcpy(s.SEIBET, r.SEIBET, 1);
    std::memcpy(s.NENREI, r.NENREI, 2);
    std::memcpy(s.BKISYCD, r.BKISYCD, 5);
    std::memcpy(s.KISYU, r.KISYU, 32);
    std::memcpy(s.BKISYU, r.BKISYU, 8);
    std::memcpy(s.BKYUSCD, r.BKYUSCD, 5);
    std::memcpy(s.KYUSYA, r.KYUSYA, 32);
    std::memcpy(s.BKYUSYA, r.BKYUSYA, 8);
    std::memcpy(s.KYSYOZOK, r.KYSYOZOK, 2);
    std::memcpy(s.RTMKMM, r.RTMKMM, 1);
    int w = digits(r.KINRYO, 3, 0);
    // A blank, unreadable or zero weight becomes 550.
    put_num(s.KINRYO, 3, w < 1 ? 550 : std::min(w, 999));
}

DialogTemplate edit_template() {
    using E = CSpDenmaEditDlg;
    DialogTemplate t;
    t.id = E::IDD;
    t.caption = "想定出馬表の作成";
    t.cx = 400;
    t.cy = 290;
    const std::uint32_t list = cbs::drop_down_list | ws::vscroll;
    // With auto_buddy a spin button takes the control created just before it as its partner, so
    // each spin must directly follow its edit in the list below.
    const std::uint32_t spin = uds::set_buddy_int | uds::align_right | uds::auto_buddy | uds::arrow_keys;
    t.controls = {
        control(0, ControlKind::static_text, "名称", ws::child_visible, 6, 8, 30, 10),
        control(E::IDC_NAME, ControlKind::edit, "", tab_stop | es::auto_hscroll, 40, 6, 150, 14),
        control(0, ControlKind::static_text, "場所", ws::child_visible, 6, 26, 30, 10),
        control(E::IDC_PLACE, ControlKind::combo_box, "", tab_stop | list, 40, 24, 50, 120),
        control(E::IDC_MEETING, ControlKind::combo_box, "", tab_stop | list, 94, 24, 36, 120),
        control(0, ControlKind::static_text, "回", ws::child_visible, 132, 26, 12, 10),
        control(E::IDC_DAY, ControlKind::combo_box, "", tab_stop | list, 146, 24, 36, 120),
        control(0, ControlKind::static_text, "日", ws::child_visible, 184, 26, 12, 10),
        control(0, ControlKind::static_text, "頭数", ws::child_visible, 6, 44, 30, 10),
        control(E::IDC_RUNNERS, ControlKind::edit, "", tab_stop | es::number, 40, 42, 40, 14),
        control(E::IDC_RUNNERS_SPIN, ControlKind::spin, "", ws::child_visible | spin, 80, 42, 10, 14),
        control(0, ControlKind::static_text, "コース", ws::child_visible, 6, 62, 30, 10),
        control(E::IDC_COURSE, ControlKind::combo_box, "", tab_stop | list, 40, 60, 90, 160),
        control(E::IDC_DISTANCE, ControlKind::edit, "", tab_stop | es::number, 136, 60, 40, 14),
        control(E::IDC_DISTANCE_SPIN, ControlKind::spin, "", ws::child_visible | spin, 176, 60, 10, 14),
        control(0, ControlKind::static_text, "m", ws::child_visible, 190, 62, 10, 10),
        control(0, ControlKind::static_text, "特別登録", ws::child_visible, 6, 82, 40, 10),
        control(E::IDC_RACES, ControlKind::combo_box, "", tab_stop | list, 6, 94, 150, 160),
        control(E::IDC_APPLY, ControlKind::push_button, "適用", tab_stop, 160, 94, 36, 14),
        control(E::IDC_HORSES, ControlKind::list_box, "",
                tab_stop | ws::vscroll | lbs::notify | lbs::extended_sel | lbs::no_integral_height, 6, 112, 150, 150),
        control(E::IDC_ADD, ControlKind::push_button, ">&>", tab_stop, 160, 150, 36, 14),
        control(E::IDC_REMOVE, ControlKind::push_button, "&<<", tab_stop, 160, 170, 36, 14),
        control(E::IDC_SLOTS, ControlKind::list_box, "",
                tab_stop | ws::vscroll | lbs::notify | lbs::extended_sel | lbs::no_integral_height, 204, 6, 150,
                150),
        control(E::IDC_UP, ControlKind::push_button, "↑", tab_stop, 358, 6, 36, 14),
        control(E::IDC_DOWN, ControlKind::push_button, "↓", tab_stop, 358, 24, 36, 14),
        control(0, ControlKind::static_text, "馬名", ws::child_visible, 204, 164, 30, 10),
        control(E::IDC_HORSE, ControlKind::edit, "", tab_stop | es::read_only, 236, 162, 120, 14),
        control(E::IDC_HORSE_BTN, ControlKind::push_button, "...", tab_stop, 358, 162, 20, 14),
        control(0, ControlKind::static_text, "騎手", ws::child_visible, 204, 182, 30, 10),
        control(E::IDC_JOCKEY, ControlKind::edit, "", tab_stop | es::read_only, 236, 180, 120, 14),
        control(E::IDC_JOCKEY_BTN, ControlKind::push_button, "...", tab_stop, 358, 180, 20, 14),
        control(E::IDC_NO_JOCKEY, ControlKind::push_button, "騎手未設定", tab_stop, 318, 198, 60, 14),
        control(0, ControlKind::static_text, "斤量", ws::child_visible, 204, 200, 30, 10),
        control(E::IDC_WEIGHT, ControlKind::edit, "", tab_stop | es::number, 236, 198, 36, 14),
        control(E::IDC_WEIGHT_SPIN, ControlKind::spin, "", ws::child_visible | spin, 272, 198, 10, 14),
        control(E::IDC_SCRATCH, ControlKind::check_box, "この馬を取消にする。", tab_stop | bs::auto_check_box, 204, 218,
                110, 10),
        control(E::IDC_STORE, ControlKind::push_button, "決定", tab_stop, 318, 216, 60, 14),
        control(E::IDC_SHOW, ControlKind::push_button, "表示(&V)", tab_stop, 222, 268, 50, 14),
        control(E::IDC_SAVE, ControlKind::push_button, "登録(&R)", tab_stop | bs::def_push_button, 276, 268, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", tab_stop, 330, 268, 50, 14)};
    return t;
}
// Defined before its registration, which takes it by name; the same holds for the list's template
// further down.
const DialogTemplate edit_tpl = edit_template();
const TemplateRegistration edit_reg(edit_tpl);

DialogTemplate list_template() {
    using L = CSpDenmaListDlg;
    DialogTemplate t;
    t.id = L::IDD;
    // The OK button is the show command here, so Enter shows the selected card; closing is left to
    // the cancel button.
    t.caption = "想定出馬表登録一覧";
    t.cx = 260;
    t.cy = 180;
    t.controls = {
        control(L::IDC_LIST, ControlKind::list_box, "", tab_stop | ws::vscroll | lbs::notify | lbs::no_integral_height,
                6, 6, 180, 150),
        control(L::IDC_NEW, ControlKind::push_button, "新規作成(&N)", tab_stop, 192, 6, 62, 14),
        control(L::IDC_EDIT, ControlKind::push_button, "編集(&E)", tab_stop, 192, 24, 62, 14),
        control(L::IDC_COPY, ControlKind::push_button, "コピー(&C)", tab_stop, 192, 42, 62, 14),
        control(L::IDC_DELETE, ControlKind::push_button, "削除(&D)", tab_stop, 192, 60, 62, 14),
        control(id::ok, ControlKind::push_button, "表示", tab_stop | bs::def_push_button, 192, 124, 62, 14),
        control(id::cancel, ControlKind::push_button, "閉じる", tab_stop, 192, 142, 62, 14),
        control(L::IDC_CLOSE_AFTER, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる", tab_stop | bs::auto_check_box, 6,
                162, 180, 10)};
    return t;
}
const DialogTemplate list_tpl = list_template();
const TemplateRegistration list_reg(list_tpl);

}  // namespace

// --- the record -------------------------------------------------------------------

void blank_spdenma(_tagSPDENMA& card) {
    // A blank card is all spaces, which spdenma_slot_set reads as unset slots, plus a few default
    // values. They are written at fixed byte offsets, so a change in the record's layout must be
    // followed here. "10 " is the code of the first entry in courses, and "1000" is the shortest
    // distance the editor accepts.
    char* b = reinterpret_cast<char*>(&card);
    std::memset(b, ' ', sizeof card);
    std::memcpy(b + 4, "00", 2);
    std::memcpy(b + 10, "0", 1);
    std::memcpy(b + 41, "10 ", 3);
    std::memcpy(b + 45, "1000", 4);
    std::memcpy(b + 49, "01", 2);
}

bool spdenma_slot_set(const _tagSPDENMA& card, int slot) {
    // The first character of the horse code decides alone. A slot number out of range counts as
    // unset.
    return slot >= 0 && slot < spdenma_max_runners && card.runner[slot].UMACD[0] != ' ';
}

// Returns exactly width bytes. A double-byte character that would be cut in half is left out and
// replaced by padding: three such characters in a width of 5 give two of them and one space.
std::string spdenma_field(const std::string& text, int width) {
    std::string out = text.substr(0, win::whole_chars(text, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

std::string spdenma_copy_name(const char* name30) {
    // The name is cut to 28 before the mark is put in front, which leaves two places of the 30 for
    // the mark. A long name loses its end.
    return spdenma_field("＊" + spdenma_field(trimmed(name30, 30), 28), 30);
}

std::string spdenma_race_name(const std::string& race_name) {
    // Cut to the 30 places of the name field, then stripped of its padding, because the result
    // goes into an edit box.
    std::string s = spdenma_field("【想定】" + race_name, 30);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Both refusals come before the first write, so a card that cannot take the horses is left
// unchanged. On success runners may grow, and filled receives the slots used.
SpAdd spdenma_add_horses(_tagSPDENMA& card, int& runners, const std::vector<const char*>& records,
                         std::vector<int>* filled) {
    int set = 0;
    int first_free = -1;
    for (int i = 0; i < spdenma_max_runners; ++i) {
        // The count covers the whole card and not just the first runners slots, so horses beyond
        // the shown count also take up room.
        if (spdenma_slot_set(card, i)) ++set;
        else if (first_free < 0) first_free = i;
    }
    if (set + static_cast<int>(records.size()) > spdenma_max_runners) return SpAdd::too_many;
    if (first_free < 0) return SpAdd::no_slot;
    int slot = first_free;
    for (const char* r : records) {
        // Set slots keep their horses: only unset ones take the new.
        while (slot < spdenma_max_runners && spdenma_slot_set(card, slot)) ++slot;
        // With slots 0 and 2 set, two new horses go to slots 1 and 3.
        if (slot >= spdenma_max_runners) break;
        fill_from_runner(card.runner[slot], *reinterpret_cast<const _tagRACEDHREC*>(r));
        if (filled) filled->push_back(slot);
        // The count only rises here: filling slot 3 makes it at least 4, so that the new horse is
        // listed.
        runners = std::max(runners, slot + 1);
        ++slot;
    }
    return SpAdd::done;
}

void spdenma_remove_slots(_tagSPDENMA& card, std::vector<int> slots) {
    // Sorted and without repeats: a slot named twice would otherwise also delete the horse that
    // had just moved into it.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    // Removal runs from the highest slot down. For slots 1 and 3, taking 3 first leaves slot 1
    // where it was; the other way round, the horse of slot 3 would already have moved to 2.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        int s = *it;
        if (s < 0 || s >= spdenma_max_runners) continue;
        for (int i = s; i + 1 < spdenma_max_runners; ++i) card.runner[i] = card.runner[i + 1];
        // The shift leaves the last horse standing twice, so the last slot is blanked.
        std::memset(&card.runner[spdenma_max_runners - 1], ' ', sizeof(SpdenmaRunner));
    }
}

void spdenma_swap_slots(_tagSPDENMA& card, int a, int b) {
    if (a < 0 || b < 0 || a >= spdenma_max_runners || b >= spdenma_max_runners) return;
    // The whole record moves, scratch mark included, and an unset slot may be swapped like a set
    // one.
    std::swap(card.runner[a], card.runner[b]);
}

// A slot without a horse is accepted if it is marked as scratched with '9'. Only the first runners
// slots are checked; the result is a slot index, or -1 if none is missing.
int spdenma_first_missing(const _tagSPDENMA& card, int runners) {
    for (int i = 0; i < std::min(runners, spdenma_max_runners); ++i)
        if (!spdenma_slot_set(card, i) && card.runner[i].BYOSO[0] != '9') return i;
    return -1;
}

// --- the editor -------------------------------------------------------------------

CSpDenmaEditDlg::CSpDenmaEditDlg(Window*, _tagSPDENMA* card, const std::string& key, bool edit)
    : Dialog(edit_tpl), m_edit(edit), m_key(key), card_(card) {}

CSpDenmaEditDlg::~CSpDenmaEditDlg() {
    // The two record arrays belong to the dialog, while card_ stays with the caller.
    release_data(races_);
    release_data(horses_);
    destroy();
}

// Each range check directly follows the transfer of its own field. Since the weight is among them,
// a full update_data(true) also checks the weight of the slot on show.
void CSpDenmaEditDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddv_max_chars(dx, m_name, 30);
    ddx_cb_index(dx, IDC_PLACE, m_place);
    ddx_cb_index(dx, IDC_COURSE, m_course);
    ddx_text(dx, IDC_DISTANCE, m_distance);
    ddv_min_max_int(dx, m_distance, 1000, 5000);
    ddx_text(dx, IDC_RUNNERS, m_runners);
    ddv_min_max_int(dx, m_runners, 1, spdenma_max_runners);
    ddx_text(dx, IDC_WEIGHT, m_weight);
    ddv_min_max_int(dx, m_weight, 0, 700);
    ddx_cb_index(dx, IDC_MEETING, m_meeting);
    ddx_cb_index(dx, IDC_DAY, m_day);
}

// Reads the head into the fields' values. Each number is clamped to what its control can show, so
// a blank or damaged field opens with a usable default.
void CSpDenmaEditDlg::load() {
    if (!card_) return;
    const SpdenmaHead& h = card_->head;
    m_name = trimmed(h.TOKU15, 30);
    m_place = std::clamp(digits(h.BASYOCD, 2, 0), 0, 9);
    // The card counts meetings and days from 1 and the combo from 0: "03" becomes index 2.
    m_meeting = std::clamp(digits(h.KAI, 2, 1) - 1, 0, 7);
    m_day = std::clamp(digits(h.KAISAI, 2, 1) - 1, 0, 7);
    m_course = 0;
    // The jump mark is looked at before the course code, as on_ok stores a blank code for a jump
    // race.
    if (h.HIRSYO[0] == '1') {
        m_course = jump_course;
    } else {
        // All three characters are compared, blanks included. An unknown code leaves the first
        // course selected.
        for (int i = 0; i < jump_course; ++i)
            if (std::memcmp(courses[i].code, h.SHIBADA, 3) == 0) m_course = i;
    }
    m_distance = std::clamp(digits(h.KYORI, 4, 1000), 1000, 5000);
    m_runners = std::clamp(spdenma_runners(card_), 1, spdenma_max_runners);
}

// The combos are filled before load() and update_data(false), because an index can only be
// selected once its entry exists. The slots come after that, since their number is m_runners.
bool CSpDenmaEditDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    set_text(m_edit ? "想定出馬表の編集" : "想定出馬表の作成");
    if (ComboBox* c = combo(IDC_PLACE))
        for (const char* p : place_names) c->add_string(p);
    for (int id : {int(IDC_MEETING), int(IDC_DAY)})
        if (ComboBox* c = combo(id))
            for (const char* n : numbers) c->add_string(n);
    if (ComboBox* c = combo(IDC_COURSE))
        for (const Course& k : courses) c->add_string(k.text);
    if (SpinButton* s = spin(IDC_RUNNERS_SPIN)) s->set_range(1, spdenma_max_runners);
    if (SpinButton* s = spin(IDC_DISTANCE_SPIN)) s->set_range(1000, 5000);
    if (SpinButton* s = spin(IDC_WEIGHT_SPIN)) s->set_range(0, 700);
    if (Edit* e = edit(IDC_DISTANCE)) e->set_limit(4);
    if (Edit* e = edit(IDC_WEIGHT)) e->set_limit(3);
    if (Edit* e = edit(IDC_NAME)) e->set_limit(30);
    load();
    update_data(false);
    list_slots();
    // With a key the editor is tied to one special registration: only its races are read, and the
    // apply button is off because the race is applied below without a click.
    if (!m_key.empty()) {
        item(IDC_APPLY)->enable(false);
        races_ = get_tok2code(m_key.c_str());
        item(IDC_SHOW)->show(sw::show);
        item(IDC_SHOW)->enable(true);
        m_open = true;
    } else {
        races_ = get_tok2all();
    }
    int n = races_ ? get_rec_size(races_) : 0;
    ComboBox* races = combo(IDC_RACES);
    // Race records follow each other every 361 bytes, with the name in the 30 characters from
    // offset 28.
    for (int i = 0; races && i < n; ++i)
        races->add_string(trimmed(static_cast<const char*>(races_) + static_cast<std::size_t>(i) * 361 + 28, 30));
    // This must come before apply(), which works on the selected race.
    if (races && n > 0) races->set_cur_sel(0);
    if (n <= 0) {
        item(IDC_RACES)->enable(false);
        item(IDC_APPLY)->enable(false);
    }
    if (!m_key.empty() && n > 0) apply();
    item(IDC_ADD)->enable(false);
    update_buttons();
    return true;
}

void CSpDenmaEditDlg::list_slots() {
    ListBox* l = list_box(IDC_SLOTS);
    if (!l || !card_) return;
    // The selection is taken down before the list is emptied, and its first line is selected again
    // afterwards.
    std::vector<int> before = l->selected_items();
    // While listing_ is set, on_command ignores the notices of this list and of the runner count,
    // so rebuilding the list does not load slots into the fields.
    listing_ = true;
    l->reset_content();
    for (int i = 0; i < m_runners; ++i)
        l->add_string(spdenma_slot_set(*card_, i) ? trimmed(card_->runner[i].KBAMEI, 30) : unset_text);
    int sel = before.empty() ? 0 : std::min(before.front(), m_runners - 1);
    l->set_sel(sel, true);
    l->set_cur_sel(sel);
    listing_ = false;
    // Called directly, because the selection notice was held back during the rebuild.
    show_slot(sel);
}

std::vector<int> CSpDenmaEditDlg::selected_slots() const {
    ListBox* l = list_box(IDC_SLOTS);
    return l ? l->selected_items() : std::vector<int>{};
}

// Copies the slot into the fields and the members behind them. store_current() writes these back;
// anything changed but not stored is lost when another slot is shown.
void CSpDenmaEditDlg::show_slot(int slot) {
    if (!card_ || slot < 0 || slot >= spdenma_max_runners) return;
    const SpdenmaRunner& r = card_->runner[slot];
    bool set = spdenma_slot_set(*card_, slot);
    m_horseName = set ? trimmed(r.KBAMEI, 30) : "";
    m_horseCode = set ? std::string(r.UMACD, 7) : "";
    m_jockeyCode = set ? trimmed(r.BKISYCD, 5) : "";
    m_jockeyName = set ? trimmed(r.KISYU, 32) : "";
    if (m_jockeyName.empty() && set) m_jockeyName = trimmed(r.BKISYU, 8);  // records with the short name only
    set_item_text(IDC_HORSE, set ? m_horseName : unset_text);
    // Without a code the jockey counts as unset. Two codes show a fixed text in place of the name,
    // while m_jockeyCode keeps the real code.
    std::string jockey = m_jockeyCode.empty()        ? unset_text
                         : m_jockeyCode == "55003" ? "○○"
                         : m_jockeyCode == "55014" ? "　"
                                                     : m_jockeyName;
    set_item_text(IDC_JOCKEY, jockey);
    item(IDC_NO_JOCKEY)->enable(!m_jockeyCode.empty());
    // An unset slot and an unreadable weight both start at 550; a stored 0 stays 0.
    int w = set ? digits(r.KINRYO, 3, -1) : 550;
    if (w < 0) w = 550;
    // 700 is the upper limit of the range check, so a heavier stored weight is shown as 700.
    m_weight = std::min(w, 700);
    set_item_int(IDC_WEIGHT, m_weight);
    // Read even for an unset slot, as a slot may be scratched without having a horse.
    button(IDC_SCRATCH)->set_check(r.BYOSO[0] == '9' ? 1 : 0);
    update_buttons();
}

void CSpDenmaEditDlg::update_buttons() {
    ListBox* l = list_box(IDC_SLOTS);
    std::vector<int> sel = selected_slots();
    int cur = l ? l->cur_sel() : -1;
    int count = l ? l->count() : 0;
    // Moving needs exactly one selected line with a neighbour on that side.
    item(IDC_UP)->enable(sel.size() == 1 && cur > 0);
    item(IDC_DOWN)->enable(sel.size() == 1 && cur >= 0 && cur < count - 1);
    // Storing stays possible with no line selected; store_current() then asks for one.
    item(IDC_STORE)->enable(sel.size() <= 1);
}

// Counts 0 until apply() has read the horses of a race.
int CSpDenmaEditDlg::registered_count() const { return horses_ ? get_rec_size(horses_) : 0; }

// Takes over the selected race: for a new card its course, distance and date fields, and in both
// modes its registered horses for the list on the left.
void CSpDenmaEditDlg::apply() {
    ComboBox* races = combo(IDC_RACES);
    int i = races ? races->cur_sel() : -1;
    if (!races_ || i < 0 || i >= get_rec_size(races_)) return;
    const char* r = static_cast<const char*>(races_) + static_cast<std::size_t>(i) * 361;
    // The typed values are fetched first, because the update_data(false) below rewrites the
    // controls from the members.
    update_data(true);
    // A card opened for editing keeps its own settings; only the horse list is loaded.
    if (!m_edit) {
        // The numbers are byte offsets into the race record. The values are read and clamped as in
        // load().
        m_place = std::clamp(digits(r, 2, 0), 0, 9);
        m_meeting = std::clamp(digits(r + 16, 2, 1) - 1, 0, 7);
        m_day = std::clamp(digits(r + 18, 2, 1) - 1, 0, 7);
        if (r[24] == '1') {
            m_course = jump_course;
        } else {
            for (int k = 0; k < jump_course; ++k)
                if (std::memcmp(courses[k].code, r + 105, 3) == 0) m_course = k;
        }
        m_distance = std::clamp(digits(r + 109, 4, 1000), 1000, 5000);
        // A name already typed is kept, and so is a runner count above 1; only the untouched
        // defaults are replaced.
        if (m_name.empty()) m_name = spdenma_race_name(trimmed(r + 28, 30));
        if (m_runners <= 1) m_runners = std::clamp(digits(r + 358, 3, 1), 1, 18);
        update_data(false);
        list_slots();
    }
    // The horses of the race applied before are given back before their pointer is overwritten.
    release_data(horses_);
    // The first twelve characters of the race record are the key for its horses.
    horses_ = get_tokh2code(std::string(r, 12).c_str());
    ListBox* l = list_box(IDC_HORSES);
    if (!l) return;
    l->reset_content();
    int n = registered_count();
    for (int k = 0; k < n; ++k)
        l->add_string(trimmed(static_cast<const char*>(horses_) + static_cast<std::size_t>(k) * runner_record + 32, 30));
    if (n > 0) {
        l->set_sel(0, true);
        l->set_cur_sel(0);
    }
    // Adding is possible only once a race has supplied horses.
    item(IDC_ADD)->enable(n > 0);
}

void CSpDenmaEditDlg::add_selected() {
    ListBox* l = list_box(IDC_HORSES);
    if (!l || !card_ || !horses_) return;
    // The pointers lead into horses_, so they must be used before another apply() releases that
    // array; here the records are copied at once.
    std::vector<const char*> recs;
    for (int k : l->selected_items())
        if (k >= 0 && k < registered_count())
            recs.push_back(static_cast<const char*>(horses_) + static_cast<std::size_t>(k) * runner_record);
    if (recs.empty()) return;
    // Brings m_runners up to the typed count before it is passed on to be raised.
    update_data(true);
    switch (spdenma_add_horses(*card_, m_runners, recs)) {
        case SpAdd::too_many:
            desk_message(this, "99頭を越える登録は出来ません。", "", win::mb_ok | win::mb_iconwarning);
            return;
        case SpAdd::no_slot:
            desk_message(this, "追加できません。さらに競走馬情報を追加したい場合は\n出走頭数を増やしてください。", "",
                         win::mb_ok | win::mb_iconwarning);
            return;
        case SpAdd::done: break;
    }
    // m_runners already has this value, so a change notice from the edit finds no difference and
    // does not rebuild the list.
    set_item_int(IDC_RUNNERS, m_runners);
    list_slots();
}

void CSpDenmaEditDlg::remove_selected() {
    if (!card_) return;
    // The runner count stays as it is: the slots behind move up, and the shown range may end in
    // unset lines.
    spdenma_remove_slots(*card_, selected_slots());
    list_slots();
}

void CSpDenmaEditDlg::move_current(int step) {
    std::vector<int> sel = selected_slots();
    if (!card_ || sel.size() != 1) return;
    int a = sel[0], b = a + step;
    // The move stays inside the shown lines; an unset line is a valid target.
    if (b < 0 || b >= m_runners) return;
    spdenma_swap_slots(*card_, a, b);
    ListBox* l = list_box(IDC_SLOTS);
    listing_ = true;
    // The list is rebuilt here and not by list_slots(), which would select the old line again; the
    // selection has to follow the horse to line b.
    l->reset_content();
    for (int i = 0; i < m_runners; ++i)
        l->add_string(spdenma_slot_set(*card_, i) ? trimmed(card_->runner[i].KBAMEI, 30) : unset_text);
    l->set_sel(b, true);
    l->set_cur_sel(b);
    listing_ = false;
    show_slot(b);
}

// Writes the fields into the selected slot and goes on to the next one. The slot is built anew
// from the two codes, with the remaining data looked up in the master records.
void CSpDenmaEditDlg::store_current() {
    if (!card_) return;
    if (m_horseName.empty() || m_horseCode.empty()) {
        desk_message(this, "馬名を設定してください。", "", win::mb_ok | win::mb_iconwarning);
        if (Window* b = item(IDC_HORSE_BTN)) b->set_focus();
        return;
    }
    std::vector<int> sel = selected_slots();
    if (sel.empty()) {
        desk_message(this, "登録位置が未決定です。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    // The weight as typed, with the range message when it is out of range.
    DataExchange dx(*this, true);
    // Only the weight is exchanged here, so an empty name or a half-typed distance does not stop a
    // horse from being stored.
    ddx_text(dx, IDC_WEIGHT, m_weight);
    ddv_min_max_int(dx, m_weight, 0, 700);
    if (dx.failed()) return;
    int slot = sel[0];
    SpdenmaRunner& s = card_->runner[slot];
    // What is not filled in below stays blank and does not keep values of the slot's former horse.
    std::memset(&s, ' ', sizeof s);
    put(s.UMACD, 7, m_horseCode);
    put(s.BKISYCD, 5, m_jockeyCode);
    put(s.KBAMEI, 30, m_horseName);
    // If the master has the horse, its name replaces the one from the dialog. If not, the slot
    // keeps just the code and that name. The variable u is in scope in both branches, and each
    // releases it once.
    if (void* u = get_uma2code(spdenma_field(m_horseCode, 7).c_str()); u && get_rec_size(u) > 0) {
        const auto* h = static_cast<const _tagZQBUMAREC*>(u);
        std::memcpy(s.KBAMEI, h->KBAMEI, 30);
        std::memcpy(s.UMAKICD, h->UMAKICD, 2);
        std::memcpy(s.SEIBET, h->SEIBET, 1);
        std::memcpy(s.NENREI, h->NENREI, 2);
        std::memcpy(s.BKYUSCD, h->BKYUSCD, 5);
        std::memcpy(s.KYUSYA, h->KYUSYA, 32);
        std::memcpy(s.BKYUSYA, h->BKYUSYA, 8);
        std::memcpy(s.KYSYOZOK, h->KYSYOZOK, 2);
        std::memcpy(s.RTMKMM, h->RTMKMM, 1);
        release_data(u);
    } else {
        release_data(u);
    }
    // Without a code the jockey's fields stay blank, which show_slot() presents as unset.
    if (!m_jockeyCode.empty()) {
        if (void* j = get_jockey2code(spdenma_field(m_jockeyCode, 5).c_str()); j && get_rec_size(j) > 0) {
            const auto* r = static_cast<const _tagJOCKEYREC*>(j);
            std::memcpy(s.KISYU, r->KISYU, 32);
            std::memcpy(s.BKISYU, r->BKISYU, 8);
            release_data(j);
        } else {
            release_data(j);
            // With no master record for the code, the name from the fields is kept.
            put(s.KISYU, 32, m_jockeyName);
        }
    }
    // The range check above limits the weight to 700, so it fits the three places.
    put_num(s.KINRYO, 3, m_weight);
    // The '9' is the mark that lets spdenma_first_missing() pass a slot.
    s.BYOSO[0] = button(IDC_SCRATCH)->check() == 1 ? '9' : ' ';
    ListBox* l = list_box(IDC_SLOTS);
    listing_ = true;
    l->reset_content();
    for (int i = 0; i < m_runners; ++i)
        l->add_string(spdenma_slot_set(*card_, i) ? trimmed(card_->runner[i].KBAMEI, 30) : unset_text);
    // Goes to the next line, or stays on the last: with 8 runners, slot 7 remains selected.
    int next = slot + 1 < m_runners ? slot + 1 : slot;
    l->set_sel(next, true);
    l->set_cur_sel(next);
    listing_ = false;
    show_slot(next);
    // The focus follows the work: to the horse button for the next slot, or to the save button
    // after the last.
    if (Window* w = item(slot + 1 < m_runners ? int(IDC_HORSE_BTN) : int(IDC_SAVE))) w->set_focus();
}

bool CSpDenmaEditDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        switch (id) {
            case IDC_APPLY: apply(); return true;
            case IDC_ADD: add_selected(); return true;
            case IDC_REMOVE: remove_selected(); return true;
            case IDC_UP: move_current(-1); return true;
            case IDC_DOWN: move_current(1); return true;
            case IDC_STORE: store_current(); return true;
            case IDC_HORSE_BTN: {
                CHorseNameDlg dlg;
                // The chosen horse goes only into the members and the field; the card changes when
                // IDC_STORE is pressed.
                if (dlg.do_modal(this) == id::ok && !dlg.m_resultCode.empty()) {
                    m_horseName = dlg.m_resultName;
                    m_horseCode = dlg.m_resultCode;
                    set_item_text(IDC_HORSE, m_horseName);
                    if (Window* w = item(IDC_JOCKEY_BTN)) w->set_focus();
                }
                return true;
            }
            case IDC_JOCKEY_BTN: {
                CJockeyNameDlg dlg;
                if (dlg.do_modal(this) == id::ok && !dlg.m_resultCode.empty()) {
                    m_jockeyName = dlg.m_resultName;
                    m_jockeyCode = dlg.m_resultCode;
                    set_item_text(IDC_JOCKEY, m_jockeyName);
                    item(IDC_NO_JOCKEY)->enable(true);
                }
                return true;
            }
            case IDC_NO_JOCKEY:
                m_jockeyCode.clear();
                m_jockeyName.clear();
                set_item_text(IDC_JOCKEY, unset_text);
                item(IDC_NO_JOCKEY)->enable(false);
                if (Window* w = item(IDC_JOCKEY_BTN)) w->set_focus();
                return true;
            // Show and save share the checks in on_ok(); m_open alone tells the caller which of
            // them was pressed.
            case IDC_SHOW: m_open = true; on_ok(); return true;
            case IDC_SAVE: m_open = false; on_ok(); return true;
            default: break;
        }
    }
    // Selecting a line by hand loads its slot; changes made while the list is being rebuilt are
    // passed over.
    if (id == IDC_SLOTS && code == lbn::sel_change && !listing_) {
        ListBox* l = list_box(IDC_SLOTS);
        if (l && l->cur_sel() >= 0) show_slot(l->cur_sel());
        update_buttons();
        return true;
    }
    if (id == IDC_RUNNERS && code == en::change && !listing_) {
        bool ok = false;
        int n = item_int(IDC_RUNNERS, &ok);
        // Half-typed or impossible counts are ignored until they become valid. Lowering the count
        // hides slots but does not clear them, so raising it again brings their horses back.
        if (ok && n >= 1 && n <= spdenma_max_runners && n != m_runners) {
            m_runners = n;
            list_slots();
        }
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// The head is written only after all checks have passed. The slots, in contrast, are changed in
// the caller's card while the dialog is open, so a caller must save the card only when the result
// is OK.
void CSpDenmaEditDlg::on_ok() {
    if (!card_ || !update_data(true)) return;
    if (m_name.empty()) {
        desk_message(this, "名称を設定してください。", "", win::mb_ok | win::mb_iconwarning);
        if (Window* w = item(IDC_NAME)) w->set_focus();
        return;
    }
    if (int missing = spdenma_first_missing(*card_, m_runners); missing >= 0) {
        desk_message(this, "設定されていない登録馬情報が存在します。", "", win::mb_ok | win::mb_iconwarning);
        if (ListBox* l = list_box(IDC_SLOTS)) {
            // Leaves only the missing slot selected, so the next store goes there.
            for (int i = 0; i < l->count(); ++i) l->set_sel(i, i == missing);
            l->set_cur_sel(missing);
            show_slot(missing);
        }
        return;
    }
    SpdenmaHead& h = card_->head;
    put(h.TOKU15, 30, m_name);
    // The reverse of load(): the place index is stored as it is, while meeting and day go up by 1,
    // so index 2 becomes "03".
    put_num(h.BASYOCD, 2, std::clamp(m_place, 0, 9));
    put_num(h.KAI, 2, std::clamp(m_meeting, 0, 7) + 1);
    put_num(h.KAISAI, 2, std::clamp(m_day, 0, 7) + 1);
    int c = std::clamp(m_course, 0, jump_course);
    // For a jump race this mark carries the information, since its course code is blank.
    h.HIRSYO[0] = c == jump_course ? '1' : '0';
    std::memcpy(h.SHIBADA, courses[c].code, 3);
    put_num(h.KYORI, 4, m_distance);
    put_num(h.TOSU, 2, m_runners);
    end_dialog(id::ok);
}

int run_sp_editor(CDenmaFrame& frame, void* request) {
    auto* rq = static_cast<SpEditorRequest*>(request);
    if (!rq || !rq->card) return id::cancel;
    // A special-registration card starts the editor from its race.
    std::string key = frame.m_denma && frame.m_denma->mode == 2 ? rq->key : std::string();
    // The editor works directly on the request's card, which the caller keeps.
    CSpDenmaEditDlg dlg(&frame, rq->card, key);
    int r = dlg.do_modal(&frame);
    // Set after a cancel too, so the caller has to look at the result first.
    rq->open = dlg.m_open;
    return r;
}

// --- the list ---------------------------------------------------------------------

CSpDenmaListDlg::CSpDenmaListDlg(Window*) : Dialog(list_tpl) {}

CSpDenmaListDlg::~CSpDenmaListDlg() { destroy(); }

bool CSpDenmaListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    WaitCursor wait;
    fill(0);
    button(IDC_CLOSE_AFTER)->set_check(win::get_profile_int("OPTION", "CLOSEDLG", 0) ? 1 : 0);
    return true;
}

// Reads the heads again and selects a line, clamped to the list: a very large number selects the
// last card. The list box has no sort style, so line i is heads_[i].
void CSpDenmaListDlg::fill(int select) {
    heads_.clear();
    void* all = get_spdenma_name_all();
    int n = all ? get_rec_size(all) : 0;
    // Each head is copied in its full 84 bytes, since the array is released right after; the
    // copies later serve as keys to read or delete a card.
    for (int i = 0; i < n; ++i) heads_.emplace_back(static_cast<const char*>(all) + static_cast<std::size_t>(i) * 84, 84);
    release_data(all);
    ListBox* l = list_box(IDC_LIST);
    if (l) {
        l->reset_content();
        // The name takes the 30 characters from offset 11 of the head.
        for (const std::string& h : heads_) l->add_string(trimmed(h.data() + 11, 30));
        if (!heads_.empty()) l->set_cur_sel(std::clamp(select, 0, static_cast<int>(heads_.size()) - 1));
    }
    bool any = !heads_.empty();
    item(id::ok)->enable(any);
    item(IDC_EDIT)->enable(any);
    item(IDC_COPY)->enable(any);
    // Deleting also depends on the lock, which delete_selected() asks for again.
    item(IDC_DELETE)->enable(any && !is_tn_dellock());
}

int CSpDenmaListDlg::selected() const {
    ListBox* l = list_box(IDC_LIST);
    int i = l ? l->cur_sel() : -1;
    // The result is -1 or a valid index into heads_, so callers need no further range check.
    return i >= 0 && i < static_cast<int>(heads_.size()) ? i : -1;
}

std::string CSpDenmaListDlg::head(int line) const {
    return line >= 0 && line < static_cast<int>(heads_.size()) ? heads_[static_cast<std::size_t>(line)] : "";
}

void CSpDenmaListDlg::make_new() {
    _tagSPDENMA card;
    blank_spdenma(card);
    CSpDenmaEditDlg dlg(this, &card);
    if (dlg.do_modal(this) != id::ok) return;
    // The card lives on the stack and is stored only after OK; a cancelled editor leaves nothing
    // behind.
    set_spdenma(&card);
    // Far beyond any real line, so fill() clamps it to the last one.
    fill(1 << 20);
}

void CSpDenmaListDlg::edit_selected() {
    int i = selected();
    if (i < 0) return;
    void* a = get_spdenma(heads_[static_cast<std::size_t>(i)].c_str());
    if (a && get_rec_size(a) > 0) {
        // The editor changes the array that was read, not a copy. It is stored only after OK and
        // released in either case.
        CSpDenmaEditDlg dlg(this, static_cast<_tagSPDENMA*>(a), "", true);
        if (dlg.do_modal(this) == id::ok) {
            set_spdenma(static_cast<_tagSPDENMA*>(a));
            fill(i);
        }
    }
    release_data(a);
}

void CSpDenmaListDlg::copy_selected() {
    int i = selected();
    if (i < 0) return;
    void* a = get_spdenma(heads_[static_cast<std::size_t>(i)].c_str());
    if (a && get_rec_size(a) > 0) {
        auto* c = static_cast<_tagSPDENMA*>(a);
        std::string name = spdenma_copy_name(c->head.TOKU15);
        std::memcpy(c->head.TOKU15, name.data(), 30);
        // NO is blanked so that the copy does not carry the number of the card it was made from.
        std::memset(c->head.NO, ' ', 4);
        set_spdenma(c);
    }
    release_data(a);
    fill(1 << 20);
}

void CSpDenmaListDlg::delete_selected() {
    int i = selected();
    if (i < 0 || is_tn_dellock()) return;
    del_spdenma(heads_[static_cast<std::size_t>(i)].c_str());
    // The next card moves up into the selected line; after deleting the last one, the new last
    // line is selected.
    fill(i);
}

void CSpDenmaListDlg::show_selected() {
    int i = selected();
    if (i < 0) return;
    // The array has to be released here on the early return; once the message is sent, it belongs
    // to the main frame.
    void* a = get_spdenma(heads_[static_cast<std::size_t>(i)].c_str());
    if (!a || get_rec_size(a) == 0) {
        release_data(a);
        return;
    }
    Window* main = Application::instance() ? Application::instance()->main_window() : nullptr;
    {
        // The inner block removes the busy window before the dialog may close.
        CBusyWnd busy(main);
        // The main frame copies the card and releases the array.
        if (main) send_message(main->handle(), WM_OPEN_SPDENMA, reinterpret_cast<WParam>(a), 0);
        else release_data(a);
    }
    int close = button(IDC_CLOSE_AFTER)->check() == 1 ? 1 : 0;
    // The choice is remembered only when a card was actually read, and it sets the check box the
    // next time the dialog opens.
    win::write_profile_int("OPTION", "CLOSEDLG", close);
    if (close) end_dialog(id::ok);
}

bool CSpDenmaListDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        switch (id) {
            case IDC_NEW: make_new(); return true;
            case IDC_EDIT: edit_selected(); return true;
            case IDC_COPY: copy_selected(); return true;
            case IDC_DELETE: delete_selected(); return true;
            default: break;
        }
    }
    if (id == IDC_LIST && code == lbn::dbl_clk) {
        show_selected();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Does not close the dialog by itself: show_selected() decides that from the check box.
void CSpDenmaListDlg::on_ok() { show_selected(); }

int run_spdenma_list(Window& owner) {
    CSpDenmaListDlg dlg(&owner);
    return dlg.do_modal(&owner);
}

void spdenma_list_command(CMainFrame& frame, int) { run_spdenma_list(frame); }

}  // namespace tfdesk
