// The search-result windows: the summaries (FindPageFrame), opening and the
// commands (FindFrame), the lists' cells, sorting, clicks and display items
// (FindGrid), and printing (FindViewPrint). Real windows offscreen on the
// desk's world with the search tests' odd names and a jump race whose runs
// the record writer makes with the values the cells must show; the main
// frame's entity windows record what they are opened for. Pictures and
// PDFs in artefacts/search-results/.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "grid_ink.h"
#include "page_impl.h"
#include "search_world.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tflogic/year.h"
#include "tfmatrix.h"
#include "ui/dc.h"
#include "ui/shell.h"
#include "win/registry.h"
// Qt's test header after the object model (Qt's "slots").
#include <QApplication>
#include <QTest>

namespace {

using namespace searchtest;
using namespace tfdesk;
using desktest::when_open;

// Grid texts and the literals here are CP932, while the record writer, the text read back from a
// PDF and gtest's trace use UTF-8. A literal compared with one of those without this conversion
// would never match.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

fs::path artefacts() { return guitest::artefact_dir("search-results"); }

// Handles waiting events first, so the picture holds the layout and painting that showing or
// resizing the window has queued. The result is that of the image write, which is why callers wrap
// it in EXPECT_TRUE: a folder that cannot be written fails the test.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
}

// The jump race the record writer adds: 中山 2008-01-06 race 2, a JG1, with
// runs of the first three odd horses.
constexpr const char* jump_code = "052008010602";

