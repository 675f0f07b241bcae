// Drawing: text in the mapped fonts, clipping, edges, XOR lines, bitmaps,
// printing to PDF.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <fstream>

#include "stderr_capture.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;

class DcTest : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// Bounding box of the pixels that differ from the background.
Rect ink_box(const QImage& img, QRgb background) {
    Rect box{img.width(), img.height(), 0, 0};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

struct FaceCase {
    const char* face;
    const char* family;
    bool fixed;
};

TEST_F(DcTest, JapaneseTextInEachMappedFontStaysInsideItsExtentAndTheClip) {
    const FaceCase cases[] = {{"ＭＳ ゴシック", "IPAGothic", true},
                              {"ＭＳ Ｐゴシック", "IPAPGothic", false},
                              {"ＭＳ 明朝", "IPAMincho", true},
                              {"ＭＳ Ｐ明朝", "IPAPMincho", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(family_for_face(c.face), c.family);
        auto font = Font::point(c.face, 120);  // 12 points: 16 pixels on the screen
        EXPECT_EQ(QFontInfo(font->qfont()).family().toStdString(), c.family) << "the font must be installed";
        Bitmap bmp(300, 60);
        ImageDC dc(bmp);
        dc.select_font(font.get());
        dc.set_bk_mode(bk::transparent);
        const char* text = "出馬表 京都11R";
        Size ext = dc.text_extent(text);
        TextMetrics tm = dc.text_metrics();
        EXPECT_EQ(ext.cy, tm.height);
        EXPECT_GE(tm.height, 16);
        EXPECT_LE(tm.height, 20);
        if (c.fixed) {
            // One full-width character is as wide as two single-byte ones.
            EXPECT_EQ(dc.text_extent("漢").cx, 2 * dc.text_extent("A").cx);
            EXPECT_EQ(tm.ave_char_width, dc.text_extent("A").cx);
        }
        dc.text_out(10, 5, text);
        Rect ink = ink_box(bmp.image(), qRgb(255, 255, 255));
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, 10);
        EXPECT_GE(ink.top, 5);
        EXPECT_LE(ink.right, 10 + ext.cx + 1);
        EXPECT_LE(ink.bottom, 5 + ext.cy);
        EXPECT_GT(ink.width(), ext.cx / 2);

        // Clipped: nothing outside the clip rectangle.
        Bitmap clipped(300, 60);
        ImageDC cdc(clipped);
        cdc.select_font(font.get());
        cdc.set_bk_mode(bk::transparent);
        Rect clip{20, 0, 60, 60};
        cdc.intersect_clip_rect(clip);
        cdc.text_out(10, 5, text);
        Rect cink = ink_box(clipped.image(), qRgb(255, 255, 255));
        ASSERT_FALSE(cink.empty());
        EXPECT_GE(cink.left, clip.left);
        EXPECT_LE(cink.right, clip.right);
    }
}

// A text drawn by a DC on an image shows as the painter draws it from its
// own layout at the same baseline, in each mapped face, whatever the text:
// kana and kanji, figures, half-width kana, kerned Latin, blanks, marks.
// Each text is drawn and measured twice, the second time from what the
// first kept.
TEST_F(DcTest, TextOnAnImageShowsAsThePaintersOwnLayoutDrawsIt) {
    const char* faces[] = {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"};
    const char* texts[] = {
        "出馬表 京都11R", "ケッカ01", "1.34.5", "ﾊﾝｶｸ ｶﾀｶﾅ", "AVAWAY To. Wa Yo fi ffi office",
        "  two  spaces  ", "（北）前田　◎○▲△", "2008年 1月 5日京都12レースを計算中です．", "+03E7 -12 99999",
    };
    for (const char* face : faces) {
        auto font = Font::point(face, 90);
        for (const char* text : texts) {
            SCOPED_TRACE(win::cp932_to_utf8(face) + " " + win::cp932_to_utf8(text));
            const QString qtext = QString::fromStdString(win::cp932_to_utf8(text));
            // Left aligned at 7, then right aligned to end at 413 (placed
            // by the text's advance).
            for (int pass = 0; pass < 4; ++pass) {
                const bool right = pass >= 2;
                Bitmap bmp(420, 30);
                {
                    ImageDC dc(bmp);
                    dc.select_font(font.get());
                    dc.set_bk_mode(bk::transparent);
                    if (right) dc.set_text_align(ta::right);
                    dc.text_out(right ? 413 : 7, 4, text);
                    EXPECT_EQ(dc.text_extent(text).cx,
                              QFontMetrics(font->qfont(), &bmp.image()).horizontalAdvance(qtext));
                }
                QImage expected(bmp.image().size(), bmp.image().format());
                expected.fill(Qt::white);
                {
                    QPainter p(&expected);
                    p.setFont(font->qfont());
                    p.setPen(Qt::black);
                    const QFontMetrics fm(font->qfont(), &expected);
                    p.drawText(QPointF(right ? 413 - fm.horizontalAdvance(qtext) : 7, 4 + fm.ascent()), qtext);
                }
                EXPECT_TRUE(bmp.image() == expected) << "pass " << pass;
                if (bmp.image() != expected) {
                    bmp.image().save(QString::fromStdString((ui_test::artefact_dir() / "dc_text_drawn.png").string()));
                    expected.save(QString::fromStdString((ui_test::artefact_dir() / "dc_text_expected.png").string()));
                }
            }
        }
    }
}

TEST_F(DcTest, DrawTextAlignsCentresVerticallyAndHandlesPrefixes) {
    auto font = Font::point("ＭＳ ゴシック", 90);
    Bitmap bmp(200, 40);
    ImageDC dc(bmp);
    dc.select_font(font.get());
    dc.set_bk_mode(bk::opaque);
    dc.set_bk_color(rgb(0, 0, 255));
    dc.set_text_color(rgb(255, 255, 255));
    Rect r{0, 0, 200, 40};
    Size ext = dc.text_extent("R&D");
    dc.draw_text("R&D", r, dt::right | dt::vcenter | dt::single_line | dt::no_prefix);
    // Opaque text fills exactly its extent with the background colour.
    Rect blue = ink_box(bmp.image(), qRgb(255, 255, 255));
    EXPECT_EQ(blue.right, 200);
    EXPECT_EQ(blue.left, 200 - ext.cx);
    EXPECT_EQ(blue.top, (40 - ext.cy) / 2);
    EXPECT_EQ(blue.height(), ext.cy);

    Rect calc{0, 0, 0, 0};
    dc.draw_text("&File", calc, dt::calc_rect | dt::single_line);
    EXPECT_EQ(calc.width(), dc.text_extent("File").cx) << "the mnemonic mark takes no room";
    Rect two{0, 0, 100, 0};
    EXPECT_EQ(dc.draw_text("一\n二", two, dt::calc_rect), 2 * ext.cy);
}

TEST_F(DcTest, EdgesLinesAndTheXorDragLine) {
    Bitmap bmp(40, 40);
    ImageDC dc(bmp);
    Rect r{5, 5, 25, 25};
    dc.draw_edge(r, edge::raised, edge::rect | edge::adjust);
    EXPECT_EQ(r, (Rect{7, 7, 23, 23}));
    const QImage& img = bmp.image();
    auto px = [&](int x, int y) { return rgb(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y)), qBlue(img.pixel(x, y))); };
    EXPECT_EQ(px(5, 10), sys_color(syscolor::light));
    EXPECT_EQ(px(24, 10), sys_color(syscolor::dk_shadow));
    EXPECT_EQ(px(6, 10), sys_color(syscolor::btn_highlight));
    EXPECT_EQ(px(23, 10), sys_color(syscolor::btn_shadow));

    // A line leaves out its end point.
    dc.select_pen({ps::solid, 1, rgb(255, 0, 0)});
    dc.move_to(0, 30);
    dc.line_to(10, 30);
    EXPECT_EQ(px(0, 30), rgb(255, 0, 0));
    EXPECT_EQ(px(9, 30), rgb(255, 0, 0));
    EXPECT_EQ(px(10, 30), rgb(255, 255, 255));

    // Drawn twice in exclusive-or mode the drag line leaves no trace.
    QImage before = img.copy();
    dc.set_rop2(r2::xor_pen);
    dc.select_pen({ps::solid, 1, rgb(255, 255, 255)});
    dc.move_to(15, 0);
    dc.line_to(15, 40);
    EXPECT_EQ(px(15, 0), rgb(0, 0, 0)) << "white xor white is black";
    dc.move_to(15, 0);
    dc.line_to(15, 40);
    EXPECT_EQ(img, before);
}

