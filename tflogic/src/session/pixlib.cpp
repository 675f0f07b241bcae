// The bitmaps of the progress window, the start-up picture and the picture
// decoder, in the system's header-block form, and their drawing on the
// window layer.
#include "tflogic/pixlib.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/path.h"

namespace {

// Creates, loads, copies, converts and draws bitmaps kept as two heap blocks: a header with its
// palette, and the pixel rows. Rows lie bottom first in memory; GetDibRow does the flip, and the
// other functions count y from the top through it. CreateEmptyDib allocates each new bitmap,
// DibBlt does the clipped copying for CopyDib and ConvertDib8ToDib24, and pixel_bgr turns palette
// indexes into colours. For drawing, dib_to_bitmap makes a 32-bit copy for the window layer. New
// bitmaps belong to the caller and are freed with DestroyDib.
int palette_slots(int bits) { return bits <= 8 ? 1 << bits : 0; }

// Bytes of one row, in 64 bits: a width near 2^31 must not wrap to a small row.
long long row_bytes(int width, int bits) { return ((static_cast<long long>(width) * bits + 31) / 32) * 4; }

// A negative height fails too, so code behind this test can take the rows as bottom first.
bool valid(HDIB d) { return d && d->bits && d->bmi.biWidth > 0 && d->bmi.biHeight > 0; }

std::uint32_t rd32(const unsigned char* p) {
    // The top byte is made unsigned before the shift, since a value of 128 or more shifted by 24
    // does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t rd16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The colour of pixel x of a row, as blue, green, red.
void pixel_bgr(HDIB d, const std::uint8_t* row, int x, std::uint8_t out[3]) {
    int bits = d->bmi.biBitCount;
    if (bits == 24 || bits == 32) {
        const std::uint8_t* p = row + x * (bits / 8);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return;
    }
    int index = 0;
    // The leftmost pixel sits in the highest bits: a 4-bit byte 0xA5 gives index 10 for x = 0 and
    // 5 for x = 1. A depth not listed here keeps index 0.
    if (bits == 8) index = row[x];
    else if (bits == 4) index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
    else if (bits == 1) index = (row[x / 8] >> (7 - (x & 7))) & 1;
    const RGBQUAD& q = d->palette[index];
    out[0] = q.rgbBlue, out[1] = q.rgbGreen, out[2] = q.rgbRed;
}

}  // namespace

// Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
// 16 bytes. Returns 0 for sizes that are not positive or a row too long for an int.
int CalcDibScanlineBytes(int width, int bits) {
    if (width <= 0 || bits <= 0) return 0;
    long long n = row_bytes(width, bits);
    return n > INT_MAX ? 0 : static_cast<int>(n);
}

// Pixels and palette start as zeros. Null means a size that is not positive, a depth other than 1,
// 4, 8, 24 or 32, more than dib_max_bytes of pixels, or no memory.
HDIB CreateEmptyDib(int width, int height, int bits, int palette_entries) {
    if (width <= 0 || height <= 0) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    // The row alone is checked first, so the product cannot overflow either.
    long long stride = row_bytes(width, bits);
    if (stride > dib_max_bytes || stride * height > dib_max_bytes) return nullptr;
    int nslots = palette_slots(bits);
    // DIBHEADER already counts one palette entry, so 8 bits adds 255 more, and 24 or 32 bits adds
    // none.
    auto* d = static_cast<HDIB>(std::calloc(1, sizeof(DIBHEADER) + sizeof(RGBQUAD) * (nslots > 0 ? nslots - 1 : 0)));
    if (!d) return nullptr;
    d->bits = static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(stride * height), 1));
    if (!d->bits) {
        std::free(d);
        return nullptr;
    }
    BITMAPINFOHEADER& h = d->bmi;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bits);
    h.biSizeImage = static_cast<std::uint32_t>(stride * height);
    // The stated colour count is capped at the slots of the depth; the block has room for all
    // slots whatever the count.
    h.biClrUsed = static_cast<std::uint32_t>(palette_entries < 0 ? 0 : std::min(palette_entries, nslots));
    return d;
}

