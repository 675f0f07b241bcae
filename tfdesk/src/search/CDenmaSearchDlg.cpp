// The race-day dialog of race cards and results.
#include "tfdesk/search/CDenmaSearchDlg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tfbase/frame_messages.h"
#include "tfcore/KDayDenma.h"
#include "tfcore/KDaySeiseki.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDenma.h"
#include "tfcore/KSearchSeiseki.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/checklist.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
// Header and list ids are formed as IDC_HEADER1 + i and IDC_LIST1 + i, so each set of ids must
// stay consecutive for i from 0 to 2.
constexpr int lists = 3;

DialogTemplate search_template() {
    DialogTemplate t;
    t.id = IDD_DENMA_SEARCH;
    t.caption = "出馬表検索";
    t.font_face = "ＭＳ Ｐゴシック";
    t.font_points = 9;
    t.style = ws::popup | ws::caption | ws::sys_menu;
    t.cx = 371;
    t.cy = 191;
    t.controls.push_back(control(CDenmaSearchDlg::IDC_YEAR, ControlKind::combo_box, "",
                                 visible_tab | cbs::drop_down_list, 4, 4, 42, 134));
    t.controls.push_back(control(CDenmaSearchDlg::IDC_DAYS, ControlKind::list_box, "",
                                 visible_tab | lbs::notify | lbs::no_integral_height | ws::vscroll, 4, 20, 42, 149));
    static const int xs[lists] = {50, 156, 263};
    for (int i = 0; i < lists; ++i) {
        t.controls.push_back(control(CDenmaSearchDlg::IDC_HEADER1 + i, ControlKind::static_text, "",
                                     ws::child_visible | ss::sunken | ss::center_image, xs[i], 4, 104, 12));
        t.controls.push_back(
            control(CDenmaSearchDlg::IDC_LIST1 + i, ControlKind::list_view, "",
                    visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, xs[i], 20,
                    104, 149));
    }
    // Created without the visible bit, unlike its neighbours: init() shows it only when race
    // cards, not results, are being searched.
    t.controls.push_back(control(CDenmaSearchDlg::IDC_SHOW_CHECK, ControlKind::check_box, "チェックデータの有無を表示",
                                 ws::child | ws::tab_stop | bs::auto_check_box, 4, 175, 103, 10));
    t.controls.push_back(control(CDenmaSearchDlg::IDC_CLOSE_AFTER, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる",
                                 visible_tab | bs::auto_check_box, 156, 175, 100, 10));
    t.controls.push_back(
        control(id::ok, ControlKind::push_button, "表　示", visible_tab | bs::def_push_button, 262, 173, 50, 14));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 317, 173, 50, 14));
    return t;
}
// Objects in one source file are initialised in the order of their definition, so the template is
// complete before search_reg takes it. Keep the two in this order.
const DialogTemplate search_tpl = search_template();
const TemplateRegistration search_reg(search_tpl);

// CSearchDlg reads and writes the same section and entry, so the two dialogs share one "close
// after showing" setting.
constexpr const char* closedlg_section = "OPTION";
constexpr const char* closedlg_entry = "CLOSEDLG";

std::string number_text(int n) {
    if (n >= 0 && n < 10) return KUtil::getzennum(n);
    return std::to_string(n);
}

}  // namespace

// Takes the date apart by decimal places: 20240506 / 100 is 202405, and % 100 of that gives month
// 5, while 20240506 % 100 gives day 6. The year is dropped, since the combo beside the list shows
// it.
std::string race_day_text(int yyyymmdd) {
    int month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    return number_text(month) + "月" + number_text(day) + "日";
}

// Pads to two places so that the numbers line up in the column: 7 becomes " 7" and 11 stays "11".
std::string race_number_text(int race) {
    char b[16];
    std::snprintf(b, sizeof b, "%2d", race);
    return b;
}

