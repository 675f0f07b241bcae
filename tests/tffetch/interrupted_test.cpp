// Runs killed half way, for real: a peer process (tffetch_step_peer) runs a
// step of the program and stops itself at the point named by
// TFFETCH_STOP_AT, where the test kills it (SIGKILL); then the program
// starts as the user would start it next. A restore interrupted after the
// main database stepped aside is finished; databases whose making was
// killed, or that have no table, are made again; the scratch folders of
// dead runs go and those of a live run stay, as do the user's folders of
// the same names. Also a restore on a full disk, and the download folder
// swapped for a link as an archive moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "maint_fixture.h"
#include "real_boxes.h"
#include "lha/archive.h"
#include "recwriter.h"
#include "file_bytes.h"
#include "power_cut.h"
#include "storage_fault.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "traced_child.h"
#include "ui/controls.h"
#include "win/msgbox.h"
#include "win/text.h"

extern char** environ;

namespace {

using namespace fetchtest;

// --- the peer -----------------------------------------------------------------

class Peer {
public:
    // The step peer with these arguments and extra "NAME=value" settings.
    Peer(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> all{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tffetch_step_peer").string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) vars.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Peer() {
        if (pid_ > 0) kill();
        if (out_ >= 0) ::close(out_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Waits until the peer has stopped itself at its step (false when it
    // ended without reaching it).
    bool stopped() {
        int st = 0;
        return ::waitpid(pid_, &st, WUNTRACED) == pid_ && WIFSTOPPED(st);
    }
    // Lets a stopped peer go on.
    void resume() { ::kill(pid_, SIGCONT); }
    pid_t pid() const { return pid_; }
    // The next line it prints (without its line end); "" at its end.
    std::string line() {
        std::string l;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') l += c;
        return l;
    }
    // Kills it where it is, as a crash or the user's kill would.
    void kill() {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    // What it printed before it was killed.
    std::string said() {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        return text;
    }
    // Its output once it ended by itself, and that it ended with 0.
    std::string finish() {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        int st = 0;
        EXPECT_EQ(::waitpid(pid_, &st, 0), pid_);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        pid_ = -1;
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// --- databases ------------------------------------------------------------------

class Interrupted : public ::testing::Test {
protected:
    // The names in a folder (the download or the save folder), sorted.
    std::vector<std::string> files_in(const fs::path& dir) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    void make_folder(const std::string& name) {
        folder = std::make_unique<FetchFolder>(name);
        fs::create_directories(folder->root / "tmp");
        setenv("TMPDIR", (folder->root / "tmp").c_str(), 1);
    }
    void TearDown() override {
        program.reset();
        folder.reset();
    }
    fs::path dbf() const { return folder->root / "dbf"; }
    fs::path main_db() const { return dbf() / "zq3db.mdb"; }
    fs::path pred_db() const { return dbf() / "khsdb3.mdb"; }
    std::string sys(const fs::path& p) const { return win::from_fs_path(p); }
    // The database folder as the program names it.
    std::string dbf_folder() const { return sys(dbf()) + "/"; }
    // Everything in the database folder.
    std::vector<std::string> dbf_entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dbf())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool start() {
        program = std::make_unique<tffetch::FetchProgram>();
        bool ok = program->start(guitest::app());
        guitest::app().process_events();
        return ok;
    }
    std::vector<std::string> lines() { return message_lines(*program->frame()); }

    std::unique_ptr<FetchFolder> folder;
    std::unique_ptr<tffetch::FetchProgram> program;
};

// --- restore --------------------------------------------------------------------

struct RestoreCase {
    const char* name;
    const char* stop_at;  // where the restore is killed
    bool finished;        // the next start finishes it
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// The start's lines of a restore it finished, or could not finish.
constexpr const char* restore_finished = "前回中断されたリストア（%s）を完了しました。";
constexpr const char* restore_unfinished = "前回中断されたリストア（%s）を完了できませんでした。";

// A text with the archive's path for its %s.
std::string with_archive(const char* text, const std::string& archive) {
    std::string t = text;
    t.replace(t.find("%s"), 2, archive);
    return t;
}

class Restore : public Interrupted {
protected:
    // Both databases, a backup holding the day 2008-01-05, then the day
    // replaced by 2009-01-01 in the main database.
    void prepare(const std::string& name) {
        make_folder(name);
        fill();
    }
    // The same in the folder made.
    void fill() {
        ASSERT_EQ(tffetch::make_new_databases(sys(main_db()), sys(pred_db()), {}), 0);
        Raw(main_db()).exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
        archive = sys(dbf() / "zqbk_20080105090000.lzh");
        ASSERT_EQ(tffetch::pack_backup(archive, dbf_folder(), "zq3db.mdb").lines, "");
        Raw later(main_db());
        later.exec("delete from ZQCALENDER");
        later.exec("insert into ZQCALENDER (RDATE,KCNT) values (20090101,1)");
    }
    // A restore killed at the step stop_at; its work folder (empty when
    // it never got there).
    fs::path killed_restore(const std::string& name, const char* stop_at) {
        prepare(name);
        return killed_restore_at(stop_at);
    }
    // The same in the folder made and filled.
    fs::path killed_restore_at(const char* stop_at) {
        Peer p({"restore", archive, dbf_folder()}, {std::string("TFFETCH_STOP_AT=") + stop_at});
        EXPECT_TRUE(p.stopped()) << "the restore never reached " << stop_at;
        p.kill();
        fs::path work;
        for (const auto& d : fs::directory_iterator(dbf()))
            if (d.path().filename().string().rfind(".zqwork-", 0) == 0) work = d.path();
        return work;
    }
    // Which day the main database holds: 2008 restored, 2009 as before.
    int held_day() {
        Raw r(main_db());
        return r.count("select max(RDATE) from ZQCALENDER");
    }
    std::string archive;
};

class InterruptedRestore : public Restore, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(InterruptedRestore, TheNextStartFinishesOrClearsIt) {
    const RestoreCase& c = GetParam();
    prepare(std::string("restore-") + c.name);
    const std::vector<std::string> clean{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"};
    {
        Peer p({"restore", archive, dbf_folder()}, {std::string("TFFETCH_STOP_AT=") + c.stop_at});
        ASSERT_TRUE(p.stopped()) << "the restore never reached " << c.stop_at;
        p.kill();
    }
    // The run's work folder is left behind.
    std::vector<std::string> left = dbf_entries();
    EXPECT_TRUE(
        std::any_of(left.begin(), left.end(), [](const std::string& e) { return e.rfind(".zqwork-", 0) == 0; }));

    ASSERT_TRUE(start());
    // Nothing of the dead run is left, and every database is there.
    EXPECT_EQ(dbf_entries(), clean);
    const std::string said = with_archive(restore_finished, archive);
    if (c.finished) {
        ASSERT_EQ(folder->boxes.size(), 1u);
        EXPECT_EQ(folder->boxes[0].text, said);
        EXPECT_EQ(lines(), (Lines{said}));
        EXPECT_EQ(held_day(), 20080105);
    } else {
        EXPECT_TRUE(folder->boxes.empty());
        EXPECT_TRUE(lines().empty());
        EXPECT_EQ(held_day(), 20090101);
    }
    for (const fs::path& db : {main_db(), pred_db()}) {
        Raw r(db);
        EXPECT_EQ(r.count("select count(*) from sqlite_master where type='table' and name like 'ZQ%'") > 0, true) << db;
        EXPECT_EQ(r.count("pragma quick_check"), 0) << db;  // "ok" reads as 0
    }
}

INSTANTIATE_TEST_SUITE_P(At, InterruptedRestore,
                         ::testing::Values(RestoreCase{"Unpacked", "restore-unpacked", false},
                                           RestoreCase{"FirstAside", "restore-aside:khsdb3.mdb", true},
                                           RestoreCase{"MainAside", "restore-aside:zq3db.mdb", true},
                                           RestoreCase{"AllReplaced", "restore-replaced:zq3db.mdb", true}),
                         [](const ::testing::TestParamInfo<RestoreCase>& i) { return std::string(i.param.name); });

TEST_F(Restore, ADatabaseInUseEndsTheStartAndTheRestoreIsFinishedOnceItIsFree) {
    prepare("restore-in-use");
    {
        Peer p({"restore", archive, dbf_folder()}, {"TFFETCH_STOP_AT=restore-aside:khsdb3.mdb"});
        ASSERT_TRUE(p.stopped());
        p.kill();
    }
    ASSERT_FALSE(fs::exists(pred_db()));
    auto holder = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tffetch_db_peer").string()});
    holder->write_line("open " + sys(main_db()));
    ASSERT_EQ(holder->read_line(), "= 1");

    EXPECT_FALSE(start());
    EXPECT_EQ(program->frame(), nullptr);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text,
              with_archive(restore_unfinished, archive) +
                  "\nデータベースが使用中です。使っているプログラムを終了してから、もう一度起動してください。");
    // Nothing was touched: the main database is the holder's, the work
    // folder waits for the next start.
    EXPECT_FALSE(fs::exists(pred_db()));
    holder.reset();
    EXPECT_EQ(held_day(), 20090101);

    // The next start's step, now that nobody holds a database.
    std::vector<std::string> said;
    EXPECT_TRUE(tffetch::recover_database_folder(dbf_folder(), said));
    EXPECT_EQ(said, (Lines{with_archive(restore_finished, archive)}));
    EXPECT_EQ(held_day(), 20080105);
    EXPECT_TRUE(fs::exists(pred_db()));
    EXPECT_EQ(dbf_entries(), (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
}

// An interrupted restore is said finished only once the names it put in
// place are on the disk: the disk (an ext4 of the test's own) shut down,
// as a disk torn out, the moment the last restored file took its name and
// before the database folder was synced. The start says it could not
// finish it, and why, a line each, and ends. (It said it was finished,
// though a power cut then could have left the main database missing.)
TEST_F(Restore, AFinishIsSaidOnlyOnceTheDatabaseFolderIsOnTheDisk) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    make_folder("restore-finish-refused");
    testsupport::PowerCutDisk disk(dbf(), 64);
    ASSERT_TRUE(disk.ok()) << disk.error();
    fill();
    // The prediction database replaced, the main one stepped aside: one
    // file left to put in place.
    const fs::path work = killed_restore_at("restore-aside:zq3db.mdb");
    ASSERT_FALSE(work.empty());
    ASSERT_FALSE(fs::exists(main_db()));
    const Lines want{with_archive(restore_unfinished, archive),
                     sys(dbf()) + " の読み書きでエラーが発生しました。",
                     "ディスクの状態と空き容量を確かめてから、もう一度実行してください。"};
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            Lines said;
            const bool go_on = tffetch::recover_database_folder(dbf_folder(), said);
            if (!said.empty() && said[0] == with_archive(restore_finished, archive)) return 1;
            return !go_on && said == want ? 0 : 2;
        },
        testsupport::rename_calls(), [&] { EXPECT_TRUE(testsupport::shut_down_file_system(dbf().string())); });
    ASSERT_EQ(end.error, "");
    EXPECT_TRUE(end.acted) << "the main database never took its name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: said finished; 2: not said why it could not be";
}

// The file format's own word for the journal mode: bytes 18 and 19 of the
// header are 2 in write-ahead mode, 1 in rollback-journal mode.
int header_mode(const fs::path& db) {
    std::ifstream in(db, std::ios::binary);
    char head[20] = {};
    in.read(head, sizeof head);
    return head[18] == head[19] ? head[18] : -1;
}

// A finish refused at its second database (another program holds it)
// leaves the first one it had taken as it found it, in write-ahead mode:
// the dead run had stepped the prediction database aside, and the user put
// it back, and opened it, before the next start.
TEST_F(Restore, AFinishRefusedLeavesTheDatabasesItTookAsTheyWere) {
    const fs::path work = killed_restore("restore-refused-mode", "restore-aside:khsdb3.mdb");
    ASSERT_FALSE(work.empty());
    fs::rename(work / "khsdb3.mdb.old", pred_db());
    // As the programs keep it (the dead run had it in rollback mode).
    Raw(pred_db()).exec("PRAGMA journal_mode=WAL");
    ASSERT_EQ(header_mode(pred_db()), 2);
    auto holder = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tffetch_db_peer").string()});
    holder->write_line("open " + sys(main_db()));
    ASSERT_EQ(holder->read_line(), "= 1");

    std::vector<std::string> said;
    EXPECT_FALSE(tffetch::recover_database_folder(dbf_folder(), said));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "データベースが使用中です。使っているプログラムを終了してから、もう一度起動してください。");
    EXPECT_EQ(header_mode(pred_db()), 2) << "the prediction database is back in write-ahead mode";
    EXPECT_TRUE(fs::exists(work / "khsdb3.mdb")) << "the restore waits for the next start";
}

// The mark of a killed restore's work folder as it may be found at the next
// start: written by a run whose file system had another device number (the
// same file system mounted again from another loop device, a disk in
// another port), emptied by a power cut, or gone.
struct LostMarkCase {
    const char* name;
    std::function<std::string(const fs::path& work)> mark;  // its text, or no mark when it answers "-"
};

void PrintTo(const LostMarkCase& c, std::ostream* os) { *os << c.name; }

class RestoreWithoutItsMark : public Restore, public ::testing::WithParamInterface<LostMarkCase> {
protected:
    // A restore killed with the main database stepped aside.
    fs::path killed_restore(const std::string& name) { return Restore::killed_restore(name, "restore-aside:zq3db.mdb"); }
    void set_mark(const fs::path& work, const std::string& text) {
        fs::remove(work / ".tffetch-run");
        if (text != "-") std::ofstream(work / ".tffetch-run", std::ios::binary) << text;
    }
};

// Whatever its mark says, the list proves the folder a restore's: the
// restore is finished and the folder goes.
TEST_P(RestoreWithoutItsMark, IsFinishedAtTheNextStart) {
    const LostMarkCase& c = GetParam();
    const fs::path work = killed_restore(std::string("restore-mark-") + c.name);
    ASSERT_FALSE(work.empty());
    ASSERT_FALSE(fs::exists(main_db()));
    set_mark(work, c.mark(work));

    ASSERT_TRUE(start());
    const std::string said = with_archive(restore_finished, archive);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, said);
    EXPECT_EQ(lines(), (Lines{said}));
    EXPECT_EQ(dbf_entries(), (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
    EXPECT_EQ(held_day(), 20080105);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, RestoreWithoutItsMark,
    ::testing::Values(
        // The text an earlier run wrote: the folder's device and inode, the
        // device now one more.
        LostMarkCase{"AnotherDevice",
                     [](const fs::path& work) {
                         struct stat st {};
                         ::stat(work.c_str(), &st);
                         return "turfora: a scratch folder of a run of tffetch\n" +
                                std::to_string(static_cast<unsigned long long>(st.st_dev) + 1) + " " +
                                std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n";
                     }},
        LostMarkCase{"Empty", [](const fs::path&) { return std::string(); }},
        LostMarkCase{"Gone", [](const fs::path&) { return std::string("-"); }}),
    [](const ::testing::TestParamInfo<LostMarkCase>& i) { return std::string(i.param.name); });

// A mark proves its folder by what a remount keeps and a new folder given
// the same inode has not: its text names the folder's birth time and the
// kernel's handle of it (its inode's generation in it), no device; a copy
// of one folder's mark in another proves nothing (ADeadRunsFolderWhoseMark...,
// AMarkKeptFromAFolderLongGone...).
// The kernel's handle of a file or folder as a mark names it: "h", its
// type, ".", its bytes in hex; "" when there is none.
std::string handle_word(const fs::path& p) {
    struct {
        struct file_handle head;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle{};
    handle.head.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(AT_FDCWD, p.c_str(), &handle.head, &mount, 0) != 0) return {};
    std::string out = "h" + std::to_string(handle.head.handle_type) + ".";
    char hex[4];
    for (unsigned i = 0; i < handle.head.handle_bytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", handle.bytes[i]);
        out += hex;
    }
    return out;
}

TEST_F(RestoreWithoutItsMark, TheMarkNamesTheFolderByItsBirthTimeAndHandle) {
    const fs::path work = killed_restore("restore-mark-text");
    ASSERT_FALSE(work.empty());
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, work.c_str(), 0, STATX_BTIME, &sx), 0);
    ASSERT_TRUE(sx.stx_mask & STATX_BTIME) << "the scratch folders' file system keeps birth times";
    const std::string handle = handle_word(work);
    ASSERT_FALSE(handle.empty());
    char born[48];
    std::snprintf(born, sizeof born, "b%lld.%09u-", static_cast<long long>(sx.stx_btime.tv_sec),
                  static_cast<unsigned>(sx.stx_btime.tv_nsec));
    EXPECT_EQ(testsupport::read_file(work / ".tffetch-run"),
              std::string("turfora: a scratch folder of a run of tffetch\n") + born + handle + "\n");
}

// A work folder that proves nothing (its list and its mark lost) holding
// the main database's old file: the start says where the database is and
// ends; no empty database is made in its place. Once the user has put the
// file back, the next start goes on and the folder stays, as the user's would.
TEST_F(RestoreWithoutItsMark, TheMainDatabaseLeftInAWorkFolderIsSaidAndNoEmptyOneMade) {
    const fs::path work = killed_restore("restore-main-aside");
    ASSERT_FALSE(work.empty());
    fs::remove(work / "restore.lst");
    set_mark(work, "");
    const Lines left = dbf_entries();

    {
        // The box as the user sees it (artefacts/fetch/).
        guitest::app();
        RealBoxes boxes("database-left-aside");
        EXPECT_FALSE(start());
        EXPECT_EQ(program->frame(), nullptr);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "データベース " + sys(main_db()) +
                                          " がありません。作業フォルダに残っている " +
                                          sys(work / "zq3db.mdb.old") +
                                          " を元の場所に戻してから、もう一度起動してください。");
        EXPECT_EQ(boxes.seen[0].flags, win::mb_iconwarning);
    }
    EXPECT_EQ(dbf_entries(), left);
    EXPECT_FALSE(fs::exists(main_db()));
    EXPECT_TRUE(fs::exists(work / "zq3db.mdb.old"));

    fs::rename(work / "zq3db.mdb.old", main_db());
    folder->boxes.clear();
    program.reset();
    ASSERT_TRUE(start());
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(held_day(), 20090101);
    EXPECT_TRUE(fs::exists(work));
}

TEST_F(Restore, AFullDiskIsNotTakenForAForeignArchive) {
    prepare("restore-full");
    const std::vector<std::string> before = dbf_entries();
    ino_t main_inode = inode(sys(main_db()));
    // The main database is far larger than 16 KiB: the unpacking meets the
    // limit (EFBIG, as a full disk refuses). The folder's line, the
    // archiver's words indented below it, and the box of a full disk naming
    // the database folder (a line break in it printed as \n).
    {
        Peer p({"restore", archive, dbf_folder()}, {"TFFETCH_PEER_FSIZE=16384"});
        const std::string out = p.finish();
        std::vector<std::string> l;
        for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
            l.push_back(out.substr(at, nl - at));
        ASSERT_EQ(l.size(), 3u) << out;
        EXPECT_EQ(l[0], tffetch::text_restore_unwritable);
        EXPECT_EQ(l[1].rfind("    ", 0), 0u) << l[1];
        EXPECT_EQ(l[2], "[box " + std::to_string(win::mb_iconerror) + "] ディスクの空き容量が不足しているため、" +
                            sys(dbf()) +
                            " に書き込めません。\\n不要なファイルを削除するなどして空き容量を増やしてから、"
                            "もう一度実行してください。");
        EXPECT_EQ(dbf_entries(), before) << "no work folder left";
        EXPECT_EQ(inode(sys(main_db())), main_inode);
        EXPECT_EQ(held_day(), 20090101);
    }
    // The same without a limit.
    Peer p({"restore", archive, dbf_folder()}, {});
    EXPECT_EQ(p.finish(), "\n");
    EXPECT_EQ(dbf_entries(), before) << "no work folder left";
    EXPECT_EQ(held_day(), 20080105);
    EXPECT_STREQ(tffetch::text_restore_unwritable,
                 "データベースフォルダに書き込めないためリストアできません。ディスクの空き容量を確認してください。");
}

// --- new databases ----------------------------------------------------------------

// A horse with one run (race 1 of one Hanshin day), for the prediction feeder.
std::string horse(const char* umacd) {
    recwriter::Record r("horse");
    r.set("UMACD", umacd).set("KBAMEI", "Horse").set("SYUBOCD", "SIRE001").set("MKDATE", 20240105);
    auto run = [&](const char* field, const char* text) { r.set("pastrun", 0, field, text); };
    run("BASYOCD", "06"), run("year", "2023"), run("KAI", "05"), run("KAISAI", "08");
    run("HIRSYO", "C"), run("SHIBADA", "2"), run("BKISYCD", "J0001"), run("BKYUSCD", "S0001");
    run("BYOSO", "Y"), run("ITID4", "4");
    r.set("pastrun", 0, "RACE", 1).set("pastrun", 0, "NEGAHI", 20231224);
    r.set("pastrun", 0, "KYORI", 1200).set("pastrun", 0, "TOSU", 14).set("pastrun", 0, "UMABAN", 7);
    return r.str();
}

struct MakeCase {
    const char* name;
    // What a run before left in the database folder.
    std::function<void(Interrupted&, const fs::path& main, const fs::path& pred)> before;
};

void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

class NewDatabases : public Interrupted, public ::testing::WithParamInterface<MakeCase> {};

TEST_P(NewDatabases, AreMadeWholeBeforeTheFirstArchive) {
    const MakeCase& c = GetParam();
    make_folder(std::string("newdb-") + c.name);
    c.before(*this, main_db(), pred_db());
    std::vector<lha::Entry> e{{"zol_uma.zq3", horse("2019001") + horse("2019002"), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(folder->root / "lzh" / "a.lzh"), e));

    ASSERT_TRUE(start());
    ASSERT_TRUE(guitest::app().run_until([&] { return program->doc()->m_arcCount == 1; }, 10000));
    program->frame()->run_command(tffetch::ID_REGISTER);
    Lines l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "ファイル a.lzh の登録が終了しました。"), l.end());
    for (const std::string& s : l) EXPECT_EQ(s.find("失敗"), std::string::npos) << win::cp932_to_utf8(s);
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / "a.lzh"));
    EXPECT_TRUE(folder->boxes.empty());
    {
        Raw m(main_db());
        EXPECT_EQ(m.count("select count(*) from ZQHORSE"), 2);
        Raw p(pred_db());
        EXPECT_GT(p.count("select count(*) from ZQSEIY"), 0);
    }
    // No half-made file is left under any name.
    for (const std::string& entry : dbf_entries()) EXPECT_EQ(entry.find(".part"), std::string::npos) << entry;
}

