/*
 * Runs the Python web server as a child process and lets a test steer it. The constructor reads
 * the ports and the certificate file the server reports, then writes the addresses under one
 * registry key for the library to find. After that a test sends commands by cmd(), one line each,
 * and lists what the server received with requests().
 */
#pragma once
// The media tests' loopback web server (media_peer.py) for one test: the
// media, video and comment servers of the library point at it, and the
// network clients trust its certificate authority.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "net/inet.h"
#include "peer_process.h"
#include "win/registry.h"

namespace logictest {

struct WebRequest {
    std::string method, path, query, body, scheme, check;
};

class MediaPeer {
public:
    explicit MediaPeer(const std::filesystem::path& dir)
        : peer_({"/usr/bin/python3", "-B", std::string(TURFORA_TEST_DIR) + "/media_peer.py", dir.string()}) {
        http_ = "http://127.0.0.1:" + peer_.value("http");
        https_ = "https://127.0.0.1:" + peer_.value("https");
        net::set_ca_file(peer_.value("ca"));
        server("MediaServer", http_);
        server("VideoServer", "http://video.example");
        server("CommentServer", https_);
    }
    ~MediaPeer() { peer_.stop(); }
    MediaPeer(const MediaPeer&) = delete;
    MediaPeer& operator=(const MediaPeer&) = delete;

    static void server(const std::string& name, const std::string& value) {
        win::RegKey key;
        key.create("Software\\turfora\\TFLOGIC");
        key.set_string(name, value);
    }
    // One line out, one line back. A command with a longer answer must have its other lines read
    // at once, as requests() does, or the next command takes one of them for its reply.
    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    static std::string hex(const std::string& s) {
        static const char* digits = "0123456789abcdef";
        std::string h;
        // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0x83 becomes
        // "83".
        for (unsigned char c : s) h += digits[c >> 4], h += digits[c & 15];
        return h;
    }
    std::vector<WebRequest> requests() {
        int n = std::stoi(cmd("REQS"));
        std::vector<WebRequest> r;
        for (int i = 0; i < n; ++i) {
            std::string line = peer_.read_line();
            std::vector<std::string> f;
            std::stringstream ss(line);
            std::string x;
            while (std::getline(ss, x, '\t')) f.push_back(x);
            // getline yields no field after a final tab, so a request whose last fields are empty
            // gives fewer than six; the missing ones become empty strings.
            f.resize(6);
            r.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
        }
        return r;
    }
    const std::string& http() const { return http_; }
    const std::string& https() const { return https_; }

private:
    testsupport::PeerProcess peer_;
    std::string http_, https_;
};

}  // namespace logictest
