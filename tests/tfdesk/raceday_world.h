// What the race-day suite's world adds to the desk world (raceday_world.cpp
// registers it; the tests read it).
#pragma once
#include <cstdio>
#include <string>

namespace racedayworld {

// 28 December 2007, a day of two racecourses: 中山 5回8日 races 1 to 5 and
// 阪神 5回8日 races 1 to 3, six runners each; horse 1 of every race is
// ridden by the same jockey.
inline const std::string two_places_day = "20071228";
constexpr int two_places_kai = 5, two_places_nichi = 8;
struct Course {
    const char* code;  // the racecourse code of a RaceCode
    int place;         // the betting service's place
    int races;
};
inline constexpr Course nakayama{"05", 6, 5}, hanshin{"01", 9, 3};
constexpr int two_places_runners = 6;
inline std::string two_places_code(const Course& c, int race) {
    char code[16];
    std::snprintf(code, sizeof code, "%s%s%02d", c.code, two_places_day.c_str(), race);
    return code;
}
inline constexpr const char* travelling_jockey = "09911";
inline constexpr const char* travelling_name = "フタバ騎手";  // CP932 as the records hold it

// The rankings of 2008 (masters dated 6 January 2008): three jockeys and
// three stables with wins of the year, listed by wins, then the win rate:
//   rank 1: 8 wins of 20 starts, rank 2: 8 wins of 40, rank 3: 3 wins over
//   jumps of 3 starts;
// and one of each with 20 wins dated 28 December 2007: last year's figures,
// not ranked in 2008. The jockeys are of 栗東 (east-west 1), the stables of
// 美浦南 (training centre 2).
struct Ranked {
    const char* code;
    const char* name;  // CP932
    int flat[4], jumps[4];
};
inline constexpr Ranked ranked_jockeys[3] = {
    {"09921", "ランク二騎手", {8, 2, 2, 8}, {0, 0, 0, 0}},
    {"09922", "ランク一騎手", {8, 5, 4, 23}, {0, 0, 0, 0}},
    {"09923", "ランク障害騎手", {0, 0, 0, 0}, {3, 0, 0, 0}},
};
inline constexpr Ranked ranked_stables[3] = {
    {"09931", "ランク二厩舎", {8, 2, 2, 8}, {0, 0, 0, 0}},
    {"09932", "ランク一厩舎", {8, 5, 4, 23}, {0, 0, 0, 0}},
    {"09933", "ランク障害厩舎", {0, 0, 0, 0}, {3, 0, 0, 0}},
};
inline constexpr const char* last_year_jockey = "ランク昨年騎手";
inline constexpr const char* last_year_stable = "ランク昨年厩舎";

// The special registrations of 20 January 2008 (京都 1回7日 11R, thirty
// horses: more than a card's 28), after every card of the world: the day's
// list without the service on 14 January.
inline const std::string special_race = "002008012011";
constexpr int special_horses = 30;

}  // namespace racedayworld
