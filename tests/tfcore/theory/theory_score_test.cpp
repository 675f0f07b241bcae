// Scoring and ranking of the theory result table: weights, points, the tie
// steps (items by weight, tie values, marks), the filter bonus and the
// categories and payouts read from a result race row.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sql_rows.h"
#include "theory_world.h"
#include "tfbase/records.h"
#include "tfcore/KCalcInfo.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "zq_odbc.h"

namespace {

// One scoring of stored ranks: ranks[item][runner], item values, marks and
// tie values (18 entries, the builder's form).
struct Scoring {
    // A constructor keeps the brace form short: score({{5}, {{1, 2}}}) sets values and ranks only,
    // and the other members keep their defaults until a test assigns them by name.
    Scoring(std::vector<int> v, std::vector<std::vector<int>> r) : values(std::move(v)), ranks(std::move(r)) {}
    std::vector<int> values;
    std::vector<std::vector<int>> ranks;
    std::vector<int> marks;       // default 0 for everyone
    std::vector<int> tievalues;   // default: all equal
    // Characters 2 to 5 hold the year, here 2006; SetthExTakesStoredData checks that it is read
    // back.
    std::string racecode = "052006052811";
    bool addbonus = false;
};

// Turns a Scoring into the raw arrays setth_ex takes and hands back the scored table. The arrays
// are locals that die on return, so tests read only what the result object holds. The bonus list
// may not be longer than the result's bonus array, since it is copied without a check.
std::unique_ptr<KTheoryResult> score(const Scoring& s, std::vector<double> bonus = {}) {
    auto t = std::make_unique<KTheoryResult>(nullptr);
    int k = static_cast<int>(s.values.size());
    // The first item's row fixes the number of runners, so every other row needs at least that
    // many ranks. Without items the marks give the count.
    int n = k ? static_cast<int>(s.ranks[0].size()) : static_cast<int>(s.marks.size());
    std::vector<_tagTHITEM> items(static_cast<size_t>(k));
    std::vector<std::vector<unsigned char>> rows(static_cast<size_t>(k));
    std::vector<unsigned char*> rowp;
    // Item i takes its number from table row i + 1, so row 0 is never used.
    for (int i = 0; i < k; ++i) {
        // Real catalogue numbers, so the titles are the catalogue's.
        items[i] = {KTheories::param_table[i + 1][5], s.values[i], {0, 0, 0}};
        // Ranks are stored as single bytes, so they must lie in 0 to 255; 0 means the runner has
        // no rank in the item.
        for (int r : s.ranks[i]) rows[i].push_back(static_cast<unsigned char>(r));
        // The pointer stays valid because rows has its full size from the start and rows[i] is
        // complete here; a later push_back could move the bytes.
        rowp.push_back(rows[i].data());
    }
    std::vector<int> marks = s.marks, brackets(static_cast<size_t>(n), 1);
    marks.resize(static_cast<size_t>(n), 0);
    std::vector<int> ties = s.tievalues;
    // Missing entries become 100. An empty list thus gives equal values that separate nobody,
    // while a list of five keeps its values and gains thirteen fillers.
    ties.resize(18, 100);
    // The bonus has to be in place before setth_ex runs, as that call does the scoring; it counts
    // only when addbonus is set.
    for (size_t j = 0; j < bonus.size(); ++j) t->bonus[j] = bonus[j];
    KHaitoInfo payouts;
    std::string code = s.racecode;
    t->setth_ex(code, items.data(), k, n, rowp.data(), marks.data(), brackets.data(), ties.data(), payouts,
                s.addbonus);
    return t;
}

// Copies the ranks of the first tosu runners in runner order, not in finishing order, so {2, 1}
// means that runner 1 leads.
std::vector<int> ranks_of(const KTheoryResult& t) { return {t.rank, t.rank + t.tosu}; }

}  // namespace