// Writes one race record and its three runners to files under the test folder and registers them
// as kinds 4 and 8. The assertions return from this helper alone, so a caller must look at
// HasFatalFailure before it goes on.
void register_jump_race(const fs::path& root) {
    // The code jump_code reads as place 05, year 2008, month and day 0106, race 02. Place, year,
    // date and race here must therefore keep in step with it and with the runners' records below,
    // or the tests that look up jump_code find no rows.
    recwriter::Record r("results1");
    r.set("BASYOCD", "05").set("year", "2008").set("KAI", "05").set("KAISAI", "08").set("RACE", "02");
    r.set("date", "20080106").set("TOKU15", u8("障害試験")).set("GRADE", "3").set("JYOKEN1", "00016");
    r.set("NSEIGEN", "3").set("SHIBADA", "1").set("KYORI", 3000).set("TOSU", 3).set("MKDATE", 20080106LL);
    r.set("THAI1", "01000500");
    // One runner as the file stores it. The career cells test names what each value must become on
    // screen, so a change here needs the same change in its table of cases.
    struct Run {
        // Index into the odd names. It also gives the runner's number, bracket, gate and finishing
        // place, each index + 1, so horse 0 is number 1 and the winner.
        int horse;
        int ninki;
        // Two digits with two meanings: 43 is shown as 3 in red, while a plain 2 is shown as 2 in
        // black.
        int corner1;
        // Minutes, seconds and tenths without separators: 1345 is shown as 1.34.5. 0000 stands for
        // a run without a time, which also blanks the difference and the margin.
        const char* time;
        // In tenths: 575 is shown as 57.5, and 550 as 55 with two blanks in place of the decimal.
        int weight;
        int body;
        // Three characters with the sign. Blanks mean that no change is known; the cell then shows
        // a dash and takes the key +03E7 (999), which sorts after real changes.
        const char* change;
        const char* trend;
        // Tenths of a second, stored without a sign. The winner's 003 comes out as -0.3, since it
        // is the lead over the next horse, and the second horse's 005 as 0.5.
        const char* diff;
    };
    // Each row mixes ordinary values with edge cases: popularity 0 and corner 43 for the winner, a
    // negative change for the second, and for the third no time, no change, no difference and a
    // trend that has no picture.
    const Run runs[] = {
        {0, 0, 43, "1345", 550, 480, "+12", "4", "003"},
        {1, 2, 2, "1350", 575, 470, "-10", "2", "005"},
        {2, 3, 3, "0000", 560, 460, "   ", "7", "   "},
    };
    std::vector<recwriter::Record> runners;
    for (const Run& x : runs) {
        recwriter::Record h("results2");
        size_t i = static_cast<size_t>(x.horse);
        // The key fields repeat those of the race record, under this record type's own spelling of
        // the names. They must agree so that the three runners belong to the one race.
        h.set("place", "05").set("year", "2008").set("kai", "05").set("nichi", "08").set("race", "02");
        h.set("date", "20080106").set("UMACD", horse_code(i)).set("KBAMEI", win::cp932_to_utf8(wide(horse_names()[i])));
        h.set("MKDATE", 20080106LL).set("UMABAN", x.horse + 1).set("WAKBAN", x.horse + 1).set("GATE", x.horse + 1);
        char place[16];
        // Two digits, zero filled, because the place is a text field: horse 0 gives 01. Both place
        // fields get the same value.
        std::snprintf(place, sizeof place, "%02d", x.horse + 1);
        h.set("CYAKJUN", place).set("NYUCYAK", place).set("NINKI", x.ninki);
        h.set("TUKA1", x.corner1).set("TUKA2", 2).set("KTIME", x.time).set("KINRYO", x.weight);
        h.set("BATAI", x.body).set("ZOUGEN", x.change).set("TKYAJIR", x.trend).set("TIMESA", x.diff);
        // The codes 09900, 09901 and 09902 are built from the horse index. The jockey and the
        // stable of a runner share the same digits, in separate fields.
        h.set("BKISYCD", "0990" + std::to_string(i)).set("BKISYU", jockey_names()[i]).set("KISYU", jockey_names()[i]);
        h.set("BKYUSCD", "0990" + std::to_string(i)).set("BKYUSYA", stable_names()[i]).set("KYUSYA", stable_names()[i]);
        runners.push_back(h);
    }
    fs::path f1 = root / "data" / "jump4.dat", f2 = root / "data" / "jump8.dat";
    recwriter::write_file(f1, recwriter::join({r}));
    recwriter::write_file(f2, recwriter::join(runners));
    // Registration answers 0 on success. Stopping at the first failure keeps a later test from
    // reporting wrong counts when the real trouble is a file that was not taken in.
    ASSERT_EQ(ZQB_register(4, win::from_fs_path(f1).c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(ZQB_register(8, win::from_fs_path(f2).c_str(), nullptr, nullptr), 0);
}

// Shared fixture of the suites below. start_find builds the world and the main frame, horses_as
// and races_as open result windows through the real search dialog, and cell and click_cell read
// and work those windows. The three must be used in that order, since the windows need the world
// and the cells need a window.
class FindDesk : public SearchDesk {
protected:
    // Call it first in a test that opens windows. The two HasFatalFailure checks are needed
    // because a failed ASSERT inside a helper returns only from that helper; without them the
    // setup would carry on with half a world. After the call a test should still find its windows
    // by ASSERT_NE on null.
    void start_find(const std::string& name) {
        start_search(name);
        if (HasFatalFailure()) return;
        register_jump_race(folder->root);
        if (HasFatalFailure()) return;
        // The program's result windows; the race card records too.
        for (WindowKindRow& r : kinds) {
            // Kinds 13 to 18 are the six result lists, and they get the program's own opener, so
            // that the code under test builds the windows.
            if (r.kind >= 13 && r.kind <= 18) r.by_block = open_find_result;
            // Kind 5 gets the recording window for both ways of opening, by code and by list, so
            // opening it leaves an entry in opened().
            if (r.kind == 5) r.by_code = r.by_list = open_entry;
        }
        // The changed rows take effect only once handed to the frame, so this comes before the
        // first search command.
        frame().set_kind_table(kinds);
        desktest::DeskFolder::set_option("CLOSEDLG", 1);
        frame().show();
    }
    // Runs a search command with the dialog worked by fn.
    void run(int command, const std::function<void(CSearchDlg&)>& fn) {
        // The callback is set before the command runs, because the dialog is worked while
        // run_command is still going on. The flag then tells a search that did nothing from a
        // dialog that never opened.
        bool ran = false;
        when_open<CSearchDlg>([&](CSearchDlg& d) {
            ran = true;
            fn(d);
            // A dialog still open after fn is cancelled, so that the command can return and the
            // test does not hang in it.
            if (d.visible()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(command);
        EXPECT_TRUE(ran);
    }
    // These three act on the page the dialog shows at that moment, so the command that opened the
    // dialog decides which page's controls the numbers mean. The OK button belongs to the dialog
    // itself.
    static void type(CSearchDlg& d, int id, const std::string& text) { d.shown_page().set_item_text(id, text); }
    static void click(CSearchDlg& d, int id) { d.shown_page().button(id)->click(); }
    static void search(CSearchDlg& d) { d.button(ui::id::ok)->click(); }

    // The result window opened last.
    CFindFrame* newest() {
        // Walks all child windows and keeps the last result window met, so it relies on the
        // children being listed in the order they were opened. Null means there is none. An older
        // window is returned if the last search opened nothing, which is why horses_as and
        // races_as compare the number of windows first.
        CFindFrame* found = nullptr;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CFindFrame*>(c)) found = f;
        return found;
    }
    // Horses named "Qz…" (7), listed as the kind asked for.
    CFindFrame* horses_as(int result_kind) {
        // The number of windows before the search tells whether one was added. If none was, the
        // caller gets null and its ASSERT_NE stops the test, where newest() alone would hand back
        // the window of an earlier search.
        int before = static_cast<int>(frame().zq_children().size());
        run(ID_SEARCH_HORSE, [&](CSearchDlg& d) {
            type(d, 2331, "Qz");
            d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(result_kind);
            search(d);
        });
        return static_cast<int>(frame().zq_children().size()) > before ? newest() : nullptr;
    }
    // The races of 29 Dec 2007 to 6 Jan 2008 at 京都, as the kind asked for.
    CFindFrame* races_as(int result_kind) {
        int before = static_cast<int>(frame().zq_children().size());
        run(ID_SEARCH_DATE, [&](CSearchDlg& d) {
            // Control 1830 takes the later date and 1831 the earlier one. The tests that count
            // these races in SQL use the same two dates, both included. The jump race is on 6
            // January too, but its code starts with 05 and not 00, so it is not among the hits.
            d.shown_page().date_time(1830)->set_date(20080106);
            d.shown_page().date_time(1831)->set_date(20071229);
            click(d, 1314);
            click(d, 1322);
            d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(result_kind);
            search(d);
        });
        return static_cast<int>(frame().zq_children().size()) > before ? newest() : nullptr;
    }
    // The number stays text, and callers compare it with std::to_string of a hit count. A count
    // query always gives one row, so at(0) throws only when the query itself brought nothing back.
    static std::string count(const std::string& sql) { return column(sql).at(0); }

    // A cell as the window answers it.
    static GridCellRequest cell(CFindFrame& f, int row, int col) {
        // Asks the cell function directly and goes past the grid. The row is therefore the row of
        // the unsorted list, with 0 as the header, while GetViewCaption and GetViewDate take the
        // row as it stands on screen after a sort.
        GridCellRequest rq;
        rq.row = row;
        rq.col = col;
        answer_find_cell(f.m_kind, f.rows(), rq);
        return rq;
    }
    // A click as the grid sends it.
    static void click_cell(CFindFrame& f, int view_row, int col) {
        CTfmatrix* g = f.grid();
        // The click message carries bare pointers into these two strings. They must live until
        // send returns, so they are named locals and not temporaries inside the assignments below.
        std::string caption = g->GetViewCaption(view_row, col), data = g->GetViewDate(view_row, col);
        GridClickInfo info;
        info.col = col;
        info.row = view_row == 0 ? 0 : view_row;
        info.caption = caption.c_str();
        info.data = data.c_str();
        f.send(CTfmatrix::WM_GRIDCLICKED, static_cast<ui::WParam>(g->handle()), reinterpret_cast<ui::LParam>(&info));
    }
    // The runs a horse block reaches: those of the horses' search years.
    static std::string search_years() {
        // The dates are whole numbers of the form yyyymmdd, so the years 2005 to 2008 would give
        // between 20050101 and 20081231. The lower year is the later of the first year with data
        // and the search's own minimum. Counting without this clause would include runs the
        // windows do not list.
        int from = std::max(get_1st_year(), get_search_min_year(0)), to = get_last_year();
        return " and NEGAHI between " + std::to_string(from) + "0101 and " + std::to_string(to) + "1231";
    }
    // Closes the entity windows the clicks opened, so the next click of the
    // same race opens it again rather than activating it.
    void close_entries() {
        for (CZqFrame* c : frame().zq_children())
            if (dynamic_cast<EntryFrame*>(c)) c->destroy();
        // Lets whatever the closing has posted be dealt with before the next click looks for an
        // open window.
        guitest::app().process_events();
    }
    static std::string in_list(const std::vector<std::string>& codes) {
        // Two codes a and b give 'a','b', ready to stand between the brackets of an SQL in.
        // Nothing is escaped, so it is meant for plain codes and not for names.
        std::string s;
        for (const std::string& c : codes) s += (s.empty() ? "'" : ",'") + c + "'";
        return s;
    }
    static std::vector<std::string> odd_codes() {
        std::vector<std::string> v;
        for (size_t i = 0; i < horse_names().size(); ++i) v.push_back(horse_code(i));
        return v;
    }
};

// ---------------------------------------------------------------------------
// FindPageFrame: the summary lines and the summary page.

std::vector<std::string> fields(int n, std::initializer_list<std::pair<int, std::string>> set = {}) {
    // Gives n empty conditions and then fills the listed ones. Each kind of search has its own
    // number of fields, for example 19 for horses and 25 for dates, and an index must stay below n
    // because the assignment is unchecked.
    std::vector<std::string> v(static_cast<size_t>(n));
    for (auto& [i, t] : set) v[static_cast<size_t>(i)] = t;
    return v;
}

std::vector<std::string> lines_of(int kind, const std::vector<std::string>& cond, int hits, bool title) {
    // The application object has to exist before the frame is made, and the summary line test gets
    // here without start_find.
    guitest::app();
    CFindPageFrame f;
    f.m_title = "検索結果";
    f.condition_kind = kind;
    f.conditions = cond;
    f.hit_count = hits;
    std::vector<std::string> out;
    int n = f.get_summary_lines(out, title ? 1 : 0);
    // The function answers the number of lines as well as filling the vector, and the two must
    // agree. This is checked for each case that passes through here.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

// Padding for the expected lines. Columns are counted in bytes, not characters, so one fill
// character is one column.
std::string spaces(size_t n) { return std::string(n, ' '); }

class FindPageFrame : public FindDesk {};

// Works on a bare page frame with conditions put in by hand, so it needs no world and no search.
// Each case names only the lines that matter, but the total is exact, so an added or lost line
// shows up even where no text is compared.
TEST_F(FindPageFrame, SummaryLinesOfEachKind) {
    const std::string name40(40, 'N');
    struct Case {
        const char* what;
        int kind;
        std::vector<std::string> cond;
        bool title;
        std::vector<std::pair<size_t, std::string>> want;  // line index, text
        // Exact number of lines. The title flag brings three more for a known kind: the title, a
        // blank and the count. The horse search has 13 lines without it and 16 with it.
        size_t lines;
    };
    // A value column is as wide as its longest value and at least 24 bytes. The 40-byte name thus
    // pads the six lines under it to 40, and a runner count of 30 pads its column to 30. The text
    // %s takes 2 bytes and is followed by 22 blanks, which also shows that the padding measures
    // the typed text and not something formatted from it.
    const Case cases[] = {
        {"a horse search with the title: 16 lines, empty values end at their colons",
         0,
         fields(19),
         true,
         {{0, "検索結果"},
          {1, " "},
          {2, "  競走馬名:" + spaces(24) + "  本賞金      :"},
          {8, "  父馬    :" + spaces(24) + "  複勝率      :"},
          {9, "  母馬    :"},
          {13, "  生産者  :"},
          {14, "  検索件数: 7件"},
          {15, " "}},
         16},
        {"a 40-byte horse name widens the first column of all seven lines",
         0,
         fields(19, {{0, name40}, {9, "100万円以上"}}),
         false,
         {{0, "  競走馬名:" + name40 + "  本賞金      :100万円以上"},
          {1, "  性別    :" + spaces(40) + "  獲得賞金    :"},
          {6, "  父馬    :" + spaces(40) + "  複勝率      :"},
          {12, " "}},
         13},
        {"a sire search: one value a line, the long count line",
         1,
         fields(12, {{0, " 'Qf' 前方一致"}, {11, " 北海道"}}),
         true,
         {{2, "  種牡馬名        : 'Qf' 前方一致"}, {10, "  産地            : 北海道"}, {14, "  検索件数        : 7件"}},
         16},
        {"a jockey search puts the stable sixth",
         2,
         fields(13, {{12, " Qs"}}),
         true,
         {{7, "  厩舎            : Qs"}, {15, "  検索件数        : 7件"}},
         17},
        {"a stable search: ten lines", 3, fields(13), true, {{11, "  複勝率          :"}, {12, "  検索件数        : 7件"}}, 14},
        {"a date search: seven heads and three columns, V widened by a long runner count",
         4,
         fields(25, {{0, " 2008/01/01～2008/01/06"}, {10, std::string(30, 'R')}, {22, " 1000円～"}}),
         false,
         {{0, "  日付    : 2008/01/01～2008/01/06"},
          {7, "  馬場    :" + spaces(24) + "  出走頭数:" + std::string(30, 'R') + "  単勝  :"},
          {8, "  周回    :" + spaces(24) + "  馬場状態:" + spaces(30) + "  複勝  :"},
          {12, "           " + spaces(24) + "           " + spaces(30) + "  馬単  :"},
          {14, "           " + spaces(24) + "           " + spaces(30) + "  ３連単: 1000円～"},
          {15, " "}},
         16},
        {"a meeting search shows field 4 on its レース line and never field 3",
         5,
         fields(25, {{3, "NOT-SHOWN"}, {4, " 1R～12R"}}),
         true,
         {{7, "  レース  : 1R～12R"}, {16, "  検索件数: 7件"}},
         18},
        {"a graded-race search: two heads", 6, fields(23, {{1, " 京都金杯"}}), true, {{3, "  レース名: 京都金杯"}}, 14},
        {"a condition text holding % prints as typed",
         4,
         fields(25, {{24, " %s%d%n%%"}, {5, "%s"}}),
         false,
         {{1, "  レース名: %s%d%n%%"}, {7, "  馬場    :%s" + spaces(22) + "  出走頭数:" + spaces(24) + "  単勝  :"}},
         16},
        {"another kind: only the title lines", 9, fields(25, {{0, "x"}}), true, {{0, "検索結果"}, {1, " "}}, 2},
        {"another kind without the title: nothing", 9, fields(25), false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got = lines_of(c.kind, c.cond, 7, c.title);
        // Fatal, because the indexes looked up next count from the top and mean nothing once the
        // number of lines is wrong.
        ASSERT_EQ(got.size(), c.lines);
        for (auto& [i, text] : c.want) EXPECT_EQ(got.at(i), text) << i;
        // Field 3 of the meeting search is the only one filled with this marker. Looking for it in
        // every line proves that it is left out and not merely moved.
        for (const std::string& l : got) EXPECT_EQ(l.find("NOT-SHOWN"), std::string::npos);
    }
}

// The tables of a page's first line, and the texts of a table's column.
std::vector<PageTable*> tables_of(PageObject* p, size_t line) {
    // A missing page or a line past the end gives an empty list, so the caller's check on the
    // number of tables fails with a message where an index would crash. The pointers belong to the
    // page and are good only as long as it lives.
    std::vector<PageTable*> out;
    if (!p || line >= p->lines.size()) return out;
    for (auto& item : p->lines[line].items)
        if (item->kind == PAGE_ITEM_TABLE) out.push_back(static_cast<PageTable*>(item.get()));
    return out;
}

// Builds the summary page three times on separate views: with flag 1 as a page of its own, with
// flag 0 behind text that is already there, and for an unknown kind. One page frame serves all
// three, so its condition kind and conditions are set anew before each call that needs others.
TEST_F(FindPageFrame, TheSummaryPageTablesWidthsAndCountBox) {
    start_find("summary-page");
    DeskProgram* program = desk();
    ASSERT_NE(program, nullptr);
    // The same font that the page measures with. Taking it from the running program keeps the
    // expected width right on a machine whose fonts have other metrics.
    const ui::Font* font = program->m_fontPGothic9.get();
    guitest::app();
    CFindPageFrame f;
    f.condition_kind = ck_horse;
    f.hit_count = 1234;
    // Field 0 is a name long enough to widen its table, and field 6 is a rate, which lands in the
    // first row of the fourth table. The other fields stay empty, so empty cells can be checked
    // too.
    f.conditions = fields(19, {{0, std::string(40, 'W')}, {6, " 10.0%以上"}});
    CPageView view;
    ASSERT_EQ(f.make_summary_page(view, 1), 1);
    PageObject* page = view.page(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->background, ui::rgb(128, 186, 252));
    EXPECT_EQ(page->light, ui::rgb(255, 255, 255));
    EXPECT_EQ(page->dark, ui::rgb(20, 47, 126));
    std::vector<PageTable*> t = tables_of(page, 0);
    ASSERT_EQ(t.size(), 5u) << "four tables and the count box";
    // Label and value widths for each table, counted in character cells. Only the first is worked
    // out: the value column is 16, or the measured width of the forty letters if that is more.
    const int want_widths[4][2] = {
        {8, std::max(16, text_cell_width(font, std::string(40, 'W').c_str()))}, {6, 16}, {11, 16}, {6, 10}};
    EXPECT_GT(want_widths[0][1], 16) << "the long name widens its table";
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(t[i]->columns, 2);
        EXPECT_EQ(t[i]->widths, (std::vector<int>{want_widths[i][0], want_widths[i][1]})) << i;
    }
    // A cell is addressed by column and then row: (0, 0) is the first label, (1, 0) its value and
    // (1, 1) the value of the second row.
    EXPECT_EQ(t[0]->rows, 6);
    EXPECT_EQ(t[0]->cell(0, 0).text, "競走馬名");
    EXPECT_EQ(t[0]->cell(0, 0).text_color, ui::rgb(255, 255, 255));
    EXPECT_EQ(t[0]->cell(0, 0).back_color, ui::rgb(20, 47, 126));
    EXPECT_EQ(t[0]->cell(0, 0).frame, 2);
    EXPECT_EQ(t[0]->cell(1, 0).text, std::string(40, 'W'));
    // Alignment 0 is left and 2 is right. Names go left, while rates and the count go right so
    // that their digits line up.
    EXPECT_EQ(t[0]->cell(1, 0).align, 0);
    EXPECT_EQ(t[3]->cell(1, 0).text, " 10.0%以上");
    EXPECT_EQ(t[3]->cell(1, 0).align, 2) << "rates right-aligned";
    EXPECT_EQ(t[0]->cell(1, 1).text, "") << "an empty value is an empty cell";
    EXPECT_EQ(t[4]->widths, std::vector<int>{12});
    EXPECT_EQ(t[4]->cell(0, 0).text, "1234件");
    EXPECT_EQ(t[4]->cell(0, 0).align, 2);
    EXPECT_EQ(page->lines.size(), 2u) << "the tables' line and the one after";

    // Flag 0: after what the view holds, on its line; no page, no count box.
    CPageView other;
    ASSERT_TRUE(other.new_page(0, 0, 0));
    // The line is opened and given text first, so that the tables have something to follow. The
    // text must then be item 0 and the tables items 1 to 4 of the same line.
    other.new_line();
    other.set_string(font, "見出し", 0);
    f.condition_kind = ck_grade;
    f.conditions = fields(23);
    ASSERT_EQ(f.make_summary_page(other, 0), 1);
    PageObject* p2 = other.page(0);
    ASSERT_EQ(p2->lines.size(), 2u);
    ASSERT_EQ(p2->lines[0].items.size(), 5u) << "the text, then four tables, no count box";
    EXPECT_EQ(p2->lines[0].items[0]->kind, PAGE_ITEM_TEXT);
    EXPECT_EQ(tables_of(p2, 0).size(), 4u);

    // Any other kind draws nothing and makes no page.
    CPageView none;
    f.condition_kind = 9;
    // The answer is 1 here as well, so the return value does not tell whether anything was drawn;
    // only the absent page does.
    EXPECT_EQ(f.make_summary_page(none, 1), 1);
    EXPECT_EQ(none.page(0), nullptr);
}

// ---------------------------------------------------------------------------
// FindFrame: opening from the result block, the commands.

class FindFrame : public FindDesk {};

// Goes through the ways a window can be opened in one world: the searched kind itself, horses
// turned into races, races turned into runners, a narrowed search, and a dam's offspring by
// message. Later steps build on the windows of earlier ones, so their order matters.
TEST_F(FindFrame, OpeningAdoptsTheObjectsOfEachCase) {
    start_find("opening");
    const std::string odd = in_list(odd_codes());
    const std::string horses = count("select count(*) from ZQHORSE where UMACD in (" + odd + ")");
    // The later checks compare with this count, and the summary and print tests expect seven hits
    // too. A changed list of names stops the test here with a plain reason.
    ASSERT_EQ(horses, "7");

    // Own kind.
    CFindFrame* own = horses_as(rk_horse);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_kind, 13);
    EXPECT_EQ(own->m_title, "競走馬検索結果");
    EXPECT_EQ(own->m_key, "");
    EXPECT_EQ(std::to_string(own->hit_count), horses);
    EXPECT_EQ(own->condition_kind, ck_horse);
    EXPECT_EQ(own->conditions.size(), 19u);
    // The condition text begins with a blank because the summary puts it straight after the colon
    // of its label.
    EXPECT_EQ(own->conditions.at(0), " 'Qz' 前方一致");
    EXPECT_NE(own->horse_result, nullptr);
    // An object the window has no use for stays null, so its absence is checked as well as the
    // presence of the one it lists.
    EXPECT_EQ(own->race_result, nullptr);
    // The grid has one row more than there are hits, for the header in row 0.
    EXPECT_EQ(own->grid()->GetRowCount(), own->hit_count + 1);

    // Across kinds: the horses' races; the horse search goes along.
    CFindFrame* cross = horses_as(rk_race);
    ASSERT_NE(cross, nullptr);
    // The window takes the kind of what it lists, races, and not the kind of the search. The horse
    // result stays with it all the same.
    EXPECT_EQ(cross->m_kind, 17);
    EXPECT_EQ(cross->m_title, "成績検索結果");
    EXPECT_NE(cross->horse_result, nullptr) << "the source of the conditions";
    ASSERT_NE(cross->race_result, nullptr);
    // Distinct races are counted because horses of the search can meet in one race: the jump race
    // has three of them and must count once.
    EXPECT_EQ(std::to_string(cross->hit_count),
              count("select count(distinct RACECD) from ZQSEI2 where UMACD in (" + odd + ")" + search_years()));
    EXPECT_EQ(cross->race_result->getracecount(), cross->hit_count);

    // Races shown as their runners: both objects, the runner count.
    CFindFrame* runners = races_as(rk_runners);
    ASSERT_NE(runners, nullptr);
    EXPECT_EQ(runners->m_kind, 18);
    EXPECT_EQ(runners->condition_kind, ck_date);
    EXPECT_EQ(runners->conditions.size(), 25u);
    ASSERT_NE(runners->race_result, nullptr);
    ASSERT_NE(runners->career_result, nullptr);
    const std::string races_sql = "from ZQSEI1 where NEGAHI between 20071229 and 20080106 and substr(RACECD,1,2)='00'";
    EXPECT_EQ(std::to_string(runners->hit_count),
              count("select count(*) from ZQSEI2 where RACECD in (select RACECD " + races_sql + ")"));
    // Guards the check above it. If each race had a single runner the two numbers would be equal,
    // and a window that counted races by mistake would pass.
    EXPECT_NE(std::to_string(runners->hit_count), count("select count(*) " + races_sql)) << "runners, not races";

    // A narrowing of the same kind lists the narrowed object; the page
    // keeps its own.
    frame().mdi_activate(own);
    // The page can be reached only while the dialog is being worked, so its state is noted inside
    // the callback and checked after the command has returned.
    bool page_kept = false;
    run(ID_NARROW_SEARCH, [&](CSearchDlg& d) {
        // The same name is asked for again, so the narrowed list has seven horses like the first
        // one. The count alone could not show a new result, which is why the result objects are
        // compared by address further on.
        type(d, 2331, "Qz");
        click(d, 1314);
        click(d, 1316);
        search(d);
        page_kept = d.shown_page().searches().horse != nullptr;
    });
    CFindFrame* narrowed = newest();
    ASSERT_NE(narrowed, own);
    EXPECT_EQ(narrowed->m_kind, 13);
    EXPECT_EQ(std::to_string(narrowed->hit_count), horses);
    EXPECT_NE(narrowed->horse_result, nullptr);
    EXPECT_NE(narrowed->horse_result.get(), own->horse_result.get());
    EXPECT_TRUE(page_kept);

    // A dam's offspring (WM_FIND_HORSENAME): kind 13, her name on line 14.
    auto dams = sql("select MNAME, count(*) from ZQHORSE group by MNAME having count(*) > 1 order by MNAME limit 1");
    ASSERT_EQ(dams.size(), 1u);
    // The message carries a pointer to this string as its parameter, so the string must outlive
    // the send.
    std::string dam = *dams[0][0];
    EXPECT_EQ(frame().send(WM_FIND_HORSENAME, reinterpret_cast<ui::WParam>(dam.c_str()), 0), 1);
    CFindFrame* offspring = newest();
    ASSERT_NE(offspring, narrowed);
    EXPECT_EQ(offspring->m_kind, 13);
    EXPECT_EQ(offspring->condition_kind, ck_horse);
    EXPECT_EQ(std::to_string(offspring->hit_count), *dams[0][1]);
    ASSERT_EQ(offspring->conditions.size(), 19u);
    // Field 14 alone is filled, again with a blank in front. Comparing all nineteen fields shows
    // that nothing from an earlier horse search has slipped into this window.
    for (size_t i = 0; i < 19; ++i) EXPECT_EQ(offspring->conditions[i], i == 14 ? " " + dam : "") << i;
    EXPECT_EQ(offspring->grid()->GetRowCount(), offspring->hit_count + 1);
    for (int r = 1; r <= offspring->hit_count; ++r)
        EXPECT_EQ(column("select MNAME from ZQHORSE where UMACD='" + cell(*offspring, r, 0).data + "'").at(0), dam);
}

// Opens one window of each result kind and keeps them all open together, so that the commands have
// to follow the active window and not the one opened last.
TEST_F(FindFrame, ThePanesAndTheCommandsOfEveryKind) {
    start_find("commands");
    // The map is ordered by kind, so the loop runs from 13 to 18, and kind - 13 picks the matching
    // picture name.
    std::map<int, CFindFrame*> by_kind;
    by_kind[13] = horses_as(rk_horse);
    run(ID_SEARCH_SIRE, [&](CSearchDlg& d) {
        type(d, 2331, "Qf");
        search(d);
    });
    by_kind[14] = newest();
    run(ID_SEARCH_JOCKEY, [&](CSearchDlg& d) {
        type(d, 2331, "Qj");
        search(d);
    });
    by_kind[15] = newest();
    run(ID_SEARCH_STABLE, [&](CSearchDlg& d) {
        type(d, 2331, "Qs");
        search(d);
    });
    by_kind[16] = newest();
    by_kind[17] = races_as(rk_race);
    // Careers are reached from the horse search, since the run list is a way of showing another
    // search's hits and not a search of its own.
    by_kind[18] = horses_as(rk_runners);
    const char* pictures[] = {"horses.png", "sires.png", "jockeys.png", "stables.png", "races.png", "careers.png"};
    for (auto& [kind, f] : by_kind) {
        SCOPED_TRACE(kind);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->m_kind, kind);
        EXPECT_GT(f->hit_count, 1);
        // Whether a command is enabled is decided for the active window. Without this, each round
        // would ask about the same one.
        frame().mdi_activate(f);
        guitest::app().process_events();
        // The summary's row is as high as its page.
        ASSERT_NE(f->page_view(), nullptr);
        EXPECT_GT(f->page_view()->get_page_height(0), 0);
        // Equal heights mean that the whole summary shows at once, with the list taking the rest
        // of the window.
        EXPECT_EQ(f->page_view()->widget()->height(), f->page_view()->get_page_height(0));
        EXPECT_EQ(f->grid()->GetColCount(), static_cast<int>(find_columns(kind).size()));
        EXPECT_EQ(f->grid()->GetFixColCount(), kind >= 17 ? 4 : 1);
        EXPECT_TRUE(desktest::enabled(frame(), ui::cmd::file_print));
        EXPECT_TRUE(desktest::enabled(frame(), ID_NARROW_SEARCH));
        // Each command lights in its own kind only; 回収率計算２ stays greyed
        // while no trifecta condition is stored.
        EXPECT_EQ(desktest::enabled(frame(), ID_RACE_TOTAL), kind == 17);
        EXPECT_EQ(desktest::enabled(frame(), ID_KAISHU), kind == 17);
        EXPECT_EQ(desktest::enabled(frame(), ID_RESULT_TOTAL), kind == 18);
        EXPECT_FALSE(desktest::enabled(frame(), ID_KAISHU2));
        f->set_frame_rect({0, 0, 900, 420});
        EXPECT_TRUE(save(*f, pictures[kind - 13]));
    }
    // 回収率計算 asks for a theory: the world stores none.
    frame().mdi_activate(by_kind[17]);
    // Message boxes are collected in this list. Emptying it first makes the count of one below
    // belong to this command alone.
    folder->boxes.clear();
    frame().run_command(ID_KAISHU);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, CTheorySelDlg::no_theory_text);
    // The table behind the commands is checked apart from their enabled state. ID_KAISHU2 belongs
    // to kind 17 here although it was greyed above, because a stored condition is a second
    // requirement on top of the kind.
    for (int kind = 13; kind <= 18; ++kind) {
        EXPECT_EQ(find_command_kind(ID_RACE_TOTAL, kind), kind == 17) << kind;
        EXPECT_EQ(find_command_kind(ID_KAISHU, kind), kind == 17) << kind;
        EXPECT_EQ(find_command_kind(ID_KAISHU2, kind), kind == 17) << kind;
        EXPECT_EQ(find_command_kind(ID_RESULT_TOTAL, kind), kind == 18) << kind;
    }
}

// The list has the keyboard as the window opens; F6 and Shift+F6 give it
// to the summary above and back, as in every window of two panes. The
// summary with the keyboard is framed in the highlight blue and scrolls by
// the arrows (a line of its font's text) and the Page keys: in a window
// narrower than its tables the horizontal bar covers its last rows, which
// Down brings up.
TEST_F(FindFrame, F6GoesBetweenTheListAndTheSummaryWhichTheKeysScroll) {
    // The window is made too narrow for the summary on purpose, and the two size checks prove that
    // there is something to scroll both ways. The rest is a fixed sequence of keys, where each
    // step starts from the focus and the scroll position the last one left.
    start_find("f6");
    CFindFrame* f = races_as(rk_race);
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    f->set_frame_rect({0, 0, 520, 420});
    // Offscreen no window manager activates the main window. Until it is active the keyboard focus
    // does not settle, and the keys below would reach nobody.
    QApplication::setActiveWindow(frame().widget());
    guitest::app().process_events();
    CFindView* summary = f->page_view();
    ASSERT_NE(summary, nullptr);
    ASSERT_EQ(ui::Window::focus(), f->grid()) << "the list, as the window opens";
    ASSERT_GT(summary->get_page_width(0), summary->client_rect().width()) << "a summary wider than the pane";
    ASSERT_GT(summary->get_page_height(0), summary->client_rect().height()) << "rows under the bar";
    // Sends the key to the top-level window and lets the focus decide who gets it. Sending it
    // straight to a pane would pass even if F6 had not moved the keyboard.
    auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(frame().widget()->windowHandle(), static_cast<Qt::Key>(k), mods);
        guitest::app().process_events();
    };
    // The summary's edges: the middle of each side, in its client.
    const ui::Rect c = summary->client_rect();
    // Two pixels deep on each of the four sides, eight points in all, so a frame that is one pixel
    // thin or lacks a side gives a number between 0 and 8 and fails both expectations.
    const ui::Point edges[] = {{c.width() / 2, 0},          {c.width() / 2, 1},          {c.width() / 2, c.bottom - 1},
                               {c.width() / 2, c.bottom - 2}, {0, c.height() / 2},         {1, c.height() / 2},
                               {c.right - 1, c.height() / 2}, {c.right - 2, c.height() / 2}};
    const QRgb highlight = qRgb(0, 120, 215);
    // Answers how many edge points have the highlight colour: 0 for no frame, 8 for a whole one.
    // It saves the picture only when given a name.
    auto framed = [&](const char* shot) {
        guitest::app().process_events();
        summary->update();
        const QImage img = summary->widget()->grab().toImage();
        if (shot) {
            EXPECT_TRUE(img.save(QString::fromStdString((artefacts() / shot).string())));
        }
        int blue = 0;
        // The mask drops the alpha byte, which says nothing about the colour and may differ
        // between the grabbed picture and the constant.
        for (ui::Point p : edges) blue += (img.pixel(p.x, p.y) & 0xFFFFFF) == (highlight & 0xFFFFFF);
        return blue;
    };
    const int all = static_cast<int>(std::size(edges));
    EXPECT_EQ(framed("race_list_summary_without_keyboard.png"), 0) << "the list has the keyboard";
    // F6 twice and then Shift+F6 twice. With two panes either key goes to the other one, so each
    // pair must end where it began.
    struct Step {
        Qt::KeyboardModifiers mods;
        bool on_summary;
    } steps[] = {
        {Qt::NoModifier, true}, {Qt::NoModifier, false}, {Qt::ShiftModifier, true}, {Qt::ShiftModifier, false}};
    for (const Step& st : steps) {
        // Taken before the key, to show afterwards that F6 moved only the keyboard and not the
        // list's current row.
        const int grid_row = f->grid()->GetRow();
        key(Qt::Key_F6, st.mods);
        ui::Window* now = ui::Window::focus();
        ASSERT_NE(now, nullptr);
        if (st.on_summary) {
            EXPECT_EQ(now, summary) << "the summary, not " << now->class_name();
            EXPECT_EQ(frame().active_zq(), f);
            EXPECT_EQ(framed(nullptr), all) << "framed with the keyboard";
        } else {
            EXPECT_EQ(now, f->grid()) << "the list, not " << now->class_name();
            EXPECT_EQ(framed(nullptr), 0) << "the frame went with the keyboard";
        }
        EXPECT_EQ(f->grid()->GetRow(), grid_row) << "the list keeps its row";
    }
    // On the summary the keys scroll it, not the list.
    key(Qt::Key_F6);
    ASSERT_EQ(ui::Window::focus(), summary);
    EXPECT_EQ(framed("race_list_summary_with_keyboard.png"), all);
    const int row = f->grid()->GetRow();
    EXPECT_EQ(summary->scroll_position(), (ui::Point{0, 0}));
    // A line of text in the summary's font (the suite's 9-point one when it
    // names none), from its ascent to its descent.
    ui::ScreenDC screen;
    screen.select_font(summary->font() ? summary->font() : &ui::Font::gui());
    // The height is measured and not written down, so the test follows the font in use. The check
    // below sets a floor: 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
    const int line = screen.text_metrics().height;
    ASSERT_GE(line, 12) << "9 points at 96 dots per inch";
    key(Qt::Key_Down);
    const ui::Point down = summary->scroll_position();
    EXPECT_EQ(down.y, line) << "Down shows the rows under the bar, a line at a time";
    EXPECT_EQ(down.x, 0);
    EXPECT_EQ(framed(nullptr), all) << "the frame stays at the edge as the page moves";
    key(Qt::Key_Right);
    EXPECT_GT(summary->scroll_position().x, 0) << "Right shows the tables to the right";
    // Moving sideways must leave the vertical position where Down put it.
    EXPECT_EQ(summary->scroll_position().y, down.y);
    EXPECT_TRUE(save(*f, "race_list_summary_keys.png"));
    // Left and Up undo one step each, so the position must come back to exactly 0, 0. That would
    // fail if a step back differed in size from a step forward.
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    EXPECT_EQ(summary->scroll_position(), (ui::Point{0, 0}));
    key(Qt::Key_PageDown);
    EXPECT_GT(summary->scroll_position().y, 0) << "Page Down";
    key(Qt::Key_Home);
    EXPECT_EQ(summary->scroll_position().y, 0) << "Home";
    EXPECT_EQ(f->grid()->GetRow(), row) << "the list did not move under the summary's keys";
    EXPECT_EQ(ui::Window::focus(), summary);
    key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(ui::Window::focus(), f->grid());
    EXPECT_EQ(framed(nullptr), 0);
    // The same key that scrolled the summary now moves the list by one row, which shows that the
    // keys follow the focus.
    key(Qt::Key_Down);
    EXPECT_EQ(f->grid()->GetRow(), row + 1) << "the list's keys are its own again";
}

// The stored trifecta condition of 回収率計算２ (section RKRK).
TEST_F(FindFrame, OnlyAWholeStoredTrifectaConditionCounts) {
    start_find("rkrk");
    // Deletes the whole section first, so a value from the case before cannot stand in for one
    // left out here. A negative number or an empty text means that the value is not written at
    // all.
    auto store = [](int size, int write, std::string data) {
        win::reg_delete_key(win::profile_section_path("RKRK"));
        if (size >= 0) win::write_profile_int("RKRK", "SIZE", size);
        if (write >= 0) win::write_profile_int("RKRK", "WRITE", write);
        if (!data.empty()) win::write_profile_binary("RKRK", "DATA", data.data(), static_cast<int>(data.size()));
    };
    // As the wizard writes it: three theories of one item, a rank a place.
    std::string record(sizeof(KKaishuRakuRakuInfo), '\0');
    // The record is three theories of 536 bytes, which makes 1608, followed by three blocks of 28
    // bytes, which makes 1692. Theory j marks byte j of its own block, at 1608, 1637 and 1666.
    for (int j = 0; j < 3; ++j) {
        _tagTHEORYREC t{};
        t.CODE = 10 + j;
        std::snprintf(t.NAME, sizeof t.NAME, "理論%d", j);
        t.COUNT = 1;
        t.ITEMS[0].ITEM = 1;        // 平均タイム: no parameter 0, past races as parameter 1
        t.ITEMS[0].PARAM[1] = 3;
        // The theory is built in its own structure and copied to its place in the byte string,
        // since the stored form is plain bytes of a fixed layout.
        std::memcpy(record.data() + 536 * j, &t, sizeof t);
        record[1608 + 28 * j + j] = 1;
    }
    // Changes only the item count, the four bytes at offset 132 of the chosen theory. The record
    // is copied, so the good one stays as it is for the other cases.
    auto with_count = [&](int theory, std::int32_t n) {
        std::string r = record;
        std::memcpy(r.data() + 536 * theory + 132, &n, 4);
        return r;
    };
    // Theory t's first item made item `no` with its two parameters.
    auto with_item = [&](int theory, std::int32_t no, std::int32_t p0, std::int32_t p1) {
        std::string r = record;
        // Four 32-bit numbers that overwrite the first item, which starts at offset 136, right
        // after the count. The last two are the parameters the cases vary.
        const std::int32_t v[] = {no, 10, p0, p1};
        std::memcpy(r.data() + 536 * theory + 136, v, sizeof v);
        return r;
    };
    // size and write are the two numbers stored beside the data, with -1 for not stored; counts
    // tells whether the reader must accept the whole.
    struct Case {
        const char* what;
        int size, write;
        std::string data;
        bool counts;
    };
    // One case is accepted and each other spoils it in one respect: the length, the written mark,
    // an item count or an item's parameters. A reader that skipped one of these checks would fail
    // in the case that names it.
    const Case cases[] = {
        {"nothing stored", -1, -1, "", false},
        {"1692 bytes as the wizard writes them", 1692, 1, record, true},
        {"not written", 1692, 0, record, false},
        {"1668 bytes", 1668, 1, record.substr(0, 1668), false},
        {"1691 bytes", 1691, 1, record.substr(0, 1691), false},
        {"a size that is not the data's", 1692, 1, record.substr(0, 1691), false},
        {"1693 bytes", 1693, 1, record + '\0', false},
        {"a theory without items", 1692, 1, with_count(1, 0), false},
        {"a theory of more items than a theory holds", 1692, 1, with_count(2, 21), false},
        {"a negative item count", 1692, 1, with_count(0, -1), false},
        // Parameters within their items' values only, as a theory file's.
        {"item 99 over 9999997 months", 1692, 1, with_item(1, 99, 0, 9999997), false},
        {"item 99 over 5 months", 1692, 1, with_item(2, 99, 0, 5), false},
        {"item 1 over no past race", 1692, 1, with_item(0, 1, 0, 0), false},
        {"item 11 over 300 metres", 1692, 1, with_item(0, 11, 300, 3), false},
    };
    CFindFrame* races = races_as(rk_race);
    ASSERT_NE(races, nullptr);
    frame().mdi_activate(races);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.size, c.write, c.data);
        KKaishuRakuRakuInfo got{};
        EXPECT_EQ(read_stored_trifecta(got), c.counts);
        if (c.counts) {
            // The accepted record must arrive byte for byte, not merely be reported as present.
            EXPECT_EQ(std::memcmp(&got, record.data(), record.size()), 0);
        }
        // A stored condition lights 回収率計算２ in a race list; its run
        // (tfdesk_backtest_tests) opens a result window without a word.
        EXPECT_EQ(desktest::enabled(frame(), ID_KAISHU2), c.counts);
    }
}

