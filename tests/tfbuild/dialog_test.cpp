// The builder dialog on the sample world with the real genetic builder and
// theory store: its buttons, a run and its limits, aborts, the item checks,
// the slider, settings, rank files, saves and closing.
#include <QTest>

#include <cmath>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "build_env.h"
#include "tfbuild/CRaceGroupDlg.h"
#include "tfbuild/dialogs.h"
#include "tfbuild/rules.h"
#include "tfcore/KRaceList.h"
#include "tflogic/theory.h"

using namespace buildtest;
using namespace tfbuild;

namespace {

using BuildDialog = BuildTest;

// The order is part of the contract: enabled_states() answers in it, and the tests patch single
// places by number, 2 for IDC_SAVEINFO and 5 for IDC_SAVETHEORY. The abort button is left out
// because its state runs opposite to these during a computation; it is checked on its own.
const int table_ids[] = {IDC_SELRACE, IDC_LOADINFO, IDC_SAVEINFO, IDC_EXEC,    IDC_AUTORUN, IDC_SAVETHEORY, IDC_OPTION,
                         IDC_SELITEM, ui::id::cancel, IDC_KAIMAX, IDC_TEKIMAX, IDC_LOOPCNT, IDC_RATIO};

// A snapshot as plain ints, so that the states before, during and after a run compare with one ==,
// and an expected state can be made by copying a snapshot and changing one place.
std::vector<int> enabled_states(CMthDlg& d) {
    std::vector<int> out;
    for (int id : table_ids) out.push_back(d.item(id)->enabled());
    return out;
}

// Compared whole with the box's text, line break included, so a change of wording in the dialog
// has to be made here too.
const char* const too_few =
    "理論の作成には、最低10個の理論項目が必要です。\n項目数を増やすか、同一理論項目を使用しないチェックをオフにして下さい。";

// Hands the builder a group of these races through "レース選択".
void deliver(CMthDlg& d, ZOrivuDI* db, const std::vector<std::string>& codes) {
    // The callback is registered before the click that opens the dialog, and holds its own copy of
    // the codes.
    when_open<CRaceGroupDlg>([db, codes](CRaceGroupDlg& g) {
        std::vector<KRaceList> races;
        for (std::string c : codes) races.emplace_back(db, c, false);
        // The pointers are taken in a second loop, after the vector has stopped growing: a
        // reallocation during emplace_back would leave earlier addresses dangling. The races live
        // until the callback ends, so they outlast the click on OK.
        std::vector<KRaceList*> ptrs;
        for (KRaceList& r : races) ptrs.push_back(&r);
        g.AppendRaces(ptrs);
        g.button(ui::id::ok)->click();
    });
    // Callers read the builder straight after this, so the click has to come back with the group
    // already handed over.
    d.button(IDC_SELRACE)->click();
}

// The click returns when the run has ended, which is why callers can check counters and texts on
// the next line. A limit of "0" means no limit, so such a run needs a target, an abort or a close
// to end it.
void run(CMthDlg& d, const char* loopcnt) {
    d.set_item_text(IDC_LOOPCNT, loopcnt);
    d.button(IDC_EXEC)->click();
}

// The widths are part of the expected text: 12.5 and 80 give "[ 12.50%]" and "[  80.00%]", padded
// with blanks to six and seven characters before the percent sign.
std::string done_line(double hit, double ret) { return format("処理は終了しました. 的中率[%6.2f%%] 回収率[%7.2f%%]", hit, ret); }

// Follows one builder from opening through delivery and a run to its close, comparing the
// controls' states at each stage with those of the stage before.
TEST_F(BuildDialog, ButtonsAtOpeningAndARunOnADeliveredGroup) {
    WatchedBuilder* d = open_builder();
    EXPECT_EQ(d->text(), "理論構築");
    for (int id : std::initializer_list<int>{IDC_SELRACE, IDC_OPTION, IDC_SELITEM, IDC_LOADINFO, ui::id::cancel}) EXPECT_TRUE(on(*d, id)) << id;
    for (int id : {IDC_EXEC, IDC_AUTORUN, IDC_SAVETHEORY, IDC_SAVEINFO}) EXPECT_FALSE(on(*d, id)) << id;
    for (int id : std::initializer_list<int>{IDC_ABORT, ui::id::ok, IDC_PROGRESS, IDC_SERIES, IDC_LINE2}) EXPECT_FALSE(shown(*d, id)) << id;
    // The slider runs from 0 to 200, so 100 is its middle and the two weights start at 50 each.
    EXPECT_EQ(d->track_bar(IDC_RATIO)->pos(), 100);
    EXPECT_EQ(d->item_text(IDC_HITWEIGHT), "50");
    EXPECT_EQ(d->item_text(IDC_RETWEIGHT), "50");
    EXPECT_EQ(d->item_text(IDC_LINE1), "");
    d->widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "builder.png").string()));

    std::vector<std::string> two = {ranked_races()[0], ranked_races()[1]};
    deliver(*d, &di_, two);
    EXPECT_EQ(d->item_text(IDC_LINE1), "2個のレースが選択されています。");
    for (int id : {IDC_EXEC, IDC_SELITEM, IDC_AUTORUN}) EXPECT_TRUE(on(*d, id)) << id;
    EXPECT_FALSE(on(*d, IDC_SAVEINFO));
    EXPECT_EQ(d->m_raceCount, 2);
    // Race codes are 12 characters long and lie back to back in the block, so two of them are read
    // as exactly 24 bytes rather than up to a terminator.
    EXPECT_EQ(std::string(d->m_raceCodes, 24), two[0] + two[1]);
    // 1 says that the group's ranks are still to be computed. A completed computation sets it to
    // 0; an aborted one leaves it at 1, as AbortWhileComputingRanks checks.
    EXPECT_EQ(d->m_racesPending, 1);
    // Taken after the delivery, not at opening, because this is the state the run has to restore.
    const std::vector<int> before = enabled_states(*d);

    // While computing, everything is disabled but the abort button.
    std::vector<int> during;
    bool abort_shown = false;
    // Runs inside the computation, while run() below is still on the stack. Later calls return at
    // once, so the snapshot is that of the first call and is not overwritten.
    d->maker->in_calc = [&](int call) {
        if (call != 1) return;
        during = enabled_states(*d);
        abort_shown = shown(*d, IDC_ABORT) && on(*d, IDC_ABORT);
    };
    run(*d, "2");
    EXPECT_EQ(d->maker->calcs, 1);
    EXPECT_EQ(d->maker->execs, 1);
    // A vector of thirteen zeros, one for each entry of table_ids. Had the hook not run, the
    // snapshot would be empty and the comparison would fail as well.
    EXPECT_EQ(during, std::vector<int>(std::size(table_ids), 0));
    EXPECT_TRUE(abort_shown);
    // An ASSERT, because back() on an empty vector two lines down would be undefined.
    ASSERT_EQ(d->maker->generations.size(), 2u);
    const Generation& g = d->maker->generations.back();
    EXPECT_EQ(d->item_text(IDC_LINE1), done_line(g.hit, g.ret));
    // After the run: back to the states before, and the two saves offered.
    std::vector<int> after = enabled_states(*d);
    // Starts from the earlier snapshot, so a control that is not named below must have returned to
    // exactly its former state.
    std::vector<int> expected = before;
    expected[2] = 1;  // 予想情報保存: the ranks were computed here
    // 理論の保存 while the builder holds a theory (two races may give no hit
    // to make one).
    expected[5] = d->maker->hasbest;
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(shown(*d, IDC_ABORT));
    EXPECT_EQ(d->m_racesPending, 0);
    // The unsaved mark follows the theory: a run that found none leaves nothing to lose, and then
    // closing has no reason to ask.
    EXPECT_EQ(d->m_unsaved, d->maker->hasbest ? 1 : 0);
    d->widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "builder-done.png").string()));
    // Answers are queued before the click because the question is put during it. Yes lets the
    // dialog close although the theory was not saved.
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
}

