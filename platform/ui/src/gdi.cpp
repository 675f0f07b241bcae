/*
 * Puts Qt's fonts, images and cursors behind the layer's own types, and answers colour and
 * screen-size queries with Windows-like values. A font request goes from face name to installed
 * family, then from height to pixel size through that family's measured metrics. An image file
 * goes from bytes through Qt's decoder to a 32-bit image, with the original bytes kept beside it
 * for a JPEG. Fonts and bitmaps enter themselves in the shared handle table when built and leave
 * it when destroyed, which is what lets from_handle turn a number back into an object. Cursors
 * have no handle and hold their Qt cursor through a shared pointer.
 */
#include "ui/gdi.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "internal.h"
#include "pdf.h"
#include "ui/dc.h"
#include "ui/thread_check.h"
#include "win/file.h"
#include "win/path.h"

namespace ui {

QWidget* cursor_widget();

using namespace detail;

namespace {

struct FaceMap {
    const char* face;  // CP932, as the system names it
    const char* family;
};
// The system's Japanese faces and the installed fonts that stand for them;
// the fixed-pitch faces map to the fixed-pitch IPA fonts so that one
// full-width character stays as wide as two single-byte ones.
const FaceMap face_map[] = {
    {"ＭＳ ゴシック", "IPAGothic"},     {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},      {"ＭＳ ＵＩ Gothic", "IPAPGothic"}, {"MS UI Gothic", "IPAPGothic"},
    {"MS Gothic", "IPAGothic"},         {"MS PGothic", "IPAPGothic"},       {"MS Mincho", "IPAMincho"},
    {"MS PMincho", "IPAPMincho"},       {"Courier New", "IPAGothic"},       {"Courier", "IPAGothic"},
    {"Terminal", "IPAGothic"},          {"FixedSys", "IPAGothic"},          {"System", "IPAPGothic"},
    {"MS Sans Serif", "IPAPGothic"},    {"MS Shell Dlg", "IPAPGothic"},     {"Arial", "IPAPGothic"},
};

// Pixel size per unit of cell height for a family (cell = ascent + descent).
double em_per_cell(const QString& family) {
    // Measuring a family means building a font and its metrics, so each result is kept for the
    // life of the process.
    static std::map<QString, double> cache;
    auto it = cache.find(family);
    if (it != cache.end()) return it->second;
    QFont f(family);
    // Measuring at 1000 pixels keeps rounding small. A family whose ascent and descent add up to
    // 1250 there gives 0.8, so a cell height of 20 becomes 16 pixels. A family that reports no
    // height falls back to 1.0.
    f.setPixelSize(1000);
    QFontMetricsF m(f);
    double cell = m.ascent() + m.descent();
    double r = cell > 0 ? 1000.0 / cell : 1.0;
    cache[family] = r;
    return r;
}

}  // namespace

std::string family_for_face(std::string_view face) {
    // The leading '@' asks for vertical text and is no part of the name; the Font constructor
    // tests for it separately on the untouched face.
    if (!face.empty() && face.front() == '@') face.remove_prefix(1);
    for (const auto& m : face_map)
        if (face == m.face) return m.family;
    // A face outside the table is used under its own name when it is installed; otherwise, and for
    // an empty face, the result is the proportional gothic.
    if (!face.empty()) {
        QString name = qs(face);
        if (QFontDatabase::families().contains(name)) return name.toStdString();
    }
    return "IPAPGothic";
}

// Follows the system's convention for height: negative is the em size in pixels, positive is the
// full cell height and is scaled by the family's metrics, and zero leaves the default of 12.
Font::Font(const FontSpec& spec) : spec_(spec), qfont_(std::make_unique<QFont>()) {
    QString family = QString::fromStdString(family_for_face(spec.face));
    qfont_->setFamily(family);
    int px = 12;
    if (spec.height < 0) px = -spec.height;
    else if (spec.height > 0) px = std::max(1, static_cast<int>(std::lround(spec.height * em_per_cell(family))));
    qfont_->setPixelSize(std::max(1, px));
    vertical_ = !spec.face.empty() && spec.face.front() == '@';
    // The system's width is a single-byte character's: half the em as
    // designed, so width / (em / 2) is the scale.
    if (spec.width > 0) {
        // With 12-pixel text a width of 6 gives 200 * 6 / 12 = 100, the natural width, and 9 gives
        // 150. The clamp keeps the percentage within what Qt accepts for a stretch.
        stretch_ = std::clamp(static_cast<int>(std::lround(200.0 * spec.width / std::max(1, px))), 1, 4000);
        if (stretch_ != 100) qfont_->setStretch(stretch_);
    }
    int weight = spec.weight <= 0 ? fw::normal : std::clamp(spec.weight, 1, 1000);
    qfont_->setWeight(static_cast<QFont::Weight>(weight));
    qfont_->setItalic(spec.italic);
    qfont_->setUnderline(spec.underline);
    qfont_->setStrikeOut(spec.strike_out);
    // Without kerning a character's advance does not depend on its neighbours, which keeps
    // fixed-pitch columns aligned.
    qfont_->setKerning(false);
    // The table stores this object's address, so the destructor has to take the entry out again.
    handle_ = handles::add(HandleKind::font, this);
}

Font::~Font() { handles::remove(handle_); }

std::unique_ptr<Font> Font::point(std::string_view face, int tenths, const DC* device, int weight) {
    int dpi = device ? device->device_caps(caps::logpixels_y) : 96;
    FontSpec s;
    // Tenths of a point become pixels as tenths * dpi / 720: 90 (9 points) at 96 dpi gives 12. The
    // minus sign marks the result as an em size, so the constructor does not scale it as a cell
    // height.
    s.height = -static_cast<int>(std::lround(tenths * dpi / 720.0));
    s.weight = weight;
    s.face = std::string(face);
    return std::make_unique<Font>(s);
}

const Font& Font::gui() {
    // Built on first use and never deleted, so the reference stays valid even while other statics
    // are destroyed at exit.
    static Font* f = [] {
        FontSpec s;
        s.height = -12;
        s.face = "ＭＳ Ｐゴシック";
        return new Font(s);
    }();
    return *f;
}

// The table checks the kind before it returns the pointer, which is what makes the cast valid; an
// unknown handle or one of another kind gives null.
Font* Font::from_handle(Handle h) { return static_cast<Font*>(handles::find(HandleKind::font, h)); }

// ---------------------------------------------------------------------------

Bitmap::Bitmap(int width, int height, Color fill)
    : image_(std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)) {
    // The image is at least 1 by 1, since QImage is null when a side is zero, and new pixel memory
    // holds no defined colours until it is filled.
    image_->fill(qc(fill));
    handle_ = handles::add(HandleKind::bitmap, this);
}

