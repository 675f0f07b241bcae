#pragma once
// The values a theory item's parameters may take, by item number. What a theory file, the older theory file and a stored back-test
// setting hold is checked against them when it is read, so no evaluation
// meets a count no item offers. The theory engine's catalogue holds the same
// kinds by position (a compile-time check there keeps the two alike).
#include <cstdint>

#include "tflogic/theory.h"

inline constexpr int theory_builtin_items = 134;

// Parameter kinds of parameter 0 and 1: 0 none, 1 a distance range, 2 a
// number of past races, 3 months before the race, 4 past races with the race
// itself. Row 0 is no item.
inline constexpr std::int8_t theory_param_kinds[theory_builtin_items + 1][2] = {
    {0, 0},
    {0, 2},  // 1 平均タイム
    {0, 0},  // 2 最高タイム
    {1, 2},  // 3 前半３Ｆ
    {1, 2},  // 4 上がり３Ｆ
    {1, 2},  // 5 着差タイム
    {0, 2},  // 6 斤量評価
    {0, 2},  // 7 人気評価
    {0, 2},  // 8 着順評価
    {1, 2},  // 9 オッズ評価
    {0, 0},  // 10 競走馬競馬場実績
    {1, 2},  // 11 距離適性
    {0, 0},  // 12 競走馬連対率
    {0, 0},  // 13 競走馬勝率
    {1, 0},  // 14 競走馬距離連対率
    {1, 0},  // 15 競走馬距離勝率
    {0, 2},  // 16 レコード指数
    {0, 0},  // 17 競走馬馬場適性
    {0, 0},  // 18 競走馬ｺｰｽ適性
    {1, 3},  // 19 種牡馬距離実績
    {1, 3},  // 20 種牡馬ｺｰｽ実績
    {0, 3},  // 21 血統
    {0, 3},  // 22 騎手実績
    {0, 3},  // 23 騎手連対率
    {0, 3},  // 24 騎手勝率
    {1, 3},  // 25 騎手距離連対率
    {1, 3},  // 26 騎手距離勝率
    {1, 3},  // 27 騎手ﾚｰｽ実績
    {0, 3},  // 28 トレーナー連対率
    {0, 3},  // 29 トレーナー実績
    {0, 3},  // 30 ｺｰｽ出目
    {0, 0},  // 31 予想印
    {0, 0},  // 32 枠順実績
    {0, 0},  // 33 頭数実績
    {0, 0},  // 34 競走馬格評価
    {0, 0},  // 35 競走馬季節実績
    {0, 0},  // 36 競走馬騎手実績
    {0, 0},  // 37 予想オッズ
    {0, 0},  // 38 調教印
    {0, 0},  // 39 競走馬３着内率
    {1, 0},  // 40 競走馬距離３着内率
    {0, 3},  // 41 騎手３着内率
    {1, 3},  // 42 騎手距離３着内率
    {0, 3},  // 43 トレーナー３着内率
    {0, 3},  // 44 トレーナー勝率
    {0, 0},  // 45 競走馬実績
    {0, 3},  // 46 騎手季節実績
    {0, 3},  // 47 トレーナー季節実績
    {0, 3},  // 48 種牡馬季節実績
    {0, 0},  // 49 競走馬開催実績
    {0, 3},  // 50 騎手開催実績
    {0, 3},  // 51 トレーナー開催実績
    {0, 3},  // 52 種牡馬開催実績
    {1, 2},  // 53 競走馬ﾚｰｽ実績
    {1, 3},  // 54 トレーナーﾚｰｽ実績
    {1, 3},  // 55 種牡馬ﾚｰｽ実績
    {1, 3},  // 56 トレーナー距離実績
    {0, 3},  // 57 騎手枠順実績
    {0, 3},  // 58 騎手頭数実績
    {0, 3},  // 59 騎手競馬場実績
    {0, 3},  // 60 トレーナー競馬場実績
    {0, 3},  // 61 種牡馬競馬場実績
    {0, 3},  // 62 騎手馬場適性
    {1, 3},  // 63 騎手距離適性
    {1, 3},  // 64 トレーナー距離適性
    {1, 3},  // 65 種牡馬距離適性
    {0, 3},  // 66 騎手着順評価
    {0, 3},  // 67 騎手トレーナー実績
    {1, 2},  // 68 競走馬ｺｰｽ実績
    {1, 3},  // 69 騎手ｺｰｽ実績
    {1, 3},  // 70 トレーナーｺｰｽ実績
    {0, 3},  // 71 騎手ｺｰｽ適性
    {1, 0},  // 72 競走馬ｺｰｽ勝率
    {1, 3},  // 73 騎手ｺｰｽ勝率
    {1, 0},  // 74 競走馬ｺｰｽ連対率
    {1, 3},  // 75 騎手ｺｰｽ連対率
    {1, 0},  // 76 競走馬ｺｰｽ３着内率
    {1, 3},  // 77 騎手ｺｰｽ３着内率
    {0, 0},  // 78 穴馬期待度
    {0, 4},  // 79 レイティング
    {0, 0},  // 80 競走馬２着率
    {1, 0},  // 81 競走馬距離２着率
    {0, 3},  // 82 騎手２着率
    {1, 3},  // 83 騎手距離２着率
    {0, 3},  // 84 トレーナー２着率
    {0, 0},  // 85 競走馬３着率
    {1, 0},  // 86 競走馬距離３着率
    {0, 3},  // 87 騎手３着率
    {1, 3},  // 88 騎手距離３着率
    {0, 3},  // 89 トレーナー３着率
    {0, 3},  // 90 騎手ｸﾗｽ実績
    {0, 3},  // 91 騎手ｸﾗｽ連対率
    {0, 3},  // 92 騎手ｸﾗｽ勝率
    {0, 3},  // 93 騎手ｸﾗｽ３着内率
    {0, 3},  // 94 騎手ｸﾗｽ２着率
    {0, 3},  // 95 騎手ｸﾗｽ３着率
    {0, 3},  // 96 トレーナーｸﾗｽ実績
    {0, 3},  // 97 トレーナーｸﾗｽ連対率
    {0, 3},  // 98 トレーナーｸﾗｽ勝率
    {0, 3},  // 99 トレーナーｸﾗｽ３着内率
    {0, 3},  // 100 トレーナーｸﾗｽ２着率
    {0, 3},  // 101 トレーナーｸﾗｽ３着率
    {0, 0},  // 102 直結指数
    {0, 0},  // 103 競走馬ｸﾗｽ勝率
    {0, 0},  // 104 競走馬ｸﾗｽ連対率
    {0, 0},  // 105 競走馬ｸﾗｽ３着内率
    {0, 3},  // 106 種牡馬馬場適性
    {0, 3},  // 107 種牡馬ｺｰｽ適性
    {0, 3},  // 108 種牡馬ｸﾗｽ勝率
    {0, 3},  // 109 種牡馬ｸﾗｽ連対率
    {0, 3},  // 110 種牡馬ｸﾗｽ３着内率
    {1, 3},  // 111 種牡馬距離実績(新)
    {1, 3},  // 112 種牡馬ｺｰｽ実績(新)
    {0, 3},  // 113 騎手実績(新)
    {0, 0},  // 114 競走馬実績(新)
    {0, 0},  // 115 競走馬開催実績(新)
    {0, 3},  // 116 騎手開催実績(新)
    {0, 3},  // 117 トレーナー開催実績(新)
    {0, 3},  // 118 種牡馬開催実績(新)
    {1, 2},  // 119 競走馬ﾚｰｽ実績(新)
    {1, 3},  // 120 トレーナーﾚｰｽ実績(新)
    {1, 3},  // 121 種牡馬ﾚｰｽ実績(新)
    {1, 3},  // 122 トレーナー距離実績(新)
    {0, 3},  // 123 騎手トレーナー実績(新)
    {1, 2},  // 124 競走馬ｺｰｽ実績(新)
    {1, 3},  // 125 騎手ｺｰｽ実績(新)
    {1, 3},  // 126 トレーナーｺｰｽ実績(新)
    {0, 3},  // 127 騎手ｸﾗｽ実績(新)
    {0, 3},  // 128 トレーナーｸﾗｽ実績(新)
    {1, 3},  // 129 騎手ﾚｰｽ実績(新)
    {0, 0},  // 130 展開指数
    {0, 0},  // 131 ユーザ予想印
    {0, 2},  // 132 ターフォラ指数
    {0, 2},  // 133 ４角通過順評価
    {0, 0},  // 134 ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数
};

