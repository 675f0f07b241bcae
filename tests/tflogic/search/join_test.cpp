// Entity result joins, the distinct entities of join lists, the day list
// and the previous jockey, on a copy of the sample world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "search_env.h"
#include "tflogic/horse_search.h"
#include "tflogic/join.h"
#include "tflogic/people.h"
#include "win/clock.h"

using logictest::Records;

namespace {

// Checks how sets of horses, jockeys, sires, stables and race codes are joined to their runner
// rows, how a join is turned back into master records, and what the day list and the
// previous-jockey lookup give. The fixture adds one known history: horse_ runs in 002008010501
// under jockey_ and the next day in 002008010612 under other_, while idle_ has no runner row. The
// tests build record sets with alloc_data and set_recat, pass them to the library and compare the
// outcome with SQL on the same tables.
class LogicJoin : public logictest::SearchDay {
protected:
    void SetUp() override {
        SearchDay::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the queries below would run on a world that was not set up.
        if (HasFatalFailure()) return;
        auto r = rows("select UMACD, RACECD, BKISYCD from ZQSEI2 where RACECD='002008010501' order by UMABAN");
        // Rows 0 and 1 are read below, so the test stops here if the race has too few runners.
        ASSERT_GE(r.size(), 3u);
        horse_ = r[0][0].value_or("");
        jockey_ = r[0][2].value_or("");
        other_ = r[1][2].value_or("");
        // A second run of the horse the next day, ridden by another jockey.
        exec("create temp table T as select * from ZQSEI2 where UMACD='" + horse_ + "'");
        // The update has no where clause: every copied row becomes a run in 002008010612. The
        // horse must therefore have a single run beforehand, or the join test would find more than
        // two.
        exec("update T set RACECD='002008010612', NEGAHI=20080106, HI=6, BKISYCD='" + other_ + "'");
        exec("insert into ZQSEI2 select * from T");
        // A horse of the master without a runner row leaves a gap in the source indexes of a join.
        idle_ = value("select min(UMACD) from ZQHORSE where UMACD not in (select UMACD from ZQSEI2)");
    }
    // A record array of the records fetched by code.
    static std::vector<std::string> join_codes(const RACEJOINREC* j, int n, size_t slot, size_t width) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.emplace_back(reinterpret_cast<const char*>(&j[i]) + slot, width);
        return out;
    }
    // The code slots are 12 bytes wide: a 7-character horse or sire code leaves 5 zero bytes, a
    // 5-character jockey or stable code leaves 7. A race code fills its slot and has no tail to
    // check. The horse, race and jockey codes must also match the runner record embedded in the
    // same join.
    static void zero_after_codes(const RACEJOINREC& j) {
        EXPECT_EQ(std::string(j.UMACD + 7, 5), std::string(5, '\0'));
        EXPECT_EQ(std::string(j.SYUBOCD + 7, 5), std::string(5, '\0'));
        EXPECT_EQ(std::string(j.BKISYCD + 5, 7), std::string(7, '\0'));
        EXPECT_EQ(std::string(j.BKYUSCD + 5, 7), std::string(7, '\0'));
        EXPECT_EQ(j.END[0], 0);
        EXPECT_EQ(std::memcmp(j.UMACD, j.REC.UMACD, 7), 0);
        EXPECT_EQ(std::memcmp(j.RACECD, j.REC.RACECD, 12), 0);
        EXPECT_EQ(std::memcmp(j.BKISYCD, j.REC.BKISYCD, 5), 0);
    }
    std::string horse_, jockey_, other_, idle_;
};

}  // namespace

