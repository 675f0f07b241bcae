// Mouse and keyboard on a real grid window: clicks report the row shown where
// the user clicked, keys move the current cell, the wheel and the scroll bars
// move the view, header edges resize columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_env.h"

namespace {

using grid_test::GridFixture;

// Rows of horse names with their codes as data; column 1 the horse number.
void fill_horses(CTfmatrix& g, ui::Window* owner, int rows = 6) {
    static const char* const names[] = {"サクラ", "メイショウ", "シルク", "エイシン", "ゴールド", "マチカネ",
                                        "トウカイ", "スター"};
    g.Init(owner, rows + 1, 3, 1, 0, 1, 4);
    g.SetItem(0, 0, "馬名", "", 0, 0xFFFFFF, 0, 1, 1);
    g.SetItem(0, 1, "馬番", "", 0, 0xFFFFFF, 0, 0, 1);
    g.SetItem(0, 2, "騎手", "", 0, 0xFFFFFF, 0, 0, 1);
    for (int r = 1; r <= rows; ++r) {
        std::string code = "20190" + std::to_string(r);
        g.SetItem(r, 0, names[(r - 1) % 8], code.c_str(), 0, 0xFFFFFF, 1, 0, 0);
        g.SetItem(r, 1, std::to_string(rows + 1 - r).c_str(), "", 0, 0xFFFFFF, 0, 0, 2);
        g.SetItem(r, 2, "森", ("J" + std::to_string(r)).c_str(), 0, 0xFFFFFF, 0, 0, 0);
    }
    g.SetColWidth(0, 100, 1);
}

TEST(GridInput, AClickOnASortedGridReportsTheRowShownThere) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner);
    // Owner ids differ from the row indexes, as owners that key rows do.
    for (int r = 1; r < f.grid.GetRowCount(); ++r) f.grid.SetRowID(r, 500 + r);
    ASSERT_EQ(f.grid.Sort(1, 1), 1);  // by horse number: row 6 first, row 1 last
    f.paint();

    struct Case {
        int view_row, col;
        int id;
        std::string caption, data;
    } cases[] = {
        {1, 0, 506, "マチカネ", "201906"},
        {3, 0, 504, "エイシン", "201904"},
        {6, 0, 501, "サクラ", "201901"},
        {2, 2, 505, "森", "J5"},
        {0, 1, 0, "馬番", ""},  // the header row reports id 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view_row);
        f.owner.notices.clear();
        grid_test::click(f.grid, grid_test::cell_center(f.grid, c.view_row, c.col));
        auto got = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].grid, f.grid.handle());
        EXPECT_EQ(got[0].row, c.id);
        EXPECT_EQ(got[0].col, c.col);
        EXPECT_EQ(got[0].caption, c.caption);
        EXPECT_EQ(got[0].data, c.data);
        EXPECT_EQ(f.grid.GetRow(), c.view_row);
        EXPECT_EQ(f.grid.GetCol(), c.col);
    }

    // The right button reports the same way, through its own message.
    f.owner.notices.clear();
    grid_test::click(f.grid, grid_test::cell_center(f.grid, 4, 0), true);
    auto r = f.owner.clicks(CTfmatrix::WM_GRIDRCLICKED);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].row, 503);
    EXPECT_EQ(r[0].caption, "シルク");
    EXPECT_TRUE(f.owner.clicks(CTfmatrix::WM_GRIDCLICKED).empty());

    // Enter reports the current cell.
    f.owner.notices.clear();
    grid_test::key(f.grid, Qt::Key_Return);
    auto e = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].row, 503);
}

