#pragma once
// Writes QuickDraw PICT files for the decoder's tests: version 2 pictures
// of pixel blocks (bits, packed bits, direct bits) and version 1 bitmaps,
// with the packing the format uses, so that each edge case is a few lines.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace picttest {

using Bytes = std::vector<std::uint8_t>;

struct Colour {
    int value, r, g, b;  // r, g, b as bytes (written as 16-bit high bytes)
};

struct Writer {
    Bytes b;
    void u8(int v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u16(int v) { u8((v >> 8) & 0xFF), u8(v & 0xFF); }
    void u32(std::uint32_t v) { u16(static_cast<int>(v >> 16)), u16(static_cast<int>(v & 0xFFFF)); }
    void rect(int top, int left, int bottom, int right) { u16(top), u16(left), u16(bottom), u16(right); }
    void bytes(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
};

// PackBits of one row in units of `unit` bytes: runs of equal units become
// repeats, the rest literal groups.
inline Bytes pack_row(const Bytes& row, int unit = 1) {
    Bytes out;
    size_t n = row.size() / unit, i = 0;
    auto same = [&](size_t a, size_t c) {
        for (int k = 0; k < unit; ++k)
            if (row[a * unit + k] != row[c * unit + k]) return false;
        return true;
    };
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.insert(out.end(), row.begin() + static_cast<long>(i * unit), row.begin() + static_cast<long>((i + 1) * unit));
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
        out.push_back(static_cast<std::uint8_t>(lit - 1));
        out.insert(out.end(), row.begin() + static_cast<long>(i * unit), row.begin() + static_cast<long>((i + lit) * unit));
        i += lit;
    }
    return out;
}

// The rows of a packed block: each with its count (two bytes when rowBytes
// is over 250), and a pad byte when the total is odd.
inline Bytes packed_rows(const std::vector<Bytes>& rows, int row_bytes, int unit = 1) {
    Writer w;
    for (const Bytes& r : rows) {
        Bytes p = pack_row(r, unit);
        if (row_bytes > 250) w.u16(static_cast<int>(p.size()));
        else w.u8(static_cast<int>(p.size()));
        w.bytes(p);
    }
    if (w.b.size() & 1) w.u8(0);
    return w.b;
}

struct Block {
    int op = 0x98;
    int row_bytes = 0;  // low 15 bits; the high bit is set for pixel maps
    int top = 0, left = 0, bottom = 0, right = 0;
    int pack_type = 0;
    int pixel_size = 8;
    int cmp_count = 1;
    std::vector<Colour> colours;  // not for 0x9A, 0x9B
    Bytes data;                    // the rows as they stand in the file
};

inline Bytes pixmap_block(const Block& k) {
    Writer w;
    w.u16(k.op);
    if (k.op == 0x9A || k.op == 0x9B) w.u32(0x000000FF);
    w.u16(k.row_bytes | 0x8000);
    w.rect(k.top, k.left, k.bottom, k.right);
    w.u16(0);  // pmVersion
    w.u16(k.pack_type);
    w.u32(0), w.u32(0x00480000), w.u32(0x00480000);
    w.u16(k.op == 0x9A || k.op == 0x9B ? 16 : 0);  // pixelType
    w.u16(k.pixel_size);
    w.u16(k.cmp_count);
    w.u16(k.pixel_size == 32 ? 8 : k.pixel_size);
    w.u32(0), w.u32(0), w.u32(0);
    if (k.op != 0x9A && k.op != 0x9B) {
        w.u32(0), w.u16(0), w.u16(static_cast<int>(k.colours.size()) - 1);
        for (const Colour& c : k.colours) w.u16(c.value), w.u16(c.r << 8), w.u16(c.g << 8), w.u16(c.b << 8);
    }
    w.rect(k.top, k.left, k.bottom, k.right);
    w.rect(k.top, k.left, k.bottom, k.right);
    w.u16(0);
    if (k.op == 0x91 || k.op == 0x99 || k.op == 0x9B) w.u16(10), w.rect(k.top, k.left, k.bottom, k.right);
    w.bytes(k.data);
    return w.b;
}

// A version 2 picture: file header, frame, header opcode, the opcodes given,
// the end opcode.
inline Bytes v2(int top, int left, int bottom, int right, const std::vector<Bytes>& ops, bool end = true) {
    Writer w;
    w.b.assign(512, 0);
    w.u16(0);
    w.rect(top, left, bottom, right);
    w.u16(0x0011), w.u16(0x02FF), w.u16(0x0C00);
    for (int i = 0; i < 24; ++i) w.u8(0);
    for (const Bytes& o : ops) w.bytes(o);
    if (end) w.u16(0x00FF);
    return w.b;
}

// A version 1 picture with one unpacked one-bit block.
inline Bytes v1(int top, int left, int bottom, int right, int row_bytes, const std::vector<Bytes>& rows) {
    Writer w;
    w.b.assign(512, 0);
    w.u16(0);
    w.rect(top, left, bottom, right);
    w.u8(0x11), w.u8(0x01);
    w.u8(0xA0), w.u16(0);  // a short comment, passed over
    w.u8(0x90);
    w.u16(row_bytes);
    w.rect(top, left, bottom, right);
    w.rect(top, left, bottom, right), w.rect(top, left, bottom, right), w.u16(0);
    for (const Bytes& r : rows) w.bytes(r);
    w.u8(0xFF);
    return w.b;
}

// A solid 8-bit packed picture of one colour.
inline Bytes solid8(int width, int height, int r, int g, int b) {
    Block k;
    k.op = 0x98;
    k.row_bytes = width;
    k.bottom = height, k.right = width;
    k.colours = {{0, 0, 0, 0}, {1, r, g, b}};
    std::vector<Bytes> rows(static_cast<size_t>(height), Bytes(static_cast<size_t>(width), 1));
    k.data = packed_rows(rows, width);
    return v2(0, 0, height, width, {pixmap_block(k)});
}

inline void save(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A solid 24-bit .bmp file.
inline void save_bmp(const std::string& path, int width, int height, int r, int g, int b) {
    int stride = (width * 3 + 3) / 4 * 4;
    Bytes d;
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    d.push_back('B'), d.push_back('M');
    le(static_cast<std::uint32_t>(54 + stride * height), 4), le(0, 4), le(54, 4);
    le(40, 4), le(static_cast<std::uint32_t>(width), 4), le(static_cast<std::uint32_t>(height), 4), le(1, 2), le(24, 2);
    le(0, 4), le(static_cast<std::uint32_t>(stride * height), 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) d.push_back(static_cast<std::uint8_t>(b)), d.push_back(static_cast<std::uint8_t>(g)), d.push_back(static_cast<std::uint8_t>(r));
        for (int p = width * 3; p < stride; ++p) d.push_back(0);
    }
    save(path, d);
}

}  // namespace picttest
