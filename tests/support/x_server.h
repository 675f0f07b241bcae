#pragma once
// A real X server for the tests and benchmarks that draw on one: Xvfb on a
// display it picks itself (-displayfd), the programs found on PATH, and the
// child processes that run there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A program found on PATH, or "".
inline std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= p.size();) {
        std::size_t end = p.find(':', at);
        if (end == std::string::npos) end = p.size();
        std::filesystem::path f = std::filesystem::path(p.substr(at, end - at)) / name;
        if (::access(f.c_str(), X_OK) == 0) return f.string();
        at = end + 1;
    }
    return {};
}

// A child process in a process group of its own, killed (the whole group)
// when the object goes, whatever the caller's outcome, and by the system
// when the calling process itself dies. Its standard input is /dev/null;
// its standard error goes to err (when given) and its standard output, with
// capture, to a pipe read by output().
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& err = {}, bool capture = false) {
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        int out[2] = {-1, -1};
        if (capture && ::pipe(out) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            int in = ::open("/dev/null", O_RDONLY);
            if (in >= 0) ::dup2(in, 0);
            if (capture) ::dup2(out[1], 1);
            if (!err.empty()) {
                int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::dup2(fd, 2);
            }
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        if (capture) {
            ::close(out[1]);
            out_ = out[0];
        }
    }
    ~ChildProcess() {
        if (out_ >= 0) ::close(out_);
        if (pid_ <= 0 || status_) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }
    // The exit status once the process has ended within the time, else none.
    std::optional<int> wait(std::chrono::milliseconds within) {
        auto end = std::chrono::steady_clock::now() + within;
        while (!status_ && started()) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) status_ = st;
            else if (std::chrono::steady_clock::now() > end) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }
    bool running() { return started() && !wait(std::chrono::milliseconds(0)); }
    // With capture: its standard output to its end.
    std::string output() {
        std::string text;
        char buf[4096];
        for (ssize_t n; out_ >= 0 && (n = ::read(out_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
};

// Xvfb on a display it picks itself, with the environment given (its
// errors to err when given); stopped when the object goes. display() is
// ":N", or "" when Xvfb is not installed or did not start.
class Xvfb {
public:
    explicit Xvfb(const std::vector<std::string>& env, const std::filesystem::path& err = {}) {
        const std::string xvfb = on_path("Xvfb");
        if (xvfb.empty()) return;
        // Xvfb writes the display it took on the pipe.
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1400x1000x24",
                                     "-nolisten", "tcp"},
            env, err.empty() ? std::filesystem::path("/dev/null") : err);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (server_->started() && !number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace testsupport
