#pragma once
// The tfcore tests' sample world (made once per build by the CTest fixture
// tfcore_world) and a test's own copy of its databases.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "peer_process.h"
#include "schema.h"
#include "win/path.h"

namespace coretest {

// <scratch>/<name>.<pid>/ holding dbf/ (the world's databases and an empty
// prediction database), data/ and bin/ (the program folder); answers the root.
inline std::filesystem::path world_copy(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path world = TFCORE_WORLD;
    if (!fs::exists(world / "done")) throw std::runtime_error("the sample world is missing: " + world.string());
    fs::path root = testsupport::scratch_dir(name);
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
    if (ZQB_mk_DBfile(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str()) != 1)
        throw std::runtime_error("cannot make the prediction database");
    fs::create_directories(root / "data");
    fs::create_directories(root / "bin");
    // Connections load the Access functions (Mid, ...) from the program
    // folder: the build's, not a copy's that a later copy of the same name
    // has removed.
    static const fs::path built = win::program_dir();
    fs::path ext = built / "accessext.so";
    if (fs::exists(ext)) fs::copy_file(ext, root / "bin" / "accessext.so", fs::copy_options::overwrite_existing);
    return root;
}

// A copy whose histories are read from the results themselves (no
// prediction database), with the program folder set to its bin/.
inline std::filesystem::path results_only_copy(const std::string& name) {
    std::filesystem::path root = world_copy(name);
    std::filesystem::remove(root / "dbf" / "khsdb3.mdb");
    win::set_program_dir(root / "bin");
    return root;
}

}  // namespace coretest
