// This program's windows as other programs reach them: only the messages of
// the table cross, with numbers where it says numbers; silent and slow
// peers never hold the user-interface thread.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ui/remote.h"
#include "ui/window.h"
#include "ui_env.h"
#include "stderr_capture.h"
#include "win/ipc.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Serves this process's windows on a Unix socket in a temporary folder and reaches them from
// outside, with written requests and with bare connections that stay silent. The fixture points
// the runtime folder at that place and afterwards stops serving before it removes it. A case calls
// remote::serve, creates a Receiver and compares what the peer was answered with what the Receiver
// recorded. The thread that owns the windows also runs the event loop, so peers that need the loop
// meanwhile run on threads of their own.
long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Records the messages another program could send; the progress window
// reads user + 101's lParam as a text, so it must never arrive from outside.
class Receiver : public Window {
public:
    ~Receiver() override { destroy(); }
    std::vector<std::tuple<Message, WParam, LParam>> got;
    std::atomic<int> count{0};

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        // Other messages go to the base class unrecorded, so the traffic of creating a window does
        // not disturb the counts that the cases compare.
        if (m >= msg::user || m == msg::command || m == msg::close || m == msg::sys_command) {
            got.emplace_back(m, w, l);
            ++count;
            // A fixed answer that can be recognised: a raw client sees it as "=7", remote::send as
            // the number 7.
            return 7;
        }
        return Window::window_proc(m, w, l);
    }
};

using testsupport::StderrCapture;

