#pragma once
// Drawing objects: fonts, bitmaps, pens, brushes, cursors, system colours and
// metrics. Fonts and bitmaps have handles (ui/handle.h) because the suite
// passes them through texts and 32-bit fields.
#include <memory>
#include <string>
#include <string_view>

#include "ui/handle.h"
#include "ui/types.h"

class QFont;
class QImage;
class QCursor;

namespace ui {

class DC;

// Font weights.
namespace fw {
constexpr int normal = 400, bold = 700;
}

// A logical font as the system describes one. height < 0: the character
// height (em) in device pixels; height > 0: the cell height (ascent plus
// descent); 0: a default size. width > 0: the width of a single-byte
// character in device pixels, which scales the glyphs horizontally by width
// over half the em (0: as designed). escapement: the angle of the baseline
// in tenths of a degree, counter-clockwise; text turns about its reference
// point. face is CP932; a face beginning with "@" is that face written
// downwards (vertical writing, normally with escapement -900): double-byte
// characters stand upright in the font's vertical forms, single-byte ones
// lie along the column.
struct FontSpec {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = fw::normal;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    std::string face;
};

class Font {
public:
    explicit Font(const FontSpec& spec);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A font of tenths of a point on a device (the screen when null):
    // height = -(tenths * logical dpi / 720).
    static std::unique_ptr<Font> point(std::string_view face, int tenths, const DC* device = nullptr,
                                       int weight = fw::normal);
    // The dialog and control font of the suite: 9-point "ＭＳ Ｐゴシック".
    static const Font& gui();

    Handle handle() const { return handle_; }
    static Font* from_handle(Handle h);

    const FontSpec& spec() const { return spec_; }
    const QFont& qfont() const { return *qfont_; }
    // A face named with "@": written downwards.
    bool vertical() const { return vertical_; }
    // The horizontal scale of the width, in percent (100: as designed).
    int stretch() const { return stretch_; }

private:
    FontSpec spec_;
    std::unique_ptr<QFont> qfont_;
    Handle handle_ = 0;
    bool vertical_ = false;
    int stretch_ = 100;
};

// The installed family that stands for a system face name (CP932), such as
// "ＭＳ ゴシック" -> "IPAGothic"; a vertical face ("@ＭＳ 明朝") is its face's
// family. Unknown faces get the proportional gothic.
std::string family_for_face(std::string_view face_cp932);

// A device-independent bitmap (32-bit pixels).
class Bitmap {
public:
    Bitmap(int width, int height, Color fill = rgb(255, 255, 255));
    explicit Bitmap(const QImage& image);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Reads an image file (BMP, PNG, JPEG) at a CP932 Windows-style path;
    // null when it cannot be read.
    static std::unique_ptr<Bitmap> load(std::string_view path_cp932);

    Handle handle() const { return handle_; }
    static Bitmap* from_handle(Handle h);

    Size size() const;
    QImage& image() { return *image_; }
    const QImage& image() const { return *image_; }

private:
    std::unique_ptr<QImage> image_;
    Handle handle_ = 0;
};

// Pen and brush are values; a DC holds the one selected into it.
namespace ps {
constexpr int solid = 0, dash = 1, dot = 2, null = 5;
}
struct Pen {
    int style = ps::solid;
    int width = 1;
    Color color = 0;
};
struct Brush {
    bool null = false;
    Color color = rgb(255, 255, 255);
    static Brush hollow() { return {true, 0}; }
};

// System colour indexes.
namespace syscolor {
constexpr int scrollbar = 0, background = 1, active_caption = 2, window = 5, window_frame = 6,
              window_text = 8, app_workspace = 12, highlight = 13, highlight_text = 14, btn_face = 15,
              btn_shadow = 16, gray_text = 17, btn_text = 18, btn_highlight = 20, dk_shadow = 21, light = 22,
              info_text = 23, info_bk = 24;
}
Color sys_color(int index);

// System metrics.
namespace sm {
constexpr int cx_screen = 0, cy_screen = 1, cx_vscroll = 2, cy_hscroll = 3, cy_caption = 4, cx_border = 5,
              cy_border = 6, cx_edge = 45, cy_edge = 46,
              // The work area a maximised top-level window fills.
              cx_maximized = 61, cy_maximized = 62;
}
int system_metric(int index);

// Cursors.
enum class StdCursor { arrow, ibeam, wait, cross, size_we, size_ns, size_all, hand, split_h, no };
class Cursor {
public:
    Cursor();  // the arrow
    static Cursor standard(StdCursor kind);
    // A cursor from an image with its hot spot (the image's transparent
    // pixels are see-through).
    static Cursor from_bitmap(const Bitmap& image, Point hot_spot);
    // The same, with the pixels of the clear colour see-through (bitmaps
    // have no transparency of their own).
    static Cursor from_bitmap(const Bitmap& image, Point hot_spot, Color clear);
    const QCursor& qcursor() const { return *cursor_; }

private:
    std::shared_ptr<QCursor> cursor_;
};

// Sets the cursor of the window under the mouse (normally called from a
// set_cursor handler) and answers the previous one.
Cursor set_cursor(const Cursor& cursor);

// The mouse pointer's position on the screen, and a move of it.
Point cursor_pos();
void set_cursor_pos(Point screen);

// Shows the wait cursor over the whole program while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace ui