INSTANTIATE_TEST_SUITE_P(
    After, NewDatabases,
    ::testing::Values(
        MakeCase{
            "AKilledMaking",
            [](Interrupted&, const fs::path& main, const fs::path& pred) {
                // Killed once the prediction database's file exists and
                // before its tables do.
                Peer p({"make", win::from_fs_path(main), win::from_fs_path(pred)}, {"TFFETCH_STOP_AT=prediction-made"});
                ASSERT_TRUE(p.stopped());
                p.kill();
            }},
        MakeCase{"AnEmptyMainFile",
                 [](Interrupted&, const fs::path& main, const fs::path&) {
                     fs::create_directories(main.parent_path());
                     std::ofstream(main).flush();
                 }},
        MakeCase{"DatabasesWithoutTables",
                 [](Interrupted&, const fs::path& main, const fs::path& pred) {
                     fs::create_directories(main.parent_path());
                     for (const fs::path& p : {main, pred}) {
                         sqlite3* db = nullptr;
                         ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
                         sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=3", nullptr, nullptr, nullptr);
                         sqlite3_close(db);
                     }
                 }}),
    [](const ::testing::TestParamInfo<MakeCase>& i) { return std::string(i.param.name); });

// A new database is said made only once its name is on the disk: the
// disk (an ext4 of the test's own on a loop device) shut down, as a disk
// torn out, the moment the new main database took its name and before its
// folder was synced. Its line says it could not be made. (It said it was
// made, though a power cut then could have taken the name away.)
TEST_F(Interrupted, ANewDatabaseIsSaidMadeOnlyOnceItsFolderIsOnTheDisk) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    make_folder("newdb-folder-refused");
    testsupport::PowerCutDisk disk(dbf(), 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    const std::string made = "データベース " + sys(main_db()) + " を作成しました。";
    const std::string failed = "データベース " + sys(main_db()) + " を作成できませんでした。[code=1004]";
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            Lines said;
            const int rc = tffetch::make_new_databases(sys(main_db()), sys(pred_db()),
                                                       [&](const std::string& l) { said.push_back(l); });
            if (std::find(said.begin(), said.end(), made) != said.end()) return 1;
            return rc == -1 && !said.empty() && said[0] == failed ? 0 : 2;
        },
        testsupport::rename_calls(), [&] { EXPECT_TRUE(testsupport::shut_down_file_system(dbf().string())); });
    ASSERT_EQ(end.error, "");
    EXPECT_TRUE(end.acted) << "the main database never took its name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: said made; 2: not said it could not be made";
}

