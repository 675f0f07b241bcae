// Coordination between real processes of the suite on one data folder: peer
// programs (coord_peer.cpp) open sessions and registrations while the test
// process opens, refuses and asks; no logo file lies anywhere, so every open
// makes its endpoint without a picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "gui_support.h"
#include "peer_process.h"
#include "sample_data.h"
#include "stderr_capture.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/remote.h"
#include "win/ipc.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace {

class LogicCoord : public ::testing::Test {
protected:
    void SetUp() override {
        // Programs with no logo anywhere.
        program_ = testsupport::scratch_dir("coord-program");
        setenv("TURFORA_PROGRAM_DIR", program_.c_str(), 1);
        win::set_program_dir(program_);
        data_ = logictest::sample_data_copy("coord");
        win::ipc::set_timeout_ms(1000);
        // The library's own modules need the databases open: left out here.
        for (int i = 0; i < db_module_count; ++i) db_module_table[i].init = nullptr, db_module_table[i].term = nullptr;
    }
    std::unique_ptr<testsupport::PeerProcess> peer() {
        return std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
    }
    static std::string ask(testsupport::PeerProcess& p, const std::string& command) {
        p.write_line(command);
        std::string line = p.read_line();
        return line.rfind("= ", 0) == 0 ? line.substr(2) : "<" + line + ">";
    }
    std::string data() const { return win::from_fs_path(data_); }
    // The endpoint of a peer's session or registration.
    fs::path endpoint_of(testsupport::PeerProcess& p) const {
        for (auto& e : fs::recursive_directory_iterator(runtime_.path() / "db")) {
            std::string n = e.path().filename().string();
            if (n == "s." + p.value("pid") + ".sock" || n == "r." + p.value("pid") + ".sock") return e.path();
        }
        return {};
    }

    logictest::RuntimeDir runtime_;
    fs::path program_, data_;
};

TEST_F(LogicCoord, RegistrationRefusalsAndTheirCodes) {
    // A registration holds the folder: another gets -10, a session -1.
    auto reg = peer();
    EXPECT_EQ(ask(*reg, "init_reg_db 0 " + data()), "0");
    EXPECT_EQ(init_reg_db(data().c_str(), "1"), -10);
    EXPECT_EQ(init_db(data().c_str(), 1), -1);
    EXPECT_EQ(ask(*reg, "term_reg_db"), "0");

    // Two sessions: refused whatever the starter says; one session only for "1".
    auto a = peer(), b = peer();
    EXPECT_EQ(ask(*a, "init_db 1 " + data()), "0");
    EXPECT_EQ(ask(*b, "init_db 1 " + data()), "0");
    EXPECT_EQ(init_reg_db(data().c_str(), "0"), -20);
    EXPECT_EQ(init_reg_db(data().c_str(), "1"), -20);
    EXPECT_EQ(ask(*b, "term_db"), "0");
    EXPECT_EQ(init_reg_db(data().c_str(), "0"), -20);

    // A result total in a session: -30.
    EXPECT_EQ(ask(*a, "begin_total"), "1");
    EXPECT_EQ(init_reg_db(data().c_str(), "1"), -30);
    EXPECT_EQ(ask(*a, "end_total"), "0");
    EXPECT_EQ(init_reg_db(data().c_str(), "1"), 0);
    term_reg_db();
}

TEST_F(LogicCoord, RegRunPossibleCountsTheOtherLockWindows) {
    // Nothing open: any text, even an empty one.
    EXPECT_EQ(is_result_total(data().c_str()), 0);
    EXPECT_EQ(reg_run_possible(""), 1);
    EXPECT_EQ(reg_run_possible(nullptr), 1);
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 0 " + data()), "0");
    EXPECT_EQ(reg_run_possible("1"), 1);
    EXPECT_EQ(reg_run_possible("1x"), 1);
    EXPECT_EQ(reg_run_possible("0"), 0);
    EXPECT_EQ(reg_run_possible(""), 0);
    EXPECT_EQ(reg_run_possible(nullptr), 0);
    auto b = peer();
    EXPECT_EQ(ask(*b, "init_db 0 " + data()), "0");
    EXPECT_EQ(reg_run_possible("1"), 0);
}

