// The library search paths of everything the build puts into its program
// folder, read from each file's dynamic section: a program or library of
// the build started in a folder holding a libodbc.so.2 or a libQt6Core.so.6
// of someone else's must not load it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "elf_paths.h"

namespace {

namespace fs = std::filesystem;

// The reader itself, on search paths written by hand into a file of its own.
TEST(ElfSearchEntries, FixedAndLooseEntriesAreToldApart) {
    struct Case {
        const char* entry;
        bool fixed;
    };
    const Case cases[] = {
        {"/usr/lib/turfora", true}, {"$ORIGIN", true},   {"$ORIGIN/../lib", true}, {"${ORIGIN}", true},
        {"", false},                {".", false},        {"lib", false},           {"../bin", false},
        {"$ORIGINAL", false},       {"$LIB/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(testsupport::search_entry_is_fixed(c.entry), c.fixed) << c.entry;
}

TEST(ElfSearchEntries, ThisProgramsOwnEntriesAreRead) {
    // This test program is linked with the build's search path: the reader
    // must find it (a reader that finds nothing would pass every file).
    auto self = testsupport::elf_search_paths(fs::read_symlink("/proc/self/exe"));
    ASSERT_TRUE(self.has_value());
    ASSERT_FALSE(self->runpath.empty() && self->rpath.empty());
    const std::string bin = (fs::path(TURFORA_BINARY_DIR) / "bin").string();
    bool names_bin = false;
    for (const auto* list : {&self->runpath, &self->rpath})
        for (const std::string& e : *list) names_bin = names_bin || e == bin || e == "$ORIGIN";
    EXPECT_TRUE(names_bin);
    EXPECT_FALSE(testsupport::elf_search_paths(fs::path(TURFORA_SOURCE_DIR) / "CMakeLists.txt").has_value());
}

TEST(BuildRunpath, EveryElfFileOfTheProgramFolderSearchesFixedFoldersOnly) {
    const fs::path bin = fs::path(TURFORA_BINARY_DIR) / "bin";
    int elf_files = 0, with_paths = 0;
    for (const auto& e : fs::recursive_directory_iterator(bin)) {
        if (!e.is_regular_file()) continue;
        auto paths = testsupport::elf_search_paths(e.path());
        if (!paths) continue;
        ++elf_files;
        if (!paths->runpath.empty() || !paths->rpath.empty()) ++with_paths;
        for (const std::string& loose : testsupport::loose_search_entries(*paths))
            ADD_FAILURE() << e.path().filename().string() << ": " << loose;
    }
    // The suite's programs and libraries are there, and they do search.
    EXPECT_GE(elf_files, 2);
    EXPECT_GE(with_paths, 2);
    for (const char* f : {"libpf_win.so", "build_runpath_tests"})
        EXPECT_TRUE(fs::exists(bin / f)) << f;
}

}  // namespace
