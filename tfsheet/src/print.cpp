// The print driver: the exported entry points, the printer choice, the job
// with its pages in the order of kinds 1, 2, 4, 3, the modeless progress
// dialog with its cancel button, and the options callers set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tfsheet/driver.h"
#include "tfsheet/layout.h"
#include "tfsheet/pages.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "win/msgbox.h"

namespace {

using namespace tfsheet;

// Dialog styles of the resource: a modal frame, centred.
constexpr std::uint32_t ds_modal_frame = 0x80, ds_center = 0x800;

// Built once, on the first call. Control 1 is the cancel button; control 1000 is the line
// set_progress_text writes to.
const ui::DialogTemplate& progress_template() {
    static const ui::DialogTemplate t = [] {
        ui::DialogTemplate d;
        d.id = 101;
        d.caption = "新聞印刷";
        d.font_face = "ＭＳ Ｐゴシック";
        d.font_points = 9;
        d.style = ui::ws::popup | ui::ws::caption | ds_modal_frame | ds_center;
        d.cx = 151;
        d.cy = 51;
        d.controls = {
            ui::control(1, ui::ControlKind::push_button, "中止",
                        ui::ws::child_visible | ui::ws::tab_stop | ui::bs::def_push_button, 50, 30, 50, 14),
            ui::control(1000, ui::ControlKind::static_text, "", ui::ws::child_visible | ui::ss::left, 7, 7, 137, 18),
        };
        return d;
    }();
    return t;
}
const ui::TemplateRegistration progress_registration(progress_template());

// Named ahead because PrintState holds a pointer to it while its own members call state().
class ProgressDialog;

// The one print state of the process.
struct PrintState {
    ui::PrintSettings settings;  // the printer choice, kept between jobs
    // True once a print dialog was confirmed or SetPrintDlg accepted values; until then
    // choose_printer starts from defaults.
    bool ready = false;
    // Kept as a handle and looked up at each use, so no window pointer is stored across the job's
    // event handling. 0 means no owner.
    ui::Handle owner = 0;
    // Set by open_progress_dialog and cleared by close_progress_dialog. The job handles events
    // while it prints, so another print call can arrive in the middle; it is turned away by this
    // flag.
    bool running = false;
    bool cancel = false;
    std::unique_ptr<ProgressDialog> dialog;
    // False from the moment of a cancel, although dialog still holds the object until the job
    // closes it.
    bool dialog_alive = false;
    int made = 0;
    int interval = 60;
    int colour = 0;
    int bmargin = 0;
    // Entry k - 1 is nonzero when kind k is to be printed. set_printpage writes the first four.
    int kinds[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::string unattended_pdf;  // SetPrintToFile: no dialog, this PDF
};

// Allocated and not deleted, so static destruction at exit does not tear down the settings or a
// dialog.
PrintState& state() {
    static PrintState* s = new PrintState;
    return *s;
}

ui::Window* owner_window() { return ui::Window::from_handle(state().owner); }

void enable_owner() {
    if (ui::Window* w = owner_window()) w->enable(true);
}

class ProgressDialog : public ui::Dialog {
public:
    ProgressDialog() : Dialog(progress_template()) {}
    // After a cancel, destroy() is called again by close_progress_dialog and once more here, so it
    // has to accept a window that is already gone.
    ~ProgressDialog() override { destroy(); }

protected:
    bool on_init_dialog() override { return true; }
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        // Any command (the button, Enter, Esc) and a close cancel the job.
        if (m == ui::msg::command || m == ui::msg::close) {
            // The owner is enabled before the window goes, so that it can become active again. The
            // object itself must stay: this function is running on it, and resetting
            // state().dialog here would delete it under its own feet.
            PrintState& st = state();
            st.cancel = true;
            enable_owner();
            st.dialog_alive = false;
            destroy();
            return 0;
        }
        return Dialog::window_proc(m, w, l);
    }
};

// --- the job's helpers ---------------------------------------------------------------

int pump_print_messages() {
    // Answers 1 to go on and 0 after a cancel. The click reaches ProgressDialog::window_proc
    // inside process_events, which is why the flag is read a second time afterwards.
    PrintState& st = state();
    if (!st.cancel)
        if (ui::Application* app = ui::Application::instance()) app->process_events();
    return st.cancel ? 0 : 1;
}

bool print_abort_proc() { return pump_print_messages() != 0; }

// Handles events after the change, so the new text can be painted and a click on the button
// noticed. The dialog may therefore be cancelled by the time this returns. Without a live dialog
// nothing happens.
void set_progress_text(const std::string& text) {
    PrintState& st = state();
    if (!st.dialog || !st.dialog_alive) return;
    st.dialog->set_item_text(1000, text);
    pump_print_messages();
}

void show_page_progress(Layout& l) {
    char buf[64];
    // With the counter at 0, as both jobs set it at their start, the text speaks of page 1.
    std::snprintf(buf, sizeof buf, "%d頁印刷中です。", l.get_page_counter() + 1);
    set_progress_text(buf);
}

// Answers 0 when the job may go on and -1 when the dialog could not be created. Each 0 must be
// matched by close_progress_dialog, or later jobs are refused as still running.
int open_progress_dialog() {
    PrintState& st = state();
    st.running = true;
    if (!st.unattended_pdf.empty()) {
        // Nobody is there to watch or cancel.
        st.cancel = false;
        return 0;
    }
    auto d = std::make_unique<ProgressDialog>();
    if (!d->create_modeless(owner_window())) {
        // No job: the library stays ready for the next one.
        st.running = false;
        return -1;
    }
    ++st.made;
    // Cleared for each job; a cancel left from the last one would keep RacePages::start from
    // beginning a page.
    st.cancel = false;
    d->show();
    st.dialog = std::move(d);
    st.dialog_alive = true;
    // Disabling the owner makes the modeless dialog behave like a modal one: the events handled
    // during the job cannot operate the owner window.
    if (ui::Window* w = owner_window()) w->enable(false);
    return 0;
}

// Unattended jobs come here too: they have no dialog, but the running flag must still be cleared.
void close_progress_dialog() {
    PrintState& st = state();
    enable_owner();
    if (st.dialog) st.dialog->destroy();
    st.dialog.reset();
    st.dialog_alive = false;
    st.running = false;
}

// The layer's print dialog without page range or selection, opened on the
// last choice; the layout's orientation replaces the one chosen.
std::unique_ptr<ui::PrinterDC> choose_printer(bool setup, bool landscape) {
    // Null means the user left the dialog without confirming. In setup mode the dialog appears
    // even when an unattended PDF is set.
    PrintState& st = state();
    if (!st.ready) {
        st.settings = ui::PrintSettings{};
        st.settings.copies = 1;
    }
    if (!setup && !st.unattended_pdf.empty()) {
        // Works on a copy, so the PDF path and the orientation do not overwrite the choice kept
        // for later jobs.
        ui::PrintSettings s = st.settings;
        s.pdf_path = st.unattended_pdf;
        s.printer_name.clear();
        s.landscape = landscape;
        return std::make_unique<ui::PrinterDC>(s);
    }
    ui::PrintDialog dlg(owner_window(), false);
    dlg.settings() = st.settings;
    dlg.set_setup_mode(setup);
    dlg.set_job_orientation(landscape ? ui::PrintDialog::Orientation::landscape
                                      : ui::PrintDialog::Orientation::portrait);
    if (!dlg.run()) return nullptr;
    // Stored only after a confirmation; leaving the dialog keeps the previous choice.
    st.settings = dlg.settings();
    st.ready = true;
    return dlg.create_dc();
}

// Without an owner the application's main window is taken, and without an application the handle
// is 0.
void remember_owner(ui::Window* owner) {
    if (!owner)
        if (ui::Application* app = ui::Application::instance()) owner = app->main_window();
    state().owner = owner ? owner->handle() : 0;
}

// The pages of one loaded race, kinds 1, 2, 4, 3. Answers false when the
// job must end: a page end failed, or (in a list) the user cancelled
// during the main card.
class RacePages {
public:
    // Holds references only, so the device, layout and record must outlive it. record is null in
    // jobs over race codes.
    RacePages(ui::PrinterDC& dc, Layout& l, const BatchResultRecord* record)
        : dc_(dc), l_(l), record_(record), drawers_(page_drawers(l.tate())) {}

