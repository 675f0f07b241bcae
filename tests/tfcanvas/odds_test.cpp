// Odds tables: where each combination's cell is, the bracket colours, and
// the shapes of the ranked lists.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canvas_env.h"

namespace {

using canvas_test::cell;
using tfcanvas::bracket_of;

// Gives the background the tests expect behind a number of the given bracket. Index 0 stands for
// no bracket and is white. There is no range check, so callers pass 0 to 8, which is the range the
// bracket test below expects from bracket_of.
ui::Color bracket_back(int bracket) {
    // The values hold red in the low byte, so 0x0000FF for bracket 3 is red and 0xFF0000 for
    // bracket 4 is blue.
    const ui::Color backs[] = {0xFFFFFF, 0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0x00FFFF, 0x008000, 0x0080FF, 0xF9D6FF};
    return backs[bracket];
}

// Gives each test a fresh page that already has one line, because the table makers return null on
// a page without a line. Tables made on the page are not released by the tests themselves;
// TearDown deletes just the page.
class OddsTest : public testing::Test {
protected:
    void SetUp() override {
        font = canvas_test::gothic().handle();
        page = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(NewLine(page), 1);
    }
    void TearDown() override { DeletePageObject(page); }
    // Counts filled cells by summing the used flags. Comparing the count before and after a run of
    // setters shows whether one of them landed on a cell that was already filled.
    int used_cells(PageTable* t) {
        int n = 0;
        for (const auto& c : t->cells) n += c.used;
        return n;
    }
    ui::Handle font = 0;
    PageObject* page = nullptr;
};

// Up to 8 runners get a bracket each. From 9 to 16 the second runners go to the highest brackets
// first, so with 12 runners brackets 5 to 8 hold two. The 17th runner makes bracket 8 hold three,
// and the 18th does the same for bracket 7.
TEST(Brackets, RunnersFillTheEightBracketsAsTheRacingAuthorityDoes) {
    struct Case {
        int runners;
        std::vector<int> brackets;  // of runners 1..n
    };
    const Case cases[] = {
        {5, {1, 2, 3, 4, 5}},
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 8}},
        {12, {1, 2, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
        {16, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
        {17, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8}},
        {18, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runners);
        std::vector<int> got;
        // Runner h lands at index h - 1, in step with the expected lists, which start at runner 1.
        for (int h = 1; h <= c.runners; ++h) got.push_back(bracket_of(c.runners, h));
        EXPECT_EQ(got, c.brackets);
        // Numbers just outside the field, 0 and runners + 1, answer bracket 0 instead of being
        // clamped to a neighbour.
        EXPECT_EQ(bracket_of(c.runners, 0), 0);
        EXPECT_EQ(bracket_of(c.runners, c.runners + 1), 0);
    }
    for (int h = 1; h <= 19; ++h) EXPECT_EQ(bracket_of(19, h), 0) << "beyond 18 runners no brackets";
}

// Where the pair's odds go, for quinella tables of 8 and 18 runners.
struct PairCell {
    int runners, first, second, column, row;
};
// In these rows a first runner of 1 to 8 has its odds in column 2 * first - 1 at row second -
// first, so 8-18 is at column 15, row 10. Runners 9 to 16 fold back from the right into the lower
// block, at column 2 * (16 - first) + 1 and row second + 2, so 12-13 is at column 9, row 15. The
// pair 17-18 shares column 1 with runner 16 and sits at row 22.
const PairCell quinella_cells[] = {
    {8, 1, 2, 1, 1},    {8, 1, 8, 1, 7},    {8, 7, 8, 13, 1},   {18, 1, 2, 1, 1},  {18, 1, 18, 1, 17},
    {18, 8, 9, 15, 1},  {18, 8, 18, 15, 10}, {18, 9, 10, 15, 12}, {18, 9, 18, 15, 20}, {18, 12, 13, 9, 15},
    {18, 16, 17, 1, 19}, {18, 16, 18, 1, 20}, {18, 17, 18, 1, 22},
};

// Runs the cell list against both kinds of table. The kinds differ in the width of the odds
// column, 4 or 9, and agree on the cell addresses and on the 23 by 16 size, which is the same for
// 8 and 18 runners.
TEST_F(OddsTest, QuinellaPairsLandInTheirRunnersColumnPair) {
    for (int kind : {0, 1}) {
        for (const auto& c : quinella_cells) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << c.runners << " runners, " << c.first << "-"
                                            << c.second);
            PageTable* t = MakeQuinellaOddsTableEx(page, font, c.runners, kind);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->rows, 23);
            EXPECT_EQ(t->columns, 16);
            EXPECT_EQ(t->widths[1], kind == 0 ? 4 : 9);
            // The odds cell has to be empty first, otherwise the text found after the call would
            // not prove that the setter wrote it.
            EXPECT_FALSE(cell(t, c.column, c.row).used);
            ASSERT_EQ(SetQuinellaOddsItemEx(page, t, font, c.runners, c.first, c.second, "12.3", 0xFF, 0xFFFFFF, 13,
                                            "bet"),
                      1);
            const auto& odds = cell(t, c.column, c.row);
            EXPECT_EQ(odds.text, "12.3");
            EXPECT_EQ(odds.align, 2);
            // The partner's number stands left of the odds.
            const auto& number = cell(t, c.column - 1, c.row);
            // One-digit numbers are padded to two characters: partner 2 reads " 2" and partner 18
            // reads "18".
            EXPECT_EQ(number.text, (c.second < 10 ? " " : "") + std::to_string(c.second));
            // The number carries the colour of the partner's bracket, not the first runner's. In
            // 18-runner pair 12-13 the partner 13 is in bracket 7, so the cell is 0x0080FF.
            EXPECT_EQ(number.back_color, bracket_back(bracket_of(c.runners, c.second)));
        }
    }
}

