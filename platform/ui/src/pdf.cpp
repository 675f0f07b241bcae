#include "pdf.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace ui::detail {

namespace {

// --- numbers -----------------------------------------------------------------

// A real as nine digits at most, cut rather than rounded, and a blank:
// places written this way read back as Qt's own PDF pages placed them, so
// text extracted from our pages keeps its order and its boxes.
void put(QByteArray& out, double v) {
    char buf[64];
    char* b = buf;
    if (std::isnan(v)) {
        out.append("0 ", 2);
        return;
    }
    if (v < 0) {
        *b++ = '-';
        v = -v;
    }
    if (v >= 4e9) v = 4e9;
    unsigned ival = static_cast<unsigned>(v);
    int ifrac = static_cast<int>((v - ival) * 1000000000);
    if (ifrac == 1000000000) {
        ++ival;
        ifrac = 0;
    }
    char digits[16];
    int n = 0;
    while (ival) {
        digits[n++] = static_cast<char>('0' + ival % 10);
        ival /= 10;
    }
    int fact = 100000000;
    if (n == 0) {
        *b++ = '0';
    } else {
        while (n) {
            *b++ = digits[--n];
            fact /= 10;
            ifrac /= 10;
        }
    }
    if (ifrac) {
        *b++ = '.';
        while (fact) {
            *b++ = static_cast<char>('0' + (ifrac / fact) % 10);
            fact /= 10;
        }
    }
    *b++ = ' ';
    out.append(buf, static_cast<qsizetype>(b - buf));
}

void put(QByteArray& out, int v) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d ", v);
    out.append(buf, n);
}

// A reference to an object ("12 0 R").
void put_ref(QByteArray& out, int object) {
    put(out, object);
    out.append("0 R");
}

void put_hex4(QByteArray& out, unsigned v) {
    static const char hex[] = "0123456789ABCDEF";
    char buf[4] = {hex[(v >> 12) & 15], hex[(v >> 8) & 15], hex[(v >> 4) & 15], hex[v & 15]};
    out.append(buf, 4);
}

void put_matrix(QByteArray& out, const QTransform& m) {
    put(out, m.m11());
    put(out, m.m12());
    put(out, m.m21());
    put(out, m.m22());
    put(out, m.dx());
    put(out, m.dy());
    out.append("cm\n");
}

QByteArray deflated(const QByteArray& data) {
    // zlib's stream without Qt's four bytes of length, at its fastest
    // level: a sheet's file grows by about a sixth and is written in a
    // third of the time the default level takes.
    QByteArray z = qCompress(data, 1);
    return z.mid(4);
}

// --- font files --------------------------------------------------------------

quint16 u16(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 2 > t.size()) return 0;
    return static_cast<quint16>((static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]));
}
qint16 s16(const QByteArray& t, qsizetype at) { return static_cast<qint16>(u16(t, at)); }
quint32 u32(const QByteArray& t, qsizetype at) {
    return (static_cast<quint32>(u16(t, at)) << 16) | u16(t, at + 2);
}
void set16(QByteArray& t, qsizetype at, unsigned v) {
    if (at < 0 || at + 2 > t.size()) return;
    t[at] = static_cast<char>((v >> 8) & 0xFF);
    t[at + 1] = static_cast<char>(v & 0xFF);
}
void set32(QByteArray& t, qsizetype at, quint32 v) {
    set16(t, at, v >> 16);
    set16(t, at + 2, v & 0xFFFF);
}
void append16(QByteArray& t, unsigned v) {
    t.append(static_cast<char>((v >> 8) & 0xFF));
    t.append(static_cast<char>(v & 0xFF));
}
void append32(QByteArray& t, quint32 v) {
    append16(t, v >> 16);
    append16(t, v & 0xFFFF);
}

