// Printing to a PDF file through cairo: the drawing of printed sheets and
// lists against the file the same drawing made before (reference/), every
// font embedded once as a subset, vertical text read back as its
// characters, images, and files that cannot be written or are cancelled.
#include <gtest/gtest.h>

#include <QImage>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_reference.h"
#include "power_cut.h"
#include "temp_dir.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

class UiPdfFile : public testing::Test {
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

    // The files in a folder.
    static std::set<std::string> listing(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
    static std::string content(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A folder of its own holding yesterday's sheet.pdf; the path of that file.
    static fs::path yesterdays_sheet(const char* name) {
        const fs::path folder = ui_test::artefact_dir() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path pdf = folder / "sheet.pdf";
        std::ofstream(pdf) << "the sheet printed yesterday";
        return pdf;
    }
    static void one_page(PrinterDC& dc, const char* text) {
        ASSERT_GT(dc.start_page(), 0);
        auto f = Font::point("ＭＳ 明朝", 100, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, text);
        dc.select_font(nullptr);
    }
    // A field of pdfinfo's report.
    static std::string info(const fs::path& pdf, const std::string& field) {
        std::istringstream in(ui_test::run("pdfinfo '" + pdf.string() + "'"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(field + ":", 0) != 0) continue;
            const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        return "(none)";
    }
    // pdffonts' table: name, type and whether embedded and a subset.
    struct FontLine {
        std::string name, type;
        bool embedded = false, subset = false;
    };
    static std::vector<FontLine> fonts(const fs::path& pdf) {
        std::istringstream in(ui_test::run("pdffonts '" + pdf.string() + "'"));
        std::vector<FontLine> out;
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            // name, type (words), encoding, emb, sub, uni, object, generation
            std::istringstream cols(line);
            std::vector<std::string> w;
            for (std::string c; cols >> c;) w.push_back(c);
            if (w.size() < 8) continue;
            FontLine f;
            f.name = w[0];
            for (std::size_t i = 1; i + 6 < w.size(); ++i) f.type += (f.type.empty() ? "" : " ") + w[i];
            f.embedded = w[w.size() - 5] == "yes";
            f.subset = w[w.size() - 4] == "yes";
            out.push_back(f);
        }
        return out;
    }
};


// The drawing as the layer's earlier writer printed it (reference/): the
// same words in the same order and boxes, the same pixels, in colour and
// in grey.
TEST_F(UiPdfFile, PagesReadBackAndLookAsTheyDid) {
    for (bool color : {true, false}) {
        SCOPED_TRACE(color ? "colour" : "grey");
        const std::string name = color ? "pdf_writer" : "pdf_writer_grey";
        const fs::path pdf = fresh(name + ".pdf");
        PrintSettings s;
        s.color = color;
        s.landscape = true;
        s.pdf_path = pdf.string();
        {
            PrinterDC dc(s);
            draw(dc);
        }
        ASSERT_TRUE(fs::exists(pdf));
        pdfref::expect_like(pdf, fs::path(TURFORA_TEST_DIR) / "reference" / (name + ".pdf"));
        EXPECT_EQ(info(pdf, "Title"), win::cp932_to_utf8("比較"));
        EXPECT_EQ(info(pdf, "Creator"), "turfora");
        EXPECT_EQ(info(pdf, "Page size"), "842 x 595 pts (A4)");
        if (!color) {
            // The pink fill (600 dpi 100..600 by 1090..1290) prints as its grey.
            const QImage x = pdfref::picture(pdf, 1, 100, pdf.parent_path() / "pdf_writer_grey_fill");
            const int m = static_cast<int>(5 / 25.4 * 100);
            const QRgb p = x.pixel(m + 350 / 6, m + 1190 / 6);
            EXPECT_NEAR(qRed(p), qGray(qRgb(255, 128, 128)), 2);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qGreen(p), qBlue(p));
        }
    }
}

// Two hundred fonts of one job (the four faces in fifty sizes, some
// narrowed, some bold): each face is embedded once, as a subset of the
// glyphs drawn, and every text reads back.
TEST_F(UiPdfFile, TwoHundredFontsEmbedEachFaceOnceAsASubset) {
    const fs::path pdf = fresh("pdf_fonts.pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    const char* faces[] = {"ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック"};
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("二百の字体"), 0);
        ASSERT_GT(dc.start_page(), 0);
        std::vector<std::unique_ptr<Font>> made;
        for (int i = 0; i < 200; ++i) {
            FontSpec f;
            f.face = faces[i % 4];
            f.height = -(20 + i / 4 * 2);
            f.width = i % 3 == 0 ? -f.height / 3 : 0;
            f.weight = i % 5 == 0 ? fw::bold : fw::normal;
            made.push_back(std::make_unique<Font>(f));
            dc.select_font(made.back().get());
            dc.text_out(100 + (i / 50) * 1200, 100 + (i % 50) * 130, "出馬表" + std::to_string(i) + "Ab");
        }
        dc.select_font(nullptr);
        ASSERT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.end_doc(), 0);
    }
    const std::vector<FontLine> listed = fonts(pdf);
    std::map<std::string, int> per_face;
    for (const FontLine& f : listed) {
        EXPECT_TRUE(f.embedded) << f.name;
        EXPECT_TRUE(f.subset) << f.name;
        const std::size_t plus = f.name.find('+');
        ASSERT_EQ(plus, 6u) << f.name << ": a subset's six-letter tag";
        ++per_face[f.name.substr(plus + 1)];
    }
    EXPECT_EQ(per_face.size(), 4u);
    for (const char* family : {"IPAMincho", "IPAGothic", "IPAPMincho", "IPAPGothic"})
        EXPECT_TRUE(per_face.count(family)) << family;
    // A face's Latin letters may go in a simple font of their own.
    for (const auto& [face, n] : per_face) EXPECT_LE(n, 2) << face;
    EXPECT_LT(fs::file_size(pdf), 200u * 1024) << "whole fonts embedded";
    std::multiset<std::string> read;
    for (const pdfref::Word& w : pdfref::words(pdf)) read.insert(w.text);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(read.count(win::cp932_to_utf8("出馬表" + std::to_string(i) + "Ab")), 1u) << i;
}