// First the generation limit, then each target on its own. The targets are derived from a
// reference run, so the test needs no fixed rates for the sample data.
TEST_F(BuildDialog, TheGenerationLimitAndTheTwoTargetsEndTheSearch) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    ASSERT_EQ(d->item_text(IDC_LINE1), "予想順位計算結果(ranks.dat)を読み込みました。");
    run(*d, "3");
    ASSERT_EQ(d->maker->generations.size(), 3u);
    std::vector<int> answers;
    for (const Generation& g : d->maker->generations) answers.push_back(g.answer);
    // The callback answers 1 to go on and 0 to stop. With a limit of 3 the third generation is
    // still computed and counted, and its own callback ends the search.
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 0}));
    const Generation last = d->maker->generations.back();
    EXPECT_EQ(d->item_text(IDC_LINE1), done_line(last.hit, last.ret)) << "the callback's rates";
    EXPECT_EQ(d->m_hitRate, last.hit);
    EXPECT_EQ(d->m_returnRate, last.ret);

    // The same seeded search, twelve generations, as the reference.
    d->maker->generations.clear();
    run(*d, "12");
    // A copy, since the maker's list is cleared before each of the target runs below. The clearing
    // is needed because the list grows from run to run.
    const std::vector<Generation> ref = d->maker->generations;
    ASSERT_EQ(ref.size(), 12u);
    struct Target {
        const char* what;
        int id;
        // A pointer to member lets the same loop read the hit rate for one target and the return
        // rate for the other.
        double Generation::*rate;
    } targets[] = {{"hit rate", IDC_TEKIMAX, &Generation::hit}, {"return rate", IDC_KAIMAX, &Generation::ret}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        double best = 0;
        for (const Generation& g : ref) best = std::max(best, g.*t.rate);
        // The fields take whole numbers, so the best rate is cut down: 37.8 gives 37. Rounding up
        // to 38 would aim at a rate that the reference run did not reach, and the unlimited run
        // might not end where expected.
        int target = static_cast<int>(best);
        // A target of 0 stands for no target, so it could not end the search that is started
        // without a generation limit.
        ASSERT_GT(target, 0) << "the sample gives rates to aim at";
        // Index of the first reference generation at or above the target. With rates 10, 25.5 and
        // 37.8 and a target of 37 it ends at 2, so the run below must make 3 generations. This
        // holds because the search is seeded and repeats the reference.
        std::size_t stop = 0;
        while (stop < ref.size() && !(ref[stop].*t.rate >= target)) ++stop;
        ASSERT_LT(stop, ref.size());
        d->maker->generations.clear();
        d->set_item_text(t.id, std::to_string(target));
        // The generation limit is taken off, so that the target alone can end the run.
        run(*d, "0");
        ASSERT_EQ(d->maker->generations.size(), stop + 1) << "ends at the first generation that reaches " << target;
        EXPECT_EQ(d->maker->generations.back().answer, 0);
        // Switches this target off again; otherwise the hit rate could end the run that is meant
        // to test the return rate.
        d->set_item_text(t.id, "0");
    }
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
}

