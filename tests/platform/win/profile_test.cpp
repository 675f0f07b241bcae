/*
 * Checks reading, writing, listing and deleting INI entries against a real file in a temporary
 * folder. A test typically lays down raw bytes with put, calls the profile functions on that path,
 * then checks the answers through read and the stored bytes through get. Comparing whole files
 * shows that comments, blank lines, order and CRLF endings survive an edit. The last tests bring
 * in rival processes and held locks, where a write must neither lose another key nor wait without
 * end.
 */
#include "win/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "lock_holder.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// Gives each test a folder of its own. The INI file does not exist until put or a write creates
// it, so a test can start from a missing file.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/turfora-ini-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ini_ = (dir_ / "tf.ini").string();
    }
    void TearDown() override {
        // A failed test leaves its folder behind. This also covers a failed mkdtemp, where dir_ is
        // still empty.
        if (!HasFailure()) fs::remove_all(dir_);
    }
    void put(const std::string& text) {
        // Replaces the whole file. The temporary stream closes at the end of the statement, so the
        // bytes are written before the next call reads them, and binary mode keeps line endings as
        // given.
        std::ofstream(ini_, std::ios::binary) << text;
    }
    // Returns the raw bytes, past any INI parsing. A missing file and an empty one both give an
    // empty string.
    std::string get() {
        std::ifstream in(ini_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string read(const char* sec, const char* key, const char* def = "DEF", size_t size = 256) {
        char buf[256];
        // The filler makes a missing terminator visible: buf[n] would still be 'x'. The size
        // passed in must not exceed the 256 bytes of buf.
        std::memset(buf, 'x', sizeof buf);
        size_t n = get_private_profile_string(sec, key, def, buf, size, ini_.c_str());
        EXPECT_EQ(buf[n], '\0');
        return std::string(buf, n);
    }
    fs::path dir_;
    std::string ini_;
};

}  // namespace

TEST_F(Profile, ReadsValuesAsThePlatformDoes) {
    put("; comment\r\n[Server]\r\nHost = example.jp \r\nPort=80\r\nQuoted=\"  a b \"\r\n"
        "Name=表示\r\n\r\n[server2]\r\nHost=other\r\n[SERVER]\r\nExtra=second copy\r\n"
        "[Unix]\nLine=lf only\n");
    // Names match whatever their case, blanks around a value go, and one pair of quotes is removed
    // while the blanks inside stay. The default is trimmed at its end too, so "fallback  " comes
    // back as "fallback", and a null default reads as an empty string.
    struct Case {
        const char* sec;
        const char* key;
        const char* def;
        std::string want;
    } cases[] = {
        {"Server", "Host", "", "example.jp"},
        {"server", "HOST", "", "example.jp"},
        {"SERVER", "port", "", "80"},
        {"Server", "Quoted", "", "  a b "},
        {"Server", "Name", "", "表示"},
        {"Server2", "host", "", "other"},
        {"Server", "Extra", "none", "none"},  // only the first section of a name counts
        {"Unix", "Line", "", "lf only"},
        {"Server", "Missing", "fallback  ", "fallback"},
        {"Nowhere", "Host", nullptr, ""},
        {"表", "x", "d", "d"},
    };
    for (auto& c : cases) EXPECT_EQ(read(c.sec, c.key, c.def), c.want) << c.sec << "/" << c.key;

    EXPECT_EQ(get_private_profile_int("Server", "Port", 5, ini_.c_str()), 80);
    // Host exists but does not start with a number, so the answer is 0. The default 5 is only for
    // a key that is absent, as on the next line.
    EXPECT_EQ(get_private_profile_int("Server", "Host", 5, ini_.c_str()), 0);
    EXPECT_EQ(get_private_profile_int("Server", "None", 5, ini_.c_str()), 5);
}

