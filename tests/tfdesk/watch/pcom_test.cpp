// The previous day's comments (PrevComment): the race index, the list
// dialog and the window of one race, with the comments fetched from the
// query library's loopback comment service (tests/tflogic/media_peer.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// clang-format off
#include "user_world.h"
// clang-format on
#include "grid_shift.h"
#include "held_server.h"
#include "media_peer.h"
#include "page_impl.h"
#include "server_wait_window.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/watch/pcom.h"
#include "tflogic/prevcomment.h"
#include "tfmatrix.h"
#include "tfwire/http.h"
#include "ui/controls.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;
using tfdesk::CPcomFrame;
using tfdesk::CPcomGrid;
using tfdesk::CPcomListDlg;

// The count is in copies: 1250 of a two-character word make 5000 bytes.
std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// --- the index and the cells ----------------------------------------------------------

_tagPREVCOMMENTREC record(const char* code) {
    _tagPREVCOMMENTREC r;
    // Zeroing the record leaves the other fields empty and puts a NUL after a code of any length,
    // so the short code used below really ends early.
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.RACECD, code, std::min(std::strlen(code), sizeof r.RACECD - 1));  // a NUL stays after it
    return r;
}

// The stored positions start at 1, which leaves 0 free to mean that a race has no record, while
// the listed positions start at 0. With two records a race, race 12 begins at index 22 and is
// stored as 23.
TEST(PrevComment, TheIndexListsTheLastFourRacesOfEachRacecourse) {
    std::vector<_tagPREVCOMMENTREC> recs;
    for (int r = 1; r <= 12; ++r) {
        char code[16];
        // Racecourse, date and race number make twelve digits, which fit the 16 bytes with their
        // NUL.
        std::snprintf(code, sizeof code, "05200801%02d%02d", 5, r);
        recs.push_back(record(code));
        recs.push_back(record(code));  // a second runner of the race
    }
    recs.push_back(record("002008010501"));
    recs.push_back(record("002008010502"));
    // Not indexed: a race outside 1-12, a racecourse of no code, a code of
    // letters, a short code.
    recs.push_back(record("002008010513"));
    recs.push_back(record("  2008010503"));
    recs.push_back(record("00200801ab04"));
    recs.push_back(record("0020080105"));
    auto groups = tfdesk::pcom_index(recs.data(), static_cast<int>(recs.size()));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].place, "05");
    EXPECT_EQ(groups[0].highest, 12);
    EXPECT_EQ(groups[0].first[0], 1);
    EXPECT_EQ(groups[0].first[11], 23) << "the race's first record";
    EXPECT_EQ(groups[1].place, "00");
    // The record of race 13 does not raise the highest number, which would otherwise shift the
    // last four races.
    EXPECT_EQ(groups[1].highest, 2);
    EXPECT_EQ(groups[1].first[2], 0);
    // The highest race is 12 at the first racecourse, so races 9 to 12 are listed, from indexes
    // 16, 18, 20 and 22. The second has only two races, at 24 and 25, and both are listed.
    EXPECT_EQ(tfdesk::pcom_listed(groups, false), (std::vector<int>{16, 18, 20, 22, 24, 25}));
    std::vector<int> all = tfdesk::pcom_listed(groups, true);
    EXPECT_EQ(all.size(), 14u);
    EXPECT_EQ(all.front(), 0);
    // Eleven racecourse groups: the eleventh is not indexed.
    std::vector<_tagPREVCOMMENTREC> many;
    // The two codes alternate, so each record starts a new group: a racecourse that comes back
    // later is not joined to its earlier group. Eleven changes reach the limit of ten.
    for (int g = 0; g < 11; ++g) many.push_back(record(g % 2 ? "052008010501" : "062008010501"));
    EXPECT_EQ(tfdesk::pcom_index(many.data(), 11).size(), 10u);
}

