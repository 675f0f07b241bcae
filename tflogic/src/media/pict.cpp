// QuickDraw PICT pictures: the pixel blocks of version 1 and 2 pictures,
// stacked from the top; every other opcode is passed over by its length.
// Every read is checked against the end of the data and every write against
// the bitmap row, so a damaged file is refused or decoded in part, never
// read or written beyond its bounds.
#include "tflogic/pict.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "win/path.h"

namespace {

// Turns a QuickDraw picture, from memory or from a file, into a single bitmap that the caller
// owns. decode_pict reads the frame and the version, then one Reader position moves through the
// opcodes: a pixel block goes to a block decoder, and opcode_length tells how far to jump over
// anything else. Because lengths are relative to that position, a wrong length or a block left
// half read throws off what follows. Version 2 collects up to max_blocks bitmaps for assemble,
// while version 1 keeps one block and cuts it to the frame. The end opcode must be reached, or the
// result is null.
constexpr int max_blocks = 10;

// A big-endian view of the data that does not own it. The u8, u16, s16 and u32 reads take absolute
// offsets and do no bounds test, so a caller must first ask has() for the bytes it is about to
// read.
struct Reader {
    const unsigned char* data;
    size_t size;
    size_t pos;
    // The comparison keeps the unsigned subtraction from wrapping to a huge count when pos lies
    // past the end; has() then simply answers false.
    size_t left() const { return pos <= size ? size - pos : 0; }
    bool has(size_t n) const { return left() >= n; }
    unsigned u8(size_t at) const { return data[at]; }
    unsigned u16(size_t at) const { return (data[at] << 8) | data[at + 1]; }
    int s16(size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(size_t at) const { return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2); }
};

// Fields stand in the order QuickDraw stores a rectangle: top, left, bottom, right. Coordinates
// are signed, so width() and height() can be zero or negative in damaged data.
struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

Frame read_rect(const Reader& r, size_t at) {
    return {r.s16(at), r.s16(at + 2), r.s16(at + 4), r.s16(at + 6)};
}

// Data length of an opcode that is passed over, from the data at pos;
// nullopt for an opcode without a known length or data that ends first.
std::optional<size_t> opcode_length(unsigned op, const Reader& r) {
    auto word = [&](size_t off) -> std::optional<size_t> {
        if (!r.has(off + 2)) return std::nullopt;
        return r.u16(r.pos + off);
    };
    auto byte = [&](size_t off) -> std::optional<size_t> {
        if (!r.has(off + 1)) return std::nullopt;
        return r.u8(r.pos + off);
    };
    // Version 1 opcodes are one byte, so codes from 0x100 up can come only from a version 2
    // picture. There the high byte gives the number of data words: 0x0200 is followed by 2 * 2 = 4
    // bytes.
    if (op >= 0x8000) return std::nullopt;
    if (op >= 0x0100) return 2 * (op >> 8);
    // A four-byte length stands before the data and does not count itself, hence the 4 added. The
    // result may exceed what is left; both callers test it with has() before moving.
    if (op >= 0xD0 && op <= 0xFE) {
        if (!r.has(4)) return std::nullopt;
        return static_cast<size_t>(r.u32(r.pos)) + 4;
    }
    if (op >= 0xB0 && op <= 0xCF) return std::nullopt;
    if ((op >= 0x75 && op <= 0x77) || (op >= 0x85 && op <= 0x87)) return std::nullopt;
    // These codes also fall inside the range of the table below, so this refusal has to come
    // before the lookup.
    if (op >= 0x12 && op <= 0x14) return std::nullopt;
    // The leading size word of these opcodes counts itself, so its value is already the full
    // distance to skip.
    if (op == 0x01 || (op >= 0x70 && op <= 0x74) || (op >= 0x80 && op <= 0x84)) return word(0);
    // Here the leading word counts just the bytes after it, so its own 2 are added: a word of 10
    // means 12 bytes to skip.
    if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
        (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
        auto w = word(0);
        return w ? std::optional<size_t>(*w + 2) : std::nullopt;
    }
    // Four bytes come before the one-byte text count, so the total is 4 + 1 + count. The next two
    // cases differ only in having one or two bytes ahead of the count.
    if (op == 0x28) {
        auto b = byte(4);
        return b ? std::optional<size_t>(*b + 5) : std::nullopt;
    }
    if (op == 0x29 || op == 0x2A) {
        auto b = byte(1);
        return b ? std::optional<size_t>(*b + 2) : std::nullopt;
    }
    if (op == 0x2B) {
        auto b = byte(2);
        return b ? std::optional<size_t>(*b + 3) : std::nullopt;
    }
    if (op == 0xA0) return 2;
    // Two bytes come first, then a size word that leaves both out, which makes 4 bytes to add to
    // it.
    if (op == 0xA1) {
        auto w = word(2);
        return w ? std::optional<size_t>(*w + 4) : std::nullopt;
    }
    static const std::array<unsigned char, 0x24> low = {
        0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,  // 0x00-0x0F
        8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,  // 0x10-0x1F
        8, 4, 6, 2};                                     // 0x20-0x23
    if (op < low.size()) return low[op];
    if (op >= 0x30 && op <= 0x37) return 8;
    if (op >= 0x38 && op <= 0x3F) return 0;
    if (op >= 0x40 && op <= 0x47) return 8;
    if (op >= 0x48 && op <= 0x4F) return 0;
    if (op >= 0x50 && op <= 0x57) return 8;
    if (op >= 0x58 && op <= 0x5F) return 0;
    if (op >= 0x60 && op <= 0x67) return 12;
    if (op >= 0x68 && op <= 0x6F) return 4;
    if (op >= 0x78 && op <= 0x7F) return 0;
    if (op >= 0x88 && op <= 0x8F) return 0;
    return std::nullopt;  // the pixel blocks are read by their decoders
}

// Callers must ask this before opcode_length, which knows no length for these six codes and would
// make the whole picture fail.
bool is_pixel_block(unsigned op) {
    return op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99 || op == 0x9A || op == 0x9B;
}

// One packed row: its byte count, then runs, unpacked into out (size
// units * unit). False when the count passes the data or a run the row.
bool unpack_row(Reader& r, bool two_byte_count, int unit, std::vector<unsigned char>& out, size_t& taken) {
    // The width of the count depends on the row size in the block header, not on anything in the
    // row itself, so the caller has to decide it.
    size_t count_size = two_byte_count ? 2 : 1;
    if (!r.has(count_size)) return false;
    size_t count = two_byte_count ? r.u16(r.pos) : r.u8(r.pos);
    r.pos += count_size;
    if (!r.has(count)) return false;
    // Count bytes and data are both added, even if the runs turn out bad, because the caller uses
    // the parity of the total to find a pad byte.
    taken += count_size + count;
    size_t end = r.pos + count, o = 0;
    bool ok = true;
    while (r.pos < end) {
        unsigned flag = r.u8(r.pos++);
        if (flag >= 128) {
            // A flag of 128 or more repeats one unit: 0xFE gives 257 - 254 = 3 copies. A smaller
            // flag announces flag + 1 literal units, so 4 stands for 5. With a unit of 2, whole
            // 16-bit pixels are repeated rather than single bytes.
            size_t times = 257 - flag;
            if (end - r.pos < static_cast<size_t>(unit) || o + times * unit > out.size()) {
                ok = false;
                break;
            }
            for (size_t t = 0; t < times; ++t) std::memcpy(&out[o + t * unit], r.data + r.pos, static_cast<size_t>(unit));
            o += times * unit;
            r.pos += static_cast<size_t>(unit);
        } else {
            size_t n = (flag + 1) * static_cast<size_t>(unit);
            if (end - r.pos < n || o + n > out.size()) {
                ok = false;
                break;
            }
            std::memcpy(&out[o], r.data + r.pos, n);
            o += n;
            r.pos += n;
        }
    }
    // The position moves to the end given by the count, whether or not the runs filled it
    // properly, so a bad run cannot shift the start of what comes next.
    r.pos = end;
    return ok;
}

// Slots that the colour table does not set stay zero, which shows as black.
struct Palette {
    RGBQUAD slots[256] = {};
};

// Writes a source row (after unpacking) into bitmap row `row` of dib.
void put_row(HDIB dib, int row, const unsigned char* src, size_t src_len, unsigned op, int pixel_size,
             const Palette& pal) {
    std::uint8_t* out = GetDibRow(dib, row);
    if (!out) return;
    int width = GetDibWidth(dib);
    bool direct = op == 0x9A || op == 0x9B;
    auto put = [&](int x, unsigned red, unsigned green, unsigned blue) {
        out[x * 3] = static_cast<std::uint8_t>(blue);
        out[x * 3 + 1] = static_cast<std::uint8_t>(green);
        out[x * 3 + 2] = static_cast<std::uint8_t>(red);
    };
    if (!direct) {
        if (pixel_size == 8) {
            // Eight-bit rows are copied as palette indexes, without looking up colours here;
            // decode_block_v2 has put the palette into the bitmap itself.
            std::memcpy(out, src, std::min(src_len, static_cast<size_t>(width)));
        } else if (pixel_size == 2 || pixel_size == 4) {
            int per_byte = 8 / pixel_size, mask = (1 << pixel_size) - 1;
            int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), src_len * per_byte));
            for (int x = 0; x < n; ++x) {
                // The leftmost pixel sits in the highest bits. With 4 bits a pixel, x = 0 shifts
                // by 4 and x = 1 by 0; with 2 bits, x = 0 shifts by 6.
                int shift = 8 - pixel_size * (x % per_byte + 1);
                const RGBQUAD& q = pal.slots[(src[x / per_byte] >> shift) & mask];
                put(x, q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
        return;  // 16 and 32 bits on these opcodes stay zero
    }
    if (pixel_size == 16) {
        int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), src_len / 2));
        for (int x = 0; x < n; ++x) {
            unsigned v = (src[x * 2] << 8) | src[x * 2 + 1];
            // Widens 5 bits to 8 by repeating the top bits at the bottom, so that 31 becomes 255
            // and 16 becomes 132, while 0 stays 0.
            auto c5 = [](unsigned c) { return (c << 3) | (c >> 2); };
            put(x, c5((v >> 10) & 31), c5((v >> 5) & 31), c5(v & 31));
        }
    }
}