TEST_F(LogicCoord, ReleaseThenReopenFollowThePeersModules) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 1 " + data()), "0");
    EXPECT_EQ(ask(*a, "state"), "locked=0 first=1 module=1");
    ASSERT_EQ(init_reg_db(data().c_str(), "1"), 0);
    EXPECT_EQ(ask(*a, "state"), "locked=1 first=1 module=0");
    term_reg_db();
    EXPECT_EQ(ask(*a, "state"), "locked=0 first=1 module=1");
}

TEST_F(LogicCoord, ReleaseDuringTheProgramsOwnOperationWaitsForItsEnd) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 1 " + data()), "0");
    // The peer waits 5 s in wait_sleep, answering meanwhile.
    a->write_line("sleep 5000");
    ASSERT_EQ(init_reg_db(data().c_str(), "1"), 0);
    // Locked at once, its modules still running inside the operation.
    EXPECT_EQ(ask(*a, "state"), "locked=1 first=1 module=1");
    EXPECT_EQ(a->read_line(), "= slept");
    // Back in its event loop, the modules have ended.
    EXPECT_EQ(ask(*a, "state"), "locked=1 first=1 module=0");
    term_reg_db();
    EXPECT_EQ(ask(*a, "state"), "locked=0 first=1 module=1");
}

TEST_F(LogicCoord, FirstInstanceIsHandedOnAtClose) {
    auto a = peer(), b = peer();
    EXPECT_EQ(ask(*a, "init_db 1 " + data()), "0");
    EXPECT_EQ(ask(*b, "init_db 1 " + data()), "0");
    EXPECT_EQ(ask(*a, "state"), "locked=0 first=1 module=1");
    EXPECT_EQ(ask(*b, "state"), "locked=0 first=0 module=1");
    EXPECT_EQ(ask(*a, "term_db"), "0");
    EXPECT_EQ(ask(*b, "state"), "locked=0 first=1 module=1");
}

TEST_F(LogicCoord, ResultTotalAnswersTheCountNeverBelowZero) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 0 " + data()), "0");
    fs::path sock = endpoint_of(*a);
    ASSERT_FALSE(sock.empty());
    auto total = [&] { return win::ipc::request(sock, std::to_string(WM_DB_RESULTTOTAL)).value_or("none"); };
    EXPECT_EQ(total(), "0");
    ask(*a, "begin_total");
    ask(*a, "begin_total");
    EXPECT_EQ(total(), "2");
    EXPECT_EQ(is_result_total(data().c_str()), 1);
    ask(*a, "end_total");
    EXPECT_EQ(ask(*a, "end_total"), "0");
    EXPECT_EQ(total(), "0");
    EXPECT_EQ(ask(*a, "end_total"), "-1");
    EXPECT_EQ(total(), "0");
    EXPECT_EQ(is_result_total(data().c_str()), 0);
    // The process's own counter counts too.
    EXPECT_EQ(begin_result_total(), 1);
    EXPECT_EQ(is_result_total(nullptr), 1);
    EXPECT_EQ(end_result_total(), 0);
}

TEST_F(LogicCoord, StoppedOrKilledPeersBlockNothing) {
    auto stopped = peer(), killed = peer();
    EXPECT_EQ(ask(*stopped, "init_db 1 " + data()), "0");
    EXPECT_EQ(ask(*killed, "init_db 1 " + data()), "0");
    pid_t s = std::stoi(stopped->value("pid")), k = std::stoi(killed->value("pid"));
    kill(k, SIGKILL);
    ASSERT_EQ(kill(s, SIGSTOP), 0);
    // Neither the dead session nor the silent one counts.
    EXPECT_EQ(reg_run_possible("0"), 1);
    EXPECT_EQ(init_reg_db(data().c_str(), "0"), 0);
    term_reg_db();
    kill(s, SIGCONT);
    EXPECT_EQ(ask(*stopped, "state").substr(0, 8), "locked=0");
}

TEST_F(LogicCoord, GarbageHangUpsAndDeadSocketsArePassedOver) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 0 " + data()), "0");
    fs::path dir = endpoint_of(*a).parent_path();
    ASSERT_FALSE(dir.empty());
    // A listener answering garbage, one hanging up, and a socket nobody
    // listens on (named after a live process, so it is not cleared away).
    auto garbage = win::ipc::Endpoint::listen(dir / "s.1.sock", [](std::string_view) { return std::string("q7r:/elsewhere"); });
    auto hangup = win::ipc::Endpoint::listen(dir / "r.1.sock", [](std::string_view) { return std::nullopt; });
    ASSERT_TRUE(garbage && hangup);
    int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string dead_path = (dir / ("r." + std::to_string(getppid()) + ".sock")).string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dead_path.c_str());
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(dead);
    // Only the real session counts: one session, so "1" may register.
    EXPECT_EQ(reg_run_possible("1"), 1);
    EXPECT_EQ(init_reg_db(data().c_str(), "1"), 0);
    EXPECT_EQ(ask(*a, "state"), "locked=1 first=1 module=0");
    term_reg_db();
    unlink(dead_path.c_str());
}

