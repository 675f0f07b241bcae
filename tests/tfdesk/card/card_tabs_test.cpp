// The race card's subject tabs: the running style, the index cells, the
// text cut, the head-to-head filter, and every tab of real cards filled and
// pictured (artefacts/desk-card-grids/).
#include "card_fixture.h"
#include "grid_ink.h"
#include "tfdesk/card/denma_tabs.h"
#include "tfmatrix.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

TEST(RunningStyle, Table) {
    struct Case {
        int n, c1, c2, c3, c4, style;
    } cases[] = {
        {16, 0, 0, 15, 14, 4},  // no first corner: c4 > 8, c3 >= 13
        {10, 2, 3, 3, 2, 2},    // all within 3 with 8 to 12 runners
        {6, 0, 0, 6, 5, 3},     // c3 not below 6, c4 below
        {6, 0, 0, 6, 6, 4},
        {12, 0, 0, 10, 7, 4},   // t = n - 2 = 10 at 12 runners
        {12, 0, 0, 9, 7, 3},
        {13, 0, 0, 10, 7, 4},   // t = n - 3 = 10 at 13
        {13, 0, 0, 9, 7, 3},
        {16, 5, 13, 13, 9, 4},  // t = 13 at 16
        {16, 5, 12, 13, 9, 3},
        {17, 5, 13, 13, 9, 4},  // t = 13 at 17
        {17, 5, 12, 13, 9, 3},
        {10, 1, 1, 1, 1, 1},
        {10, 0, 0, 1, 1, 1},
        {10, 6, 6, 6, 5, 3},    // c4 <= n / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << ":" << c.c1 << "," << c.c2 << "," << c.c3 << "," << c.c4);
        EXPECT_EQ(classify_running_style(c.n, c.c1, c.c2, c.c3, c.c4), c.style);
    }
}

TEST(RunningStyle, LatestCountingRunAfterAFall) {
    std::vector<char> runs(659 * 2, ' ');
    auto set = [&](int i, int off, const char* v) { std::memcpy(runs.data() + 659 * i + off, v, std::strlen(v)); };
    // Run 0: a fall (place 0) with corners; run 1: 16 runners, 0 0 15 14.
    set(0, 123, "16");
    set(0, 385, "00");
    set(0, 409, "01010101");
    set(1, 123, "16");
    set(1, 385, "05");
    set(1, 409, "00001514");
    EXPECT_EQ(running_style_of(reinterpret_cast<const _tagRACERHREC*>(runs.data()), 2), 4);
    // No corner at all counts for nothing.
    set(1, 409, "00000000");
    EXPECT_EQ(running_style_of(reinterpret_cast<const _tagRACERHREC*>(runs.data()), 2), 0);
}

TEST(DenmaAttrGrids, SpeedIndexRedCellAndValueKeys) {
    const int a[5] = {52, 0, 61, 61, 40};
    EXPECT_EQ(si_red_column(a), 1) << "SI(2): v[3] met first from v[4]";
    const int zero[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(si_red_column(zero), 4) << "SI(5)";
    struct K {
        const char* value;
        const char* key;
    } keys[] = {{"12.34", "123"}, {"-0.5", "-5"}, {" ", "-32767"}, {"", "-32767"}, {"abc", "-32767"},
                {"1e99", "-32767"}, {"7", "70"}};
    for (const K& k : keys) EXPECT_EQ(index_value_key(k.value), k.key) << k.value;
}

TEST(DenmaTextGrids, CutAtCharacterBoundaries) {
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "あ";
    EXPECT_EQ(cut_mb_text(forty, 30), forty.substr(0, 30)) << "15 characters";
    // A lead byte at byte 30 (index 29): the whole character, 31 bytes.
    std::string odd = std::string(29, 'a') + "あいう";
    EXPECT_EQ(cut_mb_text(odd, 30).size(), 31u);
    // A lone lead byte at the end is dropped, never half a character.
    std::string lone = std::string(5, 'a') + "\x82";
    EXPECT_EQ(cut_mb_text(lone, 30), std::string(5, 'a'));
    EXPECT_EQ(cut_mb_text("", 30), "");
}

TEST(DenmaVsGrid, FilterBeforeMeetingsAndTheSwitch) {
    CDenmaVsGrid g;
    auto entry = [](int row, int place, int race, int kind, int finish) {
        VsEntry e;
        e.shown = 1;
        e.row = row;
        e.place = place;
        e.race = race;
        e.kind = kind;
        e.finish = finish;
        return e;
    };
    auto make = [&] {
        g.m_races.clear();
        VsRace a;
        a.date = 20090201;
        a.shown = 1;
        a.entries = {entry(1, 5, 11, 1, 1), entry(2, 5, 11, 1, 3), entry(3, 4, 11, 1, 2)};
        VsRace b;
        b.date = 20090101;
        b.shown = 1;
        b.entries = {entry(1, 5, 3, 2, 1), entry(2, 5, 3, 2, 4)};
        g.m_races = {a, b};
    };
    make();
    g.apply_filter(0, 0);
    EXPECT_EQ(g.count_shown(), 2);
    make();
    g.apply_filter(0, 1);
    EXPECT_EQ(g.m_races[0].entries[0].shown, 1);
    EXPECT_EQ(g.m_races[0].entries[1].shown, 1);
    EXPECT_EQ(g.m_races[0].entries[2].shown, 0) << "ran elsewhere that day";
    EXPECT_EQ(g.count_shown(), 2);
    make();
    g.apply_filter(1, 1);
    EXPECT_EQ(g.m_races[1].shown, 0) << "a dirt meeting under the turf filter";
    EXPECT_EQ(g.count_shown(), 1);
    EXPECT_EQ(g.find_race(20090101), 1);
    EXPECT_EQ(g.find_race(1), -1);
}

TEST(DenmaPastRunGrid, VideoAddressesOnlyOverTheWeb) {
    EXPECT_TRUE(video_address_ok("http://v.example/a"));
    EXPECT_TRUE(video_address_ok("HTTPS://v.example/a"));
    EXPECT_FALSE(video_address_ok("file:///etc/passwd"));
    EXPECT_FALSE(video_address_ok("javascript:x"));
    EXPECT_FALSE(video_address_ok("http://"));
}

class DenmaTabs : public CardTest {};

bool grid_shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-card-grids") / name).string()));
}

