// The race-day program's vote dialog across loads and the program's close:
// a meeting the service's menu loses between two loads while the dialog
// is open leaves the user's choice on its race and the service buys the
// race the user saw (its own record of the vote says which); a line of a
// race no longer sold stays behind in words; the page heads the day the
// races are of after midnight; the main window's close (its menu, the
// close message, openbox's Alt+F4 by keys) asks the dialog's question
// about the lines not voted first, in boxes captioned with the suite's
// name; on X the odds window and its failure box carry WM_NAME as well as
// _NET_WM_NAME.
#include "today_world.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <fstream>

#include "held_server.h"
#include "tfbase/suite_names.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "tfbets/betcode.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_dialogs.h"
#include "tfvote/vote_grid.h"
#include "today/ids.h"
#include "today/odds.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "when_open.h"
#include "whole_text.h"
#include "win/text.h"
#include "wm_close.h"
#include "x_keys.h"

extern char** environ;

namespace {

using namespace todaytest;
using tfvote::CTfwagerVoteDlg;

// A race of the list as the dialog shows it: kai 1 at 京都, the day.
std::string label(int nichi, int race) {
    char b[32];
    std::snprintf(b, sizeof b, "1京都%d %2dＲ", nichi, race);
    return b;
}

std::vector<std::string> race_list(CTfwagerVoteDlg& d) {
    std::vector<std::string> out;
    ui::ListBox* l = d.list_box(CTfwagerVoteDlg::IDC_RACES);
    for (int i = 0; i < l->count(); ++i) out.push_back(l->text_at(i));
    return out;
}

std::string chosen(CTfwagerVoteDlg& d) {
    ui::ListBox* l = d.list_box(CTfwagerVoteDlg::IDC_RACES);
    return l->cur_sel() >= 0 ? l->text_at(l->cur_sel()) : std::string();
}

// An entry chosen by its text, as a click does.
void choose(CTfwagerVoteDlg& d, const std::string& text) {
    ui::ListBox* l = d.list_box(CTfwagerVoteDlg::IDC_RACES);
    for (int i = 0; i < l->count(); ++i)
        if (l->text_at(i) == text) {
            l->set_cur_sel(i);
            d.send(ui::msg::command, static_cast<ui::WParam>(CTfwagerVoteDlg::IDC_RACES | (ui::lbn::sel_change << 16)),
                   0);
            return;
        }
    ADD_FAILURE() << "no race " << text;
}

// 単勝 of one horse as a click of its box and セット make it.
void tick_and_set(CTfwagerVoteDlg& d, int horse) {
    d.button(tfvote::horse_box_id(0, horse))->click();
    d.button(CTfwagerVoteDlg::IDC_SET)->click();
}

std::vector<std::string> column(CTfwagerVoteDlg& d, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(d.lines().size()); ++i)
        out.push_back(tfvote::line_text(d.lines()[static_cast<std::size_t>(i)], i, c));
    return out;
}

class TodayVoteRaces : public TodayWorld {
protected:
    // The world's races of the day before (京都 1回1日, 2008-01-05).
    std::vector<MenuRace> day_before() const {
        std::vector<MenuRace> out;
        for (const auto& r : sqltest::rows(get_current_hdbc(),
                                           "select RACECD, TOSU from ZQDEN1 where RACECD like '0020080105%' "
                                           "order by RACECD"))
            if (r[0] && r[1]) out.push_back({std::stoi(r[0]->substr(10, 2)), std::stoi(*r[1])});
        return out;
    }
    // The result dialogs of a vote closed with OK as they show.
    void close_results() { results_ = close_vote_results(); }
    std::unique_ptr<QTimer> results_;
};

