// The vote dialog through the main program, offscreen, against the loopback
// betting service on the desk world's race day: loading the races, the
// lines from the grid and from bet codes, editing and deleting, the vote
// with its requests, receipts, book and failures, the latest odds, and the
// race-day program's entry points. Each case runs in a keyring of its own.
#include "vote_world.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "lock_holder.h"
#include "page_impl.h"
#include "stderr_capture.h"
#include "tfbets/kmi.h"
#include "tfcore/ZOrivuDI.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tflogic/db.h"
#include "tfwager.h"
#include "ui/msgbox.h"
#include "ui/shell.h"
#include "when_open.h"
#include "x_keys.h"
#include "win/lock.h"
#include "win/text.h"
#include "server_wait_window.h"
#include "wm_close.h"
#include "x_pinger.h"
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include "tfbase/suite_names.h"
#include <QWindow>

namespace {

using namespace votetest;
using tfvote::LineState;

constexpr const char* kHasNoRaces = "投票可能なレースはありません。";
constexpr const char* kNoAccount = "加入者情報が設定されていません。\nオプション設定の「TFWAGER」ページで設定してください。";

// The day's races as the list shows them.
std::string label(int race) {
    char b[32];
    std::snprintf(b, sizeof b, "1京都2 %2dＲ", race);
    return b;
}

std::vector<std::string> list_box_texts(CTfwagerVoteDlg& d, int id) {
    std::vector<std::string> out;
    ui::ListBox* l = d.list_box(id);
    for (int i = 0; i < l->count(); ++i) out.push_back(l->text_at(i));
    return out;
}

// Selects a list box entry by its text as the user's click does.
void choose(CTfwagerVoteDlg& d, int id, const std::string& text) {
    ui::ListBox* l = d.list_box(id);
    for (int i = 0; i < l->count(); ++i)
        if (l->text_at(i) == text) {
            l->set_cur_sel(i);
            d.send(ui::msg::command, static_cast<ui::WParam>(id | (ui::lbn::sel_change << 16)), 0);
            return;
        }
    ADD_FAILURE() << "no entry " << text << " in " << id;
}

void click(CTfwagerVoteDlg& d, int id) { d.button(id)->click(); }

void select_rows(CTfwagerVoteDlg& d, std::initializer_list<int> rows) {
    ui::ListView* l = d.list_view(CTfwagerVoteDlg::IDC_LIST);
    for (int i : l->selected_items()) l->select_item(i, false);
    for (int r : rows) l->select_item(r);
}

std::string code(int race, int kind, int a, int b = 0, int c = 0, int stake = 0) {
    return tfbets::make_betcode(racecode(race), kind, a, b, c, stake);
}

class VoteDay : public VoteWorld {};
class VoteLoad : public VoteWorld {};
class VoteLines : public VoteWorld {};
class VoteSend : public VoteWorld {};
class VoteOdds : public VoteWorld {};

// ---- the day, end to end ------------------------------------------------------------

TEST_F(VoteDay, TheDaysRacesLinesFromAnOddsTabAndABetFileAndThreeRequestsIntoTheBook) {
    start_vote("vote-day");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    EXPECT_EQ(list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES).size(), 12u);
    // A click on the race card's オッズ tab: 馬連 1-2 of race 11.
    tfvote::COddsPageWnd* page = card_page(11, 0, 0);
    ASSERT_TRUE(page);
    const std::string wanted = code(11, 3, 1, 2);
    const PageLink* hit = nullptr;
    for (const PageLink* l = GetFirstLink(page->page()); l; l = GetNextLink())
        if (l->kind == PLK_VOTE_CODE && std::string(l->data) == wanted) hit = l;
    ASSERT_TRUE(hit);
    page->update_scroll_bars();
    const ui::Point at = page->to_page_point({0, 0});
    const int x = (hit->rect.left + hit->rect.right) / 2 - at.x, y = (hit->rect.top + hit->rect.bottom) / 2 - at.y;
    page->send(ui::msg::lbutton_down, 0, static_cast<ui::LParam>(x | (y << 16)));
    guitest::app().process_events();
    ASSERT_EQ(d->lines().size(), 1u);
    EXPECT_EQ(column(*d, 2)[0], "馬連");
    EXPECT_EQ(column(*d, 3)[0], " 1- 2");
    EXPECT_EQ(d->selected_race()->race, 11);
    // A bet-list file of 119 trifectas of the race.
    auto codes = trifectas(11, 119);
    ASSERT_TRUE(tfbets::write_kmi("vote-day.kmi", codes));
    frame().import_bet_list(tfbets::kmi_path("vote-day.kmi"));
    ASSERT_EQ(d->lines().size(), 120u);
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS), "120点[送信3回]    12000円");
    EXPECT_TRUE(vote_shot(*d, "vote_day_lines.png"));
    on_result = [this](tfvote::CTfwagerVoteResultDlg& r) {
        if (results.size() == 3) vote_shot(r, "vote_day_result3.png");
    };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    auto sent = votes();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(voted_lines(sent[0]), 50);
    EXPECT_EQ(voted_lines(sent[1]), 50);
    EXPECT_EQ(voted_lines(sent[2]), 20);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_TRUE(r.cancel_enabled) << "three requests: Cancel is offered";
    EXPECT_EQ(results[2].rows.size(), 20u);
    EXPECT_TRUE(d->lines().empty());
    auto b = book();
    ASSERT_EQ(b.size(), 120u);
    EXPECT_EQ(std::count(b.begin(), b.end(), "00420000" + racecode(11) + "30102000001"), 1);
    for (const auto& line : b) EXPECT_EQ(line.substr(0, 20), "00420000" + racecode(11)) << line;
    EXPECT_TRUE(vote_shot(*d, "vote_day_voted.png"));
}

// ---- loading ---------------------------------------------------------------------------

TEST_F(VoteLoad, YesLogsInFetchesTheMenuAndListsTheDaysRaces) {
    start_vote("vote-load-yes");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d) << (folder->boxes.empty() ? "" : win::cp932_to_utf8(folder->boxes.back().text));
    EXPECT_EQ(folder->boxes.front().text, "投票要項を取得しますか？");
    EXPECT_EQ(folder->boxes.front().caption, "確認");
    std::vector<std::string> want;
    for (int r = 1; r <= 12; ++r) want.push_back(label(r));
    EXPECT_EQ(list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES), want);
    EXPECT_EQ(d->text(), "TFWAGER投票(自動投票)");
    EXPECT_TRUE(d->visible()) << "shown when made";
    EXPECT_EQ(d->race_count(), 12);
    // Each race knows its RaceCode and date from the local cards.
    ASSERT_TRUE(d->selected_race());
    EXPECT_EQ(std::string(d->selected_race()->racecode), racecode(1));
    EXPECT_EQ(d->selected_race()->date, 20080106);
    EXPECT_FALSE(d->item(CTfwagerVoteDlg::IDC_VOTE)->enabled());
    auto menu = service->requests_to("/pw_020_i.cgi");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].term("i"), subscriber);
    // "p" names the page first, then carries the PIN.
    EXPECT_EQ(menu[0].terms_named("p"), (std::vector<std::string>{"Mnu02", pin}));
    EXPECT_EQ(menu[0].term("r"), pars);
    EXPECT_TRUE(vote_shot(*d, "vote_dialog_races.png"));
}

TEST_F(VoteLoad, NoReadsTheCachedMenuWithoutAnyRequest) {
    start_vote("vote-load-no");
    sell_day();
    // Nothing cached yet: no race, said once.
    EXPECT_EQ(open_dialog(false), nullptr);
    EXPECT_EQ(folder->texts().back(), kHasNoRaces);
    EXPECT_TRUE(service->requests().empty());
    // Fetched once, the cache answers.
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    click(*d, CTfwagerVoteDlg::IDC_CLOSE);
    guitest::app().process_events();
    ASSERT_EQ(dialog(), nullptr) << "閉じる destroys the dialog and the frame forgets it";
    service->cmd("CLEAR");
    d = open_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES).size(), 12u);
    EXPECT_TRUE(service->requests().empty()) << "no login, no menu";
}

TEST_F(VoteLoad, WithoutAnAccountNothingIsAskedOfTheService) {
    start_vote("vote-load-noaccount", false);
    sell_day();
    folder->boxes.clear();
    EXPECT_EQ(open_dialog(true), nullptr);
    // Told at once: nothing is asked that could not be fetched.
    EXPECT_EQ(folder->texts(), std::vector<std::string>{kNoAccount});
    EXPECT_EQ(folder->boxes.back().caption, "エラー");
    EXPECT_TRUE(service->requests().empty());
}

// An account saved without its PIN in the keyring (no keyring when it was
// saved) can still vote: the PIN is asked for when the login needs it.
// Declined: no box, no request; given: the login carries it.
TEST_F(VoteLoad, APinNotInTheKeyringIsAskedForWhenTheLoginNeedsIt) {
    start_vote("vote-load-asked", false);
    sell_day();
    set_account(inet_id, subscriber, "", pars);
    std::vector<unsigned> asked;
    std::string given;
    auto old = COptionProperty::SetSecretAsker([&](ui::Window*, unsigned secret, std::string& out) {
        asked.push_back(secret);
        out = given;
        return !given.empty();
    });
    folder->boxes.clear();
    EXPECT_EQ(open_dialog(true), nullptr);
    EXPECT_EQ(asked, std::vector<unsigned>{COptionProperty::secret_pin1});
    EXPECT_EQ(folder->texts(), std::vector<std::string>{"投票要項を取得しますか？"}) << "declined: nothing more said";
    EXPECT_TRUE(service->requests_to("/pw_020_i.cgi").empty());
    given = pin;
    asked.clear();
    CTfwagerVoteDlg* d = open_dialog(true);
    COptionProperty::SetSecretAsker(old);
    ASSERT_TRUE(d);
    EXPECT_EQ(asked, std::vector<unsigned>{COptionProperty::secret_pin1});
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u) << "the menu, after a login with the PIN given";
    EXPECT_EQ(list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES).size(), 12u);
}

// A bet list of many races is refused once for the whole list, not once a
// race: without an account nothing is asked, and the refusal names the list.
TEST_F(VoteLoad, ABetListOfManyRacesAsksOnceForTheWholeList) {
    start_vote("vote-load-kmi-once", false);
    sell_day();
    ASSERT_GE(day.size(), 3u);
    std::vector<std::string> codes;
    for (const DayRace& r : day) codes.push_back(code(r.race, 0, 1));
    ASSERT_TRUE(tfbets::write_kmi("vote-load-kmi-once.kmi", codes));
    folder->boxes.clear();
    frame().import_bet_list(tfbets::kmi_path("vote-load-kmi-once.kmi"));
    guitest::app().process_events();
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_EQ(folder->boxes.size(), 1u) << "one race's refusal for " << day.size() << " races";
    EXPECT_EQ(
        folder->boxes[0].text,
        std::string(kNoAccount) + "\n買い目ファイル vote-load-kmi-once.kmi の買い目は投票ダイアログに渡していません。");
    EXPECT_EQ(folder->boxes[0].caption, "エラー");
    EXPECT_TRUE(service->requests().empty());
    // With the account, the question once for the list's races, and every
    // race's bet in the dialog.
    set_account(inet_id, subscriber, pin, pars);
    folder->boxes.clear();
    frame().import_bet_list(tfbets::kmi_path("vote-load-kmi-once.kmi"));
    guitest::app().process_events();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(folder->texts(), std::vector<std::string>{"投票要項を取得しますか？"});
    EXPECT_EQ(dialog()->lines().size(), day.size());
}

TEST_F(VoteLoad, ARefusedLoginShowsTheServicesTextAndMakesNoDialog) {
    start_vote("vote-load-refused");
    sell_day();
    service->cmd(std::string("ACCOUNT ") + subscriber + " 0000 " + pars);
    EXPECT_EQ(open_dialog(true), nullptr);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().caption, "TFWAGER");
    EXPECT_NE(folder->texts().back(), kHasNoRaces);
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u);
}

TEST_F(VoteLoad, AMeetingWithoutCardsIsNotListedAndTheNextIsResolved) {
    start_vote("vote-load-nocards");
    // 東京 1回1日 has no card in the world; 京都 1回2日 follows it.
    sell({{1, 12}, {2, 12}, {3, 12}}, 5, 1, 1);
    sell(menu_races(), 8, 1, 2, false);
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    auto races = list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES);
    ASSERT_EQ(races.size(), 12u);
    EXPECT_EQ(races.front(), label(1));
    EXPECT_EQ(d->races()[0].date, -1) << "the meeting without cards";
    EXPECT_EQ(d->races()[3].date, 20080106);
}

