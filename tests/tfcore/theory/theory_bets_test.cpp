// Bets from a scored race: option images with their fields at the record's
// offsets, ranks with ties, withdrawn runners, the year's field-size rules,
// the exceptions and the bounds of a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tfcore/KTheoryResult.h"

namespace {

// A 176-byte option record written field by field at its offsets.
class Image {
public:
    Image() { put(0, 176); }
    Image& put(int offset, std::int32_t v) {
        for (int i = 0; i < 4; ++i) b_[offset + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i));
        return *this;
    }
    Image& flag(int offset) {
        b_[offset] = 1;
        return *this;
    }
    KTheoryOption option() const {
        KTheoryOption o;
        std::memcpy(&o, b_, sizeof o);
        return o;
    }

private:
    unsigned char b_[176] = {};
};

// Field offsets of the record.
enum Off {
    method = 8, boxranking = 12, boxfirst = 20, boxsize = 24, axisranking = 36, partnerranking = 40,
    axisrank = 44, partnerfirst = 48, partnercount = 52, trio_count = 56, flowexc = 60, flowgapa = 64,
    flowgapb = 68, flowlast = 76, singleexc = 80, singlegapa = 84, singlegapb = 88, reverse = 96,
    win = 104, first = 122, second = 140, third = 158
};

Image box(int from, int size, int ranking = 0) {
    return Image().put(method, 0).put(boxfirst, from).put(boxsize, size).put(boxranking, ranking);
}
Image flow(int axis, int from, int count, int m = 1) {
    return Image().put(method, m).put(axisrank, axis).put(partnerfirst, from).put(partnercount, count);
}

// A scored race: final ranks given per horse (index + 1), scores falling
// with the rank unless given.
std::unique_ptr<KTheoryResult> race(int year, std::vector<int> ranks, std::vector<int> out = {},
                                    std::vector<double> scores = {}) {
    auto t = std::make_unique<KTheoryResult>(nullptr);
    t->year = year;
    t->tosu = static_cast<int>(ranks.size());
    for (int j = 0; j < t->tosu; ++j) {
        t->rank[j] = ranks[j];
        t->score[j] = scores.empty() ? 100.0 - 5 * ranks[j] : scores[j];
        t->wakuban[j] = j / 2 + 1;
    }
    for (int j : out) t->torikeshi[j - 1] = 1;
    return t;
}

std::vector<int> codes(const KTheoryResult& t) { return {t.kaime.code, t.kaime.code + t.kaime.count}; }
std::vector<int> rankcodes(const KTheoryResult& t) {
    return {t.kaime.rankcode, t.kaime.rankcode + t.kaime.count};
}

// Builds one kind with the option image placed in its slot.
void build(KTheoryResult& t, int kind, int slot, const Image& image) {
    KTheoryOption options[6];
    for (auto& o : options) o = Image().option();
    options[slot] = image.option();
    t.setkaime(kind, options);
}

// The horses of a bet code in the kind's form.
std::vector<int> horses(int kind, int code) {
    if (code > 1000000) return {code - 1000000};
    if (kind == 6 || kind == 8) return {code / 10000, code / 100 % 100, code % 100};
    return {code / 100, code % 100};
}

const std::vector<int> kEight = {3, 1, 4, 2, 5, 6, 7, 8};  // horse 2 is first, 4 second, 1 third, 3 fourth

}  // namespace

TEST(TheoryBets, OptionRecordKeepsItsLayout) {
    Image image;
    image.put(method, 1).put(axisrank, 3).put(flowlast, 6).put(reverse, 1).flag(win + 17).flag(third + 2);
    KTheoryOption o = image.option();
    EXPECT_EQ(o.size, 176);
    EXPECT_EQ(o.method, 1);
    EXPECT_EQ(o.axisrank, 3);
    EXPECT_EQ(o.flowlast, 6);
    EXPECT_EQ(o.reverse, 1);
    EXPECT_EQ(o.winflags[17], 1);
    EXPECT_EQ(o.firstflags[0], 0);
    EXPECT_EQ(o.thirdflags[2], 1);
}

