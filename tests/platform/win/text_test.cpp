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

TEST(Cp932, WholeCharsNeverCutsACharacter) {
    const struct {
        std::string_view text;
        size_t max, want;
    } cases[] = {
        {"ABC", 2, 2},   {"ABC", 9, 3},  {"A表B", 2, 1}, {"A表B", 3, 3},
        {"表示", 3, 2},  {"表示", 0, 0}, {"", 5, 0},     {"ｶﾅ", 1, 1},
        {"A\x81", 5, 2},          // a lead byte at the end is one byte
        {"\x81" "A", 1, 0},        // 81 41 is one character
        {"\x81" "\x7F", 1, 1},    // 7F is no second byte
    };
    for (const auto& c : cases) EXPECT_EQ(win::whole_chars(c.text, c.max), c.want) << c.text << " " << c.max;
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
