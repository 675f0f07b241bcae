// The print job: one process-wide job at a time (also against a call from a
// message its pump dispatches), the printer dialog, the progress dialog
// with its cancel button, the missing-data box, the page order and its
// numbering, the options and the printer choice kept between jobs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "fresh_process.h"
#include "sheet_world.h"
#include "tfsheet/driver.h"
#include "tfsheet/pages.h"
#include "ui/app.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace {

using namespace sheettest;

// A window of the program; its handler runs whatever the test asks for
// whenever the print job's pump hands it the message.
class Owner : public ui::Window {
public:
    // Registered by name rather than given a fixed number, and shared by the Owner windows because
    // it is a static member.
    static inline const ui::Message WM_TICK = ui::register_message("SHEET_TEST_TICK");
    std::function<bool()> on_tick;  // true: post the message again
    int ticks = 0;
    // destroy() runs here, while the object is still an Owner, so messages sent during the
    // teardown still reach this window_proc. In the base destructor the override would no longer
    // be in force.
    ~Owner() override { destroy(); }
    bool make() { return create(nullptr, ui::ws::overlapped | ui::ws::visible, {0, 0, 400, 300}, "owner"); }

protected:
    // Turns WM_TICK into a call of on_tick and hands other messages to the base class. This lets a
    // test run code inside the print call, which returns only when its job is over.
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == WM_TICK) {
            ++ticks;
            // Posting puts the next tick behind the messages already waiting, so the job's pump
            // gets its turn between two polls. Without a handler, or when it returns false, the
            // chain of ticks ends.
            if (on_tick && on_tick()) post(WM_TICK);
            return 0;
        }
        return Window::window_proc(m, w, l);
    }
};

// Records the message boxes instead of showing them.
struct Boxes {
    struct Box {
        // The owner as the hook receives it, an opaque pointer that the tests compare with the
        // window's handle.
        void* owner;
        std::string text, caption;
        unsigned flags;
    };
    std::vector<Box> boxes;
    // The hook that was in place before, put back by the destructor so that recorders can follow
    // one another or nest.
    win::MessageBoxHook previous;
    Boxes() {
        // The hook captures this object's address, so a Boxes has to stay where it was made until
        // its destructor has run. It answers OK at once, which lets the print call go on without
        // anyone to press the button.
        previous = win::set_message_box_hook([this](void* o, std::string_view t, std::string_view c, unsigned f) {
            // The text and caption arrive as views, so they are copied into strings that outlast
            // the call.
            boxes.push_back({o, std::string(t), std::string(c), f});
            return win::id_ok;
        });
    }
    ~Boxes() { win::set_message_box_hook(previous); }
};

class SheetDriver : public SheetWorld {
protected:
    // A second race of the sample world's day.
    std::string other_race() {
        // The order makes the choice repeatable: the lowest code other than the graded race's.
        // With no second race the answer is an empty string.
        auto r = rows("select RACECD from ZQDEN1 where RACECD <> '" + graded_race() + "' order by RACECD");
        return r.empty() ? std::string() : r[0][0].value_or("");
    }
    // Joins the codes without a separator or a count. The list calls take the number of races
    // separately and find each code by its 12-byte width, so three codes make 36 bytes and a
    // shorter one would shift those after it.
    static std::string packed(const std::vector<std::string>& codes) {
        std::string out;
        for (const auto& c : codes) out += c;
        return out;
    }
};

