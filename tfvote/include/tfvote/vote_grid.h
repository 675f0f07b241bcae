#pragma once
// The horse grid of the vote dialog and the income input dialog: 3 rows of
// 18 check boxes, the frame label above each horse, the captions of the
// rows and the マルチ box, driven by the kind and method tables of tfbets.
// The controller sets the grid up for a race, a kind and a method, keeps a
// 通常 selection to one bet (the row limits and the cross-row disabling)
// and expands the ticks into single bets. The two dialogs differ only in
// which horses and kinds a race offers (GridRace).
#include <array>
#include <functional>
#include <vector>

#include "tfbets/expand.h"

struct WagerBetRace;

namespace ui {
class Dialog;
class ListBox;
struct ControlTemplate;
}  // namespace ui

namespace tfvote {

// Control ids of the grid.
enum : int {
    IDC_HORSE_FIRST = 1314,  // row r (0-2), horse h (1-18): 1314 + 18 r + h - 1
    IDC_HORSE_LAST = 1367,
    IDC_FRAME_FIRST = 5092,    // the frame label of horse h: 5092 + h - 1
    IDC_CAPTION_FIRST = 5129,  // the caption of row r: 5129 + r
    IDC_MULTI = 1368,
};
inline constexpr int grid_rows = 3;
inline constexpr int grid_horses = 18;
constexpr int horse_box_id(int row, int horse) { return IDC_HORSE_FIRST + grid_horses * row + horse - 1; }

// Where the grid's controls stand in a dialog template, in dialog units:
// the boxes of row r at y + 12 r from x, one every step units; the frame
// labels at frame_y; the horse numbers 1-18 (fixed labels) at numbers_y, or
// none when it is negative; the row captions at caption_x; マルチ at multi.
struct GridLayout {
    int x = 0, y = 0;
    int step = 10;
    int frame_y = 0;
    int numbers_y = -1;
    int caption_x = 0, caption_width = 26;
    int multi_x = 0, multi_y = 0;
};
// The usual layout: frame labels 12 units above the rows, captions 28
// units left of them, マルチ below the last row at the captions' left.
GridLayout grid_layout(int x, int y);
std::vector<ui::ControlTemplate> grid_controls(const GridLayout& layout);

// What a race offers the grid for a kind: its runner count (the frame
// labels), the horses whose boxes may be ticked, and whether the kind can be
// entered at all (not on sale, or below its fewest runners: no box).
struct GridRace {
    int runners = 0;
    tfbets::HorseSet usable = 0;
    bool offered = false;
};
// A race open for voting: the kind's sale bit, the horses that run
// (horse_valid).
GridRace vote_grid_race(const WagerBetRace& race, int kind);
// A race of the income book: every horse of the race, the kind from its
// fewest runners of the race's year on.
GridRace income_grid_race(int runners, int year, int kind);

class VoteGrid {
public:
    explicit VoteGrid(ui::Dialog& dialog);

    // Every box unchecked and disabled, the labels and captions emptied,
    // マルチ unchecked and disabled; then the frame labels of the race, and
    // when the kind is offered and the method exists, the method's captions,
    // マルチ enabled when the method offers it, and the boxes of the usable
    // horses enabled in the method's rows.
    void setup(const GridRace& race, int kind, int method);
    // The same again for the race, kind and method set up last ("C").
    void reset();
    // After a click on a box: the 通常 method's limits (at most two horses
    // in row 1 for the pair kinds, three for ３連複, one a row for 馬単 and
    // ３連単, the click beyond that undone) and, for 馬単 and ３連単, a horse
    // ticked in one row disabled in the others. False for an id that is no
    // box of the grid.
    bool clicked(int id);

    // The checked horses of each row (any horse), and マルチ.
    std::array<tfbets::HorseSet, 3> rows() const;
    bool multi() const;
    // The ticks as single bets, over the race's usable horses.
    tfbets::Expansion expand() const;

    const GridRace& race() const { return race_; }
    int kind() const { return kind_; }
    int method() const { return method_; }

private:
    void enable_row(int row, tfbets::HorseSet except);
    ui::Dialog& dialog_;
    GridRace race_;
    int kind_ = -1;
    int method_ = -1;
};

// The kind list: the names of the kinds for which offered holds, in kind
// order, the kind as item data. keep_position selects the position selected
// before when the list still has it, else the first.
void fill_kind_list(ui::ListBox& list, const std::function<bool(int kind)>& offered, bool keep_position);
// The kinds on sale by the race's sale bits (the vote dialog).
void fill_kind_list(ui::ListBox& list, unsigned sale_bits);
// The methods of the kind that exist, the method index as item data; the
// position selected before when the new list has it, else the first.
void fill_method_list(ui::ListBox& list, int kind);
// The item data of the selected entry, or -1.
int selected_data(const ui::ListBox& list);

}  // namespace tfvote
