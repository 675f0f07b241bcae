#pragma once
// The bet options of the six slots (KTheoryOption, 176 bytes each), their
// defaults, the rules a stored slot must keep, and the tickets of the
// trifecta slot. The batch predictor and the theory builder take their
// defaults from here, as the option sheet does.
#include <array>
#include <cstdint>
#include <vector>

#include "tfcore/KTheoryOption.h"
#include "tfprefs/export.h"

namespace tfprefs {

// The slots of the option record, in their order.
enum BetSlot : int {
    slot_quinella = 0,  // quinella and wide
    slot_bracket = 1,
    slot_win = 2,  // win and place
    slot_exacta = 3,
    slot_trio = 4,
    slot_trifecta = 5,
};
inline constexpr int bet_slot_count = 6;
inline constexpr std::int32_t bet_option_layout = 176;

// The default record of a slot (layout word 176).
TFPREFS_API KTheoryOption default_bet_option(int slot);
TFPREFS_API void default_bet_options(KTheoryOption (&out)[bet_slot_count]);
// The older records (KAIME): three records of seven words.
TFPREFS_API void default_kaime(std::int32_t (&out)[3][7]);

// Whether a stored slot holds only what its page can set: the layout word,
// each word the page edits within the page's range, every other word and
// byte 0. The kind word is the page's business (a page whose kind does not
// match starts from its own values).
TFPREFS_API bool bet_option_valid(int slot, const KTheoryOption& o);

// The trifecta tickets of three rows of ranks 1-8 (rows[r][i]: rank i + 1 is
// checked in row r), as ranks {first, second, third}: method 0 formation,
// 1 axis multi.
using Ticket = std::array<int, 3>;
TFPREFS_API std::vector<Ticket> trifecta_tickets(int method, const bool (&rows)[3][8]);

}  // namespace tfprefs
