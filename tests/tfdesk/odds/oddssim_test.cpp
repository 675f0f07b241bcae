// The odds simulator: which kinds a race has odds for and the builders'
// records (OddssimBuilders), the window opened and opened again on the desk
// world with the loopback betting service (OddssimOpen), the bet grids
// (KaimeGrid), the bet-setting dialog (KaimeSetDlg) and the output and
// printing (OddssimOutput). Pictures and the PDF in
// artefacts/desk-trifecta-oddssim/.
#include "vote_world.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "page_impl.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/odds/CNumberDlg.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/odds/oddssim.h"
#include "tfpagehost/pagehost.h"
#include "tfwager.h"
#include "ui/menu.h"
#include "win/registry.h"

namespace {

using namespace votetest;
using namespace tfdesk;
using desktest::enabled;
using desktest::loop_until;
using desktest::when_open;

fs::path artefacts() { return guitest::artefact_dir("desk-trifecta-oddssim"); }
// Saves a picture of the window and returns whether the file was written, so a test can expect it
// directly. Only an odds simulator frame is resized first; a dialog is taken at its own size.
bool shot(ui::Window& w, const std::string& name) {
    // A window large enough to show a bet grid's blocks.
    if (auto* f = dynamic_cast<COddssimFrame*>(&w)) f->set_frame_rect({0, 0, 1180, 720});
    // The resize may leave layout and paint events pending. They are run before the grab so that
    // the picture shows the window at its new size.
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
}
// Turns a CP932 string into UTF-8, the encoding in which pdftotext writes its output, so the
// printing test can search that output for it.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// Horse numbers count from 1 and the flags from 0, so flags_of({2, 3}) sets f[1] and f[2]. There
// is no range check: a number must be at least 1 and no more than the number of flags.
PickFlags flags_of(std::initializer_list<int> horses) {
    PickFlags f{};
    for (int h : horses) f[static_cast<std::size_t>(h - 1)] = 1;
    return f;
}
// Sets all three pick columns; a list left out becomes a column with no horse. picks_of({1, 2},
// {3}) puts horses 1 and 2 in the first column, 3 in the second and nothing in the third, which is
// how the tests say "P3 empty".
SimPicks picks_of(std::initializer_list<int> p1, std::initializer_list<int> p2 = {},
                  std::initializer_list<int> p3 = {}) {
    SimPicks s;
    s.set(0, flags_of(p1));
    s.set(1, flags_of(p2));
    s.set(2, flags_of(p3));
    return s;
}

// The bet texts of a kind of a record.
std::vector<std::string> texts(const KaimeSelRec& r, int kind, KaimeLayout layout) {
    // Keeps the order kaime_bets gives, so comparing the result with a list checks the order of
    // the bets as well as their wording.
    std::vector<std::string> out;
    for (const KaimeBet& b : kaime_bets(r, kind, layout)) out.push_back(b.text);
    return out;
}
// Counts the bets of six kinds in the order 0, 3, 4, 5, 6, 7, so entry 3 of the result is kind 5
// and entry 5 is kind 7. Kinds 1 and 2 have no place in the array.
std::array<int, 6> counts(const SimTab& t) {
    std::array<int, 6> c{};
    const int kinds[6] = {0, 3, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<int>(kaime_bets(*t.rec, kinds[i], t.layout).size());
    return c;
}

// ---------------------------------------------------------------------------
// OddssimBuilders

TEST(OddssimBuilders, KindsWithOddsByServiceFlagsOrByYearAndRunners) {
    // One source of odds with what is expected of it: window says whether there is an answer at
    // all, and has is indexed by kind, 0 to 7. Where window is false, has is left empty and not
    // compared.
    struct Case {
        const char* what;
        OddsSource source;
        bool window;
        std::array<int, 8> has;
    };
    // The service row takes its kinds from the bits, the lowest bit being kind 0: 0xA1 is 1010
    // 0001, bits 0, 5 and 7, hence ones at kinds 0, 5 and 7. The rows without the service depend
    // on year and runners: going from 8 to 9 runners adds kind 3 in 2003 but kind 2 in 2006, and
    // with 2 runners just kind 0 is left.
    const Case cases[] = {
        {"2003, 8 runners", {false, 0, true, 2003, 8}, true, {1, 0, 1, 0, 0, 0, 0, 0}},
        {"2003, 9 runners", {false, 0, true, 2003, 9}, true, {1, 0, 1, 1, 0, 0, 0, 0}},
        {"2006, 8 runners", {false, 0, true, 2006, 8}, true, {1, 0, 0, 1, 0, 0, 0, 0}},
        {"2006, 9 runners", {false, 0, true, 2006, 9}, true, {1, 0, 1, 1, 0, 0, 0, 0}},
        {"2006, 2 runners", {false, 0, true, 2006, 2}, true, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"service 単勝 馬単 ３連単", {true, 0xA1, true, 2006, 16}, true, {1, 0, 0, 0, 0, 1, 0, 1}},
        {"service without kinds", {true, 0, true, 2006, 16}, false, {}},
        {"no odds", {false, 0, false, 2006, 16}, false, {}},
    };
    for (const Case& c : cases) {
        auto got = sim_has_odds(c.source);
        // Presence is asserted first. A wrong answer here ends the test, so the comparison below
        // deals with a value only where one is due.
        ASSERT_EQ(got.has_value(), c.window) << c.what;
        if (got) {
            EXPECT_EQ(*got, c.has) << c.what;
        }
    }
}

// Builds one tab per case and compares the number of bets in each kind and the number of rows the
// record asks for.
TEST(OddssimBuilders, PicksCountPerKindAndRows) {
    // The rows are at least the largest of the six counts but can exceed it: the 1,2着軸流 case needs
    // 4 rows although no kind has more than 2 bets.
    struct Case {
        const char* what;
        SimBuilder builder;
        SimPicks picks;
        std::string title;
        std::array<int, 6> counts;  // 単勝 馬連 ワイド 馬単 ３連複 ３連単
        int rows;
    };
    // Worked cases: the ＢＯＸ joins its columns and counts horse 1 once, so {1}, {1, 2}, {3} are
    // three horses with 3 pairs and 6 ordered triples. The ２頭軸流し of {1, 2} with {3, 4, 5} has 2 x
    // 3 = 6 pairs, 12 ordered pairs, 3 triples holding both axes and 3 x 6 = 18 orders of them.
    // The ﾌｫｰﾒｰｼｮﾝ of {1, 2} and {3, 4} uses {3, 4} for third place too: 1-3-4 and 2-3-4, each in
    // two orders.
    const Case cases[] = {
        {"ＢＯＸ of 2", SimBuilder::box, picks_of({1, 2}), "ＢＯＸ", {2, 1, 1, 2, 0, 0}, 2},
        {"ＢＯＸ over three columns, horse 1 twice",
         SimBuilder::box,
         picks_of({1}, {1, 2}, {3}),
         "ＢＯＸ",
         {3, 3, 3, 6, 1, 6},
         6},
        {"1,2着軸流 with P3 empty", SimBuilder::two_axis12, picks_of({1, 2}, {3}), "1,2着軸流", {2, 1, 1, 2, 1, 2}, 4},
        {"１頭軸流し", SimBuilder::nagashi1, picks_of({1}, {2, 3}), "１頭軸流し", {1, 2, 2, 4, 1, 6}, 6},
        {"軸１頭マルチ", SimBuilder::multi1, picks_of({1}, {2}, {3}), "軸１頭マルチ", {1, 2, 2, 4, 1, 6}, 6},
        {"1着軸流", SimBuilder::place_axis1, picks_of({1}, {2}, {3}), "1着軸流", {1, 2, 2, 2, 1, 2}, 3},
        {"ﾌｫｰﾒｰｼｮﾝ of one horse", SimBuilder::formation, picks_of({1}, {1}, {1}), "ﾌｫｰﾒｰｼｮﾝ", {1, 0, 0, 0, 0, 0}, 1},
        {"ﾌｫｰﾒｰｼｮﾝ, P3 from P2", SimBuilder::formation, picks_of({1, 2}, {3, 4}), "ﾌｫｰﾒｰｼｮﾝ", {2, 4, 4, 4, 2, 4}, 4},
        {"２頭軸流し", SimBuilder::nagashi2, picks_of({1, 2}, {3, 4, 5}), "２頭軸流し", {2, 6, 6, 12, 3, 18}, 18},
    };
    for (const Case& c : cases) {
        auto tab = build_tab(c.builder, c.picks);
        ASSERT_TRUE(tab) << c.what;
        EXPECT_EQ(tab->title, c.title) << c.what;
        EXPECT_EQ(counts(*tab), c.counts) << c.what;
        EXPECT_EQ(tab->rec->rows, c.rows) << c.what;
    }
}

// Checks the bets themselves where the counts above could be right with the wrong combinations,
// then the picks from which a builder makes no tab.
TEST(OddssimBuilders, TheCombinationsOfTheEdgeCases) {
    // 1,2着軸流 with P3 empty: both axes from P1, opponents from P2.
    auto axes = build_tab(SimBuilder::two_axis12, picks_of({1, 2}, {3}));
    ASSERT_TRUE(axes);
    // The two axes change places in first and second while the opponent, horse 3, stays third.
    // That gives two ３連単 bets and not six.
    EXPECT_EQ(texts(*axes->rec, 7, axes->layout), (std::vector<std::string>{" 1→ 2→ 3", " 2→ 1→ 3"}));
    // １頭軸流し and 軸１頭マルチ: 馬単 both ways, ３連単 all six orders.
    for (SimBuilder b : {SimBuilder::nagashi1, SimBuilder::multi1}) {
        auto t = build_tab(b, picks_of({1}, {2, 3}));
        ASSERT_TRUE(t);
        // The ordered pairs are asked for in the axis layout: the axis first against each
        // opponent, then each opponent first against the axis. The loop expects the same list from
        // both builders.
        std::vector<std::string> exacta = texts(*t->rec, 5, KaimeLayout::axis);
        EXPECT_EQ(exacta, (std::vector<std::string>{" 1→ 2", " 1→ 3", " 2→ 1", " 3→ 1"}));
        EXPECT_EQ(texts(*t->rec, 6, t->layout), (std::vector<std::string>{" 1－ 2－ 3"}));
        EXPECT_EQ(texts(*t->rec, 7, t->layout).size(), 6u);
    }
    // The ＢＯＸ's 馬単: the pairs, then the reverse ones shown low number first.
    auto box = build_tab(SimBuilder::box, picks_of({1, 2, 3}));
    ASSERT_TRUE(box);
    // The layout given here decides the wording: the box layout writes the reversed pairs with a
    // left arrow instead of putting the winner first.
    std::vector<KaimeBet> exacta = kaime_bets(*box->rec, 5, KaimeLayout::box);
    std::vector<std::string> shown;
    for (const KaimeBet& b : exacta) shown.push_back(b.text);
    EXPECT_EQ(shown, (std::vector<std::string>{" 1→ 2", " 1→ 3", " 2→ 3", " 1← 2", " 1← 3", " 2← 3"}));
    ASSERT_EQ(exacta.size(), 6u);
    // The text and the numbers differ on purpose for the reversed pairs. " 1← 2" shows the low
    // number first, but numbers[0] is 2, the horse that finishes first, and anything that builds a
    // bet code needs that order.
    EXPECT_EQ(exacta[3].numbers[0], 2);
    EXPECT_EQ(exacta[4].numbers[0], 3);
    EXPECT_EQ(exacta[5].numbers[0], 3);
    // Picks that do not suffice make no tab.
    EXPECT_FALSE(build_tab(SimBuilder::box, picks_of({4})));
    // One horse alone cannot fill two axes, so there is no tab.
    EXPECT_FALSE(build_tab(SimBuilder::two_axis12, picks_of({4})));
    // An opponent without an axis is not enough either; the first column must hold a horse.
    EXPECT_FALSE(build_tab(SimBuilder::nagashi1, picks_of({}, {4})));
}

// Runs each method's list of builders over the same picks and compares the titles in order. The
// picks are two axes and two opponents, enough for all the builders the first four cases name.
TEST(OddssimBuilders, TabsPerMethod) {
    const SimPicks two_axes = picks_of({1, 2}, {3, 4});
    struct Case {
        int method;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {0, {"ＢＯＸ"}},
        {2, {"２頭軸流し", "1,2着軸流", "1,3着軸流", "2,3着軸流", "軸２頭マルチ"}},
        {4, {"1着軸流", "軸１頭マルチ", "１頭軸流し"}},
        {10, {"ﾌｫｰﾒｰｼｮﾝ", "ＢＯＸ"}},
        {11, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // A builder whose picks do not suffice returns no tab and is passed over, so the titles
        // show both the order of method_tabs and which of its builders succeed. Method 11 is
        // expected to give an empty list.
        for (SimBuilder b : method_tabs(c.method))
            if (auto t = build_tab(b, two_axes)) got.push_back(t->title);
        EXPECT_EQ(got, c.titles) << c.method;
    }
    EXPECT_EQ(all_tabs().size(), 12u);
}

TEST(OddssimBuilders, PicksPastEighteenRowsAreNeverTaken) {
    // A field of 20: rows 19 and 20 ticked in the grid's data.
    std::vector<std::string> data;
    // Each row's data is a flag character followed by the row number: "12" is row 2 ticked, "119"
    // is row 19 ticked and "01" is row 1 not ticked.
    for (int row = 1; row <= 20; ++row) data.push_back((row == 2 || row >= 19 ? "1" : "0") + std::to_string(row));
    // Starts at a value no count can have, so the check below also proves that picks_from_data
    // writes the count.
    int n = -1;
    PickFlags f = picks_from_data(data, &n);
    // Three rows are ticked, 2, 19 and 20, but the count must agree with the flags returned, where
    // only horse 2 is left.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(f, flags_of({2}));
}

TEST(OddssimBuilders, PayoutsAndTotalsPastTheIntRange) {
    // A ３連単 at 99999999.9 and 9,999 units.
    EXPECT_EQ(kaime_payout(999999999, 9999), std::int64_t{99989999900010});
    // The ３連単 block of a ＢＯＸ of 18 at 9,999 units.
    SimPicks all;
    PickFlags f{};
    // Fills the whole array, so the ＢＯＸ takes as many horses as there are flags. The 4896 bets
    // expected below are 18 x 17 x 16, the ordered triples of 18 horses.
    f.fill(1);
    all.set(0, f);
    auto box = build_tab(SimBuilder::box, all);
    ASSERT_TRUE(box);
    std::vector<KaimeBet> bets = kaime_bets(*box->rec, 7, KaimeLayout::box);
    ASSERT_EQ(bets.size(), 4896u);
    // Gives all bets the same odds, so the highest and the lowest payout must come out equal.
    for (KaimeBet& b : bets) b.odds = 999999999;
    const KaimeTotals t = kaime_totals(bets, 9999);
    // 4896 bets x 9999 units x 100 yen = 4895510400, more than twice what a 32-bit int can hold.
    EXPECT_EQ(t.total, std::int64_t{4895510400});
    EXPECT_EQ(t.highest, std::int64_t{99989999900010});
    EXPECT_EQ(t.lowest, std::int64_t{99989999900010});
}

// The export code is the 19-character bet code with the stake in units of 100 yen as four digits:
// 500 yen adds "0005" and 999900 yen adds "9999". The stake is cut down to whole units, so 99 yen
// is 0 units and, like a stake of 0, gives an empty string.
TEST(OddssimBuilders, ExportCodesLeaveOutAStakeOfNothing) {
    const std::string code = "0020080106113010200";
    struct Case {
        std::int64_t yen;
        std::string want;
    };
    for (const Case& c : {Case{500, code + "0005"}, Case{0, ""}, Case{99, ""}, Case{999900, code + "9999"}})
        EXPECT_EQ(kaime_export_code(code, c.yen), c.want) << c.yen;
}

// Bit k stands for kind k. The default has bits 0 and 3 to 7, which is 0xF9; kinds 1 and 2 are
// off.
TEST(OddssimBuilders, OsvtBitsPastSevenAreIgnored) {
    EXPECT_EQ(osvt_flags(osvt_default), (std::array<int, 8>{1, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(osvt_flags(0x100 | 0x03), (std::array<int, 8>{1, 1, 0, 0, 0, 0, 0, 0}));
    // Going to flags and back drops the bit above the eight kinds and keeps the others: 0x1F9
    // becomes 0xF9.
    EXPECT_EQ(osvt_value(osvt_flags(0x1F9)), 0xF9);
}

TEST(OddssimBuilders, MethodRangesAndTheirMessages) {
    // Entry 2 wants exactly two horses in its first column and at least one in its second.
    // pick_count_message takes the column and the number picked, and returns an empty string when
    // the number is right.
    const KaimeMethod& two = kaime_methods[2];
    EXPECT_EQ(std::string(two.name), "２頭軸流し");
    EXPECT_EQ(pick_count_message(two, 0, 1), "2点チェックしてください。");
    EXPECT_EQ(pick_count_message(two, 0, 2), "");
    EXPECT_EQ(pick_count_message(two, 1, 0), "1点以上チェックしてください。");
    // The entry just past the last method has a null name and ends the table, so the table holds
    // one entry more than kaime_method_count.
    EXPECT_EQ(kaime_methods[kaime_method_count].name, nullptr);
}

// ---------------------------------------------------------------------------
// The window on the desk world with the betting service.

// Records what the vote dialog is handed, and the bet file as it was when
// the first batch came.
struct RecordingVote : tfdesk::VoteDialogLink {
    // One entry for each call of add_betcodes, in the order of the calls, so a test can check how
    // the bets were split as well as which bets came.
    std::vector<std::vector<std::string>> batches;
    // The bet file to read when the first batch arrives; left empty, no file is read.
    fs::path file;
    std::string file_at_first;
    void select_race(const WagerBetRace&) override {}
    // The codes come as slots of 30 bytes, one after the other, each a string ended by a null:
    // code i starts at codes + 30 * i. They are copied, so the record does not depend on the
    // caller's buffer.
    void add_betcodes(const char* codes, int count) override {
        // Reads the file only while no batch has been stored. What is found then shows whether the
        // file was already complete before any bet was handed over; a file that is not there
        // leaves file_at_first empty.
        if (batches.empty() && !file.empty()) {
            std::ifstream in(file, std::ios::binary);
            file_at_first.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<std::string> b;
        for (int i = 0; i < count; ++i) b.emplace_back(codes + 30 * i);
        batches.push_back(b);
    }
    void show_normal() override {}
    void destroy_dialog() override {}
};
// The recorder of the running test, reached through a global because make_recording carries no
// state of its own. It is not owned: it points to a local of the test body.
RecordingVote* recording = nullptr;
// Hands out the same recorder however often it is called, whatever the race and the opening.
// record_votes must have set the pointer before.
tfdesk::VoteDialogMade make_recording(tfdesk::CMainFrame&, const WagerBetRace*, const tfdesk::VoteOpening&) {
    return {1, recording, {}};
}

// Common ground of the window tests: start_sim prepares the service and the caches, open_sim opens
// the window, pick builds the bet tabs, and answer_output, with record_votes before it when bets
// are to be sent, drives the output. They are used in that order, since each needs what the
// earlier ones left.
class OddssimWorld : public VoteWorld {
protected:
    // The test body's recorder is already gone when this runs. The maker and the frame's link to
    // the vote dialog are therefore dropped before the base class takes the world down, so that
    // nothing can reach the recorder through them.
    void TearDown() override {
        tfdesk::set_vote_dialog_maker(nullptr);
        if (program) frame().set_vote_dialog(nullptr);
        VoteWorld::TearDown();
    }
    // The day on sale, its menu cached and race 11's odds from the service.
    void start_sim(const std::string& name, const std::function<void(std::vector<MenuRace>&)>& change = {}) {
        start_vote(name);
        // The menu is changed before sell() hands it to the service, which lets a test close race
        // 11 (index 10) or cut its kinds. The races are fetched after that, so the cached menu has
        // the change.
        std::vector<MenuRace> races = menu_races();
        if (change) change(races);
        sell(races);
        std::vector<WagerBetRace> buf(240);
        // The 240 passed here is the size of buf, and the two must stay the same. A failed ASSERT
        // in this helper ends only the helper, not the test that called it, which is one reason
        // the tests check the window they get from open_sim.
        ASSERT_GT(TFWAGER_GetBetRaces(1, 2008, inet_id, subscriber, pin, pars, buf.data(), 240), 0)
            << wagertest::last_error_text();
        service->cmd("RACE 80812b 16 - 0 1000");
        char key[32] = {};
        // The odds call wants its own form of the race key, not the race code, so the key is
        // converted first and a failure shows here and not as missing odds.
        ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, racecode(11).c_str(), "01", "02", "16"), 1);
        // The mask 0xFF asks for all eight kinds. The odds are fetched before any window is
        // opened, so that they are there when race 11 is.
        ASSERT_NE(TFWAGER_GetOdds(inet_id, key, 0xFF), 0) << wagertest::last_error_text();
    }
    COddssimFrame* open_sim(int race, int again = 0) {
        const std::string code = racecode(race);
        // The message carries a bare pointer to the characters of code. The local string lives
        // until the function returns, so the pointer stays good while the message and the events
        // after it are handled.
        frame().send(WM_OPEN_ODDSSIM, reinterpret_cast<ui::WParam>(code.c_str()), again);
        guitest::app().process_events();
        // Null when no such window was opened, or when the child is of another class. The tests
        // use the null as the sign that a race without odds opens nothing.
        return dynamic_cast<COddssimFrame*>(frame().child_of(27, code));
    }
    // Picks as the bet-setting dialog leaves them, then the method's tabs.
    void pick(COddssimFrame& f, int method, std::initializer_list<int> p1, std::initializer_list<int> p2 = {},
              std::initializer_list<int> p3 = {}) {
        // The method is stored before rebuild_tabs, which chooses its tabs by it. All three
        // columns are written, so picks of an earlier call do not linger in a column left out
        // here.
        f.m_method = method;
        f.view()->set_picks(flags_of(p1), 0);
        f.view()->set_picks(flags_of(p2), 1);
        f.view()->set_picks(flags_of(p3), 2);
        f.rebuild_tabs();
    }
    void record_votes(RecordingVote& vote) {
        // The pointer is set before the maker is installed, so the maker never has an old recorder
        // to hand out.
        recording = &vote;
        tfdesk::set_vote_dialog_maker(make_recording);
    }
    // The output dialog answered: kinds, file, vote.
    void answer_output(std::array<int, 8> kinds, const fs::path* file, bool vote) {
        // Only sets up the answer; the dialog opens later, when the test sends the command. The
        // values are captured by copy because this function has returned by then, but file is a
        // pointer, so the path it points to must still exist when the dialog opens.
        when_open<CKaimeOutDlg>([=](CKaimeOutDlg& d) {
            // Boxes the dialog has disabled are left as they are, as they would be for a user. A
            // test may thus ask for a kind that is not on sale and see that it does not go out.
            for (int k = 0; k < 8; ++k)
                if (ui::Button* b = d.button(CKaimeOutDlg::kind_box(k)); b->enabled())
                    b->set_check(kinds[static_cast<std::size_t>(k)]);
            d.button(CKaimeOutDlg::IDC_FILE)->set_check(file ? 1 : 0);
            if (file) d.set_item_text(CKaimeOutDlg::IDC_NAME, win::from_fs_path(*file));
            d.button(CKaimeOutDlg::IDC_VOTE)->set_check(vote ? 1 : 0);
            d.button(ui::id::ok)->click();
        });
    }
};

// ---------------------------------------------------------------------------
// OddssimOpen

class OddssimOpen : public OddssimWorld {};

TEST_F(OddssimOpen, TheRaceCardsCommandOpensTheWindowWithTheServicesKinds) {
    start_sim("oddssim-open");
    const std::string code = racecode(11);
    frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    guitest::app().process_events();
    auto* card = frame().child_of(5, code);
    ASSERT_TRUE(card);
    // The card is made the active child before its command is sent, as it would be when the user
    // picks the command from its menu.
    frame().mdi_activate(card);
    card->send(ui::msg::command, ID_DENMA_ODDSSIM, 0);
    guitest::app().process_events();
    auto* f = dynamic_cast<COddssimFrame*>(frame().child_of(27, code));
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->card());
    KOdds* odds = f->card()->odds();
    ASSERT_TRUE(odds && odds->ispatexist());
    // The window must repeat what the odds record says for each of the eight kinds, so a change of
    // the record's contents does not break this check.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(f->m_hasOdds[static_cast<std::size_t>(k)], odds->ispattype(k) ? 1 : 0) << k;
    EXPECT_EQ(f->m_hasOdds[7], 1);
    EXPECT_EQ(f->m_onSale, 1);
    EXPECT_EQ(f->m_saleKinds, 0xFF);
    EXPECT_EQ(f->m_title,
              "<オッズ>" + f->card()->skaisai + (f->card()->racename.empty() ? "" : " " + f->card()->racename));
    // Without picks there are no bet tabs, just the runners' tab, which is tab 0 in the tests
    // below too.
    EXPECT_EQ(f->view()->tab_count(), 1);
    EXPECT_EQ(f->view()->tab_title(0), "出馬");
    // The summary: the kinds' row with a ○ under each kind with odds.
    CPageView* page = f->summary_view();
    ASSERT_TRUE(page && page->page(0));
    std::vector<std::string> words;
    for (const PageLine& line : page->page(0)->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                // The cast is there only to call cell(); the table is not changed. All cell texts
                // are gathered into one list because the check asks whether a word is there, not
                // where.
                auto* table = const_cast<PageTable*>(t);
                for (int r = 0; r < table->rows; ++r)
                    for (int c = 0; c < table->columns; ++c) words.push_back(table->cell(c, r).text);
            }
    for (const char* w : {"ペース", "推定タイム", "単勝", "３連単", "○"})
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    // Runners with their win odds and pick columns hidden until a method sets them.
    COddssimHorseGrid* g = f->view()->horse_grid();
    ASSERT_TRUE(g);
    // One row more than there are runners: row 0 is the heading, so a horse's number is also its
    // row.
    EXPECT_EQ(g->GetRowCount(), f->card()->gethorsecount() + 1);
    EXPECT_EQ(g->GetCaption(0, 6), "馬名");
    EXPECT_EQ(g->GetColWidth(14), 0);
    // A runner without a win rank has an empty caption and "999" as its data, while a ranked one
    // has the rank in three digits. The two sides must agree whichever case horse 1 is.
    EXPECT_EQ(g->GetCaption(1, 11).empty(), g->GetDate(1, 11) == "999");
    EXPECT_TRUE(shot(*f, "oddssim_open.png"));
}

TEST_F(OddssimOpen, NoOddsNoWindowAndAgainReplacesOrKeeps) {
    start_sim("oddssim-again");
    // Race 3 has the database's odds only (the service's are race 11's);
    // without them it has none at all.
    COddssimFrame* first = open_sim(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->m_hasOdds[0], 1);
    // Opened again without 再表示: the same window.
    EXPECT_EQ(open_sim(3), first);
    // 再表示: a new window in the old one's place.
    const ui::Handle old = first->handle();
    first->send(ui::msg::command, 32958, 0);
    guitest::app().process_events();
    // The old window need not be gone when the command returns, so the test runs the loop until
    // its handle no longer leads to a window. Only then can the child found by code be taken for
    // the new one.
    ASSERT_TRUE(loop_until([&] { return ui::Window::from_handle(old) == nullptr; }));
    COddssimFrame* second = dynamic_cast<COddssimFrame*>(frame().child_of(27, racecode(3)));
    ASSERT_TRUE(second);
    EXPECT_NE(second->handle(), old);
    // The odds gone: no new window, no message, the old one kept.
    for (const char* table : {"ZQYODDS", "ZQ3YODDS2"})
        sqltest::rows(get_current_hdbc(),
                      std::string("delete from ") + table + " where RACECD like '" + racecode(3) + "%'");
    // Messages so far are cleared, so the empty list checked below speaks for this one attempt.
    folder->boxes.clear();
    const ui::Handle kept = second->handle();
    second->send(ui::msg::command, 32958, 0);
    guitest::app().process_events();
    EXPECT_EQ(frame().child_of(27, racecode(3)), second);
    EXPECT_EQ(second->handle(), kept);
    EXPECT_TRUE(folder->boxes.empty());
    // Another race without odds opens nothing.
    for (const char* table : {"ZQYODDS", "ZQ3YODDS2"})
        sqltest::rows(get_current_hdbc(),
                      std::string("delete from ") + table + " where RACECD like '" + racecode(4) + "%'");
    EXPECT_EQ(open_sim(4), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(OddssimOpen, ARaceTheMenuHasClosedIsNotOnSale) {
    start_sim("oddssim-closed", [](std::vector<MenuRace>& races) {
        // Index 10 is race 11. Its state and its kinds are changed apart from each other, and the
        // window must show both: not on sale, yet with the kinds 0x7E the menu gave in hex.
        races[10].state = "1";
        races[10].kinds = "7e";
    });
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->m_onSale, 0);
    EXPECT_EQ(f->m_saleKinds, 0x7E);
}

TEST_F(OddssimOpen, WithoutTheMenuCacheTheRaceIsNotOnSale) {
    // Uses start_vote and not start_sim, so nothing has fetched the menu or the service's odds.
    // The window has to open on the database's odds alone.
    start_vote("oddssim-nocache");
    COddssimFrame* f = open_sim(3);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->m_onSale, 0);
    EXPECT_EQ(f->m_saleKinds, 0);
    // The database's odds record says its kinds as the service's does.
    KOdds* odds = f->card()->odds();
    ASSERT_TRUE(odds && !odds->frompat);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(f->m_hasOdds[static_cast<std::size_t>(k)], odds->ispattype(k) ? 1 : 0) << k;
    EXPECT_EQ(f->m_hasOdds[0], 1);
}

// ---------------------------------------------------------------------------
// KaimeGrid

class KaimeGrid : public OddssimWorld {};

TEST_F(KaimeGrid, TheBoxOfThreeListsEveryBlockWithCodesOddsAndTotals) {
    start_sim("kaime-grid-box");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    ASSERT_EQ(f->view()->tab_count(), 2);
    EXPECT_EQ(f->view()->tab_title(1), "ＢＯＸ");
    CKaimeGrid* g = f->view()->bet_grid(1);
    ASSERT_TRUE(g);
    // Two pick columns and six blocks of four columns: 2 + 6 x 4 = 26. Kind 5 is the fourth block,
    // after kinds 0, 3 and 4, so it starts at 2 + 3 x 4 = 14.
    EXPECT_EQ(g->GetColCount(), 26);
    EXPECT_EQ(g->GetFixColCount(), 2);
    const int c = g->first_column(5);
    EXPECT_EQ(c, 14);
    EXPECT_EQ(g->GetCaption(0, c), "馬単");
    // 馬単: the pairs, then the reverse ones with the first finisher first in the code.
    const char* shown[6] = {" 1→ 2", " 1→ 3", " 2→ 3", " 1← 2", " 1← 3", " 2← 3"};
    // A code is the kind's digit, then two digits for each horse. " 1← 2" has the code "50201":
    // kind 5, horse 2 first, horse 1 second. The cell's data adds "00" for the third horse, which
    // this kind does not have.
    const char* codes[6] = {"50102", "50103", "50203", "50201", "50301", "50302"};
    KOdds* odds = f->card()->odds();
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(g->GetCaption(r, c), shown[r - 1]) << r;
        EXPECT_EQ(g->GetDate(r, c), racecode(11) + codes[r - 1] + "00") << r;
        // The first number is cut to two characters, or atoi would run on into the second: from
        // "50201" it takes "02", and the rest from offset 3 is "01".
        int first = std::atoi(std::string(codes[r - 1] + 1, 2).c_str()), second = std::atoi(codes[r - 1] + 3);
        int v = 0;
        odds->umatan(first, second, v);
        ASSERT_GT(v, 0);
        char want[32];
        std::snprintf(want, sizeof want, "%.1f", v / 10.0);
        EXPECT_EQ(g->GetCaption(r, c + 1), want) << r;
        EXPECT_EQ(g->GetCaption(r, c + 2), "100");
        // The odds are in tenths and the stake is one unit of 100 yen, so the payout is v x 10: a
        // v of 123 shows as "12.3" and pays 1230.
        EXPECT_EQ(g->GetCaption(r, c + 3), std::to_string(std::int64_t{v} * 10)) << r;
    }
    const KaimeTotals t = g->shown_totals(5);
    EXPECT_EQ(t.count, 6);
    EXPECT_EQ(t.total, 600);
    // The pick columns: the members with their numbers.
    EXPECT_EQ(g->GetCaption(0, 0), "番");
    EXPECT_EQ(g->GetCaption(3, 0), " 3");
    // The card counts its horses from 0, so horse(2) is horse number 3, the one in grid row 3.
    EXPECT_EQ(g->GetCaption(3, 1), f->card()->horse(2)->name);
    f->view()->select_tab(1);
    EXPECT_TRUE(shot(*f, "kaime_grid_box.png"));
}

TEST_F(KaimeGrid, AStakeChangeMovesTheTotalsAndTheExport) {
    start_sim("kaime-grid-stake");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    CKaimeGrid* g = f->view()->bet_grid(1);
    ASSERT_TRUE(g);
    const int c = g->first_column(3) + 2;  // 馬連's stake column
    const KaimeTotals before = g->shown_totals(3);
    // Within a block the columns are bet, odds, stake and payout. With c on the stake, c - 2 holds
    // the bet and its code, and c + 1 the payout.
    const std::int64_t pay = std::atoll(g->GetCaption(2, c + 1).c_str());
    // The arguments are column, row and units, so this puts 5 units, 500 yen, on the second bet.
    // The cell then shows the yen and keeps the units in its data, after a backslash.
    g->set_stake(c, 2, 5);
    const KaimeTotals after = g->shown_totals(3);
    EXPECT_EQ(g->GetCaption(2, c), "500");
    EXPECT_EQ(g->GetDate(2, c), "\\5");
    EXPECT_EQ(std::atoll(g->GetCaption(2, c + 1).c_str()), pay * 5);
    // The bet went from 100 to 500 yen, so the total grows by 400 and not by 500.
    EXPECT_EQ(after.total, before.total + 400);
    std::vector<std::int64_t> pays;
    for (int r = 1; r <= 3; ++r) pays.push_back(std::atoll(g->GetCaption(r, c + 1).c_str()));
    // The highest and lowest payout are worked out from the cells, so the check holds for whatever
    // odds the service gave. The second bet's payout, now five times larger, must have been taken
    // into account.
    EXPECT_EQ(after.highest, *std::max_element(pays.begin(), pays.end()));
    EXPECT_EQ(after.lowest, *std::min_element(pays.begin(), pays.end()));
    // The export: "0005" on that bet; a stake of 0 leaves a bet out.
    g->set_stake(c, 3, 0);
    tfbets::BetSlots out(3);
    // A ＢＯＸ of three has three 馬連 bets, and the one with a stake of 0 is left out, so two are
    // exported. The bet is still listed: get_count below stays 3.
    ASSERT_EQ(g->export_kind(3, &out), 2);
    EXPECT_EQ(std::string(out[0]), g->GetDate(1, c - 2) + "0001");
    EXPECT_EQ(std::string(out[1]), g->GetDate(2, c - 2) + "0005");
    EXPECT_EQ(g->get_count(3), 3);
}

// Each block keeps its caption and its colour through a stake change: the
// stake, the payout and the total take the kind's colour again (the
// colours and captions as the grid's table gives them); a column that
// starts no block changes in white.
TEST_F(KaimeGrid, AStakeChangeKeepsTheColourOfEachBlocksKind) {
    start_sim("kaime-grid-colours");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    CKaimeGrid* g = f->view()->bet_grid(1);
    ASSERT_TRUE(g);
    // What is expected of each block, one row per kind; kinds 1 and 2 are missing because they
    // have no block.
    const struct {
        int kind;
        const char* caption;
        std::uint32_t colour;
    } blocks[] = {
        {0, "単勝", 0xFFDFDE}, {3, "馬連", 0xE7FFFF},   {4, "ﾜｲﾄﾞ", 0xFFEFDE},
        {5, "馬単", 0xFFDFDE}, {6, "３連複", 0xFFCBFF}, {7, "３連単", 0xCCFFCC},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.caption);
        const int c = g->first_column(b.kind);
        ASSERT_GT(c, 0);
        EXPECT_EQ(g->GetCaption(0, c), b.caption);
        g->set_stake(c + 2, 1, 3);
        EXPECT_EQ(g->GetCaption(1, c + 2), "300");
        EXPECT_EQ(g->GetViewCell(1, c + 2).back_color, b.colour);
        EXPECT_EQ(g->GetViewCell(1, c + 3).back_color, b.colour);
        // The bets fill rows 1 to count, an empty row follows, and the total is in the row after
        // it: with 3 bets, row 5.
        const int total_row = g->get_count(b.kind) + 2;
        // The changed bet has 300 yen and the others their first 100: with 3 bets, 300 + 2 x 100 =
        // 500.
        EXPECT_EQ(g->GetCaption(total_row, c + 2), std::to_string(300 + 100 * (g->get_count(b.kind) - 1)));
        EXPECT_EQ(g->GetViewCell(total_row, c + 2).back_color, b.colour);
    }
    // The odds column of 単勝 taken for a stake column: its left neighbour
    // two over is no block's start.
    const int odds = g->first_column(0) + 1;
    // The blocks start at column 2, so this writes to column 5 and the column two to its left is
    // 3, the odds, where no block starts. No kind can be found for it, and the cell must come out
    // white.
    g->set_stake(odds + 2, 1, 2);
    EXPECT_EQ(g->GetViewCell(1, odds + 2).back_color, 0xFFFFFFu);
    // Nor is the pick column "番" (複勝 and 枠連, which have no block, start
    // nowhere).
    ASSERT_EQ(g->first_column(0), 2);
    // Two to the left of column 2 is column 0. If first_column gave 0 for the kinds without a
    // block, one of them would match here and lend the cell its colour.
    g->set_stake(2, 1, 2);
    EXPECT_EQ(g->GetViewCell(1, 2).back_color, 0xFFFFFFu);
}

TEST_F(KaimeGrid, AClickOnAStakeAsksItWithTheNumberEntry) {
    start_sim("kaime-grid-click");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2});
    f->view()->select_tab(1);
    CKaimeGrid* g = f->view()->bet_grid(1);
    ASSERT_TRUE(g);
    const int c = g->first_column(0) + 2;
    bool asked = false;
    // The answer is registered before the click is sent, because the number entry is modal: the
    // send below does not come back until the dialog has been closed.
    when_open<CNumberDlg>([&](CNumberDlg& d) {
        asked = true;
        EXPECT_EQ(d.item_text(CNumberDlg::IDC_VALUE), "1");
        d.set_item_text(CNumberDlg::IDC_VALUE, "7");
        d.button(ui::id::ok)->click();
    });
    // The click record holds bare pointers to these texts, so they are kept in locals that outlive
    // the send.
    const std::string caption = g->GetCaption(1, c), data = g->GetDate(1, c);
    GridClickInfo info;
    info.col = c;
    info.row = 1;
    info.caption = caption.c_str();
    info.data = data.c_str();
    g->send(CTfmatrix::WM_GRIDCLICKED, static_cast<ui::WParam>(g->handle()), reinterpret_cast<ui::LParam>(&info));
    EXPECT_TRUE(asked);
    EXPECT_EQ(g->GetCaption(1, c), "700");
}

