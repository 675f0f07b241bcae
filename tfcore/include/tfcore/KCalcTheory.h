#pragma once
// The theory evaluator: finds one race (result, race card or special
// registration), loads it and its runners, runs a theory's items grouped by
// catalogue category, each giving every runner a rank, and lets its
// KTheoryResult score and rank the runners. The item factors are methods
// named calc_*; past results are loaded by the first factor that needs them
// and dropped when the evaluation moves to another category.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tfcore/KCalcInfo.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryHorseRaceHorse.h"
#include "tfcore/KTheoryJockeyRaceHorse.h"
#include "tfcore/KTheorySireRaceHorse.h"
#include "tfcore/KTheoryStableRaceHorse.h"
#include "tflogic/uma.h"

class ZOrivuDI;
class KTheoryResult;
class KTheoryOption;
struct _tagRACERMREC;
struct _tagRACEDREC;
struct _tagRACERHYREC;

// One runner of the race in hand, in the order of the runner records.
struct CalcRunner {
    char umacd[7];
    std::int16_t kinryo;      // tenths of a kilogram
    char syubocd[7];          // filled by the sire loader
    char kisyucd[5];
    char kyusyacd[5];
    std::string sirename;     // filled by the sire loader
    std::string stablename;
    std::uint8_t mark;        // 0 none, digit + 1; 10 withdrawn
    std::uint8_t trend;       // training trend digit, 0 none
    std::int16_t rating;
    std::int32_t spindex;
    std::int32_t umakicd;     // horse symbol code
    std::int32_t umaban;      // horse number
    double bonus;             // filter bonus
    std::vector<KTheoryHorseRaceHorse> runs;  // past runs, oldest first
    std::vector<KTheoryJockeyRaceHorse> rides;  // the jockey's rides, oldest first
};

// The horses' past runs read once for the span of one back-test: a horse
// running in several of its races is read the first time only. It holds
// what a fresh read gave within the span and nothing outlives it, so
// another program registering between back-tests is seen by the next one.
class KHorseHistories {
public:
    struct Horse {
        std::vector<_tagRACERHYREC> records;    // as the filter of unused runs leaves them
        std::vector<KTheoryHorseRaceHorse> runs;
    };
    // Null when the horse has not been read with this racecourse setting
    // and these fields of its runs (tflogic/uma.h).
    const Horse* find(const char* umacd, bool centralonly, HistoryFields fields = kAllHistoryFields) const;
    const Horse& add(const char* umacd, bool centralonly, Horse horse, HistoryFields fields = kAllHistoryFields);

private:
    std::unordered_map<std::string, Horse> horses;
};

class KCalcTheory {
public:
    static constexpr int max_runners = 128;
    // Mark code of a withdrawn runner (the card's '9').
    static constexpr std::uint8_t withdrawn_mark = 10;

    explicit KCalcTheory(ZOrivuDI* db);
    KCalcTheory(const KCalcTheory&) = delete;
    KCalcTheory& operator=(const KCalcTheory&) = delete;
    virtual ~KCalcTheory();

    // 0 done, -1 race not found (or not 12 digits).
    virtual int exec(KTheory* theory, std::string racecode, bool centralonly, bool addbonus, int prefercard,
                     int sourcekind, tagKCalcInfo* info, bool rankonly);
    virtual KTheoryResult* getresult();
    virtual void setkaime(int kind, KTheoryOption* const options);
    virtual void setkaimeall(KTheoryOption* const options);
    // Ranks every item on one race into rows of 18 bytes; -1 when the race
    // is not found or has more than 18 runners.
    virtual int allrank(_tagTHITEM* const items, int count, std::string& racecode, unsigned char (*const ranks)[18],
                        bool centralonly, bool addbonus);
    virtual int searchrace(std::string racecode, bool& fromcard, int sourcekind, tagKCalcInfo* info);
    virtual int setrace_seiseki(_tagRACERMREC* race, tagKCalcInfo* info);
    virtual int setrace_denma(_tagRACEDREC* race, tagKCalcInfo* info, int sourcekind);
    virtual int calc(KTheory* theory, int item, int* const ranks, bool rankonly);
    virtual void horsesearch();
    // Reads into the shared histories, ahead of a back-test, the past runs
    // of every horse that ran in the races (count codes of 12 characters),
    // in code order: horses of one age share races, so their runs lie
    // together and the reads find them close. Nothing without histories.
    void prefetch(KTheory* theory, const char* racecodes, int count, bool centralonly);
    virtual void siresearch(int months, bool rankonly);
    virtual void jockeysearch(int months);
    virtual void stablesearch(int months);
    virtual void exmarksearch();
    virtual void ratingsearch();
    virtual int sectotime(int tenths);
    virtual void setrank(int n, bool higherbetter, bool* const has, double* const value, int* const rank);
    virtual void deletevector();

