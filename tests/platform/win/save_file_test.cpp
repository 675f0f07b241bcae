// The save-file object, the one road of a user's file to the disk: a
// commit leaves the new bytes under the name with nothing beside them; a
// save not committed leaves the target as it was and no temporary; each
// step that fails says so (a full disk, a folder or file that refuses the
// write, a file or a folder the disk will not sync) and leaves what that
// step may leave. Real folders, a small file system of the test's own, a
// disk of its own shut down at the moment a step has returned.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "power_cut.h"
#include "storage_fault.h"
#include "temp_dir.h"
#include "traced_child.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace {

using Step = win::SaveFile::Step;

std::string saved_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<none>";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void lay(const fs::path& p, const std::string& bytes, unsigned mode = 0644) {
    { std::ofstream(p, std::ios::binary) << bytes; }
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

unsigned saved_mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name in the folder, sorted.
std::vector<std::string> entries_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// --- commits --------------------------------------------------------------------

struct CommitCase {
    const char* name;
    const char* before;   // the target's bytes before; nullptr: no file
    unsigned old_mode;    // its mode
    win::SaveOptions options;
    unsigned umask;       // the process's umask during the save
    unsigned want_mode;   // the file's mode after
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class SaveFileCommit : public ::testing::TestWithParam<CommitCase> {};

// Written in two pieces and committed: the bytes under the name, the mode
// as the options say (worked out by hand), no other name in the folder.
TEST_P(SaveFileCommit, PutsTheWholeBytesUnderTheNameAndNothingElse) {
    const CommitCase& c = GetParam();
    testsupport::TempDir dir("turfora-save");
    const fs::path p = dir.path / "kbet.dat";
    if (c.before) {
        ASSERT_NO_FATAL_FAILURE(lay(p, c.before, c.old_mode));
    }
    const mode_t was = ::umask(c.umask);
    bool written = false, committed = false;
    {
        win::SaveFile f(p, c.options);
        EXPECT_TRUE(f.ok()) << f.said();
        written = f.write("new ") && f.write("bytes");
        // Nothing shows under the name before the commit.
        EXPECT_EQ(saved_bytes(p), c.before ? c.before : "<none>");
        committed = f.commit();
        EXPECT_EQ(f.failed_step(), Step::none);
        EXPECT_TRUE(f.in_place());
        EXPECT_EQ(f.said(), "");
    }
    ::umask(was);
    EXPECT_TRUE(written);
    EXPECT_TRUE(committed);
    EXPECT_EQ(saved_bytes(p), "new bytes");
    EXPECT_EQ(saved_mode(p), c.want_mode);
    EXPECT_EQ(entries_in(dir.path), std::vector<std::string>{"kbet.dat"});
}

win::SaveOptions commit_options(unsigned mode, bool keep, bool umask) {
    win::SaveOptions o;
    o.mode = mode;
    o.keep_mode = keep;
    o.umask = umask;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFileCommit,
    ::testing::Values(CommitCase{"NewFileExactMode", nullptr, 0, commit_options(0640, true, false), 077, 0640},
                      CommitCase{"NewFileUnderTheUmask", nullptr, 0, commit_options(0666, true, true), 022, 0644},
                      CommitCase{"ReplacedKeepsItsMode", "old", 0604, commit_options(0644, true, false), 022, 0604},
                      CommitCase{"ReplacedKeepsItsModeUnderTheUmask", "old", 0666, commit_options(0644, true, true), 077,
                                 0666},
                      CommitCase{"ReplacedTakesTheModeGiven", "old", 0644, commit_options(0600, false, false), 022, 0600}),
    [](const ::testing::TestParamInfo<CommitCase>& i) { return std::string(i.param.name); });

// --- rollbacks ------------------------------------------------------------------

// A save not committed, however it ends (the object goes, rollback() is
// called, a write failed, a commit refused after a failed step), leaves the
// target as it was, or no file where there was none, and no temporary.
TEST(SaveFileRollback, LeavesTheTargetAsItWasAndNoTemporary) {
    const std::vector<std::pair<const char*, std::function<void(win::SaveFile&)>>> ends = {
        {"destroyed", [](win::SaveFile&) {}},
        {"rolled back", [](win::SaveFile& f) { f.rollback(); }},
        {"rolled back twice", [](win::SaveFile& f) {
             f.rollback();
             f.rollback();
         }},
        {"failed by its writer, then committed", [](win::SaveFile& f) {
             f.fail(Step::write, ENOSPC);
             EXPECT_FALSE(f.commit());
             EXPECT_EQ(f.failed_step(), Step::write);
             EXPECT_EQ(f.error(), std::errc::no_space_on_device);
             EXPECT_FALSE(f.in_place());
         }},
    };
    for (const char* before : {"old bytes", static_cast<const char*>(nullptr)}) {
        for (const auto& [name, end] : ends) {
            SCOPED_TRACE(std::string(name) + (before ? ", over a file" : ", no file before"));
            testsupport::TempDir dir("turfora-save");
            const fs::path p = dir.path / "memo.dat";
            if (before) {
                ASSERT_NO_FATAL_FAILURE(lay(p, before));
            }
            {
                win::SaveFile f(p);
                ASSERT_TRUE(f.ok()) << f.said();
                ASSERT_TRUE(f.write("half of the new byt"));
                EXPECT_EQ(entries_in(dir.path).size(), before ? 2u : 1u) << "the temporary is beside the file";
                end(f);
            }
            EXPECT_EQ(saved_bytes(p), before ? before : "<none>");
            EXPECT_EQ(entries_in(dir.path), before ? std::vector<std::string>{"memo.dat"} : std::vector<std::string>{});
        }
    }
}

// --- refusals at the open --------------------------------------------------------

// What refuses the save before a byte is written: the target made
// read-only, a folder that refuses new files, a target that is there when
// none may be replaced. Each is said with its step and error, the target
// as it was, no temporary.
TEST(SaveFileRefused, BeforeAnythingIsWrittenWithTheStepAndTheError) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& file)> lay;
        win::SaveOptions options;
        std::errc want;
    };
    win::SaveOptions no_replace;
    no_replace.replace = false;
    const std::vector<Case> cases = {
        {"a read-only file", [](const fs::path&, const fs::path& f) { lay(f, "old", 0444); }, {},
         std::errc::permission_denied},
        {"a file without any write bit", [](const fs::path&, const fs::path& f) { lay(f, "old", 0000); }, {},
         std::errc::permission_denied},
        {"a file there when none may be replaced", [](const fs::path&, const fs::path& f) { lay(f, "old"); },
         no_replace, std::errc::file_exists},
        {"a missing folder", [](const fs::path& d, const fs::path&) { fs::remove_all(d); }, {},
         std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("turfora-save");
        const fs::path folder = dir.path / "user";
        fs::create_directories(folder);
        const fs::path p = folder / "kcheckdt.dat";
        c.lay(folder, p);
        const bool laid = fs::exists(p);
        win::SaveFile f(p, c.options);
        EXPECT_FALSE(f.ok());
        EXPECT_FALSE(f.write("new"));
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(f.failed_step(), Step::open);
        EXPECT_EQ(f.error(), c.want);
        EXPECT_NE(f.said().find(win::from_fs_path(p)), std::string::npos) << win::cp932_to_utf8(f.said());
        if (fs::exists(folder)) {
            EXPECT_EQ(entries_in(folder), laid ? std::vector<std::string>{"kcheckdt.dat"} : std::vector<std::string>{});
        }
        if (laid) {
            ::chmod(p.c_str(), 0600);
            EXPECT_EQ(saved_bytes(p), "old");
        }
    }
}