// Ctrl+Enter is a click on the current column's header (row id 0, the
// header's caption), whatever row is current, so an owner that sorts on a
// header click sorts from the keys; Enter and Shift+Enter stay the cell's.
TEST(GridInput, CtrlEnterClicksTheCurrentColumnsHeader) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner);
    for (int r = 1; r < f.grid.GetRowCount(); ++r) f.grid.SetRowID(r, 500 + r);
    f.paint();
    grid_test::key(f.grid, Qt::Key_Home);
    grid_test::key(f.grid, Qt::Key_Down);
    grid_test::key(f.grid, Qt::Key_Down);
    grid_test::key(f.grid, Qt::Key_Right);  // 馬番 of view row 3
    struct Case {
        const char* keys;
        Qt::KeyboardModifiers mods;
        int id;
        std::string caption;
    } cases[] = {
        {"Ctrl+Enter", Qt::ControlModifier, 0, "馬番"},
        {"Enter", Qt::NoModifier, 503, "4"},
        {"Shift+Enter", Qt::ShiftModifier, 503, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        f.owner.notices.clear();
        grid_test::key(f.grid, Qt::Key_Return, c.mods);
        auto got = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].row, c.id);
        EXPECT_EQ(got[0].col, 1);
        EXPECT_EQ(got[0].caption, c.caption);
        EXPECT_EQ(f.grid.GetRow(), 3) << "the current cell stays";
        EXPECT_EQ(f.grid.GetCol(), 1);
    }
    // Without data rows there is nothing to sort: nothing is sent.
    f.grid.SetRowCount(1);
    f.paint();
    f.owner.notices.clear();
    grid_test::key(f.grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(f.owner.notices.empty());
}

// A grid whose rows open by their name (column 0, which links): Enter on a
// cell that links nothing is a click on the row's name; on a linking cell
// it stays that cell's, and without the setting every cell's own.
TEST(GridInput, EnterOnACellWithoutALinkClicksTheRowsLinkColumnWhenSet) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner);
    f.grid.SetItem(4, 2, "森", "J4", 0, 0xFFFFFF, 1, 0, 0);  // a jockey that links, on row 4
    f.paint();
    struct Case {
        const char* what;
        int row_link_col, view_row, col;
        int clicked_col;
        std::string caption;
    } cases[] = {
        {"馬番, set: the name", 0, 3, 1, 0, "シルク"},
        {"the name itself", 0, 3, 0, 0, "シルク"},
        {"a jockey that links", 0, 4, 2, 2, "森"},
        {"馬番, not set", -1, 3, 1, 1, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.grid.set_row_link_column(c.row_link_col);
        grid_test::key(f.grid, Qt::Key_Home);
        for (int i = 1; i < c.view_row; ++i) grid_test::key(f.grid, Qt::Key_Down);
        for (int i = 0; i < c.col; ++i) grid_test::key(f.grid, Qt::Key_Right);
        f.owner.notices.clear();
        grid_test::key(f.grid, Qt::Key_Return);
        auto got = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].row, c.view_row);
        EXPECT_EQ(got[0].col, c.clicked_col);
        EXPECT_EQ(got[0].caption, c.caption);
        EXPECT_EQ(f.grid.GetCol(), c.col) << "the current cell stays";
    }
}

TEST(GridInput, ClicksOutsideTheRowsAndEnterWithoutDataRowsSendNothing) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner, 2);
    f.paint();
    ui::Point below = grid_test::cell_center(f.grid, 2, 0);
    below.y += 100;  // under the last row
    grid_test::click(f.grid, below);
    ui::Point right{390, grid_test::cell_center(f.grid, 1, 0).y};  // right of the last column
    grid_test::click(f.grid, right);
    EXPECT_TRUE(f.owner.notices.empty());

    f.grid.SetRowCount(1);
    f.paint();
    grid_test::key(f.grid, Qt::Key_Return);
    EXPECT_TRUE(f.owner.notices.empty());

    // A grid without an owner says nothing and survives its clicks.
    GridFixture lone;
    lone.create(200, 100);
    fill_horses(lone.grid, nullptr, 2);
    lone.paint();
    grid_test::click(lone.grid, grid_test::cell_center(lone.grid, 1, 0));
    grid_test::key(lone.grid, Qt::Key_Return);
    EXPECT_TRUE(lone.owner.notices.empty());
}

