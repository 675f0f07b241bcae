#pragma once
// The tflogic tests' sample world (made once per build by the CTest fixture
// tflogic_world) and a test's own copy of its data folder.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "peer_process.h"

namespace logictest {

// <scratch>/<name>.<pid>/ holding dbf/ (the sample's databases) and data/;
// answers the data folder with a trailing separator.
inline std::filesystem::path sample_data_copy(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path world = TFLOGIC_WORLD;
    if (!fs::exists(world / "done")) throw std::runtime_error("the sample world is missing: " + world.string());
    fs::path root = testsupport::scratch_dir(name);
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::create_directories(root / "data");
    return root / "data" / "";
}

// A runtime folder of the test's own for the coordination between programs
// (TURFORA_RUNTIME_DIR, which the peers started by the test inherit).
class RuntimeDir {
public:
    RuntimeDir() {
        std::string t = (std::filesystem::temp_directory_path() / "tfl-run-XXXXXX").string();
        path_ = mkdtemp(t.data());
        setenv("TURFORA_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace logictest
