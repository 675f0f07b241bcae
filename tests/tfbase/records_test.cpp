/*
 * Exercises record arrays, which are blocks reached through a handle to their first record, with a
 * 16-byte header in front that keeps the record count and the number in use. The tests allocate,
 * append, resize, copy and release such blocks and compare the contents byte by byte. The memory
 * counter is shared by the whole process, so each test compares it with a value taken earlier and
 * not with a fixed number.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tfbase.h"

namespace {

// A buffer with a 16-byte header in front that does not carry the mark.
struct Foreign {
    alignas(8) char block[16 + 32] = {};
    void* handle() { return block + 16; }
};

TEST(RecordArray, AllocIsZeroedAndCounted) {
    const int before = get_alloc_memory_size();
    void* h = alloc_data(10, 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(get_rec_size(h), 5);
    EXPECT_EQ(get_rec_datasize(h), 0);
    // 16 header bytes and 10 * 5 data bytes make 66.
    EXPECT_EQ(get_alloc_memory_size(), before + 66);
    const char zero[50] = {};
    EXPECT_EQ(std::memcmp(h, zero, 50), 0);
    EXPECT_EQ(get_recat(h, 3), static_cast<char*>(h) + 30);
    release_data(h);
    EXPECT_EQ(get_alloc_memory_size(), before);

    // An array without records is still a real block with a header, so it has to be released like
    // the others.
    void* empty = alloc_data(7, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(get_rec_size(empty), 0);
    release_data(empty);
    EXPECT_EQ(get_alloc_memory_size(), before);

    EXPECT_EQ(alloc_data(-1, 4), nullptr);
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and pass for a tiny block if the
    // size were not checked first.
    EXPECT_EQ(alloc_data(1 << 16, 1 << 16), nullptr);  // beyond a 32-bit block
    EXPECT_EQ(get_alloc_memory_size(), before);
}

TEST(RecordArray, NullHandle) {
    release_data(nullptr);
    EXPECT_EQ(get_rec_size(nullptr), 0);
    EXPECT_EQ(get_rec_datasize(nullptr), -1);
    EXPECT_EQ(get_recat(nullptr, 3), nullptr);
    EXPECT_EQ(dup_data(nullptr), nullptr);
    void* h = nullptr;
    // Appending does not create an array from a null handle; realloc_data does, as shown below.
    EXPECT_EQ(set_recat(&h, "abc", 3), -1);
    EXPECT_EQ(set_recat(static_cast<void**>(nullptr), "abc", 3), -1);

    void* made = realloc_data(nullptr, 8, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(get_rec_size(made), 4);
    EXPECT_EQ(get_rec_datasize(made), 0);
    release_data(made);
}

TEST(RecordArray, BlocksWithoutTheMarkAreLeftAlone) {
    Foreign f;
    const int32_t hdr[4] = {255, 4, 8, 2};  // looks like a header, wrong mark
    std::memcpy(f.block, hdr, sizeof hdr);
    void* h = f.handle();
    const int before = get_alloc_memory_size();
    release_data(h);  // must not free a stack buffer
    EXPECT_EQ(get_rec_size(h), 0);
    EXPECT_EQ(get_rec_datasize(h), -1);
    // Without the mark the record width is unknown, so the handle comes back with no offset added.
    EXPECT_EQ(get_recat(h, 5), h);
    EXPECT_EQ(realloc_data(h, 4, 16), nullptr);
    EXPECT_EQ(dup_data(h), nullptr);
    EXPECT_EQ(set_recat(&h, "abcd", 1), -1);
    EXPECT_EQ(h, f.handle());
    EXPECT_EQ(get_alloc_memory_size(), before);
    EXPECT_EQ(std::memcmp(f.block, hdr, sizeof hdr), 0);
}

TEST(RecordArray, ShrinkCutsUsedGrowKeepsItAndClears) {
    void* h = alloc_data(4, 10);
    const char recs[] = "aaaabbbbccccddddeeeeffff";
    EXPECT_EQ(set_recat(&h, recs, 6), 6);

    // Resizing uses up the handle passed in, so a copy is grown and h stays usable for the shrink
    // below.
    void* grown = realloc_data(dup_data(h), 4, 20);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(get_rec_size(grown), 20);
    EXPECT_EQ(get_rec_datasize(grown), 6);
    EXPECT_EQ(std::memcmp(grown, recs, 24), 0);
    const char zero[40] = {};
    EXPECT_EQ(std::memcmp(get_recat(grown, 10), zero, 40), 0);  // the added records
    release_data(grown);

    const int before = get_alloc_memory_size();
    void* shrunk = realloc_data(h, 4, 4);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(get_rec_size(shrunk), 4);
    EXPECT_EQ(get_rec_datasize(shrunk), 4);
    EXPECT_EQ(std::memcmp(shrunk, recs, 16), 0);
    // Going from 10 to 4 records of 4 bytes frees 6 * 4 = 24 bytes, and the used count drops from
    // 6 to 4 with them.
    EXPECT_EQ(get_alloc_memory_size(), before - 24);

    // A new width reads the same bytes differently.
    void* wide = realloc_data_m(shrunk, 16);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(get_rec_size(wide), 16);
    // The width is now 1, so index 4 is byte 4, the first byte of the old second record.
    EXPECT_EQ(static_cast<char*>(get_recat(wide, 4))[0], 'b');
    release_data(wide);
}

TEST(RecordArray, SetRecatGrowsToExactlyWhatIsNeeded) {
    void* h = alloc_data(4, 2);
    EXPECT_EQ(set_recat(&h, "11112222", 2), 2);
    EXPECT_EQ(set_recat(&h, "333344445555", 3), 5);
    EXPECT_EQ(get_rec_size(h), 5);
    EXPECT_EQ(std::memcmp(h, "11112222333344445555", 20), 0);
    EXPECT_EQ(set_recat(&h, "x", 0), 5);
    EXPECT_EQ(set_recat(&h, "x", -2), -1);
    release_data(h);

    // Width 1 and count -1: the text without its terminator.
    void* buf = alloc_data_m(2);
    EXPECT_EQ(set_recat(&buf, "ab", -1), 2);
    EXPECT_EQ(set_recat(&buf, "cde", -1), 5);
    EXPECT_EQ(get_rec_size(buf), 5);
    EXPECT_EQ(std::memcmp(buf, "abcde", 5), 0);
    release_data(buf);

    // A wider record with count -1 copies the text's bytes only.
    void* w = alloc_data(4, 0);
    // The count becomes the text length, 2, so two records of 4 bytes are made. Only two bytes are
    // copied and the other six stay zero.
    EXPECT_EQ(set_recat(&w, "xy", -1), 2);
    EXPECT_EQ(std::memcmp(w, "xy\0\0\0\0\0\0", 8), 0);
    release_data(w);

    // Typed handles.
    struct Rec { char code[3]; };
    Rec* r = static_cast<Rec*>(alloc_data(3, 0));
    EXPECT_EQ(set_recat(&r, "abcdef", 2), 2);
    EXPECT_EQ(std::memcmp(r[1].code, "def", 3), 0);
    release_data(r);
}

TEST(RecordArray, DupCopiesHeaderAndCountsAndPeakStays) {
    const int start = get_alloc_memory_size();
    void* h = alloc_data(8, 3);
    EXPECT_EQ(set_recat(&h, "recordA_recordB_", 2), 2);
    const int with_one = get_alloc_memory_size();
    void* copy = dup_data(h);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    // The copy has the full capacity, not just the used part: 16 + 8 * 3 = 40.
    EXPECT_EQ(get_alloc_memory_size(), with_one + 40);
    EXPECT_EQ(get_rec_size(copy), 3);
    EXPECT_EQ(get_rec_datasize(copy), 2);
    EXPECT_EQ(std::memcmp(copy, h, 24), 0);
    const int high = get_alloc_memory_size();
    release_data(h);
    release_data(copy);
    EXPECT_EQ(get_alloc_memory_size(), start);
    // Earlier tests may have pushed the peak higher, so only a lower limit can be checked.
    EXPECT_GE(get_max_allocated_memory_size(), high);
}

}  // namespace
