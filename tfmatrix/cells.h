// Cell-text rules shared by drawing, measuring, export and printing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tfmatrix.h"
#include "ui/types.h"

namespace tfm {

// Colours of the grid.
constexpr ui::Color kSurround = 0xFCBA80;  // surround, grid lines, fixed separator
constexpr ui::Color kWhite = 0xFFFFFF;
constexpr ui::Color kMarkerFocused = 0xFF0000;
constexpr ui::Color kMarkerUnfocused = 0xFFA0A0;

// A colour value with the top bit set names a system colour.
ui::Color ResolveColor(std::uint32_t value);

inline bool IsPicture(std::string_view caption) { return caption.size() >= 2 && caption[0] == '#' && caption[1] == '#'; }
inline bool IsBar(std::string_view caption) { return !caption.empty() && caption[0] == '#' && !IsPicture(caption); }

// Lines of a caption split at "\n"; an "\r" before a break is not part of
// the line.
std::vector<std::string_view> SplitLines(std::string_view text);
std::string_view LongestLine(std::string_view text);

// A picture cell's trend word, or blanks (single-byte for export, full-width
// for printing).
std::string TextOf(const CTfmCellData& cell, bool printing);

// Places text into the first width bytes of buf by the whole format value
// (0 left, 1 centre, 2 right; anything else leaves the column blank). A text
// wider than the column is cut there, never inside a double-byte character;
// line breaks become blanks so that a line stays one line.
void PlaceText(std::string& buf, int width, std::string_view text, unsigned format);

// The whole-number value of the bar after "#", held to 0..100.
int BarPercent(std::string_view caption);

}  // namespace tfm
