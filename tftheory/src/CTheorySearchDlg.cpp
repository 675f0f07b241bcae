// The search dialog "検索" (132): name, keyword, item-name, category and
// date conditions narrowing the theory store's filter set, which decides
// what the main list shows. Its settings live in the profile section SEARCH.
#include <cstring>
#include <ctime>

#include "templates.h"
#include "tfbase/records.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/registry.h"

namespace tftheory {

using namespace ui;

namespace {

constexpr const char* section = "SEARCH";
// The pickers' range; a stored time outside it reads as now.
std::time_t picker_low() {
    // tm_year counts from 1900 and tm_mon from 0, so 90 with the month left at zero is 1 January
    // 1990, 00:00 local time. tm_isdst = -1 lets mktime work out daylight saving for that date; a
    // zero would claim standard time.
    std::tm t{};
    t.tm_year = 90;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    return std::mktime(&t);
}
// The last second of 31 December 2037 local time: 137 + 1900 gives the year, and month 11 is
// December. That is still before January 2038, where a signed 32-bit time runs out, so a time
// within the range survives the cast to int in save_settings.
std::time_t picker_high() {
    std::tm t{};
    t.tm_year = 137;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    t.tm_isdst = -1;
    return std::mktime(&t);
}
// Both ends count as inside. A stored 0, for example, is in 1970, below picker_low(), and comes
// back as now.
std::time_t within_pickers(long long stored, std::time_t now) {
    if (stored < picker_low() || stored > picker_high()) return now;
    return static_cast<std::time_t>(stored);
}

}  // namespace

SearchSettings CTheorySearchDlg::load_settings() {
    SearchSettings s;
    const std::time_t now = std::time(nullptr);
    // now serves both as the default for a missing entry and as the replacement for one out of
    // range, so a first run starts with both pickers at the same moment.
    s.from = within_pickers(win::get_profile_int(section, "FDATE", static_cast<int>(now)), now);
    s.to = within_pickers(win::get_profile_int(section, "TDATE", static_cast<int>(now)), now);
    s.name = win::get_profile_string(section, "VNAME", "");
    s.keyword = win::get_profile_string(section, "VKEYWD", "");
    s.item = win::get_profile_string(section, "VITEM", "");
    s.vdate = win::get_profile_int(section, "VDATE", 0);
    // The date choice is one of five, 0 to 4; a stored 5 or -1 falls back to 0, so the radio group
    // gets a usable index.
    if (s.vdate < 0 || s.vdate > 4) s.vdate = 0;
    // Not range-checked here because the number of categories is known only once the combo is
    // filled; on_init_dialog does that check.
    s.category = win::get_profile_int(section, "CATEGORY", 0);
    return s;
}

void CTheorySearchDlg::save_settings(const SearchSettings& s) {
    win::write_profile_int(section, "FDATE", static_cast<int>(s.from));
    win::write_profile_int(section, "TDATE", static_cast<int>(s.to));
    win::write_profile_string(section, "VNAME", s.name.c_str());
    win::write_profile_string(section, "VKEYWD", s.keyword.c_str());
    win::write_profile_string(section, "VITEM", s.item.c_str());
    win::write_profile_int(section, "VDATE", s.vdate);
    win::write_profile_int(section, "CATEGORY", s.category);
}

CTheorySearchDlg::CTheorySearchDlg(Window* parent) : Dialog(search_template()) { (void)parent; }

// destroy() runs here, while this class's members and overrides still exist. From the base
// destructor, virtual calls such as window_proc would no longer reach this class.
CTheorySearchDlg::~CTheorySearchDlg() { destroy(); }

// The settings, the combo's lines and the pickers' ranges are prepared before the base class
// initialises, so that a transfer through do_data_exchange finds them ready.
bool CTheorySearchDlg::on_init_dialog() {
    m_settings = load_settings();
    vdate_ = m_settings.vdate;
    ComboBox* c = combo(IDC_SRCH_CATEGORY);
    c->add_string(no_category_text);
    auto* all = static_cast<_tagTHNAMEREC*>(get_category_all());
    for (int i = 0, n = get_rec_size(all); i < n; ++i) c->add_string(std::string(all[i].TEXT, strnlen(all[i].TEXT, sizeof all[i].TEXT)));
    release_data(all);
    for (int id : {IDC_SRCH_FROM, IDC_SRCH_TO}) date_time(id)->set_range_time(picker_low(), picker_high());
    if (auto* link = dynamic_cast<Static*>(item(IDC_SRCH_LINK))) link->set_link(true);
    Dialog::on_init_dialog();
    // An index past the categories selects none.
    if (m_settings.category < 0 || m_settings.category >= c->count()) c->set_cur_sel(-1);
    return true;
}

void CTheorySearchDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_SRCH_NAME, m_settings.name);
    ddv_max_chars(dx, m_settings.name, 255);
    ddx_text(dx, IDC_SRCH_KEYWORD, m_settings.keyword);
    ddv_max_chars(dx, m_settings.keyword, 255);
    ddx_text(dx, IDC_SRCH_ITEM, m_settings.item);
    ddv_max_chars(dx, m_settings.item, 255);
    ddx_radio(dx, IDC_SRCH_NONE, vdate_);
    ddx_cb_index(dx, IDC_SRCH_CATEGORY, m_settings.category);
    if (dx.saving()) {
        // The radio group works on vdate_ rather than on the setting itself, so that a negative
        // value, no button chosen, can be turned into 0 before it is searched with or saved.
        m_settings.vdate = vdate_ < 0 ? 0 : vdate_;
        m_settings.from = date_time(IDC_SRCH_FROM)->time();
        m_settings.to = date_time(IDC_SRCH_TO)->time();
        // No selection in the combo reads as a negative index and is stored as 0, the line for no
        // category.
        if (m_settings.category < 0) m_settings.category = 0;
    } else {
        date_time(IDC_SRCH_FROM)->set_time(m_settings.from);
        date_time(IDC_SRCH_TO)->set_time(m_settings.to);
    }
}

