// The grids and pages the profile windows show, each in a plain test window
// over the program started on a copy of the desk's sample world:
//  - CellAnswer: set_celldata and how a grid draws what it answers;
//  - CareerGrid: the column table, the cells of hand-made runs, the column
//    options, sorting, the link clicks and the lazy other-placed runner;
//  - HorseStatsGrid: the per-horse records and their rate columns;
//  - SeisekiPage: the four statistics builds and their texts;
//  - PedigreePage: the repeated ancestors, the boxes and the text.
// Pictures in artefacts/profiles/.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KBlood.h"
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceTotal.h"
// clang-format off
#include "desk_fixture.h"
#include "grid_env.h"
// clang-format on
#include <QApplication>
#include <QCursor>
#include <QImage>

#include "page_impl.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/shell/grid_cells.h"
#include "tfdesk/profiles/seiseki_page.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"

namespace {

namespace fs = std::filesystem;
using namespace desktest;
using namespace tfdesk;

// The program's texts are CP932 bytes, and the comparisons work on those raw bytes. This
// conversion serves the messages of failed checks alone, so that a Japanese caption is readable in
// a UTF-8 log.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// Colours are 0x00BBGGRR, with red in the low byte: red is 0x0000FF and blue 0xFF0000. Pixels read
// back from a QImage have the opposite order, which is why the drawing test expects 0xFF0000 for a
// red bar.
constexpr std::uint32_t black = 0x000000, white = 0xFFFFFF, red = 0x0000FF, blue = 0xFF0000, green = 0x008000;

// --- the world ------------------------------------------------------------------------

// A query of the copy's database, before the program opens it.
std::vector<std::vector<std::string>> sql(const fs::path& root, const std::string& q) {
    // The checks here are EXPECT, not ASSERT, because a function that returns a value cannot hold
    // a fatal check. A failed open or prepare is reported and the caller gets an empty vector, so
    // callers assert the row count before they use rows[0] where a missing row would matter.
    std::vector<std::vector<std::string>> rows;
    sqlite3* s = nullptr;
    EXPECT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &s), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(s, q.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(s);
    // A null statement, left by a failed prepare, skips the loop. An update or delete does its
    // whole work in the first step and returns SQLITE_DONE, so the same helper serves for changing
    // the world and then gives back no rows.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // A database NULL arrives as a null pointer and becomes an empty string. The text
            // belongs to the statement and lasts only until the next step, so it is copied into
            // the row at once.
            const unsigned char* t = sqlite3_column_text(st, c);
            r.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(r));
    }
    // The statement must go before the connection: sqlite3_close refuses to close while a
    // statement is still open, and the file would stay held while the program works on it.
    // Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(s);
    return rows;
}

// What the main window receives from the grids and pages.
struct Sent {
    ui::Message message;
    // A copy of the text that the message's first parameter pointed to, empty for a null pointer.
    // The checks run after the sender has returned, when its buffer may be gone.
    std::string data;
    ui::LParam l;
    bool waiting;  // the wait cursor was up
    int busy;      // busy windows alive
};

// Stands in for the program's main window and writes down what the grids and pages send. The state
// around a message (wait cursor, busy windows) is taken inside the call, because the sender has
// put it back by the time a test can look.
class Receiver : public ui::Window {
public:
    // The window is destroyed here, while the object is still a Receiver. From the base destructor
    // a virtual call would no longer reach this class's window_proc.
    ~Receiver() override { destroy(); }
    std::vector<Sent> got;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        // Everything from user + 1 to user + 60 is taken as a message whose first parameter is
        // null or a zero-ended string. A message in this range with a plain number there would be
        // read as a pointer, so such a message needs its own case first.
        if (m > ui::msg::user && m <= ui::msg::user + 60) {
            // Qt gives a null pointer when no override cursor is set, so the shape is looked at
            // only after that check.
            QCursor* c = QApplication::overrideCursor();
            got.push_back({m, w ? reinterpret_cast<const char*>(w) : "", l, c && c->shape() == Qt::WaitCursor,
                           CBusyWnd::depth()});
            return 0;
        }
        return ui::Window::window_proc(m, w, l);
    }
};

// Base of the tests that need the running program. It adds a host window, parent of the grids and
// pages under test, and a recorder that can take the main window's place. Tests destroy their grid
// or page themselves, before TearDown takes the host away.
class ProfileTest : public DeskTest {
protected:
    // The prepare function is handed on to the base fixture, so a test can change the copied
    // database before the program reads it. The fatal check on the host leaves this helper only,
    // not the test that called it.
    void start_world(const std::string& name, const std::function<void(const fs::path&)>& prepare = {}) {
        start(name, prepare);
        ASSERT_TRUE(
            host.create(nullptr, ui::ws::overlapped | ui::ws::caption | ui::ws::visible, {0, 0, 1000, 600}, "host"));
    }
    void TearDown() override {
        // The program's frame becomes the main window again first, since record() may have left
        // the recorder in its place. The program can be null here when its start failed. The host
        // goes before the base fixture ends the program, as its children use the program's fonts
        // and bitmaps.
        guitest::app().set_main_window(program ? program->frame() : nullptr);
        host.destroy();
        DeskTest::TearDown();
    }
    ZOrivuDI& db() { return program->m_db; }
    // The program's main window gives way to a recorder.
    Receiver& record() {
        // The recorder's window is made on the first call and used again afterwards. A later call
        // in the same test only empties the list and sets the main window once more.
        if (!receiver.handle()) receiver.create(nullptr, ui::ws::overlapped, {0, 0, 10, 10}, "main");
        receiver.got.clear();
        guitest::app().set_main_window(&receiver);
        return receiver;
    }
    bool shot(ui::Window& w, const std::string& file) {
        // Waiting paint and layout events run first, so that the picture shows the state the test
        // has just set up. The result is false when the file could not be written.
        guitest::app().process_events();
        return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("profiles") / file).string()));
    }
    std::uint32_t trend(int k) { return program->m_bmpTrend[static_cast<std::size_t>(k)]->handle(); }

    ui::Window host;
    Receiver receiver;
};

// --- hand-made runs ---------------------------------------------------------------------

struct RunSpec {
    // The defaults describe one complete run, a win on turf on 5 January 2009, so a test names
    // just the fields it cares about and {} is a usable spec. Dates are written as year, month and
    // day in one number.
    int date = 20090105;
    const char* racecode = "082009010501";
    int raceno = 1;
    const char* race_class = "未勝利";
    int finish = 1;
    // Carried weight in tenths of a kilogram: 550 is drawn as "55  ", with blanks for the missing
    // decimal, and 545 as "54.5".
    int weight = 550;
    // Minutes, seconds and tenths as one row of digits: 1345 is drawn as 1.34.5. Zero means a run
    // without a time; its time, margin and the column after it are then drawn as "-".
    int time = 1345;
    // Margin in tenths: -3 is drawn as "-0.3" in red and 5 as " 0.5" in black.
    int diff = 0;
    int corner0 = 3;
    int body = 480;
    // 999 stands for an unknown change and is drawn as "-". A body weight of 0 has the same effect
    // on this column, whatever number is given here.
    int change = 2;
    int trend = 0;
    const char* surface = "芝";
    int going = 0;
};

// The number n tells the runs apart in names and codes. Codes use its last digit alone to keep
// their length, so run 10 would share its codes with run 0. The caller gets the run as a bare
// pointer: tests that only count the runs delete them afterwards, while horse_of puts them into a
// profile.
KRaceHorse* make_run(ZOrivuDI* db, const RunSpec& s, int n) {
    auto* h = new KRaceHorse(db);
    h->date = s.date;
    h->racecode = s.racecode;
    h->kaisai = "1札1";
    h->raceno = static_cast<std::uint8_t>(s.raceno);
    h->racename = "テスト" + std::to_string(n);
    h->raceclass = s.race_class;
    h->classnum = static_cast<std::uint16_t>(n);
    h->code = "020000" + std::to_string(n % 10);
    h->name = "テストウマ" + std::to_string(n);
    h->baba = "良";
    h->babacode = static_cast<std::uint8_t>(s.going);
    h->tosu = 12;
    h->waku = 3;
    h->umaban = 4;
    h->ninki = 2;
    h->odds = 35;
    h->chakujun = static_cast<std::uint8_t>(s.finish);
    h->chakutext = std::to_string(s.finish);
    h->jockeycode = "0100" + std::to_string(n % 10);
    h->jockeyname = "騎手" + std::to_string(n);
    h->kinryo = static_cast<std::uint16_t>(s.weight);
    h->sibada = s.surface;
    h->lr = "右";
    h->distance = 1600;
    h->time = static_cast<std::int16_t>(s.time);
    h->chakusa = "クビ";
    h->timesa = static_cast<std::int16_t>(s.diff);
    h->spsisu = 50;
    h->corner[0] = static_cast<std::uint8_t>(s.corner0);
    h->corner[1] = h->corner[2] = h->corner[3] = 2;
    h->p4text = "先行";
    h->p4 = 2;
    h->pace = "Ｍ";
    h->bf3 = 355;
    h->ls3 = 348;
    h->batai = static_cast<std::int16_t>(s.body);
    h->zougen = static_cast<std::int16_t>(s.change);
    h->yajirushi = static_cast<std::uint8_t>(s.trend);
    h->stablecode = "0300" + std::to_string(n % 10);
    h->stablename = "厩舎" + std::to_string(n);
    h->stableplace = "(美)";
    h->note = "備考" + std::to_string(n);
    // The other placed runner as if it had been asked.
    h->h1loaded = true;
    // Columns 32, 33 and 34 show this horse, jockey and stable. The codes end in 999, which no n
    // can produce, so a cell that took the run's own horse or jockey by mistake would be noticed.
    h->h1code = "0209999";
    h->h1name = "イチャクバ";
    h->j1code = "01999";
    h->j1name = "イチャクキシュ";
    h->s1code = "03999";
    h->s1name = "イチャクキュウシャ";
    return h;
}

