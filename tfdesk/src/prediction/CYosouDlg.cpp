// The prediction dialog (206 "予想"): a theory and a race of a race-card day;
// OK hands the main frame a prediction request from the race card.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "tfbase/frame_messages.h"
#include "tfcore/KDayDenma.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDenma.h"
#include "tfcore/KTheories.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/prediction/yosou.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/checklist.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr std::uint32_t modal_frame = 0x80;

DialogTemplate yosou_dlg_template() {
    DialogTemplate t;
    t.id = CYosouDlg::IDD;
    t.caption = "予想";
    t.style = ws::popup | ws::caption | ws::sys_menu | modal_frame;
    t.cx = 330;
    t.cy = 200;
    t.controls = {
        control(-1, ControlKind::static_text, "理論(&T)", ws::child_visible, 7, 9, 30, 8),
        control(CYosouDlg::IDC_THEORY, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list | ws::vscroll,
                40, 7, 140, 120),
        control(-1, ControlKind::static_text, "年(&Y)", ws::child_visible, 7, 27, 30, 8),
        control(CYosouDlg::IDC_YEAR, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list | ws::vscroll, 40,
                25, 60, 120),
        control(-1, ControlKind::static_text, "月日(&M)", ws::child_visible, 7, 44, 40, 8),
        control(CYosouDlg::IDC_DAYS, ControlKind::list_box, "",
                visible_tab | ws::vscroll | ws::border | lbs::notify | lbs::no_integral_height, 7, 54, 60, 120),
        control(-1, ControlKind::static_text, "場所(&P)", ws::child_visible, 72, 44, 40, 8),
        control(CYosouDlg::IDC_PLACES, ControlKind::list_box, "",
                visible_tab | ws::vscroll | ws::border | lbs::notify | lbs::no_integral_height, 72, 54, 50, 120),
        control(CYosouDlg::IDC_MEETING, ControlKind::static_text, " ４京都８", ws::child_visible | ss::no_prefix, 127,
                44, 100, 8),
        control(CYosouDlg::IDC_RACES, ControlKind::list_view, "", visible_tab | ws::border, 127, 54, 196, 120),
        control(CYosouDlg::IDC_CHECK, ControlKind::check_box, "チェックデータの有無を表示",
                visible_tab | bs::auto_check_box, 190, 9, 133, 10),
        control(id::ok, ControlKind::push_button, "実行", visible_tab | bs::def_push_button, 210, 180, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 270, 180, 50, 14)};
    return t;
}
const DialogTemplate yosou_dlg_tpl = yosou_dlg_template();
// Declared after the template on purpose: objects of one source file are initialised in the order
// written, and the registration needs the finished template.
const TemplateRegistration yosou_dlg_reg(yosou_dlg_tpl);

}  // namespace

CYosouDlg::CYosouDlg(Window*) : Dialog(yosou_dlg_tpl) {}

CYosouDlg::~CYosouDlg() {
    // The window goes first, while day_ still exists, because the rows of the race list hold plain
    // pointers to its races.
    destroy();
    day_.reset();
    search_.reset();
    theories_.reset();
}

