#pragma once
// Race results: the race record, the runner record and the payout record,
// and the fetches that fill them. Every array is a RecordArray the caller
// frees with release_data; null is a failure, capacity 0 no match. Race
// codes are 12 characters; race number "00" stands for every race of the
// racecourse and day.
#include "tflogic/frame.h"

struct _tagRACERMREC {
    char RACECD[12], NE[4], GA[2], HI[2], KAI[2], KAISAI[2], YOUBI[2], KOURYU[1], CYUTI[1], IPNTOK[1], HIRSYO[1],
        JUKAIS[3], TOKU15[30], TOKU7[14], GRADE[1], JPNFLG[1], BEBAHNCD[2], BEBAHN[18], JYOHUK1[2], JYOHUK2[2],
        NSEIGEN[1], JYONS[1], JYOKEN1[5], KUMI1[2], IJYOIKA[1], JYOKEN2[5], KUMI2[2], SHIBADA[1], USA[1], UTISOTO[1],
        COURSE[1], KYORI[4];
    char CRECFLG[1], CRNEGAHI[8], CRTIME[4], CRKBAMEI[30], CRKINRYO[3], CRKISYU[8];
    char KRNEGAHI[8], KRTIME[4], KRKBAMEI[30], KRKINRYO[3], KRKISYU[8], KRBASYOCD[2];
    char RRNEGAHI[8], RRTIME[4], RRKBAMEI[30], RRKINRYO[3], RRKISYU[8], RRBASYOCD[2];
    char SHOKIN[7][9], HUKASYO[9], MAEURIF[1], HASOU[5], TOSU[2], TRITOS[2], STIMER[4], STIMEO[4], PACE[1], TENKI[1],
        BABA[1], SEED[1];
    // Payout slots, digit text: combination, amount, popularity.
    char THAI[3][8], HHAI[5][8], WHAI[3][10], UHAI[3][14], WDUHAI[7][14], UTANHAI[6][14], TRENHAI[3][16],
        TTR[6][19];
    // Lap and passing-order texts.
    char AGA8[20], RTIME[54], KEIKA[9][113], HSOU[6][80];
    char FIXED[8];  // "00000000"
    // The winner, filled only by the race search by condition block.
    char W_UMACD[7], W_KBAMEI[30], W_KINRYO[3], W_NINKI[2], W_KTIME[4], W_UZENH3[3], W_UKOUH3[3], W_TUKA[4][2];
};
static_assert(sizeof(_tagRACERMREC) == 2505);
static_assert(offsetof(_tagRACERMREC, KYORI) == 124 && offsetof(_tagRACERMREC, SHOKIN) == 292);
static_assert(offsetof(_tagRACERMREC, THAI) == 386 && offsetof(_tagRACERMREC, TTR[5]) == 847);
static_assert(offsetof(_tagRACERMREC, KEIKA) == 940 && offsetof(_tagRACERMREC, HSOU) == 1957);
static_assert(offsetof(_tagRACERMREC, FIXED) == 2437 && offsetof(_tagRACERMREC, W_TUKA[3]) == 2503);

