// The profile windows on the result world (result_world.h) with a small
// cast registered into each test's copy by the record writer: a horse
// whose workouts skip runs and whose name holds "%%", a freelance jockey
// and a stable riding and training it over four January weeks of the
// world's last season (today fixed at 20 February 2009). The horse window
// (HorseWindow), the sire, jockey and stable windows with their periods
// (PersonWindows), and printing (ProfilePrint). Pictures and PDFs in
// artefacts/profiles/.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
// clang-format off
#include "card_fixture.h"
#include "result_world.h"
// clang-format on
#include "odbc/odbc.h"
#include "recwriter.h"
#include "sqlite_rows.h"
#include "stderr_capture.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/results/result.h"
#include "tfdesk/profiles/seiseki_page.h"
#include "tflogic/checklist.h"
#include "tflogic/master.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfmatrix.h"
#include "win/clock.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "pdf_reference.h"

namespace {

using namespace cardtest;
using namespace tfdesk;

// The narrow literals in this test are CP932 bytes, two to a full-width character. u8() turns them
// into UTF-8 where the other side is UTF-8: fields given to the record writer, text read back from
// a PDF, and messages meant to be read. Comparisons with window captions, page cells and summary
// lines mostly use the bare literal.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// The cast.
const std::string cast_horse = "0990100", cast_jockey = "09911", cast_stable = "09912";
// Mondays, when the world runs no race.
const char* const cast_dates[4] = {"20090105", "20090112", "20090119", "20090126"};
// A name with "%" in it: never read as a format.
const std::string cast_name = "プロフ%%馬";

// Every statement the driver's SQLite starts while it lives.
class StatementTrace {
public:
    // The callback gets this object's address as its context, so the object has to stay where it
    // is while tracing runs. A null handle leaves the trace inactive and its counts at zero, which
    // would look like "no queries"; tests therefore assert active() before they rely on a count.
    explicit StatementTrace(void* db) : db_(static_cast<sqlite3*>(db)) {
        if (db_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::seen, this);
    }
    // Unhooks the callback before the texts go away. Without it, the next statement on the
    // connection would call seen() with a pointer to a destroyed object.
    ~StatementTrace() {
        if (db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    }
    bool active() const { return db_ != nullptr; }
    // Counts statements, not occurrences: a statement naming the table twice still counts once.
    // The match is a plain substring, so a longer name containing the part would match as well.
    int count(const std::string& part) const {
        return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                              [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }
    std::vector<std::string> texts;

private:
    // SQLite calls this through a C function pointer, hence a static member with the object passed
    // as the context. The SQL text is copied into a string because the pointer is not ours to keep
    // after the callback returns.
    static int seen(unsigned, void* self, void*, void* text) {
        if (text) static_cast<StatementTrace*>(self)->texts.emplace_back(static_cast<const char*>(text));
        return 0;
    }
    sqlite3* db_;
};

class ProfileTest : public CardTest {
protected:
    // A fatal assertion inside start_card() only leaves that function, so the failure is checked
    // here before the database is touched. The world's sire has to be read before register_cast(),
    // which writes his code into the cast horse's record and into no other place.
    void start_profiles(const std::string& name) {
        start_card(name);
        if (HasFatalFailure()) return;
        world_sire_ = one(testsupport::file_rows(db_file(), "select SYUBOCD from ZQSIRE order by SYUBOCD limit 1"));
        register_cast();
    }
    fs::path db_file() const { return folder->root / "dbf" / "zq3db.mdb"; }
    // Gives the first row, or an empty string when the query found nothing. Callers check for the
    // empty string or the length before using the value as a code.
    static std::string one(const std::vector<std::string>& rows) { return rows.empty() ? std::string() : rows[0]; }

    // Registers records by the route a data file takes: written to disk, then read in by kind.
    // Here 0 is horses, 2 jockeys, 3 stables, 4 races, 8 runners and 13 comments. The file name
    // depends on the kind alone, so a second call for a kind uses the same path. The assertion
    // ends only this helper; the caller goes on.
    void reg(int kind, const std::vector<recwriter::Record>& records) {
        fs::path file = folder->root / "data" / ("cast" + std::to_string(kind) + ".dat");
        recwriter::write_file(file, recwriter::join(records));
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(file).c_str(), nullptr, nullptr), 0) << kind;
    }
    // The masters come first, then the races, their runners, and the comment on one run. The codes
    // and dates must agree between the records: the same horse, jockey and stable codes appear in
    // the runners, and race, runner and comment repeat the same place, year, meeting, day, race
    // number and date.
    void register_cast() {
        recwriter::Record h("horse");
        h.set("UMACD", cast_horse).set("KBAMEI", u8(cast_name)).set("SEINEN", 20050410).set("SEIBET", "1");
        h.set("KEIROCD", "01").set("UMAKICD", "00").set("RTMKMM", "1").set("BKESYCD", "01");
        // Only the dam's name is given, no code for her (MCODE). The links test depends on that:
        // the dam's link of this horse then carries her name instead of a code.
        h.set("SYUBOCD", world_sire_).set("FNAME", u8("チチウマ")).set("MNAME", u8("ハハウマ")).set("MFNAME", u8("ハハチチ"));
        h.set("MMNAME", u8("ハハハハ")).set("KYUSYA", u8("プロフ厩舎")).set("BKYUSCD", cast_stable).set("BANUSI", u8("プロフ馬主"));
        h.set("SEISAN", u8("プロフ牧場")).set("MKDATE", 20090201);
        reg(0, {h});
        recwriter::Record j("jockey");
        j.set("BKISYCD", cast_jockey).set("KISYU", u8("フリー騎手")).set("BKISYU", u8("フリー")).set("KANA", u8("フリーキシュ"));
        j.set("SENEGAHI", 19800101).set("TOUZAI", "1").set("SHIKAKU", "2").set("MINARAI", "0").set("DELFLG", "0");
        // The stable code 00000 ties the jockey to no stable. Together with TOUZAI "1" this is
        // what the people test expects to see as "フリー西". HATUMEN 2000 becomes the licence text
        // "初免許年 2000年" there.
        j.set("BKKYUSCD", "00000").set("HATUMEN", 2000).set("MKDATE", 20090201);
        reg(2, {j});
        recwriter::Record s("stable");
        s.set("BKYUSCD", cast_stable).set("KYUSYA", u8("プロフ厩舎")).set("BKYUSYA", u8("プロフ")).set("KANA", u8("プロフキュウシャ"));
        s.set("SENEGAHI", 19600315).set("TOUZAI", "2").set("RTMKMM", "1").set("DELFLG", "0").set("HATUMEN", 1990);
        s.set("MKDATE", 20090201);
        reg(3, {s});
        std::vector<recwriter::Record> races, runners;
        for (int i = 0; i < 4; ++i) {
            std::string d = cast_dates[i];
            char nichi[3];
            // The four races share place, year, meeting and race number, so the day number has to
            // tell them apart: i = 0 to 3 gives "01" to "04". The buffer holds exactly two digits
            // and the terminator.
            std::snprintf(nichi, sizeof nichi, "%02d", i + 1);
            recwriter::Record r("results1");
            r.set("BASYOCD", "00").set("year", d.substr(0, 4)).set("KAI", "01").set("KAISAI", nichi).set("RACE", "05");
            r.set("date", d).set("TOKU15", u8("プロフテスト")).set("JYOKEN1", "00016").set("NSEIGEN", "3");
            r.set("SHIBADA", "1").set("KYORI", 1600).set("TOSU", 1).set("MKDATE", std::stoll(d)).set("THAI1", "01000500");
            races.push_back(r);
            recwriter::Record x("results2");
            x.set("place", "00").set("year", d.substr(0, 4)).set("kai", "01").set("nichi", nichi).set("race", "05");
            x.set("date", d).set("UMACD", cast_horse).set("KBAMEI", u8(cast_name)).set("MKDATE", std::stoll(d));
            // The finishing position alternates over the four runs: 1, 2, 1, 2. That gives the
            // statistics pages both wins and second places to count.
            x.set("UMABAN", 1).set("WAKBAN", 1).set("GATE", 1).set("CYAKJUN", i % 2 + 1).set("NYUCYAK", i % 2 + 1);
            x.set("NINKI", 1).set("KTIME", "1345").set("KINRYO", 560);
            x.set("BKISYCD", cast_jockey).set("BKISYU", u8("フリー")).set("KISYU", u8("フリー騎手"));
            x.set("BKYUSCD", cast_stable).set("BKYUSYA", u8("プロフ")).set("KYUSYA", u8("プロフ厩舎"));
            // Workouts before the first and the third run only: the second
            // and the fourth have none.
            if (i == 0 || i == 2) {
                // Subtracts three from the date as a plain number, which is right only while the
                // day is above 3: 20090105 gives 20090102 and 20090119 gives 20090116. A run on
                // the first to third of a month would yield a day that does not exist. The
                // training grid test expects just these two dates.
                x.set("TKKFLG", "1").set("TKKSKYCD", u8("助手")).set("TKNEGAHI", std::stoll(d) - 3).set("TKBASYO", u8("美浦"));
                x.set("TKCOURSE", u8("Ｗ")).set("TKBABA", u8("良")).set("TK5F", " 68.2").set("TK1F", " 12.8");
                // The two workouts get different grades and remarks so that the grid's order and
                // its sort values can be told apart: "4" and 一杯 before the first run, "1" and 軽め
                // before the third.
                x.set("TKNANBU", "3").set("TKASIRO", u8("馬なり")).set("TKYAJIR", i == 0 ? "4" : "1");
                x.set("TKZF", i == 0 ? u8("一杯") : u8("軽め"));
            }
            runners.push_back(x);
        }
        reg(4, races);
        reg(8, runners);
        // A jockey's comment on the second run; no memo.
        recwriter::Record c("comments");
        // Day "02" with cast_dates[1] is the key of the second run, built in the loop above with i
        // = 1. If either changes alone, the comment no longer belongs to a run of the horse.
        c.set("place", "00").set("year", "2009").set("kai", "01").set("nichi", "02").set("race", "05");
        c.set("date", cast_dates[1]).set("UMACD", cast_horse).set("KKCOM", u8("二走目のコメント")).set("MKDATE", 20090113);
        reg(13, {c});
    }

