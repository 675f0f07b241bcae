#pragma once
// The progress picture's bottom band, where the sink's texts show: drawn
// independently from the shipped picture, and cut from a window's surface.
#include <QImage>

#include <filesystem>
#include <string>

#include "tflogic/pixlib.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/path.h"

namespace scptest {

constexpr int band = 18;

// The band as it must look with this text: the picture's own bottom and the
// text in the sink's font and colour.
inline QImage expected_band(const std::string& text) {
    HDIB dib = LoadDibToFile(
        win::from_fs_path(std::filesystem::path(TURFORA_BINARY_DIR) / "bin" / "scp00.bmp").c_str());
    auto pic = dib_to_bitmap(dib);
    DestroyDib(dib);
    ui::Size sz = pic->size();
    ui::Bitmap out(sz.cx, sz.cy);
    {
        ui::ImageDC dc(out);
        dc.bit_blt(0, 0, sz.cx, sz.cy, *pic, 0, 0);
        ui::FontSpec spec;
        spec.height = -12;
        spec.face = "ＭＳ Ｐゴシック";
        ui::Font font(spec);
        dc.select_font(&font);
        dc.set_text_color(ui::rgb(244, 200, 14));
        dc.set_bk_mode(ui::bk::transparent);
        ui::Rect r{0, sz.cy - band, sz.cx, sz.cy};
        dc.draw_text(text, r, ui::dt::center | ui::dt::vcenter | ui::dt::single_line | ui::dt::no_prefix);
    }
    return out.image().copy(0, sz.cy - band, sz.cx, band).convertToFormat(QImage::Format_RGB32);
}

// The band of a window's surface.
inline QImage band_of(const QImage& surface) {
    return surface.copy(0, surface.height() - band, surface.width(), band).convertToFormat(QImage::Format_RGB32);
}

}  // namespace scptest