// A horse profile holding the runs given (oldest first).
std::unique_ptr<KHorse> horse_of(ZOrivuDI* db, const std::vector<RunSpec>& specs) {
    std::string none;
    auto h = std::make_unique<KHorse>(db, none);
    int n = 0;
    // A run's n is its position in the list, and grids show the newest first. With two default
    // specs, row 1 is therefore the run with n = 1, whose jockey code is 01001 and stable code
    // 03001.
    for (const RunSpec& s : specs) h->runs.push_back(make_run(db, s, n++));
    return h;
}

// Asks for a cell the way the painting grid does, but without painting. The entry is an index into
// CareerColumns, turned here into the position on screen, which differs by kind. The grid's own
// handle must go along, since fill_cell answers requests from that grid alone.
GridCellRequest ask(CCareerGrid& g, int row, int entry) {
    GridCellRequest rq;
    rq.col = g.display_column(entry);
    rq.row = row;
    g.fill_cell(static_cast<ui::WParam>(g.handle()), rq);
    return rq;
}

// A grid ready for checks. The window has to exist before init sets up the columns for the kind
// and options, and reset_rows comes last, because it lays out the rows from the profile's runs.
std::unique_ptr<CCareerGrid> career_grid(ui::Window& host, int kind, KEntity* p, const std::string& options) {
    auto g = std::make_unique<CCareerGrid>();
    EXPECT_TRUE(g->create(&host, ui::ws::child | ui::ws::visible | ui::ws::hscroll | ui::ws::vscroll, {0, 0, 980, 560},
                          "", 3357, ui::ws::ex_client_edge));
    g->init(kind, p, options);
    g->reset_rows(true);
    return g;
}

// --- CellAnswer -----------------------------------------------------------------------

class CellAnswer : public ProfileTest {};

// One request is used three times, so that a field left over from an earlier call would show: link
// goes from 1 back to 0 and bold from 1 to 0. Bold is brought to 0 or 1, so both 7 and -3 give 1.
TEST(CellAnswerRule, BoldIsZeroOrOneLinkAndAlignmentSixteenBit) {
    using Fn = void (*)(GridCellRequest&, const std::string&, const std::string&, std::uint32_t, std::uint32_t,
                        std::int16_t, int, std::uint16_t);
    // Fixes the parameter types at compile time. Calls with plain numbers would still compile
    // after a type was widened or narrowed, so ordinary checks would not notice such a change.
    static_assert(std::is_same_v<decltype(&set_celldata), Fn>);
    GridCellRequest rq;
    set_celldata(rq, "見出し", "key", 0x123456, 0xFFFFFF, 1, 7, 2);
    EXPECT_EQ(rq.caption, "見出し");
    EXPECT_EQ(rq.data, "key");
    EXPECT_EQ(rq.text_color, 0x123456u);
    EXPECT_EQ(rq.back_color, 0xFFFFFFu);
    EXPECT_EQ(rq.link, 1);
    EXPECT_EQ(rq.bold, 1);
    EXPECT_EQ(rq.format, 2);
    set_celldata(rq, "", "", 0, 0xADFEFE, 0, -3, 1);
    EXPECT_EQ(rq.bold, 1);
    set_celldata(rq, "", "", 0, 0xADFEFE, 0, 0, 0);
    EXPECT_EQ(rq.bold, 0);
    EXPECT_EQ(rq.link, 0);
    EXPECT_EQ(rq.format, 0);
}

TEST_F(CellAnswer, UnfilledFilledBarsAndPicturesAsTheGridDrawsThem) {
    start_world("cell-answer");
    grid_test::Owner owner;
    owner.create(&host, ui::ws::child | ui::ws::visible, {0, 0, 600, 200});
    CTfmatrix grid;
    ASSERT_TRUE(grid.create(&owner, ui::ws::child | ui::ws::visible, {0, 0, 580, 180}, "", 1000));
    const std::uint32_t picture = trend(1);  // 144
    // The owner answers the grid's cell requests: row 0 gives the headings, and each column of row
    // 1 tries one kind of content. Case 1 leaves the request as it came, which serves as the
    // measure for the unfilled cell beside it.
    owner.answer = [&](GridCellRequest& rq) {
        if (rq.row == 0) return set_celldata(rq, "列" + std::to_string(rq.col), "", black, white, 0, 1, 1);
        char pic[16];
        // Two hash signs and eight hexadecimal digits of the bitmap's handle make ten characters,
        // which fit the buffer with the closing zero. One hash sign and a decimal number means a
        // bar instead.
        std::snprintf(pic, sizeof pic, "##%08X", picture);
        switch (rq.col) {
        case 0: set_celldata(rq, "", "", black, 0xFFFFFF, 0, 0, 0); break;  // unfilled
        case 1: break;                                                      // unanswered
        case 2: set_celldata(rq, "", "", black, 0xADFEFE, 0, 0, 0); break;  // filled
        case 3: set_celldata(rq, "#0", "", 0x0000FF, 0xFFFFFF, 0, 0, 0); break;
        case 4: set_celldata(rq, "#50", "", 0x0000FF, 0xFFFFFF, 0, 0, 0); break;
        case 5: set_celldata(rq, pic, "", black, 0xFFFFFF, 0, 0, 1); break;
        default: break;
        }
    };
    grid.Init(&owner, 3, 6, 0, 1, 1, 4);
    // With cells 80 pixels wide, the samples at up to 35 pixels on either side of the centre stay
    // inside the cell and clear of its lines.
    for (int c = 0; c < 6; ++c) grid.SetColWidth(c, 80, 0);
    grid.Refresh();
    guitest::app().process_events();
    QImage img = grid.widget()->grab().toImage();
    ASSERT_TRUE(shot(owner, "cell-answer.png"));
    // Reads a pixel of the first data row, dx pixels right of the cell's centre, and masks off the
    // alpha byte so that plain RGB values can be compared.
    auto at = [&](int col, int dx) {
        ui::Point p = grid_test::cell_center(grid, 1, col);
        return img.pixelColor(p.x + dx, p.y).rgb() & 0xFFFFFF;
    };
    const unsigned white_rgb = 0xFFFFFF;
    // 0xFFFFFF draws no fill: the same pixels as a cell left unanswered.
    for (int dx : {-30, -10, 0, 10, 30}) EXPECT_EQ(at(0, dx), at(1, dx));
    EXPECT_EQ(at(0, 0), white_rgb);
    // Any other colour fills (RGB(254,254,173) of 0xADFEFE).
    EXPECT_EQ(at(2, 0), 0xFEFEADu);
    // "#0" draws no bar; "#50" half the cell in the text colour (red).
    for (int dx : {-30, -10, 10, 30}) EXPECT_EQ(at(3, dx), white_rgb);
    // The bar starts at the left edge. At 50 percent of 80 pixels it covers the left half, so the
    // sample at -30 is red and the one at +30 is still white.
    EXPECT_EQ(at(4, -30), 0xFF0000u);
    EXPECT_EQ(at(4, 30), white_rgb);
    // "##" and a handle: the bitmap, centred.
    bool drawn = false;
    // One pixel would not be enough, as a spot of the arrow picture may itself be white. Thirteen
    // neighbouring pixels are searched for one that is not, while the samples at 35 on both sides
    // show that the bitmap is not stretched over the cell.
    for (int dx = -6; dx <= 6; ++dx) drawn = drawn || at(5, dx) != white_rgb;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(at(5, -35), white_rgb);
    EXPECT_EQ(at(5, 35), white_rgb);
    grid.destroy();
}

// --- CareerGrid -----------------------------------------------------------------------

class CareerGrid : public ProfileTest {};

TEST(CareerColumnTable, ThirtySevenColumnsAndTheEndMark) {
    ASSERT_EQ(std::size(CareerColumns), 38u);
    // A mask of 0 matches no kind, so the closing entry is left out by the same test that picks
    // the columns. That is why the count below finds 34 columns without treating it specially.
    EXPECT_EQ(CareerColumns[37].mask, 0);
    for (int i = 0; i < 37; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(CareerColumns[i].mask, 0);
        EXPECT_EQ(CareerColumns[i].align, 1);
        EXPECT_STREQ(CareerColumns[i].key, "");
    }
    // Every kind shows 34 columns; the grid adds the end mark (35).
    for (int kind : {1, 2, 4, 8}) {
        int n = 0;
        // The kinds are single bits, and a column belongs to each kind whose bit is in its mask.
        // Of the 37 real columns, three are missing for every kind, which gives 34.
        for (const CareerColumn& c : CareerColumns) n += (c.mask & kind) ? 1 : 0;
        EXPECT_EQ(n, 34) << kind;
    }
    // Options: 13 hides 差 and 着差, 14 the four corners, 22 the 1(2)着 columns.
    auto position = [](int i) { return static_cast<int>(CareerColumns[i].option); };
    EXPECT_EQ(position(18), 13);
    EXPECT_EQ(position(19), 13);
    for (int i = 21; i <= 24; ++i) EXPECT_EQ(position(i), 14);
    for (int i = 32; i <= 34; ++i) EXPECT_EQ(position(i), 22);
    EXPECT_EQ(position(35), 24);
    EXPECT_EQ(position(36), 23);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(position(i), -1) << i;
    // Links: results 0-3, horse 5 and 32, jockey 12 and 33, stable 34 and 35.
    const int links[37] = {6, 6, 6, 6, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 4, 4, 0};
    // Compared entry by entry because the click code chooses its message by this number. A column
    // inserted into the table shifts the later entries and shows up here, as it does in the option
    // positions above.
    for (int i = 0; i < 37; ++i) EXPECT_EQ(CareerColumns[i].link, links[i]) << i;
}

