#pragma once
// The progress window "実行中" (template 133): one per process, shown over
// its owner while a run predicts its lines or the mail goes out. It pumps
// the thread's messages, so the program stays responsive; "中断" sets the
// process-wide cancel flag. The owner is disabled while it is open.
#include <string>

namespace ui {
class Dialog;
class Window;
}  // namespace ui

namespace tfbatch {

// Clears the cancel flag; true when the window is (or already was) open.
bool progress_open(ui::Window* owner);
// The bar at position x 100 / total (0 for total 0) and the text, then the
// waiting messages; answers non-zero once the user cancelled.
int progress_step(int position, int total, const std::string& text);
void progress_enable_cancel(bool on);
void progress_close();
// Handles every waiting message unless cancelled; whether the work may go on.
bool pump_messages();
// The open window (null when closed), and the cancel flag.
ui::Dialog* progress_window();
bool progress_cancelled();

}  // namespace tfbatch
