#pragma once
// A program's icon as the suite's small programs draw theirs: one bold
// letter in white on a square tile of the program's colour.
#include <memory>
#include <string_view>

#include "ui/dc.h"
#include "ui/gdi.h"

namespace ui {

// 32x32; the letter is CP932 text, centred in "ＭＳ ゴシック" of 24 pixels.
inline std::shared_ptr<Bitmap> letter_icon(Color tile, std::string_view letter) {
    const Color white = rgb(255, 255, 255);
    auto b = std::make_shared<Bitmap>(32, 32, white);
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, tile});
    dc.select_brush(Brush{false, tile});
    dc.rectangle({0, 0, 32, 32});
    FontSpec s;
    s.height = -24;
    s.weight = fw::bold;
    s.face = "ＭＳ ゴシック";
    Font font(s);
    dc.select_font(&font);
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(white);
    Rect box{0, 0, 32, 32};
    dc.draw_text(letter, box, dt::center | dt::vcenter | dt::single_line | dt::no_prefix);
    return b;
}

}  // namespace ui
