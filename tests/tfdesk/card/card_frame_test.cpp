// The race-card window: its four ways of opening, titles and kinds, the
// enabling and check marks of its commands by card type, next and previous
// race, the runner-count limits, the odds display state, the sale check and
// the betting service's odds and weights, refresh, the races of the day, the
// summary page and the header text.
#include "card_fixture.h"
#include "held_server.h"
#include "net/inet.h"
#include "server_wait_window.h"
#include "sql_rows.h"
#include "tfcore/KRaceList.h"
#include "zq_odbc.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/requests.h"
#include "tfdesk/prediction/triyosou.h"
#include "tflogic/checklist.h"
#include "tfmatrix.h"
#include "tfwager.h"
#include "ui/menu.h"
#include "win/registry.h"
#include "wm_close.h"
#include "x_pinger.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

class DeskCardFrame : public CardTest {};

// The first race of the world's last day that the betting cache sells.
std::string race_on_sale() {
    std::vector<WagerBetRace> races(240);
    int n = TFWAGER_GetBetRaces(0, 2009, "", "", "", "", races.data(), 240);
    for (int i = 0; i < n; ++i) {
        const WagerBetRace& r = races[static_cast<std::size_t>(i)];
        if (r.runners == 0 || r.state == 2) continue;
        std::string place = racecourse_of_bet_place(r.place);
        char code[16];
        std::snprintf(code, sizeof code, "%s20090125%02d", place.c_str(), r.race);
        return code;
    }
    return {};
}

TEST_F(DeskCardFrame, EveryWayOfOpeningGivesItsKindAndTitle) {
    start_card("card-open");
    // From a code.
    CDenmaFrame* a = open(cardworld::odds_race);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_kind, 5);
    EXPECT_EQ(a->m_key, cardworld::odds_race);
    EXPECT_EQ(a->m_title, "<出馬表>2009 1東2 1R オッズテスト");
    EXPECT_EQ(a->m_bNoMemo, 0);
    // The same race again activates it.
    EXPECT_EQ(send(WM_OPEN_DENMA, cardworld::odds_race), 0);
    EXPECT_EQ(frame().zq_children().size(), 1u);
    // A code without a card opens nothing and says nothing.
    EXPECT_EQ(send(WM_OPEN_DENMA, "002009123101"), 0);
    EXPECT_EQ(frame().zq_children().size(), 1u);
    EXPECT_TRUE(folder->boxes.empty());

    // A special-registration record (mode 2): kind 22 beside the kind 5
    // window of the same race.
    CDenmaFrame* card5 = open(cardworld::special_3);
    ASSERT_NE(card5, nullptr);
    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_NE(sp, nullptr);
    EXPECT_NE(sp, card5);
    EXPECT_EQ(sp->m_kind, 22);
    EXPECT_EQ(sp->m_fromRecord, 1);
    EXPECT_EQ(sp->m_bNoMemo, 1);
    EXPECT_EQ(sp->m_title.rfind("<(特)出馬表>", 0), 0u) << sp->m_title;
    EXPECT_EQ(sp->m_denma->mode, 2);
    EXPECT_EQ(card(5, cardworld::special_3), card5);

    // A hypothetical card: its own caption, no memo.
    CDenmaFrame* h = open_hypothetical(5, "想定テスト");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_kind, 5);
    EXPECT_EQ(h->m_title, "<(想)出馬表>想定テスト");
    EXPECT_EQ(h->m_bNoMemo, 1);
    EXPECT_EQ(h->m_denma->mode, 1);
    ASSERT_TRUE(h->m_spDenma);
}

TEST_F(DeskCardFrame, AListEntryOpensItsCard) {
    start_card("card-open-list");
    // The dialog's row of the race, as the day object makes it.
    void* recs = get_denma2code(cardworld::plain_race.c_str());
    ASSERT_EQ(get_rec_size(recs), 1);
    KRaceList row(&program->m_db, static_cast<_tagRACEDREC*>(recs));
    release_data(recs);
    std::string code = row.getcode();
    EXPECT_EQ(
        frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), reinterpret_cast<ui::LParam>(&row)), 1);
    CDenmaFrame* f = card(5, cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_title, "<出馬表>2009 1京2 2R 平凡テスト");
}