TEST_F(DenmaTabs, EveryTabOfACardShowsItsGrid) {
    start_card("tabs-all");
    // A G2's card: every grid tab, 過去成績 among them.
    CDenmaFrame* f = open(cardworld::graded_race);
    ASSERT_NE(f, nullptr);
    CDenmaView& v = *f->view();
    f->show(ui::sw::show_maximized);
    const struct {
        DenmaTab tab;
        const char* shot;
        int columns;
    } tabs[] = {
        {DenmaTab::pedigree, "pedigree.png", 13},  {DenmaTab::style, "style.png", 15},
        {DenmaTab::darkhorse, "darkhorse.png", 17}, {DenmaTab::index, "index.png", -1},
        {DenmaTab::finish, "finish.png", 22},      {DenmaTab::past1, "past1.png", 27},
        {DenmaTab::past2, "past2.png", 27},        {DenmaTab::past5, "past5.png", 27},
        {DenmaTab::versus, "versus.png", -1},      {DenmaTab::comment, "comment.png", 12},
        {DenmaTab::memo, "memo.png", 13},          {DenmaTab::past_results, "past_results.png", 57},
    };
    int runners = v.card()->gethorsecount();
    ASSERT_GT(runners, 0);
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.shot);
        int i = v.tab_index(t.tab);
        ASSERT_GE(i, 0);
        v.select_tab(i);
        auto* g = dynamic_cast<CDenmaGrid*>(v.tab_window(i));
        ASSERT_NE(g, nullptr) << "a grid, not the page of tabs not built";
        if (t.columns > 0) {
            EXPECT_EQ(g->GetColCount(), t.columns);
        }
        if (t.tab != DenmaTab::past_results) {
            EXPECT_EQ(g->GetRowCount(), runners + 1);
            EXPECT_FALSE(g->GetCaption(1, 5).empty()) << "the runner columns";
        }
        EXPECT_TRUE(grid_shot(*f, t.shot));
    }
    // The index grid without user indexes: the 16 columns.
    EXPECT_EQ(dynamic_cast<CDenmaGrid*>(v.tab_window(v.tab_index(DenmaTab::index)))->GetColCount(), 16);
    // The first past run of a runner that has one: a date, a time key.
    auto* past = dynamic_cast<CDenmaGrid*>(v.tab_window(v.tab_index(DenmaTab::past1)));
    int with_run = 0;
    for (int r = 1; r <= runners; ++r) {
        if (past->GetCaption(r, 9).empty()) continue;
        ++with_run;
        EXPECT_EQ(past->GetCaption(r, 9).size(), 10u);
        EXPECT_EQ(past->GetDate(r, 9), past->GetDate(r, 11)) << "Ｒ opens the run's own race";
        EXPECT_EQ(past->GetDate(r, 19).size(), 4u);
    }
    EXPECT_GT(with_run, 0);
}

}  // namespace

#include "tfdesk/card_dialogs/card_scratch.h"
#include "tfdesk/card/denma_grid.h"
#include "tflogic/people.h"

namespace {

TEST(TorikeshiDialog, WeightAfterAJockeyChange) {
    struct Case {
        int previous;
        char before, after, flag;
        int weight;
    } cases[] = {
        {520, '3', ' ', '0', 550},  // an apprentice's 3 kg back
        {520, '3', ' ', '1', 520},  // allowances do not count here
        {550, ' ', '1', '0', 540},
        {990, '3', ' ', '0', 999},  // kept within 000-999
        {5, ' ', '3', '0', 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tfdesk::changed_weight(c.previous, c.before, c.after, c.flag), c.weight);
}

}  // namespace

// --- recommended bets, hypothetical cards, scratches ------------------------------

#include <fstream>
#include <sstream>

#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/card_dialogs/card_recommend.h"
#include "tfdesk/card_dialogs/spdenma_dlg.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "when_open.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool dialog_shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-card-grids") / name).string()));
}

class KaimeRec : public CardTest {};

// Favourite 6.5, second 16.4, 13 runners: the key 13/4/4, whose four rows
// give ten trios (ranks 1-2 with 7, 8, 9; 1-3 with 7, 8, 9; 1-5 with 6, 8;
// 1-6 with 7, 8); by odds rank 1 is horse 2, rank 2 horse 4, rank 3 horse
// 1, rank n > 3 horse n.
TEST_F(KaimeRec, ThirteenRunnersKeyFourFourListsAndPage) {
    start_card("kaime-13");
    CDenmaFrame* f = open(cardworld::thirteen_race);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->m_denma->gethorsecount(), cardworld::thirteen_runners);
    Recommendation r = recommend_bets(13, f->m_denma->odds());
    const std::vector<Trio> orders = {{2, 4, 7}, {2, 4, 8}, {2, 4, 9}, {2, 1, 7}, {2, 1, 8},
                                      {2, 1, 9}, {2, 5, 6}, {2, 5, 8}, {2, 6, 7}, {2, 6, 8}};
    ASSERT_EQ(r.trio.size(), 10u);
    ASSERT_EQ(r.trifecta.size(), 30u);
    for (std::size_t i = 0; i < orders.size(); ++i) {
        Trio s = orders[i];
        std::sort(s.begin(), s.end());
        EXPECT_EQ(r.trio[i], s) << i;
        EXPECT_EQ(r.trifecta[i], orders[i]) << i;
        EXPECT_EQ(r.trifecta[10 + i], (Trio{orders[i][1], orders[i][0], orders[i][2]})) << i;
        EXPECT_EQ(r.trifecta[20 + i], (Trio{orders[i][0], orders[i][2], orders[i][1]})) << i;
    }
    EXPECT_TRUE(recommend_bets(12, f->m_denma->odds()).trio.empty()) << "no key below 13 runners";
    EXPECT_TRUE(recommend_bets(14, f->m_denma->odds()).trio.empty()) << "the table has 13-runner keys only";

    // The menu command opens the dialog: both tables (sale flags 0).
    bool seen = false;
    guitest::when_open<CKaimeRecDlg>([&](CKaimeRecDlg& d) {
        seen = true;
        ASSERT_NE(d.page(), nullptr);
        std::vector<std::string> t = page_texts(d.page()->page());
        EXPECT_TRUE(contains(t, "３連複 [10点]"));
        EXPECT_TRUE(contains(t, "３連単 [30点]"));
        EXPECT_TRUE(contains(t, " 1－ 2－ 7"));
        EXPECT_TRUE(contains(t, " 4→ 2→ 7"));
        EXPECT_TRUE(dialog_shot(d, "recommend.png"));
        d.end_dialog(ui::id::ok);
    });
    EXPECT_TRUE(enabled_on(*f, ID_DENMA_RECOMMEND));
    run(f, ID_DENMA_RECOMMEND);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(folder->boxes.empty()) << "no \"not yet\" answer";
}

