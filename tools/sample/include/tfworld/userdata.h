#pragma once
// A user folder of a season's use, written into a registered sample through
// the suite's own user-data functions (tflogic, tfcore): a watch list with
// condition files and memos, memos on races, a ticket book of the last
// season, theories (one bred by the genetic builder), prediction filters, a
// user index registered from a file, user marks on a card, a hypothetical
// card, runner changes and a bet-list file (tfbets).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tfworld/world.h"

class KTheory;
class ZOrivuDI;

namespace tfworld {

struct UserFolder {
    std::string user;  // the user's folder name inside data/
    // What was written, by name ("watch_horses", "tickets", ...).
    std::map<std::string, long long> counts;
    std::string text() const;  // manifest lines "user <name> <count>"
};

// Writes the user folder of the user running the program into the sample
// folder root (root/data with root/dbf/zq3db.mdb registered from the
// world). Throws std::runtime_error with what failed.
UserFolder write_user_folder(const World& world, const std::filesystem::path& root);
// Why root cannot take the user folder (it holds the user's folder or
// database, a hypothetical card or runner changes already: the counts of
// the manifest would not be what the folder holds), or empty.
std::string user_folder_in_the_way(const std::filesystem::path& root);

// The user folder's bred theory: the genetic builder's three generations
// over the races (12-character codes one after another), win bets on the
// first five by score, the seed given. Throws std::runtime_error when the
// builder ranks no race or finds no theory.
void breed_win_theory(ZOrivuDI& di, std::string codes, std::uint64_t seed, KTheory& bred);

}  // namespace tfworld
