// The files of one archive registered as one transaction (ZQB_BeginBatch):
// what another connection sees, and what a failed file, a rolled-back batch
// and a commit between files leave.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "reg_fixture.h"
#include "zq_regarc.h"

namespace {

recwriter::Record jockey_record(const std::string& code, std::u8string_view name, int mkdate) {
    recwriter::Record r("jockey");
    r.set("BKISYCD", code).set("KISYU", name).set("MKDATE", mkdate);
    return r;
}

recwriter::Record stable(const char* code, std::u8string_view name, int mkdate) {
    recwriter::Record r("stable");
    r.set("BKYUSCD", code).set("KYUSYA", name).set("MKDATE", mkdate);
    return r;
}

std::vector<recwriter::Record> jockeys(char prefix, int n) {
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < n; ++i) recs.push_back(jockey_record(prefix + std::to_string(1000 + i), u8"騎手", 20240105));
    return recs;
}

// Another connection to the file, reading what is committed.
class Reader {
public:
    explicit Reader(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
    ~Reader() { sqlite3_close(db_); }
    int count(const char* sql) {
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

// The default file system of SQLite, wrapped to count the files opened
// for savepoints' page copies, while it lives.
class CountingVfs {
public:
    CountingVfs() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "turfora-counting";
        vfs_.xOpen = &CountingVfs::open;
        self_ = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~CountingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
        self_ = nullptr;
    }
    int main_dbs = 0, savepoint_files = 0;

private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
        if (flags & SQLITE_OPEN_MAIN_DB) ++self_->main_dbs;
        if (flags & SQLITE_OPEN_SUBJOURNAL) ++self_->savepoint_files;
        return self_->base_->xOpen(self_->base_, name, f, flags, out);
    }
    static inline CountingVfs* self_ = nullptr;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
};

}  // namespace

// Nothing of the batch shows before it ends; then every file that
// registered shows whole, and a file that failed shows nothing, whether it
// failed on its first record or after writing some.
TEST_F(RegDb, ABatchShowsItsFilesTogetherAndAFailedFileLeavesNothing) {
    Reader other(db);
    std::string bad = recwriter::join(jockeys('B', 3));
    bad[1729 * 2 - 1] = 'x';  // the second record ends without CR LF
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    EXPECT_EQ(reg(2, file("a.dat", jockeys('A', 5))), 0);
    EXPECT_EQ(reg(3, file("s.dat", {stable("00001", u8"厩舎", 20240105)})), 0);
    EXPECT_EQ(reg(2, file("b.dat", bad)), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
    EXPECT_EQ(reg(2, file("c.dat", jockeys('C', 4))), 0);
    // This connection reads its own batch.
    EXPECT_EQ(count("ZQJOCKEY"), 9);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 0);
    EXPECT_EQ(other.count("select count(*) from ZQSTABLE"), 0);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY where BKISYCD like 'A%'"), 5);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY where BKISYCD like 'B%'"), 0);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY where BKISYCD like 'C%'"), 4);
    EXPECT_EQ(other.count("select count(*) from ZQSTABLE"), 1);
    // A failed file reports as it does alone, and the batch is over.
    EXPECT_EQ(ZQB_EndBatch(1), 0);
}