TEST(GridInput, VirtualGridClicksReportTheOwnersTextsOfTheRowShown) {
    GridFixture f;
    f.create(300, 200);
    const std::vector<std::string> names = {"ウルモナ", "ダイワ", "アラギホン"};
    f.owner.answer = [&](GridCellRequest& rq) {
        if (rq.row == 0) {
            rq.caption = "馬名";
            return;
        }
        rq.caption = names[static_cast<std::size_t>(rq.row - 1)];
        rq.data = "code" + std::to_string(rq.row);
    };
    f.grid.Init(&f.owner, 4, 1, 0, 1, 1, 4);
    ASSERT_EQ(f.grid.Sort(0, 0), 1);  // text order: ア.. (8341), ウ.. (8345), ダ.. (835F)
    f.paint();
    f.owner.notices.clear();
    grid_test::click(f.grid, grid_test::cell_center(f.grid, 1, 0));
    auto got = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].row, 3);
    EXPECT_EQ(got[0].caption, "アラギホン");
    EXPECT_EQ(got[0].data, "code3");
}

// An owner that closes itself on a click and takes its auto-delete grid
// along, the pattern owners of pop-up lists use.
class ClosingOwner : public grid_test::Owner {
protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        ui::LResult r = Owner::window_proc(m, w, l);
        if (m == CTfmatrix::WM_GRIDCLICKED || m == CTfmatrix::WM_GRIDRCLICKED) destroy();
        return r;
    }
};

TEST(GridInput, AnOwnerThatClosesOnAClickTakesTheGridAlongCleanly) {
    enum class Action { enter, left_click, right_click };
    struct Case {
        const char* name;
        Action action;
        ui::Message message;
    } cases[] = {
        {"Enter", Action::enter, CTfmatrix::WM_GRIDCLICKED},
        {"left click", Action::left_click, CTfmatrix::WM_GRIDCLICKED},
        {"right click", Action::right_click, CTfmatrix::WM_GRIDRCLICKED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid_test::app();
        int alive = 0;
        ClosingOwner owner;
        owner.create(nullptr, ui::ws::overlapped | ui::ws::visible, {100, 100, 420, 320}, "owner");
        auto* grid = new grid_test::CountedGrid(alive);
        grid->auto_delete = 1;
        ASSERT_TRUE(grid->create(&owner, ui::ws::child | ui::ws::visible, {0, 0, 300, 200}, {}, 1000));
        fill_horses(*grid, &owner);
        grid->update();
        grid_test::app().process_events();
        const ui::Point p = grid_test::cell_center(*grid, 3, 0);
        // Nothing of the grid is touched once the event is sent: it may be gone.
        switch (c.action) {
            case Action::enter:
                grid_test::mouse_move(*grid, p);
                grid_test::key(*grid, Qt::Key_Return);
                break;
            case Action::left_click:
                grid_test::mouse_move(*grid, p);
                grid_test::mouse_press(*grid, p);
                break;
            case Action::right_click:
                grid_test::mouse_move(*grid, p);
                grid_test::mouse_press(*grid, p, true);
                break;
        }
        EXPECT_EQ(alive, 0) << "the grid deleted itself with its window";
        EXPECT_FALSE(owner.is_created());
        auto got = owner.clicks(c.message);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].row, 3);
        EXPECT_EQ(got[0].caption, "シルク");
        // Whatever the closed windows had pending finds nothing.
        grid_test::app().process_events();
    }
}

TEST(GridInput, CurrentCellSettersOutsideTheGridAreIgnored) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner);  // 7 rows, 3 columns
    f.paint();
    struct Case {
        const char* name;
        int row, col;  // given to SetRow / SetCol; -100 leaves that one alone
    } cases[] = {
        {"column -3", -100, -3}, {"column = count", -100, 3},     {"column far out", -100, 1 << 30},
        {"row -1", -1, -100},    {"row = count", 7, -100},        {"both", 99, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.grid.SetRow(2);
        f.grid.SetCol(1);
        ASSERT_EQ(f.grid.GetRow(), 2);
        ASSERT_EQ(f.grid.GetCol(), 1);
        if (c.row != -100) f.grid.SetRow(c.row);
        if (c.col != -100) f.grid.SetCol(c.col);
        EXPECT_EQ(f.grid.GetRow(), 2);
        EXPECT_EQ(f.grid.GetCol(), 1);
        // The keys go on from the cell that was current.
        grid_test::key(f.grid, Qt::Key_Right);
        EXPECT_EQ(f.grid.GetCol(), 2);
        grid_test::key(f.grid, Qt::Key_Left);
        grid_test::key(f.grid, Qt::Key_Left);
        EXPECT_EQ(f.grid.GetCol(), 0);
        f.owner.notices.clear();
        grid_test::key(f.grid, Qt::Key_Return);
        auto got = f.owner.clicks(CTfmatrix::WM_GRIDCLICKED);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].row, 2);
        EXPECT_EQ(got[0].caption, "メイショウ");
    }
    // The header row and the last column are inside.
    f.grid.SetRow(0);
    f.grid.SetCol(2);
    EXPECT_EQ(f.grid.GetRow(), 0);
    EXPECT_EQ(f.grid.GetCol(), 2);
}

