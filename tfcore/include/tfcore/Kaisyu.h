#pragma once
// The race card's statistics: the past runs of each runner's horse, sire's
// offspring, jockey or stable tallied into 38 categories that compare a run
// with the card's race, each with a return accumulator per popularity.
//
// `KDenma` takes these members and operations by deriving from
// `KDenmaTotal` and forwarding its own `set_codes()`, `search_shdrec`,
// `get_shdrec` and `calctotal*` to the forms here that take the card's
// facts as arguments (`KDenmaTotal::Card`). The history arrays `shdrec`
// live here and are owned here.
#include <vector>

#include "tfcore/KTotalRow.h"

class KRaceHorse;
class ZOrivuDI;
struct _tagRACERHYREC;

// Return accumulator: per popularity 1..18, runs counted and the summed win
// odds (tenths) of those that won.
class Kaisyu {
public:
    Kaisyu();
    Kaisyu(const Kaisyu&) = default;
    Kaisyu& operator=(const Kaisyu&) = default;

    void clear();
    void add(int pos, int ninki, int amount);
    // Win return in tenths of a percent over popularities from..to (both
    // included); 0 without runs.
    int calc(int from, int to) const;

    int count[18];
    int amount[18];
};

class KDenmaTotal {
public:
    // What the categories compare a past run with.
    struct Card {
        const char* racecode = nullptr;  // RaceCode; its first two characters are the racecourse
        int kyori = 0;
        int surface = 0;    // 0 turf, 1 dirt, 2 jump
        int classcode = 0;  // make_classcode of the race
        int ymd = 0;
        int tosu = 0;
    };

    KDenmaTotal();
    virtual ~KDenmaTotal();
    // A copy holds its own copies of the history arrays.
    KDenmaTotal(const KDenmaTotal& other);
    KDenmaTotal& operator=(const KDenmaTotal& other);

    // Codes of the first tosu runners (at most 128); empty slots stay zero.
    void set_codes(const std::vector<KRaceHorse*>& horses, int tosu);
    // Fetches the histories of one kind (0 horse, 1 sire, 2 jockey,
    // 3 stable) for every runner's code: 0, or -1 with 1002 reported to db
    // (a kind outside 0..3 gives -1 and reports nothing).
    int search_shdrec(ZOrivuDI* db, int kind, int periodmode, int n, const Card& card);
    _tagRACERHYREC* get_shdrec(int kind);
    // The totals of runner i over its entity's fetched histories; a runner
    // position outside the card or an empty slot leaves everything cleared.
    void calctotalhorse(const std::vector<KRaceHorse*>& horses, int i, const Card& card);
    void calctotalsire(const std::vector<KRaceHorse*>& horses, int i, const Card& card);
    void calctotaljockey(const std::vector<KRaceHorse*>& horses, int i, const Card& card);
    void calctotalstable(const std::vector<KRaceHorse*>& horses, int i, const Card& card);

    // Zeroes every tally row and the body-weight range.
    void clear();
    // Tallies rows (a history array) for the runner.
    void calctotal(const KRaceHorse* runner, _tagRACERHYREC* rows, const Card& card);

    static int calc_win(int* row) { return KTotalRow::calc_win(row); }
    static int calc_ren(int* row) { return KTotalRow::calc_ren(row); }
    static int calc_3chak(int* row) { return KTotalRow::calc_3chak(row); }
    static int calc_2chakt(int* row) { return KTotalRow::calc_2chakt(row); }
    static int calc_3chakt(int* row) { return KTotalRow::calc_3chakt(row); }
    // 0 newcomer and maiden, 1..3 the money classes, 4 open, 5..7 G3..G1,
    // -1 otherwise.
    static int make_classcode(char grade, const char* jyoken1);
    static int make_classcode(const _tagRACERHYREC* row);

    char codes[4][128][13];
    KTotalRow total;
    KTotalRow placetotal[10];
    KTotalRow coursetotal[6];
    KTotalRow kyoritotal[3];
    KTotalRow babatotal[4];
    KTotalRow classtotal[10];
    KTotalRow horsetotal;
    KTotalRow jockeytotal;
    KTotalRow stabletotal;
    KTotalRow kinryototal;
    int bataijumin;
    int bataijumax;
    Kaisyu kaisyu;
    Kaisyu placekaisyu[10];
    Kaisyu coursekaisyu[6];
    Kaisyu kyorikaisyu[3];
    Kaisyu babakaisyu[4];
    Kaisyu classkaisyu[10];
    Kaisyu horsekaisyu;
    Kaisyu jockeykaisyu;
    Kaisyu stablekaisyu;
    Kaisyu kinryokaisyu;

    _tagRACERHYREC* shdrec[4];

private:
    void calctotalkind(int kind, const std::vector<KRaceHorse*>& horses, int i, const Card& card);
};