// Enabled (E) and checked (C) by card type: a registered card with odds,
// one without, a hypothetical card and a special registration.
TEST_F(DeskCardFrame, EnablingAndChecksByCardType) {
    start_card("card-enabling");
    set_inet_id("AB12CD34");
    CDenmaFrame* with_odds = open(cardworld::odds_race);
    CDenmaFrame* without = open(cardworld::training_race);
    CDenmaFrame* made = open_hypothetical(16, "想定十六頭");
    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_TRUE(with_odds && without && made && sp);
    struct Row {
        int id;
        const char* name;
        bool odds, plain, hypothetical, special;
    };
    const Row rows[] = {
        {ID_REFRESH, "更新", true, true, false, false},
        {ID_DENMA_RESULT, "成績", true, true, false, false},
        {ID_DENMA_DAYS, "レース", true, true, false, false},
        {ID_DENMA_NEWSPAPER, "新聞印刷", true, true, false, false},
        {ID_DENMA_YOSOU, "予想", true, true, true, true},
        {ID_DENMA_TRIWIZARD, "３連単ｳｨｻﾞｰﾄﾞ", true, true, true, true},
        {ID_DENMA_SCRATCH, "取消・乗替", true, true, false, false},
        {ID_DENMA_PREV, "前のレース", true, true, false, false},
        {ID_DENMA_NEXT, "次のレース", true, true, false, false},
        {ID_DENMA_MAKE_SP, "想定出馬表作成", false, false, false, true},
        {ID_DENMA_TOTAL, "出馬表集計", true, true, true, false},
        {ID_DENMA_USERMARK, "ユーザ予想印", true, true, false, false},
        // More than 12 runners with odds: none of these.
        {ID_DENMA_RECOMMEND, "推奨買い目", false, false, false, false},
        {ID_DENMA_BETCHECK, "買い目チェック", true, true, false, false},
        // Not on sale in the betting cache.
        {ID_TFWAGER_ODDS, "TFWAGERオッズ", false, false, false, false},
        {ID_DENMA_ODDSSIM, "ｵｯｽﾞｼﾐｭﾚｰﾀ", true, true, true, true},
        {ID_DENMA_GOING_FIRST + 2, "馬場 重", true, true, true, true},
        {ID_DENMA_VSCOURSE_FIRST, "対戦表 全レース", true, true, true, false},
        {ID_DENMA_VSALONE, "対戦馬のいない", true, true, true, false},
        // No betting-service odds: none of their kinds.
        {ID_DENMA_ODDSKIND_FIRST + 2, "単複＋ワイド", false, false, false, false},
        {ID_DENMA_ODDSKIND_FIRST + 5, "単複＋３連単", false, false, false, false},
        {ID_DENMA_ODDSORDER_FIRST, "番号順", true, false, false, false},
        {ID_DENMA_AXIS_FIRST, "軸 1", false, false, false, false},
        {ID_DENMA_AXISFINISH_FIRST, "軸着順", false, false, false, false},
        {raceday_command(0, 1), "この日のレース", true, true, true, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(enabled_on(*with_odds, r.id), r.odds) << r.name;
        EXPECT_EQ(enabled_on(*without, r.id), r.plain) << r.name;
        EXPECT_EQ(enabled_on(*made, r.id), r.hypothetical) << r.name;
        EXPECT_EQ(enabled_on(*sp, r.id), r.special) << r.name;
    }
    // Checks: the going and the head-to-head filter on every card; the odds
    // kind and order only with odds (no quinella odds: 単複＋枠連 first).
    for (CDenmaFrame* f : {with_odds, without, made, sp}) {
        EXPECT_EQ(checked_on(*f, ID_DENMA_GOING_FIRST), 1);
        EXPECT_EQ(checked_on(*f, ID_DENMA_GOING_FIRST + 1), 0);
    }
    // Quinella and bracket-quinella odds as the card's odds have them; the
    // kind shown first is quinella when there is one.
    EXPECT_EQ(enabled_on(*with_odds, ID_DENMA_ODDSKIND_FIRST), with_odds->m_hasUmaren != 0);
    EXPECT_EQ(enabled_on(*with_odds, ID_DENMA_ODDSKIND_FIRST + 1), with_odds->m_hasWakuren != 0);
    EXPECT_EQ(with_odds->m_oddsKind, with_odds->m_hasUmaren ? 0 : 1);
    EXPECT_EQ(checked_on(*with_odds, ID_DENMA_ODDSKIND_FIRST + with_odds->m_oddsKind), 1);
    for (int k : {static_cast<int>(ID_DENMA_ODDSKIND_FIRST), ID_DENMA_ODDSKIND_FIRST + 1})
        EXPECT_FALSE(enabled_on(*without, k)) << "no odds";
    EXPECT_EQ(checked_on(*with_odds, ID_DENMA_ODDSORDER_FIRST), 1);
    EXPECT_EQ(checked_on(*with_odds, ID_DENMA_AXISFINISH_FIRST), 1);
    EXPECT_EQ(checked_on(*without, ID_DENMA_ODDSKIND_FIRST), 0) << "no odds, no check";
    EXPECT_EQ(checked_on(*without, ID_DENMA_ODDSORDER_FIRST), 0);
    EXPECT_EQ(checked_on(*without, ID_DENMA_AXIS_FIRST), 0);
    // A going chosen is checked and the others not.
    run(without, ID_DENMA_GOING_FIRST + 3);
    EXPECT_EQ(without->m_going, 3);
    EXPECT_EQ(checked_on(*without, ID_DENMA_GOING_FIRST + 3), 1);
    EXPECT_EQ(checked_on(*without, ID_DENMA_GOING_FIRST), 0);
    run(without, ID_DENMA_VSALONE);
    EXPECT_EQ(checked_on(*without, ID_DENMA_VSALONE), without->m_vsHideAlone ? 1 : 0);

    // A race the betting cache sells: the odds and weight fetch is offered
    // with an INET-ID, and not without.
    std::string sale = race_on_sale();
    ASSERT_FALSE(sale.empty()) << "the world's betting cache sells no race";
    CDenmaFrame* sold = open(sale);
    ASSERT_NE(sold, nullptr);
    EXPECT_EQ(sold->m_onSale, 1);
    EXPECT_NE(sold->m_saleFlags, 0);
    EXPECT_TRUE(enabled_on(*sold, ID_TFWAGER_ODDS));
    set_inet_id("");
    EXPECT_FALSE(enabled_on(*sold, ID_TFWAGER_ODDS));
    EXPECT_TRUE(enabled_on(*sold, ID_DENMA_RECOMMEND) == (sold->m_denma->gethorsecount() > 12));
}

TEST_F(DeskCardFrame, PreviousOnRaceOneAndNextOnRaceTwelveDoNothing) {
    start_card("card-prevnext");
    CDenmaFrame* first = open(cardworld::four_places_day_code("08", 1));
    ASSERT_NE(first, nullptr);
    run(first, ID_DENMA_PREV);
    EXPECT_EQ(frame().zq_children().size(), 1u);
    run(first, ID_DENMA_NEXT);
    ASSERT_NE(card(5, cardworld::four_places_day_code("08", 2)), nullptr);
    CDenmaFrame* last = open(cardworld::four_places_day_code("08", 12));
    ASSERT_NE(last, nullptr);
    std::size_t n = frame().zq_children().size();
    run(last, ID_DENMA_NEXT);
    EXPECT_EQ(frame().zq_children().size(), n);
    run(last, ID_DENMA_PREV);
    EXPECT_NE(card(5, cardworld::four_places_day_code("08", 11)), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
}

// Over 99 runners the prediction is refused; over 32 it asks first; over
// 28 the wizard is refused. Past the checks the prediction asks for a
// theory (none is stored) and the wizard opens.
TEST_F(DeskCardFrame, RunnerLimitsOfThePredictionAndTheWizard) {
    start_card("card-limits");
    const std::string refused = "出走99頭以上のレースは予想できません。";
    const std::string ask = "多頭数の予想には実行に時間がかかる場合があります。\n続行しますか？";
    // Past the checks the request asks for the theory: the world stores none.
    const std::string yosou =
        "ﾕｰｻﾞ理論が設定されていないため、実行できません。\n理論を作成後、改めて実行してください。";
    const std::string wizard_refused = "出走28頭以上のレースは予想できません。";
    struct Case {
        int runners;
        std::vector<std::string> predict, wizard;
    };
    // 28 runners: the wizard opens (cancelled here) and says nothing.
    const Case cases[] = {
        {28, {yosou}, {}},
        {29, {yosou}, {wizard_refused}},
        {32, {yosou}, {wizard_refused}},
        {33, {ask, yosou}, {wizard_refused}},
        {99, {ask, yosou}, {wizard_refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runners);
        CDenmaFrame* f = open_hypothetical(c.runners, ("想定" + std::to_string(c.runners)).c_str());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->m_denma->gethorsecount(), c.runners);
        folder->boxes.clear();
        run(f, ID_DENMA_YOSOU);
        EXPECT_EQ(box_texts(), c.predict);
        folder->boxes.clear();
        bool opened = false;
        if (c.wizard.empty())
            desktest::when_open<CTriWizard>([&](CTriWizard& w) {
                opened = true;
                w.press_button(ui::psbtn::cancel);
            });
        run(f, ID_DENMA_TRIWIZARD);
        EXPECT_EQ(box_texts(), c.wizard);
        EXPECT_EQ(opened, c.wizard.empty());
        guitest::app().process_events();
    }
    // 100 runners (a special registration): refused, nothing asked.
    CDenmaFrame* sp = open_special(cardworld::special_100);
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->m_denma->gethorsecount(), 100);
    folder->boxes.clear();
    run(sp, ID_DENMA_YOSOU);
    EXPECT_EQ(box_texts(), std::vector<std::string>{refused});
    // No to the question stops the prediction.
    CDenmaFrame* f = open_hypothetical(40, "想定四十");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> asked;
    auto previous = win::set_message_box_hook([&](void*, std::string_view text, std::string_view, unsigned) {
        asked.emplace_back(text);
        return win::id_no;
    });
    run(f, ID_DENMA_YOSOU);
    win::set_message_box_hook(previous);
    EXPECT_EQ(asked, std::vector<std::string>{ask});
}

TEST_F(DeskCardFrame, TrifectaOddsKindPutsTheAxisBackOnHorseOne) {
    start_card("card-axis");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    f->m_oddsKind = 5;
    f->m_axis = 4;
    run(f, ID_DENMA_ODDSKIND_FIRST + 5);
    EXPECT_EQ(f->m_oddsKind, 5);
    EXPECT_EQ(f->m_axis, 0) << "even when the kind was already chosen";
    f->m_axis = 4;
    run(f, ID_DENMA_ODDSKIND_FIRST + 4);
    EXPECT_EQ(f->m_oddsKind, 4);
    EXPECT_EQ(f->m_axis, 0);
    f->m_axis = 4;
    run(f, ID_DENMA_ODDSKIND_FIRST);
    EXPECT_EQ(f->m_oddsKind, 0);
    EXPECT_EQ(f->m_axis, 4) << "other kinds keep the axis";
    run(f, ID_DENMA_ODDSKIND_FIRST);
    EXPECT_EQ(f->m_oddsKind, 0);
    // The axis items follow the kind and order.
    f->m_oddsKind = 4;
    f->m_oddsOrder = 0;
    EXPECT_TRUE(enabled_on(*f, ID_DENMA_AXIS_FIRST + 7)) << "horse 8 of 8";
    EXPECT_FALSE(enabled_on(*f, ID_DENMA_AXIS_FIRST + 8)) << "no horse 9";
    EXPECT_FALSE(enabled_on(*f, ID_DENMA_AXISFINISH_FIRST)) << "trio: no axis finish";
    f->m_oddsKind = 5;
    EXPECT_TRUE(enabled_on(*f, ID_DENMA_AXISFINISH_FIRST));
    f->m_oddsOrder = 1;
    EXPECT_FALSE(enabled_on(*f, ID_DENMA_AXIS_FIRST));
    EXPECT_FALSE(enabled_on(*f, ID_DENMA_AXISFINISH_FIRST));
}

TEST(DeskCardFrameKinds, OddsKindsFollowTheChoicesAndTheRacesSaleFlags) {
    struct Case {
        const char* name;
        WagerChoice choice;
        int sale;
        int kinds;
    };
    WagerChoice all{true, true, true, true, true, false};
    const Case cases[] = {
        {"everything on sale", all, 0xFF, 0x3F},
        {"no trio: no quinella and wide", all, 0xFF & ~0x10, 0x39},
        {"no wide: no quinella and wide", all, 0xFF & ~0x08, 0x39},
        {"no trifecta", all, 0xFE, 0x1F},
        {"nothing on sale", all, 0, 0x19},
        {"win only", {true, false, false, false, false, false}, 0, 0x01},
        {"nothing chosen", {}, 0xFF, 0},
        {"trifecta not sold, alone", {false, false, false, false, true, false}, 0x18, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wager_odds_kinds(c.choice, c.sale), c.kinds) << c.name;
}

// The fetch: no INET-ID, a race code the service's key cannot be made of,
// a service that has no odds, and one that has them (the card opened again
// in place of the old window).
TEST_F(DeskCardFrame, TheOddsAndWeightFetchSaysWhatFailedAndOpensTheCardAgain) {
    start_card("card-fetch");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    WagerChoice choice{true, true, true, true, true, true};
    folder->boxes.clear();
    EXPECT_FALSE(f->fetch_wager_data(choice));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"INET-IDが設定されていません。処理を中断します。"});

    set_inet_id("AB12CD34");
    // A key the service's race code cannot be made of.
    CDenmaFrame* other = open(cardworld::plain_race);
    ASSERT_NE(other, nullptr);
    other->m_key = "XX2009020102";
    folder->boxes.clear();
    EXPECT_FALSE(other->fetch_wager_data(choice));
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text.rfind("TFWAGERコードの作成に失敗しました。\n", 0), 0u)
        << win::cp932_to_utf8(folder->boxes[0].text);
    EXPECT_GT(folder->boxes[0].text.size(), std::strlen("TFWAGERコードの作成に失敗しました。\n"))
        << "with the client's reason";
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconinformation);

    // The loopback betting service: the race not published.
    testsupport::PeerProcess peer({"/usr/bin/python3",
                                   std::string(TURFORA_SOURCE_DIR) + "/tests/tfwager/peer/betting_service.py",
                                   (folder->root / "peer").string()});
    {
        win::RegKey key;
        key.create("Software\\turfora\\TFWAGER");
        key.set_string("InfoServer", "https://127.0.0.1:" + peer.value("port"));
        key.set_string("VoteServer", "https://127.0.0.1:" + peer.value("port"));
    }
    net::set_ca_file(peer.value("ca"));
    char key[32] = {};
    ASSERT_NE(TFWAGER_NordaCode2TFWAGERCode(key, cardworld::odds_race.c_str(), "01", "02", "08"), 0);
    // The service's short code of the race: place, year, meeting, day and
    // race, one character each.
    auto one = [](const char* two) { return two[0] == '0' ? two[1] : static_cast<char>(two[1] + 49); };
    std::string short_code{one(key + 8), key[2], key[3], one(key + 10), one(key + 12), one(key + 14)};
    auto cmd = [&](const std::string& c) {
        peer.write_line(c);
        return peer.read_line();
    };
    ASSERT_EQ(cmd("RACE " + short_code + " 8 - N 1500"), "OK");
    folder->boxes.clear();
    f->m_saleFlags = 0xFF;
    EXPECT_FALSE(f->fetch_wager_data(choice));
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text.rfind("TFWAGERオッズの取得に失敗しました。\n", 0), 0u);
    EXPECT_EQ(card(5, cardworld::odds_race), f) << "not opened again";

    // Published: odds and weights fetched, the card opened again at the old
    // one's place; the old window closes after the call.
    ASSERT_EQ(cmd("RACE " + short_code + " 8 - 0 1500"), "OK");
    folder->boxes.clear();
    ui::Handle old = f->handle();
    EXPECT_TRUE(f->fetch_wager_data(choice));
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_NE(ui::Window::from_handle(old), nullptr) << "still there when the call returns";
    ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(old) == nullptr; }));
    CDenmaFrame* again = card(5, cardworld::odds_race);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->handle(), old);
    peer.stop();
}