TEST(GridInput, KeysMoveTheCurrentCellAndScrollToKeepItShown) {
    GridFixture f;
    f.create(260, 150);
    fill_horses(f.grid, &f.owner, 40);
    for (int c = 0; c < 3; ++c) f.grid.SetColWidth(c, 120, 1);
    f.paint();
    ASSERT_TRUE(f.grid.scroll_bar_visible(ui::sb::vert));
    ASSERT_TRUE(f.grid.scroll_bar_visible(ui::sb::horz));

    grid_test::key(f.grid, Qt::Key_Home);
    EXPECT_EQ(f.grid.GetRow(), 1);
    EXPECT_EQ(f.grid.GetCol(), 0);
    for (int i = 0; i < 12; ++i) grid_test::key(f.grid, Qt::Key_Down);
    EXPECT_EQ(f.grid.GetRow(), 13);
    // The row is on the screen: its rectangle lies inside the client.
    ui::Point c = grid_test::cell_center(f.grid, 13, 0);
    EXPECT_GT(c.y, 0);
    EXPECT_LT(c.y, f.grid.client_rect().height());
    EXPECT_GT(f.grid.scroll_pos(ui::sb::vert), 1);
    for (int i = 0; i < 12; ++i) grid_test::key(f.grid, Qt::Key_Up);
    EXPECT_EQ(f.grid.GetRow(), 1);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), 1);
    grid_test::key(f.grid, Qt::Key_Up);
    EXPECT_EQ(f.grid.GetRow(), 1) << "the header is not reached with the keys";

    // Right leaves the fixed column for the first scrolled one and scrolls
    // when that column does not fit.
    grid_test::key(f.grid, Qt::Key_Right);
    EXPECT_EQ(f.grid.GetCol(), 1);
    grid_test::key(f.grid, Qt::Key_Right);
    EXPECT_EQ(f.grid.GetCol(), 2);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::horz), 2) << "column 2 scrolled into view";
    grid_test::key(f.grid, Qt::Key_Left);
    EXPECT_EQ(f.grid.GetCol(), 1);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::horz), 1);

    grid_test::key(f.grid, Qt::Key_End);
    EXPECT_EQ(f.grid.GetRow(), 40);
    EXPECT_EQ(f.grid.GetCol(), 2);
    int min = 0, max = 0;
    f.grid.scroll_range(ui::sb::vert, min, max);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), max);
    grid_test::key(f.grid, Qt::Key_PageDown);
    EXPECT_EQ(f.grid.GetRow(), 40) << "at the bottom Page Down goes to the last row";
    grid_test::key(f.grid, Qt::Key_PageUp);
    EXPECT_LT(f.grid.scroll_pos(ui::sb::vert), max);
    EXPECT_EQ(f.grid.GetRow(), f.grid.scroll_pos(ui::sb::vert));
    grid_test::key(f.grid, Qt::Key_Home);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), 1);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::horz), 1);
}

