// Drawing pages on the screen and printing them: magnification, background
// tiles, scrolling and clipping, bars, and what screenshots and printed pages
// show.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "canvas_env.h"
#include "win/text.h"

namespace {

using canvas_test::artefact_dir;
using canvas_test::cell;
using canvas_test::gothic;
using canvas_test::ink_box;

// Colours have red in the lowest byte: 0x0000FF is red and 0xFF0000 is blue. QRgb has them the
// other way round, so the two helpers below convert channel by channel.
constexpr ui::Color white = 0xFFFFFF, grey = 0x808080;

QRgb qrgb(ui::Color c) { return qRgb(ui::red_of(c), ui::green_of(c), ui::blue_of(c)); }
ui::Color colour_at(const QImage& img, int x, int y) {
    QRgb p = img.pixel(x, y);
    return ui::rgb(qRed(p), qGreen(p), qBlue(p));
}

class DrawTest : public testing::Test {
protected:
    void SetUp() override {
        font = gothic().handle();
        // The line spacing is not tied to a page, so each test sets it again and does not depend
        // on what ran before.
        SetLineSpace(0);
    }
    // The whole page drawn into an image of its size.
    QImage snapshot(PageObject* page) {
        QImage img(GetPageWidth(page), GetPageHeight(page), QImage::Format_RGB32);
        // Magenta is not used by the pages here, so a spot that DrawPage leaves unpainted is easy
        // to see in the saved pictures.
        img.fill(Qt::magenta);
        ui::ImageDC dc(img);
        DrawPage(&dc, 0, 0, img.width(), img.height(), 0, 0, page);
        return img;
    }
    ui::Handle font = 0;
};

TEST(Magnification, RatiosRoundDownToWholeHalfOrEightTenths) {
    struct Case {
        double ratio;
        int tenths;
    };
    // The result is in tenths. 4.25 to 4.55 give 45 and 4.6 to 4.88 give 48, while 4.97 goes up to
    // 50 and 4.17 down to 40. 0.95 likewise goes up to 10.
    const Case cases[] = {{4.37, 45}, {4.77, 48}, {4.97, 50}, {4.17, 40}, {4.0, 40},  {4.25, 45},
                          {4.55, 45}, {4.6, 48},  {4.88, 48}, {1.0, 10},  {6.25, 65}, {0.95, 10}};
    for (const auto& c : cases) EXPECT_EQ(tfcanvas::magnification_for(c.ratio), c.tenths) << c.ratio;
}

TEST(Magnification, SetMagMeasuresTheSampleOnScreenAndPrinter) {
    canvas_test::app();
    ui::PrintSettings settings;
    settings.pdf_path = (artefact_dir() / "measure.pdf").string();
    // No document is started on this printer; it only serves to measure the print fonts.
    ui::PrinterDC printer(settings);
    ui::FontSpec spec;
    spec.face = "ＭＳ ゴシック";
    spec.height = -12;
    ui::Font screen(spec);
    struct Case {
        int print_px, tenths;  // 12-pixel screen font against a print font of print_px pixels
    };
    // Divided by the 12 pixels of the screen font, 50 gives 4.17 and so 40, 52 gives 4.33 and so
    // 45, 57 gives 4.75 and so 48, 59 gives 4.92 and so 50, and 75 gives 6.25 and so 65.
    const Case cases[] = {{50, 40}, {52, 45}, {57, 48}, {59, 50}, {75, 65}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.print_px);
        ui::FontSpec p = spec;
        p.height = -c.print_px;
        ui::Font print(p);
        // The result is kept for the whole process, where magnification() and d2p() read it; later
        // tests see the last value set.
        set_mag(&printer, screen.handle(), print.handle());
        EXPECT_EQ(tfcanvas::magnification(), c.tenths);
        if (c.tenths == 45) {
            // d2p multiplies by the tenths, divides by 10 and drops the rest: 1 * 45 / 10 is 4 and
            // 3 * 45 / 10 is 13. It answers the same with and without a printer.
            EXPECT_EQ(d2p(nullptr, 100), 450);
            EXPECT_EQ(d2p(&printer, 1), 4);
            EXPECT_EQ(d2p(&printer, 3), 13);
        }
        EXPECT_EQ(d2p(nullptr, 10), c.tenths);
    }
    // Without a printer nothing is measured and nothing changes.
    set_mag(nullptr, screen.handle(), screen.handle());
    // 65 is what the last case, 75 pixels, left behind.
    EXPECT_EQ(tfcanvas::magnification(), 65);
}

