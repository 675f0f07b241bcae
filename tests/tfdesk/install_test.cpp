// Installing the suite into a temporary prefix as a desktop program is
// installed, then starting the installed tfdesk from there, offscreen, on a
// copy of the sample world beside its program folder, and closing it the way
// another program of the suite does.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gui_support.h"
#include "installed.h"
#include "temp_dir.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

TEST(DeskInstall, TheInstalledProgramsFindEachOtherAndTfdeskStartsFromThere) {
    testsupport::TempDir prefix("turfora-install");
    std::string out = testsupport::install_build(TFDESK_CMAKE, prefix.path);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    fs::path bin = prefix.path / "lib" / "turfora" / "bin";
    for (const char* f : {"tfdesk", "tffetch", "dbpack", "libtfbase.so", "libtflogic.so", "libtfpagehost.so",
                          "libpf_ui.so", "accessext.so", "scp00.bmp"})
        EXPECT_TRUE(fs::exists(bin / f)) << f;
    EXPECT_FALSE(fs::exists(bin / "tfdesk_start_tests")) << "no test program is installed";
    fs::path share = prefix.path / "share";
    std::string entry = read_file(share / "applications" / "turfora-tfdesk.desktop");
    EXPECT_NE(entry.find("Exec=" + bin.string() + "/tfdesk %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=turfora-tfdesk\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-turfora-betlist;\n"), std::string::npos);
    EXPECT_NE(read_file(share / "applications" / "turfora-tffetch.desktop").find("Exec=" + bin.string() + "/tffetch\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / "turfora-tfdesk.svg"));
    EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / "turfora-tffetch.svg"));
    EXPECT_NE(read_file(share / "mime" / "packages" / "turfora.xml").find("<glob pattern=\"*.kmi\"/>"),
              std::string::npos);
    for (const char* e : {"turfora-tfdesk.desktop", "turfora-tffetch.desktop"}) {
        std::string v = guitest::run("desktop-file-validate '" + (share / "applications" / e).string() + "' 2>&1; echo rc=$?");
        EXPECT_EQ(v, "rc=0\n") << e;
    }

    // The data folder beside the program folder, as the default "..\data\".
    testsupport::lay_world_beside(prefix.path, TFDESK_WORLD);
    {
        win::set_registry_key("turfora\\Q19a");
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("UPDATE", 2);
    }
    // The installed program finds its folder by itself.
    ASSERT_NO_FATAL_FAILURE(testsupport::start_and_close_installed(bin / "tfdesk", 0));
    // It stored its place in the user's settings on the way out.
    win::set_profile_name("Tfdesk");
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty());
}

}  // namespace
