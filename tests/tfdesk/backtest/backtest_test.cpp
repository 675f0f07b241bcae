// The back-test: the theory choice dialog (TheorySelDlg), the progress text
// (KaishuProgressText), runs from a race-search result window with progress,
// cancel and closing (KaishuRun), the result window (KaishuWindow) and its
// graphs (KaishuGraph). Real windows offscreen on the desk's world, the
// theories stored through the theory store, the real engine. Pictures and
// PDFs in artefacts/desk-prediction/.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "grid_shift.h"
#include "search_world.h"
#include "tfbase/records.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheories.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/backtest/kaishu_frame.h"
#include "tflogic/theory.h"
#include "tfmatrix.h"
#include "tfprefs/COptionProperty.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/shell.h"
#include "win/clock.h"
#include "win/registry.h"
// Qt's test header after the object model (Qt's "slots").
#include <QTest>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include "when_open.h"

namespace {

using namespace searchtest;
using namespace tfdesk;

// Literals and window texts are CP932 here and are compared as they stand. This conversion is for
// what is read as UTF-8: the messages of a failed check and the text pdftotext gives back.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }
fs::path artefacts() { return guitest::artefact_dir("desk-prediction"); }

// The events are processed before the grab so that a pending layout or paint is in the picture.
// The result is that of the image write, so a caller can expect on it; the ending of the name
// chooses the format.
bool save(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((artefacts() / name).string()));
}

// Runs fn on the first visible dialog of type D, looked for at every turn of
// the loop (a run's pump included) until one is found.
template <class D>
void at_first(std::function<void(D&)> fn) {
    guitest::when_open<D>(std::move(fn), 0);
}

// The uses counted for a theory.
int uses(int code) {
    // Gives -1 when the lookup returns null or a block without records, so a missing theory never
    // passes for one used 0 times. The count is copied out before the release because the record
    // lies inside the block.
    void* m = get_zqtheory_m(code, 0);
    int n = m && get_rec_size(m) > 0 ? static_cast<_tagTHEORYMREC*>(get_recat(m, 0))->UCOUNT : -1;
    release_data(m);
    return n;
}

// Puts the registry back to "older theories not yet converted". A missing key needs nothing done,
// since thconv() reads a missing key or value as 0 too.
void delete_thconv() {
    win::RegKey k;
    if (k.open("Software\\turfora\\ZQB\\OPTION") == win::reg_ok) k.delete_value("THCONV");
}
int thconv() {
    win::RegKey k;
    std::uint32_t v = 0;
    if (k.open("Software\\turfora\\ZQB\\OPTION") != win::reg_ok || k.query_dword("THCONV", v) != win::reg_ok) return 0;
    return static_cast<int>(v);
}

// A theory of n items (item 2 first, as the back-test bench has it).
KTheory theory_of(const char* name, int items) {
    KTheory t;
    // settitle() gets a writable copy instead of the literal. The items that follow are numbered
    // from 2 upwards, so three items are 2, 3 and 4, each added with the same 100, 0, 0.
    std::string n = name;
    t.settitle(n.data());
    for (int i = 0; i < items; ++i) t.additem(i == 0 ? 2 : i + 2, 100, 0, 0);
    return t;
}

