#pragma once
// The odds dialog (138 "ｵｯｽﾞ"): the odds board of one race with the bet
// kind, order, axis horse and axis place choosers and 更新, which fetches
// fresh odds. The board is the shared odds page; its bet links go to the
// view as WM_TODAY_ADDBETS.
#include <memory>
#include <string>

#include "tfvote/COddsPageWnd.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "ui/dialog.h"

class KDenma;

namespace today {

class CTodayDoc;

class CTodayOddsWnd : public tfvote::COddsPageWnd {
protected:
    // Only bet codes are followed, and as the program's own message.
    ui::Message link_message(int kind) const override;
    // Bet codes while the odds may still be bet on: none once "確定".
    int bet_link_kind() const override;
    // A click: the focus when the page needs a scroll bar, then a bet code
    // to the target under the wait cursor alone (no progress window).
    void on_lbutton_down(unsigned flags, ui::Point p) override;
};

// The odds kinds an update asks for: the boxes' bits (0x01, 0x06, 0x08,
// 0x10, 0x20) less what the race's year and runners do not sell: from 2005
// on fewer than 3 runners drop 0x02 and fewer than 4 drop 0x04; before 2005
// 8 runners or fewer drop 0x06.
int update_odds_kinds(int ticked, int year, int runners);
// The race's odds kinds (0: none) and, when asked, its weights from the
// service, waited for over owner (the progress window with 中止 and Esc,
// tfvote's race_data.h); a failure's words said in a box. True when they
// came; false after a failure's box, without an INET-ID (its box) or when
// the user stopped the wait (nothing said).
bool fetch_card_data(KDenma& card, int kinds, bool weights, ui::Window* owner);

class CTodayOddsDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 138,
        IDC_BOARD_PLACE = 1000,
        IDC_KIND = 1001,
        IDC_ORDER = 1002,
        IDC_AXIS = 1003,
        IDC_FINISH = 1004,
        IDC_UPDATE = 1076,
        IDC_BOARD = 1077,
    };
    CTodayOddsDlg();
    ~CTodayOddsDlg() override;

    // The card of bet race index of the document; the board's links go to
    // target. 0 shown, -1 no card or no odds.
    int open_race(CTodayDoc& doc, int index, ui::Window* target);
    // The document's cards are made again: the card shown is let go at
    // once (its race kept); once they are there, the race's new card is
    // shown, or the dialog hides when the day has it no more.
    void cards_gone();
    void cards_back(CTodayDoc& doc);
    int show_race();
    int reload();
    // 更新: the data selection, then the service; true when fetched.
    bool update();
    CTodayOddsWnd* board() const { return board_.get(); }
    KDenma* card() const { return card_; }

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_size(int type, int cx, int cy) override;
    void on_close() override;
    void on_cancel() override;
    void on_ok() override;

private:
    void chooser_changed(int id);
    void rebuild();
    std::unique_ptr<CTodayOddsWnd> board_;
    KDenma* card_ = nullptr;
    std::string racecode_;  // the race of the card shown
    ui::Window* target_ = nullptr;
    unsigned sale_ = 0;
};

}  // namespace today
