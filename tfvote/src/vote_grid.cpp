// The horse grid's controller and the kind and method lists.
#include "tfvote/vote_grid.h"

#include <bit>
#include <cstdio>
#include <string>

#include "tfbase/bracket.h"
#include "tfbets/betcode.h"
#include "tfbets/kinds.h"
#include "tfwager.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace tfvote {

using tfbets::HorseSet;

namespace {

// Runs the grid of horse check boxes: decides which horses and kinds can be bet on, lays out the
// boxes, enables those that the kind and method use, and turns the ticks into bets. setup stores
// the race, kind and method, and has to run before clicked or expand, which work from them. The
// ticks live only in the boxes, and rows gathers them into sets where horse h is bit h. The list
// fillers store kind and method numbers as item data, which selected_data reads back for the next
// setup.
constexpr HorseSet bit(int h) { return HorseSet{1} << h; }

}  // namespace

GridRace vote_grid_race(const WagerBetRace& race, int kind) {
    GridRace g;
    g.runners = race.runners;
    g.usable = tfbets::valid_horses(race);
    // The range is tested before the table is indexed, so the -1 that selected_data gives for no
    // selection simply means not offered.
    g.offered = kind >= 0 && kind < tfbets::kind_count && (race.kinds & tfbets::vote_kinds[kind].sale_bit) != 0;
    return g;
}

// Here a kind is offered by the number of runners it needs in that year, not by the race's sale
// bits, and every runner is usable.
GridRace income_grid_race(int runners, int year, int kind) {
    GridRace g;
    g.runners = runners;
    g.usable = tfbets::all_horses(runners);
    g.offered = kind >= 0 && kind < tfbets::kind_count && runners >= tfbets::min_runners(kind, year);
    return g;
}

// All places follow from the first horse box at x, y: with y = 40 the frame numbers sit at 28, and
// the box rows at 40, 52 and so on. Fields not set here keep their defaults.
GridLayout grid_layout(int x, int y) {
    GridLayout l;
    l.x = x;
    l.y = y;
    l.frame_y = y - 12;
    l.caption_x = x - 28;
    l.multi_x = x - 28;
    l.multi_y = y + 12 * grid_rows + 2;
    return l;
}

std::vector<ui::ControlTemplate> grid_controls(const GridLayout& l) {
    using namespace ui;
    std::vector<ControlTemplate> out;
    for (int h = 1; h <= grid_horses; ++h)
        out.push_back(control(IDC_FRAME_FIRST + h - 1, ControlKind::static_text, "", ws::child_visible | ss::center,
                              l.x + l.step * (h - 1), l.frame_y, l.step, 8));
    // Which horse a column buys, at a glance: the frame row alone repeats.
    if (l.numbers_y >= 0)
        for (int h = 1; h <= grid_horses; ++h)
            out.push_back(control(-1, ControlKind::static_text, std::to_string(h), ws::child_visible | ss::center,
                                  l.x + l.step * (h - 1), l.numbers_y, l.step, 8));
    for (int r = 0; r < grid_rows; ++r) {
        out.push_back(control(IDC_CAPTION_FIRST + r, ControlKind::static_text, "", ws::child_visible, l.caption_x,
                              l.y + 12 * r + 1, l.caption_width, 8));
        for (int h = 1; h <= grid_horses; ++h)
            out.push_back(control(horse_box_id(r, h), ControlKind::check_box, "",
                                  ws::child_visible | ws::tab_stop | bs::auto_check_box, l.x + l.step * (h - 1),
                                  l.y + 12 * r, l.step, 10));
    }
    out.push_back(control(IDC_MULTI, ControlKind::check_box, "マルチ",
                          ws::child_visible | ws::tab_stop | bs::auto_check_box, l.multi_x, l.multi_y, 40, 10));
    return out;
}

VoteGrid::VoteGrid(ui::Dialog& dialog) : dialog_(dialog) {}

void VoteGrid::setup(const GridRace& race, int kind, int method) {
    race_ = race;
    kind_ = kind;
    method_ = method;
    // Everything is unticked and disabled first, so the early return below, for a kind not offered
    // or a method the kind lacks, leaves a grid that takes no input.
    for (int r = 0; r < grid_rows; ++r) {
        for (int h = 1; h <= grid_horses; ++h)
            if (ui::Button* b = dialog_.button(horse_box_id(r, h))) {
                b->set_check(0);
                b->enable(false);
            }
        dialog_.set_item_text(IDC_CAPTION_FIRST + r, "");
    }
    if (ui::Button* m = dialog_.button(IDC_MULTI)) {
        m->set_check(0);
        m->enable(false);
    }
    // Frame numbers depend on the runners alone, so they are shown even when no box can be ticked;
    // a horse without a frame gets an empty text.
    for (int h = 1; h <= grid_horses; ++h) {
        int f = frame_of(race.runners, h);
        char text[16] = "";
        if (f > 0) std::snprintf(text, sizeof text, "%d", f);
        dialog_.set_item_text(IDC_FRAME_FIRST + h - 1, text);
    }
    const tfbets::VoteMethod* m = tfbets::vote_method(kind, method);
    if (!race.offered || !m) return;
    if (m->multi)
        if (ui::Button* b = dialog_.button(IDC_MULTI)) b->enable(true);
    for (int r = 0; r < grid_rows; ++r) {
        dialog_.set_item_text(IDC_CAPTION_FIRST + r, m->captions[r]);
        // Bit r of rows tells whether row r takes horses: a value of 5 enables rows 0 and 2.
        // Captions are set for the other rows too.
        if (m->rows & (1u << r)) enable_row(r, 0);
    }
}

