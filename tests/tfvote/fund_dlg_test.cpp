// The fund dialog, offscreen: the spreading of each method as the list shows
// it, the messages for missing odds and a short budget, "※" past the int
// range, and 反映 handing the stakes back (or none before 計算).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfvote/CFundDlg.h"
#include "ui/controls.h"
#include "when_open.h"
#include "win/msgbox.h"

namespace {

using tfvote::CFundDlg;

// One message box as the hook saw it; the texts are copied because the hook receives only views.
struct Box {
    std::string text, caption;
    unsigned flags;
};

// Odds are in tenths, so 35 shows as 3.5. The memset leaves units and the third horse at 0, and a
// test of a three-horse bet sets entry.third itself. The row number lets a test find an item again
// after the dialog has sorted the array.
tfbets::FundItem item(int row, int kind, int a, int b, int odds) {
    tfbets::FundItem i;
    std::memset(&i, 0, sizeof i);
    i.row = row;
    i.entry.kind = static_cast<std::uint8_t>(kind);
    i.entry.first = static_cast<std::uint8_t>(a);
    i.entry.second = static_cast<std::uint8_t>(b);
    i.entry.odds = odds;
    return i;
}

// run() gives the dialog a test's items, lets the test work on it while open and closes it with a
// button; the stakes and the new order are then read from the same vector. Message boxes raised on
// the way gather in boxes.
class FundDlg : public testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        // The hook records each box and answers it with the default, so no test waits for a user.
        // The earlier hook is kept for TearDown, since this one captures the fixture and must not
        // outlive it.
        previous_ = win::set_message_box_hook([this](void*, std::string_view t, std::string_view c, unsigned f) {
            boxes.push_back({std::string(t), std::string(c), f});
            return win::default_answer(f);
        });
    }
    void TearDown() override { win::set_message_box_hook(previous_); }

    // Runs the dialog over the items; work sees it open, then it is closed
    // with 反映 (ok) or ｷｬﾝｾﾙ.
    int run(std::vector<tfbets::FundItem>& items, const std::function<void(CFundDlg&)>& work, bool ok = true) {
        CFundDlg dlg;
        // The dialog works on the caller's vector, not on a copy of its own: sorting and stakes
        // show up there after run().
        dlg.set_items(items);
        guitest::when_open<CFundDlg>([&](CFundDlg& d) {
            work(d);
            // The closing click comes after work, so work always reads a list that is still open.
            d.button(ok ? ui::id::ok : ui::id::cancel)->click();
        });
        return dlg.do_modal();
    }
    static std::vector<std::string> column(CFundDlg& d, int col) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CFundDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) out.push_back(l->item_text(i, col));
        return out;
    }
    // The method is an offset from IDC_EQUAL: 0 is 均等に配分, 1 損をしないように, 2 目指せ回収率. This needs the
    // radio button ids to stay consecutive and in that order. The budget is in units of 100 yen.
    static void compute(CFundDlg& d, int budget, int method, int rate = 100) {
        d.set_item_text(CFundDlg::IDC_BUDGET, std::to_string(budget));
        d.set_item_text(CFundDlg::IDC_RATE, std::to_string(rate));
        d.check_radio_button(CFundDlg::IDC_EQUAL, CFundDlg::IDC_TARGET, CFundDlg::IDC_EQUAL + method);
        d.button(CFundDlg::IDC_CALC)->click();
    }
    using Strings = std::vector<std::string>;
    std::vector<Box> boxes;

private:
    win::MessageBoxHook previous_;
};

