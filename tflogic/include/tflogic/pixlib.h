#pragma once
// Device-independent bitmaps: a header block holding the pointer to the
// pixel bits, a BITMAPINFOHEADER and the palette; the bits are bottom-up
// rows padded to 4 bytes. The handle is the header block's address.
#include <cstdint>
#include <memory>

#include "ui/handle.h"

namespace ui {
class DC;
class Bitmap;
}  // namespace ui

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
struct RGBQUAD {
    std::uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct DIBHEADER {
    std::uint8_t* bits;
    BITMAPINFOHEADER bmi;
    RGBQUAD palette[1];  // as many as the bit count allows (2, 16 or 256)
};
#pragma pack(pop)

using HDIB = DIBHEADER*;

// Largest bitmap made, in bytes of pixels: a picture beyond it is refused.
inline constexpr long long dib_max_bytes = 64LL << 20;

// Bytes of one row, padded to 4; 0 for a row longer than an int can count.
int CalcDibScanlineBytes(int width, int bits);
// bits 1, 4, 8, 24 or 32; a new bitmap of zero pixels and palette; null on
// failure or for a size beyond dib_max_bytes.
HDIB CreateEmptyDib(int width, int height, int bits, int palette_entries);
HDIB CreateDibToDib(HDIB dib);
HDIB CopyDib(HDIB dib, int x, int y, int width, int height);
// Copies the source rectangle to (x, y) of the destination, clipped to both;
// an 8-bit source on a 24-bit destination goes through its palette.
int DibBlt(HDIB dst, int x, int y, int width, int height, HDIB src, int sx, int sy, int rop);
void DestroyDib(HDIB dib);
int GetDibWidth(HDIB dib);
int GetDibHeight(HDIB dib);
int GetDibBitCount(HDIB dib);
// The pixel bits of a row counted from the top.
std::uint8_t* GetDibRow(HDIB dib, int y_from_top);
HDIB ConvertDib8ToDib24(HDIB dib);
HDIB ConvertDib8ToDib8Ex(HDIB dib);
HDIB DibHalftoneDib(HDIB dib);
// A .bmp file (1, 4, 8, 24 or 32 bits, uncompressed, either row order);
// null when it cannot be read or is damaged.
HDIB LoadDibToFile(const char* path);
// Draws the source rectangle (all sizes 0: the whole picture) stretched
// into the rectangle of the device context.
int StretchDibBlt(ui::DC& dc, int x, int y, int width, int height, HDIB dib, int sx, int sy, int swidth,
                  int sheight, std::uint32_t rop);
// True-colour screens: no palette to select or to follow.
int SetPalette(ui::DC& dc);
int OnPaletteChanged(ui::Handle window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
// The bitmap as the window layer draws it.
std::unique_ptr<ui::Bitmap> dib_to_bitmap(HDIB dib);
