// Sorting by a column: the ascending / descending / filled-order cycle, text
// order by CP932 characters, numbers read the C library's way, refusals, and
// the owner asked once per row in virtual mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_env.h"

namespace {

using Column = std::vector<std::string>;

// A grid of one column filled with the captions (and data texts) given.
void fill(CTfmatrix& g, const Column& captions, const Column& data = {}) {
    g.Init(nullptr, static_cast<int>(captions.size()) + 1, 2, 0, 0, 1, 4);
    g.SetItem(0, 0, "head", "", 0, 0xFFFFFF, 0, 0, 0);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        int r = static_cast<int>(i) + 1;
        g.SetItem(r, 0, captions[i].c_str(), data.empty() ? "" : data[i].c_str(), 0, 0xFFFFFF, 0, 0, 0);
        g.SetItem(r, 1, std::to_string(r).c_str(), "", 0, 0xFFFFFF, 0, 0, 0);
    }
}

Column shown(CTfmatrix& g, int col = 0) {
    Column out;
    for (int v = 1; v < g.GetRowCount(); ++v) out.push_back(g.GetViewCaption(v, col));
    return out;
}

struct CycleCase {
    const char* name;
    Column captions;
    Column data;
    int kind;
    Column ascending, descending;
};

TEST(GridSort, RepeatedSortsOnOneColumnCycleAscendingDescendingAndFilledOrder) {
    grid_test::app();
    const std::vector<CycleCase> cases = {
        {"numbers read as whole numbers", {"10", "9", "abc", "-1"}, {}, 1,
         {"-1", "abc", "9", "10"}, {"10", "9", "abc", "-1"}},
        {"the same captions as text", {"10", "9", "abc", "-1"}, {}, 0,
         {"-1", "10", "9", "abc"}, {"abc", "9", "10", "-1"}},
        {"leading blanks, signs, decimals and full-width digits", {" 7", "+3", "12.5", "１２", "-0"}, {}, 1,
         // 12.5 counts as 12, full-width digits as 0; equal keys keep no order of
         // their own, so the zeros are checked apart below.
         {}, {}},
        // A double-byte character is one character with its lead byte high:
        // a half-width katakana (0xB1) comes before hiragana (0x82A0), which a
        // byte-wise comparison gets the other way round.
        {"CP932 characters", {"ア", "ｱ", "あ", "A", "亜"}, {}, 0,
         {"A", "ｱ", "あ", "ア", "亜"}, {"亜", "ア", "あ", "ｱ", "A"}},
        {"a prefix sorts first", {"北星大賞", "東京", "東"}, {}, 0,
         {"東", "東京", "北星大賞"}, {"北星大賞", "東京", "東"}},
        {"data text as text", {"x", "y", "z"}, {"0003", "0001", "0002"}, 2, {"y", "z", "x"}, {"x", "z", "y"}},
        {"data text as number", {"a", "b", "c"}, {"20", "3", "100"}, 3,
         {"b", "a", "c"}, {"c", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTfmatrix g;
        fill(g, c.captions, c.data);
        ASSERT_EQ(g.Sort(0, c.kind), 1);
        Column asc = shown(g), desc;
        ASSERT_EQ(g.Sort(0, c.kind), 1);
        desc = shown(g);
        ASSERT_EQ(g.Sort(0, c.kind), 1);
        EXPECT_EQ(shown(g), c.captions) << "the third sort restores the filled order";
        if (!c.ascending.empty()) {
            EXPECT_EQ(asc, c.ascending);
            EXPECT_EQ(desc, c.descending);
        } else {
            // " 7"=7, "+3"=3, "12.5"=12, "１２"=0, "-0"=0.
            ASSERT_EQ(asc.size(), 5u);
            EXPECT_EQ((Column{asc[2], asc[3], asc[4]}), (Column{"+3", " 7", "12.5"}));
            EXPECT_EQ((Column{desc[0], desc[1], desc[2]}), (Column{"12.5", " 7", "+3"}));
        }
        // The cells never moved: row indexes still give the filled order.
        for (std::size_t i = 0; i < c.captions.size(); ++i)
            EXPECT_EQ(g.GetCaption(static_cast<int>(i) + 1, 0), c.captions[i]);
        EXPECT_EQ(g.GetViewCaption(0, 0), "head") << "the header never moves";
    }
}

TEST(GridSort, AnotherColumnStartsAscendingAndUnSortForgetsTheDirection) {
    grid_test::app();
    CTfmatrix g;
    fill(g, {"b", "c", "a"});
    // Column 1 holds the row numbers 1, 2, 3.
    ASSERT_EQ(g.Sort(0, 0), 1);
    ASSERT_EQ(g.Sort(0, 0), 1);
    EXPECT_EQ(shown(g), (Column{"c", "b", "a"}));
    ASSERT_EQ(g.Sort(1, 1), 1);
    EXPECT_EQ(shown(g, 1), (Column{"1", "2", "3"})) << "a click on another heading sorts ascending";
    ASSERT_EQ(g.Sort(0, 0), 1);
    EXPECT_EQ(shown(g), (Column{"a", "b", "c"}));
    g.UnSort();
    EXPECT_EQ(shown(g), (Column{"b", "c", "a"}));
    ASSERT_EQ(g.Sort(0, 0), 1);
    EXPECT_EQ(shown(g), (Column{"a", "b", "c"})) << "after UnSort the same column sorts ascending again";
}

TEST(GridSort, RefusalsReturnZeroAndChangeNothing) {
    grid_test::app();
    struct Case {
        const char* name;
        int rows, col, kind;
    } cases[] = {
        {"one data row", 1, 0, 0}, {"no data rows", 0, 0, 0},   {"column past the end", 3, 2, 0},
        {"negative column", 3, -1, 0}, {"kind 4", 3, 0, 4}, {"negative kind", 3, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTfmatrix g;
        Column caps;
        for (int i = c.rows; i > 0; --i) caps.push_back(std::to_string(i));
        fill(g, caps);
        EXPECT_EQ(g.Sort(c.col, c.kind), 0);
        EXPECT_EQ(shown(g), caps);
        if (c.rows >= 2) {
            // Not counted as a first click: the next valid sort is ascending.
            ASSERT_EQ(g.Sort(0, 1), 1);
            EXPECT_EQ(shown(g).front(), "1");
        }
    }
}

TEST(GridSort, LargeInputsSortCorrectlyWhateverTheirOrder) {
    grid_test::app();
    // Sorted, reversed, all equal and sawtooth inputs of many rows: the order
    // comes out right and nothing runs away (deep recursion, scans past the
    // ends).
    const int n = 5000;
    std::vector<std::pair<const char*, std::function<int(int)>>> inputs = {
        {"sorted", [](int i) { return i; }},
        {"reversed", [&](int i) { return n - i; }},
        {"equal", [](int) { return 7; }},
        {"sawtooth", [](int i) { return i % 17; }},
    };
    for (auto& [name, f] : inputs) {
        SCOPED_TRACE(name);
        CTfmatrix g;
        Column caps;
        for (int i = 0; i < n; ++i) caps.push_back(std::to_string(f(i)));
        fill(g, caps);
        ASSERT_EQ(g.Sort(0, 1), 1);
        Column s = shown(g);
        for (int i = 1; i < n; ++i) ASSERT_LE(std::stol(s[i - 1]), std::stol(s[i])) << i;
        ASSERT_EQ(g.Sort(0, 1), 1);
        s = shown(g);
        for (int i = 1; i < n; ++i) ASSERT_GE(std::stol(s[i - 1]), std::stol(s[i])) << i;
    }
}

// Virtual mode: the owner holds the texts, keyed by row id.
TEST(GridSort, VirtualModeAsksEachRowOncePerSortAndOrdersByTheAnswers) {
    grid_test::GridFixture f;
    f.create(300, 200);
    const Column captions = {"10", "9", "abc", "-1", "9", "30"};
    const int n = static_cast<int>(captions.size());
    f.owner.answer = [&](GridCellRequest& rq) {
        if (rq.row == 0) {
            rq.caption = "head";
            return;
        }
        // Row ids are 100 + the owner's item.
        int item = rq.row - 100;
        if (item < 0 || item >= n) return;
        rq.caption = rq.col == 0 ? captions[static_cast<std::size_t>(item)] : "c1";
        rq.data = std::to_string(item);
        rq.text_color = 0;
        rq.back_color = 0xFFFFFF;
    };
    f.grid.Init(&f.owner, n + 1, 2, 0, 1, 1, 4);
    for (int r = 1; r <= n; ++r) f.grid.SetRowID(r, 100 + r - 1);
    EXPECT_EQ(f.grid.SetItem(1, 0, "x", "y", 0, 0, 0, 0, 0), 0) << "virtual grids hold no cells";
    EXPECT_EQ(f.grid.GetCaption(1, 0), "10");

    struct Step {
        int kind;
        Column order;
        int max_requests;
    } steps[] = {
        {1, {"-1", "abc", "9", "9", "10", "30"}, n},
        {1, {"30", "10", "9", "9", "abc", "-1"}, n},
        {1, {"10", "9", "abc", "-1", "9", "30"}, 0},  // back to the filled order: nothing to ask
        {0, {"-1", "10", "30", "9", "9", "abc"}, n},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.kind);
        f.owner.requests = 0;
        ASSERT_EQ(f.grid.Sort(0, s.kind), 1);
        EXPECT_LE(f.owner.requests, s.max_requests);
        if (s.max_requests > 0) {
            EXPECT_GT(f.owner.requests, 0);
        }
        f.owner.requests = 0;
        EXPECT_EQ(shown(f.grid), s.order);
    }
}

TEST(GridSort, VirtualModeWithoutAnOwnerShowsEmptyCellsAndSortsNothingAway) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 4, 1, 0, 1, 1, 4);
    EXPECT_EQ(g.GetCaption(1, 0), "");
    EXPECT_EQ(g.Sort(0, 0), 1);
    EXPECT_EQ(g.GetViewCaption(3, 0), "");
    EXPECT_EQ(g.GetRowCount(), 4);
}

}  // namespace

namespace {

// The order shown is readable, so a window that shares one grid between
// tabs can put back exactly what a tab showed.
TEST(GridSort, SortStateFollowsTheCycleAndAnotherColumnStartsAscending) {
    grid_test::app();
    CTfmatrix g;
    fill(g, {"b", "a", "c"});
    EXPECT_EQ(g.GetSortCol(), -1);
    EXPECT_EQ(g.GetSortDir(), 0);
    struct Step {
        int col, dir;
    };
    const Step steps[] = {{0, 1}, {0, 2}, {-1, 0}, {0, 1}};
    for (const Step& s : steps) {
        g.Sort(0, 0);
        EXPECT_EQ(g.GetSortCol(), s.col);
        EXPECT_EQ(g.GetSortDir(), s.dir);
    }
    g.Sort(1, 1);
    EXPECT_EQ(g.GetSortCol(), 1);
    EXPECT_EQ(g.GetSortDir(), 1);
    g.UnSort();
    EXPECT_EQ(g.GetSortCol(), -1);
    EXPECT_EQ(g.GetSortDir(), 0);
}

}  // namespace
