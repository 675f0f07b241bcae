#pragma once
// A case under a real X server with a window manager: Xvfb on a display it
// picks itself with openbox managing it, the case run again alone in a
// process of its own on that display (in_fresh_process), and the window
// manager's close of a window as a person asks it: the window activated,
// then Alt+F4, which openbox sends the window as WM_DELETE_WINDOW.
//
//     std::string skipped;
//     if (!testsupport::on_openbox_display(skipped)) {
//         if (!skipped.empty()) GTEST_SKIP() << skipped;
//         return;
//     }
//     ... the body, on the display ...
//     testsupport::close_as_the_window_manager(widget, [&] { return closed; });
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fresh_process.h"
#include "gui_support.h"
#include "scratch.h"
#include "ui/app.h"
#include "x_server.h"

extern char** environ;

namespace testsupport {

// The display's window manager manages once it answers for its desktops.
inline bool openbox_manages(const std::string& xdotool, const std::vector<std::string>& env) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        ChildProcess ask({xdotool, "get_num_desktops"}, env);
        if (auto st = ask.wait(10s); st && WIFEXITED(*st) && WEXITSTATUS(*st) == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// In the test's process: the display made, the case run there, false
// answered (skipped says why it could not run, "" when it ran). In the
// case's own process on the display: true.
inline bool on_openbox_display(std::string& skipped) {
    skipped.clear();
    if (const char* f = std::getenv("TURFORA_FRESH_CASE"); f && *f) return true;
    const std::string xdotool = on_path("xdotool"), openbox = on_path("openbox");
    if (on_path("Xvfb").empty() || xdotool.empty() || openbox.empty()) {
        skipped = "Xvfb, openbox and xdotool are needed (scripts/setup installs them)";
        return false;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    Xvfb x(env);
    if (x.display().empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return false;
    }
    env.push_back("DISPLAY=" + x.display());
    // Openbox writes its messages to a log in its cache folder: one of its
    // own, not the one every openbox of the user's shares.
    const std::filesystem::path wm_dir = scratch_dir("openbox");
    std::vector<std::string> wm_env = env;
    wm_env.push_back("XDG_CACHE_HOME=" + (wm_dir / "cache").string());
    ChildProcess wm({openbox}, wm_env, wm_dir / "openbox.err");
    if (!openbox_manages(xdotool, env)) {
        std::string said;
        for (const char* f : {"openbox.err", "cache/openbox/openbox.log"}) {
            std::ifstream in(wm_dir / f);
            said += std::string(std::istreambuf_iterator<char>(in), {});
        }
        const bool running = wm.running();
        const auto status = running ? std::nullopt : wm.wait(std::chrono::milliseconds(0));
        ADD_FAILURE() << "openbox did not start on " << x.display()
                      << (running ? " (still running)"
                          : status ? " (ended, status " + std::to_string(*status) + ")"
                                   : std::string())
                      << ": " << said;
        return false;
    }
    std::optional<std::string> old_display, old_platform;
    if (const char* d = std::getenv("DISPLAY")) old_display = d;
    if (const char* p = std::getenv("QT_QPA_PLATFORM")) old_platform = p;
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    in_fresh_process();
    // This process's later cases keep the settings they had.
    for (auto [name, value] : {std::pair{"DISPLAY", &old_display}, std::pair{"QT_QPA_PLATFORM", &old_platform}}) {
        if (*value) setenv(name, (*value)->c_str(), 1);
        else unsetenv(name);
    }
    return false;
}

// The window shown and managed, activated, then Alt+F4 pressed as a person
// presses it; true once done() holds. The program's loop runs meanwhile:
// xdotool waits on the window manager, which may wait on this program.
inline bool close_as_the_window_manager(QWidget& window, const std::function<bool()>& done) {
    ui::Application& app = guitest::app();
    const std::string xdotool = on_path("xdotool");
    if (!app.run_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000)) {
        ADD_FAILURE() << "the window was never shown";
        return false;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    auto ran = [&](const std::vector<std::string>& argv) {
        ChildProcess p(argv, env);
        if (!app.run_until([&] { return !p.running(); }, 30000)) return false;
        const auto st = p.wait(std::chrono::milliseconds(0));
        return st && WIFEXITED(*st) && WEXITSTATUS(*st) == 0;
    };
    if (!ran({xdotool, "windowactivate", "--sync", std::to_string(window.winId())})) {
        ADD_FAILURE() << "xdotool could not activate the window";
        return false;
    }
    if (!ran({xdotool, "key", "alt+F4"})) {
        ADD_FAILURE() << "xdotool could not press Alt+F4";
        return false;
    }
    return app.run_until(done, 30000);
}

}  // namespace testsupport
