// The PICT decoder on pictures written by the test's own writer: every
// block kind, the stacking of blocks, the cut to the picture frame, the
// bounds it keeps on damaged data, and every fixture cut at every length
// and with bytes flipped (run under the sanitizers).
#include <dirent.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "peer_process.h"
#include "pict_writer.h"
#include "tflogic/pict.h"
#include "tflogic/pixlib.h"
#include "win/path.h"

using namespace picttest;

namespace {

struct Dib {
    HDIB h;
    explicit Dib(HDIB d) : h(d) {}
    ~Dib() { DestroyDib(h); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
};

HDIB decode(const Bytes& b) { return decode_pict(b.data(), b.size(), 1); }

// Blue, green, red of a 24-bit pixel (x, y from the top).
std::array<int, 3> bgr(HDIB d, int x, int y) {
    const std::uint8_t* row = GetDibRow(d, y);
    return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
}

Block packed8(int width, int height, const std::vector<Bytes>& rows, std::vector<Colour> colours) {
    Block k;
    k.op = 0x98;
    k.row_bytes = width;
    k.bottom = height, k.right = width;
    k.colours = std::move(colours);
    k.data = packed_rows(rows, width);
    return k;
}

Bytes ramp(int width, int mod) {
    Bytes r;
    for (int x = 0; x < width; ++x) r.push_back(static_cast<std::uint8_t>(x % mod));
    return r;
}

TEST(LogicPicture, PackedEightBitBlockKeepsItsPalette) {
    std::vector<Colour> colours = {{0, 0, 0, 0}, {1, 255, 0, 0}, {2, 0, 255, 0}, {0, 0, 0, 255}};
    std::vector<Bytes> rows = {ramp(30, 4), Bytes(30, 1), Bytes(30, 2)};
    Bytes pict = v2(0, 0, 3, 30, {pixmap_block(packed8(30, 3, rows, colours))});
    Dib d(decode(pict));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(GetDibBitCount(d.h), 8);
    EXPECT_EQ(GetDibWidth(d.h), 30);
    EXPECT_EQ(GetDibHeight(d.h), 3);
    EXPECT_EQ(GetDibRow(d.h, 0)[5], 1);
    EXPECT_EQ(GetDibRow(d.h, 1)[7], 1);
    EXPECT_EQ(GetDibRow(d.h, 2)[0], 2);
    // Entry 3 has the value 0, so it goes to slot 3.
    EXPECT_EQ(d.h->palette[1].rgbRed, 255);
    EXPECT_EQ(d.h->palette[2].rgbGreen, 255);
    EXPECT_EQ(d.h->palette[3].rgbBlue, 255);
    EXPECT_EQ(d.h->bmi.biClrUsed, 4u);
    EXPECT_EQ(d.h->bmi.biSize, 40u);
    EXPECT_EQ(d.h->bmi.biSizeImage, 32u * 3);
}

TEST(LogicPicture, RowCountsAreOneByteUpTo250AndTwoBeyond) {
    for (int width : {250, 251}) {
        SCOPED_TRACE(width);
        std::vector<Bytes> rows = {ramp(width, 3), ramp(width, 2)};
        Bytes pict = v2(0, 0, 2, width, {pixmap_block(packed8(width, 2, rows, {{0, 0, 0, 0}, {1, 9, 9, 9}, {2, 8, 8, 8}}))});
        Dib d(decode(pict));
        ASSERT_NE(d.h, nullptr);
        EXPECT_EQ(GetDibWidth(d.h), width);
        EXPECT_EQ(GetDibRow(d.h, 0)[width - 1], (width - 1) % 3);
        EXPECT_EQ(GetDibRow(d.h, 1)[width - 1], (width - 1) % 2);
    }
}

TEST(LogicPicture, Flag0x80RepeatsTheUnit129Times) {
    Block k;
    k.op = 0x98;
    k.row_bytes = 130;
    k.bottom = 1, k.right = 130;
    k.colours = {{0, 0, 0, 0}, {1, 1, 1, 1}, {7, 7, 7, 7}};
    // Count 4: 0x80 then 7 (129 sevens), 0x00 then 1 (one 1).
    k.data = {4, 0x80, 7, 0x00, 1, 0};
    Dib d(decode(v2(0, 0, 1, 130, {pixmap_block(k)})));
    ASSERT_NE(d.h, nullptr);
    const std::uint8_t* row = GetDibRow(d.h, 0);
    for (int x = 0; x < 129; ++x) ASSERT_EQ(row[x], 7) << x;
    EXPECT_EQ(row[129], 1);
}

TEST(LogicPicture, BlocksStackFromTheTopAndTheFrameCuts) {
    auto solid = [](int height, int index) {
        return pixmap_block(packed8(40, height, std::vector<Bytes>(static_cast<size_t>(height), Bytes(40, static_cast<std::uint8_t>(index))),
                                    {{0, 0, 0, 0}, {1, 200, 0, 0}, {2, 0, 200, 0}}));
    };
    // 100 + 50 under a frame of 160: 150 high, the second block at y 100.
    Dib tall(decode(v2(0, 0, 160, 60, {solid(100, 1), solid(50, 2)})));
    ASSERT_NE(tall.h, nullptr);
    EXPECT_EQ(GetDibWidth(tall.h), 40);
    EXPECT_EQ(GetDibHeight(tall.h), 150);
    EXPECT_EQ(GetDibRow(tall.h, 99)[0], 1);
    EXPECT_EQ(GetDibRow(tall.h, 100)[0], 2);
    EXPECT_EQ(GetDibRow(tall.h, 149)[39], 2);
    // A smaller frame cuts the right and the bottom.
    Dib cut(decode(v2(0, 0, 120, 30, {solid(100, 1), solid(50, 2)})));
    ASSERT_NE(cut.h, nullptr);
    EXPECT_EQ(GetDibWidth(cut.h), 30);
    EXPECT_EQ(GetDibHeight(cut.h), 120);
    EXPECT_EQ(GetDibRow(cut.h, 119)[29], 2);
}

TEST(LogicPicture, SixteenBitRowsWiderThanTheBoundsWidenTheBlock) {
    Block k;
    k.op = 0x9A;
    k.pack_type = 1;
    k.pixel_size = 16;
    k.cmp_count = 3;
    k.row_bytes = 16;  // 8 pixels a row, bounds of 4
    k.bottom = 2, k.right = 4;
    Writer rows;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) rows.u16(x < 4 ? (31 << 10) : 31);  // red, then blue
    k.data = rows.b;
    // The frame is 6 wide: the 8-pixel block is cut back to it.
    Dib d(decode(v2(0, 0, 2, 6, {pixmap_block(k)})));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(GetDibBitCount(d.h), 24);
    EXPECT_EQ(GetDibWidth(d.h), 6);
    EXPECT_EQ(bgr(d.h, 0, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(bgr(d.h, 5, 1), (std::array<int, 3>{255, 0, 0}));
}

TEST(LogicPicture, DirectBitsPlanesAndUnpackedRows) {
    // Packed component planes, three components: R plane, G plane, B plane.
    Block planes;
    planes.op = 0x9A;
    planes.pack_type = 4;
    planes.pixel_size = 32;
    planes.cmp_count = 3;
    planes.row_bytes = 4 * 3;
    planes.bottom = 1, planes.right = 3;
    Bytes row = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    row.resize(12, 0);
    planes.data = packed_rows({row}, planes.row_bytes);
    Dib p(decode(v2(0, 0, 1, 3, {pixmap_block(planes)})));
    ASSERT_NE(p.h, nullptr);
    EXPECT_EQ(bgr(p.h, 0, 0), (std::array<int, 3>{70, 40, 10}));
    EXPECT_EQ(bgr(p.h, 2, 0), (std::array<int, 3>{90, 60, 30}));
    // Unpacked 32-bit pixels: x, R, G, B.
    Block flat = planes;
    flat.pack_type = 1;
    flat.data = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    Dib u(decode(v2(0, 0, 1, 3, {pixmap_block(flat)})));
    ASSERT_NE(u.h, nullptr);
    EXPECT_EQ(bgr(u.h, 1, 0), (std::array<int, 3>{6, 5, 4}));
}

TEST(LogicPicture, TwoAndFourBitsGoThroughThePalette) {
    for (int bits : {2, 4}) {
        SCOPED_TRACE(bits);
        Block k;
        k.op = 0x90;
        k.pixel_size = bits;
        k.row_bytes = 2;
        k.bottom = 1, k.right = 8 / bits * 2;
        k.colours = {{0, 0, 0, 0}, {1, 255, 0, 0}, {2, 0, 255, 0}, {3, 0, 0, 255}};
        k.data = bits == 2 ? Bytes{0b00011011, 0b11100100} : Bytes{0x12, 0x30};
        Dib d(decode(v2(0, 0, 1, k.right, {pixmap_block(k)})));
        ASSERT_NE(d.h, nullptr);
        EXPECT_EQ(GetDibBitCount(d.h), 24);
        EXPECT_EQ(bgr(d.h, 1, 0), (bits == 2 ? std::array<int, 3>{0, 0, 255} : std::array<int, 3>{0, 255, 0}));
        EXPECT_EQ(bgr(d.h, 2, 0), (bits == 2 ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 0, 0}));
    }
}

TEST(LogicPicture, WritesStayInsideInTheCasesLeftOpen) {
    auto one = [](int index) {
        return pixmap_block(packed8(8, 1, {Bytes(8, static_cast<std::uint8_t>(index))}, {{0, 0, 0, 0}, {1, 1, 1, 1}}));
    };
    // An eleventh block is dropped: ten rows.
    std::vector<Bytes> eleven(11, one(1));
    Dib ten(decode(v2(0, 0, 100, 8, eleven)));
    ASSERT_NE(ten.h, nullptr);
    EXPECT_EQ(GetDibHeight(ten.h), 10);

    // A palette value beyond the palette is passed over.
    Dib pal(decode(v2(0, 0, 1, 8, {pixmap_block(packed8(8, 1, {Bytes(8, 1)}, {{0, 0, 0, 0}, {300, 9, 9, 9}, {1, 5, 5, 5}}))})));
    ASSERT_NE(pal.h, nullptr);
    EXPECT_EQ(pal.h->palette[1].rgbRed, 5);

    // An unpacked 8-bit row longer than the bitmap row is cut.
    Block wide;
    wide.op = 0x90;
    wide.row_bytes = 64;
    wide.bottom = 2, wide.right = 3;
    wide.colours = {{0, 0, 0, 0}};
    wide.data = Bytes(128, 0xAB);
    Dib cut(decode(v2(0, 0, 2, 3, {pixmap_block(wide)})));
    ASSERT_NE(cut.h, nullptr);
    EXPECT_EQ(GetDibRow(cut.h, 1)[2], 0xAB);

    // Direct bits of 8 bits a pixel are refused, so is a picture without blocks.
    Block direct8;
    direct8.op = 0x9A;
    direct8.pixel_size = 8;
    direct8.pack_type = 1;
    direct8.row_bytes = 9;
    direct8.bottom = 1, direct8.right = 3;
    direct8.data = Bytes(9, 1);
    EXPECT_EQ(decode(v2(0, 0, 1, 3, {pixmap_block(direct8)})), nullptr);
    EXPECT_EQ(decode(v2(0, 0, 1, 3, {})), nullptr);
}

TEST(LogicPicture, VersionOneBitmapsAreCutToTheFrame) {
    std::vector<Bytes> rows = {{0xF0, 0x00}, {0x0F, 0x00}};
    Dib d(decode(v1(0, 0, 2, 8, 2, rows)));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(GetDibBitCount(d.h), 1);
    EXPECT_EQ(GetDibWidth(d.h), 8);
    EXPECT_EQ(GetDibHeight(d.h), 2);
    EXPECT_EQ(GetDibRow(d.h, 0)[0], 0xF0);
    EXPECT_EQ(GetDibRow(d.h, 1)[0], 0x0F);
    EXPECT_EQ(d.h->palette[0].rgbRed, 255);
    EXPECT_EQ(d.h->palette[1].rgbRed, 0);
}

TEST(LogicPicture, RefusedPictures) {
    Bytes good = solid8(4, 2, 1, 2, 3);
    EXPECT_NE(Dib(decode(good)).h, nullptr);
    EXPECT_EQ(decode_pict(good.data(), 523, 0), nullptr);
    EXPECT_EQ(decode_pict(nullptr, 1000, 1), nullptr);
    Bytes not_pict = good;
    not_pict[522] = 0x05;
    EXPECT_EQ(decode(not_pict), nullptr);
    Bytes no_header = good;
    no_header[526] = 0x0D;
    EXPECT_EQ(decode(no_header), nullptr);
    Bytes unknown = v2(0, 0, 2, 4, {Bytes{0x80, 0x00, 0, 0}});
    EXPECT_EQ(decode(unknown), nullptr);
    Bytes open_end = v2(0, 0, 2, 4, {Bytes{0x00, 0xA0, 0, 0}}, false);
    EXPECT_EQ(decode(open_end), nullptr);
    // Without the file header: the same picture from offset 0.
    Bytes bare(good.begin() + 512, good.end());
    bare.resize(std::max<size_t>(bare.size(), 524), 0);
    EXPECT_NE(Dib(decode_pict(bare.data(), bare.size(), 0)).h, nullptr);
}

// Every fixture of this file, cut at every length and with each byte
// flipped, decodes or is refused without a fault the sanitizers see.
TEST(LogicPicture, DamagedFixturesDecodeOrAreRefusedCleanly) {
    std::vector<Bytes> fixtures;
    fixtures.push_back(solid8(5, 3, 1, 2, 3));
    fixtures.push_back(v2(0, 0, 3, 30, {pixmap_block(packed8(30, 3, {ramp(30, 4), Bytes(30, 1), Bytes(30, 2)}, {{0, 0, 0, 0}, {1, 255, 0, 0}}))}));
    fixtures.push_back(v2(0, 0, 2, 251, {pixmap_block(packed8(251, 2, {ramp(251, 3), ramp(251, 2)}, {{0, 0, 0, 0}}))}));
    fixtures.push_back(v1(0, 0, 2, 8, 2, {{0xF0, 0x00}, {0x0F, 0x00}}));
    Block planes;
    planes.op = 0x9B;
    planes.pack_type = 4;
    planes.pixel_size = 32;
    planes.cmp_count = 4;
    planes.row_bytes = 8;
    planes.bottom = 2, planes.right = 2;
    planes.data = packed_rows({Bytes{1, 2, 3, 4, 5, 6, 7, 8}, Bytes{8, 7, 6, 5, 4, 3, 2, 1}}, 8);
    fixtures.push_back(v2(0, 0, 2, 2, {pixmap_block(planes)}));
    Block direct16;
    direct16.op = 0x9A;
    direct16.pixel_size = 16;
    direct16.row_bytes = 8;
    direct16.bottom = 2, direct16.right = 4;
    direct16.data = packed_rows({Bytes{0x7C, 0, 0x7C, 0, 0, 0x1F, 0, 0x1F}, Bytes(8, 0x11)}, 8, 2);
    fixtures.push_back(v2(0, 0, 2, 4, {pixmap_block(direct16)}));
    int decoded = 0;
    for (const Bytes& f : fixtures) {
        ASSERT_NE(Dib(decode(f)).h, nullptr);
        for (size_t n = 0; n <= f.size(); ++n) {
            Bytes cut(f.begin(), f.begin() + static_cast<long>(n));
            Dib d(decode_pict(cut.data(), cut.size(), 1));
            decoded += d.h != nullptr;
        }
        for (size_t i = 512; i < f.size(); ++i) {
            for (std::uint8_t x : {std::uint8_t(0xFF), std::uint8_t(0x80), std::uint8_t(0x01)}) {
                Bytes flipped = f;
                flipped[i] ^= x;
                Dib d(decode(flipped));
                decoded += d.h != nullptr;
            }
        }
    }
    EXPECT_GT(decoded, 0);
}

int open_files() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(LogicPicture, LoadedFilesAreTurnedToTrueColourAndClosed) {
    auto dir = testsupport::scratch_dir("pict-load");
    save((dir / "ok.kvp").string(), solid8(6, 4, 10, 20, 30));
    int before = open_files();
    Dib d(load_pict_file(win::from_fs_path(dir / "ok.kvp").c_str()));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(GetDibBitCount(d.h), 24);
    EXPECT_EQ(bgr(d.h, 5, 3), (std::array<int, 3>{30, 20, 10}));
    Bytes broken = solid8(6, 4, 10, 20, 30);
    broken.resize(600);
    save((dir / "bad.kvp").string(), broken);
    EXPECT_EQ(load_pict_file(win::from_fs_path(dir / "bad.kvp").c_str()), nullptr);
    EXPECT_EQ(load_pict_file(win::from_fs_path(dir / "absent.kvp").c_str()), nullptr);
    EXPECT_EQ(open_files(), before);
    std::filesystem::remove(dir / "bad.kvp");
}

// A .bmp header declaring any size, followed by the given pixel bytes.
Bytes bmp_header(std::uint32_t width, std::uint32_t height, int bits, std::size_t pixels) {
    Bytes d;
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    d.push_back('B'), d.push_back('M');
    le(static_cast<std::uint32_t>(54 + pixels), 4), le(0, 4), le(54, 4);
    le(40, 4), le(width, 4), le(height, 4), le(1, 2), le(static_cast<std::uint32_t>(bits), 2);
    le(0, 4), le(static_cast<std::uint32_t>(pixels), 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
    d.insert(d.end(), pixels, 0x5A);
    return d;
}

// Widths whose row size wraps in 32 bits to a few bytes: the file carries
// exactly that many bytes a row, so only the size check can refuse it.
TEST(LogicPicture, BitmapsWhoseRowSizeWrapsAreRefused) {
    auto dir = testsupport::scratch_dir("pict-wide");
    struct Case {
        std::uint32_t width, height;
        int bits;
        std::size_t pixels;  // what the row size wraps to, times the height
    } cases[] = {
        {1431655766u, 1, 24, 4},   // 4,294,967,300 bytes a row
        {1431655766u, 16, 24, 64},
        {1073741825u, 2, 32, 8},   // 4,294,967,300 bytes a row
        {2147483647u, 1, 32, 8},   // 8,589,934,588 bytes a row
        {2147483647u, 1, 1, 64},   // 268,435,460 bytes: past the limit without wrapping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        EXPECT_EQ(CalcDibScanlineBytes(static_cast<int>(c.width), c.bits) == 0, c.bits != 1);
        Dib made(CreateEmptyDib(static_cast<int>(c.width), static_cast<int>(c.height), c.bits, 0));
        EXPECT_EQ(made.h, nullptr);
        save((dir / "wide.bmp").string(), bmp_header(c.width, c.height, c.bits, c.pixels));
        Dib loaded(LoadDibToFile(win::from_fs_path(dir / "wide.bmp").c_str()));
        EXPECT_EQ(loaded.h, nullptr);
    }
    // The largest row the limit allows still loads, and so does a plain file.
    EXPECT_EQ(CalcDibScanlineBytes(22369621, 24), 67108864);
    Dib limit(CreateEmptyDib(22369621, 1, 24, 0));
    EXPECT_NE(limit.h, nullptr);
    EXPECT_EQ(CreateEmptyDib(22369621, 2, 24, 0), nullptr);
    save_bmp((dir / "ok.bmp").string(), 5, 3, 10, 20, 30);
    Dib ok(LoadDibToFile(win::from_fs_path(dir / "ok.bmp").c_str()));
    ASSERT_NE(ok.h, nullptr);
    EXPECT_EQ(bgr(ok.h, 4, 2), (std::array<int, 3>{30, 20, 10}));
}

}  // namespace
