// A registration whose power is cut, and one whose batch reached one of its
// two databases only. The download program's run (the step peer, a process
// of its own) registers a sample season's archives (the masters and two
// race weekends) in one batch; the main database and the prediction
// database each commit their part of it. The power is cut on a loop
// device's disk at the moments the two commits reach the disk
// (power_cut.h), or one database is put back as it was before the batch;
// then the program starts as the user starts it next and registers. Every
// table of both databases holds the rows of a clean run of the same
// archives, counted by plain SQL, and every archive is moved to the save
// folder with no record of it left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "power_cut.h"
#include "scratch.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace {

// --- what the databases hold ------------------------------------------------------

using Counts = std::map<std::string, long long>;

// The rows of every table of a database file, by plain SQL.
Counts counts(const fs::path& db) {
    Counts out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db;
        sqlite3_close(h);
        return out;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' order by name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& t : tables) {
        const std::string sql = "select count(*) from \"" + t + "\"";
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        if (sqlite3_step(st) == SQLITE_ROW) out[t] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

std::string shown(const Counts& c) {
    std::string s;
    for (const auto& [t, n] : c) s += t + "=" + std::to_string(n) + " ";
    return s;
}

// Lines of a run's output that are exactly line.
int count_lines(const std::string& out, const std::string& line) {
    int n = 0;
    const std::string all = "\n" + out;
    for (size_t at = 0; (at = all.find("\n" + line + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// --- a user's folder and the program's runs ---------------------------------------

fs::path peer_program() { return fs::path(TURFORA_BINARY_DIR) / "bin" / "tffetch_step_peer"; }

// The folders of the program for one user: the program folder (the build's
// programs), the data, database, download, save and settings folders under
// root; the runtime and temporary folders, which a power cut empties
// (tmpfs), apart.
class UserFolder {
public:
    UserFolder(fs::path root, fs::path apart, const std::vector<std::string>& archives, const fs::path& from)
        : root_(std::move(root)), apart_(std::move(apart)), archives_(archives) {
        fs::create_directories(root_ / "bin");
        for (const auto& e : fs::directory_iterator(fs::path(TURFORA_BINARY_DIR) / "bin"))
            fs::create_symlink(e.path(), root_ / "bin" / e.path().filename());
        for (const char* d : {"data", "lzh", "config"}) fs::create_directories(root_ / d);
        for (const std::string& a : archives_) fs::copy_file(from / a, root_ / "lzh" / a);
    }
    const fs::path& root() const { return root_; }
    fs::path main_db() const { return root_ / "dbf" / "zq3db.mdb"; }
    fs::path pred_db() const { return root_ / "dbf" / "khsdb3.mdb"; }

    // The registration command on every archive of the download folder, in
    // a batch for them all, with extra settings; its output apart.
    std::unique_ptr<testsupport::FrozenProgram> run(const std::string& name, std::vector<std::string> env) {
        std::vector<std::string> args{peer_program().string(), "register", win::from_fs_path(root_ / "data") + "/"};
        for (const std::string& a : archives_) args.push_back("move:" + win::from_fs_path(root_ / "lzh" / a));
        for (const char* d : {"run", "tmp"}) fs::create_directories(apart_ / name / d);
        env.push_back("TURFORA_PROGRAM_DIR=" + (root_ / "bin").string());
        env.push_back("TURFORA_CONFIG_HOME=" + (root_ / "config").string());
        env.push_back("TURFORA_RUNTIME_DIR=" + (apart_ / name / "run").string());
        env.push_back("TMPDIR=" + (apart_ / name / "tmp").string());
        env.push_back("TFFETCH_PEER_BATCH_SECONDS=1000");
        return std::make_unique<testsupport::FrozenProgram>(args, env, apart_ / (name + ".txt"));
    }
    // A run to its end: its output.
    std::string run_through(const std::string& name) {
        auto p = run(name, {});
        EXPECT_TRUE(p->finish()) << name << "\n" << win::cp932_to_utf8(p->output());
        return p->output();
    }

private:
    fs::path root_, apart_;
    std::vector<std::string> archives_;
};

// The archives of a small season (the masters and two weekends at one
// course), made for the test, and a clean run's counts of them.
class RegistrationCut : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("regcut-") + info->test_suite_name() + "-" + info->name();
        dir_ = testsupport::scratch_dir(name);
        tfworld::Options o;
        o.seed = 3;
        o.weekends = 2;
        o.places = 1;
        const tfworld::Manifest m = tfworld::write_archives(tfworld::generate(o), dir_ / "archives");
        for (const auto& a : m.archives) archives_.push_back(a.file);
        std::sort(archives_.begin(), archives_.end());
        ASSERT_GE(archives_.size(), 3u);
        UserFolder clean(dir_ / "clean", dir_ / "clean-apart", archives_, dir_ / "archives");
        const std::string out = clean.run_through("run");
        ASSERT_NE(out.find("result " + std::to_string(archives_.size())), std::string::npos) << win::cp932_to_utf8(out);
        clean_main_ = counts(clean.main_db());
        clean_pred_ = counts(clean.pred_db());
        ASSERT_GT(clean_pred_["ZQSEIY"], 0);
        ASSERT_GT(clean_main_["ZQSEI2"], 0);
        ASSERT_EQ(clean_main_["ZQREGARC"], 0);
    }

    // What the folder holds after the next run: every table of both
    // databases as the clean run left it, every archive in the save folder,
    // nothing said failed.
    void expect_whole(const UserFolder& f, const std::string& next) {
        EXPECT_EQ(next.find("失敗"), std::string::npos) << win::cp932_to_utf8(next);
        const Counts main = counts(f.main_db()), pred = counts(f.pred_db());
        EXPECT_EQ(main, clean_main_) << "main: " << shown(main) << "\nclean: " << shown(clean_main_) << "\n"
                                     << win::cp932_to_utf8(next);
        EXPECT_EQ(pred, clean_pred_) << "prediction: " << shown(pred) << "\nclean: " << shown(clean_pred_) << "\n"
                                     << win::cp932_to_utf8(next);
        EXPECT_EQ(files_in(f.root() / "lzhback"), archives_);
        EXPECT_TRUE(files_in(f.root() / "lzh").empty());
    }
    std::string done_line(const std::string& archive) const { return "ファイル " + archive + " の登録が終了しました。"; }
    std::string begun_line(const std::string& archive) const { return "ファイル " + archive + " の登録を開始します。"; }

    fs::path dir_;
    std::vector<std::string> archives_;
    Counts clean_main_, clean_pred_;
};

// --- the power cut ------------------------------------------------------------------

struct CutCase {
    const char* name;
    int sync;               // the cut comes just before this sync of a log of the batch's end; 0: once the
                            // batch ended, or, without batches, once the last archive was registered
    bool main_written_back;  // the kernel wrote the main database's log back by itself before the cut
    int again;              // the next run registers the batch again (1), settles it (0), either (-1: the
                            // kernel may have written more back)
    bool batches = true;    // false: every file a transaction of its own
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PowerCutDuringTheBatchsEnd : public RegistrationCut, public ::testing::WithParamInterface<CutCase> {
protected:
    void SetUp() override {
        if (std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
        RegistrationCut::SetUp();
    }
};

TEST_P(PowerCutDuringTheBatchsEnd, TheNextRunLeavesWhatACleanRunLeaves) {
    const CutCase& c = GetParam();
    testsupport::PowerCutDisk disk(dir_ / "disk", 128);
    ASSERT_TRUE(disk.ok()) << disk.error();
    UserFolder user(disk.folder() / "user", dir_ / "apart", archives_, dir_ / "archives");
    ASSERT_TRUE(disk.sync_all());
    {
        std::vector<std::string> stop{"TFFETCH_STOP_AT=batch-committed"};
        if (c.sync > 0) {
            stop = {"TFFETCH_PEER_STOP_AT_LOG_SYNC=" + std::to_string(c.sync) + ":" + done_line(archives_.back())};
        } else if (!c.batches) {
            stop = {"TFFETCH_PEER_NO_BATCHES=1", "TFFETCH_STOP_AT=archive-registered:" + archives_.back()};
        }
        auto first = user.run("first", stop);
        ASSERT_TRUE(first->stopped()) << win::cp932_to_utf8(first->output());
        EXPECT_EQ(count_lines(first->output(), done_line(archives_.back())), 1);
        if (c.main_written_back) {
            EXPECT_TRUE(disk.write_back(fs::path(user.main_db()).concat("-wal")));
        }
        const std::string fsck = disk.cut([&] { first->kill(); });
        ASSERT_TRUE(disk.ok()) << disk.error() << "\n" << fsck;
    }
    // Cut before anything was moved.
    EXPECT_EQ(files_in(user.root() / "lzh"), archives_);
    EXPECT_TRUE(files_in(user.root() / "lzhback").empty());
    const std::string next = user.run_through("next");
    expect_whole(user, next);
    for (const std::string& a : archives_) {
        const int begun = count_lines(next, begun_line(a));
        const int before = count_lines(next, "ファイル " + a + " は以前の登録で登録済みのため、登録しません。");
        EXPECT_EQ(begun + before, 1) << a << "\n" << win::cp932_to_utf8(next);
        if (c.again >= 0) {
            EXPECT_EQ(begun, c.again) << a << "\n" << win::cp932_to_utf8(next);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    At, PowerCutDuringTheBatchsEnd,
    ::testing::Values(CutCase{"BetweenTheTwoLogsSyncs", 2, false, -1},
                      CutCase{"BeforeTheFirstSyncWithTheMainLogWrittenBack", 1, true, 1},
                      CutCase{"OnceBothAreSynced", 0, false, 0},
                      CutCase{"WithoutBatchesWithTheMainLogWrittenBack", 0, true, 0, false}),
    [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

// --- a log that cannot reach the disk ------------------------------------------------

// The prediction database's log cannot be put on the disk as the batch
// ends (the disk refuses the sync): the main database does not commit its
// part, every archive of the batch is said taken back and stays in the
// download folder, and the next run registers them.
TEST_F(RegistrationCut, APredictionLogThatCannotReachTheDiskTakesTheBatchBack) {
    UserFolder user(dir_ / "user", dir_ / "apart", archives_, dir_ / "archives");
    auto first = user.run("first", {"TFFETCH_PEER_FAIL_LOG_SYNC=khsdb3.mdb:" + done_line(archives_.back())});
    ASSERT_TRUE(first->finish()) << win::cp932_to_utf8(first->output());
    const std::string said = first->output();
    for (const std::string& a : archives_)
        EXPECT_EQ(count_lines(said, "データベースへの書き込みを確定できなかったため、ファイル " + a +
                                        " の登録を取り消しました。[code=1011]"),
                  1)
            << a << "\n" << win::cp932_to_utf8(said);
    EXPECT_EQ(counts(user.main_db())["ZQREGARC"], 0);
    EXPECT_EQ(counts(user.main_db())["ZQSEI2"], 0);
    EXPECT_EQ(files_in(user.root() / "lzh"), archives_);

    const std::string next = user.run_through("next");
    expect_whole(user, next);
    for (const std::string& a : archives_) EXPECT_EQ(count_lines(next, done_line(a)), 1) << a;
}

// The main database's log cannot be put on the disk as the batch ends (the
// disk refuses the sync): the batch is committed, but a power cut could
// still take it, so nothing is moved and no archive is taken for
// registered; each is said so. The next run settles them by their records
// as after a run killed once it had committed, without registering them
// again.
TEST_F(RegistrationCut, AMainLogThatCannotReachTheDiskMovesNothing) {
    UserFolder user(dir_ / "user", dir_ / "apart", archives_, dir_ / "archives");
    auto first = user.run("first", {"TFFETCH_PEER_FAIL_LOG_SYNC=zq3db.mdb:" + done_line(archives_.back())});
    ASSERT_TRUE(first->finish()) << win::cp932_to_utf8(first->output());
    const std::string said = first->output();
    for (const std::string& a : archives_)
        EXPECT_EQ(count_lines(said, "データベースへの書き込みをディスクに保存できなかったため、ファイル " + a +
                                        " はまだ登録済みとして扱いません。次の登録で確かめます。[code=1011]"),
                  1)
            << a << "\n" << win::cp932_to_utf8(said);
    EXPECT_EQ(count_lines(said, "登録ﾌｧｲﾙを移動しています。"), 0) << win::cp932_to_utf8(said);
    EXPECT_NE(said.find("result 0"), std::string::npos) << win::cp932_to_utf8(said);
    EXPECT_EQ(files_in(user.root() / "lzh"), archives_);
    EXPECT_TRUE(files_in(user.root() / "lzhback").empty());
    EXPECT_EQ(counts(user.main_db())["ZQREGARC"], static_cast<long long>(archives_.size()));
    EXPECT_EQ(counts(user.main_db())["ZQSEI2"], clean_main_["ZQSEI2"]);

    const std::string next = user.run_through("next");
    expect_whole(user, next);
    for (const std::string& a : archives_) {
        EXPECT_EQ(count_lines(next, begun_line(a)), 0) << a << "\n" << win::cp932_to_utf8(next);
        EXPECT_EQ(count_lines(next, "ファイル " + a + " は以前の登録で登録済みのため、登録しません。"), 1)
            << a << "\n" << win::cp932_to_utf8(next);
    }
}

// --- one database only ----------------------------------------------------------------

// The batch committed in both databases (the run killed before it moved
// anything), then one of the two put back as it was before the run: a
// batch that reached the other only.
struct OneCase {
    const char* name;
    bool main_kept;  // the main database holds the batch (the prediction database put back), or the other way
    bool unreadable_once = false;  // the next run cannot unpack the archives; the one after can
};

// The archive's bytes past its first member's head spoilt, or put back, in
// place, its size and last change kept: the same file to the run, which
// cannot unpack it.
void spoil(const fs::path& archive, std::string& kept) {
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
    kept.assign(4096, '\0');
    f.seekg(256);
    f.read(kept.data(), static_cast<std::streamsize>(kept.size()));
    f.seekp(256);
    f.write(std::string(kept.size(), '\x55').data(), static_cast<std::streamsize>(kept.size()));
    f.close();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
}
void mend(const fs::path& archive, const std::string& kept) {
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(256);
    f.write(kept.data(), static_cast<std::streamsize>(kept.size()));
    f.close();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
}

void PrintTo(const OneCase& c, std::ostream* os) { *os << c.name; }

class ABatchInOneDatabaseOnly : public RegistrationCut, public ::testing::WithParamInterface<OneCase> {};

TEST_P(ABatchInOneDatabaseOnly, IsFinishedByTheNextRun) {
    const OneCase& c = GetParam();
    UserFolder user(dir_ / "user", dir_ / "apart", archives_, dir_ / "archives");
    {
        testsupport::FrozenProgram make({peer_program().string(), "make", win::from_fs_path(user.main_db()),
                                         win::from_fs_path(user.pred_db())},
                                        {}, dir_ / "make.txt");
        ASSERT_TRUE(make.finish()) << make.output();
    }
    const fs::path put_back = c.main_kept ? user.pred_db() : user.main_db();
    fs::copy_file(put_back, dir_ / "before.mdb");
    {
        auto first = user.run("first", {"TFFETCH_STOP_AT=batch-committed"});
        ASSERT_TRUE(first->stopped()) << win::cp932_to_utf8(first->output());
        first->kill();
    }
    for (const char* log : {"-wal", "-shm"}) fs::remove(fs::path(put_back).concat(log));
    fs::copy_file(dir_ / "before.mdb", put_back, fs::copy_options::overwrite_existing);

    if (c.unreadable_once) {
        // The prediction rows cannot be fed again: the records and the
        // archives stay for the next run, each said.
        std::vector<std::string> kept(archives_.size());
        for (size_t i = 0; i < archives_.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(spoil(user.root() / "lzh" / archives_[i], kept[i]));
        auto failing = user.run("failing", {});
        ASSERT_TRUE(failing->finish()) << win::cp932_to_utf8(failing->output());
        for (size_t i = 0; i < archives_.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(mend(user.root() / "lzh" / archives_[i], kept[i]));
        const std::string said = failing->output();
        for (const std::string& a : archives_)
            EXPECT_EQ(count_lines(said, "ファイル " + a + " の予想用データを登録し直せませんでした。次の登録で登録し直します。"), 1)
                << a << "\n" << win::cp932_to_utf8(said);
        EXPECT_EQ(counts(user.main_db())["ZQREGARC"], static_cast<long long>(archives_.size()));
        EXPECT_EQ(counts(user.pred_db())["ZQSEIY"], 0);
        EXPECT_EQ(files_in(user.root() / "lzh"), archives_);
    }
    const std::string next = user.run_through("next");
    expect_whole(user, next);
    for (const std::string& a : archives_) {
        if (c.main_kept) {
            // Not registered again: only its prediction data.
            EXPECT_EQ(count_lines(next, begun_line(a)), 0) << a << "\n" << win::cp932_to_utf8(next);
            EXPECT_EQ(count_lines(next, "ファイル " + a +
                                            " は以前の登録で登録済みですが、予想用データベースに登録されていないため、"
                                            "予想用データを登録し直します。"),
                      1)
                << a << "\n" << win::cp932_to_utf8(next);
        } else {
            // Registered again, as never registered.
            EXPECT_EQ(count_lines(next, done_line(a)), 1) << a << "\n" << win::cp932_to_utf8(next);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kept, ABatchInOneDatabaseOnly,
                         ::testing::Values(OneCase{"InTheMainDatabase", true},
                                           OneCase{"InTheMainDatabaseFedOnlyByTheRunAfter", true, true},
                                           OneCase{"InThePredictionDatabase", false}),
                         [](const ::testing::TestParamInfo<OneCase>& i) { return std::string(i.param.name); });

}  // namespace
