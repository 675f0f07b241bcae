// The races open for voting without a database or a service: the
// completion with each meeting's RaceCode prefix (one lookup a meeting, an
// unresolved meeting asked again at its next record) and the lookup of a
// race card's race by each caller's rule.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tfbets/bet_races.h"

namespace {

using tfbets::BetRaceQuery;
using tfbets::SaleRule;

WagerBetRace record(int place, int kai, int nichi, int race, int runners = 12, int state = 0) {
    WagerBetRace r{};
    r.place = static_cast<std::uint8_t>(place);
    r.kai = static_cast<std::uint8_t>(kai);
    r.nichi = static_cast<std::uint8_t>(nichi);
    r.race = static_cast<std::uint8_t>(race);
    r.runners = static_cast<std::uint8_t>(runners);
    r.state = static_cast<std::uint8_t>(state);
    return r;
}

// The local race cards as the lookup sees them: (place, kai, nichi) ->
// prefix, and a count of every question.
struct Cards {
    std::map<std::tuple<int, int, int>, std::string> prefixes;
    std::vector<std::tuple<int, int, int>> asked;
    tfbets::MeetingLookup lookup() {
        return [this](char* prefix, int place, int kai, int nichi, int) {
            asked.emplace_back(place, kai, nichi);
            auto it = prefixes.find({place, kai, nichi});
            if (it == prefixes.end()) return 0;
            std::strcpy(prefix, it->second.c_str());
            return 1;
        };
    }
};

TEST(BetRaces, OneLookupAMeetingAndAnUnresolvedOneAskedAgainAtItsNextRecord) {
    Cards cards;
    cards.prefixes[{8, 1, 2}] = "0020080106";  // 京都 1回2日
    std::vector<WagerBetRace> races = {
        record(5, 1, 1, 1), record(5, 1, 1, 2),          // 東京: no card
        record(8, 1, 2, 1), record(8, 1, 2, 2), record(8, 1, 2, 11),
        record(8, 1, 2, 3, 0),                            // no runners
        record(9, 1, 2, 1, 19),                           // above 18
        record(11, 1, 2, 1),                              // no such place
    };
    EXPECT_EQ(tfbets::complete_bet_races(races, 2008, cards.lookup()), 3);
    EXPECT_EQ(cards.asked, (std::vector<std::tuple<int, int, int>>{{5, 1, 1}, {5, 1, 1}, {8, 1, 2}}));
    const int want_dates[] = {-1, -1, 20080106, 20080106, 20080106, -1, -1, -1};
    // Without a card: ten blanks and the race number; not usable: nothing.
    const char* want_codes[] = {"          01", "          02", "002008010601", "002008010602", "002008010611",
                                "",             "",             ""};
    for (std::size_t i = 0; i < races.size(); ++i) {
        EXPECT_EQ(races[i].date, want_dates[i]) << i;
        EXPECT_STREQ(races[i].racecode, want_codes[i]) << i;
    }
}

TEST(BetRaces, AMalformedPrefixResolvesNothing) {
    Cards cards;
    cards.prefixes[{8, 1, 2}] = "00200801";  // short
    std::vector<WagerBetRace> races = {record(8, 1, 2, 1)};
    EXPECT_EQ(tfbets::complete_bet_races(races, 2008, cards.lookup()), 0);
    EXPECT_EQ(races[0].date, -1);
    EXPECT_STREQ(races[0].racecode, "          01");
}

TEST(BetRaces, EachCallersRuleFindsItsRecord) {
    Cards cards;
    cards.prefixes[{8, 1, 2}] = "0020080106";
    cards.prefixes[{8, 1, 1}] = "0020080105";
    std::vector<WagerBetRace> races = {
        record(8, 1, 1, 11),            // the day before
        record(8, 1, 2, 11, 12, 2),     // cancelled
        record(8, 1, 2, 11, 12, 1),     // closed
        record(8, 1, 2, 11, 12, 0),     // on sale
    };
    const std::string card = "002008010611";
    struct Case {
        int kai, nichi;
        SaleRule rule;
        int want;  // index, -1 none
    };
    const Case cases[] = {
        {1, 2, SaleRule::not_cancelled, 2},
        {1, 2, SaleRule::on_sale, 3},
        {1, 2, SaleRule::any_state, 1},
        {-1, -1, SaleRule::on_sale, 3},   // the meeting by the lookup
        {-1, -1, SaleRule::any_state, 1},
        {1, 3, SaleRule::any_state, -1},  // no record of that day
    };
    for (const Case& c : cases) {
        const WagerBetRace* got = tfbets::find_bet_race(races, BetRaceQuery{card, c.kai, c.nichi, c.rule}, cards.lookup());
        EXPECT_EQ(got ? static_cast<int>(got - races.data()) : -1, c.want) << c.kai << " " << static_cast<int>(c.rule);
    }
    // 京都 is the service's 8 and the RaceCode's 00; 東京's code 04 finds nothing.
    EXPECT_EQ(tfbets::find_bet_race(races, {"042008010611", 1, 2, SaleRule::any_state}, cards.lookup()), nullptr);
    EXPECT_EQ(tfbets::find_bet_race(races, {"0020080106", 1, 2, SaleRule::any_state}, cards.lookup()), nullptr);
}

TEST(BetRaces, ThePlacesOfTheServiceAndTheirRacecourseCodes) {
    // 1 札幌 .. 10 小倉 in the service's order; a record without a place (0)
    // reads as 00.
    const char* want[] = {"00", "08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    for (int place = 0; place <= 10; ++place) EXPECT_EQ(tfbets::racecourse_of_bet_place(place), want[place]) << place;
    EXPECT_EQ(tfbets::racecourse_of_bet_place(11), "");
    EXPECT_EQ(tfbets::racecourse_of_bet_place(-1), "");
}

TEST(BetRaces, TheOddsKindsAskedForARaceOfItsSaleBits) {
    struct Case {
        int ticked;
        unsigned sale;
        int want;
    };
    // 0x06 馬連・ワイド only while 馬連 (0x10) and ワイド (0x08) both sell;
    // 0x20 ３連単 only while it (0x01) sells; the rest whatever sells.
    const Case cases[] = {
        {0x3F, 0xFF, 0x3F}, {0x3F, 0xEF, 0x39}, {0x3F, 0xF7, 0x39}, {0x3F, 0xE7, 0x39},
        {0x3F, 0xFE, 0x1F}, {0x3F, 0x00, 0x19}, {0x06, 0x10, 0x00}, {0x06, 0x18, 0x06},
        {0x20, 0x01, 0x20}, {0x00, 0xFF, 0x00}, {0x09, 0x00, 0x09},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tfbets::odds_kinds_on_sale(c.ticked, c.sale), c.want) << std::hex << c.ticked << " " << c.sale;
}

// A race is what it is wherever a list puts it: a list made again after
// the service's menu lost a meeting holds the race elsewhere, and a race
// of the lost meeting nowhere; on sale means listed, usable, with a date
// and state 0.
TEST(BetRaces, ARaceIsFoundByWhatItIsWhereverAListPutsIt) {
    auto dated = [](WagerBetRace r, int date) {
        r.date = date;
        return r;
    };
    // 中京 (the service's 7) 3回6日 and 阪神 (9) 5回6日 of one day.
    const std::vector<WagerBetRace> first = {
        dated(record(7, 3, 6, 1), 20080106), dated(record(7, 3, 6, 2), 20080106), dated(record(7, 3, 6, 3), 20080106),
        dated(record(9, 5, 6, 1), 20080106), dated(record(9, 5, 6, 2), 20080106), dated(record(9, 5, 6, 3), 20080106),
    };
    // The menu has lost 中京; 阪神 3R is closed now.
    const std::vector<WagerBetRace> second = {
        dated(record(9, 5, 6, 1), 20080106),
        dated(record(9, 5, 6, 2), 20080106),
        dated(record(9, 5, 6, 3, 12, 1), 20080106),
    };
    const tfbets::BetRaceId chukyo3 = tfbets::bet_race_id(first[2]);
    const tfbets::BetRaceId hanshin2 = tfbets::bet_race_id(first[4]);
    const tfbets::BetRaceId hanshin3 = tfbets::bet_race_id(first[5]);
    EXPECT_EQ(chukyo3, (tfbets::BetRaceId{20080106, 7, 3, 6, 3}));
    EXPECT_EQ(tfbets::bet_race_index(first, hanshin2), 4);
    EXPECT_EQ(tfbets::bet_race_index(second, hanshin2), 1) << "where the list has it now";
    EXPECT_EQ(tfbets::bet_race_index(second, chukyo3), -1) << "the lost meeting's race is nowhere";
    EXPECT_EQ(tfbets::find_bet_race(second, chukyo3), nullptr);
    EXPECT_EQ(tfbets::find_bet_race(second, hanshin2), &second[1]);
    EXPECT_TRUE(tfbets::bet_race_on_sale(first, hanshin3));
    EXPECT_FALSE(tfbets::bet_race_on_sale(second, hanshin3)) << "closed";
    EXPECT_FALSE(tfbets::bet_race_on_sale(second, chukyo3)) << "not listed";
    // The same race of another day is another race.
    EXPECT_EQ(tfbets::bet_race_index(first, tfbets::BetRaceId{20080105, 9, 5, 6, 2}), -1);
    // Without a local card (no date) a race is not on sale to a vote.
    const std::vector<WagerBetRace> uncarded = {dated(record(9, 5, 6, 2), -1)};
    EXPECT_FALSE(tfbets::bet_race_on_sale(uncarded, tfbets::bet_race_id(uncarded[0])));
    // A vote entry's race: its place is a RaceCode's racecourse index (中京
    // 02, 阪神 01), the service's numbers 7 and 9.
    VoteEntry e{};
    e.date = 20080106;
    e.kai = 3;
    e.nichi = 6;
    e.race = 3;
    e.place = 2;
    EXPECT_EQ(tfbets::bet_race_id(e), chukyo3);
    e.kai = 5;
    e.race = 2;
    e.place = 1;
    EXPECT_EQ(tfbets::bet_race_id(e), hanshin2);
}

}  // namespace
