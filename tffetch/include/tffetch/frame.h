#pragma once
// The download program's window: the frame with its toolbar, status bar and
// progress control, and the form view with the file page and the message
// page. The frame fills the document's list from the download folder and
// from dropped files and refuses to close while a job runs.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tffetch/dialogs.h"
#include "tffetch/doc.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/shell.h"

namespace tffetch {

// The file page (template 130): the archive list with its states.
class CFileInfoPage : public ui::Dialog {
public:
    CFileInfoPage();
    ~CFileInfoPage() override;
    ui::ListView* list() const { return list_view(1011); }

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;
};

// The message page (template 131): the time-stamped lines.
class CMessagePage : public ui::Dialog {
public:
    CMessagePage();
    ~CMessagePage() override;
    // The list, holding every line added (flush first).
    ui::ListBox* lines() const {
        flush();
        return list_box(1011);
    }
    // Adds a line (its stamp and text); the page keeps the newest limit
    // lines. The list learns of them at flush, which selects the last: a
    // registration adds one per record, far more than a screen shows.
    void add_line(std::string_view stamp, std::string_view text, int limit);
    // Tells the list of the lines added and dropped since it last heard.
    void flush() const;

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;

private:
    // The lines themselves, the oldest at first_: the list keeps no texts
    // (lbs::no_data) and asks for those of the rows it draws. A ring of the
    // limit's size, each new line written over the oldest one's string, so
    // that a line costs no allocation once the ring is full.
    std::vector<std::string> ring_;
    std::size_t first_ = 0, count_ = 0;
    const std::string& line(std::size_t i) const { return ring_[(first_ + i) % ring_.size()]; }
    // The oldest lines dropped since the list last heard (its rows still
    // count them).
    mutable int dropped_ = 0;
};

class CMainFrame;

class CTffetchView : public ui::FormView {
public:
    explicit CTffetchView(CTffetchDoc& doc);
    ~CTffetchView() override;

    // One time-stamped line in the message window; the text alone in the
    // status bar's message pane.
    void add_message(std::string_view text);
    // The state text of an entry's state.
    static const char* state_text(unsigned state);

    CFileInfoPage m_filePage;
    CMessagePage m_messagePage;
    int m_curTab = 0;
    ui::Dialog* m_curPage = nullptr;
    int m_lineLimit = line_default;
    int m_owrite = 0;
    // Selects a tab as the user does (and as the next and previous tab
    // commands do).
    void select_tab(int index);

    void on_update(ui::ViewBase* sender, ui::LParam hint, void* object) override;
    // The status bar's progress control at percent 0 to 100; -1 sets it to 0
    // and hides it. During a run it is shown and hidden with the lines.
    void show_progress(int percent);
    // Shows the lines added so far, the last one's text in the status bar
    // and the bar's last position.
    void flush_messages();

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;
    void on_timer(std::uintptr_t id) override;
    ui::LResult on_notify(const ui::NotifyHeader& h) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void place_page();
    void show_soon();
    void show_held_progress();
    CTffetchDoc& doc_;
    // During a run the lines and the bar are shown at most every 100 ms
    // (and by a timer after the last): a registration reports a line per
    // record.
    std::chrono::steady_clock::time_point shown_{};
    bool show_due_ = false;      // the timer runs
    std::string status_text_;    // the last line's text, for the status bar
    bool status_held_ = false;
    int progress_ = -1;          // the bar's last position, -1 hidden
    bool progress_held_ = false;
    std::time_t stamp_time_ = -1;  // the time stamp's second, and its text
    std::string stamp_;
};

class CMainFrame : public ui::FrameWnd {
public:
    explicit CMainFrame(CTffetchDoc& doc);
    ~CMainFrame() override;

    // Makes the window as start-up does: bars, view, placement, bar layout,
    // dropped files, the waiting archives' command and the one-time
    // notice (notice: the URUSEEE value read at start-up).
    bool open(int notice, int show_command);

    CTffetchView& view() { return *view_; }
    ui::ToolBar m_wndToolBar;
    ui::StatusBar m_wndStatusBar;
    std::unique_ptr<ui::ProgressBar> m_progress;

    // The download folder and whether an archive waits there.
    static std::string download_folder();
    static bool archive_waiting();
    // Called when the window is gone (the program ends its loop).
    std::function<void()> closed;
    // The import command: the waiting archives become the list.
    void OnImportWaiting();

protected:
    bool on_create_client() override;
    void on_close() override;
    void on_destroy() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void on_drop(const ui::DroppedFiles& drop);
    CTffetchDoc& doc_;
    std::unique_ptr<CTffetchView> view_;
};

// The menu, accelerators, toolbar (our own 16x15 images) and command
// strings of the program, registered once.
void register_resources();

}  // namespace tffetch
