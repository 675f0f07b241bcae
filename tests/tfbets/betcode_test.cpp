// Bet codes: what make_betcode writes, what parse_betcode takes back, the
// slots the codes travel in and the racecourse maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tfbase/records.h"
#include "tfbets/betcode.h"

namespace {

using tfbets::Bet;
using tfbets::make_betcode;
using tfbets::parse_betcode;

// 東京 (05), 2008-01-20, race 11.
const std::string kRace = "052008012011";

// A code is the 12-character race code, one digit of kind and three numbers of two digits, with 00
// where the kind has no number: 19 characters. A stake adds four more. 馬連 of 12 and 3 sorts to 3
// and 12 and so becomes 3, 03, 12, 00.
TEST(BetCode, MakeWritesTheKindsNumbersAndStake) {
    struct Case {
        const char* what;
        int kind, a, b, c, stake;
        std::string code;
    };
    // Unordered kinds are sorted before writing, while 馬単 and ３連単 keep the order given, since
    // there it is the finishing order. Frames run to 8 and horses to 18. A stake of 0 leaves the
    // field out, 12 is written 0012, and 9999 is the most that four digits hold. Only 枠連 may name
    // the same number twice, as two horses can share a frame.
    const Case cases[] = {
        {"単勝 7", 0, 7, 0, 0, 0, kRace + "0070000"},
        {"馬連 12/3 ascending", 3, 12, 3, 0, 0, kRace + "3031200"},
        {"ワイド 9/2 ascending", 4, 9, 2, 0, 0, kRace + "4020900"},
        {"枠連 3-3", 2, 3, 3, 0, 0, kRace + "2030300"},
        {"馬単 keeps its order", 5, 12, 3, 0, 0, kRace + "5120300"},
        {"３連複 ascending", 6, 9, 5, 1, 0, kRace + "6010509"},
        {"３連単 5, 1, 9", 7, 5, 1, 9, 0, kRace + "7050109"},
        {"with a stake", 7, 5, 1, 9, 12, kRace + "70501090012"},
        {"the largest stake", 0, 18, 0, 0, 9999, kRace + "0180000" + "9999"},
        {"stake past 9999", 0, 7, 0, 0, 10000, ""},
        {"negative stake", 0, 7, 0, 0, -1, ""},
        {"kind 8", 8, 1, 0, 0, 0, ""},
        {"frame 9", 2, 1, 9, 0, 0, ""},
        {"horse 19", 3, 1, 19, 0, 0, ""},
        {"a number the kind has not", 0, 7, 1, 0, 0, ""},
        {"a number missing", 6, 1, 2, 0, 0, ""},
        {"horse twice", 5, 4, 4, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(make_betcode(kRace, c.kind, c.a, c.b, c.c, c.stake), c.code);
    }
    // The date inside the race code is checked against the calendar, not just for being digits.
    EXPECT_EQ(make_betcode("052008013211", 0, 7), "") << "no 32nd of January";
    EXPECT_EQ(make_betcode("05200801201", 0, 7), "") << "an 11-character race code";
}

// Parsing is stricter than making: make_betcode sorts an unordered pair, but parse_betcode refuses
// one written in descending order. Each bet therefore has one spelling, which the round trip at
// the end of the loop relies on.
TEST(BetCode, ParseTakesExactlyTheCodesThatNameABet) {
    // Rows that are refused leave the numbers at their defaults; the loop never reads them.
    struct Case {
        const char* what;
        std::string code;
        bool taken;
        int kind = 0, a = 0, b = 0, c = 0, stake = 0;
    };
    // The stake is read from the four characters after the first 19. When they are short or hold a
    // blank the bet is still taken, with a stake of 0, whereas a fault in the first 19 characters
    // refuses the whole code.
    const Case cases[] = {
        {"単勝 7", kRace + "0070000", true, 0, 7},
        {"馬連 03 12", kRace + "3031200", true, 3, 3, 12},
        {"３連単 05 01 09", kRace + "7050109", true, 7, 5, 1, 9},
        {"no stake", kRace + "1180000", true, 1, 18},
        {"stake 0000 is none", kRace + "3031200" + "0000", true, 3, 3, 12, 0, 0},
        {"stake 0012", kRace + "3031200" + "0012", true, 3, 3, 12, 0, 12},
        {"past 22 ignored", kRace + "3031200" + "0012" + "junk", true, 3, 3, 12, 0, 12},
        {"a partial stake is none", kRace + "3031200" + "1", true, 3, 3, 12, 0, 0},
        {"a stake with a blank is none", kRace + "3031200" + "12 4", true, 3, 3, 12, 0, 0},
        {"枠連 3-3", kRace + "2030300", true, 2, 3, 3},
        {"kind 8", kRace + "8070000", false},
        {"kind not a digit", kRace + "A070000", false},
        {"frame 9", kRace + "2010900", false},
        {"horse 19", kRace + "3011900", false},
        {"horse 00 for 単勝", kRace + "0000000", false},
        {"a second number for 単勝", kRace + "0070100", false},
        {"a third number for 馬連", kRace + "3010201", false},
        {"馬連 descending", kRace + "3120300", false},
        {"３連複 descending", kRace + "6010905", false},
        {"馬単 horse twice", kRace + "5040400", false},
        {"３連単 horse twice", kRace + "7050105", false},
        {"date 20081332", "05" "20081332" "11" "0070000", false},
        {"29 February 2007", "05" "20070229" "11" "0070000", false},
        {"29 February 2008", "05" "20080229" "11" "0070000", true, 0, 7},
        {"race 13", "05" "20080120" "13" "0070000", false},
        {"race 00", "05" "20080120" "00" "0070000", false},
        {"place 10", "10" "20080120" "11" "0070000", false},
        {"18 characters", kRace + "007000", false},
        {"empty", "", false},
        {"a short line's NULs", kRace + std::string("0\0\0\0\0\0\0", 7), false},
        {"a blank in a number", kRace + "0 70000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bet = parse_betcode(c.code);
        // A wrong verdict ends the whole test here, so the rows after it are not tried.
        ASSERT_EQ(bet.has_value(), c.taken);
        if (!bet) continue;
        EXPECT_EQ(bet->racecode, c.code.substr(0, 12));
        EXPECT_EQ(bet->kind, c.kind);
        // Places the kind does not use read as 0: 単勝 7 gives 7, 0, 0.
        EXPECT_EQ(bet->numbers, (std::array<int, 3>{c.a, c.b, c.c}));
        EXPECT_EQ(bet->stake, c.stake);
        // What was read writes the same code again (without what is ignored).
        std::string back = make_betcode(*bet);
        // A stake of 0 is never written, so 0000, a partial stake and trailing junk all come back
        // as the plain 19 characters.
        EXPECT_EQ(back, c.code.substr(0, c.stake ? 23 : 19));
    }
}

// The code splits into 09, 20080229, 12, then kind 7 with 01, 02, 03 and stake 0040; the leading
// zeros vanish in the numbers.
TEST(BetCode, TheRaceCodeParts) {
    auto bet = parse_betcode("092008022912" "7010203" "0040");
    ASSERT_TRUE(bet);
    EXPECT_EQ(bet->place(), 9);
    EXPECT_EQ(bet->date(), 20080229);
    EXPECT_EQ(bet->race(), 12);
    EXPECT_EQ(bet->stake, 40);
}

// The slots are one contiguous block, which is why the test can look at the raw bytes through
// data().
TEST(BetCode, SlotsAreZeroFilledRecordsOfThirtyBytes) {
    tfbets::BetSlots slots(3);
    ASSERT_TRUE(slots.ok());
    // The result is the number of records in the array, 3, and not the 30 bytes of one.
    EXPECT_EQ(get_rec_size(slots.data()), 3) << "a record array of the base library";
    EXPECT_TRUE(slots.push(kRace + "0070000"));
    EXPECT_TRUE(slots.push(std::string(40, '1')));
    EXPECT_TRUE(slots.push(kRace + "70501090012"));
    EXPECT_FALSE(slots.push(kRace + "0070000")) << "full";
    ASSERT_EQ(slots.size(), 3);
    EXPECT_EQ(slots[0], kRace + "0070000");
    EXPECT_EQ(slots[1], std::string(29, '1')) << "a slot keeps 29 characters and its terminator";
    EXPECT_EQ(slots[2], kRace + "70501090012");
    // Kept across the clear and the move below: clearing has to zero this same block in place, and
    // moving has to hand it over without copying.
    const char* first = slots.data();
    EXPECT_EQ(std::strlen(first + tfbets::slot_size), 29u);
    // The code fills bytes 0 to 18, so 19 to 29 must all be zero, not only the terminator.
    for (int i = 19; i < tfbets::slot_size; ++i) EXPECT_EQ(first[i], '\0') << i;

    slots.clear();
    EXPECT_EQ(slots.size(), 0);
    for (int i = 0; i < 3 * tfbets::slot_size; ++i) ASSERT_EQ(first[i], '\0') << i;

    // The source is read after the move on purpose: it must report that it no longer holds a
    // block.
    tfbets::BetSlots moved(std::move(slots));
    EXPECT_EQ(moved.data(), first);
    EXPECT_FALSE(slots.ok());
}

// The two maps are inverses, but they signal an unknown number differently: -1 for a place, since
// 0 is 京都, and 0 for a service number, since those start at 1.
TEST(BetCode, RacecourseNumbersOfTheServiceAndOfRaceCodes) {
    // Service 1 札幌 .. 10 小倉; race codes 0 京都 1 阪神 2 中京 3 小倉 4 東京
    // 5 中山 6 福島 7 新潟 8 札幌 9 函館.
    const int expected[11] = {-1, 8, 9, 6, 7, 4, 5, 2, 0, 1, 3};
    for (int s = 1; s <= 10; ++s) {
        EXPECT_EQ(tfbets::place_of_service(s), expected[s]) << s;
        EXPECT_EQ(tfbets::service_of_place(expected[s]), s) << s;
    }
    for (int s : {0, 11, -1}) EXPECT_EQ(tfbets::place_of_service(s), -1) << s;
    for (int p : {-1, 10}) EXPECT_EQ(tfbets::service_of_place(p), 0) << p;
}

}  // namespace