// A window of no size yet (a grid whose window is still being laid out)
// drawn on outside painting: nothing is drawn and nothing said on stderr
// (Qt's painter cannot begin on an empty surface); sized, the same drawing
// reaches its surface.
class PlainWindow : public Window {
public:
    ~PlainWindow() override { destroy(); }
};

TEST_F(DcTest, AClientDCOfAWindowOfNoSizeDrawsNothingAndSaysNothing) {
    PlainWindow top;
    ASSERT_TRUE(top.create(nullptr, ws::overlapped | ws::visible, {0, 0, 200, 100}, "窓"));
    PlainWindow pane;
    ASSERT_TRUE(pane.create(&top, ws::child | ws::visible, {0, 0, 0, 0}));
    ui_test::app().process_events();
    ASSERT_TRUE(pane.client_rect().right == 0 || pane.client_rect().bottom == 0);
    auto draw = [&] {
        ClientDC dc(pane);
        dc.fill_rect({0, 0, 40, 20}, rgb(255, 0, 0));
        dc.frame_rect({2, 2, 12, 8}, rgb(0, 0, 255));
        dc.select_pen({ps::solid, 1, rgb(0, 128, 0)});
        dc.move_to(0, 5);
        dc.line_to(20, 5);
        dc.text_out(0, 0, "木村");
    };
    std::string said;
    {
        testsupport::StderrCapture err;
        draw();
        said = err.text();
    }
    EXPECT_EQ(said, "");
    // Measuring, which uses the same scratch image, is as before.
    ScreenDC measure;
    EXPECT_GT(measure.text_extent("木村").cx, 0);
    pane.move({0, 0, 40, 20});
    ui_test::app().process_events();
    draw();
    const QImage& img = *pane.surface();
    ASSERT_FALSE(img.isNull());
    // Right of the text and below the line: the fill.
    EXPECT_EQ(img.pixelColor(38, 18), QColor(255, 0, 0)) << "drawn once the window has a size";
}