// A comment gets at most four cells of 100 bytes, and the ellipsis must fit inside the fourth, not
// follow it.
TEST(PrevComment, CommentCellsEndOnCharactersAndALongOneEndsWithAnEllipsis) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> cells;
    };
    const std::string a100(100, 'a');
    // At 400 bytes the four cells are exactly full and nothing is cut. One byte more and the last
    // keeps 98 letters plus the two bytes of the ellipsis. With kanji it keeps 49 characters,
    // again 98 bytes, before the ellipsis.
    const std::vector<Case> cases = {
        {"100 bytes", a100, {a100}},
        {"101 bytes, a double-byte character at byte 100", std::string(99, 'a') + "漢", {std::string(99, 'a'), "漢"}},
        {"250 bytes", std::string(250, 'b'), {std::string(100, 'b'), std::string(100, 'b'), std::string(50, 'b')}},
        {"400 bytes", std::string(400, 'c'), {rep(std::string(100, 'c'), 1), std::string(100, 'c'), std::string(100, 'c'), std::string(100, 'c')}},
        {"401 bytes", std::string(401, 'c'), {std::string(100, 'c'), std::string(100, 'c'), std::string(100, 'c'), std::string(98, 'c') + "…"}},
        {"5000 bytes of kanji", rep("漢", 2500), {rep("漢", 50), rep("漢", 50), rep("漢", 50), rep("漢", 49) + "…"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cells = tfdesk::pcom_comment_cells(c.text);
        EXPECT_EQ(cells, c.cells);
        for (const std::string& cell : cells) EXPECT_LE(cell.size(), 100u);
    }
}

// --- the dialog and the window ------------------------------------------------------------

class PrevCommentWindow : public UserWorldTest {
protected:
    // The order matters: the world gives the folder the comment service works in, the service must
    // have its reply before the fetch, and the fetch fills the library's list from which the tests
    // take their records.
    void start_with(const std::string& name, const std::string& reply) {
        start_user(name);
        fs::create_directories(folder->root / "media");
        media = std::make_unique<MediaPeer>(folder->root / "media");
        ASSERT_EQ(media->cmd("COMMENT " + MediaPeer::hex(reply)), "OK");
        ASSERT_GT(get_prevcomment(), 0);
    }
    void TearDown() override {
        // The fetched list belongs to the library and not to the fixture, so it is freed here;
        // otherwise the next test in the process would not start with a count of zero.
        release_prevcomment();
        UserWorldTest::TearDown();
    }
    // A horse of the world, found by its name.
    static std::pair<std::string, std::string> horse(int n) {
        // Sorting by code makes a given number mean the same horse each time. A number past the
        // last horse throws at the lookup.
        auto rows = sqltest::rows(get_current_hdbc(), "select UMACD,KBAMEI from ZQHORSE order by UMACD");
        return {*rows.at(static_cast<size_t>(n))[0], *rows.at(static_cast<size_t>(n))[1]};
    }
    // The list's rows: date, place, race, name.
    static std::vector<std::string> list_rows(CPcomListDlg& d) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CPcomListDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i)
            out.push_back(l->item_text(i, 0) + "|" + l->item_text(i, 1) + "|" + l->item_text(i, 2) + "|" +
                          l->item_text(i, 3));
        return out;
    }
    // The horse windows' opener replaced by a list of the codes it is asked
    // for (horses_opened()); the main frame's own again by restore_opens().
    static std::vector<std::string>& horses_opened() {
        // The replaced opener is a lambda without captures, so it needs a static place to write
        // to. The list outlives a single test and is cleared whenever the opener is put in.
        static std::vector<std::string> codes;
        return codes;
    }
    void list_horse_opens() {
        horses_opened().clear();
        // The table is copied before the change, so the program's own stays intact for restoring.
        // The copy is a member and outlasts this call.
        kinds_.assign(tfdesk::window_kinds().begin(), tfdesk::window_kinds().end());
        // Only the opener of kind 1 is swapped. It notes the code and returns null, so a click
        // opens no horse window.
        for (auto& k : kinds_)
            if (k.kind == 1) k.by_code = [](const tfdesk::OpenRequest& r) -> tfdesk::FramePtr {
                    horses_opened().push_back(r.code);
                    return nullptr;
                };
        frame().set_kind_table(kinds_);
    }
    void restore_opens() { frame().set_kind_table(tfdesk::window_kinds()); }
    // A click on a cell as the grid reports it.
    static void click(CPcomGrid& g, int row, int col) {
        // The click record points into this string, so it must live until the message has been
        // handled.
        const std::string data = g.GetDate(row, col);
        // The column comes before the row here, the reverse of this helper's own parameters.
        GridClickInfo info{col, row, "", data.c_str()};
        g.send(CTfmatrix::WM_GRIDCLICKED, g.handle(), reinterpret_cast<ui::LParam>(&info));
    }
    std::vector<CPcomFrame*> windows() {
        std::vector<CPcomFrame*> out;
        // Other kinds of window among the children are passed over, so the size of the result
        // counts comment windows alone.
        for (tfdesk::CZqFrame* c : frame().zq_children())
            if (auto* p = dynamic_cast<CPcomFrame*>(c)) out.push_back(p);
        return out;
    }
    std::unique_ptr<MediaPeer> media;
    std::vector<tfdesk::WindowKindRow> kinds_;  // the table the main frame opens by
};

