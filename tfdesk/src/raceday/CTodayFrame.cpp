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
#include "tflogic/tok.h"
#include "tfprefs/COptionProperty.h"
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

void RecordRelease::operator()(void* p) const { release_data(p); }

namespace {

TodayTimers* g_timers = nullptr;

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), dark = rgb(20, 47, 126),
                light_blue = rgb(224, 240, 251), grey = rgb(220, 220, 220);

const char* const weekday[7] = {"日", "月", "火", "水", "木", "金", "土"};
const char* const weather_names[7] = {"", "晴", "曇", "雨", "小雨", "雪", "小雪"};
const char* const going_names[5] = {"", "良", "稍重", "重", "不良"};

int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

int today_date() {
    win::LocalTime t = win::local_time();
    return t.year * 10000 + t.month * 100 + t.day;
}

// The window's own timers.
class WindowTimers : public TodayTimers {
public:
    void start(CTodayFrame& f, std::uintptr_t id, unsigned ms, bool) override { f.set_timer(id, ms); }
    void stop(CTodayFrame& f, std::uintptr_t id) override { f.kill_timer(id); }
};
WindowTimers window_timers;

const Font* gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}
const Font* pgothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

}  // namespace

void set_today_timers(TodayTimers* source) { g_timers = source; }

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
    timers_ = g_timers ? g_timers : &window_timers;
    map_command(ID_REFRESH, [this] {
        CBusyWnd busy(this);
        refresh(true);
    });
    map_command(ID_RACE_FLASH, [this] { race_flash(); });
    map_command(ID_TODAY_SKIP, [this] { skip_tick(); });
    map_command(ID_TODAY_CLEAR, [this] { clear_menu_cache(); });
}

CTodayFrame::~CTodayFrame() {
    wipe_account();
    destroy();
}

void CTodayFrame::wipe_account() {
    std::fill(pin_.begin(), pin_.end(), '\0');
    std::fill(pars_.begin(), pars_.end(), '\0');
    pin_.clear();
    pars_.clear();
    held_ = false;
}

const char* CTodayFrame::card(int i) const {
    if (i < 0 || i >= today_capacity) return nullptr;
    void* a = cards_[static_cast<std::size_t>(i)].get();
    return a && get_rec_size(a) > 0 ? static_cast<const char*>(a) : nullptr;
}

const char* CTodayFrame::runners(int i, int& count) const {
    count = 0;
    if (i < 0 || i >= today_capacity) return nullptr;
    void* a = runners_[static_cast<std::size_t>(i)].get();
    if (!a) return nullptr;
    count = get_rec_size(a);
    return static_cast<const char*>(a);
}

std::string CTodayFrame::race_label(int i) const {
    if (i < 0 || i >= race_count_) return {};
    const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
    char text[128];
    std::snprintf(text, sizeof text, "%d回%s%d日%dＲ", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi, r.race);
    return text;
}

int CTodayFrame::report(const std::string& text, const char* caption, unsigned flags) {
    if (quiet_) {
        // A timed refresh asks nothing: its failures are told in the status bar.
        if (auto* main = dynamic_cast<CMainFrame*>(mdi_frame())) main->m_wndStatusBar.set_message(text);
        return win::id_ok;
    }
    return desk_message(this, text, caption, flags);
}

// ---- loading ------------------------------------------------------------------

