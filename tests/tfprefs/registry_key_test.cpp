// The registry-key wrapper: readers that change the caller's value only on
// success, with the platform's codes, and the current user's keys only.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tfbase/CRegistryKey.h"
#include "tfbase/frame_messages.h"
#include "tflogic/coord.h"
#include "win/registry.h"

namespace {

// The tests lay values down with win::RegKey and read them back through CRegistryKey, so the
// wrapper is checked against the store itself. Both tests use this path: the first creates it,
// while the second expects it to be absent, so the second holds only with a store where the first
// has left nothing behind.
constexpr const char* zqb = "Software\\turfora\\ZQB\\OPTION";

}  // namespace

TEST(PrefsRegistryKey, ReadersKeepTheCallersValueUnlessTheyRead) {
    {
        win::RegKey k;
        ASSERT_EQ(k.create(zqb), win::reg_ok);
        ASSERT_EQ(k.set_string("TEXT", "abc"), win::reg_ok);
        // Three lengths around the reader's limit: 1023 bytes plus the terminator make 1024 and
        // are read, while 1024 plus the terminator make 1025 and give reg_more_data.
        ASSERT_EQ(k.set_string("LONG1023", std::string(1023, 'x')), win::reg_ok);
        ASSERT_EQ(k.set_string("LONG1024", std::string(1024, 'x')), win::reg_ok);
        ASSERT_EQ(k.set_string("LONG1025", std::string(1025, 'x')), win::reg_ok);
        ASSERT_EQ(k.set_dword("THCONV", 1), win::reg_ok);
        // Four bytes, the size of a dword, so only the stored type can make read_dword refuse this
        // value.
        const char four[4] = {1, 0, 0, 0};
        ASSERT_EQ(k.set_binary("BIN4", four, 4), win::reg_ok);
    }
    CRegistryKey key;
    ASSERT_EQ(key.create(RegRoot::current_user, zqb), win::reg_ok);
    struct Case {
        const char* what;
        // Takes both the text and the integer so that one table can hold string and dword reads;
        // each lambda uses one and leaves the other alone. The lambdas hold key by reference, so
        // it has to stay open until the loop ends.
        std::function<long(std::string&, int&)> read;
        long code;
        std::string text;  // the caller's text after the read
        int number;        // the caller's integer after the read
    } cases[] = {
        {"missing string keeps ..\\data\\", [&](std::string& s, int&) { return key.read_string("PATH", s); },
         win::reg_not_found, "..\\data\\", 5},
        {"missing dword keeps 5", [&](std::string&, int& n) { return key.read_dword("NONE", n); },
         win::reg_not_found, "..\\data\\", 5},
        {"string as dword", [&](std::string&, int& n) { return key.read_dword("TEXT", n); },
         win::reg_invalid_data, "..\\data\\", 5},
        {"binary as dword", [&](std::string&, int& n) { return key.read_dword("BIN4", n); },
         win::reg_invalid_data, "..\\data\\", 5},
        {"dword as string", [&](std::string& s, int&) { return key.read_string("THCONV", s); },
         win::reg_invalid_data, "..\\data\\", 5},
        {"1025 bytes", [&](std::string& s, int&) { return key.read_string("LONG1025", s); }, win::reg_more_data,
         "..\\data\\", 5},
        {"1024 bytes and the terminator", [&](std::string& s, int&) { return key.read_string("LONG1024", s); },
         win::reg_more_data, "..\\data\\", 5},
        {"1023 bytes", [&](std::string& s, int&) { return key.read_string("LONG1023", s); }, win::reg_ok,
         std::string(1023, 'x'), 5},
        {"a dword", [&](std::string&, int& n) { return key.read_dword("THCONV", n); }, win::reg_ok, "..\\data\\",
         1},
        {"a string", [&](std::string& s, int&) { return key.read_string("text", s); }, win::reg_ok, "abc", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for every case, so a value left by an earlier successful read can't pass for
        // one that was kept.
        std::string text = "..\\data\\";
        int number = 5;
        EXPECT_EQ(c.read(text, number), c.code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(number, c.number);
    }
}

TEST(PrefsRegistryKey, WritesAndTheOtherRoots) {
    CRegistryKey key;
    std::string s = "kept";
    EXPECT_EQ(key.read_string("PATH", s), win::reg_not_found) << "no key open";
    EXPECT_EQ(key.write_dword("X", 1), win::reg_not_found);
    // A refused root must leave the wrapper closed and must not create the same path among the
    // current user's keys instead.
    for (RegRoot other : {RegRoot::local_machine, RegRoot::classes_root, RegRoot::users}) {
        EXPECT_EQ(key.create(other, zqb), win::reg_not_found);
        EXPECT_FALSE(key.is_open());
        EXPECT_FALSE(win::reg_key_exists(zqb));
    }
    ASSERT_EQ(key.create(RegRoot::current_user, "Software\\turfora\\q19a\\TFWAGER\\register"), win::reg_ok);
    EXPECT_EQ(key.path(), "Software\\turfora\\q19a\\TFWAGER\\register");
    EXPECT_EQ(key.write_dword("HIDEDIALOG", 1), win::reg_ok);
    // The count of 9 carries the string past its embedded NUL; the read below gets back only the
    // part before it.
    EXPECT_EQ(key.write_string("NOTE", std::string("表示\0tail", 9)), win::reg_ok);
    key.close();
    EXPECT_FALSE(key.is_open());
    CRegistryKey again;
    // The same key in other letter case: finding the values written above shows that key paths,
    // like value names, are matched without regard to case.
    ASSERT_EQ(again.create(RegRoot::current_user, "SOFTWARE\\TURFORA\\Q19A\\tfwager\\REGISTER"), win::reg_ok);
    std::uint32_t d = 0;
    EXPECT_EQ(again.read_dword("hidedialog", d), win::reg_ok);
    EXPECT_EQ(d, 1u);
    // s still holds "kept" here, so the comparison also shows that a successful read replaces the
    // old text.
    EXPECT_EQ(again.read_string("note", s), win::reg_ok);
    EXPECT_EQ(s, "表示");
}

// The main frame's messages and the coordination request that shares a
// number with one of them are different names.
TEST(PrefsRegistryKey, FrameMessagesKeepTheirNumbers) {
    EXPECT_EQ(WM_OPEN_HORSE, 1025u);
    EXPECT_EQ(WM_OPEN_RESULT, 1030u);
    EXPECT_EQ(WM_OPEN_SPDENMA, 1039u);
    EXPECT_EQ(WM_OPEN_ODDSSIM, 1051u);
    EXPECT_EQ(WM_OPEN_BYKIND, 1125u);
    // Both are 1125, so the number alone can't tell them apart, and one switch can't have a case
    // for each.
    EXPECT_EQ(WM_OPEN_BYKIND, WM_DB_RELEASE);
}
