// The extension box: the box in the dialog bar, its fourteen panels, and
// the rules of the race-card, result, prediction, totals and profile
// panels as plain functions.
#include <cstdio>
#include <cstdlib>

#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KSeiseki.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/totals/denma_total.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/results/result.h"
#include "tfdesk/totals/totals.h"
#include "tfdesk/prediction/yosou.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

// Both period combos show this when locked() is true. They put the old selection back first, so
// the combo agrees with the window while the message is up.
const char* const extbox_locked_text = "データの登録中です。\nデータ登録を終了してから再度実行してください。";
// The limits named here are also written in CExtYosouPanel::apply and in the range of spin 4576.
// Change the three together.
const char* const extbox_distance_text = "1000 ～ 5000 の数字を入力してください";
const char* const extbox_min_count_text = "1 以上の数字を入力してください";

namespace {

constexpr int IDD_EXTBOX = 182;
constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
// A drop_down_list has no free text, so the handlers can work from cur_sel() alone.
constexpr std::uint32_t list = ws::child_visible | ws::tab_stop | ws::vscroll | cbs::drop_down_list;
constexpr int W = 92;  // panel width in dialog units

// The default width of 84 at x = 4 leaves a margin of 4 on both sides of a panel 92 wide. Buttons
// are 13 high, so a step of 15 between rows leaves a gap of 2.
ControlTemplate btn(int id, const char* text, int x, int y, int cx = 84) {
    return control(id, ControlKind::push_button, text, v, x, y, cx, 13);
}
// Labels share the id -1, which is enough because no code looks one up.
ControlTemplate lbl(const char* text, int y) {
    return control(-1, ControlKind::static_text, text, ws::child_visible, 4, y, 84, 8);
}
// The 120 includes the dropped list, as usual for a combo in a dialog template. The closed field
// is much lower, which is why combos can stand 16 units apart.
ControlTemplate cmb(int id, int y) { return control(id, ControlKind::combo_box, "", list, 4, y, 84, 120); }
// With auto_check_box the mark has already changed when the click arrives, so a handler reads
// check() as the state the user wants.
ControlTemplate chk(int id, const char* text, int y) {
    return control(id, ControlKind::check_box, text, v | bs::auto_check_box, 4, y, 84, 10);
}

// The style leaves out ws::visible: a panel stays hidden until CExtPanel::attach has filled it.
DialogTemplate panel(int id, int cy, std::vector<ControlTemplate> controls) {
    DialogTemplate t;
    t.id = id;
    t.style = ws::child;
    t.cx = W;
    t.cy = cy;
    t.controls = std::move(controls);
    return t;
}

// Button and command: to the main window, or to the attached frame.
struct Route {
    int id;
    int command;
    // True sends the command through to_frame to the attached window, false through to_main to the
    // main window.
    bool frame;
};

DeskProgram* program() { return desk(); }

// Without a program object there is nothing to wait for, and the answer is false.
bool locked() {
    DeskProgram* p = program();
    return p && p->m_db.islocked();
}

// Text i becomes entry i, and several handlers store the selected position as the setting itself.
// The order of the texts is therefore part of the stored values. No entry is selected here; the
// caller does that.
void refill_combo(ComboBox* c, const std::vector<std::string>& texts) {
    if (!c) return;
    c->reset_content();
    for (const std::string& t : texts) c->add_string(t);
}

// An index outside the list falls back to the first entry, and an empty list gets -1. With four
// entries, index 2 selects 2 and index 7 selects 0.
void select(ComboBox* c, int index) {
    if (!c) return;
    c->set_cur_sel(index >= 0 && index < c->count() ? index : (c->count() > 0 ? 0 : -1));
}

}  // namespace

// --- plain rules ---------------------------------------------------------------------

std::vector<OddsKindItem> card_odds_kinds(bool umaren, bool wakuren, bool wide, KOdds* odds) {
    // The kind numbers are fixed, but positions shift with what is offered. With umaren and
    // pattern 5 alone, 馬連 is entry 0 with kind 0 and 馬単 is entry 1 with kind 3. fill_kinds keeps
    // the kind as item data for this reason.
    std::vector<OddsKindItem> out;
    if (umaren) out.push_back({"馬連", 0});
    if (wakuren) out.push_back({"枠連", 1});
    // This kind needs both the caller's flag and the pattern in the odds. The three below it
    // depend on the pattern alone.
    if (wide && odds && odds->ispattype(4)) out.push_back({"ﾜｲﾄﾞ", 2});
    if (odds && odds->ispattype(5)) out.push_back({"馬単", 3});
    if (odds && odds->ispattype(6)) out.push_back({"3連複", 4});
    if (odds && odds->ispattype(7)) out.push_back({"3連単", 5});
    return out;
}

std::vector<OddsKindItem> result_odds_kinds(KOdds* odds) {
    // These two are offered even when odds is null, so the result panel's list is not empty.
    std::vector<OddsKindItem> out = {{"馬連", 0}, {"枠連", 1}};
    if (odds && odds->ispattype(4)) out.push_back({"ﾜｲﾄﾞ", 2});
    if (odds && odds->ispattype(5)) out.push_back({"馬単", 3});
    if (odds && odds->ispattype(6)) out.push_back({"3連複", 4});
    if (odds && odds->ispattype(7)) out.push_back({"3連単", 5});
    return out;
}

std::vector<int> race_items(unsigned mask) {
    std::vector<int> out;
    // Bit r stands for race r + 1, and the zero-based number is returned. Mask 0x805 has bits 0, 2
    // and 11 and gives {0, 2, 11}, shown as 1R, 3R and 12R. Bits from 12 up are ignored.
    for (int r = 0; r < 12; ++r)
        if (mask & (1u << r)) out.push_back(r);
    return out;
}

std::vector<PeriodItem> period_items(int first, int last) {
    // The six spans in months must stay in front and stay six: the period handlers test sel < 6 to
    // tell a number of months from a calendar year.
    std::vector<PeriodItem> out = {{"過去１ヶ月", 1}, {"過去３ヶ月", 3}, {"過去６ヶ月", 6},
                                   {"過去１年", 12},  {"過去２年", 24},  {"過去３年", 36}};
    // Years run from newest to oldest after the six spans: 2003 to 2005 puts 2005 at position 6
    // and 2003 at position 8. With first still 0, as when there is no program, just the spans are
    // returned.
    if (first > 0 && last >= first)
        for (int y = last; y >= first; --y) out.push_back({std::to_string(y) + "年", y});
    return out;
}

// --- the panel base ------------------------------------------------------------------

CExtPanel::CExtPanel(DialogTemplate t) : Dialog(std::move(t)) {}
// Takes the window down while this class's part of the object still exists, before the Dialog base
// is destroyed.
CExtPanel::~CExtPanel() { destroy(); }

// frame_ is set before fill() because fill() reads it, and the panel is shown last so that it
// appears with its values in place. Attaching the same frame again refills the panel, and
// refresh_panel uses that. Null hides the panel without calling fill().
void CExtPanel::attach(CZqFrame* frame) {
    frame_ = frame;
    if (!frame) {
        show(sw::hide);
        return;
    }
    fill();
    show(sw::show);
}

// Only a command that comes with a control handle is offered to on_control. One that on_control
// leaves unhandled goes on to Dialog, as does a command without a control.
bool CExtPanel::on_command(int id, int code, Handle control) {
    if (control && on_control(id, code)) return true;
    return Dialog::on_command(id, code, control);
}

