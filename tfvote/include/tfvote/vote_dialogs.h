#pragma once
// The two small dialogs of a vote: the terms of use (250), shown before a
// vote until its box asks not to (HIDEDIALOG under HKCU
// "Software\turfora\q19a\TFWAGER\register"), and the result of one request
// (251): the receipt and each line as the service answered it.
#include <span>
#include <string>

#include "tfwager.h"
#include "ui/dialog.h"

namespace ui {
class Font;
}

namespace tfvote {

// The terms' text: a string resource of the program (ours, after the
// outline the service's terms follow).
inline constexpr int IDS_TFWAGER_TERMS = 250;
std::string terms_text();

// The betting client's last error as a box shows it: its text, which for
// a failure of the connection holds the network's own words (a server that
// never answered: the time-out's). code: the client's number (0: none).
std::string service_error_text(int* code = nullptr);

// HIDEDIALOG: 1 skips the terms before a vote; a missing value reads 0.
int read_hide_terms();
void write_hide_terms(int value);

class CTfwagerTermsDlg : public ui::Dialog {
public:
    enum : int { IDD = 250, IDC_TEXT = 2331, IDC_HIDE = 1314 };
    CTfwagerTermsDlg();
    ~CTfwagerTermsDlg() override;
    int m_hide = 0;  // the box "以後このﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを表示しない"

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
};

class CTfwagerVoteResultDlg : public ui::Dialog {
public:
    enum : int { IDD = 251, IDC_RECEIPT = 1000, IDC_LIST = 2950 };
    // The request's lines with their result bytes, the receipt (shown
    // whole), whether Cancel ends the vote (three requests or more).
    CTfwagerVoteResultDlg(std::span<const VoteEntry> lines, std::string receipt, bool cancel_enabled);
    ~CTfwagerVoteResultDlg() override;
    const ui::Font* list_font = nullptr;

protected:
    bool on_init_dialog() override;

private:
    std::span<const VoteEntry> lines_;
    std::string receipt_;
    bool cancel_enabled_;
};

}  // namespace tfvote
