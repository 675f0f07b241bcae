#pragma once
// Small services over results and race cards: a horse's runs with their
// base times, cuts and clean-up of race histories, runner ratings, the
// recommended trio bets and the former and present race names.
#include <cstddef>
#include <map>
#include <string>

struct _tagUMARACEIREC {
    char RACECD[12], NEGAHI[8], KAI[2], KAISAI[2], SHIBADA[1], USA[1], UTISOTO[1], COURSE[1], KYORI[4], PACE[1],
        BABA[1], KINRYO[3], KTIME[4], TIMESA[3], CYAKJUN[2], UZENH3[3], UKOUH3[3], STIMER[4], STIMEO[4],
        BTIME1[4], BTIME2[4];
};
static_assert(sizeof(_tagUMARACEIREC) == 68 && offsetof(_tagUMARACEIREC, BTIME1) == 60);

struct _tagHORSERATINGREC {
    char RACECD[12], UMACD[7], RATING[3];
};
static_assert(sizeof(_tagHORSERATINGREC) == 22);

// Newest run first; spaces in a base-time field whose course has none.
void* get_uma2racei(const char* umacd);

// Race histories of count codes of one kind (0 horse, 1 sire, 2 jockey,
// 3 stable; entries of 13 bytes, the code at their start), grouped by code
// in ascending order; the dates (YYYYMMDD, the end excluded) apply when
// both are above 0. Null for another kind or on failure.
void* get_racey2codes(int kind, int count, int from, int to, const char* codes);
// The run of records carrying the code, out of a history grouped by it.
void* get_uma_racey2codes(void* histories, const char* umacd);
void* get_sire_racey2codes(void* histories, const char* syubocd);
void* get_jockey_racey2codes(void* histories, const char* bkisycd);
void* get_stable_racey2codes(void* histories, const char* bkyuscd);
// Consumes the array: the runs without the scratched and excluded ones.
void* delete_nouse_racey(void* histories);

// 3-byte ratings of a runner; null when it has none or on failure.
void* get_racerating(const char* racecode, const char* umacd);
// The ratings of one race's runners in one select, by horse code: for each
// horse the 3 characters of get_racerating's first record. False, with out
// empty, for a code that is not 12 characters or a failed read.
bool get_raceratings(const char* racecode, std::map<std::string, std::string>& out);
// The horse's ratings by race code; empty without rows; null on failure.
void* get_horserating(const char* umacd);
void* search_ratingrace(void* ratings, const char* racecode);

// out: first rank, second rank, ten third ranks (0 ends them).
int get_recommendedbet_first(int key, int b, int c, int* out);
int get_recommendedbet_next(int* out);

// direction non-zero: former name to present; 0 the other way. A blank
// tag matches any row.
void convert_racename(char* out, char* out_tag, const char* name, char tag, int direction);