// The betting service's place taken by a loopback server that accepts and
// never answers, with the client's ladder of time-outs.
void serve_from_held(const testsupport::HeldServer& held, const char* ladder) {
    win::RegKey key;
    key.create("Software\\turfora\\TFWAGER");
    key.set_string("InfoServer", "https://127.0.0.1:" + std::to_string(held.port()));
    key.set_string("VoteServer", "https://127.0.0.1:" + std::to_string(held.port()));
    key.set_string("TimeoutLadder", ladder);
}

// The fetch waits off the window's thread under the wait's window: 中止
// clicked or Esc typed while the server holds the request ends it at once
// with nothing said and the card as it was; a server that never answers
// ends with the client's time-out words.
TEST_F(DeskCardFrame, TheOddsFetchWaitsOffTheWindowsThreadAndStops) {
    start_card("card-fetch-wait");
    set_inet_id("AB12CD34");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    f->m_saleFlags = 0xFF;
    WagerChoice choice{true, true, true, true, true, true};
    enum class Stop { button, esc };
    struct Case {
        const char* name;
        Stop how;
    };
    for (const Case c : {Case{"中止", Stop::button}, Case{"Esc", Stop::esc}}) {
        testsupport::HeldServer held;
        serve_from_held(held, "60000");
        folder->boxes.clear();
        bool looked = false;
        testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
            looked = true;
            QPushButton* stop = testsupport::stop_button(w);
            ASSERT_NE(stop, nullptr) << c.name;
            EXPECT_EQ(w.item(ui::id::cancel)->text(), "中止");
            if (c.how == Stop::button) {
                EXPECT_TRUE(card_shot(w, "fetch_wait.png"));
                stop->click();
            } else {
                testsupport::press_key(w, Qt::Key_Escape);
            }
        });
        ui::Handle old = f->handle();
        EXPECT_FALSE(f->fetch_wager_data(choice)) << c.name;
        EXPECT_TRUE(looked) << c.name;
        EXPECT_TRUE(folder->boxes.empty()) << c.name << ": " << (folder->boxes.empty() ? "" : win::cp932_to_utf8(folder->boxes[0].text));
        EXPECT_EQ(held.accepted(), 1) << c.name << ": no request after the stop";
        guitest::app().process_events();
        EXPECT_EQ(card(5, cardworld::odds_race), f) << c.name << ": not opened again";
        EXPECT_EQ(f->handle(), old);
    }
    // Never answered: the client's two rungs, then its words.
    testsupport::HeldServer held;
    serve_from_held(held, "200,400");
    folder->boxes.clear();
    bool shown = false;
    testsupport::when_waiting({}, [&](ui::Dialog&) { shown = true; });
    EXPECT_FALSE(f->fetch_wager_data(choice));
    EXPECT_TRUE(shown);
    EXPECT_EQ(held.accepted(), 2);
    ASSERT_EQ(folder->boxes.size(), 1u);
    const std::string said = folder->boxes[0].text;
    EXPECT_EQ(said.rfind("TFWAGERオッズの取得に失敗しました。\nTFWAGERサーバとの通信に失敗しました [CODE=12002]", 0), 0u)
        << win::cp932_to_utf8(said);
    EXPECT_EQ(card(5, cardworld::odds_race), f);
}