TEST(CareerColumnTable, WidthsOfTheOptionsAndADraggedWidth) {
    // One character for each option position, '1' for shown and '0' for hidden. Position 13 is off
    // here, which concerns entries 18 and 19.
    std::string o(30, '1');
    o[13] = '0';
    EXPECT_EQ(career_grid_width(CareerColumns[18], o, 33), 0);
    EXPECT_EQ(career_grid_width(CareerColumns[19], o, 40), 0);
    EXPECT_EQ(career_grid_width(CareerColumns[0], std::string(30, '0'), 70), 70);  // always shown
    // The last two numbers are the table width and the present width. A column whose option is off
    // gets 0; a shown one keeps its present width, unless that is 0, when it takes the table
    // width. So 48 and 99 give 99, while 48 and 0 give 48.
    EXPECT_EQ(career_grid_rewidth(CareerColumns[17], o, 48, 99), 99);              // dragged: stays
    EXPECT_EQ(career_grid_rewidth(CareerColumns[17], o, 48, 0), 48);               // hidden: restored
    EXPECT_EQ(career_grid_rewidth(CareerColumns[18], o, 33, 99), 0);
    EXPECT_EQ(career_grid_rewidth(CareerColumns[0], std::string(30, '0'), 70, 12), 12);
}

// For each kind, checks which table entries get a place on screen and that display_column and
// column_index agree on it. The run in the profile does not matter here beyond giving the grid one
// data row.
TEST_F(CareerGrid, ColumnsByKind) {
    start_world("career-kinds");
    auto h = horse_of(&db(), {{}});
    struct Case {
        int kind;
        std::vector<int> absent;
    };
    // The three entries listed for a kind are those without its bit in the mask. A jockey's grid,
    // for instance, leaves out the jockey column 12 and shows the other placed jockey, 33,
    // instead.
    const Case cases[] = {{career_horse, {5, 33, 34}},
                          {career_sire, {32, 33, 34}},
                          {career_jockey, {12, 32, 34}},
                          {career_stable, {32, 33, 35}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto g = career_grid(host, c.kind, h.get(), std::string(30, '1'));
        EXPECT_EQ(g->GetColCount(), 35);
        EXPECT_EQ(g->GetFixColCount(), 4);
        for (int e : c.absent) EXPECT_EQ(g->display_column(e), -1) << e;
        EXPECT_EQ(g->column_index(0), 0);
        // Positions 0 to 33 lead to real columns and 34 to the closing entry 37. Positions outside
        // the grid give 38, the size of the table, so the result must be checked before it is used
        // as an index.
        EXPECT_EQ(g->column_index(34), 37);  // the end mark, last
        EXPECT_EQ(g->column_index(35), 38);  // none
        EXPECT_EQ(g->column_index(-1), 38);
        EXPECT_EQ(g->GetColWidth(34), 0);
        std::vector<std::string> heads;
        for (int col = 0; col < 35; ++col) {
            GridCellRequest rq;
            rq.col = col;
            rq.row = 0;
            g->fill_cell(static_cast<ui::WParam>(g->handle()), rq);
            heads.push_back(rq.caption);
        }
        // Whole headings are compared, not parts of them. Otherwise "厩舎" would be found inside
        // "1(2)着厩舎" and the check for the missing column would fail.
        auto has = [&](const char* s) { return std::find(heads.begin(), heads.end(), s) != heads.end(); };
        if (c.kind == career_stable) {
            EXPECT_TRUE(has("1(2)着厩舎"));
            EXPECT_FALSE(has("厩舎"));
        }
        if (c.kind == career_jockey) {
            EXPECT_FALSE(has("騎手"));
            EXPECT_FALSE(has("1(2)着馬"));
            EXPECT_TRUE(has("1(2)着騎手"));
        }
        // The end mark's header and cells answer nothing.
        GridCellRequest rq;
        rq.col = 34;
        rq.row = 1;
        g->fill_cell(static_cast<ui::WParam>(g->handle()), rq);
        EXPECT_TRUE(rq.caption.empty());
        g->destroy();
    }
}

// Each of the four runs carries several special values at once, and the table below names the
// cells where they must show. Run a is the oldest and stands in row 4, d the newest in row 1.
TEST_F(CareerGrid, CellsOfHandMadeRunsNewestFirst) {
    start_world("career-cells");
    // Oldest first, as the profile holds them.
    RunSpec a;  // row 4
    a.weight = 550;
    a.diff = -3;
    a.corner0 = 43;
    a.change = 12;
    a.trend = 4;
    a.race_class = "JG3";
    RunSpec b;  // row 3
    b.date = 20090112;
    b.weight = 545;
    b.raceno = 30;
    // No time at all, which has to affect the margin columns as well: entries 17, 18 and 19 of
    // this row are expected as "-", although the margin field itself is 0.
    b.time = 0;
    b.change = -10;
    b.finish = 5;
    RunSpec c;  // row 2
    c.date = 20090119;
    c.change = 999;
    c.diff = 5;
    c.finish = 2;
    RunSpec d;  // row 1
    d.date = 20090126;
    // Without a body weight the change of 4 given next means nothing, so entry 30 is expected as
    // "-" with the key for 999, not as "+4".
    d.body = 0;
    d.change = 4;
    d.finish = 3;
    auto h = horse_of(&db(), {a, b, c, d});
    auto g = career_grid(host, career_horse, h.get(), std::string(30, '1'));
    ASSERT_EQ(g->GetRowCount(), 5);
    EXPECT_EQ(g->run_of_row(1), h->runs[3]);
    EXPECT_EQ(g->run_of_row(4), h->runs[0]);

    struct Cell {
        int row, entry;
        const char* caption;
        const char* data;
        std::uint32_t text, back;
        int link, align;
    };
    char pic[16];
    std::snprintf(pic, sizeof pic, "##%08X", trend(1));  // grade 4: bitmap 144
    // The data strings are sort keys or link codes. Signed keys are hexadecimal behind a sign
    // character: a blank for negative numbers, which sorts before the plus sign. So -10 is "
    // FFFFFFF6" and 12 is "+000C". The margin key goes on with the finish, as in "+00050204" for
    // 0.5 and second place. A run without a time gets "+FFFF9999", which sorts behind the real
    // margins.
    const Cell cells[] = {
        {1, 0, "2009/01/26", "082009010501", black, white, 1, 1},
        {4, 2, " 1", "082009010501", black, white, 1, 1},
        {3, 2, "-", "082009010501", black, white, 1, 1},  // race number 30
        {4, 4, "JG3", "00000", green, white, 0, 1},
        {4, 11, "1", "01", white, red, 0, 1},
        {2, 11, "2", "02", white, blue, 0, 1},
        {1, 11, "3", "03", white, green, 0, 1},
        {3, 11, "5", "05", black, white, 0, 1},
        {4, 12, "騎手0", "01000", black, white, 1, 0},
        {4, 13, "55  ", "550", black, white, 0, 1},
        {3, 13, "54.5", "545", black, white, 0, 1},
        {4, 16, "1600", "", green, white, 0, 2},
        {4, 17, "1.34.5", "1345", black, white, 0, 1},
        {3, 17, "-", "9999", black, white, 0, 1},
        {4, 18, "-0.3", " FFFFFFFD0104", red, white, 0, 1},
        {2, 18, " 0.5", "+00050204", black, white, 0, 1},
        {3, 18, "-", "+FFFF9999", black, white, 0, 1},
        {3, 19, "-", "+FFFF9999", black, white, 0, 2},
        {4, 21, " 3", "03", red, white, 0, 1},  // corner 43
        {4, 30, "+12", "+000C", red, white, 0, 1},
        {3, 30, "-10", " FFFFFFF6", blue, white, 0, 1},
        {2, 30, "-", "+03E7", black, white, 0, 1},  // 999
        {1, 29, "-", "", black, white, 0, 1},       // body weight 0
        {1, 30, "-", "+03E7", black, white, 0, 1},
        {4, 31, pic, "2", black, white, 0, 1},
        {3, 31, "", "9", black, white, 0, 1},
        {4, 32, "イチャクバ", "0209999", black, white, 1, 0},
        {4, 35, "(美)厩舎0", "03000", black, white, 1, 0},
        {4, 36, "備考0", "", black, white, 0, 0},
    };
    for (const Cell& k : cells) {
        SCOPED_TRACE(std::to_string(k.row) + "/" + std::to_string(k.entry));
        GridCellRequest rq = ask(*g, k.row, k.entry);
        // The caption is compared as raw CP932 bytes, and the converted form is only printed when
        // the check fails.
        EXPECT_EQ(rq.caption, k.caption) << u8(rq.caption);
        EXPECT_EQ(rq.data, k.data);
        EXPECT_EQ(rq.text_color, k.text);
        EXPECT_EQ(rq.back_color, k.back);
        EXPECT_EQ(rq.link, k.link);
        EXPECT_EQ(rq.bold, 0);
        EXPECT_EQ(rq.format, k.align);
    }
    // A request of another grid, or a row past the runs: nothing.
    GridCellRequest other;
    other.col = 0;
    other.row = 1;
    g->fill_cell(0, other);
    EXPECT_TRUE(other.caption.empty());
    GridCellRequest past = ask(*g, 5, 0);
    EXPECT_TRUE(past.caption.empty());

    // 差: the negative difference first, the run without a time last.
    int diff = g->display_column(18);
    // The table counts its sort kinds one higher than Sort takes them, hence the minus one.
    // GetViewCaption reads by the position after sorting, so view row 1 is the smallest key.
    g->Sort(diff, CareerColumns[18].sort - 1);
    EXPECT_EQ(g->GetViewCaption(1, diff), "-0.3");
    EXPECT_EQ(g->GetViewCaption(4, diff), "-");
    // タイム: the same.
    int time = g->display_column(17);
    g->Sort(time, CareerColumns[17].sort - 1);
    EXPECT_EQ(g->GetViewCaption(4, time), "-");
    ASSERT_TRUE(shot(*g, "career-cells.png"));

    // After new runs the rows are set anew, unsorted, at the first row.
    h->runs.push_back(make_run(&db(), d, 9));
    g->reset_rows(true);
    EXPECT_EQ(g->GetRowCount(), 6);
    EXPECT_EQ(g->GetSortDir(), 0);
    EXPECT_EQ(g->GetRow(), 1);
    EXPECT_EQ(ask(*g, 1, 36).caption, "備考9");
    g->destroy();

    // No runs: the header alone.
    auto empty = horse_of(&db(), {});
    auto e = career_grid(host, career_horse, empty.get(), std::string(30, '1'));
    EXPECT_EQ(e->GetRowCount(), 1);
    e->destroy();
}

TEST_F(CareerGrid, OptionsHideAndRestoreAndKeepADraggedWidth) {
    start_world("career-options");
    auto h = horse_of(&db(), {{}});
    // The option library always reads position 22 as '0'.
    DeskFolder::set_option("HVOPTION", std::string(30, '1'));
    auto g = std::make_unique<CCareerGrid>();
    ASSERT_TRUE(g->create(&host, ui::ws::child | ui::ws::visible, {0, 0, 900, 300}, "", 3357));
    // Called without an option string, init takes the stored option set above. The checks then
    // follow the three ways a width can change: hidden by its option, restored from 0, and dragged
    // by the user.
    g->init(career_horse, h.get());
    EXPECT_EQ(g->GetColWidth(g->display_column(32)), 0);
    EXPECT_GT(g->GetColWidth(g->display_column(18)), 0);
    const int time_width = g->GetColWidth(g->display_column(17));
    EXPECT_GT(time_width, 0);

    // Position 22 is '1' in this string, which is passed directly and so goes round the stored
    // option. That brings back column 32, hidden since init, while 13 and 14 hide the margins and
    // the corners.
    std::string o(30, '1');
    o[13] = '0';
    o[14] = '0';
    g->apply_column_options(o);
    for (int e : {18, 19, 21, 22, 23, 24}) EXPECT_EQ(g->GetColWidth(g->display_column(e)), 0) << e;
    EXPECT_GT(g->GetColWidth(g->display_column(32)), 0);  // restored from 0
    EXPECT_GT(g->GetColWidth(g->display_column(25)), 0);
    // A dragged width survives; a hidden one comes back at the table width.
    g->SetColWidth(g->display_column(17), 99, 0);
    g->apply_column_options(std::string(30, '1'));
    EXPECT_EQ(g->GetColWidth(g->display_column(17)), 99);
    EXPECT_GT(g->GetColWidth(g->display_column(18)), 0);
    EXPECT_EQ(g->GetColWidth(g->display_column(21)), g->GetColWidth(g->display_column(6)));  // both 20 px
    // The option library's own string: 22 is off again, 17 keeps its drag.
    g->apply_column_options();
    EXPECT_EQ(g->GetColWidth(g->display_column(32)), 0);
    EXPECT_EQ(g->GetColWidth(g->display_column(17)), 99);
    g->destroy();
}

TEST_F(CareerGrid, LinkClicksSendTheirMessagesUnderTheWaitCursor) {
    start_world("career-links");
    // Two default runs, so that the first data row is the one with n = 1. An answer taken from the
    // wrong end of the list would carry codes ending in 0 and fail.
    auto h = horse_of(&db(), {{}, {}});
    Receiver& main = record();
    struct Case {
        int kind, entry;
        ui::Message message;
        const char* data;
    };
    const Case cases[] = {
        {career_horse, 0, 1030, "082009010501"}, {career_horse, 3, 1030, "082009010501"},
        {career_horse, 12, 1027, "01001"},       {career_horse, 35, 1028, "03001"},
        {career_horse, 32, 1025, "0209999"},     {career_sire, 5, 1025, "0200001"},
        {career_jockey, 33, 1027, "01999"},      {career_stable, 34, 1028, "03999"},
    };
    // Only the columns of the cases and the fixed ones, so all are in view.
    std::string o(30, '0');
    // Position 22 shows the other placed runner's columns 32 to 34 and position 24 the stable
    // column 35. Entries 0 to 5 need no option.
    o[6] = o[22] = o[24] = '1';
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.entry));
        auto g = career_grid(host, c.kind, h.get(), o);
        guitest::app().process_events();
        // Creating and painting the grid may have sent something already, so the list is emptied
        // right before the click and then holds the click's own message.
        main.got.clear();
        int col = g->display_column(c.entry);
        ASSERT_GE(col, 0);
        // A real mouse click at the middle of the cell, not a direct call, so the hit test and the
        // link number of the cell are covered too. It needs the events run before it, which lay
        // out the grid.
        grid_test::click(*g, grid_test::cell_center(*g, 1, col));
        guitest::app().process_events();
        ASSERT_EQ(main.got.size(), 1u);
        EXPECT_EQ(main.got[0].message, c.message);
        EXPECT_EQ(main.got[0].data, c.data);
        EXPECT_EQ(main.got[0].l, 0);
        EXPECT_TRUE(main.got[0].waiting);
        g->destroy();
    }
    // The wait cursor belongs to the sending alone. Had a click left it set, it would cover the
    // whole program, as an override cursor holds for every window.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A cell without a link and a header send nothing.
    auto g = career_grid(host, career_horse, h.get(), o);
    guitest::app().process_events();
    main.got.clear();
    grid_test::click(*g, grid_test::cell_center(*g, 1, g->display_column(4)));
    // The cell's centre gives the horizontal position, and a height of 5 moves the point up into
    // the heading row. The click there sorts the grid by that column but must not be taken for a
    // link.
    ui::Point head = grid_test::cell_center(*g, 1, 0);
    head.y = 5;
    grid_test::click(*g, head);
    EXPECT_EQ(g->GetSortCol(), 0);
    EXPECT_TRUE(main.got.empty());
    g->destroy();
}

