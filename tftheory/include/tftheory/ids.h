#pragma once
// Resource, control and command ids of the theory editor. The builder's
// templates (3000 to 3015, tfbuild/ids.h) share the program's table.
namespace tftheory {

// Templates, the menu, the icon and the strings.
enum : int {
    IDD_ABOUTBOX = 100,
    IDR_MAINFRAME = 128,  // the menu whose first popup is the context menu, the icon
    IDD_THEORY_LIST = 130,
    IDD_CATEGORY = 131,
    IDD_SEARCH = 132,
    IDD_DOWNLOAD = 133,
    IDD_EDIT = 134,
    IDD_UID = 135,
    IDD_DELETED = 137,
    IDM_ABOUTBOX = 16,      // the system menu's entry
    IDS_ABOUTBOX = 61204,   // its text
};

// The main dialog (130).
enum : int {
    IDC_LIST = 1006,
    IDC_SELTEXT = 1026,
    IDC_UNUSED_STATIC = 1016,
    IDC_NEW = 1290,
    IDC_EDIT = 1291,
    IDC_DELETE = 1292,
    IDC_SAVE = 1293,
    IDC_LOAD = 1294,
    IDC_OPTIMUM = 1295,
    IDC_REMAKE = 1010,
    IDC_SEARCH = 1011,
    IDC_SHOWALL = 1012,
    IDC_DOWNLOAD = 1013,
    IDC_CATEGORY = 1015,
};

// The context menu's commands.
enum : int {
    ID_REFRESH = 32772,
    ID_EDIT_THEORY = 32773,
    ID_DELETE_THEORY = 32774,
    ID_SAVE_THEORY = 32775,
    ID_NEW_THEORY = 32776,
    ID_SEARCH_THEORY = 32777,
    ID_SHOW_ALL = 32778,
    ID_SET_UID = 32779,
    ID_IMPORT_OLD = 32780,
    ID_SORT_FIRST = 32801,  // 32801..32807: sort by column (id - 32801)
    ID_SORT_LAST = 32807,
};

// The item editor (134): ten rows of seven controls.
inline constexpr int editor_rows = 10;
struct EditorRowIds {
    int check, category, item, slider, weight, param1, param2;
};
inline constexpr EditorRowIds editor_row_ids[editor_rows] = {
    {1254, 1002, 1182, 1262, 1188, 1272, 1273}, {1255, 1003, 1183, 1263, 1189, 1274, 1275},
    {1256, 1004, 1184, 1264, 1190, 1276, 1277}, {1257, 1005, 1185, 1265, 1191, 1278, 1279},
    {1258, 1006, 1186, 1266, 1192, 1280, 1281}, {1259, 1007, 1187, 1267, 1193, 1282, 1283},
    {1260, 1008, 1270, 1268, 1194, 1284, 1285}, {1261, 1009, 1271, 1269, 1195, 1286, 1287},
    {1288, 1010, 1289, 1290, 1198, 1291, 1292}, {1293, 1011, 1294, 1295, 1199, 1296, 1297},
};
enum : int {
    IDC_EDIT_DESC = 1196,
    IDC_EDIT_NAME = 1197,
    IDC_EDIT_KEYWORD = 1200,
    IDC_EDIT_UID = 1201,
    IDC_EDIT_SAVENEW = 1012,
    IDC_EDIT_CATEGORY = 1013,
    IDC_EDIT_GRAPH_PLACE = 1014,
    IDC_EDIT_LEGEND = 1134,
    IDC_EDIT_GRAPH = 10000,  // the graph window made over the placeholder
};

// The category dialogs (131).
enum : int {
    IDC_CAT_LIST = 1006,
    IDC_CAT_NAME = 1188,
    IDC_CAT_ADD = 1290,
    IDC_CAT_DELETE = 1291,
};

// The search dialog (132).
enum : int {
    IDC_SRCH_CATEGORY = 1002,
    IDC_SRCH_NONE = 1020,  // the date group: なし, １週間以内, １ヶ月以内, １年以内
    IDC_SRCH_WEEK = 1021,
    IDC_SRCH_MONTH = 1022,
    IDC_SRCH_YEAR = 1023,
    IDC_SRCH_RANGE = 1024,  // the unlabelled one before the two pickers
    IDC_SRCH_FROM = 1025,
    IDC_SRCH_TO = 1026,
    IDC_SRCH_LINK = 1027,
    IDC_SRCH_NAME = 1188,
    IDC_SRCH_KEYWORD = 1189,
    IDC_SRCH_ITEM = 1190,
    IDC_SRCH_ALL = 1290,
};

// The download dialog (133): the list; "実行" is OK, "ｷｬﾝｾﾙ" Cancel.
enum : int { IDC_DL_LIST = 1006 };

// The UID dialog (135).
enum : int {
    IDC_UID_SERIAL = 1020,
    IDC_UID_REPLACE = 1021,
    IDC_UID_PREFIX = 1188,
    IDC_UID_NEW = 1189,
};

// The deleted-theory list (137): "復活" is OK, "閉じる" Cancel.
enum : int {
    IDC_DEL_LIST = 1006,
    IDC_DEL_SELTEXT = 1026,
};

// The main dialog's messages from the other windows and the builder.
inline constexpr unsigned WM_THEORY_CHANGED = 0x0400 + 201;  // wParam: a code to select, 0 none
inline constexpr unsigned WM_BUILDER_CLOSED = 0x0400 + 202;  // wParam: 1 after an automatic run

}  // namespace tftheory
