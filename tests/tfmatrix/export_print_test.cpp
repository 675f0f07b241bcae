// Text export and printing: the character layout of the columns, the trend
// words of picture cells, bar columns left out, page cutting down the rows and
// across the columns, and a real printout to PDF.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "grid_env.h"
#include "win/text.h"

namespace {

void set(CTfmatrix& g, int r, int c, const char* caption, const char* data = "", std::uint16_t format = 0,
         std::uint32_t text = 0, std::uint32_t back = 0xFFFFFF) {
    ASSERT_EQ(g.SetItem(r, c, caption, data, text, back, 0, 0, format), 1);
}

TEST(GridExport, RowsBecomeFixedWidthTextLines) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 5, 6, 1, 0, 2, 4);
    EXPECT_EQ(g.GetRowText(0), "") << "nothing before the widths are computed";
    // Column 0 left, 1 centred, 2 right, 3 a bar column, 4 pictures, 5 format 5.
    const char* heads[] = {"馬名", "人", "オッズ", "", "調教", "印"};
    for (int c = 0; c < 6; ++c) set(g, 0, c, heads[c], "", 1);
    set(g, 1, 0, "サクラ", "", 0);
    set(g, 1, 1, "1", "", 1);
    set(g, 1, 2, "2.5", "", 2);
    set(g, 1, 3, "#40", "", 0, 0xFF);
    set(g, 1, 4, "##00000000", "3");
    set(g, 1, 5, "◎", "", 5);
    set(g, 2, 0, "ホミレダキ\r\nセナ", "", 0);  // two lines: the longer counts
    set(g, 2, 1, "12", "", 1);
    set(g, 2, 2, "123.4", "", 2);
    set(g, 2, 3, "#100", "", 0, 0xFF);
    set(g, 2, 4, "##00000000", "7");
    set(g, 3, 0, "セナ\nホミレダキ", "", 0);  // shorter first line: the rest is cut at the column
    set(g, 3, 4, "##00000000", "5");
    set(g, 4, 0, "ab", "", 2);

    // 馬名 10, 人 2, オッズ 6, bar 0, 調教 4, 印 2: sum 24 + 5 separators.
    EXPECT_EQ(g.CalcRowText(), 24 + 5);
    auto sp = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
    struct Case {
        int view_row;
        std::string text;
    } cases[] = {
        {0, sp(3) + "馬名" + sp(4) + "人 オッズ 調教 印 "},
        {1, "サクラ" + sp(5) + "1" + sp(5) + "2.5 平行" + sp(4)},  // format 5: a blank column
        {2, "ホミレダキ 12  123.4" + sp(9)},                          // data 7: four blanks
        {3, "セナ ホミ" + sp(12) + "下降" + sp(4)},
        {4, sp(8) + "ab" + sp(19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view_row);
        std::string line = g.GetRowText(c.view_row);
        EXPECT_EQ(line, c.text);
        EXPECT_EQ(line.size(), 24u + 5u);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_EQ(g.GetRowText(5), "") << "a view row past the end";
    EXPECT_EQ(g.GetRowText(-1), "");

    // The widths belong to the column count they were computed for.
    g.SetColCount(7);
    EXPECT_EQ(g.GetRowText(1), "");
}

// A column the screen hides (width 0) is left out of the text, header and
// cells: what is exported and printed is what is shown.
TEST(GridExport, AColumnHiddenOnTheScreenIsLeftOut) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 2, 3, 0, 0, 1, 4);
    const char* heads[] = {"馬名", "1(2)着馬", "人"};
    for (int c = 0; c < 3; ++c) set(g, 0, c, heads[c]);
    set(g, 1, 0, "サクラ");
    set(g, 1, 1, "ハヤテ");
    set(g, 1, 2, "3");
    g.SetColWidth(1, 0, 0);
    // 馬名 6, the hidden 0, 人 2: 8 and two separators.
    EXPECT_EQ(g.CalcRowText(), 8 + 2);
    EXPECT_EQ(g.GetRowText(0), "馬名   人 ");
    EXPECT_EQ(g.GetRowText(1), "サクラ 3  ");
    // Shown again, it is back.
    g.SetColWidth(1, 80, 0);
    g.CalcRowText();
    EXPECT_EQ(g.GetRowText(0), "馬名   1(2)着馬 人 ");
}

