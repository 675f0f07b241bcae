// Cross searches, race codes to races and the joining of blocks, on a copy
// of the sample world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "search_env.h"
#include "tflogic/cross.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "tflogic/scmd.h"
#include "win/clock.h"

using logictest::Records;

namespace {

// Builds small record arrays for the cross functions, which take two sets and answer the part of
// the first that is tied to the second. Order and duplicates in these sets are chosen with care,
// because the functions differ in how they treat them.
class LogicCross : public logictest::SearchDay {
protected:
    // A set of the records the fetch gives for each code, in order.
    static void* set_of(int width, const std::vector<std::string>& codes, void* (*fetch)(const char*)) {
        // The width must be that of the records the fetch gives, since the array is stepped
        // through by it. set_recat takes the array's address, so the pointer is to be read again
        // after each append.
        void* set = alloc_data(width, 0);
        for (const std::string& c : codes) {
            Records<char> one(fetch(c.c_str()));
            EXPECT_GE(one.size(), 1) << c;
            // Just the first record of an answer is taken. A code that is not found fails the test
            // but adds nothing, so the set is then shorter than the list.
            if (one.size() > 0) set_recat(&set, one.p, 1);
        }
        return set;
    }
    static void* codes_of(const std::vector<std::string>& codes) {
        // Each code is copied as 12 bytes without a terminator, so a shorter string must not be
        // passed.
        void* set = alloc_data(12, 0);
        for (const std::string& c : codes) set_recat(&set, c.data(), 1);
        return set;
    }
    // The set is untyped, so the position is worked out from the width: in an array of horses the
    // second key starts at byte 593 plus the offset.
    static std::vector<std::string> keys(const void* set, int width, int offset, int len) {
        std::vector<std::string> out;
        for (int i = 0; i < get_rec_size(set); ++i)
            out.emplace_back(static_cast<const char*>(set) + static_cast<size_t>(i) * width + offset, static_cast<size_t>(len));
        return out;
    }
    // Gives the fetch the untyped return that set_of expects from its function pointer.
    static void* jockey_one(const char* c) { return get_jockey2code(c); }
    static void* sire_one(const char* c) { return get_sire2code(c); }
};

using CrossFn = void* (*)(void*, void*);

}  // namespace

TEST_F(LogicCross, EmptySetsGiveEmptyArraysOfTheFirstWidth) {
    // The width follows the first kind in a function's name, whatever the second is: 593 for uma,
    // 196 for sire, 257 for jockey, 208 for stable, 12 for racem and 659 for raceh.
    struct Fn {
        CrossFn fn;
        int width;
    } fns[] = {
        {sc_uma_uma, 593},     {sc_uma_sire, 593},     {sc_uma_jockey, 593},     {sc_uma_stable, 593},
        {sc_uma_race, 593},    {sc_uma_raceh, 593},    {sc_sire_uma, 196},       {sc_sire_sire, 196},
        {sc_sire_jockey, 196}, {sc_sire_stable, 196},  {sc_sire_race, 196},      {sc_sire_raceh, 196},
        {sc_jockey_uma, 257},  {sc_jockey_sire, 257},  {sc_jockey_jockey, 257},  {sc_jockey_stable, 257},
        {sc_jockey_race, 257}, {sc_jockey_raceh, 257}, {sc_stable_uma, 208},     {sc_stable_sire, 208},
        {sc_stable_jockey, 208}, {sc_stable_stable, 208}, {sc_stable_race, 208}, {sc_stable_raceh, 208},
        {sc_racem_uma, 12},    {sc_racem_sire, 12},    {sc_racem_jockey, 12},    {sc_racem_stable, 12},
        {sc_racem_race, 12},   {sc_racem_raceh, 12},   {sc_raceh_uma, 659},      {sc_raceh_sire, 659},
        {sc_raceh_jockey, 659}, {sc_raceh_stable, 659}, {sc_raceh_race, 659},    {sc_raceh_raceh, 659},
    };
    for (const Fn& f : fns) {
        // The second set is 12 bytes wide even where the function expects another kind; being
        // empty, it has no record to be read at the wrong width.
        Records<char> a(alloc_data(f.width, 0)), b(alloc_data(12, 0));
        Records<char> r(f.fn(a.p, b.p));
        ASSERT_TRUE(r);
        EXPECT_EQ(r.size(), 0);
        EXPECT_EQ(get_rec_datasize(r.p) >= 0, true);
        // Something that is no record array is an empty set.
        std::vector<char> plain(64, 0), plain2(64, 0);
        // The pointers stand 16 bytes inside zeroed buffers, so that bytes looked at just in front
        // of them still belong to the test.
        Records<char> none(f.fn(plain.data() + 16, plain2.data() + 16));
        ASSERT_TRUE(none);
        EXPECT_EQ(none.size(), 0);
    }
}

