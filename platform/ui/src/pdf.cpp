#include "pdf.h"

#include <QFileInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QTransform>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "win/file.h"
#include "win/save_file.h"

namespace ui::detail {

namespace {

// --- fonts -------------------------------------------------------------------

// A face of a font file as cairo draws it, opened once a process and kept.
struct Face {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
    long glyphs = 0;
    bool bold = false, italic = false;  // as designed, not emboldened or slanted
    bool embeddable = false;
};

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

QByteArray head_of(FT_Face face) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_head, 0, nullptr, &length) != 0 || length == 0) return {};
    QByteArray out(static_cast<qsizetype>(length), '\0');
    if (FT_Load_Sfnt_Table(face, TTAG_head, 0, reinterpret_cast<FT_Byte*>(out.data()), &length) != 0) return {};
    return out;
}

// The face of an installed file that the raw font was made from: of its
// family, with its header (which holds the font's checksum and dates), or
// where it has none of its style.
FT_Face open_face(const QRawFont& raw, const QByteArray& head) {
    FT_Library library = freetype();
    if (!library) return nullptr;
    const QByteArray family = raw.familyName().toUtf8(), style = raw.styleName().toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_STYLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FT_Face found = nullptr;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        if (head.isEmpty()) {
            FcChar8* its_style = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &its_style) != FcResultMatch ||
                style != reinterpret_cast<const char*>(its_style))
                continue;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) continue;
        if (head.isEmpty() || head_of(face) == head) found = face;
        else FT_Done_Face(face);
    }
    if (set) FcFontSetDestroy(set);
    return found;
}

// The face a raw font draws with, or null when no installed file has it.
const Face* face_of(const QRawFont& raw) {
    static std::mutex lock;
    static std::map<QByteArray, std::unique_ptr<Face>> faces;
    const QByteArray head = raw.fontTable("head");
    QByteArray key = raw.familyName().toUtf8() + '\x01' + raw.styleName().toUtf8() + '\x01' + head;
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = faces.find(key); it != faces.end()) return it->second.get();
    auto f = std::make_unique<Face>();
    f->ft = open_face(raw, head);
    if (f->ft) {
        // Outlines as designed: a PDF reader neither hints nor shows the
        // font's bitmaps.
        f->cairo = cairo_ft_font_face_create_for_ft_face(f->ft, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        if (cairo_font_face_status(f->cairo) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(f->cairo);
            f->cairo = nullptr;
        }
        f->glyphs = f->ft->num_glyphs;
        f->bold = f->ft->style_flags & FT_STYLE_FLAG_BOLD;
        f->italic = f->ft->style_flags & FT_STYLE_FLAG_ITALIC;
        // A font that forbids embedding (or allows only its bitmaps) is
        // drawn as outlines.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_OS2));
        const unsigned fs_type = os2 && os2->version != 0xFFFF ? os2->fsType : 0;
        f->embeddable = f->cairo && FT_IS_SCALABLE(f->ft) && (fs_type & 0xF) != 2 && !(fs_type & 0x200);
    }
    return faces.emplace(std::move(key), std::move(f)).first->second.get();
}

// --- images --------------------------------------------------------------------

// JPEG files' bytes by the key of the image read from them (a key changes
// when the image is drawn on). At most a few: they wait for a print.
struct Jpegs {
    std::mutex lock;
    std::list<std::pair<qint64, QByteArray>> kept;
    qsizetype bytes = 0;
};
Jpegs& jpegs() {
    static Jpegs j;
    return j;
}
constexpr qsizetype kJpegBytes = 64 << 20;

QByteArray jpeg_of(qint64 key) {
    Jpegs& j = jpegs();
    std::lock_guard<std::mutex> hold(j.lock);
    for (const auto& [k, data] : j.kept)
        if (k == key) return data;
    return {};
}

// --- output ----------------------------------------------------------------------

// Where the document goes: a file saved through the platform's save-file
// object (a temporary beside the path, its name only when whole and on the
// disk with its folder); a device (or pipe) at the path directly.
class Output {
public:
    ~Output() { close(false); }

    bool open(const QString& path) {
        const std::string target = QFile::encodeName(path).toStdString();
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return false;
        buffer_.clear();
        failed_ = false;
        if (exists && !S_ISREG(st.st_mode)) {
            device_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            return device_ >= 0;
        }
        // Made as any new file is (the umask applies); a file that is
        // replaced keeps its permissions.
        win::SaveOptions o;
        o.mode = 0666;
        o.umask = true;
        file_ = win::SaveFile(std::filesystem::path(target), o);
        return file_.ok();
    }

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<Output*>(closure);
        if (self->failed_ || !self->opened()) {
            self->failed_ = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        self->buffer_.append(reinterpret_cast<const char*>(data), length);
        if (self->buffer_.size() >= kBuffer && !self->flush()) return CAIRO_STATUS_WRITE_ERROR;
        return CAIRO_STATUS_SUCCESS;
    }

    // Ends the file: `keep` commits it (its name, once it and its folder
    // are on the disk). False when it was not written whole (nothing then
    // takes the name), or when the commit failed (a folder that could not
    // be synced among them: the new file has its name, but a power cut
    // could still take it away).
    bool close(bool keep) {
        if (!opened()) return false;
        bool ok = flush() && !failed_;
        if (device_ >= 0) {
            if (::close(device_) != 0) ok = false;
            device_ = -1;
            return ok;
        }
        if (ok && keep) return file_.commit();
        file_.rollback();
        file_ = win::SaveFile();
        return ok && !keep;
    }

private:
    static constexpr std::size_t kBuffer = 1 << 16;

    bool opened() const { return device_ >= 0 || file_.ok(); }