// On a real X server with openbox: the main window answers every ping of
// the window manager within a second while the card's fetch waits for a
// server that never answers, to its time-out.
TEST_F(DeskCardFrame, EveryPingIsAnsweredWhileTheOddsFetchWaits) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (!fs::exists(testsupport::xping_program())) GTEST_SKIP() << "xping was not built";
    start_card("card-fetch-ping");
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    set_inet_id("AB12CD34");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    f->m_saleFlags = 0xFF;
    ASSERT_TRUE(loop_until(
        [&] { return frame().widget()->windowHandle() && frame().widget()->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger pinger({"--threshold", "1000", "--each", std::to_string(frame().widget()->winId())});
    ASSERT_TRUE(loop_until([&] { return pinger.answers() >= 5; }, 30000));
    testsupport::HeldServer held;
    serve_from_held(held, "3000");
    folder->boxes.clear();
    const int before = pinger.answers();
    WagerChoice choice{true, true, true, true, true, true};
    EXPECT_FALSE(f->fetch_wager_data(choice));
    EXPECT_GE(pinger.answers() - before, 10) << "the pings of three seconds were answered meanwhile";
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_NE(folder->boxes[0].text.find("[CODE=12002]"), std::string::npos) << win::cp932_to_utf8(folder->boxes[0].text);
    const int after = pinger.answers();
    ASSERT_TRUE(loop_until([&] { return pinger.answers() >= after + 3; }, 30000));
    pinger.expect_answered_within_a_second();
}

// 更新 replaces the window that asks for it; the old one closes only after
// the command's handler has returned (under the sanitizers a close inside
// the handler is a use after free).
TEST_F(DeskCardFrame, RefreshFromItsOwnCommandReplacesTheWindowAfterTheHandler) {
    start_card("card-refresh");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    f->m_going = 2;
    ui::Rect place = f->frame_rect();
    ui::Handle old = f->handle();
    run(f, ID_REFRESH);
    ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(old) == nullptr; }));
    auto kids = frame().zq_children();
    ASSERT_EQ(kids.size(), 1u);
    auto* now = dynamic_cast<CDenmaFrame*>(kids[0]);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_key, cardworld::training_race);
    EXPECT_EQ(now->frame_rect(), place);
    EXPECT_EQ(now->m_going, 0) << "a new window with its own display state";
}

