// The one reader of the user's files: only a regular file, never waiting on
// a FIFO or a device, no link where the file is the suite's own, bounded in
// size, and why a file was not read said in the user's words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "temp_dir.h"
#include "win/file.h"
#include "win/path.h"
#include "win/text.h"
#include "without_waiting.h"

namespace fs = std::filesystem;

namespace {

using Failure = win::FileRead::Failure;

// Runs one table of paths and rules through the reader and checks the failure kind, the bytes
// handed back and the result's truth value.
TEST(GuardedRead, OnlyARegularFileWithinItsBoundIsReadAndAFifoIsNeverWaitedFor) {
    testsupport::TempDir tmp("turfora-read");
    const fs::path ten = tmp.path / "ten.txt", eleven = tmp.path / "eleven.txt", fifo = tmp.path / "fifo";
    { std::ofstream(ten, std::ios::binary) << "0123456789"; }
    { std::ofstream(eleven, std::ios::binary) << "0123456789A"; }
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain open would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(ten, tmp.path / "link.txt");
    fs::create_symlink("/dev/zero", tmp.path / "zero");
    fs::create_directory(tmp.path / "folder");
    // The bound is inclusive: 10 bytes pass with a maximum of 10, and 11 are too large unless
    // prefix asks for just the first 10. A path that runs through a regular file counts as
    // missing. Where links are not allowed, the link itself is the failure, whatever it points to;
    // where they are allowed, the target is judged, so a link to a device is still not a file.
    struct Case {
        const char* what;
        fs::path path;
        std::size_t max;
        bool prefix, links;
        Failure failure;
        std::string bytes;
    } cases[] = {
        {"a file of the bound", ten, 10, false, false, Failure::none, "0123456789"},
        {"a file past the bound", eleven, 10, false, false, Failure::too_large, ""},
        {"its first bytes", eleven, 10, true, false, Failure::none, "0123456789"},
        {"no file", tmp.path / "none", 10, false, false, Failure::missing, ""},
        {"no folder", ten / "x", 10, false, false, Failure::missing, ""},
        {"a FIFO", fifo, 10, false, false, Failure::not_a_file, ""},
        {"a FIFO, links allowed", fifo, 10, true, true, Failure::not_a_file, ""},
        {"a device", "/dev/zero", 10, true, true, Failure::not_a_file, ""},
        {"a folder", tmp.path / "folder", 10, false, false, Failure::not_a_file, ""},
        {"a link to the suite's own file", tmp.path / "link.txt", 10, false, false, Failure::link, ""},
        {"a link to a file the user names", tmp.path / "link.txt", 10, false, true, Failure::none, "0123456789"},
        {"a link to a device", tmp.path / "zero", 10, false, false, Failure::link, ""},
        {"a link to a device the user names", tmp.path / "zero", 10, true, true, Failure::not_a_file, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::ReadRules rules;
        rules.max_bytes = c.max;
        rules.prefix = c.prefix;
        rules.link_allowed = c.links;
        // A failed read must empty the caller's string, and this old content would show if it did
        // not.
        std::string out = "stale";
        // An empty result means that the read blocked, which the assertion below reports as
        // "waited".
        auto got = testsupport::without_waiting<win::FileRead>([&] { return win::read_guarded(c.path, out, rules); }, fifo);
        ASSERT_TRUE(got) << "waited";
        EXPECT_EQ(got->failure, c.failure);
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(bool(*got), c.failure == Failure::none);
    }
}

TEST(GuardedRead, WhyAFileWasNotReadIsSaidNamingIt) {
    testsupport::TempDir tmp("turfora-read");
    // The u8 literal gives the folder name in UTF-8, independent of the encoding used for ordinary
    // literals.
    const fs::path dir = tmp.path / fs::path(u8"データ");
    fs::create_directory(dir);
    const fs::path big = dir / "big.lst", fifo = dir / "p.lst", link = dir / "l.lst";
    { std::ofstream(big) << "0123456789A"; }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(big, link);
    win::ReadRules rules;
    // big.lst holds 11 bytes, one past this bound, and the message has to state the limit of 10.
    rules.max_bytes = 10;
    std::string out;
    // As the user reads it, in UTF-8, worked out by hand.
    auto utf8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    // The message comes back in CP932, so it is converted before being compared with UTF-8 text.
    // The checks below compare in CP932 instead, converting the path with from_fs_path.
    EXPECT_EQ(win::cp932_to_utf8(win::read_guarded(big, out, rules).said(big)),
              big.string() + utf8(u8" は大きすぎるので読みません（10 バイトまで）。"));
    EXPECT_EQ(win::read_guarded(fifo, out, rules).said(fifo),
              win::from_fs_path(fifo) + " は通常のファイルではないので読みません。");
    EXPECT_EQ(win::read_guarded(link, out, rules).said(link), win::from_fs_path(link) + " はリンクなので読みません。");
    EXPECT_EQ(win::read_guarded(dir / "none", out, rules).said(dir / "none"),
              win::from_fs_path(dir / "none") + " がありません。");
    // With the default rules the 11 bytes are within the bound, and a successful read has nothing
    // to say.
    EXPECT_EQ(win::read_guarded(dir / "big.lst", out, win::ReadRules{}).said(big), "");
}

}  // namespace
