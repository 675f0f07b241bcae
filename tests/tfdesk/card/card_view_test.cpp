// The race card's tabs (DeskCardView), its grids (DeskCardGrids) and its
// pages (DeskCardPages): which tabs a card has and when they are filled,
// the bet check over the shown order, the dark-horse
// and popularity-range dialogs, the cells and clicks of the grids, the
// training text and the horse table.
#include <climits>
#include <fstream>

#include "card_fixture.h"
#include "grid_ink.h"
#include "sql_rows.h"
#include "zq_odbc.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/watch/watch.h"
#include "tflogic/race.h"
#include "tflogic/userfile.h"
#include "tflogic/yfilter.h"
#include "tfmatrix.h"
#include "ui/controls.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

class DeskCardView : public CardTest {};
class DeskCardGrids : public CardTest {};
class DeskCardPages : public CardTest {};

std::vector<std::string> tab_texts(CDenmaView& v) {
    std::vector<std::string> t;
    for (int i = 0; i < v.tab_count(); ++i) t.push_back(v.tab_row(i).text);
    return t;
}

const std::vector<std::string> first_fourteen = {"基本",   "血統",   "脚質",     "穴馬",   "指数",
                                                 "着履歴", "前走",   "前々走",   "３走前", "４走前",
                                                 "５走前", "対戦表", "コメント", "ﾕｰｻﾞﾒﾓ"};
std::vector<std::string> with(std::vector<std::string> t, std::initializer_list<const char*> more) {
    for (const char* m : more) t.push_back(m);
    return t;
}

TEST_F(DeskCardView, TheTabsOfEachKindOfCard) {
    start_card("view-tabs");
    struct Case {
        const char* name;
        std::function<CDenmaFrame*()> open;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {
        {"hypothetical", [&] { return open_hypothetical(6, "想定六頭"); }, first_fourteen},
        {"special registration", [&] { return open_special(cardworld::special_3); }, {"出走馬"}},
        {"training, no odds", [&] { return open(cardworld::training_race); }, with(first_fourteen, {"調教", "詳細"})},
        // 過去成績 goes with the grade (G1, G2, G3), not with the race's
        // special-race kind.
        {"no training, no odds, a 準重賞 without a grade", [&] { return open(cardworld::plain_race); },
         with(first_fourteen, {"詳細"})},
        {"odds", [&] { return open(cardworld::odds_race); }, with(first_fourteen, {"オッズ", "詳細"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDenmaFrame* f = c.open();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->view(), nullptr);
        EXPECT_EQ(tab_texts(*f->view()), c.tabs);
    }
    // A G2 (重賞, grade '1'): 過去成績 last, whatever else it has.
    CDenmaFrame* g = open(cardworld::graded_race);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->m_denma->grade, '1');
    ASSERT_EQ(g->m_denma->ipntok, '3');
    std::vector<std::string> tabs = first_fourteen;
    if (g->m_denma->chokyoexist) tabs.push_back("調教");
    if (g->m_denma->odds()) tabs.push_back("オッズ");
    tabs.push_back("詳細");
    tabs.push_back("過去成績");
    EXPECT_EQ(tab_texts(*g->view()), tabs);
}

TEST_F(DeskCardView, TabsAreFilledAtStartOrAtTheirFirstSelection) {
    start_card("view-fill");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    CDenmaView& v = *f->view();
    int basic = v.tab_index(DenmaTab::basic), training = v.tab_index(DenmaTab::training),
        detail = v.tab_index(DenmaTab::detail), pedigree = v.tab_index(DenmaTab::pedigree);
    ASSERT_EQ(training, 14);
    ASSERT_EQ(detail, 15);
    EXPECT_TRUE(v.tab_filled(basic));
    EXPECT_TRUE(v.tab_filled(training)) << "built at start";
    EXPECT_FALSE(v.tab_filled(detail)) << "made, filled at its first selection";
    ASSERT_NE(v.tab_window(detail), nullptr);
    EXPECT_TRUE(v.tab_window(basic)->visible());
    EXPECT_FALSE(v.tab_window(training)->visible());
    EXPECT_FALSE(v.tab_window(detail)->visible());
    v.select_tab(detail);
    EXPECT_TRUE(v.tab_filled(detail));
    EXPECT_TRUE(v.tab_window(detail)->visible());
    EXPECT_FALSE(v.tab_window(basic)->visible());
    EXPECT_EQ(f->m_tabIndex, detail);
    auto* page = dynamic_cast<CPageWnd*>(v.tab_window(detail));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->page(), nullptr);
    // A grid tab: made and filled at its first selection.
    EXPECT_FALSE(v.tab_filled(pedigree));
    v.select_tab(pedigree);
    EXPECT_EQ(f->m_tabIndex, pedigree);
    ASSERT_NE(v.tab_window(pedigree), nullptr);
    EXPECT_TRUE(v.tab_window(pedigree)->visible());
    EXPECT_TRUE(v.tab_filled(pedigree));
    EXPECT_NE(v.get_tab_grid(pedigree), nullptr);
    EXPECT_NE(v.get_tab_grid(basic), nullptr);
    EXPECT_EQ(v.get_tab_grid(training), nullptr);
    // 過去成績: made at its first selection.
    CDenmaFrame* p = open(cardworld::graded_race);
    ASSERT_NE(p, nullptr);
    int past = p->view()->tab_index(DenmaTab::past_results);
    ASSERT_EQ(past, p->view()->tab_count() - 1);
    EXPECT_EQ(p->view()->tab_window(past), nullptr);
    p->view()->select_tab(past);
    ASSERT_NE(p->view()->tab_window(past), nullptr);
    EXPECT_NE(dynamic_cast<CTfmatrix*>(p->view()->tab_window(past)), nullptr);
}

// The bet check takes the horse numbers in the order the grid shows them;
// with odds, a scratched runner's number is negative.
TEST_F(DeskCardView, TheBetCheckTakesTheShownOrderWithScratchesNegative) {
    start_card("view-betcheck");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix* grid = f->view()->get_tab_grid(0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(f->view()->bet_check_list(*grid), (std::vector<int>{1, 2, -3, 4, 5, 6, 7, 8}));
    // Sorted by the odds: low first, ☆ after the numbers, no odds last.
    GridClickInfo header{9, 0, "", ""};
    grid->send(CTfmatrix::WM_GRIDCLICKED, grid->handle(), reinterpret_cast<ui::LParam>(&header));
    std::vector<int> order = f->view()->bet_check_list(*grid);
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 5), (std::vector<int>{7, 1, 4, 5, 2}));
    EXPECT_EQ(std::count(order.begin(), order.end(), -3), 1);
    // The request the dialog gets, through the card's table of dialogs.
    std::vector<BetCheckRequest> seen;
    static std::vector<BetCheckRequest>* sink = nullptr;
    sink = &seen;
    CardDialogRow* row = nullptr;
    for (CardDialogRow& r : card_dialogs())
        if (r.which == CardDialog::bet_check) row = &r;
    ASSERT_NE(row, nullptr);
    auto keep = row->run;
    row->run = [](CDenmaFrame&, void* request) {
        sink->push_back(*static_cast<BetCheckRequest*>(request));
        return static_cast<int>(ui::id::ok);
    };
    run(f, ID_DENMA_BETCHECK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].horses, order);
    EXPECT_EQ(seen[0].runners, 8);
    EXPECT_EQ(seen[0].racecode, cardworld::odds_race);
    EXPECT_EQ(seen[0].grid, grid);
    // A tab without a grid: no check.
    f->view()->select_tab(f->view()->tab_index(DenmaTab::detail));
    run(f, ID_DENMA_BETCHECK);
    EXPECT_EQ(seen.size(), 1u);
    // Without odds no number is negative.
    CDenmaFrame* t = open(cardworld::training_race);
    ASSERT_NE(t, nullptr);
    for (int h : t->view()->bet_check_list(*t->view()->get_tab_grid(0))) EXPECT_GT(h, 0);
    row->run = keep;
}

