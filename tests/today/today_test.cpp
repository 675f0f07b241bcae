// The race-day program, offscreen, in the test's process: its start, its
// document over the world's cached menu and the loopback service, its page,
// and its links.
#include "today_world.h"
#include "whole_text.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include "tfbets/bet_races.h"
#include "tfbets/betcode.h"
#include "tfbets/kmi.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "today/ids.h"
#include "today/odds.h"
#include "today/result.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/scp.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "when_open.h"
#include "ui/shell.h"
#include "win/text.h"
#include "message_boxes.h"
#include "tfbase/suite_names.h"
#include "ui/program.h"
#include "unusable_data_folder.h"

namespace {

using namespace todaytest;
using today::CTodayDoc;

class TodayStart : public TodayWorld {};
class TodayDoc : public TodayWorld {};
class TodayPages : public TodayWorld {};
class TodayLinks : public TodayWorld {};

// ---- start -------------------------------------------------------------------------

TEST_F(TodayStart, TheFrameOfTheDayWithItsTitleStatusBarAndTheCachedDay) {
    ASSERT_TRUE(start());
    today::CMainFrame* f = program->frame();
    EXPECT_EQ(f->text(), "ターフォラ当日版");
    EXPECT_EQ(f->status_bar().pane_count(), 5);
    // The world's cached menu: the day's twelve races, all closed.
    EXPECT_EQ(doc().bet_count(), static_cast<int>(day().size()));
    EXPECT_EQ(doc().date_label(), "2008年 1月 6日(日) 10：00：00");
    EXPECT_EQ(find_hwnd(today::program_index), f->handle());
    shot(*f, "today_start.png");
    EXPECT_EQ(f->message_string(today::ID_TODAY_REFRESH), "最新の情報を取得して表示します。");
    EXPECT_EQ(f->message_string(today::ID_TODAY_LOAD_BETS), "買い目情報ファイルを読み込みます。");
    std::string about;
    guitest::when_open<today::CAboutDlg>([&](today::CAboutDlg& a) {
        about = a.text();
        shot(a, "today_about.png");
        a.end_dialog(ui::id::ok);
    });
    f->run_command(today::ID_APP_ABOUT);
    EXPECT_EQ(about, "ターフォラ当日版のﾊﾞｰｼﾞｮﾝ情報");
}

TEST_F(TodayStart, ASecondCopyEndsWithoutOpeningAnything) {
    ASSERT_TRUE(start());
    today::TodayProgram second;
    EXPECT_FALSE(second.start(guitest::app()));
    EXPECT_EQ(second.frame(), nullptr);
    EXPECT_TRUE(boxes.empty()) << "no message";
}

// A program stopped in a process whose application goes on leaves no
// main window behind: the next idle pass and the next start find none.
TEST_F(TodayStart, AStopLeavesTheApplicationWithoutItsFrame) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(start()) << "round " << round;
        EXPECT_EQ(guitest::app().main_window(), program->frame()) << "round " << round;
        program->stop();
        EXPECT_EQ(guitest::app().main_window(), nullptr) << "round " << round;
        guitest::app().process_events();
    }
}

// Lines of an earlier vote whose outcome is unknown (written by hand:
// 単勝 5 of the day's 3rd race, 200 yen, without odds): the vote dialog
// shows them at start, and leaving asks first (No by default).
TEST_F(TodayStart, KeptVotesShowAtStartAndLeavingAsksFirst) {
    const std::string user = get_windows_user();
    ASSERT_FALSE(user.empty());
    fs::create_directories(root / "data" / user);
    {
        std::ofstream f(root / "data" / user / "kvoteunk.dat", std::ios::binary);
        f << "1-1-1 002008010603 20080106 1 2 3 0 0 5 0 0 2 2147483647 0\r\n";
    }
    set_account();
    ASSERT_TRUE(start());
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->visible()) << "shown at start";
    ASSERT_EQ(v->lines().size(), 1u);
    ui::ListView* l = v->list_view(tfvote::CTfwagerVoteDlg::IDC_LIST);
    EXPECT_EQ(l->item_text(0, 1), "1京都2  3Ｒ");
    EXPECT_EQ(l->item_text(0, 3), " 5");
    EXPECT_EQ(l->item_text(0, 5), "200円");
    EXPECT_EQ(l->item_text(0, 7), "結果不明");
    shot(*v, "today_kept_votes.png");
    int asked = 0;
    unsigned flags = 0;
    int reply = win::id_no;
    answer = [&](const std::string& t, unsigned f) {
        if (t.find("結果不明の投票があります。") == std::string::npos) return 0;
        ++asked;
        flags = f;
        return reply;
    };
    program->frame()->send(ui::msg::close);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(flags & win::mb_defmask, win::mb_defbutton2);
    EXPECT_TRUE(program->frame()->is_created()) << "No stays";
    reply = win::id_yes;
    program->frame()->send(ui::msg::close);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(program->frame()->is_created());
    EXPECT_TRUE(fs::exists(root / "data" / user / "kvoteunk.dat")) << "kept for the next start";
}

// Another account's kept line alone (two accounts on one data folder): the
// start opens no vote dialog for it, and leaving asks nothing; the line
// stays kept for its own account.
TEST_F(TodayStart, AnotherAccountsKeptLinesOpenNothingAtStart) {
    const std::string user = get_windows_user();
    ASSERT_FALSE(user.empty());
    fs::create_directories(root / "data" / user);
    const fs::path kept = root / "data" / user / "kvoteunk.dat";
    {
        std::ofstream f(kept, std::ios::binary);
        f << "1-1-1 002008010603 20080106 1 2 3 0 0 5 0 0 2 2147483647 0 ZZZZ9999\r\n";
    }
    set_account();
    ASSERT_NE(std::string(inet_id), "ZZZZ9999");
    int asked = 0;
    answer = [&](const std::string& t, unsigned) {
        if (t.find("結果不明") != std::string::npos) ++asked;
        return win::id_yes;
    };
    ASSERT_TRUE(start());
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->visible()) << "nothing of this account's to show";
    program->frame()->send(ui::msg::close);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(program->frame()->is_created());
    EXPECT_EQ(tfvote::read_kept_lines(win::from_fs_path(kept)).size(), 1u);
}

// ﾌｧｲﾙ → ｱﾌﾟﾘｹｰｼｮﾝの終了 is offered and ends the program as the close box
// does: the frame goes, its place is stored, and the program's end runs.
TEST_F(TodayStart, TheMenusExitEndsTheProgramAsTheCloseBoxDoes) {
    ASSERT_TRUE(start());
    today::CMainFrame* f = program->frame();
    ui::CmdUI exit_ui(ui::cmd::app_exit);
    ui::route_update(*f, exit_ui);
    EXPECT_TRUE(exit_ui.enabled().value_or(false)) << "the menu item is greyed";
    win::write_profile_string("Settings", "WindowPos", "");
    int ended = 0;
    f->closed = [&] { ++ended; };
    f->run_command(ui::cmd::app_exit);
    EXPECT_TRUE(guitest::app().run_until([&] { return !f->is_created(); }, 10000));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty()) << "the place is stored";
    EXPECT_TRUE(boxes.empty());
    program->stop();
    EXPECT_EQ(guitest::app().main_window(), nullptr);
}

// One copy a process: each stored placement in a case of its own.
struct PlacementCase {
    const char* stored;
    int show;  // the show command the frame takes, -1 none stored
};
// The case's name in the test list: the stored text.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.stored; }
class TodayStartPlacement : public TodayWorld, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TodayStartPlacement, TenNumbersAreTakenNineAreNot) {
    win::write_profile_string("Settings", "WindowPos", GetParam().stored);
    ASSERT_TRUE(start());
    EXPECT_EQ(program->frame()->placement_show(), GetParam().show);
}
INSTANTIATE_TEST_SUITE_P(TodayStart, TodayStartPlacement,
                         ::testing::Values(PlacementCase{"0:1:-1:-1:-1:-1:10:20:810:620", ui::sw::show_normal},
                                           PlacementCase{"2:3:-1:-1:-1:-1:10:20:810:620", ui::sw::show_maximized},
                                           PlacementCase{"0:3:-1:-1:-1:-1:10:20:810", -1}));

TEST_F(TodayStart, AnUnopenableDataFolderIsReportedAndTheProgramEnds) {
    {
        win::RegKey k;
        k.create("Software\\turfora\\ZQB\\OPTION");
        k.set_string("PATH", (root / "nowhere" / "data").string() + "/");
    }
    program = std::make_unique<today::TodayProgram>();
    EXPECT_FALSE(program->start(guitest::app()));
    ASSERT_EQ(boxes.size(), 1u);
    // A folder without databases is not a database error: the box names the
    // folder and says how data gets there.
    EXPECT_EQ(boxes[0].flags & win::mb_iconmask, win::mb_iconinformation);
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find("データがまだ登録されていません。"), std::string::npos) << text;
    EXPECT_NE(text.find((root / "nowhere" / "dbf").string()), std::string::npos) << text;
}