    // Ends the page that is open, if any.
    bool end() {
        // No open page counts as success, so print() can call this after a failed start(). The
        // flag is cleared first, so a failing end_page is not tried twice.
        if (!open_) return true;
        open_ = false;
        return dc_.end_page() > 0;
    }
    bool cancelled_in_card() const { return cancelled_in_card_; }

    bool print(bool list) {
        PrintState& st = state();
        // What the main card's odds blocks leave for the training page
        // belongs to this race: a job without a main card finds nothing of
        // an earlier race's or job's card.
        drawers_.reset_card(l_);
        // A failed start() does not end the race: end() then has nothing to close and the next
        // kind is tried. After a cancel on a later page every further start() fails too, print()
        // can still answer true, and list_job stops at its own test of the flag.
        if (is_page_selected(1)) {
            if (start()) {
                show_page_progress(l_);
                l_.draw_frame_labels(dc_);
                // The flag is tested before each step because show_page_progress handles events,
                // and so does the abort procedure while drawing.
                if (!st.cancel) l_.draw_main_card(dc_, is_page_selected(2), record_);
                if (!st.cancel) l_.draw_grid_lines(dc_);
                if (st.cancel) {
                    cancelled_in_card_ = true;
                    if (list) end();
                    return false;
                }
            }
            if (!end()) return false;
        }
        // Without odds, kinds 2 and 4 are left out even when selected; kind 3 is still printed.
        const bool odds = get_pat_odds() != nullptr;
        if (is_page_selected(2) && odds) {
            if (start()) {
                show_page_progress(l_);
                drawers_.odds_page(l_, dc_, record_);
            }
            if (!end()) return false;
        }
        if (is_page_selected(4) && odds) {
            // Each call gets the position the last one answered, and 0 or less ends the loop.
            // Answers of 30 and then 0 give two pages, the second starting from 30.
            int position = 0;
            do {
                if (!start()) break;  // no page to draw on: the position would never move
                show_page_progress(l_);
                position = drawers_.trio_page(l_, dc_, position, record_);
                if (!end()) return false;
            } while (position > 0);
        }
        if (is_page_selected(3)) {
            if (start()) {
                show_page_progress(l_);
                // The last argument follows the selection of kind 2, not whether its page was
                // printed; for a tate layout it is false.
                drawers_.training_page(l_, dc_, l_.tate() ? false : is_page_selected(2) != 0);
            }
            // A list closes the page here, so the next race starts with none open. A single race
            // leaves it to the end() call in one_race.
            if (list && !end()) return false;
        }
        return true;
    }

private:
    // No page is begun after the user cancelled.
    bool start() {
        open_ = !state().cancel && dc_.start_page() > 0;
        return open_;
    }
    ui::PrinterDC& dc_;
    Layout& l_;
    const BatchResultRecord* record_;
    PageDrawers& drawers_;
    bool open_ = false;
    bool cancelled_in_card_ = false;
};

// The job's name in the print queue and the title of a PDF.
constexpr const char* kDocName = "新聞印刷";
constexpr const char* kMissingData =
    "ﾃﾞｰﾀが不足しています。\n新聞印刷には以下のﾃﾞｰﾀが必要です。\n"
    "　出馬表・予想ｵｯｽﾞ・競走馬（出走全馬分）\n登録されているﾃﾞｰﾀを確認してください。\n";

// Answers 1 when another job is running, -1 when the progress dialog or the race data is missing,
// otherwise 0. That 0 also covers a printer dialog left unconfirmed and a job cancelled on the
// way. The tate flag selects both landscape paper and the layout.
int one_race(ui::Window* owner, const char* racecode, bool tate) {
    PrintState& st = state();
    if (st.running) return 1;
    remember_owner(owner);
    std::unique_ptr<ui::PrinterDC> dc = choose_printer(false, tate);
    if (!dc) return 0;
    if (open_progress_dialog() < 0) return -1;
    set_progress_text("出馬表データ検索中です。");
    if (load_race_data(racecode) != 0) {
        // Closed before the message, so the owner is enabled again when the box opens over it. No
        // document has been started at this point.
        close_progress_dialog();
        win::message_box(reinterpret_cast<void*>(static_cast<std::uintptr_t>(st.owner)), kMissingData, "ｴﾗｰ",
                         win::mb_ok | win::mb_iconinformation);
        return -1;
    }
    Layout& l = layout_of(tate);
    l.prepare_page_frame(*dc);
    // Set before start_doc, so a cancel can take effect from the first page on.
    dc->set_abort_proc(print_abort_proc);
    l.set_page_counter(0);
    if (dc->start_doc(kDocName) > 0) {
        RacePages pages(*dc, l, nullptr);
        pages.print(false);
        // The page left open (the last, or the one a cancel stopped), and
        // only an open one.
        pages.end();
    }
    dc->end_doc();
    close_progress_dialog();
    release_race_data();
    l.release_layout_fonts();
    return 0;
}

// A list job over race codes or batch-result records.
int list_job(ui::Window* owner, int count, const char* codes, const BatchResultRecord* records, bool tate) {
    // Takes either codes or records; records win if both are given. The answers are those of
    // one_race, except that a race without data does not fail the job.
    PrintState& st = state();
    if (st.running) return 1;
    remember_owner(owner);
    std::unique_ptr<ui::PrinterDC> dc = choose_printer(false, tate);
    if (!dc) return 0;
    if (open_progress_dialog() < 0) return -1;
    // With no input the document is still opened and ended, without a page.
    if ((!codes && !records) || count < 0) count = 0;
    Layout& l = layout_of(tate);
    dc->set_abort_proc(print_abort_proc);
    // Reset once for the list, not for each race.
    l.set_page_counter(0);
    if (dc->start_doc(kDocName) > 0) {
        for (int i = 0; i < count; ++i) {
            if (st.cancel) break;
            // Twelve characters and a terminating zero.
            char code[13] = {};
            const BatchResultRecord* record = records ? records + i : nullptr;
            // RACECD may be shorter than 12 characters, or fill them with no terminator. The plain
            // codes are packed 12 bytes apart without separators, so race i = 2 starts at byte 24
            // and the buffer must hold 12 * count bytes.
            if (record) std::memcpy(code, record->RACECD, strnlen(record->RACECD, 12));
            else std::memcpy(code, codes + 12 * static_cast<std::size_t>(i), 12);
            char text[64];
            std::snprintf(text, sizeof text, "データ検索中です。(%d/%d)", i + 1, count);
            set_progress_text(text);
            if (load_race_data(code) != 0) {
                // A race that cannot be loaded gets a page of its own instead of a message box,
                // which would hold up the list. The job then goes on, unless that page cannot be
                // ended.
                if (dc->start_page() > 0) {
                    page_drawers(tate).failure_page(l, *dc, code);
                    if (dc->end_page() <= 0) break;
                }
                continue;
            }
            l.prepare_page_frame(*dc);
            RacePages pages(*dc, l, record);
            bool go_on = pages.print(true);
            // Released before the break is considered, so a race that ends the job does not stay
            // loaded.
            release_race_data();
            if (!go_on) break;
        }
    }
    dc->end_doc();
    l.release_layout_fonts();
    close_progress_dialog();
    return 0;
}

// Turns away NaN and the infinities.
bool usable(double v) { return std::isfinite(v); }

}  // namespace

