// The page frame: units by resolution, the main card's geometry, the bottom
// margin, the text primitives and their font cache, the title line, and the
// main cards of both layouts as pictures.
#include <cmath>
#include <set>

#include "sheet_world.h"
#include "tfsheet/racedata.h"
#include "ui/dc.h"

namespace {

using namespace sheettest;
using tfsheet::Layout;

class SheetFrame : public SheetWorld {};

// A printer context for measuring only: the tests ask it for resolution and page size and read the
// layout's numbers. The paper is given upright in millimetres, and the landscape flag turns it.
std::unique_ptr<ui::PrinterDC> printer(int dpi, double w_mm = 210, double h_mm = 297, bool landscape = false) {
    ui::PrintSettings s;
    s.pdf_path = (guitest::artefact_dir("sheet") / "unused.pdf").string();
    s.resolution = dpi;
    s.paper_width_mm = w_mm;
    s.paper_height_mm = h_mm;
    s.landscape = landscape;
    return std::make_unique<ui::PrinterDC>(s);
}

TEST_F(SheetFrame, UnitsFollowTheResolution) {
    struct Case {
        // The resolution, then the dots per unit u, the module s and the factor k expected for it.
        int dpi, u, s;
        double k;
    };
    // k is s against the 50 of 600 dpi: 48 / 50 = 0.96 at 360 and 720 dpi.
    for (const Case& c : {Case{360, 5, 48, 0.96}, Case{600, 8, 50, 1.0}, Case{720, 10, 48, 0.96}}) {
        SCOPED_TRACE(c.dpi);
        auto dc = printer(c.dpi);
        // The layout is one shared object. page_unit() writes u, s, k and f into it, so these hold
        // for the last resolution asked about and must be set again before measuring for another.
        Layout& l = tfsheet::plain_layout();
        EXPECT_EQ(l.page_unit(*dc), c.u);
        EXPECT_EQ(l.u, c.u);
        EXPECT_EQ(l.s, c.s);
        EXPECT_DOUBLE_EQ(l.k, c.k);
        EXPECT_EQ(l.f, c.s * 3 / 2);
        // A module prints at 4.8 points at every resolution (within the
        // truncation of u at 600 dpi).
        EXPECT_NEAR(l.px(l.s) * 72.0 / c.dpi, 4.8, 0.1);
        // Literal sizes are scaled by k and rounded to the nearest: 70 stays 70 at 600 dpi and
        // becomes 67 (from 67.2) at the other two.
        EXPECT_EQ(l.lit(70), static_cast<int>(70 * c.k + 0.5));
    }
}

// Eighteen runners of a card of the test's own.
class SheetFrameField : public SheetFrame {
protected:
    // Makes n horses and a card that lists them, and returns the code it was given so the call can
    // stand in an initialiser.
    std::string field(int n, const std::string& code) {
        std::vector<CardRunner> runners;
        for (int i = 0; i < n; ++i) {
            char umacd[16];
            // Numbered from 1, so the first horse is 9800001. The remainder keeps the number
            // within five digits and the code at seven characters.
            std::snprintf(umacd, sizeof umacd, "98%05d", (i + 1) % 100000);
            // Each horse is recorded before the card that refers to it is made.
            horse(umacd);
            runners.push_back({umacd, {}});
        }
        card(code, runners);
        return code;
    }
};

TEST_F(SheetFrameField, TheFrameOfEighteenRunners) {
    std::string code = field(18, "052008011211");
    // The race is loaded before the frame is prepared, because the frame's height depends on the
    // number of runners.
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    EXPECT_EQ(tfsheet::get_runner_count(), 18);
    auto dc = printer(720);
    Layout& l = tfsheet::plain_layout();
    l.prepare_page_frame(*dc);
    // [11s + 108s + 360 + 40] at s = 48: 611.2 points below the 10-point top.
    EXPECT_EQ(l.T, 10 * 10);
    // Two heading bands of 5s + 20 and 6s + 20, then eighteen rows of 6s + 20. At s = 48 that is
    // 260 + 308 + 18 x 308 = 6112, and u = 10 makes a unit one dot.
    EXPECT_EQ(l.B - l.T, 6112);
    EXPECT_EQ(l.L, 150);
    // 144 + 5136 + 240 = 5520 dots, with f = 72 counted twice.
    EXPECT_EQ(l.R - l.L, 10 * (2 * 72 + 107 * 48 + 240) / 10);
    EXPECT_EQ(l.H1, l.T + l.px(5 * 48 + 20));
    EXPECT_EQ(l.H2, l.H1 + l.px(6 * 48 + 20));
    // The end of the last row is the frame's bottom: H2 = 100 + 260 + 308 = 668, and 668 + 18 x
    // 308 = 6212, which is T + 6112.
    EXPECT_EQ(l.row_top(17) + l.row, l.H2 + 18 * l.px(6 * 48 + 20));
    EXPECT_EQ(l.c[10], l.px(2 * 72 + 94 * 48 + 220));
    // The Tate frame: the same grid turned, against the right edge.
    Layout& t = tfsheet::tate_layout();
    auto land = printer(720, 210, 297, true);
    t.prepare_page_frame(*land);
    // The Tate frame is placed from the right: R is the full printable width, and L follows from
    // the frame's size.
    EXPECT_EQ(t.R, land->device_caps(ui::caps::horz_res));
    EXPECT_EQ(t.R - t.L, 6112);
    EXPECT_EQ(t.B - t.T, t.px(2 * 72 + 107 * 48 + 240));
    // The heading bands that lie at the top of the plain card are at the right here, so X1 and X2
    // are counted leftwards from R.
    EXPECT_EQ(t.X1, t.R - t.px(5 * 48 + 20));
    // Runners go from right to left, so the eighteenth column's left edge is eighteen row widths
    // to the left of X2.
    EXPECT_EQ(t.column_left(17), t.X2 - 18 * t.row);
}

// A frame too big for the paper is shifted, not scaled, until its right and bottom edges meet the
// page's.
TEST_F(SheetFrameField, ASmallPaperMovesTheFrameUpAndLeft) {
    std::string code = field(18, "052008011211");
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    auto dc = printer(600, 148, 210);  // A5
    Layout& l = tfsheet::plain_layout();
    l.prepare_page_frame(*dc);
    EXPECT_EQ(l.R, l.page_width) << "the right edge meets the page's";
    EXPECT_EQ(l.B, l.page_height) << "the bottom meets the page's";
    // On larger paper the frame starts 15 units from the left and 10 from the top; here both have
    // shrunk to make room.
    EXPECT_LT(l.L, 15 * l.u);
    EXPECT_LT(l.T, 10 * l.u);
    // 150 + 5350 + 240 = 5740 units, or 4592 dots at u = 8. That is 551 points against the 420 of
    // A5, so part of the frame lies off the paper.
    EXPECT_EQ(l.R - l.L, l.px(2 * l.f + 107 * l.s + 240)) << "the frame keeps its size";
    // The Tate frame moves up only; its left edge is not checked.
    Layout& t = tfsheet::tate_layout();
    auto land = printer(600, 148, 210, true);
    t.prepare_page_frame(*land);
    EXPECT_EQ(t.B, t.page_height);
    EXPECT_EQ(t.R, t.page_width);
    // Eighteen runners take 6350 units, or 5080 dots, which is 610 points against the 595 of A5
    // laid on its side.
    EXPECT_LT(t.L, 0) << "eighteen runners do not fit across A5";
}

TEST_F(SheetFrame, TheBottomMarginComesOffThePage) {
    auto dc = printer(600);
    // The printable area before any margin, to compare with what page_area() leaves.
    const int vert = dc->device_caps(ui::caps::vert_res), horz = dc->device_caps(ui::caps::horz_res);
    set_bmargin(10);
    Layout& l = tfsheet::plain_layout();
    l.page_unit(*dc);
    l.page_area(*dc);
    // 10 x 0.0393 x 600 = 235.8, and the fraction is dropped, not rounded.
    EXPECT_EQ(l.page_height, vert - 235) << "(int)(10 x 0.0393 x 600)";
    EXPECT_EQ(l.page_width, horz);
    Layout& t = tfsheet::tate_layout();
    t.page_unit(*dc);
    t.page_area(*dc);
    // In the Tate layout the same margin comes off the width, and the height stays whole.
    EXPECT_EQ(t.page_width, horz - 235);
    EXPECT_EQ(t.page_height, vert);
    // The margin is kept for the process, so it is put back to 0 for the cases that run after this
    // one.
    set_bmargin(0);
}

TEST_F(SheetFrame, TextThatDoesNotFitIsCondensedNeverCut) {
    auto dc = printer(600);
    Layout& l = tfsheet::plain_layout();
    l.page_unit(*dc);  // u 8
    struct Case {
        // The room is given in tenths of a dot and the cell in units, with the length in bytes,
        // two to a full-width character. A 0 for the room means no limit.
        int max_w, max_h, w, h, length;
        int want_w, want_h;
    };
    const Case cases[] = {
        {0, 0, 0, 50, 10, 50, 50},              // w 0: a square cell
        {0, 0, 70, 50, 10, 70, 50},             // no limits
        {8 * 250, 0, 50, 50, 10, 50, 50},       // exactly fits: 10 / 2 x 50 x 8 = 2000
        {8 * 200, 0, 50, 50, 10, 40, 50},       // four fifths of the room
        {8 * 950, 0, 100, 100, 30, 63, 100},    // a 30-byte name in 19 modules of 50: 100 x 7600 / 12000
        {0, 8 * 40, 50, 50, 4, 50, 40},         // the height limit
        {1, 1, 50, 50, 4, 0, 0},                // almost no room
    };
    for (const Case& c : cases) {
        // Width and height are reduced separately, each in proportion to its own room: 50 wide
        // with 1600 of the 2000 needed gives 40, while the height stays 50.
        tfsheet::CellSize got = l.fit_cell_size(c.max_w, c.max_h, c.w, c.h, c.length);
        EXPECT_EQ(got.w, c.want_w) << c.max_w << " " << c.w << " " << c.length;
        EXPECT_EQ(got.h, c.want_h) << c.max_h << " " << c.h;
    }
}

TEST_F(SheetFrame, NumbersAsTheSheetWritesThem) {
    // One digit is written full-width so that it fills a character cell; from 10 on the digits are
    // half-width, two to a cell.
    EXPECT_EQ(tfsheet::number_text(7), "７");
    EXPECT_EQ(tfsheet::number_text(0), "０");
    EXPECT_EQ(tfsheet::number_text(10), "10");
    EXPECT_EQ(tfsheet::number_text(5000), "5000");
    // Zero gives an empty circle, and numbers past the last circled one, 20, fall back to plain
    // digits.
    EXPECT_EQ(tfsheet::circled_number_text(0), "○");
    EXPECT_EQ(tfsheet::circled_number_text(1), "①");
    EXPECT_EQ(tfsheet::circled_number_text(20), "⑳");
    EXPECT_EQ(tfsheet::circled_number_text(21), "21");
}

// The cache has no fixed room: two hundred sizes in one job are each made
// once and kept to the job's end.
TEST_F(SheetFrame, TwoHundredFontsInOneJob) {
    auto dc = printer(600);
    Layout& l = tfsheet::plain_layout();
    // The layout is shared and may still hold fonts from an earlier case, which would upset the
    // count of 200 below.
    l.release_layout_fonts();
    l.page_unit(*dc);
    std::set<const ui::Font*> made;
    for (int i = 0; i < 200; ++i) {
        // The width differs at each step, so no two requests are alike although the face numbers
        // come round again every seven.
        const ui::Font* f = l.get_cached_font(i % 7, 20 + i, 50);
        ASSERT_NE(f, nullptr);
        made.insert(f);
        // Negative, as for a Windows font, where it asks for the height of the characters and not
        // of the line. 50 units at u = 8 are 40 dots.
        EXPECT_EQ(f->spec().height, -(50 * 8 / 10));
        // A font's width is that of a half-width character, half the cell: 20 units are 16 dots,
        // which gives 8.
        EXPECT_EQ(f->spec().width, (20 + i) * 8 / 20);
        EXPECT_EQ(f->spec().face, tfsheet::face_name(i % 7));
        EXPECT_EQ(f->vertical(), i % 7 >= 4);
        // Faces 4 to 6 are the vertical ones. Their line runs downwards, and the angle is in
        // tenths of a degree, so -900 is a quarter turn clockwise.
        EXPECT_EQ(f->spec().escapement, i % 7 >= 4 ? -900 : 0);
    }
    // Two hundred different addresses show that no font was dropped and its place reused while the
    // job lasted.
    EXPECT_EQ(made.size(), 200u);
    EXPECT_EQ(l.cached_fonts(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(l.get_cached_font(i % 7, 20 + i, 50), l.get_cached_font(i % 7, 20 + i, 50));
    EXPECT_EQ(l.cached_fonts(), 200u) << "asked again, made once";
    l.release_layout_fonts();
    EXPECT_EQ(l.cached_fonts(), 0u);
}

// The title ends at the frame's right edge, half a cell before it.
TEST_F(SheetFrame, TheTitleEndsAtTheFramesRightEdge) {
    const std::string code = graded_race();
    ASSERT_FALSE(code.empty());
    // One kind only, so the title found below is the main card's.
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(pdf_pages(), 1);
    // The frame of the same race on the same paper.
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    // The same race, paper size and resolution as the job, so the frame measured here is the one
    // that was printed.
    auto dc = printer(600);
    Layout& l = tfsheet::plain_layout();
    l.prepare_page_frame(*dc);
    // The page has a 5 mm margin, 14.2 points, and a dot at 600 dpi is 0.12 points. Together they
    // turn the layout's dots into positions in the PDF.
    const double margin = 5 / 25.4 * 72, scale = 72.0 / 600;
    // A title cell is lit(70) = 70 units at k = 1, and a unit is a tenth of a point, which gives 7
    // points.
    const double right = margin + l.R * scale, cell = l.lit(70) / 10.0;
    double end = 0;
    // Takes the rightmost end among the words with the page mark that start within 10 points of
    // the top margin. It stays 0 when there is none, which the next check catches.
    for (const Word& w : words(pdf_, 1))
        if (w.text.find(u8("頁")) != std::string::npos && w.y0 < margin + 10) end = std::max(end, w.x1);
    ASSERT_GT(end, 0) << "the title line";
    EXPECT_NEAR(end, right - cell / 2, 2.5);
    EXPECT_LT(end, right + 0.5);
}

}  // namespace

namespace {

// The main card of both layouts, 8 and 18 runners, with and without
// colour: as a person would look at it (artefacts/sheet/), and checked for
// the frame, the colour cells and the texts.
struct CardCase {
    bool tate;
    int runners;
    bool colour;
};

// The test library finds this function through the type's namespace and uses it to name the case
// in a failure message instead of dumping its bytes.
void PrintTo(const CardCase& c, std::ostream* os) {
    *os << (c.tate ? "Tate " : "plain ") << c.runners << (c.colour ? " colour" : " mono");
}

class SheetCards : public SheetWorld, public testing::WithParamInterface<CardCase> {};

bool coloured(QRgb p) {
    // Greys have nearly equal channels, so the soft edges of black text stay below 40 and only
    // real colour counts.
    int r = qRed(p), g = qGreen(p), b = qBlue(p);
    return std::max({r, g, b}) - std::min({r, g, b}) > 40;
}

TEST_P(SheetCards, TheMainCard) {
    const CardCase& c = GetParam();
    const std::string code = "052008011211";
    // Fills the card with the number of runners asked for, before anything is printed from it.
    field(code, c.runners);
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    set_color_mode(c.colour ? 1 : 0);
    ASSERT_EQ(c.tate ? PrintHorseNewsTate(nullptr, code.c_str()) : PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(pdf_pages(), 1);
    // The three parameters are in the name, so the eight cases do not overwrite one another's
    // pictures.
    std::string name = std::string("main_") + (c.tate ? "tate_" : "plain_") + std::to_string(c.runners) +
                       (c.colour ? "_colour" : "_mono");
    QImage page = page_image(1, 100, name);
    ASSERT_FALSE(page.isNull());
    fs::copy_file(pdf_, guitest::artefact_dir("sheet") / (name + ".pdf"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(page.width() > page.height(), c.tate) << "the layout's orientation";
    int colour_pixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) colour_pixels += coloured(page.pixel(x, y));
    // Colour must cover a real area to count as cells, while a single coloured pixel is enough to
    // fail a card meant to be black on white.
    if (c.colour) EXPECT_GT(colour_pixels, 1000) << "bracket cells";
    else EXPECT_EQ(colour_pixels, 0) << "black on white";
    // The fonts are the mapped Japanese faces, embedded.
    std::string fonts = guitest::run("pdffonts '" + pdf_.string() + "'");
    EXPECT_NE(fonts.find("IPAMincho"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("IPAGothic"), std::string::npos) << fonts;
    std::string text = pdf_text(1);
    EXPECT_NE(text.find(u8("テスト記念")), std::string::npos) << "the title line";
    // These names and the heading are looked for in the plain layout only.
    if (!c.tate) {
        EXPECT_NE(text.find(u8("ハヤテノカゼ")), std::string::npos);
        EXPECT_NE(text.find(u8("ソラノカケハシ")), std::string::npos) << "ソ is 83 5C";
        EXPECT_NE(text.find(u8("推定タイム")), std::string::npos);
    }
    if (!c.tate && c.runners > 10) {
        // A name wider than its field is condensed to end inside it.
        ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
        ui::PrintSettings s;
        s.pdf_path = (root_ / "probe.pdf").string();
        ui::PrinterDC dc(s);
        tfsheet::Layout& l = tfsheet::plain_layout();
        l.prepare_page_frame(dc);
        const double margin = 5 / 25.4 * 72, scale = 72.0 / 600;
        const std::string long_name = u8("トオイヤマナミノムコウガワヘ");
        bool found = false;
        // The word has to equal the whole name, so a name that lost its last characters would not
        // be found at all.
        for (const Word& w : words(pdf_, 1))
            if (w.text == long_name) {
                found = true;
                EXPECT_GT(w.x0, margin + (l.L + l.c[2]) * scale);
                // The name starts one u into column 2 and has 19 modules of room: 760 dots at 600
                // dpi, or 91.2 points.
                EXPECT_LE(w.x1, margin + (l.L + l.c[2] + l.u + l.mw(19 * l.s) / 10) * scale + 0.5);
                // It must also reach past 17 modules, 81.6 points, so a name squeezed far more
                // than needed fails as well.
                EXPECT_GT(w.x1, margin + (l.L + l.c[2] + l.u + l.mw(17 * l.s) / 10) * scale) << "condensed, not cut";
            }
        EXPECT_TRUE(found);
    }
}

INSTANTIATE_TEST_SUITE_P(Sheet, SheetCards,
                         testing::Values(CardCase{false, 8, false}, CardCase{false, 8, true},
                                         CardCase{false, 18, false}, CardCase{false, 18, true},
                                         CardCase{true, 8, false}, CardCase{true, 8, true},
                                         CardCase{true, 18, false}, CardCase{true, 18, true}),
                         [](const testing::TestParamInfo<CardCase>& i) {
                             // Gives names such as Plain18Colour. They must differ from one
                             // another and may hold letters and digits but no spaces, so the text
                             // of PrintTo would not do.
                             return std::string(i.param.tate ? "Tate" : "Plain") + std::to_string(i.param.runners) +
                                    (i.param.colour ? "Colour" : "Mono");
                         });

}  // namespace
