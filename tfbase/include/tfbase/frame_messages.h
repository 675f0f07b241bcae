#pragma once
// The main frame's user messages: every window of the main program opens
// another by sending one of these to the main frame, synchronously. What
// wParam and lParam point to lives only during the call. The query
// library's WM_DB_RELEASE shares the number of WM_OPEN_BYKIND, but it is a
// request to another program's endpoint, never a window message of the
// frame: keep the two names apart.

// Code text / the list entry or 0.
inline constexpr unsigned WM_OPEN_HORSE = 1025;
inline constexpr unsigned WM_OPEN_SIRE = 1026;
inline constexpr unsigned WM_OPEN_JOCKEY = 1027;
inline constexpr unsigned WM_OPEN_STABLE = 1028;
// RaceCode text / the race list entry or 0.
inline constexpr unsigned WM_OPEN_DENMA = 1029;
inline constexpr unsigned WM_OPEN_RESULT = 1030;
// The search dialog's result block.
inline constexpr unsigned WM_OPEN_FINDRESULT = 1031;
// Prediction request text / two 16-bit values.
inline constexpr unsigned WM_OPEN_YOSOU = 1032;
// A RecordArray with one hypothetical race card; the frame releases it.
inline constexpr unsigned WM_OPEN_SPDENMA = 1039;
// A dam's name.
inline constexpr unsigned WM_FIND_HORSENAME = 1041;
// 1042: no action, answers 1.
// Comment-search conditions.
inline constexpr unsigned WM_OPEN_COMMENTFIND = 1043;
// A race-card race record.
inline constexpr unsigned WM_OPEN_DENMA_REC = 1044;
// RaceCode / the race list entry or 0.
inline constexpr unsigned WM_OPEN_DENMATOTAL = 1045;
// BetCode slots of 30 bytes / their count.
inline constexpr unsigned WM_ADD_VOTE = 1046;
// RaceCode.
inline constexpr unsigned WM_REOPEN_DENMA = 1047;
// A previous-day comment record.
inline constexpr unsigned WM_OPEN_PCOM = 1048;
// The finished trifecta wizard.
inline constexpr unsigned WM_OPEN_TRIYOSOU = 1049;
// A bet-race record of the betting service to preselect, or 0.
inline constexpr unsigned WM_OPEN_VOTE = 1050;
// RaceCode / replace flag.
inline constexpr unsigned WM_OPEN_ODDSSIM = 1051;
// 1052: no action, answers 0.

// wParam the kind character '0' horse, '1' sire, '2' jockey, '3' stable,
// '4' race result, '5' race card; lParam the code as a NUL-terminated text.
inline constexpr unsigned WM_OPEN_BYKIND = 1125;