// The default handles nothing, so a panel that does not override it passes its notifications to
// Dialog.
bool CExtPanel::on_control(int, int) { return false; }

void CExtPanel::to_main(int command) {
    // The command is dropped when there is no application, no main window, or a main window that
    // is not a FrameWnd.
    Application* app = Application::instance();
    if (auto* main = app ? dynamic_cast<FrameWnd*>(app->main_window()) : nullptr) main->run_command(command);
}

void CExtPanel::to_frame(int command) {
    if (frame_) frame_->run_command(command);
}

LResult CExtPanel::window_proc(Message m, WParam w, LParam l) {
    // For these messages w carries a pointer to the CtlColor to fill in, hence the test for zero.
    // A panel with coloured_ off falls through to Dialog and its colours.
    if (coloured_ && (m == msg::ctl_color_dlg || m == msg::ctl_color_static) && w) {
        auto* c = reinterpret_cast<CtlColor*>(w);
        c->background = DeskProgram::app_color;
        if (m == msg::ctl_color_static) {
            // White reads on the application blue.
            c->text = rgb(255, 255, 255);
            // Without this the text would be drawn on a background box of its own rather than
            // straight on the panel colour.
            c->transparent = true;
        }
        return 1;
    }
    return Dialog::window_proc(m, w, l);
}

namespace {

// --- panels of buttons only ----------------------------------------------------------

class CButtonPanel : public CExtPanel {
public:
    CButtonPanel(DialogTemplate t, std::vector<Route> routes) : CExtPanel(std::move(t)), routes_(std::move(routes)) {}

protected:
    // The first route with the id wins. A click with no route returns false and goes on to Dialog
    // through CExtPanel::on_command; the id::ok and id::cancel buttons of panel 223 depend on
    // this.
    bool on_control(int id, int code) override {
        if (code != bn::clicked) return false;
        for (const Route& r : routes_)
            if (r.id == id) {
                if (r.frame) to_frame(r.command);
                else to_main(r.command);
                return true;
            }
        return false;
    }
    std::vector<Route> routes_;
};

// --- horse (183) and sire, jockey, stable (184) ------------------------------------

class CExtHorsePanel : public CButtonPanel {
public:
    // The check box 1314 has no route because on_control below must compare its state with the
    // window's. The edit button 1201 goes to the attached window, the item button 1200 to the main
    // window.
    CExtHorsePanel()
        : CButtonPanel(panel(183, 50,
                             {chk(1314, "チェック馬", 4), btn(1201, "チェックの編集", 4, 18),
                              btn(1200, "戦歴表示項目", 4, 34)}),
                       {{1201, 32930, true}, {1200, 32801, false}}) {
        // The horse panel keeps the system's colours.
        coloured_ = false;
    }

protected:
    // The edit button follows the mark: it is enabled while the window reports itself as checked.
    // A frame that is not a WatchPanelLink shows an empty box and a disabled button.
    void fill() override {
        auto* w = dynamic_cast<WatchPanelLink*>(frame_);
        bool on = w && w->panel_checked();
        if (Button* b = button(1314)) b->set_check(on ? 1 : 0);
        if (Window* e = item(1201)) e->enable(on);
    }
    bool on_control(int id, int code) override {
        if (id == 1314 && code == bn::clicked) {
            auto* w = dynamic_cast<WatchPanelLink*>(frame_);
            Button* b = button(1314);
            if (!w || !b) return true;
            bool want = b->check() != 0;
            // panel_check is called just for a real difference. The fill() after it reads the
            // state back from the window, so the box ends up showing what the window holds and not
            // merely what was clicked.
            if (want != w->panel_checked()) w->panel_check(want);
            fill();
            return true;
        }
        return CButtonPanel::on_control(id, code);
    }
};

// One panel serves the window kinds 2, 3 and 4. The kind picks the caption of the check box and
// the command of the edit button; the period list is the same for the three.
class CExtEntityPanel : public CExtPanel {
public:
    CExtEntityPanel()
        : CExtPanel(panel(184, 84,
                          {lbl("期間", 4), cmb(1514, 14), chk(1314, "チェック種牡馬", 32),
                           btn(1201, "チェックの編集", 4, 46), btn(1200, "戦歴表示項目", 4, 62)})) {}

protected:
    bool on_init_dialog() override {
        bool r = CExtPanel::on_init_dialog();
        // Both years stay 0 when there is no program, and period_items then gives the six spans
        // alone. The list is built once, when the dialog is created.
        int first = 0, last = 0;
        if (DeskProgram* p = program()) p->m_db.getyear(first, last);
        items_ = period_items(first, last);
        if (ComboBox* c = combo(1514))
            for (const PeriodItem& i : items_) c->add_string(i.text);
        return r;
    }
    void fill() override {
        static const char* const captions[3] = {"チェック種牡馬", "チェック騎手", "チェック厩舎"};
        // frame_ is used without a test, so fill() needs an attached window. attach() calls it for
        // a non-null frame, and on_control tests frame_ first.
        int kind = frame_->m_kind;
        // Kinds 2, 3 and 4 map to captions 0, 1 and 2, so kind 3 shows チェック騎手. Another kind leaves
        // the caption as it is.
        if (kind >= 2 && kind <= 4) set_item_text(1314, captions[kind - 2]);
        auto* w = dynamic_cast<WatchPanelLink*>(frame_);
        bool on = w && w->panel_checked();
        if (Button* b = button(1314)) b->set_check(on ? 1 : 0);
        if (Window* e = item(1201)) e->enable(on);
        select_period();
    }
    bool on_control(int id, int code) override {
        if (id == 1314 && code == bn::clicked) {
            auto* w = dynamic_cast<WatchPanelLink*>(frame_);
            Button* b = button(1314);
            if (w && b && (b->check() != 0) != w->panel_checked()) w->panel_check(b->check() != 0);
            if (frame_) fill();
            return true;
        }
        if (id == 1514 && code == cbn::sel_change) {
            auto* p = dynamic_cast<PeriodPanelLink*>(frame_);
            ComboBox* c = combo(1514);
            int sel = c ? c->cur_sel() : -1;
            if (!p || sel < 0 || sel >= static_cast<int>(items_.size())) return true;
            // The combo has already moved to the new entry when this notification arrives, so a
            // refused change must be undone through select_period(), which reads the period still
            // held by the window.
            if (locked()) {
                select_period();
                desk_message(this, extbox_locked_text, "", win::mb_ok | win::mb_iconinformation);
                return true;
            }
            // The first argument tells the window how to read the second: 1 for months, 2 for a
            // calendar year. Position 3 sends (1, 12); with 2005 as the newest year, position 7
            // sends (2, 2004).
            p->panel_set_period(sel < 6 ? 1 : 2, items_[static_cast<std::size_t>(sel)].value);
            return true;
        }
        if (code == bn::clicked && id == 1201 && frame_) {
            // Indexed by kind - 2. The commands do not run in the order of the kinds: kind 2 takes
            // 32932 and kind 3 takes 32931, so the number cannot be computed from the kind.
            static const int edit_commands[3] = {32932, 32931, 32933};
            if (frame_->m_kind >= 2 && frame_->m_kind <= 4) to_frame(edit_commands[frame_->m_kind - 2]);
            return true;
        }
        if (code == bn::clicked && id == 1200) {
            to_main(32801);
            return true;
        }
        return false;
    }

private:
    // Looks the entry up by value alone, without the mark for months or year. That works because
    // the spans end at 36, far below a four-digit year. No match, or a frame without a period,
    // selects entry 0.
    void select_period() {
        auto* p = dynamic_cast<PeriodPanelLink*>(frame_);
        int value = p ? p->panel_period_value() : 0;
        int at = 0;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].value == value) {
                at = static_cast<int>(i);
                break;
            }
        select(combo(1514), at);
    }
    // Entry i here is entry i of combo 1514, so a position in the combo can be used as the index.
    std::vector<PeriodItem> items_;
};

