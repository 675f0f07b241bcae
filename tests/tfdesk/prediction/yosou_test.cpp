// The prediction window: the theory grids' cells (TheoryGrids) and the
// window opened by the prediction request on the desk's world, the real
// engine and theories stored through the theory store (YosouWindow).
// Pictures and PDFs in artefacts/desk-prediction/.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vote_world.h"
// clang-format off
#include "card_world.h"
#include "grid_ink.h"
// clang-format on
// clang-format off
#include "search_world.h"
// clang-format on
#include "page_impl.h"
#include "tfbase/records.h"
#include "tfcore/KTheories.h"
#include "tflogic/denma.h"
#include "tflogic/spdenma.h"
#include "tfcore/KTheoryResult.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/grid_cells.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/prediction/yosou.h"
#include "tflogic/theory.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/shell.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using namespace searchtest;
using namespace tfdesk;

// The desk's texts are CP932 bytes, while the test log and the text pdftotext gives back are read
// as UTF-8. Use this for failure messages and for searching converted output, not for comparing
// captions, which are CP932 on both sides.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }
fs::path artefacts() { return guitest::artefact_dir("desk-prediction"); }

// Each cell is asked with a fresh request, so a colour, key or flag left by the cell before can't
// make a check pass. Row 0 is the heading, so runner i of a result stands at row i + 1.
GridCellRequest at(int row, int col) {
    GridCellRequest rq;
    rq.row = row;
    rq.col = col;
    return rq;
}

// ---------------------------------------------------------------------------
// TheoryGrids

TEST(TheoryGrids, SetCelldataKeepsTheConventions) {
    // The same request is filled twice without being reset between. The second call has to
    // overwrite the bold flag and the back colour of the first, since bold goes from 1 back to 0
    // and white gives way to 0xADFEFE.
    GridCellRequest rq;
    set_celldata(rq, "#0", "k", 0x123456, 0xFFFFFF, 1, 7, 2);
    EXPECT_EQ(rq.caption, "#0");
    EXPECT_EQ(rq.data, "k");
    EXPECT_EQ(rq.bold, 1);  // any non-zero bold is 1
    EXPECT_EQ(rq.back_color, 0xFFFFFFu);
    EXPECT_EQ(rq.link, 1);
    EXPECT_EQ(rq.format, 2);
    set_celldata(rq, "", "", 0, 0xADFEFE, 0, 0, 0);
    EXPECT_EQ(rq.bold, 0);
    EXPECT_EQ(rq.back_color, 0xADFEFEu);
}

TEST(TheoryGrids, TheCellsOfBothGrids) {
    // The result is filled by hand, without a prediction being run, so each expected caption below
    // can be worked out from the fields set here.
    auto r = std::make_unique<KTheoryResult>(nullptr);
    r->tosu = 3;
    r->itemcount = 1;
    r->itemtitle[0] = "タイム";
    r->colcount[0] = 2;
    r->itemhead[0][0] = "傾向";
    r->itemhead[0][1] = "値";
    // The values sit on the edges of the cell rules: frame 0 is no frame, weights are in tenths of
    // a kilogram, rank 0 is no rank, and rank 200 lies beyond the marks string, which has room for
    // 128 marks of two bytes.
    const int frames[3] = {0, 3, 8}, weights[3] = {570, 575, 550}, ranks[3] = {0, 2, 200}, item[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        r->wakuban[i] = frames[i];
        r->umaban[i] = i + 1;
        r->kinryo[i] = weights[i];
        r->rank[i] = ranks[i];
        r->itemrank[0][i] = item[i];
        r->bamei[i] = "馬" + std::to_string(i);
        r->umacd[i] = "H" + std::to_string(i);
        r->score[i] = 57.25 * (i + 1);
    }
    // The indexes are item, runner, detail column. A text of the form "$n" asks for picture n, and
    // other texts are shown as they are; " 1.2" and "abc" differ in whether they read as a number,
    // which decides the cell's format further down.
    r->itemtext[0][0][0] = "$3";
    r->itemtext[0][1][0] = "$7";
    r->itemtext[0][2][0] = "$2";
    r->itemtext[0][0][1] = " 1.2";
    r->itemtext[0][1][1] = "abc";
    // The marks string holds one two-byte CP932 character for each rank, with rank r at offset 2 *
    // (r - 1). Offset 2 is therefore rank 2, and 256 bytes reach rank 128. The replacement keeps
    // the length only because the mark is two bytes long in CP932.
    std::string marks(256, ' ');
    marks.replace(2, 2, "○");
    // 枠: frame 0 empty in frame 1's colours; frame 3 white on blue, bold.
    auto c = at(1, 0);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, "");
    EXPECT_EQ(c.back_color, 0xFFFFFFu);
    c = at(2, 0);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, "3");
    EXPECT_EQ(c.text_color, 0xFFFFFFu);
    EXPECT_EQ(c.back_color, 0x0000FFu);
    EXPECT_EQ(c.bold, 1);
    // 理論: rank 2 the second mark; rank 0 and a rank past 128 none.
    for (int i = 0; i < 3; ++i) {
        c = at(i + 1, 2);
        theory_total_cell(*r, nullptr, false, marks, c);
        EXPECT_EQ(c.caption, i == 1 ? "○" : "") << i;
    }
    // 斤量: 570 → "57", 575 → "57.5".
    c = at(1, 6);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, "57");
    c = at(2, 6);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, "57.5");
    // The item column: rank 0 empty with key "99", others "%2d" / "%02d".
    c = at(1, 7);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, "");
    // The key is text. With two digits and a leading zero the ranks compare in number order ("02"
    // before "10"), and "99" puts a runner without a rank after the ranked ones.
    EXPECT_EQ(c.data, "99");
    c = at(3, 7);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, " 2");
    EXPECT_EQ(c.data, "02");
    // 総合 and the bar.
    c = at(1, 8);
    theory_total_cell(*r, nullptr, false, marks, c);
    EXPECT_EQ(c.caption, " 57.25");
    EXPECT_EQ(c.back_color, 0xADFEFEu);
    c = at(2, 9);
    theory_total_cell(*r, nullptr, false, marks, c);
    // The bar's caption carries the whole part of the score: the second runner has 57.25 * 2 =
    // 114.5, which gives "#114". The following test shows that the cell's data keeps the full
    // "114.50".
    EXPECT_EQ(c.caption, "#114");
    EXPECT_EQ(c.text_color, 0xEE1F17u);
    // 着順 of a runner the result lacks: empty, key "99".
    c = at(1, 10);
    theory_total_cell(*r, nullptr, true, marks, c);
    EXPECT_EQ(c.caption, "");
    EXPECT_EQ(c.data, "99");
    // The item grid: "$3" a picture, "$7" none ("$9"), a missing bitmap "$9".
    auto bitmap = [](int n) -> std::uintptr_t { return n == 3 ? 0xABCD : 0; };
    c = at(1, 5);
    theory_item_cell(*r, 0, bitmap, c);
    // A picture goes into the caption as "##" and the bitmap's handle in eight hexadecimal digits,
    // so 0xABCD becomes "##0000ABCD". The data keeps the item's own text "$3".
    EXPECT_EQ(c.caption, "##0000ABCD");
    EXPECT_EQ(c.data, "$3");
    c = at(2, 5);
    theory_item_cell(*r, 0, bitmap, c);
    EXPECT_EQ(c.caption, "");
    EXPECT_EQ(c.data, "$9");
    c = at(3, 5);
    theory_item_cell(*r, 0, bitmap, c);
    EXPECT_EQ(c.data, "$9");
    c = at(1, 6);
    theory_item_cell(*r, 0, bitmap, c);
    EXPECT_EQ(c.caption, " 1.2");
    // Format 1 goes with a text that reads as a number, such as " 1.2", and format 0 with one that
    // doesn't, such as "abc". Both come from the same detail column, so the choice is made cell by
    // cell.
    EXPECT_EQ(c.format, 1);
    c = at(2, 6);
    theory_item_cell(*r, 0, bitmap, c);
    EXPECT_EQ(c.format, 0);
    // Five fixed columns (0 to 4) and the item's two detail columns (5 and 6) come first, so 評価
    // stands at column 7. Its place moves with colcount.
    c = at(0, 7);
    theory_item_cell(*r, 0, bitmap, c);
    EXPECT_EQ(c.caption, "評価");
    // No item: nothing.
    c = at(1, 1);
    // Item -1 stands for a grid that has no item. The cell function has to return before it uses
    // the number as an index into the item arrays.
    theory_item_cell(*r, -1, bitmap, c);
    EXPECT_EQ(c.caption, "");
}

// A column put in the middle of a copy of a theory grid's table: the
// columns after it move one place and each still shows its own field.
void inserted_theory_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    // The caption is built from the runner the cell function was handed, so the checks prove that
    // an inserted column gets the right runner as well as the right place: row 2 must read "新2".
    rq.caption = "新" + std::to_string(a.result->umaban[a.runner]);
    rq.data = "new";
}

