// The race-day program's document.
#include "today/CTodayDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/denma.h"
#include "tflogic/people.h"
#include "tflogic/server_wait.h"
#include "tflogic/tok.h"
#include "tfprefs/COptionProperty.h"
#include "tfprefs/account.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace today {

namespace {

// size must be at least 1, since size - 1 would wrap on 0. What does not fit is cut; the result is
// terminated in every case, and a field of blanks alone ends as "".
void copy_field(char* out, std::size_t size, const char* in, std::size_t n) {
    std::size_t len = std::min(n, size - 1);
    std::memcpy(out, in, len);
    out[len] = '\0';
    // Trailing blanks removed.
    while (len > 0 && out[len - 1] == ' ') out[--len] = '\0';
}

// A three-digit figure of a master record; blanks and other bytes count 0.
int figure(const char* p) {
    // Each byte takes its decimal place whether or not it is a digit: blank, blank, "7" gives 7,
    // and "1", blank, "2" gives 102.
    int v = 0;
    for (int i = 0; i < 3; ++i) v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

// The strict counterpart of figure: one byte that is no digit makes the whole number -1, so
// callers can tell an unreadable date or course from a real one. The sum is an int, so n must stay
// at 9 or less.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The braces zero the entry, so the code's bytes past its end are all zero. sort_entries compares
// that whole array and depends on it.
TodayResultEntry entry_of(const std::string& code, const std::string& name) {
    TodayResultEntry e{};
    copy_field(e.code, sizeof e.code, code.data(), code.size());
    copy_field(e.name, sizeof e.name, name.data(), name.size());
    return e;
}

}  // namespace

// Firsts decide, then seconds, then thirds: 2-0-0 stands above 1-5-3. On a full tie the lower code
// comes first, so the order does not depend on how the list was gathered. The top lists and the
// rankings stop at the first entry without a placing and need this order.
void sort_entries(std::vector<TodayResultEntry>& v) {
    std::stable_sort(v.begin(), v.end(), [](const TodayResultEntry& a, const TodayResultEntry& b) {
        if (a.first != b.first) return a.first > b.first;
        if (a.second != b.second) return a.second > b.second;
        if (a.third != b.third) return a.third > b.third;
        return std::memcmp(a.code, b.code, sizeof a.code) < 0;
    });
}

int bet_place_of_course(int course) { return tfbets::bet_place_of_racecourse(course); }

// Indexed by the course code from 0, the first two digits of a race code. This is another
// numbering than the betting places below: 東京 is code 4 but place 5, 京都 code 0 but place 8.
const char* course_name_of_code(int course) {
    static const char* const names[10] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
    return course >= 0 && course <= 9 ? names[course] : "";
}

// Betting places count from 1, hence the shift by one; 0 or a place past 10 gives "" instead of
// reading outside the table.
const char* course_name_of_place(int place) {
    static const char* const names[10] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
    return place >= 1 && place <= 10 ? names[place - 1] : "";
}

// Takes a line of the form page,racecode, such as "a01.html,200401010111" with or without leading
// blanks. On false, out is left as it was.
bool parse_flash_line(const std::string& raw, FlashEntry& out) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::size_t b = 0;
    while (b < line.size() && line[b] == ' ') ++b;
    // A line of blanks alone starts the search at its end, finds no comma and is refused.
    std::size_t comma = line.find(',', b);
    if (comma == std::string::npos) return false;
    std::string page = line.substr(b, comma - b), code = line.substr(comma + 1);
    // The name becomes part of an address, so it is held to 19 letters, digits, dots, underscores
    // and hyphens, with no two dots in a row. Without a slash or colon it cannot point to another
    // folder or server.
    if (page.empty() || page.size() > 19 || page == "..") return false;
    if (page.find("..") != std::string::npos) return false;
    for (char c : page)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    // The code is everything after the first comma and must be exactly twelve digits; a trailing
    // blank or a further field refuses the line.
    if (code.size() != 12 || code.find_first_not_of("0123456789") != std::string::npos) return false;
    // Cleared first because the copies below write no terminator, while flash_page reads both
    // fields as C strings.
    out = FlashEntry{};
    std::memcpy(out.racecode, code.data(), 12);
    std::memcpy(out.page, page.data(), page.size());
    return true;
}

// Read again on each call, so nothing here holds an older value; an empty setting counts as none.
std::string flash_server() {
    std::string v = win::get_profile_string("OPTION", "FLASHSERVER", "");
    return v.empty() ? default_flash_server : v;
}