namespace tfsheet {

// Null after a cancel, even while the object still exists. The state keeps ownership, and the
// pointer dies with the job.
ui::Dialog* progress_dialog() {
    PrintState& st = state();
    return st.dialog_alive ? st.dialog.get() : nullptr;
}
int progress_dialogs_made() { return state().made; }
bool job_running() { return state().running; }
// Kinds count from 1; anything outside 1 to 10 is not selected.
int is_page_selected(int kind) { return kind >= 1 && kind <= 10 && state().kinds[kind - 1] ? 1 : 0; }

}  // namespace tfsheet

// --- exports -------------------------------------------------------------------------

bool SheetPrinter::empty() const {
    // True only when every field is zero, empty or false. One set field, such as copies = 1, is
    // enough to make it a choice.
    return printer.empty() && pdf_path.empty() && paper_width_mm == 0 && paper_height_mm == 0 &&
           margin_left_mm == 0 && margin_top_mm == 0 && margin_right_mm == 0 && margin_bottom_mm == 0 &&
           copies == 0 && !color;
}

int PrintHorseNews(ui::Window* owner, const char* racecode) { return one_race(owner, racecode, false); }
int PrintHorseNewsTate(ui::Window* owner, const char* racecode) { return one_race(owner, racecode, true); }
int PrintMulutiPageHorseNews(ui::Window* owner, int count, const char* racecodes) {
    return list_job(owner, count, racecodes, nullptr, false);
}
int PrintMulutiPageHorseNewsTate(ui::Window* owner, int count, const char* racecodes) {
    return list_job(owner, count, racecodes, nullptr, true);
}
int PrintMulutiPageHorseNewsWY(ui::Window* owner, int count, const BatchResultRecord* records) {
    return list_job(owner, count, nullptr, records, false);
}
int PrintMulutiPageHorseNewsWYTate(ui::Window* owner, int count, const BatchResultRecord* records) {
    return list_job(owner, count, nullptr, records, true);
}

