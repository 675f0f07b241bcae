// Race cards: every card of a day of the sample world against its rows, past
// runs, comments, odds and user marks through the database, and the cards
// the world lacks (a special card, a special-registration list of 130
// horses, a jump race, a horse without earlier runs) on databases and files
// of the test's own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race_env.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tflogic/spdenma.h"
#include "tflogic/tok.h"
#include "tflogic/uma.h"
#include "win/clock.h"
#include "zq_userdb.h"

using racetest::num;
using racetest::Records;
using racetest::str;

namespace {

// The sample world's card day. It is used both as text inside race codes and, unquoted, as a
// number against NEGAHI, so it must stay eight plain digits.
constexpr const char* kDay = "20080120";

// Fixture for the tests on the sample world. They change its tables freely with exec, so each test
// must pick its race from what it queries and not count on rows another test left.
class KDenmaWorld : public racetest::WorldTest {
protected:
    // Race codes are twelve characters: two for the racecourse, eight for the date, two for the
    // race number. The filter therefore cuts eight characters from the third, and sorting by code
    // makes front() the first race of the lowest racecourse code and back() the last race of the
    // highest.
    std::vector<std::string> cards() {
        std::vector<std::string> out;
        for (auto& r : rows(std::string("select RACECD from ZQDEN1 where substr(RACECD,3,8)='") + kDay +
                            "' order by RACECD"))
            out.push_back(str(r[0]));
        return out;
    }
};

TEST_F(KDenmaWorld, EveryCardOfADayHoldsItsRaceAndRunners) {
    auto codes = cards();
    // Without a lower bound an empty or cut-down world would let the loop below pass while
    // checking nothing.
    ASSERT_GE(codes.size(), 12u);
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        KDenma card(&di_, code, false);
        EXPECT_EQ(di_.geterrstatus(), 0);
        auto race = rows("select TOSU, KYORI, KAI, KAISAI, HIRSYO, SHIBADA, TOKU15, JUKAIS from ZQDEN1 where RACECD='" +
                         code + "'");
        ASSERT_EQ(race.size(), 1u);
        EXPECT_EQ(card.mode, 0);
        EXPECT_EQ(card.racecode, code);
        EXPECT_EQ(card.tosu, num(race[0][0]));
        EXPECT_EQ(card.kyori, num(race[0][1]));
        EXPECT_EQ(card.kai, num(race[0][2]));
        EXPECT_EQ(card.nichi, num(race[0][3]));
        // HIRSYO is tested first: "1" gives surface 2 whatever SHIBADA holds. Only then does
        // SHIBADA "0" give 1, and the remaining case gives 0.
        EXPECT_EQ(card.surface, str(race[0][4]) == "1" ? 2 : str(race[0][5]) == "0" ? 1 : 0);
        // racename2 is the bare title, while racename puts the running number in front, so a count
        // of 12 gives "第12回 " and then the title. A zero count or an empty title leaves racename
        // equal to the title, with no prefix.
        std::string name = str(race[0][6]);
        EXPECT_EQ(card.racename2, name);
        EXPECT_EQ(card.racename,
                  name.empty() || num(race[0][7]) == 0 ? name : "第" + std::to_string(num(race[0][7])) + "回 " + name);
        EXPECT_EQ(card.ymd, std::atoi(kDay));
        EXPECT_EQ(card.datenum, kDay);
        EXPECT_EQ(card.skaisai.substr(0, 5), "2008 ");
        // The race number goes through atoi, which drops a leading zero: a code ending in "01"
        // must end the text with "1R", one ending in "11" with "11R".
        EXPECT_EQ(card.skaisai.substr(card.skaisai.rfind(' ') + 1), std::to_string(std::atoi(code.c_str() + 10)) + "R");
        // Sorting by UMABAN lines the rows up with the card's positions: position i holds horse
        // number i + 1, which the mark check below also relies on.
        auto runners = rows("select UMACD, UMABAN from ZQDEN2 where RACECD='" + code + "' order by UMABAN");
        // Both counts are asserted, not just expected, because the loop indexes the card and the
        // SQL rows by the same i and would run past the shorter one.
        ASSERT_EQ(card.gethorsecount(), card.tosu);
        ASSERT_EQ(runners.size(), static_cast<size_t>(card.tosu));
        EXPECT_TRUE(card.chokyoexist);
        for (int i = 0; i < card.tosu; ++i) {
            KRaceHorse* h = card.horse(i);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->code, str(runners[static_cast<size_t>(i)][0]));
            EXPECT_EQ(h->sirecode, value("select SYUBOCD from ZQHORSE where UMACD='" + h->code + "'"));
            EXPECT_FALSE(h->sirename.empty());
            // The default user mark of the position.
            const _tagUEMARKREC& m = card.uemark[i];
            EXPECT_EQ(FLD(m, RACECD), code);
            EXPECT_EQ(std::atoi(FLD(m, UMABAN).c_str()), i + 1);
            EXPECT_EQ(FLD(m, UMACD), h->code);
            // No mark is a blank, not a zero byte; '0' is already a real mark, as the save test
            // shows.
            EXPECT_EQ(m.MARK[0], ' ');
            EXPECT_EQ(FLD(m, NEGAHI), kDay);
            EXPECT_EQ(FLD(card.chokyo[i], UMACD), h->code);
            EXPECT_EQ(card.chokyo[i].ONE[0], '1');
        }
        // Positions run from 0 to tosu - 1. One step outside on either side must give null instead
        // of reading a neighbouring slot.
        EXPECT_EQ(card.horse(-1), nullptr);
        EXPECT_EQ(card.horse(card.tosu), nullptr);
    }
}

