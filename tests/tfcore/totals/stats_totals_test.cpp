// The race totals by condition and the result totals on the statistics
// world (stats_env.h) with two payout races of 5 April 2031 added: race 1
// has a dead heat for the win (150 and 155 yen), a place slot without a
// combination and three trifectas of 999,999,999 yen; race 2 has no runners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "stats_env.h"
#include "tfbase/records.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceTotalEx.h"
#include "tfcore/KResultTotal.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tflogic/race.h"
#include "tflogic/race_scmd.h"
#include "win/text.h"

// The totals objects must stay non-copyable, while a single result row and a single gathered run
// must be copyable. The tests below push runs into a vector by value, so run_of and push_back
// depend on the last of these three lines.
static_assert(!std::is_copy_constructible_v<KRaceTotalEx> && !std::is_copy_assignable_v<KRaceTotalEx>);
static_assert(!std::is_copy_constructible_v<KResultTotal> && !std::is_copy_assignable_v<KResultTotal>);
static_assert(std::is_copy_constructible_v<KResultTotalRec> && std::is_copy_constructible_v<KResultTotalRaceHorse>);

namespace {

namespace fs = std::filesystem;

// This day lies beyond the limit in kWorld, so the added races never enter the comparisons that
// select by kWorld. The event races of 20300302 stay out for the same reason.
const char* const kPayDay = "20310405";
const char* const kWorld = "NEGAHI < 20300000";

// One fixture serves both suites through the two aliases below, so the extra races are added once
// for the two of them together. The helpers turn SQL over the same world into expected values,
// which the tests compare with what the classes compute.
class Totals : public statstest::World {
protected:
    void SetUp() override {
        statstest::World::SetUp();
        // The static initialiser runs the lambda on the first SetUp of the process only. The data
        // root is shared, so a second run would register the same races again. The base SetUp has
        // to come first because the lambda writes below shared().
        static bool added = [] {
            const fs::path& root = shared();
            auto race = statstest::result_race(kPayDay, "05", 1, u8"配当", 3);
            // A payout field is the combination followed by a fixed-width amount: "01000150" is
            // number 01 and 000150 yen. HHAI1 has an amount of 300 but blanks for its combination,
            // which is the case of a slot that must not count as a payout.
            race.set("THAI1", "01000150").set("THAI2", "02000155").set("HHAI1", "  000300");
            // The first six digits are the combination and the next nine the amount, here the
            // largest value nine digits can hold.
            race.set("TTR1", "0102039999999990001").set("TTR2", "0201039999999990002");
            race.set("TTR3", "0301029999999990003");
            auto empty = statstest::result_race(kPayDay, "05", 2, u8"配当なし", 0);
            std::vector<recwriter::Record> runners;
            for (const statstest::EventRun& run : std::vector<statstest::EventRun>{
                     {1, 1, "  ", 1}, {2, 2, "  ", 2}, {3, 3, "34", 0}})
                runners.push_back(statstest::result_runner(kPayDay, "05", 1, run));
            write(root, 4, {race, empty});
            write(root, 8, runners);
            return true;
        }();
        ASSERT_TRUE(added);
    }
    // The file name carries the record kind, so the race file and the runner file do not overwrite
    // each other. ASSERT_EQ can only be used in a function returning void, which is why this
    // helper reports a failed registration itself.
    static void write(const fs::path& root, int kind, const std::vector<recwriter::Record>& records) {
        fs::path file = root / "data" / ("totals" + std::to_string(kind) + ".dat");
        recwriter::write_file(file, recwriter::join(records));
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(file).c_str(), nullptr, nullptr), 0) << kind;
    }

    // Joins the race codes with no separator, the form exec and setcondition take. Each code is 12
    // characters, so code i starts at i * 12 and the size divided by 12 is the number of races.
    // The ordering lets tests compare positions.
    static std::string codes_where(const std::string& where) {
        std::string out;
        for (auto& row : sql("select RACECD from ZQSEI1 where " + where + " order by RACECD"))
            if (row[0]) out += *row[0];
        return out;
    }
    // The first column of the first row, trailing blanks dropped; "?" when none.
    static std::string first_text(const std::string& q) {
        // A NULL in the first column also gives "?", while a value of blanks only is trimmed to an
        // empty text. A missing row therefore cannot pass for an empty name.
        auto r = sql(q);
        if (r.empty() || !r[0][0]) return "?";
        std::string v = *r[0][0];
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    }
    // Counts the runs that a tally should count: abnormality codes 34 and 35 are left out. The
    // explicit null test is needed because NULL NOT IN (...) is not true in SQL and would drop
    // normal runs. The condition is joined with "and", so an "or" inside it would need its own
    // parentheses.
    static int runs_where(const std::string& where) {
        return count("select count(*) from ZQSEI2 where " + where + " and (CYAKFUK is null or CYAKFUK not in ('34','35'))");
    }
};

using KRaceTotalExTest = Totals;
using KResultTotalTest = Totals;

// Builds the 12-character code of an added race: two for the place, eight for the date, two for
// the race number. Any argument other than 1 gives race 2.
std::string pay_race(int race) { return std::string("05") + kPayDay + (race == 1 ? "01" : "02"); }

// --- race totals by condition ----------------------------------------------------

struct Kind {
    // The column name without its slot number; slot s is read from column + s, such as THAI1 to
    // THAI3.
    const char* column;
    // The number of slots, then the width of the combination and of the amount that follows it,
    // both in characters.
    int slots, combo, amount;
};
// The order must match the payout array of KRaceTotalEx, since entry k is compared with payout[k].
// Index 0 is the win, index 1 the place and index 7 the trifecta, which the hand-made test
// addresses directly.
const Kind kKinds[8] = {{"THAI", 3, 2, 6},   {"HHAI", 5, 2, 6},    {"WHAI", 3, 2, 6},    {"UHAI", 3, 4, 7},
                        {"WDUHAI", 7, 4, 7}, {"UTANHAI", 6, 4, 7}, {"TRENHAI", 3, 6, 7}, {"TTR", 6, 6, 9}};

