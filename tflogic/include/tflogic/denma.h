#pragma once
// Race cards: the race row and runner row of a published card (or of a
// special card, when the race code's year part is below 1000, with the
// user's runner changes laid over), the race-day list, a weekend's runners
// by jockey or stable, the years of race-card data.
#include <cstdint>

#include "tflogic/frame.h"

struct _tagRACEDREC {
    char RACECD[12], NE[4], KAI[2], KAISAI[2], YOUBI[2], CYUTI[1], IPNTOK[1], HIRSYO[1], JUKAIS[3], TOKU15[30],
        TOKU7[14], GRADE[1], JPNFLG[1], BEBAHNCD[2], BEBAHN[18], JYOHUK1[2], JYOHUK2[2], NSEIGEN[1], JYONS[1],
        JYOKEN1[5], SHIBADA[1], USA[1], UTISOTO[1], COURSE[1], KYORI[4];
    char CRECFLG[1], CRNEGAHI[8], CRTIME[4], CRKBAMEI[30], CRKINRYO[3], CRKISYU[8];
    char KRNEGAHI[8], KRTIME[4], KRKBAMEI[30], KRKINRYO[3], KRKISYU[8], KRBASYOCD[2];
    char RRNEGAHI[8], RRTIME[4], RRKBAMEI[30], RRKINRYO[3], RRKISYU[8], RRBASYOCD[2];
    char SHOKIN[5][9], HUKASYO[9], MAEURIF[1], HASOU[5], TOSU[2], TRITOS[2], STIMER[4], STIMEO[4], PACE[1];
    char FIXED[8];  // "00000000"
    char TOSU3[3];  // the special registrations' runner count
};
static_assert(sizeof(_tagRACEDREC) == 361);
static_assert(offsetof(_tagRACEDREC, KYORI) == 109 && offsetof(_tagRACEDREC, SHOKIN) == 277);
static_assert(offsetof(_tagRACEDREC, TOSU) == 337 && offsetof(_tagRACEDREC, FIXED) == 350);

// One training run of a race-card runner.
struct DenmaTraining {
    char TKKFLG[1], TKKSKYCD[8], TKNEGAHI[8], TKBASYO[6], TKCOURSE[2], TKBABA[2], TK8F[6], TK7F[6], TK6F[6],
        TK5F[6], TK4F[6], TK3F[6], TK1F[6], TKNANBU[1], TKASIRO[6], TKYAJIR[1], TKZF[40];
};
static_assert(sizeof(DenmaTraining) == 117);

struct _tagRACEDHREC {
    char RACECD[12];
    // Spaces in rows of the database; a special card's year, meeting and day.
    char SPNE[4], SPKAI[2], SPKAISAI[2], SPREST[2];
    char WAKBAN[1], UMABAN[2], UMACD[7], KBAMEI[30], UMAKICD[2], SEIBET[1], NENREI[2], BANUSI[40], BBANUSI[20],
        BLINK[1], KINRYO[3];
    char BKISYCD[5], KISYU[32], BKISYU[8], TOUZAI[1], KISYOZOK[2], BKKYUSCD[5], MINARAI[1], KAWARIF[1];
    char BKYUSCD[5], KYUSYA[32], BKYUSYA[8], KYSYOZOK[2], RTMKMM[1], BYOSO[1];
    DenmaTraining TK[3];
    char TKAF[1], TKA[86], RESERVED[4], RATING[3];
    char FIXED[8];  // "00000000"
    char EXTRA[147];  // the supplementary runner additions
};
static_assert(sizeof(_tagRACEDHREC) == 835);
static_assert(offsetof(_tagRACEDHREC, WAKBAN) == 22 && offsetof(_tagRACEDHREC, BKISYCD) == 131);
static_assert(offsetof(_tagRACEDHREC, TK) == 235 && offsetof(_tagRACEDHREC, TK[2].TKZF) == 546);
static_assert(offsetof(_tagRACEDHREC, RATING) == 677 && offsetof(_tagRACEDHREC, EXTRA) == 688);

// One course of a race day: racecourse and date (10), meeting, day.
struct RaceListCourse {
    char CODE[10], KAI[2], NICHI[2], RESERVED[37];
};
struct _tagRACELISTREC {
    char RDATE[8];
    RaceListCourse COURSE[3];  // packed from the first; unused ones are zero bytes
};
static_assert(sizeof(_tagRACELISTREC) == 161);

struct DenmaSjsEntry {
    char RACECD[12], UMABAN[2], KBAMEI[30];
};
inline constexpr int denmasjs_max_entries = 648;
struct _tagDENMASJSREC {
    std::uint8_t KIND;  // 0 jockey, 1 stable
    char CODE[5], NAME[32], ZERO[2];
    std::uint8_t COUNT[4];  // little-endian
    DenmaSjsEntry ENTRY[denmasjs_max_entries];
};
static_assert(sizeof(_tagDENMASJSREC) == 28556 && offsetof(_tagDENMASJSREC, ENTRY) == 44);
int denmasjs_count(const _tagDENMASJSREC* rec);

extern const ColumnLayout denma_layout[];
extern const int denma_layout_columns;
extern const ColumnLayout denmah_layout[];
extern const int denmah_layout_columns;

void* get_denma2kcode(const char* racecode);
void* get_denma2code(const char* racecode);
void* get_denmah2code(const char* racecode, const char* unused = nullptr);
void* get_denmalist2date_exa(int from, int to);
void* get_denmalist2date_ex(const char* year, const char* unused = nullptr);
void* get_denmalist2date_ov(int d);
void* get_denma2sjs(const char* day1, const char* day2, const char* day3, int kind);
int get_1st_year_den();
int get_last_year_den();
int get_denmacode(char* out, signed char place, signed char kai, signed char day, int year);
