// The jockey and stable race-card search dialog.
#include "tfdesk/search/CDenmaFindDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/fields.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDenma.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

// Runs a modal dialog that finds race cards by jockey or stable and has the main window open the
// chosen one. The choices form a chain: the year fills the days, the day and kind fetch the people
// into result_, the selected person fills the races, and the button or a double click opens a
// race. Rows of the people list match the records in result_ by index, while a race row carries
// the index of its entry as item data. result_ is owned by the dialog and replaced on a change of
// day or kind, so pointers into it don't outlast that.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr std::uint32_t report = lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header;

DialogTemplate find_template() {
    DialogTemplate t;
    t.id = CDenmaFindDlg::IDD;
    t.caption = "出馬表検索";
    t.font_face = "ＭＳ Ｐゴシック";
    t.font_points = 9;
    t.style = ws::popup | ws::caption | ws::sys_menu;
    t.cx = 470;
    t.cy = 163;
    t.controls = {
        control(CDenmaFindDlg::IDC_YEAR, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 7, 7, 42, 134),
        control(CDenmaFindDlg::IDC_DAYS, ControlKind::list_box, "",
                visible_tab | lbs::notify | lbs::no_integral_height | ws::vscroll, 7, 23, 42, 89),
        control(CDenmaFindDlg::IDC_KIND, ControlKind::list_box, "", visible_tab | lbs::notify | lbs::no_integral_height,
                7, 116, 42, 23),
        control(CDenmaFindDlg::IDC_PEOPLE, ControlKind::list_view, "", visible_tab | report, 53, 7, 104, 132),
        control(CDenmaFindDlg::IDC_RACES, ControlKind::list_view, "", visible_tab | report, 160, 7, 303, 131),
        control(CDenmaFindDlg::IDC_CLOSE_AFTER, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる",
                visible_tab | bs::auto_check_box, 256, 142, 100, 10),
        control(id::ok, ControlKind::push_button, "表　示", visible_tab | bs::def_push_button, 359, 142, 50, 14),
        control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 413, 142, 50, 14),
    };
    return t;
}
// Must stay above find_reg: objects in one file are initialised in the order they are defined, and
// the registration takes this template.
const DialogTemplate find_tpl = find_template();
const TemplateRegistration find_reg(find_tpl);

constexpr const char* closedlg_section = "OPTION";
constexpr const char* closedlg_entry = "CLOSEDLG";

// A missing meeting: a code that matches nothing.
constexpr const char* no_meeting = "000000000000";

