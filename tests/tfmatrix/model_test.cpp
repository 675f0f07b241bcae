// The grid's data model: row and column counts, ids, cells, refusals, the
// fitting width, starting over in the other mode, and the grid's lifetime.
#include <gtest/gtest.h>

#include "grid_env.h"

namespace {

// Row ids are observed from outside: a click on a view row sends a notice whose row field carries
// that row's id, so each half paints, clears the notices and clicks view row 2.
TEST(GridModel, RowCountKeepsIdsWhenUnchangedAndResetsThemOtherwise) {
    grid_test::GridFixture f;
    f.create(300, 200);
    CTfmatrix& g = f.grid;
    g.Init(&f.owner, 4, 2, 0, 0, 1, 4);
    g.SetRowID(2, 77);
    g.SetRowID(9, 5);   // outside: ignored
    g.SetRowID(-1, 5);
    // The count passed equals the one given to Init, so id 77 on row 2 has to survive.
    g.SetRowCount(4);
    f.paint();
    f.owner.notices.clear();
    grid_test::click(g, grid_test::cell_center(g, 2, 0));
    ASSERT_EQ(f.owner.notices.size(), 1u);
    EXPECT_EQ(f.owner.notices[0].row, 77) << "the same count changes nothing";
    g.SetRowCount(5);
    g.UnSort();
    f.paint();
    f.owner.notices.clear();
    grid_test::click(g, grid_test::cell_center(g, 2, 0));
    ASSERT_EQ(f.owner.notices.size(), 1u);
    EXPECT_EQ(f.owner.notices[0].row, 2) << "another count gives every row its index again";
    EXPECT_EQ(g.GetRow(), 2);
}

TEST(GridModel, ColumnCountKeepsWidthsAndNewColumnsAreSixtyWide) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 2, 2, 0, 0, 1, 4);
    g.SetColWidth(0, 33, 0);
    g.SetColWidth(1, 44, 0);
    g.SetColWidth(2, 99, 0);  // past the end: ignored
    g.SetColCount(4);
    EXPECT_EQ(g.GetColWidth(0), 33);
    EXPECT_EQ(g.GetColWidth(1), 44);
    EXPECT_EQ(g.GetColWidth(2), 60);
    EXPECT_EQ(g.GetColWidth(3), 60);
    // With four columns the valid indexes are 0 to 3; 4 and -1 lie outside and read as width 0,
    // not as the default 60.
    EXPECT_EQ(g.GetColWidth(4), 0);
    EXPECT_EQ(g.GetColWidth(-1), 0);
    // Shrinking drops column 1 together with its width of 44, while column 0 keeps its own.
    g.SetColCount(1);
    EXPECT_EQ(g.GetColWidth(0), 33);
    EXPECT_EQ(g.GetColWidth(1), 0);
    // Cells of a column that came back are new.
    EXPECT_EQ(g.SetItem(1, 0, "a", "b", 0, 0xFFFFFF, 0, 0, 0), 1);
    g.SetColCount(2);
    EXPECT_EQ(g.GetCaption(1, 1), "");
    EXPECT_EQ(g.GetCaption(1, 0), "a");
}

TEST(GridModel, CellsOutsideTheGridAreRefusedAndNullTextsStoredEmpty) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 3, 2, 0, 0, 1, 4);
    struct Case {
        // The grid has 3 rows and 2 columns, so rows 0 to 2 and columns 0 to 1 are valid; {3, 0}
        // and {0, 2} are each one past the end.
        int row, col, result;
    } cases[] = {{1, 1, 1}, {3, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(g.SetItem(c.row, c.col, nullptr, nullptr, 0, 0xFFFFFF, 0, 0, 0), c.result);
        EXPECT_EQ(g.GetCaption(c.row, c.col), "");
        EXPECT_EQ(g.GetDate(c.row, c.col), "");
    }
    // A real text goes in first, so the null call that follows must clear the cell rather than
    // leave it as it was.
    EXPECT_EQ(g.SetItem(1, 1, "馬", "code", 0, 0xFFFFFF, 0, 0, 0), 1);
    EXPECT_EQ(g.SetItem(1, 1, nullptr, nullptr, 0, 0xFFFFFF, 0, 0, 0), 1);
    EXPECT_EQ(g.GetCaption(1, 1), "");
    EXPECT_EQ(g.GetDate(1, 1), "");
    EXPECT_EQ(g.SetItemViewPos(7, 0, "x", "", 0, 0xFFFFFF, 0, 0, 0), 0);
    EXPECT_EQ(g.GetViewCaption(7, 0), "");
    ui::Rect r;
    EXPECT_EQ(g.GetCellRect(1, 0, r), 0) << "no window";
}

