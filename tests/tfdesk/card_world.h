// The races the race-card suites' world adds to the sample (card_world.cpp
// registers them; the tests open them).
#pragma once
#include <cstdio>
#include <string>

namespace cardworld {

// 1 February 2009: 京都 1R and 2R, 東京 1R, 中山 1R, 札幌 1R to 12R.
inline const std::string four_places_day = "20090201";
inline std::string four_places_day_code(const char* place, int race) {
    char code[16];
    std::snprintf(code, sizeof code, "%s%s%02d", place, four_places_day.c_str(), race);
    return code;
}
// Workouts of every form, no odds, a runner without a horse record (the
// sixth); runner 1 has a zero-dated first workout, runner 2 the extra text
// after the second, runner 3 after the third, runner 4 a remark, runner 5
// no workouts.
inline const std::string training_race = "002009020101";
// No workouts, no odds; a 準重賞 (IPNTOK '2') without a grade, so no
// 過去成績 tab.
inline const std::string plain_race = "002009020102";
// A G2 of the sample (GRADE '1', IPNTOK '3' 重賞) run under its name in the
// seasons before: its card has the 過去成績 tab.
inline const std::string graded_race = "002009011811";
// Odds: 5.5, ☆, scratched, 12.3, 150.0, '-', 3.4, none.
inline const std::string odds_race = "042009020101";
constexpr int odds_runners = 8;
// Thirteen runners with win odds: the favourite 6.5, the second 16.4, the
// others from 20.0 up (阪神 11R of 28 February 2009).
inline const std::string thirteen_race = "012009022811";
constexpr int thirteen_runners = 13;
// Thirteen runners, the favourite 1.5 and the second 6.0 (key 13/1/4, ten
// trios), horse n the n-th favourite: 阪神 10R with every runner's
// odds, 阪神 9R with odds for the first eight only (no ninth favourite).
inline const std::string eleven_race = "012009022810";
inline const std::string missing_race = "012009022809";
// 阪神 8R: three runners, the second without a horse number (0), the first
// carrying 57.0 kg and the third 57.5.
inline const std::string unnumbered_race = "012009022808";
// One racecourse on 8 February 2009; two on 14 February.
inline const std::string one_place_race = "052009020801";
inline const std::string two_places_race[2] = {"002009021401", "042009021401"};
// The special registrations: 100 horses for a race without a card, and 3
// for 中山 1R of the four-racecourse day, which has its card too.
inline const std::string special_100 = "002009021511";
inline const std::string special_3 = "052009020101";
// 25 nominated horses for a race without a card.
inline const std::string special_25 = "012009030811";

}  // namespace cardworld
