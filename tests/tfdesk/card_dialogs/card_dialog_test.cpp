// The race-day dialog (DeskCardDialog), the special-registration list
// (DeskSpecialList) and the user marks (DeskUserMarks).
#include <algorithm>

#include "card_fixture.h"
#include "sql_rows.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "tflogic/checklist.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"
// Qt's test header after the object model (Qt's "slots").
#include <QTest>

namespace {

using namespace cardtest;
using namespace tfdesk;

// Works the desk's dialogs through their own controls and checks what they show, which windows
// they open in the main frame and what they store. A test prepares its world with start_card,
// hands when_open a callback, then opens the dialog; the callback runs while the dialog is up and
// has to leave it closed. Results needed after that are carried out in captured variables. The
// stored CLOSEDLG option and the windows already open carry over from one dialog run to the next
// within a test, so the order of the steps matters. The two plain TEST cases check text helpers
// without a dialog.
class DeskCardDialog : public CardTest {
protected:
    // What the dialog shows.
    struct Shown {
        // Empty when the control has no selection.
        std::string year, day;
        std::vector<std::string> days;
        std::vector<std::string> headers;
        // One entry for each of the three race lists, in the same order as headers and races.
        std::vector<bool> lists_enabled;
        std::vector<std::vector<std::string>> races;  // "R|name|distance" per row
        bool ok_enabled = false, show_check_visible = false;
        std::string caption;
    };
    // Copies the texts and states out of the controls, so a Shown does not follow later changes;
    // take a new one after each choice or click.
    static Shown shown(CDenmaSearchDlg& d) {
        Shown s;
        ui::ComboBox* y = d.combo(CDenmaSearchDlg::IDC_YEAR);
        s.year = y->cur_sel() >= 0 ? y->text_at(y->cur_sel()) : "";
        ui::ListBox* days = d.list_box(CDenmaSearchDlg::IDC_DAYS);
        for (int i = 0; i < days->count(); ++i) s.days.push_back(days->text_at(i));
        s.day = days->cur_sel() >= 0 ? days->text_at(days->cur_sel()) : "";
        // The header ids and the list ids are consecutive, so header i belongs to list i.
        for (int i = 0; i < 3; ++i) {
            s.headers.push_back(d.item_text(CDenmaSearchDlg::IDC_HEADER1 + i));
            ui::ListView* l = d.list_view(CDenmaSearchDlg::IDC_LIST1 + i);
            s.lists_enabled.push_back(l->enabled());
            std::vector<std::string> rows;
            for (int r = 0; r < l->item_count(); ++r)
                rows.push_back(l->item_text(r, 0) + "|" + l->item_text(r, 1) + "|" + l->item_text(r, 2));
            s.races.push_back(rows);
        }
        s.ok_enabled = d.button(ui::id::ok)->enabled();
        s.show_check_visible = d.button(CDenmaSearchDlg::IDC_SHOW_CHECK)->visible();
        s.caption = d.text();
        return s;
    }
    // Selects the year and then sends the sel_change command itself, with the control id and
    // notification code in wparam and the handle in lparam, so the dialog reacts as to a user's
    // choice. The text must match an entry in full, such as "2009年".
    static void choose_year(CDenmaSearchDlg& d, const char* text) {
        ui::ComboBox* y = d.combo(CDenmaSearchDlg::IDC_YEAR);
        y->set_cur_sel(y->find_exact(text));
        d.send(ui::msg::command, ui::make_wparam(CDenmaSearchDlg::IDC_YEAR, ui::cbn::sel_change),
               static_cast<ui::LParam>(y->handle()));
    }
    static void choose_day(CDenmaSearchDlg& d, const char* text) {
        ui::ListBox* l = d.list_box(CDenmaSearchDlg::IDC_DAYS);
        // A text that is not in the list leaves the old selection in place, and the command below
        // is still sent; the checks that follow then see the wrong day.
        for (int i = 0; i < l->count(); ++i)
            if (l->text_at(i) == text) l->set_cur_sel(i);
        d.send(ui::msg::command, ui::make_wparam(CDenmaSearchDlg::IDC_DAYS, ui::lbn::sel_change),
               static_cast<ui::LParam>(l->handle()));
    }
    // Chooses race row r of list i as a click does: the list takes the
    // focus and the row is selected.
    static void choose_race(CDenmaSearchDlg& d, int i, int r) {
        ui::ListView* l = d.list_view(CDenmaSearchDlg::IDC_LIST1 + i);
        l->set_focus();
        l->select_item(r);
        // Lets pending focus and selection notifications reach the dialog before the caller reads
        // chosen() or presses a button.
        guitest::app().process_events();
    }
    // The text of the world's newest race-card day (other race-card suites
    // add days of their own to the shared world).
    static std::string newest_day() {
        // Packs the date into one number so that max compares year, then month, then day: 2009, 2
        // and 14 give 20090214, the form race_day_text takes.
        auto rows = sqltest::rows(get_current_hdbc(), "select max(NE * 10000 + GA * 100 + HI) from ZQDEN1");
        // On an empty table max still returns one row, holding null; value_or turns that into "0"
        // before atoi.
        return rows.empty() ? "" : race_day_text(std::atoi(rows[0][0].value_or("0").c_str()));
    }
    // Runs the dialog in a mode from a start date, working it with fn.
    void run_dialog(unsigned message, int start, std::function<void(CDenmaSearchDlg&)> fn) {
        bool ran = false;
        // The callback has to be in place before run_denma_search, which returns only after the
        // dialog has been worked.
        when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
            ran = true;
            // An ASSERT that fails inside fn leaves only fn, so the cancel below still closes the
            // dialog.
            fn(d);
            // fn may already have closed the dialog through 表示 with the check box ticked; the
            // button is pressed only while the window exists.
            if (d.is_created()) d.button(ui::id::cancel)->click();
        });
        run_denma_search(frame(), message, start);
        // Without this a dialog that never opened would pass, because the expectations inside fn
        // would not run.
        EXPECT_TRUE(ran);
    }
};