TEST_F(DrawTest, BackgroundTilesAlignToThePageOrigin) {
    ui::Bitmap tile(64, 64, 0xFF0000);
    // The single red pixel in the tile's corner shows where each tile starts; a plain tile would
    // look right at any offset.
    tile.image().setPixel(0, 0, qRgb(255, 0, 0));
    // A page takes its background bitmap as the handle written in decimal digits.
    const std::string h = std::to_string(tile.handle());
    PageObject* page = NewPageObject(h.c_str(), 0x00FF00, white, grey);
    NewLine(page);
    NewLine(page);
    struct Case {
        ui::Rect device;
        int sx, sy;
    };
    // Scrolled by (100, 30), the first tile starts at device (-36, -30).
    const Case cases[] = {{{0, 0, 200, 120}, 100, 30}, {{20, 10, 120, 60}, 100, 30}, {{0, 0, 150, 90}, -10, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " into " << c.device.left << "," << c.device.top);
        QImage img(200, 120, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The inner block ends the drawing before the image is read.
            ui::ImageDC dc(img);
            DrawPage(&dc, c.device.left, c.device.top, c.device.width(), c.device.height(), c.sx, c.sy, page);
        }
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                ui::Color want = white;
                // The tiles must cover the whole device rectangle, even beyond the page's own
                // size, and leave the white around it untouched.
                if (c.device.contains({x, y})) {
                    // A marker is due where the page coordinate, device plus scroll, is a multiple
                    // of 64. Scrolled by -10 the markers stand at x = 10, 74 and 138. The
                    // remainder of a negative number may be negative, but only zero counts here.
                    const bool marker = (x + c.sx) % 64 == 0 && (y + c.sy) % 64 == 0;
                    want = marker ? ui::rgb(255, 0, 0) : 0xFF0000;
                }
                // Wrong pixels are added up, so that a shifted tile gives one failure and not
                // thousands.
                wrong += colour_at(img, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    DeletePageObject(page);
}

// A page of every kind of item that the screen draws.
PageObject* rich_page(ui::Handle font, const ui::Bitmap& photo) {
    // The caller gets the page and has to free it with DeletePageObject.
    PageObject* page = NewPageObject(nullptr, 0xF0F0F0, white, grey);
    NewLine(page);
    SetString(page, "第１２０回 天皇賞（秋）", 0x0000FF, font, 11, "052005100311");
    SetString(page, "　東京 芝2000m", 0, font, 0, nullptr);
    NewLine(page);
    SetLineHorzLine(page);
    NewLine(page);
    const int widths[] = {3, 16, 6, 8};
    // MakeTable takes rows before columns, while SetTableItem takes the column before the row.
    PageTable* t = MakeTable(page, font, 4, 4, widths);
    const char* names[] = {"メイショウガルテン", "ゴールドピネア", "トウカイリズモー"};
    for (int r = 0; r < 3; ++r) {
        SetTableItem(page, t, 0, 0, 0xE0E0E0, 0, r, 2, 0, std::to_string(r + 1).c_str(), 0, nullptr);
        SetTableItem(page, t, 0, 0x000080, white, 1, r, 0, 1, names[r], 1, "H");
        // The rows get "##30", "##60" and "##90", which are drawn as bars of that percentage and
        // not as text.
        SetTableItem(page, t, 0, 0x0000FF, white, 2, r, 1, 2, ("##" + std::to_string(30 * (r + 1))).c_str(), 0, nullptr);
        SetTableItem(page, t, 0, 0, 0x00FFFF, 3, r, 2, 2, "12.5", 0, nullptr);
    }
    // One cell covers columns 0 to 3 of the last row.
    SetTableItemEx(page, t, 0, white, 0x7B7D7B, 0, 3, 3, 1, 2, "合計", 0, nullptr);
    SetImage(page, std::to_string(photo.handle()).c_str(), "写真", 0, 0, nullptr);
    NewLine(page);
    PageTable* ped = MakePedigreeTable(page, font);
    // Three generations of ancestors make 2 + 4 + 8 = 14 cells. The first one holds two lines of
    // text, which the screenshot test relies on.
    for (int i = 0; i < 14; ++i)
        SetPedigreeTableItemEx(page, ped, 0, 0, i < 2 ? 0xDDEEFF : white, i,
                               i == 0 ? "エイシンバラギモン\n1991 青鹿毛" : ("祖先" + std::to_string(i)).c_str(), 3, "S");
    NewLine(page);
    // The calls nest: table, line, column, then the column's own page, which is filled like any
    // other before the End calls close them in reverse order. EndDTable comes last because it lays
    // the nested pages out.
    DTTable* dt = BeginDTable(page);
    DTLine* line = BeginNewDTLine(dt);
    for (int c = 0; c < 2; ++c) {
        DTColumn* col = BeginDTColumn(line, nullptr, c ? 0xFFFFE0 : 0xE0FFFF, white, grey);
        PageObject* sub = GetDTColumnPageHandle(col);
        NewLine(sub);
        SetString(sub, c ? "右の欄" : "左の欄です", 0, font, 0, nullptr);
        NewLine(sub);
        const int w2[] = {6, 6};
        PageTable* st = MakeTable(sub, font, 2, 2, w2);
        SetTableItem(sub, st, 0, 0, white, 0, 0, 0, 0, "入れ子", 0, nullptr);
        SetTableItem(sub, st, 0, 0xFF, white, 1, 1, 2, 1, "9.9", 0, nullptr);
        NewLine(sub);
        EndDTColumn(col);
    }
    EndDTLine(line);
    EndDTable(dt);
    // This opens an empty last line, so the nested table stands in the last line but one. The
    // screenshot test looks for it there.
    NewLine(page);
    return page;
}

TEST_F(DrawTest, ScrolledPartialPaintsMatchTheWholePage) {
    ui::Bitmap photo(48, 36, 0x3060C0);
    PageObject* page = rich_page(font, photo);
    // The page must be larger than the view, or the scrolled cases would have little to compare.
    ASSERT_GT(GetPageWidth(page), 300);
    ASSERT_GT(GetPageHeight(page), 250);
    const QImage whole = snapshot(page);
    struct Case {
        int sx, sy, strips;
    };
    const Case cases[] = {{0, 0, 1}, {37, 20, 2}, {120, 61, 3}, {5, 210, 4}, {200, 150, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.sx << "," << c.sy << " in " << c.strips << " strips");
        QImage view(160, 110, QImage::Format_RGB32);
        view.fill(Qt::magenta);
        {
            ui::ImageDC dc(view);
            // A window repaints what was uncovered, strip by strip.
            const int h = view.height() / c.strips;
            for (int s = 0; s < c.strips; ++s) {
                // The last strip takes the remainder: 110 rows in 7 strips are 15 each, and the
                // seventh runs from 90 to 110.
                const int top = s * h, bottom = s + 1 == c.strips ? view.height() : top + h;
                // The scroll position belongs to the view's origin and not to the strip's corner,
                // so it stays the same for every strip.
                DrawPage(&dc, 0, top, view.width(), bottom - top, c.sx, c.sy, page);
            }
        }
        int wrong = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const int px = x + c.sx, py = y + c.sy;
                // Scrolled far enough, the view reaches past the page, where the whole picture has
                // no pixel to compare with.
                if (px >= whole.width() || py >= whole.height()) continue;
                wrong += view.pixel(x, y) != whole.pixel(px, py);
            }
        EXPECT_EQ(wrong, 0);
    }
    DeletePageObject(page);
}

TEST_F(DrawTest, BarCellsFillTheirShareOfTheCell) {
    PageObject* page = NewPageObject(nullptr, white, white, grey);
    NewLine(page);
    const int widths[] = {20};
    struct Case {
        const char* text;
        int percent;  // -1: shown as text
    };
    // "##" followed by a number makes a bar, and the number is held between 0 and 100: 150 fills
    // the cell and -5 leaves it without a bar. A single "#" is ordinary text.
    const Case cases[] = {{"##75", 75}, {"##0", 0}, {"##100", 100}, {"##150", 100}, {"##-5", 0}, {"#50", -1}};
    PageTable* t = MakeTable(page, font, static_cast<int>(std::size(cases)), 1, widths);
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r)
        ASSERT_EQ(SetTableItem(page, t, 0, 0x0000FF, white, 0, r, 0, 2, cases[r].text, 0, nullptr), 1);
    NewLine(page);
    const QImage img = snapshot(page);
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
        SCOPED_TRACE(cases[r].text);
        const ui::Rect& c = cell(t, 0, r).rect;
        // One row of pixels through the middle of the cell is enough to measure the bar's length.
        const int y = c.top + c.height() / 2;
        int red = 0;
        for (int x = 0; x < img.width(); ++x) red += colour_at(img, x, y) == 0x0000FFu;
        if (cases[r].percent >= 0) {
            // The length is rounded down: in a cell 125 wide, 75 percent is 93 pixels.
            EXPECT_EQ(red, c.width() * cases[r].percent / 100);
            if (red > 0) {
                EXPECT_EQ(colour_at(img, c.left, y), 0x0000FFu);
                // right is the first column outside the cell, so a full bar must end just before
                // it.
                EXPECT_NE(colour_at(img, c.right, y), 0x0000FFu) << "never past the cell";
            }
        } else {
            EXPECT_FALSE(ink_box(img, qRgb(255, 255, 255), c).empty()) << "the text is drawn";
        }
    }
    DeletePageObject(page);
}