    bool flush() {
        if (buffer_.empty() || failed_) return !failed_;
        bool ok = false;
        if (device_ >= 0) {
            ok = win::write_all(device_, buffer_);
        } else {
            ok = file_.write(buffer_);
        }
        buffer_.clear();
        if (!ok) failed_ = true;
        return ok;
    }

    win::SaveFile file_;
    int device_ = -1;
    std::string buffer_;
    bool failed_ = false;
};

cairo_matrix_t cairo_of(const QTransform& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy());
    return c;
}

// A matrix cairo takes: finite and invertible (cairo would refuse any other
// and draw nothing more in the document).
bool usable(const cairo_matrix_t& m) {
    const double det = m.xx * m.yy - m.xy * m.yx;
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
           std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(det) && det != 0;
}

bool operator==(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

}  // namespace

// --- the engine -------------------------------------------------------------------

class PdfEngine : public QPaintEngine {
public:
    explicit PdfEngine(PdfDocument* doc) : QPaintEngine(QPaintEngine::AllFeatures), doc_(doc) {}
    ~PdfEngine() override { release(); }

    bool begin(QPaintDevice*) override {
        release();
        if (!out_.open(doc_->path_)) return false;
        const QRect full = doc_->layout_.fullRectPoints();
        surface_ = cairo_pdf_surface_create_for_stream(&Output::write, &out_, full.width(), full.height());
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            release();
            return false;
        }
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, doc_->title_.toUtf8().constData());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "turfora");
        cr_ = cairo_create(surface_);
        // Dots of the printable area to points of the page.
        const double scale = 72. / doc_->resolution_;
        cairo_matrix_init(&base_, scale, 0, 0, scale, doc_->paint_.left() * scale, doc_->paint_.top() * scale);
        matrix_ = QTransform();
        pen_ = QPen(Qt::black);
        brush_ = QBrush();
        clips_.clear();
        clip_enabled_ = false;
        forget_state();
        start_page();
        setActive(true);
        return true;
    }

    bool end() override {
        bool ok = cr_ != nullptr;
        if (cr_) {
            flush();
            // The page begun last is the document's last, drawn on or not.
            cairo_show_page(cr_);
            ok = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        drop_images();
        if (surface_) {
            cairo_surface_finish(surface_);
            ok = ok && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        ok = out_.close(ok && !doc_->discard_) && ok;
        raws_.clear();
        setActive(false);
        doc_->written_ = ok;
        return ok;
    }

    Type type() const override { return QPaintEngine::User; }

    bool new_page() {
        if (!isActive() || !cr_) return false;
        flush();
        cairo_show_page(cr_);
        start_page();
        return true;
    }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform) matrix_ = state.transform();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        bool clip = false;
        if ((flags & DirtyClipEnabled) && clip_enabled_ != state.isClipEnabled()) {
            clip_enabled_ = state.isClipEnabled();
            clip = true;
        }
        if (flags & DirtyClipPath) {
            set_clip(matrix_.map(state.clipPath()), state.clipOperation());
            clip = true;
        }
        if (flags & DirtyClipRegion) {
            QPainterPath path;
            if (state.clipOperation() != Qt::NoClip) path.addRegion(state.clipRegion());
            set_clip(matrix_.map(path), state.clipOperation());
            clip = true;
        }
        if (clip) {
            flush();
            apply_clip();
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        const bool pen = has_pen(), brush = has_brush();
        if (!cr_ || (!pen && !brush) || count <= 0) return;
        if (!pen && brush_.style() == Qt::SolidPattern && brush_.color().alpha() == 255 &&
            matrix_.type() <= QTransform::TxTranslate) {
            const QPointF shift(matrix_.dx(), matrix_.dy());
            if (std::isfinite(shift.x()) && std::isfinite(shift.y())) {
                for (int i = 0; i < count; ++i) queue_fill(rects[i].normalized().translated(shift));
                return;
            }
        }
        flush();
        QPointF shift;
        if (!use_matrix(shift)) return;
        QRectF all;
        for (int i = 0; i < count; ++i) all |= rects[i].normalized();
        ink(all, pen);
        cairo_new_path(cr_);
        for (int i = 0; i < count; ++i)
            cairo_rectangle(cr_, rects[i].x() + shift.x(), rects[i].y() + shift.y(), rects[i].width(),
                            rects[i].height());
        paint(pen, brush, brush_.color(), CAIRO_FILL_RULE_WINDING);
    }

    void drawLines(const QLineF* lines, int count) override {
        if (!cr_ || !has_pen() || count <= 0) return;
        flush();
        QPointF shift;
        if (!use_matrix(shift)) return;
        QRectF all;
        for (int i = 0; i < count; ++i) all |= QRectF(lines[i].p1(), lines[i].p2()).normalized();
        ink(all, true);
        cairo_new_path(cr_);
        for (int i = 0; i < count; ++i) {
            cairo_move_to(cr_, lines[i].x1() + shift.x(), lines[i].y1() + shift.y());
            cairo_line_to(cr_, lines[i].x2() + shift.x(), lines[i].y2() + shift.y());
        }
        paint(true, false, {}, CAIRO_FILL_RULE_WINDING);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        QPainterPath path(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode != PolylineMode) path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        paint_path(path, has_pen(), mode != PolylineMode && has_brush(), brush_.color());
    }

    void drawPath(const QPainterPath& path) override { paint_path(path, has_pen(), has_brush(), brush_.color()); }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        if (!cr_ || image.isNull() || r.isEmpty()) return;
        const bool whole = sr.toRect() == image.rect();
        const QImage part = whole ? image : image.copy(sr.toRect());
        if (part.isNull()) return;
        cairo_surface_t* surface = image_surface(part, whole ? image.cacheKey() : 0);
        if (!surface) return;
        flush();
        QPointF shift;
        if (use_matrix(shift)) {
            ink(r, false);
            cairo_save(cr_);
            cairo_translate(cr_, r.x() + shift.x(), r.y() + shift.y());
            cairo_scale(cr_, r.width() / part.width(), r.height() / part.height());
            cairo_set_source_surface(cr_, surface, 0, 0);
            // Pixels as they are, not smoothed: as the screen shows them.
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
            cairo_paint(cr_);
            cairo_restore(cr_);
        }
        cairo_surface_destroy(surface);
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Text the layer did not shape itself: laid out here, in the
        // painter's font on this device.
        const QString text = item.text();
        if (text.isEmpty() || !cr_ || !has_pen()) return;
        QFont font(item.font(), doc_);
        QTextLayout layout(text, font, doc_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return;
        }
        line.setLineWidth(1e7);
        layout.endLayout();
        GlyphText all;
        const bool known = line_glyph_text(line, text, all);
        const QPointF at(p.x(), p.y() - line.ascent());
        std::size_t first = 0;
        GlyphText part;
        for (const QGlyphRun& run : line.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF& q : positions) q += at;
            const QList<quint32> glyphs = run.glyphIndexes();
            if (known) {
                part.utf8 = all.utf8;
                part.spans.assign(all.spans.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.spans.begin() + static_cast<std::ptrdiff_t>(first + glyphs.size()));
            }
            first += static_cast<std::size_t>(glyphs.size());
            draw_glyphs(run.rawFont(), font.stretch(), glyphs, positions, known ? &part : nullptr);
        }
    }

    void draw_glyphs(const QRawFont& raw, int stretch, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                     const GlyphText* text) {
        const qsizetype count = std::min(glyphs.size(), positions.size());
        const double size = raw.pixelSize();
        if (count == 0 || !cr_ || !has_pen() || !raw.isValid() || !(size > 0) || !std::isfinite(size)) return;
        QPointF shift;
        cairo_matrix_t ctm;
        if (!matrix_for(shift, ctm)) return;
        Raw& known = raw_of(raw);
        const Face* face = known.face;
        // Places to a 64th of a dot, as the painter hands them to an engine.
        auto fixed = [](qreal v) { return std::round(v * 64.0) / 64.0; };
        glyphs_.clear();
        bool dropped = false;
        for (qsizetype i = 0; i < count; ++i) {
            if (face && glyphs[i] >= static_cast<quint32>(face->glyphs)) {
                dropped = true;  // not of this face: nothing to draw
                continue;
            }
            glyphs_.push_back({glyphs[i], fixed(positions[i].x()) + shift.x(), fixed(positions[i].y()) + shift.y()});
        }
        if (glyphs_.empty()) return;
        const bool italic = face && raw.style() != QFont::StyleNormal && !face->italic;
        const bool bold = face && raw.weight() >= QFont::Bold && !face->bold;
        const double widen = stretch > 0 && stretch != 100 ? stretch / 100. : 1.;
        cairo_matrix_t m;
        cairo_matrix_init(&m, size * widen, 0, italic ? -0.3 * size : 0, size, 0, 0);
        if (face && face->cairo && face->embeddable && usable(m)) {
            // Shown with the drawing around it, when that drawing is done.
            const bool with_text = text && !dropped && !text->utf8.empty() &&
                                   text->spans.size() == static_cast<std::size_t>(count) && clusters_of(*text);
            const QRgb rgb = shown(pen_.color());
            // Where the glyphs ink: each glyph's outline box (wider by a
            // slant and by the second stroke of a bold) at its place.
            const double back = bold ? 0.5 * raw.lineThickness() * widen : 0.;
            QRectF reach;
            for (const cairo_glyph_t& g : glyphs_) {
                const QRectF b = known.box(static_cast<quint32>(g.index));
                if (b.isEmpty()) continue;
                const double slant = italic ? 0.3 * std::max(std::abs(b.top()), std::abs(b.bottom())) : 0.;
                reach |= QRectF(QPointF(g.x + b.left() * widen - slant - back, g.y + b.top()),
                                QPointF(g.x + b.right() * widen + slant, g.y + b.bottom()));
            }
            queue_text(face, m, ctm, rgb, glyphs_, with_text, reach.adjusted(-1, -1, 1, 1));
            if (bold) {
                // The emboldened font's second stroke, shown as no characters
                // (not read back a second time).
                for (cairo_glyph_t& g : glyphs_) g.x -= back;
                utf8_.clear();
                clusters_.assign(1, {0, static_cast<int>(glyphs_.size())});
                queue_text(face, m, ctm, rgb, glyphs_, true, reach);
            }
            return;
        }
        flush();
        set_ctm(ctm);
        set_colour(pen_.color());
        spoiled_ = true;
        if (!face || !face->cairo) {
            // No file of the font: its outlines, filled.
            QPainterPath path;
            for (qsizetype i = 0; i < count; ++i)
                path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i] + shift));
            cairo_new_path(cr_);
            append_path(path);
            paint(false, true, pen_.color(), CAIRO_FILL_RULE_WINDING);
            return;
        }
        if (!usable(m)) return;
        if (face != font_face_) {
            cairo_set_font_face(cr_, face->cairo);
            font_face_ = face;
        }
        if (!font_matrix_set_ || !(m == font_matrix_)) {
            cairo_set_font_matrix(cr_, &m);
            font_matrix_ = m;
            font_matrix_set_ = true;
        }
        const int n = static_cast<int>(glyphs_.size());
        if (!face->embeddable) {
            cairo_new_path(cr_);
            cairo_glyph_path(cr_, glyphs_.data(), n);
            paint(false, true, pen_.color(), CAIRO_FILL_RULE_WINDING);
        } else if (text && !dropped && !text->utf8.empty() && text->spans.size() == static_cast<std::size_t>(count) &&
                   clusters_of(*text)) {
            cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(), n,
                                   clusters_.data(), static_cast<int>(clusters_.size()),
                                   static_cast<cairo_text_cluster_flags_t>(0));
        } else {
            cairo_show_glyphs(cr_, glyphs_.data(), n);
        }
        if (bold) {
            // The emboldened font's second stroke, shown as no characters
            // (not read back a second time).
            const double back = 0.5 * raw.lineThickness() * widen;
            for (cairo_glyph_t& g : glyphs_) g.x -= back;
            if (face->embeddable) {
                const cairo_text_cluster_t none{0, n};
                cairo_show_text_glyphs(cr_, "", 0, glyphs_.data(), n, &none, 1,
                                       static_cast<cairo_text_cluster_flags_t>(0));
            } else {
                cairo_new_path(cr_);
                cairo_glyph_path(cr_, glyphs_.data(), n);
                paint(false, true, pen_.color(), CAIRO_FILL_RULE_WINDING);
            }
        }
    }

