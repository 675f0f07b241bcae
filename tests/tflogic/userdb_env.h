#pragma once
// A user database of the test's own, made from nothing (so it holds the
// nine standard theory categories), open for the length of a test.
#include <gtest/gtest.h>

#include <filesystem>

#include "peer_process.h"
#include "zq_userdb.h"

namespace logictest {

class UserDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(ZQB_OpenUserDB((dir_ / "zqb_user.mdb").string().c_str()), 1);
    }
    void TearDown() override { ZQB_CloseUserDB(); }
    std::filesystem::path dir_;
};

}  // namespace logictest