// A card can be built from a race code, from a race list row or from a card record. The card built
// by code is the yardstick, and the two others must agree with it on texts, prize and runner
// order.
TEST_F(KDenmaWorld, TheRaceRowAndTheCardRecordGiveTheSameCard) {
    std::string code = cards().front();
    KDenma by_code(&di_, code, false);
    std::string key = code;
    // The KRaceList is a temporary that is gone after this statement, so all checks on by_row
    // below read what the card holds once its source no longer exists.
    KDenma by_row(&di_, KRaceList(&di_, key, false), true);
    Records<_tagRACEDREC> rec(get_denma2code(code.c_str()));
    ASSERT_EQ(rec.size(), 1);
    // The number before the flag is the card's mode: 0 here for an ordinary card, while the
    // special registration test passes 2 and reads mode 2 back.
    KDenma by_record(&di_, rec.p, 0, false);
    for (KDenma* c : {&by_row, &by_record}) {
        EXPECT_EQ(c->racecode, code);
        EXPECT_EQ(c->kaisai, by_code.kaisai);
        EXPECT_EQ(c->jouken, by_code.jouken);
        EXPECT_EQ(c->course, by_code.course);
        EXPECT_EQ(c->shokin[0], by_code.shokin[0]);
        ASSERT_EQ(c->gethorsecount(), by_code.gethorsecount());
        for (int i = 0; i < c->gethorsecount(); ++i) EXPECT_EQ(c->horse(i)->code, by_code.horse(i)->code);
    }
    // The last constructor argument ends up in usepat. The cards compared differ in it, so it has
    // no effect on the fields checked above.
    EXPECT_TRUE(by_row.usepat);
    EXPECT_FALSE(by_code.usepat);
}

TEST_F(KDenmaWorld, PastRunsAreTheSixLatestBeforeTheDateFetchedOnce) {
    KDenma card(&di_, cards().back(), false);
    ASSERT_GT(card.gethorsecount(), 0);
    int with_runs = 0;
    for (int i = 0; i < card.gethorsecount(); ++i) {
        const std::string horse = card.horse(i)->code;
        // Strictly before the day, so a run on the card's own date does not count. The order is by
        // day alone, which settles the sequence only while a horse has no two runs on one day.
        auto want = rows("select RACECD from ZQSEI2 where UMACD='" + horse + "' and NEGAHI < " + kDay +
                         " order by NEGAHI desc");
        if (want.size() > 6) want.resize(6);
        void* rows_ = nullptr;
        int n = card.zen5(i, &rows_);
        // Must hold before the inner loop, which uses n to index both the returned rows and the
        // expected ones.
        ASSERT_EQ(n, static_cast<int>(want.size())) << horse;
        auto* runs = static_cast<_tagRACERHREC*>(rows_);
        EXPECT_EQ(runs == nullptr, n == 0);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(FLD(runs[k], RACECD), str(want[static_cast<size_t>(k)][0]));
            EXPECT_EQ(FLD(runs[k], UMACD), horse);
        }
        // Counts runners that had at least one run; the check after the loop stops the test from
        // passing on a card full of first-time starters.
        with_runs += n > 0;
    }
    EXPECT_GT(with_runs, 0);
    // Kept: the rows going away changes nothing.
    exec("delete from ZQSEI2 where NEGAHI < " + std::string(kDay));
    // Every past run has just been deleted, so a second query would return 0. Getting the old
    // count and the very same pointer shows that zen5 answers from zencount and zenrec.
    for (int i = 0; i < card.gethorsecount(); ++i) {
        void* again = nullptr;
        EXPECT_EQ(card.zen5(i, &again), card.zencount[i]);
        EXPECT_EQ(again, static_cast<void*>(card.zenrec[i]));
    }
    // Starts as a non-null value so that the checks can tell "set to null" from "left untouched".
    // A bad position must return -1 and also clear the caller's pointer.
    void* none = reinterpret_cast<void*>(1);
    // Covers a negative position, the first one past the runners, 128, which is one past the last
    // position the 130-horse test can use, and a value far outside.
    for (int bad : {-1, card.gethorsecount(), 128, 1000}) {
        EXPECT_EQ(card.zen5(bad, &none), -1);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(card.get_rcomment(bad), "");
        EXPECT_EQ(card.get_danwa(bad), "");
    }
}