// An installed suite whose user's data folder cannot be used (a file in its
// place): the start says which folder and why in one box with the
// program's name, opens nothing and ends the program with its code.
TEST(TodayDataFolder, AnUnusableDataFolderIsSaidAndTheStartStops) {
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    today::TodayProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, std::string(today_program_name));
    EXPECT_EQ(boxes.seen[0].text, unusable.said());
    EXPECT_EQ(boxes.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(guitest::app().start_code(), ui::exit_data_folder);
    EXPECT_FALSE(std::filesystem::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
}

// ---- the document -------------------------------------------------------------------

TEST_F(TodayDoc, TheCachedDayHasACardPerRaceAndThePeopleOfTheCourse) {
    ASSERT_TRUE(start());
    CTodayDoc& d = doc();
    ASSERT_GT(d.bet_count(), 0);
    for (int i = 0; i < d.bet_count(); ++i) {
        const WagerBetRace& r = d.bets()[i];
        ASSERT_NE(d.card(i), nullptr) << i;
        EXPECT_EQ(d.card(i)->racecode, std::string(r.racecode)) << i;
        EXPECT_EQ(r.date, 20080106);
    }
    // Every jockey of the day's cards once, in 京都's list, placings from the
    // cached refunds: one first place at least per race.
    const auto& jockeys = d.jockeys(0);
    ASSERT_FALSE(jockeys.empty());
    int firsts = 0;
    for (std::size_t i = 0; i < jockeys.size(); ++i) {
        firsts += jockeys[i].first;
        for (std::size_t j = i + 1; j < jockeys.size(); ++j) EXPECT_STRNE(jockeys[i].code, jockeys[j].code);
        if (i > 0) {
            EXPECT_GE(jockeys[i - 1].first, jockeys[i].first);
        }
    }
    EXPECT_GE(firsts, d.settled_count());
    EXPECT_EQ(d.settled_count(), d.bet_count());
}

TEST_F(TodayDoc, FlashLinesAreNamesOfTheirRulesAndTwelveDigitCodes) {
    struct Case {
        const char* line;
        bool taken;
    };
    const Case cases[] = {
        {"r01.html,002008010601", true},         {"  r01.html,002008010601\r", true},
        {"a_b-c.9,002008010601", true},          {"abcdefghijklmnopqrs,002008010601", true},
        {"abcdefghijklmnopqrst,002008010601", false},  // 20 characters
        {"../x,002008010601", false},            {"..,002008010601", false},
        {"a/b,002008010601", false},             {"?q,002008010601", false},
        {"r01.html,0020080106011", false},       // 13 digits
        {"r01.html,00200801060A", false},        {"r01.html", false},
        {",002008010601", false},                {"r%2e.html,002008010601", false},
    };
    for (const Case& c : cases) {
        today::FlashEntry e{};
        EXPECT_EQ(today::parse_flash_line(c.line, e), c.taken) << c.line;
        if (c.taken) {
            EXPECT_STREQ(e.racecode, "002008010601");
        }
    }
}

TEST_F(TodayDoc, TheFlashListTakesGoodLinesUpTo840) {
    std::string top = "../evil,002008010601\nr01.html,002008010601\ngarbage\n";
    for (int i = 0; i < 900; ++i) top += "p" + std::to_string(i) + ",0020080106" + (i % 2 ? "02" : "03") + "\n";
    flash->set("/sokuhou/top.txt", "-", top);
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().flash().size(), 840u);
    EXPECT_EQ(doc().flash_page(racecode(1)), "r01.html");
    EXPECT_EQ(doc().flash_page(racecode(2)), "p1");
    EXPECT_EQ(doc().flash_page(racecode(4)), "");
}

TEST_F(TodayDoc, AFirstRaceWithoutACardStillFindsTheDaysTickets) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    buy(racecode(races[0].race), 0, 1, 0, 0, 2);
    // 札幌 has no card in the world: its race comes first with date -1.
    sell({{1, 1, 1, {{1, 12}}}, {8, 1, 2, races}});
    ASSERT_EQ(doc().load_online(), static_cast<int>(races.size()) + 1);
    EXPECT_EQ(doc().bets()[0].date, -1);
    EXPECT_EQ(doc().load_tickets(1), 1);
}

TEST_F(TodayDoc, CardsAreKeptOnlyWhenEveryRaceIsTheSame) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    ASSERT_EQ(doc().load_online(), static_cast<int>(races.size()));
    KDenma* first = doc().card(0);
    KDenma* third = doc().card(2);
    // The same day again: the cards stay.
    ASSERT_EQ(doc().load_online(), static_cast<int>(races.size()));
    EXPECT_EQ(doc().card(0), first);
    EXPECT_EQ(doc().card(2), third);
    // The third race no more on the menu: the first race is the same, the
    // third card must follow its race.
    auto fewer = races;
    fewer.erase(fewer.begin() + 2);
    sell({{8, 1, 2, fewer}});
    ASSERT_EQ(doc().load_online(), static_cast<int>(fewer.size()));
    for (int i = 0; i < doc().bet_count(); ++i)
        EXPECT_EQ(doc().card(i) ? doc().card(i)->racecode : "", std::string(doc().bets()[i].racecode)) << i;
}

// Without an INET-ID the online load answers -2 and F5 says where it is
// set, in one box; nothing is asked of the service.
TEST_F(TodayDoc, WithoutAnInetIdTheOnlineLoadSaysSo) {
    ASSERT_TRUE(start());
    boxes.clear();
    EXPECT_EQ(doc().load_online(), -2);
    EXPECT_TRUE(boxes.empty());
    view()->refresh();
    EXPECT_EQ(texts(), (std::vector<std::string>{"オプションでINET-IDを指定してください。"}));
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(TodayDoc, WithoutACachedMenuTheDayComesFromTheLocalCards) {
    fs::remove_all(root / "patdata");
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().bet_count(), 0);
    EXPECT_EQ(doc().card_count(), static_cast<int>(day().size()));
    EXPECT_EQ(doc().date_label(), "2008年 1月 6日(日)");
    EXPECT_TRUE(boxes.empty());
}

// The day after the last race cards of the two weekends: the one special
// registration, of a race of the day before, is history and never stands
// under today's date; the page says there is no race.
class TodayDocTwoWeeks : public TodayWorld {
protected:
    TodayDocTwoWeeks() { world_ = TODAY_TWO_WEEKS_WORLD; }
};

TEST_F(TodayDocTwoWeeks, APastSpecialRegistrationIsNotTheDaysRace) {
    fs::remove_all(root / "patdata");
    ASSERT_TRUE(start());
    std::vector<std::string> registered;
    for (const auto& r : sqltest::rows(get_current_hdbc(), "select RACECD from ZQTOK1 order by RACECD"))
        if (r[0]) registered.push_back(*r[0]);
    ASSERT_EQ(registered, std::vector<std::string>{"002008011311"}) << "the world registers its graded race";
    for (const auto& r : sqltest::rows(get_current_hdbc(), "select max(substr(RACECD,3,8)) from ZQDEN1"))
        ASSERT_EQ(r[0].value_or(""), "20080113") << "its last cards";
    win::FixedClock monday(2008, 1, 14, 10);
    EXPECT_EQ(doc().load_local(), -1);
    EXPECT_EQ(doc().card_count(), 0);
    // As the program opens on that day: the first load, no cached menu.
    program->frame()->send(today::WM_TODAY_LOAD, 0, 0);
    guitest::app().process_events();
    EXPECT_EQ(doc().card_count(), 0);
    EXPECT_EQ(doc().date_label(), "2008年 1月14日(月)");
    std::string shown;
    for (const PageLine& line : view()->page(0)->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const TextItem*>(item.get())) shown += t->text;
    EXPECT_EQ(shown, "レース情報がありません。");
    shot(*program->frame(), "today_no_race.png");
}

// ---- the page -----------------------------------------------------------------------

