// The lock between programs on a user's file: another process holding it
// makes a wait give up at its end, and a wait still running ends when the
// holder lets go; the lock file is the suite's own, so a link or a FIFO in
// its place is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>

#include "lock_holder.h"
#include "temp_dir.h"
#include "win/lock.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(FileLock, AnotherHolderMakesAWaitGiveUpAndAWaitEndsWhenTheHolderLetsGo) {
    testsupport::TempDir dir("turfora-lock");
    const fs::path file = dir.path / "kbet.lck";
    {
        win::FileLock mine(file, 0ms);
        EXPECT_EQ(mine.state(), win::FileLock::State::held);
        EXPECT_TRUE(mine);
        EXPECT_EQ(mine.error(), 0);
    }
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    testsupport::LockHolder other(file);
    ASSERT_TRUE(other.held());
    for (auto wait : {0ms, 30ms}) {
        win::FileLock busy(file, wait);
        EXPECT_EQ(busy.state(), win::FileLock::State::busy) << wait.count();
        EXPECT_TRUE(busy.busy());
        EXPECT_FALSE(busy);
        EXPECT_EQ(busy.error(), EWOULDBLOCK);
    }
    // A wait still running ends when the holder lets go, and not before.
    auto waiting = std::async(std::launch::async, [&] {
        win::FileLock lock(file, std::chrono::minutes(10));
        return lock.state();
    });
    EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
    other.release();
    EXPECT_EQ(waiting.get(), win::FileLock::State::held);
    win::FileLock again(file, 0ms);
    EXPECT_TRUE(again) << "released with the object";
}

TEST(FileLock, ALinkOrAFifoInTheLockFilesPlaceIsRefused) {
    testsupport::TempDir dir("turfora-lock");
    const fs::path target = dir.path / "elsewhere";
    const fs::path link = dir.path / "kvoteunk.dat.lock";
    fs::create_symlink(target, link);
    win::FileLock linked(link, 0ms);
    EXPECT_EQ(linked.state(), win::FileLock::State::failed);
    EXPECT_EQ(linked.error(), ELOOP);
    EXPECT_FALSE(fs::exists(target)) << "nothing made where the link leads";
    const fs::path fifo = dir.path / "kcheckdt.lck";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    win::FileLock piped(fifo, 0ms);
    EXPECT_EQ(piped.state(), win::FileLock::State::failed);
    EXPECT_EQ(piped.error(), EINVAL);
    const fs::path folder = dir.path / "missing" / "kbet.lck";
    win::FileLock nowhere(folder, 0ms);
    EXPECT_EQ(nowhere.state(), win::FileLock::State::failed);
    EXPECT_EQ(nowhere.error(), ENOENT);
}

}  // namespace
