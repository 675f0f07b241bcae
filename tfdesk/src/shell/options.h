#pragma once
// The main program's one place of calls into the options library: the
// values it reads at start-up and after an option change, the option sheet
// and its two column pages, and the memo dialogs.
#include <string>

namespace ui {
class Window;
}

namespace tfdesk {

struct DeskOptions {
    int update = 0;          // 0 tell when a file is newer, 2 no check
    int ss_year[4] = {};     // first search year: horse, sire, jockey, stable
    int go_wait_time = 0;    // ms between the betting client's requests
    int cache_day = 2;       // days the betting client keeps its cache
    std::string inet_id;     // INET-ID of the account in use
    int exec_today = 0;      // the race day as its own program
};
DeskOptions read_desk_options();

// What the race card reads of the options: the head-to-head filter when it
// is made, the INET-ID when it fetches, the sheet when it prints.
struct CardOptions {
    int ts_course = 0;     // the head-to-head table's races
    int ts_ex_vs = 0;      // hide races without an opponent
    std::string inet_id;
    int sheet_direction = 0, sheet_colour = 0, sheet_interval = 60, sheet_margin = 0;
    int sheet_pages[4] = {1, 1, 1, 1};  // past runs, odds, training and comments, trio odds
};
CardOptions read_card_options();

// The career display items (HVOPTION): 30 characters, '0' hides a column.
std::string read_career_columns();
// The result display items (RVOPTION) as stored: '0' hides the columns of
// a position.
std::string read_result_columns();

// The sheet and its column pages, modal over the parent; true on OK.
bool run_option_sheet(ui::Window* parent);
bool run_career_columns(ui::Window* parent);
bool run_result_columns(ui::Window* parent);

// The memo search dialog, and the memo input for one entity (kind '0'-'5').
void memo_search(ui::Window* parent);
void memo_edit(ui::Window* parent, char kind, const std::string& code, const std::string& title);

}  // namespace tfdesk
