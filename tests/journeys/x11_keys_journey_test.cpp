// The main program under a real X server and openbox by the keys alone: a
// person who never touches the mouse, and the keyboard given back after a
// command that covers the window for a while.
#include <gtest/gtest.h>

#include "x11_journey.h"

namespace {

using namespace x11journey;

TEST_F(JourneyX11Keys, ThePersonWhoNeverTouchesTheMouse) {
    start_x("journey-x11-keys");
    if (IsSkipped() || HasFatalFailure()) return;
    // The dialog of the day's races stays open after 表示.
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    std::unique_ptr<Child> wm;
    if (const std::string openbox = on_path("openbox"); !openbox.empty()) {
        wm = std::make_unique<Child>(std::vector<std::string>{openbox}, env, root / "openbox.err");
        // Managing once it answers for the desktops it keeps.
        auto end = std::chrono::steady_clock::now() + 30s;
        while (!(with_wm = xdotool({"get_num_desktops"}).has_value()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
    }
    RecordProperty("window_manager", with_wm ? "openbox" : "none");
    // Results from 2007 on: the income book offers two years.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "update ZQYEAR set MINYEARSEI=2007", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    trace = root / "focus.trace";
    // 印刷 writes this file, without the print dialog.
    const fs::path printed = root / "book.pdf";
    std::vector<std::string> desk_env = env;
    desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
    desk_env.push_back("TURFORA_PRINT_PDF=" + printed.string());
    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, desk_env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; stderr:\n" << slurp(err);
    main_again(main_id);
    ASSERT_EQ(focus_becomes(main_title), main_title);

    const std::string card = win::cp932_to_utf8("<出馬表>"), horse = win::cp932_to_utf8("<競走馬>");
    const std::string basic_grid = "tfdesk::CDenmaBasicGrid", pedigree_grid = "tfdesk::CDenmaPedigreeGrid";
    constexpr int first_pane = 5000;  // the card's tabs' windows, 基本 first
    constexpr int race_list = 2951;   // 出馬表検索's first race list
    constexpr int amount = 2331, add = 1200, ok = 1, horse_box_1 = 1314;

    // Ctrl+D: 出馬表検索; Tab to its first race list; Enter shows the
    // race's card, Down and Enter the next race's; the dialog keeps the
    // keyboard all the while.
    // ﾌｧｲﾙ dropped and closed twice by its keys: the frame's keys still work.
    for (const char* k : {"alt+f", "Escape", "alt+f", "Escape", "Escape"}) ASSERT_TRUE(key(k));
    const std::string search = win::cp932_to_utf8("出馬表検索");
    ASSERT_TRUE(key("ctrl+d"));
    ASSERT_EQ(focus_becomes(search), search) << "Ctrl+D after the menus";
    ASSERT_TRUE(at_rest());
    const int tabs_to_list = tab_to(race_list);
    ASSERT_GE(tabs_to_list, 0) << text(last_focus());
    RecordProperty("tabs_to_race_list", tabs_to_list);
    // A card is built under the busy window, which lets no key through:
    // the next key waits for the card's title on the frame.
    const std::string card_title_start = main_title + " - " + card;
    ASSERT_TRUE(key("Return"));
    const std::string first_name = main_name_becomes(main_id, main_title, card_title_start);
    ASSERT_FALSE(first_name.empty()) << "no card after 表示";
    // The card stands behind the dialog, which has the keyboard again.
    ASSERT_TRUE(settled_in(search, race_list)) << "the dialog lost the keyboard to the card: " << text(last_focus());
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    ASSERT_FALSE(main_name_becomes(main_id, first_name, card_title_start).empty())
        << "no second card; the focus went:\n" << slurp(trace) << "visible:\n" << visible_names();
    ASSERT_TRUE(settled_in(search, race_list)) << "the dialog lost the keyboard to the card: " << text(last_focus());
    // The two cards stand behind the dialog, which still has the keyboard:
    // Esc closes it.
    EXPECT_EQ(focus_becomes(search), search) << "the dialog lost the keyboard to the window it opened";
    EXPECT_EQ(last_focus().id, race_list);
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(search)) << "Esc did not close 出馬表検索";
    main_again(main_id);
    // The second card is active, its runner grid has the keyboard.
    Focus second = focus_on("the second card", card, basic_grid, first_pane);
    ASSERT_TRUE(at_rest());
    ASSERT_EQ(second.cls, basic_grid) << text(second);
    const std::string second_card = second.child;

    // Down to the second runner, Enter: the horse; Ctrl+F4 back.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    Focus h = focus_on("the horse", horse, "tfdesk::CCareerGrid", -1);
    EXPECT_EQ(h.child.rfind(horse, 0), 0u) << text(h);
    ASSERT_TRUE(at_rest());
    // Tab from the career grid: the tab row, the grid again; Shift+Tab
    // back to the row; F6 the summary page, Tab into the form's tab row.
    constexpr int profile_tabs = 4992;
    EXPECT_EQ(key_to_next("Tab from the career grid", "Tab").id, profile_tabs);
    screenshot("horse_tab_row.png");
    EXPECT_EQ(key_to_next("Tab into the page", "Tab").cls, "tfdesk::CCareerGrid");
    EXPECT_EQ(key_to_next("Shift+Tab to the row", "shift+Tab").id, profile_tabs);
    EXPECT_EQ(key_to_next("F6 to the summary", "F6").cls, "CPageView");
    ASSERT_TRUE(at_rest());
    screenshot("horse_summary_keys.png");
    EXPECT_EQ(key_to_next("Tab from the summary", "Tab").id, profile_tabs);
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("ctrl+F4"));
    Focus back = focus_on("back on the card", second_card, basic_grid, first_pane);
    EXPECT_EQ(back.child, second_card) << text(back);
    ASSERT_TRUE(at_rest());
    // Ctrl+Tab: 血統, its grid.
    ASSERT_TRUE(key("ctrl+Tab"));
    Focus ped = focus_on("血統", second_card, pedigree_grid, first_pane + 1);
    EXPECT_EQ(ped.cls, pedigree_grid) << text(ped);
    ASSERT_TRUE(at_rest());
    // Ctrl+F6: the first card, on its 基本 grid.
    ASSERT_TRUE(key("ctrl+F6"));
    Focus first = focus_on("the first card", card, basic_grid, first_pane);
    EXPECT_NE(first.child, second_card) << text(first);
    EXPECT_EQ(first.cls, basic_grid) << text(first);
    ASSERT_TRUE(at_rest());

    // Ctrl+I: 収支入力; two tickets (horses 1 and 2, 100 yen each), OK.
    const std::string income = win::cp932_to_utf8("収支入力");
    ASSERT_TRUE(key("ctrl+i"));
    ASSERT_EQ(focus_becomes(income), income);
    ASSERT_TRUE(at_rest());
    for (int horse_no = 1; horse_no <= 2; ++horse_no) {
        ASSERT_GE(tab_to(horse_box_1 + horse_no - 1), 0) << text(last_focus());
        ASSERT_TRUE(key("space"));
        ASSERT_GE(tab_to(amount), 0) << text(last_focus());
        ASSERT_TRUE(key("ctrl+a"));
        ASSERT_TRUE(key("1"));
        ASSERT_GE(tab_to(add), 0) << text(last_focus());
        ASSERT_TRUE(key("Return"));
    }
    ASSERT_GE(tab_to(ok), 0) << text(last_focus());
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(income)) << "収支入力 stayed after OK";
    main_again(main_id);
    Focus after_income = focus_on("after 収支入力", first.child, basic_grid, first_pane);
    EXPECT_EQ(after_income.child, first.child) << text(after_income);
    ASSERT_TRUE(at_rest());

