// One line of plain text drawn from glyphs shaped a character at a time.
//
// A label whose text changes at every step of a long job (a progress
// line) would have the painter lay its text out anew at every paint:
// itemizing, line breaking and shaping cost more than drawing the glyphs.
// Here each character of a font is shaped once, and each pair of
// neighbours once, to learn that shaping them together places them as
// shaping them apart does (no kerning, ligature or other context between
// them); a text made only of such characters and pairs is then placed by
// adding the advances, which is where the painter's own layout puts them.
// Any other text answers false and is drawn by the painter as before.
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace ui::detail {
namespace {

// A character shaped alone: one glyph of one raw font, its offset from the
// pen and its advance; the line it makes alone (ascent, descent).
struct CharGlyph {
    bool ok = false;
    int font = 0;
    quint32 index = 0;
    QPointF offset;
    qreal advance = 0, ascent = 0, descent = 0;  // advance: the line it makes alone, overhang included
    qreal pen = 0;                               // the pen's move past it
    qreal ink_left = 0, ink_right = 0;           // the glyph's ink from the pen
};

// The glyphs of a text laid out on one unbounded line, left to right.
struct Laid {
    bool ok = false;
    std::vector<QRawFont> fonts;
    std::vector<quint32> indexes;
    std::vector<QPointF> positions;  // from the line's left end on its baseline
    qreal width = 0, ascent = 0, descent = 0;
    qreal pen = 0;  // where the next text would start (no overhang counted)
};

Laid lay_out(const QString& s, const QFont& font, QPaintDevice* device) {
    Laid out;
    QTextLayout layout(s, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    // A space's advance counts at the end too (a character shaped alone).
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    if (!line.isValid() || line.textLength() != s.size()) return out;
    const QPointF origin(line.x(), line.y() + line.ascent());
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (indexes.size() != positions.size()) return out;
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            out.fonts.push_back(run.rawFont());
            out.indexes.push_back(indexes[i]);
            out.positions.push_back(positions[i] - origin);
        }
    }
    out.width = line.naturalTextWidth();
    out.pen = line.horizontalAdvance();
    out.ascent = line.ascent();
    out.descent = line.descent();
    out.ok = true;
    return out;
}

// Characters whose glyph does not depend on the script run they fall in:
// no joining, no reordering, no marks.
bool simple_char(QChar c) {
    const ushort u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xAD || u == '&' || c.isSurrogate() || c.isMark()) return false;
    if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) return false;
    switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: return true;
        default: return false;
    }
}

// What one font (on devices of one resolution) has learnt.
struct LineFont {
    QFont font;
    int dpi_x = 0, dpi_y = 0;
    std::vector<QRawFont> raws;
    std::unordered_map<char16_t, CharGlyph> chars;
    std::unordered_map<std::uint32_t, bool> pairs;

    int raw_index(const QRawFont& f) {
        auto it = std::find(raws.begin(), raws.end(), f);
        if (it != raws.end()) return static_cast<int>(it - raws.begin());
        raws.push_back(f);
        return static_cast<int>(raws.size() - 1);
    }

    const CharGlyph& glyph(QChar c, QPaintDevice* device) {
        auto it = chars.find(c.unicode());
        if (it != chars.end()) return it->second;
        CharGlyph g;
        const Laid l = simple_char(c) ? lay_out(QString(c), font, device) : Laid();
        if (l.ok && l.indexes.size() == 1) {
            g.ok = true;
            g.font = raw_index(l.fonts[0]);
            g.index = l.indexes[0];
            g.offset = l.positions[0];
            g.advance = l.width;
            g.pen = l.pen;
            g.ascent = l.ascent;
            g.descent = l.descent;
            const QRectF ink = l.fonts[0].boundingRect(g.index);
            g.ink_left = g.offset.x() + std::min<qreal>(0, ink.left());
            g.ink_right = g.offset.x() + std::max(g.advance, ink.right());
        }
        return chars.emplace(c.unicode(), g).first->second;
    }

