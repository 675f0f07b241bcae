#pragma once
// The betting service's cache files of the world's last race day, as the
// betting-service client (tfwager) leaves them in its cache folder after a
// day of use: the vote menu page, the five odds files and the weight file
// of every race, and the refund table. With them the race-day window and
// the odds pages show that day without a service.
#include <filesystem>
#include <map>
#include <string>

#include "tfworld/world.h"

namespace tfworld {

// The service's race key of a race: date, racecourse (01 札幌 .. 10 小倉),
// meeting, day, race number and runners, 18 digits.
std::string wager_key(const Race& race);
// The cache file names of a race: kind 'a', 'b', 'd', 'e', 'f' (odds) or
// 'w' (weights) followed by the key's short code and ".pat".
std::string wager_file_name(const Race& race, char kind);
// Odds values (tenths) as the service's pages show them and the odds files
// hold them: a value beyond what its field takes is shown as the largest
// that fits. width is the field's (5, 6 or 10).
int wager_shown_odds10(long long odds10, int width);

// The bytes of one file, as the client writes them from the service's
// pages for this race: odds kind 'a' (win, place, bracket quinella), 'b'
// (quinella, wide), 'd' (exacta), 'e' (trio), 'f' (trifecta); weights.
std::string wager_odds_file(const World& world, const Race& race, char kind);
std::string wager_weight_file(const World& world, const Race& race);
// The refund table (tfwagerrf.pat) after the day's refunds were read.
std::string wager_refund_table(const World& world, int date);
// The vote menu page as the client keeps it (tfwager<year>.html), its
// terminating zero byte included.
std::string wager_menu_page(const World& world, int date);

struct WagerCache {
    int date = 0;           // the race day, yyyymmdd
    int races = 0;
    std::map<std::string, int> files;  // "odds", "weights", "refunds", "menu"
    std::string text() const;  // manifest lines
};

// The last race day of the world.
int last_race_day(const World& world);
// Writes the cache files of the world's last race day into folder (made
// when missing). Throws std::runtime_error when a file cannot be written.
WagerCache write_wager_cache(const World& world, const std::filesystem::path& folder);

}  // namespace tfworld
