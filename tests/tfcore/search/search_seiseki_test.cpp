// The result days of a year on one copy of the registered sample world,
// with results added on the first and last day of 2031; the runner search
// over the season's runs at one racecourse.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "shared_world.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSeiseki.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

// The tests run each search object against the shared open context and compare its answer with
// rows read by plain SQL over the current connection, so the expected values follow the data. The
// fixture adds three results when the world is first opened; its helpers turn table rows and
// search results into the same map of day to codes. All tests use one static context, so a test
// that closes it has to open it again before it ends.
static_assert(!std::is_copy_constructible_v<KSearchSeiseki> && !std::is_copy_assignable_v<KSearchSeiseki>);
static_assert(std::has_virtual_destructor_v<KSearchRace>);

namespace {

namespace fs = std::filesystem;

// One finished race of one runner.
std::vector<recwriter::Record> result(const std::string& date, const char* place) {
    recwriter::Record r("results1");
    r.set("BASYOCD", place).set("year", date.substr(0, 4)).set("KAI", "01").set("KAISAI", "01").set("RACE", "01");
    r.set("date", date).set("TOKU15", u8"ヒトリ").set("GRADE", " ").set("JYOKEN1", "00016").set("NSEIGEN", "3");
    r.set("SHIBADA", "1").set("KYORI", 1200).set("TOSU", 1).set("MKDATE", std::stoll(date));
    return {r};
}

class CoreSearchSeiseki : public coretest::SharedWorld<CoreSearchSeiseki> {
protected:
    // The base class calls prepare and reads copy_name from outside this class, and both are
    // protected here.
    friend SharedWorld;
    static constexpr const char* copy_name = "core-search-seiseki";

    static void prepare(const fs::path& root) {
        int n = 0;
        // The last day gets two racecourses, so three results make only two days and one of them
        // must carry two codes.
        for (auto [date, place] : {std::pair{"20310101", "06"}, {"20311231", "05"}, {"20311231", "06"}}) {
            fs::path file = root / "data" / ("seiseki" + std::to_string(n++) + ".dat");
            recwriter::write_file(file, recwriter::join(result(date, place)));
            ASSERT_EQ(ZQB_register(4, win::from_fs_path(file).c_str(), nullptr, nullptr), 0) << date;
        }
    }

