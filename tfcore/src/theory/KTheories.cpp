/*
 * Holds the fixed catalogue of theory items and the list of stored theories. Static tables
 * describe the built-in items; load_names joins their names with those of the auxiliary indexes
 * into one shared table, which the look-ups by entry or item number load on first use. Three
 * numberings meet here: an entry counts from 0, a position is the entry plus 1, and an item number
 * is what a theory stores. Each object keeps its own copies of the stored theories, refilled by
 * search after one is stored, deleted or loaded, so pointers from gettheory last only until then.
 */
#include "tfcore/KTheories.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/aix.h"
#include "tflogic/theoryfile.h"
#include "tflogic/theoryitems.h"
#include "win/text.h"

// The catalogue, by position: category, parameter kinds, defaults, item
// number, the editor's group.
constexpr std::int32_t KTheories::param_table[theorynomax + 1][7] = {
    {-1, 0, 0, 0, 0, 0, -1},
    {0, 0, 0, 0, 0, 45, 0},  // 1 競走馬実績
    {0, 0, 0, 0, 0, 114, 0},  // 2 競走馬実績(新)
    {0, 0, 0, 0, 0, 13, 0},  // 3 競走馬勝率
    {0, 0, 0, 0, 0, 12, 0},  // 4 競走馬連対率
    {0, 0, 0, 0, 0, 39, 0},  // 5 競走馬３着内率
    {0, 0, 0, 0, 0, 80, 0},  // 6 競走馬２着率
    {0, 0, 0, 0, 0, 85, 0},  // 7 競走馬３着率
    {0, 1, 2, 0, 3, 11, 0},  // 8 距離適性
    {0, 1, 0, 200, 0, 15, 0},  // 9 競走馬距離勝率
    {0, 1, 0, 200, 0, 14, 0},  // 10 競走馬距離連対率
    {0, 1, 0, 200, 0, 40, 0},  // 11 競走馬距離３着内率
    {0, 1, 0, 200, 0, 81, 0},  // 12 競走馬距離２着率
    {0, 1, 0, 200, 0, 86, 0},  // 13 競走馬距離３着率
    {0, 0, 0, 0, 0, 18, 0},  // 14 競走馬ｺｰｽ適性
    {0, 1, 2, 200, 10, 68, 0},  // 15 競走馬ｺｰｽ実績
    {0, 1, 2, 200, 10, 124, 0},  // 16 競走馬ｺｰｽ実績(新)
    {0, 1, 0, 200, 0, 72, 0},  // 17 競走馬ｺｰｽ勝率
    {0, 1, 0, 200, 0, 74, 0},  // 18 競走馬ｺｰｽ連対率
    {0, 1, 0, 200, 0, 76, 0},  // 19 競走馬ｺｰｽ３着内率
    {0, 0, 0, 0, 0, 103, 0},  // 20 競走馬ｸﾗｽ勝率
    {0, 0, 0, 0, 0, 104, 0},  // 21 競走馬ｸﾗｽ連対率
    {0, 0, 0, 0, 0, 105, 0},  // 22 競走馬ｸﾗｽ３着内率
    {0, 0, 0, 0, 0, 10, 0},  // 23 競走馬競馬場実績
    {0, 1, 2, 0, 10, 53, 0},  // 24 競走馬ﾚｰｽ実績
    {0, 1, 2, 0, 10, 119, 0},  // 25 競走馬ﾚｰｽ実績(新)
    {0, 0, 0, 0, 0, 17, 0},  // 26 競走馬馬場適性
    {0, 0, 0, 0, 0, 49, 0},  // 27 競走馬開催実績
    {0, 0, 0, 0, 0, 115, 0},  // 28 競走馬開催実績(新)
    {0, 0, 2, 0, 5, 8, 0},  // 29 着順評価
    {0, 0, 0, 0, 0, 32, 0},  // 30 枠順実績
    {0, 0, 0, 0, 0, 33, 0},  // 31 頭数実績
    {0, 0, 0, 0, 0, 35, 0},  // 32 競走馬季節実績
    {0, 0, 0, 0, 0, 36, 0},  // 33 競走馬騎手実績
    {0, 0, 2, 0, 3, 6, 0},  // 34 斤量評価
    {0, 0, 0, 0, 0, 34, 0},  // 35 競走馬格評価
    {3, 0, 3, 0, 24, 21, 0},  // 36 血統
    {0, 0, 0, 0, 0, 78, 0},  // 37 穴馬期待度
    {0, 0, 0, 0, 0, 102, 0},  // 38 直結指数
    {0, 0, 0, 0, 0, 130, 0},  // 39 展開指数
    {0, 0, 2, 0, 5, 132, 0},  // 40 ターフォラ指数
    {3, 1, 3, 0, 12, 65, 3},  // 41 種牡馬距離適性
    {3, 1, 3, 200, 24, 19, 3},  // 42 種牡馬距離実績
    {3, 1, 3, 200, 24, 111, 3},  // 43 種牡馬距離実績(新)
    {3, 1, 3, 200, 24, 20, 3},  // 44 種牡馬ｺｰｽ実績
    {3, 1, 3, 200, 24, 112, 3},  // 45 種牡馬ｺｰｽ実績(新)
    {3, 0, 3, 0, 12, 61, 3},  // 46 種牡馬競馬場実績
    {3, 1, 3, 0, 24, 55, 3},  // 47 種牡馬ﾚｰｽ実績
    {3, 1, 3, 0, 24, 121, 3},  // 48 種牡馬ﾚｰｽ実績(新)
    {3, 0, 3, 0, 24, 52, 3},  // 49 種牡馬開催実績
    {3, 0, 3, 0, 24, 118, 3},  // 50 種牡馬開催実績(新)
    {3, 0, 3, 0, 24, 48, 3},  // 51 種牡馬季節実績
    {3, 0, 3, 0, 12, 106, 3},  // 52 種牡馬馬場適性
    {3, 0, 3, 0, 24, 107, 3},  // 53 種牡馬ｺｰｽ適性
    {3, 0, 3, 0, 12, 108, 3},  // 54 種牡馬ｸﾗｽ勝率
    {3, 0, 3, 0, 12, 109, 3},  // 55 種牡馬ｸﾗｽ連対率
    {3, 0, 3, 0, 12, 110, 3},  // 56 種牡馬ｸﾗｽ３着内率
    {1, 0, 3, 0, 12, 22, 1},  // 57 騎手実績
    {1, 0, 3, 0, 12, 113, 1},  // 58 騎手実績(新)
    {1, 0, 3, 0, 12, 24, 1},  // 59 騎手勝率
    {1, 0, 3, 0, 12, 23, 1},  // 60 騎手連対率
    {1, 0, 3, 0, 12, 41, 1},  // 61 騎手３着内率
    {1, 0, 3, 0, 12, 82, 1},  // 62 騎手２着率
    {1, 0, 3, 0, 12, 87, 1},  // 63 騎手３着率
    {1, 1, 3, 0, 12, 63, 1},  // 64 騎手距離適性
    {1, 1, 3, 0, 12, 26, 1},  // 65 騎手距離勝率
    {1, 1, 3, 0, 12, 25, 1},  // 66 騎手距離連対率
    {1, 1, 3, 0, 12, 42, 1},  // 67 騎手距離３着内率
    {1, 1, 3, 0, 12, 83, 1},  // 68 騎手距離２着率
    {1, 1, 3, 0, 12, 88, 1},  // 69 騎手距離３着率
    {1, 0, 3, 0, 24, 71, 1},  // 70 騎手ｺｰｽ適性
    {1, 1, 3, 200, 24, 69, 1},  // 71 騎手ｺｰｽ実績
    {1, 1, 3, 200, 24, 125, 1},  // 72 騎手ｺｰｽ実績(新)
    {1, 1, 3, 200, 24, 73, 1},  // 73 騎手ｺｰｽ勝率
    {1, 1, 3, 200, 24, 75, 1},  // 74 騎手ｺｰｽ連対率
    {1, 1, 3, 200, 24, 77, 1},  // 75 騎手ｺｰｽ３着内率
    {1, 0, 3, 0, 12, 90, 1},  // 76 騎手ｸﾗｽ実績
    {1, 0, 3, 0, 12, 127, 1},  // 77 騎手ｸﾗｽ実績(新)
    {1, 0, 3, 0, 12, 92, 1},  // 78 騎手ｸﾗｽ勝率
    {1, 0, 3, 0, 12, 91, 1},  // 79 騎手ｸﾗｽ連対率
    {1, 0, 3, 0, 12, 93, 1},  // 80 騎手ｸﾗｽ３着内率
    {1, 0, 3, 0, 12, 94, 1},  // 81 騎手ｸﾗｽ２着率
    {1, 0, 3, 0, 12, 95, 1},  // 82 騎手ｸﾗｽ３着率
    {1, 0, 3, 0, 12, 59, 1},  // 83 騎手競馬場実績
    {1, 1, 3, 0, 12, 27, 1},  // 84 騎手ﾚｰｽ実績
    {1, 1, 3, 0, 12, 129, 1},  // 85 騎手ﾚｰｽ実績(新)
    {1, 0, 3, 0, 12, 62, 1},  // 86 騎手馬場適性
    {1, 0, 3, 0, 24, 50, 1},  // 87 騎手開催実績
    {1, 0, 3, 0, 24, 116, 1},  // 88 騎手開催実績(新)
    {1, 0, 3, 0, 12, 66, 1},  // 89 騎手着順評価
    {1, 0, 3, 0, 12, 57, 1},  // 90 騎手枠順実績
    {1, 0, 3, 0, 12, 58, 1},  // 91 騎手頭数実績
    {1, 0, 3, 0, 24, 46, 1},  // 92 騎手季節実績
    {1, 0, 3, 0, 12, 67, 1},  // 93 騎手トレーナー実績
    {1, 0, 3, 0, 12, 123, 1},  // 94 騎手トレーナー実績(新)
    {2, 0, 3, 0, 12, 29, 2},  // 95 トレーナー実績
    {2, 0, 3, 0, 12, 44, 2},  // 96 トレーナー勝率
    {2, 0, 3, 0, 12, 28, 2},  // 97 トレーナー連対率
    {2, 0, 3, 0, 12, 43, 2},  // 98 トレーナー３着内率
    {2, 0, 3, 0, 12, 84, 2},  // 99 トレーナー２着率
    {2, 0, 3, 0, 12, 89, 2},  // 100 トレーナー３着率
    {2, 1, 3, 0, 12, 64, 2},  // 101 トレーナー距離適性
    {2, 1, 3, 200, 12, 56, 2},  // 102 トレーナー距離実績
    {2, 1, 3, 200, 12, 122, 2},  // 103 トレーナー距離実績(新)
    {2, 1, 3, 0, 12, 54, 2},  // 104 トレーナーﾚｰｽ実績
    {2, 1, 3, 0, 12, 120, 2},  // 105 トレーナーﾚｰｽ実績(新)
    {2, 1, 3, 200, 24, 70, 2},  // 106 トレーナーｺｰｽ実績
    {2, 1, 3, 200, 24, 126, 2},  // 107 トレーナーｺｰｽ実績(新)
    {2, 0, 3, 0, 12, 96, 2},  // 108 トレーナーｸﾗｽ実績
    {2, 0, 3, 0, 12, 128, 2},  // 109 トレーナーｸﾗｽ実績(新)
    {2, 0, 3, 0, 12, 98, 2},  // 110 トレーナーｸﾗｽ勝率
    {2, 0, 3, 0, 12, 97, 2},  // 111 トレーナーｸﾗｽ連対率
    {2, 0, 3, 0, 12, 99, 2},  // 112 トレーナーｸﾗｽ３着内率
    {2, 0, 3, 0, 12, 100, 2},  // 113 トレーナーｸﾗｽ２着率
    {2, 0, 3, 0, 12, 101, 2},  // 114 トレーナーｸﾗｽ３着率
    {2, 0, 3, 0, 12, 60, 2},  // 115 トレーナー競馬場実績
    {2, 0, 3, 0, 24, 51, 2},  // 116 トレーナー開催実績
    {2, 0, 3, 0, 24, 117, 2},  // 117 トレーナー開催実績(新)
    {2, 0, 3, 0, 24, 47, 2},  // 118 トレーナー季節実績
    {0, 0, 2, 0, 3, 1, 4},  // 119 平均タイム
    {0, 0, 0, 0, 0, 2, 4},  // 120 最高タイム
    {0, 1, 2, 0, 3, 3, 4},  // 121 前半３Ｆ
    {0, 1, 2, 0, 3, 4, 4},  // 122 上がり３Ｆ
    {0, 1, 2, 200, 3, 5, 4},  // 123 着差タイム
    {0, 0, 2, 0, 5, 7, 6},  // 124 人気評価
    {0, 1, 2, 200, 3, 9, 6},  // 125 オッズ評価
    {4, 0, 3, 0, 24, 30, 6},  // 126 ｺｰｽ出目
    {5, 0, 0, 0, 0, 131, 6},  // 127 ユーザ予想印
    {0, 0, 2, 0, 3, 16, 5},  // 128 レコード指数
    {5, 0, 0, 0, 0, 31, 5},  // 129 予想印
    {5, 0, 0, 0, 0, 37, 5},  // 130 予想オッズ
    {0, 0, 0, 0, 0, 38, 5},  // 131 調教印
    {0, 0, 4, 0, 0, 79, 5},  // 132 レイティング
    {0, 0, 2, 0, 5, 133, 5},  // 133 ４角通過順評価
    {5, 0, 0, 0, 0, 134, 5},  // 134 ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数
};