// ---------------------------------------------------------------------------
// FindGrid: cells, sorting, clicks, display items.

class FindGrid : public FindDesk {};

// Fixes the shape of the column tables, which other tests rely on when they name columns by
// number. Inserting a column shifts those numbers throughout the suite, and this test is the one
// that says so directly.
TEST_F(FindGrid, TheSixTablesAsGiven) {
    const int columns[] = {26, 12, 21, 18, 40, 34};
    for (int kind = 13; kind <= 18; ++kind) {
        EXPECT_EQ(static_cast<int>(find_columns(kind).size()), columns[kind - 13]) << kind;
        EXPECT_EQ(find_fixed_columns(kind), kind >= 17 ? 4 : 1) << kind;
    }
    // The kinds on either side of the range get an empty table, so a wrong kind leads to no
    // columns and not to a read outside the tables.
    EXPECT_TRUE(find_columns(12).empty());
    EXPECT_TRUE(find_columns(19).empty());
    // Career: option positions, 22 used by none.
    std::vector<int> options;
    for (const FindColumn& c : find_columns(18)) options.push_back(static_cast<int>(c.option));
    // A position of -1 marks a column that cannot be hidden; there are six of them. One position
    // may rule several columns: 13 stands for two and 14 for the four corners, so a single digit
    // of the option shows or hides them together.
    EXPECT_EQ(options, (std::vector<int>{-1, -1, -1, -1, -1, -1, 0,  1,  2,  3,  4,  5,  6,  8,  7,  9,  10,
                                         11, 13, 13, 12, 14, 14, 14, 14, 15, 16, 17, 18, 19, 20, 21, 24, 23}));
    // Links: race name and winner; career date to race name, horse, jockey,
    // trainer.
    std::vector<int> links;
    for (const FindColumn& c : find_columns(17)) links.push_back(c.link);
    // The link number is the kind of window a click opens: 6 the race result, 1 the horse, 3 the
    // jockey and 4 the trainer.
    EXPECT_EQ(links[3], 6);
    EXPECT_EQ(links[4], 1);
    EXPECT_EQ(std::count_if(links.begin(), links.end(), [](int l) { return l != 0; }), 2);
    const FindColumn* career = find_columns(18).data();
    for (int c : {0, 1, 2, 3}) EXPECT_EQ(career[c].link, 6);
    EXPECT_EQ(career[5].link, 1);
    EXPECT_EQ(career[12].link, 3);
    EXPECT_EQ(career[32].link, 4);
}