TEST_F(KRaceTotalExTest, PayoutsOfTheWorldMatchSql) {
    std::string codes = codes_where(kWorld);
    int n = static_cast<int>(codes.size() / 12);
    ASSERT_GT(n, 50);
    KRaceTotalEx t(&di_);
    ASSERT_EQ(t.exec(n, codes.data()), 0);
    EXPECT_EQ(t.getracecnt(), n);
    EXPECT_EQ(t.getracecode(n - 1), codes.substr(codes.size() - 12));
    EXPECT_EQ(t.getracecode(n), "");
    EXPECT_EQ(t.getracecode(-1), "");
    for (int k = 0; k < 8; ++k) {
        const Kind& kd = kKinds[k];
        // Slot by slot: count, lowest, highest and sum of the paid amounts.
        int cnt = 0;
        // These gather over all slots of one kind, because the class gives one count, low, high
        // and average per kind and not per slot. The sum is 64 bits wide since large amounts can
        // pass 2^31 together.
        long long low = 0, high = 0, sum = 0;
        for (int s = 1; s <= kd.slots; ++s) {
            std::string c = std::string(kd.column) + std::to_string(s);
            // substr counts from 1, so the amount begins at combo + 1. For a win field "01000150"
            // this is substr(THAI1,3,6), which gives "000150" and then 150.
            std::string a = "CAST(substr(" + c + "," + std::to_string(kd.combo + 1) + "," + std::to_string(kd.amount) +
                            ") AS INTEGER)";
            std::string k = "CAST(substr(" + c + ",1," + std::to_string(kd.combo) + ") AS INTEGER)";
            // A slot counts only when both its combination and its amount are non-zero, so unused
            // slots and amounts without a combination stay out of the expected figures.
            auto r = sql("select count(*), min(" + a + "), max(" + a + "), sum(" + a + ") from ZQSEI1 where " +
                         kWorld + " and " + k + " <> 0 and " + a + " <> 0");
            ASSERT_EQ(r.size(), 1u);
            int n = std::stoi(*r[0][0]);
            // With no matching rows min, max and sum are NULL, so the columns after the count must
            // not be read.
            if (n == 0) continue;
            long long lo = std::stoll(*r[0][1]), hi = std::stoll(*r[0][2]);
            // The first slot that has payouts sets the low and the high. Starting the minimum from
            // the initial 0 would keep it at 0.
            low = cnt ? std::min(low, lo) : lo;
            high = cnt ? std::max(high, hi) : hi;
            sum += std::stoll(*r[0][3]);
            cnt += n;
        }
        SCOPED_TRACE(kd.column);
        EXPECT_EQ(t.payout[k].count, cnt);
        if (cnt == 0) continue;
        EXPECT_EQ(t.payout[k].low, low);
        EXPECT_EQ(t.payout[k].high, high);
        // Despite its name, payout.sum holds the average per payout, rounded half up to whole yen.
        // Adding 0.5 and taking the floor gives 153 for 152.5 and 326 for 326.25.
        EXPECT_EQ(t.payout[k].sum, static_cast<long long>(std::floor(static_cast<double>(sum) / cnt + 0.5)));
    }
    // Every kind the world pays was counted.
    EXPECT_GT(t.payout[0].count, 0);
    EXPECT_GT(t.payout[7].count, 0);
}

TEST_F(KRaceTotalExTest, FinishTablesOfTheWorldMatchSql) {
    std::string codes = codes_where(kWorld);
    KRaceTotalEx t(&di_);
    ASSERT_EQ(t.exec(static_cast<int>(codes.size() / 12), codes.data()), 0);
    // Pairs a column of the runner table with the table of rows that the class fills from it.
    struct Table {
        const char* column;
        KTotalRow* rows;
        int count;
    };
    // Horse number and popularity have 18 rows each and the bracket has 8. Row i - 1 holds value
    // i, so the loops run from 1 and shift when they index.
    for (const Table& tb : {Table{"UMABAN", t.umaban, 18}, Table{"NINKI", t.ninki, 18}, Table{"WAKBAN", t.wakuban, 8}}) {
        for (int i = 1; i <= tb.count; ++i) {
            SCOPED_TRACE(std::string(tb.column) + " " + std::to_string(i));
            std::string w = std::string(kWorld) + " and " + tb.column + "=" + std::to_string(i);
            const KTotalRow& row = tb.rows[i - 1];
            // The expected number of runs leaves out abnormality codes 34 and 35, so this also
            // checks that such runs do not enter the divisor of the rates below.
            EXPECT_EQ(row.runs(), runs_where(w));
            EXPECT_EQ(row[KTotalRow::first], runs_where(w + " and CYAKJUN='01'"));
            EXPECT_EQ(row[KTotalRow::third], runs_where(w + " and CYAKJUN='03'"));
            // Win rate first, then top two.
            EXPECT_EQ(row[KTotalRow::ex_win], KTotalRow::rate(row[0], row.runs()));
            // The top-two rate adds the first two finish columns before dividing. The expected
            // value uses KTotalRow::rate itself, so this checks which counts go into the rate; the
            // rounding is fixed by plain numbers in the hand-made test.
            EXPECT_EQ(row[KTotalRow::ex_ren], KTotalRow::rate(row[0] + row[1], row.runs()));
        }
    }
    EXPECT_GT(t.umaban[0].runs(), 0);
}

// Runs the same races through both forms of exec: record array with condition block, and joined
// race codes. The runners of the first form come through the 2008 block, so the finish tables
// agree only while the world's races before 2030 are the races of 2008.
TEST_F(KRaceTotalExTest, DetailSearchFormMatchesTheCodeForm) {
    // The race records and condition block a detail search of 2008 hands out.
    std::string codes = codes_where(kWorld);
    int n = static_cast<int>(codes.size() / 12);
    ASSERT_GT(n, 0);
    void* races = alloc_data(sizeof(_tagRACERMREC), n);
    ASSERT_NE(races, nullptr);
    for (int i = 0; i < n; ++i) {
        void* one = get_race2code_1_ex(codes.substr(static_cast<size_t>(i) * 12, 12).c_str(), 1);
        if (get_rec_size(one) != 1) release_data(races);
        ASSERT_EQ(get_rec_size(one), 1);
        // The records are fetched one at a time and copied into one block in the order of the
        // codes, so record 0 belongs to the first code. After the copy the single record can be
        // released.
        std::memcpy(get_recat(races, i), one, sizeof(_tagRACERMREC));
        release_data(one);
    }
    KSearchDetailRace s(&di_);
    tagKDetailRaceInfo info{};
    info.dates = {20080101, 20081231, 0, 0, 0, 0, nullptr, 0};
    ASSERT_EQ(s.setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    ASSERT_NE(s.getparam(), nullptr);

    KRaceTotalEx a(&di_), b(&di_);
    // The query layer's own fetch of the block's runners must work for this
    // form to be compared at all.
    void* probe = get_race2cmd_sp2(s.getparam(), 1);
    // A failing ASSERT leaves the test at once, so the array is released before it.
    if (!probe) release_data(races);
    ASSERT_NE(probe, nullptr) << "get_race2cmd_sp2 fails on " << s.condition;
    release_data(probe);
    ASSERT_EQ(a.exec(static_cast<_tagRACERMREC*>(races), s.getparam()), 0);
    ASSERT_EQ(b.exec(n, codes.data()), 0);
    // The record form does not fill the list of race codes, so its race count is 0 although its
    // tables are full.
    EXPECT_EQ(a.getracecnt(), 0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(a.payout[k].count, b.payout[k].count) << k;
        EXPECT_EQ(a.payout[k].sum, b.payout[k].sum) << k;
    }
    // Comparing whole rows by bytes covers the finish counts and the derived rates together.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(std::memcmp(&a.umaban[i], &b.umaban[i], sizeof(KTotalRow)), 0) << i;
    // The object keeps its own copy of the race records.
    ASSERT_NE(a.getdata(), nullptr);
    EXPECT_NE(static_cast<void*>(a.getdata()), races);
    EXPECT_EQ(get_rec_size(a.getdata()), n);
    release_data(races);  // the caller's records go; the copy stays
    // Reads the copy after the caller's block is gone. The first 12 bytes of a race record are
    // compared with the first code, which shows that the order was kept as well.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.getdata()), 12), codes.substr(0, 12));
    a.release();
    EXPECT_EQ(a.getdata(), nullptr);
    // The code form keeps no race records, so getdata was null here without a release.
    EXPECT_EQ(b.getdata(), nullptr);

    std::string cond[12];
    // The twelve condition texts of the search are carried over to the totals object unchanged and
    // at the same indexes.
    a.setcondstring(&s);
    s.getsearchstring(cond);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a.condstr[i], cond[i]) << i;
}

