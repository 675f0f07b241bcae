#pragma once
// The betting service's races open for voting as the windows use them: the
// list completed with each race's RaceCode and date from the local race
// cards, and the lookup of a race card's race in the list (the vote
// dialog's preselection, the race card's sale check, the odds page's bet
// links, the prediction's sale flags), each caller with its own rule.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tfwager.h"

namespace tfbets {

// The room of a race list: the service's menu has at most 24 meetings of
// 10 races; a longer list is cut there.
inline constexpr int bet_race_capacity = 240;

// What a race is, whatever its place in a list: its date (-1 when no local
// race card gave it one), the service's place (1 札幌 .. 10 小倉), meeting,
// day and race number. A list a later load makes again may hold the race
// elsewhere, or no more: what the user chose is held by this, never by a
// position in a table.
struct BetRaceId {
    int date = -1;
    int place = 0;
    int kai = 0;
    int nichi = 0;
    int race = 0;
    bool operator==(const BetRaceId&) const = default;
};
BetRaceId bet_race_id(const WagerBetRace& race);
// The race a vote entry buys (its place is a RaceCode's racecourse index).
BetRaceId bet_race_id(const VoteEntry& entry);
// The position of the race in the list; -1 when the list does not hold it.
int bet_race_index(std::span<const WagerBetRace> races, const BetRaceId& id);
const WagerBetRace* find_bet_race(std::span<const WagerBetRace> races, const BetRaceId& id);
// On sale in the list: there, usable, with a local card (a date) and sale
// state 0.
bool bet_race_on_sale(std::span<const WagerBetRace> races, const BetRaceId& id);

// A record the windows can use: runners 1 to 18, the service's place 1 to
// 10 and race 1 to 12 (a record beyond that is never listed).
bool bet_race_usable(const WagerBetRace& race);

// The RaceCode prefix (racecourse code and date, 10 characters) of a
// meeting: get_denmacode of the query library; the tests and the benchmark
// put their own in. Answers above 0 with the prefix written.
using MeetingLookup = std::function<int(char* prefix, int place, int kai, int nichi, int year)>;
MeetingLookup default_meeting_lookup();

// Fills date and racecode of the usable records: one lookup per meeting
// (place, kai, nichi), made again at the meeting's next record while it
// has not resolved. A record whose meeting has no local race card gets
// date -1 and for racecode ten blanks and its race number ("%02d"); a
// record that is not usable gets date -1 and an empty racecode. Answers
// the number of records resolved.
int complete_bet_races(std::span<WagerBetRace> races, int year, const MeetingLookup& lookup = {});

// The racecourse code ("08") of the service's place (1 to 10; 0 stands for
// "00"); empty for any other.
std::string racecourse_of_bet_place(int place);

// The one request of the races open for voting, as every window makes it:
// the service's menu, after a login when asked, or the menu the client
// cached. It touches no window (the windows run it off their thread).
struct BetMenuAsk {
    bool online = false;  // the service's menu; else the cached one
    bool log_in = false;  // TFWAGER_Login first (online only)
    // A failed login ends the request when its code is this or above; a
    // lower one goes on to the menu. 0: every failed login ends it.
    int login_ends_from = 0;
    int year = 0;
    // The account's values, not copied: the caller's wipe reaches them.
    const char* inet_id = "";
    const char* subscriber = "";
    const char* pin = "";
    const char* pars = "";
};
struct BetMenu {
    bool login_failed = false;
    int login_code = 0;
    std::string login_text;  // the client's words of the failed login
    bool asked = false;      // the menu was asked (the login did not end it)
    int count = 0;           // TFWAGER_GetBetRaces's answer
    int code = 0;            // and, when it answered none, its error
    std::string text;
};
BetMenu ask_bet_menu(const BetMenuAsk& ask, std::span<WagerBetRace> races);

// The odds kinds of TFWAGER_GetOdds.
inline constexpr int odds_win_place_bracket = 0x01;
inline constexpr int odds_quinella_wide = 0x06;  // the client reads 0x02 for both
inline constexpr int odds_exacta = 0x08;
inline constexpr int odds_trio = 0x10;
inline constexpr int odds_trifecta = 0x20;
// The kinds asked for a race of the given sale bits (WagerBetRace::kinds)
// of those ticked: 馬連・ワイド only while the race sells both 馬連 (0x10)
// and ワイド (0x08), ３連単 only while it sells ３連単 (0x01). The one rule
// of every window that fetches a race's odds.
int odds_kinds_on_sale(int ticked, unsigned sale_bits);

// Which records count as the race card's race.
enum class SaleRule {
    not_cancelled,  // the first record whose state is not 2 (the vote dialog, the sale check)
    on_sale,        // the first record whose state is 0; others matching do not end the search (the odds page)
    any_state,      // the first record whatever its state (the prediction)
};
struct BetRaceQuery {
    std::string racecode;  // 12 characters
    // The card's meeting and day; -1: the record's meeting is resolved with
    // the lookup and its prefix and race number must give the RaceCode.
    int kai = -1;
    int nichi = -1;
    SaleRule rule = SaleRule::not_cancelled;
};
// The first record with runners (not 0), whose place maps to the
// RaceCode's racecourse, whose race number is the RaceCode's and whose
// meeting is the card's, by the query's rule; null when none is.
const WagerBetRace* find_bet_race(std::span<const WagerBetRace> races, const BetRaceQuery& query,
                                  const MeetingLookup& lookup = {});
// The same over the betting client's cached list of the RaceCode's year
// (no request is made).
std::optional<WagerBetRace> cached_bet_race(const BetRaceQuery& query, const MeetingLookup& lookup = {});

}  // namespace tfbets
