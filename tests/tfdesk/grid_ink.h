#pragma once
// Whether a grid cell, as painted, shows its caption whole: the ink inside
// the cell (less its ring and lines) is as wide as the caption drawn alone,
// unclipped, in the grid's font. The grid must have painted (its window
// shown, events processed) and the cell must be in view.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>

#include "tfmatrix.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/text.h"

namespace desktest {

// The box of the pixels in area that differ from back.
inline ui::Rect ink_in(const QImage& img, const ui::Rect& area, QRgb back) {
    ui::Rect box{area.right, area.bottom, area.left, area.top};
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, img.height()); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, img.width()); ++x) {
            if ((img.pixel(x, y) | 0xFF000000u) == (back | 0xFF000000u)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

inline ::testing::AssertionResult grid_text_whole(CTfmatrix& g, int view_row, int col) {
    const CTfmCellData cell = g.GetViewCell(view_row, col);
    const std::string text = cell.caption;
    const std::string shown = win::cp932_to_utf8(text);
    if (text.empty()) return ::testing::AssertionFailure() << "no text in row " << view_row << " column " << col;
    ui::Rect r;
    if (!g.GetCellRect(view_row, col, r)) return ::testing::AssertionFailure() << shown << ": no cell";
    const ui::Point tl = g.screen_to_client({r.left, r.top});
    const ui::Rect inner = ui::Rect{tl.x, tl.y, tl.x + r.width(), tl.y + r.height()}.inflated(-2, -2);
    const QImage* img = g.surface();
    if (!img || inner.empty()) return ::testing::AssertionFailure() << shown << ": not painted";
    const QRgb back = img->pixel(std::clamp(inner.left, 0, img->width() - 1), std::clamp(inner.top, 0, img->height() - 1));
    const ui::Rect ink = ink_in(*img, inner, back);
    auto font = ui::Font::point("ＭＳ ゴシック", 90, nullptr, cell.bold ? ui::fw::bold : ui::fw::normal);
    ui::Bitmap alone(800, 40);
    ui::ImageDC dc(alone);
    dc.select_font(font.get());
    dc.set_bk_mode(ui::bk::transparent);
    dc.text_out(10, 10, text);
    const ui::Rect whole = ink_in(alone.image(), {0, 0, 800, 40}, qRgb(255, 255, 255));
    if (ink.empty()) return ::testing::AssertionFailure() << shown << ": nothing drawn";
    if (ink.width() + 1 < whole.width() || ink.left <= inner.left || ink.right >= inner.right)
        return ::testing::AssertionFailure() << shown << ": " << ink.width() << " of " << whole.width()
                                             << " pixels in a cell of " << r.width();
    return ::testing::AssertionSuccess();
}

}  // namespace desktest