TEST_F(KaimeGrid, WithoutOddsCellsStayEmptyAndAnEmptyBlockKeepsItsSummary) {
    start_sim("kaime-grid-none");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    // Listed with no race: no odds at all.
    auto tab = build_tab(SimBuilder::box, picks_of({1, 2}));
    ASSERT_TRUE(tab);
    auto* g = new CKaimeGrid();
    g->auto_delete = 1;
    ASSERT_TRUE(g->create(f->view(), ui::ws::child, {0, 0, 400, 300}, "", 4000, 0));
    // With no race there is nowhere to take odds from, but the bets are still listed. The odds
    // cell is then blank with "0" as its data, and the payout cell is blank.
    g->list(nullptr, *tab->rec, tab->layout);
    const int c = g->first_column(0);
    EXPECT_EQ(g->GetCaption(1, c + 1), "");
    EXPECT_EQ(g->GetDate(1, c + 1), "0");
    EXPECT_EQ(g->GetCaption(1, c + 3), "");
    EXPECT_EQ(g->shown_totals(0).lowest, 0);
    // ３連複 of a ＢＯＸ of 2: no bets, the four summary rows.
    const int t = g->first_column(6);
    EXPECT_EQ(g->GetCaption(1, t), "");
    // With no bets the summary moves up: row 1 is the empty row, the count and total are in row 2,
    // and the lowest and highest payout follow in rows 3 and 4, as zeros and not as blanks.
    EXPECT_EQ(g->GetCaption(2, t + 1), "計0件");
    EXPECT_EQ(g->GetCaption(2, t + 2), "0");
    EXPECT_EQ(g->GetCaption(3, t + 1), "最低配当");
    EXPECT_EQ(g->GetCaption(3, t + 3), "0");
    EXPECT_EQ(g->GetCaption(4, t + 1), "最高配当");
    EXPECT_EQ(g->GetCaption(4, t + 3), "0");
    g->destroy();
}