// --- the odds combos and races of the day (186, 187) -------------------------------

// What the race-card and result panels share: the odds kind, order, axis
// and axis finish, and the races of the day.
class COddsPanel : public CExtPanel {
public:
    using CExtPanel::CExtPanel;

protected:
    // These four return references into the attached window's own settings, so assigning through
    // them changes the window at once. They need a window of the right type attached; both panels
    // check that before the shared code below runs.
    virtual int& kind() = 0;
    virtual int& order() = 0;
    virtual int& axis() = 0;
    virtual int& axis_finish() = 0;
    // Called after a setting has been stored, so the window redraws from the new value.
    virtual void refresh_odds() = 0;
    // Turns a position in places_ and a race number counted from 1 into a main-window command. A
    // result of 0 means there is no command to send.
    virtual int raceday_base_command(int place, int race) { return raceday_command(place, race); }

    // Rebuilds the list and selects the entry whose kind equals the window's. If that kind is not
    // on offer the first entry is selected; kind() is read here, not written.
    void fill_kinds(const std::vector<OddsKindItem>& kinds) {
        ComboBox* c = combo(1518);
        if (!c) return;
        c->reset_content();
        int at = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            c->add_string(kinds[i].text);
            c->set_item_data(static_cast<int>(i), kinds[i].kind);
            if (kinds[i].kind == kind()) at = static_cast<int>(i);
        }
        select(c, at);
    }
    // Entries show the numbers from 1, while axis() holds the position from 0: an axis of 4
    // selects the entry "5". With no runners the list is empty and select() leaves it without a
    // selection.
    void fill_axis(int runners) {
        ComboBox* c = combo(1520);
        if (!c) return;
        c->reset_content();
        for (int i = 1; i <= runners; ++i) c->add_string(std::to_string(i));
        select(c, axis());
    }
    // Whether the axis and its finish apply depends on both kind and order, so this runs again
    // after a change of either one.
    void axis_enabling() {
        if (Window* w = item(1520)) w->enable(axis_enabled(kind(), order()));
        if (Window* w = item(1523)) w->enable(axis_finish_enabled(kind(), order()));
    }
    // Fills the racecourse and race combos for the window's key. Characters 0 and 1 of the key are
    // matched with the place prefixes and characters 10 and 11 are the race number, "07" giving 7.
    // A key shorter than 12 characters gives race 0, which matches no entry.
    void fill_days(const void* days, const std::string& key) {
        places_ = racedays_of(days);
        own_place_ = -1;
        // The window's own race (the key's last two digits) is the one shown.
        own_race_ = key.size() >= 12 ? std::atoi(key.substr(10, 2).c_str()) : 0;
        ComboBox* p = combo(1521);
        // Both combos start disabled and are enabled again once there is something to choose. The
        // early returns below can therefore leave without tidying up.
        if (Window* w = item(1521)) w->enable(false);
        if (Window* w = item(1522)) w->enable(false);
        if (!p) return;
        p->reset_content();
        if (!days) return;
        int found = -1;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            p->add_string(raceday_place_name(places_[i].prefix));
            // The first place that agrees in two characters is kept; the found < 0 test stops a
            // later one from replacing it.
            if (found < 0 && places_[i].prefix.compare(0, 2, key, 0, 2) == 0) found = static_cast<int>(i);
        }
        if (found < 0) return;
        if (Window* w = item(1521)) w->enable(true);
        // Must be set before fill_races, which compares its argument with own_place_ to decide
        // whether to preselect the window's own race.
        own_place_ = found;
        p->set_cur_sel(found);
        fill_races(found);
    }
    // Runs for the window's own place and again when the user picks another. It refills the list
    // without opening a race; a command goes out when an entry of combo 1522 is chosen.
    void fill_races(int place) {
        ComboBox* c = combo(1522);
        if (!c) return;
        c->reset_content();
        if (Window* w = item(1522)) w->enable(false);
        if (place < 0 || place >= static_cast<int>(places_.size())) return;
        std::vector<int> items = race_items(places_[static_cast<std::size_t>(place)].mask);
        int at = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The text counts from 1 and the item data from 0: bit 6 of the mask becomes "7R" with
            // data 6.
            c->add_string(std::to_string(items[i] + 1) + "R");
            c->set_item_data(static_cast<int>(i), items[i]);
            // The own race is preselected at its own racecourse only. For another place the first
            // race of the list is selected.
            if (place == own_place_ && items[i] + 1 == own_race_) at = static_cast<int>(i);
        }
        if (items.empty()) return;
        if (Window* w = item(1522)) w->enable(true);
        c->set_cur_sel(at);
    }
    bool odds_control(int id, int code) {
        if (code != cbn::sel_change) return false;
        ComboBox* c = combo(id);
        // A missing combo gives -1, so the sel < 0 tests below also guard the uses of c.
        int sel = c ? c->cur_sel() : -1;
        switch (id) {
            case 1518:
                if (sel < 0) return true;
                // The kind comes from the item data because the list leaves out kinds that are not
                // offered. The order below can be stored as the plain position, since its list is
                // fixed.
                kind() = static_cast<int>(c->item_data(sel));
                axis_enabling();
                refresh_odds();
                return true;
            case 1519:
                if (sel < 0) return true;
                order() = sel;
                axis_enabling();
                refresh_odds();
                return true;
            case 1520:
                if (sel < 0) return true;
                axis() = sel;
                refresh_odds();
                return true;
            case 1523:
                if (sel < 0) return true;
                axis_finish() = sel;
                refresh_odds();
                return true;
            case 1521: fill_races(sel); return true;
            case 1522: {
                ComboBox* p = combo(1521);
                // The combo's position is also the index into places_, because fill_days adds one
                // entry for one place in the same order.
                int place = p ? p->cur_sel() : -1;
                if (sel < 0 || place < 0) return true;
                // The same bounded range as the window's menu.
                int command = raceday_base_command(place, static_cast<int>(c->item_data(sel)) + 1);
                // A command of 0 is not sent. The selection then stays as the user left it.
                if (command) to_main(command);
                return true;
            }
            default: return false;
        }
    }
    // Rebuilt by fill_days at each call and read by fill_races when the place changes, so the two
    // combos work from the same list of places.
    std::vector<RaceDayPlace> places_;
    // Stays -1 when the key's racecourse is not among the places of the day; both combos are then
    // left disabled.
    int own_place_ = -1;  // the window's racecourse in places_
    int own_race_ = 0;    // and its race number
};

// The block takes 128 units up to the first button in both panels: the race card starts it at 72
// and its buttons at 200, the result panel starts it at 4 and its buttons at 132. Adding a row
// here means moving both button columns.
std::vector<ControlTemplate> odds_controls(int y) {
    return {lbl("オッズ", y),        cmb(1518, y + 10), cmb(1519, y + 26), lbl("軸", y + 42),
            cmb(1520, y + 52),       cmb(1523, y + 68), lbl("この日のレース", y + 84), cmb(1521, y + 94),
            cmb(1522, y + 110)};
}

