// Older-generation record files converted on real files: every kind with a
// record whose bytes tell their offsets, checked against the byte maps
// written out here independently of the converter's runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recwriter.h"
#include "temp_dir.h"
#include "tffetch/convert.h"
#include "win/path.h"

namespace fs = std::filesystem;
using namespace tffetch;

namespace {

// A byte that says where it stood: never CR, LF or a space, and neighbours
// and near offsets differ, so a run copied from the wrong place shows.
char offset_byte(int i) {
    unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return static_cast<char>(0x21 + (h >> 13) % 0xC0);
}

std::string older_record(int length) {
    std::string r(static_cast<size_t>(length), ' ');
    for (int i = 0; i < length - 2; ++i) r[static_cast<size_t>(i)] = offset_byte(i);
    r[static_cast<size_t>(length - 2)] = '\r';
    r[static_cast<size_t>(length - 1)] = '\n';
    return r;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// "newer a-b from older c-d" rows; -1 for spaces.
struct Map {
    int first, last, from;
};

struct KindCase {
    const char* older;
    const char* newer;
    int older_length, newer_length;
    std::vector<Map> map;  // empty: byte for byte
};

const std::vector<KindCase> kCases = {
    {"zol_kis.zq2", "zol_kis.zq3", 1729, 1729, {}},
    {"zol_kyu.zq2", "zol_kyu.zq3", 1248, 1248, {}},
    {"zol_ket.zq2", "zol_ket.zq3", 839, 839, {}},
    {"zol_syu.zq2", "zol_syu.zq3", 2010, 2010, {}},
    {"zol_den1.zq2", "zol_den1.zq3", 779, 848,
     {{0, 72, 0}, {73, 73, 357}, {74, 349, 73}, {350, 417, -1}, {418, 425, 349}, {426, 564, 358}, {565, 565, -1},
      {566, 847, 497}}},
    {"zol_den2.zq2", "zol_den2.zq3", 743, 1000,
     {{0, 254, 0}, {255, 255, -1}, {256, 693, 255}, {694, 726, -1}, {727, 741, 693}, {742, 854, -1},
      {855, 887, 708}, {888, 997, -1}, {998, 999, 741}}},
    {"zol_sei1.zq2", "zol_sei1.zq3", 2756, 3200,
     {{0, 73, 0}, {74, 74, 747}, {75, 381, 74}, {382, 1952, 755}, {1953, 1959, 748}, {1960, 2099, -1},
      {2100, 2465, 381}, {2466, 2605, 2334}, {2606, 2909, -1}, {2910, 2917, 2326}, {2918, 3199, 2474}}},
    {"zol_sei2.zq2", "zol_sei2.zq3", 474, 600, {{0, 435, 0}, {436, 470, 437}, {471, 597, -1}, {598, 599, 472}}},
    {"zol_ods.zq2", "zol_ods.zq3", 1504, 1504, {{0, 72, 0}, {73, 73, 121}, {74, 121, 73}, {122, 1503, 122}}},
    {"zol_kod.zq2", "zol_kod.zq3", 1504, 1504, {{0, 72, 0}, {73, 73, 121}, {74, 121, 73}, {122, 1503, 122}}},
    {"zol_com1.zq2", "zol_com1.zq3", 2050, 3010, {{0, 2010, 0}, {2011, 2970, -1}, {2971, 3009, 2011}}},
    {"zol_tok1.zq2", "zol_tok1.zq3", 2002, 2002, {}},
    {"zol_tok2.zq2", "zol_tok2.zq3", 743, 743, {}},
    {"zol_uma.zq2", "zol_uma.zq3", 5166, 5166, {}},
};

class FetchConvert : public ::testing::Test {
protected:
    testsupport::TempDir dir_{"fetchconvert"};
    std::string path(const std::string& name) const { return win::from_fs_path(dir_.path / name); }
};

TEST_F(FetchConvert, EveryKindMapsEachOlderByteToItsNewerPlace) {
    ASSERT_EQ(static_cast<int>(kCases.size()) + 1, zq2_kind_count);
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.older);
        const int kind = find_zq2_kind(path(c.older).c_str());
        ASSERT_GE(kind, 0);
        EXPECT_STREQ(zq2_kind_table[kind].newer, c.newer);
        // Two records, the second shifted, so a record that keeps a byte of
        // the one before (or of the starting spaces) shows.
        std::string r1 = older_record(c.older_length), r2 = r1;
        for (int i = 0; i < c.older_length - 2; ++i) r2[static_cast<size_t>(i)] = offset_byte(i + 7);
        recwriter::write_file(dir_.path / c.older, r1 + r2);
        ASSERT_EQ(convert_zq2_file(-1, path(c.older).c_str(), path(c.newer).c_str()), 1);
        const std::string out = read(dir_.path / c.newer);
        ASSERT_EQ(out.size(), 2u * static_cast<size_t>(c.newer_length));
        for (int rec = 0; rec < 2; ++rec) {
            const std::string& in = rec == 0 ? r1 : r2;
            const char* got = out.data() + rec * c.newer_length;
            if (c.map.empty()) {
                EXPECT_EQ(std::string(got, static_cast<size_t>(c.newer_length)), in);
                continue;
            }
            int covered = 0;
            for (const Map& m : c.map)
                for (int j = m.first; j <= m.last; ++j, ++covered) {
                    char want = m.from < 0 ? ' ' : in[static_cast<size_t>(m.from + j - m.first)];
                    ASSERT_EQ(got[j], want) << "record " << rec << " newer byte " << j;
                }
            EXPECT_EQ(covered, c.newer_length);
            EXPECT_EQ(std::string(got + c.newer_length - 2, 2), "\r\n");
        }
        // By the index as well as by the name.
        ASSERT_EQ(convert_zq2_file(kind, path(c.older).c_str(), path("again").c_str()), 1);
        EXPECT_EQ(read(dir_.path / "again"), out);
    }
}

