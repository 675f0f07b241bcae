// The trifecta wizard and its prediction window: the combinations and the
// names (TriCombos), the stored record (TriRecord), the wizard run from a
// race card with stored theories and the real engine (TriWizard), and the
// window the main frame opens from a finished wizard (TriYosouWindow), on
// the race-card suites' world. Pictures and PDFs in
// artefacts/desk-trifecta-oddssim/.
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "card_fixture.h"
#include "sql_rows.h"
#include "zq_odbc.h"
#include "whole_text.h"
#include "tfcore/KTheories.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/prediction/triyosou.h"
#include "tfdesk/prediction/yosou.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/theoryitems.h"
#include "tflogic/userfile.h"
#include "tfprefs/COptionProperty.h"
#include "tfwager.h"
#include "tfbets/bet_races.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/registry.h"
// clang-format off
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>
// clang-format on

namespace {

using namespace cardtest;
using namespace tfdesk;

// Pictures and PDFs of this suite go to one directory, so each test passes only a file name and
// the names must differ between tests.
fs::path artefacts() { return guitest::artefact_dir("desk-trifecta-oddssim"); }
// The desk's strings and the literals here are CP932, while test messages, file-system paths and
// pdftotext output are UTF-8. Text is converted here before it is printed, searched for in a PDF
// or used as a path.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// Builds the tick array tri_combinations takes: one byte per runner, with runner h at index h - 1.
// The horse numbers must lie in 1..n, since nothing here checks them.
std::vector<std::uint8_t> ticks(int n, std::initializer_list<int> horses) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n), 0);
    for (int h : horses) v[static_cast<std::size_t>(h - 1)] = 1;
    return v;
}

// ---------------------------------------------------------------------------
// TriCombos

TEST(TriCombos, TheTicksGiveTheirCombinations) {
    // A combination is one number, 10000 * first + 100 * second + third, with 00 for a place that
    // could not be filled: 10200 is 1>2 with an open third. The field incomplete says whether such
    // open values are wanted, and complete is how many of the wanted values have all three places.
    struct Case {
        const char* what;
        int runners;
        std::vector<int> first, second, third;
        bool incomplete;
        std::vector<std::int32_t> want;
        int complete;
    };
    // A runner can hold only one place, which decides these cases. Ticks {1,2} on all three places
    // leave no third runner, so 1>2 and 2>1 stay open as 10200 and 20100, and nothing remains when
    // only complete bets are asked for. In the full line, 2>3 takes only 4 as its third, because 3
    // is already used.
    const Case cases[] = {
        // 3rd = 2nd: the third place ticks are the second's.
        {"{1,2} {1,2} 3rd=2nd", 13, {1, 2}, {1, 2}, {1, 2}, true, {10200, 20100}, 0},
        {"{1,2} {1,2} 3rd=2nd complete only", 13, {1, 2}, {1, 2}, {1, 2}, false, {}, 0},
        {"page 1 only", 13, {1, 3}, {}, {}, true, {10000, 30000}, 0},
        {"one second, no third", 5, {1}, {1, 4}, {}, true, {10400}, 0},
        {"two runners with the flag", 2, {1, 2}, {1, 2}, {1, 2}, true, {10200, 20100}, 0},
        {"one runner with the flag", 1, {1}, {1}, {1}, true, {10000}, 0},
        {"a full line", 4, {2}, {1, 3}, {3, 4}, false, {20104, 20103, 20304}, 3},
    };
    for (const Case& c : cases) {
        // All three arrays have the length of the field, so the ticks of each place are read by
        // the same runner index.
        std::vector<std::uint8_t> a(static_cast<std::size_t>(c.runners)), b = a, t = a;
        for (int h : c.first) a[static_cast<std::size_t>(h - 1)] = 1;
        for (int h : c.second) b[static_cast<std::size_t>(h - 1)] = 1;
        for (int h : c.third) t[static_cast<std::size_t>(h - 1)] = 1;
        auto got = tri_combinations(a, b, t, c.incomplete);
        auto want = c.want;
        // The cases list their values in reading order, such as 20104 before 20103. Sorting the
        // wanted list lets it be compared with a result that must come out ascending.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
        EXPECT_EQ(tri_complete_count(got), c.complete) << c.what;
    }
}