std::string trimmed(const char* p, std::size_t n) {
    // strnlen stops at a NUL or after n bytes, so a field filled to its last byte without a
    // terminator is read correctly.
    std::string s(p, strnlen(p, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The entries a record holds, never more than it has room for.
int entry_count(const _tagDENMASJSREC& r) { return std::clamp(denmasjs_count(&r), 0, denmasjs_max_entries); }

// The race of an entry when its race card comes back as exactly one
// record; null otherwise.
std::unique_ptr<KRaceList> race_of(ZOrivuDI* db, const DenmaSjsEntry& e) {
    // The field is copied by its size, which gives the code the terminator that c_str() needs.
    std::string code(e.RACECD, sizeof e.RACECD);
    void* cards = get_denma2code(code.c_str());
    std::unique_ptr<KRaceList> race;
    // No card and several cards are treated alike: the entry has no race.
    if (cards && get_rec_size(cards) == 1) {
        try {
            race = std::make_unique<KRaceList>(db, static_cast<_tagRACEDREC*>(cards));
        } catch (const std::bad_alloc&) {
            // Running out of memory counts as no race too, and the flow goes on to release the
            // cards.
            race.reset();
        }
    }
    // The cards go before the race is returned, so callers must work with the race alone.
    release_data(cards);
    return race;
}

}  // namespace

CDenmaFindDlg::CDenmaFindDlg(Window* parent) : Dialog(find_tpl) {
    (void)parent;
    DeskProgram* p = desk();
    // Without the program object db_ stays null, and init refuses to start the dialog.
    db_ = p ? &p->m_db : nullptr;
}

CDenmaFindDlg::~CDenmaFindDlg() {
    // The window goes first, so that its handlers can't run on records already released.
    destroy();
    search_.reset();
    release_result();
}

void CDenmaFindDlg::release_result() {
    release_data(result_);
    // Cleared so that person_count gives 0 and person gives null until the next fetch.
    result_ = nullptr;
}

int CDenmaFindDlg::person_count() const { return result_ ? get_rec_size(result_) : 0; }

// Null for a row outside the result, including -1 for nobody chosen; callers rely on that instead
// of checking the row themselves.
const _tagDENMASJSREC* CDenmaFindDlg::person(int row) const {
    if (row < 0 || row >= person_count()) return nullptr;
    return static_cast<const _tagDENMASJSREC*>(result_) + row;
}

int CDenmaFindDlg::chosen_entry() const {
    ListView* races = list_view(IDC_RACES);
    // The remembered row is checked against the list as it is now, since the list may have been
    // emptied or refilled.
    if (!races || race_row_ < 0 || race_row_ >= races->item_count()) return -1;
    // The entry, not the row: if entry 1 of three has no card, rows 0 and 1 carry entries 0 and 2,
    // and choosing row 1 gives 2.
    return static_cast<int>(races->item_data(race_row_));
}

bool CDenmaFindDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    CBusyWnd busy(this);
    // A failed init closes the dialog with -1 before the user can work with half-filled lists.
    if (!init()) end_dialog(-1);
    return true;
}

bool CDenmaFindDlg::init() {
    if (!db_) return false;
    try {
        search_ = std::make_unique<KSearchDenma>(db_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Starting at -1 makes years that were not filled in count as no data.
    int first = -1, last = -1;
    db_->getyear_denma(first, last);
    if (first <= 0 || last <= 0) {
        // As the race-day dialog says it: a dialog that only closed would
        // look broken.
        desk_message(this, "出馬表のデータがありません。", "", win::mb_ok | win::mb_iconinformation);
        return false;
    }
    DeskProgram* p = desk();
    if (ListBox* days = list_box(IDC_DAYS); days && p && p->m_fontGothic9) days->set_font(p->m_fontGothic9.get());
    // The order matters: day_changed reads index 0 as jockeys and 1 as stables.
    if (ListBox* kind = list_box(IDC_KIND)) {
        kind->add_string("騎手");
        kind->add_string("厩舎");
        kind->set_cur_sel(0);
    }
    const Font& font = dialog_font();
    // The room of a vertical scroll bar (the system's horizontal arrow
    // width, the same size).
    const int scroll = system_metric(sm::cx_vscroll);
    if (ListView* l = list_view(IDC_PEOPLE)) {
        int w = l->client_rect().width();
        // Wide enough for its header, which 24 pixels would cut.
        ScreenDC dc;
        dc.select_font(&font);
        int count = std::max(scale_width(24, font), dc.text_extent("レース数").cx + 12);
        // The name takes what the scroll bar and the count leave: of 200 pixels with 17 and 60
        // taken, 123 remain. The lower limit of 1 keeps the width positive in a narrow list.
        l->insert_column(0, "名前", 0, std::max(w - scroll - count, 1));
        l->insert_column(1, "レース数", 2, count);
        l->set_full_row_select(true);
    }
    if (ListView* l = list_view(IDC_RACES)) {
        int w = l->client_rect().width();
        const int date = scale_width(42, font), meeting = scale_width(68, font), distance = scale_width(48, font),
                  no = scale_width(30, font), horse = scale_width(180, font);
        l->insert_column(0, "日付", 0, date);
        l->insert_column(1, "開催R", 0, meeting);
        // The race name gets the rest after the five fixed columns and the scroll bar, again at
        // least 1.
        l->insert_column(2, "レース名", 0, std::max(w - scroll - (date + meeting + distance + no + horse), 1));
        l->insert_column(3, "距離", 0, distance);
        l->insert_column(4, "NO", 1, no);
        l->insert_column(5, "馬名", 0, horse);
        l->set_full_row_select(true);
    }
    lists_ = std::make_unique<RaceDayLists>(*this, IDC_YEAR, IDC_DAYS);
    lists_->fill_years(first, last, 0);
    // The callback may capture this because lists_ is a member and is destroyed with the dialog.
    lists_->on_registered = [this] {
        int first = -1, last = -1;
        db_->getyear_denma(first, last);
        // With no years to show, the lists stay as they are.
        if (first <= 0 || last <= 0) return;
        lists_->refill_years(first, last);
        year_changed();
    };
    // Comes after the columns, search_ and lists_ are set up, as it starts the chain that fills
    // them.
    year_changed();
    if (Button* b = button(IDC_CLOSE_AFTER)) b->set_check(win::get_profile_int(closedlg_section, closedlg_entry, 0));
    return true;
}

void CDenmaFindDlg::year_changed() {
    CBusyWnd busy(this);
    // Uses lists_ and search_ unchecked; init creates both before the first call.
    int count = lists_->fill_days(*search_);
    // Without days there is nothing to open, so the button is disabled.
    if (Button* ok = button(id::ok)) ok->enable(count > 0);
    if (count > 0) day_changed();
}

void CDenmaFindDlg::day_changed() {
    CBusyWnd busy(this);
    KMainraceList* day = lists_ ? lists_->selected_day() : nullptr;
    // The query takes three meeting codes. Places not filled by the day keep the code that matches
    // nothing, so a day with two meetings passes it as the third.
    std::string codes[3] = {no_meeting, no_meeting, no_meeting};
    if (day) {
        int n = std::min(day->getplacecount(), 3);
        for (int i = 0; i < n; ++i) {
            std::string c = day->getcode(i);
            // A code shorter than 10 characters is left out in the same way.
            if (c.size() >= 10) codes[i] = c;
        }
    }
    ListView* people = list_view(IDC_PEOPLE);
    ListView* races = list_view(IDC_RACES);
    person_row_ = -1;
    race_row_ = -1;
    // Both lists are emptied before the records are released, so no row is left that stands for a
    // released record.
    if (people) people->delete_all_items();
    if (races) races->delete_all_items();
    release_result();
    ListBox* kind = list_box(IDC_KIND);
    // Jockeys are also the choice when the list is missing or has no selection.
    int k = kind && kind->cur_sel() == 1 ? 1 : 0;
    if (!day) return;
    result_ = get_denma2sjs(codes[0].c_str(), codes[1].c_str(), codes[2].c_str(), k);
    if (!result_ || !people) return;
    person_row_ = 0;
    for (int i = 0; i < person_count(); ++i) {
        const _tagDENMASJSREC* r = person(i);
        // Added at the end, which keeps row i on record i; on_notify passes the row straight to
        // list_races. Sorting this list would break that.
        int item = people->insert_item(people->item_count(), trimmed(r->NAME, sizeof r->NAME));
        char n[16];
        std::snprintf(n, sizeof n, "%d", entry_count(*r));
        people->set_item_text(item, 1, n);
        if (i == 0) {
            // Selecting the first row raises the change notification, and on_notify then lists
            // that person's races; result_ must therefore be set by now.
            people->select_item(item);
            people->set_focused_item(item);
        }
    }
}

void CDenmaFindDlg::list_races(int p) {
    WaitCursor wait;
    ListView* races = list_view(IDC_RACES);
    if (!races) return;
    races->delete_all_items();
    // Cleared before the record is checked, so an unknown person leaves no race chosen.
    race_row_ = -1;
    const _tagDENMASJSREC* r = person(p);
    if (!r) return;
    race_row_ = 0;
    for (int k = 0; k < entry_count(*r); ++k) {
        const DenmaSjsEntry& e = r->ENTRY[k];
        std::unique_ptr<KRaceList> race = race_of(db_, e);
        // An entry without a single matching card gets no row, so row numbers and entry numbers
        // can drift apart.
        if (!race) continue;
        char date[16];
        int d = race->getdate();
        // Month and day are the last four digits: 20040503 / 100 is 200405, whose remainder is 05,
        // and 20040503 % 100 is 03, giving "05/03".
        std::snprintf(date, sizeof date, "%02d/%02d", d / 100 % 100, d % 100);
        int item = races->insert_item(races->item_count(), date);
        races->set_item_text(item, 1, race->getkaisai());
        races->set_item_text(item, 2, race->getname());
        races->set_item_text(item, 3, race->getdistance());
        char no[16];
        std::snprintf(no, sizeof no, "%d", mui(e.UMABAN, sizeof e.UMABAN));
        races->set_item_text(item, 4, no);
        races->set_item_text(item, 5, trimmed(e.KBAMEI, sizeof e.KBAMEI));
        // The row stands for its entry, whatever rows were left out before it.
        races->set_item_data(item, k);
        // The first row added is selected, whichever entry it stands for.
        if (item == 0) races->select_item(0);
    }
}

bool CDenmaFindDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_YEAR && code == cbn::sel_change) {
        year_changed();
        return true;
    }
    // A change of kind needs a new fetch just like a change of day, since the records hold one
    // kind at a time.
    if ((id == IDC_DAYS || id == IDC_KIND) && code == lbn::sel_change) {
        day_changed();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

LResult CDenmaFindDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_PEOPLE && hdr.id != IDC_RACES) return Dialog::on_notify(hdr);
    // Valid because the header is the first part of a list view notification, and other controls
    // were turned away above.
    const auto& n = reinterpret_cast<const ListNotify&>(hdr);
    ListView* l = list_view(hdr.id);
    // A double click beside the rows brings item -1 and must not open anything.
    if (!l || n.item < 0) return 0;
    if (hdr.id == IDC_PEOPLE) {
        // The person now selected; the notification of the one left does
        // nothing.
        if (hdr.code == lvn::item_changed && l->selected_item() == n.item) {
            list_races(n.item);
            person_row_ = n.item;
        }
        return 0;
    }
    if (hdr.code == lvn::item_changed && l->selected_item() == n.item) race_row_ = n.item;
    else if (hdr.code == nm::dbl_clk) {
        // Set before on_ok, which finds the race through this row.
        race_row_ = n.item;
        on_ok();
    }
    return 0;
}

void CDenmaFindDlg::on_ok() {
    WaitCursor wait;
    Button* close = button(IDC_CLOSE_AFTER);
    int close_after = close && close->check() ? 1 : 0;
    // Stored before the checks below, so the setting is kept even if no race is opened.
    win::write_profile_int(closedlg_section, closedlg_entry, close_after);
    const _tagDENMASJSREC* r = person(person_row_);
    int entry = chosen_entry();
    // The entry is also checked against the chosen person's record before it is used as an index.
    if (!r || entry < 0 || entry >= entry_count(*r)) return;
    // The card is fetched again, as list_races keeps no race objects; if that fails, the dialog
    // stays open.
    std::unique_ptr<KRaceList> race = race_of(db_, r->ENTRY[entry]);
    if (!race) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    {
        // The block ends the busy window before the dialog itself may be closed.
        CBusyWnd busy(this);
        // The race's code and its row live through the send.
        std::string code = race->getcode();
        if (main)
            send_message(main->handle(), WM_OPEN_DENMA, reinterpret_cast<WParam>(code.c_str()),
                         reinterpret_cast<LParam>(race.get()));
    }
    // If the box is not checked, the dialog stays open for another race.
    if (close_after) end_dialog(id::ok);
}

void run_denma_find(CMainFrame& frame, int) {
    CDenmaFindDlg dlg(&frame);
    // Returns when the dialog has closed; the destructor then releases the last records.
    dlg.do_modal(&frame);
}

}  // namespace tfdesk
