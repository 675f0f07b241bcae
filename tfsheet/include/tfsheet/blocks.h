#pragma once
// The blocks and pages the page-kinds table holds: the past-run blocks of
// the main card, the predicted-odds matrices and the buy information, the
// training and comment page, the odds page and the trio-odds pages. The
// texts they print are exposed for the library's tests.
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

struct _tagRACERHREC;
struct _tagODDSREC;
struct DenmaTraining;
struct BatchResultRecord;

namespace ui {
class DC;
}

namespace tfsheet {

class Layout;

// --- past runs -------------------------------------------------------------------

// A passing-order cell: blank "　", a boxed number (1 to 40), a fall or a
// stop ("落馬", "中止", in a cell as wide as the line's glyph), or the
// circled number of a call where the horse met interference (above 40).
struct PassingCell {
    enum Kind { blank, boxed, wide, circled } kind = blank;
    std::string text;
};
PassingCell passing_cell(int value);

// The texts of one past run as a layout prints them.
struct RunTexts {
    bool central = false;    // racecourses 00 to 09
    bool finished = false;   // a position (or a disqualification)
    std::string meeting;     // KAI, "  " elsewhere
    std::string place;       // the racecourse
    std::string going;       // "○", "□", "●", "■"
    std::string day;         // KAISAI, drawn over the going mark
    std::string date;        // "m.d"
    std::string race_name;   // Tate line 2
    std::string name_class;  // plain: name and class; Tate: the class part
    bool gothic_name = false;
    std::string runners;   // "n ト" (Tate "n頭")
    std::string position;  // the finishing position cell
    std::string distance, course, time, jockey, weight, blinkers, mark;
    std::string pace, front, rear, corner;
    PassingCell passing[4];
    std::string margin, other;  // the margin and the winner (or runner-up)
    bool margin_first = false;
    std::string body;  // body weight
    std::string gate, gate_label, popularity, popularity_label;
    std::string odds;      // Tate: the win odds
    std::string training;  // plain line 5
    std::string reason;    // plain: why it did not run; Tate: the non-run text
    bool handicap = false;
};
RunTexts run_texts(const _tagRACERHREC& run, bool tate);

// The class names of lists A (codes 0 to 44) and B (codes -0 to -60);
// eight blanks for any other code.
std::string class_list_text(int code, bool negative);
// The same with the blanks removed ("未    受" is "未受"); empty for a
// row of blanks.
std::string compact_class_text(int code, bool negative);
// Meeting, racecourse, day and class of a run: the comment page's label.
std::string make_previous_race_label(const _tagRACERHREC* run);

// The trend arrow of a training line ('1' to '5'), in the rotated fonts;
// the pen moves right by a module. Any other code draws nothing.
void draw_trend_arrow(Layout& layout, ui::DC& dc, char code, ui::Color colour);
// One past run of runner row `runner`, k = 0 the newest.
void draw_past_run_block(Layout& layout, ui::DC& dc, int k, int runner, const _tagRACERHREC* run, int rest);
// The rest bar's width in pixels.
int rest_bar_width(const Layout& layout);

// --- predicted odds and buy information ------------------------------------------

// What the odds blocks of one main card share with its buy information
// and with the training page of the same race.
struct OddsBlockState {
    bool quinella_printed = false;  // on the main card
    bool bracket_printed = false;   // on the main card
    bool quinella_handled = false;  // drawn, or not needed for this race
    int bracket_top = 0;            // the bracket block's title line
    int bracket_rule_end = 0;       // the right end of its header rule
};
OddsBlockState& odds_block_state(bool tate);
void reset_odds_blocks(Layout& layout);

// Which matrices a race has, by its year and runners.
bool quinella_exists(int year, int runners);
bool bracket_exists(int year, int runners);
// One cell of a matrix from its odds field (7 bytes for a quinella, 5 for
// a bracket quinella), with the value in tenths for its colour (-1 for a
// text: "※", "－", "取消").
std::string quinella_cell(const char* field, bool tate, int* value);
std::string bracket_cell(const char* field, int* value);
// "■馬連予想オッズ" or "■馬連前売りオッズ(hh:mm発表)" (kind "馬連" or "枠連").
std::string odds_title(const _tagODDSREC* odds, const char* kind);
void draw_quinella_block(Layout& layout, ui::DC& dc, const _tagODDSREC* odds, bool training_page);
void draw_bracket_block(Layout& layout, ui::DC& dc, const _tagODDSREC* odds, bool training_page);
// The main card's two matrices in the layout's order; answers true (the
// blocks were asked for).
bool draw_predicted_odds_blocks(Layout& layout, ui::DC& dc);
// "■買い目情報" and each theory's bets; the Tate layout is told whether
// the matrices were asked for.
void draw_buy_info(Layout& layout, ui::DC& dc, const BatchResultRecord* record, bool odds_asked);
// A Tate line's pieces of a bet text: 9 bytes for "３連複", else 6, never
// splitting a double-byte character.
std::vector<std::string> tate_bet_pieces(std::string_view bets, bool trio);

// --- training, comments and memos ----------------------------------------------------

std::string build_training_line(const DenmaTraining& workout);
// The next line's piece of text for a room of `room` bytes (a double-byte
// character takes 2); true when it is the last piece.
bool split_line(std::string& piece, std::string_view text, int room);
// The column writer: from the pen, lines from line_start to line_start +
// the column width (pixels; 0 the frame's width) in whole glyphs, full
// lines spread to the column's edge unless no_justify.
void put_wrapped(Layout& layout, ui::DC& dc, int w, int h, int face, ui::Color colour, std::string_view text,
                 bool no_justify, int column_width, int line_start);
void draw_training_page(Layout& layout, ui::DC& dc, bool odds_page_selected);

// --- the odds page ------------------------------------------------------------------

// A trio or trifecta list of the odds page: its title and the lines of the
// sorted list it shows, in order.
struct OddsList {
    std::string title;
    bool trifecta = false;
    std::vector<int> lines;  // 0-based lines of the sorted list
};
std::vector<OddsList> odds_page_lists();
void draw_odds_page(Layout& layout, ui::DC& dc);

// --- the trio-odds pages ------------------------------------------------------------

// The column pair and top row of second horse h (1 to 17) in an axis block.
struct TrioSlot {
    int pair = 0, row = 0;
};
TrioSlot trio_slot(int h);
int draw_trio_page(Layout& layout, ui::DC& dc, int remaining);

}  // namespace tfsheet