// Ends the dialog with -1 when there is no program or no year of race cards, and with 0 when there
// are no theories. The member objects are made before year_changed, which starts filling the lists
// from them.
bool CYosouDlg::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    DeskProgram* program = desk();
    CBusyWnd busy;
    {
        WaitCursor wait;
        // Has to come before the theories are searched below, so that converted ones are found as
        // well.
        convert_old_theories();
    }
    int first = -1, last = -1;
    if (program) program->m_db.getyear_denma(first, last);
    if (!program || first < 0 || last < 0) {
        end_dialog(-1);
        return r;
    }
    lists_ = std::make_unique<RaceDayLists>(*this, IDC_YEAR, IDC_DAYS);
    lists_->fill_years(first, last, last);
    if (ListView* l = list_view(IDC_RACES)) {
        l->set_extended_style(lvs_ex::full_row_select);
        // Pixels for half-width characters of the system's font, scaled to
        // the dialog's as the date dialog's lists are ("10", "芝1800" whole).
        const Font& font = dialog_font();
        const int w = l->client_rect().width();
        l->insert_column(0, "R", 1, scale_width(20, font));
        // The name takes what the other columns leave: they need 20 + 24 + 48 = 92, and 93 keeps
        // one unit spare. The lower bound of 1 stops a narrow list from giving a width of zero or
        // less.
        l->insert_column(1, "レース名", 0, std::max(w - scale_width(93, font), 1));
        l->insert_column(2, "頭", 2, scale_width(24, font));
        l->insert_column(3, "距離", 1, scale_width(48, font));
    }
    set_item_text(IDC_MEETING, "");
    if (program->m_fontGothic9)
        if (ListBox* days = list_box(IDC_DAYS)) days->set_font(program->m_fontGothic9.get());
    search_ = std::make_unique<KSearchDenma>(&program->m_db);
    theories_ = std::make_unique<KTheories>(&program->m_db);
    theories_->search();
    if (theories_->gettheorycount() <= 0) {
        desk_message(this, CTheorySelDlg::no_theory_text, text(), win::mb_ok | win::mb_iconwarning);
        end_dialog(0);
        return r;
    }
    if (ComboBox* c = combo(IDC_THEORY)) {
        for (int i = 0; i < theories_->gettheorycount(); ++i) {
            KTheory* t = theories_->gettheory(i);
            // The item carries the theory's code, which on_ok reads back; the position in the list
            // would mean nothing to the receiver.
            c->set_item_data(c->add_string(t->getname()), t->getcode());
        }
        c->set_cur_sel(0);
    }
    year_changed();
    return r;
}

// Each list refills the one below it: year, days, places, races. The choice is dropped at once,
// since it points to a race of the day being replaced.
void CYosouDlg::year_changed() {
    WaitCursor wait;
    chosen_ = nullptr;
    int count = search_ ? lists_->fill_days(*search_) : 0;
    // Follows the number of days only. A race may still not be chosen when the button is enabled,
    // and on_ok tests for that.
    if (Button* ok = button(id::ok)) ok->enable(count > 0);
    if (count > 0) day_changed();
    else if (ListBox* p = list_box(IDC_PLACES)) p->reset_content();
}

void CYosouDlg::day_changed() {
    WaitCursor wait;
    chosen_ = nullptr;
    ListBox* places = list_box(IDC_PLACES);
    if (!places) return;
    places->reset_content();
    KMainraceList* day = lists_->selected_day();
    if (!day) return;
    for (int i = 0; i < day->getplacecount(); ++i) places->add_string(day->getplace(i));
    places->set_cur_sel(0);
    // Selecting the first place from code sends no change notice, so the next step is called
    // directly.
    place_changed();
}

// Rebuilds the day's races, which frees those the list rows point to, so fill_races must follow at
// once to remove the old rows.
void CYosouDlg::place_changed() {
    WaitCursor wait;
    day_.reset();
    DeskProgram* program = desk();
    KMainraceList* day = lists_->selected_day();
    if (program && day) {
        try {
            day_ = std::make_unique<KDayDenma>(&program->m_db, day);
        } catch (...) {
            // A day that cannot be loaded leaves day_ empty, and fill_races then shows an empty
            // list.
            day_.reset();
        }
    }
    ListBox* places = list_box(IDC_PLACES);
    fill_races(places ? places->cur_sel() : -1);
}