TEST_F(TodayPages, WithoutBetRacesThreeColumnsAndNoLinks) {
    fs::remove_all(root / "patdata");
    ASSERT_TRUE(start());
    auto cols = columns();
    ASSERT_EQ(cols.size(), 3u);
    auto left = tables(cols[0]);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], (std::vector<std::string>{"購入可能なレースはありません"}));
    auto middle = tables(cols[1]);
    ASSERT_GE(middle.size(), 2u);
    // The race list: three columns, no link.
    int links = 0;
    for (const PageLine& l : cols[1]->lines)
        for (const auto& item : l.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                if (t->columns > 1) {
                    EXPECT_EQ(t->columns, 3);
                }
                for (const auto& c : t->cells) links += c.link != nullptr;
            }
    EXPECT_EQ(links, 0);
    EXPECT_TRUE(has_text(middle, "１回京都２日"));
    // Every race name whole ("第58回 日経新春杯" was cut in 14).
    auto cut = testsupport::cut_page_texts(cols[1]);
    EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
    shot(*program->frame(), "today_local.png");
}

// A race without a name of its own is listed by its condition and class,
// as its card's runners name it; a named race keeps its edition.
TEST_F(TodayPages, OrdinaryRacesAreListedByConditionAndClass) {
    fs::remove_all(root / "patdata");
    ASSERT_TRUE(start());
    auto cols = columns();
    ASSERT_EQ(cols.size(), 3u);
    std::vector<std::string> list;
    for (const auto& t : tables(cols[1]))
        if (std::find(t.begin(), t.end(), "レース名") != t.end()) list = t;
    ASSERT_FALSE(list.empty());
    auto name_of = [&](const std::string& number) {
        auto at = std::find(list.begin(), list.end(), number);
        return at != list.end() && at + 1 != list.end() ? *(at + 1) : std::string("(none)");
    };
    // The world's races of 京都 on 2008-01-06 (ZQDEN1: NSEIGEN, JYOKEN1, TOKU15).
    const std::pair<const char*, const char*> want[] = {
        {" 1R", "３歳新馬"},       {" 2R", "３歳未勝利"},        {" 5R", "３歳500万下"},
        {" 8R", "４歳上1000万下"}, {" 9R", "初春特別"},           {"11R", "第58回 京都金杯"},
        {"12R", "４歳上1000万下"},
    };
    for (const auto& [number, name] : want) EXPECT_EQ(name_of(number), name) << number;
}

TEST_F(TodayPages, LinksFollowTheSaleStateAndHitsShowOnlyWinners) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    races[0].state = "0";
    races[1].state = "1";
    races[2].state = "2";
    sell({{8, 1, 2, races}});
    // The service's refunds are the world's: race 1's 単勝 pays its winner
    // what the results say (THAI1: the horse in two digits, the yen in six).
    auto paid = sqltest::rows(get_current_hdbc(), "select THAI1 from ZQSEI1 where RACECD='" + racecode(1) + "'");
    ASSERT_EQ(paid.size(), 1u);
    const std::string thai = paid[0][0].value_or("");
    ASSERT_EQ(thai.size(), 8u);
    const int winner = std::stoi(thai.substr(0, 2)), yen = std::stoi(thai.substr(2));
    buy(racecode(1), 0, winner, 0, 0, 2);
    buy(racecode(1), 0, winner == 1 ? 2 : 1, 0, 0, 1);
    view()->refresh();
    ASSERT_GT(doc().bet_count(), 0);
    auto cols = columns();
    std::vector<std::string> hit;
    for (const auto& t : tables(cols[0]))
        if (!t.empty() && t[0] == "場所") hit = t;
    char horse[8];
    std::snprintf(horse, sizeof horse, "%2d", winner);
    EXPECT_EQ(hit, (std::vector<std::string>{"場所", "Ｒ", "種別", "買い目", "購入額", "払戻額", "京都", " 1R", "単勝",
                                             horse, "200円", std::to_string(2 * yen) + "円"}));
    ASSERT_EQ(cols.size(), 3u);
    // Per race row: which of 購入, ｵｯｽﾞ, 結果 are links.
    std::map<std::string, std::vector<int>> kinds;
    for (const PageLine& l : cols[1]->lines)
        for (const auto& item : l.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get()); t && t->columns == 7)
                for (int r = 0; r < t->rows; ++r) {
                    auto& c0 = t->cells[static_cast<std::size_t>(r * 7)];
                    if (c0.text.size() != 3 || c0.text.back() != 'R') continue;
                    for (int k = 4; k < 7; ++k) {
                        const auto& c = t->cells[static_cast<std::size_t>(r * 7 + k)];
                        kinds[c0.text].push_back(c.link ? c.link->kind : 0);
                    }
                }
    // The meeting row with the service's weather and going.
    EXPECT_TRUE(has_text(tables(cols[1]), "１回京都２日(晴 芝:良 ダ:良)"));
    EXPECT_EQ(kinds[" 1R"], (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(kinds[" 2R"], (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(kinds[" 3R"], (std::vector<int>{0, 0, 0})) << "cancelled since: its card stays, no link";
    auto cut = testsupport::cut_page_texts(cols[1]);
    EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
    shot(*program->frame(), "today_day.png");
}

class TodayPagesImo : public TodayWorld, public ::testing::WithParamInterface<int> {};

TEST_P(TodayPagesImo, TheFirstTwoFinishersFollowTheSetting) {
    win::write_profile_int("OPTION", "IMO", GetParam());
    ASSERT_TRUE(start());
    ASSERT_EQ(columns().size(), 3u);
    EXPECT_EQ(has_text(tables(columns()[0]), "本日の騎手連対情報"), GetParam() == 1);
}
INSTANTIATE_TEST_SUITE_P(TodayPages, TodayPagesImo, ::testing::Values(1, 0));

// ---- links --------------------------------------------------------------------------

TEST_F(TodayLinks, VoteSelectsTheRaceAndABetFileAddsABatchPerRace) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    view()->follow_link(today::LINK_VOTE, "3");
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->selected_race(), nullptr);
    EXPECT_EQ(v->selected_race()->race, races[3].race);
    EXPECT_TRUE(v->visible());
    EXPECT_EQ(v->text(), "TFWAGER投票(自動投票)");
    // Two races in the file: two batches; 60 lines: the first 50.
    std::vector<std::string> codes;
    // Thirty distinct bets of each race on its first eight horses: 単勝,
    // 複勝, then 馬連 pairs.
    for (int r : {races[1].race, races[2].race}) {
        int n = 0;
        for (int k = 0; k < 2; ++k)
            for (int h = 1; h <= 8; ++h, ++n) codes.push_back(tfbets::make_betcode(racecode(r), k, h, 0, 0, 1));
        for (int a = 1; a <= 8 && n < 30; ++a)
            for (int b = a + 1; b <= 8 && n < 30; ++b, ++n) codes.push_back(tfbets::make_betcode(racecode(r), 3, a, b, 0, 1));
    }
    const std::string file = (root / "bets.kmi").string();
    ASSERT_TRUE(tfbets::write_kmi(file, codes, {}, 0xFF, tfbets::KmiOrder::as_given));
    const std::size_t before = v->lines().size();
    EXPECT_EQ(view()->load_bet_file(file), 2);
    EXPECT_EQ(v->lines().size(), before + 50);
    EXPECT_TRUE(service->requests_to("/pw_070_i.cgi").empty()) << "nothing is voted";
}

TEST_F(TodayLinks, AResultShowsOnlyOnceItsPageIsOfTheRaceDay) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    ASSERT_TRUE(start());
    struct Case {
        const char* modified;
        bool shown;
    };
    for (const Case& c : {Case{"20080105", false}, Case{"20080106", true}}) {
        SCOPED_TRACE(c.modified);
        flash->set("/sokuhou/r01.html", c.modified, "<html><body>1R 結果</body></html>");
        boxes.clear();
        view()->follow_link(today::LINK_RESULT, "0");
        today::CRaceResultDlg* r = view()->result_dialog();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->visible(), c.shown);
        if (!c.shown) EXPECT_EQ(texts(), (std::vector<std::string>{"成績情報はまだ発表されていません。"}));
        else EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(view()->result_dialog()->browser()->url(), flash->url() + "/sokuhou/r01.html");
    auto reqs = flash->requests();
    EXPECT_NE(std::find(reqs.begin(), reqs.end(), "HEAD /sokuhou/r01.html"), reqs.end());
    shot(*view()->result_dialog(), "today_result.png");
}

}  // namespace

namespace {

using namespace todaytest;
using today::CTodayOddsDlg;

class TodayOddsDialog : public TodayWorld {};
class TodayOddsBoard : public TodayWorld {};
class TodayVariants : public TodayWorld {};

std::vector<std::string> combo_texts(CTodayOddsDlg& d, int id) {
    std::vector<std::string> out;
    ui::ComboBox* c = d.combo(id);
    for (int i = 0; i < c->count(); ++i) out.push_back(c->text_at(i));
    return out;
}

void choose(CTodayOddsDlg& d, int id, int index) {
    d.combo(id)->set_cur_sel(index);
    d.send(ui::msg::command, static_cast<ui::WParam>(id | (ui::cbn::sel_change << 16)), 0);
}

// The odds link with the data selection cancelled: the cached odds of the
// world's cache on the board.
CTodayOddsDlg* cached_board(TodayWorld& w, today::CTodayView& v, int index) {
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::cancel); });
    v.follow_link(today::LINK_ODDS, std::to_string(index));
    (void)w;
    return v.odds_dialog();
}