void DestroyDib(HDIB d) {
    if (!d) return;
    std::free(d->bits);
    std::free(d);
}

int GetDibWidth(HDIB d) { return d ? d->bmi.biWidth : 0; }
int GetDibHeight(HDIB d) { return d ? d->bmi.biHeight : 0; }
int GetDibBitCount(HDIB d) { return d ? d->bmi.biBitCount : 0; }

// Row 0 is the top one: in a bitmap 100 high it is stored as row 99. Null when y is outside the
// bitmap.
std::uint8_t* GetDibRow(HDIB d, int y) {
    if (!valid(d) || y < 0 || y >= d->bmi.biHeight) return nullptr;
    int stride = CalcDibScanlineBytes(d->bmi.biWidth, d->bmi.biBitCount);
    return d->bits + static_cast<size_t>(d->bmi.biHeight - 1 - y) * static_cast<size_t>(stride);
}

HDIB CreateDibToDib(HDIB src) {
    if (!valid(src)) return nullptr;
    return CopyDib(src, 0, 0, src->bmi.biWidth, src->bmi.biHeight);
}

HDIB CopyDib(HDIB src, int x, int y, int width, int height) {
    if (!valid(src)) return nullptr;
    int bits = src->bmi.biBitCount;
    HDIB d = CreateEmptyDib(width, height, bits, static_cast<int>(src->bmi.biClrUsed));
    if (!d) return nullptr;
    int nslots = palette_slots(bits);
    // The whole palette is copied, not just biClrUsed entries, because a pixel may hold an index
    // past that count.
    if (nslots) std::memcpy(d->palette, src->palette, sizeof(RGBQUAD) * static_cast<size_t>(nslots));
    // The new bitmap keeps the size asked for; parts that fall outside the source are clipped away
    // and stay zero.
    DibBlt(d, 0, 0, width, height, src, x, y, 1);
    return d;
}

// Copies between equal depths, or from any depth here up to 24 or 32 bits. Equal depths copy raw
// indexes and leave the target's palette alone. The last argument is ignored, and 0 means nothing
// was copied.
int DibBlt(HDIB dst, int x, int y, int width, int height, HDIB src, int sx, int sy, int) {
    if (!valid(dst) || !valid(src) || width <= 0 || height <= 0) return 0;
    int dbits = dst->bmi.biBitCount, sbits = src->bmi.biBitCount;
    bool same = dbits == sbits;
    bool to_rgb = dbits == 24 || dbits == 32;
    if (!same && !to_rgb) return 0;
    // Clip the rectangle to both bitmaps.
    if (sx < 0) x -= sx, width += sx, sx = 0;
    // A start above the source moves the target down by as much: sy = -2, y = 0, height = 10
    // becomes sy = 0, y = 2, height = 8. The next two lines do the reverse for a target start
    // below zero.
    if (sy < 0) y -= sy, height += sy, sy = 0;
    if (x < 0) sx -= x, width += x, x = 0;
    if (y < 0) sy -= y, height += y, y = 0;
    width = std::min({width, dst->bmi.biWidth - x, src->bmi.biWidth - sx});
    height = std::min({height, dst->bmi.biHeight - y, src->bmi.biHeight - sy});
    if (width <= 0 || height <= 0) return 0;
    for (int r = 0; r < height; ++r) {
        std::uint8_t* drow = GetDibRow(dst, y + r);
        const std::uint8_t* srow = GetDibRow(src, sy + r);
        if (same && sbits >= 8) {
            int bpp = sbits / 8;
            std::memcpy(drow + x * bpp, srow + sx * bpp, static_cast<size_t>(width * bpp));
        } else if (same) {
            // Pixels smaller than a byte may sit at different bit positions in source and target,
            // so each is taken out and merged under a mask that keeps its neighbours in the byte.
            for (int c = 0; c < width; ++c) {
                int si = sx + c, di = x + c;
                int v = sbits == 4 ? (srow[si / 2] >> ((si & 1) ? 0 : 4)) & 0x0F : (srow[si / 8] >> (7 - (si & 7))) & 1;
                if (sbits == 4) {
                    int shift = (di & 1) ? 0 : 4;
                    drow[di / 2] = static_cast<std::uint8_t>((drow[di / 2] & ~(0x0F << shift)) | (v << shift));
                } else {
                    int shift = 7 - (di & 7);
                    drow[di / 8] = static_cast<std::uint8_t>((drow[di / 8] & ~(1 << shift)) | (v << shift));
                }
            }
        } else {
            int dbpp = dbits / 8;
            // pixel_bgr writes three bytes, so the fourth byte of a 32-bit target pixel keeps its
            // value.
            for (int c = 0; c < width; ++c) pixel_bgr(src, srow, sx + c, drow + (x + c) * dbpp);
        }
    }
    return 1;
}

