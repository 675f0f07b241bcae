// The race and result totals of a search (kinds 11 and 12): the plain cells
// and lines (TotalsCells), the race totals window over real race searches
// (RaceTotalWindow) and the result totals window over runner searches
// given their runs (ResultTotalWindow), with the real main frame and its
// extension box. The world holds 5158 races and 61735 runs, so the limits
// of 4000 races and 10000 runs are reached with real rows. Pictures and
// PDFs in artefacts/desk-totals/.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>

#include <optional>
#include <cstring>
#include <map>
#include <set>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KRaceList.h"
#include "tfcore/KRaceTotalEx.h"
#include "tfcore/KResultTotal.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchRaceHorse.h"
// clang-format off
#include "desk_fixture.h"
// clang-format on
#include <QApplication>
#include <QTest>
#include <QWindow>

#include "page_impl.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/join.h"
#include "tflogic/race_search.h"
#include "tflogic/scp.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;
using namespace desktest;
using namespace tfdesk;

fs::path artefacts() { return guitest::artefact_dir("desk-totals"); }

// Pending events run first so that layout and painting are done before the window is grabbed. Qt
// picks the picture format from the suffix of the name, and a file that cannot be written gives
// false, which the tests expect not to see.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
}

// Rows of a query on the test's copy of the database, as texts.
std::vector<std::vector<std::string>> sql(const fs::path& db, const std::string& q) {
    // An open or prepare that fails gives the same empty result as a query without rows, so
    // callers check the size before they index. An UPDATE can be passed too: its first step
    // finishes the work and yields no row.
    std::vector<std::vector<std::string>> out;
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return out;
    // The program under test has the same file in use, so a lock it holds is waited out for up to
    // five seconds instead of failing at once.
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                // SQLite gives a null pointer for a NULL column. It becomes an empty text here, so
                // a caller cannot tell NULL from an empty string.
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(std::move(row));
        }
    }
    // The statement has to be finalized before the close, because sqlite3_close refuses a
    // connection with live statements. After a failed prepare st is still null, which
    // sqlite3_finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// --- plain ---------------------------------------------------------------------------

TEST(TotalsCells, PayoutCellsAndPrintedColumnsOfPaidAndUnpaidKinds) {
    // No database is needed: the payouts are filled by hand and the functions under test just
    // format them.
    KRaceTotalEx t(nullptr);
    for (int k = 0; k < KRaceTotalEx::kinds; ++k) {
        // The amounts differ by kind (100, 101, 102 and so on), so a cell or printed column that
        // took its neighbour's kind would show the wrong number.
        t.payout[k].count = 3;
        t.payout[k].low = 100 + k;
        t.payout[k].high = 9000 + k;
        t.payout[k].sum = 500 + k;  // the average after exec
    }
    t.payout[2].count = 0;  // 枠連 unpaid: printed anyway
    t.payout[7].count = 0;  // ３連単 unpaid: ten spaces
    // The second argument picks the figure: 0 the lowest payout, 1 the highest, 2 the average.
    EXPECT_EQ(payout_cell(t.payout[0], 0), "100円");
    EXPECT_EQ(payout_cell(t.payout[0], 1), "9000円");
    EXPECT_EQ(payout_cell(t.payout[0], 2), "500円");
    // The high amount of kind 7 is still 9007 here. The blank comes from its count of 0, not from
    // an amount of zero.
    EXPECT_EQ(payout_cell(t.payout[7], 1), " ");
    std::vector<std::string> lines;
    race_total_payout_lines(t, lines);
    // The five lines are the kind names, the lowest, highest and average payouts, and a closing
    // line of one space.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "              単勝      複勝      枠連      馬連     ワイド    馬単      ３連複      ３連単  ");
    // Each amount fills ten bytes: five spaces, three digits and the two-byte 円. Kind 2 has a
    // count of 0 and still prints 102円, while kind 7 gives ten spaces, so the line keeps its
    // width.
    std::string want = "  最低配当:     100円     101円     102円     103円     104円     105円     106円" +
                       std::string(10, ' ');
    EXPECT_EQ(lines[1], want);
    // Eleven bytes are two spaces, four characters of two bytes and the colon. The cut relies on
    // the double-byte code page of these texts.
    EXPECT_EQ(lines[3].substr(0, 11), "  平均配当:");
    EXPECT_EQ(lines[4], " ");
}

TEST(TotalsCells, StatisticsCellsHeaderRowsRatesAndOutside) {
    KRaceTotalEx t(nullptr);
    // As the race totals fill a row: 5 wins, 3 seconds, 2 thirds, 10 others
    // of 20 runs, the rates in the totals' own order.
    KTotalRow& r = t.ninki[2];
    // Indices 0 to 3 are wins, seconds, thirds and others. The rate cells are worked out from
    // these counts, so calc_ex has to follow the assignments.
    r[0] = 5, r[1] = 3, r[2] = 2, r[3] = 10;
    r.calc_ex();
    // Grid 0 is by bracket, 1 by horse number, 2 by popularity. Row 0 is the header, so grid row 3
    // shows ninki[2]. A rate's data is its sort key, tenths of a percent padded to ten digits: 5
    // of 20 runs is 25.0% and "0000000250", so that comparing texts gives the order of the
    // numbers. The last three cases lie outside: row 19 of 18 popularities, row 9 of 8 brackets,
    // and column 10 where the last is 9. They stay empty with format 0.
    struct Case {
        int grid, row, col;
        const char* caption;
        const char* data;
        int align;
    };
    // By hand: 勝率 5/20, 連対率 8/20, 複勝率 10/20, ２着率 3/20, ３着率 2/20.
    const Case cases[] = {
        {0, 0, 0, "枠", "", 1},    {1, 0, 0, "馬", "", 1},     {2, 0, 0, "人気", "", 1}, {2, 0, 6, "連対率", "", 1},
        {2, 3, 0, " 3", "", 1},   {2, 3, 1, "5", "", 2},      {2, 3, 4, "10", "", 2},
        {2, 3, 5, "25.0%", "0000000250", 2},                   {2, 3, 6, "40.0%", "0000000400", 2},
        {2, 3, 7, "50.0%", "0000000500", 2},                   {2, 3, 8, "15.0%", "0000000150", 2},
        {2, 3, 9, "10.0%", "0000000100", 2},
        {2, 19, 1, "", "", 0},    {0, 9, 1, "", "", 0},       {2, 3, 10, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grid) + "/" + std::to_string(c.row) + "/" + std::to_string(c.col));
        // A fresh request for each case keeps an answer left from the case before from passing for
        // this one, which matters for the cells that are answered with nothing.
        GridCellRequest rq;
        rq.row = c.row;
        rq.col = c.col;
        race_stats_cell(c.grid, &t, rq);
        EXPECT_EQ(rq.caption, c.caption);
        EXPECT_EQ(rq.data, c.data);
        EXPECT_EQ(rq.format, c.align);
        EXPECT_EQ(rq.link, 0) << "no statistics cell opens anything";
    }
}

TEST(TotalsCells, ACategoryCellPastTheRowsIsAnsweredEmpty) {
    // This total has not been executed and so has no rows; grid row 5 is past the end. The request
    // starts with old texts to prove that they are overwritten and not just left alone.
    KResultTotal t(nullptr);
    GridCellRequest rq;
    rq.row = 5;
    rq.col = 1;
    rq.caption = "stale";
    rq.data = "stale";
    category_cell(t, 3, true, rq);
    EXPECT_EQ(rq.caption, "");
    EXPECT_EQ(rq.data, "");
    EXPECT_EQ(rq.format, 2);
    EXPECT_EQ(rq.link, 0);
    // Row 0 is answered from the column table, so the header has its caption even when the total
    // holds no rows.
    GridCellRequest head;
    head.row = 0;
    head.col = 6;
    category_cell(t, 3, true, head);
    EXPECT_EQ(head.caption, "勝率");
}

