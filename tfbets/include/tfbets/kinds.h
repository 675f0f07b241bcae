#pragma once
// The bet kinds: one table of the eight kinds with their names, their
// BetCode digit (the vote order, 0 単勝 .. 4 ワイド, 5 馬単 .. 7 ３連単) and
// their block of the refund record (馬単 before ワイド), which is a type of
// its own; every window, the race-day program and the batch predictor name
// the kinds from it. Beside it the entry methods, as the vote dialog and
// the income input dialog offer them (eleven method rows a kind), and the
// income input's minimum runners per kind. Texts are CP932.
#include <string>

namespace tfbets {

// The blocks of a race's refund record, in the record's order.
enum class RefundKind : int {
    win,       // 単勝
    place,     // 複勝
    bracket,   // 枠連
    quinella,  // 馬連
    exacta,    // 馬単
    wide,      // ワイド
    trio,      // ３連複
    trifecta,  // ３連単
};

struct BetKind {
    int code;                // the BetCode digit, the kind's place in the vote order
    RefundKind refund;       // its block of the refund record
    const char* name;        // "単勝"
    const char* short_name;  // the batch predictor's selection list: "単", "Ｔ" (馬単), "TF" (３連単)
};

inline constexpr int bet_kind_count = 8;
// In the vote order: bet_kinds[k].code == k.
inline constexpr BetKind bet_kinds[bet_kind_count] = {
    {0, RefundKind::win, "単勝", "単"},
    {1, RefundKind::place, "複勝", "複"},
    {2, RefundKind::bracket, "枠連", "枠"},
    {3, RefundKind::quinella, "馬連", "馬"},
    {4, RefundKind::wide, "ワイド", "ワ"},
    {5, RefundKind::exacta, "馬単", "Ｔ"},
    {6, RefundKind::trio, "３連複", "３"},
    {7, RefundKind::trifecta, "３連単", "TF"},
};

namespace kinds_detail {
constexpr bool in_order() {
    bool refund_seen[bet_kind_count] = {};
    for (int k = 0; k < bet_kind_count; ++k) {
        const int r = static_cast<int>(bet_kinds[k].refund);
        if (bet_kinds[k].code != k || r < 0 || r >= bet_kind_count || refund_seen[r]) return false;
        refund_seen[r] = true;
    }
    return true;
}
}  // namespace kinds_detail
static_assert(kinds_detail::in_order(), "one row a BetCode digit, in order, one refund block each");

// The kind of a BetCode digit; null outside 0-7.
constexpr const BetKind* bet_kind(int code) {
    return code >= 0 && code < bet_kind_count ? &bet_kinds[code] : nullptr;
}
// The kind of a refund block.
constexpr const BetKind& bet_kind(RefundKind refund) {
    for (const BetKind& k : bet_kinds)
        if (k.refund == refund) return k;
    return bet_kinds[0];
}
// Names by BetCode digit ("" outside 0-7) and by refund block.
constexpr const char* bet_kind_name(int code) { return code >= 0 && code < bet_kind_count ? bet_kinds[code].name : ""; }
constexpr const char* bet_kind_name(RefundKind refund) { return bet_kind(refund).name; }
constexpr const char* bet_kind_short_name(int code) {
    return code >= 0 && code < bet_kind_count ? bet_kinds[code].short_name : "";
}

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