// fill() loads the values when a window is attached, and update_enabling() decides which combos
// are live for the page on show. The latter also runs alone, from CExtBox::refresh_panel, when the
// values need no reload.
class CExtDenmaPanel : public COddsPanel {
public:
    CExtDenmaPanel() : COddsPanel(denma_template()) {}

    // Three cases: the versus page enables 1516 and 1517, the odds page with odds present enables
    // the odds combos, and another page disables the six. Mode 2 disables them before the view is
    // looked at.
    void update_enabling() {
        CDenmaFrame* f = card_frame();
        if (!f || !f->m_denma) return;
        auto en = [this](int id, bool on) {
            if (Window* w = item(id)) w->enable(on);
        };
        if (f->m_denma->mode == 2) {
            for (int id : {1516, 1517, 1518, 1519, 1520, 1523}) en(id, false);
            return;
        }
        CDenmaView* view = f->view();
        int sel = view ? view->selected_tab() : -1;
        KOdds* odds = f->m_denma->odds();
        if (view && sel >= 0 && sel == view->tab_index(DenmaTab::versus)) {
            en(1516, true);
            en(1517, true);
            for (int id : {1518, 1519, 1520, 1523}) en(id, false);
        } else if (view && sel >= 0 && sel == view->tab_index(DenmaTab::odds) && odds) {
            en(1516, false);
            en(1517, false);
            // The kind list is live with quinella odds or with one of the further patterns. 1520
            // and 1523 are left to axis_enabling, which also weighs kind and order.
            en(1518, f->m_hasUmaren || odds->ispatexist());
            en(1519, true);
            axis_enabling();
        } else {
            for (int id : {1516, 1517, 1518, 1519, 1520, 1523}) en(id, false);
        }
    }

protected:
    // The button column sets the height of the panel: fifteen buttons at a step of 15 bring y from
    // 200 to 425, and the margin makes it 429. A new entry in the table makes the panel taller by
    // itself.
    static DialogTemplate denma_template() {
        std::vector<ControlTemplate> c = {lbl("馬場状態", 4), cmb(1514, 14), lbl("対戦表", 30), cmb(1516, 40),
                                          cmb(1517, 56)};
        for (ControlTemplate& t : odds_controls(72)) c.push_back(t);
        int y = 200;
        const std::pair<int, const char*> buttons[] = {
            {1200, "成績"},        {1201, "レース"},        {1202, "新聞印刷"},        {1203, "予想"},
            {1204, "３連単ｳｨｻﾞｰﾄﾞ"}, {1205, "取消・乗替"},   {1206, "前のレース"},      {1207, "次のレース"},
            {1209, "出馬表集計"},  {1211, "更新"},          {1212, "TFWAGERオッズ"},  {1213, "ﾕｰｻﾞ予想印"},
            {1214, "ｵｯｽﾞｼﾐｭﾚｰﾀ"},  {1215, "推奨買い目"},     {1216, "買い目チェック"},
        };
        for (const auto& [id, text] : buttons) {
            c.push_back(btn(id, text, 4, y));
            y += 15;
        }
        return panel(186, y + 4, c);
    }
    bool on_init_dialog() override {
        bool r = COddsPanel::on_init_dialog();
        // For the combos filled here the position is the value stored in the frame, so position 2
        // means 重 in m_going. Reordering the texts would change the meaning of stored settings.
        refill_combo(combo(1514), {"良", "稍重", "重", "不良"});
        refill_combo(combo(1516), {"全ﾚｰｽ", "芝ﾚｰｽ", "ﾀﾞｰﾄﾚｰｽ", "障害ﾚｰｽ"});
        refill_combo(combo(1517), {"全ﾚｰｽ", "対戦馬"});
        refill_combo(combo(1519), {"馬・枠番順", "人気順"});
        refill_combo(combo(1523), {"１着", "２着", "３着"});
        return r;
    }
    // Null when nothing or another type of window is attached. The accessors below dereference the
    // result without a test, so fill, on_control and update_enabling check it before reaching
    // them.
    CDenmaFrame* card_frame() const { return dynamic_cast<CDenmaFrame*>(frame_); }
    int& kind() override { return card_frame()->m_oddsKind; }
    int& order() override { return card_frame()->m_oddsOrder; }
    int& axis() override { return card_frame()->m_axis; }
    int& axis_finish() override { return card_frame()->m_axisFinish; }
    void refresh_odds() override {
        if (CDenmaFrame* f = card_frame(); f && f->view()) f->view()->refresh_odds_page();
    }
    void fill() override {
        CDenmaFrame* f = card_frame();
        if (!f || !f->m_denma) return;
        KDenma& card = *f->m_denma;
        const int type = card.mode;
        auto en = [this](int id, bool on) {
            if (Window* w = item(id)) w->enable(on);
        };
        select(combo(1514), f->m_going);
        // These commands are for a card of mode 0; with another mode the buttons are disabled.
        for (int id : {1200, 1201, 1202, 1205, 1206, 1207, 1211, 1212}) en(id, type == 0);
        KOdds* odds = card.odds();
        // Needs a mode 0 card with odds and at least 13 runners: a card of 12 has the button
        // disabled.
        en(1215, type == 0 && card.gethorsecount() >= 13 && odds);
        // The caption follows the mode in the same way as the command sent for 1209 in on_control.
        // Keep the two conditions alike, or the button would do something other than what it says.
        set_item_text(1209, type == 2 ? "想定出馬表" : "出馬表集計");
        if (type == 2) {
            for (int id : {1516, 1517, 1518, 1519, 1520, 1523}) en(id, false);
        } else {
            select(combo(1516), f->m_vsCourse);
            select(combo(1517), f->m_vsHideAlone);
            if (odds) {
                for (int id : {1518, 1519, 1520, 1523}) en(id, true);
                // The kinds offered depend on the flags of the frame as well as on the odds, so
                // the list is rebuilt at each fill. The axis list is rebuilt too, because the
                // number of runners differs from card to card.
                fill_kinds(card_odds_kinds(f->m_hasUmaren, f->m_hasWakuren, f->m_hasWide, odds));
                select(combo(1519), f->m_oddsOrder);
                fill_axis(card.gethorsecount());
                select(combo(1523), f->m_axisFinish);
                axis_enabling();
            } else {
                for (int id : {1518, 1519, 1520, 1523}) en(id, false);
            }
            fill_days(f->m_raceDays, f->m_key);
        }
        // Must come last: the enabling above looks at the card alone, and this call narrows it to
        // the page that is selected.
        update_enabling();
    }
    bool on_control(int id, int code) override {
        CDenmaFrame* f = card_frame();
        if (!f) return false;
        if (code == cbn::sel_change) {
            ComboBox* c = combo(id);
            int sel = c ? c->cur_sel() : -1;
            if (id == 1514) {
                // Stored only: the card is redrawn by its next command.
                if (sel >= 0) f->m_going = sel;
                return true;
            }
            // These two settings concern the versus page alone, so that page is reloaded and the
            // others are left as they are. Without a view the value is still stored.
            if (id == 1516 || id == 1517) {
                if (sel < 0) return true;
                (id == 1516 ? f->m_vsCourse : f->m_vsHideAlone) = sel;
                if (CDenmaView* view = f->view()) view->reload(DenmaTab::versus);
                return true;
            }
            return odds_control(id, code);
        }
        if (code != bn::clicked) return false;
        switch (id) {
            case 1200: to_main(32809); return true;
            case 1201: to_main(32810); return true;
            case 1202: to_main(32812); return true;
            case 1203: to_main(32811); return true;
            case 1204: to_main(33059); return true;
            case 1205: to_main(32848); return true;
            case 1206: to_main(32851); return true;
            case 1207: to_main(32852); return true;
            // Mode 2 sends 23882; another mode, or a frame without a card, sends 32886.
            case 1209: to_main(f->m_denma && f->m_denma->mode == 2 ? 23882 : 32886); return true;
            case 1211: to_main(32958); return true;
            case 1212:
                // Unlike the panel's other buttons this one goes to the attached window. The
                // keyboard focus is then given to that window and leaves the panel; frame_ is
                // tested again after the command has run.
                to_frame(33050);
                if (frame_) frame_->set_focus();
                return true;
            case 1213: to_main(33066); return true;
            case 1214: to_main(33070); return true;
            case 1215: to_main(33069); return true;
            case 1216: to_main(33078); return true;
            default: return false;
        }
    }
};

