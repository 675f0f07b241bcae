#pragma once
// The download program's dialogs: options, the overwrite question, the
// choice of archive files and the about box; and the profile values the
// options dialog edits.
#include <memory>
#include <string>
#include <string_view>

#include "ui/dialog.h"
#include "ui/shell.h"

namespace tffetch {

// The message window's line limit (LINE of OPTION): the default, and the
// bounds a stored value is brought into.
inline constexpr int line_default = 5000;
inline constexpr int line_min = 100;
inline constexpr int line_max = 10000;
int read_line_limit();
// OWRITE of OPTION: non-zero asks before replacing records of equal date.
int read_overwrite_flag();

// The options (template 150).
class COptionDialog : public ui::Dialog {
public:
    COptionDialog();
    ~COptionDialog() override;
    int m_owrite = 0;
    int m_line = line_default;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
};

// The question when a record of equal making date is stored (template 146):
// answer 0 to 3 after OK, -1 until a button ends it.
class COverwriteDialog : public ui::Dialog {
public:
    COverwriteDialog();
    ~COverwriteDialog() override;
    int m_answer = -1;

protected:
    bool on_command(int id, int code, ui::Handle control) override;
};

// The overwrite question over owner as registration asks it: 0 to 3, or
// -1 when it was cancelled.
int ask_overwrite_question(ui::Window* owner);

// The choice of archive files: every chosen path comes back whole,
// however long the selection.
class CMultiFileDialog : public ui::FileDialog {
public:
    using ui::FileDialog::FileDialog;
};

// The about box (template 100).
class CAboutDlg : public ui::Dialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    bool on_init_dialog() override;

private:
    std::shared_ptr<ui::Bitmap> icon_;
};

}  // namespace tffetch