// The dark-horse settings: a stored 0 selects the first entry, a stored
// value no entry carries shows none and is kept by OK (not -1). (The query
// library puts values out of range back to its defaults when it reads the
// file; the dialog does not count on it.)
std::int32_t test_record[128];
int saves = 0;
std::int32_t* test_source() { return test_record; }
int test_save() { return ++saves; }

TEST_F(DeskCardView, TheDarkHorseSettingsKeepAValueNoEntryCarries) {
    start_card("view-darkhorse");
    for (std::int32_t& v : test_record) v = 0;
    test_record[0] = 5;    // 1514: ５番人気
    test_record[6] = 70;   // 1520: 70％以上
    test_record[15] = 77;  // 1529: no such entry
    std::vector<std::string> shown;
    std::vector<int> selected;
    when_open<CDarkHorseDlg>([&](CDarkHorseDlg& d) {
        for (int id = CDarkHorseDlg::IDC_FIRST; id <= CDarkHorseDlg::IDC_LAST; ++id) {
            ui::ComboBox* c = d.combo(id);
            selected.push_back(c ? c->cur_sel() : -2);
            shown.push_back(c && c->cur_sel() >= 0 ? c->text_at(c->cur_sel()) : "");
        }
        card_shot(d, "card_dark_horse.png");
        d.button(ui::id::ok)->click();
    });
    CDarkHorseDlg dlg(&frame());
    dlg.source = test_source;
    dlg.save = test_save;
    EXPECT_EQ(dlg.do_modal(&frame()), ui::id::ok);
    ASSERT_EQ(selected.size(), 17u);
    EXPECT_EQ(shown[0], "５番人気");
    EXPECT_EQ(shown[1], "１番人気") << "a stored 0: the first entry";
    EXPECT_EQ(shown[6], "70％以上");
    EXPECT_EQ(selected[15], -1) << "no entry carries 77";
    EXPECT_EQ(test_record[0], 5);
    EXPECT_EQ(test_record[1], 1) << "OK stores the first entry's value";
    EXPECT_EQ(test_record[15], 77) << "kept, never -1";
    EXPECT_EQ(saves, 1);
    // Without a record the dialog does not open.
    CDarkHorseDlg none(&frame());
    none.source = [] { return static_cast<std::int32_t*>(nullptr); };
    EXPECT_EQ(none.do_modal(&frame()), -1);
    // The main frame's command runs it over the query library's record.
    bool opened = false;
    when_open<CDarkHorseDlg>([&](CDarkHorseDlg& d) {
        opened = true;
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(ID_DARKHORSE);
    EXPECT_TRUE(opened);
}

TEST(DeskCardDarkHorse, TheEntriesOfEachCombo) {
    struct Case {
        int combo;
        std::size_t count;
        const char* first;
        const char* last;
        int last_value;
    };
    const Case cases[] = {
        {1514, 18, "１番人気", "18番人気", 18},
        {1516, 9, "１走", "９走", 9},
        {1517, 3, "勝率", "３着内率", 3},
        {1518, 12, "１ヶ月", "12ヶ月", 12},
        {1520, 9, "10％以上", "90％以上", 90},
        {1524, 18, "１番人気", "18番人気以上", 18},
        {1525, 18, "１着以下", "18着", 18},
        {1526, 9, "過去１走", "過去９走", 9},
        {1527, 18, "１番人気以下", "18番人気以下", 18},
        {1528, 18, "１着", "18着以上", 18},
        {1529, 10, "0.1秒以内", "1.0秒以内", 10},
    };
    for (const Case& c : cases) {
        auto e = dark_horse_entries(c.combo);
        ASSERT_EQ(e.size(), c.count) << c.combo;
        EXPECT_EQ(e.front().text, c.first) << c.combo;
        EXPECT_EQ(e.back().text, c.last) << c.combo;
        EXPECT_EQ(e.back().value, c.last_value) << c.combo;
    }
    EXPECT_EQ(dark_horse_entries(1525)[16].text, "17着以下");
    EXPECT_EQ(dark_horse_entries(1528)[1].text, "２着以上");
}

TEST_F(DeskCardView, ThePopularityRangeExchangesItsPositions) {
    start_card("view-ninki");
    CNinkiRangeDlg dlg(&frame());
    dlg.m_from = 2;
    dlg.m_to = 9;
    std::vector<std::string> got;
    when_open<CNinkiRangeDlg>([&](CNinkiRangeDlg& d) {
        got.push_back(d.combo(CNinkiRangeDlg::IDC_FROM)->text_at(d.combo(CNinkiRangeDlg::IDC_FROM)->cur_sel()));
        got.push_back(d.combo(CNinkiRangeDlg::IDC_TO)->text_at(d.combo(CNinkiRangeDlg::IDC_TO)->cur_sel()));
        EXPECT_EQ(d.combo(CNinkiRangeDlg::IDC_TO)->count(), 18);
        card_shot(d, "card_ninki_range.png");
        d.combo(CNinkiRangeDlg::IDC_TO)->set_cur_sel(17);
        d.button(ui::id::ok)->click();
    });
    EXPECT_EQ(dlg.do_modal(&frame()), ui::id::ok);
    EXPECT_EQ(got, (std::vector<std::string>{"3人気", "10人気"}));
    EXPECT_EQ(dlg.m_from, 2);
    EXPECT_EQ(dlg.m_to, 17);
}

TEST_F(DeskCardView, TheTextPopupShowsItsTextInTheWholeWindow) {
    start_card("view-popup");
    CTextPopupDlg popup(&frame());
    ASSERT_TRUE(popup.create_modeless(&frame()));
    popup.show();
    popup.set_text("前走は出遅れ。\r\n今回は好気配。");
    popup.move({10, 10, 310, 160});
    guitest::app().process_events();
    std::string text = popup.item_text(CTextPopupDlg::IDC_TEXT);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, "前走は出遅れ。\n今回は好気配。");
    ui::Rect e = popup.edit(CTextPopupDlg::IDC_TEXT)->window_rect();
    ui::Rect c = popup.client_rect();
    EXPECT_EQ(e.width(), c.width());
    EXPECT_EQ(e.height(), c.height());
    card_shot(popup, "card_text_popup.png");
    popup.destroy();
}

// Pictures of every tab built here, the special and hypothetical cards,
// in artefacts/desk-card/.
TEST_F(DeskCardView, PicturesOfTheTabsAndCards) {
    start_card("view-pictures");
    frame().show();
    frame().move({0, 0, 1400, 960});
    guitest::app().process_events();
    auto shot = [&](CDenmaFrame* f, DenmaTab tab, const std::string& name) {
        ASSERT_NE(f, nullptr);
        activate(f);
        f->set_frame_rect({0, 0, 1180, 860});
        int i = f->view()->tab_index(tab);
        ASSERT_GE(i, 0) << name;
        f->view()->select_tab(i);
        guitest::app().process_events();
        EXPECT_TRUE(card_shot(frame(), name));
    };
    CDenmaFrame* odds = open(cardworld::odds_race);
    shot(odds, DenmaTab::basic, "card_basic.png");
    shot(odds, DenmaTab::detail, "card_detail.png");
    shot(odds, DenmaTab::pedigree, "card_pedigree.png");
    CDenmaFrame* training = open(cardworld::training_race);
    shot(training, DenmaTab::training, "card_training.png");
    shot(training, DenmaTab::detail, "card_detail_no_horse_record.png");
    shot(open_special(cardworld::special_3), DenmaTab::entry, "card_special.png");
    shot(open_hypothetical(12, "想定十二頭"), DenmaTab::basic, "card_hypothetical.png");
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD from ZQDEN1 where GRADE in ('0','1','2') and "
                              "SHOKIN1 > 0 order by RACECD");
    ASSERT_FALSE(rows.empty());
    CDenmaFrame* graded = open(rows[0][0].value_or(""));
    shot(graded, DenmaTab::basic, "card_graded.png");
    shot(graded, DenmaTab::training, "card_graded_training.png");
}

