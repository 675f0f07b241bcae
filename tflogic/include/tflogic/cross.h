#pragma once
// Cross searches: the records of a first set linked to at least one record
// of a second set, for every pair of the kinds uma (horses), sire, jockey,
// stable, racem/race (race codes, _tagRACECODEREC) and raceh (runner
// results). Results are new RecordArrays of the first set's width (null on
// failure); methods that sort the second set sort the caller's array.
#include "tflogic/race_search.h"

#define TFLOGIC_CROSS(first, second) void* sc_##first##_##second(void* first_set, void* second_set);
#define TFLOGIC_CROSS_ROW(first)                                                                              \
    TFLOGIC_CROSS(first, uma) TFLOGIC_CROSS(first, sire) TFLOGIC_CROSS(first, jockey) TFLOGIC_CROSS(first, stable) \
    TFLOGIC_CROSS(first, race) TFLOGIC_CROSS(first, raceh)
TFLOGIC_CROSS_ROW(uma)
TFLOGIC_CROSS_ROW(sire)
TFLOGIC_CROSS_ROW(jockey)
TFLOGIC_CROSS_ROW(stable)
TFLOGIC_CROSS_ROW(racem)
TFLOGIC_CROSS_ROW(raceh)
#undef TFLOGIC_CROSS_ROW
#undef TFLOGIC_CROSS

// The race records (with lap texts) of race codes, in their order; codes
// without a race are left out.
void* get_racecode2race(const void* racecodes);
// The two blocks joined: flags ORed, "(a AND b)", or the one non-empty text.
void* add_cmd(const void* first, const void* second);
