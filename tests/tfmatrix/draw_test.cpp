// What the grid puts on the screen: Japanese texts whole inside their cells,
// bars and pictures, the surround, the marker of each grid; kept as PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

#include "grid_env.h"

namespace {

// qRgb sets the alpha byte to 0xFF. Pixels read from an image are therefore ORed with 0xFF000000
// before they are compared with this or any other qRgb value.
constexpr QRgb kSurround = qRgb(0x80, 0xBA, 0xFC);

// GetCellRect answers in screen coordinates, while the surface image is indexed by client ones.
// Only the top left corner is converted; width and height carry over unchanged. A cell without a
// rectangle gives an empty result, which the text test asserts against before it reads pixels.
ui::Rect client_cell(CTfmatrix& g, int view_row, int col) {
    ui::Rect r;
    if (!g.GetCellRect(view_row, col, r)) return {};
    ui::Point tl = g.screen_to_client({r.left, r.top});
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
}

// Bounding box of the pixels in area that differ from every colour in skip.
ui::Rect ink_box(const QImage& img, const ui::Rect& area, const std::vector<QRgb>& skip) {
    // Starts inside out, left at the area's right edge and right at its left, so the first ink
    // pixel sets all four sides. With no ink it stays that way and counts as empty. Right and
    // bottom are exclusive: a single pixel at x = 5 gives left 5, right 6, width 1.
    ui::Rect box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            QRgb p = img.pixel(x, y) | 0xFF000000u;
            bool plain = false;
            for (QRgb s : skip) plain = plain || p == s;
            if (plain) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

// Counts exact matches only, so a blended shade at an edge is not counted. The area is half open,
// as in ink_box.
int count(const QImage& img, const ui::Rect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += (img.pixel(x, y) | 0xFF000000u) == colour;
    return n;
}

// The colours here keep red in the low byte, the reverse of QRgb: 0x0000FF is red and 0xFF0000 is
// blue. They go to SetItem as they are, but must be taken apart before they are compared with
// image pixels.
struct Runner {
    const char* bracket;
    std::uint32_t bracket_back;
    std::uint32_t bracket_text;
    const char* name;
    const char* jockey;
    int popularity;  // bar percent
    const char* trend;
    const char* odds;
    std::uint32_t odds_color;
};

TEST(GridDraw, AGridOfJapaneseTextShowsEveryTextWholeWithBarsAndPictures) {
    grid_test::GridFixture f;
    f.create(560, 230);
    CTfmatrix& g = f.grid;
    const Runner runners[] = {
        {"1", 0xFFFFFF, 0, "サクラホミレダキン", "松本誠", 90, "1", "1.8", 0x0000FF},
        {"2", 0x000000, 0xFFFFFF, "トウカイリズモー", "高橋一郎", 60, "3", "4.5", 0xFF0000},
        {"3", 0x0000FF, 0xFFFFFF, "メイショウガルテン", "森翔", 35, "5", "12.0", 0x008000},
        {"4", 0xFF0000, 0xFFFFFF, "ダイワネリコボン", "山田健太", 0, "9", "33.7", 0},
        {"5", 0x31FCFF, 0, "ゴールドピネア", "石川直樹", 100, "2", "150", 0},
    };
    const int n = 5;
    // One row more than there are runners: row 0 holds the headings, so grid row r shows runners[r
    // - 1].
    g.Init(&f.owner, n + 1, 6, 2, 0, 1, 4);
    const char* heads[] = {"枠", "馬名", "騎手", "人気", "調子", "単勝"};
    for (int c = 0; c < 6; ++c) g.SetItem(0, c, heads[c], "", 0, 0xFFFFFF, 0, c == 1 ? 1 : 0, 1);
    // The trend picture: a 12 x 8 bitmap of one colour, by its handle.
    ui::Bitmap arrow(12, 8, ui::rgb(0, 160, 0));
    char handle_text[16];
    // The cell keeps only this text, not the bitmap, so arrow has to outlive the painting. Two
    // signs, eight hex digits and the terminator take 11 of the 16 bytes.
    std::snprintf(handle_text, sizeof handle_text, "##%08X", static_cast<unsigned>(arrow.handle()));
    for (int r = 1; r <= n; ++r) {
        const Runner& x = runners[r - 1];
        g.SetItem(r, 0, x.bracket, "", x.bracket_text, x.bracket_back, 0, 0, 1);
        g.SetItem(r, 1, x.name, "code", 0, 0xFFFFFF, 1, 1, 0);
        g.SetItem(r, 2, x.jockey, "", 0, 0xFFFFFF, 1, 0, 0);
        // A caption of # and a number is drawn as a bar of that percentage, in the cell's text
        // colour. That is why the text colour is red here and the bar check below counts red
        // pixels.
        g.SetItem(r, 3, ("#" + std::to_string(x.popularity)).c_str(), "", 0x0000FF, 0xFFFFFF, 0, 0, 0);
        g.SetItem(r, 4, r == 4 ? "##7FFFFFF0" : handle_text, x.trend, 0, 0xFFFFFF, 0, 0, 1);  // row 4: a stale handle
        g.SetItem(r, 5, x.odds, "", x.odds_color, 0xFFFFFF, 0, 0, 2);
    }
    // The fitted widths depend on the captions, so this follows the SetItem calls. The bar and
    // picture columns get fixed widths instead, because their captions are codes that never show
    // as text.
    for (int c : {0, 1, 2, 5}) g.SetColWidth(c, g.GetFitColWidth(c), 1);
    g.SetColWidth(3, 80, 1);
    g.SetColWidth(4, 40, 1);
    f.paint();

    const QImage& img = *g.surface();
    const auto png = grid_test::artefact_dir() / "grid_japanese.png";
    ASSERT_TRUE(g.widget()->grab().save(QString::fromStdString(png.string())));
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());

    // Every text inside its cell, as wide as the text is: nothing cut.
    auto font = ui::Font::point("ＭＳ ゴシック", 90);
    // Column 1 is set with the bold flag, in the heading as well as in the rows. The reference
    // text must use the same face, size and weight as the grid, or the widths would not be
    // comparable. Sizes are in tenths of a point: 90 is 9 points.
    auto bold = ui::Font::point("ＭＳ ゴシック", 90, nullptr, ui::fw::bold);
    for (int r = 0; r <= n; ++r)
        for (int c : {0, 1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
            std::string text = g.GetViewCaption(r, c);
            ui::Rect cell = client_cell(g, r, c);
            ASSERT_FALSE(cell.empty());
            // The heading row shows grey 240, although its cells were set with white.
            QRgb back = r == 0 ? qRgb(240, 240, 240)
                               : (c == 0 ? (runners[r - 1].bracket_back | 0xFF000000u) : qRgb(255, 255, 255));
            // Bracket cells replace the value chosen above with their own colour in QRgb order:
            // 0xFF0000 becomes qRgb(0, 0, 255).
            if (c == 0 && r > 0) {
                std::uint32_t v = runners[r - 1].bracket_back;
                back = qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
            }
            // Only the glyphs: the cell's own ring, edges and lines are left out.
            ui::Rect inner = cell.inflated(-2, -2);
            ui::Rect ink = ink_box(img, inner, {back});
            ASSERT_FALSE(ink.empty()) << "the text shows";
            // The same text drawn alone, unclipped, has the same ink width.
            ui::Bitmap alone(400, 40);
            ui::ImageDC adc(alone);
            adc.select_font(c == 1 ? bold.get() : font.get());
            adc.set_bk_mode(ui::bk::transparent);
            adc.text_out(10, 10, text);
            ui::Rect whole = ink_box(alone.image(), {0, 0, 400, 40}, {qRgb(255, 255, 255)});
            EXPECT_NEAR(ink.width(), whole.width(), 1) << "the whole text is drawn";
            EXPECT_LE(ink.right, inner.right);
        }

    // Bars: a red bar N percent of the cell wide; none at 0.
    for (int r = 1; r <= n; ++r) {
        SCOPED_TRACE(r);
        ui::Rect cell = client_cell(g, r, 3);
        int mid = (cell.top + cell.bottom) / 2;
        // A strip one pixel high through the middle of the cell, so the number of red pixels is
        // the length of the bar.
        int red = count(img, {cell.left, mid, cell.right, mid + 1}, qRgb(255, 0, 0));
        // The bar runs inside a border of one pixel on each side, and the division rounds down. In
        // a cell 80 wide, 90 percent gives 78 * 90 / 100 = 70 pixels, 35 percent gives 27, and 100
        // percent fills all 78.
        EXPECT_EQ(red, (cell.width() - 2) * runners[r - 1].popularity / 100);
    }
    // Pictures: the bitmap centred; a handle that names nothing draws nothing.
    for (int r = 1; r <= n; ++r) {
        SCOPED_TRACE(r);
        ui::Rect cell = client_cell(g, r, 4);
        ui::Rect ink = ink_box(img, cell.inflated(-1, -1), {qRgb(255, 255, 255)});
        if (r == 4) {
            EXPECT_TRUE(ink.empty());
            continue;
        }
        // All 96 pixels in the exact colour mean the picture is neither scaled nor clipped. In a
        // cell 40 wide it should then start about (40 - 12) / 2 = 14 pixels in.
        EXPECT_EQ(count(img, cell, qRgb(0, 160, 0)), 12 * 8);
        EXPECT_EQ(ink.width(), 12);
        EXPECT_NEAR(ink.left - cell.left, (cell.width() - 12) / 2, 1);
        EXPECT_NEAR(ink.top - cell.top, (cell.height() - 8) / 2, 1);
    }
    // The surround right of the last column and below the last row.
    ui::Rect last = client_cell(g, n, 5);
    EXPECT_EQ(img.pixel(last.right + 5, 5) | 0xFF000000u, kSurround);
    EXPECT_EQ(img.pixel(5, last.bottom + 5) | 0xFF000000u, kSurround);
}

TEST(GridDraw, TwoGridsInOneWindowEachKeepTheirOwnMarker) {
    grid_test::app();
    grid_test::Owner owner;
    owner.create(nullptr, ui::ws::overlapped | ui::ws::visible, {50, 50, 650, 250}, "two");
    // Declared after owner, so both grids are destroyed before the window that holds them.
    CTfmatrix a, b;
    a.create(&owner, ui::ws::child | ui::ws::visible, {0, 0, 290, 200}, {}, 1);
    b.create(&owner, ui::ws::child | ui::ws::visible, {300, 0, 590, 200}, {}, 2);
    for (CTfmatrix* g : {&a, &b}) {
        g->Init(&owner, 6, 3, 1, 0, 1, 4);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c) g->SetItem(r, c, "枠", "", 0, 0xFFFFFF, 0, 0, 1);
        // Hit tests need the column positions that painting works out, so each grid is painted
        // before the mouse moves over it.
        g->update();
    }
    const QRgb marker = qRgb(160, 160, 255);  // without the focus
    auto frame_at = [&](CTfmatrix& g, int row, int col) {
        ui::Rect c = client_cell(g, row, col);
        // Probes the top edge of the cell, 3 pixels in from its corner, where the marker's frame
        // runs. The test requests no repaint after a mouse move, so the marker has to be on the
        // surface by the time mouse_move returns.
        return (g.surface()->pixel(c.left + 3, c.top) | 0xFF000000u) == marker;
    };
    grid_test::mouse_move(a, grid_test::cell_center(a, 2, 1));
    grid_test::mouse_move(b, grid_test::cell_center(b, 4, 2));
    EXPECT_TRUE(frame_at(a, 2, 1));
    EXPECT_TRUE(frame_at(b, 4, 2));
    // Moving in a erases a's old marker only.
    grid_test::mouse_move(a, grid_test::cell_center(a, 3, 1));
    EXPECT_FALSE(frame_at(a, 2, 1));
    EXPECT_TRUE(frame_at(a, 3, 1));
    EXPECT_TRUE(frame_at(b, 4, 2));
    // A repaint of b keeps its marker where it was.
    b.invalidate();
    b.update();
    EXPECT_TRUE(frame_at(b, 4, 2));
    const auto png = grid_test::artefact_dir() / "two_grids.png";
    EXPECT_TRUE(owner.widget()->grab().save(QString::fromStdString(png.string())));
}

// With no rows and no columns, every client pixel must have the surround colour; a single stray
// line or marker pixel makes the count fall short.
TEST(GridDraw, AnEmptyGridPaintsOnlyTheSurround) {
    grid_test::GridFixture f;
    f.create(200, 100);
    f.grid.Init(&f.owner, 0, 0, 0, 0, 1, 4);
    f.grid.invalidate();
    f.paint();
    const QImage& img = *f.grid.surface();
    ui::Rect all = f.grid.client_rect();
    EXPECT_EQ(count(img, all, kSurround), all.width() * all.height());
}

}  // namespace
