// The expansion of grid selections into single bets, over the vote's
// universe (the horses that may be bet) and the income input's (every horse
// of the race), and the kind tables beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tfbase/bracket.h"
#include "tfbets/expand.h"
#include "tfbets/kinds.h"
#include "tfwager.h"

namespace {

using tfbets::HorseSet;
namespace method = tfbets::method;

// Horse h is bit h, so bit 0 stays unused: 3, 5 and 7 give 8 + 32 + 128 = 168.
HorseSet set(std::initializer_list<int> horses) {
    HorseSet s = 0;
    for (int h : horses) s |= HorseSet{1} << h;
    return s;
}

// "3-5 3-7" (unordered kinds), "3>5" (馬単, ３連単), "7" (単勝, 複勝).
std::string text(int kind, const std::vector<tfbets::Combo>& bets) {
    std::string out;
    // Kinds 5 and 7 are the ones where the finishing order counts, so their numbers are joined by
    // an arrow and a swapped pair reads as a different bet.
    const char* sep = kind == 5 || kind == 7 ? ">" : "-";
    for (const auto& c : bets) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c.first);
        // Horses and frames count from 1, so 0 marks a number the kind does not have and is left
        // out of the text.
        if (c.second) out += sep + std::to_string(c.second);
        if (c.third) out += sep + std::to_string(c.third);
    }
    return out;
}

// A race open for voting of n runners with the scratched horses flagged 0.
WagerBetRace race(int runners, std::initializer_list<int> scratched) {
    WagerBetRace r{};
    r.runners = static_cast<std::uint8_t>(runners);
    r.kinds = 0xFF;
    // Horse h has its flag at index h - 1, unlike the bit sets, where it is bit h. The loop stops
    // at 18 however many runners are given.
    for (int h = 1; h <= runners && h <= 18; ++h) r.horses[h - 1] = 1;
    for (int h : scratched) r.horses[h - 1] = 0;
    return r;
}

// V is the horses still flagged as running, ALL every number up to the field size, scratched or
// not.
enum Universe { V, ALL };

// One selection with the result expected of it. The three rows are horse sets whose meaning
// depends on the method: an axis, its partners or a finishing place.
struct Case {
    const char* what;
    int kind, method;
    HorseSet r1, r2, r3;
    bool multi;
    int runners;
    std::vector<int> scratched;  // of the vote's race
    Universe universe;
    // The expected ask flag. In the table it is true where a valid method gets too few usable
    // horses to form a bet, and false for an unknown kind or method, which yields no bets either.
    bool ask;
    std::string bets;  // or, when empty and count > 0, only the count
    // At -1 the bets are compared as text; from 0 up only their number is checked, for results too
    // long to write out.
    int count = -1;
};

