#pragma once
// xping (tools/xping) run against a window of this process, its output read
// on a thread of its own as it comes: the window's loop must keep running
// meanwhile to answer. Killed when the object goes.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "x_server.h"

extern char** environ;

namespace testsupport {

inline std::string xping_program() { return (std::filesystem::path(TURFORA_BINARY_DIR) / "bin" / "xping").string(); }

class Pinger {
public:
    explicit Pinger(std::vector<std::string> args) {
        args.insert(args.begin(), xping_program());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        child_ = std::make_unique<ChildProcess>(args, env, std::filesystem::path(), true);
        // xping writes no empty line: "" is the end of its output.
        reader_ = std::thread([this] {
            for (std::string l; !(l = child_->read_line()).empty();) {
                std::lock_guard lock(m_);
                lines_.push_back(l);
            }
        });
    }
    ~Pinger() {
        if (child_->running()) ::kill(child_->pid(), SIGKILL);
        child_->wait(std::chrono::seconds(10));
        if (reader_.joinable()) reader_.join();
    }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard lock(m_);
        return lines_;
    }
    int answers() {
        int n = 0;
        for (const std::string& l : lines())
            if (l.rfind("answer ", 0) == 0) ++n;
        return n;
    }
    bool running() { return child_->running(); }
    void interrupt() { ::kill(child_->pid(), SIGINT); }
    // The exit status once it has ended (the loop runs meanwhile).
    int end_status() {
        guitest::app().run_until([&] { return !child_->running(); }, 60000);
        const auto st = child_->wait(std::chrono::seconds(0));
        if (reader_.joinable()) reader_.join();
        return st && WIFEXITED(*st) ? WEXITSTATUS(*st) : -1;
    }
    // Ends xping and checks what it says of the whole run: every ping
    // answered within a second.
    void expect_answered_within_a_second() {
        interrupt();
        EXPECT_EQ(end_status(), 0);
        int stalls = -1;
        EXPECT_EQ(std::sscanf(summary("stalls of 1000 ms or more: ").c_str(), "%d", &stalls), 1);
        EXPECT_EQ(stalls, 0);
        double longest = 1e9;
        EXPECT_EQ(std::sscanf(summary("longest wait ").c_str(), "%lf", &longest), 1);
        EXPECT_LT(longest, 1000.0);
    }
    // The value after "<key> " in the summary's line that starts with key.
    std::string summary(const std::string& key) {
        for (const std::string& l : lines())
            if (l.rfind(key, 0) == 0) return l.substr(key.size());
        return "<none>";
    }

private:
    std::unique_ptr<ChildProcess> child_;
    std::thread reader_;
    std::mutex m_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