class UiRemote : public testing::Test {
protected:
    void SetUp() override {
        ui_test::app();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/turfora-ui-remote-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("TURFORA_RUNTIME_DIR");
        // Copied into a string before setenv, which may invalidate the pointer getenv gave. An
        // empty optional records that the variable was not set, and TearDown then unsets it.
        old_env_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TURFORA_RUNTIME_DIR", dir_.c_str(), 1);
        win::ipc::set_runtime_dir({});
    }
    void TearDown() override {
        // Serving ends while the folder still exists, and the shortened timeout of the silent-peer
        // case is put back to 0 so that it does not reach the next case.
        remote::stop_serving();
        win::ipc::set_timeout_ms(0);
        if (old_env_) setenv("TURFORA_RUNTIME_DIR", old_env_->c_str(), 1);
        else unsetenv("TURFORA_RUNTIME_DIR");
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // tear-down.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path endpoint() const { return dir_ / win::ipc::endpoint_name("ui-", getpid()); }
    // A raw client speaking the wire format, as another process does.
    std::optional<std::string> raw(char kind, Handle h, Message m, long long w, long long l) {
        // The fields are separated by single spaces: raw('S', 5, 1029, 3, 4) sends "S 5 1029 3 4".
        // Negative parameters go as signed decimals.
        std::string req = std::string(1, kind) + " " + std::to_string(h) + " " + std::to_string(m) + " " +
                          std::to_string(w) + " " + std::to_string(l);
        return win::ipc::request(endpoint(), req, 5000);
    }
    int connect_raw() const {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // snprintf ends the string within sun_path whatever the length of the folder's name.
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", endpoint().c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    fs::path dir_;
    std::optional<std::string> old_env_;
};

TEST_F(UiRemote, OnlyTheTablesMessagesCrossWithNumbers) {
    ASSERT_TRUE(remote::serve());
    Receiver w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 100, 100}, "受け手"));
    // user + 5 takes a number in both parameters; user + 6 takes one in wParam and must have
    // lParam 0. So the table below expects 9 with 0 to cross and 9 with 0x1234 to be refused.
    remote::accept(w, msg::user + 5, remote::Param::number, remote::Param::number);
    remote::accept(w, msg::user + 6, remote::Param::number, remote::Param::zero);
    Receiver other;
    ASSERT_TRUE(other.create(nullptr, ws::overlapped, {0, 0, 100, 100}, "別の窓"));
    // Never passed to accept, so a registered message is refused like an unknown one.
    const Message registered = register_message("UI_REMOTE_TEST");
    struct Case {
        Window* to;
        Message m;
        long long w, l;
        bool crosses;
    } cases[] = {
        // The progress window's drawing message with a bogus text address.
        {&w, msg::user + 101, 0, 0x1234, false},
        {&w, msg::user + 101, 1, 0, false},
        {&w, msg::user + 5, 3, 4, true},
        {&w, msg::user + 5, -1, 0x7FFFFFFF, true},
        {&w, msg::user + 6, 9, 0, true},
        {&w, msg::user + 6, 9, 0x1234, false},
        // Listed for one window only.
        {&other, msg::user + 5, 3, 4, false},
        {&w, registered, 0, 0, false},
        {&w, msg::app + 1, 0, 0, false},
        {&w, msg::command, 100, 0, true},
        {&w, msg::command, 100, 0x1234, false},
        {&w, msg::sys_command, 0xF020, 0x00100010, true},
        {&w, msg::close, 0, 5, false},
        {&w, msg::set_text, 0, 0x1234, false},
        {&w, msg::notify, 0, 0x1234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " " + std::to_string(c.w) + " " + std::to_string(c.l));
        auto* r = static_cast<Receiver*>(c.to);
        // Sent: answered by the window, or refused.
        std::size_t before = r->got.size();
        // An 'S' request comes back with the window's own result, so the record is already in got
        // when it returns. A refusal is the bare "-", and got must not have grown.
        EXPECT_EQ(raw('S', c.to->handle(), c.m, c.w, c.l), c.crosses ? "=7" : "-");
        ASSERT_EQ(r->got.size(), before + (c.crosses ? 1 : 0));
        if (c.crosses) {
            // The casts bring the signed numbers of the case to the window's types, so -1 is
            // compared as the WParam it becomes.
            EXPECT_EQ(r->got.back(), std::make_tuple(c.m, static_cast<WParam>(c.w), static_cast<LParam>(c.l)));
        }
        // Posted: queued and delivered, or refused.
        EXPECT_EQ(raw('M', c.to->handle(), c.m, c.w, c.l), c.crosses ? "=1" : "-");
        if (c.crosses) {
            // "=1" says only that the message was queued; it reaches the window when the event
            // loop runs.
            EXPECT_TRUE(ui_test::app().run_until([&] { return r->got.size() == before + 2; }, 5000));
        }
        // One more turn of the loop brings out anything still queued, so a refused message that
        // was posted all the same, or one posted twice, would show in the count.
        ui_test::app().process_events();
        EXPECT_EQ(r->got.size(), before + (c.crosses ? 2 : 0));
        // The same through this process's own window number.
        auto n = remote::window_number(*c.to);
        // The refusal here is an empty optional, not the "-" of the wire. A crossing adds one more
        // record, which does no harm because before is read afresh for the next case.
        EXPECT_EQ(remote::send(n, c.m, static_cast<WParam>(c.w), static_cast<LParam>(c.l)),
                  c.crosses ? std::optional<LResult>(7) : std::nullopt);
    }
    // A close without parameters crosses.
    EXPECT_EQ(raw('S', w.handle(), msg::close, 0, 0), "=7");
    EXPECT_EQ(std::get<0>(w.got.back()), msg::close);
}