// Column 0 sorts differently when its names are links; the other columns go by what their data
// holds. Columns 2 and 5 carry plain counts such as "3" or "20" and get kind 1, while 1, 6 and 10
// carry zero-padded keys and get kind 2.
TEST(TotalsCells, CategorySortKindsAndMinimumCounts) {
    struct Sort {
        int col;
        bool linked;
        int kind;
    };
    for (const Sort& s : {Sort{0, true, 0}, Sort{0, false, 2}, Sort{1, true, 2}, Sort{2, false, 1}, Sort{5, true, 1},
                          Sort{6, false, 2}, Sort{10, true, 2}})
        EXPECT_EQ(category_sort_kind(s.col, s.linked), s.kind) << s.col;
    // Blanks around the number are accepted, but the rest of the text must be a whole number of at
    // least 1: "3x" is refused and not read as 3.
    struct Count {
        const char* text;
        bool ok;
        int value;
    };
    for (const Count& c : {Count{"3", true, 3}, Count{" 12 ", true, 12}, Count{"0", false, 0}, Count{"-2", false, 0},
                           Count{"abc", false, 0}, Count{"", false, 0}, Count{"3x", false, 0}}) {
        int v = 0;
        EXPECT_EQ(read_min_count(c.text, v), c.ok) << c.text;
        // The value is compared for accepted texts alone; what a refusal leaves in v is not part
        // of the test.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// A column put in the middle of a copy of a totals table: the columns after
// it move one place and each still shows its own field.
void inserted_totals_cell(const TotalsRow& r, GridCellRequest& rq) {
    // The row's number goes into the text, so grid row 3 shows 新3, and a cell drawn for the wrong
    // row would be noticed.
    rq.caption = "新" + std::to_string(r.number);
    rq.data = "new";
}

// Copies the table and puts the new column before index at, which may not exceed the table's size.
// The program's own table is left as it was, so the other tests see the usual columns.
std::vector<TotalsColumn> with_inserted(std::span<const TotalsColumn> table, std::size_t at) {
    std::vector<TotalsColumn> cols(table.begin(), table.end());
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at),
                TotalsColumn{"新", 30, false, 0, false, inserted_totals_cell});
    return cols;
}

TEST(TotalsCells, AColumnInsertedInTheMiddleOfTheStatisticsLeavesEveryLaterCellItsOwnField) {
    KRaceTotalEx t(nullptr);
    KTotalRow& r = t.ninki[2];
    r[0] = 5, r[1] = 3, r[2] = 2, r[3] = 10;
    r.calc_ex();
    // This overload takes the columns as an argument, so a cell is found through the table's entry
    // and not through a fixed column number. Old column 3 now answers at 4, old column 9 at 10.
    const std::vector<TotalsColumn> cols = with_inserted(race_stats_columns(), 3);  // before ３着
    ASSERT_EQ(cols.size(), race_stats_columns().size() + 1);
    // By hand, row 3 of the popularity grid after the insertion: 5 wins, 3
    // seconds, the new column, 2 thirds, 10 others, then 勝率 5/20, 連対率
    // 8/20, 複勝率 10/20, ２着率 3/20, ３着率 2/20.
    const char* const head[] = {"人気", "１着", "２着", "新", "３着", "着外", "勝率", "連対率", "複勝率", "２着率", "３着率"};
    const char* const row3[] = {" 3", "5", "3", "新3", "2", "10", "25.0%", "40.0%", "50.0%", "15.0%", "10.0%"};
    const char* const data3[] = {"", "", "", "new", "", "", "0000000250", "0000000400", "0000000500", "0000000150",
                                 "0000000100"};
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        // The row keeps its default here, which asks for the header; the second request below asks
        // for row 3 of the same column.
        GridCellRequest h;
        h.col = c;
        race_stats_cell(cols, 2, &t, h);
        EXPECT_EQ(h.caption, head[c]);
        GridCellRequest d;
        d.col = c;
        d.row = 3;
        race_stats_cell(cols, 2, &t, d);
        EXPECT_EQ(d.caption, row3[c]);
        EXPECT_EQ(d.data, data3[c]);
    }
    // One past the copy is nothing.
    GridCellRequest past;
    // The copy has eleven columns, 0 to 10, so column 11 is the first one outside it.
    past.col = static_cast<int>(cols.size());
    past.row = 3;
    race_stats_cell(cols, 2, &t, past);
    EXPECT_EQ(past.caption, "");
}

// A category total with one row of its own.
class OneCategoryRow : public KResultTotal {
public:
    // The base class gets no database: the row is filled by the test and handed out by the
    // override.
    OneCategoryRow() : KResultTotal(nullptr) {}
    // Index 0 is grid row 1. The null for other indices stands for the end of the rows, and the
    // row returned belongs to this object.
    KResultTotalRec* getresult(int i) override { return i == 0 ? &row : nullptr; }
    KResultTotalRec row;
};

TEST(TotalsCells, AColumnInsertedInTheMiddleOfTheCategoryGridLeavesEveryLaterCellItsOwnField) {
    OneCategoryRow t;
    KResultTotalRec& x = t.row;
    x.label = "騎手A";
    x.code = "01234";
    x.kind = 2;
    // The rates are set by hand and not calculated, so the test covers the cells alone. They are
    // in tenths of a percent of the 20 runs: 4 wins give 200, the first two 7 of 20 give 350, the
    // first three 9 of 20 give 450, 3 seconds 150 and 2 thirds 100.
    x.first = 4, x.second = 3, x.third = 2, x.other = 11, x.total = 20;
    x.winrate = 200, x.renrate = 350, x.fukurate = 450, x.secondrate = 150, x.thirdrate = 100;
    const std::vector<TotalsColumn> cols = with_inserted(category_columns(), 5);  // before 総数
    ASSERT_EQ(cols.size(), category_columns().size() + 1);
    const char* const head[] = {"",     "１着",   "２着",   "３着",   "着外",  "新",
                                "総数", "勝率",   "連対率", "複勝率", "２着率", "３着率"};
    const char* const row1[] = {"騎手A", "4",     "3",     "2",     "11",    "新1",
                                "20",    "20.0%", "35.0%", "45.0%", "15.0%", "10.0%"};
    // The key of the wins column is five ten-digit fields in a row: 4 wins, 3 seconds, 2 thirds,
    // 11 others, 20 runs. A text sort by wins therefore settles ties by the seconds, then the
    // thirds and so on. The next three counts and the total have plain numbers, the rates padded
    // ones.
    const char* const data1[] = {"01234", "00000000040000000003000000000200000000110000000020", "3", "2", "11", "new",
                                 "20", "0000000200", "0000000350", "0000000450", "0000000150", "0000000100"};
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        GridCellRequest d;
        d.col = c;
        d.row = 1;
        category_cell(cols, t, 3, true, d);
        EXPECT_EQ(d.caption, row1[c]);
        EXPECT_EQ(d.data, data1[c]);
        EXPECT_EQ(d.link, c == 0 ? 1 : 0) << "only the jockey's name opens the jockey";
        // The first header caption depends on the category and not on the column table, so the
        // empty text in head[0] is just a place holder and is not compared.
        if (c == 0) continue;  // the category's own name
        GridCellRequest h;
        h.col = c;
        category_cell(cols, t, 3, true, h);
        EXPECT_EQ(h.caption, head[c]);
    }
}

// --- windows -------------------------------------------------------------------------

class Totals : public DeskTest {
protected:
    // A fatal assertion inside start returns from start alone. The check stops the frame from
    // being shown after such a failure, and the tests repeat it after this call for the same
    // reason.
    void start_totals(const std::string& name) {
        start(name);
        if (HasFatalFailure()) return;
        frame().show();
    }
    // The test's own copy of the database; it is read with SQLite in spite of its suffix.
    fs::path db() const { return folder->root / "dbf" / "zq3db.mdb"; }