TEST(TriCombos, EighteenRunnersAllTickedAreEveryTrifecta) {
    // Every runner is ticked on every place, so only the rule against repeating a runner cuts the
    // count: 18 * 17 * 16 = 4896. The smallest value is 1>2>3 and the largest 18>17>16.
    auto all = ticks(18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    auto got = tri_combinations(all, all, all, false);
    ASSERT_EQ(got.size(), 4896u);
    EXPECT_EQ(got.front(), 10203);
    EXPECT_EQ(got.back(), 181716);
    // adjacent_find sees only neighbouring equal values. It proves there are no duplicates as long
    // as the list is sorted, which the table of cases checks.
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "no value twice";
    EXPECT_EQ(tri_complete_count(got), 4896);
}

TEST(TriCombos, TheNameIsCutOnACharacterBoundary) {
    // The name field keeps at most 63 bytes and a terminating zero. A two-byte character that
    // would be split at that limit is dropped whole, so the stored name can be 62 bytes long.
    struct Case {
        std::string name;
        std::string want;
    };
    // With an even start the 32nd character would cover bytes 63 and 64, so the cut falls at 62.
    // One leading single-byte letter shifts the characters by one, and 31 of them then end exactly
    // at 63.
    std::string kanji;  // 35 two-byte characters: 70 bytes
    for (int i = 0; i < 35; ++i) kanji += "理";
    const Case cases[] = {
        {"短い理論", "短い理論"},
        {kanji, kanji.substr(0, 62)},          // the 32nd character would end at 64
        {"a" + kanji, ("a" + kanji).substr(0, 63)},
        {std::string(63, 'x'), std::string(63, 'x')},
        {std::string(80, 'y'), std::string(63, 'y')},
        {std::string(62, 'z') + "ソ", std::string(62, 'z')},  // "ソ" ends in 0x5C
    };
    for (const Case& c : cases) {
        TriCandidateTable t;
        // Filling the table with a non-zero byte first makes any byte that tri_set_name leaves
        // untouched show up in the tail check below.
        std::memset(&t, 0x7F, sizeof t);
        tri_set_name(t, c.name);
        EXPECT_EQ(std::string(t.name), c.want) << u8(c.name);
        // The rest of the field must be zero, not just the terminator, because whole tables are
        // compared with memcmp when the wizard carries them from page to page.
        for (std::size_t i = c.want.size(); i < sizeof t.name; ++i) ASSERT_EQ(t.name[i], 0) << i;
    }
}

TEST(TriCombos, BetTexts) {
    // Trifectas read first>second>third, as the ticket book and the
    // prediction window write them; "-" is a trio's.
    EXPECT_EQ(tri_bet_text(10203), " 1> 2> 3");
    // Each number is padded to two places, so a complete bet is 8 characters wide whatever its
    // runners: 80611 splits into 8, 6 and 11.
    EXPECT_EQ(tri_bet_text(80611), " 8> 6>11");
    EXPECT_EQ(tri_bet_text(181716), "18>17>16");
    // A value with an open place is not a bet and has no text. The optional second argument is
    // what the caller gets instead, for instance eight blanks to keep a column's width.
    EXPECT_EQ(tri_bet_text(10200), "");
    EXPECT_EQ(tri_bet_text(10000, "        "), "        ");
}

// ---------------------------------------------------------------------------
// TriRecord

TriCandidateTable table_of(std::initializer_list<std::pair<int, int>> rank_tick) {
    // Each pair is the rank and the tick of the next runner, in runner order. Runners past the
    // list keep rank 0, which means no rank.
    TriCandidateTable t;
    std::memset(&t, 0, sizeof t);
    int i = 0;
    for (auto [r, k] : rank_tick) {
        t.rank[i] = static_cast<std::uint8_t>(r);
        t.candidate[i] = static_cast<std::uint8_t>(k);
        ++i;
    }
    return t;
}

TEST(TriRecordBlocks, RanksFillTheirBlockAndNoRankWritesPastIt) {
    // The record begins with three theory records of 536 bytes, 1608 in all. Three blocks of 28
    // tick bytes follow, one per place and indexed by rank - 1, which makes 1692 bytes. Place p,
    // counted from 0, has its ticks at 1608 + 28 * p.
    _tagTHEORYREC th[3]{};
    for (int p = 0; p < 3; ++p) {
        th[p].CODE = 100 + p;
        std::snprintf(th[p].NAME, sizeof th[p].NAME, "理論%d", p);
        th[p].COUNT = 1;
    }
    // Place 1: rank 29 and 200 ticked (no byte of theirs), ranks 2 and 28
    // ticked, two runners of rank 3 (the last one's tick wins).
    const TriCandidateTable t1 = table_of({{29, 1}, {2, 1}, {3, 1}, {28, 1}, {3, 0}, {200, 1}, {0, 1}});
    // Place 2's rank 1 is unticked on purpose. Its byte at 1636 is where place 1's rank 29 would
    // land if ranks were not limited to 28, so a stray write there would be seen.
    const TriCandidateTable t2 = table_of({{1, 0}, {5, 1}});
    // Rank 30 lies outside the block of 28, so place 3 must stay all zero. Without the limit its
    // byte would be 1664 + 29 = 1693, past the end of the record.
    const TriCandidateTable t3 = table_of({{30, 1}});
    const KKaishuRakuRakuInfo info = tri_rkrk_record({&th[0], &th[1], &th[2]}, {&t1, &t2, &t3}, 7);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    // The theories must come through byte for byte. This also covers rank 0 with a tick in place
    // 1, which would otherwise hit byte 1607, the last one of the third theory.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(std::memcmp(bytes + 536 * p, &th[p], 536), 0) << p;
    // Indices here count from byte 1608. Place 2's rank 5 is 28 + 4 = 32, so byte 1640 of the
    // record. Rank 3 of place 1 stays 0 because the later of its two runners is unticked.
    std::array<std::uint8_t, 84> want{};
    want[1] = 1;       // rank 2
    want[27] = 1;      // rank 28
    want[28 + 4] = 1;  // place 2, rank 5
    EXPECT_EQ(std::memcmp(bytes + 1608, want.data(), want.size()), 0)
        << "place 2's first byte " << int(bytes[1636]) << ", place 3's " << int(bytes[1664]);
}

// The fixture supplies the profile that the record is stored in, so it has no members of its own.
class TriRecord : public CardTest {};

TEST_F(TriRecord, SizeWriteAndDataLandTogetherAndTheBackTestReadsThem) {
    start_card("tri-record");
    // Before anything is stored the reader must answer false, so a caller cannot mistake an absent
    // record for an empty one.
    KKaishuRakuRakuInfo none;
    EXPECT_FALSE(read_stored_trifecta(none));
    KKaishuRakuRakuInfo info;
    // The whole struct is compared by memcmp after the round trip, so every byte of it has to be
    // defined first.
    std::memset(&info, 0, sizeof info);
    for (int p = 0; p < 3; ++p) {
        info.theory[p].CODE = 7 + p;
        info.theory[p].COUNT = 2;
    }
    // Byte 1608 is the first after the three theories: the tick of rank 1 for place 1.
    reinterpret_cast<std::uint8_t*>(&info)[1608] = 1;
    ASSERT_EQ(tri_store_rkrk(info), win::reg_ok);
    // SIZE, WRITE and DATA have to agree for the record to be usable: the byte count, a flag of 1
    // and the 1692 bytes themselves. The last step reads them back through the back test's own
    // reader.
    EXPECT_EQ(win::get_profile_int("RKRK", "SIZE", 0), 1692);
    EXPECT_EQ(win::get_profile_int("RKRK", "WRITE", 0), 1);
    std::string data;
    ASSERT_TRUE(win::get_profile_binary("RKRK", "DATA", data));
    ASSERT_EQ(data.size(), 1692u);
    EXPECT_EQ(std::memcmp(data.data(), &info, 1692), 0);
    KKaishuRakuRakuInfo back;
    ASSERT_TRUE(read_stored_trifecta(back));
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
}

// ---------------------------------------------------------------------------
// The wizard and the window

class TriDesk : public CardTest {
protected:
    // Makes a theory with the first items of a fixed list and returns the code under which the
    // store filed it, which tests later pass to get_theory and delete_theory. A code above 0 means
    // it was stored. Three items give 31, 6 and 2; a number over four would start the list again.
    int store_theory(const char* name, int items) {
        KTheories store(&program->m_db);
        KTheory t;
        std::string n = name;
        t.settitle(n.data());
        // Items the card itself rates: 予想印, 斤量評価, then past runs.
        const int numbers[4] = {31, 6, 2, 3};
        // Past runs 3 back for the items that count past runs (a stored
        // condition is read back only with parameters its items offer).
        for (int i = 0; i < items; ++i) {
            const int no = numbers[i % 4];
            // The first parameter is set to 3 only where the item's own description says it counts
            // past runs, and is 0 otherwise.
            t.additem(no, 100, 0, theory_param_kind(no, 1) == 2 ? 3 : 0);
        }
        return store.store(&t);
    }
    // Walks the main frame's children each time it is called, so no pointer is kept to a window
    // that may have closed. A newly opened window is expected at the end of the list, which
    // open_from relies on.
    std::vector<CTriYosouFrame*> windows() {
        std::vector<CTriYosouFrame*> v;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CTriYosouFrame*>(c)) v.push_back(f);
        return v;
    }
    // Ticks runners (1-based) of a page as clicks do, then the page's 2025.
    static void tick(CTriWizPages& p, std::initializer_list<int> horses, bool on = true) {
        // Setting checks on the list does not by itself stand for a click. The single message
        // after the loop makes the page take over the ticks and bring its count and combinations
        // up to date.
        ui::ListView* l = p.list_view(CTriWizPages::IDC_CANDIDATES);
        for (int h : horses) l->set_check(h - 1, on);
        p.send(CTriWizPages::WM_TICKED, 0, 0);
    }
    // The wizard both hides and greys its buttons, so a button counts as offered only when it
    // exists, is visible and is enabled.
    static bool shown_on(CTriWizard& w, int id) {
        ui::Window* b = w.item(id);
        return b && b->visible() && b->enabled();
    }
    // The text has two numbers: all combinations so far and, in brackets, the complete ones. 2(0)
    // means two values that still have an open place.
    static std::string count_text(CTriWizPages& p) { return p.item_text(CTriWizPages::IDC_COUNT); }
    static bool shot(ui::Window& w, const std::string& name) {
        // Pending layout and painting have to run before the grab, or the picture would show the
        // window as it was before the last change.
        guitest::app().process_events();
        return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
    }
};

class TriWizard : public TriDesk {};