// Eighteen runners give 18 * 17 / 2 = 153 pairs. The growth in used cells shows that no pair fell
// on a filled cell, and the search for the odds text shows that 153 separate cells still hold it
// at the end.
TEST_F(OddsTest, EveryPairOfEighteenRunnersHasACellOfItsOwn) {
    PageTable* t = MakeQuinellaOddsTable(page, font, 18);
    ASSERT_NE(t, nullptr);
    // Taken before the first setter, so it covers just the headings and numbers the maker wrote.
    const int made = used_cells(t);
    std::set<std::pair<int, int>> seen;
    for (int h = 1; h <= 18; ++h)
        for (int j = h + 1; j <= 18; ++j) {
            SCOPED_TRACE(testing::Message() << h << "-" << j);
            ASSERT_EQ(SetQuinellaOddsItem(page, t, font, 18, h, j, "1.0", 0, 0xFFFFFF), 1);
        }
    // 153 odds cells, none on a heading or number the maker wrote.
    EXPECT_EQ(used_cells(t), made + 153);
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->columns; ++c)
            if (cell(t, c, r).text == "1.0") seen.insert({c, r});
    EXPECT_EQ(seen.size(), 153u);
}

// With 8 runners the longest column is runner 1's, with partners 2 to 8 in rows 1 to 7, so rows
// from 8 on stay empty although the table keeps its full height. Runner 8 has no higher partner
// and therefore gets no heading.
TEST_F(OddsTest, QuinellaForEightRunnersHasNoLowerBlock) {
    PageTable* t = MakeQuinellaOddsTable(page, font, 8);
    ASSERT_NE(t, nullptr);
    for (int h = 1; h <= 7; ++h) {
        SCOPED_TRACE(h);
        const auto& head = cell(t, 2 * (h - 1), 0);
        EXPECT_TRUE(head.used);
        EXPECT_EQ(head.text, " " + std::to_string(h));
        EXPECT_EQ(head.align, 1);
        // The heading sits in the left column of its pair but reaches the right edge of the odds
        // column. For runner 3 that is column 4 reaching over column 5, compared with the
        // unspanned cell in row 1.
        EXPECT_EQ(head.rect.right, cell(t, 2 * h - 1, 1).rect.right) << "spans the pair";
    }
    EXPECT_FALSE(cell(t, 14, 0).used) << "no heading 8";
    for (int r = 8; r < t->rows; ++r)
        for (int c = 0; c < t->columns; ++c) EXPECT_FALSE(cell(t, c, r).used) << c << "," << r;
    // Heading 3 in bracket 3's white on red.
    EXPECT_EQ(cell(t, 4, 0).text_color, 0xFFFFFFu);
    EXPECT_EQ(cell(t, 4, 0).back_color, 0x0000FFu);
    // The maker starts a new line after the table.
    EXPECT_EQ(page->lines.size(), 2u);
    EXPECT_EQ(page->current_y, t->rect.bottom);
}

