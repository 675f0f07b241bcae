// The power-cut harness (power_cut.h) on itself. A child of the test (this
// program started with "--peer") writes files on the disk, some synced,
// some not, and stops itself; the power is cut there: what was synced is on
// the disk after the cut, what was not is gone, and what the child would
// have done after its stop never happened. The disk goes with the test,
// also when the test is killed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "power_cut.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

bool put(const fs::path& file, const std::string& text, bool sync, int flags = O_TRUNC) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | flags, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (sync) ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The file's bytes; "<none>" when there is no such file.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<none>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the folder is the root of a mount (another device than its parent's).
bool mounted_at(const fs::path& folder) {
    struct stat a {}, b {};
    return ::stat(folder.c_str(), &a) == 0 && ::stat(folder.parent_path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

// Whether the loop device holds a file.
bool loop_in_use(const std::string& device) {
    const std::string name = fs::path(device).filename().string();
    return fs::exists("/sys/block/" + name + "/loop/backing_file");
}

// The loop device lets go of its file once its file system is unmounted;
// the kernel may finish that a moment after the unmount returns.
bool loop_let_go(const std::string& device) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loop_in_use(device)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = testsupport::scratch_dir(std::string("power-cut-") + info->name());
    }
    fs::path dir_;
};

}  // namespace

// The child: "write <folder>" writes, stops itself, and writes once more if
// it is let go on; "hold <folder>" makes a disk of its own at the folder,
// writes a file on it, says "READY <guardian> <device>" and stops itself,
// the disk held.
extern "C" int turfora_test_peer(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string command = argv[1];
    const fs::path folder = argv[2];
    if (command == "write") {
        // kept: written and synced, its name too (the folder synced after);
        // then more appended without a sync.
        if (!put(folder / "kept", "kept\n", true) || !sync_folder(folder)) return 3;
        if (!put(folder / "kept", "more\n", false, O_APPEND)) return 3;
        // lost: written, never synced.
        if (!put(folder / "lost", "lost\n", false)) return 3;
        ::raise(SIGSTOP);
        // Past the cut: never on the copy.
        if (!put(folder / "later", "later\n", true) || !sync_folder(folder)) return 3;
        return 0;
    }
    if (command == "hold") {
        testsupport::PowerCutDisk disk(folder, 64);
        if (!disk.ok()) {
            std::printf("FAILED %s\n", disk.error().c_str());
            return 3;
        }
        if (!put(folder / "file", "file\n", true)) return 3;
        std::printf("READY %d %s\n", static_cast<int>(disk.guardian()), disk.device().c_str());
        std::fflush(stdout);
        ::raise(SIGSTOP);
        return 0;
    }
    return 2;
}

TEST_F(PowerCut, AFileWrittenWithoutSyncIsLostAndASyncedOneKept) {
    std::string device;
    {
        testsupport::PowerCutDisk disk(dir_ / "disk", 64);
        ASSERT_TRUE(disk.ok()) << disk.error();
        EXPECT_TRUE(mounted_at(disk.folder()));
        testsupport::FrozenProgram child({self(), "--peer", "write", disk.folder().string()}, {}, dir_ / "child.txt");
        ASSERT_TRUE(child.stopped()) << child.output();
        // Before the cut every file reads as written: what goes, the cut takes.
        EXPECT_EQ(text_of(disk.folder() / "kept"), "kept\nmore\n");
        EXPECT_EQ(text_of(disk.folder() / "lost"), "lost\n");
        const std::string before = disk.device();
        const std::string fsck = disk.cut([&] { child.kill(); });
        ASSERT_TRUE(disk.ok()) << disk.error();
        EXPECT_NE(disk.device(), before) << "the copy is on a loop device of its own";
        EXPECT_TRUE(loop_let_go(before)) << before << " still holds the old image";
        EXPECT_TRUE(mounted_at(disk.folder()));
        EXPECT_EQ(text_of(disk.folder() / "kept"), "kept\n") << fsck;
        EXPECT_EQ(text_of(disk.folder() / "lost"), "<none>") << fsck;
        EXPECT_EQ(text_of(disk.folder() / "later"), "<none>") << fsck;
        // The copy is a disk like any: what is written on it now stays.
        EXPECT_TRUE(put(disk.folder() / "next", "next\n", true));
        device = disk.device();
    }
    // Gone with the test: unmounted, the loop device free.
    EXPECT_FALSE(mounted_at(dir_ / "disk"));
    EXPECT_TRUE(loop_let_go(device)) << device;
}

// A folder named as the programs name folders, with a separator at its
// end (the user's folder, "…/data/<user>/"): the disk is made there, and
// the images lie beside it, not on the disk, so the cut goes as for any.
TEST_F(PowerCut, AFolderNamedWithASeparatorAtItsEndIsCutAsAny) {
    testsupport::PowerCutDisk disk(dir_ / "disk" / "", 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_EQ(disk.folder(), dir_ / "disk");
    EXPECT_TRUE(mounted_at(dir_ / "disk"));
    ASSERT_TRUE(put(dir_ / "disk" / "kept", "kept\n", true));
    ASSERT_TRUE(sync_folder(dir_ / "disk"));
    const std::string fsck = disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error() << "\n" << fsck;
    EXPECT_TRUE(mounted_at(dir_ / "disk"));
    EXPECT_EQ(text_of(dir_ / "disk" / "kept"), "kept\n");
}

// What the kernel wrote back by itself is on the disk; the fsync that did
// it committed the file system's journal, the other file's name with it,
// but not that file's data.
TEST_F(PowerCut, AFileTheKernelWroteBackIsKept) {
    testsupport::PowerCutDisk disk(dir_ / "disk", 64);
    ASSERT_TRUE(disk.ok()) << disk.error();
    ASSERT_TRUE(put(disk.folder() / "a", "a\n", false));
    ASSERT_TRUE(put(disk.folder() / "b", "b\n", false));
    ASSERT_TRUE(disk.write_back(disk.folder() / "a"));
    disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_EQ(text_of(disk.folder() / "a"), "a\n");
    const std::string b = text_of(disk.folder() / "b");
    EXPECT_TRUE(b == "<none>" || b.empty()) << b;
}

// A test process killed with its disk mounted: its guardian unmounts the
// folder, and the loop device lets the image go.
TEST_F(PowerCut, NothingOfTheDiskStaysWhenTheTestIsKilled) {
    const fs::path folder = dir_ / "disk";
    testsupport::FrozenProgram child({self(), "--peer", "hold", folder.string()}, {}, dir_ / "child.txt");
    ASSERT_TRUE(child.stopped()) << child.output();
    std::istringstream ready(child.output());
    std::string word, device;
    int guardian = 0;
    ready >> word >> guardian >> device;
    ASSERT_EQ(word, "READY") << child.output();
    EXPECT_TRUE(mounted_at(folder));
    EXPECT_TRUE(loop_in_use(device));
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, guardian, 0));
    ASSERT_GE(watch, 0) << std::strerror(errno);
    child.kill();
    pollfd p{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the guardian did not end";
    ::close(watch);
    EXPECT_FALSE(mounted_at(folder));
    EXPECT_TRUE(loop_let_go(device)) << device;
}