// The bench shared by the window tests. A test calls start_desk() first, stores its theories, lets
// season() make the race list active and then kaishu() drives the choice dialog over it; results()
// finds the windows that came of it and alone() computes the same figures without a window, for
// comparison. The engine runs inside the dialog's OK click, so whatever must happen during a run
// is registered before that click.
class BacktestDesk : public SearchDesk {
protected:
    void start_desk(const std::string& name) {
        // THCONV is cleared before the desk starts, so a conversion made by an earlier test does
        // not count in this one.
        delete_thconv();
        start_search(name);
        // An ASSERT that fails inside start_search() leaves only start_search(), so the failure is
        // asked for here before the frame is touched.
        if (HasFatalFailure()) return;
        // The program's own result windows.
        for (WindowKindRow& r : kinds)
            if (r.kind >= 13 && r.kind <= 18) r.by_block = open_find_result;
        frame().set_kind_table(kinds);
        desktest::DeskFolder::set_option("CLOSEDLG", 1);
        frame().show();
        // The run state is one object for the whole process. Without this, a running flag, a
        // cancel or a dialog pointer left by one test would be met by the next.
        kaishu_run_state() = KaishuRunState{};
    }
    // The result is the code the store gave the theory. Tests check that it is above 0 and then
    // use it to find the theory again, in uses() and alone().
    int store_theory(const char* name, int items) {
        KTheories store(&program->m_db);
        KTheory t = theory_of(name, items);
        return store.store(&t);
    }
    // Opens the search dialog by its command and hands it to fn. The command does not return while
    // the modal dialog is up, so the callback is registered first, and a dialog that fn leaves
    // open is cancelled so that the command can end.
    void run(int command, const std::function<void(CSearchDlg&)>& fn) {
        bool ran = false;
        desktest::when_open<CSearchDlg>([&](CSearchDlg& d) {
            ran = true;
            fn(d);
            if (d.visible()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(command);
        // Without this check a command that opened no dialog would pass, as none of the
        // expectations inside fn would have run.
        EXPECT_TRUE(ran);
    }
    CFindFrame* newest_find() {
        CFindFrame* found = nullptr;
        // The last match wins, so this counts on zq_children() listing the windows in the order
        // they were opened.
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CFindFrame*>(c)) found = f;
        return found;
    }
    std::vector<CKaishuFrame*> results() {
        std::vector<CKaishuFrame*> v;
        for (CZqFrame* c : frame().zq_children())
            if (auto* f = dynamic_cast<CKaishuFrame*>(c)) v.push_back(f);
        return v;
    }
    // Every race of the world (its season's race days), as a race list.
    CFindFrame* season() {
        // The number of windows before the search tells a new result window from an older one;
        // newest_find() alone would return the older one after a search that opened nothing.
        int before = static_cast<int>(frame().zq_children().size());
        run(ID_SEARCH_DATE, [&](CSearchDlg& d) {
            // The later day goes into the first picker on purpose. PrintsTheSummaryAndTheTab
            // expects the printed period to begin with the earlier day all the same.
            d.shown_page().date_time(1830)->set_date(20080106);
            d.shown_page().date_time(1831)->set_date(20071229);
            d.shown_page().button(1314)->click();
            d.shown_page().button(1322)->click();
            d.combo(CSearchDlg::IDC_RESULT_KIND)->set_cur_sel(rk_race);
            d.button(ui::id::ok)->click();
        });
        CFindFrame* f = static_cast<int>(frame().zq_children().size()) > before ? newest_find() : nullptr;
        // On failure the message shows the last message box, which is where a refused search says
        // why. The null is still returned, so each caller has to check it.
        EXPECT_NE(f, nullptr) << (folder->boxes.empty() ? "" : u8(folder->boxes.back().text));
        // ID_KAISHU carries no window with it, so the race list is made the active child for the
        // command that follows.
        if (f) frame().mdi_activate(f);
        return f;
    }
    // 回収率計算 with the theory at index sel; then runs fn while the run's
    // progress dialog shows (null: the run goes on to its end).
    void kaishu(int sel, std::function<void(CKaishuProgressDlg&)> during, std::function<void(CKaishuDlg&)> after) {
        // The callback captures copies of sel, during and after, so it does not depend on
        // references into this call. The inner lambda can then pass the copy of during on to the
        // progress dialog.
        desktest::when_open<CKaishuDlg>([=](CKaishuDlg& d) {
            d.list_box(CTheorySelDlg::IDC_LIST)->set_cur_sel(sel);
            // This has to come before the OK click: the click runs the whole calculation, pumping
            // events as it goes, and returns only when the run has ended or been stopped.
            // Registered later, it would find no progress dialog.
            if (during) at_first<CKaishuProgressDlg>(during);
            d.button(ui::id::ok)->click();
            // By now the run has unwound. The dialog may or may not still be showing, which is why
            // the cancel below is conditional; a dialog left open would hold up run_command().
            if (after) after(d);
            if (d.visible()) d.button(ui::id::cancel)->click();
        });
        frame().run_command(ID_KAISHU);
    }
    // KKaishu::exec alone, as the dialog runs it.
    std::unique_ptr<KKaishu> alone(CFindFrame& f, int code) {
        // A store and an engine object of its own, so nothing is shared with the dialog's run but
        // the database, the options and the race list. search() loads the theories before one is
        // looked up by code.
        KTheories store(&program->m_db);
        store.search();
        COptionProperty o;
        KTheoryOption bets[6];
        // Six bets are copied, as many as exec() is handed. The size comes from the local array,
        // so m_kaimeNewt must hold at least six entries of the same type.
        std::memcpy(bets, o.m_kaimeNewt, sizeof bets);
        int n = f.race_result->getracecount();
        std::string codes = race_codes_of(*f.race_result, n);
        auto k = std::make_unique<KKaishu>(&program->m_db);
        // Running the engine this way adds nothing to the theory's use count: tests call alone()
        // and still expect uses() to equal the number of the dialog's own runs.
        EXPECT_EQ(k->exec(store.gettheorybycode(code), o.m_buyB, bets, n, codes.data(), o.m_noUseChiho != 0,
                          o.m_applyFilter != 0),
                  0);
        return k;
    }
};

// ---------------------------------------------------------------------------
// KaishuProgressText

TEST(KaishuProgressText, ElapsedRemainingAndCount) {
    struct Case {
        long long ms;
        int position, total;
        long long remaining;
        const char* text;
    };
    // A remaining time of -1 leaves the 残り part out. Elapsed time is cut to whole seconds, so
    // 10999 ms shows as 0:00:10, while the time left is rounded to the nearest: 499 ms shows as
    // 0:00:00 and 500 ms as 0:00:01. 3723000 ms is 3600 + 120 + 3 seconds, hence 1:02:03.
    const Case cases[] = {
        {0, 1, 100, -1, " 0:00:00経過　 1 / 100"},
        {3000, 5, 100, -1, " 0:00:03経過　 5 / 100"},
        {10000, 11, 100, 90000, " 0:00:10経過　残り 0:01:30　 11 / 100"},
        {10999, 11, 100, 98991, " 0:00:10経過　残り 0:01:39　 11 / 100"},  // 98.991 s rounds to 99
        {3723000, 50, 100, 3875000, " 1:02:03経過　残り 1:04:35　 50 / 100"},
        {4000, 6, 6, 499, " 0:00:04経過　残り 0:00:00　 6 / 6"},
        {4000, 6, 6, 500, " 0:00:04経過　残り 0:00:01　 6 / 6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kaishu_progress_text(c.ms, c.position, c.total, c.remaining), c.text) << c.ms;
}

// The estimate is elapsed × races left / races done. For position 21 of 100 after 4000 ms that is
// 4000 × 80 / 20 = 16000. The division drops the fraction, as 1000 × 4 / 6 = 666 shows.
TEST(KaishuProgressText, TheTimeLeftIsThePaceOfTheRacesDoneSoFar) {
    struct Case {
        const char* name;
        long long elapsed;
        int position, total;
        // -1 means no estimate: fewer than five races done, less than a second elapsed, or a
        // position past the total. The type is wide because the product can pass 32 signed bits:
        // 10800000 × 240 is 2592000000.
        long long remaining;
    };
    // Position p is the race beginning now: p - 1 done, total - p + 1 left.
    const Case cases[] = {
        // Ten races in 10 s, 90 left: 90 s.
        {"even", 10000, 11, 100, 90000},
        // Ten of 100 ms and ten of 300 ms: 4 s for 20, 80 left at 200 ms.
        {"growing", 4000, 21, 100, 16000},
        {"five done", 5000, 6, 10, 5000},
        {"four done", 4000, 5, 10, -1},
        {"under a second", 999, 6, 10, -1},
        {"a second", 1000, 6, 10, 1000},
        {"the last race", 9000, 10, 10, 1000},
        // 4 left at 1000 / 6 ms: 666.67, whole milliseconds.
        {"a fraction", 1000, 7, 10, 666},
        // Three hours for 240 races, 240 left.
        {"half of 480", 10800000, 241, 480, 10800000},
        {"past the end", 9000, 12, 10, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(kaishu_remaining_ms(c.elapsed, c.position, c.total), c.remaining) << c.name;
}

// ---------------------------------------------------------------------------
// TheorySelDlg

class TheorySelDlg : public BacktestDesk {};

// Builds one fixed-width record of the older theory file, 375 bytes: the name at 9, a two-digit
// count at 71, twenty slots of 15 characters from 73 and the line end at 373. 73 + 20 × 15 = 373,
// so the slots end just where the line end begins. A name has 62 bytes before it would run into
// the count.
std::string old_line(const std::string& name, int count) {
    std::string l(375, ' ');
    l.replace(9, name.size(), name);
    // Two digits and the terminator. %02d keeps the replacement two characters long for counts 0
    // to 99, so the fields after it do not shift.
    char n[3];
    std::snprintf(n, sizeof n, "%02d", count);
    l.replace(71, 2, n);
    // All twenty slots are filled whatever the count is, so the count field is what tells a
    // two-item record from a one-item record. The first three digits of a slot are its own number,
    // 001 to 020.
    for (int i = 0; i < 20; ++i) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "%03d%03d%03d%03d%03d", i + 1, 10, 1, 2, 3);
        l.replace(static_cast<size_t>(73 + 15 * i), 15, slot);
    }
    l.replace(373, 2, "\r\n");
    return l;
}

// The path followed is import, choice, emptying and a second attempt. The first dialog finds an
// empty store and fills it from the file; the later calls find the store empty again with the file
// still in place.
TEST_F(TheorySelDlg, AnEmptyStoreImportsTheOlderFileOnceAndNeverAgain) {
    start_desk("thsel_import");
    ASSERT_EQ(get_theory_count(), 0);
    {
        // The stream lives in a block of its own so that it is closed, and its bytes written out,
        // before the dialog looks for the file.
        std::ofstream out(folder->root / "data" / "utheoryg.dat", std::ios::binary);
        out << old_line("older1", 2) << old_line("older2", 1);
    }
    KTheories store(&program->m_db);
    std::vector<std::string> names;
    int result = 0;
    desktest::when_open<CTheorySelDlg>([&](CTheorySelDlg& d) {
        ui::ListBox* l = d.list_box(CTheorySelDlg::IDC_LIST);
        // The names are copied while the dialog is up, since its list box is gone once do_modal()
        // has returned.
        for (int i = 0; i < l->count(); ++i) names.push_back(l->text_at(i));
        EXPECT_EQ(l->cur_sel(), 0);
        EXPECT_EQ(d.text(), "ユーザ理論指定");
        d.list_box(CTheorySelDlg::IDC_LIST)->set_cur_sel(1);
        d.button(ui::id::ok)->click();
    });
    CTheorySelDlg dlg(&frame());
    dlg.m_pTheories = &store;
    result = dlg.do_modal(&frame());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "older1");
    EXPECT_EQ(names[1], "older2");
    EXPECT_EQ(result, ui::id::ok);
    // The list index chosen, 1, is also the index in the store, so the code the dialog leaves
    // behind must be that of the second theory.
    EXPECT_EQ(dlg.m_nCode, store.gettheory(1)->getcode());
    EXPECT_EQ(thconv(), 1);
    // Emptied, the store stays empty: the file is not read again.
    for (int i = store.gettheorycount() - 1; i >= 0; --i)
        delete_complete_theorydata(store.gettheory(i)->getcode(), 0);
    EXPECT_EQ(get_theory_count(), 0);
    // utheoryg.dat is still in the data folder and the store is as empty as at the start; what
    // differs now is THCONV, which is 1.
    EXPECT_EQ(convert_old_theories(), 0);
    EXPECT_EQ(get_theory_count(), 0);
    // No theories: the message and -1.
    folder->boxes.clear();
    CTheorySelDlg none(&frame());
    // The same store object is used again. The dialog therefore has to go by what the database
    // holds now, not by the two theories listed the first time.
    none.m_pTheories = &store;
    // -1 is neither the OK nor the cancel id, so a caller can tell "nothing to choose from" from a
    // dialog the user closed.
    EXPECT_EQ(none.do_modal(&frame()), -1);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, CTheorySelDlg::no_theory_text);
    EXPECT_EQ(none.m_nCode, -1);
}

TEST_F(TheorySelDlg, AStoreWithTheoriesImportsNothingAndClosingLeavesMinusOne) {
    start_desk("thsel_kept");
    {
        // A file that could be imported is there from the start, so the single name found below
        // shows that the theory already stored kept it out.
        std::ofstream out(folder->root / "data" / "utheoryg.dat", std::ios::binary);
        out << old_line("older1", 2);
    }
    int code = store_theory("mine", 1);
    ASSERT_GT(code, 0);
    KTheories store(&program->m_db);
    std::vector<std::string> names;
    desktest::when_open<CTheorySelDlg>([&](CTheorySelDlg& d) {
        ui::ListBox* l = d.list_box(CTheorySelDlg::IDC_LIST);
        for (int i = 0; i < l->count(); ++i) names.push_back(l->text_at(i));
        EXPECT_EQ(static_cast<int>(l->item_data(0)), code);
        // No selection: the warning, and the dialog stays.
        l->set_cur_sel(-1);
        // Emptied just before the click, so that the one box counted below is the one this click
        // raised.
        folder->boxes.clear();
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(d.visible());
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, CTheorySelDlg::choose_text);
        EXPECT_EQ(folder->boxes[0].caption, "ユーザ理論指定");
        d.button(ui::id::cancel)->click();  // 閉じる
    });
    CTheorySelDlg dlg(&frame());
    dlg.m_pTheories = &store;
    EXPECT_EQ(dlg.do_modal(&frame()), ui::id::cancel);
    EXPECT_EQ(dlg.m_nCode, -1);
    EXPECT_EQ(names, std::vector<std::string>{"mine"});
    EXPECT_EQ(get_theory_count(), 1);
    // The flag is set although nothing was imported, so deleting "mine" later would not bring the
    // older file in either.
    EXPECT_EQ(thconv(), 1);
}

// ---------------------------------------------------------------------------
// KaishuRun

class KaishuRun : public BacktestDesk {};

// Compares two runs by the seven totals, the RaceCodes of the hits in order and the ten by four
// table of places. The sizes are asserted first because the loop after them indexes both lists by
// the length of one; a mismatch leaves this function only, and the calling test goes on.
void expect_same_totals(const KKaishu& a, const KKaishu& b) {
    for (int i = 0; i < 7; ++i) EXPECT_EQ(a.total[i], b.total[i]) << i;
    ASSERT_EQ(a.tekiinfo.size(), b.tekiinfo.size());
    for (std::size_t i = 0; i < a.tekiinfo.size(); ++i) EXPECT_EQ(a.tekiinfo[i].code, b.tekiinfo[i].code) << i;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.byplace[r][c], b.byplace[r][c]);
}

