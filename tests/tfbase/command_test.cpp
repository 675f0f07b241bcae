/*
 * Checks how a "key=value&key=value" text becomes a list of entries, how a value is looked up
 * there, and how URL escapes are undone. The parser fills a list the caller owns and returns the
 * count of entries, which the lookup needs back, since entries past it may be left from an earlier
 * call. Most parsing cases go through one helper that turns the entries into string pairs; the
 * tests of lookup and of the list's room use the list directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tfbase.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries parse(const char* text, int* count_out = nullptr) {
    // The list is kept between calls, so old entries may lie past n; only the first n are copied
    // out.
    static CommandList list;
    int n = perse_command(list, text);
    if (count_out) *count_out = n;
    Entries out;
    for (int i = 0; i < n; ++i) out.emplace_back(list[i].key, list[i].value);
    return out;
}

TEST(CommandString, ParsesTerms) {
    struct Case {
        const char* text;
        Entries want;
    } cases[] = {
        {"tf=0101&tt=1231", {{"TF", "0101"}, {"TT", "1231"}}},
        {"P=01&P=05&P=09", {{"P", "01:05:09"}}},
        {" a = 1 & b=2", {{"A ", "1 "}, {"B", "2"}}},
        {"FLAG", {{"FLAG", ""}}},
        {"", {}},
        {"   ", {}},
        {"  x=1", {{"X", "1"}}},
        {"A=1&&", {{"A", "1"}, {"", ""}}},
        {"&&", {{"", ":"}}},
        {"k=a=b", {{"K", "a=b"}}},
        // "ャ" is 83 61: its second byte is an "a" that must not be upper-cased.
        {"ャkey=ャ", {{"ャKEY", "ャ"}}},
    };
    // A repeated key joins its values with ":", which explains "&&": two terms with empty key and
    // value give one entry whose value is ":". Blanks are dropped before a key and before a value
    // but kept after them.
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.text;
    int n = -2;
    parse(nullptr, &n);
    EXPECT_EQ(n, 0);
}

TEST(CommandString, LookupIsExact) {
    CommandList list;
    int n = perse_command(list, "tf=0101&tt=1231");
    ASSERT_EQ(n, 2);
    ASSERT_NE(get_command_val(list, "TT", n), nullptr);
    EXPECT_STREQ(get_command_val(list, "TT", n), "1231");
    // Keys are stored in upper case and the lookup does not fold its argument, so a caller must
    // ask for "TF".
    EXPECT_EQ(get_command_val(list, "tf", n), nullptr);
    EXPECT_EQ(get_command_val(list, "TT", 1), nullptr);  // only the first count entries
    EXPECT_EQ(get_command_val(list, "TF", 0), nullptr);
}

TEST(CommandString, LongTermsAreCutNotOverrun) {
    // "K=" takes 2 of the term's 127 bytes, leaving 125 for the value. The next term starts after
    // the "&", not at the cut.
    std::string value(300, 'v');
    auto got = parse(("K=" + value + "&L=1").c_str());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "K");
    EXPECT_EQ(got[0].second, std::string(125, 'v'));  // the term holds 127 bytes
    EXPECT_EQ(got[1], std::make_pair(std::string("L"), std::string("1")));

    std::string key(200, 'k');
    got = parse(key.c_str());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, std::string(127, 'K'));

    // Joined values stop before the entry overflows; no value is half-joined.
    std::string many;
    // Three-digit values joined by ":" take 4k - 1 bytes for k values, hence the remainder 3. At k
    // = 32 that is 127 bytes and the last value is 131.
    for (int i = 0; i < 40; ++i) many += "P=" + std::to_string(100 + i) + "&";
    got = parse(many.c_str());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(got[0].second.size(), 127u);
    EXPECT_EQ(got[0].second.size() % 4, 3u);
    EXPECT_EQ(got[0].second.substr(got[0].second.size() - 3), std::to_string(100 + (got[0].second.size() + 1) / 4 - 1));
}

TEST(CommandString, ListRoomIsKept) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "&";
    text += "K0=again";
    // One entry more than the parser may use, marked with "#" to show a write past the list.
    auto* list = new CommandEntry[kCommandListEntries + 1];
    std::memset(list[kCommandListEntries].key, '#', 128);
    EXPECT_EQ(perse_command(list, text.c_str()), kCommandListEntries);
    EXPECT_EQ(list[kCommandListEntries].key[0], '#');
    // A full list takes no new key, but later terms still join a key already there.
    EXPECT_STREQ(get_command_val(list, "K0", kCommandListEntries), "0:again");

    EXPECT_EQ(perse_command(list, 2, "a=1&b=2&c=3&a=4"), 2);
    EXPECT_STREQ(list[0].value, "1:4");
    EXPECT_STREQ(list[1].key, "B");
    EXPECT_STREQ(list[2].key, "K2");  // untouched
    delete[] list;
}

TEST(UrlDecoding, X2c) {
    // Compared as unsigned char: where char is signed, 0xE9 would come back negative and differ.
    EXPECT_EQ(static_cast<unsigned char>(x2c("41")), 0x41);
    EXPECT_EQ(static_cast<unsigned char>(x2c("e9")), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(x2c("E9")), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(x2c("4")), 0x40);   // stops at the NUL
    EXPECT_EQ(static_cast<unsigned char>(x2c("")), 0);
    EXPECT_EQ(static_cast<unsigned char>(x2c("4142", 1)), 0x40);
}

TEST(UrlDecoding, Unescape) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"a%20b+c", "a b c"},
        {"%8Fd%94n", "\x8F" "d" "\x94" "n"},
        {"100%", "100%"},
        {"x%4", "x%4"},
        {"%zz", "%zz"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        unescape_url(buf);
        EXPECT_STREQ(buf, c.want) << c.in;
    }
    // The sized form reads and writes no more than its size.
    char raw[6] = {'a', '+', '%', '4', '1', 'b'};  // not terminated
    // The text shrinks to four bytes, so its terminator fits within the six.
    unescape_url(raw, 6);
    EXPECT_STREQ(raw, "a Ab");
    char full[4] = {'a', 'b', 'c', 'd'};
    // Nothing shrinks here, so the last byte gives way to the terminator.
    unescape_url(full, 4);
    EXPECT_STREQ(full, "abc");
}

}  // namespace