TEST_F(TriWizard, ThroughThePagesToTheWindowAndTheStoredRecord) {
    start_card("tri-wizard");
    const int a = store_theory("三項目理論", 3), b = store_theory("二項目理論", 2);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    // Filled inside the handler, because the wizard and its pages are gone once the command
    // returns, and the stored record is checked against these ticks and ranks afterwards.
    std::array<TriCandidateTable, 3> seen{};
    bool ran = false;
    // The handler has to be in place before the command runs, since the wizard is modal and run
    // returns only after it closes. The flag ran guards against the checks inside being skipped
    // without notice.
    desktest::when_open<CTriWizard>([&](CTriWizard& w) {
        ran = true;
        auto& app = guitest::app();
        app.process_events();
        CTriWizPages &p1 = w.page_of(1), &p2 = w.page_of(2), &p3 = w.page_of(3);
        EXPECT_EQ(w.text(), "３連単予想ウィザード");
        EXPECT_EQ(w.m_card, card->m_denma);
        EXPECT_EQ(w.m_goingPace, card->get_going_pace());
        EXPECT_EQ(w.active_index(), 0);
        EXPECT_TRUE(shown_on(w, ui::id::wiz_next));
        EXPECT_FALSE(w.item(ui::id::wiz_back)->enabled());
        // Exactly the two theories stored above are offered, which is why indices 0 and 1 can be
        // used to choose them below.
        EXPECT_EQ(p1.combo(CTriWizPages::IDC_THEORY)->count(), 2);
        EXPECT_EQ(p1.list_view(CTriWizPages::IDC_CANDIDATES)->item_count(), cardworld::thirteen_runners);
        // The box for a third place equal to the second has no sense on page 1, so it is hidden
        // there and appears only on page 2.
        EXPECT_FALSE(p1.item(CTriWizPages::IDC_SAME)->visible());
        // Next without a tick: the message, page 1 stays.
        w.press_button(ui::psbtn::next);
        EXPECT_EQ(w.active_index(), 0);
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, CTriWizPages::select_text);
        // 予想 with the first theory, then two first-place candidates.
        p1.combo(CTriWizPages::IDC_THEORY)->set_cur_sel(0);
        // Prediction fills the page's table with the theory's name and a rank and score for every
        // runner. The ticks are independent of it and are set afterwards.
        p1.button(CTriWizPages::IDC_PREDICT)->click();
        ASSERT_TRUE(p1.m_predicted);
        EXPECT_EQ(std::string(p1.m_table.name), "三項目理論");
        int ranked = 0;
        for (int i = 0; i < cardworld::thirteen_runners; ++i) ranked += p1.m_table.rank[i] > 0;
        EXPECT_EQ(ranked, cardworld::thirteen_runners);
        for (int i = 0; i < cardworld::thirteen_runners; ++i) EXPECT_GT(p1.m_table.score[i], 0) << i;
        EXPECT_EQ(p1.list_view(CTriWizPages::IDC_CANDIDATES)->item_text(0, 2), std::to_string(p1.m_table.score[0]));
        tick(p1, {1, 2});
        // Only page 1 has ticks, so the two combinations are 10000 and 20000. Both are open, which
        // gives 2 in all and 0 complete.
        EXPECT_EQ(count_text(p1), "合計    2(0)点");
        ui::ListView* combos = p1.list_view(CTriWizPages::IDC_COMBINATIONS);
        ASSERT_EQ(combos->item_count(), 2);
        // Runner numbers sit in columns 1, 3 and 5 of the list, and an open place is written X.
        EXPECT_EQ(combos->item_text(0, 1) + combos->item_text(0, 3) + combos->item_text(0, 5), "1XX");
        EXPECT_TRUE(shot(w, "tri_wizard_page1.png"));
        // Page 2 gets page 1's table once.
        w.press_button(ui::psbtn::next);
        app.process_events();
        ASSERT_EQ(w.active_index(), 1);
        // The whole table is carried forward: theory, name, ranks, scores and ticks. Page 2
        // therefore counts as predicted without its own prediction being run.
        EXPECT_EQ(std::memcmp(&p2.m_table, &p1.m_table, sizeof p1.m_table), 0);
        EXPECT_TRUE(p2.m_predicted);
        EXPECT_TRUE(p2.item(CTriWizPages::IDC_SAME)->visible());
        EXPECT_TRUE(shown_on(w, ui::id::wiz_next));
        EXPECT_TRUE(w.item(ui::id::wiz_back)->enabled());
        // 3rd = 2nd with {1,2} twice: finish shown, but no complete bet.
        p2.button(CTriWizPages::IDC_SAME)->click();
        app.process_events();
        // With the third place taken from page 2 there is nothing left for page 3, so the finish
        // button replaces the next button at once.
        EXPECT_TRUE(p2.m_same);
        EXPECT_TRUE(shown_on(w, ui::id::wiz_finish));
        EXPECT_FALSE(w.item(ui::id::wiz_next)->visible());
        EXPECT_EQ(count_text(p2), "合計    2(0)点");
        // The earlier message is still in the list, so it is cleared to let the next count stand
        // for this press alone.
        folder->boxes.clear();
        w.press_button(ui::psbtn::finish);
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, CTriWizPages::zero_text);
        // A refused finish leaves the wizard open, so the user can add ticks and go on.
        EXPECT_TRUE(w.visible());
        p2.button(CTriWizPages::IDC_SAME)->click();
        app.process_events();
        EXPECT_TRUE(shown_on(w, ui::id::wiz_next));
        // Back, page 1 changed, forward: page 2 keeps its own ticks.
        w.press_button(ui::psbtn::back);
        ASSERT_EQ(w.active_index(), 0);
        // Runner 5 is index 4 in the tables. It is added on page 1 only after page 2 has been
        // shown, to tell a first carry from a repeated one.
        tick(p1, {5});
        w.press_button(ui::psbtn::next);
        ASSERT_EQ(w.active_index(), 1);
        EXPECT_EQ(p2.m_table.candidate[4], 0) << "page 2 was shown: nothing carried";
        // Page 2 predicts with the other theory; runners 3 and 4.
        p2.combo(CTriWizPages::IDC_THEORY)->set_cur_sel(1);
        p2.button(CTriWizPages::IDC_PREDICT)->click();
        EXPECT_EQ(std::string(p2.m_table.name), "二項目理論");
        // The ticks that came from page 1 are taken off first, so that the three places end up
        // with separate runners.
        tick(p2, {1, 2}, false);
        tick(p2, {3, 4});
        w.press_button(ui::psbtn::next);
        app.process_events();
        ASSERT_EQ(w.active_index(), 2);
        // Page 3 is shown for the first time here, so it takes page 2's table, including the
        // second theory. That is why the stored record is expected to hold that theory twice.
        EXPECT_EQ(std::memcmp(&p3.m_table, &p2.m_table, sizeof p2.m_table), 0);
        EXPECT_TRUE(shown_on(w, ui::id::wiz_finish));
        tick(p3, {3, 4}, false);
        tick(p3, {6, 7, 8});
        // 現在の買い目参照: the complete combinations.
        desktest::when_open<CTriBetListDlg>([&](CTriBetListDlg& d) {
            // First {1,2,5}, second {3,4} and third {6,7,8} share no runner, so nothing drops out:
            // 3 * 2 * 3 = 18.
            EXPECT_EQ(d.item_text(CTriBetListDlg::IDC_COUNT), "合計   18件");
            EXPECT_EQ(d.list_view(CTriBetListDlg::IDC_LIST)->item_count(), 18);
            EXPECT_TRUE(shot(d, "tri_bet_list.png"));
            d.end_dialog(ui::id::ok);
        });
        p3.button(CTriWizPages::IDC_SHOW_BETS)->click();
        EXPECT_TRUE(shot(w, "tri_wizard_page3.png"));
        // The tables are copied before finish is pressed, while the pages still exist.
        seen = {p1.m_table, p2.m_table, p3.m_table};
        folder->boxes.clear();
        w.press_button(ui::psbtn::finish);
    });
    run(card, ID_DENMA_TRIWIZARD);
    ASSERT_TRUE(ran);
    // The streamed text is evaluated only when the check fails, that is, when there is a box to
    // show, so an empty list is not indexed.
    EXPECT_TRUE(folder->boxes.empty()) << u8(folder->boxes[0].text);
    // The window: 3 x 2 x 3 runners.
    auto w = windows();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->combinations().size(), 18u);
    // The window's key is the race code followed by the card's mode digit, 0 for an ordinary race.
    // A special registration ends in 2.
    EXPECT_EQ(w[0]->m_key, cardworld::thirteen_race + "0");
    // RKRK against a record built here from the store and the ticks.
    std::string data;
    ASSERT_TRUE(win::get_profile_binary("RKRK", "DATA", data));
    ASSERT_EQ(data.size(), 1692u);
    // The expected bytes are put together from the stored theories and the saved tables, without
    // the function under test, so a mistake in the record's layout cannot cancel itself out.
    std::string want(1692, '\0');
    const int codes[3] = {a, b, b};
    for (int p = 0; p < 3; ++p) {
        void* rec = get_theory(codes[p]);
        ASSERT_TRUE(rec && get_rec_size(rec) == 1);
        std::memcpy(want.data() + 536 * p, get_recat(rec, 0), 536);
        // The record buffer belongs to the caller and is released once its 536 bytes have been
        // copied.
        release_data(rec);
        for (int i = 0; i < cardworld::thirteen_runners; ++i) {
            const int r = seen[static_cast<std::size_t>(p)].rank[i];
            if (r >= 1 && r <= 28) {
                // The tick is filed under the runner's rank, not its number. Rank 1 of the third
                // place, for example, goes to 1608 + 56 + 0 = 1664.
                want[static_cast<std::size_t>(1608 + 28 * p + r - 1)] =
                    static_cast<char>(seen[static_cast<std::size_t>(p)].candidate[i]);
            }
        }
    }
    EXPECT_EQ(data, want);
    EXPECT_EQ(win::get_profile_int("RKRK", "SIZE", 0), 1692);
    EXPECT_EQ(win::get_profile_int("RKRK", "WRITE", 0), 1);
    KKaishuRakuRakuInfo stored;
    ASSERT_TRUE(read_stored_trifecta(stored)) << "回収率計算２ takes it";
    // and runs it (over the race it came from).
    KKaishu k(&program->m_db);
    std::string races = cardworld::thirteen_race;
    COptionProperty o;
    // The result 0 shows that the back test accepts the stored record as it is and can run it,
    // beyond merely reading it.
    EXPECT_EQ(k.execrkrk(&stored, 1, races.data(), o.m_noUseChiho != 0, o.m_applyFilter != 0), 0);
}

