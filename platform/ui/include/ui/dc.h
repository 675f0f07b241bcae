#pragma once
// The device context: a drawing state (font, colours, pen, brush, clipping,
// text alignment, raster operation) over a device (a window's surface, an
// image, a printer). Coordinates are device pixels; rectangles exclude their
// right and bottom edges; every text is CP932.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gdi.h"
#include "ui/types.h"

class QPaintDevice;
class QPainter;
class QPrinter;
class QImage;
class QRegion;
class QString;

namespace ui {

namespace detail {
struct SharedPainter;
class TextCache;
struct FontText;
class GlyphBatch;
class PdfDocument;
}  // namespace detail

class Window;

// Device capability indexes.
namespace caps {
constexpr int technology = 2, horz_size = 4, vert_size = 6, horz_res = 8, vert_res = 10, bits_pixel = 12,
              logpixels_x = 88, logpixels_y = 90, physical_width = 110, physical_height = 111,
              physical_offset_x = 112, physical_offset_y = 113;
constexpr int dt_raster_display = 1, dt_raster_printer = 2;
}  // namespace caps

// Text drawing format flags.
namespace dt {
constexpr unsigned left = 0x0, center = 0x1, right = 0x2, vcenter = 0x4, bottom = 0x8, word_break = 0x10,
                   single_line = 0x20, expand_tabs = 0x40, no_clip = 0x100, calc_rect = 0x400,
                   no_prefix = 0x800, end_ellipsis = 0x8000;
}
// Text alignment of text_out.
namespace ta {
constexpr unsigned left = 0, right = 2, center = 6, top = 0, bottom = 8, baseline = 24;
}
// Background modes.
namespace bk {
constexpr int transparent = 1, opaque = 2;
}
// ext_text_out options.
namespace eto {
constexpr unsigned opaque = 0x2, clipped = 0x4;
}
// Line raster operations.
namespace r2 {
constexpr int black = 1, not_ = 6, xor_pen = 7, nop = 11, copy_pen = 13, white = 16;
}
// Bitmap raster operations.
namespace rop {
constexpr std::uint32_t src_copy = 0x00CC0020, src_paint = 0x00EE0086, src_and = 0x008800C6,
                        src_invert = 0x00660046, not_src_copy = 0x00330008, dst_invert = 0x00550009;
}
// Edges: inner and outer, raised and sunken.
namespace edge {
constexpr unsigned raised_outer = 0x1, sunken_outer = 0x2, raised_inner = 0x4, sunken_inner = 0x8;
constexpr unsigned raised = raised_outer | raised_inner, sunken = sunken_outer | sunken_inner,
                   etched = sunken_outer | raised_inner, bump = raised_outer | sunken_inner;
// Flags.
constexpr unsigned left = 0x1, top = 0x2, right = 0x4, bottom = 0x8, rect = 0xF, middle = 0x800,
                   soft = 0x1000, adjust = 0x2000, flat = 0x4000, mono = 0x8000;
}  // namespace edge

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internal_leading = 0;
    int external_leading = 0;
    int ave_char_width = 0;  // width of a single-byte character
    int max_char_width = 0;
};

class DC {
public:
    virtual ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    int device_caps(int index) const;

    // State. The select calls answer what was selected before.
    const Font* select_font(const Font* font);
    const Font* font() const { return font_; }
    Color set_text_color(Color c);
    Color text_color() const { return text_color_; }
    Color set_bk_color(Color c);
    Color bk_color() const { return bk_color_; }
    int set_bk_mode(int mode);
    int bk_mode() const { return bk_mode_; }
    unsigned set_text_align(unsigned align);
    unsigned text_align() const { return text_align_; }
    Pen select_pen(const Pen& pen);
    Brush select_brush(const Brush& brush);
    int set_rop2(int mode);
    Point set_viewport_org(Point org);
    Point viewport_org() const { return org_; }

    // Clipping (logical coordinates). select_clip_rect(nullptr) removes the
    // caller's clip and leaves the device's own (the area being painted).
    void intersect_clip_rect(const Rect& r);
    void select_clip_rect(const Rect* r);
    Rect clip_box() const;
    int save();
    void restore(int saved = -1);

    // Filling and lines.
    void fill_rect(const Rect& r, Color c);
    void frame_rect(const Rect& r, Color c);
    void draw_3d_rect(const Rect& r, Color top_left, Color bottom_right);
    // Edges in the system colours; with edge::adjust, r shrinks to the inside.
    void draw_edge(Rect& r, unsigned edges, unsigned flags);
    void invert_rect(const Rect& r);
    Point move_to(int x, int y);
    // A line from the current position to (x, y), the end point excluded.
    void line_to(int x, int y);
    // Outline with the pen, inside with the brush.
    void rectangle(const Rect& r);
    // The ellipse inside r (right and bottom outside), outline and inside
    // as rectangle draws them.
    void ellipse(const Rect& r);
    // Lines through the points in turn, each as line_to draws it; the
    // current position does not move.
    void polyline(const Point* points, int count);
    void set_pixel(int x, int y, Color c);
    // The colour at a point (images and windows; 0xFFFFFFFF elsewhere).
    Color pixel(int x, int y) const;