TEST_F(VoteLoad, ServiceRecordsOutOfRangeAreNotListed) {
    start_vote("vote-load-bad");
    auto races = menu_races();
    races[0].runners = 19;          // above 18
    races[1].state = "1";           // closed
    races[2].state = "2";           // cancelled
    sell(races);
    sell({{4, 10}}, 11, 1, 2, false);  // place 11
    sell({{5, 10}}, 0, 1, 2, false);   // place 0
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    auto listed = list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES);
    std::vector<std::string> want;
    for (int r = 4; r <= 12; ++r) want.push_back(label(r));
    EXPECT_EQ(listed, want);
}

TEST_F(VoteLoad, RecordsPastTheTableOf240AreDropped) {
    start_vote("vote-load-241");
    sell(menu_races());
    // 228 records of another meeting (race numbers no card has), then a
    // race of 京都 1回1日 as the 241st: it never reaches the table.
    std::vector<MenuRace> filler;
    for (int r = 13; r < 13 + 228; ++r) filler.push_back({r, 10});
    sell(filler, 6, 1, 1, false);
    sell({{1, 16}}, 8, 1, 1, false);
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->race_count(), 240);
    auto listed = list_box_texts(*d, CTfwagerVoteDlg::IDC_RACES);
    EXPECT_EQ(listed.size(), 12u);
    for (const auto& l : listed) EXPECT_EQ(l.find("1京都1"), std::string::npos) << l;
}

TEST_F(VoteLoad, TheCommandFromAnotherCardSelectsItsRace) {
    start_vote("vote-load-card");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->selected_race()->race, 1);
    const std::string card = racecode(11);
    frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(card.c_str()), 0);
    guitest::app().process_events();
    ASSERT_TRUE(frame().child_of(5, card)) << "the race card opened";
    frame().run_command(tfdesk::ID_VOTE);
    ASSERT_EQ(dialog(), d) << "the one dialog is shown again";
    EXPECT_EQ(d->selected_race()->race, 11);
    ui::ListBox* races = d->list_box(CTfwagerVoteDlg::IDC_RACES);
    EXPECT_EQ(races->text_at(races->cur_sel()), label(11));
    // Esc hides the dialog with its list; the command shows it again.
    add_codes({code(11, 0, 3)});
    d->send(ui::msg::command, ui::id::cancel, 0);
    EXPECT_FALSE(d->visible());
    frame().run_command(tfdesk::ID_VOTE);
    EXPECT_TRUE(d->visible());
    EXPECT_EQ(d->lines().size(), 1u);
}

// ---- lines -----------------------------------------------------------------------------

TEST_F(VoteLines, TheGridMakesLinesAndTheTotalsLine) {
    start_vote("vote-lines-grid");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    choose(*d, CTfwagerVoteDlg::IDC_RACES, label(11));
    choose(*d, CTfwagerVoteDlg::IDC_KINDS, "単勝");
    for (int h : {2, 5, 9}) d->button(tfvote::horse_box_id(0, h))->click();
    d->set_item_text(CTfwagerVoteDlg::IDC_UNIT, "1");
    click(*d, CTfwagerVoteDlg::IDC_SET);
    ASSERT_EQ(d->lines().size(), 3u);
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS), "3点[送信1回]      300円");
    EXPECT_EQ(column(*d, 0), (std::vector<std::string>{"   1", "   2", "   3"}));
    EXPECT_EQ(column(*d, 1), std::vector<std::string>(3, label(11)));
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 5", " 9"}));
    EXPECT_EQ(column(*d, 5), std::vector<std::string>(3, "100円"));
    // The race's odds as the database has them.
    KOdds odds(&program->m_db, racecode(11), 16, false, true);
    int v = 0;
    odds.tansho(5, v);
    char want[32];
    std::snprintf(want, sizeof want, "%d.%d", v / 10, v % 10);
    EXPECT_EQ(column(*d, 4)[1], want);
    EXPECT_EQ(d->button(tfvote::horse_box_id(0, 5))->check(), 0) << "the ticks are cleared";
    EXPECT_TRUE(d->item(CTfwagerVoteDlg::IDC_VOTE)->enabled());
    // 枠連 通常 with two horses of frame 3 gives 3-3.
    choose(*d, CTfwagerVoteDlg::IDC_KINDS, "枠連");
    for (int h : {5, 6}) d->button(tfvote::horse_box_id(0, h))->click();
    click(*d, CTfwagerVoteDlg::IDC_SET);
    EXPECT_EQ(column(*d, 3).back(), " 3- 3");
    // Nothing ticked: both messages in that order.
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_SET);
    EXPECT_EQ(folder->texts(), (std::vector<std::string>{"馬番を選択してください。", "有効な買い目がありません。"}));
    EXPECT_TRUE(vote_shot(*d, "vote_dialog_lines.png"));
}

// Under the frame row each column names the horse its boxes buy: for a race
// of fewer than 18 runners the frames repeat ("… 6 6 7 7 8 8"), the numbers
// do not.
TEST_F(VoteLines, EachColumnOfTheGridShowsItsHorseNumberUnderItsFrame) {
    start_vote("vote-lines-numbers");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    int race = 0;
    for (const DayRace& r : day)
        if (r.runners > 8 && r.runners < 18 && !race) race = r.race;
    ASSERT_NE(race, 0) << "a race of 9 to 17 runners";
    choose(*d, CTfwagerVoteDlg::IDC_RACES, label(race));
    choose(*d, CTfwagerVoteDlg::IDC_KINDS, "単勝");
    guitest::app().process_events();
    std::vector<ui::Window*> labels;
    for (ui::Window* w : d->children())
        if (w->id() == -1 && w->visible()) labels.push_back(w);
    auto centre_x = [&](ui::Window* w) {
        const ui::Rect r = w->window_rect();
        return (r.left + r.right) / 2;
    };
    for (int h = 1; h <= 18; ++h) {
        ui::Window* box = d->item(tfvote::horse_box_id(0, h));
        ui::Window* frame = d->item(tfvote::IDC_FRAME_FIRST + h - 1);
        ASSERT_TRUE(box && frame);
        const ui::Rect b = box->window_rect(), f = frame->window_rect();
        int found = 0;
        for (ui::Window* w : labels) {
            const ui::Rect r = w->window_rect();
            if (w->text() == std::to_string(h) && std::abs(centre_x(w) - centre_x(box)) <= 1 && r.top >= f.bottom &&
                r.bottom <= b.top)
                ++found;
        }
        EXPECT_EQ(found, 1) << "horse " << h << " between its frame label and its box";
    }
    // Of 9 to 17 runners the last two share frame 8; their numbers differ.
    const int n = runners_of(race);
    EXPECT_EQ(d->item_text(tfvote::IDC_FRAME_FIRST + n - 2), "8");
    EXPECT_EQ(d->item_text(tfvote::IDC_FRAME_FIRST + n - 1), "8");
    EXPECT_TRUE(vote_shot(*d, "vote_grid_numbers.png"));
}

TEST_F(VoteLines, MissingOddsShowDashesAndAPayoutPastTheIntShowsTheMark) {
    start_vote("vote-lines-odds");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    // The service's 馬連 of race 11 (the session of the dialog's login):
    // 1-2 none, 1-3 3000.0.
    fs::path values = folder->root / "values.txt";
    std::ofstream(values) << "quinella 1 2 0\nquinella 1 3 30000\n";
    service->cmd("RACE 80812b 16 - 0 1000");
    service->cmd("VALUES 80812b " + values.string());
    char key[32] = {};
    ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, racecode(11).c_str(), "01", "02", "16"), 1);
    ASSERT_NE(TFWAGER_GetOdds(inet_id, key, 2), 0) << wagertest::last_error_text();
    add_codes({code(11, 3, 1, 2), code(11, 3, 1, 3, 0, 7158), code(11, 3, 1, 3, 0, 7159)});
    d->set_item_text(CTfwagerVoteDlg::IDC_UNIT, "10000");
    add_codes({code(11, 3, 1, 3)});
    ASSERT_EQ(d->lines().size(), 4u);
    EXPECT_EQ(column(*d, 4), (std::vector<std::string>{"-------", "3000.0", "3000.0", "3000.0"}));
    EXPECT_EQ(column(*d, 5), (std::vector<std::string>{"100円", "715800円", "715900円", "1000000円"}));
    // 2147.4 million yen still fits an int; 2147.7 million and three
    // billion do not: "※".
    EXPECT_EQ(column(*d, 6), (std::vector<std::string>{"------", "2147400000円", "※", "※"}));
    EXPECT_EQ(d->total_yen(), 100 + 715800 + 715900 + 1000000);
}

TEST_F(VoteLines, EditingChecksTheFieldsWithTheTextsAbc) {
    start_vote("vote-lines-edit");
    auto races = menu_races();
    races[10].scratched = "7";  // race 11: horse 7 (frame 4 with horse 8) is out
    sell(races);
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 5), code(11, 2, 3, 3), code(11, 3, 1, 2)});
    ASSERT_EQ(d->lines().size(), 3u);
    struct Case {
        int row;
        std::vector<const char*> fields;
        std::string text;
    };
    const Case cases[] = {
        {0, {"17"}, "1～16の値を入力してください。"},
        {0, {"7"}, "指定された馬番（枠番）の発売はありません。"},
        {1, {"9", "3"}, "1～8の値を入力してください。"},
        {1, {"4", "4"}, "指定された馬番（枠番）の発売はありません。"},
        {2, {"4", "4"}, "不正な買い目が設定されています。"},
    };
    for (const Case& c : cases) {
        select_rows(*d, {c.row});
        click(*d, CTfwagerVoteDlg::IDC_EDIT);
        const int ids[3] = {CTfwagerVoteDlg::IDC_HORSE1, CTfwagerVoteDlg::IDC_HORSE2, CTfwagerVoteDlg::IDC_HORSE3};
        for (std::size_t i = 0; i < c.fields.size(); ++i) d->set_item_text(ids[i], c.fields[i]);
        folder->boxes.clear();
        click(*d, CTfwagerVoteDlg::IDC_SET);
        ASSERT_FALSE(folder->boxes.empty()) << c.text;
        EXPECT_EQ(folder->boxes.back().text, c.text);
        EXPECT_TRUE(d->edit_mode()) << "edit mode stays on";
        // Back to a sound line, which leaves edit mode.
        const std::vector<const char*> sound[3] = {{"9"}, {"3", "3"}, {"1", "2"}};
        for (std::size_t i = 0; i < sound[c.row].size(); ++i) d->set_item_text(ids[i], sound[c.row][i]);
        click(*d, CTfwagerVoteDlg::IDC_SET);
        EXPECT_FALSE(d->edit_mode()) << c.text;
    }
    // The fields' own range: the window layer's range message.
    select_rows(*d, {2});
    click(*d, CTfwagerVoteDlg::IDC_EDIT);
    // Codes from another window meanwhile are added; the grid and the
    // lists stay off while the line is edited.
    add_codes({code(11, 0, 10)});
    EXPECT_EQ(d->lines().size(), 4u);
    EXPECT_TRUE(d->edit_mode());
    EXPECT_FALSE(d->item(tfvote::horse_box_id(0, 1))->enabled());
    EXPECT_FALSE(d->item(CTfwagerVoteDlg::IDC_KINDS)->enabled());
    EXPECT_FALSE(d->item(CTfwagerVoteDlg::IDC_RACES)->enabled());
    d->set_item_text(CTfwagerVoteDlg::IDC_HORSE1, "20");
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_SET);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().text, "0 から 18 までの整数を入力してください。");
    // 馬連 entered backwards is written ascending; the same frame twice is
    // accepted when it holds two valid horses.
    d->set_item_text(CTfwagerVoteDlg::IDC_HORSE1, "12");
    d->set_item_text(CTfwagerVoteDlg::IDC_HORSE2, "4");
    click(*d, CTfwagerVoteDlg::IDC_SET);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 9", " 3- 3", " 4-12", "10"}));
    EXPECT_FALSE(d->edit_mode());
    EXPECT_TRUE(d->item(CTfwagerVoteDlg::IDC_KINDS)->enabled());
}