// The library's table is copied and left as it was, so other tests still see the normal columns.
// The caller owns the returned vector and has to keep it alive while a span of it is in use.
std::vector<TheoryColumn> with_inserted(std::span<const TheoryColumn> table, std::size_t at) {
    std::vector<TheoryColumn> cols(table.begin(), table.end());
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at),
                TheoryColumn{"新", false, 25, TheoryColumn::Fit::none, 2, false, 0, TheoryColumn::Band::one, false,
                             inserted_theory_cell});
    return cols;
}

TEST(TheoryGrids, AColumnInsertedInTheMiddleLeavesEveryLaterCellItsOwnField) {
    auto r = std::make_unique<KTheoryResult>(nullptr);
    r->tosu = 2;
    r->itemcount = 1;
    r->itemtitle[0] = "タイム";
    r->colcount[0] = 2;
    r->itemhead[0][0] = "傾向";
    r->itemhead[0][1] = "値";
    // The two runners differ in each of these fields. A cell that took its value from a
    // neighbouring column or from the other runner would show a different text from the one
    // expected below.
    const int frames[2] = {0, 3}, weights[2] = {570, 575}, ranks[2] = {0, 2}, item[2] = {0, 1}, marks[2] = {0, 1};
    for (int i = 0; i < 2; ++i) {
        r->wakuban[i] = frames[i];
        r->umaban[i] = i + 1;
        r->kinryo[i] = weights[i];
        r->rank[i] = ranks[i];
        r->mark[i] = marks[i];
        r->itemrank[0][i] = item[i];
        r->bamei[i] = "馬" + std::to_string(i);
        r->umacd[i] = "H" + std::to_string(i);
        r->kisyu[i] = "騎手" + std::to_string(i);
        r->kisyucd[i] = "J" + std::to_string(i);
        r->score[i] = 57.25 * (i + 1);
    }
    r->itemtext[0][0][0] = "$3";
    r->itemtext[0][1][0] = "$7";
    r->itemtext[0][0][1] = " 1.2";
    r->itemtext[0][1][1] = "abc";
    std::string user_marks(256, ' ');
    user_marks.replace(2, 2, "○");

    // The 総合 grid, the new column before 馬名; no result, so no 着順. By
    // hand, the second runner: frame 3, number 2, rank 2 (the user's
    // second mark, key 01), the card's mark 1 (◎, key 1), the new column,
    // name, jockey, 57.5, item rank 1, the score 114.50 and its bar.
    const std::vector<TheoryColumn> total = with_inserted(theory_total_columns(), 4);
    // Ten columns belong to this result without its finishing order: seven before the items, one
    // item, 総合 and グラフ. The inserted one makes eleven. The -1 asks for the 総合 grid rather than an
    // item's grid.
    ASSERT_EQ(theory_column_count(total, *r, -1, false), 11);
    // The fixed columns are those in front of the item columns: the usual seven and the inserted
    // one. The item columns start at this index, so a count that ignored the insertion would draw
    // an item over 斤量.
    EXPECT_EQ(theory_fixed_count(total), 8);
    const char* const head[] = {"枠", "馬", "理論", "予想", "新", "馬名", "騎手", "斤量", "タイム", "総合", "グラフ"};
    const char* const row2[] = {"3", "2", "○", "◎", "新2", "馬1", "騎手1", "57.5", " 1", "114.50", "#114"};
    const char* const data2[] = {"", "", "01", "1", "new", "H1", "J1", "", "01", "", "114.50"};
    for (int c = 0; c < 11; ++c) {
        SCOPED_TRACE("総合 column " + std::to_string(c));
        auto h = at(0, c);
        theory_total_cell(total, *r, nullptr, false, user_marks, h);
        EXPECT_EQ(h.caption, head[c]);
        // The headings of 馬名 and 騎手, the two columns with a link, are bold. They stand at 5 and 6
        // here because of the insertion, where the plain table has them at 4 and 5.
        EXPECT_EQ(h.bold, c == 5 || c == 6 ? 1 : 0);
        auto d = at(2, c);
        theory_total_cell(total, *r, nullptr, false, user_marks, d);
        EXPECT_EQ(d.caption, row2[c]);
        EXPECT_EQ(d.data, data2[c]);
        EXPECT_EQ(d.link, c == 5 || c == 6 ? 1 : 0);
        // The link message has to come from the column's table row and not from its number. Were
        // it tied to the old numbers, a click on the horse at column 5 would ask for the jockey's
        // window.
        TheoryGridColumn g;
        ASSERT_TRUE(theory_column_at(total, *r, -1, false, c, g));
        EXPECT_EQ(g.column->link, c == 5 ? WM_OPEN_HORSE : c == 6 ? WM_OPEN_JOCKEY : 0u);
    }
    // Column 11 is one past the last column when there is no result. The cell stays empty instead
    // of reading beyond the table; with a result the same number is 着順, as the next check shows.
    auto past = at(2, 11);
    theory_total_cell(total, *r, nullptr, false, user_marks, past);
    EXPECT_EQ(past.caption, "");
    // With a result, 着順 follows one place on: a runner the result lacks.
    ASSERT_EQ(theory_column_count(total, *r, -1, true), 12);
    auto finish = at(2, 11);
    theory_total_cell(total, *r, nullptr, true, user_marks, finish);
    EXPECT_EQ(finish.data, "99");
    EXPECT_EQ(finish.back_color, 0xADFEFEu);

    // An item grid, the new column before 騎手: the details and 評価 follow.
    auto bitmap = [](int n) -> std::uintptr_t { return n == 3 ? 0xABCD : 0; };
    const std::vector<TheoryColumn> items = with_inserted(theory_item_columns(), 3);
    // Five fixed columns, the inserted one, two details and 評価 make nine. The item number 0 in the
    // call selects whose detail columns are counted.
    ASSERT_EQ(theory_column_count(items, *r, 0, false), 9);
    const char* const ihead[] = {"枠", "馬", "馬名", "新", "騎手", "斤量", "傾向", "値", "評価"};
    // The first runner has neither a frame nor an item rank, so both of those captions are empty,
    // yet 評価 still carries the key "99". The second runner's picture "$7" has no bitmap, hence its
    // empty caption with "$9".
    const char* const irow1[] = {"", "1", "馬0", "新1", "騎手0", "57", "##0000ABCD", " 1.2", ""};
    const char* const idata1[] = {"", "", "H0", "new", "J0", "", "$3", " 1.2", "99"};
    const char* const irow2[] = {"3", "2", "馬1", "新2", "騎手1", "57.5", "", "abc", " 1"};
    const char* const idata2[] = {"", "", "H1", "new", "J1", "", "$9", "abc", "01"};
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE("item column " + std::to_string(c));
        auto h = at(0, c);
        theory_item_cell(items, *r, 0, bitmap, h);
        EXPECT_EQ(h.caption, ihead[c]);
        auto d1 = at(1, c);
        theory_item_cell(items, *r, 0, bitmap, d1);
        EXPECT_EQ(d1.caption, irow1[c]);
        EXPECT_EQ(d1.data, idata1[c]);
        auto d2 = at(2, c);
        theory_item_cell(items, *r, 0, bitmap, d2);
        EXPECT_EQ(d2.caption, irow2[c]);
        EXPECT_EQ(d2.data, idata2[c]);
    }
}

TEST(TheoryGrids, OnlyChosenKindsWithBetsGoToTheVote) {
    // The index is the bet kind, and bit k of the mask chooses kind k: 0x08 is kind 3 alone, while
    // 0x06 is kinds 1 and 2, whose lists are empty here. A kind is returned when its bit is set
    // and its list has a bet.
    std::array<std::vector<std::string>, 8> bets;
    bets[0] = {"0820080105010010000"};
    bets[3] = {"0820080105013010200", "0820080105013010300"};
    EXPECT_EQ(yosou_vote_kinds(bets, 0xFF), (std::vector<int>{0, 3}));
    EXPECT_EQ(yosou_vote_kinds(bets, 0x08), (std::vector<int>{3}));
    EXPECT_TRUE(yosou_vote_kinds(bets, 0x06).empty());  // chosen, but without bets
}

