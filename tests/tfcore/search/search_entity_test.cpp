// The horse, jockey, sire and stable searches: their condition texts as
// tables per kind in both forms, and on one copy of the sample world (today
// 1 June 2008) their rows through setparam + search and through exec
// against the tables read directly; the errors and what each object keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "shared_world.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/join.h"
#include "tflogic/scmd.h"
#include "win/clock.h"
#include "win/path.h"
#include "zq_odbc.h"

using namespace entitysearch;

// Checks the four entity searches at two levels: the condition text built from an argument block,
// and the rows those conditions select. An argument block is made from its defaults, then passed
// to the text builders directly or to run(), which calls exec or setparam followed by search.
// Results are compared with selects over the same tables, which the fixture edits beforehand so
// that boundary cases exist. Further tests cover what an object keeps after a refusal, and this
// differs by kind: horses, sires and stables keep their rows, while jockeys lose theirs.
static_assert(!std::is_copy_constructible_v<KSearchHorse> && !std::is_copy_assignable_v<KSearchHorse>);
static_assert(!std::is_copy_constructible_v<KSearchJockey> && !std::is_copy_assignable_v<KSearchJockey>);
static_assert(!std::is_copy_constructible_v<KSearchSire> && !std::is_copy_assignable_v<KSearchSire>);
static_assert(!std::is_copy_constructible_v<KSearchStable> && !std::is_copy_assignable_v<KSearchStable>);

namespace {

// The text of a form, or "error N".
template <class Args, class Build>
std::string text_of(Build build, const Args& a, Form f) {
    // Starting from "unset" makes a builder that reports success without writing its text visible
    // in the comparison.
    std::string out = "unset";
    int err = build(a, f, out);
    return err ? "error " + std::to_string(err) : out;
}

// One argument block with the text expected in each form. The forms differ in how comparisons are
// written: a value of 5000 with code 3 is HH=5000+ when held and HH>>=5000 when immediate.
template <class Args>
struct TextCase {
    const char* what;
    Args args;
    std::string held, immediate;
};

// Args comes first so that callers can name it; it cannot be deduced from the braced list of
// cases.
template <class Args, class Build>
void check_texts(Build build, const std::vector<TextCase<Args>>& cases) {
    for (const auto& c : cases) {
        // Names the case in a failure message, since both checks share the same lines for the
        // whole table.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_of(build, c.args, Form::held), c.held);
        EXPECT_EQ(text_of(build, c.args, Form::immediate), c.immediate);
    }
}

// An argument block with the defaults, then set(block).
template <class Args>
struct Make {
    // The setter is a template parameter, so the tables can pass generic lambdas that assign only
    // the fields a case is about.
    template <class Set>
    Args operator()(Set set) const {
        Args a;
        set(a);
        return a;
    }
};
// Function objects named after the kinds, so a case reads as horse([](auto& a) { a.S = 2; }).
constexpr Make<HorseArgs> horse;
constexpr Make<JockeyArgs> jockey;
constexpr Make<SireArgs> sire;
constexpr Make<StableArgs> stable;

// The form in which text_of reports error 1004, the status for an argument that is not accepted.
const std::string kRefused = "error 1004";

// Stands for the birthplace table when sire texts are built without a database. It knows one name,
// whose 7 is written as S=007; -1 means unknown and leads to S=999.
int hidaka(const std::string& name) { return name == "日高" ? 7 : -1; }

// ---------------------------------------------------------------------------
// The sample world.

namespace fs = std::filesystem;

using Codes = std::set<std::string>;

// Cuts blanks only; a value made entirely of blanks becomes empty.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Reads rows through result() and takes the code from the first width bytes of each record. It
// also checks on every use that the indexes just outside the range, -1 and the count, give null.
template <class Search>
Codes rows_of(Search& s, size_t width) {
    Codes out;
    for (int i = 0; i < s.get_list_cnt(); ++i) {
        auto* r = s.result(i);
        // A null row is reported but does not stop the loop, so the remaining rows are still
        // collected.
        EXPECT_NE(r, nullptr);
        if (r) out.insert(std::string(reinterpret_cast<const char*>(r->record), width));
    }
    EXPECT_EQ(s.result(s.get_list_cnt()), nullptr);
    EXPECT_EQ(s.result(-1), nullptr);
    return out;
}

// The calls with an argument block.
int run(KSearchHorse& s, const HorseArgs& a, bool held) {
    // exec and setparam take the same arguments, so one lambda over the member pointer keeps the
    // long list in a single place and both routes receive identical values.
    auto call = [&](auto method) {
        return (s.*method)(a.name, a.T, a.S, a.A, a.C, a.P, a.K, a.HH.value, a.HH.code, a.HR.value, a.HR.code,
                           a.SH.value, a.SH.code, a.SR.value, a.SR.code, a.H.value, a.H.code, a.R.value, a.R.code,
                           a.rate1.value, a.rate1.code, a.rate2.value, a.rate2.code, a.rate3.value, a.rate3.code, a.FN,
                           a.MN, a.STN, a.BNS, a.SNT, a.SSN);
    };
    if (!held) return call(&KSearchHorse::exec);
    // A refused setparam is moved down by 100, so its -1 arrives as -101 and can be told apart
    // from a failing search, which returns -1.
    int r = call(&KSearchHorse::setparam);
    return r == 0 ? s.search() : -100 + r;
}

// Jockey wins and rates also carry a period, so those comparisons pass three arguments instead of
// two.
int run(KSearchJockey& s, const JockeyArgs& a, bool held) {
    auto call = [&](auto method) {
        return (s.*method)(a.name, a.T, a.P, a.A, a.wins.value, a.wins.period, a.wins.code, a.AN, a.SK, a.M,
                           a.HH.value, a.HH.code, a.SH.value, a.SH.code, a.H.value, a.H.code, a.rate1.value,
                           a.rate1.period, a.rate1.code, a.rate2.value, a.rate2.period, a.rate2.code, a.rate3.value,
                           a.rate3.period, a.rate3.code, a.STN);
    };
    if (!held) return call(&KSearchJockey::exec);
    int r = call(&KSearchJockey::setparam);
    return r == 0 ? s.search() : -100 + r;
}

// Sire rates have no period, and a.S, the birthplace name, goes last.
int run(KSearchSire& s, const SireArgs& a, bool held) {
    auto call = [&](auto method) {
        return (s.*method)(a.name, a.T, a.A, a.K, a.D, a.O, a.C, a.AN, a.rate1.value, a.rate1.code, a.rate2.value,
                           a.rate2.code, a.rate3.value, a.rate3.code, a.FN, a.MN, a.S);
    };
    if (!held) return call(&KSearchSire::exec);
    int r = call(&KSearchSire::setparam);
    return r == 0 ? s.search() : -100 + r;
}

// The stable call follows the jockey one, but has no AN-to-HH choices between and no stable name
// at the end.
int run(KSearchStable& s, const StableArgs& a, bool held) {
    auto call = [&](auto method) {
        return (s.*method)(a.name, a.T, a.P, a.A, a.wins.value, a.wins.period, a.wins.code, a.AN, a.HH.value,
                           a.HH.code, a.SH.value, a.SH.code, a.H.value, a.H.code, a.rate1.value, a.rate1.period,
                           a.rate1.code, a.rate2.value, a.rate2.period, a.rate2.code, a.rate3.value, a.rate3.period,
                           a.rate3.code);
    };
    if (!held) return call(&KSearchStable::exec);
    int r = call(&KSearchStable::setparam);
    return r == 0 ? s.search() : -100 + r;
}

// An argument block with the codes it must select, read directly from the table.
template <class Args>
struct WorldCase {
    const char* what;
    Args args;
    Codes want;
};

// The age in whole years on 1 June 2008 of a YYYYMMDD birth date.
int age_on_day(int birth) {
    // Takes one year off when the month and day fall after 1 June: 19820601 gives 26, 19820602
    // gives 25.
    int age = 2008 - birth / 10000;
    return birth % 10000 > 601 ? age - 1 : age;
}

// The fixture edits the copy through prepare and holds the date fixed, because ages and this
// year's wins depend on it. Its four aliases give each kind of search its own suite name.
class World : public coretest::SharedWorld<World> {
protected:
    friend SharedWorld;
    static constexpr const char* copy_name = "core-search-entity";

