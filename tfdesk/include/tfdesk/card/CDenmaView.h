#pragma once
// The race card's lower pane: a tab control whose tabs each show a grid
// or a page over the frame's card, made from one table of tabs (what the
// tab is called and prints as, when it is there, what makes and fills its
// window, and when). Tabs are filled at their first selection unless the
// table says otherwise; the view prints the frame's header and the tab on
// show as one text-then-grid job, and runs the bet check over the order
// the selected grid shows (docs/desk.md).
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/print_job.h"
#include "tfpagehost/pagehost.h"
#include "ui/frame.h"

class KDenma;
class CTfmatrix;

namespace tfdesk {

class CDenmaFrame;
class CDenmaView;

// What a tab shows.
enum class DenmaTab {
    basic,
    pedigree,
    style,
    darkhorse,
    index,
    finish,
    past1,
    past2,
    past3,
    past4,
    past5,
    versus,
    comment,
    memo,
    training,
    odds,
    detail,
    past_results,
    entry,
};

// One row of the tab table, in the order the tabs stand.
struct DenmaTabRow {
    DenmaTab tab;
    const char* text;               // the tab's text
    const char* print_label;        // printed after the header; null: the page's text (PrintsAsText) or nothing
    int grid_slot;                  // get_tab_grid's index (0-13), -1 for none
    bool (*present)(KDenma& card);  // the tab is there for this card
    enum When { at_start, on_selection, made_on_selection } when;
    // Makes the tab's window (not yet created).
    std::unique_ptr<ui::Window> (*make)(CDenmaView& view);
    // Fills the created window from the frame's card (and its display
    // state); false when there was nothing to show.
    bool (*fill)(CDenmaView& view, ui::Window& window);
};
std::span<const DenmaTabRow> denma_tabs();

class CDenmaView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDC_TAB = 4992, IDC_FIRST_PANE = 5000 };
    CDenmaView();
    ~CDenmaView() override;

    CDenmaFrame* frame() const;
    KDenma* card() const { return card_; }

    // Builds the tabs (the card's frame must be the parent frame).
    void on_initial_update() override;

    // The tabs as they stand for this card.
    int tab_count() const { return static_cast<int>(tabs_.size()); }
    const DenmaTabRow& tab_row(int index) const { return *tabs_[static_cast<std::size_t>(index)].row; }
    int tab_index(DenmaTab tab) const;  // -1 when the card has no such tab
    int selected_tab() const;
    // Selects a tab as the user's click does.
    void select_tab(int index);
    // The window of a tab (null before it is made) and whether it was filled.
    ui::Window* tab_window(int index) const;
    bool tab_filled(int index) const;

    // The grid of tabs 0 to 13 of the system's numbering; null for others.
    CTfmatrix* get_tab_grid(int index) const;
    // Fills a tab's window again (the frame's dialogs and filters); nothing
    // for a tab not filled yet.
    void reload(DenmaTab tab);
    // The odds page again with the frame's odds settings.
    void refresh_odds_page();
    // The watch colours of every filled grid from the card's values again.
    void recolour_watch();
    // The bet check over the selected grid's order.
    void check_bets();
    // The horse numbers of a grid's rows as it shows them, scratched ones
    // negative (with odds).
    std::vector<int> bet_check_list(CTfmatrix& grid) const;

    // Printing: the lines of the selected tab after the frame's header.
    std::vector<std::string> print_lines();

    bool on_prepare_printing(ui::PrintInfo& info) override;

    // The keyboard's control: the grid (or page) of the tab on show.
    ui::Window* main_control() override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    struct Tab {
        const DenmaTabRow* row;
        std::unique_ptr<ui::Window> window;
        bool filled = false;
    };
    ui::Rect display_rect() const;
    bool create_pane(ui::Window& w, bool visible);
    bool make_window(Tab& tab, bool visible);
    ui::Window* window_of(const Tab& tab) const;
    bool fill_tab(Tab& tab);
    void show_tab(Tab& tab);
    void on_selection_change();

    KDenma* card_ = nullptr;
    std::vector<Tab> tabs_;
    int next_pane_id_ = IDC_FIRST_PANE;
};

// The horse numbers of a grid's rows (column 1) as it shows them,
// scratched ones negative when the card has odds; the race card and its
// totals window hand them to the bet check.
std::vector<int> bet_check_horses(CTfmatrix& grid, KDenma* card);

}  // namespace tfdesk
