// Where the system's relative paths lead: beside the program folder in the
// build's layout, into the user's data folder in an installed suite.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "win/path.h"

namespace {

namespace fs = std::filesystem;

// The user's folders of a test, never the real ones.
struct UserHome {
    testsupport::TempDir tmp{"turfora-path"};
    fs::path home = tmp.path / "home";
    UserHome() {
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("TURFORA_PROGRAM_DIR");
    }
    ~UserHome() { win::set_program_dir({}); }
};

mode_t permissions_of(const fs::path& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(PathLayout, AnInstalledSuiteTakesTheFoldersBesideItsProgramsFromTheUsersDataFolder) {
    UserHome user;
    const fs::path xdg = user.tmp.path / "xdg data";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const fs::path bin = "/opt/p q/lib/turfora/bin";
    win::set_program_dir(bin, true);
    EXPECT_TRUE(win::installed_suite());
    const fs::path d = xdg / "turfora";
    struct Case {
        const char* path;
        fs::path want;
    } cases[] = {
        {"..\\data\\", d / "data/"},
        {"..\\dbf\\zq3db.mdb", d / "dbf/zq3db.mdb"},
        {"..\\data\\..\\dbf\\", d / "dbf/"},
        {"../lzh/", d / "lzh/"},
        {"..\\lzhback", d / "lzhback"},
        {"..\\patdata", d / "patdata"},
        // What ships beside the programs stays there.
        {"accessext.so", bin / "accessext.so"},
        {"scp00.bmp", bin / "scp00.bmp"},
        {"/srv/own data/x", "/srv/own data/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(win::to_fs_path(c.path), c.want) << c.path;
    EXPECT_EQ(win::data_root(), d);
    EXPECT_EQ(win::program_data_file("tfxmsg.log"), d / "tfxmsg.log");
    // Made on first use, for the user alone.
    ASSERT_TRUE(fs::is_directory(d));
    EXPECT_EQ(permissions_of(d), 0700u);
}

TEST(PathLayout, WithoutXdgDataHomeTheDataFolderIsInTheHome) {
    for (const char* xdg : {"", "relative/data"}) {
        UserHome user;
        // An empty or relative XDG_DATA_HOME is ignored, as the desktop's rules say.
        setenv("XDG_DATA_HOME", xdg, 1);
        win::set_program_dir("/usr/lib/turfora/bin", true);
        const fs::path d = user.home / ".local" / "share" / "turfora";
        EXPECT_EQ(win::to_fs_path("..\\data\\"), d / "data/") << xdg;
        EXPECT_EQ(permissions_of(d), 0700u);
    }
}

TEST(PathLayout, TheBuildsLayoutAndANamedProgramFolderKeepTheirDataBesideThem) {
    UserHome user;
    setenv("XDG_DATA_HOME", (user.tmp.path / "xdg").c_str(), 1);
    win::set_program_dir("/opt/prog");
    EXPECT_FALSE(win::installed_suite());
    EXPECT_EQ(win::to_fs_path("..\\data\\"), fs::path("/opt/prog/../data/"));
    EXPECT_EQ(win::data_root(), fs::path("/opt/"));
    EXPECT_EQ(win::program_data_file("tfxmsg.log"), fs::path("/opt/prog/tfxmsg.log"));
    // TURFORA_PROGRAM_DIR names a folder of the build's kind, marked or not.
    setenv("TURFORA_PROGRAM_DIR", (user.tmp.path / "sample" / "bin").c_str(), 1);
    win::set_program_dir({});
    EXPECT_FALSE(win::installed_suite());
    EXPECT_EQ(win::to_fs_path("..\\lzh\\"), user.tmp.path / "sample" / "bin" / "../lzh/");
    EXPECT_FALSE(fs::exists(user.tmp.path / "xdg" / "turfora")) << "nothing made in the user's data folder";
}

// What the path program prints run from where it lies.
std::vector<std::string> run_paths(const fs::path& program, const std::string& args) {
    std::vector<std::string> lines;
    FILE* p = popen(("'" + program.string() + "' " + args).c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

TEST(PathLayout, AProgramFindsByItselfWhetherItRunsFromTheBuildOrAsInstalled) {
    UserHome user;
    const fs::path xdg = user.tmp.path / "xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const fs::path build_bin = fs::path(exe).parent_path();
    ASSERT_TRUE(fs::exists(build_bin / win::build_marker));
    const std::string args = "'..\\data\\' 'scp00.bmp'";
    EXPECT_EQ(run_paths(build_bin / "pf_win_paths", args),
              (std::vector<std::string>{"build", (build_bin / "../data/").string(), (build_bin / "scp00.bmp").string()}));
    EXPECT_FALSE(fs::exists(xdg / "turfora"));

    // A copy in a folder of its own, as cmake --install puts it.
    const fs::path bin = user.tmp.path / "prefix with blank" / "lib" / "turfora" / "bin";
    fs::create_directories(bin);
    fs::copy_file(build_bin / "pf_win_paths", bin / "pf_win_paths");
    EXPECT_EQ(run_paths(bin / "pf_win_paths", args),
              (std::vector<std::string>{"installed", (xdg / "turfora" / "data/").string(), (bin / "scp00.bmp").string()}));
    EXPECT_EQ(permissions_of(xdg / "turfora"), 0700u);
    EXPECT_FALSE(fs::exists(bin.parent_path() / "data"));
}

}  // namespace