TEST_F(VoteLines, DeletingSelectsTheNeighbourAndAnEmptyListDisablesItsButtons) {
    start_vote("vote-lines-delete");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2), code(11, 0, 3), code(11, 0, 4), code(11, 0, 5)});
    ui::ListView* l = d->list_view(CTfwagerVoteDlg::IDC_LIST);
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_DELETE);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 3", " 4", " 5"}));
    EXPECT_EQ(column(*d, 0), (std::vector<std::string>{"   1", "   2", "   3", "   4"})) << "renumbered";
    EXPECT_EQ(l->selected_items(), std::vector<int>{0}) << "the new first row";
    select_rows(*d, {2, 3});
    click(*d, CTfwagerVoteDlg::IDC_DELETE);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 3"}));
    EXPECT_EQ(l->selected_items(), std::vector<int>{1}) << "the new last row";
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS), "2点[送信1回]      200円");
    // 全削除: No is the default; Yes empties the list.
    answer = [](const std::string& t, unsigned f) {
        EXPECT_EQ(f & win::mb_defmask, win::mb_defbutton2) << t;
        return win::id_no;
    };
    click(*d, CTfwagerVoteDlg::IDC_DELETE_ALL);
    EXPECT_EQ(d->lines().size(), 2u);
    answer = nullptr;
    click(*d, CTfwagerVoteDlg::IDC_DELETE_ALL);
    EXPECT_TRUE(d->lines().empty());
    for (int id : {CTfwagerVoteDlg::IDC_DELETE, CTfwagerVoteDlg::IDC_DELETE_ALL, CTfwagerVoteDlg::IDC_EDIT,
                   CTfwagerVoteDlg::IDC_REDISTRIBUTE, CTfwagerVoteDlg::IDC_REFERENCE, CTfwagerVoteDlg::IDC_VOTE})
        EXPECT_FALSE(d->item(id)->enabled()) << id;
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS), "");
}

TEST_F(VoteLines, BetCodesOfOtherRacesUnsoldKindsScratchesAndBadCodesAreSkipped) {
    start_vote("vote-lines-codes");
    auto races = menu_races();
    races[10].kinds = "fb";      // race 11 sells no 馬単 (0x04)
    races[10].scratched = "7";
    races[10].runners = 16;
    sell(races);
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    folder->boxes.clear();
    // A race the service does not sell now: nothing, nothing said.
    add_codes({"0020080105110010000", "0020080105110020000"});
    EXPECT_TRUE(d->lines().empty());
    EXPECT_TRUE(folder->boxes.empty());
    add_codes({code(11, 0, 1),
               code(11, 5, 1, 2),           // 馬単 is not sold
               code(11, 0, 7),              // scratched
               "0020080106119010000",      // kind 9
               code(12, 0, 3),              // another race in the batch
               code(11, 2, 4, 4),           // frame 4 has one valid horse left
               code(11, 2, 3, 3),           // frame 3 has two
               code(11, 3, 2, 9) + "0000",  // stake 0000: the unit amount
               code(11, 3, 2, 10) + "0012"});
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 3- 3", " 2- 9", " 2-10"}));
    EXPECT_EQ(column(*d, 5), (std::vector<std::string>{"100円", "100円", "100円", "1200円"}));
    EXPECT_EQ(d->selected_race()->race, 11) << "the codes' race is selected";
    ui::ListView* l = d->list_view(CTfwagerVoteDlg::IDC_LIST);
    EXPECT_EQ(l->selected_items(), std::vector<int>{3}) << "the last line added";
}

// ---- the vote --------------------------------------------------------------------------

TEST_F(VoteSend, FiftyLinesAreOneRequestWithoutTheSplitQuestionAndGoIntoTheBook) {
    start_vote("vote-send-50");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes(trifectas(11, 50));
    folder->boxes.clear();
    on_result = [](tfvote::CTfwagerVoteResultDlg& r) { vote_shot(r, "vote_result.png"); };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(votes().size(), 1u);
    EXPECT_EQ(voted_lines(votes()[0]), 50);
    EXPECT_TRUE(texts_with("分けて").empty());
    // The confirmation shows no character of the secrets.
    auto confirm = texts_with("以下の条件で投票を行います");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_NE(confirm[0].find("投票件数：50件　投票金額：5000円"), std::string::npos);
    EXPECT_NE(confirm[0].find("暗証番号：****　P-ARS番号：****"), std::string::npos);
    EXPECT_EQ(confirm[0].find(pin), std::string::npos);
    EXPECT_EQ(confirm[0].find(std::string(1, pin[0]) + "***"), std::string::npos);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].receipt, "受付番号：0042");
    EXPECT_EQ(results[0].rows.size(), 50u);
    EXPECT_EQ(results[0].rows[0], (std::vector<std::string>{" 1", label(11), "３連単", " 1> 2> 3", "○"}));
    EXPECT_FALSE(results[0].cancel_enabled);
    EXPECT_TRUE(d->lines().empty());
    auto b = book();
    ASSERT_EQ(b.size(), 50u);
    for (const auto& line : b) EXPECT_EQ(line.substr(0, 20), "00420000" + racecode(11)) << line;
    EXPECT_EQ(b.front(), "00420000" + racecode(11) + "70102030001");
    // The purchase limit was asked afterwards.
    EXPECT_EQ(d->purchase_limit(), 12300);
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS), "購入限度額 12300円");
    EXPECT_TRUE(d->item(CTfwagerVoteDlg::IDC_CLOSE)->enabled());
}

TEST_F(VoteSend, MoreThanFiftyLinesAskAndThreeRequestsMayBeCancelled) {
    start_vote("vote-send-split");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes(trifectas(11, 51));
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    auto split = texts_with("分けて");
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0], tfvote::split_text(2));
    ASSERT_EQ(votes().size(), 2u);
    EXPECT_EQ(voted_lines(votes()[1]), 1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].cancel_enabled);
    EXPECT_FALSE(results[1].cancel_enabled);
    results.clear();
    add_codes(trifectas(10, 101, runners_of(10)));
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_TRUE(r.cancel_enabled);
    EXPECT_EQ(book().size(), 152u);
}

TEST_F(VoteSend, MixedResultsAreShownAsAnsweredAndOnlyTakenLinesAreBooked) {
    start_vote("vote-send-mixed");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2), code(11, 0, 3), code(11, 0, 4)});
    // The second refused, the third cancelled by the service; a receipt of
    // twelve characters.
    service->cmd("ANSWER /pw_070_i.cgi receipt 123456789012 1231");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].receipt, "受付番号：123456789012") << "shown whole";
    std::vector<std::string> outcome;
    for (const auto& r : results[0].rows) outcome.push_back(r[4]);
    EXPECT_EQ(outcome, (std::vector<std::string>{"○", "×", "取消", "○"}));
    // The refused ones stay for a vote the user confirms again.
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 3"}));
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"×", "取消"}));
    EXPECT_EQ(book(), (std::vector<std::string>{"12345678" + racecode(11) + "00100000001",
                                                "12345678" + racecode(11) + "00400000001"}));
    // Voted again: both go, and are booked once.
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_TRUE(d->lines().empty());
    EXPECT_EQ(book().size(), 4u);
}

TEST_F(VoteSend, LinesWithoutStakeAreKeptMarkedAndNeverSent) {
    start_vote("vote-send-zero");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    d->set_item_text(CTfwagerVoteDlg::IDC_UNIT, "0");
    add_codes({code(11, 0, 1), code(11, 0, 2, 0, 0, 3), code(11, 0, 4)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(votes().size(), 1u);
    EXPECT_EQ(voted_lines(votes()[0]), 1) << "only the staked line is in the request";
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 4"}));
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"×", "×"}));
    // Nothing left to send: no request.
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(votes().size(), 1u);
    EXPECT_EQ(folder->texts().back(), "送信できる投票内容がありません。");
}

TEST_F(VoteSend, ARefusedSecondRequestEndsTheVoteAndTheThirdIsNeverSent) {
    start_vote("vote-send-refused");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    const auto codes = trifectas(11, 120);
    add_codes(codes);
    service->cmd("ANSWER /pw_070_i.cgi receipt 0042");
    service->cmd("ANSWER /pw_070_i.cgi phrase refused");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(votes().size(), 2u) << "the third request is never sent";
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(book().size(), 50u);
    ASSERT_EQ(d->lines().size(), 70u);
    const auto bet = tfbets::parse_betcode(codes[50]);
    ASSERT_TRUE(bet);
    EXPECT_EQ(column(*d, 3).front(), tfvote::selection_text(7, bet->numbers[0], bet->numbers[1], bet->numbers[2]))
        << "the 51st line leads";
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().caption, "TFWAGER");
}

TEST_F(VoteSend, CancelAfterTheFirstOfThreeRequestsKeepsEveryUnsentLine) {
    start_vote("vote-send-cancel");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes(trifectas(11, 120));
    cancel_result = 0;
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(votes().size(), 1u);
    EXPECT_EQ(d->lines().size(), 70u);
    EXPECT_EQ(book().size(), 50u);
    for (const auto& s : column(*d, 7)) EXPECT_EQ(s, "");
}

TEST_F(VoteSend, AVoteWithoutAClearAnswerIsMarkedAndNeverSentAgainUnasked) {
    start_vote("vote-send-stall");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_NE(folder->texts().back().find("投票の結果が確認できませんでした。"), std::string::npos);
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明"}));
    EXPECT_TRUE(book().empty());
    // The next vote sends none of them.
    add_codes({code(11, 0, 3)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(votes().size(), 2u);
    EXPECT_EQ(voted_lines(votes()[1]), 1);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2"}));
    // 編集 asks about the risk; No leaves the line as it is.
    int asked = 0;
    answer = [&](const std::string& t, unsigned) {
        if (t.find("二重に購入") == std::string::npos) return 0;
        ++asked;
        return asked == 1 ? win::id_no : win::id_yes;
    };
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_EDIT);
    EXPECT_FALSE(d->edit_mode());
    EXPECT_EQ(column(*d, 7)[0], "結果不明");
    // Yes releases it: the edit applies and the next vote sends it.
    click(*d, CTfwagerVoteDlg::IDC_EDIT);
    ASSERT_TRUE(d->edit_mode());
    click(*d, CTfwagerVoteDlg::IDC_SET);
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"", "結果不明"}));
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(votes().size(), 3u);
    EXPECT_EQ(voted_lines(votes()[2]), 1);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2"}));
}

// A vote whose request never left is no vote whose outcome is unknown: a
// vote server that takes the connection and never finishes the TLS
// handshake had nothing of it; the box says nothing was sent under the
// client's text, and the lines are as they were, kept nowhere. One that
// finished the handshake and holds its answer may have taken it: 結果不明,
// kept.
TEST_F(VoteSend, OnlyAVoteThatMayHaveLeftIsKeptUnknown) {
    start_vote("vote-send-unsent");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "600");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    struct Row {
        const char* hold;
        const char* said;  // the box's first line
        bool unsent;
        const char* state;
        std::size_t kept, arrived;
    } rows[] = {
        {"HOLDTLS 1", "TFWAGERサーバとの通信に失敗しました [CODE=12002]", true, "", 0, 0},
        {"ANSWER /pw_070_i.cgi stall", "投票の結果が確認できませんでした。", false, "結果不明", 2, 1},
    };
    for (const Row& r : rows) {
        service->cmd("CLEAR");
        service->cmd(r.hold);
        folder->boxes.clear();
        click(*d, CTfwagerVoteDlg::IDC_VOTE);
        ASSERT_FALSE(folder->boxes.empty()) << r.hold;
        const std::string box = folder->texts().back();
        EXPECT_EQ(box.rfind(r.said, 0), 0u) << r.hold << ": " << box;
        const std::string unsent = "\n投票内容は送信していません。";
        EXPECT_EQ(box.size() > unsent.size() && box.compare(box.size() - unsent.size(), unsent.size(), unsent) == 0,
                  r.unsent)
            << r.hold << ": " << box;
        EXPECT_EQ(column(*d, 7), (std::vector<std::string>{r.state, r.state})) << r.hold;
        EXPECT_EQ(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size(), r.kept) << r.hold;
        EXPECT_EQ(votes().size(), r.arrived) << r.hold;
    }
    EXPECT_TRUE(book().empty());
}

// A bet equal to one whose outcome is unknown is added or voted only when
// the user says so, after a box naming it and the check to make; the totals
// line counts what 投票 would send.
TEST_F(VoteSend, ABetEqualToAnUnknownOneAsksBeforeItIsAddedOrSent) {
    start_vote("vote-send-twin");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明"}));
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS).find("点"), std::string::npos)
        << "nothing to send: " << d->item_text(CTfwagerVoteDlg::IDC_TOTALS);
    int reply = win::id_no;
    std::vector<std::string> asked;
    answer = [&](const std::string& t, unsigned f) {
        if (t.find("結果不明の投票と同じ買い目があります。") == std::string::npos) return 0;
        asked.push_back(t);
        EXPECT_EQ(f & win::mb_defmask, win::mb_defbutton2);
        return reply;
    };
    // Added: No leaves the twin out and keeps the other.
    add_codes({code(11, 0, 1), code(11, 0, 4)});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(label(11) + " 単勝  1\n"), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].find(label(11) + " 単勝  4"), std::string::npos);
    EXPECT_NE(asked[0].find("投票内容照会で確認してください。"), std::string::npos);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2", " 4"}));
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS).rfind("1点[送信1回]      100円", 0), 0u)
        << d->item_text(CTfwagerVoteDlg::IDC_TOTALS);
    // Yes adds it; the totals count it.
    reply = win::id_yes;
    add_codes({code(11, 0, 2)});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2", " 4", " 2"}));
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS).rfind("2点[送信1回]      200円", 0), 0u);
    // Voted: asked again, naming only the twin; No sends nothing.
    reply = win::id_no;
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[2].find(label(11) + " 単勝  2\n"), std::string::npos) << asked[2];
    EXPECT_EQ(asked[2].find(label(11) + " 単勝  4"), std::string::npos);
    EXPECT_EQ(votes().size(), 1u);
    // Yes sends both lines that are not unknown, once.
    reply = win::id_yes;
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(votes().size(), 2u);
    EXPECT_EQ(voted_lines(votes()[1]), 2);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2"}));
}