namespace {

// What a file is checked against when read (tflogic) and what check holds
// a theory to must be the same kinds.
constexpr bool kinds_agree() {
    // Row 0 is the sentinel and is left out. For the other rows, column 5 gives the item number,
    // under which tflogic is asked for the kinds that columns 1 and 2 must repeat.
    for (int pos = 1; pos <= KTheories::theorynomax; ++pos) {
        const int no = KTheories::param_table[pos][5];
        if (theory_param_kind(no, 0) != KTheories::param_table[pos][1] ||
            theory_param_kind(no, 1) != KTheories::param_table[pos][2])
            return false;
    }
    return true;
}
// Evaluated while compiling: a parameter kind changed in only one of the two tables stops the
// build.
static_assert(kinds_agree());

}  // namespace

// By item number: the name, "\r\n", the description and "\r\n" (item 38 has
// always been stored without its last line end).
const char* const KTheories::desc[theorynomax + 1] = {
    "",
    "平均タイム\r\n出走馬の同距離でのタイム評価\r\n",
    "最高タイム\r\n出走馬の同距離での最高タイム評価\r\n",
    "前半３Ｆ\r\n出走馬の指定距離での前半３ハロンタイム評価\r\n",
    "上がり３Ｆ\r\n出走馬の指定距離での上がり３ハロンタイム評価\r\n",
    "着差タイム\r\n出走馬の指定距離での着差タイム評価\r\n",
    "斤量評価\r\n出走馬の登録斤量によるタイム評価\r\n",
    "人気評価\r\n出走馬の指定レース数の人気評価\r\n",
    "着順評価\r\n出走馬の指定レース数の着順評価\r\n",
    "オッズ評価\r\n出走馬の指定距離範囲の指定レース数オッズ平均\r\n",
    "競走馬競馬場実績\r\n出走馬の該当競馬場での実績\r\n",
    "距離適性\r\n出走馬の指定距離での着順評価\r\n",
    "競走馬連対率\r\n過去の全レースの連対率評価\r\n",
    "競走馬勝率\r\n過去の全レースの評価\r\n",
    "競走馬距離連対率\r\n過去の全レースの指定距離範囲での連対率評価\r\n",
    "競走馬距離勝率\r\n過去の全レースの指定距離範囲での勝率評価\r\n",
    "レコード指数\r\n出走馬の指定レース数のレコード指数平均\r\n",
    "競走馬馬場適性\r\n競走馬の推定馬場での実績\r\n",
    "競走馬ｺｰｽ適性\r\n出走馬の芝もしくはダート実績\r\n",
    "種牡馬距離実績\r\n指定期間の指定距離範囲での産駒の実績評価\r\n",
    "種牡馬ｺｰｽ実績\r\n指定期間の同競馬場・同コースでの産駒の実績評価\r\n",
    "血統\r\n指定期間の産駒の着順評価\r\n",
    "騎手実績\r\n指定期間の関東・関西総合の評価\r\n",
    "騎手連対率\r\n指定期間の連対率評価\r\n",
    "騎手勝率\r\n指定期間の勝率評価\r\n",
    "騎手距離連対率\r\n指定期間の指定距離範囲での連対率評価\r\n",
    "騎手距離勝率\r\n指定期間の指定距離範囲での勝率評価\r\n",
    "騎手ﾚｰｽ実績\r\n指定期間、指定距離範囲の該当競馬場およびコースでの実績評価\r\n",
    "トレーナー連対率\r\n指定期間の連対率評価\r\n",
    "トレーナー実績\r\n指定期間の関東・関西総合の評価\r\n",
    "ｺｰｽ出目\r\n指定期間の該当競馬場およびコースでの馬番別１，２，３着評価\r\n",
    "予想印\r\n当該レースの予想印の評価\r\n",
    "枠順実績\r\n出走馬の当該レースの枠順（内、中、外）での実績評価\r\n",
    "頭数実績\r\n出走馬の当該レースの頭数（少頭数、中頭数、多頭数）での実績評価\r\n",
    "競走馬格評価\r\n出走馬の格の評価\r\n",
    "競走馬季節実績\r\n出走馬の当該レースの季節（春、夏、秋、冬）での実績評価\r\n",
    "競走馬騎手実績\r\n出走馬の当該レースの騎手の実績評価\r\n",
    "予想オッズ\r\n当該レースの予想オッズの評価\r\n",
    "調教印\r\n当該レースの各出走馬の調教印",
    "競走馬３着内率\r\n過去の全レースの３着内率評価\r\n",
    "競走馬距離３着内率\r\n過去の全レースの指定距離範囲での３着内率評価\r\n",
    "騎手３着内率\r\n指定期間の３着内率評価\r\n",
    "騎手距離３着内率\r\n指定期間の指定距離範囲での３着内率評価\r\n",
    "トレーナー３着内率\r\n指定期間の３着内率評価\r\n",
    "トレーナー勝率\r\n指定期間の勝率評価\r\n",
    "競走馬実績\r\n実績評価\r\n",
    "騎手季節実績\r\n騎手の当該レースの季節（春、夏、秋、冬）での実績評価\r\n",
    "トレーナー季節実績\r\nトレーナーの当該レースの季節（春、夏、秋、冬）での実績評価\r\n",
    "種牡馬季節実績\r\n種牡馬産駒の当該レースの季節（春、夏、秋、冬）での実績評価\r\n",
    "競走馬開催実績\r\n競走馬の指定開催での実績評価\r\n",
    "騎手開催実績\r\n騎手の指定開催での実績評価\r\n",
    "トレーナー開催実績\r\nトレーナーの指定開催での実績評価\r\n",
    "種牡馬開催実績\r\n種牡馬産駒の指定開催での実績評価\r\n",
    "競走馬ﾚｰｽ実績\r\n指定距離範囲の同競馬場・同コースでの実績評価\r\n",
    "トレーナーﾚｰｽ実績\r\n指定期間、指定距離範囲の該当競馬場およびコースでの実績評価\r\n",
    "種牡馬ﾚｰｽ実績\r\n指定期間、指定距離範囲の同競馬場・同コースでの実績評価\r\n",
    "トレーナー距離実績\r\n指定期間の指定距離範囲でのトレーナーの実績\r\n",
    "騎手枠順実績\r\n騎手の当該レースの枠順（内、中、外）での実績評価\r\n",
    "騎手頭数実績\r\n騎手の当該レースの頭数（少頭数、中頭数、多頭数）での実績評価\r\n",
    "騎手競馬場実績\r\n騎手の該当競馬場での実績評価\r\n",
    "トレーナー競馬場実績\r\nトレーナーの該当競馬場での実績評価\r\n",
    "種牡馬競馬場実績\r\n種牡馬の該当競馬場での実績評価\r\n",
    "騎手馬場適性\r\n騎手の推定馬場での実績評価\r\n",
    "騎手距離適性\r\n騎手の指定距離での着順評価\r\n",
    "トレーナー距離適性\r\nトレーナーの指定距離での着順評価\r\n",
    "種牡馬距離適性\r\n種牡馬の指定距離での着順評価\r\n",
    "騎手着順評価\r\n騎手の指定レース数の着順評価\r\n",
    "騎手トレーナー実績\r\n騎手の当該レースのトレーナーの実績評価\r\n",
    "競走馬ｺｰｽ実績\r\n該当競馬場・コースでの競走馬の実績評価\r\n",
    "騎手ｺｰｽ実績\r\n指定期間の該当競馬場・コースでの騎手の実績評価\r\n",
    "トレーナーｺｰｽ実績\r\n指定期間の該当競馬場・コースでのトレーナーの実績評価\r\n",
    "騎手ｺｰｽ適性\r\n騎手の芝もしくはダート実績\r\n",
    "競走馬ｺｰｽ勝率\r\n該当コースでの競走馬の勝率評価\r\n",
    "騎手ｺｰｽ勝率\r\n指定期間の該当コースでの騎手の勝率評価\r\n",
    "競走馬ｺｰｽ連対率\r\n該当コースでの競走馬の連対率評価\r\n",
    "騎手ｺｰｽ連対率\r\n指定期間の該当コースでの騎手の連対率評価\r\n",
    "競走馬ｺｰｽ３着内率\r\n該当コースでの競走馬の３着内率評価\r\n",
    "騎手ｺｰｽ３着内率\r\n指定期間の該当コースでの騎手の３着内率評価\r\n",
    "穴馬期待度\r\n競走馬の穴馬期待度\r\n",
    "レイティング\r\n指定期間（今走含）でのレイティングの平均評価\r\n",
    "競走馬２着率\r\n過去の全レースの２着率評価\r\n",
    "競走馬距離２着率\r\n過去の全レースの指定距離範囲での２着率評価\r\n",
    "騎手２着率\r\n指定期間の２着率評価\r\n",
    "騎手距離２着率\r\n指定期間の指定距離範囲での２着率評価\r\n",
    "トレーナー２着率\r\n指定期間の２着率評価\r\n",
    "競走馬３着率\r\n過去の全レースの３着率評価\r\n",
    "競走馬距離３着率\r\n過去の全レースの指定距離範囲での３着率評価\r\n",
    "騎手３着率\r\n指定期間の３着率評価\r\n",
    "騎手距離３着率\r\n指定期間の指定距離範囲での３着率評価\r\n",
    "トレーナー３着率\r\n指定期間の３着率評価\r\n",
    "騎手ｸﾗｽ実績\r\n指定期間の同クラスレースにおける関東・関西総合の評価\r\n",
    "騎手ｸﾗｽ連対率\r\n指定期間・同クラスレースの連対率評価\r\n",
    "騎手ｸﾗｽ勝率\r\n指定期間・同クラスレースの勝率評価\r\n",
    "騎手ｸﾗｽ３着内率\r\n指定期間・同クラスレースの３着内率評価\r\n",
    "騎手ｸﾗｽ２着率\r\n指定期間・同クラスレースの２着率評価\r\n",
    "騎手ｸﾗｽ３着率\r\n指定期間・同クラスレースの３着率評価\r\n",
    "トレーナーｸﾗｽ実績\r\n指定期間の同クラスレースにおける関東・関西総合の評価\r\n",
    "トレーナーｸﾗｽ連対率\r\n指定期間・同クラスレースの連対率評価\r\n",
    "トレーナーｸﾗｽ勝率\r\n指定期間・同クラスレースの勝率評価\r\n",
    "トレーナーｸﾗｽ３着内率\r\n指定期間・同クラスレースの３着内率評価\r\n",
    "トレーナーｸﾗｽ２着率\r\n指定期間・同クラスレースの２着率評価\r\n",
    "トレーナーｸﾗｽ３着率\r\n指定期間・同クラスレースの３着率評価\r\n",
    "直結指数\r\n出走馬の直結指数評価\r\n",
    "競走馬ｸﾗｽ勝率\r\n同クラスレースの勝率評価\r\n",
    "競走馬ｸﾗｽ連対率\r\n同クラスレースの連対率評価\r\n",
    "競走馬ｸﾗｽ３着内率\r\n同クラスレースの３着内率評価\r\n",
    "種牡馬馬場適性\r\n設定された馬場状態における産駒の着順評価\r\n",
    "種牡馬ｺｰｽ適性\r\n産駒の芝もしくはダートでの着順評価\r\n",
    "種牡馬ｸﾗｽ勝率\r\n同クラスレースにおける産駒の勝率評価\r\n",
    "種牡馬ｸﾗｽ連対率\r\n同クラスレースにおける産駒の連対率評価\r\n",
    "種牡馬ｸﾗｽ３着内率\r\n同クラスレースにおける産駒の３着内率評価\r\n",
    "種牡馬距離実績(新)\r\n指定期間の指定距離範囲での産駒の実績評価\r\n",
    "種牡馬ｺｰｽ実績(新)\r\n指定期間の同競馬場・同コースでの産駒の実績評価\r\n",
    "騎手実績(新)\r\n指定期間の関東・関西総合の評価\r\n",
    "競走馬実績(新)\r\n実績評価\r\n",
    "競走馬開催実績(新)\r\n競走馬の指定開催での実績評価\r\n",
    "騎手開催実績(新)\r\n騎手の指定開催での実績評価\r\n",
    "トレーナー開催実績(新)\r\nトレーナーの指定開催での実績評価\r\n",
    "種牡馬開催実績(新)\r\n種牡馬産駒の指定開催での実績評価\r\n",
    "競走馬ﾚｰｽ実績(新)\r\n指定距離範囲の同競馬場・同コースでの実績評価\r\n",
    "トレーナーﾚｰｽ実績(新)\r\n指定期間、指定距離範囲の該当競馬場およびコースでの実績評価\r\n",
    "種牡馬ﾚｰｽ実績(新)\r\n指定期間、指定距離範囲の同競馬場・同コースでの実績評価\r\n",
    "トレーナー距離実績(新)\r\n指定期間の指定距離範囲でのトレーナーの実績\r\n",
    "騎手トレーナー実績(新)\r\n騎手の当該レースのトレーナーの実績評価\r\n",
    "競走馬ｺｰｽ実績(新)\r\n該当競馬場・コースでの競走馬の実績評価\r\n",
    "騎手ｺｰｽ実績(新)\r\n指定期間の該当競馬場・コースでの騎手の実績評価\r\n",
    "トレーナーｺｰｽ実績(新)\r\n指定期間の該当競馬場・コースでのトレーナーの実績評価\r\n",
    "騎手ｸﾗｽ実績(新)\r\n指定期間の同クラスレースにおける関東・関西総合の評価\r\n",
    "トレーナーｸﾗｽ実績(新)\r\n指定期間の同クラスレースにおける関東・関西総合の評価\r\n",
    "騎手ﾚｰｽ実績(新)\r\n指定期間、指定距離範囲の該当競馬場およびコースでの実績評価\r\n",
    "展開指数\r\n出走馬の展開指数評価\r\n",
    "ユーザ予想印\r\n当該レースのユーザ設定の予想印の評価\r\n",
    "ターフォラ指数\r\n出走馬の指定レース数のターフォラ指数評価\r\n",
    "４角通過順評価\r\n出走馬の指定レース数の４角通過順を評価\r\n",
    "ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数\r\n出馬表発表時点での前５走スピード指数の平均値\r\n",
};