TEST_F(LogicCross, DirectAndJoinedPairs) {
    // Three horses of race 01: the first two, and the first again.
    auto race1 = column("select UMACD from ZQSEI2 where RACECD='002008010501' order by UMABAN");
    ASSERT_GE(race1.size(), 3u);
    std::string a = race1[0], b = race1[1], c = race1[2];
    // The first horse stands twice with another between, which is the case that tells the methods
    // apart.
    Records<_tagZQBUMAREC> horses(set_of(593, {a, b, a}, get_uma2code));
    std::string ja = value("select BKISYCD from ZQSEI2 where UMACD='" + a + "'");
    std::string jb = value("select BKISYCD from ZQSEI2 where UMACD='" + b + "'");
    std::string jc = value("select BKISYCD from ZQSEI2 where UMACD='" + c + "'");
    // Method C: a horse is taken again only after another was taken.
    Records<_tagJOCKEYREC> jockeys(set_of(257, {jc, jb, ja}, jockey_one));
    Records<_tagZQBUMAREC> ridden(sc_uma_jockey(horses.p, jockeys.p));
    ASSERT_TRUE(ridden);
    EXPECT_EQ(keys(ridden.p, 593, 0, 7), (std::vector<std::string>{a, b, a}));
    // The caller's own array is reordered, so code that uses the second set afterwards must not
    // count on the order it was built in.
    auto jk = keys(jockeys.p, 257, 0, 5);
    EXPECT_TRUE(std::is_sorted(jk.begin(), jk.end())) << "the second set sorted after method C";
    // Here the two copies of a are neighbours. The second is dropped because no other horse was
    // taken in between, and b goes because its rider is not in the set.
    Records<_tagZQBUMAREC> in_row(set_of(593, {a, a, b}, get_uma2code));
    Records<_tagJOCKEYREC> only_a(set_of(257, {ja}, jockey_one));
    Records<_tagZQBUMAREC> once(sc_uma_jockey(in_row.p, only_a.p));
    EXPECT_EQ(keys(once.p, 593, 0, 7), std::vector<std::string>{a});
    // Method A: duplicates of the first set stay.
    Records<_tagZQBUMAREC> second(set_of(593, {c, a}, get_uma2code));
    // Of a, b, a the middle one is missing from the second set, and both copies of a stay although
    // they end up side by side; method C would have kept one.
    Records<_tagZQBUMAREC> same(sc_uma_uma(horses.p, second.p));
    EXPECT_EQ(keys(same.p, 593, 0, 7), (std::vector<std::string>{a, a}));
    auto sorted = keys(second.p, 593, 0, 7);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // Method B: each sire once, where its first offspring stands; sets untouched.
    std::string sa = value("select SYUBOCD from ZQHORSE where UMACD='" + b + "'");
    // Any sire but the right one, so that the answer has something to leave out.
    std::string other = value("select min(SYUBOCD) from ZQSIRE where SYUBOCD<>'" + sa + "'");
    Records<_tagSIREREC> sires(set_of(196, {sa, other}, sire_one));
    auto before = keys(sires.p, 196, 0, 7);
    // Three times the same horse: its sire must still come out once.
    Records<_tagZQBUMAREC> offspring(set_of(593, {b, b, b}, get_uma2code));
    Records<_tagSIREREC> placed(sc_sire_uma(sires.p, offspring.p));
    EXPECT_EQ(keys(placed.p, 196, 0, 7), std::vector<std::string>{sa});
    EXPECT_EQ(keys(sires.p, 196, 0, 7), before) << "untouched after method B";
    // Method D: jockeys who rode horses of the set; the horse set untouched.
    Records<_tagJOCKEYREC> all(get_jockey());
    // Taken before the call, to be compared with the set afterwards.
    auto horse_keys = keys(horses.p, 593, 0, 7);
    Records<_tagJOCKEYREC> rode(sc_jockey_uma(all.p, horses.p));
    auto got = keys(rode.p, 257, 0, 5);
    // Riders without a row in ZQJOCKEY are left out, as the first set holds just the jockeys of
    // that table and could not yield them.
    auto want = column("select distinct BKISYCD from ZQSEI2 where UMACD in ('" + a + "','" + b +
                       "') and BKISYCD in (select BKISYCD from ZQJOCKEY) order by BKISYCD");
    // Sorted to match the query's order; the order of method D's answer is not tested here.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(keys(horses.p, 593, 0, 7), horse_keys) << "untouched after method D";
    // Method E: race codes ascending, each once.
    Records<char> races(codes_of({"002008010612", "002008010501", "002008010502"}));
    // The horses are given out of order and all three ran in race 01, so three matches must come
    // down to one race code.
    Records<char> twice(set_of(593, {c, a, b}, get_uma2code));
    Records<char> ran(sc_racem_uma(races.p, twice.p));
    EXPECT_EQ(keys(ran.p, 12, 0, 12), std::vector<std::string>{"002008010501"});
    auto second_keys = keys(twice.p, 593, 0, 7);
    EXPECT_TRUE(std::is_sorted(second_keys.begin(), second_keys.end())) << "sorted after method E";
    Records<char> by_jockey(sc_racem_jockey(races.p, jockeys.p));
    auto rj = keys(by_jockey.p, 12, 0, 12);
    EXPECT_EQ(rj, column("select distinct RACECD from ZQSEI2 where RACECD in ('002008010612','002008010501',"
                         "'002008010502') and BKISYCD in ('" + ja + "','" + jc + "') order by 1"));
    // Runner results: race and horse number together.
    Records<_tagRACERHREC> r1(get_race2code_2("002008010501", 0)), r2(get_race2code_2("002008010502", 0));
    ASSERT_GE(r1.size(), 2);
    // Built through a plain pointer because set_recat may change it; Records takes it over after
    // the last append and releases it from then on.
    void* pick = alloc_data(659, 0);
    set_recat(&pick, &r1[1], 1);
    set_recat(&pick, &r2[0], 1);
    Records<_tagRACERHREC> chosen(pick);
    // The chosen runners are the second of race 01 and the first of race 02. Matching by horse
    // number alone could also let in the runner of race 01 that shares its number with the latter.
    Records<_tagRACERHREC> match(sc_raceh_raceh(r1.p, chosen.p));
    ASSERT_EQ(match.size(), 1);
    // The whole record is compared, so the answer has to be a full copy and not just the right
    // key.
    EXPECT_EQ(std::memcmp(&match[0], &r1[1], 659), 0);
    Records<char> racem(sc_racem_raceh(races.p, chosen.p));
    EXPECT_EQ(keys(racem.p, 12, 0, 12), (std::vector<std::string>{"002008010501", "002008010502"}));
    // All of a, b, a come back: the second a is allowed because b was taken in between.
    Records<_tagZQBUMAREC> horse_raceh(sc_uma_raceh(horses.p, r1.p));
    EXPECT_EQ(horse_raceh.size(), 3);
    // Offset 158 is where the horse code stands in a runner record. The call has sorted r1 by it,
    // so an index such as r1[1] may now name another runner than before.
    auto runner_horses = keys(r1.p, 659, 158, 7);
    EXPECT_TRUE(std::is_sorted(runner_horses.begin(), runner_horses.end())) << "sorted by the key used";
}

