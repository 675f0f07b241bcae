// Spreading a budget over bets, and the fund list's texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tfbets/fund.h"

namespace {

using tfbets::FundItem;

// Odds are held in tenths, so 20 reads as "2.0" and 35 as "3.5". The defaults make kind 3 with
// numbers 1 and 2, shown as "馬連" and " 1- 2". The units start at zero from the value
// initialisation, which the test of rows before any calculation relies on.
FundItem item(int row, int odds, int kind = 3, int a = 1, int b = 2, int c = 0) {
    FundItem i{};
    i.row = row;
    i.entry.kind = static_cast<std::uint8_t>(kind);
    i.entry.first = static_cast<std::uint8_t>(a);
    i.entry.second = static_cast<std::uint8_t>(b);
    i.entry.third = static_cast<std::uint8_t>(c);
    i.entry.odds = odds;
    return i;
}

std::vector<int> units(const std::vector<FundItem>& items) {
    std::vector<int> out;
    for (const auto& i : items) out.push_back(i.entry.units);
    return out;
}

// Ten units over three bets give three each, 900 yen, and the tenth unit comes back as a rest of
// 100 yen. The rest is in yen while the budget is in units.
TEST(FundSpread, EquallyThreeUnitsEachOfTenWithRatesOverNine) {
    std::vector<FundItem> items = {item(0, 20), item(1, 35), item(2, 120)};
    auto rest = tfbets::spread(tfbets::fund_equal, 10, 100, items);
    EXPECT_EQ(rest, 100);
    EXPECT_EQ(units(items), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(tfbets::total_yen(items), 900);
    EXPECT_EQ(tfbets::yen_text(tfbets::total_yen(items)), "900円");
    // Turns the yen left back into units staked: 10 less 100 / 100 is 9. The rates divide by this
    // and not by the budget, so 600 yen gives 600 / 900, cut to 66.6% and not rounded up to 66.7%.
    const auto spent = tfbets::spent_units(10, rest);
    EXPECT_EQ(spent, 9);
    auto row = tfbets::fund_row(items[0], spent);
    EXPECT_EQ(row.kind, "馬連");
    EXPECT_EQ(row.combination, " 1- 2");
    EXPECT_EQ(row.odds, "2.0");
    EXPECT_EQ(row.stake, "300円");
    EXPECT_EQ(row.payout, "600円");
    EXPECT_EQ(row.rate, "66.6%") << "600 yen over 900";
    EXPECT_EQ(tfbets::fund_row(items[2], spent).rate, "400.0%");
}

// To get the 1000 yen back, odds of 2.0 need 5 units and odds of 5.0 need 2. That uses 7 of the
// 10, and the 3 left over end as two more on the first row and one more on the second.
TEST(FundSpread, NoLossNeedsFiveAndTwoThenTheRestGoesUnitByUnit) {
    std::vector<FundItem> items = {item(4, 20), item(9, 50)};
    auto rest = tfbets::spread(tfbets::fund_no_loss, 10, 0, items);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(units(items), (std::vector<int>{7, 3}));
    // Each pays at least the budget.
    for (const auto& i : items) EXPECT_GE(tfbets::fund_payout(i.entry.odds, i.entry.units), 1000);
}

// One unit each takes 3 of the 5 units. The 2 left go to the first two rows, so the third stays at
// one.
TEST(FundSpread, ARateOfZeroGivesEveryBetOneUnitFirst) {
    std::vector<FundItem> items = {item(0, 20), item(1, 50), item(2, 990)};
    auto rest = tfbets::spread(tfbets::fund_rate, 5, 0, items);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(units(items), (std::vector<int>{2, 2, 1}));
}

TEST(FundSpread, ABudgetShortOfTheTarget) {
    // 10 units at 150 %: 2.0 needs 750 yen, 5.0 needs 300.
    std::vector<FundItem> items = {item(0, 20), item(1, 50)};
    auto rest = tfbets::spread(tfbets::fund_rate, 10, 150, items);
    // The target is 1500 yen. The 750 yen needed at 2.0 is rounded up to 8 whole units, which with
    // 3 units at 5.0 makes 1100 yen, so the rest is -100. The stakes are still written although
    // the budget falls short.
    EXPECT_EQ(rest, 1000 - 800 - 300);
    EXPECT_EQ(units(items), (std::vector<int>{8, 3}));
    EXPECT_LT(rest, 0) << "the dialog says 資金が足りません。";
}

TEST(FundSpread, OneUnitOverThreeBets) {
    // Equally: the minimum of one unit each, 200 yen past the budget.
    std::vector<FundItem> items = {item(0, 20), item(1, 50), item(2, 80)};
    EXPECT_EQ(tfbets::spread(tfbets::fund_equal, 1, 100, items), -200);
    EXPECT_EQ(units(items), (std::vector<int>{1, 1, 1}));
    // By rate: the stakes are left as they were.
    for (auto& i : items) i.entry.units = 5;
    EXPECT_EQ(tfbets::spread(tfbets::fund_no_loss, 1, 100, items), -200);
    EXPECT_EQ(units(items), (std::vector<int>{5, 5, 5}));
    // The minimum of one unit per bet is tested before the target: three bets against 2 units are
    // 100 yen short. Working out 300% first would ask for 3, 2 and 1 units and report -400.
    EXPECT_EQ(tfbets::spread(tfbets::fund_rate, 2, 300, items), -100);
    EXPECT_EQ(units(items), (std::vector<int>{5, 5, 5}));
}

TEST(FundSpread, OddsOfZeroAreNoOdds) {
    EXPECT_FALSE(tfbets::has_odds(0));
    EXPECT_FALSE(tfbets::has_odds(INT_MAX));
    EXPECT_FALSE(tfbets::has_odds(-5));
    EXPECT_TRUE(tfbets::has_odds(1));
    std::vector<FundItem> items = {item(0, 0), item(1, 35), item(2, INT_MAX), item(3, 12)};
    EXPECT_FALSE(tfbets::all_have_odds(items));
    EXPECT_TRUE(tfbets::all_have_odds(std::vector<FundItem>{item(0, 35), item(1, 12)}));
    // Sorting on the bare number would put 0 first. Rows with odds go up from 1.2 to 3.5, then
    // rows 0 and 2, which have none, keep the order they came in.
    tfbets::sort_by_odds(items);
    std::vector<int> rows;
    for (const auto& i : items) rows.push_back(i.row);
    EXPECT_EQ(rows, (std::vector<int>{3, 1, 0, 2})) << "no odds last, in their order";
    EXPECT_EQ(tfbets::fund_odds_text(0), "-----");
    EXPECT_EQ(tfbets::fund_odds_text(INT_MAX), "-----");
    EXPECT_EQ(tfbets::fund_odds_text(12), "1.2");
    EXPECT_EQ(tfbets::fund_odds_text(30000), "3000.0");
    // Never a division by zero: a bet without odds gets one unit.
    std::vector<FundItem> zero = {item(0, 0), item(1, 20)};
    // The bet without odds takes 1 unit and the one at 2.0 takes 5 to return 1000 yen. The 4 left
    // are shared two and two, giving 3 and 7.
    EXPECT_EQ(tfbets::spread(tfbets::fund_no_loss, 10, 0, zero), 0);
    EXPECT_EQ(units(zero), (std::vector<int>{3, 7}));
}

TEST(FundSpread, PayoutsAndRatesPastTheIntRangeShowTheMark) {
    struct Case {
        int odds, stake;
        long long spent;
        const char* payout;
        const char* rate;
    };
    const Case cases[] = {
        // 3000.0 x 10000 units: three billion yen; its rate still fits.
        {30000, 10000, 10000, "※", "300000.0%"},
        // 32 bits would wrap this one to a plausible 704,982,704 yen.
        {99999, 5000, 10000, "※", "499995.0%"},
        // The largest that fits.
        {21474, 10000, 10000, "2147400000円", "214740.0%"},
        // The payout fits, its rate does not.
        {21474, 10000, 1, "2147400000円", "※"},
        // A rate over no stake.
        {20, 3, 0, "600円", "※"},
        {20, 3, -2, "600円", "※"},
        {20, 0, 10, "0円", "0.0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.odds) + " x " + std::to_string(c.stake));
        // A payout is odds in tenths x units x 10 yen, so 21474 x 10000 gives 2147400000, just
        // under the int limit. The rate is worked out from the same odds and stake, not from the
        // payout's text, so it can still be shown when the payout is "※".
        EXPECT_EQ(tfbets::fund_payout_text(c.odds, c.stake), c.payout);
        EXPECT_EQ(tfbets::fund_rate_text(c.odds, c.stake, c.spent), c.rate);
    }
    // The number itself is 64 bits wide and is returned whole; the mark belongs to the texts
    // alone.
    EXPECT_EQ(tfbets::fund_payout(99999, 10000), 9999900000LL);
}

TEST(FundSpread, BeforeCalculatingTheRowsShowNothingSpent) {
    FundItem i = item(0, 58, 7, 5, 1, 9);
    auto row = tfbets::fund_row_initial(i);
    EXPECT_EQ(row.kind, "３連単");
    EXPECT_EQ(row.combination, " 5> 1> 9");
    EXPECT_EQ(row.odds, "5.8");
    EXPECT_EQ(row.stake, "0円");
    EXPECT_EQ(row.payout, "0円");
    // The initial row shows "0%", whereas a calculated rate of nothing reads "0.0%".
    EXPECT_EQ(row.rate, "0%");
    EXPECT_EQ(i.entry.units, 0) << "反映 before 計算 hands back 0";
}

}  // namespace
