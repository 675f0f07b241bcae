// The built main program under a real X server: Xvfb on a display it picks
// itself (-displayfd), tfdesk started as scripts/run starts it (a program
// folder of links to the build's programs inside a copy of the sample with
// its user folder and the betting service's cache), and xdotool's keys:
// Ctrl+D, Enter, Esc, Alt+F and the file menu's quit item. The program must
// end with 0, having written nothing on stderr, and its windows must have
// had the titles a person reads.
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

TEST_F(JourneyX11, CtrlDEnterEscAndTheFileMenusQuitUnderARealXServer) {
    start_x("journey-x11");
    if (IsSkipped() || HasFatalFailure()) return;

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

// A box the user must see stays above the window that appears after it,
// under openbox. A list opened while tfdesk starts (its lock held, its
// window not yet there) makes the new copy, which has no window of its own,
// say it could not hand the list on; the starting copy's main window then
// appears and must not cover the box. A list that cannot be read, named on
// tfdesk's own command line, says so as the main window appears: that box
// is the main window's, above it and with the keyboard.
TEST_F(JourneyX11, BoxesStayAboveTheMainWindowThatAppearsAfterThem) {
    start_x("journey-x11-boxes");
    if (IsSkipped() || HasFatalFailure()) return;
    if (on_path("xprop").empty()) GTEST_SKIP() << "xprop (x11-utils) is not installed: no stacking order to read";
    if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    fs::create_directories(root / "lists");
    const fs::path list = root / "lists" / "bets.kmi";
    std::ofstream(list, std::ios::binary) << "05200801051170102030010\r\n";

    // A copy that starts: the program's lock is held, no window answers.
    std::string error;
    ASSERT_TRUE(win::ipc::private_dir(root / "run" / "app", &error)) << error;
    std::optional<win::FileLock> starting;
    starting.emplace(root / "run" / "app" / "tfdesk195.exe.lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(starting->held());
    Child second({(root / "bin" / "tfdesk").string(), list.string()}, env, root / "second.err");
    ASSERT_TRUE(second.started());
    const std::string warning = window_named("tfdesk", second, 150s);
    ASSERT_FALSE(warning.empty()) << "no box from the second copy; visible:\n" << visible_names() << slurp(root / "second.err");
    EXPECT_EQ(focus_becomes("tfdesk"), "tfdesk") << "the box does not have the keyboard";
    // The starting copy goes on: its main window appears after the box.
    starting.reset();
    Child first({(root / "bin" / "tfdesk").string()}, env, root / "first.err");
    const std::string main_id = window_named(main_title, first, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; visible:\n" << visible_names() << slurp(root / "first.err");
    auto stack = stacking();
    RecordProperty("stacking_without_main_window", std::to_string(place_of(stack, warning)) + " over " +
                                                       std::to_string(place_of(stack, main_id)));
    EXPECT_GT(place_of(stack, warning), place_of(stack, main_id))
        << "the box of the copy without a window is under the main window that appeared after it";
    screenshot("box_of_a_copy_without_window.png");
    // Read and answered: the copy ends with 0.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", warning}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    auto ended = second.wait(60s);
    ASSERT_TRUE(ended) << "the second copy did not end after its box was answered";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", main_id}));
    ASSERT_TRUE(xdotool({"key", "alt+f", "x"}));
    ASSERT_TRUE(first.wait(60s)) << "the first copy did not end";

    // The main program started with a list it cannot read.
    const fs::path bad = root / "lists" / "bad.kmi";
    std::ofstream(bad, std::ios::binary) << std::string("0520080105\0", 11) << "\r\n";
    Child third({(root / "bin" / "tfdesk").string(), bad.string()}, env, root / "third.err");
    const std::string third_main = window_named(main_title, third, 150s);
    ASSERT_FALSE(third_main.empty()) << "no main window; visible:\n" << visible_names() << slurp(root / "third.err");
    const std::string unreadable = window_named("bad.kmi", third, 150s);
    ASSERT_FALSE(unreadable.empty()) << "no box for the bad list; visible:\n" << visible_names();
    stack = stacking();
    RecordProperty("stacking_with_main_window", std::to_string(place_of(stack, unreadable)) + " over " +
                                                    std::to_string(place_of(stack, third_main)));
    EXPECT_GT(place_of(stack, unreadable), place_of(stack, third_main)) << "the box is under its main window";
    EXPECT_EQ(focus_becomes("bad.kmi"), "bad.kmi") << "the box does not have the keyboard";
    screenshot("box_of_the_main_window.png");
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", unreadable}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(gone("bad.kmi")) << "the box stayed after Enter";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", third_main}));
    ASSERT_TRUE(xdotool({"key", "alt+f", "x"}));
    auto third_end = third.wait(60s);
    ASSERT_TRUE(third_end) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*third_end) && WEXITSTATUS(*third_end) == 0) << *third_end;
}