class VoteKept : public VoteWorld {
protected:
    void TearDown() override {
        win::set_lock_wait(win::LockUse::save, win::save_lock_wait);
        VoteWorld::TearDown();
    }
    // The dialog with three lines whose outcome is unknown, kept by the vote
    // before it sent them; the first then deleted while another program
    // held the file past the wait, so that the file still holds it.
    CTfwagerVoteDlg* unknown_lines_a_save_missed(const std::string& name) {
        start_vote(name);
        sell_day();
        wagertest::Service::setting("TimeoutLadder", "200,400");
        CTfwagerVoteDlg* d = open_dialog(true);
        if (!d) return nullptr;
        add_codes({code(11, 0, 1), code(11, 0, 2), code(11, 0, 3)});
        service->cmd("ANSWER /pw_070_i.cgi stall");
        click(*d, CTfwagerVoteDlg::IDC_VOTE);
        EXPECT_EQ(column(*d, 7), std::vector<std::string>(3, "結果不明"));
        EXPECT_EQ(tfvote::read_kept_lines(kept_path()).size(), 3u);
        win::set_lock_wait(win::LockUse::save, std::chrono::milliseconds(50));
        testsupport::LockHolder other(win::lock_file_of(kept()));
        EXPECT_TRUE(other.held());
        select_rows(*d, {0});
        click(*d, CTfwagerVoteDlg::IDC_DELETE);
        EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 3"}));
        EXPECT_EQ(tfvote::read_kept_lines(kept_path()).size(), 3u) << "the save missed";
        if (!d->widget() || !d->widget()->windowHandle()) return nullptr;
        return d;
    }
    // The dialog gone by its close, its lines saved, and listed again from
    // the file when it opens again.
    void closed_with_its_lines_saved() {
        EXPECT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; })) << "the close box only hid the dialog";
        EXPECT_EQ(tfvote::read_kept_lines(kept_path()).size(), 2u);
        CTfwagerVoteDlg* d = open_dialog(false);
        ASSERT_TRUE(d);
        EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 2", " 3"}));
    }
    std::string kept_path() const { return get_user_folder() + "kvoteunk.dat"; }
    fs::path kept() const { return win::to_fs_path(get_user_folder() + "kvoteunk.dat"); }
};

TEST_F(VoteKept, UnknownLinesAreAskedAboutAtCloseAndListedAgainUntilTheUserClearsThem) {
    start_vote("vote-kept");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2), code(11, 0, 3)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明", "結果不明"}));
    // Leaving asks, No by default; No keeps the program open.
    int asked = 0;
    unsigned flags = 0;
    int reply = win::id_no;
    answer = [&](const std::string& t, unsigned f) {
        if (t.find("二重に購入") != std::string::npos) return win::id_yes;
        if (t.find("結果不明の投票があります。") == std::string::npos) return 0;
        ++asked;
        flags = f;
        return reply;
    };
    frame().send(ui::msg::close);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(flags & win::mb_defmask, win::mb_defbutton2);
    ASSERT_TRUE(frame().is_created()) << "No keeps the program";
    // The dialog closed and made again lists them.
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; }));
    d = open_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2", " 3"}));
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明", "結果不明"}));
    EXPECT_TRUE(vote_shot(*d, "vote_kept.png"));
    // Checked and cleared: a deleted line and a line released in 編集 are
    // kept no longer; the last one still is.
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_DELETE);
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_EDIT);
    ASSERT_TRUE(d->edit_mode());
    click(*d, CTfwagerVoteDlg::IDC_SET);
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"", "結果不明"}));
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; }));
    d = open_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 3"}));
    frame().send(ui::msg::close);
    EXPECT_EQ(asked, 2) << "one line is still kept";
    ASSERT_TRUE(frame().is_created());
    // Yes leaves; the line stays kept for the next start.
    reply = win::id_yes;
    frame().send(ui::msg::close);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(frame().is_created());
    std::ifstream kept(win::to_fs_path(get_user_folder() + "kvoteunk.dat"));
    std::vector<std::string> left;
    for (std::string l; std::getline(kept, l);) left.push_back(l);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find(" " + racecode(11) + " 20080106 1 2 11 0 0 3 0 0 1 "), std::string::npos) << left[0];
}

// Another program holding the file past the wait: a vote sends nothing and
// says why; a save of lines taken out of the file says so, the lines stay
// as they were in the file, closing asks (No keeps the dialog), and once the
// hold ends the close saves them.
TEST_F(VoteKept, ASaveBehindAnotherProgramsHoldSaysSoAndTheLinesAreSavedOnceItEnds) {
    start_vote("vote-kept-busy");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2), code(11, 0, 3)});
    const fs::path kept = win::to_fs_path(get_user_folder() + "kvoteunk.dat");
    const testsupport::ShortLockWaits short_waits(std::chrono::milliseconds(50));
    int asked = 0;
    int reply = win::id_no;
    answer = [&](const std::string& t, unsigned f) {
        if (t.find("閉じますか？") == std::string::npos) return 0;
        ++asked;
        EXPECT_EQ(f & win::mb_defmask, win::mb_defbutton2);
        return reply;
    };
    const std::string busy = "結果不明の投票内容のファイル " + get_user_folder() +
                             "kvoteunk.dat を他のプログラムが使用しているため、保存できませんでした。";
    {
        // The lines cannot be kept before the send: nothing is sent.
        testsupport::LockHolder other(win::lock_file_of(kept));
        ASSERT_TRUE(other.held());
        folder->boxes.clear();
        click(*d, CTfwagerVoteDlg::IDC_VOTE);
        EXPECT_TRUE(votes().empty());
        EXPECT_EQ(column(*d, 7), std::vector<std::string>(3, ""));
        const auto said = texts_with(busy);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("投票内容は送信していません。"), std::string::npos);
    }
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), std::vector<std::string>(3, "結果不明"));
    ASSERT_EQ(tfvote::read_kept_lines(kept.string()).size(), 3u);
    testsupport::LockHolder other(win::lock_file_of(kept));
    ASSERT_TRUE(other.held());
    folder->boxes.clear();
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_DELETE);
    const auto said = texts_with(busy);
    ASSERT_EQ(said.size(), 1u) << "said once";
    EXPECT_NE(said[0].find("もう一度保存します。"), std::string::npos);
    EXPECT_EQ(tfvote::read_kept_lines(kept.string()).size(), 3u);
    // Closing while the hold lasts asks; No keeps the dialog and its lines.
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();  // posts the close
    guitest::app().process_events();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(dialog(), d);
    EXPECT_EQ(d->lines().size(), 2u);
    // The hold over, the close saves them without a word.
    other.release();
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tfvote::read_kept_lines(kept.string()).size(), 2u);
}

// Another program holds the kept file's lock: the keep before the send
// waits for it off the window's thread (the dialog answers every ping of
// the window manager meanwhile), and nothing is sent before the file has
// been read under the lock: a line of the same bet that the other program
// kept during its hold is asked about once the hold ends, and No sends
// nothing.
TEST_F(VoteKept, OnXTheKeepBeforeTheSendWaitsForAnotherProgramsHoldAnsweringEveryPing) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    start_vote("vote-kept-x11-hold");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 5)});
    QWidget* w = d->widget();
    ASSERT_TRUE(guitest::app().run_until([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger ping({"--every", "20", "--threshold", "1000", "--each", std::to_string(w->window()->winId())});
    ASSERT_TRUE(guitest::app().run_until([&] { return ping.answers() >= 5 || !ping.running(); }, 30000));
    ASSERT_GE(ping.answers(), 5) << "xping never answered: " << testing::PrintToString(ping.lines());
    const fs::path kept = win::to_fs_path(get_user_folder() + "kvoteunk.dat");
    // Longer than any hold here: the hold ends when the test lets it go.
    const testsupport::ShortLockWaits waits(std::chrono::seconds(20));
    testsupport::LockHolder other(win::lock_file_of(kept));
    ASSERT_TRUE(other.held());
    // What the other program keeps under its hold: the same bet, unknown.
    tfvote::VoteLine twin = d->lines().at(0);
    std::snprintf(twin.key, sizeof twin.key, "%s", tfvote::new_line_key(9999).c_str());
    twin.state = LineState::unknown;
    std::vector<std::string> asked;
    answer = [&](const std::string& t, unsigned) {
        if (t.find("結果不明の投票と同じ買い目があります。") == std::string::npos) return 0;
        asked.push_back(t);
        return win::id_no;
    };
    // Once the confirmation is answered the keep waits for the hold: ten
    // pings answered meanwhile, then the other program keeps its line and
    // lets go.
    int start = -1, during = -1;
    bool sent_during = true;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (during >= 0 || texts_with("以下の条件で投票を行います").empty()) return;
        if (start < 0) start = ping.answers();
        if (ping.answers() - start < 10) return;
        during = ping.answers() - start;
        sent_during = !votes().empty();
        {
            std::ofstream f(kept, std::ios::binary);
            f << tfvote::kept_line_text(twin) << "\r\n";
        }
        other.release();
    });
    look.start();
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    look.stop();
    EXPECT_GE(during, 10) << "pings answered while the hold lasted";
    EXPECT_FALSE(sent_during);
    ASSERT_EQ(asked.size(), 1u) << "the other program's line, read under the lock";
    EXPECT_NE(asked[0].find(label(11) + " 単勝  5\n"), std::string::npos) << asked[0];
    EXPECT_TRUE(votes().empty()) << "No sends nothing";
    EXPECT_EQ(column(*d, 7), std::vector<std::string>{""});
    ping.interrupt();
    EXPECT_EQ(ping.end_status(), 0);
    long sent = -1, answered = -1, unanswered = -1;
    ASSERT_EQ(std::sscanf(ping.summary("pings ").c_str(), "%ld answered %ld unanswered %ld", &sent, &answered,
                          &unanswered),
              3)
        << ping.summary("pings ");
    EXPECT_EQ(answered, sent);
    EXPECT_EQ(ping.summary("stalls of 1000 ms or more: "), "0");
}

// The close box is 閉じる, not Esc: the dialog goes, and lines whose outcome
// is unknown that a save could not write are saved as it closes, for the
// next opening. Offscreen through the window system's close of the
// dialog's window (as the window manager's arrives), and under a real X
// server where openbox's Alt+F4 sends it WM_DELETE_WINDOW.
TEST_F(VoteKept, TheCloseBoxClosesTheDialogAndSavesItsLinesAsItsCloseButtonDoes) {
    CTfwagerVoteDlg* d = unknown_lines_a_save_missed("vote-close-box");
    ASSERT_TRUE(d);
    d->widget()->windowHandle()->close();
    closed_with_its_lines_saved();
}

TEST_F(VoteKept, OpenboxsCloseOfTheDialogIsItsCloseButton) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTfwagerVoteDlg* d = unknown_lines_a_save_missed("vote-close-box-x11");
    ASSERT_TRUE(d);
    EXPECT_TRUE(testsupport::close_as_the_window_manager(*d->widget(), [&] { return dialog() == nullptr; }))
        << "the close box only hid the dialog";
    closed_with_its_lines_saved();
}

TEST_F(VoteKept, NothingKeptNothingAskedAndAnEmptiedListKeepsNothing) {
    start_vote("vote-kept-none");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明"}));
    EXPECT_TRUE(fs::exists(win::to_fs_path(get_user_folder() + "kvoteunk.dat")));
    click(*d, CTfwagerVoteDlg::IDC_DELETE_ALL);
    EXPECT_TRUE(d->lines().empty());
    EXPECT_FALSE(fs::exists(win::to_fs_path(get_user_folder() + "kvoteunk.dat")));
    folder->boxes.clear();
    frame().send(ui::msg::close);
    EXPECT_TRUE(texts_with("結果不明").empty());
    EXPECT_FALSE(frame().is_created());
}