    // A race-search result window over the search (the window adopts it).
    CFindFrame* race_window(std::unique_ptr<KSearchDetailRace> s) {
        auto f = std::make_unique<CFindFrame>();
        // Stands in for a search made through the dialogs: kind, title and condition kind are
        // filled in as the totals command expects to find them in a race-search result.
        f->m_kind = 17;
        f->m_title = "成績検索結果";
        f->condition_kind = 4;
        // The count has to be read before the next line moves the search away.
        f->hit_count = s->getracecount();
        f->race_result = std::move(s);
        if (!f->create_child(frame(), frame().child_style(), frame().default_child_rect())) return nullptr;
        guitest::app().process_events();
        // A frame that was created lives on with its window, so the pointer gives it up. When the
        // creation failed, the return above deletes the frame together with the search it took
        // over.
        return f.release();
    }
    // The same for a runner search: another kind and title, the count from get_list_cnt, and the
    // search kept in career_result, where the minimum-count test looks it up again.
    CFindFrame* career_window(std::unique_ptr<KSearchRaceHorse> s) {
        auto f = std::make_unique<CFindFrame>();
        f->m_kind = 18;
        f->m_title = "戦歴検索結果";
        f->condition_kind = 0;
        f->hit_count = s->get_list_cnt();
        f->career_result = std::move(s);
        if (!f->create_child(frame(), frame().child_style(), frame().default_child_rect())) return nullptr;
        guitest::app().process_events();
        return f.release();
    }
    // A race search by dates, racecourses and race numbers.
    std::unique_ptr<KSearchDetailRace> race_search(int from, int to, int places, int first, int last) {
        auto s = std::make_unique<KSearchDetailRace>(&program->m_db);
        // The braces set the whole structure to zero, so conditions that are not named below do
        // not narrow the search. Tests that want whole days also pass 0 for the places and the
        // race numbers.
        tagKDetailRaceInfo info{};
        info.dates.datefrom = from;
        info.dates.dateto = to;
        info.dates.places = places;
        info.dates.racenofrom = first;
        info.dates.racenoto = last;
        // Both calls report failure by a negative number. The caller gets null then and must
        // assert the pointer before using it.
        if (s->setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0) < 0) return nullptr;
        if (s->search() < 0) return nullptr;
        return s;
    }
    template <class F>
    F* newest() {
        // The last match in the frame's list wins, which takes the list to be in the order of
        // opening. Null means that no such window is open, and the tests use that to show that a
        // command opened nothing or that a window has closed.
        F* found = nullptr;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<F*>(c)) found = f;
        return found;
    }
    void run_on(CZqFrame* f, int id) {
        // The command goes to the main frame, which acts on its active child. So f is activated
        // first, and the events are run to let the activation settle before the command, and again
        // to let the new window finish.
        frame().mdi_activate(f);
        guitest::app().process_events();
        frame().run_command(id);
        guitest::app().process_events();
    }
    // Null when the frame has no extension box.
    CExtBox* box() { return dynamic_cast<CExtBox*>(frame().get_extbox()); }
    // The runs of the first races of the world, n of them (a runner search
    // given exactly these records).
    std::unique_ptr<KSearchRaceHorse> runs(int n) {
        // By the world's figures a race has about 12 runs (61735 over 5158), so 1500 races give
        // some 17,900, enough for the 10001 that the limit test asks for. The order by race code
        // makes the choice the same each time.
        auto codes = sql(db(), "select RACECD from ZQSEI1 order by RACECD limit 1500");
        void* list = alloc_data(12, static_cast<int>(codes.size()));
        for (std::size_t i = 0; i < codes.size(); ++i)
            std::memcpy(static_cast<char*>(list) + i * 12, codes[i][0].data(), 12);
        // The race codes are joined to their records, and the run records are taken out of the
        // join. Each block is released as soon as the next one has been made from it.
        void* joins = get_race2dt(list);
        release_data(list);
        auto* all = static_cast<unsigned char*>(get_otherdata(joins, 5));
        release_data(joins);
        // Too few runs give null and not a shorter list, because the limit tests depend on the
        // exact number.
        if (!all || get_rec_size(all) < n) {
            release_data(all);
            return nullptr;
        }
        // A run record is 659 bytes. The first n are copied into a block of their own, since the
        // search takes its count from the size of the block it is given.
        void* mine = alloc_data(659, n);
        std::memcpy(mine, all, static_cast<std::size_t>(n) * 659);
        release_data(all);
        auto s = std::make_unique<KSearchRaceHorse>(&program->m_db);
        // setzoldata answers the number of records it took; another number than n counts as a
        // failure.
        if (s->setzoldata(static_cast<_tagRACERHREC*>(mine)) != n) return nullptr;
        return s;
    }
};

// The race-number range over whole course-days that the world holds exactly
// n races for: racecourse set, dates, first and last race.
struct RaceRange {
    // places is a set of bits, one for each racecourse; from and to are dates as yyyymmdd numbers.
    // Both ends of the dates and of the race numbers are included.
    int places = 0, from = 0, to = 0, first = 0, last = 0;
};
// Finds a search with a known number of hits, so the limit can be tested with a real search and
// not with a made-up list. A race code starts with two digits of racecourse, eight of date and two
// of race number, which the query takes apart.
std::optional<RaceRange> range_of(const fs::path& db, int n) {
    auto rows = sql(db, "select substr(RACECD,1,2), substr(RACECD,3,8), cast(substr(RACECD,11,2) as int) from ZQSEI1");
    std::vector<std::string> dates;
    for (auto& r : rows) dates.push_back(r[1]);
    // The dates are eight digits each, so the order of the texts is the order of the days. Doubles
    // are removed to leave one entry for each race day.
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    // Races by racecourse, day and race number.
    std::vector<std::array<std::array<int, 13>, 10>> count(dates.size());
    for (auto& r : rows) {
        int code = std::atoi(r[0].c_str()), race = std::atoi(r[2].c_str());
        // Values outside the ten racecourses and twelve races would index past the arrays. Race
        // numbers are used as they are, so slot 0 of the thirteen stays unused.
        if (code < 0 || code > 9 || race < 1 || race > 12) continue;
        // The day is sure to be found, since dates was built from these same rows.
        auto d = std::lower_bound(dates.begin(), dates.end(), r[1]) - dates.begin();
        ++count[static_cast<std::size_t>(d)][static_cast<std::size_t>(code)][static_cast<std::size_t>(race)];
    }
    // Places as the search numbers them: bit 0 札幌 .. bit 9 小倉, codes 08 09 06 07 04 05 02 00 01 03.
    static const int bit_of_code[10] = {7, 8, 6, 9, 4, 5, 2, 3, 0, 1};
    // The search goes through 1023 sets of racecourses and, for each, the 78 spans of race
    // numbers, wide spans first. The first combination with a run of days that adds up to n is
    // returned. per holds the races of each day for the combination being tried and is filled anew
    // each time.
    std::vector<int> per(dates.size());
    for (int mask = 1; mask < 1024; ++mask)
        for (int a = 1; a <= 12; ++a)
            for (int b = 12; b >= a; --b) {
                for (std::size_t d = 0; d < dates.size(); ++d) {
                    per[d] = 0;
                    for (int code = 0; code < 10; ++code)
                        if (mask & (1 << bit_of_code[code]))
                            for (int r = a; r <= b; ++r)
                                per[d] += count[d][static_cast<std::size_t>(code)][static_cast<std::size_t>(r)];
                }
                // The days i..j of exactly n races (counts are never negative).
                int sum = 0;
                // A window of days slides forward: j is one past its last day, and days are added
                // until the sum reaches n. If it overshoots, day i is dropped and the next start
                // is tried. With n = 40 and days of 24, 12 and 28 races, the first start gives 24,
                // 36, 64; dropping 24 leaves 40, so the second and third days are the answer.
                for (std::size_t i = 0, j = 0; i < dates.size(); ++i) {
                    while (j < dates.size() && sum < n) sum += per[j++];
                    // j > i rules out an empty window, which would match n = 0 and make j - 1
                    // point before the first day of the window.
                    if (sum == n && j > i)
                        return RaceRange{mask, std::atoi(dates[i].c_str()), std::atoi(dates[j - 1].c_str()), a, b};
                    sum -= per[i];
                }
            }
    // The caller has to assert the result, since the world may hold no such range.
    return std::nullopt;
}