CTodayDoc::CTodayDoc(ZOrivuDI* db) : db_(db) {}

CTodayDoc::~CTodayDoc() = default;

namespace {

// In the order of weekday::c_encoding, where Sunday is 0.
const char* const weekday_names[7] = {"日", "月", "火", "水", "木", "金", "土"};

const char* weekday_of(int date) {
    using namespace std::chrono;
    // Splits yyyymmdd: 20240106 becomes 2024, 1 and 6, a Saturday, so "土".
    const year_month_day d{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                           day{static_cast<unsigned>(date % 100)}};
    // A date such as 20230229 would otherwise be carried over into the next month and get that
    // day's name.
    if (!d.ok()) return "";
    return weekday_names[weekday{sys_days{d}}.c_encoding()];
}

}  // namespace

// Three forms: the date alone when load_time is negative; date and clock when the sale day is
// unknown or the same; else the sale day first and the clock's day and time in brackets. Loading
// at 00:30:05 on 20240107 for sales of 20240106 heads the page with 1月 6日(土) and puts 1月 7日(日)
// 00：30：05 in the brackets.
std::string day_label(int load_date, int load_time, int sale_date) {
    char b[160];
    const int y = load_date / 10000, m = load_date / 100 % 100, d = load_date % 100;
    if (load_time < 0) {
        std::snprintf(b, sizeof b, "%d年%2d月%2d日(%s)", y, m, d, weekday_of(load_date));
        return b;
    }
    // The time is hhmmss as one number, its leading zeros lost: 3005 gives 0, 30 and 5.
    const int hh = load_time / 10000, mm = load_time / 100 % 100, ss = load_time % 100;
    if (sale_date <= 0 || sale_date == load_date) {
        std::snprintf(b, sizeof b, "%d年%2d月%2d日(%s) %02d：%02d：%02d", y, m, d, weekday_of(load_date), hh, mm, ss);
        return b;
    }
    std::snprintf(b, sizeof b, "%d年%2d月%2d日(%s)のレース（%2d月%2d日(%s) %02d：%02d：%02d 現在）", sale_date / 10000,
                  sale_date / 100 % 100, sale_date % 100, weekday_of(sale_date), m, d, weekday_of(load_date), hh, mm,
                  ss);
    return b;
}

// Also forgets the sale day, so load must set that day and make the label again after calling
// this.
void CTodayDoc::stamp(bool with_time) {
    win::LocalTime t = win::local_time();
    load_date_ = t.year * 10000 + t.month * 100 + t.day;
    load_time_ = with_time ? t.hour * 10000 + t.minute * 100 + t.second : 0;
    sale_date_ = 0;
    // -1 stands for no time here, because the 0 kept in load_time_ would read as midnight.
    date_label_ = day_label(load_date_, with_time ? load_time_ : -1, 0);
}

void CTodayDoc::clear_cards() {
    // Called while the cards still exist, so a holder of a plain card pointer, such as the odds
    // dialog, can let go before the cards are destroyed.
    if (cards_gone_) cards_gone_();
    for (auto& c : cards_) c.reset();
    card_count_ = 0;
}

// Every bet race's card is of its race, and every race that takes a card
// has one.
bool CTodayDoc::cards_match() const {
    // card_count_ counts slots, empty ones included, so equal counts only allow the comparison
    // slot by slot. With no slots there is nothing to keep.
    if (card_count_ != bet_count_ || card_count_ == 0) return false;
    bool any = false;
    for (int i = 0; i < bet_count_; ++i) {
        const WagerBetRace& r = bets_[static_cast<std::size_t>(i)];
        const KDenma* c = cards_[static_cast<std::size_t>(i)].get();
        // The same test as in load's loop that makes the cards. If the two differ, a race load
        // passes over would count as lacking its card here, and the cards would be made anew each
        // time.
        const bool wanted = tfbets::bet_race_usable(r) && r.state < 2 && r.date > 0;
        const std::string code(r.racecode, strnlen(r.racecode, 12));
        // A race closed or cancelled since keeps the card it had.
        if (c && c->racecode != code) return false;
        if (wanted && !c) return false;
        any = any || c;
    }
    // A day without a single card does not match, so load tries again to make them.
    return any;
}