// Lines this dialog kept that another program deleted since (the user
// checked them there): the next vote here writes none of them back, and
// they leave this list once the program is at rest, also when the dialog
// only comes back to the user (activated) with nothing to save.
TEST_F(VoteKept, ALineAnotherProgramDeletedIsNeverWrittenBackAndLeavesTheList) {
    start_vote("vote-kept-gone");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), std::vector<std::string>(2, "結果不明"));
    const std::string path = kept_path();
    auto key_of = [&](int horse) {
        for (const tfvote::VoteLine& l : tfvote::read_kept_lines(path))
            if (l.entry.first == horse) return std::string(l.key);
        return std::string();
    };
    auto kept_horses = [&] {
        std::vector<int> out;
        for (const tfvote::VoteLine& l : tfvote::read_kept_lines(path)) out.push_back(l.entry.first);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(kept_horses(), (std::vector<int>{1, 2}));
    // Another program deletes 単勝 1; a vote of 単勝 3 here, taken.
    ASSERT_EQ(tfvote::update_kept_lines(path, {}, {key_of(1)}), tfvote::KeptSave::saved);
    add_codes({code(11, 0, 3)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(voted_lines(votes().back()), 1);
    EXPECT_EQ(kept_horses(), (std::vector<int>{2})) << "単勝 1 written back";
    EXPECT_TRUE(desktest::loop_until([&] { return column(*d, 3) == std::vector<std::string>{" 2"}; }))
        << testing::PrintToString(column(*d, 3));
    // Another program deletes 単勝 2; the dialog comes back to the user.
    ASSERT_EQ(tfvote::update_kept_lines(path, {}, {key_of(2)}), tfvote::KeptSave::saved);
    d->send(ui::msg::activate, 1, 0);
    EXPECT_TRUE(desktest::loop_until([&] { return d->lines().empty(); }));
    EXPECT_EQ(d->item_text(CTfwagerVoteDlg::IDC_TOTALS).find("点"), std::string::npos);
    EXPECT_FALSE(fs::exists(kept()));
    folder->boxes.clear();
    frame().send(ui::msg::close);
    EXPECT_TRUE(texts_with("結果不明").empty()) << "nothing kept, nothing asked";
}

// Two accounts on one data folder (one user's folder, the settings naming
// one INET-ID or the other): a line account A's vote left unknown names A
// in the file. Under B it shows 他口座 with A's INET-ID, and nothing asks
// about it: not adding or voting the same bet (B's vote sends it), not the
// program's close; 編集 says whose it is. A line of an older file names no
// account and stays the user's under either. Under A again A's line is
// A's own: 結果不明, and the same bet asks first.
TEST_F(VoteKept, AnotherAccountsUnknownLineIsShownAsItsAndNeverAskedAbout) {
    constexpr const char* other_id = "RYVB2718";
    start_vote("vote-kept-accounts");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "200,400");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    service->cmd("ANSWER /pw_070_i.cgi stall");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(column(*d, 7), std::vector<std::string>{"結果不明"});
    EXPECT_EQ(column(*d, 8), std::vector<std::string>{inet_id});
    {
        std::ifstream in(kept());
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, tfvote::kept_line_text(tfvote::read_kept_lines(kept_path()).at(0)) + "\r");
        EXPECT_NE(line.find(" " + racecode(11) + " 20080106 1 2 11 0 0 1 0 0 1 "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 10), std::string(" ") + inet_id + "\r") << line;
    }
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; }));
    // An older file's line, naming no account: 単勝 5.
    {
        std::ofstream f(kept(), std::ios::binary | std::ios::app);
        f << "old-1 " << racecode(11) << " 20080106 1 2 11 0 0 5 0 0 1 2147483647 0\r\n";
    }
    set_account(other_id, subscriber, pin, pars);
    std::vector<std::string> asked;
    int reply = win::id_no;
    answer = [&](const std::string& t, unsigned) {
        if (t.find("結果不明の投票") == std::string::npos && t.find("別のINET-ID") == std::string::npos) return 0;
        asked.push_back(t);
        return (t.find("別のINET-ID") != std::string::npos) ? win::id_ok : reply;
    };
    d = open_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 5"}));
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"他口座", "結果不明"}));
    EXPECT_EQ(column(*d, 8), (std::vector<std::string>{inet_id, "不明"}));
    EXPECT_TRUE(vote_shot(*d, "vote_other_account.png"));
    // A's bet under B: added and voted without a question, sent as B's.
    add_codes({code(11, 0, 1)});
    EXPECT_TRUE(asked.empty()) << asked.front();
    ASSERT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 5", " 1"}));
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_TRUE(asked.empty()) << asked.front();
    ASSERT_EQ(votes().size(), 2u);
    EXPECT_EQ(voted_lines(votes()[1]), 1);
    EXPECT_EQ(votes()[1].term("inetid"), other_id);
    EXPECT_EQ(book().size(), 1u);
    // The older line is the user's under B too: its bet asks.
    add_codes({code(11, 0, 5)});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("結果不明の投票と同じ買い目があります。"), std::string::npos) << asked[0];
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 5"}));
    // 編集 of A's line says whose it is and edits nothing.
    select_rows(*d, {0});
    click(*d, CTfwagerVoteDlg::IDC_EDIT);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].find(std::string("別のINET-ID（") + inet_id + "）"), std::string::npos) << asked[1];
    EXPECT_FALSE(d->edit_mode());
    // Under A again, once the dialog is back with the user: A's own.
    set_account(inet_id, subscriber, pin, pars);
    d->send(ui::msg::activate, 1, 0);
    EXPECT_TRUE(desktest::loop_until([&] { return column(*d, 7) == std::vector<std::string>(2, "結果不明"); }))
        << testing::PrintToString(column(*d, 7));
    add_codes({code(11, 0, 1)});
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[2].find(label(11) + " 単勝  1\n"), std::string::npos) << asked[2];
    // Only the older line is the user's under B: leaving asks about it
    // alone; once it is deleted, nothing asks.
    set_account(other_id, subscriber, pin, pars);
    d->send(ui::msg::activate, 1, 0);
    EXPECT_TRUE(desktest::loop_until([&] { return column(*d, 7)[0] == "他口座"; }));
    select_rows(*d, {1});
    click(*d, CTfwagerVoteDlg::IDC_DELETE);
    EXPECT_EQ(column(*d, 3), std::vector<std::string>{" 1"});
    asked.clear();
    frame().send(ui::msg::close);
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_FALSE(frame().is_created());
    EXPECT_EQ(tfvote::read_kept_lines(kept_path()).size(), 1u) << "A's line stays kept for A";
}

TEST_F(VoteKept, LinesKeptByAnEarlierRunOpenTheDialogAtStart) {
    // Two lines an earlier run kept (written by hand): 単勝 1 and 2 of the
    // day's 11th race, 100 yen each, without odds.
    start_vote("vote-kept-start", true, [](const fs::path& root) {
        const std::string user = get_windows_user();
        ASSERT_FALSE(user.empty());
        ASSERT_EQ(user.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
                  std::string::npos);
        fs::create_directories(root / "data" / user);
        std::ofstream f(root / "data" / user / "kvoteunk.dat", std::ios::binary);
        f << "1-1-1 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0\r\n"
             "1-1-2 002008010611 20080106 1 2 11 0 0 2 0 0 1 2147483647 0\r\n";
        // The account the earlier run voted with (the keyring is reached
        // through the application's bus connection).
        guitest::app();
        store_account(inet_id, subscriber, pin, pars);
    });
    CTfwagerVoteDlg* d = dialog();
    ASSERT_TRUE(d) << "the dialog opens at start";
    EXPECT_TRUE(d->visible());
    EXPECT_EQ(column(*d, 1), (std::vector<std::string>{label(11), label(11)}));
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2"}));
    EXPECT_EQ(column(*d, 5), (std::vector<std::string>{"100円", "100円"}));
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明"}));
    EXPECT_TRUE(vote_shot(*d, "vote_kept_start.png"));
}

// Kept lines of another account alone (two accounts on one data folder):
// the start opens no vote dialog for them, and leaving asks nothing.
TEST_F(VoteKept, AnotherAccountsKeptLinesOpenNothingAtStart) {
    start_vote("vote-kept-start-other", true, [](const fs::path& root) {
        const std::string user = get_windows_user();
        ASSERT_FALSE(user.empty());
        fs::create_directories(root / "data" / user);
        std::ofstream f(root / "data" / user / "kvoteunk.dat", std::ios::binary);
        f << "1-1-1 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0 RYVB2718\r\n";
        guitest::app();
        store_account(inet_id, subscriber, pin, pars);
    });
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(texts_with("結果不明").empty());
    frame().send(ui::msg::close);
    EXPECT_TRUE(texts_with("結果不明").empty());
    EXPECT_FALSE(frame().is_created());
    EXPECT_EQ(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size(), 1u);
}

// Kept lines at a start without an account: the box says the account is
// not set, where to set it, and that votes of unknown outcome wait.
TEST_F(VoteKept, KeptLinesAtAStartWithoutAnAccountSayWhatToDo) {
    start_vote("vote-kept-start-noaccount", false, [](const fs::path& root) {
        const std::string user = get_windows_user();
        ASSERT_FALSE(user.empty());
        fs::create_directories(root / "data" / user);
        std::ofstream f(root / "data" / user / "kvoteunk.dat", std::ios::binary);
        f << "1-1-1 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0\r\n";
    });
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(texts_with("加入者情報"),
              std::vector<std::string>{std::string(kNoAccount) +
                                       "\n結果不明の投票があります。投票が受け付けられたかどうかを投票サービスの照会画面で"
                                       "確認してください。"});
}

// 買い目ファイルの読み込み opens where the programs write their bet lists.
TEST_F(VoteKept, TheBetListOpenDialogStartsInTheUsersFolder) {
    start_vote("vote-kept-open-folder");
    fs::create_directories(win::to_fs_path(get_user_folder()));
    std::string shown;
    ui::FileDialog::set_driver([&](QWidget* w) {
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            shown = fd->directory().absolutePath().toStdString();
            fd->reject();
        }
    });
    frame().run_command(tfdesk::ID_BETLIST_IMPORT);
    guitest::app().process_events();
    ui::FileDialog::set_driver(nullptr);
    std::string want = win::from_fs_path(win::to_fs_path(get_user_folder()));
    while (!want.empty() && want.back() == '/') want.pop_back();
    EXPECT_EQ(shown, want);
}

// A kept line that no vote dialog could have made (2147483647 units, whose
// expected payout no number holds) is not listed: the dialog says once which
// line it set aside and where, and lists the others.
TEST_F(VoteKept, ALineNoVoteDialogCouldMakeIsSaidOnceAndSetAside) {
    const std::string refused = "1-1-3 002008010611 20080106 1 2 11 0 0 3 0 0 2147483647 2147483646 0";
    fs::path user_folder;
    start_vote("vote-kept-refused", true, [&](const fs::path& root) {
        const std::string user = get_windows_user();
        ASSERT_FALSE(user.empty());
        user_folder = root / "data" / user;
        fs::create_directories(user_folder);
        std::ofstream f(user_folder / "kvoteunk.dat", std::ios::binary);
        f << "1-1-1 002008010611 20080106 1 2 11 0 0 1 0 0 1 2147483647 0\r\n" << refused
          << "\r\n1-1-2 002008010611 20080106 1 2 11 0 0 2 0 0 1 2147483647 0\r\n";
        guitest::app();
        store_account(inet_id, subscriber, pin, pars);
    });
    CTfwagerVoteDlg* d = dialog();
    ASSERT_TRUE(d) << "the dialog opens at start";
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2"}));
    EXPECT_EQ(column(*d, 6), (std::vector<std::string>{"------", "------"}));
    std::vector<desktest::Box> said;
    for (const auto& b : folder->boxes)
        if (b.text.find("読み込めない行") != std::string::npos) said.push_back(b);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].caption, "tfdesk");
    const std::string bad = win::from_fs_path(user_folder / "kvoteunk.bad");
    EXPECT_EQ(said[0].text, "結果不明の投票内容のファイル " + win::from_fs_path(user_folder / "kvoteunk.dat") +
                                " に、読み込めない行が1行ありました。\n2行目：" + refused + "\nこれらの行は " + bad +
                                " に移しました。");
    std::ifstream kept(user_folder / "kvoteunk.bad", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), refused + "\r\n");
    // Made again, the dialog lists the same two lines and says nothing more.
    d->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
    ASSERT_TRUE(desktest::loop_until([&] { return dialog() == nullptr; }));
    d = open_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(column(*d, 3), (std::vector<std::string>{" 1", " 2"}));
    EXPECT_EQ(texts_with("読み込めない行").size(), 1u);
}

