#pragma once
// 登録実行 without a window, as the registration benchmarks run it: the
// archives waiting, registered into the databases of the folder dbf with
// the data folder data, no message, no progress.
#include <filesystem>
#include <string>
#include <vector>

#include "tffetch/register.h"
#include "win/path.h"

namespace tfbench {

// The archives registered (what run_registration answers).
inline int register_quietly(const std::string& data, const std::filesystem::path& dbf,
                            std::vector<std::string> paths) {
    std::vector<unsigned> states(paths.size(), tffetch::arc_waiting), moves(paths.size(), 0);
    int added = static_cast<int>(paths.size()), count = added, index = 0, busy = 0, marker = 0;
    std::string last;
    tffetch::RegisterSinks quiet;
    tffetch::RegisterPaths where{data, win::from_fs_path(dbf / "zq3db.mdb"), win::from_fs_path(dbf / "khsdb3.mdb")};
    return tffetch::run_registration({paths, states, moves, added, count, index, busy, marker, last}, where, quiet);
}

}  // namespace tfbench