    static void prepare(const fs::path& root) {
        // Breeding places of the test's own (in place of the sample's
        // code file), regions, prizes, figures and a few names.
        exec("delete from ZQSANTI");
        for (const char* v : {"('001','日高')", "('002','浦河')", "('010','胆振')"})
            exec(std::string("insert into ZQSANTI values ") + v);
        // Moves the sires off code 010 first, so that the last update can put exactly three of
        // them back there.
        exec("update ZQSIRE set SANTICD='001' where SANTICD='010'");
        // The codes are strings of equal length, so comparing them as text follows their numeric
        // order.
        exec("update ZQHORSE set RTMKMM='1' where UMACD<'0200050'");
        exec("update ZQHORSE set RTMKMM='3' where UMACD>='0200050' and UMACD<'0200080'");
        exec("update ZQHORSE set SANTICD='002' where UMACD>='0200020' and UMACD<'0200030'");
        // SYOKIN in thousands of yen, SYOKIN3 the yen; the conditions count
        // in ten thousands: 5000, just under 5000 and above it.
        exec("update ZQHORSE set SYOKIN=50000, SYOKIN3=0 where UMACD='0200001'");
        // 49999 * 1000 + 999 is 49,999,999 yen, one below the limit of 50,000,000, so an "at least
        // 5000" condition must leave this horse out.
        exec("update ZQHORSE set SYOKIN=49999, SYOKIN3=999 where UMACD='0200002'");
        // 70,000,001 yen, which satisfies both "at least" and "above".
        exec("update ZQHORSE set SYOKIN=70000, SYOKIN3=1 where UMACD='0200003'");
        // The doubled quote is SQL escaping, so the stored name is O'Ne. Two horses get it, and
        // later tests count on exactly two.
        exec("update ZQHORSE set BANUSI='O''Ne' where UMACD in ('0200010','0200011')");
        // Wins this year (flat + jump): 31, 60 in a record of last year, 20, 26.
        exec("update ZQJOCKEY set TOTAL='030004005010', HTOTAL='001001000002' where BKISYCD='00101'");
        // Enough wins to qualify, but the record's date is in 2007, so they must not count as this
        // year's.
        exec("update ZQJOCKEY set TOTAL='060009009009', MKDATE=20071231 where BKISYCD='00102'");
        // 20 + 0 stays below the 25 wins asked for later.
        exec("update ZQJOCKEY set TOTAL='020000000000', HTOTAL='000000000000' where BKISYCD='00103'");
        // 25 flat wins and 1 jump win make 26.
        exec("update ZQJOCKEY set TOTAL='025000000000', HTOTAL='001000000000' where BKISYCD='00104'");
        // Spreads the first stables over the three region codes, so that each region case has a
        // match.
        exec("update ZQSTABLE set RTMKMM='2' where BKYUSCD in ('01001','01003')");
        exec("update ZQSTABLE set RTMKMM='3' where BKYUSCD='01002'");
        exec("update ZQSTABLE set RTMKMM='1' where BKYUSCD='01004'");
        // A stable at neither training centre (the sample's are at one).
        exec("update ZQSTABLE set RTMKMM=' ' where BKYUSCD='01005'");
        // Runs after the earlier change away from 010, so the birthplace case finds these three
        // and no others.
        exec("update ZQSIRE set SANTICD='010' where SYUBOCD in (select SYUBOCD from ZQSIRE order by SYUBOCD "
             "limit 3)");
        reopen(root);
    }

    // The first column of the first row. A missing row and a null both give an empty string, so
    // tests that build SQL from the value check it for emptiness first.
    static std::string value(const std::string& text) {
        auto r = sql(text);
        return r.empty() || r[0].empty() ? "" : rtrim(r[0][0].value_or(""));
    }
    // The first column's values, trailing blanks cut.
    static Codes column(const std::string& text) {
        // Returns a set, so a select that repeats a code still gives it once.
        Codes out;
        for (auto& row : sql(text)) out.insert(rtrim(row[0].value_or("")));
        return out;
    }

    // Each case through exec and through setparam + search, on one object.
    template <class Search, class Args>
    static void check_world(Search& s, const std::vector<WorldCase<Args>>& cases, size_t width) {
        // The object is reused from case to case, so each fill must fully replace the rows of the
        // one before.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // ASSERT returns from this helper only, so the remaining cases are skipped but the
            // calling test continues.
            ASSERT_FALSE(c.want.empty()) << "a case that selects nothing shows little";
            for (bool held : {false, true}) {
                SCOPED_TRACE(held ? "held" : "immediate");
                // Clears any status left by an earlier run, so the check after the search concerns
                // this run alone.
                di_.clearerror();
                // The returned count is compared with the size of a set, which makes a row listed
                // twice fail even though rows_of would hide it.
                EXPECT_EQ(run(s, c.args, held), static_cast<int>(c.want.size()));
                EXPECT_EQ(rows_of(s, width), c.want);
                EXPECT_EQ(di_.geterrstatus(), 0);
            }
        }
    }

    // Makes "this year" 2008 and puts the age limit at 1 June whatever the real date.
    static inline win::FixedClock clock_{2008, 6, 1};
};

using CoreSearchHorse = World;
using CoreSearchJockey = World;
using CoreSearchSire = World;
using CoreSearchStable = World;

}  // namespace

