// The run: every line through the engine as exec and setkaime give it, the
// order and blocks of the results, the bet lines, a cancel before a line
// and a line whose theory is gone.
#include "batch_env.h"
#include "tfbatch/progress.h"
#include "tflogic/theory.h"

namespace batchtest {
namespace {

class BatchRun : public BatchTest {
protected:
    // Builds a run line without the dialog. A line names its theory by position in the list, so
    // the theory's code is looked up first; a code that is not there leaves -1 and fails the
    // check.
    RunLine line(const std::string& race, int code, int kind) {
        KTheories& t = theories();
        int position = -1;
        for (int i = 0; i < t.gettheorycount(); ++i)
            if (t.gettheory(i)->getcode() == code) position = i;
        EXPECT_GE(position, 0);
        return make_line(race_of(race), 1, t, position, kind);
    }
    // The list is loaded at first use and then kept for the whole test. The positions stored in
    // the lines are valid only for the list that run_lines receives, so both must come from here.
    KTheories& theories() {
        if (!theories_) {
            theories_ = std::make_unique<KTheories>(&db_);
            theories_->search();
        }
        return *theories_;
    }
    RunOptions options() {
        // The options are built anew at each call, so settings a test has stored with
        // RegOptionValue before the call take effect.
        COptionProperty o;
        return run_options(o);
    }
    int uses(int code) {
        void* m = get_zqtheory_m(code, 0);
        // The count is read before the data is released. Anything but exactly one record gives -1,
        // which cannot be mistaken for a theory that was never used.
        int n = get_rec_size(m) == 1 ? static_cast<const _tagTHEORYMREC*>(m)->UCOUNT : -1;
        release_data(m);
        return n;
    }
    std::unique_ptr<KTheories> theories_;
};

PredictionResult bare_result(const char* code, int position, int kind) {
    // Name, label, bets and ranks stay zero, so the tests below see nothing but what they set
    // themselves.
    PredictionResult r{};
    std::memcpy(r.racecode, code, 12);
    r.position = position;
    r.kind = kind;
    return r;
}

TEST(BatchRunKey, TwentyBytesDatePlaceRacePositionKind) {
    // The key puts the date first, although the code starts with the place: 052006122302 at
    // position 7 with kind 3 becomes 20061223, 05, 02, 00007 and 3. Fixed widths with leading
    // zeros make the order of the text the order of the numbers.
    EXPECT_EQ(result_key(bare_result("052006122302", 7, 3)), "20061223050200007" "3");
    EXPECT_EQ(result_key(bare_result("002004010312", 12345, 7)), "20040103001212345" "7");
    // Each part decides before the next: the date, then the place, the
    // race, the position and the kind.
    struct Row {
        const char* a;
        int pa, ka;
        const char* b;
        int pb, kb;
    } rows[] = {
        {"092004010301", 9, 7, "002004010401", 0, 0},  // earlier date first, whatever the place
        {"002004010312", 9, 7, "012004010301", 0, 0},  // place before race
        {"002004010301", 9, 7, "002004010302", 0, 0},  // race before position
        {"002004010301", 1, 7, "002004010301", 2, 0},  // position before kind
        {"002004010301", 1, 2, "002004010301", 1, 3},
    };
    // In most rows the smaller key has the larger later parts, so a comparison that weighed the
    // parts in another order would fail. Both directions are checked, and just the sign counts.
    for (const Row& r : rows) {
        PredictionResult a = bare_result(r.a, r.pa, r.ka), b = bare_result(r.b, r.pb, r.kb);
        EXPECT_LT(compare_results(&a, &b), 0) << r.a << " " << r.b;
        EXPECT_GT(compare_results(&b, &a), 0);
    }
    PredictionResult x = bare_result("002004010301", 1, 1), y = x;
    EXPECT_EQ(compare_results(&x, &y), 0);
}

TEST(BatchRunBlocks, SixResultsOfOneRaceMakeTwoBlocks) {
    std::vector<PredictionResult> v;
    for (int i = 0; i < 6; ++i) v.push_back(bare_result("052006122301", i, 0));
    v.push_back(bare_result("052006122302", 0, 0));
    // Blocks point into the vector, so it must be complete before they are made; a later push_back
    // could move the results. A block ends after five results or where the race changes.
    auto blocks = make_blocks(v);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 5u);
    EXPECT_EQ(blocks[1].size(), 1u);
    EXPECT_EQ(blocks[1][0]->position, 5);
    EXPECT_EQ(blocks[2].size(), 1u);
}

TEST(BatchRunBetLines, OneLinePerBetWithZeroAmount) {
    PredictionResult t = bare_result("052006122301", 0, tansho);
    t.count = 1;
    t.bets[0] = 7;
    PredictionResult q = bare_result("052006122301", 0, sanrentan);
    q.count = 1;
    q.bets[0] = 30112;
    PredictionResult w = bare_result("052006122301", 0, wakuren);
    w.count = 2;
    w.bets[0] = 36;
    w.bets[1] = 88;
    PredictionResult u = bare_result("052006122301", 0, umaren);
    u.count = 1;
    u.bets[0] = 312;
    std::vector<PredictionResult> v{t, q, w, u};
    const std::string race = "052006122301";
    // A line is the race code, the kind as one digit, three two-digit numbers and a four-digit
    // amount. Bracket bets are packed in base 10, so 36 is 3 and 6; the others use base 100, so
    // 30112 is 03, 01, 12. Unused places are 00, and the result with two bets gives two lines.
    EXPECT_EQ(make_bet_lines(v), (std::vector<std::string>{race + "0" + "070000" + "0000", race + "7" + "030112" + "0000",
                                                             race + "2" + "030600" + "0000", race + "2" + "080800" + "0000",
                                                             race + "3" + "031200" + "0000"}));
    // The summary of the same results.
    const std::string s = make_summary(std::span<const PredictionResult>(v.data(), 1));
    // The result has neither a label nor a theory name, so the summary opens with two empty lines.
    EXPECT_EQ(s, "\r\n\r\n買目=単勝\r\n7 \r\n---\r\n");
}

TEST_F(BatchRun, ResultsAreWhatExecAndSetkaimeGive) {
    std::vector<RunLine> lines;
    for (const std::string& race : {race_2006_8, race_2006_9})
        for (int code : {theory_a_, theory_b_})
            for (int kind : {umaren, tansho, sanrentan, wakuren}) lines.push_back(line(race, code, kind));
    Products p;
    RunOutcome out = run_lines(db_, theories(), lines, options(), p);
    ASSERT_EQ(out.end, RunEnd::done);
    ASSERT_EQ(p.results.size(), static_cast<int>(lines.size()));
    int with_bets = 0;
    for (const PredictionResult& r : p.results.span()) {
        const int code = theories().gettheory(r.position)->getcode();
        // The expected values come from running the same theory, race and kind directly, outside
        // run_lines. Since the results have been sorted, each is matched by its own fields and not
        // by its place among the lines.
        Direct want = direct(db_, code, std::string(r.racecode, 12), r.kind);
        // A result holds at most 128 bets, so the direct list is cut to that length before
        // comparing.
        EXPECT_EQ(std::vector<int>(r.bets, r.bets + r.count), std::vector<int>(want.bets.begin(), want.bets.begin() + std::min<std::size_t>(want.bets.size(), 128))) << r.kind;
        EXPECT_EQ(std::vector<int>(r.ranks, r.ranks + 128), want.ranks);
        with_bets += r.count > 0;
    }
    EXPECT_GT(with_bets, 0) << "the theories make bets";
    // The results stand in key order; each line's use is counted.
    for (int i = 1; i < p.results.size(); ++i)
        EXPECT_LE(compare_results(&p.results.data()[i - 1], &p.results.data()[i]), 0);
    // Theory A has two races with four kinds each, so eight lines.
    EXPECT_EQ(uses(theory_a_), 8);
    EXPECT_FALSE(p.report.empty());
    EXPECT_TRUE(p.tipster.empty()) << "only with USEMLMODE";
    EXPECT_EQ(p.rank_list.substr(0, 8), std::to_string(options().today));
}

// A formation of eight by eight by eight ranks makes 336 trifecta bets:
// the result keeps the first 128 and says 128, so no product reads past
// them.
TEST_F(BatchRun, MoreBetsThanTheResultHoldsKeepTheFirst128) {
    {
        COptionProperty o;
        KTheoryOption& t = o.m_kaimeNewt[5];
        t.method = 0;
        // The first eight ranks are allowed in all three places. A bet needs three different
        // runners, which leaves 8 * 7 * 6 = 336.
        for (int i = 0; i < 18; ++i) t.firstflags[i] = t.secondflags[i] = t.thirdflags[i] = i < 8 ? 1 : 0;
        // The setting must be stored before the direct evaluation and the run, since both are
        // expected to work with it.
        ASSERT_TRUE(o.RegOptionValue());
    }
    Direct want = direct(db_, theory_a_, race_2006_9, sanrentan);
    // This stops the test if there are fewer than 128 bets; the range taken from the direct list
    // below would otherwise run past its end.
    ASSERT_GT(want.bets.size(), 127u);
    std::vector<RunLine> lines{line(race_2006_9, theory_a_, sanrentan)};
    Products p;
    ASSERT_EQ(run_lines(db_, theories(), lines, options(), p).end, RunEnd::done);
    const PredictionResult& r = p.results.data()[0];
    EXPECT_EQ(r.count, 128);
    EXPECT_EQ(std::vector<int>(r.bets, r.bets + 128), std::vector<int>(want.bets.begin(), want.bets.begin() + 128));
    EXPECT_EQ(p.bet_lines.size(), 128u);
}

TEST_F(BatchRun, SixLinesOfOneRaceMakeTwoBlocksAndTwoRecords) {
    std::vector<RunLine> lines;
    for (int code : {theory_a_, theory_b_, theory_c_})
        for (int kind : {umaren, wide}) lines.push_back(line(race_2006_8, code, kind));
    Products p;
    ASSERT_EQ(run_lines(db_, theories(), lines, options(), p).end, RunEnd::done);
    ASSERT_EQ(p.records.size(), 2);
    // Three theories with two kinds each make six results. The first record takes five, and the
    // sixth gets a record of its own for the same race.
    EXPECT_EQ(p.records.data()[0].THEORIES, 5);
    EXPECT_EQ(p.records.data()[1].THEORIES, 1);
    EXPECT_EQ(std::string(p.records.data()[1].RACECD, 12), race_2006_8);
    // The report has two blocks of the same race.
    std::size_t headers = 0;
    for (std::size_t at = 0; (at = p.report.find("枠 馬     馬名", at)) != std::string::npos; ++at) ++headers;
    EXPECT_EQ(headers, 2u);
}

TEST_F(BatchRun, AProgressThatSaysStopEndsBeforeTheNextLine) {
    std::vector<RunLine> lines{line(race_2006_8, theory_a_, umaren), line(race_2006_8, theory_b_, umaren)};
    Products p;
    std::vector<int> asked;
    // The callback is asked before each line, with positions counted from 1, and returning false
    // ends the run.
    RunOutcome out = run_lines(db_, theories(), lines, options(), p, [&](int pos, int, const std::string&) {
        asked.push_back(pos);
        return pos < 2;
    });
    EXPECT_EQ(out.end, RunEnd::cancelled);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    // The first line had been evaluated when the stop came: its use stays counted although its
    // result is thrown away.
    EXPECT_EQ(uses(theory_a_), 1);
    EXPECT_EQ(uses(theory_b_), 0) << "line 2 was not evaluated";
    EXPECT_TRUE(p.results.empty());
}

// "中断" pressed while the second line's text shows stops the run before
// that line; the outputs stay off and the window's cancel flag is cleared
// by the next run.
TEST_F(BatchRun, CancelInTheProgressWindowBeforeLineTwo) {
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_, theory_b_}, umaren);
    const std::string second = line_texts(1)[1] + "を" + line_texts(2)[1] + "で予想しています。";
    std::vector<std::string> seen;
    auto* timer = new QTimer;
    // The click on OK returns when the run is over, so the cancel has to come from inside it. A
    // timer with interval 0 fires whenever the run lets events through.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [&] {
        ui::Dialog* w = progress_window();
        if (!w) return;
        seen.push_back(w->item_text(IDC_PROGRESS_TEXT));
        // The click waits for the exact text of the second line, so the first is certain to have
        // been evaluated. A disabled button would ignore it.
        if (seen.back() == second && w->button(IDC_PROGRESS_CANCEL)->enabled()) w->button(IDC_PROGRESS_CANCEL)->click();
    });
    timer->start();
    dlg().button(ui::id::ok)->click();
    // The handler uses local variables by reference, so the timer is stopped and deleted before
    // the test goes on to the next run.
    timer->stop();
    delete timer;
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(uses(theory_a_), 1);
    EXPECT_EQ(uses(theory_b_), 0);
    EXPECT_FALSE(dlg().has_results());
    for (int id : {IDC_SEND, IDC_SHOW_RESULT, IDC_PRINT, IDC_BET_FILE}) EXPECT_FALSE(on(id)) << id;
    EXPECT_TRUE(dlg().enabled()) << "the owner is enabled again";
    EXPECT_TRUE(boxes_.texts().empty()) << "a cancel says nothing";
    dlg().button(ui::id::ok)->click();
    EXPECT_TRUE(dlg().has_results()) << "the next run starts with the flag cleared";
}