// A file that replaces the rows of an earlier file of the batch and then
// fails leaves them as the earlier file wrote them; a special registration
// that empties its table and then fails leaves the table it found.
TEST_F(RegDb, AFailedFileOfABatchGoesBackToWhereItBegan) {
    Reader other(db);
    auto special = [](int race_no) {
        recwriter::Record r("special1");
        r.set("place", "04").set("date", "20080216").set("kai", 2).set("nichi", 3).set("race", race_no);
        r.set("TOKU15", u8"フェブラリーＳ").set("KYORI", 1600).set("MKDATE", 20080210);
        return r;
    };
    ASSERT_EQ(reg(14, file("tok.dat", {special(5), special(11)})), 0);  // committed before the batch

    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 3))), 0);
    std::vector<recwriter::Record> newer;
    for (int i = 0; i < 3; ++i) newer.push_back(jockey_record("A" + std::to_string(1000 + i), u8"新しい名", 20240201));
    std::string newer_bad = recwriter::join(newer);
    newer_bad[1729 * 3 - 1] = 'x';  // the third record without CR LF
    EXPECT_EQ(reg(2, file("a2.dat", newer_bad)), -1);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_BAD_RECORD);
    EXPECT_EQ(reg(14, file("tok2.dat", {special(1), special(1)})), -1);  // one race twice
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_INSERT);
    EXPECT_EQ(count("ZQTOK1"), 2);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY where MKDATE=20240105"), 3);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY where MKDATE=20240201"), 0);
    EXPECT_EQ(other.count("select count(*) from ZQTOK1"), 2);
    EXPECT_EQ(other.count("select count(*) from ZQTOK1 where RACECD='042008021611'"), 1);
}

// ZQB_EndBatch(0) takes back every file of the batch.
TEST_F(RegDb, ABatchRolledBackLeavesNoneOfItsFiles) {
    ASSERT_EQ(reg(2, file("before.dat", jockeys('P', 2))), 0);
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 3))), 0);
    ASSERT_EQ(reg(3, file("s.dat", {stable("00001", u8"厩舎", 20240105)})), 0);
    EXPECT_EQ(ZQB_EndBatch(0), 0);
    EXPECT_EQ(count("ZQJOCKEY"), 2);
    EXPECT_EQ(count("ZQSTABLE"), 0);
}

// A commit of the caller's between two files commits the files before it;
// the next file goes on in a new transaction of the batch with the write
// lock, and the end of the batch commits it.
TEST_F(RegDb, ACommitBetweenFilesOfABatchKeepsTheBatchGoing) {
    Reader other(db);
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 3))), 0);
    ZQB_commit(1);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 3);
    ASSERT_EQ(reg(2, file("b.dat", jockeys('B', 2))), 0);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 3);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 5);
}

// The disk refuses the main database's log as the batch ends: the commit
// stands (another program reads it), but is answered 2, with 1011, not 1:
// its caller must not act on it as on the disk. The next batch ends as any.
TEST_F(RegDb, ABatchWhoseLogTheDiskRefusesIsCommittedButNotSaidOnTheDisk) {
    Reader other(db);
    std::vector<std::string> asked;
    static std::vector<std::string>* seen = nullptr;
    seen = &asked;
    zqb_set_log_sync_hook([](const char* database) {
        seen->push_back(database ? database : "");
        return false;
    });
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 3))), 0);
    const int refused = ZQB_EndBatch(1);
    zqb_set_log_sync_hook(nullptr);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_SQL);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::filesystem::path(asked[0]).filename(), "zq3db.mdb") << "the main database's log alone";
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 3);

    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, file("b.dat", jockeys('B', 2))), 0);
    EXPECT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 5);
}

// Outside a batch each file commits by itself, and an archive's record
// follows them only once the log is on the disk: a log the disk refuses
// writes no record (the next run registers the archive again rather than
// take it for registered); a sound disk then takes it.
TEST_F(RegDb, WithoutABatchALogTheDiskRefusesWritesNoRecord) {
    ASSERT_EQ(zqb_ensure_regarc_table(), 1);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 1))), 0);
    const RegisteredArchive archive{"C:\\dl\\a.lzh", 1234, 5678, 1};
    zqb_set_log_sync_hook([](const char*) { return false; });
    const int refused = zqb_note_regarc(archive);
    zqb_set_log_sync_hook(nullptr);
    EXPECT_EQ(refused, 0);
    std::vector<RegisteredArchive> rows;
    ASSERT_EQ(zqb_read_regarc(rows), 1);
    EXPECT_TRUE(rows.empty()) << "a record the disk may not keep the rows of";
    EXPECT_EQ(zqb_note_regarc(archive), 1);
    ASSERT_EQ(zqb_read_regarc(rows), 1);
    EXPECT_EQ(rows, std::vector<RegisteredArchive>{archive});
}