TEST_F(CoreSearchHorse, ResultsMatchTheHorseTable) {
    // Taken from an existing horse, so the sire name case is certain to select at least that one.
    std::string sire_name = value("select FNAME from ZQHORSE where UMACD='0200001'");
    ASSERT_FALSE(sire_name.empty());
    // Puts the two prize columns together in yen. The condition counts in ten thousands, so 5000
    // corresponds to 50,000,000.
    auto prize = [](const char* op) {
        return column(std::string("select UMACD from ZQHORSE where SYOKIN*1000+SYOKIN3") + op);
    };
    // A horse's age goes by calendar year with the birth year counted as one: born in 2006 means
    // 2008 - 2006 + 1 = 3. Age bits 1 and 2 therefore cover births from 2005 to 2006. In the prize
    // cases code 3 is at least, 2 is above and 1 is not equal, so the horse at exactly 5000 tells
    // the first two apart.
    std::vector<WorldCase<HorseArgs>> cases = {
        {"sexes 1 and 2 aged 3 and 4 (born 2006 and 2005)",
         horse([](auto& a) { a.S = 2 | 4; a.A = 1 | 2; }),
         column("select UMACD from ZQHORSE where SEIBET in ('1','2') and SEINEN between 20050101 and 20061231")},
        {"a sire name", horse([&](auto& a) { a.FN = sire_name; }),
         column("select UMACD from ZQHORSE where FNAME='" + sire_name + "'")},
        {"栗東 and 美浦北", horse([](auto& a) { a.P = 4 | 1; }),
         column("select UMACD from ZQHORSE where RTMKMM in ('1','3')")},
        {"prize at least 5000", horse([](auto& a) { a.HH = {5000, 3}; }), prize(">=50000000")},
        {"prize above 5000", horse([](auto& a) { a.HH = {5000, 2}; }), prize(">50000000")},
        {"prize not 0: only a block says so", horse([](auto& a) { a.HH = {0, 1}; }), prize("<>0")},
        {"an owner name with a quote", horse([](auto& a) { a.BNS = "O'Ne"; }),
         column("select UMACD from ZQHORSE where BANUSI='O''Ne'")},
        {"a birthplace and a sex", horse([](auto& a) { a.SNT = "浦河"; a.S = 2; }),
         column("select UMACD from ZQHORSE where SANTICD='002' and SEIBET='1'")},
    };
    KSearchHorse s(&di_);
    check_world(s, cases, 7);

    // A birthplace the table lacks selects no horse and is no error.
    HorseArgs mars = horse([](auto& a) { a.SNT = "火星"; });
    for (bool held : {false, true}) {
        // Fills the object first, so a count of 0 afterwards shows that the old rows were replaced
        // and not that there were none.
        ASSERT_GT(run(s, cases[0].args, false), 0);
        EXPECT_EQ(run(s, mars, held), 0);
        EXPECT_EQ(s.get_list_cnt(), 0);
        EXPECT_EQ(di_.geterrstatus(), 0);
    }
}

TEST_F(CoreSearchHorse, HeldConditionSearchesAgainAndFillsReplaceTheResult) {
    KSearchHorse s(&di_);
    EXPECT_EQ(s.getorgdata(), nullptr);
    EXPECT_EQ(s.getzoldata(), nullptr);
    EXPECT_EQ(s.getothercode(), nullptr);
    // Searching without a condition returns -1 but sets no error status.
    EXPECT_EQ(s.search(), -1) << "no held block";
    EXPECT_EQ(di_.geterrstatus(), 0);

    HorseArgs sex1 = horse([](auto& a) { a.S = 2; });
    Codes want = column("select UMACD from ZQHORSE where SEIBET='1'");
    ASSERT_EQ(run(s, sex1, true), static_cast<int>(want.size()));
    // The mask bit 2 becomes the stored sex 1 in the text.
    EXPECT_EQ(s.getcondition(), "T=1&S=1");
    _tagSCMD* block = s.getparam();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(scmd_flags(block), scmd_horse);
    // The held block is not used up by a search and can be run again without another setparam.
    EXPECT_EQ(s.search(), static_cast<int>(want.size()));
    EXPECT_EQ(rows_of(s, 7), want);
    // Both getters return the same array; neither makes a copy.
    EXPECT_EQ(s.getorgdata(), s.getzoldata());
    ASSERT_NE(s.getorgdata(), nullptr);
    EXPECT_EQ(get_rec_size(s.getorgdata()), static_cast<int>(want.size()));

    // setparam alone keeps the rows; exec keeps the held block.
    HorseArgs quote = horse([](auto& a) { a.BNS = "O'Ne"; });
    ASSERT_EQ(s.setparam("", 1, 4, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "",
                         "", "", ""),
              0);
    // setparam has already stored the condition for sex 2, yet the rows are still those of sex 1
    // until search runs.
    EXPECT_EQ(rows_of(s, 7), want);
    // exec replaces the rows but not the held condition, so the text still names sex 2.
    ASSERT_EQ(run(s, quote, false), 2);
    EXPECT_EQ(s.getcondition(), "T=1&S=2");
    Codes sex2 = column("select UMACD from ZQHORSE where SEIBET='2'");
    // Runs the condition held before the exec, which proves that the one-shot search left it
    // alone.
    EXPECT_EQ(s.search(), static_cast<int>(sex2.size()));
    EXPECT_EQ(rows_of(s, 7), sex2);

    // The join rows: the runs of the found horses, made once per result.
    ASSERT_EQ(run(s, quote, true), 2);
    void* joins = s.getothercode();
    ASSERT_NE(joins, nullptr);
    // The same pointer the second time: the join rows are made on the first request and kept with
    // the result.
    EXPECT_EQ(s.getothercode(), joins);
    // A horse may have several runs or none, so this set can be smaller than the two horses found
    // and is only checked to lie within them.
    Codes ran;
    for (int i = 0; i < get_rec_size(joins); ++i)
        ran.insert(std::string(static_cast<RACEJOINREC*>(joins)[i].UMACD, 7));
    for (const std::string& c : ran) EXPECT_TRUE(c == "0200010" || c == "0200011") << c;
    // One join row for each run of the two horses, so the number must match the runner table and
    // not the number of horses.
    EXPECT_EQ(std::to_string(get_rec_size(joins)),
              value("select count(*) from ZQSEI2 where UMACD in ('0200010','0200011')"));

    // execcd: the distinct horses of the join rows.
    KSearchHorse other(&di_);
    // The join rows repeat a horse for each of its runs; execcd returns each horse once.
    EXPECT_EQ(other.execcd(joins), static_cast<int>(ran.size()));
    EXPECT_EQ(rows_of(other, 7), ran);

    // An empty fill ends the result: no records, no join rows.
    EXPECT_EQ(run(s, horse([](auto& a) { a.SNT = "火星"; }), false), 0);
    // After an empty fill the getters give null and not an array of no records.
    EXPECT_EQ(s.getorgdata(), nullptr);
    EXPECT_EQ(s.getzoldata(), nullptr);
    EXPECT_EQ(s.getothercode(), nullptr);
}

