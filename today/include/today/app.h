#pragma once
// The race-day program's start-up and frame: one copy, the profile, the data
// folder and its context, the betting client's cache folder, cache age and
// odds wait, then the frame with its one document and view; the first load
// comes through WM_TODAY_LOAD posted to the frame.
#include <memory>
#include <string>

#include "tfbase/suite_names.h"
#include "tfcore/ZOrivuDI.h"
#include "ui/bars.h"
#include "ui/dialog.h"
#include "ui/frame.h"

namespace ui {
class Application;
}

namespace today {

class CTodayDoc;
class CTodayView;

// The title of the frame, whatever the document's name.
inline constexpr const char* frame_title = today_program_name;
// The program's profile key under the suite's ("turfora\Q19a\Today").
inline constexpr const char* profile_name = "Today";

// The data folder: "..\data\", or PATH of the main program's option key.
std::string data_folder_setting();

// The about box (100, "ターフォラ当日版のﾊﾞｰｼﾞｮﾝ情報").
class CAboutDlg : public ui::Dialog {
public:
    enum : int { IDC_ICON = 1001 };
    CAboutDlg();

protected:
    bool on_init_dialog() override;
};

class CMainFrame : public ui::FrameWnd {
public:
    CMainFrame(CTodayDoc& doc);
    ~CMainFrame() override;
    // Makes the window hidden (the program shows it); false when it or its
    // status bar could not be made.
    bool open();
    // The show command a stored placement asks for (-1: none stored).
    int placement_show() const { return placement_show_; }
    CTodayView* view() const { return view_.get(); }
    ui::StatusBar& status_bar() { return status_; }
    std::function<void()> closed;
    // 32773: the options' race-day pages; on OK the odds wait and the vote
    // dialog's title again.
    void options();
    // The status bar's text of a highlighted command.
    std::string message_string(int id) const override;

protected:
    bool on_create_client() override;
    void on_close() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CTodayDoc& doc_;
    std::unique_ptr<CTodayView> view_;
    ui::StatusBar status_;
    int placement_show_ = -1;
};

class TodayProgram {
public:
    TodayProgram();
    ~TodayProgram();
    TodayProgram(const TodayProgram&) = delete;
    TodayProgram& operator=(const TodayProgram&) = delete;

    bool quit_when_closed = false;
    // false ends the program (another copy runs, or the data context
    // cannot be opened).
    bool start(ui::Application& app);
    void stop();

    ZOrivuDI& db() { return db_; }
    CTodayDoc* document() const { return doc_.get(); }
    CMainFrame* frame() const { return frame_.get(); }

private:
    ZOrivuDI db_;
    bool open_ = false;
    bool first_copy_ = false;  // holds the program's place (find_prev_wnd)
    std::unique_ptr<CTodayDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace today