TEST(TheoryBets, QuinellaBoxAndItsShrinkOnTies) {
    auto t = race(2006, kEight);
    build(*t, 0, 0, box(1, 4));
    EXPECT_EQ(codes(*t), (std::vector<int>{204, 102, 203, 104, 304, 103}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{102, 103, 104, 203, 204, 304}));
    EXPECT_EQ(t->adjusted, 0);

    // Horses 3 and 5 share rank 4: five runners give 10 bets, more than the
    // 6 of a 4-box, so the box is built again with 3 ranks.
    auto tied = race(2006, {3, 1, 4, 2, 4, 6, 7, 8});
    build(*tied, 0, 0, box(1, 4));
    EXPECT_EQ(codes(*tied), (std::vector<int>{204, 102, 104}));
    EXPECT_EQ(tied->adjusted, 1);
}

TEST(TheoryBets, QuinellaFlowReachesTheLastRank) {
    auto t = race(2006, kEight);
    build(*t, 0, 0, flow(1, 2, 7));
    EXPECT_EQ(t->kaime.count, 7);
    EXPECT_EQ(codes(*t), (std::vector<int>{204, 102, 203, 205, 206, 207, 208}));
    EXPECT_EQ(rankcodes(*t)[6], 108);
}

TEST(TheoryBets, ReverseOrderTakesTheWorstFirst) {
    // The reverse rank of a withdrawn runner is the highest final rank, and
    // it stays out anyway.
    auto t = race(2006, kEight, {8});
    build(*t, 0, 0, box(1, 3, 1));
    EXPECT_EQ(codes(*t), (std::vector<int>{607}));
    EXPECT_EQ(t->revrank[7], 8);
    EXPECT_EQ(t->revrank[6], 2);
}

TEST(TheoryBets, WithdrawnRunnerIsInNoBet) {
    struct Case {
        int kind, slot;
        Image image;
    };
    Image all = box(1, 8);
    Image trf;
    trf.put(method, 0);
    Image multi;
    multi.put(method, 1);
    for (int i = 0; i < 18; ++i) trf.flag(first + i).flag(second + i).flag(third + i), multi.flag(first + i).flag(third + i);
    Image wins;
    for (int i = 0; i < 18; ++i) wins.flag(win + i);
    std::vector<Case> cases = {
        {0, 0, all}, {1, 1, all}, {2, 0, all}, {7, 0, all}, {5, 3, all}, {6, 4, all},
        {0, 0, flow(2, 1, 8)}, {5, 3, flow(2, 1, 8, 2)}, {6, 4, flow(2, 3, 1).put(trio_count, 8)},
        {6, 4, flow(2, 2, 1).put(trio_count, 8)}, {8, 5, trf}, {8, 5, multi}, {3, 2, wins}, {4, 2, wins},
    };
    // Horse 2 (ranked first) is withdrawn; the flows take their axes from
    // rank 2 on, and their partners from rank 1.
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " slot " + std::to_string(c.slot));
        auto t = race(2006, {3, 1, 4, 2, 5, 6, 7, 8, 9, 10}, {2});
        build(*t, c.kind, c.slot, c.image);
        EXPECT_GT(t->kaime.count, 0);
        for (int code : codes(*t))
            for (int h : horses(c.kind, code)) EXPECT_NE(h, 2) << code;
    }
}