// Every used cell's text fits its cell and leaves ink inside it only.
void expect_cells_drawn(const QImage& img, PageTable* t, ui::Handle font) {
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->columns; ++c) {
            const auto& cl = cell(t, c, r);
            if (!cl.used || cl.text.empty()) continue;
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r << " " << win::cp932_to_utf8(cl.text));
            // The size comes back as one 64-bit number with the width in the low half and the
            // height in the high half. A cell without a font of its own uses the table's.
            std::int64_t s = GetStringSize(nullptr, cl.font ? cl.font : font, cl.text.c_str());
            EXPECT_LE(s & 0xFFFFFFFF, cl.rect.width()) << "clipped";
            // The cell's background reaches one pixel beyond its rectangle.
            EXPECT_EQ(colour_at(img, cl.rect.left - 1, cl.rect.top - 1), cl.back_color);
            // The search area is one pixel larger on each side, so ink that leaves the rectangle
            // is found and not cut off.
            ui::Rect ink = ink_box(img, qrgb(cl.back_color), cl.rect.inflated(1, 1));
            EXPECT_FALSE(ink.empty());
            EXPECT_GE(ink.left, cl.rect.left);
            EXPECT_LE(ink.right, cl.rect.right);
        }
}

TEST_F(DrawTest, OddsTableScreenshot) {
    PageObject* page = NewPageObject(nullptr, white, white, grey);
    NewLine(page);
    SetString(page, "馬連オッズ 東京11R", 0, font, 0, nullptr);
    NewLine(page);
    PageTable* t = MakeQuinellaOddsTable(page, font, 18);
    ASSERT_NE(t, nullptr);
    // Each pair is set once with the lower number first, which makes 18 * 17 / 2 = 153 cells.
    for (int h = 1; h <= 18; ++h)
        for (int j = h + 1; j <= 18; ++j) {
            // Four places: what the quinella's odds column holds.
            char odds[16];
            // The remainder keeps the whole part to two digits, so the longest text is of the form
            // "99.9". For example, 7 and 16 give 112, hence "12.6".
            std::snprintf(odds, sizeof odds, "%d.%d", (h * j) % 100, j % 10);
            ASSERT_EQ(SetQuinellaOddsItemEx(page, t, font, 18, h, j, odds, h + j < 8 ? 0x0000FF : 0, white, 13, odds), 1);
        }
    NewLine(page);
    const QImage img = snapshot(page);
    ASSERT_TRUE(img.save(QString::fromStdString((artefact_dir() / "odds_table.png").string())));
    // The page's reported size must take in the whole table, since the image was made from it.
    EXPECT_LE(t->rect.right, img.width());
    EXPECT_LE(t->rect.bottom, img.height());
    expect_cells_drawn(img, t, font);
    // Bracket colours: heading 5 on bracket 3's red, runner 18's pink number in the last block.
    EXPECT_EQ(colour_at(img, cell(t, 8, 0).rect.left + 1, cell(t, 8, 0).rect.top - 1), 0x0000FFu);
    EXPECT_EQ(colour_at(img, cell(t, 0, 22).rect.left - 1, cell(t, 0, 22).rect.top - 1), 0xF9D6FFu);
    DeletePageObject(page);
}