// The bets table: ceil(count / 15) rows a kind, the label on the first;
// a kind without bets takes none.
TEST(TheoryGrids, ThirtyOneBetsTakeRowsOfFifteenFifteenAndOne) {
    auto r = std::make_unique<KTheoryResult>(nullptr);
    // The block is filled once although two kinds read it. Kinds 3 and 4 both map to it, so its 31
    // bets appear under 馬連 and again under ワイド in the expected rows.
    KKaimeList& quinella = r->kaimeall[yosou_block_of_kind(3)];
    quinella.count = 31;
    // The formula makes the first number of a pair tell its row: bets 0, 15 and 30 become 102, 202
    // and 302. A break after fourteen or sixteen bets would put another code first in the second
    // or third row.
    for (int i = 0; i < 31; ++i) quinella.code[i] = 100 * (1 + i / 15) + 2 + i % 15;
    KKaimeList& win = r->kaimeall[yosou_block_of_kind(0)];
    win.count = 2;
    // In the win block the horse number is added to 1000000, so 1000011 is horse 11.
    win.code[0] = 1000003;
    win.code[1] = 1000011;
    const auto rows = yosou_bet_rows(*r);
    struct Row {
        const char* label;
        int bets;
    };
    // 単勝 and 複勝 share the win block, 馬連 and ワイド the quinella block.
    const Row want[] = {{"単勝", 2}, {"複勝", 2}, {"馬連", 15}, {"", 15}, {"", 1}, {"ワイド", 15}, {"", 15}, {"", 1}};
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // A row has the label and fifteen bet cells even when fewer bets remain, so callers can
        // index any of the sixteen columns. The bets fill the cells from the left, which is why
        // cell c is empty exactly when c exceeds the row's bets.
        ASSERT_EQ(rows[i].size(), 16u);
        EXPECT_EQ(rows[i][0], want[i].label);
        for (int c = 1; c < 16; ++c) EXPECT_EQ(rows[i][static_cast<std::size_t>(c)].empty(), c > want[i].bets) << c;
    }
    EXPECT_EQ(rows[2][1], " 1- 2");
    EXPECT_EQ(rows[4][1], " 3- 2");
    EXPECT_EQ(rows[0][2], "11");
    // No bets at all: no rows.
    EXPECT_TRUE(yosou_bet_rows(*std::make_unique<KTheoryResult>(nullptr)).empty());
}

TEST(TheoryGrids, BetTextsAndCodes) {
    struct Case {
        int value, kind;
        const char* text;
    };
    // Horses are packed as two decimal digits each: 305 is 3 and 5, and 10203 is 1, 2 and 3. Kind
    // 2 packs one digit each, so 35 is 3 and 5. The ">" marks the kinds where order counts. 10000
    // splits into 100 and 0, and the wide first number is printed in full.
    const Case cases[] = {{1000007, 0, " 7"},        {35, 2, " 3- 5"},         {305, 3, " 3- 5"},
                          {305, 5, " 3> 5"},         {10203, 6, " 1- 2- 3"}, {10203, 7, " 1> 2> 3"},
                          {10000, 3, "100- 0"}};
    for (const Case& c : cases) EXPECT_EQ(yosou_bet_text(c.value, c.kind), c.text) << c.value;
    const std::string race = "082008010501";
    // A bet code is nineteen characters: twelve of race code, one digit for the kind and six for
    // up to three horses. Horse 7 alone becomes 07 followed by zeros, so win and place for the
    // same horse differ only in the kind digit.
    std::string win = yosou_betcode(race, 0, 1000007), place = yosou_betcode(race, 1, 1000007);
    ASSERT_EQ(win.size(), 19u);
    EXPECT_EQ(win, race + "0070000");
    EXPECT_EQ(place, race + "1070000");
    EXPECT_EQ(yosou_betcode(race, 7, 10203), race + "7010203");
    // Without a race code the result is empty, not a seven-character fragment that could be taken
    // for a bet.
    EXPECT_EQ(yosou_betcode("", 0, 1000007), "");
    // Eight kinds read six blocks: 0 and 1 share block 2, and 3 and 4 share block 0. Code that
    // walks the kinds therefore has to expect the same list twice.
    const int blocks[8] = {2, 2, 1, 0, 0, 3, 4, 5};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(yosou_block_of_kind(k), blocks[k]);
}

// ---------------------------------------------------------------------------
// YosouWindow

class YosouWindow : public SearchDesk {
protected:
    void start_desk(const std::string& name) {
        start_search(name);
        // A fatal assertion ends only the function it stands in. Without this check the frame
        // would be used after a desk that failed to start.
        if (HasFatalFailure()) return;
        frame().show();
    }
    // The returned value is the code the store gave the theory, which the tests print into their
    // requests. The items get consecutive numbers from 2 on, so a theory of n items has n
    // different ones. settitle takes a writable buffer, hence the local copy of the name.
    int store_theory(const char* name, int items) {
        KTheories store(&program->m_db);
        KTheory t;
        std::string n = name;
        t.settitle(n.data());
        for (int i = 0; i < items; ++i) t.additem(i + 2, 100, 0, 0);
        return store.store(&t);
    }
    // The frame's children can be windows of several kinds, so the cast filters out the prediction
    // windows. The list is built anew on each call, because windows open and close during a test.
    std::vector<CYosouFrame*> windows() {
        std::vector<CYosouFrame*> v;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CYosouFrame*>(c)) v.push_back(f);
        return v;
    }
    // The text is the twelve-character race code, a source digit ('0' card, '1' result, '2'
    // special registration) and the theory's code in four digits. The message carries a bare
    // pointer, so the string has to live until send returns. Null means that no window was added,
    // whether the request was refused or the dialog cancelled.
    CYosouFrame* request(const std::string& text, ui::LParam l = 0) {
        std::size_t before = windows().size();
        frame().send(WM_OPEN_YOSOU, reinterpret_cast<ui::WParam>(text.c_str()), l);
        guitest::app().process_events();
        auto v = windows();
        return v.size() > before ? v.back() : nullptr;
    }
    // at(0) throws when the world has no race, so the test stops here and not later with an empty
    // code.
    std::string a_race() { return column("select RACECD from ZQSEI1 order by RACECD limit 1").at(0); }
    // A flat turf race longer than the panel's first distance (1000 m).
    std::string a_long_turf_race() {
        return column("select RACECD from ZQSEI1 where SHIBADA = '1' and NSEIGEN <> '0' and KYORI > 1600 "
                      "order by RACECD limit 1")
            .at(0);
    }
    // The prediction of a race's result by a theory, its window active.
    CYosouFrame* predicted(const std::string& race, int code) {
        char text[32];
        std::snprintf(text, sizeof text, "%s1%04d", race.c_str(), code);
        CYosouFrame* f = request(text);
        if (!f) return nullptr;
        // Menu and command handlers act on the active window. Tests that use them on this
        // prediction need it to be in front first.
        frame().mdi_activate(f);
        guitest::app().process_events();
        return f;
    }
    // The theory dialog, when it opens, chooses the theory of the code.
    static void choose_theory(int code) {
        // This only prepares the answer, so it has to be called before the command that opens the
        // dialog. The code is captured by value because the handler runs after this function has
        // returned.
        desktest::when_open<CTheorySelDlg>([code](CTheorySelDlg& d) {
            ui::ListBox* l = d.list_box(CTheorySelDlg::IDC_LIST);
            for (int i = 0; i < l->count(); ++i)
                if (static_cast<int>(l->item_data(i)) == code) l->set_cur_sel(i);
            d.button(ui::id::ok)->click();
        });
    }
    // The frame's menu bar as a person uses it: a click on a title opens
    // its popup; a click on an item runs it, or opens its submenu.
    static QMenu* shown(QMenu* m) {
        // A popup may become visible some time after the click, so the event loop runs until it
        // does. After five seconds without it the result is null, which the callers report.
        desktest::loop_until([&] { return m && m->isVisible(); }, 5000);
        return m && m->isVisible() ? m : nullptr;
    }
    // The text has to match in full, including the "&" and the dots of the menu's label. The CP932
    // literal is converted first because Qt holds the texts as Unicode.
    static QAction* action(const QList<QAction*>& actions, const char* cp932) {
        const QString text = QString::fromStdString(win::cp932_to_utf8(cp932));
        for (QAction* a : actions)
            if (a->text() == text) return a;
        return nullptr;
    }
    QMenu* open_title(const char* cp932) {
        QMenuBar* bar = frame().menu_bar();
        QAction* a = bar ? action(bar->actions(), cp932) : nullptr;
        if (!a) return nullptr;
        // The click goes to the middle of the title on the real menu bar, so the test also covers
        // the opening of the popup and the updating of its items, which triggering the action
        // directly could pass by.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
        return shown(a->menu());
    }
    // A null menu is accepted, so a call can be chained on open_title. Null comes back for a
    // missing item and also for a plain command, which has no submenu; after a command the tests
    // therefore look at the window's state and not at this result.
    static QMenu* click(QMenu* m, const char* cp932) {
        QAction* a = m ? action(m->actions(), cp932) : nullptr;
        if (!a) return nullptr;
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
        guitest::app().process_events();
        return a->menu() ? shown(a->menu()) : nullptr;
    }
    // A separator appears as an empty string, so a comparison with a list checks the grouping as
    // well as the order. The texts go back to CP932 to match the literals.
    static std::vector<std::string> texts(QMenu* m) {
        std::vector<std::string> out;
        for (QAction* a : m->actions()) out.push_back(win::utf8_to_cp932(a->text().toStdString()));
        return out;
    }
    static bool checked(QMenu* m, const char* cp932) {
        QAction* a = action(m->actions(), cp932);
        return a && a->isChecked();
    }
};