int CTodayFrame::fetch_bet_races(int online) {
    race_count_ = card_count_ = meeting_count_ = 0;
    earliest_ = 0;
    COptionProperty opt;
    const int year = win::local_time().year;
    char text[1024] = "";
    // A timed refresh goes online only with the secrets the user's last
    // refresh read; without them it reads the cache.
    if (online && quiet_ && !held_) return 0;
    if (online) {
        char session[128] = "";
        if (!TFWAGER_Login(opt.m_inetId.c_str(), session)) {
            text[0] = 0;
            int code = TFWAGER_GetLastError(text);
            if (code == 10500) return 0;
            if (code != 0 && code != WAGER_OUTOFHOURS) {
                report(text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
                if (code >= 10000) return 0;
            }
        }
    }
    if (opt.m_inetId.empty() || opt.m_patUser.empty() || !opt.HasSecret(COptionProperty::secret_account)) {
        const std::string text = quiet_ ? std::string(today_no_account_text)
                                        : std::string(today_no_account_text) + "\n" + today_account_place_text;
        report(text, "エラー", win::mb_ok | win::mb_iconerror);
        return -1;
    }
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    int n = 0;
    if (online) {
        // The secrets are read only for an online fetch; a timed refresh uses
        // the ones the user's last refresh read, else the cache.
        if (quiet_) {
            n = TFWAGER_GetBetRaces(1, year, opt.m_inetId.c_str(), opt.m_patUser.c_str(), pin_.c_str(), pars_.c_str(),
                                    races_.data(), today_capacity);
        } else {
            if (!opt.LoadSecrets(this, COptionProperty::secret_account)) return 0;
            wipe_account();
            pin_ = opt.m_patPass;
            pars_ = opt.m_pars;
            held_ = true;
            n = TFWAGER_GetBetRaces(1, year, opt.m_inetId.c_str(), opt.m_patUser.c_str(), pin_.c_str(), pars_.c_str(),
                                    races_.data(), today_capacity);
        }
    } else {
        n = TFWAGER_GetBetRaces(0, year, opt.m_inetId.c_str(), opt.m_patUser.c_str(), "", "", races_.data(),
                                today_capacity);
    }
    if (n <= 0) {
        text[0] = 0;
        int code = TFWAGER_GetLastError(text);
        // No cached menu yet is no race, not a failure.
        if (code != 0 && code != WAGER_OUTOFHOURS && !(code == WAGER_READFILE && !online))
            report(text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
        std::fill(races_.begin(), races_.end(), WagerBetRace{});
        return 0;
    }
    const int count = std::min(n, today_capacity);
    std::span<WagerBetRace> list(races_.data(), static_cast<std::size_t>(count));
    // Meetings resolved: counted by the completion's own lookups.
    int meetings = 0;
    auto lookup = tfbets::default_meeting_lookup();
    tfbets::complete_bet_races(list, year, [&](char* prefix, int place, int kai, int nichi, int y) {
        int rc = lookup(prefix, place, kai, nichi, y);
        if (rc > 0) ++meetings;
        return rc;
    });
    for (const WagerBetRace& r : list) {
        if (r.date <= 0) continue;
        ++card_count_;
        if (earliest_ == 0 || r.date < earliest_) earliest_ = r.date;
    }
    race_count_ = count;
    meeting_count_ = meetings;
    if (online) TFWAGER_GetRefund(opt.m_inetId.c_str(), races_.data(), race_count_);
    return 1;
}

void CTodayFrame::release_cards() {
    for (auto& c : cards_) c.reset();
    for (auto& r : runners_) r.reset();
    cards_loaded_ = runners_loaded_ = false;
}

void CTodayFrame::enter_card_race(void* records, int index, bool special) {
    const char* rec = static_cast<const char*>(records);
    WagerBetRace& r = races_[static_cast<std::size_t>(race_count_)];
    r = WagerBetRace{};
    std::memcpy(r.racecode, rec, 12);
    r.place = static_cast<std::uint8_t>(tfbets::bet_place_of_racecourse(digits(rec, 2)));
    r.kai = static_cast<std::uint8_t>(std::max(digits(rec + 16, 2), 0));
    r.nichi = static_cast<std::uint8_t>(std::max(digits(rec + 18, 2), 0));
    r.race = static_cast<std::uint8_t>(std::max(digits(rec + 10, 2), 0));
    const int runners = special ? digits(rec + 358, 3) : digits(rec + 337, 2);
    r.runners = static_cast<std::uint8_t>(std::clamp(runners, 0, 255));
    r.date = digits(rec + 2, 8);
    cards_[static_cast<std::size_t>(race_count_)].reset(records);
    (void)index;
    ++race_count_;
}

int CTodayFrame::load_card_races() {
    RecordPtr days(get_denmalist2date_ov(-today_date()));
    int ndays = days ? get_rec_size(days.get()) : 0;
    if (ndays <= 0) return load_special_races();
    release_cards();
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    race_count_ = card_count_ = meeting_count_ = 0;
    const auto* list = static_cast<const _tagRACELISTREC*>(days.get());
    earliest_ = digits(list[0].RDATE, 8);
    for (int d = 0; d < ndays && race_count_ < today_capacity; ++d) {
        for (const RaceListCourse& m : list[d].COURSE) {
            if (m.CODE[0] == ' ' || m.CODE[0] == 0) break;
            ++meeting_count_;
            char code[13];
            std::memcpy(code, m.CODE, 10);
            std::memcpy(code + 10, "00", 3);
            RecordPtr all(get_denma2kcode(code));
            const int n = all ? get_rec_size(all.get()) : 0;
            for (int i = 0; i < n && race_count_ < today_capacity; ++i) {
                void* one = alloc_data(static_cast<int>(sizeof(_tagRACEDREC)), 1);
                if (!one) break;
                std::memcpy(one, static_cast<const char*>(all.get()) + i * sizeof(_tagRACEDREC), sizeof(_tagRACEDREC));
                enter_card_race(one, i, false);
            }
        }
    }
    card_count_ = race_count_;
    cards_loaded_ = true;
    mode_ = 1;
    return 1;
}

int CTodayFrame::load_special_races() {
    RecordPtr all(get_tok2all());
    const int n = all ? get_rec_size(all.get()) : 0;
    const int today = today_date();
    const char* recs = static_cast<const char*>(all.get());
    const std::size_t width = sizeof(_tagRACEDREC);
    int counted = 0, first = 0;
    for (int i = 0; i < n; ++i) {
        int d = digits(recs + i * width + 2, 8);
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

int CTodayFrame::load(int online) {
    std::fill(races_.begin(), races_.end(), WagerBetRace{});
    race_count_ = card_count_ = meeting_count_ = 0;
    tickets_.clear();
    settled_.clear();
    // Without the account the other way would only log in to be refused
    // again: the one message says where the account is set.
    int listed = fetch_bet_races(online);
    if (listed == 0) listed = fetch_bet_races(!online);
    if (listed <= 0) {
        const int rc = load_card_races();
        load_bought_tickets();
        settle_tickets();
        return rc;
    }
    if (mode_ != 0) {
        release_cards();
        mode_ = 0;
    }
    // The cards stay only when every race with a date still has its own.
    bool same = cards_loaded_;
    bool dated = false;
    for (int i = 0; i < race_count_ && same; ++i) {
        const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        if (r.date <= 0) {
            if (cards_[static_cast<std::size_t>(i)]) same = false;
            continue;
        }
        dated = true;
        const char* c = card(i);
        if (!c || std::memcmp(c, r.racecode, 12) != 0) same = false;
    }
    for (int i = race_count_; i < today_capacity && same; ++i)
        if (cards_[static_cast<std::size_t>(i)]) same = false;
    if (!same || !dated) {
        release_cards();
        for (int i = 0; i < race_count_; ++i) {
            const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
            if (r.date <= 0 || r.racecode[0] == ' ' || r.racecode[0] == 0) continue;
            RecordPtr got(get_denma2code(std::string(r.racecode, 12).c_str()));
            if (got && get_rec_size(got.get()) == 1) cards_[static_cast<std::size_t>(i)] = std::move(got);
        }
        cards_loaded_ = true;
        runners_loaded_ = false;
    }
    load_bought_tickets();
    settle_tickets();
    return 1;
}

void CTodayFrame::load_bought_tickets() {
    tickets_.clear();
    if (earliest_ <= 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", earliest_);
    RecordPtr got(get_buy_ticket2date(text));
    const int n = got ? get_rec_size(got.get()) : 0;
    const auto* recs = static_cast<const _tagBUYTICKETREC*>(got.get());
    if (n > 0) tickets_.assign(recs, recs + n);
}

void CTodayFrame::settle_tickets() {
    settled_.clear();
    // Only the service's races settle: a local list has no refunds.
    std::span<const WagerBetRace> list = mode_ == 0 ? races() : std::span<const WagerBetRace>{};
    for (const _tagBUYTICKETREC& t : tickets_) settled_.push_back(tfbets::settle_ticket(list, t));
}

void CTodayFrame::load_runners() {
    if (!cards_loaded_) return;
    if (!runners_loaded_) {
        for (int i = 0; i < race_count_; ++i) {
            const char* c = card(i);
            if (!c) continue;
            const std::string code(c, 12);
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
    view_ = v.get();
    return v;
}

CTodayView* CTodayFrame::view() const {
    return view_;
}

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
    const int heads[5] = {0, 3, 5, 7, 9};
    const char* names[5] = {"投票", "確定", "払戻", "回収率", "収支"};
    for (int i = 0; i < 5; ++i) v.set_table_item(f, white, dark, heads[i], 1, 0, 2, names[i]);
    const int values[6] = {1, 2, 4, 6, 8, 10};
    if (mode_ == 0) {
        const tfbets::TicketTotals t = ticket_totals();
        std::string cells[6];
        cells[0] = std::to_string(t.tickets) + "点";
        cells[1] = yen_text(t.stake);
        cells[2] = std::to_string(t.settled) + "点";
        cells[3] = yen_text(t.returned);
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
        v.make_table(f, meeting_count_ + 1, 1, one);
        int row = 1;
        if (mode_ == 0) {
            const int d = earliest_;
            std::snprintf(text, sizeof text, "%d月%2d日の開催", d / 100 % 100, d % 100);
            v.set_table_item(pf, white, dark, 0, 0, 0, 2, text);
            int last_place = -1, last_kai = -1, last_nichi = -1;
            for (const WagerBetRace& r : races()) {
                if (r.place == last_place && r.kai == last_kai && r.nichi == last_nichi) continue;
                last_place = r.place, last_kai = r.kai, last_nichi = r.nichi;
                if (row > meeting_count_) break;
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
    interval_ = opt.m_todayUpdateInterval;
    auto_odds_ = opt.m_todayUpdateOdds;
    go_wait_race_ = opt.m_goWaitTimeRace;
    skip_ = false;
    ticks_ = 0;
    if (interval_ != 0) arm_tick();
    return true;
}

void CTodayFrame::arm_tick() {
    timers_->stop(*this, today_tick_timer);
    timers_->start(*this, today_tick_timer, today_tick_ms, true);
}

void CTodayFrame::refresh(bool by_user) {
    WaitCursor wait;
    ++busy_;
    quiet_ = !by_user;
    load(1);
    apply_closing_states(races());
    quiet_ = false;
    if (CPageView* s = summary_view()) {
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
    ticks_ = 0;
    if (interval_ != 0) arm_tick();
    ++refreshes_;
    --busy_;
}

void CTodayFrame::on_timer(std::uintptr_t id) {
    if (id == today_pause_timer) timers_->stop(*this, id);
    if (id == today_tick_timer || id == today_pause_timer) {
        timer_fired(id);
        return;
    }
    CZqFrame::on_timer(id);
}

void CTodayFrame::timer_fired(std::uintptr_t id) {
    if (id == today_pause_timer) {
        // The pause after a timed fetch is over: the next race.
        if (!pending_.empty()) start_auto_fetches(0);
        return;
    }
    if (id != today_tick_timer) return;
    // A tick while a refresh or a fetch runs (inside its message box) is dropped.
    if (busy_ > 0 || !pending_.empty()) return;
    if (skip_) {
        skip_ = false;
        return;
    }
    if (++ticks_ < interval_) return;
    refresh(false);
    if (!auto_odds_) return;
    pending_.clear();
    for (int i = 0; i < race_count_; ++i)
        if (auto_[static_cast<std::size_t>(i)] != 0) pending_.push_back(i);
    if (!pending_.empty()) start_auto_fetches(0);
}

void CTodayFrame::start_auto_fetches(std::size_t) {
    if (pending_.empty()) return;
    const int row = pending_.front();
    pending_.erase(pending_.begin());
    ++busy_;
    auto_fetch_race(row, auto_[static_cast<std::size_t>(row)]);
    --busy_;
    // A pause between two races, as a one-shot timer: the window paints.
    if (!pending_.empty()) timers_->start(*this, today_pause_timer, static_cast<unsigned>(std::max(go_wait_race_, 0)), false);
}

void CTodayFrame::auto_fetch_race(int row, int flags) {
    if (row < 0 || row >= race_count_ || !card(row)) return;
    if (!(flags & (0x3F | auto_weights))) return;
    const WagerBetRace& r = races_[static_cast<std::size_t>(row)];
    COptionProperty opt;
    WagerFetch f;
    f.racecode.assign(r.racecode, 12);
    f.kai = r.kai;
    f.nichi = r.nichi;
    f.runners = r.runners;
    f.kinds = flags & 0x3F;
    f.weights = (flags & auto_weights) != 0;
    f.label = race_label(row);
    f.steps = true;
    if (fetch_race_wager_data(this, this, opt.m_inetId, f) < 0) return;
    if (flags & auto_reopen) {
        if (Window* main = main_window())
            send_message(main->handle(), WM_REOPEN_DENMA, reinterpret_cast<WParam>(f.racecode.c_str()), 0);
    }
}

void CTodayFrame::race_action(int row, bool fetch, bool open_card) {
    if (row < 0 || row >= race_count_) return;
    WagerBetRace& r = races_[static_cast<std::size_t>(row)];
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
        const tfvote::DataChoice& c = dlg.m_choice;
        WagerChoice w;
        w.win = c.win, w.quinella = c.quinella, w.exacta = c.exacta, w.trio = c.trio, w.trifecta = c.trifecta;
        w.weights = c.weight;
        WagerFetch f;
        f.racecode.assign(r.racecode, 12);
        f.kai = r.kai;
        f.nichi = r.nichi;
        f.runners = r.runners;
        f.kinds = wager_odds_kinds(w, r.kinds);
        f.weights = w.weights;
        f.label = race_label(row);
        f.steps = true;
        ++busy_;
        const int got = fetch_race_wager_data(this, this, opt.m_inetId, f);
        --busy_;
        if (got < 0) return;
        int flags = 0;
        if (!(got & 0x10000)) {
            flags = f.kinds;
            if (f.weights) flags |= auto_weights;
            if (has_card && c.show_card) flags |= auto_reopen;
        }
        auto_[static_cast<std::size_t>(row)] = flags;
        if (!(has_card && (c.show_card || open_card))) return;
    } else if (!(has_card && open_card)) {
        return;
    }
    CBusyWnd busy(this);
    Window* main = main_window();
    if (!main) return;
    if (mode_ == 2)
        send_message(main->handle(), WM_OPEN_DENMA_REC, reinterpret_cast<WParam>(card(row)), 0);
    else
        send_message(main->handle(), WM_REOPEN_DENMA, reinterpret_cast<WParam>(std::string(r.racecode, 12).c_str()), 0);
}

void CTodayFrame::open_odds_simulator(int row) {
    if (mode_ != 0 || row < 0 || row >= race_count_ || !card(row)) return;
    CBusyWnd busy(this);
    const std::string code(races_[static_cast<std::size_t>(row)].racecode, 12);
    if (Window* main = main_window())
        send_message(main->handle(), WM_OPEN_ODDSSIM, reinterpret_cast<WParam>(code.c_str()), 0);
}

void CTodayFrame::open_vote(int row) {
    if (mode_ != 0 || row < 0 || row >= race_count_) return;
    if (Window* main = main_window())
        send_message(main->handle(), WM_OPEN_VOTE,
                     reinterpret_cast<WParam>(&races_[static_cast<std::size_t>(row)]), 0);
}

void CTodayFrame::clear_menu_cache() {
    char folder[1024] = "";
    TFWAGER_GetDataSavePath(folder);
    char name[64];
    std::snprintf(name, sizeof name, "tfwager%d.html", win::local_time().year);
    std::error_code ec;
    if (folder[0]) std::filesystem::remove(win::to_fs_path(std::string(folder)) / name, ec);
    CBusyWnd busy(this);
    refresh(true);
}

void CTodayFrame::race_flash() { open_url(race_flash_url()); }

void CTodayFrame::on_close() {
    if (interval_ != 0) timers_->stop(*this, today_tick_timer);
    timers_->stop(*this, today_pause_timer);
    pending_.clear();
    wipe_account();
    CZqFrame::on_close();
}

void CTodayFrame::release_object() {
    // A window gone without its close: no timer of it stays armed.
    timers_->stop(*this, today_tick_timer);
    timers_->stop(*this, today_pause_timer);
    pending_.clear();
    release_cards();
    tickets_.clear();
    settled_.clear();
    wipe_account();
}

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
    frame->m_kind = today_kind;
    frame->m_key = today_key;
    frame->m_title = today_title;
    if (!frame->load(0)) return nullptr;
    return frame;
}

}  // namespace tfdesk
