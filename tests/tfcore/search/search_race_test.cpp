// The race-day search base and the race-card search by date (race cards
// registered on 1 January and 31 December 2030), and the runner search, on
// the shared statistics world.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "stats_env.h"
#include "tfbase/records.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSearchDenma.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tflogic/denma.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"
#include "win/clock.h"

static_assert(!std::is_copy_constructible_v<KSearchDenma> && !std::is_copy_assignable_v<KSearchDenma>);
static_assert(!std::is_copy_constructible_v<KSearchRaceHorse> && !std::is_copy_assignable_v<KSearchRaceHorse>);

namespace {

using statstest::World;
using KSearchDenmaTest = World;
using KSearchRaceTest = World;
using KSearchRaceHorseTest = World;

// Each result is used without a null check, so n must not exceed the number of days loaded. The
// order is kept as listed.
std::vector<int> days_of(KSearchRace& s, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(s.result(i)->getdate());
    return out;
}

TEST_F(KSearchDenmaTest, AYearListsItsFirstAndLastDay) {
    KSearchDenma s(&di_);
    EXPECT_EQ(s.result(0), nullptr);
    int n = s.exec(2030);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(days_of(s, n), (std::vector<int>{20300101, 20301231}));
    EXPECT_EQ(s.result(1)->getplacecount(), 1);
    // The code is 06 followed by the day, 20301231.
    EXPECT_EQ(s.result(1)->getcode(0), "0620301231");
    EXPECT_EQ(s.result(2), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);
    // Only the first four digits count.
    EXPECT_EQ(s.exec(20300601), 2);
    // A year without race cards holds no day.
    EXPECT_EQ(s.exec(2031), 0);
    // A year without days replaces the former rows and is no error, so the status stays 0.
    EXPECT_EQ(s.result(0), nullptr);
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(KSearchDenmaTest, BelowOneMeansFromToday) {
    KSearchDenma s(&di_);
    {
        // The fixed day lasts until the closing brace, so each block has its own today. From 1
        // June the card of 1 January is past and only 31 December is left.
        win::FixedClock clock(2030, 6, 1);
        for (int year : {0, -5}) {
            ASSERT_EQ(s.exec(year), 1) << year;
            EXPECT_EQ(s.result(0)->getdate(), 20301231);
        }
    }
    {
        // Today itself is included: on 31 December that day's card still counts.
        win::FixedClock clock(2030, 12, 31);
        EXPECT_EQ(s.exec(0), 1);
    }
    {
        win::FixedClock clock(2031, 1, 1);
        EXPECT_EQ(s.exec(0), 0);
    }
    {
        win::FixedClock clock(2029, 12, 31);
        // The search has no upper end at the year's close, so from the last day of 2029 it must
        // also list the days of 2030. A day counts when at least one of its three race counts is
        // above zero.
        EXPECT_EQ(s.exec(0), World::count("select count(*) from ZQCALENDER where RDATE >= 20291231 and "
                                          "(DENRCNT1 > 0 or DENRCNT2 > 0 or DENRCNT3 > 0)"));
    }
}

// A fetch of its own: null, or the year's days.
class Days : public KSearchRace {
public:
    using KSearchRace::KSearchRace;
    // Switched between calls on one object, so that a failure can follow a good load.
    bool fail = false;

protected:
    _tagRACELISTREC* searchrace(int year) override {
        if (fail) return nullptr;
        // For 2030 the bounds are 20300100 and 20301232, one below the first day and one above the
        // last. Both end days therefore fall inside the range whether or not the bounds themselves
        // count.
        return static_cast<_tagRACELISTREC*>(get_denmalist2date_exa(year * 10000 + 100, year * 10000 + 1232));
    }
};

TEST_F(KSearchRaceTest, AFailedFetchKeepsTheDaysAndReports1002) {
    Days s(&di_);
    ASSERT_EQ(s.exec(2030), 2);
    s.fail = true;
    EXPECT_EQ(s.exec(2030), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    // This day comes from the first load; the failed one left it in place.
    EXPECT_EQ(s.result(1)->getdate(), 20301231);
    // A load clears the error.
    s.fail = false;
    EXPECT_EQ(s.exec(2030), 2);
    EXPECT_EQ(di_.geterrstatus(), 0);
    ZOrivuDI closed;
    Days c(&closed);
    EXPECT_EQ(c.exec(2030), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    Days none(nullptr);
    EXPECT_EQ(none.exec(2030), -1);
}

TEST_F(KSearchRaceHorseTest, SearchCountsThenFetchesTheBlocksRunners) {
    KSearchRaceHorse s(&di_);
    EXPECT_EQ(s.search(1), -1);  // no block
    EXPECT_EQ(s.getparam(), nullptr);
    void* block = conv_racecmd("TF=20300302&TT=20300302");
    ASSERT_NE(block, nullptr);
    s.addparam(static_cast<_tagSCMD*>(block), 1);
    // The caller still owns the block after addparam and releases it before the first search, so
    // the searches below run without it.
    release_data(block);
    // A race code starts with two digits, 05 here, and then the day, so the first ten characters
    // pick out one day's runners.
    const int want = World::count("select count(*) from ZQSEI2 where RACECD like '0520300302%'");
    ASSERT_EQ(want, 21);
    EXPECT_EQ(s.search(0), want);
    EXPECT_EQ(s.get_list_cnt(), 0);  // counting fetches nothing
    ASSERT_EQ(s.search(1), want);
    EXPECT_EQ(get_rec_size(s.getorgdata()), want);
    // Both getters give the same array after a fetch, not two copies.
    EXPECT_EQ(s.getzoldata(), s.getorgdata());
    for (int i = 0; i < want; ++i) {
        KRaceHorse* h = s.result(i);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->racecode.substr(0, 10), "0520300302");
    }
    EXPECT_EQ(s.result(want), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);
    // Counting between two fetches keeps the last fetch.
    EXPECT_EQ(s.search(0), want);
    EXPECT_EQ(s.get_list_cnt(), want);
    // Narrowed by race 6: an empty fetch of another day leaves it empty.
    void* six = conv_racecmd("TF=20300101&TT=20301231&R=06");
    // This block spans all of 2030, yet it is added with 0 to narrow the day already set. The
    // calls for 2 March and for 2031 pass 1.
    s.addparam(static_cast<_tagSCMD*>(six), 0);
    release_data(six);
    EXPECT_EQ(s.search(1), 6);
    void* none = conv_racecmd("TF=20310101&TT=20311231");
    s.addparam(static_cast<_tagSCMD*>(none), 1);
    release_data(none);
    EXPECT_EQ(s.search(1), 0);
    EXPECT_EQ(s.get_list_cnt(), 0);
    // After a fetch that finds no runner, the array is null rather than an array of size zero.
    EXPECT_EQ(s.getorgdata(), nullptr);
}

TEST_F(KSearchRaceHorseTest, JoinRowsAndHandedRecords) {
    KSearchDetailRace races(&di_);
    tagKDetailRaceInfo i{};
    // The first and last day are the same, so the range is the single day 3 March 2030.
    i.dates = {20300303, 20300303, 0, 0, 0, 0, nullptr, 0};
    ASSERT_EQ(races.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(races.search(), 7);
    KSearchRaceHorse s(&di_);
    // The join rows of the seven races found lead to seven runners, all of that day.
    ASSERT_EQ(s.execcd(races.getothercode()), 7);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(s.result(j)->racecode.substr(0, 10), "0520300303");
    // setzoldata: null keeps the rows; an array is taken over.
    EXPECT_EQ(s.setzoldata(nullptr), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(s.get_list_cnt(), 7);
    // The array handed to t is a duplicate because t takes it over, while s goes on holding its
    // own.
    auto* copy = static_cast<_tagRACERHREC*>(dup_data(s.getorgdata()));
    KSearchRaceHorse t(&di_);
    EXPECT_EQ(t.setzoldata(copy), 7);
    EXPECT_EQ(t.getorgdata(), copy);
    // This second duplicate must be made before the next execcd, which drops the array t holds;
    // copy must not be read after that.
    auto* other = static_cast<_tagRACERHREC*>(dup_data(copy));
    // No join rows: nothing held.
    EXPECT_EQ(t.execcd(nullptr), 0);
    EXPECT_EQ(t.get_list_cnt(), 0);
    EXPECT_EQ(t.getorgdata(), nullptr);
    ZOrivuDI closed;
    KSearchRaceHorse c(&closed);
    EXPECT_EQ(c.setzoldata(other), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    release_data(other);  // not taken
}

}  // namespace
