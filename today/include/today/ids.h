#pragma once
// The race-day program's messages, commands and resources.
#include "ui/message.h"

namespace today {

// Messages of the program (all within the one process).
inline constexpr ui::Message WM_TODAY_LOAD = 0x478;        // posted once at start, sent on to the view
inline constexpr ui::Message WM_TODAY_RELOADODDS = 0x479;  // the odds dialog reloads its card
inline constexpr ui::Message WM_TODAY_VOTEODDS = 0x47a;    // the vote dialog rebuilds its odds
inline constexpr ui::Message WM_TODAY_ADDBETS = 0x465;     // wParam 30-byte BetCode slots, lParam their count

// Commands.
inline constexpr int ID_TODAY_REFRESH = 32772;
inline constexpr int ID_TODAY_OPTIONS = 32773;
inline constexpr int ID_TODAY_LOAD_BETS = 32774;
inline constexpr int ID_APP_ABOUT = 57664;

// The document template, menu, accelerators and icon.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_ABOUTBOX = 100;

// Link kinds of the day's page.
inline constexpr int LINK_VOTE = 1;
inline constexpr int LINK_ODDS = 2;
inline constexpr int LINK_RESULT = 3;
inline constexpr int LINK_REFUND = 4;

// The program's index among the suite's programs (single copy, marked window).
inline constexpr int program_index = 5;

}  // namespace today