TEST_F(KRaceTotalExTest, HandMadePayoutsAndRunners) {
    // The two payout races come first and then two event races, four codes of 12 characters. The
    // size check of 48 catches a code that is NULL, since that would add nothing to the text.
    std::string codes = pay_race(1) + pay_race(2) + statstest::World::sql("select RACECD from ZQSEI1 where NEGAHI=20300302 and RACE='01'")[0][0].value_or("") +
                        statstest::World::sql("select RACECD from ZQSEI1 where NEGAHI=20300302 and RACE='02'")[0][0].value_or("");
    ASSERT_EQ(codes.size(), 48u);
    KRaceTotalEx t(&di_);
    ASSERT_EQ(t.exec(4, codes.data()), 0);
    // The race without runners is left out.
    ASSERT_EQ(t.getracecnt(), 3);
    EXPECT_EQ(t.getracecode(0), pay_race(1));
    // Race 2 had no runners and was dropped, so index 1 now holds the third code passed in, which
    // starts at offset 24.
    EXPECT_EQ(t.getracecode(1), codes.substr(24, 12));
    // Win: 150 and 155 of the dead heat, 500 of each event race.
    EXPECT_EQ(t.payout[0].count, 4);
    EXPECT_EQ(t.payout[0].low, 150);
    EXPECT_EQ(t.payout[0].high, 500);
    EXPECT_EQ(t.payout[0].sum, 326);  // 1305 / 4 = 326.25
    // A slot without a combination is not a payout.
    EXPECT_EQ(t.payout[1].count, 0);
    // Three trifectas of 999,999,999 pass 2^31 together.
    EXPECT_EQ(t.payout[7].count, 3);
    EXPECT_EQ(t.payout[7].sum, 999999999);
    EXPECT_EQ(t.payout[7].high, 999999999);

    KRaceTotalEx one(&di_);
    std::string heat = pay_race(1);
    ASSERT_EQ(one.exec(1, heat.data()), 0);
    EXPECT_EQ(one.payout[0].sum, 153);  // (150 + 155) / 2 = 152.5, half up

    // Runners: the scratched ones (numbers 3 of the payout race and 2 of the
    // first event race) count nowhere; the fall (number 2 of the second
    // event race) is an "other".
    EXPECT_EQ(t.umaban[0].runs(), 3);
    EXPECT_EQ(t.umaban[0][KTotalRow::first], 3);
    // Number 2 has two counted runs: second in the payout race and the fall in the second event
    // race. The fall stays in the divisor, so one top-two finish in two runs gives 500, a rate in
    // tenths of a percent.
    EXPECT_EQ(t.umaban[1].runs(), 2);
    EXPECT_EQ(t.umaban[1][KTotalRow::second], 1);
    EXPECT_EQ(t.umaban[1][KTotalRow::other], 1);
    EXPECT_EQ(t.umaban[1][KTotalRow::ex_win], 0);
    EXPECT_EQ(t.umaban[1][KTotalRow::ex_ren], 500);
    EXPECT_EQ(t.umaban[1][KTotalRow::ex_nichakt], 500);
    EXPECT_EQ(t.umaban[2].runs(), 2);  // the event races' number 3; the payout race's is scratched
    EXPECT_EQ(t.wakuban[0].runs(), 3 + 2);  // brackets (n + 1) / 2: numbers 1 and 2 share bracket 1
}

TEST_F(KRaceTotalExTest, EmptyInputAndFailedQueries) {
    KRaceTotalEx t(&di_);
    std::string heat = pay_race(1);
    // Fills the tables first, so that the zeros expected after the next call can only come from a
    // reset.
    ASSERT_EQ(t.exec(1, heat.data()), 0);
    // Every exec starts from zero tables.
    EXPECT_EQ(t.exec(0, heat.data()), 0);
    EXPECT_EQ(t.payout[0].count, 0);
    EXPECT_EQ(t.umaban[0].runs(), 0);
    EXPECT_EQ(t.getracecnt(), 0);
    // A negative count or a null pointer is refused with -1, and the error status stays 0: bad
    // arguments are not reported as database errors. A count of 0, in contrast, succeeds with
    // empty tables.
    EXPECT_EQ(t.exec(-1, heat.data()), -1);
    EXPECT_EQ(t.exec(1, nullptr), -1);
    EXPECT_EQ(t.exec(nullptr, nullptr), -1);
    EXPECT_EQ(di_.geterrstatus(), 0);

    // A race array with no condition block: the runner query fails.
    void* races = get_race2code_1_ex(heat.c_str(), 1);
    ASSERT_EQ(get_rec_size(races), 1);
    EXPECT_EQ(t.exec(static_cast<_tagRACERMREC*>(races), nullptr), -1);
    EXPECT_EQ(di_.errcode, 1002);
    EXPECT_EQ(di_.errtext, "tfcore\\KRaceTotalEx");
    // The error number tells which query failed: 66 is the runner query of the record form, 100
    // the runner query of the code form and 90 the race query of the code form. Code 1002 and the
    // class name are expected alongside.
    EXPECT_EQ(di_.errnumber, 66);
    EXPECT_EQ(t.getdata(), nullptr);
    release_data(races);

    // The runner table gone: the race query works, the runner query fails.
    di_.clearerror();
    // The world is shared by the tests, so the table has to get its name back before anything can
    // leave this test. That is why the call in between is checked with EXPECT, which carries on
    // after a failure, and not with ASSERT.
    sql("alter table ZQSEI2 rename to ZQSEI2_away");
    EXPECT_EQ(t.exec(1, heat.data()), -1);
    sql("alter table ZQSEI2_away rename to ZQSEI2");
    EXPECT_EQ(di_.errcode, 1002);
    EXPECT_EQ(di_.errnumber, 100);

    di_.clearerror();
    sql("alter table ZQSEI1 rename to ZQSEI1_away");
    EXPECT_EQ(t.exec(1, heat.data()), -1);
    sql("alter table ZQSEI1_away rename to ZQSEI1");
    EXPECT_EQ(di_.errcode, 1002);
    EXPECT_EQ(di_.errtext, "tfcore\\KRaceTotalEx");
    EXPECT_EQ(di_.errnumber, 90);
    di_.clearerror();
    // The same object works again once the tables are back; a failed exec leaves no lasting state.
    EXPECT_EQ(t.exec(1, heat.data()), 0);
}

// --- result totals -----------------------------------------------------------

