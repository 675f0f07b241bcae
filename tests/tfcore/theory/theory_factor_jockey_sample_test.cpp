// The jockey factors on every race of the sample season's last day: each
// item's ranks stay within the field, the bulk ranking agrees, and the
// jockeys' win rate, mean finish and counters agree with the world model
// the databases were registered from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "theory_evaluation.h"
#include "theory_sample.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryResult.h"

namespace {

// Every jockey item; 24, 113 and 22 lead the first theory.
const std::vector<int> items = {24, 113, 22, 23, 41, 82, 87, 66, 26, 25, 42, 83, 88, 63, 27, 129, 69, 125, 73,
                                75, 77, 71, 59, 62, 90, 127, 92, 91, 93, 94, 95, 50, 116, 46, 57, 58, 67, 123};

std::string truncated(const char* format, double v, int scale) {
    char buf[24];
    std::snprintf(buf, sizeof buf, format, static_cast<int>(v), static_cast<int>(v * scale) % scale);
    return buf;
}

TEST(TheoryFactorJockeySample, EveryItemOnTheLastDay) {
    theoryrace::SampleDay day("theory-factor-jockey-sample");
    ASSERT_TRUE(day.ok);
    const tfworld::World& w = day.model;
    // The sample covers a few weekends, all inside 12 months.
    std::vector<KTheory> theories(2);
    char name[] = "jockey";
    for (std::size_t k = 0; k < items.size(); ++k) {
        KTheory& t = theories[k < 20 ? 0 : 1];
        t.settitle(name);
        t.additem(items[k], 10, 200, 12);
    }
    KCalcTheory calc(&day.di);
    KTheoryResult& res = *calc.getresult();
    int races = 0, ranked = 0, ridden = 0;
    for (const tfworld::Race& race : day.races) {
        std::string code = race.race_code();
        SCOPED_TRACE(code);
        ++races;
        int n = static_cast<int>(race.runners.size());
        for (KTheory& t : theories) {
            ASSERT_EQ(calc.exec(&t, code, false, false, 0, 0, nullptr, false), 0);
            ASSERT_EQ(calc.tosu, n);
            for (int p = 0; p < t.held(); ++p) {
                for (int i = 0; i < n; ++i) {
                    int r = res.itemrank[p][i];
                    EXPECT_GE(r, 0) << "item " << t.getitemno(p);
                    EXPECT_LE(r, n) << "item " << t.getitemno(p);
                    ranked += r > 0;
                }
            }
            theoryrace::expect_bulk_agrees(calc, t, code, n);
        }

        // Items 24, 113 and 22 against the jockeys' rides in the model.
        ASSERT_EQ(calc.exec(&theories[0], code, false, false, 0, 0, nullptr, false), 0);
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = w.runners[static_cast<std::size_t>(race.runners[static_cast<std::size_t>(i)])];
            int rides = 0, sum = 0;
            int placed[4] = {};
            for (const tfworld::Runner& past : w.runners) {
                // A scratched runner's entry is no ride.
                if (past.jockey != ru.jockey || past.scratched || w.races[static_cast<std::size_t>(past.race)].date >= race.date)
                    continue;
                ++rides;
                sum += past.place;
                ++placed[past.place >= 1 && past.place <= 3 ? past.place - 1 : 3];
            }
            std::string rate, mean;
            if (rides) {
                ++ridden;
                rate = truncated("%1d.%03d", static_cast<double>(placed[0]) / rides, 1000);
                mean = truncated("%2d.%1d", static_cast<double>(sum) / rides, 10);
            }
            EXPECT_EQ(res.itemtext[0][i][0], rate) << "runner " << i + 1;
            EXPECT_EQ(res.itemtext[1][i][0], mean) << "runner " << i + 1;
            for (int k = 0; k < 4; ++k) {
                char c[8];
                std::snprintf(c, sizeof c, "%4d", placed[k]);
                EXPECT_EQ(res.itemtext[2][i][k], c) << "runner " << i + 1;
            }
        }
    }
    EXPECT_GE(races, 12);
    EXPECT_GT(ranked, 0);
    EXPECT_GT(ridden, 0);
}

}  // namespace
