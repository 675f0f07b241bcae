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

#include <cmath>
#include <map>

#include "internal.h"
#include "ui/window.h"
#include "vertical.h"

namespace ui {

using namespace detail;

namespace detail {

// One painter per device, shared by every DC drawing on it at a time (a
// client DC made inside a paint handler draws on the same surface).
std::shared_ptr<QPainter> shared_painter(QPaintDevice* device) {
    static std::map<QPaintDevice*, std::weak_ptr<QPainter>> painters;
    if (auto it = painters.find(device); it != painters.end()) {
        if (auto p = it->second.lock()) return p;
    }
    auto* raw = new QPainter;
    raw->begin(device);
    std::shared_ptr<QPainter> p(raw, [device](QPainter* q) {
        if (q->isActive()) q->end();
        delete q;
        painters.erase(device);
    });
    painters[device] = p;
    return p;
}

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

DC::DC(QPaintDevice* device, int dpi) : device_(device), dpi_(dpi) {}

DC::~DC() = default;

void DC::end_painting() { painter_.reset(); }

QPainter& DC::painter() {
    if (!painter_) painter_ = shared_painter(device_);
    return *painter_;
}

void DC::set_device_clip(const QRegion* region) {
    device_clip_ = region ? std::make_unique<QRegion>(*region) : nullptr;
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

QPainter& DC::begin_op() {
    QPainter& p = painter();
    p.save();
    p.resetTransform();
    if (device_clip_ && clip_) p.setClipRegion(*device_clip_ & *clip_);
    else if (device_clip_) p.setClipRegion(*device_clip_);
    else if (clip_) p.setClipRegion(*clip_);
    else p.setClipping(false);
    p.translate(org_.x, org_.y);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    return p;
}

void DC::end_op(const Rect& logical) {
    painter().restore();
    after_draw(logical.offset(org_.x, org_.y));
}

int DC::device_caps(int index) const {
    if (device_->devType() == QInternal::Printer) {
        auto* pr = static_cast<QPrinter*>(device_);
        QRect paper = pr->pageLayout().fullRectPixels(pr->resolution());
        QRect page = pr->pageLayout().paintRectPixels(pr->resolution());
        QRectF page_mm = pr->pageLayout().paintRect(QPageLayout::Millimeter);
        switch (index) {
            case caps::technology: return caps::dt_raster_printer;
            case caps::horz_size: return static_cast<int>(page_mm.width());
            case caps::vert_size: return static_cast<int>(page_mm.height());
            case caps::horz_res: return page.width();
            case caps::vert_res: return page.height();
            case caps::bits_pixel: return 24;
            case caps::logpixels_x:
            case caps::logpixels_y: return pr->resolution();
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
Point DC::set_viewport_org(Point o) { return std::exchange(org_, o); }

void DC::intersect_clip_rect(const Rect& r) {
    QRegion add(qr(r.offset(org_.x, org_.y)));
    if (clip_) *clip_ &= add;
    else clip_ = std::make_unique<QRegion>(add);
}

void DC::select_clip_rect(const Rect* r) {
    if (r) clip_ = std::make_unique<QRegion>(qr(r->offset(org_.x, org_.y)));
    else clip_.reset();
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
}

// --- filling and lines -----------------------------------------------------

void DC::fill_rect(const Rect& r, Color c) {
    if (r.empty()) return;
    QPainter& p = begin_op();
    p.fillRect(qr(r), qc(c));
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
    QPainter& p = begin_op();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(qr(r), Qt::black);
    end_op(r);
}

Point DC::move_to(int x, int y) { return std::exchange(pos_, Point{x, y}); }

void DC::draw_line_raw(int x0, int y0, int x1, int y1) {
    if (rop2_ == r2::nop || pen_.style == ps::null) return;
    QPainter& p = begin_op();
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
        p.fillRect(run, color);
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
    QPainter& p = begin_op();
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

Size DC::text_extent(std::string_view text) const {
    QFontMetrics fm(qfont(), device_);
    return {fm.horizontalAdvance(qs(text)), fm.ascent() + fm.descent()};
}

TextMetrics DC::text_metrics() const {
    QFontMetrics fm(qfont(), device_);
    TextMetrics m;
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    m.height = m.ascent + m.descent;
    int em = qfont().pixelSize();
    m.internal_leading = std::max(0, m.height - em);
    m.external_leading = std::max(0, fm.leading());
    static const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    m.ave_char_width = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    m.max_char_width = fm.maxWidth();
    return m;
}

void DC::draw_text_line(int x, int top, const QString& s, bool fill_bk) {
    QPainter& p = painter();
    QFontMetrics fm(qfont(), device_);
    if (fill_bk) p.fillRect(QRect(x, top, fm.horizontalAdvance(s), fm.ascent() + fm.descent()), qc(bk_color_));
    p.setFont(qfont());
    p.setPen(qc(text_color_));
    p.drawText(QPoint(x, top + fm.ascent()), s);
}

bool DC::text_out(int x, int y, std::string_view text) { return ext_text_out(x, y, 0, nullptr, text); }

namespace {

// A stretch of text drawn in one go along the baseline: single-byte runs
// lie along it, a double-byte character of a vertical face stands upright.
struct Piece {
    QString text;
    bool upright = false;
    int advance = 0;
};

std::vector<Piece> pieces_of(std::string_view text, bool vertical, const QFontMetrics& fm) {
    std::vector<Piece> out;
    if (!vertical) {
        QString s = qs(text);
        out.push_back({s, false, fm.horizontalAdvance(s)});
        return out;
    }
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        QString s = qs(run);
        out.push_back({s, false, fm.horizontalAdvance(s)});
        run.clear();
    };
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        int n = win::char_len(p, end);
        if (n == 2) {
            flush();
            QString s = qs(std::string_view(p, 2));
            out.push_back({s, true, fm.horizontalAdvance(s)});
        } else {
            run.push_back(*p);
        }
        p += n;
    }
    flush();
    return out;
}

}  // namespace

// Text whose baseline is turned (escapement) or that runs down a column
// (a vertical face): drawn in the baseline's own frame, turned about the
// reference point.
bool DC::turned_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text) {
    const Font& font = font_ ? *font_ : Font::gui();
    QFontMetrics fm(qfont(), device_);
    std::vector<Piece> pieces = pieces_of(text, font.vertical(), fm);
    int total = 0;
    for (const Piece& pc : pieces) total += pc.advance;
    int ascent = fm.ascent(), h = fm.ascent() + fm.descent();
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
    turn.rotate(-font.spec().escapement / 10.0);
    QPainter& p = begin_op();
    if (r && (options & eto::opaque)) p.fillRect(qr(*r), qc(bk_color_));
    if (r && (options & eto::clipped)) p.setClipRect(qr(*r), Qt::IntersectClip);
    p.setTransform(turn, true);
    if (bk_mode_ == bk::opaque) p.fillRect(QRect(left, top, total, h), qc(bk_color_));
    p.setFont(qfont());
    p.setPen(qc(text_color_));
    int pos = left;
    for (const Piece& pc : pieces) {
        if (!pc.upright) {
            p.drawText(QPoint(pos, top + ascent), pc.text);
        } else {
            // Upright in its cell: the glyph turned back a quarter against
            // the column, its em box where a glyph of the line would have
            // it, the width's scale along the column.
            QFont plain = qfont();
            plain.setStretch(100);
            const qreal centre = em_box_centre(plain) * plain.pixelSize();
            p.save();
            p.translate(pos + pc.advance / 2.0, top + ascent - centre);
            p.scale(font.stretch() / 100.0, 1.0);
            p.rotate(-90);
            quint32 glyph = vertical_glyph(plain, pc.text.toUcs4().value(0));
            QRawFont raw = QRawFont::fromFont(plain);
            if (glyph && raw.isValid()) {
                qreal adv = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes({glyph});
                run.setPositions({QPointF(-adv / 2, centre)});
                p.drawGlyphRun(QPointF(0, 0), run);
            } else {
                QFontMetrics pm(plain, device_);
                p.setFont(plain);
                p.drawText(QPointF(-pm.horizontalAdvance(pc.text) / 2.0, centre), pc.text);
                p.setFont(qfont());
            }
            p.restore();
        }
        pos += pc.advance;
    }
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

bool DC::ext_text_out(int x, int y, unsigned options, const Rect* r, std::string_view text) {
    const Font& font = font_ ? *font_ : Font::gui();
    if (font.vertical() || font.spec().escapement % 3600 != 0) return turned_text_out(x, y, options, r, text);
    QString s = qs(text);
    QFontMetrics fm(qfont(), device_);
    int w = fm.horizontalAdvance(s), h = fm.ascent() + fm.descent();
    int left = x;
    switch (text_align_ & 6) {
        case ta::right: left = x - w; break;
        case ta::center: left = x - w / 2; break;
        default: break;
    }
    int top = y;
    if ((text_align_ & ta::baseline) == ta::baseline) top = y - fm.ascent();
    else if (text_align_ & ta::bottom) top = y - h;
    QPainter& p = begin_op();
    if (r && (options & eto::opaque)) p.fillRect(qr(*r), qc(bk_color_));
    if (r && (options & eto::clipped)) p.setClipRect(qr(*r), Qt::IntersectClip);
    if (!s.isEmpty()) draw_text_line(left, top, s, bk_mode_ == bk::opaque);
    Rect drawn{left, top, left + w, top + h};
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
    QString s = qs(text);
    if (!(format & dt::no_prefix)) s = strip_prefix(s);
    if (format & dt::expand_tabs) s = expand_tabs(s);
    QFontMetrics fm(qfont(), device_);
    int lh = fm.ascent() + fm.descent();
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
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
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
    QPainter& p = begin_op();
    if (!(format & dt::no_clip)) p.setClipRect(qr(r), Qt::IntersectClip);
    for (const QString& l : lines) {
        int lw = fm.horizontalAdvance(l);
        int x = r.left;
        if (format & dt::center) x = r.left + (r.width() - lw) / 2;
        else if (format & dt::right) x = r.right - lw;
        if (!l.isEmpty()) draw_text_line(x, y, l, bk_mode_ == bk::opaque);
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
    QPainter& p = begin_op();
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
    QPainter& p = begin_op();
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
    QPainter& p = begin_op();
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
QImage* surface_of(Window& w, QImage* fallback) {
    QImage* s = w.is_created() ? w.surface() : nullptr;
    return s ? s : fallback;
}
}  // namespace

ClientDC::ClientDC(Window& window) : DC(surface_of(window, scratch_image()), 96), window_(&window) {
    QRegion client(qr(window.client_rect()));
    set_device_clip(&client);
}

ClientDC::~ClientDC() {
    end_painting();
    if (dirty_ && window_->widget() && !window_->painting_) window_->widget()->update(qr(window_->client_rect()));
}

void ClientDC::after_draw(const Rect&) { dirty_ = true; }

PaintDC::PaintDC(Window& window) : DC(surface_of(window, scratch_image()), 96), window_(&window) {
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