// A run of archives commits once its batch has run the length set: the
// rule answers for the open batch only, and counts from its beginning.
TEST_F(RegDb, ABatchIsDueOnceItHasRunTheLengthSet) {
    const double before = zqb_batch_seconds();
    struct Restore {
        double seconds;
        ~Restore() {
            zqb_set_batch_seconds(seconds);
            zqb_set_batches(true);
        }
    } restore{before};
    zqb_set_batch_seconds(0);
    EXPECT_EQ(ZQB_BatchDue(), 0) << "no batch, nothing due";
    zqb_set_batch_seconds(1e9);
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    EXPECT_EQ(reg(2, file("a.dat", jockeys('A', 2))), 0);
    EXPECT_EQ(ZQB_BatchDue(), 0);
    zqb_set_batch_seconds(0);
    EXPECT_EQ(ZQB_BatchDue(), 1);
    EXPECT_EQ(ZQB_BeginBatch(), 1) << "the open batch goes on";
    EXPECT_EQ(ZQB_BatchDue(), 1) << "and keeps its beginning";
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(ZQB_BatchDue(), 0);
    zqb_set_batches(false);
    EXPECT_EQ(ZQB_BeginBatch(), 0);
    EXPECT_EQ(ZQB_BatchDue(), 0) << "batches off: every file is its own";
}

// A connection that commits every statement by itself has no batch: each
// file commits as it ends.
TEST_F(RegDb, AnAutoCommitConnectionRegistersFileByFile) {
    ZQB_end();
    ASSERT_EQ(ZQB_start_cc(db.c_str()), 1);
    Reader other(db);
    EXPECT_EQ(ZQB_BeginBatch(), 0);
    ASSERT_EQ(reg(2, file("a.dat", jockeys('A', 3))), 0);
    EXPECT_EQ(other.count("select count(*) from ZQJOCKEY"), 3);
    EXPECT_EQ(ZQB_EndBatch(1), 0);
}

// Another program registering while a batch holds the write lock waits for
// the batch's end, then registers its file whole; nothing fails.
TEST_F(RegDb, AnotherProgramRegisteringWaitsForTheBatch) {
    std::string first = file("first.dat", jockeys('F', 200));
    std::string second = file("second.dat", jockeys('S', 200));
    ZQB_end();  // each process has its own connection
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Starts when the batch holds the write lock.
        close(go[1]);
        char c = 0;
        int rc = read(go[0], &c, 1) == 1 ? 0 : 2;
        close(go[0]);
        if (rc == 0 && !ZQB_start_c(db.c_str())) rc = 1;
        if (rc == 0 && ZQB_register(2, second.c_str(), nullptr, nullptr) != 0) rc = 3;
        ZQB_end();
        _exit(rc);
    }
    close(go[0]);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(2, first), 0);
    char c = 'g';
    ASSERT_EQ(write(go[1], &c, 1), 1);
    close(go[1]);
    usleep(300 * 1000);  // the other program is on its way to the lock
    EXPECT_EQ(count("ZQJOCKEY where BKISYCD like 'S%'"), 0);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ZQB_commit(1);  // a new snapshot
    EXPECT_EQ(count("ZQJOCKEY where BKISYCD like 'F%'"), 200);
    EXPECT_EQ(count("ZQJOCKEY where BKISYCD like 'S%'"), 200);
}

