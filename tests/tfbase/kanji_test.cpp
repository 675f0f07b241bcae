/*
 * Runs the Japanese text converters and encoding sniffers over fixed byte strings. Small wrappers
 * give the converters buffers sized by the library's bound functions and return std::string, so a
 * table row is just input and expected output. The Japanese literals must reach the program as
 * CP932 bytes, because they go unchanged to functions that read Shift-JIS. Round trips lead
 * through JIS and, for mail headers, on through Base64, where decode_words takes the folded words
 * apart again.
 */
#include "tfbase.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kToJis = "\x1b$B";
const std::string kToAscii = "\x1b(B";

std::string to_jis(const std::string& sjis) {
    std::vector<char> buf(sjis2jis_bound(sjis.size()));
    return sjis2jis(buf.data(), sjis.c_str());
}
std::string from_jis(const std::string& jis) {
    // An LF can grow to CR LF, so the output may be longer than the input: "a\nb" has 3 bytes and
    // comes back as 4.
    std::vector<char> buf(crlf_bound(jis.size()));
    return jis2sjis(buf.data(), jis.c_str());
}
std::string from_euc(const std::string& euc) {
    std::vector<char> buf(crlf_bound(euc.size()));
    return euc2sjis(buf.data(), euc.c_str());
}
std::string b64_words(const std::string& jis) {
    std::vector<char> buf(jis2base64_bound(jis.size()));
    return jis2base64(buf.data(), jis.c_str());
}
int len(const std::string& s) { return static_cast<int>(s.size()); }

struct Case {
    std::string in, out;
};

TEST(Sjis2Jis, ConvertsRunsLineEndsAndVendorCharacters) {
    // Characters that CP932 holds twice must leave under one JIS code, as FA4B and Ⅱ both give
    // "-6". Half-width kana take a following voicing mark into the same pair, so the seven bytes
    // of ｶﾞｷﾊﾟｳﾞ become four pairs. A lone LF gains a CR, while CR LF stays as it is.
    const std::vector<Case> cases = {
        {"日本a", kToJis + "F|K\\" + kToAscii + "a"},
        {"aあ", "a" + kToJis + "$\"" + kToAscii},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\nx", "\r\nx"},
        {"～", kToJis + "!A" + kToAscii},
        {"①", kToJis + "-!" + kToAscii},
        {"㈲", kToJis + "-k" + kToAscii},
        {"Ⅱ", kToJis + "-6" + kToAscii},
        {"\xFA\x4B", kToJis + "-6" + kToAscii},    // IBM Ⅱ sent as NEC Ⅱ
        {"髙", kToJis + "|b" + kToAscii},           // IBM 0xFBFC as NEC-selected row 92
        {"\xEE\xE0", kToJis + "|b" + kToAscii},    // NEC-selected 髙
        {"\xFA\x54", kToJis + "\"L" + kToAscii},   // IBM ￢ as JIS X 0208 ￢
        {"ｶﾞｷﾊﾟｳﾞ", kToJis + "%,%-%Q%t" + kToAscii},  // half-width kana become full-width
        {"\xF0\x40", kToJis + "\"." + kToAscii},   // user-defined area: geta mark
        {"a\x82", "a" + kToJis + "\"." + kToAscii},  // broken lead byte at the end
    };
    for (const auto& c : cases) EXPECT_EQ(to_jis(c.in), c.out) << c.in;
}

TEST(Sjis2Jis, VendorCharactersComeBackAsTheSameCharacters) {
    for (std::string s : {"①②⑳", "㈱㈲№℡", "ⅠⅡⅩ", "ⅰⅹ￤＇＂", "髙﨑", "～∥－￢", "∵≒"}) {
        // The bytes may change on the way: 髙 goes in as FBFC and comes back as EEE0. Comparing
        // UTF-8 forms accepts that but still catches a different character.
        std::string back = from_jis(to_jis(s));
        EXPECT_EQ(win::cp932_to_utf8(back), win::cp932_to_utf8(s)) << win::cp932_to_utf8(s);
        EXPECT_EQ(chkjis(to_jis(s).c_str(), len(to_jis(s))) & 1, 1);
    }
}

