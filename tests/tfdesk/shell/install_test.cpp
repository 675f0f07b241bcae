// Installing the suite into a temporary prefix whose name has a blank, as a
// desktop program is installed, by a user with an empty home: the entries
// name the installed programs so that the desktop's rules read them back,
// the batch predictor started from its entry says where the data belongs,
// and tfdesk launched from its entry opens on the data in the user's data
// folder and closes the way another program of the suite closes it. The
// prefix is made read-only after the install, and nothing is written there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "elf_paths.h"
#include "file_bytes.h"
#include "gui_support.h"
#include "installed.h"
#include "message_boxes.h"
#include "sqlite_rows.h"
#include "temp_dir.h"
#include "tfbase/frame_messages.h"
#include "tfcore/ZOrivuDI.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tffetch/app.h"
#include "tffetch/doc.h"
#include "tffetch/frame.h"
#include "ui/controls.h"
#include "when_open.h"
#include "win/path.h"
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
    // Every installed program and library finds the suite's libraries
    // beside itself alone, never in the working folder.
    int elf_files = 0;
    for (const auto& e : fs::directory_iterator(bin)) {
        auto paths = testsupport::elf_search_paths(e.path());
        if (!paths) continue;
        ++elf_files;
        EXPECT_EQ(paths->runpath, std::vector<std::string>{"$ORIGIN"}) << e.path().filename();
        EXPECT_TRUE(paths->rpath.empty()) << e.path().filename();
    }
    EXPECT_GE(elf_files, 10);
    EXPECT_FALSE(fs::exists(bin / "tfdesk_start_tests")) << "no test program is installed";
    EXPECT_FALSE(fs::exists(bin / ".turfora-build")) << "the installed folder is no build's";
    const fs::path share = prefix / "share";
    const fs::path apps = share / "applications";
    std::string entry = read_file(apps / "turfora-tfdesk.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + bin.string() + "/tfdesk\" %F\n"), std::string::npos) << entry;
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

// The state of a file: its bytes, or that there is none.
std::string file_state(const fs::path& p) { return fs::exists(p) ? "bytes:" + read_file(p) : "absent"; }

// The uninstall command docs/install.md gives, for this build's folder and
// cmake.
std::string guide_uninstall_command() {
    const std::string guide = read_file(fs::path(TURFORA_SOURCE_DIR) / "docs" / "install.md");
    const std::string build_name = "build/release";
    std::string command;
    for (std::size_t at = 0; at < guide.size();) {
        std::size_t end = guide.find('\n', at);
        if (end == std::string::npos) end = guide.size();
        std::string line = guide.substr(at, end - at);
        at = end + 1;
        if (line.find("--target uninstall") != std::string::npos && line.find(build_name) != std::string::npos) {
            command = line.substr(line.find_first_not_of(' '));
            break;
        }
    }
    if (command.empty() || command.rfind("cmake ", 0) != 0) return {};
    command.replace(command.find(build_name), build_name.size(), "'" + std::string(TURFORA_BINARY_DIR) + "'");
    command.replace(0, 5, "'" + std::string(TFDESK_CMAKE) + "'");
    return command;
}

// A word for the shell, whatever it holds.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Every path below root, relative to it, sorted.
std::vector<std::string> paths_below(const fs::path& root) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) left.push_back(fs::relative(e.path(), root).string());
    std::sort(left.begin(), left.end());
    return left;
}

