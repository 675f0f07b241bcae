#pragma once
// A loopback peer for a test: a program started with pipes for its stdin and
// stdout, which prints "READY key=value ..." once it listens. When the test
// process ends in any way the peer sees end of file on stdin and quits.
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch.h"

extern char** environ;

namespace testsupport {

class PeerProcess {
public:
    // args[0] is the program's path. Lines before the READY line are passed
    // over; throws when the program cannot start or ends before it is ready.
    explicit PeerProcess(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(in[0]);
        in_ = fdopen(in[1], "w");
        out_ = fdopen(out[0], "r");
        if (rc != 0) {
            pid_ = -1;
            stop();
            throw std::runtime_error("cannot start: " + command(args));
        }
        for (std::string s; next_line(s);) {
            if (s.rfind("READY", 0) != 0) continue;
            std::istringstream words(s.substr(5));
            std::string w;
            while (words >> w) {
                auto eq = w.find('=');
                if (eq != std::string::npos) values_[w.substr(0, eq)] = w.substr(eq + 1);
            }
            return;
        }
        stop();
        throw std::runtime_error("ended before it was ready: " + command(args));
    }
    ~PeerProcess() { stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // A value of the READY line, "" for a key it did not have.
    std::string value(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }

    // The next line the peer prints, without its line end; "" at the end.
    std::string read_line() {
        std::string s;
        next_line(s);
        return s;
    }

    // Whether a line of the peer's waits to be read now (its output is read
    // a line at a time, so nothing waits in this side's buffer between
    // answers).
    bool answer_waiting() const {
        if (!out_) return false;
        pollfd p{fileno(out_), POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    // Sends one line to the peer's stdin.
    void write_line(const std::string& line) {
        if (!in_) return;
        std::fprintf(in_, "%s\n", line.c_str());
        std::fflush(in_);
    }

    // Closes the peer's stdin, ends it and waits for it; idempotent.
    void stop() {
        if (in_) std::fclose(in_);
        in_ = nullptr;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
        if (out_) std::fclose(out_);
        out_ = nullptr;
    }

private:
    static std::string command(const std::vector<std::string>& args) {
        std::string s;
        for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
        return s;
    }

    // False at the end of the peer's output (or when it is not running).
    bool next_line(std::string& s) {
        s.clear();
        if (!out_) return false;
        char* buf = nullptr;
        std::size_t size = 0;
        ssize_t n = getline(&buf, &size, out_);
        if (n > 0) s.assign(buf, n);
        std::free(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return n > 0;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    std::map<std::string, std::string> values_;
};

}  // namespace testsupport
