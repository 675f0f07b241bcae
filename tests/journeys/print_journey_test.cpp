// Printing as a person does it: a race card opened by Ctrl+D, Ctrl+P, and
// the print dialog answered by keys: the file output chosen in the printer
// list (clicked open, End, Enter), a file name typed, Enter. Then the
// card's 新聞印刷 from its 拡張コマンド menu with the same dialog. Both PDFs
// are read back with pdftotext: the race's name and its runners' names as
// the database holds them.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>

#include <cstdlib>

#include "journey.h"
#include "sqlite_rows.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/search/CDenmaSearchDlg.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;

class JourneyPrint : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        // The dialog itself is walked through: no unattended output.
        unsetenv("TURFORA_PRINT_PDF");
    }
    std::vector<std::string> sql(const std::string& q) {
        return testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb", q);
    }
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    static QPrintDialog* print_dialog() { return shown_qt<QPrintDialog>(); }
    Walk print_card_and_sheet();

    std::string race_code, race_name;
    fs::path card_pdf, sheet_pdf;
    std::string printer_entry;
    bool dialog_gone_card = false, dialog_gone_sheet = false;
};

Walk JourneyPrint::print_card_and_sheet() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    auto* races = qobject_cast<QAbstractItemView*>(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)->widget());
    JOURNEY_ASSERT(races);
    // The row of the race with a name.
    int row = -1;
    for (int r = 0; r < races->model()->rowCount() && row < 0; ++r)
        for (int c = 0; c < races->model()->columnCount(); ++c)
            if (cp(races->model()->index(r, c).data().toString()).find(race_name) != std::string::npos) row = r;
    JOURNEY_ASSERT(row >= 0);
    click_row(races, row);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    JOURNEY_ASSERT(cards().front()->m_key.substr(0, 12) == race_code);

    // The card by Ctrl+P, then its newspaper sheet by 新聞印刷 in the 拡張コマンド menu; each
    // print dialog answered by keys: in the printer list the file output
    // (its last entry, End), the file name field clicked, its text replaced
    // by the path typed, Enter.
    for (int job = 0; job < 2; ++job) {
        const fs::path pdf = job == 0 ? card_pdf : sheet_pdf;
        if (job == 0) {
            press(Qt::Key_P, Qt::ControlModifier);
        } else {
            click_menu("拡張コマンド(&E)");
            JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu");
            click_item("新聞印刷(&P)");
        }
        JOURNEY_WAIT(print_dialog(), "the print dialog");
        QPrintDialog* d = print_dialog();
        auto* printers = d->findChild<QComboBox*>("printers");
        JOURNEY_ASSERT(printers);
        click(printers, printers->rect().center());
        JOURNEY_WAIT(popup_open(), "the printer list dropped");
        press(Qt::Key_End);
        press(Qt::Key_Return);
        JOURNEY_WAIT(!popup_open(), "the printer list closed");
        printer_entry = cp(printers->currentText());
        QLineEdit* file = d->findChild<QLineEdit*>("filename");
        JOURNEY_ASSERT(file);
        JOURNEY_WAIT(file->isEnabled(), "the file name field open for typing");
        click(file, file->rect().center());
        press(Qt::Key_A, Qt::ControlModifier);
        type(pdf.string());
        co_await taken();
        shot(d, job == 0 ? "print_dialog_card.png" : "print_dialog_sheet.png");
        press(Qt::Key_Return);
        JOURNEY_WAIT(!print_dialog(), "the print dialog closed by Enter");
        JOURNEY_WAIT(fs::exists(pdf) && running_input == 0, "the PDF written");
        co_await settled();
        (job == 0 ? dialog_gone_card : dialog_gone_sheet) = open_dialogs().empty() && !print_dialog();
    }
}

// The PDF's text without white space: a vertical name reads back a
// character a line.
std::string pdf_text(const fs::path& pdf) {
    std::string t = guitest::run("pdftotext -raw '" + pdf.string() + "' - 2>/dev/null");
    std::string out;
    for (char c : t)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out += c;
    return out;
}

TEST_F(JourneyPrint, ACardAndItsNewspaperSheetPrintedToPdfThroughTheDialogByKeys) {
    start_program("journey-print");
    // The newest day's first race with a name.
    auto named = sql("select RACECD, TOKU15 from ZQDEN1 where coalesce(TOKU15,'') <> '' and "
                     "NE * 10000 + GA * 100 + HI = (select max(NE * 10000 + GA * 100 + HI) from ZQDEN1) "
                     "order by RACECD limit 1");
    ASSERT_EQ(named.size(), 1u);
    race_code = named[0].substr(0, named[0].find('|'));
    race_name = named[0].substr(named[0].find('|') + 1);
    auto horses = sql("select KBAMEI from ZQDEN2 where RACECD = '" + race_code + "' order by UMABAN");
    ASSERT_GE(horses.size(), 2u);
    const fs::path out = guitest::artefact_dir("journeys");
    card_pdf = out / "printed_card.pdf";
    sheet_pdf = out / "printed_sheet.pdf";
    fs::remove(card_pdf);
    fs::remove(sheet_pdf);
    run(print_card_and_sheet());
    EXPECT_NE(printer_entry.find("PDF"), std::string::npos) << win::cp932_to_utf8(printer_entry);
    EXPECT_TRUE(dialog_gone_card);
    EXPECT_TRUE(dialog_gone_sheet);
    ASSERT_TRUE(fs::exists(card_pdf));
    ASSERT_TRUE(fs::exists(sheet_pdf));
    const std::string card = pdf_text(card_pdf), sheet = pdf_text(sheet_pdf);
    const std::string name = win::cp932_to_utf8(race_name);
    EXPECT_NE(card.find(name), std::string::npos) << "the card names its race";
    EXPECT_NE(sheet.find(name), std::string::npos) << "the sheet names its race";
    for (const std::string& h : horses) {
        const std::string horse = win::cp932_to_utf8(h);
        EXPECT_NE(card.find(horse), std::string::npos) << horse << " on the card";
        EXPECT_NE(sheet.find(horse), std::string::npos) << horse << " on the sheet";
    }
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
