#include "ui/dc.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPaintDevice>
#include <QPrinter>
#include <QRawFont>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "internal.h"
#include "pdf.h"
#include "ui/window.h"
#include "vertical.h"

namespace ui {

using namespace detail;

namespace detail {

// One painter per device, shared by every DC drawing on it at a time (a
// client DC made inside a paint handler draws on the same surface). The DC
// that drew last leaves its drawing state on it, one save deep, so that a
// run of operations sets origin and clip once (each change of the painter's
// state costs a PDF page a new graphics state).
struct SharedPainter {
    QPainter painter;
    const DC* based = nullptr;
    std::uint64_t stamp = 0;
    GlyphBatch* pending = nullptr;  // the based DC's text not drawn yet
};

namespace {
std::map<QPaintDevice*, std::weak_ptr<SharedPainter>>& painters_by_device() {
    static std::map<QPaintDevice*, std::weak_ptr<SharedPainter>> painters;
    return painters;
}
}  // namespace

std::shared_ptr<SharedPainter> shared_painter_of(QPaintDevice* device) {
    auto& painters = painters_by_device();
    if (auto it = painters.find(device); it != painters.end()) {
        if (auto p = it->second.lock()) return p;
    }
    auto* raw = new SharedPainter;
    raw->painter.begin(device);
    std::shared_ptr<SharedPainter> p(raw, [device](SharedPainter* s) {
        if (s->painter.isActive()) {
            if (s->based) s->painter.restore();
            s->painter.end();
        }
        delete s;
        painters_by_device().erase(device);
    });
    painters[device] = p;
    return p;
}

std::shared_ptr<QPainter> shared_painter(QPaintDevice* device) {
    auto s = shared_painter_of(device);
    return std::shared_ptr<QPainter>(s, &s->painter);
}

// A glyph of a shaped text: its raw font (an index into its FontText's),
// its index in that font and its place from the start of the baseline.
struct Glyph {
    int font = 0;
    quint32 index = 0;
    QPointF pos;
};

// The glyphs of a text as the painter shapes and places them, and its
// advance.
struct Shaped {
    int advance = 0;
    bool glyphs_ok = false;  // false: drawn as text (controls, decorations)
    std::vector<Glyph> glyphs;
    // On a printer, the characters of the glyphs (a PDF's text read back).
    GlyphText text;
};

struct QStringHash {
    std::size_t operator()(const QString& s) const { return qHash(s); }
};

class TextCache;

// A font on devices of one resolution: its metrics and the texts drawn with
// it, each shaped once.
struct FontText {
    FontText(const Font& f, QPaintDevice* device)
        : font(f.qfont()), fm(font, device), ascent(fm.ascent()), descent(fm.descent()),
          decorated(font.underline() || font.strikeOut() || font.overline()), vertical(f.vertical()),
          stretch(f.stretch()), escapement(f.spec().escapement) {
        if (vertical) {
            plain = font;
            plain.setStretch(100);
            raw = QRawFont::fromFont(plain);
            centre = em_box_centre(plain) * plain.pixelSize();
        }
    }
    const Shaped& shaped(const QString& s, QPaintDevice* device);
    // A character of one or two CP932 bytes, shaped alone.
    const Shaped& character(std::string_view cp932, QPaintDevice* device, TextCache& cache);
    // The upright glyph of a double-byte character of a vertical face
    // (0: none) and its advance.
    std::pair<quint32, qreal> upright(const QString& s);