// The state of everything in place but prefix and below it, and the
// install's list the tests keep beside it.
std::vector<std::string> beside_state(const fs::path& place, const fs::path& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(place)) {
        if (e.path() == prefix || e.path() == testsupport::install_manifest_of(prefix)) continue;
        struct stat st{};
        lstat(e.path().c_str(), &st);
        out.push_back(e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
        if (e.is_directory() && !e.is_symlink())
            for (const std::string& s : testsupport::tree_state(e.path())) out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Uninstalling as docs/install.md says, with its one command (the build's
// uninstall target): every file the install put under the prefix goes, and
// every folder it made that holds nothing else, while a folder that was
// there before stays with what else it holds; a file of the user's left in
// an installed folder stays with its folders; the user's data folder and
// settings stay, and nothing beside the prefix is touched, whatever the
// prefix's name holds: a pattern's characters, a list's separator. Beside
// a prefix lie folders and a file of the names that such a prefix taken as
// a pattern or cut at its ';' would reach (or none, so that a pattern finds
// an installed folder empty). The code files installed are
// those the source tree lists, whatever else lies in the build's codes/ (a
// stray link there). The build folder's own install_manifest.txt, the
// user's list, is as it was.
TEST(DeskInstall, TheUninstallTargetRemovesWhatTheInstallPutThereAndTheFoldersItMade) {
    const std::string command = guide_uninstall_command();
    ASSERT_FALSE(command.empty()) << "docs/install.md gives no uninstall command";
    const fs::path users_list = fs::path(TURFORA_BINARY_DIR) / "install_manifest.txt";
    const std::string list_before = file_state(users_list);

    struct Case {
        std::string name;              // the prefix's folder
        bool user_file;                // the user leaves a file in the program folder
        std::vector<std::string> near; // beside it, each with an installed folder holding a file of its own
        std::string near_file;         // a file beside it
    };
    const std::vector<Case> cases = {
        {"pre fix", false, {}, ""},
        {"p[x]", true, {}, ""},
        {"q[x]", true, {"qx"}, ""},
        {"p*", true, {"pq", "p"}, ""},
        {"p;q", true, {"q"}, "p"},
        {"p{a,b}", true, {"pa", "pb"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("prefix " + c.name);
        testsupport::TempDir tmp("turfora-uninstall");
        const fs::path place = tmp.path / "place";
        const fs::path prefix = place / c.name;
        const fs::path home = tmp.path / "home";
        fs::create_directories(home / ".local" / "share" / "turfora" / "dbf");
        fs::create_directories(home / ".config" / "turfora");
        std::ofstream(home / ".local" / "share" / "turfora" / "dbf" / "zq3db.mdb") << "the user's";
        std::ofstream(home / ".config" / "turfora" / "registry.conf") << "the user's";
        // Another program's entry in a folder the install finds there.
        fs::create_directories(prefix / "share" / "applications");
        std::ofstream(prefix / "share" / "applications" / "other.desktop") << "another program's";
        for (const std::string& n : c.near) {
            for (const char* folder : {"lib/turfora/bin/codes", "share/mime/packages", "share/applications"}) {
                fs::create_directories(place / n / folder);
                std::ofstream(place / n / folder / "kept.txt") << "beside the prefix";
            }
        }
        if (!c.near_file.empty()) std::ofstream(place / c.near_file) << "beside the prefix";
        const std::vector<std::string> beside = beside_state(place, prefix);

        std::string out = testsupport::install_build(TFDESK_CMAKE, prefix, {"codes/stray.txt"});
        ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
        ASSERT_TRUE(fs::exists(prefix / "lib" / "turfora" / "bin" / "tfdesk"));
        std::vector<std::string> codes;
        for (const auto& e : fs::directory_iterator(prefix / "lib" / "turfora" / "bin" / "codes"))
            codes.push_back(e.path().filename().string());
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<std::string>{"basyo.txt", "jyohuka.txt", "jyoken.txt", "keiro.txt", "kessyu.txt",
                                                   "santi.txt", "umaki.txt"}));
        EXPECT_EQ(file_state(users_list), list_before) << "the test's install wrote the user's list";
        if (c.user_file) std::ofstream(prefix / "lib" / "turfora" / "bin" / "notes.txt") << "the user's";

        const fs::path manifest = testsupport::install_manifest_of(prefix);
        std::string said = guitest::run("cd " + shell_quoted(home.string()) + " && TURFORA_INSTALL_MANIFEST=" +
                                        shell_quoted(manifest.string()) + " " + command + " 2>&1; echo rc=$?");
        EXPECT_NE(said.find("rc=0\n"), std::string::npos) << said;
        std::vector<std::string> expected = {"share", "share/applications", "share/applications/other.desktop"};
        if (c.user_file)
            expected.insert(expected.begin(), {"lib", "lib/turfora", "lib/turfora/bin", "lib/turfora/bin/notes.txt"});
        EXPECT_EQ(paths_below(prefix), expected) << said;
        EXPECT_EQ(read_file(prefix / "share" / "applications" / "other.desktop"), "another program's");
        if (c.user_file) {
            EXPECT_EQ(read_file(prefix / "lib" / "turfora" / "bin" / "notes.txt"), "the user's");
        }
        EXPECT_EQ(beside_state(place, prefix), beside) << "nothing beside the prefix is touched";
        EXPECT_EQ(read_file(home / ".local" / "share" / "turfora" / "dbf" / "zq3db.mdb"), "the user's");
        EXPECT_EQ(read_file(home / ".config" / "turfora" / "registry.conf"), "the user's");
        EXPECT_EQ(file_state(users_list), list_before);
    }
}

// The desktop opens a bet list with the installed tfdesk: after the
// install, a desktop whose data folders include the prefix's share/ (and
// whose user has nothing of their own) takes a *.kmi file for a bet list
// and tfdesk's entry for its default program, as GLib reads the prefix's
// MIME database and its applications folder's cache. The uninstall then
// leaves the prefix empty, the databases' files gone with the rest, and
// the desktop no longer knows the type's program.
TEST(DeskInstall, TheDesktopOpensABetListWithTheInstalledDeskAndTheUninstallLeavesNothing) {
    if (guitest::run("command -v gio >/dev/null 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "gio (Debian package libglib2.0-bin) is not installed: the desktop's view cannot be asked";
    const std::string command = guide_uninstall_command();
    ASSERT_FALSE(command.empty()) << "docs/install.md gives no uninstall command";
    testsupport::TempDir tmp("turfora-install-mime");
    const fs::path prefix = tmp.path / "pre fix";
    fs::create_directories(prefix);
    std::string out = testsupport::install_build(TFDESK_CMAKE, prefix);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path home = tmp.path / "home";
    fs::create_directories(home);
    // A bet list: ３連単 1>2>3 of a race, 10 units.
    std::ofstream(tmp.path / "bets.kmi", std::ios::binary) << "05200801051170102030010\r\n";
    // The desktop's view: the prefix's share/ first among the data folders,
    // a home and data folder of the user's own.
    const std::string desktop = "env HOME=" + shell_quoted(home.string()) + " XDG_DATA_HOME=" +
                                shell_quoted((home / ".local" / "share").string()) + " XDG_DATA_DIRS=" +
                                shell_quoted((prefix / "share").string() + ":/usr/local/share:/usr/share") + " ";
    EXPECT_EQ(guitest::run(desktop + "gio info -a standard::content-type " + shell_quoted((tmp.path / "bets.kmi").string()) +
                           " 2>&1 | grep content-type"),
              "  standard::content-type: application/x-turfora-betlist\n");
    // "Default application for “application/x-turfora-betlist”: turfora-tfdesk.desktop"
    // (the quotes as gio's locale gives them).
    const std::string mime = guitest::run(desktop + "gio mime application/x-turfora-betlist 2>&1");
    const std::string first = mime.substr(0, mime.find('\n'));
    EXPECT_EQ(first.rfind("Default application for ", 0), 0u) << mime;
    EXPECT_NE(first.find("application/x-turfora-betlist"), std::string::npos) << mime;
    EXPECT_TRUE(first.size() > 24 && first.substr(first.size() - 24) == ": turfora-tfdesk.desktop") << mime;

    std::string said = guitest::run("cd " + shell_quoted(home.string()) + " && TURFORA_INSTALL_MANIFEST=" +
                                    shell_quoted(testsupport::install_manifest_of(prefix).string()) + " " + command +
                                    " 2>&1; echo rc=$?");
    EXPECT_NE(said.find("rc=0\n"), std::string::npos) << said;
    EXPECT_EQ(paths_below(prefix), std::vector<std::string>{}) << said;
    EXPECT_EQ(guitest::run(desktop + "gio mime application/x-turfora-betlist 2>&1").find("turfora-tfdesk.desktop"),
              std::string::npos);
}

// A user's own data: the archives of a weekend, made by the sample tool
// alone (no database), put where the installed suite's first start says and
// registered by the download program's 登録実行 with the installed program
// folder. The new databases come with the seven code tables from the code
// files installed beside the programs, so the racecourses have their names:
// in the table, in the race-day dialog's meetings, and for the batch
// predictor's racecourse of a day.
TEST(DeskInstall, ArchivesRegisteredByTheDownloadProgramAloneNameTheRacecourses) {
    testsupport::TempDir tmp("turfora-install-fetch");
    const fs::path prefix = tmp.path / "pre fix";
    std::string out = testsupport::install_build(TFDESK_CMAKE, prefix);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path bin = prefix / "lib" / "turfora" / "bin";
    // The racecourses' file as shipped: CP932, a code and a name a line.
    EXPECT_EQ(read_file(bin / "codes" / "basyo.txt"),
              "00京都\r\n01阪神\r\n02中京\r\n03小倉\r\n04東京\r\n05中山\r\n06福島\r\n07新潟\r\n08札幌\r\n09函館\r\n");
    testsupport::set_writable(prefix, false);
    struct Restore {
        fs::path p;
        ~Restore() {
            testsupport::set_writable(p, true);
            win::set_program_dir({});
        }
    } restore{prefix};
    const std::vector<std::string> installed = testsupport::tree_state(prefix);

    // A weekend's archives as the data service delivers them.
    const fs::path made = tmp.path / "archives";
    std::string said = guitest::run("env -u TURFORA_PROGRAM_DIR '" + (fs::path(TURFORA_BINARY_DIR) / "bin" / "tfsample").string() +
                                    "' --seed 1 --first-year 2008 --weekends 1 --places 1 --archives-only --out '" +
                                    made.string() + "' 2>&1; echo rc=$?");
    ASSERT_NE(said.find("rc=0\n"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(made / "dbf")) << "the sample tool made no database";

    // A user with nothing yet starts the installed download program: its
    // first start makes the user's folders; the archives go where it says.
    const fs::path home = tmp.path / "home";
    testsupport::become_user(home);
    const fs::path user = testsupport::user_data_folder(home);
    win::set_program_dir(bin, true);
    {
        testsupport::Boxes boxes;
        tffetch::FetchProgram program;
        ASSERT_TRUE(program.start(guitest::app())) << (boxes.seen.empty() ? "" : win::cp932_to_utf8(boxes.seen.back().text));
        ASSERT_TRUE(fs::is_directory(user / "lzh"));
        int archives = 0;
        for (const auto& e : fs::directory_iterator(made / "lzh"))
            if (e.path().extension() == ".lzh") {
                fs::copy_file(e.path(), user / "lzh" / e.path().filename());
                ++archives;
            }
        ASSERT_GT(archives, 1);
        tffetch::CTffetchDoc& doc = *program.doc();
        program.frame()->run_command(tffetch::ID_IMPORT);
        ASSERT_TRUE(guitest::app().run_until([&] { return doc.m_arcCount == archives; }, 10000));
        program.frame()->run_command(tffetch::ID_REGISTER);
        EXPECT_EQ(doc.m_arcCount, 0) << "every archive registered and moved";
        for (const auto& b : boxes.seen)
            EXPECT_EQ(b.text.find("失敗"), std::string::npos) << win::cp932_to_utf8(b.text);
        program.stop();
    }
    const fs::path main_db = user / "dbf" / "zq3db.mdb";
    ASSERT_TRUE(fs::exists(main_db));

    // The ten racecourses, and every code table as full as its shipped file.
    EXPECT_EQ(testsupport::file_rows(main_db, "select BASYOCD, NAIYO from ZQBASYO order by BASYOCD"),
              (std::vector<std::string>{"00|京都", "01|阪神", "02|中京", "03|小倉", "04|東京", "05|中山", "06|福島",
                                        "07|新潟", "08|札幌", "09|函館"}));
    for (const auto& [table, file] : std::vector<std::pair<std::string, std::string>>{
             {"ZQJYOKEN", "jyoken.txt"}, {"ZQJYOHUKA", "jyohuka.txt"}, {"ZQUMAKI", "umaki.txt"},
             {"ZQKEIRO", "keiro.txt"}, {"ZQKESSYU", "kessyu.txt"}, {"ZQSANTI", "santi.txt"}}) {
        const std::string bytes = read_file(bin / "codes" / file);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_GT(lines, 0u) << file;
        EXPECT_EQ(testsupport::file_rows(main_db, "select count(*) from " + table),
                  std::vector<std::string>{std::to_string(lines)})
            << table;
    }

    // The user has made a theory (the sample user's database).
    fs::path user_db;
    for (const auto& e : fs::directory_iterator(fs::path(DESK_USER_WORLD) / "dbf"))
        if (e.path().filename().string().rfind("zqb_", 0) == 0) {
            user_db = user / "dbf" / e.path().filename();
            fs::copy_file(e.path(), user_db, fs::copy_options::overwrite_existing);
        }
    ASSERT_FALSE(user_db.empty());

    // The newest race day's meeting, from the race cards: its racecourse,
    // meeting and day, shown by the race-day dialog as 1回京都2日目.
    const std::vector<std::string> newest = testsupport::file_rows(
        main_db, "select BASYOCD, KAI, KAISAI from ZQDEN1 where NE * 10000 + GA * 100 + HI = "
                 "(select max(NE * 10000 + GA * 100 + HI) from ZQDEN1) order by RACECD limit 1");
    ASSERT_EQ(newest.size(), 1u);
    const std::vector<std::string> names = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
    const std::vector<std::string> digits = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    auto number = [&](const std::string& two) { return two[0] == '0' ? digits[static_cast<std::size_t>(two[1] - '0')] : two; };
    const std::string place = newest[0].substr(0, 2), kai = newest[0].substr(3, 2), nichi = newest[0].substr(6, 2);
    ASSERT_LT(std::stoi(place), 10) << newest[0];
    const std::string meeting = number(kai) + "回" + names[static_cast<std::size_t>(std::stoi(place))] + number(nichi) + "日目";
    {
        ZOrivuDI di;
        ASSERT_TRUE(di.init("..\\data\\")) << win::cp932_to_utf8(di.initerrmessage());
        std::string header;
        bool ran = false;
        guitest::when_open<tfdesk::CDenmaSearchDlg>([&](tfdesk::CDenmaSearchDlg& d) {
            ran = true;
            header = d.item_text(tfdesk::CDenmaSearchDlg::IDC_HEADER1);
            d.button(ui::id::cancel)->click();
        });
        tfdesk::CDenmaSearchDlg dlg(nullptr, WM_OPEN_DENMA, 0);
        dlg.set_context(&di);
        dlg.do_modal(nullptr);
        EXPECT_TRUE(ran);
        EXPECT_EQ(win::cp932_to_utf8(header), win::cp932_to_utf8(meeting));
        di.term();
    }
    win::set_program_dir({});

    // The batch predictor started from its entry predicts race 1 of the
    // first race day with that theory.
    const std::vector<std::string> theory =
        testsupport::file_rows(user_db, "select CODE, CDATE from ZQTHEORY where UID = 'sample'");
    ASSERT_EQ(theory.size(), 1u);
    const std::string code = theory[0].substr(0, theory[0].find('|'));
    std::string cdate = theory[0].substr(theory[0].find('|') + 1);
    while (!cdate.empty() && cdate.back() == ' ') cdate.pop_back();
    if (cdate.empty() || cdate == "NULL") cdate = "-";
    const std::vector<std::string> first = testsupport::file_rows(
        main_db, "select RACECD, NE * 10000 + GA * 100 + HI from ZQDEN1 where RACE = '01' order by NE, GA, HI, RACECD limit 1");
    ASSERT_EQ(first.size(), 1u);
    const std::string race = first[0].substr(0, 12), day = first[0].substr(13);
    const fs::path batch = tmp.path / "weekend.tfb";
    std::ofstream(batch, std::ios::binary) << "TFBATCH 1\r\n" << race << " 1 01 " << code << " " << cdate << " 0\r\n";
    const fs::path results = tmp.path / "results";
    std::vector<std::string> args = testsupport::exec_arguments(
        testsupport::exec_value(read_file(tmp.path / "pre fix" / "share" / "applications" / "turfora-tfbatch.desktop")));
    args.insert(args.end(), {"--run", batch.string(), "--date", day, "--out", results.string()});
    said = run_args(args);
    EXPECT_NE(said.find("rc=0\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(win::cp932_to_utf8("実行しません")), std::string::npos) << said;
    // The day's text holds the race's line: the day as "yy/ m/ d", then
    // its meeting, and race 1.
    const std::string txt = read_file(results / (day + ".txt"));
    char yymmdd[16];
    std::snprintf(yymmdd, sizeof yymmdd, "%s/%2d/%2d ", day.substr(2, 2).c_str(), std::stoi(day.substr(4, 2)),
                  std::stoi(day.substr(6, 2)));
    const std::size_t line = txt.find(yymmdd);
    EXPECT_NE(line, std::string::npos) << yymmdd << "\n" << win::cp932_to_utf8(txt);
    if (line != std::string::npos) {
        EXPECT_NE(txt.substr(line, txt.find("\r\n", line) - line).find(" 1R"), std::string::npos)
            << win::cp932_to_utf8(txt);
    }

    EXPECT_EQ(testsupport::tree_state(prefix), installed) << "nothing is written under the prefix";
}

}  // namespace
