// Printing to a PDF file: the layer's own writer against Qt's printer on the
// same drawing. The text must read back in the same order with the same
// boxes, and the pages must look the same.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

class UiPdfWriter : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }

    static fs::path fresh(const std::string& name) {
        auto p = ui_test::artefact_dir() / name;
        fs::remove(p);
        return p;
    }

    // Two pages of what printed sheets and lists draw: texts in the four
    // mapped faces, a narrowed face, a bold one, a turned one and a
    // vertical one, cells, fills, lines of each style, a frame with a
    // brush, an ellipse, a clip and a bitmap.
    static void draw(PrinterDC& dc) {
        ASSERT_GT(dc.start_doc("比較"), 0);
        ASSERT_GT(dc.start_page(), 0);
        const char* faces[] = {"ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック"};
        int y = 100;
        for (const char* face : faces) {
            auto f = Font::point(face, 120, &dc);
            dc.select_font(f.get());
            dc.set_text_color(rgb(0, 0, 0));
            dc.text_out(100, y, "宝塚記念（ＧⅠ）芝2200m 11R ソラノカケハシ 57.0");
            y += 150;
            dc.select_font(nullptr);
        }
        {
            FontSpec s;
            s.face = "ＭＳ ゴシック";
            s.height = -80;
            s.width = 48;  // narrowed
            Font narrow(s);
            dc.select_font(&narrow);
            dc.set_text_color(rgb(255, 0, 0));
            dc.text_out(100, y, "単勝 9.9 複勝 10.0 枠連 100.0");
            y += 120;
            s.width = 0;
            s.weight = fw::bold;
            Font bold(s);
            dc.select_font(&bold);
            dc.set_text_color(rgb(0, 0, 255));
            dc.text_out(100, y, "太字の見出し Bold");
            y += 120;
            s.weight = fw::normal;
            s.escapement = 450;
            Font turned(s);
            dc.select_font(&turned);
            dc.set_text_color(rgb(0, 128, 0));
            dc.text_out(2400, 1200, "斜めの文字");
            dc.select_font(nullptr);
        }
        {
            FontSpec s;
            s.face = "@ＭＳ 明朝";
            s.height = -100;
            s.escapement = 2700;
            Font down(s);
            dc.select_font(&down);
            dc.set_text_color(rgb(0, 0, 0));
            dc.text_out(3400, 200, "縦書きの馬名ー（１）");
            dc.select_font(nullptr);
        }
        {
            auto f = Font::point("ＭＳ 明朝", 90, &dc);
            dc.select_font(f.get());
            const int cells[12] = {55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55};  // a byte each
            const Rect box{100, y, 760, y + 100};
            dc.set_bk_color(rgb(255, 255, 160));
            dc.ext_text_out(100, y, eto::opaque | eto::clipped, &box, "１２３４５６", cells);
            y += 150;
            dc.select_font(nullptr);
        }
        dc.fill_rect({100, y, 600, y + 200}, rgb(255, 128, 128));
        dc.fill_rect({600, y, 1100, y + 200}, rgb(175, 213, 255));
        const int styles[3] = {ps::solid, ps::dash, ps::dot};
        for (int i = 0; i < 3; ++i) {
            dc.select_pen({styles[i], i == 0 ? 3 : 1, rgb(0, 0, 0)});
            dc.move_to(1200, y + 60 * i);
            dc.line_to(2200, y + 60 * i + 40);
        }
        y += 260;
        dc.select_pen({ps::solid, 2, rgb(0, 0, 128)});
        dc.select_brush({false, rgb(255, 248, 160)});
        dc.rectangle({100, y, 900, y + 300});
        dc.ellipse({1000, y, 1400, y + 300});
        {
            const int saved = dc.save();
            dc.intersect_clip_rect({1500, y, 1700, y + 150});
            dc.fill_rect({1450, y - 50, 1800, y + 300}, rgb(0, 160, 0));
            dc.restore(saved);
        }
        Bitmap bitmap(16, 8, rgb(200, 0, 200));
        dc.stretch_blt(1900, y, 320, 160, bitmap, 0, 0, 16, 8);
        dc.end_page();
        ASSERT_GT(dc.start_page(), 0);
        auto f = Font::point("ＭＳ Ｐ明朝", 100, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, "二頁目 成績 1着 2着 3着");
        dc.select_font(nullptr);
        dc.end_page();
        ASSERT_GT(dc.end_doc(), 0);
    }

    static std::vector<std::string> words(const fs::path& pdf) {
        std::istringstream in(ui_test::run("pdftotext -bbox '" + pdf.string() + "' -"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find("<word") != std::string::npos) out.push_back(line);
        return out;
    }

    static QImage picture(const fs::path& pdf, int page, int dpi) {
        const fs::path png = pdf.parent_path() / (pdf.stem().string() + "_" + std::to_string(page));
        ui_test::run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                     std::to_string(page) + " -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
        return QImage(QString::fromStdString(png.string() + ".png"));
    }
};

