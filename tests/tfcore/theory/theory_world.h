#pragma once
// The theory result tests on a copy of the sample world with the data
// context open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core_world.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"

namespace theorytest {

class World : public ::testing::Test {
protected:
    explicit World(std::string name) : name_(std::move(name)) {}
    void SetUp() override {
        root_ = coretest::world_copy(name_);
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    void TearDown() override { di_.term(); }
    std::string name_;
    std::filesystem::path root_;
    ZOrivuDI di_;
};

}  // namespace theorytest
