#pragma once
// The return-rate back-test: runs a theory race by race over past races,
// lets the theory result build the bets of one kind and check them against
// the payouts, and adds up races, hits, stakes and payouts overall and by
// racecourse, age condition, class, going, surface and distance.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tfcore/KTheory.h"
#include "tfcore/KTheoryOption.h"

class ZOrivuDI;
class KTheoryResult;
class KSearchDetailRace;

// Stake and payout are 64-bit: a few seasons of trifectas pass 2^31 yen.
struct KKaishuTotal {
    std::int32_t races;
    std::int32_t hitraces;
    std::int64_t stake;
    std::int64_t payout;
    std::int32_t maxpayout;
};

struct KKaishuTekiInfo {
    std::string code;
    std::int32_t maxdiv = 0;
    std::int32_t mindiv = 0;
    std::int16_t maxrank = 0;
    std::int16_t minrank = 0;
    std::int32_t kind = 0;
    std::int32_t divcount = 0;
    std::int32_t divs[10]{};
    std::int32_t ranks[10]{};
};

// A raku-raku option block: 28 bytes, one per rank of the place. Its first
// five fields (18 bytes) are the win-bet options the back-test reads; the
// rest belongs to the window that fills it.
struct KKaishuRakuOption {
    std::int32_t value[4];
    std::int16_t last;
    std::uint8_t rest[10];
};

// The stored record (1692 bytes): three theories, then the three blocks.
struct KKaishuRakuRakuInfo {
    _tagTHEORYREC theory[3];
    KKaishuRakuOption option[3];
};
static_assert(sizeof(KKaishuRakuOption) == 28 && offsetof(KKaishuRakuOption, last) == 16);
static_assert(std::is_standard_layout_v<KKaishuRakuRakuInfo> && sizeof(KKaishuRakuRakuInfo) == 1692);
static_assert(offsetof(KKaishuRakuRakuInfo, theory[1]) == 536 && offsetof(KKaishuRakuRakuInfo, theory[2]) == 1072);
static_assert(offsetof(KKaishuRakuRakuInfo, option[0]) == 1608 && offsetof(KKaishuRakuRakuInfo, option[1]) == 1636 &&
              offsetof(KKaishuRakuRakuInfo, option[2]) == 1664);

class KKaishu {
public:
    using Callback = int (*)(int position, int total, char* text);

    explicit KKaishu(ZOrivuDI* db);
    KKaishu(const KKaishu&) = delete;
    KKaishu& operator=(const KKaishu&) = delete;
    virtual ~KKaishu();

    // 0 done, 1 cancelled by the callback, -1 failure.
    virtual int exec(KTheory* theory, int kind, KTheoryOption* const options, int count, char* codes, bool flag1,
                     bool flag2);
    virtual void setcallback(Callback cb);
    virtual void setcondstring(KSearchDetailRace* search, KKaishuRakuRakuInfo* info);
    virtual void setcondstring(KSearchDetailRace* search, KTheory* theory);
    virtual int execrkrk(KKaishuRakuRakuInfo* info, int count, char* codes, bool flag1, bool flag2);
    virtual int gettekicnt();
    virtual std::string gettekicode(int i);
    virtual std::string get_tekichucode(int i);
    virtual int get_tekichu_mindiv(int i);
    virtual int get_tekichu_maxdiv(int i);
    virtual int get_tekichu_kind(int i);
    virtual short get_tekichu_maxrank(int i);
    virtual short get_tekichu_minrank(int i);
    virtual int get_div_count(int i);
    virtual int* get_divs(int i);
    virtual int* get_ranks(int i);

    // The progress text of a RaceCode; text holds at least 64 bytes.
    static void racestr(char* code, char* text);
    // Distance class 0 to 7 of a distance in metres.
    static int distclass(int metres);

    std::string total[7];
    std::string byplace[10][4];
    std::string byage[5][4];
    std::string byclass[9][4];
    std::string bygoing[4][4];
    std::string byturf[9][4];
    std::string bydirt[9][4];
    std::string byjump[1][4];
    std::string condstr[13];
    void* dayrates = nullptr;    // RecordArray of {yyyymmdd, rate in tenths of a percent}
    void* monthrates = nullptr;  // RecordArray of {yyyymm, rate}
    ZOrivuDI* db;
    Callback callback = nullptr;
    std::vector<std::string> tekicodes;
    std::vector<KKaishuTekiInfo> tekiinfo;

protected:
    virtual void setresult(std::string (*rows)[4], KKaishuTotal* totals, int n);
    // Adds one race to totals[index]; shared with the theory builder.
    virtual void addtototal(KKaishuTotal* totals, int index, KTheoryResult* result);

private:
    struct Day {
        std::int32_t date;
        std::int64_t stake;
        std::int64_t payout;
    };
    struct Totals;
    void begin();
    void record(KTheoryResult* result, Totals& t, std::vector<Day>& days, std::int64_t stake);
    void finish(Totals& t, std::vector<Day>& days);
    void release_rates();
};