TEST_F(FundDlg, EachMethodSpreadsTheBudgetAsTheListShows) {
    // The list's columns run by rising odds while units runs by row, so the two can differ in
    // order: odds {50, 20} list the stakes as 700 and 300 yen, but units is {3, 7}.
    struct Case {
        const char* name;
        int budget, method, rate;
        std::vector<int> odds;              // of the items in their row order
        std::vector<int> units;             // by row, after 反映
        Strings stake, payout, rate_texts;  // the list, by odds
        std::string total;
        bool short_budget;
    };
    // Rates are payout over the total staked, cut and not rounded: 600 of 900 yen is 66.6%. In the
    // last case 200% of 1000 yen is 2000, which takes 10 units at 2.0 and 7 at 3.0; those 17 units
    // exceed the budget of 10, so the message comes, yet the stakes stay.
    const Case cases[] = {
        {"均等に配分: 3 units each over 9 spent",
         10,
         0,
         0,
         {50, 20, 100},
         {3, 3, 3},
         {"300円", "300円", "300円"},
         {"600円", "1500円", "3000円"},
         {"66.6%", "166.6%", "333.3%"},
         "900円",
         false},
        {"損をしないように: 7 and 3",
         10,
         1,
         0,
         {50, 20},
         {3, 7},
         {"700円", "300円"},
         {"1400円", "1500円"},
         {"140.0%", "150.0%"},
         "1000円",
         false},
        {"目指せ回収率 0 %: one unit each, the rest in list order",
         10,
         2,
         0,
         {20, 50, 100},
         {4, 3, 3},
         {"400円", "300円", "300円"},
         {"800円", "1500円", "3000円"},
         {"80.0%", "150.0%", "300.0%"},
         "1000円",
         false},
        {"損をしないように over a budget of 1 for 3 bets: nothing spread",
         1,
         1,
         0,
         {20, 50, 100},
         {0, 0, 0},
         {"0円", "0円", "0円"},
         {"0円", "0円", "0円"},
         {"0.0%", "0.0%", "0.0%"},
         "0円",
         true},
        {"均等に配分 over a budget of 1 for 3 bets: one unit each, over budget",
         1,
         0,
         0,
         {20, 50, 100},
         {1, 1, 1},
         {"100円", "100円", "100円"},
         {"200円", "500円", "1000円"},
         {"66.6%", "166.6%", "333.3%"},
         "300円",
         true},
        {"目指せ回収率 200 % not reached",
         10,
         2,
         200,
         {20, 30},
         {10, 7},
         {"1000円", "700円"},
         {"2000円", "2100円"},
         {"117.6%", "123.5%"},
         "1700円",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook keeps appending, so boxes of the case before would otherwise be counted here.
        boxes.clear();
        std::vector<tfbets::FundItem> items;
        for (std::size_t i = 0; i < c.odds.size(); ++i)
            items.push_back(item(static_cast<int>(i), 3, 1, 2 + static_cast<int>(i), c.odds[i]));
        Strings stake, payout, rate;
        std::string total;
        // The texts are copied out while the dialog is open, because it is gone when run()
        // returns.
        int r = run(items, [&](CFundDlg& d) {
            compute(d, c.budget, c.method, c.rate);
            stake = column(d, 3);
            payout = column(d, 4);
            rate = column(d, 5);
            total = d.item_text(CFundDlg::IDC_TOTAL);
        });
        EXPECT_EQ(r, ui::id::ok);
        EXPECT_EQ(stake, c.stake);
        EXPECT_EQ(payout, c.payout);
        EXPECT_EQ(rate, c.rate_texts);
        EXPECT_EQ(total, c.total);
        // The array comes back sorted by odds, so the units are put back by row before comparing.
        std::vector<int> units(c.odds.size());
        for (const auto& i : items) units[static_cast<std::size_t>(i.row)] = i.entry.units;
        EXPECT_EQ(units, c.units);
        // A short budget is only reported: the run still ends as OK, with the case's units handed
        // back.
        if (c.short_budget) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "資金が足りません。");
            EXPECT_EQ(boxes[0].caption, "確認");
            EXPECT_EQ(boxes[0].flags & win::mb_iconmask, win::mb_iconinformation);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(FundDlg, TheListShowsKindsCombinationsAndOddsSortedWithZerosBeforeComputing) {
    std::vector<tfbets::FundItem> items = {item(0, 7, 5, 1, 1234), item(1, 0, 7, 0, 35), item(2, 4, 3, 12, 18)};
    items[2].entry.third = 0;
    // Only the ３連単 item needs a third horse, shown last in its combination.
    items[0].entry.third = 9;
    Strings kinds, combos, odds, stake, rate;
    run(items, [&](CFundDlg& d) {
        kinds = column(d, 0);
        combos = column(d, 1);
        odds = column(d, 2);
        stake = column(d, 3);
        rate = column(d, 5);
        EXPECT_EQ(d.item_text(CFundDlg::IDC_TOTAL), "0円");
        EXPECT_EQ(d.item_text(CFundDlg::IDC_BUDGET), "1");
        EXPECT_EQ(d.item_text(CFundDlg::IDC_RATE), "100");
        EXPECT_TRUE(d.button(CFundDlg::IDC_EQUAL)->check());
    });
    // Sorted by odds 18, 35, 1234, the items come out in the reverse of their rows. Numbers in a
    // combination of several horses are padded to two places; the single 単勝 number is not.
    EXPECT_EQ(kinds, (Strings{"ワイド", "単勝", "３連単"}));
    EXPECT_EQ(combos, (Strings{" 3-12", "7", " 5> 1> 9"}));
    EXPECT_EQ(odds, (Strings{"1.8", "3.5", "123.4"}));
    EXPECT_EQ(stake, (Strings{"0円", "0円", "0円"}));
    // Before computing the rate reads "0%", while a computed zero reads "0.0%".
    EXPECT_EQ(rate, (Strings{"0%", "0%", "0%"}));
    // The caller's array is in the list's order.
    EXPECT_EQ(items[0].row, 2);
    EXPECT_EQ(items[2].row, 0);
}

TEST_F(FundDlg, OddsOfZeroAreNoOddsAndCloseTheDialogAtOnce) {
    // Both 0 and INT_MAX stand for missing odds, and one such item is enough to refuse the whole
    // list.
    for (int none : {0, INT_MAX}) {
        SCOPED_TRACE(none);
        boxes.clear();
        std::vector<tfbets::FundItem> items = {item(0, 3, 1, 2, 50), item(1, 3, 1, 3, none)};
        // The dialog is run directly and not through run(), as it ends by itself and leaves no
        // button to click.
        CFundDlg dlg;
        dlg.set_items(items);
        EXPECT_EQ(dlg.do_modal(), 0) << "not OK, without a click";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "オッズのない買い目情報があるため、計算は出来ません。");
        EXPECT_EQ(boxes[0].caption, "オッズ計算");
        EXPECT_EQ(boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
        // With odds of 0 this also shows that the array was not left sorted, since 0 would then
        // stand before 50.
        EXPECT_EQ(items[1].entry.odds, none);
        EXPECT_EQ(items[0].entry.units + items[1].entry.units, 0);
    }
}

TEST_F(FundDlg, APayoutPastTheIntRangeShowsTheMarkAndItsRateToo) {
    // ３連単 odds of 99,999,999.9 with 5000 units: 5e13 yen.
    std::vector<tfbets::FundItem> items = {item(0, 7, 1, 2, 999999999), item(1, 3, 1, 2, 20)};
    items[0].entry.third = 3;
    Strings payout, rate;
    run(items, [&](CFundDlg& d) {
        // An even split of 10000 units gives each bet 5000, or 500,000 yen.
        compute(d, 10000, 0);
        payout = column(d, 4);
        rate = column(d, 5);
    });
    // The 2.0 bet is listed first: it pays 1,000,000 yen on 1,000,000 staked, so 100.0%. The other
    // payout exceeds INT_MAX, and its rate shows the mark instead of a number.
    EXPECT_EQ(payout, (Strings{"1000000円", "※"}));
    EXPECT_EQ(rate, (Strings{"100.0%", "※"}));
}

TEST_F(FundDlg, ReflectBeforeCalculatingHandsBackNoStakesAndCancelKeepsTheComputedOnesOut) {
    std::vector<tfbets::FundItem> items = {item(0, 3, 1, 2, 50), item(1, 3, 1, 3, 20)};
    items[0].entry.units = 0;
    // With no work done, 反映 alone still ends as OK and the units stay 0.
    EXPECT_EQ(run(items, [](CFundDlg&) {}), ui::id::ok);
    EXPECT_EQ(items[0].entry.units, 0);
    EXPECT_EQ(items[1].entry.units, 0);
    // 反映 does not compute again: a changed budget after 計算 stays unused.
    run(items, [&](CFundDlg& d) {
        compute(d, 10, 0);
        d.set_item_text(CFundDlg::IDC_BUDGET, "100");
    });
    // Half of the 10 units computed; the later budget of 100 would have given 50. Both bets get
    // the same, so the sorted order does not matter here.
    EXPECT_EQ(items[0].entry.units, 5);
    // Out of range: the layer's message, nothing computed.
    boxes.clear();
    // The earlier run left 5 units on each bet, so they are cleared for the zero check below to
    // mean something.
    for (auto& i : items) i.entry.units = 0;
    // 10001 is one past the largest budget accepted, and this run is closed with ｷｬﾝｾﾙ.
    run(
        items, [&](CFundDlg& d) { compute(d, 10001, 0); }, false);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "1 から 10000 までの整数を入力してください。");
    EXPECT_EQ(items[0].entry.units + items[1].entry.units, 0);
}

}  // namespace
