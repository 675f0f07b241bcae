// The horse grid's controller on a dialog of the grid's controls: set-up by
// race, kind and method (labels, captions, マルチ, scratched horses), the
// 通常 limits and the cross-row disabling, the lists, and the expansion
// over the race's usable horses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfbets/kinds.h"
#include "tfvote/vote_grid.h"
#include "tfwager.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace {

using tfbets::HorseSet;
using tfvote::horse_box_id;
using tfvote::IDC_CAPTION_FIRST;
using tfvote::IDC_FRAME_FIRST;
using tfvote::IDC_MULTI;
using tfvote::income_grid_race;
using tfvote::vote_grid_race;

// The grid's layout has no lists of its own, so the test dialog adds two and reaches them by these
// ids.
constexpr int IDC_KINDS = 2951, IDC_METHODS = 2952;

// Builds the dialog from the grid's own controls and appends one list box for the kinds and one
// for the methods, so a single template serves both the grid tests and the list tests.
ui::DialogTemplate grid_template() {
    ui::DialogTemplate t;
    t.id = 9001;
    t.caption = "grid";
    t.cx = 260;
    t.cy = 140;
    t.controls = tfvote::grid_controls(tfvote::grid_layout(40, 20));
    t.controls.push_back(
        ui::control(IDC_KINDS, ui::ControlKind::list_box, "", ui::ws::child_visible | ui::lbs::notify, 4, 80, 40, 50));
    t.controls.push_back(ui::control(IDC_METHODS, ui::ControlKind::list_box, "",
                                     ui::ws::child_visible | ui::lbs::notify, 50, 80, 50, 50));
    return t;
}

// A dialog with the grid as a member. The base is built from the template before the grid receives
// the reference to it; the window itself comes later, from create_modeless in SetUp.
class GridDialog : public ui::Dialog {
public:
    GridDialog() : Dialog(grid_template()), grid(*this) {}
    // The destructor's body runs before the members go, so the window is destroyed while the grid
    // that its commands reach still exists.
    ~GridDialog() override { destroy(); }
    tfvote::VoteGrid grid;

protected:
    // The grid gets a click first; what it doesn't take, and every other notification, goes on to
    // the base dialog. The tests' ticks, limits and disabling all depend on this path.
    bool on_command(int id, int code, ui::Handle h) override {
        if (code == ui::bn::clicked && grid.clicked(id)) return true;
        return Dialog::on_command(id, code, h);
    }
};

// Makes a race with horses 1 to runners entered, less the scratched ones. The kinds are a bit mask
// read from the top: kind k is on sale when 0x80 >> k is set, so 馬単, kind 5, is 0x04. Scratched
// numbers index the array unchecked and must be from 1 to 18.
WagerBetRace race_of(int runners, unsigned kinds, std::vector<int> scratched = {}) {
    WagerBetRace r;
    // Horses past the last runner keep this zero, the same mark a scratched horse gets below.
    std::memset(&r, 0, sizeof r);
    r.runners = static_cast<std::uint8_t>(runners);
    r.kinds = static_cast<std::uint8_t>(kinds);
    for (int h = 1; h <= runners && h <= 18; ++h) r.horses[h - 1] = 1;
    for (int h : scratched) r.horses[h - 1] = 0;
    return r;
}

// The application comes before the dialog member.
struct WithApp {
    WithApp() { guitest::app(); }
};