    QFont font;
    QFontMetrics fm;
    int ascent, descent;
    bool decorated;
    bool vertical;
    int stretch, escapement;
    int ave_char_width = -1;
    std::vector<QRawFont> raws;  // the fonts the glyphs come from
    std::unordered_map<QString, Shaped, QStringHash> texts;
    std::unordered_map<std::uint32_t, const Shaped*> characters;
    // Vertical faces: the font unscaled, its raw font, the em box's centre
    // above the baseline, the upright glyphs.
    QFont plain;
    QRawFont raw;
    qreal centre = 0;
    std::unordered_map<char32_t, std::pair<quint32, qreal>> uprights;
};

// Bounds of what is kept; past them a cache starts afresh.
constexpr std::size_t kShapedTexts = 20000, kFonts = 1000, kFontHandles = 20000;

const Shaped& FontText::shaped(const QString& s, QPaintDevice* device) {
    auto it = texts.find(s);
    if (it != texts.end()) return it->second;
    if (texts.size() >= kShapedTexts) {
        texts.clear();
        characters.clear();
    }
    Shaped out;
    // Line breaks, tabs and other controls, and underlined or struck-out
    // fonts, go through the painter's own text drawing.
    bool plain_text = !decorated;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            plain_text = false;
    // On an image (a window's surface), a text of characters that shape
    // alone as they do together is put together from the characters the
    // layer keeps: a window full of new names and figures shapes each of
    // them once, not each text anew.
    if (plain_text && !s.isEmpty() && device && device->devType() == QInternal::Image) {
        std::vector<detail::LineTextGlyph> quick;
        qreal width = 0;
        if (detail::line_text_glyphs(font, device, s, quick, &width)) {
            out.advance = qRound(width);
            out.glyphs.reserve(quick.size());
            for (const detail::LineTextGlyph& g : quick) {
                auto known = std::find(raws.begin(), raws.end(), g.font);
                const int index = static_cast<int>(known - raws.begin());
                if (known == raws.end()) raws.push_back(g.font);
                out.glyphs.push_back({index, g.index, g.pos});
            }
            out.glyphs_ok = true;
            return texts.emplace(s, std::move(out)).first->second;
        }
    }
    out.advance = fm.horizontalAdvance(s);
    if (plain_text && !s.isEmpty()) {
        QTextLayout layout(s, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(1e6);
        layout.endLayout();
        if (line.isValid() && line.textLength() == s.size()) {
            const QPointF origin(line.x(), line.y() + line.ascent());
            for (const QGlyphRun& run : line.glyphRuns()) {
                const QRawFont rf = run.rawFont();
                auto known = std::find(raws.begin(), raws.end(), rf);
                const int index = static_cast<int>(known - raws.begin());
                if (known == raws.end()) raws.push_back(rf);
                const QList<quint32> indexes = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                    out.glyphs.push_back({index, indexes[i], positions[i] - origin});
            }
            out.glyphs_ok = true;
            if (device && device->devType() == QInternal::Printer) line_glyph_text(line, s, out.text);
        }
    }
    return texts.emplace(s, std::move(out)).first->second;
}

std::pair<quint32, qreal> FontText::upright(const QString& s) {
    const char32_t c = s.toUcs4().value(0);
    auto it = uprights.find(c);
    if (it != uprights.end()) return it->second;
    std::pair<quint32, qreal> out{0, 0};
    if (raw.isValid()) {
        out.first = vertical_glyph(plain, c);
        if (out.first) out.second = raw.advancesForGlyphIndexes(QList<quint32>{out.first}).value(0).x();
    }
    return uprights.emplace(c, out).first->second;
}

// The fonts and texts drawn so far. The DCs of the user-interface thread
// share one for the program's life (a print job makes its fonts and its
// DC anew, and shaping its thousands of cells again each time would cost
// it as much as drawing them); another thread's DC keeps its own, as Qt's
// fonts belong to their thread.
class TextCache {
public:
    // The user-interface thread's, when called on it; else null.
    static TextCache* shared();
    FontText& font(const Font& f, QPaintDevice* device);
    QString string(std::string_view cp932);
    // Changes whenever the fonts are dropped.
    std::uint64_t generation() const { return generation_; }
    void clear() {
        by_handle_.clear();
        by_spec_.clear();
        strings_.clear();
        ++generation_;
    }

private:
    static TextCache& the_shared();
    static void drop_shared() { the_shared().clear(); }
    // The application ends: its fonts go, and the next one (which may stand
    // at the same address) starts afresh.
    static void application_ends() {
        the_shared().clear();
        the_shared().app_ = nullptr;
    }
    // A font's handle on a kind and resolution of device: the metrics and
    // shapes differ between a screen and a printer.
    struct HandleKey {
        Handle handle;
        int type, dpi_x, dpi_y;
        bool operator==(const HandleKey&) const = default;
    };
    struct HandleKeyHash {
        std::size_t operator()(const HandleKey& k) const {
            return std::hash<std::uint64_t>{}((std::uint64_t{k.handle} << 32) ^
                                              (static_cast<std::uint64_t>(k.type) << 24) ^
                                              (static_cast<std::uint64_t>(k.dpi_x) << 12) ^
                                              static_cast<std::uint64_t>(k.dpi_y));
        }
    };
    std::unordered_map<HandleKey, FontText*, HandleKeyHash> by_handle_;
    std::unordered_map<std::string, std::unique_ptr<FontText>> by_spec_;
    std::unordered_map<std::string, QString> strings_;  // CP932 -> UTF-16
    std::uint64_t generation_ = 1;
    const QCoreApplication* app_ = nullptr;
};

TextCache& TextCache::the_shared() {
    static TextCache* cache = new TextCache;  // never freed: emptied with the application
    return *cache;
}

TextCache* TextCache::shared() {
    TextCache* cache = &the_shared();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    if (cache->app_ != app) {
        // A new application: fonts of the last one go; this one's end and
        // any change of the installed fonts empty the cache.
        cache->clear();
        cache->app_ = app;
        qAddPostRoutine(&TextCache::application_ends);
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { drop_shared(); });
    }
    return cache;
}

FontText& TextCache::font(const Font& f, QPaintDevice* device) {
    const HandleKey handle{f.handle(), device->devType(), device->logicalDpiX(), device->logicalDpiY()};
    auto known = by_handle_.find(handle);
    if (known != by_handle_.end()) return *known->second;
    if (by_handle_.size() >= kFontHandles) by_handle_.clear();
    const FontSpec& s = f.spec();
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, ",%d,%d,%d,%d,%d%d%d,%d,%d,%d", s.height, s.width, s.escapement, s.weight,
                  int{s.italic}, int{s.underline}, int{s.strike_out}, handle.type, handle.dpi_x, handle.dpi_y);
    std::string key = s.face;
    key.append(numbers);
    auto it = by_spec_.find(key);
    if (it == by_spec_.end()) {
        if (by_spec_.size() >= kFonts) clear();
        it = by_spec_.emplace(key, std::make_unique<FontText>(f, device)).first;
    }
    by_handle_[handle] = it->second.get();
    return *it->second;
}

QString TextCache::string(std::string_view cp932) {
    auto it = strings_.find(std::string(cp932));
    if (it != strings_.end()) return it->second;
    if (strings_.size() >= kShapedTexts) strings_.clear();
    return strings_.emplace(std::string(cp932), qs(cp932)).first->second;
}

const Shaped& FontText::character(std::string_view cp932, QPaintDevice* device, TextCache& cache) {
    std::uint32_t code = static_cast<std::uint32_t>(cp932.size()) << 16;
    if (!cp932.empty()) code |= static_cast<unsigned char>(cp932[0]) << 8;
    if (cp932.size() > 1) code |= static_cast<unsigned char>(cp932[1]);
    if (cp932.size() <= 2) {
        auto it = characters.find(code);
        if (it != characters.end()) return *it->second;
    }
    const Shaped& out = shaped(cache.string(cp932), device);
    if (cp932.size() <= 2) characters[code] = &out;
    return out;
}

// A run of glyphs of one raw font; a PDF file takes them as they are,
// with the characters they show (`text`, may be null).
void draw_run(QPainter& p, const QRawFont& font, int stretch, const QList<quint32>& glyphs,
              const QList<QPointF>& positions, const GlyphText* text) {
    if (pdf_draw_glyphs(p, font, stretch, glyphs, positions, text)) return;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.drawGlyphRun(QPointF(0, 0), run);
}

// The characters of the glyphs gathered into a run, each glyph's cluster
// taken from its shaped text; unknown once a glyph comes without them.
struct RunText {
    GlyphText text;
    bool known = true;
    void add(const Shaped& from, std::size_t glyph) {
        if (!known) return;
        if (glyph >= from.text.spans.size()) {
            known = false;
            return;
        }
        const GlyphText::Span& s = from.text.spans[glyph];
        const auto at = static_cast<std::uint32_t>(text.utf8.size());
        if (s.starts) text.utf8.append(from.text.utf8, s.at, s.bytes);
        text.spans.push_back({at, s.starts ? s.bytes : 0u, s.starts});
    }
    void clear() {
        text.clear();
        known = true;
    }
    const GlyphText* get() const { return known && !text.spans.empty() ? &text : nullptr; }
};

// The glyphs of a text operation, those of one raw font after another
// drawn as a single run (one text object of a PDF page). A run only goes
// rightwards: a PDF places each glyph of a text object from the one before
// it, written to a few decimals and divided by a stretched font's scale,
// so a step back would leave a glyph a hair right of where it would stand
// alone, and a rasterizer snapping it to quarter pixels can move it.
class GlyphBatch {
public:
    bool empty() const { return glyphs_.isEmpty(); }
    void add(QPainter& p, const FontText& ft, const Shaped& text, QPointF at) {
        int last = -1;
        for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
            const Glyph& g = text.glyphs[i];
            const QPointF pos = g.pos + at;
            if (g.font != last) {
                const QRawFont& rf = ft.raws[static_cast<std::size_t>(g.font)];
                if (!glyphs_.isEmpty() && !(rf == font_)) flush(p);
                if (glyphs_.isEmpty()) {
                    font_ = rf;
                    stretch_ = ft.stretch;
                }
                last = g.font;
            }
            if (!positions_.isEmpty() && pos.x() < positions_.constLast().x()) flush(p);
            glyphs_.push_back(g.index);
            positions_.push_back(pos);
            text_.add(text, i);
        }
    }
    void flush(QPainter& p) {
        if (glyphs_.isEmpty()) return;
        draw_run(p, font_, stretch_, glyphs_, positions_, text_.get());
        glyphs_ = {};
        positions_ = {};
        text_.clear();
    }

