#pragma once
// Totals over a set of past races: per bet kind how many payouts were paid
// with their lowest, highest and average amount, and how the runners
// finished by bracket, horse number and popularity. The races are those of a
// detail search (its race records and condition block) or a list of race
// codes. The tables are read in place.
#include <cstdint>
#include <string>
#include <vector>

#include "tfcore/KTotalRow.h"

class ZOrivuDI;
class KSearchDetailRace;
struct _tagSCMD;
struct _tagRACERMREC;
struct _tagRACERHREC;

// One bet kind's payouts in yen per 100-yen ticket. `sum` is 64-bit: ten
// seasons of trifectas pass 2^31. After a successful exec it holds the
// average (half up).
struct KRaceTotalExPayout {
    std::int32_t count = 0;
    std::int32_t low = 0;
    std::int32_t high = 0;
    std::int64_t sum = 0;
};

class KRaceTotalEx {
public:
    enum : int { kinds = 8, brackets = 8, numbers = 18, popularities = 18 };

    explicit KRaceTotalEx(ZOrivuDI* db);
    virtual ~KRaceTotalEx();
    // It owns its copy of the race records.
    KRaceTotalEx(const KRaceTotalEx&) = delete;
    KRaceTotalEx& operator=(const KRaceTotalEx&) = delete;

    // The races of a detail search and the runners matching its block:
    // 0, or -1 (no races, or a failed query reported as 1002).
    virtual int exec(_tagRACERMREC* races, _tagSCMD* cond);
    // `count` 12-character race codes back to back: 0, or -1.
    virtual int exec(int count, char* codes);
    virtual void setcondstring(KSearchDetailRace* search);
    virtual int getracecnt();
    virtual std::string getracecode(int i);
    _tagRACERMREC* getdata();
    void release();

private:
    virtual int infoset(_tagRACERMREC* race);
    virtual void infosetsub(int kind, int amount);
    virtual void infoend();
    virtual void resultset(int count, _tagRACERHREC* runners);
    virtual void resultend();
    void clear_tables();
    void fail(int position);

public:
    std::string condstr[12];
    KRaceTotalExPayout payout[kinds];
    KTotalRow wakuban[brackets];
    KTotalRow umaban[numbers];
    KTotalRow ninki[popularities];
    ZOrivuDI* db;
    std::vector<std::string> racecodes;
    _tagRACERMREC* data;
};
