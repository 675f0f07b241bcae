#pragma once
// The batch predictor's result record: one race block of a batch run, as
// the predictor hands an array of them to the sheet printer's list exports.
// The byte offsets are the interface between the two programs.
#include <cstddef>

struct BatchResultRecord {
    char RACECD[12];        // the race code
    char RACECD_END;        // 0: ends the race code as a text
    signed char THEORIES;   // theories in the block, 1 to 5
    char MARKS[18][5][3];   // runner row r, theory t: two bytes of mark text and a NUL
    char THNAME[5][64];     // the first 64 bytes of each theory's name
    char KINDNAME[5][10];   // the bet kind's name ("馬連" ... "３連単") with its NUL
    char BETS[5][256];      // each theory's bet text, at most 254 bytes, zero-padded
};
static_assert(sizeof(BatchResultRecord) == 1934);
static_assert(offsetof(BatchResultRecord, THEORIES) == 13 && offsetof(BatchResultRecord, MARKS) == 14);
static_assert(offsetof(BatchResultRecord, MARKS[1][2]) == 14 + 15 + 6);
static_assert(offsetof(BatchResultRecord, THNAME) == 284 && offsetof(BatchResultRecord, KINDNAME) == 604);
static_assert(offsetof(BatchResultRecord, BETS) == 654 && offsetof(BatchResultRecord, BETS[4]) == 654 + 1024);