    // Text. (x, y) is the reference point the alignment names; a font with
    // an escapement turns the text about it, a vertical face ("@") writes
    // downwards from it with the column on its left (escapement -900).
    bool text_out(int x, int y, std::string_view text);
    bool ext_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text);
    // Text in cells: dx holds one entry per byte of text, a character's cell
    // being as long as its bytes' entries together. Each character is drawn
    // at the start of its cell as it would be drawn alone, and the text is
    // as long as its cells (alignment, background); the cells run along the
    // baseline (down the column for a vertical face). Null dx: as above.
    bool ext_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text, const int* dx);
    // Returns the height of the text drawn; with dt::calc_rect only measures
    // and widens or lowers r.
    int draw_text(std::string_view text, Rect& r, unsigned format);
    Size text_extent(std::string_view text) const;
    TextMetrics text_metrics() const;

    // Bitmaps.
    void bit_blt(int x, int y, int cx, int cy, const Bitmap& src, int sx, int sy,
                 std::uint32_t op = rop::src_copy);
    void stretch_blt(int x, int y, int cx, int cy, const Bitmap& src, int sx, int sy, int scx, int scy,
                     std::uint32_t op = rop::src_copy);
    // Tiles the bitmap over area, tile k starting at origin + k * size.
    void tile_bitmap(const Rect& area, const Bitmap& src, Point origin);

    // The device's image when it draws into one (windows, images), else null.
    const QImage* target_image() const;

protected:
    // A DC over a device that it does not own; dpi is the logical resolution
    // the device reports for fonts (96 for screens and images).
    DC(QPaintDevice* device, int dpi);
    // Ends painting (for devices that must finish, such as printers).
    void end_painting();
    QPainter& painter();
    // The device's own clip (the area being painted); null: the whole device.
    void set_device_clip(const QRegion* region);
    QPaintDevice* device() const { return device_; }
    virtual void after_draw(const Rect&) {}

private:
    struct Saved;
    // An operation's painter in this DC's drawing state (origin, clips),
    // which stays set on the painter between operations; a scoped operation
    // may change more (transform, clip, composition), undone by end_op.
    QPainter& begin_op(bool scoped = false);
    void end_op(const Rect& logical);
    void draw_line_raw(int x0, int y0, int x1, int y1);
    const QFont& qfont() const;
    // The selected font's metrics and shaped texts on this device.
    detail::FontText& font_text() const;
    detail::TextCache& text_cache() const;
    QString qstring(std::string_view cp932) const;
    void draw_text_line(detail::FontText& ft, int x, int top, const QString& s, bool fill_bk);
    bool turned_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text, const int* dx);
    // A new version of the drawing state (origin or clips changed).
    void state_changed();

    QPaintDevice* device_;
    int dpi_;
    std::shared_ptr<QPainter> painter_;
    detail::SharedPainter* share_ = nullptr;  // what painter_ belongs to
    std::uint64_t stamp_ = 0;                 // the drawing state's version
    bool scoped_ = false;
    mutable std::unique_ptr<detail::TextCache> text_;  // when not the shared one
    mutable detail::TextCache* cache_ = nullptr;
    mutable detail::FontText* ft_ = nullptr;  // the last font's, while its generation lasts
    mutable Handle ft_font_ = 0;
    mutable std::uint64_t ft_generation_ = 0;
    std::unique_ptr<detail::GlyphBatch> batch_;  // the glyphs of a text operation
    const Font* font_ = nullptr;
    Color text_color_ = 0;
    Color bk_color_ = rgb(255, 255, 255);
    int bk_mode_ = bk::opaque;
    unsigned text_align_ = 0;
    Pen pen_{};
    Brush brush_{};
    int rop2_ = r2::copy_pen;
    Point org_{};
    Point pos_{};
    std::unique_ptr<QRegion> device_clip_;  // null: the whole device
    std::unique_ptr<QRegion> clip_;         // the caller's clip (device coordinates); null: none
    std::vector<std::unique_ptr<Saved>> saved_;
};

// Draws into a bitmap (and measures with its resolution).
class ImageDC : public DC {
public:
    explicit ImageDC(Bitmap& bitmap);
    explicit ImageDC(QImage& image);
    ~ImageDC() override;
};