// The run and the print disable the dialog under their progress windows;
// active again, it gives the keyboard back to the control that had it
// (the lines, then 印刷), not to its first control.
TEST_F(BatchRun, AfterTheRunAndThePrintTheKeyboardIsWhereItWas) {
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_}, umaren);
    auto active_again = [&] {
        // Focus is given back when the window becomes active, so the test activates it itself and
        // lets the events through before it looks.
        QApplication::setActiveWindow(dlg().widget());
        guitest::app().process_events();
    };
    active_again();
    ui::ListView* run_lines = dlg().list_view(IDC_LINES);
    run_lines->set_focus();
    dlg().button(ui::id::ok)->click();
    ASSERT_TRUE(dlg().has_results());
    active_again();
    EXPECT_EQ(ui::Window::focus(), run_lines);
    const fs::path pdf = root_ / "sheet.pdf";
    // With this variable set, the print goes to the named file. It is removed right after the
    // click so that later tests do not inherit it.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    ui::Window* print = dlg().item(IDC_PRINT);
    print->set_focus();
    click(IDC_PRINT);
    unsetenv("TURFORA_PRINT_PDF");
    EXPECT_TRUE(fs::exists(pdf));
    active_again();
    EXPECT_EQ(ui::Window::focus(), print);
}

TEST_F(BatchRun, ALineWhoseTheoryIsGoneFailsTheRunAndTurnsTheOutputsOff) {
    open_dialog();
    add_lines("20061223", 0, {1}, {theory_a_, theory_b_}, umaren);
    dlg().button(ui::id::ok)->click();
    // The first run succeeds and turns the outputs on; without that, finding them off at the end
    // would prove nothing.
    ASSERT_TRUE(on(IDC_SHOW_RESULT));
    KTheories store(&db_);
    store.search();
    ASSERT_EQ(store.deletetheory(theory_b_), 0);
    // The theory was deleted through a separate list, so the dialog must be told to read its own
    // again. The line for theory B stays in the dialog and now refers to a theory that no longer
    // exists.
    dlg().send(WM_REFILL_THEORIES);
    dlg().button(ui::id::ok)->click();
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"予想に失敗しました。"});
    EXPECT_FALSE(dlg().has_results());
    for (int id : {IDC_SEND, IDC_SHOW_RESULT, IDC_PRINT, IDC_BET_FILE}) EXPECT_FALSE(on(id)) << id;
    // The failure path must close the progress window too, or the dialog under it would stay
    // disabled.
    EXPECT_EQ(progress_window(), nullptr);
}

}  // namespace
}  // namespace batchtest
