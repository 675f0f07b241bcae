#pragma once
// Template and control ids of the library's dialogs.

namespace tfprefs {

// ---- bet pages ----
enum : int {
    IDD_KAIME = 10000,           // 馬/ﾜｲﾄﾞ
    IDD_KAIME2 = 10001,          // 枠
    IDD_KAIME4 = 10025,          // 馬単
    IDD_KAIME5 = 10026,          // 3連複
    IDD_KAIME_WIN = 10034,       // 単/複
    IDD_KAIME_TRIFECTA = 10033,  // 3連単
    IDD_TRIFECTA_TICKETS = 10036,
};
enum : int {
    IDC_BOX = 1002,
    IDC_AXIS = 1004,
    IDC_BOX_SIDE = 2003,
    IDC_BOX_FROM = 1013,
    IDC_BOX_COUNT = 1012,
    IDC_AXIS_SIDE = 2004,
    IDC_AXIS_RANK = 1014,
    IDC_AXIS_SECOND = 1016,  // exacta: 1st or 2nd place; trio: the second axis rank
    IDC_PARTNER_SIDE = 2006,
    IDC_PARTNER_FROM = 1015,
    IDC_POINTS = 1010,
    IDC_FLOW = 1020,
    IDC_FLOW_GAP = 1051,
    IDC_GAP_B = 1053,  // trio: the exception's second gap; exacta: the one ticket's
    IDC_FLOW_LAST = 1011,
    IDC_SINGLE = 1021,
    IDC_SINGLE_GAP = 1052,
    IDC_SINGLE_GAP_B_TRIO = 1054,
    IDC_REVERSE = 1022,
    // win and place, trifecta
    IDC_RANK_FIRST = 1020,  // rank 1 of row 1; 8 per row
    IDC_FORMATION = 1000,
    IDC_AXIS_MULTI = 1001,
    IDC_ROW_LABEL = 2010,
    IDC_CHECK_TICKETS = 2001,
    IDC_TICKET_LIST = 2000,
    IDC_TICKET_TOTAL = 2010,
};

// ---- option pages ----
enum : int {
    IDD_PREDICTION = 10008,
    IDD_MARKS = 10002,
    IDD_YEARS = 10018,
    IDD_CAREER = 10003,
    IDD_RESULTS = 10020,
    IDD_NEWSPAPER = 10023,
    IDD_ACCOUNTS = 10029,
    IDD_TODAY = 10032,
    IDD_END = 10037,
    IDD_UPDATE = 10030,
    IDD_MAIL = 10017,
    IDD_RACE_CARD = 10021,
};
enum : int {
    // prediction: the bet kinds in m_buyB's order
    IDC_BUY_FIRST = 1000,
    IDC_NO_CHIHO = 1020,
    IDC_APPLY_FILTER = 1021,
    // marks
    IDC_MARK_SET = 1000,
    IDC_MARK_OTHER = 1020,
    IDC_MARK_UPTO = 1010,
    IDC_MARK_EXTRA = 1011,
    // search years: horse, sire, jockey, stable
    IDC_YEAR_HORSE = 1010,
    IDC_YEAR_SIRE = 1011,
    IDC_YEAR_JOCKEY = 1012,
    IDC_YEAR_STABLE = 2003,
    // column pages
    IDC_COLUMN_FIRST = 1020,
    // newspaper
    IDC_SHEET_DIRECTION = 1010,
    IDC_SHEET_COLOR = 1011,
    IDC_SHEET_INTERVAL = 1050,
    IDC_SHEET_MARGIN = 1051,
    IDC_SHEET_PRINT_FIRST = 1020,
    // accounts: account 1 / account 2
    IDC_INETID1 = 1050,
    IDC_INETID2 = 1057,
    IDC_PATUSER1 = 1051,
    IDC_PATUSER2 = 1058,
    IDC_PATPASS1 = 1052,
    IDC_PATPASS2 = 1059,
    IDC_PARS1 = 2008,
    IDC_PARS2 = 2009,
    IDC_ACCOUNT_IN_USE = 1010,
    IDC_CACHE_DAYS = 1054,
    IDC_CACHE_SPIN = 2015,
    IDC_CLEAR_CACHE = 2002,
    IDC_WAIT = 1055,
    IDC_WAIT_SPIN = 2018,
    IDC_RACE_WAIT = 1056,
    IDC_RACE_WAIT_SPIN = 2019,
    // race-day window
    IDC_EXEC_TODAY = 1020,
    IDC_TODAY_INTERVAL = 1050,
    IDC_TODAY_ODDS = 1021,
    // end of run
    IDC_APPEND = 1023,
    IDC_WIN_END = 1012,
    // update
    IDC_UPDATE_FIRST = 1000,
    IDC_UPDATE_RUN = 1001,
    // mail
    IDC_MAIL_TO = 2008,
    IDC_MAIL_FROM = 1050,
    IDC_SMTP_SERVER = 1052,
    IDC_PB_SMTP = 1023,
    IDC_PBS_WAIT = 1053,
    IDC_POP3_USER = 1054,
    IDC_POP3_PASSWORD = 1055,
    IDC_POP3_PLAIN = 1056,  // ours: the password to a POP3 server without TLS
    IDC_ADD_SUBJECT = 1021,
    IDC_SPLIT = 1022,
    IDC_SPLIT_BYTES = 1051,
    IDC_END_OF_SEND = 1020,
    IDC_RES_DETAIL = 1027,
    // race card
    IDC_DENMA5 = 1010,
    IDC_TS_COURSE = 1011,
    IDC_TS_EXVS = 1020,
};

// ---- memo dialogs ----
enum : int {
    IDD_MEMO_SEARCH = 10005,
    IDD_MEMO_INPUT = 10006,
    IDC_MEMO_TITLE = 2003,
    IDC_MEMO_TEXT = 1050,
    IDC_MEMO_LIST = 2000,
    IDC_MEMO_FIND = 2002,
    IDC_MEMO_FIND_ALL = 2001,
    IDC_MEMO_EDIT = 1292,
    IDC_MEMO_SHOW = 1,
    IDC_MEMO_CLOSE = 2,
};

}  // namespace tfprefs
