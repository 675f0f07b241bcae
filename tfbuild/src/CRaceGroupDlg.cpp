// The race-group dialog and its three search pages.
#include "tfbuild/CRaceGroupDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "box.h"
#include "templates.h"
#include "tfbuild/ids.h"
#include "tfbuild/rules.h"
#include "tfcore/KRaceList.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/code_table.h"
#include "tflogic/scp.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/registry.h"

using namespace ui;
using namespace tfbuild;

namespace {

// The array index doubles as the race number: 0 is the entry for all races and 5 is "５Ｒ". The date
// and meeting pages therefore save the combo's selection and pass it on as raceno unchanged.
const char* const race_numbers[13] = {"全",   "１Ｒ", "２Ｒ", "３Ｒ",   "４Ｒ",   "５Ｒ",  "６Ｒ",
                                      "７Ｒ", "８Ｒ", "９Ｒ", "１０Ｒ", "１１Ｒ", "１２Ｒ"};
const char* const meeting_numbers[9] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
const char* const day_numbers[10] = {"１", "２", "３", "４", "５", "６", "７", "８", "９", "10"};
// The order must match the consecutive control ids that start at IDC_USE_DIST and IDC_DETAIL_DIST,
// and the spec array in run_condition(), since one index 0 to 3 is used for them all.
const char* const condition_keys[4] = {"dist", "age", "bet", "pace"};

const char* const race_name_refused =
    "このレース名では検索できません。\n"
    "レース名は30バイト以内で、「&」「=」を含まず、空白で始まらないようにしてください。";

// The index of the combo's item, or 0 when it is out of range.
int pick(int index, int count) { return index >= 0 && index < count ? index : 0; }

// Returns 0 when there is no combo or no selection, so a date built from it then has year part 0.
int year_of(ComboBox* cb) {
    if (!cb || cb->cur_sel() < 0) return 0;
    return std::atoi(cb->text_at(cb->cur_sel()).c_str());
}

void fill_years(ComboBox* cb, ZOrivuDI* db) {
    if (!cb) return;
    // Without a database first stays 0, and the y > 0 test then ends the loop at once, leaving the
    // combo empty.
    int first = 0, last = 0;
    if (db) db->getyear(first, last);
    for (int y = first; y > 0 && y <= last; ++y) cb->add_string(std::to_string(y));
}

// Selects the item of the year, else index `otherwise`.
void select_year(ComboBox* cb, int year, int otherwise) {
    if (!cb) return;
    int at = cb->find_exact(std::to_string(year));
    cb->set_cur_sel(at >= 0 ? at : otherwise);
}

}  // namespace

// ---- the page base --------------------------------------------------------------------------

CSearchPage::CSearchPage(const DialogTemplate& tpl, ZOrivuDI* db, KSearchDetailRace* search)
    : Dialog(tpl), db_(db), search_(search) {}

CSearchPage::~CSearchPage() { destroy(); }

// The base window is set up first because load() looks up the page's controls. Each page supplies
// its own load().
bool CSearchPage::on_init_dialog() {
    Dialog::on_init_dialog();
    load();
    return true;
}

