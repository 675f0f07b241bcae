#pragma once
// The bet kinds: the one table of the eight kinds (names, BetCode digits,
// refund blocks) is tfbase's, handed on here as the bets' own. Beside it
// the entry methods, as the vote dialog and the income input dialog offer
// them (eleven method rows a kind), and the income input's minimum runners
// per kind. Texts are CP932.
#include <string>

#include "tfbase/bet_kinds.h"

namespace tfbets {

// The table stands in tfbase, low enough for every library that names a kind.
using ::BetKind;
using ::RefundKind;
using ::bet_kind;
using ::bet_kind_count;
using ::bet_kind_name;
using ::bet_kind_short_name;
using ::bet_kinds;

struct VoteMethod {
    const char* name;         // null: the kind has no such method
    const char* captions[3];  // of grid rows 1-3, "" where none
    unsigned rows;            // bit r: grid row r + 1 takes horses
    bool multi;               // the マルチ box may be used
};

struct VoteKind {
    const char* name;  // bet_kinds' name
    unsigned sale_bit;  // of the race's sale bits (WagerBetRace::kinds)
    VoteMethod methods[11];
};

extern const VoteKind vote_kinds[8];

// Method indices. The pair kinds (枠連, 馬連, ワイド) and ３連複 have 通常,
// ＢＯＸ, 限定流し, 総流し (３連複 also ﾌｫｰﾒｰｼｮﾝ); 馬単 通常, ＢＯＸ,
// 限定流し, １着総流し, ２着総流し; ３連単 通常, ＢＯＸ, 限定流し１-３,
// １着-３着総流し, ﾌｫｰﾒｰｼｮﾝ.
namespace method {
inline constexpr int normal = 0;
inline constexpr int box = 1;
inline constexpr int limited = 2;
inline constexpr int all = 3;
inline constexpr int exacta_first_all = 4;
inline constexpr int exacta_second_all = 5;
inline constexpr int limited1 = 4;
inline constexpr int limited2 = 5;
inline constexpr int limited3 = 6;
inline constexpr int first_all = 7;
inline constexpr int second_all = 8;
inline constexpr int third_all = 9;
inline constexpr int formation = 10;
}  // namespace method

// The method of a kind, or null when the kind or the method does not exist.
const VoteMethod* vote_method(int kind, int method);

// The income input's fewest runners for a kind, for races before 2005 and
// from 2005 on (the kinds the racing authority sold by field size).
struct KindMinimum {
    int before_2005;
    int from_2005;
};
extern const KindMinimum income_minimum_runners[8];
// By the race's year; 0 for a kind outside 0-7.
int min_runners(int kind, int year);

// A bet's numbers as the fund and vote lists show them: "%d" for 単勝 and
// 複勝, "%2d-%2d" for 枠連 馬連 ワイド, "%2d>%2d" 馬単, "%2d-%2d-%2d" ３連複,
// "%2d>%2d>%2d" ３連単. Empty for a kind outside 0-7.
std::string combination_text(int kind, int a, int b, int c);

}  // namespace tfbets