    // Ctrl+V: 収支表示, its grid.
    ASSERT_TRUE(key("ctrl+v"));
    Focus book = focus_on("収支表示", win::cp932_to_utf8("収支"), "CTfmatrix", -1);
    EXPECT_EQ(book.child, win::cp932_to_utf8("収支")) << text(book);
    EXPECT_EQ(book.cls, "CTfmatrix") << text(book);
    ASSERT_TRUE(at_rest());
    // F6: the year box above the grids. Down shows the year before, whose
    // totals Ctrl+P prints under its year; Tab, Tab reach the graph's unit
    // (no scroll buttons without points), Down takes 1千円; F6 gives the grid
    // back.
    constexpr int year_box = 1514, span_box = 1515, unit_box = 1516;
    const int keys_before_book = keys_pressed;
    ASSERT_TRUE(key("F6"));
    Focus year = focus_on("収支 F6", win::cp932_to_utf8("収支"), "", year_box);
    ASSERT_EQ(year.id, year_box) << "F6 gave the keyboard to " << text(year);
    EXPECT_EQ(year.cls, "QComboBox") << text(year);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("ctrl+p"));
    ASSERT_TRUE(written(printed, desk, 120s)) << "Ctrl+P printed nothing";
    if (const std::string pdftotext = on_path("pdftotext"); !pdftotext.empty()) {
        const std::string page = tool(pdftotext, {"-layout", printed.string(), "-"}).value_or("");
        EXPECT_NE(page.find(win::cp932_to_utf8("2007年 総購入額")), std::string::npos) << page;
    }
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(key_to_next("Tab", "Tab").id, span_box);
    EXPECT_EQ(key_to_next("Tab", "Tab").id, unit_box);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(at_rest());
    RecordProperty("keys_income_year_and_unit", keys_pressed - keys_before_book);
    ASSERT_TRUE(key("F6"));
    Focus grids = focus_on("収支 F6 back", win::cp932_to_utf8("収支"), "CTfmatrix", -1);
    EXPECT_EQ(grids.cls, "CTfmatrix") << text(grids);
    ASSERT_TRUE(at_rest());

    // Ctrl+N: 成績 by date; Enter searches; the result list has the keyboard
    // (F6 and Shift+F6 take it to the summary and back); Enter on it opens
    // the race's result.
    const std::string find = win::cp932_to_utf8("検索");
    const std::string before_search = xdotool({"getwindowname", main_id}).value_or("");
    // Ctrl+N, Enter and Esc typed while the program is held still, as a
    // busy program is: all three reach it at once, addressed to the main
    // window. Enter waits for 検索 to have the keyboard and Esc for the
    // search under the busy window; the results come up and 検索 closes.
    ASSERT_EQ(::kill(desk.pid(), SIGSTOP), 0);
    const bool typed = keys({"ctrl+n", "Return", "Escape"});
    ASSERT_EQ(::kill(desk.pid(), SIGCONT), 0);
    ASSERT_TRUE(typed);
    ASSERT_FALSE(
        main_name_becomes(main_id, before_search, main_title + " - " + win::cp932_to_utf8("成績検索結果")).empty())
        << "no result window after 検索";
    ASSERT_TRUE(gone(find)) << "the Esc typed ahead of the search was lost: 検索 stayed open";
    main_again(main_id);
    Focus found = focus_on("成績検索結果", win::cp932_to_utf8("成績検索結果"), "CTfmatrix", 3357);
    EXPECT_EQ(found.cls, "CTfmatrix") << text(found);
    EXPECT_EQ(found.id, 3357) << "the result list, not the summary above it";
    ASSERT_TRUE(at_rest());
    // F6: the summary of the search's conditions above the list; Down and
    // Right scroll it (Up and Left back); Shift+F6 the list again.
    EXPECT_EQ(key_to_next("F6 to the search's summary", "F6").cls, "tfdesk::CFindView");
    ASSERT_TRUE(keys({"Down", "Down", "Right"}));
    ASSERT_TRUE(at_rest());
    screenshot("search_summary_keys.png");
    ASSERT_TRUE(keys({"Up", "Up", "Left"}));
    Focus list_again = key_to_next("Shift+F6 back to the list", "shift+F6");
    EXPECT_EQ(list_again.cls, "CTfmatrix") << text(list_again);
    EXPECT_EQ(list_again.id, 3357) << text(list_again);
    ASSERT_TRUE(at_rest());
    // Right to the first row's レース名 (日付, 開催, R before it), Enter.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(key("Return"));
    Focus result = focus_on("成績", win::cp932_to_utf8("<成績>"), "", -1);
    EXPECT_EQ(result.child.rfind(win::cp932_to_utf8("<成績>"), 0), 0u) << text(result);
    ASSERT_TRUE(at_rest());

    // Ctrl+H: 検索 on its 競走馬 tab, the keyboard on the tab row; the first
    // Tab goes into the page (馬名), not to the close box or the buttons
    // below the page; Shift+Tab back to the row. Right four times turns to
    // 日付, whose first date the next Tab reaches; Esc.
    constexpr int search_tabs = 4992, horse_name = 2331, first_date = 1830;
    ASSERT_TRUE(key("ctrl+h"));
    ASSERT_EQ(focus_becomes(find), find);
    ASSERT_TRUE(at_rest());
    Focus search_row = focus_on("検索", "", "", search_tabs);
    ASSERT_EQ(search_row.id, search_tabs) << text(search_row);
    Focus into_page = key_to_next("Tab from 検索's tab row", "Tab");
    EXPECT_EQ(into_page.top, find) << text(into_page);
    EXPECT_EQ(into_page.id, horse_name) << "Tab from the tab row went to " << text(into_page);
    screenshot("search_tab_into_page.png");
    EXPECT_EQ(key_to_next("Shift+Tab back", "shift+Tab").id, search_tabs);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(at_rest());
    Focus into_dates = key_to_next("Tab into 日付", "Tab");
    EXPECT_EQ(into_dates.id, first_date) << "Tab from the turned row went to " << text(into_dates);
    screenshot("search_tab_into_dates.png");
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(find)) << "Esc did not close 検索";
    main_again(main_id);
    ASSERT_TRUE(at_rest());

    // ﾂｰﾙ, ｵﾌﾟｼｮﾝ設定: the sheet opens on its tabs; the first Tab goes into
    // the page on show (not to the row's scroll arrow, OK or ｷｬﾝｾﾙ); Esc.
    const std::string options = win::cp932_to_utf8("オプション設定");
    constexpr int sheet_tabs = 0x3020, ok_button = 1, cancel_button = 2;
    ASSERT_TRUE(key("alt+o"));
    ASSERT_TRUE(key("o"));
    ASSERT_EQ(focus_becomes(options), options);
    ASSERT_TRUE(at_rest());
    Focus on_tabs = focus_on("オプション設定", "", "", sheet_tabs);
    ASSERT_EQ(on_tabs.id, sheet_tabs) << text(on_tabs);
    Focus in_page = key_to_next("the first Tab", "Tab");
    EXPECT_EQ(in_page.top, options) << text(in_page);
    EXPECT_NE(in_page.id, sheet_tabs) << "the tab row's scroll arrow: " << text(in_page);
    EXPECT_NE(in_page.id, ok_button) << text(in_page);
    EXPECT_NE(in_page.id, cancel_button) << text(in_page);
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(gone(options)) << "Esc did not close オプション設定";
    main_again(main_id);
    ASSERT_TRUE(at_rest());

    // Alt+F, X: the program ends.
    ASSERT_TRUE(key("alt+f"));
    ASSERT_TRUE(key("x"));
    // A sanitized program with many windows takes its time to end.
    auto status = desk.wait(180s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    RecordProperty("keys_pressed", keys_pressed);
    for (const auto& st : steps) RecordProperty("step", st);
    for (const auto& st : steps) std::printf("%s\n", st.c_str());
}