// A column written downwards reads back as its characters, those drawn in
// their vertical forms (brackets, the long-vowel mark, the stops) too.
TEST_F(UiPdfFile, AVerticalColumnReadsBackAsItsCharacters) {
    const fs::path pdf = fresh("pdf_vertical.pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    const std::string column = "ダービー（ＧⅠ）「春」、。～";
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("縦"), 0);
        ASSERT_GT(dc.start_page(), 0);
        const char* faces[] = {"@ＭＳ 明朝", "@ＭＳ ゴシック"};
        for (int i = 0; i < 2; ++i) {
            FontSpec f;
            f.face = faces[i];
            f.height = -100;
            f.escapement = 2700;
            Font down(f);
            dc.select_font(&down);
            dc.text_out(3000 - 400 * i, 200, column);
            dc.select_font(nullptr);
        }
        ASSERT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.end_doc(), 0);
    }
    std::string read;
    for (const pdfref::Word& w : pdfref::words(pdf)) read += w.text;
    const std::string want = win::cp932_to_utf8(column);
    EXPECT_EQ(read, want + want);
}

// A bitmap drawn three times is one image of the file; a JPEG file's
// picture goes in as the file has it; without colour an image is grey.
TEST_F(UiPdfFile, ImagesAreWrittenOnceAndPhotographsAsTheirFiles) {
    const fs::path jpeg = ui_test::artefact_dir() / "pdf_photo.jpg";
    {
        QImage photo(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) photo.setPixel(x, y, qRgb(x * 4, 255 - y * 8, 128));
        ASSERT_TRUE(photo.save(QString::fromStdString(jpeg.string()), "JPEG", 90));
    }
    for (bool color : {true, false}) {
        SCOPED_TRACE(color ? "colour" : "grey");
        const fs::path pdf = fresh(color ? "pdf_images.pdf" : "pdf_images_grey.pdf");
        PrintSettings s;
        s.pdf_path = pdf.string();
        s.color = color;
        s.margin_left_mm = s.margin_top_mm = s.margin_right_mm = s.margin_bottom_mm = 0;
        {
            Bitmap magenta(16, 8, rgb(200, 0, 200));
            std::unique_ptr<Bitmap> photo = Bitmap::load(jpeg.string());
            ASSERT_TRUE(photo);
            PrinterDC dc(s);
            ASSERT_GT(dc.start_doc("画像"), 0);
            ASSERT_GT(dc.start_page(), 0);
            for (int i = 0; i < 3; ++i) dc.stretch_blt(600, 600 + 600 * i, 480, 240, magenta, 0, 0, 16, 8);
            dc.stretch_blt(1800, 600, 640, 320, *photo, 0, 0, 64, 32);
            ASSERT_GT(dc.end_page(), 0);
            ASSERT_GT(dc.end_doc(), 0);
        }
        // page num type width height color comp bpc enc interp object ID ...
        std::istringstream in(ui_test::run("pdfimages -list '" + pdf.string() + "'"));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        std::vector<std::vector<std::string>> images;
        while (std::getline(in, line)) {
            std::istringstream cols(line);
            std::vector<std::string> w;
            for (std::string c; cols >> c;) w.push_back(c);
            if (w.size() >= 12) images.push_back(w);
        }
        ASSERT_EQ(images.size(), 4u);
        std::set<std::string> magentas;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(images[i][3], "16");
            EXPECT_EQ(images[i][5], color ? "rgb" : "gray");
            EXPECT_EQ(images[i][9], "no") << "drawn unsmoothed";
            magentas.insert(images[i][10]);
        }
        EXPECT_EQ(magentas.size(), 1u) << "one image, drawn three times";
        EXPECT_EQ(images[3][3], "64");
        EXPECT_EQ(images[3][8], color ? "jpeg" : "image");
        EXPECT_EQ(images[3][5], color ? "rgb" : "gray");
        // Where they were drawn (600 dpi, no margins): at 60 dpi a tenth.
        const QImage page = pdfref::picture(pdf, 1, 60, pdf.parent_path() / pdf.stem());
        ASSERT_FALSE(page.isNull());
        for (int i = 0; i < 3; ++i) {
            const QRgb p = page.pixel(84, 72 + 60 * i);
            if (color) {
                EXPECT_EQ(p & 0xFFFFFF, qRgb(200, 0, 200) & 0xFFFFFFu) << i;
            } else {
                EXPECT_NEAR(qRed(p), qGray(qRgb(200, 0, 200)), 2) << i;
                EXPECT_EQ(qRed(p), qBlue(p)) << i;
            }
        }
        const QRgb corner = page.pixel(182, 62), far = page.pixel(240, 62);
        if (color) EXPECT_GT(qRed(far), qRed(corner) + 100) << "the photograph's gradient";
        else EXPECT_EQ(qRed(far), qGreen(far));
    }
}

