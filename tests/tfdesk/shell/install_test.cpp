// Installing the suite into a temporary prefix whose name has a blank, as a
// desktop program is installed, by a user with an empty home: the entries
// name the installed programs so that the desktop's rules read them back,
// the batch predictor started from its entry says where the data belongs,
// and tfdesk launched from its entry opens on the data in the user's data
// folder and closes the way another program of the suite closes it. The
// prefix is made read-only after the install, and nothing is written there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "file_bytes.h"
#include "gui_support.h"
#include "installed.h"
#include "temp_dir.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

// Runs a program with its arguments and answers what it wrote on stderr,
// then "rc=" and its exit code.
std::string run_args(const std::vector<std::string>& args) {
    std::string cmd = "env -u TURFORA_PROGRAM_DIR -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0";
    for (const std::string& a : args) {
        std::string q;
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " '" + q + "'";
    }
    return guitest::run(cmd + " 2>&1 >/dev/null; echo rc=$?");
}

TEST(DeskInstall, AFreshInstallStartsFromItsEntriesAndKeepsTheUsersDataInTheUsersFolder) {
    testsupport::TempDir tmp("turfora-install");
    const fs::path prefix = tmp.path / "pre fix";
    // Entries an older build generated in its own tree are not this install's.
    fs::remove_all(fs::path(TURFORA_BINARY_DIR) / "desktop");
    std::string out = testsupport::install_build(TFDESK_CMAKE, prefix);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path bin = prefix / "lib" / "turfora" / "bin";
    for (const char* f : {"tfdesk", "tffetch", "tfbatch", "dbpack", "libtfbase.so", "libtflogic.so", "libtfpagehost.so",
                          "libpf_ui.so", "accessext.so", "scp00.bmp"})
        EXPECT_TRUE(fs::exists(bin / f)) << f;
    EXPECT_FALSE(fs::exists(bin / "tfdesk_start_tests")) << "no test program is installed";
    EXPECT_FALSE(fs::exists(bin / ".turfora-build")) << "the installed folder is no build's";
    const fs::path share = prefix / "share";
    const fs::path apps = share / "applications";
    std::string entry = read_file(apps / "turfora-tfdesk.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + bin.string() + "/tfdesk\" %f\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\nPath="), std::string::npos) << "the programs' folder is not the user's working folder";
    EXPECT_NE(entry.find("Icon=turfora-tfdesk\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-turfora-betlist;\n"), std::string::npos);
    for (const char* p : {"tfdesk", "tffetch", "tftheory", "tfbatch", "today"}) {
        const fs::path e = apps / ("turfora-" + std::string(p) + ".desktop");
        std::string text = read_file(e);
        EXPECT_EQ(testsupport::exec_arguments(testsupport::exec_value(text)),
                  std::vector<std::string>{(bin / p).string()})
            << text;
        EXPECT_EQ(guitest::run("desktop-file-validate '" + e.string() + "' 2>&1; echo rc=$?"), "rc=0\n") << p;
        EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / ("turfora-" + std::string(p) + ".svg")));
    }
    EXPECT_NE(read_file(share / "mime" / "packages" / "turfora.xml").find("<glob pattern=\"*.kmi\"/>"),
              std::string::npos);
    // The build keeps no generated entry of its own that installs would share.
    EXPECT_FALSE(fs::exists(fs::path(TURFORA_BINARY_DIR) / "desktop" / "turfora-tfdesk.desktop"));

    // From here on the prefix is another user's: nothing may be written there.
    testsupport::set_writable(prefix, false);
    struct Restore {
        fs::path p;
        ~Restore() { testsupport::set_writable(p, true); }
    } restore{prefix};
    const std::vector<std::string> installed = testsupport::tree_state(prefix);

    // A user with nothing yet: the batch predictor started from its entry
    // says which folder holds no databases and where the archives go.
    const fs::path home = tmp.path / "home";
    testsupport::become_user(home);
    const fs::path user = testsupport::user_data_folder(home);
    std::ofstream(tmp.path / "weekend.tfb") << "";
    std::vector<std::string> args = testsupport::exec_arguments(
        testsupport::exec_value(read_file(apps / "turfora-tfbatch.desktop")));
    args.insert(args.end(), {"--run", (tmp.path / "weekend.tfb").string()});
    std::string said = run_args(args);
    EXPECT_NE(said.find(win::cp932_to_utf8("データがまだ登録されていません。\n"
                                           "データベースのフォルダ ") +
                        (user / "dbf").string() + win::cp932_to_utf8(" にデータベースがありません。")),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(win::cp932_to_utf8("データサービスのアーカイブ(*.lzh)をフォルダ ") + (user / "lzh").string() +
                        win::cp932_to_utf8(" に置き、ﾃﾞｰﾀ登録(tffetch)で登録してください。")),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("rc=3\n"), std::string::npos) << "the batch predictor's code for a data folder it cannot open";

    // With the databases in the user's data folder, tfdesk launched from its
    // entry opens on them.
    testsupport::lay_world_for_user(home, TFDESK_WORLD);
    {
        win::set_registry_key("turfora\\Q19a");
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("UPDATE", 2);
    }
    ASSERT_NO_FATAL_FAILURE(testsupport::launch_and_close_entry(apps / "turfora-tfdesk.desktop", 0));
    // It stored its place in the user's settings on the way out.
    win::set_profile_name("Tfdesk");
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty());
    // And once more from the program itself, which must end with 0.
    ASSERT_NO_FATAL_FAILURE(testsupport::start_and_close_installed({(bin / "tfdesk").string()}, 0));

    EXPECT_EQ(testsupport::tree_state(prefix), installed) << "nothing is written under the prefix";
    struct stat st{};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Uninstalling as docs/install.md says: its command, run on this install's
