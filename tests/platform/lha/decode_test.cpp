// The archiver's own -lh5-/-lh6-/-lh7- decoder: the same bytes as liblhasa
// on members chosen to reach the format's edges, and a clean failure, with
// nothing unpacked, on every kind of damaged stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "decoders.h"
#include "helpers.h"
#include "lh5.h"
#include "lha/archive.h"
#include "unlh5.h"

namespace {

using namespace lha_test;
using lha::detail::Decoded;

const char* method_of(int window_bits) {
    return window_bits == 13 ? "-lh5-" : window_bits == 15 ? "-lh6-" : "-lh7-";
}

// Our encoder's stream of the data, fed in the packer's 64 KiB pieces.
std::string encode(const std::string& data, int window_bits) {
    std::string out;
    lha::detail::Lh5Encoder enc(
        [&](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, window_bits);
    for (size_t i = 0; i < data.size(); i += 65536) enc.write(data.data() + i, std::min<size_t>(65536, data.size() - i));
    enc.finish();
    return out;
}

struct Output {
    Decoded status;
    std::string data;
};

// Our decoder on bytes in memory. The header's packed size may differ from
// what the source has (a file cut short).
Output decode(int window_bits, const std::string& bytes, uint64_t packed_size, uint64_t original_size) {
    size_t at = 0;
    Output out{Decoded::damaged, {}};
    out.status = lha::detail::decode_lzh(
        window_bits, packed_size, original_size,
        [&](uint8_t* dst, size_t n) {
            n = std::min(n, bytes.size() - at);
            std::memcpy(dst, bytes.data() + at, n);
            at += n;
            return n;
        },
        [&](const uint8_t* p, size_t n) {
            out.data.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
    return out;
}

// Streams written a field at a time, most significant bit first, for what
// our encoder never writes.
struct BitStream {
    std::string out;
    uint64_t acc = 0;
    int n = 0;
    BitStream& put(int bits, uint32_t v) {
        for (int i = bits - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++n == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                n = 0;
            }
        }
        return *this;
    }
    // A single-symbol tree: count 0, then the symbol.
    BitStream& single(int bits, uint32_t sym) { return put(bits, 0).put(bits, sym); }
    // The temp-length tree of the run codes 0, 1, 2 and length 1, two bits
    // each (codes 00, 01, 10, 11).
    BitStream& t_four() { return put(5, 4).put(3, 2).put(3, 2).put(3, 2).put(2, 0).put(3, 2); }
    // Character/length tree of 'a' (code 0) and match length 3 (code 1).
    BitStream& c_a_and_3() { return put(9, 257).put(2, 2).put(9, 97 - 20).put(2, 3).put(2, 2).put(9, 158 - 20).put(2, 3); }
    std::string done() {
        std::string s = out;
        if (n) s += static_cast<char>(acc << (8 - n));
        return s;
    }
};

class LzhDecoding : public Scratch {
protected:
    fs::path archive_of(int window_bits, const std::string& packed, const std::string& original) {
        fs::path a = root / "m.lzh";
        write_file(a, forged_member(method_of(window_bits), "", "m.bin", 'M', packed, 0, &original) + '\0');
        return a;
    }

    // Ours and liblhasa on the same member, and unpack, give the data.
    void expect_decoded(int window_bits, const std::string& packed, const std::string& data) {
        fs::path a = archive_of(window_bits, packed, data);
        auto ours = decode_members(a, false);
        auto theirs = decode_members(a, true);
        ASSERT_EQ(ours.size(), 1u);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(theirs[0].status, Decoded::ok);
        EXPECT_TRUE(theirs[0].data == data) << "liblhasa gave " << theirs[0].data.size() << " bytes of " << data.size();
        EXPECT_EQ(ours[0].status, Decoded::ok);
        EXPECT_TRUE(ours[0].data == data) << "ours gave " << ours[0].data.size() << " bytes of " << data.size();
        auto r = lha::unpack(sys(a), sys(root / "out"));
        ASSERT_TRUE(r) << r.message;
        EXPECT_TRUE(read_file(root / "out" / "m.bin") == data);
        fs::remove_all(root / "out");
    }

    // Our decoder fails on the member, and unpacking it writes nothing.
    void expect_refused(int window_bits, const std::string& packed, const std::string& original) {
        auto out = decode(window_bits, packed, packed.size(), original.size());
        EXPECT_EQ(out.status, Decoded::damaged);
        fs::path a = archive_of(window_bits, packed, original);
        fs::create_directories(root / "out");
        write_file(root / "out" / "keep.txt", "keep");
        auto r = lha::unpack(sys(a), sys(root / "out"));
        EXPECT_EQ(r.status, lha::Status::bad_archive) << r.message;
        EXPECT_EQ(tree(root / "out"), std::vector<std::string>{"keep.txt"});
        fs::remove_all(root / "out");
    }
};

TEST_F(LzhDecoding, OursAndLiblhasaGiveTheSameBytesAtEveryWindow) {
    // Big-endian 16-bit counting: no 3 bytes repeat, so 16384 bytes are
    // exactly one full block of literals, and one byte more starts another.
    std::string distinct;
    for (unsigned k = 0; k < 8192; ++k) distinct += {static_cast<char>(k >> 8), static_cast<char>(k & 0xFF)};
    auto repeated = [](const std::string& unit, size_t times) {
        std::string s;
        for (size_t i = 0; i < times; ++i) s += unit;
        return s;
    };
    auto periodic = [](size_t period, size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % period);
        return s;
    };
    for (int window_bits : {13, 15, 16}) {
        const size_t window = size_t{1} << window_bits;
        struct Case {
            const char* what;
            std::string data;
        };
        const Case cases[] = {
            {"empty", ""},
            {"one byte", "x"},
            {"exactly one block", distinct},
            {"one block and one literal", distinct + "!"},
            {"many blocks", text_like(1500000, 7)},
            {"a long run", std::string(1 << 20, '\0')},
            {"repeats exactly one window back", repeated(random_bytes(window, 3), 5)},
            {"incompressible", random_bytes(300000, 11)},
            {"skewed (codes up to 16 bits)", skewed_bytes(1u << 20, 2)},
            {"short periods (overlapping copies)",
             periodic(2, 3000) + periodic(3, 3000) + periodic(7, 3000) + periodic(9, 3000) + periodic(15, 3000)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method_of(window_bits)) + ": " + c.what);
            expect_decoded(window_bits, encode(c.data, window_bits), c.data);
        }
    }
}

TEST_F(LzhDecoding, MembersBehindHeadersOfEveryLevelDecode) {
    const std::string a = text_like(100000, 1), b = skewed_bytes(70000, 2), c = text_like(50000, 3);
    fs::path archive = root / "levels.lzh";
    write_file(archive, old_level_member(0, "A.TXT", encode(a, 13), a) + old_level_member(1, "B.TXT", encode(b, 13), b) +
                            forged_member("-lh5-", "", "c.txt", 'M', encode(c, 13), 0, &c) + '\0');
    auto listed = lha::list(sys(archive));
    ASSERT_TRUE(listed) << listed.message;
    ASSERT_EQ(listed.members.size(), 3u);
    EXPECT_EQ(listed.members[0].header_level, 0);
    EXPECT_EQ(listed.members[1].header_level, 1);
    auto ours = decode_members(archive, false);
    auto theirs = decode_members(archive, true);
    ASSERT_EQ(ours.size(), 3u);
    ASSERT_EQ(theirs.size(), 3u);
    const std::string* expected[] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(listed.members[i].name);
        EXPECT_EQ(ours[i].status, Decoded::ok);
        EXPECT_TRUE(ours[i].data == *expected[i]);
        EXPECT_TRUE(theirs[i].data == *expected[i]);
    }
    auto r = lha::unpack(sys(archive), sys(root / "out"));
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(read_file(root / "out" / "B.TXT") == b);
}

