#pragma once
// The refund dialog (253 "払戻情報", modal, resizable): the day's refunds as
// the betting service publishes them, one table per race laid out meeting
// by meeting on a page ("払戻一覧"), and the day's bought tickets with what
// each brings back ("当日収支"). "最新の払戻情報を取得" fetches the refunds
// again and rebuilds both.
//
// The main program constructs it alone and calls load_races (the cached
// vote menu first, the service only after the user agrees). The race-day
// program hands it the day's race table (borrowed, never freed here) and
// its icon on its own template 136.
#include <memory>
#include <string>
#include <vector>

#include "tfbets/settle.h"
#include "tfwager.h"
#include "ui/dialog.h"

class CPageWnd;

namespace ui {
class Bitmap;
class Font;
}  // namespace ui

namespace tfvote {

class CRefundDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 253,
        IDD_TODAY = 136,
        IDC_VIEW_PAGE = 3972,
        IDC_VIEW_LIST = 3973,
        IDC_FETCH = 1200,
        IDC_LIST = 2951,
        IDC_PAGE = 2952,
    };
    static constexpr const char* title = "払戻情報";
    // The page shows at most this many meetings of this many races.
    static constexpr int max_meetings = 3;
    static constexpr int max_slots = 12;

    // The main program's dialog; list_font: the program's shared 9-point
    // "ＭＳ ゴシック" (null: the dialog's own).
    explicit CRefundDlg(const ui::Font* list_font = nullptr);
    // The race-day program's: the day's races (copied), the program's icon.
    CRefundDlg(const WagerBetRace* races, int count, const ui::Bitmap* icon, const ui::Font* list_font = nullptr);
    ~CRefundDlg() override;

    // Before do_modal (main program): > 0 races with a local race card, 0
    // none (the dialog is not shown), -1 an error already reported.
    int load_races();

    // The combination of a refund kind as the lists write it.
    static std::string combination_text(tfbets::RefundKind kind, std::int32_t code);
    // The racecourse name of the service's place 1-10 ("" otherwise).
    static const char* course_name(int place);

    // The button 1200: asks, fetches, rebuilds (true when fetched).
    bool fetch_refunds();
    // What the dialog shows (tests read it).
    int view() const { return view_; }
    CPageWnd* page_window() const { return page_.get(); }
    const std::vector<tfbets::Settlement>& settlements() const { return settled_; }
    ui::Size minimum_size() const { return min_size_; }
    int race_count() const { return count_; }

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_size(int type, int cx, int cy) override;
    void on_get_min_max_info(ui::MinMaxInfo& info) override;

private:
    int load(bool online);
    void show_view(int view);
    void build_refund_page();
    void fill_ticket_list();
    void layout();
    int message(const std::string& text, const char* caption, unsigned flags);
    void show_service_error();

    const ui::Font* list_font_;
    const ui::Bitmap* icon_ = nullptr;
    int view_ = 0;
    std::unique_ptr<CPageWnd> page_;
    std::vector<_tagBUYTICKETREC> tickets_;
    std::vector<tfbets::Settlement> settled_;
    ui::Size min_size_{};
    std::vector<WagerBetRace> own_;  // the dialog's races, its own copy
    const WagerBetRace* races_ = nullptr;
    int count_ = 0;
    int year_ = 0;
};

}  // namespace tfvote
