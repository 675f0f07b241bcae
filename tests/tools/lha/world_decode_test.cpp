// Every member of a generated season's archives decodes to the same bytes
// with the archiver's own decoder as with liblhasa, and to the bytes the
// generator wrote. Eight race weekends keep it short under the sanitizers;
// lha_decode_bench decodes a whole season and stops on any member that
// does not come out whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "decoders.h"
#include "lh5.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"

namespace {

namespace fs = std::filesystem;

TEST(LzhWorldDecoding, EveryMemberOfTheSampleArchivesMatchesLiblhasa) {
    std::string tmpl = (fs::temp_directory_path() / "lha-world-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    struct Removed {
        fs::path dir;
        ~Removed() {
            if (::testing::Test::HasFailure()) return;
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } removed{dir};
    tfworld::Options o;
    o.seasons = 1;
    o.weekends = 8;
    const tfworld::Manifest manifest = tfworld::write_archives(tfworld::generate(o), dir);
    ASSERT_FALSE(manifest.archives.empty());

    size_t members = 0, ours_decoded = 0;
    uint64_t bytes = 0;
    for (const auto& archive : manifest.archives) {
        SCOPED_TRACE(archive.file);
        auto ours = lha_test::decode_members(dir / archive.file, false);
        auto theirs = lha_test::decode_members(dir / archive.file, true);
        ASSERT_EQ(ours.size(), archive.members.size());
        ASSERT_EQ(theirs.size(), archive.members.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(ours[i].name);
            EXPECT_EQ(ours[i].status, lha::detail::Decoded::ok);
            EXPECT_EQ(theirs[i].status, lha::detail::Decoded::ok);
            EXPECT_TRUE(ours[i].data == theirs[i].data);
            EXPECT_EQ(tfworld::fnv1a(ours[i].data), archive.members[i].fnv);
            EXPECT_EQ(lha::detail::crc16(0, ours[i].data.data(), ours[i].data.size()), ours[i].crc);
            ours_decoded += ours[i].method == "-lh5-";
            bytes += ours[i].data.size();
        }
        members += ours.size();
    }
    // The generator's members are -lh5- (or stored when that is no smaller).
    EXPECT_GT(ours_decoded, members / 2);
    std::printf("%zu archives, %zu members (%zu -lh5-), %llu bytes\n", manifest.archives.size(), members,
                ours_decoded, static_cast<unsigned long long>(bytes));
}

}  // namespace
