/*
 * Checks strcmpw, which compares a text with a wildcard pattern and answers 1 for a match and 0
 * for none. Each test lists patterns, texts and expected answers in a table that check() walks, or
 * calls strcmpw directly for long or null strings. A pattern has to cover the text from its start
 * to the end of its first line, counted in characters of one or two bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "tfbase.h"

namespace {

struct WildcardCase {
    const char* pattern;
    const char* text;
    int want;
};

// The range is half open, and a wrong row does not stop the rows after it.
void check(const WildcardCase* begin, const WildcardCase* end) {
    for (const WildcardCase* c = begin; c != end; ++c)
        EXPECT_EQ(strcmpw(c->pattern, c->text), c->want) << "'" << c->pattern << "' vs '" << c->text << "'";
}

TEST(Wildcard, LiteralsAndWildcards) {
    const WildcardCase cases[] = {
        {"abc", "abc", 1},   {"abc", "abcd", 0},  {"abc", "xabc", 0},  {"abc", "ABC", 0},
        {"*", "", 1},        {"*", "anything", 1}, {"a*", "a", 1},     {"a*", "abc", 1},
        {"a*", "ba", 0},     {"*c", "abc", 1},    {"a*c", "abxc", 1},  {"a*c", "abcd", 0},
        {"?", "a", 1},       {"?", "馬", 1},      {"?", "", 0},        {"?", "ab", 0},
        {"??", "馬", 0},     {"?b", "馬b", 1},    {"*馬*", "今日の馬券", 1}, {"*馬*", "競走", 0},
        {"a*b*c", "aXbYbZc", 1}, {"*a*a*a*", "xaxaxa", 1}, {"*a*a*a*", "xaxa", 0},
        {"", "", 1},         {"", "a", 0},
        {"*ab*abc*", "xabyabcz", 1}, {"*ab*abc", "abcab", 0}, {"*a*a", "aaa", 1}, {"a*a*a", "aa", 0},
        {"*?*?", "馬x", 1},  {"*?*?", "馬", 0},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Wildcard, MetacharactersStandForThemselves) {
    // A backslash makes "*", "?" or a second backslash literal, and "\t" in a pattern stands for a
    // tab. Before "馬" or at the pattern's end it is an ordinary character.
    const WildcardCase cases[] = {
        {"a.b", "a.b", 1},   {"a.b", "axb", 0},   {"[ab]", "[ab]", 1}, {"[ab]", "a", 0},
        {"a+", "a+", 1},     {"a+", "aa", 0},     {"x{1,2}", "x{1,2}", 1}, {"x{1,2}", "xx", 0},
        {"^a$", "^a$", 1},   {"\\*", "*", 1},     {"\\*", "a", 0},     {"\\?", "?", 1},
        {"\\?", "a", 0},     {"a\\", "a\\", 1},   {"a\\", "a$", 0},    {"\\\\", "\\", 1},
        {"\\t", "\t", 1},    {"\\馬", "\\馬", 1}, {"\\馬", "馬", 0},    {"(a|b)", "(a|b)", 1},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Wildcard, OnlyTheFirstLineCounts) {
    // Only "\n" ends the line. The "\r" before it still belongs to the text, so "abc" fails on
    // "abc\r\n" while "abc*" matches.
    const WildcardCase cases[] = {
        {"abc", "abc\ndef", 1}, {"*def", "abc\ndef", 0}, {"*", "abc\ndef", 1},
        {"abc", "abc\r\n", 0},  {"abc*", "abc\r\n", 1},  {"abc?", "abc\n", 0},
        {"a\\nb", "a\nb", 0},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Wildcard, NeverMatchesInsideATwoByteCharacter) {
    // "ア" is 83 41, "ャ" is 83 61, "表" is 95 5C: their second bytes equal
    // "A", "a" and "\".
    ASSERT_EQ(std::string("ア"), "\x83\x41");
    const WildcardCase cases[] = {
        {"*A", "ア", 0},      {"*A*", "xア", 0},    {"*A", "アA", 1},   {"*a", "ャ", 0},
        {"*A*", "アイウ", 0}, {"?A", "アA", 1},     {"??", "アA", 1},   {"*\\\\", "表", 0},
        {"*\\\\*", "表\\", 1}, {"*ア", "xxア", 1},  {"ア*", "アA", 1},  {"*アA*", "xアA", 1},
        // A lone lead byte at the end is one (odd) character and never runs off the text.
        {"a?", "a\x83", 1},   {"a*", "a\x83", 1},   {"*\x83", "\x83", 0},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Wildcard, StarHasNoLengthLimit) {
    std::string text(5000, 'x');
    text += "馬";
    text += std::string(3000, 'y');
    EXPECT_EQ(strcmpw("*馬*", text.c_str()), 1);
    EXPECT_EQ(strcmpw("*馬", text.c_str()), 0);
    // One "?" more than the text has characters is enough to fail: 3000 against 2999.
    std::string pattern(3000, '?');
    EXPECT_EQ(strcmpw(pattern.c_str(), std::string(3000, 'z').c_str()), 1);
    EXPECT_EQ(strcmpw(pattern.c_str(), std::string(2999, 'z').c_str()), 0);
    // Many stars against a long text without a match end promptly.
    EXPECT_EQ(strcmpw("*a*b*c*d*e*f*", std::string(4000, 'a').c_str()), 0);
}

TEST(Wildcard, KeptProgramFollowsThePattern) {
    // The same answers whether the program is reused or compiled again.
    const WildcardCase cases[] = {
        {"B*", "Banana", 1}, {"A*", "Apple", 1},  {"A*", "Apple", 1}, {"A*", "Banana", 0},
        {"", "", 1},         {"", "x", 0},        {"B*", "Apple", 0}, {"", "", 1},
    };
    check(std::begin(cases), std::end(cases));
    // A null pattern matches the empty text, and "*" matches a null text.
    EXPECT_EQ(strcmpw(nullptr, ""), 1);
    EXPECT_EQ(strcmpw("*", nullptr), 1);
}

}  // namespace