bool CSearchPage::on_command(int id, int code, Handle control) {
    // The range test and the subtraction need the four detail ids to be consecutive in the order
    // distance, age, bet, pace.
    if (code == bn::clicked && id >= IDC_DETAIL_DIST && id <= IDC_DETAIL_PACE) {
        run_condition(id - IDC_DETAIL_DIST);
        return true;
    }
    if (code == bn::clicked && id == IDC_SEARCH) {
        Search();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

void CSearchPage::run_condition(int which) {
    const ConditionSpec* specs[4] = {&dist_spec(), &age_spec(), &bet_spec(), &pace_spec()};
    CConditionDlg dlg(*specs[which], this);
    // Leaving the dialog any other way than with OK keeps the tick as it was. After OK the box
    // shows whether the dialog says its condition applies; the new tick reaches the profile at the
    // next successful store.
    if (dlg.DoModal() != id::ok) return;
    if (Button* b = button(IDC_USE_DIST + which)) b->set_check(dlg.applies() ? 1 : 0);
}

// Adds the entries without clearing the combo first, so it is meant to be called once per window,
// from load(). A saved index outside 0 to 12 selects entry 0.
void CSearchPage::fill_race_numbers(int selected) {
    ComboBox* cb = combo(IDC_RACENO);
    if (!cb) return;
    for (const char* r : race_numbers) cb->add_string(r);
    cb->set_cur_sel(pick(selected, 13));
}

// The ticks are read from the page's own section(), so each page remembers its own set, although
// the condition dialogs behind them are built from the same four specs on each page.
void CSearchPage::load_condition_boxes() {
    for (int i = 0; i < 4; ++i)
        if (Button* b = button(IDC_USE_DIST + i)) b->set_check(win::get_profile_int(section(), condition_keys[i], 0) ? 1 : 0);
}

void CSearchPage::store_condition_boxes() const {
    for (int i = 0; i < 4; ++i) {
        Button* b = button(IDC_USE_DIST + i);
        // A missing button is stored as unticked.
        win::write_profile_int(section(), condition_keys[i], b && b->check() ? 1 : 0);
    }
}

// The text is copied into name before the check, so after a false return name still holds the
// refused text. Callers must return at once, before they write anything to the profile.
bool CSearchPage::take_race_name(std::string& name) {
    name = item_text(IDC_RACENAME);
    if (race_name_acceptable(name)) return true;
    box(this, race_name_refused, "", win::mb_ok | win::mb_iconwarning);
    if (Edit* e = edit(IDC_RACENAME)) {
        e->set_focus();
        // Selects the whole text, so that typing replaces the refused name.
        e->set_sel(0, -1);
    }
    return false;
}

// Runs one search from the page's controls to the group's list: store the input, build the main
// condition, add the ticked detail conditions, search, then report to the parent. The four dialogs
// are never shown here; they serve as holders of the records and stay alive until the function
// ends, because setparam() is handed pointers obtained from them.
bool CSearchPage::Search() {
    // The condition dialogs as their sections hold them.
    CConditionDlg dist(dist_spec(), this), age(age_spec(), this), bet(bet_spec(), this), pace(pace_spec(), this);
    // Must come before main_condition(), which reads the members filled here rather than the
    // controls.
    if (!validate_and_store()) return false;
    tagKDetailRaceInfo info{};
    // The mode tells setparam() which part of info was filled: 0 for dates, 1 for meetings, 2 for
    // graded.
    const int mode = main_condition(info);
    auto ticked = [this](int id) {
        Button* b = button(id);
        return b && b->check();
    };
    // A null record stands for a condition whose box is not ticked.
    tagKDetailRaceDistEtc* d = ticked(IDC_USE_DIST) ? dist.dist_record() : nullptr;
    tagKDetailRaceAgeEtc* a = ticked(IDC_USE_AGE) ? age.age_record() : nullptr;
    tagKDetailRaceBetEtc* b = ticked(IDC_USE_BET) ? bet.bet_record() : nullptr;
    tagKDetailRacePaceEtc* p = ticked(IDC_USE_PACE) ? pace.pace_record() : nullptr;
    WaitCursor wait;
    create_SCP_wnd(0, 0);
    // On a negative result the parent gets no message, so the list keeps its rows. The SCP window
    // has to be destroyed on this path as well.
    if (search_->setparam(mode, &info, d, a, b, p, 0, 0) < 0) {
        destroy_SCP_wnd();
        return false;
    }
    int found = search_->search();
    // The parent handles the message before send() returns, so the rows, including their
    // get_placec() calls, are built while the SCP window still exists.
    if (Window* group = parent()) group->send(CRaceGroupDlg::WM_SEARCHED, static_cast<WParam>(found), 0);
    destroy_SCP_wnd();
    return true;
}

// ---- 3001 "日時・競馬場" ---------------------------------------------------------------------

namespace {
constexpr const char* date_section = "Search\\Detail\\Date";
}

CDatePage::CDatePage(ZOrivuDI* db, KSearchDetailRace* search) : CSearchPage(date_page_template(), db, search) {}
// Each page class destroys its window in its own destructor. By the time the base destructor runs,
// the derived part is gone and virtual calls no longer reach its overrides.
CDatePage::~CDatePage() { destroy(); }
const char* CDatePage::section() const { return date_section; }

void CDatePage::load() {
    // Dates are stored as year * 10000 + month * 100 + day. The defaults 101 and 1231 have year 0,
    // which is not in the combo, so they fall back to the first year with January 1 and the last
    // year with December 31.
    const int from = win::get_profile_int(date_section, "datefrom", 101);
    const int to = win::get_profile_int(date_section, "dateto", 1231);
    ComboBox* fy = combo(IDC_FROM_YEAR);
    ComboBox* ty = combo(IDC_TO_YEAR);
    fill_years(fy, db_);
    fill_years(ty, db_);
    select_year(fy, from / 10000, 0);
    select_year(ty, to / 10000, ty ? ty->count() - 1 : 0);
    // For example 20240315 splits into month 20240315 / 100 % 100 = 3 and day 20240315 % 100 = 15,
    // which become the combo indexes 2 and 14.
    int parts[2][2] = {{from / 100 % 100, from % 100}, {to / 100 % 100, to % 100}};
    int ids[2][2] = {{IDC_FROM_MONTH, IDC_FROM_DAY}, {IDC_TO_MONTH, IDC_TO_DAY}};
    for (int e = 0; e < 2; ++e) {
        if (ComboBox* m = combo(ids[e][0])) {
            for (int i = 1; i <= 12; ++i) m->add_string(format("%2d", i));
            m->set_cur_sel(pick(parts[e][0] - 1, 12));
        }
        if (ComboBox* d = combo(ids[e][1])) {
            for (int i = 1; i <= 31; ++i) d->add_string(format("%2d", i));
            d->set_cur_sel(pick(parts[e][1] - 1, 31));
        }
    }
    // One bit per place, in the order of the buttons from IDC_PLACE_FIRST, plus place_all_bit for
    // the "all" box. With nothing saved, just the "all" bit is set.
    const int places = win::get_profile_int(date_section, "place", 1 << place_all_bit);
    for (int i = 0; i < place_count; ++i)
        if (Button* b = button(IDC_PLACE_FIRST + i)) b->set_check(places >> i & 1);
    if (Button* b = button(IDC_PLACE_ALL)) b->set_check(places >> place_all_bit & 1);
    // Has to follow the line that sets the "all" box, because it reads that box to decide whether
    // the place buttons are enabled.
    follow_all();
    load_condition_boxes();
    fill_race_numbers(win::get_profile_int(date_section, "race", 0));
    if (Edit* e = edit(IDC_RACENAME)) e->set_limit(name_bytes);
    set_item_text(IDC_RACENAME, win::get_profile_string(date_section, "racename", ""));
    if (Button* b = button(IDC_MONTH_RANGE)) b->set_check(win::get_profile_int(date_section, "montype", 0) ? 1 : 0);
}

// Changes only whether the place buttons are enabled, not their ticks. The ticks are still saved
// while "all" is on, so unticking "all" brings the earlier choice back into use.
void CDatePage::follow_all() {
    Button* all = button(IDC_PLACE_ALL);
    bool on = all && all->check();
    for (int i = 0; i < place_count; ++i)
        if (Window* w = item(IDC_PLACE_FIRST + i)) w->enable(!on);
}

bool CDatePage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id == IDC_PLACE_ALL) {
        follow_all();
        return true;
    }
    return CSearchPage::on_command(id, code, control);
}