    // Day -> the racecourse-and-date codes of its results, as the race table
    // holds them.
    static std::map<int, std::set<std::string>> days_of(int year) {
        std::map<int, std::set<std::string>> out;
        // The two underscores skip the racecourse digits, so the year is matched only at its own
        // place in the code.
        for (const auto& row : sql("select distinct RACECD from ZQSEI1 where RACECD like '__" + std::to_string(year) +
                                   "%'")) {
            const std::string& c = *row[0];
            // For 0620310101 followed by the race number, characters 2 to 9 give day 20310101 and
            // the first ten give the code.
            out[std::stoi(c.substr(2, 8))].insert(c.substr(0, 10));
        }
        return out;
    }
    static std::map<int, std::set<std::string>> listed(KSearchSeiseki& s, int n) {
        std::map<int, std::set<std::string>> out;
        for (int i = 0; i < n; ++i) {
            KMainraceList* d = s.result(i);
            EXPECT_NE(d, nullptr);
            if (!d) break;
            auto& codes = out[d->getdate()];
            // A day seen for the first time has just been created with an empty set; codes already
            // in it mean an earlier entry had the same date.
            EXPECT_TRUE(codes.empty()) << "listed twice: " << d->getdate();
            for (int k = 0; k < d->getplacecount(); ++k) codes.insert(d->getcode(k));
        }
        return out;
    }
};

// Leaves out the added 2031 results and expects exactly one other year. On failure it returns 0,
// which matches no rows, so the callers stop at their own size checks.
int season() {
    auto years = sqltest::rows(get_current_hdbc(),
                               "select distinct substr(RACECD, 3, 4) from ZQSEI1 where RACECD not like '__2031%'");
    EXPECT_EQ(years.size(), 1u);
    return years.size() == 1 ? std::stoi(*years[0][0]) : 0;
}

TEST_F(CoreSearchSeiseki, ListsTheDistinctResultDaysOfTheSeason) {
    // The :: is needed because the local variable hides the function of the same name.
    const int season = ::season();
    auto want = days_of(season);
    ASSERT_GT(want.size(), 4u);
    KSearchSeiseki s(&di_);
    int n = s.exec(season);
    ASSERT_EQ(n, static_cast<int>(want.size()));
    EXPECT_EQ(listed(s, n), want);
    // In date order, and nothing past the last day.
    for (int i = 1; i < n; ++i) EXPECT_LT(s.result(i - 1)->getdate(), s.result(i)->getdate());
    EXPECT_EQ(s.result(n), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);
    EXPECT_EQ(di_.geterrstatus(), 0);
    // Only the first four digits of the year's text count.
    EXPECT_EQ(s.exec(season * 10000 + 601), n);
}

TEST_F(CoreSearchSeiseki, TheFirstAndLastDayOfTheYearAreListed) {
    KSearchSeiseki s(&di_);
    ASSERT_EQ(s.exec(2031), 2);
    EXPECT_EQ(listed(s, 2), days_of(2031));
    EXPECT_EQ(s.result(0)->getdate(), 20310101);
    EXPECT_EQ(s.result(1)->getdate(), 20311231);
    EXPECT_EQ(s.result(1)->getplacecount(), 2);
}

TEST_F(CoreSearchSeiseki, AYearWithoutResultsHoldsNoDay) {
    KSearchSeiseki s(&di_);
    // Fills the list first, so the loop shows that a year without results clears the earlier days.
    ASSERT_EQ(s.exec(2031), 2);
    for (int year : {2032, 1999, 7, 0, -5}) {
        EXPECT_EQ(s.exec(year), 0) << year;
        EXPECT_EQ(s.result(0), nullptr) << year;
        EXPECT_EQ(di_.geterrstatus(), 0) << year;
    }
}

TEST_F(CoreSearchSeiseki, ANullOrUnopenedContextKeepsTheDays) {
    KSearchSeiseki none(nullptr);
    EXPECT_EQ(none.exec(2031), -1);
    EXPECT_EQ(none.result(0), nullptr);
    ZOrivuDI closed;
    KSearchSeiseki c(&closed);
    EXPECT_EQ(c.exec(2031), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    // A context closed after a search: 1001, the days kept.
    KSearchSeiseki s(&di_);
    ASSERT_EQ(s.exec(2031), 2);
    // This closes the context shared by all the tests. The failed search returns -1 and leaves the
    // list alone, unlike a search that finds nothing.
    di_.term();
    EXPECT_EQ(s.exec(2031), -1);
    EXPECT_EQ(di_.geterrstatus(), 1001);
    EXPECT_EQ(s.result(1)->getdate(), 20311231);
    // Opens the context again for later tests; the static root and prepared flag keep the copy and
    // the registration from running twice.
    SetUpTestSuite();
}

using CoreSearchRaceHorse = CoreSearchSeiseki;

TEST_F(CoreSearchRaceHorse, TheSeasonsRunsAtOneRacecourse) {
    const std::string year = std::to_string(season());
    auto places =
        sql("select distinct substr(RACECD, 1, 2) from ZQSEI2 where RACECD like '__" + year + "%' order by 1");
    // With a second racecourse in the data, a search that ignored the place would return too many
    // runs.
    ASSERT_GE(places.size(), 2u);
    const std::string place = *places[0][0], like = "'" + place + year + "%'";
    // A multiset ignores order but still counts repeated pairs.
    std::multiset<std::pair<std::string, std::string>> want;
    for (const auto& row : sql("select RACECD, UMACD from ZQSEI2 where RACECD like " + like))
        want.emplace(*row[0], *row[1]);
    ASSERT_GT(want.size(), 100u);

    KSearchRaceHorse s(&di_);
    void* block = conv_racecmd(("TF=" + year + "0101&TT=" + year + "1231&P=" + place).c_str());
    ASSERT_NE(block, nullptr);
    s.addparam(static_cast<_tagSCMD*>(block), 1);
    // The block is gone before the first search, so the search has to work without it.
    release_data(block);
    // search(0) only returns the count and leaves the list empty; search(1) also fills it.
    EXPECT_EQ(s.search(0), static_cast<int>(want.size()));
    EXPECT_EQ(s.get_list_cnt(), 0);
    const int n = s.search(1);
    ASSERT_EQ(n, static_cast<int>(want.size()));
    std::multiset<std::pair<std::string, std::string>> got;
    int last = 0;
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = s.result(i);
        ASSERT_NE(h, nullptr);
        // Cut to 12 characters, racecourse, date and race number, to compare with RACECD.
        got.emplace(h->racecode.substr(0, 12), h->code);
        // By date.
        int date = std::stoi(h->racecode.substr(2, 8));
        // Equal dates are allowed, since many runners share a day.
        EXPECT_LE(last, date);
        last = date;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(get_rec_size(s.getorgdata()), n);
}

}  // namespace