// --- two registrations at once ------------------------------------------------------

// Two programs registering into one database folder, each coordinating
// through a runtime folder of its own, so that neither finds the other's
// endpoints: the second waits for the first instead of making the same new
// databases over it (both failed), and then both register.
TEST_F(Interrupted, TwoRegistrationsWithDifferentRuntimeFoldersTakeTurns) {
    make_folder("two-runs");
    const std::string data = sys(folder->root / "data") + "/";
    const struct {
        const char* who;
        const char* horse;
    } runs[] = {{"first", "2019001"}, {"second", "2019002"}};
    for (const auto& r : runs) {
        fs::create_directories(folder->root / r.who / "run");
        std::vector<lha::Entry> e{{"zol_uma.zq3", horse(r.horse), 0}};
        ASSERT_TRUE(lha::pack_entries(sys(folder->root / r.who / "x.lzh"), e));
    }
    auto args = [&](const char* who) {
        return std::vector<std::string>{"register", data, sys(folder->root / who / "x.lzh")};
    };
    auto runtime = [&](const char* who) { return "TURFORA_RUNTIME_DIR=" + (folder->root / who / "run").string(); };
    // The first stops once its prediction database's file is made, before
    // that database has its tables.
    Peer first(args("first"), {runtime("first"), "TFFETCH_STOP_AT=prediction-made"});
    ASSERT_TRUE(first.stopped());
    Peer second(args("second"), {runtime("second")});
    EXPECT_EQ(second.line(), "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。");
    first.resume();
    const std::string a = first.finish(), b = second.finish();
    for (const std::string& out : {a, b}) {
        EXPECT_NE(out.find("ファイル x.lzh の登録が終了しました。"), std::string::npos) << win::cp932_to_utf8(out);
        EXPECT_NE(out.find("result 1"), std::string::npos) << win::cp932_to_utf8(out);
        EXPECT_EQ(out.find("失敗"), std::string::npos) << win::cp932_to_utf8(out);
    }
    Raw m(main_db());
    EXPECT_EQ(m.count("select count(*) from ZQHORSE"), 2);
    Raw p(pred_db());
    EXPECT_GT(p.count("select count(*) from ZQSEIY"), 0);
    for (const std::string& entry : dbf_entries()) EXPECT_EQ(entry.find(".part"), std::string::npos) << entry;
}

// Two registrations of one download folder, as two copies of the program
// list it: the second waits for the first, then takes its list again. It
// passes over the archive the first moved to the save folder and the one it
// registered and left where it lay, each with a line in the user's words,
// and registers the archive only it listed.
TEST_F(Interrupted, TheWaitingRegistrationPassesOverWhatTheFirstRegistered) {
    make_folder("two-runs-one-folder");
    const std::string data = sys(folder->root / "data") + "/";
    const fs::path lzh = folder->root / "lzh";
    const struct {
        const char* file;
        const char* horse;
    } archives[] = {{"x.lzh", "2019001"}, {"y.lzh", "2019002"}, {"z.lzh", "2019003"}};
    for (const auto& a : archives) {
        std::vector<lha::Entry> e{{"zol_uma.zq3", horse(a.horse), 0}};
        ASSERT_TRUE(lha::pack_entries(sys(lzh / a.file), e));
    }
    for (const char* who : {"first", "second"}) fs::create_directories(folder->root / who / "run");
    auto runtime = [&](const char* who) { return "TURFORA_RUNTIME_DIR=" + (folder->root / who / "run").string(); };
    const std::string x = "move:" + sys(lzh / "x.lzh"), y = sys(lzh / "y.lzh"), z = "move:" + sys(lzh / "z.lzh");
    // x came from the download folder (it moves), y was chosen (it stays).
    Peer first({"register", data, x, y}, {runtime("first"), "TFFETCH_STOP_AT=prediction-made"});
    ASSERT_TRUE(first.stopped());
    Peer second({"register", data, x, y, z}, {runtime("second")});
    EXPECT_EQ(second.line(), "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。");
    first.resume();
    const std::string a = first.finish(), b = second.finish();
    auto has = [](const std::string& out, const std::string& line) {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has(a, "ファイル x.lzh の登録が終了しました。")) << win::cp932_to_utf8(a);
    EXPECT_TRUE(has(a, "ファイル y.lzh の登録が終了しました。")) << win::cp932_to_utf8(a);
    EXPECT_TRUE(has(a, "result 2")) << win::cp932_to_utf8(a);
    EXPECT_TRUE(has(b, "ファイル x.lzh は他のﾌﾟﾛｸﾞﾗﾑの登録中に移動または削除されたため、登録しません。"))
        << win::cp932_to_utf8(b);
    EXPECT_TRUE(has(b, "ファイル y.lzh は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。")) << win::cp932_to_utf8(b);
    EXPECT_TRUE(has(b, "ファイル z.lzh の登録が終了しました。")) << win::cp932_to_utf8(b);
    EXPECT_TRUE(has(b, "result 1")) << win::cp932_to_utf8(b);
    for (const char* no : {"失敗", "x.lzh の登録を開始", "y.lzh の登録を開始"})
        EXPECT_EQ(b.find(no), std::string::npos) << no << "\n" << win::cp932_to_utf8(b);
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / "x.lzh"));
    EXPECT_TRUE(fs::exists(folder->root / "lzhback" / "z.lzh"));
    EXPECT_TRUE(fs::exists(lzh / "y.lzh"));
    Raw m(main_db());
    EXPECT_EQ(m.count("select count(*) from ZQHORSE"), 3);
}

// --- a run killed between two commits ------------------------------------------