// list of files (a prefix with a blank), removes every file the install
// put there, and leaves the user's data folder and settings alone.
TEST(DeskInstall, TheUninstallOfTheInstallGuideRemovesEveryInstalledFile) {
    const std::string guide = read_file(fs::path(TURFORA_SOURCE_DIR) / "docs" / "install.md");
    const std::string manifest_name = "build/release/install_manifest.txt";
    std::string command;
    for (std::size_t at = 0; at < guide.size();) {
        std::size_t end = guide.find('\n', at);
        if (end == std::string::npos) end = guide.size();
        std::string line = guide.substr(at, end - at);
        at = end + 1;
        if (line.find("xargs") != std::string::npos && line.find(manifest_name) != std::string::npos) {
            command = line.substr(line.find_first_not_of(' '));
            break;
        }
    }
    ASSERT_FALSE(command.empty()) << "docs/install.md gives no uninstall command";
    testsupport::TempDir tmp("turfora-uninstall");
    const fs::path prefix = tmp.path / "pre fix";
    const fs::path home = tmp.path / "home";
    fs::create_directories(home / ".local" / "share" / "turfora" / "dbf");
    fs::create_directories(home / ".config" / "turfora");
    std::ofstream(home / ".local" / "share" / "turfora" / "dbf" / "zq3db.mdb") << "the user's";
    std::ofstream(home / ".config" / "turfora" / "registry.conf") << "the user's";
    std::string out = testsupport::install_build(TFDESK_CMAKE, prefix);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path manifest = testsupport::install_manifest_of(prefix);
    ASSERT_TRUE(fs::exists(prefix / "lib" / "turfora" / "bin" / "tfdesk"));
    command.replace(command.find(manifest_name), manifest_name.size(), "'" + manifest.string() + "'");
    EXPECT_EQ(guitest::run("cd '" + home.string() + "' && " + command + " 2>&1; echo rc=$?"), "rc=0\n") << command;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (!e.is_directory()) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << (left.empty() ? "" : left[0]);
    EXPECT_EQ(read_file(home / ".local" / "share" / "turfora" / "dbf" / "zq3db.mdb"), "the user's");
    EXPECT_EQ(read_file(home / ".config" / "turfora" / "registry.conf"), "the user's");
}

}  // namespace