// Silent peers connected to the endpoint: requests of others are answered
// and posted messages handled meanwhile, and the silent ones are dropped
// at their deadline.
TEST_F(UiRemote, SilentPeersDoNotHoldTheUserInterface) {
    constexpr int deadline = 1500;
    // The served connections and the honest client below use the same 1500 ms, so an answer held
    // up by a silent peer would come too late.
    win::ipc::set_timeout_ms(deadline);
    ASSERT_TRUE(remote::serve());
    Receiver w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 100, 100}, "受け手"));
    auto start = Clock::now();
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        // The kernel completes the connection from the listening queue, so this succeeds although
        // the event loop is not running yet.
        silent.push_back(connect_raw());
        ASSERT_GE(silent.back(), 0);
    }
    // Half a request: its length, then nothing.
    int half = connect_raw();
    ASSERT_GE(half, 0);
    // Four bytes announcing a body of five, low byte first.
    const char length[4] = {5, 0, 0, 0};
    ASSERT_EQ(send(half, length, 4, MSG_NOSIGNAL), 4);
    silent.push_back(half);

    std::optional<std::string> answer;
    long long answered_after = -1;
    std::atomic<bool> asked{false};
    // The request blocks its caller while the main thread has to run the loop that answers it. The
    // locals are captured by reference and answer is no atomic, so it is read only after join.
    std::thread other([&] {
        auto t = Clock::now();
        // "T" followed by a title asks for the window with that title; the answer is its handle in
        // decimal.
        answer = win::ipc::request(endpoint(), "T受け手", deadline);
        answered_after = ms_since(t);
        // Posted within the process, so the table does not apply: user + 9 was never accepted, yet
        // it arrives.
        post_message(w.handle(), msg::user + 9, 1, 2);
        asked = true;
    });
    EXPECT_TRUE(ui_test::app().run_until([&] { return asked && w.count == 1; }, deadline * 4));
    other.join();
    EXPECT_EQ(answer, std::to_string(w.handle()));
    EXPECT_LT(answered_after, deadline);
    ASSERT_EQ(w.count.load(), 1);
    EXPECT_EQ(std::get<0>(w.got[0]), msg::user + 9);

    // The event loop drops each silent connection at its deadline.
    std::vector<long long> closed(silent.size(), -1);
    std::atomic<bool> all_closed{false};
    std::thread watcher([&] {
        for (std::size_t i = 0; i < silent.size(); ++i) {
            pollfd p{silent[i], POLLIN, 0};
            char c;
            // A readable socket that gives 0 bytes has been closed by the other side. Anything
            // else leaves -1 in closed, which fails the lower bound below.
            if (poll(&p, 1, deadline * 4) == 1 && recv(silent[i], &c, 1, MSG_DONTWAIT) == 0) closed[i] = ms_since(start);
        }
        all_closed = true;
    });
    // The loop has to go on turning here because it is what drops the connections.
    ui_test::app().run_until([&] { return all_closed.load(); }, deadline * 6);
    watcher.join();
    for (long long t : closed) {
        // start was taken before the first connect, so a connection closed on time is never early
        // by this clock; 5 ms are allowed for timer rounding and a second for a busy machine. With
        // 1500 the range is 1495 to 2499.
        EXPECT_GE(t, deadline - 5);
        EXPECT_LT(t, deadline + 1000);
    }
    for (int fd : silent) close(fd);
}

// A window layer that cannot serve says so, once, with the reason.
TEST_F(UiRemote, ABadRuntimeFolderIsSaidOnce) {
    fs::path open = dir_ / "open";
    fs::create_directories(open);
    // Set by chmod because the umask would take the write bits from a newly created folder.
    chmod(open.c_str(), 0777);
    setenv("TURFORA_RUNTIME_DIR", open.c_str(), 1);
    win::ipc::set_runtime_dir({});
    Receiver w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 100, 100}, "ひとり"));
    // Begun after the window is created, so only what serving and the lookup write is counted.
    StderrCapture capture;
    EXPECT_FALSE(remote::serve());
    // Without an endpoint the lookup still finds the windows of this process.
    EXPECT_EQ(remote::find_by_title("ひとり"), std::vector<remote::WindowNumber>{remote::window_number(w)});
    EXPECT_FALSE(remote::serve());
    std::string text = capture.text();
    EXPECT_NE(text.find("others can write"), std::string::npos) << text;
    EXPECT_NE(text.find("without coordinating"), std::string::npos) << text;
    // A single line end for two failed calls: the second kept quiet, and both phrases stand in the
    // one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
