#pragma once
// A program of an installed suite started by a user whose data folder
// cannot be used: XDG_DATA_HOME names a file. The program folder is taken
// as an installed one's, the runtime and configuration folders are the
// test's own; everything is put back when the object goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "ui/app.h"
#include "win/path.h"
#include "win/text.h"

namespace testsupport {

class UnusableDataFolder {
public:
    UnusableDataFolder() {
        namespace fs = std::filesystem;
        for (const char* v : {"XDG_DATA_HOME", "HOME", "TURFORA_RUNTIME_DIR", "TURFORA_PROGRAM_DIR"}) {
            const char* was = std::getenv(v);
            saved_[v] = was ? std::optional<std::string>(was) : std::nullopt;
        }
        program_dir_ = win::program_dir();
        installed_ = win::installed_suite();
        fs::create_directories(tmp.path / "home");
        fs::create_directories(tmp.path / "run");
        fs::create_directories(tmp.path / "bin");
        std::ofstream(xdg) << "a file, not a folder\n";
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        setenv("HOME", (tmp.path / "home").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (tmp.path / "run").c_str(), 1);
        unsetenv("TURFORA_PROGRAM_DIR");
        win::set_program_dir(tmp.path / "bin", true);
    }
    ~UnusableDataFolder() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        win::set_program_dir(program_dir_, installed_);
        if (ui::Application* app = ui::Application::instance()) app->stop_at_start(0);
    }
    UnusableDataFolder(const UnusableDataFolder&) = delete;
    UnusableDataFolder& operator=(const UnusableDataFolder&) = delete;

    // What a program says of it (CP932), worked out by hand.
    std::string said() const {
        const std::string folder = win::from_fs_path(xdg / "turfora");
        return "利用者のデータフォルダ <" + folder + "> を使えません。\n<" + win::from_fs_path(xdg) +
               "> はフォルダではありません。\n\n"
               "環境変数 XDG_DATA_HOME に自分が書き込めるフォルダを設定するか、"
               "このフォルダを使えるようにしてから起動してください。";
    }

    TempDir tmp{"turfora-unusable"};
    std::filesystem::path xdg = tmp.path / "data home";

private:
    std::map<std::string, std::optional<std::string>> saved_;
    std::filesystem::path program_dir_;
    bool installed_ = false;
};

}  // namespace testsupport