TEST(TheoryScore, OneItemGivesTheFullScoreToTheFirst) {
    auto t = score({{5}, {{1, 2}}});
    EXPECT_DOUBLE_EQ(t->score[0], 100.0);
    // A single item weighs 100, which doubles its points. First place earns 8 and second 7, so the
    // score is 7 x 2 / 16 x 100 = 87.5.
    EXPECT_DOUBLE_EQ(t->score[1], 87.5);
    EXPECT_DOUBLE_EQ(t->basescore[1], 87.5);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 2}));
    EXPECT_EQ(t->itemcount, 1);
    EXPECT_EQ(t->itemtitle[0], "競走馬実績");
    EXPECT_EQ(t->tosu, 2);
}

TEST(TheoryScore, RemainderOfTheWeightsGoesToTheFirstItems) {
    // Values 1, 1, 1: weights 34, 33, 33. A runner first in one item alone
    // earns 8 x (100 + w) / 100 of 2 x 8 possible points.
    auto t = score({{1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    // 8 x 1.34 / 16 x 100 is 67, against 66.5 for the other two. The divisor in these tests fits 8
    // x (items the runner is ranked in + 1): 16 here, 24 for two ranked items in
    // SetthScoresAHeldTheory.
    EXPECT_NEAR(t->score[0], 8 * 1.34 / 16 * 100, 1e-9);
    EXPECT_NEAR(t->score[1], 8 * 1.33 / 16 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(t->score[2], t->score[1]);
    EXPECT_EQ(t->rank[0], 1);
}

TEST(TheoryScore, PointsScaleWithTheItemCount) {
    // Eight items score ranks 1 to 8 (a 9th place earns 0.5 points), nine
    // items or more score ranks 1 to 10 (a 12th place earns 0.5).
    struct Case {
        int items, rank;
        double points;
    } cases[] = {{8, 9, 0.5}, {8, 8, 1}, {9, 9, 2}, {9, 10, 1}, {9, 12, 0.5}, {9, 11, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, rank " + std::to_string(c.rank));
        Scoring s({}, {});
        s.values.assign(static_cast<size_t>(c.items), 1);
        s.ranks.assign(static_cast<size_t>(c.items), {0});
        // One runner, ranked in the first item alone: the other items add no points, which leaves
        // the divisor at twice the top points.
        s.ranks[0][0] = c.rank;
        auto t = score(s);
        // The first item's weight: 100 div k plus one point of the remainder.
        int w = 100 / c.items + 1;
        int top = c.items <= 8 ? 8 : 10;
        // For 9 items and rank 10 the weight is 11 + 1 = 12 and the score 1 x 1.12 / 20 x 100 =
        // 5.6. For 8 items and rank 8 it is 1 x 1.13 / 16 x 100 = 7.0625.
        EXPECT_DOUBLE_EQ(t->score[0], c.points * (100 + w) * 0.01 / (2 * top) * 100);
    }
}

TEST(TheoryScore, ItemValuesPastTheIntRangeWeighAsTheyRead) {
    // A theory file holds any int32 value: the hundredfold of one, or the
    // sum of several, passes 32 bits. Runner i is ranked (first) in item i
    // alone, so it scores (100 + w(i)) / 2.
    struct Case {
        std::vector<int> values, weights;
    };
    // 30000000 x 100 is 3000000000, above INT_MAX (2147483647), and 2000000000 twice overflows in
    // the sum alone. In the last case the shares truncate to 99 and 0, and the missing point goes
    // to the first item.
    const Case cases[] = {
        {{30000000, 10000000}, {75, 25}},
        {{30000000, 30000000, 30000000}, {34, 33, 33}},
        {{2000000000, 2000000000}, {50, 50}},
        {{INT_MAX, 1}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        const size_t k = c.values.size();
        Scoring s(c.values, {});
        for (size_t i = 0; i < k; ++i) {
            s.ranks.emplace_back(k, 0);
            // The ranks form a diagonal, so each runner's score exposes the weight of one item.
            s.ranks[i][i] = 1;
        }
        auto t = score(s);
        // Weight 75 gives 87.5 and weight 25 gives 62.5. An item of weight 0 still yields 50,
        // because the points count once before the weight is added.
        for (size_t i = 0; i < k; ++i) EXPECT_NEAR(t->score[i], (100 + c.weights[i]) / 2.0, 1e-9) << i;
    }
}

TEST(TheoryScore, EveryItemFirstScoresOneHundred) {
    // The values add up to 151 and their truncated percentages to 95. Unless the five missing
    // points are handed out, the first runner ends at about 99.5 instead of 100. Ten items also
    // bring in the scale with 10 points for a first place.
    Scoring s{{3, 17, 40, 5, 9, 11, 2, 13, 50, 1}, {}};
    for (size_t i = 0; i < s.values.size(); ++i) s.ranks.push_back({1, 2});
    auto t = score(s);
    EXPECT_NEAR(t->score[0], 100.0, 1e-9);
    EXPECT_LT(t->score[1], t->score[0]);
}

TEST(TheoryScore, RunnersWithoutRanksShareTheLastRankWhenNothingSeparatesThem) {
    auto t = score({{1}, {{1, 0, 0, 2}}});
    EXPECT_EQ(t->score[1], 0);
    EXPECT_EQ(t->basescore[2], 0);
    // Tied runners share the best place of their group: two runners on places 3 and 4 both get 3.
    // The default marks and tie values are equal, so the late steps change nothing.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 3, 3, 2}));
}

TEST(TheoryScore, ValuesAddingUpToNothingScoreEveryoneZero) {
    // The weights are shares of the sum of the values, so a sum of 0 needs its own path to avoid a
    // division by zero.
    auto t = score({{0, 0}, {{1, 2}, {2, 1}}});
    EXPECT_EQ(t->score[0], 0);
    EXPECT_EQ(t->score[1], 0);
    // The item step still orders them: the first item decides.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 2}));
}

TEST(TheoryScore, HeaviestItemDecidesEqualScores) {
    // Ranks past 8 earn 0.5 points whatever they are, so both runners score
    // alike; the second item weighs more and puts runner 1 first, though
    // the first item would have put runner 0 first.
    auto t = score({{1, 2}, {{9, 10}, {10, 9}}});
    ASSERT_DOUBLE_EQ(t->score[0], t->score[1]);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{2, 1}));
}

TEST(TheoryScore, EqualValuesKeepTheirOrderAndNoRankGoesFirst) {
    // Items of equal value are taken in theory order; in the first item
    // runner 0 has no rank, which counts before runner 1's 9th place.
    auto t = score({{1, 1}, {{0, 9}, {9, 0}}});
    ASSERT_DOUBLE_EQ(t->score[0], t->score[1]);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 2}));
}

TEST(TheoryScore, ItemStepStopsOnceTheTiesAreGone) {
    // Runners 0 and 1 tie and are separated by the heavier item; the
    // lighter item would have swapped them back.
    auto t = score({{3, 1}, {{9, 10, 1}, {10, 9, 1}}});
    // Runner 2 wins both items, so the tie is about places 2 and 3, and the ranks given out start
    // at 2.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{2, 3, 1}));
}

TEST(TheoryScore, TieValuesDecideWhatTheItemsLeaveEqual) {
    // The lower value is the better; the marks do not count here.
    Scoring s{{1}, {{3, 3, 3, 3, 1}}};
    s.tievalues = {40, 20, 30, 50, 10};
    s.marks = {1, 9, 9, 1, 9};
    auto t = score(s);
    // Runners 0 to 3 tie at place 2; their values in rising order, 20, 30, 40, 50, give places 2
    // to 5. Had the marks counted, runners 0 and 3 with mark 1 would have come before the two with
    // mark 9.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{4, 2, 3, 5, 1}));
}

TEST(TheoryScore, MarksDecideWhatTheTieValuesLeaveEqual) {
    // Mark code 0 counts as 9, before code 10 (a '9' mark).
    Scoring s{{1}, {{3, 3, 3, 3, 1}}};
    s.marks = {0, 0, 4, 10, 0};
    auto t = score(s);
    // The codes compare as 9, 9, 4 and 10 for the four tied runners: 4 takes place 2, the two
    // nines share 3 and 10 falls to 5.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{3, 3, 2, 5, 1}));
}

TEST(TheoryScore, MarkStepWorksOnTheRanksTiedBeforeTheTieValues) {
    // Both late steps take the ties counted after the items: runners pushed
    // down together by the tie values stay tied, whatever their marks.
    Scoring s{{1}, {{3, 3, 3, 3, 1}}};
    s.tievalues = {50, 20, 50, 50, 10};
    s.marks = {3, 0, 1, 2, 0};
    auto t = score(s);
    // The four tied runners stood at place 2. Value 20 keeps runner 1 there and the other three
    // drop to 3, a tie that was not there when the ties were counted, so mark 1 does not lift
    // runner 2.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{3, 2, 3, 3, 1}));
}

TEST(TheoryScore, RunnersPastTheEighteenthHaveNoTieValue) {
    Scoring s{{1}, {std::vector<int>(20, 1)}};
    // Runner 17 has the only value below the others; 18 and 19 have none
    // and count as worst.
    s.tievalues.assign(18, 300);
    s.tievalues[17] = 200;
    auto t = score(s);
    EXPECT_EQ(t->rank[17], 1);
    for (int j = 0; j < 17; ++j) EXPECT_EQ(t->rank[j], 2) << j;
    // One runner at place 1 and seventeen at place 2 fill the first 18 places, so the two without
    // a value share 19.
    EXPECT_EQ(t->rank[18], 19);
    EXPECT_EQ(t->rank[19], 19);
}

TEST(TheoryScore, MissingForecastOddsSkipTheOddsStep) {
    // Without tie values the forecast odds are asked for; races before
    // their time have none, so the marks decide.
    auto t = std::make_unique<KTheoryResult>(nullptr);
    _tagTHITEM item{45, 1, {0, 0, 0}};
    unsigned char row[3] = {2, 2, 2};
    unsigned char* rows[1] = {row};
    int marks[3] = {3, 0, 1}, brackets[3] = {1, 2, 3};
    KHaitoInfo payouts;
    std::string code = "051998060101";
    // Called directly because score() always passes tie values. The null pointer here is what
    // leads to the forecast odds. With none found, marks 3, 0 and 1 compare as 3, 9 and 1.
    t->setth_ex(code, &item, 1, 3, rows, marks, brackets, nullptr, payouts, false);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{2, 3, 1}));
}