// An abort in this phase leaves no usable ranks: the search is not started, and the next run has
// to compute them from the beginning.
TEST_F(BuildDialog, AbortWhileComputingRanks) {
    WatchedBuilder* d = open_builder();
    deliver(*d, &di_, {ranked_races()[0], ranked_races()[1]});
    const std::vector<int> before = enabled_states(*d);
    d->maker->in_calc = [&](int call) {
        // The abort comes from inside the first call, at a moment when the computation is
        // certainly under way.
        if (call == 1) d->button(IDC_ABORT)->click();
    };
    run(*d, "5");
    EXPECT_EQ(d->item_text(IDC_LINE1), "中断されました.");
    EXPECT_FALSE(d->maker->calculated);
    EXPECT_EQ(d->maker->execs, 0);
    // Compared with the state before the run without a change: no ranks and no theory came out of
    // it, so neither save is offered.
    EXPECT_EQ(enabled_states(*d), before) << "every control back to its state";
    EXPECT_FALSE(shown(*d, IDC_ABORT));
    EXPECT_EQ(d->m_racesPending, 1) << "the ranks are still to be computed";
    EXPECT_EQ(d->m_autoRun, 0);
    // The next run computes them.
    d->maker->in_calc = nullptr;
    run(*d, "1");
    // The counter includes the aborted computation, so 2 means that the second run did compute and
    // did not reuse the partial ranks.
    EXPECT_EQ(d->maker->calcs, 2);
    EXPECT_TRUE(d->maker->calculated);
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
}

// An abort in this phase keeps what the search has found. The line shows the usual closing text
// with the rates, not the abort message of the other phase, and the theory can be saved.
TEST_F(BuildDialog, AbortWhileSearching) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    const std::vector<int> before = enabled_states(*d);
    d->maker->in_exec = [&](int, int generation) {
        // The click comes during the third callback, and that same callback must already answer 0;
        // three recorded generations show that no further one was begun.
        if (generation == 3) d->button(IDC_ABORT)->click();
    };
    run(*d, "0");  // no limit: only the abort ends it
    ASSERT_EQ(d->maker->generations.size(), 3u);
    EXPECT_EQ(d->maker->generations.back().answer, 0);
    const Generation& g = d->maker->generations.back();
    EXPECT_EQ(d->item_text(IDC_LINE1), done_line(g.hit, g.ret));
    std::vector<int> expected = before;
    // Only this place changes. Saving the ranks stays off, because they were loaded from a file
    // and not computed here.
    expected[5] = 1;  // a theory to save
    EXPECT_EQ(enabled_states(*d), expected);
    EXPECT_EQ(d->m_unsaved, 1);
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
}

// A bad limit is reported once, puts the focus on its field and keeps the search from starting.
TEST_F(BuildDialog, LimitsOutOfRangeGetTheLayersMessagesAndNoRun) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    struct Case {
        int id;
        const char* text;
        const char* message;
    } cases[] = {{IDC_LOOPCNT, "100001", "0 から 100000 までの整数を入力してください。"},
                 {IDC_KAIMAX, "-1", "0 から 100000 までの整数を入力してください。"},
                 {IDC_TEKIMAX, "101", "0 から 100 までの整数を入力してください。"},
                 {IDC_LOOPCNT, "三", "整数を入力してください。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes_.seen.clear();
        // A valid generation limit first, so that the field under test is the one at fault. Where
        // that field is IDC_LOOPCNT itself, the next line overwrites this value.
        d->set_item_text(IDC_LOOPCNT, "1");
        d->set_item_text(c.id, c.text);
        d->button(IDC_EXEC)->click();
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(d->maker->execs, 0);
        EXPECT_EQ(ui::Window::focus(), d->item(c.id));
        // 0 lies within the range of all three fields, so the bad text does not cause the refusal
        // in the next case.
        d->set_item_text(c.id, "0");
    }
    // No answer is queued here: no search ran, so there is no unsaved theory to ask about.
    d->button(ui::id::cancel)->click();
}