    // The two shaped together are the two shaped apart, side by side.
    bool independent(QChar a, QChar b, const CharGlyph& ga, const CharGlyph& gb, QPaintDevice* device) {
        const std::uint32_t key = (std::uint32_t{a.unicode()} << 16) | b.unicode();
        auto it = pairs.find(key);
        if (it != pairs.end()) return it->second;
        if (pairs.size() >= 200000) pairs.clear();
        QString s;
        s.append(a);
        s.append(b);
        const Laid l = lay_out(s, font, device);
        const bool same = l.ok && l.indexes.size() == 2 && l.indexes[0] == ga.index && l.indexes[1] == gb.index &&
                          l.fonts[0] == raws[static_cast<std::size_t>(ga.font)] &&
                          l.fonts[1] == raws[static_cast<std::size_t>(gb.font)] && l.positions[0] == ga.offset &&
                          l.positions[1] == QPointF(ga.advance, 0) + gb.offset && l.width == ga.advance + gb.advance &&
                          l.ascent == std::max(ga.ascent, gb.ascent) && l.descent == std::max(ga.descent, gb.descent);
        return pairs.emplace(key, same).first->second;
    }
};

class LineFonts {
public:
    // The user-interface thread's, when called on it; else null.
    static LineFonts* shared() {
        LineFonts& fonts = the();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) return nullptr;
        if (fonts.app_ != app) {
            // A new application: this one's end and any change of the
            // installed fonts empty what was learnt.
            fonts.fonts_.clear();
            fonts.app_ = app;
            qAddPostRoutine([] {
                the().fonts_.clear();
                the().app_ = nullptr;
            });
            if (auto* gui = qobject_cast<QGuiApplication*>(app))
                QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { the().fonts_.clear(); });
        }
        return &fonts;
    }
    LineFont& font(const QFont& f, QPaintDevice* device) {
        const int dx = device->logicalDpiX(), dy = device->logicalDpiY();
        for (auto& lf : fonts_)
            if (lf->dpi_x == dx && lf->dpi_y == dy && lf->font == f) return *lf;
        if (fonts_.size() >= 64) fonts_.clear();
        auto lf = std::make_unique<LineFont>();
        lf->font = f;
        lf->dpi_x = dx;
        lf->dpi_y = dy;
        fonts_.push_back(std::move(lf));
        return *fonts_.back();
    }

private:
    static LineFonts& the() {
        static LineFonts* fonts = new LineFonts;  // never freed: emptied with the application
        return *fonts;
    }
    std::vector<std::unique_ptr<LineFont>> fonts_;
    const QCoreApplication* app_ = nullptr;
};

// The glyphs of a text the cache can draw on one line of r: false when
// the font, a character or a pair of them needs the painter's own layout.
struct LineGlyphs {
    LineFont* font = nullptr;
    std::vector<const CharGlyph*> glyphs;
    qreal width = 0, ascent = 0, descent = 0;
};

// `renew` lets a full cache start again: never while another text holds
// its glyphs.
bool line_glyphs(const QFont& font, QPaintDevice* device, const QString& text, LineGlyphs& out, bool renew = true) {
    if (text.isEmpty() || font.underline() || font.strikeOut() || font.overline() || font.letterSpacing() != 0 ||
        font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase ||
        (font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched))
        return false;
    LineFonts* fonts = LineFonts::shared();
    if (!fonts || !device) return false;
    LineFont& lf = fonts->font(font, device);
    if (renew && lf.chars.size() >= 20000) lf.chars.clear();
    out.font = &lf;
    const qsizetype n = text.size();
    out.glyphs.assign(static_cast<std::size_t>(n), nullptr);
    out.width = out.ascent = out.descent = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const CharGlyph& g = lf.glyph(c, device);
        if (!g.ok) return false;
        if (i > 0 && !lf.independent(text[i - 1], c, *out.glyphs[static_cast<std::size_t>(i - 1)], g, device))
            return false;
        out.glyphs[static_cast<std::size_t>(i)] = &g;
        out.width += g.advance;
        out.ascent = std::max(out.ascent, g.ascent);
        out.descent = std::max(out.descent, g.descent);
    }
    return true;
}

}  // namespace