// A folder the system refuses to write (read-only for everyone, root
// included: a read-only bind of it as root): the open says the system's
// error, nothing is made there.
TEST(SaveFileRefused, AReadOnlyFolderIsSaidAtTheOpen) {
    testsupport::TempDir dir("turfora-save");
    const fs::path p = dir.path / "kbet.dat";
    ASSERT_NO_FATAL_FAILURE(lay(p, "old"));
    testsupport::ReadOnlyFolder ro(dir.path);
    ASSERT_TRUE(ro.ok()) << ro.why();
    win::SaveFile f(p);
    EXPECT_FALSE(f.write("new"));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.failed_step(), Step::open);
    EXPECT_TRUE(f.error() == std::errc::read_only_file_system || f.error() == std::errc::permission_denied)
        << f.error().message();
    EXPECT_EQ(saved_bytes(p), "old");
    EXPECT_EQ(entries_in(dir.path), std::vector<std::string>{"kbet.dat"});
}

// --- a full disk -------------------------------------------------------------------

// The folder on a small file system of its own with room for 8 KiB (as
// root), and a process allowed files of 8 KiB: a save of 64 KiB fails at
// its write, says so, and leaves the old file whole and no temporary.
TEST(SaveFileFull, AWritePastTheRoomFailsAndTheOldFileStays) {
    const std::string big(64 << 10, 'x');
    for (const char* how : {"small disk", "file size limit"}) {
        SCOPED_TRACE(how);
        testsupport::TempDir dir("turfora-save");
        const fs::path p = dir.path / "kbet.dat";
        ASSERT_NO_FATAL_FAILURE(lay(p, "old bytes"));
        win::SaveFile::Step step = Step::none;
        std::error_code error;
        std::vector<std::string> left;
        std::string bytes;
        if (std::string(how) == "small disk") {
            testsupport::SmallDisk disk(dir.path, 8 << 10);
            if (!disk.ok()) GTEST_SKIP() << disk.why();
            {
                win::SaveFile f(p);
                EXPECT_FALSE(f.write(big) && f.commit());
                step = f.failed_step();
                error = f.error();
            }
            left = entries_in(dir.path);
            bytes = saved_bytes(p);
        } else {
            {
                testsupport::FileSizeLimit limit(8 << 10);
                ASSERT_TRUE(limit.ok());
                win::SaveFile f(p);
                EXPECT_FALSE(f.write(big) && f.commit());
                step = f.failed_step();
                error = f.error();
            }
            left = entries_in(dir.path);
            bytes = saved_bytes(p);
        }
        EXPECT_EQ(step, Step::write);
        EXPECT_TRUE(error == std::errc::no_space_on_device || error == std::errc::file_too_large) << error.message();
        EXPECT_EQ(bytes, "old bytes");
        EXPECT_EQ(left, std::vector<std::string>{"kbet.dat"});
    }
}

