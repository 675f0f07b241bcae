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
    // The tables and their rows, as the condition statistics pages show them.
    KTotalRow kyaku[4];    // 逃げ, 先行, 差し, 追込
    KTotalRow place[11];   // 札幌 函館 福島 新潟 東京 中山 中京 京都 阪神 小倉, その他
    KTotalRow month[12];   // January to December
    int jockeycnt;         // rows of jockey used (その他 included)
    KJSTotal jockey[21];   // 20 jockeys as first counted (newest run first), then その他
    int stablecnt;
    KJSTotal stable[21];   // the same for stables
    KTotalRow ninki[11];   // popularity 1 to 10, 11 and worse
    KTotalRow bataiju[22];  // body weight to 400, 401-410 ... 591-600, over 600
    KTotalRow turf[4][9];  // turn (右, 左, 直, all) by distance band (to 1200,
                           // to 1400 ... to 2400, 2500 and over, all)
    int prevjockeycnt;
    KJSTotal prevjockey[41];  // the jockey before a change: 40, then その他
    KTotalRow dirt[4][9];     // as turf
    KTotalRow jump[1];        // jump races
    KTotalRow kinryo[12];     // weight carried under 50 kg, 50 kg .. 59 kg, 60 and over
    KTotalRow raceclass[8];   // 新馬・未勝利・未出走, 500万下, 1000万下, 1600万下, オープン, G3, G2, G1
    KTotalRow baba[3][4];     // surface (芝, ダ, 障) by going (良, 稍重, 重, 不良)
    KTotalRow zougen[8];      // +10 and more, +5-9, +1-4, 0, -1-4, -5-9, -10 and less, unknown
    KTotalRow wakuban[8];     // brackets 1 to 8
    KTotalRow umaban[28];     // horse numbers 1 to 28 (the pages show 1 to 18)
    KTotalRow odds[11];       // win odds from 1.0, 1.5, 2.0, 3.0, 5.0, 7.0, 10, 20, 40, 60, 100
    KTotalRow pace[4];        // Ｈ, Ｍ, Ｓ, unknown
    KTotalRow rote[5];        // the 1st to 5th run after a layoff (calctotalrote)
    _tagKRaceTotalHorse* horses;  // one record per horse (a RecordArray), or null
};