TEST(Sjis2Jis, SizedFormCutsBetweenCharactersAndEndsInAsciiMode) {
    const std::string src = "abc日本語ｶﾅ\nxyz①髙";
    const std::string full = to_jis(src);
    for (std::size_t size = 0; size <= full.size() + 1; ++size) {
        std::vector<char> buf(size + 1, '#');  // one guard byte beyond the size
        sjis2jis(buf.data(), src.c_str(), size);
        EXPECT_EQ(buf[size], '#') << size;
        if (size == 0) continue;
        std::string got = buf.data();
        ASSERT_LT(got.size(), size);
        // A cut inside a kanji run still has to close it, so the converter must keep three bytes
        // for the return to ASCII besides the terminator.
        auto last_esc = got.rfind('\x1b');
        if (last_esc != std::string::npos) {
            EXPECT_EQ(got.substr(last_esc, 3), kToAscii) << size;
        }
        std::string back = from_jis(got);  // whole characters only
        // The prefix is compared with the converted full text, not with src, because the round
        // trip itself widens ｶﾅ and turns LF into CR LF.
        EXPECT_EQ(from_jis(full).compare(0, back.size(), back), 0) << size;
    }
    std::vector<char> exact(full.size() + 1);
    EXPECT_EQ(std::string(sjis2jis(exact.data(), src.c_str(), exact.size())), full);
}

TEST(Jis2Sjis, KnowsOnlyAsciiAndJisX0208Escapes) {
    // In the last row the LF is consumed as the second half of a pair, so the result has a geta
    // mark and no line end.
    const std::vector<Case> cases = {
        {kToJis + "F|K\\" + kToAscii + "a", "日本a"},
        {kToJis + "-!-k|b" + kToAscii, "①㈲\xEE\xE0"},
        {"a\nb\r\nc", "a\r\nb\r\nc"},
        {"\n", "\r\n"},
        {"\x1b(Jx", "\x1b(Jx"},                  // other escapes are plain bytes
        {kToJis + "F|K", "日"},                   // a half pair at the end is dropped
        {kToJis + "F\n" + kToAscii, "\x81\xAC"},  // a pair without a code: geta mark
    };
    for (const auto& c : cases) EXPECT_EQ(from_jis(c.in), c.out) << c.in;
}

TEST(Jis2Sjis, StrFollowsEveryEscapeAndStopsAtAnUnknownOne) {
    const std::vector<Case> cases = {
        {"\x1b$@F|\x1b(Ja\nb", "日a\nb"},
        {"\x1b(I12\x1b(Bx", "\xB1\xB2x"},  // 7-bit katakana to CP932 half-width
        {"ab\x1bKcd", "ab"},
        {"ab\x1b$", "ab"},
        {"\x1b$B-!\x1b(B\r\n", "①\r\n"},
    };
    for (const auto& c : cases) {
        // The input length plus a terminator is enough because this form leaves LF alone, where
        // jis2sjis would add a CR. A 7-bit kana also stays one byte: 0x31 + 0x80 = 0xB1.
        std::vector<char> buf(c.in.size() + 1);
        EXPECT_EQ(std::string(jis2sjis_str(buf.data(), c.in.c_str())), c.out) << c.in;
    }
}

TEST(Euc2Sjis, ConvertsPairsKanaAndThreeByteCharacters) {
    // An EUC pair is the JIS pair with 0x80 added to both bytes: 日 is 46 7C in JIS and C6 FC here.
    // Some literals are split because a following "a" would be read as another digit of the hex
    // escape.
    const std::vector<Case> cases = {
        {"\xC6\xFC\xCB\xDC" "a", "日本a"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},  // CR before every LF
        {"\xAD\xA1\xAD\xEB", "①㈲"},
        {"\xFC\xE2", "\xEE\xE0"},                 // 髙, NEC-selected row 92
        {"\x8E\xB6\x8E\xDE", "\xB6\xDE"},         // half-width katakana
        {"\x8F\xF3\xF3", "ⅰ"},                    // IBM extension in the three-byte plane
        {"ab\xC6", "ab"},                         // a lone first byte at the end
        {"\x80" "a", "\x81\xAC" "a"},             // not EUC-JP: marked, the next byte kept
    };
    for (const auto& c : cases) EXPECT_EQ(from_euc(c.in), c.out) << c.in;
}

TEST(Euc2Sjis, SizedFormNeverSplitsAPairOrALineEnd) {
    const std::string src = "\xC6\xFC\n\xCB\xDC";
    for (std::size_t size = 1; size <= 8; ++size) {
        std::vector<char> buf(size);
        std::string got = euc2sjis(buf.data(), src.c_str(), size);
        std::string full = "日\r\n本";
        EXPECT_EQ(got, full.substr(0, got.size()));
        // 日, CR LF and 本 take two bytes each, so an odd length would mean that one was split. Size
        // 4 leaves three usable bytes and can give 2 at most.
        EXPECT_TRUE(got.size() == 0 || got.size() == 2 || got.size() == 4 || got.size() == 6)
            << size << ": " << got.size();
    }
}

