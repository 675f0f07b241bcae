// What every program does at its start before anything of its own, and at
// its end after everything of its own.
#include "ui/program.h"

#include <cerrno>
#include <string>
#include <vector>

#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/system.h"

namespace ui {

bool user_data_folder_ready(Application& app) {
    const win::DataFolderCheck c = win::check_user_data_dir();
    if (c.said.empty()) return true;
    const bool usable = c.state != win::DataFolderCheck::State::unusable;
    win::message_box(c.said, app.name(), win::mb_ok | (usable ? win::mb_iconinformation : win::mb_iconerror));
    if (!usable) app.stop_at_start(exit_data_folder);
    return usable;
}

void save_kept_settings() {
    const std::vector<win::UnsavedSettings> left = win::write_kept_settings();
    if (left.empty()) return;
    std::string text;
    for (const win::UnsavedSettings& u : left)
        text += win::from_fs_path(u.file) +
                (u.error == EWOULDBLOCK ? " は他のプログラムが使用中のため、書き込めません。\n" : " に書き込めません。\n");
    text += "このプログラムで変えた設定のうち、まだ書き込んでいないものは保存されません。";
    win::message_box(text, win::program_name(), win::mb_ok | win::mb_iconwarning);
}

}  // namespace ui