// The race-result window as its panel reads it.
class RaceFrameLink : public ResultPanelLink {
public:
    // Keeps a reference to the frame and no copy of its settings, so the frame must outlive the
    // use of the link. The accessors hand out the frame's own fields, and the panel writes
    // straight into them.
    explicit RaceFrameLink(CRaceFrame& f) : f_(f) {}
    KOdds* panel_odds() override { return f_.m_seiseki ? f_.m_seiseki->odds() : nullptr; }
    // Final odds of the sheet, and quinella odds among them.
    bool panel_odds_flags() override {
        KOdds* o = panel_odds();
        return f_.m_seiseki && f_.m_seiseki->oddsflag && o && o->is_umaren();
    }
    int panel_page() const override { return f_.m_tabIndex; }
    int panel_runners() override { return f_.m_seiseki ? f_.m_seiseki->gethorsecount() : 0; }
    int& panel_odds_kind() override { return f_.m_oddsKind; }
    int& panel_odds_order() override { return f_.m_oddsOrder; }
    int& panel_axis() override { return f_.m_axis; }
    int& panel_axis_finish() override { return f_.m_axisFinish; }
    void panel_refresh_odds() override {
        // The fields already hold the new values, written through the references above. Passing
        // them through set_odds_settings is what makes the window act on them.
        f_.set_odds_settings(f_.m_oddsKind, f_.m_oddsOrder, f_.m_axis, f_.m_axisFinish);
    }
    const void* panel_race_days() const override { return f_.m_raceDays; }
    std::string panel_key() const override { return f_.m_key; }

private:
    CRaceFrame& f_;
};

// Works on a frame that is itself a ResultPanelLink, or on a CRaceFrame through RaceFrameLink. The
// panel code sees one interface and does not ask which it has.
class CExtResultPanel : public COddsPanel {
public:
    CExtResultPanel() : COddsPanel(result_template()) {}

    void update_enabling() {
        ResultPanelLink* r = link();
        auto en = [this](int id, bool on) {
            if (Window* w = item(id)) w->enable(on);
        };
        // The odds controls are live on page 2 with odds present. On that page the kind list also
        // needs the flag from panel_odds_flags, while the order is enabled regardless.
        if (r && r->panel_page() == 2 && r->panel_odds()) {
            en(1518, r->panel_odds_flags());
            en(1519, true);
            axis_enabling();
        } else {
            for (int id : {1518, 1519, 1520, 1523}) en(id, false);
        }
    }

protected:
    static DialogTemplate result_template() {
        std::vector<ControlTemplate> c = odds_controls(4);
        int y = 132;
        const std::pair<int, const char*> buttons[] = {{1200, "出馬表"},       {1201, "レース"},
                                                       {1202, "予想"},         {1203, "成績表示項目"},
                                                       {1204, "前のレース"},   {1205, "次のレース"}};
        for (const auto& [id, text] : buttons) {
            c.push_back(btn(id, text, 4, y));
            y += 15;
        }
        return panel(187, y + 4, c);
    }
    bool on_init_dialog() override {
        bool r = COddsPanel::on_init_dialog();
        refill_combo(combo(1519), {"馬・枠番順", "人気順"});
        refill_combo(combo(1523), {"１着", "２着", "３着"});
        return r;
    }
    // Returns the frame itself when it has the interface, otherwise an adapter that the panel
    // owns. The pointer is for immediate use: asking again with a different race window attached
    // replaces the adapter.
    ResultPanelLink* link() {
        if (auto* r = dynamic_cast<ResultPanelLink*>(frame_)) return r;
        auto* race = dynamic_cast<CRaceFrame*>(frame_);
        if (!race) return nullptr;
        // The adapter is kept between calls and made anew when another race window is attached.
        // Without the comparison the panel would go on writing into the earlier window.
        if (!race_link_ || race_of_ != race) {
            race_link_ = std::make_unique<RaceFrameLink>(*race);
            race_of_ = race;
        }
        return race_link_.get();
    }
    std::unique_ptr<RaceFrameLink> race_link_;
    // The window that race_link_ was made for, kept for the comparison in link().
    CRaceFrame* race_of_ = nullptr;
    // link() is not tested here. fill, on_control and update_enabling return or take another path
    // on a null link before these accessors are used.
    int& kind() override { return link()->panel_odds_kind(); }
    int& order() override { return link()->panel_odds_order(); }
    int& axis() override { return link()->panel_axis(); }
    int& axis_finish() override { return link()->panel_axis_finish(); }
    void refresh_odds() override {
        if (ResultPanelLink* r = link()) r->panel_refresh_odds();
    }
    void fill() override {
        ResultPanelLink* r = link();
        if (!r) return;
        fill_kinds(result_odds_kinds(r->panel_odds()));
        select(combo(1519), r->panel_odds_order());
        fill_axis(r->panel_runners());
        select(combo(1523), r->panel_axis_finish());
        fill_days(r->panel_race_days(), r->panel_key());
        // Comes after the lists are filled, because the enabling reads the kind and order that the
        // combos have just been set from.
        update_enabling();
    }
    bool on_control(int id, int code) override {
        if (!link()) return false;
        if (code == cbn::sel_change) return odds_control(id, code);
        if (code != bn::clicked) return false;
        static const Route routes[] = {{1200, 32813, false}, {1201, 32814, false}, {1202, 32811, false},
                                       {1203, 32802, false}, {1204, 32849, false}, {1205, 32850, false}};
        // These commands go to the main window without exception; the frame field of the routes is
        // not read in this panel.
        for (const Route& rt : routes)
            if (rt.id == id) {
                to_main(rt.command);
                return true;
            }
        return false;
    }
};

// --- prediction (188) ----------------------------------------------------------------