TEST_F(VoteSend, NothingToSendIsSaidBeforeTheTermsAreAsked) {
    start_vote("vote-send-nothing");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    tfvote::write_hide_terms(0);
    // A line without stake: the unit amount 0.
    d->set_item_text(CTfwagerVoteDlg::IDC_UNIT, "0");
    add_codes({code(11, 0, 1)});
    ASSERT_EQ(d->lines().size(), 1u);
    bool terms = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<tfvote::CTfwagerTermsDlg*>(ui::Window::from_widget(w)); t && w->isVisible()) {
                terms = true;
                t->button(ui::id::cancel)->click();
            }
    });
    watch.start();
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    watch.stop();
    EXPECT_FALSE(terms) << "nothing to send: the terms are not asked for";
    EXPECT_EQ(texts_with("送信できる投票内容がありません。").size(), 1u);
    EXPECT_TRUE(votes().empty());
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"×"}));
}

TEST_F(VoteSend, TheConfirmationShowsEveryLineWholeInItsBox) {
    start_vote("vote-send-confirm");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    answer = [](const std::string& t, unsigned) {
        return t.find("以下の条件で投票") == std::string::npos ? 0 : win::id_no;
    };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    auto confirm = texts_with("以下の条件で投票を行います");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_NE(confirm[0].find("P-ARS番号：****"), std::string::npos);
    // The text in the window layer's own message box: no line of it is
    // wider than the box's label, so none is broken.
    std::vector<std::string> too_wide;
    int lines = 0;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            look.stop();
            for (QLabel* l : box->findChildren<QLabel*>()) {
                if (!l->text().contains(QString::fromUtf8("P-ARS"))) continue;
                const QFontMetrics fm(l->font());
                for (const QString& line : l->text().split('\n')) {
                    ++lines;
                    if (fm.horizontalAdvance(line) > l->contentsRect().width()) too_wide.push_back(line.toStdString());
                }
            }
            vote_shot(*d, "vote_confirm_dialog.png");
            box->grab().save(QString::fromStdString((guitest::artefact_dir("vote") / "vote_confirm.png").string()));
            box->reject();
        }
    });
    look.start();
    ui::message_box(d, confirm[0], "確認", win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2);
    look.stop();
    EXPECT_GE(lines, 4);
    EXPECT_TRUE(too_wide.empty()) << too_wide.front();
}

// The PIN and the P-ARS number are taken before the confirmation, so that
// its Yes sends at once: no keyring to ask and no password to type between
// the user's Yes and the service. An account saved without a keyring has
// them asked for before the confirmation shows; No there sends nothing.
TEST_F(VoteSend, TheSecretsAreTakenBeforeTheConfirmationSoItsYesSendsAtOnce) {
    start_vote("vote-send-secrets-first", false);
    sell_day();
    set_account(inet_id, subscriber, "", "");
    std::vector<std::pair<unsigned, std::size_t>> asked;  // the secret, confirmations shown by then
    auto old = COptionProperty::SetSecretAsker([&](ui::Window*, unsigned secret, std::string& out) {
        asked.push_back({secret, texts_with("以下の条件で投票を行います").size()});
        out = secret == COptionProperty::secret_pin1 ? pin : pars;
        return true;
    });
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    asked.clear();
    const std::vector<std::pair<unsigned, std::size_t>> before_the_confirmation = {
        {COptionProperty::secret_pin1, 0}, {COptionProperty::secret_pars1, 0}};
    add_codes({code(11, 0, 3)});
    answer = [](const std::string& t, unsigned) { return t.find("以下の条件で") != std::string::npos ? win::id_no : 0; };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(asked, before_the_confirmation);
    EXPECT_TRUE(votes().empty()) << "No sends nothing";
    asked.clear();
    folder->boxes.clear();
    answer = nullptr;
    ASSERT_EQ(service->cmd("CLEAR"), "OK");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    COptionProperty::SetSecretAsker(old);
    EXPECT_EQ(asked, before_the_confirmation);
    // The service's own log: the vote alone, then the purchase limit once
    // the result is closed; no login, no top page, no odds page.
    std::vector<std::string> paths;
    for (const auto& q : service->requests()) paths.push_back(q.path.substr(0, q.path.find('?')));
    EXPECT_EQ(paths, (std::vector<std::string>{"/pw_070_i.cgi", "/pw_100_i.cgi"}));
    EXPECT_EQ(texts_with("以下の条件で投票を行います").size(), 1u);
    ASSERT_EQ(votes().size(), 1u);
    EXPECT_EQ(votes()[0].term("p"), pin);
    EXPECT_EQ(votes()[0].term("r"), pars);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(VoteSend, ASecondPressWhileTheVoteRunsSendsNothing) {
    start_vote("vote-send-twice");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    bool pressed = false;
    answer = [&](const std::string& t, unsigned) {
        if (t.find("以下の条件で投票") == std::string::npos || pressed) return 0;
        pressed = true;
        EXPECT_TRUE(d->voting());
        EXPECT_FALSE(d->item(CTfwagerVoteDlg::IDC_VOTE)->enabled());
        d->vote();  // the press again, as a key or a queued click would make it
        return win::id_yes;
    };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(votes().size(), 1u);
    EXPECT_EQ(book().size(), 1u);
    EXPECT_FALSE(d->voting());
}

// On X under openbox, the service holding the vote's answer to the
// client's time-out: the dialog answers every ping of the window manager
// within a second all through, the wait has no 中止, the dialog's close is
// refused meanwhile, and the lines end 結果不明.
TEST_F(VoteSend, OnXTheDialogAnswersEveryPingWhileTheServiceHoldsTheAnswer) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    start_vote("vote-send-x11-ping");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "3000");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    QWidget* w = d->widget();
    ASSERT_TRUE(guitest::app().run_until([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger ping({"--every", "20", "--threshold", "1000", "--each", std::to_string(w->window()->winId())});
    ASSERT_TRUE(guitest::app().run_until([&] { return ping.answers() >= 5 || !ping.running(); }, 30000));
    ASSERT_GE(ping.answers(), 5) << "xping never answered: " << testing::PrintToString(ping.lines()) << " "
                                 << ping.end_status();
    service->cmd("ANSWER /pw_070_i.cgi stall");
    bool looked = false;
    int before = 0;
    testsupport::when_waiting([&] { return !votes().empty(); },
                              [&](ui::Dialog& wait) {
                                  looked = true;
                                  before = ping.answers();
                                  EXPECT_EQ(testsupport::stop_button(wait), nullptr) << "a vote is never stopped";
                                  EXPECT_TRUE(d->voting());
                                  d->post(ui::msg::close);
                              });
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    const int during = ping.answers() - before;
    EXPECT_TRUE(looked);
    EXPECT_EQ(dialog(), d) << "the close was refused while the vote ran";
    EXPECT_EQ(column(*d, 7), (std::vector<std::string>{"結果不明", "結果不明"}));
    ping.interrupt();
    EXPECT_EQ(ping.end_status(), 0);
    long sent = -1, answered = -1, unanswered = -1;
    ASSERT_EQ(std::sscanf(ping.summary("pings ").c_str(), "%ld answered %ld unanswered %ld", &sent, &answered,
                          &unanswered),
              3)
        << ping.summary("pings ");
    EXPECT_GE(during, 10) << "the pings of the three seconds held were answered meanwhile";
    EXPECT_EQ(answered, sent);
    EXPECT_EQ(ping.summary("stalls of 1000 ms or more: "), "0");
}

// A box or a dialog standing in the program as the vote's answer comes:
// the main window's close refused (a real box, with its own loop), or its
// about box opened from the menu, left standing. The answer, let go only
// once it stands, is settled beneath it at once: the bet in the book, the
// kept file without it, the list without it, before it is answered; the
// result shows after it, once.
TEST_F(VoteSend, TheAnswerIsSettledWhateverBoxOrDialogStands) {
    start_vote("vote-send-box-stands");
    sell_day();
    wagertest::Service::setting("TimeoutLadder", "60000");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    const std::string refusal = "TFWAGER投票の実行中は終了できません。";
    answer = [&](const std::string& t, unsigned f) { return t == refusal ? ui::message_box(&frame(), t, "", f) : 0; };
    // The window standing now, and how it is answered (null: none).
    using Answer = std::function<void()>;
    auto refusal_box = [&]() -> Answer {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->text() != QString::fromStdString(win::cp932_to_utf8(refusal))) return {};
        return [box] { box->buttons().front()->click(); };
    };
    auto about_box = [&]() -> Answer {
        auto* dlg = dynamic_cast<ui::Dialog*>(ui::Window::from_widget(QApplication::activeModalWidget()));
        if (!dlg || !dlg->visible() || dlg->text() != "tfdeskのﾊﾞｰｼﾞｮﾝ情報") return {};
        return [dlg] { dlg->button(ui::id::ok)->click(); };
    };
    const struct {
        const char* what;
        int horse;
        std::function<void()> open;
        std::function<Answer()> standing;
    } rows[] = {
        {"the close refused", 1, [&] { frame().post(ui::msg::close); }, refusal_box},
        {"the about box", 2, [&] { frame().post(ui::msg::command, tfdesk::ID_APP_ABOUT, 0); }, about_box},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        add_codes({code(11, 0, r.horse)});
        ASSERT_EQ(d->lines().size(), 1u);
        const std::string ticket =
            "00420000" + racecode(11) + "0" + (r.horse < 10 ? "0" : "") + std::to_string(r.horse) + "00000001";
        const std::size_t results_before = results.size();
        service->cmd("HOLD /pw_070_i.cgi");
        testsupport::when_waiting([&] { return votes().size() == results_before + 1; }, [&](ui::Dialog&) { r.open(); });
        bool released = false, settled = false;
        std::vector<std::string> book_then;
        std::size_t kept_then = 99, lines_then = 99, results_then = 99;
        std::chrono::steady_clock::time_point since;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const Answer stands = r.standing();
            if (!stands || settled) return;
            if (!released) {
                released = service->cmd("RELEASE /pw_070_i.cgi") == "OK";
                since = std::chrono::steady_clock::now();
                return;
            }
            book_then = book();
            kept_then = tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size();
            lines_then = d->lines().size();
            results_then = results.size();
            const bool booked = std::find(book_then.begin(), book_then.end(), ticket) != book_then.end();
            // A bound only so that a fault fails rather than hangs.
            if (!booked && std::chrono::steady_clock::now() - since < std::chrono::seconds(30)) return;
            settled = booked;
            stands();
        });
        look.start();
        click(*d, CTfwagerVoteDlg::IDC_VOTE);
        look.stop();
        EXPECT_TRUE(released) << "it stood while the answer was held";
        EXPECT_TRUE(settled) << "the answer waited for it";
        EXPECT_EQ(kept_then, 0u);
        EXPECT_EQ(lines_then, 0u);
        EXPECT_EQ(results_then, results_before) << "the result shows once it goes";
        EXPECT_EQ(results.size(), results_before + 1);
        EXPECT_FALSE(d->voting());
        EXPECT_TRUE(frame().is_created());
    }
    EXPECT_EQ(book().size(), 2u);
}

