// Race result records and their fetches on a copy of the sample world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lha/archive.h"
#include "query_env.h"
#include "schema.h"
#include "tflogic/master.h"
#include "tflogic/race.h"
#include "win/clock.h"
#include "zq_yosou.h"

using logictest::QueryWorld;
using logictest::Records;

namespace {

// Fetches race, runner, horse, jockey and payout records and compares them with the rows behind
// them, read again through plain SQL. A test that needs a special case first changes rows with
// exec, then fetches, and reads the fixed-width fields through the Records wrapper. The results
// keep two outcomes apart: a null pointer for a refused code, and a set of size 0 for a
// well-formed code that matches nothing, though the payout fetch answers null there too. The last
// test passes one of these fetches to the prediction register as its callback and reads the
// outcome from a second database.
constexpr const char* kDay = "002008010500";
using logictest::kRace;

}  // namespace

using LogicResults = QueryWorld;

TEST_F(LogicResults, RaceAndRunnerRecordsHoldTheirRowsFieldByField) {
    Records<_tagRACERMREC> race(get_race2code_1_ex(kRace, 0));
    ASSERT_TRUE(race);
    ASSERT_EQ(race.size(), 1);
    std::string key = std::string("where RACECD = '") + kRace + "'";
    logictest::check_layout(race.p, race_layout, race_layout_columns, 4, "from ZQSEI1 " + key);
    logictest::check_layout(race.p, race_laps_layout, race_laps_layout_columns, 200, "from ZQSEI1KEIKA " + key);
    EXPECT_EQ(FIELD(race[0], FIXED), "00000000");
    EXPECT_EQ(std::string(race[0].W_UMACD, 60), std::string(60, ' ')) << "the winner block stays blank";
    EXPECT_NE(FIELD(race[0], AGA8), std::string(20, ' '));

    Records<_tagRACERHREC> runners(get_race2code_2(kRace, 0));
    ASSERT_TRUE(runners);
    ASSERT_EQ(std::to_string(runners.size()), value(std::string("select count(*) from ZQSEI2 ") + key));
    for (int i = 0; i < runners.size(); ++i) {
        const _tagRACERHREC& r = runners[i];
        // Horse numbers are two digits wide, so i = 8 must give "09" and i = 9 must give "10".
        // Flag 0 therefore means order of horse number; a later test passes 1 and gets the order
        // of finish.
        EXPECT_EQ(FIELD(r, UMABAN), (i < 9 ? "0" : "") + std::to_string(i + 1)) << "horse number ascending";
        EXPECT_EQ(FIELD(r, TOSU2), FIELD(r, TOSU));
        EXPECT_EQ(FIELD(r, FIXED), "00000000");
        EXPECT_EQ(std::string(r.FNAME, 75), std::string(75, ' '));
    }
    // The runner's own UMACD picks the row to compare with, so a record that mixed the fields of
    // two runners would differ from it.
    logictest::check_layout(&runners[4], runner_layout, runner_layout_columns, 8,
                            "from ZQSEI2 " + key + " and UMACD = '" + FIELD(runners[4], UMACD) + "'");
}