// Shared by all KTheories objects. The built-in entries come first in catalogue order, the
// auxiliary ones follow directly behind them.
_tagTHITEMNAME KTheories::itemname[KTheories::itemname_size];
// Zero doubles as the mark that the table is not loaded, which is what load_names tests.
int KTheories::itemnamecount = 0;
int KTheories::itemnamecountex = 0;
int KTheories::itemnamecountall = 0;

namespace {

// Bytes of a name the tables answer.
constexpr std::size_t name_bytes = 62;

// Position (1-based) of each item number of the loaded table, 0 for none;
// numbers outside it are looked up in the table itself.
std::int16_t g_position_of[KTheories::itemname_size + 1];

// Entries count from 0 and take in the auxiliary part; anything outside the loaded table gives
// null, which the callers turn into 0 or an empty name.
const _tagTHITEMNAME* entry_at(int entry) {
    if (entry < 0 || entry >= KTheories::itemnamecountall) return nullptr;
    return &KTheories::itemname[entry];
}

// A position's row; row 0 (the sentinel) for a position outside the
// built-in part loaded so far.
const std::int32_t* row_at(int pos) {
    // An auxiliary position such as 135 has no row of its own. The getters therefore test for pos
    // > itemnamecount and choose their own answer instead of using the sentinel's values.
    if (pos < 0 || pos > KTheories::itemnamecount) pos = 0;
    return KTheories::param_table[pos];
}

// The registered name of an auxiliary index record: up to its terminator,
// never past the field.
std::string aix_name(const char* rec) {
    // The name starts four bytes into the record, which is why the length limit is four less than
    // the whole field.
    const char* name = rec + 4;
    return std::string(name, strnlen(name, aixname_size - 4));
}

}  // namespace