Bitmap::Bitmap(const QImage& image) : image_(std::make_unique<QImage>(image.convertToFormat(QImage::Format_RGB32))) {
    handle_ = handles::add(HandleKind::bitmap, this);
}

Bitmap::~Bitmap() {
    // Must run while image_ still exists, because the remembered JPEG data is looked up by that
    // image.
    detail::forget_jpeg(*image_);
    handles::remove(handle_);
}

// Returns null both when the file cannot be read and when its bytes do not decode as an image.
std::unique_ptr<Bitmap> Bitmap::load(std::string_view path) {
    // Through the suite's reader: bounded, never waiting, and by the file
    // system's own bytes (Qt's names lose bytes that are no UTF-8).
    win::ReadRules rules;
    rules.link_allowed = true;
    std::string read;
    if (!win::read_guarded(win::to_fs_path(path), read, rules)) return nullptr;
    const QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Asked before read(), because afterwards the reader may have no image left from which to tell
    // the format.
    const QByteArray format = reader.format();
    QImage img = reader.read();
    if (img.isNull()) return nullptr;
    // The constructor converts the pixels into an image of its own. The JPEG bytes are tied to
    // that image and not to img, so that the destructor can drop them again.
    auto bitmap = std::make_unique<Bitmap>(img);
    // A photograph goes into a PDF as the file has it, not as its pixels.
    if (format == "jpeg") detail::remember_jpeg(bitmap->image(), bytes);
    return bitmap;
}

Bitmap* Bitmap::from_handle(Handle h) { return static_cast<Bitmap*>(handles::find(HandleKind::bitmap, h)); }

Size Bitmap::size() const { return {image_->width(), image_->height()}; }

// ---------------------------------------------------------------------------

Color sys_color(int index) {
    switch (index) {
        case syscolor::scrollbar: return rgb(200, 200, 200);
        case syscolor::background: return rgb(0, 0, 0);
        case syscolor::active_caption: return rgb(153, 180, 209);
        case syscolor::window: return rgb(255, 255, 255);
        case syscolor::window_frame: return rgb(100, 100, 100);
        case syscolor::window_text: return rgb(0, 0, 0);
        case syscolor::app_workspace: return rgb(171, 171, 171);
        case syscolor::highlight: return rgb(0, 120, 215);
        case syscolor::highlight_text: return rgb(255, 255, 255);
        case syscolor::btn_face: return rgb(240, 240, 240);
        case syscolor::btn_shadow: return rgb(160, 160, 160);
        case syscolor::gray_text: return rgb(109, 109, 109);
        case syscolor::btn_text: return rgb(0, 0, 0);
        case syscolor::btn_highlight: return rgb(255, 255, 255);
        case syscolor::dk_shadow: return rgb(105, 105, 105);
        case syscolor::light: return rgb(227, 227, 227);
        case syscolor::info_text: return rgb(0, 0, 0);
        case syscolor::info_bk: return rgb(255, 255, 225);
        // An index not listed gives black, which a caller cannot tell from a real black entry.
        default: return rgb(0, 0, 0);
    }
}

