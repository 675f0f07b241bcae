#pragma once
// What the journeys under a real X server share: Xvfb on a display it picks
// itself (-displayfd), tfdesk laid out as scripts/run lays it out, xdotool's
// keys, openbox, and tfdesk's focus trace; the fixtures of the plain, the
// keyboard and the typed-ahead journeys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "win/ipc.h"
#include "win/lock.h"
#include "win/registry.h"
#include "win/text.h"
#include "x_server.h"

extern char** environ;

namespace x11journey {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::on_path;
using Child = testsupport::ChildProcess;

// The environment of the children: this one's, with the display and the
// window system set, and the settings of this test case.
inline std::vector<std::string> child_env(const std::string& display, const fs::path& program_dir) {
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

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JourneyX11 : public ::testing::Test {
protected:
    // Runs xdotool with the arguments; its standard output without the last
    // line break, or nullopt when it failed.
    std::optional<std::string> xdotool(const std::vector<std::string>& args) { return tool(xdotool_, args); }
    // Runs a program with the arguments on the display, likewise.
    std::optional<std::string> tool(const std::string& program, const std::vector<std::string>& args) {
        fs::path out = root / "tool.out";
        std::vector<std::string> argv{program};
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
        int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, a.data(), e.data());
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

    // The sample as scripts/run lays it out (bin/ of links to the build's
    // programs, the databases, the user folder and the betting service's
    // cache beside it) and an X server of its own; skips when none can start.
    void start_x(const std::string& name) {
        const std::string xvfb = on_path("Xvfb");
        xdotool_ = on_path("xdotool");
        if (xvfb.empty() || xdotool_.empty()) GTEST_SKIP() << "no X server to start: Xvfb or xdotool is not installed";
        root = testsupport::scratch_dir(name);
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

        x_ = std::make_unique<testsupport::Xvfb>(child_env(":0", root / "bin"), root / "xvfb.err");
        if (x_->display().empty()) GTEST_SKIP() << "no X server could start: " << slurp(root / "xvfb.err");
        env = child_env(x_->display(), root / "bin");
        // A sanitized build's program reports leaks at its end: the libraries'
        // caches that the test programs' own suppressions name are left out
        // here too (tests/support/test_main.cpp); nothing of ours is.
        {
            std::ofstream sup(root / "lsan.supp");
            for (const char* lib :
                 {"libQt6", "libfontconfig", "libglib-2.0", "libgobject-2.0", "libfreetype", "libdbus-1"})
                sup << "leak:" << lib << "\n";
        }
        env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + (root / "lsan.supp").string());
    }

    // openbox managing the display once it answers for its desktops; false
    // when it is not installed or never answers.
    bool start_openbox() {
        const std::string openbox = on_path("openbox");
        if (openbox.empty()) return false;
        wm_ = std::make_unique<Child>(std::vector<std::string>{openbox}, env, root / "openbox.err");
        auto end = std::chrono::steady_clock::now() + 30s;
        do {
            if (xdotool({"get_num_desktops"})) return true;
            std::this_thread::sleep_for(50ms);
        } while (wm_->running() && std::chrono::steady_clock::now() < end);
        return false;
    }
    // The managed windows from the bottom to the top, as the window manager
    // stacks them (_NET_CLIENT_LIST_STACKING).
    std::vector<unsigned long> stacking() {
        std::vector<unsigned long> ids;
        auto out = tool(on_path("xprop"), {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
        if (!out) return ids;
        auto at = out->find('#');
        if (at == std::string::npos) return ids;
        std::istringstream in(out->substr(at + 1));
        for (std::string item; std::getline(in, item, ',');) ids.push_back(std::stoul(item, nullptr, 16));
        return ids;
    }
    // A window's place in the stacking from the bottom, or -1.
    static int place_of(const std::vector<unsigned long>& stack, const std::string& id) {
        auto it = std::find(stack.begin(), stack.end(), std::stoul(id));
        return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
    }
    // The whole screen as a picture in the build's artefacts/journeys/.
    void screenshot(const std::string& name) {
        const fs::path dir = fs::path(TURFORA_BINARY_DIR) / "artefacts" / "journeys";
        fs::create_directories(dir);
        if (const std::string import = on_path("import"); !import.empty())
            tool(import, {"-window", "root", (dir / name).string()});
    }

    fs::path root;
    std::vector<std::string> env;
    std::string xdotool_;
    std::vector<std::string> titles;
    std::unique_ptr<testsupport::Xvfb> x_;
    std::unique_ptr<Child> wm_;
};

// The keyboard alone, under a window manager when one is installed
// (openbox, from scripts/setup) and with no pointer event at all: a person
// who never touches the mouse. Each step waits for the window it opens (the
// window with the X focus) and for the control the program gives the
// keyboard, which the program itself tells through its focus trace
// (TURFORA_FOCUS_TRACE: the top-level title, the child window's title, the
// class and id of the window with the focus, a line per change); keys a
// person who knows them types ahead go in one xdotool call.
class JourneyX11Keys : public JourneyX11 {
protected:
    struct Focus {
        std::string top, child, cls;
        int id = 0;
    };
    static Focus parse(const std::string& line) {
        Focus f;
        std::vector<std::string> parts;
        std::string::size_type at = 0;
        while (true) {
            auto tab = line.find('\t', at);
            parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (parts.size() == 4) {
            f.top = parts[0];
            f.child = parts[1];
            f.cls = parts[2];
            f.id = std::atoi(parts[3].c_str());
        }
        return f;
    }
    Focus last_focus() {
        std::string all = slurp(trace);
        while (!all.empty() && all.back() == '\n') all.pop_back();
        auto nl = all.rfind('\n');
        return parse(nl == std::string::npos ? all : all.substr(nl + 1));
    }
    static std::string text(const Focus& f) {
        return f.top + " | " + f.child + " | " + f.cls + " | " + std::to_string(f.id);
    }
    // The control with the keyboard once it is the one wanted (a child
    // title is matched by its start, "" any; an id of -1 any), else the
    // last one seen; each step's kept in steps.
    Focus focus_on(const std::string& step, const std::string& child, const std::string& cls, int id,
                   std::chrono::milliseconds within = 60s) {
        auto end = std::chrono::steady_clock::now() + within;
        Focus f;
        do {
            f = last_focus();
            if ((child.empty() || f.child.rfind(child, 0) == 0) && (cls.empty() || f.cls == cls) &&
                (id < 0 || f.id == id))
                break;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        steps.push_back(win::cp932_to_utf8(step) + ": " + text(f));
        return f;
    }
    bool key(const std::string& k) {
        ++keys_pressed;
        return xdotool({"key", k}).has_value();
    }
    // Keys typed one after another without waiting for the program (xdotool's
    // own short pause between them), as a person who knows them types ahead.
    bool keys(const std::vector<std::string>& ks) {
        keys_pressed += static_cast<int>(ks.size());
        std::vector<std::string> args{"key"};
        args.insert(args.end(), ks.begin(), ks.end());
        return xdotool(args).has_value();
    }
    std::size_t trace_lines() {
        std::string all = slurp(trace);
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    }
    // Tab until the control of the id has the keyboard, at most n times;
    // the Tabs pressed, or -1. Each Tab moves the focus, which the trace
    // tells before the next Tab goes.
    int tab_to(int id, int n = 40) {
        for (int i = 0; i <= n; ++i) {
            if (last_focus().id == id) return i;
            if (i == n) break;
            const std::size_t before = trace_lines();
            if (!key("Tab")) return -1;
            auto end = std::chrono::steady_clock::now() + 20s;
            while (trace_lines() == before && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    // The key, then the control the keyboard goes to (the next line of the
    // trace).
    Focus key_to_next(const std::string& step, const std::string& k, std::chrono::milliseconds within = 60s) {
        const std::size_t before = trace_lines();
        if (!key(k)) return {};
        auto end = std::chrono::steady_clock::now() + within;
        while (trace_lines() == before && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        Focus f = last_focus();
        steps.push_back(win::cp932_to_utf8(step) + ": " + text(f));
        return f;
    }
    // The main window's name once it differs from before and begins with
    // start (the active child's title follows the frame's), else "".
    std::string main_name_becomes(const std::string& main_id, const std::string& before, const std::string& start,
                                  std::chrono::milliseconds within = 120s) {
        auto end = std::chrono::steady_clock::now() + within;
        do {
            auto n = xdotool({"getwindowname", main_id});
            if (n && *n != before && n->rfind(start, 0) == 0) return *n;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    // A window is built under the busy window (処理実行中): the next key
    // waits until it has gone and the keyboard is in the window named, on
    // the control of the id (-1 any), as a person waits for the screen to
    // settle.
    bool settled_in(const std::string& window, int id, std::chrono::milliseconds within = 120s) {
        auto end = std::chrono::steady_clock::now() + within;
        const std::string busy = win::cp932_to_utf8("処理実行中");
        int held = 0;
        do {
            auto b = xdotool({"search", "--onlyvisible", "--name", "^" + busy + "$"});
            auto n = xdotool({"getwindowfocus", "getwindowname"});
            const Focus f = last_focus();
            const bool there = (!b || b->empty()) && n && *n == window && f.top == window && (id < 0 || f.id == id);
            // As a person sees it: no busy window, and the keyboard in place
            // for a moment (one busy window may follow another).
            held = there ? held + 1 : 0;
            if (held >= 5) return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // The program at rest as a person sees it: no busy window and the same
    // window with the X focus for a moment (one busy window may follow
    // another).
    bool at_rest(std::chrono::milliseconds within = 120s) {
        auto end = std::chrono::steady_clock::now() + within;
        const std::string busy = win::cp932_to_utf8("処理実行中");
        int held = 0;
        std::string was;
        do {
            auto b = xdotool({"search", "--onlyvisible", "--name", "^" + busy + "$"});
            auto n = xdotool({"getwindowfocus", "getwindowname"});
            const bool calm = (!b || b->empty()) && n && *n == was;
            held = calm ? held + 1 : 0;
            was = n.value_or("");
            if (held >= 5) return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // A race card by 出馬表検索: Ctrl+D, Tab to its first race list, Enter,
    // Esc; where the keyboard then is the caller looks.
    void card_by_search(const std::string& main_id, const std::string& main_title) {
        const std::string search = win::cp932_to_utf8("出馬表検索"), card = win::cp932_to_utf8("<出馬表>");
        constexpr int race_list = 2951;
        ASSERT_TRUE(key("ctrl+d"));
        ASSERT_EQ(focus_becomes(search), search);
        ASSERT_TRUE(at_rest());
        ASSERT_GE(tab_to(race_list), 0) << text(last_focus());
        ASSERT_TRUE(key("Return"));
        ASSERT_FALSE(main_name_becomes(main_id, main_title, main_title + " - " + card).empty()) << "no card after 表示";
        ASSERT_TRUE(settled_in(search, race_list)) << text(last_focus());
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(gone(search)) << "Esc did not close 出馬表検索";
    }
    // The card's ３連単ｳｨｻﾞｰﾄﾞ (Alt+E, I): on each page Tab to the
    // candidates, Space on the first two (page 1) or the third (page 2),
    // Enter; the trifecta window opens, where the keyboard is is on_tri.
    void trifecta_by_wizard(Focus& on_tri) {
        const std::string wizard = win::cp932_to_utf8("３連単予想ウィザード"), tri = win::cp932_to_utf8("<３連単予想>");
        constexpr int candidates = 2950;
        ASSERT_TRUE(keys({"alt+e", "i"}));
        ASSERT_EQ(focus_becomes(wizard), wizard) << "no wizard; visible:\n" << visible_names();
        const std::vector<std::vector<std::string>> ticks = {
            {"Home", "space", "Down", "space"}, {"Down", "Down", "space"}, {}};
        for (const auto& page : ticks) {
            ASSERT_TRUE(at_rest());
            ASSERT_GE(tab_to(candidates), 0) << text(last_focus());
            if (!page.empty()) {
                ASSERT_TRUE(keys(page));
            }
            ASSERT_TRUE(at_rest());
            ASSERT_TRUE(key("Return"));
        }
        ASSERT_TRUE(gone(wizard)) << "the wizard stayed";
        on_tri = focus_on("the trifecta window", tri, "", -1, 120s);
        ASSERT_EQ(on_tri.child.rfind(tri, 0), 0u) << text(on_tri) << "; visible:\n" << visible_names();
        ASSERT_TRUE(at_rest());
        // The new child's frame has the keyboard a moment before its view's
        // control takes it: where it rests is what counts.
        on_tri = last_focus();
    }
    // Whether the file is there within the time, while the program runs.
    static bool written(const fs::path& file, Child& program, std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!fs::exists(file) && program.running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        return fs::exists(file);
    }
    // Without a window manager nobody gives the main window the focus back
    // when a dialog over it closes: it is asked for (no pointer).
    void main_again(const std::string& main_id) {
        if (!with_wm) xdotool({"windowfocus", main_id});
    }

    fs::path trace;
    bool with_wm = false;
    int keys_pressed = 0;
    std::vector<std::string> steps;
};

// Keys typed ahead under openbox into a tfdesk slowed as on a loaded
// machine: the program runs on one processor shared with a busy process, so
// the keys pile up in the window system's queue while it comes to them late.
// Each try asserts its outcome: the dialog open again, or closed with the
// window it opened.
class JourneyX11TypedAhead : public JourneyX11Keys {
protected:
    // tfdesk started slowed, with its focus trace; its main window's id, or
    // "" (the failure said) when it never came.
    std::string start_slowed(const std::string& name) {
        const std::string taskset = on_path("taskset");
        if (taskset.empty()) {
            ADD_FAILURE() << "taskset (util-linux) is needed to slow the program";
            return {};
        }
        if (!busy_) {
            const int cpu = sched_getcpu();
            cpu_ = std::to_string(cpu < 0 ? 0 : cpu);
            busy_ = std::make_unique<Child>(
                std::vector<std::string>{taskset, "-c", cpu_, "/bin/sh", "-c", "while :; do :; done"}, env);
        }
        trace = root / (name + ".trace");
        err_ = root / (name + ".err");
        std::vector<std::string> desk_env = env;
        desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
        desk_ = std::make_unique<Child>(std::vector<std::string>{taskset, "-c", cpu_, (root / "bin" / "tfdesk").string()},
                                        desk_env, err_);
        const std::string id = window_named(main_title, *desk_, 150s);
        if (id.empty()) ADD_FAILURE() << "no main window; stderr:\n" << slurp(err_);
        return id;
    }
    // Alt+F, X: the program ends with 0 having said nothing on stderr.
    void quit() {
        ASSERT_TRUE(key("alt+f"));
        ASSERT_TRUE(key("x"));
        auto status = desk_->wait(180s);
        ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_EQ(slurp(err_), "");
    }
    // The first visible window of the name other than the one given, once
    // it has the keyboard; "" when none comes within the time.
    std::string another_with_keyboard(const std::string& name, const std::string& not_id,
                                      std::chrono::milliseconds within) {
        auto end = std::chrono::steady_clock::now() + within;
        do {
            auto s = xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"});
            auto focused = xdotool({"getwindowfocus"});
            if (s && focused) {
                std::istringstream in(*s);
                for (std::string id; std::getline(in, id);)
                    if (id != not_id && id == *focused) return id;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    void SetUp() override {
        start_x("journey-x11-typed-ahead");
        if (IsSkipped() || HasFatalFailure()) return;
        if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
        with_wm = true;
    }

    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    std::unique_ptr<Child> busy_, desk_;
    std::string cpu_;
    fs::path err_;
};

}  // namespace x11journey
