// The whole-file replace: an existing file the user may not write, or one
// made read-only, is refused before anything is written, so a read-only
// list or settings file keeps what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "power_cut.h"
#include "temp_dir.h"
#include "traced_child.h"
#include "win/file.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const std::string& bytes, unsigned mode) {
    { std::ofstream(p, std::ios::binary) << bytes; }
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

// Names in the folder other than the file itself (a temporary left behind).
int others(const fs::path& dir, const fs::path& file) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != file.filename()) ++n;
    return n;
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicWrite, AFileMadeReadOnlyKeepsItsBytesAndWritableOnesAreReplaced) {
    testsupport::TempDir dir("turfora-file");
    const struct {
        unsigned mode;
        bool written;
    } cases[] = {
        {0644, true}, {0600, true}, {0200, true}, {0664, true},
        {0444, false}, {0400, false}, {0440, false}, {0000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path p = dir.path / "kcheckdt.dat";
        fs::remove(p);
        put(p, "old", c.mode);
        std::error_code ec;
        EXPECT_EQ(win::write_file_atomic(p, "new bytes", ec), c.written);
        // Read back whatever the mode: the test may have left no read bit.
        ::chmod(p.c_str(), 0600);
        EXPECT_EQ(bytes_of(p), c.written ? "new bytes" : "old");
        ::chmod(p.c_str(), c.mode);
        EXPECT_EQ(mode_of(p), c.mode) << "the file keeps its mode";
        if (!c.written) {
            EXPECT_EQ(ec, std::errc::permission_denied);
        } else {
            EXPECT_FALSE(ec);
        }
        EXPECT_EQ(others(dir.path, p), 0) << "no temporary left";
    }
    // A new file is no refusal.
    std::error_code ec;
    EXPECT_TRUE(win::write_file_atomic(dir.path / "new.dat", "x", ec));
    EXPECT_EQ(bytes_of(dir.path / "new.dat"), "x");
}

// A file of another user that this user may not write, in a folder everyone
// may write (where the rename alone would have replaced it). Needs a second
// user: run as root, the writing side is a child that became nobody.
TEST(AtomicWrite, AFileTheUserMayNotWriteIsRefusedThoughTheFolderIsWritable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    testsupport::TempDir dir("turfora-file");
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    const fs::path p = dir.path / "kbet.dat";
    put(p, "root's", 0644);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        std::error_code ec;
        bool ok = win::write_file_atomic(p, "nobody's", ec);
        _exit(ok ? 1 : ec == std::errc::permission_denied ? 0 : 2);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(bytes_of(p), "root's");
    EXPECT_EQ(others(dir.path, p), 0);
}

// A replace is done only once its folder is on the disk: the disk (an ext4
// of the test's own on a loop device) shut down, as a disk torn out, at the
// moment the new file took its name and before its folder was synced. The
// write says it failed, with the disk's error. (It said it was done, though
// a power cut then would have taken the new name away.)
TEST(AtomicWrite, FailsWhenItsFolderCannotBeSynced) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("turfora-file");
    testsupport::PowerCutDisk disk(dir.path / "disk", 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    const fs::path p = disk.folder() / "kbet.dat";
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            std::error_code ec;
            if (win::write_file_atomic(p, "new bytes", ec)) return 1;
            return ec == std::errc::io_error ? 0 : 2;
        },
        testsupport::rename_calls(), [&] { EXPECT_TRUE(testsupport::shut_down_file_system(disk.folder().string())); });
    ASSERT_EQ(end.error, "");
    EXPECT_TRUE(end.acted) << "the new file never took its name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: said done; 2: another error than the disk's";
}

// The settings store writes through the same replace: a store made
// read-only refuses the value and keeps every other.
TEST(AtomicWrite, ARegistryMadeReadOnlyRefusesAValueAndKeepsItsFile) {
    testsupport::TempDir dir("turfora-file");
    win::set_config_dir(dir.path);
    {
        win::RegKey k;
        ASSERT_EQ(k.create("Software\\turfora\\ZQB\\OPTION"), win::reg_ok);
        ASSERT_EQ(k.set_string("PATH", "..\\data\\"), win::reg_ok);
    }
    const fs::path file = dir.path / "registry.conf";
    const std::string before = bytes_of(file);
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
    {
        win::RegKey k;
        ASSERT_EQ(k.open("Software\\turfora\\ZQB\\OPTION"), win::reg_ok);
        EXPECT_NE(k.set_string("PATH", "elsewhere"), win::reg_ok);
        std::string path;
        ASSERT_EQ(k.query_string("PATH", path), win::reg_ok);
        EXPECT_EQ(path, "..\\data\\");
    }
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(bytes_of(file), before);
    win::set_config_dir({});
}

}  // namespace
