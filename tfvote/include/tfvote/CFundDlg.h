#pragma once
// The fund dialog (249 "資金の分配"): spreads a budget over two or more bets
// of the vote list, equally, so that every bet returns the whole budget, or
// so that every bet reaches a return rate, and shows per bet the kind, the
// combination, the odds, the stake, the payout and the rate. "反映" (OK)
// hands the stakes back in the items; the caller writes each into the list
// row its item names. The arithmetic is tfbets' (fund.h).
#include <span>

#include "tfbets/fund.h"
#include "ui/dialog.h"

namespace ui {
class Font;
}

namespace tfvote {

class CFundDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 249,
        IDC_BUDGET = 2331,
        IDC_BUDGET_SPIN = 4576,
        IDC_RATE = 2332,
        IDC_EQUAL = 3972,    // 均等に配分
        IDC_NO_LOSS = 3973,  // 損をしないように
        IDC_TARGET = 3974,   // 目指せ回収率
        IDC_LIST = 2950,
        IDC_CALC = 1200,
        IDC_TOTAL = 1100,
    };
    static constexpr int budget_max = 10000, rate_max = 10000;

    CFundDlg();
    ~CFundDlg() override;

    // The caller's items (at least two); sorted by odds when the dialog
    // opens, their stakes written by 計算. Never freed here.
    void set_items(std::span<tfbets::FundItem> items) { items_ = items; }
    // The list's font (the program's list font); null: the dialog's.
    const ui::Font* list_font = nullptr;

    int m_budget = 1;  // units of 100 yen
    int m_rate = 100;  // percent
    int m_method = 0;  // tfbets::FundMethod

    // 計算: the chosen spreading and the list; false when a field is out of
    // range (nothing computed).
    bool calculate();

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void show_row(int index, const tfbets::FundRow& row);
    std::span<tfbets::FundItem> items_;
};

}  // namespace tfvote