TEST_F(Totals, RaceTotalWindowExactlyTheLimitOpensWithTheSearchsPayouts) {
    start_totals("totals-4000");
    ASSERT_FALSE(HasFatalFailure());
    auto range = range_of(db(), race_total_limit);
    ASSERT_TRUE(range) << "the world holds no range of exactly 4000 races";
    auto s = race_search(range->from, range->to, range->places, range->first, range->last);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getracecount(), race_total_limit);
    // The same races by SQL: the 単勝 payouts (combination, amount).
    std::vector<std::string> codes;
    // The codes are collected now, because the search moves into the result window below and is
    // out of this test's reach afterwards.
    for (int i = 0; i < s->getracecount(); ++i) codes.push_back(s->result(i)->getcode());
    CFindFrame* find = race_window(std::move(s));
    ASSERT_NE(find, nullptr);
    run_on(find, ID_RACE_TOTAL);
    auto* t = newest<CRaceTotalFrame>();
    ASSERT_NE(t, nullptr) << "4000 races open";
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(t->m_kind, 11);
    EXPECT_EQ(t->m_title, "レース集計");
    EXPECT_EQ(t->hit_count, race_total_limit);
    EXPECT_EQ(t->totals()->getdata(), nullptr) << "the race copy is freed once listed";
    ASSERT_NE(t->view(), nullptr);
    CTfmatrix* races = t->view()->grid(0);
    ASSERT_NE(races, nullptr);
    // One row more than the races, for the header. The other row counts in these tests allow for
    // it in the same way.
    EXPECT_EQ(races->GetRowCount(), race_total_limit + 1);

    std::string in;
    // Builds the quoted list for the IN clause, with a comma before each code but the first.
    for (const std::string& c : codes) in += (in.empty() ? "'" : ",'") + c + "'";
    for (int kind = 0; kind < 2; ++kind) {
        std::string q;
        // The win payouts are in three slots of a race (THAI1 to THAI3), the place payouts in five
        // (HHAI1 to HHAI5).
        int nslots = kind == 0 ? 3 : 5;
        for (int i = 1; i <= nslots; ++i) {
            // UNION ALL is needed because equal amounts are frequent: a plain UNION would merge
            // them, and the count and the sum would come out too low.
            if (!q.empty()) q += " union all ";
            q += "select cast(substr(" + std::string(kind == 0 ? "THAI" : "HHAI") + std::to_string(i) +
                 ",3,6) as int) a from ZQSEI1 where RACECD in (" + in + ") and cast(substr(" +
                 std::string(kind == 0 ? "THAI" : "HHAI") + std::to_string(i) + ",1,2) as int) <> 0";
        }
        // A slot begins with two digits of combination and six of amount, so 07000350 is number 7
        // at 350 yen. Slots with combination 0 were left out above and amounts of 0 are left out
        // here, so neither becomes the minimum or adds to the count.
        auto r = sql(db(), "select min(a), max(a), count(a), sum(a) from (" + q + ") where a <> 0");
        ASSERT_EQ(r.size(), 1u);
        const KRaceTotalExPayout& p = t->totals()->payout[kind];
        EXPECT_EQ(p.low, std::atoi(r[0][0].c_str()));
        EXPECT_EQ(p.high, std::atoi(r[0][1].c_str()));
        EXPECT_EQ(p.count, std::atoi(r[0][2].c_str()));
        long long sum = std::atoll(r[0][3].c_str());
        // After the totals have run, sum holds the average, rounded half up: 7001 over 2 payouts
        // is 3500.5 and gives 3501.
        EXPECT_EQ(p.sum, static_cast<long long>(static_cast<double>(sum) / p.count + 0.5));
        EXPECT_EQ(payout_cell(p, 2), std::to_string(p.sum) + "円");
    }
    // The statistics grids are virtual and sort rates by their keys.
    t->view()->select_tab(3);
    CTfmatrix* pop = t->view()->grid(3);
    // A click on row 0 is a click on the header; column 5 is 勝率.
    GridClickInfo head;
    head.col = 5;
    head.row = 0;
    t->view()->clicked(3, head);
    std::vector<double> shown;
    // atof stops at the percent sign, so the captions are compared as numbers. Sorted as texts,
    // 10.0% would come before 5.0%, and the check below would fail.
    for (int v = 1; v < pop->GetRowCount(); ++v) shown.push_back(std::atof(pop->GetViewCaption(v, 5).c_str()));
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "rates sort as numbers";
    // Equal rates throughout would count as sorted too; this makes sure that there was something
    // to sort.
    EXPECT_LT(shown.front(), shown.back());
    // A statistics click opens nothing.
    std::size_t before = frame().zq_children().size();
    GridClickInfo cell;
    cell.col = 1;
    cell.row = 2;
    cell.data = "";
    t->view()->clicked(3, cell);
    EXPECT_EQ(frame().zq_children().size(), before);
    EXPECT_TRUE(save(*t, "race_totals.png"));
}

