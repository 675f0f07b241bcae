#pragma once
// The betting-service client: login, races open for voting, bet codes and
// votes, odds, horse weights, refunds and the purchase limit, read from the
// betting service's pages into the cache folder. Exports keep the system's
// names with C++ linkage, like the base library's.
//
// Every call runs on the caller's thread and blocks; library state is process
// wide and unlocked (one caller at a time). A failing call returns its
// failure value and leaves a code and text for TFWAGER_GetLastError.
//
// Settings (registry key Software\turfora\TFWAGER, read at every request; see
// docs/wager.md): InfoServer, VoteServer (scheme and host, https by default),
// TimeoutLadder, RetryPause, HiddenFields.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One race open for voting, 52 bytes. The library writes place .. kinds and
// the horse flags; the rest belongs to the caller (hand in zeroed records).
struct WagerBetRace {
    std::uint8_t place;    // 1 札幌 .. 10 小倉
    std::uint8_t kai;
    std::uint8_t nichi;
    std::uint8_t flag;     // meeting flag
    std::uint8_t weather;  // 0 none, 1 晴 .. 6 小雪
    std::uint8_t turf;     // 0 none, 1 良 .. 4 不良
    std::uint8_t dirt;
    std::uint8_t race;     // 1..12
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t runners;
    std::uint8_t state;    // 0 on sale, 1 closed, 2 cancelled
    std::uint8_t kinds;    // 0x80 単勝 .. 0x01 ３連単
    std::uint8_t reserved[3];
    std::int32_t date;     // the caller's: race date yyyymmdd, or -1
    std::uint8_t horses[18];  // 1 for each horse that runs
    char racecode[14];     // the caller's
};
static_assert(sizeof(WagerBetRace) == 52);

// Horse h may be bet: 1 to the runner count (at most 18) and flagged as
// running in horses[h - 1].
bool horse_valid(const WagerBetRace& race, int h);

// One entry of a vote list, 32 bytes.
struct VoteEntry {
    std::int32_t date;     // yyyymmdd
    std::uint8_t kai;
    std::uint8_t nichi;
    std::uint8_t race;     // 1..12
    std::uint8_t place;    // co-maker's index 0..9
    std::uint8_t kind;     // 0 単勝 .. 7 ３連単
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t third;
    std::int32_t units;    // of 100 yen; 0 or less: not voted
    // The caller's, never read by the library: odds in tenths as KOdds
    // gives them (INT_MAX none), the upper odds of 複勝 and ワイド (else 0),
    // and four bytes the suite leaves -1: an entry names its race by its
    // own date, kai, nichi, race and place, never by a position in a race
    // table that a later load makes again.
    std::int32_t odds;
    std::int32_t upper;
    std::int32_t race_index;
    std::uint8_t result;   // written by TFWAGER_Bet: 1 refused or not sent, 2 cancelled
    std::uint8_t reserved[3];

    // Named accessors of the caller's fields.
    int odds_value() const { return odds; }
    int upper_odds() const { return upper; }
    void set_odds(int value, int upper_value) {
        odds = value;
        upper = upper_value;
    }
};
static_assert(sizeof(VoteEntry) == 32);
static_assert(offsetof(VoteEntry, odds) == 16 && offsetof(VoteEntry, upper) == 20 &&
              offsetof(VoteEntry, race_index) == 24 && offsetof(VoteEntry, result) == 28);

// The first 16 bytes of a VoteEntry.
struct WagerBet {
    std::int32_t date;
    std::uint8_t kai;
    std::uint8_t nichi;
    std::uint8_t race;
    std::uint8_t place;
    std::uint8_t kind;
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t third;
    std::int32_t units;
};
static_assert(sizeof(WagerBet) == 16);

// Error codes (TFWAGER_GetLastError).
enum WagerErrorCode : int {
    WAGER_OK = 0,
    WAGER_UNKNOWN = 1,
    WAGER_NOMEMORY = 1010,
    WAGER_BADHTML = 1020,
    WAGER_BADPLACE = 1030,
    WAGER_READFILE = 1040,
    WAGER_WRITEFILE = 1050,
    WAGER_MAKEDIR = 1060,
    WAGER_BADINETID = 1070,
    WAGER_BADNUMBER = 1075,
    WAGER_OUTOFHOURS = 1080,
    WAGER_BADSEND = 1090,
    WAGER_VOTEFAILED = 1100,
    WAGER_BADURI = 1110,
    WAGER_BADPROTOCOL = 1120,
    WAGER_BADDATA = 1130,
    WAGER_BADPARAM = 1140,
    WAGER_OVERLIMIT = 1150,
    WAGER_LOCKED = 1160,
    WAGER_COMM = 1170,
    WAGER_CANCELLED = 1180,
    // The vote may or may not have been taken: the user checks the receipts
    // or the balance before voting again.
    WAGER_OUTCOME_UNKNOWN = 1190,
};

// Request road and errors.
int TFWAGER_GetData(int method, const char* url, void** reply);
void TFWAGER_GetDataFree(void* reply);
int TFWAGER_GetLastError(char* text);
int TFWAGER_SetParameter(const char* name, const char* value);
const char* TFWAGER_GetParameter(const char* name);

// Cache folder and files.
int TFWAGER_SetDataSavePath(const char* folder);
char* TFWAGER_GetDataSavePath(char* folder);  // folder holds 1024 bytes
int TFWAGER_ClearCache(int days);

// Login and session values. session holds 128 bytes, terms 128.
int TFWAGER_Login(const char* inetid, char* session);
int TFWAGER_PATLogin(const char* inetid, const char* subscriber, const char* pin, const char* pars,
                     char* session);
int TFWAGER_GetExParam(char* terms);

// Races open for voting: at most capacity records are written.
int TFWAGER_GetBetRaces(int online, int year, const char* inetid, const char* subscriber,
                        const char* pin, const char* pars, WagerBetRace* races, int capacity);

// Bet codes and votes. code holds 28 bytes; key 18 (no terminator).
char* TFWAGER_MakeBetCode2(char* code, int position, const VoteEntry* entry);
char* TFWAGER_MakeBetCode(char* code, const WagerBet* bet);
int TFWAGER_NordaCode2TFWAGERCode(char* key, const char* racecode, const char* kai,
                                  const char* nichi, const char* runners);
// receipt holds 64 bytes. At most 50 entries may carry units.
int TFWAGER_Bet(char* receipt, const char* inetid, const char* subscriber, const char* pin,
                const char* pars, int count, VoteEntry* entries);

// Odds, weights, refunds, purchase limit.
int TFWAGER_GetOdds(const char* inetid, const char* key, int kinds);
int TFWAGER_SetWaittimeGetOdds(int ms);
int TFWAGER_GetWeightInfo(const char* inetid, const char* key);
int TFWAGER_GetRefund(const char* inetid, const WagerBetRace* races, int count);
const char* TFWAGER_GetRefundData(const WagerBetRace* race);
int TFWAGER_GetBalanceAtBank(const char* inetid);

namespace tfwager {
// Whether the latest TFWAGER_Bet that failed sent nothing: it failed before
// a byte of its request left this machine (its checks, the top page, no
// connection, a TLS handshake that failed or never ended). Its bets were
// bought by nobody; any other failure may have reached the service.
bool last_vote_unsent();

// Where a reply in no known code set is saved when the user agrees to keep
// it: the hook answers a file name, or "" to save nothing. Without a hook
// nothing is saved. Account values in the copy are masked.
using SaveNameHook = std::function<std::string()>;
SaveNameHook set_save_name_hook(SaveNameHook hook);
}  // namespace tfwager
