// Several programs on one database file, and compaction that cannot lose it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