// The glyph of each code of the basic plane, by the font's Unicode map
// (the full map where the font has one, as the font engine takes it).
std::vector<quint16> glyphs_of_codes(const QByteArray& cmap) {
    std::vector<quint16> map(0x10000, 0);
    const int tables = u16(cmap, 2);
    qsizetype full = -1, basic = -1;
    for (int i = 0; i < tables; ++i) {
        const int platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
        const qsizetype at = u32(cmap, 8 + 8 * i);
        const int format = u16(cmap, at);
        if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0) && full < 0) full = at;
        if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0) && basic < 0) basic = at;
    }
    if (full >= 0) {
        const quint32 groups = u32(cmap, full + 12);
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype at = full + 16 + 12 * static_cast<qsizetype>(g);
            if (at + 12 > cmap.size()) break;
            const quint32 first = u32(cmap, at), last = u32(cmap, at + 4), glyph = u32(cmap, at + 8);
            for (quint32 c = first; c <= last && c < 0x10000; ++c) map[c] = static_cast<quint16>(glyph + (c - first));
        }
    } else if (basic >= 0) {
        const int segs = u16(cmap, basic + 6) / 2;
        const qsizetype ends = basic + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                        ranges = deltas + 2 * segs;
        for (int s = 0; s < segs; ++s) {
            const unsigned first = u16(cmap, starts + 2 * s), last = u16(cmap, ends + 2 * s);
            const unsigned delta = u16(cmap, deltas + 2 * s), range = u16(cmap, ranges + 2 * s);
            for (unsigned c = first; c <= last && c < 0xFFFF; ++c) {
                unsigned g;
                if (range == 0) {
                    g = (c + delta) & 0xFFFF;
                } else {
                    g = u16(cmap, ranges + 2 * s + range + 2 * (c - first));
                    if (g) g = (g + delta) & 0xFFFF;
                }
                map[c] = static_cast<quint16>(g);
            }
        }
    }
    // Tab and no-break space draw as a blank where the font lacks them.
    for (unsigned c : {0x09u, 0xA0u})
        if (!map[c]) map[c] = map[0x20];
    return map;
}

// What a document needs of a font face, read once a process.
struct Face {
    QByteArray head, hhea, maxp, hmtx, loca, glyf;
    QByteArray ps_name;
    int upem = 1000, glyph_count = 0, hmetrics = 0;
    bool long_loca = false, bold_face = false, italic_face = false, embeddable = true;
    std::vector<char32_t> code_of;  // glyph -> the first code of the basic plane drawn with it

    quint32 glyph_start(quint32 g) const {
        return long_loca ? u32(loca, 4 * static_cast<qsizetype>(g)) : 2u * u16(loca, 2 * static_cast<qsizetype>(g));
    }
    QByteArray glyph(quint32 g) const {
        if (g >= static_cast<quint32>(glyph_count)) return {};
        const quint32 a = glyph_start(g), b = glyph_start(g + 1);
        if (b <= a || b > static_cast<quint32>(glyf.size())) return {};
        return glyf.mid(a, b - a);
    }
    int advance(quint32 g) const {
        if (hmetrics <= 0) return upem;
        const quint32 i = std::min<quint32>(g, static_cast<quint32>(hmetrics - 1));
        return u16(hmtx, 4 * static_cast<qsizetype>(i));
    }
    int lsb(quint32 g) const {
        if (g < static_cast<quint32>(hmetrics)) return s16(hmtx, 4 * static_cast<qsizetype>(g) + 2);
        return s16(hmtx, 4 * static_cast<qsizetype>(hmetrics) + 2 * (g - hmetrics));
    }
    double em(double units) const { return units * 1000.0 / upem; }
};

QByteArray postscript_name(const QByteArray& name, const QString& family) {
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    QByteArray found;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 12 * i;
        const int platform = u16(name, at), encoding = u16(name, at + 2), id = u16(name, at + 6);
        const int length = u16(name, at + 8), offset = u16(name, at + 10);
        if (id != 6) continue;
        const QByteArray raw = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QByteArray ascii;
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2) ascii.append(raw[k + 1]);
            found = ascii;
            break;
        }
        if (platform == 1 && encoding == 0) found = raw;
    }
    if (found.isEmpty()) found = family.toLatin1();
    QByteArray clean;
    for (char c : found)
        if (c > ' ' && c < 127 && !std::strchr("()<>[]{}/%#", c)) clean.append(c);
    return clean.isEmpty() ? QByteArray("Font") : clean;
}