TEST_F(KaimeGrid, RankTablesFromThePopularityLists) {
    start_sim("kaime-grid-ranks");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    COddssimHorseGrid* g = f->view()->horse_grid();
    KOdds* o = f->card()->odds();
    const int runners = f->card()->gethorsecount();
    // The quinella ranks by hand: the sums of positions, horse number breaking ties.
    std::vector<std::pair<int, int>> keys;
    // Indexed by horse number, so entry 0 is not used.
    std::vector<int> sum(129, 0);
    for (int i = 0; i < o->ninki_umacnt(); ++i) {
        int a = 0, b = 0, v = 0;
        o->ninki_umaren(i, a, b, v);
        // Each pair adds its position in the list to both of its horses. With the pairs 1-2, 1-3
        // and 2-3 in that order, horse 1 gets 1 + 2 = 3, horse 2 gets 1 + 3 = 4 and horse 3 gets 2
        // + 3 = 5, so they rank 1, 2, 3.
        sum[static_cast<std::size_t>(a)] += i + 1;
        sum[static_cast<std::size_t>(b)] += i + 1;
    }
    ASSERT_GT(o->ninki_umacnt(), 0);
    for (int h = 1; h <= runners; ++h)
        if (sum[static_cast<std::size_t>(h)]) keys.push_back({sum[static_cast<std::size_t>(h)], h});
    // Pairs compare by their first member and then by the second, so the smaller sum comes first
    // and equal sums go by horse number. Horses with a sum of 0, found in no pair, were not put in
    // and have no rank here.
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(g->quinella_rank(keys[i].second), static_cast<int>(i) + 1) << keys[i].second;
        EXPECT_EQ(g->GetCaption(keys[i].second, 12), std::to_string(i + 1));
    }
    // Win ranks: the position in the win popularity list.
    int n = 0, v = 0;
    o->ninki_tansho(0, n, v);
    EXPECT_EQ(g->GetCaption(n, 11), "1");
    EXPECT_EQ(g->GetDate(n, 11), "001");
}

