#pragma once
// The media service's files of the world's last weekend, as the maker's web
// server gives them: the previous-day comments (the reply of the comment
// service) on every runner that starts, and the tipster file with one line
// of marks per race. A loopback media service serves them from the folder.
#include <filesystem>
#include <string>

#include <vector>

#include "tfworld/world.h"

namespace tfworld {

struct MediaFiles {
    int first_date = 0, last_date = 0;  // the races covered, yyyymmdd
    int races = 0;
    int comments = 0;       // comments in the reply
    int tipster_lines = 0;  // race lines in the tipster file
    std::string text() const;  // manifest lines
};

// The comment service's reply (CP932, CR LF): per race a head line "## date
// place nnR name", per starter a head line "number name headline", the
// body lines and an empty line, then "##".
std::string prevday_comments(const World& world, const MediaFiles& span);
// The tipster file: a comment line, the expiry (8 digits and 4, the end of
// 2099 at 18:00, so that the sample's file stays valid) and per race its
// RaceCode and 18 two-digit marks (1 ◎, 2 ○, 3 ▲, 4 △, 5 ×, 00 none) by
// horse number.
std::string tipster_file(const World& world, const MediaFiles& span);
// The marks of a race's tipster line: the five best of the starters by the
// mean speed figure of their last three runs (a horse without runs after
// those with runs, by the forecast), 0 for the others.
std::vector<int> tipster_marks(const World& world, const Race& race);

// Writes "tfhint5.txt" (the comment reply) and "tipster.txt" into folder
// (made when missing) for the races of the world's last weekend. Throws
// std::runtime_error when a file cannot be written.
MediaFiles write_media(const World& world, const std::filesystem::path& folder);

}  // namespace tfworld
