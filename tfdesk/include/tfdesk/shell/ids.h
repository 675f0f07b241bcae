#pragma once
// The main program's resource and command ids: its menus, accelerator
// tables, toolbar, images, dialogs and the commands of the main frame and
// its child windows.
namespace tfdesk {

// Resources.
enum : int {
    IDR_MAINFRAME = 128,    // frame menu, accelerators 128, toolbar, program icon, title string
    IDR_CHILD_ACCEL = 129,  // accelerators of every child frame
    IDB_TOOLBAR = 128,
    IDI_PROGRAM = 128,
    IDC_LINK_CURSOR = 142,
    IDB_TREND_FIRST = 143,  // 143..147: up, up-right, right, down-right, down
    IDB_PHOTO = 178,
    IDB_MARK_FIRST = 237,   // 237..245: 推 狙 注 P, a note, the note with each of the four
    IDI_DENMA = 158,        // race card with its own menu
    IDI_DENMA_SP = 159,     // hypothetical race card
    IDI_DENMA_REC = 160,    // race card from a record
    IDD_ABOUT = 100,
    IDD_EXTBAR = 128,
    IDD_FILTER = 260,
    IDD_WEB = 291,
};

// Child-window menus (one per kind, loaded at start-up).
enum : int {
    IDM_CHILD_COMMON = 129,  // back-test, income book, race totals
    IDM_HORSE = 130,
    IDM_SIRE = 131,
    IDM_JOCKEY = 132,
    IDM_STABLE = 133,
    IDM_DENMA = 134,
    IDM_RESULT = 135,
    IDM_YOSOU = 136,
    IDM_FIND = 137,
    IDM_FIND_RACE = 138,
    IDM_FIND_CAREER = 139,
    IDM_RESULT_TOTAL = 140,
    IDM_COMMENT = 222,
    IDM_DENMA_TOTAL = 228,
    IDM_PCOM = 265,
    IDM_TRIYOSOU = 276,
    IDM_TODAY = 281,
    IDM_ODDSSIM = 287,
};

// Commands.
enum : int {
    ID_DATA_REGISTER = 32771,
    ID_SEARCH_HORSE = 32772,
    ID_SEARCH_SIRE = 32773,
    ID_SEARCH_JOCKEY = 32774,
    ID_SEARCH_STABLE = 32775,
    ID_DENMA_SEARCH = 32776,
    ID_RESULT_DAYS = 32777,
    ID_SEARCH_GRADE = 32778,
    ID_SEARCH_DATE = 32779,
    ID_SEARCH_MEETING = 32780,
    ID_SPDENMA_LIST = 32781,
    ID_NEWSPAPER = 32782,
    ID_YOSOU = 32783,
    ID_THEORY_EDITOR = 32784,
    ID_BATCH = 32785,
    ID_RACE_TOTAL = 32786,
    ID_RESULT_TOTAL = 32787,
    ID_KAISHU = 32788,
    ID_MONEY_INPUT = 32789,
    ID_MONEY_VIEW = 32790,
    ID_MEMO_SEARCH = 32791,
    ID_MEMO_EDIT = 32792,
    ID_OPTIONS = 32794,
    ID_NOACTION_32795 = 32795,
    ID_HOMEPAGE = 32796,
    ID_NOACTION_32797 = 32797,
    ID_EXTBOX = 32798,
    ID_NARROW_SEARCH = 32800,
    ID_CAREER_COLUMNS = 32801,
    ID_RESULT_COLUMNS = 32802,
    ID_CLOSE_ALL = 32803,
    ID_CHECK_DATA = 32816,
    ID_DISABLED_32817 = 32817,
    ID_INDEX = 32853,
    ID_COMMENT_SEARCH = 32855,
    ID_COMMENT_NEXT = 32856,
    ID_PERIOD_1M = 32858,  // 32858..32863: the last 1, 3, 6, 12, 24, 36 months
    ID_PERIOD_36M = 32863,
    ID_TFWAGER_DATA = 32884,
    ID_DENMA_JSEARCH = 32885,
    ID_DENMA_TOTAL = 32886,
    ID_VOTE = 32956,
    ID_TFWAGER_SITE = 32934,
    ID_NOACTION_32935 = 32935,
    ID_REFRESH = 32958,
    ID_TFWAGER_ODDS = 33050,
    ID_FILTER = 33051,
    ID_DARKHORSE = 33053,
    ID_PREV_COMMENT = 33056,
    ID_TODAY = 33058,
    ID_TFWAGER_REFUND = 33060,
    ID_RACE_FLASH = 33061,
    ID_TODAY_SKIP = 33062,
    ID_ONLINE_HELP = 33067,
    ID_SUPPORT = 33068,
    ID_BETLIST_IMPORT = 33074,
    ID_WEB_WINDOW = 33075,
    ID_KAISHU2 = 33076,
    ID_TODAY_CLEAR = 33077,
    ID_INDEX_REGISTER = 33079,
    // The data years of the period submenus, a range of their own: the
    // command of year y is ID_PERIOD_YEAR_BASE + (y - 1900).
    ID_PERIOD_YEAR_BASE = 33300,
    ID_PERIOD_YEAR_LAST = ID_PERIOD_YEAR_BASE + 199,
    // The platform's commands.
    ID_FILE_PRINT = 57607,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_EXTBAR = 59397,  // the dialog bar's control id
};

}  // namespace tfdesk
