// The download program in a folder of the test's own: a program folder
// bin/ linking what was built (the database driver's extension and the
// outside programs lie there), lzh/, data/ and dbf/ beside it, a runtime
// folder for the coordination between programs, and the message boxes
// recorded in place of being shown.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "message_boxes.h"
#include "peer_process.h"
#include "tffetch/app.h"
#include "ui/remote.h"
#include "when_open.h"
#include "win/path.h"
#include "win/registry.h"

namespace fetchtest {

namespace fs = std::filesystem;

using guitest::when_open;
using testsupport::Box;

class FetchFolder {
public:
    explicit FetchFolder(const std::string& name) {
        root = testsupport::scratch_dir(name);
        fs::create_directories(root / "bin");
        for (const auto& e : fs::directory_iterator(fs::path(TURFORA_BINARY_DIR) / "bin"))
            fs::create_symlink(e.path(), root / "bin" / e.path().filename());
        for (const char* d : {"lzh", "data", "dbf", "run"}) fs::create_directories(root / d);
        setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
        // The window layer's endpoint for other processes (dbpack's notice)
        // lies in the runtime folder: an earlier case's is in its own folder,
        // so it is made anew in this one when asked for.
        ui::remote::stop_serving();
        win::set_program_dir(root / "bin");
    }
    FetchFolder(const FetchFolder&) = delete;
    FetchFolder& operator=(const FetchFolder&) = delete;

    // The data folder as the program names it.
    std::string data() const { return win::from_fs_path(root / "data") + "/"; }
    // A profile value of the program, written before it starts.
    static void set_option(const char* name, int value) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\tffetch\\OPTION");
        k.set_dword(name, static_cast<std::uint32_t>(value));
    }
    static int option(const char* section, const char* name, int def) {
        win::RegKey k;
        std::uint32_t v = 0;
        if (k.open(std::string("Software\\turfora\\Q19a\\tffetch\\") + section) != win::reg_ok ||
            k.query_dword(name, v) != win::reg_ok)
            return def;
        return static_cast<int>(v);
    }

    fs::path root;

private:
    testsupport::Boxes recorder_;  // every box answered with its default button

public:
    std::vector<Box>& boxes = recorder_.seen;
};

// Another program of the suite, driven a command a line (the query
// library's coordination peer), and its answer to one command.
inline std::unique_ptr<testsupport::PeerProcess> suite_peer() {
    return std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
}
inline std::string ask(testsupport::PeerProcess& p, const std::string& command) {
    p.write_line(command);
    std::string l = p.read_line();
    return l.rfind("= ", 0) == 0 ? l.substr(2) : "<" + l + ">";
}

}  // namespace fetchtest