std::shared_ptr<const Face> face_of(const QRawFont& raw) {
    static std::mutex lock;
    static std::map<QByteArray, std::shared_ptr<const Face>> faces;
    const QByteArray head = raw.fontTable("head");
    QByteArray key = raw.familyName().toUtf8() + '\x01' + raw.styleName().toUtf8() + '\x01' + head;
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    auto f = std::make_shared<Face>();
    f->head = head;
    f->hhea = raw.fontTable("hhea");
    f->maxp = raw.fontTable("maxp");
    f->hmtx = raw.fontTable("hmtx");
    f->loca = raw.fontTable("loca");
    f->glyf = raw.fontTable("glyf");
    f->upem = std::max<int>(16, u16(head, 18));
    f->long_loca = s16(head, 50) == 1;
    f->glyph_count = u16(f->maxp, 4);
    f->hmetrics = u16(f->hhea, 34);
    const unsigned mac_style = u16(head, 44);
    f->bold_face = mac_style & 1;
    f->italic_face = mac_style & 2;
    const QByteArray os2 = raw.fontTable("OS/2");
    const unsigned fs_type = u16(os2, 8);
    // Fonts that forbid embedding (or allow only their bitmaps) are drawn
    // as outlines, as are fonts without TrueType outlines.
    f->embeddable = !(fs_type == 2 || (fs_type & 0x200)) && !f->glyf.isEmpty() && !f->loca.isEmpty() &&
                    f->glyph_count > 0 && !f->hhea.isEmpty();
    f->ps_name = postscript_name(raw.fontTable("name"), raw.familyName());
    f->code_of.assign(static_cast<std::size_t>(std::max(f->glyph_count, 1)), 0);
    const std::vector<quint16> glyphs = glyphs_of_codes(raw.fontTable("cmap"));
    for (char32_t c = 0; c < 0x10000; ++c) {
        const quint16 g = glyphs[c];
        if (g < f->code_of.size() && f->code_of[g] == 0) f->code_of[g] = c;
    }
    f->code_of[0] = 0;
    faces.emplace(std::move(key), f);
    return f;
}

// A font of one document: the glyphs it drew, numbered in the order of
// their first use after the empty glyph.
struct DocFont {
    std::shared_ptr<const Face> face;
    int object = 0;  // the Type0 font
    std::vector<quint32> glyphs{0};
    std::vector<quint32> number;  // glyph -> its number + 1; 0: not drawn yet

    quint16 add(quint32 g) {
        if (g >= static_cast<quint32>(face->glyph_count)) return 0;
        if (number.empty()) {
            number.assign(static_cast<std::size_t>(face->glyph_count), 0);
            number[0] = 1;
        }
        if (!number[g]) {
            glyphs.push_back(g);
            number[g] = static_cast<quint32>(glyphs.size());
        }
        return static_cast<quint16>(number[g] - 1);
    }
};

// A glyph without its hinting instructions: readers of the document draw
// the outlines unhinted, and the instructions are half of a font's bytes.
QByteArray unhinted(const QByteArray& g) {
    if (g.size() < 10) return g;
    const int contours = s16(g, 0);
    if (contours >= 0) {
        const qsizetype length_at = 10 + 2 * static_cast<qsizetype>(contours);
        const qsizetype rest = length_at + 2 + u16(g, length_at);
        if (rest > g.size()) return g;
        QByteArray out = g.left(length_at + 2);
        set16(out, length_at, 0);
        out.append(g.mid(rest));
        return out;
    }
    return g;
}

