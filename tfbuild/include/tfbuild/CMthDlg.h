#pragma once
// The theory builder "理論構築": a modeless dialog in which the user picks a
// group of past races, lets the genetic builder evolve a theory over them
// while its rates show per generation, and saves the theories into the
// user's theory store; also the automatic series that repeats the build
// with changing weights and saves what meets a rule.
//
// The host (the theory editor) allocates it with new, sets the first six
// members, calls CreateDlg and forgets the pointer on WM_USER+202; the
// object deletes itself once its window is gone. To the host it sends
// WM_USER+201 (wParam: the code of a theory just saved) and posts
// WM_USER+202 when it closes (wParam: 1 after an automatic run).
#include <cstdint>
#include <optional>
#include <string>

#include "tfcore/KTheoryMaker.h"
#include "tfcore/KTheoryOption.h"
#include "ui/dialog.h"

class ZOrivuDI;
class KTheory;

class CMthDlg : public ui::Dialog {
public:
    // To the host.
    static constexpr ui::Message WM_THEORY_SAVED = ui::msg::user + 201;  // sent
    static constexpr ui::Message WM_BUILDER_CLOSED = ui::msg::user + 202;  // posted

    explicit CMthDlg(ui::Window* parent = nullptr);
    ~CMthDlg() override;

    // Creates the window under the parent; non-zero on success.
    int CreateDlg(ui::Window* parent);

    // The builder's progress callback (on the dialog whose run is on).
    static int callback(int pos, int total, const char* text, int generation, double hitRate, double returnRate);

    // ---- written by the host before CreateDlg ----
    ZOrivuDI* m_pDB = nullptr;
    unsigned char m_itemOff[256] = {};  // byte i - 1 non-zero: item i left out
    int m_remakeCode = -1;
    std::string m_remakeName;
    int m_remake = 0;
    int m_remakeItemCount = 0;
    // ---- the dialog's state ----
    int m_loopcnt = 1000;
    int m_kaimax = 0;
    int m_tekimax = 0;
    int m_ratio = 100;
    double m_returnRate = 0, m_hitRate = 0;
    double m_maxReturnRate = 0, m_maxHitRate = 0;
    int m_savedCount = 0;
    int m_runCount = 0;
    int m_linearPos = 0;
    int m_infoLoaded = 0;
    int m_abort = 0;
    struct CtrlState {
        int enabled;
        int id;
    };
    CtrlState m_ctrlState[20] = {};
    int m_racesPending = 0;
    KTheoryMaker* m_pMaker = nullptr;
    char* m_raceCodes = nullptr;
    int m_raceCount = 0;
    int m_unsaved = 0;
    int m_sinu = 0;
    int m_loop = 20, m_sthc = 5, m_tht = 100, m_thk = 2000, m_tht2 = 100, m_thk2 = 2000;
    std::string m_name;
    int m_selend = 0, m_selparam = 0, m_save = 0, m_sleep = 0;
    int m_autoRun = 0;
    int m_lastRunAuto = 0;

    static CMthDlg* s_pCurrent;

    // A fixed seed for the weight draws of every later automatic run, in
    // place of the time.
    void setseed(std::uint32_t seed) { fixed_seed_ = seed; }
    // A run is on (the builder is computing or searching).
    bool running() const { return running_; }

    // The message handlers, public as the command map reaches them.
    void OnSelRace();
    void OnExec();
    void OnLoadInfo();
    void OnSaveInfo();
    void OnSaveTheory();
    void OnAbort();
    void OnOption();
    void OnAutoRun();
    void OnSelItem();

protected:
    // The builder of a new race group (tests watch it through a subclass).
    virtual KTheoryMaker* NewMaker();

    bool on_init_dialog() override;
    void on_ok() override {}
    void on_cancel() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    void post_nc_destroy() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_hscroll(int code, int pos, ui::Window* bar) override;

    int _GetUseItemCount();
    void _SetIds();
    void _SaveCtrlStatus();
    void _RestoreCtrlStatus();
    void _DisableAllCtrl();
    void _SetProgressPos(int pos, int total, int second);
    void _SetMessage(const std::string& text);
    void _SetMessage2(const std::string& text);
    void _SetRatioString();
    bool _check_endofmake();
    void _make_sleep();
    bool _save_theory_n();
    void _change_ratio();
    int saveTheoryNewdata(KTheory* theory);
    int saveTheoryRemakeNewData(KTheory* theory);
    int saveTheoryRemakeData(KTheory* theory);

private:
    void enable_item(int id, bool on);
    void show_item(int id, bool on);
    // Waits ms milliseconds while the window keeps working; an abort ends
    // the wait at once.
    void wait_pumping(int ms);
    // The pending messages, as the run's callback lets them through.
    void pump();
    // Closes as the close button does, once the run lets it.
    void close_now();
    // The end of a run: what a close asked for meanwhile.
    bool finish_deferred();
    void write_settings();
    std::string message_caption() const;

    std::optional<std::uint32_t> fixed_seed_;
    KMakerRandom random_;
    ui::Handle host_ = 0;
    int nest_ = 0;  // handlers that wait (runs, modal dialogs, questions)
    bool running_ = false;
    bool close_after_run_ = false;   // the user closed during the run
    bool delete_after_run_ = false;  // the window went during the run
    bool settings_written_ = false;
    bool deleting_ = false;
    double hit_weight_ = 0.5, return_weight_ = 0.5;
    KTheoryOption options_[6] = {};
    int buy_kind_ = 0;
};
