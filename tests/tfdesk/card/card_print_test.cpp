// Printing a race card (DeskCardPrint): the header, then the tab's label or
// its text, then its grid, to a PDF through TURFORA_PRINT_PDF, read back with
// pdftotext; and where the grid begins: on the last text page when it fits
// below the text, else on the next.
#include <stdlib.h>

#include "card_fixture.h"
#include "pdf_reference.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/print_job.h"
#include "tfmatrix.h"
#include "ui/dc.h"
#include "ui/shell.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

// Tests here share one sequence: start_card, open, pdf() to choose the output, then a print
// command, then checks on the file read back. pdf() must come before the command, since the
// environment variable is how the path reaches the printing code.
class DeskCardPrint : public CardTest {
protected:
    // The old file is removed so that a PDF left by an earlier run can't satisfy the checks.
    fs::path pdf(const std::string& name) {
        fs::path p = guitest::artefact_dir("desk-card") / name;
        fs::remove(p);
        setenv("TURFORA_PRINT_PDF", p.c_str(), 1);
        return p;
    }
    // The variable belongs to the whole process; left set, it would send a later test's printing
    // to this test's file.
    void TearDown() override {
        unsetenv("TURFORA_PRINT_PDF");
        CardTest::TearDown();
    }
    // The path goes to the shell in single quotes, so artefact paths must not contain one.
    static std::string text_of(const fs::path& p) {
        return guitest::run("pdftotext -layout '" + p.string() + "' - 2>/dev/null");
    }
    // "Pages:" is six characters long, so at + 6 points just past the colon and atoi skips the
    // blanks before the number. Missing or unreadable output gives 0, which callers can tell from
    // a real document.
    static int pages_of(const fs::path& p) {
        std::string info = guitest::run("pdfinfo '" + p.string() + "' 2>/dev/null");
        auto at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    // The tab is selected first because the print command takes its label, text and grid from the
    // selected tab.
    void print_tab(CDenmaFrame* f, DenmaTab tab) {
        f->view()->select_tab(f->view()->tab_index(tab));
        run(f, ID_FILE_PRINT);
    }
};

// Literals and card data are CP932 while pdftotext writes UTF-8, so expected text is converted
// before it is searched for.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

TEST_F(DeskCardPrint, TheBasicTabPrintsTheHeaderItsLabelAndEveryRunner) {
    start_card("print-basic");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    fs::path p = pdf("card_basic.pdf");
    print_tab(f, DenmaTab::basic);
    ASSERT_TRUE(fs::exists(p));
    std::string t = text_of(p);
    EXPECT_NE(t.find(u8("出馬表")), std::string::npos);
    EXPECT_NE(t.find(u8("１回東京２日目１R オッズテスト 発走 15:25")), std::string::npos) << t;
    EXPECT_NE(t.find(u8("[基本]")), std::string::npos);
    for (int i = 0; i < f->m_denma->gethorsecount(); ++i)
        EXPECT_NE(t.find(u8(f->m_denma->horse(i)->name)), std::string::npos) << u8(f->m_denma->horse(i)->name);
    EXPECT_NE(t.find(u8("ﾄﾘｹｼ")), std::string::npos);
    EXPECT_EQ(pages_of(p), f->view()->print_job().last_page());
    // This picture of page 1 is only an artefact for people to look at; no check depends on it.
    guitest::run("pdftoppm -r 60 -f 1 -l 1 -png -singlefile '" + p.string() + "' '" +
                 (guitest::artefact_dir("desk-card") / "card_basic_print").string() + "'");
    // As the window layer's earlier PDF writer printed it.
    pdfref::expect_like(p, fs::path(TURFORA_TEST_DIR) / "reference" / "card_basic.pdf");
}

TEST_F(DeskCardPrint, TheTrainingTabPrintsItsText) {
    start_card("print-training");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    fs::path p = pdf("card_training.pdf");
    print_tab(f, DenmaTab::training);
    std::string t = text_of(p);
    EXPECT_NE(t.find(u8("[調教情報]")), std::string::npos);
    EXPECT_NE(t.find(u8("【動き良好】")), std::string::npos);
    EXPECT_NE(t.find(u8("二本目の後の一言")), std::string::npos);
    EXPECT_NE(t.find(u8("馬なり余力あり")), std::string::npos);
    EXPECT_EQ(f->view()->print_job().first_grid_page(), 0) << "no grid";
}

TEST_F(DeskCardPrint, TheDetailTabPrintsTheHeaderOnly) {
    start_card("print-detail");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    fs::path p = pdf("card_detail.pdf");
    print_tab(f, DenmaTab::detail);
    std::string t = text_of(p);
    EXPECT_NE(t.find(u8("１回京都２日目１R 調教テスト")), std::string::npos) << t;
    // Tab labels print in square brackets, so the search for a bare bracket covers every label,
    // provided the header has none.
    EXPECT_EQ(t.find(u8("[")), std::string::npos) << "no label";
    EXPECT_EQ(t.find(u8("ハヤテ")), std::string::npos) << "no runner";
    EXPECT_EQ(pages_of(p), 1);
    std::vector<std::string> header;
    f->get_header_text(header);
    EXPECT_EQ(f->view()->print_lines(), header);
}

// The grid shares the last text page when the text leaves room, and starts
// on the next page when the text fills it.
TEST_F(DeskCardPrint, TheGridSharesTheLastTextPageOnlyWhenItFits) {
    start_card("print-pages");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix* grid = f->view()->get_tab_grid(0);
    ASSERT_NE(grid, nullptr);
    ui::PrintSettings s;
    fs::path probe = guitest::artefact_dir("desk-card") / "card_pages_probe.pdf";
    s.pdf_path = probe.string();
    int per_page = 0, grid_pages = 0;
    {
        // A measuring pass: begin() works out the layout for this printer, and no document is
        // started. With a single line of text the grid's page count is taken from its highest
        // starting point, counting both ends: pages 1 to 2 make 2.
        ui::PrinterDC dc(s);
        TextGridPrintJob job;
        job.lines = {"x"};
        job.grid = grid;
        job.begin(dc);
        per_page = job.lines_per_page();
        grid_pages = job.last_page() - job.first_grid_page() + 1;
        job.end();
    }
    // With only 2 lines to a page, "half a page" and "a page less one line" would both be 1 line
    // yet expect opposite results.
    ASSERT_GT(per_page, 2);
    struct Case {
        const char* name;
        int lines;
        bool shared;
    };
    // With 50 lines to a page the cases are 1, 25, 49, 50 and 51 lines. The last spills one line
    // onto page 2, which leaves room for the grid there.
    const Case cases[] = {
        {"one line", 1, true},
        {"half a page", per_page / 2, true},
        {"a page less one line: no room for the header and a row", per_page - 1, false},
        {"a full page", per_page, false},
        {"a page and one line", per_page + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p = guitest::artefact_dir("desk-card") / ("card_pages_" + std::to_string(c.lines) + ".pdf");
        fs::remove(p);
        ui::PrintSettings ps;
        ps.pdf_path = p.string();
        ui::PrinterDC dc(ps);
        ASSERT_GT(dc.start_doc("race card"), 0);
        TextGridPrintJob job;
        for (int i = 0; i < c.lines; ++i) job.lines.push_back("line " + std::to_string(i));
        job.grid = grid;
        job.begin(dc);
        // Division rounded up: at 50 lines to a page, 50 lines give 99 / 50 = 1 page and 51 give
        // 100 / 50 = 2.
        int text_pages = (c.lines + per_page - 1) / per_page;
        EXPECT_EQ(job.text_pages(), text_pages);
        // The grid's pages at this offset may be more than alone; the
        // first grid page is what the offset decides.
        EXPECT_EQ(job.first_grid_page(), c.shared ? text_pages : text_pages + 1);
        // Pages count from 1, and each print() needs its own start_page and end_page.
        for (int page = 1; job.has_page(page); ++page) {
            dc.start_page();
            job.print(dc, page);
            dc.end_page();
        }
        job.end();
        // The document has to be ended before pdfinfo and pdftotext read the file.
        dc.end_doc();
        EXPECT_EQ(pages_of(p), job.last_page());
        EXPECT_GE(job.last_page() - job.first_grid_page() + 1, grid_pages);
        std::string first_page = guitest::run("pdftotext -layout -f 1 -l 1 '" + p.string() + "' - 2>/dev/null");
        // 馬名 is a grid column heading, so it appears on page 1 only if the text also ends there.
        // The 51-line case shares a page too, but that is page 2.
        EXPECT_EQ(first_page.find(u8("馬名")) != std::string::npos, c.shared && text_pages == 1) << first_page;
    }
}

// 新聞印刷: the newspaper sheet of the card's race, with the option
// sheet's direction (0 the plain layout).
TEST_F(DeskCardPrint, TheNewspaperCommandPrintsTheRacesSheet) {
    start_card("print-newspaper");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    fs::path p = pdf("card_newspaper.pdf");
    run(f, ID_DENMA_NEWSPAPER);
    // The file can exist before it is complete, so the wait also asks for a readable page count.
    ASSERT_TRUE(loop_until([&] { return fs::exists(p) && pages_of(p) > 0; }));
    std::string t = text_of(p);
    EXPECT_NE(t.find(u8("オッズテスト")), std::string::npos) << t.substr(0, 400);
    EXPECT_NE(t.find(u8(f->m_denma->horse(0)->name)), std::string::npos);
}

}  // namespace