// Any depth but 8 returns the source handle itself, so compare the two handles before freeing
// both.
HDIB ConvertDib8ToDib24(HDIB src) {
    if (!valid(src)) return nullptr;
    if (src->bmi.biBitCount != 8) return src;
    HDIB d = CreateEmptyDib(src->bmi.biWidth, src->bmi.biHeight, 24, 0);
    if (!d) return nullptr;
    DibBlt(d, 0, 0, src->bmi.biWidth, src->bmi.biHeight, src, 0, 0, 1);
    return d;
}

// Hands back the same handle; there is no second bitmap to free.
HDIB ConvertDib8ToDib8Ex(HDIB src) { return valid(src) ? src : nullptr; }

HDIB DibHalftoneDib(HDIB src) {
    if (!valid(src)) return nullptr;
    // A fixed palette of 6 x 6 x 6 colours, nearest level per component.
    HDIB d = CreateEmptyDib(src->bmi.biWidth, src->bmi.biHeight, 8, 216);
    if (!d) return nullptr;
    // Entry i is red * 36 + green * 6 + blue, with levels 0 to 5 spaced 51 apart. Entry 215 is 5,
    // 5, 5, which is white.
    for (int i = 0; i < 216; ++i) {
        d->palette[i].rgbRed = static_cast<std::uint8_t>((i / 36) * 51);
        d->palette[i].rgbGreen = static_cast<std::uint8_t>(((i / 6) % 6) * 51);
        d->palette[i].rgbBlue = static_cast<std::uint8_t>((i % 6) * 51);
    }
    for (int y = 0; y < src->bmi.biHeight; ++y) {
        const std::uint8_t* s = GetDibRow(src, y);
        std::uint8_t* o = GetDibRow(d, y);
        for (int x = 0; x < src->bmi.biWidth; ++x) {
            std::uint8_t c[3];
            pixel_bgr(src, s, x, c);
            // Adding 25 before dividing rounds to the nearest level: 127 gives 152 / 51 = 2 (102),
            // while 128 gives 153 / 51 = 3 (153).
            o[x] = static_cast<std::uint8_t>(((c[2] + 25) / 51) * 36 + ((c[1] + 25) / 51) * 6 + (c[0] + 25) / 51);
        }
    }
    return d;
}