TEST(DeskCardDialogTexts, DayTextsRaceNumbersAndWatchMarks) {
    // Month and day are formatted separately: a single digit is full-width, two digits are
    // half-width, so 20090320 mixes both.
    EXPECT_EQ(race_day_text(20090105), "１月５日");
    EXPECT_EQ(race_day_text(20081012), "10月12日");
    EXPECT_EQ(race_day_text(20090320), "３月20日");
    // Padded with a half-width space to two characters.
    EXPECT_EQ(race_number_text(1), " 1");
    EXPECT_EQ(race_number_text(12), "12");
    EXPECT_EQ(watch_mark(0), "");
    const char* const marks[] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩", "⑪", "⑫", "⑬", "⑭", "⑮"};
    // The value is a sum of four bits, 1, 2, 4 and 8, so 15 is the highest; 0 gives no mark at
    // all.
    for (int v = 1; v <= 15; ++v) EXPECT_EQ(watch_mark(v), marks[v - 1]) << v;
}

TEST_F(DeskCardDialog, StartDateZeroShowsTheLastYearsNewestDayAndItsMeetings) {
    start_card("dialog-start");
    frame().show();
    run_dialog(WM_OPEN_DENMA, 0, [&](CDenmaSearchDlg& d) {
        Shown s = shown(d);
        EXPECT_EQ(s.caption, "出馬表検索");
        EXPECT_EQ(s.year, "2009年");
        ASSERT_FALSE(s.days.empty());
        // newest_day reads the database, so this holds whatever days other suites have added.
        EXPECT_EQ(s.days.front(), newest_day()) << "the newest day first";
        EXPECT_EQ(s.day, newest_day());
        EXPECT_TRUE(s.show_check_visible);
        // Two meetings: the third list is off with an empty header.
        choose_day(d, "２月14日");
        s = shown(d);
        EXPECT_EQ(s.headers[0], "１回京都２日目");
        EXPECT_EQ(s.headers[1], "１回東京２日目");
        EXPECT_EQ(s.headers[2], "");
        EXPECT_EQ(s.lists_enabled, (std::vector<bool>{true, true, false}));
        ASSERT_EQ(s.races[0].size(), 1u);
        // Cutting at the last bar drops the distance and keeps " 1|二場テストOPEN".
        EXPECT_EQ(s.races[0][0].substr(0, s.races[0][0].rfind('|')), " 1|二場テストOPEN") << "number, name and class";
        // 表示 is on while the year has race days.
        EXPECT_TRUE(s.ok_enabled);
        // The race list's columns: widths from the layout, scaled to the font.
        ui::ListView* l = d.list_view(CDenmaSearchDlg::IDC_LIST1);
        EXPECT_EQ(l->column_count(), 3);
        // One racecourse.
        choose_day(d, "２月８日");
        s = shown(d);
        EXPECT_EQ(s.lists_enabled, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(s.headers[1], "");
        EXPECT_EQ(s.races[0].size(), 1u);
        // Four racecourses: three lists.
        choose_day(d, "２月１日");
        s = shown(d);
        // The number of enabled lists follows the number of racecourses but stops at three.
        EXPECT_EQ(s.lists_enabled, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(s.races[0].size(), 2u);
        card_shot(d, "card_dialog.png");
        // The years from the last to the first.
        ui::ComboBox* y = d.combo(CDenmaSearchDlg::IDC_YEAR);
        // Index 0 is 2009 and index 1 is 2008.
        EXPECT_EQ(y->count(), 2);
        EXPECT_EQ(y->text_at(1), "2008年");
    });
}

TEST_F(DeskCardDialog, APendingMonthDayIsSelectedInTheFirstYearThatHasItOnce) {
    // The start date is split in two: the year is looked up first, and the month and day are kept
    // until a chosen year has them. With 20080201, 2008 is shown without that day, and the first
    // change to 2009 selects 1 February and uses it up.
    start_card("dialog-pending");
    // A year outside the data: the last year, its newest day.
    run_dialog(WM_OPEN_DENMA, 20070105, [&](CDenmaSearchDlg& d) {
        EXPECT_EQ(shown(d).year, "2009年");
        EXPECT_EQ(shown(d).day, newest_day());
    });
    // 1 February is no race day of 2008: its newest day, and the day stays
    // pending for 2009, once.
    run_dialog(WM_OPEN_DENMA, 20080201, [&](CDenmaSearchDlg& d) {
        Shown s = shown(d);
        EXPECT_EQ(s.year, "2008年");
        // The day that is not found falls back to the first entry, the newest day of 2008.
        EXPECT_EQ(s.day, s.days.front());
        choose_year(d, "2009年");
        EXPECT_EQ(shown(d).day, "２月１日");
        // Leaving 2009 and coming back shows whether the pending day was used up; if it were kept,
        // 1 February would be selected again.
        choose_year(d, "2008年");
        choose_year(d, "2009年");
        EXPECT_EQ(shown(d).day, newest_day()) << "no longer pending";
    });
    // A day of the start year is selected at once.
    run_dialog(WM_OPEN_DENMA, 20090208, [&](CDenmaSearchDlg& d) { EXPECT_EQ(shown(d).day, "２月８日"); });
}

TEST_F(DeskCardDialog, ShowSendsTheChosenRaceAndClosesOnlyWhenAsked) {
    start_card("dialog-show");
    // Not ticked: the race opens and the dialog stays.
    DeskFolder::set_option("CLOSEDLG", 0);
    bool still_open = false;
    run_dialog(WM_OPEN_DENMA, 20090201, [&](CDenmaSearchDlg& d) {
        EXPECT_EQ(d.button(CDenmaSearchDlg::IDC_CLOSE_AFTER)->check(), 0);
        // After a day change nothing is chosen: 表示 sends nothing.
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(frame().zq_children().empty());
        choose_race(d, 0, 1);
        ASSERT_NE(d.chosen(), nullptr);
        d.button(ui::id::ok)->click();
        // Read inside the callback, because run_dialog cancels the dialog afterwards and the state
        // would be lost.
        still_open = d.is_created();
        // Focus on a list chooses its selected race.
        choose_race(d, 2, 0);
        EXPECT_EQ(d.chosen()->getcode(), cardworld::four_places_day_code("05", 1));
        // Only the focus moves here. The second list already has its first row selected, and that
        // race replaces the one chosen in the third list.
        d.list_view(CDenmaSearchDlg::IDC_LIST1 + 1)->set_focus();
        guitest::app().process_events();
        EXPECT_EQ(d.chosen()->getcode(), cardworld::odds_race);
    });
    EXPECT_TRUE(still_open);
    // Kind 5 is the race card; list 0, row 1 held this race.
    EXPECT_NE(card(5, cardworld::plain_race), nullptr);
    // The default of -1 tells an option that is missing from one stored as 0.
    EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 0);
    // Ticked: the first send closes it, CLOSEDLG written.
    bool closed = false;
    run_dialog(WM_OPEN_DENMA, 20090201, [&](CDenmaSearchDlg& d) {
        d.button(CDenmaSearchDlg::IDC_CLOSE_AFTER)->set_check(1);
        choose_race(d, 1, 0);
        d.button(ui::id::ok)->click();
        // Closed counts as either destroyed or only hidden; is_created is asked first, so visible
        // is not called on a destroyed window.
        closed = !d.is_created() || !d.visible();
    });
    EXPECT_TRUE(closed);
    EXPECT_NE(card(5, cardworld::odds_race), nullptr);
    EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 1);
    // Ticked, nothing chosen: CLOSEDLG written and the dialog closes.
    DeskFolder::set_option("CLOSEDLG", 0);
    // The cards from the earlier runs are still open, so the count is compared before and after
    // instead of with zero.
    std::size_t windows = frame().zq_children().size();
    run_dialog(WM_OPEN_DENMA, 20090208, [&](CDenmaSearchDlg& d) {
        d.button(CDenmaSearchDlg::IDC_CLOSE_AFTER)->set_check(1);
        ASSERT_EQ(d.chosen(), nullptr);
        d.button(ui::id::ok)->click();
        closed = !d.is_created() || !d.visible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(frame().zq_children().size(), windows);
    EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 1);
}

// What a user does: Ctrl+D on the main window, a day and a race, 表示; the
// card opens with its summary and tabs.
TEST_F(DeskCardDialog, CtrlDPicksADayAndARaceAndItsCardOpens) {
    start_card("dialog-ctrl-d");
    // With the option on, 表示 closes the dialog by itself; the cancel in the callback only serves
    // if it did not.
    DeskFolder::set_option("CLOSEDLG", 1);
    frame().show();
    bool ran = false;
    // Registered directly instead of through run_dialog, because here the shortcut opens the
    // dialog.
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        ran = true;
        choose_year(d, "2009年");
        choose_day(d, "２月１日");
        choose_race(d, 1, 0);
        d.button(ui::id::ok)->click();
        if (d.is_created()) d.button(ui::id::cancel)->click();
    });
    QTest::keyClick(frame().widget(), Qt::Key_D, Qt::ControlModifier);
    // Runs the event loop until the card exists, for at most 5000 ms; the ASSERT stops the test
    // before the card pointer is used.
    ASSERT_TRUE(desktest::loop_until([&] { return card(5, cardworld::odds_race) != nullptr; }, 5000));
    EXPECT_TRUE(ran);
    CDenmaFrame* f = card(5, cardworld::odds_race);
    ASSERT_NE(f->summary_view(), nullptr);
    EXPECT_FALSE(page_texts(f->summary_view()->page(0)).empty());
    ASSERT_NE(f->view(), nullptr);
    EXPECT_GE(f->view()->tab_count(), 15);
    EXPECT_NE(f->view()->get_tab_grid(0), nullptr);
    card_shot(frame(), "card_ctrl_d.png");
}

