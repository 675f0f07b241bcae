#pragma once
// The main frame's own dialogs: the version dialog, the web window and the
// prediction filter; and the hook of the dialogs the frame runs after work
// of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/dialog.h"
#include "ui/webview.h"

struct WagerBetRace;

namespace tfdesk {

class CMainFrame;
class VoteDialogLink;

// The version dialog (100): icon, product title, version, an edit showing
// the files of the suite and their versions, OK and "ｱｯﾌﾟﾃﾞｰﾄ(&U)" (1200),
// which runs the update check and tells what it found.
class CAboutDlg : public ui::Dialog {
public:
    enum : int { IDC_ICON = 1000, IDC_TITLE = 1001, IDC_VERSION = 1002, IDC_FILES = 1003, IDC_UPDATE = 1200 };
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
};

// The web window (291, titled web_window_name): a web view (5319) with its browser
// button, modeless, owned by the desktop, placement WndPosWeb. It shows the
// maker's home page, fetched under a server wait (web_waiting), and deletes
// itself when closed.
inline constexpr const char* web_waiting = "ページを取得しています";
class CPhotoPaddockDlg : public ui::Dialog {
public:
    enum : int { IDC_BROWSER = 5319 };
    explicit CPhotoPaddockDlg(CMainFrame* opener);
    ~CPhotoPaddockDlg() override;
    ui::WebView& browser() { return browser_; }
    // The address shown (set before creation; empty: the home page).
    std::string m_address;

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;
    void on_close() override;
    void on_ok() override {}
    void on_cancel() override { on_close(); }
    void on_destroy() override;
    void post_nc_destroy() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    ui::WebView browser_;
    CMainFrame* opener_;
};

// The prediction filter (260): the filter table's entries in edits with
// spin buttons, penalties shown positive and stored negated.
class CYosouFilterDlg : public ui::Dialog {
public:
    enum : int { IDC_FIELD_SIZE = 1314 };
    // One edit: its id, the table entry, whether it is stored negated, and
    // its range.
    struct Field {
        int edit;
        int entry;
        bool negated;
        int min, max;
    };
    static const Field fields[17];
    // The spin of an edit.
    static int spin_of(int edit) { return edit + 100; }

    explicit CYosouFilterDlg(ui::Window* parent = nullptr);
    ~CYosouFilterDlg() override;
    int value(int edit) const;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    void on_ok() override;
    void on_cancel() override;

private:
    int values_[17] = {};
    int field_size_ = 0;
    std::int32_t saved_[128] = {};  // the table as the dialog found it
};

// Dialogs the frame runs after its own work (the previous-day comment list
// after fetching the comments).
enum class LaterDialog { prev_comment_list };
void run_later_dialog(CMainFrame& frame, LaterDialog which);
// How the voting dialog is opened: asking "投票要項を取得しますか？" (ask),
// or with its answer given before (fetch: Yes; cached: No, and WM_OPEN_VOTE,
// the cached menu without a question). about: a line under the text of each
// box that ends the opening, naming what it could not take (bet lists);
// none when empty or when it answers empty.
enum class VoteMenu { ask, fetch, cached };
struct VoteOpening {
    VoteMenu menu = VoteMenu::ask;
    std::function<std::string()> about;
};
// The voting dialog: made (modeless) and loaded with its races; the number
// of races open for voting (below 0 after its own message), the dialog
// (null when none was made), and the answer to the question when it was
// asked (true: Yes).
struct VoteDialogMade {
    int races = 0;
    VoteDialogLink* dialog = nullptr;
    std::optional<bool> fetch;
};
using MakeVoteDialog = VoteDialogMade (*)(CMainFrame& frame, const WagerBetRace* preselect, const VoteOpening& opening);
// The voting dialog's maker (null until the voting dialog is built, which
// sets it once at start; tests set their own). The dialog tells the frame
// when it is gone (set_vote_dialog(nullptr)).
MakeVoteDialog vote_dialog_maker();
void set_vote_dialog_maker(MakeVoteDialog make);

}  // namespace tfdesk
