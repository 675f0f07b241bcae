// The race-result window on the result world (result_world.h): opening it
// by every road (ResultFrame), the summary's text (ResultText), the tabs
// (ResultView), the grid (ResultGrid), the development and training pages
// (ResultPages), the comment page (CommentPage) and printing (ResultPrint).
// Pictures and PDFs in artefacts/desk-results/.
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KHorse.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSeiseki.h"
// clang-format off
#include "card_fixture.h"
#include "result_world.h"
// clang-format on
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/results/result.h"
#include "tfmatrix.h"
#include "ui/menu.h"

#include <QMenu>
#include "ui/shell.h"
#include "pdf_reference.h"

namespace {

using namespace cardtest;
using namespace tfdesk;
using namespace resultworld;

// The literals are CP932. Failure messages are printed in UTF-8 and pdftotext's output is searched
// in it; comparisons with the program's own strings stay in CP932.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// The card fixture with the lookups of the result window (kind 6), pictures and printing to a
// file. Tests call start_card first and then open races by their code.
class ResultTest : public CardTest {
protected:
    // Null when no window of this race is open, or when the child is not a race frame.
    CRaceFrame* result(const std::string& code) { return dynamic_cast<CRaceFrame*>(frame().child_of(6, code)); }
    // Sends the message, lets the events run, then looks the window up; so it also returns a
    // window that was open before, and null when the message opened nothing.
    CRaceFrame* open_result(const std::string& code) {
        send(WM_OPEN_RESULT, code);
        guitest::app().process_events();
        return result(code);
    }
    std::size_t windows() { return frame().zq_children().size(); }
    // Pending events run first, so the picture shows the laid-out window. The result tells whether
    // the file was saved; the callers leave it unused.
    static bool shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-results") / name).string()));
    }
    ZOrivuDI& db() { return program->m_db; }
    // Deletes the file of an earlier run, so that its existence after printing proves this print
    // wrote it, and points the printing at it through the environment.
    fs::path pdf(const std::string& name) {
        fs::path p = guitest::artefact_dir("desk-results") / name;
        fs::remove(p);
        setenv("TURFORA_PRINT_PDF", p.c_str(), 1);
        return p;
    }
    void TearDown() override {
        // The variable belongs to the whole process and would otherwise send a later test's print
        // to this test's file.
        unsetenv("TURFORA_PRINT_PDF");
        CardTest::TearDown();
    }
    static std::string pdf_text(const fs::path& p) { return guitest::run("pdftotext -layout '" + p.string() + "' - 2>/dev/null"); }
};

// Empty classes over one fixture: they give each area its own suite name, so that one can be run
// by a filter.
class ResultFrame : public ResultTest {};
class ResultText : public ResultTest {};
class ResultView : public ResultTest {};
class ResultGrid : public ResultTest {};
class ResultPages : public ResultTest {};
class CommentPage : public ResultTest {};
class ResultPrint : public ResultTest {};

// --- ResultFrame ---------------------------------------------------------------------

TEST_F(ResultFrame, OpensFromTheCardAListEntryAndTheDateDialogOnce) {
    start_card("result-open");
    // The card's 成績.
    CDenmaFrame* card = open(training_race_code());
    ASSERT_NE(card, nullptr);
    run(card, ID_DENMA_RESULT);
    CRaceFrame* f = result(training_race_code());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_kind, 6);
    // First against the sheet's own fields, then against the written-out text: the second would
    // catch a change that altered title and fields alike.
    EXPECT_EQ(f->m_title, "<成績>" + f->m_seiseki->skaisai + " " + f->m_seiseki->racename);
    EXPECT_EQ(f->m_title, "<成績>2009 1京2 1R 結果テスト") << u8(f->m_title);
    // A second request activates the open window.
    std::size_t n = windows();
    // The answer is 0 when nothing new is opened, here as for a bad code below; the unchanged
    // window count tells that no second one appeared.
    EXPECT_EQ(send(WM_OPEN_RESULT, training_race_code()), 0);
    EXPECT_EQ(windows(), n);
    // A search's list entry (the race-name link of a result list).
    std::string code = kyoto2_code();
    // The entry's address travels in the message's second parameter, so the entry has to live
    // through the send.
    KRaceList entry(&db(), code, true);
    EXPECT_EQ(send(WM_OPEN_RESULT, code, reinterpret_cast<ui::LParam>(&entry)), 1);
    ASSERT_NE(result(code), nullptr);
    EXPECT_EQ(windows(), n + 1);
    // 32814: the date dialog in result mode at this race's date.
    bool seen = false;
    // The handler is set before the command runs, because it is what closes the dialog; the flag
    // proves that the dialog did come up.
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        seen = true;
        EXPECT_TRUE(d.result_mode());
        d.end_dialog(ui::id::cancel);
    });
    CRaceFrame* k2 = result(code);
    activate(reinterpret_cast<CDenmaFrame*>(k2));
    frame().run_command(ID_RESULT_RACES);
    EXPECT_TRUE(seen);
    // The main frame's 32777 too.
    seen = false;
    when_open<CDenmaSearchDlg>([&](CDenmaSearchDlg& d) {
        seen = true;
        EXPECT_TRUE(d.result_mode());
        d.end_dialog(ui::id::cancel);
    });
    frame().run_command(ID_RESULT_DAYS);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(folder->boxes.empty());
    shot(*f, "result_window.png");
}