// Each row goes through expand_bets with one of the two universes, and several rows appear under
// both to show where a scratched horse makes the difference.
TEST(BetExpansion, EveryMethodOverBothUniverses) {
    // The counts follow from the field: a fixed winner among 10 horses leaves 9 x 8 = 72
    // trifectas, also when 12 run with two scratched. A full field of 18 gives 18 x 17 x 16 = 4896
    // ordered triples, 816 unordered ones, 306 ordered pairs and 153 unordered. マルチ over identical
    // rows still gives 4896, because repeats are merged. The formation of 1 2, 2 3 and 3 4 has
    // eight raw combinations, and the four that repeat a horse drop out.
    const Case cases[] = {
        // 馬連 and 馬単 boxes.
        {"馬連 ＢＯＸ 3 5 7", 3, method::box, set({3, 5, 7}), 0, 0, false, 10, {}, V, false, "3-5 3-7 5-7"},
        {"馬連 ＢＯＸ 3 5 7", 3, method::box, set({3, 5, 7}), 0, 0, false, 10, {}, ALL, false, "3-5 3-7 5-7"},
        {"馬単 ＢＯＸ 3 5 7", 5, method::box, set({3, 5, 7}), 0, 0, false, 10, {}, V, false,
         "3>5 3>7 5>3 5>7 7>3 7>5"},
        {"馬単 ＢＯＸ 3 5 7", 5, method::box, set({3, 5, 7}), 0, 0, false, 10, {}, ALL, false,
         "3>5 3>7 5>3 5>7 7>3 7>5"},
        {"ワイド ＢＯＸ of one", 4, method::box, set({3}), 0, 0, false, 10, {}, ALL, true, ""},
        {"ワイド 通常 two", 4, method::normal, set({9, 2}), 0, 0, false, 10, {}, V, false, "2-9"},
        // 枠連: two horses of one frame are that frame twice.
        {"枠連 ＢＯＸ 15 16 of 16", 2, method::box, set({15, 16}), 0, 0, false, 16, {}, V, false, "8-8"},
        {"枠連 ＢＯＸ 1 2 of 16", 2, method::box, set({1, 2}), 0, 0, false, 16, {}, ALL, false, "1-1"},
        {"枠連 ＢＯＸ 1 16 of 16", 2, method::box, set({1, 16}), 0, 0, false, 16, {}, ALL, false, "1-8"},
        {"枠連 総流し 1 of 9", 2, method::all, set({1}), 0, 0, false, 9, {}, ALL, false,
         "1-2 1-3 1-4 1-5 1-6 1-7 1-8"},
        {"枠連 限定流し 8 9 to 9", 2, method::limited, set({8, 9}), set({9}), 0, false, 9, {}, ALL, false, "8-8"},
        // ３連複 flows.
        {"３連複 限定流し one axis one partner", 6, method::limited, set({1}), set({2}), 0, false, 10, {}, V, true,
         ""},
        {"３連複 限定流し one axis four partners", 6, method::limited, set({1}), set({2, 3, 4, 5}), 0, false, 10, {},
         ALL, false, "1-2-3 1-2-4 1-2-5 1-3-4 1-3-5 1-4-5"},
        {"３連複 限定流し two axes", 6, method::limited, set({1, 2}), set({3, 4}), 0, false, 10, {}, ALL, false,
         "1-2-3 1-2-4"},
        {"３連複 総流し one axis of 5", 6, method::all, set({3}), 0, 0, false, 5, {}, ALL, false,
         "1-2-3 1-3-4 1-3-5 2-3-4 2-3-5 3-4-5"},
        {"３連複 ＢＯＸ of two", 6, method::box, set({1, 2}), 0, 0, false, 10, {}, ALL, true, ""},
        {"３連複 ﾌｫｰﾒｰｼｮﾝ row 3 empty", 6, method::formation, set({1}), set({2}), 0, false, 10, {}, ALL, true, ""},
        {"３連複 ﾌｫｰﾒｰｼｮﾝ", 6, method::formation, set({1, 2}), set({2, 3}), set({3, 4}), false, 10, {}, V, false,
         "1-2-3 1-2-4 1-3-4 2-3-4"},
        // ３連単.
        {"３連単 １着総流し of 10 valid", 7, method::first_all, set({1}), 0, 0, false, 12, {4, 9}, V, false, "",
         72},
        {"３連単 １着総流し of 10", 7, method::first_all, set({1}), 0, 0, false, 10, {}, ALL, false, "", 72},
        {"３連単 限定流し１ row 2 empty", 7, method::limited1, set({1}), 0, set({2, 3, 4}), false, 10, {}, V, false,
         "1>2>3 1>2>4 1>3>2 1>3>4 1>4>2 1>4>3"},
        {"３連単 限定流し２ 5 7 and 1 2", 7, method::limited2, set({5}), set({7}), set({1, 2}), false, 10, {}, ALL,
         false, "5>1>7 5>2>7"},
        {"３連単 限定流し３ 5 7 and 1 2", 7, method::limited3, set({5}), set({7}), set({1, 2}), false, 10, {}, ALL,
         false, "1>5>7 2>5>7"},
        {"３連単 限定流し２ マルチ", 7, method::limited2, set({5}), set({7}), set({1}), true, 10, {}, ALL, false,
         "1>5>7 1>7>5 5>1>7 5>7>1 7>1>5 7>5>1"},
        {"３連単 通常 row 3 empty", 7, method::normal, set({1}), set({2}), 0, false, 10, {}, V, true, ""},
        {"３連単 通常", 7, method::normal, set({1}), set({2}), set({3}), false, 10, {}, V, false, "1>2>3"},
        {"３連単 通常 ignores マルチ", 7, method::normal, set({1}), set({2}), set({3}), true, 10, {}, V, false,
         "1>2>3"},
        {"３連単 ２着総流し of 3", 7, method::second_all, set({2}), 0, 0, false, 3, {}, ALL, false, "1>2>3 3>2>1"},
        // 馬単 flows with and without マルチ.
        {"馬単 限定流し 1 to 2 3", 5, method::limited, set({1}), set({2, 3}), 0, false, 10, {}, ALL, false,
         "1>2 1>3"},
        {"馬単 限定流し マルチ", 5, method::limited, set({1}), set({2, 3}), 0, true, 10, {}, ALL, false,
         "1>2 1>3 2>1 3>1"},
        {"馬単 通常 ignores マルチ", 5, method::normal, set({1}), set({2}), 0, true, 10, {}, V, false, "1>2"},
        {"馬単 ２着総流し of 4", 5, method::exacta_second_all, set({4}), 0, 0, false, 4, {}, ALL, false,
         "1>4 2>4 3>4"},
        // Singles.
        {"単勝 nothing checked", 0, method::normal, 0, 0, 0, false, 10, {}, V, true, ""},
        {"複勝 three", 1, method::normal, set({9, 1, 4}), 0, 0, false, 10, {}, V, false, "1 4 9"},
        // Whole fields of 18.
        {"３連単 ＢＯＸ of 18", 7, method::box, tfbets::all_horses(18), 0, 0, false, 18, {}, ALL, false, "", 4896},
        {"３連複 ＢＯＸ of 18", 6, method::box, tfbets::all_horses(18), 0, 0, false, 18, {}, ALL, false, "", 816},
        {"馬連 ＢＯＸ of 18", 3, method::box, tfbets::all_horses(18), 0, 0, false, 18, {}, V, false, "", 153},
        {"３連単 マルチ over 18 per row", 7, method::limited1, tfbets::all_horses(18), tfbets::all_horses(18),
         tfbets::all_horses(18), true, 18, {}, V, false, "", 4896},
        {"馬単 限定流し マルチ over 18", 5, method::limited, tfbets::all_horses(18), tfbets::all_horses(18), 0, true,
         18, {}, ALL, false, "", 306},
        // A scratched horse: out of V, in ALL.
        {"馬連 総流し with 3 scratched", 3, method::all, set({1}), 0, 0, false, 5, {3}, V, false, "1-2 1-4 1-5"},
        {"馬連 総流し with 3 scratched", 3, method::all, set({1}), 0, 0, false, 5, {3}, ALL, false,
         "1-2 1-3 1-4 1-5"},
        {"a scratched axis", 3, method::all, set({3}), 0, 0, false, 5, {3}, V, true, ""},
        {"３連単 ３着総流し with 2 scratched", 7, method::third_all, set({3}), 0, 0, false, 4, {2}, V, false,
         "1>4>3 4>1>3"},
        // Horses past the runners are no horses.
        {"a horse past the runners", 0, method::normal, set({9}), 0, 0, false, 8, {}, ALL, true, ""},
        // No such kind or method.
        {"馬連 method 4", 3, 4, set({1, 2}), 0, 0, false, 10, {}, ALL, false, ""},
        {"kind 8", 8, 0, set({1, 2}), 0, 0, false, 10, {}, ALL, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.universe == V ? " (V)" : " (ALL)"));
        // The scratched horses are cleared in the loop instead of through race(), which takes an
        // initializer list and can't be given a vector.
        WagerBetRace r = race(c.runners, {});
        for (int h : c.scratched) r.horses[h - 1] = 0;
        HorseSet universe = c.universe == V ? tfbets::valid_horses(r) : tfbets::all_horses(c.runners);
        // The runners are passed beside the universe because frames depend on the size of the
        // whole field, not on who is left: horses 15 and 16 of 16 are both frame 8.
        auto e = tfbets::expand_bets(c.kind, c.method, {c.r1, c.r2, c.r3}, c.multi, universe, c.runners);
        EXPECT_EQ(e.ask, c.ask);
        if (c.count >= 0) {
            EXPECT_EQ(static_cast<int>(e.bets.size()), c.count);
        } else {
            EXPECT_EQ(text(c.kind, e.bets), c.bets);
        }
        // Ascending, each bet once.
        for (std::size_t i = 1; i < e.bets.size(); ++i) {
            // Comparing neighbours with a strict less-than proves the order and the absence of
            // duplicates at once. Starting at 1 makes empty and single results pass without a
            // comparison.
            auto key = [](const tfbets::Combo& b) { return std::tuple(b.first, b.second, b.third); };
            ASSERT_LT(key(e.bets[i - 1]), key(e.bets[i])) << i;
        }
        EXPECT_LE(e.bets.size(), static_cast<std::size_t>(tfbets::max_distinct_bets));
    }
}

