#pragma once
// Starts a test peer (a python script beside this file) on loopback, waits
// for its "READY key=value ..." line and stops it when the object dies.
// The peer's stdin is a pipe: when the test process ends in any way the
// peer sees end of file and quits.
#include <signal.h>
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

extern char** environ;

namespace peers {

// A fresh folder under the build tree for one test's files.
inline std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "scratch" /
               (name + "." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class Peer {
public:
    Peer(const std::string& script, const std::vector<std::string>& args) {
        std::string path = std::string(TURFORA_PEER_DIR) + "/" + script;
        std::vector<std::string> argv_s{TURFORA_PYTHON, path};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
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
        stdin_ = in[1];
        if (rc != 0) throw std::runtime_error("cannot start " + path);
        out_ = fdopen(out[0], "r");
        char line[4096];
        while (fgets(line, sizeof line, out_)) {
            std::string s(line);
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
        throw std::runtime_error(script + " ended before it was ready");
    }
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::string value(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    int port(const std::string& key = "port") const { return std::atoi(value(key).c_str()); }

    // Reads the next line the peer prints (without its line end); "" at end.
    std::string next_line() {
        char line[4096];
        if (!out_ || !fgets(line, sizeof line, out_)) return {};
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

private:
    void stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
            pid_ = -1;
        }
        if (out_) fclose(out_);
        out_ = nullptr;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* out_ = nullptr;
    std::map<std::string, std::string> values_;
};

}  // namespace peers
