#pragma once
// The build installed as a desktop program is installed, and a program of
// the suite started from the installed folder and closed the way another
// program of the suite closes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tflogic/coord.h"

extern char** environ;

namespace testsupport {

#ifdef TURFORA_BINARY_DIR
// cmake --install of the build into prefix; what it printed, then "rc=" and
// its exit code.
inline std::string install_build(const std::string& cmake, const std::filesystem::path& prefix) {
    return guitest::run("'" + cmake + "' --install '" + TURFORA_BINARY_DIR + "' --prefix '" + prefix.string() +
                        "' 2>&1; echo rc=$?");
}
#endif

// The data folder beside the installed program folder, as the default
// "..\data\", with a copy of the world's databases in dbf/; the suite's
// runtime folder in prefix/run.
inline void lay_world_beside(const std::filesystem::path& prefix, const std::filesystem::path& world) {
    namespace fs = std::filesystem;
    const fs::path root = prefix / "lib" / "turfora";
    fs::create_directories(root / "data");
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
    const fs::path run = prefix / "run";
    fs::create_directories(run);
    setenv("TURFORA_RUNTIME_DIR", run.c_str(), 1);
}

// Starts the installed program (kind: its number among the suite's
// programs) offscreen, finding its folder by itself (no TURFORA_PROGRAM_DIR,
// no LD_LIBRARY_PATH); once its window shows, asks it to close and expects
// it to end with code 0. A fatal failure when it shows no window or does
// not end.
inline void start_and_close_installed(const std::filesystem::path& program, int kind) {
    const std::string name = program.filename().string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TURFORA_PROGRAM_DIR=", 0) != 0 && std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
    bool up = guitest::app().run_until([kind] { return find_wnd(kind) == 1; }, 60000);
    int status = -1;
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the installed " << name << " showed no window";
    }
    EXPECT_EQ(exit_app(kind), 1);
    bool ended = guitest::app().run_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << name << " did not end when asked to close";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace testsupport
