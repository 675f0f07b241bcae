#pragma once
// The race card's small dialogs: the special-registration list (224), the
// user marks (284), the text popup of the comment and memo grids (259),
// the dark-horse check settings (261) and the popularity range of the
// race-card totals (247).
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"

class KDenma;

namespace tfdesk {

// --- 特別登録馬 -------------------------------------------------------------------

// A row of the special-registration list from a race record.
struct TokubetuRow {
    std::string date, meeting, race, name, runners;
};
// "%02d/%02d/%02d", "%d%s%d" (place initial, "%d??%d" for an unknown
// place), "%d", the name, "%d".
TokubetuRow tokubetu_row(const char* race_record);

class CTokubetuDlg : public ui::Dialog {
public:
    enum : int { IDC_LIST = 2950, IDC_CLOSE_AFTER = 1315 };
    explicit CTokubetuDlg(ui::Window* parent = nullptr);
    ~CTokubetuDlg() override;
    int record_count() const;

protected:
    bool on_init_dialog() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;

private:
    void* records_ = nullptr;
};

// --- ユーザ予想印の設定 -------------------------------------------------------------

// Mark texts by index: "  " ◎ ○ ▲ △ ×; the index of a mark character
// (' ' 0, '0'..'4' 1..5) and back.
const char* user_mark_text(int index);
int user_mark_index(char mark);
char user_mark_char(int index);

class CUserMarkDlg : public ui::Dialog {
public:
    enum : int { IDC_LIST = 2950, IDC_MARK = 1514, IDC_SET = 1200 };
    CUserMarkDlg(ui::Window* parent, KDenma* card);
    ~CUserMarkDlg() override;
    // The marks as the dialog holds them, one per runner.
    const std::vector<char>& marks() const { return marks_; }

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;

private:
    void set_mark();
    KDenma* card_;
    std::vector<char> marks_;
};

// --- the text popup ----------------------------------------------------------------

class CTextPopupDlg : public ui::Dialog {
public:
    enum : int { IDC_TEXT = 2331 };
    explicit CTextPopupDlg(ui::Window* parent = nullptr);
    ~CTextPopupDlg() override;
    void set_text(const char* text);

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;
};

// --- 穴馬チェック項目の設定 ---------------------------------------------------------

// One combo's entries: its id and (text, value) pairs.
struct DarkHorseEntry {
    std::string text;
    int value;
};
std::vector<DarkHorseEntry> dark_horse_entries(int combo);

class CDarkHorseDlg : public ui::Dialog {
public:
    enum : int { IDC_FIRST = 1514, IDC_LAST = 1530 };
    explicit CDarkHorseDlg(ui::Window* parent = nullptr);
    ~CDarkHorseDlg() override;
    // Where the record comes from and goes to: the query library's block
    // (get_ydhcd, write_ydhcd) unless set.
    std::int32_t* (*source)() = nullptr;
    int (*save)() = nullptr;

protected:
    bool on_init_dialog() override;
    void on_ok() override;

private:
    std::int32_t* record_ = nullptr;
};

// --- 回収率集計範囲の設定 -----------------------------------------------------------

class CNinkiRangeDlg : public ui::Dialog {
public:
    enum : int { IDC_FROM = 1514, IDC_TO = 1515 };
    explicit CNinkiRangeDlg(ui::Window* parent = nullptr);
    ~CNinkiRangeDlg() override;
    // Zero-based popularity positions; -1 after construction.
    int m_from = -1, m_to = -1;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
};

// The main frame's 33053: the dark-horse settings.
void run_dark_horse(ui::Window& parent);
// The main frame's 23880: the special-registration list.
void run_special_list(ui::Window& parent);
class CMainFrame;
void dark_horse_command(CMainFrame& frame, int);
void special_list_command(CMainFrame& frame, int);

}  // namespace tfdesk