TEST_F(DeskCardDialog, ResultModeHasItsCaptionNoCheckBoxAndSendsTheResultMessage) {
    start_card("dialog-result");
    run_dialog(WM_OPEN_RESULT, 0, [&](CDenmaSearchDlg& d) {
        Shown s = shown(d);
        EXPECT_EQ(s.caption, "成績開催日検索");
        EXPECT_FALSE(s.show_check_visible);
        EXPECT_EQ(s.year, "2009年");
        // Results end with the sample's last day.
        EXPECT_EQ(s.day, "１月25日");
        choose_race(d, 0, 0);
        ASSERT_NE(d.chosen(), nullptr);
        // Copied before the click, since the chosen race belongs to the dialog and the dialog may
        // close on 表示.
        std::string code = d.chosen()->getcode();
        folder->boxes.clear();
        d.button(ui::id::ok)->click();
        // WM_OPEN_RESULT with the chosen race: the result window of that race.
        EXPECT_NE(frame().child_of(6, code), nullptr) << code;
        EXPECT_EQ(frame().child_of(5, code), nullptr) << "no race card";
    });
}

// The watch marks: the OR of the kinds watched among the runners.
TEST_F(DeskCardDialog, WatchMarksShowTheKindsWatchedAmongTheRunners) {
    start_card("dialog-watch");
    // Loads the race to get the real codes of its first runner, which the cases below put on the
    // watch list.
    KDenma c(&program->m_db, cardworld::one_place_race, true);
    ASSERT_GE(c.gethorsecount(), 1);
    KRaceHorse& h = *c.horse(0);
    struct Case {
        std::vector<std::pair<std::string, int>> watched;
        const char* mark;
    };
    // Kind k adds 1 << (k - 1): horse 1, jockey 2, sire 4, stable 8. Kind 3 alone therefore shows
    // ④, and all four give 1 + 2 + 4 + 8 = 15, ⑮.
    const Case cases[] = {
        {{}, ""},
        {{{h.code, 1}}, "①"},
        {{{h.jockeycode, 2}}, "②"},
        {{{h.sirecode, 3}}, "④"},
        {{{h.stablecode, 4}}, "⑧"},
        {{{h.code, 1}, {h.jockeycode, 2}, {h.sirecode, 3}, {h.stablecode, 4}}, "⑮"},
    };
    for (const Case& k : cases) {
        // Watched codes stay stored from one case to the next, and a leftover would be ORed into
        // the next mark, so each code is removed under each kind first.
        for (int kind = 1; kind <= 4; ++kind)
            for (const std::string& code : {h.code, h.jockeycode, h.sirecode, h.stablecode})
                del_checkhj(code.c_str(), kind);
        // A negative return means the code was not stored.
        for (const auto& [code, kind] : k.watched) ASSERT_GE(set_checkhj(code.c_str(), kind), 0);
        run_dialog(WM_OPEN_DENMA, 20090208, [&](CDenmaSearchDlg& d) {
            std::string plain = shown(d).races[0][0];
            EXPECT_EQ(plain.substr(0, plain.rfind('|')), " 1|一場テストOPEN") << "no marks until asked";
            d.button(CDenmaSearchDlg::IDC_SHOW_CHECK)->click();
            std::string row = shown(d).races[0][0];
            // The mark goes in front of the name within the same column, so it follows the first
            // bar directly.
            EXPECT_EQ(row.substr(0, row.rfind('|')), std::string(" 1|") + k.mark + "一場テストOPEN") << k.mark;
        });
    }
    // Result mode never shows marks.
    run_dialog(WM_OPEN_RESULT, 0, [&](CDenmaSearchDlg& d) {
        for (const auto& rows : shown(d).races)
            for (const std::string& r : rows) EXPECT_EQ(r.find("⑮"), std::string::npos);
    });
}