TEST(GridInput, WheelNotchesScrollThreeRowsOrWithShiftThreeColumns) {
    GridFixture f;
    f.create(300, 150);
    fill_horses(f.grid, &f.owner, 60);
    f.grid.SetColCount(12);
    f.grid.SetFixColCount(1);
    f.paint();
    ui::Point mid{100, 80};
    struct Step {
        int delta;
        bool shift;
        int vpos, hpos;
    } steps[] = {
        {-120, false, 4, 1},  // backward: three rows down
        {-240, false, 10, 1},
        {120, false, 7, 1},   // forward: three rows up
        {-60, false, 7, 1},   // half a notch waits for the other half
        {-60, false, 10, 1},
        {-120, true, 10, 4},  // with Shift: three columns right
        {120, true, 10, 1},   // and back left
        {1200, false, 1, 1},  // never above the top
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.delta);
        grid_test::wheel(f.grid, mid, s.delta, s.shift);
        EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), s.vpos);
        EXPECT_EQ(f.grid.scroll_pos(ui::sb::horz), s.hpos);
    }
}

TEST(GridInput, ScrollBarsShowOnlyWhenNeededAndThumbTrackingWaitsForTheRelease) {
    GridFixture f;
    f.create(400, 300);
    fill_horses(f.grid, &f.owner, 3);
    f.paint();
    EXPECT_FALSE(f.grid.scroll_bar_visible(ui::sb::vert));
    EXPECT_FALSE(f.grid.scroll_bar_visible(ui::sb::horz));

    f.grid.SetRowCount(100);
    f.grid.UnSort();
    f.paint();
    EXPECT_TRUE(f.grid.scroll_bar_visible(ui::sb::vert));
    EXPECT_FALSE(f.grid.scroll_bar_visible(ui::sb::horz));

    f.grid.send(ui::msg::vscroll, ui::make_wparam(ui::sb::thumb_track, 30), 0);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), 1);
    f.grid.send(ui::msg::vscroll, ui::make_wparam(ui::sb::thumb_position, 30), 0);
    EXPECT_EQ(f.grid.scroll_pos(ui::sb::vert), 30);
    ui::Point first = grid_test::cell_center(f.grid, 30, 0);
    EXPECT_LT(first.y, grid_test::cell_center(f.grid, 31, 0).y);
    f.paint();
    // What shows at the top is view row 30: a click there reports it.
    f.owner.notices.clear();
    grid_test::click(f.grid, first);
    ASSERT_EQ(f.owner.clicks(CTfmatrix::WM_GRIDCLICKED).size(), 1u);
    EXPECT_EQ(f.owner.clicks(CTfmatrix::WM_GRIDCLICKED)[0].row, 30);
}

