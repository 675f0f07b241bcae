// The trainer and sire factors on every race of the sample season's last
// day: the trainer's win rate and the sire's wins on the race's surface
// agree with the world model the databases were registered from, every
// item keeps its ranks within the field, runners of one trainer or one sire
// share a rank, and the bulk ranking agrees.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "theory_evaluation.h"
#include "theory_sample.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"

namespace {

// 44 and 107 first: the model checks read them at positions 0 and 1.
const std::vector<int> stable_items = {44, 29, 28, 43, 84, 89, 56, 122, 64, 70, 126, 54, 120,
                                       60, 96, 128, 97, 98, 99, 100, 101, 51, 47, 117};
const std::vector<int> sire_items = {107, 19, 20, 108, 109, 110, 111, 112, 121, 65, 61, 118, 52, 48, 106, 55, 21};

std::string fmt(const char* f, int a, int b = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

TEST(TheoryFactorStableSample, TrainersAndSiresOnTheLastDay) {
    theoryrace::SampleDay day("theory-factor-stable-sample");
    ASSERT_TRUE(day.ok);
    const tfworld::World& w = day.model;
    char name[] = "family";
    std::vector<KTheory> theories;
    for (const std::vector<int>* list : {&stable_items, &sire_items}) {
        theories.emplace_back().settitle(name);
        for (int no : *list) theories.back().additem(no, 10, 200, 24);
    }
    KCalcTheory calc(&day.di);
    KTheoryResult& res = *calc.getresult();
    int races = 0, valued = 0;
    for (const tfworld::Race& race : day.races) {
        std::string code = race.race_code();
        SCOPED_TRACE(code);
        ++races;
        int n = static_cast<int>(race.runners.size());
        auto runner = [&](int i) -> const tfworld::Runner& {
            return w.runners[static_cast<std::size_t>(race.runners[static_cast<std::size_t>(i)])];
        };
        auto horse = [&](const tfworld::Runner& r) -> const tfworld::Horse& {
            return w.horses[static_cast<std::size_t>(r.horse)];
        };
        for (std::size_t k = 0; k < theories.size(); ++k) {
            KTheory& t = theories[k];
            bool sires = k == 1;
            ASSERT_EQ(calc.exec(&t, code, false, false, 0, 0, nullptr, false), 0);
            ASSERT_EQ(calc.tosu, n);
            for (int p = 0; p < t.held(); ++p) {
                SCOPED_TRACE("item " + std::to_string(t.getitemno(p)));
                for (int i = 0; i < n; ++i) {
                    int r = res.itemrank[p][i];
                    EXPECT_GE(r, 0);
                    EXPECT_LE(r, n);
                    // One trainer or one sire, one rank.
                    for (int j = 0; j < i; ++j) {
                        const tfworld::Horse &a = horse(runner(i)), &b = horse(runner(j));
                        if (sires ? a.sire == b.sire : a.stable == b.stable) {
                            EXPECT_EQ(res.itemrank[p][j], r) << "runners " << j + 1 << ", " << i + 1;
                        }
                    }
                }
            }
            theoryrace::expect_bulk_agrees(calc, t, code, n);
        }

        // Item 44 (trainer's win rate) and item 107 (sire's placings on the
        // race's surface) against the model: every earlier run counts.
        for (std::size_t k = 0; k < theories.size(); ++k) {
            ASSERT_EQ(calc.exec(&theories[k], code, false, false, 0, 0, nullptr, false), 0);
            for (int i = 0; i < n; ++i) {
                const tfworld::Horse& h = horse(runner(i));
                int runs = 0, placed[4] = {};
                for (const tfworld::Runner& past : w.runners) {
                    const tfworld::Race& pr = w.races[static_cast<std::size_t>(past.race)];
                    const tfworld::Horse& ph = w.horses[static_cast<std::size_t>(past.horse)];
                    if (pr.date >= race.date || past.scratched) continue;  // a scratch is no run
                    if (k == 0 ? ph.stable != h.stable : (ph.sire != h.sire || pr.surface != race.surface)) continue;
                    ++runs;
                    ++placed[past.place >= 1 && past.place <= 3 ? past.place - 1 : 3];
                }
                std::vector<std::string> want, got;
                if (k == 0) {
                    if (runs) {
                        double v = static_cast<double>(placed[0]) / runs;
                        want.push_back(fmt("%2d.%03d", static_cast<int>(v), static_cast<int>(v * 1000) % 1000));
                    } else {
                        want.emplace_back();
                    }
                    got.push_back(res.itemtext[0][i][1]);
                } else {
                    for (int c = 0; c < 4; ++c) {
                        want.push_back(runs ? fmt("%4d", placed[c]) : std::string());
                        got.push_back(res.itemtext[0][i][1 + c]);
                    }
                }
                valued += runs > 0;
                EXPECT_EQ(got, want) << (k == 0 ? "trainer" : "sire") << " of runner " << i + 1;
            }
        }
    }
    EXPECT_GE(races, 12);
    EXPECT_GT(valued, 0);
}

}  // namespace