// Whether ten theory items can be had depends on the flag. With m_sinu on, an item serves once and
// ten usable items are needed; with it off, an item's several candidates count, so nine items can
// be enough. A remake also depends on the number of items in the old theory.
TEST_F(BuildDialog, TheTenItemRefusalsAsATable) {
    // The item with the fewest candidates, for a set of fewer than ten.
    std::map<int, int> per_item;
    // Counts how many candidate conditions each item has in the full list.
    for (const KThItem& c : KTheoryMaker::full_candidates()) ++per_item[c.item.ITEM];
    // 0 means that no item has been taken yet. The comparison is strict and the map runs in
    // ascending order, so of several equally sparse items the lowest number wins.
    int sparse = 0;
    for (auto [item, n] : per_item)
        if (!sparse || n < per_item[sparse]) sparse = item;
    // The last case needs this: with the flag off, a lone item is refused only if its candidates
    // number fewer than ten.
    ASSERT_LT(per_item[sparse], 10);
    struct Case {
        const char* what;
        int sinu;
        int usable;  // items 1 .. usable stay usable; with 0 only `sparse`
        int remake, remake_items;
        bool refused;
    } cases[] = {
        {"flag on, 9 usable", 1, 9, 0, 0, true},
        {"flag on, 10 usable", 1, 10, 0, 0, false},
        {"flag off, 9 usable", 0, 9, 0, 0, false},
        {"remake of a ten-item theory, 5 usable", 0, 5, 1, 10, false},
        {"remake of a ten-item theory, 5 usable, flag on", 1, 5, 1, 10, true},
        {"remake of a nine-item theory, 9 usable", 0, 9, 1, 9, true},
        {"fewer than ten combinations", 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.seen.clear();
        WatchedBuilder* d = open_builder([&](WatchedBuilder& b) {
            b.m_remake = c.remake;
            b.m_remakeItemCount = c.remake_items;
            if (c.remake) {
                b.m_remakeCode = 1;
                b.m_remakeName = "元理論";
            }
        });
        load_ranks(*d);
        // Set after opening, because the dialog loads the stored flag and exclusions when it opens
        // and would overwrite earlier values.
        d->m_sinu = c.sinu;
        // Byte i - 1 belongs to item i, and nonzero excludes it. With usable 9, bytes 0 to 8
        // become 0 and the rest 1; with usable 0, the byte of the sparse item alone stays 0.
        for (int i = 1; i <= 256; ++i) d->m_itemOff[i - 1] = c.usable ? i > c.usable : i != sparse;
        run(*d, "1");
        if (c.refused) {
            EXPECT_EQ(boxes_.texts(), std::vector<std::string>{too_few});
            EXPECT_EQ(d->maker->execs, 0);
        } else {
            EXPECT_TRUE(boxes_.seen.empty());
            EXPECT_EQ(d->maker->execs, 1);
        }
        EXPECT_EQ(shown(*d, IDC_AUTORUN), !c.remake) << "no series when remaking";
        boxes_.answers = {win::id_yes};
        d->button(ui::id::cancel)->click();
    }
}

// The cases build on one another, each starting where the last left the slider: Home to 0, End to
// 200, ten pages of 10 back to 100, three single steps to 97. They cannot be reordered without new
// numbers.
TEST_F(BuildDialog, SliderPositionsGiveLabelsAndWeights) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    ui::TrackBar* track = d->track_bar(IDC_RATIO);
    track->widget()->setFocus();
    struct Case {
        Qt::Key key;
        int presses;
        int pos;
        const char* hit_label;
        const char* ret_label;
        double hit, ret;
    } cases[] = {{Qt::Key_Home, 1, 0, "100", "0", 1.0, 0.0},
                 {Qt::Key_End, 1, 200, "0", "100", 0.0, 1.0},
                 {Qt::Key_PageDown, 10, 100, "50", "50", 0.5, 0.5},
                 {Qt::Key_Left, 3, 97, "52", "48", 0.515, 0.485}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(track->widget(), c.key);
        ASSERT_EQ(track->pos(), c.pos);
        EXPECT_EQ(d->m_ratio, c.pos);
        EXPECT_EQ(d->item_text(IDC_HITWEIGHT), c.hit_label);
        EXPECT_EQ(d->item_text(IDC_RETWEIGHT), c.ret_label);
        run(*d, "1");
        ASSERT_FALSE(d->maker->weights.empty());
        // The weight of the return rate is position / 200 and the hit rate gets the rest: 97 gives
        // 0.485 and 0.515. The labels show whole numbers, 48 and 52, which still add up to 100,
        // while the maker gets the unrounded weights.
        EXPECT_NEAR(d->maker->weights.back().first, c.hit, 1e-12);
        EXPECT_NEAR(d->maker->weights.back().second, c.ret, 1e-12);
        track->widget()->setFocus();
    }
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
}

