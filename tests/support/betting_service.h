#pragma once
// The loopback betting service (tests/tfwager/peer/betting_service.py) for
// one test: it is started with the test, the client is pointed at it
// through the settings and trusts its certificate authority, and it stops
// with the test. By default the test's settings are a folder of the
// service's own; a test whose program keeps its settings where they are
// (the main program's suites) says so.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/inet.h"
#include "peer_process.h"
#include "tfwager.h"
#include "win/registry.h"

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
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '+') o += ' ';
                else if (s[i] == '%' && i + 2 < s.size()) o += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)), i += 2;
                else o += s[i];
            }
            return o;
        };
        while (std::getline(ss, item, '&')) {
            auto eq = item.find('=');
            r.emplace_back(dec(item.substr(0, eq)), eq == std::string::npos ? "" : dec(item.substr(eq + 1)));
        }
        return r;
    }
    std::string term(const std::string& name) const {
        for (auto& [k, v] : terms())
            if (k == name) return v;
        return "<absent>";
    }
    // Every value of a name, in order (a form may repeat a name).
    std::vector<std::string> terms_named(const std::string& name) const {
        std::vector<std::string> out;
        for (auto& [k, v] : terms())
            if (k == name) out.push_back(v);
        return out;
    }
};

class Service {
public:
    enum class Settings { own_folder, as_they_are };
    explicit Service(Settings settings = Settings::own_folder)
        : dir_(fresh_dir()),
          peer_({"/usr/bin/python3", std::string(TURFORA_SOURCE_DIR) + "/tests/tfwager/peer/betting_service.py",
                 (dir_ / "peer").string()}),
          own_config_(settings == Settings::own_folder) {
        // Settings of this test only.
        if (own_config_) win::set_config_dir(dir_ / "config");
        base_ = "https://127.0.0.1:" + peer_.value("port");
        http_base_ = "http://127.0.0.1:" + peer_.value("http_port");
        setting("InfoServer", base_);
        setting("VoteServer", base_);
        net::set_ca_file(peer_.value("ca"));
        std::filesystem::create_directories(dir_ / "cache");
        TFWAGER_SetDataSavePath((dir_ / "cache").c_str());
    }
    ~Service() {
        peer_.stop();
        if (own_config_) win::set_config_dir({});
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    static void setting(const std::string& name, const std::string& value) {
        win::RegKey key;
        key.create("Software\\turfora\\TFWAGER");
        key.set_string(name, value);
    }
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    std::vector<Request> requests() {
        int n = std::stoi(cmd("REQS"));
        std::vector<Request> r;
        for (int i = 0; i < n; ++i) {
            std::string l = peer_.read_line();
            std::vector<std::string> f;
            std::stringstream ss(l);
            std::string x;
            while (std::getline(ss, x, '\t')) f.push_back(x);
            f.resize(5);
            std::string h;
            for (std::size_t k = 0; k + 1 < f[4].size(); k += 2) h += static_cast<char>(std::stoi(f[4].substr(k, 2), nullptr, 16));
            r.push_back({f[0], f[1], f[2], f[3], h});
        }
        return r;
    }
    std::vector<Request> requests_to(const std::string& path) {
        std::vector<Request> r;
        for (auto& q : requests())
            if (q.path.substr(0, q.path.find('?')) == path) r.push_back(q);
        return r;
    }
    const std::string& base() const { return base_; }
    // The same service over plain HTTP.
    const std::string& http_base() const { return http_base_; }
    std::filesystem::path cache() const { return dir_ / "cache"; }
    std::filesystem::path dir() const { return dir_; }

private:
    static std::filesystem::path fresh_dir() {
        auto dir = testsupport::scratch_dir("wager");
        std::filesystem::create_directories(dir / "peer");
        return dir;
    }
    std::filesystem::path dir_;  // before peer_: the peer's folder is in it
    testsupport::PeerProcess peer_;
    std::string base_, http_base_;
    bool own_config_;
};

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

// The account the tests bet with: the Internet id, and the subscriber
// number, PIN and P-ARS number the service knows (its ACCOUNT).
constexpr const char* kId = "AB12CD34";
constexpr const char* kSub = "12345678";
constexpr const char* kPin = "7319";
constexpr const char* kPars = "9876";

}  // namespace wagertest
