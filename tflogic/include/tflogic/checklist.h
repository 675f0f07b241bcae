#pragma once
// Watch lists: the watched horses, jockeys, sires and stables of the user
// (kcheckdt.dat), a watch level and two alert conditions per entity (cjk
// files), and the check of one race-card runner against them. Kinds: 1
// horse, 2 jockey, 3 sire, 4 stable.
#include <string>

// One list entry, the file's 25 bytes.
struct _tagCHECKHJREC {
    char STATE;  // ' ' listed; '1' dropped at the next write
    char KIND;
    char ONE;
    char CODE[20];
    char CRLF[2];
};
static_assert(sizeof(_tagCHECKHJREC) == 25);

// One condition file.
struct _tagCHECKJKREC {
    char KIND;
    char LEVEL;
    char CODE[20];
    char COND1[128];
    char COND2[128];
    char ZERO[256];
};
static_assert(sizeof(_tagCHECKJKREC) == 534);

void* get_checkhj_all();
void* get_checkhj_old_all(const char* folder);
void* get_checkhj2code(const char* code, int kind);
int is_code2checkhj(const char* code, int kind);
int is_checkhj(const char* racecode, const char* unused = nullptr);
int set_checkhj(const char* code, int kind);
int del_checkhj(const char* code, int kind);
// Removes the entities of n list records (their KIND '1'-'4' and CODE) from
// the list in one write: 0 written (an entity not on the list is passed
// over), -1 nothing changed (a record of another kind, a list that cannot
// be read or written). The list's read-modify-writes (this, set_checkhj,
// del_checkhj) hold the lock file kcheckdt.lck of the user's folder, so
// programs writing at once lose no change.
int del_checkhj_all(const _tagCHECKHJREC* entries, int n);
void* get_checkjk2code(const char* code, char kind);
int write_checkjk(const _tagCHECKJKREC* rec);
int del_checkjk(const _tagCHECKJKREC* rec);
int del_checkjk2code(const char* code, char kind);
// The path of an entity's condition file (CP932), empty for a kind or code
// that cannot name one.
std::string get_checkjk_path(const char* code, char kind);
// Bits: 1 listed, 2 condition 1 met, 4 condition 2 met, 8 a memo, the watch
// level in bits 4 to 7. race: _tagRACEDREC; runner: _tagRACEDHREC; weight:
// the announced-weight record or null.
int is_checkdh(int kind, const void* race, const void* runner, const void* weight);
