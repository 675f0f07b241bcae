// A day of the sample season through the evaluator: items 1 to 6 on every
// race of the season's last day, the best times checked against the world
// model the databases were registered from, and a quinella box whose hits
// must agree with the payouts the database holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "core_world.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryOption.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race.h"
#include "win/path.h"
#include "world_model.h"

namespace {

TEST(TheoryTime, ASampleSeasonDay) {
    const tfworld::World& w = coretest::world_model();
    auto root = coretest::results_only_copy("theory-day");
    ZOrivuDI di;
    ASSERT_TRUE(di.init(win::from_fs_path(root / "data")));

    int last = 0;
    // Dates are plain integers here, so the largest is the season's last day.
    for (const tfworld::Race& r : w.races) last = std::max(last, r.date);
    KTheory theory;
    char name[] = "time";
    theory.settitle(name);
    theory.additem(1, 20, 0, 3);
    theory.additem(2, 20, 0, 0);
    theory.additem(3, 15, 200, 3);
    theory.additem(4, 15, 200, 3);
    theory.additem(5, 15, 200, 3);
    theory.additem(6, 15, 0, 3);
    KTheoryOption options[6] = {};
    // Each option record carries its own size, set before the array is handed to setkaime.
    for (KTheoryOption& o : options) o.size = sizeof o;
    options[0].method = 0;
    options[0].boxfirst = 1;
    options[0].boxsize = 5;

    KCalcTheory calc(&di);
    // The reference is taken once and read after each exec, so its contents are those of the
    // latest race evaluated.
    KTheoryResult& res = *calc.getresult();
    int races = 0, ranked = 0, hits = 0;
    for (const tfworld::Race& race : w.races) {
        if (race.date != last) continue;
        std::string code = race.race_code();
        SCOPED_TRACE(code);
        ASSERT_EQ(calc.exec(&theory, code, false, false, 0, 0, nullptr, false), 0);
        ++races;
        int n = static_cast<int>(race.runners.size());
        ASSERT_EQ(calc.tosu, n);
        ASSERT_EQ(res.tosu, n);

        // Item 2: the best time at the distance on the surface before the day.
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = w.runners[static_cast<size_t>(race.runners[static_cast<size_t>(i)])];
            int best = INT_MAX, taken = 0, sum = 0;
            const std::vector<int>& runs = w.horses[static_cast<size_t>(ru.horse)].runs;
            // Walks the runs from the newest back. The best time looks at all that qualify, while
            // the mean stops adding after three.
            for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
                const tfworld::Runner& past = w.runners[static_cast<size_t>(*it)];
                const tfworld::Race& pr = w.races[static_cast<size_t>(past.race)];
                // Dropping runs dated on or after the race day keeps out the race itself, whose
                // result is already in the world; a time of 0 counts as no time.
                if (pr.date >= race.date || pr.surface != race.surface || pr.distance != race.distance ||
                    !past.time10)
                    continue;
                best = std::min(best, past.time10);
                if (taken < 3) sum += past.time10, ++taken;
            }
            // Item 1: the mean of the latest three.
            std::string mean;
            if (taken) {
                // Times are in tenths of a second and shown with minutes in the thousands. A sum
                // of 2504 over three runs gives 834.67: t is 834, or 1 * 1000 + 234, and the extra
                // digit is 8346 % 10 = 6, so the text is "1234.6", cut off and not rounded.
                double v = static_cast<double>(sum) / taken;
                int t = static_cast<int>(v);
                char buf[16];
                std::snprintf(buf, sizeof buf, "%4d.%1d", t / 600 * 1000 + t % 600, static_cast<int>(v * 10) % 10);
                mean = buf;
                ++ranked;
            }
            EXPECT_EQ(res.itemtext[0][i][0], mean) << "runner " << i + 1;
            std::string shown;
            if (best != INT_MAX) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%4d", best / 600 * 1000 + best % 600);
                shown = buf;
            }
            EXPECT_EQ(res.itemtext[1][i][0], shown) << "runner " << i + 1;
            // A runner has a rank exactly when it has a best time; without one the rank is 0 and
            // the text empty.
            EXPECT_EQ(res.itemrank[1][i] != 0, best != INT_MAX) << "runner " << i + 1;
        }
        for (int item = 0; item < 6; ++item) EXPECT_EQ(res.colcount[item], 1);

        // The box's hits agree with the quinella payout of the race row.
        calc.setkaime(0, options);
        // A box of five runners makes 5 * 4 / 2 = 10 pairs.
        ASSERT_EQ(res.kaime.count, 10);
        void* rows = get_race2code_1_ex(code.c_str(), 1);
        ASSERT_EQ(get_rec_size(rows), 1);
        const auto* row = static_cast<const _tagRACERMREC*>(get_recat(rows, 0));
        // The first four characters are the pair and the next seven the payout. Both are turned
        // into numbers before release_data, since row points into the data it frees.
        int pair = mui(row->UHAI[0], 4), pay = mui(row->UHAI[0] + 4, 7);
        release_data(rows);
        const tfworld::Payout& q = race.payouts[tfworld::kQuinella].at(0);
        ASSERT_EQ(pair, std::stoi(q.combo));
        ASSERT_EQ(pay, q.yen);
        bool bought = std::count(res.kaime.code, res.kaime.code + res.kaime.count, pair) > 0;
        // settekichu succeeds whether or not the box won. The winning pair occurs at most once in
        // a box, so the hit count is 0 or 1.
        EXPECT_TRUE(res.settekichu(0));
        EXPECT_EQ(res.hitcount, bought ? 1 : 0);
        if (bought) {
            EXPECT_EQ(res.hitpay[0], pay);
            ++hits;
        }
    }
    // These guard against an empty pass: with no race on the day, no ranked runner or no winning
    // box, the checks above would never have run.
    EXPECT_GE(races, 12);
    EXPECT_GT(ranked, 0);
    EXPECT_GT(hits, 0);
    di.term();
}

}  // namespace