// Returns the number of races; 0 when there are none to show; -1 for a failure, its words in
// last_error_; -2 when online without an INET-ID; -3 when the account was not ready or the user
// stopped, the day held being kept. keep_cards matters only online: a load from the cache keeps
// matching cards anyway.
int CTodayDoc::load(int online, int keep_cards) {
    COptionProperty opt;
    // Without an INET-ID the view says where it is set: one box.
    if (online && opt.m_inetId.empty()) {
        bet_count_ = 0;
        return -2;
    }
    // The PIN and the P-ARS number live as long as the account, for this
    // request; the cache needs neither.
    tfprefs::BettingAccount account;
    if (online) {
        switch (tfprefs::account_for_login(owner_, tfprefs::AccountNeeds::secrets, account)) {
        case tfprefs::AccountFor::ready: break;
        case tfprefs::AccountFor::not_set:
            win::message_box(tfprefs::account_not_set_text(), tfprefs::account_not_set_caption,
                             win::mb_ok | win::mb_iconerror);
            // The box has already told the user, so this is reported like a refusal and not as a
            // failure with words of its own.
            return -3;
        case tfprefs::AccountFor::declined: return -3;
        }
    } else {
        account.inet_id = opt.m_inetId;
        account.subscriber = opt.m_patUser;
    }
    // The servers are asked off the window's thread; what they answer is
    // kept apart until it is taken.
    const int year = win::local_time().year;
    auto got = std::make_unique<std::array<WagerBetRace, max_races>>();
    int n = 0, code = 0;
    std::string text;
    FlashRead flash;
    bool flash_asked = false;
    tfbets::BetMenuAsk ask;
    ask.online = online != 0;
    ask.year = year;
    ask.inet_id = account.inet_id.c_str();
    ask.subscriber = account.subscriber.c_str();
    ask.pin = account.pin.c_str();
    ask.pars = account.pars.c_str();
    const bool ran = wait_for_server(
        owner_, online ? "最新の情報を取得" : "情報取得",
        [&] {
            tfbets::BetMenu menu = tfbets::ask_bet_menu(ask, *got);
            n = menu.count;
            // Without races the flash list is not asked for, and the menu's code and words are
            // carried out for the window's thread to judge.
            if (n < 1) {
                code = menu.code;
                text = std::move(menu.text);
                return;
            }
            // From here n is at least 1, so a stop during the flash list no longer drops the day:
            // the races are taken and only the list is missing.
            flash_asked = true;
            flash = read_flash_list();
        },
        ServerStop::allowed);
    account.wipe();
    // Stopped before the menu came: the day stays as it was.
    if (n < 1 && !ran) return -3;
    reinit_buy_ticket();
    bets_ = *got;
    // Zero until the races are completed, so that the early returns below leave a day without
    // races rather than one half filled.
    bet_count_ = 0;
    stamp(true);
    if (n < 1) {
        last_error_ = text;
        // Outside the service's hours, and no menu cached yet, leave the
        // day to the local cards.
        if (code == WAGER_READFILE && !online) return 0;
        // Being outside the service's hours, or having no code at all, is an empty day (0); any
        // other code is a failure (-1).
        return code != 0 && code != WAGER_OUTOFHOURS ? -1 : 0;
    }
    // Held to the array's size before the span is made over it.
    n = std::min(n, max_races);
    int resolved = tfbets::complete_bet_races(std::span<WagerBetRace>(bets_.data(), static_cast<std::size_t>(n)), year);
    if (resolved < 1) return 0;
    bet_count_ = n;
    // The day the races are of, which the heading names when it is not the
    // clock's (after midnight the service still sells the day before's).
    for (int i = 0; i < bet_count_ && !sale_date_; ++i)
        if (bets_[static_cast<std::size_t>(i)].date > 0) sale_date_ = bets_[static_cast<std::size_t>(i)].date;
    // Made again because stamp wrote the label before the sale day was known.
    date_label_ = day_label(load_date_, load_time_, sale_date_);
    if (flash_asked) take_flash(std::move(flash), ran);
    // Keeping the cards keeps pointers to them valid and saves reading them again. The people's
    // lists stay with them; load_tickets(0) counts their placings anew.
    if ((!online || keep_cards) && cards_match()) return bet_count_;
    clear_cards();
    for (int i = 0; i < bet_count_; ++i) {
        const WagerBetRace& r = bets_[static_cast<std::size_t>(i)];
        if (!tfbets::bet_race_usable(r) || r.state >= 2 || r.date <= 0) continue;
        void* got = get_denma2code(std::string(r.racecode, strnlen(r.racecode, 12)).c_str());
        if (!got) continue;
        // A card is made only when the code gives exactly one record; otherwise the slot stays
        // empty, and users of the cards must test for null.
        if (get_rec_size(got) == 1) {
            auto card = std::make_unique<KDenma>(db_, static_cast<_tagRACEDREC*>(get_recat(got, 0)), 0, true);
            for (int h = 0; h < card->gethorsecount(); ++h) card->horse(h);
            // Stored under the bet race's own index, not packed: cards_match and count_placings
            // pair bets_[i] with cards_[i].
            cards_[static_cast<std::size_t>(i)] = std::move(card);
        }
        release_data(got);
    }
    card_count_ = bet_count_;
    // The lists must be built first: building empties them and starts each person at zero, which
    // would wipe placings already counted.
    build_people();
    count_placings();
    return bet_count_;
}