    // Off images, the glyphs of text operations that follow one another in
    // one raw font and colour wait as one run, drawn when the DC draws
    // anything else, another font or colour comes, its drawing state
    // changes, another DC draws on the device or the page ends: a page of
    // thousands of small texts then has far fewer text objects (each costs
    // a PDF its own graphics state). The glyphs go out in the order they
    // were drawn, in the same state, so the page and the order its text is
    // read back in stay the same.
    bool deferring = false;  // set by a text operation that may leave its glyphs waiting
    bool has_pending() const { return !waiting_.isEmpty(); }
    void defer(QPainter& p, const FontText& ft, const Shaped& text, QPointF at, QRgb colour) {
        // Rightwards only, as above; but where the font is not stretched a
        // glyph placed on a whole pixel after one on a whole pixel is written
        // exactly wherever it goes (the next row of a column, say).
        const bool exact = ft.stretch == 100;
        for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
            const Glyph& g = text.glyphs[i];
            const QRawFont& rf = ft.raws[static_cast<std::size_t>(g.font)];
            const QPointF pos = g.pos + at;
            if (!waiting_.isEmpty()) {
                const qreal before = waiting_at_.constLast().x();
                const bool back = pos.x() < before && !(exact && integral(pos.x()) && integral(before));
                if (waiting_colour_ != colour || !(rf == waiting_font_) || back) flush_pending(p);
            }
            if (waiting_.isEmpty()) {
                waiting_font_ = rf;
                waiting_stretch_ = ft.stretch;
                waiting_colour_ = colour;
            }
            waiting_.push_back(g.index);
            waiting_at_.push_back(pos);
            waiting_text_.add(text, i);
        }
    }
    void flush_pending(QPainter& p) {
        if (waiting_.isEmpty()) return;
        p.setPen(QColor::fromRgb(waiting_colour_));
        draw_run(p, waiting_font_, waiting_stretch_, waiting_, waiting_at_, waiting_text_.get());
        drop_pending();
    }
    void drop_pending() {
        waiting_.clear();
        waiting_at_.clear();
        waiting_text_.clear();
    }

private:
    static bool integral(qreal v) { return v == std::floor(v) && std::abs(v) < 1e8; }

    QRawFont font_;
    int stretch_ = 100;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
    RunText text_;
    QRawFont waiting_font_;
    int waiting_stretch_ = 100;
    QRgb waiting_colour_ = 0;
    QList<quint32> waiting_;
    QList<QPointF> waiting_at_;
    RunText waiting_text_;
};

// Draws the text waiting on a device's painter (before a new page).
void flush_pending_text(QPaintDevice* device) {
    auto& painters = painters_by_device();
    auto it = painters.find(device);
    if (it == painters.end()) return;
    auto s = it->second.lock();
    if (!s || !s->pending) return;
    if (s->painter.isActive()) s->pending->flush_pending(s->painter);
    else s->pending->drop_pending();
    s->pending = nullptr;
}

namespace {
std::uint64_t next_stamp() {
    static std::atomic<std::uint64_t> stamps{0};
    return ++stamps;
}
}  // namespace

}  // namespace detail

struct DC::Saved {
    const Font* font;
    Color text_color, bk_color;
    int bk_mode;
    unsigned text_align;
    Pen pen;
    Brush brush;
    int rop2;
    Point org;
    std::unique_ptr<QRegion> clip;
};

DC::DC(QPaintDevice* device, int dpi)
    : device_(device), dpi_(dpi), stamp_(next_stamp()), batch_(std::make_unique<GlyphBatch>()) {}

DC::~DC() { end_painting(); }

void DC::end_painting() {
    if (painter_ && share_->pending == batch_.get()) {
        if (painter_->isActive()) batch_->flush_pending(*painter_);
        else batch_->drop_pending();
        share_->pending = nullptr;
    }
    if (painter_ && share_->based == this) {
        if (painter_->isActive()) painter_->restore();
        share_->based = nullptr;
    }
    painter_.reset();
    share_ = nullptr;
}

QPainter& DC::painter() {
    if (!painter_) {
        auto shared = shared_painter_of(device_);
        share_ = shared.get();
        painter_ = std::shared_ptr<QPainter>(shared, &shared->painter);
    }
    return *painter_;
}

void DC::state_changed() { stamp_ = next_stamp(); }

void DC::set_device_clip(const QRegion* region) {
    device_clip_ = region ? std::make_unique<QRegion>(*region) : nullptr;
    state_changed();
}

const QFont& DC::qfont() const { return (font_ ? font_ : &Font::gui())->qfont(); }

bool is_raster(QPaintDevice* d) { return d->devType() == QInternal::Image; }

// The Qt pen that draws with this pen's width and dash style, in color.
static QPen qpen(const Pen& pen, const QColor& color) {
    QPen q(color);
    q.setWidth(std::max(pen.width, 1));
    if (pen.style == ps::dash) q.setStyle(Qt::DashLine);
    if (pen.style == ps::dot) q.setStyle(Qt::DotLine);
    return q;
}

QPainter& DC::begin_op(bool scoped) {
    QPainter& p = painter();
    const bool text = std::exchange(batch_->deferring, false);
    if (share_->pending &&
        (share_->pending != batch_.get() || !text || share_->based != this || share_->stamp != stamp_)) {
        // Waiting text goes first, in the state it was drawn in (that of
        // the DC the painter is based on).
        share_->pending->flush_pending(p);
        share_->pending = nullptr;
    }
    if (share_->based != this || share_->stamp != stamp_) {
        // Another DC's state, or an older one of ours, gives way.
        if (share_->based) p.restore();
        p.save();
        p.resetTransform();
        if (device_clip_ && clip_) p.setClipRegion(*device_clip_ & *clip_);
        else if (device_clip_) p.setClipRegion(*device_clip_);
        else if (clip_) p.setClipRegion(*clip_);
        else p.setClipping(false);
        p.translate(org_.x, org_.y);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        share_->based = this;
        share_->stamp = stamp_;
    }
    scoped_ = scoped;
    if (scoped) p.save();
    return p;
}