TEST_F(LogicCross, RacesAndBlocks) {
    // The middle code has no race. It is passed over without leaving a gap, and the other two keep
    // the order in which they were given, which is not ascending.
    Records<char> codes(codes_of({"002008010502", "002008019999", "002008010501"}));
    Records<_tagRACERMREC> races(get_racecode2race(codes.p));
    ASSERT_TRUE(races);
    ASSERT_EQ(races.size(), 2);
    EXPECT_EQ(FIELD(races[0], RACECD), "002008010502");
    EXPECT_EQ(FIELD(races[1], RACECD), "002008010501");

    // The flags are joined bit by bit, 1 and 4 giving 5, even if one text is empty. Brackets and
    // AND appear just where both sides have text; otherwise the one text passes through as it is.
    struct Case {
        int32_t f1;
        const char* t1;
        int32_t f2;
        const char* t2;
        int32_t flags;
        const char* text;
    } cases[] = {
        {1, "", 16, "(b)", 17, "(b)"},
        {1, "(a)", 16, "", 17, "(a)"},
        {1, "(a)", 4, "(b)", 5, "((a) AND (b))"},
        {0, "", 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        Records<char> a(make_scmd(c.f1, c.t1)), b(make_scmd(c.f2, c.t2));
        Records<char> joined(add_cmd(a.p, b.p));
        ASSERT_TRUE(joined);
        EXPECT_EQ(scmd_flags(joined.p), c.flags);
        EXPECT_EQ(std::string(scmd_text(joined.p)), c.text);
        EXPECT_EQ(std::string(scmd_text(a.p)), c.t1) << "inputs unchanged";
    }
    // Bound values follow their markers: the first block's before the second's.
    Records<char> a(make_scmd(1, "((x)=?)", {"a'1"})), b(make_scmd(4, "((y)=? AND (z) Like ?)", {"b", "c%"}));
    // Joined both ways round, since the values are matched to the ? marks by position and must
    // change places together with the texts.
    Records<char> ab(add_cmd(a.p, b.p)), ba(add_cmd(b.p, a.p));
    EXPECT_EQ(std::string(scmd_text(ab.p)), "(((x)=?) AND ((y)=? AND (z) Like ?))");
    EXPECT_EQ(scmd_values(ab.p), (std::vector<std::string>{"a'1", "b", "c%"}));
    EXPECT_EQ(scmd_values(ba.p), (std::vector<std::string>{"b", "c%", "a'1"}));
    Records<char> none(make_scmd(16, "")), only(add_cmd(none.p, b.p));
    // The empty block brings neither text nor values, so the other block's list is left as it was.
    EXPECT_EQ(scmd_values(only.p), (std::vector<std::string>{"b", "c%"}));
    EXPECT_TRUE(scmd_values(nullptr).empty());
}