TEST_F(CareerGrid, TheOtherPlacedRunnerIsAskedOnlyForCellsDrawnSortedOrPrinted) {
    start_world("career-lazy", [](const fs::path&) {});
    // Sixty runs of a race of the world, none asked yet.
    auto rows = sql(folder->root, "select RACECD, UMACD from ZQSEI2 where CYAKJUN = '01' limit 1");
    ASSERT_EQ(rows.size(), 1u);
    auto h = horse_of(&db(), std::vector<RunSpec>(60));
    // The sixty runs share one race and one horse, so they also share the answer, but each has its
    // own h1loaded flag. Clearing it undoes what make_run has set and lets the test count how many
    // runs were asked.
    for (KRaceHorse* r : h->runs) {
        r->racecode = rows[0][0];
        r->code = rows[0][1];
        r->chakujun = 1;
        r->h1loaded = false;
    }
    auto g = std::make_unique<CCareerGrid>();
    ASSERT_TRUE(g->create(&host, ui::ws::child | ui::ws::visible, {0, 0, 980, 300}, "", 3357));
    // Shown, with few columns before it.
    std::string o(30, '0');
    o[22] = '1';
    g->init(career_horse, h.get(), o);
    g->reset_rows(true);
    const int col = g->display_column(32);
    ASSERT_GT(g->GetColWidth(col), 0);
    // Counts the runs whose other placed runner has been looked up, by the flag that the lookup
    // leaves on the run.
    auto asked = [&] {
        int n = 0;
        for (KRaceHorse* r : h->runs) n += r->h1loaded ? 1 : 0;
        return n;
    };
    // Setting up sixty rows has asked nothing yet. Each lookup goes to the database, so asking for
    // every row at this point would slow down the opening of a long career.
    EXPECT_EQ(asked(), 0);
    // Drawn: the visible rows only (scrolled so that the column shows).
    g->update();
    guitest::app().process_events();
    int drawn = asked();
    // The bounds are wide on purpose, as the number of rows that fit in 300 pixels depends on the
    // font. What counts is that some rows were asked and that far fewer than sixty were.
    EXPECT_GT(drawn, 3);
    EXPECT_LT(drawn, 30);
    // Hidden (width 0): painting asks nothing more.
    g->SetColWidth(col, 0, 1);
    // The flags are cleared again after hiding the column, so what is counted next comes from the
    // new painting and not from the earlier one.
    for (KRaceHorse* r : h->runs) r->h1loaded = false;
    g->update();
    guitest::app().process_events();
    EXPECT_EQ(asked(), 0);
    // Sorted by it: every run.
    g->Sort(col, CareerColumns[32].sort - 1);
    EXPECT_EQ(asked(), 60);
    // After sorting, any run may stand in row 1, but as the runs share one race the name is the
    // same for all of them.
    EXPECT_EQ(ask(*g, 1, 32).caption, h->runs[0]->h1name);
    EXPECT_FALSE(h->runs[0]->h1name.empty());
    g->destroy();
}

// --- HorseStatsGrid -------------------------------------------------------------------

class HorseStatsGrid : public ProfileTest {};