// ---------------------------------------------------------------------------
// KaimeSetDlg

class KaimeSetDlg : public OddssimWorld {};

TEST_F(KaimeSetDlg, ASecondAxisIsUndoneAndWrongCountsAreTold) {
    start_sim("kaime-set-axis");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    bool seen = false;
    // This runs while the dialog is open, inside the command sent further down. The steps build on
    // each other: the dialog must survive two refused OKs before the third one closes it.
    when_open<CKaimeSetDlg>([&](CKaimeSetDlg& d) {
        seen = true;
        ui::ListBox* l = d.list_box(CKaimeSetDlg::IDC_METHODS);
        EXPECT_EQ(l->count(), kaime_method_count);
        EXPECT_EQ(l->cur_sel(), 2);
        l->set_cur_sel(1);  // １頭軸流し
        // The selection was set by the program, so the notification is sent by hand to make the
        // dialog set its columns for the new method.
        d.send(ui::msg::command, ui::make_wparam(CKaimeSetDlg::IDC_METHODS, ui::lbn::sel_change),
               static_cast<ui::LParam>(l->handle()));
        EXPECT_EQ(d.item_text(CKaimeSetDlg::IDC_TITLE_FIRST), "軸");
        EXPECT_EQ(d.item_text(CKaimeSetDlg::IDC_TITLE_FIRST + 1), "相手");
        EXPECT_FALSE(d.button(CKaimeSetDlg::pick_id(2, 1))->enabled());
        d.button(CKaimeSetDlg::pick_id(0, 1))->click();
        d.button(CKaimeSetDlg::pick_id(0, 2))->click();
        EXPECT_EQ(d.button(CKaimeSetDlg::pick_id(0, 1))->check(), 1);
        // The method takes one axis, so the click on a second one is undone and the first one
        // stays. It is not moved to the new horse.
        EXPECT_EQ(d.button(CKaimeSetDlg::pick_id(0, 2))->check(), 0);
        // No opponent: the column's message with its title.
        d.button(ui::id::ok)->click();
        ASSERT_TRUE(d.is_created());
        ASSERT_FALSE(folder->boxes.empty());
        EXPECT_EQ(folder->boxes.back().text, "1点以上チェックしてください。");
        EXPECT_EQ(folder->boxes.back().caption, "相手");
        d.button(CKaimeSetDlg::pick_id(1, 3))->click();
        d.button(CKaimeSetDlg::pick_id(1, 4))->click();
        // A stake past 9999: the range message, the dialog stays.
        d.set_item_text(CKaimeSetDlg::IDC_STAKE, "10000");
        // The number of messages is taken before the click, so that exactly one new message can be
        // shown to come from the stake, apart from the earlier one about the opponents.
        const std::size_t boxes = folder->boxes.size();
        d.button(ui::id::ok)->click();
        ASSERT_TRUE(d.is_created());
        ASSERT_EQ(folder->boxes.size(), boxes + 1);
        EXPECT_NE(folder->boxes.back().text.find("9999"), std::string::npos);
        d.set_item_text(CKaimeSetDlg::IDC_STAKE, "3");
        EXPECT_TRUE(shot(d, "kaime_set_dialog.png"));
        d.button(ui::id::ok)->click();
    });
    // Opens the bet-setting dialog and returns once it is closed; the window's method, pick
    // columns and tabs are checked after that.
    f->send(ui::msg::command, 33072, 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(f->m_method, 1);
    COddssimHorseGrid* g = f->view()->horse_grid();
    EXPECT_EQ(g->GetCaption(0, 14), "軸");
    EXPECT_EQ(g->GetColWidth(14), 48);
    // Columns 14 to 16 are the three pick columns. This method uses two of them, so the third has
    // no width.
    EXPECT_EQ(g->GetColWidth(16), 0);
    EXPECT_EQ(g->GetCaption(1, 14), "○");
    // The data is the pick flag followed by the horse number in two digits: "103" is horse 3
    // ticked.
    EXPECT_EQ(g->GetDate(3, 15), "103");
    std::vector<std::string> titles;
    for (int t = 1; t < f->view()->tab_count(); ++t) titles.push_back(f->view()->tab_title(t));
    EXPECT_EQ(titles, (std::vector<std::string>{"１頭軸流し", "1着軸流", "2着軸流", "3着軸流", "軸１頭マルチ"}));
    EXPECT_EQ(f->view()->bet_grid(1)->GetCaption(1, f->view()->bet_grid(1)->first_column(0) + 2), "300");
}

TEST_F(KaimeSetDlg, ARunnerMarked消CannotBePicked) {
    start_sim("kaime-set-keshi");
    // The card's prediction mark of horse 4 is 消 ('9') on this copy.
    sqltest::rows(get_current_hdbc(), "update ZQDEN2 set BYOSO='9' where RACECD='" + racecode(11) + "' and UMABAN=4");
    // The window is opened after the update, so the card it loads has the changed mark.
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    COddssimHorseGrid* g = f->view()->horse_grid();
    EXPECT_EQ(g->GetCaption(4, 2), "消");
    // A 消 runner has a 9 where the others have their pick flag, so "904" is neither ticked nor
    // free, while "003" is an ordinary runner not ticked.
    EXPECT_EQ(g->GetDate(4, 14), "904");
    EXPECT_EQ(g->GetDate(3, 14), "003");
    bool seen = false;
    when_open<CKaimeSetDlg>([&](CKaimeSetDlg& d) {
        seen = true;
        for (int c = 0; c < 3; ++c) {
            EXPECT_FALSE(d.item(CKaimeSetDlg::pick_id(c, 4))->visible()) << c;
            EXPECT_TRUE(d.item(CKaimeSetDlg::pick_id(c, 3))->visible()) << c;
        }
        d.button(ui::id::cancel)->click();
    });
    f->send(ui::msg::command, 33072, 0);
    EXPECT_TRUE(seen);
}

TEST_F(KaimeSetDlg, HiddenRunnersAndRunnersPastTheField) {
    start_sim("kaime-set-field");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    struct Case {
        int runners;
        int hidden;
    };
    // Bit h - 1 hides horse h, so 1 << 2 hides horse 3. A field of 20 has more runners than the
    // dialog's 18 boxes per column, and all 18 must then be enabled.
    for (const Case& c : {Case{8, 1 << 2}, Case{20, 0}}) {
        bool seen = false;
        CKaimeSetDlg d(f);
        // The dialog is filled by hand and not from the window, so fields the desk world does not
        // have can be tried. This has to be done before do_modal, which sets up the boxes from it.
        d.m_runners = c.runners;
        d.m_hidden = c.hidden;
        d.m_method = 10;
        when_open<CKaimeSetDlg>([&](CKaimeSetDlg& dlg) {
            seen = true;
            for (int h = 1; h <= 18; ++h) {
                const bool runs = h <= c.runners;
                EXPECT_EQ(dlg.button(CKaimeSetDlg::pick_id(0, h))->enabled(), runs) << h;
                // Hidden and disabled are different things: in the field of 8, horse 3 is not
                // visible, while horses 9 to 18 stay visible but cannot be ticked.
                EXPECT_EQ(dlg.item(CKaimeSetDlg::pick_id(2, h))->visible(), !(c.hidden & (1 << (h - 1)))) << h;
            }
            if (c.runners == 8) {
                EXPECT_TRUE(shot(dlg, "kaime_set_eight.png"));
            }
            dlg.button(ui::id::cancel)->click();
        });
        EXPECT_EQ(d.do_modal(f), ui::id::cancel);
        EXPECT_TRUE(seen) << c.runners;
    }
}

// ---------------------------------------------------------------------------
// OddssimOutput

class OddssimOutput : public OddssimWorld {};

TEST_F(OddssimOutput, TabZeroAsksForABetTab) {
    start_sim("oddssim-out-tab0");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    EXPECT_FALSE(enabled(*f, 33054));
    // Sent straight to the window although the command is disabled, since the handler has to
    // refuse tab 0 by itself and not rely on the menu.
    f->send(ui::msg::command, 33054, 0);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "オッズ表示タブを選択してください。");
    EXPECT_EQ(folder->boxes[0].caption, "確認");
    pick(*f, 0, {1, 2, 3});
    f->view()->select_tab(1);
    EXPECT_TRUE(enabled(*f, 33054));
}

