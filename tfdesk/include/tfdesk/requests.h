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

#include "tfdesk/kinds.h"
#include "tfwager.h"

namespace tfdesk {

// A prediction request: a RaceCode (12 characters), one digit, and
// optionally a four-digit theory number; lparam's halves are the two
// values. nullopt for a text under 13 characters.
std::optional<YosouRequest> parse_yosou_request(const char* text, std::intptr_t lparam);

// The racecourse code ("08") of the betting service's racecourse number
// (1 to 10); empty for any other.
std::string racecourse_of_bet_place(int place);
// The first race of the list that is on sale (runners byte not 0, state
// not 2) and matches the RaceCode's racecourse and race number and the
// card's meeting number and day; null when none does.
const WagerBetRace* match_bet_race(std::span<const WagerBetRace> races, std::string_view racecode, int kai,
                                   int nichi);
// The same over the betting client's cached race list of the RaceCode's
// year (no request is made).
std::optional<WagerBetRace> cached_bet_race(std::string_view racecode, int kai, int nichi);

}  // namespace tfdesk