TEST_F(LzhDecoding, TreesOfASingleSymbolDecode) {
    const std::string expected = std::string(2024, 'x') + std::string("\0\1\2\3\4\5\6\7", 8) + "aaaa";
    for (int window_bits : {13, 15, 16}) {
        SCOPED_TRACE(method_of(window_bits));
        const int pbits = window_bits == 13 ? 4 : 5;
        BitStream s;
        // 1000 literals 'x': every tree a single symbol, no code bits at all.
        s.put(16, 1000).single(5, 0).single(9, 'x').single(pbits, 0);
        // Four matches of 256 at distance 1.
        s.put(16, 4).single(5, 0).single(9, 509).single(pbits, 0);
        // A temp-length tree of one symbol (length 3 for every character
        // code read with it): eight 3-bit codes, the bytes 0 to 7.
        s.put(16, 8).single(5, 5).put(9, 8).single(pbits, 0);
        for (uint32_t b = 0; b < 8; ++b) s.put(3, b);
        // Two-symbol trees written out, a match at distance 1.
        s.put(16, 2).t_four().c_a_and_3().single(pbits, 0).put(1, 0).put(1, 1);
        expect_decoded(window_bits, s.done(), expected);
    }
}

TEST_F(LzhDecoding, DamagedStreamsFailCleanly) {
    const std::string data = text_like(200000, 5);
    const std::string good = encode(data, 13);
    ASSERT_EQ(decode(13, good, good.size(), data.size()).data, data);
    auto flipped = [&](size_t at, int bit) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ (1 << bit));
        return b;
    };
    auto stream = [](BitStream s) {
        s.put(32, 0).put(32, 0);  // enough to read on: the fault is not the end
        return s.done();
    };
    BitStream t_ok = BitStream{}.put(16, 2).t_four();
    BitStream tc_ok = BitStream{t_ok}.c_a_and_3();
    struct Case {
        const char* what;
        std::string packed;
        size_t original;
        int window_bits = 13;
    };
    const Case cases[] = {
        {"cut to nothing", "", data.size()},
        {"cut inside the first trees", good.substr(0, 10), data.size()},
        {"cut in the middle", good.substr(0, good.size() / 2), data.size()},
        {"cut by its last byte", good.substr(0, good.size() - 1), data.size()},
        {"longer than the header says", good, data.size() - 1},
        {"shorter than the header says", good, data.size() + 1},
        {"a position before the start", stream(BitStream{tc_ok}.single(4, 1).put(1, 0).put(1, 1)), 4},
        {"temp-length tree over-subscribed", stream(BitStream{}.put(16, 1).put(5, 3).put(3, 1).put(3, 1).put(3, 1).put(2, 0)), 1},
        {"temp-length tree incomplete", stream(BitStream{}.put(16, 1).put(5, 1).put(3, 1)), 1},
        {"temp-length code of 17 bits", stream(BitStream{}.put(16, 1).put(5, 1).put(3, 7).put(10, 0x3FF).put(1, 0)), 1},
        {"temp-length count beyond 19", stream(BitStream{}.put(16, 1).put(5, 20)), 1},
        {"temp-length single symbol beyond 18", stream(BitStream{}.put(16, 1).single(5, 19)), 1},
        {"character count beyond 510", stream(BitStream{t_ok}.put(9, 511)), 1},
        {"character single symbol beyond 509", stream(BitStream{t_ok}.single(9, 510)), 1},
        {"zero run beyond 510 characters", stream(BitStream{t_ok}.put(9, 510).put(2, 2).put(9, 511 - 20)), 1},
        {"character tree over-subscribed", stream(BitStream{t_ok}.put(9, 3).put(2, 3).put(2, 3).put(2, 3)), 1},
        {"character tree incomplete", stream(BitStream{t_ok}.put(9, 1).put(2, 3)), 1},
        {"position count beyond 14", stream(BitStream{tc_ok}.put(4, 15)), 1},
        {"position single symbol beyond 13", stream(BitStream{tc_ok}.single(4, 14)), 1},
        {"-lh7- position single symbol beyond 16", stream(BitStream{tc_ok}.single(5, 17)), 1, 16},
        {"-lh6- position count beyond 16", stream(BitStream{tc_ok}.put(5, 17)), 1, 15},
        {"a block longer than the output", stream(BitStream{tc_ok}.single(4, 0).put(1, 0).put(1, 0)), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.window_bits, c.packed, data.substr(0, std::min(c.original, data.size())) +
                                                    std::string(c.original > data.size() ? 1 : 0, 'x'));
    }
    // The header's packed size larger than the bytes there are.
    EXPECT_EQ(decode(13, good.substr(0, good.size() - 5), good.size(), data.size()).status, Decoded::damaged);

    // Flipped bits in the first block's trees and in the data: damaged, or
    // at least never the original bytes, and never unpacked.
    for (size_t at : {size_t{2}, size_t{3}, size_t{6}, size_t{12}, size_t{30}, good.size() / 2, good.size() - 2}) {
        for (int bit : {0, 5}) {
            SCOPED_TRACE("flip at " + std::to_string(at) + " bit " + std::to_string(bit));
            std::string bad = flipped(at, bit);
            auto out = decode(13, bad, bad.size(), data.size());
            EXPECT_TRUE(out.status == Decoded::damaged || out.data != data);
            fs::path a = archive_of(13, bad, data);
            EXPECT_FALSE(lha::unpack(sys(a), sys(root / "out")));
            EXPECT_TRUE(!fs::exists(root / "out") || fs::is_empty(root / "out"));
        }
    }
    // Many more at random: the sanitizers watch every read and write.
    std::mt19937 rng(42);
    for (int i = 0; i < 300; ++i) {
        std::string bad = good;
        for (int k = 0; k < 1 + i % 3; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1 << (rng() % 8));
        auto out = decode(13, bad, bad.size(), data.size());
        EXPECT_TRUE(out.status == Decoded::damaged || out.data.size() == data.size());
    }
}

}  // namespace
