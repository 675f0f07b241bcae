// The fund arithmetic and the fund list's texts.
#include "tfbets/fund.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tfbets/kinds.h"

namespace tfbets {

// Divides a budget, counted in units of 100 yen, over a list of bets and formats the list's rows.
// The spread functions store units in the items and return the yen left over, which goes negative
// when the stakes cost more than the budget. The row functions read those units back, so a spread
// has to run before fund_row. An empty list counts as having all its odds.
bool all_have_odds(std::span<const FundItem> items) {
    return std::all_of(items.begin(), items.end(), [](const FundItem& i) { return has_odds(i.entry.odds); });
}

void sort_by_odds(std::span<FundItem> items) {
    // The stable sort keeps bets with equal odds, and those without any, in their given order.
    std::stable_sort(items.begin(), items.end(), [](const FundItem& x, const FundItem& y) {
        bool hx = has_odds(x.entry.odds), hy = has_odds(y.entry.odds);
        if (hx != hy) return hx;
        // Two bets without odds must compare as equal, or the order would not be valid for
        // sorting.
        return hx && x.entry.odds < y.entry.odds;
    });
}

std::int64_t spread_equal(int budget, std::span<FundItem> items) {
    const std::int64_t yen = static_cast<std::int64_t>(budget) * 100;
    const auto count = static_cast<std::int64_t>(items.size());
    if (count == 0) return yen;
    // Rounds down to whole units but not below one. Budget 10 over three bets gives 3 units each
    // and 100 yen left; budget 2 gives 1 each and -100.
    const std::int64_t each = std::max<std::int64_t>(yen / count / 100, 1);
    for (FundItem& i : items) i.entry.units = static_cast<std::int32_t>(each);
    return yen - each * 100 * count;
}

std::int64_t spread_by_rate(int budget, int rate, std::span<FundItem> items) {
    const auto count = static_cast<std::int64_t>(items.size());
    if (count == 0) return static_cast<std::int64_t>(budget) * 100;
    // With less than one unit per bet the shortage is returned before any item is changed.
    if (static_cast<std::int64_t>(budget) * 100 / count / 100 < 1) return (budget - count) * 100;
    for (FundItem& i : items) i.entry.units = 0;
    std::int64_t rest = static_cast<std::int64_t>(budget) * 100;
    // The wanted payout in yen, times 10 (odds are in tenths).
    const std::int64_t target = static_cast<std::int64_t>(budget) * rate * 10;
    for (FundItem& i : items) {
        std::int64_t yen = 100;
        if (has_odds(i.entry.odds)) {
            const std::int64_t odds = i.entry.odds;
            // Both roundings go up so that the payout reaches the target. Budget 10 at rate 100
            // makes the target 10000; odds of 3.5, held as 35, need 286 yen, which becomes 300 and
            // pays 1050.
            yen = (target + odds - 1) / odds;
            yen = std::max<std::int64_t>((yen + 99) / 100 * 100, 100);
        }
        i.entry.units = static_cast<std::int32_t>(yen / 100);
        rest -= yen;
    }
    // Spare money goes round the list one unit at a time. The rest is a multiple of 100 and the
    // list is not empty, so the loop ends at exactly 0; a negative rest skips it.
    while (rest > 0)
        for (FundItem& i : items) {
            if (rest <= 0) break;
            ++i.entry.units;
            rest -= 100;
        }
    return rest;
}

std::int64_t spread(FundMethod method, int budget, int rate, std::span<FundItem> items) {
    switch (method) {
    case fund_equal: return spread_equal(budget, items);
    // A rate of 100 aims each payout at the whole budget, not at the bet's own stake.
    case fund_no_loss: return spread_by_rate(budget, 100, items);
    case fund_rate: return spread_by_rate(budget, rate, items);
    }
    return 0;
}

std::string fund_odds_text(int odds) {
    if (!has_odds(odds)) return "-----";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%1d", odds / 10, odds % 10);
    return buf;
}

std::string yen_text(std::int64_t yen) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%" PRId64 "円", yen);
    return buf;
}

std::string fund_payout_text(int odds, int stake) {
    const std::int64_t payout = fund_payout(odds, stake);
    // A payout outside the range of int is shown as the overflow text instead of a number.
    if (payout < 0 || payout > INT_MAX) return fund_overflow;
    return yen_text(payout);
}

std::string fund_rate_text(int odds, int stake, std::int64_t spent) {
    const std::int64_t payout = fund_payout(odds, stake);
    // The test on spent also keeps the division below from dividing by zero.
    if (spent <= 0 || payout < 0) return fund_overflow;
    // payout x 10 stays far inside 64 bits: odds and stake are 32-bit.
    const std::int64_t rate = payout * 10 / spent;
    if (rate > INT_MAX) return fund_overflow;
    char buf[32];
    // The rate is in tenths of a percent: a payout of 1050 with spent at 10 gives 1050, shown as
    // 105.0%.
    std::snprintf(buf, sizeof buf, "%d.%1d%%", static_cast<int>(rate / 10), static_cast<int>(rate % 10));
    return buf;
}

namespace {

FundRow row_head(const FundItem& item) {
    const VoteEntry& e = item.entry;
    FundRow r;
    // A kind past the table gets an empty name instead of a read beyond its end.
    r.kind = e.kind < 8 ? vote_kinds[e.kind].name : "";
    r.combination = combination_text(e.kind, e.first, e.second, e.third);
    r.odds = fund_odds_text(e.odds);
    return r;
}

}  // namespace

// Shows zeros whatever units the item holds.
FundRow fund_row_initial(const FundItem& item) {
    FundRow r = row_head(item);
    r.stake = "0円";
    r.payout = "0円";
    r.rate = "0%";
    return r;
}

FundRow fund_row(const FundItem& item, std::int64_t spent) {
    FundRow r = row_head(item);
    r.stake = yen_text(static_cast<std::int64_t>(item.entry.units) * 100);
    r.payout = fund_payout_text(item.entry.odds, item.entry.units);
    r.rate = fund_rate_text(item.entry.odds, item.entry.units, spent);
    return r;
}

// A negative rest adds to the budget: budget 2 with -100 left means 3 units were spent.
std::int64_t spent_units(int budget, std::int64_t rest) { return budget - rest / 100; }

std::int64_t total_yen(std::span<const FundItem> items) {
    std::int64_t sum = 0;
    for (const FundItem& i : items) sum += static_cast<std::int64_t>(i.entry.units) * 100;
    return sum;
}

}  // namespace tfbets