// A folder where the file should be, and a folder that cannot be written
// in: the first page fails and nothing is left.
// The writer hands cairo the rectangles and texts of a run of drawing
// together and leaves white out where nothing has been drawn: what is
// drawn later still covers what was drawn before, whatever lies beside.
// Each case in a colour of its own, counted on the page's picture.
TEST_F(UiPdfFile, WhatIsDrawnLaterCoversWhatWasDrawnBefore) {
    struct Case {
        const char* what;
        Color colour;
        bool seen;
    };
    const Case cases[] = {
        {"text under a white rectangle", rgb(0, 200, 0), false},
        {"text under a rectangle of another colour", rgb(200, 0, 200), false},
        {"a rectangle under a white one", rgb(0, 0, 255), false},
        {"text on a white rectangle", rgb(0, 200, 200), true},
        {"text beside a white rectangle drawn after it", rgb(255, 128, 0), true},
        {"the rectangle over the second text", rgb(255, 0, 0), true},
        {"a rectangle under a white one beside text", rgb(128, 128, 128), false},
    };
    const fs::path pdf = fresh("pdf_writer_order.pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    {
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("order"), 0);
        ASSERT_GT(dc.start_page(), 0);
        auto f = Font::point("ＭＳ ゴシック", 200, &dc);
        dc.select_font(f.get());
        const char* blocks = "■■■■■■";
        auto text = [&](int y, Color c) {
            dc.set_text_color(c);
            dc.text_out(100, y, blocks);
            return Rect{0, y - 100, 2400, y + 400};
        };
        dc.fill_rect(text(100, cases[0].colour), rgb(255, 255, 255));
        dc.fill_rect(text(700, cases[1].colour), cases[5].colour);
        dc.fill_rect({100, 1300, 2000, 1600}, cases[2].colour);
        dc.fill_rect({0, 1200, 2400, 1700}, rgb(255, 255, 255));
        dc.fill_rect({0, 1900, 2400, 2400}, rgb(255, 255, 255));
        text(2000, cases[3].colour);
        dc.fill_rect({2600, 2500, 3000, 3000}, cases[6].colour);
        text(2600, cases[4].colour);
        dc.fill_rect({2600, 2500, 3000, 3000}, rgb(255, 255, 255));
        dc.select_font(nullptr);
        dc.end_page();
        ASSERT_GT(dc.end_doc(), 0);
    }
    ASSERT_TRUE(fs::exists(pdf));
    const QImage page = pdfref::picture(pdf, 1, 50, ui_test::artefact_dir() / "pdf_writer_order");
    ASSERT_FALSE(page.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                n += std::abs(qRed(p) - static_cast<int>(c.colour & 0xFF)) < 24 &&
                     std::abs(qGreen(p) - static_cast<int>((c.colour >> 8) & 0xFF)) < 24 &&
                     std::abs(qBlue(p) - static_cast<int>((c.colour >> 16) & 0xFF)) < 24;
            }
        if (c.seen) EXPECT_GT(n, 50);
        else EXPECT_EQ(n, 0);
    }
}