TEST_F(KaishuRun, ASeasonTotalsAsTheEngineAloneAndOpensItsWindow) {
    start_desk("kaishu_season");
    int code = store_theory("一項目", 1);
    ASSERT_GT(code, 0);
    CFindFrame* f = season();
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->race_result->getracecount(), 10);
    EXPECT_TRUE(desktest::enabled(frame(), ID_KAISHU));
    bool seen = false;
    std::string bar_text;
    kaishu(
        0,
        [&](CKaishuProgressDlg& p) {
            seen = true;
            EXPECT_EQ(p.text(), "回収率計算実行中");
            EXPECT_EQ(p.item_text(CKaishuProgressDlg::IDC_MESSAGE), "計算しています......");
            EXPECT_EQ(p.button(ui::id::ok)->text(), "中断");
            // Copied while the progress dialog exists and checked after the run, where its end
            // must read " / " and the number of races.
            bar_text = p.item_text(CKaishuProgressDlg::IDC_TIME);
            // One run at a time: 回収率計算 is greyed and refused everywhere.
            EXPECT_TRUE(kaishu_running());
            EXPECT_FALSE(desktest::enabled(frame(), ID_KAISHU));
            int before = static_cast<int>(frame().zq_children().size());
            // This arrives from inside the running calculation's event pump. Greying the command
            // is not enough, because run_command() is called directly; the number of windows must
            // stay the same as well.
            frame().run_command(ID_KAISHU);
            EXPECT_EQ(static_cast<int>(frame().zq_children().size()), before);
            save(p, "progress.png");
        },
        [&](CKaishuDlg& d) { EXPECT_EQ(d.text(), "回収率計算"); });
    // The expectations in the callback count only if it ran, and this flag proves that a progress
    // dialog was shown.
    EXPECT_TRUE(seen);
    EXPECT_NE(bar_text.find(" / " + std::to_string(f->race_result->getracecount())), std::string::npos) << bar_text;
    EXPECT_FALSE(kaishu_running());
    auto opened = results();
    ASSERT_EQ(opened.size(), 1u);
    CKaishuFrame* r = opened[0];
    EXPECT_EQ(r->m_kind, 8);
    EXPECT_EQ(r->m_title, "回収率集計");
    EXPECT_TRUE(r->m_key.empty());
    EXPECT_EQ(r->hit_count, f->hit_count);
    ASSERT_NE(r->m_pKaishu, nullptr);
    // The reference run takes its races from the same search window, so any difference in the
    // totals comes from the way the dialog ran the engine.
    auto k = alone(*f, code);
    expect_same_totals(*r->m_pKaishu, *k);
    EXPECT_EQ(r->m_pKaishu->total[0], std::to_string(f->race_result->getracecount()));
    // One use counted.
    EXPECT_EQ(uses(code), 1);
}