// join_index must give the position of the source record in the set passed in, not a running
// number of the sources that had runs.
TEST_F(LogicJoin, EntityJoinsTagTheirSource) {
    // Horses: two runs, none, one run.
    std::string third = value("select UMACD from ZQSEI2 where RACECD='002008010502' order by UMABAN limit 1");
    std::string cond = "select UMACD from ZQHORSE where UMACD in ('" + horse_ + "','" + idle_ + "','" + third + "')";
    Records<_tagZQBUMAREC> a(get_uma2code(horse_.c_str())), b(get_uma2code(idle_.c_str())), c(get_uma2code(third.c_str()));
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    ASSERT_EQ(c.size(), 1);
    void* set = alloc_data(sizeof(_tagZQBUMAREC), 0);
    set_recat(&set, a.p, 1);
    set_recat(&set, b.p, 1);
    set_recat(&set, c.p, 1);
    // The set is wrapped only after the last append, because set_recat receives the address of the
    // pointer and so can change it.
    Records<_tagZQBUMAREC> horses(set);
    Records<RACEJOINREC> j(get_uma2dt(horses.p));
    ASSERT_TRUE(j);
    ASSERT_EQ(j.size(), 3);
    std::vector<int> sources;
    for (int i = 0; i < j.size(); ++i) {
        sources.push_back(join_index(j[i]));
        zero_after_codes(j[i]);
    }
    // Source 0 appears twice for its two runs, source 1 is missing because idle_ has none, and the
    // third horse keeps index 2.
    EXPECT_EQ(sources, (std::vector<int>{0, 0, 2}));
    // The second row is the added run, which shows that the two runs of one horse come in race
    // order.
    EXPECT_EQ(FIELD(j[1], REC.BKISYCD), other_);
    // Sires, jockeys and stables: every run from the kind's minimum year.
    Records<_tagJOCKEYREC> jk(get_jockey2code(jockey_.c_str()));
    Records<RACEJOINREC> rides(get_jockey2dt(jk.p));
    ASSERT_TRUE(rides);
    EXPECT_EQ(std::to_string(rides.size()), value("select count(*) from ZQSEI2 where BKISYCD='" + jockey_ + "'"));
    for (int i = 0; i < rides.size(); ++i) zero_after_codes(rides[i]);
    std::string sire = value("select SYUBOCD from ZQSEI2 where UMACD='" + horse_ + "' limit 1");
    Records<_tagSIREREC> sr(get_sire2code(sire.c_str()));
    ASSERT_EQ(sr.size(), 1);
    Records<RACEJOINREC> offspring(get_sire2dt(sr.p));
    ASSERT_TRUE(offspring);
    EXPECT_EQ(std::to_string(offspring.size()), value("select count(*) from ZQSEI2 where SYUBOCD='" + sire + "'"));
    std::string stable = value("select BKYUSCD from ZQSEI2 where UMACD='" + horse_ + "' limit 1");
    Records<_tagSTABLEREC> st(get_stable2code(stable.c_str()));
    // The stable of the runner row may lack a master record; the join is checked only when there
    // is one to start from.
    if (st.size() == 1) {
        Records<RACEJOINREC> runs(get_stable2dt(st.p));
        ASSERT_TRUE(runs);
        EXPECT_EQ(std::to_string(runs.size()), value("select count(*) from ZQSEI2 where BKYUSCD='" + stable + "'"));
    }
    // Empty sets and what is no record array.
    Records<_tagZQBUMAREC> empty(alloc_data(sizeof(_tagZQBUMAREC), 0));
    EXPECT_EQ(get_uma2dt(empty.p), nullptr);
    // Zero bytes also stand in front of the pointer handed over, so whatever the call reads there
    // stays inside the vector and shows no valid set.
    std::vector<char> plain(16 + 593, 0);
    EXPECT_EQ(get_uma2dt(plain.data() + 16), nullptr) << "no record array: an empty set";
    EXPECT_EQ(get_race2dt(nullptr), nullptr);
    // Races: the second code has no runner.
    Records<_tagRACERMREC> none;
    // Race codes go in as bare 12-byte records, so the terminator of each literal is not part of
    // the set.
    void* codes = alloc_data(12, 0);
    set_recat(&codes, "002008010501", 1);
    set_recat(&codes, "002008010599", 1);
    set_recat(&codes, "002008010612", 1);
    Records<char> racecodes(codes);
    Records<RACEJOINREC> runners(get_race2dt(racecodes.p));
    ASSERT_TRUE(runners);
    int first = 0, last = 0;
    for (int i = 0; i < runners.size(); ++i) {
        int s = join_index(runners[i]);
        EXPECT_TRUE(s == 0 || s == 2);
        (s == 0 ? first : last)++;
        zero_after_codes(runners[i]);
    }
    EXPECT_EQ(std::to_string(first), value("select count(*) from ZQSEI2 where RACECD='002008010501'"));
    EXPECT_EQ(std::to_string(last), value("select count(*) from ZQSEI2 where RACECD='002008010612'"));
}

// Horse_ ran in both races, so its code occurs more than once in the join and the distinct kinds
// have something to fold. The SQL sorts by code, and the comparison is by position, so the output
// must be in code order too.
TEST_F(LogicJoin, OtherDataDistinctByCode) {
    void* codes = alloc_data(12, 0);
    set_recat(&codes, "002008010612", 1);
    set_recat(&codes, "002008010501", 1);
    set_recat(&codes, "002008010612", 1);
    Records<char> racecodes(codes);
    Records<RACEJOINREC> j(get_race2dt(racecodes.p));
    ASSERT_TRUE(j);
    struct Kind {
        int kind;
        int width;
        std::string sql;
    } kinds[] = {
        {0, 7, "select distinct UMACD from ZQSEI2 where RACECD in ('002008010612','002008010501') order by 1"},
        {2, 5, "select distinct ZQSEI2.BKISYCD from ZQSEI2 join ZQJOCKEY on ZQSEI2.BKISYCD=ZQJOCKEY.BKISYCD where "
               "RACECD in ('002008010612','002008010501') order by 1"},
        {4, 12, "select distinct RACECD from ZQSEI1 where RACECD in ('002008010612','002008010501') order by 1"},
    };
    for (const Kind& k : kinds) {
        // The record type depends on the kind, so the set is held as plain bytes and stepped
        // through by the record length chosen below.
        Records<char> out(get_otherdata(j.p, k.kind));
        ASSERT_TRUE(out) << k.kind;
        int rec = k.kind == 0 ? 593 : k.kind == 2 ? 257 : 2505;
        std::vector<std::string> got;
        for (int i = 0; i < out.size(); ++i) got.emplace_back(out.p + static_cast<size_t>(i) * rec, static_cast<size_t>(k.width));
        EXPECT_EQ(got, column(k.sql)) << k.kind;
    }
    // Kind 5 hands back the runner records themselves, one for each join row and in the same
    // order.
    Records<_tagRACERHREC> all(get_otherdata(j.p, 5));
    ASSERT_EQ(all.size(), j.size()) << "duplicates included";
    for (int i = 0; i < all.size(); ++i) EXPECT_EQ(std::memcmp(&all[i], &j[i].REC, sizeof all[i]), 0);
    EXPECT_EQ(get_otherdata(j.p, 6), nullptr);
    // An empty join gives an empty set, not null; null is the answer to an unknown kind such as 6.
    Records<RACEJOINREC> none(alloc_data(sizeof(RACEJOINREC), 0));
    Records<_tagSIREREC> sires(get_otherdata(none.p, 1));
    ASSERT_TRUE(sires);
    EXPECT_EQ(sires.size(), 0);
    // A code its master lacks is left out.
    exec("delete from ZQHORSE where UMACD='" + horse_ + "'");
    Records<_tagZQBUMAREC> fewer(get_otherdata(j.p, 0));
    ASSERT_TRUE(fewer);
    EXPECT_EQ(std::to_string(fewer.size() + 1),
              value("select count(distinct UMACD) from ZQSEI2 where RACECD in ('002008010612','002008010501')"));
}

