// The bet check popup and the race card's 33078.
#include "tfdesk/income/CKaimeCheckDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tfbase/frame_messages.h"
#include "tfbets/betcode.h"
#include "tfbets/expand.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/scp.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

// Pops up a grid of check boxes, three columns wide with one row per runner, and turns the ticks
// into bet codes that go to the main window. run_kaime_check_over fills the dialog's members from
// the request before do_modal, because on_init_dialog sizes the window and enables the boxes from
// them. A change of box, kind or stake leads through recount() and codes() to check_codes, and
// on_ok uses the same path, so the count shown and the bets sent come from one expansion. The
// kind, the stake and the opacity step are kept in this profile section between openings.
constexpr const char* section = "OPTION";
constexpr Color white = rgb(255, 255, 255);
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

DialogTemplate check_template() {
    DialogTemplate t;
    t.id = CKaimeCheckDlg::IDD;
    t.caption = "";
    t.style = ws::popup;
    t.cx = 130;
    t.cy = 30;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < check_max_rows; ++i)
            t.controls.push_back(control(CKaimeCheckDlg::box_id(c, i), ControlKind::check_box, "",
                                         visible_tab | bs::auto_check_box, 0, 0, 10, 10));
    t.controls.push_back(control(CKaimeCheckDlg::IDC_KIND, ControlKind::combo_box, "",
                                 visible_tab | cbs::drop_down_list, 34, 1, 40, 100));
    t.controls.push_back(
        control(CKaimeCheckDlg::IDC_UNIT, ControlKind::edit, "", visible_tab | es::number | es::right, 76, 1, 26, 12));
    t.controls.push_back(control(CKaimeCheckDlg::IDC_UNIT_SPIN, ControlKind::spin, "",
                                 ws::child_visible | uds::auto_buddy | uds::align_right | uds::set_buddy_int |
                                     uds::arrow_keys | uds::no_thousands,
                                 102, 1, 8, 12));
    t.controls.push_back(control(-1, ControlKind::static_text, "00円", ws::child_visible, 111, 3, 18, 8));
    t.controls.push_back(control(CKaimeCheckDlg::IDC_COUNT, ControlKind::static_text, "0点",
                                 ws::child_visible | ss::right, 34, 17, 26, 8));
    t.controls.push_back(
        control(id::ok, ControlKind::push_button, "転送", visible_tab | bs::def_push_button, 64, 15, 31, 13));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 97, 15, 31, 13));
    return t;
}
const DialogTemplate check_tpl = check_template();
const TemplateRegistration check_reg(check_tpl);

// The box ids and m_horse cover check_max_rows rows, so a row count is cut to that range before it
// drives a loop. A negative count gives no rows.
int rows_of(int rows) { return std::clamp(rows, 0, check_max_rows); }

void* box_owner(const Window& w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w.handle())); }

}  // namespace

// Turns the ticks into bet codes. position indexes check_kinds, and outside 0 to 5 the result is
// empty. One-column kinds give one code per ticked row, in row order. The others pack each
// combination into a number and collect the numbers in a set, which drops repeats and returns them
// in ascending order. With horses 3 and 7 ticked in both columns of an unordered pair kind, 3-7
// and 7-3 both pack to 307 and give one code.
std::vector<std::string> check_codes(const std::string& racecode, int position,
                                     const std::array<std::array<bool, check_max_rows>, 3>& checked,
                                     const std::array<int, check_max_rows>& horses, int unit) {
    std::vector<std::string> out;
    if (position < 0 || position >= 6) return out;
    const CheckKind& k = check_kinds[position];
    unit = std::clamp(unit, 0, tfbets::max_stake);
    // A row counts with a horse of its own: a scratched horse is negative
    // and a row without one 0.
    auto in = [&](int c, int i) {
        return checked[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] &&
               horses[static_cast<std::size_t>(i)] > 0;
    };
    auto h = [&](int i) { return horses[static_cast<std::size_t>(i)]; };
    // make_betcode answers with an empty string when it gives no code, and such a combination is
    // left out, so the result can be shorter than the number of combinations.
    auto add = [&](int a, int b, int c) {
        std::string code = tfbets::make_betcode(racecode, k.kind, a, b, c, unit);
        if (!code.empty()) out.push_back(code);
    };
    if (k.columns == 1) {
        for (int i = 0; i < check_max_rows; ++i)
            if (in(0, i)) add(h(i), 0, 0);
        return out;
    }
    std::set<int> values;
    for (int i = 0; i < check_max_rows; ++i) {
        if (!in(0, i)) continue;
        for (int j = 0; j < check_max_rows; ++j) {
            // A row cannot pair with itself, even when it is ticked in both columns.
            if (j == i || !in(1, j)) continue;
            if (k.columns == 2) {
                int a = h(i), b = h(j);
                // Kind 5 keeps the column order as part of the bet; the other pairs put the
                // smaller number first. Horse 7 in the first column and 3 in the second pack to
                // 703 for kind 5 and to 307 otherwise.
                if (k.kind != 5 && a > b) std::swap(a, b);
                values.insert(100 * a + b);
                continue;
            }
            for (int l = 0; l < check_max_rows; ++l) {
                if (l == i || l == j || !in(2, l)) continue;
                int t[3] = {h(i), h(j), h(l)};
                // Sorting makes the orders of the same three horses one bet. Horses 12, 3 and 5
                // pack to 30512 for kind 6, while a three-column kind that keeps its order packs
                // them to 120305.
                if (k.kind == 6) std::sort(t, t + 3);
                values.insert(10000 * t[0] + 100 * t[1] + t[2]);
            }
        }
    }
    for (int v : values) {
        // Undoes the packing: 30512 gives 3, then 305 % 100 = 5, then 12. This holds while horse
        // numbers have at most two digits.
        if (k.columns == 2) add(v / 100, v % 100, 0);
        else add(v / 10000, v / 100 % 100, v % 100);
    }
    return out;
}

