#pragma once
// The expansion of a horse-grid selection (a box, a flow with axes and
// partners, a formation, with or without マルチ) into single bets: one
// algorithm for the vote dialog (its universe: the horses that may be bet)
// and the income input (all horses of the race). Bets are collected as a
// set, so any selection fits: at most 18 x 17 x 16 = 4896 distinct bets.
// Their odds are a second step over the race's KOdds.
#include <array>
#include <cstdint>
#include <vector>

struct WagerBetRace;
class KOdds;

namespace tfbets {

// Horses 1-18 as bits: bit h is horse h.
using HorseSet = std::uint32_t;

inline constexpr int max_distinct_bets = 4896;
// What the dialogs hold room for; never reached (max_distinct_bets).
inline constexpr int candidate_room = 10000;

// Horses 1 to runners (18 at most).
HorseSet all_horses(int runners);
// The horses of a race open for voting that may be bet (horse_valid).
HorseSet valid_horses(const WagerBetRace& race);
int horse_count(HorseSet set);

// One bet: horses (frames for 枠連) in the order the kind writes them, 0
// where the kind has none.
struct Combo {
    std::int8_t first = 0;
    std::int8_t second = 0;
    std::int8_t third = 0;
    bool operator==(const Combo&) const = default;
};

struct Expansion {
    // A row the method needs was empty (or too small): the caller asks
    // "馬番を選択してください。".
    bool ask = false;
    // Ascending by (first, second, third), each bet once.
    std::vector<Combo> bets;
};

// rows: the horses checked in grid rows 1-3; only those in universe count,
// and the universe holds only horses 1 to runners. multi counts only for
// methods that offer マルチ. A kind or method that does not exist gives no
// bets and no question.
Expansion expand_bets(int kind, int method, const std::array<HorseSet, 3>& rows, bool multi, HorseSet universe,
                      int runners);

// A bet with its odds in tenths (INT_MAX: none) and, for 複勝 and ワイド,
// its upper odds (else 0).
struct Candidate {
    Combo combo;
    int odds = 0;
    int upper = 0;
};

// The odds of each bet from the race's odds (null: none).
std::vector<Candidate> with_odds(int kind, const std::vector<Combo>& bets, KOdds* odds);

}  // namespace tfbets
