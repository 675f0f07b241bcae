#pragma once
// The batch predictor's resource ids: dialogs, controls, commands, images
// and its own messages.
namespace tfbatch {

// Dialogs.
enum : int { IDD_ABOUTBOX = 100, IDD_BATCH = 130, IDD_RESULT = 132, IDD_PROGRESS = 133 };
// The program's icon (its title bars and the progress window).
enum : int { IDR_MAINFRAME = 128 };
// The system menu's about item.
enum : int { IDM_ABOUTBOX = 16 };

// The main dialog (130).
enum : int {
    IDC_YEAR = 1000,
    IDC_DAYS = 1021,
    IDC_PLACES = 1023,
    IDC_KINDS = 1028,
    IDC_MEETING = 1024,
    IDC_RACES = 1004,
    IDC_THEORIES = 1029,
    IDC_APPLY = 1007,
    IDC_SEPARATOR = 1002,
    IDC_DELETE = 1008,
    IDC_DELETE_ALL = 1013,
    IDC_SHOW_RESULT = 1018,
    IDC_BET_FILE = 1010,
    IDC_PRINT = 1020,
    IDC_SEND = 1019,
    IDC_OPTIONS = 1012,
    IDC_LINES = 1006,
    IDC_COUNT = 1014,
    IDC_PLACE1 = 1003,
    IDC_PLACE2 = 1005,
    IDC_PLACE3 = 1009,
    // Labels (ours).
    IDC_YEAR_LABEL = 1100,
    IDC_DAYS_LABEL = 1101,
    IDC_PLACES_LABEL = 1102,
    IDC_KINDS_LABEL = 1103,
    IDC_RACES_LABEL = 1104,
    IDC_THEORIES_LABEL = 1105,
};
// The selection list's context menu (ours): save and load a batch.
enum : int { ID_BATCH_SAVE = 32801, ID_BATCH_LOAD = 32802 };

// The progress window (133).
enum : int { IDC_PROGRESS_TEXT = 1000, IDC_PROGRESS_BAR = 1001, IDC_PROGRESS_CANCEL = 1007 };

// The result dialog (132).
enum : int { IDC_RESULT_TEXT = 1027, IDC_RESULT_SAVE = 1007 };

// The about box (100).
enum : int { IDC_ABOUT_ICON = 1200, IDC_ABOUT_PRODUCT = 1201, IDC_ABOUT_VERSION = 1202 };

// The editor watch's report to the main dialog: wParam 1 started, 0
// ended; lParam the watch's number.
inline constexpr unsigned WM_EDITOR_WATCH = 0x591;
// A refill of the theory list (WM_USER + 201).
inline constexpr unsigned WM_REFILL_THEORIES = 0x4C9;

}  // namespace tfbatch