// --- a rename the system refuses ---------------------------------------------------

// A folder of the file's name (the rename over it fails): the commit says
// its rename failed, the folder and what it holds stay, no temporary.
TEST(SaveFileRename, AFolderInTheWayIsSaidAtTheRename) {
    testsupport::TempDir dir("turfora-save");
    const fs::path p = dir.path / "kbet.dat";
    fs::create_directories(p);
    ASSERT_NO_FATAL_FAILURE(lay(p / "inside", "kept"));
    win::SaveFile f(p);
    ASSERT_TRUE(f.write("new"));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.failed_step(), Step::rename);
    EXPECT_FALSE(f.in_place());
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(saved_bytes(p / "inside"), "kept");
    EXPECT_EQ(entries_in(dir.path), std::vector<std::string>{"kbet.dat"});
}

// --- the folder's sync: one rule for EINVAL -----------------------------------------

// A file system that keeps nothing of its folders to sync answers EINVAL to
// a folder's fsync (procfs: a folder without a sync of its own); that sync
// counts as done. Any other answer is the failure it is: a folder that
// cannot be opened is said.
TEST(SyncFolder, EinvalCountsAsDoneAndAnyOtherErrorIsSaid) {
    const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int raw = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (raw != EINVAL) GTEST_SKIP() << "this kernel syncs /proc (" << raw << ")";
    EXPECT_EQ(win::sync_folder("/proc"), 0);
    testsupport::TempDir dir("turfora-save");
    EXPECT_EQ(win::sync_folder(dir.path), 0);
    EXPECT_EQ(win::sync_folder(dir.path / "none"), ENOENT);
}

// --- the object on a disk the test shuts down -------------------------------------

class SaveFileOnADisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
        dir_ = std::make_unique<testsupport::TempDir>("turfora-save");
        disk_ = std::make_unique<testsupport::PowerCutDisk>(dir_->path / "disk", 32);
        ASSERT_TRUE(disk_->ok()) << disk_->error();
    }
    void TearDown() override {
        disk_.reset();
        dir_.reset();
    }
    // The save in a traced child, the disk shut down (as a disk torn out)
    // at the first successful return of one of calls; the child answers
    // the failed step (its number) and whether the error was the disk's
    // (EIO) and the new file had taken its name: step * 4 + eio * 2 +
    // in_place, or 255 when the commit said it was done.
    int saved_until(const std::vector<long>& calls) {
        const fs::path p = disk_->folder() / "kbet.dat";
        const testsupport::TracedEnd end = testsupport::run_traced(
            [&] {
                win::SaveFile f(p);
                if (!f.write("new bytes")) return 254;
                if (f.commit()) return 255;
                return static_cast<int>(f.failed_step()) * 4 + (f.error() == std::errc::io_error ? 2 : 0) +
                       (f.in_place() ? 1 : 0);
            },
            calls, [&] { EXPECT_TRUE(testsupport::shut_down_file_system(disk_->folder().string())); });
        EXPECT_EQ(end.error, "");
        EXPECT_TRUE(end.acted) << "the call never returned";
        EXPECT_TRUE(end.exited);
        return end.status;
    }
    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::PowerCutDisk> disk_;
};

// The disk goes between the rename and the folder's sync: the commit says
// the folder could not be synced (the new file had its name, a power cut
// could still take it away). It said done before.
TEST_F(SaveFileOnADisk, AFolderThatCannotBeSyncedFailsTheCommit) {
    ASSERT_NO_FATAL_FAILURE(lay(disk_->folder() / "kbet.dat", "old bytes"));
    ASSERT_TRUE(disk_->sync_all());
    EXPECT_EQ(saved_until(testsupport::rename_calls()), static_cast<int>(Step::sync_folder) * 4 + 2 + 1);
}

// The disk goes once the bytes are written, before the file's sync: the
// commit says the file could not be synced, and the disk, put back as the
// cut left it, holds the old file whole under its name.
TEST_F(SaveFileOnADisk, AFileThatCannotBeSyncedFailsTheCommitAndTheOldFileStays) {
    ASSERT_NO_FATAL_FAILURE(lay(disk_->folder() / "kbet.dat", "old bytes"));
    ASSERT_TRUE(disk_->sync_all());
    std::vector<long> writes{SYS_write, SYS_pwrite64};
    EXPECT_EQ(saved_until(writes), static_cast<int>(Step::sync_file) * 4 + 2);
    const std::string fsck = disk_->cut();
    ASSERT_TRUE(disk_->ok()) << disk_->error() << "\n" << fsck;
    EXPECT_EQ(saved_bytes(disk_->folder() / "kbet.dat"), "old bytes");
}

// --- the other doors ------------------------------------------------------------------

// A folder held open: the save lands in that folder even when its path
// leads elsewhere by the commit (the folder renamed away and another put at
// its path).
TEST(SaveFileInAFolderHeldOpen, LandsInTheFolderHeldWhateverItsPathLeadsTo) {
    testsupport::TempDir dir("turfora-save");
    fs::create_directories(dir.path / "save");
    const win::UniqueFd held = win::open_folder(dir.path / "save", O_PATH);
    ASSERT_TRUE(held);
    win::SaveOptions o;
    o.mode = 0600;
    win::SaveFile f(held.get(), "a.lzh", o);
    ASSERT_TRUE(f.write("archive"));
    fs::rename(dir.path / "save", dir.path / "moved");
    fs::create_directories(dir.path / "save");
    EXPECT_TRUE(f.commit()) << win::cp932_to_utf8(f.said());
    EXPECT_EQ(saved_bytes(dir.path / "moved" / "a.lzh"), "archive");
    EXPECT_EQ(saved_mode(dir.path / "moved" / "a.lzh"), 0600u);
    EXPECT_TRUE(fs::is_empty(dir.path / "save"));
}