// The card reads every runner's past runs in one statement the first time
// any is asked for; each runner still gets byte for byte what its own fetch
// gives: runs on or after the day left out, a day of several runs in the
// fetch's order, more than six cut.
TEST_F(KDenmaWorld, PastRunsOfTheWholeCardAreEachRunnersOwn) {
    const std::string code = cards().back();
    KDenma probe(&di_, code, false);
    // With three runners or more, the last one is neither runner 0 nor runner 1, whose rows are
    // rewritten below.
    ASSERT_GE(probe.gethorsecount(), 3);
    const std::string a = probe.horse(0)->code, b = probe.horse(1)->code;
    // Runner 0: only eight runs over three days before the card, and one on
    // its day.
    exec("delete from ZQSEI2 where UMACD='" + a + "'");
    // The remainders spread eight runs over two racecourses and three days. Race 5 gives
    // racecourse 01, day 20080112 and race 05, so "012008011205"; races 3 and 6 fall on 20080110,
    // the oldest day, and are the two that the limit of six cuts off.
    for (int race = 1; race <= 8; ++race) {
        char rc[16];
        std::snprintf(rc, sizeof rc, "%02d2008011%d%02d", race % 2, race % 3, race);
        // The row's separate columns are cut from the same code, so BASYOCD and RACE cannot
        // disagree with RACECD.
        exec(std::string("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN) values ('") + rc + "', '" +
             a + "', 2008011" + std::to_string(race % 3) + ", '" + std::string(rc, 2) + "', '" +
             std::string(rc + 10, 2) + "', " + std::to_string(race) + ")");
    }
    exec(std::string("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN) values ('07") + kDay + "12', '" +
         a + "', " + kDay + ", '07', '12', 1)");
    // Runner 1: no runs before the day.
    exec("delete from ZQSEI2 where UMACD='" + b + "' and NEGAHI < " + kDay);

    // A new card is built after the rows have changed, so that its first fetch sees them; probe
    // served only to learn the horses' codes.
    KDenma card(&di_, code, false);
    const int last = card.gethorsecount() - 1;
    void* rows_ = nullptr;
    ASSERT_GE(card.zen5(last, &rows_), 0);  // the first asked is not the first runner
    // A count still at -1 would mean a runner the first request passed by. After the single call
    // for the last runner no position may hold it, not even one without runs, which gets 0.
    for (int i = 0; i < card.gethorsecount(); ++i) EXPECT_NE(card.zencount[i], -1) << i;
    for (int i = 0; i < card.gethorsecount(); ++i) {
        SCOPED_TRACE(card.horse(i)->code);
        // The single-horse fetch gets the same day and the same limit of six, which makes it the
        // reference for the runner's share of the shared statement.
        Records<_tagRACERHREC> own(get_uma_race5(card.horse(i)->code.c_str(), kDay, 6));
        // A horse without runs must still give a valid result, only of size 0; runner 1 is that
        // case.
        ASSERT_TRUE(own);
        void* got = nullptr;
        ASSERT_EQ(card.zen5(i, &got), own.size());
        // With no rows there is no element 0 to take the address of, so the byte comparison is
        // left out and the equal counts are enough.
        if (own.size() > 0) {
            EXPECT_EQ(std::memcmp(got, &own[0], sizeof(_tagRACERHREC) * static_cast<size_t>(own.size())), 0);
        }
    }
    void* runs = nullptr;
    ASSERT_EQ(card.zen5(0, &runs), 6);
    std::vector<std::string> codes;
    for (int k = 0; k < 6; ++k) codes.push_back(FLD(static_cast<_tagRACERHREC*>(runs)[k], RACECD));
    // Day 2008-01-12 (races 2, 5, 8), racecourse then race descending; then
    // 2008-01-11 (1, 4, 7); the day of the card is left out.
    EXPECT_EQ(codes, (std::vector<std::string>{"012008011205", "002008011208", "002008011202", "012008011107",
                                               "012008011101", "002008011104"}));
    // Runner 1 lost all runs before the day, so the count is 0 and not -1, which is for positions
    // without a runner. The output pointer may be null when only the count is wanted.
    EXPECT_EQ(card.zen5(1, nullptr), 0);
}

