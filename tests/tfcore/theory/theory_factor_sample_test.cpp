// The horse item factors on every race of the sample season's last day:
// each item's ranks stay within the field, every ranked runner shows a
// text, the bulk ranking agrees, and the career win rate and mean finish
// agree with the world model the databases were registered from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core_world.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "world_model.h"

namespace {

// The 38 entries are split by position: the first 20, up to 81, go into one theory and the other
// 18 into the second. Reordering must keep 13 and 114 among the first 20, because their index here
// is also used as their position in the first theory's results.
const std::vector<int> items = {7,  8,  9,  10, 11, 16, 78, 114, 115, 119, 124, 12, 13,  39,  80,  85, 14, 15, 40,
                                81, 86, 72, 74, 76, 68, 103, 104, 105, 17, 18, 32, 33, 34, 35, 36, 45, 49, 53};

TEST(TheoryFactorHorseSample, EveryItemOnTheLastDay) {
    const tfworld::World& w = coretest::world_model();
    auto root = coretest::results_only_copy("theory-factor-sample");
    ZOrivuDI di;
    ASSERT_TRUE(di.init(win::from_fs_path(root / "data")));

    // If the model had no races this would stay 0, no race would match, and the race count at the
    // end would fail.
    int last = 0;
    for (const tfworld::Race& r : w.races) last = std::max(last, r.date);
    // Two theories of up to 20 items; 13 and 114 first, for the model.
    std::vector<KTheory> theories(2);
    char name[] = "horse";
    for (std::size_t k = 0; k < items.size(); ++k) {
        KTheory& t = theories[k < 20 ? 0 : 1];
        t.settitle(name);
        t.additem(items[k], 10, 200, 3);
    }
    KCalcTheory calc(&di);
    // The reference is taken once and read after every exec, so it shows whichever theory was
    // evaluated last.
    KTheoryResult& res = *calc.getresult();
    int races = 0, ranked = 0;
    for (const tfworld::Race& race : w.races) {
        if (race.date != last) continue;
        std::string code = race.race_code();
        SCOPED_TRACE(code);
        ++races;
        int n = static_cast<int>(race.runners.size());
        for (std::size_t k = 0; k < theories.size(); ++k) {
            KTheory& t = theories[k];
            ASSERT_EQ(calc.exec(&t, code, false, false, 0, 0, nullptr, false), 0);
            // The field size must match the model before n is used to bound the runner index in
            // the results.
            ASSERT_EQ(calc.tosu, n);
            std::vector<_tagTHITEM> bulk(static_cast<std::size_t>(t.held()));
            for (int p = 0; p < t.held(); ++p) {
                SCOPED_TRACE("item " + std::to_string(t.getitemno(p)));
                // Starts one past the field as a mark for "nobody ranked": with 12 runners it is
                // 13, and an item that leaves every runner at 0 skips the check below. Once anyone
                // is ranked, somebody must hold rank 1.
                int best = n + 1;
                for (int i = 0; i < n; ++i) {
                    int r = res.itemrank[p][i];
                    EXPECT_GE(r, 0);
                    EXPECT_LE(r, n);
                    if (r > 0) {
                        best = std::min(best, r);
                        EXPECT_FALSE(res.itemtext[p][i][0].empty()) << "runner " << i + 1;
                        ++ranked;
                    }
                }
                if (best <= n) {
                    EXPECT_EQ(best, 1);
                }
                // Keeps the theory's own order, so row p of the bulk ranking belongs to the same
                // item as position p here.
                bulk[static_cast<std::size_t>(p)] = t.theory.ITEMS[p];
            }
            // A bulk row holds 18 runners, so a larger field skips only this comparison; the
            // checks on exec above have already run.
            if (n > 18) continue;
            std::vector<std::array<unsigned char, 18>> rows(bulk.size());
            // The exec ranks are copied before allrank runs, so the comparison does not depend on
            // what that call leaves in the shared result.
            int shown[20][128];
            for (int p = 0; p < t.held(); ++p) std::copy(res.itemrank[p], res.itemrank[p] + n, shown[p]);
            ASSERT_EQ(calc.allrank(bulk.data(), static_cast<int>(bulk.size()), code,
                                   reinterpret_cast<unsigned char(*)[18]>(rows.data()), false, false),
                      0);
            // Unranked runners are compared too, so a 0 from exec must also be 0 in the bulk row.
            for (int p = 0; p < t.held(); ++p)
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(rows[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)], shown[p][i])
                        << "item " << t.getitemno(p) << " runner " << i + 1;
        }

        // Items 13 and 114 of the first theory against the model.
        ASSERT_EQ(calc.exec(&theories[0], code, false, false, 0, 0, nullptr, false), 0);
        int p13 = static_cast<int>(std::find(items.begin(), items.end(), 13) - items.begin());
        int p114 = static_cast<int>(std::find(items.begin(), items.end(), 114) - items.begin());
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = w.runners[static_cast<std::size_t>(race.runners[static_cast<std::size_t>(i)])];
            int runs = 0, wins = 0, sum = 0;
            for (int id : w.horses[static_cast<std::size_t>(ru.horse)].runs) {
                const tfworld::Runner& past = w.runners[static_cast<std::size_t>(id)];
                // A scratch is no run.
                if (w.races[static_cast<std::size_t>(past.race)].date >= race.date || past.scratched) continue;
                ++runs;
                wins += past.place == 1;
                sum += past.place;
            }
            // Both stay empty for a horse with no earlier run, so the item is then expected to
            // show a blank text.
            std::string rate, mean;
            if (runs) {
                char buf[16];
                double v = static_cast<double>(wins) / runs;
                // Digits are cut off, not rounded: 2 wins in 3 runs give 0 and 666, so "0.666".
                std::snprintf(buf, sizeof buf, "%1d.%03d", static_cast<int>(v), static_cast<int>(v * 1000) % 1000);
                rate = buf;
                double m = static_cast<double>(sum) / runs;
                // One decimal, also cut: places adding up to 17 over 3 runs give 5.66, shown as "
                // 5.6" with a leading blank.
                std::snprintf(buf, sizeof buf, "%2d.%1d", static_cast<int>(m), static_cast<int>(m * 10) % 10);
                mean = buf;
            }
            EXPECT_EQ(res.itemtext[p13][i][0], rate) << "runner " << i + 1;
            EXPECT_EQ(res.itemtext[p114][i][0], mean) << "runner " << i + 1;
        }
    }
    // Guards against a pass in which the loops found nothing to check.
    EXPECT_GE(races, 12);
    EXPECT_GT(ranked, 0);
    di.term();
}