TEST_F(HorseStatsGrid, RecordsRatesAndTheirColumns) {
    start_world("horse-stats");
    // Horse 0 wins and is third, horse 1 is second, unplaced and fourth.
    std::vector<RunSpec> specs(5);
    const int finishes[5] = {1, 2, 3, 5, 4};
    std::vector<KRaceHorse*> runs;
    for (int i = 0; i < 5; ++i) {
        specs[static_cast<std::size_t>(i)].finish = finishes[i];
        runs.push_back(make_run(&db(), specs[static_cast<std::size_t>(i)], i % 2 == 0 ? 0 : 1));
    }
    // The loop gives runs 0, 2 and 4 to horse 0 and runs 1 and 3 to horse 1. The lines here move
    // run 4 over to horse 1, so horse 0 has the finishes 1 and 3, and horse 1 has 2, 5 and 4.
    runs[2]->code = runs[0]->code;
    runs[2]->name = runs[0]->name;
    runs[4]->code = runs[1]->code;
    runs[4]->name = runs[1]->name;
    runs[3]->code = runs[1]->code;
    runs[3]->name = runs[1]->name;
    KRaceTotal total;
    total.calctotal(runs, false);
    // The runs can go now because the total keeps its own figures and names. The grid below is
    // filled from the total after they are deleted.
    for (KRaceHorse* r : runs) delete r;
    ASSERT_EQ(get_rec_size(total.horses), 2);
    // Holds the record to its exact size in bytes, so that an added or widened field is noticed
    // here.
    EXPECT_EQ(sizeof(_tagKRaceTotalHorse), 76u);

    CHorseStatsGrid g;
    ASSERT_TRUE(g.create(&host, ui::ws::child | ui::ws::visible, {0, 0, 700, 200}, "", 3362));
    g.fill(&total);
    ASSERT_EQ(g.GetRowCount(), 3);
    ASSERT_EQ(g.GetColCount(), 10);
    EXPECT_EQ(g.GetFixColCount(), 1);
    const char* heads[10] = {"馬名", "１着", "２着", "３着", "着外", "勝率", "連対率", "複勝率", "２着率", "３着率"};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(g.GetCaption(0, c), heads[c]);
    // Horse 0: 1 win, 1 third of 2 runs.
    const char* h0[10] = {"テストウマ0", "1", "0", "1", "0", "50.0", "50.0", "100.0", "0.0", "50.0"};
    // The rate columns sort by the rate times ten as a whole number: 50.0 has the key 500 and
    // 100.0 the key 1000. With one win and one third from two runs, the win rate and the rate of
    // the first two are 50.0 and the rate of the first three is 100.0.
    const char* k0[10] = {"0200000", "", "", "", "", "500", "500", "1000", "0", "500"};
    // Horse 1: 1 second, 2 unplaced of 3.
    const char* h1[10] = {"テストウマ1", "0", "1", "0", "2", "0.0", "33.3", "33.3", "33.3", "0.0"};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(g.GetCaption(1, c), h0[c]) << c;
        EXPECT_EQ(g.GetDate(1, c), k0[c]) << c;
        EXPECT_EQ(g.GetCaption(2, c), h1[c]) << c;
    }
    ASSERT_TRUE(shot(g, "horse-stats.png"));

    // The name header sorts by first places.
    Receiver& main = record();
    guitest::app().process_events();
    ui::Point head = grid_test::cell_center(g, 1, 0);
    head.y = 5;
    grid_test::click(g, head);
    // A click on heading 0 sorts by column 1 instead of by the name. The order is rising, so horse
    // 1, without a win, comes to view row 1 and horse 0 to view row 2, where the next click goes.
    EXPECT_EQ(g.GetSortCol(), 1);
    EXPECT_EQ(g.GetViewCaption(1, 0), "テストウマ1");
    // A name opens the horse under the busy window.
    main.got.clear();
    grid_test::click(g, grid_test::cell_center(g, 2, 0));
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].message, 1025u);
    EXPECT_EQ(main.got[0].data, "0200000");
    // The busy window has to be up while the message is handled, which only the recorder can see.
    // Afterwards the depth must be 0 again, or the window would stay on the screen.
    EXPECT_GE(main.got[0].busy, 1);
    EXPECT_EQ(CBusyWnd::depth(), 0);
    // A count sends nothing.
    main.got.clear();
    grid_test::click(g, grid_test::cell_center(g, 1, 1));
    EXPECT_TRUE(main.got.empty());

    // No array: the header alone.
    KRaceTotal none;
    // A total that has counted nothing and a null pointer are treated alike: the old rows go, the
    // heading row stays.
    g.fill(&none);
    EXPECT_EQ(g.GetRowCount(), 1);
    g.fill(nullptr);
    EXPECT_EQ(g.GetRowCount(), 1);
    EXPECT_EQ(g.GetCaption(0, 5), "勝率");
    g.destroy();
}

// --- SeisekiPage ----------------------------------------------------------------------

// The tables of a page, in order.
std::vector<PageTable*> tables(PageObject* page) {
    // Walks the page's lines and their items and keeps those that are tables, in page order, so
    // tests can use fixed positions. A null page gives an empty list. The pointers belong to the
    // page and end with its next build.
    std::vector<PageTable*> out;
    if (!page) return out;
    for (PageLine& l : page->lines)
        for (auto& item : l.items)
            if (auto* t = dynamic_cast<PageTable*>(item.get())) out.push_back(t);
    return out;
}
std::vector<std::string> row_texts(PageTable* t, int row) {
    std::vector<std::string> out;
    // Cells are addressed by column first and row second, the other way round from the grids in
    // the tests above.
    for (int c = 0; c < t->columns; ++c) out.push_back(t->cell(c, row).text);
    return out;
}

// A line placed by hand: texts at columns, trailing blanks removed.
struct Hand {
    // An expected text line, built by overwriting a row of blanks. Columns are counted in bytes,
    // which matches the screen because a full-width character is two bytes in CP932 and two
    // columns wide.
    std::string s = std::string(255, ' ');
    Hand& at(int column, const std::string& text) {
        // Replaces as many bytes as the text has, so the line keeps its length and later texts
        // still land at their columns, in whatever order they are placed.
        s.replace(static_cast<std::size_t>(column), text.size(), text);
        return *this;
    }
    // A statistics row by hand: counts right in 4 at 0/5/10/15, rates right
    // in 6 at 20/27/34/41/48.
    Hand& row(int base, const std::vector<std::string>& v) {
        static const int off[9] = {0, 5, 10, 15, 20, 27, 34, 41, 48};
        for (int k = 0; k < 9; ++k) {
            // Needs nine values. Each is pushed right within its field: with base 10, a "1" in the
            // first field lands at 10 + 0 + 4 - 1 = 13, and "50.0%" in the fifth at 10 + 20 + 6 -
            // 5 = 31.
            int w = k < 4 ? 4 : 6;
            at(base + off[k] + w - static_cast<int>(v[static_cast<std::size_t>(k)].size()),
               v[static_cast<std::size_t>(k)]);
        }
        return *this;
    }
    Hand& captions(int base) {
        return at(base + 1, "１")
            .at(base + 6, "２")
            .at(base + 11, "３")
            .at(base + 15, "着外")
            .at(base + 21, "勝率")
            .at(base + 27, "連対率")
            .at(base + 34, "複勝率")
            .at(base + 41, "２着率")
            .at(base + 48, "３着率");
    }
    std::string str() const {
        // A line of nothing but blanks becomes an empty string, which is what the text functions
        // give for the line between two blocks.
        std::size_t n = s.find_last_not_of(' ');
        return n == std::string::npos ? std::string() : s.substr(0, n + 1);
    }
};

// A month of a win and a third (January), on turf, good going.
KRaceTotal january_total(ZOrivuDI* db) {
    // Both runs keep the default course, going and pace, so each condition table counts them in
    // one row: one win and one third of two runs, which is 50.0, 50.0, 100.0, 0.0 and 50.0
    // percent.
    RunSpec a, b;
    b.date = 20090120;
    b.finish = 3;
    std::vector<KRaceHorse*> runs = {make_run(db, a, 0), make_run(db, b, 1)};
    KRaceTotal t;
    t.calctotal(runs, false);
    for (KRaceHorse* r : runs) delete r;
    return t;
}

class SeisekiPage : public ProfileTest {
protected:
    // Creates the page window without content; the build calls of the tests fill it. The size has
    // to be set before a picture is taken, as Create is given none.
    std::unique_ptr<CSeisekiPageWnd> page() {
        auto p = std::make_unique<CSeisekiPageWnd>();
        EXPECT_TRUE(p->Create(&host, ui::ws::child | ui::ws::visible | ui::ws::hscroll | ui::ws::vscroll,
                              ui::ws::ex_client_edge, 3358));
        p->move({0, 0, 980, 560});
        return p;
    }
};

