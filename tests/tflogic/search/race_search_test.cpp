// The race search of a SearchCondition, graded-race names and the runner
// class filter, on a copy of the sample world (two days at racecourse 00,
// twelve races each).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search_env.h"
#include "tflogic/race_search.h"
#include "win/clock.h"

using logictest::Records;

namespace {

// Each test states a condition string, runs it through a search and compares the records with
// plain SQL over the same tables. SetUp first gives three races known classes and splits the two
// days into two meetings, and the expected rows rest on that. A condition takes one of two paths:
// straight into a fetch such as get_race2cmd_nk, or through conv_racecmd into a block that
// get_race2cmd_sp1, get_race2cmd_sp2 and get_race2cmd_count read. codes and sql_codes bring both
// sides to lists of race codes; sql_codes is ascending, so a search with another order must be
// sorted before the comparison.
class LogicRaceSearch : public logictest::SearchDay {
protected:
    void SetUp() override {
        SearchDay::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check is
        // what stops the updates below from running on a world that was not set up.
        if (HasFatalFailure()) return;
        // Classes: 9 (open, grade 3), 8 (grade 1), 6 (open, no grade).
        for (const char* t : {"ZQSEI1", "ZQSEI2"}) {
            // The class goes into both ZQSEI1 and ZQSEI2, because race searches and the runner
            // filter of get_race22cmd must agree on it. RunnerClassFilter counts on this race
            // being the one that L=9 finds.
            exec(std::string("update ") + t + " set JYOKEN1='00004', GRADE='3' where RACECD='002008010501'");
            exec(std::string("update ") + t + " set JYOKEN1='00004', GRADE='1' where RACECD='002008010502'");
            exec(std::string("update ") + t + " set JYOKEN1='00004', GRADE=' ' where RACECD='002008010503'");
        }
        // The second day opens the second meeting.
        exec("update ZQSEI1 set KAI='02', KAISAI='01' where RACECD like '00200801060%' or RACECD like '00200801061%'");
    }
    // Takes the number of records from get_rec_size and the 12 bytes of RACECD by length, so the
    // field needs no terminator. The order of the records is kept, which lets callers test it. The
    // pointer must be to _tagRACERMREC records, since the cast checks nothing.
    static std::vector<std::string> codes(const void* recs) {
        std::vector<std::string> out;
        auto* r = static_cast<const _tagRACERMREC*>(recs);
        for (int i = 0; i < get_rec_size(r); ++i) out.emplace_back(r[i].RACECD, 12);
        return out;
    }
    // The where text is pasted into the statement as it stands, so it must be a complete SQL
    // condition; "1=1" stands for every race and "1=0" for none.
    static std::vector<std::string> sql_codes(const std::string& where) {
        return column("select RACECD from ZQSEI1 where " + where + " order by RACECD");
    }
};

}  // namespace