TEST_F(KaimeRec, SaleFlagsFileBytesAndUnwritablePath) {
    start_card("kaime-file");
    CDenmaFrame* f = open(cardworld::thirteen_race);
    ASSERT_NE(f, nullptr);
    std::string code = f->m_denma->racecode;
    // Without 0x01: no trifecta table.
    {
        CKaimeRecDlg d(f, f->m_denma, 0x10);
        guitest::when_open<CKaimeRecDlg>([&](CKaimeRecDlg& dlg) {
            std::vector<std::string> t = page_texts(dlg.page()->page());
            EXPECT_TRUE(contains(t, "３連複 [10点]"));
            EXPECT_FALSE(contains(t, "３連単"));
            EXPECT_TRUE(dialog_shot(dlg, "recommend_no_trifecta.png"));
            dlg.end_dialog(ui::id::ok);
        });
        d.do_modal(f);
    }
    // Sale flags 0: the file gets the trios only, byte for byte.
    fs::path file = folder->root / "rec.kmi";
    auto vote = [&](int sale, const fs::path& where) {
        CKaimeRecDlg d(f, f->m_denma, sale);
        guitest::when_open<CKaimeRecDlg>([&](CKaimeRecDlg& dlg) {
            guitest::when_open<CKaimeOutDlg>([&](CKaimeOutDlg& out) {
                EXPECT_EQ(out.m_votePossible, sale != 0);
                out.m_writeFile = 1;
                out.m_sendVote = 0;
                out.m_kinds[6] = out.m_kinds[7] = 1;
                out.m_fileName = where.string();
                out.end_dialog(ui::id::ok);
            });
            dlg.vote();
            dlg.end_dialog(ui::id::ok);
        });
        d.do_modal(f);
    };
    vote(0, file);
    std::string expected;
    for (const std::string& c : recommendation_codes(code, 6, recommend_bets(13, f->m_denma->odds()).trio))
        expected += c + "\r\n";
    EXPECT_EQ(expected.substr(0, 21), code + "6020407\r\n");
    EXPECT_EQ(slurp(file), expected);
    // With 0x01 the trifectas follow.
    vote(0x11, file);
    std::string all = expected;
    for (const std::string& c : recommendation_codes(code, 7, recommend_bets(13, f->m_denma->odds()).trifecta))
        all += c + "\r\n";
    EXPECT_EQ(slurp(file), all);
    // A path that cannot be made.
    folder->boxes.clear();
    vote(0, folder->root / "no" / "such" / "rec.kmi");
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ファイルが作成できません。");
}

// Every row of a key in list order (13/1/4: ranks 1-2 and 1-3, each with 5
// to 9), and a rank without odds: its combinations are left out, never made
// with a stale horse.
TEST_F(KaimeRec, RowsInOrderAndAMissingRank) {
    start_card("kaime-eleven");
    CDenmaFrame* f = open(cardworld::eleven_race);
    ASSERT_NE(f, nullptr);
    Recommendation r = recommend_bets(13, f->m_denma->odds());
    ASSERT_EQ(r.trio.size(), 10u);
    EXPECT_EQ(r.trifecta.size(), 30u);
    EXPECT_EQ(r.trio.front(), (Trio{1, 2, 5}));
    EXPECT_EQ(r.trio.back(), (Trio{1, 3, 9}));
    CDenmaFrame* g = open(cardworld::missing_race);
    ASSERT_NE(g, nullptr);
    Recommendation m = recommend_bets(13, g->m_denma->odds());
    EXPECT_EQ(m.trio.size(), 8u) << "rank 9 has no horse";
    EXPECT_EQ(m.trifecta.size(), 24u);
    for (const Trio& t : m.trio) {
        EXPECT_NE(t[0], 0);
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2]);
        EXPECT_NE(t[2], 9);
    }
    EXPECT_EQ(recommendation_codes("052009020101", 6, {{1, 2, 11}}).front(), "0520090201016010211");
}

class SpDenmaDialogs : public CardTest {};

_tagSPDENMA card_with(const std::vector<int>& set_slots, int runners) {
    _tagSPDENMA c;
    blank_spdenma(c);
    for (int s : set_slots) {
        char code[8];
        std::snprintf(code, sizeof code, "97%05d", s);
        std::memcpy(c.runner[s].UMACD, code, 7);
        std::memcpy(c.runner[s].KBAMEI, code, 7);
    }
    char t[3];
    std::snprintf(t, sizeof t, "%02d", runners);
    std::memcpy(c.head.TOSU, t, 2);
    return c;
}

std::vector<char> runner_record(const char* code, const char* name, const char* weight) {
    std::vector<char> r(835, ' ');
    std::memcpy(r.data() + 25, code, 7);
    std::memcpy(r.data() + 32, name, std::strlen(name));
    std::memcpy(r.data() + 128, weight, 3);
    return r;
}

TEST(SpDenmaSlots, GapFillNinetyNineRemoveAndScratchedUnset) {
    // Slots 0 and 2 set, 1 free: two horses take slot 1 and slot 3; slot 2
    // keeps its horse.
    _tagSPDENMA c = card_with({0, 2}, 3);
    int runners = 3;
    auto a = runner_record("1000001", "アルファ", "540");
    auto b = runner_record("1000002", "ベータ", "000");
    std::vector<int> filled;
    EXPECT_EQ(spdenma_add_horses(c, runners, {a.data(), b.data()}, &filled), SpAdd::done);
    EXPECT_EQ(filled, (std::vector<int>{1, 3}));
    EXPECT_EQ(std::string(c.runner[2].UMACD, 7), "9700002") << "a set slot is never overwritten";
    EXPECT_EQ(std::string(c.runner[1].UMACD, 7), "1000001");
    EXPECT_EQ(std::string(c.runner[3].UMACD, 7), "1000002");
    EXPECT_EQ(std::string(c.runner[1].KINRYO, 3), "540");
    EXPECT_EQ(std::string(c.runner[3].KINRYO, 3), "550") << "a weight below 1 becomes 550";
    EXPECT_EQ(runners, 4);
    // 99 set: no more; 98 set with the runner count at 99 and a free slot: one.
    std::vector<int> all(99);
    for (int i = 0; i < 99; ++i) all[static_cast<std::size_t>(i)] = i;
    _tagSPDENMA full = card_with(all, 99);
    runners = 99;
    EXPECT_EQ(spdenma_add_horses(full, runners, {a.data()}), SpAdd::too_many);
    all.erase(all.begin() + 40);
    _tagSPDENMA one_free = card_with(all, 99);
    EXPECT_EQ(spdenma_add_horses(one_free, runners, {a.data()}, &filled), SpAdd::done);
    EXPECT_EQ(std::string(one_free.runner[40].UMACD, 7), "1000001");
    EXPECT_EQ(runners, 99);
    // Removing the first of three.
    _tagSPDENMA three = card_with({0, 1, 2}, 3);
    spdenma_remove_slots(three, {0});
    EXPECT_EQ(std::string(three.runner[0].UMACD, 7), "9700001");
    EXPECT_EQ(std::string(three.runner[1].UMACD, 7), "9700002");
    EXPECT_FALSE(spdenma_slot_set(three, 2));
    // A scratched unset slot does not block; an unset one does.
    _tagSPDENMA gap = card_with({0, 2}, 3);
    EXPECT_EQ(spdenma_first_missing(gap, 3), 1);
    gap.runner[1].BYOSO[0] = '9';
    EXPECT_EQ(spdenma_first_missing(gap, 3), -1);
}

