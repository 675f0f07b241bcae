// Print jobs: the device begins with the first page, the abort callback at
// each page end, the print dialog's setup mode and the job's orientation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

// Runs print jobs into PDF files and the print dialog without a person at it. The job tests put a
// path in PrintSettings, drive a PrinterDC through start_doc, pages and end_doc, and look at the
// file once the device is gone. The orientation test hands the path over in the environment
// instead, and the last test rejects the real dialog from a timer. Return values above zero mean
// success throughout.
class UiPrintJob : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
    // The path set by the orientation test must not reach a later test. TearDown also runs after a
    // failed ASSERT, which a line at the end of the test would not.
    void TearDown() override { unsetenv("TURFORA_PRINT_PDF"); }
    // Removes what an earlier run left, so that a later exists() speaks for this run. A file that
    // is not there is no error to fs::remove.
    static fs::path fresh(const std::string& name) {
        auto p = ui_test::artefact_dir() / name;
        fs::remove(p);
        return p;
    }
    static int pdf_pages(const fs::path& pdf) {
        std::string info = ui_test::run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
        auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // Leaves the page open; the caller ends it and judges the answer. A failed ASSERT here returns
    // from this helper, not from the test.
    static void page(PrinterDC& dc, const std::string& text) {
        ASSERT_GT(dc.start_page(), 0);
        auto f = Font::point("ＭＳ ゴシック", 200, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, text);
        // The font is released at the closing brace, so the device lets go of it first.
        dc.select_font(nullptr);
    }
};

TEST_F(UiPrintJob, ADocumentWithoutPagesSendsNothing) {
    auto pdf = fresh("empty_job.pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    {
        // The inner scope destroys the device before the file is looked for.
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("空"), 0);
        EXPECT_GT(dc.device_caps(caps::horz_res), 0) << "measured without beginning";
        ASSERT_GT(dc.end_doc(), 0);
    }
    EXPECT_FALSE(fs::exists(pdf));
    // A folder that does not exist fails the start, before any page.
    s.pdf_path = (ui_test::artefact_dir() / "no-such-folder" / "x.pdf").string();
    // A failed start_doc leaves no job behind it, so start_page fails as well.
    PrinterDC bad(s);
    EXPECT_LE(bad.start_doc("x"), 0);
    EXPECT_LE(bad.start_page(), 0);
}

TEST_F(UiPrintJob, TheAbortCallbackFailsThePageEndAndKeepsTheEndedPages) {
    auto pdf = fresh("abort_proc.pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    int asked = 0;
    bool go_on = true;
    {
        PrinterDC dc(s);
        // The lambda holds both variables by reference: clearing go_on later changes the answer
        // without setting the callback again.
        dc.set_abort_proc([&] {
            ++asked;
            return go_on;
        });
        ASSERT_GT(dc.start_doc("中止"), 0);
        EXPECT_LE(dc.end_page(), 0) << "no page to end";
        EXPECT_EQ(asked, 0) << "a stray end asks nothing";
        page(dc, "一頁目");
        EXPECT_GT(dc.end_page(), 0);
        page(dc, "二頁目");
        EXPECT_GT(dc.end_page(), 0);
        go_on = false;
        page(dc, "三頁目");
        EXPECT_LE(dc.end_page(), 0) << "the callback said stop";
        EXPECT_LE(dc.start_page(), 0) << "no page after a refused end";
        // The refused third page is not counted, and the job can still be ended with success.
        EXPECT_EQ(dc.pages(), 2);
        EXPECT_GT(dc.end_doc(), 0);
    }
    // One question for each page that was open at its end: two granted, one refused. The stray
    // end_page before the first page adds none.
    EXPECT_EQ(asked, 3);
    ASSERT_TRUE(fs::exists(pdf));
    std::string text = ui_test::run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find(win::cp932_to_utf8("一頁目")), std::string::npos);
    EXPECT_NE(text.find(win::cp932_to_utf8("二頁目")), std::string::npos);
}

TEST_F(UiPrintJob, TheJobsOrientationReplacesTheChosenOne) {
    auto pdf = fresh("orientation.pdf");
    setenv("TURFORA_PRINT_PDF", pdf.string().c_str(), 1);
    struct Case {
        PrintDialog::Orientation job;
        bool chosen, want;
    };
    // Each row is the job's orientation, the landscape setting before the run, and the setting
    // expected after it. In the first, landscape replaces false with true; the two chosen rows
    // leave the setting alone.
    const Case cases[] = {{PrintDialog::Orientation::landscape, false, true},
                          {PrintDialog::Orientation::portrait, true, false},
                          {PrintDialog::Orientation::chosen, true, true},
                          {PrintDialog::Orientation::chosen, false, false}};
    for (const auto& c : cases) {
        PrintDialog dlg(nullptr, false);
        dlg.settings().landscape = c.chosen;
        dlg.settings().paper_width_mm = 182;
        dlg.settings().paper_height_mm = 257;
        dlg.set_job_orientation(c.job);
        ASSERT_TRUE(dlg.run());
        EXPECT_EQ(dlg.settings().landscape, c.want);
        EXPECT_EQ(dlg.settings().pdf_path, pdf.string());
        EXPECT_EQ(dlg.settings().paper_width_mm, 182) << "the paper carries over";
        auto dc = dlg.create_dc();
        // The paper is 182 by 257 mm, so upright it is narrower than high and the comparison is
        // false; turned, the width is the larger and it is true.
        EXPECT_EQ(dc->device_caps(caps::horz_res) > dc->device_caps(caps::vert_res), c.want);
    }
}

// The real dialog, answered from a timer as a user would.
TEST_F(UiPrintJob, TheSetupDialogRefusedChangesNothing) {
    for (bool setup : {true, false}) {
        PrintDialog dlg(nullptr, false);
        dlg.set_setup_mode(setup);
        dlg.settings().printer_name.clear();
        dlg.settings().paper_width_mm = 182;
        QString title;
        // run() blocks in its own event loop, so the answer is scheduled before it. The reject is
        // queued to arrive after this callback has returned.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            title = w->windowTitle();
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        EXPECT_FALSE(dlg.run());
        EXPECT_EQ(dlg.settings().paper_width_mm, 182);
        if (setup) {
            EXPECT_EQ(title.toStdString(), win::cp932_to_utf8("プリンタの設定"));
        } else {
            EXPECT_FALSE(title.isEmpty());
        }
    }
}

}  // namespace