// WithApp is a base because bases are built before members: the application then exists when dlg
// is constructed. Tests tick boxes by real button clicks, so the dialog's command handling is
// exercised along with the grid.
class VoteGrid : public testing::Test, WithApp {
protected:
    // A fatal failure here keeps the test's body from running on a dialog without its window.
    void SetUp() override { ASSERT_TRUE(dlg.create_modeless(nullptr)); }
    // Rows count from 0, horses from 1.
    void click(int row, int horse) { dlg.button(horse_box_id(row, horse))->click(); }
    bool checked(int row, int horse) { return dlg.button(horse_box_id(row, horse))->check() != 0; }
    bool enabled(int row, int horse) { return dlg.button(horse_box_id(row, horse))->enabled(); }
    // The enabled horses of a row as a set.
    HorseSet enabled_row(int row) {
        // Bit h stands for horse h and bit 0 stays unused: horses 1, 2 and 3 give 0b1110. The
        // grid's rows() use the same layout, so the sets compare directly.
        HorseSet s = 0;
        for (int h = 1; h <= 18; ++h)
            if (enabled(row, h)) s |= HorseSet{1} << h;
        return s;
    }
    static HorseSet set_of(std::initializer_list<int> hs) {
        HorseSet s = 0;
        for (int h : hs) s |= HorseSet{1} << h;
        return s;
    }
    GridDialog dlg;
};

TEST_F(VoteGrid, AThirdQuinellaClickIsUndoneAndTheLimitsHoldPerKind) {
    struct Case {
        const char* name;
        int kind, row, limit;
    };
    const Case cases[] = {{"枠連", 2, 0, 2},        {"馬連", 3, 0, 2},       {"ワイド", 4, 0, 2},
                          {"３連複", 6, 0, 3},      {"馬単 row 1", 5, 0, 1}, {"馬単 row 2", 5, 1, 1},
                          {"３連単 row 3", 7, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case relies on setup clearing the ticks of the one before; a tick left over would
        // turn the next click on that horse into an untick.
        dlg.grid.setup(vote_grid_race(race_of(12, 0xFF), c.kind), c.kind, tfbets::method::normal);
        // One click more than the limit: for 馬連, horses 1 and 2 stay ticked and the click on 3 is
        // taken back.
        for (int h = 1; h <= c.limit + 1; ++h) click(c.row, h);
        for (int h = 1; h <= c.limit; ++h) EXPECT_TRUE(checked(c.row, h)) << h;
        EXPECT_FALSE(checked(c.row, c.limit + 1)) << "the click beyond the limit is undone";
        // Checks the grid's own record as well as the boxes, since an undone click must leave
        // neither changed.
        EXPECT_EQ(std::popcount(dlg.grid.rows()[static_cast<std::size_t>(c.row)]), c.limit);
    }
    // Other methods and the single kinds have no limit.
    dlg.grid.setup(vote_grid_race(race_of(12, 0xFF), 3), 3, tfbets::method::box);
    // Five ticks are well past the two that 馬連 allows under 通常.
    for (int h = 1; h <= 5; ++h) click(0, h);
    EXPECT_EQ(dlg.grid.rows()[0], set_of({1, 2, 3, 4, 5}));
    dlg.grid.setup(vote_grid_race(race_of(12, 0xFF), 0), 0, tfbets::method::normal);
    for (int h = 1; h <= 5; ++h) click(0, h);
    EXPECT_EQ(dlg.grid.rows()[0], set_of({1, 2, 3, 4, 5}));
}

TEST_F(VoteGrid, AnExactaHorseTickedInOneRowIsDisabledInTheOtherAndScratchedOnesStayDisabled) {
    dlg.grid.setup(vote_grid_race(race_of(10, 0xFF, {4}), 5), 5, tfbets::method::normal);
    const HorseSet runners = set_of({1, 2, 3, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(enabled_row(0), runners);
    EXPECT_EQ(enabled_row(1), runners);
    EXPECT_EQ(enabled_row(2), 0u) << "馬単 通常 has two rows";
    click(0, 3);
    EXPECT_EQ(enabled_row(1), runners & ~set_of({3}));
    EXPECT_EQ(enabled_row(0), runners) << "the clicked row keeps its boxes";
    click(1, 7);
    EXPECT_EQ(enabled_row(0), runners & ~set_of({7}));
    // A second tick in a row is undone and changes nothing else.
    click(0, 5);
    // Had the undone tick counted, horse 5 would also be missing from the second row below.
    EXPECT_FALSE(checked(0, 5));
    EXPECT_EQ(enabled_row(1), runners & ~set_of({3}));
    // Unticked: the horse comes back in the other row, the scratched one not.
    click(0, 3);
    EXPECT_EQ(enabled_row(1), runners);
    EXPECT_FALSE(enabled(1, 4));

    // ３連単: every row loses the horses of the two others.
    dlg.grid.setup(vote_grid_race(race_of(8, 0xFF), 7), 7, tfbets::method::normal);
    click(0, 1);
    click(1, 2);
    click(2, 3);
    // Row 0 loses 2 and 3, ticked in the other rows, but keeps its own 1, which must stay enabled
    // to be unticked.
    EXPECT_EQ(enabled_row(0), set_of({1, 4, 5, 6, 7, 8}));
    EXPECT_EQ(enabled_row(1), set_of({2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(enabled_row(2), set_of({3, 4, 5, 6, 7, 8}));
    auto e = dlg.grid.expand();
    // One horse in each row leaves a single ordered combination, taken in row order.
    ASSERT_EQ(e.bets.size(), 1u);
    EXPECT_EQ(e.bets[0], (tfbets::Combo{1, 2, 3}));
}

TEST_F(VoteGrid, SevenRunnersLabelTheirFramesAndLeaveTheRestEmpty) {
    dlg.grid.setup(vote_grid_race(race_of(7, 0xFF), 3), 3, tfbets::method::limited);
    // With no more than eight runners each horse has a frame to itself, so frame and horse numbers
    // agree.
    for (int h = 1; h <= 7; ++h) EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + h - 1), std::to_string(h));
    for (int h = 8; h <= 18; ++h) EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + h - 1), "") << h;
    EXPECT_EQ(dlg.item_text(IDC_CAPTION_FIRST), "軸");
    EXPECT_EQ(dlg.item_text(IDC_CAPTION_FIRST + 1), "相手");
    EXPECT_EQ(dlg.item_text(IDC_CAPTION_FIRST + 2), "");
    EXPECT_EQ(enabled_row(0), set_of({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(enabled_row(2), 0u);
    EXPECT_FALSE(dlg.button(IDC_MULTI)->enabled()) << "馬連 has no マルチ";
    // Sixteen runners: frames shared two by two from frame 1.
    dlg.grid.setup(vote_grid_race(race_of(16, 0xFF), 3), 3, tfbets::method::normal);
    EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + 0), "1");
    EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + 1), "1");
    EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + 15), "8");
}

