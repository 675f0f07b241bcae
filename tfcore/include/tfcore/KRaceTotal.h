#pragma once
// Totals of a list of past runs (`KRaceHorse`) by running style,
// racecourse, month, jockey, stable, popularity, body weight, distance by
// turn and surface, weight carried, class, going, weight change, bracket,
// horse number, odds band and pace, the first runs after a layoff and one
// row per horse. The profiles fill one and the windows read its tables in
// place. It keeps no data context and reports nothing.
#include <iosfwd>
#include <string>
#include <vector>

#include "tfcore/KTotalRow.h"

class KRaceHorse;

// One named row of the jockey, stable and previous-jockey tables.
class KJSTotal {
public:
    KJSTotal() = default;
    KJSTotal(const KJSTotal&) = default;
    KJSTotal& operator=(const KJSTotal&) = default;
    ~KJSTotal() = default;

    std::string name;  // "その他" in the overflow row
    std::string code;
    KTotalRow row;
};

// One horse of the horse table (a RecordArray of these).
struct _tagKRaceTotalHorse {
    char code[8];
    char name[32];
    KTotalRow row;
};
static_assert(sizeof(_tagKRaceTotalHorse) == 76);

class KRaceTotal {
public:
    KRaceTotal();
    // A copy owns its own horse table.
    KRaceTotal(const KRaceTotal& other);
    KRaceTotal& operator=(const KRaceTotal& other);
    virtual ~KRaceTotal();

    // Rebuilds every table but `rote` (and `prevjockey` only when asked).
    virtual void calctotal(std::vector<KRaceHorse*>& runs, bool prevjockey);
    // Adds the 1st to 5th runs after a rest of at least `days` days to `rote`.
    virtual void calctotalrote(std::vector<KRaceHorse*>& runs, int days);
    // Rebuilds the horse table in the order the horses first appear.
    virtual void calctotalhorse(std::vector<KRaceHorse*>& runs);
    virtual void print(std::ostream& out);

protected:
    virtual void clear();
    virtual int calc_ren(int* row);
    virtual int calc_2chakt(int* row);
    virtual int calc_3chakt(int* row);
    int calc_win(int* row);
    int calc_3chak(int* row);
    // Index of the horse's record, or of the first empty one (found false);
    // -1 without a table or room.
    int search_horsecode(const char* code, bool& found);

public:
    KTotalRow kyaku[4];
    KTotalRow place[11];
    KTotalRow month[12];
    int jockeycnt;
    KJSTotal jockey[21];
    int stablecnt;
    KJSTotal stable[21];
    KTotalRow ninki[11];
    KTotalRow bataiju[22];
    KTotalRow turf[4][9];
    int prevjockeycnt;
    KJSTotal prevjockey[41];
    KTotalRow dirt[4][9];
    KTotalRow jump[1];
    KTotalRow kinryo[12];
    KTotalRow raceclass[8];
    KTotalRow baba[3][4];
    KTotalRow zougen[8];
    KTotalRow wakuban[8];
    KTotalRow umaban[28];
    KTotalRow odds[11];
    KTotalRow pace[4];
    KTotalRow rote[5];
    _tagKRaceTotalHorse* horses;
};
