// The conversions: pure functions as tables of cases, today under a fixed
// clock, and the code-table texts over a real database holding known codes.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "core_world.h"
#include "odbc/odbc.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/code_table.h"
#include "win/clock.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"

namespace {

using uchar = unsigned char;

// A writable copy of a field text.
struct F {
    // The text is taken by value and moved in, so neither a literal nor a caller's string is
    // reached by a conversion that writes into its argument.
    explicit F(std::string t) : s(std::move(t)) {}
    // The pointer goes into s and is good only while this object lives. A temporary such as
    // F("05") lasts to the end of the full expression, which covers the call it is passed to;
    // storing the pointer for later would leave it dangling.
    operator uchar*() { return reinterpret_cast<uchar*>(s.data()); }
    std::string s;
};

TEST(KUtilNumbers, FieldsReadTheirLeadingDigitsWithinTheirWidth) {
    EXPECT_EQ(KUtil::getnum('7'), 7);
    EXPECT_EQ(KUtil::getnum(' '), 0);
    EXPECT_EQ(KUtil::getnum('x'), 0);
    struct Case {
        const char* field;
        // num is what getnum gives for the first n characters and pm what getnumpm gives for the
        // same ones; the two differ once a sign stands in front.
        int n, num, pm;
    };
    // Reading stops at the first non-digit, so "12a4" is 12, and a leading blank already stops it,
    // so " 12" is 0 in both. getnumpm takes a sign in the first place and passes over a blank
    // after it: "- 5" is -5, where getnum gives 0.
    const Case cases[] = {
        {"12a4", 4, 12, 12}, {" 12", 3, 0, 0},    {"1234", 2, 12, 12}, {"99", 0, 0, 0},
        {"-12", 3, 12 * 0, -12}, {"+ 5", 3, 0, 5}, {"- 5", 3, 0, -5}, {"-1x", 3, 0, -1},
        {"105", 3, 105, 105}, {"    ", 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KUtil::getnum(F(c.field), c.n), c.num) << c.field;
        EXPECT_EQ(KUtil::getnumpm(F(c.field), c.n), c.pm) << c.field;
    }
    EXPECT_EQ(KUtil::getnumstr(-42), "-42");
    EXPECT_EQ(KUtil::getseisekistring(F("0001000200030004"), 16), "   1-   2-   3-   4");
    // The width is split into four equal fields, here two characters each: "12", " 3", "  " and "1
    // ". The second reads as 0 because of its leading blank, and the x lies beyond the width of 8.
    EXPECT_EQ(KUtil::getseisekistring(F("12 3  1 x"), 8), "  12-   0-   0-   1");
}

TEST(KUtilNumbers, FullWidthAndCircledNumbers) {
    // One digit becomes a full-width character, two digits stay half-width, and a number outside 0
    // to 99 has no text.
    const std::pair<int, const char*> zen[] = {{0, "０"}, {7, "７"}, {12, "12"}, {99, "99"}, {100, ""}, {-1, ""}};
    for (auto [n, text] : zen) {
        EXPECT_EQ(KUtil::getzennum(n), text) << n;
        EXPECT_EQ(KUtil::getage(n), text) << n;
    }
    // The field form wants a digit in both places: "05" is 5, but " 5" and "1 " give no text. The
    // circled form below is looser and takes " 7" as 7.
    const std::pair<const char*, const char*> zenf[] = {{"05", "５"}, {"15", "15"}, {" 5", ""}, {"0x", ""}, {"1 ", ""}};
    for (auto [f, text] : zenf) {
        EXPECT_EQ(KUtil::getzennum(F(f)), text) << f;
        EXPECT_EQ(KUtil::getage(F(f)), text) << f;
    }
    const std::pair<int, const char*> maru[] = {{1, "①"}, {20, "⑳"}, {21, ""}, {0, ""}, {-3, ""}};
    for (auto [n, text] : maru) EXPECT_EQ(KUtil::getmarunum(n), text) << n;
    const std::pair<const char*, const char*> maruf[] = {{"05", "⑤"}, {" 7", "⑦"}, {"12", "⑫"}, {"21", ""}, {"00", ""}};
    for (auto [f, text] : maruf) EXPECT_EQ(KUtil::getmarunum(F(f)), text) << f;
}

TEST(KUtilDates, DateTextsOnlyForEightDigits) {
    EXPECT_EQ(KUtil::getdate(20030105), "2003年 1月 5日");
    EXPECT_EQ(KUtil::getdate(20031231), "2003年12月31日");
    EXPECT_EQ(KUtil::getdate(F("20030105")), "2003年 1月 5日");
    EXPECT_EQ(KUtil::getdate(2003015), "");
    EXPECT_EQ(KUtil::getdate(-20030105), "");
    EXPECT_EQ(KUtil::getdate(F("2003a105")), "");
    EXPECT_EQ(KUtil::getdate(F("        ")), "");
}

TEST(KUtilDates, MonthsBackPreviousDayAndDayNumbers) {
    struct Case {
        int date, months, want;
    };
    // A day the target month lacks becomes the first of the month after it: 20030331 less one
    // month would be 31 February, so it gives 20030301, while 20040329 finds its 29 February. A
    // negative count leaves the date as it is.
    const Case months[] = {
        {20030331, 1, 20030301}, {20040131, 1, 20031231}, {20030115, 13, 20011215}, {20040331, 1, 20040301},
        {20040329, 1, 20040229}, {20031231, 1, 20031201}, {20030131, 2, 20021201}, {20031231, 0, 20031231},
        {20030115, 12, 20020115}, {20030115, 24, 20010115}, {20030315, -1, 20030315},
        // Counts a theory file may hold (the parameter of item 99 as 9999997)
        // reach no year: the earliest date, before every race, and never a
        // number wrapped into some other date.
        {20080601, 24077, 20101}, {20080601, 24089, 10101}, {20080601, 24090, 10101},
        {20080601, 9999997, 10101}, {20080601, 2147483647, 10101}, {20081231, 2147483647, 10101},
        {10101, 1, 10101},
    };
    for (const Case& c : months) EXPECT_EQ(KUtil::beforemonth(c.date, c.months), c.want) << c.date << " " << c.months;
    const std::pair<int, int> days[] = {
        {20040301, 20040229}, {20030301, 20030228}, {20030101, 20021231}, {20030315, 20030314}, {20001201, 20001130},
    };
    for (auto [d, want] : days) EXPECT_EQ(KUtil::before1day(d), want) << d;
    // J_day is the Julian day number, 2451545 for 1 January 2000. getdiffday is the first date
    // minus the second, so an earlier first date gives a negative count.
    EXPECT_EQ(KUtil::J_day(20000101), 2451545);
    EXPECT_EQ(KUtil::getdiffday(20040301, 20040228), 2);
    EXPECT_EQ(KUtil::getdiffday(20030101, 20031231), -364);
}

TEST(KUtilDates, TodayAndAgesFollowTheClock) {
    // Today is pinned to 10 May 2024 while this object lives; the ages below hold for that day
    // alone.
    win::FixedClock clock(2024, 5, 10);
    EXPECT_EQ(KUtil::gettoday(), 20240510);
    EXPECT_EQ(KUtil::getcurrentyear(), 2024);
    // The birthday itself counts as reached: born 19900510 is 34 on this day, born 19900511 still
    // 33. A blank or partly non-numeric field is age 0, which the text form shows as an empty
    // string.
    const std::pair<const char*, int> ages[] = {
        {"19900510", 34}, {"19900511", 33}, {"19900509", 34}, {"        ", 0}, {"2024051x", 0},
    };
    for (auto [f, age] : ages) {
        EXPECT_EQ(KUtil::gethumanage_int(F(f), 8), age) << f;
        EXPECT_EQ(KUtil::gethumanage(F(f), 8), age ? std::to_string(age) : "") << f;
    }
}

TEST(KUtilMoney, AmountsInEachUnit) {
    struct Case {
        unsigned amount;
        int unit;
        const char* text;
    };
    // The amount is multiplied by the unit, then cut into groups of four digits. A lower group
    // keeps its zeros and an empty one is left out: 1010 at unit 10 is 10100, written 1万0100円. The
    // product must not be held in 32 bits, as 4294967295 at unit 1000 shows. Units other than 1,
    // 10 and 1000 give no text here.
    const Case cases[] = {
        {0, 1, "0円"}, {0, 10, "0円"}, {0, 1000, "0円"},
        {12345, 1, "1万2345円"}, {100050000, 1, "1億0005万円"}, {1000000000, 1, "10億円"},
        {4294967295u, 1, "42億9496万7295円"}, {7, 1, "7円"},
        {12345, 1000, "1234万5000円"}, {150, 1000, "15万円"}, {12305, 1000, "1230万5000円"},
        {1234567, 1000, "12億3456万7000円"}, {4294967295u, 1000, "42949億6729万5000円"},
        {12345, 10, "12万3450円"}, {5, 10, "50円"}, {150000, 10, "150万円"}, {1010, 10, "1万0100円"},
        {1000000000, 10, "100億円"}, {1234567000, 10, "123億4567万円"},
        {12345, 100, ""}, {12345, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KUtil::getyen(c.amount, c.unit), c.text) << c.amount << " " << c.unit;
    // Leading blanks are passed over here, unlike in getnum, where " 12" reads as 0. A letter
    // still ends the number, and a blank field is zero yen.
    EXPECT_EQ(KUtil::getyen(F("  12345"), 7, 1), "1万2345円");
    EXPECT_EQ(KUtil::getyen(F("12a45"), 5, 1), "12円");
    EXPECT_EQ(KUtil::getyen(F("     "), 5, 10), "0円");
    EXPECT_EQ(KUtil::getyen(F("123456"), 3, 1), "123円");
}

TEST(KUtilMoney, RealAmountsWithTheLargerUnits) {
    // The double form goes on to 兆 and 京, where the integer form stays at 億 (42949億). 京 is the
    // largest unit, so 1e20 is written as 10000京円.
    const std::pair<double, const char*> cases[] = {
        {0, "0円"}, {1e16, "1京円"}, {1e12, "1兆円"}, {123456789, "1億2345万6789円"},
        {12345, "1万2345円"}, {1234567890123456.0, "1234兆5678億9012万3456円"}, {1e20, "10000京円"},
    };
    for (auto [v, text] : cases) EXPECT_EQ(KUtil::getyen(v), text) << v;
}

TEST(KUtilCodes, BuiltInTables) {
    struct Case {
        std::string (*fn)(uchar);
        uchar code;
        const char* text;
    };
    // A code outside its table gives an empty text on either side: '/' is the character just
    // before '0', so it checks the lower end of the range.
    const Case cases[] = {
        {KUtil::getseibetu, '0', "牡"}, {KUtil::getseibetu, '2', "ｾﾝ"}, {KUtil::getseibetu, '3', ""},
        {KUtil::getbaba, '3', "不"},    {KUtil::getbaba, ' ', ""},      {KUtil::getlr, '2', "直"},
        {KUtil::getpace, '0', "Ｈ"},    {KUtil::getweather, '6', "小雪"}, {KUtil::getweather, '7', ""},
        {KUtil::getcourse, '5', "A2"},  {KUtil::getcourse, '6', "E"},   {KUtil::getuchi, '6', "内→外"},
        {KUtil::getp4, '4', "大外"},    {KUtil::getskill, '0', ""},     {KUtil::getskill, '3', "△"},
        {KUtil::getdistprop, '2', "中"}, {KUtil::getdistprop, '/', ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.code), c.text) << c.code;
    // Only the second character decides: "x4" and "14" give the same mark, and a 4 in the first
    // place gives none.
    EXPECT_EQ(KUtil::getjkfuka2(F("x4")), "(指)");
    EXPECT_EQ(KUtil::getjkfuka2(F("14")), "(指)");
    EXPECT_EQ(KUtil::getjkfuka2(F("4 ")), "");
    EXPECT_EQ(KUtil::getsibada('1', '1'), "芝");
    // A second code of '0' wins over the turf that the first code would name.
    EXPECT_EQ(KUtil::getsibada('1', '0'), "障");
    EXPECT_EQ(KUtil::getsibada('0', '2'), "ダ");
    EXPECT_EQ(KUtil::getsibada('2', '1'), "");
    const std::pair<int, const char*> sh[] = {{3, "(父)"}, {40, "(地)"}, {20, "(外)"}, {41, "[地]"}, {27, "[外]"}, {4, ""}};
    for (auto [c, text] : sh) EXPECT_EQ(KUtil::getshtype(c), text) << c;
    const std::pair<uchar, const char*> jouken[] = {{'0', "障害"}, {'1', "３歳"}, {'9', "障害５歳上"}, {'C', "５歳"}, {'D', ""}};
    for (auto [c, text] : jouken) EXPECT_EQ(KUtil::getjouken(c), text) << c;
    // The year shifts the age by one from 2001 on: code '1' is ３歳 in 2000 and ２歳 in 2001. The form
    // without a year keeps the older reading.
    EXPECT_EQ(KUtil::getjouken('1', 2001), "２歳");
    EXPECT_EQ(KUtil::getjouken('1', 2000), "３歳");
    EXPECT_EQ(KUtil::getjouken('A', 2005), "４歳上");
    // The second code turns G into Jpn when it is '1'. It has no effect on grade '3', which stays
    // JG1.
    EXPECT_EQ(KUtil::getgrade('0', '1'), "Jpn1");
    EXPECT_EQ(KUtil::getgrade('0', '0'), "G1");
    EXPECT_EQ(KUtil::getgrade('2', ' '), "G3");
    EXPECT_EQ(KUtil::getgrade('3', '1'), "JG1");
    EXPECT_EQ(KUtil::getgrade('6', '0'), "");
    EXPECT_EQ(KUtil::getplace(F("02"), false), "中京");
    // The short form is a name of its own and not the first character of the long one: 中京 shortens
    // to 名. These answers need no database, unlike those of KUtilCodeTable below.
    EXPECT_EQ(KUtil::getplace(F("02"), true), "名");
    EXPECT_EQ(KUtil::getplace(F("0x"), false), "");
    EXPECT_EQ(KUtil::getstableplace('2', F("05"), true), "美浦南");
    EXPECT_EQ(KUtil::getstableplace('2', F("05"), false), "南");
    // For codes '9' and '0' the place field supplies the text; for '2' above, the field plays no
    // part in what is shown.
    EXPECT_EQ(KUtil::getstableplace('9', F("05"), false), "中山");
    EXPECT_EQ(KUtil::getstableplace('0', F("05"), true), "中山");
}

TEST(KUtilCodes, MarginsAndCourseSections) {
    // The field holds whole lengths and the second code the fraction or a word: "01" with '4' is 1
    // 1/4, and a blank field with '3' is 1/2 alone. An unknown code such as 'x' leaves just the
    // whole number.
    const std::tuple<const char*, uchar, const char*> margins[] = {
        {"  ", '3', "1/2"}, {"01", '4', "1 1/4"}, {"01", '3', "1 1/2"}, {"12", '6', "12"}, {"0 ", '0', "ﾊﾅ"},
        {"  ", '1', "ｱﾀﾏ"}, {"02", '7', "2大"}, {"  ", '8', "同"}, {"03", '5', "3 3/4"}, {"02", 'x', "2"},
    };
    for (auto [f, kind, text] : margins) EXPECT_EQ(KUtil::getchakusa(F(f), kind), text) << f << kind;
    EXPECT_EQ(KUtil::gettukamidashi('3', F("02")), "逆１周２角");
    EXPECT_EQ(KUtil::gettukamidashi('0', F("13")), "大いけ垣");
    EXPECT_EQ(KUtil::gettukamidashi('4', F("14")), "右");
    EXPECT_EQ(KUtil::gettukamidashi('1', F("06")), "逆ﾊﾞﾝｹｯﾄ");
}

TEST(KUtilRace, ClassRanksAndNames) {
    // Ranks sort by size: a plain class is its own number (500), special classes lie from 60000
    // up, and a grade lies above those. Grade '0' ranks over '5', 65006 against 65001, though the
    // class code is the same.
    EXPECT_EQ(KUtil::getclassnum('0', F("005"), 3), 65006);
    EXPECT_EQ(KUtil::getclassnum('5', F("005"), 3), 65001);
    EXPECT_EQ(KUtil::getclassnum(' ', F("004"), 3), 64000);
    EXPECT_EQ(KUtil::getclassnum(' ', F("-05"), 3), 60005);
    EXPECT_EQ(KUtil::getclassnum(' ', F("500"), 3), 500);
    bool basic = true;
    // The code counts tenths of 万, so 500 is 50万 and 1005 is 100.5万. The flag comes back false for
    // such a money class, and a null pointer is accepted when the caller does not need it.
    EXPECT_EQ(KUtil::getclass(F("500"), 3, true, &basic), "50万下");
    EXPECT_FALSE(basic);
    EXPECT_EQ(KUtil::getclass(F("1005"), 4, true, nullptr), "100.5万下");
    EXPECT_EQ(KUtil::getclass(F("1005"), 4, false, nullptr), "100.5");

    bool exists = false;
    // カップ shortens to Ｃ and ステークス to Ｓ after the trailing blanks are cut, but only behind some
    // other text: a name that is nothing but the word stays whole.
    const std::tuple<const char*, bool, const char*> names[] = {
        {"ジャパンカップ      ", true, "ジャパンＣ"}, {"ジャパンカップ", false, "ジャパンカップ"},
        {"カップ    ", true, "カップ"}, {"ステークス", true, "ステークス"}, {"ＡＢステークス", true, "ＡＢＳ"},
        // The last six bytes spell カップ only across a character boundary.
        {"ア\x88カップ", true, "ア\x88カップ"},
    };
    for (auto [n, shorten, text] : names) {
        std::string s = n;
        EXPECT_EQ(KUtil::getracename('1', F(s), static_cast<int>(s.size()), shorten, &exists), text) << n;
        EXPECT_TRUE(exists);
    }
    // A blank name falls back to the text of the condition code and reports that no name exists.
    // The forms with a year field pass it on, so the same blank name is ２歳 for 2005 and ３歳 for
    // 1999.
    EXPECT_EQ(KUtil::getracename('1', F("      "), 6, true, &exists), "３歳");
    EXPECT_FALSE(exists);
    EXPECT_EQ(KUtil::getracename(F("2005"), '1', F("      "), 6, true, nullptr), "２歳");
    EXPECT_EQ(KUtil::getracename(F("1999"), '1', F("      "), 6, true, nullptr), "３歳");
    EXPECT_EQ(KUtil::getracename(F("2005"), '1', F("青葉カップ"), 10, true, &exists), "青葉Ｃ");
    EXPECT_TRUE(exists);
    EXPECT_EQ(KUtil::delendspc(F("ab  "), 4), "ab");
    // Only half-width blanks are cut from the end; the full-width one stops the cut, so four of
    // the six bytes remain.
    EXPECT_EQ(KUtil::delendspc(F("ａ　  "), 6), "ａ　");
    EXPECT_EQ(KUtil::delendspc(F("    "), 4), "");
}

TEST(KUtilRace, RunningStyles) {
    struct Case {
        int n;
        uchar c[4];
        int want;
    };
    // Style 1 to 4 runs from the front to the rear, and 0 means the corners cannot be judged. For
    // the rear style each of the last three corners must lie far enough back: with 18 runners 14,
    // 14, 15 gives 4, but 13, 14, 15 gives 3. A first corner of 29 or 69 gives 0, while 41 is
    // accepted.
    const Case cases[] = {
        {10, {3, 1, 1, 1}, 1}, {10, {5, 2, 2, 2}, 2},  {10, {29, 1, 1, 1}, 0}, {10, {69, 1, 1, 1}, 0},
        {10, {41, 1, 1, 1}, 1}, {10, {5, 6, 6, 6}, 3}, {10, {5, 9, 9, 9}, 4},  {10, {5, 9, 9, 5}, 3},
        {5, {2, 5, 5, 5}, 4},   {5, {2, 4, 5, 5}, 3},  {5, {2, 2, 2, 2}, 2},   {13, {9, 4, 4, 4}, 2},
        {18, {9, 13, 14, 15}, 3}, {18, {9, 14, 14, 15}, 4},
        // Without the first corner only the last two count.
        {10, {0, 9, 1, 1}, 1}, {10, {0, 9, 3, 3}, 2}, {10, {0, 1, 9, 9}, 4}, {10, {0, 1, 7, 9}, 3},
        {5, {0, 1, 5, 5}, 4},
    };
    for (const Case& c : cases) {
        // The cases are const and the function takes a writable array, so each row is copied
        // first.
        uchar corners[4] = {c.c[0], c.c[1], c.c[2], c.c[3]};
        EXPECT_EQ(KUtil::getkyakushitsu(c.n, corners), c.want) << c.n << " " << int(c.c[0]) << "," << int(c.c[1])
                                                                << "," << int(c.c[2]) << "," << int(c.c[3]);
    }
    uchar two[4][2] = {{'0', '3'}, {'0', '1'}, {'0', '1'}, {'0', '1'}};
    EXPECT_EQ(KUtil::getkyakushitsu(10, two), 1);
    // Blank digit pairs count as 0, so this is the case without a first corner: third place of 10
    // in the last two gives 2, as in the row {0, 9, 3, 3}.
    uchar blank[4][2] = {{' ', ' '}, {' ', ' '}, {'0', '3'}, {'0', '3'}};
    EXPECT_EQ(KUtil::getkyakushitsu(10, blank), 2);
}

TEST(KUtilConvstr, KeywordsAreNormalised) {
    struct Case {
        const char* in;
        bool fullwidth;
        const char* out;
        bool kanji;
    };
    // A voicing mark joins the kana before it, or is dropped when no such kana exists: ｱﾞ becomes
    // ア. With fullwidth set, half-width letters are widened and blanks removed, but * and ? stay
    // half-width either way. For む the shift to katakana must step over 0x7F, which is no CP932
    // trail byte. A lead byte without its trail is dropped.
    const Case cases[] = {
        {"ｶﾞ", false, "ガ", false},       {"ﾊﾟﾋﾟ", false, "パピ", false},  {"ｱﾞ", false, "ア", false},
        {"ｳﾞｨ", false, "ヴィ", false},    {"ﾊﾞ", true, "バ", false},       {"ｻﾟ", false, "サ", false},
        {"ひらがな", true, "ヒラガナ", false}, {"む", false, "ム", false},  {"ＡＢＣ", true, "ａｂｃ", false},
        {"ＡＢＣ", false, "ａｂｃ", false}, {"A 1", true, "ａ１", false},  {"A 1", false, "A 1", false},
        {"ＡＢ　ＣＤ", true, "ａｂｃｄ", false}, {"ＡＢ　ＣＤ", false, "ａｂ　ｃｄ", false},
        {"＊？", false, "*?", false},       {"*x?", true, "*ｘ?", false},   {"ア\x83", false, "ア", false},
        {"馬", true, "馬", true},           {"ウマ馬", false, "ウマ馬", false}, {"ΑΒ", true, "αβ", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the check.
        bool kanji = !c.kanji;
        EXPECT_EQ(KUtil::convstr(c.in, kanji, c.fullwidth), c.out) << c.in;
        EXPECT_EQ(kanji, c.kanji) << c.in;
    }
}

// The code-table texts over a real database holding known codes.
class KUtilCodeTable : public ::testing::Test {
protected:
    // The order matters: the database has to be open before exec can use its connection, and the
    // rows must be in place before the code table is loaded again. A failed ASSERT directly in
    // here keeps the test body from running.
    void SetUp() override {
        root_ = coretest::world_copy("core-kutil");
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        // The code files' tables hold the test's codes alone, not the sample's.
        for (const char* t : {"ZQBASYO", "ZQJYOKEN", "ZQJYOHUKA", "ZQUMAKI", "ZQKEIRO", "ZQKESSYU", "ZQSANTI"})
            exec(std::string("delete from ") + t);
        exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('05', '中山')");
        exec("insert into ZQBASYO (BASYOCD, NAIYO) values ('30', '門別')");
        exec("insert into ZQJYOKEN (JYOKEN, NAIYO) values ('00001', '新馬')");
        exec("insert into ZQJYOKEN (JYOKEN, NAIYO) values ('00004', 'オープン')");
        exec("insert into ZQKESSYU (BKESYCD, NAIYO) values ('01', 'サラ')");
        exec("insert into ZQUMAKI (UMAKICD, NAIYO) values ('01', 'あいうえおかきくけこ')");
        exec("insert into ZQUMAKI (UMAKICD, NAIYO) values ('02', '(地)')");
        exec("insert into ZQSANTI (SANTICD, NAIYO) values ('001', '日高')");
        // Opening the context already loaded the table from the sample rows, so without this
        // second load the lookups would still answer from those.
        ASSERT_EQ(init_code_table(), 0);
    }
    // A failed ASSERT returns from this helper alone; SetUp carries on, though the test is marked
    // as failed.
    void exec(const std::string& sql) {
        SQLHSTMT st = nullptr;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st)));
        EXPECT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, sql))) << sql;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        // Matters when the connection is not in autocommit: the change would otherwise stay
        // pending.
        SQLEndTran(SQL_HANDLE_DBC, get_current_hdbc(), SQL_COMMIT);
    }
    std::filesystem::path root_;
    ZOrivuDI di_;
};