struct _tagRACERHREC {
    char DATAFLG[1], RACECD[12], NE[4], KAI[2], KAISAI[2], YOUBI[2], CYUTI[1], IPNTOK[1], HIRSYO[1], JUKAIS[3],
        TOKU15[30], TOKU7[14], GRADE[1], BEBAHNCD[2], BEBAHN[18], JYOHUK1[2], JYOHUK2[2], NSEIGEN[1], JYONS[1],
        JYOKEN1[5], KUMI1[2], IJYOIKA[1], JYOKEN2[5], KUMI2[2], SHIBADA[1], USA[1], UTISOTO[1], COURSE[1], KYORI[4],
        TOSU[2], TOSU2[2], TRITOS[2], PACE[1], TENKI[1], BABA[1], SEED[1], KBASYO[20];
    char WAKBAN[1], UMABAN[2], GATE[2], UMACD[7], KBAMEI[30], UMAKICD[2], SEIBET[1], NENREI[2], BANUSI[40],
        BBANUSI[20], BLINK[1], KINRYO[3], BATAI[3], ZOUGEN[3], SPSISU[3];
    char BKISYCD[5], KISYU[32], BKISYU[8], TOUZAI[1], KISYOZOK[2], BKKYUSCD[5], MINARAI[1], KAWARIF[1];
    char BKYUSCD[5], KYUSYA[32], BKYUSYA[8], KYSYOZOK[2], RTMKMM[1], BYOSO[1], YOSO[1], NINKI[2], ODDS[5],
        CYAKJUN[2], CYAKFUK[2], NYUCYAK[2], TKESIF[1], RECNIN[1], KTIME[4], CYAKUS1[2], CYAKUS2[1], TIMESA[3],
        UZENH3[3], UKOUH3[3], TUKA[4][2], ITID4[1];
    char TKKFLG[1], TKKSKYCD[8], TKNEGAHI[8], TKBASYO[6], TKCOURSE[2], TKBABA[2], TK8F[6], TK7F[6], TK6F[6],
        TK5F[6], TK4F[6], TK3F[6], TK1F[6], TKNANBU[1], TKASIRO[6], TKYAJIR[1], TKZF[40];
    char BM1OR2[30], BM1OR2TIME[4], FIXED[8], SYUBOCD[7];
    // Filled only by the runner search by condition block.
    char FNAME[34], MFCODE[7], MFNAME[34];
};
static_assert(sizeof(_tagRACERHREC) == 659);
static_assert(offsetof(_tagRACERHREC, KBASYO) == 133 && offsetof(_tagRACERHREC, BKISYCD) == 273);
static_assert(offsetof(_tagRACERHREC, CYAKJUN) == 385 && offsetof(_tagRACERHREC, TKZF) == 495);
static_assert(offsetof(_tagRACERHREC, FIXED) == 569 && offsetof(_tagRACERHREC, SYUBOCD) == 577);

// get_exprize2code's record.
struct _tagRACEPRIZEREC {
    char RACECD[12], NE[4], KAI[2], KAISAI[2];
    char PAYOUTS[480];  // the race record's slots from THAI on
    char FIXED[8];
};
static_assert(sizeof(_tagRACEPRIZEREC) == 508);

// The layouts of catalogue numbers 4, 200 and 8 (also 237).
extern const ColumnLayout race_layout[];
extern const int race_layout_columns;
extern const ColumnLayout race_laps_layout[];
extern const int race_laps_layout_columns;
extern const ColumnLayout runner_layout[];
extern const int runner_layout_columns;
// The runner layout of catalogue 8 or 237.
const ColumnLayout* runner_layout_of(int query, int* columns);

// Flag 0 with the lap texts, any other value without them.
void* get_race2code_1_ex(const char* racecode, int flag);
// Flag 1's race with only the record's fields named read (as
// get_race2code_2_fields); the others stay blank, FIXED as ever.
void* get_race2code_1_fields(const char* racecode, const ColumnLayout* fields, int count);
// Every runner of the race; order 1 then sorts by status and position.
void* get_race2code_2(const char* racecode, int order);
// Order 0's runners with only the record's fields named (their layout
// entries, as TEXT_COLUMN or NUM_COLUMN give them, matched by place) read;
// the others stay blank, TOSU2 and FIXED as ever. A back-test reads every
// race of a span and keeps a few fields of each runner.
void* get_race2code_2_fields(const char* racecode, const ColumnLayout* fields, int count);
void* get_race2code_uno_2(const char* racecode, const char* umaban);
void* get_1h_race2code(const char* racecode);
void* get_exprize2code(const char* racecode);
void sort_racehorse(void* runners);
// The race-record callback of the prediction-database registration: 1 with
// the race (and its laps) in out when exactly one race was found.
int get_race2code_ph(const char* racecode, void* out);

// Shared fetches. The command is extended by the order terms.
void* race_results_by_cmd(const char* command);
void* race_results_laps_by_cmd(const char* command);
// Fills the lap texts of every record (a race without a lap row keeps them
// blank); on failure releases the array and answers null.
void* add_race_laps(void* races);
// order 0 horse number, 1 status then position, other: horse number
// descending; each after date, racecourse and race.
void* runner_results_by_cmd(const char* command, int query, int order);
// The n latest runners of the command (catalogue 8), newest race day first
// (the day of the race code), within a day as order 2; n < 0 keeps all.
void* latest_runner_results(const char* command, int n);
// The same for every horse of the command at once: each horse's n latest,
// grouped by horse code ascending.
void* latest_runner_results_each(const char* command, int n);
// "racecd=" + code, or for race "00" the racecourse-day as a key range.
std::string race_code_command(const char* racecode);
