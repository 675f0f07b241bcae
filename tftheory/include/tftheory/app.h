#pragma once
// Start-up and shut-down of the theory editor: one copy per user, the
// profile, the data folder, the data context, the theories object and the
// context menu, then the main dialog run modally as the main window.
#include <memory>
#include <string>

#include "tfcore/ZOrivuDI.h"
#include "tftheory/dialogs.h"
#include "ui/app.h"

namespace tftheory {

class TheoryProgram {
public:
    TheoryProgram();
    ~TheoryProgram();
    TheoryProgram(const TheoryProgram&) = delete;
    TheoryProgram& operator=(const TheoryProgram&) = delete;

    // Everything before the main dialog; false when the program must end
    // (another copy runs, the data context cannot open; said already).
    bool start(ui::Application& app);
    // Runs the main dialog modally as the main window until it ends;
    // answers its end code.
    int run();
    void stop();

    ZOrivuDI& db() { return db_; }
    TheoryContext& context() { return ctx_; }
    CTheoryListDlg* main_dialog() const { return dialog_.get(); }

private:
    ui::Application* app_ = nullptr;
    ZOrivuDI db_;
    std::unique_ptr<KTheories> theories_;
    TheoryContext ctx_;
    std::unique_ptr<CTheoryListDlg> dialog_;
    bool open_ = false;
    bool first_copy_ = false;  // holds the program's place (find_prev_wnd)
};

}  // namespace tftheory
