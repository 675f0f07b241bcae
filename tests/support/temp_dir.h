#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes; kept, to be looked at, once a test of the
// program has failed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "turfora") {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace testsupport