// The extension commands of menu 136 through the menu bar, with the
// extension box off: the going and the track checked and set, the filter,
// and 再予想 with the chosen track; 買い目の出力 stays off for a race not
// on sale.
TEST_F(YosouWindow, TheExtensionCommandsOfTheMenuReachTheWindow) {
    start_desk("yosou_menu");
    const int code = store_theory("二項目", 2);
    ASSERT_GT(code, 0);
    CYosouFrame* f = predicted(a_long_turf_race(), code);
    ASSERT_NE(f, nullptr);
    // Track 0 is turf and 1 is dirt. The test switches to dirt later, which would show nothing if
    // the race started there.
    ASSERT_EQ(f->m_track, 0);
    const int distance = f->m_distance;
    // The command toggles the box, which is open when the desk starts; the assertion after it
    // confirms the direction.
    frame().run_command(ID_EXTBOX);
    guitest::app().process_events();
    ASSERT_FALSE(frame().m_wndExtBar.visible());
    QMenu* ext = open_title("拡張コマンド(&E)");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(texts(ext), (std::vector<std::string>{"再予想(&R)...", "", "馬場(&B)", "馬場状態(&G)", "",
                                                    "ﾌｨﾙﾀの適用(&F)", "買い目の出力(&O)..."}));
    EXPECT_FALSE(action(ext->actions(), "買い目の出力(&O)...")->isEnabled()) << "not on sale";
    const char* const goings[4] = {"良", "稍重", "重", "不良"};
    QMenu* going = click(ext, "馬場状態(&G)");
    ASSERT_NE(going, nullptr);
    EXPECT_TRUE(checked(going, goings[f->m_going]));
    // The new going has to differ from the present one or the click would prove nothing. It is 重
    // (2), unless the race already has that, in which case it is 不良 (3). The numbers are also the
    // indexes into goings.
    const int other_going = f->m_going == 2 ? 3 : 2;
    click(going, goings[other_going]);
    EXPECT_TRUE(desktest::loop_until([&] { return f->m_going == other_going; }, 5000));
    // Choosing an item closes the popup, so each further command starts again from the title on
    // the menu bar.
    QMenu* track = click(open_title("拡張コマンド(&E)"), "馬場(&B)");
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(checked(track, "芝"));
    click(track, "ダート");
    EXPECT_TRUE(desktest::loop_until([&] { return f->m_track == 1; }, 5000));
    click(open_title("拡張コマンド(&E)"), "ﾌｨﾙﾀの適用(&F)");
    EXPECT_TRUE(desktest::loop_until([&] { return f->m_filter == 1; }, 5000));
    // 再予想: the theory asked, the race predicted on dirt at its distance,
    // the filter off again.
    choose_theory(code);
    // The theory dialog's answer was registered just before, since the click may open the dialog
    // at once. The turf race can only show "ダ" in its result after a new prediction, so the wait
    // below can't be satisfied by the old one.
    click(open_title("拡張コマンド(&E)"), "再予想(&R)...");
    ASSERT_TRUE(desktest::loop_until([&] { return f->result() && f->result()->sibadatext == "ダ"; }, 10000));
    EXPECT_EQ(f->m_track, 1);
    EXPECT_EQ(f->m_distance, distance);
    EXPECT_EQ(f->m_filter, 0);
    EXPECT_TRUE(folder->boxes.empty());
}

// The extension box's prediction panel shows the window's race (a turf race
// longer than 1000 m), and what a person sets in it (dirt, 1200 m, by the
// keyboard, then a click on 再予想) is what the window predicts again.
TEST_F(YosouWindow, TheExtensionPanelShowsTheRaceAndPredictsWithItsValues) {
    start_desk("yosou_panel");
    const int code = store_theory("二項目", 2);
    ASSERT_GT(code, 0);
    CYosouFrame* f = predicted(a_long_turf_race(), code);
    ASSERT_NE(f, nullptr);
    auto* box = dynamic_cast<CExtBox*>(frame().get_extbox());
    ASSERT_NE(box, nullptr);
    CExtPanel* p = box->visible_panel();
    ASSERT_NE(p, nullptr);
    // The panel's controls are reached by number: 1514 is the track, 1515 the going, 2331 the
    // distance and 1200 the button for 再予想. That button's number happens to equal the distance
    // typed below; the two have nothing to do with each other.
    ASSERT_EQ(p->panel_id(), 188);
    EXPECT_EQ(p->combo(1514)->cur_sel(), 0) << "芝";
    EXPECT_EQ(p->item_text(2331), std::to_string(f->result()->kyori));
    EXPECT_GT(f->result()->kyori, 1000);
    EXPECT_EQ(p->combo(1515)->cur_sel(), f->m_going);
    EXPECT_EQ(p->button(1314)->check(), 0);
    // One step down moves the combo from 芝 (0) to ダート (1), through the same key handling a person
    // uses.
    QTest::keyClick(p->combo(1514)->widget(), Qt::Key_Down);
    QWidget* edit = p->item(2331)->widget();
    edit->setFocus();
    // (Ctrl+A is the frame's レース集計: the old digits go by Backspace.)
    QTest::keyClick(edit, Qt::Key_End);
    // Four presses are enough because the race was chosen with a distance above 1600, which has
    // four digits. The text is checked before the click, so a digit left over shows up there.
    for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "1200");
    guitest::app().process_events();
    // The inputs are asserted before the button is pressed. A failure here means that the keys
    // didn't arrive, and a failure later means that the prediction didn't take the panel's values.
    ASSERT_EQ(p->item_text(2331), "1200");
    ASSERT_EQ(p->combo(1514)->cur_sel(), 1);
    choose_theory(code);
    QTest::mouseClick(p->button(1200)->widget(), Qt::LeftButton);
    ASSERT_TRUE(desktest::loop_until([&] { return f->result() && f->result()->kyori == 1200; }, 10000));
    EXPECT_EQ(f->result()->sibadatext, "ダ");
    EXPECT_EQ(f->m_track, 1);
    EXPECT_EQ(f->m_distance, 1200);
    std::vector<std::string> lines;
    f->get_text(lines);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_NE(lines[5].find("ダ"), std::string::npos) << u8(lines[5]);
    EXPECT_NE(lines[5].find(" 1200m "), std::string::npos) << u8(lines[5]);
    // The panel shows the window's state again.
    EXPECT_EQ(p->item_text(2331), "1200");
    EXPECT_EQ(p->combo(1514)->cur_sel(), 1);
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_TRUE(frame().widget()->grab().save(QString::fromStdString((artefacts() / "yosou_panel.png").string())));
}

