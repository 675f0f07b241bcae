#pragma once
// The data selection dialog (258 "TFWAGERデータ"; the race-day program's
// 137 is the same dialog): which odds kinds, whether the horse weights,
// and whether the race card opens afterwards. The choices live in the
// program's profile (section OPTION); the caller fetches after OK. All six
// data boxes off ends the dialog as Cancel, writing nothing.
#include "ui/dialog.h"

namespace tfvote {

// The choices as the profile holds them (1 = checked).
struct DataChoice {
    int win = 1;        // TFWAGERGTFW: 単・複・枠オッズ
    int quinella = 1;   // TFWAGERGUMAREN: 馬連･ﾜｲﾄﾞオッズ
    int exacta = 1;     // TFWAGERGUMATAN: 馬単オッズ
    int trio = 0;       // TFWAGERGSRF: ３連複オッズ
    int trifecta = 0;   // TFWAGERGTRF: ３連単オッズ
    int weight = 0;     // TFWAGERGWEIGHT: 馬体重
    int show_card = 0;  // GETATSHOWDENMA: データ取得後、出馬表表示

    // Any of the six data choices (the weights count even when hidden).
    bool any_data() const { return win || quinella || exacta || trio || trifecta || weight; }
};
DataChoice read_data_choice();
void write_data_choice(const DataChoice& c);

// The odds kinds of TFWAGER_GetOdds ticked: 1 単・複・枠, 6 馬連・ワイド,
// 8 馬単, 0x10 ３連複, 0x20 ３連単.
int ticked_odds_kinds(const DataChoice& c);
// Those asked for a race's sale bits, by tfbets::odds_kinds_on_sale:
// 馬連・ワイド only while both are sold, ３連単 only while it is sold.
int odds_request_bits(const DataChoice& c, unsigned sale_bits);

class CTfwagerDataSelDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 258,
        IDD_TODAY = 137,
        IDC_WIN = 1314,
        IDC_QUINELLA = 1315,
        IDC_EXACTA = 1316,
        IDC_TRIO = 1317,
        IDC_TRIFECTA = 1318,
        IDC_WEIGHT = 1319,
        IDC_SHOW_CARD = 1320,
    };
    // Reads the choices from the profile.
    explicit CTfwagerDataSelDlg(int template_id = IDD);
    ~CTfwagerDataSelDlg() override;

    DataChoice m_choice;
    int m_hideWeight = 0;  // 1: the weight box is hidden
    int m_showCard = 0;    // 1: the race-card box is shown

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    void on_ok() override;
};

}  // namespace tfvote