// A pair must be in ascending order, with two different numbers from 1 to the field size. The
// setter answers 0 for the rest, and does not swap 5-2 into 2-5.
TEST_F(OddsTest, QuinellaRefusesPairsOutsideTheField) {
    PageTable* t = MakeWideOddsTable(page, font, 10);
    ASSERT_NE(t, nullptr);
    const std::pair<int, int> refused[] = {{3, 3}, {5, 2}, {0, 4}, {4, 11}, {-1, 2}};
    for (auto [a, b] : refused) EXPECT_EQ(SetQuinellaOddsItemEx(page, t, font, 10, a, b, "1.0", 0, 0, 0, nullptr), 0);
    // The kind must be 0 or 1; another kind or a null page yields no table.
    EXPECT_EQ(MakeQuinellaOddsTableEx(page, font, 10, 2), nullptr);
    EXPECT_EQ(MakeQuinellaOddsTableEx(nullptr, font, 10, 0), nullptr);
    // The folded triangle has room for 18 runners and no more.
    EXPECT_EQ(MakeQuinellaOddsTable(page, font, 19), nullptr);
}

// Here a bracket may pair with itself, so row 1 belongs to 1-1 and not to 1-2. Brackets 1 to 4 use
// column 2 * first - 1 and row second - first + 1; brackets 5 to 8 fold back at column 2 * (8 -
// first) + 1 and row second + 2. Thus 4-8 is at column 7, row 5, and 5-8 at column 7, row 10.
TEST_F(OddsTest, BracketQuinellaUsesTheBracketsInUse) {
    struct Case {
        int runners, first, second, column, row;
    };
    const Case cases[] = {{12, 1, 1, 1, 1}, {12, 1, 8, 1, 8}, {12, 4, 4, 7, 1}, {12, 4, 8, 7, 5},
                          {12, 5, 5, 7, 7}, {12, 5, 8, 7, 10}, {12, 7, 8, 3, 10}, {12, 8, 8, 1, 10},
                          {6, 2, 6, 3, 5},  {6, 5, 6, 7, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.runners << ": " << c.first << "-" << c.second);
        PageTable* t = MakeBQuinellaOddsTable(page, font, c.runners);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rows, 11);
        EXPECT_EQ(t->columns, 8);
        EXPECT_FALSE(cell(t, c.column, c.row).used);
        ASSERT_EQ(SetBQuinellaOddsItemEx(page, t, font, c.runners, c.first, c.second, "5.5", 0, 0xFFFFFF, 13, "b"), 1);
        EXPECT_EQ(cell(t, c.column, c.row).text, "5.5");
        EXPECT_EQ(cell(t, c.column - 1, c.row).text, " " + std::to_string(c.second));
    }
    // Six runners fill brackets 1 to 6, one each, so a pair naming bracket 7 is refused even
    // though the table has the same size as one for 12 runners.
    PageTable* t6 = MakeBQuinellaOddsTable(page, font, 6);
    EXPECT_EQ(SetBQuinellaOddsItem(page, t6, font, 6, 6, 7, "1", 0, 0), 0) << "bracket 7 is not in use";
    EXPECT_EQ(SetBQuinellaOddsItem(page, t6, font, 6, 3, 2, "1", 0, 0), 0);
    EXPECT_EQ(SetBQuinellaOddsItem(page, t6, font, 6, 0, 2, "1", 0, 0), 0);

    // Unlike the runner quinella, which returns null for 19 runners, this maker still returns a
    // table for 20. It is blank, and the setter refuses pairs on it.
    PageTable* big = MakeBQuinellaOddsTable(page, font, 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(used_cells(big), 0) << "no brackets beyond 18 runners";
    EXPECT_EQ(SetBQuinellaOddsItem(page, big, font, 20, 1, 1, "1", 0, 0), 0);
}

