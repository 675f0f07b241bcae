// The close box of a top-level dialog (the window manager's close, which
// reaches the window as the window system's close event) is the dialog's
// close: a dialog that gives its close a meaning of its own (destroys
// itself, refuses) gets it, and any other dialog cancels, as on the system.
// Offscreen through the window's own close (the platform's close event, as
// the window manager's arrives), and under a real X server where openbox's
// Alt+F4 sends the window WM_DELETE_WINDOW.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fresh_process.h"
#include "ui/dialog.h"
#include "ui_env.h"
#include "when_open.h"
#include "x_server.h"

extern char** environ;

namespace {

using namespace ui;

DialogTemplate close_template(const char* caption) {
    DialogTemplate t;
    t.caption = caption;
    t.cx = 160;
    t.cy = 60;
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    t.controls = {control(id::ok, ControlKind::push_button, "OK", v, 6, 40, 50, 14),
                  control(id::cancel, ControlKind::push_button, "キャンセル", v, 60, 40, 50, 14)};
    return t;
}

// Counts its cancels; its close is the layer's.
class CancelCounting : public Dialog {
public:
    CancelCounting() : Dialog(close_template("close")) {}
    ~CancelCounting() override { destroy(); }
    int closes = 0, cancels = 0;

protected:
    void on_cancel() override {
        ++cancels;
        Dialog::on_cancel();
    }
};

// A close of its own: it destroys the dialog, or it is refused.
class OwnClose : public CancelCounting {
public:
    explicit OwnClose(bool destroys) : destroys_(destroys) {}
    ~OwnClose() override { destroy(); }

protected:
    void on_close() override {
        ++closes;
        if (destroys_) destroy();
    }

private:
    bool destroys_;
};

enum class Kind { layers, destroys, refuses };
std::unique_ptr<CancelCounting> make_dialog(Kind k) {
    if (k == Kind::layers) return std::make_unique<CancelCounting>();
    return std::make_unique<OwnClose>(k == Kind::destroys);
}

// The window system's close of the dialog's window, as the window manager
// asks it.
void window_close(Dialog& d) {
    ASSERT_TRUE(d.widget() && d.widget()->windowHandle());
    d.widget()->windowHandle()->close();
    ui_test::app().process_events();
}

struct CloseCase {
    const char* what;
    Kind kind;
    int closes, cancels;
    bool created, visible;
};
const CloseCase close_cases[] = {
    {"a dialog whose close destroys it", Kind::destroys, 1, 0, false, false},
    {"a dialog that refuses its close", Kind::refuses, 1, 0, true, true},
    {"a dialog that leaves its close to the layer: cancelled", Kind::layers, 0, 1, true, false},
};

class UiCloseBox : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(UiCloseBox, TheWindowSystemsCloseIsTheDialogsCloseAndOnlyItsDefaultCancels) {
    for (const CloseCase& c : close_cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CancelCounting> d = make_dialog(c.kind);
        ASSERT_TRUE(d->create_modeless(nullptr));
        d->show(sw::show);
        ui_test::app().process_events();
        window_close(*d);
        EXPECT_EQ(d->closes, c.closes);
        EXPECT_EQ(d->cancels, c.cancels);
        EXPECT_EQ(d->is_created(), c.created);
        EXPECT_EQ(d->is_created() && d->visible(), c.visible);
    }
}

// A modal dialog's close box ends it with ｷｬﾝｾﾙ's code unless its close
// says otherwise; one that refuses stays until its own button.
TEST_F(UiCloseBox, AModalDialogsCloseBoxEndsItAsItsCloseSays) {
    {
        CancelCounting d;
        guitest::when_open<CancelCounting>([](CancelCounting& o) { window_close(o); });
        EXPECT_EQ(d.do_modal(nullptr), id::cancel);
        EXPECT_EQ(d.cancels, 1);
    }
    {
        OwnClose d(false);
        bool still_open = false;
        guitest::when_open<OwnClose>([&](OwnClose& o) {
            window_close(o);
            still_open = o.visible();
            o.button(id::ok)->click();
        });
        EXPECT_EQ(d.do_modal(nullptr), id::ok);
        EXPECT_TRUE(still_open) << "the refused close left it open";
        EXPECT_EQ(d.closes, 1);
        EXPECT_EQ(d.cancels, 0);
    }
}

// ---- under a real X server with openbox --------------------------------------------------

using namespace std::chrono_literals;

// A program started without waiting for it, whose end the caller polls
// while its own loop runs (xdotool waits on the window manager, which may
// wait on this program).
class Started {
public:
    explicit Started(const std::vector<std::string>& argv) {
        std::vector<char*> a;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], nullptr, nullptr, a.data(), environ) != 0) pid_ = -1;
    }
    ~Started() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ended() {
        if (!status_ && pid_ > 0) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
        }
        return status_.has_value() || pid_ <= 0;
    }
    bool succeeded() const { return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The display's window manager, openbox, managing once it answers for its
// desktops.
bool managing(const std::string& xdotool, const std::vector<std::string>& env) {
    auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        testsupport::ChildProcess ask({xdotool, "get_num_desktops"}, env);
        if (auto st = ask.wait(10s); st && WIFEXITED(*st) && WEXITSTATUS(*st) == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// In the process on the X display: the dialog shown and managed, activated,
// then Alt+F4 pressed as a person presses it; true once done reports it.
void alt_f4(Dialog& d, const std::function<bool()>& done) {
    const std::string xdotool = testsupport::on_path("xdotool");
    ASSERT_TRUE(ui_test::app().run_until([&] { return d.widget()->windowHandle()->isExposed(); }, 30000))
        << "the dialog was never shown";
    const std::string id = std::to_string(d.widget()->winId());
    Started activate({xdotool, "windowactivate", "--sync", id});
    ASSERT_TRUE(ui_test::app().run_until([&] { return activate.ended(); }, 30000));
    ASSERT_TRUE(activate.succeeded());
    Started key({xdotool, "key", "alt+F4"});
    EXPECT_TRUE(ui_test::app().run_until([&] { return key.ended() && done(); }, 30000));
    EXPECT_TRUE(key.succeeded());
}

TEST(UiCloseBoxX11, OpenboxsCloseIsTheDialogsClose) {
    std::unique_ptr<testsupport::Xvfb> x;
    std::unique_ptr<testsupport::ChildProcess> wm;
    std::optional<std::string> old_display, old_platform;
    if (!std::getenv("TURFORA_FRESH_CASE")) {
        const std::string xdotool = testsupport::on_path("xdotool"), openbox = testsupport::on_path("openbox");
        if (testsupport::on_path("Xvfb").empty() || xdotool.empty() || openbox.empty())
            GTEST_SKIP() << "Xvfb, openbox and xdotool are needed (scripts/setup installs them)";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        x = std::make_unique<testsupport::Xvfb>(env);
        ASSERT_FALSE(x->display().empty()) << "Xvfb did not start";
        env.push_back("DISPLAY=" + x->display());
        wm = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{openbox}, env);
        ASSERT_TRUE(managing(xdotool, env)) << "openbox did not start";
        // The case again, in a process of its own on that display.
        if (const char* d = std::getenv("DISPLAY")) old_display = d;
        if (const char* p = std::getenv("QT_QPA_PLATFORM")) old_platform = p;
        setenv("DISPLAY", x->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    const bool here = testsupport::in_fresh_process();
    if (!here) {
        // This process's later cases keep the settings they had.
        for (auto [name, value] : {std::pair{"DISPLAY", &old_display}, std::pair{"QT_QPA_PLATFORM", &old_platform}}) {
            if (*value) setenv(name, (*value)->c_str(), 1);
            else unsetenv(name);
        }
        return;
    }
    ui_test::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    for (const CloseCase& c : close_cases) {
        if (c.kind == Kind::refuses) continue;
        SCOPED_TRACE(c.what);
        std::unique_ptr<CancelCounting> d = make_dialog(c.kind);
        ASSERT_TRUE(d->create_modeless(nullptr));
        d->show(sw::show);
        alt_f4(*d, [&] { return d->closes > 0 || d->cancels > 0; });
        EXPECT_EQ(d->closes, c.closes);
        EXPECT_EQ(d->cancels, c.cancels);
        EXPECT_EQ(d->is_created(), c.created);
        EXPECT_EQ(d->is_created() && d->visible(), c.visible);
    }
}

}  // namespace