// The service sells the day before's meeting and the day's; the dialog is
// open on the day before's 5R with a line of it, and the user chooses the
// day's 3R. F5: the menu has lost the day before's meeting. The dialog's
// list is made again with the day's races alone and the choice still on
// 3R; 単勝 2 ticked there makes a line of 3R. At 投票 the line of the lost
// meeting stays behind, said in words, and the service's own record of
// the vote names 京都 3R of the day (a Sunday): the race the user saw.
TEST_F(TodayVoteRaces, AMeetingLostBetweenTwoLoadsLeavesTheChoiceOnItsRaceAndTheServiceBuysThatRace) {
    set_account();
    tfvote::write_hide_terms(1);
    ASSERT_TRUE(start());
    const auto before = day_before(), sunday = day();
    ASSERT_EQ(before.size(), 12u);
    ASSERT_EQ(sunday.size(), 12u);
    sell({{8, 1, 1, before}, {8, 1, 2, sunday}});
    view()->refresh();
    ASSERT_EQ(doc().bet_count(), 24);
    // The page's 購入 of the day before's 5R (the fifth race of the list).
    view()->follow_link(today::LINK_VOTE, "4");
    CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_TRUE(v && v->visible());
    EXPECT_EQ(chosen(*v), label(1, 5));
    tick_and_set(*v, 1);
    ASSERT_EQ(v->lines().size(), 1u);
    choose(*v, label(2, 3));
    // F5 while the dialog is open: the day before's meeting is gone.
    sell({{8, 1, 2, sunday}});
    view()->refresh();
    ASSERT_EQ(doc().bet_count(), 12);
    std::vector<std::string> want;
    for (const MenuRace& r : sunday) want.push_back(label(2, r.race));
    EXPECT_EQ(race_list(*v), want) << "the list is made again";
    EXPECT_EQ(chosen(*v), label(2, 3)) << "the user's choice where its race is now";
    ASSERT_NE(v->selected_race(), nullptr);
    EXPECT_EQ(v->selected_race()->nichi, 2);
    EXPECT_EQ(v->selected_race()->race, 3);
    tick_and_set(*v, 2);
    ASSERT_EQ(v->lines().size(), 2u);
    EXPECT_EQ(column(*v, 1), (std::vector<std::string>{label(1, 5), label(2, 3)}));
    EXPECT_EQ(column(*v, 3), (std::vector<std::string>{" 1", " 2"}));
    EXPECT_EQ(column(*v, 7), (std::vector<std::string>{"発売終了", ""}));
    EXPECT_EQ(v->race_of(v->lines()[0]), nullptr);
    shot(*v, "today_vote_meeting_lost.png");
    // 投票: the day before's line stays behind, said in words; the day's
    // line alone is confirmed and sent.
    close_results();
    boxes.clear();
    v->vote();
    results_->stop();
    std::vector<std::string> said = texts();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0], "次の買い目はレースが現在発売されていないため、投票しません。\n" + label(1, 5) +
                           " 単勝  1\nこれらを除いて投票を続けます。");
    EXPECT_NE(said[1].find("投票件数：1件　投票金額：100円"), std::string::npos) << said[1];
    const auto votes = service->requests_to("/pw_070_i.cgi");
    ASSERT_EQ(votes.size(), 1u);
    // The service's code of the bet: "1", position 000, 京都 (the
    // service's 8), race 3, day 1 (a Sunday; the day before, a Saturday, is
    // 7), kind 単勝 ("01"), horse 2 (the second bit of the first row's seven
    // bytes: "40" and twelve zeros), one unit ("0001").
    EXPECT_EQ(votes[0].term("01"), "100083101" + std::string("40") + std::string(12, '0') + "0001");
    EXPECT_EQ(votes[0].term("02"), "0") << "one bet";
    // The book has the day's 3R; the day before's line is still listed.
    const std::string book = testsupport::read_file(win::to_fs_path(get_user_folder() + "kbet.dat"));
    EXPECT_NE(book.find(racecode(3) + "00200000001"), std::string::npos) << book;
    ASSERT_EQ(v->lines().size(), 1u);
    EXPECT_EQ(column(*v, 1), std::vector<std::string>{label(1, 5)});
}

