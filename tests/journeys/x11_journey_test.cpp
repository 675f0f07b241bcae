// The built main program under a real X server: Xvfb on a display it picks
// itself (-displayfd), tfdesk started as scripts/run starts it (a program
// folder of links to the build's programs inside a copy of the sample with
// its user folder and the betting service's cache), and xdotool's keys:
// Ctrl+D, Enter, Esc, Alt+F and the file menu's quit item. The program must
// end with 0, having written nothing on stderr, and its windows must have
// had the titles a person reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "win/registry.h"
#include "win/text.h"
#include "x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::on_path;
using Child = testsupport::ChildProcess;

// The environment of the children: this one's, with the display and the
// window system set, and the settings of this test case.
std::vector<std::string> child_env(const std::string& display, const fs::path& program_dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            s.rfind("TURFORA_PROGRAM_DIR=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            s.rfind("XDG_RUNTIME_DIR=", 0) == 0 || s.rfind("LSAN_OPTIONS=", 0) == 0)
            continue;
        env.push_back(s);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("TURFORA_PROGRAM_DIR=" + program_dir.string());
    // A desktop session's own runtime folder, as the user's session has.
    fs::path xdg = program_dir.parent_path() / "xdg-run";
    fs::create_directories(xdg);
    fs::permissions(xdg, fs::perms::owner_all);
    env.push_back("XDG_RUNTIME_DIR=" + xdg.string());
    return env;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JourneyX11 : public ::testing::Test {
protected:
    // Runs xdotool with the arguments; its standard output without the last
    // line break, or nullopt when it failed.
    std::optional<std::string> xdotool(const std::vector<std::string>& args) {
        fs::path out = root / "xdotool.out";
        std::vector<std::string> argv{xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, xdotool_.c_str(), &fa, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(fd);
        if (rc != 0) return std::nullopt;
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::nullopt;
        std::string s = slurp(out);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // The name of the window that has the keyboard focus, once it is name
    // (polled: the program answers keys from its own loop), else the last
    // name seen; kept in titles.
    std::string focus_becomes(const std::string& name, std::chrono::milliseconds within = 20s) {
        auto end = std::chrono::steady_clock::now() + within;
        std::string seen;
        do {
            if (auto n = xdotool({"getwindowfocus", "getwindowname"})) seen = *n;
            if (seen == name) break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        titles.push_back(seen);
        return seen;
    }

    // The first visible window of the name once there is one, else "".
    // A sanitized program on a loaded two-core machine can take minutes to
    // show its first window: the wait lasts while the program runs, up to
    // the time given.
    std::string window_named(const std::string& name, Child& program, std::chrono::milliseconds within) {
        auto end = std::chrono::steady_clock::now() + within;
        do {
            auto s = xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"});
            if (s && !s->empty()) return s->substr(0, s->find('\n'));
            std::this_thread::sleep_for(50ms);
        } while (program.running() && std::chrono::steady_clock::now() < end);
        return {};
    }
    // The names of the visible windows, one a line (what was there instead).
    std::string visible_names() {
        std::string names;
        auto ids = xdotool({"search", "--onlyvisible", "--name", "."});
        if (!ids) return names;
        std::istringstream in(*ids);
        for (std::string id; std::getline(in, id);)
            if (auto n = xdotool({"getwindowname", id})) names += *n + "\n";
        return names;
    }
    // Whether no visible window has the name any more, within the time.
    bool gone(const std::string& name, std::chrono::milliseconds within = 20s) {
        auto end = std::chrono::steady_clock::now() + within;
        do {
            auto s = xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"});
            // xdotool answers 1 when nothing matches.
            if (!s || s->empty()) return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    fs::path root;
    std::vector<std::string> env;
    std::string xdotool_;
    std::vector<std::string> titles;
};

TEST_F(JourneyX11, CtrlDEnterEscAndTheFileMenusQuitUnderARealXServer) {
    const std::string xvfb = on_path("Xvfb");
    xdotool_ = on_path("xdotool");
    if (xvfb.empty() || xdotool_.empty()) GTEST_SKIP() << "no X server to start: Xvfb or xdotool is not installed";

    // The sample as scripts/run lays it out: bin/ of links to the build's
    // programs, the databases, the user folder and the betting service's
    // cache beside it.
    root = testsupport::scratch_dir("journey-x11");
    fs::create_directories(root / "bin");
    for (const auto& e : fs::directory_iterator(fs::path(TURFORA_BINARY_DIR) / "bin"))
        fs::create_symlink(e.path(), root / "bin" / e.path().filename());
    fs::copy(fs::path(TFDESK_WORLD) / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::copy(fs::path(TFDESK_WORLD) / "data", root / "data", fs::copy_options::recursive);
    fs::copy(fs::path(TFDESK_WORLD) / "patdata", root / "patdata", fs::copy_options::recursive);
    fs::create_directories(root / "run");
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    // No update check against the maker's server.
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("UPDATE", 2);
    }

    testsupport::Xvfb x(child_env(":0", root / "bin"), root / "xvfb.err");
    if (x.display().empty()) GTEST_SKIP() << "no X server could start: " << slurp(root / "xvfb.err");
    env = child_env(x.display(), root / "bin");
    // A sanitized build's program reports leaks at its end: the libraries'
    // caches that the test programs' own suppressions name are left out
    // here too (tests/support/test_main.cpp); nothing of ours is.
    {
        std::ofstream sup(root / "lsan.supp");
        for (const char* lib : {"libQt6", "libfontconfig", "libglib-2.0", "libgobject-2.0", "libfreetype", "libdbus-1"})
            sup << "leak:" << lib << "\n";
    }
    env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + (root / "lsan.supp").string());

    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window named " << main_title << (desk.running() ? "" : " (the program ended)")
                                  << "; visible:\n" << visible_names() << "stderr:\n" << slurp(err);
    // No window manager: the focus is given as a person's first click would.
    ASSERT_TRUE(xdotool({"windowfocus", main_id}));
    EXPECT_EQ(focus_becomes(main_title), main_title);

    const std::string search = win::cp932_to_utf8("出馬表検索");
    ASSERT_TRUE(xdotool({"key", "ctrl+d"}));
    EXPECT_EQ(focus_becomes(search), search);
    // Enter shows the chosen race's card (or nothing when none is chosen);
    // the dialog stays until Esc.
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(gone(search)) << "the dialog stayed after Esc";
    // Without a window manager nobody hands the focus back to the main
    // window when the dialog goes: a person clicks it.
    ASSERT_TRUE(xdotool({"windowfocus", main_id}));
    EXPECT_EQ(focus_becomes(main_title), main_title);

    // Alt+F opens ﾌｧｲﾙ; its last item ends the program.
    // (the open menu takes the keys that follow, however soon they come).
    ASSERT_TRUE(xdotool({"key", "alt+f", "x"}));
    auto status = desk.wait(30s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    for (const auto& t : titles) RecordProperty("title", t);
}

}  // namespace
