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

// Bytes from the file system that CP932 cannot hold as themselves are
// carried through the suite's CP932 texts and come back as they were: F9 xx
// for a byte xx from 80 to FC, F8 80 for a backslash, F8 81..83 for FD..FF.
// The expected CP932 bytes are worked out by hand from that table.
TEST(Cp932, BytesCp932CannotHoldAreCarriedAndComeBack) {
    using win::Keep;
    const struct {
        const char* what;
        std::string bytes;  // as the file system (or the user) holds them
        std::string cp932;  // the suite's text
        Keep how;
        bool back;  // cp932_to_utf8 gives the bytes again
    } cases[] = {
        {"ASCII", "/tmp/a b", "/tmp/a b", Keep::file_name, true},
        {"zenkaku", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\x83\x65\x83\x58\x83\x67", Keep::file_name, true},  // テスト
        {"hyo", "\xE8\xA1\xA8", "\x95\x5C", Keep::file_name, true},  // 表: 5C second byte
        {"half-width kana", "\xEF\xBD\xB1", "\xB1", Keep::file_name, true},  // ｱ
        {"e acute", "jos\xC3\xA9", "jos\xF9\xC3\xF9\xA9", Keep::file_name, true},
        {"emoji", "\xF0\x9F\x98\x80", "\xF9\xF0\xF9\x9F\xF9\x98\xF9\x80", Keep::file_name, true},
        {"no UTF-8", "bad\xFF\xFE\xFD\xFC\x80", "bad\xF8\x83\xF8\x82\xF8\x81\xF9\xFC\xF9\x80", Keep::file_name, true},
        {"cut sequence", "x\xE3\x83", "x\xF9\xE3\xF9\x83", Keep::file_name, true},
        {"backslash", "a\\b", "a\xF8\x80" "b", Keep::file_name, true},
        // CP932 reads 81 60 back as U+FF5E and 5C as a backslash: 〜 (U+301C)
        // and the yen sign would come back as other characters.
        {"wave dash", "\xE3\x80\x9C", "\xF9\xE3\xF9\x80\xF9\x9C", Keep::file_name, true},
        {"fullwidth tilde", "\xEF\xBD\x9E", "\x81\x60", Keep::file_name, true},
        {"yen sign", "\xC2\xA5", "\xF9\xC2\xF9\xA5", Keep::file_name, true},
        // A private-use character CP932 would put on a carried code.
        {"private use", "\xEE\x9B\x9B", "\xF9\xEE\xF9\x9B\xF9\x9B", Keep::file_name, true},
        // A setting written by hand: its backslash is a separator.
        {"setting backslash", "a\\b\xC2\xA5", "a\\b\xF9\xC2\xF9\xA5", Keep::setting, true},
        // Typed text: what CP932 holds as another character becomes that
        // one, what it lacks is carried.
        {"typed", "\xE3\x80\x9C\xC2\xA5" "a\\b jos\xC3\xA9", "\x81\x60\\a\\b jos\xF9\xC3\xF9\xA9", Keep::typed, false},
        {"typed plain", "\xE8\xA1\xA8?", "\x95\x5C?", Keep::typed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(win::keep_as_cp932(c.bytes, c.how), c.cp932);
        if (c.back) {
            EXPECT_EQ(win::cp932_to_utf8(c.cp932), c.bytes);
        }
    }
    EXPECT_EQ(win::cp932_to_utf8("\x81\x60\\a\\b jos\xF9\xC3\xF9\xA9"), "\xEF\xBD\x9E\\a\\b jos\xC3\xA9");
    // Typed text never makes a carried character.
    EXPECT_EQ(win::utf8_to_cp932("\xEE\x9B\x9B" "a"), "?a");
    EXPECT_EQ(win::utf8_to_cp932("\xEE\x80\x80"), "\xF0\x40");  // U+E000 stays the first user-defined code
    const std::string e = "\xF9\xA9";
    EXPECT_EQ(win::carried_byte(e.data(), e.data() + 2), 0xA9);
    const std::string f = "\xF9\x7E";
    EXPECT_EQ(win::carried_byte(f.data(), f.data() + 2), -1) << "no carried code";
}

// A file-system path with such a name is the same path after a trip
// through the suite's CP932 text: the folder meant, never another one.
TEST(Path, APathThroughTheSuitesTextIsTheSamePath) {
    win::set_program_dir("/opt/prog");
    for (const std::string name : {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "jos\xC3\xA9", "\xF0\x9F\x98\x80",
                                   "bad\xFF", "a\\b", "\xE3\x80\x9C", "\xC2\xA5"}) {
        const std::filesystem::path p = std::filesystem::path("/tmp") / name / "t" / "dbf" / "zq3db.mdb";
        const std::string text = win::from_fs_path(p);
        EXPECT_EQ(win::to_fs_path(text), p) << name;
        // As the suite joins its paths: the folder's text and a name.
        EXPECT_EQ(win::to_fs_path(win::from_fs_path(p.parent_path()) + "\\zq3db.mdb"), p) << name;
    }
    win::set_program_dir({});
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
