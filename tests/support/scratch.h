#pragma once
// A test's scratch folders under the build tree. Every folder made here is
// remembered; the shared main removes them when the test program ends with
// every test passed and keeps them, to be looked at, when one failed.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// The scratch folders this process made, in the order made.
inline std::vector<std::filesystem::path>& scratch_dirs() {
    static std::vector<std::filesystem::path> dirs;
    return dirs;
}

#ifdef TURFORA_BINARY_DIR
// A fresh folder under the build tree for one test's files.
inline std::filesystem::path scratch_dir(std::string name) {
    // A parameterised test's name holds '/': one folder, not a nest that
    // would outlive its removal.
    std::replace(name.begin(), name.end(), '/', '_');
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "scratch" /
               (name + "." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto& dirs = scratch_dirs();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    return dir;
}
#endif

// Removes every scratch folder this process made; the first that could not
// be removed, or an empty path.
inline std::filesystem::path remove_scratch_dirs() {
    std::filesystem::path failed;
    for (const auto& dir : scratch_dirs()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (ec && failed.empty()) failed = dir;
    }
    scratch_dirs().clear();
    return failed;
}

}  // namespace testsupport