TEST_F(DcTest, BitmapsCopyStretchAndTileFromTheirOrigin) {
    Bitmap tile(4, 4, rgb(0, 0, 0));
    {
        ImageDC t(tile);
        t.fill_rect({0, 0, 2, 2}, rgb(255, 0, 0));
    }
    Bitmap bmp(20, 20);
    ImageDC dc(bmp);
    dc.tile_bitmap({0, 0, 20, 20}, tile, {-1, -1});
    const QImage& img = bmp.image();
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));  // tile pixel (1, 1)
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));    // tile pixel (2, 2)
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 0, 0));  // next tile starts at 3
    Bitmap big(20, 20);
    ImageDC bdc(big);
    bdc.stretch_blt(0, 0, 8, 8, tile, 0, 0, 4, 4);
    EXPECT_EQ(big.image().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(big.image().pixel(4, 4), qRgb(0, 0, 0));
    bdc.bit_blt(10, 10, 2, 2, tile, 0, 0);
    EXPECT_EQ(big.image().pixel(11, 11), qRgb(255, 0, 0));
    EXPECT_EQ(big.image().pixel(12, 12), qRgb(255, 255, 255));
}

TEST_F(DcTest, CursorFromABitmapLeavesTheClearColourSeeThroughAndKeepsItsHotSpot) {
    const Color clear = rgb(255, 0, 255);
    Bitmap img(8, 8, clear);
    {
        ImageDC dc(img);
        dc.fill_rect({2, 2, 4, 4}, rgb(0, 0, 0));
    }
    Cursor keyed = Cursor::from_bitmap(img, {3, 1}, clear);
    QImage shown = keyed.qcursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(keyed.qcursor().hotSpot(), QPoint(3, 1));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(2, 2), qRgba(0, 0, 0, 255));
    // Without a clear colour every pixel stays solid.
    Cursor solid = Cursor::from_bitmap(img, {3, 1});
    EXPECT_EQ(qAlpha(solid.qcursor().pixmap().toImage().pixel(0, 0)), 255);
}