    CZqFrame* child(int kind, const std::string& key) { return frame().child_of(kind, key); }
    // Looks the window up by kind 1 and the code after the message has been handled, instead of
    // trusting the message's result. It therefore also finds a window that was open before, and
    // gives null when there is none, so callers assert on the pointer first.
    CHorseFrame* open_horse(const std::string& code) {
        send(WM_OPEN_HORSE, code);
        guitest::app().process_events();
        return dynamic_cast<CHorseFrame*>(child(1, code));
    }
    // The message and the kind must name the same sort of window, since one opens it and the other
    // finds it: sire 2, jockey 3, stable 4. A mismatched pair gives null.
    CEntityFrame* open_entity(unsigned message, int kind, const std::string& code) {
        send(message, code);
        guitest::app().process_events();
        return dynamic_cast<CEntityFrame*>(child(kind, code));
    }
    // The command goes to the main frame, not to f, so f is made the active child first. Events
    // are pumped before the command so the activation has settled, and after it so that what the
    // command set off is done when the caller checks.
    void run_on(CZqFrame* f, int id) {
        frame().mdi_activate(f);
        guitest::app().process_events();
        frame().run_command(id);
        guitest::app().process_events();
    }
    std::size_t windows() { return frame().zq_children().size(); }
    // Pumps pending events first so that the picture shows the finished layout. The result tells
    // whether the picture could be saved, not whether it looks right.
    static bool shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("profiles") / name).string()));
    }
    // Every tab of a window, one picture each.
    void shoot_tabs(CProfileFrame* f, const std::string& prefix) {
        f->show();
        frame().mdi_activate(f);
        CProfileView* v = f->view();
        for (int i = 0; i < v->tab_count(); ++i) {
            v->select_tab(i);
            EXPECT_TRUE(shot(*f, prefix + "_tab" + std::to_string(i) + ".png"));
        }
        // Leaves the window on its first tab, the career for the windows opened here, so that
        // callers need not care which tab was pictured last.
        v->select_tab(0);
    }
    // Names the file that the next print goes to, through the environment variable. An older file
    // of that name is removed first: the artefact directory outlives a test run, and a leftover
    // would satisfy the existence check in print() even if nothing had been printed.
    fs::path pdf(const std::string& name) {
        fs::path p = guitest::artefact_dir("profiles") / name;
        fs::remove(p);
        setenv("TURFORA_PRINT_PDF", p.c_str(), 1);
        return p;
    }
    // What gets printed depends on the selected tab, so the tab is chosen before the print command
    // runs. The text returned is pdftotext's and is UTF-8, which is why the print tests search it
    // with u8(). The layout option keeps columns side by side.
    std::string print(CProfileFrame* f, int tab, const std::string& name) {
        f->view()->select_tab(tab);
        fs::path p = pdf(name);
        run_on(f, ID_FILE_PRINT);
        EXPECT_TRUE(fs::exists(p)) << name;
        return guitest::run("pdftotext -layout '" + p.string() + "' - 2>/dev/null");
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is cleared here; otherwise a later test
        // that prints would write to this test's path.
        unsetenv("TURFORA_PRINT_PDF");
        CardTest::TearDown();
    }

    // The period checks rest on this date. One month back from 20 February reaches 20 January, so
    // of the cast's runs on 5, 12, 19 and 26 January only the last counts; three months back takes
    // in all four.
    win::FixedClock clock_{2009, 2, 20};
    std::string world_sire_;
};

