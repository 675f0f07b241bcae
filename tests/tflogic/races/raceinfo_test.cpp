// Race information, history cuts, ratings, recommended bets and race names
// on a copy of the sample world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "query_env.h"
#include "tflogic/raceinfo.h"
#include "tflogic/uma.h"

using logictest::Records;

namespace {

// Checks the C-style readers by running plain SQL on the same tables and comparing its rows with
// the record arrays they return. Records wraps each returned pointer, its size() gives the record
// count, and FIELD takes out one fixed-width field as text. Null and an empty array are kept apart
// throughout: null stands for refused or failed input, and for a missing single rating, while an
// empty array is a valid answer without rows. The history cuts and the clean-up also run on
// hand-made arrays, and the bet and race name tests compare with fixed expectations instead of
// tables.
std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

class LogicRaceInfo : public logictest::QueryWorld {};

TEST_F(LogicRaceInfo, AHorsesRunsNewestFirstWithBaseTimes) {
    // Taking the horse with the most runs gives the order check below pairs to compare; UMACD
    // breaks ties, so the choice is the same on every run.
    auto top = rows("select UMACD,count(*) from ZQSEI2 group by UMACD order by count(*) desc, UMACD");
    ASSERT_FALSE(top.empty());
    const std::string horse = *top[0][0];
    Records<_tagUMARACEIREC> r(get_uma2racei(horse.c_str()));
    ASSERT_TRUE(r);
    ASSERT_EQ(std::to_string(r.size()), *top[0][1]);
    for (int i = 1; i < r.size(); ++i) EXPECT_GE(FIELD(r[i - 1], NEGAHI), FIELD(r[i], NEGAHI));
    const std::string race = FIELD(r[0], RACECD);
    auto s = rows("select NEGAHI,KAI,KYORI,KINRYO,KTIME,CYAKJUN,BASYOCD,NE,SHIBADA from ZQSEI2 where RACECD='" + race +
                  "' and UMACD='" + horse + "'");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(FIELD(r[0], NEGAHI), *s[0][0]);
    EXPECT_EQ(FIELD(r[0], KAI), *s[0][1]);
    char num[16];
    // Numbers come zero-padded to the field width, so a stored 800 must read "0800".
    std::snprintf(num, sizeof num, "%04d", std::stoi(*s[0][2]));
    EXPECT_EQ(FIELD(r[0], KYORI), num);
    std::snprintf(num, sizeof num, "%03d", std::stoi(*s[0][3]));
    EXPECT_EQ(FIELD(r[0], KINRYO), num);
    // Padding with four blanks and cutting to four gives the expected field even when the stored
    // time is shorter or empty.
    EXPECT_EQ(FIELD(r[0], KTIME), (*s[0][4] + "    ").substr(0, 4));
    // No base time for the course: blanks.
    EXPECT_EQ(FIELD(r[0], BTIME1), "    ");
    EXPECT_EQ(FIELD(r[0], BTIME2), "    ");
    // Clearing the table first leaves one base time, keyed to exactly the values of the newest
    // run. Its 985 must then appear as "0985" in BTIME1, while BTIME2 stays blank.
    exec("delete from ZQBASETIME1");
    exec("insert into ZQBASETIME1 (NE,BASYOCD,KAI,SHIBADA,KYORI,BTIME) values (" + *s[0][7] + ",'" + *s[0][6] +
         "','" + *s[0][1] + "','" + *s[0][8] + "'," + *s[0][2] + ",985)");
    Records<_tagUMARACEIREC> b(get_uma2racei(horse.c_str()));
    ASSERT_EQ(b.size(), r.size());
    EXPECT_EQ(FIELD(b[0], BTIME1), "0985");
    EXPECT_EQ(FIELD(b[0], BTIME2), "    ");

    Records<_tagUMARACEIREC> none(get_uma2racei("9999998"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // Were this text pasted into the statement, its quote would end the literal and 1=1 would
    // match every run; no rows may come back.
    Records<_tagUMARACEIREC> quoted(get_uma2racei("0' or 1=1 --"));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted.size(), 0);
    // A code this short is refused with null, unlike the well-formed unknown code above, which
    // gives an empty array.
    EXPECT_EQ(get_uma2racei("12"), nullptr);
}

TEST_F(LogicRaceInfo, HistoriesOfACodeListAndTheirCuts) {
    auto j = rows("select BKISYCD,count(*) from ZQSEI2 group by BKISYCD order by BKISYCD");
    ASSERT_GE(j.size(), 2u);
    const std::string a = *j[1][0], b = *j[0][0];
    // Codes A, B, A: each once, ordered by code.
    std::string list(3 * 13, ' ');
    // Each list entry is 13 characters wide with the code at its left and blanks behind, so the
    // three codes start at 0, 13 and 26.
    list.replace(0, 5, a);
    list.replace(13, 5, b);
    list.replace(26, 5, a);
    // The first argument picks the column the codes belong to: 2 goes with BKISYCD here, 0 with
    // UMACD and 1 with SYUBOCD below. The second is the number of entries, and zero for both days
    // sets no limit.
    Records<_tagRACERHYREC> h(get_racey2codes(2, 3, 0, 0, list.data()));
    ASSERT_TRUE(h);
    // The sum counts A once although it is listed twice; a repeated code must not double its runs.
    ASSERT_EQ(h.size(), std::stoi(*j[0][1]) + std::stoi(*j[1][1]));
    for (int i = 1; i < h.size(); ++i) EXPECT_LE(FIELD(h[i - 1], BKISYCD), FIELD(h[i], BKISYCD));
    Records<_tagRACERHYREC> cut_a(get_jockey_racey2codes(h.p, a.c_str()));
    Records<_tagRACERHYREC> cut_b(get_jockey_racey2codes(h.p, b.c_str()));
    EXPECT_EQ(std::to_string(cut_a.size()), *j[1][1]);
    EXPECT_EQ(std::to_string(cut_b.size()), *j[0][1]);
    for (int i = 0; i < cut_a.size(); ++i) EXPECT_EQ(FIELD(cut_a[i], BKISYCD), a);

    // One year: the first day of the next year is excluded.
    const std::string horse = *rows("select UMACD from ZQSEI2 order by UMACD")[0][0];
    std::string one(13, ' ');
    one.replace(0, 7, horse);
    Records<_tagRACERHYREC> all(get_racey2codes(0, 1, 0, 0, one.data()));
    ASSERT_TRUE(all);
    ASSERT_GT(all.size(), 0);
    // Characters 2 to 9 of a race code are the day: "002008010501" gives 20080105.
    const int day = std::stoi(FIELD(all[0], RACECD).substr(2, 8));
    // For 20080105 the bounds become 20080101 and 20090101. The sizes agree only because the
    // sample has all of this horse's runs in one year.
    Records<_tagRACERHYREC> year(get_racey2codes(0, 1, day / 10000 * 10000 + 101, day / 10000 * 10000 + 10101, one.data()));
    ASSERT_TRUE(year);
    EXPECT_EQ(year.size(), all.size());
    // The upper bound is the run's own day, which must be left out: 20070105 up to but not
    // including 20080105.
    Records<_tagRACERHYREC> before(get_racey2codes(0, 1, day - 10000, day, one.data()));
    ASSERT_TRUE(before);
    for (int i = 0; i < before.size(); ++i) EXPECT_LT(std::stoi(FIELD(before[i], RACECD).substr(2, 8)), day);
    // With the end excluded, day to day + 1 covers a single day.
    Records<_tagRACERHYREC> sires(get_racey2codes(1, 1, day, day + 1, (FIELD(all[0], SYUBOCD) + "      ").c_str()));
    ASSERT_TRUE(sires);
    EXPECT_GT(sires.size(), 0);
    for (int i = 0; i < sires.size(); ++i) EXPECT_EQ(FIELD(sires[i], RACECD).substr(2, 8), std::to_string(day));
    // Codes not of digits are not asked for; other kinds are refused.
    std::string odd(13, ' ');
    odd.replace(0, 7, "0' or ");
    Records<_tagRACERHYREC> none(get_racey2codes(0, 1, 0, 0, odd.data()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(get_racey2codes(4, 1, 0, 0, one.data()), nullptr);
}

// A history record with the fields the cuts and the clean-up read.
_tagRACERHYREC history(const char* race, const char* jockey, const char* place, const char* status) {
    _tagRACERHYREC r;
    // Fields are blank-padded without a terminator, so the record starts as blanks and the copies
    // below write exact widths; each argument needs at least that many characters.
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.RACECD, race, 12);
    std::memcpy(r.BKISYCD, jockey, 5);
    std::memcpy(r.CYAKJUN, place, 2);
    std::memcpy(r.CYAKFUK, status, 2);
    return r;
}

// Copies the records into an alloc_data array, because the cuts receive only a pointer and must
// find the record count from it.
void* array_of(const std::vector<_tagRACERHYREC>& v) {
    void* a = alloc_data(sizeof(_tagRACERHYREC), static_cast<int>(v.size()));
    std::memcpy(a, v.data(), v.size() * sizeof(_tagRACERHYREC));
    return a;
}

TEST_F(LogicRaceInfo, CutsAndTheRemovalOfUnusableRuns) {
    Records<_tagRACERHYREC> a(array_of({history("002008010501", "00101", "01", "00"), history("002008010502", "00101", "03", "00"),
                       history("002008010503", "00202", "02", "00")}));
    Records<_tagRACERHYREC> two(get_jockey_racey2codes(a.p, "00101"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(FIELD(two[1], RACECD), "002008010502");
    Records<_tagRACERHYREC> one(get_jockey_racey2codes(a.p, "00202"));
    ASSERT_EQ(one.size(), 1);
    Records<_tagRACERHYREC> none(get_jockey_racey2codes(a.p, "00303"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // A null history is cut to an empty array, just like a code that matches nothing.
    Records<_tagRACERHYREC> from_null(get_uma_racey2codes(nullptr, "0000001"));
    ASSERT_TRUE(from_null);
    EXPECT_EQ(from_null.size(), 0);

    // Status 34 goes, status 33 stays with its place turned into 99.
    auto* h = static_cast<_tagRACERHYREC*>(alloc_data(sizeof(_tagRACERHYREC), 4));
    // Status 35 goes as well as 34, leaving two of four. The input has race 02 before race 01, but
    // the result must come in ascending race code.
    const _tagRACERHYREC in[4] = {history("002008010601", "00101", "00", "34"),
                                  history("002008010502", "00101", "00", "33"),
                                  history("002008010501", "00101", "01", "00"),
                                  history("002008010501", "00101", "00", "35")};
    std::memcpy(h, in, sizeof in);
    // After this call use only the returned pointer: it may be the array passed in, as the next
    // case shows, or another one.
    Records<_tagRACERHYREC> kept(delete_nouse_racey(h));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(FIELD(kept[0], RACECD), "002008010501");
    EXPECT_EQ(FIELD(kept[1], RACECD), "002008010502");
    EXPECT_EQ(FIELD(kept[1], CYAKJUN), "99");
    // Nothing to remove: the same array, places of 00 as 99.
    auto* same = static_cast<_tagRACERHYREC*>(alloc_data(sizeof(_tagRACERHYREC), 1));
    *same = history("002008010502", "00101", "00", "33");
    EXPECT_EQ(delete_nouse_racey(same), same);
    EXPECT_EQ(FIELD(*same, CYAKJUN), "99");
    // Input and result are one array here, so it is released once.
    release_data(same);
    auto* gone = static_cast<_tagRACERHYREC*>(alloc_data(sizeof(_tagRACERHYREC), 1));
    *gone = history("002008010502", "00101", "00", "34");
    Records<_tagRACERHYREC> empty(delete_nouse_racey(gone));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.size(), 0);
    // An array that was empty from the start gives null, whereas one emptied by the removal above
    // gives an empty array.
    EXPECT_EQ(delete_nouse_racey(alloc_data(sizeof(_tagRACERHYREC), 0)), nullptr);
    EXPECT_EQ(delete_nouse_racey(nullptr), nullptr);
}

TEST_F(LogicRaceInfo, RatingsOfARunnerAndAHorse) {
    // Gives every runner numbered 1 a known rating, so whichever row is picked below must read
    // 105.
    exec("update ZQDEN2 set RATING='105' where UMABAN=1");
    auto r = rows("select RACECD,UMACD,RATING from ZQDEN2 where UMABAN=1 order by RACECD");
    ASSERT_FALSE(r.empty());
    Records<char> one(get_racerating(r[0][0]->c_str(), r[0][1]->c_str()));
    ASSERT_TRUE(one);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(bytes(one.p, 3), "105");
    // A runner without a row gives null here, not an empty array as the horse's list does.
    EXPECT_EQ(get_racerating(r[0][0]->c_str(), "9999998"), nullptr);
    EXPECT_EQ(get_racerating("0' or '1'='1", r[0][1]->c_str()), nullptr);

    const std::string horse = *r[0][1];
    Records<_tagHORSERATINGREC> all(get_horserating(horse.c_str()));
    ASSERT_TRUE(all);
    ASSERT_EQ(std::to_string(all.size()), value("select count(*) from ZQDEN2 where UMACD='" + horse + "'"));
    // Strictly ascending, so no race may appear twice for the horse.
    for (int i = 1; i < all.size(); ++i) EXPECT_LT(FIELD(all[i - 1], RACECD), FIELD(all[i], RACECD));
    auto* found = static_cast<_tagHORSERATINGREC*>(search_ratingrace(all.p, r[0][0]->c_str()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FIELD(*found, RATING), "105");
    EXPECT_EQ(FIELD(*found, UMACD), horse);
    EXPECT_EQ(search_ratingrace(all.p, "992099010101"), nullptr);
    Records<_tagHORSERATINGREC> none(get_horserating("9999998"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // A failed read is a failure, not a record of old bytes.
    ZQB_end();
    // The same call returned rows before ZQB_end, so null here means failure and differs from the
    // empty array of an unknown horse. This stays last because it needs the reads to stop working.
    EXPECT_EQ(get_horserating(horse.c_str()), nullptr);
}

std::vector<int> bet(int n, const int* out) { return std::vector<int>(out, out + n); }

TEST_F(LogicRaceInfo, RecommendedBets) {
    int out[12];
    ASSERT_EQ(get_recommendedbet_first(13, 2, 0, out), 1);
    EXPECT_EQ(bet(12, out), (std::vector<int>{2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<std::vector<int>> rest = {{2, 4, 5, 6}, {2, 5, 6}, {3, 4, 5, 6}, {3, 5, 6}, {4, 5, 6}};
    for (const auto& want : rest) {
        // The next call is given no key, only the buffer, so it carries on from the latest first
        // call.
        ASSERT_EQ(get_recommendedbet_next(out), 1);
        EXPECT_EQ(bet(static_cast<int>(want.size()), out), want);
        // A zero follows the last number of each row, so a shorter row must not show leftovers of
        // a longer one: {2, 5, 6} comes after {2, 4, 5, 6}.
        EXPECT_EQ(out[want.size()], 0);
    }
    EXPECT_EQ(get_recommendedbet_next(out), 0);
    // The last group of the table: its walk ends at the table's end.
    ASSERT_EQ(get_recommendedbet_first(13, 9, 9, out), 1);
    EXPECT_EQ(bet(5, out), (std::vector<int>{1, 2, 7, 8, 9}));
    // Starts at 1 because the first call already delivered a row; the loop adds three more.
    int lines = 1;
    while (get_recommendedbet_next(out)) ++lines;
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(get_recommendedbet_next(out), 0);
    EXPECT_EQ(get_recommendedbet_first(14, 1, 1, out), 0);
    EXPECT_EQ(get_recommendedbet_first(18, 4, 4, out), 0);
    EXPECT_EQ(get_recommendedbet_first(13, 0, 2, out), 0);
    EXPECT_EQ(get_recommendedbet_first(12, 1, 1, out), 0);
    // After a refused first call there is nothing to walk, so next answers 0 too.
    EXPECT_EQ(get_recommendedbet_next(out), 0);
}

TEST_F(LogicRaceInfo, FormerAndPresentRaceNames) {
    struct Case {
        const char* name;
        char tag;
        int direction;
        const char* out;
        char out_tag;
    };
    // Direction 1 leads from the former name to the present one, 0 back. One former name can have
    // two successors, and the tag decides: '1' and blank give different races for the same text.
    // Names without a counterpart pass through, as does the fourth case, where tag '0' keeps the
    // name that a blank tag converts.
    const Case cases[] = {
        {"４歳牝馬特別", '1', 1, "フローラステークス", '1'},
        {"４歳牝馬特別", ' ', 1, "フィリーズレビュー", '0'},
        {"京王杯２歳ステークス", ' ', 0, "京王杯３歳ステークス", '1'},
        {"京王杯２歳ステークス", '0', 0, "京王杯２歳ステークス", '0'},
        {"有馬記念", '1', 1, "有馬記念", '1'},
        {"京成杯オータムハンデキャップ", ' ', 0, "京王杯オータムハンデキャップ", '1'},
    };
    for (const Case& c : cases) {
        char out[64];
        // No case expects 'x', so a tag left unwritten would fail the comparison.
        char tag = 'x';
        convert_racename(out, &tag, c.name, c.tag, c.direction);
        EXPECT_STREQ(out, c.out) << c.out;
        EXPECT_EQ(tag, c.out_tag) << c.out;
    }
}

}  // namespace