// A batch keeps the pages its files change in memory for their savepoints,
// from its first file on: a file that rewrites a few hundred rows in the
// first transaction of a batch opens no temporary file, and the batch and a
// batch after it still take back a failed file.
TEST_F(RegDb, ABatchKeepsItsSavepointsInMemory) {
    auto jockeys_of = [](int mkdate) {
        std::vector<recwriter::Record> recs;
        for (int i = 0; i < 600; ++i) recs.push_back(jockey_record("J" + std::to_string(1000 + i), u8"騎手", mkdate));
        return recs;
    };
    std::string bad = recwriter::join(jockeys('B', 3));
    bad[1729 * 2 - 1] = 'x';  // the second record ends without CR LF
    ASSERT_EQ(reg(2, file("older.dat", jockeys_of(20240105))), 0);
    ZQB_end();
    CountingVfs vfs;
    struct EndFirst {
        ~EndFirst() { ZQB_end(); }
    } end_first;  // the connection goes before the file system it opened with
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    ASSERT_GE(vfs.main_dbs, 1);  // the connection writes through the counting files
    for (int mkdate : {20240201, 20240301}) {
        ASSERT_EQ(ZQB_BeginBatch(), 1);
        ASSERT_EQ(reg(2, file("newer.dat", jockeys_of(mkdate))), 0);
        EXPECT_EQ(reg(2, file("bad.dat", bad)), -1);
        ASSERT_EQ(ZQB_EndBatch(1), 1);
        EXPECT_EQ(vfs.savepoint_files, 0) << mkdate;
        EXPECT_EQ(count("ZQJOCKEY where MKDATE=" + std::to_string(mkdate)), 600);
        EXPECT_EQ(count("ZQJOCKEY where BKISYCD like 'B%'"), 0);
    }
    // The connection's own setting is back after the batch.
    EXPECT_EQ(one("PRAGMA temp_store"), "0");
}

namespace {

recwriter::Record runner(const char* date, int race, const char* horse, int mkdate, const char* jockey) {
    recwriter::Record r("results2");
    r.set("place", "06").set("year", std::string(date, 4)).set("kai", "01").set("nichi", "01");
    r.set("race", race).set("date", date).set("UMACD", horse).set("KBAMEI", u8"ホース").set("MKDATE", mkdate);
    r.set("KISYU", jockey).set("BKISYCD", "00001");
    return r;
}

// A horse record whose past runs are (date, race) pairs, newest first.
recwriter::Record runs_of(const char* horse, int mkdate, const char* jockey,
                          std::initializer_list<std::pair<const char*, int>> runs, const char* jockey_code = "00001") {
    recwriter::Record r("horse");
    r.set("UMACD", horse).set("KBAMEI", u8"ホース").set("MKDATE", mkdate);
    int n = 0;
    for (auto [date, race] : runs) {
        r.set("pastrun", n, "BASYOCD", "06").set("pastrun", n, "year", std::string_view(date, 4));
        r.set("pastrun", n, "KAI", "01").set("pastrun", n, "KAISAI", "01").set("pastrun", n, "RACE", race);
        r.set("pastrun", n, "NEGAHI", date).set("pastrun", n, "KISYU", jockey);
        r.set("pastrun", n, "BKISYCD", jockey_code);
        ++n;
    }
    return r;
}

}  // namespace

// Files registered twice, once in one batch and once file by file, each on
// a database of its own: the two must leave the same tables, row for row in
// rowid order, and report the same.
class BatchAgainstFileByFile : public RegDb {
protected:
    struct Step {
        int kind;
        std::string data;
        int answer;  // of reg
    };
    struct Road {
        std::vector<sqltest::Rows> rows;  // each table's, in rowid order
        std::vector<std::string> texts;   // each file's answer, error and progress texts
    };

    static void add(std::vector<Step>& s, int kind, const std::vector<recwriter::Record>& recs, int answer = 0) {
        s.push_back({kind, recwriter::join(recs), answer});
    }
    // What is registered and committed before the batch.
    virtual void before() = 0;
    virtual std::vector<Step> steps() = 0;

    Road register_all(bool batches, const std::vector<const char*>& tables) {
        Road road;
        zqb_set_last_error(0);
        before();
        ZQB_commit(1);
        zqb_set_batches(batches);
        EXPECT_EQ(ZQB_BeginBatch(), batches ? 1 : 0);
        int i = 0;
        for (const Step& step : steps()) {
            const int answer = reg(step.kind, file("f" + std::to_string(++i) + ".dat", step.data));
            EXPECT_EQ(answer, step.answer) << i;
            std::string texts = std::to_string(answer) + " " + std::to_string(ZQB_GetLastError());
            for (const Progress& p : progress)
                if (p.text.find("所要時間") != 0) texts += "|" + u(p.text);  // not the elapsed time
            road.texts.push_back(texts);
        }
        if (batches) {
            EXPECT_EQ(ZQB_EndBatch(1), 1);
        }
        zqb_set_batches(true);
        for (const char* table : tables)
            road.rows.push_back(query(std::string("select rowid, * from ") + table + " order by rowid"));
        return road;
    }

