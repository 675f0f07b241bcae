/*
 * Tests two reversible text forms for passwords and names. escapepw writes each byte as three
 * decimal digits, and unescapepw turns them back. encstring substitutes characters of a fixed
 * alphabet under a two-character seed, and decstring expects that seed in front of the text, which
 * is why the helper seeded joins the two before decoding.
 */
#include "tfbase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string esc(const std::string& pw) {
    std::vector<char> buf(3 * pw.size() + 1);
    return escapepw(buf.data(), pw.c_str());
}

TEST(Escapepw, RoundTripsEveryByteAsThreeDigits) {
    std::string all;
    // Starts at 1 because a zero byte would end the C string.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    for (std::string pw : {std::string(), std::string("pass"), std::string("p@ss w0rd!"),
                           std::string("馬券ﾊﾟｽ"), all}) {
        std::string digits = esc(pw);
        EXPECT_EQ(digits.size(), 3 * pw.size());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        std::vector<char> back(pw.size() + 1);
        ASSERT_NE(unescapepw(back.data(), digits.c_str()), nullptr);
        EXPECT_EQ(std::string(back.data()), pw);
    }
}

TEST(Escapepw, DamagedDigitFormsFail) {
    std::string good = esc("ab");
    for (std::string bad : {std::string("12345"), good.substr(0, 5), std::string("12a"),
                            std::string("001"),     // not a multiple of the factor
                            std::string("999"),     // beyond any byte
                            esc("a") + "   "}) {
        // The buffer starts with text so that the check below can tell that a failure empties it.
        char out[16] = "untouched";
        EXPECT_EQ(unescapepw(out, bad.c_str()), nullptr) << bad;
        EXPECT_STREQ(out, "") << bad;
    }
    // A group that would give a NUL byte would cut the password short.
    for (int v = 0; v <= 999; v += 3) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03d", v);
        char out[2];
        // Groups may be rejected here; the rule concerns just those that are accepted.
        if (unescapepw(out, digits)) {
            EXPECT_NE(out[0], '\0') << digits;
        }
    }
}

TEST(Escapepw, SizedFormsFailWhenTheResultDoesNotFit) {
    // "ab" needs 2 * 3 digits and a terminator, exactly 7 bytes, while "abc" would need 10. The
    // call that succeeds comes second, so out holds good digits for the checks below.
    char out[7];
    EXPECT_EQ(escapepw(out, "abc", sizeof out), nullptr);
    EXPECT_NE(escapepw(out, "ab", sizeof out), nullptr);
    char plain[2];
    EXPECT_EQ(unescapepw(plain, out, sizeof plain), nullptr);
    char enough[3];
    EXPECT_STREQ(unescapepw(enough, out, sizeof enough), "ab");
}

std::string seeded(const std::string& text, const std::string& seed) {
    std::vector<char> buf(text.size() + 1);
    if (!encstring(buf.data(), text.c_str(), seed.c_str())) return "<null>";
    return seed.substr(0, 2) + buf.data();
}

TEST(Encstring, SeededFormsDecodeBack) {
    const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz123456789";
    for (std::string seed : {"Ab", "zz", "Q7rest-of-seed", "\x01\xFF"}) {
        for (std::string text : {std::string("ftpUser"), std::string("x"), std::string(), alphabet}) {
            std::string s = seeded(text, seed);
            ASSERT_NE(s, "<null>") << text;
            std::vector<char> back(s.size() + 1);
            ASSERT_NE(decstring(back.data(), s.c_str()), nullptr) << s;
            EXPECT_EQ(std::string(back.data()), text);
        }
    }
    // The seed changes the substitution.
    EXPECT_NE(seeded(alphabet, "Ab").substr(2), seeded(alphabet, "Ac").substr(2));
}

TEST(Encstring, EverySeedGivesAPermutationOfTheAlphabet) {
    const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz123456789";
    char enc[64], dec[64];
    for (int s = 0; s < 0x10000; ++s) {
        char seed[3] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF), 0};
        // Leaves 255 * 255 = 65025 seeds to try.
        if (!seed[0] || !seed[1]) continue;  // a NUL cannot stand in a seed text
        ASSERT_NE(encstring(enc, alphabet.c_str(), seed), nullptr) << s;
        // The alphabet has 58 different characters and 58 are read, so equal sets mean that each
        // one occurs exactly once and no two inputs share an output.
        std::set<char> chars(enc, enc + alphabet.size());
        ASSERT_EQ(chars, std::set<char>(alphabet.begin(), alphabet.end())) << s;
        std::string form = std::string(seed) + enc;
        ASSERT_STREQ(decstring(dec, form.c_str()), alphabet.c_str()) << s;
    }
}

TEST(Encstring, Failures) {
    char out[32] = "untouched";
    struct {
        const char* text;
        const char* seed;
    } enc_cases[] = {{"a b", "Ab"}, {"l0OI", "Ab"}, {"馬", "Ab"}, {"abc", "A"}, {"abc", ""}};
    for (const auto& c : enc_cases) {
        EXPECT_EQ(encstring(out, c.text, c.seed), nullptr) << c.text << "/" << c.seed;
        EXPECT_STREQ(out, "");
    }
    for (const char* form : {"Ab-x", "Ab0", "A", ""}) EXPECT_EQ(decstring(out, form), nullptr) << form;
    // A seed with nothing after it is a valid form of the empty text, unlike the single "A" above,
    // which is too short for a seed.
    EXPECT_STREQ(decstring(out, "Ab"), "");
    char small[3];
    EXPECT_EQ(encstring(small, "abc", "Ab", sizeof small), nullptr);
    EXPECT_EQ(decstring(small, seeded("abc", "Ab").c_str(), sizeof small), nullptr);
    // The seed is not part of the output, so a form of five characters needs only 3 + 1 bytes.
    char fits[4];
    EXPECT_STREQ(decstring(fits, seeded("abc", "Ab").c_str(), sizeof fits), "abc");
}

}  // namespace