// Both refusals, no place and a bad race name, come before the first profile write, so refused
// input leaves the saved settings untouched. The members may already have changed by then.
bool CDatePage::validate_and_store() {
    auto date = [this](int year_id, int month_id, int day_id) {
        ComboBox* m = combo(month_id);
        ComboBox* d = combo(day_id);
        // Combo indexes start at 0, hence the + 1: index 2 is March. A missing month or day combo
        // counts as 1.
        return year_of(combo(year_id)) * 10000 + (m ? m->cur_sel() + 1 : 1) * 100 + (d ? d->cur_sel() + 1 : 1);
    };
    from_ = date(IDC_FROM_YEAR, IDC_FROM_MONTH, IDC_FROM_DAY);
    to_ = date(IDC_TO_YEAR, IDC_TO_MONTH, IDC_TO_DAY);
    places_ = 0;
    for (int i = 0; i < place_count; ++i)
        if (Button* b = button(IDC_PLACE_FIRST + i); b && b->check()) places_ |= 1 << i;
    if (Button* b = button(IDC_PLACE_ALL); b && b->check()) places_ |= 1 << place_all_bit;
    if (places_ == 0) {
        box(this, "競馬場を設定してください", "", win::mb_ok | win::mb_iconwarning);
        if (Window* w = item(IDC_PLACE_ALL)) w->set_focus();
        return false;
    }
    if (!take_race_name(racename_)) return false;
    ComboBox* r = combo(IDC_RACENO);
    race_ = r ? std::max(r->cur_sel(), 0) : 0;
    Button* mt = button(IDC_MONTH_RANGE);
    montype_ = mt && mt->check() ? 1 : 0;
    win::write_profile_int(date_section, "datefrom", from_);
    win::write_profile_int(date_section, "dateto", to_);
    win::write_profile_int(date_section, "place", places_);
    win::write_profile_int(date_section, "race", race_);
    store_condition_boxes();
    win::write_profile_string(date_section, "racename", racename_.c_str());
    win::write_profile_int(date_section, "montype", montype_);
    return true;
}