// Zero and negative values give an empty string, so fill_list can put the result before any race
// name without a test.
std::string watch_mark(int value) { return value > 0 ? KUtil::getmarunum(value) : std::string(); }

// --- the year and day lists ---------------------------------------------------------

namespace {
// The lists of the dialogs open now.
std::vector<RaceDayLists*>& open_lists() {
    static std::vector<RaceDayLists*> v;
    return v;
}
}  // namespace

// Enters the object in open_lists() so that data_registered() can reach it. The destructor takes
// it out again, because the list holds plain pointers.
RaceDayLists::RaceDayLists(Dialog& dlg, int year_combo, int day_list) : dlg_(dlg), year_(year_combo), day_(day_list) {
    open_lists().push_back(this);
}

RaceDayLists::~RaceDayLists() { std::erase(open_lists(), this); }

void RaceDayLists::data_registered() {
    // A refresh may close a dialog (and its list) on the way.
    std::vector<RaceDayLists*> now = open_lists();
    // Walks a copy, since a callback may change the live list, and looks each pointer up in the
    // live list before using it. An entry destroyed by an earlier callback is skipped, and one
    // added meanwhile is not called.
    for (RaceDayLists* l : now)
        if (std::find(open_lists().begin(), open_lists().end(), l) != open_lists().end() && l->on_registered)
            l->on_registered();
}

// Rebuilds the year list around the present selection. Year and day are read first, because
// fill_years() empties the combo. A selected day 20240506 is kept as 506 in pending_month_day, and
// the fill_days() that must follow selects it again.
void RaceDayLists::refill_years(int first, int last) {
    const int year = selected_year();
    KMainraceList* day = selected_day();
    // A start day still pending goes first: it may have come with the data.
    if (pending_month_day == 0 && day && day->getdate() / 10000 == year) pending_month_day = day->getdate() % 10000;
    fill_years(first, last, year);
}

// Lists the years from newest to oldest. For 2020 to 2024 with start year 2022, the entry for 2022
// is selected. A start year outside the range, such as 0, leaves chosen at 0 and so selects the
// first entry.
void RaceDayLists::fill_years(int first, int last, int start_year) {
    ComboBox* years = dlg_.combo(year_);
    if (!years) return;
    years->reset_content();
    int chosen = 0;
    for (int y = last; y >= first; --y) {
        char text[16];
        std::snprintf(text, sizeof text, "%d年", y);
        int i = years->add_string(text);
        years->set_item_data(i, y);
        if (y == start_year) chosen = i;
    }
    years->set_cur_sel(years->count() > 0 ? chosen : -1);
}

// Gives 0 when there is no combo or no selection, a value that init() and reread_years() never
// accept as a year of data.
int RaceDayLists::selected_year() const {
    ComboBox* years = dlg_.combo(year_);
    int i = years ? years->cur_sel() : -1;
    return i < 0 ? 0 : static_cast<int>(years->item_data(i));
}

// Searches the selected year and lists its days from the last result to the first. The items hold
// bare pointers got from the search, so the list is usable only as long as the search keeps those
// results. The return value is the search's own count, and zero or less leaves the list empty.
int RaceDayLists::fill_days(KSearchRace& search) {
    ListBox* days = dlg_.list_box(day_);
    int count = search.exec(selected_year());
    if (days) days->reset_content();
    int remembered = -1;
    if (count > 0 && days) {
        for (int i = count - 1; i >= 0; --i) {
            KMainraceList* d = search.result(i);
            if (!d) break;
            int date = d->getdate();
            int item = days->add_string(race_day_text(date));
            days->set_item_data(item, reinterpret_cast<std::intptr_t>(d));
            // Selected in the first year that has the day, and only there.
            if (pending_month_day != 0 && date % 10000 == pending_month_day) {
                // With 506 pending, the date 20240506 matches because 20240506 % 10000 is 506.
                // Clearing the value makes this happen once; if the year has no such day, it stays
                // pending for the next year chosen.
                remembered = item;
                pending_month_day = 0;
            }
        }
        days->set_cur_sel(remembered >= 0 ? remembered : 0);
    }
    return count;
}