// Component planes of a packed direct row: RGB or ARGB, one byte a pixel.
void put_planes(HDIB dib, int row, const unsigned char* src, size_t src_len, int cmp_count) {
    std::uint8_t* out = GetDibRow(dib, row);
    if (!out) return;
    size_t width = static_cast<size_t>(GetDibWidth(dib));
    size_t first = cmp_count == 3 ? 0 : width;  // the alpha plane is passed over
    for (size_t x = 0; x < width; ++x) {
        // The planes lie one after another, each as wide as the bitmap. For width 100 and four
        // components, red starts at 100, green at 200 and blue at 300. Blue is the furthest of the
        // three, so testing it alone covers the other two.
        size_t r = first + x, g = first + width + x, b = first + 2 * width + x;
        if (b >= src_len) break;
        out[x * 3] = src[b];
        out[x * 3 + 1] = src[g];
        out[x * 3 + 2] = src[r];
    }
}

// Unpacked direct rows of 32 bits (x R G B) or of 3 bytes (R G B).
void put_direct_unpacked(HDIB dib, int row, const unsigned char* src, size_t src_len, int bytes_per_pixel) {
    std::uint8_t* out = GetDibRow(dib, row);
    if (!out) return;
    size_t n = std::min(static_cast<size_t>(GetDibWidth(dib)), src_len / static_cast<size_t>(bytes_per_pixel));
    size_t skip = bytes_per_pixel == 4 ? 1 : 0;
    for (size_t x = 0; x < n; ++x) {
        const unsigned char* p = src + x * bytes_per_pixel + skip;
        out[x * 3] = p[2];
        out[x * 3 + 1] = p[1];
        out[x * 3 + 2] = p[0];
    }
}