void DC::end_op(const Rect& logical) {
    if (!batch_->empty()) batch_->flush(painter());
    if (scoped_) {
        painter().restore();
        scoped_ = false;
    }
    after_draw(logical.offset(org_.x, org_.y));
}

int DC::device_caps(int index) const {
    if (device_->devType() == QInternal::Printer) {
        PdfDocument* pdf = pdf_document_of(device_);
        const QPageLayout layout = pdf ? pdf->page_layout() : static_cast<QPrinter*>(device_)->pageLayout();
        const int resolution = pdf ? pdf->resolution() : static_cast<QPrinter*>(device_)->resolution();
        QRect paper = layout.fullRectPixels(resolution);
        QRect page = layout.paintRectPixels(resolution);
        QRectF page_mm = layout.paintRect(QPageLayout::Millimeter);
        switch (index) {
            case caps::technology: return caps::dt_raster_printer;
            case caps::horz_size: return static_cast<int>(page_mm.width());
            case caps::vert_size: return static_cast<int>(page_mm.height());
            case caps::horz_res: return page.width();
            case caps::vert_res: return page.height();
            case caps::bits_pixel: return 24;
            case caps::logpixels_x:
            case caps::logpixels_y: return resolution;
            case caps::physical_width: return paper.width();
            case caps::physical_height: return paper.height();
            case caps::physical_offset_x: return page.left() - paper.left();
            case caps::physical_offset_y: return page.top() - paper.top();
            default: return 0;
        }
    }
    switch (index) {
        case caps::technology: return caps::dt_raster_display;
        case caps::horz_size: return device_->width() * 254 / (dpi_ * 10);
        case caps::vert_size: return device_->height() * 254 / (dpi_ * 10);
        case caps::horz_res:
        case caps::physical_width: return device_->width();
        case caps::vert_res:
        case caps::physical_height: return device_->height();
        case caps::bits_pixel: return 32;
        case caps::logpixels_x:
        case caps::logpixels_y: return dpi_;
        default: return 0;
    }
}

// --- state -----------------------------------------------------------------

const Font* DC::select_font(const Font* f) {
    const Font* old = font_;
    font_ = f;
    return old;
}
Color DC::set_text_color(Color c) { return std::exchange(text_color_, c); }
Color DC::set_bk_color(Color c) { return std::exchange(bk_color_, c); }
int DC::set_bk_mode(int m) { return std::exchange(bk_mode_, m); }
unsigned DC::set_text_align(unsigned a) { return std::exchange(text_align_, a); }
Pen DC::select_pen(const Pen& p) { return std::exchange(pen_, p); }
Brush DC::select_brush(const Brush& b) { return std::exchange(brush_, b); }
int DC::set_rop2(int m) { return std::exchange(rop2_, m); }
Point DC::set_viewport_org(Point o) {
    if (o.x != org_.x || o.y != org_.y) state_changed();
    return std::exchange(org_, o);
}

void DC::intersect_clip_rect(const Rect& r) {
    QRegion add(qr(r.offset(org_.x, org_.y)));
    if (clip_) *clip_ &= add;
    else clip_ = std::make_unique<QRegion>(add);
    state_changed();
}

void DC::select_clip_rect(const Rect* r) {
    if (r) clip_ = std::make_unique<QRegion>(qr(r->offset(org_.x, org_.y)));
    else clip_.reset();
    state_changed();
}

Rect DC::clip_box() const {
    QRegion all(0, 0, device_->width(), device_->height());
    if (device_clip_) all &= *device_clip_;
    if (clip_) all &= *clip_;
    return rr(all.boundingRect()).offset(-org_.x, -org_.y);
}

int DC::save() {
    auto s = std::make_unique<Saved>(Saved{font_, text_color_, bk_color_, bk_mode_, text_align_, pen_, brush_, rop2_,
                                           org_, clip_ ? std::make_unique<QRegion>(*clip_) : nullptr});
    saved_.push_back(std::move(s));
    return static_cast<int>(saved_.size());
}

void DC::restore(int saved) {
    if (saved_.empty()) return;
    std::size_t keep = saved < 0 ? saved_.size() - 1 : static_cast<std::size_t>(std::max(saved - 1, 0));
    if (keep >= saved_.size()) return;
    Saved& s = *saved_[keep];
    font_ = s.font;
    text_color_ = s.text_color;
    bk_color_ = s.bk_color;
    bk_mode_ = s.bk_mode;
    text_align_ = s.text_align;
    pen_ = s.pen;
    brush_ = s.brush;
    rop2_ = s.rop2;
    org_ = s.org;
    clip_ = std::move(s.clip);
    saved_.resize(keep);
    state_changed();
}

// --- filling and lines -----------------------------------------------------

namespace {
// Off raster devices (printers) a fill uses the painter's own pen and brush,
// each set only when it changes: QPainter::fillRect sets and restores both
// around every rectangle there, and a PDF page gets the colour again for
// each one. The rectangle drawn is the same.
void fill_area(QPainter& p, const QRect& r, const QColor& c, bool raster) {
    if (raster) {
        p.fillRect(r, c);
        return;
    }
    if (p.pen().style() != Qt::NoPen) p.setPen(Qt::NoPen);
    if (p.brush().style() != Qt::SolidPattern || p.brush().color() != c) p.setBrush(c);
    p.drawRect(r);
}
}  // namespace

void DC::fill_rect(const Rect& r, Color c) {
    if (r.empty()) return;
    QPainter& p = begin_op();
    fill_area(p, qr(r), qc(c), is_raster(device_));
    end_op(r);
}

void DC::frame_rect(const Rect& r, Color c) {
    if (r.empty()) return;
    QPainter& p = begin_op();
    QColor q = qc(c);
    p.fillRect(QRect(r.left, r.top, r.width(), 1), q);
    p.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), q);
    p.fillRect(QRect(r.left, r.top, 1, r.height()), q);
    p.fillRect(QRect(r.right - 1, r.top, 1, r.height()), q);
    end_op(r);
}