TEST_F(TriWizard, AThirdEqualToTheSecondRepeatsItsTheoryAndAGoneTheoryStoresNothing) {
    start_card("tri-wizard-same");
    const int a = store_theory("一番理論", 2), b = store_theory("二番理論", 1);
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    // Runs the whole wizard once: runner 1 first, runners 2 and 3 second, and the third place
    // equal to the second. With delete_first the first theory disappears after the predictions but
    // before finish, so the pages hold results for a theory that can no longer be looked up.
    auto run_same = [&](bool delete_first) {
        desktest::when_open<CTriWizard>([&](CTriWizard& w) {
            guitest::app().process_events();
            CTriWizPages &p1 = w.page_of(1), &p2 = w.page_of(2);
            p1.button(CTriWizPages::IDC_PREDICT)->click();
            tick(p1, {1});
            w.press_button(ui::psbtn::next);
            p2.combo(CTriWizPages::IDC_THEORY)->set_cur_sel(1);
            p2.button(CTriWizPages::IDC_PREDICT)->click();
            // Page 2 starts with runner 1 ticked, carried from page 1, and the tick is removed so
            // that the second place holds only 2 and 3.
            tick(p2, {1}, false);
            tick(p2, {2, 3});
            p2.button(CTriWizPages::IDC_SAME)->click();
            guitest::app().process_events();
            // Runner 1 with {2,3} on both later places gives 1>2>3 and 1>3>2. Both are complete,
            // hence 2(2).
            EXPECT_EQ(count_text(p2), "合計    2(2)点");
            if (delete_first) {
                EXPECT_GE(delete_theory(a), 0);
            }
            w.press_button(ui::psbtn::finish);
        });
        run(card, ID_DENMA_TRIWIZARD);
    };
    run_same(false);
    auto w = windows();
    ASSERT_EQ(w.size(), 1u);
    // Page 3 was not visited, so its table has to be filled from page 2 for the window to show a
    // third theory.
    EXPECT_EQ(std::memcmp(&w[0]->tables()[2], &w[0]->tables()[1], sizeof(TriCandidateTable)), 0);
    std::string data;
    ASSERT_TRUE(win::get_profile_binary("RKRK", "DATA", data));
    ASSERT_EQ(data.size(), 1692u);
    _tagTHEORYREC second, third;
    // The second theory begins at byte 536 and the third at 1072. They are copied into structs so
    // the code can be read by name.
    std::memcpy(&second, data.data() + 536, 536);
    std::memcpy(&third, data.data() + 1072, 536);
    EXPECT_EQ(second.CODE, b);
    EXPECT_EQ(std::memcmp(&second, &third, 536), 0);
    // The tick blocks of the second and third places, 28 bytes each at 1636 and 1664, must repeat
    // as well as the theories.
    EXPECT_EQ(std::memcmp(data.data() + 1636, data.data() + 1664, 28), 0);
    // The first theory deleted before finish: RKRK as it was, the window opens.
    run_same(true);
    EXPECT_EQ(windows().size(), 2u);
    std::string after;
    ASSERT_TRUE(win::get_profile_binary("RKRK", "DATA", after));
    // The window needs only the wizard's tables, but the record needs all three theories from the
    // store. With one gone, the earlier record must stay whole and not be partly overwritten.
    EXPECT_EQ(after, data);
}

// By the keys alone: Tab to the candidates, Space ticks runners 1, 2 and
// 3 (carried to the later pages), then Enter, Enter, Enter: 次へ twice, and
// on the last page 完了, which has the focus and is the default.
TEST_F(TriWizard, TheLastPageFinishesOnEnterAlone) {
    start_card("tri-wizard-enter");
    ASSERT_GT(store_theory("三項目理論", 3), 0);
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    // Results are gathered inside the handler and checked after the command returns. The starting
    // values cannot pass for a good run, so a handler that stops early makes the later checks
    // fail.
    struct Seen {
        int tabs = -1, focus_on_last = 0;
        bool finish_default = false;
        std::vector<int> pages;
    } seen;
    desktest::when_open<CTriWizard>([&](CTriWizard& w) {
        auto& app = guitest::app();
        // Key presses follow the active window's focus, so the wizard has to be made active before
        // the first key is sent.
        QApplication::setActiveWindow(w.widget());
        app.process_events();
        auto key = [&](Qt::Key k) {
            // The key goes to the native window and not to a chosen control, so the toolkit's own
            // focus and default-button handling decides who receives it.
            QTest::keyClick(w.widget()->windowHandle(), k);
            app.process_events();
        };
        auto focused = [] {
            ui::Window* f = ui::Window::focus();
            return f ? f->id() : 0;
        };
        // The limit of 20 keeps the loop from running for ever if the list cannot be reached by
        // Tab. A count that stops at 20 is the sign of failure checked below.
        for (seen.tabs = 0; seen.tabs < 20 && focused() != CTriWizPages::IDC_CANDIDATES; ++seen.tabs) key(Qt::Key_Tab);
        if (focused() == CTriWizPages::IDC_CANDIDATES) {
            for (Qt::Key k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Space}) key(k);
            for (int i = 0; i < 2; ++i) {
                // Prediction is not pressed in this test: the ticks alone are enough to leave page
                // 1 and, carried on, page 2.
                key(Qt::Key_Return);
                seen.pages.push_back(w.active_index());
            }
            seen.focus_on_last = focused();
            seen.finish_default = qobject_cast<QPushButton*>(w.item(ui::id::wiz_finish)->widget())->isDefault();
            EXPECT_TRUE(shot(w, "tri_wizard_enter_last.png"));
            key(Qt::Key_Return);
        }
        // If a step failed and the wizard is still open, it is cancelled here. Otherwise the modal
        // loop would not end and the test would hang instead of failing.
        if (w.visible()) w.end_dialog(ui::id::cancel);
    });
    run(card, ID_DENMA_TRIWIZARD);
    EXPECT_LT(seen.tabs, 20) << "Tab never reached the candidates";
    EXPECT_EQ(seen.pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(seen.focus_on_last, ui::id::wiz_finish) << "完了 has the focus on the last page";
    EXPECT_TRUE(seen.finish_default) << "完了 is drawn as the default";
    // Three runners on each of the three places: 3 x 2 x 1 bets.
    auto w = windows();
    ASSERT_EQ(w.size(), 1u) << "Enter on the last page finished the wizard";
    // Each place has runners 1, 2 and 3. Any first leaves two seconds and one third, so 3 * 2 * 1
    // = 6.
    EXPECT_EQ(w[0]->combinations().size(), 6u);
    EXPECT_TRUE(folder->boxes.empty()) << u8(folder->boxes[0].text);
}

TEST_F(TriWizard, ACardOfTwentyNineOrMoreRunnersIsRefused) {
    start_card("tri-wizard-many");
    CDenmaFrame* card = open_special(cardworld::special_100);
    ASSERT_NE(card, nullptr);
    bool opened = false;
    // The handler should not be reached. It still closes the wizard, so that a wrongly opened one
    // is reported as a failure and does not block the run.
    desktest::when_open<CTriWizard>([&](CTriWizard& w) {
        opened = true;
        w.end_dialog(ui::id::cancel);
    });
    run(card, ID_DENMA_TRIWIZARD);
    EXPECT_FALSE(opened);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "出走28頭以上のレースは予想できません。");
}

// ---------------------------------------------------------------------------
// TriYosouWindow: a wizard filled as its pages leave it, handed to the main frame.

class TriYosouWindow : public TriDesk {
protected:
    // The variable sends printing to a PDF file. It belongs to the whole process, so it is removed
    // even when a test stops early, or later tests would print to that path.
    void TearDown() override {
        unsetenv("TURFORA_PRINT_PDF");
        TriDesk::TearDown();
    }
    // Fills a wizard by hand without showing it and hands it to the main frame, as finishing does.
    // The combinations are set separately from the ticks, so a test can ask for any list. The
    // result is the new window, or null when none was added.
    CTriYosouFrame* open_from(CDenmaFrame* card, const std::vector<std::int32_t>& combos, bool same = false) {
        CTriWizard w(CTriWizard::caption_text, nullptr);
        w.m_card = card->m_denma;
        for (int p = 1; p <= 3; ++p) {
            TriCandidateTable& t = w.page_of(p).m_table;
            t.theory = p - 1;
            std::snprintf(t.name, sizeof t.name, "理論その%d", p);
            for (int i = 0; i < card->m_denma->gethorsecount(); ++i) {
                // The ranks are shifted by one runner per place so the three theories differ. The
                // remainder gives one runner in each place rank 0, so the unranked case is present
                // too: runner 1 for the first place, the last runner for the second.
                t.rank[i] = static_cast<std::uint8_t>((i + p - 1) % card->m_denma->gethorsecount());
                t.score[i] = static_cast<std::uint8_t>(90 - 5 * i);
                t.candidate[i] = i == p - 1 ? 1 : 0;
            }
        }
        w.page_of(2).m_same = same;
        w.m_combinations = combos;
        std::size_t before = windows().size();
        // The message carries the address of a local wizard that ends with this function, so it is
        // sent and handled at once and not posted for later.
        frame().send(WM_OPEN_TRIYOSOU, reinterpret_cast<ui::WParam>(&w), 0);
        guitest::app().process_events();
        auto v = windows();
        // The counts are compared so that an older window is not returned by mistake when the
        // frame opens nothing.
        return v.size() > before ? v.back() : nullptr;
    }
    // Gives the first n trifectas of a field of 13 in ascending order. Each pair of first and
    // second has 11 thirds, so for n = 23 the values 1 to 11 start with 1>2, 12 to 22 with 1>3,
    // and the 23rd is 1>4>2.
    static std::vector<std::int32_t> first_of(int n) {
        std::vector<std::int32_t> v;
        for (int a = 1; a <= 13 && static_cast<int>(v.size()) < n; ++a)
            for (int b = 1; b <= 13 && static_cast<int>(v.size()) < n; ++b)
                for (int c = 1; c <= 13 && static_cast<int>(v.size()) < n; ++c)
                    if (a != b && b != c && a != c) v.push_back(10000 * a + 100 * b + c);
        return v;
    }
};

