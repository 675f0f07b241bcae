// Fonts that turn and write downwards: vertical faces ("@") with the fonts'
// own vertical forms, escapements, the width as a horizontal scale, on
// images and in a PDF.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/text.h"
#include "ui_env.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

class UiVerticalText : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// The dark pixels of an image area, cropped to their bounding box.
struct Ink {
    Rect box{0, 0, 0, 0};
    QImage mask;  // box-sized, 1 bit per pixel as black or white
    int count = 0;
    int width() const { return box.width(); }
    int height() const { return box.height(); }
    double cx = 0, cy = 0;  // centre of mass
};

Ink ink_of(const QImage& img, Rect area = {0, 0, 0, 0}) {
    if (area.empty()) area = {0, 0, img.width(), img.height()};
    Ink ink;
    Rect b{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
                ++ink.count;
                ink.cx += x;
                ink.cy += y;
            }
    if (!ink.count) return ink;
    ink.cx /= ink.count;
    ink.cy /= ink.count;
    ink.box = b;
    ink.mask = QImage(b.width(), b.height(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            ink.mask.setPixel(x, y, qGray(img.pixel(b.left + x, b.top + y)) < 128 ? 0xFF000000 : 0xFFFFFFFF);
    return ink;
}

// Share of pixels (of the larger mask) where two ink masks disagree, the
// masks laid over each other at their top-left corners.
double difference(const QImage& a, const QImage& b) {
    int w = std::max(a.width(), b.width()), h = std::max(a.height(), b.height());
    if (!w || !h) return 1;
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool da = x < a.width() && y < a.height() && qGray(a.pixel(x, y)) < 128;
            bool db = x < b.width() && y < b.height() && qGray(b.pixel(x, y)) < 128;
            differ += da != db;
        }
    return static_cast<double>(differ) / (w * h);
}

// How far two drawings of a glyph differ where they stand in their cells:
// the dark pixels of one area that the other lacks (and the other way
// round) over the dark pixels of both, at the best shift of up to `slack`
// pixels. 0 for the same glyph in the same place, near 1 for another.
double cell_difference(const QImage& a, Rect ra, const QImage& b, Rect rb, int slack) {
    auto dark = [](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
    };
    double best = 1;
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            int differ = 0, ink = 0;
            for (int y = 0; y < ra.height(); ++y)
                for (int x = 0; x < ra.width(); ++x) {
                    bool da = dark(a, ra.left + x, ra.top + y), db = dark(b, rb.left + x + dx, rb.top + y + dy);
                    differ += da != db;
                    ink += da + db;
                }
            if (ink) best = std::min(best, static_cast<double>(differ) / ink);
        }
    return best;
}

std::unique_ptr<Font> font(const char* face, int em, int width = 0, int escapement = 0) {
    FontSpec s;
    s.face = face;
    s.height = -em;
    s.width = width;
    s.escapement = escapement;
    return std::make_unique<Font>(s);
}

// Draws one text into a fresh white image and answers its ink.
QImage drawn(const Font& f, int x, int y, std::string_view text, int w = 600, int h = 600) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    ImageDC dc(img);
    dc.select_font(&f);
    dc.set_bk_mode(bk::transparent);
    dc.text_out(x, y, text);
    return img;
}

constexpr int kEm = 100;

// The page contents of a PDF: each stream with text in it, inflated.
std::vector<std::string> page_contents(const fs::path& pdf) {
    QFile f(QString::fromStdString(pdf.string()));
    std::vector<std::string> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray d = f.readAll();
    for (qsizetype at = d.indexOf("stream\n"); at >= 0; at = d.indexOf("stream\n", at + 1)) {
        if (at >= 3 && d.mid(at - 3, 3) == "end") continue;
        const qsizetype from = at + 7, to = d.indexOf("endstream", from);
        if (to < 0) break;
        const qsizetype dict = d.lastIndexOf("<<", at);
        if (dict < 0 || !d.mid(dict, at - dict).contains("/FlateDecode")) continue;
        // qUncompress wants the inflated size first; it grows from there.
        QByteArray z("\x00\x10\x00\x00", 4);
        z += d.mid(from, to - from);
        const QByteArray text = qUncompress(z);
        if (text.contains("BT")) out.emplace_back(text.constData(), static_cast<std::size_t>(text.size()));
    }
    return out;
}

