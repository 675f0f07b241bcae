// The standard bracket assignment for every field size.
#include <gtest/gtest.h>

#include <vector>

#include "tfbase/bracket.h"

namespace {

// Horses per bracket 1 to 8 for each field size, as the racing authority
// draws them.
std::vector<int> held(int runners) {
    // Slot 0 catches the 0 that frame_of gives for no bracket. The return drops it, so a horse
    // without a bracket shows up as a count too few.
    std::vector<int> count(9, 0);
    for (int h = 1; h <= runners; ++h) ++count[static_cast<size_t>(frame_of(runners, h))];
    return std::vector<int>(count.begin() + 1, count.end());
}

TEST(Bracket, EveryFieldSizeFillsItsBracketsInOrder) {
    struct Case {
        int runners;
        std::vector<int> held;
    };
    const Case cases[] = {
        {1, {1, 0, 0, 0, 0, 0, 0, 0}},  {5, {1, 1, 1, 1, 1, 0, 0, 0}},  {8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {9, {1, 1, 1, 1, 1, 1, 1, 2}},  {10, {1, 1, 1, 1, 1, 1, 2, 2}}, {12, {1, 1, 1, 1, 2, 2, 2, 2}},
        {15, {1, 2, 2, 2, 2, 2, 2, 2}}, {16, {2, 2, 2, 2, 2, 2, 2, 2}}, {17, {2, 2, 2, 2, 2, 2, 2, 3}},
        {18, {2, 2, 2, 2, 2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runners);
        EXPECT_EQ(held(c.runners), c.held);
        // The counts alone would also pass with horses swapped between brackets; the walk in horse
        // order rules that out.
        int last = 0;
        for (int h = 1; h <= c.runners; ++h) {
            EXPECT_GE(frame_of(c.runners, h), last) << "brackets never go back";
            last = frame_of(c.runners, h);
        }
    }
    // The first horse of a shared bracket follows from the counts: with 18 runners, brackets 1 to
    // 6 take two each, 12 in all, so 13 opens bracket 7 and 16 opens bracket 8.
    EXPECT_EQ(frame_of(18, 13), 7);
    EXPECT_EQ(frame_of(18, 16), 8);
    EXPECT_EQ(frame_of(17, 15), 8);
    EXPECT_EQ(frame_of(12, 5), 5);
    EXPECT_EQ(frame_of(12, 6), 5);
}

TEST(Bracket, HorsesAndFieldsOutsideTheRangeHaveNone) {
    for (auto [runners, horse] : {std::pair{0, 1}, {19, 1}, {-1, 1}, {8, 0}, {8, 9}, {18, 19}, {10, -3}})
        EXPECT_EQ(frame_of(runners, horse), 0) << runners << " " << horse;
}

}  // namespace
