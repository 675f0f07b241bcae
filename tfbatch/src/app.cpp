// The batch predictor's start-up and shut-down.
#include "tfbatch/app.h"

#include "tfbase/CRegistryKey.h"
#include "tfbatch/dialogs.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/patodds.h"
#include "tfwager.h"
#include "ui/app.h"
#include "ui/program.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfbatch {

// Starts the batch predictor, runs its main dialog and shuts it down again. BatchProgram calls
// start, run and stop in that order, and its destructor also calls stop. The flags open_ and
// first_copy_ record how far start came, so stop undoes just those steps and may be called twice.
std::string patpath_folder() {
    std::string path;
    CRegistryKey key;
    if (key.create(RegRoot::current_user, "Software\\turfora\\q19a\\tfdesk\\option") == 0) {
        key.read_string("PATPATH", path);
        key.close();
    }
    // Up to and with the last separator, found character by character.
    std::size_t end = 0;
    // A double-byte Japanese character may have 0x5C, the backslash, as its second byte, so
    // stepping by bytes could cut inside one. "C:\data\pat" gives "C:\data\", "C:pat" gives "C:",
    // and a bare name gives an empty string.
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) end = i + 1;
        i += static_cast<std::size_t>(win::char_len(path.data() + i, path.data() + path.size()));
    }
    return path.substr(0, end);
}

bool open_context(ZOrivuDI& db) {
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tfbatch");
    if (!db.init(start_data_folder())) {
        win::message_box(db.initerrmessage(), "tfbatch", win::mb_ok | (db.nodata ? win::mb_iconinformation : win::mb_iconerror));
        return false;
    }
    if (std::string folder = patpath_folder(); !folder.empty()) set_patpath(folder.c_str());
    TFWAGER_SetDataSavePath(nullptr);
    return true;
}

BatchProgram::BatchProgram() = default;
BatchProgram::~BatchProgram() { stop(); }

bool BatchProgram::start(ui::Application& app) {
    app_ = &app;
    if (find_prev_wnd(4)) return false;
    // Set before the steps that can still fail, so that stop releases the claim after them too.
    first_copy_ = true;
    app.set_name("tfbatch");
    if (!ui::user_data_folder_ready(app)) return false;
    if (!open_context(db_)) return false;
    open_ = true;
    return true;
}

int BatchProgram::run() {
    if (!open_) return -1;
    dialog_ = std::make_unique<CBatchDlg>(db_);
    app_->set_main_window(dialog_.get());
    int r = dialog_->do_modal(nullptr);
    app_->set_main_window(nullptr);
    dialog_.reset();
    return r;
}

void BatchProgram::stop() {
    // The dialog was built on db_, so it must go before term.
    dialog_.reset();
    if (open_) {
        open_ = false;
        db_.term();
    }
    if (first_copy_) {
        first_copy_ = false;
        release_prev_wnd(4);
    }
}

}  // namespace tfbatch