// Null means no list or no selection. Otherwise the pointer is the one fill_days() stored with the
// item.
KMainraceList* RaceDayLists::selected_day() const {
    ListBox* days = dlg_.list_box(day_);
    int i = days ? days->cur_sel() : -1;
    return i < 0 ? nullptr : reinterpret_cast<KMainraceList*>(days->item_data(i));
}

// --- the dialog ----------------------------------------------------------------------

CDenmaSearchDlg::CDenmaSearchDlg(Window* parent, unsigned message, int start_date)
    : Dialog(search_tpl), message_(message), start_year_(start_date / 10000), start_month_day_(start_date % 10000) {
    (void)parent;
    // A start date of 20240506 has been split into year 2024 and month-day 506. A start date of 0
    // gives 0 for both, which asks for no particular year or day. Without a program object db_
    // stays null, and init() then refuses to go on.
    DeskProgram* p = desk();
    db_ = p ? &p->m_db : nullptr;
}

// The window goes first, as its rows and day items hold pointers to race and day objects. day_ was
// built from an entry of search_, so it is released before search_.
CDenmaSearchDlg::~CDenmaSearchDlg() {
    destroy();
    day_.reset();
    search_.reset();
}

// The message to be sent for the chosen race also selects the mode: WM_OPEN_RESULT means results,
// anything else race cards.
bool CDenmaSearchDlg::result_mode() const { return message_ == WM_OPEN_RESULT; }

bool CDenmaSearchDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    CBusyWnd busy(this);
    if (!init()) end_dialog(-1);
    return true;
}

// Prepares the dialog in a fixed order: the search object and lists_ must exist, and the columns
// be inserted, before year_changed() fills everything. Returns false without a database or without
// years of data, and on_init_dialog() then ends the dialog with -1.
bool CDenmaSearchDlg::init() {
    if (!db_) return false;
    lists_ = std::make_unique<RaceDayLists>(*this, IDC_YEAR, IDC_DAYS);
    lists_->pending_month_day = start_month_day_;
    if (result_mode()) {
        set_text("成績開催日検索");
        search_ = std::make_unique<KSearchSeiseki>(db_);
    } else {
        search_ = std::make_unique<KSearchDenma>(db_);
    }
    int first = -1, last = -1;
    if (result_mode()) db_->getyear(first, last);
    else db_->getyear_denma(first, last);
    // No year of data (a year of 0 is none either).
    if (first <= 0 || last <= 0) {
        // Said in words: a dialog that only closed would look broken.
        desk_message(this, result_mode() ? "成績のデータがありません。" : "出馬表のデータがありません。", "",
                     win::mb_ok | win::mb_iconinformation);
        return false;
    }
    DeskProgram* p = desk();
    if (ListBox* days = list_box(IDC_DAYS); days && p && p->m_fontGothic9) days->set_font(p->m_fontGothic9.get());
    const Font& font = dialog_font();
    for (int i = 0; i < lists; ++i) {
        ListView* l = list_view(IDC_LIST1 + i);
        if (!l) continue;
        // Inside the list's sunken edge: twelve races need no scroll bar,
        // and the columns none either.
        int width = l->client_rect().width() - 2 * system_metric(sm::cx_edge);
        l->insert_column(0, "R", 2, scale_width(20, font));
        // The name column takes what the number column (20) and the distance column (48) leave,
        // hence 68. Unscaled, a usable width of 300 would give 20, 232 and 48. The lower bound of
        // 1 keeps a narrow list from getting a zero or negative width.
        l->insert_column(1, "レース名", 0, std::max(width - scale_width(68, font), 1));
        l->insert_column(2, "距離", 0, scale_width(48, font));
        l->set_full_row_select(true);
    }
    lists_->fill_years(first, last, start_year_);
    // The callback captures this. lists_ belongs to the dialog, and its destructor ends the
    // registration.
    lists_->on_registered = [this] { reread_years(); };
    year_changed();
    if (!result_mode()) {
        // This box starts unchecked at each opening, while the close box below is restored from
        // the profile.
        if (Button* b = button(IDC_SHOW_CHECK)) {
            b->show(sw::show);
            b->set_check(0);
        }
    }
    if (Button* b = button(IDC_CLOSE_AFTER)) b->set_check(win::get_profile_int(closedlg_section, closedlg_entry, 0));
    return true;
}