TEST(SpDenmaSlots, NamesCutAtCharacters) {
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "あ";
    std::string copy = spdenma_copy_name(fifteen.c_str());
    EXPECT_EQ(copy, "＊" + fifteen.substr(0, 28));
    // A character across byte 28 of the old name goes whole.
    std::string odd = "a" + fifteen.substr(0, 28);  // 29 bytes
    char name30[31];
    std::memset(name30, ' ', 30);
    std::memcpy(name30, odd.data(), odd.size());
    EXPECT_EQ(spdenma_copy_name(name30), "＊" + odd.substr(0, 27) + " ");
    std::string race;
    for (int i = 0; i < 12; ++i) race += "い";
    EXPECT_EQ(spdenma_race_name(race), "【想定】" + race.substr(0, 22));
    EXPECT_EQ(spdenma_race_name("G"), "【想定】G");
}

TEST_F(SpDenmaDialogs, ApplyTwentyFiveRoundTripAndTheList) {
    start_card("spdenma-editor");
    _tagSPDENMA card;
    blank_spdenma(card);
    bool seen = false;
    guitest::when_open<CSpDenmaEditDlg>([&](CSpDenmaEditDlg& d) {
        seen = true;
        ui::ComboBox* races = d.combo(CSpDenmaEditDlg::IDC_RACES);
        ASSERT_NE(races, nullptr);
        int pick = races->find_exact("特別登録二十五頭");
        ASSERT_GE(pick, 0);
        races->set_cur_sel(pick);
        d.apply();
        EXPECT_EQ(d.m_runners, 18) << "a runner count of 1 becomes the nominations, at most 18";
        EXPECT_EQ(d.registered_count(), 25);
        EXPECT_EQ(d.m_name, "【想定】特別登録二十五頭");
        EXPECT_EQ(d.list_box(CSpDenmaEditDlg::IDC_SLOTS)->count(), 18);
        // Five horses into the empty card, then OK refuses the 13 unset.
        ui::ListBox* horses = d.list_box(CSpDenmaEditDlg::IDC_HORSES);
        for (int i = 0; i < 5; ++i) horses->set_sel(i, true);
        d.add_selected();
        EXPECT_EQ(d.list_box(CSpDenmaEditDlg::IDC_SLOTS)->text_at(4), "トクベツ005");
        EXPECT_EQ(d.list_box(CSpDenmaEditDlg::IDC_SLOTS)->text_at(5), "未設定");
        d.set_item_int(CSpDenmaEditDlg::IDC_RUNNERS, 5);
        EXPECT_TRUE(dialog_shot(d, "spdenma_editor.png"));
        folder->boxes.clear();
        d.button(CSpDenmaEditDlg::IDC_SAVE)->click();
    });
    CSpDenmaEditDlg dlg(&frame(), &card);
    ASSERT_EQ(dlg.do_modal(&frame()), ui::id::ok);
    EXPECT_TRUE(seen);
    EXPECT_EQ(std::string(card.head.TOSU, 2), "05");
    EXPECT_EQ(std::string(card.head.TOKU15, 30), spdenma_field("【想定】特別登録二十五頭", 30));
    EXPECT_EQ(std::string(card.head.BASYOCD, 2), "01");
    EXPECT_EQ(std::string(card.head.KYORI, 4), "2000");
    // Saved and read back byte for byte, but for its new number.
    ASSERT_GE(set_spdenma(&card), 0);
    void* back = get_spdenma(reinterpret_cast<const char*>(&card));
    ASSERT_TRUE(back && get_rec_size(back) == 1);
    _tagSPDENMA read;
    std::memcpy(&read, back, sizeof read);
    release_data(back);
    EXPECT_NE(std::string(read.head.NO, 4), "    ");
    std::memcpy(read.head.NO, card.head.NO, 4);
    EXPECT_EQ(std::memcmp(&read, &card, sizeof card), 0);

    // The list through the main menu: the card, its copy, the copy deleted.
    bool listed = false;
    guitest::when_open<CSpDenmaListDlg>([&](CSpDenmaListDlg& l) {
        listed = true;
        ui::ListBox* lines = l.list_box(CSpDenmaListDlg::IDC_LIST);
        int n = lines->count();
        ASSERT_GE(n, 1);
        int mine = -1;
        for (int i = 0; i < n; ++i)
            if (lines->text_at(i) == "【想定】特別登録二十五頭") mine = i;
        ASSERT_GE(mine, 0);
        lines->set_cur_sel(mine);
        l.copy_selected();
        EXPECT_EQ(lines->count(), n + 1);
        EXPECT_EQ(lines->cur_sel(), n) << "the copy, last";
        EXPECT_EQ(lines->text_at(n), "＊【想定】特別登録二十五頭");
        EXPECT_TRUE(dialog_shot(l, "spdenma_list.png"));
        l.delete_selected();
        EXPECT_EQ(lines->count(), n);
        l.end_dialog(ui::id::cancel);
    });
    frame().run_command(ID_SPDENMA_LIST);
    EXPECT_TRUE(listed);
}

// --- scratches end to end ----------------------------------------------------------

class TorikeshiEnd : public CardTest {
protected:
    // Runs 取消・乗替 on the card: fn works the dialog, then OK is pressed.
    void scratch_dialog(CDenmaFrame* f, const std::function<void(CTorikeshiDlg&)>& fn, bool expect_close = true) {
        bool seen = false;
        guitest::when_open<CTorikeshiDlg>([&](CTorikeshiDlg& d) {
            seen = true;
            fn(d);
            d.button(ui::id::ok)->click();
            guitest::app().process_events();
            if (!expect_close) d.end_dialog(ui::id::cancel);
        });
        run(f, ID_DENMA_SCRATCH);
        EXPECT_TRUE(seen);
    }
};

TEST_F(TorikeshiEnd, ScratchShowsAfterReloadThenAnUnchangedRunnerDeletesItsRecord) {
    start_card("scratch-end");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    scratch_dialog(f, [&](CTorikeshiDlg& d) {
        // Runner 2 chosen in the list, as a click does.
        ASSERT_NE(d.list_view(CTorikeshiDlg::IDC_LIST), nullptr);
        d.list_view(CTorikeshiDlg::IDC_LIST)->select_item(1);
        guitest::app().process_events();
        d.show_record(1);
        d.button(CTorikeshiDlg::IDC_SCRATCH)->set_check(1);
        d.set_current();
        EXPECT_TRUE(dialog_shot(d, "torikeshi.png"));
    });
    // The frame reloaded the card: runner 2 scratched.
    ASSERT_NE(f->m_denma->horse(1), nullptr);
    EXPECT_EQ(f->m_denma->horse(1)->yosoumark, 10);
    void* rec = get_denmatn2code(f->m_denma->racecode.c_str(), nullptr, "02");
    ASSERT_TRUE(rec && get_rec_size(rec) == 1);
    release_data(rec);
    // Neither box: the record goes at OK.
    scratch_dialog(f, [&](CTorikeshiDlg& d) {
        d.show_record(1);
        EXPECT_EQ(d.button(CTorikeshiDlg::IDC_SCRATCH)->check(), 1);
        d.button(CTorikeshiDlg::IDC_SCRATCH)->set_check(0);
        d.set_current();
    });
    rec = get_denmatn2code(f->m_denma->racecode.c_str(), nullptr, "02");
    EXPECT_TRUE(!rec || get_rec_size(rec) == 0);
    release_data(rec);
    EXPECT_NE(f->m_denma->horse(1)->yosoumark, 10);
}

