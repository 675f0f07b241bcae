#pragma once
// A data context for the user-data tests: a data folder of the test's own
// (paths only, no databases), with helpers for the user's folder and for
// files written byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "file_bytes.h"
#include "peer_process.h"
#include "sample_data.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "win/path.h"

namespace logictest {

class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        win::set_program_dir(root_);
        data_ = root_ / "data" / "";
        std::filesystem::create_directories(data_);
        for (int i = 0; i < db_module_count; ++i) db_module_table[i].init = nullptr, db_module_table[i].term = nullptr;
    }
    void TearDown() override { term_db(); }
    // Opens the paths-only context (a test first lays the shared files).
    void open() { ASSERT_EQ(init_db(data().c_str(), 0), 0); }
    std::string data() const { return win::from_fs_path(data_); }
    std::filesystem::path user() const { return win::to_fs_path(get_user_folder()); }

    static void put(const std::filesystem::path& p, const std::string& bytes) { testsupport::put_file(p, bytes); }
    static std::string slurp(const std::filesystem::path& p) { return testsupport::read_file(p); }
    static int files_in(const std::filesystem::path& dir) {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    RuntimeDir runtime_;
    std::filesystem::path root_, data_;
};

}  // namespace logictest