// Runs through on_registered when new data has been registered. refill_years() notes the selected
// year and day, and year_changed() then searches again and restores the day. If no years are
// found, the lists stay as they are.
void CDenmaSearchDlg::reread_years() {
    int first = -1, last = -1;
    if (result_mode()) db_->getyear(first, last);
    else db_->getyear_denma(first, last);
    if (first <= 0 || last <= 0) return;
    lists_->refill_years(first, last);
    year_changed();
}

// Lists the days of the selected year. The chosen race is dropped because it belongs to the day
// shown before, and the OK button is enabled only if the year has days.
void CDenmaSearchDlg::year_changed() {
    CBusyWnd busy(this);
    int count = lists_->fill_days(*search_);
    chosen_ = nullptr;
    if (count > 0) {
        if (Button* ok = button(id::ok)) ok->enable(true);
        day_changed();
    } else if (Button* ok = button(id::ok)) {
        ok->enable(false);
    }
}

// Loads the selected day and refills the race lists. chosen_ is cleared before day_ is released,
// because it points to a race that day_ handed out.
void CDenmaSearchDlg::day_changed() {
    CBusyWnd busy(this);
    KMainraceList* day = lists_->selected_day();
    chosen_ = nullptr;
    day_.reset();
    int meetings = 0;
    if (day) {
        try {
            if (result_mode()) day_ = std::make_unique<KDaySeiseki>(db_, day, false);
            else day_ = std::make_unique<KDayDenma>(db_, day);
            // Meetings beyond the third have no list and are not shown.
            meetings = std::min(day_->getplacecount(), lists);
        } catch (...) {
            // A day that fails to load is treated as one without meetings: the count is still 0,
            // so the loop below empties and disables each list.
            day_.reset();
        }
    }
    // fill_list() selects a row in each list it fills. Without this flag those selections would
    // reach on_notify() and leave a race in chosen_ that nobody picked.
    filling_ = true;
    for (int i = 0; i < lists; ++i) {
        ListView* l = list_view(IDC_LIST1 + i);
        if (!l) continue;
        l->delete_all_items();
        if (i < meetings) {
            l->enable(true);
            fill_list(i);
        } else {
            set_item_text(IDC_HEADER1 + i, "");
            l->enable(false);
        }
    }
    filling_ = false;
}

// Needs a loaded day_ and an i below the meeting count, which the loop in day_changed() ensures.
void CDenmaSearchDlg::fill_list(int i) {
    ListView* l = list_view(IDC_LIST1 + i);
    set_item_text(IDC_HEADER1 + i, day_->getkaisai(i));
    int date = day_->getdaten();
    bool marks = !result_mode() && show_check_;
    for (int k = 0;; ++k) {
        KRaceList* race = day_->list(i, k);
        if (!race) break;
        // A meeting's list may hold races of another day: only the day's.
        if (race->getdate() != date) continue;
        // Rows are appended rather than placed at k, because skipped races make the two differ: if
        // race 0 is of another day, race 1 becomes row 0.
        int item = l->insert_item(l->item_count(), race_number_text(race->getno()));
        std::string name = race->getname();
        if (marks) {
            char day8[16];
            std::snprintf(day8, sizeof day8, "%08d", race->getdate());
            name = watch_mark(is_checkhj(race->getcode().c_str(), day8)) + name;
        }
        l->set_item_text(item, 1, name);
        l->set_item_text(item, 2, race->getdistance());
        // The row keeps the race's address for race_of(), so rows must not be used after day_ is
        // replaced.
        l->set_item_data(item, reinterpret_cast<std::intptr_t>(race));
        if (item == 0) l->select_item(0);
    }
}