int CDatePage::main_condition(tagKDetailRaceInfo& info) {
    auto& x = info.dates;
    // A reversed range is put in order only for the search. from_ and to_ were saved as entered,
    // so the page comes back the way the user left it.
    x.datefrom = std::min(from_, to_);
    x.dateto = std::max(from_, to_);
    // The "all" bit wins over single places and is replaced by the full mask; otherwise the mask
    // keeps just the place bits.
    x.places = places_ >> place_all_bit & 1 ? place_all : places_ & place_all;
    x.raceno = race_;
    x.racenofrom = x.racenoto = 0;
    // Points into the racename_ member, so that string must not change before the search is done.
    // An empty name is passed as null, not as an empty string.
    x.racename = racename_.empty() ? nullptr : racename_.c_str();
    x.monthonly = montype_;
    return 0;
}

// ---- 3004 "開催" -------------------------------------------------------------------------------

namespace {
constexpr const char* meeting_section = "Search\\Detail\\Kaisai";
}

CMeetingPage::CMeetingPage(ZOrivuDI* db, KSearchDetailRace* search)
    : CSearchPage(meeting_page_template(), db, search) {}
CMeetingPage::~CMeetingPage() { destroy(); }
const char* CMeetingPage::section() const { return meeting_section; }

void CMeetingPage::load() {
    ComboBox* y = combo(IDC_YEAR);
    fill_years(y, db_);
    // The default 0 matches no year in the combo, so the last one is selected.
    select_year(y, win::get_profile_int(meeting_section, "year", 0), y ? y->count() - 1 : 0);
    // Describes one combo: its entries, its profile key and its default. The saved values and the
    // defaults are indexes, not the numbers displayed.
    struct List {
        int id;
        const char* const* texts;
        int count;
        const char* key;
        int def;
    };
    const List lists[] = {{IDC_PLACE, place_names, place_count, "place", 0},
                          {IDC_KAI_FROM, meeting_numbers, 9, "kaifrom", 0},
                          {IDC_NICHI_FROM, day_numbers, 10, "nichifrom", 0},
                          {IDC_KAI_TO, meeting_numbers, 9, "kaito", 8},
                          {IDC_NICHI_TO, day_numbers, 10, "nichito", 7}};
    for (const List& l : lists) {
        ComboBox* cb = combo(l.id);
        if (!cb) continue;
        for (int i = 0; i < l.count; ++i) cb->add_string(l.texts[i]);
        int v = win::get_profile_int(meeting_section, l.key, l.def);
        // An invalid saved index falls back to the list's own default; pick() would give 0, which
        // is wrong for the upper ends of the range.
        cb->set_cur_sel(v >= 0 && v < l.count ? v : l.def);
    }
    fill_race_numbers(win::get_profile_int(meeting_section, "race", 0));
    if (Edit* e = edit(IDC_RACENAME)) e->set_limit(name_bytes);
    set_item_text(IDC_RACENAME, win::get_profile_string(meeting_section, "racename", ""));
    load_condition_boxes();
}

bool CMeetingPage::validate_and_store() {
    auto sel = [this](int id) {
        ComboBox* cb = combo(id);
        return cb ? std::max(cb->cur_sel(), 0) : 0;
    };
    // The year is kept as the year itself, while the other choices are kept as combo indexes, with
    // no selection counting as 0.
    year_ = year_of(combo(IDC_YEAR));
    place_ = sel(IDC_PLACE);
    kaifrom_ = sel(IDC_KAI_FROM);
    nichifrom_ = sel(IDC_NICHI_FROM);
    kaito_ = sel(IDC_KAI_TO);
    nichito_ = sel(IDC_NICHI_TO);
    race_ = sel(IDC_RACENO);
    if (!take_race_name(racename_)) return false;
    win::write_profile_int(meeting_section, "year", year_);
    win::write_profile_int(meeting_section, "place", place_);
    win::write_profile_int(meeting_section, "kaifrom", kaifrom_);
    win::write_profile_int(meeting_section, "nichifrom", nichifrom_);
    win::write_profile_int(meeting_section, "kaito", kaito_);
    win::write_profile_int(meeting_section, "nichito", nichito_);
    win::write_profile_int(meeting_section, "race", race_);
    store_condition_boxes();
    win::write_profile_string(meeting_section, "racename", racename_.c_str());
    return true;
}