// Bet lists opened together, under openbox: three lists on tfdesk's own
// command line ask "投票要項を取得しますか？" once, and so do three lists a
// later start hands to the running copy. The account is set (its PIN and
// P-ARS number as keyring references: nothing is read from a keyring before
// a fetch); the answer is No, and with no menu cached the one box after it
// names the three lists. The boxes are read from the program's box trace.
TEST_F(JourneyX11, ThreeBetListsOfOneStartAskOneQuestion) {
    start_x("journey-x11-lists");
    if (IsSkipped() || HasFatalFailure()) return;
    if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        k.set_string("INETID1", "QXWZ3141");
        k.set_string("PATUSER1", "40718253");
        k.set_string("PATPASS1", "keyring:PATPASS1-0123456789abcdef");
        k.set_string("PARS1", "keyring:PARS1-0123456789abcdef");
        k.set_dword("USEPATINFONO", 0);
    }
    const fs::path trace = root / "boxes.txt", focus = root / "focus.trace";
    env.push_back("TURFORA_BOX_TRACE=" + trace.string());
    // The program tells when a window has the keyboard in its own hands:
    // a key that comes before goes to the window before.
    env.push_back("TURFORA_FOCUS_TRACE=" + focus.string());
    auto focus_in = [&](const std::string& top) {
        auto end = std::chrono::steady_clock::now() + 60s;
        do {
            std::string all = slurp(focus);
            while (!all.empty() && all.back() == '\n') all.pop_back();
            const std::string last = all.substr(all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1);
            if (last.rfind(top + "\t", 0) == 0) return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    };
    fs::create_directories(root / "lists");
    std::vector<std::string> first_lists{(root / "bin" / "tfdesk").string()}, later_lists{first_lists[0]};
    for (const char* n : {"a.kmi", "b.kmi", "c.kmi", "d.kmi", "e.kmi", "f.kmi"}) {
        const fs::path p = root / "lists" / n;
        std::ofstream(p, std::ios::binary) << "05200801051170102030010\r\n";
        (first_lists.size() < 4 ? first_lists : later_lists).push_back(p.string());
    }
    auto trace_lines = [&] {
        std::vector<std::string> lines;
        std::istringstream in(slurp(trace));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    // The next boxes, each answered with its key as it comes.
    std::size_t answered = 0;
    auto answer_boxes = [&](Child& program, const std::vector<std::string>& keys,
                            const std::vector<std::string>& shots) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::size_t i = answered++;
            auto end = std::chrono::steady_clock::now() + 150s;
            while (trace_lines().size() <= i && program.running() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
            const auto lines = trace_lines();
            if (lines.size() <= i) {
                ADD_FAILURE() << "no box " << i + 1 << "; visible:\n" << visible_names();
                return;
            }
            const std::string caption = lines[i].substr(0, lines[i].find('\t'));
            const std::string id = window_named(caption, program, 60s);
            if (id.empty()) {
                ADD_FAILURE() << "no window for the box " << lines[i] << "; visible:\n" << visible_names();
                return;
            }
            EXPECT_EQ(focus_becomes(caption), caption) << "the box does not have the keyboard";
            EXPECT_TRUE(focus_in(caption)) << "the program never gave the box the keyboard";
            if (k < shots.size()) screenshot(shots[k]);
            if (!xdotool({"key", keys[k]})) ADD_FAILURE() << "xdotool could not press " << keys[k];
            EXPECT_TRUE(gone(caption)) << "the box stayed after " << keys[k];
        }
    };

    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    Child desk(first_lists, env, root / "tfdesk.err");
    ASSERT_TRUE(desk.started());
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; visible:\n" << visible_names() << slurp(root / "tfdesk.err");
    // いいえ, then OK on the box that names the lists.
    answer_boxes(desk, {"alt+n", "Return"},
                 {"bet_lists_of_one_start_question.png", "bet_lists_of_one_start_named.png"});

    // A later start with three more: the queue drained since, so they ask
    // once again, once for the three.
    Child later(later_lists, env, root / "later.err");
    ASSERT_TRUE(later.started());
    auto later_end = later.wait(60s);
    ASSERT_TRUE(later_end) << "the later start did not end";
    EXPECT_TRUE(WIFEXITED(*later_end) && WEXITSTATUS(*later_end) == 0) << *later_end;
    answer_boxes(desk, {"alt+n", "Return"},
                 {"bet_lists_of_a_later_start_question.png", "bet_lists_of_a_later_start_named.png"});

    // The program ends from its menu: no box stands in the way (one more
    // question would take the keys).
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", main_id}));
    ASSERT_TRUE(xdotool({"key", "alt+f", "x"}));
    auto status = desk.wait(60s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X; visible:\n" << visible_names();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string app = trace_lines().size() > 1 ? trace_lines()[1].substr(0, trace_lines()[1].find('\t')) : "";
    const std::string question = win::cp932_to_utf8("確認\t投票要項を取得しますか？");
    auto none = [&](const std::string& names) {
        return app + "\t" +
               win::cp932_to_utf8("投票可能なレースはありません。\\n買い目ファイル " + names +
                                  "の買い目は投票ダイアログに渡していません。");
    };
    EXPECT_EQ(trace_lines(), (std::vector<std::string>{question, none("a.kmi、b.kmi、c.kmi "), question,
                                                       none("d.kmi、e.kmi、f.kmi ")}));
    EXPECT_FALSE(app.empty());
}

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

TEST_F(JourneyX11Keys, ThePersonWhoNeverTouchesTheMouse) {
    start_x("journey-x11-keys");
    if (IsSkipped() || HasFatalFailure()) return;
    // The dialog of the day's races stays open after 表示.
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    std::unique_ptr<Child> wm;
    if (const std::string openbox = on_path("openbox"); !openbox.empty()) {
        wm = std::make_unique<Child>(std::vector<std::string>{openbox}, env, root / "openbox.err");
        // Managing once it answers for the desktops it keeps.
        auto end = std::chrono::steady_clock::now() + 30s;
        while (!(with_wm = xdotool({"get_num_desktops"}).has_value()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
    }
    RecordProperty("window_manager", with_wm ? "openbox" : "none");
    // Results from 2007 on: the income book offers two years.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "update ZQYEAR set MINYEARSEI=2007", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    trace = root / "focus.trace";
    // 印刷 writes this file, without the print dialog.
    const fs::path printed = root / "book.pdf";
    std::vector<std::string> desk_env = env;
    desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
    desk_env.push_back("TURFORA_PRINT_PDF=" + printed.string());
    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, desk_env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; stderr:\n" << slurp(err);
    main_again(main_id);
    ASSERT_EQ(focus_becomes(main_title), main_title);

    const std::string card = win::cp932_to_utf8("<出馬表>"), horse = win::cp932_to_utf8("<競走馬>");
    const std::string basic_grid = "tfdesk::CDenmaBasicGrid", pedigree_grid = "tfdesk::CDenmaPedigreeGrid";
    constexpr int first_pane = 5000;  // the card's tabs' windows, 基本 first
    constexpr int race_list = 2951;   // 出馬表検索's first race list
    constexpr int amount = 2331, add = 1200, ok = 1, horse_box_1 = 1314;

    // Ctrl+D: 出馬表検索; Tab to its first race list; Enter shows the
    // race's card, Down and Enter the next race's; the dialog keeps the
    // keyboard all the while.
    // ﾌｧｲﾙ dropped and closed twice by its keys: the frame's keys still work.
    for (const char* k : {"alt+f", "Escape", "alt+f", "Escape", "Escape"}) ASSERT_TRUE(key(k));
    const std::string search = win::cp932_to_utf8("出馬表検索");
    ASSERT_TRUE(key("ctrl+d"));
    ASSERT_EQ(focus_becomes(search), search) << "Ctrl+D after the menus";
    ASSERT_TRUE(at_rest());
    const int tabs_to_list = tab_to(race_list);
    ASSERT_GE(tabs_to_list, 0) << text(last_focus());
    RecordProperty("tabs_to_race_list", tabs_to_list);
    // A card is built under the busy window, which lets no key through:
    // the next key waits for the card's title on the frame.
    const std::string card_title_start = main_title + " - " + card;
    ASSERT_TRUE(key("Return"));
    const std::string first_name = main_name_becomes(main_id, main_title, card_title_start);
    ASSERT_FALSE(first_name.empty()) << "no card after 表示";
    // The card stands behind the dialog, which has the keyboard again.
    ASSERT_TRUE(settled_in(search, race_list)) << "the dialog lost the keyboard to the card: " << text(last_focus());
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    ASSERT_FALSE(main_name_becomes(main_id, first_name, card_title_start).empty())
        << "no second card; the focus went:\n" << slurp(trace) << "visible:\n" << visible_names();
    ASSERT_TRUE(settled_in(search, race_list)) << "the dialog lost the keyboard to the card: " << text(last_focus());
    // The two cards stand behind the dialog, which still has the keyboard:
    // Esc closes it.
    EXPECT_EQ(focus_becomes(search), search) << "the dialog lost the keyboard to the window it opened";
    EXPECT_EQ(last_focus().id, race_list);
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(search)) << "Esc did not close 出馬表検索";
    main_again(main_id);
    // The second card is active, its runner grid has the keyboard.
    Focus second = focus_on("the second card", card, basic_grid, first_pane);
    ASSERT_TRUE(at_rest());
    ASSERT_EQ(second.cls, basic_grid) << text(second);
    const std::string second_card = second.child;

    // Down to the second runner, Enter: the horse; Ctrl+F4 back.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    Focus h = focus_on("the horse", horse, "tfdesk::CCareerGrid", -1);
    EXPECT_EQ(h.child.rfind(horse, 0), 0u) << text(h);
    ASSERT_TRUE(at_rest());
    // Tab from the career grid: the tab row, the grid again; Shift+Tab
    // back to the row; F6 the summary page, Tab into the form's tab row.
    constexpr int profile_tabs = 4992;
    EXPECT_EQ(key_to_next("Tab from the career grid", "Tab").id, profile_tabs);
    screenshot("horse_tab_row.png");
    EXPECT_EQ(key_to_next("Tab into the page", "Tab").cls, "tfdesk::CCareerGrid");
    EXPECT_EQ(key_to_next("Shift+Tab to the row", "shift+Tab").id, profile_tabs);
    EXPECT_EQ(key_to_next("F6 to the summary", "F6").cls, "CPageView");
    EXPECT_EQ(key_to_next("Tab from the summary", "Tab").id, profile_tabs);
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("ctrl+F4"));
    Focus back = focus_on("back on the card", second_card, basic_grid, first_pane);
    EXPECT_EQ(back.child, second_card) << text(back);
    ASSERT_TRUE(at_rest());
    // Ctrl+Tab: 血統, its grid.
    ASSERT_TRUE(key("ctrl+Tab"));
    Focus ped = focus_on("血統", second_card, pedigree_grid, first_pane + 1);
    EXPECT_EQ(ped.cls, pedigree_grid) << text(ped);
    ASSERT_TRUE(at_rest());
    // Ctrl+F6: the first card, on its 基本 grid.
    ASSERT_TRUE(key("ctrl+F6"));
    Focus first = focus_on("the first card", card, basic_grid, first_pane);
    EXPECT_NE(first.child, second_card) << text(first);
    EXPECT_EQ(first.cls, basic_grid) << text(first);
    ASSERT_TRUE(at_rest());

    // Ctrl+I: 収支入力; two tickets (horses 1 and 2, 100 yen each), OK.
    const std::string income = win::cp932_to_utf8("収支入力");
    ASSERT_TRUE(key("ctrl+i"));
    ASSERT_EQ(focus_becomes(income), income);
    ASSERT_TRUE(at_rest());
    for (int horse_no = 1; horse_no <= 2; ++horse_no) {
        ASSERT_GE(tab_to(horse_box_1 + horse_no - 1), 0) << text(last_focus());
        ASSERT_TRUE(key("space"));
        ASSERT_GE(tab_to(amount), 0) << text(last_focus());
        ASSERT_TRUE(key("ctrl+a"));
        ASSERT_TRUE(key("1"));
        ASSERT_GE(tab_to(add), 0) << text(last_focus());
        ASSERT_TRUE(key("Return"));
    }
    ASSERT_GE(tab_to(ok), 0) << text(last_focus());
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(income)) << "収支入力 stayed after OK";
    main_again(main_id);
    Focus after_income = focus_on("after 収支入力", first.child, basic_grid, first_pane);
    EXPECT_EQ(after_income.child, first.child) << text(after_income);
    ASSERT_TRUE(at_rest());

    // Ctrl+V: 収支表示, its grid.
    ASSERT_TRUE(key("ctrl+v"));
    Focus book = focus_on("収支表示", win::cp932_to_utf8("収支"), "CTfmatrix", -1);
    EXPECT_EQ(book.child, win::cp932_to_utf8("収支")) << text(book);
    EXPECT_EQ(book.cls, "CTfmatrix") << text(book);
    ASSERT_TRUE(at_rest());
    // F6: the year box above the grids. Down shows the year before, whose
    // totals Ctrl+P prints under its year; Tab, Tab reach the graph's unit
    // (no scroll buttons without points), Down takes 1千円; F6 gives the grid
    // back.
    constexpr int year_box = 1514, span_box = 1515, unit_box = 1516;
    const int keys_before_book = keys_pressed;
    ASSERT_TRUE(key("F6"));
    Focus year = focus_on("収支 F6", win::cp932_to_utf8("収支"), "", year_box);
    ASSERT_EQ(year.id, year_box) << "F6 gave the keyboard to " << text(year);
    EXPECT_EQ(year.cls, "QComboBox") << text(year);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("ctrl+p"));
    {
        auto end = std::chrono::steady_clock::now() + 120s;
        while (!fs::exists(printed) && desk.running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(printed)) << "Ctrl+P printed nothing";
    if (const std::string pdftotext = on_path("pdftotext"); !pdftotext.empty()) {
        const std::string page = tool(pdftotext, {"-layout", printed.string(), "-"}).value_or("");
        EXPECT_NE(page.find(win::cp932_to_utf8("2007年 総購入額")), std::string::npos) << page;
    }
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(key_to_next("Tab", "Tab").id, span_box);
    EXPECT_EQ(key_to_next("Tab", "Tab").id, unit_box);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(at_rest());
    RecordProperty("keys_income_year_and_unit", keys_pressed - keys_before_book);
    ASSERT_TRUE(key("F6"));
    Focus grids = focus_on("収支 F6 back", win::cp932_to_utf8("収支"), "CTfmatrix", -1);
    EXPECT_EQ(grids.cls, "CTfmatrix") << text(grids);
    ASSERT_TRUE(at_rest());

    // Ctrl+N: 成績 by date; Enter searches; the result list has the keyboard;
    // Enter on it opens the race's result.
    const std::string find = win::cp932_to_utf8("検索");
    const std::string before_search = xdotool({"getwindowname", main_id}).value_or("");
    // Ctrl+N, Enter and Esc typed while the program is held still, as a
    // busy program is: all three reach it at once, addressed to the main
    // window. Enter waits for 検索 to have the keyboard and Esc for the
    // search under the busy window; the results come up and 検索 closes.
    ASSERT_EQ(::kill(desk.pid(), SIGSTOP), 0);
    const bool typed = keys({"ctrl+n", "Return", "Escape"});
    ASSERT_EQ(::kill(desk.pid(), SIGCONT), 0);
    ASSERT_TRUE(typed);
    ASSERT_FALSE(
        main_name_becomes(main_id, before_search, main_title + " - " + win::cp932_to_utf8("成績検索結果")).empty())
        << "no result window after 検索";
    ASSERT_TRUE(gone(find)) << "the Esc typed ahead of the search was lost: 検索 stayed open";
    main_again(main_id);
    Focus found = focus_on("成績検索結果", win::cp932_to_utf8("成績検索結果"), "CTfmatrix", 3357);
    EXPECT_EQ(found.cls, "CTfmatrix") << text(found);
    EXPECT_EQ(found.id, 3357) << "the result list, not the summary above it";
    ASSERT_TRUE(at_rest());
    // Right to the first row's レース名 (日付, 開催, R before it), Enter.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(key("Return"));
    Focus result = focus_on("成績", win::cp932_to_utf8("<成績>"), "", -1);
    EXPECT_EQ(result.child.rfind(win::cp932_to_utf8("<成績>"), 0), 0u) << text(result);
    ASSERT_TRUE(at_rest());

    // Ctrl+H: 検索 on its 競走馬 tab, the keyboard on the tab row; the first
    // Tab goes into the page (馬名), not to the close box or the buttons
    // below the page; Shift+Tab back to the row. Right four times turns to
    // 日付, whose first date the next Tab reaches; Esc.
    constexpr int search_tabs = 4992, horse_name = 2331, first_date = 1830;
    ASSERT_TRUE(key("ctrl+h"));
    ASSERT_EQ(focus_becomes(find), find);
    ASSERT_TRUE(at_rest());
    Focus search_row = focus_on("検索", "", "", search_tabs);
    ASSERT_EQ(search_row.id, search_tabs) << text(search_row);
    Focus into_page = key_to_next("Tab from 検索's tab row", "Tab");
    EXPECT_EQ(into_page.top, find) << text(into_page);
    EXPECT_EQ(into_page.id, horse_name) << "Tab from the tab row went to " << text(into_page);
    screenshot("search_tab_into_page.png");
    EXPECT_EQ(key_to_next("Shift+Tab back", "shift+Tab").id, search_tabs);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(at_rest());
    Focus into_dates = key_to_next("Tab into 日付", "Tab");
    EXPECT_EQ(into_dates.id, first_date) << "Tab from the turned row went to " << text(into_dates);
    screenshot("search_tab_into_dates.png");
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(find)) << "Esc did not close 検索";
    main_again(main_id);
    ASSERT_TRUE(at_rest());

    // ﾂｰﾙ, ｵﾌﾟｼｮﾝ設定: the sheet opens on its tabs; the first Tab goes into
    // the page on show (not to the row's scroll arrow, OK or ｷｬﾝｾﾙ); Esc.
    const std::string options = win::cp932_to_utf8("オプション設定");
    constexpr int sheet_tabs = 0x3020, ok_button = 1, cancel_button = 2;
    ASSERT_TRUE(key("alt+o"));
    ASSERT_TRUE(key("o"));
    ASSERT_EQ(focus_becomes(options), options);
    ASSERT_TRUE(at_rest());
    Focus on_tabs = focus_on("オプション設定", "", "", sheet_tabs);
    ASSERT_EQ(on_tabs.id, sheet_tabs) << text(on_tabs);
    Focus in_page = key_to_next("the first Tab", "Tab");
    EXPECT_EQ(in_page.top, options) << text(in_page);
    EXPECT_NE(in_page.id, sheet_tabs) << "the tab row's scroll arrow: " << text(in_page);
    EXPECT_NE(in_page.id, ok_button) << text(in_page);
    EXPECT_NE(in_page.id, cancel_button) << text(in_page);
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(options)) << "Esc did not close オプション設定";
    main_again(main_id);
    ASSERT_TRUE(at_rest());

    // Alt+F, X: the program ends.
    ASSERT_TRUE(key("alt+f"));
    ASSERT_TRUE(key("x"));
    // A sanitized program with many windows takes its time to end.
    auto status = desk.wait(180s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    RecordProperty("keys_pressed", keys_pressed);
    for (const auto& st : steps) RecordProperty("step", st);
    for (const auto& st : steps) std::printf("%s\n", st.c_str());
}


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

