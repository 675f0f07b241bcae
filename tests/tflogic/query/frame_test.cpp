// The fetch frame, the command builders, the code table and the years, on a
// copy of the sample world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "query_env.h"
#include "tflogic/code_table.h"
#include "tflogic/frame.h"
#include "tflogic/year.h"
#include "win/clock.h"

using logictest::Records;

namespace {

struct ListCase {
    const char* list;
    const char* field;
    int integer;
    const char* want;
};

std::string list_cmd(const ListCase& c) {
    // make_list_cmd uses up the list it is given, so it works on a writable copy and the table's
    // literal stays intact. The output starts as an empty text.
    char list[256], out[1000] = "";
    std::snprintf(list, sizeof list, "%s", c.list);
    make_list_cmd(list, c.field, c.integer, out);
    EXPECT_STREQ(list, "") << "the list is consumed";
    return out;
}

}  // namespace

// Two empty classes, so that frame and code tests run as separate groups on the same kind of
// database copy.
class LogicFrame : public logictest::QueryWorld {};
class LogicCodes : public logictest::QueryWorld {};

TEST_F(LogicFrame, ListCourseAndAgeTermsAsTheBuildersWriteThem) {
    // In a list ':' separates alternatives, '-' spans a range and '+' means "or more". In the
    // command >> is at least, << is at most and O joins with OR. "1:3+" thus reads: equal to 1, or
    // at least 3. A list with nothing between its colons writes no term.
    const ListCase lists[] = {
        {"1-3", "kyori", 0, "kyori+>>(=1&kyori+<<)=3&"},
        {"1:3+", "tosu", 1, "tosu+I(=1&tosu+>>IO)=3&"},
        {"5", "tosu", 1, "tosu+I=5&"},
        {"a", "kyusya", 0, "kyusya=a&"},
        {"a:b:c", "touzai", 0, "touzai+(=a&touzai+O=b&touzai+O)=c&"},
        {"1:2:3", "tosu", 1, "tosu+I(=1&tosu+OI=2&tosu+OI)=3&"},
        {"1-2:5-6", "kyori", 1, "kyori+>>I((=1&kyori+<<I)=2&kyori+>>IO(=5&kyori+<<I))=6&"},
        {"3+", "tosu", 1, "tosu+>>I=3&"},
        {"1+:4:7+", "tosu", 1, "tosu+>>I(=1&tosu+OI=4&tosu+>>IO)=7&"},
        {"::", "tosu", 1, ""},
    };
    for (const auto& c : lists) EXPECT_EQ(list_cmd(c), c.want) << c.list;

    // A course is a condition on two fields: 1 is hirsyo 0 with shibada 1, while 2 is hirsyo 1
    // alone. Each two-field pair needs its own brackets once alternatives are joined with OR.
    struct Course {
        const char* list;
        const char* want;
    } courses[] = {
        {"1:2", "hirsyo+((=0&shibada+)=1&hirsyo+O)=1&"},
        {"1", "hirsyo=0&shibada=1&"},
        {"2", "hirsyo=1&"},
        {"1:2:3", "hirsyo+((=0&shibada+)=1&hirsyo+O=1&hirsyo+O(=0&shibada+))=3&"},
    };
    for (const auto& c : courses) {
        char list[256], out[1000] = "";
        std::snprintf(list, sizeof list, "%s", c.list);
        make_course_cmd(list, out);
        EXPECT_STREQ(out, c.want) << c.list;
    }

    // Ages are turned into birth dates, so today is held at 1 June 2008; with the real clock the
    // expected texts would change every year.
    win::FixedClock clock(2008, 6, 1);
    struct Age {
        const char* list;
        const char* field;
        int kind;
        const char* want;
    } ages[] = {
        {"3", "seinen", 0, "seinen+F=2006&"},
        {"3:4", "seinen", 0, "seinen+F(=2006&seinen+FO)=2005&"},
        {"10+", "seinen", 0, "seinen+<<I=19999999&"},
        {"3-5", "seinen", 0, "seinen+<<I(=20069999&seinen+>>I)=20040000&"},
        {"3-5", "year", 1, "year+<<I(=2006&year+>>I)=2004&"},
        {"4", "year", 1, "year+I=2005&"},
        {"30", "senegahi", 2, "senegahi+<<I(=19780601&senegahi+>I)=19770601&"},
        {"30-32", "senegahi", 2, "senegahi+<<I(=19780601&senegahi+>I)=19750601&"},
        {"40+", "senegahi", 2, "senegahi+<<I=19680601&"},
        {"30:40", "senegahi", 2,
         "senegahi+<<I((=19780601&senegahi+>I)=19770601&senegahi+<<IO(=19680601&senegahi+>I))=19670601&"},
    };
    for (const auto& c : ages) {
        char list[256], out[1000] = "";
        std::snprintf(list, sizeof list, "%s", c.list);
        make_age_cmd(list, c.field, c.kind, out);
        EXPECT_STREQ(out, c.want) << c.list << " kind " << c.kind;
    }
}

