#pragma once
// The race objects' tests: a data context on a copy of the sample world, or
// on a new database into which a test registers record-writer files of its
// own; SQL helpers over the open main database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core_world.h"
#include "record_array.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_register.h"

namespace racetest {

using testsupport::Records;
#define FLD(rec, name) testsupport::field((rec).name, sizeof((rec).name))

// A column's number; 0 for NULL or blanks.
inline int num(const std::optional<std::string>& v) { return v ? std::atoi(v->c_str()) : 0; }
inline std::string str(const std::optional<std::string>& v) { return v.value_or(""); }

class ContextTest : public ::testing::Test {
protected:
    void TearDown() override { di_.term(); }

    static sqltest::Rows rows(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
    static std::string value(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0].value_or("<null>");
    }
    static void exec(const std::string& sql) {
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql;
        ASSERT_EQ(ZQB_commit(1), 0);
    }

    ZOrivuDI di_;
    std::filesystem::path root_;
};

// The sample world (three weekends, two racecourses).
class WorldTest : public ContextTest {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = coretest::world_copy(std::string("race-") + info->name());
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
};

// A complete new main database; the test registers its own files.
class NewDbTest : public ContextTest {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = testsupport::scratch_dir(std::string("race-new-") + info->name());
        std::filesystem::create_directories(root_ / "dbf");
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "bin");
        ASSERT_EQ(ZQB_mk_newDB(win::from_fs_path(root_ / "dbf" / "zq3db.mdb").c_str()), 1);
        ASSERT_EQ(ZQB_mk_DBfile(win::from_fs_path(root_ / "dbf" / "khsdb3.mdb").c_str()), 1);
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    static int quiet(int, int, const char*) { return 0; }
    // Registers the records as a file of the kind; 0 on success.
    int reg(int kind, const std::vector<recwriter::Record>& records) {
        auto path = root_ / ("file" + std::to_string(++files_) + ".zq3");
        recwriter::write_file(path, recwriter::join(records));
        return ZQB_register(kind, win::from_fs_path(path).c_str(), &quiet, nullptr);
    }
    int files_ = 0;
};

}  // namespace racetest