TEST_F(LogicResults, HorseAndJockeyRecordsHoldTheirRows) {
    std::string umacd = value(std::string("select UMACD from ZQSEI2 where RACECD = '") + kRace + "' and UMABAN = 1");
    // The age depends on today's year, so the clock is fixed before the fetch. With 2008 a horse
    // whose SEINEN is 2004 must come back with NENREI "04".
    win::FixedClock clock(2008, 3, 1);
    Records<_tagZQBUMAREC> horse(get_uma2code(umacd.c_str()));
    ASSERT_TRUE(horse);
    ASSERT_EQ(horse.size(), 1);
    // NENREI is rewritten from the birth year after the fetch.
    std::vector<ColumnLayout> layout(horse_layout, horse_layout + horse_layout_columns);
    // The change is made on a copy because horse_layout is shared. The entry is picked by
    // position, so a column put in before it moves the index 9.
    layout[9].width = 0;
    logictest::check_layout(horse.p, layout.data(), horse_layout_columns, 0, "from ZQHORSE where UMACD = '" + umacd + "'");
    char age[16];
    std::snprintf(age, sizeof age, "%02d", 2008 - std::atoi(std::string(horse[0].SEINEN, 4).c_str()));
    EXPECT_EQ(FIELD(horse[0], NENREI), age);
    Records<_tagZQBUMAREC> zero(get_uma2code("0000000"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero.size(), 0);

    std::string jockey = value(std::string("select BKISYCD from ZQSEI2 where RACECD = '") + kRace + "' and UMABAN = 1");
    std::string mk = value("select MKDATE from ZQJOCKEY where BKISYCD = '" + jockey + "'");
    {
        // The clock is set to the year in which the row was made, taken from the first four digits
        // of MKDATE. In that year the stored figures come back as they stand, which lets the whole
        // layout be compared.
        win::FixedClock same(std::atoi(mk.substr(0, 4).c_str()), 6, 1);
        Records<_tagJOCKEYREC> j(get_jockey2code(jockey.c_str()));
        ASSERT_TRUE(j);
        ASSERT_EQ(j.size(), 1);
        logictest::check_layout(j.p, jockey_layout, jockey_layout_columns, 2,
                                "from ZQJOCKEY where BKISYCD = '" + jockey + "'");
    }
    // Figures other than zero are stored first, so that the zeros expected below can only come
    // from the clearing and not from the row itself.
    exec("update ZQJOCKEY set TOTAL = '  1  2  3  4', HONSHOU = 1234 where BKISYCD = '" + jockey + "'");
    win::FixedClock later(2031, 6, 1);
    Records<_tagJOCKEYREC> j(get_jockey2code(jockey.c_str()));
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(FIELD(j[0], TOTAL), "000000000000") << "another year's figures are cleared";
    EXPECT_EQ(FIELD(j[0], HONSHOU), "0000000");
    Records<_tagJOCKEYREC> none(get_jockey2code("00000"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // The string ends at the zero byte, so the function sees the two characters "12", too short
    // for a jockey code, and answers null instead of an empty set. The literal is split because
    // "\045" in one piece would be read as a single octal escape.
    EXPECT_EQ(get_jockey2code("12\0" "45"), nullptr);
}

TEST_F(LogicResults, RaceZeroZeroIsTheWholeDayAndBadCodesAreRefused) {
    Records<_tagRACERMREC> day(get_race2code_1_ex(kDay, 1));
    ASSERT_TRUE(day);
    ASSERT_EQ(day.size(), 12);
    // The last two digits of RACECD, from position 10 on, are the race number. A code ending in 00
    // stands for the day, and its races must come back as 01 to 12 in that order.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(FIELD(day[i], RACECD).substr(10), (i < 9 ? "0" : "") + std::to_string(i + 1));
    EXPECT_EQ(FIELD(day[0], KEIKA[0]), std::string(113, ' ')) << "flag 1 reads no laps";
    // The day has twelve races, so number 13 is well formed but matches nothing: the set is empty,
    // not null.
    Records<_tagRACERMREC> missing(get_race2code_1_ex("002008010513", 0));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.size(), 0);
    // Cut short by the zero byte, each of these codes has the wrong length and is refused with
    // null. In the third call it is the horse number that is short, one digit instead of two.
    EXPECT_EQ(get_race2code_1_ex("0020080\0" "0503", 0), nullptr);
    EXPECT_EQ(get_race2code_2("00200801\0" "503", 0), nullptr);
    EXPECT_EQ(get_race2code_uno_2(kRace, "0\0"), nullptr);
    EXPECT_EQ(get_exprize2code("002008010513"), nullptr) << "no race, no payouts";
}

TEST_F(LogicResults, MissingAndLongLapTextsNeitherFailNorCut) {
    exec("delete from ZQSEI1KEIKA where RACECD = '002008010501'");
    std::string long_text;
    // The text is 113 characters long, exactly the width of one KEIKA entry. Its running digits,
    // from '0' up to '2' at index 112, would show a cut or a shift.
    for (int i = 0; i < 113; ++i) long_text += static_cast<char>('0' + i % 10);
    exec("update ZQSEI1KEIKA set KEIKA1 = '" + long_text + "' where RACECD = '002008010502'");
    // NULL numbers: a blank text field, a zero number field.
    exec("update ZQSEI1 set KYORI = NULL, TOSU = NULL where RACECD = '002008010503'");
    Records<_tagRACERMREC> day(get_race2code_1_ex(kDay, 0));
    ASSERT_TRUE(day) << "a race without lap texts no longer fails the fetch";
    ASSERT_EQ(day.size(), 12);
    // The fields from AGA8 on are read as one run of 20 + 54 + 1017 + 480 = 1571 bytes. For the
    // race whose lap row was deleted they must all be blanks, not bytes left unset.
    EXPECT_EQ(std::string(day[0].AGA8, 20 + 54 + 9 * 113 + 6 * 80), std::string(20 + 54 + 9 * 113 + 6 * 80, ' '));
    EXPECT_EQ(FIELD(day[1], KEIKA[0]), long_text);
    EXPECT_NE(FIELD(day[2], AGA8), std::string(20, ' '));
    EXPECT_EQ(FIELD(day[2], KYORI), "    ");
    EXPECT_EQ(FIELD(day[2], TOSU), "00");

    char out[2505];
    EXPECT_EQ(get_race2code_ph("002008010501", out), 1) << "found without its lap row";
    EXPECT_EQ(std::string(out, 12), "002008010501");
    // The result is 1 only for a single match, so the code of a whole day gives 0 although its
    // races exist.
    EXPECT_EQ(get_race2code_ph(kDay, out), 0) << "twelve races are not one";
}

TEST_F(LogicResults, OrderOneWinnerAndOneHorseNumber) {
    // Statuses 36 and 37 sort as a blank one, before any other status: the
    // winner (5) marked 01 goes last, runners 14 and 3 keep their places.
    exec(std::string("update ZQSEI2 set CYAKFUK = '36' where RACECD = '") + kRace + "' and UMABAN = 14");
    exec(std::string("update ZQSEI2 set CYAKFUK = '37' where RACECD = '") + kRace + "' and UMABAN = 3");
    exec(std::string("update ZQSEI2 set CYAKFUK = '01' where RACECD = '") + kRace + "' and UMABAN = 5");
    Records<_tagRACERHREC> r(get_race2code_2(kRace, 1));
    ASSERT_TRUE(r);
    ASSERT_EQ(r.size(), 14);
    std::vector<std::string> order;
    for (int i = 0; i < r.size(); ++i) order.push_back(FIELD(r[i], UMABAN));
    // Without the status changes runner 05 would lead this list, since it won. Its status 01 moves
    // it behind the others, while 14 and 03 stay where their finish puts them.
    std::vector<std::string> want = {"04", "11", "07", "03", "02", "06", "01", "09", "14", "08", "10", "12", "13",
                                     "05"};
    EXPECT_EQ(order, want);

    // The winner is found by finishing place, so the status 01 given to runner 05 above does not
    // hide it.
    Records<_tagRACERHREC> winner(get_1h_race2code(kRace));
    ASSERT_TRUE(winner);
    ASSERT_EQ(winner.size(), 1);
    EXPECT_EQ(FIELD(winner[0], CYAKJUN), "01");
    EXPECT_EQ(FIELD(winner[0], UMABAN), "05");
    Records<_tagRACERHREC> seven(get_race2code_uno_2(kRace, "07"));
    ASSERT_EQ(seven.size(), 1);
    // Runner 07 stands third in the list above but finished fourth, because the winner was moved
    // to the end of that list.
    EXPECT_EQ(FIELD(seven[0], CYAKJUN), "04");

    // This sorts the same records in place by finishing place alone, which undoes the effect of
    // the status. Comparing as text works because the places have two digits with a leading zero.
    sort_racehorse(r.p);
    for (int i = 1; i < r.size(); ++i) EXPECT_LE(FIELD(r[i - 1], CYAKJUN), FIELD(r[i], CYAKJUN));
    Records<_tagRACERHREC> empty(alloc_data(sizeof(_tagRACERHREC), 0));
    // Nothing is compared here: an empty set and a null pointer only have to be accepted.
    sort_racehorse(empty.p);
    sort_racehorse(nullptr);
}

TEST_F(LogicResults, PayoutsAreTheRaceSlots) {
    Records<_tagRACEPRIZEREC> p(get_exprize2code(kRace));
    ASSERT_TRUE(p);
    ASSERT_EQ(p.size(), 1);
    // The values are used by position below: 4 is THAI1, 5 is HHAI1 and 6 is TTR1. A column added
    // in front of them moves these indexes.
    auto row = rows(std::string("select RACECD, NE, KAI, KAISAI, THAI1, HHAI1, TTR1 from ZQSEI1 where RACECD = '") +
                    kRace + "'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(FIELD(p[0], RACECD), *row[0][0]);
    EXPECT_EQ(FIELD(p[0], NE), *row[0][1]);
    EXPECT_EQ(std::string(p[0].PAYOUTS, 8), logictest::expect_field(row[0][4].value_or(""), {0, 8, ' ', 0}));
    // The second kind of payout starts at byte 24, after room for three slots of eight bytes. A
    // NULL column counts as an empty text and must give a blank slot.
    EXPECT_EQ(std::string(p[0].PAYOUTS + 24, 8), logictest::expect_field(row[0][5].value_or(""), {0, 8, ' ', 0}));
    EXPECT_EQ(std::string(p[0].PAYOUTS + 366, 19), logictest::expect_field(row[0][6].value_or(""), {0, 19, ' ', 0}));
    // Without this check, blank slots on both sides would pass the comparisons above.
    EXPECT_NE(std::string(p[0].PAYOUTS, 6), "      ") << "the world pays a win";
    EXPECT_EQ(FIELD(p[0], FIXED), "00000000");
}

TEST_F(LogicResults, PredictionRegistrationTakesItsRacesFromTheCallback) {
    auto work = logictest::sample_data_copy("q-ph-work").parent_path() / "sei2";
    auto archive = std::filesystem::path(TFLOGIC_WORLD) / "lzh" / "zq_20080105.lzh";
    ASSERT_TRUE(lha::unpack(archive.string(), work.string(), "zol_sei2.zq3"));
    std::string hs = win::from_fs_path(dbf_ / "khsdb3.mdb");
    // The order matters: the file is made, then opened, and only then can the tables be created in
    // it.
    ASSERT_EQ(ZQB_mk_DBfile(hs.c_str()), 1);
    ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
    ASSERT_EQ(ZQB_CreateHSDBTable(), 1);
    // A race without its lap row is found all the same.
    exec("delete from ZQSEI1KEIKA where RACECD = '002008010507'");
    int n = ZQB_RegisterSei2ToYosou(win::from_fs_path(work / "zol_sei2.zq3").c_str(), get_race2code_ph);
    EXPECT_EQ(std::to_string(n), value("select count(*) from ZQSEI2"));
    // ZQSEIY is read while database 1 is current. The switch back to 0 has to come before the
    // query on ZQSEI1 that follows.
    ZQB_ChangeDB(1);
    auto stored = rows("select DATA from ZQSEIY where RACECD = '002008010507' and UMABAN = 2");
    ZQB_ChangeDB(0);
    ASSERT_EQ(stored.size(), 1u);
    auto race = rows("select HIRSYO, GRADE, JYOKEN1, SHIBADA, KYORI from ZQSEI1 where RACECD = '002008010507'");
    ASSERT_EQ(race.size(), 1u);
    const std::string& data = *stored[0][0];
    // DATA is one text with fixed positions: HIRSYO at 20, SHIBADA at 27 and KYORI in the four
    // characters from 31. The distance is compared as a number, so its padding does not matter.
    EXPECT_EQ(data.substr(20, 1), *race[0][0]);
    EXPECT_EQ(data.substr(27, 1), *race[0][3]);
    EXPECT_EQ(std::atoi(data.substr(31, 4).c_str()), std::atoi(race[0][4]->c_str()));
    ZQB_CloseHSDB();
}
