#pragma once
// A suite whose tests all read one copy of the sample world through one open
// context: the copy is made once per process, and the context stays open
// between the suite's tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core_world.h"
#include "sql_rows.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "zq_odbc.h"

namespace coretest {

// Suite names its copy in `copy_name` and may hide `prepare(root)`, which
// runs once, on the first open, to add what the sample leaves out.
template <class Suite>
class SharedWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::filesystem::path root = [] {
            std::filesystem::path r = world_copy(Suite::copy_name);
            win::set_program_dir(r / "bin");
            return r;
        }();
        if (di_.isinit()) return;
        ASSERT_TRUE(di_.init(win::from_fs_path(root / "data")));
        static bool prepared = false;
        if (prepared) return;
        prepared = true;
        Suite::prepare(root);
    }
    void SetUp() override { di_.clearerror(); }

    static void prepare(const std::filesystem::path&) {}
    // Code tables are read when the context opens.
    static void reopen(const std::filesystem::path& root) {
        di_.term();
        ASSERT_TRUE(di_.init(win::from_fs_path(root / "data")));
    }

    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }
    static void exec(const std::string& text) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), text.c_str()), 0) << text; }

    static inline ZOrivuDI di_;
};

}  // namespace coretest