TEST_F(DrawTest, PedigreePageScreenshot) {
    ui::Bitmap photo(48, 36, 0x3060C0);
    PageObject* page = rich_page(font, photo);
    const QImage img = snapshot(page);
    ASSERT_TRUE(img.save(QString::fromStdString((artefact_dir() / "pedigree_page.png").string())));
    PageTable* ped = nullptr;
    PageTable* table = nullptr;
    for (auto& line : page->lines)
        for (auto& item : line.items) {
            // The kind is checked before the cast. Tables inside the nested columns belong to
            // pages of their own and are not found by this loop.
            if (item->kind == PAGE_ITEM_PEDIGREE) ped = static_cast<PageTable*>(item.get());
            if (item->kind == PAGE_ITEM_TABLE) table = static_cast<PageTable*>(item.get());
        }
    ASSERT_NE(ped, nullptr);
    ASSERT_NE(table, nullptr);
    expect_cells_drawn(img, table, font);
    const int line_h = static_cast<int>(GetStringSize(nullptr, font, "漢") >> 32);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const auto& c = ped->pedigree[static_cast<std::size_t>(i)];
        EXPECT_EQ(colour_at(img, c.rect.left + c.rect.width() - 1, c.rect.bottom - 1), c.back_color);
        EXPECT_EQ(colour_at(img, c.rect.left - 2, c.rect.top + 1), grey) << "framed in the dark colour";
        ui::Rect ink = ink_box(img, qrgb(c.back_color), c.rect);
        ASSERT_FALSE(ink.empty());
        // Only the first cell may use two lines; ink lower down in another cell would mean that
        // its text was wrapped.
        EXPECT_LE(ink.bottom, c.rect.top + (i == 0 ? 2 : 1) * line_h);
    }
    // The second line of the first cell is drawn below the first.
    const auto& first = ped->pedigree[0];
    EXPECT_FALSE(ink_box(img, qrgb(first.back_color), {first.rect.left, first.rect.top + line_h, first.rect.right,
                                                         first.rect.top + 2 * line_h})
                     .empty());
    // The nested pages show their own backgrounds inside sunken frames.
    DTTable* dt = static_cast<DTTable*>(page->lines[page->lines.size() - 2].items[0].get());
    ASSERT_EQ(dt->kind, PAGE_ITEM_DTABLE);
    const auto& col = *dt->lines[0]->cols[1];
    EXPECT_EQ(colour_at(img, col.rect.right - 1, col.rect.bottom - 1), 0xFFFFE0u);
    EXPECT_EQ(colour_at(img, col.rect.left, col.rect.top + 3), grey);
    EXPECT_EQ(colour_at(img, col.rect.right, col.rect.top + 3), white);
    DeletePageObject(page);
}

