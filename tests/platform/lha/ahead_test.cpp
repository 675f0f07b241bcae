// Unpacking ahead: archives come back in the order given with what list and
// unpack would have answered, the thread never runs further ahead than
// asked, each folder is made afresh, and a damaged archive is reported in
// its place without stopping the ones after it.
#include <gtest/gtest.h>

#include <vector>

#include "helpers.h"
#include "lha/ahead.h"
#include "lha/archive.h"

namespace {

using lha_test::Scratch;
using lha_test::read_file;
using lha_test::write_file;
namespace fs = std::filesystem;

class UnpackAhead : public Scratch {
protected:
    // n archives a0.lzh ... holding one member "m<i>.txt" each; returns
    // the archives' and the folders' system paths.
    void make(int n) {
        for (int i = 0; i < n; ++i) {
            std::vector<lha::Entry> e = {{"m" + std::to_string(i) + ".txt", lha_test::random_bytes(50000 + i, i), 0}};
            fs::path a = root / ("a" + std::to_string(i) + ".lzh");
            ASSERT_TRUE(lha::pack_entries(sys(a), e));
            archives.push_back(sys(a));
            folders.push_back(sys(root / ("w" + std::to_string(i))));
        }
    }
    std::vector<std::string> archives, folders;
};

TEST_F(UnpackAhead, GivesEveryArchiveInOrderAndStaysOneAhead) {
    make(4);
    // A stale file in a folder is gone once the folder is made afresh.
    fs::create_directories(root / "w1");
    write_file(root / "w1" / "stale.txt", "old");
    lha::UnpackAhead ahead(archives, folders, 1, true);
    lha::Unpacked u;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(ahead.next(u));
        EXPECT_EQ(u.archive, archives[static_cast<size_t>(i)]);
        EXPECT_EQ(u.folder, folders[static_cast<size_t>(i)]);
        ASSERT_TRUE(u.listed) << u.listed.message;
        ASSERT_TRUE(u.unpacked) << u.unpacked.message;
        ASSERT_EQ(u.listed.members.size(), 1u);
        fs::path dir = root / ("w" + std::to_string(i));
        EXPECT_EQ(lha_test::tree(dir), std::vector<std::string>{"m" + std::to_string(i) + ".txt"});
        EXPECT_EQ(read_file(dir / ("m" + std::to_string(i) + ".txt")), lha_test::random_bytes(50000 + static_cast<size_t>(i), static_cast<unsigned>(i)));
        // While archive i is in use, only archive i + 1 may be unpacked:
        // the one after it has not been started.
        if (i + 2 < 4) {
            EXPECT_FALSE(fs::exists(root / ("w" + std::to_string(i + 2))));
        }
    }
    EXPECT_FALSE(ahead.next(u));
}

TEST_F(UnpackAhead, ReportsADamagedArchiveInItsPlace) {
    make(3);
    fs::path bad = root / "a1.lzh";
    fs::resize_file(bad, fs::file_size(bad) / 2);
    for (int depth : {0, 1, 2}) {
        SCOPED_TRACE(depth);
        lha::UnpackAhead ahead(archives, folders, depth, true);
        lha::Unpacked u;
        ASSERT_TRUE(ahead.next(u));
        EXPECT_TRUE(u.unpacked);
        ASSERT_TRUE(ahead.next(u));
        lha::Result serial = lha::list(archives[1]);
        EXPECT_EQ(u.listed.status, serial.status);
        EXPECT_EQ(u.listed.message, serial.message);
        EXPECT_FALSE(u.listed);
        EXPECT_EQ(u.unpacked.message, serial.message);  // not tried: the listing's failure
        ASSERT_TRUE(ahead.next(u));
        EXPECT_TRUE(u.unpacked) << u.unpacked.message;
        EXPECT_FALSE(ahead.next(u));
    }
}

// Leaving early (a failed registration) waits for the archive being
// unpacked and starts no other.
TEST_F(UnpackAhead, StopsWhenLeftEarly) {
    make(4);
    {
        lha::UnpackAhead ahead(archives, folders, 1, true);
        lha::Unpacked u;
        ASSERT_TRUE(ahead.next(u));
    }
    EXPECT_FALSE(fs::exists(root / "w2"));
    EXPECT_FALSE(fs::exists(root / "w3"));
}

}  // namespace