// Checks the cell rules on a run put together by hand, without a world. Missing values come first,
// then the variant used for past runs, then the sort keys of time differences.
TEST_F(FindGrid, TheCareerRulesAndTheirVariants) {
    CareerRun r;
    r.date = 20080106;
    r.racecode = jump_code;
    r.kai = 5;
    r.nichi = 8;
    r.race_no = 30;
    // 0 means no time. The difference and the margin then show a dash whatever they hold, with a
    // key that sorts behind real values.
    r.time = 0;
    r.trend = 7;
    r.weight = 575;
    r.popularity = 0;
    r.distance = 1200;
    struct Case {
        CareerField f;
        std::string caption, data;
    };
    // A missing value shows a dash but still gets a key, such as 99 or 9999, chosen above the real
    // ones so that these rows go to the end when sorted. The trend has an empty caption in that
    // case, since its cell holds a picture and no text.
    const Case cases[] = {
        {cf_date, "2008/01/06", jump_code},
        {cf_race_no, "-", jump_code},
        {cf_popularity, "-", "99"},
        {cf_time, "-", "9999"},
        {cf_time_diff, "-", "+FFFF9999"},
        {cf_margin, "-", "+FFFF9999"},
        {cf_trend, "", "9"},
        {cf_weight, "57.5", "575"},
        {cf_distance, "1200", ""},
        {cf_body_weight, "-", ""},
        {cf_weight_change, "-", "+03E7"},
        {cf_index, "-", "-"},
        {cf_first3f, "-", "999"},
        {cf_corner1, "-", "99"},
        {cf_bracket, "-", ""},
    };
    for (const Case& c : cases) {
        CareerCell k = career_cell(c.f, r);
        EXPECT_EQ(k.caption, c.caption) << c.f;
        EXPECT_EQ(k.data, c.data) << c.f;
    }
    // The race card's past runs: two blanks, four digits.
    CareerCellRules past = past_run_rules();
    EXPECT_EQ(career_cell(cf_race_no, r, past).caption, "  ");
    EXPECT_EQ(career_cell(cf_popularity, r, past).caption, "  ");
    EXPECT_EQ(career_cell(cf_distance, r, past).caption, "1200");
    // Three digits bring out the difference between the rules: 900 is shown as 0900 in the past
    // runs and as 900 in the list.
    r.distance = 900;
    EXPECT_EQ(career_cell(cf_distance, r, past).caption, "0900");
    EXPECT_EQ(career_cell(cf_distance, r).caption, "900");
    EXPECT_EQ(race_video_key(r), std::string(jump_code) + "0508");
    // A run with a time: the differences' keys sort the values as text.
    r.time = 1345;
    // Finish 1 and number 4 form the tail 0104 of the key, which puts runs with equal differences
    // in a fixed order.
    r.finish = 1;
    r.horse_no = 4;
    r.time_diff = -3;
    EXPECT_EQ(career_cell(cf_time_diff, r).caption, "-0.3");
    // The key is a sign character, the value in hexadecimal, then finish and number. -3 is
    // FFFFFFFD in 32 bits and 12 is 000C. The sign is a blank for negative values and a plus for
    // the others, and a blank sorts before a plus, so comparing texts gives the order of the
    // numbers.
    EXPECT_EQ(career_cell(cf_time_diff, r).data, " FFFFFFFD0104");
    EXPECT_EQ(career_cell(cf_time_diff, r).text, ui::rgb(255, 0, 0));
    r.time_diff = 12;
    EXPECT_EQ(career_cell(cf_time_diff, r).caption, " 1.2");
    EXPECT_EQ(career_cell(cf_time_diff, r).data, "+000C0104");
    EXPECT_LT(std::string(" FFFFFFFD0104"), std::string("+000C0104"));
    EXPECT_LT(std::string("+000C0104"), std::string("+FFFF9999"));
    // Class colours.
    for (auto [t, c] : std::vector<std::pair<std::string, std::uint32_t>>{{"G1", ui::rgb(255, 0, 0)},
                                                                         {"JG1", ui::rgb(255, 0, 0)},
                                                                         {"G2", ui::rgb(0, 0, 255)},
                                                                         {"JG3", ui::rgb(0, 128, 0)},
                                                                         {"OPEN", 0},
                                                                         {"G", 0}})
        EXPECT_EQ(class_color(t), c) << t;
}

