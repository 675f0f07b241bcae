#pragma once
// The all-odds record of a race, merged from the betting-service client's
// odds files (".pat" in its cache folder) and an outside betting program's
// (".JRA" in the folder given with set_patpath).
#include <cstddef>

// Odds values are zero-padded counts of tenths, or a field that begins with
// '-' (no odds), '/' (cancelled) or '*' (too large to show).
struct _tagPATODDS {
    char RACECD[12];
    char DATE[8];      // of the last file accepted
    char KAI[2], KAISAI[2];
    char STATE[1];     // '0' odds as of TIME, '9' final ('1' accepted too)
    char TIME[4];      // HHMM of the newest file accepted
    char TOSU[2];
    char EXTRA[2];     // bytes 104-105 of the last file accepted
    char FLAGS[8];     // '1' per kind present: win, place, bracket, quinella, wide, exacta, trio, trifecta
    char ZERO[2];      // "00"
    char TANFUKU[18][15];  // per horse: win 5, place low 5, place high 5
    char WAKU[36][5];
    char UMAWIDE[153][21];  // per pair: quinella 7, wide low 7, wide high 7
    char UMATAN[324][7];
    char SANFUKU[816][7];
    char SANTAN[5832][9];
};
static_assert(sizeof(_tagPATODDS) == 64174);
static_assert(offsetof(_tagPATODDS, FLAGS) == 33 && offsetof(_tagPATODDS, TANFUKU) == 43);
static_assert(offsetof(_tagPATODDS, WAKU) == 313 && offsetof(_tagPATODDS, UMAWIDE) == 493);
static_assert(offsetof(_tagPATODDS, UMATAN) == 3706 && offsetof(_tagPATODDS, SANFUKU) == 5974);
static_assert(offsetof(_tagPATODDS, SANTAN) == 11686);

// Slots of the combination blocks (horses 1-18, brackets 1-8).
int calc_wakupos(int a, int b);   // a <= b
int calc_umapos(int a, int b);    // a < b
int calc_3rfpos(int a, int b, int c);  // a < b < c
int calc_3rtpos(int a, int b, int c);  // first, second, third

// The outside program's folder, with its trailing backslash; "" switches
// its files off. A folder that does not fit is refused (the old one stays).
void set_patpath(const char* folder);
const char* get_patpath();

// One _tagPATODDS record of the race from every file found; an empty array
// when no folder is known, the race has not exactly one race card or no
// file was accepted; null when the race card query or memory fails.
void* get_patodds2code(const char* racecode);
// The same from the betting-service client's files only, for a race whose
// meeting and day (2 digits each) the caller knows.
void* get_tfwagerodds2code(const char* racecode, const char* kai, const char* nichi);