// Words of a PDF page with their boxes, from pdftotext -bbox.
struct Word {
    double x0, y0, x1, y1;
    std::string text;  // UTF-8
};
std::vector<Word> words_of(const std::string& pdf, int page) {
    // Asking for the same first and last page limits the output to that one page.
    std::string html = canvas_test::run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                        " '" + pdf + "' - 2>/dev/null");
    std::vector<Word> out;
    // The pattern is built once and shared by all calls. Its five groups are the four sides of the
    // box and the text.
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    return out;
}
const Word* find_word(const std::vector<Word>& words, const char* cp932) {
    // The PDF tool answers in UTF-8 while the literals here are CP932, so the wanted word is
    // converted first. Only a whole word matches.
    const std::string want = win::cp932_to_utf8(cp932);
    // The pointer leads into the caller's vector and is good only as long as that vector lives
    // unchanged.
    for (const auto& w : words)
        if (w.text == want) return &w;
    return nullptr;
}

TEST_F(DrawTest, PrintedPagesInColourAndBlackThroughPdf) {
    const std::string pdf = (artefact_dir() / "printed_page.pdf").string();
    // A PDF left by an earlier run must not be taken for this run's output.
    std::filesystem::remove(pdf);
    ui::PrintSettings settings;
    settings.pdf_path = pdf;
    ui::PrinterDC printer(settings);
    auto print_font = ui::Font::point("ＭＳ ゴシック", 90, &printer);
    // The page is laid out with the screen font; this names the printer font that goes with it.
    set_cvfont(0, font, print_font->handle());
    set_mag(&printer, font, print_font->handle());
    // Nine points are 12 pixels at 96 dots per inch and 75 at 600. The ratio of 6.25 becomes 65
    // tenths.
    ASSERT_EQ(tfcanvas::magnification(), 65) << "9 points at 96 and at 600 dots per inch";

    ui::Bitmap photo(48, 36, 0x3060C0);
    PageObject* page = NewPageObject(nullptr, white, white, grey);
    NewLine(page);
    SetString(page, "出馬表 京都11R 天皇賞", 0x0000FF, font, 0, nullptr);
    NewLine(page);
    SetLineHorzLine(page);
    NewLine(page);
    const int wa[] = {4, 4, 4};
    PageTable* a = MakeTable(page, font, 2, 3, wa);
    SetTableItem(page, a, 0, 0, 0xE0E0E0, 0, 0, 0, 0, "左", 0, nullptr);
    SetTableItem(page, a, 0, 0, 0xE0E0E0, 1, 0, 1, 0, "中", 0, nullptr);
    SetTableItem(page, a, 0, 0, 0xE0E0E0, 2, 0, 2, 0, "右", 0, nullptr);
    // Cells before it in its row are unset: it still prints in its column.
    SetTableItem(page, a, 0, 0, white, 2, 1, 2, 1, "右端", 0, nullptr);
    NewLine(page);
    PageTable* q = MakeQuinellaOddsTable(page, font, 8);
    // Runner 1 is paired with 2 to 8, which gives the odds "12.3" to "18.3". The first and the
    // last are looked for in the PDF.
    for (int j = 2; j <= 8; ++j) SetQuinellaOddsItem(page, q, font, 8, 1, j, ("1" + std::to_string(j) + ".3").c_str(), 0, white);
    SetImage(page, std::to_string(photo.handle()).c_str(), nullptr, 0, 0, nullptr);
    NewLine(page);
    PageTable* ped = MakePedigreeTable(page, font);
    const char* ancestors[] = {"サクラホミレダキン", "ウルモナリガセテボー"};
    for (int i = 0; i < 14; ++i)
        SetPedigreeTableItem(page, ped, 0, 0, i, i < 2 ? ancestors[i] : ("祖先" + std::to_string(i)).c_str(), 0, nullptr);
    NewLine(page);
    DTTable* dt = BeginDTable(page);
    DTLine* line = BeginNewDTLine(dt);
    for (const char* text : {"左欄の文", "右欄の文"}) {
        DTColumn* col = BeginDTColumn(line, nullptr, 0xE0FFFF, white, grey);
        PageObject* sub = GetDTColumnPageHandle(col);
        NewLine(sub);
        SetString(sub, text, 0, font, 0, nullptr);
        NewLine(sub);
        EndDTColumn(col);
    }
    EndDTLine(line);
    EndDTable(dt);
    NewLine(page);
    const int after_dt[] = {8};
    PageTable* last = MakeTable(page, font, 1, 1, after_dt);
    SetTableItem(page, last, 0, 0, white, 0, 0, 0, 0, "最終行", 0, nullptr);
    NewLine(page);

    // Bitmaps and five-generation pedigrees are never printed.
    PageObject* unprinted = NewPageObject(nullptr, white, white, grey);
    NewLine(unprinted);
    SetImage(unprinted, std::to_string(photo.handle()).c_str(), nullptr, 0, 0, nullptr);
    NewLine(unprinted);
    PageTable* p5 = MakePedigree5Table(unprinted, font);
    // Five generations make 2 + 4 + 8 + 16 + 32 = 62 cells.
    for (int i = 0; i < 62; ++i) SetPedigree5TableItem(unprinted, p5, 0, 0, 0xDDEEFF, i, "五代血統", 0, nullptr);
    NewLine(unprinted);

    ASSERT_GT(printer.start_doc("page"), 0);
    printer.start_page();
    // The fourth argument chooses colour with 1 and black with 0. The same page is printed both
    // ways, as pages 1 and 2, and the unprinted kinds make page 3.
    PrintPage(&printer, 0, 0, 1, page);
    printer.end_page();
    printer.start_page();
    PrintPage(&printer, 0, 0, 0, page);
    printer.end_page();
    printer.start_page();
    PrintPage(&printer, 0, 0, 1, unprinted);
    printer.end_page();
    // The PDF is read only after the document has been ended.
    ASSERT_GT(printer.end_doc(), 0);
    DeletePageObject(page);
    DeletePageObject(unprinted);

    const std::string png = (artefact_dir() / "printed_page").string();
    // At 72 dots per inch one pixel is one point, and each page gets its own file with the page
    // number at the end.
    canvas_test::run("pdftoppm -r 72 -png '" + pdf + "' '" + png + "'");
    for (int n : {1, 2}) {
        SCOPED_TRACE(n == 1 ? "colour" : "black");
        auto words = words_of(pdf, n);
        for (const char* text : {"出馬表", "天皇賞", "左", "中", "右", "右端", "12.3", "18.3", "サクラホミレダキン",
                                 "ウルモナリガセテボー", "祖先13", "左欄の文", "右欄の文", "最終行"})
            EXPECT_NE(find_word(words, text), nullptr) << win::cp932_to_utf8(text);
        const Word* l = find_word(words, "左");
        const Word* m = find_word(words, "中");
        const Word* r = find_word(words, "右");
        const Word* far = find_word(words, "右端");
        const Word* odds = find_word(words, "12.3");
        const Word* dam = find_word(words, "ウルモナリガセテボー");
        const Word* right_col = find_word(words, "右欄の文");
        const Word* end = find_word(words, "最終行");
        // A missing word has already been reported above; this only keeps the comparisons from
        // following a null pointer.
        if (!l || !m || !r || !far || !odds || !dam || !right_col || !end) continue;
        EXPECT_GT(far->x0, m->x1) << "in its own column";
        // The longer text starts further left than the single character but must end at the same
        // edge, give or take 2 points.
        EXPECT_NEAR(far->x1, r->x1, 2.0) << "right-aligned in the same column";
        // The boxes count y downwards from the top of the paper, so a greater value lies lower.
        EXPECT_GT(odds->y0, far->y1) << "the second table below the first";
        EXPECT_GT(dam->y0, odds->y1);
        EXPECT_GT(right_col->y0, dam->y1);
        EXPECT_GT(right_col->x0, l->x1);
        EXPECT_GT(end->y0, right_col->y1) << "below the nested pages";

        QImage img(QString::fromStdString(png + "-" + std::to_string(n) + ".png"));
        ASSERT_FALSE(img.isNull());
        ui::Rect ink = ink_box(img, qRgb(255, 255, 255));
        ASSERT_FALSE(ink.empty());
        // Without the magnification the page would take up only a small corner of the paper.
        EXPECT_GT(ink.right, img.width() / 2);
        EXPECT_LT(ink.right, img.width() - 2) << "nothing runs off the paper";
        EXPECT_LT(ink.bottom, img.height() - 2);
        int coloured = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QRgb p = img.pixel(x, y);
                // Black, white and the greys of smoothed edges have nearly equal channels, so only
                // a spread of more than 60 counts as colour.
                coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60;
            }
        if (n == 1) EXPECT_GT(coloured, 100) << "bracket colours and blue text";
        else EXPECT_EQ(coloured, 0) << "black on white";
    }
    // Page 3 must exist and yet show neither words nor ink.
    EXPECT_TRUE(words_of(pdf, 3).empty());
    QImage blank(QString::fromStdString(png + "-3.png"));
    ASSERT_FALSE(blank.isNull());
    EXPECT_TRUE(ink_box(blank, qRgb(255, 255, 255)).empty());
}