TEST_F(TriYosouWindow, TwentyThreeCombinationsOnTheCardsWindow) {
    start_card("tri-window");
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(frame().send(WM_OPEN_TRIYOSOU, 0, 0), 0) << "no wizard, nothing";
    const auto combos = first_of(23);
    CTriYosouFrame* f = open_from(card, combos);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_kind, 25);
    EXPECT_EQ(f->m_key, cardworld::thirteen_race + "0");
    EXPECT_EQ(f->m_title, "<３連単予想>(出)" + card->m_denma->skaisai + " " + card->m_denma->racename);
    // The text lines: three bet lines, the last of three entries.
    std::vector<std::string> lines;
    f->get_text(lines);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "３連単予想");
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[2], "1着理論：理論その1");
    EXPECT_EQ(lines[4], "3着理論：理論その3");
    EXPECT_EQ(lines[6], "  " + card->m_denma->kaisai + " " + card->m_denma->racename);
    EXPECT_EQ(lines[9], "[買い目]");
    // Ten bets stand on a line, each as two blanks and its 8 characters, so a full line has 100.
    EXPECT_EQ(lines[10].size(), 100u);
    EXPECT_EQ(lines[10].substr(0, 10), "   1> 2> 3");
    // The 23 bets split into lines of 10, 10 and 3. The last line holds numbers 21 to 23 and is
    // not padded to full width.
    EXPECT_EQ(lines[12], "   1> 3>12   1> 3>13   1> 4> 2");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines.size(), 14u);
    // The summary page's bets table: the heading and rows of 10, 10, 3.
    auto texts = page_texts(f->summary_view()->page(0));
    EXPECT_TRUE(contains(texts, "買い目"));
    EXPECT_TRUE(contains(texts, " 1> 4> 2"));
    EXPECT_TRUE(contains(texts, "1着理論"));
    // The page holds several items and possibly several tables, so the one with the bets is found
    // by its ten columns.
    const PageTable* bets = nullptr;
    for (const PageLine& line : f->summary_view()->page(0)->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get()); t && t->columns == 10) bets = t;
    ASSERT_NE(bets, nullptr);
    EXPECT_EQ(bets->rows, 4) << "the heading and rows of 10, 10 and 3";
    // The column comes first and the row second: column 2 of row 3 is the third bet of the last
    // row, the 23rd. The next cell is empty because that row has only three. The cast only gives
    // access to cell and nothing is changed.
    EXPECT_EQ(const_cast<PageTable*>(bets)->cell(2, 3).text, " 1> 4> 2");
    EXPECT_EQ(const_cast<PageTable*>(bets)->cell(3, 3).text, "");
    // Every text of the page whole, the race line ("… 1000m 13頭") too.
    auto cut = testsupport::cut_page_texts(f->summary_view()->page(0));
    EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
    // Four tabs; the grids hold every runner.
    CTriYosouView* v = f->view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->tab_count(), 4);
    // Row 0 is the heading, so a grid has one row more than there are runners, and runner i,
    // counted from 0, stands in row i + 1 until the grid is sorted.
    EXPECT_EQ(v->total_grid()->GetRowCount(), cardworld::thirteen_runners + 1);
    EXPECT_EQ(v->total_grid()->GetColCount(), 9);
    EXPECT_EQ(v->theory_grid(2)->GetColCount(), 10);
    EXPECT_EQ(v->total_grid()->GetCaption(0, 6), "理論1");
    f->set_frame_rect({0, 0, 900, 640});
    EXPECT_TRUE(shot(*f, "tri_window_total.png"));
    // Tab 0 is the total grid, so tab numbers 1 to 3 match the places that theory_grid takes.
    v->select_tab(2);
    EXPECT_TRUE(v->theory_grid(2)->visible());
    EXPECT_FALSE(v->total_grid()->visible());
    EXPECT_TRUE(shot(*f, "tri_window_theory2.png"));
    // Printing 予想２: the text lines, "  [予想2]", the grid.
    const fs::path pdf = artefacts() / "tri_window_theory2.pdf";
    // A PDF left from an earlier run would satisfy the check for the file, so it is removed first.
    fs::remove(pdf);
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    // The print command goes to the active window, so the prediction window is activated before
    // the command is run.
    frame().mdi_activate(f);
    frame().run_command(ui::cmd::file_print);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(v->print_job().lines.back(), "  [予想2]");
    // Text is read back from the finished PDF, which shows that the lines and the grid were really
    // drawn and can be extracted as characters.
    std::string t = guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    for (const char* s : {"３連単予想", "2着理論：理論その2", "[買い目]", "1> 3>13", "[予想2]", "得点", "ハヤテ"})
        EXPECT_NE(t.find(u8(s)), std::string::npos) << s << "\n" << t;
}

TEST_F(TriYosouWindow, TheGridCells) {
    start_card("tri-cells");
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    KDenma& d = *card->m_denma;
    // Starting from zeroed tables, only the values set here are present: runner 2 has no rank in
    // any place and runner 1 none in the third.
    std::array<TriCandidateTable, 3> tables{};
    // Runner 1 ranked 3 and ticked for place 1; runner 2 without a rank.
    tables[0].rank[0] = 3;
    tables[0].candidate[0] = 1;
    tables[0].score[0] = 57;
    tables[1].rank[0] = 1;
    // The marks string holds one two-byte mark per rank, at 2 * (rank - 1). Rank 3 therefore reads
    // bytes 4 and 5, and the other ranks read as blanks.
    std::string marks(256, ' ');
    marks.replace(4, 2, "▲");
    auto total = tri_total_cells(d, tables, marks);
    ASSERT_EQ(total.size(), static_cast<std::size_t>(d.gethorsecount() + 1));
    EXPECT_EQ(total[0][3].caption, "馬名");
    EXPECT_EQ(total[0][3].bold, 1);
    const TriCell& ticked = total[1][6];
    EXPECT_EQ(ticked.caption, "▲");
    // The data is the sort key, kept apart from the caption. Padding the rank to three digits
    // makes text order agree with number order, and 999 puts unranked runners after every real
    // rank.
    EXPECT_EQ(ticked.data, "003");
    EXPECT_EQ(ticked.text_color, 0xFFFFFFu);
    EXPECT_EQ(ticked.back_color, 0x0000FFu);
    EXPECT_EQ(total[1][7].text_color, 0x000000u) << "not a candidate of place 2";
    EXPECT_EQ(total[1][7].back_color, 0xFFFFFFu);
    EXPECT_EQ(total[2][6].caption, "");
    EXPECT_EQ(total[2][6].data, "999") << "no rank sorts last";
    auto theory = tri_theory_cells(d, tables[0], marks);
    EXPECT_EQ(theory[1][7].caption, " 3");
    EXPECT_EQ(theory[1][8].caption, " 57");
    // The score column's key joins rank and score. Both expected values fit (129 - rank) * 100 +
    // score: rank 3 with 57 gives 12600 + 57 = 12657, and no rank with score 0 gives 12900.
    EXPECT_EQ(theory[1][8].data, "12657");
    EXPECT_EQ(theory[1][9].caption, "#57");
    EXPECT_EQ(theory[1][9].text_color, yosou_bar_color(3));
    EXPECT_EQ(theory[2][8].data, "12900");
    EXPECT_EQ(theory[2][7].caption, "");
    for (int i = 0; i < d.gethorsecount(); ++i) {
        KRaceHorse* h = d.horse(i);
        // Weights are held in tenths. 575 is written 57.5, and a whole weight such as 570 gets two
        // blanks in place of the point and digit, so the figures stay aligned.
        const int w = h->kinryo;
        char want[16];
        if (w % 10) std::snprintf(want, sizeof want, "%d.%d", w / 10, w % 10);
        else std::snprintf(want, sizeof want, "%d  ", w / 10);
        EXPECT_EQ(total[static_cast<std::size_t>(i + 1)][5].caption, want) << w;
    }
    EXPECT_EQ(weight_text(570), "57  ");
    EXPECT_EQ(weight_text(575), "57.5");
}

// A column put in the middle of a copy of each grid's table (before 馬名):
// every later cell is its own one place on.
TriCell inserted_tri_cell(const TriCellArgs& a) {
    // Names the runner it was called for, counted from 1, so the test can see that the inserted
    // column gets the right row and not only that it is filled.
    TriCell c;
    c.caption = "新" + std::to_string(a.runner + 1);
    return c;
}

