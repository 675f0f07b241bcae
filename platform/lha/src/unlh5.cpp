#include "unlh5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace lha::detail {
namespace {

constexpr int kNC = 510;  // literals and lengths 3..256
constexpr int kCBits = 9;
constexpr int kNT = 19;  // code-length codes: 3 run codes + lengths 0..16
constexpr int kTBits = 5;
constexpr int kMaxLen = 16;
constexpr int kMinMatch = 3;

constexpr size_t kInChunk = size_t{1} << 16;
// Output between two hand-overs to the sink; the window is kept in front
// of it, so matches read the output buffer itself.
constexpr size_t kOutChunk = size_t{1} << 18;
// A match may start just below the chunk's end and copies in 16-byte steps.
constexpr size_t kOutSlack = 256 + 64;

// A canonical Huffman code as a lookup table: the first `bits` bits index
// the main table; codes longer than that go on through a sub-table of the
// remaining bits up to 16. An entry is symbol << 6 | length, or
// base << 6 | kSub for a sub-table at `base`.
struct Table {
    static constexpr uint32_t kSub = 32;
    int bits = 0;
    std::vector<uint32_t> e;

    explicit Table(int b, int symbols) : bits(b) { e.reserve((size_t{1} << b) + (size_t(symbols) << (kMaxLen - b))); }

    void single(int sym) { e.assign(size_t{1} << bits, static_cast<uint32_t>(sym) << 6); }

    // False unless the lengths form a complete prefix code of at most 16
    // bits: an over-subscribed code is ambiguous and an incomplete one has
    // bit patterns that decode to nothing.
    bool build(const uint8_t* len, int n) {
        std::array<uint32_t, kMaxLen + 2> count{}, next{};
        for (int i = 0; i < n; ++i) {
            if (len[i] > kMaxLen) return false;
            count[len[i]]++;
        }
        int64_t left = 1;
        for (int l = 1; l <= kMaxLen; ++l) {
            left = (left << 1) - count[l];
            if (left < 0) return false;
        }
        if (left != 0) return false;
        for (int l = 1; l <= kMaxLen; ++l) next[l + 1] = (next[l] + count[l]) << 1;

        const int sub_bits = kMaxLen - bits;
        e.assign(size_t{1} << bits, 0);
        for (int sym = 0; sym < n; ++sym) {
            const int l = len[sym];
            if (!l) continue;
            const uint32_t code = next[l]++;
            const uint32_t leaf = static_cast<uint32_t>(sym) << 6 | static_cast<uint32_t>(l);
            if (l <= bits) {
                auto first = e.begin() + (code << (bits - l));
                std::fill(first, first + (1 << (bits - l)), leaf);
                continue;
            }
            const uint32_t prefix = code >> (l - bits);
            if (!(e[prefix] & kSub)) {
                e[prefix] = static_cast<uint32_t>(e.size()) << 6 | kSub;
                e.resize(e.size() + (size_t{1} << sub_bits), 0);
            }
            const uint32_t rest = code & ((1u << (l - bits)) - 1);
            auto first = e.begin() + (e[prefix] >> 6) + (rest << (kMaxLen - l));
            std::fill(first, first + (1 << (kMaxLen - l)), leaf);
        }
        return true;
    }
};

class Decoder {
public:
    Decoder(int window_bits, uint64_t packed, uint64_t original, const PackedSource& in, const OutputSink& out)
        : in_(in),
          out_(out),
          packed_left_(packed),
          original_(original),
          window_(size_t{1} << window_bits),
          np_(window_bits + 1),
          pbits_(window_bits >= 15 ? 5 : 4) {}

    Decoded run();

private:
    // Eight bytes at p under the valid bits, at least 56 valid afterwards;
    // the caller makes sure the bytes are there.
    static void fill(uint64_t& bits, int& count, const uint8_t*& p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        bits |= __builtin_bswap64(w) >> count;
        p += (63 - count) >> 3;
        count |= 56;
    }
    // Bits are taken from the top of bits_; count_ of them are valid.
    void refill() {
        if (in_end_ - p_ >= 8) fill(bits_, count_, p_);
        else refill_slow();
    }
    void refill_slow();
    uint32_t get(int n) {  // n <= 32, and count_ >= n after a refill
        if (n == 0) return 0;
        auto v = static_cast<uint32_t>(bits_ >> (64 - n));
        bits_ <<= n;
        count_ -= n;
        return v;
    }
    static uint32_t decode(const uint32_t* t, int tbits, uint64_t& bits, int& count) {
        uint32_t e = t[bits >> (64 - tbits)];
        if (e & Table::kSub) e = t[(e >> 6) + ((bits >> (64 - kMaxLen)) & ((1u << (kMaxLen - tbits)) - 1))];
        const int n = static_cast<int>(e & 31);
        bits <<= n;
        count -= n;
        return e >> 6;
    }