// Ctrl+I, Esc, Ctrl+I, Esc typed 12 ms apart over a race card, thirty
// times: 収支入力 opens with the keyboard on its first control (年), Esc
// closes it, the Ctrl+I right after the Esc (which comes while the closing
// dialog still blocks the frame) opens it again, again on 年, and the last
// Esc closes it: the card has the keyboard, with no other window between.
// The focus trace tells each try's road; a try is judged once the program
// is at rest after it.
TEST_F(JourneyX11TypedAhead, CtrlIEscCtrlIEscTypedAheadOverACardOpenAndCloseTheIncomeInputTwice) {
    if (IsSkipped() || HasFatalFailure()) return;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    const std::string main_id = start_slowed("desk");
    ASSERT_FALSE(main_id.empty());
    ASSERT_EQ(focus_becomes(main_title), main_title);
    // A race card first: 出馬表検索, its first race list, Enter, Esc.
    const std::string search = win::cp932_to_utf8("出馬表検索"), card = win::cp932_to_utf8("<出馬表>");
    constexpr int race_list = 2951;
    ASSERT_TRUE(key("ctrl+d"));
    ASSERT_EQ(focus_becomes(search), search);
    ASSERT_TRUE(at_rest());
    ASSERT_GE(tab_to(race_list), 0) << text(last_focus());
    ASSERT_TRUE(key("Return"));
    ASSERT_FALSE(main_name_becomes(main_id, main_title, main_title + " - " + card).empty()) << "no card after 表示";
    ASSERT_TRUE(settled_in(search, race_list));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(search));
    const Focus on_card = focus_on("the card", card, "tfdesk::CDenmaBasicGrid", -1);
    ASSERT_TRUE(at_rest());

    const std::string income = win::cp932_to_utf8("収支入力");
    constexpr int year_box = 1514;
    // The windows the keyboard went to since the mark, a run of lines of
    // one top-level window each (no window at all is left out), and the
    // first control of each.
    auto road = [&](std::size_t mark) {
        std::vector<Focus> runs;
        std::istringstream in(slurp(trace));
        std::size_t n = 0;
        for (std::string line; std::getline(in, line); ++n) {
            if (n < mark) continue;
            const Focus f = parse(line);
            if (f.top.empty() || f.top == "-") continue;
            if (runs.empty() || runs.back().top != f.top) runs.push_back(f);
        }
        return runs;
    };
    auto road_text = [&](const std::vector<Focus>& runs) {
        std::string t;
        for (const Focus& f : runs) t += "\n  " + text(f);
        return t;
    };
    constexpr int tries = 30;
    int good = 0, left_open = 0, first_not_year = 0;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE("try " + std::to_string(i));
        const std::size_t mark = trace_lines();
        ASSERT_TRUE(keys({"ctrl+i", "Escape", "ctrl+i", "Escape"}));
        // Two dialogs and the card after them, and none left: then at rest.
        const auto end = std::chrono::steady_clock::now() + 60s;
        std::vector<Focus> runs;
        do {
            runs = road(mark);
            if (runs.size() >= 4 && runs.back().top == on_card.top && gone(income, 0ms)) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        ASSERT_TRUE(at_rest());
        runs = road(mark);
        const bool open = !gone(income, 0ms);
        bool year_first = true;
        int dialogs = 0;
        for (const Focus& f : runs)
            if (f.top == income) {
                ++dialogs;
                year_first = year_first && f.id == year_box;
            }
        const bool right = !open && runs.size() == 4 && dialogs == 2 && year_first && runs.back().top == on_card.top &&
                           runs.back().cls == on_card.cls;
        EXPECT_TRUE(right) << (open ? "the income input left open; " : "") << "the keyboard went to:" << road_text(runs);
        if (open) ++left_open;
        if (!year_first) ++first_not_year;
        if (right) ++good;
        // A dialog left open is closed for the next try.
        if (open) {
            for (int k = 0; k < 3 && !gone(income, 0ms); ++k) {
                ASSERT_TRUE(key("Escape"));
                gone(income, 20s);
            }
            ASSERT_TRUE(gone(income, 0ms));
            ASSERT_TRUE(at_rest());
        }
    }
    RecordProperty("right", std::to_string(good) + " of " + std::to_string(tries));
    RecordProperty("left_open", left_open);
    RecordProperty("first_not_year", first_not_year);
    std::printf("right %d of %d, left open %d, first focus not on the year %d\n", good, tries, left_open, first_not_year);
    EXPECT_EQ(good, tries);
    quit();
}

