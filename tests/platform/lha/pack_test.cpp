// The -lh5- encoder and the level-2 writer, checked by unpacking with our
// decoder and with the lha program (liblhasa) byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "helpers.h"
#include "storage_fault.h"
#include "lha/archive.h"

namespace {

using namespace lha_test;

// The name is both the member's name in the archive and the file's name on disk, so the tests use
// it to find the unpacked copy.
struct Sample {
    const char* name;
    std::string data;
};

// Inputs for both the fixed -lh5- test and the folder test: nothing, a single byte, long runs,
// short periods, matches at the window's limit, noise, and uneven byte counts. Seeds are fixed, so
// each run packs the same bytes.
std::vector<Sample> samples() {
    std::string period;
    for (int i = 0; i < 300; ++i) period += static_cast<char>('a' + i % 23);
    std::string repeated;
    while (repeated.size() < (3u << 20)) repeated += period;
    // The right side is built before it is appended, so 8192 bytes grow by 16384 to 24576, three
    // equal copies of noise.
    std::string long_distance = random_bytes(8192, 7);  // repeats exactly one window apart
    long_distance += long_distance + long_distance;
    return {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"small.txt", "hello, hello, hello world\n"},
        {"zeros.bin", std::string(4u << 20, '\0')},
        {"period.bin", repeated},
        {"window.bin", long_distance},
        {"random.bin", random_bytes(300000, 1)},
        {"skewed.bin", skewed_bytes(1u << 20, 2)},
        {"text.txt", text_like(5u << 20, 3)},
    };
}

using Packing = Scratch;

TEST_F(Packing, Lh5ArchivesUnpackByteForByteWithLiblhasaAndTheLhaProgram) {
    auto data = samples();
    std::vector<lha::Entry> entries;
    for (const auto& s : data) entries.push_back({s.name, s.data, 1200000000});
    fs::path archive = root / "all.lzh";
    lha::PackOptions always_lh5;
    // Without this, members that do not shrink, such as random.bin, could be stored as -lh0- and
    // would skip the encoder. The check on the method below relies on it.
    always_lh5.store_when_larger = false;
    auto packed = lha::pack_entries(sys(archive), entries, always_lh5);
    ASSERT_TRUE(packed) << packed.message;

    auto listed = lha::list(sys(archive));
    ASSERT_TRUE(listed) << listed.message;
    ASSERT_EQ(listed.members.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const auto& m = listed.members[i];
        EXPECT_EQ(m.name, data[i].name);
        EXPECT_EQ(m.method, "-lh5-");
        EXPECT_EQ(m.original_size, data[i].data.size());
        // The size the writer reported must equal the one read back from the header. The CRC is
        // compared with the helper's bitwise one, so a fault in the library's table cannot confirm
        // itself.
        EXPECT_EQ(m.packed_size, packed.members[i].packed_size);
        EXPECT_EQ(m.crc, crc16(data[i].data)) << m.name;
        EXPECT_EQ(m.time, 1200000000);
        EXPECT_EQ(m.header_level, 2);
    }

    // Each decoder gets its own folder. A mistake shared by our encoder and decoder would still
    // unpack here, but not with the lha program.
    fs::create_directory(root / "ours");
    auto unpacked = lha::unpack(sys(archive), sys(root / "ours"));
    ASSERT_TRUE(unpacked) << unpacked.message;
    fs::create_directory(root / "program");
    ASSERT_EQ(run_lha("xq " + archive.string(), root / "program"), 0);
    EXPECT_EQ(run_lha("tq " + archive.string(), root), 0);
    for (const auto& s : data) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data, as
        // EXPECT_EQ would.
        EXPECT_TRUE(read_file(root / "ours" / s.name) == s.data) << s.name << " (unpack)";
        EXPECT_TRUE(read_file(root / "program" / s.name) == s.data) << s.name << " (lha program)";
    }
}