// Comments belong to a past run, not to the card: the latest run's race code and horse code
// together form the key into the three comment tables.
TEST_F(KDenmaWorld, CommentsAreThoseOfTheLatestPastRun) {
    KDenma card(&di_, cards().back(), false);
    int found = 0;
    for (int i = 0; i < card.gethorsecount(); ++i) {
        void* runs = nullptr;
        // With no past run there is no key to look up, so the comment is empty and the table
        // checks are skipped.
        if (card.zen5(i, &runs) <= 0) {
            EXPECT_EQ(card.get_rcomment(i), "");
            continue;
        }
        auto* latest = static_cast<_tagRACERHREC*>(runs);
        std::string key = "RACECD='" + FLD(*latest, RACECD) + "' and UMACD='" + FLD(*latest, UMACD) + "'";
        std::string kk = value("select KKCOM from ZQKKCOM where " + key);
        std::string j = value("select JCOM from ZQJCOM where " + key);
        std::string danwa = value("select DANWA from ZQ3DANWA where " + key);
        EXPECT_EQ(card.get_rcomment(i), kk == "<none>" ? "" : kk);
        EXPECT_EQ(card.get_rmemo(i), j == "<none>" ? "" : j);
        EXPECT_EQ(card.get_danwa(i), danwa == "<none>" ? "" : danwa);
        found += kk != "<none>";
        // The flag is set whether or not a comment was found, so it records that the lookup was
        // done and not that there is text.
        EXPECT_TRUE(card.commentflag[i]);
    }
    EXPECT_GT(found, 0);
}

TEST_F(KDenmaWorld, AMissingCardReports1002AndHasNoRunners) {
    // The code is well formed but no card exists for it. The constructor does not throw; the
    // failure shows only as status 1002 on the database object and as an empty card.
    KDenma card(&di_, std::string("002008123101"), false);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(card.gethorsecount(), 0);
    EXPECT_EQ(card.horse(0), nullptr);
    // The result is -1, not 0: position 0 does not exist here, whereas a runner without past runs
    // returns 0.
    EXPECT_EQ(card.zen5(0, nullptr), -1);
    EXPECT_EQ(card.save_userexmark(), 0);
}

TEST_F(KDenmaWorld, OddsAreMadeOnceAndAMissIsRememberedUntilReload) {
    std::string code = cards().front();
    KDenma card(&di_, code, false);
    KOdds* o = card.odds();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(card.odds(), o);

    // Built while the odds still exist but not asked for them yet, so its first call to odds()
    // happens after the tables are emptied.
    KDenma other(&di_, code, false);
    // The race's rows are parked in K-prefixed copies and removed from all five tables, so that no
    // source is left from which the odds could be made.
    for (const char* t : {"ZQYODDS", "ZQKODDS", "ZQ3YODDS2", "ZQ3KODDS2", "ZQ3KODDS3"}) {
        exec(std::string("create table K") + t + " as select * from " + t + " where RACECD='" + code + "'");
        exec(std::string("delete from ") + t + " where RACECD='" + code + "'");
    }
    EXPECT_EQ(other.odds(), nullptr);
    EXPECT_FALSE(other.oddsflag);
    for (const char* t : {"ZQYODDS", "ZQKODDS", "ZQ3YODDS2", "ZQ3KODDS2", "ZQ3KODDS3"})
        exec(std::string("insert into ") + t + " select * from K" + t);
    // The rows are back by now, yet the answer is still null, because the card does not query
    // again after a miss. Callers that expect odds to arrive later must call reloadrh() first.
    EXPECT_EQ(other.odds(), nullptr) << "the miss is remembered";
    other.reloadrh();
    EXPECT_NE(other.odds(), nullptr);
    EXPECT_EQ(other.gethorsecount(), card.gethorsecount());
}

