#pragma once
// The jockey and stable race-card search (template 226, "出馬表検索"): a
// year and a race day (the race-day dialog's lists), the jockeys or the
// stables with runners that day, and the races of the one chosen; 表示
// opens the race card (WM_OPEN_DENMA with its RaceCode and a race row made
// for the send). Each race row keeps the index of its entry, so a race card
// that cannot be fetched leaves no row and never shifts a later row onto
// another race.
#include <memory>
#include <string>

#include "ui/dialog.h"

class KSearchDenma;
class ZOrivuDI;
struct _tagDENMASJSREC;

namespace tfdesk {

class CMainFrame;
class RaceDayLists;

class CDenmaFindDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 226,
        IDC_YEAR = 1514,
        IDC_DAYS = 2950,
        IDC_KIND = 2951,
        IDC_PEOPLE = 2952,
        IDC_RACES = 2953,
        IDC_CLOSE_AFTER = 1315,
    };
    explicit CDenmaFindDlg(ui::Window* parent);
    ~CDenmaFindDlg() override;

    // The data context the dialog reads (the program's, unless set).
    void set_context(ZOrivuDI* db) { db_ = db; }

    // The jockeys or stables of the day shown (0 when none).
    int person_count() const;
    // The chosen rows (-1: none) and the entry the chosen race row stands
    // for.
    int person_row() const { return person_row_; }
    int race_row() const { return race_row_; }
    int chosen_entry() const;

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;

private:
    bool init();
    void year_changed();
    void day_changed();
    void list_races(int person);
    const _tagDENMASJSREC* person(int row) const;
    void release_result();

    ZOrivuDI* db_ = nullptr;
    std::unique_ptr<KSearchDenma> search_;
    std::unique_ptr<RaceDayLists> lists_;
    void* result_ = nullptr;  // RecordArray of _tagDENMASJSREC
    int person_row_ = -1;
    int race_row_ = -1;
};

// The menu command 32885: the dialog over the main frame.
void run_denma_find(CMainFrame& frame, int);

}  // namespace tfdesk