TEST(TheoryScore, FilterBonusAndClamps) {
    // Runner 0: 100 + 20 stays 100; runner 1: 87.5 - 90 becomes 0.
    Scoring s{{5}, {{1, 2, 3}}};
    s.addbonus = true;
    auto t = score(s, {20, -90, 5});
    EXPECT_DOUBLE_EQ(t->score[0], 100.0);
    EXPECT_EQ(t->score[1], 0);
    // Third place earns 6 of 8 points, which is 75 before the bonus.
    EXPECT_DOUBLE_EQ(t->score[2], 75.0 + 5);
    EXPECT_DOUBLE_EQ(t->basescore[1], 87.5);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 3, 2}));
    // The scores are rebuilt from basescore, which keeps the unclamped, bonus-free value. Starting
    // from score instead would lose the 87.5 that was clamped to 0.
    t->applyfilter(false);
    EXPECT_DOUBLE_EQ(t->score[1], 87.5);
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 2, 3}));
}

// applyfilter works on fields already held, so the test fills them by hand in place of a scoring
// run: race code, runner count, base scores, bonuses and marks.
TEST(TheoryScore, ApplyfilterClampsAndBreaksTiesByMarks) {
    auto t = std::make_unique<KTheoryResult>(nullptr);
    std::memcpy(t->racecode, "051998060101", 12);
    t->tosu = 4;
    double base[4] = {90, 0, 0.004, 50}, bonus[4] = {20, 0.005, 0.001, 0};
    int marks[4] = {0, 2, 1, 0};
    for (int j = 0; j < 4; ++j) t->basescore[j] = base[j], t->bonus[j] = bonus[j], t->mark[j] = marks[j];
    t->applyfilter(true);
    EXPECT_DOUBLE_EQ(t->score[0], 100.0);
    // Sums this small become exactly 0. Otherwise a rounding difference between 0 + 0.005 and
    // 0.004 + 0.001 could order the two runners before their marks are looked at.
    EXPECT_EQ(t->score[1], 0);  // 0.005
    EXPECT_EQ(t->score[2], 0);  // 0.005 as well
    EXPECT_DOUBLE_EQ(t->score[3], 50.0);
    // Runners 1 and 2 tie at 0; the better mark (1) goes first.
    EXPECT_EQ(ranks_of(*t), (std::vector<int>{1, 4, 3, 2}));
}