// Replacements work on characters, not bytes: a sign inside quotes, or one that is the second byte
// of a double-byte character, must stay as it is.
TEST_F(LogicFrame, ConditionTextsKeepQuotedLiteralsAndDoubleByteCharacters) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"A&B|C", "A AND B OR C"},
        {"KBAMEI='A&B'&X=1", "KBAMEI='A&B' AND X=1"},
        {"KBAMEI='it''s|x'|Y=2", "KBAMEI='it''s|x' OR Y=2"},
        // "ポ" is 83 7C: its trail byte is the code of "|".
        {"K='\x83\x7C'|\x83\x7C&Z", "K='\x83\x7C' OR \x83\x7C AND Z"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Records<char> out(conv_andor(c.in));
        ASSERT_TRUE(out);
        EXPECT_STREQ(out.p, c.want);
        // The array's count includes the terminating zero.
        EXPECT_EQ(out.size(), static_cast<int>(std::strlen(c.want)) + 1) << "cut to the text";
    }

    // The text is changed in place, which works because each sign is replaced by exactly one
    // other: '*' by '%' and '?' by '_'.
    char wild[] = "*a?\x83\x7C*";
    conv_wildcard(wild);
    EXPECT_STREQ(wild, "%a_\x83\x7C%");

    const char* const table[] = {"NK", "NY", "A", nullptr};
    // The result is the index in a table that ends with a null pointer. Case counts, and -1 means
    // not found.
    EXPECT_EQ(find_keyword("NY", table), 1);
    EXPECT_EQ(find_keyword("ny", table), -1);
    EXPECT_EQ(find_keyword("X", table), -1);

    char out[256];
    EXPECT_STREQ(escape_quote(out, "O'Brien"), "O''Brien");
    // Each quote is doubled, also quotes that already stand in pairs, so two become four. The
    // output buffer must have room for that growth.
    EXPECT_STREQ(escape_quote(out, "\x83\x7C''"), "\x83\x7C''''");
    EXPECT_EQ(std::string(get_alljoin_from()).find(" ((ZQSIRE RIGHT JOIN (ZQHORSE RIGHT JOIN"), 0u);
}

TEST_F(LogicFrame, FrameCountsCopiesAndTellsEmptyFromFailure) {
    // A name longer than its field is cut; a number right-aligned with '0'.
    std::string name(120, 'N');
    exec("insert into ZQSMLIST (UMACD, BAMEI) values ('7', '" + name + "')");
    // Offset, width, fill character and right alignment of each column. The two columns are 3 and
    // 40 wide, which makes the 43 bytes of a record given in the spec below.
    constexpr ColumnLayout layout[] = {{0, 3, '0', 1}, {3, 40, ' ', 0}};
    FetchSpec spec{243, 43, layout, 2, "bamei+bo=a", "x", 0, nullptr};
    Records<char> one(fetch_records("umacd=7&", spec));
    ASSERT_TRUE(one);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(std::string(one.p, 43), "007" + name.substr(0, 40));

    Records<char> none(fetch_records("umacd=nobody&", spec));
    // Callers tell the two outcomes apart by the pointer: an array of size 0 means no match, null
    // means the query could not be run.
    ASSERT_TRUE(none) << "no match is an empty array";
    EXPECT_EQ(none.size(), 0);

    FetchSpec bad = spec;
    bad.query = 9999;
    EXPECT_EQ(fetch_records("", bad), nullptr) << "an unknown table is a failure";
    EXPECT_EQ(fetch_records("umacd+I=x&", spec), nullptr) << "a refused command is a failure";
}