TEST_F(TodayOddsDialog, TheCachedBoardWithItsChoosersAndTheirEnabling) {
    ASSERT_TRUE(start());
    CTodayOddsDlg* d = cached_board(*this, *view(), 10);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->visible());
    EXPECT_TRUE(service->requests().empty()) << "cancelled: nothing asked";
    auto kinds = combo_texts(*d, CTodayOddsDlg::IDC_KIND);
    ASSERT_FALSE(kinds.empty());
    // The world's cache sells every kind, the bracket quinella from nine
    // runners on: the chooser names them in its order.
    std::vector<std::string> sold = {"馬連", "ワイド", "馬単", "３連複", "３連単"};
    if (d->card()->gethorsecount() >= 9) sold.insert(sold.begin(), "枠連");
    EXPECT_EQ(kinds, sold);
    EXPECT_EQ(d->combo(CTodayOddsDlg::IDC_KIND)->text_at(d->combo(CTodayOddsDlg::IDC_KIND)->cur_sel()), "馬連");
    EXPECT_EQ(combo_texts(*d, CTodayOddsDlg::IDC_ORDER), (std::vector<std::string>{"番号", "人気"}));
    EXPECT_EQ(combo_texts(*d, CTodayOddsDlg::IDC_FINISH), (std::vector<std::string>{"１着", "２着", "３着"}));
    EXPECT_EQ(static_cast<int>(combo_texts(*d, CTodayOddsDlg::IDC_AXIS).size()), d->card()->gethorsecount());
    EXPECT_EQ(d->text(), d->card()->racename);
    // The horse table with the weights before the odds.
    std::vector<std::string> horses;
    for (const auto& t : tables(d->board()->page()))
        if (t.size() > 7 && t[0] == "枠") horses = t;
    ASSERT_GE(horses.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(horses.begin(), horses.begin() + 7),
              (std::vector<std::string>{"枠", "馬", "馬名", "重", "増", "単勝", "複勝"}));
    int weights = 0;
    for (const auto& c : horses) weights += c.size() == 5 && c.substr(3) == "Kg";
    EXPECT_EQ(weights, d->card()->gethorsecount()) << "every runner's weight from the cached weights";
    // Axis and place by kind and order.
    struct Case {
        const char* kind;
        int order;
        bool axis, place;
    };
    const Case cases[] = {{"馬連", 0, false, false}, {"３連複", 0, true, false}, {"３連単", 0, true, true},
                          {"３連単", 1, false, false}, {"３連複", 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + std::to_string(c.order));
        int k = d->combo(CTodayOddsDlg::IDC_KIND)->find_exact(c.kind);
        if (k < 0) continue;  // not sold by the cache
        choose(*d, CTodayOddsDlg::IDC_KIND, k);
        choose(*d, CTodayOddsDlg::IDC_ORDER, c.order);
        EXPECT_EQ(d->item(CTodayOddsDlg::IDC_AXIS)->enabled(), c.axis);
        EXPECT_EQ(d->item(CTodayOddsDlg::IDC_FINISH)->enabled(), c.place);
    }
    shot(*d, "today_odds.png");
}

// An F5 that makes the cards again (the service's list changed) leaves the
// odds dialog on its race's new card, its choosers at work on it; once the
// race is gone from the day the dialog hides. (It kept the card the load
// had deleted, and the next chooser read it.)
TEST_F(TodayOddsDialog, ALoadThatMakesTheCardsAgainKeepsTheBoardOnItsRace) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    ASSERT_GE(races.size(), 12u);
    sell({{8, 1, 2, races}});
    view()->refresh();
    CTodayOddsDlg* d = cached_board(*this, *view(), 10);
    ASSERT_TRUE(d && d->visible() && d->card());
    const std::string code = d->card()->racecode;
    auto fewer = races;
    fewer.pop_back();
    sell({{8, 1, 2, fewer}});
    view()->refresh();
    ASSERT_EQ(doc().bet_count(), static_cast<int>(fewer.size()));
    ASSERT_NE(d->card(), nullptr);
    EXPECT_EQ(d->card(), doc().card(10)) << "the new card of the race";
    EXPECT_EQ(d->card()->racecode, code);
    EXPECT_TRUE(d->visible());
    const int trio = d->combo(CTodayOddsDlg::IDC_KIND)->find_exact("３連複");
    ASSERT_GE(trio, 0);
    choose(*d, CTodayOddsDlg::IDC_KIND, trio);
    EXPECT_TRUE(d->item(CTodayOddsDlg::IDC_AXIS)->enabled());
    EXPECT_GT(tables(d->board()->page()).size(), 1u);

    sell({{8, 1, 2, std::vector<MenuRace>(races.begin(), races.begin() + 5)}});
    view()->refresh();
    EXPECT_EQ(d->card(), nullptr);
    EXPECT_FALSE(d->visible());
    choose(*d, CTodayOddsDlg::IDC_KIND, 0);
    EXPECT_EQ(d->card(), nullptr);

    // F5 on the frame while the dialog's 更新 asks what to fetch (the
    // selection blocks the dialog, not the frame) takes the race away:
    // 更新 then fetches nothing.
    d = cached_board(*this, *view(), 2);
    ASSERT_TRUE(d && d->card());
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([&](tfvote::CTfwagerDataSelDlg& s) {
        sell({{8, 1, 2, std::vector<MenuRace>(races.begin(), races.begin() + 2)}});
        view()->refresh();
        s.end_dialog(ui::id::ok);
    });
    auto odds_asked = [&] {
        int n = 0;
        for (const auto& r : service->requests_to("/p/s"))
            if (std::string g = r.term("g"); g.size() == 5 && g[0] == 'O') ++n;
        return n;
    };
    const int before = odds_asked();
    EXPECT_FALSE(d->update());
    EXPECT_EQ(d->card(), nullptr);
    EXPECT_FALSE(d->visible());
    EXPECT_EQ(odds_asked(), before) << "no odds asked";
}