// Twelve races at 中山 and two at 京都, one comment each.
std::string meetings() {
    // Each race has a heading line with date, racecourse, number and name, then a line with the
    // runner's number, name and headline, then the body and a blank line. One runner a race makes
    // the record's position follow from the race: record 0 is race 1, record 10 is race 11.
    std::string reply;
    for (int r = 1; r <= 12; ++r)
        reply += "## 20080112 中山 " + std::to_string(r) + "R 中山" + std::to_string(r) + "レース\n1 ウマ" +
                 std::to_string(r) + " 見出し\n本文\n\n";
    for (int r = 1; r <= 2; ++r)
        reply += "## 20080112 京都 " + std::to_string(r) + "R 京都" + std::to_string(r) + "レース\n1 ウマ 見出し\n本文\n\n";
    // Not indexed: a race 13 and a racecourse of no code.
    reply += "## 20080112 京都 13R 京都13レース\n1 ウマ 見出し\n本文\n\n";
    // With these two the reply has 12 + 2 + 2 = 16 records, of which 14 can be listed.
    reply += "## 20080112 浦和 5R 地方\n1 ウマ 見出し\n本文\n\n";
    return reply;
}

TEST_F(PrevCommentWindow, TheDialogListsTheLastFourRacesOrAllOfThem) {
    start_with("pcom-list", meetings());
    struct Case {
        int show_all;
        std::vector<std::string> rows;
    };
    // The empty lists are not expected results. The value 2 is compared with the rows of the first
    // case, and the value 1 is checked by its number of rows and its first one.
    const Case cases[] = {
        {0,
         {"2008/ 1/12|中山|9|中山9レース", "2008/ 1/12|中山|10|中山10レース", "2008/ 1/12|中山|11|中山11レース",
          "2008/ 1/12|中山|12|中山12レース", "2008/ 1/12|京都|1|京都1レース", "2008/ 1/12|京都|2|京都2レース"}},
        {2, {}},  // any other value: the last four too
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show_all);
        // The option is set before the command, as the dialog decides on its rows while it opens.
        DeskFolder::set_option("PCOMSHOWALL", c.show_all);
        std::vector<std::string> rows;
        when_open<CPcomListDlg>([&](CPcomListDlg& d) {
            rows = list_rows(d);
            // The first row is already selected, so OK works without a choice, as a later test
            // relies on.
            EXPECT_EQ(d.list_view(CPcomListDlg::IDC_LIST)->selected_item(), 0);
            if (c.show_all == 0) {
                EXPECT_TRUE(shot(d, "pcom_list.png"));
            }
            d.button(ui::id::cancel)->click();
        });
        frame().run_command(tfdesk::ID_PREV_COMMENT);
        if (c.show_all == 1) {
            EXPECT_EQ(rows.size(), 14u);
            EXPECT_EQ(rows.front(), "2008/ 1/12|中山|1|中山1レース");
        } else {
            EXPECT_EQ(rows, cases[0].rows);
        }
    }
}