// Three builders in turn: the first stores its settings on closing, the second must find them, and
// the third, a remake, may store its limits but not its exclusions.
TEST_F(BuildDialog, SettingsAndTheItemBytesRoundTripButNotWhenRemaking) {
    unsigned char pattern[256];
    // Set and clear bytes alternate in threes (1, 0, 0, 1, ...), so a block that is shifted by one
    // byte or filled with a single value would not compare equal.
    for (int i = 0; i < 256; ++i) pattern[i] = static_cast<unsigned char>(i % 3 == 0);
    WatchedBuilder* d = open_builder();
    d->set_item_text(IDC_LOOPCNT, "345");
    d->set_item_text(IDC_KAIMAX, "150");
    d->set_item_text(IDC_TEKIMAX, "25");
    // Moves the three edits into their members. The members set directly below come after it, so
    // that this transfer cannot disturb them.
    ASSERT_TRUE(d->update_data(true));
    std::memcpy(d->m_itemOff, pattern, 256);
    d->m_sinu = 1;
    // The six values differ from one another, so two settings stored under each other's key would
    // show up when they are read back.
    d->m_loop = 7, d->m_sthc = 3, d->m_tht = 40, d->m_thk = 150, d->m_tht2 = 30, d->m_thk2 = 120;
    d->m_name = "朝の理論", d->m_selend = 1, d->m_selparam = 2, d->m_save = 5, d->m_sleep = 12;
    d->button(ui::id::cancel)->click();  // nothing unsaved: no question
    EXPECT_TRUE(boxes_.seen.empty());
    std::string bytes;
    ASSERT_TRUE(win::get_profile_binary("mth", "items", bytes));
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), pattern, 256), 0);

    // A new object, so what it shows can only come from the stored settings.
    WatchedBuilder* again = open_builder();
    EXPECT_EQ(again->m_loopcnt, 345);
    EXPECT_EQ(again->m_kaimax, 150);
    EXPECT_EQ(again->m_tekimax, 25);
    EXPECT_EQ(again->item_text(IDC_LOOPCNT), "345");
    EXPECT_EQ(std::memcmp(again->m_itemOff, pattern, 256), 0);
    EXPECT_EQ(again->m_sinu, 1);
    EXPECT_EQ(again->m_loop, 7);
    EXPECT_EQ(again->m_sthc, 3);
    EXPECT_EQ(again->m_tht, 40);
    EXPECT_EQ(again->m_thk, 150);
    EXPECT_EQ(again->m_tht2, 30);
    EXPECT_EQ(again->m_thk2, 120);
    EXPECT_EQ(again->m_name, "朝の理論");
    EXPECT_EQ(again->m_selend, 1);
    EXPECT_EQ(again->m_selparam, 2);
    EXPECT_EQ(again->m_save, 5);
    EXPECT_EQ(again->m_sleep, 12);
    again->button(ui::id::cancel)->click();

    // A remake's exclusions are the remade theory's, not the user's.
    WatchedBuilder* remake = open_builder([](WatchedBuilder& b) {
        b.m_remake = 1;
        b.m_remakeCode = 1;
        b.m_remakeName = "元理論";
        std::memset(b.m_itemOff, 1, 256);
        b.m_itemOff[4] = 0;
        b.m_remakeItemCount = 10;
    });
    EXPECT_EQ(remake->text(), "理論構築[元理論]");
    remake->set_item_text(IDC_LOOPCNT, "77");
    ASSERT_TRUE(remake->update_data(true));
    remake->button(ui::id::cancel)->click();
    ASSERT_TRUE(win::get_profile_binary("mth", "items", bytes));
    EXPECT_EQ(std::memcmp(bytes.data(), pattern, 256), 0) << "items untouched by the remake";
    // The remake did store its settings; leaving out the item bytes is the exception and not the
    // result of a close that stores nothing.
    EXPECT_EQ(win::get_profile_int("mth", "loopcnt", 0), 77);
}