// The handler runs inside the outer PrintHorseNews, from its message pump, and calls
// PrintHorseNews again. The inner call must come back at once with 1 and leave the outer job to
// finish with 0.
TEST_F(SheetDriver, APrintFromAMessageThePumpDispatchesAnswersOne) {
    Owner owner;
    ASSERT_TRUE(owner.make());
    ui::Application::instance()->set_main_window(&owner);
    // Neither answer of the print call is -99, so a handler that never got as far as the inner
    // call fails the check below.
    int inner = -99;
    std::string caption, button, first_text;
    // Both flags start as the opposite of what is expected, so they pass only if the handler
    // really read them.
    bool owner_enabled = true, dialog_enabled = false;
    owner.on_tick = [&] {
        ui::Dialog* d = tfsheet::progress_dialog();
        // The dialog is not up yet: ask for another tick and look again.
        if (!d) return true;
        inner = PrintHorseNews(&owner, graded_race().c_str());
        // The dialog is read after the refused inner call, so these values also show that the
        // refusal left the running job's dialog in place.
        caption = d->text();
        button = d->item_text(1);
        first_text = d->item_text(1000);
        owner_enabled = owner.enabled();
        dialog_enabled = d->widget()->isEnabled();
        return false;
    };
    // Posted before the job starts; the message waits in the queue until the job's own pump takes
    // it out.
    owner.post(Owner::WM_TICK);
    // No owner given: the program's main window.
    EXPECT_EQ(PrintHorseNews(nullptr, graded_race().c_str()), 0);
    EXPECT_EQ(inner, 1) << "a job is running";
    EXPECT_EQ(caption, "新聞印刷");
    EXPECT_EQ(button, "中止");
    EXPECT_EQ(first_text, "出馬表データ検索中です。");
    EXPECT_FALSE(owner_enabled) << "the owner waits while the job runs";
    EXPECT_TRUE(dialog_enabled) << "its cancel button does not";
    EXPECT_TRUE(owner.enabled());
    EXPECT_FALSE(tfsheet::job_running());
    EXPECT_EQ(tfsheet::progress_dialog(), nullptr);
    EXPECT_GE(pdf_pages(), 1);
    // The owner is a local of this test, so the application must let go of it before it is
    // destroyed.
    ui::Application::instance()->set_main_window(nullptr);
}

// Cancelling the printer dialog answers 0, the same as a finished job, so the proof that nothing
// was printed is the missing file and the unchanged count of progress dialogs.
TEST_F(SheetDriver, ARefusedPrinterDialogPrintsNothing) {
    // With this variable set the job writes to that PDF without asking; removing it brings the
    // dialog up.
    unsetenv("TURFORA_PRINT_PDF");
    // A running count also catches a progress dialog that was made and closed again before the
    // call returned, which progress_dialog() alone would miss.
    const int made = tfsheet::progress_dialogs_made();
    QString title;
    for (bool tate : {false, true}) {
        // The print call blocks in the modal dialog, so the timer has to be armed beforehand; it
        // fires from the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                title = w->windowTitle();
                // Queued, so the dialog closes after this callback has returned and not underneath
                // it.
                QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            }
        });
        const std::string code = graded_race();
        EXPECT_EQ(tate ? PrintHorseNewsTate(nullptr, code.c_str()) : PrintHorseNews(nullptr, code.c_str()), 0);
        EXPECT_FALSE(title.isEmpty()) << "the dialog was shown";
    }
    EXPECT_EQ(tfsheet::progress_dialogs_made(), made) << "no progress dialog";
    EXPECT_FALSE(tfsheet::job_running());
    EXPECT_FALSE(fs::exists(pdf_));
}

// An empty job is not an error: with no kind chosen, a count of zero or below, or no list, the
// answer is 0 and no PDF is created.
TEST_F(SheetDriver, NoPageKindsAndNoRacesLeaveNoFile) {
    int none[4] = {0, 0, 0, 0};
    set_printpage(none);
    EXPECT_EQ(PrintHorseNews(nullptr, graded_race().c_str()), 0);
    EXPECT_FALSE(fs::exists(pdf_));
    int all[4] = {1, 1, 1, 1};
    set_printpage(all);
    EXPECT_EQ(PrintMulutiPageHorseNews(nullptr, 0, nullptr), 0);
    // The list holds a valid code here, so it is the negative count alone that stops the job.
    EXPECT_EQ(PrintMulutiPageHorseNews(nullptr, -3, graded_race().c_str()), 0);
    EXPECT_EQ(PrintMulutiPageHorseNewsTate(nullptr, 2, nullptr), 0);
    EXPECT_EQ(PrintMulutiPageHorseNewsWY(nullptr, 4, nullptr), 0);
    EXPECT_FALSE(fs::exists(pdf_));
    EXPECT_FALSE(tfsheet::job_running());
}

