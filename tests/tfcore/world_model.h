#pragma once
// The model the tfcore_world fixture was registered from: the same options
// make the same world, so a test can compare what the objects read with what
// the generator meant. Link tfworld to use it.
#include "tfworld/world.h"

namespace coretest {

inline const tfworld::World& world_model() {
    static const tfworld::World w = [] {
        tfworld::Options o;
        o.seed = 7;
        o.weekends = 3;
        o.places = 2;
        return tfworld::generate(o);
    }();
    return w;
}

}  // namespace coretest