// A day of four racecourses: every item of この日のレース opens its card,
// the fourth racecourse's included (whose items ran into other commands'
// numbers before they had a range of their own).
TEST_F(DeskCardFrame, EveryRaceOfAFourRacecourseDayOpensFromTheMenu) {
    start_card("card-raceday");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->m_menu);
    ui::Menu* extension = f->m_menu->sub_menu(7);
    ASSERT_NE(extension, nullptr);
    ui::Menu* day = nullptr;
    for (int i = 0; i < extension->count(); ++i)
        if (extension->at(i).text == "この日のレース") day = extension->sub_menu(i);
    ASSERT_NE(day, nullptr);
    struct Place {
        const char* name;
        const char* code;
        std::vector<int> races;
    };
    const std::vector<Place> places = {{"京都", "00", {1, 2}},
                                       {"東京", "04", {1}},
                                       {"中山", "05", {1}},
                                       {"札幌", "08", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
    ASSERT_EQ(day->count(), 4);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(places[p].name);
        EXPECT_EQ(day->at(p).text, places[p].name);
        ui::Menu* races = day->sub_menu(p);
        ASSERT_NE(races, nullptr);
        ASSERT_EQ(races->count(), static_cast<int>(places[p].races.size()));
        for (int k = 0; k < races->count(); ++k) {
            int r = places[p].races[static_cast<std::size_t>(k)];
            EXPECT_EQ(races->at(k).text, std::to_string(r) + "R");
            int id = races->item_id(k);
            EXPECT_EQ(id, raceday_command(p, r));
            run(f, id);
            EXPECT_NE(card(5, cardworld::four_places_day_code(places[p].code, r)), nullptr) << r << "R";
        }
    }
    EXPECT_TRUE(folder->boxes.empty());
    // A hypothetical card has the shared menu and no race of a day.
    CDenmaFrame* h = open_hypothetical(3, "想定三頭");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->m_menu);
    EXPECT_EQ(h->m_raceDays, nullptr);
}

