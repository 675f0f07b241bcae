#pragma once
// The race search of a SearchCondition: races fetched by period, name and
// course terms, then filtered by main or last race, payouts and classes;
// graded-race names; runners filtered by class.
#include "tflogic/race.h"

struct _tagRACENAMEREC {
    char NAME[31];  // NUL-terminated, trailing blanks removed
    char GRADE[1], TOUZAI[1];
};
static_assert(sizeof(_tagRACENAMEREC) == 33);

struct _tagRACECODEREC {
    char RACECD[12];
};
static_assert(sizeof(_tagRACECODEREC) == 12);

// Races with lap texts (_nk: without); null for a condition without a
// period (TF with TT, KF with KT, or N with G), a refused number or a
// failure; empty when a graded-race name has no race.
void* get_race2cmd(const char* condition);
void* get_race2cmd_nk(const char* condition);
void* get_racename();
// The races run under a graded-race name and grade, by year; the third
// argument is not read.
void* get_racename_list(const char* name, char grade, char unused = ' ');
// Runner results of a query command, optionally followed by "&&" and the
// class filter keys L and A.
void* get_race22cmd(const char* text);

// Race class 0 to 9 and age class 1 to 4 of a race record.
int race_class(const _tagRACERMREC& r);
int race_age_class(const _tagRACERMREC& r);
