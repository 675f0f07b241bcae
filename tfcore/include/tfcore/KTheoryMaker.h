#pragma once
// The genetic theory builder: ranks every runner of a sample of past races
// by every candidate item once (the rank block), then breeds individuals of
// ten weighted candidates and judges each on the stored ranks and payouts
// alone. The ranks and payouts can be kept in a data file of their own, so
// that a sample is ranked only once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tfcore/KHaitoInfo.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryOption.h"

class ZOrivuDI;
class KCalcTheory;
class KTheoryResult;
struct KKaishuTotal;
struct _tagRACEPRIZEREC;
struct _tagRACERMREC;

// One candidate: an item with one value of each parameter, and its position
// in the full candidate list (which addresses its ranks).
class KThItem {
public:
    KThItem();
    explicit KThItem(const _tagTHITEM& item);
    KThItem(const _tagTHITEM& item, int index);
    KThItem(const KThItem&) = default;
    virtual ~KThItem();
    // Takes the item and keeps the index.
    KThItem& operator=(const _tagTHITEM& item);
    KThItem& operator=(const KThItem&) = default;
    // For standard containers only.
    bool operator==(const KThItem&) const { return true; }
    bool operator<(const KThItem&) const { return false; }

    _tagTHITEM item;
    std::int32_t index;  // -1 until given
};

// One gene: the candidate number in the low 16 bits, the weight (1 to 100)
// in the next 8, the top byte 0.
struct PARAMS {
    std::uint16_t num;
    std::uint8_t weight;
    std::uint8_t spare;
};
static_assert(sizeof(PARAMS) == 4);

// One individual; the builder uses genes 0 to 9, the rest stay 0.
// Individuals are compared and copied whole.
struct GAPARAMS {
    PARAMS gene[20];
};
static_assert(sizeof(GAPARAMS) == 80);

// Rates in percent; a rate without a divisor is NaN.
struct EVALVALUE {
    double hitrate;
    double returnrate;
    double value;
};
static_assert(sizeof(EVALVALUE) == 24);

// Progress and stop: non-zero goes on, 0 stops the caller.
using MakerCallback = int (*)(int position, int total, const char* text, int generation, double hitrate,
                              double returnrate);

// The builder's 15-bit generator: state x 214013 + 2531011 (mod 2^32), the
// value bits 16 to 30 of the new state.
class KMakerRandom {
public:
    void seed(std::uint32_t s) { state_ = s; }
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fff);
    }
    // The integer part of r x bound / 32768.
    int below(int bound) { return static_cast<int>(static_cast<std::int64_t>(next()) * bound / 32768); }

private:
    std::uint32_t state_ = 1;
};

class KTheoryMaker {
public:
    static constexpr int genes = 10;
    static constexpr int population = 258;

    explicit KTheoryMaker(ZOrivuDI* db);
    KTheoryMaker(const KTheoryMaker&) = delete;
    KTheoryMaker& operator=(const KTheoryMaker&) = delete;
    virtual ~KTheoryMaker();

    // Ranks every race of the sample by every candidate and collects the
    // payouts; the callback's 0 stops it, leaving the builder not calculated.
    virtual void calc();
    // The genetic search; needs a callback and a completed calc or load.
    virtual void exec();
    virtual void setrace(int count, char* racecodes);
    virtual void setparam(int betkind, KTheoryOption* const options, double hitweight, double returnweight);
    virtual void setcallback(MakerCallback callback);
    // False without a best individual.
    virtual bool gettheory(KTheory* theory);
    virtual bool save(char* path);
    virtual bool load(char* path);
    // 256 flag bytes, byte i - 1 excluding item i; the candidates kept.
    virtual int setnoitem(const char* flags);

protected:
    // Reached by the builder through the virtual table only; protected so
    // that a test can watch them.
    virtual void eval(GAPARAMS* individual, EVALVALUE* value);
    virtual void gamake(GAPARAMS* individual);
    virtual void cross(GAPARAMS* x, GAPARAMS* y);
    virtual void mutate(GAPARAMS* individual);
    virtual void addtototal(KKaishuTotal* totals, int index, KTheoryResult* result);
    virtual void gethaito(std::string& racecode, KHaitoInfo* record);
    virtual void setyosoumark();
    virtual _tagTHITEM gatoth(PARAMS gene);
    virtual void gatoth(GAPARAMS* individual, int* indexes, _tagTHITEM* items);

public:
    virtual void setyosouparam(int centralonly, int addbonus);
    virtual void setmakeparam(int oneperitem);

protected:
    virtual void gatoth_ex(GAPARAMS* individual, int* indexes, _tagTHITEM* items);

public:
    // Every candidate of the catalogue in its order, index = position.
    static std::vector<KThItem> full_candidates();
    // A payout record from the 508-character payout record, or from the
    // race record's two-entry lists.
    static void haito_from_prize(const _tagRACEPRIZEREC& rec, KHaitoInfo* record);
    static void haito_from_race(const _tagRACERMREC& rec, KHaitoInfo* record);
    // A fixed seed for every later exec, in place of the time.
    void setseed(std::uint32_t seed) { fixedseed = seed; }

    ZOrivuDI* db;
    std::vector<KThItem> items;         // the candidates the genes choose from
    std::vector<std::string> racelist;  // 12-character race codes
    std::vector<KHaitoInfo> haitolist;  // one per race
    std::int32_t betkind = 0;
    // (r x M + c) x 18 + j: runner j's rank in race r by candidate c, 255
    // where no runner stands.
    std::vector<unsigned char> ranks;
    std::vector<std::int32_t> marks;   // 18 per race
    std::vector<std::int32_t> frames;  // 18 per race
    unsigned char noitem[256] = {};
    std::vector<std::int32_t> odds;  // 18 per race, tenths
    KTheoryOption options[6] = {};
    std::unique_ptr<KCalcTheory> calculator;
    double hitweight = 1.0;
    double returnweight = 0.0;
    GAPARAMS best = {};
    EVALVALUE bestvalue = {};
    bool hasbest = false;
    bool calculated = false;
    MakerCallback callback = nullptr;
    std::int32_t fullcount = 0;
    bool centralonly = false;
    bool addbonus = false;
    bool oneperitem = false;
    KMakerRandom random;
    std::optional<std::uint32_t> fixedseed;

private:
    struct Totals;
    std::unique_ptr<Totals> totals_;
    // Enough candidates (or, one per item, items) for ten genes.
    bool can_breed() const;
};
