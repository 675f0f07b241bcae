// The automatic series on the sample world: weights by run, saves into the
// store with their titles and marks, the end by saves, a store that refuses
// writes, and a pause that an abort ends at once.
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <string>
#include <vector>

#include "build_env.h"
#include "tfbuild/dialogs.h"
#include "tfbuild/rules.h"

using namespace buildtest;
using namespace tfbuild;

namespace {

// Drives the automatic series through its settings dialog and checks what the builder ran, saved
// and reported. A test opens a builder with ready(), sets hooks on its watched maker if the user
// is to act during a run, and calls start() with a Series. start() returns when the series has
// ended, so the recorded weights, the counters and the store can be read straight after it.
// close() then ends the builder, unless the series has already closed it.
struct Series {
    int end_runs = 1;  // 1: after `loop` runs, 0: after `sthc` saves
    int loop = 1;
    int sthc = 0;
    int param = IDC_PARAM_KEEP;
    int rule = 4;
    int thk = 99999;  // rule 4 saves nothing
    int sleep = 0;
    std::string name = "自動作成";
};

// Starts a series through "自動運転" with these settings.
void start(CMthDlg& d, const Series& s) {
    // The handler has to be registered before the click below, because that click opens the dialog
    // and runs the series before it returns.
    when_open<CAutoRunDlg>([s](CAutoRunDlg& a) {
        a.button(s.end_runs ? IDC_END_RUNS : IDC_END_SAVES)->click();
        a.set_item_text(IDC_AUTO_LOOP, std::to_string(s.loop));
        a.set_item_text(IDC_AUTO_STHC, std::to_string(s.sthc));
        a.button(s.param)->click();
        // The ids of the save rules follow one another, so the rule number is an offset: 0 always
        // saves, 4 compares with the threshold in IDC_AUTO_THK.
        a.button(IDC_SAVE_ALWAYS + s.rule)->click();
        a.set_item_text(IDC_AUTO_THK, std::to_string(s.thk));
        a.set_item_text(IDC_AUTO_SLEEP, std::to_string(s.sleep));
        a.set_item_text(IDC_AUTO_NAME, s.name);
        a.button(ui::id::ok)->click();
    });
    d.button(IDC_AUTORUN)->click();
}

// The slider positions of the runs, from the return-rate weights.
std::vector<int> positions(const WatchedMaker& m) {
    // The slider runs from 0 to 200 and the weight from 0 to 1, so 0.95 is position 190. Rounding
    // matters: a product a hair below 190 would be cut to 189 by a plain cast.
    std::vector<int> out;
    for (auto [hit, ret] : m.weights) out.push_back(static_cast<int>(std::lround(ret * 200)));
    return out;
}

class BuildAutoRun : public BuildTest {
protected:
    // A seed of 0 means that the builder's generator is left as it is, so 0 itself cannot be asked
    // for.
    WatchedBuilder* ready(std::uint32_t seed = 0) {
        WatchedBuilder* d = open_builder();
        if (seed) d->setseed(seed);
        load_ranks(*d);
        d->set_item_text(IDC_LOOPCNT, "1");
        return d;
    }
    // Queues a yes for the question about an unsaved theory before cancelling. The builder deletes
    // itself with its window, so d must not be used afterwards.
    void close(CMthDlg* d) {
        boxes_.answers = {win::id_yes};
        d->button(ui::id::cancel)->click();
    }
};

TEST_F(BuildAutoRun, TwentyLinearRunsStepByTen) {
    WatchedBuilder* d = ready();
    Series s;
    s.loop = 20;
    s.param = IDC_PARAM_LINEAR;
    start(*d, s);
    std::vector<int> expected;
    // Twenty runs split the 200 positions into steps of 10 from 0, so the last run stands at 190
    // and 200 is not reached. 190/200 gives the 95 and 5 shown as weights.
    for (int i = 0; i < 20; ++i) expected.push_back(10 * i);
    EXPECT_EQ(positions(*d->maker), expected);
    EXPECT_EQ(d->maker->execs, 20);
    EXPECT_EQ(d->m_runCount, 20);
    EXPECT_EQ(d->track_bar(IDC_RATIO)->pos(), 190) << "the slider shows the last run's";
    EXPECT_EQ(d->item_text(IDC_RETWEIGHT), "95");
    EXPECT_EQ(d->item_text(IDC_HITWEIGHT), "5");
    EXPECT_FALSE(shown(*d, IDC_SERIES));
    EXPECT_FALSE(shown(*d, IDC_LINE2));
    close(d);
}

TEST_F(BuildAutoRun, AnEndCountOfOneGoesToTheEnd) {
    WatchedBuilder* d = ready();
    Series s;
    s.end_runs = 0;
    s.sthc = 1;  // never reached: rule 4 saves nothing
    s.param = IDC_PARAM_LINEAR;
    // No save ever comes, so this abort in the third run is what ends the series; without it
    // start() would not return.
    d->maker->in_exec = [d](int exec, int) {
        if (exec == 3) d->button(IDC_ABORT)->click();
    };
    start(*d, s);
    // A count of one makes the step the whole slider, and the third run stays at 200 instead of
    // going past the end.
    EXPECT_EQ(positions(*d->maker), (std::vector<int>{0, 200, 200}));
    EXPECT_EQ(d->m_autoRun, 0);
    close(d);
}

TEST_F(BuildAutoRun, SeededRandomPositionsStayOnTheSliderAndRepeat) {
    std::vector<int> first;
    for (int round = 0; round < 2; ++round) {
        WatchedBuilder* d = ready(2718);
        Series s;
        s.loop = 6;
        s.param = IDC_PARAM_RANDOM;
        start(*d, s);
        std::vector<int> p = positions(*d->maker);
        ASSERT_EQ(p.size(), 6u);
        for (int x : p) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 200);
        }
        // The draws of the builder's generator, seeded as the dialog was.
        KMakerRandom r;
        // The six positions must be the first six draws after seeding, so any other draw from the
        // builder's generator before or between the runs would break the match. The genetic
        // builder has a seed of its own.
        r.seed(2718);
        std::vector<int> expected;
        for (int i = 0; i < 6; ++i) expected.push_back(random_position(r));
        EXPECT_EQ(p, expected);
        if (round == 0) first = p;
        else EXPECT_EQ(p, first) << "the same seed, the same weights";
        close(d);
    }
}