// A single race that cannot be loaded ends with -1 and one message box. The owner, disabled for
// the job, must be usable again afterwards.
TEST_F(SheetDriver, AMissingRaceShowsTheBoxAndFreesTheOwner) {
    Owner owner;
    ASSERT_TRUE(owner.make());
    // A well-formed code that has no race, one of 11 digits, one with letters in its last two
    // places, and an empty one: the four take the same way out.
    for (const char* code : {"002099010101", "00200801051", "0020080105XY", ""}) {
        SCOPED_TRACE(code);
        // A new recorder for each code, so the count of one below belongs to this call alone.
        Boxes b;
        EXPECT_EQ(PrintHorseNews(&owner, code), -1);
        ASSERT_EQ(b.boxes.size(), 1u);
        EXPECT_EQ(b.boxes[0].text,
                  "ﾃﾞｰﾀが不足しています。\n新聞印刷には以下のﾃﾞｰﾀが必要です。\n　出馬表・予想ｵｯｽﾞ・競走馬（出走全馬分）\n"
                  "登録されているﾃﾞｰﾀを確認してください。\n");
        EXPECT_EQ(b.boxes[0].caption, "ｴﾗｰ");
        EXPECT_EQ(b.boxes[0].flags, win::mb_ok | win::mb_iconinformation);
        // The handle is a number; it is widened to pointer size before the cast so that it
        // compares with the pointer the hook was given.
        EXPECT_EQ(b.boxes[0].owner, reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner.handle())));
        EXPECT_TRUE(owner.enabled());
        EXPECT_EQ(tfsheet::progress_dialog(), nullptr);
        EXPECT_FALSE(tfsheet::job_running());
    }
    EXPECT_FALSE(fs::exists(pdf_));
    // The library is ready for the next job.
    EXPECT_EQ(PrintHorseNews(&owner, graded_race().c_str()), 0);
}

// A list whose second race is missing: the first race's page, the failure
// page, the third race's page, numbered on across the job.
TEST_F(SheetDriver, AListNumbersItsPagesOnAcrossAFailure) {
    // Only the main card, so each race gives one page and page numbers can be read as positions in
    // the list.
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    // The missing race stands in the middle, which shows both that the job goes on after it and
    // that its failure page uses up a number.
    const std::string a = graded_race(), b = other_race(), missing = "002008010599";
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate);
        // The file of the previous round would satisfy the checks even if this round printed
        // nothing.
        fs::remove(pdf_);
        std::string list = packed({a, missing, b});
        // In a list a race that fails to load gets a page of its own and the job still answers 0,
        // unlike the single-race call, which answers -1 and shows a box.
        EXPECT_EQ(tate ? PrintMulutiPageHorseNewsTate(nullptr, 3, list.c_str())
                       : PrintMulutiPageHorseNews(nullptr, 3, list.c_str()),
                  0);
        ASSERT_EQ(pdf_pages(), 3);
        EXPECT_NE(pdf_text(1).find(u8("１頁")), std::string::npos);
        std::string failure = pdf_text(2);
        EXPECT_NE(failure.find(u8("出馬表コード<002008010599>の検索に失敗しました。(２頁)")), std::string::npos)
            << failure;
        EXPECT_NE(pdf_text(3).find(u8("３頁")), std::string::npos);
        std::string info = guitest::run("pdfinfo '" + pdf_.string() + "'");
        // A4 in points: 210 / 25.4 x 72 = 595 and 297 / 25.4 x 72 = 842, with the longer side
        // first for the Tate layout.
        EXPECT_NE(info.find(tate ? "842 x 595" : "595 x 842"), std::string::npos) << "the layout's orientation";
        // The document is named as the job: its title.
        std::size_t title = info.find("Title:");
        ASSERT_NE(title, std::string::npos) << info;
        // Cut down to the one line, so the job's name cannot be matched in some other field of the
        // output.
        const std::string title_line = info.substr(title, info.find('\n', title) - title);
        EXPECT_NE(title_line.find(u8("新聞印刷")), std::string::npos) << title_line;
    }
    // Batch-result records name their races the same way.
    std::vector<BatchResultRecord> recs(3);
    // Zeroing first gives the first two records the NUL after their codes, since the copies below
    // bring over just the 12 characters.
    std::memset(recs.data(), 0, sizeof(BatchResultRecord) * 3);
    std::memcpy(recs[0].RACECD, a.data(), 12);
    std::memcpy(recs[1].RACECD, missing.data(), 12);
    std::memcpy(recs[2].RACECD, b.data(), 12);
    // A record whose code is not followed by its NUL is read within its 12
    // bytes.
    recs[2].RACECD_END = 'X';
    recs[2].THEORIES = 'Y';
    std::memset(recs[2].MARKS, 'Z', sizeof recs[2].MARKS);
    fs::remove(pdf_);
    EXPECT_EQ(PrintMulutiPageHorseNewsWY(nullptr, 3, recs.data()), 0);
    ASSERT_EQ(pdf_pages(), 3);
    EXPECT_NE(pdf_text(2).find(u8("(２頁)")), std::string::npos);
    // Had the code been read on past its 12 bytes, it would name no race and this page would carry
    // the failure text.
    EXPECT_EQ(pdf_text(3).find(u8("検索に失敗")), std::string::npos) << "the third race printed";
}

