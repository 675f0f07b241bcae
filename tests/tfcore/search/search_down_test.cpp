// Drill-down searches on one copy of the sample season: each result against
// a direct select over the runner results, the sources left as they were,
// empty sources and objects the caller deletes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "shared_world.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchDown.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/master.h"
#include "tflogic/people.h"
#include "tflogic/race.h"
#include "tflogic/scmd.h"
#include "win/path.h"
#include "zq_odbc.h"

// Drill-down tests that run two finished searches through KSearchDown and check the returned rows
// against SQL read straight from the tables. Each test first fills its source searches and
// confirms they found something, then calls exec, which crosses the rows already found, or search,
// which joins the two conditions and queries again. The returned object belongs to the caller, so
// the tests hold it in a unique_ptr. The sources are borrowed, and the tests take their condition,
// block text or row count beforehand to show that the call left them unchanged.
static_assert(!std::is_copy_constructible_v<KSearchDown> && !std::is_copy_assignable_v<KSearchDown>);
// The caller deletes what it is handed through the class's virtual destructor.
static_assert(std::has_virtual_destructor_v<KSearchDown> && std::has_virtual_destructor_v<KSearchHorse> &&
              std::has_virtual_destructor_v<KSearchSire> && std::has_virtual_destructor_v<KSearchJockey> &&
              std::has_virtual_destructor_v<KSearchStable> && std::has_virtual_destructor_v<KSearchDetailRace> &&
              std::has_virtual_destructor_v<KSearchRaceHorse>);

namespace {

namespace fs = std::filesystem;
using Codes = std::set<std::string>;

// The class passes itself to SharedWorld as the template argument, and the two aliases below give
// the same fixture two suite names, so gtest treats them as separate suites.
class World : public coretest::SharedWorld<World> {
protected:
    // copy_name is protected here, so the base template can read it only as a friend.
    friend SharedWorld;
    static constexpr const char* copy_name = "core-search-down";

    // The first column of every row.
    static Codes select(const std::string& text) {
        // A set drops repeated keys, so comparing against it says nothing about duplicates; tests
        // that care also compare the size of the result vector. A null column is kept as an empty
        // string.
        Codes out;
        for (auto& row : sql(text)) out.insert(row[0].value_or(""));
        return out;
    }
};

using CoreSearchDown = World;
using CoreSearchDownSources = World;

// "a','b" for an SQL list.
std::string sql_list(const Codes& codes) {
    // The opening quote goes before a code and the closing one after it, so {a, b} becomes
    // 'a','b'. An empty set gives '' because "in ()" is not valid SQL. Codes are not escaped and
    // must not contain a quote.
    std::string s;
    for (const std::string& c : codes) s += (s.empty() ? "'" : ",'") + c + "'";
    return s.empty() ? "''" : s;
}

// The key of every record of an array (width w, key at off, n characters);
// repeated keys are counted in the vector.
std::vector<std::string> keys(const void* recs, int w, int off, int n) {
    // The fields are fixed-width and not terminated, so each key is built with an explicit length.
    // Record i starts at byte i * w, and its key off bytes further on.
    std::vector<std::string> out;
    const char* p = static_cast<const char*>(recs);
    for (int i = 0; i < get_rec_size(recs); ++i) out.emplace_back(p + i * w + off, n);
    return out;
}
// Comparing the vector's size with the size of this set is how the tests detect a row listed
// twice.
Codes as_set(const std::vector<std::string>& v) { return Codes(v.begin(), v.end()); }

// The horse code is the first seven bytes of its record.
Codes horse_codes(KSearchHorse& h) { return as_set(keys(h.getorgdata(), sizeof(_tagZQBUMAREC), 0, 7)); }
// Jockey records also begin with their code, here five bytes long.
Codes jockey_codes(KSearchJockey& j) { return as_set(keys(j.getorgdata(), sizeof(_tagJOCKEYREC), 0, 5)); }

// Race code and horse code of every held runner result.
std::vector<std::string> runs_of(KSearchRaceHorse& r) {
    // Each key is 19 characters, 12 of race code and 7 of horse code, which is the same form the
    // selects produce with RACECD || UMACD. A later test cuts at position 12 to get the horse
    // back.
    std::vector<std::string> out;
    const auto* recs = static_cast<const _tagRACERHREC*>(r.getorgdata());
    for (int i = 0; i < get_rec_size(recs); ++i)
        out.push_back(std::string(recs[i].RACECD, 12) + std::string(recs[i].UMACD, 7));
    return out;
}

// The code is cut to 12 characters so that it compares equal to RACECD in the runner table.
std::vector<std::string> races_of(KSearchDetailRace& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.getracecount(); ++i) out.push_back(d.result(i)->getcode().substr(0, 12));
    return out;
}