// The command's fetch waits off the window's thread under the wait's
// window: stopped (中止) while the server holds it, nothing is said and no
// list opens; a server that never answers ends with the time-out's words;
// one that answers opens the list after the wait.
TEST_F(PrevCommentWindow, TheFetchWaitsOffTheWindowsThreadAndStops) {
    start_user("pcom-wait");
    // The command can only be seen to wait if no comments have been fetched before.
    ASSERT_EQ(get_prevcomment_count(), 0);
    bool listed = false;
    when_open<CPcomListDlg>([&](CPcomListDlg& d) {
        listed = true;
        d.button(ui::id::cancel)->click();
    });
    {
        testsupport::HeldServer held;
        win::RegKey key;
        key.create("Software\\turfora\\TFLOGIC");
        key.set_string("CommentServer", "https://127.0.0.1:" + std::to_string(held.port()));
        // A minute is long enough that the wait ends by the stop button and not by the time-out.
        ZWHTTP_SetTimeOutValue(60000);
        bool stopped = false;
        // The button is pressed only after the server has accepted the connection, so a request
        // under way is stopped and not one still to begin.
        testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
            QPushButton* stop = testsupport::stop_button(w);
            // A failed ASSERT leaves only the lambda. The flag then stays false and the check
            // after the command fails as well.
            ASSERT_NE(stop, nullptr);
            EXPECT_TRUE(shot(w, "pcom_wait.png"));
            stop->click();
            stopped = true;
        });
        frame().run_command(tfdesk::ID_PREV_COMMENT);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(folder->boxes.empty());
        EXPECT_EQ(get_prevcomment_count(), 0);

        // The same server is asked again, now with 400 milliseconds, so this time the wait ends by
        // itself.
        ZWHTTP_SetTimeOutValue(400);
        bool waited = false;
        testsupport::when_waiting({}, [&](ui::Dialog&) { waited = true; });
        frame().run_command(tfdesk::ID_PREV_COMMENT);
        // The limit is global to the library, so the short one must not stay for the fetch further
        // down.
        ZWHTTP_SetTimeOutValue(180000);
        EXPECT_TRUE(waited);
        // One connection for the stopped fetch and one for the timed-out fetch: neither was tried
        // a second time.
        EXPECT_EQ(held.accepted(), 2);
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_NE(folder->boxes[0].text.find("操作がタイムアウトしました。"), std::string::npos)
            << win::cp932_to_utf8(folder->boxes[0].text);
        EXPECT_FALSE(listed);
    }
    // Answered: the list opens once the wait is over.
    folder->boxes.clear();
    fs::create_directories(folder->root / "media");
    media = std::make_unique<MediaPeer>(folder->root / "media");
    ASSERT_EQ(media->cmd("COMMENT " + MediaPeer::hex(meetings())), "OK");
    bool waited = false;
    testsupport::when_waiting({}, [&](ui::Dialog&) { waited = true; });
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(folder->boxes.empty());
    // The list may open only after the command has returned, so the event loop is run until the
    // handler has seen it.
    EXPECT_TRUE(loop_until([&] { return listed; }));
    // The library counts every record of the reply, including the two that the index leaves out.
    EXPECT_EQ(get_prevcomment_count(), 16);
}

TEST_F(PrevCommentWindow, AnUntickedBoxKeepsTheDialogOpenAndIsRemembered) {
    start_with("pcom-close", meetings());
    DeskFolder::set_option("CLOSEDLG", 1);
    bool stayed = false;
    when_open<CPcomListDlg>([&](CPcomListDlg& d) {
        ui::Button* box = d.button(CPcomListDlg::IDC_CLOSE_AFTER);
        EXPECT_EQ(box->check(), 1);
        // The box is unticked before OK, and the option is read directly after it: the choice is
        // stored by then, although the dialog stays open.
        box->set_check(0);
        d.button(ui::id::ok)->click();
        stayed = d.visible();
        EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 0);
        // Another race, then the box ticked: it closes after opening.
        d.list_view(CPcomListDlg::IDC_LIST)->select_item(1);
        box->set_check(1);
        d.button(ui::id::ok)->click();
    });
    frame().run_command(tfdesk::ID_PREV_COMMENT);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(DeskFolder::option("CLOSEDLG", -1), 1);
    // The second OK was for another race. With the same row still selected, the first window would
    // only have been activated.
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(PrevCommentWindow, ARaceOpenedAgainActivatesItsWindow) {
    start_with("pcom-again", meetings());
    const _tagPREVCOMMENTREC* first = get_prevcommentdata(0);
    const _tagPREVCOMMENTREC* second = get_prevcommentdata(1);
    // The message returns 1 when it makes a window and 0 when the race already has one.
    EXPECT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(first), 0), 1);
    EXPECT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(second), 0), 1);
    ASSERT_EQ(windows().size(), 2u);
    EXPECT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(first), 0), 0);
    EXPECT_EQ(windows().size(), 2u);
    auto* active = dynamic_cast<CPcomFrame*>(frame().active_zq());
    ASSERT_NE(active, nullptr);
    // The second race was opened last, so the first can be active only because asking for it again
    // brought its window forward.
    EXPECT_EQ(active->m_key, "052008011201");
    EXPECT_EQ(active->m_title, "<前日コメント>中山01中山1レース");
}