// --- grids -----------------------------------------------------------------------

std::vector<std::string> column(CTfmatrix& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.GetRowCount(); ++r) out.push_back(g.GetViewCaption(r, col));
    return out;
}
void click(CTfmatrix& g, int row, int col, const char* data = "") {
    GridClickInfo info{col, row, "", data};
    g.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&info));
}

TEST_F(DeskCardGrids, HeaderClicksSortAndTheBracketHeaderSortsByNumber) {
    start_card("grids-sort");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    const std::vector<std::string> card_order = {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8"};
    ASSERT_EQ(column(g, 1), card_order);
    struct Step {
        int col;
        std::vector<std::string> numbers;
    };
    // 枠: by 馬, ascending, descending, then the card's order.
    const std::vector<std::string> reversed(card_order.rbegin(), card_order.rend());
    const Step steps[] = {{0, card_order}, {0, reversed}, {0, card_order}};
    for (const Step& s : steps) {
        click(g, 0, s.col);
        EXPECT_EQ(column(g, 1), s.numbers);
    }
    // オッズ by its data: low first, ☆ after the numbers, no odds last.
    click(g, 0, 9);
    std::vector<std::string> odds = column(g, 9);
    ASSERT_EQ(odds.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(odds.begin(), odds.begin() + 5),
              (std::vector<std::string>{"3.4", "5.5", "12.3", "150", "☆"}));
    for (std::size_t i = 5; i < 8; ++i) EXPECT_TRUE(odds[i] == "" || odds[i] == "ﾄﾘｹｼ") << odds[i];
    EXPECT_EQ(g.GetViewDate(8, 9), "7fffffff") << "no odds sort last";
    // A click below the header on a row id below 0 does nothing.
    GridClickInfo none{5, -1, "", ""};
    g.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&none));
    EXPECT_TRUE(folder->boxes.empty());
}

TEST(DeskCardGridCells, TheCellsEveryGridShares) {
    // Weights carried.
    EXPECT_EQ(weight_text(550), "55  ");
    EXPECT_EQ(weight_text(555), "55.5");
    // Body-weight changes.
    struct Change {
        int body, change;
        const char* caption;
        const char* data;
        std::uint32_t colour;
    };
    const Change changes[] = {
        {480, 12, "+12", "112", color_red},  {480, -10, "-10", "90", color_blue}, {480, 0, "  0", "100", color_black},
        {480, 999, " ", "100", color_black}, {0, 4, " ", "100", color_black},     {480, 9, "+ 9", "109", color_black},
        {480, -9, "- 9", "91", color_black},
    };
    for (const Change& c : changes) {
        GridCell cell = weight_change_cell(c.body, c.change);
        EXPECT_EQ(cell.caption, c.caption) << c.change;
        EXPECT_EQ(cell.data, c.data) << c.change;
        EXPECT_EQ(cell.text, c.colour) << c.change;
    }
    // Watch colours: bit 3 (a memo) counts for nothing.
    for (int v = 0; v < 8; ++v) {
        Colors a = watch_colors(v), b = watch_colors(v | 8);
        EXPECT_EQ(a.text, b.text) << v;
        EXPECT_EQ(a.back, b.back) << v;
    }
    EXPECT_EQ(watch_colors(9).back, ui::rgb(255, 211, 211));
    EXPECT_EQ(watch_colors(7).back, ui::rgb(200, 200, 200));
    EXPECT_EQ(watch_colors(5).text, ui::rgb(128, 128, 128));
    // Brackets, and none outside 1 to 8.
    EXPECT_EQ(bracket_colors(2).back, color_black);
    EXPECT_EQ(bracket_colors(7).back, ui::rgb(252, 121, 20));
    for (int b : {0, 9, -1}) {
        EXPECT_EQ(bracket_colors(b).text, color_black) << b;
        EXPECT_EQ(bracket_colors(b).back, color_white) << b;
    }
    // Marks and user marks.
    EXPECT_EQ(mark_text(1), "◎");
    EXPECT_EQ(mark_text(10), "消");
    EXPECT_EQ(mark_text(6), "");
    EXPECT_EQ(mark_key(0), "99");
    EXPECT_EQ(mark_key(3), "03");
    EXPECT_EQ(user_mark_cell('2').caption, "▲");
    EXPECT_EQ(user_mark_cell('2').data, "03");
    EXPECT_EQ(user_mark_cell(' ').caption, "");
    EXPECT_EQ(user_mark_cell(' ').data, "99");
    // The second prediction's header.
    EXPECT_EQ(yosou2_header("").caption, "");
    EXPECT_EQ(yosou2_header("").width, 0);
    EXPECT_EQ(yosou2_header("本紙").caption, "本紙の印");
    EXPECT_EQ(yosou2_header("本紙").width, 36);
    // Odds without an odds object.
    GridCell none = odds_cell(nullptr, 1);
    EXPECT_EQ(none.caption, "");
    EXPECT_EQ(none.data, "7fffffff");
}