// The plain search: every condition goes through get_race2cmd_nk, and its result must equal the
// SQL result in content and in order, here ascending by race code.
TEST_F(LogicRaceSearch, ConditionsAgainstTheData) {
    const std::string days = "TF=20080105&TT=20080106";
    // Characters 3 to 8 of a THAI column are read as a number, so '07000450' gives 450. A race
    // matches when at least one of its three columns lies in the range, hence the OR and the outer
    // parentheses, which keep it whole when another test is added with "and".
    const std::string win = "(CAST(substr(THAI1,3,6) AS INTEGER) between 400 and 600 or "
                            "CAST(substr(THAI2,3,6) AS INTEGER) between 400 and 600 or "
                            "CAST(substr(THAI3,3,6) AS INTEGER) between 400 and 600)";
    // In the meeting cases KF=0020080102 reads as racecourse 00, year 2008, meeting 01, day 02.
    // The sample has meeting 01 day 01 and, by SetUp, meeting 02 day 01, so a range from 0102 to
    // 0201 leaves only the second day. In the L key a colon lists single classes, so 6:9 is 6 and
    // 9, while a hyphen gives a range, so 2-4 is 2, 3 and 4.
    struct Case {
        std::string condition, where;
    } cases[] = {
        {days, "1=1"},
        {"TF=20080106&TT=20080106", "RACECD like '0020080106%'"},
        {days + "&R=05", "substr(RACECD,11,2)='05'"},
        // The calendar: 12 races with results each day.
        {days + "&R=13", "substr(RACECD,11,2)='11'"},
        {days + "&R=14", "substr(RACECD,11,2)='12'"},
        {days + "&WF=400&WT=600", win},
        {days + "&WF=400", "1=1"},  // no To key: no filter
        {days + "&WF=400&WT=600&R=05", win + " and substr(RACECD,11,2)='05'"},
        // Classes of the sample's own races too: 1 newcomers, 2 maidens,
        // 3 to 5 the prize-money classes 05000, 10000 and 16000, open 6 to
        // 9 by grade (the 11th races are open or graded).
        {days + "&L=6:9", "JYOKEN1='00004' and GRADE in ('0','3',' ')"},
        {days + "&L=8", "JYOKEN1='00004' and GRADE in ('1','4')"},
        {days + "&L=7", "JYOKEN1='00004' and GRADE in ('2','5')"},
        {days + "&L=2-4", "JYOKEN1 in ('00003','05000','10000')"},
        {days + "&L=1-9", "1=1"},
        // Meetings: racecourse and year from KF, meeting and day from both.
        {"KF=0020080101&KT=0020080201", "1=1"},
        {"KF=0020080102&KT=0020080201", "RACECD like '0020080106%'"},
        {"KF=0020080101&KT=0020080101", "RACECD like '0020080105%'"},
        {days + "&P=01", "1=0"},
    };
    for (const Case& c : cases) {
        Records<_tagRACERMREC> r(get_race2cmd_nk(c.condition.c_str()));
        // Null means the search failed or refused the condition. A condition that matches nothing,
        // such as P=01, must still give a record set, only with no records in it.
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(codes(r.p), sql_codes(c.where)) << c.condition;
    }
    // R=14 finds the twelfth race of each of the two days, so two records come back, the earlier
    // day first.
    Records<_tagRACERMREC> laps(get_race2cmd((days + "&R=14").c_str()));
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(FIELD(laps[0], RACECD), "002008010512");
    EXPECT_EQ(race_class(laps[0]), 4);  // 10000
    // Missing partners and no period.
    for (const char* bad : {"TF=20080105", "KF=0020080101", "N=x", "R=5", "", "TF=2008'0105&TT=20080106",
                            "TF=20080105&TT=20080106&WF=1&WT=99999999999"})
        EXPECT_EQ(get_race2cmd_nk(bad), nullptr) << bad;
}