TEST_F(VoteGrid, AKindNotOnSaleShowsOnlyTheLabelsAndAskForHorses) {
    // Clears the bit 0x80 >> 5, that of kind 5.
    WagerBetRace r = race_of(12, 0xFF & ~0x04);  // no 馬単
    dlg.grid.setup(vote_grid_race(r, 5), 5, tfbets::method::exacta_first_all);
    EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST), "1");
    for (int row = 0; row < 3; ++row) EXPECT_EQ(enabled_row(row), 0u);
    EXPECT_EQ(dlg.item_text(IDC_CAPTION_FIRST), "");
    EXPECT_FALSE(dlg.button(IDC_MULTI)->enabled());
    EXPECT_TRUE(dlg.grid.expand().ask);
    // On sale: マルチ offered, checked, and "C" clears it with the ticks.
    r.kinds = 0xFF;
    dlg.grid.setup(vote_grid_race(r, 5), 5, tfbets::method::exacta_first_all);
    EXPECT_TRUE(dlg.button(IDC_MULTI)->enabled());
    dlg.button(IDC_MULTI)->click();
    click(0, 2);
    EXPECT_EQ(dlg.grid.expand().bets.size(), 22u) << "2 first with 11 others, both ways";
    dlg.grid.reset();
    EXPECT_FALSE(dlg.grid.multi());
    EXPECT_EQ(dlg.grid.rows()[0], 0u);
}