// A TrueType font of the document's glyphs, renumbered as the document
// numbers them (composite glyphs bring their parts, numbered after).
QByteArray subset_font(DocFont& df) {
    const Face& face = *df.face;
    std::vector<QByteArray> data;
    for (std::size_t i = 0; i < df.glyphs.size(); ++i) {
        QByteArray g = face.glyph(df.glyphs[i]);
        if (g.size() >= 10 && s16(g, 0) < 0) {
            qsizetype at = 10;
            for (;;) {
                if (at + 4 > g.size()) break;
                const unsigned flags = u16(g, at);
                const quint32 part = u16(g, at + 2);
                set16(g, at, flags & ~0x100u);
                set16(g, at + 2, df.add(part));
                at += 4 + ((flags & 1) ? 4 : 2);
                if (flags & 8) at += 2;
                else if (flags & 0x40) at += 4;
                else if (flags & 0x80) at += 8;
                if (!(flags & 0x20)) break;
            }
            g.truncate(std::min(at, g.size()));
        } else {
            g = unhinted(g);
        }
        data.push_back(std::move(g));
    }
    const int n = static_cast<int>(df.glyphs.size());
    QByteArray glyf, loca, hmtx;
    for (int i = 0; i < n; ++i) {
        append32(loca, static_cast<quint32>(glyf.size()));
        glyf.append(data[static_cast<std::size_t>(i)]);
        while (glyf.size() % 4) glyf.append('\0');
        append16(hmtx, static_cast<unsigned>(face.advance(df.glyphs[static_cast<std::size_t>(i)])));
        append16(hmtx, static_cast<unsigned>(face.lsb(df.glyphs[static_cast<std::size_t>(i)])));
    }
    append32(loca, static_cast<quint32>(glyf.size()));
    QByteArray head = face.head, hhea = face.hhea, maxp = face.maxp;
    set32(head, 8, 0);
    set16(head, 50, 1);
    set16(hhea, 34, static_cast<unsigned>(n));
    set16(maxp, 4, static_cast<unsigned>(n));
    std::vector<std::pair<QByteArray, QByteArray>> tables = {
        {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    auto checksum = [](const QByteArray& t) {
        quint32 sum = 0;
        for (qsizetype i = 0; i < t.size(); i += 4) {
            quint32 v = 0;
            for (int k = 0; k < 4; ++k)
                v = (v << 8) | (i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u);
            sum += v;
        }
        return sum;
    };
    const int count = static_cast<int>(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    append32(out, 0x00010000);
    append16(out, static_cast<unsigned>(count));
    append16(out, static_cast<unsigned>(power * 16));
    append16(out, static_cast<unsigned>(log2));
    append16(out, static_cast<unsigned>(count * 16 - power * 16));
    quint32 offset = 12 + 16 * static_cast<quint32>(count);
    qsizetype head_at = 0;
    for (const auto& [tag, t] : tables) {
        out.append(tag);
        append32(out, checksum(t));
        append32(out, offset);
        append32(out, static_cast<quint32>(t.size()));
        if (tag == "head") head_at = offset;
        offset += static_cast<quint32>((t.size() + 3) & ~qsizetype{3});
    }
    for (const auto& [tag, t] : tables) {
        out.append(t);
        while (out.size() % 4) out.append('\0');
    }
    set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

QByteArray to_unicode(const DocFont& df) {
    QByteArray s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::size_t n = df.glyphs.size();
    for (std::size_t start = 0; start < n; start += 100) {
        const std::size_t end = std::min(n, start + 100);
        put(s, static_cast<int>(end - start));
        s.append("beginbfchar\n");
        for (std::size_t i = start; i < end; ++i) {
            const quint32 g = df.glyphs[i];
            const char32_t c = g < df.face->code_of.size() ? df.face->code_of[g] : 0;
            s.append('<');
            put_hex4(s, static_cast<unsigned>(i));
            s.append("> <");
            put_hex4(s, static_cast<unsigned>(c));
            s.append(">\n");
        }
        s.append("endbfchar\n");
    }
    s.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return s;
}

}  // namespace

// --- the engine -----------------------------------------------------------------

class PdfEngine : public QPaintEngine {
public:
    explicit PdfEngine(PdfDocument* doc) : QPaintEngine(QPaintEngine::AllFeatures), doc_(doc) {}

    bool begin(QPaintDevice*) override {
        file_.setFileName(doc_->path_);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        offsets_.assign(3, 0);  // 1 catalog, 2 pages, 3 resources
        pages_.clear();
        images_.clear();
        fonts_.clear();
        raws_.clear();
        matrix_ = QTransform();
        clips_.clear();
        clip_enabled_ = all_clipped_ = false;
        start_page();
        setActive(true);
        return true;
    }

    bool end() override {
        finish_page();
        write_tail();
        const bool ok = file_.write(out_) == out_.size() && file_.flush();
        file_.close();
        out_.clear();
        setActive(false);
        doc_->written_ = ok;
        // A file cut short (a full disk) is no document: it goes, unless
        // the path names something other than a file.
        if (!ok && QFileInfo(doc_->path_).isFile()) QFile::remove(doc_->path_);
        return ok;
    }

    Type type() const override { return QPaintEngine::User; }

    bool new_page() {
        if (!isActive()) return false;
        finish_page();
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
        if (clip) write_clip();
    }

    void drawRects(const QRectF* rects, int count) override {
        const bool pen = has_pen(), brush = has_brush();
        if (!ready() || (!pen && !brush)) return;
        if (!translating()) {
            QPainterPath path;
            for (int i = 0; i < count; ++i) path.addRect(rects[i]);
            drawPath(path);
            return;
        }
        if (brush) set_fill(brush_.color());
        if (pen) set_stroke();
        for (int i = 0; i < count; ++i) {
            put(page_, rects[i].x() + matrix_.dx());
            put(page_, rects[i].y() + matrix_.dy());
            put(page_, rects[i].width());
            put(page_, rects[i].height());
            page_.append("re\n");
        }
        page_.append(pen ? (brush ? "B\n" : "S\n") : "f\n");
    }

    void drawLines(const QLineF* lines, int count) override {
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            path.moveTo(lines[i].p1());
            path.lineTo(lines[i].p2());
        }
        paint_path(path, has_pen(), false, {});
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

    // A path stroked with the pen and filled in a colour, either or both.
    void paint_path(const QPainterPath& path, bool pen, bool brush, const QColor& fill) {
        if (!ready() || (!pen && !brush) || path.isEmpty()) return;
        if (brush) set_fill(fill);
        if (pen) set_stroke();
        const bool wrap = !translating();
        if (wrap) {
            page_.append("q\n");
            put_matrix(page_, matrix_);
        }
        write_path(path, wrap ? QTransform() : matrix_);
        const bool winding = path.fillRule() == Qt::WindingFill;
        page_.append(pen ? (brush ? (winding ? "B\n" : "B*\n") : "S\n") : (winding ? "f\n" : "f*\n"));
        if (wrap) page_.append("Q\n");
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        if (!ready() || image.isNull() || r.isEmpty()) return;
        QImage part = sr.toRect() == image.rect() ? image : image.copy(sr.toRect());
        if (part.isNull()) return;
        const int object = write_image(part);
        page_.append("q\n");
        if (!matrix_.isIdentity()) put_matrix(page_, matrix_);
        put_matrix(page_, QTransform(r.width(), 0, 0, -r.height(), r.x(), r.y() + r.height()));
        page_.append("/Im");
        put(page_, object);
        page_.append("Do\nQ\n");
        images_.push_back(object);
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Text the layer did not shape itself: laid out here, in the
        // painter's font on this device.
        const QString text = item.text();
        if (text.isEmpty() || !ready() || !has_pen()) return;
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
        const QPointF at(p.x(), p.y() - line.ascent());
        for (const QGlyphRun& run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF& q : positions) q += at;
            draw_glyphs(run.rawFont(), font.stretch(), run.glyphIndexes(), positions);
        }
    }

    void draw_glyphs(const QRawFont& raw, int stretch, const QList<quint32>& glyphs,
                     const QList<QPointF>& positions) {
        const qsizetype count = std::min(glyphs.size(), positions.size());
        if (count == 0 || !ready() || !has_pen() || !raw.isValid()) return;
        DocFont* df = font_of(raw);
        if (!df) {
            // No font to embed: the outlines, filled in the pen's colour.
            QPainterPath path;
            for (qsizetype i = 0; i < count; ++i) path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
            paint_path(path, false, true, pen_.color());
            return;
        }
        set_fill(pen_.color());
        const bool wrap = !matrix_.isIdentity();
        if (wrap) {
            page_.append("q\n");
            put_matrix(page_, matrix_);
        }
        const bool italic = raw.style() != QFont::StyleNormal && !df->face->italic_face;
        const bool bold = raw.weight() >= QFont::Bold && !df->face->bold_face;
        const double widen = stretch > 0 && stretch != 100 ? stretch / 100. : 1.;
        const QByteArray tm = italic ? QByteArray("0 .3 -1 0 0 Tm\n") : QByteArray("0 0 -1 0 0 Tm\n");
        page_.append("BT\n/F");
        put(page_, df->object);
        put(page_, raw.pixelSize());
        page_.append("Tf ");
        put(page_, widen);
        page_.append(tm);
        // Places to a 64th of a dot, as the painter hands them to an engine.
        auto fixed = [](qreal v) { return std::round(v * 64.0) / 64.0; };
        auto pass = [&](double last_x) {
            double last_y = 0;
            for (qsizetype i = 0; i < count; ++i) {
                double x = fixed(positions[i].x());
                const double y = fixed(positions[i].y());
                if (italic) x += .3 * y;
                x /= widen;
                put(page_, x - last_x);
                put(page_, last_y - y);
                page_.append("Td <");
                put_hex4(page_, df->add(glyphs[i]));
                page_.append("> Tj\n");
                last_x = x;
                last_y = y;
            }
        };
        pass(0.);
        if (bold) {
            // The emboldened font's second stroke, not read as text.
            put(page_, widen);
            page_.append(tm);
            page_.append("/Span << /ActualText <> >> BDC\n");
            pass(0.5 * raw.lineThickness());
            page_.append("EMC\n");
        }
        page_.append("ET\n");
        if (wrap) page_.append("Q\n");
    }

private:
    struct Page {
        int object = 0, contents = 0;
    };

    bool ready() const { return isActive() && !(clip_enabled_ && all_clipped_); }
    bool has_pen() const { return pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush; }
    bool has_brush() const { return brush_.style() != Qt::NoBrush; }
    bool translating() const { return matrix_.type() <= QTransform::TxTranslate; }
    void forget_paint() {
        fill_.reset();
        stroke_.reset();
        line_.clear();
    }

    int new_object() {
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size());
    }
    void begin_object(int object) {
        offsets_[static_cast<std::size_t>(object - 1)] = out_.size();
        put(out_, object);
        out_.append("0 obj\n");
    }
    void write_stream(int object, const QByteArray& data, const QByteArray& extra = {}) {
        const QByteArray z = deflated(data);
        begin_object(object);
        out_.append("<<\n/Length ");
        put(out_, static_cast<int>(z.size()));
        out_.append("\n/Filter /FlateDecode\n");
        out_.append(extra);
        out_.append(">>\nstream\n");
        out_.append(z);
        out_.append("\nendstream\nendobj\n");
    }

    QRgb shown(const QColor& c) const {
        if (doc_->color_) return c.rgb();
        const int g = qGray(c.rgb());
        return qRgb(g, g, g);
    }
    void put_colour(QByteArray& s, QRgb c) {
        const QColor q = QColor::fromRgb(c);
        put(s, q.redF());
        put(s, q.greenF());
        put(s, q.blueF());
    }
    // A colour operator, written only when the colour changes.
    void set_colour(const QColor& c, std::optional<QRgb>& current, const char* op) {
        const QRgb rgb = shown(c);
        if (current == rgb) return;
        put_colour(page_, rgb);
        page_.append(op);
        current = rgb;
    }
    void set_fill(const QColor& c) { set_colour(c, fill_, "rg\n"); }
    // The pen's colour, width, caps, joins and dashes.
    void set_stroke() {
        set_colour(pen_.color(), stroke_, "RG\n");
        QByteArray line;
        const double w = pen_.widthF() <= 0 ? 1. : pen_.widthF();
        put(line, w);
        line.append("w ");
        put(line, pen_.capStyle() == Qt::FlatCap ? 0 : pen_.capStyle() == Qt::RoundCap ? 1 : 2);
        line.append("J ");
        put(line, pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0);
        line.append("j [");
        if (pen_.style() != Qt::SolidLine)
            for (qreal d : pen_.dashPattern()) put(line, std::max(d * w, 0.0001));
        line.append("] ");
        put(line, pen_.dashOffset() * w);
        line.append("d\n");
        if (line != line_) {
            page_.append(line);
            line_ = line;
        }
    }

    void write_path(const QPainterPath& path, const QTransform& m) {
        int start = -1;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                if (start >= 0 && path.elementAt(start).x == path.elementAt(i - 1).x &&
                    path.elementAt(start).y == path.elementAt(i - 1).y)
                    page_.append("h\n");
                const QPointF q = m.map(QPointF(e.x, e.y));
                put(page_, q.x());
                put(page_, q.y());
                page_.append("m\n");
                start = i;
            } else if (e.type == QPainterPath::LineToElement) {
                const QPointF q = m.map(QPointF(e.x, e.y));
                put(page_, q.x());
                put(page_, q.y());
                page_.append("l\n");
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                for (int k = 0; k < 3; ++k) {
                    const QPainterPath::Element& c = path.elementAt(i + k);
                    const QPointF q = m.map(QPointF(c.x, c.y));
                    put(page_, q.x());
                    put(page_, q.y());
                }
                page_.append("c\n");
                i += 2;
            }
        }
        if (start >= 0 && path.elementAt(start).x == path.elementAt(path.elementCount() - 1).x &&
            path.elementAt(start).y == path.elementAt(path.elementCount() - 1).y)
            page_.append("h\n");
    }

    // Clips in device coordinates; each change restarts the clipping state.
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
    void write_clip() {
        page_.append("Q q\n");
        forget_paint();
        all_clipped_ = false;
        if (!clip_enabled_ || clips_.empty()) return;
        QRectF bounds;
        bool first = true;
        for (const QPainterPath& c : clips_) {
            const QRectF b = c.boundingRect();
            bounds = first ? b : bounds & b;
            first = false;
            if (c.isEmpty()) {
                all_clipped_ = true;
                continue;
            }
            write_path(c, QTransform());
            page_.append(c.fillRule() == Qt::WindingFill ? "W n\n" : "W* n\n");
        }
        if (bounds.isEmpty()) all_clipped_ = true;
    }

    int write_image(const QImage& source) {
        const bool alpha = source.hasAlphaChannel();
        const QImage rgb = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QByteArray pixels, mask;
        const int w = rgb.width(), h = rgb.height();
        pixels.reserve(static_cast<qsizetype>(w) * h * (doc_->color_ ? 3 : 1));
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb c = row[x];
                if (doc_->color_) {
                    pixels.append(static_cast<char>(qRed(c)));
                    pixels.append(static_cast<char>(qGreen(c)));
                    pixels.append(static_cast<char>(qBlue(c)));
                } else {
                    pixels.append(static_cast<char>(qGray(c)));
                }
                if (alpha) mask.append(static_cast<char>(qAlpha(c)));
            }
        }
        auto dims = [&](const char* space) {
            QByteArray d = "/Type /XObject\n/Subtype /Image\n/Width ";
            put(d, w);
            d.append("\n/Height ");
            put(d, h);
            d.append("\n/ColorSpace /");
            d.append(space);
            d.append("\n/BitsPerComponent 8\n");
            return d;
        };
        int smask = 0;
        if (alpha) {
            smask = new_object();
            write_stream(smask, mask, dims("DeviceGray"));
        }
        const int object = new_object();
        QByteArray extra = dims(doc_->color_ ? "DeviceRGB" : "DeviceGray");
        if (smask) {
            extra.append("/SMask ");
            put_ref(extra, smask);
            extra.append("\n");
        }
        write_stream(object, pixels, extra);
        return object;
    }

    DocFont* font_of(const QRawFont& raw) {
        for (auto& [r, f] : raws_)
            if (r == raw) return f;
        std::shared_ptr<const Face> face = face_of(raw);
        DocFont* found = nullptr;
        if (face->embeddable) {
            for (auto& f : fonts_)
                if (f->face == face) found = f.get();
            if (!found) {
                fonts_.push_back(std::make_unique<DocFont>());
                found = fonts_.back().get();
                found->face = face;
                found->object = new_object();
            }
        }
        raws_.emplace_back(raw, found);
        return found;
    }

    void start_page() {
        page_.clear();
        const double scale = 72. / doc_->resolution_;
        const QRect full = doc_->layout_.fullRectPoints();
        QTransform base(scale, 0, 0, -scale, doc_->paint_.left() * scale, full.height() - doc_->paint_.top() * scale);
        page_.append("/GSa gs\n");
        put_matrix(page_, base);
        page_.append("q\n");
        forget_paint();
        if (clip_enabled_ && !clips_.empty()) write_clip();
    }

    void finish_page() {
        page_.append("Q\n");
        Page p;
        p.contents = new_object();
        write_stream(p.contents, page_);
        p.object = new_object();
        pages_.push_back(p);
        page_.clear();
    }

    void write_tail() {
        const QRect full = doc_->layout_.fullRectPoints();
        // Fonts.
        for (auto& f : fonts_) {
            const Face& face = *f->face;
            const QByteArray file = subset_font(*f);  // may add glyphs: before the widths
            char tag[8];
            int serial = f->object;
            for (int i = 0; i < 6; ++i) {
                tag[i] = static_cast<char>('A' + serial % 26);
                serial /= 26;
            }
            tag[6] = '+';
            tag[7] = 0;
            const int descriptor = new_object(), program = new_object(), cid = new_object(), unicode = new_object();
            QByteArray length1 = "/Length1 ";
            put(length1, static_cast<int>(file.size()));
            length1.append('\n');
            write_stream(program, file, length1);
            begin_object(descriptor);
            out_.append("<< /Type /FontDescriptor\n/FontName /");
            out_.append(tag);
            out_.append(face.ps_name);
            out_.append("\n/Flags 4\n/FontBBox [");
            for (int k = 0; k < 4; ++k) put(out_, face.em(s16(face.head, 36 + 2 * k)));
            out_.append("]\n/ItalicAngle 0\n/Ascent ");
            put(out_, face.em(s16(face.hhea, 4)));
            out_.append("\n/Descent ");
            put(out_, face.em(s16(face.hhea, 6)));
            out_.append("\n/CapHeight ");
            put(out_, face.em(s16(face.hhea, 4)));
            out_.append("\n/StemV 80\n/FontFile2 ");
            put_ref(out_, program);
            out_.append("\n>>\nendobj\n");
            begin_object(cid);
            out_.append("<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /");
            out_.append(face.ps_name);
            out_.append(
                "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor ");
            put_ref(out_, descriptor);
            out_.append("\n/CIDToGIDMap /Identity\n/W [0 [");
            for (quint32 g : f->glyphs) put(out_, static_cast<int>(std::lround(face.em(face.advance(g)))));
            out_.append("]]\n>>\nendobj\n");
            write_stream(unicode, to_unicode(*f));
            begin_object(f->object);
            out_.append("<< /Type /Font\n/Subtype /Type0\n/BaseFont /");
            out_.append(face.ps_name);
            out_.append("\n/Encoding /Identity-H\n/DescendantFonts [");
            put_ref(out_, cid);
            out_.append("]\n/ToUnicode ");
            put_ref(out_, unicode);
            out_.append("\n>>\nendobj\n");
        }
        // Every page shares one set of resources.
        const int gstate = new_object();
        begin_object(gstate);
        out_.append("<< /Type /ExtGState\n/SA true\n/SM 0.02\n/ca 1.0\n/CA 1.0\n/AIS false\n/SMask /None >>\nendobj\n");
        begin_object(3);
        out_.append("<<\n/ExtGState << /GSa ");
        put_ref(out_, gstate);
        out_.append(" >>\n/Font <<");
        for (auto& f : fonts_) {
            out_.append(" /F");
            put(out_, f->object);
            put_ref(out_, f->object);
        }
        out_.append(" >>\n/XObject <<");
        for (int image : images_) {
            out_.append(" /Im");
            put(out_, image);
            put_ref(out_, image);
        }
        out_.append(" >>\n>>\nendobj\n");
        for (const Page& p : pages_) {
            begin_object(p.object);
            out_.append("<<\n/Type /Page\n/Parent 2 0 R\n/Contents ");
            put_ref(out_, p.contents);
            out_.append("\n/Resources 3 0 R\n/MediaBox [0 0 ");
            put(out_, full.width());
            put(out_, full.height());
            out_.append("]\n>>\nendobj\n");
        }
        begin_object(2);
        out_.append("<<\n/Type /Pages\n/Kids [");
        for (const Page& p : pages_) {
            put_ref(out_, p.object);
            out_.append(" ");
        }
        out_.append("]\n/Count ");
        put(out_, static_cast<int>(pages_.size()));
        out_.append("\n>>\nendobj\n");
        begin_object(1);
        out_.append("<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n");
        const int info = new_object();
        begin_object(info);
        out_.append("<<\n/Title <FEFF");
        for (QChar c : doc_->title_) put_hex4(out_, c.unicode());
        out_.append(">\n/Creator (turfora)\n/CreationDate (D:");
        out_.append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1());
        out_.append("Z)\n>>\nendobj\n");
        const qsizetype xref = out_.size();
        out_.append("xref\n0 ");
        put(out_, static_cast<int>(offsets_.size() + 1));
        out_.append("\n0000000000 65535 f \n");
        for (qsizetype at : offsets_) {
            char line[24];
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
            out_.append(line, 20);
        }
        out_.append("trailer\n<<\n/Size ");
        put(out_, static_cast<int>(offsets_.size() + 1));
        out_.append("\n/Root 1 0 R\n/Info ");
        put_ref(out_, info);
        out_.append("\n>>\nstartxref\n");
        out_.append(QByteArray::number(xref));
        out_.append("\n%%EOF\n");
    }

    PdfDocument* doc_;
    QFile file_;
    QByteArray out_;
    std::vector<qsizetype> offsets_;
    std::vector<Page> pages_;
    QByteArray page_;
    std::vector<int> images_;
    std::vector<std::unique_ptr<DocFont>> fonts_;
    std::vector<std::pair<QRawFont, DocFont*>> raws_;

    QTransform matrix_;
    QPen pen_{Qt::black};
    QBrush brush_;
    bool clip_enabled_ = false, all_clipped_ = false;
    std::vector<QPainterPath> clips_;
    // The colours and line of the current graphics state; unknown after a
    // restore.
    std::optional<QRgb> fill_, stroke_;
    QByteArray line_;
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
                     const QList<QPointF>& positions) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::User) return false;
    auto* pdf = dynamic_cast<PdfEngine*>(engine);
    if (!pdf) return false;
    engine->syncState();
    pdf->draw_glyphs(font, stretch, glyphs, positions);
    return true;
}

PdfDocument* pdf_document_of(QPaintDevice* device) { return dynamic_cast<PdfDocument*>(device); }

}  // namespace ui::detail