TEST_F(FetchConvert, NamesAreMatchedOnTheEndOfThePathWithoutCase) {
    EXPECT_EQ(find_zq2_kind(path("ZOL_KIS.ZQ2").c_str()), 0);
    EXPECT_EQ(find_zq2_kind("ZOL_KIS.ZQ2"), 0);
    EXPECT_EQ(find_zq2_kind("xzol_kyu.zq2"), 1);
    EXPECT_EQ(find_zq2_kind("zol_uma2.zq2"), -1);
    EXPECT_EQ(find_zq2_kind("ol_kis.zq2"), -1);
    EXPECT_EQ(find_zq2_kind("zol_kis.zq3"), -1);
    EXPECT_EQ(find_zq2_kind(""), -1);

    // A capital jockey file converts; zol_uma2.zq2 and the pedigree chart
    // do not, and leave no output.
    recwriter::write_file(dir_.path / "ZOL_KIS.ZQ2", older_record(1729));
    EXPECT_EQ(convert_zq2_file(-1, path("ZOL_KIS.ZQ2").c_str(), path("k.zq3").c_str()), 1);
    EXPECT_EQ(read(dir_.path / "k.zq3"), older_record(1729));
    for (const char* name : {"zol_uma2.zq2", "zol_ket5.zq2"}) {
        SCOPED_TRACE(name);
        recwriter::write_file(dir_.path / name, older_record(4002));
        EXPECT_EQ(convert_zq2_file(-1, path(name).c_str(), path("out.zq3").c_str()), 0);
        EXPECT_FALSE(fs::exists(dir_.path / "out.zq3"));
    }
    EXPECT_EQ(convert_zq2_file(2, path("zol_ket5.zq2").c_str(), path("out.zq3").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_.path / "out.zq3"));
}

TEST_F(FetchConvert, EmptyMissingAndWrongLengthInputs) {
    recwriter::write_file(dir_.path / "zol_sei2.zq2", "");
    EXPECT_EQ(convert_zq2_file(-1, path("zol_sei2.zq2").c_str(), path("zol_sei2.zq3").c_str()), 1);
    ASSERT_TRUE(fs::exists(dir_.path / "zol_sei2.zq3"));
    EXPECT_EQ(fs::file_size(dir_.path / "zol_sei2.zq3"), 0u);

    EXPECT_EQ(convert_zq2_file(-1, path("none/zol_sei2.zq2").c_str(), path("x.zq3").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_.path / "x.zq3"));
    // An output that cannot be made.
    EXPECT_EQ(convert_zq2_file(-1, path("zol_sei2.zq2").c_str(), path("none/x.zq3").c_str()), 0);

    // A whole first record, then one that is a byte short, a byte long,
    // lacks its CR, or is cut at the end of the file: refused, no output.
    const std::string good = older_record(474);
    std::string no_cr = good;
    no_cr[472] = 'x';
    for (const std::string& bad : {good.substr(0, 471) + "\r\n", good.substr(0, 472) + "x\r\n", no_cr,
                                   good.substr(0, 200)}) {
        SCOPED_TRACE(bad.size());
        recwriter::write_file(dir_.path / "zol_sei2.zq2", good + bad);
        EXPECT_EQ(convert_zq2_file(-1, path("zol_sei2.zq2").c_str(), path("zol_sei2.zq3").c_str()), 0);
        EXPECT_FALSE(fs::exists(dir_.path / "zol_sei2.zq3"));
    }
}

}  // namespace