class HorseWindow : public ProfileTest {};
class PersonWindows : public ProfileTest {};
class ProfilePrint : public ProfileTest {};

// Converted to UTF-8 so that a failed comparison of the lists prints readable captions; the
// expected list has to be converted too.
std::vector<std::string> captions(CProfileView* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->tab_count(); ++i) out.push_back(u8(v->tab_caption(i)));
    return out;
}

// The tables of a page, in order.
std::vector<PageTable*> tables_of(PageObject* page) {
    // Walks lines and the items in each in page order, so the position in the result is the
    // table's number on the page. A null page gives an empty list, which the callers' size
    // assertions catch before they index. The page keeps ownership; the pointers last only as long
    // as its items.
    std::vector<PageTable*> out;
    if (!page) return out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<PageTable*>(item.get())) out.push_back(t);
    return out;
}
// Column first, then row, as in the expected-value tables of the tests below.
std::string cell(PageTable* t, int col, int row) { return t->cell(col, row).text; }

// --- HorseWindow -------------------------------------------------------------------

TEST_F(HorseWindow, TabsTrainingRowsAndTheTrainingGridsOwnId) {
    start_profiles("profile-horse");
    CHorseFrame* f = open_horse(cast_horse);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_kind, 1);
    EXPECT_EQ(f->m_title, "<競走馬>" + cast_name);
    CProfileView* v = f->view();
    ASSERT_NE(v, nullptr);
    // A comment and no memo: the comment tab, then the training tab at 7.
    std::vector<std::string> want = {"戦歴", "戦績１", "戦績２", "戦績３", "戦績４", "血統図", "騎手コメント", "調教履歴"};
    for (std::string& w : want) w = u8(w);
    EXPECT_EQ(captions(v), want);
    EXPECT_EQ(v->tab_index(ProfileTab::training), 7);
    // The grids count their header as a row: four runs and the header make 5. The training grid
    // below has 3 for its two workouts.
    EXPECT_EQ(v->career()->GetRowCount(), 5);
    // One row per run with a workout, newest first; the runs between have none.
    CTrainingGrid* g = v->training();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetRowCount(), 3);
    // Caption and sort value are kept apart: the caption pads month and day with blanks ("2009/
    // 1/16"), while GetDate() holds "20090116", which sorts correctly as text.
    EXPECT_EQ(g->GetCaption(1, 0), "2009/ 1/16");
    EXPECT_EQ(g->GetDate(1, 0), "20090116");
    EXPECT_EQ(g->GetCaption(2, 0), "2009/ 1/ 2");
    EXPECT_EQ(g->GetCaption(1, 13), "軽め");
    // Column 12 shows the same split. The stored grade "1" has the sort value "1", but grade "4"
    // has "2", so the column sorts by its own order and not by the code in the record.
    EXPECT_EQ(g->GetDate(1, 12), "1") << "grade '1': up, sorted first";
    EXPECT_EQ(g->GetDate(2, 12), "2") << "grade '4': up-right";
    EXPECT_EQ(g->GetCaption(1, 12).substr(0, 2), "##");
    EXPECT_EQ(g->GetCaption(1, 10), "3");
    // The training grid has an id no statistics page has.
    EXPECT_EQ(v->stats_page(0)->id(), 3358);
    EXPECT_NE(g->id(), 3358);
    for (int i = 0; i < 4; ++i) EXPECT_NE(g->id(), v->stats_page(i)->id());
    EXPECT_NE(g->id(), v->career()->id());
    // The comment tab lists the run with its comment.
    std::vector<std::string> lines;
    v->comments()->get_text(lines);
    bool found = false;
    for (const std::string& l : lines) found = found || l.find("二走目のコメント") != std::string::npos;
    EXPECT_TRUE(found);
    // No message box came up on the way; the folder fixture collects them in boxes.
    EXPECT_TRUE(folder->boxes.empty());
    shoot_tabs(f, "horse");
}

TEST_F(HorseWindow, ARunlessHorseHasHeadersOnlyAndTheTrainingTabAtSix) {
    start_profiles("profile-runless");
    // Picks the horse by query so that the test does not depend on a fixed code of the world. The
    // ordering makes the choice the same on each run, and the length check stops the test if no
    // such horse exists.
    std::string code = one(testsupport::file_rows(
        db_file(), "select UMACD from ZQHORSE where UMACD not in (select UMACD from ZQSEI2) order by UMACD limit 1"));
    ASSERT_EQ(code.size(), 7u);
    CHorseFrame* f = open_horse(code);
    ASSERT_NE(f, nullptr);
    CProfileView* v = f->view();
    // Six tabs are there without any runs: the career, four statistics pages and the pedigree.
    // Training follows directly at 6, because the comment and memo tabs are left out when they
    // have nothing to show; their index is then -1.
    EXPECT_EQ(v->tab_count(), 7);
    EXPECT_EQ(v->tab_index(ProfileTab::training), 6);
    EXPECT_EQ(v->tab_index(ProfileTab::comments), -1);
    EXPECT_EQ(v->tab_index(ProfileTab::memos), -1);
    EXPECT_EQ(v->career()->GetRowCount(), 1);
    EXPECT_EQ(v->training()->GetRowCount(), 1);
    shot(*f, "horse_runless.png");
}

TEST_F(HorseWindow, CommentsAndMemosAreReadOnceForAllTheRuns) {
    start_profiles("profile-comments");
    // The world's horse of the most runs, with comments and memos.
    std::string code = one(testsupport::file_rows(
        db_file(), "select UMACD from ZQSEI2 group by UMACD order by count(*) desc, UMACD limit 1"));
    int runs = std::stoi(one(testsupport::file_rows(db_file(), "select count(*) from ZQSEI2 where UMACD='" + code + "'")));
    // With a single run, one query per run and one query for all would both count 1. Several runs
    // are needed for the counts below to tell the two apart.
    ASSERT_GE(runs, 5);
    // The trace starts before the window opens, since loading the profile is what is being
    // counted. It hangs on the program's own connection.
    StatementTrace trace(odbc::sqlite_handle(get_current_hdbc()));
    ASSERT_TRUE(trace.active()) << "the driver does not run this program's SQLite";
    CHorseFrame* f = open_horse(code);
    ASSERT_NE(f, nullptr);
    CProfileView* v = f->view();
    EXPECT_EQ(trace.count("ZQKKCOM"), 1) << "one query of the comments for " << runs << " runs";
    EXPECT_EQ(trace.count("ZQJCOM"), 1) << "one query of the memos";
    std::vector<std::string> want = {"騎手コメント", "次走へのメモ", "調教履歴"};
    // Six fixed tabs, then comments, memos and training, at 6, 7 and 8. Both sides of the caption
    // comparison are CP932, so nothing is converted here.
    ASSERT_EQ(v->tab_count(), 9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v->tab_caption(6 + i), want[static_cast<std::size_t>(i)]);
    // The pages show what the one read gave: every run's comment of the world.
    std::vector<std::string> lines;
    v->comments()->get_text(lines);
    std::vector<std::string> texts = testsupport::file_rows(
        db_file(), "select trim(KKCOM) from ZQKKCOM where UMACD='" + code + "' and trim(KKCOM)<>''");
    ASSERT_FALSE(texts.empty());
    for (const std::string& t : texts) {
        bool seen = false;
        for (const std::string& l : lines) seen = seen || t.find(l.substr(0, std::min<std::size_t>(l.size(), 20))) == 0;
        EXPECT_TRUE(seen) << u8(t);
    }
    shoot_tabs(f, "horse_memos");
}

