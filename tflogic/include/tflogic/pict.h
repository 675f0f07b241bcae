#pragma once
// QuickDraw PICT pictures (version 1 and 2, pixel blocks) as bitmaps.
#include <cstddef>

#include "tflogic/pixlib.h"

// The picture file at a path, converted for the screen (true colour: an
// 8-bit picture becomes 24 bits); the caller frees it with DestroyDib. Null
// on any failure.
HDIB load_pict_file(const char* path);
// A picture in memory; skip_header: the data begins with the 512-byte file
// header. Null when it is refused.
HDIB decode_pict(const unsigned char* data, std::size_t length, int skip_header);
