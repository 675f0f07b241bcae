// The layer's own PDF writer: a paint device whose pages become a PDF file
// when its painter ends. Printing to a file goes through it rather than
// through Qt's printer: Qt's engine maps every character of the basic plane
// back to its glyph for each font of every document and writes each glyph
// with a graphics state of its own, which made a printed sheet cost several
// times what drawing it does.
#pragma once

#include <QList>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPointF>
#include <QRect>
#include <QRawFont>
#include <QString>

#include <memory>

class QPainter;

namespace ui::detail {

class PdfEngine;

class PdfDocument : public QPaintDevice {
public:
    // The pages have this paper, orientation and margins; the device's
    // origin is the top left of the printable area, `resolution` dots an
    // inch. Without colour every colour is written as its grey.
    PdfDocument(QString path, const QPageLayout& layout, int resolution, bool color);
    ~PdfDocument() override;

    QPaintEngine* paintEngine() const override;
    int devType() const override;

    void set_title(const QString& title);
    bool new_page();
    const QPageLayout& page_layout() const { return layout_; }
    // False when the file could not be written whole at the painter's end.
    bool written() const { return written_; }
    int resolution() const { return resolution_; }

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
    QRect paint_;  // the printable area, in dots
    QRectF paint_mm_;
    std::unique_ptr<PdfEngine> engine_;
};

// Draws glyphs of one raw font at these places (in the painter's
// coordinates) in the painter's pen colour, when the painter draws on a
// PdfDocument: answers false, drawing nothing, on any other device.
// `stretch` is the font's width in per cent of its normal width.
bool pdf_draw_glyphs(QPainter& p, const QRawFont& font, int stretch, const QList<quint32>& glyphs,
                     const QList<QPointF>& positions);

// The PdfDocument the painter draws on, or null.
PdfDocument* pdf_document_of(QPaintDevice* device);

}  // namespace ui::detail