// Builds the name table in three steps: the built-in entries, the auxiliary entries, then the
// index from item number to position. Later calls return at once until unload_names has reset the
// count.
void KTheories::load_names() {
    if (itemnamecount != 0) return;
    for (int pos = 1; pos <= theorynomax; ++pos) {
        _tagTHITEMNAME& e = itemname[pos - 1];
        std::memset(&e, 0, sizeof e);
        // Entries follow the catalogue position while the texts follow the item number, so the
        // text is found through the number. Position 1 carries item 45 and takes its name from
        // desc[45].
        e.no = param_table[pos][5];
        const char* text = desc[e.no];
        // The name is the part of the text before its first line end; the description behind it
        // stays in desc.
        std::size_t n = std::strcspn(text, "\r");
        std::memcpy(e.name, text, std::min(n, name_bytes));
    }
    itemnamecount = theorynomax;
    itemnamecountex = 0;
    void* names = get_aixnames();
    // Auxiliary names that find no room behind the built-in entries are left out.
    int n = std::min(get_rec_size(names), itemname_size - theorynomax);
    for (int i = 0; i < n; ++i) {
        const char* rec = static_cast<const char*>(get_recat(names, i));
        _tagTHITEMNAME& e = itemname[theorynomax + i];
        std::memset(&e, 0, sizeof e);
        // Auxiliary items are numbered on from the built-in ones, so their item number equals
        // their position: the first is entry 134, position 135, item 135. getlabel_no and
        // getdescex rely on this.
        e.no = theorynomax + 1 + i;
        std::string name = aix_name(rec);
        std::memcpy(e.name, name.data(), win::whole_chars(name, name_bytes));
        e.defparam[0] = mui(rec, 3);
    }
    // The entries hold copies of the names, so the record list can be released here.
    release_data(names);
    itemnamecountex = n;
    itemnamecountall = theorynomax + n;
    // Theories compare their items' categories pair by pair: each number's
    // position is found once here, the first entry of that number.
    std::fill(std::begin(g_position_of), std::end(g_position_of), std::int16_t{0});
    // Runs backwards so that, where a number occurs twice, the earlier entry is written last and
    // wins. That agrees with the forward scan in getitemofst.
    for (int i = itemnamecountall - 1; i >= 0; --i)
        if (itemname[i].no > 0 && itemname[i].no <= itemname_size)
            g_position_of[itemname[i].no] = static_cast<std::int16_t>(i + 1);
}