TEST_F(OddssimOutput, BetsWithoutAStakeAreNoBetsToOutput) {
    start_sim("oddssim-out-none");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    // The bet-setting dialog's stake 0 for every new bet.
    f->view()->units = 0;
    pick(*f, 0, {1, 2});
    f->view()->select_tab(1);
    EXPECT_EQ(f->view()->bet_grid(1)->get_count(0), 2);
    bool asked = false;
    // Registered only to prove that the output dialog does not come up: the message about having
    // nothing to output must take its place.
    when_open<CKaimeOutDlg>([&](CKaimeOutDlg& d) {
        asked = true;
        d.button(ui::id::cancel)->click();
    });
    f->send(ui::msg::command, 33054, 0);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "有効な出力要素が１件もありません。");
    EXPECT_FALSE(asked);
}

TEST_F(OddssimOutput, QuinellasOfABoxOfThreeGoToTheFileThenOneMessagePerKind) {
    start_sim("oddssim-out-file");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    f->view()->select_tab(1);
    RecordingVote vote;
    record_votes(vote);
    const fs::path file = folder->root / "sim.kmi";
    vote.file = file;
    // Only 馬連 (the default): three lines of 23 characters.
    answer_output({0, 0, 0, 1, 0, 0, 0, 0}, &file, false);
    f->send(ui::msg::command, 33054, 0);
    {
        std::ifstream in(file, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string r = racecode(11);
        // Each line is the race code, the kind, three horses of two digits and four digits of
        // stake: 3, 01, 02, 00, 0001. All lines end in CR LF, the last one too, and the file is
        // read as binary so that the check sees them.
        EXPECT_EQ(got, r + "30102000001\r\n" + r + "30103000001\r\n" + r + "30203000001\r\n");
    }
    EXPECT_TRUE(vote.batches.empty());
    // Both: the file first, then one message per kind with bets.
    fs::remove(file);
    answer_output({1, 0, 0, 1, 0, 0, 0, 1}, &file, true);
    f->send(ui::msg::command, 33054, 0);
    ASSERT_EQ(vote.batches.size(), 3u);
    EXPECT_EQ(vote.batches[0].size(), 3u);  // 単勝
    EXPECT_EQ(vote.batches[1].size(), 3u);  // 馬連
    EXPECT_EQ(vote.batches[2].size(), 6u);  // ３連単
    EXPECT_EQ(vote.batches[2][0], racecode(11) + "70102030001");
    // The file has all kinds together, 3 + 3 + 6 = 12 lines, and it is complete before the first
    // batch is sent.
    EXPECT_EQ(std::count(vote.file_at_first.begin(), vote.file_at_first.end(), '\n'), 12);
    // A file that cannot be made: the message, nothing sent.
    vote.batches.clear();
    folder->boxes.clear();
    // The name given is that of an existing folder, which cannot be opened for writing as a file.
    // The vote box is ticked as well, to show that the failure stops the bets too.
    answer_output({1, 0, 0, 1, 0, 0, 0, 1}, &folder->root, true);
    f->send(ui::msg::command, 33054, 0);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ファイルが作成できません。");
    EXPECT_EQ(folder->boxes[0].caption, "エラー");
    EXPECT_TRUE(vote.batches.empty());
}

TEST_F(OddssimOutput, NoTrifectaWithoutItsSaleBitAndStakeZeroLeftOut) {
    // Here ３連単 is bit 0, the one bit missing in 0xFE. That is the other way round from the OSVT
    // setting, where it is bit 7.
    start_sim("oddssim-out-sale", [](std::vector<MenuRace>& races) { races[10].kinds = "fe"; });
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->m_saleKinds, 0xFE);
    pick(*f, 0, {1, 2, 3});
    f->view()->select_tab(1);
    CKaimeGrid* g = f->view()->bet_grid(1);
    // Row 2 of the first block is the win bet on horse 2. With a stake of 0 it must be missing
    // from the batch, which leaves horses 1 and 3.
    g->set_stake(g->first_column(0) + 2, 2, 0);
    RecordingVote vote;
    record_votes(vote);
    answer_output({1, 0, 0, 0, 0, 0, 0, 1}, nullptr, true);
    f->send(ui::msg::command, 33054, 0);
    // Two kinds were asked for, but a single batch comes: ３連単 is not on sale and sends nothing,
    // not even an empty batch.
    ASSERT_EQ(vote.batches.size(), 1u);
    EXPECT_EQ(vote.batches[0], (std::vector<std::string>{racecode(11) + "00100000001", racecode(11) + "00300000001"}));
}