TEST_F(ResultFrame, CodesWithoutAResultOpenNothingAndSayNothing) {
    start_card("result-bad");
    std::size_t n = windows();
    // In turn: empty, ten, eleven and thirteen digits, race 13, a place that has no races, and
    // race 99. The first four fail by length, the last three have the right length and name no
    // race of the world.
    for (const char* code : {"", "0020090201", "00200902010", "0020090201011", "002009020113", "992009020101",
                             "002009020199"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(send(WM_OPEN_RESULT, code), 0);
        EXPECT_EQ(windows(), n);
    }
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(ResultFrame, PreviousNextAndEveryRaceOfTheDay) {
    start_card("result-nav");
    CRaceFrame* s1 = open_result(sapporo_code(1));
    ASSERT_NE(s1, nullptr);
    std::size_t n = windows();
    run(reinterpret_cast<CDenmaFrame*>(s1), ID_RESULT_PREV);
    EXPECT_EQ(windows(), n) << "race 1 has no previous race";
    run(reinterpret_cast<CDenmaFrame*>(s1), ID_RESULT_NEXT);
    ASSERT_NE(result(sapporo_code(2)), nullptr);
    CRaceFrame* s12 = open_result(sapporo_code(12));
    ASSERT_NE(s12, nullptr);
    // Counted again, since races 2 and 12 were opened after the first count.
    n = windows();
    run(reinterpret_cast<CDenmaFrame*>(s12), ID_RESULT_NEXT);
    EXPECT_EQ(windows(), n) << "race 12 has no next race";
    run(reinterpret_cast<CDenmaFrame*>(s12), ID_RESULT_PREV);
    EXPECT_NE(result(sapporo_code(11)), nullptr);

    // この日のレース: four places, each with its races; every item opens.
    ASSERT_TRUE(s1->m_menu);
    // Menu positions count from 0, so this is the eighth popup of the bar; the day's popup is the
    // last item in it, wherever that falls.
    ui::Menu* ext = s1->m_menu->sub_menu(7);
    ASSERT_NE(ext, nullptr);
    ui::Menu* day = ext->sub_menu(ext->count() - 1);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(ext->at(ext->count() - 1).text, "この日のレース");
    ASSERT_EQ(day->count(), 4);
    // Two races of 京都, one each of 東京 and 中山 and twelve of 札幌: 16 codes.
    std::vector<std::string> want = {training_race_code(), kyoto2_code(), tokyo1_code(), nakayama1_code()};
    for (int r = 1; r <= 12; ++r) want.push_back(sapporo_code(r));
    std::vector<std::string> opened;
    for (int p = 0; p < day->count(); ++p) {
        ui::Menu* races = day->sub_menu(p);
        ASSERT_NE(races, nullptr);
        for (int i = 0; i < races->count(); ++i) {
            int id = races->item_id(i);
            int place = 0, race = 0;
            // The command number carries both the place's index in the day's list and the race
            // number; the same list turns the index back into a race code.
            ASSERT_TRUE(raceday_of_command(id, place, race));
            EXPECT_EQ(races->at(i).text, std::to_string(race) + "R");
            run(reinterpret_cast<CDenmaFrame*>(s1), id);
            // The namespace is written out because the local menu "day" hides the date of that
            // name.
            std::string code = raceday_code(racedays_of(s1->m_raceDays)[static_cast<std::size_t>(place)], resultworld::day, race);
            EXPECT_NE(result(code), nullptr) << code;
            opened.push_back(code);
        }
    }
    // Sorted on both sides, so the order of the places does not matter; the equality still finds a
    // race missing, doubled or too many.
    std::sort(opened.begin(), opened.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(opened, want);
    EXPECT_TRUE(folder->boxes.empty());
    // The day's popup and the fourth place's races, as Qt shows them.
    for (auto [menu, name] : {std::pair<ui::Menu*, const char*>{day, "result_day_menu.png"},
                              {day->sub_menu(3), "result_day_menu_place4.png"}}) {
        // The menu is built and drawn without being popped up, which would wait for a user.
        QMenu q;
        ui::fill_qmenu(&q, *menu, {}, {});
        q.adjustSize();
        EXPECT_TRUE(q.grab().save(QString::fromStdString((guitest::artefact_dir("desk-results") / name).string())));
    }
}

// The tables of a page, in order.
std::vector<const PageTable*> tables_of(const PageObject* page) {
    // Walks lines and their items and keeps the tables; texts and other items are passed over, and
    // a null page gives an empty list. The pointers stay owned by the page and last as long as its
    // items do.
    std::vector<const PageTable*> out;
    if (!page) return out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) out.push_back(t);
    return out;
}
// Column first, then row, as PageTable::cell takes them. The cast is there because that method is
// not const; the tests just read the text.
std::string cell(const PageTable* t, int col, int row) {
    return const_cast<PageTable*>(t)->cell(col, row).text;
}

TEST_F(ResultFrame, OddsKindsEnableAndCheckByTheRaceAndTrioResetsTheAxis) {
    start_card("result-odds-kinds");
    // 中山 1R: no 馬連 payout (kind 1 first), final odds without ３連単.
    CRaceFrame* d = open_result(nakayama1_code());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->m_seiseki->odds(), nullptr);
    // Kind 0 is 馬連, which this race does not pay, so the window starts with the next kind.
    EXPECT_EQ(d->m_oddsKind, 1);
    activate(reinterpret_cast<CDenmaFrame*>(d));
    struct Row {
        int id;
        bool enabled;
        int checked;
    };
    // Enabled state and check mark are tested apart: the last two rows are disabled and yet
    // checked. The kinds follow from 32820 up, so 32821 is the checked kind 1, and 32825 is off
    // for want of ３連単 odds.
    const Row rows[] = {
        {32820, false, 0}, {32821, true, 1}, {32822, true, 0}, {32823, true, 0}, {32824, true, 0}, {32825, false, 0},
        {32826, true, 1},  {32827, true, 0}, {32936, false, 1}, {33063, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(enabled_on(*d, r.id), r.enabled);
        EXPECT_EQ(checked_on(*d, r.id), r.checked);
    }
    // ３連複: the axis items for the runners, and the axis back to 1 on
    // every choice of it, changed or not.
    run(reinterpret_cast<CDenmaFrame*>(d), 32824);
    EXPECT_EQ(d->m_oddsKind, 4);
    // The axis items count runners from 0: +5 is the sixth horse and the last one enabled, +6
    // would be a seventh.
    EXPECT_TRUE(enabled_on(*d, ID_DENMA_AXIS_FIRST + 5));
    EXPECT_FALSE(enabled_on(*d, ID_DENMA_AXIS_FIRST + 6)) << "six runners";
    EXPECT_FALSE(enabled_on(*d, ID_DENMA_AXISFINISH_FIRST));
    // Moves the axis away from its start, so that the reset by the next choice of 32824 can be
    // seen.
    run(reinterpret_cast<CDenmaFrame*>(d), ID_DENMA_AXIS_FIRST + 3);
    EXPECT_EQ(d->m_axis, 3);
    EXPECT_EQ(checked_on(*d, ID_DENMA_AXIS_FIRST + 3), 1);
    run(reinterpret_cast<CDenmaFrame*>(d), 32824);
    EXPECT_EQ(d->m_axis, 0);
    // With the order by odds there is no axis to choose, so its items go off although the kind is
    // still ３連複.
    run(reinterpret_cast<CDenmaFrame*>(d), ID_DENMA_ODDSORDER_FIRST + 1);
    EXPECT_EQ(d->m_oddsOrder, 1);
    EXPECT_FALSE(enabled_on(*d, ID_DENMA_AXIS_FIRST));
    // 京都 1R has no odds: none of the odds items.
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    // Odds are absent as a null pointer, not as an empty object; the command states must come out
    // without them.
    EXPECT_EQ(a->m_seiseki->odds(), nullptr);
    activate(reinterpret_cast<CDenmaFrame*>(a));
    for (int id : {32820, 32821, 32822, 32825, 32826, 32827}) {
        EXPECT_FALSE(enabled_on(*a, id)) << id;
        EXPECT_EQ(checked_on(*a, id), 0) << id;
    }
    EXPECT_EQ(a->m_oddsKind, 0) << "a race with a 馬連 payout starts with it";
}

TEST_F(ResultFrame, SummaryPagesHoldTheTablesOfTheRace) {
    start_card("result-summary");
    CRaceFrame* d = open_result(nakayama1_code());
    ASSERT_NE(d, nullptr);
    CPageView* v = d->summary_view();
    ASSERT_NE(v, nullptr);
    // Page 0: tables A and B, no records.
    auto p0 = tables_of(v->page(0));
    // The third table, the course record, is left out as a whole when the race has none; 京都 1R
    // below has all three.
    ASSERT_EQ(p0.size(), 2u);
    EXPECT_EQ(p0[0]->columns, 2);
    EXPECT_EQ(cell(p0[0], 0, 0), d->m_seiseki->kaisai);
    // The cell says how far it reaches: last_column 1 from column 0 covers the table's two
    // columns.
    EXPECT_EQ(const_cast<PageTable*>(p0[0])->cell(0, 1).last_column, 1) << "row 1 spans both columns";
    EXPECT_EQ(cell(p0[0], 0, 1), d->m_seiseki->date + "　" + d->m_seiseki->jouken + "　" + d->m_seiseki->course);
    EXPECT_EQ(cell(p0[1], 0, 1), "通過タイム");
    // Page 1: the spacer, the prizes (the dead heat's second label blank),
    // the payouts of the non-zero combinations.
    auto p1 = tables_of(v->page(1));
    ASSERT_EQ(p1.size(), 3u);
    EXPECT_EQ(p1[0]->columns, 7);
    EXPECT_EQ(p1[0]->widths.back(), 5);
    EXPECT_EQ(cell(p1[1], 0, 0), "賞金　１着 ");
    EXPECT_EQ(cell(p1[1], 0, 1), "２着 ");
    EXPECT_EQ(cell(p1[1], 0, 2), " ") << "equal to the prize above";
    // The amount is still written on both rows; just the label of the second is blank.
    EXPECT_EQ(cell(p1[1], 1, 1), cell(p1[1], 1, 2));
    EXPECT_EQ(cell(p1[1], 0, 3), "４着 ");
    std::vector<PayoutRow> rows = payout_rows(*d->m_seiseki);
    ASSERT_EQ(p1[2]->rows, static_cast<int>(rows.size()));
    // Ten rows in all. 単勝 is row 0, 複勝 1 to 3, 枠連 4, ワイド 5 and 6, 馬単 7 and 8, ３連複 9; the cells
    // below are picked by these numbers.
    ASSERT_EQ(p1[2]->rows, 1 + 3 + 1 + 2 + 2 + 1) << "単勝 複勝 枠連 ワイド 馬単 ３連複";
    EXPECT_EQ(cell(p1[2], 0, 0), "単勝");
    EXPECT_EQ(cell(p1[2], 0, 1), "複勝");
    EXPECT_EQ(cell(p1[2], 0, 2), " ");
    EXPECT_EQ(cell(p1[2], 3, 1), " ") << "複勝 has no popularity";
    // The slot "1200125005" comes apart as frames 1 and 2, 1250 yen and popularity 5 in the next
    // cells.
    EXPECT_EQ(cell(p1[2], 0, 4), "枠連");
    EXPECT_EQ(cell(p1[2], 1, 4), "1- 2");
    EXPECT_EQ(cell(p1[2], 2, 4), "1250円");
    EXPECT_EQ(cell(p1[2], 3, 4), "5人気");
    EXPECT_EQ(cell(p1[2], 0, 5), "ワイド");
    EXPECT_EQ(cell(p1[2], 1, 9), "1- 2- 3");
    // The splitter's top row holds the taller of the two pages.
    EXPECT_GE(v->get_page_height(1), v->get_page_height(0));
    // 京都 1R has its course record: table C.
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    auto a0 = tables_of(a->summary_view()->page(0));
    ASSERT_EQ(a0.size(), 3u);
    EXPECT_EQ(cell(a0[2], 0, 0), "レコード");
    EXPECT_EQ(cell(a0[2], 2, 0), "レコードホルダー");
    EXPECT_EQ(cell(a0[2], 6, 0), " ");
    // Wide enough for both pages of the summary.
    frame().move({0, 0, 1400, 900});
    d->set_frame_rect({0, 0, 1300, 780});
    guitest::app().process_events();
    shot(*d, "result_summary_dead_heat.png");
}

// --- ResultText ----------------------------------------------------------------------

// A line as the formats write it.
template <class... A>
std::string line(const char* format, A... a) {
    // Longer text is cut at 511 bytes. Widths such as %-10s count bytes, so a double-byte
    // character takes two of them.
    char b[512];
    std::snprintf(b, sizeof b, format, a...);
    return b;
}
// Compares whole lines, leading blanks included: an indent that moved by one fails.
bool has(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// Also checks that the returned count agrees with the lines added to an empty list.
std::vector<std::string> text_of(KSeiseki& s) {
    std::vector<std::string> lines;
    int n = result_text(s, lines);
    EXPECT_EQ(n, static_cast<int>(lines.size()));
    return lines;
}

// The lines of 中山 1R as result_world.cpp registers it, worked out by hand:
// prizes 700万, 230万 twice (the dead heat's second prize without its
// label), 110万 and 70万 right-aligned in 12 after an 11-wide label; the
// payouts from the left column's width (26) on; the ワイド 1-3 and nothing
// of 馬連.
TEST_F(ResultText, TheDeadHeatsBlockWritesTheSecondPrizeWithoutLabelAndWideWithoutZeroPopularity) {
    start_card("result-text-dead-heat");
    KSeiseki s(&db(), nakayama1_code());
    ASSERT_EQ(s.gethorsecount(), 6);
    // Stands in for the left column once the five prize rows are used up and payouts alone go on.
    const std::string pad(26, ' ');
    const std::vector<std::string> want = {
        "成績",
        " ",
        "  １回中山２日目１R 同着テスト",
        "  2009年 2月 1日  ３歳上OPEN  芝右 1600m",
        " ",
        "  馬場      :稍         ペース    :Ｓ         天気  :曇",
        "  通過タイム:600m 34.8  800m 46.6  1000m 58.6 上がり:47.9-35.9",
        "",
        "",
        "  賞金  １着:      700万円  単勝  :    1    340円( 1人気)",
        "        ２着:      230万円  複勝  :    1    150円",
        "                   230万円             2    230円",
        "        ４着:      110万円             3    310円",
        "        ５着:       70万円  枠連  : 1- 2   1250円( 5人気)",
        pad + "  ワイド: 1- 2    480円( 6人気)",
        pad + "          1- 3    520円",
        pad + "  馬単  : 1- 2   2500円( 8人気)",
        pad + "          1- 3   2700円( 9人気)",
        pad + "  ３連複: 1- 2- 3   4560円(15人気)",
        "",
    };
    std::vector<std::string> t = text_of(s);
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(t.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(t[i], want[i]) << i << ": " << u8(t[i]);
}

TEST_F(ResultText, ABlockOfEveryPayoutPassesTwentyOneLinesAndLeavesOutZeroPopularities) {
    start_card("result-text-long");
    KSeiseki s(&db(), sapporo_code(1));
    std::vector<std::string> t = text_of(s);
    // Keeps the lines with an amount in yen. The prizes stand on the same lines as the first
    // payouts, so the count is that of the payouts.
    std::vector<std::string> rows;
    for (const std::string& l : t)
        if (l.find("円") != std::string::npos) rows.push_back(l);
    EXPECT_EQ(rows.size(), 36u) << "3 + 5 + 3 + 3 + 7 + 6 + 3 + 6";
    // Looks at the end of a line alone, because a prize or its padding may come before the payout.
    auto ends = [&](const std::string& tail) {
        for (const std::string& l : rows)
            if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return true;
        return false;
    };
    // ３連複 1-2-4 and ３連単 1-2-4 have a popularity of 0: none is written.
    for (const char* tail : {"  ３連複: 1- 2- 3   4560円(15人気)", "          1- 2- 4   4660円",
                             "  ３連単: 1- 2- 3    123450円(  80人気)", "          1- 2- 4    123450円",
                             "          1- 3- 5    123450円(  80人気)"})
        EXPECT_TRUE(ends(tail)) << u8(tail);
    // Each kind's first row carries its name padded to six bytes, the kinds
    // in the vote order.
    std::vector<std::string> heads;
    // Lines are gone through in order and give at most their own kind's name; the rows after a
    // kind's first have no name and add nothing, so the list shows order and repeats at once.
    for (const std::string& l : rows)
        for (const char* h : {"  単勝  :", "  複勝  :", "  枠連  :", "  馬連  :", "  ワイド:", "  馬単  :", "  ３連複:",
                              "  ３連単:"})
            if (l.find(h) != std::string::npos) heads.push_back(h);
    EXPECT_EQ(heads, (std::vector<std::string>{"  単勝  :", "  複勝  :", "  枠連  :", "  馬連  :", "  ワイド:",
                                               "  馬単  :", "  ３連複:", "  ３連単:"}));
}

TEST_F(ResultText, TheSheetsFieldsAsTheWindowNamesThem) {
    start_card("result-fields");
    KSeiseki s(&db(), training_race_code());
    // The window's name of a field, tfcore's member, and what it holds here.
    struct Field {
        const char* name;
        std::string value;
        std::string want;
    };
    // The values come from what result_world.cpp registers, through the sheet's own formatting.
    // The penalty is cut at 8 bytes, four double-byte characters.
    const Field fields[] = {
        {"race code", s.racecode, training_race_code()},
        {"short label", s.skaisai, "2009 1京2 1R"},
        {"race name", s.racename, "結果テスト"},
        {"meeting text", s.kaisai, "１回京都２日目１R"},
        {"date text", s.date, "2009年 2月 1日"},
        {"conditions text", s.jouken, "３歳上OPEN"},
        {"course text", s.course, "芝右 1600m"},
        {"going", s.baba, "稍"},
        {"pace", s.pace, "Ｓ"},
        {"weather", s.weather, "曇"},
        {"passing time 600 m", s.fronttime[0], "600m 34.8"},
        {"last-section text", s.lasttime, "47.9-35.9"},
        {"lap label", s.laplabel, "ラップ"},
        {"prize 1", s.shokin[0], "700万円"},
        {"course-time label (record kind '1')", s.crkind, "レコード"},
        {"course-time horse", s.crname, "レコードホルダー"},
        {"start situation 1", s.hsou[0], "ケッカ03号は発走時に躓く"},
        {"development heading 1", s.tukamidashi[0], "１角"},
        {"penalty", s.seisai.substr(0, 8), "【制裁】"},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.want) << f.name << ": " << u8(f.value);
    EXPECT_EQ(s.ymd, 20090201);
    EXPECT_EQ(s.tanno[0], 1);
    EXPECT_EQ(s.tanhai[0], 340);
    EXPECT_EQ(s.tannin[0], 1);
    // A combination is packed with two digits for each horse: 1-2 is 102 and 1-2-3 is 10203.
    EXPECT_EQ(s.umano[0], 102);
    EXPECT_EQ(s.ttrno[0], 10203);
    EXPECT_EQ(s.ttrnin[0], 80);
    EXPECT_EQ(s.hsoucount, 2);
    EXPECT_EQ(s.tukacount, 2);
    // The pace code is in the upper 16 bits and the going in the lower: the registered PACE 2 and
    // BABA 1 give 2 x 65536 + 1.
    EXPECT_EQ(pace_going_codes(s), (2u << 16) | 1u) << "Ｓ and 稍";
}

// --- ResultView ----------------------------------------------------------------------

TEST_F(ResultView, TheTabsAreThoseTheRaceHasAndEachShowsItsWindow) {
    start_card("result-tabs");
    struct Case {
        std::string code;
        std::vector<std::string> tabs;
    };
    // The first two tabs are in each of these races. オッズ needs registered odds, 騎手コメント a comment
    // and 次走へのメモ a memo; a race with memos but no odds moves the later tabs up.
    const Case cases[] = {
        {training_race_code(), {"成績", "展開・制裁等", "調教情報", "騎手コメント"}},
        {nakayama1_code(), {"成績", "展開・制裁等", "オッズ", "調教情報"}},
        {kyoto2_code(), {"成績", "展開・制裁等", "調教情報", "騎手コメント", "次走へのメモ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CRaceFrame* f = open_result(c.code);
        ASSERT_NE(f, nullptr);
        CRaceView* v = f->view();
        ASSERT_NE(v, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < v->tab_count(); ++i) got.push_back(v->tab_caption(i));
        EXPECT_EQ(got, c.tabs);
        // From the last tab down to the first, so the first step really changes the tab and the
        // window ends on 成績.
        for (int i = v->tab_count() - 1; i >= 0; --i) {
            v->select_tab(i);
            guitest::app().process_events();
            EXPECT_EQ(f->m_tabIndex, i);
            // Checks each window and not just the chosen one, so one that stays visible underneath
            // is found.
            for (int k = 0; k < v->tab_count(); ++k) EXPECT_EQ(v->tab_window(k)->visible(), k == i) << i << " " << k;
            shot(*f, "result_" + c.code + "_tab" + std::to_string(i) + ".png");
        }
    }
}

// --- ResultGrid ----------------------------------------------------------------------

// The view row of a horse number (column 2).
int view_row_of(CTfmatrix& g, int horse) {
    for (int r = 1; r < g.GetRowCount(); ++r)
        if (std::atoi(g.GetViewCaption(r, 2).c_str()) == horse) return r;
    return -1;
}

TEST_F(ResultGrid, ColumnOptionsHideShowAndKeepAWidenedColumn) {
    const int ResultColumnCount = static_cast<int>(result_columns().size());
    ASSERT_EQ(ResultColumnCount, 28);
    // The choice is stored before the window opens, so this first part tests how a new grid is
    // built; the parts below change an open one.
    start_card("result-options", [](const fs::path&) { DeskFolder::set_option("RVOPTION", std::string(20, '0')); });
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    CTfmatrix* g = a->view()->grid();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetColCount(), ResultColumnCount);
    EXPECT_EQ(g->GetFixColCount(), 7);
    // Columns 0 to 6 are fixed and have no choice of their own; 20 zeros hide all the others.
    for (int c = 0; c < ResultColumnCount; ++c) EXPECT_EQ(g->GetColWidth(c) > 0, c < 7) << c;
    // On again: the default widths; a widened column keeps its width.
    DeskFolder::set_option("RVOPTION", std::string(20, '1'));
    // Goes through the main frame to the open windows, unlike the direct calls of
    // apply_column_options() below.
    frame().broadcast_column_options(broadcast::result);
    std::vector<int> widths;
    for (int c = 0; c < ResultColumnCount; ++c) {
        widths.push_back(g->GetColWidth(c));
        EXPECT_GT(widths.back(), 0) << c;
    }
    // Applying the same choices again must not set the default width on a column that already
    // shows.
    g->SetColWidth(10, widths[10] + 50, 0);
    a->view()->apply_column_options();
    EXPECT_EQ(g->GetColWidth(10), widths[10] + 50);
    // Off and on: the default again. Position 10 is both ４ and 位置.
    DeskFolder::set_option("RVOPTION", "111011111101111111");
    a->view()->apply_column_options();
    EXPECT_EQ(g->GetColWidth(10), 0);
    EXPECT_EQ(g->GetColWidth(17), 0);
    EXPECT_EQ(g->GetColWidth(18), 0);
    EXPECT_GT(g->GetColWidth(27), 0) << "a missing position shows";
    // A character other than 0 counts as shown. Column 10 comes back with its default width, since
    // hiding it has dropped the widened one.
    DeskFolder::set_option("RVOPTION", "xxxxxxxxxxxxxxxxxxxx");
    a->view()->apply_column_options();
    for (int c = 0; c < ResultColumnCount; ++c) EXPECT_EQ(g->GetColWidth(c), widths[c]) << c;
}

TEST_F(ResultGrid, CellsAndSortsOfTheFallerTheOddsAndTheWeightChanges) {
    start_card("result-grid");
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    CTfmatrix& g = *a->view()->grid();
    CRaceView& v = *a->view();
    // A click on row 0 is a click on the column's heading, which sorts.
    auto header = [&](int col) {
        GridClickInfo info;
        info.col = col;
        info.row = 0;
        v.on_grid_click(info);
    };
    // Horse 8 is the faller: its place becomes the word for a fall and its time a dash.
    int fell = view_row_of(g, 8);
    ASSERT_GT(fell, 0);
    EXPECT_EQ(g.GetViewCaption(fell, 0), "落");
    EXPECT_EQ(g.GetViewCaption(fell, 11), "-");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 1), 11), "1.34.5");
    // 560 in the record is 56 kg in tenths; the whole number keeps two blanks where a half would
    // stand.
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 1), 8), "56  ");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 1), 22), "   3.4");
    // Registered as "  0.0", which is no odds. Horse 5 gets the same dash for its weight change
    // further down.
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 4), 22), "-");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 1), 25), "-12");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 3), 25), "  0");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 4), 25), "+ 4");
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 5), 25), "-");
    // Trend pictures of the shared bitmaps; none outside 1-5.
    char picture[32];
    // A picture is put in a cell as text: two number signs and the bitmap's handle in eight
    // hexadecimal digits.
    std::snprintf(picture, sizeof picture, "##%08X", program->m_bmpTrend[0]->handle());
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 1), 23), picture);
    EXPECT_EQ(g.GetViewCaption(view_row_of(g, 3), 23), "");
    // タイム: the faller last.
    header(11);
    EXPECT_EQ(view_row_of(g, 8), g.GetRowCount() - 1);
    // 単勝: ascending, descending, then the finishing order again.
    header(22);
    EXPECT_EQ(view_row_of(g, 1), 1);
    EXPECT_EQ(view_row_of(g, 4), g.GetRowCount() - 1) << "no odds last";
    header(22);
    // Turning the order round also brings the runner without odds to the front; it is not held at
    // the end as in the ascending sort.
    EXPECT_EQ(view_row_of(g, 4), 1);
    header(22);
    // The third click lifts the sort: shown row and stored row hold the same horse again.
    for (int r = 1; r < g.GetRowCount(); ++r)
        EXPECT_EQ(g.GetViewCaption(r, 2), g.GetCaption(r, 2)) << "row " << r;
    // 増減: -12, -3, 0, +4, then the runner without a body weight.
    header(25);
    std::vector<int> order;
    for (int r = 1; r < g.GetRowCount(); ++r) {
        int h = std::atoi(g.GetViewCaption(r, 2).c_str());
        // Horses 6 to 8 keep the default +02, which falls between horse 3 and horse 4, so they are
        // left out of the list.
        if (h >= 1 && h <= 5) order.push_back(h);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(view_row_of(g, 5), g.GetRowCount() - 1);
    shot(*a, "result_grid_sorted.png");
}

