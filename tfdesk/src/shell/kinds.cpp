// The table of the child-window kinds: a window's open functions stand in
// its row (and nothing else of the router): see docs/desk.md.
#include "tfdesk/shell/kinds.h"

#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/totals/denma_total.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/odds/oddssim.h"
#include "tfdesk/watch/pcom.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/results/result.h"
#include "tfdesk/income/syuushi.h"
#include "tfdesk/raceday/today.h"
#include "tfdesk/prediction/triyosou.h"
#include "tfdesk/prediction/yosou.h"
#include "tfdesk/shell/ids.h"

namespace tfdesk {

namespace {

using namespace broadcast;

// kind, name, title, menu, icon, panel, memo, broadcasts, keyed,
// by_code, by_list, by_record, by_block
const WindowKindRow kind_rows[] = {
    {1, "競走馬", "<競走馬>", IDM_HORSE, 150, 183, '0', career, true, open_horse_by_code, open_horse_by_list, nullptr,
     nullptr},
    {2, "種牡馬", "<種牡馬>", IDM_SIRE, 151, 184, '1', career, true, open_entity_by_code, open_entity_by_list, nullptr,
     nullptr},
    {3, "騎手", "<騎手>", IDM_JOCKEY, 152, 184, '2', career, true, open_entity_by_code, open_entity_by_list, nullptr,
     nullptr},
    {4, "厩舎", "<厩舎>", IDM_STABLE, 153, 184, '3', career, true, open_entity_by_code, open_entity_by_list, nullptr,
     nullptr},
    {5, "出馬表", "<出馬表>", IDM_DENMA, IDI_DENMA, 186, '5', 0, true, open_denma_by_code, open_denma_by_list,
     open_denma_sp, nullptr},
    {6, "成績", "<成績>", IDM_RESULT, IDI_RESULT, 187, '4', result, true, open_result_by_code, open_result_by_list,
     nullptr, nullptr},
    {7, "予想", "<予想>", IDM_YOSOU, 162, 188, 0, 0, false, open_yosou_by_code, nullptr, nullptr, nullptr},
    {8, "回収率集計", "", IDM_CHILD_COMMON, 167, 0, 0, 0, false, nullptr, nullptr, nullptr, nullptr},
    {9, "収支表示", "", IDM_CHILD_COMMON, 169, 0, 0, 0, false, open_syuushi, nullptr, nullptr, nullptr},
    {11, "レース集計", "", IDM_CHILD_COMMON, 165, 0, 0, 0, false, nullptr, nullptr, nullptr, nullptr},
    {12, "戦歴集計", "", IDM_RESULT_TOTAL, 166, 192, 0, career, false, nullptr, nullptr, nullptr, nullptr},
    {13, "競走馬検索結果", "競走馬検索結果", IDM_FIND, 150, 189, 0, 0, false, nullptr, nullptr, nullptr,
     open_find_result},
    {14, "種牡馬検索結果", "種牡馬検索結果", IDM_FIND, 151, 189, 0, 0, false, nullptr, nullptr, nullptr,
     open_find_result},
    {15, "騎手検索結果", "騎手検索結果", IDM_FIND, 152, 189, 0, 0, false, nullptr, nullptr, nullptr, open_find_result},
    {16, "厩舎検索結果", "厩舎検索結果", IDM_FIND, 153, 189, 0, 0, false, nullptr, nullptr, nullptr, open_find_result},
    {17, "成績検索結果", "成績検索結果", IDM_FIND_RACE, 154, 190, 0, 0, false, nullptr, nullptr, nullptr,
     open_find_result},
    {18, "戦歴検索結果", "戦歴検索結果", IDM_FIND_CAREER, 166, 191, 0, career, false, nullptr, nullptr, nullptr,
     open_find_result},
    {21, "コメント検索結果", "", IDM_COMMENT, 174, 223, 0, 0, false, nullptr, nullptr, nullptr, open_comment_find},
    {22, "出馬表", "<出馬表>", IDM_DENMA, IDI_DENMA_REC, 186, 0, 0, true, nullptr, nullptr, open_denma_rec, nullptr},
    {23, "出馬表集計", "<出馬表集計>", IDM_DENMA_TOTAL, 175, 228, 0, 0, true, open_denma_total_by_code,
     open_denma_total_sp, nullptr, nullptr},
    {24, "前日コメント", "", IDM_PCOM, 174, 0, 0, 0, true, nullptr, nullptr, open_pcom, nullptr},
    {25, "３連単予想", "<３連単予想>", IDM_TRIYOSOU, 162, 277, 0, 0, false, nullptr, nullptr, nullptr, open_triyosou},
    {26, today_window_name, today_title, IDM_TODAY, 282, 283, 0, 0, true, open_today, nullptr, nullptr, nullptr},
    {27, "オッズシミュレータ", "<オッズ>", IDM_ODDSSIM, IDI_DENMA, 286, 0, 0, true, open_oddssim_by_code, nullptr, nullptr,
     nullptr},
};

}  // namespace

// The rows have static storage, so the span and pointers into it hold until the program ends. A
// kind is a number to look up, not an index: the numbers skip 10, 19 and 20, so kind 11 stands at
// index 9 and kind 21 at index 17. The router adds a search dialog's result kind to 13, so the
// result rows must keep their numbers. The last four columns are ways to open: make_child takes
// the one its caller names, and a nullptr there means the kind does not open that way.
std::span<const WindowKindRow> window_kinds() { return kind_rows; }

// A plain scan in table order, so the first row wins if a number stands twice. The table is an
// argument, and the result points into the caller's array: it is valid as long as that array is,
// even after the span itself is gone.
const WindowKindRow* find_kind(std::span<const WindowKindRow> table, int kind) {
    // The reference matters: with a copy here, the address returned below would be that of a loop
    // variable that dies with the function.
    for (const WindowKindRow& r : table)
        if (r.kind == kind) return &r;
    // An unknown number is an ordinary outcome. make_child checks for it before it reads a column
    // of the row, and then opens no window.
    return nullptr;
}

}  // namespace tfdesk
