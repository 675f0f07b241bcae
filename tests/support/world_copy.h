#pragma once
// A test's copy of a world made once per build (a folder with dbf/ and the
// marker file "done"): <scratch>/<name>/ with the world's databases in dbf/,
// an empty data/, and bin/, which becomes the program folder, with the
// access extension the build made (the database driver loads it from there).
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "scratch.h"
#include "win/path.h"

namespace testsupport {

#ifdef TURFORA_BINARY_DIR
// Throws when the world is missing.
inline std::filesystem::path world_copy(const std::filesystem::path& world, const std::string& name) {
    namespace fs = std::filesystem;
    if (!fs::exists(world / "done")) throw std::runtime_error("the world is missing: " + world.string());
    fs::path root = scratch_dir(name);
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::create_directories(root / "data");
    fs::create_directories(root / "bin");
    static const fs::path built = win::program_dir();
    if (fs::exists(built / "accessext.so"))
        fs::copy_file(built / "accessext.so", root / "bin" / "accessext.so", fs::copy_options::overwrite_existing);
    win::set_program_dir(root / "bin");
    return root;
}
#endif

// The programs the test starts find the same program folder (root/bin), and
// the suite's single-copy places (root/run) are the test's own.
inline void share_program_folders(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "run");
    setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
}

}  // namespace testsupport