int CMeetingPage::main_condition(tagKDetailRaceInfo& info) {
    auto& x = info.meetings;
    x.year = year_;
    // The single place becomes a bit mask like the one on the date page: index 4 gives 1 << 4 =
    // 16.
    x.place = 1 << place_;
    x.kaifrom = kaifrom_ + 1;
    x.dayfrom = nichifrom_ + 1;
    x.kaito = kaito_ + 1;
    x.dayto = nichito_ + 1;
    // A reversed range: the meetings (with their days) or, within one
    // meeting, the days change places.
    if (x.kaito < x.kaifrom) {
        // For example meeting 3, day 2 to meeting 1, day 5 becomes meeting 1, day 5 to meeting 3,
        // day 2. Each day has to travel with its meeting.
        std::swap(x.kaifrom, x.kaito);
        std::swap(x.dayfrom, x.dayto);
    } else if (x.kaito == x.kaifrom && x.dayto < x.dayfrom) {
        std::swap(x.dayfrom, x.dayto);
    }
    x.raceno = race_;
    x.racenofrom = x.racenoto = 0;
    x.racename = racename_.empty() ? nullptr : racename_.c_str();
    return 1;
}

// ---- 3003 "重賞" ---------------------------------------------------------------------------------

namespace {
constexpr const char* grade_section = "Search\\Detail\\Grade";
}

CGradePage::CGradePage(ZOrivuDI* db, KSearchDetailRace* search) : CSearchPage(grade_page_template(), db, search) {}
CGradePage::~CGradePage() { destroy(); }
const char* CGradePage::section() const { return grade_section; }

void CGradePage::load() {
    grade_ = win::get_profile_int(grade_section, "grade", 0);
    // grade_ must stay within 0 to 2: it picks the radio button here and indexes a three-element
    // array in main_condition().
    if (grade_ < 0 || grade_ > 2) grade_ = 0;
    check_radio_button(IDC_GRADE1, IDC_GRADE3, IDC_GRADE1 + grade_);
    fill_names();
    load_condition_boxes();
}

// Runs again at each click on a grade, so the combo is emptied first. execname() takes the grade
// counted from 1 and returns how many names getname() can then deliver. With no names nothing is
// selected, and validate_and_store() later ends the search.
void CGradePage::fill_names() {
    ComboBox* cb = combo(IDC_GRADE_NAME);
    if (!cb) return;
    cb->reset_content();
    int n = search_->execname(grade_ + 1);
    for (int i = 0; i < n; ++i) cb->add_string(search_->getname(i));
    if (cb->count() > 0) cb->set_cur_sel(0);
}

bool CGradePage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id >= IDC_GRADE1 && id <= IDC_GRADE3) {
        grade_ = id - IDC_GRADE1;
        fill_names();
        return true;
    }
    return CSearchPage::on_command(id, code, control);
}

bool CGradePage::validate_and_store() {
    int checked = checked_radio_button(IDC_GRADE1, IDC_GRADE3);
    grade_ = checked ? checked - IDC_GRADE1 : 0;
    ComboBox* cb = combo(IDC_GRADE_NAME);
    name_ = cb && cb->cur_sel() >= 0 ? cb->text_at(cb->cur_sel()) : std::string();
    // The grade and the ticks are saved even when there is no race name and the search does not go
    // ahead.
    win::write_profile_int(grade_section, "grade", grade_);
    store_condition_boxes();
    // No graded race of this grade is held: nothing to look for.
    return !name_.empty();
}

int CGradePage::main_condition(tagKDetailRaceInfo& info) {
    // Points into the name_ member, which has to stay unchanged until the search has finished.
    info.graded.name = name_.c_str();
    // The values fall as the index rises: grade_ 0 gives 256, 1 gives 128 and 2 gives 64.
    const int bits[3] = {256, 128, 64};
    info.graded.grade = bits[grade_];
    return 2;
}

// ---- 3000 "レース群の選択" ------------------------------------------------------------------------

CRaceGroupDlg::CRaceGroupDlg(Window* parent) : Dialog(race_group_template()), parent_(parent) {}