// Ctrl+N, Enter, Esc, Ctrl+F4 typed at once into a tfdesk that has just
// started: the session's first 検索 opens, searches, closes over its
// results, and Ctrl+F4 closes the result window. Ten sessions: in odd ones
// the keys come as soon as the main window has the keyboard (the program
// may still be starting), in even ones once it is at rest.
TEST_F(JourneyX11TypedAhead, TheFirstSearchOfASessionTypedAheadOpensSearchesClosesAndItsResultsClose) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string find = win::cp932_to_utf8("検索"), results = win::cp932_to_utf8("成績検索結果");
    constexpr int tries = 10;
    int worked = 0;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        const std::string main_id = start_slowed("desk" + std::to_string(i));
        ASSERT_FALSE(main_id.empty());
        ASSERT_EQ(focus_becomes(main_title), main_title);
        if (i % 2 == 0) {
            ASSERT_TRUE(at_rest());
        }
        ASSERT_TRUE(keys({"ctrl+n", "Return", "Escape", "ctrl+F4"}));
        // The result window came (the trace names it), 検索 went, and the
        // frame stands alone again once Ctrl+F4 has closed it.
        const auto end = std::chrono::steady_clock::now() + 60s;
        bool searched = false, alone = false;
        do {
            searched = slurp(trace).find(results) != std::string::npos;
            alone = searched && gone(find, 0ms) && xdotool({"getwindowname", main_id}).value_or("") == main_title;
            if (alone) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        EXPECT_TRUE(searched) << "no search: the keys typed ahead of 検索 never reached it; visible:\n"
                              << visible_names();
        EXPECT_TRUE(alone) << "after Ctrl+N, Enter, Esc, Ctrl+F4 the frame is "
                           << xdotool({"getwindowname", main_id}).value_or("?") << "; visible:\n"
                           << visible_names();
        if (!alone) break;
        ++worked;
        ASSERT_TRUE(at_rest());
        quit();
        if (HasFailure()) break;
    }
    RecordProperty("worked", std::to_string(worked) + " of " + std::to_string(tries));
    EXPECT_EQ(worked, tries);
}