TEST_F(DeskCardGrids, TheBasicGridShowsTheCardAndHidesTheSecondPredictionWithoutAName) {
    start_card("grids-basic");
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    EXPECT_EQ(g.GetColCount(), 16);
    EXPECT_EQ(g.GetFixColCount(), 9);
    EXPECT_EQ(g.GetRowCount(), 9);
    ASSERT_TRUE(f->m_denma->yosou2.empty());
    EXPECT_EQ(g.GetCaption(0, 3), "");
    EXPECT_EQ(g.GetColWidth(3), 0) << "no second-prediction name: the column is hidden";
    EXPECT_EQ(g.GetCaption(0, 9), "オッズ");
    EXPECT_EQ(column(g, 9), (std::vector<std::string>{"5.5", "☆", "ﾄﾘｹｼ", "12.3", "150", "", "3.4", ""}));
    EXPECT_EQ(g.GetDate(1, 9), "00000037");
    EXPECT_EQ(g.GetCaption(1, 5), f->m_denma->horse(0)->shtype + f->m_denma->horse(0)->name);
    EXPECT_EQ(g.GetDate(1, 5), f->m_denma->horse(0)->code);
    EXPECT_EQ(g.GetCaption(1, 7), "56  ");
    EXPECT_EQ(g.GetDate(1, 7), "560");
    EXPECT_EQ(g.GetCaption(1, 8), " 騎手");
    // A sample card with a second prediction: the header names it.
    auto rows =
        sqltest::rows(get_current_hdbc(), "select RACECD, YOSOU2 from ZQ3DEN1 where YOSOU2 <> '' order by RACECD");
    ASSERT_FALSE(rows.empty());
    CDenmaFrame* s = open(rows[0][0].value_or(""));
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->m_denma->yosou2.empty());
    CTfmatrix& sg = *s->view()->get_tab_grid(0);
    EXPECT_EQ(sg.GetCaption(0, 3), s->m_denma->yosou2 + "の印");
    // 36 unless the name needs more: the header shows whole.
    EXPECT_GE(sg.GetColWidth(3), 36);
    s->show(ui::sw::show_maximized);
    guitest::app().process_events();
    sg.update();
    guitest::app().process_events();
    EXPECT_TRUE(desktest::grid_text_whole(sg, 0, 3));
}

// The remark column (備考) shows each remark whole: the column is as wide as
// its longest remark needs, so no remark ends in a sliver of a character
// cut at the column's edge.
TEST_F(DeskCardGrids, TheBasicGridsRemarksShowWhole) {
    start_card("grids-remarks");
    auto rows = sqltest::rows(get_current_hdbc(),
                              "select RACECD from ZQ3DEN2 where rtrim(KYUYO) <> '' order by RACECD");
    ASSERT_FALSE(rows.empty()) << "the world has remarks";
    CDenmaFrame* f = open(rows[0][0].value_or(""));
    ASSERT_NE(f, nullptr);
    f->show(ui::sw::show_maximized);
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    EXPECT_EQ(g.GetCaption(0, 15), "備考");
    EXPECT_GE(g.GetColWidth(15), 150) << "never narrower than its own width";
    // The remark column in view: the columns after the fixed ones paged
    // right until 備考 shows.
    for (int i = 0; i < 3; ++i) g.send(ui::msg::hscroll, ui::sb::page_right, 0);
    guitest::app().process_events();
    g.update();
    guitest::app().process_events();
    // Each remark's ink in its cell is the remark drawn alone in the grid's
    // font, and ends short of the cell's right line (left aligned, its
    // first glyph may touch the cell's inset on the left).
    const QImage* img = g.surface();
    ASSERT_NE(img, nullptr);
    auto font = ui::Font::point("ＭＳ ゴシック", 90, nullptr);
    int remarks = 0;
    for (int r = 1; r < g.GetRowCount(); ++r) {
        const std::string remark = g.GetCaption(r, 15);
        if (remark.empty()) continue;
        ++remarks;
        ui::Rect at;
        ASSERT_TRUE(g.GetCellRect(r, 15, at));
        const ui::Point tl = g.screen_to_client({at.left, at.top});
        const ui::Rect inner{tl.x + 1, tl.y + 2, tl.x + at.width() - 1, tl.y + at.height() - 2};
        ASSERT_LE(inner.right, img->width()) << "the cell in view";
        const ui::Rect ink = desktest::ink_in(*img, inner, img->pixel(inner.right - 1, inner.top));
        ui::Bitmap alone(800, 40);
        ui::ImageDC dc(alone);
        dc.select_font(font.get());
        dc.set_bk_mode(ui::bk::transparent);
        dc.text_out(10, 10, remark);
        const ui::Rect whole = desktest::ink_in(alone.image(), {0, 0, 800, 40}, qRgb(255, 255, 255));
        EXPECT_GE(ink.width() + 1, whole.width()) << r << ": the remark whole";
        EXPECT_LT(ink.right, inner.right) << r << ": nothing cut at the column's edge";
    }
    EXPECT_GT(remarks, 0);
    EXPECT_TRUE(g.widget()->grab().save(
        QString::fromStdString((guitest::artefact_dir("desk-card-grids") / "basic_remarks.png").string())));
}

