// The main card's sections, drawn by the layout in order.
#pragma once
#include <string_view>

#include "ui/types.h"

namespace ui {
class DC;
}
struct _tagRACEDREC;
struct BatchResultRecord;

namespace tfsheet {

class Layout;

// The header band: start time, meeting and race number, race name,
// conditions, distance and track, prize money, records, base time,
// estimated times and pace.
void draw_race_header(Layout& layout, ui::DC& dc, const _tagRACEDREC* race);
// The runner rows: brackets, numbers, marks and odds, horses, jockeys, the
// two statistics cells, and the past runs handed to their drawer.
void draw_runner_rows(Layout& layout, ui::DC& dc, const _tagRACEDREC* race, const BatchResultRecord* record);

// A one-character mark in a circle or a square at the pen (cell w x h as
// for draw_cells, w = 0 for a square cell); the pen moves right past it,
// or down in a vertical face.
void draw_circled_mark(Layout& layout, ui::DC& dc, int w, int h, int face, std::string_view text);
void draw_boxed_mark(Layout& layout, ui::DC& dc, int w, int h, int face, std::string_view text);

}  // namespace tfsheet