// Every ordered triple of three different horses of the rows' orders, as a
// plain loop over the definition gives them.
TEST(BetExpansion, TrifectaMultiMatchesThePlainDefinition) {
    // The first selection has disjoint rows: 2 x 1 x 3 = 6 groups of horses, each in six orders,
    // 36 triples. The second overlaps, so the same triple arises in several ways. The third holds
    // just two different horses and must give nothing.
    const HorseSet rows[][3] = {
        {set({1, 2}), set({3}), set({4, 5, 6})},
        {set({1, 2, 3}), set({2, 3, 4}), set({3, 4, 5})},
        {set({7}), set({7}), set({7, 8})},
    };
    for (const auto& r : rows) {
        // A set, because overlapping rows reach one triple through more than one order.
        std::set<std::tuple<int, int, int>> plain;
        // The six ways to assign the three rows to first, second and third place; o[0] is the row
        // that supplies the winner.
        const int orders[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
        for (const auto& o : orders)
            for (int x = 1; x <= 18; ++x)
                for (int y = 1; y <= 18; ++y)
                    for (int z = 1; z <= 18; ++z)
                        if ((r[o[0]] >> x & 1) && (r[o[1]] >> y & 1) && (r[o[2]] >> z & 1) && x != y && x != z &&
                            y != z)
                            plain.insert({x, y, z});
        // With マルチ on, the places that limited1 gives its rows no longer matter, so the result has
        // to equal the union over all six orders.
        auto e = tfbets::expand_bets(7, method::limited1, {r[0], r[1], r[2]}, true, tfbets::all_horses(18), 18);
        std::set<std::tuple<int, int, int>> got;
        for (const auto& b : e.bets) got.insert({b.first, b.second, b.third});
        EXPECT_EQ(got, plain);
        // The set would hide a bet listed twice; comparing the sizes reveals it.
        EXPECT_EQ(got.size(), e.bets.size());
    }
}

// Boxes the whole field for each size from 1 to 18 and compares the frame pairs with those derived
// from frame_of directly, so the expansion and the bracket rule can't drift apart unnoticed.
TEST(BetExpansion, FramePairsFollowTheBracketRuleForEveryFieldSize) {
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        std::set<std::pair<int, int>> expected;
        // Taking x below y writes each pair with the lower horse's frame first. From nine runners
        // on, different horses can produce the same pair or a frame with itself: with 9, horses 8
        // and 9 give 8-8.
        for (int x = 1; x <= n; ++x)
            for (int y = x + 1; y <= n; ++y) expected.insert({frame_of(n, x), frame_of(n, y)});
        auto e = tfbets::expand_bets(2, method::box, {tfbets::all_horses(n), 0, 0}, false, tfbets::all_horses(n), n);
        // A single runner forms no pair, so n = 1 is the one size that has to ask.
        EXPECT_EQ(e.ask, n < 2);
        std::set<std::pair<int, int>> got;
        for (const auto& b : e.bets) {
            EXPECT_EQ(b.third, 0);
            got.insert({b.first, b.second});
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.size(), e.bets.size());
        // With n of 8 or fewer every horse is its own frame.
        if (n <= 8) {
            // Eight runners give 8 x 7 / 2 = 28 pairs. Nine give 29, the same 28 and 8-8, which is
            // why the formula stops at 8.
            EXPECT_EQ(static_cast<int>(got.size()), n * (n - 1) / 2);
        }
    }
}