    bool read_block();
    // A tree's count of lengths: 0 when the tree is a single symbol (the
    // table is then set), -1 when either is out of range.
    int read_count(int nbit, int nn, Table& t);
    bool read_pt_len(int nn, int nbit, int special, Table& t);
    bool read_c_len();

    const PackedSource& in_;
    const OutputSink& out_;
    uint64_t packed_left_;
    const uint64_t original_;
    const size_t window_;
    const int np_, pbits_;

    std::vector<uint8_t> inbuf_ = std::vector<uint8_t>(kInChunk);
    const uint8_t* p_ = inbuf_.data();
    const uint8_t* in_end_ = inbuf_.data();
    bool exhausted_ = false;
    uint64_t past_end_ = 0;  // zero bytes taken in after the packed data
    bool overrun_ = false;   // bits beyond the packed data were used
    uint64_t bits_ = 0;
    int count_ = 0;

    uint32_t block_left_ = 0;
    std::array<uint8_t, kNC> c_len_{};
    std::array<uint8_t, kNT> pt_len_{};
    Table c_table_{12, kNC}, t_table_{8, kNT}, p_table_{8, 17};
};

void Decoder::refill_slow() {
    if (!exhausted_) {
        const size_t rest = static_cast<size_t>(in_end_ - p_);
        std::memmove(inbuf_.data(), p_, rest);
        size_t have = rest;
        while (have < kInChunk && packed_left_ > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(kInChunk - have, packed_left_));
            size_t got = in_(inbuf_.data() + have, want);
            if (got == 0 || got > want) {
                exhausted_ = true;  // cut short: what is missing reads as past the end
                break;
            }
            have += got;
            packed_left_ -= got;
        }
        if (packed_left_ == 0) exhausted_ = true;
        p_ = inbuf_.data();
        in_end_ = p_ + have;
        if (have >= 8) return refill();
    }
    while (count_ <= 56) {
        uint64_t b = 0;
        if (p_ < in_end_) b = *p_++;
        else ++past_end_;
        bits_ |= b << (56 - count_);
        count_ += 8;
    }
    // The zeros taken in sit at the bottom of bits_; fewer valid bits than
    // zeros means some were used.
    if (past_end_ * 8 > static_cast<uint64_t>(count_)) overrun_ = true;
}

int Decoder::read_count(int nbit, int nn, Table& t) {
    refill();
    const int n = static_cast<int>(get(nbit));
    if (n == 0) {
        const int sym = static_cast<int>(get(nbit));
        if (sym >= nn) return -1;
        t.single(sym);
    }
    return n > nn ? -1 : n;
}

bool Decoder::read_pt_len(int nn, int nbit, int special, Table& t) {
    const int n = read_count(nbit, nn, t);
    if (n <= 0) return n == 0;
    std::fill(pt_len_.begin(), pt_len_.end(), 0);
    int i = 0;
    while (i < n) {
        refill();
        int c = static_cast<int>(bits_ >> 61);
        if (c == 7) {
            // 111, then one more for each further 1 bit, ended by a 0.
            const int ones = std::countl_zero(~(bits_ << 3));
            if (7 + ones > kMaxLen) return false;
            c = 7 + ones;
            get(3 + ones + 1);
        } else {
            get(3);
        }
        pt_len_[static_cast<size_t>(i++)] = static_cast<uint8_t>(c);
        if (i == special) {
            i += static_cast<int>(get(2));
            if (i > nn) return false;
        }
    }
    return t.build(pt_len_.data(), nn);
}