// A version 2 pixel block at r.pos (after its opcode); r.pos ends where
// its reading stopped. Null when the block is refused.
HDIB decode_block_v2(Reader& r, unsigned op) {
    bool direct = op == 0x9A || op == 0x9B;
    bool region = op == 0x91 || op == 0x99 || op == 0x9B;
    if (direct) {
        if (!r.has(4)) return nullptr;
        r.pos += 4;
    }
    if (!r.has(50)) return nullptr;
    size_t p = r.pos;
    // The top bit of the word is a flag in QuickDraw and not part of the size. Masking it bounds a
    // row at 32767 bytes.
    int row_bytes = static_cast<int>(r.u16(p) & 0x7FFF);
    Frame bounds = read_rect(r, p + 2);
    int pack_type = static_cast<int>(r.u16(p + 12));
    int pixel_size = static_cast<int>(r.u16(p + 28));
    int cmp_count = static_cast<int>(r.u16(p + 30));
    r.pos = p + 46;
    if (pixel_size != 2 && pixel_size != 4 && pixel_size != 8 && pixel_size != 16 && pixel_size != 32) return nullptr;
    // Direct rows of 8 bits would be three bytes a pixel in a one-byte bitmap.
    if (direct && pixel_size == 8) return nullptr;

    Palette pal;
    int entries = 1;
    if (!direct) {
        if (!r.has(8)) return nullptr;
        // The table stores its entry count less one, so a stored 255 means 256 entries. The count
        // can go up to 65536, which is why the space is compared by division and slots of 256 and
        // above are skipped further down.
        entries = static_cast<int>(r.u16(r.pos + 6)) + 1;
        r.pos += 8;
        if (r.left() / 8 < static_cast<size_t>(entries)) return nullptr;
        for (int i = 0; i < entries; ++i) {
            size_t e = r.pos + static_cast<size_t>(i) * 8;
            unsigned value = r.u16(e);
            // An entry with value 0 is placed by its position, so a table whose values are all
            // zero still fills the slots in order.
            unsigned slot = value == 0 ? static_cast<unsigned>(i) : value;
            if (slot >= 256) continue;  // outside the palette: passed over
            // Colour components are 16 bits wide and the high byte comes first; that byte alone is
            // kept, which is why the offsets go 2, 4, 6.
            pal.slots[slot].rgbRed = static_cast<std::uint8_t>(r.u8(e + 2));
            pal.slots[slot].rgbGreen = static_cast<std::uint8_t>(r.u8(e + 4));
            pal.slots[slot].rgbBlue = static_cast<std::uint8_t>(r.u8(e + 6));
        }
        r.pos += static_cast<size_t>(entries) * 8;
    }
    if (!r.has(18)) return nullptr;
    // Passes over the source rectangle, the destination rectangle and the transfer mode: 8 + 8 + 2
    // bytes. Scaling and mode therefore have no effect on the result.
    r.pos += 18;

    // Rows padded beyond their stated width are shown whole: bounds 99 pixels wide with 200-byte
    // rows give 198 < 200, so the bitmap becomes 100 pixels wide.
    if (pixel_size == 16 && bounds.width() * 2 < row_bytes) {
        bounds.left = 0;
        bounds.right = row_bytes / 2;
    }
    int width = bounds.width(), height = bounds.height();
    bool eight = pixel_size == 8;
    HDIB dib = CreateEmptyDib(width, height, eight ? 8 : 24, eight ? std::min(entries, 256) : 0);
    if (!dib) return nullptr;
    if (eight) std::memcpy(dib->palette, pal.slots, sizeof pal.slots);

    if (region) {
        // The region's size word counts itself, so less than 2 cannot be valid. From here on the
        // bitmap exists and must be destroyed before any refusal.
        if (!r.has(2) || r.u16(r.pos) < 2 || !r.has(r.u16(r.pos))) {
            DestroyDib(dib);
            return nullptr;
        }
        r.pos += r.u16(r.pos);
    }

    bool packed_bytes = op == 0x98 || op == 0x99;
    bool unpacked = op == 0x90 || op == 0x91 || (direct && pack_type == 1);
    // These rows are still read to keep the position right for the next opcode, but nothing is
    // drawn from them.
    bool not_decoded = !direct && (pixel_size == 16 || pixel_size == 32);
    bool two_byte_count = row_bytes > 250;
    std::vector<unsigned char> row(static_cast<size_t>(row_bytes));
    size_t taken = 0;
    for (int y = 0; y < height; ++y) {
        if (unpacked) {
            // Running out of data ends the loop without dropping the bitmap, so the rows decoded
            // so far are kept. A packed row that fails to unpack ends it the same way.
            if (!r.has(static_cast<size_t>(row_bytes))) break;
            const unsigned char* src = r.data + r.pos;
            r.pos += static_cast<size_t>(row_bytes);
            if (not_decoded) continue;
            if (direct && pixel_size == 32) put_direct_unpacked(dib, y, src, static_cast<size_t>(row_bytes), 4);
            else if (direct && pixel_size != 16) put_direct_unpacked(dib, y, src, static_cast<size_t>(row_bytes), 3);
            else put_row(dib, y, src, static_cast<size_t>(row_bytes), op, pixel_size, pal);
            continue;
        }
        // A row may unpack to fewer bytes than the buffer holds; without clearing, the tail of the
        // previous row would show through.
        std::fill(row.begin(), row.end(), 0);
        int unit = direct && pixel_size == 16 ? 2 : 1;
        if (!unpack_row(r, two_byte_count, unit, row, taken)) break;
        if (not_decoded) continue;
        if (packed_bytes || (direct && pixel_size == 16)) put_row(dib, y, row.data(), row.size(), op, pixel_size, pal);
        else put_planes(dib, y, row.data(), row.size(), cmp_count);
    }
    // Version 2 opcodes start on even offsets. If the packed rows took an odd number of bytes in
    // all, one pad byte follows and has to be skipped, or the next opcode would be read one byte
    // off.
    if (!unpacked && (taken & 1) && r.has(1)) r.pos += 1;
    return dib;
}

