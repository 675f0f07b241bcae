// The query library's loopback web server (tests/tflogic/media_peer.py) for
// the main program's tests: the photo index and the previous-day comments.
#pragma once
#include <filesystem>
#include <string>

#include "net/inet.h"
#include "peer_process.h"
#include "win/registry.h"

namespace desktest {

class MediaPeer {
public:
    explicit MediaPeer(const std::filesystem::path& dir)
        : peer_({TFDESK_PYTHON, "-B", std::string(TURFORA_SOURCE_DIR) + "/tests/tflogic/media_peer.py", dir.string()}) {
        net::set_ca_file(peer_.value("ca"));
        win::RegKey key;
        key.create("Software\\turfora\\TFLOGIC");
        key.set_string("MediaServer", "http://127.0.0.1:" + peer_.value("http"));
        key.set_string("CommentServer", "https://127.0.0.1:" + peer_.value("https"));
    }
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    static std::string hex(const std::string& s) {
        static const char* d = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s) h += d[c >> 4], h += d[c & 15];
        return h;
    }
    // The server's plain http:// address (the comment service is asked
    // over https only).
    std::string plain_address() { return "http://127.0.0.1:" + peer_.value("http"); }
    // The number of requests the server has had.
    int requests() {
        int n = std::stoi(cmd("REQS"));
        for (int i = 0; i < n; ++i) peer_.read_line();
        return n;
    }

private:
    testsupport::PeerProcess peer_;
};

}  // namespace desktest