TEST(TheoryScore, ScorecheckCountsEveryRank) {
    KTheoryResult t(nullptr);
    // The counts are indexed by rank, so the array needs one slot more than there are runners.
    // Prefilling with 7 shows that old contents are cleared.
    int ranks[5] = {1, 2, 2, 4, 5}, counts[6] = {7, 7, 7, 7, 7, 7};
    // True means that some rank is shared; here rank 2 is held twice and rank 3 by nobody.
    EXPECT_TRUE(t.scorecheck(ranks, 5, counts));
    EXPECT_EQ(std::vector<int>(counts + 1, counts + 6), (std::vector<int>{1, 2, 0, 1, 1}));
    int distinct[3] = {3, 1, 2};
    EXPECT_FALSE(t.scorecheck(distinct, 3, counts));
}

TEST(TheoryScore, SetthExTakesStoredDataAsGiven) {
    Scoring s{{1}, {{1, 2, 3}}};
    s.marks = {10, 2, 0};
    auto t = score(s);
    EXPECT_EQ(t->torikeshi[0], 1);  // mark code 10: the '9' mark
    EXPECT_EQ(t->torikeshi[1], 0);
    EXPECT_EQ(t->mark[1], 2);
    EXPECT_EQ(t->wakuban[2], 1);
    // The code is read with an explicit length of 12, so the check does not depend on a
    // terminator.
    EXPECT_EQ(std::string(t->racecode, 12), "052006052811");
    EXPECT_EQ(t->year, 2006);
}