// Splits folded encoded words, checks each one and decodes the JIS bytes.
std::string decode_words(const std::string& header) {
    const std::string head = "=?ISO-2022-JP?B?";
    std::string jis;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = header.find("\r\n ", pos);
        std::string word = header.substr(pos, end == std::string::npos ? end : end - pos);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.compare(0, head.size(), head), 0) << word;
        EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
        std::string b64 = word.substr(head.size(), word.size() - head.size() - 2);
        EXPECT_EQ(b64.size() % 4, 0u);
        std::string bytes(b64.size() / 4 * 3 + 1, '\0');
        base64_2jis(bytes.data(), b64.c_str(), bytes.size());
        // Padding decodes to zero bytes, so the text ends at the first NUL: QQ== fills three
        // bytes, of which one is text.
        bytes.resize(std::strlen(bytes.c_str()));
        auto to_jis_at = bytes.rfind(kToJis);
        if (to_jis_at != std::string::npos) {  // every word ends in ASCII mode
            auto back = bytes.rfind(kToAscii);
            EXPECT_TRUE(back != std::string::npos && back > to_jis_at) << word;
        }
        jis += bytes;
        if (end == std::string::npos) break;
        pos = end + 3;
    }
    return jis;
}

TEST(Jis2Base64, ShortTextsAreOneWordOfTheWholeText) {
    EXPECT_EQ(b64_words(""), "=?ISO-2022-JP?B?" "?=");
    EXPECT_EQ(b64_words("A"), "=?ISO-2022-JP?B?QQ==?=");
    EXPECT_EQ(b64_words("AB"), "=?ISO-2022-JP?B?QUI=?=");
    EXPECT_EQ(b64_words(to_jis("日本")), "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=");
    // 42 bytes still fit in one word of 74 characters.
    EXPECT_EQ(b64_words(std::string(42, 'x')).size(), 74u);
}

TEST(Jis2Base64, LongSubjectsBecomeFoldedWordsThatDecodeBack) {
    std::string long_kanji;
    for (int i = 0; i < 12; ++i) long_kanji += "北星大賞（北星ダービー）";
    const std::vector<std::string> subjects = {
        long_kanji,
        std::string(200, 'a'),
        "【予想】" + std::string(37, 'z') + "第８８回　北星大賞　①②③　髙橋騎手　ｶﾀｶﾅ～" + long_kanji,
        "ab" + long_kanji + "cd",
    };
    for (const auto& subject : subjects) {
        std::string jis = to_jis(subject);
        std::string header = b64_words(jis);
        EXPECT_LE(header.size() + 1, jis2base64_bound(jis.size()));
        EXPECT_NE(header.find("\r\n "), std::string::npos);
        std::string decoded = decode_words(header);
        // The JIS bytes need not match exactly, since a word cut inside a run adds escapes of its
        // own. Converting both sides to text removes that difference.
        EXPECT_EQ(win::cp932_to_utf8(from_jis(decoded)), win::cp932_to_utf8(from_jis(jis)));
    }
}

TEST(Jis2Base64, WordsRepeatTheDesignationTheyNeed) {
    // Roman, 7-bit katakana and JIS X 0208 runs, each longer than one word.
    std::string jis = "\x1b(J" + std::string(50, 'r') + "\x1b(I" + std::string(60, '1') +
                      "\x1b$B" + std::string(60, '0') + kToAscii + "end";
    std::string decoded = decode_words(b64_words(jis));
    std::vector<char> a(jis.size() + 1), b(decoded.size() + 1);
    // jis2sjis would pass ESC ( J through as text, so the form that follows every designation is
    // used. A word lacking its designation would be read in the wrong character set, and the texts
    // would differ.
    EXPECT_STREQ(jis2sjis_str(b.data(), decoded.c_str()), jis2sjis_str(a.data(), jis.c_str()));
    EXPECT_EQ(chkjis(decoded.data(), len(decoded)), 1 | 2);
}

TEST(Jis2Base64, SizedFormKeepsWholeWords) {
    std::string jis = to_jis(std::string(30, 'a') + "北星大賞北星大賞北星大賞北星大賞北星大賞北星大賞");
    std::string full = b64_words(jis);
    std::size_t first_fold = full.find("\r\n ");
    ASSERT_NE(first_fold, std::string::npos);
    // Room for the first word, the three bytes of the fold, one more character and a terminator.
    // The second word does not fit, so the fold before it must be left out too.
    std::vector<char> buf(first_fold + 5);
    EXPECT_EQ(std::string(jis2base64(buf.data(), jis.c_str(), buf.size())), full.substr(0, first_fold));
    std::vector<char> tiny(10);
    EXPECT_EQ(std::string(jis2base64(tiny.data(), jis.c_str(), tiny.size())), "");
}

TEST(Base64_2Jis, DecodesGroupsPaddingAsZeroBytes) {
    char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    base64_2jis(out, "QQ==");
    EXPECT_EQ(std::string(out, 4), std::string("A\0\0#", 4));  // no terminator beyond
    char sized[8];
    EXPECT_STREQ(base64_2jis(sized, "QUJD", sizeof sized), "ABC");
    EXPECT_STREQ(base64_2jis(sized, "QUJDRA", sizeof sized), "ABCD");  // unpadded tail
    char small[2] = {'#', '#'};
    base64_2jis(small, "QUJD", sizeof small);
    // A full buffer gets no terminator, so the bytes are compared by length.
    EXPECT_EQ(std::string(small, 2), "AB");
}