TEST_F(LogicCoord, SecondCopyGetsOneAndRestoresTheFirstsWindow) {
    auto first = peer();
    EXPECT_EQ(ask(*first, "find_prev_wnd 0"), "0");
    EXPECT_EQ(ask(*first, "window 0"), "1");
    EXPECT_EQ(ask(*first, "window_state"), "minimized");
    EXPECT_EQ(find_wnd(0), 1);
    EXPECT_EQ(find_wnd(7), 0);
    EXPECT_EQ(find_wnd(-1), 0);
    EXPECT_EQ(find_prev_wnd(0), 1);
    EXPECT_EQ(ask(*first, "window_state"), "normal");
    // A first copy that has not marked its window yet.
    auto other = peer();
    EXPECT_EQ(ask(*other, "find_prev_wnd 4"), "0");
    EXPECT_EQ(find_wnd(4), 0);
    EXPECT_EQ(find_prev_wnd(4), 1);
    // A program nobody runs: this process is its first copy.
    EXPECT_EQ(find_prev_wnd(5), 0);
}

// A program's lock file that cannot be made (a folder has its name): the
// user is told why, naming the file, and the program runs as its own first
// copy; a later call tries again, and then holds the place until the copy
// is released.
TEST_F(LogicCoord, ALockFileThatCannotBeMadeLeavesTheProgramItsOwnFirstCopy) {
    std::string error;
    ASSERT_TRUE(win::ipc::private_dir(runtime_.path() / "app", &error)) << error;
    const fs::path lock = runtime_.path() / "app" / "tfpress195.exe.lock";
    ASSERT_TRUE(fs::create_directory(lock));
    win::ipc::set_runtime_dir({});  // the user may be told again
    testsupport::StderrCapture capture;
    EXPECT_EQ(find_prev_wnd(3), 0);
    const std::string said = capture.text();
    EXPECT_NE(said.find("without coordinating"), std::string::npos) << said;
    EXPECT_NE(said.find(lock.string() + ": " + std::strerror(EISDIR)), std::string::npos) << said;
    ASSERT_TRUE(fs::remove(lock));
    EXPECT_EQ(find_prev_wnd(3), 0);
    auto later = peer();
    EXPECT_EQ(ask(*later, "find_prev_wnd 3"), "1");
    release_prev_wnd(3);
    EXPECT_EQ(ask(*later, "find_prev_wnd 3"), "0");
}

TEST_F(LogicCoord, ExitAppEndsThePeer) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "window 2"), "1");
    EXPECT_EQ(exit_app(3), 0);
    EXPECT_EQ(exit_app(2), 1);
    EXPECT_EQ(a->read_line(), "BYE");
    EXPECT_EQ(find_wnd(2), 0);
}

TEST_F(LogicCoord, ABadRuntimeFolderLeavesTheProgramItsOwnFirstInstance) {
    auto a = peer();
    EXPECT_EQ(ask(*a, "init_db 1 " + data()), "0");
    // Writable by others: refused with a message; nothing is coordinated.
    fs::path open = runtime_.path() / "open";
    fs::create_directories(open);
    chmod(open.c_str(), 0777);
    win::ipc::set_runtime_dir(open);
    std::string error;
    EXPECT_TRUE(win::ipc::runtime_dir(&error).empty());
    EXPECT_NE(error.find("others can write"), std::string::npos) << error;
    // The user is told once, whichever part finds it first.
    testsupport::StderrCapture capture;
    EXPECT_EQ(init_db(data().c_str(), 1), 0);
    EXPECT_EQ(is_1stinstance(), 1);
    EXPECT_EQ(find_prev_wnd(0), 0);
    EXPECT_FALSE(ui::remote::serve());
    term_db();
    std::string said = capture.text();
    EXPECT_NE(said.find("without coordinating"), std::string::npos) << said;
    EXPECT_NE(said.find("others can write"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    win::ipc::set_runtime_dir({});
    EXPECT_EQ(ask(*a, "state"), "locked=0 first=1 module=1");
}

}  // namespace