int system_metric(int index) {
    switch (index) {
        case sm::cx_screen:
        case sm::cy_screen: {
            QScreen* s = QGuiApplication::primaryScreen();
            // Without a screen, as before the application object exists, a size of 1024 by 768 is
            // assumed.
            if (!s) return index == sm::cx_screen ? 1024 : 768;
            return index == sm::cx_screen ? s->geometry().width() : s->geometry().height();
        }
        case sm::cx_vscroll:
        case sm::cy_hscroll: return 17;
        case sm::cy_caption: return 23;
        case sm::cx_border:
        case sm::cy_border: return 1;
        case sm::cx_edge:
        case sm::cy_edge: return 2;
        case sm::cx_maximized:
        case sm::cy_maximized: {
            QScreen* s = QGuiApplication::primaryScreen();
            if (!s) return index == sm::cx_maximized ? 1024 : 768;
            // The available geometry leaves out panels and task bars, unlike the full geometry
            // used for the screen size.
            QRect a = s->availableGeometry();
            return index == sm::cx_maximized ? a.width() : a.height();
        }
        default: return 0;
    }
}

// ---------------------------------------------------------------------------

Cursor::Cursor() : cursor_(std::make_shared<QCursor>(Qt::ArrowCursor)) {}

Cursor Cursor::standard(StdCursor kind) {
    // The arrow also serves for a value that matches no case.
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (kind) {
        case StdCursor::arrow: shape = Qt::ArrowCursor; break;
        case StdCursor::ibeam: shape = Qt::IBeamCursor; break;
        case StdCursor::wait: shape = Qt::WaitCursor; break;
        case StdCursor::cross: shape = Qt::CrossCursor; break;
        case StdCursor::size_we: shape = Qt::SizeHorCursor; break;
        case StdCursor::size_ns: shape = Qt::SizeVerCursor; break;
        case StdCursor::size_all: shape = Qt::SizeAllCursor; break;
        case StdCursor::hand: shape = Qt::PointingHandCursor; break;
        case StdCursor::split_h: shape = Qt::SplitHCursor; break;
        case StdCursor::no: shape = Qt::ForbiddenCursor; break;
    }
    Cursor c;
    c.cursor_ = std::make_shared<QCursor>(shape);
    return c;
}

Cursor Cursor::from_bitmap(const Bitmap& image, Point hot) {
    Cursor c;
    c.cursor_ = std::make_shared<QCursor>(QPixmap::fromImage(image.image()), hot.x, hot.y);
    return c;
}

Cursor Cursor::from_bitmap(const Bitmap& image, Point hot, Color clear) {
    // Bitmaps have no alpha channel, so the copy needs a format with one before pixels can be made
    // transparent.
    QImage rgba = image.image().convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so only the colour counts. With white as the clear
    // colour, a pixel 0xFFFFFFFF matches 0xFFFFFF and becomes 0, fully transparent. The match is
    // exact: a nearly white pixel stays opaque.
    const QRgb key = qc(clear).rgb() & 0xFFFFFF;
    for (int y = 0; y < rgba.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(rgba.scanLine(y));
        for (int x = 0; x < rgba.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    Cursor c;
    c.cursor_ = std::make_shared<QCursor>(QPixmap::fromImage(rgba), hot.x, hot.y);
    return c;
}

Cursor set_cursor(const Cursor& cursor) {
    expect_ui_thread();
    Cursor previous;
    if (QWidget* w = cursor_widget()) {
        // A default Cursor owns a newly made QCursor, so overwriting it in place changes no other
        // Cursor. Without a widget the caller gets the plain arrow back.
        previous = Cursor();
        *const_cast<QCursor*>(&previous.qcursor()) = w->cursor();
        w->setCursor(cursor.qcursor());
    }
    return previous;
}

Point cursor_pos() {
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void set_cursor_pos(Point screen) { QCursor::setPos(screen.x, screen.y); }

WaitCursor::WaitCursor() {
    expect_ui_thread();
    // Qt stacks override cursors, so these objects may nest: each pushes one and its destructor
    // pops one, and the pointer returns to normal when the outermost ends.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    expect_ui_thread();
    QApplication::restoreOverrideCursor();
}

}  // namespace ui
