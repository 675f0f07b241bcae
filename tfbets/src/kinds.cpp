// The kind and method tables.
#include "tfbets/kinds.h"

#include <cstdio>

namespace tfbets {
namespace {

// Holds the fixed tables of the bet kinds and their methods, with checked lookups and the text
// form of a combination. A method's number is its position in the kind's row, so entries must not
// be moved or closed up. Lookups outside the tables give null, 0 or an empty text.
constexpr VoteMethod kNormal1{"通常", {"", "", ""}, 1, false};
constexpr VoteMethod kBox{"ＢＯＸ", {"", "", ""}, 1, false};
// Having no name, this entry marks a number the kind does not offer and holds its place in the
// row.
constexpr VoteMethod kNone{};

// 枠連, 馬連, ワイド; ３連複 adds ﾌｫｰﾒｰｼｮﾝ.
#define PAIR_METHODS                                                                                          \
    kNormal1, kBox, VoteMethod{"限定流し", {"軸", "相手", ""}, 3, false}, VoteMethod{"総流し", {"軸", "", ""}, 1, false}

}  // namespace

// The fillers keep shared numbers aligned: formation is at index 10 for both kind 6 and kind 7.
// Entries left out at the end of a row have no name either.
const VoteKind vote_kinds[8] = {
    {bet_kinds[0].name, 0x80, {kNormal1}},
    {bet_kinds[1].name, 0x40, {kNormal1}},
    {bet_kinds[2].name, 0x20, {PAIR_METHODS}},
    {bet_kinds[3].name, 0x10, {PAIR_METHODS}},
    {bet_kinds[4].name, 0x08, {PAIR_METHODS}},
    {bet_kinds[5].name,
     0x04,
     {VoteMethod{"通常", {"１着", "２着", ""}, 3, false}, kBox, VoteMethod{"限定流し", {"１着", "２着", ""}, 3, true},
      kNone, VoteMethod{"１着総流し", {"軸", "", ""}, 1, true}, VoteMethod{"２着総流し", {"軸", "", ""}, 1, true}}},
    {bet_kinds[6].name,
     0x02,
     {PAIR_METHODS, kNone, kNone, kNone, kNone, kNone, kNone, VoteMethod{"ﾌｫｰﾒｰｼｮﾝ", {"１", "２", "３"}, 7, false}}},
    {bet_kinds[7].name,
     0x01,
     {VoteMethod{"通常", {"１着", "２着", "３着"}, 7, false}, kBox, kNone, kNone,
      VoteMethod{"限定流し１", {"１着", "２着", "相手"}, 7, true}, VoteMethod{"限定流し２", {"１着", "３着", "相手"}, 7, true},
      VoteMethod{"限定流し３", {"２着", "３着", "相手"}, 7, true}, VoteMethod{"１着総流し", {"軸", "", ""}, 1, true},
      VoteMethod{"２着総流し", {"軸", "", ""}, 1, true}, VoteMethod{"３着総流し", {"軸", "", ""}, 1, true},
      VoteMethod{"ﾌｫｰﾒｰｼｮﾝ", {"１着", "２着", "３着"}, 7, false}}},
};

#undef PAIR_METHODS

const KindMinimum income_minimum_runners[8] = {{1, 2}, {1, 2}, {1, 9}, {9, 3}, {9, 4}, {1, 2}, {1, 3}, {1, 3}};

const VoteMethod* vote_method(int kind, int method) {
    if (kind < 0 || kind > 7 || method < 0 || method > 10) return nullptr;
    const VoteMethod& m = vote_kinds[kind].methods[method];
    // A null name covers both the fillers and the omitted entries, so callers need just one test
    // for null.
    return m.name ? &m : nullptr;
}

int min_runners(int kind, int year) {
    if (kind < 0 || kind > 7) return 0;
    // The limit changes with the year: 2004 reads the older value, 2005 the newer.
    return year < 2005 ? income_minimum_runners[kind].before_2005 : income_minimum_runners[kind].from_2005;
}

std::string combination_text(int kind, int a, int b, int c) {
    static const char* const kFormats[8] = {"%d", "%d", "%2d-%2d", "%2d-%2d", "%2d-%2d", "%2d>%2d", "%2d-%2d-%2d",
                                            "%2d>%2d>%2d"};
    if (kind < 0 || kind > 7) return {};
    char buf[32];
    // All three numbers are passed each time; printf ignores those the format does not use. Kind 5
    // with 3 and 12 gives " 3>12".
    std::snprintf(buf, sizeof buf, kFormats[kind], a, b, c);
    return buf;
}

}  // namespace tfbets
