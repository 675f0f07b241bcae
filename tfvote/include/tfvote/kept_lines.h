#pragma once
// Vote lines whose outcome is unknown outlive the program: the service may
// have bought them, so they stay in the user's folder until the user has
// checked and cleared them (deleted them, or released them in 編集), and
// every vote dialog made meanwhile lists them again. Programs ask before
// they close while such lines are kept.
//
// The file (CP932 text, one line each): a key of the line's own, the
// RaceCode, date, kai, nichi, race, place, kind, the three numbers, the
// units, the odds and the upper odds, separated by blanks. Several
// programs may keep lines at once: each writes the file's lines but those
// it cleared, and its own.
#include <string>
#include <string_view>
#include <vector>

#include "tfvote/vote_lines.h"

namespace tfvote {

inline constexpr const char* kept_lines_file = "kvoteunk.dat";

// The file in the user's folder; empty while the data folder or the user
// is not known.
std::string kept_lines_path();

// A key no other line has (this process, the time, the serial).
std::string new_line_key(std::uint32_t serial);

// A line's text in the file (without its line end) and back; false for a
// text that is no line.
std::string kept_line_text(const VoteLine& line);
bool parse_kept_line(std::string_view text, VoteLine& line);

// The lines of the file, unknown, without serial and race; none when there
// is no file.
std::vector<VoteLine> read_kept_lines(const std::string& path);
// Writes the file whole: its lines whose keys are not released, then the
// unknown lines given (by key, each once); removes it when none are left.
// False when it could not be written (it is then as it was).
bool update_kept_lines(const std::string& path, const std::vector<VoteLine>& lines,
                       const std::vector<std::string>& released);

// Before a program closes: true when no line is kept, or when the user
// answers Yes to "結果不明の投票があります。…終了しますか？" (No by default).
bool may_close_with_kept_lines(void* owner);

}  // namespace tfvote