// A whole file another writer made, taken over: committed into another
// folder of the same file system (both folders synced), or rolled back
// (the writer's file removed, the target as it was).
TEST(SaveFileAdopted, CommitsAnotherWritersFileOrRemovesIt) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        testsupport::TempDir dir("turfora-save");
        fs::create_directories(dir.path / "work");
        ASSERT_NO_FATAL_FAILURE(lay(dir.path / "work" / "backup.lzh", "packed", 0640));
        ASSERT_NO_FATAL_FAILURE(lay(dir.path / "zqbk.lzh", "older"));
        {
            win::SaveFile f = win::SaveFile::adopt(dir.path / "work" / "backup.lzh", dir.path / "zqbk.lzh");
            ASSERT_TRUE(f.ok()) << win::cp932_to_utf8(f.said());
            if (commit) {
                EXPECT_TRUE(f.commit()) << win::cp932_to_utf8(f.said());
            }
        }
        EXPECT_EQ(saved_bytes(dir.path / "zqbk.lzh"), commit ? "packed" : "older");
        if (commit) {
            EXPECT_EQ(saved_mode(dir.path / "zqbk.lzh"), 0640u) << "its writer's mode";
        }
        EXPECT_TRUE(fs::is_empty(dir.path / "work"));
    }
    // No regular file to take over: refused at the open.
    testsupport::TempDir dir("turfora-save");
    fs::create_directories(dir.path / "a-folder");
    win::SaveFile f = win::SaveFile::adopt(dir.path / "a-folder", dir.path / "x.mdb");
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.failed_step(), Step::open);
    EXPECT_TRUE(fs::is_directory(dir.path / "a-folder"));
    EXPECT_FALSE(fs::exists(dir.path / "x.mdb"));
}

// A copy: the source's bytes and mode; a FIFO or a link as the source is
// refused (nothing made); with replace off a file there stays (EEXIST).
TEST(CopyFileWhole, CopiesARegularFileAndNothingElse) {
    testsupport::TempDir dir("turfora-save");
    const std::string big(200000, 'k');
    ASSERT_NO_FATAL_FAILURE(lay(dir.path / "seed", big, 0640));
    std::error_code ec;
    win::SaveOptions o;
    EXPECT_TRUE(win::copy_file_whole(dir.path / "seed", dir.path / "copy", ec, o)) << ec.message();
    EXPECT_EQ(saved_bytes(dir.path / "copy"), big);
    EXPECT_EQ(saved_mode(dir.path / "copy"), 0640u);

    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(win::copy_file_whole(dir.path / "fifo", dir.path / "from-fifo", ec, o));
    fs::create_symlink(dir.path / "seed", dir.path / "link");
    EXPECT_FALSE(win::copy_file_whole(dir.path / "link", dir.path / "from-link", ec, o));
    EXPECT_FALSE(fs::exists(dir.path / "from-fifo"));
    EXPECT_FALSE(fs::exists(dir.path / "from-link"));

    o.replace = false;
    ASSERT_NO_FATAL_FAILURE(lay(dir.path / "mine", "the user's"));
    EXPECT_FALSE(win::copy_file_whole(dir.path / "seed", dir.path / "mine", ec, o));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(saved_bytes(dir.path / "mine"), "the user's");
    std::vector<std::string> want{"copy", "fifo", "link", "mine", "seed"};
    EXPECT_EQ(entries_in(dir.path), want);
}

// The user's words name the file (or its folder, for the folder's sync) and
// the system's reason.
TEST(SaveFileSaid, EachFailureNamesItsFileAndTheSystemsReason) {
    testsupport::TempDir dir("turfora-save");
    const fs::path p = dir.path / "kbet.dat";
    const std::string file = win::from_fs_path(p);
    struct Case {
        Step step;
        int error;
        std::string want;
    };
    const std::vector<Case> cases = {
        {Step::write, ENOSPC, file + " を書き込めません（" + std::strerror(ENOSPC) + "）。"},
        {Step::sync_file, EIO, file + " をディスクに保存できません（" + std::strerror(EIO) + "）。"},
        {Step::rename, EISDIR, file + " を置き換えられません（" + std::strerror(EISDIR) + "）。"},
    };
    for (const Case& c : cases) {
        win::SaveFile f(p);
        f.fail(c.step, c.error);
        EXPECT_EQ(f.said(), c.want);
    }
}

}  // namespace
