#pragma once
// The main program's multiple-document frame: toolbar, status bar, the
// dialog bar of the extension box, its placement and bar layout, the style
// of new children, and the one router through which every window opens
// another (the open messages WM_OPEN_HORSE and its kin). Its commands are
// in commands.cpp, its messages in router.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/kinds.h"
#include "ui/bars.h"
#include "ui/frame.h"

struct WagerBetRace;

namespace tfdesk {

class CZqFrame;
class CPhotoPaddockDlg;
struct VoteOpening;

// What the extension box hears of the children (the extension box
// implements it; none exists until it is built).
class ExtBoxLink {
public:
    virtual ~ExtBoxLink() = default;
    // The child now active, or null for none.
    virtual void on_child_activate(CZqFrame* child) = 0;
    // The shown child changed its page or data: its panel is looked at
    // again.
    virtual void refresh_panel() {}
    // The shown child's panel is filled from it again (its race lists and
    // years after a registration).
    virtual void reattach() {}
};

// The modeless voting dialog as the frame drives it (the voting dialog
// implements it).
class VoteDialogLink {
public:
    virtual ~VoteDialogLink() = default;
    virtual void select_race(const WagerBetRace& race) = 0;
    virtual void add_betcodes(const char* codes, int count) = 0;
    virtual void show_normal() = 0;
    virtual void destroy_dialog() = 0;
    // A vote is being sent (its book writes may follow).
    virtual bool voting() const { return false; }
    // Before the program closes: its unknown lines saved, or the user lets
    // them go.
    virtual bool may_close() { return true; }
    // Before the program closes: no line not voted in its list, or the
    // user lets them go (the dialog's own question, put as the program's).
    virtual bool may_drop_lines() { return true; }
};

// The dialog bar at the frame's left, painted in the application colour; it
// holds the extension box.
class CExtBar : public ui::DialogBar {
public:
    CExtBar();
    ~CExtBar() override;
    // The frame tells it its client size (no action).
    void fit_size(int cx, int cy);

protected:
    void on_paint() override;
    bool on_erase_background(ui::DC& dc) override;
};

// The child styles: visible child with an overlapped-window frame, and the
// same maximised.
constexpr std::uint32_t child_style_normal = 0x50CF0000;
constexpr std::uint32_t child_style_maximized = 0x51CF0000;

class CMainFrame : public ui::MdiFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Makes the window as start-up does (hidden: the program shows it).
    bool open();

    // The kinds table the router reads (the program's by default).
    void set_kind_table(std::span<const WindowKindRow> table) { kinds_ = table; }
    std::span<const WindowKindRow> kind_table() const { return kinds_; }

    // The first child of the kind with the key (byte for byte): destroyed
    // (destroy) or activated; its handle, or 0 for none.
    ui::Handle find_child(int kind, const std::string& key, bool destroy);
    CZqFrame* child_of(int kind, const std::string& key) const;
    // The style of new children; follows the active child when there is one.
    std::uint32_t child_style();
    // The active child when it is one of ours.
    CZqFrame* active_zq() const;
    // Every child frame of ours.
    std::vector<CZqFrame*> zq_children() const;
    // The watch list changed (an entity put on or taken off, its
    // conditions): every child that shows a watch mark or colour reads it
    // again at once.
    void watch_list_changed();

    // Opens or activates a window: an open child of the kind with the key is
    // activated (0); else a new frame from the open function is created (1);
    // 0 when it cannot be built or its row has no function for the source.
    int open_or_activate(const OpenRequest& request, OpenFn WindowKindRow::*source);
    // Always a new window from the open function: 1, or 0.
    int open_new(const OpenRequest& request, OpenFn WindowKindRow::*source);
    // Where a new child goes: a step right and down of the last.
    ui::Rect default_child_rect() const;

    // The extension box (null until it is built) and the voting dialog.
    ExtBoxLink* get_extbox() const { return extbox_; }
    void set_extbox(ExtBoxLink* box) { extbox_ = box; }
    VoteDialogLink* vote_dialog() const { return vote_; }
    void set_vote_dialog(VoteDialogLink* d) { vote_ = d; }

    // The web dialog of this frame (null while none is open).
    CPhotoPaddockDlg* web_dialog() const;
    void web_dialog_gone(CPhotoPaddockDlg* d);