// A load that loses the chosen race leaves nothing chosen (no race, no
// kinds, no horses to tick, セット adds nothing); a line of that race is
// not edited, and the next load that sells the race again takes the mark
// away.
TEST_F(TodayVoteRaces, TheChoiceOfARaceALoadLostIsNoChoiceAndItsLinesWaitForIt) {
    set_account();
    ASSERT_TRUE(start());
    const auto before = day_before(), sunday = day();
    sell({{8, 1, 1, before}, {8, 1, 2, sunday}});
    view()->refresh();
    view()->follow_link(today::LINK_VOTE, "6");
    CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_TRUE(v);
    EXPECT_EQ(chosen(*v), label(1, 7));
    tick_and_set(*v, 3);
    ASSERT_EQ(v->lines().size(), 1u);
    sell({{8, 1, 2, sunday}});
    view()->refresh();
    EXPECT_EQ(chosen(*v), "");
    EXPECT_EQ(v->selected_race(), nullptr);
    EXPECT_EQ(v->list_box(CTfwagerVoteDlg::IDC_KINDS)->count(), 0);
    EXPECT_FALSE(v->item(tfvote::horse_box_id(0, 1))->enabled());
    v->button(CTfwagerVoteDlg::IDC_SET)->click();
    EXPECT_EQ(v->lines().size(), 1u) << "nothing to add to";
    EXPECT_EQ(column(*v, 7), std::vector<std::string>{"発売終了"});
    ui::ListView* list = v->list_view(CTfwagerVoteDlg::IDC_LIST);
    list->select_item(0);
    boxes.clear();
    v->begin_edit();
    EXPECT_FALSE(v->edit_mode());
    EXPECT_EQ(texts(), std::vector<std::string>{"この買い目のレースは現在発売されていないため、編集できません。"});
    // On sale again: the line may go.
    sell({{8, 1, 1, before}, {8, 1, 2, sunday}});
    view()->refresh();
    EXPECT_EQ(column(*v, 7), std::vector<std::string>{""});
}

// After midnight the service still sells the day before: the page heads
// the day its races are of, with the time of the load; on the day itself
// the heading is the load's date and time as ever.
TEST(TodayDayLabel, TheDayTheRacesAreOfWhenItIsNotTheClocks) {
    struct Case {
        int date, time, sale;
        const char* want;
    };
    const Case cases[] = {
        {20080106, 100000, 20080106, "2008年 1月 6日(日) 10：00：00"},
        {20080106, 100000, 0, "2008年 1月 6日(日) 10：00：00"},
        {20080107, 500, 20080106, "2008年 1月 6日(日)のレース（ 1月 7日(月) 00：05：00 現在）"},
        {20080105, 235959, 20080106, "2008年 1月 6日(日)のレース（ 1月 5日(土) 23：59：59 現在）"},
        {20080107, -1, 20080106, "2008年 1月 7日(月)"},
    };
    for (const Case& c : cases) EXPECT_EQ(today::day_label(c.date, c.time, c.sale), c.want) << c.date << " " << c.time;
}

TEST_F(TodayVoteRaces, AfterMidnightThePageSaysWhichDayItSells) {
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    win::FixedClock after_midnight(2008, 1, 7, 0, 5, 0);
    view()->refresh();
    const std::string want = "2008年 1月 6日(日)のレース（ 1月 7日(月) 00：05：00 現在）";
    EXPECT_EQ(doc().date_label(), want);
    EXPECT_EQ(doc().sale_date(), 20080106);
    auto cols = columns();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_TRUE(has_text(tables(cols[1]), want));
    auto cut = testsupport::cut_page_texts(cols[1]);
    EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
    shot(*program->frame(), "today_after_midnight.png");
}

// ---- the program's close --------------------------------------------------------------

class TodayClose : public TodayVoteRaces {
protected:
    // The program with the day on sale and one line not voted in the vote
    // dialog (hidden again with its list, as Esc leaves it).
    CTfwagerVoteDlg* with_a_line() {
        set_account();
        if (!start()) return nullptr;
        sell({{8, 1, 2, day()}});
        view()->refresh();
        view()->follow_link(today::LINK_VOTE, "0");
        CTfwagerVoteDlg* v = view()->vote_dialog();
        if (!v) return nullptr;
        tick_and_set(*v, 1);
        v->show(ui::sw::hide);
        program->frame()->closed = [this] { ++closes; };
        return v;
    }
    static constexpr const char* kDrop =
        "投票ダイアログの一覧に投票していない買い目が1件あります。\n終了すると、これらの買い目は一覧から消えます。\n終了しますか？";
    int closes = 0;
};

