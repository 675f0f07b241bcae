/*
 * Supplies the page tests with one shared font and with a search for the pixels that differ from a
 * background colour.
 */
#include "canvas_env.h"

#include <algorithm>

namespace canvas_test {
namespace {
ui::Font* the_gothic = nullptr;
}  // namespace

const ui::Font& gothic() {
    app();
    // Created once, after app(), and never freed, so its handle stays valid for every test.
    if (!the_gothic) the_gothic = ui::Font::point("ＭＳ ゴシック", 90).release();
    return *the_gothic;
}

ui::Rect ink_box(const QImage& img, QRgb colour, ui::Rect area) {
    // Starts inside out, so the first differing pixel sets all four sides.
    ui::Rect box{area.right, area.bottom, area.left, area.top};
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, img.height()); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, img.width()); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

}  // namespace canvas_test