    // The INET-ID flag of the option sheet, read at start and after each
    // option change (the voting commands follow it).
    bool inet_id_set() const { return inet_id_set_; }
    void read_inet_id();

    // Sends a bet-list file's runs to the voting dialog (WM_ADD_VOTE); a file
    // that cannot be read says so, captioned with its name. The voting
    // dialog is opened (its account checked, its question asked) once for
    // the file.
    void import_bet_list(const std::string& path);
    // The same for a list of the queue of handed files (a later start's,
    // this start's command line): when the voting dialog is not open, one
    // account check and one question stand for this list and every list
    // waiting in the queue at that moment, and a box that ends the opening
    // names the lists it stands for. The queue drained, the next list asks
    // again.
    void import_handed_bet_list(const std::string& path);
    // At start, with votes of unknown outcome kept: the voting dialog from
    // the cached menu; a box that ends the opening says they are kept.
    void open_vote_for_kept_lines();

    // The two column-option broadcasts over every child.
    void broadcast_column_options(unsigned which);

    ui::ToolBar m_wndToolBar;
    ui::StatusBar m_wndStatusBar;
    CExtBar m_wndExtBar;

    // Called when the window is gone (the program ends its loop).
    std::function<void()> closed;

protected:
    bool on_create_client() override;
    void on_size(int type, int cx, int cy) override;
    void on_paint() override;
    void on_close() override;
    void on_destroy() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    friend struct FrameCommands;
    void apply_placement();
    // The messages (router.cpp).
    ui::LResult on_open_message(ui::Message m, ui::WParam w, ui::LParam l);
    ui::LResult open_by_code(int kind, ui::WParam w, ui::LParam l);
    ui::LResult open_yosou(ui::WParam w, ui::LParam l);
    ui::LResult open_spdenma(ui::WParam w);
    ui::LResult find_horse_name(ui::WParam w);
    ui::LResult add_vote(ui::WParam w, ui::LParam l);
    ui::LResult reopen_denma(ui::WParam w);
    ui::LResult open_oddssim(ui::WParam w, ui::LParam l);
    // The voting dialog shown, made when there is none: asking the question
    // from a command (from_command), from the cached menu for WM_OPEN_VOTE,
    // or as the opening says; answer: the question's answer when it was
    // asked.
    ui::LResult open_vote(const WagerBetRace* preselect, bool from_command, const VoteOpening* opening = nullptr,
                          std::optional<bool>* answer = nullptr);
    // Where a child is made: its style and its (normal) rectangle.
    struct ChildPlace {
        std::uint32_t style;
        ui::Rect rect;
    };
    // Makes the frame of the request and creates its window, in the style
    // of new children at the default place, or at place; null when it
    // cannot be built or the kind has no open function for the source.
    CZqFrame* make_child(const OpenRequest& request, OpenFn WindowKindRow::*source, bool no_memo = false,
                         const ChildPlace* place = nullptr);
    // Replaces an open child: the new one is made in the old one's state
    // (maximised, minimised or normal) and place, and the old one closes
    // (posted, so a child asking for its own replacement outlives its
    // handler). The new child, or null when it could not be made.
    CZqFrame* replace_child(const OpenRequest& request, CZqFrame* old);

    // What one opening of the voting dialog for bet lists decided, and the
    // lists still to come that it stands for.
    struct BetListTurn {
        std::vector<std::string> lists;
        std::optional<bool> fetch;  // the answer to the question
        bool refused = false;       // no dialog: the lists are not offered
    };
    void import_bet_list(const std::string& path, BetListTurn& turn, bool queued);
    // Opens the voting dialog for the list (and those waiting, queued);
    // false when it could not be opened.
    bool open_vote_for_list(const std::string& path, BetListTurn& turn, bool queued);

    std::span<const WindowKindRow> kinds_;
    std::uint32_t child_style_ = child_style_normal;
    ExtBoxLink* extbox_ = nullptr;
    VoteDialogLink* vote_ = nullptr;
    ui::Handle web_ = 0;
    bool inet_id_set_ = false;
    BetListTurn handed_turn_;  // the queue's
};

}  // namespace tfdesk
