// Files and folders held by their descriptors: the entry held stays the one
// acted on when its name is given to another meanwhile.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "temp_dir.h"
#include "win/descriptor.h"

namespace fs = std::filesystem;

namespace {

bool open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(UniqueFd, ClosesWhenItGoesAndHandsOver) {
    testsupport::TempDir dir;
    int raw = -1;
    {
        win::UniqueFd a(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(a);
        raw = a.get();
        win::UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), raw);
        EXPECT_TRUE(open_fd(raw));
    }
    EXPECT_FALSE(open_fd(raw));

    win::UniqueFd c(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    raw = c.release();
    EXPECT_FALSE(c);
    EXPECT_TRUE(open_fd(raw));
    ::close(raw);

    win::UniqueFd d(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    raw = d.get();
    EXPECT_TRUE(d.close());
    EXPECT_FALSE(d);
    EXPECT_FALSE(open_fd(raw));
    EXPECT_FALSE(d.close());  // nothing held: nothing closed
}

TEST(SameEntry, TheNameItselfNeverALinksTarget) {
    testsupport::TempDir dir;
    put(dir.path / "a", "a");
    put(dir.path / "b", "a");
    ASSERT_EQ(::link((dir.path / "a").c_str(), (dir.path / "hard").c_str()), 0);
    fs::create_symlink("a", dir.path / "soft");
    win::UniqueFd a(::open((dir.path / "a").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    struct Case {
        const char* name;
        bool same;
    };
    for (const Case& c : {Case{"a", true}, Case{"hard", true}, Case{"soft", false}, Case{"b", false},
                          Case{"missing", false}})
        EXPECT_EQ(win::same_entry(a.get(), dir.path / c.name), c.same) << c.name;
    // Moved away: the name now leads to another file.
    fs::rename(dir.path / "b", dir.path / "a");
    EXPECT_FALSE(win::same_entry(a.get(), dir.path / "a"));
    EXPECT_TRUE(win::same_entry(a.get(), dir.path / "hard"));
}

TEST(OpenAt, RelativeToTheFolderHeldNeverThroughALink) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path / "held");
    fs::create_directory(dir.path / "other");
    put(dir.path / "held" / "f", "held");
    put(dir.path / "other" / "f", "other");
    fs::create_symlink("f", dir.path / "held" / "link");
    win::UniqueFd held = win::open_folder(dir.path / "held", O_PATH);
    ASSERT_TRUE(held);
    // The folder's name given to another: the held one is still read.
    fs::rename(dir.path / "held", dir.path / "moved");
    fs::create_directory_symlink("other", dir.path / "held");
    win::UniqueFd f = win::open_at(held.get(), "f", O_RDONLY);
    ASSERT_TRUE(f);
    char buf[8] = {};
    EXPECT_EQ(::read(f.get(), buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "held");
    errno = 0;
    EXPECT_FALSE(win::open_at(held.get(), "link", O_RDONLY));
    EXPECT_EQ(errno, ELOOP);
    // A new file, made exclusively: a name that is there is never taken.
    EXPECT_FALSE(win::open_at(held.get(), "f", O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(win::open_at(held.get(), "new", O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_TRUE(fs::exists(dir.path / "moved" / "new"));
    EXPECT_FALSE(fs::exists(dir.path / "other" / "new"));
    // A link in the folder's place is refused when asked.
    EXPECT_FALSE(win::open_folder(dir.path / "held", O_PATH | O_NOFOLLOW));
    EXPECT_TRUE(win::open_folder(dir.path / "held", O_PATH));
}

TEST(ForEachEntry, EveryNameOnceWithItsType) {
    testsupport::TempDir dir;
    put(dir.path / "file", "x");
    fs::create_directory(dir.path / "sub");
    fs::create_symlink("file", dir.path / "link");
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    win::UniqueFd held = win::open_folder(dir.path, O_PATH);
    ASSERT_TRUE(held);
    std::map<std::string, int> seen;
    std::map<std::string, unsigned char> types;
    EXPECT_TRUE(win::for_each_entry(held.get(), [&](const char* name, unsigned char type) {
        ++seen[name];
        types[name] = type;
        return true;
    }));
    EXPECT_EQ(seen, (std::map<std::string, int>{{"fifo", 1}, {"file", 1}, {"link", 1}, {"sub", 1}}));
    // The file system here gives types (a DT_UNKNOWN would be allowed).
    for (const auto& [name, type] : std::map<std::string, unsigned char>{
             {"fifo", DT_FIFO}, {"file", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}})
        if (types[name] != DT_UNKNOWN) {
            EXPECT_EQ(types[name], type) << name;
        }
    // Stopping at the first: one name only.
    int calls = 0;
    EXPECT_TRUE(win::for_each_entry(held.get(), [&](const char*, unsigned char) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    // Listed again from the start: a listing leaves the held descriptor as it was.
    int again = 0;
    win::UniqueFd readable = win::open_folder(dir.path);
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(win::for_each_entry(readable.get(), [&](const char*, unsigned char) { return ++again, true; }));
    EXPECT_EQ(again, 8);
    // Not a folder: nothing listed, and said.
    win::UniqueFd file(::open((dir.path / "file").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(win::for_each_entry(file.get(), [&](const char*, unsigned char) { return true; }));
}

}  // namespace
