// Helpers the blocks and pages of the sheet share.
#pragma once
#include <string>
#include <string_view>

#include "ui/types.h"

namespace ui {
class DC;
}

namespace tfsheet {

// The first bytes of a text that end between characters.
std::string cut_whole(std::string s, size_t bytes);
// A training place: "北" and "南" for the two halves of 美浦, else the
// field's first two bytes (whole characters).
std::string training_place(const char* field);
// The four edges of a box on exact pixels, so that neighbouring boxes share
// their edges.
void frame_box(ui::DC& dc, const ui::Rect& r);
// Odds colours by value in tenths: red below 10.0, blue below 100.0, black
// from 100.0; black with the colour mode off.
ui::Color odds_colour(int value);

}  // namespace tfsheet