void DC::draw_3d_rect(const Rect& r, Color tl, Color br) {
    int x = r.left, y = r.top, cx = r.width(), cy = r.height();
    if (cx <= 0 || cy <= 0) return;
    QPainter& p = begin_op();
    p.fillRect(QRect(x, y, cx - 1, 1), qc(tl));
    p.fillRect(QRect(x, y, 1, cy - 1), qc(tl));
    p.fillRect(QRect(x + cx - 1, y, 1, cy), qc(br));
    p.fillRect(QRect(x, y + cy - 1, cx, 1), qc(br));
    end_op(r);
}

void DC::draw_edge(Rect& r, unsigned edges, unsigned flags) {
    bool soft = flags & edge::soft;
    struct Pair {
        Color tl, br;
    };
    auto outer = [&]() -> std::optional<Pair> {
        if (edges & edge::raised_outer)
            return Pair{soft ? sys_color(syscolor::btn_highlight) : sys_color(syscolor::light),
                        sys_color(syscolor::dk_shadow)};
        if (edges & edge::sunken_outer) return Pair{sys_color(syscolor::btn_shadow), sys_color(syscolor::btn_highlight)};
        return std::nullopt;
    }();
    auto inner = [&]() -> std::optional<Pair> {
        if (edges & edge::raised_inner)
            return Pair{soft ? sys_color(syscolor::light) : sys_color(syscolor::btn_highlight),
                        sys_color(syscolor::btn_shadow)};
        if (edges & edge::sunken_inner) return Pair{sys_color(syscolor::dk_shadow), sys_color(syscolor::light)};
        return std::nullopt;
    }();
    Rect box = r;
    QPainter& p = begin_op();
    auto ring = [&](const Pair& c) {
        if (box.empty()) return;
        if (flags & edge::top) p.fillRect(QRect(box.left, box.top, box.width(), 1), qc(c.tl));
        if (flags & edge::left) p.fillRect(QRect(box.left, box.top, 1, box.height()), qc(c.tl));
        if (flags & edge::right) p.fillRect(QRect(box.right - 1, box.top, 1, box.height()), qc(c.br));
        if (flags & edge::bottom) p.fillRect(QRect(box.left, box.bottom - 1, box.width(), 1), qc(c.br));
        if (flags & edge::top) box.top++;
        if (flags & edge::left) box.left++;
        if (flags & edge::right) box.right--;
        if (flags & edge::bottom) box.bottom--;
    };
    if (outer) ring(*outer);
    if (inner) ring(*inner);
    if ((flags & edge::middle) && !box.empty()) p.fillRect(qr(box), qc(sys_color(syscolor::btn_face)));
    end_op(r);
    if (flags & edge::adjust) r = box;
}

void DC::invert_rect(const Rect& r) {
    if (r.empty() || !is_raster(device_)) return;
    QPainter& p = begin_op(true);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(qr(r), Qt::black);
    end_op(r);
}

Point DC::move_to(int x, int y) { return std::exchange(pos_, Point{x, y}); }

void DC::draw_line_raw(int x0, int y0, int x1, int y1) {
    if (rop2_ == r2::nop || pen_.style == ps::null) return;
    QPainter& p = begin_op(is_raster(device_) && (rop2_ == r2::xor_pen || rop2_ == r2::not_));
    QColor color = qc(pen_.color);
    if (is_raster(device_)) {
        switch (rop2_) {
            case r2::xor_pen: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
            case r2::not_:
                p.setCompositionMode(QPainter::RasterOp_NotDestination);
                color = Qt::black;
                break;
            case r2::black: color = Qt::black; break;
            case r2::white: color = Qt::white; break;
            default: break;
        }
    }
    int w = std::max(pen_.width, 1);
    // The end point is not drawn, as on the system.
    auto sgn = [](int v) { return (v > 0) - (v < 0); };
    int dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        end_op({x0, y0, x0, y0});
        return;
    }
    if (w == 1 && pen_.style == ps::solid && (dx == 0 || dy == 0)) {
        // Straight one-pixel lines as exact pixel runs.
        QRect run = dy == 0 ? QRect(std::min(x0, x1 - sgn(dx)), y0, std::abs(dx), 1)
                            : QRect(x0, std::min(y0, y1 - sgn(dy)), 1, std::abs(dy));
        fill_area(p, run, color, is_raster(device_));
    } else {
        QPen pen = qpen(pen_, color);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        int ex = x1, ey = y1;
        if (std::abs(dx) >= std::abs(dy)) ex -= sgn(dx);
        if (std::abs(dy) >= std::abs(dx)) ey -= sgn(dy);
        p.drawLine(x0, y0, ex, ey);
    }
    end_op({std::min(x0, x1) - w, std::min(y0, y1) - w, std::max(x0, x1) + w, std::max(y0, y1) + w});
}

void DC::line_to(int x, int y) {
    draw_line_raw(pos_.x, pos_.y, x, y);
    pos_ = {x, y};
}

void DC::rectangle(const Rect& r) {
    if (r.empty()) return;
    if (!brush_.null && r.width() > 2 && r.height() > 2) {
        Rect in = pen_.style == ps::null ? r : r.inflated(-1, -1);
        fill_rect(in, brush_.color);
    } else if (!brush_.null && pen_.style == ps::null) {
        fill_rect(r, brush_.color);
    }
    if (pen_.style == ps::null) return;
    move_to(r.left, r.top);
    line_to(r.right - 1, r.top);
    line_to(r.right - 1, r.bottom - 1);
    line_to(r.left, r.bottom - 1);
    line_to(r.left, r.top);
}

void DC::ellipse(const Rect& r) {
    if (r.empty()) return;
    QPainter& p = begin_op(true);
    if (pen_.style == ps::null) p.setPen(Qt::NoPen);
    else p.setPen(qpen(pen_, qc(pen_.color)));
    p.setBrush(brush_.null ? QBrush(Qt::NoBrush) : QBrush(qc(brush_.color)));
    p.setRenderHint(QPainter::Antialiasing, true);
    // The outline runs inside the rectangle, whose right and bottom lie outside.
    p.drawEllipse(QRectF(r.left + 0.5, r.top + 0.5, r.width() - 1.0, r.height() - 1.0));
    end_op(r);
}