    double _calc_subrank(int runner, const _tagRACERHYREC* history, int count, std::int32_t* f);

    // The order in which a theory's items run (positions into the item
    // array): by category, then parameter 1 descending, by exchange sort.
    static std::vector<int> order_items(const _tagTHITEM* items, int count);
    // The fields of a past run the items read: those of the run walk and
    // the filter bonus, and each item's own; an item that does not name
    // its fields reads them all.
    static HistoryFields history_fields(const _tagTHITEM* items, int count);
    // The catalogue category the evaluation order reads for an item number:
    // -1 for a number that is neither built in nor registered.
    static int item_category(int no);
    // Class level 1 to 7 of a grade code and prize-money condition; `none`
    // for a blank grade and a condition outside the classes.
    static int class_level(char grade, const char* jyoken1, int none);

    ZOrivuDI* db;
    bool fromcard;
    char racecode[12];
    std::int16_t place;
    char baba;
    std::int32_t date;
    std::int32_t kai;
    std::int32_t surface;   // '0' dirt, '1' turf, '2' jump
    std::int32_t distance;
    std::int32_t tosu;      // runner records read, at most 128
    CalcRunner runners[max_runners];
    char racepace;
    char utisoto;
    std::int32_t classlevel;
    std::int32_t sourcekind;
    bool horseloaded, sireloaded, jockeyloaded, stableloaded, ratingloaded;
    KTheoryResult* result;
    void* cardrec;    // RecordArray of _tagRACEDREC
    void* raceinrec;  // RecordArray of _tagRACERMREC
    void* runnerrec = nullptr;  // its runners' RecordArray of _tagRACERHREC
    void* exmarks;    // RecordArray of the user's marks
    bool centralonly;
    bool addbonus;
    char nseigen;
    void* dirindex;   // RecordArray of the direct index
    bool dirindexloaded;
    // The distinct trainers and sires of the runners, in order of first
    // appearance, and the runs of each, oldest first (their loaders).
    std::int32_t stablecount = 0;
    char stablecds[max_runners][5] = {};
    std::vector<KTheoryStableRaceHorse> stablerows[max_runners];
    std::int32_t sirecount = 0;
    char sirecds[max_runners][7] = {};
    std::vector<KTheorySireRaceHorse> sirerows[max_runners];
    // The distinct jockeys of the runners, in order of first appearance,
    // listed by the jockey loader; the rides themselves are per runner.
    std::int32_t jockeycount = 0;
    char jockeycds[max_runners][5] = {};
    // Shared past runs of a back-test, or null to read them per race.
    KHorseHistories* histories = nullptr;
    // The fields of the shared past runs the evaluation reads (set from the
    // items by exec and allrank).
    HistoryFields historyfields = kAllHistoryFields;

protected:
    // The horses the shared histories lack, read together.
    void read_missing(const std::vector<std::string>& umacds);
    // Item factors; each ranks every runner and, unless rankonly, writes
    // its texts into the result.
    int calc_horseaveragetime(KTheory* theory, int pos, int count, int* ranks, bool rankonly);
    int calc_horsebesttime(KTheory* theory, int pos, int* ranks, bool rankonly);
    int calc_horsebefore3f(KTheory* theory, int pos, int range, int count, int* ranks, bool rankonly);
    int calc_horselast3f(KTheory* theory, int pos, int range, int count, int* ranks, bool rankonly);
    int calc_horsechakusa(KTheory* theory, int pos, int range, int count, int* ranks, bool rankonly);
    int calc_horsekinryo(KTheory* theory, int pos, int count, int* ranks, bool rankonly);

