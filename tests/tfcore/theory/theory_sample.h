#pragma once
// What the factor tests on the sample season share: a copy of the world
// read from the results alone, opened for one test, and the races of the
// season's last day in the model the databases were registered from. Link
// tfworld to use it.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core_world.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "world_model.h"

namespace theoryrace {

class SampleDay {
public:
    explicit SampleDay(const std::string& name)
        : model(coretest::world_model()), root(coretest::results_only_copy(name)) {
        ok = di.init(win::from_fs_path(root / "data"));
        int last = 0;
        for (const tfworld::Race& r : model.races) last = std::max(last, r.date);
        for (const tfworld::Race& r : model.races)
            if (r.date == last) races.push_back(r);
    }
    ~SampleDay() { di.term(); }
    SampleDay(const SampleDay&) = delete;
    SampleDay& operator=(const SampleDay&) = delete;

    const tfworld::World& model;
    std::filesystem::path root;
    ZOrivuDI di;
    bool ok = false;
    std::vector<std::reference_wrapper<const tfworld::Race>> races;  // of the last day, in the model's order
};

}  // namespace theoryrace