// "中止" while the second race loads: the first race's page stays, no
// further page begins, the job answers 0 and frees its owner.
TEST_F(SheetDriver, CancelAfterThePageOfTheFirstRace) {
    Owner owner;
    ASSERT_TRUE(owner.make());
    int kinds[4] = {1, 1, 1, 1};
    set_printpage(kinds);
    bool pressed = false;
    owner.on_tick = [&] {
        ui::Dialog* d = tfsheet::progress_dialog();
        // Keeps polling only while the job runs and the button has not been pressed, so the tick
        // does not go round for ever once the job is over.
        if (!d || d->item_text(1000) != "データ検索中です。(2/3)") return !pressed && tfsheet::job_running();
        // The same command message a click on item 1 gives. It is sent, not posted, so the dialog
        // has handled it before this handler returns.
        d->send(ui::msg::command, ui::make_wparam(1, ui::bn::clicked), 0);
        pressed = true;
        return false;
    };
    owner.post(Owner::WM_TICK);
    // The graded race stands in the list twice; a code may repeat. The third entry is there so
    // that the cancel leaves something unprinted.
    const std::string list = packed({graded_race(), other_race(), graded_race()});
    EXPECT_EQ(PrintMulutiPageHorseNews(&owner, 3, list.c_str()), 0);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(tfsheet::progress_dialog(), nullptr);
    EXPECT_TRUE(owner.enabled());
    // Four kinds are chosen but two pages come out, because this race has no betting odds recorded
    // and the two odds kinds are left out.
    ASSERT_EQ(pdf_pages(), 2) << "the first race's card and its training page";
    EXPECT_NE(pdf_text(1).find(u8("１頁")), std::string::npos);
    EXPECT_NE(pdf_text(2).find(u8("２頁")), std::string::npos);
}

