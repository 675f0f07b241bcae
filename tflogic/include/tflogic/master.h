#pragma once
// Horse and jockey master records and their fetches by code.
#include "tflogic/frame.h"

struct _tagZQBUMAREC {
    char UMACD[7], KBAMEI[30], OLDBAMEI[40], SEINEN[8], KEIROCD[2], BKESYCD[2], SANTICD[3], UMAKICD[2], SEIBET[1],
        NENREI[2], SYUBOCD[7], FNAME[34], MCODE[7], MNAME[34], MFCODE[7], MFNAME[34], MMCODE[7], MMNAME[34];
    char BANUSI[40], BBANUSI[20], SEISAN[40], BSEISAN[20], BKYUSCD[5], KYUSYA[32], BKYUSYA[8], KYSYOZOK[2],
        RTMKMM[1], KKYUSYA[8], MASYOF[1], MNEGAHI[8], JIYUU[6], IKISAKI[10];
    // Money: the two adjacent fields are one 10-digit amount in yen.
    char SYOKIN[7], SYOKIN3[3], SSYOKIN[7], SSYOKIN3[3], HSYOKIN[7], HSYOKIN3[3], HSSYOKIN[7], HSSYOKIN3[3],
        HUKASYO[7], HUKASYO3[3];
    char TKYO[1], OMOKOU[1], DAKOU[1], HOMOKOU[1], HDKOU[1], STOTAL[4][3], TNIGE[2], TSENKO[2], TSASI[2],
        TOIKOM[2];
    char SRTOTAL[8], SLTOTAL[8], DRTOTAL[8], DLTOTAL[8], TTOTAL[8], HTOTAL[8], MKDATE[8];
};
static_assert(sizeof(_tagZQBUMAREC) == 593);
static_assert(offsetof(_tagZQBUMAREC, BANUSI) == 261 && offsetof(_tagZQBUMAREC, SYOKIN) == 462);
static_assert(offsetof(_tagZQBUMAREC, TKYO) == 512 && offsetof(_tagZQBUMAREC, SRTOTAL) == 537);

struct _tagJOCKEYREC {
    char BKISYCD[5], KISYU[32], BKISYU[8], KANA[48], SENEGAHI[8], HATUMEN[4], TOUZAI[1], KISYOZOK[2], SHIKAKU[1],
        MINARAI[1], BKKYUSCD[5], KYUSYA[32], BKYUSYA[8], KYSYOZOK[2], RTMKMM[1], DELFLG[1];
    char RTOTAL[20], HRTOTAL[20], HONSHOU[7], FUKASHO[6], HHONSHOU[7], HFUKASHO[6], TOTAL[12], HTOTAL[12], MKDATE[8];
};
static_assert(sizeof(_tagJOCKEYREC) == 257);
static_assert(offsetof(_tagJOCKEYREC, DELFLG) == 158 && offsetof(_tagJOCKEYREC, MKDATE) == 249);

extern const ColumnLayout horse_layout[];
extern const int horse_layout_columns;
extern const ColumnLayout jockey_layout[];
extern const int jockey_layout_columns;

// The horse of a 7-character code; an empty array for code 0000000.
void* get_uma2code(const char* umacd);
// The jockey of a 5-character code; an empty array for a code of 0 or
// above 99999.
void* get_jockey2code(const char* bkisycd);
