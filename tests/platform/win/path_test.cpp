// Where the system's relative paths lead: beside the program folder in the
// build's layout, into the user's data folder in an installed suite.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "win/path.h"
#include "win/text.h"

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

// Folder names CP932 cannot hold, and one it can: in the build's layout (the
// program folder under such a folder) and in an installed suite (the home
// under one), the suite's paths and their CP932 texts lead to the real
// folders, and a path made from such a text is the same path.
TEST(PathLayout, AFolderNameCp932CannotHoldIsKeptInBothLayouts) {
    const char* const names[] = {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "jos\xC3\xA9", "\xF0\x9F\x98\x80",
                                 "bad\xFF\xFE", "back\\slash"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        UserHome user;
        const fs::path odd = user.tmp.path / name;
        // The build's layout: a program folder below the odd folder.
        win::set_program_dir(odd / "t" / "bin");
        EXPECT_EQ(win::to_fs_path("..\\dbf\\zq3db.mdb"), odd / "t" / "bin" / "../dbf/zq3db.mdb");
        const std::string root = win::from_fs_path(win::data_root());
        EXPECT_EQ(win::to_fs_path(root + "/dbf\\zq3db.mdb"), odd / "t" / "dbf" / "zq3db.mdb");
        EXPECT_EQ(win::to_fs_path(win::from_fs_path(win::program_dir()) + "\\codes\\basyo.txt"),
                  odd / "t" / "bin" / "codes" / "basyo.txt");
        // An installed suite: the home below the odd folder.
        setenv("HOME", (odd / "home").c_str(), 1);
        win::set_program_dir("/opt/turfora/lib/turfora/bin", true);
        const fs::path d = odd / "home" / ".local" / "share" / "turfora";
        EXPECT_EQ(win::check_user_data_dir().state, win::DataFolderCheck::State::usable);
        EXPECT_EQ(win::to_fs_path("..\\data\\"), d / "data/");
        EXPECT_EQ(win::to_fs_path(win::from_fs_path(win::data_root()) + "/dbf/"), d / "dbf/");
        EXPECT_EQ(win::to_fs_path(win::from_fs_path(win::program_data_file("tfxmsg.log"))), d / "tfxmsg.log");
        EXPECT_TRUE(fs::is_directory(d));
    }
}

// The user's data folder swapped after the start check for a file, for
// another user's folder or for a link to one: no path leads beside the
// programs or into the working folder; each leads below /dev/null, where
// nothing can be made, naming the folder meant.
TEST(PathLayout, WithoutAUsableDataFolderNothingFallsBackToTheProgramOrWorkingFolder) {
    UserHome user;
    const fs::path xdg = user.tmp.path / "xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const fs::path bin = user.tmp.path / "prefix" / "bin";
    const fs::path work = user.tmp.path / "work";
    fs::create_directories(bin);
    fs::create_directories(work);
    const fs::path was = fs::current_path();
    fs::current_path(work);
    win::set_program_dir(bin, true);
    const fs::path d = xdg / "turfora";
    const fs::path other = user.tmp.path / "other";
    struct Case {
        const char* what;
        std::function<void()> swap;
        bool root_only;
    } cases[] = {
        {"a file", [&] { std::ofstream(d) << "x"; }, false},
        {"another user's folder",
         [&] {
             fs::create_directory(d);
             ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0);
         },
         true},
        {"a link to another user's folder",
         [&] {
             fs::create_directory(other);
             ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
             fs::create_directory_symlink(other, d);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_only && geteuid() != 0) continue;
        fs::remove_all(d);
        fs::remove_all(other);
        ASSERT_EQ(win::check_user_data_dir().state, win::DataFolderCheck::State::usable);
        EXPECT_EQ(win::to_fs_path("..\\data\\x"), d / "data" / "x");
        fs::remove_all(d);
        c.swap();
        const std::string nowhere = "/dev/null" + d.string();
        EXPECT_EQ(win::to_fs_path("..\\data\\x").string(), nowhere + "/data/x");
        EXPECT_EQ(win::to_fs_path("..\\dbf\\zq3db.mdb").string(), nowhere + "/dbf/zq3db.mdb");
        EXPECT_EQ(win::data_root().string(), nowhere);
        EXPECT_EQ(win::program_data_file("tfxmsg.log").string(), nowhere + "/tfxmsg.log");
        // Nothing can be made there.
        std::error_code ec;
        fs::create_directories(win::to_fs_path("..\\data\\new\\"), ec);
        EXPECT_TRUE(ec);
        EXPECT_FALSE(std::ofstream(win::program_data_file("tfxmsg.log")).is_open());
    }
    fs::current_path(was);
    EXPECT_FALSE(fs::exists(bin.parent_path() / "data")) << "nothing beside the programs";
    EXPECT_TRUE(fs::is_empty(work)) << "nothing in the working folder";
    EXPECT_FALSE(fs::exists(other / "data")) << "nothing in another user's folder";
}

// --- the user's data folder at a program's start -------------------------------

// What a program says of a folder it cannot use, worked out by hand.
std::string unusable_text(const fs::path& folder, const std::string& why) {
    return "利用者のデータフォルダ <" + win::from_fs_path(folder) + "> " + why +
           "\n\n環境変数 XDG_DATA_HOME に自分が書き込めるフォルダを設定するか、"
           "このフォルダを使えるようにしてから起動してください。";
}

