// The bet output dialog (KaimeOutDlg) and the bet check popup
// (KaimeCheckDlg), offscreen on copies of the sample world: the callers'
// flags, what the profile keeps, the codes the marks make, the popup's size
// and opacity, and the codes the main window receives.
#include <gtest/gtest.h>

#include <QTest>

#include <map>

#include "desk_fixture.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/income/CKaimeCheckDlg.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/dialogs.h"
#include "ui/controls.h"

namespace {

using namespace desktest;
using tfdesk::CKaimeCheckDlg;
using tfdesk::CKaimeOutDlg;
using tfdesk::KaimeOutCaller;

// Every file of the test's configuration folder, by name.
std::map<std::string, std::string> config_files() {
    // Maps each path to the file's raw bytes, so comparing two results shows files added, removed
    // or changed. Files are read in binary mode to keep line endings from being translated.
    std::map<std::string, std::string> out;
    const char* home = std::getenv("TURFORA_CONFIG_HOME");
    // Without a folder the map is empty, and two empty maps compare equal; a test that relies on
    // the comparison should first assert that the map holds something.
    if (!home || !fs::exists(home)) return out;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// --- the bet output dialog -------------------------------------------------------

class KaimeOutDlg : public DeskTest {
protected:
    // The state of the controls copied while the dialog is open, since it is closed again by the
    // time look returns.
    struct Seen {
        std::string kinds;  // per kind: 'x' enabled and checked, 'o' enabled, '-' disabled
        bool vote_enabled = false, name_enabled = false;
    };
    // Opens the dialog for a caller, looks, then presses the button.
    Seen look(KaimeOutCaller caller, bool on_sale, int sale, int button = ui::id::cancel,
              const std::function<void(CKaimeOutDlg&)>& work = {}, CKaimeOutDlg* keep = nullptr) {
        // A caller that wants to read the dialog's members after it closes passes its own object
        // in keep; otherwise a local one serves.
        CKaimeOutDlg local;
        CKaimeOutDlg& dlg = keep ? *keep : local;
        dlg.set_caller(caller, on_sale, sale);
        Seen seen;
        when_open<CKaimeOutDlg>([&](CKaimeOutDlg& d) {
            for (int k = 0; k < 8; ++k) {
                ui::Button* b = d.button(CKaimeOutDlg::kind_box(k));
                // Disabled is tested first, so a box that is checked but disabled shows as '-'.
                // Character k of the string belongs to kind box k.
                seen.kinds += !b->enabled() ? '-' : b->check() ? 'x' : 'o';
            }
            seen.vote_enabled = d.button(CKaimeOutDlg::IDC_VOTE)->enabled();
            seen.name_enabled = d.item(CKaimeOutDlg::IDC_NAME)->enabled();
            // Runs after the state is recorded, so the clicks made in work do not show in the
            // returned Seen.
            if (work) work(d);
            d.button(button)->click();
            // The button may leave the dialog open, as OK does with an empty file name. Cancel
            // then ends the modal loop so that do_modal can return.
            if (d.is_created() && d.visible()) d.button(ui::id::cancel)->click();
        });
        dlg.do_modal(&frame());
        return seen;
    }
};

TEST_F(KaimeOutDlg, EachCallersFlagsDecideWhichKindsCanBeChosen) {
    start("kaimeout-flags");
    // 複勝 stored on, 馬連 by default.
    DeskFolder::set_option("KTYPE2", 1);
    struct Case {
        const char* name;
        KaimeOutCaller caller;
        bool on_sale;
        int sale;
        const char* kinds;
        bool vote;
    };
    // The sale mask fits 0x80 >> k for kind box k: clearing 0x20 goes with box 2 and clearing 0x01
    // with box 7. That is the reverse of kind_mask(), where 0x01 is box 0. A mask of 0 means
    // unknown and bars nothing, as the third case shows.
    const Case cases[] = {
        {"simulator: no 複勝, 枠連; the sale kinds take 枠連 and ３連単", KaimeOutCaller::odds_simulator, true,
         0xFF & ~0x20 & ~0x01, "o--xooo-", true},
        {"prediction on sale, no ３連単", KaimeOutCaller::prediction, true, 0xFE, "oxoxooo-", true},
        {"prediction, sale kinds unknown, not on sale", KaimeOutCaller::prediction, false, 0, "oxoxoooo", false},
        {"trifecta: fixed kinds", KaimeOutCaller::trifecta, true, 0xFF, "--------", true},
        {"recommended bets: ３連複 and ３連単 only", KaimeOutCaller::recommend, false, 0xFF, "------oo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // look cancels by default, so no case changes the stored options that the next one starts
        // from.
        Seen s = look(c.caller, c.on_sale, c.sale);
        EXPECT_EQ(s.kinds, c.kinds);
        EXPECT_EQ(s.vote_enabled, c.vote);
        EXPECT_TRUE(s.name_enabled) << "file output is on by default";
    }
    // The masks used above for these two callers bar no kind, so the flags themselves are checked
    // here.
    EXPECT_EQ(tfdesk::kaime_out_caller(KaimeOutCaller::trifecta).fixed_kinds, true);
    EXPECT_EQ(tfdesk::kaime_out_caller(KaimeOutCaller::recommend).sale_kinds, false);
}

TEST_F(KaimeOutDlg, OkKeepsTheChoicesAndWhatCouldNotBeChosenAsStored) {
    start("kaimeout-ok");
    DeskFolder::set_option("KTYPE2", 1);
    // Declared here and passed as keep, because the members are read after the dialog has closed.
    CKaimeOutDlg dlg;
    look(
        KaimeOutCaller::odds_simulator, false, 0, ui::id::ok,
        [](CKaimeOutDlg& d) {
            d.button(CKaimeOutDlg::kind_box(0))->click();  // 単勝 on
            d.button(CKaimeOutDlg::kind_box(3))->click();  // 馬連 off
            // Set directly rather than by a click: the race is not on sale, and the cases not on
            // sale above show this box disabled.
            d.button(CKaimeOutDlg::IDC_VOTE)->set_check(1);
            d.set_item_text(CKaimeOutDlg::IDC_NAME, "\\bets\\out.kmi");
        },
        &dlg);
    // The default of -1 tells a key that was never written from one written as 0, which matters
    // for KTYPE4 below.
    auto option = [](const char* name) { return win::get_profile_int("option", name, -1); };
    EXPECT_EQ(option("KTYPE1"), 1);
    EXPECT_EQ(option("KTYPE2"), 1) << "複勝 could not be chosen and keeps its value";
    EXPECT_EQ(option("KTYPE4"), 0);
    EXPECT_EQ(option("OutputKaimeFile"), 1);
    EXPECT_EQ(option("SendKaime"), 1) << "the choice is kept";
    EXPECT_EQ(dlg.m_sendVote, 0) << "not on sale: nothing is sent this time";
    EXPECT_EQ(win::get_profile_string("OPTION", "OUTFile", ""), "\\bets\\out.kmi") << "the store is case-blind";
    EXPECT_EQ(dlg.m_kinds[1], 1);
    // m_kinds[1] is still 1, yet its bit is left out: the mask is 0x01, not 0x03. Code that
    // outputs bets has to go by kind_mask(), not by m_kinds alone.
    EXPECT_EQ(dlg.kind_mask(), 0x01u) << "単勝 only: 複勝 is never output by the simulator";
    // Fixed kinds: the kinds are not written.
    DeskFolder::set_option("KTYPE1", 7);
    look(KaimeOutCaller::trifecta, true, 0, ui::id::ok);
    EXPECT_EQ(option("KTYPE1"), 7);
}

TEST_F(KaimeOutDlg, CancelLeavesTheProfileByteForByte) {
    start("kaimeout-cancel");
    DeskFolder::set_option("KTYPE3", 1);
    auto before = config_files();
    // Guards the final comparison, which would pass on two empty maps.
    ASSERT_FALSE(before.empty());
    look(KaimeOutCaller::prediction, true, 0xFF, ui::id::cancel, [](CKaimeOutDlg& d) {
        // Every box is toggled, so whichever were on or off at the start, a stray write of the
        // choices would alter the stored files.
        for (int k = 0; k < 8; ++k) d.button(CKaimeOutDlg::kind_box(k))->click();
        d.button(CKaimeOutDlg::IDC_FILE)->click();
        d.set_item_text(CKaimeOutDlg::IDC_NAME, "other.kmi");
    });
    EXPECT_EQ(config_files(), before);
}

TEST_F(KaimeOutDlg, AnEmptyNameWithFileOutputKeepsTheDialogAndWritesNothing) {
    start("kaimeout-empty");
    auto before = config_files();
    // Noted inside the callback, right after the refused OK; once look returns the dialog has been
    // closed in any case.
    bool open_after = false, focus_on_name = false;
    look(KaimeOutCaller::prediction, true, 0, ui::id::ok, [&](CKaimeOutDlg& d) {
        d.set_item_text(CKaimeOutDlg::IDC_NAME, "");
        d.button(ui::id::ok)->click();
        open_after = d.is_created() && d.visible();
        focus_on_name = ui::Window::focus() == d.item(CKaimeOutDlg::IDC_NAME);
        d.button(CKaimeOutDlg::IDC_FILE)->click();  // off: the name no longer matters
        EXPECT_FALSE(d.item(CKaimeOutDlg::IDC_NAME)->enabled());
        EXPECT_FALSE(d.item(CKaimeOutDlg::IDC_BROWSE)->enabled());
        // File output goes back on with the name still empty, so the OK that look presses next is
        // refused as well and look falls back to Cancel. That can add a second message box, which
        // is why only the first one is examined below.
        d.button(CKaimeOutDlg::IDC_FILE)->click();
    });
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(focus_on_name);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes[0].text, "ファイル名を指定してください。");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, 0u);
    EXPECT_EQ(config_files(), before);
}

// --- the bet check popup ---------------------------------------------------------

using Marks = std::array<std::array<bool, tfdesk::check_max_rows>, 3>;
using Horses = std::array<int, tfdesk::check_max_rows>;

// Fills rows from the top and leaves the rest 0, meaning no horse; a negative number is a
// scratched one. The list must fit in check_max_rows.
Horses horses_of(std::initializer_list<int> hs) {
    Horses h{};
    int i = 0;
    for (int v : hs) h[static_cast<std::size_t>(i++)] = v;
    return h;
}

TEST(KaimeCheckCodes, TheMarksMakeEachBetOnceFromDifferentRows) {
    const std::string race = "052008010511";
    // Rows 0 to 4 hold horse 3, horse 5, the scratched 7, horse 9 and no horse; the marks below
    // name these rows, not the horse numbers.
    const Horses h = horses_of({3, 5, -7, 9, 0});
    // Each pair is a column and a row, both from 0. They only set flags, so the order in which a
    // case lists them cannot affect the order of the codes.
    auto marks = [](std::initializer_list<std::pair<int, int>> on) {
        Marks m{};
        for (auto [c, i] : on) m[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = true;
        return m;
    };
    // position is the index in the popup's kind list, which is not the kind digit in the code:
    // positions 0, 1, 3, 4 and 5 give digits 0, 3, 5, 6 and 7.
    struct Case {
        const char* name;
        int position;
        Marks m;
        int unit;
        std::vector<std::string> codes;
    };
    // The literals are split before the unit's four digits. In the first ３連単 case the marks on
    // rows 1, 3 and 0 read horses 5, 9 and 3 column by column, giving 7 05 09 03 0010. ３連複 with
    // rows 3, 1 and 0 finds 9, 5 and 3 and sorts them to 6 03 05 09 0010. Unit 0 leaves the last
    // four digits out altogether.
    const Case cases[] = {
        {"馬連 3 and 5 in both columns: 3-5 once",
         1,
         marks({{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
         2,
         {race + "3030500"
                 "0002"}},
        {"馬単 the same marks: 3>5 and 5>3",
         3,
         marks({{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
         2,
         {race + "5030500"
                 "0002",
          race + "5050300"
                 "0002"}},
        {"単勝 top to bottom, a scratch and a row without a horse never",
         0,
         marks({{0, 3}, {0, 0}, {0, 2}, {0, 4}}),
         1,
         {race + "0030000"
                 "0001",
          race + "0090000"
                 "0001"}},
        {"３連単 one a column on three rows",
         5,
         marks({{0, 1}, {1, 3}, {2, 0}}),
         10,
         {race + "7050903"
                 "0010"}},
        {"３連単 a row in two columns makes nothing", 5, marks({{0, 1}, {1, 1}, {2, 0}}), 10, {}},
        {"３連複 sorted",
         4,
         marks({{0, 3}, {1, 1}, {2, 0}}),
         10,
         {race + "6030509"
                 "0010"}},
        {"ワイド with a scratched partner", 2, marks({{0, 0}, {1, 2}}), 1, {}},
        {"unit 0: no stake", 0, marks({{0, 0}}), 0, {race + "0030000"}},
        {"unit past 9999: held at 9999",
         0,
         marks({{0, 0}}),
         12345,
         {race + "0030000"
                 "9999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole vectors checks the order and the number of codes too, so a bet made
        // twice fails.
        EXPECT_EQ(tfdesk::check_codes(race, c.position, c.m, h, c.unit), c.codes);
    }
}

class KaimeCheckDlg : public DeskTest {
protected:
    // Opens the popup for the horses; work sees it open.
    int run(std::vector<int> horses, const std::function<void(CKaimeCheckDlg&)>& work) {
        // Position, rows, horses and race are all set before do_modal, since the popup is sized
        // and placed from them when it opens.
        CKaimeCheckDlg dlg;
        dlg.m_x = 200;
        dlg.m_y = 120;
        dlg.m_rows = static_cast<int>(horses.size());
        // The copy stops at 18, the most rows the popup takes, while m_rows keeps the full count.
        for (std::size_t i = 0; i < horses.size() && i < 18; ++i) dlg.m_horse[i] = horses[i];
        dlg.m_raceCode = "052008010511";
        when_open<CKaimeCheckDlg>([&](CKaimeCheckDlg& d) {
            work(d);
            // Work that left the popup open gets it cancelled here, or do_modal would not return.
            // After a successful transfer it is already closed, and run returns that result
            // instead.
            if (d.is_created() && d.visible()) d.button(ui::id::cancel)->click();
        });
        return dlg.do_modal(&frame());
    }
    static void click(CKaimeCheckDlg& d, int column, int row) {
        d.button(CKaimeCheckDlg::box_id(column, row))->click();
    }
    static void choose(CKaimeCheckDlg& d, int position) {
        d.combo(CKaimeCheckDlg::IDC_KIND)->set_cur_sel(position);
        // The selection is set from code, so the change command a user's choice would bring is
        // sent by hand; the count and the enabled columns are updated in answer to it.
        d.send(ui::msg::command, ui::make_wparam(CKaimeCheckDlg::IDC_KIND, ui::cbn::sel_change),
               static_cast<ui::LParam>(d.item(CKaimeCheckDlg::IDC_KIND)->handle()));
    }
    static void right_click(CKaimeCheckDlg& d, Qt::KeyboardModifiers mods) {
        QWidget* w = d.widget();
        // Sent to the native window rather than to a widget, so Qt itself finds what lies under
        // the point near the bottom right corner.
        QTest::mouseClick(w->windowHandle(), Qt::RightButton, mods, QPoint(w->width() - 4, w->height() - 3));
    }
};

TEST_F(KaimeCheckDlg, TwelveRowsMakeThePopup204PixelsHighBesideTheGrid) {
    start("kaimecheck-rows");
    std::vector<int> horses;
    // Horse 4 is scratched, which puts the disabled box on row 3, as rows count from 0.
    for (int h = 1; h <= 12; ++h) horses.push_back(h == 4 ? -4 : h);
    run(horses, [](CKaimeCheckDlg& d) {
        ui::Rect r = d.window_rect();
        // 12 rows of 17 pixels.
        EXPECT_EQ(r.height(), 204);
        EXPECT_EQ(r.left, 200);
        EXPECT_EQ(r.top, 120);
        EXPECT_TRUE(d.button(CKaimeCheckDlg::box_id(0, 11))->visible());
        // Boxes exist for all 18 rows whatever the field; those past the last horse are hidden,
        // and the last of them is also checked to be disabled.
        EXPECT_FALSE(d.button(CKaimeCheckDlg::box_id(0, 12))->visible());
        EXPECT_FALSE(d.button(CKaimeCheckDlg::box_id(2, 17))->enabled());
        // Boxes sit on a 17-pixel grid from the popup's corner: column 1 starts at 17, row 5 at 5
        // * 17 = 85.
        EXPECT_EQ(d.button(CKaimeCheckDlg::box_id(1, 5))->window_rect().left - r.left, 17);
        EXPECT_EQ(d.button(CKaimeCheckDlg::box_id(1, 5))->window_rect().top - r.top, 85);
        EXPECT_FALSE(d.button(CKaimeCheckDlg::box_id(0, 3))->enabled()) << "the scratched horse";
    });
}

TEST_F(KaimeCheckDlg, TheCountFollowsClicksAndKindsAndAScratchStaysOut) {
    start("kaimecheck-count");
    // The popup opens on the stored kind, so this decides the selection checked first.
    DeskFolder::set_option("D2IBT", 1);  // 馬連
    run({3, 5, -7, 9}, [](CKaimeCheckDlg& d) {
        EXPECT_EQ(d.combo(CKaimeCheckDlg::IDC_KIND)->cur_sel(), 1);
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "0点");
        click(d, 0, 0);
        click(d, 0, 1);
        click(d, 1, 0);
        click(d, 1, 1);
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "1点") << "3-5 once";
        choose(d, 3);
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "2点") << "3>5 and 5>3";
        // Only column 0 counts now, and its two marked rows make two bets. The figure equals the
        // 馬単 count by coincidence, so the checks on column 1 show that the kind really changed.
        choose(d, 0);
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "2点");
        EXPECT_FALSE(d.button(CKaimeCheckDlg::box_id(1, 0))->enabled()) << "単勝 uses column 1 only";
        EXPECT_TRUE(d.button(CKaimeCheckDlg::box_id(1, 0))->check()) << "the marks stay";
        EXPECT_FALSE(d.button(CKaimeCheckDlg::box_id(0, 2))->enabled());
        // The box is disabled, so the click must neither mark it nor move the count.
        click(d, 0, 2);
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "2点");
    });
    // Stored although run closes the popup with Cancel: the kind does not depend on a transfer.
    EXPECT_EQ(DeskFolder::option("D2IBT", -1), 0) << "the last kind is kept";
}

TEST_F(KaimeCheckDlg, ShiftRightClickAtStepZeroGoesToTenPercentAndAPlainOneWrapsBack) {
    start("kaimecheck-opacity");
    run({1, 2, 3, 4, 5, 6}, [](CKaimeCheckDlg& d) {
        EXPECT_EQ(d.step(), 0);
        EXPECT_EQ(d.opacity(), 255);
        // Shift steps backwards and a plain click forwards, both wrapping round: the steps here go
        // 0, 5, 0, 1, with opacities of 100, 10, 100 and 80 percent.
        right_click(d, Qt::ShiftModifier);
        EXPECT_EQ(d.step(), 5);
        // Integer arithmetic: 2550 / 100 gives 25, so the expected value is truncated, not
        // rounded.
        EXPECT_EQ(d.opacity(), 10 * 255 / 100);
        // Read while the popup is still open, so the step must be stored at the click and not on
        // closing.
        EXPECT_EQ(DeskFolder::option("TRANCNT", -1), 5);
        right_click(d, Qt::NoModifier);
        EXPECT_EQ(d.step(), 0);
        EXPECT_EQ(d.opacity(), 255);
        right_click(d, Qt::NoModifier);
        EXPECT_EQ(d.opacity(), 80 * 255 / 100);
    });
    EXPECT_EQ(DeskFolder::option("TRANCNT", -1), 1);
}

// The unnamed namespace keeps this type and the pointer below private to this file, so another
// test file may define its own under the same names.
struct RecordingVote : tfdesk::VoteDialogLink {
    std::vector<std::vector<std::string>> batches;
    void select_race(const WagerBetRace&) override {}
    void add_betcodes(const char* codes, int count) override {
        std::vector<std::string> b;
        // The caller's buffer holds one code per 30 bytes, so count slots are read and each string
        // ends at its own NUL.
        for (int i = 0; i < count; ++i) b.emplace_back(codes + 30 * i);
        batches.push_back(b);
    }
    void show_normal() override {}
    void destroy_dialog() override {}
};
RecordingVote* recording = nullptr;
tfdesk::VoteDialogMade make_recording(tfdesk::CMainFrame&, const WagerBetRace*, const tfdesk::VoteOpening&) {
    return {1, recording, {}};
}

TEST_F(KaimeCheckDlg, TransferHandsTheCodesToTheMainWindowAndKeepsTheUnit) {
    start("kaimecheck-transfer");
    RecordingVote vote;
    recording = &vote;
    // Installed before the popup opens, so that the transfer reaches vote instead of a real vote
    // dialog.
    tfdesk::set_vote_dialog_maker(make_recording);
    // Nothing marked: the popup says so and stays.
    int r = run({3, 5, 9}, [&](CKaimeCheckDlg& d) {
        // With no marks OK must not close the popup, because the rest of this callback goes on
        // working in the same one.
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(d.visible());
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, "有効な買い目はありませんでした。");
        EXPECT_EQ(folder->boxes[0].caption, "");
        EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
        choose(d, 5);
        // Rows 2, 0 and 1 in columns 0, 1 and 2 are horses 9, 3 and 5. ３連単 keeps that order, so
        // the code ends 7 09 03 05, and the unit typed below adds 0003.
        click(d, 0, 2);
        click(d, 1, 0);
        click(d, 2, 1);
        d.set_item_text(CKaimeCheckDlg::IDC_UNIT, "3");
        d.button(ui::id::ok)->click();
    });
    // The maker and the main window's link are reset before the assertions, so a failed ASSERT
    // cannot leave them pointing at the local vote.
    tfdesk::set_vote_dialog_maker(nullptr);
    frame().set_vote_dialog(nullptr);
    // run cancels a popup that is still open, so this result shows that the second OK closed it.
    EXPECT_EQ(r, ui::id::ok);
    ASSERT_EQ(vote.batches.size(), 1u);
    EXPECT_EQ(vote.batches[0], std::vector<std::string>{"05200801051170903050003"});
    EXPECT_EQ(DeskFolder::option("BETMONEY", -1), 3);
}

TEST(BetTemplates, TheBetAndIncomeDialogsHaveNoFaults) {
    // There is no desk fixture in this test, so the application is set up here before the
    // templates are examined.
    guitest::app();
    // Counts the templates found: if either dialog were not registered, the loop would skip it
    // silently and pass.
    int seen = 0;
    for (const ui::DialogTemplate* t : ui::registered_templates()) {
        if (t->id != CKaimeOutDlg::IDD && t->id != CKaimeCheckDlg::IDD) continue;
        ++seen;
        // Compared with an empty list rather than tested for emptiness, so a failure prints the
        // faults themselves.
        EXPECT_EQ(ui::template_faults(*t), std::vector<std::string>{}) << t->id;
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
