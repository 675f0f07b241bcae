// What every program does at its start before anything of its own.
#include "ui/program.h"

#include "win/msgbox.h"
#include "win/path.h"

namespace ui {

bool user_data_folder_ready(Application& app) {
    const win::DataFolderCheck c = win::check_user_data_dir();
    if (c.said.empty()) return true;
    const bool usable = c.state != win::DataFolderCheck::State::unusable;
    win::message_box(c.said, app.name(), win::mb_ok | (usable ? win::mb_iconinformation : win::mb_iconerror));
    if (!usable) app.stop_at_start(exit_data_folder);
    return usable;
}

}  // namespace ui