TEST_F(BuildAutoRun, ASavedTheoryIsTitledMarkedAndReported) {
    UserConnection user;
    WatchedBuilder* d = ready();
    Series s;
    s.rule = 0;
    start(*d, s);
    ASSERT_EQ(host_.saved.size(), 1u);
    const std::string code = std::to_string(host_.saved[0]);
    // The title is the series name, the number of the save, and the hit and return rates cut to
    // whole numbers.
    const std::string title = format("自動作成1(%d-%d)", static_cast<int>(d->m_hitRate), static_cast<int>(d->m_returnRate));
    EXPECT_EQ(user.rows("select UID, NAME from ZQTHEORY where CODE=" + code), std::vector<std::string>{"autocrat|" + title});
    EXPECT_EQ(user.rows("select b.NAME from ZQTHCATEGORIES a, ZQTHCATEGORY b where a.CNO=b.CNO and a.CODE=" + code),
              std::vector<std::string>{"最適理論"})
        << "only the builder's category: no link to 旧理論";
    EXPECT_EQ(user.rows("select count(*) from ZQTHITEMS where CODE=" + code), std::vector<std::string>{"10"});
    EXPECT_EQ(d->item_text(IDC_LINE1), "[ 1]件の理論が保存されました.");
    EXPECT_EQ(d->m_savedCount, 1);
    EXPECT_EQ(d->m_unsaved, 0);
    // Boxes of the series itself are forgotten here, so that the check covers the cancel alone.
    boxes_.seen.clear();
    d->button(ui::id::cancel)->click();
    EXPECT_TRUE(boxes_.seen.empty()) << "nothing left unsaved";
    // The closing message is posted to the host, so it is recorded only once pending events are
    // processed.
    settle();
    EXPECT_EQ(host_.closed, std::vector<ui::WParam>{1});
}