TEST(GridExport, ATextWiderThanItsColumnIsCutBetweenCharacters) {
    grid_test::app();
    CTfmatrix g;
    g.Init(nullptr, 3, 1, 0, 0, 2, 4);
    set(g, 0, 0, "abcde");           // width 5
    set(g, 1, 0, "ab\n表示する");    // longest line 8: the column is 8 wide
    set(g, 2, 0, "xx表示\n表示表示");  // the 8th byte is the lead byte of 表
    ASSERT_EQ(g.CalcRowText(), 8);
    EXPECT_EQ(g.GetRowText(1), "ab 表示  ");
    std::string cut = g.GetRowText(2);
    EXPECT_EQ(cut, "xx表示   ") << "never half a double-byte character";
    EXPECT_EQ(win::utf8_to_cp932(win::cp932_to_utf8(cut)), cut) << "the line is valid CP932";
}

// A device of known size: an image W x H characters of the font in it.
struct Device {
    std::unique_ptr<ui::Font> font = ui::Font::point("ＭＳ ゴシック", 100);
    int W = 0, H = 0;
    std::unique_ptr<ui::Bitmap> bmp;
    std::unique_ptr<ui::ImageDC> dc;
    Device(int chars_across, int lines_down) {
        ui::Bitmap probe(10, 10);
        ui::ImageDC m(probe);
        m.select_font(font.get());
        W = m.text_metrics().ave_char_width;
        H = m.text_metrics().height;
        bmp = std::make_unique<ui::Bitmap>(chars_across * W, lines_down * H);
        dc = std::make_unique<ui::ImageDC>(*bmp);
        dc->select_font(font.get());
    }
};

