#pragma once
// Runner results by entity (horse, sire, jockey, stable, dam sire) and the
// short race-history record the theory engine scores with, read from the
// main database or, while it is open, from the prediction database's copy.
#include <cstdint>
#include <string>
#include <vector>

#include "tflogic/frame.h"

struct _tagRACERHYREC {
    char RACECD[12], NE[4], KAI[2], KAISAI[2], HIRSYO[1], GRADE[1], JYOKEN1[5], SHIBADA[1], USA[1], UTISOTO[1],
        COURSE[1], KYORI[4], TOSU[2], BABA[1], WAKBAN[1], UMABAN[2], GATE[2], UMACD[7], KINRYO[3], BATAI[3],
        SPSISU[3], BKISYCD[5], BKYUSCD[5], YOSO[1], NINKI[2], ODDS[5], CYAKJUN[2], CYAKFUK[2], NYUCYAK[2], KTIME[4],
        TIMESA[3], UZENH3[3], UKOUH3[3], TKYAJIR[1], SYUBOCD[7], TUKA[4][2], ITID4[1];
};
static_assert(sizeof(_tagRACERHYREC) == 113);
static_assert(offsetof(_tagRACERHYREC, UMACD) == 43 && offsetof(_tagRACERHYREC, SYUBOCD) == 97);

// Runner results (_tagRACERHREC) by entity, date ascending, racecourse,
// race and horse number descending. Dates are 8 characters; null or not
// above 0 means no bound.
void* get_uma_race2code(const char* umacd);
void* uma_results_between(const char* umacd, const char* from, const char* to);
void* get_sire_race2code(const char* syubocd, const char* from, const char* to);
void* get_jockey_race2code(const char* bkisycd, const char* from, const char* to);
void* get_stable_race2code(const char* bkyuscd, const char* from, const char* to);
void* get_dimsire_race2code(const char* mfcode, const char* from, const char* to);
// The horse's n latest runs before the date, newest first.
void* get_uma_race5(const char* umacd, const char* date, int n);
// The same for several horses (7-digit codes) in one statement: the runs
// grouped by horse code ascending, each horse's as get_uma_race5 gives them.
void* get_uma_race5_each(const std::vector<std::string>& umacds, const char* date, int n);

// Race histories (_tagRACERHYREC arrays, null on failure).
void* get_uma_racey2code(const char* umacd);

// Fields of a race-history record a reader asks for: bit i stands for the
// record's i-th field (RACECD bit 0, UMACD bit 17, TUKA[0] to TUKA[3] bits
// 35 to 38 by their columns TUKA1 to TUKA4, ITID4 bit 39).
using HistoryFields = std::uint64_t;
inline constexpr HistoryFields kAllHistoryFields = (HistoryFields{1} << 40) - 1;
// The bit of a field by its column name; 0 for no field of the record.
HistoryFields history_field(const char* column);
// The histories of several horses (7-digit codes), 64 horses to a
// statement: out[k] is the array get_uma_racey2code gives for umacds[k]
// (empty for a horse without runs), but with only `fields` read and the
// others blank. RACECD, UMACD, CYAKJUN and CYAKFUK are always read: the
// order of the runs, the filter of unused runs and the parting by horse
// need them. The prediction database's copy gives whole records. False,
// with out empty, for a code that is not 7 digits or a failed read.
bool get_uma_racey2codes(const std::vector<std::string>& umacds, HistoryFields fields, std::vector<void*>& out);
// The distinct horses (7-digit codes, in code order) that ran in the races
// (count codes of 12 characters, one after another). False, with out
// empty, for a failed read.
bool get_race_umacds(const char* racecodes, int count, std::vector<std::string>& out);
void* get_sire_racey2code(const char* syubocd, const char* from, const char* to);
void* get_jockey_racey2code(const char* bkisycd, const char* from, const char* to);
void* get_stable_racey2code(const char* bkyuscd, const char* from, const char* to);
void* get_raceh_racey2code(int from_year, int to_year, int place, char surface, int distance);
void* get_raceh_racey2codec(const char* racecode);
// Non-zero keeps every race-history fetch to racecourses 00 to 09.
int set_racey2_param(int value);

// Copies every runner row into the prediction database: 1 all copied, 0
// stopped or not started. The callback (position, total, text) answers 0 to
// stop.
using RaceyProgress = int (*)(int position, int total, const char* text);
int trance_racey2hsdb(RaceyProgress progress);
// Rows between the commits of the copy (10000).
void set_racey2hsdb_commit_interval(int rows);
// "%d年%02d月%02d日%s%02dR-%s" of a race and horse; out holds 128 bytes.
char* format_history_label(char* out, const char* racecode, const char* umacd);