CKaimeCheckDlg::CKaimeCheckDlg() : Dialog(check_tpl) {
    // A stored value can be anything, and step_ later indexes check_opacity directly, so it is
    // brought into 0 to 5 here.
    step_ = std::clamp(win::get_profile_int(section, "TRANCNT", 0), 0, 5);
    unit_ = std::clamp(win::get_profile_int(section, "BETMONEY", 1), 0, tfbets::max_stake);
    set_background(white);
}

CKaimeCheckDlg::~CKaimeCheckDlg() { destroy(); }

bool CKaimeCheckDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    const int rows = rows_of(m_rows);
    // Beside the grid, one row of boxes per grid row.
    Rect r = window_rect();
    const int row_px = check_row_height;
    // The width stays that of the template; the height follows the number of rows.
    move({m_x, m_y, m_x + r.width(), m_y + rows * row_px});
    if (ComboBox* kinds = combo(IDC_KIND)) {
        for (const CheckKind& k : check_kinds) kinds->add_string(k.name);
        kinds->set_cur_sel(std::clamp(win::get_profile_int(section, "D2IBT", 0), 0, 5));
    }
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < check_max_rows; ++i) {
            Button* b = button(box_id(c, i));
            if (!b) continue;
            if (i < rows) {
                b->enable(true);
                // Each box ends one pixel short of its cell. With a row height of 20, the box in
                // column 1, row 2 would run from 20 to 39 across and from 40 to 59 down.
                b->move({c * row_px, i * row_px, c * row_px + row_px - 1, i * row_px + row_px - 1});
            } else {
                // apply_kind touches just the rows in use, so the rows switched off here stay off
                // when the kind changes.
                b->enable(false);
                b->show(sw::hide);
            }
        }
    if (Edit* e = edit(IDC_UNIT)) e->set_limit(4);
    set_item_int(IDC_UNIT, unit_);
    if (SpinButton* s = spin(IDC_UNIT_SPIN)) {
        s->set_range(0, tfbets::max_stake);
        s->set_pos(unit_);
    }
    // Runs after the kind and the stake are in their controls, since the recount inside it reads
    // both.
    apply_kind();
    apply_opacity();
    return true;
}

// Enables the boxes that the chosen kind uses, for rows with a runnable horse, and counts again. A
// box that is switched off keeps its tick: check_codes reads no column beyond the kind's own, so
// the tick does not count now and is back when a wider kind is chosen.
void CKaimeCheckDlg::apply_kind() {
    int position = combo(IDC_KIND) ? combo(IDC_KIND)->cur_sel() : 0;
    if (position < 0) position = 0;
    win::write_profile_int(section, "D2IBT", position);
    const int columns = check_kinds[position].columns;
    for (int i = 0; i < rows_of(m_rows); ++i)
        for (int c = 0; c < 3; ++c)
            if (Button* b = button(box_id(c, i))) b->enable(m_horse[static_cast<std::size_t>(i)] > 0 && c < columns);
    recount();
}