class CExtYosouPanel : public CExtPanel {
public:
    // The spin control takes its buddy by uds::auto_buddy, which means the control just before it
    // in the template. The edit 2331 must therefore stay directly in front of 4576, or the arrows
    // would drive another control.
    CExtYosouPanel()
        : CExtPanel(panel(188, 124,
                          {lbl("馬場", 4), cmb(1514, 14), lbl("距離", 30),
                           control(2331, ControlKind::edit, "", v | ws::border, 4, 40, 70, 12),
                           control(4576, ControlKind::spin, "",
                                   ws::child_visible | uds::align_right | uds::auto_buddy | uds::set_buddy_int |
                                       uds::arrow_keys | uds::no_thousands,
                                   74, 40, 10, 12),
                           lbl("馬場状態", 56), cmb(1515, 66), chk(1314, "ﾌｨﾙﾀ適用", 82),
                           btn(1200, "再予想", 4, 94), btn(1201, "買い目出力", 4, 109)})) {}

    // Copies the entries into the prediction window and returns 1, or returns 0 with nothing
    // stored. The window reaches this through CYosouFrame::panel_apply, where -1 stands for a
    // panel that is not attached to it.
    int apply() override {
        int d = 0;
        bool ok = false;
        ComboBox* t = combo(1514);
        ComboBox* g = combo(1515);
        d = item_int(2331, &ok);
        if (!t || !g) return 0;
        auto* y = dynamic_cast<YosouPanelLink*>(frame_);
        if (!y) return 0;
        // Both ends are allowed: 1000 and 5000 pass, 999 and 5001 are refused, and so is text that
        // is not a number. The test stands before the assignments, so a refused distance leaves
        // track and going unchanged as well.
        if (!ok || d < 1000 || d > 5000) {
            desk_message(this, extbox_distance_text, "", win::mb_ok | win::mb_iconinformation);
            return 0;
        }
        // A combo without a selection reports -1; max turns that into 0, the first entry.
        y->panel_track() = std::max(t->cur_sel(), 0);
        y->panel_distance() = d;
        y->panel_going() = std::max(g->cur_sel(), 0);
        return 1;
    }

protected:
    bool on_init_dialog() override {
        bool r = CExtPanel::on_init_dialog();
        refill_combo(combo(1514), {"芝", "ダート", "障害"});
        refill_combo(combo(1515), {"良", "稍重", "重", "不良"});
        // Four characters hold the largest distance, 5000, but still let 9999 or 12 be typed. The
        // range test in apply() is needed in spite of the limit.
        if (Edit* e = edit(2331)) e->set_limit(4);
        if (SpinButton* s = spin(4576)) s->set_range(1000, 5000);
        select(combo(1514), 0);
        set_item_int(2331, 1000);
        select(combo(1515), 0);
        return r;
    }
    // Loads the entries from the window, so edits that were not applied are replaced when the
    // window is attached again.
    void fill() override {
        auto* y = dynamic_cast<YosouPanelLink*>(frame_);
        if (!y) return;
        select(combo(1514), y->panel_track());
        set_item_int(2331, y->panel_distance());
        select(combo(1515), y->panel_going());
        if (Button* b = button(1314)) b->set_check(y->panel_filter() ? 1 : 0);
        // The output button is disabled while the window reports that it is busy. The state is
        // read at the moment of attaching.
        if (Window* w = item(1201)) w->enable(!y->panel_busy());
    }
    bool on_control(int id, int code) override {
        if (code != bn::clicked) return false;
        switch (id) {
            // The handler sends the command without calling apply() itself. The entries are read
            // when the window asks for them through the panel_apply hook.
            case 1200: to_main(32799); return true;
            // The new state of the box is not stored here. fill() later shows whatever
            // panel_filter() reports.
            case 1314: to_main(33052); return true;
            case 1201: to_main(33054); return true;
            default: return false;
        }
    }
};

// --- result totals (192) -------------------------------------------------------------

class CExtResultTotalPanel : public CExtPanel {
public:
    CExtResultTotalPanel()
        : CExtPanel(panel(192, 66,
                          {lbl("最小データ数", 4),
                           control(2331, ControlKind::edit, "1", v | ws::border, 4, 14, 84, 12),
                           btn(1200, "適用", 4, 30), btn(1201, "戦歴表示項目", 4, 46)})) {}

    int apply() override {
        auto* f = dynamic_cast<CResultTotalFrame*>(frame_);
        if (!f) return 0;
        int value = 0;
        // read_min_count decides what is acceptable. On a refusal the focus goes back to the edit
        // and the old count stays in force in both the frame and the view.
        if (!read_min_count(item_text(2331), value)) {
            desk_message(this, extbox_min_count_text, "", win::mb_ok | win::mb_iconinformation);
            if (Window* e = item(2331)) e->set_focus();
            return 0;
        }
        // The count is kept twice: the frame's copy is the one fill() shows, and the view's copy
        // is set before fill_grid() so the grid is built with the new value. A view without data
        // just keeps it.
        f->m_minCount = value;
        if (CResultTotalView* view = f->view()) {
            view->m_minCount = value;
            if (view->has_data()) view->fill_grid();
        }
        return 1;
    }

protected:
    void fill() override {
        if (auto* f = dynamic_cast<CResultTotalFrame*>(frame_)) set_item_int(2331, f->m_minCount);
    }
    bool on_control(int id, int code) override {
        if (code != bn::clicked) return false;
        if (id == 1200) {
            // The result can be ignored, since apply() tells the user about a bad entry by itself.
            apply();
            return true;
        }
        if (id == 1201) {
            to_main(32801);
            return true;
        }
        return false;
    }
};

// --- race-card totals (228) ----------------------------------------------------------

class CExtDenmaTotalPanel : public CExtPanel {
public:
    // Combos 1516 to 1520 must keep consecutive ids in the order of the condition lists: refresh()
    // computes 1516 + l and on_control computes id - 1516, so 1518 is list 2.
    CExtDenmaTotalPanel()
        : CExtPanel(panel(228, 246,
                          {lbl("期間", 4),          cmb(1514, 14), lbl("条件種別", 30), cmb(1515, 40),
                           lbl("距離", 56),          cmb(1516, 66), lbl("競馬場", 82),   cmb(1517, 92),
                           lbl("馬場", 108),         cmb(1518, 118), lbl("重馬場巧拙", 134), cmb(1519, 144),
                           lbl("クラス", 160),       cmb(1520, 170), lbl("単勝回収率", 186),
                           // "18人気" whole in each: the upper end goes a row down.
                           control(1521, ControlKind::combo_box, "", list, 4, 196, 42, 120),
                           control(-1, ControlKind::static_text, "から", ws::child_visible, 48, 198, 20, 8),
                           control(1522, ControlKind::combo_box, "", list, 4, 212, 42, 120),
                           btn(1200, "買い目チェック", 4, 228)})) {}