// A click on a name sends the main window its open message with the code
// (the router's horse kind here records what it got).
std::vector<std::string> horse_codes;
FramePtr record_horse(const OpenRequest& r) {
    horse_codes.push_back(r.code);
    return nullptr;
}

TEST_F(DeskCardGrids, ANameClickSendsTheOpenMessageWithItsCode) {
    start_card("grids-click");
    std::vector<WindowKindRow> kinds(window_kinds().begin(), window_kinds().end());
    for (WindowKindRow& r : kinds)
        if (r.kind == 1) r.by_code = record_horse;
    frame().set_kind_table(kinds);
    CDenmaFrame* f = open(cardworld::odds_race);
    ASSERT_NE(f, nullptr);
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    horse_codes.clear();
    std::string code = g.GetDate(2, 5);
    click(g, 2, 5, code.c_str());
    EXPECT_EQ(horse_codes, std::vector<std::string>{f->m_denma->horse(1)->code});
    // A cell without a link (the weight) opens nothing.
    click(g, 2, 7, "560");
    EXPECT_EQ(horse_codes.size(), 1u);
    // The special-registration card's grid: its own columns and links.
    CDenmaFrame* sp = open_special(cardworld::special_3);
    ASSERT_NE(sp, nullptr);
    auto* entry = dynamic_cast<CTfmatrix*>(sp->view()->tab_window(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetColCount(), 4);
    EXPECT_EQ(entry->GetFixColCount(), 4);
    EXPECT_EQ(entry->GetCaption(0, 0), "馬名");
    EXPECT_EQ(entry->GetCaption(1, 0), "トクベツ001");
    click(*entry, 1, 0, entry->GetDate(1, 0).c_str());
    EXPECT_EQ(horse_codes.size(), 2u);
    // Its 馬名 header sorts its own column.
    click(*entry, 0, 0);
    EXPECT_EQ(column(*entry, 0), (std::vector<std::string>{"トクベツ001", "トクベツ002", "トクベツ003"}));
    click(*entry, 0, 0);
    EXPECT_EQ(column(*entry, 0), (std::vector<std::string>{"トクベツ003", "トクベツ002", "トクベツ001"}));
}

TEST_F(DeskCardGrids, NoRunnersGiveTheHeaderRowOnly) {
    start_card("grids-empty");
    // A card whose race has no card: no runners.
    KDenma empty(&program->m_db, std::string("002009123101"), true);
    ASSERT_EQ(empty.gethorsecount(), 0);
    for (CDenmaGrid* g : std::initializer_list<CDenmaGrid*>{new CDenmaBasicGrid, new CDenmaEntryGrid}) {
        ASSERT_TRUE(g->create(&frame(), ui::ws::child, {0, 0, 300, 200}));
        g->fill(&empty);
        EXPECT_EQ(g->GetRowCount(), 1);
        EXPECT_EQ(g->GetCaption(0, 0), g->columns()[0].caption);
        delete g;
    }
}

// The watch list as kcheckdt.dat holds it: kind digit and code per entry.
void put_watch_list(const std::vector<std::pair<char, std::string>>& entries) {
    std::string bytes;
    for (const auto& [kind, code] : entries) {
        std::string rec = std::string(" ") + kind + "1" + code;
        rec.resize(23, ' ');
        bytes += rec + "\r\n";
    }
    const fs::path user = win::to_fs_path(get_user_folder());
    fs::create_directories(user / "cjk");
    std::ofstream(user / "kcheckdt.dat", std::ios::binary) << bytes;
}

// A horse's condition file whose first condition holds in one bracket (the
// flag at 27 + bracket) and whose second is off.
void put_bracket_condition(const std::string& horse, int bracket) {
    std::string first(128, '0'), second(128, '0');
    first[0] = '1';
    first[static_cast<std::size_t>(27 + bracket)] = '1';
    const fs::path user = win::to_fs_path(get_user_folder());
    std::ofstream(user / "cjk" / ("1" + horse + ".cjk"), std::ios::binary)
        << "1\r\n0\r\n" << horse << "\r\n" << first << "\r\n" << second << "\r\n";
}

// A runner's cell wherever the grid's order shows the runner (found by its
// horse in 馬名).
CTfmCellData runner_cell(CTfmatrix& g, const std::string& horse, int col) {
    for (int r = 1; r < g.GetRowCount(); ++r)
        if (g.GetViewDate(r, horse_name_column) == horse) return g.GetViewCell(r, col);
    ADD_FAILURE() << "no row of horse " << horse;
    return {};
}

// An open card's names take their watch colours at once when the list
// changes, not at the next F5: チェック from the horse's window (on: listed,
// light pink; off: white; on again with a condition file whose first
// condition holds in the horse's bracket: the strong pink), チェックの編集
// turning that condition off (light pink), 削除 with OK in チェックデータ for
// the jockeys, which reaches a hypothetical card too, and the extension
// box's チェック馬 cleared (white). The grids keep their order, current cell
// and scroll position.
TEST_F(DeskCardGrids, TheWatchColoursFollowTheListAtOnce) {
    start_card("grids-watch");
    // A sample card of at least six runners whose next-to-last two (at the
    // top of the order by 馬 descending, scrolled a line) have jockeys of
    // their own (not the hypothetical card's 01001).
    const std::string made_up_jockey = "01001";
    auto races = sqltest::rows(get_current_hdbc(), "select RACECD from ZQDEN2 group by RACECD having count(*) >= 6 "
                                                   "order by RACECD");
    std::string race;
    int first = 0;
    for (const auto& r : races) {
        KDenma probe(&program->m_db, r[0].value_or(""), true);
        const int n = probe.gethorsecount();
        if (n < 6) continue;
        const std::string a = probe.horse(n - 2)->jockeycode, b = probe.horse(n - 3)->jockeycode;
        if (a != b && a != made_up_jockey && b != made_up_jockey) {
            race = r[0].value_or("");
            first = n - 2;
            break;
        }
    }
    ASSERT_FALSE(race.empty()) << "no card of six runners with two jockeys";
    KDenma probe(&program->m_db, race, true);
    const std::string horse = probe.horse(first)->code, second = probe.horse(first - 1)->code;
    const std::string jockey = probe.horse(first - 1)->jockeycode;
    const int bracket = probe.horse(first)->waku;
    ASSERT_EQ(horse.size(), 7u);
    ASSERT_EQ(jockey.size(), 5u);
    ASSERT_TRUE(bracket >= 1 && bracket <= 8);
    // Two jockeys on the list before the cards open: the second runner's
    // and the hypothetical card's.
    put_watch_list({{'2', jockey}, {'2', made_up_jockey}});
    CDenmaFrame* f = open(race);
    ASSERT_NE(f, nullptr);
    CDenmaFrame* made_up = open_hypothetical(5, "チェック想定");
    ASSERT_NE(made_up, nullptr);
    CTfmatrix& other = *made_up->view()->get_tab_grid(0);
    const std::string made_up_horse = made_up->m_denma->horse(0)->code;

    // 血統 filled too; 基本 on show, sorted by 馬 descending, scrolled down a
    // line in a short window (the current row with it), the current cell on
    // 馬名.
    activate(f);
    f->view()->select_tab(1);
    f->view()->select_tab(0);
    CTfmatrix& g = *f->view()->get_tab_grid(0);
    CTfmatrix& pedigree = *f->view()->get_tab_grid(1);
    f->set_frame_rect({0, 0, 760, 330});
    guitest::app().process_events();
    click(g, 0, 1);
    click(g, 0, 1);
    ASSERT_EQ(g.GetSortCol(), 1);
    g.send(ui::msg::vscroll, ui::sb::line_down);
    g.SetCol(5);
    guitest::app().process_events();
    const int scrolled = g.scroll_pos(ui::sb::vert), current = g.GetRow();
    ASSERT_GT(scrolled, 1) << "the grid scrolls in the short window";
    ASSERT_GT(current, 1) << "the current row follows the scroll";
    const std::vector<std::string> order = column(g, 1);
    auto kept = [&](const std::string& when) {
        EXPECT_EQ(g.GetRow(), current) << when;
        EXPECT_EQ(g.GetCol(), 5) << when;
        EXPECT_EQ(g.GetSortCol(), 1) << when;
        EXPECT_EQ(column(g, 1), order) << when;
        EXPECT_EQ(g.scroll_pos(ui::sb::vert), scrolled) << when;
    };

    const std::uint32_t white = ui::rgb(255, 255, 255), listed = ui::rgb(255, 211, 211),
                        condition = ui::rgb(255, 128, 128);
    EXPECT_EQ(runner_cell(g, horse, horse_name_column).back_color, white);
    EXPECT_EQ(runner_cell(g, second, jockey_name_column).back_color, listed) << "a listed jockey as the card opens";
    EXPECT_EQ(runner_cell(other, made_up_horse, jockey_name_column).back_color, listed);

    // チェック from the horse's window, three times.
    frame().send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>(horse.c_str()), 0);
    guitest::app().process_events();
    CZqFrame* window = frame().child_of(1, horse);
    ASSERT_NE(window, nullptr) << "the horse's window";
    struct Step {
        const char* what;
        bool with_condition;
        std::uint32_t back;
    } steps[] = {{"チェック on", false, listed}, {"チェック off", false, white}, {"on with a condition", true, condition}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.with_condition) put_bracket_condition(horse, bracket);
        frame().mdi_activate(window);
        frame().run_command(ID_HORSE_CHECK);
        guitest::app().process_events();
        EXPECT_EQ(runner_cell(g, horse, horse_name_column).back_color, st.back);
        EXPECT_EQ(runner_cell(g, horse, horse_name_column).text_color, ui::rgb(0, 0, 0));
        EXPECT_EQ(runner_cell(pedigree, horse, horse_name_column).back_color, st.back) << "血統";
        kept(st.what);
    }
    activate(f);
    EXPECT_TRUE(card_shot(*f, "card_watch_colours.png"));

    // チェックの編集: 条件を設定する cleared on the first condition's page, OK:
    // listed, no condition met, the light pink again.
    bool edited = false;
    desktest::when_open<CCheckJoken>([&](CCheckJoken& s) {
        edited = true;
        CCheckJkPg* good = s.condition_page(0);
        if (s.set_active_page(s.page_index(good))) good->button(CCheckJkPg::IDC_SET)->set_check(0);
        s.press_button(ui::psbtn::ok);
    });
    frame().mdi_activate(window);
    frame().run_command(ID_HORSE_CHECK_EDIT);
    guitest::app().process_events();
    EXPECT_TRUE(edited);
    EXPECT_EQ(runner_cell(g, horse, horse_name_column).back_color, listed) << "after チェックの編集";
    kept("after チェックの編集");

    // チェックデータ: both jockeys chosen, 削除, OK.
    bool ran = false;
    desktest::when_open<CCheckDataDlg>([&](CCheckDataDlg& d) {
        ran = true;
        ui::ListView* l = d.list_view(CCheckDataDlg::IDC_LIST);
        // From the last row up: a removed row takes none of those above it.
        for (int row = l->item_count() - 1; row >= 0; --row)
            if (d.row_entry(row) && d.row_entry(row)->rec.KIND == '2') {
                l->select_item(row);
                d.button(CCheckDataDlg::IDC_DELETE)->click();
            }
        d.button(ui::id::ok)->click();
    });
    frame().run_command(ID_CHECK_DATA);
    guitest::app().process_events();
    EXPECT_TRUE(ran);
    EXPECT_EQ(runner_cell(g, second, jockey_name_column).back_color, white);
    EXPECT_EQ(runner_cell(other, made_up_horse, jockey_name_column).back_color, white) << "the hypothetical card";
    EXPECT_EQ(runner_cell(g, horse, horse_name_column).back_color, listed) << "the horse stays listed";
    kept("after チェックデータ");
    EXPECT_TRUE(card_shot(*f, "card_watch_after_list.png"));

    // The extension box's チェック馬 cleared with the horse's window active.
    frame().mdi_activate(window);
    guitest::app().process_events();
    auto* box = dynamic_cast<CExtBox*>(frame().get_extbox());
    ASSERT_NE(box, nullptr);
    CExtPanel* panel = box->panel(183);
    ASSERT_TRUE(panel && panel->button(1314));
    ASSERT_EQ(panel->button(1314)->check(), 1);
    panel->button(1314)->set_check(0);
    panel->send(ui::msg::command, ui::make_wparam(1314, ui::bn::clicked),
                static_cast<ui::LParam>(panel->item(1314)->handle()));
    guitest::app().process_events();
    EXPECT_EQ(runner_cell(g, horse, horse_name_column).back_color, white) << "after the panel's box";
    kept("after the panel's box");
    EXPECT_TRUE(folder->boxes.empty());
}