private:
    void release() {
        if (cr_) cairo_destroy(cr_);
        cr_ = nullptr;
        drop_images();
        if (surface_) {
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
        }
        surface_ = nullptr;
        out_.close(false);
        raws_.clear();
        fills_.clear();
        texts_.clear();
        texts_box_ = QRectF();
        glyphs_held_.clear();
        utf8_held_.clear();
        clusters_held_.clear();
    }

    void start_page() {
        const QRect full = doc_->layout_.fullRectPoints();
        gw_ = std::max(1, (doc_->paint_.width() + kCell - 1) / kCell);
        gh_ = std::max(1, (doc_->paint_.height() + kCell - 1) / kCell);
        grid_.assign(static_cast<std::size_t>(gw_) * static_cast<std::size_t>(gh_), 0);
        spoiled_ = false;
        cairo_pdf_surface_set_size(surface_, full.width(), full.height());
        // The page is painted white first. Cairo keeps what a page has drawn
        // on as a region of rectangles, which the thousands of cells of a
        // sheet made cost time growing with their square; with the whole
        // page in it, it stays one rectangle.
        cairo_save(cr_);
        cairo_reset_clip(cr_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    bool has_pen() const { return pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush; }
    bool has_brush() const { return brush_.style() != Qt::NoBrush; }

    // What cairo was last given, so that a run of operations in one state
    // sets it once.
    void forget_state() {
        colour_set_ = false;
        line_set_ = false;
        ctm_set_ = false;
        font_face_ = nullptr;
        font_matrix_set_ = false;
    }

    // Sets the painter's transformation for what comes: one that only
    // moves is left to the coordinates (`shift`), so the page's matrix
    // stays. False when it cannot be drawn with (nothing is then drawn).
    bool use_matrix(QPointF& shift) {
        cairo_matrix_t m;
        if (!matrix_for(shift, m)) return false;
        set_ctm(m);
        return true;
    }
    bool matrix_for(QPointF& shift, cairo_matrix_t& m) const {
        m = base_;
        shift = QPointF();
        if (matrix_.type() <= QTransform::TxTranslate) {
            shift = QPointF(matrix_.dx(), matrix_.dy());
            if (!std::isfinite(shift.x()) || !std::isfinite(shift.y())) return false;
        } else {
            const cairo_matrix_t q = cairo_of(matrix_);
            cairo_matrix_multiply(&m, &q, &base_);
            if (!usable(m)) return false;
        }
        return true;
    }
    void set_ctm(const cairo_matrix_t& m) {
        if (!ctm_set_ || !(m == ctm_)) {
            cairo_set_matrix(cr_, &m);
            ctm_ = m;
            ctm_set_ = true;
        }
    }

    // --- drawing held back ---
    //
    // Cairo's cost goes by the operations it is given far more than by what
    // they draw: each is recorded, measured and written on its own. The
    // cells of a sheet are thousands of small operations, mostly a plain
    // rectangle and then the text on it, one cell after another. So solid
    // rectangles of one colour are gathered into one fill and glyph runs
    // into few text operations, until something else is drawn. A rectangle
    // goes before the text gathered so far only where it does not touch it
    // (opaque paint in the same order elsewhere looks the same); the text
    // keeps its order, so a page reads back as it was written.
    // Where the page has been drawn on, in cells of a few dots: a white
    // rectangle where nothing has been is left out (the page is white
    // there), which spares cairo the background of most cells of a sheet.
    // Anything drawn whose reach is not known spoils the whole page.
    bool cells(const QRectF& r, int& x0, int& y0, int& x1, int& y1) const {
        if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
            !std::isfinite(r.bottom()))
            return false;
        auto clamp = [](double v, int n) { return static_cast<int>(std::clamp(std::floor(v / kCell), 0., n - 1.)); };
        x0 = clamp(r.left(), gw_);
        x1 = clamp(r.right(), gw_);
        y0 = clamp(r.top(), gh_);
        y1 = clamp(r.bottom(), gh_);
        return true;
    }
    void mark(const QRectF& r) {
        int x0, y0, x1, y1;
        if (spoiled_ || grid_.empty()) return;
        if (!cells(r, x0, y0, x1, y1)) {
            spoiled_ = true;
            return;
        }
        for (int y = y0; y <= y1; ++y)
            std::fill_n(grid_.begin() + static_cast<std::ptrdiff_t>(y) * gw_ + x0, x1 - x0 + 1, std::uint8_t{1});
    }
    bool blank(const QRectF& r) const {
        int x0, y0, x1, y1;
        if (spoiled_ || grid_.empty() || !cells(r, x0, y0, x1, y1)) return false;
        for (int y = y0; y <= y1; ++y) {
            const auto row = grid_.begin() + static_cast<std::ptrdiff_t>(y) * gw_;
            if (std::find(row + x0, row + x1 + 1, std::uint8_t{1}) != row + x1 + 1) return false;
        }
        return true;
    }
    // What a drawing in the painter's coordinates may reach, stroked with
    // the pen or not.
    void ink(const QRectF& r, bool stroked) {
        QRectF box = r;
        if (stroked) {
            const double w = pen_.widthF() > 0 ? pen_.widthF() : 1.;
            const double m = pen_.joinStyle() == Qt::MiterJoin ? std::max(2., pen_.miterLimit()) * w : w;
            box.adjust(-m - 1, -m - 1, m + 1, m + 1);
        }
        mark(matrix_.mapRect(box).adjusted(-1, -1, 1, 1));
    }

    void queue_fill(const QRectF& r) {
        if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
            !std::isfinite(r.height()))
            return;
        const QRgb rgb = shown(brush_.color());
        // White where nothing has been drawn yet is the page as it is.
        if (rgb == qRgb(255, 255, 255) && blank(r)) return;
        if (rgb != qRgb(255, 255, 255)) mark(r);
        bool clash = !fills_.empty() && fill_colour_ != rgb;
        if (!clash && texts_box_.intersects(r))
            for (std::size_t i = 0; !clash && i < texts_.size(); ++i) clash = texts_[i].box.intersects(r);
        if (clash || fills_.size() + texts_.size() >= kHeld) flush();
        fill_colour_ = rgb;
        // A rule drawn cell by cell: pieces in a line that meet are one
        // rectangle.
        if (!fills_.empty()) {
            QRectF& last = fills_.back();
            if ((last.top() == r.top() && last.height() == r.height() && r.left() <= last.right() &&
                 r.right() >= last.left()) ||
                (last.left() == r.left() && last.width() == r.width() && r.top() <= last.bottom() &&
                 r.bottom() >= last.top())) {
                last |= r;
                return;
            }
        }
        fills_.push_back(r);
    }
    void queue_text(const Face* face, const cairo_matrix_t& font, const cairo_matrix_t& ctm, QRgb rgb,
                    const std::vector<cairo_glyph_t>& glyphs, bool with_text, const QRectF& reach) {
        if (fills_.size() + texts_.size() >= kHeld) flush();
        // Where the glyphs ink, on the printable area's dots.
        QRectF box = reach;
        if (matrix_.type() > QTransform::TxTranslate) box = matrix_.mapRect(box);
        mark(box);
        Held t{face, font, ctm, rgb, with_text, box, glyphs_held_.size(), utf8_held_.size(), clusters_held_.size()};
        texts_box_ |= box;
        glyphs_held_.insert(glyphs_held_.end(), glyphs.begin(), glyphs.end());
        if (with_text) {
            utf8_held_ += utf8_;
            clusters_held_.insert(clusters_held_.end(), clusters_.begin(), clusters_.end());
        }
        texts_.push_back(t);
    }
    // Draws what is held back: the rectangles, then the text in its order,
    // runs of one font, size, place and colour as one operation.
    void flush() {
        if (fills_.empty() && texts_.empty()) return;
        if (!fills_.empty()) {
            // Each its own fill: a reader places a lone rectangle on whole
            // pixels, so a thin rule looks as it does drawn alone.
            set_ctm(base_);
            set_rgb(fill_colour_);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            for (const QRectF& r : fills_) {
                cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
                cairo_fill(cr_);
            }
            fills_.clear();
        }
        for (std::size_t i = 0; i < texts_.size();) {
            const Held& a = texts_[i];
            std::size_t j = i + 1;
            while (j < texts_.size() && texts_[j].face == a.face && texts_[j].font == a.font &&
                   texts_[j].ctm == a.ctm && texts_[j].rgb == a.rgb && texts_[j].with_text == a.with_text)
                ++j;
            const std::size_t g0 = a.glyph, g1 = j < texts_.size() ? texts_[j].glyph : glyphs_held_.size();
            set_ctm(a.ctm);
            set_rgb(a.rgb);
            if (a.face != font_face_) {
                cairo_set_font_face(cr_, a.face->cairo);
                font_face_ = a.face;
            }
            if (!font_matrix_set_ || !(a.font == font_matrix_)) {
                cairo_set_font_matrix(cr_, &a.font);
                font_matrix_ = a.font;
                font_matrix_set_ = true;
            }
            const int n = static_cast<int>(g1 - g0);
            if (a.with_text) {
                const std::size_t b1 = j < texts_.size() ? texts_[j].byte : utf8_held_.size();
                const std::size_t c1 = j < texts_.size() ? texts_[j].cluster : clusters_held_.size();
                cairo_show_text_glyphs(cr_, utf8_held_.data() + a.byte, static_cast<int>(b1 - a.byte),
                                       glyphs_held_.data() + g0, n, clusters_held_.data() + a.cluster,
                                       static_cast<int>(c1 - a.cluster), static_cast<cairo_text_cluster_flags_t>(0));
            } else {
                cairo_show_glyphs(cr_, glyphs_held_.data() + g0, n);
            }
            i = j;
        }
        texts_.clear();
        texts_box_ = QRectF();
        glyphs_held_.clear();
        utf8_held_.clear();
        clusters_held_.clear();
    }

    QRgb shown(const QColor& c) const {
        if (doc_->color_) return c.rgb();
        const int g = qGray(c.rgb());
        return qRgb(g, g, g);
    }
    void set_colour(const QColor& c) { set_rgb(shown(c)); }
    void set_rgb(QRgb rgb) {
        if (colour_set_ && colour_ == rgb) return;
        cairo_set_source_rgb(cr_, qRed(rgb) / 255., qGreen(rgb) / 255., qBlue(rgb) / 255.);
        colour_ = rgb;
        colour_set_ = true;
    }

    // The pen's width, caps, joins and dashes.
    void set_line() {
        const double w = pen_.widthF() > 0 && std::isfinite(pen_.widthF()) ? pen_.widthF() : 1.;
        std::vector<double> dashes;
        double offset = 0;
        if (pen_.style() != Qt::SolidLine) {
            for (qreal d : pen_.dashPattern()) dashes.push_back(std::isfinite(d) && d * w > 0.0001 ? d * w : 0.0001);
            offset = std::isfinite(pen_.dashOffset()) ? pen_.dashOffset() * w : 0.;
        }
        const cairo_line_cap_t cap = pen_.capStyle() == Qt::FlatCap   ? CAIRO_LINE_CAP_BUTT
                                     : pen_.capStyle() == Qt::RoundCap ? CAIRO_LINE_CAP_ROUND
                                                                       : CAIRO_LINE_CAP_SQUARE;
        const cairo_line_join_t join = pen_.joinStyle() == Qt::RoundJoin   ? CAIRO_LINE_JOIN_ROUND
                                       : pen_.joinStyle() == Qt::BevelJoin ? CAIRO_LINE_JOIN_BEVEL
                                                                           : CAIRO_LINE_JOIN_MITER;
        if (line_set_ && w == line_width_ && cap == cap_ && join == join_ && dashes == dashes_ && offset == offset_)
            return;
        cairo_set_line_width(cr_, w);
        cairo_set_line_cap(cr_, cap);
        cairo_set_line_join(cr_, join);
        cairo_set_dash(cr_, dashes.empty() ? nullptr : dashes.data(), static_cast<int>(dashes.size()), offset);
        line_width_ = w;
        cap_ = cap;
        join_ = join;
        dashes_ = std::move(dashes);
        offset_ = offset;
        line_set_ = true;
    }

    // Fills the current path in a colour and strokes it with the pen,
    // either or both.
    void paint(bool pen, bool brush, const QColor& fill, cairo_fill_rule_t rule) {
        if (brush) {
            set_colour(fill);
            cairo_set_fill_rule(cr_, rule);
            if (pen) cairo_fill_preserve(cr_);
            else cairo_fill(cr_);
        }
        if (pen) {
            set_colour(pen_.color());
            set_line();
            cairo_stroke(cr_);
        }
    }

    void paint_path(const QPainterPath& path, bool pen, bool brush, const QColor& fill) {
        if (!cr_ || (!pen && !brush) || path.isEmpty()) return;
        flush();
        QPointF shift;
        if (!use_matrix(shift)) return;
        ink(path.controlPointRect(), pen);
        cairo_new_path(cr_);
        append_path(path.translated(shift));
        paint(pen, brush, fill, path.fillRule() == Qt::WindingFill ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }

    // A path's figures; one that ends where it began is closed, with a join
    // there.
    void append_path(const QPainterPath& path) {
        const int n = path.elementCount();
        auto ends_at_start = [&](int start, int last) {
            return start >= 0 && last > start && path.elementAt(start).x == path.elementAt(last).x &&
                   path.elementAt(start).y == path.elementAt(last).y;
        };
        int start = -1;
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                if (ends_at_start(start, i - 1)) cairo_close_path(cr_);
                cairo_move_to(cr_, e.x, e.y);
                start = i;
            } else if (e.type == QPainterPath::LineToElement) {
                cairo_line_to(cr_, e.x, e.y);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
                const QPainterPath::Element &c1 = path.elementAt(i + 1), &c2 = path.elementAt(i + 2);
                cairo_curve_to(cr_, e.x, e.y, c1.x, c1.y, c2.x, c2.y);
                i += 2;
            }
        }
        if (ends_at_start(start, n - 1)) cairo_close_path(cr_);
    }

    // Clips in device coordinates.
    void set_clip(const QPainterPath& path, Qt::ClipOperation op) {
        if (op == Qt::NoClip) {
            clips_.clear();
            clip_enabled_ = false;
        } else if (op == Qt::ReplaceClip) {
            clips_.assign(1, path);
            clip_enabled_ = true;
        } else if (op == Qt::IntersectClip) {
            clips_.push_back(path);
            clip_enabled_ = true;
        }
    }
    void apply_clip() {
        if (!cr_) return;
        cairo_reset_clip(cr_);
        if (!clip_enabled_) return;
        cairo_set_matrix(cr_, &base_);
        ctm_ = base_;
        ctm_set_ = true;
        for (const QPainterPath& c : clips_) {
            cairo_new_path(cr_);
            append_path(c);
            cairo_set_fill_rule(cr_, c.fillRule() == Qt::WindingFill ? CAIRO_FILL_RULE_WINDING
                                                                      : CAIRO_FILL_RULE_EVEN_ODD);
            // An empty path clips everything away.
            cairo_clip(cr_);
        }
    }

    // The image as cairo draws it (in grey without colour); one drawn
    // whole is made once a document, so the file holds it once.
    cairo_surface_t* image_surface(const QImage& source, qint64 key) {
        if (key) {
            auto it = images_.find(key);
            if (it != images_.end()) return cairo_surface_reference(it->second);
        }
        const bool alpha = source.hasAlphaChannel();
        auto* held = new QImage;
        if (doc_->color_) {
            *held = source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        } else {
            QImage grey = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            for (int y = 0; y < grey.height(); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
                for (int x = 0; x < grey.width(); ++x) {
                    const int g = qGray(row[x]);
                    row[x] = qRgba(g, g, g, qAlpha(row[x]));
                }
            }
            *held = alpha ? grey.convertToFormat(QImage::Format_ARGB32_Premultiplied) : grey;
        }
        cairo_surface_t* s = cairo_image_surface_create_for_data(held->bits(), alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                                 held->width(), held->height(),
                                                                 static_cast<int>(held->bytesPerLine()));
        static cairo_user_data_key_t pixels;
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_set_user_data(s, &pixels, held, [](void* p) { delete static_cast<QImage*>(p); }) !=
                CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            delete held;
            return nullptr;
        }
        if (key && doc_->color_) {
            const QByteArray jpeg = jpeg_of(key);
            if (!jpeg.isEmpty()) {
                auto* bytes = new QByteArray(jpeg);
                if (cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG,
                                                reinterpret_cast<const unsigned char*>(bytes->constData()),
                                                static_cast<unsigned long>(bytes->size()),
                                                [](void* p) { delete static_cast<QByteArray*>(p); },
                                                bytes) != CAIRO_STATUS_SUCCESS)
                    delete bytes;
            }
        }
        if (key) images_.emplace(key, cairo_surface_reference(s));
        return s;
    }
    void drop_images() {
        for (auto& [key, s] : images_) cairo_surface_destroy(s);
        images_.clear();
    }

    // A raw font of the document: its face and its glyphs' boxes, each
    // asked of the font once.
    struct Raw {
        QRawFont raw;
        const Face* face;
        std::unordered_map<quint32, QRectF> boxes;
        QRectF box(quint32 glyph) {
            auto it = boxes.find(glyph);
            if (it == boxes.end()) it = boxes.emplace(glyph, raw.boundingRect(glyph)).first;
            return it->second;
        }
    };
    Raw& raw_of(const QRawFont& raw) {
        // Most runs are in the font of the run before.
        if (!raws_.empty() && raws_[last_raw_]->raw == raw) return *raws_[last_raw_];
        for (std::size_t i = 0; i < raws_.size(); ++i)
            if (raws_[i]->raw == raw) {
                last_raw_ = i;
                return *raws_[i];
            }
        raws_.push_back(std::make_unique<Raw>(Raw{raw, face_of(raw), {}}));
        last_raw_ = raws_.size() - 1;
        return *raws_.back();
    }

    // The clusters of a run's text as cairo takes them; false when it has
    // no characters.
    bool clusters_of(const GlyphText& text) {
        utf8_.clear();
        clusters_.clear();
        for (const GlyphText::Span& s : text.spans) {
            if (s.starts || clusters_.empty()) {
                const bool inside = s.at <= text.utf8.size() && s.bytes <= text.utf8.size() - s.at;
                const int bytes = inside ? static_cast<int>(s.bytes) : 0;
                if (bytes) utf8_.append(text.utf8, s.at, s.bytes);
                clusters_.push_back({bytes, 1});
            } else {
                ++clusters_.back().num_glyphs;
            }
        }
        return !utf8_.empty();
    }

    PdfDocument* doc_;
    Output out_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_matrix_t base_{};
    std::vector<std::unique_ptr<Raw>> raws_;
    std::size_t last_raw_ = 0;
    std::unordered_map<qint64, cairo_surface_t*> images_;

    QTransform matrix_;
    QPen pen_{Qt::black};
    QBrush brush_;
    bool clip_enabled_ = false;
    std::vector<QPainterPath> clips_;

    bool colour_set_ = false, line_set_ = false, ctm_set_ = false, font_matrix_set_ = false;
    QRgb colour_ = 0;
    double line_width_ = 0, offset_ = 0;
    cairo_line_cap_t cap_ = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join_ = CAIRO_LINE_JOIN_MITER;
    std::vector<double> dashes_;
    cairo_matrix_t ctm_{}, font_matrix_{};
    const Face* font_face_ = nullptr;

    std::vector<cairo_glyph_t> glyphs_;
    std::string utf8_;
    std::vector<cairo_text_cluster_t> clusters_;

    // Drawing held back (see queue_fill): at most this many operations.
    static constexpr std::size_t kHeld = 256;
    struct Held {
        const Face* face;
        cairo_matrix_t font, ctm;
        QRgb rgb;
        bool with_text;
        QRectF box;
        std::size_t glyph, byte, cluster;  // where its glyphs, characters and clusters begin
    };
    static constexpr int kCell = 8;
    std::vector<std::uint8_t> grid_;
    int gw_ = 0, gh_ = 0;
    bool spoiled_ = false;
    std::vector<QRectF> fills_;
    QRgb fill_colour_ = 0;
    QRectF texts_box_;  // what the held texts cover
    std::vector<Held> texts_;
    std::vector<cairo_glyph_t> glyphs_held_;
    std::string utf8_held_;
    std::vector<cairo_text_cluster_t> clusters_held_;
};