// ZQSEI1GCODE holds two kinds of rows: name rows, which give a GCODE its name and grade, and rows
// that tie a race to a GCODE. The test walks from a race to its GCODE and on to the name and
// grade, then expects both name searches to lead back to that race.
TEST_F(LogicRaceSearch, GradedRaceNames) {
    Records<_tagRACENAMEREC> names(get_racename());
    ASSERT_TRUE(names);
    EXPECT_EQ(std::to_string(names.size()), value("select count(*) from ZQSEI1GCODE where RACECD='000000000000'"));
    std::string gcode = value("select GCODE from ZQSEI1GCODE where RACECD='002008010611'");
    auto row = rows("select TOKU15, GRADE from ZQSEI1GCODE where RACECD='000000000000' and GCODE='" + gcode + "'");
    // Exactly one name row is required before row[0] is read; two would leave open which name and
    // grade belong to the race.
    ASSERT_EQ(row.size(), 1u);
    std::string name = row[0][0].value_or("");
    char grade = row[0][1].value_or(" ")[0];
    Records<_tagRACECODEREC> list(get_racename_list(name.c_str(), grade));
    ASSERT_TRUE(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(FIELD(list[0], RACECD), "002008010611");
    // The condition needs the name and the grade together, as N alone is refused in the test
    // above. The grade is a single character, so it is made into a string of length one first.
    Records<_tagRACERMREC> byname(get_race2cmd_nk(("N=" + name + "&G=" + std::string(1, grade)).c_str()));
    ASSERT_TRUE(byname);
    EXPECT_EQ(codes(byname.p), std::vector<std::string>{"002008010611"});
    // The quote at the end of the name must be matched as text. The expected answer is an empty
    // list, whereas a quote that ended the SQL literal would make the statement fail.
    Records<_tagRACECODEREC> none(get_racename_list("no such race'", '1'));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    Records<_tagRACERMREC> empty(get_race2cmd_nk("N=no such race&G=1"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.size(), 0);
}

// The part after && filters runner rows by the class and age of their race. The filtered results
// are compared with counts taken directly from ZQSEI2.
TEST_F(LogicRaceSearch, RunnerClassFilter) {
    Records<_tagRACERHREC> all(get_race22cmd("racecd=002008010501"));
    ASSERT_TRUE(all);
    EXPECT_EQ(std::to_string(all.size()), value("select count(*) from ZQSEI2 where RACECD='002008010501'"));
    Records<_tagRACERHREC> nine(get_race22cmd("negahi+>>I=20080105&&L=9"));
    ASSERT_TRUE(nine);
    EXPECT_EQ(std::to_string(nine.size()), value("select count(*) from ZQSEI2 where RACECD='002008010501'"));
    // Equal counts could hide the runners of another race with a field of the same size, so the
    // race code of each record is checked too.
    for (int i = 0; i < nine.size(); ++i) EXPECT_EQ(FIELD(nine[i], RACECD), "002008010501");
    // An unknown key filters nothing. The expected number is the whole table, so this also relies
    // on the sample having no runner before 5 January 2008.
    Records<_tagRACERHREC> any(get_race22cmd("negahi+>>I=20080105&&ZZ=1"));
    ASSERT_TRUE(any);
    EXPECT_EQ(std::to_string(any.size()), value("select count(*) from ZQSEI2"));
    // A=4 takes what the other age choices leave: rows whose NSEIGEN is none of the seven listed
    // codes, a blank included. A NULL would not be counted on the SQL side, because NOT IN is not
    // true for it.
    Records<_tagRACERHREC> age(get_race22cmd("negahi+>>I=20080105&&A=4"));
    ASSERT_TRUE(age);
    EXPECT_EQ(std::to_string(age.size()),
              value("select count(*) from ZQSEI2 where NSEIGEN not in ('1','5','2','6','3','7','8')"));
}

// ---------------------------------------------------------------------------
// The race condition block.

#include "tflogic/cross.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"

// The block text is compared to the character, uneven spaces and parentheses included. A change of
// wording in conv_racecmd fails here even if it selects the same races.
TEST_F(LogicRaceSearch, BlockTextsAsWritten) {
    // The order of the clauses does not follow the order of the keys: the first two cases differ
    // in key order and in a repeated B=1, yet give one text. MO=1 turns the period into its
    // months, so 1 November 2007 to 28 February 2008 becomes 11, 12, 1 and 2.
    struct Case {
        // Bounds may come reversed: WF=500&WT=200 gives '000200' to '000500', and NBF=12&NBT=3
        // gives '03' to '12'. The zeros in front matter because the text compares strings, and
        // '1000' would sort before '200'. Keys whose value selects nothing special, such as A=9 or
        // L=0, leave no clause.
        const char* condition;
        // A race name is a prefix search unless it ends in a slash: RNM=O'B|x/ binds O'B|x with no
        // wildcard. RNM=1% binds 1!%%, where !% is the typed percent sign and the last % the
        // wildcard; the ESCAPE clause appears only when a typed character needs it.
        const char* text;
        // 0x10 marks a race block. The TK case has 0x30, because its text also tests columns of
        // the runner rows in ZQSEI2.
        int flags;
    } cases[] = {
        {"TF=20080101&TT=20081231&P=04&P=05&B=1",
         "(((ZQSEI1.NEGAHI)>=20080101 AND (ZQSEI1.NEGAHI)<=20081231) AND (((ZQSEI1.BASYOCD)='04') OR "
         "((ZQSEI1.BASYOCD)='05')) AND ((((ZQSEI1.HIRSYO)='0') AND ((ZQSEI1.SHIBADA)='1'))))",
         0x10},
        {"B=1&TF=20080101&TT=20081231&P=05&P=04&B=1",
         "(((ZQSEI1.NEGAHI)>=20080101 AND (ZQSEI1.NEGAHI)<=20081231) AND (((ZQSEI1.BASYOCD)='04') OR "
         "((ZQSEI1.BASYOCD)='05')) AND ((((ZQSEI1.HIRSYO)='0') AND ((ZQSEI1.SHIBADA)='1'))))",
         0x10},
        {"TF=20080101&TT=20081231&P=12", "(((ZQSEI1.NEGAHI)>=20080101 AND (ZQSEI1.NEGAHI)<=20081231) AND "
                                         "(((ZQSEI1.BASYOCD)>='10')))", 0x10},
        {"TF=20071101&TT=20080228&MO=1&R=13",
         "(((ZQSEI1.NEGAHI)>=20071101 AND (ZQSEI1.NEGAHI)<=20080228) AND ( ZQSEI1.GA IN (11,12,1,2) ) AND "
         "((ZQSEI1.RACE)>='09'AND(ZQSEI1.RACE)<='11'))",
         0x10},
        {"TF=1&TT=2&R=0&MLG=0&RRR=1&C=7:12", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND (((ZQSEI1.COURSE)='7') "
                                              "OR ((ZQSEI1.COURSE)>='9')))", 0x10},
        {"TF=1&TT=2&WF=500&WT=200",
         "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((Mid((ZQSEI1.THAI1), 3, 6)>='000200' AND "
         "Mid((ZQSEI1.THAI1), 3, 6)<='000500') OR (Mid((ZQSEI1.THAI2), 3, 6)>='000200' AND Mid((ZQSEI1.THAI2), 3, "
         "6)<='000500') OR (Mid((ZQSEI1.THAI3), 3, 6)>='000200' AND Mid((ZQSEI1.THAI3), 3, 6)<='000500')))",
         0x10},
        // The race name is a bound pattern: the text holds a marker, the
        // value follows on its own line.
        {"TF=1&TT=2&RNM=ダービー", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((ZQSEI1.TOKU15) Like ?))\n? ダービー%",
         0x10},
        {"TF=1&TT=2&RNM=O'B|x/", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((ZQSEI1.TOKU15) Like ?))\n? O'B|x",
         0x10},
        {"TF=1&TT=2&RNM=1%", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((ZQSEI1.TOKU15) Like ? ESCAPE "
                             "'!'))\n? 1!%%", 0x10},
        {"TF=1&TT=2&TK=3:1", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((((ZQSEI2.TUKA1)>=40)OR((ZQSEI2.TUKA2)"
                             ">=40)OR((ZQSEI2.TUKA3)>=40)OR((ZQSEI2.TUKA4)>=40)) OR ((ZQSEI2.CYAKFUK)='32')))", 0x30},
        {"TF=1&TT=2&A=2:9", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND (((ZQSEI1.JYONS)<>' ' AND "
                            "((ZQSEI1.JYONS) IN ('1'))) OR ((ZQSEI1.JYONS)=' ' AND ((ZQSEI1.NSEIGEN) IN ('2','6')))))",
         0x10},
        {"TF=1&TT=2&A=9&L=0&DF=1200", "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2))", 0x10},
        {"TF=1&TT=2&L=6:9&BBH=2&ts=12&NBF=12&NBT=3",
         "(((ZQSEI1.NEGAHI)>=1 AND (ZQSEI1.NEGAHI)<=2) AND ((((ZQSEI1.JYOKEN1)='00004')AND((ZQSEI1.GRADE)=' ')) OR "
         "(((ZQSEI1.GRADE)='0')OR((ZQSEI1.GRADE)='3'))) AND ((ZQSEI1.BEBAHNCD) IN ('02')) AND ((ZQSEI1.TOSU)=12) AND "
         "(((ZQSEI1.RACE)>='03') AND ((ZQSEI1.RACE)<='12')))",
         0x10},
        {"KF=0020080101&KT=0020080201&R=14",
         "(((((ZQSEI1.RACECD)>='002008010100' AND (ZQSEI1.RACECD)<='002008133199') AND ((Mid(ZQSEI1.RACECD,3,4)+(ZQSEI1.KAI)"
         "+(ZQSEI1.KAISAI)>=20080101) AND (Mid(ZQSEI1.RACECD,3,4)+(ZQSEI1.KAI)+(ZQSEI1.KAISAI)<=20080201) )) AND "
         "((ZQSEI1.RACE)>='10'AND(ZQSEI1.RACE)<='12')))",
         0x10},
    };
    for (const Case& c : cases) {
        Records<char> b(conv_racecmd(c.condition));
        ASSERT_TRUE(b) << c.condition;
        EXPECT_EQ(scmd_flags(b.p), c.flags) << c.condition;
        std::string shown = scmd_text(b.p);
        // With the values appended in order, one comparison covers the wording, the number of
        // values and their sequence.
        for (const std::string& v : scmd_values(b.p)) shown += "\n? " + v;
        EXPECT_EQ(shown, c.text) << c.condition;
    }
    // Each condition lacks a partner key or a period, or has a number too large for 32 bits. The
    // whole condition is then refused with null; the bad key is not just dropped, which would
    // widen the search.
    for (const char* bad : {"", "TF=1", "KF=0020080101", "N=x", "B=1", "TF=1&TT=2&WF=1&WT=99999999999"})
        EXPECT_EQ(conv_racecmd(bad), nullptr) << bad;
}

// One block feeds three functions: get_race2cmd_sp1 returns the races, get_race2cmd_sp2 their
// runners, and get_race2cmd_count the number of those runners, not of the races.
TEST_F(LogicRaceSearch, BlocksFetchWhatSqlSelects) {
    // R=13 means something else here than in the plain search: a block takes races 09 to 11, while
    // get_race2cmd_nk finds only the eleventh race of each sample day.
    struct Case {
        std::string condition, where;
    } cases[] = {
        {"TF=20080105&TT=20080106", "1=1"},
        {"TF=20080105&TT=20080106&R=13", "substr(RACECD,11,2) between '09' and '11'"},
        {"TF=20080105&TT=20080106&L=6:9", "JYOKEN1='00004' and GRADE in ('0','3',' ')"},
        {"TF=20080105&TT=20080106&WF=400&WT=600",
         "(CAST(substr(THAI1,3,6) AS INTEGER) between 400 and 600 or CAST(substr(THAI2,3,6) AS INTEGER) between "
         "400 and 600 or CAST(substr(THAI3,3,6) AS INTEGER) between 400 and 600)"},
        {"KF=0020080102&KT=0020080201", "RACECD like '0020080106%'"},
    };
    for (const Case& c : cases) {
        Records<char> b(conv_racecmd(c.condition.c_str()));
        ASSERT_TRUE(b) << c.condition;
        Records<_tagRACERMREC> r(get_race2cmd_sp1(b.p));
        ASSERT_TRUE(r) << c.condition;
        auto got = codes(r.p);
        // The block search returns later races of a day first, while sql_codes is ascending, so
        // the codes are sorted before they are compared. The order itself is tested after the
        // loop.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sql_codes(c.where)) << c.condition;
        Records<_tagRACERHREC> runners(get_race2cmd_sp2(b.p, 1));
        ASSERT_TRUE(runners) << c.condition;
        // The subquery picks the races and the outer query counts runner rows, so no join can
        // count a runner twice on the expected side.
        std::string count = value("select count(*) from ZQSEI2 where RACECD in (select RACECD from ZQSEI1 where " +
                                  c.where + ")");
        EXPECT_EQ(std::to_string(runners.size()), count) << c.condition;
        EXPECT_EQ(std::to_string(get_race2cmd_count(b.p)), count) << c.condition;
    }
    // Order: date ascending, racecourse and race number descending; the
    // winner as the runner rows hold it.
    Records<char> day(conv_racecmd("TF=20080105&TT=20080105"));
    Records<_tagRACERMREC> races(get_race2cmd_sp1(day.p));
    ASSERT_EQ(races.size(), 12);
    EXPECT_EQ(FIELD(races[0], RACECD), "002008010512");
    // The winner is the runner row with CYAKJUN '01'. Exactly one is required, since a dead heat
    // would leave open which horse the race record should show.
    auto w = rows("select UMACD, KBAMEI from ZQSEI2 where RACECD='002008010512' and CYAKJUN='01'");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(FIELD(races[0], W_UMACD), w[0][0].value_or(""));
}

// The codes of a graded-race name are read back from ZQSEI1GCODE into the
// searches' SQL: an IN list of literals (the race block) and a query
// command (the plain search). A code written there directly, past
// registration, that is no race code names no race and widens nothing.
TEST_F(LogicRaceSearch, AGradedRaceCodeThatIsNoRaceCodeFindsNothingMore) {
    std::string gcode = value("select GCODE from ZQSEI1GCODE where RACECD='002008010611'");
    auto row = rows("select TOKU15, GRADE from ZQSEI1GCODE where RACECD='000000000000' and GCODE='" + gcode + "'");
    ASSERT_EQ(row.size(), 1u);
    const std::string name = row[0][0].value_or(""), grade = row[0][1].value_or(" ");
    const std::string by_name = "N=" + name + "&G=" + grade;
    const std::vector<std::string> want{"002008010611"};
    // Quotes that close the literal; a command's own separator and OR item.
    for (std::string hostile : {"')OR(1)OR(' ", "00&race+O=01"}) {
        SCOPED_TRACE(hostile);
        std::string literal;
        // Quotes are doubled only for the INSERT below, so the table ends up holding the text
        // exactly as listed.
        for (char c : hostile) literal += c == '\'' ? "''" : std::string(1, c);
        // Clears the row that the previous pass added, but keeps the name row and the true race,
        // so every pass starts from the same state.
        exec("delete from ZQSEI1GCODE where GCODE='" + gcode + "' and RACECD<>'000000000000' and RACECD<>'" +
             want[0] + "'");
        exec("insert into ZQSEI1GCODE (RACECD,GRADE,GCODE,TOKU15) values ('" + literal + "','" + grade + "','" +
             gcode + "','" + name + "')");
        // Proves that the odd row is really stored beside the true one. Without this, the single
        // results below could also come from an insert that did not take effect.
        ASSERT_EQ(value("select count(*) from ZQSEI1GCODE where GCODE='" + gcode + "' and RACECD<>'000000000000'"),
                  "2");

        Records<_tagRACECODEREC> list(get_racename_list(name.c_str(), grade[0]));
        ASSERT_TRUE(list);
        EXPECT_EQ(list.size(), 1);
        // The EXPECT above does not end the test, so list[0] is read only when there is a record.
        if (list.size() > 0) {
            EXPECT_EQ(FIELD(list[0], RACECD), want[0]);
        }

        Records<char> block(conv_racecmd(by_name.c_str()));
        ASSERT_TRUE(block);
        // The odd code must be gone from the IN list itself, so the text is checked before the
        // block is run.
        EXPECT_EQ(std::string(scmd_text(block.p)), "(((ZQSEI1.RACECD) IN ('002008010611')))");
        Records<_tagRACERMREC> races(get_race2cmd_sp1(block.p));
        ASSERT_TRUE(races);
        EXPECT_EQ(codes(races.p), want);

        Records<_tagRACERMREC> plain(get_race2cmd_nk(by_name.c_str()));
        ASSERT_TRUE(plain);
        EXPECT_EQ(codes(plain.p), want);
    }
}

TEST_F(LogicRaceSearch, BlockMendsAndEntityJoins) {
    // A race without a winner row keeps a blank winner block.
    exec("update ZQSEI2 set CYAKJUN='02' where RACECD='002008010512' and CYAKJUN='01'");
    // In a block R=12 is the twelfth race alone, unlike 13 and 14, which stand for ranges. With
    // the update above, this is the race that has no winner row.
    Records<char> day(conv_racecmd("TF=20080105&TT=20080105&R=12"));
    Records<_tagRACERMREC> races(get_race2cmd_sp1(day.p));
    ASSERT_TRUE(races);
    ASSERT_EQ(races.size(), 1);
    // Blank here means seven zero bytes, not spaces. The race itself must still be returned.
    EXPECT_EQ(FIELD(races[0], W_UMACD), std::string(7, '\0'));
    // A race with two graded-race rows: its runners once each.
    exec("insert into ZQSEI1GCODE (RACECD,GRADE,GCODE,TOKU15) values ('002008010611','2','999999','x')");
    Records<char> graded(conv_racecmd("TF=20080106&TT=20080106&R=11"));
    std::string runners = value("select count(*) from ZQSEI2 where RACECD='002008010611'");
    // A join to ZQSEI1GCODE meets two rows for this race and would return each runner twice, so
    // both the fetch and the count must remove the repeats.
    Records<_tagRACERHREC> once(get_race2cmd_sp2(graded.p, 1));
    ASSERT_TRUE(once);
    EXPECT_EQ(std::to_string(once.size()), runners);
    EXPECT_EQ(std::to_string(get_race2cmd_count(graded.p)), runners);
    // The comparison is strict: it checks the descending order and at the same time rules out a
    // runner listed twice.
    for (int i = 1; i < once.size(); ++i) EXPECT_GT(FIELD(once[i - 1], UMABAN), FIELD(once[i], UMABAN));
    Records<char> empty(make_scmd(0x10, ""));
    EXPECT_EQ(get_race2cmd_count(empty.p), 0);
    Records<char> entity(make_scmd(0x14, ""));
    Records<_tagRACERMREC> none(get_race2cmd_sp1(entity.p));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // A statement the database refuses gives null from the fetch and -1 from the count, so callers
    // can tell it from an empty result, which counts 0.
    Records<char> refused(make_scmd(0x10, "((ZQSEI1.NOSUCH)=1)"));
    EXPECT_EQ(get_race2cmd_sp1(refused.p), nullptr);
    EXPECT_EQ(get_race2cmd_count(refused.p), -1);

    // A horse block (runner rows) joined to a race block: the horses that
    // ran those races as raced.
    Records<char> horse(conv_umacmd("S=1&UDS=1"));
    // The two texts can be joined by hand only because neither holds a marker. With bound values,
    // those would have to be passed to make_scmd as well, in the order of their markers.
    std::string joined = std::string(scmd_text(horse.p)) + " AND " + scmd_text(day.p);
    Records<char> both(make_scmd(scmd_horse | scmd_race, joined.c_str()));
    Records<_tagZQBUMAREC> horses(get_uma2cmd_sp(both.p));
    ASSERT_TRUE(horses);
    std::vector<std::string> got;
    for (int i = 0; i < horses.size(); ++i) got.push_back(FIELD(horses[i], UMACD));
    std::sort(got.begin(), got.end());
    auto w = column("select distinct ZQHORSE.UMACD from ZQHORSE join ZQSEI2 on ZQHORSE.UMACD=ZQSEI2.UMACD where "
                    "ZQSEI2.SEIBET='1' and ZQSEI2.RACECD='002008010512' order by 1");
    EXPECT_EQ(got, w);
    // Two empty lists would also be equal, so the expected one must hold at least one horse.
    EXPECT_FALSE(w.empty());

    char out[13];
    // Turns a code by meeting and day into one by date: 00, 2008, meeting 01, day 01, race 12
    // becomes 00, 2008, 01-05, race 12. The buffer needs 13 bytes, 12 for the code and one for the
    // terminator.
    EXPECT_EQ(convert_racecode(out, "002008010112"), 1);
    EXPECT_EQ(std::string(out), "002008010512");
    // Filled with 'x' so that the check below can tell zeros written by the failed call from bytes
    // left over from the one before.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(convert_racecode(out, "002008090112"), 0);
    EXPECT_EQ(std::string(out, 12), std::string(12, '\0'));
    EXPECT_EQ(convert_racecode(out, "00200'010112"), 0);
}

TEST_F(LogicRaceSearch, JoinedBlocksFetchWhatSqlSelectsInOrder) {
    // A runner row whose horse the master lacks, with an unregistered jockey:
    // the outer joins keep it wherever only runner columns are asked for.
    exec("insert into ZQSEI2 (RACECD,UMACD,UMABAN,NE,SEIBET,TOUZAI,NEGAHI,SYUBOCD,BKISYCD,BKYUSCD) values "
         "('002008010507','0999999','19',2008,'1','1',20080105,'0999999','99999','99999')");
    Records<char> days(conv_racecmd("TF=20080105&TT=20080106"));
    ASSERT_TRUE(days);
    // The expected rows come from the same outer joins that the search needs. The text ends in
    // "and ", so a condition must follow it.
    const std::string runs = "from ZQSEI1 join ZQSEI2 on ZQSEI1.RACECD=ZQSEI2.RACECD "
                             "left join ZQHORSE on ZQHORSE.UMACD=ZQSEI2.UMACD "
                             "left join ZQJOCKEY on ZQJOCKEY.BKISYCD=ZQSEI2.BKISYCD "
                             "where ZQSEI1.NEGAHI between 20080105 and 20080106 and ";
    // The added runner has SEIBET '1' and TOUZAI '1', so the first case must return it. In the
    // second, the missing masters give NULL columns, which equal nothing, and the row drops out.
    struct Case {
        const char *horse, *jockey, *where;
    } cases[] = {
        // Runner rows only (sex and affiliation as raced).
        {"S=1&UDS=1", "P=1&UDS=1", "ZQSEI2.SEIBET='1' and ZQSEI2.TOUZAI='1'"},
        // The masters' own columns.
        {"S=2", "P=2", "ZQHORSE.SEIBET='2' and ZQJOCKEY.TOUZAI='2'"},
    };
    for (const Case& c : cases) {
        Records<char> horse(conv_umacmd(c.horse)), jockey(conv_jockeycmd(c.jockey));
        ASSERT_TRUE(horse) << c.horse;
        ASSERT_TRUE(jockey) << c.jockey;
        Records<char> people(add_cmd(jockey.p, horse.p));
        Records<char> block(add_cmd(days.p, people.p));
        // add_cmd must unite the kinds of all the blocks, because the kinds tell which tables the
        // text needs.
        ASSERT_EQ(scmd_flags(block.p), scmd_race | scmd_jockey | scmd_horse);
        // Races by date, racecourse and race number descending.
        Records<_tagRACERMREC> races(get_race2cmd_sp1(block.p));
        ASSERT_TRUE(races) << c.where;
        // SELECT DISTINCT can sort only by selected columns, so date, racecourse and race number
        // are selected too; column keeps just the first, the race code.
        auto want = column(std::string("select distinct ZQSEI1.RACECD, ZQSEI1.NEGAHI, ZQSEI1.BASYOCD, ZQSEI1.RACE ") +
                           runs + c.where + " order by 2, 3 desc, 4 desc");
        EXPECT_EQ(codes(races.p), want) << c.where;
        EXPECT_GT(want.size(), 1u) << c.where;
        // Runners by date and race, horse number descending, each once.
        Records<_tagRACERHREC> runners(get_race2cmd_sp2(block.p, 1));
        ASSERT_TRUE(runners) << c.where;
        std::vector<std::string> got;
        for (int i = 0; i < runners.size(); ++i)
            got.push_back(FIELD(runners[i], RACECD) + "/" + FIELD(runners[i], UMABAN) + "/" + FIELD(runners[i], UMACD));
        // printf pads the horse number to two digits, the form the record field has, so that 5 and
        // "05" do not count as a difference.
        auto sql = column(std::string("select ZQSEI2.RACECD || '/' || printf('%02d', ZQSEI2.UMABAN) || '/' || ZQSEI2.UMACD ") + runs +
                          c.where + " order by ZQSEI2.NEGAHI, ZQSEI2.RACECD, ZQSEI2.UMABAN desc");
        EXPECT_EQ(got, sql) << c.where;
        EXPECT_EQ(get_race2cmd_count(block.p), static_cast<int>(sql.size())) << c.where;
    }
    // The runner without masters is found by its runner columns, its master
    // columns blank.
    Records<char> horse(conv_umacmd("S=1&UDS=1"));
    Records<char> block(add_cmd(days.p, horse.p));
    Records<_tagRACERHREC> runners(get_race2cmd_sp2(block.p, 1));
    ASSERT_TRUE(runners);
    int orphans = 0;
    for (int i = 0; i < runners.size(); ++i) {
        if (FIELD(runners[i], UMACD) != "0999999") continue;
        ++orphans;
        EXPECT_EQ(FIELD(runners[i], RACECD), "002008010507");
        // The name may be filled with spaces or with zero bytes. The length 2 is needed because
        // the zero byte would otherwise end the literal and leave only the space in the set.
        EXPECT_EQ(FIELD(runners[i], FNAME).find_first_not_of(std::string(" \0", 2)), std::string::npos);
    }
    EXPECT_EQ(orphans, 1);
}
