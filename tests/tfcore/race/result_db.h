#pragma once
// The result tests' databases: a new database made for one test from the
// data service's record files (written with the record writer and
// registered as the download program registers them), laid out as a data
// folder the data context opens; and the shared sample world, opened on a
// copy, with the world model it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_world.h"
#include "peer_process.h"
#include "recwriter.h"
#include "schema.h"
#include "tfcore/ZOrivuDI.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "world_model.h"

namespace resulttest {

class NewDb {
public:
    // <scratch>/<name>.<pid>/ with dbf/ (a new main and prediction
    // database), data/ and bin/.
    explicit NewDb(const std::string& name) : root(testsupport::scratch_dir(name)) {
        namespace fs = std::filesystem;
        fs::create_directories(root / "dbf");
        fs::create_directories(root / "data");
        fs::create_directories(root / "bin");
        if (ZQB_mk_newDB(cp(root / "dbf" / "zq3db.mdb").c_str()) != 1) throw std::runtime_error("no new database");
        if (ZQB_mk_DBfile(cp(root / "dbf" / "khsdb3.mdb").c_str()) != 1)
            throw std::runtime_error("no prediction database");
    }

    // Registers the records as one file of the data kind; the database is
    // open only while it registers.
    void reg(int kind, const std::vector<recwriter::Record>& records) {
        std::string path = cp(root / ("kind" + std::to_string(kind) + "-" + std::to_string(files_++) + ".dat"));
        recwriter::write_file(win::to_fs_path(path), recwriter::join(records));
        ASSERT_EQ(ZQB_start_c(cp(root / "dbf" / "zq3db.mdb").c_str()), 1);
        EXPECT_EQ(ZQB_register(kind, path.c_str(), &quiet, nullptr), 0) << "kind " << kind;
        ZQB_end();
    }

    std::string data() const { return cp(root / "data"); }

    std::filesystem::path root;

private:
    static std::string cp(const std::filesystem::path& p) { return win::from_fs_path(p); }
    static int quiet(int, int, const char*) { return 0; }
    int files_ = 0;
};

// The model of the tfcore_world fixture.
inline const tfworld::World& world() { return coretest::world_model(); }

// The races of the world's first day (both racecourses).
inline std::vector<const tfworld::Race*> first_day() {
    std::vector<const tfworld::Race*> out;
    for (const tfworld::Race& r : world().races)
        if (r.date == world().races.front().date) out.push_back(&r);
    return out;
}

// A data context open on a copy of the sample world.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = coretest::world_copy("core-result-world");
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    std::filesystem::path root_;
    ZOrivuDI di_;
};

}  // namespace resulttest