bool draw_line_text(QPainter& p, const QRect& r, const QString& text, const QRect* only) {
    // Whole device pixels only: a scaled painter (a high-resolution
    // screen, a printer) places glyphs its own way.
    if (p.deviceTransform().type() > QTransform::TxTranslate) return false;
    LineGlyphs laid;
    if (!line_glyphs(p.font(), p.device(), text, laid)) return false;
    LineFont& lf = *laid.font;
    const std::vector<const CharGlyph*>& glyphs = laid.glyphs;
    const qsizetype n = text.size();
    const qreal width = laid.width, ascent = laid.ascent, descent = laid.descent;
    // A text wider than the line would wrap.
    if (width > r.width()) return false;
    const bool clip = ascent + descent > r.height();
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    // One run for each raw font in turn, as the painter draws its items.
    const QPointF pen(r.x(), r.y() + ascent);
    qreal x = 0;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(n);
    positions.reserve(n);
    int current = -1;
    auto flush = [&] {
        if (indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(lf.raws[static_cast<std::size_t>(current)]);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        indexes.clear();
        positions.clear();
    };
    for (const CharGlyph* g : glyphs) {
        const qreal at = x;
        x += g->advance;
        // A glyph wholly outside the part being painted draws nothing there.
        if (only && (pen.x() + at + g->ink_right < only->left() - 1 || pen.x() + at + g->ink_left > only->right() + 2))
            continue;
        if (g->font != current) {
            flush();
            current = g->font;
        }
        indexes.push_back(g->index);
        positions.push_back(pen + QPointF(at, 0) + g->offset);
    }
    flush();
    if (clip) p.restore();
    return true;
}

bool line_text_glyphs(const QFont& font, QPaintDevice* device, const QString& text, std::vector<LineTextGlyph>& out,
                      qreal* width) {
    LineGlyphs laid;
    if (!line_glyphs(font, device, text, laid)) return false;
    out.clear();
    out.reserve(laid.glyphs.size());
    qreal x = 0;
    for (const CharGlyph* g : laid.glyphs) {
        out.push_back({laid.font->raws[static_cast<std::size_t>(g->font)], g->index, QPointF(x, 0) + g->offset});
        x += g->advance;
    }
    // Followed by another, a character's line ends where the pen goes
    // (their pair was found to stand so); the last one's may reach past.
    *width = laid.glyphs.empty() ? 0 : x - laid.glyphs.back()->advance + laid.glyphs.back()->pen;
    return true;
}

bool changed_line_span(const QFont& font, QPaintDevice* device, const QRect& r, const QString& before,
                       const QString& after, QRect* span) {
    // The painter of a widget on a screen of whole pixels draws as
    // draw_line_text does (see above); anything else paints the whole box.
    if (!device || device->devicePixelRatioF() != 1.0) return false;
    LineGlyphs a, b;
    if (!line_glyphs(font, device, before, a) || a.width > r.width() || !line_glyphs(font, device, after, b, false) ||
        b.width > r.width())
        return false;
    // Glyphs before the first difference stand where they stood; every
    // pixel from the leftmost ink of any glyph after it is drawn anew.
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
    qreal pen = 0;
    for (qsizetype i = 0; i < same; ++i) pen += a.glyphs[static_cast<std::size_t>(i)]->advance;
    // The same characters at the end stand where they stood too when what
    // changed between keeps its width (a counter's digits): then only the
    // ink of the changed glyphs is drawn anew; else all to the right end.
    qsizetype tail = 0;
    while (tail < before.size() - same && tail < after.size() - same &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    qreal left = pen, right = pen, wa = 0, wb = 0;
    for (const LineGlyphs* t : {&a, &b}) {
        qreal x = pen;
        const std::size_t end = t->glyphs.size() - static_cast<std::size_t>(tail);
        for (std::size_t i = static_cast<std::size_t>(same); i < end; ++i) {
            left = std::min(left, x + t->glyphs[i]->ink_left);
            right = std::max(right, x + t->glyphs[i]->ink_right);
            x += t->glyphs[i]->advance;
        }
        (t == &a ? wa : wb) = x - pen;
    }
    // A pixel to spare each side for the painter's rounding of fractional places.
    const int x0 = std::max(r.left(), r.left() + static_cast<int>(std::floor(left)) - 1);
    const int x1 = wa == wb ? std::min(r.right(), r.left() + static_cast<int>(std::ceil(right)) + 1) : r.right();
    if (x1 < x0) return false;
    *span = QRect(QPoint(x0, r.top()), QPoint(x1, r.bottom()));
    return true;
}

}  // namespace ui::detail