TEST_F(TriYosouWindow, AColumnInsertedInTheMiddleLeavesEveryLaterCellItsOwn) {
    start_card("tri-insert");
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    KDenma& d = *card->m_denma;
    std::array<TriCandidateTable, 3> tables{};
    tables[0].rank[0] = 3;
    tables[0].candidate[0] = 1;
    tables[0].score[0] = 57;
    tables[1].rank[0] = 1;
    std::string marks(256, ' ');
    marks.replace(4, 2, "▲");
    // Column 3 is the horse's name in both grids, so columns 0 to 2 keep their places and
    // everything from the name on moves by one.
    constexpr std::size_t at = 3;
    // Works on a copy, because the column tables belong to the program and are used by every other
    // window.
    auto inserted = [](std::span<const TriColumn> table) {
        std::vector<TriColumn> cols(table.begin(), table.end());
        cols.insert(cols.begin() + at, TriColumn{"新", false, 30, true, 2, false, 0, inserted_tri_cell});
        return cols;
    };
    const std::vector<TriColumn> total_cols = inserted(tri_total_columns()), theory_cols = inserted(tri_theory_columns());
    struct Case {
        const char* name;
        // The same cells built with the program's own columns and with the extended ones.
        // Comparing the two shows whether a cell's content depends on its column's definition and
        // not on a fixed position.
        std::vector<std::vector<TriCell>> was, now;
    };
    const Case cases[] = {
        {"総合", tri_total_cells(d, tables, marks), tri_total_cells(total_cols, d, tables, marks)},
        {"theory", tri_theory_cells(d, tables[0], marks), tri_theory_cells(theory_cols, d, tables[0], marks)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.now.size(), static_cast<std::size_t>(d.gethorsecount() + 1));
        ASSERT_EQ(c.now.size(), c.was.size());
        for (std::size_t r = 0; r < c.now.size(); ++r) {
            // The sizes are asserted before any cell is compared, because the loop below reads the
            // shorter row through an index derived from the longer one.
            ASSERT_EQ(c.now[r].size(), c.was[r].size() + 1);
            for (std::size_t col = 0; col < c.now[r].size(); ++col) {
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(col));
                const TriCell& x = c.now[r][col];
                if (col == at) {
                    EXPECT_EQ(x.caption, r == 0 ? "新" : "新" + std::to_string(r));
                    continue;
                }
                // Columns before the insertion keep their index, and later ones are found one to
                // the left in the old row: new column 7 is old column 6.
                const TriCell& y = c.was[r][col < at ? col : col - 1];
                EXPECT_EQ(x.caption, y.caption);
                EXPECT_EQ(x.data, y.data);
                EXPECT_EQ(x.text_color, y.text_color);
                EXPECT_EQ(x.back_color, y.back_color);
                EXPECT_EQ(x.link, y.link);
                EXPECT_EQ(x.bold, y.bold);
            }
        }
    }
    // By hand, the first runner one place on: ranked 3 (▲) and ticked for
    // the first place; its theory grid's score 57 ranked 3.
    const auto& total = cases[0].now;
    // The loop above only shows that both versions agree. These fixed values also pin what they
    // agree on, with each column one higher than in the plain grid.
    EXPECT_EQ(total[0][4].caption, "馬名");
    EXPECT_EQ(total[0][4].bold, 1);
    EXPECT_EQ(total[1][4].link, 1);
    EXPECT_EQ(total[1][7].caption, "▲");
    EXPECT_EQ(total[1][7].data, "003");
    EXPECT_EQ(total[1][7].back_color, 0x0000FFu);
    const auto& theory = cases[1].now;
    EXPECT_EQ(theory[1][9].caption, " 57");
    EXPECT_EQ(theory[1][9].data, "12657");
    EXPECT_EQ(theory[1][10].caption, "#57");
}

TEST_F(TriYosouWindow, ARunnerWithoutANumberAndTheWeights) {
    start_card("tri-unnumbered");
    CDenmaFrame* card = open(cardworld::unnumbered_race);
    ASSERT_NE(card, nullptr);
    KDenma& d = *card->m_denma;
    ASSERT_EQ(d.gethorsecount(), 3);
    CTriYosouFrame* f = open_from(card, {10302});
    ASSERT_NE(f, nullptr);
    CTfmatrix* total = f->view()->total_grid();
    CTfmatrix* theory = f->view()->theory_grid(1);
    struct Weight {
        int tenths;
        const char* text;
    };
    // One whole and one half weight are needed to see both forms. The runners are matched by
    // weight, so the test does not depend on which of them carries which.
    const Weight weights[3] = {{570, "57  "}, {575, "57.5"}, {560, "56  "}};
    int unnumbered = 0, weighed = 0;
    for (int i = 0; i < 3; ++i) {
        const int row = i + 1;
        const KRaceHorse& h = *d.horse(i);
        // A horse number of 0 means none has been drawn yet. The grids then show the row's own
        // number, padded with a zero in one grid and with a blank in the other.
        if (h.umaban == 0) {
            // The row number: "%02d" in the 総合 grid, "%2d" in a theory grid.
            ++unnumbered;
            EXPECT_EQ(total->GetCaption(row, 1), "0" + std::to_string(row));
            EXPECT_EQ(theory->GetCaption(row, 1), " " + std::to_string(row));
        }
        for (const Weight& w : weights) {
            if (h.kinryo != w.tenths) continue;
            ++weighed;
            EXPECT_EQ(total->GetCaption(row, 5), w.text) << w.tenths;
            // The caption is for reading, while the data keeps the weight in tenths, such as 575,
            // for the grid to sort by.
            EXPECT_EQ(total->GetDate(row, 5), std::to_string(w.tenths));
            EXPECT_EQ(theory->GetCaption(row, 5), w.text) << w.tenths;
        }
    }
    // The checks above sit behind conditions, so these counts prove they were reached: one runner
    // without a number, and all three matched to a listed weight.
    EXPECT_EQ(unnumbered, 1);
    EXPECT_EQ(weighed, 3);
    f->set_frame_rect({0, 0, 900, 500});
    EXPECT_TRUE(shot(*f, "tri_window_unnumbered.png"));
}

TEST_F(TriYosouWindow, SpecialAndHypotheticalCardsAndNoSale) {
    start_card("tri-kinds");
    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_NE(sp, nullptr);
    CTriYosouFrame* f = open_from(sp, {10203, 20301});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_key, cardworld::special_3 + "2");
    // The window must not share the card frame's race object, since either window can be closed
    // while the other stays open.
    ASSERT_NE(f->card(), sp->m_denma) << "the window's own card";
    EXPECT_EQ(f->card()->mode, 2);
    EXPECT_EQ(f->card()->gethorsecount(), sp->m_denma->gethorsecount());
    EXPECT_NE(f->m_title.find("(特)"), std::string::npos) << u8(f->m_title);
    EXPECT_EQ(f->m_onSale, 0);
    frame().mdi_activate(f);
    // Output of bets is offered only while the race is on sale. The command's state is read with
    // this window active, because it depends on the active window.
    EXPECT_FALSE(desktest::enabled(frame(), 33054));
    // A special registration has no frames yet: empty cells in both grids.
    ASSERT_GE(sp->m_denma->gethorsecount(), 2);
    // Frame number 0 means not yet drawn, and it has to appear as an empty cell and not as a
    // nought.
    EXPECT_EQ(sp->m_denma->horse(1)->waku, 0);
    EXPECT_EQ(f->view()->total_grid()->GetCaption(2, 0), "");
    EXPECT_EQ(f->view()->theory_grid(1)->GetCaption(2, 0), "");
    CDenmaFrame* hyp = open_hypothetical(5, "ソウテイ特別");
    ASSERT_NE(hyp, nullptr);
    // The last argument marks the third place as equal to the second. The wizard's third table
    // still carries a name of its own, so the text shows whether the mark is respected.
    CTriYosouFrame* g = open_from(hyp, {10203}, true);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->m_title.find("(想)"), std::string::npos) << u8(g->m_title);
    EXPECT_EQ(g->card()->mode, 1);
    EXPECT_EQ(g->card()->gethorsecount(), 5);
    EXPECT_EQ(g->m_onSale, 0);
    std::vector<std::string> lines;
    g->get_text(lines);
    EXPECT_EQ(lines[4], "3着理論：理論その2") << "3rd = 2nd repeats place 2";
    // A hypothetical race has no meeting, so the line holds only its name after the indent.
    EXPECT_EQ(lines[6], "  ソウテイ特別");
    char want[64];
    std::snprintf(want, sizeof want, "%s %d頭", hyp->m_denma->course.c_str(), 5);
    EXPECT_EQ(lines[7], want);
    EXPECT_EQ(g->view()->theory_grid(3)->GetCaption(1, 8), g->view()->theory_grid(2)->GetCaption(1, 8));
    g->set_frame_rect({0, 0, 900, 600});
    EXPECT_TRUE(shot(*g, "tri_window_hypothetical.png"));
    // Special and hypothetical races have headings of other lengths than an ordinary one, so both
    // summary pages are checked for text that does not fit.
    for (CTriYosouFrame* w : {f, g}) {
        auto cut = testsupport::cut_page_texts(w->summary_view()->page(0));
        EXPECT_TRUE(cut.empty()) << testsupport::describe(cut);
    }
}

// A race the world's betting cache lists (any state) and its card.
std::string race_in_cache(int& state) {
    // The buffer's size is passed along as the limit, so both numbers must stay equal. Entries
    // without runners are skipped because there is no card to open for them.
    std::vector<WagerBetRace> races(240);
    int n = TFWAGER_GetBetRaces(0, 2009, "", "", "", "", races.data(), 240);
    for (int i = 0; i < n; ++i) {
        const WagerBetRace& r = races[static_cast<std::size_t>(i)];
        if (r.runners == 0) continue;
        // Set only when a race is found. On the empty result the caller's value stays, so the
        // string has to be tested first.
        state = r.state;
        char code[16];
        // The race code is the racecourse, the date the world is set on and a two-digit race
        // number. The cache has its own numbering of places, so the place is translated first.
        std::snprintf(code, sizeof code, "%s20090125%02d", tfbets::racecourse_of_bet_place(r.place).c_str(), r.race);
        return code;
    }
    return {};
}