    // Loads the controls from the conditions of the selected tab. It serves attaching and, through
    // CExtBox::refresh_panel, later changes of the window, so it may run again at will.
    void refresh() {
        auto* f = dynamic_cast<CDenmaTotalFrame*>(frame_);
        if (!f) return;
        const int t = f->m_tab;
        // The tab indexes the condition arrays below, so a value outside them must stop here.
        if (t < 0 || t >= dt_tabs) return;
        const DenmaTotalConditions& c = f->c;
        // The period cannot be chosen on tab 0, and on_control ignores a change of it there as
        // well.
        if (Window* w = item(1514)) w->enable(t != 0);
        select_period(c.periodValue[t]);
        ComboBox* k = combo(1515);
        if (k) {
            k->reset_content();
            int at = 0;
            for (int kind = 0; kind < dt_kinds; ++kind) {
                // The kinds offered differ by tab, so an entry's position is not its kind. The
                // kind goes into the item data, and on_control reads it from there.
                if (!dt_kind_offered(t, kind)) continue;
                int i = k->add_string(dt_kind_names[kind]);
                k->set_item_data(i, kind);
                if (kind == c.condKind[t]) at = i;
            }
            select(k, at);
        }
        const int kind = dt_effective_kind(t, c.condKind[t]);
        for (int l = 0; l < dt_lists; ++l) {
            select(combo(1516 + l), c.cond[t][l]);
            // On tab 0 the lists are live together. On the others the kind picks one: kind 3
            // enables list 2, combo 1518, and kind 0 enables none.
            if (Window* w = item(1516 + l)) w->enable(t == 0 || kind == l + 1);
        }
        // The popularity limits are stored as positions from 0, so a stored 2 shows as 3人気.
        select(combo(1521), c.ninkiBegin[t]);
        select(combo(1522), c.ninkiEnd[t]);
    }

protected:
    bool on_init_dialog() override {
        bool r = CExtPanel::on_init_dialog();
        int first = 0, last = 0;
        if (DeskProgram* p = program()) p->m_db.getyear(first, last);
        items_ = period_items(first, last);
        if (ComboBox* c = combo(1514))
            for (const PeriodItem& i : items_) c->add_string(i.text);
        for (int l = 0; l < dt_lists; ++l) {
            const DenmaTotalList& d = dt_list(l);
            if (ComboBox* c = combo(1516 + l))
                for (int i = 0; i < d.count; ++i) c->add_string(d.panel_texts[i]);
        }
        // Entry n - 1 is popularity n, from 1 to 18, in both combos.
        for (int id : {1521, 1522})
            if (ComboBox* c = combo(id))
                for (int n = 1; n <= 18; ++n) c->add_string(std::to_string(n) + "人気");
        return r;
    }
    void fill() override { refresh(); }
    bool on_control(int id, int code) override {
        auto* f = dynamic_cast<CDenmaTotalFrame*>(frame_);
        if (!f) return false;
        const int t = f->m_tab;
        // Tested before the tab, because this command does not depend on the conditions of a tab.
        if (code == bn::clicked && id == 1200) {
            to_main(33078);
            return true;
        }
        if (code != cbn::sel_change || t < 0 || t >= dt_tabs) return false;
        ComboBox* c = combo(id);
        int sel = c ? c->cur_sel() : -1;
        // With this return c is known to exist below, since a missing combo gives -1.
        if (sel < 0) return true;
        DenmaTotalConditions& cond = f->c;
        switch (id) {
            case 1514: {
                if (t == 0 || sel >= static_cast<int>(items_.size())) return true;
                // A search reads the databases: not during a registration.
                if (locked()) {
                    // The stored period has not been changed yet, so it still names the entry to
                    // go back to.
                    select_period(cond.periodValue[t]);
                    desk_message(this, extbox_locked_text, "", win::mb_ok | win::mb_iconinformation);
                    return true;
                }
                // The same split as in the entity panel: the six leading positions send 1 with
                // months, later ones send 2 with a year.
                f->set_period(sel < 6 ? 1 : 2, items_[static_cast<std::size_t>(sel)].value);
                return true;
            }
            case 1515: {
                int kind = static_cast<int>(c->item_data(sel));
                cond.condKind[t] = kind;
                // Repeats the rule of refresh() for the new kind, so the right list is live
                // without reloading the panel. Tab 0 is skipped because its lists stay enabled
                // together.
                if (t != 0)
                    for (int l = 0; l < dt_lists; ++l)
                        if (Window* w = item(1516 + l)) w->enable(kind == l + 1);
                // Follows the assignment above, so that the refill works from the new condition.
                f->refill(0);
                return true;
            }
            case 1516:
            case 1517:
            case 1518:
            case 1519:
            case 1520:
                cond.cond[t][id - 1516] = sel;
                f->refill(0);
                return true;
            case 1521:
                cond.ninkiBegin[t] = sel;
                // A change of the popularity limits recalculates the return rates and does not
                // refill the table as the conditions above do.
                f->update_return_rates();
                return true;
            case 1522:
                cond.ninkiEnd[t] = sel;
                f->update_return_rates();
                return true;
            default: return false;
        }
    }

private:
    // A value that is not in the list selects the first entry; the stored period itself is not
    // altered.
    void select_period(int value) {
        int at = 0;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].value == value) {
                at = static_cast<int>(i);
                break;
            }
        select(combo(1514), at);
    }
    std::vector<PeriodItem> items_;
};

// The panels made here are those without a window yet; CExtBox::on_init_dialog creates the
// windows. An unknown id gives null, which makes the creation of the box fail, so an id added to
// extbox_panel_ids needs a case here.
std::unique_ptr<CExtPanel> make_panel(int id) {
    switch (id) {
        case 183: return std::make_unique<CExtHorsePanel>();
        case 184: return std::make_unique<CExtEntityPanel>();
        case 186: return std::make_unique<CExtDenmaPanel>();
        case 187: return std::make_unique<CExtResultPanel>();
        case 188: return std::make_unique<CExtYosouPanel>();
        case 189: return std::make_unique<CButtonPanel>(panel(189, 22, {btn(1200, "絞込み検索", 4, 4)}),
                                                        std::vector<Route>{{1200, 32800, false}});
        case 190:
            // レース集計 and 回収率計算 run the commands of their names.
            return std::make_unique<CButtonPanel>(
                panel(190, 68,
                      {btn(1200, "レース集計", 4, 4), btn(1201, "回収率計算", 4, 19),
                       btn(1202, "絞込み検索", 4, 34), btn(1203, "回収率計算２", 4, 49)}),
                std::vector<Route>{{1200, 32786, false}, {1201, 32788, false}, {1202, 32800, false},
                                   {1203, 33076, false}});
        case 191:
            return std::make_unique<CButtonPanel>(
                panel(191, 52,
                      {btn(1200, "戦歴集計", 4, 4), btn(1201, "絞込み検索", 4, 19),
                       btn(1202, "戦歴表示項目", 4, 34)}),
                std::vector<Route>{{1200, 32787, false}, {1201, 32800, false}, {1202, 32801, false}});
        case 192: return std::make_unique<CExtResultTotalPanel>();
        case 223:
            // The id::ok and id::cancel buttons have no route on purpose of the table: their
            // clicks fall through CButtonPanel::on_control to Dialog.
            return std::make_unique<CButtonPanel>(
                panel(223, 52,
                      {btn(1200, "次を検索", 4, 4), btn(id::ok, "OK", 4, 19), btn(id::cancel, "ｷｬﾝｾﾙ", 4, 34)}),
                std::vector<Route>{{1200, 32856, false}});
        case 228: return std::make_unique<CExtDenmaTotalPanel>();
        case 277:
            return std::make_unique<CButtonPanel>(panel(277, 22, {btn(1201, "買い目出力", 4, 4)}),
                                                  std::vector<Route>{{1201, 33054, false}});
        case 283:
            // Both routes go to the attached window. The same command 32958 is sent to the main
            // window by panels 186 and 286.
            return std::make_unique<CButtonPanel>(
                panel(283, 38, {btn(1200, "更新", 4, 4), btn(1201, "ZOL成績速報", 4, 19)}),
                std::vector<Route>{{1200, 32958, true}, {1201, 33061, true}});
        case 286:
            return std::make_unique<CButtonPanel>(
                panel(286, 68,
                      {btn(1200, "買い目設定", 4, 4), btn(1201, "買い目出力", 4, 19), btn(1202, "再表示", 4, 34),
                       btn(1203, "表示式別の設定", 4, 49)}),
                std::vector<Route>{{1200, 33072, false}, {1201, 33054, false}, {1202, 32958, false},
                                   {1203, 33073, false}});
        default: return nullptr;
    }
}