// Takes ownership of the blocks and leaves every slot null on return, or returns null at once if
// all were null already. The canvas is as wide as the widest block and as tall as all together;
// the blocks are then laid below each other in array order. Null slots, left by refused blocks,
// take no space. The final cut only shrinks: two blocks of 100 x 50 under a frame of 100 x 80 give
// 100 x 80.
HDIB assemble(std::array<HDIB, max_blocks>& blocks, const Frame& frame) {
    int width = 0, height = 0, last = -1;
    bool any24 = false;
    for (int i = 0; i < max_blocks; ++i) {
        if (!blocks[i]) continue;
        width = std::max(width, GetDibWidth(blocks[i]));
        height += GetDibHeight(blocks[i]);
        any24 = any24 || GetDibBitCount(blocks[i]) != 8;
        last = i;
    }
    if (last < 0) return nullptr;  // a picture without a block shows nothing
    // Blocks of both depths are stacked in 24 bits.
    if (any24) {
        for (auto& b : blocks) {
            if (!b || GetDibBitCount(b) != 8) continue;
            HDIB c = ConvertDib8ToDib24(b);
            // If the conversion gave null, the old block is destroyed and its slot stays empty, so
            // the loops below pass over it.
            if (c != b) DestroyDib(b);
            b = c;
        }
    }
    // Made before the loop below, which destroys the blocks as it goes. When it fails the loop
    // still runs, because the blocks have to be freed either way.
    HDIB canvas = blocks[last] ? CopyDib(blocks[last], 0, 0, width, height) : nullptr;
    int y = 0;
    for (auto& b : blocks) {
        if (!b) continue;
        if (canvas) DibBlt(canvas, 0, y, GetDibWidth(b), GetDibHeight(b), b, 0, 0, 1);
        y += GetDibHeight(b);
        DestroyDib(b);
        b = nullptr;
    }
    if (!canvas) return nullptr;
    HDIB out = CopyDib(canvas, 0, 0, std::min(frame.width(), width), std::min(frame.height(), height));
    DestroyDib(canvas);
    return out;
}

