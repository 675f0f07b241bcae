// The race card's 買い目チェック (33078) with the bet check popup
// (KaimeCheckDlg), on the race-card world: the popup beside the grid with
// the grid's order, a scratched runner's boxes off, the codes the vote
// dialog receives, and a field of more than 18 rows refused.
// clang-format off
#include "card_fixture.h"
// clang-format on
#include <QTest>

#include "tfdesk/income/CKaimeCheckDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/dialogs.h"
#include "tfmatrix.h"
#include "ui/controls.h"

namespace {

using namespace cardtest;
using tfdesk::CKaimeCheckDlg;

// Takes the place of the vote dialog and keeps the codes of each add_betcodes call as its own
// batch, so a test can tell one call with several codes from several calls.
struct RecordingVote : tfdesk::VoteDialogLink {
    std::vector<std::vector<std::string>> batches;
    void select_race(const WagerBetRace&) override {}
    void add_betcodes(const char* codes, int count) override {
        std::vector<std::string> b;
        // Codes lie 30 bytes apart, each ended by a NUL: code 1 is read from codes + 30 up to its
        // terminator.
        for (int i = 0; i < count; ++i) b.emplace_back(codes + 30 * i);
        batches.push_back(b);
    }
    void show_normal() override {}
    void destroy_dialog() override {}
};
// make_recording has no argument for the test's object, so it finds it here; this must be set
// before the popup hands over its codes.
RecordingVote* recording = nullptr;
tfdesk::VoteDialogMade make_recording(tfdesk::CMainFrame&, const WagerBetRace*, const tfdesk::VoteOpening&) {
    return {1, recording, {}};
}

class KaimeCheckDlgCard : public CardTest {};

TEST_F(KaimeCheckDlgCard, TheCardsBetCheckOpensBesideTheGridAndHandsTheCodesOn) {
    start_card("kaimecheck-card");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix* grid = f->view()->get_tab_grid(0);
    ASSERT_NE(grid, nullptr);
    // One entry per grid row: the horse's number, negative for a scratched runner.
    const std::vector<int> order = f->view()->bet_check_list(*grid);
    ASSERT_EQ(order.size(), 8u);
    ui::Rect cell;
    ASSERT_TRUE(grid->GetCellRect(1, 5, cell));
    RecordingVote vote;
    recording = &vote;
    tfdesk::set_vote_dialog_maker(make_recording);
    bool seen = false;
    // Registered before the command runs, because the popup is modal and the checks have to happen
    // while it is open. The seen flag proves afterwards that they ran at all.
    when_open<CKaimeCheckDlg>([&](CKaimeCheckDlg& d) {
        seen = true;
        EXPECT_EQ(d.m_rows, 8);
        EXPECT_EQ(d.m_raceCode, cardworld::odds_race);
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(d.m_horse[i], order[i]) << i;
        ui::Rect r = d.window_rect();
        EXPECT_EQ(r.left, cell.right);
        EXPECT_EQ(r.top, cell.top);
        // One 17-pixel row per runner: 8 rows make 136 pixels.
        EXPECT_EQ(r.height(), 8 * 17);
        // The scratched runner's row.
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(d.button(CKaimeCheckDlg::box_id(0, static_cast<int>(i)))->enabled(), order[i] > 0) << i;
        d.combo(CKaimeCheckDlg::IDC_KIND)->set_cur_sel(1);  // 馬連
        d.send(ui::msg::command, ui::make_wparam(CKaimeCheckDlg::IDC_KIND, ui::cbn::sel_change),
               static_cast<ui::LParam>(d.item(CKaimeCheckDlg::IDC_KIND)->handle()));
        // Rows 0 and 1 in both columns, the scratched row clicked too.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8; ++i)
                if (i < 2 || order[static_cast<std::size_t>(i)] < 0) d.button(CKaimeCheckDlg::box_id(c, i))->click();
        // Two marks in each of two columns give four combinations: two pair a horse with itself
        // and drop out, and the other two are the same pair, so one bet is left.
        EXPECT_EQ(d.item_text(CKaimeCheckDlg::IDC_COUNT), "1点");
        QWidget* w = d.widget();
        ASSERT_TRUE(
            w->grab().save(QString::fromStdString((guitest::artefact_dir("bets") / "kaime_check.png").string())));
        d.button(ui::id::ok)->click();
    });
    run(f, tfdesk::ID_DENMA_BETCHECK);
    // Both links are cleared while vote is still alive, since it is a local that nothing may reach
    // after the test.
    tfdesk::set_vote_dialog_maker(nullptr);
    frame().set_vote_dialog(nullptr);
    ASSERT_TRUE(seen);
    ASSERT_EQ(vote.batches.size(), 1u);
    int a = std::min(order[0], order[1]), b = std::max(order[0], order[1]);
    char code[32];
    // After the race code come the kind digit, three two-digit horse fields and a four-digit unit.
    // Horses 5 and 3 give 3, 03, 05, 00 and 0001: the lower number first, the unused third field
    // zero.
    std::snprintf(code, sizeof code, "%s3%02d%02d00%04d", cardworld::odds_race.c_str(), a, b, 1);
    EXPECT_EQ(vote.batches[0], std::vector<std::string>{code});
}

TEST_F(KaimeCheckDlgCard, AFieldOfNineteenRowsIsRefused) {
    start_card("kaimecheck-19");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    // Built by hand, so the row count does not depend on the race in the card world.
    tfdesk::BetCheckRequest request;
    for (int h = 1; h <= 19; ++h) request.horses.push_back(h);
    request.runners = 19;
    request.racecode = cardworld::odds_race;
    bool opened = false;
    // Closes the popup if it opens after all, so the test fails on the flag instead of waiting in
    // a modal loop.
    when_open<CKaimeCheckDlg>([&](CKaimeCheckDlg& d) {
        opened = true;
        d.button(ui::id::cancel)->click();
    });
    // A refusal returns the same value as a cancelled popup, so the opened flag and the message
    // box are needed to tell the two apart.
    EXPECT_EQ(tfdesk::run_kaime_check(*f, &request), ui::id::cancel);
    EXPECT_FALSE(opened);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "19頭以上のレースでは使えません。");
}

}  // namespace