TEST_F(OddssimOutput, VisibleKindsRoundTripThroughOsvt) {
    start_sim("oddssim-out-osvt");
    win::write_profile_int("OPTION", "OSVT", 0x100 | 0x09);  // 単勝 馬連, and a bit past the kinds
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    CKaimeGrid* g = f->view()->bet_grid(1);
    EXPECT_GT(g->GetColWidth(g->first_column(0)), 0);
    EXPECT_EQ(g->GetColWidth(g->first_column(7)), 0);
    f->view()->select_tab(1);
    when_open<CKaimeTypeDlg>([](CKaimeTypeDlg& d) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(d.button(CKaimeTypeDlg::IDC_KIND_FIRST + k)->check(), k == 0 || k == 3) << k;
        // Adds bit 7 to the stored setting: 0x09 with 0x80 is 0x89. The stray bit 0x100 is gone
        // when the setting is written back.
        d.button(CKaimeTypeDlg::IDC_KIND_FIRST + 7)->click();
        EXPECT_TRUE(shot(d, "kaime_type_dialog.png"));
        d.button(ui::id::ok)->click();
    });
    f->send(ui::msg::command, 33073, 0);
    EXPECT_EQ(win::get_profile_int("OPTION", "OSVT", -1), 0x89);
    // The same grid is looked at as before the dialog, so the block's column has to become visible
    // without the tabs being built again.
    EXPECT_EQ(g->GetColWidth(g->first_column(7)), 64);
    std::array<int, 8> shown{};
    // The mask takes out bits 1 and 2, the kinds without a block, so their state is left open by
    // this check.
    EXPECT_EQ(g->get_shown_kinds(shown) & 0xF9u, 0x89u);
}