TEST_F(TorikeshiEnd, AScratchedRunnerKeepsItsJockeyUnmarkedBesideAnotherRunnersChange) {
    start_card("scratch-and-change");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->m_denma->gethorsecount(), 3);
    const std::string scratched_jockey = f->m_denma->horse(1)->jockeyname;
    // A jockey of the database other than runner 3's.
    std::string other;
    void* jockeys = get_jockey2cmd("N=&T=1");
    for (int i = 0; jockeys && i < get_rec_size(jockeys) && other.empty(); ++i) {
        const char* r = static_cast<const char*>(get_recat(jockeys, i));
        if (std::string(r, 5) != f->m_denma->horse(2)->jockeycode) other.assign(r, 257);
    }
    release_data(jockeys);
    ASSERT_FALSE(other.empty());
    scratch_dialog(f, [&](CTorikeshiDlg& d) {
        d.show_record(1);
        d.button(CTorikeshiDlg::IDC_SCRATCH)->set_check(1);
        d.set_current();
        d.show_record(2);
        d.button(CTorikeshiDlg::IDC_CHANGE)->set_check(1);
        d.take_jockey(other);
        d.set_current();
    });
    KRaceHorse* scratched = f->m_denma->horse(1);
    KRaceHorse* changed = f->m_denma->horse(2);
    ASSERT_TRUE(scratched && changed);
    EXPECT_EQ(scratched->yosoumark, 10) << "消";
    EXPECT_EQ(scratched->kawari, 0);
    EXPECT_EQ(changed->kawari, 1);
    // What the runner grid shows: the jockey cell of each.
    EXPECT_EQ(runner_cells(*f->m_denma, 2, *scratched)[8].caption, " " + scratched_jockey);
    EXPECT_EQ(runner_cells(*f->m_denma, 3, *changed)[8].caption, "*" + changed->jockeyname);
    EXPECT_EQ(changed->jockeycode, other.substr(0, 5));
}

// The tests run as root, for whom no folder is read-only: the runner-change
// file's place is taken by a folder, so that its replacement fails alike.
TEST_F(TorikeshiEnd, AFailedWriteIsToldAndTheDialogStays) {
    start_card("scratch-readonly");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    fs::path blocker = folder->root / "data" / "dtrnr.dat";
    fs::create_directories(blocker / "x");
    bool stayed = false;
    scratch_dialog(
        f,
        [&](CTorikeshiDlg& d) {
            d.show_record(0);
            d.button(CTorikeshiDlg::IDC_SCRATCH)->set_check(1);
            d.set_current();
            folder->boxes.clear();
        },
        false);
    for (const auto& b : folder->boxes) stayed = stayed || b.text == scratch_save_failed;
    EXPECT_TRUE(stayed) << "the failure is told";
    fs::remove_all(blocker);
}

}  // namespace

// --- clicks, popups, odd data ----------------------------------------------------

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "tfdesk/shell/CMainFrame.h"
#include "tflogic/aix.h"
#include "tflogic/media.h"
#include "tflogic/userfile.h"
#include "win/registry.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

void click_cell(CTfmatrix& g, int row, int col, const std::string& data = "") {
    GridClickInfo info{col, row, "", data.c_str()};
    g.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&info));
    guitest::app().process_events();
}

// Pages the grid right until column col is the first shown after the
// fixed ones (for a picture of the columns at its right end).
void scroll_to(CTfmatrix& g, int col) {
    for (int i = 0; i < col / 5; ++i) g.send(ui::msg::hscroll, ui::sb::page_right, 0);
    guitest::app().process_events();
}

class DenmaTabClicks : public CardTest {
protected:
    template <class G>
    G* tab(CDenmaFrame* f, DenmaTab t) {
        CDenmaView& v = *f->view();
        int i = v.tab_index(t);
        if (i < 0) return nullptr;
        v.select_tab(i);
        return dynamic_cast<G*>(v.tab_window(i));
    }
};

// Ｒ opens the run's own result; the 頭 cell opens the run's video only with
// jraview 1, and only an address over the web.
TEST_F(DenmaTabClicks, PastRunRaceAndVideoClicks) {
    guitest::Opener opener("desk-card-grids");
    start_card("tabs-past-clicks");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    DeskFolder::set_option("jraview", 0);
    auto* past = tab<CDenmaPastRunGrid>(f, DenmaTab::past1);
    ASSERT_NE(past, nullptr);
    int row = 0;
    for (int r = 1; r < past->GetRowCount() && !row; ++r)
        if (!past->GetDate(r, 11).empty()) row = r;
    ASSERT_GT(row, 0);
    const std::string code = past->GetDate(row, 11);
    ASSERT_EQ(code.size(), 12u);
    click_cell(*past, row, 11, code);
    EXPECT_NE(frame().child_of(6, code), nullptr) << "Ｒ opens the run's result";
    activate(f);

    EXPECT_EQ(past->GetDate(row, 14), "") << "no video key with jraview 0";
    click_cell(*past, row, 14, past->GetDate(row, 14));
    // Read at every fill: 1 now gives the key.
    DeskFolder::set_option("jraview", 1);
    past->fill(f->m_denma);
    const std::string key = past->GetDate(row, 14);
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.substr(0, 12), code);
    char url[1024] = {};
    ASSERT_TRUE(make_jraviewer_url(code.c_str(), key.substr(12, 2).c_str(), key.substr(14, 2).c_str(), url));
    click_cell(*past, row, 14, key);
    EXPECT_EQ(opener.lines(1), std::vector<std::string>{"1|" + std::string(url)});
    // A video server that is no web address opens nothing: the click after
    // it, on the web again, is the next line the opener writes.
    {
        win::RegKey k;
        k.create("Software\\turfora\\TFLOGIC");
        k.set_string("VideoServer", "file:///etc");
        click_cell(*past, row, 14, key);
        k.delete_value("VideoServer");
    }
    click_cell(*past, row, 14, key);
    EXPECT_EQ(opener.lines(2), (std::vector<std::string>{"1|" + std::string(url), "1|" + std::string(url)}))
        << "only http and https open";
    EXPECT_TRUE(folder->boxes.empty()) << "silent";
}

