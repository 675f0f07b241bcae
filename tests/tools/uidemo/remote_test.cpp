// Windows of other programs: found by title or property, messages posted or
// sent by a number that crosses processes; peers that stop, die or answer
// garbage block nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "gui_support.h"
#include "ui/app.h"
#include "ui/remote.h"
#include "ui/window.h"
#include "win/ipc.h"
#include "win/process.h"

namespace {

using namespace ui;

// Keeps the parameters of each msg::user + 5 it receives, in order of arrival, and still hands the
// message on to the base class.
class Target : public Window {
public:
    // Destroyed here while the object is still a Target; once the base destructor runs, virtual
    // calls no longer reach the window_proc below.
    ~Target() override { destroy(); }
    std::vector<std::pair<WParam, LParam>> got;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::user + 5) got.emplace_back(w, l);
        return Window::window_proc(m, w, l);
    }
};

class UiCrossProcess : public testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        char tmpl[] = "/tmp/turfora-ui-remote-XXXXXX";
        // mkdtemp writes the final name into tmpl, so it must be a writable array and not a
        // literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The peers inherit the folder.
        setenv("TURFORA_RUNTIME_DIR", dir_.c_str(), 1);
        win::ipc::set_runtime_dir({});
        win::ipc::set_timeout_ms(500);
        // Serving starts last, when the folder and the timeout are already set.
        ASSERT_TRUE(remote::serve());
    }
    void TearDown() override {
        remote::stop_serving();
        std::error_code ec;
        // The error code keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    // Polls until exactly n windows carry the title. After 20 seconds it returns whatever the last
    // search found, so callers check the size themselves.
    std::vector<remote::WindowNumber> wait_found(std::string_view title, std::size_t n) {
        std::vector<remote::WindowNumber> found;
        guitest::app().run_until([&] {
            found = remote::find_by_title(title);
            return found.size() == n;
        }, 20000);
        return found;
    }
    std::string dir_;
};

TEST_F(UiCrossProcess, APeerFoundByTitlePostsToANumberFromItsCommandLineAndAnswersSends) {
    Target me;
    ASSERT_TRUE(me.create(nullptr, ws::overlapped | ws::caption, {0, 0, 100, 100}, "テスト"));
    remote::accept(me, msg::user + 5, remote::Param::number, remote::Param::number);
    // The peer gets its own title and the number of this window as arguments; with that number it
    // can post back without searching.
    auto peer = win::start_program("uipeer", {"最適化処理中です", remote::format_number(remote::window_number(me))});
    ASSERT_TRUE(peer);
    ASSERT_TRUE(guitest::app().run_until([&] { return !me.got.empty(); }, 20000));
    EXPECT_EQ(me.got[0].first, 42u);
    auto found = wait_found("最適化処理中です", 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(static_cast<remote::WindowNumber>(me.got[0].second), found[0]) << "the number it gave is the one found";
    // The upper 32 bits of a window number hold the process id of its owner.
    EXPECT_EQ(found[0] >> 32, static_cast<remote::WindowNumber>(peer->pid()));
    EXPECT_EQ(remote::find_by_prop("TurforaPeer"), found);
    EXPECT_EQ(remote::find_by_title("テスト"), std::vector<remote::WindowNumber>{remote::window_number(me)});
    // The number must reach the peer and its result must come back: 30 and 12 are answered with
    // 42.
    EXPECT_EQ(remote::send(found[0], msg::user + 6, 30, 12), 42);
    // Pointers mean nothing in another process: such messages stay home.
    EXPECT_FALSE(remote::send(found[0], msg::set_text, 0, 0x1234));
    EXPECT_FALSE(remote::post(found[0], msg::notify, 0, 0x1234));
    // The close is only posted, so the exit status is waited for before the title is expected to
    // be gone.
    ASSERT_TRUE(remote::post(found[0], msg::close));
    EXPECT_EQ(peer->wait_for(20000), 0);
    EXPECT_TRUE(remote::find_by_title("最適化処理中です").empty());
}

TEST_F(UiCrossProcess, StoppedKilledGarbageAndUnknownPeersBlockNothing) {
    auto stopped = win::start_program("uipeer", {"zadave"});
    ASSERT_TRUE(stopped);
    auto found = wait_found("zadave", 1);
    // The number has to be taken while the peer still answers; the calls on found[0] below use it
    // after the stop and after the kill.
    ASSERT_EQ(found.size(), 1u);
    // An endpoint of a live process that answers garbage.
    auto sleeper = win::start_program("sleep", {"60"});
    ASSERT_TRUE(sleeper);
    // This test listens itself, under the endpoint name that belongs to the sleeper's pid, so the
    // name leads to a live process while the reply is malformed.
    auto garbage = win::ipc::Endpoint::listen(std::filesystem::path(dir_) / win::ipc::endpoint_name("ui-", sleeper->pid()),
                                              [](std::string_view) { return std::optional<std::string>("1 2 x"); });
    ASSERT_TRUE(garbage);
    ::kill(stopped->pid(), SIGSTOP);
    EXPECT_TRUE(remote::find_by_title("zadave").empty()) << "the stopped peer and the garbage are passed over";
    EXPECT_FALSE(remote::send(found[0], msg::user + 6, 1, 2));
    EXPECT_FALSE(remote::post(found[0], msg::close));
    ::kill(stopped->pid(), SIGKILL);
    // Until it is waited for, a killed child stays in the process table and its pid still exists.
    stopped->wait();
    EXPECT_TRUE(remote::find_by_title("zadave").empty());
    EXPECT_FALSE(remote::send(found[0], msg::user + 6, 1, 2)) << "dead";
    // Numbers that name nothing.
    Target me;
    ASSERT_TRUE(me.create(nullptr, ws::overlapped, {0, 0, 10, 10}, "自分"));
    remote::WindowNumber mine = remote::window_number(me);
    // Adding 1000 changes the lower part of the number, so it still points at this process but at
    // no window of it.
    EXPECT_FALSE(remote::post(mine + 1000, msg::user + 5));
    EXPECT_FALSE(remote::send(mine + 1000, msg::user + 5));
    EXPECT_FALSE(remote::send(0, msg::user + 5));
    // One trailing letter spoils the whole text: the result is 0, not 12.
    EXPECT_EQ(remote::parse_number("12x"), 0u);
    EXPECT_EQ(remote::parse_number(remote::format_number(mine)), mine);
    ::kill(sleeper->pid(), SIGKILL);
    sleeper->wait();
}

}  // namespace
