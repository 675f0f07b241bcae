// The prediction filter dialog, offscreen, over the query library's filter
// table of a copy of the sample world's user folder.
#include <gtest/gtest.h>

#include <cstring>

#include "desk_fixture.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tflogic/userfile.h"
#include "tflogic/yfilter.h"
#include "ui/controls.h"

namespace {

using namespace desktest;
using tfdesk::CYosouFilterDlg;

// Each test changes entries of the live table that get_yfilter() returns, then opens the dialog
// through the frame's command. The callback given to when_open works the dialog, so it has to be
// set before run_command.
class DeskFilter : public DeskTest {};

TEST_F(DeskFilter, PenaltiesShowPositiveAndAreStoredNegated) {
    start("filter-signs");
    std::int32_t* table = get_yfilter();
    ASSERT_NE(table, nullptr);
    table[1] = -7;
    table[0] = 30;
    // A nonzero value other than 1 tells reading from writing: 5 shows as a tick, and OK stores
    // that tick as 1.
    table[23] = 5;
    table[10] = 4321;  // no field of the dialog
    when_open<CYosouFilterDlg>([](CYosouFilterDlg& d) {
        EXPECT_EQ(d.item_text(2332), "7");
        EXPECT_EQ(d.item_text(2331), "30");
        EXPECT_EQ(d.button(CYosouFilterDlg::IDC_FIELD_SIZE)->check(), 1);
        EXPECT_TRUE(save_shot(d, "filter.png"));
        // Only this field is edited. The typed 9 is stored as -9, while entry 0 goes through the
        // dialog unchanged as 30.
        d.set_item_text(2332, "9");
        d.button(ui::id::ok)->click();
    });
    frame().run_command(tfdesk::ID_FILTER);
    EXPECT_EQ(table[1], -9);
    EXPECT_EQ(table[0], 30);
    EXPECT_EQ(table[23], 1) << "the tick is written as 1";
    EXPECT_EQ(table[10], 4321);
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(DeskFilter, ValuesOutsideTheirRangeAreRefusedAndTheDialogStays) {
    start("filter-range");
    std::int32_t* table = get_yfilter();
    table[3] = 4;
    bool stayed = false;
    when_open<CYosouFilterDlg>([&](CYosouFilterDlg& d) {
        // 0 lies just below the lowest accepted value, 1, so OK shows the range message and entry
        // 3 keeps its 4.
        d.set_item_text(2334, "0");
        d.button(ui::id::ok)->click();
        // This must be read in the callback, while the refused dialog is still open; Cancel then
        // closes it so that run_command can return.
        stayed = d.is_created();
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_FILTER);
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes[0].text, "1 から 100 までの整数を入力してください。");
    EXPECT_EQ(table[3], 4);
}

TEST_F(DeskFilter, AFailedSaveKeepsTheDialogOpenAndCancelPutsTheTableBack) {
    start("filter-unwritable");
    std::int32_t* table = get_yfilter();
    table[1] = -7;
    // The file's place is taken by a folder: the save fails.
    std::string user = get_user_folder();
    ASSERT_FALSE(user.empty());
    fs::create_directories(win::to_fs_path(user + "yfilter.dat"));
    bool stayed = false;
    int during = 0;
    when_open<CYosouFilterDlg>([&](CYosouFilterDlg& d) {
        d.set_item_text(2332, "9");
        d.button(ui::id::ok)->click();
        stayed = d.is_created();
        // OK has already written -9 when the save fails, so Cancel has to bring back the -7 from
        // before the dialog opened.
        during = get_yfilter()[1];
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_FILTER);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(during, -9) << "the new values stay in the table for this run";
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "予想ﾌｨﾙﾀｰの保存に失敗しました。");
    EXPECT_EQ(table[1], -7) << "Cancel puts the table back";
}

TEST(DeskFilterFields, EveryFieldHasItsEntryAndRange) {
    int negated = 0;
    for (const auto& f : CYosouFilterDlg::fields) {
        EXPECT_GE(f.entry, 0);
        // The entry is an index into the filter table, so it must stay below filter_values.
        EXPECT_LT(f.entry, filter_values);
        EXPECT_LT(f.min, f.max);
        negated += f.negated;
    }
    EXPECT_EQ(negated, 8);
    EXPECT_EQ(CYosouFilterDlg::fields[0].max, 32767);
}

}  // namespace