// The first runner picks the column pair and the second picks the row, so 2>3 and 3>2 have
// separate cells: column 3, row 3 and column 5, row 2. The square also accepts a runner with
// itself.
TEST_F(OddsTest, ExactaSquareHasEveryOrderedPair) {
    PageTable* t = MakeUniQuinellaOddsTable(page, font, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 6);
    EXPECT_EQ(t->columns, 10);
    for (int a = 1; a <= 5; ++a)
        for (int b = 1; b <= 5; ++b) {
            ASSERT_EQ(SetUniQuinellaOddsItem(page, t, font, 5, a, b, (std::to_string(a) + ">" + std::to_string(b)).c_str(),
                                             0, 0xFFFFFF),
                      1);
            EXPECT_EQ(cell(t, 2 * a - 1, b).text, std::to_string(a) + ">" + std::to_string(b));
            EXPECT_EQ(cell(t, 2 * a - 2, b).text, " " + std::to_string(b));
        }
    EXPECT_EQ(SetUniQuinellaOddsItem(page, t, font, 5, 6, 1, "x", 0, 0), 0);
    EXPECT_EQ(SetUniQuinellaOddsItem(page, t, font, 5, 1, 0, "x", 0, 0), 0);
    // The largest field this table accepts is 36 runners.
    EXPECT_NE(MakeUniQuinellaOddsTable(page, font, 36), nullptr);
    EXPECT_EQ(MakeUniQuinellaOddsTable(page, font, 37), nullptr);
}

// Groups take 20 entries until a limit on the groups is reached, then the rows grow instead. Kind
// 0 stops at 15 groups here: 306 entries need 21 rows in each plus the heading, giving 22. Kind 1
// stops at 9: 200 entries need 23 plus the heading, giving 24. Short lists keep 21 rows.
TEST_F(OddsTest, RankedListsGrowTheirGroupsWhenTheColumnsRunOut) {
    struct Case {
        int count, kind, groups, rows;
    };
    const Case cases[] = {
        {40, 0, 2, 21},  {41, 0, 3, 21},   {300, 0, 15, 21}, {306, 0, 15, 22},
        {301, 0, 15, 22},  // the tenths formula gave 21 rows and lost the last entry
        {153, 1, 8, 21}, {200, 1, 9, 24},  {1, 0, 1, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, kind " << c.kind);
        PageTable* t = MakeOddsTable2(page, font, c.count, c.kind);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->columns, 2 * c.groups);
        EXPECT_EQ(t->rows, c.rows);
        EXPECT_EQ(cell(t, 2 * c.groups - 2, 0).text, "No");
        EXPECT_EQ(cell(t, 2 * c.groups - 1, 0).text, "ｵｯｽﾞ");
        EXPECT_EQ(cell(t, 0, 0).back_color, 0x7B7D7Bu);
        EXPECT_EQ(t->widths[1], c.kind == 0 ? 6 : 9);
        // Every entry has a row of its own.
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(SetOddsItem2Ex(page, t, font, 0, i, 1 + i % 18, 2 + i % 16, 0, '-', "9.9", 0, 0xFFFFFF, 13, "v"), 1)
                << "entry " << i;
        // Two entries written to the same cell would leave fewer odds texts than entries, even
        // though each setter call answered 1.
        int odds = 0;
        for (const auto& cl : t->cells) odds += cl.text == "9.9";
        EXPECT_EQ(odds, c.count);
        // Positions count from 0, so groups * (rows - 1) is the first one without a row. For 40
        // entries that is 2 * 20 = 40.
        EXPECT_EQ(SetOddsItem2(page, t, font, 0, c.groups * (c.rows - 1), 1, 2, 0, '-', "x", 0, 0), 0)
            << "past the last row";
    }
}