// The first ten characters of a race code are two for the racecourse and eight for the date; the
// last two are the race number, which sets one bit in the entry's mask.
TEST_F(LogicJoin, DayListAndPreviousJockey) {
    Records<_tagRACEDATELISTREC> day(get_racedatelist("20080105", 0));
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(datelist_count(day[0]), 1);
    EXPECT_EQ(std::string(day[0].ENTRY[0].RACECD, 10), "0020080105");
    // Races 1 to 12 set bits 0 to 11, which is 0x0FFF.
    EXPECT_EQ(datelist_mask(day[0].ENTRY[0]), 0x0FFF);
    // With 1 as second argument the races are those of ZQDEN1. The expected mask assumes numbers
    // without gaps from 1: three races would give (1 << 3) - 1 = 7.
    Records<_tagRACEDATELISTREC> cards(get_racedatelist("20080106", 1));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(std::to_string(datelist_mask(cards[0].ENTRY[0])),
              std::to_string(0x0FFF & ((1 << std::stoi(value("select count(*) from ZQDEN1 where RACECD like '0020080106%'"))) - 1)));
    Records<_tagRACEDATELISTREC> nothing(get_racedatelist("20090105", 0));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing.size(), 0);
    EXPECT_EQ(get_racedatelist("20080105", 2), nullptr);
    // Eleven more racecourses and a race 17: ten entries, races 1 to 16.
    for (int p = 1; p <= 11; ++p) {
        char code[16];
        std::snprintf(code, sizeof code, "%02d2008010501", p);
        exec(std::string("insert into ZQSEI1 (RACECD, NE, GA, HI) values ('") + code + "', 2008, 1, 5)");
    }
    exec("insert into ZQSEI1 (RACECD, NE, GA, HI) values ('002008010517', 2008, 1, 5)");
    Records<_tagRACEDATELISTREC> full(get_racedatelist("20080105", 0));
    ASSERT_EQ(full.size(), 1);
    // Racecourses 00 to 11 now have races that day, but an entry list holds ten, so 00 to 09
    // remain. Race 17 leaves the mask of racecourse 00 as it was.
    EXPECT_EQ(datelist_count(full[0]), 10);
    EXPECT_EQ(datelist_mask(full[0].ENTRY[0]), 0x0FFF);
    EXPECT_EQ(std::string(full[0].ENTRY[9].RACECD, 10), "0920080105");
    EXPECT_EQ(datelist_mask(full[0].ENTRY[9]), 0x0001);

    // Room for a 5-character code and an 8-byte name, each with its terminator.
    char code[6], name[9];
    // The result is 1 when the horse's previous run had a jockey other than the one passed in;
    // code and name then come from that earlier runner row.
    EXPECT_EQ(get_jockeynkcode("002008010612", horse_.c_str(), other_.c_str(), code, name), 1);
    EXPECT_EQ(std::string(code), jockey_);
    EXPECT_EQ(std::string(name), value("select BKISYU from ZQSEI2 where RACECD='002008010501' and UMACD='" + horse_ + "'"));
    // Three ways to get 0: the previous jockey is the one passed in, the horse has no earlier run,
    // and a horse code with a quote in it that matches nothing.
    EXPECT_EQ(get_jockeynkcode("002008010612", horse_.c_str(), jockey_.c_str(), code, name), 0);
    EXPECT_EQ(get_jockeynkcode("002008010501", horse_.c_str(), other_.c_str(), code, name), 0);
    EXPECT_EQ(get_jockeynkcode("002008010612", "0'00000", other_.c_str(), code, name), 0);
}