// The day from local data alone: today's cards, or failing those the special registrations. It
// leaves no bet races, so there are no tickets or refunds either. Returns the number of cards, or
// -1 when neither source gave one.
int CTodayDoc::load_local() {
    clear_cards();
    bets_.fill(WagerBetRace{});
    bet_count_ = 0;
    tickets_.clear();
    stamp(false);
    int added = 0;
    if (void* days = get_denmalist2date_ov(load_date_)) {
        const int n = get_rec_size(days);
        for (int d = 0; d < n && added < max_races; ++d) {
            const char* rec = static_cast<const char*>(get_recat(days, d));
            for (int m = 0; m < 3 && added < max_races; ++m) {
                // A day's record holds up to three meetings, 51 bytes apart, at bytes 8, 59 and
                // 110; the first blank one ends them.
                const char* prefix = rec + 8 + 51 * m;
                if (prefix[0] == ' ' || prefix[0] == '\0') break;
                // The ten bytes of the meeting and "00" fill up the twelve characters of a race
                // code.
                std::string code = std::string(prefix, 10) + "00";
                void* races = get_denma2kcode(code.c_str());
                if (!races) continue;
                for (int i = 0; i < get_rec_size(races) && added < max_races; ++i) {
                    _tagRACEDREC copy;
                    std::memcpy(&copy, get_recat(races, i), sizeof copy);
                    // Packed without gaps, unlike the cards of load: an index here says nothing
                    // about bets_.
                    cards_[static_cast<std::size_t>(added++)] = std::make_unique<KDenma>(db_, &copy, 0, true);
                }
                release_data(races);
            }
        }
        release_data(days);
    }
    if (added == 0) {
        void* specials = get_tok2all();
        if (!specials) return -1;
        // Only the registrations of races from today on: the page stands
        // under today's date, and a past race's nominations are history.
        for (int i = 0; i < get_rec_size(specials) && added < max_races; ++i) {
            auto* rec = static_cast<_tagRACEDREC*>(get_recat(specials, i));
            // An unreadable date is -1, below any day, and is passed over too.
            if (digits(reinterpret_cast<const char*>(rec) + 2, 8) < load_date_) continue;
            cards_[static_cast<std::size_t>(added++)] = std::make_unique<KDenma>(db_, rec, 2, true);
        }
        release_data(specials);
        if (added == 0) return -1;
    }
    card_count_ = added;
    // No placings are counted here: with bet_count_ 0 there is no refund to count from.
    build_people();
    return added;
}

int CTodayDoc::bet_index(const tfbets::BetRaceId& race) const {
    return tfbets::bet_race_index(std::span<const WagerBetRace>(bets_.data(), static_cast<std::size_t>(bet_count_)),
                                  race);
}

int CTodayDoc::card_index(const std::string& racecode) const {
    // Goes through all slots, since those of load may be empty in between.
    for (int i = 0; i < max_races; ++i)
        if (const KDenma* c = cards_[static_cast<std::size_t>(i)].get(); c && c->racecode == racecode) return i;
    return -1;
}

// Null for an index outside the day and for a race without a date. settled_count and
// count_placings take null as no result yet.
const char* CTodayDoc::refund_of(int i) const {
    if (i < 0 || i >= bet_count_) return nullptr;
    const WagerBetRace& r = bets_[static_cast<std::size_t>(i)];
    if (r.date <= 0) return nullptr;
    return TFWAGER_GetRefundData(&r);
}

