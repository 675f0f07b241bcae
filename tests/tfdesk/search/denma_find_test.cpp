// The jockey and stable race-card search (DenmaFindDlg): on the desk's
// world with three of the newest day's races copied to a second racecourse
// (中山) by SQL, so jockeys ride at two racecourses; the race cards sent
// reach a recording race-card kind of the real main frame.
#include "desk_fixture.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/search/CDenmaFindDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "ui/controls.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace {

using namespace tfdesk;
using desktest::when_open;

// Kept as text so that it can be spliced into race codes. In this data a code is two digits for
// the racecourse, eight for the date and two for the race, so race 1 of this day is 002008010601
// at the first course.
constexpr const char* day = "20080106";

// A function-local static because record_card is a plain function with no access to the fixture.
// It outlives each test, so start_find has to empty it before anything can be sent.
std::vector<std::string>& sent() {
    static std::vector<std::string> v;
    return v;
}

// The derived destructor calls destroy() so that the window goes while the object is still a
// CardFrame, before the base destructor runs.
class CardFrame : public CZqFrame {
public:
    ~CardFrame() override { destroy(); }
};

// Takes the place of the kind 5 opener in the table built by start_find. It notes the requested
// code first, then hands back a real frame with kind, key and title filled in, so the main frame
// has something to work with.
FramePtr record_card(const OpenRequest& r) {
    sent().push_back(r.code);
    auto f = std::make_unique<CardFrame>();
    f->m_kind = 5;
    f->m_key = r.code;
    f->m_title = "<出馬表>" + r.code;
    return f;
}