TEST_F(SeisekiPage, AMonthOfAWinAndAThird) {
    start_world("seiseki-month");
    KRaceTotal t = january_total(&db());
    auto p = page();
    ASSERT_EQ(p->build_general(&t), 1);
    p->update_scroll_bars();
    std::vector<PageTable*> ts = tables(p->page());
    ASSERT_EQ(ts.size(), 5u);  // 月別, 馬場, クラス, 競馬場, ペース and 脚質
    // A title row and twelve months; the ten columns are the label, four counts and five rates.
    // The other tables of the page have the same ten columns.
    EXPECT_EQ(ts[0]->rows, 13);
    EXPECT_EQ(ts[0]->columns, 10);
    // The tables' widths, or what the texts need in the page font.
    ASSERT_EQ(ts[0]->widths.size(), 10u);
    EXPECT_EQ(ts[0]->widths[0], std::max(7, text_cell_width(program->m_fontPGothic9.get(), "12月")));
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(ts[0]->widths[c], std::max(4, text_cell_width(program->m_fontPGothic9.get(), "着外")));
    for (int c = 5; c <= 9; ++c)
        EXPECT_EQ(ts[0]->widths[c], std::max(5, text_cell_width(program->m_fontPGothic9.get(), "100.0%")));
    EXPECT_EQ(row_texts(ts[0], 0), (std::vector<std::string>{"月別", "１", "２", "３", "着外", "勝率", "連対率",
                                                             "複勝率", "２着率", "３着率"}));
    EXPECT_EQ(row_texts(ts[0], 1),
              (std::vector<std::string>{" 1月", "1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"}));
    // A month without runs: one blank in every value cell.
    EXPECT_EQ(row_texts(ts[0], 2), (std::vector<std::string>{" 2月", " ", " ", " ", " ", " ", " ", " ", " ", " "}));
    // Colours: labels white on navy, values black on white, flat.
    EXPECT_EQ(ts[0]->cell(0, 1).back_color, 0x7E2F14u);
    EXPECT_EQ(ts[0]->cell(0, 1).text_color, 0xFFFFFFu);
    EXPECT_EQ(ts[0]->cell(5, 1).back_color, 0xFFFFFFu);
    EXPECT_EQ(ts[0]->cell(5, 1).align, 2);
    EXPECT_EQ(ts[0]->cell(5, 1).frame, 2);
    EXPECT_EQ(ts[0]->cell(0, 0).font, program->m_fontPGothic9Bold->handle());
    // 馬場 labels left, the ペース table with its second title.
    EXPECT_EQ(ts[1]->cell(0, 1).text, "　芝良");
    EXPECT_EQ(ts[1]->cell(0, 1).align, 0);
    EXPECT_EQ(ts[1]->cell(1, 1).text, "1");
    EXPECT_EQ(ts[1]->cell(3, 1).text, "1");
    EXPECT_EQ(ts[2]->rows, 9);
    EXPECT_EQ(ts[2]->widths[0], std::max(11, text_cell_width(program->m_fontPGothic9.get(), "新馬.未勝.未出")));
    EXPECT_EQ(ts[4]->rows, 11);
    // The last table holds two blocks, one below the other. Row 5 is the gap between them, with no
    // cell in use, and row 6 repeats the title and captions for the second block.
    EXPECT_EQ(ts[4]->cell(0, 6).text, "脚　質");
    EXPECT_EQ(ts[4]->cell(4, 6).text, "着外");
    EXPECT_FALSE(ts[4]->cell(0, 5).used);
    ASSERT_TRUE(shot(*p, "seiseki-general-month.png"));

    // The text: the same row at column 10.
    std::vector<std::string> lines;
    EXPECT_EQ(CSeisekiPageWnd::get_general_text(&t, lines), 26);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0],
              Hand().at(5, "月別").captions(10).at(66, "馬場").captions(73).at(133, "クラス").captions(144).str());
    Hand jan;
    // The text sets three tables side by side, with their values starting at columns 10, 73 and
    // 144. January, good turf and the lowest class are each the first row of their table, so the
    // same two runs appear three times in this line.
    jan.at(5, " 1月").row(10, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"});
    jan.at(66, "芝良").row(73, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"});
    jan.at(129, "新馬.未勝.未出").row(144, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"});
    EXPECT_EQ(lines[1], jan.str()) << lines[1];
    // February: only the labels.
    EXPECT_EQ(lines[2], Hand().at(5, " 2月").at(66, "芝稍重").at(131, "～500万下").str());
    EXPECT_EQ(lines[13], "");
    // 札幌 (racecode 08) on the second block's line 1, ペース Ｍ on line 2.
    Hand sapporo;
    // The second set of blocks puts the race courses beside the pace table. The two are
    // independent, so the runs show up on the course's line at the left and one line further down
    // at the right.
    sapporo.at(4, "札　幌").row(10, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"}).at(66, "Ｈ");
    EXPECT_EQ(lines[15], sapporo.str());
    EXPECT_EQ(lines[16], Hand()
                             .at(4, "函　館")
                             .at(66, "Ｍ")
                             .row(73, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"})
                             .str());
    EXPECT_EQ(lines[20], Hand().at(4, "中　山").at(66, "脚　質").captions(73).str());
    p->destroy();
}

TEST_F(SeisekiPage, NoRunsTheJumpRowAndTheCourseText) {
    start_world("seiseki-empty");
    auto p = page();
    // No runs: condition tables of blanks; list tables of their title row.
    KRaceTotal none;
    // The second argument chooses the list at the right: 1 gives the jockeys, 0 the stables.
    // Without runs the list has no names and keeps just its title row, while the fixed condition
    // rows stay and are filled with blanks.
    ASSERT_EQ(p->build_body(&none, 1), 1);
    std::vector<PageTable*> ts = tables(p->page());
    ASSERT_EQ(ts.size(), 3u);
    for (int r = 1; r < 23; ++r) EXPECT_EQ(ts[0]->cell(3, r).text, " ");
    EXPECT_EQ(ts[2]->rows, 1);
    EXPECT_EQ(ts[2]->cell(0, 0).text, "騎手");
    // A null total is accepted and drawn like one without runs. The argument 2 picks the table by
    // number of runs for the third place, where 1 picks the previous jockeys.
    ASSERT_EQ(p->build_draw(nullptr, 2), 1);
    ts = tables(p->page());
    ASSERT_EQ(ts.size(), 3u);
    // 走数 always shows its numbers.
    EXPECT_EQ(row_texts(ts[2], 1),
              (std::vector<std::string>{"１走", "0", "0", "0", "0", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%"}));
    std::vector<std::string> lines;
    CSeisekiPageWnd::get_general_text(&none, lines);
    EXPECT_EQ(lines[1], Hand().at(5, " 1月").at(66, "芝良").at(129, "新馬.未勝.未出").str());

    // The 障害 row shows all nine values.
    RunSpec j;
    j.surface = "障";
    j.going = 1;
    std::vector<KRaceHorse*> runs = {make_run(&db(), j, 0)};
    KRaceTotal t;
    t.calctotal(runs, false);
    delete runs[0];
    ASSERT_EQ(p->build_course(&t), 1);
    ts = tables(p->page());
    ASSERT_EQ(ts.size(), 3u);
    // One label column and four blocks of nine values: 1 + 4 * 9 = 37. Block titles span their
    // nine columns, so the first runs from 1 to 9 and the fourth starts at 28.
    EXPECT_EQ(ts[0]->columns, 37);
    EXPECT_EQ(ts[0]->rows, 11);
    EXPECT_EQ(ts[0]->cell(1, 0).text, "芝　右");
    EXPECT_EQ(ts[0]->cell(1, 0).last_column, 9);
    EXPECT_EQ(ts[0]->cell(0, 1).text, "距　離");
    EXPECT_EQ(ts[0]->cell(0, 10).text, "全");
    EXPECT_EQ(ts[1]->cell(28, 0).text, "ダート");
    // The jump table has no title row; its single row 0 holds the label and the values. A jump
    // race must not be counted in the turf or dirt blocks, which is why the text lines for those
    // show labels alone.
    EXPECT_EQ(row_texts(ts[2], 0),
              (std::vector<std::string>{"障害", "1", "0", "0", "0", "100.0%", "100.0%", "100.0%", "0.0%", "0.0%"}));
    ASSERT_TRUE(shot(*p, "seiseki-course-jump.png"));
    lines.clear();
    EXPECT_EQ(CSeisekiPageWnd::get_course_text(&t, lines), 25);
    EXPECT_EQ(lines[0],
              Hand().at(14 + 24, "芝　右").at(69 + 24, "芝　左").at(124 + 24, "芝　直").at(179 + 26, "芝").str());
    EXPECT_EQ(lines[1], Hand().at(6, "距　離").captions(14).captions(69).captions(124).captions(179).str());
    EXPECT_EQ(lines[2], Hand().at(4, "1000～1200").str());
    EXPECT_EQ(lines[3], Hand().at(4, "    ～1400").str());
    EXPECT_EQ(lines[10], Hand().at(8, "全").str());
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(
        lines[12],
        Hand().at(14 + 23, "ダート右").at(69 + 23, "ダート左").at(124 + 23, "ダート直").at(179 + 24, "ダート").str());
    EXPECT_EQ(lines[24],
              Hand().at(7, "障害").row(14, {"1", "0", "0", "0", "100.0%", "100.0%", "100.0%", "0.0%", "0.0%"}).str());
    p->destroy();
}

TEST_F(SeisekiPage, ListsLinksAndFortyFivePreviousJockeys) {
    start_world("seiseki-lists");
    KRaceTotal t = january_total(&db());
    // 45 previous jockeys: 40 by name, the other 5 in その他.
    t.prevjockeycnt = 41;
    for (int i = 0; i < 40; ++i) {
        t.prevjockey[i].name = "前騎手" + std::to_string(i);
        t.prevjockey[i].code = "05" + std::to_string(100 + i);
        // add takes 0, 1, 2 or 3 for first, second, third and unplaced. The rates are worked out
        // by calc, so it has to follow the last add of a row.
        t.prevjockey[i].row.add(i % 4);
        t.prevjockey[i].row.calc();
    }
    t.prevjockey[40].name = "その他";
    for (int k = 0; k < 5; ++k) t.prevjockey[40].row.add(3);
    t.prevjockey[40].row.calc();
    auto p = page();
    ASSERT_EQ(p->build_draw(&t, 1), 1);
    std::vector<PageTable*> ts = tables(p->page());
    ASSERT_EQ(ts.size(), 3u);
    EXPECT_EQ(ts[0]->rows, 29);
    EXPECT_EQ(ts[0]->cell(0, 10).text, "馬番");
    EXPECT_EQ(ts[1]->rows, 25);
    EXPECT_EQ(ts[1]->cell(0, 11).text, "11以下");
    EXPECT_EQ(ts[1]->cell(0, 13).text, "オッズ");
    EXPECT_EQ(ts[2]->rows, 42);
    EXPECT_EQ(ts[2]->cell(0, 0).text, "騎手");
    ASSERT_NE(ts[2]->cell(0, 1).link, nullptr);
    EXPECT_EQ(ts[2]->cell(0, 1).link->kind, PLK_JOCKEY);
    EXPECT_STREQ(ts[2]->cell(0, 1).link->data, "05100");
    EXPECT_EQ(ts[2]->cell(0, 41).text, "その他");
    // The collecting row stands for several jockeys and carries no code, so there is nothing a
    // click could open.
    EXPECT_EQ(ts[2]->cell(0, 41).link, nullptr);
    EXPECT_EQ(ts[2]->cell(4, 41).text, "5");
    ASSERT_TRUE(shot(*p, "seiseki-draw-prevjockeys.png"));

    std::vector<std::string> lines;
    // get_text gives the text of whatever was built last, here the draw page with the previous
    // jockeys. The 42 lines follow from the longest table, a title and 41 rows.
    EXPECT_EQ(p->get_text(lines), 42);
    EXPECT_EQ(lines[0],
              Hand().at(4, "枠番").captions(8).at(67, "人気").captions(74).at(138, "乗替").captions(144).str());
    EXPECT_EQ(lines[41],
              Hand().at(136, "その他").row(144, {"0", "0", "0", "5", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%"}).str());
    EXPECT_EQ(lines[1].substr(0, 8), "      1 ");
    EXPECT_EQ(lines[1].substr(64, 10), "     1    ");
    EXPECT_EQ(lines[11].substr(64, 10), "    11以下");
    EXPECT_EQ(lines[14].substr(64, 10), " 1.0～ 1.4");

    // The stable list of 戦績３ and its links; the jockey list by flag.
    ASSERT_EQ(p->build_body(&t, 0), 1);
    ts = tables(p->page());
    ASSERT_EQ(ts.size(), 3u);
    EXPECT_EQ(ts[2]->cell(0, 0).text, "厩舎");
    EXPECT_EQ(ts[2]->rows, 3);
    // In the order first counted, newest first.
    EXPECT_EQ(ts[2]->cell(0, 1).text, "厩舎1");
    ASSERT_NE(ts[2]->cell(0, 1).link, nullptr);
    EXPECT_EQ(ts[2]->cell(0, 1).link->kind, PLK_STABLE);
    EXPECT_STREQ(ts[2]->cell(0, 1).link->data, "03001");
    EXPECT_EQ(ts[1]->cell(0, 10).text, "斤量");
    EXPECT_EQ(ts[1]->cell(0, 17).text, " 55Kg台");
    EXPECT_EQ(ts[1]->cell(1, 17).text, "1");
    // The upper bound belongs to the range: the default body weight of 480 is counted under 471 to
    // 480, as the text line for this row confirms.
    EXPECT_EQ(ts[0]->cell(0, 9).text, "471～480");
    lines.clear();
    CSeisekiPageWnd::get_body_text(&t, 0, lines);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0],
              Hand().at(5, "馬体重").captions(14).at(71, "体重増減").captions(80).at(136, "厩舎").captions(144).str());
    EXPECT_EQ(
        lines[9],
        Hand().at(4, "471～480").row(14, {"1", "0", "1", "0", "50.0%", "50.0%", "100.0%", "0.0%", "50.0%"}).str());
    EXPECT_EQ(lines[1], Hand()
                            .at(4, "400Kg以下")
                            .at(70, "+10Kg以上")
                            .at(136, "厩舎1")
                            .row(144, {"0", "0", "1", "0", "0.0%", "0.0%", "100.0%", "0.0%", "100.0%"})
                            .str());

    // A click on a list name opens the jockey through the page's target.
    ASSERT_EQ(p->build_draw(&t, 1), 1);
    p->update_scroll_bars();
    Receiver& main = record();
    // The page sends its link messages to the target set here, so the recorder is given directly.
    // The click goes three pixels inside the corner of the link's rectangle to be surely within
    // it.
    p->set_target(&main);
    ts = tables(p->page());
    ui::Rect r = ts[2]->cell(0, 1).link->rect;
    guitest::app().process_events();
    grid_test::click(*p, {r.left + 3, r.top + 3});
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].message, 1027u);
    EXPECT_EQ(main.got[0].data, "05100");
    p->destroy();
}

TEST_F(SeisekiPage, AJockeyOfTheWorldOnEveryTab) {
    start_world("seiseki-world");
    // Picks the jockey with the most runs in the sample world, so that the tables have something
    // to show, and takes the year of one of those runs for the search.
    auto rows = sql(folder->root, "select BKISYCD, NE from ZQSEI2 group by BKISYCD order by count(*) desc limit 1");
    ASSERT_EQ(rows.size(), 1u);
    std::string code = rows[0][0];
    KJockey j(&db(), code);
    ASSERT_GE(j.searchrace(2, std::stoi(rows[0][1])), 2);
    auto p = page();
    ASSERT_EQ(p->build_general(j.total()), 1);
    ASSERT_TRUE(shot(*p, "seiseki-1.png"));
    ASSERT_EQ(p->build_course(j.total()), 1);
    ASSERT_TRUE(shot(*p, "seiseki-2.png"));
    ASSERT_EQ(p->build_body(j.total(), 0), 1);
    ASSERT_TRUE(shot(*p, "seiseki-3.png"));
    EXPECT_EQ(p->built(), CSeisekiPageWnd::Build::body);
    ASSERT_EQ(p->build_draw(j.total(), 1), 1);
    ASSERT_TRUE(shot(*p, "seiseki-4.png"));
    std::vector<std::string> a, b;
    p->get_text(a);
    CSeisekiPageWnd::get_draw_text(j.total(), 1, b);
    // The member function and the static one must give the same lines for the same total and
    // argument. This holds as long as the page remembers its last build correctly.
    EXPECT_EQ(a, b);
    EXPECT_GE(a.size(), 29u);
    // Every count of the month table adds up to the runs counted.
    int runs = 0;
    for (const KTotalRow& r : j.total()->month) runs += r.runs();
    std::vector<PageTable*> ts;
    p->build_general(j.total());
    ts = tables(p->page());
    int shown = 0;
    // Adds up the four counts of each month as they are shown. Months without runs hold a blank,
    // which atoi reads as 0, so they add nothing to the sum.
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 4; ++c) shown += std::atoi(ts[0]->cell(c, r).text.c_str());
    EXPECT_EQ(shown, runs);
    EXPECT_GT(runs, 1);
    p->destroy();
}

// --- PedigreePage ---------------------------------------------------------------------

TEST(PedigreeRule, OneStallionAtTwoAndFourMarksOnlyThem) {
    std::array<std::string, 62> codes;
    // The 62 positions are five generations, 2 + 4 + 8 + 16 + 32. Position 0 is the sire, 1 the
    // dam, and the parents of p stand at 2p + 2 and 2p + 3. Starting from different codes, every
    // repeat in the list is one made on purpose below.
    for (int p = 0; p < 62; ++p) codes[static_cast<std::size_t>(p)] = std::to_string(1000000 + p);
    // Sire's sire and dam's sire: one stallion, with his parents behind both.
    codes[4] = codes[2];
    codes[10] = codes[6];
    codes[11] = codes[7];
    // The parents of 6 and 7 are at 14 to 17, those of 10 and 11 at 22 to 25, eight places further
    // on. So two generations behind the stallion repeat, yet only he is marked: his ancestors
    // repeat merely because he does.
    for (int p : {22, 23, 24, 25}) codes[static_cast<std::size_t>(p)] = codes[static_cast<std::size_t>(p - 8)];
    std::array<int, 62> m = pedigree_repeat_marks(codes);
    for (int p = 0; p < 62; ++p) EXPECT_EQ(m[static_cast<std::size_t>(p)], p == 2 || p == 4 ? 1 : 0) << p;
    // The sire and the dam are never compared.
    codes[1] = codes[0];
    m = pedigree_repeat_marks(codes);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 0);
    // Missing ancestors (blank, "0000000") are no repeat.
    std::array<std::string, 62> gaps = codes;
    // Positions 12 and 13 are the parents of the dam's dam, and 26 to 29 are their parents. The
    // blank codes equal each other, so a plain comparison would mark them as repeats.
    for (int p : {12, 13, 26, 27, 28, 29}) gaps[static_cast<std::size_t>(p)] = "";
    for (int p : {30, 31}) gaps[static_cast<std::size_t>(p)] = "0000000";
    gaps[60] = "       ";
    m = pedigree_repeat_marks(gaps);
    for (int p : {12, 13, 26, 27, 28, 29, 30, 31, 60}) EXPECT_EQ(m[static_cast<std::size_t>(p)], 0) << p;
    EXPECT_EQ(m[2], 1);
}

TEST(PedigreeRule, BoxTexts) {
    // The first argument is the position. Up to 13, the first three generations, a box has three
    // lines: name with birthplace, English name, then colour and year. Trailing blanks of the name
    // are cut off.
    EXPECT_EQ(pedigree_box_text(0, "ストロング  ", "日高", "STRONG", "栗毛", 1995),
              "ストロング(日高)\nSTRONG\n　栗毛 1995");
    // An English name equal to the name is not written twice, but its line stays, so the colour
    // keeps its place. A year of 0 is left out.
    EXPECT_EQ(pedigree_box_text(13, "ストロング", "", "ストロング", "鹿毛", 0), "ストロング\n\n　鹿毛 ");
    EXPECT_EQ(pedigree_box_text(14, "ストロング", "日高", "STRONG", "栗毛", 1995), "ストロング");
    // From position 14 on the box is one line: the name, the English name when there is none, and
    // "--" when both are missing.
    EXPECT_EQ(pedigree_box_text(30, "", "", "STRONG", "", 0), "STRONG");
    EXPECT_EQ(pedigree_box_text(61, "", "", "", "", 0), "--");
}

class PedigreePage : public ProfileTest {};

TEST_F(PedigreePage, RepeatedAncestorsMissingOnesAndBirthplaces) {
    std::string horse, sire, dam, grandsire;
    // The codes found here are needed again after the start, so the lambda writes them to the
    // variables outside. A fatal check inside leaves just the lambda.
    start_world("pedigree-page", [&](const fs::path& root) {
        // A horse whose sire's sire is also its dam's sire, its dam's dam
        // unknown.
        auto rows = sql(root,
                        "select h.UMACD, h.FCODE, h.MCODE, f.FCODE from ZQPHORSE h join ZQPED f on f.UMACD = h.FCODE "
                        "join ZQPED m on m.UMACD = h.MCODE where f.FCODE > '0' and m.FCODE > '0' limit 1");
        ASSERT_EQ(rows.size(), 1u);
        horse = rows[0][0];
        sire = rows[0][1];
        dam = rows[0][2];
        grandsire = rows[0][3];
        sql(root, "update ZQPED set FCODE = '" + grandsire + "' where UMACD = '" + dam + "'");
        // The dam's dam's dam without parents (positions 28, 29 and theirs).
        auto mm =
            sql(root, "select MCODE from ZQPED where UMACD = (select MCODE from ZQPED where UMACD = '" + dam + "')");
        ASSERT_EQ(mm.size(), 1u);
        // The row changed is that of the dam's dam's dam, position 13. Her parents are at 2 * 13 +
        // 2 = 28 and 29, and theirs at 58 to 61, which gives the six missing positions checked
        // below.
        sql(root, "update ZQPED set FCODE = '0000000', MCODE = '0000000' where UMACD = '" + mm[0][0] + "'");
        sql(root, "update ZQPED set SANCHI = '002' where UMACD in ('" + sire + "', '" + grandsire + "')");
    });
    auto p = std::make_unique<CSeisekiPageWnd>();
    ASSERT_TRUE(p->Create(&host, ui::ws::child | ui::ws::visible | ui::ws::hscroll | ui::ws::vscroll,
                          ui::ws::ex_client_edge, 3362));
    p->move({0, 0, 980, 560});
    ASSERT_EQ(p->build_pedigree(horse), 1);
    p->update_scroll_bars();
    PageTable* ped = nullptr;
    std::string family;
    for (PageLine& l : p->page()->lines)
        for (auto& item : l.items) {
            if (item->kind == PAGE_ITEM_PEDIGREE5) ped = static_cast<PageTable*>(item.get());
            // Searching from the end with a start of 0 can match only at the beginning of the
            // text, so this is a test for the leading words.
            if (auto* t = dynamic_cast<TextItem*>(item.get()); t && t->text.rfind("ファミリーナンバー", 0) == 0)
                family = t->text;
        }
    ASSERT_NE(ped, nullptr);
    ASSERT_EQ(ped->pedigree.size(), 62u);
    EXPECT_EQ(family.size(), std::string("ファミリーナンバー　").size() + 3);
    const std::array<int, 62>& marks = p->pedigree_marks();
    // Behind positions 2 and 4 nothing is marked, though all of it repeats;
    // the missing ancestors are not marked either (the world's pedigrees may
    // repeat elsewhere too).
    std::vector<bool> behind(62, false);
    for (int i = 2; i < 62; ++i) {
        // The reverse of the parent rule: position i belongs to the horse at i / 2 - 1. That index
        // is smaller than i, so its flag is settled already and a single pass reaches the last
        // generation.
        int child = i / 2 - 1;
        if (child == 2 || child == 4 || (child >= 0 && behind[static_cast<std::size_t>(child)]))
            behind[static_cast<std::size_t>(i)] = true;
    }
    const std::vector<int> missing = {28, 29, 58, 59, 60, 61};
    for (int i = 0; i < 62; ++i) {
        SCOPED_TRACE(i);
        const tfcanvas::PedigreeCell& c = ped->pedigree[static_cast<std::size_t>(i)];
        const int m = marks[static_cast<std::size_t>(i)];
        if (i == 2 || i == 4) {
            EXPECT_EQ(m, 1);
        }
        if (i < 2 || behind[static_cast<std::size_t>(i)]) {
            EXPECT_EQ(m, 0);
        }
        if (std::find(missing.begin(), missing.end(), i) != missing.end()) {
            EXPECT_EQ(m, 0);
            EXPECT_EQ(c.text, "--");
        }
        EXPECT_EQ(c.text_color, m ? 0x0000FFu : 0u);
        // Even positions are sires and odd ones dams, so the boxes alternate between white and the
        // second colour whether or not an ancestor is marked.
        EXPECT_EQ(c.back_color, i % 2 ? 0xE9D2FFu : 0xFFFFFFu);
        // Birthplaces in generations 1-3 only.
        if (i >= 14) {
            EXPECT_EQ(c.text.find('\n'), std::string::npos);
        }
    }
    // The sire and his sire show 日高 (code 002); the same stallion at 4.
    EXPECT_NE(ped->pedigree[0].text.find("(日高)\n"), std::string::npos) << u8(ped->pedigree[0].text);
    EXPECT_NE(ped->pedigree[2].text.find("(日高)\n"), std::string::npos);
    EXPECT_EQ(ped->pedigree[4].text, ped->pedigree[2].text);
    EXPECT_EQ(ped->pedigree[6].text, ped->pedigree[10].text);
    ASSERT_TRUE(shot(*p, "pedigree.png"));

    // Its text: 13 lines of the three-generation pedigree.
    std::vector<std::string> lines;
    EXPECT_EQ(p->get_text(lines), 13);
    std::string h = horse;
    KBlood blood(&db(), h);
    ASSERT_TRUE(blood.exist());
    EXPECT_EQ(lines[0], "    " + std::string(120, '-'));
    EXPECT_EQ(lines[6], lines[0]);
    EXPECT_EQ(lines[12], lines[0]);
    // The ancestor list of KBlood starts with the grandparents, so its index is the page position
    // less two: 0 is the sire's sire, 2 the dam's sire, and 4 and 5 the parents of the sire's
    // sire.
    EXPECT_EQ(lines[1], Hand().at(4, blood.parent[0].name).at(44, blood.ancestor[0]).at(84, blood.ancestor[4]).str());
    EXPECT_EQ(lines[2], Hand().at(4, blood.parent[0].ename).at(84, blood.ancestor[5]).str());
    EXPECT_EQ(lines[3],
              Hand().at(4, blood.parent[0].birthyear + " " + blood.parent[0].color).at(44, std::string(80, '-')).str());
    EXPECT_EQ(lines[7].substr(44, blood.ancestor[2].size()), blood.ancestor[2]);
    // The changed database gives both grandsires the same name, which shows that this text is read
    // from the same altered pedigree as the boxes.
    EXPECT_EQ(blood.ancestor[2], blood.ancestor[0]);
    EXPECT_EQ(lines[10], Hand().at(44, blood.ancestor[3]).at(84, blood.ancestor[10]).str());
    std::vector<std::string> direct;
    CSeisekiPageWnd::get_pedigree_text(&blood, direct);
    EXPECT_EQ(direct, lines);
    p->destroy();
}

TEST_F(PedigreePage, NoPedigreeAnEmptyPageAndNoLines) {
    start_world("pedigree-none", [](const fs::path& root) {
        auto rows = sql(root, "select UMACD from ZQPHORSE limit 1");
        // Takes one horse's pedigree away, so that the program starts on a world with a gap. The
        // query after the start then looks for a horse that has a record of its own but no
        // pedigree.
        sql(root, "delete from ZQPHORSE where UMACD = '" + rows[0][0] + "'");
    });
    auto rows = sql(folder->root, "select UMACD from ZQHORSE where UMACD not in (select UMACD from ZQPHORSE) limit 1");
    ASSERT_EQ(rows.size(), 1u);
    auto p = std::make_unique<CSeisekiPageWnd>();
    ASSERT_TRUE(p->Create(&host, ui::ws::child | ui::ws::visible, 0, 3362));
    EXPECT_EQ(p->build_pedigree(rows[0][0]), 0);
    // A build that finds nothing returns 0 but still leaves a page, without tables. Callers can
    // therefore go on to draw it or ask for its text, which has no lines.
    ASSERT_NE(p->page(), nullptr);
    EXPECT_TRUE(tables(p->page()).empty());
    std::vector<std::string> lines;
    EXPECT_EQ(p->get_text(lines), 0);
    // An empty code and one that is too short end the same way as an unknown horse, with 0 and no
    // failure.
    EXPECT_EQ(p->build_pedigree(""), 0);
    EXPECT_EQ(p->build_pedigree("12"), 0);
    std::string code = rows[0][0];
    KBlood blood(&db(), code);
    // The static function is given a KBlood that was made for the horse but found no pedigree, and
    // then a null pointer. Both give 0 lines, so a caller need not check before asking.
    EXPECT_EQ(CSeisekiPageWnd::get_pedigree_text(&blood, lines), 0);
    EXPECT_EQ(CSeisekiPageWnd::get_pedigree_text(nullptr, lines), 0);
    p->destroy();
}

}  // namespace
