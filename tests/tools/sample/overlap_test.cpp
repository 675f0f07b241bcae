// Registration with the next archive unpacking on another thread leaves the
// same database as unpacking each archive just before registering it: every
// table, row for row in the order the rows were written, and the same
// answer when an archive in the middle is damaged. Registration's own
// statements and its transaction per archive leave what the driver's
// statements and a transaction per file leave.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "schema.h"
#include "temp_dir.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

// Registers the archives into a new complete database; the answer of
// register_archives.
std::string register_into(const fs::path& archives, const fs::path& db, const fs::path& work, bool overlap,
                          tfworld::UnpackTimes* times = nullptr, tfworld::RegisterProgress progress = nullptr) {
    std::string p = win::from_fs_path(db);
    if (ZQB_mk_newDB(p.c_str()) != 1 || ZQB_start(p.c_str()) != 1) return "cannot make " + db.string();
    ZQB_SetUpdateAnswer(nullptr);
    std::string answer = tfworld::register_archives(archives, work, progress, nullptr, nullptr, times, overlap);
    ZQB_end();
    return answer;
}

// Every table of the file as text: each row with its rowid, values with
// their storage class, in rowid order.
std::vector<std::pair<std::string, std::vector<std::string>>> dump(const fs::path& db) {
    sqlite3* h = nullptr;
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        ADD_FAILURE() << "cannot open " << db;
        return tables;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' order by name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}});
    sqlite3_finalize(st);
    for (auto& [name, rows] : tables) {
        std::string sql = "select rowid, * from \"" + name + "\" order by rowid";
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                int type = sqlite3_column_type(st, c);
                const void* b = sqlite3_column_blob(st, c);
                row += std::to_string(type) + ":";
                row.append(static_cast<const char*>(b ? b : ""), static_cast<size_t>(sqlite3_column_bytes(st, c)));
                row += '\x1f';
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return tables;
}

void expect_same(const fs::path& serial, const fs::path& overlapped) {
    auto a = dump(serial), b = dump(overlapped);
    ASSERT_EQ(a.size(), b.size());
    size_t rows = 0;
    for (size_t t = 0; t < a.size(); ++t) {
        ASSERT_EQ(a[t].first, b[t].first);
        ASSERT_EQ(a[t].second.size(), b[t].second.size()) << a[t].first;
        for (size_t r = 0; r < a[t].second.size(); ++r)
            ASSERT_EQ(a[t].second[r], b[t].second[r]) << a[t].first << " row " << r;
        rows += a[t].second.size();
    }
    EXPECT_GT(rows, 1000u);
}

class OverlappedRegistration : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static void SetUpTestSuite() {
        dir = new TempDir;
        tfworld::Options o;
        o.seed = 23;
        o.weekends = 2;
        o.places = 2;
        tfworld::write_archives(tfworld::generate(o), dir->path / "lzh");
    }
    static void TearDownTestSuite() { delete dir; }
};

TEST_F(OverlappedRegistration, LeavesTheSameDatabaseRowForRow) {
    tfworld::UnpackTimes serial_times, overlapped_times;
    ASSERT_EQ(register_into(dir->path / "lzh", dir->path / "serial.mdb", dir->path / "w1", false, &serial_times), "");
    ASSERT_EQ(register_into(dir->path / "lzh", dir->path / "overlap.mdb", dir->path / "w2", true, &overlapped_times), "");
    expect_same(dir->path / "serial.mdb", dir->path / "overlap.mdb");
    // Every archive was unpacked, and each folder removed after its
    // registration.
    EXPECT_GT(overlapped_times.unpacking, 0);
    EXPECT_LE(overlapped_times.waited, overlapped_times.unpacking);
    EXPECT_TRUE(fs::is_empty(dir->path / "w2"));
}

// Registration's statements run on SQLite itself and an archive's files in
// one transaction; through the driver, file by file, the same archives leave
// the same database, row for row.
TEST_F(OverlappedRegistration, TheDriversRoadFileByFileLeavesTheSameDatabase) {
    ASSERT_EQ(register_into(dir->path / "lzh", dir->path / "direct.mdb", dir->path / "w3", true), "");
    zqb_set_direct_statements(false);
    zqb_set_batches(false);
    const std::string driver = register_into(dir->path / "lzh", dir->path / "driver.mdb", dir->path / "w4", true);
    zqb_set_direct_statements(true);
    zqb_set_batches(true);
    ASSERT_EQ(driver, "");
    expect_same(dir->path / "driver.mdb", dir->path / "direct.mdb");
}

// A damaged archive in the middle stops both at the same archive with the
// same answer; what came before it is registered alike.
TEST_F(OverlappedRegistration, StopsAtADamagedArchiveAsTheSerialLoopDoes) {
    TempDir copy;
    fs::copy(dir->path / "lzh", copy.path / "lzh");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(copy.path / "lzh"))
        if (e.path().extension() == ".lzh") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3u);
    const fs::path& damaged = files[files.size() / 2];
    fs::resize_file(damaged, fs::file_size(damaged) / 2);

    std::string serial = register_into(copy.path / "lzh", copy.path / "serial.mdb", copy.path / "w1", false);
    std::string overlapped = register_into(copy.path / "lzh", copy.path / "overlap.mdb", copy.path / "w2", true);
    EXPECT_NE(serial.find(damaged.filename().string()), std::string::npos) << serial;
    EXPECT_EQ(serial, overlapped);
    expect_same(copy.path / "serial.mdb", copy.path / "overlap.mdb");
}

// What another program sees of the registration while it runs: a reader on
// a connection of its own counts the runner rows now and then from the
// progress callback.
struct Watch {
    fs::path db;
    int calls = 0;
    long long least = -1, most = -1;
};
Watch watch;

int count_committed(int, int, const char*) {
    if (++watch.calls % 400 != 0) return 1;
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(watch.db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "select count(*) from ZQSEI2", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    if (watch.least < 0 || n < watch.least) watch.least = n;
    if (n > watch.most) watch.most = n;
    return 1;
}

// Archives share a transaction until its time is up: with a time longer than
// the run nobody sees a row before the end, with none every archive commits
// as it ends and the reader sees the runners of the archives before. Either
// way the database ends the same.
TEST_F(OverlappedRegistration, ArchivesCommitTogetherUntilTheBatchTimeIsUp) {
    const double before = zqb_batch_seconds();
    struct Case {
        double seconds;
        const char* name;
        bool seen_before_the_end;
    };
    for (const Case& c : {Case{1e9, "one.mdb", false}, Case{0, "each.mdb", true}}) {
        SCOPED_TRACE(c.name);
        zqb_set_batch_seconds(c.seconds);
        watch = {dir->path / c.name};
        const std::string answer = register_into(dir->path / "lzh", dir->path / c.name,
                                                 dir->path / (std::string("w-") + c.name), true, nullptr,
                                                 count_committed);
        zqb_set_batch_seconds(before);
        ASSERT_EQ(answer, "");
        ASSERT_GT(watch.calls, 2000);
        EXPECT_EQ(watch.least, 0);  // the first archive's files are not committed while they register
        if (c.seen_before_the_end) EXPECT_GT(watch.most, 0);
        else EXPECT_EQ(watch.most, 0);
    }
    expect_same(dir->path / "one.mdb", dir->path / "each.mdb");
}

}  // namespace