TEST_F(PrevCommentWindow, CommentsAreCutIntoCellsAndAClickShowsTheWhole) {
    start_user("pcom-cells");
    // The names come from the database, so that the window can find a code for them; the fourth
    // runner's name is meant to have none.
    auto h1 = horse(0), h2 = horse(1), h3 = horse(2);
    std::string body101 = std::string(98, 'a') + "漢";  // with the headline "H": byte 100 starts 漢
    std::string long_body = rep("長い", 1250);         // 5000 bytes
    std::string reply = "## 20080112 中山 11R 新春特別\n"
                        "1 " + h1.second + " H\n" + std::string(99, 'x') + "\n\n"
                        "2 " + h2.second + " H\n" + body101 + "\n\n"
                        "3 " + h3.second + " H\n" + std::string(249, 'y') + "\n\n"
                        "4 名無しの馬 H\n" + long_body + "\n\n";
    fs::create_directories(folder->root / "media");
    media = std::make_unique<MediaPeer>(folder->root / "media");
    ASSERT_EQ(media->cmd("COMMENT " + MediaPeer::hex(reply)), "OK");
    ASSERT_EQ(get_prevcomment(), 4);
    ASSERT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(get_prevcommentdata(0)), 0), 1);
    ASSERT_EQ(windows().size(), 1u);
    CPcomFrame* f = windows()[0];
    ASSERT_EQ(f->records().size(), 4u);
    // The list may go (a later fetch frees it): the window has its copy.
    release_prevcomment();
    // From here on the record pointers handed out earlier are no longer valid, and what the grid
    // shows must come from the window's own records.
    ASSERT_EQ(get_prevcomment_count(), 0);
    CPcomGrid& g = f->view()->grid();
    // The header is row 0, followed by the four runners. The columns are the number, the name and
    // the four comment cells.
    ASSERT_EQ(g.GetRowCount(), 5);
    ASSERT_EQ(g.GetColCount(), 6);
    auto cells = [&](int row) {
        std::vector<std::string> out;
        for (int c = 2; c < 6; ++c) out.push_back(g.GetCaption(row, c));
        return out;
    };
    EXPECT_EQ(cells(1), (std::vector<std::string>{"H" + std::string(99, 'x'), "", "", ""}));
    EXPECT_EQ(cells(2), (std::vector<std::string>{"H" + std::string(98, 'a'), "漢", "", ""}));
    // The headline stands directly before the body, so 1 + 249 bytes are cut into 100, 100 and 50.
    EXPECT_EQ(cells(3), (std::vector<std::string>{"H" + std::string(99, 'y'), std::string(100, 'y'),
                                                  std::string(50, 'y'), ""}));
    std::vector<std::string> c4 = cells(4);
    // The headline, 24 pairs and one more character make 1 + 96 + 2 = 99 bytes, and the next
    // character would end at 101. It therefore starts the second cell, and that shift carries on
    // into the fourth, where 2 + 96 bytes leave room for the ellipsis.
    EXPECT_EQ(c4[0], "H" + rep("長い", 24) + "長");
    EXPECT_EQ(c4[3], "い" + rep("長い", 24) + "…");
    EXPECT_EQ(g.GetCaption(1, 0), "1");
    EXPECT_EQ(g.GetCaption(1, 1), h1.second);
    EXPECT_EQ(g.GetDate(1, 1), h1.first) << "the horse's code";
    EXPECT_EQ(g.GetDate(4, 1), "") << "a horse without a code is no link";
    EXPECT_TRUE(shot(*f, "pcom_window.png"));

    // The horse's name opens it; the unknown horse's does nothing.
    list_horse_opens();
    click(g, 1, 1);
    // This name carries no code, so the click must add nothing to the list of opened horses.
    click(g, 4, 1);
    EXPECT_EQ(horses_opened(), std::vector<std::string>{h1.first});
    restore_opens();
    // A click on a comment cell shows the whole comment.
    click(g, 4, 5);
    ASSERT_NE(g.popup(), nullptr);
    EXPECT_TRUE(g.popup()->visible());
    // The popup takes the uncut record, headline included, and not the text of the cell that was
    // clicked.
    EXPECT_EQ(g.popup()->item_text(tfdesk::CTextPopupDlg::IDC_TEXT), "H" + long_body);
    EXPECT_TRUE(shot(*g.popup(), "pcom_popup.png"));
    click(g, 0, 1);
    EXPECT_FALSE(g.popup()->visible()) << "a header click hides it";
}

// A column put in the middle of a copy of the grid's table (before 馬名):
// every later cell is its own one column on, and the clicks follow their
// columns: the name opens the horse, a comment cell shows the whole.
tfdesk::GridCell new_pcom_cell(const tfdesk::PcomRow& x) { return {"新" + std::to_string(x.index), "", 0, 0xFFFFFF, 0, 0, 1}; }