HDIB LoadDibToFile(const char* path) {
    if (!path || !*path) return nullptr;
    FILE* f = std::fopen(win::to_fs_path(path).c_str(), "rb");
    if (!f) return nullptr;
    std::vector<unsigned char> buf;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        buf.insert(buf.end(), chunk, chunk + n);
        // Reading stops a little beyond the largest pixel block allowed, which bounds the memory a
        // huge file can take.
        if (buf.size() > static_cast<size_t>(dib_max_bytes) + 4096) break;
    }
    std::fclose(f);
    const unsigned char* p = buf.data();
    size_t size = buf.size();
    // 54 bytes are the 14-byte file header and the smallest info header of 40. Size is tested
    // first, as an empty file leaves p without data.
    if (size < 54 || p[0] != 'B' || p[1] != 'M') return nullptr;
    std::uint32_t off = rd32(p + 10), hsize = rd32(p + 14);
    if (hsize < 40 || 14 + static_cast<size_t>(hsize) > size) return nullptr;
    auto width = static_cast<std::int32_t>(rd32(p + 18));
    auto height = static_cast<std::int32_t>(rd32(p + 22));
    int bits = rd16(p + 28);
    std::uint32_t compression = rd32(p + 30), used = rd32(p + 46);
    // Compressed files are refused. INT32_MIN is refused as well because its negation below would
    // overflow.
    if (compression != 0 || width <= 0 || height == 0 || height == INT32_MIN) return nullptr;
    bool top_down = height < 0;
    if (top_down) height = -height;
    int nslots = palette_slots(bits);
    // A count of 0 means the full palette. Depths without a palette end with 0, so the palette
    // loop does nothing.
    if (used == 0 || used > static_cast<std::uint32_t>(nslots)) used = static_cast<std::uint32_t>(nslots);
    HDIB d = CreateEmptyDib(width, height, bits, static_cast<int>(used));
    if (!d) return nullptr;
    // The palette follows the info header at its stated length, so headers longer than 40 bytes
    // load too.
    size_t pal = 14 + hsize;
    if (pal + used * 4 > size) {
        DestroyDib(d);
        return nullptr;
    }
    for (std::uint32_t i = 0; i < used; ++i) {
        d->palette[i].rgbBlue = p[pal + i * 4];
        d->palette[i].rgbGreen = p[pal + i * 4 + 1];
        d->palette[i].rgbRed = p[pal + i * 4 + 2];
    }
    size_t stride = static_cast<size_t>(CalcDibScanlineBytes(width, bits));
    // Dividing the bytes left by the stride avoids a product that could overflow. The stride is
    // not 0 here, since CreateEmptyDib accepted the same width and depth.
    if (off > size || (size - off) / stride < static_cast<size_t>(height)) {
        DestroyDib(d);
        return nullptr;
    }
    for (int r = 0; r < height; ++r) {
        // File rows bottom first unless the height was negative.
        int from_top = top_down ? r : height - 1 - r;
        std::memcpy(GetDibRow(d, from_top), p + off + static_cast<size_t>(r) * stride, stride);
    }
    return d;
}

// The pixels are copied, so the caller still owns d and may free it straight away.
std::unique_ptr<ui::Bitmap> dib_to_bitmap(HDIB d) {
    if (!valid(d)) return nullptr;
    QImage img(d->bmi.biWidth, d->bmi.biHeight, QImage::Format_RGB32);
    if (img.isNull()) return nullptr;  // no memory for it: no row to write to
    for (int y = 0; y < d->bmi.biHeight; ++y) {
        const std::uint8_t* row = GetDibRow(d, y);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < d->bmi.biWidth; ++x) {
            std::uint8_t c[3];
            pixel_bgr(d, row, x, c);
            out[x] = qRgb(c[2], c[1], c[0]);
        }
    }
    return std::make_unique<ui::Bitmap>(img);
}

int StretchDibBlt(ui::DC& dc, int x, int y, int width, int height, HDIB d, int sx, int sy, int swidth,
                  int sheight, std::uint32_t rop) {
    auto bmp = dib_to_bitmap(d);
    if (!bmp) return 0;
    // Four zero sizes ask for the whole picture at its own size.
    if (!width && !height && !swidth && !sheight) {
        width = swidth = d->bmi.biWidth;
        height = sheight = d->bmi.biHeight;
    }
    dc.stretch_blt(x, y, width, height, *bmp, sx, sy, swidth, sheight, rop);
    return 1;
}

// Bitmaps reach the window layer in 32-bit colour, so no palette is selected.
int SetPalette(ui::DC&) { return 0; }

// Returning 0 reports the message as not handled, and LogoWnd then passes it to its base class.
int OnPaletteChanged(ui::Handle, unsigned, std::uintptr_t, std::intptr_t) { return 0; }