TEST_F(VoteGrid, TheIncomeRaceOffersEveryHorseFromTheKindsFewestRunners) {
    // 2005 on, 枠連 from 9 runners; before 2005 from 1; 馬連 before 2005 from 9.
    EXPECT_FALSE(income_grid_race(8, 2005, 2).offered);
    EXPECT_TRUE(income_grid_race(9, 2005, 2).offered);
    EXPECT_TRUE(income_grid_race(8, 2004, 2).offered);
    EXPECT_FALSE(income_grid_race(8, 2004, 3).offered);
    EXPECT_TRUE(income_grid_race(3, 2005, 3).offered);
    // A race that isn't offered is still set up: its eight runners label the frames, but no box
    // can be ticked.
    dlg.grid.setup(income_grid_race(8, 2005, 2), 2, tfbets::method::box);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(enabled_row(row), 0u);
    EXPECT_EQ(dlg.item_text(IDC_FRAME_FIRST + 7), "8") << "the labels stay";
    dlg.grid.setup(income_grid_race(10, 2005, 3), 3, tfbets::method::all);
    EXPECT_EQ(enabled_row(0), set_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    click(0, 4);
    // Horse 4 pairs with each of the nine others among ten.
    EXPECT_EQ(dlg.grid.expand().bets.size(), 9u);
}

TEST_F(VoteGrid, TheKindListFollowsTheSaleBitsAndKeepsItsPosition) {
    ui::ListBox& kinds = *dlg.list_box(IDC_KINDS);
    tfvote::fill_kind_list(kinds, 0xFF);
    ASSERT_EQ(kinds.count(), 8);
    kinds.set_cur_sel(5);
    // The item's data is the kind's number, which equals its position only while no kind is left
    // out.
    EXPECT_EQ(tfvote::selected_data(kinds), 5);
    // Without 枠連 and ３連単 the list is shorter; position 5 is now ３連複.
    tfvote::fill_kind_list(kinds, 0xFF & ~0x20 & ~0x01);
    // Kinds 0, 1, 3, 4, 5 and 6 remain, so position 2 is now kind 3 and the kept position 5 is
    // kind 6. Callers must read the kind from the data, not from the position.
    ASSERT_EQ(kinds.count(), 6);
    EXPECT_EQ(kinds.text_at(2), "馬連");
    EXPECT_EQ(kinds.cur_sel(), 5);
    EXPECT_EQ(tfvote::selected_data(kinds), 6);
    // A position past the new end: the first.
    tfvote::fill_kind_list(kinds, 0x80 | 0x40);
    // Only kinds 0 and 1 are left, so the old position 5 no longer exists.
    EXPECT_EQ(kinds.cur_sel(), 0);
    tfvote::fill_kind_list(kinds, 0u);
    // An empty list has no selection to read; -1 can't be mistaken for kind 0.
    EXPECT_EQ(tfvote::selected_data(kinds), -1);

    ui::ListBox& methods = *dlg.list_box(IDC_METHODS);
    tfvote::fill_method_list(methods, 7);
    ASSERT_EQ(methods.count(), 9);
    EXPECT_EQ(methods.text_at(2), "限定流し１");
    EXPECT_EQ(methods.item_data(2), tfbets::method::limited1);
    methods.set_cur_sel(8);
    tfvote::fill_method_list(methods, 5);
    EXPECT_EQ(methods.count(), 5);
    EXPECT_EQ(methods.cur_sel(), 0) << "position 8 is past 馬単's five methods";
    EXPECT_EQ(tfvote::selected_data(methods), 0);
    // Position 3 exists in both lists, so this refill keeps it, unlike the one from position 8.
    methods.set_cur_sel(3);
    tfvote::fill_method_list(methods, 6);
    EXPECT_EQ(methods.cur_sel(), 3);
    EXPECT_EQ(methods.text_at(4), "ﾌｫｰﾒｰｼｮﾝ");
}

}  // namespace
