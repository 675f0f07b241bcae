// The races the race-result suites' world adds to the race-card world: the
// results of its day of four racecourses (result_world.cpp registers them).
#pragma once
#include <cstdio>
#include <string>

namespace resultworld {

inline const std::string day = "20090201";
// 京都 1R, 8 runners: no odds; comments of the third and the seventh runner
// alone, no memo; a course record; workouts with a date of 0, without a
// comment, of an unknown kind and trend; weight changes -12, -3, 0, +4 and
// a runner without a body weight; the eighth fell; a penalty text with
// two "【".
inline std::string training_race_code() { return "002009020101"; }
// 京都 2R, 6 runners: comments and memos; the memo horse's memo is its name
// and "……" alone; a penalty text with "＝y" before its "【".
inline std::string kyoto2_code() { return "002009020102"; }
// 東京 1R, 8 runners: the memo horse again (first), its memo after the
// prefix; the race card's odds.
inline std::string tokyo1_code() { return "042009020101"; }
// 中山 1R, 6 runners: a dead heat for second with equal prizes, no 馬連
// payout, a ワイド popularity of 0, final odds without ３連単.
inline std::string nakayama1_code() { return "052009020101"; }
// 札幌 1R to 12R; 1R fills every payout slot, ３連複 and ３連単 with a
// popularity of 0.
inline std::string sapporo_code(int race) {
    char code[16];
    std::snprintf(code, sizeof code, "08%s%02d", day.c_str(), race);
    return code;
}

}  // namespace resultworld
