// The detail race search and the SearchCondition writer on the shared
// statistics world: the exact condition texts, each condition's races
// against SQL, every graded name, the runner-event filter of execrace, names
// holding quote and wildcard characters, the display texts and the arrays the
// search hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "stats_env.h"
#include "tfbase/records.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tflogic/join.h"
#include "tflogic/race_scmd.h"
#include "tflogic/race_search.h"
#include "tflogic/scmd.h"
#include "win/text.h"

// The build fails here if someone makes the search class copyable. Its getters hand out raw
// pointers into data the object holds, so a member-wise copy would leave two objects with the same
// arrays.
static_assert(!std::is_copy_constructible_v<KSearchDetailRace> && !std::is_copy_assignable_v<KSearchDetailRace>);

namespace {

using statstest::World;

// Names meant for the library are CP932 bytes, so a UTF-8 literal goes through this before it is
// passed in. The cast only changes the view of the bytes from char8_t to char, which the language
// allows.
std::string cp(std::u8string_view s) {
    return win::utf8_to_cp932(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

// Builds the mode 0 input. Places is a bit mask of racecourses and raceno a race number or one of
// the codes 100 (main race) and 101 (last race). Zero for either leaves its term out of the
// condition, as does the null name.
tagKDetailRaceInfo dates(int from, int to, int places = 0, int raceno = 0) {
    tagKDetailRaceInfo i{};
    i.dates = {from, to, places, raceno, 0, 0, nullptr, 0};
    return i;
}

// A set drops order and duplicates, so comparing two sets cannot reveal a race listed twice. The
// callers therefore compare the returned count with the size of the expected set as well.
std::set<std::string> codes_of(KSearchDetailRace& s) {
    std::set<std::string> out;
    for (int i = 0; i < s.getracecount(); ++i) out.insert(s.result(i)->getcode());
    return out;
}

// The expected side of the comparisons: the where text is pasted in unchanged, so the caller
// supplies complete SQL with its own quotes. Rows with a null code are skipped.
std::set<std::string> sql_codes(const std::string& where) {
    std::set<std::string> out;
    for (auto& row : World::sql("select RACECD from ZQSEI1 where " + where))
        if (row[0]) out.insert(*row[0]);
    return out;
}

// The defaults are the "everything chosen" records: each mask has all its bits set, the distances
// are 0 and inout and turn are -1. Passing them untouched adds no term to the condition, so a test
// changes only the field it is about.
struct Records {
    tagKDetailRaceDistEtc dist{0, 0, 7, 127, -1, -1};
    tagKDetailRaceAgeEtc age{15, 511, 255};
    tagKDetailRaceBetEtc bet{};
    tagKDetailRacePaceEtc pace{7, 127, 15};
};

using SearchConditionTest = World;
using KSearchDetailRaceTest = World;

// Each row gives the inputs of one setparam call and the text expected after the date terms. The
// comparison is on the whole string, so the order of the terms, the zero padding and the absence
// of extra terms are all checked.
TEST_F(SearchConditionTest, SetparamWritesTheTermsInOrderWithTheirLiterals) {
    struct Case {
        const char* what;
        int mode;
        tagKDetailRaceInfo info;
        Records rec;
        bool withrecords;
        int runners, runnerconds;
        const char* want;
    };
    const char* base = "TF=20080101&TT=20081231";
    // Takes the all-chosen records, applies one change and returns them by value, so the rows of
    // the table cannot affect each other.
    auto with = [](auto change) {
        Records r;
        change(r);
        return r;
    };
    tagKDetailRaceInfo i0 = dates(20080101, 20081231);
    auto info = [&](auto change) {
        tagKDetailRaceInfo i = i0;
        change(i);
        return i;
    };
    // Mode 1 writes both ends of a meeting range as place code, year, meeting and day. Place bit
    // 16 is code 04, so 2008 with meeting 1 day 2 becomes 0420080102, and meeting 5 day 12 becomes
    // 0420080512.
    tagKDetailRaceInfo meeting{};
    meeting.meetings = {2008, 16, 1, 2, 5, 12, 11, 0, 0, nullptr};
    // Mode 2 takes a race name together with one grade bit; 256 is written as G=0.
    tagKDetailRaceInfo graded{};
    graded.graded = {"有馬記念", 256};
    // Masks become one term per set bit, and a full mask becomes none. Places 129 is 1 + 128,
    // codes 08 and 00, yet the text has P=00 first because places are written in code order.
    // Weight 17 is 1 + 16 and splits into BBH=0 and MLG=1. Runner conditions skip bits 6 and 7, so
    // 256 and 512 become TK=7 and TK=8.
    const Case cases[] = {
        {"places 0", 0, i0, {}, false, 0, 0, ""},
        {"places 1023", 0, dates(20080101, 20081231, 1023), {}, false, 0, 0, ""},
        {"bits 0 and 7: code order", 0, dates(20080101, 20081231, 129), {}, false, 0, 0, "&P=00&P=08"},
        {"one place", 0, dates(20080101, 20081231, 512), {}, false, 0, 0, "&P=03"},
        {"main race", 0, dates(20080101, 20081231, 0, 100), {}, false, 0, 0, "&R=13"},
        {"last race", 0, dates(20080101, 20081231, 0, 101), {}, false, 0, 0, "&R=14"},
        {"race 5", 0, dates(20080101, 20081231, 0, 5), {}, false, 0, 0, "&R=05"},
        {"racenoto 19", 0, info([](auto& i) { i.dates.racenofrom = 3, i.dates.racenoto = 19; }), {}, false, 0, 0, ""},
        {"racenofrom 0", 0, info([](auto& i) { i.dates.racenoto = 8; }), {}, false, 0, 0, ""},
        {"number range", 0, info([](auto& i) { i.dates.racenofrom = 3, i.dates.racenoto = 8; }), {}, false, 0, 0,
         "&NBF=3&NBT=8"},
        {"name and months", 0,
         info([](auto& i) { i.dates.racename = "有馬", i.dates.monthonly = 1, i.dates.raceno = 11; }), {}, false, 0, 0,
         "&R=11&RNM=有馬&MO=1"},
        {"all records", 0, i0, {}, true, 0, 0, ""},
        {"reversed distances", 0, i0, with([](Records& r) { r.dist.distfrom = 2000, r.dist.distto = 1200; }), true, 0,
         0, ""},
        {"distances", 0, i0, with([](Records& r) { r.dist.distfrom = 1200, r.dist.distto = 2000; }), true, 0, 0,
         "&DF=1200&DT=2000"},
        {"dirt before turf", 0, i0, with([](Records& r) { r.dist.surface = 3; }), true, 0, 0, "&B=0&B=1"},
        {"course, sides, turns", 0, i0,
         with([](Records& r) { r.dist.course = 65, r.dist.inout = 2, r.dist.turn = 5, r.dist.surface = 4; }), true, 0,
         0, "&B=2&C=0&C=6&US=1&MW=0&MW=2"},
        {"age, class, weight", 0, i0,
         with([](Records& r) { r.age.age = 5, r.age.classes = 257, r.age.weight = 17; }), true, 0, 0,
         "&A=1&A=3&L=1&L=9&BBH=0&MLG=1"},
        {"one zero payout bound", 0, i0,
         with([](Records& r) {
             // A payout range is written only when both bounds are non-zero. Place has 0 to 300
             // here, so its terms are missing from the expected text while win and trifecta
             // appear.
             r.bet.winfrom = 100, r.bet.winto = 500, r.bet.placefrom = 0, r.bet.placeto = 300;
             r.bet.trifectafrom = 1000, r.bet.trifectato = 90000;
         }),
         true, 0, 0, "&WF=100&WT=500&TFF=1000&TFT=90000"},
        {"pace, weather, going", 0, i0, with([](Records& r) { r.pace.pace = 1, r.pace.weather = 2, r.pace.going = 8; }),
         true, 0, 0, "&H=0&Z=1&J=3"},
        {"runners 1406", 0, i0, {}, false, 1406, 0, "&TSF=14&TST=6"},
        {"runners 7", 0, i0, {}, false, 7, 0, "&ts=07"},
        {"runnerconds -1", 0, i0, {}, false, 0, -1, ""},
        {"runnerconds bits 6-7", 0, i0, {}, false, 0, 192, ""},
        {"runnerconds", 0, i0, {}, false, 0, 1 | 2 | 32 | 256 | 512, "&TK=1&TK=2&TK=6&TK=7&TK=8"},
    };
    for (const Case& c : cases) {
        KSearchDetailRace s(&di_);
        // The table is const but setparam takes pointers to non-const records, so it works on a
        // copy of the row.
        Case k = c;
        Records& r = k.rec;
        // Rows without records pass null pointers, and "all records" passes the full defaults.
        // Both must leave the condition at the two date terms.
        ASSERT_EQ(s.setparam(k.mode, &k.info, k.withrecords ? &r.dist : nullptr, k.withrecords ? &r.age : nullptr,
                             k.withrecords ? &r.bet : nullptr, k.withrecords ? &r.pace : nullptr, k.runners,
                             k.runnerconds),
                  0)
            << c.what;
        EXPECT_EQ(s.condition, std::string(base) + c.want) << c.what;
        EXPECT_NE(s.getparam(), nullptr) << c.what;
        EXPECT_EQ(s.mode, 0);
    }
    // One object is used for both modes: the second condition has to replace the first and not be
    // appended to it. Mode 2 also stores the race name in the name member.
    KSearchDetailRace s(&di_);
    ASSERT_EQ(s.setparam(1, &meeting, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(s.condition, "KF=0420080102&KT=0420080512&R=11");
    ASSERT_EQ(s.setparam(2, &graded, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(s.condition, "N=有馬記念&G=0");
    EXPECT_EQ(s.name, "有馬記念");
}

// setplace joins its terms without a leading ampersand. 1022 is the full mask 1023 without bit 1,
// so code 08 is the one missing from the list. getplacenum wants exactly one known bit: 0, the
// two-bit value 3 and 1024 beyond the ten places all give an empty string.
TEST_F(SearchConditionTest, SetplaceAndGetplacenum) {
    KSearchDetailRace s(&di_);
    EXPECT_EQ(s.setplace(0), "");
    EXPECT_EQ(s.setplace(1023), "");
    EXPECT_EQ(s.setplace(1), "P=08");
    EXPECT_EQ(s.setplace(1022), "P=00&P=01&P=02&P=03&P=04&P=05&P=06&P=07&P=09");
    const int bits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    const char* codes[] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.getplacenum(bits[i]), codes[i]);
    EXPECT_EQ(s.getplacenum(0), "");
    EXPECT_EQ(s.getplacenum(3), "");
    EXPECT_EQ(s.getplacenum(1024), "");
}

// A refused call must leave the object as the last good call left it. The test sets one valid
// condition first, remembers its block pointer and checks after each refusal that pointer and text
// are unchanged.
TEST_F(SearchConditionTest, NamesThatWouldChangeTheConditionAreRefused) {
    KSearchDetailRace s(&di_);
    tagKDetailRaceInfo good = dates(20080101, 20081231);
    good.dates.racename = "有馬";
    ASSERT_EQ(s.setparam(0, &good, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    _tagSCMD* block = s.getparam();
    std::string thirty(30, 'A'), thirtyone(31, 'A');
    // The ampersand separates terms, so the first name would add a second TT to the condition. The
    // others are a leading space and a name one byte over the limit of 30.
    const char* bad[] = {"A&TT=20301231", " 有馬", thirtyone.c_str()};
    for (const char* name : bad) {
        // The error status is cleared before each call, so the 1004 read afterwards must come from
        // that call and not from the previous name.
        di_.clearerror();
        tagKDetailRaceInfo i = dates(20080101, 20081231);
        i.dates.racename = name;
        EXPECT_EQ(s.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), -1) << name;
        EXPECT_EQ(di_.geterrstatus(), 1004) << name;
        EXPECT_EQ(s.getparam(), block);
        EXPECT_EQ(s.condition, "TF=20080101&TT=20081231&RNM=有馬");
        tagKDetailRaceInfo m{};
        m.meetings = {2008, 16, 1, 1, 5, 12, 0, 0, 0, name};
        di_.clearerror();
        EXPECT_EQ(s.setparam(1, &m, nullptr, nullptr, nullptr, nullptr, 0, 0), -1) << name;
        EXPECT_EQ(di_.geterrstatus(), 1004) << name;
    }
    tagKDetailRaceInfo g{};
    g.graded = {"有馬&G=1", 256};
    EXPECT_EQ(s.setparam(2, &g, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(s.execrace(2, &g, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
    g.graded.name = " 有馬記念";
    EXPECT_EQ(s.setparam(2, &g, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.condition, "TF=20080101&TT=20081231&RNM=有馬");
    // 30 bytes are a name.
    good.dates.racename = thirty.c_str();
    EXPECT_EQ(s.setparam(0, &good, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    // A mode-1 place that is not one racecourse cannot be written.
    tagKDetailRaceInfo m{};
    // Place mask 3 has two bits set, and getplacenum gives no code for it, so the KF and KT terms
    // cannot be formed.
    m.meetings = {2008, 3, 1, 1, 5, 12, 0, 0, 0, nullptr};
    EXPECT_EQ(s.setparam(1, &m, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
    // A mode outside 0 to 2 drops the races and is no failure.
    tagKDetailRaceInfo all = dates(20080101, 20081231);
    ASSERT_EQ(s.setparam(0, &all, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    ASSERT_GT(s.search(), 0);
    // Mode 3 empties the result list and returns 0, but leaves the condition alone: the check at
    // the end of this test still finds the plain date condition set before it.
    EXPECT_EQ(s.setparam(3, &all, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(s.getracecount(), 0);
    EXPECT_EQ(s.mode, 0);
    // A condition the reader cannot convert (a name without its grade)
    // keeps the previous block and condition.
    block = s.getparam();
    tagKDetailRaceInfo nograde{};
    nograde.graded = {"有馬記念", 0};
    EXPECT_EQ(s.setparam(2, &nograde, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(s.getparam(), block);
    EXPECT_EQ(s.condition, "TF=20080101&TT=20081231");
    EXPECT_EQ(s.mode, 0);
}

// Each condition's races are the races SQL selects by the columns' meaning.
TEST_F(KSearchDetailRaceTest, EachConditionFindsTheRacesSqlSelects) {
    // The year 2030 is left out because it holds the specially made race days that other tests
    // use. The first and last remaining dates serve as the period for both the search and the SQL.
    auto y = World::sql("select min(NEGAHI), max(NEGAHI) from ZQSEI1 where NEGAHI < 20300000");
    ASSERT_FALSE(y.empty());
    const int first = std::stoi(*y[0][0]), last = std::stoi(*y[0][1]);
    const std::string period = "NEGAHI between " + std::to_string(first) + " and " + std::to_string(last);
    struct Case {
        const char* what;
        Records rec;
        int places, raceno, runners;
        std::string where;
    };
    auto with = [](auto change) {
        Records r;
        change(r);
        return r;
    };
    // The bounds may come in either order: runners 1412 means 14 and 12 and finds 12 to 14, and a
    // win range of 600 to 400 finds 400 to 600. A race counts for a payout range if one of its
    // three win columns lies in it. The two grade bits match four stored values.
    const Case cases[] = {
        {"every race", {}, 0, 0, 0, ""},
        {"Kyoto and Sapporo", {}, 129, 0, 0, " and BASYOCD in ('00','08')"},
        {"Nakayama", {}, 32, 0, 0, " and BASYOCD='05'"},
        {"race 11", {}, 0, 11, 0, " and RACE='11'"},
        {"main races", {}, 0, 100, 0, " and RACE between '09' and '11'"},
        {"cloudy", with([](Records& r) { r.pace.weather = 2; }), 0, 0, 0, " and TENKI='1'"},
        {"1200-1800 m", with([](Records& r) { r.dist.distfrom = 1200, r.dist.distto = 1800; }), 0, 0, 0,
         " and KYORI between 1200 and 1800"},
        {"going 稍重", with([](Records& r) { r.pace.going = 2; }), 0, 0, 0, " and BABA='1'"},
        {"Ｇ２ and Ｇ３", with([](Records& r) { r.age.classes = 64 | 128; }), 0, 0, 0,
         " and GRADE in ('1','2','4','5')"},
        {"12 to 14 runners", {}, 0, 0, 1412, " and TOSU between 12 and 14"},
        {"win 400-600 yen", with([](Records& r) { r.bet.winfrom = 600, r.bet.winto = 400; }), 0, 0, 0,
         " and (CAST(substr(THAI1,3,6) AS INTEGER) between 400 and 600 or CAST(substr(THAI2,3,6) AS INTEGER) "
         "between 400 and 600 or CAST(substr(THAI3,3,6) AS INTEGER) between 400 and 600)"},
        {"win 1-2 yen", with([](Records& r) { r.bet.winfrom = 1, r.bet.winto = 2; }), 0, 0, 0, " and 1=0"},
    };
    int nonempty = 0;
    for (const Case& c : cases) {
        KSearchDetailRace s(&di_);
        Case k = c;
        tagKDetailRaceInfo i = dates(first, last, k.places, k.raceno);
        ASSERT_EQ(s.setparam(0, &i, &k.rec.dist, &k.rec.age, &k.rec.bet, &k.rec.pace, k.runners, 0), 0) << c.what;
        int n = s.search();
        std::set<std::string> want = sql_codes(period + c.where);
        EXPECT_EQ(n, static_cast<int>(want.size())) << c.what << ": " << s.condition << " " << di_.geterrstatus();
        EXPECT_EQ(codes_of(s), want) << c.what;
        EXPECT_EQ(get_rec_size(s.getorgdata(0)), n) << c.what;
        if (n > 0) ++nonempty;
        // The reader's order: date ascending.
        for (int j = 1; j < s.getracecount(); ++j) EXPECT_LE(s.result(j - 1)->getdate(), s.result(j)->getdate());
    }
    // Guards against a test that passes on empty results: if the period held no races, each search
    // would equal its SQL with zero rows.
    EXPECT_EQ(nonempty, static_cast<int>(std::size(cases)) - 1);  // all but the 1-2 yen case
}

// Before the first successful execname the name count is -1 and getname is empty. Kinds 1 to 3
// each load a list of names, kinds 0 and 4 fail, and an index outside the list gives an empty
// string.
TEST_F(KSearchDetailRaceTest, ModeTwoFindsEveryRunningOfEachGradedName) {
    KSearchDetailRace s(&di_);
    EXPECT_EQ(s.getnamecount(), -1);
    EXPECT_EQ(s.getname(0), "");
    EXPECT_EQ(s.execname(0), -1);
    EXPECT_EQ(di_.geterrstatus(), 1004);
    EXPECT_EQ(s.execname(4), -1);
    int total = 0;
    for (int kind = 1; kind <= 3; ++kind) {
        int n = s.execname(kind);
        ASSERT_GE(n, 0);
        EXPECT_EQ(s.getnamecount(), n);
        EXPECT_EQ(s.getname(n), "");
        EXPECT_EQ(s.getname(-1), "");
        // The stored grade is one less than the kind, so kind 2 is grade '1', and the bit passed
        // to setparam for it is 128.
        const char grade = static_cast<char>('0' + kind - 1);
        const int gradebits[] = {256, 128, 64};
        for (int j = 0; j < n; ++j) {
            std::string name = s.getname(j);
            ASSERT_FALSE(name.empty());
            EXPECT_NE(name.back(), ' ');
            KSearchDetailRace r(&di_);
            tagKDetailRaceInfo i{};
            i.graded = {name.c_str(), gradebits[kind - 1]};
            ASSERT_EQ(r.setparam(2, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), 0) << name;
            int found = r.search();
            std::string g(1, grade);
            // The name and grade first pick the lowest matching GCODE, then all races under that
            // code are taken. A running stored under another name still counts, because the code
            // and not the name links the races.
            std::set<std::string> want = sql_codes(
                "RACECD in (select RACECD from ZQSEI1GCODE where RACECD<>'000000000000' and GCODE=(select "
                "min(GCODE) from ZQSEI1GCODE where TOKU15='" +
                name + "' and GRADE='" + g + "'))");
            EXPECT_EQ(found, static_cast<int>(want.size())) << name;
            EXPECT_EQ(codes_of(r), want) << name;
            total += found;
            // The same through execrace.
            EXPECT_EQ(r.execrace(2, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), found) << name;
            std::string texts[12];
            r.getsearchstring(texts);
            EXPECT_EQ(texts[0], name);
            EXPECT_EQ(texts[1], " -");
            EXPECT_EQ(texts[4], " -");
            EXPECT_EQ(texts[5], kind == 1 ? "Ｇ１" : kind == 2 ? "Ｇ２" : "Ｇ３");
        }
    }
    EXPECT_GT(total, 0);
}

// Several bits add up: 1 finds race 4, 256 finds race 1, and together they find both. A value of
// -1, or bits 64 and 128 alone, means no filter, while chosen bits that match no runner give an
// empty result and not the whole day.
TEST_F(KSearchDetailRaceTest, ExecraceKeepsTheRacesWithTheChosenRunnerEvents) {
    struct Case {
        int runnerconds;
        std::set<int> races;  // race numbers of 2 March 2030
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},   {-1, {1, 2, 3, 4, 5, 6}}, {192, {1, 2, 3, 4, 5, 6}},
        {1, {4}},                  {2, {3}},                 {32, {2, 6}},
        {256, {1}},                {1 | 256, {1, 4}},        {4 | 8 | 16 | 512, {}},
    };
    for (const Case& c : cases) {
        KSearchDetailRace s(&di_);
        tagKDetailRaceInfo i = dates(20300302, 20300302, 32);
        int n = s.execrace(0, &i, nullptr, nullptr, nullptr, nullptr, 0, c.runnerconds);
        ASSERT_EQ(n, static_cast<int>(c.races.size())) << c.runnerconds;
        std::set<int> got;
        for (int j = 0; j < n; ++j) got.insert(s.result(j)->getno());
        EXPECT_EQ(got, c.races) << c.runnerconds;
        EXPECT_EQ(s.mode, 0);
        EXPECT_EQ(di_.geterrstatus(), 0);
        // Sorted by date, then code.
        for (int j = 1; j < n; ++j) EXPECT_LT(s.result(j - 1)->getcode(), s.result(j)->getcode());
    }
    // The runner-event key is the reader's: the same races through setparam.
    KSearchDetailRace s(&di_);
    tagKDetailRaceInfo i = dates(20300302, 20300302);
    ASSERT_EQ(s.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 1 | 2 | 32 | 256), 0);
    // The four conditions find races 4, 3, 2 with 6, and 1, which makes five of the day's six;
    // race 5 has none of these events.
    EXPECT_EQ(s.search(), 5);
}

TEST_F(KSearchDetailRaceTest, ExecraceWithoutRunnerRowsReports1002AndHoldsNothing) {
    KSearchDetailRace s(&di_);
    tagKDetailRaceInfo i = dates(20300302, 20300302);
    // The first call fills the list with six races, so the count of 0 at the end shows that the
    // failing call dropped them.
    ASSERT_EQ(s.execrace(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), 6);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "alter table ZQSEI2 rename to ZQSEI2X"), 0);
    // Result and error are stored first and checked only after the table has its name back, so the
    // checks run with the database restored.
    int n = s.execrace(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 2);
    int err = di_.geterrstatus();
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "alter table ZQSEI2X rename to ZQSEI2"), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err, 1002);
    EXPECT_EQ(s.getracecount(), 0);
}

TEST_F(KSearchDetailRaceTest, NamesWithQuoteAndWildcardsAreMatchedAsText) {
    // Race n of 3 March 2030 is named odd_names()[n-1].
    struct Case {
        std::u8string name;
        std::set<int> races;
    };
    // Race 3 matches "100" but not "100%", which shows the percent sign is compared as a
    // character; as a wildcard it would match race 3 too. "A" finds races 4 to 7, while the
    // underscore and asterisk names find one race each.
    const Case cases[] = {
        {u8"オブライエン's", {1}}, {u8"100%", {2}}, {u8"100", {2, 3}}, {u8"A_B", {4}},
        {u8"A*B", {6}},            {u8"A", {4, 5, 6, 7}}, {u8"100%記念/", {2}}, {u8"100%記/", {}},
    };
    for (const Case& c : cases) {
        std::string name = cp(c.name);
        KSearchDetailRace s(&di_);
        tagKDetailRaceInfo i = dates(20300303, 20300303);
        i.dates.racename = name.c_str();
        ASSERT_EQ(s.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), 0) << name;
        int n = s.search();
        std::set<int> got;
        for (int j = 0; j < s.getracecount(); ++j) got.insert(s.result(j)->getno());
        EXPECT_EQ(n, static_cast<int>(c.races.size())) << name;
        EXPECT_EQ(got, c.races) << name;
        // The older reader of execrace takes the name too: without it the
        // search listed every race of the day.
        KSearchDetailRace e(&di_);
        EXPECT_EQ(e.execrace(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), static_cast<int>(c.races.size()))
            << name;
        std::set<int> through;
        for (int j = 0; j < e.getracecount(); ++j) through.insert(e.result(j)->getno());
        EXPECT_EQ(through, c.races) << name << " through execrace";
    }
    // The races are still there: nothing was executed from a name.
    EXPECT_EQ(World::count("select count(*) from ZQSEI1 where NEGAHI=20300303"), 7);
}

TEST_F(KSearchDetailRaceTest, GetsearchstringGivesTheTwelveTexts) {
    KSearchDetailRace s(&di_);
    std::string t[12];
    // Filling the array with a marker shows that the call before the first setparam writes nothing
    // into it.
    for (auto& x : t) x = "x";
    s.getsearchstring(t);
    EXPECT_EQ(t[0], "x");  // nothing set yet
    // The place texts follow the bit order, so 16 (Tokyo) comes before 128 (Kyoto), unlike the
    // condition, which sorts by code. Equal distance bounds print one distance. The wide range has
    // a zero bound and is left out, and the exacta range is set but has no text.
    tagKDetailRaceInfo i = dates(20080105, 20081227, 16 | 128, 100);
    Records r;
    r.age = {1 | 4, 2 | 256, 255};
    r.pace = {2, 1 | 64, 8};
    r.dist = {1600, 1600, 2, 1 | 16, -1, -1};
    r.bet.winfrom = 200, r.bet.winto = 900, r.bet.widefrom = 150, r.bet.wideto = 0, r.bet.exactafrom = 1;
    r.bet.exactato = 5;
    ASSERT_EQ(s.setparam(0, &i, &r.dist, &r.age, &r.bet, &r.pace, 0, 0), 0);
    s.getsearchstring(t);
    const char* want[12] = {"2008年 1月 5日～2008年12月27日",
                            "メインレース",
                            "2歳 3歳以上",
                            "Ｍ",
                            "東京 京都",
                            "未勝利 Ｇ１",
                            "単勝 200円～900円",
                            "晴 小雪",
                            "不良",
                            "1600ｍ",
                            "ダ",
                            "A A1"};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(t[k], want[k]) << k;
    // Records of "all" and no records read "すべて"; a payout record without a
    // range is empty.
    Records all;
    tagKDetailRaceInfo j = dates(20080105, 20081227, 1023, 0);
    ASSERT_EQ(s.setparam(0, &j, &all.dist, &all.age, &all.bet, &all.pace, 0, 0), 0);
    s.getsearchstring(t);
    EXPECT_EQ(t[1], "全レース");
    // Index 6 is left out of the loop because the payout text differs: a record without ranges
    // gives an empty string, while a null record gives the "all" text.
    for (int k : {2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_EQ(t[k], "すべて") << k;
    EXPECT_EQ(t[6], "");
    ASSERT_EQ(s.setparam(0, &j, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    s.getsearchstring(t);
    EXPECT_EQ(t[6], "すべて");
    tagKDetailRaceInfo m{};
    // For a meeting range the first text shows meeting and day only, without the year, and place
    // bit 32 reads as Nakayama. Race number 101 gives the last-race text, while a plain number
    // such as 7 is shown as "7R".
    m.meetings = {2008, 32, 1, 2, 5, 12, 101, 0, 0, nullptr};
    all.dist.distfrom = 1200, all.dist.distto = 2400;
    ASSERT_EQ(s.setparam(1, &m, &all.dist, nullptr, nullptr, nullptr, 0, 0), 0);
    s.getsearchstring(t);
    EXPECT_EQ(t[0], "1回2日～5回12日");
    EXPECT_EQ(t[1], "最終レース");
    EXPECT_EQ(t[4], "中山");
    EXPECT_EQ(t[9], "1200ｍ～2400ｍ");
    m.meetings.raceno = 7;
    ASSERT_EQ(s.setparam(1, &m, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    s.getsearchstring(t);
    EXPECT_EQ(t[1], "7R");
    // Every payout range set: the first five kinds are named, the exacta,
    // trio and trifecta ranges are not shown.
    Records pays;
    pays.bet = {200, 900, 110, 120, 300, 400, 500, 600, 150, 300, 700, 800, 1000, 2000, 3000, 4000};
    ASSERT_EQ(s.setparam(0, &i, nullptr, nullptr, &pays.bet, nullptr, 0, 0), 0);
    s.getsearchstring(t);
    EXPECT_EQ(t[6], "単勝 200円～900円 複勝 110円～120円 枠連 300円～400円 馬連 500円～600円 ワイド 150円～300円");
}

TEST_F(KSearchDetailRaceTest, HandsOutCodesJoinRowsAndListsRacesOfCodes) {
    KSearchDetailRace s(&di_);
    EXPECT_EQ(s.search(), -1);  // no block yet
    EXPECT_EQ(s.getorgdata(), nullptr);
    EXPECT_EQ(s.getothercode(), nullptr);
    EXPECT_EQ(s.getcodelistptr(), nullptr);
    tagKDetailRaceInfo i = dates(20300302, 20300303);
    ASSERT_EQ(s.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    // Six races on 2 March and seven on 3 March 2030 make 13.
    ASSERT_EQ(s.search(), 13);
    auto* codes = static_cast<char*>(s.getorgdata());
    ASSERT_EQ(get_rec_size(codes), 13);
    auto* block = static_cast<char*>(s.getcodelistptr());
    for (int j = 0; j < 13; ++j) {
        // The codes lie back to back, 12 characters each with no terminator, so the length has to
        // be given when a string is made from them.
        EXPECT_EQ(std::string(codes + 12 * j, 12), s.result(j)->getcode());
        EXPECT_EQ(std::string(block + 12 * j, 12), s.result(j)->getcode());
    }
    // The join array has one row per row of ZQSEI2, the table with the runner rows, so it is
    // longer than the race list. The code prefix in the SQL covers place 05 and March 2030, which
    // takes in both days.
    void* joins = s.getothercode();
    ASSERT_NE(joins, nullptr);
    EXPECT_EQ(get_rec_size(joins),
              World::count("select count(*) from ZQSEI2 where RACECD like '05203003%'"));
    // The races of the join rows, and of a code array, sorted by date and code.
    KSearchDetailRace t(&di_);
    // Many join rows share one race, so execracecds has to reduce them to 13 distinct races.
    ASSERT_EQ(t.execracecds(joins), 13);
    std::vector<std::string> sorted;
    for (int j = 0; j < 13; ++j) sorted.push_back(t.result(j)->getcode());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(codes_of(t), codes_of(s));
    // setzoldata takes over the array it is given and releases it, while codes still belongs to s.
    // Passing codes itself would have both objects release it, hence the copy.
    void* copy = dup_data(codes);
    KSearchDetailRace u(&di_);
    ASSERT_EQ(u.setzoldata(static_cast<_tagRACECODEREC*>(copy)), 13);
    EXPECT_EQ(codes_of(u), codes_of(s));
    // delete_result closes the gap.
    std::string second = u.result(1)->getcode();
    // After race 0 is deleted, the former race 1 stands at index 0 and the count drops to 12.
    // Deleting index 99 changes nothing, and result gives null for an index outside the list.
    u.delete_result(0);
    u.delete_result(99);
    EXPECT_EQ(u.getracecount(), 12);
    EXPECT_EQ(u.get_list_cnt(), 12);
    EXPECT_EQ(u.result(0)->getcode(), second);
    EXPECT_EQ(u.result(12), nullptr);
    EXPECT_EQ(u.result(-1), nullptr);
    // No join rows: no race.
    void* empty = alloc_data(sizeof(RACEJOINREC), 0);
    // An array with zero records is valid input and also clears the 12 races still held.
    // execracecds leaves the array with the caller, who releases it.
    EXPECT_EQ(u.execracecds(empty), 0);
    EXPECT_EQ(u.getracecount(), 0);
    release_data(empty);
}

// The second argument of addparam selects how the block is joined: 0 narrows the condition and 1
// widens it. The 13 races of two days narrowed to race number 2 leave 2, and widening by the two
// days brings back 13.
TEST_F(KSearchDetailRaceTest, AddparamJoinsBlocks) {
    KSearchDetailRace s(&di_);
    void* day = conv_racecmd("TF=20300302&TT=20300303");
    void* turf = conv_racecmd("TF=20300101&TT=20301231&R=02");
    ASSERT_NE(day, nullptr);
    ASSERT_NE(turf, nullptr);
    s.addparam(static_cast<_tagSCMD*>(day), 0);
    ASSERT_NE(s.getparam(), nullptr);
    // The object keeps its own copy, so the test can add the same block again later and must
    // release both blocks itself.
    EXPECT_NE(static_cast<void*>(s.getparam()), day);  // a copy
    EXPECT_EQ(s.search(), 13);
    s.addparam(static_cast<_tagSCMD*>(turf), 0);
    EXPECT_EQ(s.search(), 2);  // race 2 of both days
    s.addparam(static_cast<_tagSCMD*>(day), 1);
    EXPECT_EQ(s.search(), 13);
    release_data(day);
    release_data(turf);
}

// A context that was never opened gives -1 and leaves 1001 in its status. A null context also
// gives -1, with no object to hold a status.
TEST_F(KSearchDetailRaceTest, WithoutAnOpenContext) {
    ZOrivuDI closed;
    KSearchDetailRace s(&closed);
    EXPECT_EQ(s.execname(1), -1);
    EXPECT_EQ(closed.geterrstatus(), 1001);
    void* codes = alloc_data(12, 1);
    EXPECT_EQ(s.setzoldata(static_cast<_tagRACECODEREC*>(codes)), -1);  // released all the same
    KSearchDetailRace none(nullptr);
    EXPECT_EQ(none.execname(1), -1);
}

}  // namespace