// Stands in for the vote dialog and keeps what it is given. Counting the calls apart from the
// codes shows whether several bets arrive in one message or one by one.
class RecordingVote : public VoteDialogLink {
public:
    std::vector<std::string> codes;
    int calls = 0;
    void select_race(const WagerBetRace&) override {}
    void add_betcodes(const char* c, int count) override {
        ++calls;
        // The codes come packed in slots of 30 bytes. strnlen stops at the slot's end, so a code
        // that fills its slot does not run on into the next.
        for (int i = 0; i < count; ++i) codes.emplace_back(c + 30 * i, strnlen(c + 30 * i, 30));
    }
    void show_normal() override {}
    void destroy_dialog() override {}
};

// The output dialog as the window opens it: the one kind it writes ticked
// and greyed, whatever the stored choices; the file's name as its whole
// path, which OK writes without a change.
TEST_F(TriYosouWindow, TheOutputDialogShowsTheKindItWritesAndTheFilesWholePath) {
    start_card("tri-output-shown");
    // 馬連 (the default) and 単勝 stored, ３連単 not.
    DeskFolder::set_option("KTYPE1", 1);
    // The stored choice contradicts what this window writes, so the test can tell whether the
    // dialog follows the window or the stored settings.
    DeskFolder::set_option("KTYPE8", 0);
    CDenmaFrame* card = open(cardworld::thirteen_race);
    ASSERT_NE(card, nullptr);
    CTriYosouFrame* f = open_from(card, {10203, 111312});
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    std::string kinds, name;
    desktest::when_open<CKaimeOutDlg>([&](CKaimeOutDlg& d) {
        // Per kind: 'x' ticked, 'o' not; upper case when it can be changed.
        for (int k = 0; k < 8; ++k) {
            // Ticked state and enabled state are folded into one letter, so the single string
            // comparison below covers both for all eight kinds.
            ui::Button* b = d.button(CKaimeOutDlg::kind_box(k));
            kinds += b->enabled() ? (b->check() ? 'X' : 'O') : (b->check() ? 'x' : 'o');
        }
        name = d.item_text(CKaimeOutDlg::IDC_NAME);
        EXPECT_TRUE(d.widget()->grab().save(QString::fromStdString((artefacts() / "tri_output_dialog.png").string())));
        d.button(ui::id::ok)->click();
    });
    frame().run_command(33054);
    EXPECT_EQ(kinds, "ooooooox") << "３連単 alone, greyed";
    // A path as a Linux user reads it: whole, with slashes, in the data
    // folder's user folder.
    ASSERT_FALSE(name.empty());
    // The four checks together ask for an absolute path with forward slashes and with its dot
    // segments already resolved, since the stored name begins with a dot and a backslash.
    EXPECT_EQ(name[0], '/') << u8(name);
    EXPECT_EQ(name.find('\\'), std::string::npos) << u8(name);
    EXPECT_EQ(name.find("/./"), std::string::npos) << u8(name);
    EXPECT_EQ(name.find("/../"), std::string::npos) << u8(name);
    const fs::path shown = u8(name);
    EXPECT_EQ(shown.filename(), "kaime.kmi");
    // The file lies two levels below the data folder, inside the user's own folder. Both sides are
    // made canonical so that links in the temporary path do not make equal folders look different.
    EXPECT_EQ(fs::weakly_canonical(shown.parent_path().parent_path()), fs::weakly_canonical(folder->root / "data"))
        << shown;
    // The file written is the one shown, with the window's trifectas.
    std::ifstream in(shown, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rc = card->m_denma->racecode;
    // Each line is the race code, the kind digit 7 and two digits per runner, ended by CR and LF.
    // So 10203 becomes 7010203 and 111312 becomes 7111312.
    EXPECT_EQ(got, rc + "7010203\r\n" + rc + "7111312\r\n");
    // The stored name stays as it was: relative to the user's folder.
    EXPECT_EQ(win::get_profile_string("option", "OUTFile", ""), ".\\kaime.kmi");
}

TEST_F(TriYosouWindow, OnSaleTheBetsGoToTheFileAndToTheVoteInOneMessage) {
    start_card("tri-output");
    int state = -1;
    const std::string race = race_in_cache(state);
    ASSERT_FALSE(race.empty()) << "the world's betting cache lists no race";
    // This makes sure the race found really has a state other than 0, so that the next checks say
    // something about sale and state being independent.
    EXPECT_NE(state, 0) << "a race no longer sold is on sale here all the same";
    CDenmaFrame* card = open(race);
    ASSERT_NE(card, nullptr);
    const std::vector<std::int32_t> combos = {10203, 10204, 20103};
    CTriYosouFrame* f = open_from(card, combos);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_onSale, 1);
    frame().mdi_activate(f);
    EXPECT_TRUE(desktest::enabled(frame(), 33054));
    int lines = 0;
    // The command must be listed once for this kind of window: a missing row hides it, and a
    // second would show it twice.
    for (const ExtensionRow& r : extension_items()) lines += r.menu == IDM_TRIYOSOU && r.id == 33054;
    EXPECT_EQ(lines, 1) << "買い目の出力 in the window's 拡張コマンド";
    RecordingVote link;
    frame().set_vote_dialog(&link);
    const fs::path file = folder->root / "tri.kmi";
    desktest::when_open<CKaimeOutDlg>([&](CKaimeOutDlg& d) {
        for (int k = 0; k < 7; ++k) EXPECT_FALSE(d.button(CKaimeOutDlg::kind_box(k))->enabled()) << k;
        d.button(CKaimeOutDlg::IDC_FILE)->set_check(1);
        d.button(CKaimeOutDlg::IDC_VOTE)->set_check(1);
        // The dialog takes the program's own form of a path, so the file-system path is converted
        // before it is typed in.
        d.set_item_text(CKaimeOutDlg::IDC_NAME, win::from_fs_path(file));
        d.button(ui::id::ok)->click();
    });
    frame().run_command(33054);
    std::ifstream in(file, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rc = card->m_denma->racecode;
    EXPECT_EQ(got, rc + "7010203\r\n" + rc + "7010204\r\n" + rc + "7020103\r\n");
    // Three bets and one call: they are handed over together. One call per bet would give the same
    // codes but fail here.
    EXPECT_EQ(link.calls, 1);
    EXPECT_EQ(link.codes, (std::vector<std::string>{rc + "7010203", rc + "7010204", rc + "7020103"}));
    // A file that cannot be made: the message, and nothing goes to the vote.
    folder->boxes.clear();
    desktest::when_open<CKaimeOutDlg>([&](CKaimeOutDlg& d) {
        d.button(CKaimeOutDlg::IDC_FILE)->set_check(1);
        d.button(CKaimeOutDlg::IDC_VOTE)->set_check(1);
        // The name given is an existing folder, so opening it as a file is bound to fail on any
        // machine and for any user.
        d.set_item_text(CKaimeOutDlg::IDC_NAME, win::from_fs_path(folder->root));
        d.button(ui::id::ok)->click();
    });
    frame().run_command(33054);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ファイルが作成できません。");
    // The count is still the one from the first run. The file is written before the vote is
    // served, and a failure there stops the rest.
    EXPECT_EQ(link.calls, 1);
    // The recorder is a local object, so the frame has to let go of it before the test ends.
    frame().set_vote_dialog(nullptr);
}

// ---------------------------------------------------------------------------
// TriYosouWindow: the watch colours.

// The watch list as kcheckdt.dat holds it: kind digit and code per entry.
void write_watch_list(const std::vector<std::pair<char, std::string>>& entries) {
    // Each entry is a blank, the kind digit, a 1 and the code, padded with blanks to 23 bytes and
    // ended by CR and LF, 25 in all. Here kind 1 is used for a horse and 2 for a jockey. The old
    // list is replaced.
    std::string bytes;
    for (const auto& [kind, code] : entries) {
        std::string rec = std::string(" ") + kind + "1" + code;
        rec.resize(23, ' ');
        bytes += rec + "\r\n";
    }
    const fs::path user = win::to_fs_path(get_user_folder());
    // Creating the subfolder also creates the user's folder above it, which must exist before the
    // list can be written.
    fs::create_directories(user / "cjk");
    std::ofstream(user / "kcheckdt.dat", std::ios::binary) << bytes;
}

// A runner's 馬名 or 騎手 cell wherever the grid's order shows the runner
// (found by its horse's code, the data of 馬名).
CTfmCellData tri_runner_cell(CTfmatrix& g, const std::string& horse, int col) {
    // Row 0 is the heading, so the search starts at 1. It uses the view accessors, which follow
    // the displayed order, because a fixed row would show another runner once the grid has been
    // sorted.
    for (int r = 1; r < g.GetRowCount(); ++r)
        if (g.GetViewDate(r, 3) == horse) return g.GetViewCell(r, col);
    // The failure is recorded and an empty cell returned, so the caller's comparison still runs
    // and the message names the horse that was not found.
    ADD_FAILURE() << "no row of horse " << horse;
    return {};
}

// Takes the captions in displayed order without the heading, which gives a list that changes
// whenever the sort does.
std::vector<std::string> tri_column(CTfmatrix& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.GetRowCount(); ++r) out.push_back(g.GetViewCaption(r, col));
    return out;
}