// Graphics states saved and restored with nothing painted between.
int empty_states(const std::string& content) {
    static const char* const paints[] = {"f", "f*", "F", "S", "s", "B", "B*", "b", "b*", "Tj", "TJ", "'", "\"", "Do", "sh"};
    std::vector<bool> painted;
    int empty = 0;
    std::istringstream in(content);
    for (std::string w; in >> w;) {
        if (w == "q") {
            painted.push_back(false);
        } else if (w == "Q" && !painted.empty()) {
            const bool p = painted.back();
            painted.pop_back();
            if (!p) ++empty;
            else if (!painted.empty()) painted.back() = true;
        } else if (!painted.empty()) {
            for (const char* op : paints)
                if (w == op) painted.back() = true;
        }
    }
    return empty;
}

TEST_F(UiVerticalText, AVerticalFaceIsItsFaceWrittenDownwards) {
    EXPECT_EQ(family_for_face("@ＭＳ 明朝"), "IPAMincho");
    EXPECT_EQ(family_for_face("@ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(family_for_face("@ＭＳ Ｐ明朝"), "IPAPMincho");
    EXPECT_TRUE(font("@ＭＳ 明朝", kEm)->vertical());
    EXPECT_FALSE(font("ＭＳ 明朝", kEm)->vertical());
}

// Brackets, the long-vowel mark and the full stop have vertical forms in
// the IPA fonts: written downwards they are other glyphs than the upright
// horizontal ones; a kanji without one is the same glyph.
TEST_F(UiVerticalText, DoubleByteCharactersStandUprightInTheirVerticalForms) {
    struct Case {
        const char* text;
        bool own_form;
    };
    const Case cases[] = {{"（", true}, {"ー", true}, {"。", true}, {"漢", false}, {"馬", false}};
    auto across = font("ＭＳ ゴシック", kEm);
    auto down = font("@ＭＳ ゴシック", kEm, 0, -900);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ink h = ink_of(drawn(*across, 100, 100, c.text));
        // The column lies left of the reference point.
        Ink v = ink_of(drawn(*down, 300, 100, c.text));
        ASSERT_GT(h.count, 0);
        ASSERT_GT(v.count, 0);
        EXPECT_LE(v.box.right, 300);
        EXPECT_GE(v.box.left, 300 - 2 * kEm);
        EXPECT_GE(v.box.top, 100);
        // The em box: the horizontal cell at (100, 100), the upright one
        // just left of 300, where the line's em boxes stand.
        QImage hi = drawn(*across, 100, 100, c.text), vi = drawn(*down, 300, 100, c.text);
        double d = cell_difference(hi, {100, 100, 100 + kEm, 100 + kEm}, vi, {300 - kEm, 100, 300, 100 + kEm}, 3);
        if (c.own_form) {
            EXPECT_GT(d, 0.5) << "the vertical form";
        } else {
            EXPECT_LT(d, 0.1) << "the same glyph, upright";
        }
    }
    // Their shapes turn: the bracket opens downwards, the bar stands, the
    // stop sits in the upper right of its cell.
    Ink paren = ink_of(drawn(*down, 300, 100, "（"));
    EXPECT_GT(paren.width(), 2 * paren.height());
    Ink bar_across = ink_of(drawn(*across, 100, 100, "ー"));
    Ink bar = ink_of(drawn(*down, 300, 100, "ー"));
    EXPECT_GT(bar_across.width(), 3 * bar_across.height());
    EXPECT_GT(bar.height(), 3 * bar.width());
    Ink stop = ink_of(drawn(*down, 300, 100, "。"));
    Ink cell = ink_of(drawn(*down, 300, 100, "■"));
    EXPECT_GT(stop.cx, (cell.box.left + cell.box.right) / 2.0);
    EXPECT_LT(stop.cy, (cell.box.top + cell.box.bottom) / 2.0);
}

TEST_F(UiVerticalText, SingleByteCharactersLieTurnedAQuarterClockwise) {
    auto across = font("ＭＳ ゴシック", kEm);
    auto down = font("@ＭＳ ゴシック", kEm, 0, -900);
    Ink h = ink_of(drawn(*across, 100, 100, "AB"));
    Ink v = ink_of(drawn(*down, 300, 100, "AB"));
    ASSERT_GT(h.count, 0);
    EXPECT_GT(h.width(), h.height());
    EXPECT_GT(v.height(), v.width()) << "the letters follow each other down the column";
    EXPECT_EQ(v.height(), h.width());
    EXPECT_EQ(v.width(), h.height());
    QImage turned = h.mask.transformed(QTransform().rotate(90));
    EXPECT_LT(difference(turned, v.mask), 0.03) << "A above B, each turned clockwise";
    // A single-byte character advances by its width, a double-byte one by
    // the em: two letters and a kanji take two ems down the column.
    Ink mixed = ink_of(drawn(*down, 300, 100, "AB漢"));
    EXPECT_NEAR(mixed.box.bottom - 100, 2 * kEm, kEm / 8);
}

// The trend arrow turned by the five rotated fonts' escapements: it points
// where the escapement turns the baseline, and turns about its reference
// point.
TEST_F(UiVerticalText, TheArrowTurnsAboutItsReferencePoint) {
    struct Case {
        int escapement;
        int dx, dy;  // where the arrow points
    };
    const Case cases[] = {{0, 1, 0}, {900, 0, -1}, {1800, -1, 0}, {-900, 0, 1}};
    const int x = 300, y = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapement);
        auto f = font("ＭＳ 明朝", kEm, 0, c.escapement);
        Ink ink = ink_of(drawn(*f, x, y, "→"));
        ASSERT_GT(ink.count, 0);
        // The ink lies on the side of the reference point the baseline runs to.
        if (c.dx) {
            EXPECT_EQ(ink.cx > x, c.dx > 0);
        } else {
            EXPECT_EQ(ink.cy > y, c.dy > 0);
        }
        // The head carries more ink than the tail.
        auto mass = [&](bool far) {
            int n = 0;
            for (int yy = ink.box.top; yy < ink.box.bottom; ++yy)
                for (int xx = ink.box.left; xx < ink.box.right; ++xx) {
                    if (qGray(ink.mask.pixel(xx - ink.box.left, yy - ink.box.top)) >= 128) continue;
                    double t = c.dx ? (xx - ink.box.left) / double(ink.width()) : (yy - ink.box.top) / double(ink.height());
                    if ((c.dx ? c.dx : c.dy) < 0) t = 1 - t;
                    n += far ? t > 0.75 : t < 0.25;
                }
            return n;
        };
        EXPECT_GT(mass(true), mass(false) * 3 / 2);
        if (c.dx) {
            EXPECT_GT(ink.width(), ink.height());
        } else {
            EXPECT_GT(ink.height(), ink.width());
        }
    }
}