TEST_F(TodayOddsDialog, UpdatesAskOnlyForWhatTheRaceSells) {
    struct Case {
        int ticked, year, runners, want;
    };
    const Case cases[] = {
        {0x3F, 2004, 8, 0x39}, {0x3F, 2004, 9, 0x3F}, {0x3F, 2005, 2, 0x39},
        {0x3F, 2005, 3, 0x3B}, {0x3F, 2005, 4, 0x3F}, {0x01, 2004, 8, 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(today::update_odds_kinds(c.ticked, c.year, c.runners), c.want) << c.year << " " << c.runners;
    struct Sale {
        unsigned sale;
        int want;
    };
    for (const Sale& s : {Sale{0xFF, 0x3F}, Sale{0xF7, 0x39}, Sale{0xEF, 0x39}, Sale{0xFE, 0x1F}})
        EXPECT_EQ(tfbets::odds_kinds_on_sale(0x3F, s.sale), s.want) << std::hex << s.sale;
}

TEST_F(TodayOddsBoard, FinalOddsCarryNoBetLink) {
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    view()->refresh();
    // The world's cached odds are final ("確定"), the race on sale.
    CTodayOddsDlg* d = cached_board(*this, *view(), 10);
    ASSERT_TRUE(d && d->board() && d->board()->page());
    EXPECT_NE(d->card()->odds()->desc().find("確定"), std::string::npos);
    int links = 0, cells = 0;
    for (const PageLink* l = GetFirstLink(d->board()->page()); l; l = GetNextLink()) links += l->kind == PLK_VOTE_CODE;
    for (const auto& t : tables(d->board()->page())) cells += static_cast<int>(t.size());
    EXPECT_GT(cells, 50) << "the board is there";
    EXPECT_EQ(links, 0);
}

// Counts the showings of the progress window (its picture is in the
// program folder, as installed).
class ProgressShows : public QObject {
public:
    ProgressShows() { qApp->installEventFilter(this); }
    ~ProgressShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                if (ui::Window* u = ui::Window::from_widget(w); u && u->handle() && u->handle() == scp_window())
                    ++count;
        return false;
    }
};

// A click on the board: a bet code goes to the view as one zeroed slot,
// under the wait cursor alone; other links are not followed; the board
// takes the focus when its page needs a scroll bar.
TEST_F(TodayVariants, ABoardClickSendsOnlyBetCodesAndOpensNoProgressWindow) {
    set_account();
    fs::create_directories(root / "bin");
    fs::copy_file(fs::path(TURFORA_BINARY_DIR) / "bin" / "scp00.bmp", root / "bin" / "scp00.bmp");
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    CTodayOddsDlg* d = view()->odds_dialog();
    ASSERT_TRUE(d && d->board());
    today::CTodayOddsWnd& board = *d->board();
    board.set_target(view());
    d->show(ui::sw::show);
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ProgressShows shows;
    {
        CBusyWnd busy(&board);
    }
    ASSERT_EQ(shows.count, 1) << "the progress window is seen when it opens";
    shows.count = 0;
    const std::string code = tfbets::make_betcode(racecode(races[0].race), 3, 1, 2, 0, 0);
    struct Case {
        int kind;
        const char* data;
        int rows;  // rows of the page: 40 need a scroll bar
        std::size_t lines;
        bool focus;
    };
    const Case cases[] = {
        {PLK_VOTE_CODE, code.c_str(), 1, 1, false},
        {PLK_VOTE_CODE, code.c_str(), 40, 1, true},
        {PLK_HORSE, "2004104567", 1, 0, false},
        {PLK_HORSE, "2004104567", 40, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.rows));
        if (!v->lines().empty()) v->delete_all();
        ASSERT_TRUE(v->lines().empty());
        d->item(CTodayOddsDlg::IDC_KIND)->set_focus();
        board.new_page(ui::rgb(255, 255, 255), ui::rgb(255, 255, 255), ui::rgb(127, 127, 127));
        board.new_line();
        const int widths[1] = {10};
        board.make_table(today::font(false, 9), c.rows, 1, widths);
        for (int r = 0; r < c.rows; ++r)
            board.set_table_item(today::font(false, 9), 0, ui::rgb(255, 255, 255), 0, r, 2, 2, "12.3", r ? 0 : c.kind,
                                 r ? "" : c.data);
        board.new_line();
        board.move({0, 0, 300, 200});
        board.update_scroll_bars();
        ASSERT_EQ(board.can_scroll(), c.focus);
        const PageLink* l = GetFirstLink(board.page());
        ASSERT_NE(l, nullptr);
        const int x = (l->rect.left + l->rect.right) / 2, y = (l->rect.top + l->rect.bottom) / 2;
        board.send(ui::msg::lbutton_down, 0, static_cast<ui::LParam>(x | (y << 16)));
        guitest::app().process_events();
        ASSERT_EQ(v->lines().size(), c.lines);
        if (c.lines) {
            EXPECT_TRUE(v->visible());
            EXPECT_EQ(tfbets::make_betcode(v->lines()[0].racecode, v->lines()[0].entry.kind, v->lines()[0].entry.first,
                                           v->lines()[0].entry.second, 0, 0),
                      code);
        }
        // The dialog's own focus (the test's windows are never active).
        EXPECT_EQ(ui::Window::from_widget(d->widget()->focusWidget()) == &board, c.focus);
        EXPECT_EQ(shows.count, 0);
        EXPECT_EQ(CBusyWnd::depth(), 0);
    }
    EXPECT_TRUE(service->requests_to("/pw_070_i.cgi").empty()) << "nothing is voted";
}

TEST_F(TodayVariants, TheWheelScrollsOneLineAMessageAndShiftAcross) {
    ASSERT_TRUE(start());
    program->frame()->move({0, 0, 300, 200});
    guitest::app().process_events();
    today::CTodayView& v = *view();
    ASSERT_GT(v.total_size().cy, v.client_rect().height());
    struct Case {
        unsigned keys;
        int delta;
        int dx, dy;
    };
    for (const Case& c : {Case{0, -120, 0, 36}, Case{0, -360, 0, 36}, Case{0, 120, 0, -36}, Case{ui::mk::shift, -120, 36, 0}}) {
        const ui::Point before = v.scroll_position();
        v.send(ui::msg::mouse_wheel, static_cast<ui::WParam>(c.keys | (static_cast<unsigned>(c.delta & 0xFFFF) << 16)), 0);
        const ui::Point after = v.scroll_position();
        EXPECT_EQ(after.x - before.x, c.dx) << c.delta;
        EXPECT_EQ(after.y - before.y, c.dy) << c.delta;
    }
}

// The scroll sizes follow the widest and the tallest of the view's pages;
// a page step is 360 pixels, a line 36.
TEST_F(TodayVariants, TheViewScrollsOverItsLargestPageBySteps360And36) {
    ASSERT_TRUE(start());
    program->frame()->move({0, 0, 300, 200});
    guitest::app().process_events();
    today::CTodayView& v = *view();
    const ui::Size day{v.get_page_width(0), v.get_page_height(0)};
    EXPECT_EQ(v.total_size().cx, day.cx);
    EXPECT_EQ(v.total_size().cy, day.cy);
    // A second page, taller and wider than the day's: the sizes are its own.
    v.select_page(1);
    v.new_page(ui::rgb(255, 255, 255), ui::rgb(255, 255, 255), ui::rgb(127, 127, 127));
    v.new_line();
    const int widths[1] = {day.cx / 8 + 40};
    const int rows = day.cy / 10 + 10;
    v.make_table(today::font(false, 9), rows, 1, widths);
    for (int r = 0; r < rows; ++r) v.set_table_item(today::font(false, 9), 0, ui::rgb(255, 255, 255), 0, r, 0, 0, "x");
    v.new_line();
    v.select_page(0);
    v.update_sizes();
    ASSERT_GT(v.get_page_height(1), day.cy);
    ASSERT_GT(v.get_page_width(1), day.cx);
    EXPECT_EQ(v.total_size().cx, v.get_page_width(1));
    EXPECT_EQ(v.total_size().cy, v.get_page_height(1));
    struct Case {
        ui::Message m;
        int code;
        int dx, dy;
    };
    for (const Case& c : {Case{ui::msg::vscroll, ui::sb::page_down, 0, 360}, Case{ui::msg::vscroll, ui::sb::line_down, 0, 36},
                          Case{ui::msg::vscroll, ui::sb::line_up, 0, -36}, Case{ui::msg::hscroll, ui::sb::line_right, 36, 0},
                          Case{ui::msg::hscroll, ui::sb::page_right, 360, 0}}) {
        const ui::Point before = v.scroll_position();
        v.send(c.m, static_cast<ui::WParam>(c.code), 0);
        const ui::Point after = v.scroll_position();
        EXPECT_EQ(after.x - before.x, c.dx) << c.m << " " << c.code;
        EXPECT_EQ(after.y - before.y, c.dy) << c.m << " " << c.code;
    }
}

}  // namespace

namespace {

using namespace todaytest;

class TodayResult : public TodayWorld {};

TEST_F(TodayResult, ASecondResultReplacesThePageInTheSameWindowWhichFollowsItsSize) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\nr02.html," + racecode(2) + "\n");
    flash->set("/sokuhou/r01.html", "20080106", "<html><body>第1競走</body></html>");
    flash->set("/sokuhou/r02.html", "20080107", "<html><body>第2競走</body></html>");
    ASSERT_TRUE(start());
    view()->follow_link(today::LINK_RESULT, "0");
    today::CRaceResultDlg* r = view()->result_dialog();
    ASSERT_TRUE(r && r->visible());
    EXPECT_NE(r->browser()->page_text().find("第1競走"), std::string::npos);
    view()->follow_link(today::LINK_RESULT, "1");
    EXPECT_EQ(view()->result_dialog(), r);
    EXPECT_NE(r->browser()->page_text().find("第2競走"), std::string::npos);
    ui::Rect w = r->window_rect();
    r->move({w.left, w.top, w.left + 500, w.top + 400});
    guitest::app().process_events();
    EXPECT_EQ(r->browser()->client_rect().width(), r->client_rect().width());
    EXPECT_EQ(r->browser()->client_rect().height(), r->client_rect().height());
    EXPECT_EQ(r->text(), "競走成績");
    shot(*r, "today_result_second.png");
}

TEST_F(TodayResult, OnlyAnHttpsHostOfTheSettingIsAsked) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    ASSERT_TRUE(start());
    ASSERT_EQ(doc().flash_page(racecode(1)), "r01.html");
    struct Case {
        std::string server;
        std::string address;
    };
    const std::string plain = "http" + flash->url().substr(5);
    for (const Case& c : {Case{flash->url(), flash->url() + "/sokuhou/r01.html"}, Case{plain, ""},
                          Case{flash->url() + "/", flash->url() + "/sokuhou/r01.html"}}) {
        win::write_profile_string("OPTION", "FLASHSERVER", c.server.c_str());
        EXPECT_EQ(today::result_address("r01.html"), c.address) << c.server;
        EXPECT_EQ(today::result_address("../r01.html"), "");
    }
}

}  // namespace