TEST_F(OddssimOutput, PrintingPrintsTheHeadingOnly) {
    start_sim("oddssim-out-print");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    pick(*f, 0, {1, 2, 3});
    f->view()->select_tab(1);
    const fs::path pdf = artefacts() / "oddssim_print.pdf";
    // A PDF from an earlier run would satisfy the check below without anything having been
    // printed.
    fs::remove(pdf);
    // Set only around the print command and taken away right after it, so later tests in the same
    // process do not print to this file.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    // The print command goes to the main frame, so the simulator has to be its active child for
    // its page to be the one printed.
    frame().mdi_activate(f);
    frame().run_command(ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(pdf));
    const std::string t = guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    std::vector<std::string> want;
    f->get_print_lines(want);
    ASSERT_EQ(want.size(), 7u);
    EXPECT_EQ(want[0], "出馬表");
    for (const std::string& w : {want[0], f->card()->kaisai, std::string("ペース:")})
        EXPECT_NE(t.find(u8(w)), std::string::npos) << u8(w) << t;
    // Words that stand in the bet grid must not be in the PDF, although the bet tab is the one
    // selected.
    EXPECT_EQ(t.find(u8("３連単")), std::string::npos) << t;
    EXPECT_EQ(t.find(u8("最高配当")), std::string::npos) << t;
    // A few lines: one page.
    const std::string info = guitest::run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 1) << info;
    EXPECT_EQ(f->view()->print_job().last_page(), 1);
}