TEST_F(DrawTest, WithoutMagnificationPrintingCollapsesToTheOrigin) {
    // The magnification is 0 until set_mag first runs and is never reset here, so this can be
    // tested only in a process where set_mag has not run yet.
    if (tfcanvas::magnification() != 0) GTEST_SKIP() << "set_mag ran earlier in this process";
    EXPECT_EQ(d2p(nullptr, 1000), 0);
    ui::Bitmap bmp(100, 100);
    ui::ImageDC dc(bmp);
    PageObject* page = NewPageObject(nullptr, 0x00FF00, white, grey);
    NewLine(page);
    SetString(page, "text", 0, font, 0, nullptr);
    NewLine(page);
    PrintPage(&dc, 10, 10, 1, page);
    // The page's background is green, so a fill would show at this pixel.
    EXPECT_EQ(colour_at(bmp.image(), 10, 10), white) << "a page of no size fills nothing";
    // The text still prints, at the origin.
    ui::Rect ink = ink_box(bmp.image(), qRgb(255, 255, 255));
    ASSERT_FALSE(ink.empty());
    // Every position is multiplied by 0 and lands on the origin given to PrintPage, so the ink
    // begins within a few pixels of x = 10.
    EXPECT_GE(ink.left, 10);
    EXPECT_LT(ink.left, 14);
    DeletePageObject(page);
}

}  // namespace
