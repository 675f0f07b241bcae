/*
 * Compresses a byte stream into blocks of Huffman-coded literals and matches, and computes the
 * CRC-16 of data. Input collects in a buffer, where hash chains find earlier copies within the
 * window; the resulting tokens and their frequencies pile up until a block is full. The block then
 * gets its own code tables, is written as bits, and its whole bytes go to the sink. Input near the
 * end of the buffer is held back until more arrives, so finish() must follow the last write;
 * destroying the encoder does not send what is left.
 */
#include "lh5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <queue>

namespace lha::detail {
namespace {

// -lh5-'s 8 KiB window; -lh6- and -lh7- (32, 64 KiB) only for test data.
constexpr int kDicBits = 13;
constexpr int kMaxDicBits = 16;
constexpr int kMaxMatch = 256;
constexpr int kMinMatch = 3;
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;  // literals and lengths
constexpr int kCBits = 9;
constexpr int kNT = 19;  // code-length codes: 3 run codes + lengths 0..16
constexpr int kTBits = 5;
constexpr int kMaxNP = kMaxDicBits + 1;  // position codes: bit lengths 0..window bits
constexpr int kMaxCodeLen = 16;
// The block header stores the token count in 16 bits, so this must stay below 65536.
constexpr size_t kBlockTokens = 16384;

constexpr int kHashBits = 15;
constexpr int kMaxChain = 48;
// A match this long is taken without looking one byte ahead.
constexpr int kLazyLimit = 32;

// Tables for eight bytes a step: t[k][b] is the CRC of byte b followed by k
// zero bytes. Every member's data passes through here twice (packing and
// unpacking), so the byte-at-a-time loop showed in profiles.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

CrcTables make_crc_tables() {
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        t[0][i] = static_cast<uint16_t>(c);
    }
    // One more zero byte after b is one more table step on the previous entry, so each table
    // follows from the one before.
    for (size_t k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

}  // namespace

// Huffman code lengths for n symbols, at most 16 bits; unused symbols get 0. The two lightest
// nodes are joined until one is left, and a symbol's depth is its length. A single used symbol
// would be the root with length 0, which is why callers run ensure_two first. Ties go to the lower
// node index, so equal input gives equal lengths.
std::vector<uint8_t> code_lengths(const uint32_t* freq, int n) {
    std::vector<uint8_t> len(n, 0);
    std::vector<int> syms;
    for (int i = 0; i < n; ++i)
        if (freq[i]) syms.push_back(i);
    const int leaves = static_cast<int>(syms.size());

    std::vector<uint64_t> weight;
    std::vector<int> parent;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (int k = 0; k < leaves; ++k) {
        weight.push_back(freq[syms[k]]);
        parent.push_back(-1);
        heap.push({weight.back(), k});
    }
    while (heap.size() > 1) {
        auto [wa, a] = heap.top();
        heap.pop();
        auto [wb, b] = heap.top();
        heap.pop();
        int node = static_cast<int>(weight.size());
        weight.push_back(wa + wb);
        parent.push_back(-1);
        parent[a] = parent[b] = node;
        heap.push({wa + wb, node});
    }
    // Parents come after their children: walk down from the root.
    std::vector<int> depth(weight.size(), 0);
    for (int i = static_cast<int>(weight.size()) - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

    int max_depth = 0;
    for (int k = 0; k < leaves; ++k) max_depth = std::max(max_depth, depth[k]);
    if (max_depth <= kMaxCodeLen) {
        for (int k = 0; k < leaves; ++k) len[syms[k]] = static_cast<uint8_t>(depth[k]);
        return len;
    }
    // Too deep: clamp to 16 bits, then lengthen shorter codes until the
    // Kraft sum is exact again, and hand the short codes to the frequent
    // symbols.
    std::array<uint32_t, kMaxCodeLen + 2> count{};
    for (int k = 0; k < leaves; ++k) count[std::min(depth[k], kMaxCodeLen)]++;
    uint32_t cum = 0;
    // The Kraft sum in units of 1/65536: a code of length i takes 2^(16-i), and a complete tree
    // adds up to 65536. Clamping deep codes pushes the sum above that.
    for (int i = 1; i <= kMaxCodeLen; ++i) cum += count[i] << (kMaxCodeLen - i);
    while (cum != (1u << kMaxCodeLen)) {
        // Each turn drops one 16-bit code and splits a shorter one into two that are a bit longer.
        // The number of codes stays the same and the sum falls by one: a 15-bit and a 16-bit code
        // (2 + 1) become two 16-bit codes (2).
        count[kMaxCodeLen]--;
        for (int i = kMaxCodeLen - 1; i > 0; --i) {
            if (count[i]) {
                count[i]--;
                count[i + 1] += 2;
                break;
            }
        }
        cum--;
    }
    std::vector<int> order(syms);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    size_t k = 0;
    for (int l = 1; l <= kMaxCodeLen; ++l)
        for (uint32_t j = 0; j < count[l]; ++j) len[order[k++]] = static_cast<uint8_t>(l);
    return len;
}

namespace {

// Canonical codes: by length, then by symbol, as the decoders build them.
std::vector<uint16_t> make_codes(const std::vector<uint8_t>& len) {
    std::array<uint32_t, kMaxCodeLen + 2> count{}, start{};
    for (uint8_t l : len)
        if (l) count[l]++;
    start[1] = 0;
    // Lengths 1, 2, 2 give start[2] = (0 + 1) << 1 = 2, hence the codes 0, 10 and 11. The last
    // turn writes start[17], so the arrays have 18 entries.
    for (int i = 1; i <= kMaxCodeLen; ++i) start[i + 1] = (start[i] + count[i]) << 1;
    std::vector<uint16_t> code(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) code[i] = static_cast<uint16_t>(start[len[i]]++);
    return code;
}

// At least two used symbols, so that no tree degenerates to a single code.
void ensure_two(uint32_t* freq, int n) {
    int used = 0;
    for (int i = 0; i < n; ++i) used += freq[i] != 0;
    if (used >= 2) return;
    // A block without matches has no position symbol at all; symbols 0 and 1 then get one-bit
    // codes that no token uses.
    if (!freq[0]) freq[0] = 1;
    else freq[1] = 1;
    if (used == 0) freq[1] = 1;
}

int trimmed(const std::vector<uint8_t>& len) {
    int n = static_cast<int>(len.size());
    while (n > 0 && len[n - 1] == 0) --n;
    return n;
}

// Collects bits with the highest first. Between calls acc holds fewer than 8 pending bits, which
// carry over from one block to the next; only flush() pads them with zeros to a full byte.
struct BitWriter {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int nbits = 0;

    void put(int n, uint32_t v) {
        if (n == 0) return;
        acc = (acc << n) | (v & ((uint32_t{1} << n) - 1));
        nbits += n;
        while (nbits >= 8) {
            nbits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> nbits));
        }
        acc &= (uint64_t{1} << nbits) - 1;
    }
    void flush() {
        if (nbits) out.push_back(static_cast<uint8_t>(acc << (8 - nbits)));
        acc = 0;
        nbits = 0;
    }
};

}  // namespace

uint16_t crc16(uint16_t crc, const void* data, size_t size) {
    static const CrcTables t = make_crc_tables();
    auto p = static_cast<const uint8_t*>(data);
    for (; size >= 8; size -= 8, p += 8) {
        // The running CRC only affects the next two bytes. The first byte has seven more after it
        // in this step and so uses t[7], the last uses t[0]. Passing the result back in continues
        // the CRC over the next piece.
        unsigned x = crc ^ (p[0] | unsigned{p[1]} << 8);
        crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                    t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; size > 0; --size, ++p) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return crc;
}

struct Lh5Encoder::Impl {
    // The count of position lengths, up to np, is sent in pbits bits: a 14-bit window has 15,
    // which fits in 4 bits, a 15-bit window has 16 and needs 5.
    explicit Impl(int window_bits)
        : dic_size(int64_t{1} << window_bits), np(window_bits + 1), pbits(window_bits >= 15 ? 5 : 4) {}

