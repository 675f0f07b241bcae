// Race-card runner filters on a copy of the sample world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "query_env.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/runner_filter.h"

namespace {

// Builds runner records by hand or takes them from a race card, then asks the filter functions
// whether each meets a condition, 1 for yes and 0 for no. Conditions on a runner's own fields need
// no table, while those on coat, names, sire and past results read the database, so tests rewrite
// rows between calls to turn an answer round. Two tests close the database with ZQB_end to show
// what is decided without it, and have to do so after their last query. The word search at the end
// works on comment records alone.
std::string horse_code = "0000000";

// The record is filled with blanks first because its fields are fixed-width and carry no end mark;
// a field not set here therefore reads as blank. UMACD is copied from horse_code at the moment of
// the call, so that variable must be set before the runner is built.
_tagRACEDHREC runner(const char* mark = "00", char touzai = '1', char minarai = ' ', char region = '1') {
    _tagRACEDHREC r;
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.UMAKICD, mark, 2);
    r.TOUZAI[0] = touzai;
    r.MINARAI[0] = minarai;
    r.RTMKMM[0] = region;
    std::memcpy(r.UMACD, horse_code.c_str(), 7);
    return r;
}

class LogicRunnerFilter : public logictest::QueryWorld {};

TEST_F(LogicRunnerFilter, BitWordsOfTheRunnersOwnFields) {
    // A horse of the master: the fields tested are the runner's own.
    horse_code = *rows("select UMACD from ZQHORSE order by UMACD")[0][0];
    // The five words are the conditions and the three ints the expected answers. REGION and MARK
    // go to the horse filter, jockey_region and apprentice to the jockey filter, and stable to the
    // stable filter.
    struct Case {
        const char* name;
        _tagRACEDHREC r;
        std::int32_t region, mark, jockey_region, apprentice, stable;
        int horse, jockey, stable_result;
    };
    // A word of 0, of -1 or with all its bits set asks for nothing. Otherwise one fitting bit is
    // enough: mark 40 passes 2 | 8 | 0x10 and also 8 alone, but fails 0x20. In the last row
    // apprentice 2 is asked for 1 | 4, so only the jockey filter says no.
    const Case cases[] = {
        {"all any", runner("07"), 0, 0, 0, 0, 0, 1, 1, 1},
        {"all bits are any", runner("07"), 15, 255, 15, 7, 7, 1, 1, 1},
        {"-1 is any", runner("07"), -1, -1, -1, -1, -1, 1, 1, 1},
        {"mark 07 bit 1", runner("07"), 0, 1, 0, 0, 0, 1, 1, 1},
        {"mark 07 bit 2", runner("07"), 0, 2, 0, 0, 0, 1, 1, 1},
        {"mark 07 bit 4", runner("07"), 0, 4, 0, 0, 0, 0, 1, 1},
        {"mark 40 bits 2 8 0x10", runner("40"), 0, 2 | 8 | 0x10, 0, 0, 0, 1, 1, 1},
        {"mark 40 bit 8", runner("40"), 0, 8, 0, 0, 0, 1, 1, 1},
        {"mark 40 bit 0x20", runner("40"), 0, 0x20, 0, 0, 0, 0, 1, 1},
        {"mark blank bit 0x80", runner("  "), 0, 0x80, 0, 0, 0, 1, 1, 1},
        {"region 3 bit 1", runner("00", '3', ' ', '3'), 1, 0, 1, 0, 1, 1, 1, 1},
        {"region 2 bit 1", runner("00", '2', ' ', '2'), 1, 0, 1, 0, 1, 0, 0, 0},
        {"region blank bit 8", runner("00", ' ', ' ', ' '), 8, 0, 8, 0, 0, 1, 1, 1},
        {"apprentice 2", runner("00", '1', '2'), 0, 0, 0, 2, 0, 1, 1, 1},
        {"apprentice 2 asked 1", runner("00", '1', '2'), 0, 0, 0, 1 | 4, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        _tagDENHUMACOND u{};
        u.REGION = c.region;
        u.MARK = c.mark;
        EXPECT_EQ(get_denh_uma2cmd(&c.r, &u), c.horse) << c.name;
        // These two filters take plain arrays, so the order counts: the region comes first and the
        // apprentice word second.
        const std::int32_t j[2] = {c.jockey_region, c.apprentice};
        EXPECT_EQ(get_denmah_jockey2cmd(&c.r, j), c.jockey) << c.name;
        const std::int32_t s[1] = {c.stable};
        EXPECT_EQ(get_denmah_stable2cmd(&c.r, s), c.stable_result) << c.name;
    }
    // Every condition "any": 1 without reading the database.
    ZQB_end();
    _tagDENHSIRECOND any{};
    _tagDENHUMACOND uany{};
    uany.REGION = -1;
    // All eight coat bits are set, which asks for nothing, so the horse master is not needed. The
    // single bit set further down does need it and gives 0 with the database closed.
    uany.COAT = 255;
    _tagRACEDHREC r = runner();
    EXPECT_EQ(get_denmah_sire2cmd(&r, &any), 1);
    EXPECT_EQ(get_denh_uma2cmd(&r, &uany), 1);
    // A condition that needs the horse master fails when it cannot be read.
    _tagDENHUMACOND coat{};
    coat.COAT = 1;
    EXPECT_EQ(get_denh_uma2cmd(&r, &coat), 0);
    EXPECT_EQ(get_denh_uma2cmd(nullptr, &coat), 0);
}

TEST_F(LogicRunnerFilter, HorseAndSireConditionsFromTheMasters) {
    auto card = rows("select RACECD from ZQDEN2 order by RACECD");
    ASSERT_FALSE(card.empty());
    logictest::Records<_tagRACEDHREC> runners(get_denmah2code(card[0][0]->c_str()));
    ASSERT_GT(runners.size(), 0);
    const _tagRACEDHREC& r = runners[0];
    const std::string horse(r.UMACD, 7);
    const std::string sire = value("select SYUBOCD from ZQHORSE where UMACD='" + horse + "'");
    const std::string fname = value("select FNAME from ZQHORSE where UMACD='" + horse + "'");
    _tagDENHUMACOND u{};
    // Bit 0x80 is met by coat code 09 and not by 08, so a bit's position is not simply the code's
    // number.
    u.COAT = 0x80;
    exec("update ZQHORSE set KEIROCD='09' where UMACD='" + horse + "'");
    EXPECT_EQ(get_denh_uma2cmd(&r, &u), 1);
    exec("update ZQHORSE set KEIROCD='08' where UMACD='" + horse + "'");
    EXPECT_EQ(get_denh_uma2cmd(&r, &u), 0);
    u.COAT = 0;
    // The stored name may be padded with blanks, which are cut before it becomes a condition. For
    // a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the result is
    // empty.
    std::string trimmed = fname.substr(0, fname.find_last_not_of(' ') + 1);
    std::snprintf(u.SIRE, sizeof u.SIRE, "%s", trimmed.c_str());
    EXPECT_EQ(get_denh_uma2cmd(&r, &u), 1);
    // One letter more than the stored name must fail: it is not enough that the name begins the
    // text asked for.
    std::snprintf(u.SIRE, sizeof u.SIRE, "%sX", trimmed.c_str());
    EXPECT_EQ(get_denh_uma2cmd(&r, &u), 0);

    exec("update ZQSIRE set TTBAMEI='ＸＸ', THBAMEI='ＹＹ', TKYO='2' where SYUBOCD='" + sire + "'");
    _tagDENHSIRECOND s{};
    std::snprintf(s.SSIRE, sizeof s.SSIRE, "ＸＸ");
    std::snprintf(s.SDAM, sizeof s.SDAM, "ＹＹ");
    EXPECT_EQ(get_denmah_sire2cmd(&r, &s), 1);
    // TKYO is a bit word as well: the stored '2' meets bit 2, and 1 | 4 leaves that bit out.
    s.TKYO = 2;
    EXPECT_EQ(get_denmah_sire2cmd(&r, &s), 1);
    s.TKYO = 1 | 4;
    EXPECT_EQ(get_denmah_sire2cmd(&r, &s), 0);
    // The word goes back to "any" so that the next 0 can only come from SDAM. That condition now
    // holds the name stored for the sire's sire, which catches a mix-up of the two columns.
    s.TKYO = 0;
    std::snprintf(s.SDAM, sizeof s.SDAM, "ＸＸ");
    EXPECT_EQ(get_denmah_sire2cmd(&r, &s), 0);
}

TEST_F(LogicRunnerFilter, PastResultRatesAndWins) {
    // A jockey of exactly ten runs, three of them in the first three.
    auto runs = rows("select RACECD,UMACD from ZQSEI2 order by RACECD,UMACD");
    ASSERT_GE(runs.size(), 10u);
    // Runs 0 and 1 are wins, run 2 is a third place and the other seven are fifth places. That
    // makes 3 of 10, a rate of 300 in thousandths, and two wins.
    for (int i = 0; i < 10; ++i) {
        const char* place = i < 2 ? "01" : i < 3 ? "03" : "05";
        exec("update ZQSEI2 set BKISYCD='99999', CYAKJUN='" + std::string(place) + "' where RACECD='" + *runs[i][0] +
             "' and UMACD='" + *runs[i][1] + "'");
    }
    _tagRACEDHREC r = runner();
    std::memcpy(r.BKISYCD, "99999", 5);
    _tagDENHRACECOND c{};
    c.TEST = 2;
    c.N2 = 3;
    c.THRESHOLD = 300;
    c.COMPARE = 1;
    const char* filter = "negahi+>>I=20000101";
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 1);  // rate 300
    c.COMPARE = 3;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 0);
    // Run 2 was the third place. As a fourth it no longer counts, and the rate falls to 2 of 10,
    // or 200, below the threshold of 300.
    exec("update ZQSEI2 set CYAKJUN='04' where RACECD='" + *runs[2][0] + "' and UMACD='" + *runs[2][1] + "'");
    c.COMPARE = 1;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 0);  // rate 200
    c.COMPARE = 4;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 1);
    // A comparison number the function does not know gives 0, not a pass.
    c.COMPARE = 9;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 0);
    // Test 3 compares a number of wins and not a rate, so the threshold is now 2.
    c.TEST = 3;
    c.THRESHOLD = 2;
    c.COMPARE = 1;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 1);  // two wins
    c.TEST = 1;
    c.N1 = 1;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 1);
    c.TEST = 0;
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 1);
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, "", &c), 0);
    // TEST is still 0, which passed for jockey 99999, so this 0 comes from the lack of runs.
    std::memcpy(r.BKISYCD, "99998", 5);
    EXPECT_EQ(get_denmah_race2cmd(&r, 3, filter, &c), 0);  // no run
    ZQB_end();
    EXPECT_EQ(get_denmah_race2cmd(&r, 5, filter, &c), 0);
}