// A column put in the middle of a copy of the table: the columns after it
// move one place and each still shows its own field and hides by its own
// choice.
CareerCell inserted_cell(const ResultRun& r, TrendBitmaps) {
    // The caption is built from the run itself, so the test can tell whether the new column got
    // the right runner on each row.
    CareerCell c;
    c.caption = "新" + std::to_string(r.run.horse_no);
    return c;
}

TEST_F(ResultGrid, AColumnInsertedInTheMiddleLeavesEveryLaterCellItsOwnField) {
    start_card("result-insert");
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    CTfmatrix& g = *a->view()->grid();
    const int n = g.GetColCount();
    ASSERT_EQ(n, 28);
    // The stored captions, heading row included, taken before the grid is filled anew; they are
    // what each moved column is compared with.
    std::vector<std::vector<std::string>> before(static_cast<std::size_t>(g.GetRowCount()));
    for (int r = 0; r < g.GetRowCount(); ++r)
        for (int c = 0; c < n; ++c) before[static_cast<std::size_t>(r)].push_back(g.GetCaption(r, c));

    constexpr int at = 9;  // before Ｂ
    std::vector<ResultColumn> cols(result_columns().begin(), result_columns().end());
    // A copy of a real column, so the settings not named here are those of its neighbour. The
    // option "none" ties it to no position of the choices string; with a position of its own it
    // could be hidden by another column's choice.
    ResultColumn extra = cols[at];
    extra.caption = "新";
    extra.option = tfprefs::ResultSlot::none;
    extra.cell = inserted_cell;
    extra.width = 25;
    cols.insert(cols.begin() + at, extra);
    // Position 4 (ﾀｲﾑ) off; the trend pictures the view gives.
    std::uint32_t trends[5] = {};
    for (std::size_t i = 0; i < 5 && i < program->m_bmpTrend.size(); ++i)
        trends[i] = program->m_bmpTrend[i] ? program->m_bmpTrend[i]->handle() : 0;
    // The zero is in position 4, which was column 11 and is column 12 now that one stands before
    // it.
    fill_result_grid(g, a->view(), cols, a->m_seiseki, "11110111111111111111", trends);
    ASSERT_EQ(g.GetColCount(), n + 1);
    ASSERT_EQ(g.GetRowCount(), static_cast<int>(before.size()));
    for (int r = 0; r < g.GetRowCount(); ++r) {
        const auto& old = before[static_cast<std::size_t>(r)];
        for (int c = 0; c < n + 1; ++c) {
            // Up to column 8 nothing moves, 9 is the new one, and from 10 on a column shows what
            // stood one place to the left.
            std::string want = c < at ? old[static_cast<std::size_t>(c)]
                               : c == at ? (r == 0 ? "新" : "新" + std::to_string(std::atoi(old[2].c_str())))
                                         : old[static_cast<std::size_t>(c - 1)];
            EXPECT_EQ(g.GetCaption(r, c), want) << "row " << r << " column " << c;
        }
    }
    // The sample's first runner: the time one place on, the odds too.
    const int first = [&] {
        for (int r = 1; r < g.GetRowCount(); ++r)
            if (std::atoi(g.GetCaption(r, 2).c_str()) == 1) return r;
        return -1;
    }();
    ASSERT_GT(first, 0);
    EXPECT_EQ(g.GetCaption(0, 12), "タイム");
    EXPECT_EQ(g.GetCaption(first, 12), "1.34.5");
    EXPECT_EQ(g.GetCaption(0, 23), "単勝");
    EXPECT_EQ(g.GetCaption(first, 23), "   3.4");
    // The choice hides its own column, wherever it now stands.
    for (int c = 0; c < n + 1; ++c) EXPECT_EQ(g.GetColWidth(c) == 0, c == 12) << c;
    // The plain cells follow the copy too.
    ResultRun run;
    run.run.horse_no = 7;
    // Odds are kept in tenths, so 1234 shows as 123.4.
    run.odds = 1234;
    EXPECT_EQ(result_cell(cols, at, run, nullptr).caption, "新7");
    EXPECT_EQ(result_cell(cols, 23, run, nullptr).caption, " 123.4");
    // The copy has 29 columns, 0 to 28; asking for 29 gives an empty cell instead of reading past
    // the end.
    EXPECT_EQ(result_cell(cols, 29, run, nullptr).caption, "");
    shot(*a, "result_grid_inserted.png");
}