// Unlike the panels, the box is visible from the start; its background shows when no panel does.
DialogTemplate box_template() {
    DialogTemplate t;
    t.id = IDD_EXTBOX;
    t.style = ws::child | ws::visible;
    t.cx = 96;
    t.cy = 420;
    return t;
}

}  // namespace

// --- the box -------------------------------------------------------------------------

CExtBox::CExtBox(CMainFrame& main) : Dialog(box_template()), main_(main) {}

CExtBox::~CExtBox() {
    // The panels are child windows of the box, so they are destroyed before the box's own window
    // is.
    panels_.clear();
    destroy();
}

bool CExtBox::create_in(Window& bar) {
    // on_init_dialog reports a missing panel through failed_, so the window can exist although the
    // box is unusable. It is then destroyed again, and the main frame does not learn of the box
    // until creation has succeeded.
    if (!create_modeless(&bar) || failed_) {
        if (is_created()) destroy();
        return false;
    }
    main_.set_extbox(this);
    return true;
}

bool CExtBox::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    for (int id : extbox_panel_ids) {
        std::unique_ptr<CExtPanel> p = make_panel(id);
        if (!p || !p->create_modeless(this)) {
            // The first failure ends the loop. create_in reads this flag, since the return value
            // here does not tell it.
            failed_ = true;
            return r;
        }
        // The panels lie on top of one another at the box's upper left corner with their own
        // sizes; on_child_activate leaves at most one showing.
        p->move({0, 0, p->window_rect().width(), p->window_rect().height()});
        p->show(sw::hide);
        panels_.push_back(std::move(p));
    }
    return r;
}

void CExtBox::post_nc_destroy() {
    // The frame's pointer is cleared only if it still names this box, so a box registered later is
    // not dropped by mistake.
    if (main_.get_extbox() == this) main_.set_extbox(nullptr);
    Dialog::post_nc_destroy();
    // Must be the last statement, because no member may be touched afterwards. owns_self_ is false
    // while make_extbox still holds the box, which keeps a failed creation from deleting it twice.
    if (owns_self_) delete this;
}

LResult CExtBox::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::ctl_color_dlg && w) {
        reinterpret_cast<CtlColor*>(w)->background = DeskProgram::app_color;
        return 1;
    }
    return Dialog::window_proc(m, w, l);
}

CExtPanel* CExtBox::panel(int dialog_id) const {
    for (const auto& p : panels_)
        if (p->panel_id() == dialog_id) return p.get();
    return nullptr;
}

CExtPanel* CExtBox::visible_panel() const {
    for (const auto& p : panels_)
        if (p->visible()) return p.get();
    return nullptr;
}

// Chooses the panel for the window that became active. Null forgets the remembered window and
// hides the panels.
void CExtBox::on_child_activate(CZqFrame* child) {
    if (!child) {
        shown_ = nullptr;
        shown_kind_ = 0;
        shown_key_.clear();
        for (auto& p : panels_) p->show(sw::hide);
        return;
    }
    // Activating the same window again changes nothing, so the controls are not refilled. Kind and
    // key are compared too, because one window can change to another race or kind while its
    // address stays the same.
    if (child == shown_ && child->m_kind == shown_kind_ && child->m_key == shown_key_) return;
    shown_ = child;
    shown_kind_ = child->m_kind;
    shown_key_ = child->m_key;
    const WindowKindRow* row = find_kind(main_.kind_table(), child->m_kind);
    // A kind without a row gives 0, an id that none of the panels has, so the loop below hides
    // them all.
    const int want = row ? row->panel : 0;
    for (auto& p : panels_) {
        if (p->panel_id() == want) p->attach(child);
        else p->show(sw::hide);
    }
}

void CExtBox::refresh_panel() {
    if (!shown_) return;
    // Only a child that is still there.
    bool alive = false;
    // The pointer is compared with the living children before it is dereferenced, because shown_
    // may outlast its window.
    for (CZqFrame* c : main_.zq_children()) alive |= c == shown_;
    if (!alive) return;
    // The card, result and total panels have an update lighter than attach() or made for it. Kinds
    // 1 to 4 are attached again, provided their panel still belongs to the window shown.
    switch (shown_->m_kind) {
        case 5:
        case 22:
            if (auto* p = dynamic_cast<CExtDenmaPanel*>(panel(186))) p->update_enabling();
            break;
        case 6:
            if (auto* p = dynamic_cast<CExtResultPanel*>(panel(187))) p->update_enabling();
            break;
        case 23:
            if (auto* p = dynamic_cast<CExtDenmaTotalPanel*>(panel(228))) p->refresh();
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            // The watch mark and the period, as the window holds them now.
            if (CExtPanel* p = panel(shown_->m_kind == 1 ? 183 : 184); p && p->attached() == shown_) p->attach(shown_);
            break;
        default: break;
    }
}

namespace {

// The box of a child's main frame, found anew each time: a prediction
// window reaches its panel through it.
CExtBox* box_of(CZqFrame* f) {
    // Each step may fail and gives null: no frame, a frame outside a CMainFrame, or a main frame
    // with no box registered.
    auto* main = f ? dynamic_cast<CMainFrame*>(f->mdi_frame()) : nullptr;
    return main ? dynamic_cast<CExtBox*>(main->get_extbox()) : nullptr;
}

void hook_prediction_panel() {
    // The hooks capture nothing and look the box up at each call, so they hold no pointer to a box
    // that has gone. This one ignores a prediction window that is not the child on show.
    CYosouFrame::panel_attach = [](CYosouFrame* f) {
        CExtBox* box = box_of(f);
        CExtPanel* p = box ? box->panel(188) : nullptr;
        if (p && box->shown_child() == f) p->attach(f);
    };
    CYosouFrame::panel_apply = [](CYosouFrame* f) {
        CExtBox* box = box_of(f);
        CExtPanel* p = box ? box->panel(188) : nullptr;
        // The panel has to be attached to the window that asks, or it would apply another window's
        // entries. The -1 keeps this case apart from the 0 of a refused entry.
        if (!p || p->attached() != f) return -1;
        return p->apply();
    };
}

}  // namespace

// Forces a full reload for the window already on show. Clearing shown_ defeats the early return in
// on_child_activate; a window that no longer exists is passed as null, which hides the panels.
void CExtBox::reattach() {
    CZqFrame* child = shown_;
    if (!child) return;
    bool alive = false;
    for (CZqFrame* c : main_.zq_children()) alive |= c == child;
    shown_ = nullptr;
    on_child_activate(alive ? child : nullptr);
}

bool make_extbox(CMainFrame& main, Window& bar) {
    auto box = std::make_unique<CExtBox>(main);
    // On failure the unique_ptr still owns the box and deletes it, and the prediction hooks are
    // not installed.
    if (!box->create_in(bar)) return false;
    hook_prediction_panel();
    // The window deletes it when it is gone, with the bar.
    box->owns_self_ = true;
    // From here the box belongs to its window: post_nc_destroy deletes it. Without the release it
    // would be deleted on return while its window is still in use.
    box.release();
    return true;
}

}  // namespace tfdesk