// Horses whose names begin with the text (held).
int horses_named(KSearchHorse& h, const std::string& name) {
    // Match mode 1 with five choices at -1, nine value and code pairs at 0 and six empty names, so
    // the name prefix is the one restriction. This stores the condition and runs nothing; rows
    // appear only after search().
    return h.setparam(name, 1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "",
                      "", "", "");
}
// Horses of the sex bits (held).
int horses_of_sex(KSearchHorse& h, int sex) {
    // The third argument is a bit mask rather than the stored value: bit 2 selects horses whose
    // SEIBET is '1'.
    return h.setparam("", 1, sex, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "",
                      "", "", "");
}
// Jockeys of the region bits (held): 4 栗東, 1 and 2 美浦.
int jockeys_of(KSearchJockey& j, int region) {
    // With region -1 no region term is added, which gives the whole jockey table.
    return j.setparam("", 1, region, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
}
// Every race of 2008, or of one racecourse's bit.
int races_of_year(KSearchDetailRace& d, int places = 0) {
    // Value initialisation clears the fields that are not set here. A refused setparam returns -1,
    // so a caller's check for more than 0 catches both a refusal and an empty year.
    tagKDetailRaceInfo i{};
    i.dates = {20080101, 20081231, places, 0, 0, 0, nullptr, 0};
    if (d.setparam(0, &i, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) return -1;
    return d.search();
}

// A name prefix that picks out part of the horse table, so that the drill-downs below have
// something to remove.
const std::string kMe = "メ";

TEST_F(CoreSearchDown, DetailRaceByJockeysListsEachRaceOnce) {
    KSearchDetailRace races(&di_);
    // Kept to show at the end that neither call changed the number of races the source holds.
    const int all = races_of_year(races);
    ASSERT_GT(all, 0);
    KSearchJockey ritto(&di_);
    ASSERT_EQ(jockeys_of(ritto, 4), 0);
    ASSERT_GT(ritto.search(), 0);
    const Codes jockeys = jockey_codes(ritto);
    // The source is checked against its own table first, so a later mismatch points at the
    // drill-down and not at the jockey search.
    ASSERT_EQ(jockeys, select("select BKISYCD from ZQJOCKEY where TOUZAI = '1'"));
    const std::string condition = ritto.getcondition();
    const std::string block = scmd_text(ritto.getparam());

    // Several of these jockeys can ride in one race, so the expected list needs distinct.
    const Codes want = select("select distinct RACECD from ZQSEI2 where BKISYCD in (" + sql_list(jockeys) + ")");
    ASSERT_GT(want.size(), 1u);
    // Allows the two counts to be equal: less than all + 1 means at most all.
    ASSERT_LT(static_cast<int>(want.size()), all + 1);
    KSearchDown down(&di_);
    std::unique_ptr<KSearchDetailRace> crossed(down.exec(&races, &ritto));
    ASSERT_NE(crossed, nullptr);
    std::vector<std::string> got = races_of(*crossed);
    // The set comparison on the next line would hide repeats, so the sizes are compared first.
    EXPECT_EQ(got.size(), as_set(got).size()) << "a race listed twice";
    EXPECT_EQ(as_set(got), want);
    EXPECT_EQ(crossed->getracecount(), static_cast<int>(want.size()));

    // By condition: the region as each run has it, the jockey's block built
    // on the side.
    std::unique_ptr<KSearchDetailRace> joined(down.search(&races, &ritto));
    ASSERT_NE(joined, nullptr);
    got = races_of(*joined);
    EXPECT_EQ(got.size(), as_set(got).size()) << "a race listed twice";
    // The expectation filters the TOUZAI column of the runner rows, not the jockey table. A jockey
    // whose region differs between the two tables can therefore make this set differ from the one
    // exec returned.
    EXPECT_EQ(as_set(got), select("select distinct RACECD from ZQSEI2 where TOUZAI = '1'"));
    EXPECT_EQ(ritto.getcondition(), condition);
    EXPECT_EQ(scmd_text(ritto.getparam()), block);
    // Searching the source again shows that its held block still runs over the jockey table.
    EXPECT_EQ(ritto.search(), static_cast<int>(jockeys.size()));
    EXPECT_EQ(races.getracecount(), all);
}

TEST_F(CoreSearchDown, RunnersByHorsesAreTheFoundHorsesRunsAndTheSourceKeepsItsRows) {
    // The runs at one racecourse (code 05, bit 32).
    KSearchDetailRace races(&di_);
    ASSERT_GT(races_of_year(races, 32), 0);
    KSearchRaceHorse runs(&di_);
    // The runner search borrows the race condition as its own; mode 1 joins the block to whatever
    // is held, which here is nothing yet.
    runs.addparam(races.getparam(), 1);
    ASSERT_GT(runs.search(1), 0);
    const Codes at05 = as_set(runs_of(runs));
    ASSERT_EQ(at05, select("select RACECD || UMACD from ZQSEI2 where RACECD like '05%'"));

    KSearchHorse horses(&di_);
    ASSERT_EQ(horses_named(horses, kMe), 0);
    const int found = horses.search();
    ASSERT_GT(found, 0);
    const Codes codes = horse_codes(horses);
    const std::string condition = horses.getcondition();
    const std::string block = scmd_text(horses.getparam());
    const Codes want = select("select RACECD || UMACD from ZQSEI2 where RACECD like '05%' and UMACD in (" +
                              sql_list(codes) + ")");
    ASSERT_FALSE(want.empty());
    // A strictly smaller target means a drill-down that narrowed nothing would fail the
    // comparison.
    ASSERT_LT(want.size(), at05.size());

    KSearchDown down(&di_);
    // The second round repeats the call on the same sources, so anything the first round changed
    // in them would show up here.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<KSearchRaceHorse> joined(down.search(&runs, &horses));
        ASSERT_NE(joined, nullptr);
        std::vector<std::string> got = runs_of(*joined);
        // Each run is unique by race and horse, so the vector must be exactly as long as the set.
        EXPECT_EQ(got.size(), want.size()) << "round " << round;
        EXPECT_EQ(as_set(got), want) << "round " << round;
        // The source's condition and block stay its own: its search still
        // runs over the horse table and gives its old rows.
        EXPECT_EQ(horses.getcondition(), condition);
        EXPECT_EQ(scmd_text(horses.getparam()), block);
        EXPECT_EQ(horses.search(), found);
        EXPECT_EQ(horse_codes(horses), codes);
    }
    // The same pair crossed by found rows must agree with the joined condition, because both
    // filter runs by horse.
    std::unique_ptr<KSearchRaceHorse> crossed(down.exec(&runs, &horses));
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(as_set(runs_of(*crossed)), want);
    EXPECT_EQ(crossed->get_list_cnt(), static_cast<int>(want.size()));
    EXPECT_EQ(as_set(runs_of(runs)), at05);
}

TEST_F(CoreSearchDown, HorsesByJockeysKeepTheHorsesThatRanUnderThem) {
    KSearchHorse horses(&di_);
    ASSERT_EQ(horses_named(horses, kMe), 0);
    ASSERT_GT(horses.search(), 0);
    const Codes codes = horse_codes(horses);
    // 4 is one region and 3 is the two bits 1 and 2 together, so the crossing is tried with two
    // separate groups of riders.
    for (int region : {4, 3}) {
        KSearchJockey jockeys(&di_);
        ASSERT_EQ(jockeys_of(jockeys, region), 0);
        ASSERT_GT(jockeys.search(), 0);
        const Codes riders = jockey_codes(jockeys);
        const Codes want = select("select distinct UMACD from ZQSEI2 where UMACD in (" + sql_list(codes) +
                                  ") and BKISYCD in (" + sql_list(riders) + ")");
        ASSERT_FALSE(want.empty()) << region;
        KSearchDown down(&di_);
        std::unique_ptr<KSearchHorse> kept(down.exec(&horses, &jockeys));
        ASSERT_NE(kept, nullptr);
        std::vector<std::string> got = keys(kept->getorgdata(), sizeof(_tagZQBUMAREC), 0, 7);
        // A horse that ran under several of these riders must still be listed once.
        EXPECT_EQ(got.size(), want.size()) << region;
        EXPECT_EQ(as_set(got), want) << region;
        ASSERT_EQ(kept->get_list_cnt(), static_cast<int>(want.size()));
        EXPECT_TRUE(want.count(kept->result(0)->getcode())) << region;
        // An index equal to the count is already past the end and gives null.
        EXPECT_EQ(kept->result(kept->get_list_cnt()), nullptr);
        // The first set is the caller's and keeps its horses.
        EXPECT_EQ(horse_codes(horses), codes);
    }
}

// All of a master: a held condition of the match mode alone.
int all_stables(KSearchStable& s) {
    return s.setparam("", 1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

TEST_F(CoreSearchDown, EntitiesMeetAHorseSetThroughRunsAndOffspring) {
    KSearchHorse horses(&di_);
    ASSERT_EQ(horses_named(horses, kMe), 0);
    ASSERT_GT(horses.search(), 0);
    // This one list of horse codes feeds each expected select below, so they all refer to the same
    // set.
    const std::string in = sql_list(horse_codes(horses));
    KSearchStable stables(&di_);
    ASSERT_EQ(all_stables(stables), 0);
    ASSERT_GT(stables.search(), 0);
    KSearchJockey jockeys(&di_);
    // Region -1 takes every jockey, so only the horse set can narrow the result.
    ASSERT_EQ(jockeys_of(jockeys, -1), 0);
    ASSERT_GT(jockeys.search(), 0);
    KSearchSire sires(&di_);
    ASSERT_EQ(sires.setparam("", 1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, "", "", ""), 0);
    ASSERT_GT(sires.search(), 0);

    KSearchDown down(&di_);
    std::unique_ptr<KSearchStable> trainers(down.exec(&stables, &horses));
    ASSERT_NE(trainers, nullptr);
    // Trainers and riders are linked to horses through the runs, so their expected codes come from
    // ZQSEI2.
    EXPECT_EQ(as_set(keys(trainers->getorgdata(), sizeof(_tagSTABLEREC), 0, 5)),
              select("select distinct BKYUSCD from ZQSEI2 where UMACD in (" + in + ")"));
    std::unique_ptr<KSearchJockey> riders(down.exec(&jockeys, &horses));
    ASSERT_NE(riders, nullptr);
    EXPECT_EQ(jockey_codes(*riders), select("select distinct BKISYCD from ZQSEI2 where UMACD in (" + in + ")"));
    std::unique_ptr<KSearchSire> fathers(down.exec(&sires, &horses));
    ASSERT_NE(fathers, nullptr);
    // Sires are linked through the horse table instead. The extra condition on ZQSIRE is needed
    // because a horse can name a sire code that has no sire record to return.
    const Codes sireCodes = as_set(keys(fathers->getorgdata(), sizeof(_tagSIREREC), 0, 7));
    EXPECT_EQ(sireCodes, select("select distinct SYUBOCD from ZQHORSE where UMACD in (" + in +
                                ") and SYUBOCD in (select SYUBOCD from ZQSIRE)"));
    ASSERT_FALSE(sireCodes.empty());

    // Back from the sires: in memory every horse of the set is among their
    // offspring; the joined condition (the sire block as held, over its
    // table) meets the sires through the horses' runs.
    std::unique_ptr<KSearchHorse> offspring(down.exec(&horses, fathers.get()));
    ASSERT_NE(offspring, nullptr);
    const Codes want = select("select UMACD from ZQHORSE where UMACD in (" + in + ") and SYUBOCD in (" +
                              sql_list(sireCodes) + ")");
    EXPECT_EQ(horse_codes(*offspring), want);
    std::unique_ptr<KSearchHorse> joined(down.search(&horses, &sires));
    ASSERT_NE(joined, nullptr);
    // This select reads runs, so a horse of the set that never ran is missing here even when its
    // sire is in ZQSIRE.
    EXPECT_EQ(horse_codes(*joined), select("select distinct UMACD from ZQSEI2 where UMACD in (" + in +
                                           ") and SYUBOCD in (select SYUBOCD from ZQSIRE)"));
}

TEST_F(CoreSearchDownSources, AnEmptySourceGivesAnObjectWithoutRows) {
    KSearchDown down(&di_);
    // The objects with names in "no" stay unsearched, except noHorses, which is given a search
    // that finds nothing.
    KSearchHorse horses(&di_), noHorses(&di_);
    ASSERT_EQ(horses_named(horses, kMe), 0);
    ASSERT_GT(horses.search(), 0);
    KSearchDetailRace races(&di_), noRaces(&di_);
    ASSERT_GT(races_of_year(races), 0);
    KSearchRaceHorse runs(&di_), noRuns(&di_);
    runs.addparam(races.getparam(), 1);
    ASSERT_GT(runs.search(1), 0);
    KSearchJockey jockeys(&di_), noJockeys(&di_);
    ASSERT_EQ(jockeys_of(jockeys, 4), 0);
    ASSERT_GT(jockeys.search(), 0);
    KSearchSire noSires(&di_);
    KSearchStable stables(&di_), noStables(&di_);
    // A source whose search found nothing holds no result either.
    ASSERT_EQ(horses_named(noHorses, "ヴヴヴ"), 0);
    ASSERT_EQ(noHorses.search(), 0);

    // Takes ownership, so each temporary result is deleted once it is counted. A null gives -1,
    // which cannot be mistaken for an empty object's 0. The check is EXPECT because an ASSERT
    // cannot return from a lambda that yields a value.
    auto rows = [](auto* made) {
        std::unique_ptr<std::remove_pointer_t<decltype(made)>> owned(made);
        EXPECT_NE(owned, nullptr);
        return owned ? owned->get_list_cnt() : -1;
    };
    // Each call takes a different pair of source types and so exercises another overload of exec;
    // an empty second source must give a real object with no rows, not null.
    EXPECT_EQ(rows(down.exec(&horses, &noJockeys)), 0);
    EXPECT_EQ(rows(down.exec(&horses, &noHorses)), 0);
    EXPECT_EQ(rows(down.exec(&horses, &noSires)), 0);
    EXPECT_EQ(rows(down.exec(&horses, &noRaces)), 0);
    EXPECT_EQ(rows(down.exec(&races, &noHorses)), 0);
    EXPECT_EQ(rows(down.exec(&races, &noRuns)), 0);
    EXPECT_EQ(rows(down.exec(&runs, &noStables)), 0);
    EXPECT_EQ(rows(down.exec(&runs, &noHorses)), 0);
    EXPECT_EQ(rows(down.exec(&jockeys, &noRaces)), 0);
    EXPECT_EQ(rows(down.exec(&noStables, &jockeys)), 0);
    EXPECT_EQ(rows(down.exec(&noRuns, &races)), 0);
    // An empty first set crossed by a full one is empty too.
    EXPECT_EQ(rows(down.exec(&noHorses, &races)), 0);
    // Empty input is not an error, so none of the calls above may leave a status behind.
    EXPECT_EQ(di_.geterrstatus(), 0);

    // Nothing to narrow: no object, and nothing is made on a closed context.
    EXPECT_EQ(down.exec(&horses, static_cast<KSearchJockey*>(nullptr)), nullptr);
    EXPECT_EQ(down.search(static_cast<KSearchHorse*>(nullptr), &jockeys), nullptr);
    ZOrivuDI closed;
    KSearchDown shut(&closed);
    // The sources themselves are valid; it is the unopened context that makes this null, and it
    // reports no error status.
    EXPECT_EQ(shut.exec(&horses, &jockeys), nullptr);
    EXPECT_EQ(closed.geterrstatus(), 0);
}

TEST_F(CoreSearchDownSources, SameKindsJoinTheirConditionsAndAResultJoinsItsBlockAsHeld) {
    KSearchHorse named(&di_), mares(&di_);
    ASSERT_EQ(horses_named(named, kMe), 0);
    ASSERT_EQ(horses_of_sex(mares, 2), 0);  // bit 2: 牝
    const int n = named.search(), m = mares.search();
    ASSERT_GT(n, 0);
    ASSERT_GT(m, 0);
    // The sex is written as the stored value '1', which is what bit 2 of the mask selects.
    const Codes want = select(
        "select UMACD from ZQHORSE where UMACD in (" + sql_list(horse_codes(named)) + ") and SEIBET = '1'");
    ASSERT_FALSE(want.empty());
    // Fewer than the named horses alone, so the second condition must have had an effect.
    ASSERT_LT(static_cast<int>(want.size()), n);

    KSearchDown down(&di_);
    std::unique_ptr<KSearchHorse> both(down.search(&named, &mares));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(horse_codes(*both), want);
    EXPECT_EQ(both->get_list_cnt(), static_cast<int>(want.size()));
    // The joined block was not built from one condition text, so the result reports an empty one.
    EXPECT_EQ(both->getcondition(), "");
    EXPECT_EQ(named.get_list_cnt(), n);
    EXPECT_EQ(mares.get_list_cnt(), m);
    std::unique_ptr<KSearchHorse> crossed(down.exec(&named, &mares));
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(horse_codes(*crossed), want);

    // The drill-down result has no condition text: its block, over the horse
    // table, is joined as it is held.
    KSearchDetailRace races(&di_);
    ASSERT_GT(races_of_year(races), 0);
    KSearchRaceHorse runs(&di_);
    // This runner search is given a condition but never run; down.search needs the block, not
    // rows.
    runs.addparam(races.getparam(), 1);
    const std::string held = scmd_text(both->getparam());
    std::unique_ptr<KSearchRaceHorse> theirs(down.search(&runs, both.get()));
    ASSERT_NE(theirs, nullptr);
    std::set<std::string> horsesRun;
    // Dropping the 12 characters of race code leaves the horse code.
    for (const std::string& r : runs_of(*theirs)) horsesRun.insert(r.substr(12));
    EXPECT_EQ(horsesRun, select("select distinct UMACD from ZQSEI2 where UMACD in (" + sql_list(want) + ")"));
    EXPECT_EQ(scmd_text(both->getparam()), held);
}

TEST_F(CoreSearchDownSources, ASireBlockIsJoinedAsItIs) {
    // Sires with any offspring in the season: one sire by its name.
    Codes sires = select("select distinct SYUBOCD from ZQSEI2");
    ASSERT_FALSE(sires.empty());
    // The set is ordered, so the same sire is picked on each run.
    const std::string code = *sires.begin();
    auto names = sqltest::rows(get_current_hdbc(), "select TBAMEI from ZQSIRE where SYUBOCD = '" + code + "'");
    ASSERT_EQ(names.size(), 1u);
    // The name column can carry trailing blanks, which are cut before it is used as a search text.
    std::string name = names[0][0].value_or("");
    while (!name.empty() && name.back() == ' ') name.pop_back();
    KSearchSire sire(&di_);
    ASSERT_EQ(sire.setparam(name, 3, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, "", "", ""), 0);
    // The name may match more than one sire, so the expected races below are built from every code
    // found, not just the one picked above.
    ASSERT_GE(sire.search(), 1);
    const std::string block = scmd_text(sire.getparam());

    KSearchDetailRace races(&di_);
    ASSERT_GT(races_of_year(races), 0);
    KSearchDown down(&di_);
    std::unique_ptr<KSearchDetailRace> joined(down.search(&races, &sire));
    ASSERT_NE(joined, nullptr);
    const Codes want = select("select distinct RACECD from ZQSEI2 where SYUBOCD in (" +
                              sql_list(as_set(keys(sire.getorgdata(), sizeof(_tagSIREREC), 0, 7))) + ")");
    std::vector<std::string> got = races_of(*joined);
    EXPECT_EQ(got.size(), as_set(got).size());
    EXPECT_EQ(as_set(got), want);
    std::unique_ptr<KSearchDetailRace> crossed(down.exec(&races, &sire));
    ASSERT_NE(crossed, nullptr);
    // For a sire, crossing by rows and joining by condition must lead to the same races.
    EXPECT_EQ(as_set(races_of(*crossed)), want);
    EXPECT_EQ(scmd_text(sire.getparam()), block);
}

}  // namespace