TEST_F(CoreSearchHorse, DamsArraysAndBlocks) {
    KSearchHorse s(&di_);
    // The dam of a known horse, so the list of foals contains at least that horse.
    std::string dam = value("select MCODE from ZQHORSE where UMACD='0200001'");
    Codes foals = column("select UMACD from ZQHORSE where MCODE='" + dam + "'");
    EXPECT_EQ(s.exec2mothercode(dam), static_cast<int>(foals.size()));
    EXPECT_EQ(rows_of(s, 7), foals);
    // An empty code is turned down with -1 but no status, unlike the short code below, which sets
    // 1004.
    EXPECT_EQ(s.exec2mothercode(""), -1);
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(s.exec2mothercode("12"), -1) << "a code shorter than seven characters";
    EXPECT_EQ(di_.geterrstatus(), 1004);
    // The refused calls left the foals of the last successful one in place.
    EXPECT_EQ(rows_of(s, 7), foals);
    EXPECT_EQ(s.exec2mothercode("0000000"), 0);

    // setzoldata: null changes nothing; an empty array ends the result.
    ASSERT_EQ(s.exec2mothercode(dam), static_cast<int>(foals.size()));
    // Returns 0 here although rows are held, so the value means nothing was taken and is not a row
    // count.
    EXPECT_EQ(s.setzoldata(nullptr), 0);
    EXPECT_EQ(rows_of(s, 7), foals);
    ASSERT_NE(s.getothercode(), nullptr);
    // An allocated array of no records is different from null: it replaces the result with an
    // empty one.
    EXPECT_EQ(s.setzoldata(static_cast<_tagZQBUMAREC*>(alloc_data(sizeof(_tagZQBUMAREC), 0))), 0);
    EXPECT_EQ(s.get_list_cnt(), 0);
    EXPECT_EQ(s.getorgdata(), nullptr);
    EXPECT_EQ(s.getothercode(), nullptr);
    // A handed array becomes the result: the rows point into it.
    auto* two = static_cast<_tagZQBUMAREC*>(alloc_data(sizeof(_tagZQBUMAREC), 2));
    // Record fields are padded with blanks and not terminated, so the array is filled with blanks
    // before the codes are copied in without a terminator.
    std::memset(two, ' ', 2 * sizeof(_tagZQBUMAREC));
    std::memcpy(two[0].UMACD, "0200005", 7);
    std::memcpy(two[1].UMACD, "0200006", 7);
    EXPECT_EQ(s.setzoldata(two), 2);
    // The object keeps the very array it was given, not a copy, so the test must not release it.
    EXPECT_EQ(s.getorgdata(), two);
    EXPECT_EQ(s.result(1)->record, &two[1]);

    // addparam: a copy, replaced or joined; remake_param over runner rows.
    KSearchHorse src(&di_);
    Codes sex1 = column("select UMACD from ZQHORSE where SEIBET='1'");
    ASSERT_EQ(run(src, horse([](auto& a) { a.S = 2; }), true), static_cast<int>(sex1.size()));
    KSearchHorse t(&di_);
    // remake_param works from the condition text, so an object that holds none cannot use it.
    EXPECT_EQ(t.remake_param(1), -1) << "no condition text";
    t.addparam(src.getparam(), 0);
    ASSERT_NE(t.getparam(), nullptr);
    // The block is copied, so the two objects do not share one and the source may change its own
    // later.
    EXPECT_NE(t.getparam(), src.getparam());
    EXPECT_STREQ(scmd_text(t.getparam()), scmd_text(src.getparam()));
    // The copied block selects the same horses as the original without any setparam on this
    // object.
    EXPECT_EQ(t.search(), src.get_list_cnt());
    EXPECT_EQ(t.remake_param(1), -1) << "a block handed in has no text";
    EXPECT_EQ(t.getcondition(), "");

    std::string before = scmd_text(src.getparam());
    // Returns the same condition expressed over runner rows, as a new block that the caller has to
    // release.
    _tagSCMD* over_runs = src.raceparam();
    ASSERT_NE(over_runs, nullptr);
    EXPECT_STRNE(scmd_text(over_runs), before.c_str());
    EXPECT_STREQ(scmd_text(src.getparam()), before.c_str()) << "raceparam leaves the source alone";
    EXPECT_EQ(src.getcondition(), "T=1&S=1");
    // With 0 the block is rebuilt in its original form, so its text is the same as before.
    EXPECT_EQ(src.remake_param(0), 0);
    EXPECT_STREQ(scmd_text(src.getparam()), before.c_str());
    EXPECT_EQ(src.remake_param(1), 0);
    // With 1 the condition gains UDS=1 and the held block becomes the one raceparam returned
    // earlier.
    EXPECT_EQ(src.getcondition(), "T=1&S=1&UDS=1");
    EXPECT_STREQ(scmd_text(src.getparam()), scmd_text(over_runs));
    release_data(over_runs);
    // A joined block goes on as held.
    t.addparam(src.getparam(), 1);
    // A block joined from another object has no text to rebuild from, so raceparam returns a copy
    // of it as it stands.
    _tagSCMD* copy = t.raceparam();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(scmd_text(copy), scmd_text(t.getparam()));
    release_data(copy);
}

