// A program's letter icon (ui/letter_icon.h): the tile of the program's
// colour edge to edge, and the letter in white on it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "ui/letter_icon.h"
#include "ui_env.h"

namespace {

// Draws letter icons for two colour and letter pairs and checks their pixels: background at the
// border, a plausible amount of white for the letter, and a different picture for the second pair.
// The helper counts pure white only, so blended edge pixels are left out.
int white_pixels(const QImage& im) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (QColor(im.pixel(x, y)) == QColor(255, 255, 255)) ++n;
    return n;
}

TEST(LetterIcon, AWhiteLetterOnATileOfTheColour) {
    ui_test::app();
    auto icon = ui::letter_icon(ui::rgb(40, 120, 80), "理");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), (ui::Size{32, 32}));
    const QImage& im = icon->image();
    // The four corners and a point on the left edge must be bare tile, so neither a margin nor the
    // letter may reach them.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 16}})
        EXPECT_EQ(QColor(im.pixel(x, y)), QColor(40, 120, 80)) << x << "," << y;
    const int letter = white_pixels(im);
    // The bounds are loose: more than 40 white pixels, yet fewer than 512, half of the tile's
    // 1024.
    EXPECT_GT(letter, 40) << "the letter shows";
    EXPECT_LT(letter, 32 * 32 / 2) << "on the tile";
    icon->image().save(QString::fromStdString((ui_test::artefact_dir() / "letter-icon.png").string()));

    auto other = ui::letter_icon(ui::rgb(30, 70, 140), "予");
    EXPECT_EQ(QColor(other->image().pixel(0, 0)), QColor(30, 70, 140));
    EXPECT_NE(other->image().convertToFormat(QImage::Format_RGB32).copy(),
              im.convertToFormat(QImage::Format_RGB32).copy())
        << "another letter and colour";
}

}  // namespace