// Takes each row's horse code from the name cell and reads the same horse from the table, so the
// test depends neither on the order of the list nor on fixed names.
TEST_F(FindGrid, TheHorseListAgainstTheWorld) {
    start_find("horse-cells");
    CFindFrame* f = horses_as(rk_horse);
    ASSERT_NE(f, nullptr);
    for (int r = 1; r <= f->hit_count; ++r) {
        GridCellRequest name = cell(*f, r, 0);
        auto row = sql("select KBAMEI, SYOKIN, FNAME, MNAME from ZQHORSE where UMACD='" + name.data + "'");
        ASSERT_EQ(row.size(), 1u) << name.data;
        EXPECT_EQ(name.caption, *row[0][0]);
        EXPECT_EQ(name.link, 1);
        EXPECT_EQ(name.format, 0);
        EXPECT_EQ(cell(*f, r, 7).caption, *row[0][2]);
        EXPECT_EQ(cell(*f, r, 8).caption, *row[0][3]);
        GridCellRequest prize = cell(*f, r, 14);
        // Compared as numbers, because the cell's data is made for sorting and may be padded
        // differently from the table's text.
        EXPECT_EQ(std::atoi(prize.data.c_str()), std::atoi(row[0][1]->c_str()));
        EXPECT_EQ(prize.format, 2);
        EXPECT_EQ(prize.link, 0);
        GridCellRequest skill = cell(*f, r, 22);
        EXPECT_TRUE(skill.data == "000" || skill.data == "001" || skill.data == "002" || skill.data == "009")
            << skill.data;
    }
    GridCellRequest head = cell(*f, 0, 0);
    EXPECT_EQ(head.caption, "馬名");
    EXPECT_EQ(head.bold, 1);
    EXPECT_EQ(head.link, 0);
    // Past the rows and the columns: a plain empty cell.
    for (auto [row, col] : {std::pair{f->hit_count + 1, 0}, {1, 26}, {1, -1}, {-1, 0}}) {
        // The pairs are the row after the last, the column after the last (there are 26, so 26 is
        // the first outside), and -1 for each. A request outside the list must come back empty and
        // white, with no link.
        GridCellRequest rq = cell(*f, row, col);
        EXPECT_EQ(rq.caption, "");
        EXPECT_EQ(rq.data, "");
        EXPECT_EQ(rq.link, 0);
        EXPECT_EQ(rq.format, 0);
        EXPECT_EQ(rq.text_color, 0u);
        EXPECT_EQ(rq.back_color, 0xFFFFFFu);
    }
}