TEST_F(HorseWindow, SummaryCellsAndLinesAreTheProfilesMembers) {
    start_profiles("profile-summary");
    CHorseFrame* f = open_horse(cast_horse);
    ASSERT_NE(f, nullptr);
    KHorse& h = *f->m_horse;
    std::vector<PageTable*> t = tables_of(f->summary_view()->page(0));
    // The number of tables is asserted, not just expected, because the cases below index into this
    // list by table number.
    ASSERT_EQ(t.size(), 7u);
    // table, column, row: the member shown.
    struct Case {
        int table, col, row;
        std::string want;
    };
    // The expected values come from the loaded object itself, so the test checks where each member
    // is placed and not how it was worked out. Members that share a cell are joined in the order
    // shown, such as m[2] + m[3].
    const std::string* m = h.text;
    const Case cases[] = {
        {0, 0, 0, m[1]},          {0, 1, 0, m[2] + m[3]},  {0, 2, 0, m[6]},  {0, 3, 0, m[8]},
        {1, 0, 0, h.update},      {2, 1, 0, m[31]},        {2, 3, 0, m[32]}, {2, 5, 0, m[33]},
        {2, 7, 0, m[34]},         {3, 1, 0, m[29] + m[5]}, {3, 1, 1, m[7]},  {3, 1, 2, m[12]},
        {3, 1, 3, m[11]},         {4, 1, 0, m[14] + m[30]}, {4, 1, 1, m[15]}, {4, 1, 2, m[16]},
        {4, 1, 3, m[17]},         {5, 1, 0, m[18]},        {5, 1, 1, m[19]}, {5, 1, 2, m[21]},
        {5, 1, 3, m[22]},         {5, 1, 4, m[20]},        {6, 1, 0, m[26]}, {6, 1, 1, m[23]},
        {6, 1, 2, m[24]},         {6, 1, 3, m[25]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + "," + std::to_string(c.col) + "," + std::to_string(c.row));
        // A cell with nothing to show holds one blank, not an empty string, so an empty member is
        // compared with " ".
        EXPECT_EQ(cell(t[static_cast<std::size_t>(c.table)], c.col, c.row), c.want.empty() ? " " : c.want);
    }
    EXPECT_EQ(m[1], cast_name) << "the name is read as written, its %% included";
    EXPECT_NE((m[29] + m[5]).find("プロフ厩舎"), std::string::npos);
    // The lines hold the same members; the name stands as it is.
    std::vector<std::string> lines;
    EXPECT_EQ(f->get_summary_lines(lines), 15);
    EXPECT_EQ(lines[0], "競走馬");
    EXPECT_EQ(lines[2], "  " + m[1] + " " + m[2] + m[3] + " " + m[8] + " " + m[6]);
    // Ten bytes: two blanks, two full-width characters of two bytes each, and four more bytes for
    // the blanks and the colon.
    EXPECT_EQ(lines[4].substr(0, 10), "  所属  : ");
    EXPECT_NE(lines[4].find(m[29] + m[5]), std::string::npos);
    EXPECT_NE(lines[4].find("  平地重: " + m[31]), std::string::npos);
    EXPECT_NE(lines[5].find(m[15]), std::string::npos);
    EXPECT_NE(lines[9].find(m[18]), std::string::npos);
    EXPECT_NE(lines[9].find("着度数: " + m[26]), std::string::npos);
    EXPECT_NE(lines[13].find("  付加賞      : "), std::string::npos);
    // The columns of lines 5 to 8 line up.
    for (int i = 5; i < 8; ++i) EXPECT_EQ(lines[4].find("  父馬"), lines[static_cast<std::size_t>(i)].find(i == 5 ? "  母馬" : i == 6 ? "  母父馬" : "  母母馬"));
    shot(*f->summary_view(), "horse_summary.png");
}

// What the router gave the kinds a click asks for.
std::vector<std::pair<int, std::string>> g_asked;
template <int Kind>
FramePtr record_open(const OpenRequest& r) {
    g_asked.push_back({Kind, r.code});
    return nullptr;
}

// The sire's name carries the horse's distance aptitude in brackets, and
// nothing when the master has none (the cast horse's is blank).
TEST_F(HorseWindow, TheSiresNameCarriesADistanceAptitudeOnlyWhenThereIsOne) {
    start_profiles("profile-aptitude");
    // A horse whose TKYO is '2' is the one expected to show "(中)" after her or his sire's name;
    // the cast horse's record leaves the field unset.
    const std::string world_horse =
        one(testsupport::file_rows(db_file(), "select UMACD from ZQHORSE where TKYO = '2' order by UMACD limit 1"));
    ASSERT_FALSE(world_horse.empty());
    // The database holds the texts in CP932, as the windows show them.
    const std::string world_father =
        one(testsupport::file_rows(db_file(), "select rtrim(FNAME) from ZQHORSE where UMACD = '" + world_horse + "'"));
    struct Case {
        std::string code, father;
    };
    for (const Case& c : {Case{cast_horse, "チチウマ"}, Case{world_horse, world_father + "(中)"}}) {
        SCOPED_TRACE(c.code);
        CHorseFrame* f = open_horse(c.code);
        ASSERT_NE(f, nullptr);
        std::vector<PageTable*> t = tables_of(f->summary_view()->page(0));
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(cell(t[4], 0, 0), "父馬");
        EXPECT_EQ(cell(t[4], 1, 0), c.father);
        std::vector<std::string> lines;
        f->get_summary_lines(lines);
        ASSERT_GT(lines.size(), 4u);
        // The blank after the name matters: for the cast horse it shows that nothing is appended
        // to the name, not even empty brackets.
        EXPECT_NE(lines[4].find("  父馬  : " + c.father + " "), std::string::npos) << u8(lines[4]);
        EXPECT_EQ(lines[4].find("()"), std::string::npos) << u8(lines[4]);
    }
}

