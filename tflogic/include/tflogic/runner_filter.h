#pragma once
// Tests of one race-card runner (_tagRACEDHREC) against a horse, sire,
// jockey or stable profile, its past results, or words in its comments.
// A condition word is a bit set of accepted values; 0, -1 and the word with
// every bit of its group set mean "any". Each test answers 1 or 0.
#include <cstddef>
#include <cstdint>

struct _tagDENHUMACOND {
    std::int32_t REGION, MARK, COAT;
    char SIRE[36], DAM[36], OWNER[42];  // NUL-terminated; empty: any
    char BIRTH[130];                    // birthplace name; empty: any
};
static_assert(offsetof(_tagDENHUMACOND, OWNER) == 84 && offsetof(_tagDENHUMACOND, BIRTH) == 126);

struct _tagDENHSIRECOND {
    std::int32_t COAT, TKYO, TOMO, TDAT;
    char SSIRE[34], SDAM[34];  // the sire's sire and dam; empty: any
    char BIRTH[128];
};
static_assert(offsetof(_tagDENHSIRECOND, SSIRE) == 16 && offsetof(_tagDENHSIRECOND, BIRTH) == 84);

struct _tagDENHRACECOND {
    std::int32_t PARTNER;  // bit 1 jockey, 2 horse, 4 stable
    char UNUSED[76];
    std::int32_t TEST;       // 0 any result, 1 top n once, 2 top-n rate, 3 wins
    std::int32_t N1, N2;     // n of tests 1 and 2
    std::int32_t THRESHOLD;  // tests 2 (tenths of a percent) and 3
    std::int32_t COMPARE;    // 1 >=, 2 <=, 3 >, 4 <
};
static_assert(offsetof(_tagDENHRACECOND, TEST) == 80 && sizeof(_tagDENHRACECOND) == 100);

int get_denh_uma2cmd(const void* runner, const _tagDENHUMACOND* cond);
int get_denmah_sire2cmd(const void* runner, const _tagDENHSIRECOND* cond);
// cond: the region word, then the apprentice word.
int get_denmah_jockey2cmd(const void* runner, const std::int32_t* cond);
int get_denmah_stable2cmd(const void* runner, const std::int32_t* cond);
int get_denmah_race2cmd(const void* runner, int mode, const char* filter, const _tagDENHRACECOND* cond);
// mode 0: any word inside a text; otherwise a word as a wildcard pattern of
// the whole text.
int is_str2comment(const void* comments1, const void* comments2, const char* words, int mode);