// The coats of three characters (栃栗毛, 青鹿毛) show whole in 毛色, as does
// its header; they were cut on both sides.
TEST_F(FindGrid, TheLongestCoatsShowWholeInTheHorseList) {
    start_find("horse-coats");
    // The coats are changed before the search runs, so that the result is read with them already
    // in place.
    exec("update ZQHORSE set KEIROCD='02' where UMACD='" + horse_code(0) + "'");
    exec("update ZQHORSE set KEIROCD='05' where UMACD='" + horse_code(1) + "'");
    CFindFrame* f = horses_as(rk_horse);
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    guitest::app().process_events();
    CTfmatrix* g = f->grid();
    ASSERT_NE(g, nullptr);
    g->update();
    guitest::app().process_events();
    EXPECT_TRUE(f->widget()->grab().save(
        QString::fromStdString((artefacts() / "find_horse_coats.png").string())));
    std::vector<std::string> coats;
    // Starts at row 0 so that the header is measured too.
    for (int r = 0; r <= f->hit_count; ++r) {
        coats.push_back(g->GetViewCaption(r, 3));
        EXPECT_TRUE(desktest::grid_text_whole(*g, r, 3));
    }
    // Without these two checks the loop above would also pass on a list that has only short coats.
    EXPECT_NE(std::find(coats.begin(), coats.end(), "栃栗毛"), coats.end());
    EXPECT_NE(std::find(coats.begin(), coats.end(), "青鹿毛"), coats.end());
}

// Follows the values of register_jump_race from the file through the registration, the search and
// the cell function. Rows are found by race and horse code, since the jump race's runs lie among
// all the other runs of these horses.
TEST_F(FindGrid, TheCareerCellsOfTheWrittenRuns) {
    start_find("career-cells");
    CFindFrame* f = horses_as(rk_runners);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->m_kind, 18);
    EXPECT_EQ(std::to_string(f->hit_count),
              count("select count(*) from ZQSEI2 where UMACD in (" + in_list(odd_codes()) + ")" + search_years()));
    // The jump race's three rows, by horse code.
    std::map<std::string, int> row_of;
    for (int r = 1; r <= f->hit_count; ++r)
        if (cell(*f, r, 0).data == jump_code) row_of[cell(*f, r, 5).data] = r;
    ASSERT_EQ(row_of.size(), 3u);
    // a, b and c are the winner, the second and the third of the written race, in the order of the
    // runs array.
    const int a = row_of[horse_code(0)], b = row_of[horse_code(1)], c = row_of[horse_code(2)];
    const std::uint32_t red = ui::rgb(255, 0, 0), blue = ui::rgb(0, 0, 255), white = ui::rgb(255, 255, 255);
    DeskProgram* p = desk();
    ASSERT_TRUE(p && p->m_bmpTrend.size() == 5);
    // Trend 4 is bitmap 144, trend 2 bitmap 145.
    auto picture = [&](size_t bitmap) {
        // A picture cell carries its bitmap's handle as text, two number signs and eight
        // hexadecimal digits. The handle differs from run to run, so the expected text is built
        // and not written down.
        char b[32];
        std::snprintf(b, sizeof b, "##%08X", p->m_bmpTrend[bitmap]->handle());
        return std::string(b);
    };
    struct Case {
        const char* what;
        int row, col;
        std::string caption, data;
        std::uint32_t text, back;
    };
    const Case cases[] = {
        {"date", a, 0, "2008/01/06", jump_code, 0, white},
        {"JG1 in red", a, 4, "JG1", "", red, white},
        {"popularity 0", a, 10, "-", "99", 0, white},
        {"popularity 2 in blue", b, 10, " 2", "02", blue, white},
        {"the winner white on red", a, 11, "１", "01", white, red},
        {"corner 43", a, 21, " 3", "03", red, white},
        {"corner 2", a, 22, " 2", "02", 0, white},
        {"time 1345", a, 17, "1.34.5", "1345", 0, white},
        {"time 0", c, 17, "-", "9999", 0, white},
        {"the winner's difference", a, 18, "-0.3", " FFFFFFFD0101", red, white},
        {"a difference of 0.5", b, 18, " 0.5", "+00050202", 0, white},
        {"no time: no difference", c, 18, "-", "+FFFF9999", 0, white},
        {"no time: no margin", c, 19, "-", "+FFFF9999", 0, white},
        {"weight 550", a, 13, "55  ", "550", 0, white},
        {"weight 575", b, 13, "57.5", "575", 0, white},
        {"change +12 in red", a, 30, "+12", "+000C", red, white},
        {"change -10 in blue", b, 30, "-10", " FFFFFFF6", blue, white},
        {"no change", c, 30, "-", "+03E7", 0, white},
        {"trend 4", a, 31, picture(1), "2", 0, white},
        {"trend 2", b, 31, picture(2), "3", 0, white},
        {"trend 7: none", c, 31, "", "9", 0, white},
    };
    // The key of column 4 is left out of the comparison and its length is checked after the loop,
    // so the empty data in that case is only a filler.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GridCellRequest rq = cell(*f, k.row, k.col);
        EXPECT_EQ(rq.caption, k.caption);
        if (k.col != 4) {
            EXPECT_EQ(rq.data, k.data);
        }
        EXPECT_EQ(rq.text_color, k.text);
        EXPECT_EQ(rq.back_color, k.back);
    }
    EXPECT_EQ(cell(*f, a, 4).data.size(), 5u);
    EXPECT_EQ(cell(*f, a, 3).link, 1);
    EXPECT_EQ(cell(*f, a, 4).link, 0);
    // Row 1 is the result's last row.
    EXPECT_EQ(cell(*f, 1, 5).data, f->career_result->result(f->hit_count - 1)->code);
    // The list runs backwards through the result: row r shows entry hit_count - r. Code that goes
    // from a row to its run has to turn the number round in the same way.
    EXPECT_EQ(cell(*f, f->hit_count, 5).data, f->career_result->result(0)->code);

    // 差 sorts the negative differences first and the runs without a time
    // last, both ways by the key.
    CTfmatrix* g = f->grid();
    g->Sort(18, 2);
    // Keys are read by view row, so they come in the order on screen after the sort.
    std::vector<std::string> keys;
    for (int v = 1; v <= f->hit_count; ++v) keys.push_back(g->GetViewDate(v, 18));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front()[0], ' ') << "a negative difference first";
    EXPECT_EQ(keys.back(), "+FFFF9999");
    // From the first run without a time to the end there may be nothing else, which shows that
    // these runs form one block and are not scattered.
    size_t first_untimed = std::find(keys.begin(), keys.end(), "+FFFF9999") - keys.begin();
    for (size_t i = first_untimed; i < keys.size(); ++i) EXPECT_EQ(keys[i], "+FFFF9999");
}

// Sends the grid's own click message to the window and reads what the recording windows noted. The
// expected codes come from the cells' data, so a click must open what its own cell names.
TEST_F(FindGrid, HeaderClicksSortAndDataClicksOpenWhatTheyName) {
    start_find("clicks");
    CFindFrame* races = races_as(rk_race);
    ASSERT_NE(races, nullptr);
    CTfmatrix* g = races->grid();
    // A header click sorts by the table's kind: 日付 as text, descending on
    // the second click.
    click_cell(*races, 0, 0);
    std::vector<std::string> dates;
    for (int v = 1; v <= races->hit_count; ++v) dates.push_back(g->GetViewCaption(v, 0));
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    click_cell(*races, 0, 0);
    dates.clear();
    for (int v = 1; v <= races->hit_count; ++v) dates.push_back(g->GetViewCaption(v, 0));
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
    // If all the races were on one day, the list would be sorted both ways at once and the checks
    // above would prove nothing.
    EXPECT_NE(dates.front(), dates.back());

    // 日付, 開催, Ｒ open nothing; the race name the result; the winner the horse.
    opened().clear();
    for (int col : {0, 1, 2}) click_cell(*races, 1, col);
    EXPECT_TRUE(opened().empty());
    click_cell(*races, 1, 3);
    click_cell(*races, 1, 4);
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0].kind, 6);
    // The race's code is read from the date cell, because the name cell was clicked but both stand
    // for the same race.
    EXPECT_EQ(opened()[0].code, g->GetViewDate(1, 0));
    EXPECT_EQ(opened()[1].kind, 1);
    EXPECT_EQ(opened()[1].code, g->GetViewDate(1, 4));
    EXPECT_EQ(opened()[1].code.size(), 7u);

    // The career list: date, meeting, race number and race name the result;
    // horse, jockey, trainer their windows.
    CFindFrame* careers = horses_as(rk_runners);
    ASSERT_NE(careers, nullptr);
    CTfmatrix* cg = careers->grid();
    opened().clear();
    // The last three columns, 4, 10 and 17, have no link. Ten clicks must therefore give seven
    // windows, and any further one would be a column that opens something it should not.
    for (int col : {0, 1, 2, 3, 5, 12, 32, 4, 10, 17}) {
        click_cell(*careers, 1, col);
        close_entries();
    }
    ASSERT_EQ(opened().size(), 7u);
    const int kinds_opened[] = {6, 6, 6, 6, 1, 3, 4};
    const int cols[] = {0, 1, 2, 3, 5, 12, 32};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(opened()[static_cast<size_t>(i)].kind, kinds_opened[i]) << cols[i];
        EXPECT_EQ(opened()[static_cast<size_t>(i)].code, cg->GetViewDate(1, cols[i])) << cols[i];
    }
    // Row 1 is the last entry of the result, so this compares the opened jockey with the run
    // itself and not only with the grid's text.
    EXPECT_EQ(opened()[5].code, careers->career_result->result(careers->hit_count - 1)->jockeycode);
}

