// Installing the suite into a temporary prefix: the theory editor's program,
// its desktop entry and icon, and the installed tftheory starting from its
// own folder on a data folder beside it and closing when asked.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "temp_dir.h"
#include "theory_env.h"
#include "tflogic/coord.h"

extern char** environ;

using namespace theorytest;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TheoryInstall, TheEntryNamesTheInstalledProgramWhichStartsFromThere) {
    guitest::app();
    testsupport::TempDir prefix("turfora-theory-install");
    std::string out = guitest::run("'" + std::string(THEORY_CMAKE) + "' --install '" + TURFORA_BINARY_DIR + "' --prefix '" +
                                   prefix.path.string() + "' 2>&1; echo rc=$?");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path bin = prefix.path / "lib" / "turfora" / "bin";
    for (const char* f : {"tftheory", "libtfbuild.so", "libtfprefs.so", "libtfwire.so"}) EXPECT_TRUE(fs::exists(bin / f)) << f;
    EXPECT_FALSE(fs::exists(bin / "tftheory_tests"));
    EXPECT_FALSE(fs::exists(bin / "tftheory_test_peer"));
    const fs::path share = prefix.path / "share";
    const fs::path entry = share / "applications" / "turfora-tftheory.desktop";
    std::string text = read_file(entry);
    EXPECT_NE(text.find("Exec=" + bin.string() + "/tftheory\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + bin.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=turfora-tftheory\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(share / "icons" / "hicolor" / "scalable" / "apps" / "turfora-tftheory.svg"));
    EXPECT_EQ(guitest::run("desktop-file-validate '" + entry.string() + "' 2>&1; echo rc=$?"), "rc=0\n");

    // The data folder beside the program folder, as the default "..\data\".
    const fs::path root = prefix.path / "lib" / "turfora";
    fs::create_directories(root / "data");
    fs::copy(fs::path(THEORY_WORLD) / "dbf", root / "dbf", fs::copy_options::recursive);
    const fs::path run = prefix.path / "run";
    fs::create_directories(run);
    setenv("TURFORA_RUNTIME_DIR", run.c_str(), 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TURFORA_PROGRAM_DIR=", 0) != 0 && std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (bin / "tftheory").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
    bool up = guitest::app().run_until([] { return find_wnd(2) == 1; }, 60000);
    int status = -1;
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the installed tftheory showed no window";
    }
    EXPECT_EQ(exit_app(2), 1);
    bool ended = guitest::app().run_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "tftheory did not end when asked to close";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Its placement kept in the user's settings on the way out.
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tftheory");
    EXPECT_FALSE(win::get_profile_string("Settings", "WindowPos", "").empty());
}

}  // namespace