void DC::polyline(const Point* points, int count) {
    if (!points || count < 2 || pen_.style == ps::null) return;
    Point saved = pos_;
    // Each segment as line_to draws it, so the last point is left out too.
    for (int i = 1; i < count; ++i) draw_line_raw(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    pos_ = saved;
}

void DC::set_pixel(int x, int y, Color c) { fill_rect({x, y, x + 1, y + 1}, c); }

Color DC::pixel(int x, int y) const {
    const QImage* img = target_image();
    int dx = x + org_.x, dy = y + org_.y;
    if (!img || !img->rect().contains(dx, dy)) return 0xFFFFFFFF;
    return cc(QColor::fromRgb(img->pixel(dx, dy)));
}

const QImage* DC::target_image() const {
    return device_->devType() == QInternal::Image ? static_cast<const QImage*>(device_) : nullptr;
}

// --- text --------------------------------------------------------------------

TextCache& DC::text_cache() const {
    if (!cache_) {
        cache_ = TextCache::shared();
        if (!cache_) {
            text_ = std::make_unique<TextCache>();
            cache_ = text_.get();
        }
    }
    return *cache_;
}

FontText& DC::font_text() const {
    const Font& f = font_ ? *font_ : Font::gui();
    TextCache& cache = text_cache();
    if (!ft_ || ft_font_ != f.handle() || ft_generation_ != cache.generation()) {
        ft_ = &cache.font(f, device_);
        ft_font_ = f.handle();
        ft_generation_ = cache.generation();
    }
    return *ft_;
}

QString DC::qstring(std::string_view cp932) const { return text_cache().string(cp932); }

// A window's texts are measured again at every paint: from the texts kept.
// A printer's are measured once a job, often piece by piece.
static int advance_of(FontText& ft, QPaintDevice* device, const QString& s) {
    if (s.isEmpty()) return 0;
    if (is_raster(device)) return ft.shaped(s, device).advance;
    return ft.fm.horizontalAdvance(s);
}

Size DC::text_extent(std::string_view text) const {
    FontText& ft = font_text();
    return {advance_of(ft, device_, qstring(text)), ft.ascent + ft.descent};
}

TextMetrics DC::text_metrics() const {
    FontText& ft = font_text();
    TextMetrics m;
    m.ascent = ft.ascent;
    m.descent = ft.descent;
    m.height = m.ascent + m.descent;
    int em = ft.font.pixelSize();
    m.internal_leading = std::max(0, m.height - em);
    m.external_leading = std::max(0, ft.fm.leading());
    if (ft.ave_char_width < 0) {
        static const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        ft.ave_char_width = (ft.fm.horizontalAdvance(sample) / 26 + 1) / 2;
    }
    m.ave_char_width = ft.ave_char_width;
    m.max_char_width = ft.fm.maxWidth();
    return m;
}

namespace {

// The characters of a CP932 text with the starts of their cells (dx: one
// entry per byte), and the cells' whole length.
struct Cell {
    std::string_view text;
    int start = 0;
    bool wide = false;
};
std::vector<Cell> cells_of(std::string_view text, const int* dx, int& length) {
    std::vector<Cell> out;
    const char* p = text.data();
    const char* end = p + text.size();
    int at = 0;
    while (p < end) {
        int n = win::char_len(p, end);
        out.push_back({std::string_view(p, static_cast<size_t>(n)), at, n == 2});
        for (int i = 0; i < n; ++i) at += dx[p - text.data() + i];
        p += n;
    }
    length = at;
    return out;
}

}  // namespace

void DC::draw_text_line(FontText& ft, int x, int top, const QString& s, bool fill_bk) {
    QPainter& p = painter();
    const Shaped& shaped = ft.shaped(s, device_);
    if (fill_bk) p.fillRect(QRect(x, top, shaped.advance, ft.ascent + ft.descent), qc(bk_color_));
    p.setPen(qc(text_color_));
    if (shaped.glyphs_ok) {
        batch_->add(p, ft, shaped, QPointF(x, top + ft.ascent));
        batch_->flush(p);
    } else {
        p.setFont(ft.font);
        p.drawText(QPoint(x, top + ft.ascent), s);
    }
}

bool DC::text_out(int x, int y, std::string_view text) { return ext_text_out(x, y, 0, nullptr, text, nullptr); }

bool DC::ext_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text) {
    return ext_text_out(x, y, options, r, text, nullptr);
}

namespace {

// A stretch of text drawn in one go along the baseline: single-byte runs
// lie along it, a double-byte character of a vertical face stands upright.
struct Piece {
    QString text;
    bool upright = false;
    int advance = 0;  // its own
    int at = 0;       // its start along the baseline
};

}  // namespace

// Text whose baseline is turned (escapement) or that runs down a column
// (a vertical face): drawn in the baseline's own frame, turned about the
// reference point.
bool DC::turned_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text, const int* dx) {
    FontText& ft = font_text();
    std::vector<Piece> pieces;
    int total = 0;
    auto add = [&](const QString& s, bool upright, int at) {
        int advance = ft.shaped(s, device_).advance;
        pieces.push_back({s, upright, advance, at});
        return advance;
    };
    if (dx) {
        for (const Cell& c : cells_of(text, dx, total)) add(qstring(c.text), ft.vertical && c.wide, c.start);
    } else if (!ft.vertical) {
        total = add(qstring(text), false, 0);
    } else {
        std::string run;
        auto flush = [&] {
            if (run.empty()) return;
            total += add(qstring(run), false, total);
            run.clear();
        };
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            int n = win::char_len(p, end);
            if (n == 2) {
                flush();
                total += add(qstring(std::string_view(p, 2)), true, total);
            } else {
                run.push_back(*p);
            }
            p += n;
        }
        flush();
    }
    int ascent = ft.ascent, h = ft.ascent + ft.descent;
    int left = 0;
    switch (text_align_ & 6) {
        case ta::right: left = -total; break;
        case ta::center: left = -total / 2; break;
        default: break;
    }
    int top = 0;
    if ((text_align_ & ta::baseline) == ta::baseline) top = -ascent;
    else if (text_align_ & ta::bottom) top = -h;
    QTransform turn;
    turn.translate(x, y);
    turn.rotate(-ft.escapement / 10.0);
    // Frames are set and put back through the painter's transform alone,
    // not saved and restored: a PDF painter writes its whole state out at
    // every restore, and a column of upright characters then filled a page
    // with graphics states nothing was drawn in. Only a clip needs a scope.
    const bool clipped = r && (options & eto::clipped);
    QPainter& p = begin_op(clipped);
    const QTransform base = p.transform();
    if (r && (options & eto::opaque)) p.fillRect(qr(*r), qc(bk_color_));
    if (clipped) p.setClipRect(qr(*r), Qt::IntersectClip);
    p.setTransform(turn, true);
    const QTransform turned = p.transform();
    if (bk_mode_ == bk::opaque) p.fillRect(QRect(left, top, total, h), qc(bk_color_));
    p.setFont(ft.font);
    p.setPen(qc(text_color_));
    {
        GlyphBatch& out = *batch_;
        for (const Piece& pc : pieces) {
            const int pos = left + pc.at;
            if (!pc.upright) {
                const Shaped& shaped = ft.shaped(pc.text, device_);
                if (shaped.glyphs_ok) {
                    out.add(p, ft, shaped, QPointF(pos, top + ascent));
                } else {
                    out.flush(p);
                    p.drawText(QPoint(pos, top + ascent), pc.text);
                }
                continue;
            }
            // Upright in its cell: the glyph turned back a quarter against
            // the column, its em box where a glyph of the line would have
            // it, the width's scale along the column. Each in a frame of its
            // own: upright glyphs sharing one text object read back from a
            // PDF in another order.
            out.flush(p);
            const qreal centre = ft.centre;
            auto [glyph, adv] = ft.upright(pc.text);
            QTransform frame = turned;
            frame.translate(pos + pc.advance / 2.0, top + ascent - centre);
            frame.scale(ft.stretch / 100.0, 1.0);
            frame.rotate(-90);
            p.setTransform(frame);
            if (glyph) {
                // Read back as the character, not as the vertical form.
                GlyphText upright;
                upright.utf8 = pc.text.toStdString();
                upright.spans.push_back({0, static_cast<std::uint32_t>(upright.utf8.size()), true});
                draw_run(p, ft.raw, 100, {glyph}, {QPointF(-adv / 2, centre)}, &upright);
            } else {
                QFontMetrics pm(ft.plain, device_);
                p.setFont(ft.plain);
                p.drawText(QPointF(-pm.horizontalAdvance(pc.text) / 2.0, centre), pc.text);
                p.setFont(ft.font);
            }
            p.setTransform(turned);
        }
        out.flush(p);
    }
    if (!clipped) p.setTransform(base);
    QRect drawn = turn.mapRect(QRect(left, top, std::max(total, 1), h));
    Rect box = rr(drawn);
    if (r && (options & eto::opaque)) {
        box.left = std::min(box.left, r->left);
        box.top = std::min(box.top, r->top);
        box.right = std::max(box.right, r->right);
        box.bottom = std::max(box.bottom, r->bottom);
    }
    end_op(box);
    return true;
}

