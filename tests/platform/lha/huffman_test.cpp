// The encoder's Huffman lengths and CRC, which the round trips cannot reach
// on purpose: a code deeper than 16 bits needs exact Fibonacci frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "helpers.h"
#include "lh5.h"

namespace {

using lha::detail::code_lengths;

// Sums 2^-len over the used symbols; length 0 marks an unused one. A complete prefix code gives
// exactly 1: lengths 1, 2, 2 give 0.5 + 0.25 + 0.25. More than 1 cannot be decoded, less wastes
// codes.
double kraft(const std::vector<uint8_t>& len) {
    double sum = 0;
    for (uint8_t l : len)
        if (l) sum += std::ldexp(1.0, -l);
    return sum;
}

TEST(HuffmanLengths, StayWithinSixteenBitsAndComplete) {
    struct Case {
        const char* what;
        std::vector<uint32_t> freq;
    };
    // Thirty Fibonacci weights would make an unlimited Huffman tree 29 levels deep, so the 16-bit
    // limit has to act. The 510 equal weights are no power of two and need mixed lengths: 2 codes
    // of 8 bits and 508 of 9 fill the code space.
    std::vector<uint32_t> fib(30, 0), fib_gaps(60, 0), flat(510, 1), two = {0, 0, 9, 0, 1};
    fib[0] = fib[1] = 1;
    for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    for (size_t i = 0; i < fib.size(); ++i) fib_gaps[2 * i] = fib[i];
    const Case cases[] = {{"fibonacci", fib}, {"fibonacci with unused symbols", fib_gaps}, {"flat", flat}, {"two", two}};
    for (const auto& c : cases) {
        auto len = code_lengths(c.freq.data(), static_cast<int>(c.freq.size()));
        ASSERT_EQ(len.size(), c.freq.size());
        EXPECT_DOUBLE_EQ(kraft(len), 1.0) << c.what;
        for (size_t i = 0; i < len.size(); ++i) {
            EXPECT_LE(len[i], 16) << c.what;
            EXPECT_EQ(len[i] == 0, c.freq[i] == 0) << c.what << " symbol " << i;
            // A more frequent symbol may not get a longer code. Unused symbols are left out of the
            // pairs, since their length 0 would fail the comparison.
            for (size_t j = 0; j < len.size(); ++j) {
                if (c.freq[i] > c.freq[j] && c.freq[j] > 0) {
                    EXPECT_LE(len[i], len[j]) << c.what;
                }
            }
        }
    }
}

TEST(Crc16, MatchesTheCheckValue) {
    std::string_view s = "123456789";
    EXPECT_EQ(lha::detail::crc16(0, s.data(), s.size()), 0xBB3D);
    // Piecewise equals whole.
    EXPECT_EQ(lha::detail::crc16(lha::detail::crc16(0, s.data(), 4), s.data() + 4, 5), 0xBB3D);
}

TEST(Crc16, EveryLengthAndSplitMatchesTheBitwiseOne) {
    // Lengths around the eight-byte steps, split anywhere, with bytes that
    // set every bit.
    std::string data;
    for (int i = 0; i < 41; ++i) data += static_cast<char>((i * 151 + 7) & 0xFF);
    for (size_t n = 0; n <= data.size(); ++n) {
        std::string s = data.substr(0, n);
        uint16_t want = lha_test::crc16(s);
        EXPECT_EQ(lha::detail::crc16(0, s.data(), n), want) << n;
        // Cuts at 1, 4, 7 and so on leave first parts that are mostly no multiple of eight, so the
        // second call starts from a running CRC at odd offsets.
        for (size_t cut = 1; cut < n; cut += 3)
            EXPECT_EQ(lha::detail::crc16(lha::detail::crc16(0, s.data(), cut), s.data() + cut, n - cut), want)
                << n << " cut at " << cut;
    }
}

}  // namespace