CRaceGroupDlg::~CRaceGroupDlg() {
    // Destroying the window here, while this class's window_proc() is still in effect, lets its
    // destroy branch free the race copies held by the rows.
    destroy();
    // Pages are windows of this dialog: gone with it, their objects now.
    grade_.reset();
    meeting_.reset();
    date_.reset();
}

// Clears the previous result first, so m_count and m_codes describe this run alone. Returns 1 only
// when on_ok() has filled them.
int CRaceGroupDlg::DoModal() {
    m_count = 0;
    m_codes.clear();
    return do_modal(parent_) == 1 ? 1 : 0;
}

CSearchPage* CRaceGroupDlg::page(int index) const {
    switch (index) {
        case 0: return date_.get();
        case 1: return meeting_.get();
        case 2: return grade_.get();
        default: return nullptr;
    }
}

bool CRaceGroupDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Made on the first run and kept for later ones, so m_pDB must be set before DoModal(). The
    // pages created below receive a plain pointer to this object and must not outlive it.
    if (!search_) search_ = std::make_unique<KSearchDetailRace>(m_pDB);
    if (ListView* list = list_view(IDC_GROUP_LIST)) {
        const Font& f = dialog_font();
        int fixed = scale_width(68, f) + scale_width(40, f) + scale_width(24, f) + scale_width(64, f);
        // The name column takes what the four fixed columns and a vertical scroll bar leave, but
        // never less than a scaled 60.
        int name_width = list->client_rect().width() - system_metric(sm::cx_vscroll) - fixed;
        list->insert_column(0, "年月日", 0, scale_width(68, f));
        list->insert_column(1, "場所", 0, scale_width(40, f));
        list->insert_column(2, "R", 1, scale_width(24, f));
        list->insert_column(3, "レース名", 0, std::max(name_width, scale_width(60, f)));
        list->insert_column(4, "距離", 2, scale_width(64, f));
        list->set_extended_style(lvs_ex::full_row_select);
    }
    if (TabControl* tab = this->tab(IDC_GROUP_TAB)) {
        pages_.attach(tab);
        date_ = std::make_unique<CDatePage>(m_pDB, search_.get());
        meeting_ = std::make_unique<CMeetingPage>(m_pDB, search_.get());
        grade_ = std::make_unique<CGradePage>(m_pDB, search_.get());
        pages_.add_page(*date_, "日時・競馬場");
        pages_.add_page(*meeting_, "開催");
        pages_.add_page(*grade_, "重賞");
        tab->set_cur_sel(0);
        pages_.show_selected();
        tab->set_focus();
    }
    for (int id : {int(id::ok), int(IDC_GROUP_DELETE_ALL), int(IDC_GROUP_DELETE)})
        if (Window* w = item(id)) w->enable(false);
    // False tells the dialog manager to leave the focus alone, since it was just set to the tab
    // control.
    return false;
}

LResult CRaceGroupDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_SEARCHED) {
        // OK is off while rows are being added; enable_buttons(), at the end of AppendRaces(),
        // turns it on again if the list has rows, including those from earlier searches.
        if (Window* ok = item(id::ok)) ok->enable(false);
        std::vector<KRaceList*> found;
        for (int i = 0;; ++i) {
            // The results have no count here: result() is asked for one index after another until
            // it returns null.
            KRaceList* r = search_->result(i);
            if (!r) break;
            found.push_back(r);
        }
        const int count = static_cast<int>(w);
        AppendRaces(found);
        if (count > 0)
            if (Window* list = item(IDC_GROUP_LIST)) list->set_focus();
        return 0;
    }
    // The dialog gets this message before its child windows are destroyed, so the list can still
    // be read. The item data is a plain pointer that the list does not free.
    if (m == msg::destroy) {
        // The rows' copies go with the rows.
        if (ListView* list = list_view(IDC_GROUP_LIST))
            for (int i = 0; i < list->item_count(); ++i) delete row_race(i);
        last_race_ = nullptr;
    }
    return Dialog::window_proc(m, w, l);
}

KRaceList* CRaceGroupDlg::row_race(int row) const {
    ListView* list = list_view(IDC_GROUP_LIST);
    return list ? reinterpret_cast<KRaceList*>(list->item_data(row)) : nullptr;
}