// A data folder without race cards: the dialog says so instead of only
// closing.
TEST_F(DeskCardDialog, NoRaceCardsAtAllSaySo) {
    start_card("dialog-nocards");
    // Both tables are emptied, the race cards and the years.
    for (const char* sql : {"delete from ZQDEN1", "delete from ZQYEAR"}) {
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql);
        ASSERT_NE(st, nullptr);
        ZQB_freehstmt(st);
    }
    ASSERT_EQ(ZQB_commit(1), 0);
    bool opened = false;
    // The dialog is not expected to open. The callback records it if it does and cancels it, so
    // that the command can return and the test fails instead of hanging.
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        opened = true;
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(ID_DENMA_SEARCH);
    guitest::app().process_events();
    EXPECT_FALSE(opened);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"出馬表のデータがありません。"});
}

// --- 特別登録馬 -------------------------------------------------------------------

class DeskSpecialList : public CardTest {};

TEST(DeskSpecialListRows, TheRowOfARaceRecord) {
    _tagRACEDREC r;
    // The record is made of fixed-width character fields without terminators; spaces stand for
    // empty fields.
    std::memset(&r, ' ', sizeof r);
    // Reads as course 05, year 2009, month 02, day 15, race 11, which gives 09/02/15 and 11 in the
    // row.
    std::memcpy(r.RACECD, "052009021511", 12);
    // Leading zeros are dropped in the meeting text: 01 and 03 around the course sign give 1中3.
    std::memcpy(r.KAI, "01", 2);
    std::memcpy(r.KAISAI, "03", 2);
    std::memcpy(r.TOKU15, "テスト記念", std::strlen("テスト記念"));
    std::memcpy(r.TOSU3, "100", 3);
    TokubetuRow row = tokubetu_row(reinterpret_cast<const char*>(&r));
    EXPECT_EQ(row.date, "09/02/15");
    EXPECT_EQ(row.meeting, "1中3");
    EXPECT_EQ(row.race, "11");
    EXPECT_EQ(row.name, "テスト記念");
    EXPECT_EQ(row.runners, "100");
    std::memcpy(r.RACECD, "99", 2);
    EXPECT_EQ(tokubetu_row(reinterpret_cast<const char*>(&r)).meeting, "1??3");
    std::memcpy(r.RACECD, "3x", 2);
    EXPECT_EQ(tokubetu_row(reinterpret_cast<const char*>(&r)).meeting, "1??3");
}

