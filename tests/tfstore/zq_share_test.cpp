// Several programs on one database file, and compaction that cannot lose it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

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
