#pragma once
// The eight bet kinds: the one table of their names, their BetCode digit
// (the vote order, 0 単勝 .. 4 ワイド, 5 馬単 .. 7 ３連単) and their block
// of the refund record (馬単 before ワイド), which is a type of its own.
// It stands this low so that every library that names a kind (the object
// model's search texts, the newspaper sheets, the theory builder, the bets,
// the windows) takes the name from here; tfbets hands it on as its own.
// Texts are CP932.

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

namespace bet_kinds_detail {
constexpr bool in_order() {
    bool refund_seen[bet_kind_count] = {};
    for (int k = 0; k < bet_kind_count; ++k) {
        const int r = static_cast<int>(bet_kinds[k].refund);
        if (bet_kinds[k].code != k || r < 0 || r >= bet_kind_count || refund_seen[r]) return false;
        refund_seen[r] = true;
    }
    return true;
}
}  // namespace bet_kinds_detail
static_assert(bet_kinds_detail::in_order(), "one row a BetCode digit, in order, one refund block each");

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
