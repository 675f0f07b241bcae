/*
 * Runs a child program through start_program and run_program and checks what the parent sees of
 * it: arguments, working folder, exit status, signals and the pidfd. The child gets a status or
 * "pause" first and an output file second; the first test reads back from that file the child's
 * folder and its remaining arguments. Splitting a command line is checked on text alone, with no
 * process.
 */
#include "win/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "win/path.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/turfora-proc-XXXXXX";
        EXPECT_NE(::mkdtemp(tmpl), nullptr);
        path = tmpl;
    }
    // A failed test keeps its folder, so that the child's output can still be read.
    ~TempDir() {
        if (!::testing::Test::HasFailure()) fs::remove_all(path);
    }
};

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(Process, StartsFromTheProgramFolderWithArgumentsAsGiven) {
    TempDir tmp;
    auto out = (tmp.path / "out.txt").string();
    // Shell syntax in an argument stays text: no shell ever sees it.
    std::vector<std::string> args = {"3", out, "-s -w 12", "$(touch pwned); echo x", "表示"};
    auto p = start_program("pf_win_child.exe", args, tmp.path.string());
    ASSERT_TRUE(p);
    EXPECT_GT(p->pid(), 0);
    EXPECT_EQ(p->wait(), 3);
    // The system hands out an ended child's status once, so a second wait has to answer from what
    // the first one kept.
    EXPECT_EQ(p->wait(), 3);
    auto got = lines_of(out);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], tmp.path.string());
    EXPECT_EQ(got[1], "-s -w 12");
    EXPECT_EQ(got[2], "$(touch pwned); echo x");
    EXPECT_EQ(got[3], "\xe8\xa1\xa8\xe7\xa4\xba");  // UTF-8 on the command line
    EXPECT_FALSE(fs::exists(tmp.path / "pwned"));
}

TEST(Process, RunProgramAnswersTheExitStatus) {
    TempDir tmp;
    auto out = (tmp.path / "o").string();
    // The name works with .EXE or with no ending; -1 means nothing could be started.
    EXPECT_EQ(run_program("pf_win_child.EXE", {"0", out}), 0);
    EXPECT_EQ(run_program("pf_win_child", {"42", out}), 42);
    EXPECT_EQ(run_program("no_such_program_here.exe"), -1);
    EXPECT_FALSE(start_program(""));
    // A path with a folder is taken as given.
    auto full = (program_dir() / "pf_win_child").string();
    EXPECT_EQ(run_program(full, {"7", out}), 7);
    // Found on PATH.
    EXPECT_EQ(run_program("true"), 0);
}

TEST(Process, WaitForTimesOutThenSeesTheSignal) {
    TempDir tmp;
    auto p = start_program("pf_win_child", {"pause", (tmp.path / "o").string()});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait_for(20), std::nullopt);
    ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
    // An end by signal reads as 128 plus its number, here 128 + 15 = 143.
    EXPECT_EQ(p->wait_for(-1), 128 + SIGTERM);
}

// The pidfd: readable once the program ends and not before, so a watcher
// can wait on it beside a descriptor of its own; the status stays to wait for.
TEST(Process, ThePidfdBecomesReadableWhenTheProgramEnds) {
    TempDir tmp;
    auto p = start_program("pf_win_child", {"pause", (tmp.path / "o").string()});
    ASSERT_TRUE(p);
    ASSERT_GE(p->pidfd(), 0);
    pollfd fd{p->pidfd(), POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 0), 0);
    ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
    // Polling doesn't reap the child, so wait below still gets its status.
    EXPECT_EQ(::poll(&fd, 1, 10000), 1);
    EXPECT_EQ(p->wait(), 128 + SIGTERM);
}

// Two backslashes before a quote give one and the quote still groups; a single one makes the quote
// text. In CP932 the second byte of 表 is itself a backslash code.
TEST(Process, SplitsCommandLinesAsWindowsProgramsDo) {
    struct Case {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"-s -w 123 -m 1025 C:\\data\\zq.mdb", {"-s", "-w", "123", "-m", "1025", "C:\\data\\zq.mdb"}},
        {"  \"a b\"  c\"d e\"f ", {"a b", "cd ef"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},
        {"x\\\"y", {"x\"y"}},
        {"表\\ \"\"", {"表\\", ""}},
        {"", {}},
    };
    for (auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.want) << c.line;
}