TEST(GridPrint, PagesAreCutDownTheRowsAndAcrossTheColumns) {
    grid_test::app();
    struct Case {
        const char* name;
        int data_rows, cell_lines, lines_per_page, header_lines;
        std::vector<int> widths;  // characters; 0: a bar column
        int fixed, chars_across;
        int row_pages, col_pages, offset_lines;
    } cases[] = {
        // 10 lines a page: the first page holds 10 - 3 = 7 lines, one the header line.
        // 20 rows: 6, 9, 5.
        {"heading room on the first page", 20, 1, 10, 3, {4, 4}, 0, 80, 3, 1, 3},
        // 9, 9, 2.
        {"no heading", 20, 1, 10, 0, {4, 4}, 0, 80, 3, 1, 0},
        // 10 lines, heading 9: one row left, less than two: full pages instead.
        {"heading leaves no room", 20, 1, 10, 9, {4, 4}, 0, 80, 3, 1, 0},
        {"two lines per row", 8, 2, 10, 0, {4}, 0, 80, 1 + 1, 1, 0},  // 5 rows a page, 4 data rows each
        {"one data row per page at least", 3, 1, 1, 0, {4}, 0, 80, 3, 1, 0},
        // 1 fixed of 4 + columns of 4 at 12 a page: fixed 4, each share 5.
        {"across the columns", 2, 1, 20, 0, {4, 4, 4, 4, 4}, 1, 12, 1, 4, 0},
        // A bar column is left out but still counts its separator.
        {"bar column counts its separator", 2, 1, 20, 0, {4, 4, 0, 4}, 1, 14, 1, 2, 0},
        {"narrow grid: one column page", 2, 1, 20, 0, {4, 4, 4}, 1, 80, 1, 1, 0},
        // A column wider than the page gets a page of its own, never an empty one.
        {"a column wider than a page", 2, 1, 20, 0, {4, 30, 4}, 1, 20, 1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device dev(c.chars_across, c.lines_per_page);
        CTfmatrix g;
        int cols = static_cast<int>(c.widths.size());
        g.Init(nullptr, c.data_rows + 1, cols, c.fixed, 0, c.cell_lines, 4);
        for (int col = 0; col < cols; ++col) {
            int w = c.widths[static_cast<std::size_t>(col)];
            for (int r = 0; r <= c.data_rows; ++r) {
                std::string text = w ? std::string(static_cast<std::size_t>(w), static_cast<char>('a' + col)) : "#50";
                set(g, r, col, text.c_str());
            }
        }
        int pages = g.PrintInit(*dev.dc, c.header_lines * dev.H, 0);
        EXPECT_EQ(pages, c.row_pages * c.col_pages);
        EXPECT_EQ(g.IsPrintOffset(), c.offset_lines * dev.H);
        // Every page prints (the sanitizers watch the page tables' indexes).
        for (int p = 0; p < pages; ++p) g.OnPrint(*dev.dc, p, 0);
    }
}

TEST(GridPrint, APrintedGridShowsEveryRowAndColumnWithTheHeaderOnEachPage) {
    grid_test::app();
    const auto dir = grid_test::artefact_dir();
    const auto pdf = dir / "grid_print.pdf";
    std::filesystem::remove(pdf);

    CTfmatrix g;
    const int rows = 130, cols = 14;
    g.Init(nullptr, rows + 1, cols, 2, 0, 1, 4);
    set(g, 0, 0, "馬番", "", 1);
    set(g, 0, 1, "馬名", "", 1);
    for (int c = 2; c < cols; ++c) set(g, 0, c, ("第" + std::to_string(c) + "走着順").c_str(), "", 1);
    for (int r = 1; r <= rows; ++r) {
        set(g, r, 0, std::to_string(r).c_str(), "", 2);
        set(g, r, 1, ("ホース" + std::to_string(r)).c_str(), "", 0, r % 3 == 0 ? 0xFF : 0, r % 5 == 0 ? 0xD3D3FF : 0xFFFFFF);
        for (int c = 2; c < cols; ++c) set(g, r, c, ("R" + std::to_string(r) + "C" + std::to_string(c)).c_str(), "", 1);
    }
    ASSERT_EQ(g.Sort(0, 1), 1);
    ASSERT_EQ(g.Sort(0, 1), 1);  // descending: the last row prints first

    int pages = 0, col_pages = 0;
    {
        ui::PrintSettings settings;
        settings.pdf_path = pdf.string();
        ui::PrinterDC dc(settings);
        ASSERT_GT(dc.start_doc("出馬表"), 0);
        auto font = ui::Font::point("ＭＳ ゴシック", 100, &dc);
        dc.select_font(font.get());
        const int H = dc.text_metrics().height;
        pages = g.PrintInit(dc, 3 * H, 100);
        ASSERT_GT(pages, 1);
        EXPECT_EQ(g.IsPrintOffset(), 3 * H);
        // Rows per page at 600 dpi on A4 with a 10-point font: about 80.
        int row_pages = (rows + 79) / 80;
        col_pages = pages / row_pages;
        EXPECT_GE(col_pages, 2) << "fourteen columns do not fit across one page";
        for (int p = 0; p < pages; ++p) {
            ASSERT_GT(dc.start_page(), 0);
            if (p == 0) dc.text_out(100, 0, "グリッド印刷 見出し");
            g.OnPrint(dc, p, 1);
            dc.end_page();
        }
        ASSERT_GT(dc.end_doc(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = grid_test::run("pdftotext -layout '" + pdf.string() + "' -");
    auto u8 = [](const std::string& s) { return win::cp932_to_utf8(s); };
    EXPECT_NE(text.find(u8("グリッド印刷 見出し")), std::string::npos);
    // Every row's fixed name and every cell appear; the header repeats.
    for (int r = 1; r <= rows; ++r)
        for (int c = 2; c < cols; ++c)
            ASSERT_NE(text.find("R" + std::to_string(r) + "C" + std::to_string(c)), std::string::npos) << r << "," << c;
    std::size_t headers = 0;
    for (std::size_t at = 0; (at = text.find(u8("馬名"), at)) != std::string::npos; ++at) ++headers;
    EXPECT_EQ(headers, static_cast<std::size_t>(pages)) << "the header line and fixed columns on every page";
    std::size_t names = 0;
    for (std::size_t at = 0; (at = text.find(u8("ホース130"), at)) != std::string::npos; ++at) ++names;
    EXPECT_EQ(names, static_cast<std::size_t>(col_pages)) << "the fixed name column on each column page";
    // Descending: row 130 is printed before row 129 on the first page.
    EXPECT_LT(text.find(u8("ホース130")), text.find(u8("ホース129")));

    // Each page as an image: ink everywhere it should be, nothing cut at the
    // right edge of the paper.
    for (int p = 1; p <= std::min(pages, 3); ++p) {
        auto png = dir / ("grid_print-" + std::to_string(p));
        grid_test::run("pdftoppm -r 50 -f " + std::to_string(p) + " -l " + std::to_string(p) + " -png -singlefile '" +
                       pdf.string() + "' '" + png.string() + "'");
        QImage page(QString::fromStdString(png.string() + ".png"));
        ASSERT_FALSE(page.isNull()) << p;
        int right_ink = 0, ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) >= 160) continue;
                ++ink;
                if (x >= page.width() - 12) ++right_ink;  // inside the 5 mm margin
            }
        EXPECT_GT(ink, 1000) << p;
        EXPECT_EQ(right_ink, 0) << "page " << p << " runs into the right margin";
    }
}

TEST(GridPrint, CellsOfSeveralLinesPrintTheirLinesAndPicturesTheirTrendWords) {
    grid_test::app();
    const auto pdf = grid_test::artefact_dir() / "grid_print_lines.pdf";
    std::filesystem::remove(pdf);
    CTfmatrix g;
    g.Init(nullptr, 3, 3, 1, 0, 2, 4);
    set(g, 0, 0, "馬名", "", 1);
    set(g, 0, 1, "調子", "", 1);
    set(g, 0, 2, "短評", "", 1);
    set(g, 1, 0, "キサラボ");
    set(g, 1, 1, "##00000000", "2");
    set(g, 1, 2, "逃げて粘る\r\n展開向く\n三行目は出ない");
    set(g, 2, 0, "ダイワネリコ");
    set(g, 2, 1, "##00000000", "0");
    set(g, 2, 2, "末脚一閃");
    {
        ui::PrintSettings settings;
        settings.pdf_path = pdf.string();
        ui::PrinterDC dc(settings);
        ASSERT_GT(dc.start_doc("grid"), 0);
        auto font = ui::Font::point("ＭＳ 明朝", 100, &dc);
        dc.select_font(font.get());
        ASSERT_EQ(g.PrintInit(dc, 0, 0), 1);
        ASSERT_GT(dc.start_page(), 0);
        g.OnPrint(dc, 0, 0);
        dc.end_page();
        ASSERT_GT(dc.end_doc(), 0);
    }
    const std::string text = grid_test::run("pdftotext -layout '" + pdf.string() + "' -");
    auto has = [&](const char* s) { return text.find(win::cp932_to_utf8(s)) != std::string::npos; };
    EXPECT_TRUE(has("良化")) << text;
    EXPECT_TRUE(has("逃げて粘る")) << text;
    EXPECT_TRUE(has("展開向く")) << text;
    EXPECT_FALSE(has("三行目")) << "only as many lines as a row has";
    EXPECT_TRUE(has("末脚一閃")) << text;
    EXPECT_TRUE(has("ダイワネリコ")) << text;
    // The second line sits under the first, not beside it.
    auto line_of = [&](const char* s) {
        auto at = text.find(win::cp932_to_utf8(s));
        return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    EXPECT_EQ(line_of("展開向く"), line_of("逃げて粘る") + 1);
}

}  // namespace