TEST(GridModel, FittingWidthMeasuresTextsButNotBarsOrPictures) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 4, 2, 0, 0, 2, 4);
    g.SetItem(0, 0, "#", "", 0, 0xFFFFFF, 0, 0, 0);
    g.SetItem(1, 0, "#80", "", 0, 0xFFFFFF, 0, 0, 0);
    g.SetItem(2, 0, "##00000001", "3", 0, 0xFFFFFF, 0, 0, 0);
    g.SetItem(3, 0, "#100", "", 0, 0xFFFFFF, 0, 0, 0);
    // All four captions of column 0, the header's included, count as bars or pictures and add no
    // width, which leaves just the 6 pixels added to the widest text.
    EXPECT_EQ(g.GetFitColWidth(0), 6);
    auto font = ui::Font::point("ＭＳ ゴシック", 90);
    ui::ScreenDC dc;
    dc.select_font(font.get());
    // Two lines per cell: the longer line counts.
    g.SetItem(1, 1, "京都\r\n北星大賞", "", 0, 0xFFFFFF, 0, 0, 0);
    // The other cells of column 1 are empty, so row 1 alone decides the width.
    EXPECT_EQ(g.GetFitColWidth(1), dc.text_extent("北星大賞").cx + 6);
    g.SetCellLine(1);
    EXPECT_EQ(g.GetFitColWidth(1), dc.text_extent("京都\r\n北星大賞").cx + 6) << "one line: the whole caption";
    EXPECT_EQ(g.GetFitColWidth(2), 0);
}

TEST(GridModel, StartingOverInTheOtherModeKeepsCellsUsable) {
    grid_test::GridFixture f;
    f.create(300, 200);
    // The answer ignores the column, so in virtual mode row 2 reads "v2" in either column.
    f.owner.answer = [](GridCellRequest& rq) { rq.caption = "v" + std::to_string(rq.row); };
    CTfmatrix& g = f.grid;
    g.Init(&f.owner, 4, 2, 0, 1, 1, 4);
    EXPECT_EQ(g.GetCaption(2, 0), "v2");
    g.Init(&f.owner, 4, 2, 0, 0, 1, 4);  // same shape, stored cells now
    EXPECT_EQ(g.SetItem(2, 1, "stored", "", 0, 0xFFFFFF, 0, 0, 0), 1);
    EXPECT_EQ(g.GetCaption(2, 1), "stored");
    // Row 3 was not filled after the switch; "v3" here would mean the owner is still being asked.
    EXPECT_EQ(g.GetCaption(3, 1), "");
    f.paint();
    g.Init(&f.owner, 4, 2, 0, 1, 1, 4);
    // The text stored at this cell is no longer shown once the owner supplies the captions again.
    EXPECT_EQ(g.GetCaption(2, 1), "v2");
    EXPECT_EQ(g.SetItem(2, 1, "x", "", 0, 0xFFFFFF, 0, 0, 0), 0);
    f.paint();
}

TEST(GridModel, AGridMarkedAutoDeleteGoesWithItsWindowAndOnlyThen) {
    grid_test::app();
    int alive = 0;
    grid_test::Owner owner;
    owner.create(nullptr, ui::ws::overlapped, {0, 0, 200, 200});
    // No delete appears in this test: with auto_delete set, the grid frees itself when its window
    // is destroyed, and the pointer must not be used after that.
    auto* self_owned = new grid_test::CountedGrid(alive);
    self_owned->auto_delete = 1;
    self_owned->create(&owner, ui::ws::child | ui::ws::visible, {0, 0, 100, 100});
    {
        grid_test::CountedGrid member(alive);
        member.create(&owner, ui::ws::child | ui::ws::visible, {100, 0, 200, 100});
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 1) << "a grid without auto-delete goes with its object";
    self_owned->destroy();
    EXPECT_EQ(alive, 0) << "the auto-delete grid deleted itself";
}

TEST(GridModel, AnOwnerGoneBeforeItsGridIsToldNothing) {
    grid_test::app();
    // The owner named in Init and the parent window are separate objects here, so the owner can go
    // while the grid's window lives on under host.
    auto owner = std::make_unique<grid_test::Owner>();
    owner->create(nullptr, ui::ws::overlapped | ui::ws::visible, {0, 0, 300, 200});
    grid_test::Owner host;
    host.create(nullptr, ui::ws::overlapped | ui::ws::visible, {0, 0, 300, 200});
    CTfmatrix g;
    g.create(&host, ui::ws::child | ui::ws::visible, {0, 0, 300, 200});
    // Virtual mode makes the case strict: painting and reading captions need the owner too, not
    // just clicks and keys.
    g.Init(owner.get(), 3, 1, 0, 1, 1, 4);
    owner.reset();
    g.update();
    EXPECT_EQ(g.GetCaption(1, 0), "");
    grid_test::click(g, grid_test::cell_center(g, 1, 0));
    grid_test::key(g, Qt::Key_Return);
    // Notices for a vanished owner are dropped, not passed on to the parent window.
    EXPECT_TRUE(host.notices.empty());
}

}  // namespace