TEST_F(Packing, CompressesWhatRepeatsAndStoresWhatDoesNot) {
    auto data = samples();
    fs::create_directory(root / "in");
    for (const auto& s : data) write_file(root / "in" / s.name, s.data);
    // Default options this time, so the packer may choose between storing and compressing for each
    // file.
    auto packed = lha::pack(sys(root / "out.lzh"), sys(root / "in"));
    ASSERT_TRUE(packed) << packed.message;
    ASSERT_EQ(packed.members.size(), data.size());

    std::map<std::string, lha::Member> by_name;
    // Members are looked up by name, so the order in which the folder was packed does not matter.
    // The loop reads a data member of the returned temporary, which keeps the whole result alive
    // until the loop ends.
    for (const auto& m : lha::list(sys(root / "out.lzh")).members) by_name[m.name] = m;
    EXPECT_EQ(by_name["random.bin"].method, "-lh0-");
    // Stored data keeps its size exactly: 300000 bytes in, 300000 out.
    EXPECT_EQ(by_name["random.bin"].packed_size, 300000u);
    EXPECT_EQ(by_name["empty.bin"].packed_size, 0u);
    EXPECT_EQ(by_name["zeros.bin"].method, "-lh5-");
    // The bounds leave room for encoder changes but catch a lost match search: zeros.bin must fit
    // 4194304 / 500 = 8388 bytes. For window.bin the first copy is noise and costs about 8192, so
    // the two repeats together have 2048 bytes left.
    EXPECT_LT(by_name["zeros.bin"].packed_size, (4u << 20) / 500);
    EXPECT_LT(by_name["period.bin"].packed_size, (3u << 20) / 100);
    // The second and third copies lie exactly one window back.
    EXPECT_LT(by_name["window.bin"].packed_size, 8192u + 8192u / 4);
    EXPECT_LT(by_name["text.txt"].packed_size, (5u << 20) / 3);
    EXPECT_LT(by_name["skewed.bin"].packed_size, (1u << 20) / 2);

    fs::create_directory(root / "program");
    ASSERT_EQ(run_lha("xq " + (root / "out.lzh").string(), root / "program"), 0);
    for (const auto& s : data) EXPECT_TRUE(read_file(root / "program" / s.name) == s.data) << s.name;
}

TEST_F(Packing, PacksTheMatchingFilesOfAFolder) {
    fs::path db = root / "db";
    // A folder whose own name matches "*.mdb": it must be neither packed as a member nor searched
    // for inner.mdb.
    fs::create_directories(db / "sub.mdb");
    write_file(db / "zq3db.mdb", "main database");
    write_file(db / "HSDB.MDB", "prediction database");
    write_file(db / reinterpret_cast<const char*>(u8"表.mdb"), "japanese name");
    write_file(db / "notes.txt", "not a database");
    write_file(db / "sub.mdb" / "inner.mdb", "in a subfolder");
    // Two days back, so a member stamped with the time of packing would not pass for one that
    // carries the file's own time. stat reads the value back in whole seconds for the comparison
    // below.
    fs::last_write_time(db / "zq3db.mdb", fs::file_time_type::clock::now() - std::chrono::hours(48));
    struct stat st {};
    ASSERT_EQ(::stat((db / "zq3db.mdb").c_str(), &st), 0);

    // The backup's way: the archive lands in the folder it packs.
    fs::path archive = db / "zqbk_20080203090507.lzh";
    write_file(archive, "an older archive of that name");
    // The folder may end in a backslash, and the pattern ignores case: "*.mdb" also takes
    // HSDB.MDB.
    auto packed = lha::pack(sys(archive), sys(db) + "\\", "*.mdb");
    ASSERT_TRUE(packed) << packed.message;
    std::vector<std::string> names;
    for (const auto& m : lha::list(sys(archive)).members) names.push_back(m.name);
    // The order is part of the check: 'H' (0x48) comes before 'z' (0x7A), and the Japanese name
    // comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"HSDB.MDB", "zq3db.mdb", "表.mdb"}));
    EXPECT_EQ(lha::list(sys(archive), "zq3db.mdb").members.at(0).time, st.st_mtime);

    // "*.*" takes every file but the archive being written.
    auto everything = lha::pack(sys(db / "all.lzh"), sys(db), "*.*");
    ASSERT_TRUE(everything) << everything.message;
    EXPECT_EQ(everything.members.size(), 5u);  // 3 databases, notes.txt, the older archive

    // The restore's way: unpack the databases over the folder.
    write_file(db / "zq3db.mdb", "changed since");
    ASSERT_TRUE(lha::unpack(sys(archive), sys(db), "*.mdb"));
    EXPECT_EQ(read_file(db / "zq3db.mdb"), "main database");
    EXPECT_EQ(read_file(db / reinterpret_cast<const char*>(u8"表.mdb")), "japanese name");

    // Nothing to pack: an error, and no archive.
    auto none = lha::pack(sys(root / "none.lzh"), sys(db), "*.zq9");
    EXPECT_EQ(none.status, lha::Status::no_match);
    EXPECT_FALSE(fs::exists(root / "none.lzh"));
    // A missing source folder and a missing folder for the archive are told apart: the first is
    // cannot_open, the second write_failed.
    EXPECT_EQ(lha::pack(sys(root / "x.lzh"), sys(root / "missing")).status, lha::Status::cannot_open);
    EXPECT_EQ(lha::pack(sys(root / "no" / "x.lzh"), sys(db)).status, lha::Status::write_failed);
}