TEST_F(YosouWindow, AResultRequestOpensTheWindowWithItsGridsAndBets) {
    start_desk("yosou_result");
    const int code = store_theory("三項目", 3);
    ASSERT_GT(code, 0);
    const std::string race = a_race();
    char text[32];
    std::snprintf(text, sizeof text, "%s1%04d", race.c_str(), code);
    CYosouFrame* f = request(text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_kind, 7);
    EXPECT_EQ(f->m_key, race);
    // rfind with position 0 looks only at the start of the string, so this is a test for the
    // prefix. The same form is used for the text lines below.
    EXPECT_EQ(f->m_title.rfind("<予想>", 0), 0u) << u8(f->m_title);
    EXPECT_EQ(f->m_fromCard, 0);
    EXPECT_EQ(f->m_hypothetical, 0);
    KTheoryResult* r = f->result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->itemcount, 3);
    CYosouView* v = f->view();
    ASSERT_NE(v, nullptr);
    // One tab is for 総合 and one for each item, so three items give four. Tab 0 is 総合, and tab i +
    // 1 shows item i.
    EXPECT_EQ(v->tab_count(), 4);
    EXPECT_TRUE(v->total_grid()->has_result());
    EXPECT_EQ(v->total_grid()->GetRowCount(), r->tosu + 1);
    // Three item columns, one for 着順 because the result is known, and nine others: seven in front
    // of the items, then 総合 and グラフ behind them.
    EXPECT_EQ(v->total_grid()->GetColCount(), 3 + 1 + 9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v->item_grid(i)->item(), i);
    // The view also has grids for items this theory lacks. They exist but hold -1, so they can be
    // asked without a check for null.
    EXPECT_EQ(v->item_grid(3)->item(), -1);
    // The bets: 単勝 and 複勝 from one block, codes apart in the kind digit.
    const auto& bets = f->bet_lists();
    ASSERT_EQ(bets[0].size(), bets[1].size());
    for (std::size_t i = 0; i < bets[0].size(); ++i) {
        EXPECT_EQ(bets[0][i].substr(0, 12), race);
        EXPECT_EQ(bets[0][i][12], '0');
        EXPECT_EQ(bets[1][i][12], '1');
        EXPECT_EQ(bets[0][i].substr(13), bets[1][i].substr(13));
    }
    // The page's bets table holds every listed bet: per kind its rows'
    // filled cells are its list.
    const auto rows = yosou_bet_rows(*r);
    std::size_t row = 0;
    for (int k = 0; k < 8; ++k) {
        std::size_t cells = 0;
        // This is the count divided by fifteen and rounded up: no bets give 0 rows, 15 give 1 and
        // 16 give 2. The row index runs on across the kinds, so a kind with a row too many or too
        // few shifts the kinds after it and is noticed.
        const std::size_t n = (bets[static_cast<std::size_t>(k)].size() + 14) / 15;
        for (std::size_t i = 0; i < n; ++i, ++row) {
            ASSERT_LT(row, rows.size());
            for (int c = 1; c < 16; ++c) cells += !rows[row][static_cast<std::size_t>(c)].empty();
        }
        EXPECT_EQ(cells, bets[static_cast<std::size_t>(k)].size()) << k;
    }
    EXPECT_EQ(row, rows.size());
    // Not a card: never on sale, output greyed.
    EXPECT_FALSE(desktest::enabled(frame(), 33054));
    f->set_frame_rect({0, 0, 900, 600});
    guitest::app().process_events();
    EXPECT_TRUE(f->widget()->grab().save(QString::fromStdString((artefacts() / "yosou_total.png").string())));
    // The items' names (最高タイム, 前半３Ｆ, 上がり３Ｆ) show whole over their
    // columns, wider than 40 where a name needs it.
    for (int i = 0; i < 3; ++i) {
        // The item columns start at 7, after the seven fixed ones, so item i has its heading at 7
        // + i.
        EXPECT_EQ(v->total_grid()->GetViewCaption(0, 7 + i), r->itemtitle[i]);
        EXPECT_TRUE(desktest::grid_text_whole(*v->total_grid(), 0, 7 + i));
    }
    v->select_tab(1);
    EXPECT_TRUE(v->item_grid(0)->visible());
    EXPECT_FALSE(v->total_grid()->visible());
    EXPECT_TRUE(f->widget()->grab().save(QString::fromStdString((artefacts() / "yosou_item1.png").string())));
    // The filter twice gives back the scores and bets.
    std::vector<double> scores(r->score, r->score + r->tosu);
    auto before = f->bet_lists();
    frame().mdi_activate(f);
    // Command 33052 switches the filter, on at the first call and off at the second.
    frame().run_command(33052);
    EXPECT_EQ(f->m_filter, 1);
    frame().run_command(33052);
    EXPECT_EQ(f->m_filter, 0);
    EXPECT_EQ(std::vector<double>(r->score, r->score + r->tosu), scores);
    EXPECT_EQ(f->bet_lists(), before);
    // The text lines.
    std::vector<std::string> lines;
    f->get_text(lines);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "予想");
    EXPECT_EQ(lines[2], "  三項目");
    EXPECT_EQ(lines[7].rfind("  馬場    : ", 0), 0u) << u8(lines[7]);
    EXPECT_EQ(lines[8].rfind("  レコード: ", 0), 0u) << u8(lines[8]);
}

// The summary's bets table shows every bet whole: a trifecta of two-digit
// horses ("11>15>14") is wider than the table's width of 8, and its column
// widens to it.
TEST_F(YosouWindow, EveryBetOfTheSummaryShowsWhole) {
    start_desk("yosou_bets_whole");
    const int code = store_theory("三項目", 3);
    ASSERT_GT(code, 0);
    // The first race of many runners whose trifectas hold three two-digit
    // horses (the widest text a bet has).
    auto wide = [](const std::string& t) { return t.size() == 8 && t.find(' ') == std::string::npos; };
    CYosouFrame* f = nullptr;
    for (const std::string& race : column("select RACECD from ZQSEI1 where TOSU >= 12 order by RACECD")) {
        CYosouFrame* y = predicted(race, code);
        ASSERT_NE(y, nullptr) << race;
        // A bet of three horses pads a one-digit number with a blank, as in " 1> 2> 3". Eight
        // characters without a blank therefore mean three two-digit horses. Cell 0 of a row is the
        // kind's label, so the search starts at 1.
        bool found = false;
        for (const auto& row : yosou_bet_rows(*y->result()))
            for (std::size_t c = 1; c < row.size(); ++c) found = found || wide(row[c]);
        if (found) {
            f = y;
            break;
        }
        // A window whose bets are too narrow is closed before the next race is tried. The events
        // are processed so that the close is finished by then, because the next request recognises
        // its window by a higher count.
        y->send(ui::msg::close);
        guitest::app().process_events();
    }
    ASSERT_NE(f, nullptr) << "no race whose bets hold three two-digit horses";
    f->set_frame_rect({0, 0, 1200, 700});
    guitest::app().process_events();
    CPageView* summary = f->summary_view();
    ASSERT_NE(summary, nullptr);
    const PageTable* bets = nullptr;
    // The page holds several kinds of items, and the bets table is recognised by its sixteen
    // columns: the label and fifteen bets.
    for (const PageLine& line : summary->page(0)->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get()); t && t->columns == 16) bets = t;
    ASSERT_NE(bets, nullptr);
    ui::ScreenDC dc;
    // The text is measured in the font the cells are drawn with, which the loop checks as well.
    // With another font the comparison of widths would mean nothing.
    dc.select_font(program->m_fontPGothic9.get());
    int wide_cells = 0;
    for (const tfcanvas::TableCell& cell : bets->cells) {
        if (!cell.used || cell.text.empty()) continue;
        EXPECT_EQ(cell.font, program->m_fontPGothic9->handle());
        EXPECT_GE(cell.rect.width(), dc.text_extent(cell.text).cx) << u8(cell.text);
        wide_cells += wide(cell.text);
    }
    // This proves that one of the widest texts was really in the table; without it the loop could
    // pass on short bets alone.
    EXPECT_GT(wide_cells, 0);
    EXPECT_TRUE(summary->widget()->grab().save(QString::fromStdString((artefacts() / "yosou_bets_whole.png").string())));
}

// The window's grids laid out from a copy of their tables with a column
// put in the middle: the column counts, every cell and every width of the
// columns after it move one place whole.
TEST_F(YosouWindow, AColumnInsertedInTheGridsTablesMovesEveryLaterColumnWhole) {
    start_desk("yosou_insert");
    const int code = store_theory("三項目", 3);
    ASSERT_GT(code, 0);
    CYosouFrame* f = predicted(a_race(), code);
    ASSERT_NE(f, nullptr);
    f->set_frame_rect({0, 0, 900, 600});
    guitest::app().process_events();
    KTheoryResult* r = f->result();
    ASSERT_NE(r, nullptr);
    struct Case {
        CTfmatrix* grid;
        std::size_t at;  // the table row the new column goes before
        int shown_at;    // its grid column
        // Each relay sets the columns first and then hands the grid its result again, so the rows,
        // cells and widths are built from the new table.
        std::function<void(std::span<const TheoryColumn>)> relay;
        std::span<const TheoryColumn> table;
    };
    CTheoryTotalGrid* total = f->view()->total_grid();
    CTheoryItemGrid* item = f->view()->item_grid(1);
    const Case cases[] = {
        {total, 4, 4,  // before 馬名
         [&](std::span<const TheoryColumn> t) {
             total->set_columns(t);
             total->set_result(r);
         },
         theory_total_columns()},
        {item, 3, 3,  // before 騎手
         [&](std::span<const TheoryColumn> t) {
             item->set_columns(t);
             item->set_item(r, 1);
         },
         theory_item_columns()},
    };
    for (const Case& k : cases) {
        CTfmatrix& g = *k.grid;
        const int n = g.GetColCount(), rows = g.GetRowCount();
        // There have to be columns behind the insertion point and at least one runner below the
        // heading, or nothing would be seen to move.
        ASSERT_GT(n, k.shown_at + 2);
        ASSERT_GT(rows, 1);
        std::vector<std::vector<std::string>> caption(static_cast<std::size_t>(rows)), data(caption);
        std::vector<int> width;
        for (int c = 0; c < n; ++c) width.push_back(g.GetColWidth(c));
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < n; ++c) {
                caption[static_cast<std::size_t>(row)].push_back(g.GetCaption(row, c));
                data[static_cast<std::size_t>(row)].push_back(g.GetDate(row, c));
            }
        // The copy stays alive to the end of this round, and the original table is put back before
        // that, so the grid isn't left with a table that is gone.
        const std::vector<TheoryColumn> copy = with_inserted(k.table, k.at);
        k.relay(copy);
        ASSERT_EQ(g.GetColCount(), n + 1);
        ASSERT_EQ(g.GetRowCount(), rows);
        for (int row = 0; row < rows; ++row) {
            const auto& old = caption[static_cast<std::size_t>(row)];
            const auto& old_data = data[static_cast<std::size_t>(row)];
            for (int c = 0; c <= n; ++c) {
                SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c));
                if (c == k.shown_at) {
                    // The new cell names the runner by its number (column 1).
                    EXPECT_EQ(g.GetCaption(row, c), row == 0 ? "新" : "新" + old[1]);
                    continue;
                }
                // A column in front of the insertion keeps its number, and one behind it had a
                // number one lower: with the new column at 4, column 3 compares with old 3 and
                // column 5 with old 4.
                const std::size_t own = static_cast<std::size_t>(c < k.shown_at ? c : c - 1);
                EXPECT_EQ(g.GetCaption(row, c), old[own]);
                EXPECT_EQ(g.GetDate(row, c), old_data[own]);
                // A width belongs to the whole column, so it is compared once, on the heading row.
                if (row == 0) {
                    EXPECT_EQ(g.GetColWidth(c), width[own]);
                }
            }
        }
        // Tab 0 is 総合. The other case uses item 1, whose tab is 2, because the items' tabs are
        // counted from 1.
        f->view()->select_tab(k.grid == total ? 0 : 2);
        guitest::app().process_events();
        EXPECT_TRUE(f->widget()->grab().save(QString::fromStdString(
            (artefacts() / (k.grid == total ? "yosou_total_inserted.png" : "yosou_item_inserted.png")).string())));
        k.relay(k.table);
        EXPECT_EQ(g.GetColCount(), n);
    }
}