TEST(BetExpansion, ValidHorsesAreTheRunnersThatRun) {
    WagerBetRace r = race(7, {2, 6});
    EXPECT_EQ(tfbets::valid_horses(r), set({1, 3, 4, 5, 7}));
    // Index 10 is horse 11 in a race of 7; the runner count, not the flag, sets the limit.
    r.horses[10] = 1;  // a flag past the runners is no horse
    EXPECT_EQ(tfbets::valid_horses(r), set({1, 3, 4, 5, 7}));
    EXPECT_EQ(tfbets::all_horses(0), 0u);
    EXPECT_EQ(tfbets::all_horses(3), set({1, 2, 3}));
    // Sizes above 18 are cut to 18, so 28 gives the same set and no bits beyond it.
    EXPECT_EQ(tfbets::all_horses(28), tfbets::all_horses(18));
    EXPECT_EQ(tfbets::horse_count(tfbets::all_horses(18)), 18);
}

// Pins the tables by index. Kinds and methods are passed about as plain numbers, so reordering a
// table would change the meaning of every caller's values.
TEST(BetExpansion, TheKindAndMethodTables) {
    const char* names[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
    for (int k = 0; k < 8; ++k) {
        EXPECT_STREQ(tfbets::vote_kinds[k].name, names[k]);
        // The bits run downwards from 単勝 at 0x80: 馬連 is 0x10, ワイド 0x08 and ３連単 0x01.
        EXPECT_EQ(tfbets::vote_kinds[k].sale_bit, 0x80u >> k);
    }
    // The methods offered, in index order, with their rows and マルチ.
    auto offered = [](int kind) {
        std::string out;
        // Lists each method as its index, its name, its rows and an M where マルチ is offered. The
        // rows print as 1, 3 or 7, a bit for each of the three rows in use. Indexes without a
        // method are skipped.
        for (int m = 0; m <= 10; ++m)
            if (const auto* vm = tfbets::vote_method(kind, m))
                out += std::to_string(m) + vm->name + std::to_string(vm->rows) + (vm->multi ? "M" : "") + " ";
        return out;
    };
    EXPECT_EQ(offered(0), "0通常1 ");
    EXPECT_EQ(offered(4), "0通常1 1ＢＯＸ1 2限定流し3 3総流し1 ");
    // The index has a meaning only together with the kind: 4 is １着総流し here but 限定流し１ for ３連単.
    EXPECT_EQ(offered(5), "0通常3 1ＢＯＸ1 2限定流し3M 4１着総流し1M 5２着総流し1M ");
    EXPECT_EQ(offered(6), "0通常1 1ＢＯＸ1 2限定流し3 3総流し1 10ﾌｫｰﾒｰｼｮﾝ7 ");
    EXPECT_EQ(offered(7), "0通常7 1ＢＯＸ1 4限定流し１7M 5限定流し２7M 6限定流し３7M 7１着総流し1M 8２着総流し1M "
                          "9３着総流し1M 10ﾌｫｰﾒｰｼｮﾝ7 ");
    const auto* m = tfbets::vote_method(7, method::limited2);
    ASSERT_NE(m, nullptr);
    // The captions follow the rows, not the finishing order: the second row is the horse for third
    // place and the partners come last. That is why 5, 7 and partners 1 and 2 expand to 5>1>7 and
    // 5>2>7.
    EXPECT_STREQ(m->captions[0], "１着");
    EXPECT_STREQ(m->captions[1], "３着");
    EXPECT_STREQ(m->captions[2], "相手");
    // Method 4 exists for other kinds, but 馬連 has none there, so the lookup returns null just as
    // it does for an index out of range.
    EXPECT_EQ(tfbets::vote_method(3, 4), nullptr);
    EXPECT_EQ(tfbets::vote_method(-1, 0), nullptr);
    EXPECT_EQ(tfbets::vote_method(0, 11), nullptr);

    // The income input's minimum runners by era.
    EXPECT_EQ(tfbets::min_runners(2, 2005), 9) << "no 枠連 for 8 runners from 2005";
    EXPECT_EQ(tfbets::min_runners(2, 2004), 1);
    EXPECT_EQ(tfbets::min_runners(3, 2004), 9);
    EXPECT_EQ(tfbets::min_runners(3, 2005), 3);
    EXPECT_EQ(tfbets::min_runners(4, 2005), 4);
    EXPECT_EQ(tfbets::min_runners(0, 2005), 2);
    EXPECT_EQ(tfbets::min_runners(7, 2004), 1);
    // A kind that does not exist gives 0, which no valid kind in these checks returns.
    EXPECT_EQ(tfbets::min_runners(8, 2005), 0);

    // Numbers in a combination are padded to two columns, so 3 and 12 read as a blank and 3, a
    // dash and 12, and lists line up. A single horse has no padding.
    EXPECT_EQ(tfbets::combination_text(0, 7, 0, 0), "7");
    EXPECT_EQ(tfbets::combination_text(3, 3, 12, 0), " 3-12");
    EXPECT_EQ(tfbets::combination_text(5, 12, 3, 0), "12> 3");
    EXPECT_EQ(tfbets::combination_text(6, 1, 5, 9), " 1- 5- 9");
    EXPECT_EQ(tfbets::combination_text(7, 5, 1, 9), " 5> 1> 9");
    EXPECT_EQ(tfbets::combination_text(8, 1, 2, 3), "");
}

}  // namespace