TEST_F(Packing, PacksListedFilesUnderTheirFileNames) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    write_file(root / "a" / "one.zq3", "one");
    write_file(root / "b" / "two.zq3", std::string(100000, 'z'));
    // The files come from two folders. Only the last part of each path becomes the member's name,
    // and the members keep the order of the list.
    std::vector<std::string> files = {sys(root / "a" / "one.zq3"), sys(root / "b" / "two.zq3")};
    auto packed = lha::pack_files(sys(root / "x.lzh"), files);
    ASSERT_TRUE(packed) << packed.message;
    ASSERT_EQ(packed.members.size(), 2u);
    EXPECT_EQ(packed.members[0].name, "one.zq3");
    EXPECT_EQ(packed.members[1].name, "two.zq3");
    fs::create_directory(root / "out");
    ASSERT_EQ(run_lha("xq " + (root / "x.lzh").string(), root / "out"), 0);
    EXPECT_EQ(read_file(root / "out" / "two.zq3"), std::string(100000, 'z'));

    // The missing file comes after two good ones, so the call fails as a whole instead of leaving
    // an archive with what it could read.
    files.push_back(sys(root / "a" / "missing.zq3"));
    EXPECT_EQ(lha::pack_files(sys(root / "y.lzh"), files).status, lha::Status::cannot_open);
    EXPECT_FALSE(fs::exists(root / "y.lzh"));
}

// A disk that refuses a write (here the size a process may write, as a full
// disk refuses it) is write_failed with the system's error number, for the
// caller's words; no archive and no unpacked file is left.
TEST_F(Packing, AWriteTheDiskRefusesCarriesTheSystemsErrorNumber) {
    fs::create_directories(root / "in");
    // Random bytes do not shrink, so both the archive and the unpacked file need about 200000
    // bytes, well over the 65536 allowed below.
    write_file(root / "in" / "big.mdb", random_bytes(200000, 3));
    // Made before the limit applies: this archive is itself too large to be written under it, and
    // the unpacking below needs it as input.
    ASSERT_TRUE(lha::pack(sys(root / "whole.lzh"), sys(root / "in")));
    {
        // Confined to this block, which holds just the two calls that must fail. EFBIG is the
        // system's error for a write past the process's file size limit.
        testsupport::FileSizeLimit limit(65536);
        ASSERT_TRUE(limit.ok());
        const lha::Result packed = lha::pack(sys(root / "x.lzh"), sys(root / "in"));
        EXPECT_EQ(packed.status, lha::Status::write_failed);
        EXPECT_EQ(packed.sys_errno, EFBIG);
        const lha::Result unpacked = lha::unpack(sys(root / "whole.lzh"), sys(root / "out"));
        EXPECT_EQ(unpacked.status, lha::Status::write_failed);
        EXPECT_EQ(unpacked.sys_errno, EFBIG);
    }
    EXPECT_FALSE(fs::exists(root / "x.lzh"));
    // Collects whatever else lies in the folder, so a leftover temporary file is caught under any
    // name.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "in" && e.path().filename() != "whole.lzh" && e.path().filename() != "out")
            left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    // The refused unpacking still leaves its target folder, but with nothing in it; is_empty would
    // throw if the folder did not exist.
    EXPECT_TRUE(fs::is_empty(root / "out"));
    // Other failures keep no number of their own.
    EXPECT_EQ(lha::list(sys(root / "missing.lzh")).sys_errno, 0);
}

}  // namespace