// Accepts any item number, including the -1 of an empty selection, and answers null when it is out
// of range.
KRaceList* CDenmaSearchDlg::race_of(int list, int item) const {
    ListView* l = list_view(IDC_LIST1 + list);
    if (!l || item < 0 || item >= l->item_count()) return nullptr;
    return reinterpret_cast<KRaceList*>(l->item_data(item));
}

bool CDenmaSearchDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_YEAR && code == cbn::sel_change) {
        year_changed();
        return true;
    }
    if (id == IDC_DAYS && code == lbn::sel_change) {
        day_changed();
        return true;
    }
    if (id == IDC_SHOW_CHECK && code == bn::clicked) {
        Button* b = button(IDC_SHOW_CHECK);
        show_check_ = b && b->check() != 0;
        // The marks are part of the race names written by fill_list(), so a changed setting shows
        // only after a refill. This also drops the chosen race.
        day_changed();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

LResult CDenmaSearchDlg::on_notify(const NotifyHeader& hdr) {
    int list = hdr.id - IDC_LIST1;
    if (list < 0 || list >= lists) return Dialog::on_notify(hdr);
    // The item field is read only for item_changed and dbl_clk; the focus case asks the list
    // itself for its selection.
    const auto& n = reinterpret_cast<const ListNotify&>(hdr);
    ListView* l = list_view(hdr.id);
    switch (hdr.code) {
    case lvn::item_changed:
        // Filling selects each list's first race: no choice of the user.
        if (filling_ || n.item < 0) break;
        // The race the list now shows selected (the notifications of a
        // move come for both items).
        if (KRaceList* r = race_of(list, l ? l->selected_item() : -1)) chosen_ = r;
        break;
    case nm::set_focus:
        // Each list keeps its own selection, so moving the focus to another list makes that list's
        // selected race the chosen one. An empty list leaves the former choice in place.
        if (KRaceList* r = race_of(list, l ? l->selected_item() : -1)) chosen_ = r;
        break;
    case nm::dbl_clk:
        if (n.item >= 0) {
            // A double click outside the rows has a negative item and does nothing. On a row it
            // chooses the race and acts like the OK button.
            chosen_ = race_of(list, n.item);
            on_ok();
        }
        break;
    default: break;
    }
    return 0;
}

// Stores the close option even when no race is chosen, then sends the race to the main window. The
// dialog ends last, so the chosen race still exists during the send.
void CDenmaSearchDlg::on_ok() {
    Button* close = button(IDC_CLOSE_AFTER);
    int close_after = close && close->check() ? 1 : 0;
    win::write_profile_int(closedlg_section, closedlg_entry, close_after);
    if (chosen_) {
        CBusyWnd busy(this);
        Application* app = Application::instance();
        Window* main = app ? app->main_window() : nullptr;
        // The race's code and its row live through the send.
        std::string code = chosen_->getcode();
        if (main)
            send_message(main->handle(), message_, reinterpret_cast<WParam>(code.c_str()),
                         reinterpret_cast<LParam>(chosen_));
    }
    if (close_after) end_dialog(id::ok);
}

void run_denma_search(Window& parent, unsigned message, int start_date) {
    CDenmaSearchDlg dlg(&parent, message, start_date);
    dlg.do_modal(&parent);
}

// A start date of 0 opens the dialog at the newest year with the first listed day selected.
void denma_search_command(CMainFrame& frame, int message) {
    run_denma_search(frame, static_cast<unsigned>(message), 0);
}

}  // namespace tfdesk