TEST_F(KDenmaWorld, AReloadThatFindsNothingLeavesEmptySlotsThatNothingReads) {
    std::string code = cards().front();
    KDenma card(&di_, code, false);
    int n = card.gethorsecount();
    ASSERT_GT(n, 0);
    // Only the race row is deleted; the runner rows in ZQDEN2 stay. That alone is enough for the
    // reload to find no card.
    exec("delete from ZQDEN1 where RACECD='" + code + "'");
    card.reloadrh();
    // The count keeps its old value although the slots are now null, so code that loops up to
    // gethorsecount() has to test each horse() for null.
    ASSERT_EQ(card.gethorsecount(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(card.horse(i), nullptr);
        EXPECT_EQ(card.zen5(i, nullptr), -1);
        EXPECT_EQ(card.get_rcomment(i), "");
        EXPECT_EQ(card.get_rmemo(i), "");
    }
    card.set_codes();
    // A null slot leaves an empty code, seen as a zero first byte, and set_codes must get through
    // it without touching the missing runner.
    EXPECT_EQ(card.codes[0][0][0], 0);
}

TEST_F(KDenmaWorld, UserMarksAreSavedAndReadBack) {
    std::string code = cards().front();
    {
        // The inner scope ends the first card before the second is built, so the marks read below
        // can only come from storage.
        KDenma card(&di_, code, false);
        card.uemark[0].MARK[0] = '0';
        card.uemark[2].MARK[0] = '4';
        // The result counts stored marks, and blank ones count too: two marks were set here, but
        // every runner of the card is saved.
        EXPECT_EQ(card.save_userexmark(), card.tosu);
    }
    KDenma again(&di_, code, false);
    EXPECT_EQ(again.uemark[0].MARK[0], '0');
    EXPECT_EQ(again.uemark[1].MARK[0], ' ');
    EXPECT_EQ(again.uemark[2].MARK[0], '4');
    // The stored character and the returned number differ by one: '0' gives 1, '4' gives 5, and a
    // blank gives 0 for no mark.
    EXPECT_EQ(again.horse(0)->get_userexmark(), 1);  // ◎
    EXPECT_EQ(again.horse(2)->get_userexmark(), 5);  // ×
    EXPECT_EQ(again.horse(1)->get_userexmark(), 0);
}

TEST_F(KDenmaWorld, WatchedSiresAreCheckedPerRunner) {
    std::string code = cards().front();
    KDenma before(&di_, code, false);
    ASSERT_GT(before.gethorsecount(), 1);
    std::string sire = before.horse(0)->sirecode;
    // getcheck takes the horse number from 1 while horse() takes the position from 0, so number 1
    // here is the runner whose sire was just read.
    EXPECT_EQ(before.getcheck(1, 3), 0);
    ASSERT_EQ(set_checkhj(sire.c_str(), 3), 0);
    // A new card is built after the sire is put on the watch list, so the check is made against
    // the changed list.
    KDenma card(&di_, code, false);
    EXPECT_EQ(card.getcheck(1, 3) & 1, 1);
    // Another runner may share the watched sire, so the expected bit is worked out per runner
    // instead of being 0 for all the others.
    for (int i = 1; i < card.gethorsecount(); ++i)
        EXPECT_EQ(card.getcheck(i + 1, 3) & 1, card.horse(i)->sirecode == sire ? 1 : 0);
    EXPECT_EQ(card.getcheck(1, 1), 0);
    // Horse numbers 0 and 129 and kinds 0 and 5 lie just outside the accepted ranges; both getters
    // must answer 0 for them.
    for (auto [n, kind] : {std::pair{0, 3}, {129, 3}, {1, 0}, {1, 5}}) {
        EXPECT_EQ(card.getcheck(n, kind), 0);
        EXPECT_EQ(card.getchecksubtype(n, kind), 0);
    }
}

TEST_F(KDenmaWorld, ASpecialCardIsTodaysWithBlankMarksThatAreNeverSaved) {
    // A special card carries no date of its own, so the clock is fixed to make ymd and datenum
    // predictable: 9 July 2008 gives 20080709.
    win::FixedClock clock(2008, 7, 9);
    auto horses = rows("select UMACD, KBAMEI from ZQHORSE order by UMACD");
    ASSERT_GE(horses.size(), 10u);
    _tagSPDENMA c;
    // The record is fixed-width text without terminators, so unused fields have to be blanks, not
    // zero bytes.
    std::memset(&c, ' ', sizeof c);
    // Copies at most the field's width and adds no terminator, so a shorter text keeps the blanks
    // already there and a longer one cannot spill into the next field.
    auto put = [](char* f, size_t n, const std::string& t) { std::memcpy(f, t.data(), std::min(n, t.size())); };
    put(c.head.BASYOCD, 2, "05");
    put(c.head.KAI, 2, "03");
    put(c.head.KAISAI, 2, "04");
    put(c.head.HIRSYO, 1, "0");
    put(c.head.TOKU15, 30, "Special Stakes");
    put(c.head.SHIBADA, 1, "1");
    put(c.head.KYORI, 4, "1600");
    put(c.head.TOSU, 2, "10");
    for (int i = 0; i < 10; ++i) {
        put(c.runner[i].UMACD, 7, str(horses[static_cast<size_t>(i)][0]));
        put(c.runner[i].KINRYO, 3, "550");
    }
    ASSERT_EQ(set_spdenma(&c), 0);
    // The record was stored without a number of its own and is read back under "0001", the number
    // that the card then shows in "TKD0001".
    Records<_tagSPDENMA> stored(get_spdenma("0001"));
    ASSERT_EQ(stored.size(), 1);
    KDenma card(&di_, stored.p, false);
    EXPECT_EQ(card.mode, 1);
    EXPECT_EQ(card.skaisai, "TKD0001");
    EXPECT_EQ(card.ymd, 20080709);
    EXPECT_EQ(card.datenum, "20080709");
    EXPECT_EQ(card.racename, "Special Stakes");
    EXPECT_EQ(card.kyori, 1600);
    EXPECT_EQ(card.hasou, "");
    EXPECT_EQ(card.kaisai, "");
    ASSERT_EQ(card.gethorsecount(), 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(card.horse(i), nullptr);
        EXPECT_EQ(card.horse(i)->code, str(horses[static_cast<size_t>(i)][0]));
        // The record names each runner by code and weight only, so a filled sire code shows that
        // the card looked the horse up in the database.
        EXPECT_FALSE(card.horse(i)->sirecode.empty());
    }
    // The whole mark table is compared as bytes: the ordinary card fills in race code, horse
    // number and horse code, but here every field stays blank, and so nothing is saved.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(card.uemark), sizeof card.uemark),
              std::string(sizeof card.uemark, ' '));
    EXPECT_EQ(card.save_userexmark(), 0);
}