    // Both roads compared; the file-by-file database stays open.
    void expect_same_roads(const std::vector<const char*>& tables) {
        const Road batch = register_all(true, tables);
        ZQB_end();
        db = (dir.path / "file-by-file.mdb").string();
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        const Road alone = register_all(false, tables);
        EXPECT_EQ(batch.texts, alone.texts);
        ASSERT_EQ(batch.rows.size(), alone.rows.size());
        for (size_t t = 0; t < batch.rows.size(); ++t) {
            ASSERT_EQ(batch.rows[t].size(), alone.rows[t].size()) << tables[t];
            for (size_t r = 0; r < batch.rows[t].size(); ++r)
                EXPECT_EQ(batch.rows[t][r], alone.rows[t][r]) << tables[t] << " row " << r;
        }
    }
};

// Inside a batch a runner's row is written once, at the commit, however
// often results 2 and past runs rewrite it: the files leave the same rows,
// in the same order, and report the same as file by file.
class RunnerRowsOfABatch : public BatchAgainstFileByFile {
protected:
    // H4's run, committed before any batch, and H6's past run whose stored
    // make date has a fraction (older than the record's).
    void before() override {
        EXPECT_EQ(reg(8, file("before.dat", {runner("20231201", 3, "H000004", 20231202, "r1")})), 0);
        EXPECT_EQ(zqb_exec_once(get_current_hdbc(),
                                "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KISYU, MKDATE) values "
                                "('0', '062023110105', 'H000006', 'old', 20240108.5)"),
                  0);
    }
    std::vector<Step> steps() override {
        std::vector<Step> s;
        // Two races; H1 and H2 run the first, H1 the second.
        add(s, 8, {runner("20240106", 1, "H000001", 20240107, "r2"), runner("20240106", 1, "H000002", 20240107, "r2")});
        // H1's record: both runs, and one of a race results 2 never had.
        add(s, 9, {runs_of("H000001", 20240108, "p1", {{"20240106", 1}, {"20231224", 5}})});
        add(s, 8, {runner("20240113", 2, "H000001", 20240114, "r2"), runner("20240113", 2, "H000003", 20240114, "r2")});
        // Newer: replaces; older: skipped; the stored row of H4 (committed
        // before the batch) takes another jockey, an indexed column.
        add(s, 9,
            {runs_of("H000001", 20240115, "p2", {{"20240113", 2}, {"20240106", 1}, {"20231224", 5}}),
             runs_of("H000002", 20240101, "old", {{"20240106", 1}}),
             runs_of("H000004", 20240115, "p2", {{"20231201", 3}}, "09999"),
             runs_of("H000006", 20240109, "p2", {{"20231101", 5}})});
        // A file that adds a row and rewrites others, then fails: none of it.
        std::string bad = recwriter::join({runs_of("H000001", 20240120, "bad", {{"20240113", 2}, {"20240106", 1}}),
                                           runs_of("H000005", 20240120, "bad", {{"20240113", 2}})});
        bad[5166 * 2 - 1] = 'x';  // the second record ends without CR LF
        s.push_back({9, bad, -1});
        // Results 2 again: past runs' rows are kept, a results row replaced.
        add(s, 8,
            {runner("20240106", 1, "H000001", 20240125, "r3"), runner("20240106", 1, "H000002", 20240125, "r3"),
             runner("20240113", 2, "H000003", 20240125, "r3")});
        return s;
    }
};