// Kinds 2 and 4 need betting-service odds; kind 3 prints without them.
// The order is 1, 2, 4, 3.
TEST_F(SheetDriver, PageKindsWithAndWithoutBettingOdds) {
    const std::string code = graded_race();
    struct Seen {
        std::vector<std::string> kinds;
    };
    // Static, so the drawers below can use it without a capture; a lambda without captures
    // converts to a plain function pointer.
    static Seen seen;
    // A static outlives the test, so a repeated run in the same process would otherwise start with
    // old entries.
    seen.kinds.clear();
    // A reference to the table the plain layout prints from, so assigning to its members changes
    // what the next job calls. The copy below it is for putting the table back.
    tfsheet::PageDrawers& d = tfsheet::page_drawers(false);
    tfsheet::PageDrawers saved = d;
    d.odds_page = [](tfsheet::Layout& l, ui::DC& dc, const BatchResultRecord*) {
        seen.kinds.push_back("2");
        l.draw_page_header(dc, tfsheet::get_race_record());
    };
    d.trio_page = [](tfsheet::Layout& l, ui::DC& dc, int remaining, const BatchResultRecord*) {
        seen.kinds.push_back("4:" + std::to_string(remaining));
        l.draw_page_header(dc, tfsheet::get_race_record());
        // The result says where the next trio page goes on, and 0 means there is none. The first
        // call gets 0 and returns 7, the second gets 7 and returns 0, which makes two pages.
        return remaining == 0 ? 7 : 0;  // two trio pages
    };
    d.training_page = [](tfsheet::Layout& l, ui::DC& dc, bool odds_selected) {
        seen.kinds.push_back(odds_selected ? "3+" : "3");
        l.draw_page_header(dc, tfsheet::get_race_record());
    };
    EXPECT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    EXPECT_EQ(pdf_pages(), 2);
    // The flag is already true although the race has no odds yet: it follows the chosen kinds, not
    // the data found.
    EXPECT_EQ(seen.kinds, (std::vector<std::string>{"3+"}));
    // From here on the race has odds, so the same call prints the two kinds that were left out
    // before.
    betting_odds(code);
    seen.kinds.clear();
    fs::remove(pdf_);
    EXPECT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    EXPECT_EQ(seen.kinds, (std::vector<std::string>{"2", "4:0", "4:7", "3+"}));
    // The main card, one odds page, two trio pages and the training page.
    ASSERT_EQ(pdf_pages(), 5);
    for (int p = 1; p <= 5; ++p) EXPECT_NE(pdf_text(p).find(u8(tfsheet::number_text(p).c_str()) + u8("頁")), std::string::npos) << p;
    d = saved;
}

// Sets everything once and prints twice, so the second round shows that the first job reset
// neither the options nor the printer.
TEST_F(SheetDriver, OptionsAndThePrinterStayForLaterJobs) {
    SheetPrinter chosen;
    chosen.pdf_path = pdf_.string();
    chosen.paper_width_mm = 257;
    chosen.paper_height_mm = 364;  // B4
    chosen.margin_left_mm = chosen.margin_top_mm = chosen.margin_right_mm = chosen.margin_bottom_mm = 8;
    chosen.copies = 2;
    chosen.color = true;
    ASSERT_NE(SetPrintDlg(&chosen), 0);
    set_race_interval(45);
    set_color_mode(1);
    set_bmargin(7);
    // Entry n - 1 of the array stands for kind n. Any non-zero value selects: the 3 given for kind
    // 4 is read back as 1 below.
    int kinds[4] = {1, 0, 0, 3};
    set_printpage(kinds);
    for (bool tate : {false, true}) {
        fs::remove(pdf_);
        EXPECT_EQ(tate ? PrintHorseNewsTate(nullptr, graded_race().c_str()) : PrintHorseNews(nullptr, graded_race().c_str()), 0);
        EXPECT_EQ(get_race_interval(), 45);
        EXPECT_EQ(get_color_mode(), 1);
        EXPECT_EQ(get_bmargin(), 7);
        EXPECT_EQ(tfsheet::is_page_selected(1), 1);
        EXPECT_EQ(tfsheet::is_page_selected(2), 0);
        EXPECT_EQ(tfsheet::is_page_selected(4), 1);
        for (int k = 5; k <= 10; ++k) EXPECT_EQ(tfsheet::is_page_selected(k), 1) << "kind " << k << " is never set";
        // Kinds outside 1 to 10 count as not selected.
        EXPECT_EQ(tfsheet::is_page_selected(0), 0);
        EXPECT_EQ(tfsheet::is_page_selected(11), 0);
        SheetPrinter now;
        GetPrintDlg(&now);
        // The paper is stored upright and stays so after a Tate job, although that job's page is
        // turned.
        EXPECT_EQ(now.paper_width_mm, 257);
        EXPECT_EQ(now.paper_height_mm, 364);
        EXPECT_EQ(now.margin_left_mm, 8);
        EXPECT_EQ(now.copies, 2);
        std::string info = guitest::run("pdfinfo '" + pdf_.string() + "'");
        // B4 in points: 257 / 25.4 x 72 = 729 and 364 / 25.4 x 72 = 1032.
        EXPECT_NE(info.find(tate ? "1032 x 729" : "729 x 1032"), std::string::npos) << info;
    }
}