// The second press of 表示 must bring up the window already open for that race; the count of kind 22
// windows at the end proves it.
TEST_F(DeskSpecialList, OneRaceChosenTwiceActivatesOneWindow) {
    start_card("special-twice");
    DeskFolder::set_option("CLOSEDLG", 0);
    std::vector<std::string> rows;
    when_open<CTokubetuDlg>([&](CTokubetuDlg& d) {
        ui::ListView* l = d.list_view(CTokubetuDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i)
            rows.push_back(l->item_text(i, 0) + "|" + l->item_text(i, 1) + "|" + l->item_text(i, 2) + "|" +
                           l->item_text(i, 3) + "|" + l->item_text(i, 4));
        card_shot(d, "card_special_list.png");
        // The row of the three-runner race (other race-card suites add
        // registrations of their own to the shared world).
        for (int i = 0; i < l->item_count(); ++i)
            if (l->item_text(i, 4) == "3") l->select_item(i);
        d.button(ui::id::ok)->click();
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(d.is_created()) << "not ticked: the dialog stays";
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(ID_SPECIAL_LIST);
    // In race-code order; this suite's two registrations among those of the
    // shared world.
    auto at = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) - rows.begin(); };
    auto hundred = at("09/02/15|1京3|11|特別登録百頭|100"), three = at("09/02/01|1中3|1|特別登録少頭|3");
    EXPECT_LT(hundred, static_cast<std::ptrdiff_t>(rows.size()));
    EXPECT_LT(three, static_cast<std::ptrdiff_t>(rows.size()));
    // 15 February stands before 1 February, so the list is not sorted by date.
    EXPECT_LT(hundred, three);
    int special = 0;
    for (CZqFrame* c : frame().zq_children()) special += c->m_kind == 22;
    EXPECT_EQ(special, 1);
    EXPECT_NE(card(22, cardworld::special_3), nullptr);
}