// A run of three archives of the download folder and one the user chose
// elsewhere (x, w, y, z), a batch an archive, killed once y's records are
// written and before they are committed: x and w are committed, y is not,
// z was not begun.
class KilledRun : public Interrupted {
protected:
    void prepare(const std::string& name) {
        make_folder(name);
        fs::create_directories(folder->root / "own");
        for (const auto& [file, code] : {std::pair<fs::path, const char*>{lzh() / "x.lzh", "2019001"},
                                         {own_w(), "2019002"},
                                         {lzh() / "y.lzh", "2019003"},
                                         {lzh() / "z.lzh", "2019004"}}) {
            std::vector<lha::Entry> e{{"zol_uma.zq3", horse(code), 0}};
            ASSERT_TRUE(lha::pack_entries(sys(file), e));
        }
    }
    fs::path lzh() const { return folder->root / "lzh"; }
    fs::path own_w() const { return folder->root / "own" / "w.lzh"; }
    std::vector<std::string> run_args() const {
        return {"register", folder->data(), "move:" + sys(lzh() / "x.lzh"), sys(own_w()),
                "move:" + sys(lzh() / "y.lzh"), "move:" + sys(lzh() / "z.lzh")};
    }
    // A batch an archive: the commit follows each archive.
    static constexpr const char* every_archive = "TFFETCH_PEER_BATCH_SECONDS=0";
    int horses() {
        Raw m(main_db());
        return m.count("select count(*) from ZQHORSE");
    }
    std::string registered_list() const {
        std::ifstream in(dbf() / "registered.lst");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(KilledRun, TheNextRunRegistersOnlyWhatWasNotCommitted) {
    prepare("killed-between-commits");
    {
        Peer p(run_args(), {every_archive, "TFFETCH_STOP_AT=archive-registered:y.lzh"});
        ASSERT_TRUE(p.stopped()) << "the run never registered y";
        p.kill();
    }
    // What was committed went as it commits: x to the save folder, w (left
    // where it lay) into the notes; y and z wait where they were.
    EXPECT_EQ(files_in(folder->root / "lzhback"), (Lines{"x.lzh"}));
    EXPECT_EQ(files_in(lzh()), (Lines{"y.lzh", "z.lzh"}));
    EXPECT_TRUE(fs::exists(own_w()));
    EXPECT_NE(registered_list().find(" " + sys(own_w()) + "\n"), std::string::npos) << registered_list();
    EXPECT_EQ(horses(), 2) << "x's and w's horses; y's went with its batch";

    // The next start lists what waits in the download folder and registers it.
    ASSERT_TRUE(start());
    ASSERT_TRUE(guitest::app().run_until([&] { return program->doc()->m_arcCount == 2; }, 10000));
    program->frame()->run_command(tffetch::ID_REGISTER);
    Lines l = lines();
    for (const char* done : {"ファイル y.lzh の登録が終了しました。", "ファイル z.lzh の登録が終了しました。"})
        EXPECT_NE(std::find(l.begin(), l.end(), done), l.end()) << done;
    for (const std::string& s : l) {
        EXPECT_EQ(s.find("x.lzh"), std::string::npos) << win::cp932_to_utf8(s);
        EXPECT_EQ(s.find("w.lzh"), std::string::npos) << win::cp932_to_utf8(s);
        EXPECT_EQ(s.find("失敗"), std::string::npos) << win::cp932_to_utf8(s);
    }
    EXPECT_EQ(horses(), 4);
    EXPECT_EQ(files_in(folder->root / "lzhback"), (Lines{"x.lzh", "y.lzh", "z.lzh"}));
    EXPECT_TRUE(files_in(lzh()).empty());
}

// A second run waiting for the first when the first is killed: it passes
// over what the first committed (x moved, w registered in place), each
// with its line, and registers y and z.
TEST_F(KilledRun, AWaitingRunPassesOverWhatTheKilledRunCommitted) {
    prepare("killed-while-another-waits");
    for (const char* who : {"first", "second"}) fs::create_directories(folder->root / who / "run");
    auto runtime = [&](const char* who) { return "TURFORA_RUNTIME_DIR=" + (folder->root / who / "run").string(); };
    Peer first(run_args(), {runtime("first"), every_archive, "TFFETCH_STOP_AT=prediction-made,archive-registered:y.lzh"});
    ASSERT_TRUE(first.stopped());
    Peer second(run_args(), {runtime("second"), every_archive});
    EXPECT_EQ(second.line(), "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。");
    first.resume();
    ASSERT_TRUE(first.stopped()) << "the first run never registered y";
    first.kill();
    const std::string b = second.finish();
    auto has = [&](const std::string& line) { return ("\n" + b).find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("ファイル x.lzh は他のﾌﾟﾛｸﾞﾗﾑの登録中に移動または削除されたため、登録しません。"))
        << win::cp932_to_utf8(b);
    EXPECT_TRUE(has("ファイル w.lzh は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。")) << win::cp932_to_utf8(b);
    EXPECT_TRUE(has("ファイル y.lzh の登録が終了しました。")) << win::cp932_to_utf8(b);
    EXPECT_TRUE(has("ファイル z.lzh の登録が終了しました。")) << win::cp932_to_utf8(b);
    EXPECT_TRUE(has("result 2")) << win::cp932_to_utf8(b);
    for (const char* no : {"失敗", "x.lzh の登録を開始", "w.lzh の登録を開始"})
        EXPECT_EQ(b.find(no), std::string::npos) << no << "\n" << win::cp932_to_utf8(b);
    EXPECT_EQ(horses(), 4);
    EXPECT_EQ(files_in(folder->root / "lzhback"), (Lines{"x.lzh", "y.lzh", "z.lzh"}));
}

// --- a run killed while its log is copied into the database -----------------

// Lines of a peer's output that are exactly line.
int count_lines(const std::string& out, const std::string& line) {
    int n = 0;
    const std::string all = "\n" + out;
    for (size_t at = 0; (at = all.find("\n" + line + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
}

struct CheckpointCase {
    const char* name;
    const char* archive;  // the archive whose batch's commit is followed by the checkpoint
    const char* next;     // the archive after it, which the first run does not begin
};

void PrintTo(const CheckpointCase& c, std::ostream* os) { *os << c.name; }

// The moment after a batch commits, when a database's log has grown past the
// pages it may hold: the log is copied into the database then (a
// checkpoint, which takes seconds on a season's log). The first run is
// stopped at the first write into its main database after the archive's
// line "... の登録が終了しました。" (with a log of one page every commit is
// followed by one) and killed there, while a second run waits for it. What
// the first committed is settled by then (moved, or noted): the second
// passes over it and registers the rest, so every archive is registered
// once in the two runs together and every horse is there.
class KilledAtACheckpoint : public KilledRun, public ::testing::WithParamInterface<CheckpointCase> {};

TEST_P(KilledAtACheckpoint, NothingIsRegisteredTwiceAndNothingIsLost) {
    const CheckpointCase& c = GetParam();
    prepare(std::string("killed-at-checkpoint-") + c.name);
    for (const char* who : {"first", "second"}) fs::create_directories(folder->root / who / "run");
    auto runtime = [&](const char* who) { return "TURFORA_RUNTIME_DIR=" + (folder->root / who / "run").string(); };
    const std::string done = std::string("ファイル ") + c.archive + " の登録が終了しました。";
    Peer first(run_args(), {runtime("first"), every_archive, "TFFETCH_PEER_LOG_PAGES=1",
                            "TFFETCH_PEER_STOP_AT_DB_WRITE=" + done, "TFFETCH_STOP_AT=prediction-made"});
    ASSERT_TRUE(first.stopped());
    Peer second(run_args(), {runtime("second"), every_archive});
    EXPECT_EQ(second.line(), "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。");
    first.resume();
    ASSERT_TRUE(first.stopped()) << "the first run never wrote into its database after " << c.archive;
    first.kill();
    const std::string a = first.said(), b = second.finish();
    EXPECT_EQ(count_lines(a, done), 1) << win::cp932_to_utf8(a);
    EXPECT_EQ(count_lines(a, std::string("ファイル ") + c.next + " の登録を開始します。"), 0) << win::cp932_to_utf8(a);
    for (const char* archive : {"x.lzh", "w.lzh", "y.lzh", "z.lzh"}) {
        const std::string begun = std::string("ファイル ") + archive + " の登録を開始します。";
        EXPECT_EQ(count_lines(a, begun) + count_lines(b, begun), 1)
            << archive << "\n" << win::cp932_to_utf8(a) << "---\n" << win::cp932_to_utf8(b);
    }
    EXPECT_EQ(b.find("失敗"), std::string::npos) << win::cp932_to_utf8(b);
    EXPECT_EQ(horses(), 4);
    EXPECT_EQ(files_in(folder->root / "lzhback"), (Lines{"x.lzh", "y.lzh", "z.lzh"}));
    EXPECT_TRUE(files_in(lzh()).empty());
}

INSTANTIATE_TEST_SUITE_P(After, KilledAtACheckpoint,
                         ::testing::Values(CheckpointCase{"AMovedArchive", "x.lzh", "w.lzh"},
                                           CheckpointCase{"AnArchiveLeftInPlace", "w.lzh", "y.lzh"},
                                           CheckpointCase{"TheThirdArchive", "y.lzh", "z.lzh"}),
                         [](const ::testing::TestParamInfo<CheckpointCase>& i) { return std::string(i.param.name); });

// --- a run killed after its batch committed ---------------------------------------

// One batch of nine archives (a, b, w, c, d, f, g, h, i): eight of the
// download folder, renamed into the save folder in that order, and w, which
// the user chose elsewhere. The first run is killed after the batch
// committed, at a point of its settling (before any rename, at the rename
// of the 2nd, 4th, 7th and 8th archive, before the records go); then e.lzh
// is put in the download folder (and, in two cases, c.lzh replaced by a
// new archive of that name) and
// the program starts as the user would start it next, lists the download
// folder, the user adds w and registers. Every archive the batch committed
// is settled by the second run without being registered (unpacked) again:
// moved, or noted (w, an entry of the list), each with a line; the records
// go. A new archive of a committed one's name is registered.
struct SettleCase {
    const char* name;
    const char* stop_at;             // where the first run is killed
    std::vector<std::string> moved;  // by the first run before it was killed
    bool new_c = false;              // c.lzh replaced by another archive after the kill
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class KilledAfterTheCommit : public Interrupted, public ::testing::WithParamInterface<SettleCase> {
protected:
    fs::path lzh() const { return folder->root / "lzh"; }
    fs::path own_w() const { return folder->root / "own" / "w.lzh"; }
    void pack(const fs::path& file, const char* code) {
        std::vector<lha::Entry> e{{"zol_uma.zq3", horse(code), 0}};
        ASSERT_TRUE(lha::pack_entries(sys(file), e));
    }
    int count(const char* sql) {
        Raw m(main_db());
        return m.count(sql);
    }
};

TEST_P(KilledAfterTheCommit, TheNextRunSettlesTheBatchWithoutRegisteringItAgain) {
    const SettleCase& c = GetParam();
    make_folder(std::string("killed-after-commit-") + c.name);
    fs::create_directories(folder->root / "own");
    const std::vector<std::string> batch{"a.lzh", "b.lzh", "w.lzh", "c.lzh", "d.lzh",
                                         "f.lzh", "g.lzh", "h.lzh", "i.lzh"};
    std::vector<std::string> args{"register", folder->data()};
    int code = 2019001;
    for (const std::string& a : batch) {
        const std::string horse_code = std::to_string(code++);
        if (a == "w.lzh") {
            pack(own_w(), horse_code.c_str());
            args.push_back(sys(own_w()));
        } else {
            pack(lzh() / a, horse_code.c_str());
            args.push_back("move:" + sys(lzh() / a));
        }
    }
    std::string first_said;
    {
        Peer p(args, {"TFFETCH_PEER_BATCH_SECONDS=1000", std::string("TFFETCH_STOP_AT=") + c.stop_at});
        ASSERT_TRUE(p.stopped()) << "the run never reached " << c.stop_at;
        p.kill();
        first_said = p.said();
    }
    // The batch is committed and recorded; what was moved is in the save
    // folder, the rest where it was.
    EXPECT_EQ(count("select count(*) from ZQHORSE"), 9);
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 9);
    EXPECT_EQ(files_in(folder->root / "lzhback"), c.moved);
    if (c.new_c) {
        fs::remove(lzh() / "c.lzh");
        pack(lzh() / "c.lzh", "2019101");
    }
    pack(lzh() / "e.lzh", "2019102");

    ASSERT_TRUE(start());
    ASSERT_TRUE(guitest::app().run_until([&] { return program->doc()->m_arcCount >= 1; }, 10000));
    // The user adds w to the list, as a drop with Ctrl does: a record of a
    // file left where it lies is settled for an entry of the list.
    program->doc()->RestartList(1);
    program->doc()->AddArchive(sys(own_w()), 0);
    program->doc()->AddArchive({}, 0);
    program->frame()->run_command(tffetch::ID_REGISTER);
    const Lines l = lines();
    auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    std::string second_said;
    for (const std::string& s : l) second_said += s + "\n";
    for (const std::string& s : l) {
        EXPECT_EQ(s.find("失敗"), std::string::npos) << win::cp932_to_utf8(s);
        EXPECT_EQ(s.find("登録の記録にある"), std::string::npos) << win::cp932_to_utf8(s);
    }
    // Each archive of the batch begun (unpacked) once over the two runs; a
    // new archive of c's name, and e, by the second.
    for (const std::string& a : batch) {
        const std::string begun = "ファイル " + a + " の登録を開始します。";
        const bool again = c.new_c && a == "c.lzh";
        EXPECT_EQ(count_lines(first_said, begun), 1) << a;
        EXPECT_EQ(count_lines(second_said, begun), again ? 1 : 0) << a << "\n" << win::cp932_to_utf8(second_said);
        // Said of each that waited to be settled, in place or in the
        // download folder.
        const bool waited = a == "w.lzh" || std::find(c.moved.begin(), c.moved.end(), a) == c.moved.end();
        EXPECT_EQ(has("ファイル " + a + " は以前の登録で登録済みのため、登録しません。"), waited && !again)
            << a << "\n" << win::cp932_to_utf8(second_said);
    }
    EXPECT_TRUE(has("ファイル e.lzh の登録が終了しました。")) << win::cp932_to_utf8(second_said);
    EXPECT_EQ(count("select count(*) from ZQHORSE"), c.new_c ? 11 : 10);
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(files_in(folder->root / "lzhback"),
              (Lines{"a.lzh", "b.lzh", "c.lzh", "d.lzh", "e.lzh", "f.lzh", "g.lzh", "h.lzh", "i.lzh"}));
    EXPECT_TRUE(files_in(lzh()).empty());
    EXPECT_TRUE(fs::exists(own_w()));
    // w lies where it was, noted as registered for a run that waits.
    std::ifstream in(dbf() / "registered.lst");
    const std::string noted(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(noted.find(" " + sys(own_w()) + "\n"), std::string::npos) << noted;
    // The moved archives left the list; w stays, registered.
    ASSERT_EQ(program->doc()->m_arcCount, 1);
    EXPECT_EQ(program->doc()->m_arcPaths[0], sys(own_w()));
    EXPECT_EQ(program->doc()->m_arcStates[0], tffetch::arc_registered);
}

INSTANTIATE_TEST_SUITE_P(
    At, KilledAfterTheCommit,
    ::testing::Values(
        SettleCase{"TheCommit", "batch-committed", {}},
        SettleCase{"TheSecondArchivesRename", "archive-moving:b.lzh", {"a.lzh"}},
        SettleCase{"TheFourthArchivesRename", "archive-moving:d.lzh", {"a.lzh", "b.lzh", "c.lzh"}},
        SettleCase{"TheSeventhArchivesRename", "archive-moving:h.lzh",
                   {"a.lzh", "b.lzh", "c.lzh", "d.lzh", "f.lzh", "g.lzh"}},
        SettleCase{"TheLastArchivesRename", "archive-moving:i.lzh",
                   {"a.lzh", "b.lzh", "c.lzh", "d.lzh", "f.lzh", "g.lzh", "h.lzh"}},
        SettleCase{"TheRecordsEnd", "batch-settled",
                   {"a.lzh", "b.lzh", "c.lzh", "d.lzh", "f.lzh", "g.lzh", "h.lzh", "i.lzh"}},
        SettleCase{"TheSecondRenameThenANewC", "archive-moving:b.lzh", {"a.lzh"}, true},
        SettleCase{"TheSeventhRenameThenANewC", "archive-moving:h.lzh",
                   {"a.lzh", "b.lzh", "c.lzh", "d.lzh", "f.lzh", "g.lzh"}, true}),
    [](const ::testing::TestParamInfo<SettleCase>& i) { return std::string(i.param.name); });

// --- a full disk as the run empties the logs ----------------------------------

// Forty horses of their own, for the database's new pages.
std::string horses_from(int first) {
    std::string all;
    for (int i = 0; i < 40; ++i) all += horse(std::to_string(first + i).c_str());
    return all;
}

// The disk fills as the run ends and copies its log into the main database
// (the run may write no file past the main database's size then: the log
// beside it stays far smaller, and the database's new pages at its end are
// refused as on a full disk, by the kernel). Nothing is lost: the records
// stay in the log, which stays beside the database. The run says so after
// its end, naming the database folder, in a line and a box with the error
// icon.
TEST_F(Interrupted, AFullDiskWhileTheLogsAreEmptiedIsSaidAndNothingIsLost) {
    make_folder("full-as-the-logs-empty");
    const std::string data = folder->data();
    std::vector<lha::Entry> first{{"zol_uma.zq3", horses_from(2019001), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(folder->root / "lzh" / "a.lzh"), first));
    {
        Peer p({"register", data, sys(folder->root / "lzh" / "a.lzh")}, {});
        EXPECT_NE(p.finish().find("result 1\n"), std::string::npos);
    }
    const fs::path log = main_db().string() + "-wal";
    ASSERT_FALSE(fs::exists(log)) << "the first run emptied its log";
    const std::uintmax_t size = fs::file_size(main_db());
    std::vector<lha::Entry> second{{"zol_uma.zq3", horses_from(2019101), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(folder->root / "lzh" / "b.lzh"), second));
    Peer p({"register", data, sys(folder->root / "lzh" / "b.lzh")}, {"TFFETCH_PEER_FSIZE=" + std::to_string(size)});
    const std::string out = p.finish();
    const std::string what = "ディスクの空き容量が不足しているため、" + sys(dbf()) +
                             " のデータベースに更新ログを反映できませんでした。"
                             "登録したデータは更新ログに保存されていて、失われていません。",
                      todo = "不要なファイルを削除するなどして空き容量を増やしてください。"
                             "更新ログは次のデータ登録のときに反映されます。",
                      said = what + "\n" + todo;
    const size_t ended = out.find("\n登録は終了しました。\n");
    ASSERT_NE(ended, std::string::npos) << win::cp932_to_utf8(out);
    // A message line each (a row holds one line), one box of both.
    EXPECT_NE(out.find("\n" + what + "\n" + todo + "\n", ended), std::string::npos) << win::cp932_to_utf8(out);
    EXPECT_EQ(out.find("\\n"), std::string::npos) << "a line break within a line\n" << win::cp932_to_utf8(out);
    EXPECT_NE(out.find("\n[box " + std::to_string(win::mb_iconerror) + "] " + said + "\n", ended), std::string::npos)
        << win::cp932_to_utf8(out);
    EXPECT_NE(out.find("\nresult 1\n"), std::string::npos) << win::cp932_to_utf8(out);
    // The log the user is told of, and every horse in the database.
    EXPECT_TRUE(fs::exists(log));
    EXPECT_GT(fs::file_size(log), 0u);
    Raw m(main_db());
    EXPECT_EQ(m.count("select count(*) from ZQHORSE"), 80);
}

// --- scratch folders ------------------------------------------------------------

TEST_F(Interrupted, TheUnpackingFoldersOfDeadRunsGoAndThoseOfALiveRunStay) {
    make_folder("staging");
    const fs::path tmp = folder->root / "tmp";
    std::vector<lha::Entry> e{{"zol_kis.zq3", "x\r\n", 0}, {"readme.txt", "notes\r\n", 0}};
    const std::string archive = sys(folder->root / "a.lzh");
    ASSERT_TRUE(lha::pack_entries(archive, e));
    auto folders = [&] {
        std::vector<std::string> out;
        // (Qt keeps a runtime folder of its own there.)
        for (const auto& d : fs::directory_iterator(tmp))
            if (d.path().filename().string().rfind("tffetch.", 0) == 0) out.push_back(d.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    Peer dead({"unpack", archive}, {"TFFETCH_STOP_AT=unpacked"});
    ASSERT_TRUE(dead.stopped());
    dead.kill();
    const std::vector<std::string> dead_one = folders();
    ASSERT_EQ(dead_one.size(), 1u);
    EXPECT_TRUE(fs::exists(tmp / dead_one[0] / "zol_kis.zq3"));
    Peer live({"unpack", archive}, {"TFFETCH_STOP_AT=unpacked"});
    ASSERT_TRUE(live.stopped());
    std::vector<std::string> both = folders();
    ASSERT_EQ(both.size(), 2u);
    std::string live_one = both[0] == dead_one[0] ? both[1] : both[0];

    ASSERT_TRUE(start());
    EXPECT_EQ(folders(), (Lines{live_one})) << "the live run keeps its folder";
    EXPECT_TRUE(fs::exists(tmp / live_one / "zol_kis.zq3"));
    live.kill();
    EXPECT_EQ(tffetch::remove_dead_staging_folders(), 1);
    EXPECT_TRUE(folders().empty());
}

// Folders of the user's named as the scratch folders are (tffetch. and six
// characters in the temporary folder, .zqwork- and six in the database
// folder), beside the folder of a dead run of each shape: a registration's
// unpacking killed, a restore killed once unpacked. The user's hold files
// of their own; some also the dead run's files copied in, hard-linked or
// linked to (its mark among them), one is empty (as a run killed before it
// marked its folder leaves one). The start removes the dead runs' folders
// and leaves every folder of the user's as it was.
struct Shape {
    const char* prefix;
    fs::path parent;
    std::string dead;  // the dead run's folder
};

// Everything under a folder, links not followed: each entry's path in it
// with a file's bytes, a link's target or a folder's slash.
Lines contents(const fs::path& dir) {
    Lines out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        std::string entry = p.lexically_relative(dir).string();
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_symlink(st)) {
            entry += " -> " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(p, std::ios::binary);
            entry += " = " + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            entry += "/";
        }
        out.push_back(entry);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Restore, OnlyTheFoldersOfDeadRunsGoNotTheUsersOfTheSameNames) {
    prepare("scratch-shapes");
    const fs::path tmp = folder->root / "tmp";
    std::vector<lha::Entry> e{{"zol_kis.zq3", "x\r\n", 0}};
    const std::string unpacked = sys(folder->root / "a.lzh");
    ASSERT_TRUE(lha::pack_entries(unpacked, e));
    auto named = [](const fs::path& dir, const std::string& prefix) {
        Lines out;
        for (const auto& d : fs::directory_iterator(dir))
            if (d.path().filename().string().rfind(prefix, 0) == 0) out.push_back(d.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    {
        Peer p({"unpack", unpacked}, {"TFFETCH_STOP_AT=unpacked"});
        ASSERT_TRUE(p.stopped());
        p.kill();
    }
    {
        Peer p({"restore", archive, dbf_folder()}, {"TFFETCH_STOP_AT=restore-unpacked"});
        ASSERT_TRUE(p.stopped());
        p.kill();
    }
    std::vector<Shape> shapes{{"tffetch.", tmp, {}}, {".zqwork-", dbf(), {}}};
    for (Shape& s : shapes) {
        const Lines dead = named(s.parent, s.prefix);
        ASSERT_EQ(dead.size(), 1u) << s.prefix;
        s.dead = dead[0];
    }
    // The user's folders of each shape, and what each holds.
    std::map<fs::path, Lines> before;
    for (const Shape& s : shapes) {
        const fs::path dead = s.parent / s.dead;
        auto own = [&](const char* six, const char* file) {
            const fs::path d = s.parent / (std::string(s.prefix) + six);
            fs::create_directory(d);
            if (file) std::ofstream(d / file, std::ios::binary) << "the user's " << file << "\n";
            return d;
        };
        own("photos", "a.jpg");
        own("notes1", "n.txt");
        own("mydocs", "d.txt");
        own("empty1", nullptr);
        const fs::path copied = own("copied", "c.txt"), hard = own("hardln", "h.txt"), linked = own("linked", "l.txt");
        for (const auto& f : fs::directory_iterator(dead)) {
            fs::copy_file(f.path(), copied / f.path().filename());
            fs::create_hard_link(f.path(), hard / f.path().filename());
            fs::create_symlink(f.path(), linked / f.path().filename());
        }
        ASSERT_FALSE(fs::is_empty(dead)) << "the dead run's folder holds its files";
        for (const std::string& n : named(s.parent, s.prefix))
            if (n != s.dead) before[s.parent / n] = contents(s.parent / n);
    }
    ASSERT_EQ(before.size(), 14u);

    ASSERT_TRUE(start());
    EXPECT_TRUE(folder->boxes.empty());
    for (const Shape& s : shapes) {
        EXPECT_FALSE(fs::exists(s.parent / s.dead)) << s.dead << " of a dead run goes";
        EXPECT_EQ(named(s.parent, s.prefix).size(), 7u) << s.prefix;
    }
    for (const auto& [d, held] : before) {
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(d))) << d;
        EXPECT_EQ(contents(d), held) << d;
    }
    EXPECT_EQ(held_day(), 20090101) << "the restore that died had touched nothing";
}

// A dead run's folder whose mark is not its own any more is not the
// program's to remove either: its mark a link (to the mark's own bytes,
// moved aside in the folder), or a copy of another dead run's mark. Its own
// mark back, it goes.
TEST_F(Interrupted, ADeadRunsFolderWhoseMarkIsALinkOrACopyStays) {
    make_folder("staging-mark");
    const fs::path tmp = folder->root / "tmp";
    std::vector<lha::Entry> e{{"zol_kis.zq3", "x\r\n", 0}};
    const std::string archive = sys(folder->root / "a.lzh");
    ASSERT_TRUE(lha::pack_entries(archive, e));
    std::vector<fs::path> dead, marks;
    for (int i = 0; i < 3; ++i) {
        Peer p({"unpack", archive}, {"TFFETCH_STOP_AT=unpacked"});
        ASSERT_TRUE(p.stopped());
        p.kill();
        for (const auto& d : fs::directory_iterator(tmp))
            if (d.path().filename().string().rfind("tffetch.", 0) == 0 &&
                std::find(dead.begin(), dead.end(), d.path()) == dead.end())
                dead.push_back(d.path());
        ASSERT_EQ(dead.size(), static_cast<size_t>(i + 1));
        // The mark: the one file of the folder that the archive does not
        // hold.
        for (const auto& f : fs::directory_iterator(dead.back()))
            if (f.path().filename() != "zol_kis.zq3") marks.push_back(f.path());
        ASSERT_EQ(marks.size(), static_cast<size_t>(i + 1)) << dead.back();
    }
    const fs::path aside = dead[0] / "aside";
    fs::rename(marks[0], aside);
    fs::create_symlink(aside, marks[0]);
    fs::remove(marks[1]);
    fs::copy_file(marks[2], marks[1]);
    const Lines first = contents(dead[0]), second = contents(dead[1]);

    EXPECT_EQ(tffetch::remove_dead_staging_folders(), 1);
    EXPECT_FALSE(fs::exists(dead[2]));
    EXPECT_EQ(contents(dead[0]), first);
    EXPECT_EQ(contents(dead[1]), second);

    fs::remove(marks[0]);
    fs::rename(aside, marks[0]);
    EXPECT_EQ(tffetch::remove_dead_staging_folders(), 1);
    EXPECT_FALSE(fs::exists(dead[0]));
    EXPECT_EQ(contents(dead[1]), second);
}

// --- restore lists that prove nothing -----------------------------------------------

// The line that names a work folder whose list proves nothing.
std::string unproven_line(const fs::path& work) {
    return "作業フォルダ " + win::from_fs_path(work) +
           " にあるリストアの記録を確認できないため、ファイルを移動しませんでした。フォルダの中身を確認してください。";
}

// The folder of a restore killed once the prediction database stepped
// aside (its old file in the folder, the restored prediction and main
// databases beside it, the main database in place), spoilt as another
// program or a user's hand might spoil it: the restored file made a link,
// a FIFO, no database of the suite, a file with a second name, or another
// file, or one of the same birth time and another handle (the list
// edited so); the list given one more line (a name holding a NUL or
// another control byte, a folder part, a name listed twice), or made a
// link; the old file made a link with no restored file to put in its
// place. own is a folder of the user's beside the database folder.
struct SpoiltCase {
    const char* name;
    std::function<void(const fs::path& work, const fs::path& own)> spoil;
};

void PrintTo(const SpoiltCase& c, std::ostream* os) { *os << c.name; }

// Bytes written over a file in place (its inode kept).
void overwrite(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}
// The list with one more line: the main database's line with its name
// replaced.
void list_another(const fs::path& work, const std::string& name) {
    const std::string list = testsupport::read_file(work / "restore.lst");
    const std::size_t end = list.rfind('\n', list.size() - 2);
    std::string line = list.substr(end + 1);
    ASSERT_NE(line.find("zq3db.mdb"), std::string::npos) << line;
    line.replace(line.rfind("zq3db.mdb"), 9, name);
    overwrite(work / "restore.lst", list + line);
}

class RestoreSpoilt : public Restore, public ::testing::WithParamInterface<SpoiltCase> {};

TEST_P(RestoreSpoilt, MovesNothingAndTheStartSaysTheFolder) {
    const SpoiltCase& c = GetParam();
    const fs::path work = killed_restore(std::string("spoilt-") + c.name, "restore-aside:khsdb3.mdb");
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(fs::exists(work / "khsdb3.mdb.old"));
    ASSERT_TRUE(fs::exists(work / "zq3db.mdb"));
    const fs::path own = folder->root / "own";
    fs::create_directories(own);
    c.spoil(work, own);
    const Lines dbf_before = contents(dbf()), own_before = contents(own);

    EXPECT_FALSE(start()) << "the prediction database is missing";
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text,
              unproven_line(work) + "\nデータベース " + sys(pred_db()) + " がありません。作業フォルダに残っている " +
                  sys(work / "khsdb3.mdb.old") + " を元の場所に戻してから、もう一度起動してください。");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconwarning, win::mb_iconwarning);
    EXPECT_EQ(contents(dbf()), dbf_before);
    EXPECT_EQ(contents(own), own_before);
    EXPECT_EQ(held_day(), 20090101);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreSpoilt,
    ::testing::Values(
        SpoiltCase{"RestoredFileALink",
                   [](const fs::path& work, const fs::path& own) {
                       fs::rename(work / "zq3db.mdb", own / "zq3db.mdb");
                       fs::create_symlink(own / "zq3db.mdb", work / "zq3db.mdb");
                   }},
        SpoiltCase{"RestoredFileAFifo",
                   [](const fs::path& work, const fs::path&) {
                       fs::remove(work / "zq3db.mdb");
                       ASSERT_EQ(::mkfifo((work / "zq3db.mdb").c_str(), 0600), 0);
                   }},
        SpoiltCase{"RestoredFileNoDatabase",
                   [](const fs::path& work, const fs::path&) { overwrite(work / "zq3db.mdb", "the user's notes\n"); }},
        SpoiltCase{"RestoredFileNoDatabaseOfTheSuite",
                   [](const fs::path& work, const fs::path& own) {
                       sqlite3* db = nullptr;
                       ASSERT_EQ(sqlite3_open((own / "notes.db").c_str(), &db), SQLITE_OK);
                       EXPECT_EQ(sqlite3_exec(db, "create table notes (line text); insert into notes values ('mine')",
                                              nullptr, nullptr, nullptr),
                                 SQLITE_OK);
                       sqlite3_close(db);
                       overwrite(work / "zq3db.mdb", testsupport::read_file(own / "notes.db"));
                   }},
        SpoiltCase{"RestoredFileWithASecondName",
                   [](const fs::path& work, const fs::path& own) {
                       fs::create_hard_link(work / "zq3db.mdb", own / "zq3db.mdb");
                   }},
        SpoiltCase{"RestoredFileReplacedByACopy",
                   [](const fs::path& work, const fs::path& own) {
                       fs::rename(work / "zq3db.mdb", own / "zq3db.mdb");
                       fs::copy_file(own / "zq3db.mdb", work / "zq3db.mdb");
                   }},
        SpoiltCase{"ANameWithANul",
                   [](const fs::path& work, const fs::path&) {
                       overwrite(work / "zqbk_20080105090000.lzh", "not a backup\n");
                       list_another(work, std::string("zqbk_20080105090000.lzh\0.mdb", 28));
                   }},
        SpoiltCase{"ANameWithAControlByte",
                   [](const fs::path& work, const fs::path&) {
                       fs::copy_file(work / "zq3db.mdb", work / "zq3db\x1b.mdb");
                       list_another(work, "zq3db\x1b.mdb");
                   }},
        SpoiltCase{"ANameWithAFolderPart",
                   [](const fs::path& work, const fs::path&) { list_another(work, "../zq3db.mdb"); }},
        SpoiltCase{"ANameTwice", [](const fs::path& work, const fs::path&) { list_another(work, "zq3db.mdb"); }},
        // What a file born in the same tick of the clock on the inode of
        // the restored one removed would be: its birth time, another
        // generation in its handle.
        SpoiltCase{"TheRestoredFileOfAnotherHandle",
                   [](const fs::path& work, const fs::path&) {
                       std::string list = testsupport::read_file(work / "restore.lst");
                       const std::size_t line = list.rfind('\n', list.size() - 2) + 1;
                       ASSERT_NE(list.find(" zq3db.mdb\n", line), std::string::npos) << list;
                       const std::size_t end = list.find(' ', line) - 1;
                       ASSERT_NE(list.substr(line, end - line).find("-h"), std::string::npos) << list;
                       list[end] = list[end] == 'f' ? 'e' : list[end] == '9' ? '8' : static_cast<char>(list[end] + 1);
                       overwrite(work / "restore.lst", list);
                   }},
        SpoiltCase{"TheListALink",
                   [](const fs::path& work, const fs::path& own) {
                       fs::copy_file(work / "restore.lst", own / "restore.lst");
                       fs::remove(work / "restore.lst");
                       fs::create_symlink(own / "restore.lst", work / "restore.lst");
                   }},
        SpoiltCase{"TheOldFileALink",
                   [](const fs::path& work, const fs::path& own) {
                       fs::remove(work / "khsdb3.mdb");
                       fs::rename(work / "khsdb3.mdb.old", own / "khsdb3.mdb");
                       fs::create_symlink(own / "khsdb3.mdb", work / "khsdb3.mdb.old");
                   }}),
    [](const ::testing::TestParamInfo<SpoiltCase>& i) { return std::string(i.param.name); });

// A program run to its end: its exit status, -1 when it did not end by itself.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st);
}

// A copy (cp -a) of a dead restore's folder, kept by the user and found
// again after the databases changed: the dead restore's own folder is
// finished at the next start, the copy moves nothing then nor at any later
// start, and each start names it.
TEST_F(Restore, ACopyOfADeadRestoresFolderMovesNothing) {
    const fs::path work = killed_restore("restore-copied", "restore-aside:khsdb3.mdb");
    ASSERT_FALSE(work.empty());
    const fs::path copy = dbf() / ".zqwork-copy01";
    ASSERT_EQ(run({"/bin/cp", "-a", work.string(), copy.string()}), 0);
    ASSERT_TRUE(fs::exists(copy / "restore.lst"));
    const Lines copied = contents(copy);

    ASSERT_TRUE(start());
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, with_archive(restore_finished, archive) + "\n" + unproven_line(copy));
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconwarning, win::mb_iconwarning);
    EXPECT_EQ(lines(), (Lines{with_archive(restore_finished, archive), unproven_line(copy)}));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(contents(copy), copied);
    EXPECT_EQ(held_day(), 20080105);

    // The user's databases change; the copy is still there at the next
    // start. Its box as the user sees it (artefacts/fetch/).
    program.reset();
    Raw(main_db()).exec("insert into ZQCALENDER (RDATE,KCNT) values (20100101,3)");
    {
        RealBoxes boxes("restore-unproven");
        ASSERT_TRUE(start());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, unproven_line(copy));
        EXPECT_EQ(boxes.seen[0].flags, win::mb_iconwarning);
    }
    EXPECT_EQ(lines(), (Lines{unproven_line(copy)}));
    EXPECT_EQ(contents(copy), copied);
    EXPECT_EQ(held_day(), 20100101);
    EXPECT_TRUE(fs::exists(pred_db()));
}

// The identity a restore's list gives a folder or a file, as worked out
// here: its birth time (statx) and the kernel's handle of it
// (name_to_handle_at), "b<seconds>.<nanoseconds>-h<type>.<hex>"; "" where
// the file system tells either not.
std::string identity_of(const fs::path& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return {};
    const std::string handle = handle_word(p);
    if (handle.empty()) return {};
    char born[48];
    std::snprintf(born, sizeof born, "b%lld.%09u-", static_cast<long long>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec);
    return born + handle;
}

// The list names its folder, the database folder and each file by their
// birth time and the kernel's handle (on ext4 the inode and its
// generation, drawn anew each time the inode is used again): a folder born
// at another time, or one of another handle (a folder made in the same
// tick of the clock as one removed, on its inode), is not the restore's,
// nor is the restore's folder moved into another database folder.
TEST_F(Restore, TheListNamesItsFolderAndTheDatabaseFolderByBirthTimeAndHandle) {
    const fs::path work = killed_restore("restore-identity", "restore-aside:khsdb3.mdb");
    ASSERT_FALSE(work.empty());
    const std::string work_id = identity_of(work), dbf_id = identity_of(dbf());
    if (work_id.empty() || dbf_id.empty()) GTEST_SKIP() << "the file system here tells no birth time or handle";
    // The prediction database stepped aside (its old file in the work
    // folder, the same file), the main database still in place.
    const std::string list = testsupport::read_file(work / "restore.lst");
    EXPECT_EQ(list, archive + "\n" + work_id + " " + dbf_id + "\n" + identity_of(work / "khsdb3.mdb") + " " +
                        identity_of(work / "khsdb3.mdb.old") + " khsdb3.mdb\n" + identity_of(work / "zq3db.mdb") +
                        " " + identity_of(main_db()) + " zq3db.mdb\n");

    // Another birth time, then another handle, for the folder, then for
    // the database folder: nothing moves.
    const std::size_t first = list.find('\n') + 1;
    const std::size_t dbf_at = first + work_id.size() + 1;
    std::vector<std::size_t> spots;
    for (const std::size_t at : {first, dbf_at}) {
        const std::string& id = at == first ? work_id : dbf_id;
        spots.push_back(at + id.find('.') - 1);  // the birth's last second digit
        spots.push_back(at + id.size() - 1);     // the handle's last hex digit (the generation's)
    }
    const Lines before = contents(dbf());
    for (const std::size_t at : spots) {
        std::string other = list;
        other[at] = other[at] == '9' ? '8' : other[at] == 'f' ? 'e' : static_cast<char>(other[at] + 1);
        overwrite(work / "restore.lst", other);
        std::vector<std::string> said;
        EXPECT_FALSE(tffetch::recover_database_folder(dbf_folder(), said));
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], unproven_line(work)) << other;
        overwrite(work / "restore.lst", list);
        EXPECT_EQ(contents(dbf()), before);
    }
    // The list as written: the restore is finished.
    std::vector<std::string> said;
    EXPECT_TRUE(tffetch::recover_database_folder(dbf_folder(), said));
    EXPECT_EQ(said, (Lines{with_archive(restore_finished, archive)}));
    EXPECT_EQ(held_day(), 20080105);
    EXPECT_FALSE(fs::exists(work));
}

