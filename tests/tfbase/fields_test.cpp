/*
 * Checks the helpers that read and write fixed-width fields, trim blanks and line ends, and take a
 * text apart by separator or by line. The texts hold double-byte characters whose second byte can
 * equal an ASCII letter or separator, so many cases check that such a byte is not taken for one.
 * Output buffers are often filled with a marker first, which shows a write past the given width or
 * an item left alone. The splitting functions change the text they are given, so those tests pass
 * arrays and not literals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tfbase.h"

namespace {

TEST(Fields, MuiReadsFieldsAsAtoi) {
    struct Case {
        const char* field;
        int n;
        int want;
    } cases[] = {
        {"  12", 4, 12},     {"0042", 4, 42},  {"-5 ", 3, -5},  {"+7", 2, 7},
        {"1 2", 3, 1},       {"    ", 4, 0},   {"AB", 2, 0},    {"７", 2, 0},
        {"123456", 3, 123},  // only the field's bytes
        {"12\0" "99", 5, 12}, {"", 0, 0},      {"5", -1, 0},
        {"99999999999", 11, INT_MAX}, {"-99999999999", 12, INT_MIN},
    };
    // Reading ends at the width, at a NUL or at the first byte that does not belong to the number;
    // a width of 0 or less gives 0.
    for (const auto& c : cases) EXPECT_EQ(mui(c.field, c.n), c.want) << c.field;
    EXPECT_DOUBLE_EQ(muf(" -1.5e2xx", 9), -150.0);
    // Two bytes are "3.", so the fraction is not seen.
    EXPECT_DOUBLE_EQ(muf("3.25", 2), 3.0);
}

// Worked out in place, the reading is still strtol's over the field's
// bytes: every blank it skips, signs, stops, both ends of int and past them.
TEST(Fields, MuiReadsAsStrtolOverTheFieldsBytes) {
    const char* const fields[] = {
        "\t\n\v\f\r 8", "\x81\x40" "5", "+-3", "- 3", "-", "+", "12ab", "-0", "00000000000000000000012",
        "2147483647", "2147483648", "-2147483648", "-2147483649", "9223372036854775808", "-9223372036854775809",
        " +2147483647x", "1\x82\x4f",
    };
    for (const char* f : fields) {
        const int len = static_cast<int>(std::strlen(f));
        // Each shorter width is a case of its own: "2147483648" over 9 bytes is 214748364, over
        // all 10 it is past int and becomes INT_MAX.
        for (int n = 0; n <= len; ++n) {
            // The copy ends at n, which gives strtol the terminator that a field does not have.
            const std::string work(f, static_cast<size_t>(n));
            const long want = std::strtol(work.c_str(), nullptr, 10);
            const int clamped = want > INT_MAX ? INT_MAX : want < INT_MIN ? INT_MIN : static_cast<int>(want);
            EXPECT_EQ(mui(f, n), clamped) << "\"" << f << "\" over " << n;
        }
    }
}

TEST(Fields, MuiCapsTheWidthAtItsWorkingBuffer) {
    std::string field(2000, '1');
    // 1023 ones overflow int: saturates instead of misreading, and reads no
    // further than the working buffer holds.
    EXPECT_EQ(mui(field.c_str(), 2000), INT_MAX);
    std::string zeros(1500, '0');
    // Leading zeros leave the result 0, so this 9 would show in it if it were read.
    zeros[1100] = '9';  // beyond the first 1023 bytes
    EXPECT_EQ(mui(zeros.c_str(), 1500), 0);
}

TEST(Fields, Atoi) {
    // Unlike mui, bytes that are not ASCII digits are skipped and the digits around them run
    // together; the "-" is no sign here.
    EXPECT_EQ(__atoi("12-3.4"), 1234);
    EXPECT_EQ(__atoi(""), 0);
    EXPECT_EQ(__atoi("No.7 ８"), 7);
    EXPECT_EQ(__atoi("9999999999999"), INT_MAX);
}

TEST(Fields, Str2bufPadsAndAligns) {
    struct Case {
        const char* text;
        char pad;
        int right;
        int width;
        const char* want;
    } cases[] = {
        {"AB", ' ', 0, 5, "AB   "},
        {"AB", ' ', 1, 5, "   AB"},
        {"123", '0', 1, 6, "000123"},
        {"ABCDEFG", ' ', 0, 5, "ABCDE"},
        {"ABCDEFG", ' ', 1, 5, "ABCDE"},
        {"", '0', 1, 3, "000"},
        {"馬", ' ', 0, 4, "馬  "},
    };
    for (const auto& c : cases) {
        char field[8];
        std::memset(field, '#', sizeof field);
        // The field gets no terminator: the byte at width must keep its "#". A text too long keeps
        // its left part even when aligned right, and 馬 counts as two bytes of the width.
        EXPECT_EQ(str2buf_ex(field, c.text, c.pad, c.right, c.width), field);
        EXPECT_EQ(std::string(field, static_cast<size_t>(c.width)), c.want) << c.text;
        EXPECT_EQ(field[c.width], '#') << "wrote past the field: " << c.text;
    }
}

TEST(Fields, Buf2str) {
    char out[8];
    EXPECT_STREQ(buf2str(out, "ABCDEF", 3), "ABC");
    EXPECT_STREQ(buf2str(out, "ABCDEF", 0), "");
}

TEST(Fields, SpacesAndLineEnds) {
    struct Case {
        char* (*fn)(char*);
        const char* in;
        const char* want;
    } cases[] = {
        {del_space, "Ａ　Ｂ C", "ＡＢC"},
        {del_space, " \t a ", "\ta"},
        {del_space, "ア　", "ア"},          // 83 41: its 0x41 is not touched
        {del_space, "\x81 x", "\x81x"},     // a lone lead byte stays, the space goes
        {del_tspace, "abc  ", "abc"},
        {del_tspace, "   ", ""},
        {del_tspace, "abc\t", "abc\t"},
        {del_tspace, "abc　", "abc　"},
        {del_tspace, "", ""},
        {chop, "line\r\n", "line"},
        {chop, "line\n\r", "line\n"},
        {chop, "line\r", "line"},
        {chop, "\n", ""},
        {chop, "", ""},
    };
    // The functions work in place and return their argument. del_tspace takes trailing ASCII
    // blanks only, not tabs or full-width ones; chop takes one line end, so "\n\r" loses just its
    // "\r".
    for (const auto& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(c.fn(buf), buf);
        EXPECT_STREQ(buf, c.want) << c.in;
    }
}

TEST(Fields, SplitwordPeelsTerms) {
    char text[] = " KEY = 1 &NEXT=2";
    char word[32];
    // The word loses its leading blanks and the rest moves to the front of text behind one blank.
    splitword(word, text, '&');
    EXPECT_STREQ(word, "KEY = 1 ");
    EXPECT_STREQ(text, " NEXT=2");
    splitword(word, text, '&');
    EXPECT_STREQ(word, "NEXT=2");
    // A used-up text is left as a blank, not empty. Splitting blanks gives an empty word and
    // leaves them as they are, so a loop has to end on the empty word.
    EXPECT_STREQ(text, " ");

    char spaces[] = "   ";
    splitword(word, spaces, '&');
    EXPECT_STREQ(word, "");
    EXPECT_STREQ(spaces, "   ");

    // "ポ" is 83 7C: its second byte is not a "|".
    char list[] = "ポニー|馬";
    splitword(word, list, '|');
    EXPECT_STREQ(word, "ポニー");
    EXPECT_STREQ(list, "馬");
}

TEST(Fields, SplitwordSizedCutsAtACharacter) {
    struct Case {
        const char* text;
        int size;
        const char* word;
        const char* rest;
    } cases[] = {
        {"ABCDEFGH&rest", 4, "ABC", "rest"},
        {"A馬B&rest", 3, "A", "rest"},   // 馬 would not fit whole
        {"A馬B&rest", 4, "A馬", "rest"},
        {"AB", 1, "", ""},
        // A lone lead byte (a word cut before) is no character to keep last.
        {"AB\x88&rest", 8, "AB", "rest"},
        {"AB\x88 C&rest", 8, "AB\x88 C", "rest"},
        {"AB\x88 C&rest", 4, "AB", "rest"},
    };
    // The size counts the terminator, and what is cut from a word is lost, not left for the next
    // call. The rest comes back without the leading blank of the unsized form. In "AB\x88 C" at
    // size 4 the three bytes kept would end in the lone lead byte, so it goes too.
    for (const auto& c : cases) {
        char text[32];
        std::strcpy(text, c.text);
        char word[16];
        std::memset(word, '#', sizeof word);
        splitword(word, c.size, text, '&');
        EXPECT_STREQ(word, c.word) << c.text;
        EXPECT_STREQ(text, c.rest) << c.text;
        EXPECT_EQ(word[c.size], '#') << c.text;
    }
}

TEST(Fields, SplitFillsItemsLikeStrtok) {
    char items[3][32];
    std::memset(items, 'z', sizeof items);
    char text[] = "ab&&cd&ef";
    // Two separators in a row count as one, so "cd" is the second item; the third slot lies past
    // the count and is not written.
    split("&", 2, text, items, 32);
    EXPECT_STREQ(items[0], "ab");
    EXPECT_STREQ(items[1], "cd");
    EXPECT_EQ(items[2][0], 'z');

    char narrow[3][4];
    std::memset(narrow, 'z', sizeof narrow);
    char text2[] = "long,ab, cd";
    // "long" needs five bytes with its terminator and a slot has four.
    split(",", 3, text2, narrow, 4);
    EXPECT_EQ(narrow[0][0], 'z');  // too long: the item stays, still counted
    EXPECT_STREQ(narrow[1], "ab");
    EXPECT_STREQ(narrow[2], " cd");

    char text3[] = "表\\x";  // 表 is 95 5C
    char two[2][8] = {};
    split("\\", 2, text3, two, 8);
    EXPECT_STREQ(two[0], "表");
    EXPECT_STREQ(two[1], "x");

    char untouched[] = "a&b";
    split("&", 0, untouched, items, 32);
    EXPECT_STREQ(untouched, "a&b");
}

TEST(Fields, GetlineWalksAText) {
    char text[] = "abcdef\nxy\r\nz";
    char line[8];
    char* p = getline(line, 4, text);
    // The return value is where the next call goes on: a line longer than the width comes in
    // pieces, and the line end stays on the last piece.
    EXPECT_STREQ(line, "abcd");
    p = getline(line, 4, p);
    EXPECT_STREQ(line, "ef\n");
    p = getline(line, 4, p);
    EXPECT_STREQ(line, "xy\r\n");
    p = getline(line, 4, p);
    EXPECT_STREQ(line, "z");
    EXPECT_EQ(getline(line, 4, p), nullptr);

    char other[] = "q";
    // A width of 0 gives an empty line and the same position, so a loop would not move on.
    EXPECT_EQ(getline(line, 0, other), other);
    EXPECT_STREQ(line, "");

    // The C library's getline stays usable next to ours.
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("one\ntwo\n", f);
    std::rewind(f);
    char* got = nullptr;
    size_t cap = 0;
    // The argument types choose the C library's function; it allocates the line, which is why it
    // is freed below.
    EXPECT_EQ(getline(&got, &cap, f), 4);
    EXPECT_STREQ(got, "one\n");
    std::free(got);
    std::fclose(f);
}

TEST(Fields, N2zn) {
    struct Case {
        int n;
        const char* want;
    } cases[] = {{0, "０"}, {7, "７"}, {9, "９"}, {10, "10"}, {12, "12"}, {-1, "-1"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        // Room for the longest result: INT_MIN takes 11 characters and the terminator.
        char out[12];
        n2zn(out, c.n);
        EXPECT_STREQ(out, c.want) << c.n;
    }
}

}  // namespace