// Runs f with this process's effective user and group those of nobody
// (65534) when it runs as root, which every folder lets write: a folder
// that may not be written is one for another user.
template <class F>
void as_unprivileged(F f) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        ASSERT_EQ(setegid(65534), 0);
        ASSERT_EQ(seteuid(65534), 0);
    }
    f();
    if (uid == 0) {
        ASSERT_EQ(seteuid(uid), 0);
        ASSERT_EQ(setegid(gid), 0);
    }
}

TEST(DataFolderCheck, AFolderThatCannotBeUsedIsNamedWithWhy) {
    UserHome user;
    // Reachable by nobody too (the unwritable case runs as nobody under root).
    fs::permissions(user.tmp.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    win::set_program_dir("/opt/turfora/lib/turfora/bin", true);
    const fs::path file = user.tmp.path / "a file";
    { std::ofstream(file) << "x"; }
    const fs::path locked = user.tmp.path / "read only";
    fs::create_directory(locked);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
    }
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const struct {
        const char* what;
        const char* xdg;  // nullptr: unset
        const char* home;
        fs::path folder;
        std::string said;
        bool unprivileged;
    } cases[] = {
        {"a file as XDG_DATA_HOME", file.c_str(), user.home.c_str(), file / "turfora",
         unusable_text(file / "turfora", "を使えません。\n<" + win::from_fs_path(file) + "> はフォルダではありません。"),
         false},
        {"a folder that may not be written", locked.c_str(), user.home.c_str(), locked / "turfora",
         unusable_text(locked / "turfora", "を使えません。\n<" + win::from_fs_path(locked) + "> に書き込めません。"),
         true},
        {"no HOME and no XDG_DATA_HOME", nullptr, nullptr, fs::path(),
         "利用者のデータフォルダの場所が決まりません。\n環境変数 HOME も XDG_DATA_HOME も設定されていません。\n\n"
         "HOME（または XDG_DATA_HOME）を設定してから起動してください。",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        win::DataFolderCheck got;
        fs::path dir;
        auto check = [&] {
            got = win::check_user_data_dir();
            dir = win::user_data_dir();
        };
        if (c.unprivileged) as_unprivileged(check);
        else check();
        EXPECT_EQ(got.state, win::DataFolderCheck::State::unusable);
        EXPECT_EQ(got.folder, c.folder);
        EXPECT_EQ(win::cp932_to_utf8(got.said), win::cp932_to_utf8(c.said));
        EXPECT_EQ(dir, fs::path()) << "no folder for the paths either";
    }
    EXPECT_FALSE(fs::exists("/opt/turfora/lib/turfora/data"));
    fs::permissions(locked, fs::perms::owner_all);
}

// A folder another user owns is refused, for the paths too (as root the
// folder is made over to nobody; another user's folder cannot be made
// otherwise).
TEST(DataFolderCheck, AFolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder that another user owns";
    UserHome user;
    const fs::path xdg = user.tmp.path / "xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    win::set_program_dir("/opt/turfora/lib/turfora/bin", true);
    fs::create_directories(xdg / "turfora");
    ASSERT_EQ(chown((xdg / "turfora").c_str(), 65534, 65534), 0);
    const win::DataFolderCheck got = win::check_user_data_dir();
    EXPECT_EQ(got.state, win::DataFolderCheck::State::unusable);
    EXPECT_EQ(got.folder, xdg / "turfora");
    EXPECT_EQ(win::cp932_to_utf8(got.said),
              win::cp932_to_utf8(unusable_text(xdg / "turfora", "は別の利用者（uid 65534）のものなので使えません。")));
    EXPECT_EQ(win::user_data_dir(), fs::path());
}

// The user's own folder open to others is tightened to 0700 and said; one
// that is the user's alone (made now or before) is used as it is, nothing
// said; in the build's layout nothing is checked.
TEST(DataFolderCheck, AnOpenFolderIsTightenedAndSaid) {
    UserHome user;
    const fs::path xdg = user.tmp.path / "xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    win::set_program_dir("/opt/turfora/lib/turfora/bin", true);
    fs::create_directories(xdg / "turfora");
    ASSERT_EQ(chmod((xdg / "turfora").c_str(), 0777), 0);
    win::DataFolderCheck got = win::check_user_data_dir();
    EXPECT_EQ(got.state, win::DataFolderCheck::State::tightened);
    EXPECT_EQ(got.folder, xdg / "turfora");
    EXPECT_EQ(win::cp932_to_utf8(got.said),
              win::cp932_to_utf8("利用者のデータフォルダ <" + win::from_fs_path(xdg / "turfora") +
                                 "> は他の利用者にも開かれていたため、本人だけが使えるように（0700）しました。"));
    EXPECT_EQ(permissions_of(xdg / "turfora"), 0700u);
    got = win::check_user_data_dir();
    EXPECT_EQ(got.state, win::DataFolderCheck::State::usable);
    EXPECT_EQ(got.said, "");
    EXPECT_EQ(win::user_data_dir(), xdg / "turfora");

    setenv("XDG_DATA_HOME", (user.tmp.path / "new").c_str(), 1);
    got = win::check_user_data_dir();
    EXPECT_EQ(got.state, win::DataFolderCheck::State::usable);
    EXPECT_EQ(got.said, "");
    EXPECT_EQ(permissions_of(user.tmp.path / "new" / "turfora"), 0700u);

    setenv("XDG_DATA_HOME", (user.tmp.path / "a file").c_str(), 1);
    { std::ofstream(user.tmp.path / "a file") << "x"; }
    win::set_program_dir("/opt/prog");
    got = win::check_user_data_dir();
    EXPECT_EQ(got.state, win::DataFolderCheck::State::usable);
    EXPECT_EQ(got.said, "");
}

}  // namespace