// Unlike setth_ex, setth takes only the theory and reads the rest from the result object, so race
// code, runner count, item ranks and bonuses must be set before the call.
TEST(TheoryScore, SetthScoresAHeldTheory) {
    KTheory theory;
    char title[] = "私の予想";
    theory.settitle(title);
    theory.additem(13, 3, 0, 0);
    theory.additem(11, 1, 0, 3);
    KTheoryResult t(nullptr);
    std::memcpy(t.racecode, "051998060101", 12);
    t.tosu = 3;
    int r0[3] = {1, 2, 3}, r1[3] = {3, 1, 2};
    for (int j = 0; j < 3; ++j) t.itemrank[0][j] = r0[j], t.itemrank[1][j] = r1[j];
    t.bonus[2] = 10;
    t.setth(&theory, nullptr, true);
    EXPECT_EQ(t.theoryname, "私の予想");
    EXPECT_EQ(t.itemtitle[0], "競走馬勝率");
    EXPECT_EQ(t.itemtitle[1], "距離適性");
    // Weights 75 and 25: (8 x 1.75 + 6 x 1.25) / 24 for runner 0.
    EXPECT_NEAR(t.score[0], (8 * 1.75 + 6 * 1.25) / 24 * 100, 1e-9);
    EXPECT_NEAR(t.score[2], (6 * 1.75 + 7 * 1.25) / 24 * 100 + 10, 1e-9);
    EXPECT_NEAR(t.basescore[2], (6 * 1.75 + 7 * 1.25) / 24 * 100, 1e-9);
    // Without the bonus the scores are about 89.6, 92.7 and 80.2. The 10 points lift runner 2 to
    // 90.2, just past runner 0, so this order also proves that the bonus entered the ranking.
    EXPECT_EQ(ranks_of(t), (std::vector<int>{3, 1, 2}));
}

namespace {

// Copies the text without a terminator and without a length check. The text must fit the field,
// and a shorter one leaves the rest of the field as it was.
void put(char* field, const std::string& text) { std::memcpy(field, text.data(), text.size()); }

// Builds a row of fixed-width character fields. Everything not set stays blank, including all
// payout slots.
_tagRACERMREC result_row() {
    _tagRACERMREC r;
    std::memset(&r, ' ', sizeof r);
    put(r.RACECD, "052006052811");
    put(r.NSEIGEN, "3");
    put(r.JYOKEN1, "00016");
    put(r.GRADE, " ");
    put(r.BABA, "2");
    put(r.SHIBADA, "1");
    put(r.KYORI, "2400");
    put(r.TOSU, "16");
    return r;
}

}  // namespace

