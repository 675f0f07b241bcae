#pragma once
// The batch predictor's start-up: one copy, the profile, the data folder and
// its context, the outside betting program's folder and the betting
// client's cache folder; then the main dialog until it closes.
#include <memory>
#include <string>

#include "tfcore/ZOrivuDI.h"

namespace ui {
class Application;
}

namespace tfbatch {

class CBatchDlg;

// The drive and folder part of PATPATH of the main program's option key,
// for set_patpath; empty when it is not set.
std::string patpath_folder();
// The common start-up steps after the single-copy check; false (after the
// context's error text, shown through the message box) when the data
// context cannot be opened.
bool open_context(ZOrivuDI& db);

class BatchProgram {
public:
    BatchProgram();
    ~BatchProgram();
    BatchProgram(const BatchProgram&) = delete;
    BatchProgram& operator=(const BatchProgram&) = delete;

    // false ends the program (another copy runs, or the data context cannot
    // be opened).
    bool start(ui::Application& app);
    // The main dialog, modally; its end code.
    int run();
    void stop();

    ZOrivuDI& db() { return db_; }
    CBatchDlg* dialog() const { return dialog_.get(); }

private:
    ui::Application* app_ = nullptr;
    ZOrivuDI db_;
    bool open_ = false;
    bool first_copy_ = false;  // holds the program's place (find_prev_wnd)
    std::unique_ptr<CBatchDlg> dialog_;
};

}  // namespace tfbatch