// While the race totals gather their races another program's registration
// is refused ("-30"): the registration would release the data under them.
// Once the window holds its lists, a registration goes ahead.
TEST_F(Totals, ARegistrationElsewhereIsRefusedWhileTheRaceTotalsAreGathered) {
    start_totals("totals-gathered");
    ASSERT_FALSE(HasFatalFailure());
    // Forty races are enough here: the probe needs the gathering to happen, not to take long.
    auto range = range_of(db(), 40);
    ASSERT_TRUE(range);
    auto s = race_search(range->from, range->to, range->places, range->first, range->last);
    ASSERT_TRUE(s);
    CFindFrame* find = race_window(std::move(s));
    ASSERT_NE(find, nullptr);
    // The registration is asked for by a process of its own, as a second program would do it, and
    // not by another object in this one.
    testsupport::PeerProcess peer({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfdesk_test_peer").string()});
    GatherProbe probe{&peer, folder->root / "data", {}};
    // The callback is a plain function and finds its probe through this pointer. The pointer is
    // set before the callback is installed and cleared after the old one is back, because the
    // probe is a local of this test.
    gather_probe = &probe;
    ScpTextCallback before = set_SCP_callback(ask_while_gathering);
    // The gathering runs inside this call, so the peer is asked and has answered before it
    // returns.
    run_on(find, ID_RACE_TOTAL);
    set_SCP_callback(before);
    gather_probe = nullptr;
    EXPECT_EQ(probe.answer, "-30") << "asked while the totals were gathered";
    ASSERT_NE(newest<CRaceTotalFrame>(), nullptr);
    // The refused attempt must not leave this program's database locked.
    EXPECT_FALSE(program->m_db.islocked());
    // Not refused: the peer holds the folder and this program is released.
    EXPECT_NE(registration_answer(peer, folder->root / "data"), "-30");
    // The release of the database reaches this program through its event loop, so the state is
    // waited for and not read once. The lock goes again when the peer ends its registration.
    EXPECT_TRUE(loop_until([&] { return program->m_db.islocked(); }));
    peer.write_line("term_reg_db");
    EXPECT_TRUE(loop_until([&] { return !program->m_db.islocked(); }));
}

TEST_F(Totals, RaceTotalWindowOneRaceOverTheLimitWarnsBeforeReadingAnything) {
    start_totals("totals-4001");
    ASSERT_FALSE(HasFatalFailure());
    auto codes = sql(db(), "select RACECD from ZQSEI1 order by RACECD limit 4001");
    ASSERT_EQ(codes.size(), 4001u);
    // The codes are put straight into a search, with no need for a range of exactly 4001 races.
    // The records are placed sizeof(_tagRACECODEREC) apart, and twelve characters of code go to
    // the start of each.
    void* list = alloc_data(sizeof(_tagRACECODEREC), 4001);
    for (int i = 0; i < 4001; ++i)
        std::memcpy(static_cast<char*>(list) + static_cast<std::size_t>(i) * sizeof(_tagRACECODEREC),
                    codes[static_cast<std::size_t>(i)][0].data(), 12);
    auto s = std::make_unique<KSearchDetailRace>(&program->m_db);
    ASSERT_EQ(s->setzoldata(static_cast<_tagRACECODEREC*>(list)), 4001);
    CFindFrame* find = race_window(std::move(s));
    ASSERT_NE(find, nullptr);
    run_on(find, ID_RACE_TOTAL);
    // The refusal shows twice: no totals window has opened, and exactly one message box came up.
    EXPECT_EQ(newest<CRaceTotalFrame>(), nullptr);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, too_many_races_text);
    EXPECT_EQ(folder->boxes[0].caption, "レース集計");
}

// The statistics tabs against the races' runners counted by plain SQL: per
// popularity and per bracket the four counts, 勝率 (wins over runs) and
// 連対率 (the first two over runs); a scratched or excluded runner (result
// code 34 or 35) is no run.
TEST_F(Totals, AColumnInsertedInTheMiddleOfTheRaceListLeavesEveryLaterCellItsOwnField) {
    start_totals("totals-insert");
    ASSERT_FALSE(HasFatalFailure());
    // The first race day of the world is enough, since one real race with its columns is all this
    // test needs.
    auto days = sql(db(), "select distinct substr(RACECD,3,8) d from ZQSEI1 order by d limit 1");
    ASSERT_EQ(days.size(), 1u);
    auto s = race_search(std::atoi(days[0][0].c_str()), std::atoi(days[0][0].c_str()), 0, 0, 0);
    ASSERT_TRUE(s);
    ASSERT_GT(s->getracecount(), 0);
    KRaceList* race = s->result(0);
    ASSERT_NE(race, nullptr);
    const std::string code = race->getcode();
    // The race's number and distance by SQL.
    auto want = sql(db(), "select cast(substr(RACECD,11,2) as int), KYORI from ZQSEI1 where RACECD = '" + code + "'");
    ASSERT_FALSE(want.empty());
    std::span<const TotalsColumn> table = race_list_columns();
    // Index 2 is the race number, so the date and the racecourse stay in place and the rest move
    // one to the right.
    const std::vector<TotalsColumn> cols = with_inserted(table, 2);  // before Ｒ
    ASSERT_EQ(cols.size(), table.size() + 1);
    for (std::size_t c = 0; c < cols.size(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        GridCellRequest now;
        race_list_cell(cols, static_cast<int>(c), *race, now);
        // The cell is asked for outside a grid, so the row number is still 0 and the new column
        // shows 新0.
        if (c == 2) {
            EXPECT_EQ(now.caption, "新0");
            EXPECT_EQ(now.link, 0);
            continue;
        }
        // The place of this column in the original table: 0 and 1 are unchanged, 3 goes back to 2,
        // 4 to 3 and so on.
        const std::size_t own = c < 2 ? c : c - 1;
        EXPECT_EQ(cols[c].caption, std::string(table[own].caption));
        GridCellRequest was;
        // The overload without a table uses the program's own columns; the shifted cell must agree
        // with it in text, data and format.
        race_list_cell(static_cast<int>(own), *race, was);
        EXPECT_EQ(now.caption, was.caption);
        EXPECT_EQ(now.data, was.data);
        EXPECT_EQ(now.format, was.format);
        // The race's own cells (日付 to レース名) carry its code and open it.
        EXPECT_EQ(now.link, own <= 3 ? 1 : 0);
        if (own <= 3) {
            EXPECT_EQ(now.data, code);
        }
    }
    // Two cells are also checked against the database, in case both overloads were wrong alike.
    // The race number moved from 2 to 3 and the distance from 5 to 6. The distance cell holds more
    // than the bare number, so the number is looked for inside it.
    GridCellRequest no, dist;
    race_list_cell(cols, 3, *race, no);
    race_list_cell(cols, 6, *race, dist);
    EXPECT_EQ(no.caption, want[0][0]);
    EXPECT_NE(dist.caption.find(want[0][1]), std::string::npos) << dist.caption;
}

TEST_F(Totals, RaceTotalWindowRatesAreTheRunnersCountedBySql) {
    start_totals("totals-rates");
    ASSERT_FALSE(HasFatalFailure());
    auto days = sql(db(), "select distinct substr(RACECD,3,8) d from ZQSEI1 order by d limit 6");
    ASSERT_EQ(days.size(), 6u);
    auto s = race_search(std::atoi(days[0][0].c_str()), std::atoi(days[5][0].c_str()), 0, 0, 0);
    ASSERT_TRUE(s);
    ASSERT_GT(s->getracecount(), 20);
    std::string in;
    for (int i = 0; i < s->getracecount(); ++i) in += (in.empty() ? "'" : ",'") + s->result(i)->getcode() + "'";
    CFindFrame* find = race_window(std::move(s));
    ASSERT_NE(find, nullptr);
    run_on(find, ID_RACE_TOTAL);
    auto* t = newest<CRaceTotalFrame>();
    ASSERT_NE(t, nullptr);
    // Tenths of a percent rounded half up, in whole numbers.
    auto rate = [](long long x, long long n) {
        // Adding n before dividing by 2n rounds in whole numbers, without floating point. One win
        // in 16 runs is 6.25%: (2000 + 16) / 32 = 63, shown as 6.3%. Five in 20 is 10020 / 40 =
        // 250, shown as 25.0%.
        const long long v = (2000 * x + n) / (2 * n);
        return std::to_string(v / 10) + "." + std::to_string(v % 10) + "%";
    };
    // The tab in the window, the column of the runner table it groups by, and its number of rows.
    struct Tab {
        int tab;
        const char* column;
        int rows;
    };
    for (const Tab& tab : {Tab{3, "NINKI", 18}, Tab{1, "WAKBAN", 8}}) {
        SCOPED_TRACE(tab.column);
        // A comparison in SQLite is 1 or 0, so the sums count the runners that match. The coalesce
        // is needed because NULL NOT IN (...) is NULL, and runners without a result code would
        // drop out of the counts.
        auto counts = sql(db(), std::string("select cast(") + tab.column +
                                    " as int) k, sum(cast(CYAKJUN as int)=1), sum(cast(CYAKJUN as int)=2), "
                                    "sum(cast(CYAKJUN as int)=3), sum(cast(CYAKJUN as int) not in (1,2,3)), count(*) "
                                    "from ZQSEI2 where RACECD in (" + in +
                                    ") and coalesce(CYAKFUK,'') not in ('34','35') group by k");
        ASSERT_FALSE(counts.empty());
        t->view()->select_tab(tab.tab);
        CTfmatrix* g = t->view()->grid(tab.tab);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->GetRowCount(), tab.rows + 1);
        int checked = 0;
        for (const auto& c : counts) {
            const int k = std::atoi(c[0].c_str());
            // A runner whose popularity or bracket is 0 or beyond the grid has no row to compare
            // with.
            if (k < 1 || k > tab.rows) continue;
            const long long w = std::atoll(c[1].c_str()), second = std::atoll(c[2].c_str()),
                            third = std::atoll(c[3].c_str()), other = std::atoll(c[4].c_str()),
                            n = std::atoll(c[5].c_str());
            SCOPED_TRACE(k);
            EXPECT_EQ(g->GetViewCaption(k, 1), std::to_string(w));
            EXPECT_EQ(g->GetViewCaption(k, 2), std::to_string(second));
            EXPECT_EQ(g->GetViewCaption(k, 3), std::to_string(third));
            EXPECT_EQ(g->GetViewCaption(k, 4), std::to_string(other));
            EXPECT_EQ(g->GetViewCaption(k, 5), rate(w, n)) << "勝率";
            EXPECT_EQ(g->GetViewCaption(k, 6), rate(w + second, n)) << "連対率";
            EXPECT_EQ(g->GetViewCaption(k, 7), rate(w + second + third, n)) << "複勝率";
            ++checked;
        }
        // Up to two rows may have no runners in these six days. The lower bound also keeps the
        // test from passing when nothing was compared.
        EXPECT_GE(checked, tab.rows - 2);
    }
    // The favourites win less often than they finish in the first two.
    CTfmatrix* pop = t->view()->grid(3);
    // View row 1 is the first favourite; columns 5 and 6 are 勝率 and 連対率.
    EXPECT_LT(std::atof(pop->GetViewCaption(1, 5).c_str()), std::atof(pop->GetViewCaption(1, 6).c_str()));
    EXPECT_TRUE(save(*t, "race_totals_popularity.png"));
}

TEST_F(Totals, RaceTotalWindowAnUnpaidKindIsBlankOnScreenAndTenSpacesInPrint) {
    std::string first_day;
    // No trifecta was sold on the first day (written before the program
    // reads the database).
    start("totals-unpaid", [&](const fs::path& root) {
        // This runs on the test's copy of the data before the program starts, so the program reads
        // the changed payouts from the beginning.
        fs::path file = root / "dbf" / "zq3db.mdb";
        auto day = sql(file, "select min(substr(RACECD,3,8)) from ZQSEI1");
        // Returning early leaves first_day empty, and the assertion after the start reports it.
        if (day.size() != 1) return;
        first_day = day[0][0];
        // The trifecta has six payout slots, and each must be emptied for the kind to count as
        // unpaid on that day.
        sql(file, "update ZQSEI1 set TTR1='',TTR2='',TTR3='',TTR4='',TTR5='',TTR6='' where substr(RACECD,3,8)='" +
                      first_day + "'");
    });
    ASSERT_FALSE(HasFatalFailure());
    frame().show();
    ASSERT_FALSE(first_day.empty());
    int d = std::atoi(first_day.c_str());
    auto s = race_search(d, d, 0, 0, 0);
    ASSERT_TRUE(s);
    ASSERT_GT(s->getracecount(), 0);
    CFindFrame* find = race_window(std::move(s));
    run_on(find, ID_RACE_TOTAL);
    auto* t = newest<CRaceTotalFrame>();
    ASSERT_NE(t, nullptr);
    // Kind 6 must still be paid, which shows that the blank belongs to the trifecta alone and not
    // to a day without payouts.
    EXPECT_EQ(t->totals()->payout[7].count, 0);
    EXPECT_GT(t->totals()->payout[6].count, 0);
    // The summary's payout table (4 rows of 9 columns) holds " " for it.
    PageObject* page = t->summary_view() ? t->summary_view()->page(0) : nullptr;
    ASSERT_NE(page, nullptr);
    PageTable* payouts = nullptr;
    for (auto& line : page->lines)
        for (auto& item : line.items)
            if (item->kind == PAGE_ITEM_TABLE) {
                auto* tb = static_cast<PageTable*>(item.get());
                // The table is recognised by its shape, and a later one of the same shape would
                // replace an earlier one. Column 0 holds the labels and row 0 the kinds, so kind 7
                // is at column 8, and cell takes the column before the row.
                if (tb->rows == 4 && tb->columns == 9) payouts = tb;
            }
    ASSERT_NE(payouts, nullptr);
    EXPECT_EQ(payouts->cell(8, 0).text, "３連単");
    EXPECT_EQ(payouts->cell(0, 1).text, "最低配当");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(payouts->cell(8, r).text, " ") << r;
    EXPECT_EQ(payouts->cell(7, 1).text, payout_cell(t->totals()->payout[6], 0));
    EXPECT_TRUE(save(*t, "race_totals_unpaid.png"));
    fs::path pdf = artefacts() / "race_totals.pdf";
    // A file from an earlier run would satisfy the check for existence below, so it is removed
    // first.
    fs::remove(pdf);
    // The variable sends the print to this file. It is taken back right after the command, so that
    // a print in another test of the same process does not land here.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    run_on(t, ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    const auto& job = t->view()->print_job();
    ASSERT_GE(job.lines.size(), 5u);
    // rfind with position 0 tests the start of the line only; the line is looked up by its label
    // because the search conditions before it vary in number.
    auto low = std::find_if(job.lines.begin(), job.lines.end(),
                            [](const std::string& l) { return l.rfind("  最低配当:", 0) == 0; });
    ASSERT_NE(low, job.lines.end());
    EXPECT_EQ(low->substr(low->size() - 10), std::string(10, ' ')) << "the unpaid trifecta prints ten spaces";
    // The caption of the race list is the last text line, with the grid printed after it.
    EXPECT_EQ(job.lines.back(), "  [対象レース一覧]");
    ASSERT_TRUE(fs::exists(pdf));
    // pdftotext writes UTF-8, while the texts in this test are in code page 932, so its output is
    // converted before the search. If the tool cannot run, the text is empty and the checks below
    // fail.
    std::string text = win::utf8_to_cp932(guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"));
    EXPECT_NE(text.find("最低配当"), std::string::npos);
    EXPECT_NE(text.find("[対象レース一覧]"), std::string::npos);
    EXPECT_NE(text.find("レース名"), std::string::npos);
}

TEST_F(Totals, ResultTotalWindowOpensAtTheLimitAndWarnsOneRunOver) {
    start_totals("totals-runs");
    ASSERT_FALSE(HasFatalFailure());
    auto over = runs(result_total_limit + 1);
    ASSERT_TRUE(over);
    CFindFrame* find = career_window(std::move(over));
    ASSERT_NE(find, nullptr);
    run_on(find, ID_RESULT_TOTAL);
    // One run over the limit opens nothing. The text is the one the race totals use; the caption
    // tells the two apart.
    EXPECT_EQ(newest<CResultTotalFrame>(), nullptr);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, too_many_races_text);
    EXPECT_EQ(folder->boxes[0].caption, "戦歴集計");

    // The second search has exactly 10000 runs, so the pair of cases fixes the limit as the last
    // number that is accepted.
    auto exact = runs(result_total_limit);
    ASSERT_TRUE(exact);
    CFindFrame* find2 = career_window(std::move(exact));
    run_on(find2, ID_RESULT_TOTAL);
    auto* t = newest<CResultTotalFrame>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_kind, 12);
    EXPECT_EQ(t->m_title, "戦歴集計");
    ASSERT_NE(t->view(), nullptr);
    EXPECT_EQ(t->view()->career_grid()->GetRowCount(), result_total_limit + 1);
    EXPECT_EQ(t->totals()->getracecount(), result_total_limit);
    CExtBox* b = box();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->visible_panel(), nullptr);
    // Opening the totals brings up their own panel in the extension box, the one with the minimum
    // count.
    EXPECT_EQ(b->visible_panel()->panel_id(), 192);
    EXPECT_TRUE(save(*t, "result_totals.png"));
}