// Reads the day's purchases anew and returns their number. With cached 0 the refunds are fetched
// first; without bet races nothing is asked and the list is empty.
int CTodayDoc::load_tickets(int cached) {
    tickets_.clear();
    if (bet_count_ < 1) return 0;
    if (!cached) {
        COptionProperty opt;
        const std::string inet_id = opt.m_inetId;
        auto* bets = bets_.data();
        const int count = bet_count_;
        wait_for_server(
            owner_, "最新の情報を取得", [&] { TFWAGER_GetRefund(inet_id.c_str(), bets, count); }, ServerStop::allowed);
        // Done whether or not the wait was stopped, so placings follow whatever refunds are there
        // now.
        count_placings();
    }
    // The first race with a card gives the day: one without (-1) does not.
    const int day = sale_date_;
    if (!day) return 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", day);
    if (void* got = get_buy_ticket2date(text)) {
        auto* recs = static_cast<_tagBUYTICKETREC*>(got);
        // Copied out before the records are released.
        tickets_.assign(recs, recs + get_rec_size(got));
        release_data(got);
    }
    return static_cast<int>(tickets_.size());
}

tfbets::Settlement CTodayDoc::settle(const _tagBUYTICKETREC& t) const {
    return tfbets::settle_ticket(std::span<const WagerBetRace>(bets_.data(), static_cast<std::size_t>(bet_count_)), t);
}

// A race is counted whenever the code differs from the ticket before, so a race's tickets must
// stand together in tickets_: A, A, B counts 2, but A, B, A would count 3. A unit is 100 yen, so 5
// units add 500.
int CTodayDoc::ticket_summary(long long& total_yen) const {
    total_yen = 0;
    int races = 0;
    std::string previous;
    for (const _tagBUYTICKETREC& t : tickets_) {
        std::string code(t.RACECD, 12);
        if (code != previous) ++races;
        previous = code;
        total_yen += static_cast<long long>(tfbets::ticket_fields(t).units) * 100;
    }
    return races;
}

int CTodayDoc::settled_count() const {
    int n = 0;
    for (int i = 0; i < bet_count_; ++i) n += refund_of(i) != nullptr;
    return n;
}

int CTodayDoc::hit_summary(long long& total_payout) const {
    total_payout = 0;
    int hits = 0;
    for (const _tagBUYTICKETREC& t : tickets_) {
        tfbets::Settlement s = settle(t);
        // A returned ticket pays the stake back and is no hit, even though its payout may be above
        // zero.
        if (s.settled() && s.payout > 0 && s.state != tfbets::Settlement::returned) {
            ++hits;
            total_payout += s.payout;
        }
    }
    return hits;
}

// Returns 1 for a settled ticket, 0 for one still open, whose payout reads 0円, and -1 for an index
// outside the list, with row untouched.
int CTodayDoc::ticket_row(int index, TicketRow& row) const {
    if (index < 0 || index >= static_cast<int>(tickets_.size())) return -1;
    const _tagBUYTICKETREC& t = tickets_[static_cast<std::size_t>(index)];
    tfbets::Settlement s = settle(t);
    tfbets::TicketFields f = tfbets::ticket_fields(t);
    char b[64];
    row.mark = s.mark();
    std::snprintf(b, sizeof b, "%lld円", s.stake);
    row.purchase = b;
    std::snprintf(b, sizeof b, "%lld円", s.settled() ? s.value : 0LL);
    row.payout = b;
    // When the ticket's race is not among the day's, course and race number come from the ticket
    // itself, its course code turned into a betting place first.
    row.course = course_name_of_place(s.race ? s.race->place : bet_place_of_course(f.course));
    std::snprintf(b, sizeof b, "%2dR", s.race ? s.race->race : f.race);
    row.race = b;
    const std::optional<tfbets::RefundKind> kind = tfbets::ticket_refund_kind(t);
    // A ticket whose kind cannot be told still gets a row, with kind and numbers blank.
    row.kind = kind ? tfbets::bet_kind_name(*kind) : "";
    row.numbers = kind ? tfbets::refund_combination_text(*kind, tfbets::ticket_code(t)) : std::string();
    return s.settled() ? 1 : 0;
}

// ---- people of the day --------------------------------------------------------------

