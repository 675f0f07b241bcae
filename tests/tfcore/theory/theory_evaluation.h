#pragma once
// What the theory factor tests share: a hand-made world opened with one
// evaluator on it, one item evaluated alone and checked against a case
// worked by hand, and the checks that the builder's bulk ranking gives the
// ranks an evaluation showed or a case lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "theory_race.h"
#include "win/path.h"

namespace theoryrace {

// The world `build` adds to a new fixture, registered and opened, with the
// program folder set to the fixture's.
class Evaluation {
public:
    template <class Build>
    Evaluation(const std::string& name, Build build) : fixture(name) {
        build(fixture);
        fixture.commit();
        win::set_program_dir(fixture.bin());
        ok = di.init(fixture.data());
        if (ok) calc = std::make_unique<KCalcTheory>(&di);
    }
    ~Evaluation() {
        calc.reset();
        di.term();
    }
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

    Fixture fixture;
    ZOrivuDI di;
    bool ok = false;
    std::unique_ptr<KCalcTheory> calc;
};

// A theory of one item, weighted 100.
inline KTheory one_item(int item, int a = 0, int b = 0) {
    KTheory t;
    char name[] = "t";
    t.settitle(name);
    t.additem(item, 100, a, b);
    return t;
}

// What one item evaluated alone shows: its column count, and of its first
// columns the headings and every runner's texts; the ranks of every runner.
struct Shown {
    std::vector<int> ranks;
    int colcount = 0;
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> texts;  // by runner
};

// Evaluates `item` alone on the race `code`, which must have `n` runners,
// reading `cols` columns; call through ASSERT_NO_FATAL_FAILURE.
inline void show_one(KCalcTheory& calc, int item, int a, int b, const char* code, int n, int cols, Shown& out) {
    KTheory t = one_item(item, a, b);
    ASSERT_EQ(calc.exec(&t, code, false, false, 0, 0, nullptr, false), 0);
    ASSERT_EQ(calc.tosu, n);
    const KTheoryResult& r = *calc.getresult();
    out.ranks.assign(r.itemrank[0], r.itemrank[0] + n);
    out.colcount = r.colcount[0];
    out.heads.clear();
    out.texts.assign(static_cast<std::size_t>(n), {});
    for (int k = 0; k < cols; ++k) {
        out.heads.push_back(r.itemhead[0][k]);
        for (int i = 0; i < n; ++i) out.texts[static_cast<std::size_t>(i)].push_back(r.itemtext[0][i][k]);
    }
}

// One item worked by hand on a race of six: its ranks, the columns of one
// runner and the headings.
struct ItemCase {
    int item, a, b;
    std::array<int, 6> ranks;
    int runner;                      // whose texts are checked
    std::vector<std::string> texts;  // its columns
    std::vector<std::string> heads;
    std::vector<std::string> none = {};  // the idle runner's columns; empty: all empty texts
};

// Evaluates the case's item alone on `code` and checks its ranks, the
// columns of its runner, the headings, and what runner `idle` shows.
inline void check_item(KCalcTheory& calc, const char* code, const ItemCase& c, int idle) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " (" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    int cols = static_cast<int>(c.heads.size());
    Shown s;
    ASSERT_NO_FATAL_FAILURE(show_one(calc, c.item, c.a, c.b, code, 6, cols, s));
    EXPECT_EQ(s.ranks, std::vector<int>(c.ranks.begin(), c.ranks.end()));
    EXPECT_EQ(s.colcount, cols);
    EXPECT_EQ(s.texts[static_cast<std::size_t>(c.runner)], c.texts);
    EXPECT_EQ(s.heads, c.heads);
    EXPECT_EQ(s.texts[static_cast<std::size_t>(idle)],
              c.none.empty() ? std::vector<std::string>(static_cast<std::size_t>(cols)) : c.none);
}

// The builder's bulk ranking: a row of runner ranks per item.
using BulkRows = std::vector<std::array<unsigned char, 18>>;
inline void bulk_rank(KCalcTheory& calc, std::vector<_tagTHITEM>& items, std::string code, BulkRows& rows) {
    rows.assign(items.size(), {});
    ASSERT_EQ(calc.allrank(items.data(), static_cast<int>(items.size()), code,
                           reinterpret_cast<unsigned char(*)[18]>(rows.data()), false, false),
              0);
}

// After `calc` evaluated `t` on the race `code` of `n` runners: the bulk
// ranking of the same items gives every item the ranks shown.
inline void expect_bulk_agrees(KCalcTheory& calc, KTheory& t, std::string code, int n) {
    if (n > 18) return;
    const KTheoryResult& res = *calc.getresult();
    std::vector<_tagTHITEM> items(t.theory.ITEMS, t.theory.ITEMS + t.held());
    std::vector<std::array<int, 128>> shown(items.size());
    for (std::size_t p = 0; p < items.size(); ++p) std::copy(res.itemrank[p], res.itemrank[p] + n, shown[p].begin());
    BulkRows rows;
    ASSERT_NO_FATAL_FAILURE(bulk_rank(calc, items, code, rows));
    for (std::size_t p = 0; p < items.size(); ++p)
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(rows[p][static_cast<std::size_t>(i)], shown[p][static_cast<std::size_t>(i)])
                << "item " << items[p].ITEM << " runner " << i + 1;
}

// The bulk ranking of `items` on the race `code` gives item i's runner j
// (from 0) the rank want[i][j].
inline void expect_bulk_ranks(KCalcTheory& calc, std::vector<_tagTHITEM> items, std::string code,
                              const std::vector<std::array<int, 6>>& want) {
    ASSERT_EQ(want.size(), items.size());
    BulkRows rows;
    ASSERT_NO_FATAL_FAILURE(bulk_rank(calc, items, code, rows));
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = 0; j < 6; ++j)
            EXPECT_EQ(rows[i][j], want[i][j]) << "item " << items[i].ITEM << " runner " << j;
}

}  // namespace theoryrace