    const int64_t dic_size;
    const int np, pbits;
    Sink sink;
    BitWriter bits;

    // Input kept from one window before the next position to encode.
    std::vector<uint8_t> buf;
    int64_t base = 0;  // stream position of buf[0]
    int64_t pos = 0;   // next position to encode
    int64_t ins = 0;   // next position to enter into the hash chains
    std::vector<int64_t> head = std::vector<int64_t>(size_t{1} << kHashBits, -1);
    // A ring indexed by position modulo the window, which must be a power of two; each slot holds
    // the previous position with the same hash. Entering a position overwrites the one a full
    // window older.
    std::vector<int64_t> prev = std::vector<int64_t>(static_cast<size_t>(dic_size), -1);

    std::vector<uint16_t> codes;  // literal or length code
    std::vector<uint16_t> offs;   // distance - 1 of a match
    std::array<uint32_t, kNC> c_freq{};
    std::array<uint32_t, kMaxNP> p_freq{};

    int64_t end() const { return base + static_cast<int64_t>(buf.size()); }
    const uint8_t* at(int64_t a) const { return buf.data() + (a - base); }

    uint32_t hash(int64_t a) const {
        const uint8_t* p = at(a);
        uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    void insert_upto(int64_t q) {
        for (; ins < q; ++ins) {
            if (ins + 2 >= end()) continue;
            uint32_t h = hash(ins);
            prev[ins & (dic_size - 1)] = head[h];
            head[h] = ins;
        }
    }

    // Longest match for position q, or 0 when none reaches 3 bytes; dist counts only with a
    // nonzero result. Positions before q are entered first, so q never finds itself. Candidates
    // come newest first and only a longer one replaces the best, so equal lengths keep the shorter
    // distance.
    int find(int64_t q, int& dist) {
        int limit = static_cast<int>(std::min<int64_t>(kMaxMatch, end() - q));
        if (limit < kMinMatch) return 0;
        insert_upto(q);
        const uint8_t* s = at(q);
        int best = 0;
        int chain = kMaxChain;
        // The window test comes before any use of the candidate: older positions may have lost
        // their ring slot or their bytes in buf.
        for (int64_t cand = head[hash(q)]; cand >= 0 && q - cand <= dic_size && chain-- > 0;) {
            const uint8_t* c = at(cand);
            // A candidate that differs at offset best cannot beat the best length, so it is
            // skipped without a full comparison.
            if (c[best] == s[best]) {
                int len = 0;
                while (len < limit && c[len] == s[len]) ++len;
                if (len > best) {
                    best = len;
                    dist = static_cast<int>(q - cand);
                    if (len == limit) break;
                }
            }
            int64_t next = prev[cand & (dic_size - 1)];
            if (next >= cand) break;
            cand = next;
        }
        return best >= kMinMatch ? best : 0;
    }

    void literal(uint8_t c) {
        codes.push_back(c);
        // A placeholder that keeps offs in step with codes; emit_block reads no distance for a
        // literal.
        offs.push_back(0);
        c_freq[c]++;
        if (codes.size() == kBlockTokens) emit_block();
    }

    void match(int len, int dist) {
        // Length 3 becomes symbol 256 and length 256 becomes 509, the last of kNC. Storing
        // distance - 1 lets a 65536-byte window fit in 16 bits.
        uint16_t c = static_cast<uint16_t>(256 + len - kMinMatch);
        uint16_t o = static_cast<uint16_t>(dist - 1);
        codes.push_back(c);
        offs.push_back(o);
        c_freq[c]++;
        p_freq[std::bit_width(o)]++;
        if (codes.size() == kBlockTokens) emit_block();
    }

    void process(bool final) {
        while (pos < end()) {
            // With 258 bytes at hand, the searches at pos and pos + 1 can both reach the full 256,
            // so how the caller cuts its writes does not shorten a match.
            if (!final && end() - pos < kMaxMatch + 2) break;
            int d1 = 0;
            int l1 = find(pos, d1);
            if (l1 == 0) {
                literal(*at(pos));
                ++pos;
                continue;
            }
            if (l1 < kLazyLimit) {
                int d2 = 0;
                // With 5 bytes matching here and 6 one byte later, this byte goes out as a literal
                // and the next turn searches again from there.
                if (find(pos + 1, d2) > l1) {
                    literal(*at(pos));
                    ++pos;
                    continue;
                }
            }
            match(l1, d1);
            pos += l1;
        }
        // Keep one window behind pos; drop the rest now and then.
        if (pos - base > (int64_t{1} << 20) + dic_size) {
            // Matches may reach a full window back, so that much stays. Erasing moves the rest of
            // the buffer, so it waits until more than 1 MiB can go.
            int64_t drop = pos - dic_size - base;
            buf.erase(buf.begin(), buf.begin() + drop);
            base += drop;
        }
    }

    void write_pt_len(const std::vector<uint8_t>& len, int nbit, int special) {
        int n = trimmed(len);
        bits.put(nbit, static_cast<uint32_t>(n));
        int i = 0;
        while (i < n) {
            int k = len[i++];
            if (k <= 6) bits.put(3, static_cast<uint32_t>(k));
            else bits.put(k - 3, (uint32_t{1} << (k - 3)) - 2);  // 111, then k-7 ones and a zero
            // After the third code-length code, two bits tell how many of entries 3 to 5 are zero
            // and left out. Passing -1 turns this off, as the position table has no such field.
            if (i == special) {
                int j = i;
                while (j < 6 && j < n && len[j] == 0) ++j;
                bits.put(2, static_cast<uint32_t>(j - i));
                i = j;
            }
        }
    }

    // Turns literal and length code lengths into the symbols of the smaller table: length k
    // becomes k + 2, and zeros become runs. Symbol 1 covers 3 to 18 zeros, symbol 2 covers 20 or
    // more, so 19 is sent as one zero and a run of 18. emit_block walks twice, first to count and
    // then to write, and both walks must give the same symbols.
    template <class F>
    static void walk_c_len(const std::vector<uint8_t>& c_len, F&& emit) {
        int n = trimmed(c_len);
        int i = 0;
        while (i < n) {
            int k = c_len[i++];
            if (k != 0) {
                emit(k + 2, -1);
                continue;
            }
            int count = 1;
            while (i < n && c_len[i] == 0) ++i, ++count;
            if (count <= 2) {
                for (int j = 0; j < count; ++j) emit(0, -1);
            } else if (count <= 18) {
                emit(1, count - 3);
            } else if (count == 19) {
                emit(0, -1);
                emit(1, 15);
            } else {
                emit(2, count - 20);
            }
        }
    }

    // Writes one block: token count, the table that codes the other lengths, the literal and
    // length table, the position table, then the tokens. With no tokens it writes nothing, so
    // finishing right after a full block adds no empty one.
    void emit_block() {
        if (codes.empty()) return;
        ensure_two(c_freq.data(), kNC);
        ensure_two(p_freq.data(), np);
        auto c_len = code_lengths(c_freq.data(), kNC);
        auto c_code = make_codes(c_len);

        std::array<uint32_t, kNT> t_freq{};
        walk_c_len(c_len, [&](int t, int) { t_freq[t]++; });
        ensure_two(t_freq.data(), kNT);
        auto t_len = code_lengths(t_freq.data(), kNT);
        auto t_code = make_codes(t_len);

        auto p_len = code_lengths(p_freq.data(), np);
        auto p_code = make_codes(p_len);

        bits.put(16, static_cast<uint32_t>(codes.size()));
        write_pt_len(t_len, kTBits, 3);
        bits.put(kCBits, static_cast<uint32_t>(trimmed(c_len)));
        walk_c_len(c_len, [&](int t, int extra) {
            bits.put(t_len[t], t_code[t]);
            if (t == 1) bits.put(4, static_cast<uint32_t>(extra));
            else if (t == 2) bits.put(kCBits, static_cast<uint32_t>(extra));
        });
        write_pt_len(p_len, pbits, -1);

        for (size_t i = 0; i < codes.size(); ++i) {
            uint16_t c = codes[i];
            bits.put(c_len[c], c_code[c]);
            if (c < 256) continue;
            uint16_t o = offs[i];
            int pc = std::bit_width(o);
            bits.put(p_len[pc], p_code[pc]);
            // The code gives the bit width and the top bit is implied. Distance 10 is stored as 9
            // (1001): class 4, followed by the three bits 001.
            if (pc > 1) bits.put(pc - 1, o & ((1u << (pc - 1)) - 1));
        }
        codes.clear();
        offs.clear();
        c_freq.fill(0);
        p_freq.fill(0);
        drain();
    }

    void drain() {
        if (bits.out.empty()) return;
        sink(bits.out.data(), bits.out.size());
        bits.out.clear();
    }
};

Lh5Encoder::Lh5Encoder(Sink sink, int window_bits) : impl_(new Impl(std::clamp(window_bits, kDicBits, kMaxDicBits))) { impl_->sink = std::move(sink); }
Lh5Encoder::~Lh5Encoder() { delete impl_; }

void Lh5Encoder::write(const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    impl_->buf.insert(impl_->buf.end(), p, p + size);
    impl_->process(false);
}

// Encodes the tail that write() held back, then the last partial block, and only then pads the
// final byte. Nothing may be written afterwards, since the padding would land between blocks.
void Lh5Encoder::finish() {
    impl_->process(true);
    impl_->emit_block();
    impl_->bits.flush();
    impl_->drain();
}

}  // namespace lha::detail