void CTodayDoc::build_people() {
    for (auto& l : jockeys_) l.clear();
    for (auto& l : trainers_) l.clear();
    for (const auto& card : cards_) {
        if (!card || card->racecode.size() < 2) continue;
        // The lists are kept by course code: a race code starting "04" goes to list 4, 東京.
        const int course = digits(card->racecode.data(), 2);
        if (course < 0 || course > 9) continue;
        auto add = [](std::vector<TodayResultEntry>& list, const std::string& code, const std::string& name) {
            if (code.empty() || list.size() >= static_cast<std::size_t>(max_people)) return;
            // Made before the comparison, so that both codes have been trimmed and cut the same
            // way. One person riding in several races is listed once.
            TodayResultEntry e = entry_of(code, name);
            for (const TodayResultEntry& x : list)
                if (std::strcmp(x.code, e.code) == 0) return;
            list.push_back(e);
        };
        for (int h = 0; h < card->gethorsecount(); ++h) {
            KRaceHorse* r = card->horse(h);
            if (!r) continue;
            add(jockeys_[static_cast<std::size_t>(course)], r->jockeycode, r->jockeyname);
            add(trainers_[static_cast<std::size_t>(course)], r->stablecode, r->stablename);
        }
    }
}

// Starts from zero each time, so it can run after each fetch of refunds without counting a placing
// twice. It depends on build_people's lists: someone left out there by the max_people limit is not
// counted.
void CTodayDoc::count_placings() {
    for (auto* lists : {&jockeys_, &trainers_})
        for (auto& l : *lists)
            for (TodayResultEntry& e : l) e.first = e.second = e.third = e.other = 0;
    bool touched[10] = {};
    for (int i = 0; i < bet_count_; ++i) {
        const WagerBetRace& r = bets_[static_cast<std::size_t>(i)];
        KDenma* card = cards_[static_cast<std::size_t>(i)].get();
        tfbets::RefundRecord rec(refund_of(i));
        if (r.runners == 0 || !card || !rec.present()) continue;
        const int course = digits(card->racecode.data(), 2);
        if (course < 0 || course > 9) continue;
        for (int place = 1; place <= 3; ++place)
            for (int slot = 0; slot < tfbets::refund_slots; ++slot) {
                // A place has several slots because horses can tie for it; 0 marks a slot not
                // used.
                int number = rec.placed(place, slot);
                if (number == 0) continue;
                for (int h = 0; h < card->gethorsecount(); ++h) {
                    KRaceHorse* x = card->horse(h);
                    if (!x || x->umaban != number) continue;
                    auto bump = [&](std::vector<TodayResultEntry>& list, const std::string& code) {
                        for (TodayResultEntry& e : list)
                            if (code == e.code) (place == 1 ? e.first : place == 2 ? e.second : e.third) += 1;
                    };
                    bump(jockeys_[static_cast<std::size_t>(course)], x->jockeycode);
                    bump(trainers_[static_cast<std::size_t>(course)], x->stablecode);
                    touched[course] = true;
                }
            }
    }
    // Only courses that gained a placing are sorted; lists without one have nothing for the top
    // lists to show.
    for (int c = 0; c < 10; ++c)
        if (touched[c]) {
            sort_entries(jockeys_[static_cast<std::size_t>(c)]);
            sort_entries(trainers_[static_cast<std::size_t>(c)]);
        }
}

// Fewer than count come back when fewer were placed: the list is sorted, so the first entry
// without a placing ends it. A course outside 0 to 9 gives an empty list.
std::vector<TodayResultEntry> CTodayDoc::top_jockeys(int course, int count) const {
    std::vector<TodayResultEntry> out;
    if (course < 0 || course > 9) return out;
    for (const TodayResultEntry& e : jockeys_[static_cast<std::size_t>(course)]) {
        if (static_cast<int>(out.size()) >= count || (e.first == 0 && e.second == 0 && e.third == 0)) break;
        out.push_back(e);
    }
    return out;
}

// As top_jockeys, and equally dependent on the order count_placings leaves.
std::vector<TodayResultEntry> CTodayDoc::top_trainers(int course, int count) const {
    std::vector<TodayResultEntry> out;
    if (course < 0 || course > 9) return out;
    for (const TodayResultEntry& e : trainers_[static_cast<std::size_t>(course)]) {
        if (static_cast<int>(out.size()) >= count || (e.first == 0 && e.second == 0 && e.third == 0)) break;
        out.push_back(e);
    }
    return out;
}

// ---- rankings -----------------------------------------------------------------------

