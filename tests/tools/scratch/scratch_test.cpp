// Scratch folders go when a test program ends with every test passed and
// stay when one failed: this program runs itself as a child that makes a
// scratch folder under the build tree and a temporary folder, passes or
// fails, and the parent looks at what the child left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "file_bytes.h"
#include "scratch.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The child's folders, from the lines it prints.
struct Left {
    fs::path scratch, temp;
    std::string output;
};

Left run_child(const char* mode) {
    std::string cmd = std::string("TURFORA_SCRATCH_CHILD=") + mode + " '" + fs::read_symlink("/proc/self/exe").string() +
                      "' --gtest_filter=TestScratchChild.MakesFoldersAndPassesOrFails 2>&1";
    Left left;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return left;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe.get())) left.output += buf;
    std::istringstream lines(left.output);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("SCRATCH ", 0) == 0) left.scratch = l.substr(8);
        if (l.rfind("TEMP ", 0) == 0) left.temp = l.substr(5);
    }
    return left;
}

}  // namespace

TEST(TestScratchChild, MakesFoldersAndPassesOrFails) {
    const char* mode = std::getenv("TURFORA_SCRATCH_CHILD");
    if (!mode) GTEST_SKIP() << "run by TestScratch as a child";
    fs::path dir = testsupport::scratch_dir("scratch-child");
    testsupport::put_file(dir / "data" / "file.bin", std::string(1000, 'x'));
    testsupport::TempDir temp("scratch-child");
    testsupport::put_file(temp.path / "file.bin", "x");
    std::printf("SCRATCH %s\nTEMP %s\n", dir.c_str(), temp.path.c_str());
    std::fflush(stdout);
    if (std::string(mode) == "fail") ADD_FAILURE() << "failing on purpose";
}

TEST(TestScratch, RemovedWhenEveryTestPassedKeptWhenOneFailed) {
    Left passed = run_child("pass");
    ASSERT_FALSE(passed.scratch.empty()) << passed.output;
    ASSERT_FALSE(passed.temp.empty()) << passed.output;
    EXPECT_FALSE(fs::exists(passed.scratch)) << passed.output;
    EXPECT_FALSE(fs::exists(passed.temp)) << passed.output;

    Left failed = run_child("fail");
    ASSERT_FALSE(failed.scratch.empty()) << failed.output;
    EXPECT_TRUE(fs::exists(failed.scratch / "data" / "file.bin")) << failed.output;
    EXPECT_TRUE(fs::exists(failed.temp / "file.bin")) << failed.output;
    EXPECT_NE(failed.output.find("scratch folder kept: " + failed.scratch.string()), std::string::npos) << failed.output;
    std::error_code ec;
    fs::remove_all(failed.scratch, ec);
    fs::remove_all(failed.temp, ec);
}
