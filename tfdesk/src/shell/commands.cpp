// The main program's command table, the menus and keys made from it, and the
// frame's command handlers.
#include "tfdesk/shell/commands.h"
#include "tfdesk/prediction/yosou.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "options.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbase/suite_names.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/search/CDenmaFindDlg.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/income/CSyuushiInputDlg.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tflogic/userfile.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/requests.h"
#include "tfbets/kmi.h"
#include "tfdesk/search/search.h"
#include "tfdesk/card_dialogs/spdenma_dlg.h"
#include "tfdesk/raceday/wager_data.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/aix.h"
#include "tflogic/checklist.h"
#include "tflogic/coord.h"
#include "tflogic/prevcomment.h"
#include "tflogic/server_wait.h"
#include "tfvote/CRefundDlg.h"
#include "tfwager.h"
#include "tfwire/zwerror.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

// The frame's own handlers, reached from the rows.
struct FrameCommands {
    static void data_register(CMainFrame& f, int) { start_suite_program(&f, "tffetch"); }
    static void theory_editor(CMainFrame& f, int) { start_suite_program(&f, "tftheory"); }
    static void batch(CMainFrame& f, int) { start_suite_program(&f, "tfbatch"); }
    static void index_register(CMainFrame& f, int);
    static void bet_list_import(CMainFrame& f, int);
    static void prev_comment(CMainFrame& f, int);
    static void today(CMainFrame& f, int);
    static void wager_data(CMainFrame& f, int) {
        // The race-day window's list is current: no question then.
        CZqFrame* active = f.active_zq();
        CTfwagerDataDlg dlg(&f);
        if (dlg.load_races(active && active->m_kind == 26 ? 0 : 1) >= 1) dlg.do_modal(&f);
    }
    static void refund(CMainFrame& f, int) {
        DeskProgram* p = desk();
        tfvote::CRefundDlg dlg(p ? p->m_fontGothic9.get() : nullptr);
        if (dlg.load_races() > 0) dlg.do_modal(&f);
    }
    static void vote(CMainFrame& f, int) { f.open_vote(nullptr, true); }
    static void wager_site(CMainFrame&, int) {
        // The site only: the outside helper the site came with is not part of
        // this suite.
        WaitCursor wait;
        open_page(tfdesk::wager_site());
    }
    static void filter(CMainFrame& f, int) {
        CYosouFilterDlg dlg(&f);
        dlg.do_modal(&f);
    }
    static void options(CMainFrame& f, int) {
        if (!run_option_sheet(&f)) return;
        f.broadcast_column_options(broadcast::career);
        f.broadcast_column_options(broadcast::result);
        TFWAGER_SetWaittimeGetOdds(read_desk_options().go_wait_time);
        f.read_inet_id();
    }
    static void career_columns(CMainFrame& f, int) {
        if (run_career_columns(&f)) f.broadcast_column_options(broadcast::career);
    }
    static void result_columns(CMainFrame& f, int) {
        if (run_result_columns(&f)) f.broadcast_column_options(broadcast::result);
    }
    static void memo_search(CMainFrame& f, int) { tfdesk::memo_search(&f); }
    static void memo_edit(CMainFrame& f, int) {
        CZqFrame* c = f.active_zq();
        const WindowKindRow* row = c ? find_kind(f.kind_table(), c->m_kind) : nullptr;
        if (!row || !row->memo || c->m_bNoMemo) return;
        tfdesk::memo_edit(&f, row->memo, c->m_key, c->m_title);
    }
    static bool can_memo_edit(CMainFrame& f) {
        CZqFrame* c = f.active_zq();
        const WindowKindRow* row = c ? find_kind(f.kind_table(), c->m_kind) : nullptr;
        return row && row->memo && !c->m_bNoMemo;
    }
    static void close_all(CMainFrame& f, int) {
        for (CZqFrame* c : f.zq_children()) {
            Handle h = c->handle();
            if (Window::from_handle(h)) send_message(h, msg::close);
        }
    }
    static void toggle_bar(CMainFrame& f, int id) {
        Window* bar = id == ID_VIEW_TOOLBAR     ? static_cast<Window*>(&f.m_wndToolBar)
                      : id == ID_VIEW_STATUS_BAR ? static_cast<Window*>(&f.m_wndStatusBar)
                                                 : static_cast<Window*>(&f.m_wndExtBar);
        f.show_bar(bar, !bar->visible());
    }
    static void web_window(CMainFrame& f, int);
    static void about(CMainFrame& f, int) {
        CAboutDlg dlg;
        dlg.do_modal(&f);
    }
    static void exit(CMainFrame& f, int) { f.post(msg::close); }
    static void page(CMainFrame&, int which) {
        static const char* const paths[] = {"/", "/cd-rom/support.html", "/cd-rom/zb6/help/index.html"};
        open_page(server_page(paths[which]));
    }
    static void nothing(CMainFrame&, int) {}
    static bool never(CMainFrame&) { return false; }
    static bool inet_id(CMainFrame& f) { return f.inet_id_set(); }
    static bool money(CMainFrame&) {
        DeskProgram* p = desk();
        return p && !p->m_db.islocked() && p->m_db.ismoneydataexist();
    }
    static bool watch_list(CMainFrame&) {
        void* list = get_checkhj_all();
        bool any = list && get_rec_size(list) > 0;
        release_data(list);
        return any;
    }
};

