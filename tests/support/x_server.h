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
// when the calling process itself dies. Its standard error goes to err
// (when given); with pipes its standard input and output are pipes to the
// caller (write_line, read_line, output), else its input is /dev/null.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& err = {}, bool pipes = false) {
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        int out[2] = {-1, -1}, in[2] = {-1, -1};
        if (pipes && (::pipe(out) != 0 || ::pipe(in) != 0)) return;
        // Our ends are not inherited by other children.
        if (pipes) {
            ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(in[1], F_SETFD, FD_CLOEXEC);
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (pipes) {
                ::dup2(in[0], 0);
                ::dup2(out[1], 1);
                ::close(in[0]);
                ::close(out[1]);
            } else if (int null = ::open("/dev/null", O_RDONLY); null >= 0) {
                ::dup2(null, 0);
            }
            if (!err.empty()) {
                int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::dup2(fd, 2);
            }
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        if (pipes) {
            ::close(out[1]);
            ::close(in[0]);
            out_ = out[0];
            in_ = in[1];
        }
    }
    ~ChildProcess() {
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
        if (pid_ <= 0 || status_) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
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
    // With pipes: a line to its input; its next line of output (without
    // the line end, "" at its end); its input closed; its output to its end.
    bool write_line(const std::string& line) {
        const std::string l = line + "\n";
        return in_ >= 0 && ::write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    std::string read_line() {
        std::string l;
        char c;
        while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n') l += c;
        return l;
    }
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    std::string output() {
        std::string text;
        char buf[4096];
        for (ssize_t n; out_ >= 0 && (n = ::read(out_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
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
        // Xvfb writes the display it took on the pipe. -noreset: a server
        // that resets as its last client leaves refuses the connections
        // made meanwhile (a window manager started as an xdotool run ends
        // failed to open the display now and then).
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1400x1000x24",
                                     "-nolisten", "tcp", "-noreset"},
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