bool CTheorySearchDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_SRCH_ALL && code == bn::clicked) {
        search_all();
        return true;
    }
    if (id == IDC_SRCH_LINK && code == stn::clicked) {
        open_item_page();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

LResult CTheorySearchDlg::window_proc(Message m, WParam w, LParam l) {
    // The link is blue, as links are.
    if (m == msg::ctl_color_static && w && item(IDC_SRCH_LINK) &&
        static_cast<Handle>(l) == item(IDC_SRCH_LINK)->handle()) {
        auto* c = reinterpret_cast<CtlColor*>(w);
        c->text = rgb(0, 0, 255);
        c->background = sys_color(syscolor::btn_face);
        c->transparent = true;
        return 1;
    }
    return Dialog::window_proc(m, w, l);
}

void CTheorySearchDlg::open_item_page() {
    WaitCursor wait;
    open_url(web_server() + item_page_path);
}

// Runs the search and keeps the dialog open, since nothing here ends it. If the exchange or the
// search fails, the method returns before the main window is told and before the settings are
// saved.
void CTheorySearchDlg::on_ok() {
    if (!update_data(true)) return;
    SearchOutcome r;
    {
        // The inner block ends the wait cursor before the result message is shown.
        WaitCursor wait;
        std::string category;
        // run_search gets the category as its text; index 0 leaves the string empty.
        if (m_settings.category > 0) category = combo(IDC_SRCH_CATEGORY)->text_at(m_settings.category);
        r = run_search(m_settings, category, local_date(std::time(nullptr)));
    }
    if (!r.ok) return;
    show_message(this, win::mb_ok | win::mb_iconinformation, "%s", r.message.c_str());
    if (Window* main = Application::instance() ? Application::instance()->main_window() : nullptr)
        main->send(WM_THEORY_CHANGED, 0, 0);
    save_settings(m_settings);
}

// Drops the filter instead of running a search. The fields are still read first, so a failed
// exchange stops it, and the conditions typed so far are saved for the next opening.
void CTheorySearchDlg::search_all() {
    if (!update_data(true)) return;
    WaitCursor wait;
    delete_usedcodes();
    if (Window* main = Application::instance() ? Application::instance()->main_window() : nullptr)
        main->send(WM_THEORY_CHANGED, 0, 0);
    save_settings(m_settings);
}

}  // namespace tftheory