// The menu's ｱﾌﾟﾘｹｰｼｮﾝの終了 and the close message (what the window
// manager's close sends): the dialog's question first, captioned with the
// suite's name, No by default; No keeps the program and the list, Yes
// ends the program.
TEST_F(TodayClose, EveryCloseAsksAboutTheLinesNotVotedFirst) {
    struct Case {
        const char* how;
        bool yes;
    };
    for (const Case& c : {Case{"menu", false}, Case{"menu", true}, Case{"close", false}, Case{"close", true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.yes ? " Yes" : " No"));
        program.reset();
        closes = 0;
        CTfwagerVoteDlg* v = with_a_line();
        ASSERT_TRUE(v);
        ASSERT_EQ(v->lines().size(), 1u);
        boxes.clear();
        answer = [&](const std::string&, unsigned) { return c.yes ? win::id_yes : win::id_no; };
        if (std::string(c.how) == "menu") program->frame()->run_command(ui::cmd::app_exit);
        else program->frame()->send(ui::msg::close);
        guitest::app().process_events();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kDrop);
        EXPECT_EQ(boxes[0].caption, suite_name);
        EXPECT_EQ(boxes[0].flags & win::mb_defmask, win::mb_defbutton2);
        EXPECT_EQ(closes, c.yes ? 1 : 0);
        if (!c.yes) {
            EXPECT_TRUE(program->frame()->visible()) << "No keeps the program";
            EXPECT_EQ(view()->vote_dialog()->lines().size(), 1u) << "and the list";
        }
        answer = nullptr;
    }
}

// A line kept as unknown and one not voted: the two questions of the
// close, both captioned with the suite's name (as the main program's).
TEST_F(TodayClose, TheKeptLinesQuestionHasTheSuitesCaptionToo) {
    tfvote::VoteLine kept;
    kept.entry.date = 20080106;
    kept.entry.kai = 1;
    kept.entry.nichi = 2;
    kept.entry.race = 11;
    kept.entry.place = 0;
    kept.entry.kind = 0;
    kept.entry.first = 4;
    kept.entry.units = 1;
    std::memcpy(kept.racecode, racecode(11).c_str(), 12);
    kept.state = tfvote::LineState::unknown;
    std::snprintf(kept.key, sizeof kept.key, "%s", tfvote::new_line_key(1).c_str());
    const std::string user = get_windows_user();
    ASSERT_FALSE(user.empty());
    fs::create_directories(root / "data" / user);
    {
        std::ofstream f(root / "data" / user / "kvoteunk.dat", std::ios::binary);
        f << tfvote::kept_line_text(kept) << "\r\n";
    }
    CTfwagerVoteDlg* v = with_a_line();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->lines().size(), 2u);
    boxes.clear();
    program->frame()->send(ui::msg::close);
    guitest::app().process_events();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kDrop) << "the line kept as unknown is not dropped";
    EXPECT_NE(boxes[1].text.find("結果不明の投票があります。"), std::string::npos) << boxes[1].text;
    for (const Box& b : boxes) EXPECT_EQ(b.caption, suite_name) << b.text;
    EXPECT_EQ(closes, 1);
}

// The box of the question, shown as the program shows it.
QMessageBox* question_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
    return box && box->isVisible() ? box : nullptr;
}

// On a real X server with openbox, by keys: Alt+F4 on the main window asks
// the dialog's question; Enter (its default, No) keeps the program and the
// list; Alt+F4 again and Y (はい(&Y)) end the program.
TEST_F(TodayClose, OnXAltF4OnTheMainWindowAsksFirstAndNoKeepsTheList) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTfwagerVoteDlg* v = with_a_line();
    ASSERT_TRUE(v);
    boxes.clear();
    // The boxes as the program shows them, answered by the keys.
    answer = [&](const std::string& t, unsigned f) { return ui::message_box(program->frame(), t, suite_name, f); };
    QWidget* frame = program->frame()->widget();
    auto asks = [] {
        QMessageBox* b = question_box();
        return b && b->text().contains(QString::fromStdString(win::cp932_to_utf8("投票ダイアログの一覧に")));
    };
    auto screen = [](const std::string& name) {
        guitest::app().process_events();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((guitest::artefact_dir("today") / name).string())));
    };
    testsupport::XKeys keys;
    keys.then("the main window shown", [&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); },
              {"windowactivate", "--sync", std::to_string(frame->winId())});
    keys.then("the main window active", [&] { return QApplication::activeWindow() == frame; }, {"key", "alt+F4"});
    keys.then("the question", [&]() -> bool { return asks(); }, {});
    keys.then("the question seen",
              [&] {
                  screen("today_close_question_x11.png");
                  return true;
              },
              {"key", "Return"});
    keys.then("the main window again", [&] { return QApplication::activeWindow() == frame; }, {"key", "alt+F4"});
    keys.then("the question again", [&]() -> bool { return asks(); }, {"key", "y"});
    ASSERT_TRUE(keys.run());
    ASSERT_TRUE(guitest::app().run_until([&] { return closes == 1; }, 30000));
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0], kDrop);
    EXPECT_EQ(texts()[1], kDrop);
}