// Records what the router is asked to open, opening nothing.
std::vector<std::pair<int, std::string>> g_asked;
// The kind is a template argument so that each table row gets its own function. The null it
// returns means no window was made.
template <int Kind>
FramePtr record_open(const OpenRequest& r) {
    g_asked.push_back({Kind, r.code});
    return nullptr;
}

TEST_F(ResultGrid, LinkCellsSendTheirMessagesWithTheirCodes) {
    start_card("result-links");
    CRaceFrame* a = open_result(training_race_code());
    ASSERT_NE(a, nullptr);
    // Works on a copy of the table with three openers replaced; the clicks then go through the
    // real messages and the router up to that last step.
    std::vector<WindowKindRow> kinds(window_kinds().begin(), window_kinds().end());
    for (WindowKindRow& k : kinds) {
        if (k.kind == 1) k.by_code = record_open<1>;
        if (k.kind == 3) k.by_code = record_open<3>;
        if (k.kind == 4) k.by_code = record_open<4>;
    }
    frame().set_kind_table(kinds);
    g_asked.clear();
    CTfmatrix& g = *a->view()->grid();
    // Stored runner 0 stands in grid row 1, below the heading, as nothing has been sorted yet.
    KRaceHorse* h = a->m_seiseki->horse(0);
    // Columns 6, 10 and 26 link to the horse, the jockey and the stable. 2 and 22 are plain cells
    // and must ask for nothing, so five clicks leave three requests.
    for (int col : {6, 10, 26, 2, 22}) {
        GridClickInfo info;
        info.col = col;
        info.row = 1;
        // The click information holds a bare pointer, so the string has to live until the click
        // has been handled.
        std::string data = g.GetDate(1, col);
        info.data = data.c_str();
        a->view()->on_grid_click(info);
    }
    // The real table goes back before the check, while the copy still exists.
    frame().set_kind_table(window_kinds());
    std::vector<std::pair<int, std::string>> want = {{1, h->code}, {3, h->jockeycode}, {4, h->stablecode}};
    EXPECT_EQ(g_asked, want);
}