// --- the device ---------------------------------------------------------------

PdfDocument::PdfDocument(QString path, const QPageLayout& layout, int resolution, bool color)
    : path_(std::move(path)), layout_(layout), resolution_(resolution), color_(color),
      paint_(layout.paintRectPixels(resolution)),
      paint_mm_(layout.paintRect(QPageLayout::Millimeter)),
      engine_(std::make_unique<PdfEngine>(this)) {}

PdfDocument::~PdfDocument() = default;

QPaintEngine* PdfDocument::paintEngine() const { return engine_.get(); }

// A printer to the layer's fonts and drawing: measured and shaped as on
// Qt's printers.
int PdfDocument::devType() const { return QInternal::Printer; }

void PdfDocument::set_title(const QString& title) { title_ = title; }

bool PdfDocument::new_page() { return engine_->new_page(); }

int PdfDocument::metric(PaintDeviceMetric m) const {
    switch (m) {
        case PdmWidth: return paint_.width();
        case PdmHeight: return paint_.height();
        case PdmWidthMM: return qRound(paint_mm_.width());
        case PdmHeightMM: return qRound(paint_mm_.height());
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return resolution_;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
    }
}

bool pdf_draw_glyphs(QPainter& p, const QRawFont& font, int stretch, const QList<quint32>& glyphs,
                     const QList<QPointF>& positions, const GlyphText* text) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::User) return false;
    auto* pdf = dynamic_cast<PdfEngine*>(engine);
    if (!pdf) return false;
    engine->syncState();
    pdf->draw_glyphs(font, stretch, glyphs, positions, text);
    return true;
}