TEST_F(HorseWindow, TheSiresDamsAndStablesLinksReachTheirWindows) {
    start_profiles("profile-links");
    CHorseFrame* f = open_horse(cast_horse);
    ASSERT_NE(f, nullptr);
    // Works on a copy of the kind table with four open functions replaced: sire and stable by
    // code, horse by list entry, offspring list by block. A click then records its request without
    // opening a window.
    std::vector<WindowKindRow> kinds(window_kinds().begin(), window_kinds().end());
    for (WindowKindRow& k : kinds) {
        if (k.kind == 2) k.by_code = record_open<2>;
        if (k.kind == 4) k.by_code = record_open<4>;
        if (k.kind == 1) k.by_list = record_open<1>;
        if (k.kind == 13) k.by_block = record_open<13>;
    }
    frame().set_kind_table(kinds);
    g_asked.clear();
    std::size_t n = windows();
    CPageView* s = f->summary_view();
    f->show();
    frame().mdi_activate(f);
    guitest::app().process_events();
    std::vector<int> seen;
    // GetNextLink() takes no argument, so the walk's position is kept outside this loop and two
    // walks must not be mixed. That is also why the links are copied to a vector before anything
    // is clicked.
    for (const PageLink* l = GetFirstLink(s->page(0)); l; l = GetNextLink()) seen.push_back(l->kind);
    EXPECT_EQ(seen, (std::vector<int>{PLK_STABLE, PLK_SIRE, PLK_DAM}));
    std::vector<PageLink> links;
    for (const PageLink* l = GetFirstLink(s->page(0)); l; l = GetNextLink()) links.push_back(*l);
    for (const PageLink& l : links) {
        // Clicks the middle of the link's rectangle. The position travels as in a Windows mouse
        // message: x in the low 16 bits, y in the high 16.
        ui::Point at{(l.rect.left + l.rect.right) / 2, (l.rect.top + l.rect.bottom) / 2};
        s->send(ui::msg::lbutton_down, 0, static_cast<ui::LParam>(at.x | (at.y << 16)));
        guitest::app().process_events();
    }
    // The real table goes back before the assertions, as a failed ASSERT leaves the test at once
    // and would skip the restore.
    frame().set_kind_table(window_kinds());
    ASSERT_GE(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0], (std::pair<int, std::string>{4, cast_stable}));
    EXPECT_EQ(g_asked[1], (std::pair<int, std::string>{2, world_sire_}));
    // The dam's name searches her offspring: the one found is this horse,
    // whose window is already open and is only activated.
    EXPECT_EQ(g_asked.size(), 2u);
    // The cast horse has no dam code, so her link holds the name. The test with the long name
    // covers the other case, where the link holds the code.
    EXPECT_EQ(std::string(links.at(2).data), f->m_horse->text[15]);
    EXPECT_EQ(frame().active_zq(), f);
    EXPECT_EQ(windows(), n);
}

// What the router handed the offspring list of a dam.
int g_offspring_hits = 0;
std::vector<std::string> g_offspring_lines;
FramePtr record_offspring(const OpenRequest& r) {
    const auto* d = static_cast<const DamOffspring*>(r.block);
    // A request without a block gives -1, which differs from the 0 the test sets beforehand and
    // which would mean that no request came. The lines are copied because the test reads them
    // after the call has returned.
    g_offspring_hits = d ? d->hits : -1;
    g_offspring_lines = d ? d->lines : std::vector<std::string>{};
    return nullptr;
}

// A dam's name longer than a link's 19 bytes: the summary shows it whole,
// the link carries her code, and her offspring come with her whole name.
TEST_F(HorseWindow, ALongDamNameTravelsByHerCodeAndArrivesWhole) {
    start_profiles("profile-dam");
    const std::string dam_code = "0990150";
    const std::string dam = "ハハウマノトテモナガイナマエ";  // 14 full-width characters, 28 bytes
    std::vector<recwriter::Record> foals;
    for (int i = 0; i < 2; ++i) {
        recwriter::Record h("horse");
        // The two foals are 0990160 and 0990161. Two are needed: with one horse found, as in the
        // links test, the click goes straight to that horse instead of to the offspring list.
        h.set("UMACD", "099016" + std::to_string(i)).set("KBAMEI", u8(i == 0 ? "ナガイコイチ" : "ナガイコニ"));
        h.set("SEINEN", 20050410 + i).set("SEIBET", "1").set("KEIROCD", "01").set("BKESYCD", "01");
        h.set("SYUBOCD", world_sire_).set("MCODE", dam_code).set("MNAME", u8(dam)).set("MKDATE", 20090201);
        foals.push_back(h);
    }
    reg(0, foals);
    CHorseFrame* f = open_horse("0990160");
    ASSERT_NE(f, nullptr);
    std::vector<WindowKindRow> kinds(window_kinds().begin(), window_kinds().end());
    for (WindowKindRow& k : kinds)
        if (k.kind == 13) k.by_block = record_offspring;
    frame().set_kind_table(kinds);
    f->show();
    frame().mdi_activate(f);
    guitest::app().process_events();
    CPageView* s = f->summary_view();
    const PageLink* dam_link = nullptr;
    for (const PageLink* l = GetFirstLink(s->page(0)); l; l = GetNextLink())
        if (l->kind == PLK_DAM) dam_link = l;
    ASSERT_NE(dam_link, nullptr);
    // The name is 28 bytes and a link's data holds 19, so the 7-byte code travels instead. The
    // displayed text is a separate member and keeps the whole name.
    EXPECT_EQ(std::string(dam_link->data), dam_code);
    EXPECT_EQ(dam_link->text, dam) << "the cell shows her whole name";
    g_offspring_hits = 0;
    g_offspring_lines.clear();
    ui::Point at{(dam_link->rect.left + dam_link->rect.right) / 2, (dam_link->rect.top + dam_link->rect.bottom) / 2};
    s->send(ui::msg::lbutton_down, 0, static_cast<ui::LParam>(at.x | (at.y << 16)));
    guitest::app().process_events();
    frame().set_kind_table(window_kinds());
    EXPECT_EQ(g_offspring_hits, 2);
    ASSERT_EQ(g_offspring_lines.size(), 19u);
    // The name arrives complete in the heading lines of the offspring list, although the click
    // passed on only the code.
    EXPECT_EQ(g_offspring_lines[14], " " + dam);
}