// --- ResultPages ---------------------------------------------------------------------

TEST_F(ResultPages, PenaltyItemsBeginAtEachBracketFoundCharacterByCharacter) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Text before the first bracket is an item of its own, text without a bracket is one item, and
    // an empty text gives none.
    const Case cases[] = {
        {"", {}},
        {"特になし", {"特になし"}},
        {"【制裁】戒告。【その他】再審査。", {"【制裁】戒告。", "【その他】再審査。"}},
        {"前文。【制裁】戒告。", {"前文。", "【制裁】戒告。"}},
        // "＝" is 81 81: its trail byte before "y" (79) reads as "【" (81 79)
        // byte by byte.
        {"馬＝yの件【制裁】戒告。", {"馬＝yの件", "【制裁】戒告。"}},
        {"＝y", {"＝y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.text));
        EXPECT_EQ(penalty_items(c.text), c.items);
    }
}

TEST_F(ResultPages, TheDevelopmentPageAndItsText) {
    start_card("result-seisai");
    for (const std::string& code : {training_race_code(), kyoto2_code()}) {
        CRaceFrame* f = open_result(code);
        ASSERT_NE(f, nullptr);
        CRaceView* v = f->view();
        auto* page = dynamic_cast<CSeisaiPageWnd*>(v->tab_window(v->tab_index(ResultTab::seisai)));
        ASSERT_NE(page, nullptr);
        // Two items in each race, by different roads: 京都 1R has two brackets, 京都 2R a text before
        // its single one.
        EXPECT_EQ(page->m_items.size(), 2u) << code;
        std::vector<std::string> lines;
        page->get_text(lines);
        KSeiseki& s = *f->m_seiseki;
        EXPECT_EQ(lines[0], "  [展開・制裁等]");
        // The label is padded to ten bytes, so the colons stand under one another.
        EXPECT_EQ(lines[1], line("    %-10s: %s", s.laplabel.c_str(), s.lap.c_str()));
        EXPECT_TRUE(has(lines, "制裁等"));
        EXPECT_TRUE(has(lines, "    " + page->m_items[1]));
        if (code == training_race_code()) {
            EXPECT_TRUE(has(lines, "    発送状況  : ケッカ03号は発走時に躓く"));
            EXPECT_TRUE(has(lines, "                ケッカ05号は出遅れる"));
            EXPECT_TRUE(has(lines, line("    %-10s: %s", s.tukamidashi[0].c_str(), s.tuka[0].c_str())));
            auto t = tables_of(page->page());
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(cell(t[0], 0, 0), s.laplabel);
            EXPECT_EQ(cell(t.back(), 0, 0), "制裁等");
            // The heading and the two items, a row each.
            EXPECT_EQ(t.back()->rows, 3);
            v->select_tab(v->tab_index(ResultTab::seisai));
            shot(*f, "result_seisai.png");
        } else {
            // The item ends just before the real bracket; a cut inside "＝y" would have given a
            // third item.
            EXPECT_EQ(page->m_items[0], "ケッカ01号＝yの件について");
        }
    }
}

TEST_F(ResultPages, TheTrainingBlockReaderAndTheWordTables) {
    // A blank block written field by field at its byte offsets. Replacing as many bytes as are put
    // keeps the length, so the later offsets stay true.
    std::string b(training_block_size, ' ');
    auto put = [&](int at, const std::string& t) { b.replace(static_cast<std::size_t>(at), t.size(), t); };
    put(0, "1");
    put(1, "助手");
    put(9, "20090128");
    put(17, "美浦");
    put(23, "Ｗ");
    put(25, "良");
    // The seven splits take six bytes each from 27 on, 8F first: index 3 is 5F at 45, index 6 is
    // 1F at 63, and the next field follows at 69.
    put(27 + 6 * 3, " 68.2");
    put(27 + 6 * 6, " 12.8");
    put(69, "3");
    put(70, "馬なり");
    put(76, "4");
    put(77, "よく動いた");
    RunTraining t = read_run_training(b.data());
    EXPECT_EQ(t.kind, '1');
    EXPECT_EQ(t.rider, "助手");
    EXPECT_EQ(training_date_text(t), "2009/ 1/28");
    EXPECT_EQ(t.place + t.course + t.going, "美浦Ｗ良");
    EXPECT_EQ(t.splits[3], " 68.2");
    EXPECT_EQ(t.splits[6], " 12.8");
    // A split left blank is read as an empty text, not as its six blanks.
    EXPECT_EQ(t.splits[0], "");
    EXPECT_EQ(t.position, '3');
    EXPECT_EQ(t.leg, "馬なり");
    EXPECT_EQ(t.trend, '4');
    EXPECT_EQ(t.comment, "よく動いた");
    // No date comes as zeros or as blanks; both give ten blanks, the width of "2009/ 1/28", so the
    // columns after it keep their place.
    put(9, "00000000");
    EXPECT_EQ(training_date_text(read_run_training(b.data())), std::string(10, ' '));
    put(9, "        ");
    EXPECT_EQ(training_date_text(read_run_training(b.data())), std::string(10, ' '));
    // A code without a word gives two double-byte blanks, four bytes like the real words, for the
    // same reason.
    const std::pair<char, const char*> kinds[] = {{'0', "前回"}, {'1', "追切"}, {'2', "　　"}, {' ', "　　"}};
    for (auto [c, w] : kinds) EXPECT_STREQ(training_kind_word(c), w) << c;
    const std::pair<char, const char*> trends[] = {{'1', "一変"}, {'2', "平行"}, {'3', "下降"}, {'4', "良化"},
                                                   {'5', "下気"}, {'0', "　　"}, {'9', "　　"}};
    for (auto [c, w] : trends) EXPECT_STREQ(training_trend_word(c), w) << c;
}

TEST_F(ResultPages, TheTrainingPageAndItsTextColumns) {
    start_card("result-training");
    CRaceFrame* f = open_result(training_race_code());
    ASSERT_NE(f, nullptr);
    CRaceView* v = f->view();
    auto* page = dynamic_cast<CResChoukyouPageWnd*>(v->tab_window(v->tab_index(ResultTab::training)));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> lines;
    page->get_text(lines);
    // The title, the heading line and a line for each of the eight runners.
    ASSERT_EQ(lines.size(), 2u + 8u);
    EXPECT_EQ(lines[0], "  [調教情報]");
    const std::string& head = lines[1];
    // Gives an empty text when the line is too short, where substr alone would throw past the end
    // or return less than asked for.
    auto at = [](const std::string& l, std::size_t col, std::size_t n) { return l.size() >= col + n ? l.substr(col, n) : std::string(); };
    EXPECT_EQ(at(head, 4, 4), "馬名");
    EXPECT_EQ(at(head, 35, 6), "騎乗者");
    EXPECT_EQ(at(head, 44, 4), "日付");
    // The splits are seven bytes apart, the first in 71 to 76: the four-byte heading on the right
    // of it starts at 73. 5F is at 92 and 1F at 113, its heading at 115.
    EXPECT_EQ(at(head, 73, 4), "８Ｆ") << "right in its six";
    EXPECT_EQ(at(head, 115, 4), "１Ｆ");
    EXPECT_EQ(at(head, 120, 4), "位置");
    EXPECT_EQ(at(head, 132, 4), "調子");
    auto runner = [&](const char* name) -> std::string {
        for (const std::string& l : lines)
            if (at(l, 4, std::strlen(name)) == name) return l;
        return "";
    };
    std::string r1 = runner("ケッカ01"), r2 = runner("ケッカ02"), r3 = runner("ケッカ03");
    EXPECT_EQ(at(r1, 44, 10), std::string(10, ' ')) << "a date of 0";
    EXPECT_EQ(at(r1, 55, 4), "追切");
    EXPECT_EQ(at(r1, 60, 8), "美浦Ｗ良");
    EXPECT_EQ(at(r1, 92, 5), " 68.2");
    EXPECT_EQ(at(r1, 123, 1), "3");
    EXPECT_EQ(at(r1, 125, 6), "馬なり");
    EXPECT_EQ(at(r1, 132, 4), "一変");
    EXPECT_EQ(r1.substr(137), "日付なしの追切");
    EXPECT_EQ(at(r2, 44, 10), "2009/ 1/25");
    EXPECT_EQ(at(r2, 55, 4), "前回");
    // The trend's four bytes at 132 end the line at 136; a comment would begin at 137 after one
    // blank.
    EXPECT_EQ(r2.size(), 136u) << "no comment";
    EXPECT_EQ(at(r3, 55, 4), "　　");
    EXPECT_EQ(at(r3, 132, 4), "　　");
    // A comment gives the runner's table its second row.
    auto t = tables_of(page->page());
    ASSERT_EQ(t.size(), 8u);
    int rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = t[static_cast<std::size_t>(i)]->rows;
    int with = 0;
    // Counts the tables of two rows. Those of one row are the runners without a comment.
    for (int r : rows) with += r == 2;
    EXPECT_EQ(with, 2) << "ケッカ01 and ケッカ03";
    v->select_tab(v->tab_index(ResultTab::training));
    shot(*f, "result_training.png");
    // A race without runners: no page, no text.
    KSeiseki none(&db(), sapporo_code(13));
    EXPECT_EQ(none.gethorsecount(), 0);
    // Never created as a window: building and text must cope with the sheet alone.
    CResChoukyouPageWnd empty;
    empty.m_seiseki = &none;
    EXPECT_EQ(empty.build(), 0);
    std::vector<std::string> nothing;
    EXPECT_EQ(empty.get_text(nothing), 0);
}

// --- CommentPage ---------------------------------------------------------------------

TEST_F(CommentPage, WrapCutsAtTheWidthBetweenCharacters) {
    // The width is counted in bytes, and the kanji takes two. With 119 letters before it the first
    // line stops at 119 and the kanji begins the next; with 118 it just fills the 120.
    const std::string a120(120, 'a'), kanji = "漢";
    struct Case {
        std::string text;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"", {}},
        {"短い", {4}},
        {a120, {120}},
        {a120 + "b", {120, 1}},
        // The 120th byte starts a double-byte character: it waits.
        {std::string(119, 'a') + kanji + "b", {119, 3}},
        {std::string(118, 'a') + kanji + "b", {120, 1}},
        // A lead byte alone at the end is no character.
        {std::string(125, 'a') + kanji.substr(0, 1), {120, 5}},
        {std::string("ab") + kanji.substr(0, 1), {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::vector<std::string> lines = wrap_text(c.text, 120);
        std::vector<std::size_t> sizes;
        std::string joined;
        for (const std::string& l : lines) {
            sizes.push_back(l.size());
            joined += l;
        }
        EXPECT_EQ(sizes, c.sizes);
        // The sizes alone would not show a changed byte: the lines put together must be the
        // beginning of the text, all of it but for a lone lead byte.
        EXPECT_EQ(joined, c.text.substr(0, joined.size()));
    }
    // The horse's prefix comes off in horse mode.
    EXPECT_EQ(wrap_text("テスト号……次走へ", 120, "テスト号……"), (std::vector<std::string>{"次走へ"}));
    EXPECT_TRUE(wrap_text("テスト号……", 120, "テスト号……").empty());
    EXPECT_EQ(wrap_text("別の馬……次走へ", 120, "テスト号……"), (std::vector<std::string>{"別の馬……次走へ"}));
    // The title leaves out a race number of 30 or more.
    KRaceHorse run(nullptr);
    run.date = 20090201;
    run.kaisai = "1回京都2日目";
    run.racename = "テスト";
    run.raceno = 11;
    EXPECT_EQ(comment_title(run), "2009/02/01 1回京都2日目 11R テスト");
    run.raceno = 30;
    EXPECT_EQ(comment_title(run), "2009/02/01 1回京都2日目 テスト");
}

TEST_F(CommentPage, RaceModeBlocksAndTheirText) {
    start_card("result-comments");
    CRaceFrame* f = open_result(training_race_code());
    ASSERT_NE(f, nullptr);
    CRaceView* v = f->view();
    EXPECT_TRUE(v->has_comments());
    EXPECT_FALSE(v->has_memos());
    auto* page = dynamic_cast<CRaceCommentPageWnd*>(v->tab_window(v->tab_index(ResultTab::comments)));
    ASSERT_NE(page, nullptr);
    const int L = page->line_height();
    auto b = page->blocks();
    ASSERT_EQ(b.size(), 2u);
    // The first box stands 4 below the top; a box is its lines and 5 more, and the next starts one
    // pixel below it.
    EXPECT_EQ(b[0].y, 4);
    EXPECT_EQ(b[0].height, L + 5);
    EXPECT_EQ(b[1].y, 4 + L + 5 + 1);
    // In race mode there are no titles; -1 says so.
    EXPECT_EQ(b[0].title_y, -1);
    // The second box ends at 2 x (L + 5) + 5, and a margin of 4 follows below: 2 x (L + 5) + 1 +
    // 8.
    EXPECT_EQ(page->content_height(), 2 * (L + 5) + 1 + 8);
    std::vector<std::string> lines;
    page->get_text(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"  [騎手コメント]", "", "   三番の騎手のコメントです。", "",
                                                "   七番の騎手のコメントです。"}));
    v->select_tab(v->tab_index(ResultTab::comments));
    shot(*f, "result_comments.png");
}