struct Sniff {
    std::string buf;
    int chk1st, getcode;
};

TEST(Sniffers, Chk1stAndGetcodeVerdicts) {
    // chk1st answers 4 where it cannot settle the encoding, and getcode may still decide: B1 B2 is
    // two half-width kana or one EUC pair, and it chooses 3. A third such byte has no partner in
    // EUC, so the answer becomes 2. The row with a NUL states its length, as the string would
    // otherwise end there.
    const std::vector<Sniff> cases = {
        {"plain ascii\r\n", 0, 0},
        {"ab\x82\xA0", 2, 2},
        {"ab\xFE\xA1", 3, 3},
        {"ab\x1b$Bxx", 1, 1},
        {"\xB1\xB2", 4, 3},
        {std::string("a\0b", 3), -1, -1},
        {"\xA4\xA2", 4, 3},
        {"\xE0\xA1", 4, 4},
        {"\x1bZ", 4, -1},  // an ESC that starts no sequence fits neither
        {"\xFB\xFC\xFB\xFC", 4, 4},  // 髙髙 (IBM rows) still fits Shift-JIS
        {"\xEE\xE0", 4, 4},
        {"ｱｲｳ", 4, 2},  // half-width katakana of odd length is no EUC-JP
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chk1st(c.buf.data(), len(c.buf)), c.chk1st) << c.buf;
        EXPECT_EQ(getcode(c.buf.data(), len(c.buf)), c.getcode) << c.buf;
    }
}

TEST(Sniffers, FlagsOfEachEncoding) {
    struct F {
        int (*fn)(const char*, int);
        std::string buf;
        int want;
    };
    // The results are bit sets: 1 for two-byte characters, 2 for half-width katakana, 4 for vendor
    // characters, 8 for codes without a character. A9A1 and F5A1 give 1 | 8, since 0xA9 - 0xA0 is
    // row 9 and 0xF5 - 0xA0 is row 85, both empty in JIS X 0208.
    const std::vector<F> cases = {
        {chkeuc, "\x8E\xB1", 2},
        {chkeuc, "\x8F\xA1\xA1", -1},
        {chkeuc, "\xA4\xA2\xAD\xA1", 1 | 4},
        {chkeuc, "\xA9\xA1\xF5\xA1", 1 | 8},
        {chkeuc, "\xA4\x41", -1},
        {chksjis, "あｱ", 1 | 2},
        {chksjis, "①髙", 1 | 4},
        {chksjis, "\x85\x40\x87\x9E", 1 | 8},
        {chksjis, "\x82\x20", -1},
        {chksjis, "\xF0\x40", -1},
        {chksjis, "a\x82", 0},  // lead byte at the very end
        {chkjis, "\x1b$BF|\x1b(Ba", 1},
        {chkjis, "\x1b(I12\x1b(B", 2},
        {chkjis, "\x1b$B-!|b\x1b(B", 1 | 4},
        {chkjis, "\x1b$B)!u!\x1b(B", 1 | 8},
        {chkjis, "\x1b$Ka", -1},
        {chkjis, "\x1b$BF\n", -1},
        // A byte that needs another and ends the buffer: not this encoding.
        {chkeuc, "\xA4\xA2\xA4", -1},
        {chkeuc, "a\x8E", -1},
        {chkeuc, "\xFE", -1},
        {chkjis, "a\x1b", -1},
        {chkjis, "a\x1bx", -1},
        {chkjis, "a\x1b$", -1},
        {chkjis, "\x1b$BF|F", -1},
        {chkjis, "\x1b$BF|", 1},
        // Shift-JIS keeps accepting a lead byte at the end, the IBM rows too.
        {chksjis, "a\xFB", 0},
        {chksjis, "\xFB\xFC\xFA", 1 | 4},
        {chkasc, "a\tb\r\n~", 0},
        {chkasc, "a\x80", -1},
        {chkasc, "a\x1b", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.buf.data(), len(c.buf)), c.want) << c.buf;
}

TEST(Sniffers, EmptyOrNegativeLengthGivesZero) {
    for (auto fn : {chk1st, chkasc, chkjis, chksjis, chkeuc, getcode}) {
        // The bytes are not ASCII text, so a function that read them despite the length would have
        // something other than 0 to report.
        EXPECT_EQ(fn("\xFF\x00", 0), 0);
        EXPECT_EQ(fn("\xFF\x00", -3), 0);
    }
}

}  // namespace
