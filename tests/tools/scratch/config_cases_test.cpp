// Every test case starts from a clean configuration, also when a suite runs
// as one process by hand: this program runs its two child cases in one
// child process; the first writes a profile value, the second must not see
// it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "win/registry.h"

namespace fs = std::filesystem;

namespace {

bool child() { return std::getenv("TURFORA_CONFIG_CHILD") != nullptr; }

void use_profile() {
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("Tfdesk");
}

}  // namespace

TEST(ConfigCasesChild, AWritesAValue) {
    if (!child()) GTEST_SKIP() << "run by ConfigCases as a child";
    use_profile();
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -1), -1);
    ASSERT_TRUE(win::write_profile_int("OPTION", "TFWAGERGTFW", 7));
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -1), 7);
    std::printf("HOME %s\n", win::config_dir().c_str());
    std::fflush(stdout);
}

TEST(ConfigCasesChild, BSeesNothingOfA) {
    if (!child()) GTEST_SKIP() << "run by ConfigCases as a child";
    use_profile();
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -1), -1) << "the case before wrote into this case's store";
    std::printf("HOME %s\n", win::config_dir().c_str());
    std::fflush(stdout);
}

TEST(ConfigCases, EachCaseOfOneProcessStartsFromACleanConfiguration) {
    // The child finds no folder given from outside, as under CTest.
    std::string cmd = "env -u TURFORA_CONFIG_HOME TURFORA_CONFIG_CHILD=1 '" +
                      fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter='ConfigCasesChild.*' 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::vector<fs::path> homes;
    std::istringstream lines(output);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("HOME ", 0) == 0) homes.push_back(l.substr(5));
    ASSERT_EQ(homes.size(), 2u) << output;
    EXPECT_NE(homes[0], homes[1]);
    // Neither case's folder outlives the child.
    for (const fs::path& h : homes) EXPECT_FALSE(fs::exists(h)) << h;
}