// Measures on the screen; drawing goes to a scratch pixel.
class ScreenDC : public DC {
public:
    ScreenDC();
    ~ScreenDC() override;

private:
    std::unique_ptr<QImage> scratch_;
};

// Draws into a window's client area outside painting; shows at once.
class ClientDC : public DC {
public:
    explicit ClientDC(Window& window);
    ~ClientDC() override;

protected:
    void after_draw(const Rect& r) override;

private:
    Window* window_;
    bool dirty_ = false;
};

// Draws the area being painted; made inside a paint handler.
class PaintDC : public DC {
public:
    explicit PaintDC(Window& window);
    ~PaintDC() override;
    // The area to repaint, in client coordinates.
    const Rect& paint_rect() const { return paint_rect_; }
    bool erase() const { return erase_; }

private:
    Window* window_;
    Rect paint_rect_;
    bool erase_ = false;
    bool outside_paint_ = false;
};

// A printer device: a page description drawn page by page. Its resolution
// and printable area are the printer's; PDF output serves tests and the
// user's "print to file".
struct PrintSettings {
    std::string pdf_path;      // UTF-8 file-system path; empty: the printer
    std::string printer_name;  // UTF-8; empty: the default printer
    int resolution = 600;      // dots per inch
    // The paper (portrait width and height) and the margins the user chose,
    // in millimetres; A4 with an office printer's 5 mm unless chosen.
    double paper_width_mm = 210, paper_height_mm = 297;
    double margin_left_mm = 5, margin_top_mm = 5, margin_right_mm = 5, margin_bottom_mm = 5;
    bool landscape = false;
    int copies = 1;
    int from_page = 0, to_page = 0;  // 0: all pages
    bool page_range = false;
    bool color = true;
};

class PrinterDC : public DC {
public:
    explicit PrinterDC(const PrintSettings& settings);
    // Draws on a printer made elsewhere (the preview's), which it does not own.
    PrinterDC(QPrinter& printer, const PrintSettings& settings);
    ~PrinterDC() override;

    // The document, as the system starts and ends one. Answers > 0 on success.
    // start_doc only checks that the output can be made (a PDF's folder
    // exists, the printer is known); the device begins with the first page,
    // so a document without pages sends nothing and leaves no file.
    int start_doc(std::string_view name);
    int start_page();
    // Asks the abort callback first: false fails the page end (and every
    // later page); the job then ends through end_doc, and the pages ended
    // before stay. The page whose end failed keeps what was drawn on it.
    int end_page();
    int end_doc();
    void abort_doc();
    // The job's abort callback, asked at each page end (the system's abort
    // procedure): false cancels.
    void set_abort_proc(std::function<bool()> proc) { abort_proc_ = std::move(proc); }
    // Pages ended so far.
    int pages() const { return pages_; }
    const PrintSettings& settings() const { return settings_; }
    // The printer drawn on; a PDF file has none.
    QPrinter& printer() { return *printer_; }

protected:
    // A long print keeps answering within its pages (ui::turn_if_due).
    void after_draw(const Rect&) override;

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<detail::PdfDocument> pdf_;
    PrintSettings settings_;
    std::function<bool()> abort_proc_;
    bool owns_ = true;
    bool in_doc_ = false;
    bool in_page_ = false;
    bool begun_ = false;
    bool cancelled_ = false;
    int pages_ = 0;
};

// The printers the system knows (UTF-8 names); empty without a print
// service.
std::vector<std::string> printer_names();

// The print dialog. run() shows it and answers true when the user chose to
// print; the settings then describe the chosen printer. When the
// environment variable TURFORA_PRINT_PDF names a file, no dialog is shown
// and printing goes to that PDF (unattended runs and tests).
class PrintDialog {
public:
    explicit PrintDialog(Window* parent, bool allow_page_range = true);
    // Opens with the settings of the last run (or those set), so a paper or
    // orientation chosen for one job can be changed for the next.
    bool run();
    PrintSettings& settings() { return settings_; }
    std::unique_ptr<PrinterDC> create_dc() const { return std::make_unique<PrinterDC>(settings_); }
    // Setup mode: the printer and its paper are chosen for later jobs,
    // nothing is printed ("プリンタの設定").
    void set_setup_mode(bool on) { setup_ = on; }
    // The job's own orientation, which replaces whatever was chosen.
    enum class Orientation { chosen, portrait, landscape };
    void set_job_orientation(Orientation o) { orientation_ = o; }

private:
    Window* parent_;
    bool allow_range_;
    bool setup_ = false;
    Orientation orientation_ = Orientation::chosen;
    PrintSettings settings_;
};

}  // namespace ui