// --- the download folder swapped for a link as an archive moves ------------------

// The download folder is swapped for a link to a folder of the user's
// holding a file of the archive's name, at the rename of the archive into
// the save folder, where a saved archive of that name already lies: the
// archive of this run's list, and one recorded by a run killed after its
// commit and settled by the next. Nothing moves: the user's file stays, the
// saved archive is the one saved before, the run says it could not move
// the archive, and its record stays for the next run, which moves it once
// the download folder is back (across file systems too, as a copy read
// through the folder checked).
struct SwapCase {
    const char* name;
    bool recorded;            // a run killed after its commit recorded it
    bool other_disk = false;  // the save folder on a file system of its own: the move copies
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class SwappedDownloadFolder : public Interrupted, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedDownloadFolder, MovesNothing) {
    const SwapCase& c = GetParam();
    make_folder(std::string("swapped-") + c.name);
    const fs::path lzh = folder->root / "lzh", away = folder->root / "lzh.away", other = folder->root / "other",
                   saved = folder->root / "lzhback" / "a.lzh";
    std::vector<lha::Entry> e{{"zol_uma.zq3", horse("2019001"), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(lzh / "a.lzh"), e));
    const std::string archive_bytes = contents(lzh)[0];
    fs::create_directories(other);
    fs::create_directories(saved.parent_path());
    std::ofstream(other / "a.lzh", std::ios::binary) << "the user's own a.lzh\n";
    std::ofstream(saved, std::ios::binary) << "saved on another day\n";
    // (The peers, started afterwards, see the small disk too.)
    std::unique_ptr<testsupport::SmallDisk> disk;
    if (c.other_disk) {
        disk = std::make_unique<testsupport::SmallDisk>(saved.parent_path(), 1 << 20);
        ASSERT_TRUE(disk->ok()) << disk->why();
    }
    const ino_t other_inode = inode(sys(other / "a.lzh")), saved_inode = inode(sys(saved));
    const std::vector<std::string> args{"register", folder->data(), "move:" + sys(lzh / "a.lzh")};
    auto count = [&](const char* sql) {
        Raw m(main_db());
        return m.count(sql);
    };
    if (c.recorded) {
        Peer p(args, {"TFFETCH_STOP_AT=batch-committed"});
        ASSERT_TRUE(p.stopped());
        p.kill();
        ASSERT_EQ(count("select count(*) from ZQREGARC"), 1);
    }
    std::string said;
    {
        Peer p(args, {"TFFETCH_STOP_AT=archive-moving:a.lzh"});
        ASSERT_TRUE(p.stopped()) << "the run never reached the move";
        fs::rename(lzh, away);
        fs::create_directory_symlink(other, lzh);
        p.resume();
        said = p.finish();
    }
    EXPECT_EQ(count_lines(said, "ファイル a.lzh を移動できませんでした。"), 1) << win::cp932_to_utf8(said);
    EXPECT_EQ(count_lines(said, "ファイル a.lzh は以前の登録で登録済みのため、登録しません。"), c.recorded ? 1 : 0)
        << win::cp932_to_utf8(said);
    EXPECT_EQ(contents(other), (Lines{"a.lzh = the user's own a.lzh\n"}));
    EXPECT_EQ(inode(sys(other / "a.lzh")), other_inode);
    EXPECT_EQ(contents(saved.parent_path()), (Lines{"a.lzh = saved on another day\n"}));
    EXPECT_EQ(inode(sys(saved)), saved_inode);
    EXPECT_EQ(contents(away), (Lines{archive_bytes}));
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 1);
    EXPECT_EQ(count("select count(*) from ZQHORSE"), 1);

    // The download folder back: the next run moves the archive, over the
    // one saved before, without registering it again.
    fs::remove(lzh);
    fs::rename(away, lzh);
    {
        Peer p(args, {});
        said = p.finish();
    }
    EXPECT_EQ(count_lines(said, "ファイル a.lzh は以前の登録で登録済みのため、登録しません。"), 1)
        << win::cp932_to_utf8(said);
    EXPECT_EQ(said.find("移動できません"), std::string::npos) << win::cp932_to_utf8(said);
    EXPECT_TRUE(files_in(lzh).empty());
    EXPECT_EQ(contents(saved.parent_path()), (Lines{archive_bytes}));
    EXPECT_EQ(contents(other), (Lines{"a.lzh = the user's own a.lzh\n"}));
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(count("select count(*) from ZQHORSE"), 1);
}

