#pragma once
// Starts a test peer (a python script beside this file) on loopback, waits
// for its "READY key=value ..." line and stops it when the object dies.
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_process.h"

namespace peers {

using testsupport::scratch_dir;

class Peer {
public:
    Peer(const std::string& script, const std::vector<std::string>& args)
        : process_(argv(script, args)) {}

    std::string value(const std::string& key) const { return process_.value(key); }
    int port(const std::string& key = "port") const { return std::atoi(value(key).c_str()); }

    // Reads the next line the peer prints (without its line end); "" at end.
    std::string next_line() { return process_.read_line(); }

private:
    static std::vector<std::string> argv(const std::string& script,
                                         const std::vector<std::string>& args) {
        // -B: the peers' shared module leaves no bytecode in the source tree.
        std::vector<std::string> v{TURFORA_PYTHON, "-B",
                                   std::string(TURFORA_PEER_DIR) + "/" + script};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }

    testsupport::PeerProcess process_;
};

}  // namespace peers