// The keyboard back where it was after a command that covers the window
// for a while, under openbox and by the keys alone: a card's runner grid
// has it; 新聞印刷 (Alt+E, P), Enter on the print dialog's 印刷 (its file
// output, named by keys), the sheet printed under its progress window,
// which disables the main window: the grid has the keyboard again. Then
// the card's ３連単ｳｨｻﾞｰﾄﾞ by its keys, and in the trifecta window
// 買い目の出力 (Alt+E, O) to a file named by keys, Enter: the window's grid
// has it again.
TEST_F(JourneyX11Keys, TheKeyboardIsBackOnTheGridAfterTheNewspaperSheetAndAnExport) {
    start_x("journey-x11-focus");
    if (IsSkipped() || HasFatalFailure()) return;
    if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
    with_wm = true;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    trace = root / "focus.trace";
    std::vector<std::string> desk_env = env;
    desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, desk_env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; stderr:\n" << slurp(err);
    ASSERT_EQ(focus_becomes(main_title), main_title);
    const std::string card = win::cp932_to_utf8("<出馬表>");
    const std::string basic_grid = "tfdesk::CDenmaBasicGrid";
    constexpr int first_pane = 5000;

    // A card by 出馬表検索: Tab to its race list, Enter, Esc.
    ASSERT_NO_FATAL_FAILURE(card_by_search(main_id, main_title));
    const Focus on_card = focus_on("the card", card, basic_grid, first_pane);
    ASSERT_EQ(on_card.cls, basic_grid) << text(on_card);
    ASSERT_TRUE(at_rest());

    // 新聞印刷: the print dialog by Alt+E, P; its printer list's last entry
    // (the file output) by End, the file's name typed into its field
    // (Alt+F, as the dialog's label names it), Enter on 印刷.
    const fs::path sheet = root / "sheet.pdf";
    ASSERT_TRUE(keys({"alt+e", "p"}));
    const std::string print_title = win::cp932_to_utf8("印刷");
    const std::string print_id = window_named(print_title, desk, 60s);
    ASSERT_FALSE(print_id.empty()) << "no print dialog after Alt+E, P; visible:\n" << visible_names();
    ASSERT_EQ(focus_becomes(print_title), print_title);
    ASSERT_TRUE(at_rest());
    screenshot("focus_print_dialog.png");
    ASSERT_TRUE(keys({"End"}));
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(keys({"alt+f", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", sheet.string()}));
    ASSERT_TRUE(at_rest());
    screenshot("focus_print_dialog_named.png");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(print_title)) << "the print dialog stayed after Enter";
    ASSERT_TRUE(written(sheet, desk, 120s)) << "新聞印刷 printed nothing; visible:\n" << visible_names();
    ASSERT_TRUE(gone(win::cp932_to_utf8("新聞印刷"), 120s)) << "the progress window stayed";
    ASSERT_TRUE(at_rest());
    const Focus after_sheet = focus_on("after 新聞印刷", on_card.child, basic_grid, first_pane);
    EXPECT_EQ(after_sheet.cls, basic_grid) << "the keyboard went to " << text(after_sheet);
    EXPECT_EQ(after_sheet.id, first_pane) << text(after_sheet);
    screenshot("focus_after_sheet.png");

    // The card's ３連単ｳｨｻﾞｰﾄﾞ: the trifecta window opens with its grid.
    Focus on_tri;
    ASSERT_NO_FATAL_FAILURE(trifecta_by_wizard(on_tri));
    // 買い目の出力: Alt+E, O; the file's name typed into its field, Enter.
    const fs::path bets = root / "bets.kmi";
    const std::string out_title = win::cp932_to_utf8("買い目の出力");
    constexpr int out_name = 2331;
    ASSERT_TRUE(keys({"alt+e", "o"}));
    ASSERT_EQ(focus_becomes(out_title), out_title) << "no 買い目の出力; visible:\n" << visible_names();
    ASSERT_TRUE(at_rest());
    ASSERT_GE(tab_to(out_name), 0) << text(last_focus());
    ASSERT_TRUE(key("ctrl+a"));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", bets.string()}));
    ASSERT_TRUE(at_rest());
    screenshot("focus_bet_output.png");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(gone(out_title)) << "買い目の出力 stayed after Enter";
    EXPECT_TRUE(written(bets, desk, 60s)) << "買い目の出力 wrote nothing";
    ASSERT_TRUE(at_rest());
    const Focus after_export = focus_on("after 買い目の出力", on_tri.child, on_tri.cls, on_tri.id);
    EXPECT_EQ(after_export.cls, on_tri.cls) << "the keyboard went to " << text(after_export);
    EXPECT_EQ(after_export.id, on_tri.id) << text(after_export);
    screenshot("focus_after_export.png");

    ASSERT_TRUE(key("alt+f"));
    ASSERT_TRUE(key("x"));
    auto status = desk.wait(180s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    for (const auto& st : steps) RecordProperty("step", st);
    for (const auto& st : steps) std::printf("%s\n", st.c_str());
}

// Maximised windows by the keys alone, under openbox: children open
// maximised (the style stored from the last session); a race card, the
// trifecta window over it by the card's wizard. Ctrl+F6 four times and the
// ｳｨﾝﾄﾞｳ menu's items go from one to the other, each time to its grid,
// never to its tab row (where Down does nothing and Right turns the card's
// tabs). Then a horse, the income book, 成績検索結果 and a race's result:
// 成績検索結果's summary left by F6 comes back with its child, four
// Ctrl+F4 leave each next child on its control, and 並べて表示 and
// 重ねて表示 from maximised children keep the active one's.
TEST_F(JourneyX11Keys, MaximisedWindowsSwitchedClosedAndArrangedKeepTheirControls) {
    start_x("journey-x11-maximised");
    if (IsSkipped() || HasFatalFailure()) return;
    if (!start_openbox()) GTEST_SKIP() << "no window manager: openbox is not installed or did not start";
    with_wm = true;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
        k.set_dword("CHILDSTYLE", 0x51CF0000);  // maximised
    }
    trace = root / "focus.trace";
    std::vector<std::string> desk_env = env;
    desk_env.push_back("TURFORA_FOCUS_TRACE=" + trace.string());
    const fs::path err = root / "tfdesk.err";
    Child desk({(root / "bin" / "tfdesk").string()}, desk_env, err);
    ASSERT_TRUE(desk.started());
    const std::string main_title = win::cp932_to_utf8("ターフォラZB５<<新データ対応版>>");
    const std::string main_id = window_named(main_title, desk, 150s);
    ASSERT_FALSE(main_id.empty()) << "no main window; stderr:\n" << slurp(err);
    ASSERT_EQ(focus_becomes(main_title), main_title);

    ASSERT_NO_FATAL_FAILURE(card_by_search(main_id, main_title));
    const Focus on_card = focus_on("the card", win::cp932_to_utf8("<出馬表>"), "tfdesk::CDenmaBasicGrid", 5000);
    ASSERT_EQ(on_card.id, 5000) << text(on_card);
    ASSERT_TRUE(at_rest());
    Focus on_tri;
    ASSERT_NO_FATAL_FAILURE(trifecta_by_wizard(on_tri));
    ASSERT_NE(on_tri.id, 0) << text(on_tri);
    screenshot("maximised_trifecta.png");

    // Each switch: the keys, then the window and control expected.
    struct Switch {
        std::vector<std::string> keys;
        const Focus* to;
    };
    const std::vector<std::pair<std::string, Switch>> switches = {
        {"Ctrl+F6 1", {{"ctrl+F6"}, &on_card}},        {"Ctrl+F6 2", {{"ctrl+F6"}, &on_tri}},
        {"Ctrl+F6 3", {{"ctrl+F6"}, &on_card}},        {"Ctrl+F6 4", {{"ctrl+F6"}, &on_tri}},
        {"ｳｨﾝﾄﾞｳ 1", {{"alt+w", "1"}, &on_card}},      {"ｳｨﾝﾄﾞｳ 2", {{"alt+w", "2"}, &on_tri}},
        {"ｳｨﾝﾄﾞｳ 1 again", {{"alt+w", "1"}, &on_card}}, {"ｳｨﾝﾄﾞｳ 2 again", {{"alt+w", "2"}, &on_tri}},
    };
    int right = 0;
    for (const auto& [name, sw] : switches) {
        SCOPED_TRACE(win::cp932_to_utf8(name));
        ASSERT_TRUE(keys(sw.keys));
        const Focus f = focus_on(name, sw.to->child, sw.to->cls, sw.to->id, 30s);
        ASSERT_TRUE(at_rest());
        const Focus now = last_focus();
        const bool on_grid = now.child == sw.to->child && now.cls == sw.to->cls && now.id == sw.to->id;
        EXPECT_TRUE(on_grid) << "the keyboard went to " << text(now) << " (first " << text(f) << ")";
        if (on_grid) ++right;
        if (name == "Ctrl+F6 3") screenshot("maximised_card_after_ctrl_f6.png");
    }
    RecordProperty("right", std::to_string(right) + " of " + std::to_string(switches.size()));
    // The card's grid has the keys: Down moves its row, the tabs stay.
    ASSERT_TRUE(keys({"alt+w", "1"}));
    ASSERT_EQ(focus_on("the card again", on_card.child, on_card.cls, on_card.id, 30s).id, on_card.id);
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(last_focus().id, on_card.id) << text(last_focus());
    screenshot("maximised_card_down.png");

    // Where the keyboard rests once the program is at rest, against the
    // control wanted (the child's title matched by its start).
    auto rests_on = [&](const std::string& step, const Focus& want) {
        const Focus f = focus_on(step, want.child, want.cls, want.id, 30s);
        EXPECT_TRUE(at_rest()) << step;
        const Focus now = last_focus();
        EXPECT_TRUE(now.child.rfind(want.child, 0) == 0 && now.cls == want.cls && now.id == want.id)
            << win::cp932_to_utf8(step) << ": the keyboard went to " << text(now) << " (first " << text(f) << ")";
        return now;
    };
    // More kinds of window, each opening maximised: the runner's horse
    // (Enter on the card's grid), the income book (Ctrl+V), 成績検索結果
    // (Ctrl+N, Enter, Esc) and a race's result from it (Right to the race's
    // name, Enter).
    const std::string book_title = win::cp932_to_utf8("収支"), found_title = win::cp932_to_utf8("成績検索結果");
    ASSERT_TRUE(key("Return"));
    const Focus on_horse = focus_on("the horse", win::cp932_to_utf8("<競走馬>"), "tfdesk::CCareerGrid", -1, 60s);
    ASSERT_EQ(on_horse.cls, "tfdesk::CCareerGrid") << text(on_horse);
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(key("ctrl+v"));
    const Focus on_book = focus_on("収支表示", book_title, "CTfmatrix", -1, 60s);
    ASSERT_EQ(on_book.child, book_title) << text(on_book);
    ASSERT_EQ(on_book.cls, "CTfmatrix") << text(on_book);
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(keys({"ctrl+n", "Return", "Escape"}));
    const Focus on_found = focus_on("成績検索結果", found_title, "CTfmatrix", 3357, 120s);
    ASSERT_EQ(on_found.id, 3357) << text(on_found);
    ASSERT_TRUE(gone(win::cp932_to_utf8("検索"))) << "検索 stayed";
    ASSERT_TRUE(at_rest());
    ASSERT_TRUE(keys({"Right", "Right", "Right", "Return"}));
    const std::string result_title = win::cp932_to_utf8("<成績>");
    const Focus on_result = focus_on("成績", result_title, "CTfmatrix", 3357, 60s);
    ASSERT_EQ(on_result.child.rfind(result_title, 0), 0u) << text(on_result);
    ASSERT_EQ(on_result.id, 3357) << text(on_result);
    ASSERT_TRUE(at_rest());
    screenshot("maximised_result.png");

    // F6 on 成績検索結果 gives its summary; away by Ctrl+F6 (to the income
    // book: the result went to the back) and back by Ctrl+Shift+F6 (the
    // child at the back), the summary has the keyboard again, not the list.
    ASSERT_TRUE(key("ctrl+F6"));
    rests_on("Ctrl+F6 to 成績検索結果", on_found);
    Focus on_summary = on_found;
    on_summary.cls = "tfdesk::CFindView";
    on_summary.id = key_to_next("F6 to the summary", "F6").id;
    rests_on("F6 to the summary", on_summary);
    ASSERT_TRUE(key("ctrl+F6"));
    rests_on("Ctrl+F6 away from the summary", on_book);
    ASSERT_TRUE(key("ctrl+shift+F6"));
    rests_on("Ctrl+Shift+F6 back to the summary", on_summary);
    screenshot("maximised_summary_back.png");

    // Ctrl+F4 four times: the child active next (the one active before the
    // closed one) has the control it had, not its tab row or its first
    // control by Tab (the income book's year box).
    const std::vector<std::pair<std::string, const Focus*>> closes = {
        {"Ctrl+F4: 成績検索結果 closed", &on_book},
        {"Ctrl+F4: 収支 closed", &on_result},
        {"Ctrl+F4: 成績 closed", &on_horse},
        {"Ctrl+F4: the horse closed", &on_card},
    };
    for (const auto& [step, want] : closes) {
        SCOPED_TRACE(win::cp932_to_utf8(step));
        ASSERT_TRUE(key("ctrl+F4"));
        rests_on(step, *want);
    }
    // The card's grid has the keys: Right moves its cell, 基本 stays.
    ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(last_focus().id, on_card.id) << "Right turned the card's tabs: " << text(last_focus());
    screenshot("maximised_after_closes.png");

    // 並べて表示 from the maximised card and trifecta window: the card keeps
    // its grid. Then its runner's horse opens maximised again, and
    // 重ねて表示 from it leaves it on its career grid (Right on the tab row
    // would turn 戦歴 to 戦績１).
    ASSERT_TRUE(keys({"alt+w", "t"}));
    rests_on("並べて表示", on_card);
    ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(last_focus().id, on_card.id) << text(last_focus());
    screenshot("maximised_tiled.png");
    ASSERT_TRUE(key("Return"));
    Focus horse_again = focus_on("the horse again", win::cp932_to_utf8("<競走馬>"), "tfdesk::CCareerGrid", -1, 60s);
    ASSERT_EQ(horse_again.cls, "tfdesk::CCareerGrid") << text(horse_again);
    ASSERT_TRUE(at_rest());
    horse_again = last_focus();
    ASSERT_TRUE(keys({"alt+w", "c"}));
    rests_on("重ねて表示", horse_again);
    ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(at_rest());
    EXPECT_EQ(last_focus().cls, "tfdesk::CCareerGrid") << text(last_focus());
    screenshot("maximised_cascaded.png");

    ASSERT_TRUE(key("alt+f"));
    ASSERT_TRUE(key("x"));
    auto status = desk.wait(180s);
    ASSERT_TRUE(status) << "tfdesk did not end after Alt+F, X";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(slurp(err), "");
    for (const auto& st : steps) std::printf("%s\n", st.c_str());
}

}  // namespace
