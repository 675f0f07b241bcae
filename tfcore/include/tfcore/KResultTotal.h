#pragma once
// Result totals: the runs of a set of past races (those of a detail search,
// optionally narrowed to one horse, sire, dam's sire, jockey or stable, or
// those a runner search found), tallied on demand by one of 21 categories
// into rows of finishing counts and rates. Filters leave runs out of the
// tallies without gathering them again.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tfcore/KRaceHorse.h"
#include "tfcore/KSearchDetailRace.h"

class ZOrivuDI;
class KSearchRaceHorse;
struct _tagRACERHREC;
struct _tagZQBUMAREC;

// One result row; rates in tenths of a percent.
class KResultTotalRec {
public:
    bool operator<(const KResultTotalRec&) const { return false; }
    bool operator==(const KResultTotalRec&) const { return true; }

    std::string label;
    std::int32_t first = 0, second = 0, third = 0, other = 0;
    std::int32_t total = 0;
    std::int32_t winrate = 0, renrate = 0, fukurate = 0, secondrate = 0, thirdrate = 0;
    std::int32_t kind = 0;  // 1 horse, 2 jockey, 3 sire, 10 stable, 0 nothing
    std::string code;
};

// One gathered run.
class KResultTotalRaceHorse {
public:
    enum : int { width = 659 };
    virtual ~KResultTotalRaceHorse() = default;
    virtual void set(_tagRACERHREC* rec);
    // Horse code, then meeting day.
    bool operator<(const KResultTotalRaceHorse& o) const;
    bool operator==(const KResultTotalRaceHorse& o) const;

    std::string name, jockeyname, stablename, stableplace;
    std::int32_t odds = 0;
    std::int32_t meetday = 0;
    std::uint16_t bataiju = 0;
    std::int16_t zougen = 0;
    std::uint16_t kinryo = 0;
    std::uint16_t distance = 0;
    std::uint8_t ninki = 0, chakujun = 0, ijou = 0, raceclass = 255, surface = 0;
    char utisoto = 0;
    std::uint8_t tosu = 0, kyaku = 0, wakuban = 0, umaban = 0, sex = 0, age = 0, pace = 0, going = 255;
    bool filtered = false;
    char racecode[12] = {}, horsecode[7] = {}, jockeycode[5] = {}, stablecode[5] = {}, sirecode[7] = {},
         bmsirecode[7] = {};
    std::string sirename, bmsirename;
    // The run's own copy of its record: the fetched arrays are released
    // after gathering and `race` still builds the full runner from it.
    std::array<unsigned char, width> record{};
};

// One horse of the gathered runs.
class KResultTotalHorse {
public:
    virtual ~KResultTotalHorse() = default;
    virtual void set(KResultTotalRaceHorse* run);
    virtual void set(_tagZQBUMAREC* rec);
    bool operator<(const KResultTotalHorse& o) const;
    bool operator==(const KResultTotalHorse& o) const;

    char horsecode[7] = {}, sirecode[7] = {}, bmsirecode[7] = {};
    std::string name, sirename, bmsirename;
};

class KResultTotal {
public:
    // (position, total, text): non-zero goes on, 0 cancels.
    using ProgressCallback = std::function<int(int, int, const char*)>;
    enum : int { categories = 21 };

    explicit KResultTotal(ZOrivuDI* db);
    virtual ~KResultTotal();
    // It owns the gathered runs and the runner it last handed out.
    KResultTotal(const KResultTotal&) = delete;
    KResultTotal& operator=(const KResultTotal&) = delete;

    // The runs a runner search holds: 0, or 1 when cancelled.
    virtual int setcondition(KSearchRaceHorse* search);
    // The runs of `count` 12-character race codes narrowed to the given
    // codes (null or empty: not chosen): -1 for count below 1 (nothing
    // changes), 1 when cancelled, else 0.
    virtual int setcondition(KSearchDetailRace* search, int count, char* codes, char* horse, char* sire, char* jockey,
                             char* stable, char* bmsire);
    virtual int getcategorycount();
    virtual void getcategoryname(int i, std::string& name, std::string& title);
    virtual bool iscountfilter(int i);
    // Tallies category i: -1 outside 0..20, 1 when cancelled, else 0.
    virtual int exec(int i);
    virtual int getresultcount();
    virtual KResultTotalRec* getresult(int i);
    virtual void setfilter(int ninkifrom, int ninkito, int ages, int oddsfrom, int oddsto, int classes, int surfaces);
    virtual void setcallback(ProgressCallback fn);
    virtual int getracecount();
    virtual void race(int i, KRaceHorse& out);
    virtual void setcondstring(KSearchDetailRace* search, char* horse, char* sire, char* jockey, char* stable,
                               char* bmsire);

protected:
    virtual int setracehorse();
    virtual int setracehorse_ex1();
    virtual int setracehorse_ex2();
    virtual int sethorse();

private:
    void clearall();
    KResultTotalHorse* findhorse(const std::string& code);
    int addresult(KResultTotalRec& row, KResultTotalRaceHorse& run);
    void setratio();
    int total_hash(int kind);
    int total_nohash(int kind);
    bool passes(const unsigned char* rec);
    bool progress(int position, int total, const char* text);
    void addrun(const unsigned char* rec);

public:
    std::string condstr[17];
    std::vector<char> racecodes;
    std::int32_t racecodecount;
    std::vector<KResultTotalRaceHorse> runners;
    std::vector<KResultTotalHorse> horses;
    std::vector<KResultTotalRec> results;
    char horsefilter[7], sirefilter[7], bmsirefilter[7];
    char jockeyfilter[5], stablefilter[5];
    ProgressCallback callback;
    ZOrivuDI* db;
    std::int32_t searchmode;
    tagKDetailRaceInfo searchinfo;
    KRaceHorse cachedrace;
    std::int32_t cachedindex;
    // Runners `race` has built; the cache keeps a repeat from building again.
    int racebuilds;
};