// A detail search of 2008 by dates (mode 0), only its mode and period used.
struct Year2008 {
    KSearchDetailRace s;
    std::string codes;
    int n;
    // Takes the world's race codes in ascending order. A limit above 0 keeps the first that many,
    // which the progress and cache tests use to get a small known set; 0 means no limit.
    explicit Year2008(ZOrivuDI* db, int limit = 0) : s(db) {
        tagKDetailRaceInfo info{};
        info.dates = {20080101, 20081231, 0, 0, 0, 0, nullptr, 0};
        s.setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0);
        std::string where = std::string(kWorld) + (limit ? " and RACECD in (select RACECD from ZQSEI1 where " +
                                                               std::string(kWorld) + " order by RACECD limit " +
                                                               std::to_string(limit) + ")"
                                                         : "");
        codes.clear();
        for (auto& row : statstest::World::sql("select RACECD from ZQSEI1 where " + where + " order by RACECD"))
            if (row[0]) codes += *row[0];
        n = static_cast<int>(codes.size() / 12);
    }
    // Gathers the runs of these races, optionally for one horse or one jockey; a null code means
    // no restriction. The casts are needed because setcondition takes char pointers. It returns 0
    // when done, 1 when the callback cancelled and -1 for a race count below 1.
    int gather(KResultTotal& t, const char* horse = nullptr, const char* jockey = nullptr) {
        return t.setcondition(&s, n, codes.data(), const_cast<char*>(horse), nullptr, const_cast<char*>(jockey),
                              nullptr, nullptr);
    }
    // The same races as an SQL condition. The text has to begin with the bare column name, because
    // the join on ZQHORSE puts "ZQSEI2." directly in front of it.
    std::string in() const {
        std::string list;
        for (int i = 0; i < n; ++i) list += (i ? ",'" : "'") + codes.substr(static_cast<size_t>(i) * 12, 12) + "'";
        return "RACECD in (" + list + ")";
    }
};

// One progress call as the callback saw it. The defaulted comparison lets whole vectors of calls
// be compared in one check.
struct Call {
    int position, total;
    std::string text;
    bool operator==(const Call&) const = default;
};

// Adds up the runs over all rows of the current tally and checks on the way that each row's total
// equals its four finish counts. The result shows how many runs a category took in.
int row_sum(KResultTotal& t) {
    int sum = 0;
    for (int i = 0; i < t.getresultcount(); ++i) {
        const KResultTotalRec* r = t.getresult(i);
        EXPECT_EQ(r->total, r->first + r->second + r->third + r->other);
        sum += r->total;
    }
    return sum;
}