PdfDocument* pdf_document_of(QPaintDevice* device) { return dynamic_cast<PdfDocument*>(device); }

// --- text ---------------------------------------------------------------------

bool line_glyph_text(const QTextLine& line, const QString& text, GlyphText& out) {
    out.clear();
    // The characters (code points) in UTF-8: where each begins in the text
    // and in the bytes; a lone surrogate stands as U+FFFD.
    std::vector<int> at16;
    std::vector<std::uint32_t> at8;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        int n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        at16.push_back(static_cast<int>(i));
        at8.push_back(static_cast<std::uint32_t>(out.utf8.size()));
        if (c < 0x80) {
            out.utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            out.utf8 += static_cast<char>(0xC0 | (c >> 6));
            out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out.utf8 += static_cast<char>(0xE0 | (c >> 12));
            out.utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out.utf8 += static_cast<char>(0xF0 | (c >> 18));
            out.utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out.utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        i += n;
    }
    const int chars = static_cast<int>(at16.size());
    at8.push_back(static_cast<std::uint32_t>(out.utf8.size()));
    at16.push_back(static_cast<int>(text.size()));
    // Each glyph's first and last character.
    struct Seen {
        QRawFont font;
        quint32 index;
        QPointF pos;
    };
    std::vector<Seen> glyphs;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QRawFont font = run.rawFont();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            glyphs.push_back({font, indexes[i], positions[i]});
    }
    const int count = static_cast<int>(glyphs.size());
    if (count == 0 || chars == 0) {
        out.clear();
        return false;
    }
    std::vector<int> first(static_cast<std::size_t>(count), INT_MAX), last(static_cast<std::size_t>(count), -1);
    if (count == chars) {
        // A glyph a character, the usual case.
        for (int g = 0; g < count; ++g) first[g] = last[g] = g;
    } else {
        // The glyphs of each character alone, found among the line's.
        for (int c = 0; c < chars; ++c) {
            for (const QGlyphRun& run : line.glyphRuns(at16[c], at16[c + 1] - at16[c])) {
                const QList<quint32> indexes = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                const QRawFont font = run.rawFont();
                for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                    for (int g = 0; g < count; ++g) {
                        const Seen& s = glyphs[static_cast<std::size_t>(g)];
                        if (s.index == indexes[i] && s.pos == positions[i] && s.font == font) {
                            first[g] = std::min(first[g], c);
                            last[g] = std::max(last[g], c);
                        }
                    }
            }
        }
    }
    // Clusters: glyphs in a row whose characters overlap; each cluster's
    // characters run to where the next one's begin.
    std::vector<int> starts;  // the first character of each cluster
    std::vector<bool> begins(static_cast<std::size_t>(count), false);
    int reach = -1;
    for (int g = 0; g < count; ++g) {
        if (first[g] == INT_MAX) {
            out.clear();
            return false;
        }
        if (g == 0 || first[g] > reach) {
            if (g > 0 && first[g] <= starts.back()) {
                out.clear();
                return false;
            }
            starts.push_back(g == 0 ? 0 : first[g]);
            begins[g] = true;
        } else if (first[g] < starts.back()) {
            out.clear();
            return false;  // glyphs out of the characters' order
        }
        reach = std::max(reach, last[g]);
    }
    starts.push_back(chars);
    out.spans.reserve(static_cast<std::size_t>(count));
    std::size_t cluster = 0;
    for (int g = 0; g < count; ++g) {
        if (begins[g]) {
            if (g > 0) ++cluster;
            const std::uint32_t a = at8[static_cast<std::size_t>(starts[cluster])];
            const std::uint32_t b = at8[static_cast<std::size_t>(starts[cluster + 1])];
            out.spans.push_back({a, b - a, true});
        } else {
            out.spans.push_back({0, 0, false});
        }
    }
    return true;
}

// --- JPEG files ------------------------------------------------------------------

void remember_jpeg(const QImage& image, QByteArray jpeg) {
    if (image.isNull() || jpeg.isEmpty() || jpeg.size() > kJpegBytes) return;
    Jpegs& j = jpegs();
    std::lock_guard<std::mutex> hold(j.lock);
    j.bytes += jpeg.size();
    j.kept.emplace_back(image.cacheKey(), std::move(jpeg));
    while (j.bytes > kJpegBytes && !j.kept.empty()) {
        j.bytes -= j.kept.front().second.size();
        j.kept.pop_front();
    }
}

void forget_jpeg(const QImage& image) {
    Jpegs& j = jpegs();
    const qint64 key = image.cacheKey();
    std::lock_guard<std::mutex> hold(j.lock);
    for (auto it = j.kept.begin(); it != j.kept.end(); ++it)
        if (it->first == key) {
            j.bytes -= it->second.size();
            j.kept.erase(it);
            return;
        }
}

}  // namespace ui::detail