int CTodayDoc::load_ranking(bool stable, std::vector<TodayResultEntry>& out, bool& loaded) {
    // A ranking once made is kept for the document's life. loaded is set only at the end, so a
    // read that gave no records returns 0 and is tried again on the next call.
    if (loaded) return 1;
    void* got = stable ? get_stable2cmd("NK=&T=1") : get_jockey2cmd("NK=&T=1");
    if (!got) return 0;
    const int n = get_rec_size(got);
    // Both layouts are alike: two blocks of 12 bytes, each four figures of three digits, with the
    // date right behind them. For stables that is 176, 188 and 200; for jockeys 225, 237 and 249.
    const int date_at = stable ? 200 : 249, a = stable ? 176 : 225, b = stable ? 188 : 237;
    const int year = win::local_time().year;
    std::vector<TodayResultEntry> all;
    for (int i = 0; i < n; ++i) {
        const char* rec = static_cast<const char*>(get_recat(got, i));
        TodayResultEntry e = entry_of(std::string(rec, 5), std::string(rec + 5, 32));
        e.date = digits(rec + date_at, 8);
        // A record last dated in an earlier year holds that year's figures. Its counts stay 0, so
        // it sinks in the sort and is left out.
        if (e.date >= 0 && e.date / 10000 >= year) {
            // The two blocks are added: "012" and "003" make 15 firsts.
            e.first = figure(rec + a) + figure(rec + b);
            e.second = figure(rec + a + 3) + figure(rec + b + 3);
            e.third = figure(rec + a + 6) + figure(rec + b + 6);
            e.other = figure(rec + a + 9) + figure(rec + b + 9);
        }
        all.push_back(e);
    }
    release_data(got);
    if (all.empty()) return 0;
    sort_entries(all);
    out.clear();
    for (const TodayResultEntry& e : all) {
        // At most five, and none without a first; the sort puts those with the most firsts in
        // front.
        if (e.first < 1 || out.size() == 5) break;
        out.push_back(e);
    }
    loaded = true;
    return 1;
}

int CTodayDoc::load_jockey_ranking() { return load_ranking(false, jockey_rank_, jockey_loaded_); }
int CTodayDoc::load_stable_ranking() { return load_ranking(true, stable_rank_, stable_loaded_); }

// ---- the flash list -----------------------------------------------------------------

FlashRead read_flash_list() {
    // Touches no document member, as it runs off the window's thread; take_flash brings the result
    // in. Empty entries with an empty error mean the server answered but listed nothing usable.
    FlashRead out;
    // Slashes at the end are dropped so that the path joined on below does not start with two.
    std::string server = flash_server();
    while (!server.empty() && server.back() == '/') server.pop_back();
    std::string url = server + "/sokuhou/top.txt";
    char* body = static_cast<char*>(ZWHTTP_Get(url.data(), nullptr, 0, nullptr, nullptr));
    if (!body) {
        char text[1024] = "";
        ZW_GetLastError(text);
        out.error = text;
        return out;
    }
    // Ends at the first zero byte, or at the record's size when there is none.
    std::string text(body, strnlen(body, static_cast<std::size_t>(get_rec_size(body))));
    ZWHTTP_DataFree(body);
    std::size_t at = 0;
    // Lines that do not parse are passed over and do not count towards max_flash.
    while (at < text.size() && static_cast<int>(out.entries.size()) < CTodayDoc::max_flash) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its line feed.
        if (end == std::string::npos) end = text.size();
        FlashEntry e;
        if (parse_flash_line(text.substr(at, end - at), e)) out.entries.push_back(e);
        at = end + 1;
    }
    return out;
}

void CTodayDoc::take_flash(FlashRead read, bool ran) {
    flash_ = std::move(read.entries);
    // Tested before the words are moved out just below; the other way round it would look at a
    // string already emptied.
    flash_known_ = read.error.empty();
    // A read the user stopped is no failure: its words are the stop's.
    flash_error_ = ran ? std::move(read.error) : std::string();
}

// False means only that the user stopped it. A failed read returns true, with its words in
// flash_error_.
bool CTodayDoc::load_flash() {
    FlashRead read;
    const bool ran = wait_for_server(owner_, "情報取得", [&] { read = read_flash_list(); }, ServerStop::allowed);
    take_flash(std::move(read), ran);
    return ran;
}

// The first entry for the race wins; "" means the list has no page for it.
std::string CTodayDoc::flash_page(const std::string& racecode) const {
    for (const FlashEntry& e : flash_)
        if (racecode == e.racecode) return e.page;
    return {};
}

}  // namespace today
