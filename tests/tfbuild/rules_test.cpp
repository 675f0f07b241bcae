// The builder's rules without a window: slider, progress, the automatic
// series, save rules, titles, item counts, settings and racecourse bits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tfbuild/rules.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KTheoryMaker.h"
#include "win/registry.h"

using namespace tfbuild;

namespace {

// The return label is half the position in whole numbers and the hit label is the rest of 100, so
// the two add up to 100 even at odd positions. Position 1 gives 1 / 2 = 0 and 100 - 0 = 100;
// position 199 gives 99 and 1. The weights are not rounded this way: position 1 weighs return at 1
// / 200 = 0.005.
TEST(BuildDialogRules, SliderLabelsAndWeights) {
    struct Case {
        int pos, hit_label, ret_label;
        double hit, ret;
    } cases[] = {
        {0, 100, 0, 1.0, 0.0},   {1, 100, 0, 0.995, 0.005}, {2, 99, 1, 0.99, 0.01},
        {100, 50, 50, 0.5, 0.5}, {199, 1, 99, 0.005, 0.995}, {200, 0, 100, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        RatioLabels l = ratio_labels(c.pos);
        EXPECT_EQ(l.hit, c.hit_label);
        EXPECT_EQ(l.ret, c.ret_label);
        Weights w = ratio_weights(c.pos);
        // Shares such as 0.995 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(w.hit, c.hit, 1e-12);
        EXPECT_NEAR(w.ret, c.ret, 1e-12);
        EXPECT_DOUBLE_EQ(w.hit + w.ret, 1.0);
    }
}

// Percentages are cut, not rounded: 3 of 1000 is 0.3 and shows as 0. INT_MAX / 2 + 1 is the
// smallest count that reaches 50, one less gives 49. The product with 100 does not fit a 32-bit
// int at these sizes, so the sum needs a wider type.
TEST(BuildDialogRules, ProgressOfATotalOfZeroOrLessIsOfTheLargestInt) {
    EXPECT_EQ(progress_percent(0, 10), 0);
    EXPECT_EQ(progress_percent(5, 10), 50);
    EXPECT_EQ(progress_percent(10, 10), 100);
    EXPECT_EQ(progress_percent(3, 1000), 0);
    EXPECT_EQ(progress_percent(1000, 0), 0) << "a total of 0 counts as INT_MAX";
    EXPECT_EQ(progress_percent(INT_MAX, -1), 100);
    EXPECT_EQ(progress_percent(INT_MAX / 2 + 1, 0), 50);
    EXPECT_EQ(progress_percent(0, 0), 0);
}

TEST(BuildAutoRunRules, LinearPositionsStepAndWrap) {
    // Runs one series from a fresh slider position. pos lives across the n calls and is the only
    // thing that carries the series forward, so the results depend on the order of calls.
    auto series = [](int loop, int sthc, int selend, int n) {
        int pos = 0;
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(next_linear_position(pos, loop, sthc, selend));
        return out;
    };
    std::vector<int> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(10 * i);
    // The step is 200 / (20 - 1) = 10 in whole numbers, so twenty runs stop at 190 and do not
    // reach the end of the slider.
    EXPECT_EQ(series(20, 5, 0, 20), twenty);
    // After 190 comes 200, then past 200 back to 0.
    EXPECT_EQ(series(20, 5, 0, 23), (std::vector<int>{0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110,
                                                       120, 130, 140, 150, 160, 170, 180, 190, 200, 0,   10}));
    // The end count is sthc when the series ends by saves.
    EXPECT_EQ(series(20, 3, 1, 4), (std::vector<int>{0, 100, 200, 0}));
    // Below 2: 0 first, 200 every later time.
    EXPECT_EQ(series(1, 5, 0, 4), (std::vector<int>{0, 200, 200, 200}));
    // With selend 1 the count comes from sthc, here 0, so the loop value of 20 has no effect and
    // the case for counts below 2 applies.
    EXPECT_EQ(series(20, 0, 1, 3), (std::vector<int>{0, 200, 200}));
    // 200 / (7 - 1) = 33 in whole numbers.
    EXPECT_EQ(series(7, 0, 0, 8), (std::vector<int>{0, 33, 66, 99, 132, 165, 198, 0}));
}

TEST(BuildAutoRunRules, RandomPositionsStayWithinTheSlider) {
    // A fixed seed makes the draws repeat, so a failure can be reproduced.
    KMakerRandom r;
    r.seed(1);
    // Both start outside the slider's range, so the first draw replaces them.
    int low = 201, high = -1;
    for (int i = 0; i < 100000; ++i) {
        int p = random_position(r);
        ASSERT_GE(p, 0);
        ASSERT_LE(p, 200);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    EXPECT_EQ(low, 0);
    // Position 200 is allowed but not demanded; the low end must be hit exactly.
    EXPECT_GE(high, 199);
}

// The arguments are the end mode, runs done, saves done, runs wanted and saves wanted. Mode 0
// looks at runs alone, so 99 saves do not end it at run 19; mode 1 looks at saves alone, so 99
// runs do not end it at 4 saves of 5. Reaching the wanted number is enough.
TEST(BuildAutoRunRules, SeriesEndsByRunsBySavesOrNever) {
    EXPECT_FALSE(series_ends(0, 19, 99, 20, 5));
    EXPECT_TRUE(series_ends(0, 20, 0, 20, 5));
    EXPECT_FALSE(series_ends(1, 99, 4, 20, 5));
    EXPECT_TRUE(series_ends(1, 1, 5, 20, 5));
    EXPECT_TRUE(series_ends(1, 1, 0, 20, 0)) << "no saves wanted: the first run ends it";
    for (int other : {-1, 2, 5}) EXPECT_FALSE(series_ends(other, 1000, 1000, 1, 1)) << other;
}

// Rule 0 saves every result, rules 1 and 3 test the hit rate, 2 and 4 the return rate, and 5 needs
// both. A rate equal to its threshold passes. Any other rule number in the table saves nothing,
// however good the rates.
TEST(BuildAutoRunRules, SaveRulesAsATable) {
    SaveThresholds t;
    // The thresholds all differ so that a rule reading the wrong one fails: a hit rate of 29.9
    // under rule 3 would pass against tekimax 20 or tht2 25.
    t.tekimax = 20, t.kaimax = 150, t.tht = 30, t.thk = 120, t.tht2 = 25, t.thk2 = 110;
    struct Case {
        int rule;
        double hit, ret;
        bool saves;
    } cases[] = {
        {0, 0, 0, true},         {1, 19.99, 999, false},  {1, 20, 0, true},        {2, 999, 149.9, false},
        {2, 0, 150, true},       {3, 29.9, 999, false},   {3, 30, 0, true},        {4, 999, 119.99, false},
        {4, 0, 120, true},       {5, 25, 109.9, false},   {5, 24.9, 110, false},   {5, 25, 110, true},
        {6, 100, 1000, false},   {-1, 100, 1000, false},  {9, 100, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " hit " << c.hit << " return " << c.ret);
        EXPECT_EQ(save_rule_holds(c.rule, c.hit, c.ret, t), c.saves);
    }
}

TEST(BuildAutoRunRules, TitlesNumberFromOneWithTruncatedRates) {
    EXPECT_EQ(auto_title("自動作成", 1, 23.98, 101.5), "自動作成1(23-101)");
    EXPECT_EQ(auto_title("自動作成", 12, 0.0, 0.99), "自動作成12(0-0)");
    EXPECT_EQ(auto_title("", 3, 100, 2000), "3(100-2000)");
}

// Ten usable items are required when sinu is 1, or when a remake starts from fewer than ten items.
// Otherwise any number passes, even 0. So a remake of 10 items passes with 5 usable, but not once
// sinu is 1.
TEST(BuildDialogRules, TheFirstItemCheck) {
    struct Case {
        int remake, remake_items, sinu, usable;
        bool ok;
    } cases[] = {
        {0, 0, 1, 9, false}, {0, 0, 1, 10, true}, {0, 0, 0, 9, true},  {0, 0, 0, 0, true},
        {1, 10, 0, 5, true}, {1, 10, 1, 5, false}, {1, 9, 0, 9, false}, {1, 9, 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remake << "/" << c.remake_items << "/" << c.sinu << "/" << c.usable);
        EXPECT_EQ(enough_items(c.remake, c.remake_items, c.sinu, c.usable), c.ok);
    }
    unsigned char off[256] = {};
    EXPECT_EQ(usable_item_count(off), 134);
    // A nonzero byte switches its item off. 0 and 133 are the two ends of the counted range, so
    // 134 - 2 = 132 remain.
    off[0] = off[133] = 1;
    off[134] = off[255] = 1;  // auxiliary numbers do not count
    EXPECT_EQ(usable_item_count(off), 132);
}

TEST(BuildRaceGroupRules, RacecourseBitsFollowTheBettingServiceOrder) {
    KSearchDetailRace search(nullptr);
    // Entry i is the code for bit i, and the code's number is not the bit's: bit 0 is "08" and bit
    // 7 is "00". A change in the number of places needs a matching change here, since the loop
    // reads place_count entries.
    const char* codes[] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    for (int i = 0; i < place_count; ++i) {
        SCOPED_TRACE(place_names[i]);
        EXPECT_STREQ(place_codes[i], codes[i]);
        EXPECT_EQ(search.getplacenum(1 << i), place_codes[i]) << "the search reads bit " << i << " so";
    }
    EXPECT_STREQ(place_names[7], "京都");
    EXPECT_EQ(search.getplacenum(1 << 7), "00");
    // Choosing every racecourse is the same as not limiting them, so no condition is written.
    EXPECT_EQ(search.setplace(place_all), "");
    // The mask is 128 + 1. "00" comes out first although "08" has the lower bit.
    EXPECT_EQ(search.setplace((1 << 7) | (1 << 0)), "P=00&P=08");
}

// & and = are the marks that join and split conditions, as in "P=00&P=08", so a name holding one
// would break the text apart. Leading blanks are refused while a trailing one is accepted, and 30
// single-byte characters are the longest that pass.
TEST(BuildRaceGroupRules, RaceNamesTheConditionCanCarry) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"", true},
        {"日経新春杯", true},
        {"A&B", false},
        {"A=B", false},
        {" 有馬記念", false},
        {"\t有馬記念", false},
        {"有馬記念 ", true},
        {std::string(30, 'x'), true},
        {std::string(31, 'x'), false},
        {"表示", true},  // 95 5C: a trail byte that is no separator
    };
    for (const Case& c : cases) EXPECT_EQ(race_name_acceptable(c.name), c.ok) << c.name;
}