bool DC::ext_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text, const int* dx) {
    const Font& font = font_ ? *font_ : Font::gui();
    if (font.vertical() || font.spec().escapement % 3600 != 0) return turned_text_out(x, y, options, r, text, dx);
    FontText& ft = font_text();
    std::vector<Cell> cells;
    QString whole;
    int w = 0;
    if (dx) {
        cells = cells_of(text, dx, w);
    } else {
        whole = qstring(text);
        w = ft.shaped(whole, device_).advance;
    }
    const int h = ft.ascent + ft.descent;
    int left = x;
    switch (text_align_ & 6) {
        case ta::right: left = x - w; break;
        case ta::center: left = x - w / 2; break;
        default: break;
    }
    int top = y;
    if ((text_align_ & ta::baseline) == ta::baseline) top = y - ft.ascent;
    else if (text_align_ & ta::bottom) top = y - h;
    Rect drawn{left, top, left + w, top + h};
    if (!is_raster(device_) && bk_mode_ == bk::transparent && !(r && (options & (eto::opaque | eto::clipped)))) {
        // Plain glyphs with nothing under them may wait (GlyphBatch).
        bool glyphs = true;
        if (!dx) glyphs = whole.isEmpty() || ft.shaped(whole, device_).glyphs_ok;
        for (const Cell& c : cells) glyphs = glyphs && ft.character(c.text, device_, text_cache()).glyphs_ok;
        if (glyphs) {
            batch_->deferring = true;
            QPainter& p = begin_op();
            const QRgb colour = qc(text_color_).rgb();
            if (!dx && !whole.isEmpty())
                batch_->defer(p, ft, ft.shaped(whole, device_), QPointF(left, top + ft.ascent), colour);
            for (const Cell& c : cells)
                batch_->defer(p, ft, ft.character(c.text, device_, text_cache()), QPointF(left + c.start, top + ft.ascent),
                              colour);
            if (batch_->has_pending()) share_->pending = batch_.get();
            end_op(drawn);
            return true;
        }
    }
    QPainter& p = begin_op(r && (options & eto::clipped));
    if (r && (options & eto::opaque)) p.fillRect(qr(*r), qc(bk_color_));
    if (r && (options & eto::clipped)) p.setClipRect(qr(*r), Qt::IntersectClip);
    if (!dx) {
        if (!whole.isEmpty()) draw_text_line(ft, left, top, whole, bk_mode_ == bk::opaque);
    } else if (!cells.empty()) {
        if (bk_mode_ == bk::opaque) p.fillRect(QRect(left, top, w, h), qc(bk_color_));
        p.setPen(qc(text_color_));
        for (const Cell& c : cells) {
            const Shaped& shaped = ft.character(c.text, device_, text_cache());
            if (shaped.glyphs_ok) {
                batch_->add(p, ft, shaped, QPointF(left + c.start, top + ft.ascent));
            } else {
                batch_->flush(p);
                p.setFont(ft.font);
                p.drawText(QPoint(left + c.start, top + ft.ascent), qstring(c.text));
            }
        }
    }
    if (r && (options & eto::opaque)) {
        drawn.left = std::min(drawn.left, r->left);
        drawn.top = std::min(drawn.top, r->top);
        drawn.right = std::max(drawn.right, r->right);
        drawn.bottom = std::max(drawn.bottom, r->bottom);
    }
    end_op(drawn);
    return true;
}

namespace {

// "&x" marks a mnemonic and "&&" stands for "&".
QString strip_prefix(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) ++i;
        else if (s[i] == u'&') continue;
        out += s[i];
    }
    return out;
}

QString expand_tabs(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'\t') {
            int n = 8 - static_cast<int>(out.size() % 8);
            out += QString(n, u' ');
        } else {
            out += c;
        }
    }
    return out;
}

// Breaks a line into pieces no wider than width, preferring blanks.
QStringList wrap(const QString& line, int width, const QFontMetrics& fm) {
    QStringList out;
    QString rest = line;
    while (!rest.isEmpty()) {
        if (fm.horizontalAdvance(rest) <= width) {
            out << rest;
            break;
        }
        qsizetype fit = 0;
        while (fit < rest.size() && fm.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
        if (fit == 0) fit = 1;
        qsizetype cut = fit;
        qsizetype blank = rest.left(fit + 1).lastIndexOf(u' ');
        if (blank > 0) cut = blank;
        out << rest.left(cut);
        rest = rest.mid(cut);
        while (rest.startsWith(u' ')) rest.remove(0, 1);
    }
    if (out.isEmpty()) out << QString();
    return out;
}

}  // namespace