TEST_F(DeskSpecialList, OkWithoutASelectedRowOpensNothingButClosesWhenTicked) {
    start_card("special-none");
    when_open<CTokubetuDlg>([&](CTokubetuDlg& d) {
        ui::ListView* l = d.list_view(CTokubetuDlg::IDC_LIST);
        // Clears the selection of the first row, so that nothing is selected when the button is
        // pressed.
        l->select_item(0, false);
        d.button(CTokubetuDlg::IDC_CLOSE_AFTER)->set_check(1);
        // No cancel follows: the ticked box alone has to close the dialog.
        d.button(ui::id::ok)->click();
    });
    frame().run_command(ID_SPECIAL_LIST);
    EXPECT_TRUE(frame().zq_children().empty());
    EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 1);
}

TEST_F(DeskSpecialList, NoSpecialRegistrationsDisableShow) {
    start_card("special-empty");
    SQLHSTMT st = ZQB_sqldirect_nofetch("delete from ZQTOK1");
    ASSERT_NE(st, nullptr);
    ZQB_freehstmt(st);
    ASSERT_EQ(ZQB_commit(1), 0);
    // Both start with values the test does not expect, so it fails if the callback never runs.
    // Unlike the race-day dialog, this one opens even without data.
    bool ok_enabled = true;
    int items = -1;
    when_open<CTokubetuDlg>([&](CTokubetuDlg& d) {
        ok_enabled = d.button(ui::id::ok)->enabled();
        items = d.list_view(CTokubetuDlg::IDC_LIST)->item_count();
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(ID_SPECIAL_LIST);
    EXPECT_FALSE(ok_enabled);
    EXPECT_EQ(items, 0);
}

// --- ユーザ予想印 -----------------------------------------------------------------

class DeskUserMarks : public CardTest {
protected:
    static std::vector<std::string> list_marks(CUserMarkDlg& d) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CUserMarkDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) out.push_back(l->item_text(i, 0));
        return out;
    }
    // Gives one row a mark: selects that row and no other, picks the mark by its index in the
    // combo box and presses the set button. Index 0 is the blank that removes a mark.
    static void mark(CUserMarkDlg& d, int row, int index) {
        ui::ListView* l = d.list_view(CUserMarkDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) l->select_item(i, i == row);
        d.combo(CUserMarkDlg::IDC_MARK)->set_cur_sel(index);
        d.button(CUserMarkDlg::IDC_SET)->click();
    }
};