INSTANTIATE_TEST_SUITE_P(At, SwappedDownloadFolder,
                         ::testing::Values(SwapCase{"ThisRunsArchive", false}, SwapCase{"ARecordedArchive", true},
                                           SwapCase{"ThisRunsArchiveToAnotherDisk", false, true}),
                         [](const ::testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

// An archive replaced in the download folder by another file of its name
// while it registered: the file that registered is not there to move, and
// the other is not moved in its place.
TEST_F(Interrupted, AnArchiveReplacedWhileItRegisteredIsNotMoved) {
    make_folder("replaced-while-registering");
    const fs::path lzh = folder->root / "lzh";
    std::vector<lha::Entry> e{{"zol_uma.zq3", horse("2019001"), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(lzh / "a.lzh"), e));
    std::string said;
    {
        Peer p({"register", folder->data(), "move:" + sys(lzh / "a.lzh")}, {"TFFETCH_STOP_AT=archive-registered:a.lzh"});
        ASSERT_TRUE(p.stopped());
        std::ofstream(folder->root / "new.lzh", std::ios::binary) << "another a.lzh\n";
        fs::rename(folder->root / "new.lzh", lzh / "a.lzh");
        p.resume();
        said = p.finish();
    }
    EXPECT_EQ(count_lines(said, "ファイル a.lzh の登録が終了しました。"), 1) << win::cp932_to_utf8(said);
    EXPECT_EQ(count_lines(said, "ファイル a.lzh を移動できませんでした。"), 1) << win::cp932_to_utf8(said);
    EXPECT_EQ(contents(lzh), (Lines{"a.lzh = another a.lzh\n"}));
    EXPECT_TRUE(files_in(folder->root / "lzhback").empty());
}

// --- marks and notes on a disk of their own ---------------------------------------

dev_t device_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

// The scratch folders of one shape on a disk of their own (an ext4 on a
// loop device, power_cut.h, where a new folder is given the inode of one
// just removed), and a run of that shape killed once it made and marked its
// folder: a registration's unpacking (tffetch. in the temporary folder), or
// a restore that had not yet touched a file (.zqwork- in the database
// folder).
struct MarkShape {
    const char* name;
    const char* prefix;
    bool in_dbf;
};

void PrintTo(const MarkShape& c, std::ostream* os) { *os << c.name; }

class MarksOnADisk : public Restore, public ::testing::WithParamInterface<MarkShape> {
protected:
    void SetUp() override {
        const std::string why = testsupport::power_cut_unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        program.reset();
        disk.reset();
        Restore::TearDown();
    }
    // The folder with the shape's parent on a disk of its own, and what the
    // run needs there.
    void lay(const std::string& name) {
        make_folder(name + "-" + GetParam().name);
        disk = std::make_unique<testsupport::PowerCutDisk>(parent());
        ASSERT_TRUE(disk->ok()) << disk->error();
        if (GetParam().in_dbf) {
            ASSERT_EQ(tffetch::make_new_databases(sys(main_db()), sys(pred_db()), {}), 0);
            archive = sys(dbf() / "zqbk_20080105090000.lzh");
            ASSERT_EQ(tffetch::pack_backup(archive, dbf_folder(), "zq3db.mdb").lines, "");
        } else {
            std::vector<lha::Entry> e{{"zol_kis.zq3", "x\r\n", 0}};
            archive = sys(folder->root / "a.lzh");
            ASSERT_TRUE(lha::pack_entries(archive, e));
        }
    }
    fs::path parent() const { return GetParam().in_dbf ? dbf() : folder->root / "tmp"; }
    // The folders of the shape's names in the parent.
    Lines named() const {
        Lines out;
        for (const auto& d : fs::directory_iterator(parent()))
            if (d.path().filename().string().rfind(GetParam().prefix, 0) == 0)
                out.push_back(d.path().filename().string());
        return out;
    }
    // A run of the shape killed with its folder made and marked: that folder.
    fs::path killed_run() {
        const Lines before = named();
        {
            const bool restore = GetParam().in_dbf;
            Peer p(restore ? std::vector<std::string>{"restore", archive, dbf_folder()}
                           : std::vector<std::string>{"unpack", archive},
                   {restore ? "TFFETCH_STOP_AT=restore-unpacked" : "TFFETCH_STOP_AT=unpacked"});
            if (!p.stopped()) return {};
            p.kill();
        }
        for (const std::string& n : named())
            if (std::find(before.begin(), before.end(), n) == before.end()) return parent() / n;
        return {};
    }
    // A new folder of the user's named as the shape's are ("photos" after
    // the prefix), made until the file system gives it the inode asked for;
    // those that got another keep theirs taken, under other names.
    fs::path new_folder_on(ino_t ino) {
        const fs::path p = parent() / (std::string(GetParam().prefix) + "photos");
        for (int i = 0; i < 64; ++i) {
            fs::create_directory(p);
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0 && st.st_ino == ino) return p;
            fs::rename(p, parent() / ("taken" + std::to_string(i)));
        }
        return {};
    }

    std::unique_ptr<testsupport::PowerCutDisk> disk;
};

// A dead run's folder removed, its mark kept (the user's copy of the
// folder's files, taken before), and a new folder of the user's made that
// the file system gave the dead folder's inode, named as the run's are: the
// user put the old mark in it beside a photo. The next start leaves that
// folder whole, as any of the user's, and still removes the folder of a
// dead run of its own beside it. (A mark that named the inode and a token
// proved such a folder the run's, and it went, photo and all.)
TEST_P(MarksOnADisk, AMarkKeptFromAFolderLongGoneProvesNothingForANewFolderOfItsInode) {
    lay("kept-mark");
    const fs::path gone = killed_run();
    ASSERT_FALSE(gone.empty()) << "the run never made its folder";
    std::string mark;
    {
        std::ifstream in(gone / ".tffetch-run", std::ios::binary);
        mark.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(mark.empty());
    struct stat st {};
    ASSERT_EQ(::stat(gone.c_str(), &st), 0);
    fs::remove_all(gone);
    const fs::path photos = new_folder_on(st.st_ino);
    ASSERT_FALSE(photos.empty()) << "no new folder was given the inode " << st.st_ino;
    {
        std::ofstream out(photos / ".tffetch-run", std::ios::binary);
        out << mark;
    }
    fs::permissions(photos / ".tffetch-run", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(photos / "a.jpg", std::ios::binary) << "the user's photo\n";
    const Lines held = contents(photos);
    const fs::path dead = killed_run();
    ASSERT_FALSE(dead.empty());

    ASSERT_TRUE(start());
    EXPECT_TRUE(folder->boxes.empty());
    ASSERT_TRUE(fs::is_directory(photos));
    EXPECT_EQ(contents(photos), held);
    EXPECT_FALSE(fs::exists(dead)) << "a dead run's own folder goes";
}

// The disk of a dead run's folder comes back from another loop device
// (another device number, as a disk put in another port): the folder's mark
// still proves it, and the next start removes it.
TEST_P(MarksOnADisk, ADeadRunsFolderGoesAfterItsDiskIsMountedAgain) {
    lay("mark-remounted");
    const fs::path dead = killed_run();
    ASSERT_FALSE(dead.empty()) << "the run never made its folder";
    const dev_t before = device_of(parent());
    ASSERT_TRUE(disk->sync_all());
    disk->cut();
    ASSERT_TRUE(disk->ok()) << disk->error();
    ASSERT_NE(device_of(parent()), before);
    ASSERT_TRUE(fs::exists(dead / ".tffetch-run"));

    ASSERT_TRUE(start());
    EXPECT_FALSE(fs::exists(dead));
}

INSTANTIATE_TEST_SUITE_P(Shapes, MarksOnADisk,
                         ::testing::Values(MarkShape{"Unpacking", "tffetch.", false},
                                           MarkShape{"RestoreWork", ".zqwork-", true}),
                         [](const ::testing::TestParamInfo<MarkShape>& i) { return std::string(i.param.name); });

// Whether the process sleeps in a system call of its own (a wait's pause
// between two tries), as /proc tells.
bool sleeping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// An archive the user chose on a disk of its own (registered where it
// lies) registered by one run while a second, given it too, waits; the
// disk comes back from another loop device (another device number, as a
// USB disk put in another port) before the second takes its turn: the
// second passes over the archive as the first's, and registers it no more.
TEST_F(Interrupted, AnArchiveRegisteredInPlaceIsNotRegisteredAgainOnceItsDiskIsMountedAgain) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    make_folder("registered-remounted");
    testsupport::PowerCutDisk disk(folder->root / "usb");
    ASSERT_TRUE(disk.ok()) << disk.error();
    const fs::path y = folder->root / "usb" / "y.lzh";
    std::vector<lha::Entry> e{{"zol_uma.zq3", horse("2019002"), 0}};
    ASSERT_TRUE(lha::pack_entries(sys(y), e));
    ASSERT_TRUE(disk.sync_all());
    const std::string data = sys(folder->root / "data") + "/";
    for (const char* who : {"first", "second"}) fs::create_directories(folder->root / who / "run");
    auto runtime = [&](const char* who) { return "TURFORA_RUNTIME_DIR=" + (folder->root / who / "run").string(); };
    Peer first({"register", data, sys(y)}, {runtime("first"), "TFFETCH_STOP_AT=prediction-made,batch-settled"});
    ASSERT_TRUE(first.stopped());
    Peer second({"register", data, sys(y)}, {runtime("second")});
    EXPECT_EQ(second.line(), "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。");
    // It took y as it was when its wait began, and waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!sleeping(second.pid())) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the second never paused in its wait";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.resume();
    ASSERT_TRUE(first.stopped()) << "the first never settled y";
    const dev_t before = device_of(y.parent_path());
    disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error();
    ASSERT_NE(device_of(y.parent_path()), before);
    first.resume();
    const std::string a = first.finish(), b = second.finish();
    EXPECT_EQ(count_lines(a, "ファイル y.lzh の登録が終了しました。"), 1) << win::cp932_to_utf8(a);
    EXPECT_EQ(count_lines(b, "ファイル y.lzh は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。"), 1)
        << win::cp932_to_utf8(b);
    EXPECT_EQ(count_lines(b, "ファイル y.lzh の登録を開始します。"), 0) << win::cp932_to_utf8(b);
    EXPECT_TRUE(fs::exists(y));
    Raw m(main_db());
    EXPECT_EQ(m.count("select count(*) from ZQHORSE"), 1);
}

// A disk whose file system keeps no birth time: an ext4 of 128-byte inodes
// (as older and small ones were made) on a loop device (power_cut.h's
// pieces), mounted on a folder in a mount namespace of the calling thread's
// own: the thread and the programs it starts see it, and it goes with the
// process however the test ends (the namespace, its mount, then the loop
// device, which lets go of its file by itself).
class NoBirthTimeDisk {
public:
    explicit NoBirthTimeDisk(fs::path folder) : folder_(std::move(folder)) {
        namespace pc = testsupport::power_cut_detail;
        fs::create_directories(folder_);
        image_ = pc::nameless_file(folder_.parent_path(), 32LL << 20, error_);
        std::string device;
        if (image_ < 0 || !pc::attach(image_, loop_, device, error_)) return;
        std::string out;
        if (pc::run({pc::find_program("mkfs.ext4"), "-q", "-F", "-I", "128", device}, out) != 0) {
            error_ = "mkfs.ext4 -I 128 " + device + ": " + out;
            return;
        }
        home_ns_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home_ns_ < 0 || cwd_ < 0 || ::unshare(CLONE_NEWNS) != 0) {
            error_ = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        in_ns_ = true;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error_ = std::string("private mounts: ") + std::strerror(errno);
            return;
        }
        mount_from(device);
    }
    ~NoBirthTimeDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (in_ns_ && ::setns(home_ns_, CLONE_NEWNS) == 0) (void)::fchdir(cwd_);
        for (int fd : {loop_, image_, home_ns_, cwd_})
            if (fd >= 0) ::close(fd);
    }
    NoBirthTimeDisk(const NoBirthTimeDisk&) = delete;
    NoBirthTimeDisk& operator=(const NoBirthTimeDisk&) = delete;
    bool ok() const { return error_.empty() && mounted_; }
    const std::string& error() const { return error_; }

    // The disk mounted again from another loop device: another device
    // number, as a disk put in another port.
    bool mount_again() {
        int other = -1;
        std::string device;
        if (!testsupport::power_cut_detail::attach(image_, other, device, error_)) return false;
        const bool unmounted = ::umount2(folder_.c_str(), 0) == 0;
        if (!unmounted) error_ = std::string("unmount: ") + std::strerror(errno);
        ::close(loop_);
        loop_ = other;
        mounted_ = !unmounted;
        return unmounted && mount_from(device);
    }

private:
    bool mount_from(const std::string& device) {
        mounted_ = ::mount(device.c_str(), folder_.c_str(), "ext4", MS_NOATIME, nullptr) == 0;
        if (!mounted_) error_ = "mount " + device + ": " + std::strerror(errno);
        return mounted_;
    }

    fs::path folder_;
    int image_ = -1, loop_ = -1, home_ns_ = -1, cwd_ = -1;
    bool in_ns_ = false, mounted_ = false;
    std::string error_;
};