// Expects a settings store with none of these keys in it at the start, since the first read must
// give defaults alone.
TEST(BuildDialogRules, SettingsOutOfRangeReadAsDefaults) {
    const BuilderSettings d;
    // Nothing stored: every default.
    BuilderSettings s = read_builder_settings();
    // Written out as numbers because a comparison with d would still pass if a default changed.
    EXPECT_EQ(s.loopcnt, 1000);
    EXPECT_EQ(s.loop, 20);
    EXPECT_EQ(s.sthc, 5);
    EXPECT_EQ(s.tht, 100);
    EXPECT_EQ(s.thk, 2000);
    EXPECT_EQ(s.name, "自動作成");
    struct Bad {
        const char* section;
        const char* key;
        int value;
        // Ties each key to the field it fills, so one loop can check them all.
        int BuilderSettings::*member;
    } bad[] = {
        {"mthauto", "save", 9, &BuilderSettings::save},        {"mthauto", "save", -1, &BuilderSettings::save},
        {"mthauto", "selend", 5, &BuilderSettings::selend},    {"mthauto", "selparam", 3, &BuilderSettings::selparam},
        {"mth", "loopcnt", -1, &BuilderSettings::loopcnt},      {"mth", "loopcnt", 100001, &BuilderSettings::loopcnt},
        {"mth", "kaimax", -5, &BuilderSettings::kaimax},        {"mth", "tekimax", 101, &BuilderSettings::tekimax},
        {"mthauto", "loop", 0, &BuilderSettings::loop},         {"mthauto", "loop", 100, &BuilderSettings::loop},
        {"mthauto", "sthc", -1, &BuilderSettings::sthc},        {"mthauto", "tht", 101, &BuilderSettings::tht},
        {"mthauto", "thk", 100000, &BuilderSettings::thk},      {"mthauto", "sleep", 2001, &BuilderSettings::sleep},
        {"mthauto", "sleep", -1, &BuilderSettings::sleep},      {"mth", "sinu", 2, &BuilderSettings::sinu},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.section << "\\" << b.key << " = " << b.value);
        // A failed write must stop the test: the read would then give the default and the check
        // below would pass without testing anything.
        ASSERT_TRUE(win::write_profile_int(b.section, b.key, b.value));
        EXPECT_EQ(read_builder_settings().*b.member, d.*b.member);
        win::write_profile_string(b.section, b.key, nullptr);
    }
    // A name the edit could not hold, and item bytes of another length.
    win::write_profile_string("mthauto", "name", std::string(31, 'n').c_str());
    // The long name is dropped whole, not cut to its first 30 characters.
    EXPECT_EQ(read_builder_settings().name, "自動作成");
    // Every byte is 1, so using even a part of the block would switch items off and lower the
    // count; 134 shows that a block of the wrong length is ignored entirely.
    for (std::size_t n : {0u, 255u, 257u, 512u}) {
        std::string bytes(n, '\1');
        win::write_profile_binary("mth", "items", bytes.data(), bytes.size());
        BuilderSettings r = read_builder_settings();
        EXPECT_EQ(usable_item_count(r.items), 134) << n << " bytes";
    }
    // Values in range are taken.
    win::write_profile_int("mthauto", "save", 5);
    // 2000 is the largest sleep accepted, next to the 2001 refused above; the name of 30
    // characters is likewise at its limit.
    win::write_profile_int("mthauto", "sleep", 2000);
    win::write_profile_string("mthauto", "name", std::string(30, 'n').c_str());
    std::string bytes(256, '\0');
    // One nonzero byte tells the stored block from the default, in which no counted item is off.
    bytes[4] = 1;
    win::write_profile_binary("mth", "items", bytes.data(), bytes.size());
    s = read_builder_settings();
    EXPECT_EQ(s.save, 5);
    EXPECT_EQ(s.sleep, 2000);
    EXPECT_EQ(s.name, std::string(30, 'n'));
    EXPECT_EQ(s.items[4], 1);
}

}  // namespace