TEST_F(CoreSearchHorse, ErrorsAndWhatStays) {
    KSearchHorse s(&di_);
    HorseArgs sex1 = horse([](auto& a) { a.S = 2; });
    int n = run(s, sex1, true);
    ASSERT_GT(n, 0);
    // The row and block pointers are kept, so the checks below show that the objects themselves
    // survived and not merely equal contents.
    KHorseList* first = s.result(0);
    _tagSCMD* block = s.getparam();
    // Match modes on either side of the accepted 1 to 4, and names with the characters &, : and |,
    // which are refused. Let through, the first name would read as a further S=0 term in the
    // condition text.
    const HorseArgs bad[] = {
        horse([](auto& a) { a.T = 0; }),
        horse([](auto& a) { a.T = 5; }),
        horse([](auto& a) { a.BNS = "A&S=0"; }),
        horse([](auto& a) { a.MN = "A:B"; }),
        horse([](auto& a) { a.FN = "A|B"; }),
    };
    for (const HorseArgs& a : bad) {
        for (bool held : {false, true}) {
            di_.clearerror();
            // The refusal comes from setparam in the held form, hence -101, and from exec itself
            // otherwise.
            EXPECT_EQ(run(s, a, held), held ? -101 : -1);
            EXPECT_EQ(di_.geterrstatus(), 1004);
            EXPECT_EQ(s.get_list_cnt(), n);
            EXPECT_EQ(s.result(0), first);
            EXPECT_EQ(s.getparam(), block);
            EXPECT_EQ(s.getcondition(), "T=1&S=1");
        }
    }
    // 1002: the query layer cannot read its table; everything stays.
    exec("alter table ZQHORSE rename to ZQHORSE_GONE");
    di_.clearerror();
    int e = run(s, horse([](auto& a) { a.S = 1; }), false);
    int err = di_.geterrstatus();
    di_.clearerror();
    // The held condition needs the table as well, so this search must fail the same way as the
    // one-shot call.
    int sr = s.search();
    int err2 = di_.geterrstatus();
    exec("alter table ZQHORSE_GONE rename to ZQHORSE");
    EXPECT_EQ(e, -1);
    EXPECT_EQ(err, 1002);
    EXPECT_EQ(sr, -1);
    EXPECT_EQ(err2, 1002);
    EXPECT_EQ(s.result(0), first);
    EXPECT_EQ(s.getparam(), block);

    // Null and unopened contexts.
    KSearchHorse none(nullptr);
    // Without a context there is nowhere to record a status, so only the return values can be
    // checked.
    EXPECT_EQ(run(none, sex1, false), -1);
    EXPECT_EQ(run(none, sex1, true), -101);
    EXPECT_EQ(none.exec2mothercode("0000000"), -1);
    EXPECT_EQ(none.search(), -1);
    void* one = alloc_data(sizeof(_tagZQBUMAREC), 1);
    // The array passes to the object only when the call succeeds, so after this refusal the test
    // still owns it and releases it.
    EXPECT_EQ(none.setzoldata(static_cast<_tagZQBUMAREC*>(one)), -1);
    EXPECT_EQ(get_rec_size(one), 1) << "a refused array stays the caller's";
    release_data(one);
    // Unlike a null context, an unopened one can record why the call failed, here 1001.
    ZOrivuDI closed;
    KSearchHorse c(&closed);
    EXPECT_EQ(run(c, sex1, false), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    closed.clearerror();
    EXPECT_EQ(run(c, sex1, true), -101);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    closed.clearerror();
    EXPECT_EQ(c.exec2mothercode("0000000"), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    // The refused setparam left no block behind.
    EXPECT_EQ(c.getparam(), nullptr);
}

// A jockey record's wins this year: flat and jump, when it was made this year.
static Codes jockeys_with_year_wins(int atleast) {
    // Computes the expected jockeys outside SQL. With the fixture's figures 00101 has 30 + 1 = 31
    // wins and 00104 has 25 + 1 = 26; 00103 has 20, and 00102 drops out because its record is from
    // 2007.
    Codes out;
    for (auto& r : sqltest::rows(get_current_hdbc(), "select BKISYCD, TOTAL, HTOTAL, MKDATE from ZQJOCKEY")) {
        // The wins are the first three digits of the field. A null, short or blank field counts as
        // 0, which also keeps stoi from being given blanks.
        auto wins = [](const std::optional<std::string>& f) {
            std::string t = f.value_or("");
            return t.size() >= 3 && t.substr(0, 3) != "   " ? std::stoi(t.substr(0, 3)) : 0;
        };
        // Both conditions must hold: a record made in 2008, and flat and jump wins that reach the
        // limit together.
        if (r[3].value_or("").substr(0, 4) == "2008" && wins(r[1]) + wins(r[2]) >= atleast)
            out.insert(r[0].value_or(""));
    }
    return out;
}

TEST_F(CoreSearchJockey, ResultsMatchTheJockeyTable) {
    // The first four bytes of a real jockey's kana, so the prefix matches at least that jockey.
    std::string kana = value("select SKANA from ZQJOCKEY where BKISYCD='00101'").substr(0, 4);
    Codes by_kana;
    for (auto& r : sql("select BKISYCD, SKANA from ZQJOCKEY"))
        if (r[1].value_or("").compare(0, kana.size(), kana) == 0) by_kana.insert(r[0].value_or(""));
    // Ages 26 to 35 on the day.
    Codes aged;
    for (auto& r : sql("select BKISYCD, SENEGAHI from ZQJOCKEY")) {
        // A missing birth date reads as 0 and gets age -1, which lies outside the range asked for.
        int birth = std::atoi(r[1].value_or("0").c_str());
        int age = birth ? age_on_day(birth) : -1;
        if (age >= 26 && age <= 35) aged.insert(r[0].value_or(""));
    }
    // Age bits 16384 and 32768 are the neighbouring bands 26 to 30 and 31 to 35. The wins are
    // given as value, period and code: 25, this year, at least.
    std::vector<WorldCase<JockeyArgs>> cases = {
        {"at least 25 wins this year", jockey([](auto& a) { a.wins = {25, 1, 3}; }), jockeys_with_year_wins(25)},
        {"a kana prefix", jockey([&](auto& a) { a.name = kana; }), by_kana},
        {"栗東", jockey([](auto& a) { a.P = 4; }), column("select BKISYCD from ZQJOCKEY where TOUZAI='1'")},
        {"aged 26 to 35", jockey([](auto& a) { a.A = 16384 | 32768; }), aged},
        {"a birth date", jockey([&](auto& a) { a.AN = 19701010; }),
         column("select BKISYCD from ZQJOCKEY where SENEGAHI=19701010")},
    };
    KSearchJockey s(&di_);
    check_world(s, cases, 5);
    // Pins the expected set itself, so a fault in the helper cannot agree unnoticed with the same
    // fault in the search.
    EXPECT_EQ(jockeys_with_year_wins(25), (Codes{"00101", "00104"}));
}

// For jockeys a refused call empties the rows, while the horse, sire and stable searches keep
// theirs.
TEST_F(CoreSearchJockey, FailedCallsLeaveNoRows) {
    KSearchJockey s(&di_);
    JockeyArgs all = jockey([](auto&) {});
    ASSERT_GT(run(s, all, false), 0);
    Codes ritto = column("select BKISYCD from ZQJOCKEY where TOUZAI='1'");
    ASSERT_EQ(run(s, jockey([](auto& a) { a.P = 4; }), true), static_cast<int>(ritto.size()));
    // Kept to show that losing the rows does not mean losing the held block.
    _tagSCMD* block = s.getparam();
    // A refused setparam: no rows, the held block and text stay.
    EXPECT_EQ(run(s, jockey([](auto& a) { a.T = 0; }), true), -101);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.get_list_cnt(), 0);
    // With no rows left, even index 0 gives null.
    EXPECT_EQ(s.result(0), nullptr);
    EXPECT_EQ(s.getparam(), block);
    EXPECT_EQ(s.getcondition(), "T=1&P=1");
    // The surviving block can still be run, and it fills the rows again for the next refusal to
    // clear.
    ASSERT_GT(s.search(), 0);
    di_.clearerror();
    // A refused one-shot call clears the rows in the same way as a refused setparam.
    EXPECT_EQ(run(s, jockey([](auto& a) { a.STN = "A&B"; }), false), -1);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.get_list_cnt(), 0);

    // setzoldata(null): 1002, and the rows are gone.
    ASSERT_GT(s.search(), 0);
    di_.clearerror();
    // Null is an error for jockeys, whereas the horse search returns 0 and changes nothing.
    EXPECT_EQ(s.setzoldata(nullptr), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(s.get_list_cnt(), 0);

    // remake_param re-expresses the jockey's block; without a text it fails.
    KSearchJockey fresh(&di_);
    EXPECT_EQ(fresh.remake_param(1), -1);
    EXPECT_EQ(s.remake_param(1), 0);
    // The text gains UDS=1 as it does for horses, and the block is still marked as a jockey block.
    EXPECT_EQ(s.getcondition(), "T=1&P=1&UDS=1");
    EXPECT_EQ(scmd_flags(s.getparam()), scmd_jockey);

    ZOrivuDI closed;
    KSearchJockey c(&closed);
    EXPECT_EQ(run(c, all, true), -101);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    closed.clearerror();
    // The context is checked before the argument: this null array gives 1001 and not the 1002 seen
    // above.
    EXPECT_EQ(c.setzoldata(nullptr), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    KSearchJockey none(nullptr);
    EXPECT_EQ(run(none, all, false), -1);
    EXPECT_EQ(none.setzoldata(nullptr), -1);
}

TEST_F(CoreSearchSire, ResultsMatchTheSireTable) {
    // The sire with the lowest code supplies the name and birth year, so those cases have at least
    // one match.
    std::string name = value("select TBAMEI from ZQSIRE order by SYUBOCD limit 1");
    std::string head = name.substr(0, 4);
    // Matched in C++ on the leading bytes; a name shorter than the prefix compares unequal and is
    // left out.
    Codes by_name;
    for (auto& r : sql("select SYUBOCD, TBAMEI from ZQSIRE"))
        if (r[1].value_or("").compare(0, head.size(), head) == 0) by_name.insert(r[0].value_or(""));
    std::string year = value("select SEINEN from ZQSIRE order by SYUBOCD limit 1");
    std::vector<WorldCase<SireArgs>> cases = {
        {"a name prefix", sire([&](auto& a) { a.name = head; }), by_name},
        {"a birth year", sire([&](auto& a) { a.AN = std::stoi(year); }),
         column("select SYUBOCD from ZQSIRE where SEINEN=" + year)},
        {"a birthplace", sire([](auto& a) { a.S = "胆振"; }),
         column("select SYUBOCD from ZQSIRE where SANTICD='010'")},
    };
    KSearchSire s(&di_);
    check_world(s, cases, 7);
    // Exactly the three sires that prepare moved to code 010.
    EXPECT_EQ(cases[2].want.size(), 3u);
}

TEST_F(CoreSearchSire, UnknownBirthplaceHoldsAConditionSelectingNoSire) {
    KSearchSire s(&di_);
    SireArgs all = sire([](auto&) {});
    int n = run(s, all, true);
    ASSERT_GT(n, 0);
    SireArgs mars = sire([](auto& a) { a.S = "火星"; });
    // An unknown birthplace is not refused; the search runs and selects nothing.
    EXPECT_EQ(run(s, mars, false), 0);
    EXPECT_EQ(s.get_list_cnt(), 0);
    // The held condition is the new one, not the previous.
    EXPECT_EQ(s.setparam("", 1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, "", "", "火星"), 0);
    // The unknown place is held as code 999, which no sire in this data has. Were the old
    // condition kept instead, the next search would return every sire.
    EXPECT_EQ(s.getcondition(), "T=1&S=999");
    EXPECT_EQ(s.search(), 0);
    EXPECT_EQ(di_.geterrstatus(), 0);

    // remake_param leaves a sire condition as it is; raceparam copies it.
    ASSERT_EQ(run(s, all, true), n);
    std::string before = scmd_text(s.getparam());
    // The call succeeds but adds no UDS term, unlike the horse and jockey versions, and the block
    // text stays the same.
    EXPECT_EQ(s.remake_param(1), 0);
    EXPECT_STREQ(scmd_text(s.getparam()), before.c_str());
    EXPECT_EQ(s.getcondition(), "T=1");
    // A sire block has no separate form over runner rows, so this is a copy, still marked as a
    // sire block and released by the caller.
    _tagSCMD* copy = s.raceparam();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(scmd_text(copy), before.c_str());
    EXPECT_EQ(scmd_flags(copy), scmd_sire);
    release_data(copy);

    // setzoldata(null) is 1002 and keeps the rows; a bad mode keeps them too.
    EXPECT_EQ(s.setzoldata(nullptr), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    // The error is the same 1002 as for jockeys, but here the rows stay.
    EXPECT_EQ(s.get_list_cnt(), n);
    di_.clearerror();
    EXPECT_EQ(run(s, sire([](auto& a) { a.T = 0; }), true), -101);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.get_list_cnt(), n);
    // The refused mode did not replace the text held before it.
    EXPECT_EQ(s.getcondition(), "T=1");
}

TEST_F(CoreSearchStable, ResultsMatchTheStableTable) {
    // Read from a stable that exists, so the birth date case cannot come out empty.
    std::string birth = value("select SENEGAHI from ZQSTABLE where BKYUSCD='01001'");
    ASSERT_FALSE(birth.empty());
    // Bit 1 selects both Miho codes, 2 and 3, and not just one. Bit 8 means neither centre, which
    // covers a blank, an empty and a null column; prepare blanked one stable so that this case has
    // a row.
    std::vector<WorldCase<StableArgs>> cases = {
        {"a birth date", stable([&](auto& a) { a.AN = std::stoi(birth); }),
         column("select BKYUSCD from ZQSTABLE where SENEGAHI=" + birth)},
        {"both 美浦 from 美浦北", stable([](auto& a) { a.P = 1; }),
         column("select BKYUSCD from ZQSTABLE where RTMKMM in ('2','3')")},
        {"栗東", stable([](auto& a) { a.P = 4; }), column("select BKYUSCD from ZQSTABLE where RTMKMM='1'")},
        {"その他 (one-shot too, through the held form)", stable([](auto& a) { a.P = 8; }),
         column("select BKYUSCD from ZQSTABLE where RTMKMM=' ' or RTMKMM='' or RTMKMM is null")},
    };
    KSearchStable s(&di_);
    check_world(s, cases, 5);

    // Failures keep the stable's rows; setzoldata(null) does not.
    int n = s.get_list_cnt();
    // These are the rows left by the last case above, and the failures below are measured against
    // them.
    ASSERT_GT(n, 0);
    EXPECT_EQ(run(s, stable([](auto& a) { a.T = 9; }), false), -1);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.get_list_cnt(), n);
    di_.clearerror();
    EXPECT_EQ(s.setzoldata(nullptr), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    // A null array empties the stable search, although the refused mode just before it did not.
    EXPECT_EQ(s.get_list_cnt(), 0);
}

// ---------------------------------------------------------------------------
// Condition texts.

TEST_F(CoreSearchHorse, ConditionTextsInBothForms) {
    // Terms come out in a fixed order, starting with N and T, whatever order the fields were set
    // in. For sex, coat, region and mark a mask with every bit set adds no term, while all eight
    // age bits are written out. A kana name is normalised to full-width katakana without spaces;
    // other names are passed through unchanged.
    check_texts<HorseArgs>(horse_text, {
        {"names beginning with アイ, sexes 0 and 1", horse([](auto& a) { a.name = "アイ"; a.S = 3; }),
         "N=アイ&T=1&S=0&S=1", "N=アイ&T=1&S=0&S=1"},
        {"sex 2, prize at least 5000, win rate above 20",
         horse([](auto& a) { a.S = 4; a.HH = {5000, 3}; a.rate1 = {20, 2}; }), "T=1&S=2&HH=5000+&1=20>",
         "T=1&S=2&HH>>=5000&1>=20"},
        {"nothing but the mode", horse([](auto&) {}), "T=1", "T=1"},
        {"every bit of a choice is no choice", horse([](auto& a) { a.S = 7; a.C = 255; a.P = 15; a.K = 255; }),
         "T=1", "T=1"},
        {"A=255 gives all eight ages", horse([](auto& a) { a.A = 255; }),
         "T=1&A=3&A=4&A=5&A=6&A=7&A=8&A=9&A=10+", "T=1&A=3&A=4&A=5&A=6&A=7&A=8&A=9&A=10+"},
        {"any age bit from 128 up is 10+", horse([](auto& a) { a.A = 1 | 1024; }), "T=1&A=3&A=10+",
         "T=1&A=3&A=10+"},
        {"coats, regions and marks in their orders",
         horse([](auto& a) { a.C = 1 | 128; a.P = 1 | 4 | 8; a.K = 1 | 64 | 128; }),
         "T=1&C=01&C=08&P=1&P=3&P=4&K=00&K=01&K=26", "T=1&C=01&C=08&P=1&P=3&P=4&K=00&K=01&K=26"},
        {"a code-0 comparison adds nothing", horse([](auto& a) { a.HH = {123, 0}; a.rate3 = {9, 0}; }), "T=1",
         "T=1"},
        {"code 3 with value 0", horse([](auto& a) { a.HH = {0, 3}; }), "T=1&HH=0+", "T=1&HH>>=0"},
        {"every comparison, each code",
         horse([](auto& a) {
             // Goes through the five comparison codes. Held text puts the operator after the value
             // as !, >, +, < or -, for codes 1 to 5 in order. Immediate text puts <>, >, >>, < or
             // << before the equals sign, so {3, 3} gives SH=3+ and SH>>=3.
             a.HH = {1, 1}; a.HR = {2, 2}; a.SH = {3, 3}; a.SR = {4, 4}; a.H = {5, 5};
             a.R = {6, 1}; a.rate1 = {7, 2}; a.rate2 = {8, 3}; a.rate3 = {9, 4};
         }),
         "T=1&HH=1!&HR=2>&SH=3+&SR=4<&H=5-&R=6!&1=7>&2=8+&3=9<",
         "T=1&HH<>=1&HR>=2&SH>>=3&SR<=4&H<<=5&R<>=6&1>=7&2>>=8&3<=9"},
        {"names unchanged, the breeder before the birthplace",
         horse([](auto& a) {
             // T and the names are set together to check that SSN is written before SNT although
             // it is assigned after it.
             a.T = 3; a.FN = "父"; a.MN = "母"; a.STN = "厩舎"; a.BNS = "O'Ne"; a.SNT = "日高"; a.SSN = "生産";
         }),
         "T=3&FN=父&MN=母&STN=厩舎&BNS=O'Ne&SSN=生産&SNT=日高",
         "T=3&FN=父&MN=母&STN=厩舎&BNS=O'Ne&SSN=生産&SNT=日高"},
        {"a kanji name", horse([](auto& a) { a.name = "東京"; a.T = 2; }), "N=東京&T=2", "N=東京&T=2"},
        {"a kana name: hiragana and half-width become katakana, spaces go",
         horse([](auto& a) { a.name = "あい　ｶﾞ"; }), "N=アイガ&T=1", "N=アイガ&T=1"},
        {"ポ holds '|' as its second byte", horse([](auto& a) { a.name = "ポニー"; a.BNS = "ポ"; }),
         "N=ポニー&T=1&BNS=ポ", "N=ポニー&T=1&BNS=ポ"},
        {"a name with & is refused", horse([](auto& a) { a.BNS = "A&UDS=1"; }), kRefused, kRefused},
        {"a name with : is refused", horse([](auto& a) { a.name = "ア:イ"; }), kRefused, kRefused},
        {"a name with a single-byte | is refused", horse([](auto& a) { a.SNT = "日高|浦河"; }), kRefused, kRefused},
        {"match mode 0", horse([](auto& a) { a.T = 0; }), kRefused, kRefused},
        {"match mode 5 with a name", horse([](auto& a) { a.T = 5; a.name = "ア"; }), kRefused, kRefused},
        {"comparison code 6", horse([](auto& a) { a.SR = {1, 6}; }), kRefused, kRefused},
    });
}

// A jockey's name goes to NY when it is kana, hiragana included, and to NK when it has kanji.
// Region bits are not the stored codes: bit 4 gives P=1, bits 1 and 2 share one P=2, and bit 8
// gives P=3.
TEST_F(CoreSearchJockey, ConditionTextsInBothForms) {
    check_texts<JockeyArgs>(jockey_text, {
        {"kana モリ, 栗東, at least 50 wins this year",
         jockey([](auto& a) { a.name = "モリ"; a.P = 4; a.wins = {50, 1, 3}; }), "NY=モリ&T=1&P=1&WNH=50+",
         "NY=モリ&T=1&P=1&WNH>>=50"},
        {"a kanji name", jockey([](auto& a) { a.name = "森　誠"; a.T = 3; }), "NK=森誠&T=3", "NK=森誠&T=3"},
        {"hiragana is kana", jockey([](auto& a) { a.name = "もり"; }), "NY=モリ&T=1", "NY=モリ&T=1"},
        {"regions 1 and 2 are one P=2", jockey([](auto& a) { a.P = 1 | 2 | 8; }), "T=1&P=2&P=3", "T=1&P=2&P=3"},
        {"ages", jockey([](auto& a) { a.A = 4096 | 65536 | (1 << 20); }), "T=1&A=0-20&A=36-40&A=41+",
         "T=1&A=0-20&A=36-40&A=41+"},
        {"the terms in order",
         jockey([](auto& a) {
             // The third and later fields are assigned out of order on purpose to the output. The
             // period picks the letter: 1 gives H, as in 1H, while 0 and 2 give R, as in WNR and
             // 3R.
             a.STN = "厩舎"; a.SK = 4; a.M = 1 | 2; a.AN = 19700101; a.rate3 = {30, 2, 5}; a.rate1 = {10, 1, 2};
             a.H = {100, 4}; a.HH = {200, 1}; a.wins = {7, 0, 2};
         }),
         "T=1&WNR=7>&HH=200!&H=100<&1H=10>&3R=30-&AN=19700101&M=1&M=2&SK=3&STN=厩舎",
         "T=1&WNR>=7&HH<>=200&H<=100&1H>=10&3R<<=30&AN=19700101&M=1&M=2&SK=3&STN=厩舎"},
        {"M and SK of 0 add nothing", jockey([](auto& a) { a.M = 0; a.SK = 0; }), "T=1", "T=1"},
        {"a code-0 comparison", jockey([](auto& a) { a.wins = {50, 1, 0}; }), "T=1", "T=1"},
        {"a refused stable name", jockey([](auto& a) { a.STN = "A|B"; }), kRefused, kRefused},
        {"a refused own name", jockey([](auto& a) { a.name = "タ&T=3"; }), kRefused, kRefused},
        {"a negative birth date", jockey([](auto& a) { a.AN = -1; }), kRefused, kRefused},
        {"match mode 0", jockey([](auto& a) { a.T = 0; }), kRefused, kRefused},
    });
}

TEST_F(CoreSearchSire, ConditionTextsInBothForms) {
    // sire_text turns a birthplace name into a code through a lookup it is given, so the table is
    // replaced here by hidaka and the expected codes do not depend on the database.
    auto build = [](const SireArgs& a, Form f, std::string& out) { return sire_text(a, f, out, hidaka); };
    // Age bits 1, 2, 4 and 8 add nothing. Above them bit n stands for age n + 3: 16 is 1 << 4 and
    // gives 7, 2048 is 1 << 11 and gives 14, and 8192 gives the open band 15+.
    check_texts<SireArgs>(build, {
        {"a name is N whatever its script", sire([](auto& a) { a.name = "かりぼー"; }), "N=カリボー&T=1",
         "N=カリボー&T=1"},
        {"a kanji name", sire([](auto& a) { a.name = "大王"; }), "N=大王&T=1", "N=大王&T=1"},
        {"ages 1 to 8 add nothing", sire([](auto& a) { a.A = 15; }), "T=1", "T=1"},
        {"ages", sire([](auto& a) { a.A = 16 | 2048 | 8192; }), "T=1&A=7&A=14&A=15+", "T=1&A=7&A=14&A=15+"},
        {"aptitudes", sire([](auto& a) { a.K = 1; a.D = 2 | 4; a.O = 7; }), "T=1&K=1&D=2&D=3&O=1&O=2&O=3",
         "T=1&K=1&D=2&D=3&O=1&O=2&O=3"},
        {"coat 128 is 08+", sire([](auto& a) { a.C = 1 | 128; }), "T=1&C=01&C=08+", "T=1&C=01&C=08+"},
        {"coat 255 is every coat", sire([](auto& a) { a.C = 255; }), "T=1", "T=1"},
        {"the terms in order",
         sire([](auto& a) {
             // Fields are assigned roughly in reverse, yet coat comes first and birthplace last in
             // the text.
             a.S = "日高"; a.MN = "母"; a.FN = "父"; a.rate2 = {40, 3}; a.AN = 1995; a.C = 2;
         }),
         "T=1&C=02&AN=1995&2=40+&FN=父&MN=母&S=007", "T=1&C=02&AN=1995&2>>=40&FN=父&MN=母&S=007"},
        {"a birthplace no code has selects no sire", sire([](auto& a) { a.S = "火星"; }), "T=1&S=999",
         "T=1&S=999"},
        {"a code-0 comparison", sire([](auto& a) { a.rate1 = {50, 0}; }), "T=1", "T=1"},
        {"a refused birthplace", sire([](auto& a) { a.S = "日高&S=001"; }), kRefused, kRefused},
        {"match mode 5", sire([](auto& a) { a.T = 5; }), kRefused, kRefused},
    });
}

TEST_F(CoreSearchStable, ConditionTextsInBothForms) {
    // The two forms write regions differently: Miho is listed as separate P=2 and P=3 terms when
    // held and as the range P=2-3 when immediate, and the stables at neither centre are P=0 in one
    // and a blank in the other. Birth dates are padded to eight digits, so 1234 becomes 00001234.
    check_texts<StableArgs>(stable_text, {
        {"美浦北: both 美浦 codes", stable([](auto& a) { a.P = 1; }), "T=1&P=3&P=2&P=3", "T=1&P=2-3&P=2-3"},
        {"both 美浦", stable([](auto& a) { a.P = 3; }), "T=1&P=3&P=2&P=2&P=3", "T=1&P=2-3&P=2-3&P=2-3"},
        {"栗東 and その他", stable([](auto& a) { a.P = 4 | 8; }), "T=1&P=1&P=0", "T=1&P=1&P= "},
        {"ages", stable([](auto& a) { a.A = 16384 | 2097152 | (1 << 23); }), "T=1&A=0-30&A=61-65&A=66+",
         "T=1&A=0-30&A=61-65&A=66+"},
        {"a birth date is eight digits", stable([](auto& a) { a.AN = 1234; }), "T=1&AN=00001234",
         "T=1&AN=00001234"},
        {"the terms in order, a kana name",
         stable([](auto& a) {
             // For stables the birth date is written before the wins, while the jockey text has it
             // after the rates. A period of 0 gives the letter R, so {25, 0, 3} becomes 2R=25+.
             a.name = "いけ"; a.rate2 = {25, 0, 3}; a.SH = {1, 2}; a.wins = {3, 1, 5}; a.AN = 19650102; a.P = 4;
         }),
         "NY=イケ&T=1&P=1&AN=19650102&WNH=3-&SH=1>&2R=25+", "NY=イケ&T=1&P=1&AN=19650102&WNH<<=3&SH>=1&2R>>=25"},
        {"a kanji name", stable([](auto& a) { a.name = "池田"; }), "NK=池田&T=1", "NK=池田&T=1"},
        {"a code-0 comparison", stable([](auto& a) { a.HH = {10, 0}; }), "T=1", "T=1"},
        {"a refused name", stable([](auto& a) { a.name = "池:田"; }), kRefused, kRefused},
        {"match mode -1", stable([](auto& a) { a.T = -1; }), kRefused, kRefused},
    });
}