TEST_F(DeskUserMarks, MarksAreSetRemovedSavedAndShownInTheBasicGrid) {
    start_card("marks-save");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    when_open<CUserMarkDlg>([&](CUserMarkDlg& d) {
        // The race has five runners, and a runner without a mark shows two spaces, not an empty
        // text.
        EXPECT_EQ(list_marks(d), std::vector<std::string>(5, "  "));
        EXPECT_EQ(d.list_view(CUserMarkDlg::IDC_LIST)->item_text(1, 1), "2");
        EXPECT_EQ(d.combo(CUserMarkDlg::IDC_MARK)->cur_sel(), 0);
        mark(d, 0, 1);  // ◎
        mark(d, 1, 3);  // ▲
        mark(d, 2, 5);  // ×
        mark(d, 2, 0);  // "  " removes it again
        // Several rows selected: the first takes the mark.
        ui::ListView* l = d.list_view(CUserMarkDlg::IDC_LIST);
        // Rows 3 and 4 are both selected; only row 3 gets △ and row 4 stays blank.
        for (int i = 0; i < l->item_count(); ++i) l->select_item(i, i == 3 || i == 4);
        d.combo(CUserMarkDlg::IDC_MARK)->set_cur_sel(4);  // △
        d.button(CUserMarkDlg::IDC_SET)->click();
        EXPECT_EQ(list_marks(d), (std::vector<std::string>{"◎", "▲", "  ", "△", "  "}));
        // The stored character is the combo index less one: ◎ at 1 is '0', ▲ at 3 is '2', △ at 4
        // is '3'. No mark is a space.
        EXPECT_EQ(d.marks(), (std::vector<char>{'0', '2', ' ', '3', ' '}));
        card_shot(d, "card_user_marks.png");
        d.button(ui::id::ok)->click();
    });
    run(f, ID_DENMA_USERMARK);
    EXPECT_TRUE(folder->boxes.empty());
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    // Grid row 1 holds the first runner, so list row 0 is found here; column 14 shows the user
    // marks.
    EXPECT_EQ(g.GetCaption(1, 14), "◎");
    EXPECT_EQ(g.GetCaption(2, 14), "▲");
    // The mark that was set and removed leaves an empty caption, where the dialog's list shows two
    // spaces.
    EXPECT_EQ(g.GetCaption(3, 14), "");
    EXPECT_EQ(g.GetCaption(4, 14), "△");
    EXPECT_EQ(g.GetDate(4, 14), "04");
    // Stored: a new card of the race reads them.
    KDenma again(&program->m_db, cardworld::plain_race, true);
    EXPECT_EQ(again.uemark[0].MARK[0], '0');
    EXPECT_EQ(again.uemark[1].MARK[0], '2');
    EXPECT_EQ(again.uemark[2].MARK[0], ' ');
    EXPECT_EQ(again.uemark[3].MARK[0], '3');
}

// A save that fails (the user database not there: the data locked away)
// says so and keeps the dialog with the marks; the card keeps what is
// stored.
TEST_F(DeskUserMarks, AFailedSaveSaysSoAndKeepsTheDialogAndTheMarks) {
    start_card("marks-locked");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    bool kept = false;
    std::vector<std::string> marks_after;
    when_open<CUserMarkDlg>([&](CUserMarkDlg& d) {
        mark(d, 0, 1);
        // Closed only after the mark is set, so that opening and marking work and the save alone
        // fails.
        ZQB_CloseUserDB();
        d.button(ui::id::ok)->click();
        kept = d.is_created() && d.visible();
        marks_after = list_marks(d);
        // The failed save leaves the dialog open, so it has to be cancelled for the command to
        // return.
        d.button(ui::id::cancel)->click();
    });
    run(f, ID_DENMA_USERMARK);
    EXPECT_TRUE(kept);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"ユーザ予想印の保存に失敗しました。"});
    ASSERT_FALSE(marks_after.empty());
    EXPECT_EQ(marks_after[0], "◎");
    // Both the card's data and its grid are checked, since either could have taken the mark before
    // the save failed.
    EXPECT_EQ(f->m_denma->uemark[0].MARK[0], ' ') << "the card shows no mark that is not stored";
    EXPECT_EQ(f->view()->get_tab_grid(0)->GetCaption(1, 14), "");
}

}  // namespace
