#pragma once
// The back-test (回収率計算): the theory choice dialog that the back-test
// and the predictions share, the run with its progress dialog, and the
// state of the one run a process may have under way.
//
//  - CTheorySelDlg (205 "ユーザ理論指定"): lists the user's theories and
//    answers the chosen theory's number; before it lists anything it
//    imports the older theory file once (convert_old_theories).
//  - CKaishuDlg: the same dialog titled "回収率計算"; its OK runs the
//    back-test over the search window's races and keeps its KKaishu across
//    attempts until a finished run hands it to the result window.
//  - CKaishuProgressDlg (209 "回収率計算実行中"): shown for one run; its
//    "中断" button and Esc set the cancel flag.
//  - kaishu_progress: the back-test's progress callback; it shows each race
//    at once (repainting what changed) and lets every window work while the
//    run goes on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog.h"

class KKaishu;
class KTheories;
class KSearchDetailRace;
struct KKaishuRakuRakuInfo;

namespace tfdesk {

class CFindFrame;

// --- the run under way -----------------------------------------------------------------

// One for the whole process: the message pump of a run lets every window
// work, so the state says whether a run is going on anywhere.
struct KaishuRunState {
    bool running = false;
    int cancel = 0;
    // The tick count (win::tick_count, which tests may fix and move) at
    // which the run began.
    std::uint32_t start_ticks = 0;
    std::chrono::steady_clock::time_point last_idle{};  // the pump's last idle round
    ui::Dialog* dialog = nullptr;  // the progress dialog of the run
    // What the dialog shows: only a change is set and repainted.
    std::string shown_time, shown_race;
    int shown_bar = -1;
    // The dialog's progress controls.
    ui::Dialog* controls_of = nullptr;
    ui::Window* time_ctl = nullptr;
    ui::Window* race_ctl = nullptr;
    ui::ProgressBar* bar = nullptr;
};
KaishuRunState& kaishu_run_state();
// A run is under way somewhere.
bool kaishu_running();
// Asks the run under way to stop before its next race (nothing without a
// run). Closing a search window or the program calls it first.
void cancel_run();
// A window's close asked during a run: the run is cancelled and the close
// waits until the run has unwound (true); false without a run.
bool defer_close_for_run(ui::Window& w);
bool close_pending();
// Posts the close of the windows that waited for the run.
void close_pending_windows();

// The time left of a run elapsed_ms into it at position of total: the
// races left (total - position + 1) at the pace of the races done so far
// (position - 1 of them in elapsed_ms), so the estimate moves only as the
// pace does. -1 up to the fifth position and before the first second.
long long kaishu_remaining_ms(long long elapsed_ms, int position, int total);
// The elapsed and remaining text of control 1630 for a run elapsed_ms into
// it at position of total: "%2d:%02d:%02d経過　", with a remaining time (0
// or more) "残り%2d:%02d:%02d　" in whole seconds (rounded), then " %d / %d".
std::string kaishu_progress_text(long long elapsed_ms, int position, int total, long long remaining_ms);
// The back-test's progress callback: 1 go on, 0 once the cancel flag is set.
int kaishu_progress(int position, int total, char* text);

// --- the theory choice ----------------------------------------------------------------

// The one-time import of the older theory file (THCONV under
// HKCU\Software\turfora\ZQB\OPTION): only into an empty theory store, THCONV
// written 1 either way; a key that cannot be opened reads 0, so the import
// is tried at every opening. Answers 1 when it ran the import.
int convert_old_theories();

class CTheorySelDlg : public ui::Dialog {
public:
    enum : int { IDD = 205, IDC_LIST = 2950 };
    explicit CTheorySelDlg(ui::Window* parent = nullptr);
    ~CTheorySelDlg() override;

    KTheories* m_pTheories = nullptr;  // the caller's
    int m_nCode = -1;                  // the chosen theory, -1 until OK
    std::string m_title;               // a derived dialog's window title

    static const char* const no_theory_text;
    static const char* const choose_text;

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    bool on_command(int id, int code, ui::Handle control) override;
    // The theories in store order, the index selected (-1: none).
    virtual void fill_list(int select);
    // The selection changed (nothing here).
    virtual void on_selection(int index);
};

// --- the back-test run ----------------------------------------------------------------

class CKaishuProgressDlg : public ui::Dialog {
public:
    enum : int { IDD = 209, IDC_MESSAGE = 3157, IDC_BAR = 3572, IDC_RACE = 4076, IDC_TIME = 1630 };
    explicit CKaishuProgressDlg(ui::Window* parent = nullptr);
    ~CKaishuProgressDlg() override;

    KTheories* m_pTheories = nullptr;
    KKaishu* m_pKaishu = nullptr;
    KSearchDetailRace* m_pSearch = nullptr;
    int m_nCode = -1;
    int m_nCount = 0;
    char* m_pCodes = nullptr;  // m_nCount × 12 characters
    KKaishuRakuRakuInfo* m_pRkrk = nullptr;

    // 0 finished, 1 cancelled, -1 not started.
    int exec(ui::Window* parent);
    int execrkrk(ui::Window* parent);

protected:
    void on_ok() override;
    void on_cancel() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    bool open(ui::Window* parent);
    void close_run();
};

class CKaishuDlg : public CTheorySelDlg {
public:
    explicit CKaishuDlg(ui::Window* parent = nullptr);
    ~CKaishuDlg() override;

    std::unique_ptr<KKaishu> m_pKaishu;  // kept across attempts
    KSearchDetailRace* m_pSearch = nullptr;
    int m_nCount = 0;
    CKaishuProgressDlg* m_pProgress = nullptr;  // during a run

    // The runs made (each counts a use of its theory).
    int runs() const { return runs_; }

protected:
    bool on_init_dialog() override;
    void on_ok() override;

private:
    int runs_ = 0;
};

// The race codes of a race search's results, 12 characters each.
std::string race_codes_of(KSearchDetailRace& search, int count);

// 32788 and 33076 of a race-search result window.
void run_kaishu(CFindFrame& from);
void run_kaishu_rkrk(CFindFrame& from);

}  // namespace tfdesk
