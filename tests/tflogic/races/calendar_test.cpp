// The race calendar on a copy of the sample world.
#include <gtest/gtest.h>

#include <string>

#include "query_env.h"
#include "tflogic/calendar.h"
#include "tflogic/denma.h"

using logictest::Records;

// Checks how the race calendar is read into day records and how its meeting numbers are rebuilt
// from the race results. Each test changes calendar rows by SQL in its own copy of the sample
// world, calls the library and reads the records or the table back. The fixture's exec commits
// every change, and the rollback test depends on that: an undone update must fall back to the
// committed rows.
class LogicCalendar : public logictest::QueryWorld {};

TEST_F(LogicCalendar, DaysListTheirCoursesInCodeOrder) {
    // Day 5: slot 1 without results, slots 2 and 3 out of code order.
    exec("update ZQCALENDER set KCNT = 3, SEIRCNT1 = 0, RACEKCODE2 = '0520080105', KAIHI2 = '0307', SEIRCNT2 = 12, "
         "RACEKCODE3 = '0320080105', KAIHI3 = '0102', SEIRCNT3 = 5 where RDATE = 20080105");
    // Day 6 claims five courses; the record has three slots.
    exec("update ZQCALENDER set KCNT = 5 where RDATE = 20080106");
    // Three days that must be left out: one whose single course has no results, and the first and
    // last day of the year, which do have results.
    exec("insert into ZQCALENDER (RDATE, KCNT, RACEKCODE1, SEIRCNT1) values (20080112, 1, '0020080112', 0)");
    exec("insert into ZQCALENDER (RDATE, KCNT, RACEKCODE1, SEIRCNT1) values (20080101, 1, '0020080101', 12)");
    exec("insert into ZQCALENDER (RDATE, KCNT, RACEKCODE1, SEIRCNT1) values (20081231, 1, '0020081231', 12)");
    Records<_tagRACELISTREC> days(get_racelist2date_ex("2008"));
    ASSERT_TRUE(days);
    ASSERT_EQ(days.size(), 2) << "no 1 January, 31 December or day without results";
    EXPECT_EQ(FIELD(days[0], RDATE), "20080105");
    // Slot 3 comes first because "03" sorts before "05". Slot 1 is dropped for its result count of
    // 0, so the third place of the record stays zero bytes. The four digits of KAIHI split into
    // KAI and NICHI, "0102" into "01" and "02".
    EXPECT_EQ(FIELD(days[0].COURSE[0], CODE), "0320080105");
    EXPECT_EQ(FIELD(days[0].COURSE[0], KAI) + FIELD(days[0].COURSE[0], NICHI), "0102");
    EXPECT_EQ(FIELD(days[0].COURSE[1], CODE), "0520080105");
    EXPECT_EQ(FIELD(days[0].COURSE[1], KAI) + FIELD(days[0].COURSE[1], NICHI), "0307");
    EXPECT_EQ(FIELD(days[0].COURSE[2], CODE), std::string(10, '\0'));
    EXPECT_EQ(FIELD(days[0].COURSE[0], RESERVED), std::string(37, '\0'));
    EXPECT_EQ(FIELD(days[1], RDATE), "20080106");
    EXPECT_EQ(FIELD(days[1].COURSE[0], CODE), "0020080106");
    // A range without race days gives a valid array of size 0, not a null pointer.
    Records<_tagRACELISTREC> none(get_racelist2date_exa(20090101, 20091231));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // The embedded zero byte ends the text after "20". A year cut short like this gives a null
    // pointer, unlike the empty range above.
    EXPECT_EQ(get_racelist2date_ex("20\0" "8"), nullptr);
}

TEST_F(LogicCalendar, UpdateWritesMeetingsAndRollsBackWhenAStatementFails) {
    exec("update ZQCALENDER set KAIHI1 = 'XXXX', RACEKCODE2 = '0520080105' where RDATE = 20080105");
    ASSERT_EQ(racecalender_update(), 0);
    // The expected value comes from the day's race 1: KAI and KAISAI of the row whose code is the
    // calendar's code plus "01".
    auto race1 = rows("select KAI, KAISAI from ZQSEI1 where RACECD = '002008010501'");
    ASSERT_EQ(race1.size(), 1u);
    EXPECT_EQ(value("select KAIHI1 from ZQCALENDER where RDATE = 20080105"), *race1[0][0] + *race1[0][1]);
    EXPECT_EQ(value("select KAIHI2 from ZQCALENDER where RDATE = 20080105"), "") << "no race 1 there";

    exec("update ZQCALENDER set KAIHI1 = 'XXXX'");
    // The trigger makes the update of one day fail. The other day must then still hold the
    // committed 'XXXX', whichever of the two is written first.
    exec("create trigger calendar_stop before update on ZQCALENDER when NEW.RDATE = 20080106 "
         "begin select raise(abort, 'stopped'); end");
    EXPECT_EQ(racecalender_update(), -1);
    EXPECT_EQ(value("select KAIHI1 from ZQCALENDER where RDATE = 20080105"), "XXXX") << "rolled back";
    exec("drop trigger calendar_stop");
    exec("delete from ZQCALENDER");
    // An empty calendar is a success with nothing to do.
    EXPECT_EQ(racecalender_update(), 0);
}
