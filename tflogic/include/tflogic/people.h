#pragma once
// The jockey, stable and sire masters: fetches, the plain searches with
// their figure filters, the condition blocks and their joined selects. The
// three share one code path with per-master values.
#include "tflogic/master.h"

struct _tagSTABLEREC {
    char BKYUSCD[5], KYUSYA[32], BKYUSYA[8], KANA[48], SENEGAHI[8], HATUMEN[4], TOUZAI[1], KYSYOZOK[2], RTMKMM[1],
        DELFLG[1];
    char RTOTAL[20], HRTOTAL[20], HONSHOU[7], FUKASHO[6], HHONSHOU[7], HFUKASHO[6], TOTAL[12], HTOTAL[12], MKDATE[8];
};
static_assert(sizeof(_tagSTABLEREC) == 208);
static_assert(offsetof(_tagSTABLEREC, RTOTAL) == 110 && offsetof(_tagSTABLEREC, MKDATE) == 200);

struct _tagSIREREC {
    char SYUBOCD[7], TBAMEI[34], SEINEN[4], KEIROCD[2], SANTICD[3], YUNYUF[1], TTUMACD[7], TTBAMEI[34], THUMACD[7],
        THBAMEI[34], TKYO[1], TOMO[1], TDAT[1], TDEATHY[4], SNEN2[16], SNEN3[16], SNEN4[16], MKDATE[8];
};
static_assert(sizeof(_tagSIREREC) == 196);
static_assert(offsetof(_tagSIREREC, TKYO) == 133 && offsetof(_tagSIREREC, SNEN2) == 140);

// Every jockey, by kana.
void* get_jockey();
void* get_jockey2cmd(const char* condition);
void* conv_jockeycmd(const char* condition);
void* get_jockey2cmd_sp(const void* block);

void* get_stable2code(const char* bkyuscd);
void* get_stable();
void* get_stable2cmd(const char* condition);
void* conv_stablecmd(const char* condition);
void* get_stable2cmd_sp(const void* block);

void* get_sire2code(const char* syubocd);
// Null while the data is released to another program.
void* get_sire2cmd(const char* condition);
// flag 0 the sires' sires, otherwise their dams (_tagUMADIMSIRE layout).
void* get_sirefm(int flag);
void* conv_sirecmd(const char* condition);
void* get_sire2cmd_sp(const void* block);