TEST_F(HorseWindow, TheWatchMarkAndASecondOpen) {
    start_profiles("profile-watch");
    CHorseFrame* f = open_horse(cast_horse);
    ASSERT_NE(f, nullptr);
    // The second argument tells which list is meant: 1 for horses here, 2 for jockeys in the
    // extension box test. A nonzero result means the code is on the list.
    EXPECT_EQ(is_code2checkhj(cast_horse.c_str(), 1), 0);
    EXPECT_EQ(checked_on(*f, ID_HORSE_CHECK), 0);
    EXPECT_FALSE(enabled_on(*f, ID_HORSE_CHECK_EDIT));
    // The same command adds and removes, so running it twice returns to the start. The edit
    // command is enabled only while the horse is on the list.
    run_on(f, ID_HORSE_CHECK);
    EXPECT_NE(is_code2checkhj(cast_horse.c_str(), 1), 0) << "on the watch list";
    EXPECT_EQ(checked_on(*f, ID_HORSE_CHECK), 1);
    EXPECT_TRUE(enabled_on(*f, ID_HORSE_CHECK_EDIT));
    run_on(f, ID_HORSE_CHECK);
    EXPECT_EQ(is_code2checkhj(cast_horse.c_str(), 1), 0) << "off again";
    // A second request activates the open window.
    std::size_t n = windows();
    // The result 0 means that no new window was made; the extension box test gets 1 when one is.
    // The window count confirms it.
    EXPECT_EQ(send(WM_OPEN_HORSE, cast_horse), 0);
    EXPECT_EQ(windows(), n);
    // Codes naming nothing open nothing and say nothing.
    for (const char* code : {"", "099", "09901000", "0000000", "9999999"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(send(WM_OPEN_HORSE, code), 0);
        EXPECT_EQ(windows(), n);
    }
    EXPECT_TRUE(folder->boxes.empty());
}

// --- PersonWindows -----------------------------------------------------------------

TEST_F(PersonWindows, EveryPeriodItemLoadsItsRuns) {
    start_profiles("profile-periods");
    CEntityFrame* f = open_entity(WM_OPEN_JOCKEY, 3, cast_jockey);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_title, "<騎手>フリー騎手");
    // Kind 1 means a number of months back from today and kind 2 a calendar year; the value is
    // then the months or the year. A jockey's window starts at the last month.
    EXPECT_EQ(f->m_periodKind, 1);
    EXPECT_EQ(f->m_periodValue, 1);
    EXPECT_EQ(f->view()->career()->GetRowCount(), 2) << "the last month: the run of 26 January";
    struct Case {
        int command, kind, value, runs;
    };
    // The month items are not evenly spaced: offsets 0, 1, 2 and 5 from ID_PERIOD_1M mean 1, 3, 6
    // and 36 months. Year items are the base plus the year less 1900, so 2009 is base + 109. The
    // last case goes back to one month, which proves that a shorter period drops runs again.
    const Case cases[] = {
        {ID_PERIOD_1M + 1, 1, 3, 4},
        {ID_PERIOD_1M + 2, 1, 6, 4},
        {ID_PERIOD_1M + 5, 1, 36, 4},
        {ID_PERIOD_YEAR_BASE + 2008 - 1900, 2, 2008, 0},
        {ID_PERIOD_YEAR_BASE + 2009 - 1900, 2, 2009, 4},
        // A year of the whole range, far past twenty data years.
        {ID_PERIOD_YEAR_BASE + 1980 - 1900, 2, 1980, 0},
        {ID_PERIOD_1M, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run_on(f, c.command);
        EXPECT_EQ(f->m_periodKind, c.kind);
        EXPECT_EQ(f->m_periodValue, c.value);
        EXPECT_EQ(f->m_profile->getracecount(), c.runs);
        EXPECT_EQ(f->view()->career()->GetRowCount(), c.runs + 1);
        EXPECT_EQ(checked_on(*f, c.command), 1);
        // Looks at one other item to see that the mark moved and was not just added: the one-month
        // item, or the three-month item when one month is the current case.
        EXPECT_EQ(checked_on(*f, c.command == ID_PERIOD_1M ? ID_PERIOD_1M + 1 : ID_PERIOD_1M), 0);
    }
    EXPECT_TRUE(folder->boxes.empty());
}

// 木村 剛 of the world, whose first period (the last month) holds runs of
// the world's current year: his window opens with them in its career grid,
// which goes to its first row while the window is still being laid out, and
// nothing is written on stderr (no paint on a window of no size yet).
TEST_F(PersonWindows, AJockeyWithRunsInTheLastMonthOpensSayingNothingOnStderr) {
    start_profiles("profile-kimura");
    ASSERT_FALSE(HasFatalFailure());
    const std::string jockey = "00109";
    // Confirms that the code still belongs to the expected jockey, so that a change to the world
    // fails here and not in the counts further down.
    ASSERT_EQ(one(testsupport::file_rows(db_file(), "select KISYU from ZQJOCKEY where BKISYCD='" + jockey + "'")),
              "木村　剛");
    // Counts the runs directly in the database. Eight characters from the third of RACECD are the
    // race date, and the range is the last month as seen from the fixed clock.
    const int runs = std::stoi(
        one(testsupport::file_rows(db_file(), "select count(*) from ZQSEI2 where BKISYCD='" + jockey +
                                                  "' and substr(RACECD,3,8) between '20090120' and '20090220'")));
    ASSERT_GT(runs, 1);
    std::string said;
    CEntityFrame* f = nullptr;
    {
        // The capture covers both opening the window and drawing each of its tabs. Its text is
        // taken out before the block ends, and the comparisons follow outside it.
        testsupport::StderrCapture err;
        f = open_entity(WM_OPEN_JOCKEY, 3, jockey);
        if (f) shoot_tabs(f, "kimura");
        said = err.text();
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_title, "<騎手>木村　剛");
    EXPECT_EQ(f->view()->career()->GetRowCount(), runs + 1);
    EXPECT_EQ(said, "");
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(PersonWindows, TheCurrentPeriodAgainQueriesNothing) {
    start_profiles("profile-same");
    CEntityFrame* f = open_entity(WM_OPEN_JOCKEY, 3, cast_jockey);
    ASSERT_NE(f, nullptr);
    run_on(f, ID_PERIOD_1M + 1);
    // The load count and the trace both start after the first change to three months, so that
    // change does not count. The same period is then requested twice, by the menu command and by
    // the panel's call, and neither may load or query.
    int loads = f->m_loads;
    StatementTrace trace(odbc::sqlite_handle(get_current_hdbc()));
    ASSERT_TRUE(trace.active());
    run_on(f, ID_PERIOD_1M + 1);
    f->panel_set_period(1, 3);
    EXPECT_EQ(f->m_loads, loads);
    EXPECT_EQ(trace.count("ZQSEI2"), 0);
    // After a change the career is unsorted again, at its first row.
    CCareerGrid* g = f->view()->career();
    // Sorts the career by its first column and asserts that a sort direction is set; without that,
    // finding no direction after the reload would prove nothing.
    g->Sort(0, 0);
    ASSERT_NE(g->GetSortDir(), 0);
    run_on(f, ID_PERIOD_1M + 2);
    EXPECT_EQ(f->m_loads, loads + 1);
    EXPECT_EQ(g->GetSortDir(), 0);
    EXPECT_LE(g->GetRow(), 1);
}

// A jockey and a stable whose masters hold no first licence year (zeros)
// show no licence text, on the page and in print.
TEST_F(PersonWindows, NoFirstLicenceYearShowsNoLicenceText) {
    start_profiles("profile-licence");
    recwriter::Record j("jockey");
    j.set("BKISYCD", "09913").set("KISYU", u8("短期騎手")).set("BKISYU", u8("短期")).set("KANA", u8("タンキキシュ"));
    j.set("SENEGAHI", 19850101).set("TOUZAI", "1").set("SHIKAKU", "2").set("MINARAI", "0").set("DELFLG", "0");
    j.set("BKKYUSCD", cast_stable).set("HATUMEN", 0).set("MKDATE", 20090201);
    reg(2, {j});
    recwriter::Record s("stable");
    s.set("BKYUSCD", "09914").set("KYUSYA", u8("新設厩舎")).set("BKYUSYA", u8("新設")).set("KANA", u8("シンセツ"));
    s.set("SENEGAHI", 19700315).set("TOUZAI", "2").set("RTMKMM", "1").set("DELFLG", "0").set("HATUMEN", 0);
    s.set("MKDATE", 20090201);
    reg(3, {s});
    struct Case {
        unsigned message;
        int kind;
        const char* code;
        int licence_column;
    };
    // The licence text sits in column 6 of a jockey's first table but in column 5 of a stable's.
    for (const Case& c : {Case{WM_OPEN_JOCKEY, 3, "09913", 6}, Case{WM_OPEN_STABLE, 4, "09914", 5}}) {
        SCOPED_TRACE(c.code);
        CEntityFrame* f = open_entity(c.message, c.kind, c.code);
        ASSERT_NE(f, nullptr);
        std::vector<PageTable*> t = tables_of(f->summary_view()->page(0));
        ASSERT_GE(t.size(), 1u);
        EXPECT_EQ(cell(t[0], c.licence_column, 0), " ");
        std::vector<std::string> lines;
        f->get_summary_lines(lines);
        ASSERT_GT(lines.size(), 2u);
        // Checks for the label and for "0000" separately, so that neither a bare label nor a year
        // of zeros gets through.
        EXPECT_EQ(lines[2].find("初免許年"), std::string::npos) << u8(lines[2]);
        EXPECT_EQ(lines[2].find("0000"), std::string::npos) << u8(lines[2]);
    }
}

TEST_F(PersonWindows, AFreelanceJockeyTheStablesIntervalAndTheSire) {
    start_profiles("profile-people");
    {
        // Stored before the stable's window opens, because the profile is expected to come up with
        // this interval as its rote of 45. The block closes the key before the windows are used.
        win::RegKey k;
        k.create("Software\\turfora\\Q19\\tfsheet\\option");
        k.set_dword("Interval", 45);
    }
    CEntityFrame* j = open_entity(WM_OPEN_JOCKEY, 3, cast_jockey);
    ASSERT_NE(j, nullptr);
    auto* jockey = static_cast<KJockey*>(j->m_profile);
    EXPECT_EQ(jockey_affiliation(*jockey), "フリー西");
    std::vector<PageTable*> t = tables_of(j->summary_view()->page(0));
    ASSERT_GE(t.size(), 1u);
    EXPECT_EQ(cell(t[0], 0, 0), jockey->text[3]);
    EXPECT_EQ(cell(t[0], 4, 0), "フリー西");
    EXPECT_EQ(cell(t[0], 6, 0), "初免許年 2000年");
    std::vector<std::string> lines;
    EXPECT_EQ(j->get_summary_lines(lines), 9);
    EXPECT_EQ(lines[0], "騎手");
    EXPECT_EQ(lines[2].substr(0, 2 + jockey->text[3].size()), "  " + jockey->text[3]);
    EXPECT_NE(lines[2].find("フリー西"), std::string::npos);
    // Amounts and rates are padded on the left to fixed widths, 16 and 8 bytes, which keeps the
    // columns of the summary lines straight.
    EXPECT_NE(lines[4].find("  本年度平地本賞金:" + pad_left(jockey->text[10], 16)), std::string::npos);
    EXPECT_NE(lines[4].find("  累計勝率  :" + pad_left(jockey->text[21], 8)), std::string::npos);
    shoot_tabs(j, "jockey");

    CEntityFrame* s = open_entity(WM_OPEN_STABLE, 4, cast_stable);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<KStable*>(s->m_profile)->rote, 45);
    EXPECT_EQ(s->m_title, "<厩舎>プロフ厩舎");
    lines.clear();
    EXPECT_EQ(s->get_summary_lines(lines), 9);
    EXPECT_EQ(lines[0], "厩舎");
    shoot_tabs(s, "stable");

    CEntityFrame* r = open_entity(WM_OPEN_SIRE, 2, world_sire_);
    ASSERT_NE(r, nullptr);
    auto* sire = static_cast<KSire*>(r->m_profile);
    EXPECT_EQ(r->m_title, "<種牡馬>" + sire->name);
    lines.clear();
    EXPECT_EQ(r->get_summary_lines(lines), 8);
    // Nine bytes: eight for the label and the first byte of the father's name, which may be just
    // half of a full-width character. This shows that the name starts right after the label.
    EXPECT_EQ(lines[4].substr(0, 9), "  父  : " + sire->father.substr(0, 1));
    EXPECT_NE(lines[4].find("  距離適性  : " + sire->distance), std::string::npos);
    r->view()->select_tab(0);
    // Widens the period to 36 months before the pictures are taken, so that the sire's pages cover
    // more than his starting period.
    run_on(r, ID_PERIOD_1M + 5);
    shoot_tabs(r, "sire");
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(PersonWindows, TheExtensionBoxPanelsReachTheFrames) {
    start_profiles("profile-extbox");
    auto* box = dynamic_cast<CExtBox*>(frame().get_extbox());
    ASSERT_NE(box, nullptr);
    CEntityFrame* j = open_entity(WM_OPEN_JOCKEY, 3, cast_jockey);
    ASSERT_NE(j, nullptr);
    frame().mdi_activate(j);
    guitest::app().process_events();
    CExtPanel* p = box->panel(184);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->attached(), j);
    ui::ComboBox* c = p->combo(1514);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cur_sel(), 0) << "the last month";
    // 過去３ヶ月 from the combo reloads the window.
    c->set_cur_sel(1);
    // The choice is set on the control and the notification is then sent to the panel by hand, as
    // a user's selection would cause it. Entry 1 is three months, which takes in all four runs: 5
    // rows with the header.
    p->send(ui::msg::command, ui::make_wparam(1514, ui::cbn::sel_change), static_cast<ui::LParam>(c->handle()));
    guitest::app().process_events();
    EXPECT_EQ(j->m_periodValue, 3);
    EXPECT_EQ(j->view()->career()->GetRowCount(), 5);
    // The watch box puts the jockey on the watch list.
    ui::Button* b = p->button(1314);
    ASSERT_NE(b, nullptr);
    b->set_check(1);
    // As with the combo, the check mark is set first and the click is reported afterwards, so the
    // panel finds the new state when it handles the message.
    p->send(ui::msg::command, ui::make_wparam(1314, ui::bn::clicked), static_cast<ui::LParam>(b->handle()));
    guitest::app().process_events();
    EXPECT_NE(is_code2checkhj(cast_jockey.c_str(), 2), 0);
    EXPECT_EQ(checked_on(*j, ID_JOCKEY_CHECK), 1);
    // The horse's panel.
    CHorseFrame* h = open_horse(cast_horse);
    ASSERT_NE(h, nullptr);
    frame().mdi_activate(h);
    guitest::app().process_events();
    CExtPanel* hp = box->panel(183);
    ASSERT_EQ(hp->attached(), h);
    ui::Button* hb = hp->button(1314);
    hb->set_check(1);
    hp->send(ui::msg::command, ui::make_wparam(1314, ui::bn::clicked), static_cast<ui::LParam>(hb->handle()));
    guitest::app().process_events();
    EXPECT_NE(is_code2checkhj(cast_horse.c_str(), 1), 0);
    EXPECT_TRUE(hp->item(1201)->enabled());
    // A horse from a search's list entry (its row of the horse master).
    void* rec = get_uma2code(cast_horse.c_str());
    ASSERT_NE(rec, nullptr);
    // The horse's window must be gone before the next request, or that would only activate it.
    // Closing is posted, not sent, so events are pumped and the closing is verified.
    h->post(ui::msg::close);
    guitest::app().process_events();
    ASSERT_EQ(child(1, cast_horse), nullptr);
    KHorseList row(&program->m_db, static_cast<const _tagZQBUMAREC*>(rec));
    // Opens the horse from a list entry passed as the message's second parameter. The entry is
    // built from the fetched record, so the record is released only after the message has been
    // handled. The result 1 reports a new window.
    EXPECT_EQ(send(WM_OPEN_HORSE, cast_horse, reinterpret_cast<ui::LParam>(&row)), 1);
    release_data(rec);
    EXPECT_NE(child(1, cast_horse), nullptr);
    EXPECT_TRUE(folder->boxes.empty());
}

