/*
 * Builds the paint device a print job draws on and leads the job through its pages; the dialog at
 * the end fills the settings that device is made from. A job runs start_doc, then start_page and
 * end_page for each page, then end_doc or abort_doc. A call out of that order gets -1 or, from
 * abort_doc, does nothing. The painter is first asked for by the first start_page, and ending it
 * completes the output, so what decides the fate of a PDF must be set before end_painting. Either
 * pdf_ or printer_ is set, and the job's steps branch on that.
 */
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>
#include <filesystem>

#include "internal.h"
#include "pdf.h"
#include "ui/dc.h"

namespace ui {

using namespace detail;

namespace {
// The paper, margins and orientation of the settings on a printer.
QPageLayout layout_of(const PrintSettings& s) {
    // The size is that of the upright sheet; the orientation turns it. 210 x 297 with landscape
    // set gives a page 297 mm wide. The fuzzy match lets a size a little off a standard one count
    // as that standard.
    QPageSize size(QSizeF(s.paper_width_mm, s.paper_height_mm), QPageSize::Millimeter, QString(),
                   QPageSize::FuzzyMatch);
    return QPageLayout(size, s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(s.margin_left_mm, s.margin_top_mm, s.margin_right_mm, s.margin_bottom_mm),
                       QPageLayout::Millimeter);
}

void apply_layout(QPrinter& p, const PrintSettings& s) { p.setPageLayout(layout_of(s)); }

// A PDF file is written through cairo, a printer through Qt.
QPaintDevice* make_device(const PrintSettings& s) {
    // The caller takes ownership. A PDF path wins over a printer name, and the copies and page
    // range go only to a printer.
    if (!s.pdf_path.empty())
        return new PdfDocument(QString::fromStdString(s.pdf_path), layout_of(s), s.resolution, s.color);
    auto* p = new QPrinter(QPrinter::HighResolution);
    // Without a name Qt's default printer stays chosen.
    if (!s.printer_name.empty()) {
        p->setPrinterName(QString::fromStdString(s.printer_name));
    }
    p->setResolution(s.resolution);
    // Puts the origin at the corner of the printable area, as PdfDocument has it, so drawing code
    // needs no case of its own.
    p->setFullPage(false);
    apply_layout(*p, s);
    p->setCopyCount(std::max(1, s.copies));
    p->setColorMode(s.color ? QPrinter::Color : QPrinter::GrayScale);
    // A last page before the first is raised to it: 5 to 3 prints page 5 alone. A first page of 0
    // sets no range.
    if (s.page_range && s.from_page > 0) p->setFromTo(s.from_page, std::max(s.from_page, s.to_page));
    return p;
}
}  // namespace

// The base class holds the device as a plain pointer; here it goes to the member that will delete
// it. The cast holds because make_device returns nothing but a PdfDocument or a QPrinter, so a
// third kind of device needs a branch here.
PrinterDC::PrinterDC(const PrintSettings& settings)
    : DC(make_device(settings), settings.resolution), settings_(settings) {
    if (PdfDocument* pdf = pdf_document_of(device())) pdf_.reset(pdf);
    else printer_.reset(static_cast<QPrinter*>(device()));
}

// The caller keeps this printer. It sits in printer_ so that the other methods find it there, and
// owns_ makes the destructor let go of it undeleted.
PrinterDC::PrinterDC(QPrinter& printer, const PrintSettings& settings)
    : DC(&printer, printer.resolution()), settings_(settings), owns_(false) {
    printer_.reset(&printer);
}

// A document still open is finished, not cancelled. The painter must end while its device lives,
// so that comes before the members are destroyed.
PrinterDC::~PrinterDC() {
    if (in_doc_) end_doc();
    end_painting();
    if (!owns_) (void)printer_.release();
}

void PrinterDC::after_draw(const Rect&) { turn_if_due(); }

int PrinterDC::start_doc(std::string_view name) {
    if (in_doc_) return -1;
    // Only what can be checked without sending anything: the device itself
    // begins with the first page.
    if (owns_) {
        if (!settings_.pdf_path.empty()) {
            std::error_code ec;
            // A bare file name has no folder part and passes. With the error code a failed query
            // counts as no folder instead of throwing.
            auto folder = std::filesystem::path(settings_.pdf_path).parent_path();
            if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return -1;
        } else if (!pdf_ && !printer_->isValid()) {
            return -1;
        }
    }
    if (pdf_) pdf_->set_title(qs(name));
    else printer_->setDocName(qs(name));
    in_doc_ = true;
    // Tells start_page that the device stands on its first page already and needs no page break.
    begun_ = false;
    cancelled_ = false;
    pages_ = 0;
    return 1;
}

// The first page comes with the painter itself; a later one asks the device for a page break. When
// the painter fails to start, begun_ stays false and the next call tries the same way again.
int PrinterDC::start_page() {
    if (!in_doc_ || in_page_ || cancelled_) return -1;
    if (!begun_) {
        if (!painter().isActive()) {
            end_painting();
            return -1;
        }
        begun_ = true;
    } else {
        // Text left pending since end_page goes out before the break, or it would land on the new
        // page.
        flush_pending_text(device());
        if (!(pdf_ ? pdf_->new_page() : printer_->newPage())) return -1;
    }
    in_page_ = true;
    return 1;
}

int PrinterDC::end_page() {
    if (!in_page_) return -1;
    in_page_ = false;
    flush_pending_text(device());
    // The callback is asked once a page, after its text is out. On false the page is not counted
    // and start_page refuses from then on, but the document stays open until end_doc or abort_doc.
    if (abort_proc_ && !abort_proc_()) {
        cancelled_ = true;
        return -1;
    }
    ++pages_;
    return 1;
}

int PrinterDC::end_doc() {
    if (!in_doc_) return -1;
    if (in_page_) end_page();
    in_doc_ = false;
    // A document that never began a page leaves nothing behind.
    end_painting();
    // The file is completed as the painter ends, so the answer counts only after end_painting. For
    // a printer no failure is reported here.
    if (pdf_ && !pdf_->written()) return -1;
    return 1;
}

void PrinterDC::abort_doc() {
    if (!in_doc_) return;
    in_doc_ = false;
    in_page_ = false;
    // A cancelled job leaves no half-written file behind: ours is never
    // given the file's name (and a file it never began is not its own).
    if (pdf_) pdf_->discard();
    end_painting();
    // A PDF path without pdf_ means the printer was handed in and Qt writes the file itself, so it
    // is removed once the painter has ended.
    if (!pdf_ && begun_ && !settings_.pdf_path.empty()) {
        std::error_code ec;
        std::filesystem::remove(settings_.pdf_path, ec);
    }
}

std::vector<std::string> printer_names() {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
    return out;
}

PrintDialog::PrintDialog(Window* parent, bool allow_page_range) : parent_(parent), allow_range_(allow_page_range) {}

// Cancel returns before anything is read back from the dialog.
bool PrintDialog::run() {
    expect_ui_thread();
    // Applied before the dialog, so that it opens with the job's orientation, and again after it,
    // so that the choice made there does not override the job's.
    auto job_orientation = [this] {
        if (orientation_ != Orientation::chosen) settings_.landscape = orientation_ == Orientation::landscape;
    };
    if (const char* pdf = std::getenv("TURFORA_PRINT_PDF"); pdf && *pdf) {
        settings_.pdf_path = pdf;
        job_orientation();
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!settings_.pdf_path.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(settings_.pdf_path));
    } else if (!settings_.printer_name.empty()) {
        printer.setPrinterName(QString::fromStdString(settings_.printer_name));
    }
    job_orientation();
    apply_layout(printer, settings_);
    printer.setCopyCount(std::max(1, settings_.copies));
    printer.setColorMode(settings_.color ? QPrinter::Color : QPrinter::GrayScale);
    QPrintDialog dialog(&printer, parent_ ? parent_->widget() : nullptr);
    QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintToFile;
    if (allow_range_ && !setup_) opts |= QAbstractPrintDialog::PrintPageRange;
    dialog.setOptions(opts);
    if (setup_) dialog.setWindowTitle(qs("プリンタの設定"));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Both are cleared so that just one is set afterwards: make_device picks the kind of device by
    // whether the path is empty.
    settings_.pdf_path.clear();
    settings_.printer_name.clear();
    if (printer.outputFormat() == QPrinter::PdfFormat) settings_.pdf_path = printer.outputFileName().toStdString();
    else settings_.printer_name = printer.printerName().toStdString();
    // Paper and margins as chosen, stored portrait.
    QPageLayout layout = printer.pageLayout();
    settings_.landscape = layout.orientation() == QPageLayout::Landscape;
    QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    // A sheet of 297 x 210 is stored as 210 x 297, since layout_of turns it again when landscape
    // is set.
    settings_.paper_width_mm = std::min(paper.width(), paper.height());
    settings_.paper_height_mm = std::max(paper.width(), paper.height());
    QMarginsF m = layout.margins(QPageLayout::Millimeter);
    settings_.margin_left_mm = m.left();
    settings_.margin_top_mm = m.top();
    settings_.margin_right_mm = m.right();
    settings_.margin_bottom_mm = m.bottom();
    settings_.copies = printer.copyCount();
    settings_.color = printer.colorMode() == QPrinter::Color;
    settings_.page_range = printer.printRange() == QPrinter::PageRange;
    settings_.from_page = printer.fromPage();
    settings_.to_page = printer.toPage();
    job_orientation();
    return true;
}

}  // namespace ui