TEST_F(LogicFrame, ListTermsSelectWhatTheirSqlSelects) {
    char list[256] = "1:3+", cmd[1000] = "";
    make_list_cmd(list, "tosu", 1, cmd);
    // The command texts were compared above; here the same kind of command runs and must count the
    // same rows as SQL written by hand. Query number 4 reads ZQSEI1.
    EXPECT_EQ(std::to_string(ZQB_reccnt(cmd, 4)),
              value("select count(*) from ZQSEI1 where (TOSU = 1 OR TOSU >= 3)"));
    char range[256] = "1200-1600:2000", cmd2[1000] = "";
    make_list_cmd(range, "kyori", 1, cmd2);
    EXPECT_EQ(std::to_string(ZQB_reccnt(cmd2, 4)),
              value("select count(*) from ZQSEI1 where (KYORI >= 1200 AND KYORI <= 1600) OR KYORI = 2000"));
    // Without this, two counts of zero would agree and show nothing.
    EXPECT_GT(ZQB_reccnt(cmd2, 4), 0);
    char course[256] = "1:2", cmd3[1000] = "";
    make_course_cmd(course, cmd3);
    EXPECT_EQ(std::to_string(ZQB_reccnt(cmd3, 4)),
              value("select count(*) from ZQSEI1 where (HIRSYO = '0' AND SHIBADA = '1') OR HIRSYO = '1'"));
}

TEST_F(LogicFrame, CommandsLongerThanTheOldBufferAreNeverCut) {
    // 170 alternatives make a statement beyond the 5000 bytes of the old
    // buffer; the last one
    // is a race that exists.
    std::string cmd = "racecd+(=000000000000&";
    // Each code is 99 and ten digits, twelve in all like a real race code, and none of them is
    // meant to exist.
    for (int i = 0; i < 170; ++i) cmd += "racecd+O=99" + std::to_string(1000000000 + i) + "&";
    std::string last = value("select max(RACECD) from ZQSEI1");
    // The one real race stands at the very end, together with the closing bracket. If the
    // statement were cut, this alternative would be lost and the count could not be 1.
    cmd += "racecd+O)=" + last + "&";
    ASSERT_GT(make_query_sql(4, cmd.c_str()).size(), 5000u);
    ASSERT_EQ(ZQB_reccnt(cmd.c_str(), 4), 1);
    FetchSpec spec{4, 12, nullptr, 0, nullptr, nullptr, ' ', nullptr};
    constexpr ColumnLayout code[] = {{0, 12, ' ', 0}};
    spec.layout = code;
    spec.columns = 1;
    Records<char> r(fetch_records(cmd.c_str(), spec));
    ASSERT_TRUE(r);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(std::string(r.p, 12), last);
}

