#pragma once
// Announced horse weights of a race, from the weight file the betting-
// service client caches ("w….pat") or, failing that, the outside betting
// program's race-day file ("UT-….JRA").
#include <cstddef>

struct _tagPATWEIGHTREC {
    char RACECD[12], DATE[8], UMABAN[2], WEIGHT[3], CHANGE[3];
};
static_assert(sizeof(_tagPATWEIGHTREC) == 28);

// One record per announced runner, record h - 1 for horse number h (zero
// bytes for a number the file does not list); empty when no file is taken;
// null when memory fails. kai and nichi are two decimal digits.
void* get_patweight2code(const char* racecode, const char* kai, const char* nichi);