// --- pages -------------------------------------------------------------------------

TEST_F(DeskCardPages, TheTrainingTextOfEveryWorkoutForm) {
    start_card("pages-training");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> t = training_text(*f->m_denma);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "  [調教情報]");
    // Runner 1: its comment, the zero date left blank.
    EXPECT_EQ(t[1], "    " + std::string("ハヤテ") + std::string(40 - 6, ' ') + "【動き良好】");
    EXPECT_EQ(t[2].substr(0, 26), std::string(4, ' ') + "助手" + std::string(14, ' ') + "追切");
    EXPECT_EQ(t[3].substr(12, 10), "2009/ 1/28");
    // Runner 2: the extra text after the second workout.
    auto at = std::find(t.begin(), t.end(), "    ミドリ");
    ASSERT_NE(at, t.end());
    EXPECT_EQ(*(at + 3), "    二本目の後の一言");
    // Runner 3: after the third.
    at = std::find(t.begin(), t.end(), "    ユキ");
    ASSERT_NE(at, t.end());
    EXPECT_EQ(*(at + 4), "    三本目の後の一言");
    // Runner 4: the remark in place of the times.
    at = std::find(t.begin(), t.end(), "    ホシ");
    ASSERT_NE(at, t.end());
    EXPECT_EQ((at + 1)->substr(34), "馬なり余力あり");
    EXPECT_NE((at + 2)->find("68.2"), std::string::npos);
    // Runner 5 has no workouts: no lines of its own.
    EXPECT_EQ(std::find(t.begin(), t.end(), "    カゼ"), t.end());
    // The page shows the same.
    auto* page = dynamic_cast<CPageWnd*>(f->view()->tab_window(f->view()->tab_index(DenmaTab::training)));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> shown = page_texts(page->page());
    EXPECT_TRUE(contains(shown, "助手|          |追切|"));
    EXPECT_TRUE(contains(shown, "二本目の後の一言|"));
    EXPECT_TRUE(contains(shown, "ホシ|"));
    EXPECT_FALSE(contains(shown, "カゼ|"));
}

