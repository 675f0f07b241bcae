#pragma once
// The download program's start-up and shut-down: the single-instance
// check, the profile, the data folder and its session, the histories, the
// document and the window. The program's application object runs it; the
// tests run it on their own application object.
#include <memory>
#include <string>
#include <vector>

#include "tffetch/doc.h"
#include "tffetch/frame.h"
#include "ui/app.h"

namespace tffetch {

class FetchProgram {
public:
    FetchProgram();
    ~FetchProgram();
    FetchProgram(const FetchProgram&) = delete;
    FetchProgram& operator=(const FetchProgram&) = delete;

    // Start-up: false ends the program (a second copy, a refused or failed
    // session, a window that could not be made).
    bool start(ui::Application& app);
    // Shut-down: the window if it is still open, then the session.
    void stop();

    CTffetchDoc* doc() const { return doc_.get(); }
    CMainFrame* frame() const { return frame_.get(); }
    // The notice value read at start-up (URUSEEE, default 27).
    int notice = 27;
    // The program ends its loop when the window is gone (tests keep theirs).
    bool quit_when_closed = false;
    // The data folder used at start-up.
    std::string data_folder;

private:
    void wire();
    std::unique_ptr<CTffetchDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    bool session_ = false;
    bool first_copy_ = false;  // holds the program's place (find_prev_wnd)
};

// The start-up refusal for an init_db answer; empty for success.
std::string init_db_refusal(int result, const std::string& data_folder);

// In an installed suite whose default data folder does not exist yet, makes
// the user's data, database and download folders and answers the lines that
// say where they are; nothing elsewhere.
std::vector<std::string> make_user_folders(const std::string& data_folder);

}  // namespace tffetch