// The printer choice and the options last for the process (later jobs keep
// them), so the cases that start from the library's own defaults run alone.
TEST_F(SheetDriver, ThePrinterChoiceIsCheckedAndComesBack) {
    // Goes on only in a process of its own, where no earlier case has chosen a printer.
    if (!testsupport::in_fresh_process()) return;
    SheetPrinter empty;
    EXPECT_EQ(SetPrintDlg(&empty), 0);
    EXPECT_EQ(SetPrintDlg(nullptr), 0);
    EXPECT_EQ(GetPrintDlg(nullptr), nullptr);
    SheetPrinter first;
    // The pointer passed in is also the result, so the call can be used in an expression; a null
    // one gives null.
    EXPECT_EQ(GetPrintDlg(&first), &first);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.copies, 1);
    // Round trip.
    SheetPrinter v = first;
    v.paper_width_mm = 182;
    v.paper_height_mm = 257;
    v.copies = 3;
    v.pdf_path = (root_ / "out.pdf").string();
    EXPECT_NE(SetPrintDlg(&v), 0);
    SheetPrinter back;
    GetPrintDlg(&back);
    EXPECT_EQ(back.pdf_path, v.pdf_path);
    EXPECT_EQ(back.paper_width_mm, 182);
    EXPECT_EQ(back.copies, 3);
    // A refusal must not clear what was set before, hence the second look at the width.
    EXPECT_EQ(SetPrintDlg(&empty), 0) << "the empty value leaves it";
    GetPrintDlg(&back);
    EXPECT_EQ(back.paper_width_mm, 182);
    // Values outside their ranges.
    struct Case {
        // The values given, then the values that must be read back.
        double w, h;
        int copies;
        double want_w, want_h;
        int want_copies;
    };
    // A side out of range resets both, so 30 x 297 and 210 x 2500 each become 210 x 297. 297 x 210
    // comes back upright, and 100 x 148 is kept. Copies are held between 1 and 999: 0 and -2 give
    // 1, 5000 gives 999.
    for (const Case& c : {Case{30, 297, 1, 210, 297, 1}, Case{210, 2500, 0, 210, 297, 1},
                          Case{297, 210, 5000, 210, 297, 999}, Case{100, 148, -2, 100, 148, 1}}) {
        SheetPrinter x;
        x.paper_width_mm = c.w;
        x.paper_height_mm = c.h;
        x.copies = c.copies;
        x.printer = "no such printer";
        // Such values are corrected, not refused, so the call still succeeds.
        EXPECT_NE(SetPrintDlg(&x), 0);
        GetPrintDlg(&back);
        EXPECT_EQ(back.paper_width_mm, c.want_w);
        EXPECT_EQ(back.paper_height_mm, c.want_h);
        EXPECT_EQ(back.copies, c.want_copies);
        EXPECT_EQ(back.printer, "") << "an unknown printer is the default one";
    }
    // A PDF into a folder that does not exist is refused; the choice stays.
    SheetPrinter bad;
    bad.pdf_path = (root_ / "no-such-folder" / "x.pdf").string();
    // No earlier step asked for four copies, so finding 4 afterwards would mean that part of the
    // refused choice had been taken over.
    bad.copies = 4;
    EXPECT_EQ(SetPrintDlg(&bad), 0);
    GetPrintDlg(&back);
    EXPECT_NE(back.copies, 4);
}