int DC::draw_text(std::string_view text, Rect& r, unsigned format) {
    QString s = qstring(text);
    if (!(format & dt::no_prefix)) s = strip_prefix(s);
    if (format & dt::expand_tabs) s = expand_tabs(s);
    FontText& ft = font_text();
    const QFontMetrics& fm = ft.fm;
    int lh = ft.ascent + ft.descent;
    QStringList lines;
    if (format & dt::single_line) {
        s.remove(u'\r');
        s.remove(u'\n');
        lines << s;
    } else {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        for (const QString& l : s.split(u'\n')) {
            if (format & dt::word_break) lines << wrap(l, r.width(), fm);
            else lines << l;
        }
    }
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, advance_of(ft, device_, l));
    int total = lh * static_cast<int>(lines.size());
    if (format & dt::calc_rect) {
        if (!(format & dt::word_break) || widest > r.width()) r.right = r.left + widest;
        r.bottom = r.top + total;
        return total;
    }
    int y = r.top;
    if (format & dt::single_line) {
        if (format & dt::vcenter) y = r.top + (r.height() - lh) / 2;
        else if (format & dt::bottom) y = r.bottom - lh;
    }
    QPainter& p = begin_op(!(format & dt::no_clip));
    if (!(format & dt::no_clip)) p.setClipRect(qr(r), Qt::IntersectClip);
    for (const QString& l : lines) {
        int lw = l.isEmpty() ? 0 : ft.shaped(l, device_).advance;
        int x = r.left;
        if (format & dt::center) x = r.left + (r.width() - lw) / 2;
        else if (format & dt::right) x = r.right - lw;
        if (!l.isEmpty()) draw_text_line(ft, x, y, l, bk_mode_ == bk::opaque);
        y += lh;
    }
    end_op(r);
    if ((format & dt::single_line) && (format & (dt::vcenter | dt::bottom))) return y - r.top;
    return total;
}

// --- bitmaps -----------------------------------------------------------------

namespace {
QPainter::CompositionMode mode_of(std::uint32_t op, bool raster) {
    if (!raster) return QPainter::CompositionMode_SourceOver;
    switch (op) {
        case rop::src_invert: return QPainter::RasterOp_SourceXorDestination;
        case rop::src_and: return QPainter::RasterOp_SourceAndDestination;
        case rop::src_paint: return QPainter::RasterOp_SourceOrDestination;
        case rop::not_src_copy: return QPainter::RasterOp_NotSource;
        default: return QPainter::CompositionMode_Source;
    }
}
}  // namespace

void DC::bit_blt(int x, int y, int cx, int cy, const Bitmap& src, int sx, int sy, std::uint32_t op) {
    if (cx <= 0 || cy <= 0) return;
    QPainter& p = begin_op(true);
    if (op == rop::dst_invert) {
        if (is_raster(device_)) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(QRect(x, y, cx, cy), Qt::black);
        }
    } else {
        p.setCompositionMode(mode_of(op, is_raster(device_)));
        p.drawImage(QPoint(x, y), src.image(), QRect(sx, sy, cx, cy));
    }
    end_op({x, y, x + cx, y + cy});
}

void DC::stretch_blt(int x, int y, int cx, int cy, const Bitmap& src, int sx, int sy, int scx, int scy,
                     std::uint32_t op) {
    if (cx == 0 || cy == 0 || scx <= 0 || scy <= 0) return;
    QPainter& p = begin_op(true);
    p.setCompositionMode(mode_of(op, is_raster(device_)));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(x, y, cx, cy), src.image(), QRect(sx, sy, scx, scy));
    end_op({std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy)});
}

void DC::tile_bitmap(const Rect& area, const Bitmap& src, Point origin) {
    Size s = src.size();
    if (area.empty() || s.cx <= 0 || s.cy <= 0) return;
    auto first = [](int from, int org, int step) {
        int k = (from - org) / step;
        if (org + k * step > from) --k;
        return org + k * step;
    };
    QPainter& p = begin_op(true);
    p.setClipRect(qr(area), Qt::IntersectClip);
    for (int y = first(area.top, origin.y, s.cy); y < area.bottom; y += s.cy)
        for (int x = first(area.left, origin.x, s.cx); x < area.right; x += s.cx) p.drawImage(QPoint(x, y), src.image());
    end_op(area);
}

// --- DCs over devices ----------------------------------------------------------

ImageDC::ImageDC(Bitmap& bitmap) : DC(&bitmap.image(), 96) {}
ImageDC::ImageDC(QImage& image) : DC(&image, 96) {}
ImageDC::~ImageDC() { end_painting(); }

namespace {
QImage* scratch_image() {
    static QImage* img = new QImage(1, 1, QImage::Format_RGB32);
    return img;
}
}  // namespace

ScreenDC::ScreenDC() : DC(scratch_image(), 96) {}
ScreenDC::~ScreenDC() { end_painting(); }

namespace {
// A window of no size yet (a grid of a window still being laid out) has an
// empty surface, on which Qt's painter cannot begin: its DC draws on the
// scratch image, clipped to the window's empty client area, so nothing.
QImage* surface_of(Window& w, QImage* fallback) {
    QImage* s = w.is_created() ? w.surface() : nullptr;
    return s && !s->isNull() ? s : fallback;
}
}  // namespace

ClientDC::ClientDC(Window& window) : DC(surface_of(window, scratch_image()), 96), window_(&window) {
    expect_ui_thread();
    QRegion client(qr(window.client_rect()));
    set_device_clip(&client);
}

ClientDC::~ClientDC() {
    end_painting();
    if (dirty_ && window_->widget() && !window_->painting_) window_->widget()->update(qr(window_->client_rect()));
}

void ClientDC::after_draw(const Rect&) { dirty_ = true; }

PaintDC::PaintDC(Window& window) : DC(surface_of(window, scratch_image()), 96), window_(&window) {
    expect_ui_thread();
    QRegion region;
    if (window.painting_) {
        region = *window.painting_;
        erase_ = window.painting_erase_;
    } else {
        // Made outside a paint message: takes over what is marked for repaint.
        region = *window.invalid_;
        erase_ = window.erase_pending_;
        window.validate();
        outside_paint_ = true;
    }
    region &= QRegion(qr(window.client_rect()));
    set_device_clip(&region);
    paint_rect_ = rr(region.boundingRect());
}

PaintDC::~PaintDC() {
    end_painting();
    if (outside_paint_ && window_->widget()) window_->widget()->update(qr(paint_rect_));
}

}  // namespace ui