// Every item of the catalogue once, with its default parameters, on races
// of the last day: each rank is 0 or within the field, through exec as the
// programs call it.
TEST(TheoryFactorSample, EveryItemOnceByExec) {
    const tfworld::World& w = coretest::world_model();
    auto root = coretest::results_only_copy("theory-factor-every");
    ZOrivuDI di;
    ASSERT_TRUE(di.init(win::from_fs_path(root / "data")));
    std::vector<KTheory> theories;
    char name[] = "every";
    for (int no = 1; no <= KTheories::theorynomax; ++no) {
        // Opens a new theory at items 1, 21, 41 and so on, so none holds more than 20.
        if ((no - 1) % 20 == 0) theories.emplace_back().settitle(name);
        int d0 = 0, d1 = 0;
        KTheories::getdefault(KTheories::getitemofst(no), d0, d1);
        theories.back().additem(no, 10, d0, d1);
    }
    int last = 0;
    for (const tfworld::Race& r : w.races) last = std::max(last, r.date);
    KCalcTheory calc(&di);
    KTheoryResult& res = *calc.getresult();
    int races = 0;
    // Indexed directly by item number, which starts at 1, so slot 0 is unused.
    std::vector<bool> ranked(KTheories::theorynomax + 1);
    for (const tfworld::Race& race : w.races) {
        // Only the first four races of the day are evaluated.
        if (race.date != last || races == 4) continue;
        ++races;
        std::string code = race.race_code();
        int n = static_cast<int>(race.runners.size());
        for (KTheory& t : theories) {
            ASSERT_EQ(calc.exec(&t, code, false, false, 0, 0, nullptr, false), 0) << code;
            for (int p = 0; p < t.held(); ++p) {
                for (int i = 0; i < n; ++i) {
                    EXPECT_GE(res.itemrank[p][i], 0) << code << " item " << t.getitemno(p);
                    EXPECT_LE(res.itemrank[p][i], n) << code << " item " << t.getitemno(p);
                    // One ranked runner in one race is enough to mark the item.
                    if (res.itemrank[p][i] > 0) ranked[static_cast<std::size_t>(t.getitemno(p))] = true;
                }
            }
        }
    }
    EXPECT_EQ(races, 4);
    // Items of the race's own data that the sample world always holds.
    for (int no : {30, 31, 102, 133, 134}) EXPECT_TRUE(ranked[static_cast<std::size_t>(no)]) << "item " << no;
    di.term();
}

}  // namespace
