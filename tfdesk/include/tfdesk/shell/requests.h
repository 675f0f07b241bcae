#pragma once
// What the main frame's messages and commands carry, as plain functions:
// the prediction request, the betting service's race for a race card
// (the voting preselection, which the race card's sale check reuses). The
// bet-list file is tfbets' (kmi.h).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tfbets/bet_races.h"
#include "tfdesk/shell/kinds.h"
#include "tfwager.h"

namespace tfdesk {

// A prediction request: a RaceCode (12 characters), one digit, and
// optionally a four-digit theory number; lparam's halves are the two
// values. nullopt for a text under 13 characters.
std::optional<YosouRequest> parse_yosou_request(const char* text, std::intptr_t lparam);

// The betting service's race of a race card: tfbets' lookup (bet_races.h)
// with the shell's rule, the first record on sale or closed (runners not
// 0, state not 2) of the card's racecourse, race number, meeting and day.
inline std::string racecourse_of_bet_place(int place) { return tfbets::racecourse_of_bet_place(place); }
inline const WagerBetRace* match_bet_race(std::span<const WagerBetRace> races, std::string_view racecode, int kai,
                                          int nichi) {
    return tfbets::find_bet_race(races, {std::string(racecode), kai, nichi, tfbets::SaleRule::not_cancelled});
}
// The same over the betting client's cached race list of the RaceCode's
// year (no request is made).
inline std::optional<WagerBetRace> cached_bet_race(std::string_view racecode, int kai, int nichi) {
    return tfbets::cached_bet_race({std::string(racecode), kai, nichi, tfbets::SaleRule::not_cancelled});
}

}  // namespace tfdesk
