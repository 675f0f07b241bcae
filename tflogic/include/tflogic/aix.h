#pragma once
// User indexes (values the user imports per race and horse number from
// text files) and user marks, in the user database.

struct _tagUEMARKREC {
    char RACECD[12], UMABAN[2], UMACD[7], MARK[1], NEGAHI[8];
};
static_assert(sizeof(_tagUEMARKREC) == 30);

inline constexpr int aixname_size = 70;   // AIXNO (4), AIXNAME (66), terminated
inline constexpr int aixdata_size = 31;   // RACECD (13), UMABAN (3), AIXNO (4), AIXDATA (11)

// The number of values stored; 0 on failure with the reason in
// get_aixregerr: 1 no user database, 2 no file, 3 the index name, 100n+21
// or 100n+22 the insert or update of data line n (nothing of the file kept).
int register_aixfile(const char* path);
int get_aixregerr();
int get_aixname_count();
void* get_aixnames();
// horse: two digits, or null for the whole race.
void* get_aixdata(const char* number, const char* racecode, const char* horse);
// 1 stored, 0 failed.
int set_userexmark(const _tagUEMARKREC* rec);
// kind 0 a race's marks, 1 a horse's, 10 + n horse number n of a race;
// null for any other kind.
void* get_userexmark(const char* key, int kind);
