#pragma once
// A case that needs what only a new process has (a library's process-wide
// state as at load, a session bus of its own) runs its body in a new process
// of the same test program, however the program was started (one case a
// process under CTest, or every case in one process by hand):
//
//     if (!testsupport::in_fresh_process()) return;
//     ... the body ...
//
// In the test's own process the case is run again, alone, in a child (under
// the runner's command when one is given, e.g. a script that gives it a
// session bus), its outcome checked, and false is answered; in the child
// true is answered and the body runs there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline bool in_fresh_process(const std::vector<std::string>& runner = {}) {
    if (const char* f = std::getenv("TURFORA_FRESH_CASE"); f && *f) return true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find the test program";
        return false;
    }
    self[n] = '\0';
    std::vector<std::string> args = runner;
    args.insert(args.end(), {self, "--gtest_filter=" + name, "--gtest_brief=1"});
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        setenv("TURFORA_FRESH_CASE", "1", 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " in a new process:\n" << said;
    // The case ran there: a filter that matched nothing would pass silently.
    EXPECT_NE(said.find("1 test"), std::string::npos) << said;
    return false;
}

}  // namespace testsupport