// Three runs from one dialog: stopped by the button, stopped by Esc, then completed. Two theories
// are stored so that the selection under test, index 1, is not the one a fresh list starts with.
TEST_F(KaishuRun, CancelAndEscStopTheRunAndTheDialogKeepsItsObject) {
    start_desk("kaishu_cancel");
    store_theory("first", 1);
    int code = store_theory("second", 1);
    CFindFrame* f = season();
    ASSERT_NE(f, nullptr);
    KKaishu* kept = nullptr;
    int runs = 0;
    desktest::when_open<CKaishuDlg>([&](CKaishuDlg& d) {
        ui::ListBox* l = d.list_box(CTheorySelDlg::IDC_LIST);
        l->set_cur_sel(1);
        // 中断 at the first race.
        std::string race;
        // Such a callback serves a single progress dialog, so each run that is to be stopped
        // registers its own before OK is clicked.
        at_first<CKaishuProgressDlg>([&](CKaishuProgressDlg& p) {
            race = p.item_text(CKaishuProgressDlg::IDC_RACE);
            p.button(ui::id::ok)->click();
        });
        d.button(ui::id::ok)->click();
        EXPECT_FALSE(race.empty());
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(l->cur_sel(), 1);
        ASSERT_NE(d.m_pKaishu, nullptr);
        // Kept only to compare addresses; the dialog owns the object. After the third run the
        // result window holds the same address, so the object passes from the dialog to the window
        // instead of being copied.
        kept = d.m_pKaishu.get();
        // Stopped before the second race.
        EXPECT_EQ(kept->total[0], "") << kept->total[0];
        // Esc the second time.
        bool escaped = false;
        at_first<CKaishuProgressDlg>([&](CKaishuProgressDlg& p) {
            ui::send_message(p.handle(), ui::msg::key_down, ui::vk::escape, 1);
            // Read straight after the key: Esc only sets the cancel flag, and the run stops when
            // it next looks at it. The progress dialog's key handling does not have to unwind the
            // engine itself.
            escaped = kaishu_run_state().cancel == 1;
        });
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(escaped);
        EXPECT_EQ(d.runs(), 2);
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.m_pKaishu.get(), kept);
        // The third goes to its end with the same object.
        d.button(ui::id::ok)->click();
        // Read inside the callback, as the dialog object does not outlive the command.
        runs = d.runs();
    });
    frame().run_command(ID_KAISHU);
    EXPECT_EQ(runs, 3);
    auto opened = results();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->m_pKaishu.get(), kept);
    expect_same_totals(*opened[0]->m_pKaishu, *alone(*f, code));
    // Stopped runs count as uses too: two stopped and one completed make 3, and the alone() run
    // just above adds none.
    EXPECT_EQ(uses(code), 3);
}

TEST_F(KaishuRun, ClosingTheSearchWindowMidRunStopsItFirst) {
    start_desk("kaishu_close_find");
    store_theory("one", 1);
    CFindFrame* f = season();
    ASSERT_NE(f, nullptr);
    // The handle is taken while the window exists. After the close, f may point to a destroyed
    // object, so the checks after the run ask from_handle() and do not touch f.
    const ui::Handle h = f->handle();
    bool asked = false;
    kaishu(0, [&](CKaishuProgressDlg&) {
        asked = true;
        // The close comes in while the engine is still working on this window's race list. It must
        // set the cancel flag and leave the window standing, or the run would return into a
        // destroyed object.
        f->send(ui::msg::close);
        // Still there: it closes once the run has unwound.
        EXPECT_EQ(ui::Window::from_handle(h), f);
        EXPECT_EQ(kaishu_run_state().cancel, 1);
    }, nullptr);
    EXPECT_TRUE(asked);
    // The postponed close comes through the event loop, so it is waited for, 10 seconds at most.
    // The check after it repeats the condition because the wait may also end by running out of
    // time.
    guitest::app().run_until([&] { return ui::Window::from_handle(h) == nullptr; }, 10000);
    EXPECT_EQ(ui::Window::from_handle(h), nullptr);
    // A run stopped this way opens no result window.
    EXPECT_TRUE(results().empty());
    EXPECT_FALSE(kaishu_running());
}

TEST_F(KaishuRun, ClosingTheProgramMidRunStopsItFirst) {
    start_desk("kaishu_close_main");
    store_theory("one", 1);
    CFindFrame* f = season();
    ASSERT_NE(f, nullptr);
    // As with the search window, the handle is kept for the time after the frame is gone, when
    // frame() can no longer be relied on.
    const ui::Handle main = frame().handle();
    kaishu(0, [&](CKaishuProgressDlg&) {
        frame().send(ui::msg::close);
        EXPECT_EQ(ui::Window::from_handle(main), &frame());
    }, nullptr);
    guitest::app().run_until([&] { return ui::Window::from_handle(main) == nullptr; }, 10000);
    EXPECT_EQ(ui::Window::from_handle(main), nullptr);
    EXPECT_FALSE(kaishu_running());
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    std::map<QObject*, int> paints;
    void watch(ui::Window* w) {
        // Watching starts the count at 0, so paints made before this call do not count.
        paints[w->widget()] = 0;
        w->widget()->installEventFilter(this);
    }
    int of(ui::Window* w) { return paints[w->widget()]; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o];
        // False lets the event through to the widget. Returning true would swallow the paint, and
        // the widget would not be drawn at all.
        return false;
    }
};

// Each race shows at once, and only what changed is painted again: the same
// race text or bar position twice paints nothing more.
TEST_F(KaishuRun, EachRaceShowsAtOnceAndOnlyWhatChangedIsPainted) {
    start_desk("kaishu_progress_paint");
    CKaishuProgressDlg dlg(&frame());
    ASSERT_TRUE(dlg.create_modeless(&frame()));
    dlg.progress(CKaishuProgressDlg::IDC_BAR)->set_range(0, 100);
    dlg.show();
    // Shown and painted whole before counting: a late first paint is not
    // the progress's.
    ASSERT_TRUE(guitest::app().run_until(
        [&] { return dlg.widget()->windowHandle() && dlg.widget()->windowHandle()->isExposed(); }, 10000));
    dlg.invalidate(false);
    // The whole dialog is invalidated and painted now, so that no region is left waiting that
    // would later be counted as a paint of the race text or the bar.
    dlg.update();
    guitest::app().process_events();
    // No engine runs in this test. kaishu_progress() finds its dialog and its start time in the
    // shared run state, so the state is filled in by hand as a run would have it.
    KaishuRunState& s = kaishu_run_state();
    s.running = true;
    s.dialog = &dlg;
    s.start_ticks = win::tick_count();
    ui::Window* race = dlg.child(CKaishuProgressDlg::IDC_RACE);
    ui::Window* time = dlg.child(CKaishuProgressDlg::IDC_TIME);
    ui::Window* bar = dlg.child(CKaishuProgressDlg::IDC_BAR);
    ui::Window* message = dlg.child(CKaishuProgressDlg::IDC_MESSAGE);
    PaintCounter counter;
    for (ui::Window* w : {race, time, bar, message}) counter.watch(w);
    // The bar's position is the share of the races in whole percent: 1 of 3 gives 33, 2 gives 66
    // and 3 gives 100. The rows change the race text and the bar separately, to show that neither
    // causes a paint of the other.
    struct Case {
        int position;
        const char* race;
        bool race_changes;
        int bar_pos;
        bool bar_changes;
    };
    const Case cases[] = {{1, "京都1R", true, 33, true},   {1, "京都1R", false, 33, false},
                          {2, "京都1R", false, 66, true},  {2, "京都2R", true, 66, false},
                          {3, "京都3R", true, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " " + u8(c.race));
        const int race_before = counter.of(race), bar_before = counter.of(bar), time_before = counter.of(time);
        // The real clock runs here, so whether the elapsed time has moved on a second is not known
        // beforehand. The old text is kept, and a paint is expected only where the text came out
        // different.
        const std::string time_before_text = time->text();
        std::string text = c.race;
        // The result 1 tells the engine to go on; nothing has set the cancel flag here. No events
        // are processed between this call and the counts, so a paint left to the loop would be
        // missed and the case would fail.
        EXPECT_EQ(kaishu_progress(c.position, 3, text.data()), 1);
        EXPECT_EQ(race->text(), c.race);
        EXPECT_EQ(dlg.progress(CKaishuProgressDlg::IDC_BAR)->pos(), c.bar_pos);
        // A change is painted once before the next race, without waiting
        // for the loop; no change paints nothing.
        EXPECT_EQ(counter.of(race) - race_before, c.race_changes ? 1 : 0);
        EXPECT_EQ(counter.of(bar) - bar_before, c.bar_changes ? 1 : 0);
        EXPECT_EQ(counter.of(time) - time_before, time->text() != time_before_text ? 1 : 0);
        // With one-digit positions and a total of 3 the ending is six characters long, such as " 2
        // / 3".
        EXPECT_EQ(time->text().substr(time->text().size() - 6), " " + std::to_string(c.position) + " / 3");
    }
    EXPECT_EQ(counter.of(message), 0);
    for (ui::Window* w : {race, time, bar, message}) w->widget()->removeEventFilter(&counter);
    // The state is reset before the dialog is destroyed, so that it does not keep a pointer to a
    // dead dialog.
    kaishu_run_state() = KaishuRunState{};
    dlg.destroy();
}