// A version 1 pixel block: a one-bit bitmap; null when refused.
HDIB decode_block_v1(Reader& r, unsigned op) {
    if (op == 0x9A || op == 0x9B) {
        // No one-bit form: read as a direct block to find its end.
        DestroyDib(decode_block_v2(r, op));
        return nullptr;
    }
    // Row size and bounds take 10 bytes; the two rectangles and the mode that follow take 18.
    if (!r.has(10 + 18)) return nullptr;
    int row_bytes = static_cast<int>(r.u16(r.pos) & 0x7FFF);
    Frame bounds = read_rect(r, r.pos + 2);
    r.pos += 10 + 18;
    if (op == 0x91 || op == 0x99) {
        if (!r.has(2) || r.u16(r.pos) < 2 || !r.has(r.u16(r.pos))) return nullptr;
        r.pos += r.u16(r.pos);
    }
    HDIB bits = CreateEmptyDib(bounds.width(), bounds.height(), 1, 2);
    if (!bits) return nullptr;
    // A clear bit is white and a set bit black, as in QuickDraw bitmaps.
    bits->palette[0] = {255, 255, 255, 0};
    bits->palette[1] = {0, 0, 0, 0};
    size_t stride = static_cast<size_t>(CalcDibScanlineBytes(bounds.width(), 1));
    std::vector<unsigned char> row(stride);
    bool packed = op == 0x98 || op == 0x99;
    for (int y = 0; y < bounds.height(); ++y) {
        std::uint8_t* out = GetDibRow(bits, y);
        if (!packed) {
            // Unlike a version 2 block, one that ends early is refused as a whole instead of being
            // kept in part.
            if (!r.has(static_cast<size_t>(row_bytes))) {
                DestroyDib(bits);
                return nullptr;
            }
            // Row lengths in the picture and in the bitmap may differ, so the shorter one limits
            // the copy while the read position moves by the picture's own length.
            std::memcpy(out, r.data + r.pos, std::min(stride, static_cast<size_t>(row_bytes)));
            r.pos += static_cast<size_t>(row_bytes);
        } else {
            std::fill(row.begin(), row.end(), 0);
            size_t taken = 0;
            if (!unpack_row(r, false, 1, row, taken)) {
                DestroyDib(bits);
                return nullptr;
            }
            std::memcpy(out, row.data(), stride);
        }
    }
    HDIB result = CreateDibToDib(bits);
    DestroyDib(bits);
    return result;
}

