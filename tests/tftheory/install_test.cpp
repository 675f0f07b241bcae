// Installing the suite into a temporary prefix: the theory editor's program,
// its desktop entry and icon, and the installed tftheory launched from its
// entry on the data in the user's data folder and closing when asked.
#include "file_bytes.h"
#include "installed.h"
#include "temp_dir.h"
#include "theory_env.h"

using namespace theorytest;

namespace {

using testsupport::read_file;

TEST(TheoryInstall, TheEntryNamesTheInstalledProgramWhichStartsFromThere) {
    guitest::app();
    testsupport::TempDir prefix("turfora-theory-install");
    std::string out = testsupport::install_build(THEORY_CMAKE, prefix.path);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path bin = prefix.path / "lib" / "turfora" / "bin";
    for (const char* f : {"tftheory", "libtfbuild.so", "libtfprefs.so", "libtfwire.so"}) EXPECT_TRUE(fs::exists(bin / f)) << f;
    EXPECT_FALSE(fs::exists(bin / "tftheory_tests"));
    EXPECT_FALSE(fs::exists(bin / "tftheory_test_peer"));
    const fs::path share = prefix.path / "share";
    const fs::path entry = share / "applications" / "turfora-tftheory.desktop";
    std::string text = read_file(entry);
    EXPECT_NE(text.find("\nExec=\"" + bin.string() + "/tftheory\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nPath="), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=turfora-tftheory\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / "turfora-tftheory.svg"));
    EXPECT_EQ(guitest::run("desktop-file-validate '" + entry.string() + "' 2>&1; echo rc=$?"), "rc=0\n");

    // The data folder "..\data\" and its databases in the user's data folder.
    const fs::path home = prefix.path / "home";
    testsupport::become_user(home);
    testsupport::lay_world_for_user(home, THEORY_WORLD);
    ASSERT_NO_FATAL_FAILURE(testsupport::launch_and_close_entry(entry, 2));
    EXPECT_FALSE(fs::exists(prefix.path / "lib" / "turfora" / "data")) << "nothing beside the programs";
    // Its placement kept in the user's settings on the way out.
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tftheory");
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty());
}

}  // namespace
