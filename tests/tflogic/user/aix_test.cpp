// User indexes and user marks on a user database of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "peer_process.h"
#include "query_env.h"
#include "tflogic/aix.h"
#include "userdb_env.h"
#include "zq_userdb.h"

namespace {

using logictest::Records;

// One value as four zero-terminated strings. Each array has one char more than its longest text:
// 12 for the race code, 2 for the horse number, 3 for the index number, 10 for the value.
struct AixValue {
    char RACECD[13], UMABAN[3], AIXNO[4], AIXDATA[11];
};
struct AixName {
    char AIXNO[4], AIXNAME[66];
};
// The library's bytes are read through these structs, so a size that differs must stop the build
// instead of shifting the fields.
static_assert(sizeof(AixValue) == aixdata_size && sizeof(AixName) == aixname_size);

class LogicUserIndex : public logictest::UserDbTest {
protected:
    // Binary mode keeps the "\r\n" and "\n" of a test as written. The temporary stream closes at
    // the end of its statement, so the file is complete before its path is handed out.
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream((dir_ / name), std::ios::binary) << text;
        return (dir_ / name).string();
    }
    // The value of one horse, or the record count in angle brackets when it is not exactly one:
    // "<0>" means nothing is stored.
    static std::string value(const char* no, const char* race, const char* horse) {
        Records<AixValue> v(get_aixdata(no, race, horse));
        return v.size() == 1 ? std::string(v[0].AIXDATA) : "<" + std::to_string(v.size()) + ">";
    }
};

TEST_F(LogicUserIndex, ImportAgainReplacesItsValuesAndKeepsTheRest) {
    // The first line is the index name. 05, 2026 and 010111 join to race code 052026010111 and
    // horse 3 becomes "03"; the result counts the stored lines.
    EXPECT_EQ(register_aixfile(file("a.txt", "it's mine\r\n05,2026,010111,3,Horse,12.5\r\n05,2026,010111,4,H\r\n")
                                   .c_str()),
              2);
    EXPECT_EQ(get_aixregerr(), 0);
    EXPECT_EQ(value("001", "052026010111", "03"), "12.5");
    EXPECT_EQ(value("001", "052026010111", "04"), " ");  // fewer than six fields
    // The same name finds index 001 again: horse 3 goes from 12.5 to 99, horse 4 is not in the
    // file and keeps its value, and race 010112 is new.
    EXPECT_EQ(register_aixfile(file("b.txt", "it's mine\n05,2026,010111,3,H,99\n05,2026,010112,1,H,7\n").c_str()), 2);
    EXPECT_EQ(value("001", "052026010111", "03"), "99");
    EXPECT_EQ(value("001", "052026010111", "04"), " ");
    // A null horse number asks for the whole race, in horse number order.
    Records<AixValue> race(get_aixdata("001", "052026010111", nullptr));
    ASSERT_EQ(race.size(), 2);
    EXPECT_STREQ(race[1].UMABAN, "04");
    // A new name gets the next number, 002, and its values stand apart from those of 001 for the
    // same race and horse.
    EXPECT_EQ(register_aixfile(file("c.txt", "other\n05,2026,010111,3,H,1\n").c_str()), 1);
    EXPECT_EQ(get_aixname_count(), 2);
    Records<AixName> names(get_aixnames());
    ASSERT_EQ(names.size(), 2);
    EXPECT_STREQ(names[0].AIXNO, "001");
    EXPECT_STREQ(names[0].AIXNAME, "it's mine");
    EXPECT_STREQ(names[1].AIXNO, "002");
    EXPECT_EQ(value("002", "052026010111", "03"), "1");
    // An unknown index gives an empty result, not the null of a closed database.
    Records<AixValue> none(get_aixdata("003", "052026010111", nullptr));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
}

