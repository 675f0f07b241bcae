#pragma once
// The builder's small modal dialogs: the automatic-run settings "自動運転"
// (3014), the choice of the items to leave out "理論項目の選択" (3015) and the
// theory name "理論名の入力" (3013). Each takes its values from the builder
// and gives them back only when the user confirms.
#include <string>

#include "ui/dialog.h"

class ZOrivuDI;

class CAutoRunDlg : public ui::Dialog {
public:
    explicit CAutoRunDlg(ui::Window* parent = nullptr);
    ~CAutoRunDlg() override;
    int DoModal() { return do_modal(parent_); }

    int m_loop = 0;
    int m_sthc = 0;
    int m_tht = 0;
    int m_thk = 0;
    std::string m_name;
    int m_selend = -1;
    int m_selparam = -1;
    int m_save = -1;
    int m_sleep = 0;
    int m_tht2 = 0;
    int m_thk2 = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    // The edits each radio choice uses, enabled after it.
    void enable_end_edits();
    void enable_save_edits();
    ui::Window* parent_;
};

class CItemSelectDlg : public ui::Dialog {
public:
    explicit CItemSelectDlg(ui::Window* parent = nullptr);
    ~CItemSelectDlg() override;
    int DoModal() { return do_modal(parent_); }

    ZOrivuDI* m_pDB = nullptr;
    unsigned char m_itemOff[256] = {};  // byte i - 1 non-zero: item i left out
    int m_sinu = 0;                     // "同一理論項目は理論に含めない"
    int m_checkAll = 1;                 // what the next right double click does

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    ui::Window* parent_;
};

class CTheoryNameDlg : public ui::Dialog {
public:
    static constexpr int name_bytes = 126;
    explicit CTheoryNameDlg(ui::Window* parent = nullptr);
    ~CTheoryNameDlg() override;
    int DoModal() { return do_modal(parent_); }

    std::string m_name;

protected:
    void do_data_exchange(ui::DataExchange& dx) override;

private:
    ui::Window* parent_;
};

// Asks for a theory name starting from `initial`; false when cancelled or
// left empty (an empty name counts as cancelled).
bool ask_theory_name(ui::Window* parent, const std::string& initial, std::string& name);