TEST_F(UiPdfFile, AFileThatCannotBeMadeFailsThePage) {
    const fs::path folder = ui_test::artefact_dir() / "pdf_writer_folder.pdf";
    fs::create_directories(folder);
    const fs::path locked = ui_test::artefact_dir() / "pdf_locked";
    fs::remove_all(locked);
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes in any folder of its own: /proc's are written by
    // no one.
    const fs::path unwritable = geteuid() == 0 ? fs::path("/proc/self/x.pdf") : locked / "x.pdf";
    for (const fs::path& path : {folder, unwritable}) {
        SCOPED_TRACE(path.string());
        PrintSettings s;
        s.pdf_path = path.string();
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("x"), 0);
        EXPECT_LE(dc.start_page(), 0);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    for (const auto& e : fs::directory_iterator(ui_test::artefact_dir()))
        EXPECT_NE(e.path().filename().string().rfind(".pdf_writer_folder", 0), 0u) << e.path();
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms::owner_all);
}

// A file cut short (a full disk: here the process may write no more than
// 4 KB to a file) fails its document: a file of that name from before
// stays as it was, and no part of the new one is left.
TEST_F(UiPdfFile, AFileThatCannotBeWrittenWholeFailsTheDocument) {
    const fs::path pdf = yesterdays_sheet("pdf_full");
    const fs::path folder = pdf.parent_path();
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int begun = 0, ended = 0;
    {
        PrintSettings s;
        s.pdf_path = pdf.string();
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("満杯"), 0);
        for (const char* text : {"書けない頁", "二頁目の見出し"}) {
            begun += dc.start_page() > 0;
            auto f = Font::point("ＭＳ 明朝", 100, &dc);
            dc.select_font(f.get());
            dc.text_out(100, 100, text);
            dc.select_font(nullptr);
            dc.end_page();
        }
        ended = dc.end_doc();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(begun, 2);
    EXPECT_LE(ended, 0);
    EXPECT_EQ(listing(folder), std::set<std::string>{"sheet.pdf"});
    EXPECT_EQ(content(pdf), "the sheet printed yesterday");
    // A device is written as it comes: every write to this one fails as
    // on a full disk, and the device stays.
    if (fs::exists("/dev/full")) {
        PrintSettings s;
        s.pdf_path = "/dev/full";
        {
            PrinterDC dc(s);
            ASSERT_GT(dc.start_doc("満杯"), 0);
            one_page(dc, "書けない頁");
            EXPECT_GT(dc.end_page(), 0);
            EXPECT_LE(dc.end_doc(), 0);
        }
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// A PDF file the print said it wrote is on the disk (an ext4 of the test's
// own on a loop device), with its name: the power cut right after leaves
// it, whole, to the next start. (It took its name unsynced, and the cut
// took it away.)
TEST_F(UiPdfFile, AFileSaidWrittenIsOnTheDiskAfterAPowerCut) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("turfora-pdf");
    testsupport::PowerCutDisk disk(dir.path / "disk", 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    const fs::path pdf = disk.folder() / "sheet.pdf";
    {
        PrintSettings s;
        s.pdf_path = pdf.string();
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("停電"), 0);
        one_page(dc, "一頁目");
        EXPECT_GT(dc.end_page(), 0);
        ASSERT_GT(dc.end_doc(), 0);
    }
    disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_EQ(listing(disk.folder()), (std::set<std::string>{"lost+found", "sheet.pdf"}));
    EXPECT_NE(ui_test::run("pdftotext '" + pdf.string() + "' -").find(win::cp932_to_utf8("一頁目")), std::string::npos);
}

// A cancelled job: the file it was writing never takes its name, and a
// file of that name from before stays as it was.
TEST_F(UiPdfFile, ACancelledJobLeavesTheFileBeforeIt) {
    const fs::path pdf = yesterdays_sheet("pdf_cancelled");
    const fs::path folder = pdf.parent_path();
    {
        PrintSettings s;
        s.pdf_path = pdf.string();
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("中止"), 0);
        one_page(dc, "一頁目");
        EXPECT_GT(dc.end_page(), 0);
        one_page(dc, "二頁目");
        dc.abort_doc();
    }
    EXPECT_EQ(listing(folder), std::set<std::string>{"sheet.pdf"});
    EXPECT_EQ(content(pdf), "the sheet printed yesterday");
    // Written whole, it replaces the file before it.
    {
        PrintSettings s;
        s.pdf_path = pdf.string();
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("新"), 0);
        one_page(dc, "一頁目");
        EXPECT_GT(dc.end_page(), 0);
        EXPECT_GT(dc.end_doc(), 0);
    }
    EXPECT_EQ(listing(folder), std::set<std::string>{"sheet.pdf"});
    EXPECT_NE(ui_test::run("pdftotext '" + pdf.string() + "' -").find(win::cp932_to_utf8("一頁目")), std::string::npos);
}

}  // namespace
