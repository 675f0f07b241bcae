#pragma once
// The main program's side of the shared voting windows (tfvote): the vote
// dialog behind the frame's vote-dialog link, the race card's data
// selection for 33050, and the race card's オッズ tab.
#include <memory>
#include <string>
#include <vector>

#include "tfdesk/shell/dialogs.h"
#include "ui/window.h"

namespace tfdesk {

class CDenmaFrame;
class CDenmaView;

// The vote dialog's maker (set_vote_dialog_maker): the dialog made
// modeless, owned by no window, with its races loaded as the opening says.
VoteDialogMade make_vote_dialog(CMainFrame& frame, const WagerBetRace* preselect, const VoteOpening& opening);

// The race card's data selection (the card dialog row): the dialog with the
// weights offered and no race-card box; on OK the choices in the
// WagerChoice the request points at.
int run_wager_data_select(CDenmaFrame& frame, void* choice);

// The race card's オッズ tab: the odds page over the card with the frame's
// odds settings, links to the main window.
std::unique_ptr<ui::Window> make_card_odds_page(CDenmaView& view);
bool fill_card_odds_page(CDenmaView& view, ui::Window& window);

// The book's tickets a vote could not write, written now; a failure says
// so (the main frame's close). True when nothing is left unsaved.
bool save_vote_tickets(ui::Window* owner);

}  // namespace tfdesk
