#pragma once
// The print job's own state, for the library's tests: the progress dialog
// while it exists and how many were made.
namespace ui {
class Dialog;
}

namespace tfsheet {

// The progress dialog "新聞印刷" (resource 101) while a job shows it.
ui::Dialog* progress_dialog();
// Progress dialogs made since the library was loaded.
int progress_dialogs_made();
// A job is running.
bool job_running();
// Whether page kind 1 to 10 is selected.
int is_page_selected(int kind);

}  // namespace tfsheet