// The dialog's time left over a run of 480 races that grow dearer: 120 of
// 250 ms, 240 of 650 ms, 120 of 2 s. The tick count is fixed and moved by
// each race's time before its report, so nothing waits.
TEST_F(KaishuRun, TheTimeLeftShownIsThePaceOfTheRacesDoneSoFar) {
    start_desk("kaishu_progress_pace");
    CKaishuProgressDlg dlg(&frame());
    ASSERT_TRUE(dlg.create_modeless(&frame()));
    dlg.progress(CKaishuProgressDlg::IDC_BAR)->set_range(0, 100);
    dlg.show();
    const std::uint32_t begin = 0xFFFF0000u;  // the counter wraps within the run
    // The fixed tick count belongs to the whole process. The destructor restores the real one even
    // when an ASSERT in the loop leaves the test early.
    struct RealTicksAfter {
        ~RealTicksAfter() { win::set_fixed_ticks(std::nullopt); }
    } real_after;
    win::set_fixed_ticks(begin);
    KaishuRunState& s = kaishu_run_state();
    s.running = true;
    s.dialog = &dlg;
    // Read after the ticks were fixed, so the run starts at begin exactly and the elapsed time is
    // the plain sum of the races' times.
    s.start_ticks = win::tick_count();
    ui::Window* time = dlg.child(CKaishuProgressDlg::IDC_TIME);
    std::map<int, std::string> shown;
    std::uint32_t at = 0;  // milliseconds into the run at which race p begins
    for (int p = 1; p <= 480; ++p) {
        // The sum wraps to small values once 65536 ms have passed, which race 176 is the first to
        // report: 30000 + 55 × 650 = 65750. The elapsed time stays right only as an unsigned
        // 32-bit difference from the start.
        win::set_fixed_ticks(begin + at);
        std::string race = "中山" + std::to_string((p - 1) % 12 + 1) + "R";
        ASSERT_EQ(kaishu_progress(p, 480, race.data()), 1);
        shown[p] = time->text();
        // Added after the report, because a report marks the beginning of its race. Race 6 is
        // therefore reported at 5 × 250 = 1250 ms, with five races done.
        at += p <= 120 ? 250 : p <= 360 ? 650 : 2000;
    }
    // Race p begins at the sum of the races before it; the time left is
    // that sum times the races left over the races done, rounded to seconds.
    EXPECT_EQ(shown[5], " 0:00:01経過　 5 / 480") << "from the sixth position";
    // 1250 ms for 5, 475 left: 118.75 s.
    EXPECT_EQ(shown[6], " 0:00:01経過　残り 0:01:59　 6 / 480");
    // 30 s for 120, 360 left: 90 s.
    EXPECT_EQ(shown[121], " 0:00:30経過　残り 0:01:30　 121 / 480");
    // 30 s + 120 x 650 ms = 108 s for 240, 240 left: 108 s.
    EXPECT_EQ(shown[241], " 0:01:48経過　残り 0:01:48　 241 / 480");
    // 186 s for 360, 120 left: 62 s.
    EXPECT_EQ(shown[361], " 0:03:06経過　残り 0:01:02　 361 / 480");
    // 186 s + 40 x 2 s = 266 s for 400, 80 left: 53.2 s.
    EXPECT_EQ(shown[401], " 0:04:26経過　残り 0:00:53　 401 / 480");
    // 424 s for 479, 1 left: 0.885 s.
    EXPECT_EQ(shown[480], " 0:07:04経過　残り 0:00:01　 480 / 480");
    EXPECT_TRUE(save(dlg, "kaishu_progress_pace.png"));
    kaishu_run_state() = KaishuRunState{};
    dlg.destroy();
}

TEST_F(KaishuRun, TheStoredTrifectaConditionRunsWithoutADialog) {
    start_desk("kaishu_rkrk");
    CFindFrame* f = season();
    ASSERT_NE(f, nullptr);
    // As the wizard writes it: three one-item theories, a rank a place.
    KKaishuRakuRakuInfo info{};
    for (int j = 0; j < 3; ++j) {
        KTheory t = theory_of("rk", 1);
        info.theory[j] = t.theory;
        info.option[j].value[0] = 1;
    }
    // Writes one stored condition. The section is deleted first so that no value of the call
    // before survives. SIZE and the number of bytes written are separate arguments, but each call
    // here gives them the same value.
    auto store = [&](int size, int write, const void* data, int bytes) {
        win::reg_delete_key(win::profile_section_path("RKRK"));
        win::write_profile_int("RKRK", "SIZE", size);
        win::write_profile_int("RKRK", "WRITE", write);
        win::write_profile_binary("RKRK", "DATA", data, bytes);
    };
    // WRITE 0, or another size: nothing.
    store(1692, 0, &info, 1692);
    frame().run_command(ID_KAISHU2);
    // One byte short, with WRITE set: the size alone must be enough to refuse the record. Both
    // refused commands are checked together by the absence of a result window.
    store(1691, 1, &info, 1691);
    frame().run_command(ID_KAISHU2);
    EXPECT_TRUE(results().empty());
    store(1692, 1, &info, 1692);
    EXPECT_TRUE(desktest::enabled(frame(), ID_KAISHU2));
    bool disabled = false;
    // Registered only now, since the two refused commands open no progress dialog for it to find.
    at_first<CKaishuProgressDlg>([&](CKaishuProgressDlg&) {
        // This command has no choice dialog that would keep the user off the search window, so the
        // window itself is disabled for the run. It must be enabled again afterwards, which is
        // checked below.
        disabled = !f->enabled();
        EXPECT_FALSE(desktest::enabled(frame(), ID_KAISHU2));
    });
    frame().run_command(ID_KAISHU2);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(f->enabled());
    auto opened = results();
    ASSERT_EQ(opened.size(), 1u);
    KKaishu alone_k(&program->m_db);
    int n = f->race_result->getracecount();
    std::string codes = race_codes_of(*f->race_result, n);
    COptionProperty o;
    // The reference run is given the record directly instead of through the registry, so equal
    // totals also show that it came back from there unchanged.
    ASSERT_EQ(alone_k.execrkrk(&info, n, codes.data(), o.m_noUseChiho != 0, o.m_applyFilter != 0), 0);
    expect_same_totals(*opened[0]->m_pKaishu, alone_k);
}