    // Marks, odds and ratings of the race itself (KCalcTheoryMark.cpp).
    int calc_deme(KTheory* theory, int pos, int months, int* ranks, bool rankonly);
    int calc_yosoumark(KTheory* theory, int pos, int* ranks, bool rankonly);
    int calc_raceyosouodds(KTheory* theory, int pos, int* ranks, bool rankonly);
    int calc_choukyou(KTheory* theory, int pos, int* ranks, bool rankonly);
    int calc_rating(KTheory* theory, int pos, int pastraces, int* ranks, bool rankonly);
    int calc_usermark(KTheory* theory, int pos, int* ranks, bool rankonly);
    // Indexes (KCalcTheoryIndex.cpp).
    int calc_horsedirindex(KTheory* theory, int pos, int unused, int* ranks, bool rankonly);
    int calc_horsetbindex(KTheory* theory, int pos, int unused, int* ranks, bool rankonly);
    int calc_horsezqidx(KTheory* theory, int pos, int pastruns, int* ranks, bool rankonly);
    int calc_horsetsuukajun(KTheory* theory, int pos, int runs, int* ranks, bool rankonly);
    int calc_nordaspindex(KTheory* theory, int pos, int* ranks, bool rankonly);
    int calc_horseauxindex(KTheory* theory, int pos, int* ranks, bool rankonly);
    // Writes one text column: the heading, and the texts of the runners
    // that have a value (empty texts for the others).
    void one_column(int pos, const char* heading, const bool* has, const std::vector<std::string>& texts);

    // The walk the horse factors share: each runner's past runs from the
    // latest back, those before the race on its surface that pass `take`,
    // handed to `use` until it answers false.
    template <class Take, class Use>
    void walk_runs(int runner, Take take, Use use);
    // Per runner, the mean of `quantity` over the first `count` runs of the
    // walk that `take` admits; a quantity of 0 is passed over uncounted
    // unless `zeros`. Loads the past runs first when needed.
    template <class Take, class Quantity>
    void mean_runs(int count, bool zeros, Take take, Quantity quantity, bool* has, double* value);

    // An item whose value is such a mean, ranked ascending.
    template <class Take, class Quantity, class Show>
    int mean_item(int pos, int count, bool zeros, Take take, Quantity quantity, const char* heading, Show show,
                  int* ranks, bool rankonly);

private:
    struct Dispatch;
    void clear_records();
};

// 0 when the past distance lies in the range code's window around the race
// distance, 1 when it does not.
int kyoricheck(int past, int race, int range);

template <class Take, class Use>
void KCalcTheory::walk_runs(int runner, Take take, Use use) {
    const std::vector<KTheoryHorseRaceHorse>& runs = runners[runner].runs;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->date >= date || it->surface != static_cast<char>(surface) || !take(*it)) continue;
        if (!use(*it)) break;
    }
}

template <class Take, class Quantity>
void KCalcTheory::mean_runs(int count, bool zeros, Take take, Quantity quantity, bool* has, double* value) {
    if (!horseloaded) horsesearch();
    for (int i = 0; i < tosu; ++i) {
        has[i] = false;
        value[i] = 0;
        if (count <= 0) continue;
        double sum = 0;
        int n = 0;
        walk_runs(i, take, [&](const KTheoryHorseRaceHorse& r) {
            int q = quantity(r);
            if (q == 0 && !zeros) return true;
            sum += q;
            return ++n < count;
        });
        if (n > 0) has[i] = true, value[i] = sum / n;
    }
}