// The width is a single-byte character's: half the em leaves the glyphs as
// designed, a quarter halves them, the em doubles them; along a column of
// a vertical face it scales the column.
TEST_F(UiVerticalText, TheWidthScalesTheInk) {
    struct Case {
        const char* face;
        int width;
        double scale;
    };
    const Case cases[] = {{"ＭＳ ゴシック", 0, 1.0},       {"ＭＳ ゴシック", kEm / 2, 1.0}, {"ＭＳ ゴシック", kEm / 4, 0.5},
                          {"ＭＳ 明朝", kEm / 4, 0.5},      {"ＭＳ ゴシック", kEm, 2.0},     {"ＭＳ Ｐ明朝", kEm / 4, 0.5},
                          {"@ＭＳ ゴシック", kEm / 4, 0.5}, {"@ＭＳ 明朝", kEm, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.width));
        bool vertical = c.face[0] == '@';
        auto plain = font(c.face, kEm, 0, vertical ? -900 : 0);
        auto scaled = font(c.face, kEm, c.width, vertical ? -900 : 0);
        for (const char* text : {"漢字", "AB"}) {
            Ink a = ink_of(drawn(*plain, vertical ? 500 : 20, 20, text, 700, 500));
            Ink b = ink_of(drawn(*scaled, vertical ? 500 : 20, 20, text, 700, 500));
            int along_a = vertical ? a.height() : a.width(), along_b = vertical ? b.height() : b.width();
            int across_a = vertical ? a.width() : a.height(), across_b = vertical ? b.width() : b.height();
            EXPECT_NEAR(along_b, along_a * c.scale, 3 + along_a * 0.03) << text;
            EXPECT_NEAR(across_b, across_a, 2) << text;
        }
        // What the layer measures is what it draws.
        QImage img(10, 10, QImage::Format_RGB32);
        ImageDC dc(img);
        dc.select_font(plain.get());
        int w0 = dc.text_extent("漢字AB").cx;
        dc.select_font(scaled.get());
        EXPECT_NEAR(dc.text_extent("漢字AB").cx, w0 * c.scale, 2);
    }
}