namespace {

using namespace todaytest;


// The close boxes of the race-day program's dialogs (the window system's
// close of their windows, as the window manager asks it) hide them: the
// vote dialog with its lines, the odds board and the result page; the
// program keeps each for its next link.
TEST_F(TodayLinks, TheDialogsCloseBoxesHideThem) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    flash->set("/sokuhou/r01.html", "20080106", "<html><body>1R 結果</body></html>");
    ASSERT_TRUE(start());
    view()->follow_link(today::LINK_RESULT, "0");
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::cancel); });
    view()->follow_link(today::LINK_ODDS, "10");
    struct Case {
        const char* what;
        ui::Dialog* dialog;
    } cases[] = {{"vote", view()->vote_dialog()}, {"odds", view()->odds_dialog()}, {"result", view()->result_dialog()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.dialog, nullptr);
        c.dialog->show(ui::sw::show);
        guitest::app().process_events();
        ASSERT_TRUE(c.dialog->widget()->windowHandle());
        c.dialog->widget()->windowHandle()->close();
        guitest::app().process_events();
        EXPECT_TRUE(c.dialog->is_created());
        EXPECT_FALSE(c.dialog->visible());
    }
    EXPECT_EQ(view()->vote_dialog(), cases[0].dialog);
    EXPECT_EQ(view()->odds_dialog(), cases[1].dialog);
    EXPECT_EQ(view()->result_dialog(), cases[2].dialog);
}

TEST_F(TodayLinks, KindFourOpensTheRefundDialogOverTheDaysRaces) {
    ASSERT_TRUE(start());
    int id = 0, races = -1;
    bool page = false;
    guitest::when_open<tfvote::CRefundDlg>([&](tfvote::CRefundDlg& d) {
        id = d.dialog_template().id;
        races = d.race_count();
        page = d.page_window() && d.page_window()->page();
        shot(d, "today_refunds.png");
        d.end_dialog(ui::id::ok);
    });
    view()->follow_link(today::LINK_REFUND, "");
    EXPECT_EQ(id, tfvote::CRefundDlg::IDD_TODAY);
    EXPECT_EQ(races, doc().bet_count());
    EXPECT_TRUE(page);
}

TEST_F(TodayLinks, AnOddsFetchWithoutInetIdStopsWithItsText) {
    ASSERT_TRUE(start());
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
    boxes.clear();
    view()->follow_link(today::LINK_ODDS, "0");
    EXPECT_EQ(texts(), (std::vector<std::string>{"INET-IDが設定されていません。処理を中断します。"}));
    EXPECT_FALSE(view()->odds_dialog()->visible());
    EXPECT_TRUE(service->requests().empty());
}

}  // namespace

namespace {


today::TodayResultEntry entry(const char* code, int first, int second, int third) {
    today::TodayResultEntry e{};
    std::snprintf(e.code, sizeof e.code, "%s", code);
    e.first = first, e.second = second, e.third = third;
    return e;
}

TEST_F(TodayDoc, EntriesRankByFirstsSecondsThirdsThenCode) {
    std::vector<today::TodayResultEntry> v = {entry("00300", 1, 0, 0), entry("00200", 2, 0, 0),
                                              entry("00100", 1, 1, 0), entry("00050", 1, 1, 0),
                                              entry("00400", 1, 0, 2), entry("00010", 0, 5, 5)};
    today::sort_entries(v);
    std::vector<std::string> codes;
    for (const auto& e : v) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"00200", "00050", "00100", "00400", "00300", "00010"}));
}

}  // namespace

namespace {

using namespace todaytest;

TEST_F(TodayStart, OptionsOkAppliesTheNewOddsWaitBeforeTheNextOddsRequest) {
    set_account();
    ASSERT_TRUE(start());
    service->cmd("RACE 80812b 16 - 0 1000");
    int result = 0;
    guitest::when_open<ui::PropertySheet>([&](ui::PropertySheet& s) {
        // The account page's odds wait (milliseconds between odds pages).
        s.active_page()->set_item_text(1055, "400");
        s.press_button(ui::psbtn::ok);
        result = 1;
    });
    program->frame()->run_command(today::ID_TODAY_OPTIONS);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(COptionProperty().m_goWaitTime, 400);
    char key[32] = "";
    ASSERT_TRUE(TFWAGER_NordaCode2TFWAGERCode(key, racecode(11).c_str(), "01", "02", "16"));
    // Four pages (win, quinella, wide, exacta): three waits between them.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(TFWAGER_GetOdds(inet_id, key, 0x0F)) << wagertest::last_error_text();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1200));
}

}  // namespace

namespace {

using namespace todaytest;

// The odds pages the service was asked for, in order.
std::vector<std::string> odds_pages(wagertest::Service& s) {
    std::vector<std::string> out;
    for (const auto& r : s.requests_to("/p/s")) {
        std::string g = r.term("g");
        if (g.size() == 5 && g[0] == 'O') out.push_back(g);
    }
    return out;
}

struct SaleCase {
    const char* kinds;  // the race's sale bits, hex
    bool pairs;         // 馬連 and ワイド asked
    bool trifecta;      // ３連単 asked (a page per first horse)
};
// The case's name in the test list: the sale bits.
void PrintTo(const SaleCase& c, std::ostream* os) { *os << "sale " << c.kinds; }
class TodayLinksSale : public TodayWorld, public ::testing::WithParamInterface<SaleCase> {};

TEST_P(TodayLinksSale, TheOddsLinkAsksForTheKindsTheRaceSells) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    races[10].kinds = GetParam().kinds;
    sell({{8, 1, 2, races}});
    view()->refresh();
    service->cmd("CLEAR");
    service->cmd("RACE 80812b " + std::to_string(races[10].runners) + " - 0 1000");
    // The boxes: 単・複・枠, 馬連･ﾜｲﾄﾞ, 馬単, ３連単.
    tfvote::DataChoice c;
    c.win = c.quinella = c.exacta = c.trifecta = 1;
    c.trio = 0;
    tfvote::write_data_choice(c);
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
    view()->follow_link(today::LINK_ODDS, "10");
    std::vector<std::string> want = {"Ota01"};
    if (GetParam().pairs) want.insert(want.end(), {"Oum01", "Owi01"});
    want.push_back("Out01");
    if (GetParam().trifecta) want.insert(want.end(), static_cast<std::size_t>(races[10].runners), "Ost01");
    EXPECT_EQ(odds_pages(*service), want);
}
INSTANTIATE_TEST_SUITE_P(TodayLinks, TodayLinksSale,
                         ::testing::Values(SaleCase{"ff", true, true}, SaleCase{"f7", false, true},
                                           SaleCase{"ef", false, true}, SaleCase{"fe", true, false}));

}  // namespace