// ---------------------------------------------------------------------------
// KaishuWindow

TEST(KaishuRanks, TheRankCodeDecodedByItsValue) {
    // A code just above 1000000 is a single rank, so 1000003 reads 3. Codes up to 9999 split into
    // two ranks of two digits, 305 into 3 and 5; larger ones split into three, 151617 into 15, 16
    // and 17. 1000000 itself is not a single rank and comes out as 100, 0, 0.
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {{1000003, " 3"},       {1000012, "12"},       {305, " 3- 5"},     {1, " 0- 1"},
                          {9999, "99-99"},       {10203, " 1- 2- 3"},   {151617, "15-16-17"}, {1000000, "100- 0- 0"}};
    for (const Case& c : cases) EXPECT_EQ(kaishu_rank_text(c.code), c.text) << c.code;
    // Six fixed columns come first, then a payout and a rank for each payout j from 0, at 6 + 2j
    // and 7 + 2j. Column 18 is thus payout 7 and column 25 rank 10.
    const char* heads[] = {"日付", "開催", "Ｒ", "レース名", "条件", "距離", "配当１", "ランク１"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kaishu_hit_header(i), heads[i]);
    EXPECT_EQ(kaishu_hit_header(18), "配当７");
    EXPECT_EQ(kaishu_hit_header(20), "配当８");
    EXPECT_EQ(kaishu_hit_header(25), "ランク１０");
}

class KaishuWindow : public BacktestDesk {
protected:
    // Runs the one-item theory over the season to its end and gives the window that opened. Null
    // means that the search or the run produced none, so callers assert on it before use.
    CKaishuFrame* opened_window() {
        store_theory("一項目", 1);
        CFindFrame* f = season();
        if (!f) return nullptr;
        kaishu(0, nullptr, nullptr);
        auto r = results();
        return r.empty() ? nullptr : r[0];
    }
    fs::path pdf(const std::string& name) {
        fs::path p = artefacts() / name;
        // An older file of the same name is removed, so that finding the file after printing
        // proves that this print wrote it. The print path is passed through the environment.
        fs::remove(p);
        setenv("TURFORA_PRINT_PDF", p.c_str(), 1);
        return p;
    }
    void TearDown() override {
        // The variable would outlast the test, and a later print in the same process would go to
        // this test's file.
        unsetenv("TURFORA_PRINT_PDF");
        BacktestDesk::TearDown();
    }
};

TEST_F(KaishuWindow, PanesBreakdownsHitsAndRates) {
    start_desk("kaishu_window");
    CKaishuFrame* r = opened_window();
    ASSERT_NE(r, nullptr);
    KKaishu& k = *r->m_pKaishu;
    CKaishuView* v = r->view();
    ASSERT_NE(v, nullptr);
    r->set_frame_rect({0, 0, 900, 600});
    guitest::app().process_events();
    for (int i = 0; i < CKaishuView::panes; ++i) {
        ASSERT_NE(v->pane(i), nullptr) << i;
        EXPECT_EQ(v->pane(i)->id(), 3357 + i);
        // Only the first pane shows at the start; the others exist but stay hidden until their tab
        // is chosen.
        EXPECT_EQ(v->pane(i)->visible(), i == 0) << i;
    }
    EXPECT_TRUE(save(*r, "kaishu_tab0.png"));
    // A row without races shows empty texts: the world runs at one place.
    int empty_places = 0;
    for (int p = 0; p < 10; ++p)
        if (k.byplace[p][0].empty()) {
            ++empty_places;
            for (int c = 0; c < 4; ++c) EXPECT_EQ(k.byplace[p][c], "");
        }
    EXPECT_GE(empty_places, 9);
    std::vector<std::string> lines;
    kaishu_breakdown_lines(k, 0, lines);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(u8(lines[0]).substr(0, 4), "    ");
    EXPECT_NE(lines[0].find("競馬場"), std::string::npos);
    EXPECT_NE(lines[0].find("クラス別"), std::string::npos);
    EXPECT_EQ(lines[11], "");
    lines.clear();
    kaishu_breakdown_lines(k, 1, lines);
    EXPECT_EQ(lines.size(), 7u);
    lines.clear();
    kaishu_breakdown_lines(k, 2, lines);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_NE(lines[0].find("ダ距離別"), std::string::npos);
    EXPECT_EQ(lines[12].substr(0, 4), "    ");
    EXPECT_NE(lines[12].find("障害"), std::string::npos);
    // The hit grid: one row per hit race, 2m + 6 columns.
    CTfmatrix* g = v->hit_grid();
    const int n = k.gettekicnt();
    EXPECT_EQ(g->GetRowCount(), n + 1);
    int m = 0;
    // The grid is as wide as the hit with the most payouts needs. If that hit has 3, there are 2 ×
    // 3 + 6 = 12 columns, and hits with fewer payouts leave their last cells empty.
    for (int i = 0; i < n; ++i) m = std::max(m, k.get_div_count(i));
    EXPECT_EQ(g->GetColCount(), 2 * m + 6);
    for (int i = 0; i < n; ++i) {
        // Grid row 0 is the header, so hit i is in row i + 1. The cell carries the RaceCode as its
        // data, apart from the caption it shows.
        EXPECT_EQ(g->GetViewDate(i + 1, 0), k.get_tekichucode(i));
        int count = k.get_div_count(i);
        for (int j = 0; j < m; ++j) {
            std::string pay = g->GetViewCaption(i + 1, 6 + 2 * j);
            // A payout below 1 is treated like one that is not there: its cell stays empty even
            // though its index is within the count.
            if (j < count && k.get_divs(i)[j] >= 1) {
                char want[32];
                std::snprintf(want, sizeof want, "%7d円", k.get_divs(i)[j]);
                EXPECT_EQ(pay, want);
                EXPECT_EQ(g->GetViewCaption(i + 1, 7 + 2 * j), kaishu_rank_text(k.get_ranks(i)[j]));
            } else {
                EXPECT_EQ(pay, "");  // fewer payouts: empty cells
            }
        }
    }
    // Tabs show their panes.
    for (int t = 0; t < CKaishuView::panes; ++t) {
        v->select_tab(t);
        for (int i = 0; i < CKaishuView::panes; ++i) EXPECT_EQ(v->pane(i)->visible(), i == t) << t << " " << i;
        EXPECT_TRUE(save(*r, "kaishu_tab" + std::to_string(t) + ".png"));
    }
}