// Before any choice it gives the defaults with one copy. A path from SetPrintToFile does not show
// up here.
SheetPrinter* GetPrintDlg(SheetPrinter* out) {
    if (!out) return out;
    PrintState& st = state();
    ui::PrintSettings s = st.ready ? st.settings : ui::PrintSettings{};
    out->printer = s.printer_name;
    out->pdf_path = s.pdf_path;
    out->paper_width_mm = s.paper_width_mm;
    out->paper_height_mm = s.paper_height_mm;
    out->margin_left_mm = s.margin_left_mm;
    out->margin_top_mm = s.margin_top_mm;
    out->margin_right_mm = s.margin_right_mm;
    out->margin_bottom_mm = s.margin_bottom_mm;
    out->copies = st.ready ? s.copies : 1;
    out->color = s.color;
    return out;
}

// Answers 0 and changes nothing for a null or empty value or a PDF folder that does not exist.
// Other bad values are replaced, not refused. A PDF path takes precedence over a printer name.
int SetPrintDlg(const SheetPrinter* value) {
    if (!value || value->empty()) return 0;
    ui::PrintSettings s;
    if (!value->pdf_path.empty()) {
        // A PDF goes into a folder that exists, or nowhere.
        std::error_code ec;
        auto folder = std::filesystem::path(value->pdf_path).parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return 0;
        s.pdf_path = value->pdf_path;
    } else if (!value->printer.empty()) {
        auto known = ui::printer_names();
        // An unknown printer is the default one.
        if (std::find(known.begin(), known.end(), value->printer) != known.end()) s.printer_name = value->printer;
    }
    double w = value->paper_width_mm, h = value->paper_height_mm;
    auto paper_ok = [](double v) { return usable(v) && v >= 50 && v <= 2000; };
    // Both sides must fit, or A4 is used: 100 by 20 becomes 210 by 297. The shorter side is stored
    // as the width, so 297 by 210 also becomes 210 by 297; the orientation comes from the job.
    if (paper_ok(w) && paper_ok(h)) {
        s.paper_width_mm = std::min(w, h);
        s.paper_height_mm = std::max(w, h);
    } else {
        s.paper_width_mm = 210;
        s.paper_height_mm = 297;
    }
    // Margins leave a printable area: each within a quarter of the short side.
    const double most = s.paper_width_mm / 4;
    // On A4 the limit is 52.5, and a margin of 60 becomes 5, not 52.5. The smallest paper, 50
    // wide, has a limit of 12.5, so the 5 always fits.
    auto margin = [&](double v) { return usable(v) && v >= 0 && v <= most ? v : 5.0; };
    s.margin_left_mm = margin(value->margin_left_mm);
    s.margin_top_mm = margin(value->margin_top_mm);
    s.margin_right_mm = margin(value->margin_right_mm);
    s.margin_bottom_mm = margin(value->margin_bottom_mm);
    s.copies = std::clamp(value->copies, 1, 999);
    s.color = value->color;
    PrintState& st = state();
    // Stored only now, after the checks that can refuse the call. From here on choose_printer
    // starts from these values.
    st.settings = s;
    st.ready = true;
    return 1;
}

