/*
 * Starts a Python child process and speaks a line protocol with it over two pipes: commands go to
 * its standard input, replies come back on its standard output. The constructor waits for a READY
 * line of name=value words and builds the client's settings from them. After that, requests()
 * turns the child's record of what it received into Request values, which tests search by path or
 * form term. Replies carry no tag, so the whole answer to one command has to be read before the
 * next is sent.
 */
#pragma once
// The loopback betting service (peer/betting_service.py) for one test: it is
// started with the test, the client is pointed at it through the settings
// and trusts its certificate authority, and it stops with the test.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/inet.h"
#include "tfwager.h"
#include "win/registry.h"

extern char** environ;

namespace wagertest {

struct Request {
    std::string method, path, scheme, body, headers;
    // Form terms of the body, decoded, in order.
    std::vector<std::pair<std::string, std::string>> terms() const {
        std::vector<std::pair<std::string, std::string>> r;
        std::stringstream ss(body);
        std::string item;
        auto dec = [](const std::string& s) {
            std::string o;
            // "a%26b+c" becomes "a&b c". A % with fewer than two characters after it is kept as it
            // stands.
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '+') o += ' ';
                else if (s[i] == '%' && i + 2 < s.size()) o += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)), i += 2;
                else o += s[i];
            }
            return o;
        };
        // Splitting comes before decoding, so an encoded & or = stays inside its value:
        // "nt=N1&ack=x%26y%3Dz" gives nt "N1" and ack "x&y=z". An item without = becomes a name
        // with an empty value.
        while (std::getline(ss, item, '&')) {
            auto eq = item.find('=');
            r.emplace_back(dec(item.substr(0, eq)), eq == std::string::npos ? "" : dec(item.substr(eq + 1)));
        }
        return r;
    }
    // The first of several equal names wins. "<absent>" keeps a missing term apart from one sent
    // with an empty value.
    std::string term(const std::string& name) const {
        for (auto& [k, v] : terms())
            if (k == name) return v;
        return "<absent>";
    }
};

class Service {
public:
    Service() {
        dir_ = std::filesystem::path(TURFORA_BINARY_DIR) / "scratch" / ("wager." + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "peer");
        std::string script = std::string(TURFORA_TEST_DIR) + "/peer/betting_service.py";
        std::string folder = (dir_ / "peer").string();
        std::vector<std::string> args{"/usr/bin/python3", script, folder};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        // The child must not keep the parent's end of its own input pipe: holding a write end
        // itself, it would never see end of file there.
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(in[0]);
        if (rc != 0) throw std::runtime_error("cannot start the betting service");
        in_ = fdopen(in[1], "w");
        out_ = fdopen(out[0], "r");
        std::string ready = line();
        if (ready.rfind("READY", 0) != 0) throw std::runtime_error("betting service not ready");
        std::istringstream words(ready.substr(5));
        std::string w;
        while (words >> w) {
            auto eq = w.find('=');
            values_[w.substr(0, eq)] = w.substr(eq + 1);
        }
        // Settings of this test only.
        win::set_config_dir(dir_ / "config");
        base_ = "https://127.0.0.1:" + values_["port"];
        setting("InfoServer", base_);
        setting("VoteServer", base_);
        net::set_ca_file(values_["ca"]);
        std::filesystem::create_directories(dir_ / "cache");
        TFWAGER_SetDataSavePath((dir_ / "cache").c_str());
    }
    ~Service() {
        // Closing the pipe comes before the wait: it gives the child end of file on its input,
        // while waitpid blocks until the child has exited.
        if (in_) fclose(in_);
        if (out_) fclose(out_);
        int status;
        waitpid(pid_, &status, 0);
        win::set_config_dir({});
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    static void setting(const std::string& name, const std::string& value) {
        win::RegKey key;
        key.create("Software\\turfora\\TFWAGER");
        key.set_string(name, value);
    }
    std::string cmd(const std::string& c) {
        std::fprintf(in_, "%s\n", c.c_str());
        // A stream on a pipe is buffered; without the flush the command could stay here while
        // line() waits for its answer.
        std::fflush(in_);
        return line();
    }
    std::vector<Request> requests() {
        // The first reply line is the number of requests; one line of tab-separated fields follows
        // for each.
        int n = std::stoi(cmd("REQS"));
        std::vector<Request> r;
        for (int i = 0; i < n; ++i) {
            std::string l = line();
            std::vector<std::string> f;
            std::stringstream ss(l);
            std::string x;
            while (std::getline(ss, x, '\t')) f.push_back(x);
            // getline yields nothing for an empty last field, so padding to five makes f[4] exist
            // even without headers.
            f.resize(5);
            std::string h;
            // Headers travel as hex pairs ("4142" is "AB"), so their line breaks cannot split the
            // reply line.
            for (std::size_t k = 0; k + 1 < f[4].size(); k += 2) h += static_cast<char>(std::stoi(f[4].substr(k, 2), nullptr, 16));
            r.push_back({f[0], f[1], f[2], f[3], h});
        }
        return r;
    }
    std::vector<Request> requests_to(const std::string& path) {
        std::vector<Request> r;
        // Only the part before ? is compared; without a ?, find gives npos and substr takes the
        // whole path.
        for (auto& q : requests())
            if (q.path.substr(0, q.path.find('?')) == path) r.push_back(q);
        return r;
    }
    const std::string& base() const { return base_; }
    std::filesystem::path cache() const { return dir_ / "cache"; }
    std::filesystem::path dir() const { return dir_; }

private:
    // Blocks until the child writes a line. End of file gives the same empty string as an empty
    // line.
    std::string line() {
        char buf[1 << 16];
        if (!std::fgets(buf, sizeof buf, out_)) return {};
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    std::filesystem::path dir_;
    pid_t pid_ = 0;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    std::map<std::string, std::string> values_;
    std::string base_;
};

// A file that cannot be opened reads as empty. Appending by count keeps null bytes, such as the
// one that ends the cached race page.
inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[8192];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

inline std::string last_error_text() {
    char text[1024];
    TFWAGER_GetLastError(text);
    return text;
}

}  // namespace wagertest