class DenmaFindDlg : public desktest::DeskTest {
protected:
    // The order matters: the copied races must be in the database before the dialog reads the day,
    // and the kind table must be swapped before a race card can be sent.
    void start_find(const std::string& name) {
        sent().clear();
        start(name);
        // A failed ASSERT returns only from the function it is in, so the setup has to look for
        // the failure itself before going on.
        if (HasFatalFailure()) return;
        second_racecourse();
        if (HasFatalFailure()) return;
        for (const WindowKindRow& r : window_kinds()) {
            WindowKindRow t = r;
            // Both ways of opening kind 5 are replaced, so a send is recorded whichever one the
            // dialog takes. The other kinds keep their own openers.
            if (r.kind == 5) t.by_code = t.by_list = record_card;
            kinds_.push_back(t);
        }
        frame().set_kind_table(kinds_);
        frame().show();
    }
    void TearDown() override {
        desktest::DeskTest::TearDown();
        // Emptied only after the base TearDown, so the rows that were given to the frame still
        // exist while that runs.
        kinds_.clear();
    }
    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }
    // Commits after each statement. A failure ends only this helper and marks the test as failed.
    static void exec(const std::string& text) {
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), text.c_str()), 0) << text;
        ASSERT_EQ(ZQB_commit(1), 0);
    }
    // First column of each row, with NULL turned into an empty string so that results can be
    // compared as plain strings.
    static std::vector<std::string> column(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& row : sql(text)) out.push_back(row.at(0).value_or(""));
        return out;
    }
    // Races 1 to 3 of the day again at 中山 (05), and the day's second
    // meeting in the calendar.
    static void second_racecourse() {
        for (const char* table : {"ZQDEN1", "ZQDEN2"}) {
            std::string cols, select;
            // The column names come from the database itself, so each column is copied without the
            // test knowing the table layout; field 1 of a table_info row is the name.
            for (const auto& c : sql(std::string("pragma table_info(") + table + ")")) {
                std::string n = *c.at(1);
                cols += (cols.empty() ? "" : ",") + n;
                // Only the racecourse changes, and the date and race number stay: 002008010601
                // becomes 052008010601. The new leading digits keep the copies distinct from the
                // originals.
                std::string v = n == "RACECD" ? "'05' || substr(RACECD, 3)" : n == "BASYOCD" ? "'05'" : n;
                select += (select.empty() ? "" : ",") + v;
            }
            exec(std::string("insert into ") + table + " (" + cols + ") select " + select + " from " + table +
                 " where RACECD between '0020080106" "01' and '0020080106" "03'");
        }
        // The calendar has to agree with the copied rows: two meetings, the second with the code
        // 0520080106 and three races.
        exec(std::string("update ZQCALENDER set KCNT=2, RACEKCODE2='05") + day + "', KAIHI2='0508', DENRCNT2=3 " +
             "where RDATE=" + day);
    }
    // Runs 32885 with the dialog worked by fn.
    void run_dialog(const std::function<void(CDenmaFindDlg&)>& fn) {
        // Without this flag, a dialog that did not open would let the test pass with none of the
        // checks in fn having run.
        bool ran = false;
        when_open<CDenmaFindDlg>([&](CDenmaFindDlg& d) {
            ran = true;
            fn(d);
            // fn may already have closed the dialog through CLOSEDLG, so it is cancelled only if
            // it still exists. A failed ASSERT inside fn returns just from fn, so this line is
            // still reached.
            if (d.is_created()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(ID_DENMA_JSEARCH);
        EXPECT_TRUE(ran);
    }
    // Sets the selection, then sends the selection-change command by hand, with the control id and
    // notification code in wparam and the list's handle in lparam.
    static void choose_kind(CDenmaFindDlg& d, int kind) {
        ui::ListBox* k = d.list_box(CDenmaFindDlg::IDC_KIND);
        k->set_cur_sel(kind);
        d.send(ui::msg::command, ui::make_wparam(CDenmaFindDlg::IDC_KIND, ui::lbn::sel_change),
               static_cast<ui::LParam>(k->handle()));
    }
    // Sends the same notification without moving the selection, which makes the dialog read the
    // current day again.
    static void rerun_day(CDenmaFindDlg& d) {
        ui::ListBox* l = d.list_box(CDenmaFindDlg::IDC_DAYS);
        d.send(ui::msg::command, ui::make_wparam(CDenmaFindDlg::IDC_DAYS, ui::lbn::sel_change),
               static_cast<ui::LParam>(l->handle()));
    }
    // One string per row, name first, then a bar and the second column. Callers cut at the bar or
    // compare the start to get the name.
    static std::vector<std::string> people(CDenmaFindDlg& d) {
        std::vector<std::string> v;
        ui::ListView* l = d.list_view(CDenmaFindDlg::IDC_PEOPLE);
        for (int r = 0; r < l->item_count(); ++r) v.push_back(l->item_text(r, 0) + "|" + l->item_text(r, 1));
        return v;
    }
    // Joins the six columns with bars, so a test can look for neighbouring cells as one piece of
    // text.
    static std::vector<std::string> races(CDenmaFindDlg& d) {
        std::vector<std::string> v;
        ui::ListView* l = d.list_view(CDenmaFindDlg::IDC_RACES);
        for (int r = 0; r < l->item_count(); ++r) {
            std::string row;
            for (int c = 0; c < 6; ++c) row += (c ? "|" : "") + l->item_text(r, c);
            v.push_back(row);
        }
        return v;
    }
    static void choose_person(CDenmaFindDlg& d, const std::string& name) {
        ui::ListView* l = d.list_view(CDenmaFindDlg::IDC_PEOPLE);
        for (int r = 0; r < l->item_count(); ++r)
            if (l->item_text(r, 0) == name) l->select_item(r);
        // Lets pending events run before the caller reads the race list.
        guitest::app().process_events();
    }
    static void choose_race(CDenmaFindDlg& d, int row) {
        d.list_view(CDenmaFindDlg::IDC_RACES)->select_item(row);
        guitest::app().process_events();
    }
    // Values read by SQL can carry trailing blanks that the list text lacks; leading blanks are
    // left alone.
    static std::string trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // A jockey with rides at both racecourses, with his day's races in
    // code order.
    struct Rider {
        // The three vectors run in parallel: index i is the same ride in each.
        std::string code, name;
        std::vector<std::string> races, numbers, horses;
    };
    static Rider two_course_rider() {
        Rider r;
        // Requires three or more rides at course 00 and at least one at 05, so a rider found has
        // at least four races. The lowest code is taken to keep the choice repeatable.
        auto pick = sql(std::string("select BKISYCD from ZQDEN2 where RACECD like '05") + day +
                        "%' and BKISYCD in (select BKISYCD from ZQDEN2 where RACECD like '00" + day +
                        "%' group by BKISYCD having count(*) >= 3) order by BKISYCD limit 1");
        // An empty rider comes back when nobody qualifies; the callers' check for three races then
        // stops the test.
        if (pick.empty()) return r;
        r.code = *pick[0][0];
        for (const auto& row : sql("select RACECD, UMABAN, KBAMEI, KISYU from ZQDEN2 where BKISYCD='" + r.code +
                                   "' and (RACECD like '00" + day + "%' or RACECD like '05" + day +
                                   "%') order by RACECD")) {
            r.races.push_back(*row[0]);
            // Going through an integer drops leading zeros, so 03 would become 3, the form
            // expected in the list.
            r.numbers.push_back(std::to_string(std::atoi(row[1]->c_str())));
            r.horses.push_back(trim(*row[2]));
            r.name = trim(*row[3]);
        }
        return r;
    }
    std::vector<WindowKindRow> kinds_;
};

TEST_F(DenmaFindDlg, ARiderAtTwoRacecoursesInRaceCodeOrder) {
    start_find("two-courses");
    Rider rider = two_course_rider();
    ASSERT_GE(rider.races.size(), 3u);
    // Codes sort by racecourse first, so the last race is one of the copies at 05. The final check
    // on the sent code relies on this.
    ASSERT_EQ(rider.races.back().substr(0, 2), "05");
    run_dialog([&](CDenmaFindDlg& d) {
        EXPECT_EQ(d.text(), "出馬表検索");
        EXPECT_EQ(d.combo(CDenmaFindDlg::IDC_YEAR)->text_at(d.combo(CDenmaFindDlg::IDC_YEAR)->cur_sel()), "2008年");
        ui::ListBox* days = d.list_box(CDenmaFindDlg::IDC_DAYS);
        EXPECT_EQ(days->text_at(days->cur_sel()), "１月６日") << "the newest day";
        EXPECT_EQ(d.list_box(CDenmaFindDlg::IDC_KIND)->text_at(0), "騎手");
        EXPECT_EQ(d.list_box(CDenmaFindDlg::IDC_KIND)->cur_sel(), 0);
        // Every jockey of the day's two meetings, by reading.
        std::vector<std::string> want = column(std::string("select ZQDEN2.KISYU from ZQDEN2, ZQJOCKEY where ") +
                                               "ZQDEN2.BKISYCD = ZQJOCKEY.BKISYCD and (RACECD like '00" + day +
                                               "%' or RACECD like '05" + day +
                                               "%') group by ZQDEN2.BKISYCD order by ZQJOCKEY.KANA, ZQDEN2.BKISYCD");
        std::vector<std::string> shown = people(d);
        ASSERT_EQ(shown.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(shown[i].substr(0, shown[i].find('|')), trim(want[i])) << i;
        EXPECT_EQ(d.person_row(), 0);
        EXPECT_EQ(d.list_view(CDenmaFindDlg::IDC_PEOPLE)->selected_item(), 0);
        EXPECT_FALSE(races(d).empty()) << "the first person's races";

        choose_person(d, rider.name);
        std::vector<std::string> rows = races(d);
        ASSERT_EQ(rows.size(), rider.races.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]);
            std::string course = rider.races[i].substr(0, 2);
            EXPECT_EQ(rows[i].substr(0, 6), "01/06|") << "the same day on every row";
            EXPECT_NE(rows[i].find(course == "00" ? "京" : "中"), std::string::npos);
            // The leading bar keeps number 3 from matching inside 13.
            EXPECT_NE(rows[i].find("|" + rider.numbers[i] + "|" + rider.horses[i]), std::string::npos);
        }
        EXPECT_EQ(d.race_row(), 0);
        EXPECT_EQ(people(d)[static_cast<size_t>(d.person_row())].substr(0, rider.name.size()), rider.name);
        guitest::app().process_events();
        EXPECT_TRUE(d.widget()->grab().save(
            QString::fromStdString((guitest::artefact_dir("search-results") / "denma_find.png").string())));
        // 表示 on the last row opens the race at 中山; the box unticked, the
        // dialog stays.
        d.button(CDenmaFindDlg::IDC_CLOSE_AFTER)->set_check(0);
        choose_race(d, static_cast<int>(rows.size()) - 1);
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(d.is_created());
        EXPECT_TRUE(d.visible());
    });
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], rider.races.back());
    // The default of -1 tells an option that was not stored from the 0 that the unticked box
    // should leave.
    EXPECT_EQ(desktest::DeskFolder::option("CLOSEDLG", -1), 0);
}