TEST_F(BuildDialog, RanksSavedLoadedInANewDialogRunWithoutComputing) {
    // The test's literals are CP932; the file system's names UTF-8.
    const fs::path file = root_ / win::cp932_to_utf8("二レース.dat");
    WatchedBuilder* d = open_builder();
    deliver(*d, &di_, {ranked_races()[2], ranked_races()[3]});
    run(*d, "1");
    ASSERT_TRUE(on(*d, IDC_SAVEINFO));
    // Names the file before the click, since the file is asked for while the click is being
    // handled.
    choose_file(file);
    d->button(IDC_SAVEINFO)->click();
    EXPECT_EQ(d->item_text(IDC_LINE1), "予想順位計算結果(二レース.dat)を保存しました。");
    ASSERT_TRUE(fs::exists(file));
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();

    WatchedBuilder* next = open_builder();
    choose_file(file);
    next->button(IDC_LOADINFO)->click();
    EXPECT_EQ(next->item_text(IDC_LINE1), "予想順位計算結果(二レース.dat)を読み込みました。");
    for (int id : {IDC_EXEC, IDC_SELITEM, IDC_AUTORUN}) EXPECT_TRUE(on(*next, id)) << id;
    EXPECT_FALSE(on(*next, IDC_SAVEINFO));
    // The file carries the races themselves, in the order of their delivery, so the new dialog
    // needs no group selected.
    EXPECT_EQ(next->maker->racelist, (std::vector<std::string>{ranked_races()[2], ranked_races()[3]}));
    run(*next, "1");
    // A search without a computation: the loaded ranks count as finished.
    EXPECT_EQ(next->maker->calcs, 0);
    EXPECT_EQ(next->maker->execs, 1);
    EXPECT_FALSE(on(*next, IDC_SAVEINFO)) << "ranks from a file are not offered back";

    // A damaged or foreign file: the message, and the builder as it was.
    boxes_.seen.clear();
    // One file of plain text and one of 1000 zero bytes, both written to the same path. The
    // temporary stream closes at the end of its statement, so the bytes are on disk before the
    // dialog reads them.
    for (std::string bytes : {std::string("not a rank file"), std::string(1000, '\0')}) {
        fs::path bad = root_ / "bad.dat";
        std::ofstream(bad, std::ios::binary) << bytes;
        // Copies taken before the load, because a loader that cleared the lists first and failed
        // afterwards would lose the good ranks already held.
        const std::vector<std::string> races = next->maker->racelist;
        const std::size_t ranks = next->maker->ranks.size();
        choose_file(bad);
        next->button(IDC_LOADINFO)->click();
        EXPECT_EQ(next->maker->racelist, races);
        EXPECT_EQ(next->maker->ranks.size(), ranks);
        EXPECT_TRUE(next->maker->calculated);
    }
    ASSERT_EQ(boxes_.seen.size(), 2u);
    for (const Box& b : boxes_.seen) {
        EXPECT_EQ(b.text, "読み込みでエラーが発生しました。");
        EXPECT_EQ(b.caption, "理論構築");
        EXPECT_EQ(b.flags & win::mb_iconmask, win::mb_iconwarning);
    }
    boxes_.answers = {win::id_yes};
    next->button(ui::id::cancel)->click();
}

// Follows a new theory into the store and to the host, and reads the rows back through a
// connection of the test's own.
TEST_F(BuildDialog, ASavedTheoryReachesTheHostWithItsStoredCode) {
    UserConnection user;
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    run(*d, "2");
    ASSERT_TRUE(on(*d, IDC_SAVETHEORY));
    when_open<CTheoryNameDlg>([](CTheoryNameDlg& n) {
        EXPECT_EQ(n.item_text(IDC_THEORY_NAME), "");
        n.set_item_text(IDC_THEORY_NAME, "テスト理論");
        n.button(ui::id::ok)->click();
    });
    d->button(IDC_SAVETHEORY)->click();
    ASSERT_EQ(host_.saved.size(), 1u);
    // The host is told the code under which the theory was stored, so it serves to find the rows
    // below.
    const int code = static_cast<int>(host_.saved[0]);
    ASSERT_GT(code, 0);
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_EQ(boxes_.seen[0].text, "保存されました。");
    EXPECT_EQ(boxes_.seen[0].caption, "理論構築");
    const std::string c = std::to_string(code);
    EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + c), std::vector<std::string>{"autocrat|テスト理論"});
    EXPECT_EQ(user.rows("select b.NAME from ZQTHCATEGORIES a, ZQTHCATEGORY b where a.CNO=b.CNO and a.CODE=" + c),
              std::vector<std::string>{"最適理論"});
    EXPECT_EQ(user.rows("select count(*) from ZQTHITEMS where CODE=" + c), std::vector<std::string>{"10"});
    EXPECT_EQ(d->m_unsaved, 0);
    // Nothing unsaved: the close asks nothing and reports a manual run.
    boxes_.seen.clear();
    d->button(ui::id::cancel)->click();
    EXPECT_TRUE(boxes_.seen.empty());
    settle();
    // 0 reports that the last run was started by hand; ASeriesIsReportedWhenTheBuilderCloses gets
    // 1 for a series.
    EXPECT_EQ(host_.closed, std::vector<ui::WParam>{0});
}

