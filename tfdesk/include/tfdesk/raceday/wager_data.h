#pragma once
// The service data dialog (267 "TFWAGERデータの取得"): the races of today
// and the next days as the betting service lists them, three meetings side
// by side; for the chosen races the odds of the ticked kinds and the horse
// weights are fetched into the betting client's cache (実行), or their race
// cards opened (出馬表). The pause between two races is a step of the
// dialog (a one-shot timer, or a test's hook) with the buttons off, never a
// wait.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tfwager.h"
#include "ui/dialog.h"

namespace tfdesk {

class CTfwagerDataDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 267,
        IDC_LABEL_FIRST = 5092,  // 5092-5094
        IDC_LIST_FIRST = 2950,   // 2950-2952
        IDC_DAY = 1514,
        IDC_SELECT_ALL = 1200,
        IDC_SELECT_NONE = 1201,
        IDC_CARDS = 1202,
        IDC_WIN = 1314,
        IDC_QUINELLA = 1315,
        IDC_EXACTA = 1316,
        IDC_TRIO = 1317,
        IDC_WEIGHT = 1318,
        IDC_TRIFECTA = 1319,
    };
    static constexpr int max_days = 4, max_meetings = 10, max_races = 12, capacity = 240;

    explicit CTfwagerDataDlg(ui::Window* parent = nullptr);
    ~CTfwagerDataDlg() override;

    // Before do_modal: ask 1 asks and fetches the service's menu, 0 reads
    // its cache. The races listed; 0 none; -1 after a message.
    int load_races(int ask);
    int day_count() const { return days_; }
    // The meeting label of a day's meeting ("" when none).
    const std::string& meeting_label(int day, int meeting) const;
    // A run over the selected races of the chosen day (0 実行, 1 出馬表).
    void run(int cards);
    bool running() const { return !queue_.empty(); }

    // Where a pause between two races goes: a test resumes it by hand.
    using PauseHook = std::function<void(unsigned ms, std::function<void()> resume)>;
    static void set_pause_hook(PauseHook hook);

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;
    void on_timer(std::uintptr_t id) override;

private:
    void show_day(int day);
    int fetch_race(const WagerBetRace& race, int kinds);
    void step();
    void finish(bool whole);
    void enable_buttons(bool on);
    int message(const std::string& text, const char* caption, unsigned flags);

    ui::Window* parent_;
    std::vector<WagerBetRace> races_;
    int count_ = 0, days_ = 0;
    std::array<std::string, max_days * max_meetings> meetings_;
    // The record of each slot (day, meeting, race), -1 for none: every
    // item carries its own record.
    std::array<int, max_days * max_meetings * max_races> slots_{};
    std::array<std::string, max_days * max_meetings * max_races> labels_, details_;
    std::vector<int> queue_;
    std::size_t next_ = 0;
    int kinds_ = 0;
    int wait_ = 0;
};

}  // namespace tfdesk