TEST(TheoryBets, BoxesCountTheirCombinations) {
    struct Case {
        int kind, slot, size, bets;
    } cases[] = {{0, 0, 5, 10}, {5, 3, 4, 12}, {6, 4, 5, 10}, {6, 4, 2, 0}, {1, 1, 10, 15}};
    for (const auto& c : cases) {
        auto t = race(2006, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        build(*t, c.kind, c.slot, box(1, c.size));
        EXPECT_EQ(t->kaime.count, c.bets) << c.kind << " " << c.size;
        std::set<int> distinct(t->kaime.code, t->kaime.code + t->kaime.count);
        EXPECT_EQ(static_cast<int>(distinct.size()), c.bets);
    }
    KTheoryResult t(nullptr);
    EXPECT_EQ(t.get3rfboxcnt(5), 10);
    EXPECT_EQ(t.get3rfboxcnt(3), 1);
    EXPECT_EQ(t.get3rfboxcnt(2), 0);
    EXPECT_EQ(t.get3rfboxcnt(-4), 0);
}

TEST(TheoryBets, TrioCodesSortTheHorsesAndCarryTheirRanks) {
    auto t = race(2006, kEight);
    build(*t, 6, 4, box(1, 3));
    // Ranks 1, 2, 3 are horses 2, 4, 1.
    EXPECT_EQ(codes(*t), (std::vector<int>{10204}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{30102}));
}

TEST(TheoryBets, ExactaSingleBetWithReverse) {
    Image single;
    single.put(method, 0).put(boxfirst, 1).put(boxsize, 5).put(singleexc, 1).put(singlegapa, 5).put(singlegapb, 5).put(reverse, 1);
    auto t = race(2006, kEight);
    build(*t, 5, 3, single);
    EXPECT_EQ(codes(*t), (std::vector<int>{204, 402}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{102, 201}));

    // The gaps are whole points: 81.0 - 75.9 counts as 81 - 75.
    auto close = race(2006, kEight, {}, {70.1, 81.0, 65, 75.9, 60, 55, 50, 45});
    single.put(singlegapa, 6);
    build(*close, 5, 3, single);
    EXPECT_EQ(codes(*close), (std::vector<int>{204, 402}));
    single.put(singlegapa, 7);
    build(*close, 5, 3, single);
    EXPECT_EQ(close->kaime.count, 20);  // the 5-box
}

TEST(TheoryBets, ExactaFlowWithTheAxisSecond) {
    auto t = race(2006, kEight);
    build(*t, 5, 3, flow(1, 2, 2, 2));
    EXPECT_EQ(codes(*t), (std::vector<int>{402, 102}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{201, 301}));
}

TEST(TheoryBets, SingleBetKeepsEveryPartnerTiedAtItsRank) {
    // Runners tied at rank 2 score alike, so only a gap of 0 lets the
    // exception in.
    Image single = box(1, 5).put(singleexc, 1).put(singlegapa, 0);
    auto t = race(2006, {3, 1, 4, 2, 2, 6, 7, 8}, {}, {80, 95, 60, 85, 85, 50, 45, 40});
    build(*t, 0, 0, single);
    EXPECT_EQ(codes(*t), (std::vector<int>{204, 205}));
    EXPECT_EQ(t->adjusted, 0);
}

TEST(TheoryBets, FlowExceptionUsesTheExactScoreGap) {
    Image image = box(1, 5).put(flowexc, 1).put(flowgapa, 10).put(flowlast, 4);
    // 95 - 85.5 is below 10 although the whole points differ by 10.
    auto t = race(2006, kEight, {}, {80, 95, 70, 85.5, 60, 55, 50, 45});
    build(*t, 0, 0, image);
    EXPECT_EQ(t->kaime.count, 10);
    auto apart = race(2006, kEight, {}, {80, 95, 70, 85, 60, 55, 50, 45});
    build(*apart, 0, 0, image);
    EXPECT_EQ(codes(*apart), (std::vector<int>{204, 102, 203}));
}

TEST(TheoryBets, TrioFlowExceptionTakesTheFirstTwoAsAxes) {
    Image image = box(1, 8).put(flowexc, 1).put(flowgapa, 5).put(flowgapb, 10).put(flowlast, 6);
    auto t = race(2006, kEight, {}, {75, 95, 60, 92, 55, 50, 45, 40});
    build(*t, 6, 4, image);
    EXPECT_EQ(codes(*t), (std::vector<int>{10204, 20304, 20405, 20406}));
}

TEST(TheoryBets, TrioSingleBetAndAxisFlows) {
    Image single = box(1, 8).put(singleexc, 1).put(singlegapa, 5).put(singlegapb, 10);
    auto t = race(2006, kEight, {}, {88, 95, 70, 92, 60, 55, 50, 45});
    build(*t, 6, 4, single);
    EXPECT_EQ(codes(*t), (std::vector<int>{10204}));

    // Two axes (ranks 1 and 3), partners ranked 2 to 4.
    auto two = race(2006, kEight);
    build(*two, 6, 4, Image().put(method, 1).put(axisrank, 1).put(partnerfirst, 3).put(partnercount, 2).put(trio_count, 3));
    EXPECT_EQ(codes(*two), (std::vector<int>{10204, 10203}));

    // One axis: every pair of the partners ranked 2 to 5.
    auto one = race(2006, kEight);
    build(*one, 6, 4, Image().put(method, 1).put(axisrank, 1).put(partnerfirst, 1).put(partnercount, 2).put(trio_count, 4));
    EXPECT_EQ(one->kaime.count, 6);
    EXPECT_EQ(one->adjusted, 0);
    // Ties at rank 5 give 10 pairs, more than the 6 of four partners: built
    // again with three.
    auto tied = race(2006, {3, 1, 4, 2, 5, 5, 7, 8});
    build(*tied, 6, 4, Image().put(method, 1).put(axisrank, 1).put(partnerfirst, 1).put(partnercount, 2).put(trio_count, 4));
    EXPECT_EQ(codes(*tied), (std::vector<int>{10204, 20304, 10203}));
    EXPECT_EQ(tied->adjusted, 1);
}

TEST(TheoryBets, BracketBetsInTheSamePairAreOne) {
    // Brackets: horses 1-2 in 1, 3-4 in 2, ...; a 10-runner field keeps
    // the bracket options in any year.
    auto t = race(2006, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    build(*t, 1, 1, box(1, 4));
    EXPECT_EQ(codes(*t), (std::vector<int>{11, 12, 22}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{102, 103, 304}));
}

TEST(TheoryBets, FieldSizeAndYearPickTheOptions) {
    struct Case {
        int year, runners, kind, slot, bets;
        bool brackets;
    } cases[] = {
        {2004, 8, 0, 1, 3, true},    // quinella on a small field: the bracket options
        {2004, 8, 0, 0, 0, true},    // ... and not the quinella ones
        {2004, 9, 0, 0, 6, false},
        {2006, 8, 1, 0, 6, false},   // bracket on a small field: the quinella options
        {2006, 8, 1, 1, 0, false},
        {2006, 9, 1, 1, 3, true},
        {2006, 2, 0, 0, 0, false},   // too few for a quinella
        {2006, 3, 0, 0, 3, false},
        {2006, 3, 2, 0, 0, false},   // too few for a wide
        {2006, 4, 2, 0, 6, false},
        {2004, 3, 2, 1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + std::to_string(c.runners) + " kind " + std::to_string(c.kind) +
                     " slot " + std::to_string(c.slot));
        std::vector<int> ranks;
        for (int r = 1; r <= c.runners; ++r) ranks.push_back(r);
        auto t = race(c.year, ranks);
        build(*t, c.kind, c.slot, box(1, 4));
        EXPECT_EQ(t->kaime.count, c.bets);
        for (int code : codes(*t)) EXPECT_EQ(code < 100, c.brackets) << code;
    }
}

TEST(TheoryBets, WinAndPlacePickPositions) {
    Image wins;
    wins.flag(win + 0).flag(win + 2).flag(win + 7);
    for (int kind : {3, 4}) {
        auto t = race(2006, kEight, {1});
        build(*t, kind, 2, wins);
        // Positions 0 and 2 are horses 2 and 3; the withdrawn horse 1
        // sorts last, into position 7.
        EXPECT_EQ(codes(*t), (std::vector<int>{1000002, 1000003}));
        EXPECT_EQ(rankcodes(*t), (std::vector<int>{1000001, 1000004}));
    }
}

TEST(TheoryBets, TrifectaFormation) {
    Image form;
    form.put(method, 0).flag(first + 0).flag(second + 1).flag(second + 2).flag(third + 1).flag(third + 2).flag(third + 3);
    auto t = race(2006, kEight);
    build(*t, 8, 5, form);
    // Positions 0-3 are horses 2, 4, 1, 3.
    EXPECT_EQ(codes(*t), (std::vector<int>{20401, 20403, 20104, 20103}));
    EXPECT_EQ(rankcodes(*t), (std::vector<int>{10203, 10204, 10302, 10304}));
}

TEST(TheoryBets, TrifectaAxisMultiFillsTheSecondColumnFromTheThird) {
    Image multi;
    multi.put(method, 1).flag(first + 0);
    for (int i = 1; i <= 4; ++i) multi.flag(third + i);
    auto t = race(2006, {1, 2, 3, 4, 5, 6, 7, 8});
    build(*t, 8, 5, multi);
    EXPECT_EQ(t->kaime.count, 36);
    std::set<int> distinct(t->kaime.code, t->kaime.code + t->kaime.count);
    EXPECT_EQ(distinct.size(), 36u);
    for (int code : codes(*t)) {
        auto h = horses(8, code);
        EXPECT_NE(std::find(h.begin(), h.end(), 1), h.end()) << code;
    }
    // Nothing in the first and second columns: no bets.
    Image empty;
    empty.put(method, 1).flag(third + 0).flag(third + 1);
    build(*t, 8, 5, empty);
    EXPECT_EQ(t->kaime.count, 0);
}

TEST(TheoryBets, SetkaimeallStoresOneListPerSlot) {
    KTheoryOption options[6];
    for (auto& o : options) o = box(1, 4).option();
    options[2] = Image().flag(win + 0).flag(win + 1).option();
    options[5] = Image().put(method, 0).flag(first + 0).flag(second + 1).flag(third + 2).option();
    auto t = race(2006, kEight);
    t->setkaimeall(options);
    EXPECT_EQ(t->kaimeall[0].count, 6);
    EXPECT_EQ(t->kaimeall[1].count, 0);
    EXPECT_EQ(t->kaimeall[2].count, 2);
    EXPECT_EQ(t->kaimeall[2].code[1], 1000004);
    EXPECT_EQ(t->kaimeall[3].count, 12);
    EXPECT_EQ(t->kaimeall[4].count, 4);
    EXPECT_EQ(t->kaimeall[5].count, 1);
    EXPECT_EQ(t->kaimeall[5].code[0], 20401);
    // The current list is the trifecta's.
    EXPECT_EQ(codes(*t), (std::vector<int>{20401}));

    auto old = race(2004, kEight);
    old->setkaimeall(options);
    EXPECT_EQ(old->kaimeall[0].count, 0);
    EXPECT_EQ(old->kaimeall[1].count, 3);
}

TEST(TheoryBets, NoAxisGivesNoBets) {
    auto t = race(2006, kEight);
    build(*t, 0, 0, flow(0, 2, 3));
    EXPECT_EQ(t->kaime.count, 0);
    // Every runner withdrawn.
    auto gone = race(2006, {1, 2, 3}, {1, 2, 3});
    build(*gone, 0, 0, flow(1, 2, 3));
    EXPECT_EQ(gone->kaime.count, 0);
}

TEST(TheoryBets, OutOfRangeKindsAndMethodsGiveNothing) {
    for (int kind : {-1, 9, 100}) {
        auto t = race(2006, kEight);
        build(*t, kind, 0, box(1, 4));
        EXPECT_EQ(t->kaime.count, 0);
    }
    auto t = race(2006, kEight);
    build(*t, 0, 0, box(1, 4).put(method, 3));
    EXPECT_EQ(t->kaime.count, 0);
    build(*t, 5, 3, box(1, 4).put(method, 3));
    EXPECT_EQ(t->kaime.count, 0);
}

TEST(TheoryBets, ShrinkTargetBelowZeroStopsAtNone) {
    // A flow to rank 0 (target -1) and a trio flow to rank 1 (target -1)
    // end with empty lists.
    auto t = race(2006, kEight, {}, {80, 95, 70, 85, 60, 55, 50, 45});
    build(*t, 0, 0, box(1, 4).put(flowexc, 1).put(flowgapa, 5).put(flowlast, 0));
    EXPECT_EQ(t->kaime.count, 0);
    build(*t, 6, 4, box(1, 4).put(flowexc, 1).put(flowgapa, 20).put(flowgapb, 5).put(flowlast, 1));
    EXPECT_EQ(t->kaime.count, 0);
}

TEST(TheoryBets, ListStopsAtFiveThousandBets) {
    // A 128-runner box makes 8128 pairs; the list keeps the first 5000.
    std::vector<int> ranks;
    for (int r = 1; r <= 128; ++r) ranks.push_back(r);
    auto t = race(2006, ranks);
    build(*t, 0, 0, box(1, 128));
    EXPECT_EQ(t->kaime.count, KKaimeList::max);
    EXPECT_EQ(t->truncated, 1);
    // Horse 1 pairs with 127 others, horse 2 with 126, ...: after horse 48
    // there are 4968, and the 5000th bet is 49-81.
    EXPECT_EQ(t->kaime.code[4999], 4981);
    build(*t, 0, 0, box(1, 4));
    EXPECT_EQ(t->truncated, 0);
}

TEST(TheoryBets, OptionImagesGiveTheExpectedCodes) {
    // kEight by rank: horses 2, 4, 1, 3, 5, 6, 7, 8; brackets two horses each.
    std::vector<int> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Image form;
    form.put(method, 0).flag(first + 1).flag(second + 0).flag(third + 2).flag(third + 3);
    Image picks;
    picks.flag(win + 1).flag(win + 3);
    struct Case {
        const char* what;
        int year;
        std::vector<int> ranks, out;
        int kind, slot;
        Image image;
        std::vector<int> want;
    } cases[] = {
        {"quinella box of ranks 2-4", 2006, kEight, {}, 0, 0, box(2, 3), {104, 304, 103}},
        {"... with horse 1 withdrawn", 2006, kEight, {1}, 0, 0, box(2, 3), {304}},
        {"exacta, axis rank 2 first", 2006, kEight, {}, 5, 3, flow(2, 1, 2), {402}},
        {"exacta box in reverse order", 2006, kEight, {}, 5, 3, box(1, 2, 1), {807, 708}},
        {"small 2004 quinella as brackets", 2004, kEight, {}, 0, 1, box(1, 2), {12}},
        {"bracket flow", 2006, ten, {}, 1, 1, flow(1, 2, 3), {11, 12}},
        {"trio box, horse 3 withdrawn", 2006, kEight, {3}, 6, 4, box(1, 4), {10204}},
        {"trifecta formation", 2006, kEight, {}, 8, 5, form, {40201, 40203}},
        {"win picks", 2006, kEight, {}, 3, 2, picks, {1000004, 1000003}},
        {"wide, axis the last in reverse", 2006, kEight, {}, 2, 0, flow(1, 1, 2).put(axisranking, 1), {208, 408}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = race(c.year, c.ranks, c.out);
        build(*t, c.kind, c.slot, c.image);
        EXPECT_EQ(codes(*t), c.want);
    }
}