TEST(TheoryScore, SetresultCategories) {
    // The first five members are row fields, the rest the expected categories. For JYOKEN1 00004
    // the class comes from GRADE: blank gives 5, 2 and 5 give 6, 1 and 4 give 7, 0 and 3 give 8.
    // The row with age category 4 expects surface 2 although its SHIBADA is 1, so that field alone
    // does not decide the surface.
    struct Case {
        const char *racecode, *nseigen, *jyoken1, *grade, *baba, *shibada;
        int place, age, cls, going, surface;
    } cases[] = {
        {"082006052811", "1", "00001", " ", "1", "1", 0, 0, 0, 1, 1},
        {"092006052811", "5", "00002", " ", "4", "0", 1, 0, 0, 4, 0},
        {"062006052811", "2", "00003", " ", " ", "1", 2, 1, 1, 0, 1},
        {"072006052811", "6", "04000", " ", "3", "1", 3, 1, 2, 3, 1},
        {"042006052811", "3", "05000", " ", "1", "0", 4, 2, 2, 1, 0},
        {"052006052811", "7", "09000", " ", "1", "1", 5, 2, 3, 1, 1},
        {"022006052811", "8", "10000", " ", "1", "1", 6, 2, 3, 1, 1},
        {"002006052811", "4", "15000", " ", "1", "1", 7, 3, 4, 1, 1},
        {"012006052811", "9", "16000", " ", "1", "1", 8, 3, 4, 1, 1},
        {"032006052811", "A", "00004", "0", "1", "1", 9, 3, 8, 1, 1},
        {"102006052811", "B", "00004", "3", "1", "1", 10, 3, 8, 1, 1},
        {"052006052811", "C", "00004", "1", "1", "1", 5, 3, 7, 1, 1},
        {"052006052811", "1", "00004", "4", "1", "1", 5, 0, 7, 1, 1},
        {"052006052811", "1", "00004", "2", "1", "1", 5, 0, 6, 1, 1},
        {"052006052811", "1", "00004", "5", "1", "1", 5, 0, 6, 1, 1},
        {"052006052811", "1", "00004", " ", "1", "1", 5, 0, 5, 1, 1},
        {"052006052811", "0", "00999", " ", "1", "1", 5, 4, -1, 1, 2},
        {"052006052811", "D", "00000", " ", "1", "0", 5, 5, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.racecode) + " " + c.nseigen + " " + c.jyoken1 + " " + c.grade);
        auto r = result_row();
        put(r.RACECD, c.racecode);
        put(r.NSEIGEN, c.nseigen);
        put(r.JYOKEN1, c.jyoken1);
        put(r.GRADE, c.grade);
        put(r.BABA, c.baba);
        put(r.SHIBADA, c.shibada);
        KTheoryResult t(nullptr);
        // A value no case expects, so the rows expecting -1 pass only if setresult really writes
        // the field.
        t.classcat = 42;
        t.setresult(&r, nullptr);
        EXPECT_EQ(t.placeindex, c.place);
        EXPECT_EQ(t.agecat, c.age);
        EXPECT_EQ(t.classcat, c.cls);
        EXPECT_EQ(t.babacat, c.going);
        EXPECT_EQ(t.sibacat, c.surface);
        EXPECT_EQ(t.kyori, 2400);
        EXPECT_EQ(t.tosu, 16);
    }
}

TEST(TheoryScore, SetresultConditionOverrides) {
    auto r = result_row();
    // The condition starts with surface, distance and going. A surface or distance of -1 keeps the
    // row's value (1 and 2400), while a going of 0 does replace the row's 2. The fourth number
    // changes none of the three results checked.
    struct Case {
        tagKCalcInfo cond;
        int going, distance, surface;
    } cases[] = {
        {{-1, -1, 3, 0}, 3, 2400, 1},
        {{0, 1800, 1, 2}, 1, 1800, 0},
        {{2, -1, 4, 1}, 4, 2400, 2},
        {{1, 1200, 0, 1}, 0, 1200, 1},
    };
    for (auto& c : cases) {
        KTheoryResult t(nullptr);
        t.setresult(&r, &c.cond);
        EXPECT_EQ(t.babacat, c.going);
        EXPECT_EQ(t.kyori, c.distance);
        EXPECT_EQ(t.sibacat, c.surface);
    }
}