// A key to a result list as the keyboard gives it (through the window
// layer's pre-translation, as a person's key arrives).
void press(CTfmatrix& g, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The key goes to the grid's own widget, so these tests do not depend on which pane has the
    // focus.
    QTest::keyClick(g.widget(), k, mods);
    guitest::app().process_events();
}
// The current cell put on a column of view row 1 by the keys: Home, then
// Right as often as the column's number.
void key_to_column(CTfmatrix& g, int col) {
    // Home makes the starting column certain, whatever the last step left. Callers check GetCol
    // afterwards, since a key that was swallowed would leave the cell too far left.
    press(g, Qt::Key_Home);
    for (int i = 0; i < col; ++i) press(g, Qt::Key_Right);
}

// Enter on any cell of a race-list row opens the row's race result, and on
// the winner's cell the horse: a table of the forty columns, each reached
// by the keys and Enter pressed there. The race and its winner from the
// tables, by the date and race number the row shows.
TEST_F(FindGrid, EnterOnEachCellOfARaceRowOpensTheRaceAndOnTheWinnerTheHorse) {
    // The expected race and winner are found through SQL from what row 1 shows, and not from the
    // cell's own data, so a wrong code in the list cannot confirm itself.
    start_find("enter");
    CFindFrame* races = races_as(rk_race);
    ASSERT_NE(races, nullptr);
    CTfmatrix* g = races->grid();
    std::string date = g->GetViewCaption(1, 0);
    // 2007/12/29 becomes 20071229, the form of the date column in the table.
    date.erase(std::remove(date.begin(), date.end(), '/'), date.end());
    const std::string race_no = std::to_string(std::atoi(g->GetViewCaption(1, 2).c_str()));
    const auto race = column("select RACECD from ZQSEI1 where NEGAHI=" + date + " and cast(RACE as integer)=" +
                             race_no + " and substr(RACECD,1,2)='00'");
    // Date, place and race number together must name exactly one race; more than one would leave
    // open which the row stands for.
    ASSERT_EQ(race.size(), 1u) << date << " " << race_no;
    const auto winner =
        column("select UMACD from ZQSEI2 where RACECD='" + race[0] + "' and cast(CYAKJUN as integer)=1");
    ASSERT_EQ(winner.size(), 1u);
    ASSERT_EQ(g->GetColCount(), 40);
    for (int col = 0; col < g->GetColCount(); ++col) {
        SCOPED_TRACE(u8(g->GetViewCaption(0, col)) + " (" + std::to_string(col) + ")");
        key_to_column(*g, col);
        ASSERT_EQ(g->GetCol(), col);
        ASSERT_EQ(g->GetRow(), 1);
        // Emptied for every column, so that a count of one speaks for this key press alone.
        opened().clear();
        press(*g, Qt::Key_Return);
        ASSERT_EQ(opened().size(), 1u) << "Enter opened nothing";
        const bool horse = col == 4;  // １着馬
        EXPECT_EQ(opened()[0].kind, horse ? 1 : 6);
        EXPECT_EQ(opened()[0].code, horse ? winner[0] : race[0]);
        close_entries();
    }
    // A click on a cell that links nothing still opens nothing.
    opened().clear();
    click_cell(*races, 1, 0);
    EXPECT_TRUE(opened().empty());
}

// The other lists the same way: Enter on a cell that links nothing opens
// what the row's first link opens (the horse list's horse, the career
// list's race), as a click on that cell does.
TEST_F(FindGrid, EnterOnACellThatLinksNothingOpensTheRowsFirstLink) {
    start_find("enter-other");
    struct Case {
        const char* list;
        // col is where Enter is pressed, link_col the cell clicked for comparison, and opens the
        // kind of window both must lead to.
        int result_kind, col, link_col, opens;
    } cases[] = {{"horses: 性別", rk_horse, 1, 0, 1}, {"careers: 人", rk_runners, 10, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.list));
        CFindFrame* f = horses_as(c.result_kind);
        ASSERT_NE(f, nullptr);
        CTfmatrix* g = f->grid();
        key_to_column(*g, c.col);
        ASSERT_EQ(g->GetCol(), c.col);
        opened().clear();
        press(*g, Qt::Key_Return);
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened()[0].kind, c.opens);
        const std::string code = opened()[0].code;
        // The window is closed before the click, because a second request for the same item would
        // only activate the open one and leave no entry.
        close_entries();
        opened().clear();
        click_cell(*f, 1, c.link_col);
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened()[0].code, code);
        close_entries();
    }
}

// The sort the header offers the mouse, by the keys: Ctrl+Enter on a
// column sorts by it as a click on its header does (ascending, descending,
// the search's order again). The race numbers and dates as the tables hold
// them.
TEST_F(FindGrid, CtrlEnterSortsTheListByTheCurrentColumn) {
    // Compares the list with orders worked out by the database, not with the grid's idea of
    // sorted. Ctrl+Enter is pressed three times on one column to go through all its states, then
    // once on another.
    start_find("sort-keys");
    CFindFrame* races = races_as(rk_race);
    ASSERT_NE(races, nullptr);
    CTfmatrix* g = races->grid();
    const std::string where = " from ZQSEI1 where NEGAHI between 20071229 and 20080106 and substr(RACECD,1,2)='00'";
    auto shown = [&](int col) {
        std::vector<std::string> v;
        for (int r = 1; r < g->GetRowCount(); ++r) v.push_back(g->GetViewCaption(r, col));
        return v;
    };
    // Turned into numbers so that padding in the captions does not matter. Races with equal
    // numbers may stand in either order without upsetting the comparison.
    auto numbers = [&](int col) {
        std::vector<int> v;
        for (const std::string& t : shown(col)) v.push_back(std::atoi(t.c_str()));
        return v;
    };
    std::vector<int> race_nos;
    for (const std::string& n : column("select cast(RACE as integer)" + where + " order by 1"))
        race_nos.push_back(std::stoi(n));
    ASSERT_EQ(static_cast<int>(race_nos.size()), races->hit_count);
    // The race names in the order of the search, noted before the first sort; the third key press
    // has to bring back exactly this.
    const std::vector<std::string> searched = shown(3);

    key_to_column(*g, 2);  // Ｒ: a number sort
    press(*g, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(numbers(2), race_nos) << "ascending";
    EXPECT_TRUE(save(*races, "race_list_sorted_by_keys.png"));
    press(*g, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(numbers(2), std::vector<int>(race_nos.rbegin(), race_nos.rend())) << "descending";
    press(*g, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shown(3), searched) << "the search's order again";
    // -1 means that no column is sorted.
    EXPECT_EQ(g->GetSortCol(), -1);

    // 日付, two columns to the left: by date.
    press(*g, Qt::Key_Left);
    press(*g, Qt::Key_Left);
    ASSERT_EQ(g->GetCol(), 0);
    press(*g, Qt::Key_Return, Qt::ControlModifier);
    std::vector<std::string> dates;
    for (const std::string& d : column("select NEGAHI" + where + " order by 1"))
        dates.push_back(d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2));
    EXPECT_EQ(shown(0), dates);
    EXPECT_EQ(g->GetSortCol(), 0);
    // Enter still opens the row's race: now the earliest.
    opened().clear();
    press(*g, Qt::Key_Return);
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0].kind, 6);
    const std::string& first = dates.front();
    // Characters 2 to 9 of a race code are its date: from 2007/12/29 the three pieces give
    // 20071229. This shows that Enter opened the race now in row 1 and not the one that was there
    // before the sort.
    EXPECT_EQ(opened()[0].code.substr(2, 8), first.substr(0, 4) + first.substr(5, 2) + first.substr(8, 2));
}

// Steps through the display option as its digits change: all off, all on, then one off. In between
// it sets widths by hand, to show that applying the option again leaves those alone.
TEST_F(FindGrid, DisplayItemsHideColumnsAndADraggedWidthStays) {
    start_find("display-items");
    // Set before the window opens, so the first list is already built with every optional column
    // hidden.
    desktest::DeskFolder::set_option("HVOPTION", std::string(30, '0'));
    CFindFrame* f = horses_as(rk_runners);
    ASSERT_NE(f, nullptr);
    CTfmatrix* g = f->grid();
    std::vector<std::string> shown;
    for (int c = 0; c < g->GetColCount(); ++c)
        if (g->GetColWidth(c) > 0) shown.push_back(find_columns(18)[static_cast<size_t>(c)].header);
    // These are the six columns with option position -1, which stay even when every digit is 0.
    EXPECT_EQ(shown, (std::vector<std::string>{"日付", "開催", "Ｒ", "レース名", "条件", "馬名"}));
    // A column the user widened stays as dragged; hidden ones come back at
    // their table widths.
    g->SetColWidth(3, 321, 0);
    desktest::DeskFolder::set_option("HVOPTION", std::string(30, '1'));
    frame().broadcast_column_options(broadcast::career);
    EXPECT_EQ(g->GetColWidth(3), 321);
    for (int c : {6, 16, 31, 33}) EXPECT_EQ(g->GetColWidth(c), ui::scale_width(find_columns(18)[static_cast<size_t>(c)].width,
                                                                               *desk()->m_fontGothic9))
        << c;
    g->SetColWidth(17, 99, 0);
    std::string some(30, '1');
    // Digit 13 rules columns 18 and 19 together, so one change must hide both, while column 17 has
    // a position of its own.
    some[13] = '0';  // 差 and 着差
    desktest::DeskFolder::set_option("HVOPTION", some);
    frame().broadcast_column_options(broadcast::career);
    EXPECT_EQ(g->GetColWidth(18), 0);
    EXPECT_EQ(g->GetColWidth(19), 0);
    EXPECT_EQ(g->GetColWidth(17), 99) << "a width the user set stays";
    // Another kind hears the broadcast and changes nothing.
    CFindFrame* horses = horses_as(rk_horse);
    ASSERT_NE(horses, nullptr);
    // The width is compared with itself from before the call, as the horse list follows other
    // options than the career list.
    int before = horses->grid()->GetColWidth(6);
    horses->apply_column_options(broadcast::career);
    EXPECT_EQ(horses->grid()->GetColWidth(6), before);
}