// Cards the world lacks, registered into a new database.
class KDenmaCards : public racetest::NewDbTest {
protected:
    // Builds a jump race from its code: "052008030211" splits into racecourse 05, date 20080302
    // and race 11. HIRSYO "1" makes it a jump, and STIMER "3215" is what cards show as "3.21.5".
    static recwriter::Record race(const char* racecode, int runners) {
        recwriter::Record r("racecard1");
        std::string c = racecode;
        r.set("BASYOCD", c.substr(0, 2)).set("year", c.substr(2, 4)).set("KAI", "02").set("KAISAI", "03");
        r.set("RACE", c.substr(10, 2)).set("date", c.substr(2, 8)).set("MKDATE", 20080101);
        r.set("TOKU15", u8"障害ステークス").set("JUKAIS", 12).set("KYORI", 3200).set("TOSU", runners);
        r.set("HIRSYO", "1").set("SHIBADA", "1").set("STIMER", "3215").set("JYOKEN1", "00999");
        return r;
    }
    // Cuts racecourse, date and race from the code just as race() does, with the same kai and
    // nichi; the two must match for a runner to land on its race's card.
    static recwriter::Record runner(const char* racecode, int umaban, const std::string& horse) {
        recwriter::Record r("racecard2");
        std::string c = racecode;
        r.set("place", c.substr(0, 2)).set("year", c.substr(2, 4)).set("kai", "02").set("nichi", "03");
        r.set("race", c.substr(10, 2)).set("date", c.substr(2, 8)).set("MKDATE", 20080101);
        r.set("UMABAN", umaban).set("WAKBAN", 1).set("UMACD", horse).set("KBAMEI", u8"ハジメテ");
        return r;
    }
};

TEST_F(KDenmaCards, AJumpRaceCardWithReferenceTimesAndAFirstTimeStarter) {
    const char* code = "052008030211";
    recwriter::Record r = race(code, 2);
    // Times are minute, seconds and tenths in one number, so "3258" shows as "3.25.8". Weights are
    // in tenths: 555 shows as "55.5" and 570 as "57", without a trailing zero.
    r.set("CRECFLG", "2").set("CR", 0, "TIME", "3258").set("CR", 0, "KINRYO", 555).set("CR", 0, "NEGAHI", 20050101);
    r.set("KR", 0, "NEGAHI", 20060202).set("KR", 0, "TIME", "3251").set("KR", 0, "KINRYO", 570);
    r.set("KR", 0, "BASYOCD", "05");
    // The development prediction travels in the same record.
    r.set("tanpyo", "ABC").set("tenkai", "NIGE01053007SEN 0102    ").set("yosou2", "Y2");
    ASSERT_EQ(reg(5, {r}), 0);
    ASSERT_EQ(reg(12, {runner(code, 1, "2005001"), runner(code, 2, "2005002")}), 0);

    KDenma card(&di_, std::string(code), false);
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(card.surface, 2);
    EXPECT_EQ(card.kyori, 3200);
    EXPECT_EQ(card.racename, "第12回 障害ステークス");
    EXPECT_EQ(card.stime[0], "3.21.5");
    EXPECT_TRUE(card.crexist);
    EXPECT_EQ(card.crkind, "参考タイム");
    EXPECT_EQ(card.crtime, "3.25.8");
    EXPECT_EQ(card.rectime, card.crtime);
    EXPECT_EQ(card.crkinryo, "55.5");
    EXPECT_TRUE(card.krexist);
    EXPECT_EQ(card.krkinryo, "57");
    // No third block was written into the record, so its flag is false and its time is empty
    // instead of zeros.
    EXPECT_FALSE(card.rrexist);
    EXPECT_EQ(card.rrtime, "");
    // Development prediction: 30 ends the position with the whole field.
    EXPECT_EQ(card.tenkainame[0], "NIGE");
    EXPECT_EQ(card.tenkai[0][0], "30");
    EXPECT_EQ(card.tenkai[0][1], "一団");
    EXPECT_EQ(card.tenkai[0][2], "");
    EXPECT_EQ(card.tenkai[0][3], "");
    EXPECT_EQ(card.tenkai[1][0], "1");
    EXPECT_EQ(card.tenkai[1][1], "2");
    EXPECT_EQ(card.tanpyo, "ABC");
    EXPECT_EQ(card.yosou2, "Y2");
    // Horses without any earlier run: no rows, and not asked again.
    ASSERT_EQ(card.gethorsecount(), 2);
    void* rows_ = reinterpret_cast<void*>(1);
    EXPECT_EQ(card.zen5(0, &rows_), 0);
    EXPECT_EQ(rows_, nullptr);
    EXPECT_EQ(card.zencount[0], 0);
    EXPECT_EQ(card.get_rcomment(0), "");
    EXPECT_TRUE(card.commentflag[0]);
}