TEST(DeskCardFrameIds, RaceDayItemsHaveARangeOfTheirOwn) {
    std::vector<int> ids;
    for (int p = 0; p < 10; ++p)
        for (int r = 1; r <= 12; ++r) {
            int id = raceday_command(p, r);
            ids.push_back(id);
            int place = -1, race = -1;
            ASSERT_TRUE(raceday_of_command(id, place, race));
            EXPECT_EQ(place, p);
            EXPECT_EQ(race, r);
        }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 120u);
    // None of them is another command of the card or the frame.
    const int others[] = {
        ID_TFWAGER_ODDS, ID_DENMA_ODDSSIM,  ID_DENMA_BETCHECK,  ID_DENMA_AXISFINISH_FIRST, 33000,
        33051,           ID_DENMA_USERMARK, ID_DENMA_RECOMMEND, ID_PERIOD_YEAR_BASE,       ID_PERIOD_YEAR_LAST};
    for (int other : others) EXPECT_FALSE(std::binary_search(ids.begin(), ids.end(), other)) << other;
    for (int p : {-1, 10}) EXPECT_EQ(raceday_command(p, 1), 0);
    for (int r : {0, 13}) EXPECT_EQ(raceday_command(0, r), 0);
    int place = 0, race = 0;
    EXPECT_FALSE(raceday_of_command(ID_RACEDAY_FIRST - 1, place, race));
    EXPECT_FALSE(raceday_of_command(ID_RACEDAY_LAST + 1, place, race));
}