// Resets only the counts, which is enough to make the next look-up load again. The entries and
// g_position_of keep their old content until then, but getitemofst loads before it reads them.
void KTheories::unload_names() {
    itemnamecount = 0;
    itemnamecountex = 0;
    itemnamecountall = 0;
}

int KTheories::getitemcount() {
    load_names();
    return itemnamecount;
}

int KTheories::getitemcountex() {
    load_names();
    return itemnamecountex;
}

int KTheories::getitemcountall() {
    load_names();
    return itemnamecountall;
}

// Takes an entry counted from 0. Trailing blanks are cut, and an entry outside the table gives an
// empty string.
std::string KTheories::getitemname(int entry) {
    load_names();
    const _tagTHITEMNAME* e = entry_at(entry);
    if (!e) return {};
    // A name may fill all its bytes without a terminator, so its length is measured within
    // name_bytes.
    std::string name(e->name, strnlen(e->name, name_bytes));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string KTheories::getitemname_no(int no) {
    // getitemofst answers a position, with 0 for an unknown number; taking 1 off turns it into an
    // entry.
    int pos = getitemofst(no);
    return pos ? getitemname(pos - 1) : std::string();
}

int KTheories::getitemno(int entry) {
    load_names();
    const _tagTHITEMNAME* e = entry_at(entry);
    return e ? e->no : 0;
}

// Turns an item number into its position, 0 when unknown: item 45 gives 1 and item 1 gives 119.
// The position is the index into param_table.
int KTheories::getitemofst(int no) {
    load_names();
    // Numbers within the index are answered directly, including 0 for one without an entry; only
    // numbers outside it need the scan below.
    if (no > 0 && no <= itemname_size) return g_position_of[no];
    for (int i = 0; i < itemnamecountall; ++i)
        if (itemname[i].no == no) return i + 1;
    return 0;
}

// Only auxiliary entries have a default filled in here, and only for k = 0. Built-in entries were
// zeroed on loading and answer 0; their defaults come from getdefault.
int KTheories::get_defparamval(int entry, int k) {
    load_names();
    const _tagTHITEMNAME* e = entry_at(entry);
    return e && k >= 0 && k < 3 ? e->defparam[k] : 0;
}

// Takes a position, not an entry, and does not load the names itself: before load_names has run,
// itemnamecount is 0 and any positive position is answered as an auxiliary one. Auxiliary items
// belong to category 0, while position 0 gives the sentinel's -1.
int KTheories::getcategory_no(int pos) { return pos > itemnamecount ? 0 : row_at(pos)[0]; }

// Column 6 is the group in the editor, which can differ from the category: position 119 is
// category 0 but group 4.
int KTheories::getcategory2_no(int pos) { return pos > itemnamecount ? 0 : row_at(pos)[6]; }

// The reverse of getitemofst for built-in positions: position 119 gives item 1. An auxiliary
// position is its own item number and is returned unchanged.
int KTheories::getlabel_no(int pos) { return pos > itemnamecount ? pos : row_at(pos)[5]; }

// Gives the kinds of both parameters, where 0 means that the parameter is not used. Position 8
// gives 1 and 2; auxiliary items have neither.
void KTheories::getparams(int pos, int& kind0, int& kind1) {
    const std::int32_t* row = row_at(pos);
    kind0 = pos > itemnamecount ? 0 : row[1];
    kind1 = pos > itemnamecount ? 0 : row[2];
}

// Gives the defaults that belong to the kinds of getparams: position 9 gives 200 and 0, position 8
// gives 0 and 3.
void KTheories::getdefault(int pos, int& def0, int& def1) {
    const std::int32_t* row = row_at(pos);
    def0 = pos > itemnamecount ? 0 : row[3];
    def1 = pos > itemnamecount ? 0 : row[4];
}

// Takes an entry counted from 0, unlike getcategory_no, and loads the names first. An entry
// outside the table gives -1, an auxiliary one 0.
int KTheories::getcategory(int entry) {
    load_names();
    if (entry < 0 || entry >= itemnamecountall) return -1;
    return entry < itemnamecount ? param_table[entry + 1][0] : 0;
}

// Takes an item number, not a position. The result points at a string literal despite its type, so
// callers must not write to it.
char* KTheories::getdesc(int no) {
    static char empty[1] = "";
    if (no < 0 || no > theorynomax) return empty;
    return const_cast<char*>(desc[no]);
}

// Like getdesc, but also answers auxiliary numbers, whose text is put together in a static buffer.
// The next call for a number outside the built-in range overwrites that text, so it has to be
// copied if it is needed longer, and calls from several threads would share it.
char* KTheories::getdescex(int no) {
    static char text[256];
    if (no >= 0 && no <= theorynomax) return getdesc(no);
    text[0] = 0;
    void* names = get_aixnames();
    // Undoes the numbering of load_names: item 135 is record 0. The record list is fetched anew,
    // so this works without the name table.
    int i = no - (theorynomax + 1);
    if (i >= 0 && i < get_rec_size(names)) {
        std::string name = aix_name(static_cast<const char*>(get_recat(names, i)));
        // Follows the form of the built-in texts, name, line end, description, line end. snprintf
        // cuts a long result to fit the buffer.
        std::snprintf(text, sizeof text, "%s\r\n出走馬の当該レースにおける%s評価\r\n", name.c_str(), name.c_str());
    }
    release_data(names);
    return text;
}

// Tells whether a theory is acceptable and normalises its parameters in place. On false, items
// before the failing one may already have been changed, so a caller that needs the original should
// pass a copy.
bool KTheories::check(_tagTHEORYREC* record) {
    load_names();
    // COUNT has to be proven within the array before the loop uses it as the bound of ITEMS.
    if (!record || record->COUNT < 1 || record->COUNT > theory_max_items) return false;
    for (int i = 0; i < record->COUNT; ++i) {
        _tagTHITEM& item = record->ITEMS[i];
        // Item numbers run without a gap from 1 to the loaded total, so those above 134 are
        // accepted only while enough auxiliary names are loaded.
        if (item.ITEM < 1 || item.ITEM > itemnamecountall) return false;
        if (item.VALUE < 1 || item.VALUE > 100) return false;
        // The kinds are stored by position, so the item number is translated before param_table is
        // read.
        int pos = getitemofst(item.ITEM);
        for (int k = 0; k < 2; ++k) {
            std::int32_t& p = item.PARAM[k];
            // Auxiliary items have no catalogue row, so their parameters are forced to 0 before
            // the table is read. Position 134, the last built-in one, also ends here, with the
            // same result as its two kinds are 0.
            if (pos >= theorynomax) {
                p = 0;
                continue;
            }
            const int kind = param_table[pos][1 + k];
            // An unused parameter is set to 0, whatever was left in it, instead of failing the
            // theory.
            if (kind == 0) {
                p = 0;
                continue;
            }
            // Older theories stored "every race" of these two as 0.
            if (kind == 2 && p == 0 && (item.ITEM == 53 || item.ITEM == 68)) p = 999;
            // Runs after the conversion above, so an old 0 of items 53 and 68 is judged as 999.
            // One parameter that its kind does not allow rejects the whole theory.
            if (kind < 1 || kind > 4 || !theory_param_allowed(kind, item.ITEM, p)) return false;
        }
    }
    return true;
}

KTheories::KTheories(ZOrivuDI* db) : db(db) {}

KTheories::~KTheories() = default;

// Replaces the held theories with those of the store and returns their number. The old ones are
// dropped first, so after a -1 the list is empty.
int KTheories::search() {
    theories.clear();
    void* list = get_theory_all();
    if (!list) return -1;
    int n = get_rec_size(list);
    for (int i = 0; i < n; ++i) {
        auto* rec = static_cast<_tagTHEORYLISTREC*>(get_recat(list, i));
        void* one = get_theory(rec->CODE);
        // A code that does not answer with exactly one record is skipped, so fewer theories may be
        // held than the list named.
        if (get_rec_size(one) == 1) {
            // The store gives the name without its padding; held theories
            // have the record's own form, the name blank-padded to 60 bytes.
            KTheory& t = theories.emplace_back(static_cast<_tagTHEORYREC*>(get_recat(one, 0)));
            std::string name = t.getname();
            t.settitle(name.data());
        }
        // The KTheory has copied the record by now, so the list can be released; this also covers
        // the skipped case.
        release_data(one);
    }
    release_data(list);
    return static_cast<int>(theories.size());
}

int KTheories::gettheorycount() { return static_cast<int>(theories.size()); }

// Returns null outside the list. The pointer refers to the held copy, not to the store.
KTheory* KTheories::gettheory(int i) {
    return i < 0 || i >= gettheorycount() ? nullptr : &theories[static_cast<std::size_t>(i)];
}

KTheory* KTheories::gettheorybycode(int code) {
    for (KTheory& t : theories)
        if (t.getcode() == code) return &t;
    return nullptr;
}

// Saves a theory and returns its code, or -1 on failure. The held list is refilled so that it
// shows what the store now has.
int KTheories::store(KTheory* theory) {
    if (!theory) return -1;
    // The store call works on a copy, which leaves the caller's theory as it was. The code
    // returned is read from the copy after the call, so a code written there reaches the caller.
    _tagTHEORYREC copy = theory->theory;
    if (set_theory_oldtype(&copy, 0) == -1) return -1;
    search();
    return copy.CODE;
}

// Deletes only a theory that is currently held, so search must have run before; an unknown code
// gives -1 without asking the store.
int KTheories::deletetheory(int code) {
    if (!gettheorybycode(code)) return -1;
    if (delete_theory(code) == 0) return -1;
    search();
    return 0;
}

// Unlike the single form, the codes are not compared with the held list but passed straight to the
// store.
int KTheories::deletetheory(int* codes, int count) {
    // Deleting nothing is no failure (the store answers 0 for it).
    if (count <= 0 || !codes) return 0;
    if (delete_theories(codes, count) == 0) return -1;
    search();
    return 0;
}

// Only a theory from the held list can be exported. The 1 of write_theory becomes 0 here, and any
// other answer -1.
int KTheories::savetheory(const char* path, int code) {
    if (!path || !gettheorybycode(code)) return -1;
    return write_theory(path, code) == 1 ? 0 : -1;
}

int KTheories::loadtheory(const char* path) {
    if (!path) return -1;
    // The code returned here already names a theory in the store, so the steps below read it back
    // from there and remove it again if it is not acceptable.
    int code = read_theory(path);
    if (code < 0) return -1;
    void* one = get_theory(code);
    if (get_rec_size(one) != 1) {
        release_data(one);
        return -1;
    }
    _tagTHEORYREC copy;
    // The copy lets the record list be released before check runs, and check changes parameters
    // only in this copy.
    std::memcpy(&copy, get_recat(one, 0), sizeof copy);
    release_data(one);
    if (!check(&copy)) {
        // The theory was stored before it could be checked, so a rejected one has to be taken out
        // again.
        delete_theory(code);
        return -1;
    }
    search();
    return code;
}

void KTheories::print(std::ostream&) {}