TEST_F(KaishuWindow, AHitClickOpensTheResultAndTheDateHeaderSortsRates) {
    start_desk("kaishu_clicks");
    CKaishuFrame* r = opened_window();
    ASSERT_NE(r, nullptr);
    KKaishu& k = *r->m_pKaishu;
    CKaishuView* v = r->view();
    if (k.gettekicnt() > 0) {
        GridClickInfo info;
        // info.data points into this string, so the string has to live until hit_clicked() has
        // returned.
        std::string code = k.get_tekichucode(0);
        info.row = 1;
        info.col = 3;
        info.caption = "";
        info.data = code.c_str();
        searchtest::opened().clear();
        v->hit_clicked(info);
        ASSERT_EQ(searchtest::opened().size(), 1u);
        EXPECT_EQ(searchtest::opened()[0].code, code);
    }
    CKaishuRateGrid* days = v->rate_grid(0);
    const int n = days->GetRowCount() - 1;
    ASSERT_EQ(n, get_rec_size(k.dayrates));
    auto order = [&] {
        std::vector<std::string> v2;
        for (int i = 1; i <= n; ++i) v2.push_back(days->GetViewCaption(i, 0));
        return v2;
    };
    // The click goes to the header of column 0, but the order it makes is by the number in column
    // 1's data. The sort is therefore checked on these values and not on the dates.
    auto rates = [&] {
        std::vector<int> v2;
        for (int i = 1; i <= n; ++i) v2.push_back(std::atoi(days->GetViewDate(i, 1).c_str()));
        return v2;
    };
    // The order as filled is remembered because the header goes through three states: ascending,
    // descending and, on the third click, this order again.
    const auto filled = order();
    GridClickInfo head;
    head.row = 0;
    head.col = 0;
    head.caption = "";
    head.data = "";
    days->on_clicked(head);
    auto up = rates();
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    days->on_clicked(head);
    auto down = rates();
    // Read backwards, a descending list is ascending, so equal rates side by side are accepted.
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    days->on_clicked(head);
    EXPECT_EQ(order(), filled);
}

// A column put in the middle of a copy of the hit grid's table (before Ｒ):
// every later cell, the payouts' band too, is its own one column on, and
// the clicks follow their columns.
std::optional<GridCell> new_hit_cell(const KaishuHitRow& x, int) { return GridCell{"新" + x.code, "", 0, 0xFFFFFF, 0, 0, 1}; }

TEST_F(KaishuWindow, AColumnInsertedInTheMiddleOfTheHitsLeavesEveryLaterCellItsOwnAndClicksFollow) {
    start_desk("kaishu_insert");
    CKaishuFrame* r = opened_window();
    ASSERT_NE(r, nullptr);
    KKaishu& k = *r->m_pKaishu;
    CKaishuView* v = r->view();
    CTfmatrix& g = *v->hit_grid();
    const int n = k.gettekicnt();
    // Without a hit there would be no later cells to compare and the test would show nothing, so
    // at least one hit with a payout is required.
    ASSERT_GT(n, 0);
    int m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::min(k.get_div_count(i), 10));
    ASSERT_GT(m, 0);
    ASSERT_EQ(g.GetColCount(), 2 * m + 6);
    const desktest::GridCopy was = desktest::copy_grid(g);
    constexpr int at = 2;
    // A copy of the column table is changed, so the program's own table stays as it is for other
    // windows and tests.
    std::vector<KaishuHitColumn> cols(kaishu_hit_columns().begin(), kaishu_hit_columns().end());
    cols.insert(cols.begin() + at, KaishuHitColumn{"新", false, 40, 0, true, false, false, new_hit_cell});
    v->fill_hits(cols);
    // Compares the refilled grid with the copy taken before. From column 2 on, each old column c
    // must now be found at c + 1: Ｒ moves from 2 to 3 and the first payout from 6 to 7.
    desktest::expect_shifted(g, was, at);
    EXPECT_EQ(g.GetCaption(0, 3), "Ｒ");
    EXPECT_EQ(g.GetCaption(0, 7), "配当１");
    EXPECT_EQ(g.GetCaption(0, 8), "ランク１");
    // By the RaceCodes (the race number their last two digits) and the
    // run's first payout of each hit.
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const std::string code = k.get_tekichucode(i);
        ASSERT_EQ(code.size(), 12u);
        EXPECT_EQ(g.GetViewCaption(i + 1, at), "新" + code);
        // Going through a number drops the leading zero: a code ending in 05 must show 5.
        EXPECT_EQ(g.GetViewCaption(i + 1, 3), std::to_string(std::stoi(code.substr(10, 2))));
        if (k.get_div_count(i) > 0 && k.get_divs(i)[0] >= 1) {
            const std::string yen = std::to_string(k.get_divs(i)[0]);
            // The padding to seven places is built by hand, so 1230 becomes three spaces, 1230 and
            // 円. A number of seven digits or more gets no spaces.
            EXPECT_EQ(g.GetViewCaption(i + 1, 7), std::string(yen.size() < 7 ? 7 - yen.size() : 0, ' ') + yen + "円");
        }
    }
    v->select_tab(3);
    EXPECT_TRUE(save(*r, "kaishu_hits_inserted.png"));
    // レース名, now column 4, opens the hit's result; the new column and 条件
    // (now 5) open nothing; Ｒ's header, now 3, sorts it.
    const std::string first = g.GetViewDate(1, 4);
    auto click = [&](int row, int col) {
        // A local copy, because the click record holds only a pointer and needs the text to last
        // through the call.
        const std::string data = g.GetViewDate(row, col);
        GridClickInfo info;
        info.row = row;
        info.col = col;
        info.caption = "";
        info.data = data.c_str();
        v->hit_clicked(info);
    };
    searchtest::opened().clear();
    click(1, at);
    click(1, 5);
    EXPECT_TRUE(searchtest::opened().empty());
    click(1, 4);
    ASSERT_EQ(searchtest::opened().size(), 1u);
    EXPECT_EQ(searchtest::opened()[0].code, first);
    click(0, 3);
    EXPECT_EQ(g.GetSortCol(), 3);
}

TEST_F(KaishuWindow, PrintsTheSummaryAndTheTab) {
    start_desk("kaishu_print");
    CKaishuFrame* r = opened_window();
    ASSERT_NE(r, nullptr);
    // The print command goes to the active child, so the result window has to be in front.
    frame().mdi_activate(r);
    KKaishu& k = *r->m_pKaishu;
    struct Case {
        int tab;
        const char* file;
        const char* want;
        // True where the tab prints its grid through the print job; for the other two tabs the job
        // must hold no grid. A null want means that the tab has no text of its own to look for.
        bool grid;
    };
    const Case cases[] = {{0, "kaishu_tab0.pdf", "適用Ｒ", false},
                          {3, "kaishu_tab3.pdf", "[的中レース一覧]", true},
                          {5, "kaishu_tab5.pdf", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        r->view()->select_tab(c.tab);
        fs::path p = pdf(c.file);
        frame().run_command(ui::cmd::file_print);
        ASSERT_TRUE(fs::exists(p));
        std::string t = guitest::run("pdftotext -layout '" + p.string() + "' - 2>/dev/null");
        for (const char* want : {"回収率集計", "適用理論", "条件一致レース", "回収率"})
            EXPECT_NE(t.find(u8(want)), std::string::npos) << want << "\n" << t;
        EXPECT_NE(t.find(u8(k.condstr[0])), std::string::npos);
        if (c.want) {
            EXPECT_NE(t.find(u8(c.want)), std::string::npos) << c.want << "\n" << t;
        }
        const TextGridPrintJob& job = r->view()->print_job();
        EXPECT_EQ(job.grid != nullptr, c.grid);
        // Tab 5 is a graph, so the 適用Ｒ heading that tab 0 prints must not turn up here. The
        // summary that was checked above is printed with every tab.
        if (c.tab == 5) {
            EXPECT_EQ(t.find(u8("適用Ｒ")), std::string::npos);
        }
    }
    std::vector<std::string> lines;
    r->get_print_lines(lines);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "回収率集計");
    EXPECT_EQ(lines[1], " ");
    char want[128];
    // The race count is set flush right in sixteen places, the same text that total[0] holds.
    std::snprintf(want, sizeof want, "  条件一致レース  : %16s", k.total[0].c_str());
    EXPECT_EQ(lines[3], want);
    EXPECT_EQ(lines[10], " ");
    // The period reads as searched, the earlier day first, though the
    // pickers were set the other way round (season()).
    std::vector<std::string> periods;
    // Only a line with both the range sign and 年 is a period, and exactly one is expected.
    for (const std::string& l : lines)
        if (l.find("～") != std::string::npos && l.find("年") != std::string::npos) periods.push_back(l);
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_NE(periods[0].find(" 2007年12月29日 ～ 2008年01月06日"), std::string::npos) << u8(periods[0]);
}