// Adds to the rows already present, so several searches build up one group. codes_ holds the codes
// of the listed races, and a race whose code is already there is skipped.
void CRaceGroupDlg::AppendRaces(const std::vector<KRaceList*>& races) {
    ListView* list = list_view(IDC_GROUP_LIST);
    if (!list) return;
    const bool was_empty = list->item_count() == 0;
    for (KRaceList* r : races) {
        std::string code = r->getcode();
        if (!codes_.insert(code).second) continue;
        // The row owns this copy and does not depend on the search's own results. It is freed when
        // the row is deleted, when the list is cleared, or when the window is destroyed.
        auto* copy = new KRaceList(*r);
        const int date = copy->getdate();
        int row = list->insert_item(list->item_count(), format("%4d/%02d/%02d", date / 10000, date / 100 % 100, date % 100));
        // Attached before the row can be selected, because the item_changed handler fetches the
        // race through row_race(). The date text above turns 20240315 into "2024/03/15".
        list->set_item_data(row, reinterpret_cast<std::intptr_t>(copy));
        char place[64] = {};
        get_placec(code.c_str(), place, sizeof place);
        list->set_item_text(row, 1, place);
        list->set_item_text(row, 2, format("%d", copy->getno()));
        list->set_item_text(row, 3, copy->getname());
        list->set_item_text(row, 4, copy->getdistance());
        if (was_empty && row == 0) {
            list->select_item(0);
            last_row_ = 0;
            last_race_ = copy;
        }
    }
    show_count();
    enable_buttons();
}

void CRaceGroupDlg::show_count() {
    ListView* list = list_view(IDC_GROUP_LIST);
    int n = list ? list->item_count() : 0;
    set_item_text(IDC_GROUP_COUNT, n > 0 ? format("%d件 ", n) : std::string());
}

void CRaceGroupDlg::enable_buttons() {
    ListView* list = list_view(IDC_GROUP_LIST);
    bool rows = list && list->item_count() > 0;
    for (int id : {int(id::ok), int(IDC_GROUP_DELETE_ALL), int(IDC_GROUP_DELETE)})
        if (Window* w = item(id)) w->enable(rows);
}

LResult CRaceGroupDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_GROUP_TAB && hdr.code == tcn::sel_change) {
        pages_.show_selected();
        return 0;
    }
    if (hdr.id == IDC_GROUP_LIST && hdr.code == lvn::column_click) {
        sort_by(reinterpret_cast<const ListNotify&>(hdr).column);
        return 0;
    }
    if (hdr.id == IDC_GROUP_LIST && hdr.code == lvn::item_changed) {
        ListView* list = list_view(IDC_GROUP_LIST);
        int row = list ? list->selected_item() : -1;
        // When the selection is lost, the last row is deliberately kept, so that delete_selected()
        // can fall back on it.
        if (row >= 0) {
            last_row_ = row;
            last_race_ = row_race(row);
        }
        bool any = list && list->item_count() > 0 && row >= 0;
        for (int id : {int(IDC_GROUP_DELETE_ALL), int(IDC_GROUP_DELETE)})
            if (Window* w = item(id)) w->enable(any);
        return 0;
    }
    return Dialog::on_notify(hdr);
}

void CRaceGroupDlg::sort_by(int column) {
    ListView* list = list_view(IDC_GROUP_LIST);
    if (!list || (column != 0 && column != 1)) return;
    if (column == 0) {
        // The sign turns the order round: with 1 the earlier date comes first, with -1 the later
        // one. The flag flips after each sort, so the next click reverses the order.
        const int dir = date_ascending_ ? 1 : -1;
        list->sort_items([dir](std::intptr_t a, std::intptr_t b) {
            int da = reinterpret_cast<KRaceList*>(a)->getdate(), db = reinterpret_cast<KRaceList*>(b)->getdate();
            return dir * (da < db ? -1 : da > db ? 1 : 0);
        });
        date_ascending_ = !date_ascending_;
    } else {
        // The race names' bytes.
        const int dir = name_ascending_ ? 1 : -1;
        list->sort_items([dir](std::intptr_t a, std::intptr_t b) {
            std::string na = reinterpret_cast<KRaceList*>(a)->getname(), nb = reinterpret_cast<KRaceList*>(b)->getname();
            int c = na.compare(nb);
            return dir * (c < 0 ? -1 : c > 0 ? 1 : 0);
        });
        name_ascending_ = !name_ascending_;
    }
    int sel = list->selected_item();
    if (sel >= 0) {
        // Sorting moves the selected race to another row, so the remembered row number has to be
        // read afresh.
        last_row_ = sel;
        last_race_ = row_race(sel);
    }
}