namespace {

using namespace todaytest;

// The data selection's boxes, as the user leaves them for the next fetch.
void choose_data(bool win, bool quinella, bool exacta, bool trio, bool trifecta, bool weight = false) {
    tfvote::DataChoice c;
    c.win = win, c.quinella = quinella, c.exacta = exacta, c.trio = trio, c.trifecta = trifecta;
    c.weight = weight;
    tfvote::write_data_choice(c);
}

// The world's cache holds the day's final odds; the service's odds of race 11
// are of 10:00. A fetch of every kind the cache holds makes every file of
// the race the service's, so the board is of 10:00 and carries bet links,
// each a bet of race 11 of the board's kind.
TEST_F(TodayLinks, ALiveFetchOfEveryKindShowsTheOddsOfTheHourAndLinksTheBoard) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    service->cmd("CLEAR");
    const int n = races[10].runners;
    service->cmd("RACE 80812b " + std::to_string(n) + " - 0 1000");
    choose_data(true, true, true, true, true, true);
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
    view()->follow_link(today::LINK_ODDS, "10");
    // The pages the service was asked for: every kind, ３連複 and ３連単 a
    // page per first horse.
    std::vector<std::string> asked;
    for (const auto& r : service->requests_to("/p/s"))
        if (std::string g = r.term("g"); g.size() == 5 && g[0] == 'O') asked.push_back(g);
    std::vector<std::string> want = {"Ota01", "Oum01", "Owi01", "Out01"};
    want.insert(want.end(), static_cast<std::size_t>(n), "Osa01");
    want.insert(want.end(), static_cast<std::size_t>(n), "Ost01");
    EXPECT_EQ(asked, want);
    today::CTodayOddsDlg* d = view()->odds_dialog();
    ASSERT_TRUE(d && d->visible() && d->card() && d->card()->odds());
    EXPECT_EQ(d->card()->odds()->desc(), "JRA PATオッズ 10:00現在");
    // Bets by kind: 単勝 and 複勝 of the horse table, 馬連 of the board.
    std::map<int, int> links;
    for (const PageLink* l = GetFirstLink(d->board()->page()); l; l = GetNextLink()) {
        if (l->kind != PLK_VOTE_CODE) continue;
        auto bet = tfbets::parse_betcode(l->data);
        ASSERT_TRUE(bet) << l->data;
        EXPECT_EQ(bet->racecode, racecode(races[10].race));
        ++links[bet->kind];
    }
    EXPECT_EQ(links, (std::map<int, int>{{0, n}, {1, n}, {3, n * (n - 1) / 2}}));
    // The weights the service announced, with their changes in 増: the
    // service's page gives horse 1 "+4", 2 "-12", 3 "0", an odd horse h
    // "+(h mod 7)", an even one "-(h mod 5)"; 増 is the sign and two places.
    PageTable* horses = nullptr;
    for (PageLine& line : d->board()->page()->lines)
        for (auto& item : line.items)
            if (auto* t = dynamic_cast<PageTable*>(item.get()); t && t->columns == 7 && t->rows == n + 1) horses = t;
    ASSERT_NE(horses, nullptr);
    EXPECT_EQ(horses->cell(4, 0).text, "増");
    for (int h = 1; h <= n; ++h) {
        SCOPED_TRACE(h);
        const int v = h == 1 ? 4 : h == 2 ? -12 : h == 3 ? 0 : h % 2 ? h % 7 : -(h % 5);
        char weight[16], change[16];
        std::snprintf(weight, sizeof weight, "%3dKg", 440 + 3 * h);
        std::snprintf(change, sizeof change, "%s%2d", v > 0 ? "+" : v < 0 ? "-" : " ", std::abs(v));
        EXPECT_EQ(horses->cell(3, h).text, weight);
        EXPECT_EQ(horses->cell(4, h).text, change);
    }
    shot(*d, "today_odds_live.png");
}

// The service's own values of a race (tenths): 単勝 of horse 1.
void win_value(wagertest::Service& s, const fs::path& folder, const std::string& race, int odds10) {
    const fs::path file = folder / ("values-" + race + ".txt");
    testsupport::put_file(file, "win 1 " + std::to_string(odds10) + "\n");
    s.cmd("VALUES " + race + " " + file.string());
}

// 更新 of race 11 while race 10 is the vote dialog's race: the lines of
// both races take the odds now in the cache, and race 10's odds object is
// made again.
TEST_F(TodayOddsDialog, AnUpdateReOddsTheLinesOfTwoRacesInTheVoteDialog) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    const std::string a = racecode(races[10].race), b = racecode(races[9].race);
    for (const std::string& code : {a, b}) {
        char slot[30] = {};
        const std::string bet = tfbets::make_betcode(code, 0, 1, 0, 0, 1);
        std::memcpy(slot, bet.data(), bet.size());
        view()->add_bets(slot, 1);
    }
    view()->follow_link(today::LINK_VOTE, "9");
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_EQ(v->lines().size(), 2u);
    ASSERT_EQ(v->selected_race()->race, races[9].race);
    for (const auto& l : v->lines()) ASSERT_NE(l.entry.odds, INT_MAX) << "the cached odds: " << l.racecode;
    service->cmd("RACE 80812b " + std::to_string(races[10].runners) + " - 0 1000");
    service->cmd("RACE 80812a " + std::to_string(races[9].runners) + " - 0 1000");
    win_value(*service, root, "80812b", 123);
    win_value(*service, root, "80812a", 456);
    choose_data(true, false, false, false, false);
    // Race 10's fresh odds come by its link, which leaves the vote dialog.
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
    view()->follow_link(today::LINK_ODDS, "9");
    for (const auto& l : v->lines()) EXPECT_NE(l.entry.odds, l.racecode == b ? 456 : 123) << "not yet";
    int win1 = 0;
    ASSERT_NE(v->odds(), nullptr);
    v->odds()->tansho(1, win1);
    EXPECT_NE(win1, 456) << "race 10's odds object as it was";
    view()->odds_dialog()->open_race(doc(), 10, view());
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
    ASSERT_TRUE(view()->odds_dialog()->update());
    std::map<std::string, int> odds;
    for (const auto& l : v->lines()) odds[l.racecode] = l.entry.odds;
    EXPECT_EQ(odds, (std::map<std::string, int>{{a, 123}, {b, 456}}));
    ASSERT_NE(v->odds(), nullptr);
    v->odds()->tansho(1, win1);
    EXPECT_EQ(win1, 456);
    EXPECT_EQ(v->selected_race()->race, races[9].race);
}

}  // namespace