// Each way of saving is tried twice on the same builder: first with a trigger that makes the store
// fail, then without it. The failed try must leave the database as it was and the theory still
// there to be saved.
TEST_F(BuildDialog, AFailedSaveChangesNothingAndTellsSo) {
    UserConnection user;
    // A theory to remake, with a category and a tag of its own.
    _tagTHEORYMREC m{};
    m.CODE = -1;
    std::strcpy(m.NAME, "元理論");
    std::strcpy(m.UID, "user1");
    _tagTHNAMEREC cat{};
    std::strcpy(cat.TEXT, "芝の理論");
    const char* tags[] = {"芝", "中距離"};
    _tagTHITEMROWREC item{0, 0, 3, 50};
    // The record points at the locals above for its items, categories and tags, so they have to
    // stay alive until store_theory_whole() has returned.
    TheoryWhole w;
    w.master = m;
    w.items = &item;
    w.item_count = 1;
    w.categories = &cat;
    w.category_count = 1;
    w.tags = tags;
    w.tag_count = 2;
    const int old = store_theory_whole(&w);
    ASSERT_GT(old, 0);

    // The store refuses a late step of each save: the category link that
    // marks a new theory or copies the old one's, the parameters of a
    // replaced one.
    const std::string refuse_links =
        "create trigger refuse before insert on ZQTHCATEGORIES begin select raise(abort, 'no'); end";
    // raise(abort) undoes the refused insert alone; rows written by earlier statements stay until
    // they are rolled back, and that is what the comparison of the store tests. Both triggers
    // carry the same name, so one drop statement serves every case.
    const std::string refuse_params =
        "create trigger refuse before insert on ZQTHITEMPARAMS begin select raise(abort, 'no'); end";
    struct Case {
        const char* what;
        int remake;
        // 0 stands for a new theory, where the question is not put and no answer is queued.
        int answer;  // to "新規に保存しますか？"
        const char* caption;
        std::string trigger;
    } cases[] = {{"new", 0, 0, "理論構築", refuse_links},
                 {"remade as new", 1, win::id_yes, "理論再構築", refuse_links},
                 {"replacing", 1, win::id_no, "理論再構築", refuse_params}};
    // The order matters: replacing comes last because it overwrites the old theory, whose category
    // and tags the case before it expects to find copied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedBuilder* d = open_builder([&](WatchedBuilder& b) {
            b.m_remake = c.remake;
            if (c.remake) {
                b.m_remakeCode = old;
                b.m_remakeName = "元理論";
                b.m_remakeItemCount = 10;
            }
        });
        load_ranks(*d);
        run(*d, "1");
        // Created after the run, so that it can hit nothing but the save, and before the snapshot
        // of the store on the next line.
        user.exec(c.trigger);
        const std::vector<std::string> before = user.store();
        boxes_.seen.clear();
        boxes_.answers.clear();
        if (c.answer) boxes_.answers.push_back(c.answer);
        // Replacing keeps the old name, so the name dialog is expected in the other two cases
        // only.
        if (c.answer != win::id_no)
            when_open<CTheoryNameDlg>([](CTheoryNameDlg& n) {
                n.set_item_text(IDC_THEORY_NAME, "失敗する理論");
                n.button(ui::id::ok)->click();
            });
        d->button(IDC_SAVETHEORY)->click();
        EXPECT_EQ(user.store(), before) << "no half-made theory";
        EXPECT_TRUE(host_.saved.empty());
        ASSERT_FALSE(boxes_.seen.empty());
        EXPECT_EQ(boxes_.seen.back().text, "保存でエラーが発生しました。");
        EXPECT_EQ(boxes_.seen.back().caption, c.caption);
        // Still marked as unsaved, so the second try below has a theory to save.
        EXPECT_EQ(d->m_unsaved, 1);
        user.exec("drop trigger refuse");

        // And the same save going through.
        boxes_.seen.clear();
        if (c.answer) boxes_.answers.push_back(c.answer);
        if (c.answer != win::id_no)
            when_open<CTheoryNameDlg>([](CTheoryNameDlg& n) {
                n.set_item_text(IDC_THEORY_NAME, "新理論");
                n.button(ui::id::ok)->click();
            });
        d->button(IDC_SAVETHEORY)->click();
        ASSERT_EQ(host_.saved.size(), 1u);
        const std::string code = std::to_string(host_.saved[0]);
        if (c.answer == win::id_no) {
            // Replacing keeps the code, so references to the old theory stay valid.
            EXPECT_EQ(host_.saved[0], static_cast<ui::WParam>(old));
            EXPECT_EQ(boxes_.seen.back().text, "理論を置き換えました。");
            EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + code),
                      std::vector<std::string>{"user1|元理論"});
            // The old theory was stored with one item; ten show that its items were exchanged,
            // while the two tags on the next line stayed.
            EXPECT_EQ(user.rows("select count(*) from ZQTHITEMS where CODE=" + code), std::vector<std::string>{"10"});
            EXPECT_EQ(user.rows("select count(*) from ZQTHTAGS where CODE=" + code), std::vector<std::string>{"2"});
        } else if (c.remake) {
            // A remake saved as new gets a code of its own, yet takes owner, category and tags
            // from the old theory. A theory built from nothing belongs to "autocrat" instead, as
            // the last branch checks.
            EXPECT_NE(host_.saved[0], static_cast<ui::WParam>(old));
            EXPECT_EQ(boxes_.seen.back().text, "新理論 新理論 として保存されました。");
            EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + code),
                      std::vector<std::string>{"user1|新理論"});
            EXPECT_EQ(user.rows("select b.NAME from ZQTHCATEGORIES a, ZQTHCATEGORY b where a.CNO=b.CNO and a.CODE=" + code),
                      std::vector<std::string>{"芝の理論"});
            EXPECT_EQ(user.rows("select TAG from ZQTHTAGS where CODE=" + code + " order by 1"),
                      (std::vector<std::string>{"芝", "中距離"}));  // bytes
            EXPECT_EQ(d->m_remakeCode, static_cast<int>(host_.saved[0]));
        } else {
            EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + code),
                      std::vector<std::string>{"autocrat|新理論"});
        }
        // The host's list outlives the builder; left full, it would break the next case's checks
        // for no save and for exactly one.
        host_.saved.clear();
        d->button(ui::id::cancel)->click();
    }
}