TEST_F(CommentPage, HorseModeTitlesNewestFirstWithoutThePrefix) {
    start_card("result-horse-memos");
    KSeiseki k2(&db(), kyoto2_code());
    ASSERT_GT(k2.gethorsecount(), 0);
    std::string code;
    // Looked up by horse number, because the sheet's order need not be that of the numbers. Number
    // 1 of 京都 2R is the memo horse.
    for (int i = 0; i < k2.gethorsecount(); ++i)
        if (k2.horse(i)->umaban == 1) code = k2.horse(i)->code;
    // Must live as long as the page that shows it; declared before the page, it is destroyed after
    // it.
    KHorse horse(&db(), code);
    ASSERT_GT(horse.searchrace(), 1);
    CRaceView* v = open_result(kyoto2_code())->view();
    CRaceCommentPageWnd page;
    ASSERT_TRUE(page.create(v, ui::ws::child, {0, 0, 400, 300}, "", IDC_HORSE_MEMOS, 0));
    page.set_horse(&horse, 0);
    const int L = page.line_height();
    std::vector<std::string> lines;
    page.get_text(lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  [次走へのメモ]");
    // Both runs of the day: one memo with its text, one of the prefix alone.
    int titles = 0;
    bool text = false;
    for (const std::string& l : lines) {
        // A search that may match at position 0 alone: the line has to begin with the title's
        // date.
        if (l.rfind("   2009/02/01 ", 0) == 0) ++titles;
        if (l == "   次走は距離を延ばして。") text = true;
        EXPECT_EQ(l.find("……"), std::string::npos) << u8(l);
    }
    EXPECT_EQ(titles, 2) << ::testing::PrintToString(lines);
    EXPECT_TRUE(text);
    // The day's two runs are the newest: the first two entries (the horse's
    // older runs of the world follow with their own memos).
    auto b = page.blocks();
    ASSERT_GE(b.size(), 2u);
    // With titles a block is the title, its box L + 1 lower, and the next title 2 below the end of
    // that box.
    EXPECT_EQ(b[0].title_y, 4);
    EXPECT_EQ(b[0].y, 4 + L + 1);
    EXPECT_EQ(b[1].title_y, b[0].y + b[0].height + 2);
    // Both runs have the same date, so either may come first; sorting leaves the order open. An
    // empty box is 5 high, one line of memo makes it L + 5.
    std::vector<int> heights = {b[0].height, b[1].height};
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<int>{5, L + 5})) << "the prefix alone leaves an empty box";
    EXPECT_EQ(page.content_height(), b.back().y + b.back().height + 4);
}

