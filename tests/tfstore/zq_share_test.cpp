// Several programs on one database file, and compaction that cannot lose it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "odbc/storage.h"
#include "power_cut.h"
#include "traced_child.h"
#include "zq_fixture.h"

namespace {

// Runs f in a child process and answers what it printed to the pipe.
template <typename F>
std::string in_child(F f) {
    int fd[2];
    if (pipe(fd) != 0) return "<pipe>";
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        std::string out = f();
        (void)!write(fd[1], out.data(), out.size());
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) out += "<killed>";
    return out;
}

// A count seen by a fresh connection of this process.
std::string count_rows(const std::string& db) {
    SQLHENV env;
    SQLHDBC dbc;
    zqb_alloc_handles(&env, &dbc);
    std::string out = "<connect>";
    if (zqb_connect_file_quiet(dbc, db.c_str()) == 0) {
        out = std::to_string(zqb_count_table(dbc, "T"));
        zqb_disconnect(dbc);
    }
    zqb_free_handles(env, dbc);
    return out;
}

}  // namespace

TEST_F(ZqDb, ReaderInAnotherProcessSeesCommittedRowsDuringLongWrite) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(10))", "insert into T values ('first')"});
    SQLHSTMT st = nullptr;
    ASSERT_EQ(zqb_prepare(&st, get_current_hdbc(), "insert into T values (?)"), 0);
    char v[11] = "row";
    SQLLEN ind;
    zqb_bind_param_text(st, 1, v, &ind);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(zqb_execute(st), 0);
    zqb_free_stmt(&st);
    // The write transaction is open: another program still reads at once.
    EXPECT_EQ(in_child([&] { return count_rows(db); }), "1");
    ZQB_commit(1);
    EXPECT_EQ(in_child([&] { return count_rows(db); }), "2001");
}

TEST_F(ZqDb, CompactionKilledBeforeRenameLeavesDatabaseWhole) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(100))"});
    for (int i = 0; i < 500; ++i) ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "insert into T values ('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx')"), 0);
    exec({"delete from T where rowid > 10"});
    // Compaction needs the database to itself.
    EXPECT_FALSE(odbc::compact_database(db, db));
    ZQB_end();

    std::string killed = in_child([&] {
        odbc::set_compact_hook([] {
            raise(SIGKILL);
            return true;
        });
        return odbc::compact_database(db, db) ? "done" : "failed";
    });
    EXPECT_EQ(killed, "<killed>");
    EXPECT_EQ(in_child([&] { return count_rows(db); }), "10");

    auto size_before = std::filesystem::file_size(db);
    std::string msg;
    ASSERT_TRUE(odbc::compact_database(db, db, &msg)) << msg;
    EXPECT_LT(std::filesystem::file_size(db), size_before);
    EXPECT_EQ(count_rows(db), "10");
    // Only the database (and its WAL companions) stay in the folder.
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().rfind("zq3db.mdb", 0), 0u) << e.path();
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find("compact"), std::string::npos) << e.path();
}

namespace {

// What lies beside the database with "compact" in its name.
std::vector<std::string> compaction_leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find("compact") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

}  // namespace

TEST_F(ZqDb, AFailedCompactionLeavesNothingBesideTheDatabase) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(100))"});
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), ("insert into T values ('" + std::string(90, 'x') + "')").c_str()), 0);
    ZQB_end();
    // Given up after the copy was made and checked (as when the file is
    // taken by another program at the last moment): the copy goes, and the
    // files SQLite made beside it.
    odbc::set_compact_hook([] { return false; });
    std::string msg;
    EXPECT_FALSE(odbc::compact_database(db, db, &msg));
    odbc::set_compact_hook(nullptr);
    EXPECT_EQ(compaction_leftovers(dir.path), std::vector<std::string>{});
    EXPECT_EQ(count_rows(db), "200");
    // A disk that fills (a file-size limit in a child): while the copy is
    // written, or once it is whole, when SQLite makes its log and index
    // beside it (the index takes 32 KiB). The pass fails and nothing of it
    // stays.
    const auto size = static_cast<long>(std::filesystem::file_size(db));
    ASSERT_LT(size + 1024, 32768) << "the copy must fit below the index's size";
    for (long limit : {size / 2, size + 1024}) {
        SCOPED_TRACE(limit);
        std::string full = in_child([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit r = {};
            r.rlim_cur = r.rlim_max = static_cast<rlim_t>(limit);
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return std::string("<rlimit>");
            return std::string(odbc::compact_database(db, db) ? "done" : "failed");
        });
        EXPECT_EQ(full, "failed");
        EXPECT_EQ(compaction_leftovers(dir.path), std::vector<std::string>{});
        EXPECT_EQ(count_rows(db), "200");
    }
    // A journal a killed run left under the copy's name is not taken for the
    // new copy's own, and goes with the pass.
    const std::filesystem::path stale = dir.path / "zq3db.mdb.compact.tmp-journal";
    std::ofstream(stale, std::ios::binary) << std::string(4096, '\x5A');
    ASSERT_TRUE(odbc::compact_database(db, db, &msg)) << msg;
    EXPECT_EQ(compaction_leftovers(dir.path), std::vector<std::string>{});
    EXPECT_EQ(count_rows(db), "200");
}

