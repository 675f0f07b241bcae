// The race-day window's frame: the day's list from the betting service or
// the local cards, the bought tickets settled, the summary page, the timer
// and the commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "shell/options.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/raceday/today.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tflogic/server_wait.h"
#include "tflogic/tok.h"
#include "tfprefs/COptionProperty.h"
#include "tfprefs/account.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "ui/app.h"
#include "ui/bars.h"
#include "ui/dc.h"
#include "ui/shell.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

// Records are handed out by the data library or taken from alloc_data, so they go back through
// release_data and not through delete.
void RecordRelease::operator()(void* p) const { release_data(p); }

namespace {

// Read once by each frame's constructor, so a replacement affects only the frames created after it
// was set.
TodayTimers* g_timers = nullptr;

// Gives null while there is no application object or no main window; callers test for it before
// sending.
Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), dark = rgb(20, 47, 126),
                light_blue = rgb(224, 240, 251), grey = rgb(220, 220, 220);

const char* const weekday[7] = {"日", "月", "火", "水", "木", "金", "土"};
const char* const weather_names[7] = {"", "晴", "曇", "雨", "小雨", "雪", "小雪"};
const char* const going_names[5] = {"", "良", "稍重", "重", "不良"};

// Reads exactly n characters, with no terminator needed. A single non-digit, a space included,
// makes the result -1, so "07" gives 7 and " 7" gives -1. Callers have to handle the -1 before
// storing it in an unsigned field.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// Packs the date as year, month, day into one number, in which month 3 and day 5 end in 0305. Such
// numbers compare in calendar order, which the filters and the search for the earliest date rely
// on.
int today_date() {
    win::LocalTime t = win::local_time();
    return t.year * 10000 + t.month * 100 + t.day;
}

// The window's own timers.
class WindowTimers : public TodayTimers {
public:
    // The repeat flag is not used here: the window timer goes on firing, and on_timer stops the
    // pause timer itself to make it a one-shot.
    void start(CTodayFrame& f, std::uintptr_t id, unsigned ms, bool) override { f.set_timer(id, ms); }
    void stop(CTodayFrame& f, std::uintptr_t id) override { f.kill_timer(id); }
};
WindowTimers window_timers;

// Null when there is no program object, or when it has no such font.
const Font* gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}
const Font* pgothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

}  // namespace

// Has to be called before a frame is constructed, because the frame keeps the source it found
// then.
void set_today_timers(TodayTimers* source) { g_timers = source; }

// Trailing slashes are stripped from the host before the path is added, so a setting with or
// without them gives the same address.
std::string race_flash_url() {
    // The data service's host (profile OPTION RACEFLASHSERVER); the default
    // is a placeholder a user sets, like the help server's.
    std::string host = win::get_profile_string("OPTION", "RACEFLASHSERVER", "");
    if (host.empty()) host = default_race_flash_server;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + race_flash_path;
}

// ---- construction -------------------------------------------------------------

CTodayFrame::CTodayFrame() : races_(today_capacity) {
    // Without a replacement source the window's own timers serve.
    timers_ = g_timers ? g_timers : &window_timers;
    map_command(ID_REFRESH, [this] {
        CBusyWnd busy(this);
        refresh(true);
    });
    map_command(ID_RACE_FLASH, [this] { race_flash(); });
    map_command(ID_TODAY_SKIP, [this] { skip_tick(); });
    map_command(ID_TODAY_CLEAR, [this] { clear_menu_cache(); });
}

// The job goes first, since its completion calls back into this object, and the secrets are
// overwritten before the window is destroyed.
CTodayFrame::~CTodayFrame() {
    quiet_job_.reset();
    wipe_account();
    destroy();
}

// Overwrites the characters before clearing, because clear alone only sets the length and leaves
// the old text in the buffer. With held_ down, a timed refresh has no secrets to go online with
// and reads the cache.
void CTodayFrame::wipe_account() {
    std::fill(pin_.begin(), pin_.end(), '\0');
    std::fill(pars_.begin(), pars_.end(), '\0');
    pin_.clear();
    pars_.clear();
    held_ = false;
}

// Gives null for an index out of range, an empty place and a block with no records, so callers
// need just one test. The frame keeps ownership; the pointer ends with the next release_cards.
const char* CTodayFrame::card(int i) const {
    if (i < 0 || i >= today_capacity) return nullptr;
    void* a = cards_[static_cast<std::size_t>(i)].get();
    return a && get_rec_size(a) > 0 ? static_cast<const char*>(a) : nullptr;
}

// count is set on every path. A block without records gives a pointer with count 0, so loops have
// to go by count and not by the pointer alone.
const char* CTodayFrame::runners(int i, int& count) const {
    count = 0;
    if (i < 0 || i >= today_capacity) return nullptr;
    void* a = runners_[static_cast<std::size_t>(i)].get();
    if (!a) return nullptr;
    count = get_rec_size(a);
    return static_cast<const char*>(a);
}

// Checks against race_count_, not the capacity, so the unused places at the end give an empty
// label.
std::string CTodayFrame::race_label(int i) const {
    if (i < 0 || i >= race_count_) return {};
    const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
    char text[128];
    std::snprintf(text, sizeof text, "%d回%s%d日%dＲ", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi, r.race);
    return text;
}

int CTodayFrame::report(const std::string& text, const char* caption, unsigned flags) {
    // Returns as if the box had been confirmed, which lets callers treat both ways alike.
    if (quiet_) {
        // A timed refresh asks nothing: its failures are told in the status bar.
        if (auto* main = dynamic_cast<CMainFrame*>(mdi_frame())) main->m_wndStatusBar.set_message(text);
        return win::id_ok;
    }
    return desk_message(this, text, caption, flags);
}

// ---- loading ------------------------------------------------------------------