TEST_F(BuildAutoRun, EndingBySavesStopsAfterThatMany) {
    UserConnection user;
    WatchedBuilder* d = ready();
    Series s;
    s.end_runs = 0;
    s.sthc = 2;
    s.loop = 1;  // not the end rule here
    s.rule = 0;
    s.name = "朝";
    start(*d, s);
    // Rule 0 saves after every run, so two saves take two runs, although loop is 1.
    EXPECT_EQ(d->maker->execs, 2);
    ASSERT_EQ(host_.saved.size(), 2u);
    std::vector<std::string> names;
    for (auto code : host_.saved) names.push_back(user.rows("select NAME from ZQTHEORY where CODE=" + std::to_string(code))[0]);
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rates open.
    EXPECT_EQ(names[0].rfind("朝1(", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("朝2(", 0), 0u) << names[1];
    EXPECT_EQ(d->item_text(IDC_LINE1), "[ 2]件の理論が保存されました.");
    close(d);
}

TEST_F(BuildAutoRun, AStoreThatRefusesWritesCountsNothing) {
    UserConnection user;
    WatchedBuilder* d = ready();
    const std::vector<std::string> before = user.store();
    // SQLite then refuses writes on this connection but still answers reads. It is lifted after
    // the series so that closing the builder meets a normal store.
    user.exec("PRAGMA query_only = 1");
    Series s;
    s.loop = 2;
    s.rule = 0;
    start(*d, s);
    user.exec("PRAGMA query_only = 0");
    EXPECT_EQ(d->maker->execs, 2) << "the series goes on";
    EXPECT_EQ(d->m_savedCount, 0);
    EXPECT_TRUE(host_.saved.empty()) << "nothing reported";
    EXPECT_EQ(d->item_text(IDC_LINE1), "理論を保存できませんでした。保存されずに続けます。");
    EXPECT_EQ(user.store(), before);
    // Two runs failed to save and the value is still 1, so it does not add up the failures.
    EXPECT_EQ(d->m_unsaved, 1);
    close(d);
}

TEST_F(BuildAutoRun, AnAbortEndsAPauseAtOnce) {
    WatchedBuilder* d = ready();
    Series s;
    s.loop = 3;
    s.sleep = 2000;
    QElapsedTimer clock;
    d->maker->in_exec = [d](int exec, int) {
        // Once the first run has ended, in its pauses.
        if (exec == 1) QTimer::singleShot(300, [d] { d->button(IDC_ABORT)->click(); });
    };
    clock.start();
    start(*d, s);
    // The limit is in milliseconds: 30 s is generous for a slow machine and still far below the
    // pause.
    EXPECT_LT(clock.elapsed(), 30000) << "not the 2000 s of the pause";
    EXPECT_EQ(d->maker->execs, 1);
    EXPECT_EQ(d->m_autoRun, 0);
    EXPECT_FALSE(shown(*d, IDC_ABORT));
    EXPECT_TRUE(on(*d, IDC_EXEC));
    close(d);
}

TEST_F(BuildAutoRun, EndOfProcessingOptionsCloseTheBuilderAfterAWholeSeries) {
    struct Case {
        const char* key;
        bool abort;
        bool closes;
    } cases[] = {{"APPEND", false, true}, {"WINEND", false, true}, {"APPEND", true, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.key ? c.key : "none") << (c.abort ? ", aborted" : ""));
        // A null key removes the whole section, so an option set by the previous case does not
        // carry over.
        win::write_profile_string("OPTION", nullptr, nullptr);
        if (c.key) win::write_profile_int("OPTION", c.key, 1);
        host_.closed.clear();
        boxes_.seen.clear();
        WatchedBuilder* d = ready();
        if (c.abort) d->maker->in_exec = [d](int, int) { d->button(IDC_ABORT)->click(); };
        // The counter is shared by all builders and never reset, so the case compares it with its
        // value from before the series.
        const int deleted = WatchedBuilder::deleted;
        Series s;
        s.loop = 1;
        s.rule = 0;
        start(*d, s);
        settle();
        EXPECT_TRUE(boxes_.seen.empty());
        // If the builder closed itself, d is dangling, so this branch looks at the static counter
        // and the host alone.
        if (c.closes) {
            EXPECT_EQ(WatchedBuilder::deleted, deleted + 1);
            EXPECT_EQ(host_.closed, std::vector<ui::WParam>{1}) << "the host applies its end of processing";
        } else {
            EXPECT_EQ(WatchedBuilder::deleted, deleted);
            EXPECT_TRUE(host_.closed.empty());
            close(d);
            // Delivers the closing message now; left pending, it would land in the next case after
            // host_.closed was cleared.
            settle();
        }
    }
}

TEST_F(BuildAutoRun, ARunningSeriesOnScreen) {
    WatchedBuilder* d = ready(99);
    Series s;
    s.loop = 3;
    s.param = IDC_PARAM_RANDOM;
    // The hook runs inside the second run, the only time to see the controls of a running series.
    // The fixed seed makes the weights in the saved picture repeat.
    d->maker->in_exec = [this, d](int exec, int) {
        if (exec != 2) return;
        EXPECT_TRUE(shown(*d, IDC_SERIES));
        EXPECT_TRUE(shown(*d, IDC_LINE2));
        EXPECT_TRUE(shown(*d, IDC_ABORT));
        d->widget()->grab().save(QString::fromStdString((guitest::artefact_dir("build") / "running.png").string()));
    };
    start(*d, s);
    EXPECT_EQ(d->maker->execs, 3);
    close(d);
}

}  // namespace