TEST_F(CommentPage, ScrollsOnlyWhenTheContentDoesNotFit) {
    start_card("result-comment-scroll");
    CRaceFrame* f = open_result(training_race_code());
    ASSERT_NE(f, nullptr);
    CRaceView* v = f->view();
    v->select_tab(v->tab_index(ResultTab::comments));
    auto* page = dynamic_cast<CRaceCommentPageWnd*>(v->tab_window(v->tab_index(ResultTab::comments)));
    ASSERT_NE(page, nullptr);
    using namespace ui;
    // Fits: no bars, scrolling ignored, no focus, no arrow keys.
    page->move({0, 0, 2000, 1000});
    guitest::app().process_events();
    EXPECT_FALSE(page->can_scroll());
    page->send(msg::vscroll, make_wparam(sb::line_down, 0));
    EXPECT_EQ(page->scroll_pos(sb::vert), 0);
    EXPECT_EQ(page->send(msg::get_dlg_code), 0);
    // Focus is put elsewhere first, so the click would be seen to take it.
    v->set_focus();
    page->send(msg::lbutton_down, 0, make_long(10, 10));
    EXPECT_NE(Window::focus(), page);
    // Small: both bars, the wheel's 48 and 96 pixels, Shift across.
    page->move({0, 0, 200, 20});
    guitest::app().process_events();
    ASSERT_TRUE(page->is_scrollable(sb::vert));
    ASSERT_TRUE(page->is_scrollable(sb::horz));
    int lo = 0, hi = 0;
    page->scroll_range(sb::vert, lo, hi);
    EXPECT_EQ(hi, page->content_height());
    EXPECT_NE(page->send(msg::get_dlg_code), 0);
    page->send(msg::lbutton_down, 0, make_long(10, 10));
    EXPECT_EQ(Window::focus(), page);
    // The keys go in the low word and the turn in the high one; -120 is one notch towards the
    // user, which scrolls down or to the right.
    auto wheel = [&](int delta, unsigned keys) {
        page->send(msg::mouse_wheel, make_wparam(static_cast<int>(keys), delta), make_long(10, 10));
    };
    // Starts from the middle, so that the wheel has room both ways and no step is cut short at an
    // end.
    page->send(msg::hscroll, make_wparam(sb::thumb_position, 300));
    ASSERT_EQ(page->scroll_pos(sb::horz), 300);
    wheel(-120, mk::shift);
    EXPECT_EQ(page->scroll_pos(sb::horz), 348);
    // Control doubles the step from 48 to 96: 348 goes back to 252.
    wheel(120, mk::shift | mk::control);
    EXPECT_EQ(page->scroll_pos(sb::horz), 348 - 96);
    page->send(msg::vscroll, make_wparam(sb::bottom, 0));
    // The range runs to the full content height, but the last position is a window's height less,
    // where the end of the content meets the lower edge.
    EXPECT_EQ(page->scroll_pos(sb::vert), page->content_height() - page->client_rect().height());
    page->send(msg::vscroll, make_wparam(sb::top, 0));
    EXPECT_EQ(page->scroll_pos(sb::vert), 0);
    wheel(-120, 0);
    // On a short content the end may come before 48, and the position stops there.
    EXPECT_EQ(page->scroll_pos(sb::vert), std::min(48, page->content_height() - page->client_rect().height()));
}