namespace {

using namespace todaytest;

// The world with the user's season: watched horses, jockeys, sires and
// stables with their conditions and levels.
class TodayPagesWatched : public TodayWorld {
protected:
    TodayPagesWatched() { world_ = TODAY_USER_WORLD; }
    void SetUp() override {
        TodayWorld::SetUp();
        if (HasFatalFailure()) return;
        // The user's folder in data/.
        fs::copy(fs::path(world_) / "data", root / "data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

// Each watched runner of the day's cards: a table of its race, its number
// and a row per watch kind with the name and the mark: the level's text
// (推　奨, 狙　い, 要注意, ＰＯＧ) or, without one, the state's (listed,
// its first or second condition met, or both); the row's colours are its
// state's.
TEST_F(TodayPagesWatched, EveryWatchedRunnerShowsItsKindsWithTheLevelOrStateMark) {
    ASSERT_TRUE(start());
    auto cols = columns();
    ASSERT_EQ(cols.size(), 3u);
    static const char* const kinds[4] = {"競走馬 ", "騎手 ", "種牡馬 ", "厩舎 "};
    static const std::map<int, std::string> levels = {{1, "推　奨"}, {2, "狙　い"}, {3, "要注意"}, {4, "ＰＯＧ"}};
    static const std::map<int, std::string> states = {{1, "[ ☆ ]"}, {3, "[ 買 ]"}, {5, "[ 消 ]"}, {7, "[買消]"}};
    std::vector<std::vector<std::string>> want;
    std::map<int, int> seen_states, seen_levels;
    std::vector<int> row_states;  // each watch row's state, in page order
    for (int i = 0; i < doc().card_count(); ++i) {
        KDenma* c = doc().card(i);
        ASSERT_NE(c, nullptr);
        for (int n = 1; n <= c->gethorsecount(); ++n) {
            KRaceHorse* x = c->horse(n - 1);
            std::vector<std::string> t = {c->kaisai + " " + c->racename, std::to_string(x->umaban)};
            const std::string names[4] = {x->name, x->jockeyname, x->sirename, x->stablename};
            for (int k = 1; k <= 4; ++k) {
                const int state = c->getcheck(n, k) & ~0x8, level = c->getchecksubtype(n, k);
                if (!state) continue;
                ++seen_states[state], ++seen_levels[level];
                row_states.push_back(state);
                t.push_back(kinds[k - 1]);
                if (!names[k - 1].empty()) t.push_back(names[k - 1]);
                t.push_back(levels.count(level) ? levels.at(level) : states.at(state));
            }
            if (t.size() > 2) want.push_back(t);
        }
    }
    // The world holds every state and every level, and levels past 4.
    for (int s : {1, 3, 5, 7}) EXPECT_GT(seen_states[s], 0) << s;
    for (int l : {1, 2, 3, 4, 5}) EXPECT_GT(seen_levels[l], 0) << l;
    std::vector<std::vector<std::string>> got;
    for (const auto& t : tables(cols[2]))
        if (t.size() > 2 && (t[2] == kinds[0] || t[2] == kinds[1] || t[2] == kinds[2] || t[2] == kinds[3])) got.push_back(t);
    EXPECT_EQ(got, want);
    // A row's colours follow its state (text, background; 0x00BBGGRR).
    auto colour = [](std::uint32_t v) { return ui::rgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
    const std::map<int, std::pair<ui::Color, ui::Color>> colours = {
        {1, {colour(0), colour(0xD3D3FF)}}, {3, {colour(0), colour(0x8080FF)}},
        {5, {colour(0x808080), colour(0xFFFFFF)}}, {7, {colour(0), colour(0xC8C8C8)}}};
    std::vector<int> shown;
    for (const PageLine& line : cols[2]->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get()); t && t->columns == 4)
                for (int r = 1; r < t->rows; ++r) {
                    const auto& kind = t->cells[static_cast<std::size_t>(r * 4)];
                    for (const auto& [state, c] : colours)
                        if (kind.text_color == c.first && kind.back_color == c.second) {
                            shown.push_back(state);
                            break;
                        }
                }
    EXPECT_EQ(shown, row_states);
    program->frame()->move({0, 0, 1000, 1600});
    shot(*program->frame(), "today_watched.png");
}

}  // namespace

namespace {

using namespace todaytest;

// A fetch the service refuses stops with the text of what failed and the
// client's reason; the board does not open.
TEST_F(TodayLinks, AFailedFetchStopsWithTheTextOfWhatFailed) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    service->cmd("RACE 80812b " + std::to_string(races[10].runners) + " - 0 1000");
    struct Case {
        bool win, weight;
        std::string text;
    };
    const Case cases[] = {{true, false, "TFWAGERオッズの取得に失敗しました。\n"},
                          {false, true, "TFWAGER出馬表の取得に失敗しました。\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tfvote::DataChoice choice;
        choice.win = c.win;
        choice.quinella = choice.exacta = choice.trio = choice.trifecta = 0;
        choice.weight = c.weight;
        tfvote::write_data_choice(choice);
        service->cmd("ANSWER /p/s status 503");
        boxes.clear();
        view()->odds_dialog()->show(ui::sw::hide);
        guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
        view()->follow_link(today::LINK_ODDS, "10");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
        EXPECT_GT(boxes[0].text.size(), c.text.size()) << "the client's reason follows";
        EXPECT_FALSE(view()->odds_dialog()->visible());
        EXPECT_EQ(CBusyWnd::depth(), 0);
    }
}

}  // namespace

namespace {

using namespace todaytest;

// 0x479: the odds dialog reads its race's cache again; the odds another
// program fetched meanwhile show, with their bet links.
TEST_F(TodayOddsDialog, TheReloadMessageShowsTheOddsFetchedMeanwhile) {
    set_account();
    ASSERT_TRUE(start());
    auto races = day();
    sell({{8, 1, 2, races}});
    view()->refresh();
    CTodayOddsDlg* d = cached_board(*this, *view(), 10);
    ASSERT_TRUE(d && d->visible() && d->card()->odds());
    EXPECT_EQ(d->card()->odds()->desc(), "JRA PATオッズ 確定");
    const int n = races[10].runners;
    service->cmd("RACE 80812b " + std::to_string(n) + " - 0 1000");
    char key[32] = "";
    ASSERT_TRUE(TFWAGER_NordaCode2TFWAGERCode(key, racecode(races[10].race).c_str(), "01", "02",
                                              std::to_string(n).c_str()));
    ASSERT_TRUE(TFWAGER_GetOdds(inet_id, key, 0x3F)) << wagertest::last_error_text();
    EXPECT_EQ(d->card()->odds()->desc(), "JRA PATオッズ 確定") << "the card as it was";
    program->frame()->send(today::WM_TODAY_RELOADODDS, 0, 0);
    ASSERT_TRUE(d->card()->odds());
    EXPECT_EQ(d->card()->odds()->desc(), "JRA PATオッズ 10:00現在");
    int links = 0;
    for (const PageLink* l = GetFirstLink(d->board()->page()); l; l = GetNextLink()) links += l->kind == PLK_VOTE_CODE;
    EXPECT_GT(links, 0);
    EXPECT_EQ(d->text(), d->card()->racename);
}

}  // namespace

namespace {

using namespace todaytest;

// The result page's links and its browser button open the flash server's
// addresses in the user's browser; nothing else opens.
TEST_F(TodayResult, ThePagesLinksAndButtonOpenInTheUsersBrowser) {
    guitest::Opener opener("today");
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    flash->set("/sokuhou/r01.html", "20080106",
               "<html><body>第1競走<a href=\"r01-haraimodoshi.html\">払戻</a></body></html>");
    ASSERT_TRUE(start());
    view()->follow_link(today::LINK_RESULT, "0");
    today::CRaceResultDlg* r = view()->result_dialog();
    ASSERT_TRUE(r && r->visible());
    EXPECT_TRUE(r->browser()->follow("r01-haraimodoshi.html"));
    EXPECT_TRUE(r->browser()->open_in_browser());
    EXPECT_EQ(opener.lines(2), (std::vector<std::string>{"1|" + flash->url() + "/sokuhou/r01-haraimodoshi.html",
                                                         "1|" + flash->url() + "/sokuhou/r01.html"}));
    EXPECT_TRUE(boxes.empty());
}

}  // namespace



namespace {

using namespace todaytest;

// The world in 2004 on its race day (京都 1回2日, 2004-01-11).
class TodayOddsDialog2004 : public TodayWorld {
protected:
    TodayOddsDialog2004() { world_ = TODAY_2004_WORLD; }
    void SetUp() override {
        TodayWorld::SetUp();
        clock_ = std::make_unique<win::FixedClock>(2004, 1, 11, 10, 0, 0);
    }
    std::unique_ptr<win::FixedClock> clock_;
};

// 更新 before 2005: eight runners ask no 馬連 or ワイド page; nine do.
TEST_F(TodayOddsDialog2004, AnUpdateOfEightRunnersIn2004NeverAsksForPairs) {
    set_account();
    ASSERT_TRUE(start());
    struct Case {
        int race, runners;
        bool pairs;
    };
    for (const Case& c : {Case{6, 8, false}, Case{2, 9, true}}) {
        SCOPED_TRACE(c.race);
        int index = -1;
        for (int i = 0; i < doc().bet_count(); ++i)
            if (doc().bets()[i].race == c.race && std::string(doc().bets()[i].racecode, 10) == "0020040111") index = i;
        ASSERT_GE(index, 0);
        CTodayOddsDlg* d = cached_board(*this, *view(), index);
        ASSERT_TRUE(d && d->card());
        ASSERT_EQ(d->card()->gethorsecount(), c.runners);
        const std::string shortcode = "80412" + std::string(1, "0123456789abc"[c.race]);
        service->cmd("RACE " + shortcode + " " + std::to_string(c.runners) + " - 0 1000");
        service->cmd("CLEAR");
        choose_data(true, true, true, true, true);
        guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.end_dialog(ui::id::ok); });
        ASSERT_TRUE(d->update()) << texts().size();
        std::vector<std::string> want = {"Ota01"};
        if (c.pairs) want.insert(want.end(), {"Oum01", "Owi01"});
        want.push_back("Out01");
        want.insert(want.end(), static_cast<std::size_t>(c.runners), "Osa01");
        want.insert(want.end(), static_cast<std::size_t>(c.runners), "Ost01");
        EXPECT_EQ(odds_pages(*service), want);
    }
}

}  // namespace

namespace {

using namespace todaytest;

// This year's rankings over the world of two weekends: the masters' figures
// count only when their date is of the clock's year; the five best with a
// win at most, in ranking order.
class TodayDocRanking : public TodayWorld, public ::testing::WithParamInterface<int> {
protected:
    TodayDocRanking() { world_ = TODAY_TWO_WEEKS_WORLD; }
};

TEST_P(TodayDocRanking, OnlyThisYearsFiguresAndFiveWithAWin) {
    const int year = GetParam();
    win::FixedClock clock(year, 1, 13, 10, 0, 0);
    ASSERT_TRUE(start());
    // Read now, whether or not the day's page showed them.
    EXPECT_EQ(doc().load_jockey_ranking(), 1);
    EXPECT_EQ(doc().load_stable_ranking(), 1);
    for (bool stable : {false, true}) {
        SCOPED_TRACE(stable ? "stables" : "jockeys");
        const auto& r = stable ? doc().stable_ranking() : doc().jockey_ranking();
        if (year > 2008) {
            EXPECT_TRUE(r.empty()) << "last year's figures count 0";
            continue;
        }
        ASSERT_EQ(r.size(), 5u);
        auto sorted = r;
        today::sort_entries(sorted);
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_GE(r[i].first, 1);
            EXPECT_STREQ(r[i].code, sorted[i].code);
            EXPECT_EQ(r[i].date / 10000, 2008);
        }
    }
    if (year == 2008) {
        // The second Sunday's race list: "第58回 日経新春杯" whole too.
        auto cols = columns();
        ASSERT_EQ(cols.size(), 3u);
        EXPECT_TRUE(has_text(tables(cols[1]), "第58回 日経新春杯"));
        auto cut = testsupport::cut_page_texts(cols[1]);
        EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
        shot(*program->frame(), "today_rankings.png");
    }
}
INSTANTIATE_TEST_SUITE_P(TodayDoc, TodayDocRanking, ::testing::Values(2008, 2009));

}  // namespace