// A trifecta window follows the watch list at once, as the race card does,
// not only when opened again: チェック from a horse's window on and off
// (the horse's 馬名 in all four grids: light pink, then white), then
// チェックデータ's 削除 and OK for every entry, which reaches the windows of a
// hypothetical card (its jockey) and of a special registration (its horse)
// too. The 総合 grid, sorted by 馬 descending and scrolled down a line,
// keeps its order, current cell and scroll position.
TEST_F(TriYosouWindow, TheWatchColoursFollowTheListAtOnce) {
    start_card("tri-watch");
    // A sample card of at least eight runners whose next-to-last two (at the
    // top of the order by 馬 descending) have jockeys of their own, not the
    // hypothetical card's.
    const std::string made_up_jockey = "01001";
    std::string race, horse, jockey, jockey_horse;
    for (const auto& r : sqltest::rows(get_current_hdbc(), "select RACECD from ZQDEN2 group by RACECD having "
                                                           "count(*) >= 8 order by RACECD")) {
        // The race is opened as a card object first because the choice depends on the order of its
        // runners, which the query alone does not give.
        KDenma probe(&program->m_db, r[0].value_or(""), true);
        const int n = probe.gethorsecount();
        if (n < 8) continue;
        const std::string a = probe.horse(n - 2)->jockeycode, b = probe.horse(n - 3)->jockeycode;
        // If the two jockeys were the same, or one were the hypothetical card's, a single entry
        // would colour more rows than the test expects. A code that is not five characters long
        // would not match the list either.
        if (a == b || a.size() != 5 || b.size() != 5 || a == made_up_jockey || b == made_up_jockey) continue;
        race = r[0].value_or("");
        horse = probe.horse(n - 2)->code;
        jockey = b;
        jockey_horse = probe.horse(n - 3)->code;
        break;
    }
    ASSERT_FALSE(race.empty()) << "no card of eight runners with two jockeys";
    ASSERT_EQ(horse.size(), 7u);
    // Confirms that the special race is in the data at all, so that a missing registration is not
    // taken for a colouring fault.
    void* regs = get_tok2code(cardworld::special_3.c_str());
    ASSERT_TRUE(regs && get_rec_size(regs) >= 1);
    release_data(regs);
    const std::uint32_t white = ui::rgb(255, 255, 255), listed = ui::rgb(255, 211, 211);

    CDenmaFrame* special_card = open_special(cardworld::special_3);
    ASSERT_NE(special_card, nullptr);
    const std::string special_horse = special_card->m_denma->horse(0)->code;
    // The list is written before the windows open and holds three entries, one for each kind of
    // card. The horse to be checked by hand later is left out, so it starts white.
    write_watch_list({{'2', jockey}, {'2', made_up_jockey}, {'1', special_horse}});
    CDenmaFrame* card = open(race);
    ASSERT_NE(card, nullptr);
    CTriYosouFrame* t = open_from(card, {10203, 20301});
    ASSERT_NE(t, nullptr);
    CDenmaFrame* hyp = open_hypothetical(5, "チェック想定");
    ASSERT_NE(hyp, nullptr);
    CTriYosouFrame* th = open_from(hyp, {10203});
    ASSERT_NE(th, nullptr);
    CTriYosouFrame* ts = open_from(special_card, {10203});
    ASSERT_NE(ts, nullptr);
    const std::string made_up_horse = th->card()->horse(0)->code;

    // As the windows open: the listed names in their colours.
    CTfmatrix& g = *t->view()->total_grid();
    // Only the jockey's cell is coloured for a listed jockey, and only the name's for a listed
    // horse, hence column 4 here and column 3 for the special registration.
    EXPECT_EQ(tri_runner_cell(g, jockey_horse, 4).back_color, listed) << "a listed jockey as the window opens";
    EXPECT_EQ(tri_runner_cell(g, horse, 3).back_color, white);
    EXPECT_EQ(tri_runner_cell(*th->view()->total_grid(), made_up_horse, 4).back_color, listed);
    EXPECT_EQ(tri_runner_cell(*ts->view()->total_grid(), special_horse, 3).back_color, listed);

    // 総合 sorted by 馬 descending in a short window, scrolled a line, the
    // current cell on 騎手.
    frame().mdi_activate(t);
    // The window is made too short for all rows, since without a scroll range there would be no
    // position to keep.
    t->set_frame_rect({0, 0, 760, 330});
    guitest::app().process_events();
    // Two clicks on the same heading are needed: the first sorts the column and the second turns
    // the order round to descending.
    for (int i = 0; i < 2; ++i) {
        GridClickInfo info{1, 0, "", ""};
        g.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&info));
    }
    ASSERT_EQ(g.GetSortCol(), 1);
    g.send(ui::msg::vscroll, ui::sb::line_down);
    g.SetCol(4);
    guitest::app().process_events();
    const int scrolled = g.scroll_pos(ui::sb::vert), current = g.GetRow();
    // A position of 0 would also be what a reset grid shows, so the later comparison proves
    // something only if the grid has really moved.
    ASSERT_GT(scrolled, 0) << "the grid scrolls in the short window";
    const std::vector<std::string> order = tri_column(g, 1);
    // Compares the grid with the state noted above after each change of the list. A window that
    // rebuilt its cells by filling the grid afresh would lose the order, the current cell or the
    // scroll position.
    auto kept = [&](const std::string& when) {
        EXPECT_EQ(g.GetRow(), current) << when;
        EXPECT_EQ(g.GetCol(), 4) << when;
        EXPECT_EQ(g.GetSortCol(), 1) << when;
        EXPECT_EQ(tri_column(g, 1), order) << when;
        EXPECT_EQ(g.scroll_pos(ui::sb::vert), scrolled) << when;
    };
    // The total grid and the three theory grids each show the runner, so each has to be
    // recoloured, including those on tabs not in front.
    std::vector<CTfmatrix*> grids = {&g};
    for (int p = 1; p <= 3; ++p) grids.push_back(t->view()->theory_grid(p));

    // チェック from the horse's window: on, then off.
    frame().send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>(horse.c_str()), 0);
    guitest::app().process_events();
    CZqFrame* window = frame().child_of(1, horse);
    ASSERT_NE(window, nullptr) << "the horse's window";
    // The same command switches the check on and then off, so the order of the two expected
    // colours matters.
    for (const auto& [what, back] : {std::pair{"チェック on", listed}, std::pair{"チェック off", white}}) {
        SCOPED_TRACE(what);
        // The command acts on the active window. The first pass ends with the trifecta window in
        // front for its picture, so the horse's window is activated again each time.
        frame().mdi_activate(window);
        frame().run_command(ID_HORSE_CHECK);
        guitest::app().process_events();
        for (CTfmatrix* grid : grids) {
            EXPECT_EQ(tri_runner_cell(*grid, horse, 3).back_color, back) << grid->id();
            // The text must stay black in both states: the list changes only the background.
            EXPECT_EQ(tri_runner_cell(*grid, horse, 3).text_color, ui::rgb(0, 0, 0)) << grid->id();
        }
        kept(what);
        if (back == listed) {
            frame().mdi_activate(t);
            EXPECT_TRUE(shot(*t, "tri_window_watch.png"));
        }
    }

    // チェックデータ: every entry chosen, 削除, OK.
    bool ran = false;
    desktest::when_open<CCheckDataDlg>([&](CCheckDataDlg& d) {
        ran = true;
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        // From the last row up: a removed row takes none of those above it.
        for (int row = l->item_count() - 1; row >= 0; --row) {
            l->select_item(row);
            d.button(CCheckDataDlg::IDC_DELETE)->click();
        }
        // The removals take effect on OK, and all open windows have to follow that one change.
        d.button(ui::id::ok)->click();
    });
    frame().run_command(ID_CHECK_DATA);
    guitest::app().process_events();
    EXPECT_TRUE(ran);
    // The jockey was listed from the start and has not been touched until now, so white here can
    // come only from the emptied list.
    for (CTfmatrix* grid : grids) EXPECT_EQ(tri_runner_cell(*grid, jockey_horse, 4).back_color, white) << grid->id();
    EXPECT_EQ(tri_runner_cell(*th->view()->total_grid(), made_up_horse, 4).back_color, white)
        << "the hypothetical card's window";
    EXPECT_EQ(tri_runner_cell(*ts->view()->total_grid(), special_horse, 3).back_color, white)
        << "the special registration's window";
    kept("after チェックデータ");
}

}  // namespace