// --- ResultPrint ---------------------------------------------------------------------

TEST_F(ResultPrint, TheSummaryThenTheGridOrThePagesText) {
    start_card("result-print");
    CRaceFrame* f = open_result(training_race_code());
    ASSERT_NE(f, nullptr);
    CRaceView* v = f->view();
    // The tab is chosen first, since what is printed after the summary depends on it. Each call
    // prints to its own file and returns the text of that file.
    auto print = [&](ResultTab tab, const std::string& name) {
        v->select_tab(v->tab_index(tab));
        fs::path p = pdf(name);
        run(reinterpret_cast<CDenmaFrame*>(f), ID_FILE_PRINT);
        EXPECT_TRUE(fs::exists(p)) << name;
        return pdf_text(p);
    };
    std::string t = print(ResultTab::grid, "result_grid.pdf");
    EXPECT_NE(t.find(u8("成績")), std::string::npos);
    EXPECT_NE(t.find(u8(f->m_seiseki->kaisai)), std::string::npos) << t;
    EXPECT_NE(t.find(u8("[成績]")), std::string::npos);
    EXPECT_NE(t.find(u8("単勝")), std::string::npos);
    EXPECT_NE(t.find(u8("馬名")), std::string::npos);
    EXPECT_NE(t.find(u8("ケッカ08")), std::string::npos);
    const TextGridPrintJob& job = v->print_job();
    // The grid starts on the page numbered like the last text page or on the one after it; the
    // next line ties the first case to the grid being printed with an offset, below the text.
    EXPECT_EQ(job.first_grid_page() == job.text_pages() || job.first_grid_page() == job.text_pages() + 1, true);
    EXPECT_EQ(job.first_grid_page() == job.text_pages(), v->grid()->IsPrintOffset() != 0);
    // A picture of the first page at 60 dots per inch, for looking at; no check depends on it.
    guitest::run("pdftoppm -r 60 -f 1 -l 1 -png -singlefile '" +
                 (guitest::artefact_dir("desk-results") / "result_grid.pdf").string() + "' '" +
                 (guitest::artefact_dir("desk-results") / "result_grid_print").string() + "'");
    // As the window layer's earlier PDF writer printed it.
    pdfref::expect_like(guitest::artefact_dir("desk-results") / "result_grid.pdf",
                        fs::path(TURFORA_TEST_DIR) / "reference" / "result_grid.pdf");
    t = print(ResultTab::seisai, "result_seisai.pdf");
    EXPECT_NE(t.find(u8("[展開・制裁等]")), std::string::npos);
    EXPECT_NE(t.find(u8("【その他】")), std::string::npos);
    // 0 says that no grid was printed: the page's text has taken its place.
    EXPECT_EQ(v->print_job().first_grid_page(), 0);
    t = print(ResultTab::training, "result_training.pdf");
    EXPECT_NE(t.find(u8("[調教情報]")), std::string::npos);
    EXPECT_NE(t.find(u8("日付なしの追切")), std::string::npos);
    t = print(ResultTab::comments, "result_comments.pdf");
    EXPECT_NE(t.find(u8("[騎手コメント]")), std::string::npos);
    EXPECT_NE(t.find(u8("七番の騎手のコメントです。")), std::string::npos);
}

}  // namespace