// A vote server the settings name by http:// is refused before a byte is
// sent: one box says so, the lines stay as they were and nothing is kept.
TEST_F(VoteSend, AnHttpVoteServerIsRefusedInOneBox) {
    start_vote("vote-send-http");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    wagertest::Service::setting("VoteServer", service->http_base());
    service->cmd("CLEAR");
    folder->boxes.clear();
    answer = [](const std::string& t, unsigned) { return t.find("以下の条件で投票") != std::string::npos ? win::id_yes : 0; };
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    std::vector<std::string> after_confirm;
    bool confirmed = false;
    for (const std::string& t : folder->texts()) {
        if (confirmed) after_confirm.push_back(t);
        confirmed = confirmed || t.find("以下の条件で投票") != std::string::npos;
    }
    EXPECT_EQ(after_confirm.size(), 1u) << testing::PrintToString(after_confirm);
    EXPECT_TRUE(service->requests().empty());
    EXPECT_EQ(column(*d, 7), std::vector<std::string>{""});
    EXPECT_TRUE(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").empty());
}

TEST_F(VoteSend, ABookThatCannotBeWrittenKeepsTheTicketsForTheNextWrite) {
    start_vote("vote-send-readonly");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    const fs::path user = win::to_fs_path(get_user_folder());
    fs::create_directories(user);
    // The lock cannot be had (permissions do not hold for root).
    fs::create_directory(user / "kbet.lck");
    add_codes({code(11, 0, 1), code(11, 0, 2)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(results.size(), 1u) << "the receipt is shown";
    EXPECT_EQ(results[0].receipt, "受付番号：0042");
    auto failed = texts_with("収支データに保存できませんでした");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("受付番号：0042の投票2件"), std::string::npos) << failed[0];
    EXPECT_TRUE(d->lines().empty()) << "taken lines never go again";
    EXPECT_TRUE(tfvote::tickets_unsaved());
    EXPECT_TRUE(book().empty());
    // Until the book holds them they stay kept: a program killed now shows
    // them at its next start.
    EXPECT_EQ(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size(), 2u);
    // Writable again: the next vote's write saves them with its own.
    fs::remove(user / "kbet.lck");
    add_codes({code(11, 0, 3)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    auto b = book();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(std::set<std::string>(b.begin(), b.end()).size(), 3u) << "none twice";
    EXPECT_FALSE(tfvote::tickets_unsaved());
    EXPECT_TRUE(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").empty());
}

TEST_F(VoteSend, TheMainWindowsCloseSavesTicketsAVoteCouldNotWrite) {
    start_vote("vote-send-close");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    const fs::path user = win::to_fs_path(get_user_folder());
    fs::create_directories(user);
    fs::create_directory(user / "kbet.lck");
    add_codes({code(11, 0, 1)});
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_TRUE(book().empty());
    // The income input writes them before it opens (its 閉じる would drop
    // them); it says so when it cannot.
    folder->boxes.clear();
    frame().run_command(32789);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->texts().back(), "TFWAGER投票の収支データを保存できませんでした。");
    EXPECT_EQ(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size(), 1u) << "kept until booked";
    fs::remove(user / "kbet.lck");
    folder->boxes.clear();
    frame().send(ui::msg::close, 0, 0);
    guitest::app().process_events();
    EXPECT_EQ(book().size(), 1u);
    EXPECT_TRUE(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").empty());
    EXPECT_TRUE(texts_with("結果不明の投票があります。").empty()) << "booked: nothing unknown is asked about";
}

TEST_F(VoteSend, NoFileAndNoOutputEverHoldsThePinOrTheParsNumber) {
    start_vote("vote-send-secrets");
    sell_day();
    testsupport::StderrCapture err;
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes(trifectas(11, 3));
    service->cmd("ANSWER /pw_070_i.cgi receipt 0042 121");
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    ASSERT_EQ(results.size(), 1u);
    // The request carried them; nothing kept them.
    ASSERT_EQ(votes().size(), 1u);
    EXPECT_EQ(votes()[0].term("p"), pin);
    std::vector<fs::path> places = {win::config_dir(), win::to_fs_path(get_user_folder()), service->cache(),
                                    folder->root, service->dir() / "support"};
    for (const fs::path& p : places) {
        if (!fs::exists(p)) continue;
        for (const auto& f : fs::recursive_directory_iterator(p)) {
            if (!f.is_regular_file() || f.path().string().find("/bin/") != std::string::npos) continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find(pin), std::string::npos) << f.path();
            EXPECT_EQ(bytes.find(pars), std::string::npos) << f.path();
        }
    }
    for (const auto& b : folder->boxes) {
        EXPECT_EQ(b.text.find(pin), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find(pars), std::string::npos) << b.text;
    }
    const std::string out = err.text();
    EXPECT_EQ(out.find(pin), std::string::npos);
    EXPECT_EQ(out.find(pars), std::string::npos);
}

TEST_F(VoteSend, TheTermsAreShownUntilTheirBoxAsksNotTo) {
    start_vote("vote-send-terms");
    sell_day();
    tfvote::write_hide_terms(0);
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    // 承諾しません: nothing is sent.
    guitest::when_open<tfvote::CTfwagerTermsDlg>([](tfvote::CTfwagerTermsDlg& t) {
        EXPECT_NE(t.item_text(tfvote::CTfwagerTermsDlg::IDC_TEXT).find("投票サービスの会員"), std::string::npos);
        EXPECT_TRUE(vote_shot(t, "vote_terms.png"));
        t.button(ui::id::cancel)->click();
    });
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_TRUE(votes().empty());
    // Agreed with the box checked: from then on not shown.
    guitest::when_open<tfvote::CTfwagerTermsDlg>([](tfvote::CTfwagerTermsDlg& t) {
        t.button(tfvote::CTfwagerTermsDlg::IDC_HIDE)->click();
        t.button(ui::id::ok)->click();
    });
    click(*d, CTfwagerVoteDlg::IDC_VOTE);
    EXPECT_EQ(votes().size(), 1u);
    EXPECT_EQ(tfvote::read_hide_terms(), 1);
}

// ---- odds --------------------------------------------------------------------------------

TEST_F(VoteOdds, TheLatestOddsAskOnlyThePagesTheRaceSells) {
    start_vote("vote-odds-pages");
    auto races = menu_races();
    races[10].kinds = "ee";  // race 11 sells neither 馬連 (0x10) nor ３連単 (0x01)
    sell(races);
    for (const char* k : {"TFWAGERGSRF", "TFWAGERGTRF"}) win::write_profile_int("OPTION", k, 1);
    service->cmd("RACE 80812b 16 - 0 1000 1000");
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    service->cmd("CLEAR");
    bool seen = false;
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([&](tfvote::CTfwagerDataSelDlg& s) {
        seen = true;
        EXPECT_FALSE(s.item(tfvote::CTfwagerDataSelDlg::IDC_WEIGHT)->visible());
        EXPECT_FALSE(s.item(tfvote::CTfwagerDataSelDlg::IDC_SHOW_CARD)->visible());
        EXPECT_TRUE(vote_shot(s, "vote_data_selection.png"));
        s.button(ui::id::ok)->click();
    });
    click(*d, CTfwagerVoteDlg::IDC_LATEST_ODDS);
    EXPECT_TRUE(seen);
    std::map<std::string, int> pages;
    for (const auto& r : service->requests_to("/p/s")) ++pages[r.term("g")];
    EXPECT_EQ(pages["Ota01"], 1);
    EXPECT_EQ(pages["Oum01"], 0);
    EXPECT_EQ(pages["Owi01"], 0);
    EXPECT_EQ(pages["Out01"], 1);
    EXPECT_EQ(pages["Osa01"], 16);
    EXPECT_EQ(pages["Ost01"], 0);
    // The line takes the service's odds: 13 x 1 + 7 + 1000 tenths.
    EXPECT_EQ(column(*d, 4), std::vector<std::string>{"102.0"});
}

TEST_F(VoteOdds, AFailedFetchSaysSoAndKeepsTheOdds) {
    start_vote("vote-odds-failed");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    const auto before = column(*d, 4);
    folder->boxes.clear();
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.button(ui::id::ok)->click(); });
    click(*d, CTfwagerVoteDlg::IDC_LATEST_ODDS);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->texts().back().rfind("TFWAGERオッズの取得に失敗しました。\n", 0), 0u) << folder->texts().back();
    EXPECT_EQ(column(*d, 4), before);
    // Cancel in the selection fetches nothing.
    service->cmd("CLEAR");
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) {
        s.button(ui::id::cancel)->click();
    });
    click(*d, CTfwagerVoteDlg::IDC_LATEST_ODDS);
    EXPECT_TRUE(service->requests().empty());
}

// 最新オッズ取得 and 残高照会 wait off the window's thread under a progress
// window with 中止: a server that never answers ends with the time-out's
// words; 中止 (Esc) ends the wait at once with nothing said.
TEST_F(VoteOdds, TheLatestOddsAndTheBalanceEndADeadServerWithTheTimeOutsWords) {
    start_vote("vote-odds-dead");
    sell_day();
    CTfwagerVoteDlg* d = open_dialog(true);
    ASSERT_TRUE(d);
    add_codes({code(11, 0, 1)});
    wagertest::Service::setting("TimeoutLadder", "200,400");
    for (int i = 0; i < 3; ++i) service->cmd("ANSWER /pw_100_i.cgi stall");
    bool stoppable = false;
    testsupport::when_waiting({}, [&](ui::Dialog& w) { stoppable = testsupport::stop_button(w) != nullptr; });
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_BALANCE);
    EXPECT_TRUE(stoppable);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_NE(folder->texts()[0].find("操作がタイムアウトしました。"), std::string::npos) << folder->texts()[0];
    EXPECT_EQ(d->purchase_limit(), 0);
    // The odds: held, then stopped by Esc once the request is out.
    wagertest::Service::setting("TimeoutLadder", "60000");
    service->cmd("CLEAR");
    for (int i = 0; i < 3; ++i) service->cmd("ANSWER /p/s stall");
    const auto before = column(*d, 4);
    guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.button(ui::id::ok)->click(); });
    testsupport::when_waiting([&] { return !service->requests_to("/p/s").empty(); },
                              [&](ui::Dialog& w) { testsupport::press_key(w, Qt::Key_Escape); });
    folder->boxes.clear();
    click(*d, CTfwagerVoteDlg::IDC_LATEST_ODDS);
    EXPECT_TRUE(folder->boxes.empty()) << "stopped: nothing said";
    EXPECT_EQ(column(*d, 4), before);
}

TEST_F(VoteOdds, TheRaceDayEntryPointsPrepareAndRebuildTheOddsOfTwoRaces) {
    start_vote("vote-odds-today");
    sell_day();
    // The race-day document's table: two races it resolved itself.
    WagerBetRace table[2] = {};
    for (int i = 0; i < 2; ++i) {
        WagerBetRace& r = table[i];
        r.place = 8;
        r.kai = 1;
        r.nichi = 2;
        r.race = static_cast<std::uint8_t>(10 + i);
        r.runners = static_cast<std::uint8_t>(i == 0 ? 14 : 16);
        r.kinds = 0xFF;
        r.date = 20080106;
        for (int h = 0; h < r.runners; ++h) r.horses[h] = 1;
        std::memcpy(r.racecode, racecode(10 + i).c_str(), 12);
    }
    CTfwagerVoteDlg d(&program->m_db, program->m_fontGothic9.get());
    EXPECT_EQ(d.prepare(table, -3, 0), 0) << "a negative count is none";
    ASSERT_TRUE(d.create_for_race_day(&frame()));
    EXPECT_FALSE(d.visible()) << "the program shows it after prepare";
    EXPECT_EQ(d.prepare(table, 2, 1), 2);
    EXPECT_EQ(list_box_texts(d, CTfwagerVoteDlg::IDC_RACES), (std::vector<std::string>{label(10), label(11)}));
    EXPECT_EQ(d.selected_race()->race, 11) << "the race asked for";
    d.add_betcodes(code(10, 0, 1).c_str(), 1);
    d.add_betcodes(code(11, 0, 1).c_str(), 1);
    ASSERT_EQ(d.lines().size(), 2u);
    d.refresh_balance();
    EXPECT_EQ(d.purchase_limit(), 12300);
    EXPECT_EQ(d.prepare(table, 2, 1), 2);
    EXPECT_EQ(d.purchase_limit(), 0) << "the limit read earlier is forgotten";
    EXPECT_EQ(d.lines().size(), 2u) << "the lines stay between showings";
    EXPECT_EQ(d.text(), "TFWAGER投票(自動投票)");
    d.set_text("x");
    d.refresh_title();
    EXPECT_EQ(d.text(), "TFWAGER投票(自動投票)") << "the options command sets it again";
    // Fresh odds for both races in the service's files.
    for (auto [sc, race, runners] : {std::tuple{"80812a", 10, "14"}, std::tuple{"80812b", 11, "16"}}) {
        service->cmd(std::string("RACE ") + sc + " " + runners + " - 0 1000 2000");
        char key[32] = {};
        ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, racecode(race).c_str(), "01", "02", runners), 1);
        ASSERT_NE(TFWAGER_GetOdds(inet_id, key, 1), 0) << wagertest::last_error_text();
    }
    const KOdds* before = d.odds();
    d.rebuild_odds();
    EXPECT_EQ(column(d, 4), (std::vector<std::string>{"202.0", "202.0"}));
    EXPECT_NE(d.odds(), before) << "the selected race's odds object is new";
    int v = 0;
    d.odds()->tansho(1, v);
    EXPECT_EQ(v, 2020);
    // Its close box hides it; the program keeps it.
    d.send(ui::msg::close, 0, 0);
    EXPECT_TRUE(d.is_created());
    EXPECT_FALSE(d.visible());
    d.destroy();
}

// ---- by keys -----------------------------------------------------------------------

class VoteKeys : public VoteWorld {
protected:
    // The dialog with two lines of the day's 11R; boxes answered as Enter
    // answers them (their default).
    CTfwagerVoteDlg* with_two_lines(const std::string& name) {
        start_vote(name);
        sell_day();
        CTfwagerVoteDlg* d = open_dialog(true);
        if (!d) return nullptr;
        add_codes({code(11, 0, 1), code(11, 0, 2)});
        answer = [](const std::string&, unsigned f) { return win::default_answer(f); };
        return d;
    }
    static QWidget* control(CTfwagerVoteDlg& d, int id) { return d.item(id)->widget(); }
    static constexpr const char* kDrop =
        "一覧に投票していない買い目が2件あります。\n閉じると、これらの買い目は一覧から消えます。\n閉じますか？";
    static constexpr const char* kProgramDrop =
        "投票ダイアログの一覧に投票していない買い目が2件あります。\n終了すると、これらの買い目は一覧から消えます。\n"
        "終了しますか？";
};