TEST_F(OddssimOutput, ShowAllBuildsEveryTabThePicksAllow) {
    start_sim("oddssim-out-all");
    COddssimFrame* f = open_sim(11);
    ASSERT_TRUE(f);
    // The picks are set on the view alone, without the helper pick, so no tabs exist yet. The
    // command below has to build them, and from all builders, not from one method's.
    f->view()->set_picks(flags_of({1, 2}), 0);
    f->view()->set_picks(flags_of({3, 4}), 1);
    f->view()->set_picks(flags_of({5}), 2);
    frame().mdi_activate(f);
    // オッズ表示 is in the window's 拡張コマンド with its status text.
    ASSERT_TRUE(f->menu());
    const ui::Menu::Item* item = f->menu()->find(33071);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "オッズ表示(&S)");
    EXPECT_EQ(ui::res::load_string(33071), "チェックした競走馬を買い目に反映してオッズを表示します。\nオッズ表示");
    f->send(ui::msg::command, 33071, 0);
    std::vector<std::string> titles;
    for (int t = 1; t < f->view()->tab_count(); ++t) titles.push_back(f->view()->tab_title(t));
    // Twelve tabs, in an order that the numbers below rely on: tab 5 is 1,2着軸流, tab 8 is 軸２頭マルチ
    // and tab 9 is ﾌｫｰﾒｰｼｮﾝ.
    EXPECT_EQ(titles, (std::vector<std::string>{"1着軸流", "2着軸流", "3着軸流", "軸１頭マルチ", "1,2着軸流",
                                                "1,3着軸流", "2,3着軸流", "軸２頭マルチ", "ﾌｫｰﾒｰｼｮﾝ", "１頭軸流し",
                                                "２頭軸流し", "ＢＯＸ"}));
    // 1,2着軸流: each axis group, an empty row after it; the opponents beside.
    CKaimeGrid* axes = f->view()->bet_grid(5);
    ASSERT_TRUE(axes);
    const char* labels[6] = {"軸1", "軸1", "", "軸2", "軸2", ""};
    const char* numbers[6] = {" 1", " 2", "", " 3", " 4", ""};
    // The two axis columns are stacked: horses 1 and 2 in rows 1 and 2, horses 3 and 4 in rows 4
    // and 5, each group with an empty row after it. The one opponent, horse 5, starts again at row
    // 1 in columns 3 and 4.
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(axes->GetCaption(r, 0), labels[r - 1]) << r;
        EXPECT_EQ(axes->GetCaption(r, 1), numbers[r - 1]) << r;
    }
    EXPECT_EQ(axes->GetCaption(1, 3), "相手");
    EXPECT_EQ(axes->GetCaption(1, 4), " 5");
    EXPECT_EQ(axes->GetCaption(2, 3), "");
    // Each grid of its tab; a tab shows its grid alone.
    f->view()->select_tab(8);
    EXPECT_TRUE(f->view()->bet_grid(8)->visible());
    EXPECT_FALSE(f->view()->horse_grid()->visible());
    EXPECT_EQ(f->view()->bet_grid(8)->GetCaption(0, 0), "JN");
    EXPECT_TRUE(shot(*f, "oddssim_multi2.png"));
    f->view()->select_tab(9);
    EXPECT_TRUE(shot(*f, "oddssim_formation.png"));
    // A rebuild removes them all first.
    f->m_method = 0;
    f->rebuild_tabs();
    // Method 0 gives the ＢＯＸ alone, so two tabs are left of thirteen. Tab 9 was selected and no
    // longer exists, so the selection must go back to tab 0.
    EXPECT_EQ(f->view()->tab_count(), 2);
    EXPECT_EQ(f->view()->current_tab(), 0);
}

}  // namespace