TEST_F(KResultTotalTest, EveryCategoryOverTheWorldsRuns) {
    Year2008 y(&di_);
    ASSERT_GT(y.n, 50);
    KResultTotal t(&di_);
    ASSERT_EQ(y.gather(t), 0);
    // Despite its name getracecount gives the number of gathered runs, not of races, and it
    // includes scratched ones. The SQL count therefore has no abnormality condition, unlike the
    // count on the next line.
    EXPECT_EQ(t.getracecount(), count("select count(*) from ZQSEI2 where " + y.in()));
    const int counted = runs_where(y.in());
    ASSERT_GT(counted, 0);
    EXPECT_EQ(t.getcategorycount(), 21);
    // Categories whose rows take every counted run.
    const std::vector<int> whole = {0, 1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 16, 18, 19};
    for (int c = 0; c < 21; ++c) {
        std::string name, title;
        t.getcategoryname(c, name, title);
        SCOPED_TRACE(win::cp932_to_utf8(name));
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(title.empty());
        ASSERT_EQ(t.exec(c), 0);
        ASSERT_GT(t.getresultcount(), 0);
        int sum = row_sum(t);
        if (std::find(whole.begin(), whole.end(), c) != whole.end()) EXPECT_EQ(sum, counted);
        else {
            EXPECT_LE(sum, counted);
            EXPECT_GT(sum, 0);
        }
        // Keyed categories get one row per value found in the runs and are sorted by result. The
        // others have a fixed list of rows in a fixed order, present even when a row is empty.
        bool keyed = t.iscountfilter(c);
        EXPECT_EQ(keyed, c <= 4 || c == 13 || c == 14);
        for (int i = 0; i < t.getresultcount(); ++i) {
            const KResultTotalRec* r = t.getresult(i);
            if (keyed) {
                if (i == 0) continue;
                const KResultTotalRec* p = t.getresult(i - 1);
                // The counts are negated so that an ascending comparison means most wins first,
                // then most seconds, thirds and others, with the label ascending last. Equal keys
                // are accepted here; their order by code is checked in the repeated-runs test.
                auto key = [](const KResultTotalRec* x) {
                    return std::make_tuple(-x->first, -x->second, -x->third, -x->other, x->label);
                };
                EXPECT_LE(key(p), key(r)) << i;
            } else {
                char code[12];  // room for any int
                std::snprintf(code, sizeof code, "%03d", i);
                // A fixed row's code is its own index in three digits, such as "005" for row 5.
                EXPECT_EQ(r->code, code);
            }
            if (r->total) {
                // The rate is in tenths of a percent, rounded in integers: 2 wins in 3 give 20000
                // / 3 = 6666, plus 5 is 6671, and divided by 10 is 667. Rows without runs are
                // skipped because the total is the divisor.
                EXPECT_EQ(r->winrate, (r->first * 10000 / r->total + 5) / 10);
            }
        }
    }
    // Against SQL: popularity 1 to 18 and weights carried of 48 kg or more.
    ASSERT_EQ(t.exec(5), 0);
    EXPECT_EQ(row_sum(t), runs_where(y.in() + " and NINKI between 1 and 18"));
    EXPECT_EQ(t.getresult(0)->first, runs_where(y.in() + " and NINKI=1 and CYAKJUN='01'"));
    ASSERT_EQ(t.exec(20), 0);
    // KINRYO is stored in tenths of a kilogram, so 480 is the lower edge of 48 kg.
    EXPECT_EQ(row_sum(t), runs_where(y.in() + " and KINRYO >= 480"));
    // One row per horse with its wins.
    ASSERT_EQ(t.exec(0), 0);
    // A horse whose runs were all scratched gets no row, so the distinct count uses the same
    // abnormality condition as the tally.
    EXPECT_EQ(t.getresultcount(),
              count("select count(*) from (select distinct UMACD from ZQSEI2 where " + y.in() +
                    " and (CYAKFUK is null or CYAKFUK not in ('34','35'))) as h"));
    const KResultTotalRec* top = t.getresult(0);
    EXPECT_EQ(top->kind, 1);
    EXPECT_EQ(top->first, runs_where(y.in() + " and UMACD='" + top->code + "' and CYAKJUN='01'"));
    EXPECT_EQ(top->total, runs_where(y.in() + " and UMACD='" + top->code + "'"));
    // A jockey row against SQL.
    ASSERT_EQ(t.exec(3), 0);
    const KResultTotalRec* j = t.getresult(0);
    EXPECT_EQ(j->kind, 2);
    EXPECT_EQ(j->total, runs_where(y.in() + " and BKISYCD='" + j->code + "'"));
    EXPECT_EQ(j->second, runs_where(y.in() + " and BKISYCD='" + j->code + "' and CYAKJUN='02'"));
    // Out of range.
    EXPECT_EQ(t.exec(21), -1);
    EXPECT_EQ(t.exec(-1), -1);
    // The texts start non-empty so that the check shows they are cleared for an unknown category
    // and not just left alone.
    std::string name = "x", title = "y";
    t.getcategoryname(21, name, title);
    EXPECT_EQ(name, "");
    EXPECT_EQ(title, "");
    EXPECT_FALSE(t.iscountfilter(21));
    EXPECT_EQ(t.getresult(t.getresultcount()), nullptr);
    EXPECT_EQ(t.getresult(-1), nullptr);
    // A count below 1 changes nothing.
    int runs = t.getracecount();
    EXPECT_EQ(t.setcondition(&y.s, 0, y.codes.data(), nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(t.getracecount(), runs);
}

TEST_F(KResultTotalTest, FiltersLeaveRunsOutOfTheTallies) {
    Year2008 y(&di_);
    KResultTotal t(&di_);
    ASSERT_EQ(y.gather(t), 0);
    const int counted = runs_where(y.in());
    // The first two arguments limit the popularity, the fourth and fifth the odds, and the last is
    // a set of surface bits; a pair of zeros sets no limit. The filter acts when exec tallies, so
    // the gathered runs can be reused without a new setcondition.
    t.setfilter(1, 3, -1, 0, 0, 511, 7);
    ASSERT_EQ(t.exec(5), 0);
    EXPECT_EQ(row_sum(t), runs_where(y.in() + " and NINKI between 1 and 3"));
    // Category 5 has fixed rows, so popularity 4 to 18 is still listed with totals of 0.
    for (int i = 3; i < 18; ++i) EXPECT_EQ(t.getresult(i)->total, 0) << i;
    // Odds 2.0 to 4.9 in tenths.
    t.setfilter(0, 0, -1, 20, 49, 511, 7);
    ASSERT_EQ(t.exec(6), 0);
    // The filter takes tenths while the column holds the odds as a decimal number, so 20 to 49 in
    // the call matches 2.0 to 4.9 in the query.
    EXPECT_EQ(row_sum(t), runs_where(y.in() + " and CAST(ODDS AS REAL) between 2.0 and 4.9"));
    for (int i : {0, 1, 5, 12}) EXPECT_EQ(t.getresult(i)->total, 0) << i;
    // Turf only (bit 0), then dirt only.
    for (auto [bits, word] : {std::pair{1, "芝"}, std::pair{2, "ダ"}}) {
        t.setfilter(0, 0, -1, 0, 0, 511, bits);
        ASSERT_EQ(t.exec(13), 0);
        for (int i = 0; i < t.getresultcount(); ++i)
            EXPECT_EQ(t.getresult(i)->label.substr(0, 2), std::string(word)) << i;
    }
    t.setfilter(0, 0, -1, 0, 0, 511, 1);
    ASSERT_EQ(t.exec(13), 0);
    // The turf bit leaves out runs with NSEIGEN '0' whatever their SHIBADA value is, so the query
    // needs both conditions.
    EXPECT_EQ(row_sum(t), runs_where(y.in() + " and NSEIGEN <> '0' and SHIBADA <> '0'"));
    // Everything back.
    t.setfilter(0, 0, -1, 0, 0, 511, 7);
    ASSERT_EQ(t.exec(6), 0);
    EXPECT_EQ(row_sum(t), counted);
}

TEST_F(KResultTotalTest, GatheringOneHorseOrJockey) {
    Year2008 y(&di_);
    // Picks the horse with the most runs, scratched ones included, to match getracecount, which
    // includes them too.
    auto top = sql("select UMACD, count(*) as c from ZQSEI2 where " + y.in() + " group by UMACD order by c desc limit 1");
    ASSERT_EQ(top.size(), 1u);
    std::string horse = *top[0][0];
    KResultTotal t(&di_);
    ASSERT_EQ(y.gather(t, horse.c_str()), 0);
    EXPECT_EQ(t.getracecount(), std::stoi(*top[0][1]));
    ASSERT_EQ(t.exec(0), 0);
    ASSERT_EQ(t.getresultcount(), 1);
    EXPECT_EQ(t.getresult(0)->code, horse);

    auto jt = sql("select BKISYCD, count(*) as c from ZQSEI2 where " + y.in() +
                  " group by BKISYCD order by c desc limit 1");
    std::string jockey = *jt[0][0];
    KResultTotal j(&di_);
    ASSERT_EQ(y.gather(j, nullptr, jockey.c_str()), 0);
    EXPECT_EQ(j.getracecount(), std::stoi(*jt[0][1]));
    ASSERT_EQ(j.exec(3), 0);
    ASSERT_EQ(j.getresultcount(), 1);
    EXPECT_EQ(j.getresult(0)->code, jockey);

    // The names of the chosen codes; an unknown code gives an empty text.
    std::string unknown = "9999999";
    // The codes fill condstr from index 12 in argument order, after the twelve search texts: horse
    // at 12, the null code at 13, jockey at 14 and the unknown code at 16.
    j.setcondstring(&y.s, horse.data(), nullptr, jockey.data(), nullptr, unknown.data());
    // first_text gives "?" for a missing row where the class gives an empty text, so this cannot
    // pass by both sides finding nothing.
    EXPECT_EQ(j.condstr[12], first_text("select KBAMEI from ZQHORSE where UMACD='" + horse + "'"));
    EXPECT_EQ(j.condstr[13], "");
    EXPECT_EQ(j.condstr[14], first_text("select KISYU from ZQJOCKEY where BKISYCD='" + jockey + "'"));
    EXPECT_EQ(j.condstr[16], "");
    std::string cond[12];
    y.s.getsearchstring(cond);
    EXPECT_EQ(j.condstr[0], cond[0]);
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(KResultTotalTest, GatheringAStableOrADamsSireAndTheNameModeRaceByRace) {
    Year2008 y(&di_);
    auto st = sql("select BKYUSCD, count(*) as c from ZQSEI2 where " + y.in() +
                  " group by BKYUSCD order by c desc limit 1");
    ASSERT_EQ(st.size(), 1u);
    std::string stable = *st[0][0];
    KResultTotal t(&di_);
    // The stable is the seventh argument and the dam's sire the eighth; the others stay null so
    // that one restriction is tested at a time.
    ASSERT_EQ(t.setcondition(&y.s, y.n, y.codes.data(), nullptr, nullptr, nullptr, stable.data(), nullptr), 0);
    EXPECT_EQ(t.getracecount(), std::stoi(*st[0][1]));
    ASSERT_EQ(t.exec(4), 0);
    ASSERT_EQ(t.getresultcount(), 1);
    EXPECT_EQ(t.getresult(0)->code, stable);
    EXPECT_EQ(t.getresult(0)->kind, 10);

    // The dam's sire is looked up in the horse table, not in the runner table, so the expected
    // count needs the join.
    auto mf = sql("select ZQHORSE.MFCODE, count(*) as c from ZQSEI2 inner join ZQHORSE on ZQHORSE.UMACD = "
                  "ZQSEI2.UMACD where ZQSEI2." + y.in() + " group by ZQHORSE.MFCODE order by c desc limit 1");
    ASSERT_EQ(mf.size(), 1u);
    std::string bmsire = *mf[0][0];
    KResultTotal d(&di_);
    ASSERT_EQ(d.setcondition(&y.s, y.n, y.codes.data(), nullptr, nullptr, nullptr, nullptr, bmsire.data()), 0);
    EXPECT_EQ(d.getracecount(), std::stoi(*mf[0][1]));

    // The graded-race name mode takes the chosen horse's runs race by race.
    auto top = sql("select UMACD, count(*) as c from ZQSEI2 where " + y.in() + " group by UMACD order by c desc limit 1");
    std::string horse = *top[0][0];
    // Only the mode is changed after the search was set up. The race codes remain those of the
    // world, so the result must be the same runs as in mode 0, gathered another way.
    y.s.mode = 2;
    KResultTotal h(&di_);
    std::vector<Call> calls;
    h.setcallback([&](int p, int n, const char* text) {
        calls.push_back({p, n, text});
        // A return value of 1 lets the work go on; 0 would cancel it.
        return 1;
    });
    ASSERT_EQ(y.gather(h, horse.c_str()), 0);
    EXPECT_EQ(h.getracecount(), std::stoi(*top[0][1]));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (Call{0, y.n, "戦歴を検索中です"}));
    // Gathering race by race must still leave the runs sorted. No neighbour may be smaller than
    // the one before it; equal runs are allowed.
    for (int i = 1; i < h.getracecount(); ++i) EXPECT_FALSE(h.runners[i] < h.runners[i - 1]) << i;
}

TEST_F(KResultTotalTest, RaceTwiceBuildsOnceFromTheRunsOwnRecord) {
    Year2008 y(&di_, 3);
    KResultTotal t(&di_);
    ASSERT_EQ(y.gather(t), 0);
    // The test uses indexes 1 and 2, so at least three runs are needed.
    ASSERT_GT(t.getracecount(), 2);
    KRaceHorse out(&di_), again(&di_);
    t.race(1, out);
    t.race(1, again);
    // The second request for the same index is answered from the runner already built, so the
    // build count stays at 1 while both outputs hold the same horse.
    EXPECT_EQ(t.racebuilds, 1);
    // The codes in a run are read with explicit lengths, 7 for the horse and 12 for the race.
    EXPECT_EQ(out.code, std::string(t.runners[1].horsecode, 7));
    EXPECT_EQ(again.code, out.code);
    EXPECT_EQ(again.racecode, std::string(t.runners[1].racecode, 12));
    t.race(2, out);
    EXPECT_EQ(t.racebuilds, 2);
    EXPECT_EQ(out.code, std::string(t.runners[2].horsecode, 7));
    // Out of range leaves the runner alone.
    t.race(t.getracecount(), out);
    t.race(-1, out);
    EXPECT_EQ(out.code, std::string(t.runners[2].horsecode, 7));
    EXPECT_EQ(t.racebuilds, 2);
    // A new tally forgets the cache.
    ASSERT_EQ(t.exec(5), 0);
    t.race(2, out);
    // Index 2 was the last one built, yet it is built again because exec dropped the cached runner
    // in between.
    EXPECT_EQ(t.racebuilds, 3);
}

TEST_F(KResultTotalTest, ScratchedRunIsListedButCountedNowhere) {
    KSearchDetailRace s(&di_);
    std::string code = pay_race(1);
    KResultTotal t(&di_);
    ASSERT_EQ(t.setcondition(&s, 1, code.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // The scratched run is gathered like the other two; it is left out only when a tally counts.
    ASSERT_EQ(t.getracecount(), 3);
    for (int c = 0; c < 21; ++c) {
        ASSERT_EQ(t.exec(c), 0);
        // The sum may be below 2, because some fixed categories have no row for a run's value.
        EXPECT_LE(row_sum(t), 2) << c;
    }
    ASSERT_EQ(t.exec(0), 0);
    EXPECT_EQ(t.getresultcount(), 2);  // the scratched horse gets no row
    ASSERT_EQ(t.exec(9), 0);
    // Category 9 has one row per finishing position, so row 2 is third place and stays empty. Row
    // 0 holds the single winner, one win in one run, which is a rate of 1000.
    EXPECT_EQ(t.getresult(2)->total, 0);
    EXPECT_EQ(t.getresult(0)->first, 1);
    EXPECT_EQ(t.getresult(0)->winrate, 1000);
}

TEST_F(KResultTotalTest, RunsOfARunnerSearch) {
    KSearchRaceHorse rh(&di_);
    KResultTotal t(&di_);
    // A search holding nothing changes nothing.
    EXPECT_EQ(t.setcondition(&rh), 0);
    EXPECT_EQ(t.getracecount(), 0);
    std::string code = pay_race(1);
    ASSERT_GE(rh.setzoldata(static_cast<_tagRACERHREC*>(get_race2code_2(code.c_str(), 1))), 0);
    ASSERT_EQ(t.setcondition(&rh), 0);
    EXPECT_EQ(t.getracecount(), 3);
    // No race codes are involved in this form, so their count is 0, while the list of distinct
    // horses is still built and sorted.
    EXPECT_EQ(t.racecodecount, 0);
    ASSERT_EQ(t.horses.size(), 3u);
    EXPECT_TRUE(std::is_sorted(t.horses.begin(), t.horses.end()));
    ASSERT_EQ(t.exec(9), 0);
    EXPECT_EQ(row_sum(t), 2);
}

TEST_F(KResultTotalTest, ProgressPositionsAndACancelAtEach) {
    Year2008 y(&di_, 11);
    std::vector<Call> calls;
    KResultTotal t(&di_);
    t.setcallback([&](int p, int n, const char* text) {
        calls.push_back({p, n, text});
        return 1;
    });
    ASSERT_EQ(y.gather(t), 0);
    const int runs = t.getracecount();
    const std::string g = "戦歴を検索中です", h = "競走馬を検索中です";
    // The first phase reports 0, every fifth race and then the final 11. The second phase counts
    // runs instead of races, and its opening call at 0 still carries the text of the first phase.
    std::vector<Call> want = {{0, 11, g}, {5, 11, g}, {10, 11, g}, {11, 11, g}, {0, runs, g}};
    for (int b = 5; b <= runs; b += 5) want.push_back({b, runs, h});
    // The closing call comes in addition to the steps of five. With 15 runs the calls would be 5,
    // 10, 15 and 15 again.
    want.push_back({runs, runs, h});
    ASSERT_EQ(calls, want);

    // Cancels at each of the calls in turn. The object is gathered and tallied before the callback
    // is set, so the empty results afterwards show that a cancel also drops what was there from
    // before.
    for (size_t k = 0; k < want.size(); ++k) {
        KResultTotal c(&di_);
        ASSERT_EQ(y.gather(c), 0);
        ASSERT_EQ(c.exec(0), 0);
        size_t seen = 0;
        // The post-increment compares the number of calls seen so far with k and then counts this
        // call, so exactly the call with index k returns 0.
        c.setcallback([&](int, int, const char*) { return seen++ == k ? 0 : 1; });
        EXPECT_EQ(y.gather(c), 1) << k;
        EXPECT_EQ(c.getracecount(), 0) << k;
        EXPECT_TRUE(c.horses.empty()) << k;
        EXPECT_EQ(c.getresultcount(), 0) << k;
        EXPECT_EQ(c.racecodecount, 0) << k;
    }

    // Tallies: one call per run, filtered runs included.
    t.setfilter(1, 1, -1, 0, 0, 511, 7);
    calls.clear();
    ASSERT_EQ(t.exec(5), 0);
    // The filter keeps popularity 1 only, yet the progress still steps through each gathered run,
    // from 1 up to the total.
    ASSERT_EQ(calls.size(), static_cast<size_t>(runs));
    EXPECT_EQ(calls.front(), (Call{1, runs, "集計中です"}));
    EXPECT_EQ(calls.back(), (Call{runs, runs, "集計中です"}));
    t.setfilter(0, 0, -1, 0, 0, 511, 7);
    for (int k : {1, runs / 2, runs}) {
        t.setcallback([&](int p, int, const char*) { return p == k ? 0 : 1; });
        EXPECT_EQ(t.exec(0), 1) << k;
        EXPECT_EQ(t.getresultcount(), 0) << k;  // keyed: nothing kept
        EXPECT_EQ(t.exec(8), 1) << k;
        ASSERT_EQ(t.getresultcount(), 9) << k;  // fixed: the rows with what was counted
        // The call for run k comes before that run is counted, so a cancel there leaves at most k
        // - 1 runs in the rows. For k = 1 the rows are present but all empty.
        EXPECT_LE(row_sum(t), k - 1) << k;
        EXPECT_GE(row_sum(t), k == 1 ? 0 : 1) << k;
    }
}

// --- fixed bands, keyed rows and the run fields, on hand-made runs -------------

// A runner record of spaces with a race code, year, finish and surface set.
std::array<unsigned char, 659> blank_run() {
    std::array<unsigned char, 659> r;
    r.fill(' ');
    std::memcpy(&r[1], "052008010501", 12);
    std::memcpy(&r[13], "20080101", 8);
    // Offset 385 is the two-digit finish; the hand-made runs below overwrite it to get other
    // placings.
    std::memcpy(&r[385], "01", 2);
    r[98] = '3';
    // At offset 115 a '1' means turf and a '0' dirt.
    r[115] = '1';
    std::memcpy(&r[100], "00016", 5);
    return r;
}

// Overwrites a field in place without a terminator. Nothing checks the range, so at plus the
// length must stay within 659, and a text shorter than its field leaves the old bytes behind it.
void put(std::array<unsigned char, 659>& r, int at, const std::string& text) { std::memcpy(&r[at], text.data(), text.size()); }

// Makes a run straight from a record, with no database involved. The records are locals that end
// before the runs are tallied, so the tests rely on the run not needing the record after set.
KResultTotalRaceHorse run_of(const std::array<unsigned char, 659>& r) {
    KResultTotalRaceHorse run;
    run.set(reinterpret_cast<_tagRACERHREC*>(const_cast<unsigned char*>(r.data())));
    return run;
}

TEST_F(KResultTotalTest, FixedBandEdges) {
    struct Case {
        // The category to tally and the byte offset at which the value is put into the blank
        // record.
        int category, at;
        std::string value;
        int row;  // -1: counted nowhere
    };
    // Pairs of values on both sides of a band edge. Odds are in tenths: 00099 is 9.9 in row 6 and
    // 00100 is 10.0 in row 7. Weight carried has a row per kilogram from 48: (599 - 480) / 10 is
    // row 11, and 600 opens the last row. Body weight has a row per 10 kg: 400 is row 1, 599 row
    // 20. Weight change runs from the largest gain in row 0 to the largest loss in row 8, with
    // blanks in row 9.
    const Case cases[] = {
        {6, 380, "00000", 0},  {6, 380, "     ", 0},  {6, 380, "00014", 0},  {6, 380, "00015", 1},
        {6, 380, "00099", 6},  {6, 380, "00100", 7},  {6, 380, "00999", 11}, {6, 380, "01000", 12},
        {20, 261, "475", -1},  {20, 261, "480", 0},   {20, 261, "599", 11},  {20, 261, "600", 12},
        {19, 267, "+03", 4},   {19, 267, "-03", 4},   {19, 267, "+04", 3},   {19, 267, "-04", 5},
        {19, 267, "+19", 1},   {19, 267, "+20", 0},   {19, 267, "-20", 8},   {19, 267, "   ", 9},
        {18, 264, "399", 0},   {18, 264, "   ", 0},   {18, 264, "400", 1},   {18, 264, "599", 20},
        {18, 264, "600", 21},  {9, 154, "00", 18},    {9, 154, "19", 18},    {9, 154, "20", -1},
        {8, 153, " ", 8},      {8, 153, "9", 8},      {8, 153, "1", 0},      {5, 378, "00", -1},
        {5, 378, "18", 17},    {5, 378, "19", -1},    {15, 73, "3", 0},      {15, 73, "5", 2},
        {15, 100, "01000", 6}, {15, 100, "05000", 6}, {15, 100, "05001", 5}, {15, 100, "16000", 4},
        {15, 100, "16001", -1}, {15, 100, "00004", 3}, {15, 100, "00003", 7}, {15, 100, "00001", 8},
        {17, 131, " ", -1},    {17, 131, "3", 3},     {10, 198, "01", -1},   {10, 198, "02", 0},
        {10, 198, "07", 10},   {10, 197, "1", 1},     {7, 409, "        ", -1}, {7, 409, "01010101", 0},
        {11, 7, "12", 11},     {11, 7, "01", 0},      {12, 1, "04", 12},     {12, 1, "12", 30},
        {16, 129, " ", 0},     {16, 129, "2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " [" + c.value + "]");
        auto r = blank_run();
        // Defaults for the fields the blank record leaves empty. They must be written before the
        // case's own value, which may overwrite one of them.
        put(r, 198, "03");
        put(r, 123, "10");
        put(r, 131, "0");
        // The age and sex rows go in pairs from age 2. With the default age 03 the value '1' would
        // land in row 3; age 02 puts it in row 1.
        if (c.category == 10 && c.at == 197) put(r, 198, "02");
        put(r, c.at, c.value);
        KResultTotal t(&di_);
        // exec works on the runners vector alone, so a run can be placed there without
        // setcondition.
        t.runners.push_back(run_of(r));
        ASSERT_EQ(t.exec(c.category), 0);
        for (int i = 0; i < t.getresultcount(); ++i)
            EXPECT_EQ(t.getresult(i)->total, i == c.row ? 1 : 0) << i << " " << win::cp932_to_utf8(t.getresult(i)->label);
    }
    // The band labels at the edges.
    KResultTotal t(&di_);
    // The fixed rows and their labels exist even when there are no runs, so an empty object is
    // enough to read them.
    ASSERT_EQ(t.exec(6), 0);
    EXPECT_EQ(t.getresult(6)->label, "7.0～9.9");
    ASSERT_EQ(t.exec(10), 0);
    EXPECT_EQ(t.getresult(0)->label, "2歳・牡ｾﾝ");
    EXPECT_EQ(t.getresult(11)->label, "7歳・牝");
    ASSERT_EQ(t.exec(12), 0);
    EXPECT_EQ(t.getresultcount(), 33);
    EXPECT_EQ(t.getresult(32)->label, "その他障");
    ASSERT_EQ(t.exec(18), 0);
    EXPECT_EQ(t.getresult(1)->label, "400kg～409kg");
    EXPECT_EQ(t.getresult(21)->label, "600kg以上");
}

TEST_F(KResultTotalTest, KeyedRowsOnHandMadeRuns) {
    KResultTotal t(&di_);
    // Adds one run with the given horse, name, finish, jockey, jockey's name, surface and
    // distance; the other fields keep the values of the blank record.
    auto add = [&](const char* horse, const char* name, const char* fin, const char* jockey, const char* jname,
                   const char* surface, const char* dist) {
        auto r = blank_run();
        put(r, 158, horse);
        put(r, 165, name);
        put(r, 385, fin);
        put(r, 273, jockey);
        put(r, 310, jname);
        put(r, 115, surface);
        put(r, 119, dist);
        t.runners.push_back(run_of(r));
    };
    add("1000001", "BBB", "01", "00001", "JA", "1", "1600");
    add("1000001", "BBB", "05", "00001", "JA", "1", "1600");
    add("1000002", "AAA", "01", "00002", "  ", "0", "1600");
    add("1000003", "CCC", "02", "     ", "JC", "1", "1600");
    add("1000004", "DDD", "01", "00002", "  ", "1", "1600");
    // Puts the hand-made runs into the sorted order that gathering leaves behind. The stable sort
    // keeps runs that compare equal in the order they were added.
    std::stable_sort(t.runners.begin(), t.runners.end());
    ASSERT_EQ(t.exec(0), 0);
    ASSERT_EQ(t.getresultcount(), 4);
    // Equal counts go by name; more others come first among equal wins.
    EXPECT_EQ(t.getresult(0)->label, "BBB");
    EXPECT_EQ(t.getresult(0)->winrate, 500);
    EXPECT_EQ(t.getresult(1)->label, "AAA");
    EXPECT_EQ(t.getresult(2)->label, "DDD");
    EXPECT_EQ(t.getresult(3)->label, "CCC");
    ASSERT_EQ(t.exec(3), 0);
    ASSERT_EQ(t.getresultcount(), 3);
    // Looks the jockey rows up by code, so these checks do not depend on the sort order.
    std::map<std::string, const KResultTotalRec*> by;
    for (int i = 0; i < 3; ++i) by[t.getresult(i)->code] = t.getresult(i);
    EXPECT_EQ(by["00001"]->label, "JA");
    EXPECT_EQ(by["00001"]->kind, 2);
    // A code without a name and a missing code are different cases. 00002 keeps its own row with a
    // placeholder label and kind 0, while the blank code gets a row with an empty code and another
    // label.
    EXPECT_EQ(by["00002"]->label, "不明？");
    EXPECT_EQ(by["00002"]->kind, 0);
    EXPECT_EQ(by["00002"]->first, 2);
    EXPECT_EQ(by[""]->label, "不明");
    ASSERT_EQ(t.exec(13), 0);
    ASSERT_EQ(t.getresultcount(), 2);
    EXPECT_EQ(t.getresult(0)->label, "芝1600m");
    // The row code is a surface digit and four digits of distance. The digit is the reverse of the
    // record's: turf is '1' in the record but '0' here, and dirt is '0' in the record but '1'
    // here.
    EXPECT_EQ(t.getresult(0)->code, "01600");
    EXPECT_EQ(t.getresult(1)->label, "ダ1600m");
    EXPECT_EQ(t.getresult(1)->code, "11600");
    // The surface filter: dirt only (bit 1), then turf only (bit 0).
    t.setfilter(0, 0, -1, 0, 0, 511, 2);
    ASSERT_EQ(t.exec(13), 0);
    ASSERT_EQ(t.getresultcount(), 1);
    EXPECT_EQ(t.getresult(0)->code, "11600");
    t.setfilter(0, 0, -1, 0, 0, 511, 1);
    ASSERT_EQ(t.exec(13), 0);
    ASSERT_EQ(t.getresultcount(), 1);
    // The four turf runs remain: both of horse 1000001 and one each of 1000003 and 1000004. The
    // dirt run of 1000002 is gone.
    EXPECT_EQ(t.getresult(0)->total, 4);
    t.setfilter(0, 0, -1, 0, 0, 511, 7);
    // Rates: 1 win in 3 and 2 in 3.
    t.runners.clear();
    add("1000001", "BBB", "01", "00001", "JA", "1", "1600");
    add("1000001", "BBB", "02", "00001", "JA", "1", "1600");
    add("1000001", "BBB", "04", "00001", "JA", "1", "1600");
    ASSERT_EQ(t.exec(0), 0);
    // One win in three gives 3333, plus 5 is 3338, and divided by 10 is 333. The top-two rate
    // counts first and second, two in three, and rounds up to 667.
    EXPECT_EQ(t.getresult(0)->winrate, 333);
    EXPECT_EQ(t.getresult(0)->renrate, 667);
    EXPECT_EQ(t.getresult(0)->total, 3);
}

// Repeated keys go to the row the first counted run made: a scratch makes no
// row, the sire rows follow the horse (not a later run's own sire fields),
// and a tie of counts and names goes by code.
TEST_F(KResultTotalTest, KeyedRowsOfRepeatedRunsFollowTheFirstCountedRun) {
    KResultTotal t(&di_);
    // horse, sire, sire's name, jockey, jockey's name, finish, abnormality
    const int at[7] = {158, 577, 584, 273, 310, 385, 387};
    // The first run is a scratch that carries a different jockey name, and the third names another
    // sire for the same horse. Neither JSCR nor 2000009 may appear in a row.
    const std::vector<std::array<const char*, 7>> runs = {
        {"1000001", "2000001", "SIREA", "00001", "JSCR", "  ", "34"},
        {"1000001", "2000001", "SIREA", "00001", "JA", "01", "  "},
        {"1000001", "2000009", "SIREZ", "00001", "JA", "02", "  "},
        {"1000002", "2000001", "SIREA", "00003", "JS", "01", "  "},
        {"1000003", "2000002", "SIREB", "00001", "JA", "03", "  "},
        {"1000004", "       ", "", "00002", "JS", "01", "  "},
    };
    for (const auto& fields : runs) {
        auto r = blank_run();
        for (size_t k = 0; k < 7; ++k) put(r, at[k], fields[k]);
        t.runners.push_back(run_of(r));
    }
    // The horses as gathering makes them, without 1000003.
    for (size_t i : {size_t{0}, size_t{3}, size_t{5}}) {
        t.horses.emplace_back();
        t.horses.back().set(&t.runners[i]);
    }
    using Row = std::tuple<std::string, std::string, int, int, int>;
    // Reads the current rows of t each time it is called, so it has to be called again after each
    // exec.
    auto rows = [&] {
        std::vector<Row> v;
        for (int i = 0; i < t.getresultcount(); ++i) {
            const KResultTotalRec* r = t.getresult(i);
            v.emplace_back(r->code, r->label, r->first, r->second, r->third);
        }
        return v;
    };
    ASSERT_EQ(t.exec(3), 0);
    // The scratch is not counted, so 00001 has one first, second and third under the name JA.
    // 00002 and 00003 tie in counts and name and are ordered by code.
    EXPECT_EQ(rows(), (std::vector<Row>{{"00001", "JA", 1, 1, 1}, {"00002", "JS", 1, 0, 0}, {"00003", "JS", 1, 0, 0}}));
    // The second pass shows that a repeated tally starts from nothing; counts left over from the
    // first would double.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(t.exec(1), 0);
        // Sire 2000001 collects a first and a second from horse 1000001 and a first from 1000002,
        // hence 2, 1, 0. The horse with a blank sire code goes to the row with the empty code.
        EXPECT_EQ(rows(), (std::vector<Row>{
                              {"2000001", "SIREA", 2, 1, 0}, {"", "不明", 1, 0, 0}, {"2000002", "SIREB", 0, 0, 1}}));
        EXPECT_EQ(t.getresult(0)->kind, 3);
    }
}

}  // namespace