TEST_F(RunnerRowsOfABatch, LeaveWhatFileByFileLeaves) {
    expect_same_roads({"ZQSEI2"});

    // What the steps leave, worked out by hand.
    auto rows = query("select RACECD, UMACD, DATAFLG, KISYU, BKISYCD, MKDATE from ZQSEI2 order by rowid");
    using R = std::vector<std::optional<std::string>>;
    const std::vector<R> want = {
        {"062023120103", "H000004", "0", "p2", "09999", "20240115"},
        {"062023110105", "H000006", "0", "p2", "00001", "20240109"},
        {"062024010601", "H000001", "0", "p2", "00001", "20240115"},
        {"062024010601", "H000002", "0", "old", "00001", "20240101"},  // a results row, replaced by any past run
        {"062023122405", "H000001", "0", "p2", "00001", "20240115"},
        {"062024011302", "H000001", "0", "p2", "00001", "20240115"},
        {"062024011302", "H000003", "1", "r3", "00001", "20240125"},
    };
    EXPECT_EQ(rows, want);
}

// The rows held for a batch reach other programs with its commit, also a
// commit of the caller's between files, and go with its rollback.
TEST_F(RegDb, RunnerRowsOfABatchCommitAndRollBackWithIt) {
    Reader other(db);
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(8, file("a.dat", {runner("20240106", 1, "H000001", 20240107, "r")})), 0);
    ASSERT_EQ(reg(9, file("b.dat", {runs_of("H000002", 20240108, "p", {{"20240106", 1}})})), 0);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2"), 0);
    ZQB_commit(1);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2"), 2);
    ASSERT_EQ(reg(9, file("c.dat", {runs_of("H000001", 20240110, "q", {{"20240106", 1}, {"20231224", 5}})})), 0);
    EXPECT_EQ(ZQB_EndBatch(0), 0);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2"), 2);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2 where KISYU='q'"), 0);
    // The next batch starts with nothing held.
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(9, file("d.dat", {runs_of("H000001", 20240111, "s", {{"20240106", 1}})})), 0);
    ASSERT_EQ(ZQB_EndBatch(1), 1);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2"), 2);
    EXPECT_EQ(other.count("select count(*) from ZQSEI2 where KISYU='s' and DATAFLG='0'"), 1);
    // A connection that closes inside a batch commits what it holds.
    ASSERT_EQ(ZQB_BeginBatch(), 1);
    ASSERT_EQ(reg(8, file("e.dat", {runner("20240120", 4, "H000003", 20240121, "r")})), 0);
    ZQB_end();
    EXPECT_EQ(other.count("select count(*) from ZQSEI2 where UMACD='H000003'"), 1);
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
}

namespace {

// A horse record with its sire, dam, owner and breeder.
recwriter::Record bred(const char* horse, int mkdate, const char* sire, const char* dam, std::u8string_view owner) {
    recwriter::Record r("horse");
    r.set("UMACD", horse).set("KBAMEI", u8"ホース").set("MKDATE", mkdate).set("SYUBOCD", sire);
    r.set("FNAME", u8"父").set("MCODE", dam).set("MNAME", u8"母").set("BANUSI", owner).set("SEISAN", u8"生産者");
    return r;
}

recwriter::Record carded(const char* horse, int mkdate) {
    recwriter::Record r("racecard2");
    r.set("place", "06").set("year", "2024").set("kai", "01").set("nichi", "01").set("race", 3);
    r.set("date", "20240106").set("UMACD", horse).set("KBAMEI", u8"ホース").set("MKDATE", mkdate);
    return r;
}

recwriter::Record nominated(const char* horse, int wakuma) {
    recwriter::Record r("special2");
    r.set("place", "06").set("date", "20240113").set("kai", 1).set("nichi", 2).set("race", 11);
    r.set("wakuma", wakuma).set("UMACD", horse).set("KBAMEI", u8"ホース").set("MKDATE", 20240110);
    return r;
}

}  // namespace