TEST_F(SheetDriver, ThePrinterSetupDialog) {
    // No timer is armed to close a dialog here, so this call has to answer without showing one.
    EXPECT_EQ(SetPrinterInfo(nullptr), 1) << "confirmed (the PDF of the environment)";
    unsetenv("TURFORA_PRINT_PDF");
    QString title;
    // Armed before the call, because SetPrinterInfo does not return until its dialog is closed.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        }
    });
    EXPECT_EQ(SetPrinterInfo(nullptr), 0);
    EXPECT_EQ(title.toStdString(), u8("プリンタの設定"));
}

// What the race card's 新聞印刷 calls: the options first, then the layout
// its direction names; another direction prints nothing.
TEST_F(SheetDriver, TheRaceCardsNewspaperPrint) {
    if (!testsupport::in_fresh_process()) return;
    SheetOptions o;
    o.interval = 30;
    o.colour = 1;
    o.margin = 4;
    // Only the first kind is left on, which is why one page is expected below.
    o.kinds[1] = o.kinds[2] = o.kinds[3] = 0;
    // 0 is the plain layout and 1 the Tate one; 2 and -1 name neither.
    for (int direction : {0, 1, 2, -1}) {
        SCOPED_TRACE(direction);
        fs::remove(pdf_);
        o.direction = direction;
        EXPECT_EQ(print_race_card_sheet(nullptr, graded_race().c_str(), o), 0);
        // The options are checked for each direction: they are taken over even when the direction
        // prints nothing.
        EXPECT_EQ(get_race_interval(), 30);
        EXPECT_EQ(get_color_mode(), 1);
        EXPECT_EQ(get_bmargin(), 4);
        EXPECT_EQ(tfsheet::is_page_selected(3), 0);
        if (direction == 0 || direction == 1) {
            ASSERT_EQ(pdf_pages(), 1);
            std::string info = guitest::run("pdfinfo '" + pdf_.string() + "'");
            EXPECT_NE(info.find(direction ? "842 x 595" : "595 x 842"), std::string::npos) << info;
        } else {
            EXPECT_FALSE(fs::exists(pdf_));
        }
    }
}

// The sample world's graded race in both layouts, all pages, colour on:
// what the race card's 新聞印刷 prints.
TEST_F(SheetDriver, TheSampleWorldsGradedRaceInBothLayouts) {
    const std::string code = graded_race();
    // Without these the odds page and the trio pages would be left out and the count would be two
    // instead of five.
    betting_odds(code);
    set_color_mode(1);
    for (bool tate : {false, true}) {
        fs::remove(pdf_);
        EXPECT_EQ(tate ? PrintHorseNewsTate(nullptr, code.c_str()) : PrintHorseNews(nullptr, code.c_str()), 0);
        // Sixteen runners: the main card, the odds page, two trio-odds pages
        // (ten and six axes, Tate nine and seven) and the training page.
        EXPECT_EQ(pdf_pages(), 5);
        std::string name = tate ? "sample_graded_tate" : "sample_graded_plain";
        // Page 1 is drawn to a picture under this name, and the PDF is copied beside it, so both
        // layouts can be looked at after the run.
        QImage page = page_image(1, 100, name);
        ASSERT_FALSE(page.isNull());
        fs::copy_file(pdf_, guitest::artefact_dir("sheet") / (name + ".pdf"), fs::copy_options::overwrite_existing);
        auto name_row = rows("select TOKU15 from ZQDEN1 where RACECD='" + code + "'");
        ASSERT_EQ(name_row.size(), 1u);
        // The database field is cut at 30 bytes and converted from code page 932, because the text
        // taken from the PDF is UTF-8.
        std::string race_name = win::cp932_to_utf8(tfsheet::field_text(name_row[0][0].value_or("").c_str(), 30));
        EXPECT_NE(pdf_text(1).find(race_name), std::string::npos) << race_name;
    }
}

}  // namespace
