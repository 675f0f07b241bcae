// Start-up and shut-down of the theory editor (app.h).
#include "tftheory/app.h"

#include "tfbuild/ids.h"
#include "tfcore/KTheories.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tftheory/ids.h"
#include "ui/menu.h"
#include "ui/program.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tftheory {

TheoryProgram::TheoryProgram() = default;
TheoryProgram::~TheoryProgram() { stop(); }

// Each step depends on the ones before it, and the first failure returns false. first_copy_ and
// open_ are set only after their step succeeded, so stop() can undo a start that got only part of
// the way.
bool TheoryProgram::start(ui::Application& app) {
    app_ = &app;
    if (find_prev_wnd(2)) return false;
    first_copy_ = true;
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tftheory");
    app.set_name("tftheory");
    if (!ui::user_data_folder_ready(app)) return false;
    register_resources();
    std::string folder = start_data_folder();
    if (!db_.init(folder)) {
        win::message_box(db_.initerrmessage(), "tftheory", win::mb_ok | (db_.nodata ? win::mb_iconinformation : win::mb_iconerror));
        return false;
    }
    open_ = true;
    theories_ = std::make_unique<KTheories>(&db_);
    // ctx_ only borrows these pointers; db_ and theories_ stay the owners and must outlive the
    // dialog that uses them.
    ctx_.db = &db_;
    ctx_.theories = theories_.get();
    // The first popup of menu 128, held for the whole run.
    if (auto menu = ui::res::load_menu(IDR_MAINFRAME); menu && menu->count() > 0 && menu->at(0).popup)
        ctx_.context_menu = menu->at(0).popup;
    return true;
}

int TheoryProgram::run() {
    if (!open_) return ui::id::cancel;
    dialog_ = std::make_unique<CTheoryListDlg>(ctx_);
    app_->set_main_window(dialog_.get());
    int r = dialog_->do_modal(nullptr);
    // The main window pointer is cleared before the dialog is deleted, so the application never
    // holds a dangling one.
    app_->set_main_window(nullptr);
    dialog_.reset();
    return r;
}

// Takes things down in the reverse order of their making: the dialog, the theories built on the
// database, then the database. The flags are cleared on the way, so a second call, such as the
// destructor's, does nothing more.
void TheoryProgram::stop() {
    dialog_.reset();
    theories_.reset();
    ctx_ = {};
    if (open_) {
        open_ = false;
        db_.term();
    }
    if (first_copy_) {
        first_copy_ = false;
        release_prev_wnd(2);
    }
}

}  // namespace tftheory