// --- ProfilePrint --------------------------------------------------------------------

TEST_F(ProfilePrint, TheHorsesLinesThenTheCareerGridOrTheTabsLines) {
    start_profiles("profile-print");
    CHorseFrame* f = open_horse(cast_horse);
    ASSERT_NE(f, nullptr);
    std::string t = print(f, 0, "horse_career.pdf");
    EXPECT_NE(t.find(u8("競走馬")), std::string::npos) << t;
    EXPECT_NE(t.find(u8(cast_name)), std::string::npos);
    EXPECT_NE(t.find(u8("所属")), std::string::npos);
    EXPECT_NE(t.find(u8("付加賞")), std::string::npos);
    EXPECT_NE(t.find("[" + u8("戦歴") + "]"), std::string::npos);
    EXPECT_NE(t.find(u8("レース名")), std::string::npos) << "the grid follows";
    // The 1(2)着 columns are hidden on the screen, so not printed either.
    CCareerGrid* career = f->view()->career();
    for (int c = 0; c < career->GetColCount(); ++c)
        if (career->GetViewCaption(0, c).rfind("1(2)着", 0) == 0) {
            EXPECT_EQ(career->GetColWidth(c), 0) << c;
        }
    EXPECT_EQ(t.find(u8("1(2)着")), std::string::npos) << t;
    const TextGridPrintJob& job = f->view()->print_job();
    // The 15 summary lines and the line with the tab's label in brackets make 16.
    EXPECT_EQ(job.lines.size(), 16u);
    // Where the grid begins depends on the career grid's print offset, so the test ties the two
    // together instead of fixing a page number.
    EXPECT_EQ(job.first_grid_page() == job.text_pages(), f->view()->career()->IsPrintOffset() != 0);
    // As the window layer's earlier PDF writer printed it.
    pdfref::expect_like(guitest::artefact_dir("profiles") / "horse_career.pdf",
                        fs::path(TURFORA_TEST_DIR) / "reference" / "horse_career.pdf");
    t = print(f, 1, "horse_stats1.pdf");
    EXPECT_NE(t.find("[" + u8("戦績１") + "]"), std::string::npos);
    EXPECT_EQ(f->view()->print_job().first_grid_page(), 0) << "text only";
    // Above 16 because a statistics tab is printed as lines after the label. Its first grid page
    // is 0, which stands for no grid.
    EXPECT_GT(f->view()->print_job().lines.size(), 16u) << "the page's lines follow";
    // The cast horse has no pedigree: its label alone.
    t = print(f, 5, "horse_pedigree.pdf");
    EXPECT_NE(t.find("[" + u8("血統図") + "]"), std::string::npos);
    EXPECT_EQ(f->view()->print_job().lines.size(), 16u);
    t = print(f, 7, "horse_training.pdf");
    // One line fewer than for the empty pedigree: the training tab does not even add its label to
    // the 15 summary lines.
    EXPECT_EQ(f->view()->print_job().lines.size(), 15u) << "the training tab prints the profile alone";
}

