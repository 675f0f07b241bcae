#pragma once
// Coordination between the suite's programs of one user: single instance by
// program name, and one endpoint per session or registration of a data
// folder, through which a registration asks the others to release and
// reopen their modules, the first-instance role is handed on, and result
// totals are asked for. The transport is win/ipc.h; requests are answered on
// the user-interface thread, from the event loop and from the library's
// pumps (progress window, start-up window, wait_sleep).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/handle.h"

// The requests between programs.
inline constexpr unsigned WM_DB_RELEASE = 0x0400 + 101;
inline constexpr unsigned WM_DB_REOPEN = 0x0400 + 102;
inline constexpr unsigned WM_DB_FIRSTINSTANCE = 0x0400 + 103;
inline constexpr unsigned WM_DB_RESULTTOTAL = 0x0400 + 104;

// Program names by index 0 to 6; each names a lock file and a property.
extern const char* const app_mutex_names[7];

// 0: this copy is the first of its program; 1: another copy runs (its
// marked window is asked to come to the front).
int find_prev_wnd(int index);
// The program's copy in this process ends: its lock and its endpoint go and
// its windows lose the mark, so the next copy (a later start in this process
// as well as another process) is the first.
void release_prev_wnd(int index);
// 1 when a window of the program carries its property (in any process).
int find_wnd(int index);
// This process's window carrying the program's property, or 0.
ui::Handle find_hwnd(int index);
// Asks the program's marked window to close: 1, or 0 when none answered.
int exit_app(int index);
// Files a later start of the program hands to its running copy (CP932
// paths, absolute), and the files its own start names (queue_files): every
// one is taken into one queue, and the hook gets them one at a time, in
// their order, from the event loop at rest (ui::run_at_rest): never inside
// a pump or a modal wait, and never while the file before is still being
// opened (its questions are answered first). One hook per program; empty
// for none, which also forgets the files waiting. Set it before the window
// is marked (set_prop), so that a copy that can be found also takes files.
void on_files_handed(int index, std::function<void(const std::string&)> hook);
// The program's own files join the queue (its command line).
void queue_files(int index, const std::vector<std::string>& paths);
// The files taken and not yet given to the hook, in their order (what one
// answer about the file being opened may stand for).
std::vector<std::string> files_waiting(int index);
// A later start hands its files to the program's running copy, in requests
// of at most a message's size, each waiting up to hand_wait_ms for a copy
// busy with something else: the number taken, from the first (0 when none
// runs or it takes no files).
int hand_files(int index, const std::vector<std::string>& paths);
inline constexpr int hand_wait_ms = 20000;
// Marks a window of this process as the program's (value index + 1).
int set_prop(ui::Handle window, int index);
std::intptr_t remove_prop(ui::Handle window, int index);

// After another program of the folder has registered data (the reopen
// request, also without a release before it), the program's hook runs from
// its event loop once the read it kept has ended, so that what it lists of
// days and years is read again. One hook; empty for none.
void on_data_registered(std::function<void()> hook);
// The download program at the end of a registration run: every other
// program of the folder is sent the reopen request. The number asked.
int tell_data_registered();

int is_locked();
int is_1stinstance();
int reg_run_possible(const char* starter);
int begin_result_total();
int end_result_total();
int is_result_total(const char* folder);