// The kind of parameter k (0 or 1) of an item; 0 for the user's own indexes
// (135 and up) and anything else outside the catalogue.
constexpr int theory_param_kind(int item, int k) {
    return item >= 1 && item <= theory_builtin_items && (k == 0 || k == 1) ? theory_param_kinds[item][k] : 0;
}

// Whether value is one of the kind's values (kind 0 takes any: the value is
// not read). Items 53 and 68 stored "every race" as 0 in older theories.
constexpr bool theory_param_allowed(int kind, int item, std::int32_t v) {
    switch (kind) {
    case 1:
        return v == 0 || v == 2 || v == 4 || v == 6 || v == 20 || v == 40 || v == 60 || v == 200 || v == 400 ||
               v == 600 || v == 999;
    case 2: return (v >= 1 && v <= 10) || v == 999 || (v == 0 && (item == 53 || item == 68));
    case 3: return v == 1 || v == 3 || v == 6 || v == 12 || v == 24;
    case 4: return (v >= 0 && v <= 10) || v == 999;
    default: return kind == 0;
    }
}

// An item as read from outside: false when a parameter lies outside its
// kind's values. The parameters that carry no meaning (kind 0, item 134,
// the user's own indexes, numbers of no item, and the third) are set to 0.
// (The weight needs no bound: the scoring sums in 64 bits.)
bool theory_item_read(_tagTHITEM& item);
