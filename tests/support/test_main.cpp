// The main of every test program. CTest runs each test case in a process of
// its own, so the settings made here are per test case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "sanitizer_defaults.h"
#include "scratch.h"

namespace {

// A configuration folder of each test case's own, so that no test reads or
// writes the user's settings, and no case sees what an earlier case of the
// same process wrote (a suite run by hand as one process behaves as CTest
// runs it, one case a process). The cases' folders lie inside one folder of
// the process, which holds between cases (a suite's own set-up). A folder
// given from outside (TURFORA_CONFIG_HOME already set) is used as it is.
class ConfigHome : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        if (const char* set = std::getenv("TURFORA_CONFIG_HOME"); set && *set) return;
        std::string tmpl = (std::filesystem::temp_directory_path() / "turfora-test-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) {
            base_ = made;
            setenv("TURFORA_CONFIG_HOME", made, 1);
        }
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        if (base_.empty()) return;
        case_ = base_ / ("case-" + std::to_string(++cases_));
        std::error_code ec;
        std::filesystem::create_directories(case_, ec);
        setenv("TURFORA_CONFIG_HOME", case_.c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (case_.empty()) return;
        setenv("TURFORA_CONFIG_HOME", base_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(case_, ec);
        case_.clear();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (base_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

private:
    std::filesystem::path base_, case_;
    int cases_ = 0;
};

// Scratch folders go when the program ends with every test passed, and
// stay, named on stderr, when one failed.
class ScratchCleanup : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.Passed()) {
            std::filesystem::path left = testsupport::remove_scratch_dirs();
            if (!left.empty()) std::fprintf(stderr, "scratch folder not removed: %s\n", left.c_str());
            return;
        }
        for (const auto& dir : testsupport::scratch_dirs()) std::fprintf(stderr, "scratch folder kept: %s\n", dir.c_str());
    }
};

}  // namespace

// A test program that starts a peer of its own code defines this; started
// with "--peer" first, the program is that peer (the rest of its arguments
// follow), so a peer always comes from the same build as its test.
extern "C" int turfora_test_peer(int argc, char** argv) __attribute__((weak));

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--peer") return turfora_test_peer ? turfora_test_peer(argc - 1, argv + 1) : 2;
    // Windows without a display; a test may still choose another platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No desktop session's bus (and so no developer's keyring), however the
    // test is started; the keyring tests run on a bus of their own.
    if (const char* own = std::getenv("TURFORA_TEST_OWN_BUS"); !own || std::string(own) != "1")
        setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ConfigHome);
    listeners.Append(new ScratchCleanup);
    return RUN_ALL_TESTS();
}