// The keyboard back where it was after a command that covers the window
// for a while, under openbox and by the keys alone: a card's runner grid
// has it; 新聞印刷 (Alt+E, P), Enter on the print dialog's 印刷 (its file
// output, named by keys), the sheet printed under its progress window,
// which disables the main window: the grid has the keyboard again. Then
// the card's ３連単ｳｨｻﾞｰﾄﾞ by its keys, and in the trifecta window
// 買い目の出力 (Alt+E, O) to a file named by keys, Enter: the window's grid
// has it again.
TEST_F(JourneyX11Keys, TheKeyboardIsBackOnTheGridAfterTheNewspaperSheetAndAnExport) {
    start_x("journey-x11-focus");
    if (IsSkipped() || HasFatalFailure()) return;
    if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
    with_wm = true;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    trace = root / "focus.trace";
    std::vector<std::string> desk_env = env;
    desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, desk_env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; stderr:\n" << slurp(err);
    ASSERT_EQ(focus_becomes(main_title), main_title);
    const std::string card = win::cp932_to_utf8("<出馬表>"), search = win::cp932_to_utf8("出馬表検索");
    const std::string basic_grid = "tfdesk::CDenmaBasicGrid";
    constexpr int first_pane = 5000, race_list = 2951;

    // A card by 出馬表検索: Tab to its race list, Enter, Esc.
    ASSERT_TRUE(key("ctrl+d"));
    ASSERT_EQ(focus_becomes(search), search);
    ASSERT_TRUE(at_rest());
    ASSERT_GE(tab_to(race_list), 0) << text(last_focus());
    ASSERT_TRUE(key("Return"));
    ASSERT_FALSE(main_name_becomes(main_id, main_title, main_title + " - " + card).empty()) << "no card after 表示";
    ASSERT_TRUE(settled_in(search, race_list)) << text(last_focus());
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(search)) << "Esc did not close 出馬表検索";
    const Focus on_card = focus_on("the card", card, basic_grid, first_pane);
    ASSERT_EQ(on_card.cls, basic_grid) << text(on_card);
    ASSERT_TRUE(at_rest());

    // 新聞印刷: the print dialog by Alt+E, P; its printer list's last entry
    // (the file output) by End, the file's name typed into its field
    // (Alt+F, as the dialog's label names it), Enter on 印刷.
    const fs::path sheet = root / "sheet.pdf";
    ASSERT_TRUE(keys({"alt+e", "p"}));
    const std::string print_title = win::cp932_to_utf8("印刷");
    const std::string print_id = window_named(print_title, desk, 60s);
    ASSERT_FALSE(print_id.empty()) << "no print dialog after Alt+E, P; visible:\n" << visible_names();
    ASSERT_EQ(focus_becomes(print_title), print_title);
    ASSERT_TRUE(at_rest());
    screenshot("focus_print_dialog.png");
    ASSERT_TRUE(keys({"End"}));
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(keys({"alt+f", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", sheet.string()}));
    ASSERT_TRUE(at_rest());
    screenshot("focus_print_dialog_named.png");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(print_title)) << "the print dialog stayed after Enter";
    {
        auto end = std::chrono::steady_clock::now() + 120s;
        while (!fs::exists(sheet) && desk.running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(sheet)) << "新聞印刷 printed nothing; visible:\n" << visible_names();
    ASSERT_TRUE(gone(win::cp932_to_utf8("新聞印刷"), 120s)) << "the progress window stayed";
    ASSERT_TRUE(at_rest());
    const Focus after_sheet = focus_on("after 新聞印刷", on_card.child, basic_grid, first_pane);
    EXPECT_EQ(after_sheet.cls, basic_grid) << "the keyboard went to " << text(after_sheet);
    EXPECT_EQ(after_sheet.id, first_pane) << text(after_sheet);
    screenshot("focus_after_sheet.png");

    // The card's ３連単ｳｨｻﾞｰﾄﾞ (Alt+E, I): on each page Tab to the
    // candidates, Space on the first two (page 1) or the third (page 2),
    // Enter; the trifecta window opens with its grid.
    const std::string wizard = win::cp932_to_utf8("３連単予想ウィザード"), tri = win::cp932_to_utf8("<３連単予想>");
    constexpr int candidates = 2950;
    ASSERT_TRUE(keys({"alt+e", "i"}));
    ASSERT_EQ(focus_becomes(wizard), wizard) << "no wizard; visible:\n" << visible_names();
    const std::vector<std::vector<std::string>> ticks = {{"Home", "space", "Down", "space"}, {"Down", "Down", "space"}, {}};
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
    const Focus on_tri = focus_on("the trifecta window", tri, "", -1, 120s);
    ASSERT_EQ(on_tri.child.rfind(tri, 0), 0u) << text(on_tri) << "; visible:\n" << visible_names();
    ASSERT_TRUE(at_rest());
    // 買い目の出力: Alt+E, O; the file's name typed into its field, Enter.
    const fs::path bets = root / "bets.kmi";
    const std::string out_title = win::cp932_to_utf8("買い目の出力");
    constexpr int out_name = 2331;
    ASSERT_TRUE(keys({"alt+e", "o"}));
    ASSERT_EQ(focus_becomes(out_title), out_title) << "no 買い目の出力; visible:\n" << visible_names();
    ASSERT_TRUE(at_rest());
    ASSERT_GE(tab_to(out_name), 0) << text(last_focus());
    ASSERT_TRUE(key("ctrl+a"));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", bets.string()}));
    ASSERT_TRUE(at_rest());
    screenshot("focus_bet_output.png");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(out_title)) << "買い目の出力 stayed after Enter";
    {
        auto end = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(bets) && desk.running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(fs::exists(bets)) << "買い目の出力 wrote nothing";
    ASSERT_TRUE(at_rest());
    const Focus after_export = focus_on("after 買い目の出力", on_tri.child, on_tri.cls, on_tri.id);
    EXPECT_EQ(after_export.cls, on_tri.cls) << "the keyboard went to " << text(after_export);
    EXPECT_EQ(after_export.id, on_tri.id) << text(after_export);
    screenshot("focus_after_export.png");

    ASSERT_TRUE(key("alt+f"));
    ASSERT_TRUE(key("x"));
    auto status = desk.wait(180s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    for (const auto& st : steps) RecordProperty("step", st);
    for (const auto& st : steps) std::printf("%s\n", st.c_str());
}

}  // namespace
