#include <gtest/gtest.h>

#include "win/path.h"
#include "win/text.h"

namespace {

struct Case {
    const char* cp932;     // a literal of this project: CP932 bytes
    const char8_t* utf8;   // the same text in UTF-8
};

TEST(Cp932, RoundTripsVendorCharacters) {
    // NEC row 13 (①, ㈲, Ⅱ), IBM extensions (髙), and the Windows tilde (～).
    const Case cases[] = {
        {"表示", u8"表示"}, {"①②③", u8"①②③"}, {"㈲", u8"㈲"}, {"Ⅱ", u8"Ⅱ"},
        {"髙橋", u8"髙橋"}, {"～", u8"～"},     {"ABC", u8"ABC"},
    };
    for (const auto& c : cases) {
        std::string u(reinterpret_cast<const char*>(c.utf8));
        EXPECT_EQ(win::cp932_to_utf8(c.cp932), u) << u;
        EXPECT_EQ(win::utf8_to_cp932(u), c.cp932) << u;
    }
    // 表 is 95 5C in CP932: the literal really is CP932.
    EXPECT_EQ(std::string("表"), std::string("\x95\x5C"));
}

TEST(Cp932, BadBytesAreReplacedNotFatal) {
    EXPECT_EQ(win::cp932_to_utf8("A\x81"), "A\xEF\xBF\xBD");
    EXPECT_EQ(win::utf8_to_cp932("x\xC3"), "x?");
    EXPECT_EQ(win::utf8_to_cp932("\xF0\x9F\x98\x80z"), "?z");
}

TEST(Cp932, WholeCharsNeverLeavesHalfACharacter) {
    const struct {
        std::string_view text;
        size_t max, want;
    } cases[] = {
        {"ABC", 2, 2},   {"ABC", 9, 3},  {"A表B", 2, 1}, {"A表B", 3, 3},
        {"表示", 3, 2},  {"表示", 0, 0}, {"", 5, 0},     {"ｶﾅ", 1, 1},
        // A lead byte is never the last byte kept: its second byte past
        // the cut, or missing (a text cut before), or no second byte at all.
        {"A\x81", 5, 1},
        {"A\x81", 2, 1},
        {"\x81", 1, 0},
        {"\xFC", 3, 0},
        {"\x81" "A", 1, 0},          // 81 41 is one character
        {"\x81" "\x7F", 1, 0},       // 7F is no second byte: 81 stands alone
        {"\x81" "\x7F" "A", 3, 3},   // ... and stays when it is not last
        // Every second byte from 40 to FC (but 7F) joins its lead byte.
        {"A\x88\x40", 2, 1}, {"A\x88\x40", 3, 3},
        {"A\x95\x5C", 2, 1}, {"A\x95\x5C", 3, 3},   // 表: 5C is its second byte
        {"A\x83\x7C", 2, 1}, {"A\x83\x7C", 3, 3},   // 7C likewise
        {"A\x9F\xFC", 2, 1}, {"A\xE0\xFC", 3, 3},
        {"A\xFC\x4B", 2, 1}, {"A\xFC\x4B", 3, 3},
        // Half-width kana (A1 to DF) are single bytes, never lead bytes.
        {"\xB1\xB2\xB3", 2, 2}, {"ｱ表", 2, 1}, {"ｱ表", 3, 3}, {"\xDF", 1, 1}, {"\xA1", 1, 1},
        {"ｶﾅ\x81", 9, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::whole_chars(c.text, c.max), c.want)
            << win::cp932_to_utf8(c.text) << " (" << c.text.size() << " bytes) cut at " << c.max;
}

TEST(Cp932, TheLastSeparatorIsNeverASecondByte) {
    constexpr size_t none = std::string_view::npos;
    const struct {
        std::string_view path;
        size_t want;
    } cases[] = {
        {"a\\b", 1},      {"a/b", 1},           {"/x/dbf/", 6},        {"", none},
        {"name", none},    {"表", none},          {"ソ", none},           // 95 5C, 83 5C
        {"/d/dbf/表.mdb", 6}, {"C:\\表\\x", 5},     {"C:\\表", 2},
        {"ｱ\\", 1},        {"\x81", none},
    };
    for (const auto& c : cases) EXPECT_EQ(win::last_separator(c.path), c.want) << win::cp932_to_utf8(c.path);
}

TEST(Path, BackslashesBecomeSlashesButTrailBytesStay) {
    win::set_program_dir("/opt/prog");
    EXPECT_EQ(win::to_fs_path("..\\data\\"), std::filesystem::path("/opt/prog/../data/"));
    EXPECT_EQ(win::to_fs_path("dbf\\zq3db.mdb"), std::filesystem::path("/opt/prog/dbf/zq3db.mdb"));
    EXPECT_EQ(win::to_fs_path("/tmp/a\\b"), std::filesystem::path("/tmp/a/b"));
    // 表 (95 5C) keeps its second byte; the folder name comes out in UTF-8.
    EXPECT_EQ(win::to_fs_path("/tmp/表\\x").string(),
              std::string(reinterpret_cast<const char*>(u8"/tmp/表/x")));
}

}  // namespace