TEST_F(YosouWindow, BadRequestsOpenNothingAndThirteenCharactersAsk) {
    start_desk("yosou_bad");
    const int code = store_theory("一項目", 1);
    const std::string race = a_race();
    char text[32];
    std::snprintf(text, sizeof text, "%s1%04d", race.c_str(), code + 50);
    EXPECT_EQ(request(text), nullptr);  // a theory not stored
    // Twelve zeros take the place of the race code, followed by the source digit 1. The form is
    // that of a normal request, so it is refused for the race and not for its length.
    std::snprintf(text, sizeof text, "0000000000001%04d", code);
    EXPECT_EQ(request(text), nullptr);  // no such race
    // Both refusals are silent: no window and no message box.
    EXPECT_TRUE(folder->boxes.empty());
    // 13 characters: the theory dialog; cancelled, nothing.
    desktest::when_open<CTheorySelDlg>([](CTheorySelDlg& d) { d.button(ui::id::cancel)->click(); });
    EXPECT_EQ(request(race + "1"), nullptr);
    // OK is pressed without choosing anything, so the dialog has to open with a theory already
    // selected. Only the one-item theory is stored, hence the single item in the result.
    desktest::when_open<CTheorySelDlg>([](CTheorySelDlg& d) { d.button(ui::id::ok)->click(); });
    CYosouFrame* f = request(race + "1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->result()->itemcount, 1);
}

// Eleven and twelve items: a tab for every item, and every item's tab shows
// that item's grid.
TEST_F(YosouWindow, ElevenAndTwelveItemsEachGetTheirTabAndGrid) {
    start_desk("yosou_items");
    const std::string race = a_race();
    for (int items : {11, 12}) {
        SCOPED_TRACE(items);
        const int code = store_theory(("項目" + std::to_string(items)).c_str(), items);
        ASSERT_GT(code, 0);
        char text[32];
        std::snprintf(text, sizeof text, "%s1%04d", race.c_str(), code);
        CYosouFrame* f = request(text);
        ASSERT_NE(f, nullptr);
        KTheoryResult* r = f->result();
        ASSERT_EQ(r->itemcount, items);
        CYosouView* v = f->view();
        ASSERT_EQ(v->tab_count(), items + 1);
        // The first grids take the items in order, and those left over hold -1.
        for (int i = 0; i < CYosouView::item_grids; ++i) EXPECT_EQ(v->item_grid(i)->item(), i < items ? i : -1) << i;
        f->set_frame_rect({0, 0, 900, 600});
        for (int tab = 1; tab <= items; ++tab) {
            // Selecting a tab has to show one grid and hide all the others, including the one
            // shown just before. The loop over all grids would find an earlier one left visible
            // underneath.
            v->select_tab(tab);
            EXPECT_FALSE(v->total_grid()->visible());
            for (int i = 0; i < CYosouView::item_grids; ++i)
                EXPECT_EQ(v->item_grid(i)->visible(), i == tab - 1) << tab << " " << i;
            EXPECT_EQ(v->item_grid(tab - 1)->GetRowCount(), r->tosu + 1);
        }
        guitest::app().process_events();
        EXPECT_TRUE(f->widget()->grab().save(
            QString::fromStdString((artefacts() / ("yosou_item" + std::to_string(items) + ".png")).string())));
    }
}

// 再予想: a distance outside 1000-5000 is refused with the panel's message
// and changes nothing; then another theory replaces the result in the same
// window, without a use counted and with the title kept.
TEST_F(YosouWindow, RepredictionRefusesADistanceThenTakesAnotherTheory) {
    start_desk("yosou_again");
    const int first = store_theory("一項目", 1);
    const int second = store_theory("四項目", 4);
    ASSERT_GT(second, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%s1%04d", a_race().c_str(), first);
    CYosouFrame* f = request(text);
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    const std::string title = f->m_title;
    // The use count is read from the theory's record, and -1 stands for a record that can't be
    // found. The number is taken out before the data is released.
    auto uses = [](int code) {
        void* m = get_zqtheory_m(code, 0);
        int n = m && get_rec_size(m) > 0 ? static_cast<_tagTHEORYMREC*>(get_recat(m, 0))->UCOUNT : -1;
        release_data(m);
        return n;
    };
    const int second_uses = uses(second);
    const int distance = f->m_distance;
    ASSERT_GE(distance, 1000);
    // One answer for the theory dialog: the first command must not ask;
    // the second picks the second theory.
    int phase = 0;
    bool asked_early = false;
    // One handler answers for both commands, and phase tells it which is running. If the dialog
    // appears during the first, it is noted and cancelled, so the mistake ends in a failed check
    // and not in a dialog that waits for ever.
    desktest::when_open<CTheorySelDlg>([&](CTheorySelDlg& d) {
        if (phase == 0) {
            asked_early = true;
            d.button(ui::id::cancel)->click();
            return;
        }
        ui::ListBox* l = d.list_box(CTheorySelDlg::IDC_LIST);
        for (int i = 0; i < l->count(); ++i)
            if (static_cast<int>(l->item_data(i)) == second) l->set_cur_sel(i);
        d.button(ui::id::ok)->click();
    });
    // 800 m in the extension box's panel: the message, no theory asked,
    // nothing changed.
    auto* box = dynamic_cast<CExtBox*>(frame().get_extbox());
    ASSERT_NE(box, nullptr);
    CExtPanel* panel = box->panel(188);
    ASSERT_NE(panel, nullptr);
    // The panel writes its values for the window it is attached to. If it belonged to another, the
    // distance set below would not reach this prediction.
    ASSERT_EQ(panel->attached(), f);
    // 800 lies below the lower limit of 1000. The message box list is emptied before the command,
    // so exactly one box afterwards is this refusal.
    panel->set_item_text(2331, "800");
    f->m_filter = 1;
    folder->boxes.clear();
    frame().run_command(32799);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, extbox_distance_text);
    EXPECT_FALSE(asked_early);
    EXPECT_EQ(f->result()->itemcount, 1);
    EXPECT_EQ(f->view()->tab_count(), 2);
    // A sound distance: the theory dialog; the second theory.
    panel->set_item_text(2331, std::to_string(distance));
    phase = 1;
    frame().run_command(32799);
    // The filter was set to 1 by hand before the refused command. A successful prediction has to
    // start again without it, because it belonged to the replaced result.
    EXPECT_EQ(f->m_filter, 0);
    ASSERT_NE(f->result(), nullptr);
    EXPECT_EQ(f->result()->itemcount, 4);
    EXPECT_EQ(f->result()->theoryname, "四項目");
    EXPECT_EQ(f->view()->tab_count(), 5);
    EXPECT_EQ(f->view()->item_grid(3)->item(), 3);
    EXPECT_EQ(f->m_title, title);
    EXPECT_EQ(uses(second), second_uses);
    std::vector<std::string> lines;
    f->get_text(lines);
    EXPECT_EQ(lines[2], "  四項目");
}

// A hypothetical card (the user world's, made from the last day's main race)
// predicted from its card: the race name alone in the title and page, no
// going table of two rows, never looked up in the menu, output off.
TEST_F(YosouWindow, AHypotheticalCardIsPredictedFromItsCardWithOutputOff) {
    // The user world's data is copied over the test's folder before the desk starts. Files of the
    // same name are replaced, since the basic world already has its own.
    start_search("yosou_hypothetical", [](const fs::path& root) {
        fs::copy(fs::path(DESK_USER_WORLD) / "data", root / "data",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    });
    ASSERT_FALSE(HasFatalFailure());
    frame().show();
    const int code = store_theory("二項目", 2);
    void* card = get_spdenma("0001");
    ASSERT_TRUE(card && get_rec_size(card) == 1) << "the user world's hypothetical card";
    // The record consists of fixed-width character fields, so the buffer starts out as blanks. The
    // fields have no terminating zero, which is why the race code is taken with its length of
    // twelve.
    std::vector<char> rec(sizeof(_tagRACEDREC), ' ');
    ASSERT_GE(conv_tn2rd(rec.data(), static_cast<const _tagSPDENMA*>(card)), 0);
    // The name is copied with its padding to the full 30 characters before the card's data is
    // released.
    const std::string name = std::string(static_cast<const _tagSPDENMA*>(card)->head.TOKU15, 30);
    release_data(card);
    const std::string race(reinterpret_cast<const _tagRACEDREC*>(rec.data())->RACECD, 12);
    // The four characters after the first two are the year, 2008 in a code such as 082008010501. A
    // hypothetical race has a number below 1000 there, which tells it apart from a real one.
    ASSERT_LT(std::atoi(race.substr(2, 4).c_str()), 1000) << race;
    char text[32];
    std::snprintf(text, sizeof text, "%s0%04d", race.c_str(), code);
    CYosouFrame* f = request(text);
    ASSERT_NE(f, nullptr) << race;
    EXPECT_EQ(f->m_fromCard, 1);
    EXPECT_EQ(f->m_hypothetical, 1);
    KTheoryResult* r = f->result();
    ASSERT_NE(r, nullptr);
    // The card's field is padded, so the result's name only has to be its beginning.
    EXPECT_EQ(name.rfind(r->racename, 0), 0u) << u8(r->racename);
    EXPECT_EQ(f->m_title, "<予想>" + r->racename);
    EXPECT_EQ(f->m_onSale, 0);
    frame().mdi_activate(f);
    EXPECT_FALSE(desktest::enabled(frame(), 33054));
    std::vector<std::string> lines;
    f->get_text(lines);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[4], "  " + r->racename);
    char want[128];
    std::snprintf(want, sizeof want, "  %s%s %dm %d頭", r->sibadatext.c_str(), r->lrtext.c_str(), r->kyori, r->tosu);
    EXPECT_EQ(lines[5], want);
    EXPECT_EQ(lines[7], "  馬場    : " + r->babatext);
    EXPECT_EQ(lines[8], "");
    f->set_frame_rect({0, 0, 900, 600});
    guitest::app().process_events();
    EXPECT_TRUE(f->widget()->grab().save(QString::fromStdString((artefacts() / "yosou_hypothetical.png").string())));
}

// ---------------------------------------------------------------------------
// YosouSpecial: a special-registration list (the race-card world's) predicted
// with source digit '2'.

class YosouSpecial : public desktest::DeskTest {};

TEST_F(YosouSpecial, ASpecialRegistrationShowsTheOneRowGoingAndNoBets) {
    // The race-card world's database replaces the basic one before the desk starts, because that
    // is where the special registrations are.
    start("yosou_special", [](const fs::path& root) {
        fs::copy_file(fs::path(DESK_CARD_WORLD) / "dbf" / "zq3db.mdb", root / "dbf" / "zq3db.mdb",
                      fs::copy_options::overwrite_existing);
    });
    ASSERT_FALSE(HasFatalFailure());
    frame().show();
    KTheories store(&program->m_db);
    KTheory t;
    std::string n = "二項目";
    t.settitle(n.data());
    t.additem(2, 100, 0, 0);
    t.additem(3, 100, 0, 0);
    const int code = store.store(&t);
    ASSERT_GT(code, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%s2%04d", cardworld::special_3.c_str(), code);
    frame().send(WM_OPEN_YOSOU, reinterpret_cast<ui::WParam>(text), 0);
    guitest::app().process_events();
    CYosouFrame* f = nullptr;
    for (CZqFrame* c : frame().zq_children())
        if (auto* y = dynamic_cast<CYosouFrame*>(c)) f = y;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_special, 1);
    EXPECT_EQ(f->m_fromCard, 1);
    KTheoryResult* r = f->result();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->special);
    EXPECT_EQ(r->tosu, 3);
    // No bets, and no 着順 column.
    for (const auto& list : f->bet_lists()) EXPECT_TRUE(list.empty());
    EXPECT_FALSE(f->view()->total_grid()->has_result());
    // Two item columns and the nine others. A registration has no finishing order, so the column
    // for 着順 that a result adds is missing.
    EXPECT_EQ(f->view()->total_grid()->GetColCount(), 2 + 9);
    // The text lines: the going alone, no pace, record or estimated times.
    std::vector<std::string> lines;
    f->get_text(lines);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], "  馬場    : " + r->babatext);
    EXPECT_EQ(lines[8], "");
    f->set_frame_rect({0, 0, 900, 600});
    guitest::app().process_events();
    EXPECT_TRUE(f->widget()->grab().save(QString::fromStdString((artefacts() / "yosou_special.png").string())));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// YosouSale: the race's sale state from the betting client's cached menu.