// Space on 投票 and Enter at the confirmation (its default No) leave the
// keyboard on 投票: the next Space asks again, and the list stays. 閉じる
// asks before it drops the lines not voted: No keeps them, Yes closes.
TEST_F(VoteKeys, TheKeyboardStaysOnVoteAndCloseAsksBeforeDroppingTheList) {
    CTfwagerVoteDlg* d = with_two_lines("vote-keys");
    ASSERT_TRUE(d);
    QApplication::setActiveWindow(d->widget());
    d->item(CTfwagerVoteDlg::IDC_VOTE)->set_focus();
    ASSERT_EQ(QApplication::focusWidget(), control(*d, CTfwagerVoteDlg::IDC_VOTE));
    for (std::size_t press = 1; press <= 2; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        guitest::app().process_events();
        ASSERT_EQ(dialog(), d) << "press " << press;
        EXPECT_EQ(texts_with("以下の条件で投票").size(), press);
        EXPECT_EQ(QApplication::focusWidget(), control(*d, CTfwagerVoteDlg::IDC_VOTE))
            << "the keyboard is back on 投票 after press " << press;
    }
    EXPECT_EQ(d->lines().size(), 2u);
    EXPECT_TRUE(votes().empty());
    d->item(CTfwagerVoteDlg::IDC_CLOSE)->set_focus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    guitest::app().process_events();
    ASSERT_EQ(dialog(), d) << "No keeps the dialog";
    EXPECT_EQ(texts_with("一覧に投票していない"), std::vector<std::string>{kDrop});
    EXPECT_EQ(d->lines().size(), 2u);
    vote_shot(*d, "vote_keys_kept.png");
    answer = nullptr;  // Yes
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    guitest::app().process_events();
    EXPECT_EQ(dialog(), nullptr) << "Yes closes it";
    EXPECT_EQ(texts_with("一覧に投票していない").size(), 2u);
}

// On a real X server with openbox and the keyboard alone: Tab round to 投票,
// Space, Enter at the confirmation; again Space and Enter; Tab to 閉じる,
// Space and Enter at its question; Alt+F4 and Enter at the same question;
// Esc. The list is there at the end, the dialog hidden, and nothing was
// sent.
TEST_F(VoteKeys, OnXByKeysAloneTheListStaysUntilTheUserDropsIt) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTfwagerVoteDlg* d = with_two_lines("vote-keys-x11");
    ASSERT_TRUE(d);
    // The boxes shown as the program shows them, answered by the keys.
    answer = [&](const std::string& t, unsigned f) {
        return ui::message_box(dialog(), t, "確認", f);
    };
    QWidget* w = d->widget();
    QWidget* vote = control(*d, CTfwagerVoteDlg::IDC_VOTE);
    QWidget* close = control(*d, CTfwagerVoteDlg::IDC_CLOSE);
    auto box_says = [](const char* part) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
        return box && box->isVisible() && box->text().contains(QString::fromStdString(win::cp932_to_utf8(part)));
    };
    auto on = [&](QWidget* c) { return QApplication::activeWindow() == w && QApplication::focusWidget() == c; };
    testsupport::XKeys keys;
    keys.then("the dialog shown", [&] { return w->windowHandle() && w->windowHandle()->isExposed(); },
              {"windowactivate", "--sync", std::to_string(w->winId())});
    keys.then("the dialog active", [&] { return QApplication::activeWindow() == w; }, {});
    keys.tab_until("Tab to 投票", [&] { return on(vote); });
    // The screen as the user sees it.
    auto screen_shot = [](const std::string& name) {
        guitest::app().process_events();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((guitest::artefact_dir("vote") / name).string())));
    };
    for (int press = 1; press <= 2; ++press) {
        keys.then("投票 with the keyboard", [&] { return on(vote); }, {"key", "space"}, [&, press] {
            if (press == 2) screen_shot("vote_keys_x11_back_on_vote.png");
        });
        keys.then("the confirmation", [&] { return box_says("以下の条件で投票"); }, {"key", "Return"}, [&, press] {
            if (press == 1) screen_shot("vote_keys_x11_confirm.png");
        });
    }
    keys.tab_until("Tab to 閉じる", [&] { return on(close); });
    keys.then("閉じる with the keyboard", [&] { return on(close); }, {"key", "space"});
    keys.then("the question before the list goes", [&] { return box_says("一覧に投票していない"); }, {"key", "Return"},
              [&] { screen_shot("vote_keys_x11_close_question.png"); });
    keys.then("the dialog again", [&] { return on(close); }, {}, [&] { vote_shot(*d, "vote_keys_x11_after.png"); });
    // The close box (openbox's Alt+F4) asks the same; Esc hides the dialog
    // with its list.
    keys.then("the dialog with the keyboard", [&] { return on(close); }, {"key", "alt+F4"});
    keys.then("the question again", [&] { return box_says("一覧に投票していない"); }, {"key", "Return"});
    keys.then("the dialog once more", [&] { return on(close); }, {"key", "Escape"});
    keys.then("the dialog hidden", [&] { return !w->isVisible(); }, {});
    ASSERT_TRUE(keys.run());
    ASSERT_EQ(dialog(), d);
    EXPECT_EQ(d->lines().size(), 2u);
    EXPECT_EQ(texts_with("以下の条件で投票").size(), 2u);
    EXPECT_EQ(texts_with("一覧に投票していない"), (std::vector<std::string>{kDrop, kDrop}));
    EXPECT_TRUE(votes().empty());
}

// On a real X server with openbox, by the keys: Tab to 投票, Space, Y at
// the confirmation; while the service holds the answer, Alt+F4 on the main
// window, whose close is refused in a box. The answer, let go as the box
// stands, is settled beneath it (the book holds both bets, the kept file
// and the list hold none) before Enter answers the box; the result shows
// after it, and the program stays.
TEST_F(VoteKeys, OnXTheAnswerIsSettledUnderTheRefusedCloseAndShownAfterIt) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTfwagerVoteDlg* d = with_two_lines("vote-keys-x11-answer");
    ASSERT_TRUE(d);
    wagertest::Service::setting("TimeoutLadder", "60000");
    answer = [&](const std::string& t, unsigned f) {
        ui::Window* over =
            t.find("終了できません") != std::string::npos ? static_cast<ui::Window*>(&frame()) : dialog();
        return ui::message_box(over, t, "", f);
    };
    service->cmd("HOLD /pw_070_i.cgi");
    QWidget* w = d->widget();
    QWidget* main = frame().widget();
    QWidget* vote = control(*d, CTfwagerVoteDlg::IDC_VOTE);
    auto box_says = [](const char* part) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
        return box && box->isVisible() && box->text().contains(QString::fromStdString(win::cp932_to_utf8(part)));
    };
    auto on = [&](QWidget* c) { return QApplication::activeWindow() == w && QApplication::focusWidget() == c; };
    auto settled = [&] {
        return book().size() == 2 && !fs::exists(win::to_fs_path(get_user_folder() + "kvoteunk.dat")) &&
               d->lines().empty();
    };
    bool under_box = false;
    std::size_t results_under_box = 99;
    testsupport::XKeys keys;
    keys.then("the dialog shown", [&] { return w->windowHandle() && w->windowHandle()->isExposed(); },
              {"windowactivate", "--sync", std::to_string(w->winId())});
    keys.then("the dialog active", [&] { return QApplication::activeWindow() == w; }, {});
    keys.tab_until("Tab to 投票", [&] { return on(vote); });
    keys.then("投票 with the keyboard", [&] { return on(vote); }, {"key", "space"});
    keys.then("the confirmation", [&] { return box_says("以下の条件で投票"); }, {"key", "y"});
    keys.then("the request held at the service", [&] { return votes().size() == 1 && d->voting(); },
              {"windowactivate", "--sync", std::to_string(main->winId())});
    keys.then("the main window active", [&] { return QApplication::activeWindow() == main; }, {"key", "alt+F4"});
    keys.then(
        "the close refused in a box", [&] { return box_says("TFWAGER投票の実行中は終了できません。"); }, {},
        [&] { EXPECT_EQ(service->cmd("RELEASE /pw_070_i.cgi"), "OK"); });
    keys.then(
        "the answer settled under the box",
        [&] { return settled() && box_says("TFWAGER投票の実行中は終了できません。"); }, {"key", "Return"},
        [&] {
            under_box = true;
            results_under_box = results.size();
            guitest::app().process_events();
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(
                (guitest::artefact_dir("vote") / "vote_keys_x11_answer_under_box.png").string())));
        });
    keys.then("the vote's end", [&] { return !d->voting(); }, {});
    ASSERT_TRUE(keys.run());
    EXPECT_TRUE(under_box);
    EXPECT_EQ(results_under_box, 0u) << "no result while the box stood";
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(texts_with("TFWAGER投票の実行中は終了できません。").size(), 1u);
    EXPECT_TRUE(frame().is_created()) << "the close was refused";
    EXPECT_EQ(book().size(), 2u);
}

// The main window's close with lines not voted in the vote dialog (hidden
// with its list, as Esc leaves it): its menu's exit and the close message
// (the window manager's close) ask the dialog's question first, captioned
// with the suite's name, No by default; No keeps the program and the list,
// Yes ends the program.
TEST_F(VoteKeys, TheMainWindowsCloseAsksAboutTheLinesNotVotedFirst) {
    CTfwagerVoteDlg* d = with_two_lines("vote-frame-close");
    ASSERT_TRUE(d);
    d->show(ui::sw::hide);
    // Counted where a frame gone at the case's end finds it too.
    auto closes = std::make_shared<int>(0);
    frame().closed = [closes] { ++*closes; };
    int reply = win::id_no;
    answer = [&](const std::string&, unsigned) { return reply; };
    for (const char* how : {"menu", "close"}) {
        SCOPED_TRACE(how);
        folder->boxes.clear();
        if (std::string(how) == "menu") frame().run_command(ui::cmd::app_exit);
        else frame().send(ui::msg::close);
        guitest::app().process_events();
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, kProgramDrop);
        EXPECT_EQ(folder->boxes[0].caption, suite_name);
        EXPECT_EQ(folder->boxes[0].flags & win::mb_defmask, win::mb_defbutton2);
        ASSERT_TRUE(frame().is_created()) << "No keeps the program";
        EXPECT_EQ(dialog(), d);
        EXPECT_EQ(d->lines().size(), 2u) << "and the list";
    }
    reply = win::id_yes;
    frame().send(ui::msg::close);
    guitest::app().process_events();
    EXPECT_EQ(*closes, 1) << "Yes ends the program";
    EXPECT_TRUE(votes().empty());
}

// On a real X server with openbox, by keys: Alt+F4 on the main window asks
// the vote dialog's question; Enter (its default, No) keeps the program
// and the list; Alt+F4 again and Y (はい(&Y)) end the program.
TEST_F(VoteKeys, OnXAltF4OnTheMainWindowAsksFirstAndNoKeepsTheList) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTfwagerVoteDlg* d = with_two_lines("vote-frame-close-x11");
    ASSERT_TRUE(d);
    d->show(ui::sw::hide);
    // Counted where a frame gone at the case's end finds it too.
    auto closes = std::make_shared<int>(0);
    frame().closed = [closes] { ++*closes; };
    answer = [&](const std::string& t, unsigned f) { return ui::message_box(&frame(), t, suite_name, f); };
    QWidget* w = frame().widget();
    auto asks = [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
        return box && box->isVisible() &&
               box->text().contains(QString::fromStdString(win::cp932_to_utf8("投票ダイアログの一覧に")));
    };
    testsupport::XKeys keys;
    keys.then("the main window shown", [&] { return w->windowHandle() && w->windowHandle()->isExposed(); },
              {"windowactivate", "--sync", std::to_string(w->winId())});
    keys.then("the main window active", [&] { return QApplication::activeWindow() == w; }, {"key", "alt+F4"});
    keys.then("the question", asks, {"key", "Return"}, [] {
        guitest::app().process_events();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((guitest::artefact_dir("vote") / "vote_frame_close_x11.png").string())));
    });
    keys.then("the main window again", [&] { return QApplication::activeWindow() == w; }, {"key", "alt+F4"});
    keys.then("the question again", asks, {"key", "y"});
    ASSERT_TRUE(keys.run());
    ASSERT_TRUE(guitest::app().run_until([&] { return *closes == 1; }, 30000)) << "Y ends the program";
    EXPECT_EQ(texts_with("投票ダイアログの一覧に"), (std::vector<std::string>{kProgramDrop, kProgramDrop}));
    EXPECT_TRUE(votes().empty());
}

}  // namespace