// No must leave the builder open and the host uninformed; the same close answered with Yes then
// destroys it.
TEST_F(BuildDialog, ClosingWithAnUnsavedTheoryAsksFirst) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    run(*d, "1");
    boxes_.answers = {win::id_no};
    d->button(ui::id::cancel)->click();
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_EQ(boxes_.seen[0].text, "理論構築を終了します。保存していない理論は破棄されます。\nよろしいですか？");
    EXPECT_EQ(boxes_.seen[0].caption, "確認");
    // The second button is the default, so a careless Enter keeps the theory.
    EXPECT_EQ(boxes_.seen[0].flags, win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2);
    EXPECT_TRUE(d->is_created()) << "No stays";
    settle();
    EXPECT_TRUE(host_.closed.empty());
    // The counter is static and runs on through the tests, so the difference is what counts. After
    // the close below, d points to a deleted object and must not be used.
    const int deleted = WatchedBuilder::deleted;
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
    EXPECT_EQ(WatchedBuilder::deleted, deleted + 1) << "the object went with its window";
    settle();
    EXPECT_EQ(host_.closed, std::vector<ui::WParam>{0});
}

// The builder must not be destroyed under its own running search. The close stops the search
// first, and the question and the deletion follow.
TEST_F(BuildDialog, ACloseDuringARunWaitsForTheRun) {
    struct Case {
        const char* what;
        // The two ways differ in kind: one posts a message that waits in the queue, the other
        // sends a key to the widget directly.
        std::function<void(WatchedBuilder&)> close;
    } cases[] = {
        {"close button", [](WatchedBuilder& d) { d.post(ui::msg::close); }},
        {"Esc", [](WatchedBuilder& d) { QTest::keyClick(d.widget(), Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.seen.clear();
        host_.closed.clear();
        WatchedBuilder* d = open_builder();
        load_ranks(*d);
        const int deleted = WatchedBuilder::deleted;
        // Counted here: the builder and its maker are gone after the run.
        int last = 0;
        // The pointer is captured by value, the rest by reference. The hook belongs to the maker
        // and goes with it, while the results stay in the test's locals.
        d->maker->in_exec = [&, d](int, int generation) {
            last = generation;
            if (generation == 2) c.close(*d);
        };
        // Queued before the run, because the question is asked before run() returns.
        boxes_.answers = {win::id_yes};
        run(*d, "0");
        // The run stopped at the callback the close came in; then the close
        // asked its question and was done.
        EXPECT_EQ(last, 2);
        // From here on the checks read locals, the static counter and the fixture, since d is
        // gone.
        EXPECT_EQ(WatchedBuilder::deleted, deleted + 1);
        EXPECT_EQ(boxes_.texts(),
                  std::vector<std::string>{"理論構築を終了します。保存していない理論は破棄されます。\nよろしいですか？"});
        settle();
        EXPECT_EQ(host_.closed, std::vector<ui::WParam>{0});
    }
}

// Unlike a close by the user, this takes the window away in the middle of the search, so there is
// no question, and the theory is lost with the builder.
TEST_F(BuildDialog, TheHostGoingDuringARunEndsItAndTheBuilderAfterIt) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    const int deleted = WatchedBuilder::deleted;
    int generations = 0;
    d->maker->in_exec = [&](int, int generation) {
        generations = generation;
        if (generation == 2) host_.destroy();
    };
    run(*d, "0");
    // One more generation may pass after the second before the search notices; without a limit
    // set, a search that did not notice would go on.
    EXPECT_LE(generations, 3);
    EXPECT_EQ(WatchedBuilder::deleted, deleted + 1) << "deleted once the run had returned";
    EXPECT_TRUE(boxes_.seen.empty()) << "no window to ask over";
}

TEST_F(BuildDialog, ASeriesIsReportedWhenTheBuilderCloses) {
    WatchedBuilder* d = open_builder();
    load_ranks(*d);
    d->set_item_text(IDC_LOOPCNT, "1");
    // Sets up a series of a single run that keeps its parameters. The return rate demanded for
    // saving is far out of reach, so the run ends with its theory unsaved.
    when_open<CAutoRunDlg>([](CAutoRunDlg& a) {
        a.button(IDC_END_RUNS)->click();
        a.set_item_text(IDC_AUTO_LOOP, "1");
        a.button(IDC_PARAM_KEEP)->click();
        a.button(IDC_SAVE_ALWAYS + 4)->click();  // return rate of 99999: nothing saved
        a.set_item_text(IDC_AUTO_THK, "99999");
        a.button(ui::id::ok)->click();
    });
    d->button(IDC_AUTORUN)->click();
    EXPECT_EQ(d->maker->execs, 1);
    EXPECT_EQ(d->m_lastRunAuto, 1);
    // Needed because the series saved nothing, so closing asks about the theory.
    boxes_.answers = {win::id_yes};
    d->button(ui::id::cancel)->click();
    settle();
    EXPECT_EQ(host_.closed, std::vector<ui::WParam>{1});
}

}  // namespace
