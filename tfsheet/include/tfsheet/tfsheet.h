#pragma once
// The newspaper-sheet printer: race cards printed as newspaper-style sheets
// in the plain layout (portrait) and the Tate layout (landscape, written
// downwards). One print state per process: a print call while a job runs
// answers 1 at once.
#include <string>

#include "tfsheet/batch_record.h"

namespace ui {
class Window;
}

// The printer a job starts from, kept between jobs and callers: a printer,
// or a PDF file for users without one, with its paper, margins, copies and
// colour. Exchanged by value; nothing in it is a handle.
struct SheetPrinter {
    std::string printer;   // the printer's name (UTF-8); empty: the default printer
    std::string pdf_path;  // a PDF file (UTF-8 path) instead of a printer; empty: a printer
    double paper_width_mm = 0, paper_height_mm = 0;  // portrait
    double margin_left_mm = 0, margin_top_mm = 0, margin_right_mm = 0, margin_bottom_mm = 0;
    int copies = 0;
    bool color = false;
    // The empty value (all zero): SetPrintDlg leaves the choice as it is.
    bool empty() const;
};

// The owner is the window the printer dialog and the progress dialog
// belong to (null: the program's main window); it is disabled while the
// job runs. Answers 1 when a job is already running, 0 when the job ran
// (or the printer dialog was cancelled, or the job was cancelled), -1 when
// the progress dialog cannot be made or, for one race, its data is missing.
int PrintHorseNews(ui::Window* owner, const char* racecode);
int PrintHorseNewsTate(ui::Window* owner, const char* racecode);
// count race codes of 12 characters each, back to back. A null list or a
// count below 1 prints an empty job.
int PrintMulutiPageHorseNews(ui::Window* owner, int count, const char* racecodes);
int PrintMulutiPageHorseNewsTate(ui::Window* owner, int count, const char* racecodes);
// count batch-result records, each printed with its marks and bets.
int PrintMulutiPageHorseNewsWY(ui::Window* owner, int count, const BatchResultRecord* records);
int PrintMulutiPageHorseNewsWYTate(ui::Window* owner, int count, const BatchResultRecord* records);

// What the race card's newspaper print takes from the option sheet.
struct SheetOptions {
    int interval = 60;  // days of rest that flag a past run
    int colour = 0;
    int margin = 0;  // bottom margin, mm
    int kinds[4] = {1, 1, 1, 1};  // main card, odds page, comment page, trio odds
    int direction = 0;  // 0 plain, 1 Tate
};
// The race card's 新聞印刷: sets the options, then prints the race in the
// plain layout (direction 0) or the Tate layout (1) as PrintHorseNews
// does; any other direction prints nothing and answers 0.
int print_race_card_sheet(ui::Window* main_window, const char* racecode, const SheetOptions& options);

// The printer choice: GetPrintDlg copies it out and answers the pointer
// given; SetPrintDlg answers 0 for a null or empty value (the choice stays)
// and for a PDF whose folder does not exist, else non-zero after taking
// the value: an unknown printer becomes the default one, a paper outside
// 50 to 2000 mm A4, copies are kept within 1 to 999.
SheetPrinter* GetPrintDlg(SheetPrinter* out);
int SetPrintDlg(const SheetPrinter* value);
// The printer dialog in its setup mode: 1 when the user confirmed it.
int SetPrinterInfo(ui::Window* owner);
// Unattended printing: every later job goes to this PDF (UTF-8 path) with
// the chosen paper, without the printer dialog and without the progress
// dialog; a null or empty path goes back to asking. 0 (nothing changes)
// for a PDF whose folder does not exist, else 1.
int SetPrintToFile(const char* pdf_path);

// Options every later job uses, until set again.
int set_race_interval(int days);
int get_race_interval();
int set_color_mode(int mode);
int get_color_mode();
int set_bmargin(int millimetres);
int get_bmargin();
// Page kinds 1 to 4 (non-zero selects): main card, odds page, training and
// comment page, trio-odds pages. A null pointer changes nothing.
void set_printpage(const int* kinds);