// The course's block without a holder (no date): a standard time keeps its
// time with no weight and no date; with no time either there is no row.
TEST_F(KDenmaCards, ACourseBlockWithoutADateHasNoHolder) {
    struct Case {
        const char* code;
        const char* time;
        bool exists;
        const char* shown;
    };
    // The two cases share one database, so each has its own race number. Four blanks stand for a
    // missing time, and then the kind text must be empty too.
    const Case cases[] = {
        {"052008030221", "1345", true, "1.34.5"},
        {"052008030222", "    ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        recwriter::Record r = race(c.code, 1);
        r.set("CRECFLG", "0").set("CR", 0, "TIME", c.time);
        ASSERT_EQ(reg(5, {r}), 0);
        ASSERT_EQ(reg(12, {runner(c.code, 1, "2005001")}), 0);
        KDenma card(&di_, std::string(c.code), false);
        EXPECT_EQ(card.crexist, c.exists);
        EXPECT_EQ(card.crtime, c.shown);
        EXPECT_EQ(card.crkind, c.exists ? "基準タイム" : "");
        EXPECT_EQ(card.crkinryo, "");
        EXPECT_EQ(card.crdate, "");
        EXPECT_EQ(card.rectime, c.shown);
    }
}

TEST_F(KDenmaCards, FewerRunnerRecordsThanTheCountLeaveNullSlots) {
    const char* code = "052008030212";
    // The race announces five runners but only two have records. The count follows the race, so
    // positions 2 to 4 exist without a horse.
    ASSERT_EQ(reg(5, {race(code, 5)}), 0);
    ASSERT_EQ(reg(12, {runner(code, 1, "2005001"), runner(code, 2, "2005002")}), 0);
    KDenma card(&di_, std::string(code), false);
    ASSERT_EQ(card.gethorsecount(), 5);
    EXPECT_NE(card.horse(1), nullptr);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(card.horse(i), nullptr);
        EXPECT_EQ(card.zen5(i, nullptr), -1);
        EXPECT_EQ(card.get_danwa(i), "");
    }
    card.set_codes();
    EXPECT_EQ(std::string(card.codes[0][1]), "2005002");
    EXPECT_EQ(card.codes[0][2][0], 0);
    // Runner 3 has no record, so the total must come out as zero runs instead of reading through a
    // null pointer.
    card.calctotalhorse(3);
    EXPECT_EQ(card.total.runs(), 0);
    // Only the runners' default marks are stored.
    EXPECT_EQ(card.save_userexmark(), 2);
}