namespace {

using FC = FrameCommands;
constexpr unsigned ctrl = fvirt::virtkey | fvirt::control, key = fvirt::virtkey,
                   shift = fvirt::virtkey | fvirt::shift;
constexpr unsigned frame_only = where::frame_menu | where::child_menu;
constexpr int file_print = cmd::file_print;

// The items that name a window of the suite's own naming.
const std::string web_item = std::string(web_window_name) + "(&W)...";
const std::string web_prompt = std::string("ホームページをウィンドウに表示します\n") + web_window_name;
const std::string today_item = std::string(today_window_name) + "(&T)...";
const std::string today_prompt = std::string("当日のレースを表示します\n") + today_window_name;

const CommandRow command_rows[] = {
    // ﾌｧｲﾙ
    {ID_DATA_REGISTER, P_FILE, nullptr, "ﾃﾞｰﾀ登録(&D)...", 0, 0, "データ登録プログラムを起動します\nﾃﾞｰﾀ登録", nullptr,
     FC::data_register, nullptr, 0, where::both},
    {ID_INDEX_REGISTER, P_FILE, nullptr, "外部指数登録(&A)...", 0, 0, "指数ﾌｧｲﾙを登録します\n外部指数登録", nullptr,
     FC::index_register, nullptr, 0, where::both},
    {0, P_FILE, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_BETLIST_IMPORT, P_FILE, nullptr, "買い目ﾌｧｲﾙの読み込み...(&K)", 0, 0,
     "買い目ﾌｧｲﾙを投票リストに読み込みます\n買い目ﾌｧｲﾙの読み込み", nullptr, FC::bet_list_import, nullptr, 0, where::both},
    {0, P_FILE, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {file_print, P_FILE, nullptr, "印刷(&P)...", ctrl, 'P', "表示中のウィンドウを印刷します\n印刷", nullptr, nullptr,
     nullptr, 0, where::both},
    {0, P_FILE, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_APP_EXIT, P_FILE, nullptr, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", 0, 0, "アプリケーションを終了します\n終了", nullptr, FC::exit,
     nullptr, 0, where::both},
    // 表示
    {ID_VIEW_TOOLBAR, P_VIEW, nullptr, "ﾂｰﾙ ﾊﾞｰ(&T)", 0, 0, "ツールバーの表示を切り替えます\nﾂｰﾙ ﾊﾞｰ", nullptr,
     FC::toggle_bar, nullptr, ID_VIEW_TOOLBAR, where::both},
    {ID_VIEW_STATUS_BAR, P_VIEW, nullptr, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", 0, 0, "ステータスバーの表示を切り替えます\nｽﾃｰﾀｽ ﾊﾞｰ",
     nullptr, FC::toggle_bar, nullptr, ID_VIEW_STATUS_BAR, where::both},
    {ID_EXTBOX, P_VIEW, nullptr, "拡張 ﾎﾞｯｸｽ(&E)", 0, 0, "拡張ボックスの表示を切り替えます\n拡張 ﾎﾞｯｸｽ", nullptr,
     FC::toggle_bar, nullptr, ID_EXTBOX, where::both},
    {0, P_VIEW, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_WEB_WINDOW, P_VIEW, nullptr, web_item.c_str(), 0, 0, web_prompt.c_str(), nullptr, FC::web_window, nullptr, 0,
     where::both},
    // 検索
    {ID_SEARCH_HORSE, P_SEARCH, nullptr, "競走馬(&H)...", ctrl, 'H', "競走馬を検索します\n競走馬検索", "競走馬検索",
     run_search_dialog, nullptr, 0, where::both},
    {ID_SEARCH_SIRE, P_SEARCH, nullptr, "種牡馬(&S)...", ctrl, 'S', "種牡馬を検索します\n種牡馬検索", "種牡馬検索",
     run_search_dialog, nullptr, 1, where::both},
    {ID_SEARCH_JOCKEY, P_SEARCH, nullptr, "騎手(&J)...", ctrl, 'J', "騎手を検索します\n騎手検索", "騎手検索", run_search_dialog,
     nullptr, 2, where::both},
    {ID_SEARCH_STABLE, P_SEARCH, nullptr, "厩舎(&T)...", ctrl, 'T', "厩舎を検索します\n厩舎検索", "厩舎検索", run_search_dialog,
     nullptr, 3, where::both},
    {ID_SEARCH_DATE, P_SEARCH, "成績(&R)", "日付(&N)...", ctrl, 'N', "日付でレース成績を検索します\n日付検索", "成績検索",
     run_search_dialog, nullptr, 4, where::both},
    {ID_SEARCH_MEETING, P_SEARCH, "成績(&R)", "開催(&K)...", ctrl, 'K', "開催でレース成績を検索します\n開催検索",
     "成績検索", run_search_dialog, nullptr, 5, where::both},
    {ID_SEARCH_GRADE, P_SEARCH, "成績(&R)", "重賞(&G)...", ctrl, 'G', "重賞レースの成績を検索します\n重賞検索",
     "成績検索", run_search_dialog, nullptr, 6, where::both},
    {0, P_SEARCH, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_COMMENT_SEARCH, P_SEARCH, nullptr, "コメント(&F)...", ctrl, 'F', "コメントとメモを検索します\nコメント検索",
     "コメント検索", run_comment_search, nullptr, 0, where::both},
    {ID_PREV_COMMENT, P_SEARCH, nullptr, "前日コメント(&P)...", 0, 0, "前日コメントを取得して表示します\n前日コメント",
     nullptr, FC::prev_comment, nullptr, 0, where::both},
    {0, P_SEARCH, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_MEMO_SEARCH, P_SEARCH, nullptr, "メモ検索(&M)...", ctrl, 'M', "メモを検索します\nメモ検索", nullptr,
     FC::memo_search, nullptr, 0, where::both},
    {ID_MEMO_EDIT, P_SEARCH, nullptr, "メモ編集(&E)...", ctrl, 'E', "表示中のウィンドウのメモを編集します\nメモ編集",
     nullptr, FC::memo_edit, FC::can_memo_edit, 0, where::both},
    {0, P_SEARCH, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_CHECK_DATA, P_SEARCH, nullptr, "チェックデータ表示(&C)...", 0, 0, "チェックデータを表示します\nチェックデータ表示",
     "チェックデータ表示", run_check_data, FC::watch_list, 0, where::both},
    // 出馬表
    {ID_DENMA_SEARCH, P_DENMA, nullptr, "出馬表・開催日検索(&W)...", ctrl, 'D',
     "開催日から出馬表を開きます\n出馬表・開催日検索", "出馬表・開催日検索", denma_search_command, nullptr,
     static_cast<int>(WM_OPEN_DENMA), where::both},
    {ID_RESULT_DAYS, P_DENMA, nullptr, "開催日(&W)...", ctrl, 'W', "開催日からレース成績を開きます\n開催日",
     "開催日検索", denma_search_command, nullptr, static_cast<int>(WM_OPEN_RESULT), where::both},
    {ID_DENMA_JSEARCH, P_DENMA, nullptr, "出馬表・騎手厩舎検索(&N)...",
     0, 0, "騎手・厩舎の出走を出馬表から検索します\n出馬表・騎手厩舎検索", "出馬表・騎手厩舎検索", run_denma_find, nullptr, 0,
     where::both},
    {ID_SPDENMA_LIST, P_DENMA, nullptr, "想定出馬表(&Z)...", 0, 0, "想定出馬表を作成・表示します\n想定出馬表",
     "想定出馬表", spdenma_list_command, nullptr, 0, where::both},
    {23880, P_DENMA, nullptr, "特別登録馬(&U)...", 0, 0, "特別登録馬を表示します\n特別登録馬", "特別登録馬",
     special_list_command, nullptr, 0, where::both},
    {0, P_DENMA, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_TODAY, P_DENMA, nullptr, today_item.c_str(), ctrl, 'O', today_prompt.c_str(), nullptr, FC::today, nullptr, 0,
     where::both},
    // 集計
    {ID_RACE_TOTAL, P_TOTAL, nullptr, "レース集計(&R)", ctrl, 'A', "検索結果のレースを集計します\nレース集計", nullptr,
     nullptr, nullptr, 0, where::both},
    {ID_RESULT_TOTAL, P_TOTAL, nullptr, "戦歴集計(&H)", ctrl, 'B', "検索結果の戦歴を集計します\n戦歴集計", nullptr,
     nullptr, nullptr, 0, where::both},
    {ID_KAISHU, P_TOTAL, nullptr, "回収率計算(&C)...", ctrl, 'C', "検索結果のレースで回収率を計算します\n回収率計算",
     nullptr, nullptr, nullptr, 0, where::both},
    {0, P_TOTAL, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_MONEY_INPUT, P_TOTAL, nullptr, "収支入力(&I)...", ctrl, 'I', "収支を入力します\n収支入力", "収支入力",
     run_syuushi_input, nullptr, 0, where::both},
    {ID_MONEY_VIEW, P_TOTAL, nullptr, "収支表示(&V)", ctrl, 'V', "収支を表示します\n収支表示", "収支表示",
     run_syuushi_view, FC::money, 0, where::both},
    // 予想
    {ID_YOSOU, P_YOSOU, nullptr, "予想(&Y)...", ctrl, 'Y', "レースを予想します\n予想", "予想", run_yosou_dialog,
     nullptr, 0, where::both},
    {ID_THEORY_EDITOR, P_YOSOU, nullptr, "ﾕｰｻﾞ理論の設定(&U)...", ctrl, 'U', "ユーザ理論を設定します\nﾕｰｻﾞ理論の設定",
     nullptr, FC::theory_editor, nullptr, 0, where::both},
    {ID_BATCH, P_YOSOU, nullptr, "一括予想(&R)...", 0, 0, "一日のレースを一括して予想します\n一括予想", nullptr,
     FC::batch, nullptr, 0, where::both},
    {0, P_YOSOU, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_FILTER, P_YOSOU, nullptr, "予想ﾌｨﾙﾀの編集(&Y)...", 0, 0, "予想フィルタを編集します\n予想ﾌｨﾙﾀの編集", nullptr,
     FC::filter, nullptr, 0, where::both},
    {ID_DARKHORSE, P_YOSOU, nullptr, "穴馬チェックデータの設定...", 0, 0,
     "穴馬チェックの条件を設定します\n穴馬チェックデータの設定", "穴馬チェックデータの設定", dark_horse_command, nullptr,
     0, where::both},
    // TFWAGER
    {ID_VOTE, P_WAGER, nullptr, "TFWAGER投票(&B)...", 0, 0, "TFWAGERで投票します\nTFWAGER投票", nullptr, FC::vote,
     FC::inet_id, 0, where::both},
    {ID_TFWAGER_DATA, P_WAGER, nullptr, "TFWAGERｵｯｽﾞ･馬体重の取得(&G)...", 0, 0,
     "TFWAGERからオッズと馬体重を取得します\nTFWAGERｵｯｽﾞ･馬体重の取得", "TFWAGERｵｯｽﾞ･馬体重の取得", FC::wager_data, FC::inet_id, 0,
     where::both},
    {ID_TFWAGER_REFUND, P_WAGER, nullptr, "TFWAGER配当情報(&R)...", 0, 0,
     "TFWAGERから配当情報を取得します\nTFWAGER配当情報", "TFWAGER配当情報", FC::refund, FC::inet_id, 0, where::both},
    {ID_TFWAGER_SITE, P_WAGER, nullptr, "TFWAGERサイトを開く(&I)", 0, 0, "TFWAGERのサイトを開きます\nTFWAGERサイト",
     nullptr, FC::wager_site, nullptr, 0, where::both},
    // ﾂｰﾙ
    {ID_OPTIONS, P_TOOLS, nullptr, "ｵﾌﾟｼｮﾝ設定(&O)...", 0, 0, "オプションを設定します\nｵﾌﾟｼｮﾝ設定", nullptr, FC::options,
     nullptr, 0, where::both},
    // ｳｨﾝﾄﾞｳ
    {cmd::window_cascade, P_WINDOW, nullptr, "重ねて表示(&C)", 0, 0, "ウィンドウを重ねて表示します\n重ねて表示", nullptr,
     nullptr, nullptr, 0, where::both},
    {cmd::window_tile_horz, P_WINDOW, nullptr, "並べて表示(&T)", 0, 0, "ウィンドウを並べて表示します\n並べて表示",
     nullptr, nullptr, nullptr, 0, where::both},
    {0, P_WINDOW, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::child_menu},
    {ID_CLOSE_ALL, P_WINDOW, nullptr, "すべて閉じる", 0, 0, "すべてのウィンドウを閉じます\nすべて閉じる", nullptr,
     FC::close_all, nullptr, 0, where::child_menu},
    // ﾍﾙﾌﾟ
    {ID_ONLINE_HELP, P_HELP, nullptr, "OnLineヘルプ(&H)", key, vk::f1, "OnLineヘルプを表示します\nOnLineヘルプ", nullptr,
     FC::page, nullptr, 2, where::both},
    {ID_HOMEPAGE, P_HELP, nullptr, "ターフォラOnLineﾎｰﾑﾍﾟｰｼﾞ(&P)", 0, 0,
     "ターフォラのホームページを開きます\nOnLineﾎｰﾑﾍﾟｰｼﾞ", nullptr, FC::page, nullptr, 0, where::both},
    {ID_SUPPORT, P_HELP, nullptr, "ターフォラｻﾎﾟｰﾄﾍﾟｰｼﾞ(&S)", 0, 0, "サポートページを開きます\nｻﾎﾟｰﾄﾍﾟｰｼﾞ", nullptr,
     FC::page, nullptr, 1, where::both},
    {0, P_HELP, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, where::both},
    {ID_APP_ABOUT, P_HELP, nullptr, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", 0, 0, "バージョン情報を表示します\nﾊﾞｰｼﾞｮﾝ情報", nullptr,
     FC::about, nullptr, 0, where::both},
    // In the extension popups (extension_items) or on keys only.
    {ID_NARROW_SEARCH, P_NONE, nullptr, "絞込み検索(&S)...", 0, 0, "検索結果を絞り込みます\n絞込み検索", "絞込み検索",
     run_narrow_search, can_narrow_search, 0, where::keys_only},
    {ID_CAREER_COLUMNS, P_NONE, nullptr, "戦歴表示項目(&R)...", 0, 0, "戦歴の表示項目を設定します\n戦歴表示項目",
     nullptr, FC::career_columns, nullptr, 0, where::keys_only},
    {ID_RESULT_COLUMNS, P_NONE, nullptr, "成績表示項目(&V)...", 0, 0, "成績の表示項目を設定します\n成績表示項目",
     nullptr, FC::result_columns, nullptr, 0, where::keys_only},
    {ID_INDEX, P_NONE, nullptr, "指数(&I)...", 0, 0, nullptr, nullptr, FC::nothing, nullptr, 0, where::keys_only},
    {ID_NOACTION_32795, P_NONE, nullptr, nullptr, 0, 0, nullptr, nullptr, FC::nothing, nullptr, 0, where::keys_only},
    {ID_NOACTION_32797, P_NONE, nullptr, nullptr, 0, 0, nullptr, nullptr, FC::nothing, nullptr, 0, where::keys_only},
    {ID_NOACTION_32935, P_NONE, nullptr, nullptr, 0, 0, nullptr, nullptr, FC::nothing, nullptr, 0, where::keys_only},
    {ID_DISABLED_32817, P_NONE, nullptr, nullptr, 0, 0, nullptr, nullptr, FC::nothing, FC::never, 0, where::keys_only},
    // Commands of the children, reached by their keys.
    {ID_REFRESH, P_NONE, nullptr, nullptr, key, vk::f1 + 4, "表示を最新の状態に更新します\n更新", nullptr, nullptr,
     nullptr, 0, where::keys_only},
    {ID_TFWAGER_ODDS, P_NONE, nullptr, nullptr, shift, vk::f1 + 4,
     "TFWAGERからこのレースのオッズを取得します\nTFWAGERオッズ", nullptr, nullptr, nullptr, 0, where::keys_only},
    {ID_DENMA_TOTAL, P_NONE, nullptr, nullptr, 0, 0, "出馬表を集計します\n出馬表集計", nullptr, nullptr, nullptr, 0,
     where::keys_only},
    {cmd::next_pane, P_NONE, nullptr, nullptr, key, vk::f1 + 5, nullptr, nullptr, nullptr, nullptr, 0, where::keys_only},
    {cmd::prev_pane, P_NONE, nullptr, nullptr, shift, vk::f1 + 5, nullptr, nullptr, nullptr, nullptr, 0,
     where::keys_only},
    // The race-day window's keys, in the frame's table only.
    {ID_TODAY_SKIP, P_NONE, nullptr, nullptr, key, vk::escape, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {ID_TODAY_CLEAR, P_NONE, nullptr, nullptr, ctrl, vk::f1 + 4, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// A part of the extension popups: one item, or, with `run`, a run of the
// submenu's items whose ids follow each other from `id`, one a text.
struct ExtensionPart {
    int menu;
    const char* sub;
    int id;
    const char* text;
    unsigned mods, key;
    std::span<const char* const> run;
};

// The runs' texts.
const char* const going_texts[] = {"良", "稍重", "重", "不良"};
const char* const vs_course_texts[] = {"全レース", "芝レース", "ダートレース", "障害レース"};
const char* const odds_kind_texts[] = {"単複＋馬連", "単複＋枠連", "単複＋ワイド", "単複＋馬単", "単複＋３連複", "単複＋３連単"};
const char* const odds_order_texts[] = {"番号順", "人気順"};
const char* const axis_texts[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９",
                                  "10", "11", "12", "13", "14", "15", "16", "17", "18"};
const char* const axis_finish_texts[] = {"１着", "２着", "３着"};
const char* const condition_kind_texts[] = {"全",     "距離",   "競馬場", "馬場",   "重馬場巧拙",
                                            "クラス", "同競走馬", "同騎手", "同厩舎", "同斤量"};
const char* const distance_texts[] = {"同距離", "±200ｍ", "±400ｍ"};
const char* const course_texts[] = {"同競馬場",       "右回り",         "左回り",         "直線",
                                    "同競馬場芝同距離", "同競馬場ダ同距離", "右回り芝同距離", "右回りダ同距離",
                                    "左回り芝同距離", "左回りダ同距離"};
const char* const surface_texts[] = {"同コース", "芝", "ダート", "障害", "芝同距離", "ダ同距離"};
const char* const heavy_texts[] = {"稍重～不良", "稍重", "重", "不良"};
const char* const class_texts[] = {"同クラス", "新馬・未勝利・未出走", "500万下", "1000万下", "1600万下",
                                   "オープン", "重賞",                 "Ｇ３",    "Ｇ２",     "Ｇ１"};
const char* const track_texts[] = {"芝", "ダート", "障害"};

const ExtensionPart extension_parts[] = {
    {IDM_CHILD_COMMON, nullptr, ID_INDEX, "指数(&I)...", 0, 0, {}},
    {IDM_HORSE, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    // The watch mark and its conditions of the profiles (profiles.h).
    {IDM_HORSE, nullptr, 32805, "チェック(&C)", 0, 0, {}},
    {IDM_HORSE, nullptr, 32930, "チェックの編集(&E)...", 0, 0, {}},
    {IDM_SIRE, "戦歴・戦績(&S)", ID_PERIOD_1M, "過去１ヶ月", 0, 0, {}},
    {IDM_SIRE, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    {IDM_SIRE, nullptr, 32806, "チェック(&C)", 0, 0, {}},
    {IDM_SIRE, nullptr, 32932, "チェックの編集(&E)...", 0, 0, {}},
    {IDM_JOCKEY, "戦歴・戦績(&S)", ID_PERIOD_1M, "過去１ヶ月", 0, 0, {}},
    {IDM_JOCKEY, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    {IDM_JOCKEY, nullptr, 32807, "チェック(&C)", 0, 0, {}},
    {IDM_JOCKEY, nullptr, 32931, "チェックの編集(&E)...", 0, 0, {}},
    {IDM_STABLE, "戦歴・戦績(&S)", ID_PERIOD_1M, "過去１ヶ月", 0, 0, {}},
    {IDM_STABLE, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    {IDM_STABLE, nullptr, 32808, "チェック(&C)", 0, 0, {}},
    {IDM_STABLE, nullptr, 32933, "チェックの編集(&E)...", 0, 0, {}},
    // The race card's (card/denma_ids.h).
    {IDM_DENMA, nullptr, ID_REFRESH, "更新(&F)", key, vk::f1 + 4, {}},
    {IDM_DENMA, nullptr, ID_DENMA_RESULT, "成績(&R)", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_DAYS, "レース(&W)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_NEWSPAPER, "新聞印刷(&P)", 0, 0, {}},
    {IDM_DENMA, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_PREV, "前のレース(&B)", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_NEXT, "次のレース(&N)", 0, 0, {}},
    {IDM_DENMA, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_YOSOU, "予想(&Y)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_TRIWIZARD, "３連単ｳｨｻﾞｰﾄﾞ(&I)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_USERMARK, "ユーザ予想印の設定(&U)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_SCRATCH, "取消・乗替(&C)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_MAKE_SP, "想定出馬表作成(&E)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_TOTAL, "出馬表集計(&D)", 0, 0, {}},
    {IDM_DENMA, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_DENMA, nullptr, ID_TFWAGER_ODDS, "TFWAGERオッズ(&Z)...", shift, vk::f1 + 4, {}},
    {IDM_DENMA, nullptr, ID_DENMA_RECOMMEND, "推奨買い目の表示(&M)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_BETCHECK, "買い目チェック(&X)...", 0, 0, {}},
    {IDM_DENMA, nullptr, ID_DENMA_ODDSSIM, "ｵｯｽﾞｼﾐｭﾚｰﾀ(&0)", 0, 0, {}},
    {IDM_DENMA, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_DENMA, "馬場状態(&G)", ID_DENMA_GOING_FIRST, nullptr, 0, 0, going_texts},
    {IDM_DENMA, "対戦表表示レース(&V)", ID_DENMA_VSCOURSE_FIRST, nullptr, 0, 0, vs_course_texts},
    {IDM_DENMA, "対戦表表示レース(&V)", 0, nullptr, 0, 0, {}},
    {IDM_DENMA, "対戦表表示レース(&V)", ID_DENMA_VSALONE, "対戦馬のいないレースは表示しない", 0, 0, {}},
    {IDM_DENMA, "オッズ種別(&O)", ID_DENMA_ODDSKIND_FIRST, nullptr, 0, 0, odds_kind_texts},
    {IDM_DENMA, "オッズ表示順(&J)", ID_DENMA_ODDSORDER_FIRST, nullptr, 0, 0, odds_order_texts},
    {IDM_DENMA, "軸(&A)", ID_DENMA_AXIS_FIRST, nullptr, 0, 0, axis_texts},
    {IDM_DENMA, "軸着順(&K)", ID_DENMA_AXISFINISH_FIRST, nullptr, 0, 0, axis_finish_texts},
    // The race result's (results/result.h; the odds settings share the card's ids).
    {IDM_RESULT, nullptr, 32813, "出馬表(&D)", 0, 0, {}},
    {IDM_RESULT, nullptr, 32814, "レース(&W)...", 0, 0, {}},
    {IDM_RESULT, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_RESULT, nullptr, 32849, "前のレース(&B)", 0, 0, {}},
    {IDM_RESULT, nullptr, 32850, "次のレース(&N)", 0, 0, {}},
    {IDM_RESULT, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_RESULT, nullptr, ID_DENMA_YOSOU, "予想(&Y)...", 0, 0, {}},
    {IDM_RESULT, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_RESULT, "オッズ種別(&O)", ID_DENMA_ODDSKIND_FIRST, nullptr, 0, 0, odds_kind_texts},
    {IDM_RESULT, "オッズ表示順(&J)", ID_DENMA_ODDSORDER_FIRST, nullptr, 0, 0, odds_order_texts},
    {IDM_RESULT, "軸(&A)", ID_DENMA_AXIS_FIRST, nullptr, 0, 0, axis_texts},
    {IDM_RESULT, "軸着順(&K)", ID_DENMA_AXISFINISH_FIRST, nullptr, 0, 0, axis_finish_texts},
    {IDM_RESULT, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_RESULT, nullptr, ID_RESULT_COLUMNS, "成績表示項目(&V)...", 0, 0, {}},
    {IDM_FIND, nullptr, ID_NARROW_SEARCH, "絞込み検索(&S)...", 0, 0, {}},
    {IDM_FIND_RACE, nullptr, ID_RACE_TOTAL, "レース集計(&R)", ctrl, 'A', {}},
    {IDM_FIND_RACE, nullptr, ID_KAISHU, "回収率計算(&C)...", ctrl, 'C', {}},
    {IDM_FIND_RACE, nullptr, ID_KAISHU2, "回収率計算２(&W)", 0, 0, {}},
    {IDM_FIND_RACE, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_FIND_RACE, nullptr, ID_NARROW_SEARCH, "絞込み検索(&S)...", 0, 0, {}},
    {IDM_FIND_CAREER, nullptr, ID_RESULT_TOTAL, "戦歴集計(&H)", ctrl, 'B', {}},
    {IDM_FIND_CAREER, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_FIND_CAREER, nullptr, ID_NARROW_SEARCH, "絞込み検索(&S)...", 0, 0, {}},
    {IDM_FIND_CAREER, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    {IDM_RESULT_TOTAL, nullptr, ID_CAREER_COLUMNS, "戦歴表示項目(&R)...", 0, 0, {}},
    {IDM_COMMENT, nullptr, ID_COMMENT_NEXT, "次を検索(&R)", 0, 0, {}},
    {IDM_DENMA_TOTAL, "期間(&S)", ID_PERIOD_1M, "過去１ヶ月", 0, 0, {}},
    // The race-card totals window's conditions (totals/denma_total.h).
    {IDM_DENMA_TOTAL, "条件種別(&T)", 32887, nullptr, 0, 0, condition_kind_texts},
    {IDM_DENMA_TOTAL, "距離(&K)", 32897, nullptr, 0, 0, distance_texts},
    {IDM_DENMA_TOTAL, "競馬場(&B)", 32900, nullptr, 0, 0, course_texts},
    {IDM_DENMA_TOTAL, "馬場(&C)", 32910, nullptr, 0, 0, surface_texts},
    {IDM_DENMA_TOTAL, "重馬場巧拙(&H)", 32916, nullptr, 0, 0, heavy_texts},
    {IDM_DENMA_TOTAL, "クラス(&L)", 32920, nullptr, 0, 0, class_texts},
    {IDM_DENMA_TOTAL, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_DENMA_TOTAL, nullptr, 32954, "人気...", 0, 0, {}},
    {IDM_DENMA_TOTAL, nullptr, 33078, "買い目チェック(&X)...", 0, 0, {}},
    // The prediction window's (prediction/yosou.h).
    {IDM_YOSOU, nullptr, ID_YOSOU_REPREDICT, "再予想(&R)...", 0, 0, {}},
    {IDM_YOSOU, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_YOSOU, "馬場(&B)", ID_YOSOU_TRACK_FIRST, nullptr, 0, 0, track_texts},
    {IDM_YOSOU, "馬場状態(&G)", ID_YOSOU_GOING_FIRST, nullptr, 0, 0, going_texts},
    {IDM_YOSOU, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_YOSOU, nullptr, ID_YOSOU_FILTER, "ﾌｨﾙﾀの適用(&F)", 0, 0, {}},
    {IDM_YOSOU, nullptr, ID_YOSOU_BET_OUTPUT, "買い目の出力(&O)...", 0, 0, {}},
    {IDM_TRIYOSOU, nullptr, 33054, "買い目の出力(&O)...", 0, 0, {}},
    {IDM_TODAY, nullptr, ID_REFRESH, "更新(&F)", key, vk::f1 + 4, {}},
    {IDM_TODAY, nullptr, ID_RACE_FLASH, "ZOLレース速報(&R)", 0, 0, {}},
    {IDM_ODDSSIM, nullptr, 33071, "オッズ表示(&S)", 0, 0, {}},
    {IDM_ODDSSIM, nullptr, 33072, "買い目設定(&K)...", 0, 0, {}},
    {IDM_ODDSSIM, nullptr, 33073, "表示式別の設定(&V)...", 0, 0, {}},
    {IDM_ODDSSIM, nullptr, 33054, "買い目の出力(&W)...", 0, 0, {}},
    {IDM_ODDSSIM, nullptr, 0, nullptr, 0, 0, {}},
    {IDM_ODDSSIM, nullptr, ID_REFRESH, "再表示(&F)", key, vk::f1 + 4, {}},
};

// The rows of the parts, each run an item a text.
std::vector<ExtensionRow> expand_parts() {
    std::vector<ExtensionRow> rows;
    for (const ExtensionPart& p : extension_parts) {
        if (p.run.empty()) {
            rows.push_back({p.menu, p.sub, p.id, p.text, p.mods, p.key});
            continue;
        }
        int id = p.id;
        for (const char* text : p.run) rows.push_back({p.menu, p.sub, id++, text, 0, 0});
    }
    return rows;
}

const std::vector<ExtensionRow>& extension_rows() {
    static const std::vector<ExtensionRow> rows = expand_parts();
    return rows;
}

const int child_menu_ids[] = {IDM_CHILD_COMMON, IDM_HORSE,       IDM_SIRE,         IDM_JOCKEY,  IDM_STABLE,
                              IDM_DENMA,        IDM_RESULT,      IDM_YOSOU,        IDM_FIND,    IDM_FIND_RACE,
                              IDM_FIND_CAREER,  IDM_RESULT_TOTAL, IDM_COMMENT,     IDM_DENMA_TOTAL, IDM_PCOM,
                              IDM_TRIYOSOU,     IDM_TODAY,       IDM_ODDSSIM};

// The system's buttons, less the newspaper printer's (no such program here).
const int toolbar_ids[] = {ID_DATA_REGISTER, 0, cmd::file_print, 0, ID_VOTE, ID_TFWAGER_DATA, ID_TFWAGER_SITE,
                           ID_TODAY, 0, ID_DENMA_SEARCH, ID_YOSOU, ID_THEORY_EDITOR, ID_BATCH, ID_DENMA_JSEARCH,
                           ID_SPDENMA_LIST, 23880, 0, ID_SEARCH_HORSE, ID_SEARCH_SIRE, ID_SEARCH_JOCKEY,
                           ID_SEARCH_STABLE, ID_RESULT_DAYS, ID_SEARCH_DATE, ID_SEARCH_MEETING, ID_SEARCH_GRADE,
                           ID_COMMENT_SEARCH, 0, ID_DENMA_TOTAL, ID_RACE_TOTAL, ID_RESULT_TOTAL, ID_KAISHU,
                           ID_MONEY_INPUT, ID_MONEY_VIEW, 0, ID_CHECK_DATA, ID_MEMO_SEARCH, ID_MEMO_EDIT, 0,
                           ID_OPTIONS, ID_HOMEPAGE, 0, ID_ONLINE_HELP};

const char* const popup_texts[] = {"ﾌｧｲﾙ(&F)", "表示(&V)",     "検索(&S)",    "出馬表(&D)", "集計(&T)",
                                   "予想(&Y)", "TFWAGER(&B)", "ﾂｰﾙ(&O)", "ｳｨﾝﾄﾞｳ(&W)", "ﾍﾙﾌﾟ(&H)"};
constexpr const char* extension_popup = "拡張コマンド(&E)";

std::string item_text(const char* text, unsigned mods, unsigned k) {
    std::string t = text ? text : "";
    if (k) t += "\t" + key_text(mods, k);
    return t;
}

// A row's item (a separator without an id); the items of a submenu gather
// in it, at the place of its first item.
template <class Row>
void add_line(std::vector<MenuLine>& lines, const Row& r) {
    MenuLine line = r.id ? MenuLine(item_text(r.text, r.mods, r.key), r.id) : menu_separator();
    if (!r.sub) {
        lines.push_back(std::move(line));
        return;
    }
    auto it = std::find_if(lines.begin(), lines.end(), [&](const MenuLine& l) { return l.text == r.sub; });
    if (it == lines.end()) lines.emplace_back(r.sub, std::vector<MenuLine>{std::move(line)});
    else it->popup.push_back(std::move(line));
}

// The lines of one popup for the frame's menu or a child's.
std::vector<MenuLine> popup_lines(Popup p, bool child) {
    std::vector<MenuLine> lines;
    for (const CommandRow& r : command_rows)
        if (r.popup == p && (r.places & (child ? where::child_menu : where::frame_menu))) add_line(lines, r);
    return lines;
}

std::vector<MenuLine> extension_lines(int menu) {
    std::vector<MenuLine> lines;
    for (const ExtensionRow& r : extension_rows())
        if (r.menu == menu) add_line(lines, r);
    return lines;
}

std::vector<MenuLine> menu_lines(int child_menu) {
    std::vector<MenuLine> out;
    for (int p = P_FILE; p <= P_HELP; ++p) {
        if (child_menu && p == P_TOOLS) out.emplace_back(extension_popup, extension_lines(child_menu));
        out.emplace_back(popup_texts[p], popup_lines(static_cast<Popup>(p), child_menu != 0));
    }
    return out;
}

std::vector<Accel> accelerators(bool frame) {
    std::vector<Accel> out;
    for (const CommandRow& r : command_rows) {
        if (!r.key || !r.id) continue;
        if (!frame && !(r.places & where::child_key)) continue;
        out.push_back({r.mods ? r.mods : static_cast<unsigned>(fvirt::virtkey), r.key, r.id});
    }
    return out;
}

}  // namespace

std::span<const CommandRow> frame_commands() { return command_rows; }
std::span<const ExtensionRow> extension_items() { return extension_rows(); }
std::span<const int> child_menus() { return child_menu_ids; }
std::span<const int> toolbar_buttons() { return toolbar_ids; }

std::string key_text(unsigned mods, unsigned k) {
    std::string t;
    if (mods & fvirt::control) t += "Ctrl+";
    if (mods & fvirt::shift) t += "Shift+";
    if (mods & fvirt::alt) t += "Alt+";
    if (k >= vk::f1 && k <= vk::f12) t += "F" + std::to_string(k - vk::f1 + 1);
    else if (k == vk::escape) t += "Esc";
    else t += static_cast<char>(k);
    return t;
}

void register_images();

void register_resources() {
    static bool done = false;
    if (done) return;
    done = true;
    res::add_menu(IDR_MAINFRAME, menu_lines(0));
    for (int m : child_menu_ids) res::add_menu(m, menu_lines(m));
    res::add_accelerators(IDR_MAINFRAME, accelerators(true));
    res::add_accelerators(IDR_CHILD_ACCEL, accelerators(false));
    res::add_string(IDR_MAINFRAME, "ターフォラZB５<<新データ対応版>>");
    for (const CommandRow& r : command_rows)
        if (r.id && r.prompt) res::add_string(r.id, r.prompt);
    register_images();
}

void install_commands(CMainFrame& f) {
    for (const CommandRow& r : command_rows) {
        if (!r.id || !r.run) continue;
        if (r.id == cmd::window_cascade || r.id == cmd::window_tile_horz) continue;
        auto run = r.run;
        int arg = r.arg;
        f.map_command(r.id, [&f, run, arg] { run(f, arg); });
        if (r.can) f.map_update(r.id, [&f, can = r.can](CmdUI& ui) { ui.enable(can(f)); });
    }
    // Check marks of the bars.
    f.map_update(ID_VIEW_TOOLBAR, [&f](CmdUI& ui) { ui.set_check(f.m_wndToolBar.visible()); });
    f.map_update(ID_VIEW_STATUS_BAR, [&f](CmdUI& ui) { ui.set_check(f.m_wndStatusBar.visible()); });
    f.map_update(ID_EXTBOX, [&f](CmdUI& ui) { ui.set_check(f.m_wndExtBar.visible()); });
}

// --- handlers ----------------------------------------------------------------

namespace {

// A chosen file: the first path, or empty after telling about refused names.
std::string chosen_file(CMainFrame& f, FileDialog& dlg, const char* refusal) {
    for (const std::string& r : dlg.refused()) {
        char text[1024];
        std::snprintf(text, sizeof text, refusal, win::keep_as_cp932(r).c_str());
        desk_message(&f, text, "", win::mb_ok | win::mb_iconwarning);
    }
    return dlg.path();
}

constexpr unsigned open_flags = ofn::hide_read_only | ofn::path_must_exist | ofn::file_must_exist | ofn::explorer;

// The line a box adds for the bet lists it stands for: up to three by
// name, more as the first and how many others.
std::string lists_line(const std::vector<std::string>& lists) {
    if (lists.empty()) return {};
    std::string names;
    if (lists.size() <= 3) {
        for (const std::string& l : lists) names += (names.empty() ? "" : "、") + tfbets::bare_name(l);
        names += " ";
    } else {
        names = tfbets::bare_name(lists.front()) + " ほか" + std::to_string(lists.size() - 1) + "件";
    }
    return "買い目ファイル " + names + "の買い目は投票ダイアログに渡していません。";
}

// Takes one of the name from the lists; false when it is not there.
bool take_list(std::vector<std::string>& lists, const std::string& name) {
    auto it = std::find(lists.begin(), lists.end(), name);
    if (it == lists.end()) return false;
    lists.erase(it);
    return true;
}

}  // namespace

void CMainFrame::import_bet_list(const std::string& path) {
    BetListTurn alone;
    import_bet_list(path, alone, false);
}

void CMainFrame::import_handed_bet_list(const std::string& path) {
    import_bet_list(path, handed_turn_, true);
    // The queue drained: a list handed over later asks again.
    if (files_waiting(0).empty()) handed_turn_ = {};
}

bool CMainFrame::open_vote_for_list(const std::string& path, BetListTurn& turn, bool queued) {
    // The lists a box names are those it stands for: this one and, from the
    // queue, those waiting when it is shown.
    std::vector<std::string> told;
    VoteOpening how;
    how.menu = !turn.fetch ? VoteMenu::ask : *turn.fetch ? VoteMenu::fetch : VoteMenu::cached;
    how.about = [&told, &path, queued] {
        told.assign(1, path);
        if (queued)
            for (std::string& w : files_waiting(0)) told.push_back(std::move(w));
        return lists_line(told);
    };
    std::optional<bool> answer;
    open_vote(nullptr, true, &how, &answer);
    if (answer) turn.fetch = answer;
    if (vote_) {
        // The answer stands for every list waiting now.
        turn.refused = false;
        turn.lists = queued ? files_waiting(0) : std::vector<std::string>();
        return true;
    }
    // Refused without a box (a PIN not given): for the lists waiting now.
    if (told.empty()) {
        told.assign(1, path);
        if (queued)
            for (std::string& w : files_waiting(0)) told.push_back(std::move(w));
    }
    turn.refused = true;
    turn.lists.assign(told.begin() + 1, told.end());
    return false;
}

void CMainFrame::import_bet_list(const std::string& path, BetListTurn& turn, bool queued) {
    // What an earlier list's opening decided stands for this one when it was
    // waiting then; otherwise this list decides anew.
    if (!take_list(turn.lists, path)) turn = {};
    // Told already, with the list that could not open the dialog.
    if (turn.refused && !vote_) return;
    WaitCursor wait;
    Handle frame = handle();
    // A name from the command line may be relative to where the program
    // was started; the reader would take it in the user's folder.
    std::string name = path;
    if (!name.empty() && name[0] != '/' && name[0] != '\\') {
        std::error_code ec;
        auto here = std::filesystem::current_path(ec);
        if (!ec) name = win::from_fs_path(here) + "/" + name;
    }
    // The voting dialog is opened (and its questions asked) once for the
    // whole list: when it could not be opened, the later races are not
    // offered again.
    bool refused = false;
    tfbets::read_kmi(
        name,
        [&](const char* codes, int count) {
            if (refused) return;
            if (!vote_ && !open_vote_for_list(path, turn, queued)) {
                refused = true;
                return;
            }
            if (send_message(frame, WM_ADD_VOTE, reinterpret_cast<WParam>(codes), count) == 0) refused = true;
        },
        0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame)));
}

void FrameCommands::index_register(CMainFrame& f, int) {
    FileDialog dlg(true, "idx", "", open_flags, "指数ﾌｧｲﾙ(*.idx)|*.idx|指数ﾌｧｲﾙ(*.csv)|*.csv|すべてのファイル|*.*||", &f);
    // A name without a CP932 form is refused, and the dialog answers cancel.
    int answer = dlg.do_modal();
    std::string path = chosen_file(f, dlg, "%s は名前に扱えない文字があるため登録できません。");
    if (answer != id::ok || path.empty()) return;
    int n = 0;
    {
        CBusyWnd busy(&f);
        n = register_aixfile(path.c_str());
    }
    if (n != 0) {
        desk_message(&f, "指数ﾌｧｲﾙを登録しました。", "成功", win::mb_ok | win::mb_iconinformation);
    } else if (int code = get_aixregerr()) {
        char text[128];
        std::snprintf(text, sizeof text, "指数ﾌｧｲﾙの登録に失敗しました。[%d]", code);
        desk_message(&f, text, "エラー", win::mb_ok | win::mb_iconerror);
    } else {
        desk_message(&f, "登録された指数データはありません。", "確認", win::mb_ok | win::mb_iconinformation);
    }
}

void FrameCommands::bet_list_import(CMainFrame& f, int) {
    FileDialog dlg(true, "kmi", "", open_flags, "買い目ファイル(*.kmi)|*.kmi|すべてのファイル|*.*||", &f);
    // Where the programs write their bet lists.
    dlg.set_initial_dir(get_user_folder());
    int answer = dlg.do_modal();
    std::string path = chosen_file(f, dlg, "%s は名前に扱えない文字があるため読み込めません。");
    if (answer != id::ok || path.empty()) return;
    f.import_bet_list(path);
}

std::string prev_comment_text(int result) {
    switch (result) {
        case 0: return "コメントデータはありません。";
        case -1: {
            // The network library's words for this fetch (its store is
            // cleared as the fetch begins, so no earlier failure's stand).
            char text[1024] = "";
            ZW_GetLastError(text);
            if (text[0]) return text;
            return "処理に失敗しました。";
        }
        case -2: return "配布時間外のため取得できませんでした。";
        case -3: return "コメントデータではないデータを取得しました。";
        case -4: return "メモリ不足で処理が継続できませんでした。";
        case -5: return "ファイルが存在しません。";
        case -10: return "前日コメント配布サービスは終了いたしました。";
        default: return "処理に失敗しました。";
    }
}

void FrameCommands::prev_comment(CMainFrame& f, int) {
    if (get_prevcomment_count() == 0) {
        int n = 0;
        std::string said;
        // The client's words are taken where it failed, off the window's
        // thread; a stop says nothing.
        if (!wait_for_server(
                &f, "前日コメントを取得しています",
                [&] {
                    ZW_ResetLastError();
                    n = get_prevcomment();
                    if (n <= 0) said = prev_comment_text(n);
                },
                ServerStop::allowed))
            return;
        if (n <= 0) {
            desk_message(&f, said, "", win::mb_ok | win::mb_iconinformation);
            return;
        }
    }
    run_later_dialog(f, LaterDialog::prev_comment_list);
}

void FrameCommands::today(CMainFrame& f, int) {
    if (read_desk_options().exec_today) {
        start_suite_program(&f, "today", {""});
        return;
    }
    if (f.find_child(26, "000000000000", false)) return;
    OpenRequest req;
    req.kind = 26;
    req.code = "000000000000";
    req.main = &f;
    CBusyWnd busy(&f);
    f.open_new(req, &WindowKindRow::by_code);
}

void FrameCommands::web_window(CMainFrame& f, int) {
    if (CPhotoPaddockDlg* d = f.web_dialog()) {
        d->set_focus();
        return;
    }
    auto* d = new CPhotoPaddockDlg(&f);
    if (!d->create_modeless(nullptr)) {
        delete d;
        desk_message(&f, std::string(web_window_name) + "の起動に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    f.web_ = d->handle();
}

}  // namespace tfdesk
