// Which horses of a race open for voting may be bet.
#include <gtest/gtest.h>

#include "tfwager.h"

namespace {

TEST(WagerRace, AHorseIsValidWhenItRunsWithinTheRunners) {
    WagerBetRace r{};
    r.runners = 10;
    for (int h = 1; h <= 18; ++h) r.horses[h - 1] = 1;
    r.horses[3] = 0;  // horse 4 scratched
    struct Case {
        int horse;
        bool valid;
    };
    const Case cases[] = {{1, true},   {4, false}, {10, true},  {11, false},
                          {18, false}, {0, false}, {-1, false}, {19, false}};
    for (const Case& c : cases) EXPECT_EQ(horse_valid(r, c.horse), c.valid) << c.horse;

    // More runners than the 18 flags hold: never past the flags.
    r.runners = 28;
    EXPECT_TRUE(horse_valid(r, 18));
    EXPECT_FALSE(horse_valid(r, 19));
    EXPECT_FALSE(horse_valid(r, 28));
    // A race without runners has no horse.
    r.runners = 0;
    EXPECT_FALSE(horse_valid(r, 1));
}

}  // namespace
