#pragma once
// The income input dialog (279 "収支入力"): a race day, racecourse and race,
// a kind and a method, ticks in the horse grid and an amount; 追加 adds every
// combination the ticks make as a bought ticket. The day's tickets are
// listed with their expected payouts, and can be deleted. Changes go to the
// process's ticket table at once through the dialog's KBet; OK writes the
// book (commit), 閉じる reloads it (rollback). The dialog is modal to every
// window of the program: the vote dialog's book write would otherwise save
// these tickets before OK.
#include <memory>
#include <string>
#include <vector>

#include "tfcore/KBet.h"
#include "tfvote/vote_grid.h"
#include "ui/dialog.h"

class KDayRace;
class KRaceList;

namespace tfdesk {

class CMainFrame;

// One line of the day's list.
struct TicketRow {
    int no = 0;
    KBetRec rec;
    double expected = 0;  // tens of yen; -1 invalid, 2147483647 no odds
    double low = 0, high = 0;
    int day = 0, place = 0, race = 0, ticket = 0;
    int race_no = 0;
    std::string place_name;  // at most 15 bytes
};
// The list's texts of a line: 場所, Ｒ, 種別, 買い目, 金額, 予想配当.
std::vector<std::string> ticket_texts(const TicketRow& row);
// The kinds the kind list offers for a race of runners in a year.
bool income_kind_offered(int kind, int runners, int year);

class CSyuushiInputDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 279,
        IDC_YEAR = 1514,
        IDC_DAY = 1515,
        IDC_PLACE = 1516,
        IDC_RACE = 1517,
        IDC_KIND = 2954,
        IDC_METHOD = 2951,
        IDC_HORSE_NUMBER_FIRST = 5110,  // 5110-5128 "1".."18" (not 5112)
        IDC_CLEAR = 1203,
        IDC_AMOUNT = 2331,
        IDC_ADD = 1200,
        IDC_DELETE = 1201,
        IDC_DELETE_ALL = 1202,
        IDC_LIST = 2950,
        IDC_TOTAL = 5112,
    };
    CSyuushiInputDlg();
    ~CSyuushiInputDlg() override;

    int m_amount = 1;  // units of 100 yen

    // What the dialog holds (tests and the benchmark read it).
    const std::vector<TicketRow>& rows() const { return rows_; }
    tfvote::VoteGrid& grid() { return grid_; }
    KBet* bet() const { return bet_.get(); }
    // 追加, 削除 and 全削除 as their buttons run them.
    void add();
    void remove_selected();
    void remove_all();

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;
    void on_cancel() override;

private:
    void year_changed();
    void day_changed();
    void place_changed();
    void race_changed();
    void kind_changed();
    void method_changed();
    void apply_method();
    void refresh_list();
    void fill_list();
    int year() const;
    int runners() const;
    KRaceList* current_race() const;
    void message(const char* text, const char* caption, unsigned flags);

    std::unique_ptr<KBet> bet_;
    KDayRace* day_ = nullptr;
    int day_index_ = -1;
    std::vector<TicketRow> rows_;
    int selected_ = -1;
    tfvote::VoteGrid grid_;
    // The book did not load (kept aside as kbet.bad): never written over.
    bool book_bad_ = false;
};

// The main frame's 32789 and 32790.
void run_syuushi_input(CMainFrame& frame, int arg);
void run_syuushi_view(CMainFrame& frame, int arg);
// 32789 is refused while the vote dialog votes.
inline constexpr const char* vote_running_text = "TFWAGER投票の実行中は収支入力を行えません。";

}  // namespace tfdesk