class YosouSale : public votetest::VoteWorld {
protected:
    CYosouFrame* predict(const std::string& text) {
        // The new window is found by comparing with those open before, not by its place in the
        // list, since several predictions of the same race stay open during this test. Null means
        // that the request opened none.
        std::vector<CYosouFrame*> before;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CYosouFrame*>(c)) before.push_back(f);
        frame().send(WM_OPEN_YOSOU, reinterpret_cast<ui::WParam>(text.c_str()), 0);
        guitest::app().process_events();
        CYosouFrame* found = nullptr;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CYosouFrame*>(c))
                if (std::find(before.begin(), before.end(), f) == before.end()) found = f;
        if (found) frame().mdi_activate(found);
        return found;
    }
    // The call is made for its effect: the betting client keeps the menu it fetched, and the
    // prediction looks the race up there. The list in buf is dropped. The last argument has to
    // match the buffer's length.
    void cache_menu() {
        std::vector<WagerBetRace> buf(240);
        ASSERT_GT(TFWAGER_GetBetRaces(1, 2008, votetest::inet_id, votetest::subscriber, votetest::pin,
                                      votetest::pars, buf.data(), 240),
                  0)
            << wagertest::last_error_text();
    }
};

TEST_F(YosouSale, ACardRaceInTheCachedMenuTakesItsSaleStateAndFlags) {
    start_vote("yosou_sale", false);
    KTheories store(&program->m_db);
    KTheory t;
    std::string n = "一項目";
    t.settitle(n.data());
    t.additem(2, 100, 0, 0);
    const int code = store.store(&t);
    ASSERT_GT(code, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%s0%04d", votetest::racecode(3).c_str(), code);
    // Nothing cached: not on sale, output greyed.
    CYosouFrame* none = predict(text);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_onSale, 0);
    EXPECT_EQ(none->m_saleFlags, 0);
    EXPECT_FALSE(desktest::enabled(frame(), 33054));
    struct Case {
        const char* state;
        const char* kinds;
        int on_sale, flags;
    };
    // State "0" is on sale and "1" is not. The kinds are a number in hexadecimal text, so "0b"
    // becomes 0x0b. The last case shows that the flags are taken over even when the race is not on
    // sale.
    const Case cases[] = {{"0", "ff", 1, 0xff}, {"0", "0b", 1, 0x0b}, {"1", "ff", 0, 0xff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.kinds);
        auto races = menu_races();
        for (MenuRace& r : races)
            if (r.race == 3) {
                r.state = c.state;
                r.kinds = c.kinds;
            }
        // The order matters: the server's menu is changed, the client fetches it, and then the
        // race is predicted. Without the second step the prediction would still see the menu of
        // the case before.
        sell(races);
        cache_menu();
        CYosouFrame* f = predict(text);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->m_onSale, c.on_sale);
        EXPECT_EQ(f->m_saleFlags, c.flags);
        // The command's state is that of the active window, and predict has just put the new one
        // in front.
        EXPECT_EQ(desktest::enabled(frame(), 33054), c.on_sale == 1);
        // The same race from its result ('1') is never looked up.
        std::string from_result = text;
        // Character 12 is the source digit behind the twelve-character race code. Changing '0' to
        // '1' asks for the same race and theory from the result, while the menu in the cache stays
        // the same.
        from_result[12] = '1';
        CYosouFrame* r = predict(from_result);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_onSale, 0);
        EXPECT_FALSE(desktest::enabled(frame(), 33054));
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// YosouDlg

class YosouDlg : public YosouWindow {};

TEST(YosouDlgTexts, DayTextsAndWatchMarks) {
    // The date is a number of the form yyyymmdd. A month or day of one digit is written with a
    // full-width digit and one of two digits with half-width ones, so 20071105 gives both forms in
    // a single text.
    EXPECT_EQ(race_day_text(20071105), "11月５日");
    EXPECT_EQ(race_day_text(20080305), "３月５日");
    EXPECT_EQ(race_day_text(20081112), "11月12日");
    // The flags together pick a circled number: 1 and 8 make 9, shown as ⑨. No flag gives an empty
    // text.
    EXPECT_EQ(watch_mark(1 | 8), "⑨");  // a watched horse and stable
    EXPECT_EQ(watch_mark(0), "");
}

