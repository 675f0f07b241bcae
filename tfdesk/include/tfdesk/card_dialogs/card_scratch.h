#pragma once
// The race card's scratches and jockey changes (215 "取消・乗替") and its
// jockey choice (216 "騎手選択").
#include <string>
#include <vector>

#include "tflogic/spdenma.h"
#include "ui/dialog.h"

class KDenma;

namespace tfdesk {

class CDenmaFrame;

// The text shown when the changes could not be written.
inline constexpr const char* scratch_save_failed = "取消・乗替の保存に失敗しました。";

// The carried weight after a jockey change: the previous weight, and with
// the card's allowance flag '0' the old apprentice allowance added back and
// the new one taken off; kept within 000-999.
int changed_weight(int previous, char old_apprentice, char new_apprentice, char allowance_flag);

class CJockeySelectDlg : public ui::Dialog {
public:
    enum : int { IDD = 216, IDC_LIST = 2950 };
    explicit CJockeySelectDlg(ui::Window* parent = nullptr);
    ~CJockeySelectDlg() override;
    std::string m_result;  // the chosen 257-byte jockey record

protected:
    bool on_init_dialog() override;
    void on_ok() override;

private:
    void* records_ = nullptr;
};

class CTorikeshiDlg : public ui::Dialog {
public:
    enum : int { IDD = 215, IDC_LIST = 2950, IDC_SCRATCH = 1314, IDC_CHANGE = 1315, IDC_JOCKEY = 1200,
                 IDC_NAME = 2331, IDC_SET = 1201 };
    CTorikeshiDlg(ui::Window* parent, KDenma* card);
    ~CTorikeshiDlg() override;
    std::vector<_tagDENMATNREC>& records() { return records_; }
    const _tagDENMATNREC& edit_copy() const { return edit_; }
    // The jockey choice as the 騎手 button takes it (a 257-byte record).
    void take_jockey(const std::string& record);
    void set_current();
    void show_record(int row);

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    void on_ok() override;

private:
    void update_enabling();
    KDenma* card_;
    std::vector<_tagDENMATNREC> records_;
    _tagDENMATNREC edit_{};
    bool jockey_chosen_ = false;
    int row_ = -1;
};

int run_torikeshi(CDenmaFrame& frame, void* request);

}  // namespace tfdesk