TEST_F(DenmaFindDlg, TheKindSwitchRerunsTheDay) {
    start_find("kind-switch");
    run_dialog([&](CDenmaFindDlg& d) {
        std::vector<std::string> jockeys = people(d);
        choose_kind(d, 1);
        std::vector<std::string> stables = people(d);
        std::vector<std::string> want =
            column(std::string("select count(distinct ZQDEN2.BKYUSCD) from ZQDEN2, ZQSTABLE where ") +
                   "ZQDEN2.BKYUSCD = ZQSTABLE.BKYUSCD and (RACECD like '00" + day + "%' or RACECD like '05" + day +
                   "%')");
        // Only the number of stables is compared, not their names or order.
        EXPECT_EQ(std::to_string(stables.size()), want.at(0));
        EXPECT_NE(stables, jockeys);
        EXPECT_EQ(d.person_row(), 0);
        choose_kind(d, 0);
        EXPECT_EQ(people(d), jockeys);
    });
}

// A race card that cannot be fetched leaves no row, and the rows after it
// still open their own races.
TEST_F(DenmaFindDlg, ARaceCardDeletedLeavesNoRowAndTheNextRowOpensItsRace) {
    start_find("deleted-card");
    Rider rider = two_course_rider();
    ASSERT_GE(rider.races.size(), 3u);
    // Only the ZQDEN1 row goes. The ride stays in ZQDEN2, so the dialog still finds the race but
    // has no card for it.
    exec("delete from ZQDEN1 where RACECD='" + rider.races[1] + "'");
    desktest::DeskFolder::set_option("CLOSEDLG", 1);
    // Starts as true so that the final check fails if the dialog's steps stop early.
    bool open_after = true;
    run_dialog([&](CDenmaFindDlg& d) {
        choose_person(d, rider.name);
        std::vector<std::string> rows = races(d);
        ASSERT_EQ(rows.size(), rider.races.size() - 1);
        // List row 1 now shows the rider's race at index 2, because the race at index 1 has no
        // row.
        EXPECT_NE(rows[1].find("|" + rider.numbers[2] + "|" + rider.horses[2]), std::string::npos) << rows[1];
        choose_race(d, 1);
        // The entry number still counts the dropped race, so row 1 maps to entry 2. Using the row
        // number as the entry would open the wrong race.
        EXPECT_EQ(d.chosen_entry(), 2);
        d.button(ui::id::ok)->click();
        // Must be read here, since run_dialog cancels a dialog that is still open once this
        // returns.
        open_after = d.is_created() && d.visible();
    });
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], rider.races[2]) << "the row's own race, not the one the deleted card had";
    EXPECT_FALSE(open_after) << "CLOSEDLG closes it after a send";
}

TEST_F(DenmaFindDlg, WhenThePeopleCannotBeReadBothListsStayEmptyAndNothingIsSent) {
    start_find("sjs-fails");
    desktest::DeskFolder::set_option("CLOSEDLG", 1);
    // Starts as false, the failing value for the last check, in case the steps below end early.
    bool open_after = false;
    run_dialog([&](CDenmaFindDlg& d) {
        // Proves the lists were filled at first, so that finding them empty later is due to the
        // failed read.
        ASSERT_FALSE(people(d).empty());
        // With the table gone under that name, the query itself fails, which is a different case
        // from a day without riders.
        exec("alter table ZQJOCKEY rename to ZQJOCKEY_GONE");
        rerun_day(d);
        EXPECT_TRUE(people(d).empty());
        EXPECT_TRUE(races(d).empty());
        EXPECT_EQ(d.person_count(), 0);
        EXPECT_EQ(d.race_row(), -1);
        d.button(ui::id::ok)->click();
        open_after = d.is_created() && d.visible();
    });
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(open_after) << "a send that did not happen never closes it";
}

}  // namespace