TEST_F(YosouDlg, CtrlYPicksATheoryAndARaceOfTheCard) {
    start_desk("yosou_dlg");
    const int code = store_theory("二項目", 2);
    ASSERT_GT(code, 0);
    std::string chosen;
    // The checks run inside the dialog's handler. If the dialog didn't open, none of them would
    // run and none would fail, so the flag is tested at the end.
    bool seen = false;
    desktest::when_open<CYosouDlg>([&](CYosouDlg& d) {
        seen = true;
        ui::ComboBox* years = d.combo(CYosouDlg::IDC_YEAR);
        ASSERT_GT(years->count(), 0);
        EXPECT_EQ(years->text_at(0), std::to_string(years->item_data(0)) + "年");
        EXPECT_EQ(static_cast<int>(d.combo(CYosouDlg::IDC_THEORY)->item_data(0)), code);
        ui::ListView* races = d.list_view(CYosouDlg::IDC_RACES);
        ASSERT_GT(races->item_count(), 0);
        EXPECT_FALSE(d.item_text(CYosouDlg::IDC_MEETING).empty());
        // OK without a race: nothing.
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(d.visible());
        d.choose_race(0);
        ASSERT_NE(d.chosen(), nullptr);
        // The code is kept as a string of its own, because it is compared with the window's key
        // after the dialog has closed.
        chosen = d.chosen()->getcode();
        guitest::app().process_events();
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(d.visible());
        char want[32];
        // The dialog's answer has the form of an ordinary request: race code, source digit 0 for
        // the card, and the theory's code in four digits.
        std::snprintf(want, sizeof want, "%s0%04d", chosen.c_str(), code);
        EXPECT_EQ(d.m_result, want);
    });
    frame().run_command(tfdesk::ID_YOSOU);
    EXPECT_TRUE(seen);
    auto w = windows();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->m_key, chosen);
    EXPECT_EQ(w[0]->m_fromCard, 1);
    EXPECT_EQ(w[0]->result()->itemcount, 2);
}

// Every text of the race list whole in its column: its width in the
// dialog's font and the item view's margins (three pixels a side) within
// the column's width. A meeting of twelve races (10R to 12R) and the
// distances ("芝1800") were cut.
TEST_F(YosouDlg, TheRaceListShowsEveryTextWhole) {
    start_desk("yosou_dlg_whole");
    ASSERT_GT(store_theory("一項目", 1), 0);
    bool seen = false;
    desktest::when_open<CYosouDlg>([&](CYosouDlg& d) {
        seen = true;
        ui::ListView* races = d.list_view(CYosouDlg::IDC_RACES);
        ui::ListBox* places = d.list_box(CYosouDlg::IDC_PLACES);
        ASSERT_NE(races, nullptr);
        ASSERT_NE(places, nullptr);
        // The racecourse of the day with the most races.
        int most = -1, best = 0;
        for (int p = 0; p < places->count(); ++p) {
            places->set_cur_sel(p);
            // The list is set in code, so the notice that its selection changed is sent by hand:
            // the control's number in the low sixteen bits and the notification code above them.
            // The dialog refills its races on that message.
            d.send(ui::msg::command, static_cast<ui::WParam>(CYosouDlg::IDC_PLACES | (ui::lbn::sel_change << 16)), 0);
            // The comma joins both assignments under the one condition. A tie keeps the earlier
            // place, and most stays at -1 when no place has a race, which the next assertion
            // catches.
            if (races->item_count() > best) best = races->item_count(), most = p;
        }
        ASSERT_GE(most, 0);
        // The search leaves the last place selected, so the best one has to be selected and
        // announced once more before anything is measured.
        places->set_cur_sel(most);
        d.send(ui::msg::command, static_cast<ui::WParam>(CYosouDlg::IDC_PLACES | (ui::lbn::sel_change << 16)), 0);
        ASSERT_GE(races->item_count(), 10) << "a meeting with 10R and later";
        guitest::app().process_events();
        EXPECT_TRUE(d.widget()->grab().save(QString::fromStdString((artefacts() / "yosou_dialog.png").string())));
        // Nothing is drawn on this bitmap. It only gives a device context in which texts can be
        // measured with the dialog's own font.
        ui::Bitmap scratch(8, 8);
        ui::ImageDC dc(scratch);
        dc.select_font(&d.dialog_font());
        int distances = 0;
        for (int i = 0; i < races->item_count(); ++i)
            for (int c = 0; c < races->column_count(); ++c) {
                const std::string t = races->item_text(i, c);
                SCOPED_TRACE(u8(t));
                // The 6 is the margin of three pixels on both sides, so a text of 40 pixels needs
                // a column of at least 46.
                EXPECT_LE(dc.text_extent(t).cx + 6, races->column_width(c)) << "row " << i << " column " << c;
                distances += c == 3 && !t.empty();
            }
        // Column 3 holds the distances. Counting the filled ones makes sure that the widths were
        // checked against real texts, since an empty cell fits any column.
        EXPECT_EQ(distances, races->item_count());
        d.end_dialog(ui::id::cancel);
    });
    frame().run_command(tfdesk::ID_YOSOU);
    EXPECT_TRUE(seen);
}

TEST_F(YosouDlg, WithoutTheoriesTheMessageAndNoRequest) {
    start_desk("yosou_dlg_none");
    // This desk has no theory stored. Earlier messages are cleared, so the single box that follows
    // must come from the command.
    folder->boxes.clear();
    frame().run_command(tfdesk::ID_YOSOU);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, CTheorySelDlg::no_theory_text);
    EXPECT_TRUE(windows().empty());
}

}  // namespace

namespace {

class YosouOutput : public YosouWindow {
protected:
    // The variable belongs to the whole process and would send the printing of later tests to a
    // PDF too. It is removed here because TearDown also runs when an assertion ends the test
    // early.
    void TearDown() override {
        unsetenv("TURFORA_PRINT_PDF");
        YosouWindow::TearDown();
    }
};

TEST_F(YosouOutput, BetsToAFileByteForByteAndAnUnwritableFileSaysSo) {
    start_desk("yosou_output");
    const int code = store_theory("三項目", 3);
    char text[32];
    std::snprintf(text, sizeof text, "%s1%04d", a_race().c_str(), code);
    CYosouFrame* f = request(text);
    ASSERT_NE(f, nullptr);
    auto choose = [&](const std::string& name) {
        // The name is captured by value, since the handler runs when output_bets opens the dialog,
        // after choose has returned. All eight boxes are set one way or the other, so the outcome
        // doesn't depend on what the dialog had ticked.
        desktest::when_open<CKaimeOutDlg>([name](CKaimeOutDlg& d) {
            for (int k = 0; k < 8; ++k) d.button(CKaimeOutDlg::kind_box(k))->set_check(k == 0 || k == 5 ? 1 : 0);
            d.button(CKaimeOutDlg::IDC_FILE)->set_check(1);
            d.set_item_text(CKaimeOutDlg::IDC_NAME, name);
            d.button(ui::id::ok)->click();
        });
    };
    const fs::path file = folder->root / "bets.kmi";
    choose(win::from_fs_path(file));
    f->output_bets();
    // The file is read in binary so that the line ends arrive unchanged: each code is followed by
    // CR and LF, and the kinds come in ascending order, 0 before 5.
    std::ifstream in(file, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want;
    for (int k : {0, 5})
        for (const std::string& c : f->bet_lists()[static_cast<std::size_t>(k)]) want += c + "\r\n";
    // Two empty strings would also be equal, so the race has to have bets of these kinds for the
    // comparison to count.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    // A folder in place of a file: the writer's message.
    folder->boxes.clear();
    // A folder can't be opened for writing as a file, which makes the output fail without touching
    // any permissions.
    choose(win::from_fs_path(folder->root));
    f->output_bets();
    EXPECT_EQ(folder->boxes.size(), 1u);
    // Printing 総合: the text lines, then "  [総合]" and the grid.
    const fs::path pdf = artefacts() / "yosou_total.pdf";
    // A PDF from an earlier run is removed, so the file found afterwards must have been printed by
    // this one.
    fs::remove(pdf);
    // The variable has to be set before the print command, which then writes to this path.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    frame().mdi_activate(f);
    frame().run_command(ui::cmd::file_print);
    ASSERT_TRUE(fs::exists(pdf));
    // The PDF is turned back into text to check what was really printed. The words are converted
    // to UTF-8 for the search, because that is what the tool writes.
    std::string t = guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    for (const char* w : {"予想", "三項目", "[総合]", "馬名", "総合"}) EXPECT_NE(t.find(u8(w)), std::string::npos) << w << t;
    EXPECT_EQ(f->view()->print_job().lines.back(), "  [総合]");
}

}  // namespace
