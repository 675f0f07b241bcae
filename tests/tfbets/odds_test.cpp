// The odds of expanded bets, read from a race's KOdds on a copy of the
// sample world.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "schema.h"
#include "scratch.h"
#include "sql_rows.h"
#include "tfbets/expand.h"
#include "tfbets/kinds.h"
#include "tfcore/KOdds.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "world_copy.h"
#include "zq_odbc.h"

namespace {

namespace fs = std::filesystem;
namespace method = tfbets::method;

// Checks that the odds attached to expanded bets are the ones KOdds gives for the same
// combination, over the eight bet kinds. The fixture copies the sample world for the running test
// and opens it through di_, which KOdds then reads. Bets go from expand_bets through with_odds,
// and every result is compared with a direct KOdds call of the matching kind. INT_MAX stands for
// no odds, and an upper value of 0 for a kind without a range.
class BetOdds : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path world = TFBETS_WORLD;
        ASSERT_TRUE(fs::exists(world / "done")) << "the sample world is missing: " << world;
        // The copy is named after the running test, so the two tests of this fixture do not share
        // one.
        root_ = testsupport::world_copy(world, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(ZQB_mk_DBfile(win::from_fs_path(root_ / "dbf" / "khsdb3.mdb").c_str()), 1);
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    void TearDown() override { di_.term(); }

    fs::path root_;
    ZOrivuDI di_;
};

TEST_F(BetOdds, EveryKindTakesItsOwnOddsOfTheRace) {
    auto races = sqltest::rows(get_current_hdbc(), "select RACECD, TOSU from ZQSEI1 order by RACECD");
    std::string code;
    int n = 0;
    // Takes the first race in code order that is big enough, so repeated runs on the same world
    // pick the same race.
    for (const auto& r : races)
        if (r[0] && r[1] && std::atoi(r[1]->c_str()) >= 9) {
            code = *r[0], n = std::atoi(r[1]->c_str());
            break;
        }
    ASSERT_FALSE(code.empty()) << "a race of nine runners or more";
    KOdds odds(&di_, code, n, true, false);
    ASSERT_TRUE(odds.isexist());

    // Horse n is bit n of the set, so the mask 0x3E (binary 111110) keeps horses 1 to 5.
    const tfbets::HorseSet all = tfbets::all_horses(n);
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(tfbets::vote_kinds[kind].name);
        // Every bet of the race's first five horses (frames for 枠連).
        const tfbets::HorseSet five = all & 0x3E;
        // 単勝 and 複勝 name a single horse, so there is nothing to box. A box of five horses gives
        // 5*4/2 = 10 pairs for 馬連 and 5*4*3 = 60 orders for ３連単.
        const int m = kind < 2 ? method::normal : method::box;
        auto e = tfbets::expand_bets(kind, m, {kind == 2 ? all : five, 0, 0}, false, all, n);
        ASSERT_FALSE(e.bets.empty());
        auto got = tfbets::with_odds(kind, e.bets, &odds);
        ASSERT_EQ(got.size(), e.bets.size());
        int known = 0;
        for (const auto& c : got) {
            // Only fukusho and wide fill up, so for the other kinds it stays 0 and the comparison
            // below also requires c.upper to be 0.
            int a = c.combo.first, b = c.combo.second, d = c.combo.third, v = 0, up = 0;
            switch (kind) {
            case 0: odds.tansho(a, v); break;
            case 1: odds.fukusho(a, v, up); break;
            case 2: odds.wakuren(a, b, v); break;
            case 3: odds.umaren(a, b, v); break;
            case 4: odds.wide(a, b, v, up); break;
            case 5: odds.umatan(a, b, v); break;
            case 6: odds.sanren(a, b, d, v); break;
            case 7: odds.sanrentan(a, b, d, v); break;
            }
            EXPECT_EQ(c.odds, v) << a << " " << b << " " << d;
            EXPECT_EQ(c.upper, up) << a << " " << b << " " << d;
            if (kind == 1 || kind == 4) {
                EXPECT_GE(c.upper, c.odds);
            }
            known += v != INT_MAX;
        }
        EXPECT_EQ(known, static_cast<int>(got.size())) << "the world has odds for every bet";
    }

    // The kinds' odds differ: 馬連 1-2 is not ワイド 1-2, nor 馬単 1>2.
    auto q = tfbets::with_odds(3, {{1, 2, 0}}, &odds), w = tfbets::with_odds(4, {{1, 2, 0}}, &odds),
         x = tfbets::with_odds(5, {{1, 2, 0}}, &odds);
    EXPECT_NE(q[0].odds, w[0].odds);
    EXPECT_NE(q[0].odds, x[0].odds);
    EXPECT_EQ(q[0].upper, 0);
    EXPECT_GT(w[0].upper, 0);
}

TEST_F(BetOdds, WithoutOddsEveryBetHasNone) {
    // Without a KOdds the bets must still come back in order with their combinations.
    auto got = tfbets::with_odds(4, {{1, 2, 0}, {3, 4, 0}}, nullptr);
    ASSERT_EQ(got.size(), 2u);
    for (const auto& c : got) {
        EXPECT_EQ(c.odds, INT_MAX);
        EXPECT_EQ(c.upper, 0);
    }
    EXPECT_EQ(got[1].combo, (tfbets::Combo{3, 4, 0}));
}

}  // namespace