// Reads the controls afresh on each call; nothing is cached. Rows beyond the field stay unticked
// with horse 0, and an empty stake field reads as 0.
std::vector<std::string> CKaimeCheckDlg::codes() const {
    std::array<std::array<bool, check_max_rows>, 3> checked{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < rows_of(m_rows); ++i)
            if (Button* b = button(box_id(c, i)))
                checked[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = b->check() != 0;
    int position = combo(IDC_KIND) ? combo(IDC_KIND)->cur_sel() : 0;
    std::array<int, check_max_rows> horses{};
    for (int i = 0; i < rows_of(m_rows); ++i)
        horses[static_cast<std::size_t>(i)] = m_horse[static_cast<std::size_t>(i)];
    int unit = std::atoi(item_text(IDC_UNIT).c_str());
    return check_codes(m_raceCode, position, checked, horses, unit);
}

void CKaimeCheckDlg::recount() {
    char text[32];
    std::snprintf(text, sizeof text, "%d点", static_cast<int>(codes().size()));
    set_item_text(IDC_COUNT, text);
}

void CKaimeCheckDlg::apply_opacity() {
    // Kept by the window where the platform has no layered windows.
    set_layered_attr(handle(), check_opacity[step_] * 255 / 100);
}

// Moves one step and wraps at both ends: forward from 5 goes to 0, back from 0 goes to 5. The step
// is stored at once, so it holds even if the popup is cancelled.
void CKaimeCheckDlg::step_opacity(bool back) {
    step_ += back ? -1 : 1;
    if (step_ < 0) step_ = 5;
    if (step_ > 5) step_ = 0;
    apply_opacity();
    win::write_profile_int(section, "TRANCNT", step_);
}

// A right click steps the opacity, backwards with Shift. It is taken before dispatch, and
// returning true keeps it from going further.
bool CKaimeCheckDlg::pre_translate_message(const Msg& m) {
    if (m.message == msg::rbutton_down) {
        step_opacity((m.wparam & mk::shift) != 0);
        return true;
    }
    return Dialog::pre_translate_message(m);
}

LResult CKaimeCheckDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::ctl_color_static) {
        // The popup and its texts on white.
        auto* c = reinterpret_cast<CtlColor*>(w);
        c->text = rgb(0, 0, 0);
        c->background = white;
        return 1;
    }
    return Dialog::window_proc(m, w, l);
}

bool CKaimeCheckDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_KIND && code == cbn::sel_change) {
        apply_kind();
        return true;
    }
    // The range test needs the box ids to run from box_id(0, 0) to box_id(2, check_max_rows - 1)
    // with no other button's id between them.
    if (code == bn::clicked && id >= box_id(0, 0) && id <= box_id(2, check_max_rows - 1)) {
        recount();
        return true;
    }
    if (id == IDC_UNIT && code == en::change) {
        recount();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Expands the boxes once more and hands the codes to the main window. When memory is short or
// there are no bets, the popup stays open and the stored stake is untouched.
void CKaimeCheckDlg::on_ok() {
    tfbets::BetSlots slots(tfbets::candidate_room);
    if (!slots.ok()) {
        win::message_box(box_owner(*this), "メモリが不足しています。", "", win::mb_ok | win::mb_iconerror);
        return;
    }
    for (const std::string& c : codes()) slots.push(c);
    if (slots.size() == 0) {
        win::message_box(box_owner(*this), "有効な買い目はありませんでした。", "", win::mb_ok | win::mb_iconerror);
        return;
    }
    // The main window adds them to the vote dialog before it answers; the
    // slots are freed after.
    if (Application* app = Application::instance(); app && app->main_window())
        send_message(app->main_window()->handle(), WM_ADD_VOTE, reinterpret_cast<WParam>(slots.data()), slots.size());
    unit_ = std::clamp(std::atoi(item_text(IDC_UNIT).c_str()), 0, tfbets::max_stake);
    win::write_profile_int(section, "BETMONEY", unit_);
    end_dialog(id::ok);
}

int run_kaime_check(CDenmaFrame& frame, void* request) { return run_kaime_check_over(frame, request); }

// request must point to a BetCheckRequest. A null request or too large a field returns cancel
// without opening the popup.
int run_kaime_check_over(ui::Window& frame, void* request) {
    auto* rq = static_cast<BetCheckRequest*>(request);
    if (!rq) return id::cancel;
    // Eighteen rows of boxes: a bigger field has no place in the popup.
    if (rq->runners > check_max_rows || static_cast<int>(rq->horses.size()) > check_max_rows) {
        desk_message(&frame, "19頭以上のレースでは使えません。", "", win::mb_ok | win::mb_iconinformation);
        return id::cancel;
    }
    CKaimeCheckDlg dlg;
    dlg.m_x = rq->right;
    dlg.m_y = rq->top;
    dlg.m_rows = rq->runners;
    // Bounded by both arrays; rows without an entry keep the dialog's initial value.
    for (std::size_t i = 0; i < rq->horses.size() && i < dlg.m_horse.size(); ++i) dlg.m_horse[i] = rq->horses[i];
    dlg.m_raceCode = rq->racecode;
    Window* parent = rq->grid ? static_cast<Window*>(rq->grid) : static_cast<Window*>(&frame);
    return dlg.do_modal(parent);
}

}  // namespace tfdesk