TEST(DeskCardPagesText, WorkoutFormsAndTheExtraTextsPlace) {
    EXPECT_TRUE(extra_text_after('2', 1));
    EXPECT_FALSE(extra_text_after('2', 2));
    EXPECT_TRUE(extra_text_after('3', 2));
    EXPECT_FALSE(extra_text_after('3', 1));
    EXPECT_FALSE(extra_text_after(' ', 2));
    DenmaTraining b;
    std::memset(&b, ' ', sizeof b);
    std::memcpy(b.TKNEGAHI, "00000000", 8);
    b.TKKFLG[0] = '0';
    b.TKYAJIR[0] = '5';
    WorkoutTexts t = workout_texts(b);
    EXPECT_TRUE(t.zero_date);
    EXPECT_EQ(t.date, std::string(10, ' '));
    EXPECT_EQ(t.kind, "前回");
    EXPECT_EQ(t.trend, "下気");
    std::memcpy(b.TKNEGAHI, "20090107", 8);
    b.TKKFLG[0] = '7';
    t = workout_texts(b);
    EXPECT_EQ(t.date, "2009/ 1/ 7");
    EXPECT_EQ(t.kind, "　　");
}

TEST(DeskCardPagesText, CornersRestsRacesAndDistances) {
    struct Corner {
        int n;
        const char* text;
        bool red;
    };
    const Corner corners[] = {{45, "( 5)", true},  {40, "[40]", false}, {41, "( 1)", true}, {3, "[ 3]", false},
                              {31, "落馬", false}, {32, "中止", false}, {0, "    ", false}};
    for (const Corner& c : corners) {
        bool red = !c.red;
        EXPECT_EQ(corner_text(c.n, red), c.text) << c.n;
        EXPECT_EQ(red, c.red) << c.n;
    }
    EXPECT_EQ(rest_text(20090101, 20090301), "");                     // 59 days
    EXPECT_EQ(rest_text(20090101, 20090302), "[次走まで 60日休養]");  // 60 days
    EXPECT_EQ(rest_text(20080101, 20090101), "[次走まで366日休養]");

    _tagRACERHREC r;
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.KYORI, "1600", 4);
    r.SHIBADA[0] = '0';
    r.UTISOTO[0] = '1';
    r.COURSE[0] = '2';
    EXPECT_EQ(past_distance_text(r), "1600ダ外Ｃ ");
    r.SHIBADA[0] = '1';
    r.UTISOTO[0] = ' ';
    r.COURSE[0] = '9';
    EXPECT_EQ(past_distance_text(r), "1600芝　　 ");
    r.HIRSYO[0] = '1';
    EXPECT_EQ(past_distance_text(r), "1600障");
    r.HIRSYO[0] = ' ';
    r.SHIBADA[0] = ' ';
    EXPECT_EQ(past_distance_text(r), "1600障") << "a blank course code";

    struct Race {
        const char* name;
        const char* jyoken;
        char grade;
        const char* text;
    };
    const Race races[] = {
        {"有馬記念", "00004", '0', "有馬記念  ＧⅠ"},  {"ターフォラステークス", "00004", ' ', "ターフォラＯＰ"},
        {"若葉特別", "01000", ' ', "若葉特別      "}, {"若葉特別", "05000", ' ', "若葉特別   500"},
        {"", "00093", ' ', "調  教  試  験"},         {"", "00094", ' ', "能  力  試  験"},
        {"", "05000", ' ', " 500   万   下"},         {"", "00900", ' ', "90.0   万   下"},
        {"", "00003", ' ', "未    勝    利"},         {"", "     ", ' ', "              "},
        {"", "-0023", ' ', "Ａ          Ｂ"},
    };
    for (const Race& c : races) {
        std::memset(r.TOKU7, ' ', sizeof r.TOKU7);
        std::memset(r.TOKU15, ' ', sizeof r.TOKU15);
        std::memcpy(r.TOKU15, c.name, std::strlen(c.name));
        std::memcpy(r.JYOKEN1, c.jyoken, 5);
        r.GRADE[0] = c.grade;
        EXPECT_EQ(past_race_text(r), c.text) << win::cp932_to_utf8(c.name) << " " << c.jyoken;
    }
    EXPECT_EQ(class_table_text(44), "Ｄ          ４");
    EXPECT_EQ(class_table_text(-39), "Ａ    ４    Ｂ");
    EXPECT_EQ(class_table_text(15), std::string(14, ' '));
    EXPECT_EQ(owner_text("", "㈲サラブレットオーナーズクラブ・シルク"), "㈲シルク");
    EXPECT_EQ(owner_text("短い名", "長い名前"), "短い名");
    EXPECT_EQ(owner_text("", "長い名前"), "長い名前");
}