TEST_F(ZqDb, CompactionIntoTwinFileThroughInstallerCall) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(10))", "insert into T values ('a')"});
    ZQB_end();
    std::string twin = (dir.path / "data.mdb").string();
    EXPECT_EQ(zqb_compact_twin("Microsoft Access Driver (*.mdb)", db.c_str(), twin.c_str()), 1);
    EXPECT_EQ(count_rows(twin), "1");
    // An existing target is never overwritten.
    EXPECT_EQ(zqb_compact_twin("Microsoft Access Driver (*.mdb)", db.c_str(), twin.c_str()), 0);
}

namespace {

// A count of T by plain SQL on a connection of its own ("<open>" when it
// cannot be read).
std::string plain_count(const std::string& db) {
    sqlite3* h = nullptr;
    std::string out = "<open>";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(h, "select count(*) from T", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = std::to_string(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

}  // namespace

// Another program (the race-day program does not wait for compaction)
// opens the database the moment the compacted copy has taken its name,
// while the compaction's connection to the old file is still open, and
// commits a row; then it dies before its log was copied into the database
// (a log that outlives its program is SQLite's promise). The commit is
// there: the compaction's connection, closed after the rename, leaves the
// log of the database's name alone, the new file's by then, and the
// compacted file keeps every row.
TEST_F(ZqDb, ACommitOfAnotherProgramRightAfterTheRenameOutlivesTheCompaction) {
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    exec({"create table T (A TEXT(100))"});
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), ("insert into T values ('" + std::string(90, 'x') + "')").c_str()), 0);
    exec({"delete from T where rowid > 20"});
    ZQB_end();
    const auto size_before = std::filesystem::file_size(db);
    int wrote = -1;
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            std::string msg;
            return odbc::compact_database(db, db, &msg) ? 0 : 1;
        },
        testsupport::rename_calls(),
        [&] {
            // The other program: its commit, then its end without closing
            // (killed, crashed): its log stays as SQLite left it.
            const pid_t other = ::fork();
            if (other == 0) {
                sqlite3* h = nullptr;
                const bool ok = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                                sqlite3_busy_timeout(h, 5000) == SQLITE_OK &&
                                sqlite3_exec(h, "insert into T values ('the other program')", nullptr, nullptr,
                                             nullptr) == SQLITE_OK;
                ::_exit(ok ? 0 : 1);
            }
            int st = 0;
            while (::waitpid(other, &st, 0) < 0 && errno == EINTR) {
            }
            wrote = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        });
    ASSERT_EQ(end.error, "");
    ASSERT_TRUE(end.acted) << "the copy never took the database's name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "the compaction failed";
    ASSERT_EQ(wrote, 0) << "the other program could not commit";
    EXPECT_LT(std::filesystem::file_size(db), size_before);
    EXPECT_EQ(plain_count(db), "21");
    EXPECT_EQ(count_rows(db), "21");
}

// A compaction is done only once the new name is on the disk: the disk (an
// ext4 of the test's own on a loop device) shut down, as a disk torn out,
// the moment the compacted copy took the database's name and before its
// folder was synced. The compaction says it failed, with the disk's error
// noted for the user's words. (It said it was done, though a power cut then
// could have taken the new name away.)
TEST(Compaction, FailsWhenItsFolderCannotBeSynced) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    testsupport::PowerCutDisk disk(dir.path / "disk", 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    const std::string db = (disk.folder() / "zq3db.mdb").string();
    {
        std::string msg;
        ASSERT_TRUE(odbc::create_database(db, &msg)) << msg;
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, "create table T (A text); insert into T values ('a')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    ASSERT_TRUE(disk.sync_all());
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            const unsigned long long mark = odbc::storage_mark();
            std::string msg;
            if (odbc::compact_database(db, db, &msg)) return 1;
            const odbc::StorageFailure f = odbc::storage_failure_since(mark);
            return f.sys_errno == EIO && msg.find("cannot sync") != std::string::npos ? 0 : 2;
        },
        testsupport::rename_calls(), [&] { EXPECT_TRUE(testsupport::shut_down_file_system(disk.folder().string())); });
    ASSERT_EQ(end.error, "");
    EXPECT_TRUE(end.acted) << "the copy never took the database's name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: said done; 2: not the disk's error";
}