// Where the file system keeps no birth time (the temporary folder on a
// disk of 128-byte inodes), a run's mark names its folder by the kernel's
// handle alone (the inode's generation in it): kept from a dead run's
// folder and put into a new folder of the user's that got its inode, it
// proves nothing, and the new folder stays whole; a dead run's own folder
// still goes, after its disk came back from another loop device too.
TEST_F(Interrupted, WithoutBirthTimesAMarkNamesItsFolderByItsHandle) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    make_folder("mark-no-birth-time");
    const fs::path tmp = folder->root / "tmp";
    NoBirthTimeDisk disk(tmp);
    ASSERT_TRUE(disk.ok()) << disk.error();
    std::vector<lha::Entry> e{{"zol_kis.zq3", "x\r\n", 0}};
    const std::string archive = sys(folder->root / "a.lzh");
    ASSERT_TRUE(lha::pack_entries(archive, e));
    auto killed_run = [&] {
        std::vector<fs::path> before;
        for (const auto& d : fs::directory_iterator(tmp)) before.push_back(d.path());
        Peer p({"unpack", archive}, {"TFFETCH_STOP_AT=unpacked"});
        EXPECT_TRUE(p.stopped());
        p.kill();
        for (const auto& d : fs::directory_iterator(tmp))
            if (d.path().filename().string().rfind("tffetch.", 0) == 0 &&
                std::find(before.begin(), before.end(), d.path()) == before.end())
                return d.path();
        return fs::path();
    };
    const fs::path gone = killed_run();
    ASSERT_FALSE(gone.empty());
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, gone.c_str(), 0, STATX_BTIME, &sx), 0);
    ASSERT_FALSE(sx.stx_mask & STATX_BTIME) << "a disk without birth times";
    const std::string mark = testsupport::read_file(gone / ".tffetch-run");
    ASSERT_EQ(mark, "turfora: a scratch folder of a run of tffetch\n" + handle_word(gone) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(gone.c_str(), &st), 0);
    fs::remove_all(gone);
    const fs::path photos = tmp / "tffetch.photos";
    fs::path taken;
    for (int i = 0; i < 64 && taken.empty(); ++i) {
        fs::create_directory(photos);
        struct stat now {};
        if (::stat(photos.c_str(), &now) == 0 && now.st_ino == st.st_ino) taken = photos;
        else fs::rename(photos, tmp / ("taken" + std::to_string(i)));
    }
    ASSERT_FALSE(taken.empty()) << "no new folder was given the inode " << st.st_ino;
    std::ofstream(photos / ".tffetch-run", std::ios::binary) << mark;
    fs::permissions(photos / ".tffetch-run", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(photos / "a.jpg", std::ios::binary) << "the user's photo\n";
    const Lines held = contents(photos);
    const fs::path dead = killed_run();
    ASSERT_FALSE(dead.empty());
    const dev_t before = device_of(tmp);
    ASSERT_TRUE(disk.mount_again()) << disk.error();
    ASSERT_NE(device_of(tmp), before);

    ASSERT_TRUE(start());
    ASSERT_TRUE(fs::is_directory(photos));
    EXPECT_EQ(contents(photos), held);
    EXPECT_FALSE(fs::exists(dead)) << "a dead run's own folder goes";
}