// The path stays in force for all later jobs until a null or empty one clears it. A refused path
// leaves the earlier one in place.
int SetPrintToFile(const char* pdf_path) {
    PrintState& st = state();
    if (!pdf_path || !*pdf_path) {
        st.unattended_pdf.clear();
        return 1;
    }
    std::error_code ec;
    auto folder = std::filesystem::path(pdf_path).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return 0;
    st.unattended_pdf = pdf_path;
    return 1;
}

// The device that choose_printer creates is dropped at once; what counts is the choice it stored.
// Answers 0 during a job or when the dialog is not confirmed.
int SetPrinterInfo(ui::Window* owner) {
    PrintState& st = state();
    if (st.running) return 0;
    remember_owner(owner);
    return choose_printer(true, false) ? 1 : 0;
}

// Like the two setters below, stores the value unchecked, answers it and keeps it between jobs.
int set_race_interval(int days) { return state().interval = days; }
int get_race_interval() { return state().interval; }
int set_color_mode(int mode) { return state().colour = mode; }
int get_color_mode() { return state().colour; }
int set_bmargin(int millimetres) { return state().bmargin = millimetres; }
int get_bmargin() { return state().bmargin; }
// Needs at least four entries, for kinds 1 to 4 in that order: {1, 0, 0, 1} selects kinds 1 and 4.
// Null keeps the present selection.
void set_printpage(const int* kinds) {
    if (!kinds) return;
    for (int i = 0; i < 4; ++i) state().kinds[i] = kinds[i];
}

// The options are stored before the direction is looked at and remain set after the call. A
// direction other than 0 or 1 prints nothing.
int print_race_card_sheet(ui::Window* main_window, const char* racecode, const SheetOptions& options) {
    set_race_interval(options.interval);
    set_color_mode(options.colour);
    set_bmargin(options.margin);
    set_printpage(options.kinds);
    if (options.direction == 0) return PrintHorseNews(main_window, racecode);
    if (options.direction == 1) return PrintHorseNewsTate(main_window, racecode);
    return 0;
}
