#pragma once
// Dialog and control ids of the theory builder. Its templates (3000 to
// 3015) live in the host program's template table beside the host's own,
// so they keep to their own range.
namespace tfbuild {

// Dialog templates.
enum : int {
    IDD_RACEGROUP = 3000,
    IDD_PAGE_DATE = 3001,
    IDD_PAGE_GRADE = 3003,
    IDD_PAGE_MEETING = 3004,
    IDD_COND_PACE = 3007,
    IDD_COND_DIST = 3008,
    IDD_COND_BET = 3009,
    IDD_COND_AGE = 3010,
    IDD_BUILDER = 3011,
    IDD_THEORY_NAME = 3013,
    IDD_AUTORUN = 3014,
    IDD_ITEM_SELECT = 3015,
};
inline constexpr int first_template = 3000, last_template = 3015;

// The builder (3011).
enum : int {
    IDC_KAIMAX = 1188,
    IDC_TEKIMAX = 1189,
    IDC_LOOPCNT = 1190,
    IDC_SELRACE = 3000,
    IDC_LOADINFO = 3002,
    IDC_SAVEINFO = 3003,
    IDC_EXEC = 3004,
    IDC_SAVETHEORY = 3005,
    IDC_RATIO = 3006,
    IDC_ABORT = 3008,
    IDC_HITWEIGHT = 3009,
    IDC_RETWEIGHT = 3010,
    IDC_OPTION = 3011,
    IDC_PROGRESS = 3013,
    IDC_AUTORUN = 3014,
    IDC_SERIES = 3015,
    IDC_SELITEM = 3022,
    IDC_LINE1 = 3024,
    IDC_LINE2 = 3025,
    IDC_COUNT = 3026,
};

// The race-group dialog (3000) and its pages (3001, 3004, 3003).
enum : int {
    IDC_GROUP_TAB = 1005,
    IDC_GROUP_LIST = 1006,
    IDC_GROUP_DELETE = 1012,
    IDC_GROUP_DELETE_ALL = 1013,
    IDC_GROUP_COUNT = 1134,
    IDC_SEARCH = 1009,
    IDC_DETAIL_DIST = 1014,
    IDC_DETAIL_AGE = 1015,
    IDC_DETAIL_BET = 1016,
    IDC_DETAIL_PACE = 1017,
    IDC_USE_DIST = 1116,
    IDC_USE_AGE = 1117,
    IDC_USE_BET = 1118,
    IDC_USE_PACE = 1119,
    // Date page: from year, month, day; to year, month, day.
    IDC_FROM_YEAR = 1181,
    IDC_FROM_MONTH = 1182,
    IDC_FROM_DAY = 1183,
    IDC_TO_YEAR = 1184,
    IDC_TO_MONTH = 1185,
    IDC_TO_DAY = 1186,
    IDC_RACENO = 1187,
    IDC_RACENAME = 1188,
    IDC_MONTH_RANGE = 3023,
    // The racecourse boxes: 札幌 .. 小倉 (bits 0 to 9), then すべて (bit 10).
    IDC_PLACE_FIRST = 1101,
    IDC_PLACE_ALL = 1111,
    // Meeting page.
    IDC_YEAR = 1181,
    IDC_PLACE = 1182,
    IDC_KAI_FROM = 1183,
    IDC_NICHI_FROM = 1184,
    IDC_KAI_TO = 1185,
    IDC_NICHI_TO = 1186,
    // Grade page: ＧⅠ, ＧⅡ, ＧⅢ and the name.
    IDC_GRADE1 = 1121,
    IDC_GRADE2 = 1122,
    IDC_GRADE3 = 1123,
    IDC_GRADE_NAME = 1181,
};

// Condition dialogs (3008, 3010, 3009, 3007): the group boxes from 1101 in
// bit order; the value boxes of group g from 1111 + 10 g; the distance and
// payout ranges.
enum : int {
    IDC_GROUP_FIRST = 1101,
    IDC_VALUE_FIRST = 1111,
    IDC_DIST_FROM = 1181,
    IDC_DIST_TO = 1182,
    IDC_BET_FROM_FIRST = 1141,  // 単勝 .. ３連単: from 1141 + i, to 1161 + i
    IDC_BET_TO_FIRST = 1161,
};

// The automatic-run settings (3014).
enum : int {
    IDC_AUTO_LOOP = 1188,
    IDC_AUTO_STHC = 1189,
    IDC_AUTO_THT = 1190,
    IDC_AUTO_THK = 1191,
    IDC_AUTO_NAME = 1192,
    IDC_AUTO_SLEEP = 1193,
    IDC_AUTO_THT2 = 1194,
    IDC_AUTO_THK2 = 1195,
    IDC_END_RUNS = 1131,
    IDC_END_SAVES = 1132,
    IDC_PARAM_RANDOM = 3016,
    IDC_PARAM_LINEAR = 3015,
    IDC_PARAM_KEEP = 1133,
    IDC_SAVE_ALWAYS = 3017,  // 3017 .. 3022: rules 0 to 5
    IDC_SAVE_RULE5 = 3022,
};

// The item choice (3015) and the theory name (3013).
enum : int {
    IDC_ITEM_LIST = 1006,
    IDC_ONE_PER_ITEM = 3023,
    IDC_THEORY_NAME = 1188,
};

}  // namespace tfbuild