// --- a database put at its name since a restore died -----------------------------

// The line that names a file put at a database's name since a restore died
// and the restored file waiting in the work folder for that name.
std::string put_since_line(const fs::path& put, const fs::path& waiting) {
    return win::from_fs_path(put) + " はリストアが中断された後に置かれたファイルのため、作業フォルダの " +
           win::from_fs_path(waiting) +
           " で置き換えませんでした。どちらを使うか決めて、使わない方を別の場所に移してから、もう一度起動してください。";
}

// A restore killed at a step, then a database of the user's own put at a
// name of the folder: into the name the restore had left empty (its old
// file stepped aside), or in place of the old file the restore had left
// there (a new file at the name, as a file manager's copy or `cp
// --remove-destination` makes it); with or without the disk mounted again
// from another loop device (another device number) before the next start.
struct PutSinceCase {
    const char* name;
    const char* stop_at;  // where the restore is killed
    const char* file;     // the name the user's database is put at
    bool remount;
};

void PrintTo(const PutSinceCase& c, std::ostream* os) { *os << c.name; }

class RestorePutSince : public Restore, public ::testing::WithParamInterface<PutSinceCase> {};

// Nothing is replaced: the start says it could not finish the restore, and
// names the user's file and the restored one, and ends; at every start
// until the user has moved one of the two away. With the user's file moved
// away, the next start finishes the restore.
TEST_P(RestorePutSince, ReplacesNothingAndNamesBothFiles) {
    const PutSinceCase& c = GetParam();
    std::unique_ptr<testsupport::PowerCutDisk> disk;
    if (c.remount) {
        if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
        make_folder(std::string("put-since-") + c.name);
        disk = std::make_unique<testsupport::PowerCutDisk>(dbf(), 64);
        ASSERT_TRUE(disk->ok()) << disk->error();
        fill();
    } else {
        prepare(std::string("put-since-") + c.name);
    }
    const fs::path work = killed_restore_at(c.stop_at);
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(fs::exists(work / c.file)) << "the restored file waits in the work folder";

    // The user's own databases, made elsewhere, the main one holding a day
    // of its own; one of them copied to the name.
    const fs::path own = folder->root / "own";
    fs::create_directories(own);
    ASSERT_EQ(tffetch::make_new_databases(sys(own / "zq3db.mdb"), sys(own / "khsdb3.mdb"), {}), 0);
    Raw(own / "zq3db.mdb").exec("insert into ZQCALENDER (RDATE,KCNT) values (20070707,4)");
    const fs::path put = dbf() / c.file;
    std::error_code ec;
    fs::remove(put, ec);
    fs::copy_file(own / c.file, put);
    const std::string mine = testsupport::read_file(put);
    const Lines before = contents(dbf());
    if (c.remount) {
        const dev_t was = device_of(dbf());
        ASSERT_TRUE(disk->sync_all());
        disk->cut();
        ASSERT_TRUE(disk->ok()) << disk->error();
        ASSERT_NE(device_of(dbf()), was);
    }

    const std::string said = with_archive(restore_unfinished, archive) + "\n" + put_since_line(put, work / c.file);
    for (int start_no = 0; start_no < 2; ++start_no) {
        program.reset();
        folder->boxes.clear();
        std::vector<testsupport::Box> seen;
        if (start_no == 1) {
            // The box as the user sees it (artefacts/fetch/).
            guitest::app();
            RealBoxes boxes(std::string("restore-put-since-") + c.name);
            EXPECT_FALSE(start());
            seen = boxes.seen;
        } else {
            EXPECT_FALSE(start());
            seen = folder->boxes;
        }
        EXPECT_EQ(program->frame(), nullptr);
        ASSERT_EQ(seen.size(), 1u) << start_no;
        EXPECT_EQ(seen[0].text, said);
        EXPECT_EQ(seen[0].flags & win::mb_iconwarning, win::mb_iconwarning);
        EXPECT_EQ(testsupport::read_file(put), mine) << "the user's file stays";
        EXPECT_EQ(contents(dbf()), before) << "nothing moved";
    }

    // The user keeps the backup's: their file moved away, the restore is
    // finished.
    fs::copy_file(put, own / "mine.mdb");
    fs::remove(put);
    program.reset();
    folder->boxes.clear();
    ASSERT_TRUE(start());
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, with_archive(restore_finished, archive));
    Lines entries = dbf_entries();
    std::erase(entries, "lost+found");  // the disk's own, where it is one
    EXPECT_EQ(entries, (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
    EXPECT_EQ(held_day(), 20080105);
    EXPECT_EQ(testsupport::read_file(own / "mine.mdb"), mine);
    program.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePutSince,
    ::testing::Values(PutSinceCase{"MainIntoItsEmptyName", "restore-aside:zq3db.mdb", "zq3db.mdb", false},
                      PutSinceCase{"MainIntoItsEmptyNameRemounted", "restore-aside:zq3db.mdb", "zq3db.mdb", true},
                      PutSinceCase{"MainOverTheOneLeftInPlace", "restore-aside:khsdb3.mdb", "zq3db.mdb", false},
                      PutSinceCase{"MainOverTheOneLeftInPlaceRemounted", "restore-aside:khsdb3.mdb", "zq3db.mdb",
                                   true},
                      PutSinceCase{"PredictionIntoItsEmptyName", "restore-aside:khsdb3.mdb", "khsdb3.mdb", false},
                      PutSinceCase{"PredictionIntoItsEmptyNameRemounted", "restore-aside:khsdb3.mdb", "khsdb3.mdb",
                                   true}),
    [](const ::testing::TestParamInfo<PutSinceCase>& i) { return std::string(i.param.name); });

TEST(RestoreTexts, AFilePutSinceIsSaidInTheseWords) {
    EXPECT_STREQ(tffetch::text_restore_replaced_since,
                 "%s はリストアが中断された後に置かれたファイルのため、作業フォルダの %s で置き換えませんでした。"
                 "どちらを使うか決めて、使わない方を別の場所に移してから、もう一度起動してください。");
}

// --- the names after a restore's swap ------------------------------------------------

// Once the restored files have taken the names, the run that put them there
// (a restore, or the start finishing a dead one) removes nothing by name:
// files beside the names (another program's journal and log of a restored
// database, say) are there after it as before, though the old databases it
// held are closed after the swap. (The connection that held the old main
// database, taken out of write-ahead mode, removed "zq3db.mdb-journal" as
// it closed.)
struct NameSwapCase {
    const char* name;
    bool finish;  // the start finishing a restore killed with the main database in place
};

void PrintTo(const NameSwapCase& c, std::ostream* os) { *os << c.name; }

class RestoreSwap : public Restore, public ::testing::WithParamInterface<NameSwapCase> {};

TEST_P(RestoreSwap, RemovesNothingByNameOnceTheNamesAreTaken) {
    const NameSwapCase& c = GetParam();
    prepare(std::string("swap-") + c.name);
    if (c.finish) {
        ASSERT_FALSE(killed_restore_at("restore-aside:khsdb3.mdb").empty());
        // The main database left in place, opened since by a program of the
        // suite, which keeps it in write-ahead mode.
        Raw(main_db()).exec("PRAGMA journal_mode=WAL");
    }
    Peer p(c.finish ? std::vector<std::string>{"recover", dbf_folder()}
                    : std::vector<std::string>{"restore", archive, dbf_folder()},
           {c.finish ? "TFFETCH_STOP_AT=restore-finished" : "TFFETCH_STOP_AT=restore-replaced:zq3db.mdb"});
    ASSERT_TRUE(p.stopped());
    Lines beside;
    for (const char* db : {"khsdb3.mdb", "zq3db.mdb"})
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const std::string name = std::string(db) + suffix;
            std::ofstream(dbf() / name, std::ios::binary) << "another program's " << name << "\n";
            beside.push_back(name + " = another program's " + name + "\n");
        }
    std::sort(beside.begin(), beside.end());
    p.resume();
    const std::string out = p.finish();
    EXPECT_EQ(out, c.finish ? with_archive(restore_finished, archive) + "\ngo on 1\n" : std::string("\n"))
        << win::cp932_to_utf8(out);
    Lines found;
    for (const std::string& e : contents(dbf()))
        if (e.find(".mdb-") != std::string::npos) found.push_back(e);
    EXPECT_EQ(found, beside);
    for (const std::string& e : beside) fs::remove(dbf() / e.substr(0, e.find(' ')));
    EXPECT_EQ(dbf_entries(), (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
    EXPECT_EQ(held_day(), 20080105);
}

INSTANTIATE_TEST_SUITE_P(Runs, RestoreSwap,
                         ::testing::Values(NameSwapCase{"Restore", false}, NameSwapCase{"Finish", true}),
                         [](const ::testing::TestParamInfo<NameSwapCase>& i) { return std::string(i.param.name); });

}  // namespace