MenuAnswer ask_menu(int online, int year, const tfprefs::BettingAccount& account) {
    // Works only from its arguments and touches no frame, which is what lets timed_refresh run it
    // on another thread.
    MenuAnswer m;
    tfbets::BetMenuAsk ask;
    ask.online = ask.log_in = online != 0;
    // The service's failures of 10000 and more end the attempt; a lower
    // one (outside its hours) goes on to the menu.
    ask.login_ends_from = 10000;
    ask.year = year;
    ask.inet_id = account.inet_id.c_str();
    ask.subscriber = account.subscriber.c_str();
    // Reading the cache needs no secrets, so they are handed over only for an online request.
    ask.pin = online ? account.pin.c_str() : "";
    ask.pars = online ? account.pars.c_str() : "";
    tfbets::BetMenu got = tfbets::ask_bet_menu(ask, m.races);
    m.login_failed = got.login_failed;
    m.login_code = got.login_code;
    m.login_text = std::move(got.login_text);
    m.n = got.count;
    m.code = got.code;
    m.text = std::move(got.text);
    return m;
}

// The account of a fetch, checked before any login: 1 ready, 0 its secrets
// not given, -1 not set (said).
int CTodayFrame::account_of(int online, tfprefs::BettingAccount& account) {
    // The secrets are read only for an online fetch the user started; a
    // timed refresh uses the ones the user's last refresh read.
    const bool secrets = online && !quiet_;
    // A timed refresh asks for the ids only; the secrets are then filled in below from the copy
    // the frame holds.
    switch (tfprefs::account_for_login(this, secrets ? tfprefs::AccountNeeds::secrets : tfprefs::AccountNeeds::ids,
                                       account)) {
    case tfprefs::AccountFor::ready: break;
    case tfprefs::AccountFor::not_set:
        // While open holds the box back, the failure is only noted; open shows it after the local
        // cards have been tried.
        if (hold_account_box_) account_box_held_ = true;
        else
            report(quiet_ ? std::string(today_no_account_text) : tfprefs::account_not_set_text(),
                   tfprefs::account_not_set_caption, win::mb_ok | win::mb_iconerror);
        return -1;
    case tfprefs::AccountFor::declined: return 0;
    }
    // A timed refresh borrows the held secrets. A refresh by the user replaces them: the old ones
    // are wiped first, the new ones stored, and held_ marks them as usable.
    if (online && quiet_) {
        account.pin = pin_;
        account.pars = pars_;
    } else if (online) {
        wipe_account();
        pin_ = account.pin;
        pars_ = account.pars;
        held_ = true;
    }
    return 1;
}

// Returns 1 with a list, 0 when this way gave none and -1 when the account is not set. load tries
// the other way only after 0. The counters are cleared first, so every early return leaves an
// empty list.
int CTodayFrame::fetch_bet_races(int online) {
    race_count_ = card_count_ = meeting_count_ = 0;
    earliest_ = 0;
    // A timed refresh goes online only with the secrets the user's last
    // refresh read; without them it reads the cache.
    if (online && quiet_ && !held_) return 0;
    tfprefs::BettingAccount account;
    if (const int rc = account_of(online, account); rc <= 0) return rc;
    const int year = win::local_time().year;
    MenuAnswer answer;
    // The cached menu is a file of the client's: only the service is waited
    // for. Stopped, the cached menu follows.
    if (online) {
        if (!wait_for_server(this, "情報取得中", [&] { answer = ask_menu(online, year, account); },
                             ServerStop::allowed))
            return 0;
    } else {
        answer = ask_menu(online, year, account);
    }
    // The message for a failure was already given inside take_menu; 0 merely lets the caller try
    // the other source.
    if (!take_menu(online, year, answer)) return 0;
    if (online) {
        const std::string inet_id = account.inet_id;
        // A copy of just the listed races, without the unused places of races_, for the refund
        // call to work on.
        const std::vector<WagerBetRace> listed(races_.begin(), races_.begin() + race_count_);
        wait_for_server(
            this, "情報取得中",
            [&] { TFWAGER_GetRefund(inet_id.c_str(), listed.data(), static_cast<int>(listed.size())); },
            ServerStop::allowed);
    }
    // The refunds do not decide the result: the list stands even when their fetch was stopped.
    return 1;
}