TEST_F(UiPdfWriter, PagesReadBackAndLookAsQtsOwnPrinterWritesThem) {
    for (bool color : {true, false}) {
        SCOPED_TRACE(color ? "colour" : "grey");
        const std::string tail = color ? "" : "_grey";
        const fs::path ours = fresh("pdf_writer" + tail + ".pdf"), qts = fresh("pdf_writer_qt" + tail + ".pdf");
        PrintSettings s;
        s.color = color;
        s.landscape = true;
        s.pdf_path = ours.string();
        {
            PrinterDC dc(s);
            draw(dc);
        }
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(qts.string()));
            printer.setResolution(s.resolution);
            printer.setFullPage(false);
            printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                              QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
            printer.setColorMode(color ? QPrinter::Color : QPrinter::GrayScale);
            PrinterDC dc(printer, s);
            draw(dc);
        }
        ASSERT_TRUE(fs::exists(ours));
        ASSERT_TRUE(fs::exists(qts));
        // The words, their order and their boxes.
        const std::vector<std::string> a = words(ours), b = words(qts);
        EXPECT_GT(a.size(), 20u);
        EXPECT_EQ(a, b);
        // Every font embedded, as a subset of a few glyphs.
        const std::string fonts = ui_test::run("pdffonts '" + ours.string() + "'");
        for (const char* family : {"IPAMincho", "IPAGothic", "IPAPMincho", "IPAPGothic"})
            EXPECT_NE(fonts.find(family), std::string::npos) << fonts;
        int embedded = 0;
        for (std::size_t at = 0; (at = fonts.find("Identity-H       yes", at)) != std::string::npos; ++at) ++embedded;
        EXPECT_EQ(embedded, 4) << fonts;
        EXPECT_LT(fs::file_size(ours), 200u * 1024) << "whole fonts embedded";
        // The pages' pixels: antialiased edges may differ by a shade.
        for (int page : {1, 2}) {
            const QImage x = picture(ours, page, 100), y = picture(qts, page, 100);
            ASSERT_FALSE(x.isNull());
            ASSERT_EQ(x.size(), y.size());
            int differ = 0, inked = 0;
            for (int r = 0; r < x.height(); ++r)
                for (int c = 0; c < x.width(); ++c) {
                    const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
                    if (qGray(q) < 250) ++inked;
                    if (std::abs(qRed(p) - qRed(q)) > 96 || std::abs(qGreen(p) - qGreen(q)) > 96 ||
                        std::abs(qBlue(p) - qBlue(q)) > 96)
                        ++differ;
                }
            EXPECT_GT(inked, 1000) << "page " << page;
            EXPECT_LT(differ, inked / 100 + 10) << "page " << page << ": " << differ << " of " << inked;
        }
        if (!color) {
            // The pink fill (600 dpi 100..600 by 1090..1290) prints as its grey.
            const QImage x = picture(ours, 1, 100);
            const int m = static_cast<int>(5 / 25.4 * 100);
            const QRgb p = x.pixel(m + 350 / 6, m + 1190 / 6);
            EXPECT_NEAR(qRed(p), qGray(qRgb(255, 128, 128)), 2);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qGreen(p), qBlue(p));
        }
    }
}

TEST_F(UiPdfWriter, AFileThatCannotBeWrittenFailsThePage) {
    // A folder where the file should be.
    const fs::path folder = ui_test::artefact_dir() / "pdf_writer_folder.pdf";
    fs::create_directories(folder);
    PrintSettings s;
    s.pdf_path = folder.string();
    PrinterDC dc(s);
    ASSERT_GT(dc.start_doc("x"), 0);
    EXPECT_LE(dc.start_page(), 0);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(UiPdfWriter, AFileThatCannotBeWrittenWholeFailsTheDocument) {
    // Every write to this device fails as on a full disk.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    PrintSettings s;
    s.pdf_path = "/dev/full";
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("満杯"), 0);
        ASSERT_GT(dc.start_page(), 0);
        auto f = Font::point("ＭＳ 明朝", 100, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, "書けない頁");
        dc.select_font(nullptr);
        EXPECT_GT(dc.end_page(), 0);
        EXPECT_LE(dc.end_doc(), 0);
    }
    EXPECT_TRUE(fs::exists("/dev/full")) << "only files are removed";
}

}  // namespace