class ResultTotals : public Totals {
protected:
    // Null stands for a failure in the start, in the collecting of the runs or in the command, so
    // each test asserts the pointer before going on. n must not exceed the limit, or the command
    // warns and no window opens.
    CResultTotalFrame* open_totals(const std::string& name, int n = 3000) {
        start_totals(name);
        if (HasFatalFailure()) return nullptr;
        auto s = runs(n);
        if (!s) return nullptr;
        CFindFrame* find = career_window(std::move(s));
        run_on(find, ID_RESULT_TOTAL);
        return newest<CResultTotalFrame>();
    }
    // The tab of a category by its caption.
    static int tab_of(CResultTotalFrame* t, const char* caption) {
        // Tab 0 is not a category, so category k is on tab k + 1, and a test that calls exec
        // itself subtracts 1 again. An unknown caption gives -1.
        for (int k = 0; k < t->totals()->getcategorycount(); ++k) {
            std::string a, b;
            t->totals()->getcategoryname(k, a, b);
            if (a == caption) return k + 1;
        }
        return -1;
    }
    // The row names in the order on show, from row 1 on, as row 0 is the header.
    static std::vector<std::string> labels(CTfmatrix* g) {
        std::vector<std::string> out;
        for (int v = 1; v < g->GetRowCount(); ++v) out.push_back(g->GetViewCaption(v, 0));
        return out;
    }
    // A header click handed to the view directly, without the mouse; false names the category grid
    // as the one clicked.
    static void header(CResultTotalView* v, int col) {
        GridClickInfo info;
        info.col = col;
        info.row = 0;
        v->clicked(false, info);
    }
    // Item 2331 is the field for the minimum count. apply answers 1 when the panel has accepted
    // the text.
    static bool apply(CExtPanel* p, const std::string& text) {
        p->set_item_text(2331, text);
        return p->apply() == 1;
    }
};