TEST(DeskCardFrameNames, PlaceNamesAreCutAtTenBytesBetweenCharacters) {
    struct Case {
        const char* name;
        const char* cut;
    };
    const Case cases[] = {
        {"京都", "京都"},
        {"ＡＢＣＤＥＦ", "ＡＢＣＤＥ"},
        {"ABCDＥＦＧ", "ABCDＥＦＧ"},
        {"ABCＤＥＦＧ", "ABCＤＥＦ"},
        {"ABCDEFGHIJKL", "ABCDEFGHIJ"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_place_name(c.name), c.cut) << win::cp932_to_utf8(c.name);
}

TEST_F(DeskCardFrame, TheHeaderTextAndTheGoingAndPaceValue) {
    start_card("card-header");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines{"before"};
    int n = f->get_header_text(lines);
    EXPECT_EQ(n, static_cast<int>(lines.size()));
    ASSERT_EQ(lines[0], "before");
    lines.erase(lines.begin());
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "出馬表");
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[2], "  " + f->m_denma->kaisai + " オッズテスト 発走 15:25 ");
    EXPECT_EQ(f->m_denma->kaisai, "１回東京２日目１R");
    EXPECT_EQ(lines[3], "  2009年 2月 1日 " + f->m_denma->jouken + " " + f->m_denma->course + " 8頭");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5].rfind("  馬場　: 良   ペース:", 0), 0u) << lines[5];
    f->m_going = 3;
    lines.clear();
    f->get_header_text(lines);
    EXPECT_EQ(lines[5].rfind("  馬場　: 不良 ", 0), 0u);
    // Hypothetical: the name and the course; no going tail.
    CDenmaFrame* h = open_hypothetical(3, "想定三頭");
    ASSERT_NE(h, nullptr);
    lines.clear();
    h->get_header_text(lines);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "  " + h->m_denma->course + " 3頭");
    EXPECT_EQ(lines[5], "  馬場　: 良   ");

    // Pace Ｍ (1) over going 2: 0x10002.
    f->m_going = 2;
    f->m_denma->pace = "Ｍ";
    EXPECT_EQ(f->get_going_pace(), 0x10002u);
    f->m_denma->pace = "Ｓ";
    EXPECT_EQ(f->get_going_pace(), 0x20002u);
    f->m_denma->pace = "Ｈ";
    EXPECT_EQ(f->get_going_pace(), 0x00002u);
    f->m_denma->pace = "";
    EXPECT_EQ(f->get_going_pace(), 0x30002u);
}

// A graded race of the sample: its records and prizes in the header and on
// the summary page (records on page 0, prizes on page 1).
TEST_F(DeskCardFrame, RecordsAndPrizesOfAGradedRace) {
    start_card("card-graded");
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD from ZQDEN1 where GRADE in ('0','1','2') and "
                              "SHOKIN1 > 0 and CRECFLG <> ' ' order by RACECD");
    ASSERT_FALSE(rows.empty());
    std::string code = rows[0][0].value_or("");
    CDenmaFrame* f = open(code);
    ASSERT_NE(f, nullptr);
    KDenma& c = *f->m_denma;
    ASSERT_TRUE(c.crexist);
    ASSERT_FALSE(c.shokin[0].empty());
    std::vector<std::string> lines;
    f->get_header_text(lines);
    EXPECT_TRUE(contains(lines, "  " + c.crkind)) << "the course record's label";
    char first[128];
    std::snprintf(first, sizeof first, "  %11s ", "賞金  １着:");
    EXPECT_TRUE(contains(
        lines,
        first + std::string(std::max<std::size_t>(12, c.shokin[0].size()) - c.shokin[0].size(), ' ') + c.shokin[0]));
    std::vector<std::string> page0 = page_texts(f->summary_view()->page(0));
    std::vector<std::string> page1 = page_texts(f->summary_view()->page(1));
    EXPECT_TRUE(contains(page0, c.crkind + "|" + c.crtime + "|"));
    EXPECT_TRUE(contains(page1, "賞金　１着 |" + c.shokin[0] + "|"));
    EXPECT_FALSE(contains(page0, "賞金")) << "prizes are on the second page";
}