// The card's per-runner tables have fewer places than this race has horses: all 130 horses are
// kept, but marks, past runs, checks and codes stop at position 127.
TEST_F(KDenmaCards, ASpecialRegistrationOf130HorsesKeepsItsTablesInBounds) {
    const char* code = "052008030311";
    recwriter::Record head("special1");
    head.set("place", "05").set("date", "20080303").set("race", "11").set("kai", "02").set("nichi", "03");
    head.set("TOKU15", u8"大賞典").set("KYORI", 3200).set("TOSU", 130).set("MKDATE", 20080101).set("HIRSYO", "0");
    head.set("SHIBADA", "1");
    ASSERT_EQ(reg(14, {head}), 0);
    std::vector<recwriter::Record> nominees;
    for (int n = 1; n <= 130; ++n) {
        recwriter::Record h("special2");
        char horse[8];
        // Seven characters and the terminator fill the buffer exactly; horse 130 becomes
        // "2004130".
        std::snprintf(horse, sizeof horse, "2004%03d", n);
        h.set("place", "05").set("date", "20080303").set("race", "11").set("kai", "02").set("nichi", "03");
        h.set("wakuma", n).set("UMACD", horse).set("KBAMEI", u8"トウロク").set("MKDATE", 20080101);
        nominees.push_back(h);
    }
    ASSERT_EQ(reg(15, nominees), 0);
    Records<_tagRACEDREC> rec(get_tok2code(code));
    ASSERT_EQ(rec.size(), 1);
    KDenma card(&di_, rec.p, 2, false);
    EXPECT_EQ(card.mode, 2);
    EXPECT_EQ(card.tosu, 130);
    ASSERT_EQ(card.gethorsecount(), 130);
    for (int i = 0; i < 130; ++i) EXPECT_NE(card.horse(i), nullptr) << i;
    EXPECT_EQ(FLD(card.uemark[127], UMACD), card.horse(127)->code);
    // UMABAN is two characters wide. Position 98 is horse number 99, the last that fits; position
    // 99 would need "100" and is left blank.
    EXPECT_EQ(FLD(card.uemark[98], UMABAN), "99");
    EXPECT_EQ(FLD(card.uemark[99], UMABAN), "  ");
    EXPECT_EQ(card.zen5(128, nullptr), -1);
    // Horse number 129 is position 128, the first one past the tables, reached here through the
    // getter that counts from 1.
    EXPECT_EQ(card.getcheck(129, 1), 0);
    card.set_codes();
    EXPECT_EQ(std::string(card.codes[0][127]), card.horse(127)->code);
    // Positions from 100 on have no horse number to store a mark under.
    EXPECT_EQ(card.save_userexmark(), 99);
}


TEST_F(KDenmaCards, TrainingDataPrizesAndTimesOnlyWhereTheCardHasThem) {
    const char* code = "052008030213";
    recwriter::Record r = race(code, 2);
    r.set("SHOKIN1", 1000);  // a prize for the winner only
    ASSERT_EQ(reg(5, {r}), 0);
    recwriter::Record worked = runner(code, 1, "2005001");
    // One workout with its dates all zero counts as a workout.
    worked.set("training", 0, "TKKFLG", "1").set("training", 0, "TKKSKYCD", u8"助手").set("training", 0, "TKNEGAHI", 0);
    ASSERT_EQ(reg(12, {worked, runner(code, 2, "2005002")}), 0);
    KDenma card(&di_, std::string(code), false);
    ASSERT_EQ(card.gethorsecount(), 2);
    // One runner with a workout is enough to set the flag for the whole card; the ONE field then
    // tells the runners apart.
    EXPECT_TRUE(card.chokyoexist);
    EXPECT_EQ(card.chokyo[0].ONE[0], '1');
    EXPECT_EQ(card.chokyo[1].ONE[0], ' ') << "no workout, no remark: no training data";
    EXPECT_FALSE(card.shokin[0].empty());
    for (int k = 1; k < 5; ++k) EXPECT_EQ(card.shokin[k], "") << "no prize money, no text: " << k;
    EXPECT_EQ(card.stime[0], "3.21.5");
    EXPECT_EQ(card.stime[1], "") << "a blank estimated time";

    // A card none of whose runners has workouts has no training data.
    const char* bare = "052008030214";
    // Uses another race number in the same database, so the workout stored for the first card
    // cannot show up here.
    ASSERT_EQ(reg(5, {race(bare, 1)}), 0);
    ASSERT_EQ(reg(12, {runner(bare, 1, "2005003")}), 0);
    KDenma none(&di_, std::string(bare), false);
    ASSERT_EQ(none.gethorsecount(), 1);
    EXPECT_FALSE(none.chokyoexist);
}

TEST_F(KDenmaCards, AMarkThatCannotBeStoredFailsTheSave) {
    const char* code = "052008030215";
    ASSERT_EQ(reg(5, {race(code, 2)}), 0);
    ASSERT_EQ(reg(12, {runner(code, 1, "2005001"), runner(code, 2, "2005002")}), 0);
    KDenma card(&di_, std::string(code), false);
    card.uemark[0].MARK[0] = '0';
    // The first save succeeds, so the failure below can only come from the closed user database
    // and not from the card or its marks.
    ASSERT_EQ(card.save_userexmark(), 2);
    // Without the user database nothing can be stored: the save says so.
    ZQB_CloseUserDB();
    card.uemark[1].MARK[0] = '1';
    // A failed save returns -1, which callers must keep apart from 0, the answer of a card that
    // has nothing to save.
    EXPECT_EQ(card.save_userexmark(), -1);
}

}  // namespace