TEST(GridInput, DraggingAHeaderEdgeResizesItsColumn) {
    GridFixture f;
    f.create(400, 200);
    fill_horses(f.grid, &f.owner);
    f.grid.SetColWidth(1, 80, 1);
    f.paint();
    const int header_y = grid_test::cell_center(f.grid, 0, 1).y;
    auto edge = [&](int col) {
        ui::Rect r;
        f.grid.GetCellRect(0, col, r);
        return f.grid.screen_to_client({r.right, r.top}).x;
    };
    auto drag = [&](int from_x, int to_x) {
        grid_test::mouse_move(f.grid, {from_x, header_y});
        grid_test::mouse_press(f.grid, {from_x, header_y});
        grid_test::mouse_move(f.grid, {(from_x + to_x) / 2, header_y}, true);
        grid_test::mouse_move(f.grid, {to_x, header_y}, true);
        grid_test::mouse_release(f.grid, {to_x, header_y});
        f.paint();
    };
    struct Case {
        const char* name;
        int dx;
        int width;
    } cases[] = {
        {"wider", 30, 110},
        {"narrower", -50, 60},
        {"to 5 pixels: refused", -55, 60},
        {"to 6 pixels", -54, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int x = edge(1) - 2;  // inside the 4-pixel grip
        drag(x, x + c.dx);
        EXPECT_EQ(f.grid.GetColWidth(1), c.width);
    }
    // A drag is not a click.
    EXPECT_TRUE(f.owner.notices.empty());
}

TEST(GridInput, TheLeftEdgeOfTheFirstScrolledColumnResizesTheLastFixedOne) {
    GridFixture f;
    f.create(300, 200);
    fill_horses(f.grid, &f.owner);
    f.grid.SetColCount(10);
    f.grid.SetFixColCount(1);
    f.grid.SetColWidth(0, 100, 1);
    f.paint();
    f.grid.send(ui::msg::hscroll, ui::make_wparam(ui::sb::thumb_position, 4), 0);
    f.paint();
    ASSERT_EQ(f.grid.scroll_pos(ui::sb::horz), 4);
    // Column 4 now sits right of the fixed column; its left edge is at 100.
    int y = grid_test::cell_center(f.grid, 0, 4).y;
    grid_test::mouse_move(f.grid, {101, y});
    grid_test::mouse_press(f.grid, {101, y});
    grid_test::mouse_move(f.grid, {131, y}, true);
    grid_test::mouse_release(f.grid, {131, y});
    EXPECT_EQ(f.grid.GetColWidth(0), 130);
    EXPECT_EQ(f.grid.GetColWidth(4), 60);
}

TEST(GridInput, DoubleClickOnAHeaderEdgeFitsTheColumn) {
    GridFixture f;
    f.create(500, 200);
    fill_horses(f.grid, &f.owner);
    f.grid.SetItem(3, 2, "#50", "", 0xFF, 0xFFFFFF, 0, 0, 0);  // bars are not measured
    f.grid.SetItem(4, 2, "ミラクル", "", 0, 0xFFFFFF, 0, 1, 0);
    f.paint();
    const int fit = f.grid.GetFitColWidth(2);
    EXPECT_GT(fit, 6);
    EXPECT_NE(fit, 60);
    ui::Rect r;
    f.grid.GetCellRect(0, 2, r);
    ui::Point p{f.grid.screen_to_client({r.right, r.top}).x - 2, grid_test::cell_center(f.grid, 0, 2).y};
    grid_test::mouse_move(f.grid, p);
    grid_test::mouse_press(f.grid, p);
    grid_test::mouse_release(f.grid, p);
    grid_test::mouse_dblclick(f.grid, p);
    grid_test::mouse_release(f.grid, p);
    EXPECT_EQ(f.grid.GetColWidth(2), fit);
}

TEST(GridInput, TheCursorShowsLinksAndHeaderEdges) {
    GridFixture f;
    f.create(400, 200);
    fill_horses(f.grid, &f.owner);
    f.paint();
    auto shape_after_moving_to = [&](ui::Point p) {
        // The cursor is chosen before the move is handled, as on the system:
        // the second move over the same spot shows it.
        grid_test::mouse_move(f.grid, p);
        grid_test::mouse_move(f.grid, p);
        return f.grid.widget()->cursor().shape();
    };
    EXPECT_EQ(shape_after_moving_to(grid_test::cell_center(f.grid, 2, 0)), Qt::PointingHandCursor);
    ui::Rect r;
    f.grid.GetCellRect(0, 0, r);
    int edge = f.grid.screen_to_client({r.right, r.top}).x - 1;
    EXPECT_EQ(shape_after_moving_to({edge, 5}), Qt::SizeHorCursor);
    EXPECT_EQ(shape_after_moving_to(grid_test::cell_center(f.grid, 2, 1)), Qt::ArrowCursor);
}

TEST(GridInput, ResizingTheWindowLaysTheGridOutAgain) {
    GridFixture f;
    f.create(200, 120);
    fill_horses(f.grid, &f.owner, 12);
    f.paint();
    EXPECT_TRUE(f.grid.scroll_bar_visible(ui::sb::vert));
    EXPECT_TRUE(f.grid.scroll_bar_visible(ui::sb::horz));
    f.grid.send(ui::msg::vscroll, ui::make_wparam(ui::sb::bottom, 0), 0);
    EXPECT_GT(f.grid.scroll_pos(ui::sb::vert), 1);
    f.grid.move({0, 0, 600, 500});
    f.paint();
    EXPECT_FALSE(f.grid.scroll_bar_visible(ui::sb::vert));
    EXPECT_FALSE(f.grid.scroll_bar_visible(ui::sb::horz));
    // Everything fits: the first data row is at the top again.
    f.owner.notices.clear();
    grid_test::click(f.grid, grid_test::cell_center(f.grid, 1, 0));
    ASSERT_EQ(f.owner.notices.size(), 1u);
    EXPECT_EQ(f.owner.notices[0].row, 1);
}

}  // namespace