bool CRaceGroupDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id == IDC_GROUP_DELETE) {
        delete_selected();
        return true;
    }
    if (code == bn::clicked && id == IDC_GROUP_DELETE_ALL) {
        delete_all();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

void CRaceGroupDlg::delete_selected() {
    ListView* list = list_view(IDC_GROUP_LIST);
    if (!list || list->item_count() == 0) return;
    int row = list->selected_item();
    if (row < 0) row = last_row_;
    if (row < 0 || row >= list->item_count()) return;
    KRaceList* race = row_race(row);
    // The code is copied out now because it is needed for the lookup and for codes_, and race is
    // freed further down.
    std::string code = race ? race->getcode() : std::string();
    // Looks for the same race among the search's results and removes it there too. If it is not
    // among them, the loop simply ends at the null result.
    for (int i = 0;; ++i) {
        KRaceList* r = search_->result(i);
        if (!r) break;
        if (r->getcode() == code) {
            search_->delete_result(i);
            break;
        }
    }
    // Forgetting the code lets a later search add this race again.
    codes_.erase(code);
    list->delete_item(row);
    delete race;
    last_race_ = nullptr;
    last_row_ = -1;
    const int left = list->item_count();
    if (left > 0) {
        // Selects the row that moved up into the gap, or the new last one. Deleting row 2 of 5
        // selects row 2 again; deleting row 4 selects row 3.
        int next = row < left ? row : left - 1;
        list->select_item(next);
        last_row_ = next;
        last_race_ = row_race(next);
    }
    show_count();
    if (left == 0)
        if (Window* ok = item(id::ok)) ok->enable(false);
    if (left == 0 || list->selected_item() < 0)
        for (int id : {int(IDC_GROUP_DELETE_ALL), int(IDC_GROUP_DELETE)})
            if (Window* w = item(id)) w->enable(false);
}

void CRaceGroupDlg::delete_all() {
    // Goes from the last index down, so that a deletion does not shift the results still to be
    // deleted.
    for (int i = search_->getracecount() - 1; i >= 0; --i) search_->delete_result(i);
    if (ListView* list = list_view(IDC_GROUP_LIST)) {
        // The copies must be freed before the rows go, since the item data holds the pointers to
        // them.
        for (int i = 0; i < list->item_count(); ++i) delete row_race(i);
        list->delete_all_items();
    }
    codes_.clear();
    last_row_ = -1;
    last_race_ = nullptr;
    set_item_text(IDC_GROUP_COUNT, "");
    for (int id : {int(id::ok), int(IDC_GROUP_DELETE_ALL), int(IDC_GROUP_DELETE)})
        if (Window* w = item(id)) w->enable(false);
}

void CRaceGroupDlg::on_ok() {
    ListView* list = list_view(IDC_GROUP_LIST);
    const int n = list ? list->item_count() : 0;
    const std::string caption = dialog_template().caption;
    // Above refuse_above the dialog stays open with a warning. Between the two limits the user is
    // asked, and any answer but yes also returns to the dialog with the result untouched.
    if (n > refuse_above) {
        box(this, "レース数が多すぎます。\n検索条件を変更してレース数を減らしてください。", caption,
            win::mb_ok | win::mb_iconwarning);
        return;
    }
    if (n > ask_above && box(this, "レース数が多いため、集計に時間がかかります。\nよろしいですか？", caption,
                             win::mb_yesno | win::mb_iconquestion) != win::id_yes)
        return;
    WaitCursor wait;
    m_codes.clear();
    m_codes.reserve(static_cast<std::size_t>(n) * 12);
    for (int i = 0; i < n; ++i) {
        KRaceList* r = row_race(i);
        std::string code = r ? r->getcode() : std::string();
        // Each race takes exactly 12 bytes, padded with blanks or cut, with no separator. Race i
        // starts at i * 12, so the third one starts at 24. A row without a race still adds 12
        // blanks, which keeps m_codes in step with m_count.
        code.resize(12, ' ');
        m_codes.insert(m_codes.end(), code.begin(), code.end());
    }
    m_count = n;
    end_dialog(1);
}

// Empties the result, so a caller that reads it after a cancel finds no races; DoModal() then
// returns 0.
void CRaceGroupDlg::on_cancel() {
    m_count = 0;
    m_codes.clear();
    end_dialog(0);
}