// A result totals window gathers each category from the databases as its
// tab is chosen: while it is open another program's registration is
// refused ("-30"); once it is closed the registration goes ahead.
TEST_F(ResultTotals, ARegistrationElsewhereIsRefusedWhileTheWindowIsOpen) {
    CResultTotalFrame* t = open_totals("totals-held", 500);
    ASSERT_NE(t, nullptr);
    testsupport::PeerProcess peer({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfdesk_test_peer").string()});
    EXPECT_EQ(registration_answer(peer, folder->root / "data"), "-30");
    // The refusal leaves this program's database unlocked, so the open window can go on reading
    // its categories.
    EXPECT_FALSE(program->m_db.islocked());
    t->send(ui::msg::close);
    // The closed window is taken down through the event loop. Without this the registration below
    // could still find it holding the data.
    guitest::app().process_events();
    EXPECT_EQ(newest<CResultTotalFrame>(), nullptr);
    // Not refused: the peer holds the folder and this program is released.
    EXPECT_NE(registration_answer(peer, folder->root / "data"), "-30");
    EXPECT_TRUE(loop_until([&] { return program->m_db.islocked(); }));
    peer.write_line("term_reg_db");
    EXPECT_TRUE(loop_until([&] { return !program->m_db.islocked(); }));
}

// F6 and Shift+F6 go between the summary above and the tabbed grids below,
// each time to the control that takes the keys: the summary page, then the
// grid of the tab on show (as the window gave it when it opened), never the
// form that holds the grids.
TEST_F(ResultTotals, F6GoesBetweenTheSummaryAndTheGridOfTheTabOnShow) {
    CResultTotalFrame* t = open_totals("totals-f6", 150);
    ASSERT_NE(t, nullptr);
    // Offscreen, no window manager activates the frame, and without an active window there would
    // be no focus to follow.
    QApplication::setActiveWindow(frame().widget());
    guitest::app().process_events();
    // The grid that has the focus after opening is remembered, and the steps below must come back
    // to this very object, not just to some grid.
    ui::Window* grid = ui::Window::focus();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(dynamic_cast<CTfmatrix*>(grid), nullptr) << grid->class_name();
    auto key = [&](Qt::KeyboardModifiers mods) {
        // The key is sent to the native window, so it takes the normal way through Qt to the
        // control with the focus and the frame's keys.
        QTest::keyClick(frame().widget()->windowHandle(), Qt::Key_F6, mods);
        guitest::app().process_events();
    };
    // With two stops, forward and backward both change to the other one. The steps go once around
    // in each direction.
    struct Step {
        Qt::KeyboardModifiers mods;
        bool on_summary;
    } steps[] = {
        {Qt::NoModifier, true}, {Qt::NoModifier, false}, {Qt::ShiftModifier, true}, {Qt::ShiftModifier, false}};
    for (const Step& st : steps) {
        key(st.mods);
        ui::Window* now = ui::Window::focus();
        ASSERT_NE(now, nullptr);
        if (st.on_summary) {
            EXPECT_NE(dynamic_cast<CPageView*>(now), nullptr) << "the summary, not " << now->class_name();
        } else {
            EXPECT_EQ(now, grid) << "the grid, not " << now->class_name();
        }
    }
}

TEST_F(ResultTotals, MinimumCountOfThreeKeepsJockeysWithThreeRunsAndEveryPopularity) {
    // Few enough runs that some jockeys have fewer than three.
    CResultTotalFrame* t = open_totals("totals-mincount", 150);
    ASSERT_NE(t, nullptr);
    CResultTotalView* v = t->view();
    const int jockeys = tab_of(t, "騎手"), pops = tab_of(t, "人気");
    ASSERT_GT(jockeys, 0);
    ASSERT_GT(pops, 0);
    CExtPanel* panel = box()->panel(192);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->item_text(2331), "1");
    // Refused: nothing changes and the text is shown.
    for (const char* bad : {"0", "-1", "abc", ""}) {
        // The boxes are emptied for each text, so the one box counted below belongs to this
        // refusal.
        folder->boxes.clear();
        EXPECT_FALSE(apply(panel, bad)) << bad;
        ASSERT_EQ(folder->boxes.size(), 1u) << bad;
        EXPECT_EQ(folder->boxes[0].text, extbox_min_count_text);
        EXPECT_EQ(t->m_minCount, 1);
    }
    EXPECT_TRUE(apply(panel, "3"));
    // The count is held by the frame and by the view, and an accepted change must reach both.
    EXPECT_EQ(t->m_minCount, 3);
    EXPECT_EQ(v->m_minCount, 3);

    // The expected rows from a totals object of its own.
    KResultTotal mine(&program->m_db);
    mine.setfilter(0, 0, -1, 0, 0, 511, 7);
    // The result window was opened first and stands at the front of the list. It still owns the
    // search, so this second total reads the same runs as the window under test.
    mine.setcondition(dynamic_cast<CFindFrame*>(frame().zq_children().front())->career_result.get());
    mine.exec(jockeys - 1);
    int want = 0, all = mine.getresultcount();
    for (int i = 0; i < all; ++i) want += mine.getresult(i)->total >= 3;
    // If no jockey fell below three runs, the filtered and the full grid would be alike and the
    // test would prove nothing.
    ASSERT_LT(want, all) << "some jockey has fewer than three runs";
    v->select_tab(jockeys);
    // The category tabs share one grid that is filled again for the chosen tab, so g stays valid
    // when 人気 is selected further down.
    CTfmatrix* g = v->category_grid();
    EXPECT_EQ(g->GetRowCount(), want + 1);
    for (int r = 1; r < g->GetRowCount(); ++r) EXPECT_GE(std::atoi(g->GetViewCaption(r, 5).c_str()), 3);
    // The filter is set again before the second exec, so both categories are counted under the
    // same conditions.
    mine.setfilter(0, 0, -1, 0, 0, 511, 7);
    mine.exec(pops - 1);
    v->select_tab(pops);
    EXPECT_EQ(g->GetRowCount(), mine.getresultcount() + 1) << "the count does not apply to 人気";
    EXPECT_TRUE(save(*t, "result_totals_popularity.png"));
    if (CExtPanel* p = box()->visible_panel()) {
        EXPECT_TRUE(save(*p, "extbox_result_totals.png"));
    }
}

TEST_F(ResultTotals, EachTabShowsAgainTheOrderItShowed) {
    CResultTotalFrame* t = open_totals("totals-sortmemory");
    ASSERT_NE(t, nullptr);
    CResultTotalView* v = t->view();
    CTfmatrix* g = v->category_grid();
    const int jockeys = tab_of(t, "騎手"), pops = tab_of(t, "人気");
    v->select_tab(jockeys);
    // The order in which the rows were filled in, to which the third click on a header must
    // return.
    const std::vector<std::string> filled = labels(g);
    // The steps build on one another. Clicks on one header go from ascending to descending to
    // unsorted and round again, and a click on another header starts that column ascending. col
    // and dir are what the grid must report afterwards, with -1 and 0 for unsorted.
    struct Step {
        const char* what;
        int click;  // header column clicked on the jockey tab, -1 none
        bool count_change;
        int col, dir;
    };
    const Step steps[] = {
        {"ascending by 勝率", 6, false, 6, 1},     {"descending", 6, false, 6, 2},
        {"unsorted again", 6, false, -1, 0},       {"another column", 6, false, 6, 1},
        {"then 総数", 5, false, 5, 1},            {"a count change keeps it", -1, true, 5, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.click >= 0) header(v, s.click);
        if (s.count_change) {
            // The new minimum removes rows and fills the grid again; the sort by 総数 has to survive
            // this.
            ASSERT_TRUE(apply(box()->panel(192), "2"));
        }
        EXPECT_EQ(g->GetSortCol(), s.col);
        EXPECT_EQ(g->GetSortDir(), s.dir);
        const std::vector<std::string> shown = labels(g);
        std::vector<std::string> keys;
        // The keys are read before the tab is left, and just for a sorted grid, since an unsorted
        // one has no column to read.
        for (int r = 1; s.dir != 0 && r < g->GetRowCount(); ++r) keys.push_back(g->GetViewDate(r, s.col));
        v->select_tab(pops);
        EXPECT_EQ(g->GetSortDir(), 0) << "人気 keeps its own order";
        v->select_tab(jockeys);
        EXPECT_EQ(g->GetSortCol(), s.col);
        EXPECT_EQ(g->GetSortDir(), s.dir);
        // The same order: the sorted column's values row by row (equal
        // values may stand in another order), or the rows themselves.
        if (s.dir != 0) {
            std::vector<std::string> now;
            for (int r = 1; r < g->GetRowCount(); ++r) now.push_back(g->GetViewDate(r, s.col));
            EXPECT_EQ(now, keys);
        } else {
            EXPECT_EQ(labels(g), shown);
        }
        // The filled order can be compared only while the minimum count is unchanged, because a
        // change of count changes the rows too.
        if (s.dir == 0 && !s.count_change) {
            EXPECT_EQ(shown, filled);
        }
    }
}

TEST_F(ResultTotals, AJockeyClickOpensTheJockeyAndAPopularityClickNothing) {
    CResultTotalFrame* t = open_totals("totals-links", 800);
    ASSERT_NE(t, nullptr);
    // Static so that the lambda below can reach it without a capture. It outlives the test, so it
    // is cleared in case the test is run again in the same process.
    static std::vector<std::string> opened;
    opened.clear();
    std::vector<WindowKindRow> kinds(window_kinds().begin(), window_kinds().end());
    // Window kinds 1 to 4 get an opener that notes the kind and the code and opens nothing, so the
    // test sees which request was made without needing the window itself.
    for (WindowKindRow& r : kinds)
        if (r.kind >= 1 && r.kind <= 4)
            r.by_code = [](const OpenRequest& rq) -> FramePtr {
                opened.push_back(std::to_string(rq.kind) + ":" + rq.code);
                return nullptr;
            };
    frame().set_kind_table(kinds);
    CResultTotalView* v = t->view();
    v->select_tab(tab_of(t, "騎手"));
    EXPECT_EQ(v->link_message(), WM_OPEN_JOCKEY);
    CTfmatrix* g = v->category_grid();
    std::string code = g->GetDate(1, 0);
    ASSERT_EQ(code.size(), 5u);
    GridClickInfo c;
    c.col = 0;
    c.row = 1;
    // The click holds a pointer into code, so code must live until the click has been handled.
    c.data = code.c_str();
    v->clicked(false, c);
    ASSERT_EQ(opened.size(), 1u);
    // Kind 3 with the code of the row: the link went to the jockey's window and not to another of
    // the four kinds.
    EXPECT_EQ(opened[0], "3:" + code);
    v->select_tab(tab_of(t, "人気"));
    EXPECT_EQ(v->link_message(), 0u);
    c.data = "";
    v->clicked(false, c);
    EXPECT_EQ(opened.size(), 1u) << "人気 opens nothing";
    // The standard table goes back before the local one is destroyed.
    frame().set_kind_table(window_kinds());
}

TEST_F(ResultTotals, CareerDisplayItemsHideAtCreationAndReturnAfterAChange) {
    // Position 6 is the 騎手 column (12).
    std::string hidden(30, '1');
    // In this option '1' shows a column and '0' hides it; the place in the text is not the column
    // number.
    hidden[6] = '0';
    start_totals("totals-hvoption");
    ASSERT_FALSE(HasFatalFailure());
    // The option has to be stored before the totals open, because the first check is about the
    // widths at creation.
    DeskFolder::set_option("HVOPTION", hidden);
    auto s = runs(500);
    ASSERT_TRUE(s);
    run_on(career_window(std::move(s)), ID_RESULT_TOTAL);
    auto* t = newest<CResultTotalFrame>();
    ASSERT_NE(t, nullptr);
    CTfmatrix* g = t->view()->career_grid();
    // A hidden column stays in the grid with width 0, so the numbers of the other columns do not
    // move. Column 5 is looked at as well, to show that the grid was not hidden as a whole.
    EXPECT_EQ(g->GetColWidth(12), 0);
    EXPECT_GT(g->GetColWidth(5), 0);
    DeskFolder::set_option("HVOPTION", std::string(30, '1'));
    // Storing the option alone changes nothing on show; the broadcast makes the open windows apply
    // it. The last part calls the view directly and hides the column a second time.
    frame().broadcast_column_options(broadcast::career);
    EXPECT_GT(g->GetColWidth(12), 0);
    DeskFolder::set_option("HVOPTION", hidden);
    t->view()->apply_column_options(0);
    EXPECT_EQ(g->GetColWidth(12), 0);
}

TEST_F(ResultTotals, PrintsTheSearchLinesTheTabsLabelAndItsGrid) {
    CResultTotalFrame* t = open_totals("totals-print", 600);
    ASSERT_NE(t, nullptr);
    // The tab is chosen before printing, since the label and the grid on paper are those of the
    // tab on show.
    t->view()->select_tab(tab_of(t, "騎手"));
    fs::path pdf = artefacts() / "result_totals.pdf";
    fs::remove(pdf);
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    run_on(t, ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(pdf));
    // The label of the tab is the last text line, just before its grid.
    EXPECT_EQ(t->view()->print_job().lines.back(), "  [騎手]");
    std::string text = win::utf8_to_cp932(guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"));
    EXPECT_NE(text.find("戦歴集計"), std::string::npos);
    EXPECT_NE(text.find("[騎手]"), std::string::npos);
    // These two are headers of the grid, so finding them shows that the grid itself was printed
    // and not just the lines above it.
    EXPECT_NE(text.find("騎手名"), std::string::npos);
    EXPECT_NE(text.find("連対率"), std::string::npos);
}

}  // namespace
