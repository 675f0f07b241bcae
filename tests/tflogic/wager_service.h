/*
 * Starts a Python betting service as a child process and points the betting client in this process
 * at it. The constructor makes the folders, launches the service, then reads back its port and
 * certificate file, which go into the client's registry settings and the network layer. Tests then
 * steer the service through cmd, one line out and one line back, until the destructor stops it.
 */
#pragma once
// tfwager's loopback betting service for the odds tests: the client is
// pointed at it and keeps its odds files in a cache folder of the test.
#include <cstdio>
#include <filesystem>
#include <string>

#include "net/inet.h"
#include "peer_process.h"
#include "tfwager.h"
#include "win/registry.h"

namespace logictest {

class WagerService {
public:
    explicit WagerService(const std::filesystem::path& dir)
        : dir_(make(dir)),
          peer_({"/usr/bin/python3", std::string(TURFORA_SOURCE_DIR) + "/tests/tfwager/peer/betting_service.py",
                 (dir_ / "peer").string()}) {
        win::RegKey key;
        key.create("Software\\turfora\\TFWAGER");
        key.set_string("InfoServer", "https://127.0.0.1:" + peer_.value("port"));
        key.set_string("VoteServer", "https://127.0.0.1:" + peer_.value("port"));
        net::set_ca_file(peer_.value("ca"));
        TFWAGER_SetDataSavePath(cache().c_str());
    }
    ~WagerService() { peer_.stop(); }
    WagerService(const WagerService&) = delete;
    WagerService& operator=(const WagerService&) = delete;

    std::string cmd(const std::string& c) {
        peer_.write_line(c);
        return peer_.read_line();
    }
    std::filesystem::path cache() const { return dir_ / "cache"; }

private:
    static std::filesystem::path make(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir / "peer");
        std::filesystem::create_directories(dir / "cache");
        return dir;
    }
    // Must stay declared before peer_: members are initialised in declaration order, and the
    // service's arguments are built from dir_.
    std::filesystem::path dir_;
    testsupport::PeerProcess peer_;
};

}  // namespace logictest