// A memo of each kind; a click shows the whole text in the popup, a second
// click replaces it, a header click hides it.
TEST_F(DenmaTabClicks, MemosOfEachKindAndThePopup) {
    start_card("tabs-memos");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    KRaceHorse* h = f->m_denma->horse(0);
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->sirecode.empty());
    struct M {
        char kind;
        std::string code, body;
    } memos[] = {{'0', h->code, std::string(30, 'h') + "馬のメモ"},
                 {'2', h->jockeycode, "騎手のメモ" + std::string(30, 'j')},
                 {'3', h->stablecode, "厩舎"},
                 {'1', h->sirecode, "種牡馬のメモです。長く書いておく。"}};
    for (const M& m : memos) {
        _tagMEMOREC r;
        std::memset(&r, ' ', sizeof r);
        r.KIND = m.kind;
        std::memcpy(r.CODE, m.code.data(), std::min<std::size_t>(m.code.size(), sizeof r.CODE));
        std::memcpy(r.TITLE, "t", 1);
        std::memcpy(r.BODY, m.body.data(), m.body.size());
        ASSERT_GE(set_memo(&r), 0) << m.kind;
    }
    auto* g = tab<CDenmaMemoGrid>(f, DenmaTab::memo);
    ASSERT_NE(g, nullptr);
    const int cols[] = {9, 10, 11, 12};  // 競走馬, 騎手, 厩舎, 種牡馬
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g->full_text(cols[k], 0), memos[k].body);
        EXPECT_EQ(g->GetCaption(1, cols[k]), cut_mb_text(memos[k].body, 20));
    }
    // Every runner of the card has the same jockey (01001): the memo shows on
    // each 騎手 cell, no other column.
    for (int r = 1; r < g->GetRowCount(); ++r) {
        EXPECT_EQ(g->full_text(10, r - 1), memos[1].body) << r;
        if (r > 1) {
            EXPECT_EQ(g->full_text(9, r - 1), "") << r;
        }
    }
    EXPECT_TRUE(grid_shot(*f, "memo_kinds.png"));
    EXPECT_EQ(g->popup(), nullptr);
    click_cell(*g, 1, 9, g->GetDate(1, 9));
    CTextPopupDlg* p = g->popup();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->visible());
    EXPECT_EQ(p->item_text(CTextPopupDlg::IDC_TEXT), memos[0].body);
    EXPECT_TRUE(dialog_shot(*p, "memo_popup.png"));
    click_cell(*g, 1, 12, g->GetDate(1, 12));
    EXPECT_EQ(g->popup(), p) << "the one popup, its text replaced";
    EXPECT_TRUE(p->visible());
    EXPECT_EQ(p->item_text(CTextPopupDlg::IDC_TEXT), memos[3].body);
    click_cell(*g, 0, 9);
    EXPECT_FALSE(p->visible()) << "a click elsewhere in the grid hides it";
}

// The pixels of the card with the popup over it, as a person sees them.
bool card_with_popup_shot(CDenmaFrame& f, CTextPopupDlg& p, const std::string& name) {
    guitest::app().process_events();
    QImage card = f.widget()->grab().toImage();
    const ui::Rect at = p.window_rect();
    const QPoint origin = f.widget()->mapToGlobal(QPoint(0, 0));
    QPainter painter(&card);
    painter.drawImage(QPoint(at.left - origin.x(), at.top - origin.y()), p.widget()->grab().toImage());
    painter.end();
    return card.save(QString::fromStdString((guitest::artefact_dir("desk-card-grids") / name).string()));
}

// The コメント tab's popup shows a talk whole under its cell, above the card,
// while the keys stay on the grid: the pointer leaving the cell or a key
// takes it away, Enter shows it for the current cell, Esc only hides it.
TEST_F(DenmaTabClicks, TheCommentPopupStaysOverTheCardWithTheKeysOnTheGrid) {
    start_card("tabs-comment-popup");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    auto* g = tab<CDenmaCommentGrid>(f, DenmaTab::comment);
    ASSERT_NE(g, nullptr);
    // The talks before the last run of the first three runners: each cell
    // shows the start of its talk, at least one of them cut.
    std::vector<std::string> talks;
    bool longer = false;
    for (int d = 0; d < 3; ++d) {
        talks.push_back(g->full_text(9, d));
        ASSERT_FALSE(talks.back().empty()) << d;
        const std::string shown = g->GetCaption(d + 1, 9);
        ASSERT_FALSE(shown.empty()) << d;
        EXPECT_EQ(talks.back().compare(0, shown.size(), shown), 0) << d;
        longer = longer || talks.back().size() > shown.size();
    }
    ASSERT_TRUE(longer);
    QWidget* grid = g->widget();
    auto cell_rect = [&](int row, int col) {
        ui::Rect r;
        EXPECT_TRUE(g->GetCellRect(row, col, r));
        return r;
    };
    auto in_cell = [&](int row, int col, int dx = 0) {
        ui::Rect r = cell_rect(row, col);
        ui::Point p = g->screen_to_client({r.left + r.width() / 2 + dx, r.top + r.height() / 2});
        return QPoint(p.x, p.y);
    };
    // Through the program's window, as the window system hands them in:
    // the widget under the point takes them.
    QWindow* top = grid->window()->windowHandle();
    ASSERT_NE(top, nullptr);
    auto pointer_to = [&](QPoint at) {
        QTest::mouseMove(top, grid->mapTo(grid->window(), at));
        guitest::app().process_events();
    };
    auto click = [&](QPoint at) {
        QTest::mouseClick(top, Qt::LeftButton, {}, grid->mapTo(grid->window(), at));
        guitest::app().process_events();
    };
    auto key = [&](Qt::Key k) {
        QTest::keyClick(grid, k);
        guitest::app().process_events();
    };
    auto shown_text = [&] { return g->popup() ? g->popup()->item_text(CTextPopupDlg::IDC_TEXT) : std::string(); };
    auto keys_on_grid = [&] {
        return QApplication::focusWidget() == grid && QApplication::activeWindow() == frame().widget();
    };

    // A click on runner 1's talk: the whole talk under the cell.
    pointer_to(in_cell(1, 9));
    click(in_cell(1, 9));
    for (int i = 0; i < 10; ++i) guitest::app().process_events();
    CTextPopupDlg* p = g->popup();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->visible()) << "it stays on show";
    EXPECT_TRUE(keys_on_grid()) << "the keyboard stays with the grid";
    EXPECT_EQ(shown_text(), talks[0]);
    const ui::Rect cell = cell_rect(1, 9), at = p->window_rect();
    EXPECT_EQ(at.top, cell.bottom) << "under the cell";
    // From the cell's left edge, moved left as far as the screen's right
    // edge needs.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(at.right, screen.x() + screen.width());
    EXPECT_EQ(at.left, std::min(cell.left, screen.x() + screen.width() - at.width()));
    EXPECT_TRUE(card_with_popup_shot(*f, *p, "comment_popup.png"));

    // The pointer within the cell keeps it; onto the next row's cell it goes.
    pointer_to(in_cell(1, 9, 20));
    EXPECT_TRUE(p->visible());
    pointer_to(in_cell(2, 9));
    EXPECT_FALSE(p->visible()) << "the pointer left the cell";

    // The keyboard: Enter on the current cell (where the pointer left it)
    // shows runner 2's talk, Down takes it away, Enter shows runner 3's.
    ASSERT_EQ(g->GetRow(), 2);
    ASSERT_EQ(g->GetCol(), 9);
    key(Qt::Key_Return);
    EXPECT_TRUE(p->visible());
    EXPECT_EQ(shown_text(), talks[1]);
    EXPECT_TRUE(keys_on_grid());
    key(Qt::Key_Down);
    EXPECT_FALSE(p->visible()) << "a key takes it away";
    EXPECT_EQ(g->GetRow(), 3) << "and does its own work";
    key(Qt::Key_Return);
    EXPECT_TRUE(p->visible());
    EXPECT_EQ(shown_text(), talks[2]);
    // Esc only hides it: the card stays open, the keys on its grid.
    key(Qt::Key_Escape);
    EXPECT_FALSE(p->visible());
    EXPECT_EQ(card(5, cardworld::plain_race), f);
    EXPECT_TRUE(keys_on_grid());
    EXPECT_EQ(g->GetRow(), 3);

    // The pointer leaving the grid takes it away too.
    key(Qt::Key_Return);
    ASSERT_TRUE(p->visible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid, &leave);
    EXPECT_FALSE(p->visible());
    // So does the focus going elsewhere in the card.
    key(Qt::Key_Return);
    ASSERT_TRUE(p->visible());
    f->view()->widget()->setFocus(Qt::OtherFocusReason);
    guitest::app().process_events();
    EXPECT_FALSE(p->visible());
}