TEST(TheoryScore, SetresultReadsThePayoutSlots) {
    auto r = result_row();
    // Two digits of horse number, then six of payout: horse 7 pays 450. The pair and triple slots
    // put two digits per horse first, so 0307 reads as 307 and 030711 as 30711.
    put(r.THAI[0], "07000450");
    put(r.HHAI[0], "07000150");
    put(r.HHAI[1], "03000210");
    put(r.HHAI[2], "11000390");
    // The payout ends before the last two characters: 36, then 001230, then 01. The UHAI slot
    // likewise has two characters after its payout.
    put(r.WHAI[0], "3600123001");
    put(r.UHAI[0], "0307000124005");
    put(r.WDUHAI[0], "03070000450");
    put(r.WDUHAI[1], "07110000980");
    put(r.WDUHAI[2], "03110001530");
    put(r.UTANHAI[0], "07030002890");
    put(r.TRENHAI[0], "0307110004560");
    put(r.TTR[0], "070311000023450");
    KTheoryResult t(nullptr);
    t.setresult(&r, nullptr);
    const KHaitoInfo& h = t.haito;
    EXPECT_EQ(h.tansho[0], 7);
    EXPECT_EQ(h.tansho_pay[0], 450);
    // A blank slot reads as 0, which marks it as unused.
    EXPECT_EQ(h.tansho[1], 0);
    EXPECT_EQ(h.fukusho[2], 11);
    EXPECT_EQ(h.fukusho_pay[2], 390);
    EXPECT_EQ(h.wakuren[0], 36);
    EXPECT_EQ(h.wakuren_pay[0], 1230);
    EXPECT_EQ(h.umaren[0], 307);
    EXPECT_EQ(h.umaren_pay[0], 1240);
    EXPECT_EQ(h.wide[2], 311);
    EXPECT_EQ(h.wide_pay[2], 1530);
    EXPECT_EQ(h.umatan[0], 703);
    EXPECT_EQ(h.umatan_pay[0], 2890);
    EXPECT_EQ(h.sanrenpuku[0], 30711);
    EXPECT_EQ(h.sanrenpuku_pay[0], 4560);
    EXPECT_EQ(h.sanrentan[0], 70311);
    EXPECT_EQ(h.sanrentan_pay[0], 23450);
    // The pair without the winner (7): 3-11 alone.
    EXPECT_EQ(h.wide23[0], 311);
    EXPECT_EQ(h.wide23_pay[0], 1530);
    EXPECT_EQ(h.wide23[1], 0);
}

