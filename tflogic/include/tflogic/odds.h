#pragma once
// The database odds record of a race (forecast or final win, bracket
// quinella and quinella odds), the forecast win odds as numbers, lists of
// one bet kind sorted by odds, and odds values formatted for printing.
#include <cstddef>

#include "tflogic/patodds.h"

struct _tagODDSREC {
    char RACECD[12];
    char UNUSED[92];  // zero bytes
    char YMFLG[1], MTIME[4], TOSU[2];
    char GAP[2];
    char TAN[90];     // 18 horses x 5
    char WAKU[180];   // 36 bracket pairs x 5
    char UMA[1071];   // 153 pairs x 7 (columns UMA01 to UMA17)
    char FIXED[8];    // "00000000"
};
static_assert(sizeof(_tagODDSREC) == 1462);
static_assert(offsetof(_tagODDSREC, TOSU) == 109 && offsetof(_tagODDSREC, TAN) == 113);
static_assert(offsetof(_tagODDSREC, UMA) == 383 && offsetof(_tagODDSREC, FIXED) == 1454);

// One line of a sorted odds list, 33 bytes; unwritten bytes are zero.
struct _tagSORTODDSREC {
    char COMBI[6];
    char ODDS[3][9];  // the sort key, then place or wide low and high
};
static_assert(sizeof(_tagSORTODDSREC) == 33);

// Final odds (catalogue 10) when final is non-zero, else forecast odds (7).
void* get_odds2code_ex(const char* racecode, int final);
// kind 0 win, 1 bracket quinella, 2 quinella.
void* make_sorted_odds(const void* odds, int kind);
// kind 0 win with place, 1 bracket quinella, 2 quinella with wide, 3 exacta,
// 4 trio, 5 trifecta.
void* make_sorted_patodds(const void* patodds, int kind);
// 18 int32 of the forecast win odds in tenths.
void* get_yodds_tan2code(const char* racecode);

// Formats one odds value (or a low-high pair when second is given) into
// out: width bytes, or 2 * width + 1 for a pair, and a terminator.
int conv_odds(int width, char* out, const char* value, const char* second);

int get_odds_tansho(char* out, int horse, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_fukusho(char* out, int horse, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_wakuren(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_umaren(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_wide(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_umatan(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_3renfuku(char* out, int a, int b, int c, const _tagODDSREC* odds, const _tagPATODDS* pat);
int get_odds_3rentan(char* out, int a, int b, int c, const _tagODDSREC* odds, const _tagPATODDS* pat);
