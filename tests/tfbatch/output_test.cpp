// The ways out besides the mail: the newspaper sheets to PDF by the
// direction option, the bet file's bytes, no bet file without bets, and a
// file that cannot be written.
#include <cstdlib>

#include "batch_env.h"
#include "pdf_reference.h"
#include "tfbatch/output.h"
#include "tfsheet/driver.h"
#include "tfsheet/tfsheet.h"

namespace batchtest {
namespace {

// The cases share one run over two races and two theories, then take its products to the printer
// or the bet file. The printer's target and the file dialog's answer are set beforehand, so no
// case waits for a user.
class BatchOutput : public BatchTest {
protected:
    void run_day() {
        open_dialog();
        add_lines("20061223", 0, {1, 2}, {theory_a_, theory_b_}, umaren);
        dlg().button(ui::id::ok)->click();
        ASSERT_TRUE(dlg().has_results());
    }
    // The file dialog answers with this name.
    static void answer_file(const fs::path& file) {
        // The name is captured by value, since the driver runs only when the dialog opens, after
        // this function has returned.
        ui::FileDialog::set_driver([file](QWidget* w) {
            auto* fd = static_cast<QFileDialog*>(w);
            fd->selectFile(QString::fromStdString(file.string()));
            if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(file.string()));
            // Queued, so the dialog is accepted from its own event loop and not while it is still
            // being set up.
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        });
    }
    static std::string pdf_text(const fs::path& pdf) {
        // Errors are dropped, so a missing or broken PDF gives an empty text and the searches for
        // names fail.
        return guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    }
};

TEST_F(BatchOutput, TheDirectionChoosesTheLayoutAndTwoPrintsNothing) {
    run_day();
    for (int direction : {0, 1, 2}) {
        const fs::path pdf = root_ / ("sheet" + std::to_string(direction) + ".pdf");
        // Sends the print job to this file. It is removed right after the click, so no later job
        // is redirected.
        setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
        {
            // The sheet's options live in the newspaper printer's key.
            COptionProperty o;
            o.m_sheetDirection = direction;
            // Saved before the click, because the print job reads the direction from the stored
            // options and not from this object.
            ASSERT_TRUE(o.RegOptionValue());
        }
        click(IDC_PRINT);
        unsetenv("TURFORA_PRINT_PDF");
        // Direction 2 means no sheet: the click must leave no file behind.
        if (direction == 2) {
            EXPECT_FALSE(fs::exists(pdf));
            continue;
        }
        ASSERT_TRUE(fs::exists(pdf)) << direction;
        const std::string text = pdf_text(pdf);
        // Both races, and the theories' marks in the runner rows.
        EXPECT_NE(text.find(u8("バッチホース3")), std::string::npos) << direction;
        EXPECT_NE(text.find(u8("バッチホース11")), std::string::npos) << direction;
        EXPECT_NE(text.find(u8("◎")), std::string::npos) << direction;
        // The buy information: each theory's name and its bets.
        EXPECT_NE(text.find(u8("時計理論Ａ")), std::string::npos) << direction;
        EXPECT_NE(text.find(u8("時計理論Ｂ")), std::string::npos) << direction;
        // The expected bet is formatted from the run's own results, so it follows the test data
        // instead of a fixed string.
        const std::string first = u8(zen_numbers(umaren, dlg().products().results.data()[0].bets[0], "-"));
        EXPECT_NE(text.find(first), std::string::npos) << direction << " " << first;
        const std::string info = guitest::run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
        const std::size_t at = info.find("Page size:");
        ASSERT_NE(at, std::string::npos);
        // "Page size:" has 10 characters and " x " has 3, and atof skips the spaces. A line with
        // "595 x 842" gives w 595 and h 842, which is upright.
        double w = std::atof(info.c_str() + at + 10);
        double h = std::atof(info.c_str() + info.find(" x ", at) + 3);
        // One comparison covers both layouts: direction 1 must be wider than high, direction 0
        // must not.
        EXPECT_EQ(direction == 1, w > h) << "the Tate layout is landscape";
        if (direction == 0)
            guitest::run("pdftoppm -r 60 -f 1 -l 1 -png -singlefile '" + pdf.string() + "' '" +
                         (guitest::artefact_dir("batch") / "sheet").string() + "'");
        // The plain sheets as the window layer's earlier PDF writer printed
        // them (the sheets' own tests compare both layouts).
        if (direction == 0) {
            // Copied to the artefact folder, so the PDF that was compared can be looked at after a
            // failure.
            const fs::path kept = guitest::artefact_dir("batch") / pdf.filename();
            fs::copy_file(pdf, kept, fs::copy_options::overwrite_existing);
            pdfref::expect_like(kept, fs::path(TURFORA_TEST_DIR) / "reference" / pdf.filename());
        }
    }
}

TEST_F(BatchOutput, ThePrinterSwitchPrintsToAFileWithoutAnyDialog) {
    run_day();
    const int made = tfsheet::progress_dialogs_made();
    const fs::path pdf = root_ / "quiet.pdf";
    ASSERT_EQ(SetPrintToFile(pdf.c_str()), 1);
    // A refused name must not disturb the one accepted before: the job below still goes to
    // quiet.pdf.
    ASSERT_EQ(SetPrintToFile((root_ / "no-such-folder" / "x.pdf").c_str()), 0) << "the folder must exist";
    EXPECT_EQ(PrintMulutiPageHorseNewsWY(nullptr, dlg().products().records.size(), dlg().products().records.data()), 0);
    // Null ends printing to a file; the setting is global and would otherwise reach the next case.
    SetPrintToFile(nullptr);
    EXPECT_TRUE(fs::exists(pdf));
    // The counter runs for the whole process, so it is compared with its value before the job and
    // not with zero.
    EXPECT_EQ(tfsheet::progress_dialogs_made(), made) << "no progress dialog";
    EXPECT_FALSE(tfsheet::job_running());
}

TEST_F(BatchOutput, TheBetFileHoldsEveryBetInListOrderWithZeroAmounts) {
    run_day();
    const std::vector<std::string>& lines = dlg().products().bet_lines;
    ASSERT_FALSE(lines.empty());
    std::string want;
    for (const std::string& l : lines) want += l + "\r\n";
    const fs::path kmi = root_ / "day";
    // The name is given without an extension, and the file is read back as day.kmi.
    answer_file(kmi);
    click(IDC_BET_FILE);
    // The dialog's default extension.
    const std::string bytes = read_bytes(root_ / "day.kmi");
    EXPECT_EQ(bytes, want);
    // A line of 23 characters and its CR LF make 25 bytes.
    EXPECT_EQ(bytes.substr(0, 25), lines[0] + "\r\n");
    EXPECT_EQ(lines[0].size(), 23u);
    // The amount is the last four characters, 19 to 22.
    EXPECT_EQ(lines[0].substr(19), "0000");
    EXPECT_TRUE(boxes_.texts().empty());
}

TEST_F(BatchOutput, ARunWithoutBetsWritesNoBetFile) {
    {
        // 単勝 picks no position of the score order: no win bets.
        COptionProperty o;
        std::memset(o.m_kaimeNewt[2].winflags, 0, sizeof o.m_kaimeNewt[2].winflags);
        // Stored before the dialog opens, so that the run works with the changed options.
        ASSERT_TRUE(o.RegOptionValue());
    }
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_}, tansho);
    dlg().button(ui::id::ok)->click();
    ASSERT_TRUE(dlg().has_results());
    EXPECT_TRUE(dlg().products().bet_lines.empty());
    // The button stays on even without bets, so the click itself has to find that there is nothing
    // to write.
    EXPECT_TRUE(on(IDC_BET_FILE));
    bool asked = false;
    // Should the dialog open after all, it is noted and dismissed, so the case fails instead of
    // hanging.
    ui::FileDialog::set_driver([&](QWidget* w) {
        asked = true;
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    click(IDC_BET_FILE);
    EXPECT_FALSE(asked) << "no file dialog without bets";
}

TEST_F(BatchOutput, AnUnwritableBetFileIsSaidAndTheOldFileStays) {
    run_day();
    const fs::path folder = root_ / "locked";
    fs::create_directories(folder);
    const fs::path kmi = folder / "old.kmi";
    { std::ofstream(kmi, std::ios::binary) << "old"; }
    // Only the folder loses its write permission; old.kmi itself could still be written. The
    // expected failure therefore depends on the writer creating a new file in the folder before it
    // touches the old one.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores these permissions, so for root the write is expected to succeed and the message
    // checks are skipped.
    const bool root_user = ::geteuid() == 0;
    EXPECT_EQ(write_bet_file(win::from_fs_path(kmi), dlg().products().bet_lines, nullptr), root_user);
    // Put back before the checks, so the old file can be read and the folder removed later.
    fs::permissions(folder, fs::perms::owner_all);
    if (!root_user) {
        ASSERT_FALSE(boxes_.seen.empty());
        EXPECT_EQ(boxes_.seen.back().text, "ファイルが作成できません。");
        EXPECT_EQ(boxes_.seen.back().caption, "エラー");
        // The mask keeps only the icon bits of the message box flags, so the button choice does
        // not matter.
        EXPECT_EQ(boxes_.seen.back().flags & 0xF0, static_cast<unsigned>(win::mb_iconerror));
        EXPECT_EQ(read_bytes(kmi), "old");
    }
    // A folder that does not exist fails for every user, and nothing is left.
    boxes_.seen.clear();
    const fs::path missing = root_ / "missing" / "x.kmi";
    EXPECT_FALSE(write_bet_file(win::from_fs_path(missing), dlg().products().bet_lines, nullptr));
    ASSERT_EQ(boxes_.texts(), std::vector<std::string>{"ファイルが作成できません。"});
    // The writer must not create the missing folder on its own.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
}  // namespace batchtest