// A grid in virtual mode whose owner counts what it is asked for.
class CountingOwner : public ui::Window {
public:
    // Stands in for the result window as the grid's parent: it answers cell requests with the same
    // function and counts them by row and column.
    CountingOwner(int kind, FindRows rows) : kind_(kind), rows_(rows) {}
    ~CountingOwner() override {
        // The grid goes first, while its parent is still whole, since it may send messages to the
        // parent as it closes.
        grid.destroy();
        destroy();
    }
    CTfmatrix grid;
    std::map<std::pair<int, int>, int> asked;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == CTfmatrix::WM_GETCELLDATA) {
            auto* rq = reinterpret_cast<GridCellRequest*>(l);
            // A cell not seen before starts at 0 in the map, so the first request makes 1.
            ++asked[{rq->row, rq->col}];
            answer_find_cell(kind_, rows_, *rq);
            return 0;
        }
        return ui::Window::window_proc(m, w, l);
    }

private:
    int kind_;
    FindRows rows_;
};

// In virtual mode every key costs a message to the owner. A sort that fetched keys while comparing
// would ask for the same row again and again, so the keys have to be gathered once before the rows
// are ordered.
TEST_F(FindGrid, AVirtualSortAsksEachRowOnce) {
    start_find("sort-asks");
    CFindFrame* f = horses_as(rk_runners);
    ASSERT_NE(f, nullptr);
    CountingOwner owner(18, f->rows());
    ASSERT_TRUE(owner.create(nullptr, ui::ws::popup, {0, 0, 400, 300}, "", 0));
    ASSERT_TRUE(owner.grid.create(&owner, ui::ws::child | ui::ws::visible, {0, 0, 400, 300}, "", 1));
    owner.grid.Init(&owner, f->hit_count + 1, 34, 4, 1, 1, 4);
    for (int col : {15, 18, 5}) {
        // Cleared for each column, so that the requests of drawing and of the earlier sorts are
        // not counted with this one.
        owner.asked.clear();
        // The table's sort kind is one higher than the number Sort takes, so 1 is taken off here.
        owner.grid.Sort(col, find_columns(18)[static_cast<size_t>(col)].sort - 1);
        for (int r = 1; r <= f->hit_count; ++r) EXPECT_LE((owner.asked[{r, col}]), 1) << col << " row " << r;
        EXPECT_GE(static_cast<int>(owner.asked.size()), f->hit_count);
    }
}

// ---------------------------------------------------------------------------
// FindViewPrint.

class FindViewPrint : public FindDesk {
protected:
    fs::path pdf(const std::string& name) {
        fs::path p = artefacts() / name;
        // Removes the file of an earlier run, so that finding it later proves that this run
        // printed it. The environment variable then tells the print command where to write.
        fs::remove(p);
        setenv("TURFORA_PRINT_PDF", p.c_str(), 1);
        return p;
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is cleared before another test can
        // print into this test's file.
        unsetenv("TURFORA_PRINT_PDF");
        FindDesk::TearDown();
    }
    static std::string text_of(const fs::path& p, int page = 0) {
        // Page 0 means the whole document; page 2 gives -f 2 -l 2, that page alone.
        std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        // Error output is dropped, so a missing tool or file gives an empty text and the search
        // for a caption in it fails.
        return guitest::run("pdftotext -layout" + range + " '" + p.string() + "' - 2>/dev/null");
    }
    static int pages_of(const fs::path& p) {
        std::string info = guitest::run("pdfinfo '" + p.string() + "' 2>/dev/null");
        // Skips the six characters of the label and lets atoi pass over the blanks after it. 0
        // means that no page count was found.
        auto at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    // The print steps of the view on paper of a height, as print_view runs
    // them.
    static bool print_on(CFindView& v, const fs::path& path, double height_mm) {
        ui::PrintInfo info;
        info.settings.paper_height_mm = height_mm;
        if (!v.on_prepare_printing(info)) return false;
        info.settings.pdf_path = path.string();
        ui::PrinterDC dc(info.settings);
        if (dc.start_doc("print") <= 0) return false;
        v.on_begin_printing(dc, info);
        // The loop has no upper limit of its own: on_prepare_dc ends it by clearing
        // continue_printing. That is looked at before start_page, so no empty page follows the
        // last one.
        for (info.current_page = 1;; ++info.current_page) {
            v.on_prepare_dc(dc, &info);
            if (!info.continue_printing) break;
            dc.start_page();
            v.on_print(dc, info);
            dc.end_page();
        }
        v.on_end_printing(dc, info);
        return dc.end_doc() > 0;
    }
};

// Prints through the menu command and reads the file back, which covers the summary lines, the
// captions and every horse's name. Comparing the file's pages with the print job shows that none
// was lost or added.
TEST_F(FindViewPrint, APrintedListReadsBackWithItsConditions) {
    start_find("print");
    CFindFrame* f = horses_as(rk_horse);
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    fs::path p = pdf("horses.pdf");
    frame().run_command(ui::cmd::file_print);
    ASSERT_TRUE(fs::exists(p));
    std::string t = text_of(p);
    for (const char* want : {"競走馬検索結果", "競走馬名: 'Qz' 前方一致", "検索件数: 7件", "馬名", "獲得賞金", "着度数"})
        EXPECT_NE(t.find(u8(want)), std::string::npos) << want << "\n" << t;
    for (int r = 1; r <= f->hit_count; ++r) EXPECT_NE(t.find(u8(cell(*f, r, 0).caption)), std::string::npos) << r;
    const TextGridPrintJob& job = f->page_view()->print_job();
    // The title, the conditions, the count and the blanks make the same 16 lines that the summary
    // line test expects for a horse search with its title.
    EXPECT_EQ(job.lines.size(), 16u);
    EXPECT_EQ(pages_of(p), job.last_page());
    // Leaves a small picture of the first page for people to look at; nothing depends on it.
    guitest::run("pdftoppm -r 60 -f 1 -l 1 -png -singlefile '" + p.string() + "' '" +
                 (artefacts() / "horses_print").string() + "'");
}

TEST_F(FindViewPrint, TheGridStartsOnTheLastTextPageOrOnTheNext) {
    start_find("print-pages");
    CFindFrame* f = horses_as(rk_horse);
    ASSERT_NE(f, nullptr);
    CFindView& v = *f->page_view();
    fs::path probe = pdf("pages_probe.pdf");
    ASSERT_TRUE(print_on(v, probe, 297));
    // A reference into the view, so after the second print it describes that one. Values needed
    // from the first print must be checked or copied before then, as the number of lines is.
    const TextGridPrintJob& job = v.print_job();
    const int lines = static_cast<int>(job.lines.size());
    ASSERT_EQ(lines, 16);
    EXPECT_EQ(job.text_pages(), 1);
    EXPECT_EQ(job.first_grid_page(), 1) << "A4: the grid under the text";
    // 生年月日 is a caption of the grid alone (獲得賞金 is a summary label too).
    EXPECT_NE(text_of(probe, 1).find(u8("生年月日")), std::string::npos);
    // A paper just high enough for the sixteen lines: the grid on page 2.
    ui::PrintSettings s;
    ui::PrinterDC dc(s);
    auto font = ui::Font::point("ＭＳ ゴシック", 70, &dc);
    dc.select_font(font.get());
    // Pixels to millimetres: a line of 58 pixels at 600 dots per inch would be 58 * 25.4 / 600,
    // about 2.46 mm.
    const double line_mm = dc.text_metrics().height * 25.4 / s.resolution;
    // Half a line is added to the sixteen, so that rounding cannot push the last one off the page
    // while a seventeenth still does not fit.
    const double height = s.margin_top_mm + s.margin_bottom_mm + line_mm * (lines + 0.5);
    fs::path full = pdf("pages_full.pdf");
    ASSERT_TRUE(print_on(v, full, height));
    // Proves that the paper came out as meant. If it held more or fewer lines, the page numbers
    // checked next would say nothing about the case.
    ASSERT_EQ(job.lines_per_page(), lines) << height;
    EXPECT_EQ(job.text_pages(), 1);
    EXPECT_EQ(job.first_grid_page(), 2);
    EXPECT_EQ(pages_of(full), job.last_page());
    EXPECT_EQ(text_of(full, 1).find(u8("生年月日")), std::string::npos);
    EXPECT_NE(text_of(full, 2).find(u8("生年月日")), std::string::npos);
    EXPECT_NE(text_of(full, 1).find(u8("検索件数: 7件")), std::string::npos);
}

// The list is too wide for one sheet, so its columns are split over several pages. Captions from
// the start and the end of the table show which page each part went to.
TEST_F(FindViewPrint, ARaceListsFortyColumnsGoAcrossColumnPages) {
    start_find("print-races");
    CFindFrame* f = races_as(rk_race);
    ASSERT_NE(f, nullptr);
    frame().mdi_activate(f);
    fs::path p = pdf("races.pdf");
    frame().run_command(ui::cmd::file_print);
    ASSERT_TRUE(fs::exists(p));
    const int pages = pages_of(p);
    EXPECT_GE(pages, 2) << "forty columns do not fit one page across";
    std::string all = text_of(p);
    for (const char* caption : {"日付", "レース名", "１着馬", "単勝", "ﾜｲﾄﾞ2着3着", "３連単"})
        EXPECT_NE(all.find(u8(caption)), std::string::npos) << caption;
    EXPECT_NE(all.find(u8("成績検索結果")), std::string::npos);
    EXPECT_NE(all.find(u8("日付    :")), std::string::npos);
    // The fixed columns on every column page.
    for (int page = 1; page <= pages; ++page)
        EXPECT_NE(text_of(p, page).find(u8("レース名")), std::string::npos) << page;
    EXPECT_EQ(text_of(p, 1).find(u8("ﾜｲﾄﾞ2着3着")), std::string::npos) << "the last columns on a later page";
    // The last columns must be on the last page and, by the check above, not on the first, so the
    // split runs from left to right.
    EXPECT_NE(text_of(p, pages).find(u8("ﾜｲﾄﾞ2着3着")), std::string::npos);
}

}  // namespace