// Inside a batch a horse's master and parents' rows are written once, at
// the commit; the batch's results 2, race cards 2 and specials read the
// sire that will be written. The tables and progress texts are those of
// file by file.
class HorseRowsOfABatch : public BatchAgainstFileByFile {
protected:
    void before() override {
        EXPECT_EQ(reg(0, file("before.dat", {bred("H000001", 20240101, "S000001", "M000001", u8"馬主Ａ")})), 0);
    }
    std::vector<Step> steps() override {
        std::vector<Step> s;
        // H1 (stored before the batch) takes a new sire and dam; H2 is new.
        add(s, 0,
            {bred("H000001", 20240110, "S000002", "M000002", u8"馬主Ａ"),
             bred("H000002", 20240110, "S000003", "M000003", u8"馬主Ａ")});
        // H3 has no horse record: no sire.
        add(s, 8,
            {runner("20240106", 1, "H000001", 20240107, "r"), runner("20240106", 1, "H000002", 20240107, "r"),
             runner("20240106", 1, "H000003", 20240107, "r")});
        add(s, 12, {carded("H000001", 20240105), carded("H000002", 20240105), carded("H000003", 20240105)});
        add(s, 15, {nominated("H000001", 101), nominated("H000002", 102)});
        // Older: kept; then a file that changes H2 and adds H4 and fails.
        add(s, 0, {bred("H000001", 20240105, "S000009", "M000009", u8"馬主Ｂ")});
        std::string bad = recwriter::join({bred("H000002", 20240112, "S000008", "M000003", u8"馬主Ｃ"),
                                           bred("H000004", 20240112, "S000008", "M000004", u8"馬主Ｃ")});
        bad[5166 * 2 - 1] = 'x';
        s.push_back({0, bad, -1});
        add(s, 8, {runner("20240113", 2, "H000002", 20240114, "r"), runner("20240113", 2, "H000004", 20240114, "r")});
        // H4 after the failed file: new again, with the owner it brought.
        add(s, 0, {bred("H000004", 20240115, "S000005", "M000004", u8"馬主Ｃ")});
        add(s, 8, {runner("20240120", 3, "H000004", 20240121, "r")});
        return s;
    }
};

TEST_F(HorseRowsOfABatch, LeaveWhatFileByFileLeaves) {
    expect_same_roads(
        {"ZQHORSE", "ZQHORSEFM", "ZQHMLIST", "ZQBANUSILIST", "ZQSEISANLIST", "ZQSEI2", "ZQDEN2", "ZQTOK2"});

    // What the steps leave, worked out by hand.
    using R = std::vector<std::optional<std::string>>;
    EXPECT_EQ(query("select UMACD, SYUBOCD, MCODE, MKDATE from ZQHORSE order by rowid"),
              (std::vector<R>{{"H000001", "S000002", "M000002", "20240110"},
                              {"H000002", "S000003", "M000003", "20240110"},
                              {"H000004", "S000005", "M000004", "20240115"}}));
    EXPECT_EQ(
        query("select UMACD, SYUBOCD, MCODE from ZQHORSEFM order by rowid"),
        (std::vector<R>{
            {"H000001", "S000002", "M000002"}, {"H000002", "S000003", "M000003"}, {"H000004", "S000005", "M000004"}}));
    EXPECT_EQ(query("select RACECD, UMACD, SYUBOCD from ZQSEI2 order by rowid"),
              (std::vector<R>{{"062024010601", "H000001", "S000002"},
                              {"062024010601", "H000002", "S000003"},
                              {"062024010601", "H000003", std::nullopt},
                              {"062024011302", "H000002", "S000003"},
                              {"062024011302", "H000004", std::nullopt},
                              {"062024012003", "H000004", "S000005"}}));
    EXPECT_EQ(query("select UMACD, SYUBOCD from ZQDEN2 order by rowid"),
              (std::vector<R>{{"H000001", "S000002"}, {"H000002", "S000003"}, {"H000003", std::nullopt}}));
    EXPECT_EQ(query("select UMACD, SYUBOCD from ZQTOK2 order by rowid"),
              (std::vector<R>{{"H000001", "S000002"}, {"H000002", "S000003"}}));
    EXPECT_EQ(query("select UMACD from ZQHMLIST order by rowid"),
              (std::vector<R>{{"M000001"}, {"M000002"}, {"M000003"}, {"M000004"}}));
    EXPECT_EQ(count("ZQBANUSILIST"), 2);  // Ａ, and Ｃ once: the failed file's went with it
}