// ---- names on X ---------------------------------------------------------------------------

// A window's property as xprop reads it on the display ("" when unset).
std::string x_property(QWidget& w, const char* name) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    testsupport::ChildProcess p({testsupport::on_path("xprop"), "-id", std::to_string(w.winId()), name}, env, {}, true);
    p.close_input();
    std::string out = p.output();
    p.wait(std::chrono::seconds(10));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The old name and the new one say the same title: "WM_NAME(…) = "ｵｯｽﾞ""
// beside "_NET_WM_NAME(UTF8_STRING) = "ｵｯｽﾞ"".
std::string quoted_title(const std::string& property) {
    const auto q = property.find('"');
    return q == std::string::npos ? std::string() : property.substr(q);
}

// On a real X server: the odds window and the box of its failed 更新 (a
// service that never answers) carry WM_NAME as well as _NET_WM_NAME, with
// the same title, and the box says that the wait lasted too long.
TEST_F(TodayClose, OnXTheOddsWindowAndItsFailureBoxCarryBothNames) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (testsupport::on_path("xprop").empty()) GTEST_SKIP() << "xprop is needed (scripts/setup installs it)";
    ui::Application& app = guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    view()->refresh();
    QPointer<QTimer> asked = guitest::when_open<tfvote::CTfwagerDataSelDlg>(
        [](tfvote::CTfwagerDataSelDlg& d) { d.end_dialog(ui::id::cancel); });
    view()->follow_link(today::LINK_ODDS, "10");
    delete asked.data();  // a watch left would answer 更新's question
    today::CTodayOddsDlg* board = view()->odds_dialog();
    ASSERT_TRUE(board && board->visible());
    QWidget* top = board->widget();
    ASSERT_TRUE(app.run_until([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }, 30000));
    const std::string wm = x_property(*top, "WM_NAME"), net = x_property(*top, "_NET_WM_NAME");
    EXPECT_EQ(wm.rfind("WM_NAME(", 0), 0u) << wm;
    EXPECT_FALSE(quoted_title(wm).empty()) << wm;
    EXPECT_EQ(quoted_title(wm), quoted_title(net)) << wm << " / " << net;
    // 更新 against a service that never answers: the box as the program
    // shows it, its names read while it stands.
    testsupport::HeldServer held;
    const std::string at = "https://127.0.0.1:" + std::to_string(held.port());
    wagertest::Service::setting("InfoServer", at);
    wagertest::Service::setting("VoteServer", at);
    wagertest::Service::setting("TimeoutLadder", "300");
    std::string box_wm, box_net, box_text;
    answer = [&](const std::string& t, unsigned f) {
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QMessageBox* b = question_box();
            if (!b || !b->windowHandle() || !b->windowHandle()->isExposed() || !box_wm.empty()) return;
            box_wm = x_property(*b, "WM_NAME");
            box_net = x_property(*b, "_NET_WM_NAME");
            box_text = b->text().toStdString();
            if (QAbstractButton* ok = b->defaultButton()) ok->click();
        });
        look.start();
        return ui::message_box(board, t, "", f);
    };
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& d) { d.end_dialog(ui::id::ok); });
    EXPECT_FALSE(board->update());
    answer = nullptr;
    EXPECT_EQ(box_wm.rfind("WM_NAME(", 0), 0u) << box_wm;
    EXPECT_FALSE(quoted_title(box_wm).empty()) << box_wm;
    EXPECT_EQ(quoted_title(box_wm), quoted_title(box_net)) << box_wm << " / " << box_net;
    EXPECT_NE(box_text.find(win::cp932_to_utf8("操作がタイムアウトしました。")), std::string::npos) << box_text;
}

}  // namespace