namespace {

class TheoryScoreWorld : public theorytest::World {
protected:
    TheoryScoreWorld() : World("core-theory-score") {}
};

// The caller must make sure that the string holds digits only; other characters would be added in
// as wrong values.
int digits(const std::string& s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

TEST_F(TheoryScoreWorld, ForecastOddsOrderRunnersTheItemsLeaveEqual) {
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD, TAN from ZQYODDS where RACECD in (select RACECD from ZQSEI1) "
                              "order by RACECD");
    ASSERT_FALSE(rows.empty());
    int checked = 0;
    for (auto& row : rows) {
        std::string code = *row[0], tan = *row[1];
        SCOPED_TRACE(code);
        void* races = get_race2code_1_ex(code.c_str(), 1);
        ASSERT_EQ(get_rec_size(races), 1);
        auto t = std::make_unique<KTheoryResult>(&di_);
        // The table takes what it needs from the row here, since the row is released on the next
        // line.
        t->set(static_cast<_tagRACERMREC*>(get_recat(races, 0)), nullptr);
        release_data(races);
        ASSERT_GT(t->tosu, 1);
        // Every runner alike in the one item and with no mark.
        for (int j = 0; j < t->tosu; ++j) t->itemrank[0][j] = 1, t->mark[j] = 0;
        KTheory theory;
        theory.additem(45, 1, 0, 0);
        // No tie values are passed, so the forecast odds are fetched through di_. Equal items and
        // blank marks leave them as the only thing that can order the runners.
        t->setth(&theory, nullptr, false);
        // The odds field: five digits per horse number.
        for (int a = 0; a < t->tosu && a < 18; ++a)
            for (int b = 0; b < t->tosu && b < 18; ++b) {
                // Runner a carries horse number a + 1, so its odds start at character 5 x a. The
                // loops stop at 18 runners, the number that can have a tie value.
                std::string va = tan.substr(static_cast<size_t>(5 * a), 5), vb = tan.substr(static_cast<size_t>(5 * b), 5);
                // Entries that are not plain numbers have no order to compare, so such pairs are
                // skipped.
                if (va.find_first_not_of("0123456789") != std::string::npos ||
                    vb.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                if (digits(va) < digits(vb)) {
                    EXPECT_LT(t->rank[a], t->rank[b]) << a << " " << b;
                } else if (digits(va) == digits(vb)) {
                    // With the marks all 0 no later step can split equal odds, so the ranks must
                    // be equal too.
                    EXPECT_EQ(t->rank[a], t->rank[b]) << a << " " << b;
                }
            }
        ++checked;
    }
    // Guards against a pass on too few races.
    EXPECT_GT(checked, 10);
}

TEST_F(TheoryScoreWorld, CardHeadingRunnersAndCondition) {
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD, (select count(*) from ZQDEN2 h where h.RACECD = d.RACECD), KYORI "
                              "from ZQDEN1 d order by RACECD limit 5");
    ASSERT_FALSE(rows.empty());
    for (auto& row : rows) {
        std::string code = *row[0];
        SCOPED_TRACE(code);
        void* cards = get_denma2code(code.c_str());
        ASSERT_EQ(get_rec_size(cards), 1);
        auto* card = static_cast<_tagRACEDREC*>(get_recat(cards, 0));
        auto t = std::make_unique<KTheoryResult>(&di_);
        // A null condition leaves the card's own distance in place and the going text empty.
        t->set(card, nullptr, 0);
        EXPECT_FALSE(t->special);
        EXPECT_EQ(t->tosu, std::stoi(*row[1]));
        EXPECT_EQ(t->kyori, std::stoi(*row[2]));
        EXPECT_EQ(t->year, std::stoi(code.substr(2, 4)));
        EXPECT_EQ(std::string(t->racecode, 12), code);
        EXPECT_EQ(t->racelabel.substr(0, 5), code.substr(2, 4) + " ");
        EXPECT_EQ(t->kaisaitext.substr(t->kaisaitext.size() - 1), "R");
        EXPECT_FALSE(t->datetext.empty());
        EXPECT_TRUE(t->babatext.empty());
        for (int j = 0; j < t->tosu; ++j) {
            EXPECT_EQ(t->umaban[j], j + 1);
            EXPECT_EQ(t->umacd[j].size(), 7u);
            EXPECT_GT(t->kinryo[j], 0);
            // Mark code 10 and the torikeshi flag must agree in both directions.
            EXPECT_EQ(t->torikeshi[j], t->mark[j] == 10 ? 1 : 0);
        }
        // A condition: jump, 3000 m, going code 2.
        tagKCalcInfo cond{2, 3000, 2, 1};
        t->set(card, &cond, 0);
        EXPECT_EQ(t->kyori, 3000);
        EXPECT_EQ(t->sibadatext, "障");
        EXPECT_EQ(t->babatext, KUtil::getbaba('2'));
        EXPECT_FALSE(t->babatext.empty());
        tagKCalcInfo turf{1, -1, 0, 0};
        // The same object is set again: distance -1 must bring back the card's own value, not the
        // 3000 left by the call before.
        t->set(card, &turf, 0);
        EXPECT_EQ(t->sibadatext, "芝");
        EXPECT_EQ(t->kyori, std::stoi(*row[2]));
        // Released only after the last set, because card points into this data.
        release_data(cards);
    }
}
