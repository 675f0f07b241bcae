#pragma once
// Spreading a budget over bets of the vote list: equally, so that every bet
// returns at least the budget, or so that every bet reaches a return rate;
// and the texts of the fund list. Stakes are in units of 100 yen, odds in
// tenths; products are worked out in 64 bits.
#include <climits>
#include <cstdint>
#include <span>
#include <string>

#include "tfwager.h"

namespace tfbets {

// One bet handed to the fund dialog: the vote list's row and a copy of its
// entry, whose units the spreading writes.
struct FundItem {
    std::int32_t row;
    VoteEntry entry;
};
static_assert(sizeof(FundItem) == 36);

// Odds that can be computed with: above 0 and not INT_MAX (0 is no odds,
// as INT_MAX is).
constexpr bool has_odds(int odds) { return odds > 0 && odds != INT_MAX; }
bool all_have_odds(std::span<const FundItem> items);

// By odds ascending, the items without odds last; equal odds keep their order.
void sort_by_odds(std::span<FundItem> items);

enum FundMethod { fund_equal = 0, fund_no_loss = 1, fund_rate = 2 };

// budget in units. Every stake = budget / count (in whole units), at least
// 1. Answers the yen of the budget not spread (negative when the minimum of
// one unit a bet exceeds the budget).
std::int64_t spread_equal(int budget, std::span<FundItem> items);
// rate in percent. With fewer units than bets: (budget - count) x 100, the
// stakes untouched. Otherwise each bet gets the stake whose payout reaches
// budget x rate %, rounded up to whole units, at least one (a bet without
// odds gets one); what is left goes one unit at a time to the bets in their
// order. Answers what is left in yen: 0, or negative when the budget does
// not reach the target for every bet.
std::int64_t spread_by_rate(int budget, int rate, std::span<FundItem> items);
// The method's spreading: 均等に配分, 損をしないように (100 %), 目指せ回収率.
std::int64_t spread(FundMethod method, int budget, int rate, std::span<FundItem> items);

// Payout in yen of a stake at odds: odds x stake x 10.
constexpr std::int64_t fund_payout(int odds, int stake) { return static_cast<std::int64_t>(odds) * stake * 10; }

// The list's texts.
inline constexpr const char* fund_overflow = "※";
// "%d.%1d" of the tenths, "-----" without odds.
std::string fund_odds_text(int odds);
// "%d円".
std::string yen_text(std::int64_t yen);
// "%d円" of the payout; "※" past INT_MAX or below 0.
std::string fund_payout_text(int odds, int stake);
// Payout x 10 / spent units as "%d.%1d%%"; "※" past INT_MAX, below 0, or
// over no stake (spent 0 or less).
std::string fund_rate_text(int odds, int stake, std::int64_t spent);

struct FundRow {
    std::string kind, combination, odds, stake, payout, rate;
};
// A line before any computing: "0円", "0円", "0%".
FundRow fund_row_initial(const FundItem& item);
// A line after computing with spent units (the budget less the units left).
FundRow fund_row(const FundItem& item, std::int64_t spent);
// The units spent after a spreading that left rest yen: budget - rest / 100
// (the division truncated).
std::int64_t spent_units(int budget, std::int64_t rest);
// The stakes' sum in yen.
std::int64_t total_yen(std::span<const FundItem> items);

}  // namespace tfbets