// The horse table's lines: per runner its columns, each its texts and
// width.
struct TableColumnSeen {
    std::vector<std::string> texts;
    int width = 0;
};
std::vector<std::vector<TableColumnSeen>> horse_table_lines(const PageObject* page) {
    std::vector<std::vector<TableColumnSeen>> out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items)
            if (auto* dt = dynamic_cast<const DTTable*>(item.get()))
                for (int l = 0; l < dt->lines_used; ++l) {
                    const DTLine& dl = *dt->lines[static_cast<std::size_t>(l)];
                    std::vector<TableColumnSeen> cols;
                    for (int c = 0; c < dl.columns; ++c)
                        cols.push_back({page_texts(dl.cols[static_cast<std::size_t>(c)]->page.get()),
                                        dl.widths[static_cast<std::size_t>(c)]});
                    out.push_back(std::move(cols));
                }
    return out;
}

void inserted_horse_column(const HorseTableCell& c) {
    NewLine(c.page);
    SetString(c.page, ("新" + std::to_string(c.horse->umaban)).c_str(), 0, c.text_font, 0, "");
}

// A column put in the middle of a copy of the horse table's columns (before
// the horse's own column): every line has one column more, and every column
// after it shows its own texts at its own width one place on.
TEST_F(DeskCardPages, AColumnInsertedInTheMiddleOfTheHorseTableLeavesEveryLaterColumnItsOwn) {
    start_card("pages-horse-insert");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    const ui::Font* numbers = program->m_fontGothic11.get();
    const ui::Font* texts = program->m_fontGothic9.get();
    PageObject* was = make_horse_table_page(f->m_denma, numbers, texts);
    ASSERT_NE(was, nullptr);
    constexpr std::size_t at = 3;
    std::vector<HorseTableColumn> cols(horse_table_columns().begin(), horse_table_columns().end());
    cols.insert(cols.begin() + at, HorseTableColumn{HorseTableColumn::Band::one, nullptr, inserted_horse_column});
    PageObject* now = make_horse_table_page(f->m_denma, numbers, texts, cols);
    ASSERT_NE(now, nullptr);
    const auto before = horse_table_lines(was), after = horse_table_lines(now);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GE(before.size(), 5u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("runner " + std::to_string(i));
        if (before[i].empty()) {  // no horse record: an empty line still
            EXPECT_TRUE(after[i].empty());
            continue;
        }
        ASSERT_EQ(after[i].size(), before[i].size() + 1);
        KRaceHorse* h = f->m_denma->horse(static_cast<int>(i));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(after[i][at].texts, std::vector<std::string>{"新" + std::to_string(h->umaban)});
        for (std::size_t c = 0; c < after[i].size(); ++c) {
            if (c == at) continue;
            const std::size_t own = c < at ? c : c - 1;
            EXPECT_EQ(after[i][c].texts, before[i][own].texts) << "column " << c;
            EXPECT_EQ(after[i][c].width, before[i][own].width) << "column " << c;
        }
        // By the horse table: the horse's name (its record's, by SQL) one
        // place on, then the course record.
        auto name = sqltest::rows(get_current_hdbc(), "select rtrim(KBAMEI) from ZQHORSE where UMACD = '" + h->code + "'");
        ASSERT_EQ(name.size(), 1u);
        EXPECT_TRUE(contains(after[i][4].texts, name[0][0].value_or("?"))) << win::cp932_to_utf8(*name[0][0]);
        EXPECT_TRUE(contains(after[i][5].texts, "芝右："));
        EXPECT_FALSE(contains(after[i][3].texts, "芝右："));
    }
    DeletePageObject(was);
    DeletePageObject(now);
}

TEST_F(DeskCardPages, TheHorseTableOfACardAndItsLimits) {
    start_card("pages-horse-table");
    CDenmaFrame* f = open(cardworld::training_race);
    ASSERT_NE(f, nullptr);
    int detail = f->view()->tab_index(DenmaTab::detail);
    f->view()->select_tab(detail);
    auto* page = dynamic_cast<CPageWnd*>(f->view()->tab_window(detail));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> t = page_texts(page->page());
    // Six lines; the runner without a horse record has an empty one.
    std::vector<int> columns;
    for (const std::string& l : t)
        if (l.rfind("<line ", 0) == 0) columns.push_back(std::atoi(l.c_str() + 6));
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[5], 0) << "no horse record: an empty line";
    // Six columns and one per past run (at most five).
    for (int i = 0; i < 5; ++i) {
        void* runs = nullptr;
        int n = f->m_denma->zen5(i, &runs);
        EXPECT_EQ(columns[static_cast<std::size_t>(i)], 6 + std::min(n, 5)) << i;
    }
    EXPECT_TRUE(contains(t, "芝右："));
    EXPECT_TRUE(contains(t, "脚質："));
    EXPECT_EQ(GetPageObjectUserArea(page->page(), 0), static_cast<std::int32_t>(program->m_fontGothic9->handle()));
    EXPECT_EQ(GetPageObjectUserArea(page->page(), 1), static_cast<std::int32_t>(program->m_fontGothic11->handle()));
    // 28 runners have a table; 29 none, and the tab stays empty.
    CDenmaFrame* h28 = open_hypothetical(28, "想定28");
    ASSERT_NE(h28, nullptr);
    PageObject* p28 = make_horse_table_page(h28->m_denma, nullptr, nullptr);
    EXPECT_NE(p28, nullptr);
    DeletePageObject(p28);
    CDenmaFrame* h29 = open_hypothetical(29, "想定29");
    ASSERT_NE(h29, nullptr);
    EXPECT_EQ(make_horse_table_page(h29->m_denma, nullptr, nullptr), nullptr);
    CDenmaFrame* sp = open_special(cardworld::special_100);
    ASSERT_NE(sp, nullptr);
    CDenmaPageWnd wnd(sp->m_denma);
    ASSERT_TRUE(wnd.create(sp->view(), ui::ws::child, {0, 0, 200, 100}));
    EXPECT_FALSE(wnd.build()) << "more than 28 runners: nothing to show";
    EXPECT_EQ(wnd.page(), nullptr);
    wnd.destroy();
}

}  // namespace