TEST_F(LogicRunnerFilter, WordsInTheComments) {
    // COMMENT is padded with blanks and gets no end mark of its own. The text is copied without a
    // length check, so it must fit the field.
    auto make = [](const char* text) {
        auto* c = static_cast<_tagCOMMENTREC*>(alloc_data(sizeof(_tagCOMMENTREC), 1));
        std::memset(c, 0, sizeof *c);
        std::memset(c->COMMENT, ' ', sizeof c->COMMENT);
        std::memcpy(c->COMMENT, text, std::strlen(text));
        return c;
    };
    logictest::Records<_tagCOMMENTREC> a(make("好位で先行できれば"));
    logictest::Records<_tagCOMMENTREC> b(make("先行"));
    logictest::Records<_tagCOMMENTREC> empty(alloc_data(sizeof(_tagCOMMENTREC), 0));
    // Only 先行 occurs in this comment. With the last argument 0 one word of the list is enough;
    // with 1 it is not.
    EXPECT_EQ(is_str2comment(a.p, nullptr, "逃げ 先行", 0), 1);
    EXPECT_EQ(is_str2comment(a.p, nullptr, "逃げ 先行", 1), 0);
    // Neither comment contains 逃げ, yet the pair passes with 1 where the first comment alone did
    // not. A second comment that also holds 先行 is enough.
    EXPECT_EQ(is_str2comment(a.p, b.p, "逃げ 先行", 1), 1);
    // An empty first set does not end the search, since the second comment is still read. The
    // asterisks around the word are not looked for as text.
    EXPECT_EQ(is_str2comment(empty.p, a.p, "*先行*", 1), 1);
    EXPECT_EQ(is_str2comment(a.p, nullptr, "追込", 0), 0);
    EXPECT_EQ(is_str2comment(nullptr, empty.p, "先行", 0), 0);
    // A word of 300 characters must not keep the word after it from being found.
    std::string many(300, 'x');
    EXPECT_EQ(is_str2comment(a.p, nullptr, (many + " 先行").c_str(), 0), 1);
}

}  // namespace