// Keeps the first block that decodes, so a refused one can be replaced by a later one. The block
// is owned here until the end opcode, where it is cut at the frame's left and top and freed; the
// error exits free it as well.
HDIB decode_v1(Reader& r, const Frame& frame) {
    HDIB block = nullptr;
    while (r.has(1)) {
        unsigned op = r.u8(r.pos++);
        if (op == 0xFF) {
            if (!block) return nullptr;
            HDIB cut = CopyDib(block, frame.left, frame.top, frame.width(), frame.height());
            DestroyDib(block);
            return cut;
        }
        if (is_pixel_block(op)) {
            // Later blocks are decoded only to find where they end.
            HDIB b = decode_block_v1(r, op);
            if (!block) block = b;
            else DestroyDib(b);
            continue;
        }
        auto len = opcode_length(op, r);
        if (!len || !r.has(*len)) {
            DestroyDib(block);
            return nullptr;
        }
        r.pos += *len;
    }
    DestroyDib(block);
    return nullptr;
}

}  // namespace

HDIB decode_pict(const unsigned char* data, std::size_t length, int skip_header) {
    if (!data || length < 524) return nullptr;
    size_t base = skip_header ? 512 : 0;
    // Needed besides the first length test: with the 512-byte header skipped, 528 bytes are
    // required to read up to base + 15, while 524 would pass above.
    if (length < base + 16) return nullptr;
    Reader r{data, length, base};
    Frame frame = read_rect(r, base + 2);
    if (data[base + 10] == 0x11) {
        r.pos = base + 12;
        return decode_v1(r, frame);
    }
    if (data[base + 10] != 0x00 || data[base + 11] != 0x11) return nullptr;
    // The version opcode must be followed by the header opcode 0x0C00. Its 24 bytes of data start
    // at base + 16, so the drawing opcodes begin at base + 40.
    if (data[base + 14] != 0x0C || data[base + 15] != 0x00) return nullptr;
    if (length < base + 40) return nullptr;
    r.pos = base + 40;
    std::array<HDIB, max_blocks> blocks{};
    int next = 0;
    // For the exits that bypass assemble, which otherwise frees the blocks.
    auto drop_all = [&] {
        for (auto& b : blocks) DestroyDib(b), b = nullptr;
    };
    while (r.has(2)) {
        unsigned op = r.u16(r.pos);
        r.pos += 2;
        if (op == 0x00FF) return assemble(blocks, frame);
        if (is_pixel_block(op)) {
            HDIB b = decode_block_v2(r, op);
            // An eleventh block is read to find its end, then dropped.
            if (next < max_blocks) blocks[static_cast<size_t>(next++)] = b;
            else DestroyDib(b);
            continue;
        }
        auto len = opcode_length(op, r);
        if (!len || !r.has(*len)) {
            drop_all();
            return nullptr;
        }
        r.pos += *len;
    }
    drop_all();
    return nullptr;
}

HDIB load_pict_file(const char* path) {
    if (!path || !*path) return nullptr;
    int fd = open(win::to_fs_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    // Empty files are turned away here because mmap does not accept a length of zero; directories
    // and devices fail the regular-file test.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // A mapping stays valid after its descriptor is closed, so the file need not stay open while
    // decoding.
    close(fd);
    if (view == MAP_FAILED) return nullptr;
    HDIB decoded = decode_pict(static_cast<const unsigned char*>(view), size, 1);
    munmap(view, size);
    if (!decoded) return nullptr;
    // True-colour screens: an 8-bit picture becomes 24 bits.
    HDIB shown = ConvertDib8ToDib24(decoded);
    // The conversion may hand back the same bitmap, which must then survive. A different result,
    // or null, means the decoded one is still ours to free.
    if (shown != decoded) DestroyDib(decoded);
    return shown;
}