TEST_F(LogicCodes, CodeLookupsFollowTheTablesByNumber) {
    // The sample's code files name the racecourses; two of its rows are the test's own.
    exec("delete from ZQBASYO where BASYOCD in ('00', '05')");
    exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('05', '東京')");
    exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('00', '京都')");
    exec("insert into ZQJYOKEN (JYOKEN, NAIYO) values ('00010', '５００万下  ')");
    exec("insert into ZQJYOKEN (JYOKEN, NAIYO) values ('00703', '未勝利')");
    // The tables are read into memory here, so rows inserted later are unknown until the next
    // call; that is why it is called again further down.
    ASSERT_EQ(init_code_table(), 0);
    char out[64];
    ASSERT_EQ(get_placec("05", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), value("select NAIYO from ZQBASYO where BASYOCD = '05'"));
    EXPECT_EQ(get_placen(5, out, sizeof out), 0);
    strcpy(out, "x");
    // A blank code counts as found, with an empty text, while a missing code returns -1. The "x"
    // put in before shows that the buffer is really emptied.
    EXPECT_EQ(get_placec("  ", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    strcpy(out, "x");
    EXPECT_EQ(get_placen(77, out, sizeof out), -1);
    EXPECT_STREQ(out, "") << "a missing code empties the text";
    strcpy(out, "kept");
    EXPECT_EQ(get_ncode2val(7, 5, out, sizeof out), -1);
    EXPECT_STREQ(out, "kept") << "an unknown class leaves the buffer alone";
    EXPECT_EQ(get_ccode2val(-1, "05", out, sizeof out), -1);

    // The race condition field is five wide: 00010 is the number 10.
    std::string cond = value("select NAIYO from ZQJYOKEN where CLng(JYOKEN) = 10");
    // Stops here if the database has no such row, as the comparison below would then be made with
    // a placeholder.
    ASSERT_NE(cond, "<none>");
    ASSERT_EQ(get_race_condc("00010", out, sizeof out), 0);
    // The stored text is padded with blanks and the lookup returns it without them, so the
    // expected text is trimmed the same way.
    std::string trimmed = cond;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_EQ(std::string(out), trimmed);

    // Codes 9, 10 and 100 sort by number, not by text; an 8-byte text needs 9.
    exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('100', 'ABCDEFGH')");
    exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('99', 'Z')");
    ASSERT_EQ(init_code_table(), 0);
    int n = 0;
    const CodeEntry* e = code_entries(code_place, &n);
    ASSERT_GT(n, 2);
    // Strictly ascending, so no code appears twice. Sorted as text, "100" would come before "99";
    // by number it must be last.
    for (int i = 1; i < n; ++i) EXPECT_LT(e[i - 1].code, e[i].code);
    EXPECT_EQ(e[n - 1].code, 100);
    struct Size {
        int size, rc;
        const char* text;
    } sizes[] = {{8, -1, ""}, {9, 0, "ABCDEFGH"}, {64, 0, "ABCDEFGH"}};
    for (const auto& s : sizes) {
        char buf[64] = "x";
        EXPECT_EQ(get_placen(100, buf, s.size), s.rc) << s.size;
        EXPECT_STREQ(buf, s.text) << s.size;
    }
    EXPECT_EQ(find_breed_code("no such place"), -1);
    EXPECT_EQ(term_code_table(), 7);
    // This lookup worked before the release, so the -1 shows that the loaded texts are gone.
    EXPECT_EQ(get_placen(5, out, sizeof out), -1) << "released";
}

TEST_F(LogicCodes, CodeTableFailsWholeAndRunsAsModuleRowOne) {
    // One missing table is enough to make the load fail, and the place names, whose own table is
    // intact, must then be unavailable too.
    exec("drop table ZQSANTI");
    EXPECT_EQ(init_code_table(), -1);
    char out[64];
    EXPECT_EQ(get_placen(5, out, sizeof out), -1) << "a failed load keeps no class";
    EXPECT_STREQ(db_module_table[1].name, "code");
    ASSERT_NE(db_module_table[1].init, nullptr);
    // The module's row leads to the same load, so it reports the same failure while the table is
    // missing.
    EXPECT_EQ(db_module_table[1].init(data_path().c_str()), -1);
}

TEST_F(LogicCodes, YearsAndTheirClamps) {
    // Fixes the range of years that the clamps below are measured against.
    exec("update ZQYEAR set MINYEARSEI = 1986, MAXYEARSEI = 2008");
    EXPECT_EQ(get_1st_year(), 1986);
    EXPECT_EQ(get_last_year(), 2008);
    EXPECT_EQ(get_search_min_year(0), 2008) << "none stored";
    struct Clamp {
        // Years outside 1986 to 2008 move to the nearer end and 1995 stays. Kind 7 reads back as
        // 1986 whatever was set, and setting kind -1 leaves kind 0 without a year of its own, so
        // it still gives 2008.
        int kind, year, stored_kind, want;
    } clamps[] = {{2, 1980, 2, 1986}, {2, 2030, 2, 2008}, {2, 1995, 2, 1995}, {7, 1990, 7, 1986}, {-1, 1990, 0, 2008}};
    for (const auto& c : clamps) {
        set_search_min_year(c.kind, c.year);
        EXPECT_EQ(get_search_min_year(c.stored_kind), c.want) << c.kind << " " << c.year;
    }
    // Two different years, so the lower date of a term shows which kind it came from: 2005 is kind
    // 2 and 2003 is kind 0. A term starting in 2008 uses a kind with nothing stored. The upper
    // date is the end of the last year.
    set_search_min_year(0, 2003);
    set_search_min_year(2, 2005);
    struct Term {
        int mask, flags;
        const char* want;
    } terms[] = {
        {0x04, 0x04, ""},
        {0x04, 0x05, " ((ZQSEI2.NEGAHI)>=20050101 AND (ZQSEI2.NEGAHI)<=20081231)"},
        {0x01, 0x11, ""},
        {0x20, 0x21, " ((ZQSEI2.NEGAHI)>=20030101 AND (ZQSEI2.NEGAHI)<=20081231)"},
        {0x20, 0x28, " ((ZQSEI2.NEGAHI)>=20080101 AND (ZQSEI2.NEGAHI)<=20081231)"},
    };
    for (const auto& t : terms) {
        char out[128];
        EXPECT_STREQ(make_year_term(out, t.mask, t.flags), t.want) << t.mask << " " << t.flags;
    }
    // Without a row in ZQYEAR both functions return -1, so a caller must check before using the
    // result as a year.
    exec("delete from ZQYEAR");
    EXPECT_EQ(get_1st_year(), -1);
    EXPECT_EQ(get_last_year(), -1);
}
