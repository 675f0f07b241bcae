#pragma once
// Special race cards the user makes by hand ("denmasp2.dat", numbers 0001
// to 0999, addressed by a race code whose year part is the number) and the
// user's runner changes to published cards ("dtrnr.dat", held in memory
// while the modules run).

struct SpdenmaRunner {
    char UMACD[7], KBAMEI[30], UMAKICD[2], SEIBET[1], NENREI[2], KINRYO[3], BKISYCD[5], KISYU[32], BKISYU[8],
        BKYUSCD[5], KYUSYA[32], BKYUSYA[8], KYSYOZOK[2], RTMKMM[1], BYOSO[1], REST[16];
};
static_assert(sizeof(SpdenmaRunner) == 155);

struct SpdenmaHead {
    char NO[4], BASYOCD[2], KAI[2], KAISAI[2], HIRSYO[1], TOKU15[30];
    char SHIBADA[1], USA[1], UTISOTO[1], COURSE[1], KYORI[4], TOSU[2], REST[33];
};
static_assert(sizeof(SpdenmaHead) == 84);

inline constexpr int spdenma_max_runners = 99;
inline constexpr int spdenma_max_cards = 999;
struct _tagSPDENMA {
    SpdenmaHead head;
    SpdenmaRunner runner[spdenma_max_runners];
};
static_assert(sizeof(_tagSPDENMA) == 15429);

// The runner's values before or after a change.
struct DenmatnValues {
    char KINRYO[3], BKISYCD[5], KISYU[32], BKISYU[8], TOUZAI[1], KISYOZOK[2], BKKYUSCD[5], MINARAI[1];
    char JCHANGED[1];  // '1' when the jockey was changed
    char SCRATCHED[1];  // '9' when the runner is scratched
};
static_assert(sizeof(DenmatnValues) == 59);

struct _tagDENMATNREC {
    char RACECD[12], UMABAN[2];  // the key
    char WAKBAN[1], CHANGED[1];
    DenmatnValues before, after;
    char SPACES[2];
};
static_assert(sizeof(_tagDENMATNREC) == 136);

// Special cards.
void* get_spdenma_name_all();
void* get_spdenma(const char* number);
int set_spdenma(_tagSPDENMA* card);
int del_spdenma(const char* number);
int conv_spdenma_old();
// The runner count of a card; 0 for "00" or a count that is not digits.
int spdenma_runners(const _tagSPDENMA* card);
int conv_tn2rd(void* racedrec, const _tagSPDENMA* card);
// -1 for a runner index outside the card's runner count.
int conv_tn2rdh(void* racedhrec, const _tagSPDENMA* card, int index);
int is_tn_dellock();
int tn_lock();
int tn_unlock();

// Runner changes (module row 0).
int init_denmatn(const char* folder);
void term_denmatn();
void* get_denmatn2code(const char* racecode, const char* unused, const char* umaban);
int set_denmatn_ex(const _tagDENMATNREC* rec, int del);
int write_denmatn2disk();
