// The built main program under a real X server: Xvfb on a display it picks
// itself (-displayfd), tfdesk started as scripts/run starts it (a program
// folder of links to the build's programs inside a copy of the sample with
// its user folder and the betting service's cache), and xdotool's keys:
// Ctrl+D, Enter, Esc, Alt+F and the file menu's quit item. The program must
// end with 0, having written nothing on stderr, and its windows must have
// had the titles a person reads.
#include <gtest/gtest.h>

#include "x11_journey.h"

namespace {

using namespace x11journey;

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

}  // namespace
