#pragma once
// The caller's race condition for an evaluation: what the race is assumed
// to be run on when the card cannot say yet.
#include <cstdint>

struct tagKCalcInfo {
    std::int32_t surface;   // -1 as recorded; 0 dirt, 1 turf, 2 jump
    std::int32_t distance;  // metres; -1 as recorded
    std::int32_t going;     // going code, always applied
    std::int32_t pace;      // pace code, for the result's heading only
};
static_assert(sizeof(tagKCalcInfo) == 16);