// A runner whose latest run was a fall: "(**)", sorted as text between
// "( 9)" and "(10)"; past 40 dates the 40 newest get a column.
TEST_F(DenmaTabClicks, VersusPlacesOutsideTheRangeAndFortyOneDates) {
    start_card("tabs-versus");
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    auto* vs = tab<CDenmaVsGrid>(f, DenmaTab::versus);
    ASSERT_NE(vs, nullptr);
    vs->m_course = 0;
    vs->m_hideAlone = 0;
    vs->fill(f->m_denma);
    int at_row = 0, at_col = 0;
    for (int c = 9; c < vs->GetColCount(); ++c)
        for (int r = 1; r < vs->GetRowCount(); ++r) {
            std::string t = vs->GetCaption(r, c);
            EXPECT_EQ(t.find("( 0)"), std::string::npos) << t;
            if (t.size() > 4 && t.substr(t.size() - 4) == "(**)") at_row = r, at_col = c;
        }
    ASSERT_GT(at_row, 0) << "runner 4's fall";
    EXPECT_EQ(f->m_denma->horse(at_row - 1)->umaban, 4);
    const std::string fall = vs->GetCaption(at_row, at_col);
    const std::string prefix = fall.substr(0, fall.size() - 4);
    EXPECT_LT(prefix + "( 9)", fall);
    EXPECT_LT(fall, prefix + "(10)");
    scroll_to(*vs, at_col - 9);
    EXPECT_TRUE(grid_shot(*f, "versus_fall.png"));
    // Its column sorts by caption as text.
    click_cell(*vs, 0, at_col);
    std::vector<std::string> shown;
    for (int r = 1; r < vs->GetRowCount(); ++r) shown.push_back(vs->GetViewCaption(r, at_col));
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));

    // 41 dates, one runner in each: 49 columns, the oldest left out.
    auto races = [&](int count) {
        vs->m_races.clear();
        for (int i = 0; i < count; ++i) {
            VsRace r;
            r.date = 20080101 + (i / 28) * 100 + i % 28;
            r.shown = 1;
            VsEntry e;
            e.shown = 1;
            e.row = 1;
            e.place = 5;
            e.race = 11;
            e.finish = 1 + i % 18;
            e.place_name = "東京";
            r.entries.push_back(e);
            vs->m_races.insert(vs->m_races.begin(), r);  // newest first
        }
        vs->show_races(f->m_denma);
    };
    races(41);
    ASSERT_EQ(vs->GetColCount(), 49);
    EXPECT_EQ(vs->GetCaption(0, 9), "08.2.13") << "the newest";
    EXPECT_EQ(vs->GetCaption(0, 48), "08.1.2") << "the 40th newest";
    for (int c = 9; c < 49; ++c) EXPECT_NE(vs->GetCaption(0, c), "08.1.1");
    EXPECT_FALSE(vs->GetCaption(1, 48).empty());
    scroll_to(*vs, 40);
    EXPECT_TRUE(grid_shot(*f, "versus_41.png"));
    races(40);
    EXPECT_EQ(vs->GetColCount(), 49);
    EXPECT_EQ(vs->GetCaption(0, 48), "08.1.1");
    races(3);
    EXPECT_EQ(vs->GetColCount(), 12);
    races(0);
    EXPECT_EQ(vs->GetColCount(), 9);
}

// A user-index file without runner 3: every other value stays on its own
// horse's row.
TEST_F(DenmaTabClicks, AnIndexFileMissingOneRunner) {
    start_card("tabs-index");
    fs::path file = folder->root / "index.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "サンプル指数２\r\n"
            << "00,2009,020102,1,A,12.34\r\n"
            << "00,2009,020102,2,B,-0.5\r\n"
            << "00,2009,020102,4,D\r\n"
            << "00,2009,020102,5,E,7\r\n";
    }
    ASSERT_EQ(register_aixfile(file.string().c_str()), 4) << get_aixregerr();
    CDenmaFrame* f = open(cardworld::plain_race);
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    auto* g = tab<CDenmaIndexGrid>(f, DenmaTab::index);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetColCount(), 17);
    EXPECT_EQ(g->GetCaption(0, 16), "サンプル指数２");
    struct Row {
        int horse;
        const char* caption;
        const char* data;
    } rows[] = {{1, "12.34", "123"}, {2, "-0.5", "-5"}, {3, "", ""}, {4, "", "-32767"}, {5, "7", "70"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.horse);
        int row = 0;
        for (int i = 1; i < g->GetRowCount(); ++i)
            if (f->m_denma->horse(i - 1)->umaban == r.horse) row = i;
        ASSERT_GT(row, 0);
        EXPECT_EQ(g->GetCaption(row, 16), r.caption);
        EXPECT_EQ(g->GetDate(row, 16), r.data);
    }
    scroll_to(*g, 5);
    EXPECT_TRUE(grid_shot(*f, "index_user.png"));
    // The index's name, wider than the column's 52, shows whole.
    EXPECT_GT(g->GetColWidth(16), 52);
    EXPECT_TRUE(desktest::grid_text_whole(*g, 0, 16));
}