// The size counts the terminator: 4 leaves room for "abc", and 7 holds all of "abcdef". A default
// is cut in the same way, and a size of 1 leaves room for the NUL alone.
TEST_F(Profile, TruncatesToSizeMinusOne) {
    put("[a]\r\nk=abcdef\r\n");
    EXPECT_EQ(read("a", "k", "", 4), "abc");
    EXPECT_EQ(read("a", "k", "", 7), "abcdef");
    EXPECT_EQ(read("a", "zz", "defaultlong", 5), "defa");
    char one[1] = {'x'};
    EXPECT_EQ(get_private_profile_string("a", "k", "", one, 1, ini_.c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(Profile, ListsSectionsAndKeys) {
    put("[One]\r\na=1\r\nb=2\r\n[Two]\r\n");
    char buf[64];
    // A null section lists the section names, and a null key lists one section's keys. Each name
    // ends in a NUL and one more closes the list. The count leaves out that last NUL: "One" and
    // "Two" take 4 bytes each, so n is 8.
    size_t n = get_private_profile_string(nullptr, nullptr, "", buf, sizeof buf, ini_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("One\0Two\0\0", 9));
    n = get_private_profile_string("one", nullptr, "", buf, sizeof buf, ini_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("a\0b\0\0", 5));
    // The full list needs 5 bytes. With 4, the count is the size minus 2, which tells a caller
    // that the list was cut.
    n = get_private_profile_string("one", nullptr, "", buf, 4, ini_.c_str());
    EXPECT_EQ(n, 2u);
    // Cut as the platform does: what fits, then two NULs.
    EXPECT_EQ(std::string(buf, 4), std::string("a\0\0\0", 4));
}

TEST_F(Profile, MissingFileGivesDefaults) {
    EXPECT_EQ(read("a", "b", "dflt"), "dflt");
    EXPECT_EQ(get_private_profile_int("a", "b", -3, ini_.c_str()), -3);
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(Profile, WritesCreateReplaceAndDelete) {
    ASSERT_TRUE(write_private_profile_string("Mail", "From", "me@example.jp", ini_.c_str()));
    EXPECT_EQ(get(), "[Mail]\r\nFrom=me@example.jp\r\n");

    put("; keep me\r\n[Mail]\r\nFrom=old\r\nTo=you\r\n\r\n[Other]\r\nx=1\r\n");
    // A replaced line takes the caller's spelling of the key, while the section header keeps its
    // own. A new key goes after the section's last entry, ahead of the blank line, and a new
    // section goes at the end of the file.
    ASSERT_TRUE(write_private_profile_string("MAIL", "from", "new", ini_.c_str()));
    ASSERT_TRUE(write_private_profile_string("mail", "Subject", "件名\\表", ini_.c_str()));
    ASSERT_TRUE(write_private_profile_string("Third", "n", "-12", ini_.c_str()));
    EXPECT_EQ(get(),
              "; keep me\r\n[Mail]\r\nfrom=new\r\nTo=you\r\nSubject=件名\\表\r\n\r\n[Other]\r\nx=1\r\n"
              "[Third]\r\nn=-12\r\n");
    EXPECT_EQ(read("Mail", "subject"), "件名\\表");
    EXPECT_EQ(get_private_profile_int("third", "N", 0, ini_.c_str()), -12);

    // A null value deletes the key, and a null key deletes the section with its header. Deleting
    // from a section that does not exist still succeeds and adds nothing.
    ASSERT_TRUE(write_private_profile_string("Mail", "To", nullptr, ini_.c_str()));
    ASSERT_TRUE(write_private_profile_string("Other", nullptr, nullptr, ini_.c_str()));
    ASSERT_TRUE(write_private_profile_string("Gone", "k", nullptr, ini_.c_str()));
    EXPECT_EQ(get(), "; keep me\r\n[Mail]\r\nfrom=new\r\nSubject=件名\\表\r\n\r\n[Third]\r\nn=-12\r\n");
}

TEST_F(Profile, ValueLineBreaksCannotAddKeys) {
    // The value is cut at its first line break and the write still succeeds, unlike a line break
    // in a name, which is refused.
    ASSERT_TRUE(write_private_profile_string("s", "k", "v\r\n[evil]\r\nx=1", ini_.c_str()));
    EXPECT_EQ(get(), "[s]\r\nk=v\r\n");
}

// A section or key name is part of one line: a line break in it would add
// sections or keys of its own, and a key that reads back as something else
// (a section, a comment, another key) would be lost. Such writes are refused
// and leave the file as it was.
TEST_F(Profile, NamesThatWouldChangeTheFileAreRefused) {
    const std::string before = "[s]\r\nk=v\r\n";
    put(before);
    // The last two rows are deletions: a bad name is refused there as well. The blank before
    // "[evil" does not hide the bracket.
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"s\r\n[evil]", "k", "v"}, {"s]\nx=1", "k", "v"},     {"s\r", "k", "v"},
        {"s", "k\r\n[evil]\r\nx", "1"}, {"s", "k\nx", "1"},   {"s", "k\r", "1"},
        {"s", "[evil]", "1"},           {"s", " [evil", "1"}, {"s", ";hidden", "1"},
        {"s", "a=b", "1"},              {"a]b", "k", "1"},    {"s\n", nullptr, nullptr},
        {"s", "k\n", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(write_private_profile_string(c.section, c.key, c.value, ini_.c_str()))
            << c.section << "/" << (c.key ? c.key : "(null)");
        EXPECT_EQ(get(), before);
    }
    char buf[64];
    size_t n = get_private_profile_string(nullptr, nullptr, "", buf, sizeof buf, ini_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("s\0\0", 3));
    // Names with blanks, brackets inside or Japanese are ordinary.
    ASSERT_TRUE(write_private_profile_string("予想 (1)", "key [a] b", "v", ini_.c_str()));
    EXPECT_EQ(read("予想 (1)", "key [a] b"), "v");
}

TEST_F(Profile, ParsesIntegersLikeThePlatform) {
    put("[n]\r\na=-12\r\nb=0x1F\r\nc=42abc\r\nd=+7\r\ne=\r\n");
    // Hexadecimal is accepted, so 0x1F is 31, and parsing stops at the first character that is not
    // a digit, so 42abc is 42. An empty value gives 0 and not the default 99, because the key is
    // present.
    const std::pair<const char*, int> cases[] = {{"a", -12}, {"b", 31}, {"c", 42}, {"d", 7}, {"e", 0}};
    for (auto& [key, want] : cases) EXPECT_EQ(get_private_profile_int("n", key, 99, ini_.c_str()), want) << key;
}

TEST_F(Profile, ConcurrentWritersLoseNoKey) {
    constexpr int kProcs = 4, kWrites = 25;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must leave through _exit. Returning would run the rest of the test and
            // TearDown in the child, deleting the folder while the others still write.
            for (int i = 0; i < kWrites; ++i) {
                auto key = "k" + std::to_string(p) + "_" + std::to_string(i);
                if (!write_private_profile_string("S", key.c_str(), "v", ini_.c_str())) ::_exit(1);
            }
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // All writers have ended by now, so each of the 100 keys must be there. One missing means that
    // a writer replaced the file from a stale copy.
    for (int p = 0; p < kProcs; ++p)
        for (int i = 0; i < kWrites; ++i) {
            auto key = "k" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(read("S", key.c_str(), "missing"), "v") << key;
        }
}

// Another program holding the file's lock (the file itself or the lock file
// beside it) past the wait: the write returns without writing, this program
// reads what it wrote, and the next write once the hold ends writes both.
TEST_F(Profile, AWriteBehindAnotherProgramsHoldIsKeptAndWrittenByTheNextWrite) {
    put("[s]\r\na=1\r\n");
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder on_file(ini_), on_lock(ini_ + ".lock");
    ASSERT_TRUE(on_file.held());
    ASSERT_TRUE(on_lock.held());
    // An empty result means the call did not return during the hold. False means it came back
    // without storing the value.
    const std::optional<bool> written = testsupport::while_held<bool>(
        [&] { return write_private_profile_string("s", "b", "2", ini_.c_str()); }, {&on_file, &on_lock});
    ASSERT_TRUE(written.has_value()) << "the write waited for the holder";
    EXPECT_FALSE(*written);
    // The value comes from this process's memory of the pending write, since the file checked
    // below does not have it yet.
    EXPECT_EQ(read("s", "b"), "2");
    EXPECT_EQ(get_private_profile_int("S", "B", 0, ini_.c_str()), 2);
    EXPECT_EQ(get(), "[s]\r\na=1\r\n");
    on_file.release();
    on_lock.release();
    // This write is for another section, yet it also stores the pending b=2, placed in [s] as if
    // it had been written first.
    ASSERT_TRUE(write_private_profile_string("t", "c", "3", ini_.c_str()));
    EXPECT_EQ(get(), "[s]\r\na=1\r\nb=2\r\n[t]\r\nc=3\r\n");
}