TEST_F(KUtilCodeTable, TextsOfEachClass) {
    EXPECT_EQ(KUtil::getplace(F("30"), false), "門別");
    EXPECT_EQ(KUtil::getplace(F("30"), true), "門");
    // Code 31 has no row, so there is no text to shorten.
    EXPECT_EQ(KUtil::getplace(F("31"), true), "");
    EXPECT_EQ(KUtil::getblood(F("01")), "サラ");
    EXPECT_EQ(KUtil::getblood(F("  ")), "");
    EXPECT_EQ(KUtil::getblood(F("99")), "");
    // A text of 20 bytes or more does not fit the lookup buffer.
    EXPECT_EQ(KUtil::getmark(F("01")), "");
    EXPECT_EQ(KUtil::getmark(F("02")), "(地)");
    EXPECT_EQ(KUtil::getbornplace(F("001")), "日高");
    EXPECT_EQ(KUtil::getcolor(F("01")), "");
    EXPECT_EQ(KUtil::getjkfuka1(F("01")), "");
}

TEST_F(KUtilCodeTable, MeetingTexts) {
    // The field is place 05, year 2003, meeting 01 and day 03. The long form writes one digit
    // full-width and two half-width, the short form pads each number to two columns. With meeting
    // and day both 00 only the place name is left.
    EXPECT_EQ(KUtil::getkaisai(F("0520030103"), true), "１回中山３日目");
    EXPECT_EQ(KUtil::getkaisai(F("0520030103"), false), " 1中山 3");
    EXPECT_EQ(KUtil::getkaisai(F("0520031012"), true), "10回中山12日目");
    EXPECT_EQ(KUtil::getkaisai(F("0520031012"), false), "10中山12");
    EXPECT_EQ(KUtil::getkaisai(F("0520030000"), true), "中山");
    EXPECT_EQ(KUtil::getkaisai(F("3020030201"), false), " 2門別 1");
}