// Debutants (no past run) get their odds and rating like every runner.
TEST_F(DenmaTabClicks, DebutantsGetOddsAndRating) {
    start_card("tabs-debut");
    CDenmaFrame* f = open("002008010501");
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    CTfmatrix& basic = *f->view()->get_tab_grid(0);
    auto* style = tab<CDenmaStyleGrid>(f, DenmaTab::style);
    ASSERT_NE(style, nullptr);
    int with_odds = 0;
    for (int r = 1; r < style->GetRowCount(); ++r) {
        void* runs = nullptr;
        EXPECT_EQ(f->m_denma->zen5(r - 1, &runs), 0) << "a debutant";
        EXPECT_EQ(style->GetCaption(r, 9), basic.GetCaption(r, 9)) << r;
        EXPECT_EQ(style->GetDate(r, 9), basic.GetDate(r, 9)) << r;
        EXPECT_EQ(style->GetCaption(r, 10), basic.GetCaption(r, 10)) << r;
        with_odds += style->GetCaption(r, 9).empty() ? 0 : 1;
    }
    EXPECT_GT(with_odds, 0);
    EXPECT_TRUE(grid_shot(*f, "style_debutants.png"));
}

// A graded race run before under its name and grade, its 過去成績 tab as
// the view shows it: the placed runners of the earlier running, each with
// its runs before that day. The running is a G2: no video key, even with
// jraview 1 (grade-one runnings only).
TEST_F(DenmaTabClicks, PastResultsOfAnEarlierRunning) {
    start_card("tabs-past-results");
    const std::string code = cardworld::graded_race;
    CDenmaFrame* f = open(code);
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    DeskFolder::set_option("jraview", 1);
    CDenmaView& v = *f->view();
    const int tab = v.tab_index(DenmaTab::past_results);
    ASSERT_GE(tab, 0) << "a G2's card has the tab";
    v.select_tab(tab);
    auto* shown = dynamic_cast<CDenmaPastResultGrid*>(v.tab_window(tab));
    ASSERT_NE(shown, nullptr);
    CDenmaPastResultGrid& g = *shown;
    ASSERT_GE(g.GetRowCount(), 4) << "first to third of the earlier running";
    EXPECT_EQ(g.GetColCount(), 57);
    for (int r = 1; r < g.GetRowCount(); ++r) {
        SCOPED_TRACE(r);
        const std::string run = g.GetDate(r, 0);
        ASSERT_EQ(run.size(), 12u);
        EXPECT_LT(run.substr(2, 8), code.substr(2, 8)) << "an earlier running";
        const std::string place = g.GetDate(r, 6);
        EXPECT_TRUE(place == "01" || place == "02" || place == "03") << place;
        EXPECT_FALSE(g.GetCaption(r, 7).empty()) << "the horse";
        EXPECT_EQ(g.GetDate(r, 5), "") << "a G2 has no video";
        for (int s = 16; s < g.GetColCount(); s += 14) {
            if (!g.GetDate(r, s).empty()) {
                EXPECT_LT(g.GetDate(r, s).substr(2, 8), run.substr(2, 8));
            }
        }
    }
    guitest::app().process_events();
    EXPECT_TRUE(g.widget()->grab().save(
        QString::fromStdString((guitest::artefact_dir("desk-card-grids") / "past_results_rows.png").string())));
}

// Every table of the page lies within the page's size, so the scroll bars
// reach the last row and the last name column.
TEST_F(KaimeRec, TheScrollRangeHoldsEveryTable) {
    start_card("kaime-scroll");
    CDenmaFrame* f = open(cardworld::thirteen_race);
    ASSERT_NE(f, nullptr);
    for (int sale : {0x10, 0}) {
        SCOPED_TRACE(sale);
        CKaimeRecDlg d(f, f->m_denma, sale);
        int tables = 0;
        guitest::when_open<CKaimeRecDlg>([&](CKaimeRecDlg& dlg) {
            ASSERT_NE(dlg.page(), nullptr);
            PageObject* page = dlg.page()->page();
            for (const PageLine& line : page->lines)
                for (const auto& item : line.items)
                    if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                        ++tables;
                        EXPECT_LE(t->rect.bottom, dlg.page()->get_page_height());
                        EXPECT_LE(t->rect.right, dlg.page()->get_page_width());
                    }
            EXPECT_GT(dlg.page()->get_page_width(), dlg.page()->client_rect().width()) << "a bar to the names";
            dlg.end_dialog(ui::id::ok);
        });
        d.do_modal(f);
        EXPECT_EQ(tables, sale == 0 ? 2 : 1);
    }
}

// What the main window's WM_ADD_VOTE hands the voting dialog.
class RecordingVote : public VoteDialogLink {
public:
    std::vector<std::string> codes;
    int shown = 0;
    void select_race(const WagerBetRace&) override {}
    void add_betcodes(const char* c, int count) override {
        for (int i = 0; i < count; ++i) codes.emplace_back(c + 30 * i, strnlen(c + 30 * i, 30));
    }
    void show_normal() override { ++shown; }
    void destroy_dialog() override {}
};

TEST_F(KaimeRec, SendingHandsTheCodesToTheMainWindow) {
    start_card("kaime-send");
    CDenmaFrame* f = open(cardworld::thirteen_race);
    ASSERT_NE(f, nullptr);
    RecordingVote link;
    frame().set_vote_dialog(&link);
    Recommendation r = recommend_bets(13, f->m_denma->odds());
    auto send = [&](int sale) {
        link.codes.clear();
        CKaimeRecDlg d(f, f->m_denma, sale);
        guitest::when_open<CKaimeRecDlg>([&](CKaimeRecDlg& dlg) {
            guitest::when_open<CKaimeOutDlg>([&](CKaimeOutDlg& out) {
                out.m_writeFile = 0;
                out.m_sendVote = 1;
                out.m_kinds[6] = out.m_kinds[7] = 1;
                out.end_dialog(ui::id::ok);
            });
            dlg.vote();
            dlg.end_dialog(ui::id::ok);
        });
        d.do_modal(f);
    };
    send(0x11);
    std::vector<std::string> expected = recommendation_codes(f->m_denma->racecode, 6, r.trio);
    for (const std::string& c : recommendation_codes(f->m_denma->racecode, 7, r.trifecta)) expected.push_back(c);
    EXPECT_EQ(link.codes, expected);
    EXPECT_EQ(link.shown, 2) << "once per kind";
    // Trifectas not sold: the trios only.
    send(0x10);
    EXPECT_EQ(link.codes, recommendation_codes(f->m_denma->racecode, 6, r.trio));
    frame().set_vote_dialog(nullptr);
}

}  // namespace