bool Decoder::read_c_len() {
    const int n = read_count(kCBits, kNC, c_table_);
    if (n <= 0) return n == 0;
    c_len_.fill(0);
    int i = 0;
    while (i < n) {
        refill();
        const int c = static_cast<int>(decode(t_table_.e.data(), t_table_.bits, bits_, count_));
        if (c <= 2) {
            const int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(get(4)) + 3 : static_cast<int>(get(kCBits)) + 20;
            i += zeros;
            if (i > kNC) return false;
        } else {
            c_len_[static_cast<size_t>(i++)] = static_cast<uint8_t>(c - 2);
        }
    }
    return c_table_.build(c_len_.data(), kNC);
}

bool Decoder::read_block() {
    refill();
    // A count of 0 stands for 65536: the field holds the count modulo 2^16.
    block_left_ = get(16);
    if (block_left_ == 0) block_left_ = 65536;
    return read_pt_len(kNT, kTBits, 3, t_table_) && read_c_len() && read_pt_len(np_, pbits_, -1, p_table_) &&
           !overrun_;
}

Decoded Decoder::run() {
    std::vector<uint8_t> buf(window_ + kOutChunk + kOutSlack);
    uint8_t* const out = buf.data();
    const size_t flush_at = window_ + kOutChunk;
    size_t pos = 0;    // next byte of output in buf; everything before it is output
    size_t start = 0;  // first byte not yet handed to the sink
    uint64_t left = original_;

    while (left > 0) {
        if (block_left_ == 0 && !read_block()) return Decoded::damaged;
        const uint32_t* ct = c_table_.e.data();
        const uint32_t* pt = p_table_.e.data();
        const int cbits = c_table_.bits, pbits = p_table_.bits;
        uint64_t bits = bits_;
        int count = count_;
        uint32_t block_left = block_left_;
        bool bad = false;
        while (block_left && left && pos < flush_at) {
            if (in_end_ - p_ >= 8) {
                fill(bits, count, p_);
            } else {
                bits_ = bits;
                count_ = count;
                refill_slow();
                bits = bits_;
                count = count_;
                if (overrun_) {
                    bad = true;
                    break;
                }
            }
            --block_left;
            const uint32_t c = decode(ct, cbits, bits, count);
            if (c < 256) {
                out[pos++] = static_cast<uint8_t>(c);
                --left;
                continue;
            }
            const size_t len = c - 256 + kMinMatch;
            const uint32_t pc = decode(pt, pbits, bits, count);
            size_t dist = pc;
            if (pc > 1) {
                const int extra = static_cast<int>(pc) - 1;
                dist = (size_t{1} << extra) | static_cast<size_t>(bits >> (64 - extra));
                bits <<= extra;
                count -= extra;
            }
            ++dist;
            if (dist > pos || len > left) {
                bad = true;
                break;
            }
            uint8_t* d = out + pos;
            const uint8_t* s = d - dist;
            if (dist >= 16) {
                for (size_t i = 0; i < len; i += 16) std::memcpy(d + i, s + i, 16);
            } else if (dist >= 8) {
                for (size_t i = 0; i < len; i += 8) std::memcpy(d + i, s + i, 8);
            } else if (dist == 1) {
                std::memset(d, *s, len);
            } else {
                for (size_t i = 0; i < len; ++i) d[i] = s[i];
            }
            pos += len;
            left -= len;
        }
        bits_ = bits;
        count_ = count;
        block_left_ = block_left;
        if (bad) return Decoded::damaged;
        if (pos >= flush_at) {
            if (!out_(out + start, pos - start)) return Decoded::sink_failed;
            std::memmove(out, out + pos - window_, window_);
            pos = start = window_;
        }
    }
    // Symbols left in the block would make more output than the header
    // says; the last symbols may have used bits past the packed data.
    if (block_left_ != 0 || overrun_ || past_end_ * 8 > static_cast<uint64_t>(count_)) return Decoded::damaged;
    if (pos > start && !out_(out + start, pos - start)) return Decoded::sink_failed;
    return Decoded::ok;
}

}  // namespace

int lzh_window_bits(std::string_view method) {
    if (method == "-lh5-") return 13;
    if (method == "-lh6-") return 15;
    if (method == "-lh7-") return 16;
    return 0;
}

Decoded decode_lzh(int window_bits, uint64_t packed_size, uint64_t original_size, const PackedSource& in,
                   const OutputSink& out) {
    if (window_bits < 13 || window_bits > 16) return Decoded::damaged;
    return Decoder(window_bits, packed_size, original_size, in, out).run();
}

}  // namespace lha::detail
