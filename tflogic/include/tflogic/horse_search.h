#pragma once
// Horse master fetches besides the one by code: by dam, the dam, owner and
// breeder lists, the detail horse search, dam sires and a horse's sire.
#include "tflogic/master.h"

struct _tagUMADIMSIRE {
    char MFCODE[7], MFNAME[34];
};
static_assert(sizeof(_tagUMADIMSIRE) == 41);

// A row of the dam list.
struct _tagUMAHMREC {
    char UMACD[7], BAMEI[34];
};
static_assert(sizeof(_tagUMAHMREC) == 41);

// A row of the owner or breeder list: the name over the whole record.
struct _tagUMABASEREC {
    char NAME[40];
};
static_assert(sizeof(_tagUMABASEREC) == 40);

// Horses out of the dam of a 7-character code; empty for code 0000000.
void* get_uma2mcode(const char* mcode);
// Every dam, by name.
void* get_umahm();
// flag 0 the owners, otherwise the breeders, by name.
void* get_umabase(int flag);
// The detail horse search (docs/logic.md, "Masters and searches"); null
// for a condition without a term, a number that does not fit, or a failure.
void* get_uma2cmd(const char* condition);

void* get_umadimsire2code(const char* mfcode);
void* get_umadimsire2name(const char* mfname);
void* get_umadimsire2cmd(const char* condition);

// A horse record holding only the horse code, sire code and sire name.
void* get_sirecode_uma2code(const char* umacd);

// The horse fetch: the age rewritten after the fetch.
void* fetch_horses(const char* command);
// The age field by the year-2000 rule, for the current year.
void set_horse_age(char* record);

// Wins, seconds, thirds and worse summed over a horse's six results fields.
struct HorseRuns {
    int w, s, t, o;
    int runs() const { return w + s + t + o; }
};
HorseRuns horse_runs(const _tagZQBUMAREC& h);
// A rate of n of runs in tenths of a percent, rounded; 0 without runs.
int rate_tenths(int n, int runs);
