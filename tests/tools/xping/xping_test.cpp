// xping against a real window of ours under Xvfb with openbox: a live
// window answers every ping, also when found by its title; a window whose
// event loop is held for a known moment shows that moment as a stall; a
// window that does not answer pings, and one that is not there, are refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "ui/app.h"
#include "ui/window.h"
#include "wm_close.h"
#include "x_pinger.h"
#include "x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using testsupport::Pinger;
using testsupport::xping_program;

std::vector<std::string> our_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

class Target : public ui::Window {
public:
    ~Target() override { destroy(); }
};

std::string window_number(Target& w) { return std::to_string(w.widget()->winId()); }

// The window shown and managed, its loop running.
void show(Target& w, const std::string& title) {
    ASSERT_TRUE(w.create(nullptr, ui::ws::overlapped | ui::ws::caption | ui::ws::visible, {40, 40, 340, 240}, title));
    ASSERT_TRUE(guitest::app().run_until(
        [&] { return w.widget()->windowHandle() && w.widget()->windowHandle()->isExposed(); }, 30000));
}

TEST(XPing, TimesTheAnswersOfARealWindow) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ui::Application& app = guitest::app();
    ASSERT_TRUE(fs::exists(xping_program()));
    const std::string title = "xping-target-" + std::to_string(::getpid());
    struct Case {
        const char* what;
        bool by_name;
    };
    for (const Case& c : {Case{"by its number", false}, Case{"by its title", true}}) {
        SCOPED_TRACE(c.what);
        Target w;
        show(w, title);
        // Fifty pings while the loop runs: every one is answered.
        std::vector<std::string> args = {"--pings", "50", "--each"};
        if (c.by_name) args.insert(args.end(), {"--name", title, "--find-wait", "10"});
        else args.push_back(window_number(w));
        Pinger p(args);
        EXPECT_EQ(p.end_status(), 0);
        EXPECT_EQ(p.summary("pings "), "50 answered 50 unanswered 0");
        EXPECT_EQ(p.answers(), 50);
        EXPECT_EQ(p.summary("ended: ").rfind("pings sent", 0), 0u) << p.summary("ended: ");
    }

    // The loop held for a moment on the window's thread: the pings sent
    // meanwhile are answered only after it, which shows as a stall.
    {
        Target w;
        show(w, title);
        Pinger p({"--threshold", "500", "--each", window_number(w)});
        ASSERT_TRUE(app.run_until([&] { return p.answers() >= 5; }, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const int before = p.answers();
        ASSERT_TRUE(app.run_until([&] { return p.answers() >= before + 5; }, 30000));
        // The window goes (its widget now, not at a later turn of the
        // loop): xping ends by itself.
        w.destroy();
        app.process_events();
        EXPECT_EQ(p.end_status(), 0);
        EXPECT_EQ(p.summary("ended: ").rfind("the window went", 0), 0u) << p.summary("ended: ");
        int stalls = -1;
        EXPECT_EQ(std::sscanf(p.summary("stalls of 500 ms or more: ").c_str(), "%d", &stalls), 1);
        EXPECT_GE(stalls, 1) << "the held moment was not seen";
        double longest = 0;
        EXPECT_EQ(std::sscanf(p.summary("longest wait ").c_str(), "%lf", &longest), 1);
        EXPECT_GE(longest, 500.0);
    }

    // Refused: a window that does not list _NET_WM_PING (the root), one that
    // is not there.
    const std::string xwininfo = testsupport::on_path("xwininfo");
    std::string root;
    if (!xwininfo.empty()) {
        testsupport::ChildProcess info({xwininfo, "-root"}, our_environment(), fs::path(), true);
        info.close_input();
        const std::string text = info.output();
        const std::size_t at = text.find("Window id: ");
        if (at != std::string::npos) root = text.substr(at + 11, text.find(' ', at + 11) - at - 11);
        info.wait(std::chrono::seconds(10));
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{root}, {"--name", "no window has this title"}}) {
        if (args[0].empty()) continue;
        Pinger p(args);
        EXPECT_EQ(p.end_status(), 2) << args[0];
        EXPECT_TRUE(p.lines().empty()) << "it pinged nothing";
    }
}

}  // namespace