TEST_F(KUtilCodeTable, ClassTextsAndTheirPlace) {
    bool basic = false;
    EXPECT_EQ(KUtil::getclass(F("00001"), 5, true, &basic), "新馬");
    EXPECT_TRUE(basic);
    // The row's own text is オープン, yet OPEN is answered, and the class does not count as basic.
    EXPECT_EQ(KUtil::getclass(F("00004"), 5, true, &basic), "OPEN");
    EXPECT_FALSE(basic);
    struct Case {
        uchar grade, jpn;
        const char* code;
        bool withunit;
        const char *name, *gradetext;
    };
    // A grade fills only the grade text and the class code is then ignored. Without one, a basic
    // class such as 新馬 goes to the name; any other goes to the grade text with its unit, or to the
    // name without it: 01000 gives 100万下 or 100.
    const Case cases[] = {
        {'0', '0', "00001", true, "", "G1"},      {'1', '1', "00004", false, "", "Jpn2"},
        {' ', ' ', "00001", true, "新馬", ""},     {' ', ' ', "00004", true, "", "OPEN"},
        {' ', ' ', "00004", false, "OPEN", ""},   {' ', ' ', "01000", true, "", "100万下"},
        {' ', ' ', "01000", false, "100", ""},
    };
    for (const Case& c : cases) {
        // Both strings start filled because setclass appends to them and must keep what they
        // already hold.
        std::string name = "N", grade = "G";
        KUtil::setclass(name, grade, c.grade, c.jpn, F(c.code), 5, c.withunit);
        EXPECT_EQ(name, std::string("N") + c.name) << c.code;
        EXPECT_EQ(grade, std::string("G") + c.gradetext) << c.code;
    }
}

}  // namespace
