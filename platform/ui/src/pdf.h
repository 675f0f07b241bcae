// Printing to a PDF file: a paint device whose painter draws through
// cairo's PDF surface. A print to a file goes through it rather than through
// Qt's printer: Qt's engine maps every character of the basic plane back to
// its glyph for each font of every document and writes each glyph with a
// graphics state of its own, which made a printed sheet cost several times
// what drawing it does. Cairo subsets each font once per document.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QTextLine;

namespace ui::detail {

class PdfEngine;

class PdfDocument : public QPaintDevice {
public:
    // The pages have this paper, orientation and margins; the device's
    // origin is the top left of the printable area, `resolution` dots an
    // inch. Without colour every colour is written as its grey. The file
    // is written under a temporary name beside `path` and takes its name
    // only when whole and on the disk, its folder then synced (a device
    // such as /dev/stdout is written directly).
    PdfDocument(QString path, const QPageLayout& layout, int resolution, bool color);
    ~PdfDocument() override;

    QPaintEngine* paintEngine() const override;
    int devType() const override;

    void set_title(const QString& title);
    bool new_page();
    const QPageLayout& page_layout() const { return layout_; }
    // False when the file could not be written whole, or it or its folder
    // not synced, at the painter's end.
    bool written() const { return written_; }
    int resolution() const { return resolution_; }
    // The job is cancelled: when the painter ends nothing takes the file's
    // name (a file already there stays as it was).
    void discard() { discard_ = true; }

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    friend class PdfEngine;
    QString path_;
    QString title_;
    QPageLayout layout_;
    int resolution_;
    bool color_;
    bool written_ = true;
    bool discard_ = false;
    QRect paint_;  // the printable area, in dots
    QRectF paint_mm_;
    std::unique_ptr<PdfEngine> engine_;
};

// The characters a run of glyphs shows, so that text read back from a page
// is what was written (a vertical form, a ligature, a glyph that several
// characters share): the characters in UTF-8 and for each glyph the bytes
// of its cluster. The glyphs of one cluster follow one another; the first
// carries the cluster's bytes, the others none and `starts` false.
struct GlyphText {
    struct Span {
        std::uint32_t at = 0, bytes = 0;
        bool starts = true;
    };
    std::string utf8;
    std::vector<Span> spans;  // one per glyph; empty: unknown

    void clear() {
        utf8.clear();
        spans.clear();
    }
};

// The clusters of the glyphs of a laid-out line, in the order of its glyph
// runs; false (and `out` cleared) when they cannot be told.
bool line_glyph_text(const QTextLine& line, const QString& text, GlyphText& out);

// Draws glyphs of one raw font at these places (in the painter's
// coordinates) in the painter's pen colour, when the painter draws on a
// PdfDocument: answers false, drawing nothing, on any other device.
// `stretch` is the font's width in per cent of its normal width; `text`
// (may be null) the characters the glyphs show.
bool pdf_draw_glyphs(QPainter& p, const QRawFont& font, int stretch, const QList<quint32>& glyphs,
                     const QList<QPointF>& positions, const GlyphText* text);

// The PdfDocument the painter draws on, or null.
PdfDocument* pdf_document_of(QPaintDevice* device);

// The bytes of the JPEG file an image was read from: a PDF then holds the
// file's own data rather than the pixels (as long as the image is not
// drawn on). Forgotten when the image goes.
void remember_jpeg(const QImage& image, QByteArray jpeg);
void forget_jpeg(const QImage& image);

}  // namespace ui::detail
