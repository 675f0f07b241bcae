#pragma once
// The main program's start-up and shut-down, and what all its windows share:
// the one data context, the shared fonts, bitmaps and application colour,
// the accelerator table of the children and one menu per child kind. The
// program's application object runs DeskProgram; the tests run it on their
// own application object.
#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tfcore/ZOrivuDI.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tflogic/media.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/menu.h"

class QuietServerJob;

namespace tfdesk {

class DeskProgram {
public:
    DeskProgram();
    ~DeskProgram();
    DeskProgram(const DeskProgram&) = delete;
    DeskProgram& operator=(const DeskProgram&) = delete;

    // Start-up in the system's order; false ends the program (a second copy,
    // a data context that cannot be opened, a window that cannot be made).
    bool start(ui::Application& app);
    // Shut-down: the window if it is still open, the loader thread, the
    // previous-day comments and the photo index, then the data context.
    void stop();

    CMainFrame* frame() const { return frame_.get(); }
    // The program ends its loop when the window is gone (tests keep theirs).
    bool quit_when_closed = false;
    // The data folder used at start-up.
    std::string data_folder;

    // The shared objects.
    ZOrivuDI m_db;
    const ui::AcceleratorTable* m_hAccel = nullptr;
    int m_nMainShowCmd = 1;
    // The show command the program was started with.
    int start_show_command = 1;
    std::unique_ptr<ui::Font> m_fontGothic9, m_fontGothic11, m_fontPGothic9, m_fontPGothic12, m_fontPGothic9Bold,
        m_fontPGothic23Bold, m_fontGothic9Second, m_fontGothic8;
    std::vector<std::shared_ptr<ui::Bitmap>> m_bmpTrend;  // 5
    std::vector<std::shared_ptr<ui::Bitmap>> m_bmpMark;   // 9
    std::shared_ptr<ui::Bitmap> m_bmpPhoto;
    static constexpr ui::Color app_color = ui::rgb(2, 117, 250);
    bool m_bTodayRunning = false;

    // The loaded menu of a child kind's menu resource (shared by its windows).
    std::shared_ptr<ui::Menu> menu(int id) const;

    // Another program has registered data: the search years are clamped
    // again, the period items list the years there are now, and the open
    // date dialogs, race lists and the extension box read theirs again.
    void data_registered();

    // Files named on the command line: bet lists (*.kmi) join the queue of
    // lists that go to the voting dialog one after another, from the event
    // loop at rest, with those later starts hand on; anything else is
    // passed over.
    void open_files(const std::vector<std::string>& args);
    // A second copy's bet lists (its command line), handed to the running
    // copy to open; a box for each one none took.
    void hand_on_bet_lists(const std::vector<std::string>& args);

    // What the loader thread runs (the paddock-photo index); set before start.
    std::function<void()> photo_loader = [] { read_photoindex(); };
    // Whether the photo loader has been started and has not ended yet.
    bool photo_loader_running() const { return photo_ended_ && !*photo_ended_; }
    // Set once stop has closed the window and lets go of the rest.
    bool stopping() const { return stopping_; }
    // Whether the start-up update check has not answered yet.
    bool update_check_running() const;

private:
    void create_shared_objects();
    void load_menus();
    void add_period_menus();
    std::unique_ptr<CMainFrame> frame_;
    std::map<int, std::shared_ptr<ui::Menu>> menus_;
    std::thread photo_;
    std::shared_ptr<std::atomic<bool>> photo_ended_;
    // The start-up update check while it asks (update.h).
    std::unique_ptr<QuietServerJob> update_job_;
    std::atomic<bool> stopping_ = false;
    bool context_ = false;
    bool first_copy_ = false;  // holds the program's place (find_prev_wnd)
};

// The running program (the application object's), or null.
DeskProgram* desk();

// The program folder with a trailing separator, as the system writes it.
std::string program_folder();

}  // namespace tfdesk
