#pragma once
// Entity result joins: every runner result of each entity or race of a set,
// tagged with its position in the set and the codes of its horse, sire,
// jockey, stable and race; the distinct entities of a join list; the races
// of a day by racecourse; a horse's previous different jockey.
#include <cstdint>

#include "tflogic/race.h"

struct RACEJOINREC {
    unsigned char INDEX[4];  // little-endian int32: the source position
    char UMACD[12], SYUBOCD[12], BKISYCD[12], BKYUSCD[12], RACECD[12];  // codes, then zero bytes
    _tagRACERHREC REC;
    char END[1];
};
static_assert(sizeof(RACEJOINREC) == 724);

struct _tagRACEDATELISTREC {
    unsigned char COUNT[4];  // little-endian int32
    struct Entry {
        char RACECD[10];
        unsigned char MASK[2];  // little-endian uint16: bit n-1 for race n
    } ENTRY[10];
};
static_assert(sizeof(_tagRACEDATELISTREC) == 124);

int32_t join_index(const RACEJOINREC& r);
int32_t datelist_count(const _tagRACEDATELISTREC& r);
uint16_t datelist_mask(const _tagRACEDATELISTREC::Entry& e);

// Null for a set without records (an argument that is no record array is
// an empty set) or a failed fetch; empty when no entity has a run.
void* get_uma2dt(const void* horses);
void* get_sire2dt(const void* sires);
void* get_jockey2dt(const void* jockeys);
void* get_stable2dt(const void* stables);
void* get_race2dt(const void* racecodes);
// Kinds 0 horses, 1 sires, 2 jockeys, 3 stables, 4 races (distinct, by
// code); 5 every runner result in order. Null for another kind or failure.
void* get_otherdata(const void* joins, int kind);
// Table 0 results, 1 race cards; at most 10 racecourses, races 1 to 16.
void* get_racedatelist(const char* date, int table);
// 1 with the code (6 bytes) and name (9 bytes) of the jockey of the horse's
// latest earlier run with another jockey; 0 otherwise.
int get_jockeynkcode(const char* race, const char* umacd, const char* bkisycd, char* out_code, char* out_name);
