// Installing the suite into a temporary prefix as a desktop program is
// installed, then starting the installed tfdesk from there, offscreen, on a
// copy of the sample world beside its program folder, and closing it the way
// another program of the suite does.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui_support.h"
#include "temp_dir.h"
#include "tflogic/coord.h"
#include "win/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DeskInstall, TheInstalledProgramsFindEachOtherAndTfdeskStartsFromThere) {
    testsupport::TempDir prefix("turfora-install");
    std::string out = guitest::run("'" + std::string(TFDESK_CMAKE) + "' --install '" + TURFORA_BINARY_DIR +
                                   "' --prefix '" + prefix.path.string() + "' 2>&1; echo rc=$?");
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
    fs::path root = prefix.path / "lib" / "turfora";
    fs::create_directories(root / "data");
    fs::copy(fs::path(TFDESK_WORLD) / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::path run = prefix.path / "run";
    fs::create_directories(run);
    setenv("TURFORA_RUNTIME_DIR", run.c_str(), 1);
    {
        win::set_registry_key("turfora\\Q19a");
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("UPDATE", 2);
    }
    // The installed program finds its folder by itself.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TURFORA_PROGRAM_DIR=", 0) != 0 && std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (bin / "tfdesk").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
    bool up = guitest::app().run_until([] { return find_wnd(0) == 1; }, 60000);
    int status = -1;
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the installed tfdesk showed no window";
    }
    EXPECT_EQ(exit_app(0), 1);
    bool ended = guitest::app().run_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "tfdesk did not end when asked to close";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // It stored its place in the user's settings on the way out.
    win::set_profile_name("Tfdesk");
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty());
}

}  // namespace