// A course's standard time (基準タイム) has no holder: its row on the page
// and in print shows the label and the time, no weight and no date.
TEST_F(DeskCardFrame, AStandardTimeWithoutAHolderShowsItsTimeAlone) {
    start_card("card-standard-time");
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD, CRTIME from ZQDEN1 where CRECFLG = '0' and coalesce(CRNEGAHI, 0) = 0 "
                              "and trim(CRTIME) <> '' order by RACECD");
    ASSERT_FALSE(rows.empty()) << "the world's cards have standard times";
    const std::string code = rows[0][0].value_or(""), raw = rows[0][1].value_or("");
    ASSERT_EQ(raw.size(), 4u);
    // "1345" reads 1.34.5.
    const std::string time = raw.substr(0, 1) + "." + raw.substr(1, 2) + "." + raw.substr(3, 1);
    CDenmaFrame* f = open(code);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> page0 = page_texts(f->summary_view()->page(0));
    EXPECT_TRUE(contains(page0, "基準タイム|" + time + "| | | | | |")) << "the label and the time, nothing else";
    EXPECT_FALSE(contains(page0, "0000年"));
    std::vector<std::string> lines;
    f->get_header_text(lines);
    char want[128];
    std::snprintf(want, sizeof want, "  %-14s: %-6s %-30s %-4s %-8s ", "基準タイム", time.c_str(), "", "", "");
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), std::string(want)) != lines.end());
    for (const std::string& l : lines) EXPECT_EQ(l.find("0000年"), std::string::npos) << win::cp932_to_utf8(l);
}

TEST_F(DeskCardFrame, TheSummaryPageOfEachCardType) {
    start_card("card-summary");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> t = page_texts(f->summary_view()->page(0));
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], "１回東京２日目１R|オッズテスト|発走 15:25| | |2009年 2月 1日 " + f->m_denma->jouken + " " +
                        f->m_denma->course + " 8頭|");
    EXPECT_TRUE(contains(t, "ペース|"));
    EXPECT_TRUE(contains(t, "展開予想|"));
    EXPECT_EQ(f->summary_view()->page(1), nullptr) << "no records, no prize page";

    CDenmaFrame* h = open_hypothetical(3, "想定三頭");
    ASSERT_NE(h, nullptr);
    t = page_texts(h->summary_view()->page(0));
    ASSERT_GE(t.size(), 1u);
    EXPECT_EQ(t[0], "想定三頭| | |" + h->m_denma->course + " 3頭|");
    EXPECT_FALSE(contains(t, "ペース|"));
    EXPECT_FALSE(contains(t, "展開予想|"));

    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_NE(sp, nullptr);
    t = page_texts(sp->summary_view()->page(0));
    ASSERT_GE(t.size(), 1u);
    EXPECT_EQ(t[0].rfind(sp->m_denma->kaisai + "|特別登録少頭| | |", 0), 0u) << win::cp932_to_utf8(t[0]);
    EXPECT_FALSE(contains(t, "ペース|"));
}

// The expected-race table: "30" is the whole field together, 一団 over the
// group's four list cells.
TEST(DeskCardFrameSummary, AGroupOfTheWholeFieldShowsOneBlock) {
    guitest::app();
    ZOrivuDI db;
    KDenma card(&db, std::string("002009020101"), false);
    card.mode = 0;
    card.tenkainame[0] = "逃げ";
    card.tenkai[0][0] = "3";
    card.tenkainame[1] = "先行";
    card.tenkai[1][0] = "30";
    card.tenkai[1][1] = "一団";
    CPageView view;
    ui::Window host;
    ASSERT_TRUE(host.create(nullptr, ui::ws::popup, {0, 0, 400, 300}));
    ASSERT_TRUE(view.create_view(&host, 1, {0, 0, 400, 300}));
    CDenmaFrame::fill_summary_page(view, card);
    std::vector<std::string> t = page_texts(view.page(0));
    ASSERT_TRUE(contains(t, "展開予想|逃げ|3| | | |先行|一団|"));
    view.destroy();
    host.destroy();
}

}  // namespace
