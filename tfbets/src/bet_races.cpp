// The races open for voting: completion from the local race cards and the
// lookup of a race card's race.
#include "tfbets/bet_races.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tfbets/betcode.h"
#include "tflogic/denma.h"

namespace tfbets {

// Gets the betting service's race records, gives them local race card dates and RaceCodes, and
// finds single races among them. ask_bet_menu fills the caller's array and reports a login failure
// apart from a menu failure; complete_bet_races then overwrites date and racecode in place. A
// BetRaceId includes the date, so ids must be taken and looked up after completion, or they may
// not match. The search by BetRaceQuery reads neither field, so cached_bet_race can run it on
// records that were not completed.
bool bet_race_usable(const WagerBetRace& r) {
    return r.runners >= 1 && r.runners <= 18 && r.place >= 1 && r.place <= 10 && r.race >= 1 && r.race <= 12;
}

BetRaceId bet_race_id(const WagerBetRace& r) { return {r.date, r.place, r.kai, r.nichi, r.race}; }

// The entry counts places from 0 and the service from 1, so the place is converted before ids can
// compare equal. A place outside 0-9 becomes 0, which no usable record has.
BetRaceId bet_race_id(const VoteEntry& e) { return {e.date, service_of_place(e.place), e.kai, e.nichi, e.race}; }

int bet_race_index(std::span<const WagerBetRace> races, const BetRaceId& id) {
    for (std::size_t i = 0; i < races.size(); ++i)
        if (bet_race_id(races[i]) == id) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the caller's list and lasts only as long as that storage; keep the
// BetRaceId across a reload.
const WagerBetRace* find_bet_race(std::span<const WagerBetRace> races, const BetRaceId& id) {
    const int i = bet_race_index(races, id);
    return i >= 0 ? &races[static_cast<std::size_t>(i)] : nullptr;
}

bool bet_race_on_sale(std::span<const WagerBetRace> races, const BetRaceId& id) {
    const WagerBetRace* r = find_bet_race(races, id);
    // The date test matters because an id with date -1 does match a listed race that has no local
    // card.
    return r && bet_race_usable(*r) && r->date >= 0 && r->state == 0;
}

MeetingLookup default_meeting_lookup() {
    return [](char* prefix, int place, int kai, int nichi, int year) {
        return get_denmacode(prefix, static_cast<signed char>(place), static_cast<signed char>(kai),
                             static_cast<signed char>(nichi), year);
    };
}

namespace {

void clear_code(WagerBetRace& r) {
    r.date = -1;
    std::memset(r.racecode, 0, sizeof r.racecode);
}

// A race without a local card: no date, and for its code ten blanks and
// its race number, so the list still tells the races apart.
void unresolved_code(WagerBetRace& r) {
    r.date = -1;
    std::memset(r.racecode, 0, sizeof r.racecode);
    std::snprintf(r.racecode, sizeof r.racecode, "          %02d", r.race % 100);
}

// A lookup's prefix: ten characters, a racecourse code and a date in digits.
bool prefix_sound(const char* p) {
    // The digits are checked because the date is later cut out of the prefix by position and read
    // with atoi.
    if (std::strlen(p) != 10) return false;
    for (int i = 0; i < 10; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

}  // namespace

int complete_bet_races(std::span<WagerBetRace> races, int year, const MeetingLookup& given) {
    const MeetingLookup lookup = given ? given : default_meeting_lookup();
    int resolved = 0;
    bool have_last = false;
    int last_place = 0, last_kai = 0, last_nichi = 0;
    char prefix[32] = "";
    for (WagerBetRace& r : races) {
        if (!bet_race_usable(r)) {
            clear_code(r);
            continue;
        }
        // Only the last resolved meeting is remembered, so consecutive records of one meeting
        // share a lookup. A failed lookup leaves that memory alone: in the order A, B
        // (unresolved), A, the second A needs no new lookup.
        if (!have_last || r.place != last_place || r.kai != last_kai || r.nichi != last_nichi) {
            char found[32] = "";
            if (lookup(found, r.place, r.kai, r.nichi, year) <= 0 || !prefix_sound(found)) {
                // The next record of this meeting asks again.
                unresolved_code(r);
                continue;
            }
            std::memcpy(prefix, found, sizeof prefix);
            have_last = true;
            last_place = r.place, last_kai = r.kai, last_nichi = r.nichi;
        }
        char code[32];
        // Prefix "0820300105" and race 7 give racecode "082030010507" and date 20300105.
        std::snprintf(code, sizeof code, "%.10s%02d", prefix, r.race);
        std::memset(r.racecode, 0, sizeof r.racecode);
        std::memcpy(r.racecode, code, 12);
        r.date = std::atoi(std::string(code + 2, 8).c_str());
        ++resolved;
    }
    return resolved;
}

BetMenu ask_bet_menu(const BetMenuAsk& ask, std::span<WagerBetRace> races) {
    BetMenu m;
    char text[1024] = "";
    if (ask.online && ask.log_in) {
        char session[128] = "";
        if (!TFWAGER_Login(ask.inet_id, session)) {
            m.login_failed = true;
            m.login_code = TFWAGER_GetLastError(text);
            m.login_text = text;
            // With login_ends_from 100, code 99 goes on to the menu and code 100 returns here.
            // After going on, login_failed stays true beside asked, so callers must read both.
            if (ask.login_ends_from == 0 || m.login_code >= ask.login_ends_from) return m;
        }
    }
    m.asked = true;
    m.count = TFWAGER_GetBetRaces(ask.online ? 1 : 0, ask.year, ask.inet_id, ask.subscriber, ask.pin, ask.pars,
                                  races.data(), static_cast<int>(races.size()));
    if (m.count <= 0) {
        // The buffer may still hold the failed login's words, which must not pass for the menu's
        // error.
        text[0] = '\0';
        m.code = TFWAGER_GetLastError(text);
        m.text = text;
    }
    return m;
}

std::string racecourse_of_bet_place(int place) {
    // The service numbers 1 札幌 .. 10 小倉; the racecourse codes run
    // 00 京都 .. 09 函館. A record without a place (0) reads as 00.
    static const char* const codes[] = {"00", "08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    return place >= 0 && place <= 10 ? codes[place] : "";
}

int odds_kinds_on_sale(int ticked, unsigned sale_bits) {
    int kinds = ticked;
    // One odds kind covers both bets, so losing either sale bit drops it. Ticked 0x27 with sale
    // bits 0x11 leaves 0x21: 0x06 goes, ３連単 stays.
    if ((sale_bits & 0x18) != 0x18) kinds &= ~odds_quinella_wide;
    if (!(sale_bits & 0x01)) kinds &= ~odds_trifecta;
    return kinds;
}

const WagerBetRace* find_bet_race(std::span<const WagerBetRace> races, const BetRaceQuery& q,
                                  const MeetingLookup& given) {
    if (q.racecode.size() < 12) return nullptr;
    const std::string_view code(q.racecode.data(), 12);
    const int race = std::atoi(std::string(code.substr(10, 2)).c_str());
    const int year = std::atoi(std::string(code.substr(2, 4)).c_str());
    // One negative value is enough to switch to comparing whole RaceCodes. Otherwise kai and nichi
    // decide, and the RaceCode's date plays no part.
    const bool by_code = q.kai < 0 || q.nichi < 0;
    const MeetingLookup lookup = by_code ? (given ? given : default_meeting_lookup()) : MeetingLookup{};
    for (const WagerBetRace& r : races) {
        if (r.runners == 0) continue;
        if (racecourse_of_bet_place(r.place) != code.substr(0, 2) || r.race != race) continue;
        if (q.rule == SaleRule::not_cancelled && r.state == 2) continue;
        if (by_code) {
            char prefix[32] = "";
            // Nothing is remembered between records here, so the cheap place, race and state tests
            // come first to spare lookups.
            if (lookup(prefix, r.place, r.kai, r.nichi, year) <= 0 || !prefix_sound(prefix)) continue;
            char own[32];
            std::snprintf(own, sizeof own, "%.10s%02d", prefix, r.race);
            if (code != std::string_view(own, 12)) continue;
        } else if (r.kai != q.kai || r.nichi != q.nichi) {
            continue;
        }
        // A matching record of another state does not end the odds page's walk.
        if (q.rule == SaleRule::on_sale && r.state != 0) continue;
        return &r;
    }
    return nullptr;
}

std::optional<WagerBetRace> cached_bet_race(const BetRaceQuery& q, const MeetingLookup& lookup) {
    if (q.racecode.size() < 12) return std::nullopt;
    std::vector<WagerBetRace> races(bet_race_capacity);
    const int year = std::atoi(q.racecode.substr(2, 4).c_str());
    const int n = TFWAGER_GetBetRaces(0, year, "", "", "", "", races.data(), bet_race_capacity);
    if (n <= 0) return std::nullopt;
    // The count is capped at the room given, and the unfilled tail is dropped before the search.
    races.resize(static_cast<std::size_t>(std::min(n, bet_race_capacity)));
    // The record is copied out because the list ends with this call.
    if (const WagerBetRace* r = find_bet_race(races, q, lookup)) return *r;
    return std::nullopt;
}

}  // namespace tfbets