// ---------------------------------------------------------------------------
// KaishuGraph

TEST(KaishuGraph, ScaleLayoutAndLabels) {
    // The axis ends at (maximum / 1000 + 1) × 100 in whole numbers: 999 gives 100, 1000 gives 200
    // and 10000 gives 1100. The colour is red below 1000, blue below 10000 and magenta from there
    // on.
    struct Case {
        int maximum, axis;
        std::uint32_t color;
    };
    const Case cases[] = {{0, 100, ui::rgb(255, 0, 0)},    {999, 100, ui::rgb(255, 0, 0)},
                          {1000, 200, ui::rgb(0, 0, 255)}, {9999, 1000, ui::rgb(0, 0, 255)},
                          {10000, 1100, ui::rgb(255, 0, 255)}};
    for (const Case& c : cases) {
        int axis = 0;
        std::uint32_t color = 0;
        kaishu_graph_scale(c.maximum, axis, color);
        EXPECT_EQ(axis, c.axis) << c.maximum;
        EXPECT_EQ(color, c.color) << c.maximum;
    }
    // th 12, client 600 × 300, scroll bar 16: h = 300 − 12 − 24 − 16 = 248.
    KaishuGraphLayout g = kaishu_graph_layout(5, 1500, 12, 600, 300, 16);
    ASSERT_TRUE(g.drawable);
    EXPECT_EQ(g.plot_bottom, 300 - (12 + 6 + 16));
    EXPECT_EQ(g.plot_bottom - g.plot_top, 240);
    // Each digit is taken as half the text height wide, so three digits at height 12 need 18
    // pixels.
    EXPECT_EQ(g.label_width, 3 * 12 / 2);  // "200"
    EXPECT_EQ(g.plot_left, 6 + 18);
    // Five points have four gaps between them, each 72 pixels wide at text height 12, so the plot
    // runs from 24 to 312. One point has no gap, which is why its plot has no width but can still
    // be drawn.
    EXPECT_EQ(g.plot_right, g.plot_left + 4 * 72);
    // One point: a plot of no width.
    KaishuGraphLayout one = kaishu_graph_layout(1, 0, 12, 600, 300, 16);
    EXPECT_TRUE(one.drawable);
    EXPECT_EQ(one.plot_right, one.plot_left);
    // Under 100 pixels of plot, or no points: blank.
    EXPECT_FALSE(kaishu_graph_layout(5, 0, 12, 600, 151, 16).drawable);  // h = 99
    EXPECT_TRUE(kaishu_graph_layout(5, 0, 12, 600, 152, 16).drawable);   // h = 100
    EXPECT_FALSE(kaishu_graph_layout(0, 0, 12, 600, 300, 16).drawable);
    // The size of the number decides how it is read: 200801 is a year and a month, 20080105 a
    // year, a month and a day. Months and days are padded with a space. The last case, 1000001, is
    // split as a day: 100, 0 and 1.
    EXPECT_EQ(kaishu_graph_label(200801), "2008/ 1");
    EXPECT_EQ(kaishu_graph_label(20080105), "2008/ 1/ 5");
    EXPECT_EQ(kaishu_graph_label(20081231), "2008/12/31");
    EXPECT_EQ(kaishu_graph_label(1000001), "100/ 0/ 1");
}

TEST_F(KaishuWindow, GraphsPaintTheirSeries) {
    start_desk("kaishu_graph");
    guitest::app();
    // A window of its own on a series of three months.
    void* series = alloc_data(8, 3);
    const std::int32_t pts[3][2] = {{200801, 0}, {200802, 1000}, {200803, 500}};
    for (int i = 0; i < 3; ++i) std::memcpy(get_recat(series, i), pts[i], 8);
    auto w = std::make_unique<CKaishuGraphWnd>();
    ASSERT_TRUE(w->Create(&frame(), ui::ws::child | ui::ws::visible | ui::ws::hscroll | ui::ws::vscroll,
                          ui::ws::ex_client_edge, 3363));
    w->move({0, 0, 500, 300});
    w->set_series(series);
    w->layout();
    ASSERT_TRUE(w->graph_layout().drawable);
    // The largest value is 1000, so the axis ends at 200 and the line is blue by the scale tested
    // above.
    EXPECT_EQ(w->graph_layout().axis_max, 200);
    EXPECT_EQ(w->graph_layout().color, ui::rgb(0, 0, 255));
    w->invalidate();
    guitest::app().process_events();
    w->widget()->repaint();
    ASSERT_EQ(w->painted_points().size(), 3u);
    const KaishuGraphLayout& g = w->graph_layout();
    EXPECT_EQ(w->painted_points()[0].y, g.plot_bottom);  // 0 at the bottom
    // A value is ten times its place on the axis: 1000 stands at 100, half way up an axis that
    // ends at 200.
    EXPECT_EQ(w->painted_points()[1].y, g.plot_bottom - (g.plot_bottom - g.plot_top) / 2);
    EXPECT_TRUE(save(*w, "kaishu_graph.png"));
    // Too low: white, nothing drawn.
    w->move({0, 0, 500, 60});
    // The resize has to reach the window first, since the layout is worked out again from its new
    // height.
    guitest::app().process_events();
    EXPECT_FALSE(w->graph_layout().drawable);
    w->widget()->repaint();
    EXPECT_TRUE(w->painted_points().empty());
    // A season of days is wider than the window: the scroll bar that shows
    // resizes the client and the layout settles (it once recursed for ever).
    void* days = alloc_data(8, 100);
    for (int i = 0; i < 100; ++i) {
        // The days run from 1 to 28 and then start again, so each is a valid date in January. The
        // values 800 to 899 stay below 1000.
        const std::int32_t p[2] = {20080101 + i % 28, 800 + i};
        std::memcpy(get_recat(days, i), p, 8);
    }
    w->move({0, 0, 500, 300});
    w->set_series(days);
    w->layout();
    guitest::app().process_events();
    ASSERT_TRUE(w->graph_layout().drawable);
    EXPECT_TRUE(w->scroll_bar_visible(ui::sb::horz));
    int lo = 0, hi = 0;
    w->scroll_range(ui::sb::horz, lo, hi);
    // The scroll range covers the plot, the width of the axis labels, the left margin twice and
    // five text heights more. With 100 points the plot alone has 99 gaps, far more than 500
    // pixels.
    EXPECT_EQ(hi, w->graph_layout().plot_right - w->graph_layout().plot_left + 5 * w->text_height() +
                      2 * w->graph_layout().left_margin + w->graph_layout().label_width);
    w->widget()->repaint();
    EXPECT_EQ(w->painted_points().size(), 100u);
    EXPECT_TRUE(save(*w, "kaishu_graph_days.png"));
    // The window was given pointers to the series, so it is destroyed before the blocks are
    // released.
    w->destroy();
    release_data(days);
    release_data(series);
}

}  // namespace
