#pragma once
// What the benchmarks of the main program's windows share: a scratch folder
// of their own with the program, configuration and runtime folders, the
// world's data folder in the profile, no update check and no box stopping a
// run, and the program started offscreen.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tfdesk/shell/app.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfbench {

// A fresh folder /tmp/<name>.XXXXXX, or an empty path when none can be made.
inline std::filesystem::path bench_root(const std::string& name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The program's folders under root, offscreen, the data folder of `world`
// in the profile and no update check; a box is told on stderr and answered
// by its default.
inline void use_desk_folders(const std::filesystem::path& root, const std::filesystem::path& world) {
    for (const char* d : {"bin", "config", "run"}) std::filesystem::create_directories(root / d);
    setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    win::set_config_dir(root / "config");
    win::set_program_dir(root / "bin");
    win::RegKey k;
    k.create("Software\\turfora\\ZQB\\OPTION");
    k.set_string("PATH", win::from_fs_path(world / "data") + "\\");
    win::RegKey o;
    o.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
    o.set_dword("UPDATE", 2);
    win::set_message_box_hook([](void*, std::string_view text, std::string_view, unsigned flags) {
        std::fprintf(stderr, "box: %s\n", win::cp932_to_utf8(text).c_str());
        return win::default_answer(flags);
    });
}

// Starts the program without its photo loader; false, told, when it does not
// start.
inline bool start_desk(ui::Application& app, tfdesk::DeskProgram& program) {
    program.photo_loader = nullptr;
    if (program.start(app)) return true;
    std::fprintf(stderr, "the program did not start\n");
    return false;
}

}  // namespace tfbench
