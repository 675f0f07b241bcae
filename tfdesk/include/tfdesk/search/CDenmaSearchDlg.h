#pragma once
// The race-day dialog (template 180): a year, a race day of it, then a race
// of one of the day's meetings, sent to the main window as WM_OPEN_DENMA
// (race cards, "出馬表検索") or WM_OPEN_RESULT (results, "成績開催日検索").
// The year and day lists are one piece the jockey and stable race-card
// search reuses (RaceDayLists).
#include <functional>
#include <memory>
#include <string>

#include "ui/dialog.h"

class KSearchRace;
class KDayRace;
class KRaceList;
class KMainraceList;
class ZOrivuDI;

namespace tfdesk {

// The text of a race day in the day list: the month and day, one
// full-width digit below 10 and two ASCII digits from 10 ("１月５日",
// "10月12日", "３月20日").
std::string race_day_text(int yyyymmdd);
// The text of a race number in a race list: "%2d".
std::string race_number_text(int race);
// The watch mark of is_checkhj's value: "①" to "⑮", empty for 0.
std::string watch_mark(int value);

// The year combo and day list of a dialog, filled from a day search: the
// years last to first, the days of a year newest first, a pending
// month-day selected once a year has it.
class RaceDayLists {
public:
    RaceDayLists(ui::Dialog& dlg, int year_combo, int day_list);
    ~RaceDayLists();
    RaceDayLists(const RaceDayLists&) = delete;
    RaceDayLists& operator=(const RaceDayLists&) = delete;
    // Years last down to first; the one equal to start_year selected (else
    // the last).
    void fill_years(int first, int last, int start_year);
    int selected_year() const;
    // The days of the search (run for the selected year): newest first; the
    // pending month-day's day selected (and the pending value cleared),
    // else the newest. Answers the day count (0 or less: none).
    int fill_days(KSearchRace& search);
    KMainraceList* selected_day() const;
    int pending_month_day = 0;

    // The years again, first to last: the selected year and day stay
    // selected while they exist (the dialog then lists the year's days).
    void refill_years(int first, int last);
    // What the dialog does once another program has registered data.
    std::function<void()> on_registered;
    // Runs on_registered of every list that exists.
    static void data_registered();

private:
    ui::Dialog& dlg_;
    int year_, day_;
};

class CDenmaSearchDlg : public ui::Dialog {
public:
    enum : int {
        IDC_YEAR = 1514,
        IDC_DAYS = 2950,
        IDC_LIST1 = 2951,
        IDC_HEADER1 = 5092,
        IDC_SHOW_CHECK = 1314,
        IDC_CLOSE_AFTER = 1315,
    };
    // message: WM_OPEN_DENMA or WM_OPEN_RESULT; start: yyyymmdd or 0.
    CDenmaSearchDlg(ui::Window* parent, unsigned message, int start_date);
    ~CDenmaSearchDlg() override;

    bool result_mode() const;
    // The race chosen (null for none).
    KRaceList* chosen() const { return chosen_; }
    // The data context the dialog reads (the program's, unless set).
    void set_context(ZOrivuDI* db) { db_ = db; }

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;

private:
    bool init();
    void year_changed();
    void day_changed();
    void fill_list(int i);
    KRaceList* race_of(int list, int item) const;
    // The years and days again after a registration.
    void reread_years();

    unsigned message_;
    int start_year_;
    int start_month_day_;
    std::unique_ptr<KSearchRace> search_;
    std::unique_ptr<KDayRace> day_;
    KRaceList* chosen_ = nullptr;
    bool show_check_ = false;
    bool filling_ = false;
    ZOrivuDI* db_ = nullptr;
    std::unique_ptr<RaceDayLists> lists_;
};

class CMainFrame;
// The dialog over the parent, modal (the caller ignores its result).
void run_denma_search(ui::Window& parent, unsigned message, int start_date);
// The main frame's 32776 (race cards) and 32777 (results): the message in
// arg, from the latest day.
void denma_search_command(CMainFrame& frame, int message);

}  // namespace tfdesk
