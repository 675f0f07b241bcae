// The data selection dialog, offscreen: its first-use choices, the boxes
// the caller hides, all six data boxes off as Cancel with nothing written,
// and the odds kinds asked of the service for a race's sale bits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui_support.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "ui/controls.h"
#include "when_open.h"
#include "win/registry.h"

namespace {

using tfvote::CTfwagerDataSelDlg;
using tfvote::DataChoice;

// The tests open the real dialog through run(), do their clicks in a callback while it is up, then
// compare the code do_modal() returned with the values left under "OPTION" in the profile. The
// last test needs no dialog and calls odds_request_bits() directly.
class DataSelDlg : public testing::Test {
protected:
    // The key and profile name are set before a test builds its dialog, so its reads and writes go
    // to this place. The tests count on an empty OPTION section at their start: a leftover value
    // would change the boxes ticked at opening.
    void SetUp() override {
        guitest::app();
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("Tfdesk");
    }
    // The callback is registered before do_modal(), which returns only once the dialog has ended.
    // Each callback therefore has to click OK itself.
    int run(CTfwagerDataSelDlg& dlg, const std::function<void(CTfwagerDataSelDlg&)>& work) {
        guitest::when_open<CTfwagerDataSelDlg>([&](CTfwagerDataSelDlg& d) { work(d); });
        return dlg.do_modal();
    }
    static bool checked(CTfwagerDataSelDlg& d, int id) { return d.button(id)->check() == 1; }
    static bool shown(CTfwagerDataSelDlg& d, int id) { return d.item(id)->visible(); }
    // The six data boxes come first and the card box last, the order that want[] in the next test
    // follows. Being static, the array can be used in lambdas that capture nothing.
    static const int boxes[7];
};
const int DataSelDlg::boxes[7] = {CTfwagerDataSelDlg::IDC_WIN,      CTfwagerDataSelDlg::IDC_QUINELLA,
                                  CTfwagerDataSelDlg::IDC_EXACTA,   CTfwagerDataSelDlg::IDC_TRIO,
                                  CTfwagerDataSelDlg::IDC_TRIFECTA, CTfwagerDataSelDlg::IDC_WEIGHT,
                                  CTfwagerDataSelDlg::IDC_SHOW_CARD};

TEST_F(DataSelDlg, TheFirstUseOffersWinQuinellaAndExactaAndOkWritesTheChoices) {
    CTfwagerDataSelDlg dlg;
    // Asks for the card box; the hidden-weight test leaves this unset and expects the box hidden.
    dlg.m_showCard = 1;
    int r = run(dlg, [](CTfwagerDataSelDlg& d) {
        const bool want[7] = {true, true, true, false, false, false, false};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(checked(d, boxes[i]), want[i]) << boxes[i];
        EXPECT_TRUE(shown(d, CTfwagerDataSelDlg::IDC_WEIGHT));
        EXPECT_TRUE(shown(d, CTfwagerDataSelDlg::IDC_SHOW_CARD));
        EXPECT_EQ(d.text(), "TFWAGERデータ");
        // Each click flips a box: trifecta and the card go on, quinella goes off.
        d.button(CTfwagerDataSelDlg::IDC_TRIFECTA)->click();
        d.button(CTfwagerDataSelDlg::IDC_SHOW_CARD)->click();
        d.button(CTfwagerDataSelDlg::IDC_QUINELLA)->click();
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(r, ui::id::ok);
    struct Key {
        const char* name;
        int want;
    };
    // In the order of boxes[], the starting 1,1,1,0,0,0,0 has become 1,0,1,0,1,0,1. Boxes that are
    // off are written as 0, which the default of -1 tells apart from a missing key.
    const Key keys[] = {{"TFWAGERGTFW", 1},  {"TFWAGERGUMAREN", 0}, {"TFWAGERGUMATAN", 1}, {"TFWAGERGSRF", 0},
                        {"TFWAGERGTRF", 1},  {"TFWAGERGWEIGHT", 0}, {"GETATSHOWDENMA", 1}};
    for (const Key& k : keys) EXPECT_EQ(win::get_profile_int("OPTION", k.name, -1), k.want) << k.name;
    const DataChoice c = tfvote::read_data_choice();
    EXPECT_EQ(c.quinella, 0);
    EXPECT_EQ(c.trifecta, 1);
}

TEST_F(DataSelDlg, AllSixDataBoxesOffEndsAsCancelAndWritesNothing) {
    CTfwagerDataSelDlg dlg;
    int r = run(dlg, [](CTfwagerDataSelDlg& d) {
        // These three are the ones ticked at first use, so one click each leaves no data box on.
        for (int id : {CTfwagerDataSelDlg::IDC_WIN, CTfwagerDataSelDlg::IDC_QUINELLA, CTfwagerDataSelDlg::IDC_EXACTA})
            d.button(id)->click();
        // The card box does not count as data: even ticked, it does not keep OK from ending as
        // Cancel.
        d.button(CTfwagerDataSelDlg::IDC_SHOW_CARD)->set_check(1);
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(r, ui::id::cancel);
    for (const char* k : {"TFWAGERGTFW", "TFWAGERGUMAREN", "TFWAGERGUMATAN", "GETATSHOWDENMA"})
        EXPECT_EQ(win::get_profile_int("OPTION", k, -1), -1) << k << " was written";
}

TEST_F(DataSelDlg, AHiddenWeightChoiceStillCountsAndTheCardBoxIsHidden) {
    // Stored before the dialog is built, so the weight box starts ticked although the user cannot
    // see it.
    win::write_profile_int("OPTION", "TFWAGERGWEIGHT", 1);
    CTfwagerDataSelDlg dlg;
    dlg.m_hideWeight = 1;
    int r = run(dlg, [](CTfwagerDataSelDlg& d) {
        EXPECT_FALSE(shown(d, CTfwagerDataSelDlg::IDC_WEIGHT));
        EXPECT_FALSE(shown(d, CTfwagerDataSelDlg::IDC_SHOW_CARD));
        // Only the hidden weight box is left on, and that is enough for OK to stay OK.
        for (int id : {CTfwagerDataSelDlg::IDC_WIN, CTfwagerDataSelDlg::IDC_QUINELLA, CTfwagerDataSelDlg::IDC_EXACTA})
            d.button(id)->click();
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(r, ui::id::ok);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -1), 0);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGWEIGHT", -1), 1);
}

TEST_F(DataSelDlg, TheOddsKindsAskedForARacesSaleBits) {
    struct Case {
        DataChoice c;
        unsigned sale;
        int bits;
    };
    // A default DataChoice has win, quinella and exacta on, so only trio and trifecta are added
    // here.
    DataChoice all;
    all.trio = all.trifecta = 1;
    DataChoice none;
    none.win = none.quinella = none.exacta = 0;
    DataChoice only_quinella = none;
    only_quinella.quinella = 1;
    // The race card's and the race day's rule: 馬連･ﾜｲﾄﾞ (0x06, one page
    // pair) only when both 馬連 (0x10) and ワイド (0x08) sell, ３連単 only
    // when it (0x01) sells.
    const Case cases[] = {
        {all, 0xFF, 0x3F},
        {all, 0xEE, 0x19},
        {all, 0xFE, 0x1F},
        {all, 0xEF, 0x39},
        {only_quinella, 0x18, 0x06},
        {only_quinella, 0x10, 0x00},
        {only_quinella, 0x08, 0x00},
        {none, 0xFF, 0x00},
        {DataChoice{}, 0xFF, 0x0F},
    };
    // For example, all choices at 0xFF give 0x3F; sale bits 0xEE lack 0x10 and 0x01, which takes
    // away 0x06 and 0x20 and leaves 0x19.
    for (const Case& k : cases) EXPECT_EQ(tfvote::odds_request_bits(k.c, k.sale), k.bits) << std::hex << k.sale;
}

}  // namespace
