// The loopback web server of the main program's tests (web_peer.py): the
// update list, the home page and the pages a test puts there.
#pragma once
#include <string>
#include <vector>

#include "peer_process.h"

namespace desktest {

class WebPeer {
public:
    WebPeer() : peer_({TFDESK_PYTHON, "-B", std::string(TURFORA_TEST_DIR) + "/web_peer.py"}) {
        url_ = "http://127.0.0.1:" + peer_.value("http");
    }
    const std::string& url() const { return url_; }
    void set(const std::string& path, int status, const std::string& body) {
        static const char* digits = "0123456789abcdef";
        std::string h;
        for (unsigned char c : body) h += digits[c >> 4], h += digits[c & 15];
        cmd("SET " + path + " " + std::to_string(status) + " " + h);
    }
    void big(const std::string& path, std::size_t bytes) { cmd("BIG " + path + " " + std::to_string(bytes)); }
    std::vector<std::string> requests() {
        int n = std::stoi(cmd("REQS"));
        std::vector<std::string> r;
        for (int i = 0; i < n; ++i) r.push_back(peer_.read_line());
        return r;
    }

private:
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    testsupport::PeerProcess peer_;
    std::string url_;
};

}  // namespace desktest