TEST_F(LogicUserIndex, AFailingLineLeavesNothingOfTheFile) {
    ASSERT_EQ(register_aixfile(file("a.txt", "idx\n05,2026,010111,3,H,1\n").c_str()), 1);
    struct Case {
        const char* text;
        // In these cases the hundreds count the data lines after the name and the rest tells the
        // field: 221 is the second line with a bad key, 322 the third with a bad value.
        int error;
    } cases[] = {
        {"idx\n05,2026,0101110,3,H,2\n05,2026,010111,5,H,2\n", 121},  // race code of 13
        {"idx\n05,2026,010111,3,H,12345678901\n", 122},               // value of 11
        {"idx\n05,2026,010111,5,H,2\n05,2026,010111,100,H,2\n", 221},  // horse number of 3
        {"idx\n05,2026,010111,3,H,9\n05,2026,010111,5,H,2\n05,2026,010111,3,H,12345678901\n", 322},
    };
    // The last case overwrites horse 3 and adds horse 5 before its third line fails, so both
    // changes must be undone for "1" and "<0>" to hold.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(register_aixfile(file("bad.txt", k.text).c_str()), 0);
        EXPECT_EQ(get_aixregerr(), k.error);
        EXPECT_EQ(value("001", "052026010111", "03"), "1");
        EXPECT_EQ(value("001", "052026010111", "05"), "<0>");
    }
    EXPECT_EQ(register_aixfile((dir_ / "missing.txt").string().c_str()), 0);
    EXPECT_EQ(get_aixregerr(), 2);
    // A new name is kept even when its values fail.
    EXPECT_EQ(register_aixfile(file("n.txt", "new\n05,2026,0101110,3,H,2\n").c_str()), 0);
    EXPECT_EQ(get_aixregerr(), 121);
    EXPECT_EQ(get_aixname_count(), 2);
}

TEST_F(LogicUserIndex, MarksByRaceHorseAndHorseNumber) {
    // Fills the 30 bytes of a record without terminators: 12 race, 2 number, 7 horse, 1 mark, 8
    // date.
    auto mark = [](const char* race, const char* no, const char* horse, const char* date, char m) {
        _tagUEMARKREC r;
        std::memcpy(r.RACECD, race, 12), std::memcpy(r.UMABAN, no, 2), std::memcpy(r.UMACD, horse, 7);
        std::memcpy(r.NEGAHI, date, 8), r.MARK[0] = m;
        return set_userexmark(&r);
    };
    ASSERT_EQ(mark("052026010111", "03", "1234567", "20260101", 'A'), 1);
    ASSERT_EQ(mark("052026010111", "01", "7654321", "20260101", 'B'), 1);
    ASSERT_EQ(mark("052026010211", "05", "1234567", "20260102", 'C'), 1);
    ASSERT_EQ(mark("052026010111", "03", "9999999", "20991231", 'D'), 1);  // only MARK changes
    Records<_tagUEMARKREC> race(get_userexmark("052026010111", 0));
    ASSERT_EQ(race.size(), 2);
    // Number 03 was stored first but comes after 01. Its horse and date are those of the first
    // call, with the mark of the last.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&race[1]), 30), "052026010111031234567D20260101");
    Records<_tagUEMARKREC> horse(get_userexmark("1234567", 1));
    ASSERT_EQ(horse.size(), 2);
    EXPECT_EQ(horse[1].MARK[0], 'C');
    // Kind 13 finds horse number 3 and kind 19 looks for number 9, which has no mark: 10 plus the
    // number.
    Records<_tagUEMARKREC> three(get_userexmark("052026010111", 13));
    ASSERT_EQ(three.size(), 1);
    EXPECT_EQ(three[0].MARK[0], 'D');
    Records<_tagUEMARKREC> nine(get_userexmark("052026010111", 19));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine.size(), 0);
    // A kind that names no lookup gives null, unlike a lookup that finds nothing.
    for (int kind : {2, 5, 10, -1}) EXPECT_EQ(get_userexmark("052026010111", kind), nullptr) << kind;
}

TEST_F(LogicUserIndex, WithoutAUserDatabase) {
    // The import file below exists and can be read, so error 1 comes from the closed database; a
    // missing file gave 2.
    ZQB_CloseUserDB();
    EXPECT_EQ(register_aixfile(file("a.txt", "x\n").c_str()), 0);
    EXPECT_EQ(get_aixregerr(), 1);
    EXPECT_EQ(get_aixname_count(), -1);
    EXPECT_EQ(get_aixnames(), nullptr);
    EXPECT_EQ(get_aixdata("001", "052026010111", nullptr), nullptr);
    _tagUEMARKREC r{};
    EXPECT_EQ(set_userexmark(&r), 0);
    EXPECT_EQ(get_userexmark("052026010111", 0), nullptr);
}

}  // namespace