TEST_F(OddsTest, RankedListLabelsAndRefusals) {
    PageTable* t = MakeOddsTable2(page, font, 40, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SetOddsItem2Ex(page, t, font, 0, 0, 3, 12, 0, '-', "4.2", 0xFF, 0xFFFFFF, 13, "0312"), 1);
    EXPECT_EQ(cell(t, 0, 1).text, " 3-12");
    EXPECT_EQ(cell(t, 1, 1).text, "4.2");
    // Position 25 is in group 25 / 20 = 1 at row 25 % 20 + 1 = 6, so the label is in column 2 and
    // the odds in column 3. A third runner other than 0 extends the label; 0, as in the call
    // above, leaves it a pair.
    ASSERT_EQ(SetOddsItem2(page, t, font, 0, 25, 1, 2, 13, '>', "120.5", 0, 0xFFFFFF), 1);
    EXPECT_EQ(cell(t, 2, 6).text, " 1> 2>13");
    EXPECT_EQ(cell(t, 3, 6).text, "120.5");
    // A 0 is accepted just for the third runner; in first or second place it refuses the entry.
    EXPECT_EQ(SetOddsItem2(page, t, font, 0, 1, 0, 2, 0, '-', "x", 0, 0), 0);
    EXPECT_EQ(SetOddsItem2(page, t, font, 0, 1, 2, 0, 0, '-', "x", 0, 0), 0);
    // A negative position would overwrite the heading.
    EXPECT_EQ(SetOddsItem2(page, t, font, 0, -1, 1, 2, 0, '-', "x", 0, 0), 0);
    EXPECT_EQ(cell(t, 0, 0).text, "No");
    EXPECT_EQ(MakeOddsTable2(page, font, 40, 2), nullptr);
}

TEST_F(OddsTest, TrioListOfEighteenRunners) {
    PageTable* t = MakeThreeOddsTable(page, font, 18);
    ASSERT_NE(t, nullptr);
    // 816 trios in 20 groups of 41 rows and a heading.
    EXPECT_EQ(t->columns, 80);
    EXPECT_EQ(t->rows, 42);
    EXPECT_EQ(cell(t, 76, 0).text, "No");
    EXPECT_EQ(cell(t, 79, 0).text, "ｵｯｽﾞ");
    // Position p goes to group p / 41 and row p % 41 + 1, four columns to a group. The last
    // position, 815, gives group 19 and row 37, hence column 19 * 4 = 76.
    int pos = 0;
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 17; ++b)
            for (int c = b + 1; c <= 18; ++c) ASSERT_EQ(SetThreeOddsItem(page, t, font, 18, pos++, a, b, c, "88.8", 0, 0xFFFFFF), 1);
    EXPECT_EQ(pos, 816);
    // The last trio, 16-17-18: group 19, row 816 - 19 * 41.
    EXPECT_EQ(cell(t, 76, 37).text, "16");
    EXPECT_EQ(cell(t, 77, 37).text, "17");
    EXPECT_EQ(cell(t, 77, 37).back_color, 0xF9D6FFu);
    EXPECT_EQ(cell(t, 78, 37).text, "18");
    EXPECT_EQ(cell(t, 79, 37).text, "88.8");
    // No room past the end: refused rather than answered as written.
    EXPECT_EQ(SetThreeOddsItem(page, t, font, 18, 820, 1, 2, 3, "1", 0, 0), 0);
    EXPECT_EQ(SetThreeOddsItem(page, t, font, 18, 0, 0, 2, 3, "1", 0, 0), 0);

    PageTable* small = MakeThreeOddsTable(page, font, 5);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->columns, 4);
    EXPECT_EQ(small->rows, 21);
}

TEST_F(OddsTest, TrioListOfMoreThanEighteenRunnersIsLaidOutForEighteen) {
    // The product n * (n - 1) * (n - 2) behind the trio count passes the 32-bit range well before
    // the largest int: for 3000 it is 26,973,006,000. The size therefore has to be limited before
    // such a count is used.
    for (int n : {19, 1000, 3000, 2147483647}) {
        SCOPED_TRACE(n);
        PageTable* t = MakeThreeOddsTable(page, font, n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->columns, 80);
        EXPECT_EQ(t->rows, 42);
        // Runners of a field beyond 18 have no bracket.
        ASSERT_EQ(SetThreeOddsItem(page, t, font, n, 0, 1, 2, 3, "5.0", 0, 0xFFFFFF), 1);
        EXPECT_EQ(cell(t, 1, 1).text, "2");
        EXPECT_EQ(cell(t, 1, 1).back_color, 0xFFFFFFu);
    }
}

}  // namespace