// Passes race_ to setup by reference, so the assignment there copies it onto itself and changes
// nothing.
void VoteGrid::reset() { setup(race_, kind_, method_); }

// Changes only which boxes can be clicked, never their ticks. Horses in except are disabled, as
// are those that are unusable or numbered above the runners.
void VoteGrid::enable_row(int row, HorseSet except) {
    const tfbets::VoteMethod* m = tfbets::vote_method(kind_, method_);
    bool in_rows = race_.offered && m && (m->rows & (1u << row));
    HorseSet usable = race_.usable & tfbets::all_horses(race_.runners);
    for (int h = 1; h <= grid_horses; ++h)
        if (ui::Button* b = dialog_.button(horse_box_id(row, h)))
            b->enable(in_rows && (usable & bit(h)) && !(except & bit(h)));
}

// Returns true for any horse box, even when no limit applies, and false for other controls.
bool VoteGrid::clicked(int id) {
    if (id < IDC_HORSE_FIRST || id > IDC_HORSE_LAST) return false;
    // Ids run through one row after another, so the id grid_horses past the first belongs to row
    // 1.
    const int r = (id - IDC_HORSE_FIRST) / grid_horses;
    if (method_ != tfbets::method::normal || kind_ < 2 || kind_ > 7) return true;
    const std::array<HorseSet, 3> ticked = rows();
    // An auto check box has changed before its click is handled, so c includes the new tick: for
    // kind 6, a fourth tick in row 0 makes c 4 and is taken back.
    const int c = std::popcount(ticked[static_cast<std::size_t>(r)]);
    auto undo = [&] {
        if (ui::Button* b = dialog_.button(id)) b->set_check(0);
    };
    switch (kind_) {
    case 2:
    case 3:
    case 4:
        if (r == 0 && c > 2) undo();
        break;
    case 6:
        if (r == 0 && c > 3) undo();
        break;
    case 5:
    case 7:
        // These kinds take one horse a row. After the undo the ticks are as they were, so the
        // other rows need no new enabling.
        if (c >= 2) {
            undo();
            break;
        }
        // A horse ticked in one row cannot be ticked in another.
        for (int q = 0; q < (kind_ == 5 ? 2 : 3); ++q) {
            if (q == r) continue;
            // With horse 3 ticked in row 0 and horse 5 just ticked in row 1 for kind 7, row 0
            // loses horse 5 and row 2 loses both. Unticking comes through here as well and gives
            // the horse back to the other rows.
            HorseSet others = 0;
            for (int o = 0; o < 3; ++o)
                if (o != q) others |= ticked[static_cast<std::size_t>(o)];
            enable_row(q, others);
        }
        break;
    default: break;
    }
    return true;
}

// Ticks count whether or not their box is enabled; a box missing from the dialog counts as
// unticked.
std::array<HorseSet, 3> VoteGrid::rows() const {
    std::array<HorseSet, 3> out{};
    for (int r = 0; r < grid_rows; ++r)
        for (int h = 1; h <= grid_horses; ++h)
            if (ui::Button* b = dialog_.button(horse_box_id(r, h)); b && b->check())
                out[static_cast<std::size_t>(r)] |= bit(h);
    return out;
}

bool VoteGrid::multi() const {
    ui::Button* b = dialog_.button(IDC_MULTI);
    return b && b->check();
}

tfbets::Expansion VoteGrid::expand() const {
    // A kind not offered has no box ticked: its rows ask for horses.
    return tfbets::expand_bets(kind_, method_, rows(), multi(), race_.usable, race_.runners);
}

void fill_kind_list(ui::ListBox& list, const std::function<bool(int)>& offered, bool keep_position) {
    // Read before the list is emptied, which loses the selection. It is a position, not a kind, so
    // after the offered kinds change it may select another kind.
    int before = list.cur_sel();
    list.reset_content();
    for (int k = 0; k < tfbets::kind_count; ++k) {
        if (!offered(k)) continue;
        int i = list.add_string(tfbets::vote_kinds[k].name);
        // Skipped kinds shift the positions: if only kinds 0 and 2 are offered, position 1 holds
        // 2.
        list.set_item_data(i, k);
    }
    if (list.count() == 0) return;
    list.set_cur_sel(keep_position && before >= 0 && before < list.count() ? before : 0);
}

void fill_kind_list(ui::ListBox& list, unsigned sale_bits) {
    fill_kind_list(
        list, [sale_bits](int k) { return (sale_bits & tfbets::vote_kinds[k].sale_bit) != 0; }, true);
}

void fill_method_list(ui::ListBox& list, int kind) {
    int before = list.cur_sel();
    list.reset_content();
    // Tries method numbers 0 to 10 and leaves out those the kind does not have, so here too the
    // item data, not the position, is the method.
    for (int m = 0; m < 11; ++m) {
        const tfbets::VoteMethod* vm = tfbets::vote_method(kind, m);
        if (!vm) continue;
        int i = list.add_string(vm->name);
        list.set_item_data(i, m);
    }
    if (list.count() == 0) return;
    list.set_cur_sel(before >= 0 && before < list.count() ? before : 0);
}

int selected_data(const ui::ListBox& list) {
    int i = list.cur_sel();
    return i < 0 ? -1 : static_cast<int>(list.item_data(i));
}

}  // namespace tfvote