TEST_F(DcTest, PrinterContextWritesAPdfWithItsTextAndThePrintersGeometry) {
    auto dir = ui_test::artefact_dir();
    auto pdf = dir / "printer_dc.pdf";
    std::filesystem::remove(pdf);
    PrintSettings settings;
    settings.pdf_path = pdf.string();
    {
        PrinterDC dc(settings);
        EXPECT_EQ(dc.device_caps(caps::logpixels_y), 600);
        EXPECT_EQ(dc.device_caps(caps::technology), caps::dt_raster_printer);
        // A4 less 5 mm margins at 600 dpi.
        EXPECT_NEAR(dc.device_caps(caps::horz_res), (210 - 10) / 25.4 * 600, 8);
        EXPECT_NEAR(dc.device_caps(caps::vert_res), (297 - 10) / 25.4 * 600, 8);
        EXPECT_NEAR(dc.device_caps(caps::physical_width), 210 / 25.4 * 600, 8);
        ASSERT_GT(dc.start_doc("出馬表"), 0);
        auto font = Font::point("ＭＳ 明朝", 100, &dc);
        EXPECT_EQ(font->spec().height, -83);
        dc.select_font(font.get());
        EXPECT_NEAR(dc.text_metrics().height, 83, 14);
        ASSERT_GT(dc.start_page(), 0);
        dc.text_out(100, 100, "第1ページ 出馬表");
        Rect frame{100, 300, 2000, 600};
        dc.draw_3d_rect(frame, rgb(0, 0, 0), rgb(0, 0, 0));
        dc.end_page();
        dc.start_page();
        dc.text_out(100, 100, "第2ページ 京都");
        dc.end_page();
        ASSERT_GT(dc.end_doc(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::string text = ui_test::run("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find(win::cp932_to_utf8("第1ページ 出馬表")), std::string::npos) << text;
    EXPECT_NE(text.find(win::cp932_to_utf8("第2ページ 京都")), std::string::npos) << text;
    EXPECT_NE(text.find('\f'), std::string::npos) << "two pages";
    // The page as an image: the frame is where the printer context put it.
    auto png = dir / "printer_dc";
    ui_test::run("pdftoppm -r 60 -f 1 -l 1 -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
    QImage page(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(page.isNull());
    // 60 dpi is a tenth of 600: the frame's top-left corner at the printable
    // origin (5 mm = 11.8 px at 60 dpi) plus (10, 30).
    int fx = static_cast<int>(5 / 25.4 * 60 + 10), fy = static_cast<int>(5 / 25.4 * 60 + 30);
    bool dark = false;
    for (int dy = -1; dy <= 1 && !dark; ++dy)
        for (int dx = 0; dx <= 50 && !dark; ++dx) dark = qGray(page.pixel(fx + dx, fy + dy)) < 128;
    EXPECT_TRUE(dark) << "frame line at the expected place";
}

// A printer's text may wait to be drawn with the text after it (one text
// object for many calls); it still goes on its own page, under whatever is
// drawn over it afterwards and inside the clip it was drawn with.
TEST_F(DcTest, PrintedTextStaysOnItsPageUnderLaterDrawingAndInItsClip) {
    auto dir = ui_test::artefact_dir();
    auto pdf = dir / "printer_dc_order.pdf";
    std::filesystem::remove(pdf);
    PrintSettings settings;
    settings.pdf_path = pdf.string();
    const Rect cover{50, 50, 1800, 450};
    {
        PrinterDC dc(settings);
        ASSERT_GT(dc.start_doc("order"), 0);
        auto font = Font::point("ＭＳ ゴシック", 200, &dc);
        dc.select_font(font.get());
        dc.set_bk_mode(bk::transparent);
        dc.set_text_color(rgb(255, 0, 0));
        // Page 1: two texts, the second in cells; nothing else.
        ASSERT_GT(dc.start_page(), 0);
        dc.text_out(100, 100, "ALPHA");
        const int cells[4] = {150, 150, 150, 150};
        dc.ext_text_out(100, 300, 0, nullptr, "BETA", cells);
        dc.end_page();
        // Page 2: a text, then a fill over it.
        ASSERT_GT(dc.start_page(), 0);
        dc.text_out(100, 100, "GAMMA");
        dc.fill_rect(cover, rgb(0, 0, 255));
        dc.end_page();
        // Page 3: a text, then a clip that leaves it out and another text
        // inside the clip.
        ASSERT_GT(dc.start_page(), 0);
        dc.text_out(100, 100, "DELTA");
        const Rect far{3000, 3000, 4000, 3400};
        dc.select_clip_rect(&far);
        dc.text_out(3000, 3000, "EPSILON");
        dc.end_page();
        ASSERT_GT(dc.end_doc(), 0);
    }
    auto page_text = [&](int page) {
        return ui_test::run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                            pdf.string() + "' -");
    };
    const std::string one = page_text(1), two = page_text(2), three = page_text(3);
    EXPECT_NE(one.find("ALPHA"), std::string::npos) << one;
    EXPECT_NE(one.find("BETA"), std::string::npos) << one;
    EXPECT_EQ(one.find("GAMMA"), std::string::npos) << one;
    EXPECT_NE(two.find("GAMMA"), std::string::npos) << two;
    EXPECT_EQ(two.find("ALPHA"), std::string::npos) << two;
    EXPECT_EQ(two.find("BETA"), std::string::npos) << two;
    EXPECT_NE(three.find("DELTA"), std::string::npos) << three;
    EXPECT_NE(three.find("EPSILON"), std::string::npos) << three;
    // Red ink in the covered area of a page at 60 dpi (a tenth of the
    // printer's resolution, from the 5 mm margin).
    auto red_ink = [&](int page) {
        auto png = dir / ("printer_dc_order_" + std::to_string(page));
        ui_test::run("pdftoppm -r 60 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                     " -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
        QImage img(QString::fromStdString(png.string() + ".png"));
        EXPECT_FALSE(img.isNull());
        const int m = static_cast<int>(5 / 25.4 * 60);
        int red = 0;
        for (int y = m + cover.top / 10 + 1; y < m + cover.bottom / 10 - 1 && y < img.height(); ++y)
            for (int x = m + cover.left / 10 + 1; x < m + cover.right / 10 - 1 && x < img.width(); ++x)
                if (qRed(img.pixel(x, y)) > 128 && qGreen(img.pixel(x, y)) < 128 && qBlue(img.pixel(x, y)) < 128) ++red;
        return red;
    };
    EXPECT_GT(red_ink(1), 20) << "the texts are drawn";
    EXPECT_EQ(red_ink(2), 0) << "the fill covers the text drawn before it";
    EXPECT_GT(red_ink(3), 20) << "the text keeps the clip it was drawn in";
}

TEST_F(DcTest, AbortedPrintJobLeavesNoFile) {
    auto pdf = ui_test::artefact_dir() / "aborted.pdf";
    std::filesystem::remove(pdf);
    PrintSettings settings;
    settings.pdf_path = pdf.string();
    PrinterDC dc(settings);
    ASSERT_GT(dc.start_doc("x"), 0);
    dc.start_page();
    dc.text_out(0, 0, "x");
    dc.abort_doc();
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
