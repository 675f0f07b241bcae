#pragma once
// The entity tests' data context: one copy of the registered sample world
// per test (each case runs in a process of its own), the world model it was
// made from, and the user's folder of that copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core_world.h"
#include "file_bytes.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/userfile.h"
#include "win/path.h"
#include "win/system.h"
#include "world_model.h"

namespace entitytest {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = coretest::world_copy(::testing::UnitTest::GetInstance()->current_test_info()->name());
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(data()));
    }
    void TearDown() override { di_.term(); }

    std::string data() const { return win::from_fs_path(root_ / "data"); }
    static std::filesystem::path user() { return win::to_fs_path(get_user_folder()); }

    static void put(const std::filesystem::path& p, const std::string& bytes) { testsupport::put_file(p, bytes); }
    static std::string slurp(const std::filesystem::path& p) { return testsupport::read_file(p); }

    std::filesystem::path root_;
    ZOrivuDI di_;
};

}  // namespace entitytest