// The service's answer made the day's list: false when it gave none (what
// failed said).
bool CTodayFrame::take_menu(int online, int year, MenuAnswer& m) {
    race_count_ = card_count_ = meeting_count_ = 0;
    earliest_ = 0;
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    // Three outcomes for a failed login. 10500 ends the attempt without a message. Code 0 and
    // out-of-hours go on silently to the menu. Other codes are reported, and those from 10000 up
    // end the attempt as well.
    if (m.login_failed) {
        if (m.login_code == 10500) return false;
        if (m.login_code != 0 && m.login_code != WAGER_OUTOFHOURS) {
            report(m.login_text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
            if (m.login_code >= 10000) return false;
        }
    }
    if (m.n <= 0) {
        // No cached menu yet is no race, not a failure.
        if (m.code != 0 && m.code != WAGER_OUTOFHOURS && !(m.code == WAGER_READFILE && !online))
            report(m.text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
        return false;
    }
    // Cut to the capacity, the fixed size of races_, before anything is copied.
    const int count = std::min(m.n, today_capacity);
    std::copy(m.races.begin(), m.races.begin() + count, races_.begin());
    std::span<WagerBetRace> list(races_.data(), static_cast<std::size_t>(count));
    // Meetings resolved: counted by the completion's own lookups.
    int meetings = 0;
    auto lookup = tfbets::default_meeting_lookup();
    // The lookup is wrapped only to count its successes. The completion sets the race codes and
    // dates that the loop below and finish_load read, so it has to come first.
    tfbets::complete_bet_races(list, year, [&](char* prefix, int place, int kai, int nichi, int y) {
        int rc = lookup(prefix, place, kai, nichi, y);
        if (rc > 0) ++meetings;
        return rc;
    });
    // Races without a date stay in the list but count neither as cards nor for the earliest date,
    // which load_bought_tickets uses as its key.
    for (const WagerBetRace& r : list) {
        if (r.date <= 0) continue;
        ++card_count_;
        if (earliest_ == 0 || r.date < earliest_) earliest_ = r.date;
    }
    race_count_ = count;
    meeting_count_ = meetings;
    return true;
}

// Lowers both flags together with the data, so that load_runners does not take the empty places
// for loaded ones.
void CTodayFrame::release_cards() {
    for (auto& c : cards_) c.reset();
    for (auto& r : runners_) r.reset();
    cards_loaded_ = runners_loaded_ = false;
}

// Appends one race built from a local card at race_count_ and takes ownership of the record, which
// must come from alloc_data. The caller has to make sure that race_count_ is still below
// today_capacity.
void CTodayFrame::enter_card_race(void* records, int index, bool special) {
    const char* rec = static_cast<const char*>(records);
    WagerBetRace& r = races_[static_cast<std::size_t>(race_count_)];
    r = WagerBetRace{};
    std::memcpy(r.racecode, rec, 12);
    r.place = static_cast<std::uint8_t>(tfbets::bet_place_of_racecourse(digits(rec, 2)));
    // A field that is not a number reads as -1, which would become 255 in these one-byte fields,
    // hence the floor of 0.
    r.kai = static_cast<std::uint8_t>(std::max(digits(rec + 16, 2), 0));
    r.nichi = static_cast<std::uint8_t>(std::max(digits(rec + 18, 2), 0));
    r.race = static_cast<std::uint8_t>(std::max(digits(rec + 10, 2), 0));
    // The two record layouts keep the number of runners in different places: three digits at 358
    // for a special entry, two at 337 for a card. The clamp keeps the result within one byte.
    const int runners = special ? digits(rec + 358, 3) : digits(rec + 337, 2);
    r.runners = static_cast<std::uint8_t>(std::clamp(runners, 0, 255));
    r.date = digits(rec + 2, 8);
    // Card and race share the same index, so this has to happen before race_count_ moves on.
    cards_[static_cast<std::size_t>(race_count_)].reset(records);
    (void)index;
    ++race_count_;
}

// Builds the list from the local race cards when the betting menu gave none. Without card days it
// hands over to the special entries, and nothing of the present state has been touched by then.
int CTodayFrame::load_card_races() {
    RecordPtr days(get_denmalist2date_ov(-today_date()));
    int ndays = days ? get_rec_size(days.get()) : 0;
    if (ndays <= 0) return load_special_races();
    release_cards();
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    race_count_ = card_count_ = meeting_count_ = 0;
    const auto* list = static_cast<const _tagRACELISTREC*>(days.get());
    // Taken from the first entry, so the day list has to begin with its earliest date.
    earliest_ = digits(list[0].RDATE, 8);
    for (int d = 0; d < ndays && race_count_ < today_capacity; ++d) {
        for (const RaceListCourse& m : list[d].COURSE) {
            // A blank or zero code ends the courses of a day before the array is full.
            if (m.CODE[0] == ' ' || m.CODE[0] == 0) break;
            ++meeting_count_;
            // Ten characters of the meeting, "00" for the race and the terminator fill the 13
            // bytes exactly; copying 3 bytes of "00" brings the terminator along.
            char code[13];
            std::memcpy(code, m.CODE, 10);
            std::memcpy(code + 10, "00", 3);
            RecordPtr all(get_denma2kcode(code));
            const int n = all ? get_rec_size(all.get()) : 0;
            for (int i = 0; i < n && race_count_ < today_capacity; ++i) {
                // Each race gets a block of its own because cards_ releases them one by one, while
                // the block read for the meeting is released at the end of this turn of the loop.
                void* one = alloc_data(static_cast<int>(sizeof(_tagRACEDREC)), 1);
                if (!one) break;
                std::memcpy(one, static_cast<const char*>(all.get()) + i * sizeof(_tagRACEDREC), sizeof(_tagRACEDREC));
                enter_card_race(one, i, false);
            }
        }
    }
    card_count_ = race_count_;
    cards_loaded_ = true;
    // mode_ tells where the list came from: 0 the betting menu, 1 the local cards, 2 the special
    // entries. Settling, voting and the odds simulator work only in mode 0.
    mode_ = 1;
    return 1;
}

// Goes through the records twice. The first pass only looks for entries from today on, so that the
// old list and cards are not thrown away when there are none.
int CTodayFrame::load_special_races() {
    RecordPtr all(get_tok2all());
    const int n = all ? get_rec_size(all.get()) : 0;
    const int today = today_date();
    // With no block this is null, but n is then 0 and neither loop reads it.
    const char* recs = static_cast<const char*>(all.get());
    const std::size_t width = sizeof(_tagRACEDREC);
    int counted = 0, first = 0;
    for (int i = 0; i < n; ++i) {
        int d = digits(recs + i * width + 2, 8);
        // Also drops records whose date is unreadable, as digits gives -1 for them.
        if (d < today) continue;
        ++counted;
        if (first == 0 || d < first) first = d;
    }
    if (counted == 0) return 0;
    release_cards();
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    race_count_ = card_count_ = meeting_count_ = 0;
    earliest_ = first;
    char prefix[11] = "";
    for (int i = 0; i < n && race_count_ < today_capacity; ++i) {
        const char* rec = recs + i * width;
        if (digits(rec + 2, 8) < today) continue;
        // The first ten characters name the meeting. Comparing with the previous record only is
        // enough while the records of a meeting stand together.
        if (std::memcmp(prefix, rec, 10) != 0) {
            std::memcpy(prefix, rec, 10);
            ++meeting_count_;
        }
        void* one = alloc_data(static_cast<int>(width), 1);
        if (!one) break;
        std::memcpy(one, rec, width);
        enter_card_race(one, i, true);
    }
    card_count_ = race_count_;
    cards_loaded_ = true;
    mode_ = 2;
    return 1;
}

// Tries the asked source and then the other one: load(1) goes service then cache, load(0) cache
// then service. If both give nothing, finish_load turns to the local cards.
int CTodayFrame::load(int online) {
    begin_load();
    // Without the account the other way would only log in to be refused
    // again: the one message says where the account is set.
    int listed = fetch_bet_races(online);
    if (listed == 0) listed = fetch_bet_races(!online);
    return finish_load(listed);
}

// Leaves cards_ and runners_ alone on purpose: finish_load compares the new list with them and
// keeps them if they still fit.
void CTodayFrame::begin_load() {
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    race_count_ = card_count_ = meeting_count_ = 0;
    tickets_.clear();
    settled_.clear();
}

// Completes a load for the user's and the timed refresh alike. Without a list its result is that
// of the local cards, where 0 means there is nothing to show at all.
int CTodayFrame::finish_load(int listed) {
    if (listed <= 0) {
        const int rc = load_card_races();
        load_bought_tickets();
        settle_tickets();
        return rc;
    }
    // Cards from a local list are dropped when the betting menu takes over, so that the comparison
    // below meets only cards loaded for such a menu.
    if (mode_ != 0) {
        release_cards();
        mode_ = 0;
    }
    // The cards stay only when every race with a date still has its own.
    bool same = cards_loaded_;
    bool dated = false;
    for (int i = 0; i < race_count_ && same; ++i) {
        const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        // A race without a date must not have a card; one at its index belonged to another race.
        if (r.date <= 0) {
            if (cards_[static_cast<std::size_t>(i)]) same = false;
            continue;
        }
        dated = true;
        const char* c = card(i);
        if (!c || std::memcmp(c, r.racecode, 12) != 0) same = false;
    }
    // Places past the end of the list have to be empty too. If the list shrank from 36 to 24
    // races, a card at index 24 or later forces a reload.
    for (int i = race_count_; i < today_capacity && same; ++i)
        if (cards_[static_cast<std::size_t>(i)]) same = false;
    // A list without any dated race reloads as well, since nothing in it was confirmed by a card.
    if (!same || !dated) {
        release_cards();
        for (int i = 0; i < race_count_; ++i) {
            const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
            if (r.date <= 0 || r.racecode[0] == ' ' || r.racecode[0] == 0) continue;
            // racecode is taken as 12 bytes and not as a terminated string; the temporary string
            // supplies the terminator.
            RecordPtr got(get_denma2code(std::string(r.racecode, 12).c_str()));
            if (got && get_rec_size(got.get()) == 1) cards_[static_cast<std::size_t>(i)] = std::move(got);
        }
        // Means that loading was tried, not that each race has a card; card still gives null for
        // the missing ones. Runners belong to the cards and are read again when next needed.
        cards_loaded_ = true;
        runners_loaded_ = false;
    }
    // What the timer fetches again stays with the races still listed.
    std::erase_if(auto_, [&](const auto& a) { return row_of(a.first) < 0; });
    // Needs earliest_ from the new list, and settling needs both the tickets and the final mode_,
    // so the order matters.
    load_bought_tickets();
    settle_tickets();
    return 1;
}

// Finds the tickets by the earliest listed date; without one the list stays empty.
void CTodayFrame::load_bought_tickets() {
    tickets_.clear();
    if (earliest_ <= 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", earliest_);
    RecordPtr got(get_buy_ticket2date(text));
    const int n = got ? get_rec_size(got.get()) : 0;
    const auto* recs = static_cast<const _tagBUYTICKETREC*>(got.get());
    // Copied out of the block, which is released when this returns.
    if (n > 0) tickets_.assign(recs, recs + n);
}

// Makes one result per ticket, in the same order as tickets_. In a local mode each ticket is
// settled against an empty list.
void CTodayFrame::settle_tickets() {
    settled_.clear();
    // Only the service's races settle: a local list has no refunds.
    std::span<const WagerBetRace> list = mode_ == 0 ? races() : std::span<const WagerBetRace>{};
    for (const _tagBUYTICKETREC& t : tickets_) settled_.push_back(tfbets::settle_ticket(list, t));
}

// Reads the runners only when they are first needed and once per set of cards. The result and
// people data are built again on every call in mode 0, even when the runners were already there.
void CTodayFrame::load_runners() {
    if (!cards_loaded_) return;
    if (!runners_loaded_) {
        for (int i = 0; i < race_count_; ++i) {
            const char* c = card(i);
            if (!c) continue;
            const std::string code(c, 12);
            // The source follows the mode: special entries have their own runner records, and
            // other lists use those of the race card.
            runners_[static_cast<std::size_t>(i)].reset(mode_ == 2 ? get_tokh2code(code.c_str())
                                                                   : get_denmah2code(code.c_str(), ""));
        }
        runners_loaded_ = true;
    }
    if (mode_ == 0) {
        build_results();
        build_people();
    }
}

// ---- the panes ----------------------------------------------------------------

std::unique_ptr<ViewBase> CTodayFrame::make_form_view() {
    auto v = std::make_unique<CTodayView>();
    // The raw pointer is kept for later calls, while ownership goes to the caller. It is usable
    // only as long as that view exists.
    view_ = v.get();
    return v;
}

CTodayView* CTodayFrame::view() const {
    return view_;
}

// Draws page 0 from the state of the last load: the time and the ticket totals on top, the
// meetings below. It has to run again after each load, as the page keeps no link to the lists.
void CTodayFrame::fill_summary(CPageView& v) {
    const Font* f = gothic9();
    const Font* pf = pgothic9();
    v.select_page(0);
    v.new_page(rgb(128, 186, 252), white, dark);
    v.new_line();
    static const int widths[11] = {4, 8, 10, 4, 8, 4, 12, 6, 9, 4, 12};
    v.make_table(f, 2, 11, widths);
    const win::LocalTime now = win::local_time();
    char text[256];
    std::snprintf(text, sizeof text, "%d月%2d日（%s）%02d：%02d", now.month, now.day, weekday[now.day_of_week % 7],
                  now.hour, now.minute);
    v.set_table_item_ex(pf, black, light_blue, 0, 10, 0, 0, 2, text);
    // Each heading's column is followed by its value columns: the heading at 0 has two values, at
    // 1 and 2, and the others have one each, at 4, 6, 8 and 10.
    const int heads[5] = {0, 3, 5, 7, 9};
    const char* names[5] = {"投票", "確定", "払戻", "回収率", "収支"};
    for (int i = 0; i < 5; ++i) v.set_table_item(f, white, dark, heads[i], 1, 0, 2, names[i]);
    const int values[6] = {1, 2, 4, 6, 8, 10};
    // Totals exist only for a list from the betting menu; in the other modes the value cells are
    // left blank and grey.
    if (mode_ == 0) {
        const tfbets::TicketTotals t = ticket_totals();
        std::string cells[6];
        cells[0] = std::to_string(t.tickets) + "点";
        cells[1] = yen_text(t.stake);
        cells[2] = std::to_string(t.settled) + "点";
        cells[3] = yen_text(t.returned);
        // Rate and balance count against the settled stake, not the whole stake, so open tickets
        // do not lower them. With 2000 settled and 1500 returned they are 75.0％ and -500. The test
        // also avoids a division by zero.
        if (t.settled_stake > 0) {
            std::snprintf(text, sizeof text, "%.1f％", 100.0 * static_cast<double>(t.returned) /
                                                           static_cast<double>(t.settled_stake));
            cells[4] = text;
            cells[5] = yen_text(t.returned - t.settled_stake);
        } else {
            cells[4] = "0.0％";
            cells[5] = "0円";
        }
        for (int i = 0; i < 6; ++i) v.set_table_item(f, black, white, values[i], 1, 2, 2, cells[i].c_str());
    } else {
        for (int c : values) v.set_table_item(f, black, grey, c, 1, 2, 2, " ");
    }
    v.new_line();
    if (race_count_ >= 1) {
        static const int one[1] = {30};
        // One row for the title and one for each meeting; row starts at 1 to leave the title its
        // place.
        v.make_table(f, meeting_count_ + 1, 1, one);
        int row = 1;
        if (mode_ == 0) {
            const int d = earliest_;
            // Month and day come out of the packed date: the last four digits 0305 give month 3
            // and day 5.
            std::snprintf(text, sizeof text, "%d月%2d日の開催", d / 100 % 100, d % 100);
            v.set_table_item(pf, white, dark, 0, 0, 0, 2, text);
            int last_place = -1, last_kai = -1, last_nichi = -1;
            for (const WagerBetRace& r : races()) {
                if (r.place == last_place && r.kai == last_kai && r.nichi == last_nichi) continue;
                last_place = r.place, last_kai = r.kai, last_nichi = r.nichi;
                // meeting_count_ holds only the meetings that were resolved, while this loop also
                // meets unresolved ones. The test keeps the rows inside the table.
                if (row > meeting_count_) break;
                // Weather and going are shown only when the weather is known; a going value
                // outside the table falls back to the empty name at 0.
                if (r.weather >= 1 && r.weather <= 6)
                    std::snprintf(text, sizeof text, "%d回%s%d日(%s 芝:%s ダ:%s)", r.kai,
                                  tfvote::CRefundDlg::course_name(r.place), r.nichi, weather_names[r.weather],
                                  going_names[r.turf <= 4 ? r.turf : 0], going_names[r.dirt <= 4 ? r.dirt : 0]);
                else
                    std::snprintf(text, sizeof text, "%d回%s%d日", r.kai, tfvote::CRefundDlg::course_name(r.place),
                                  r.nichi);
                v.set_table_item(f, black, white, 0, row++, 0, 2, text);
            }
        } else {
            v.set_table_item(pf, white, dark, 0, 0, 0, 2, "今週の開催");
            std::string last = "0000000000";
            for (int i = 0; i < race_count_ && row <= meeting_count_; ++i) {
                const char* c = card(i);
                // Skips races without a card and further races of the same meeting, compared by
                // the first ten characters of the code.
                if (!c || last == std::string(c, 10)) continue;
                last.assign(c, 10);
                const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
                const int d = digits(c + 2, 8);
                std::snprintf(text, sizeof text, "%d年%2d月%2d日 %d回%s%d日", d / 10000, d / 100 % 100, d % 100, r.kai,
                              tfvote::CRefundDlg::course_name(r.place), r.nichi);
                v.set_table_item(f, black, white, 0, row++, 0, 2, text);
            }
        }
        v.new_line();
    }
}

int CTodayFrame::summary_height(CPageView& v) {
    // The whole page above a horizontal scroll bar: the meetings' last row
    // stays in sight in a narrow window.
    return v.get_page_height(0) + system_metric(sm::cy_hscroll) + 2 * system_metric(sm::cy_edge);
}

bool CTodayFrame::on_create_client() {
    // The sale states by the clock before any page reads them.
    apply_closing_states(races());
    if (!CZqFrame::on_create_client()) return false;
    COptionProperty opt;
    // The options are read when the window is made; a later change does not reach a window that is
    // already open.
    interval_ = opt.m_todayUpdateInterval;
    auto_odds_ = opt.m_todayUpdateOdds;
    go_wait_race_ = opt.m_goWaitTimeRace;
    skip_ = false;
    ticks_ = 0;
    // An interval of 0 turns the timed refresh off altogether.
    if (interval_ != 0) arm_tick();
    return true;
}

// Stopped before it is started, so the next tick comes a full period from now.
void CTodayFrame::arm_tick() {
    timers_->stop(*this, today_tick_timer);
    timers_->start(*this, today_tick_timer, today_tick_ms, true);
}

void CTodayFrame::refresh(bool by_user) {
    // The user's refresh takes the place of a timed one under way.
    if (by_user) {
        quiet_job_.reset();
        pending_.clear();
        timers_->stop(*this, today_pause_timer);
    }
    WaitCursor wait;
    // Raised here and lowered at the end of after_load, so ticks that arrive in between are
    // dropped. The call to after_load must not be skipped.
    ++busy_;
    // Sends the messages of a timed refresh to the status bar and keeps it from asking for
    // secrets; after_load lowers it again.
    quiet_ = !by_user;
    load(1);
    after_load();
}

// The pages of the list just loaded, the timer again; the refresh is over.
void CTodayFrame::after_load() {
    apply_closing_states(races());
    // Lowered before the pages are rebuilt, so that whatever they report reaches the user in the
    // normal way.
    quiet_ = false;
    if (CPageView* s = summary_view()) {
        // The page is filled before its height is read, because the number of meetings decides the
        // height of the upper pane.
        fill_summary(*s);
        s->update_scroll_sizes();
        if (auto* sp = dynamic_cast<Splitter*>(s->parent())) {
            sp->set_row_info(0, summary_height(*s), 0);
            sp->recalc_layout();
        }
        s->invalidate();
    }
    if (CTodayView* v = view()) {
        v->rebuild_current();
        v->invalidate();
    }
    // Counting starts again after any refresh, so a refresh by the user also puts off the next
    // timed one.
    ticks_ = 0;
    if (interval_ != 0) arm_tick();
    ++refreshes_;
    // Pairs with the increment in refresh or timed_done; a caller that did not raise busy_ would
    // leave it below 0.
    --busy_;
}

bool CTodayFrame::asking() const { return quiet_job_ && quiet_job_->running(); }

// The timer's refresh: without the secrets of a user's refresh it reads the
// cached menu (no server asked); with them the service is asked on a
// thread of its own while the window goes on, and the answer is taken at a
// later turn of the loop.
void CTodayFrame::timed_refresh() {
    // Raised only around account_of, so that it uses the held secrets and reports to the status
    // bar. It is lowered before the wait, during which the user may act in the window.
    quiet_ = true;
    // Account and answer are shared with the job's functions, because this function returns long
    // before they run.
    auto account = std::make_shared<tfprefs::BettingAccount>();
    const int ready = held_ ? account_of(1, *account) : 0;
    quiet_ = false;
    if (ready <= 0) {
        refresh(false);
        start_timed_fetches();
        return;
    }
    const int year = win::local_time().year;
    auto answer = std::make_shared<MenuAnswer>();
    quiet_job_ = std::make_unique<QuietServerJob>(
        [account, answer, year] {
            *answer = ask_menu(1, year, *account);
            // Clears this request's copy of the secrets as soon as the answer is in; the frame's
            // own copy stays for the next timed refresh.
            account->wipe();
        },
        [this, answer](bool ran) { timed_menu(*answer, ran); });
}

// Takes the answer of the timed request. The old list stays up until now, since begin_load is
// called only here. When the job did not run or gave no list, the cached menu is read instead.
void CTodayFrame::timed_menu(MenuAnswer& answer, bool ran) {
    quiet_ = true;
    begin_load();
    const bool listed = ran && take_menu(1, win::local_time().year, answer);
    if (!listed) {
        timed_done(fetch_bet_races(0));
        return;
    }
    COptionProperty opt;
    // A copy for the job's thread: races_ may change in the window while the refunds are being
    // asked for.
    auto list = std::make_shared<std::vector<WagerBetRace>>(races_.begin(), races_.begin() + race_count_);
    quiet_job_ = std::make_unique<QuietServerJob>(
        [list, inet_id = opt.m_inetId] {
            TFWAGER_GetRefund(inet_id.c_str(), list->data(), static_cast<int>(list->size()));
        },
        [this](bool) { timed_done(1); });
}

// Common end of both timed ways, with or without a new list. Raises busy_ for after_load to lower,
// finishes the load quietly and then starts the odds fetches.
void CTodayFrame::timed_done(int listed) {
    ++busy_;
    quiet_ = true;
    finish_load(listed);
    after_load();
    start_timed_fetches();
}

// The races whose odds the timer fetches again, one after the other.
void CTodayFrame::start_timed_fetches() {
    if (!auto_odds_) return;
    // Holds race ids and not rows, as a refresh between two fetches may reorder the list.
    pending_.clear();
    for (int i = 0; i < race_count_; ++i)
        if (auto_flags(i) != 0) pending_.push_back(tfbets::bet_race_id(races_[static_cast<std::size_t>(i)]));
    if (!pending_.empty()) start_auto_fetches(0);
}

void CTodayFrame::on_timer(std::uintptr_t id) {
    // The timer repeats by itself, so it is stopped here to give one pause per start.
    if (id == today_pause_timer) timers_->stop(*this, id);
    if (id == today_tick_timer || id == today_pause_timer) {
        timer_fired(id);
        return;
    }
    CZqFrame::on_timer(id);
}

// Sorts out what a timer means: the pause timer goes on with the odds fetches, and the tick timer
// counts towards the next refresh.
void CTodayFrame::timer_fired(std::uintptr_t id) {
    if (id == today_pause_timer) {
        // The pause after a timed fetch is over: the next race.
        if (!pending_.empty()) start_auto_fetches(0);
        return;
    }
    if (id != today_tick_timer) return;
    // A tick while a refresh or a fetch runs (inside its message box, or
    // asking the service) is dropped.
    if (busy_ > 0 || !pending_.empty() || asking()) return;
    // Uses up the user's request to skip: this one tick is dropped without being counted.
    if (skip_) {
        skip_ = false;
        return;
    }
    // With an interval of 3 the refresh starts on the third counted tick; after_load sets the
    // count back to 0.
    if (++ticks_ < interval_) return;
    timed_refresh();
}

void CTodayFrame::start_auto_fetches(std::size_t) {
    if (pending_.empty()) return;
    // The race where the list has it now; gone, nothing is fetched for it.
    const tfbets::BetRaceId race = pending_.front();
    // Taken off the queue before the fetch, so that an empty queue afterwards means that this was
    // the last race.
    pending_.erase(pending_.begin());
    const int row = row_of(race);
    const int flags = row >= 0 ? auto_flags(row) : 0;
    // Nothing is fetched when the race is gone, has no card, or has neither an odds kind nor the
    // weights among its flags. Reopening alone is no reason to fetch.
    if (row < 0 || !card(row) || !(flags & (0x3F | auto_weights))) {
        // An empty answer with no flags keeps the chain going: the next race follows after the
        // usual pause and no card is reopened.
        timed_fetch_done({}, 0, RaceDataAnswer{});
        return;
    }
    const std::string code(races_[static_cast<std::size_t>(row)].racecode, 12);
    auto answer = std::make_shared<RaceDataAnswer>();
    // The request is built here, in the window's thread, and moves into the job as a value. The
    // job's thread thus reads neither races_ nor the frame.
    quiet_job_ = std::make_unique<QuietServerJob>(
        [answer, ask = race_data_ask(row, flags & 0x3F, (flags & auto_weights) != 0)] { *answer = ask_race_data(ask); },
        [this, answer, code, flags](bool ran) {
            // A job that did not run is marked as failed, so it is reported and no card is
            // reopened.
            if (!ran) answer->rc = -1;
            timed_fetch_done(code, flags, *answer);
        });
}

// A timed fetch answered: what failed goes to the status bar, the card is
// opened again; then the pause before the next race, as a one-shot timer:
// the window paints.
void CTodayFrame::timed_fetch_done(const std::string& code, int flags, const RaceDataAnswer& answer) {
    if (answer.rc < 0) {
        quiet_ = true;
        report(race_data_failure(answer, code, false), "", win::mb_ok | win::mb_iconinformation);
        quiet_ = false;
    } else if (answer.failed == RaceDataAnswer::none && (flags & auto_reopen) && !code.empty()) {
        if (Window* main = main_window())
            send_message(main->handle(), WM_REOPEN_DENMA, reinterpret_cast<WParam>(code.c_str()), 0);
    }
    // Arms the pause only while races are left; a negative wait setting counts as 0.
    if (!pending_.empty())
        timers_->start(*this, today_pause_timer, static_cast<unsigned>(std::max(go_wait_race_, 0)), false);
}

// Gathers by value all that a request needs, so that it can be used away from the list it came
// from. The code is copied as 12 bytes.
RaceDataAsk race_data_ask(const WagerBetRace& r, int kinds, bool weights, std::string label) {
    COptionProperty opt;
    RaceDataAsk a;
    a.inet_id = opt.m_inetId;
    a.racecode.assign(r.racecode, 12);
    a.kai = r.kai;
    a.nichi = r.nichi;
    a.runners = r.runners;
    a.kinds = kinds;
    a.weights = weights;
    a.label = std::move(label);
    return a;
}

RaceDataAsk CTodayFrame::race_data_ask(int row, int kinds, bool weights) const {
    // The tfdesk:: prefix is needed because the member of the same name hides the free function.
    // row must be valid, as it is not checked here.
    return tfdesk::race_data_ask(races_[static_cast<std::size_t>(row)], kinds, weights, race_label(row));
}

// Gives the race's present index, or a negative value when the list no longer has it.
int CTodayFrame::row_of(const tfbets::BetRaceId& race) const { return tfbets::bet_race_index(races(), race); }

// Turns a row of the page as drawn into a row of the present list. If the race drawn at row 2 now
// stands at 5, the result is 5; if it is gone, -1. Before any page was recorded, the row is taken
// as it is.
int CTodayFrame::row_now(int page_row) const {
    if (page_races_.empty()) return page_row >= 0 && page_row < race_count_ ? page_row : -1;
    if (page_row < 0 || page_row >= static_cast<int>(page_races_.size())) return -1;
    return row_of(page_races_[static_cast<std::size_t>(page_row)]);
}

// Records which race stands on each row of the page just made, for row_now. Has to be called
// whenever the race page is drawn anew, or clicks would go to the races of the old page.
void CTodayFrame::race_page_made() {
    page_races_.clear();
    for (const WagerBetRace& r : races()) page_races_.push_back(tfbets::bet_race_id(r));
}

// A race without an entry gives 0, which keeps it out of the timed fetches.
int CTodayFrame::auto_flags(int i) const {
    if (i < 0 || i >= race_count_) return 0;
    const tfbets::BetRaceId race = tfbets::bet_race_id(races_[static_cast<std::size_t>(i)]);
    for (const auto& [id, flags] : auto_)
        if (id == race) return flags;
    return 0;
}

// Adds an entry with flags 0 when the race has none, so the result can always be assigned to.
int& CTodayFrame::auto_of(const tfbets::BetRaceId& race) {
    for (auto& [id, flags] : auto_)
        if (id == race) return flags;
    return auto_.emplace_back(race, 0).second;
}

namespace {

constexpr const char* race_gone_text = "このレースは現在の一覧にありません。";

}  // namespace

// Handles a click on a race: fetches its data after a choice of kinds, opens its card, or both.
// The race is looked up again after the dialog and after the wait, since a refresh may have
// changed the list meanwhile.
void CTodayFrame::race_action(int page_row, bool fetch, bool open_card) {
    int row = row_now(page_row);
    if (row < 0) {
        // Only a row the page really showed is worth a message; an index outside the page is
        // ignored.
        if (page_row >= 0 && page_row < static_cast<int>(page_races_.size()))
            desk_message(this, race_gone_text, "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // The race by what it is: a reload under the dialog or the wait below
    // may put it elsewhere in the list, or take it away.
    const tfbets::BetRaceId race = tfbets::bet_race_id(races_[static_cast<std::size_t>(row)]);
    const bool has_card = card(row) != nullptr;
    tfvote::CTfwagerDataSelDlg dlg;
    if (fetch) {
        COptionProperty opt;
        if (opt.m_inetId.empty()) {
            desk_message(this, "INET-IDが設定されていません。", "", win::mb_ok | win::mb_iconinformation);
            return;
        }
        dlg.m_showCard = has_card ? 1 : 0;
        if (dlg.do_modal(this) != id::ok) return;
        row = row_of(race);
        if (row < 0) {
            desk_message(this, race_gone_text, "", win::mb_ok | win::mb_iconinformation);
            return;
        }
        const tfvote::DataChoice& c = dlg.m_choice;
        WagerChoice w;
        w.win = c.win, w.quinella = c.quinella, w.exacta = c.exacta, w.trio = c.trio, w.trifecta = c.trifecta;
        w.weights = c.weight;
        const RaceDataAsk ask =
            race_data_ask(row, wager_odds_kinds(w, races_[static_cast<std::size_t>(row)].kinds), w.weights);
        RaceDataAnswer got;
        // Keeps timer ticks from starting a refresh while the wait runs its own message loop. It
        // is lowered before any return, stopped or not.
        ++busy_;
        const bool ran = wait_for_server(this, (ask.label + " 情報取得中").c_str(), [&] { got = ask_race_data(ask); },
                                         ServerStop::allowed);
        --busy_;
        if (!ran) return;
        if (got.rc < 0) {
            desk_message(this, race_data_failure(got, ask.racecode, false), "", win::mb_ok | win::mb_iconinformation);
            return;
        }
        int flags = 0;
        // With bit 0x10000 set in rc the flags stay 0, so the timer does not fetch this race
        // again. Otherwise the kinds just chosen are what the timer repeats.
        if (!(got.rc & 0x10000)) {
            flags = ask.kinds;
            if (ask.weights) flags |= auto_weights;
            if (has_card && c.show_card) flags |= auto_reopen;
        }
        // Stored under the race's id, so the choice follows the race through later lists. A new
        // choice replaces the former one, and 0 ends the repeated fetches.
        auto_of(race) = flags;
        // After a fetch the card opens if either the dialog's choice or the click asked for it;
        // without a local card there is nothing to open.
        if (!(has_card && (c.show_card || open_card))) return;
    } else if (!(has_card && open_card)) {
        return;
    }
    row = row_of(race);
    if (row < 0 || !card(row)) return;
    CBusyWnd busy(this);
    Window* main = main_window();
    if (!main) return;
    // Special entries are handed over as the record itself, other races by their code. The record
    // belongs to cards_ and the string is a temporary, so both pointers are for use during the
    // call only.
    if (mode_ == 2)
        send_message(main->handle(), WM_OPEN_DENMA_REC, reinterpret_cast<WParam>(card(row)), 0);
    else
        send_message(main->handle(), WM_REOPEN_DENMA,
                     reinterpret_cast<WParam>(std::string(races_[static_cast<std::size_t>(row)].racecode, 12).c_str()),
                     0);
}

// Only for a race from the betting menu with a local card; otherwise the click does nothing.
void CTodayFrame::open_odds_simulator(int page_row) {
    const int row = row_now(page_row);
    if (mode_ != 0 || row < 0 || !card(row)) return;
    CBusyWnd busy(this);
    const std::string code(races_[static_cast<std::size_t>(row)].racecode, 12);
    if (Window* main = main_window())
        send_message(main->handle(), WM_OPEN_ODDSSIM, reinterpret_cast<WParam>(code.c_str()), 0);
}

void CTodayFrame::open_vote(int page_row) {
    const int row = row_now(page_row);
    // Voting needs the service's race record, so a local list is ignored without a message.
    if (mode_ != 0) return;
    if (row < 0) {
        if (page_row >= 0 && page_row < static_cast<int>(page_races_.size()))
            desk_message(this, race_gone_text, "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // The dialog copies the record it is handed before this returns.
    const WagerBetRace race = races_[static_cast<std::size_t>(row)];
    if (Window* main = main_window()) send_message(main->handle(), WM_OPEN_VOTE, reinterpret_cast<WParam>(&race), 0);
}

void CTodayFrame::on_watch_list_changed() {
    if (CTodayView* v = view()) v->watch_changed();
}

// Removes this year's cached menu and then refreshes as the user's own refresh does, so that the
// list cannot come from the old file.
void CTodayFrame::clear_menu_cache() {
    char folder[1024] = "";
    TFWAGER_GetDataSavePath(folder);
    char name[64];
    std::snprintf(name, sizeof name, "tfwager%d.html", win::local_time().year);
    // Passing an error code keeps remove from throwing; a file that is not there or cannot be
    // deleted does not stop the refresh.
    std::error_code ec;
    // With no folder given nothing is removed, since the bare name would mean a file in the
    // current directory.
    if (folder[0]) std::filesystem::remove(win::to_fs_path(std::string(folder)) / name, ec);
    CBusyWnd busy(this);
    refresh(true);
}

void CTodayFrame::race_flash() { open_url(race_flash_url()); }

void CTodayFrame::on_close() {
    // Job, timers, queue and secrets are dealt with before the base class closes the window, so
    // nothing of this frame's timed work is left to act on a closing one.
    quiet_job_.reset();
    if (interval_ != 0) timers_->stop(*this, today_tick_timer);
    timers_->stop(*this, today_pause_timer);
    pending_.clear();
    wipe_account();
    CZqFrame::on_close();
}

void CTodayFrame::release_object() {
    // A window gone without its close: no timer of it stays armed, no
    // conversation of it goes on.
    quiet_job_.reset();
    timers_->stop(*this, today_tick_timer);
    timers_->stop(*this, today_pause_timer);
    pending_.clear();
    // The cards, runners and tickets are freed here and do not wait for the destructor.
    release_cards();
    tickets_.clear();
    settled_.clear();
    wipe_account();
}

// Drawn in code, each shape over the one before: the sheet, its red band, then a green oval whose
// white middle leaves a ring.
std::shared_ptr<Bitmap> today_icon() {
    auto b = std::make_shared<Bitmap>(32, 32, sys_color(syscolor::btn_face));
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 0)});
    dc.select_brush(Brush{false, rgb(255, 255, 255)});
    dc.rectangle({4, 3, 28, 29});
    dc.fill_rect({5, 4, 27, 10}, rgb(200, 30, 30));
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 120, 0)});
    dc.select_brush(Brush{false, rgb(60, 170, 60)});
    dc.ellipse({8, 14, 25, 26});
    dc.select_brush(Brush{false, rgb(255, 255, 255)});
    dc.ellipse({12, 17, 21, 23});
    return b;
}

FramePtr open_today(const OpenRequest&) {
    auto frame = std::make_unique<CTodayFrame>();
    // Kind, key and title are set before open, which may already show message boxes.
    frame->m_kind = today_kind;
    frame->m_key = today_key;
    frame->m_title = today_title;
    // A frame that found nothing to list is destroyed here, and the caller gets null.
    return frame->open() ? std::move(frame) : nullptr;
}

bool CTodayFrame::open() {
    // Without the account the local cards follow its box; with nothing to
    // list at all, the one box says so.
    hold_account_box_ = true;
    // Starts from the cached menu, so the service is asked only when the cache gives no list; the
    // local cards come last.
    const int listed = load(0);
    hold_account_box_ = false;
    if (!listed) {
        desk_message(main_window(), today_no_race_day_text, "", win::mb_ok | win::mb_iconinformation);
        return false;
    }
    // The held message is shown only once there is something to list. Without a list the box above
    // is the only one.
    if (account_box_held_)
        report(tfprefs::account_not_set_text(), tfprefs::account_not_set_caption, win::mb_ok | win::mb_iconerror);
    account_box_held_ = false;
    return true;
}

}  // namespace tfdesk