TEST_F(PrevCommentWindow, AColumnInsertedInTheMiddleLeavesEveryLaterCellItsOwnAndClicksFollow) {
    start_user("pcom-insert");
    const auto h1 = horse(0);
    const std::string body = std::string(249, 'y');
    fs::create_directories(folder->root / "media");
    media = std::make_unique<MediaPeer>(folder->root / "media");
    const std::string reply = "## 20080112 中山 11R 新春特別\n1 " + h1.second + " H\n" + body + "\n\n2 名無しの馬 H\n短い\n\n";
    ASSERT_EQ(media->cmd("COMMENT " + MediaPeer::hex(reply)), "OK");
    ASSERT_EQ(get_prevcomment(), 2);
    ASSERT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(get_prevcommentdata(0)), 0), 1);
    ASSERT_EQ(windows().size(), 1u);
    CPcomFrame* f = windows()[0];
    CPcomGrid& g = f->view()->grid();
    ASSERT_EQ(g.GetRowCount(), 3);
    ASSERT_EQ(g.GetColCount(), 6);
    // The cells are copied before the grid is filled again, since the comparison needs them as
    // they were without the new column.
    const GridCopy was = copy_grid(g);
    constexpr int at = 1;
    // The table is copied, so the new column does not reach other windows or tests.
    std::vector<tfdesk::PcomColumn> cols(tfdesk::pcom_grid_columns().begin(), tfdesk::pcom_grid_columns().end());
    cols.insert(cols.begin() + at, tfdesk::PcomColumn{"新", 30, false, 0, new_pcom_cell, tfdesk::PcomColumn::Click::none});
    // The same records are used again, so a difference in the cells can come only from the column
    // put in.
    g.fill(f->records().data(), static_cast<int>(f->records().size()), cols);
    expect_shifted(g, was, at);
    // The headline and the body cut at 100 bytes: "H" and 99, 100, then 50.
    EXPECT_EQ(g.GetCaption(1, at), "新0");
    EXPECT_EQ(g.GetCaption(1, 2), h1.second);
    EXPECT_EQ(g.GetDate(1, 2), h1.first);
    EXPECT_EQ(g.GetCaption(1, 3), "H" + std::string(99, 'y'));
    EXPECT_EQ(g.GetCaption(1, 5), std::string(50, 'y'));
    EXPECT_EQ(g.GetCaption(2, 3), "H短い");
    EXPECT_EQ(g.GetCaption(2, 4), "");
    list_horse_opens();
    // The new column has no click action. It now stands where the name was, so a click handler
    // going by fixed column numbers would open the horse from here.
    click(g, 1, at);
    click(g, 1, 2);
    EXPECT_EQ(horses_opened(), std::vector<std::string>{h1.first});
    restore_opens();
    // The popup is not made until a comment cell is first clicked, so null also shows that the two
    // clicks above were not taken for comment clicks.
    EXPECT_EQ(g.popup(), nullptr) << "no comment cell clicked yet";
    // Column 5 was the last comment cell, which was empty; after the shift it holds the third part
    // of the text, 50 bytes.
    click(g, 1, 5);
    ASSERT_NE(g.popup(), nullptr);
    EXPECT_TRUE(g.popup()->visible());
    EXPECT_EQ(g.popup()->item_text(tfdesk::CTextPopupDlg::IDC_TEXT), "H" + body);
    EXPECT_TRUE(shot(*f, "pcom_inserted.png"));
    // 馬's header, unmoved, sorts by the number.
    click(g, 0, 0);
    EXPECT_EQ(g.GetSortCol(), 0);
}

TEST_F(PrevCommentWindow, TheSummaryLinksTheRaceCard) {
    start_with("pcom-summary", meetings());
    // Record 10 is the eleventh race at the first racecourse, hence the 11 that ends the linked
    // code.
    ASSERT_EQ(frame().send(WM_OPEN_PCOM, reinterpret_cast<ui::WParam>(get_prevcommentdata(10)), 0), 1);
    CPcomFrame* f = windows().at(0);
    EXPECT_EQ(f->m_kind, 24);
    const PageObject* page = f->summary_view()->page(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->links.size(), 2u);
    // The date line and the race name are separate links, and both must lead to the same race
    // card.
    for (const auto& l : page->links) {
        EXPECT_EQ(l->kind, PLK_DENMA);
        EXPECT_EQ(std::string(l->data), "052008011211");
    }
    EXPECT_EQ(page->links[0]->text, "2008/ 1/12 中山 11");
    EXPECT_EQ(page->links[1]->text, "中山11レース");
}

}  // namespace