void CYosouDlg::fill_races(int p) {
    CBusyWnd busy(this);
    ListView* l = list_view(IDC_RACES);
    if (!l) return;
    l->delete_all_items();
    set_item_text(IDC_MEETING, "");
    // Cleared after the rows are deleted, so that a change notice arriving during the deletion
    // cannot leave an old race chosen.
    chosen_ = nullptr;
    if (!day_ || p < 0) return;
    set_item_text(IDC_MEETING, day_->getkaisai(p));
    const int date = day_->getdaten();
    for (int k = 0;; ++k) {
        KRaceList* race = day_->list(p, k);
        if (!race) break;
        // The place's list can hold races of other dates, which are skipped. The row number
        // therefore need not equal k, and the row stores the race's pointer instead.
        if (race->getdate() != date) continue;
        int item = l->insert_item(l->item_count(), race_number_text(race->getno()));
        std::string name = race->getname();
        if (show_check_) {
            char day8[16];
            // The date is passed to the check as eight digits, padded with zeros in front.
            std::snprintf(day8, sizeof day8, "%08d", race->getdate());
            name = watch_mark(is_checkhj(race->getcode().c_str(), day8)) + name;
        }
        char n[16];
        std::snprintf(n, sizeof n, "%2d", race->gethorsecount());
        l->set_item_text(item, 1, name);
        l->set_item_text(item, 2, n);
        l->set_item_text(item, 3, race->getdistance());
        l->set_item_data(item, reinterpret_cast<std::intptr_t>(race));
    }
}

// The pointer belongs to day_ and is good only until the next place_changed. Rows outside the
// list, -1 included, give null.
KRaceList* CYosouDlg::race_at(int item) const {
    ListView* l = list_view(IDC_RACES);
    if (!l || item < 0 || item >= l->item_count()) return nullptr;
    return reinterpret_cast<KRaceList*>(l->item_data(item));
}

bool CYosouDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_YEAR && code == cbn::sel_change) {
        year_changed();
        return true;
    }
    if (id == IDC_DAYS && code == lbn::sel_change) {
        day_changed();
        return true;
    }
    if (id == IDC_PLACES && code == lbn::sel_change) {
        place_changed();
        return true;
    }
    if (id == IDC_CHECK && code == bn::clicked) {
        Button* b = button(IDC_CHECK);
        show_check_ = b && b->check() != 0;
        ListBox* places = list_box(IDC_PLACES);
        // The marks are part of the name column, so the list is built again, which also drops the
        // chosen race.
        fill_races(places ? places->cur_sel() : -1);
        return true;
    }
    return Dialog::on_command(id, code, control);
}

LResult CYosouDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_RACES && hdr.code == lvn::item_changed) {
        const auto& n = reinterpret_cast<const ListNotify&>(hdr);
        // A notice without a valid row keeps the earlier choice; choose_race, by contrast, clears
        // it.
        if (KRaceList* r = race_at(n.item)) chosen_ = r;
        return 0;
    }
    if (hdr.id == IDC_RACES && hdr.code == nm::dbl_clk) {
        const auto& n = reinterpret_cast<const ListNotify&>(hdr);
        if (KRaceList* r = race_at(n.item)) {
            chosen_ = r;
            // A double click on a row chooses it and confirms the dialog in one go, while one on
            // empty space does nothing.
            on_ok();
        }
        return 0;
    }
    return Dialog::on_notify(hdr);
}

void CYosouDlg::choose_race(int item) { chosen_ = race_at(item); }

void CYosouDlg::on_ok() {
    // Without a chosen race the dialog simply stays open.
    if (!chosen_) return;
    ComboBox* c = combo(IDC_THEORY);
    const int sel = c ? c->cur_sel() : -1;
    const int theory = sel >= 0 ? static_cast<int>(c->item_data(sel)) : 0;
    char text[64];
    // The race code is padded on the left to 12 characters, then come "0" and the theory's code in
    // four digits: theory 7 ends the text in "00007", 17 characters in all for a 12-character race
    // code. The widths are fixed, so the parts can be found by position.
    std::snprintf(text, sizeof text, "%12s0%04d", chosen_->getcode().c_str(), theory);
    m_result = text;
    end_dialog(id::ok);
}

void run_yosou_dialog(CMainFrame& f, int) {
    CYosouDlg dlg(&f);
    if (dlg.do_modal(&f) != id::ok) return;
    // The text belongs to the local dialog object, so the message is sent while that object still
    // exists.
    send_message(f.handle(), WM_OPEN_YOSOU, reinterpret_cast<WParam>(dlg.m_result.c_str()), 0);
}

}  // namespace tfdesk