// The same on a printer: a PDF at 600 dpi, read back as pixels.
TEST_F(UiVerticalText, TheSameInAPdf) {
    auto pdf = ui_test::artefact_dir() / "vertical.pdf";
    fs::remove(pdf);
    PrintSettings s;
    s.pdf_path = pdf.string();
    s.margin_left_mm = s.margin_top_mm = s.margin_right_mm = s.margin_bottom_mm = 0;
    const int em = 400;  // 600 dpi pixels: 48 points
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("縦書き"), 0);
        ASSERT_GT(dc.start_page(), 0);
        dc.set_bk_mode(bk::transparent);
        auto across = font("ＭＳ ゴシック", em);
        auto down = font("@ＭＳ ゴシック", em, 0, -900);
        auto narrow = font("ＭＳ ゴシック", em, em / 4);
        auto up = font("ＭＳ 明朝", em, 0, 900);
        dc.select_font(across.get());
        dc.text_out(200, 200, "（");
        dc.text_out(200, 800, "ー");
        dc.text_out(200, 1400, "漢字");
        dc.select_font(down.get());
        dc.text_out(1600, 200, "（");
        dc.text_out(1600, 800, "ー");
        dc.text_out(2600, 200, "AB");
        dc.select_font(narrow.get());
        dc.text_out(1200, 1400, "漢字");
        dc.select_font(up.get());
        dc.text_out(2200, 2400, "→");
        ASSERT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.end_doc(), 0);
    }
    auto png = ui_test::artefact_dir() / "vertical";
    ui_test::run("pdftoppm -r 150 -singlefile -png '" + pdf.string() + "' '" + png.string() + "'");
    QImage page(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(page.isNull());
    // 150 dpi is a quarter of the printer's 600.
    auto area = [](int x, int y, int w, int h) { return Rect{x / 4, y / 4, (x + w) / 4, (y + h) / 4}; };
    Ink paren_h = ink_of(page, area(200, 200, em, em + 100));
    Ink paren_v = ink_of(page, area(1600 - em - 100, 200, em + 100, em));
    Ink bar_h = ink_of(page, area(200, 800, em, em + 100));
    Ink bar_v = ink_of(page, area(1600 - em - 100, 800, em + 100, em));
    ASSERT_GT(paren_h.count, 0);
    ASSERT_GT(paren_v.count, 0);
    EXPECT_GT(paren_h.height(), paren_h.width());
    EXPECT_GT(paren_v.width(), paren_v.height());
    EXPECT_GT(bar_h.width(), 3 * bar_h.height());
    EXPECT_GT(bar_v.height(), 3 * bar_v.width());
    Ink ab = ink_of(page, area(2600 - em - 100, 200, em + 100, 2 * em));
    EXPECT_GT(ab.height(), ab.width());
    Ink wide = ink_of(page, area(200, 1400, 2 * em + 100, em + 100));
    Ink narrow = ink_of(page, area(1200, 1400, 2 * em, em + 100));
    EXPECT_NEAR(narrow.width(), wide.width() / 2.0, 4);
    EXPECT_NEAR(narrow.height(), wide.height(), 2);
    Ink arrow = ink_of(page, area(2200, 2400 - 2 * em, em + 100, 2 * em));
    EXPECT_GT(arrow.height(), arrow.width()) << "the arrow points up";
}

// Columns of upright characters on a printer: each character in a frame of
// its own, and no graphics state written that nothing is drawn in beyond
// what a page with a single one has (pages of such columns once spent a sixth
// of their bytes, and much of their time, on them).
TEST_F(UiVerticalText, UprightCharactersInAPdfWriteNoIdleGraphicsStates) {
    auto pdf = ui_test::artefact_dir() / "vertical_column.pdf";
    fs::remove(pdf);
    PrintSettings s;
    s.pdf_path = pdf.string();
    const int em = 100;
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("縦の列"), 0);
        auto down = font("@ＭＳ 明朝", em, 0, -900);
        auto across = font("ＭＳ 明朝", em);
        dc.set_bk_mode(bk::transparent);
        // A page with one upright character: what any page has.
        ASSERT_GT(dc.start_page(), 0);
        dc.select_font(down.get());
        dc.text_out(1200, 200, "字");
        dc.select_font(across.get());
        dc.text_out(200, 1200, "横");
        ASSERT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.start_page(), 0);
        for (int col = 0; col < 3; ++col) {
            dc.select_font(down.get());
            dc.text_out(1200 - col * 200, 200, "縦書きの列（一）");
            // Cell by cell, as the newspaper sheets write their columns.
            for (int i = 0; i < 4; ++i) dc.text_out(600 - col * 200, 200 + i * em, "字");
            dc.select_font(across.get());
            dc.text_out(200, 1200 + col * 200, "横");
        }
        ASSERT_GT(dc.end_page(), 0);
        // The last page closes the document's state: not compared.
        ASSERT_GT(dc.start_page(), 0);
        dc.text_out(200, 1200, "横");
        ASSERT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.end_doc(), 0);
    }
    const std::vector<std::string> pages = page_contents(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(empty_states(pages[1]), empty_states(pages[0]));
    // Every character is still there.
    std::string text = ui_test::run("pdftotext -raw '" + pdf.string() + "' -");
    for (const char* c : {"縦", "書", "列", "字", "横"}) EXPECT_NE(text.find(win::cp932_to_utf8(c)), std::string::npos) << c;
}

}  // namespace