TEST_F(ProfilePrint, PeriodsInPrintForAJockeyAndAStable) {
    start_profiles("profile-print-period");
    // The last argument selects how 24 months are worded: "過去２年" without it, "過去24ヶ月" with it. It
    // makes no difference to the sample of a calendar year. Months below ten are padded to two
    // places, as in "過去 3ヶ月".
    EXPECT_EQ(period_print_text(1, 24, false), "過去２年");
    EXPECT_EQ(period_print_text(1, 24, true), "過去24ヶ月");
    EXPECT_EQ(period_print_text(1, 12, true), "過去１年");
    EXPECT_EQ(period_print_text(1, 3, false), "過去 3ヶ月");
    EXPECT_EQ(period_print_text(2, 2009, true), "  2009年");
    CEntityFrame* j = open_entity(WM_OPEN_JOCKEY, 3, cast_jockey);
    ASSERT_NE(j, nullptr);
    // Offset 4 is the 24-month item, the one period whose wording differs between the two windows:
    // the jockey's print says ２年 and the stable's 24ヶ月.
    run_on(j, ID_PERIOD_1M + 4);
    std::string t = print(j, 0, "jockey_career.pdf");
    EXPECT_NE(t.find(u8("[戦歴] 過去２年")), std::string::npos) << t;
    CEntityFrame* s = open_entity(WM_OPEN_STABLE, 4, cast_stable);
    ASSERT_NE(s, nullptr);
    run_on(s, ID_PERIOD_1M + 4);
    // Tab 5 of a stable prints its label and then a grid, so the first grid page is not 0. Tab 2,
    // printed next from the same window, is text only and must bring it back to 0.
    t = print(s, 5, "stable_horses.pdf");
    EXPECT_NE(t.find(u8("[戦績５] 過去24ヶ月")), std::string::npos) << t;
    EXPECT_NE(s->view()->print_job().first_grid_page(), 0) << "the per-horse grid follows";
    t = print(s, 2, "stable_stats2.pdf");
    EXPECT_NE(t.find(u8("[戦績２] 過去24ヶ月")), std::string::npos) << t;
    EXPECT_EQ(s->view()->print_job().first_grid_page(), 0);
}

}  // namespace
