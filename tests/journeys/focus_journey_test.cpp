// The keyboard back where it was after a command that covers the window
// for a while: a race card's grid has the keyboard, 新聞印刷 (Alt+E, P)
// prints to a PDF through the print dialog (Enter on 印刷) under its
// progress dialog, which disables the main window; once it has gone the
// grid has the keyboard again, and Down moves a row rather than changing
// the extension box's 馬場状態 behind the user's back.
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>

#include <cstdlib>

#include "journey.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;

constexpr int going_combo = 1514;  // the race-card panel's 馬場状態

class JourneyFocus : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        // The print dialog itself is walked through.
        unsetenv("TURFORA_PRINT_PDF");
    }
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    static QPrintDialog* print_dialog() { return shown_qt<QPrintDialog>(); }
    ui::ComboBox* going() {
        auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
        tfdesk::CExtPanel* p = box ? box->panel(186) : nullptr;
        return p ? p->combo(going_combo) : nullptr;
    }
    Walk sheet_then_down();

    fs::path pdf;
    std::string printer_entry;
    std::string focus_before, focus_after;
    bool grid_had_keyboard = false, grid_has_keyboard = false;
    int row_before = -1, row_after = -1;
    int going_before = -1, going_after = -1, frame_going_after = -1;
};

// The control with the keyboard, as a failure names it.
std::string name_of(ui::Window* w) {
    if (!w) return "nothing";
    std::string cls = w->class_name();
    if (cls.empty() && w->widget()) cls = w->widget()->metaObject()->className();
    return cls + " " + std::to_string(w->id());
}

Walk JourneyFocus::sheet_then_down() {
    // A card by 出馬表検索: Tab to its first race list, Enter; Esc closes
    // the dialog.
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    co_await settled();
    ui::Window* races = shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1);
    for (int i = 0; i < 20 && ui::Window::focus() != races; ++i) {
        press(Qt::Key_Tab);
        co_await settled();
    }
    JOURNEY_ASSERT(ui::Window::focus() == races);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == 1, "the card after Enter");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    co_await settled();
    CDenmaFrame* card = cards().front();
    CTfmatrix* grid = card->view() ? card->view()->get_tab_grid(0) : nullptr;
    JOURNEY_ASSERT(grid && grid->GetRowCount() > 3);
    // The frame active again after the dialog, as a window manager makes it.
    reactivate_main();
    focus_before = name_of(ui::Window::focus());
    grid_had_keyboard = ui::Window::focus() == grid;
    JOURNEY_ASSERT(going());
    going_before = going()->cur_sel();
    row_before = grid->GetRow();

    // 新聞印刷: Alt+E, P; in the print dialog, by its keys: the printer
    // list's last entry (the file output) by End, the file's field by its
    // letter (Alt+F), the name typed over the one offered, Enter on 印刷.
    press(Qt::Key_E, Qt::AltModifier);
    JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu after Alt+E");
    press(Qt::Key_P);
    JOURNEY_WAIT(print_dialog(), "the print dialog after P");
    QPrintDialog* d = print_dialog();
    auto* printers = d->findChild<QComboBox*>("printers");
    QLineEdit* file = d->findChild<QLineEdit*>("filename");
    JOURNEY_ASSERT(printers && file);
    JOURNEY_WAIT(printers->hasFocus(), "the printer list with the keyboard");
    press(Qt::Key_End);
    JOURNEY_WAIT(file->isEnabled(), "the file name field open for typing");
    press(Qt::Key_F, Qt::AltModifier);
    JOURNEY_WAIT(file->hasFocus(), "the file name field with the keyboard");
    press(Qt::Key_A, Qt::ControlModifier);
    type(pdf.string());
    co_await taken();
    printer_entry = cp(printers->currentText());
    shot(d, "focus_print_dialog.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(!print_dialog(), "the print dialog closed by Enter");
    JOURNEY_WAIT(fs::exists(pdf) && running_input == 0, "the sheet written");
    co_await settled();
    // The frame active again once the progress dialog has gone, as a
    // window manager makes it.
    reactivate_main();
    focus_after = name_of(ui::Window::focus());
    grid_has_keyboard = ui::Window::focus() == grid;
    press(Qt::Key_Down);
    co_await settled();
    row_after = grid->GetRow();
    going_after = going()->cur_sel();
    frame_going_after = card->m_going;
    shot(top(), "focus_after_sheet.png");
}

TEST_F(JourneyFocus, AfterTheNewspaperSheetTheGridHasTheKeyboardAndDownMovesARow) {
    start_program("journey-focus-sheet");
    pdf = guitest::artefact_dir("journeys") / "focus_sheet.pdf";
    fs::remove(pdf);
    run(sheet_then_down());
    EXPECT_TRUE(grid_had_keyboard) << focus_before;
    EXPECT_NE(printer_entry.find("PDF"), std::string::npos) << win::cp932_to_utf8(printer_entry);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(going_before, 0) << "良";
    EXPECT_TRUE(grid_has_keyboard) << "the keyboard went to " << focus_after;
    EXPECT_EQ(row_after, row_before + 1) << "Down moves a row";
    EXPECT_EQ(going_after, 0) << "馬場状態 stays 良";
    EXPECT_EQ(frame_going_after, 0);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
